// The registration script and the libraries agree: every external name it registers is an entry the
// library exports, the result lengths it registers are the ones the functions write at most, and the
// libraries export their entries and nothing of the framework beneath them.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "engine/tests/procedure_fixture.h"
#include "scoring/apply.h"
#include "scoring/tests/scoring_fixture.h"

namespace {

void* library(const std::string& name) {
  std::string path = std::string(name == "vekappdata" ? VEK_APPDATA_LIBRARY_DIR : VEK_SCORING_LIBRARY_DIR) + "/" +
                     name + ".so";
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NODELETE);  // loaded for good, as the database keeps it
  EXPECT_NE(handle, nullptr) << dlerror();
  return handle;
}

TEST(Registration, ScriptNamesExportedEntriesWithTheirResultLengths) {
  std::regex function(R"(CREATE FUNCTION VEKMX\.(\w+)\(.*\) RETURNS ([\w.]+)(?:\((\d+)\))? .*EXTERNAL NAME '(\w+)!(\w+)')");
  int functions = 0;
  for (const std::string& statement : engine_test::scriptStatements(VEK_SCORING_SQL_DIR "/functions.sql")) {
    std::smatch m;
    if (!std::regex_search(statement, m, function))
      continue;
    ++functions;
    void* handle = library(m[4]);
    EXPECT_NE(dlsym(handle, m[5].str().c_str()), nullptr) << m[4] << "!" << m[5];
    if (m[2] == "VARCHAR") {
      long length = std::stol(m[3]);
      bool apply = m[1].str().compare(0, 8, "DM_apply") == 0;
      // The model attributes cut their texts: a name to 255 characters, the others to 127.
      // A clustering model's name function with a cluster id names a cluster.
      const bool clusterName = m[1] == "DM_getClusMdlName" && statement.find(", INTEGER)") != std::string::npos;
      const bool modelName = m[1] == "DM_getClasMdlName" || m[1] == "DM_getRuleMdlName" ||
                             (m[1] == "DM_getClusMdlName" && !clusterName);
      const bool shortText = m[1] == "DM_getClasTarget" || m[1] == "DM_getClusterModelType" || clusterName;
      long expected = apply ? kVEKApplyResultLength : modelName ? 255 : shortText ? 127 : kVEKResultTextLength;
      EXPECT_EQ(length, expected) << m[1];
    }
    dlclose(handle);
  }
  EXPECT_GE(functions, 23);
}

TEST(Registration, LibrariesExportTheirEntriesOnly) {
  std::string map = scoring_test::fileText(std::string(VEK_SCORING_SQL_DIR) + "/../libraries/exports.map");
  std::regex entry(R"(\b(udf_\w+|xmlelemUDF|vekXmlFindContentUDF|vekRegisterScoringKernel)\b)");
  std::set<std::string> entries;
  for (auto it = std::sregex_iterator(map.begin(), map.end(), entry); it != std::sregex_iterator(); ++it)
    entries.insert((*it)[1]);
  EXPECT_EQ(entries.size(), 54u);
  for (const char* name : {"vekscoreclass", "vekscoreseg", "vekscoreassoc"}) {
    void* handle = library(name);
    for (const std::string& e : entries)
      EXPECT_NE(dlsym(handle, e.c_str()), nullptr) << name << "!" << e;
    EXPECT_EQ(dlsym(handle, "_Z12vekModelOpenP16VEKContextObjectR14VEKHeadedModel18VEK_MiningFunctionPKcPv"), nullptr);
    EXPECT_EQ(dlsym(handle, "_ZN6VEKMsg16getLastErrorTypeEv"), nullptr);
    dlclose(handle);
  }
}

} // namespace
