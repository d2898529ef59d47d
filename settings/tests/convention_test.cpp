// The calling convention's support functions and what every call shares: the code page of the
// database, the size messages, the message text cut to 69 bytes without splitting a UTF-8 character,
// and the agreement of the registration script with the library's exports.
#include <dlfcn.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "common/call_type.h"
#include "common/component.h"
#include "engine/mining_data.h"
#include "settings/call.h"
#include "settings/tests/settings_fixture.h"

namespace settings_test {
namespace {

TEST(SettingsConventionTest, TheCodePageIsTheCompositeOneElseTheSingleByteOne) {
  sqludf_dbinfo info{};
  info.db_cdpg.sbcs = 1252;
  info.db_cdpg.composite = 1208;
  EXPECT_STREQ(getCCSID(&info).c_str(), "1208");
  info.db_cdpg.composite = 0;
  EXPECT_STREQ(getCCSID(&info).c_str(), "1252");
}

TEST(SettingsConventionTest, SizeErrorsAndWarningsReachTheBuffers) {
  struct Buffers {
    char state[6] = "xxxxx";
    char message[70] = "untouched";
  };
  Buffers clob, text, memory, none;
  setClobSizeError(VEKString("DM_x"), VEKString("1208"), clob.state, clob.message, 153601, 153600);
  EXPECT_STREQ(clob.state, "38M01");
  EXPECT_EQ(std::string(clob.message), reported(5000, "153601", "153600"));
  setVarcharError(VEKString("DM_x"), VEKString("1208"), text.state, text.message, 128, 128);
  EXPECT_STREQ(text.state, "38M01");
  EXPECT_EQ(std::string(text.message), reported(5003, "128", "128"));
  setOutOfMemoryError(memory.state, memory.message);
  EXPECT_STREQ(memory.state, "38000");
  EXPECT_STREQ(memory.message, "The system has an memory allocation error");
  // Status 0 reports nothing.
  short rc = 0;
  VEKDMMiningData value(rc, VEK_CALLTYPE_ROUTINE, VEKString("DM_x"), VEKString::getDefaultLocale(), VEKString(),
                        VEKString());
  value.exception(1, VEK_COMP_MODELING, 1184, "Foo");
  vekReportWarning(0, none.state, none.message, value);
  EXPECT_STREQ(none.state, "xxxxx");
  vekReportWarning(1, none.state, none.message, value);
  EXPECT_STREQ(none.state, "01HM0");
}

TEST_F(SettingsTest, AMessageTextIsCutTo69BytesWithoutSplittingACharacter) {
  // "E 1105: The column a" is 20 bytes; 24 two-byte characters fill 68, the 25th would end at 70.
  std::string name = "a";
  for (int i = 0; i < 30; ++i)
    name += "\xc3\xa9";
  run("CREATE TABLE V (ID INTEGER, MD VEKMX.DM_MININGDATA)");
  run("INSERT INTO V VALUES (1, '<DataMining><MiningData tableName=\"T\"><Column name=\"A\"/></MiningData></DataMining>')");
  Outcome o = query("SELECT MD..DM_getFldAlias(" + literal(name) + ") FROM V");
  EXPECT_EQ(o.state, "38M01");
  EXPECT_EQ(o.text, "[ORX] " + engine_test::fullMessage(1105, name.c_str()).substr(0, 68));
  // An ASCII text is cut at 69 bytes.
  Outcome ascii = query("SELECT MD..DM_getFldAlias('" + std::string(80, 'b') + "') FROM V");
  EXPECT_EQ(ascii.text, "[ORX] " + engine_test::fullMessage(1105, std::string(80, 'b').c_str()).substr(0, 69));
}

TEST(SettingsConventionTest, EveryRegisteredEntryIsExportedAndEveryExportRegistered) {
  std::ifstream script(VEK_SETTINGS_SQL_DIR "/functions.sql");
  std::stringstream text;
  text << script.rdbuf();
  std::set<std::string> registered;
  const std::string all = text.str();
  std::regex external("'veksettings!(udf_[A-Za-z]+)'");
  for (std::sregex_iterator it(all.begin(), all.end(), external), end; it != end; ++it)
    registered.insert((*it)[1]);
  std::ifstream map(VEK_SETTINGS_MAP);
  std::stringstream mapText;
  mapText << map.rdbuf();
  const std::string exports = mapText.str();
  std::set<std::string> listed;
  std::regex entry("(udf_[A-Za-z]+);");
  for (std::sregex_iterator it(exports.begin(), exports.end(), entry), end; it != end; ++it)
    listed.insert((*it)[1]);
  EXPECT_EQ(registered, listed);
  void* library = dlopen(VEK_SETTINGS_LIBRARY_DIR "/veksettings.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  for (const std::string& name : listed)
    EXPECT_NE(dlsym(library, name.c_str()), nullptr) << name;
  for (const char* support : {"_Z8getCCSIDPK13sqludf_dbinfo", "_Z19setOutOfMemoryErrorPcS_"})
    EXPECT_NE(dlsym(library, support), nullptr) << support;
  // Only the entries and the support functions: nothing of the rooms below leaks out.
  EXPECT_EQ(dlsym(library, "_ZN9VEKString8fromIntEl"), nullptr);
  // The library stays loaded, as the database keeps it: its process-wide holders live as long as it.
}

} // namespace
} // namespace settings_test
