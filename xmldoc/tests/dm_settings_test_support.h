// Shared pieces of the mining-settings value tests: a fixture that keeps the call's error log and
// trace out of the file system, a test-only derived class with usage-type hooks, and the runner of
// scripted member calls, each with its expected status, message number, arguments and output.
#pragma once

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <unicode/locid.h>

#include "common/message.h"
#include "xmldoc/dm_mining_settings.h"
#include "xmldoc/tests/test_support.h"

//! A UTF-8 thread with error log and trace switched off while a test runs, and an English locale.
class SettingsValueTest : public QuietXmlDocTest {
protected:
  VEKLocale english{new icu::Locale("en", "US")};
};

//! Settings of a made-up algorithm: SQL code 1 is usage type active (0), code 2 supplementary (1).
class TwoUsageSettings : public VEKDMMiningSettings {
public:
  //! A settings value of the text, call "test".
  TwoUsageSettings(short& rc, const VEKLocale& locale, const VEKString& xml)
      : VEKDMMiningSettings(rc, VEK_CALLTYPE_ROUTINE, "test", locale, "UTF-8", xml) {}
  bool isValidUsageType(long code) const override { return code == 1 || code == 2; }
  long usageTypeFromCode(long code) const override { return isValidUsageType(code) ? code - 1 : -1; }
  long usageTypeToCode(long usageType) const override {
    return usageType == 0 || usageType == 1 ? usageType + 1 : -1;
  }
};

//! One member call of a script: what it does, what it must return and raise, what it must read.
struct SettingsStep {
  //! The call; it may write what it read into out.
  std::function<short(VEKDMMiningSettings&, std::string& out)> call;
  short status;                    //!< the expected status
  long message;                    //!< the expected kept message number (0: none)
  std::vector<std::string> args;   //!< the expected arguments of that message
  std::string out = "";            //!< the expected read value
};

//! Runs the steps in order on s and checks each; a failing step names its index and the case.
inline void runSteps(VEKDMMiningSettings& s, const std::vector<SettingsStep>& steps, const std::string& name) {
  for (size_t i = 0; i < steps.size(); ++i) {
    const SettingsStep& step = steps[i];
    std::string out;
    short status = step.call(s, out);
    std::string where = name + ", step " + std::to_string(i);
    EXPECT_EQ(step.status, status) << where;
    EXPECT_EQ(step.message, s.getErrorMsgId()) << where << ": " << str(s.getErrorMsg());
    EXPECT_EQ(step.out, out) << where;
    if (step.message == 0)
      continue;
    EXPECT_EQ(VEK_COMP_MODELING, VEKMsg::getLastComponent()) << where;
    const VEKString got[] = {VEKMsg::getLastMessageArg1(), VEKMsg::getLastMessageArg2(),
                             VEKMsg::getLastMessageArg3()};
    for (size_t a = 0; a < 3; ++a)
      EXPECT_EQ(a < step.args.size() ? step.args[a] : "", str(got[a])) << where << ", argument " << a;
  }
}

//! The text the value builds now (parse check included).
inline std::string built(VEKDMMiningSettings& s) {
  short rc = 0;
  std::string text = str(s.buildXml(rc));
  EXPECT_EQ(0, rc);
  return text;
}

//! Formats a read value with its null indicator as "value/indicator".
template <class T>
std::string read(const T& value, long nullIndicator) {
  if constexpr (std::is_same_v<T, VEKString>)
    return str(value) + "/" + std::to_string(nullIndicator);
  else if constexpr (std::is_same_v<T, double>) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g/%ld", value, nullIndicator);
    return buffer;
  } else
    return std::to_string(value) + "/" + std::to_string(nullIndicator);
}
