// Shared helpers of the headed-model tests: a model made from bytes or a file with the test call's
// identity, a model's stored bytes and texts, and the message it raised last.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/message.h"
#include "results/model/headed_model.h"
#include "results/model/tests/model_test_support.h"

namespace headedtest {

//! A model over bytes in memory; encoding null uses the constructor without one.
inline std::unique_ptr<VEKHeadedModel> fromBytes(short& rc, const std::string& bytes, const char* encoding = nullptr,
                                                 int copy = 1, const char* codepage = "") {
  const signed char* p = reinterpret_cast<const signed char*>(bytes.data());
  long n = static_cast<long>(bytes.size());
  VEKLocale english(new icu::Locale("en", "US"));
  if (encoding == nullptr)
    return std::make_unique<VEKHeadedModel>(rc, VEK_CALLTYPE_ROUTINE, "proc", english, codepage, p, n, copy);
  return std::make_unique<VEKHeadedModel>(rc, VEK_CALLTYPE_ROUTINE, "proc", english, codepage, p, n,
                                          VEKString(encoding), copy);
}

//! A model read from a file (stored model or PMML).
inline std::unique_ptr<VEKHeadedModel> fromFile(short& rc, const std::string& path) {
  VEKLocale english(new icu::Locale("en", "US"));
  return std::make_unique<VEKHeadedModel>(rc, VEK_CALLTYPE_ROUTINE, "proc", english, "", VEKString(path.c_str()));
}

//! The stored model as one byte string ("" when it cannot be made).
inline std::string storedBytes(VEKHeadedModel& m) {
  VEKDMemData d;
  if (m.getHeadedModelInBuffer(d) < 0)
    return "";
  EXPECT_EQ(d.flag, 0);
  return std::string(d.data, static_cast<size_t>(d.length));
}

//! The PMML text as UTF-8 (from the UTF-16BE buffer).
inline std::string textUTF8(VEKHeadedModel& m) {
  VEKDMemData d;
  if (m.getPMMLUTF16BEInBuffer(d) < 0)
    return "<none>";
  icu::UnicodeString u;
  for (long i = 0; i + 1 < d.length; i += 2)
    u.append(static_cast<UChar>(static_cast<uint8_t>(d.data[i]) << 8 | static_cast<uint8_t>(d.data[i + 1])));
  std::string out;
  u.toUTF8String(out);
  return out;
}

//! A UTF-8 text in another encoding.
inline std::string encode(const std::string& utf8, const char* encoding) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(utf8);
  std::string out(static_cast<size_t>(u.length()) * 4 + 4, '\0');
  int32_t n = u.extract(0, u.length(), &out[0], static_cast<uint32_t>(out.size()), encoding);
  out.resize(static_cast<size_t>(n));
  return out;
}

//! The number of the message the model keeps.
inline long lastMessage(VEKHeadedModel& m) { return m.getErrorMsgId(); }

} // namespace headedtest
