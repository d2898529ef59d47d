// The real registration scripts of the rooms (every <room>/sql/*.sql of the source tree, so a script
// added later is taken too) through the reader and the substitution, then executed on a fresh database
// as the enable operation runs them: every statement must be whole, completed and accepted, and a
// second run over the existing objects must give only warnings.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/tests/tool_fixture.h"

namespace tools_test {
namespace {

namespace fs = std::filesystem;

//! A script and the statements the reader made of it, completed from the tables.
struct ReadScript {
  fs::path path;
  std::vector<VEKString> statements;
};

//! Every <room>/sql/*.sql of the source tree; the engine's first, as the other rooms use its types.
std::vector<fs::path> registrationScripts() {
  std::vector<fs::path> scripts;
  for (const fs::directory_entry& room : fs::directory_iterator(VEK_SOURCE_DIR)) {
    fs::path sql = room.path() / "sql";
    if (!room.is_directory() || !fs::is_directory(sql))
      continue;
    for (const fs::directory_entry& file : fs::directory_iterator(sql))
      if (file.is_regular_file() && file.path().extension() == ".sql")
        scripts.push_back(file.path());
  }
  std::sort(scripts.begin(), scripts.end(), [](const fs::path& a, const fs::path& b) {
    bool aEngine = a.parent_path().parent_path().filename() == "engine";
    bool bEngine = b.parent_path().parent_path().filename() == "engine";
    return aEngine != bEngine ? aEngine : a < b;
  });
  return scripts;
}

//! The lines of a script that close a statement: not blank, not a comment, ending in ";".
size_t closingLines(const fs::path& script) {
  std::ifstream file(script);
  std::string line;
  size_t count = 0;
  while (std::getline(file, line)) {
    size_t first = line.find_first_not_of(" \t\r");
    size_t last = line.find_last_not_of(" \t\r");
    if (first == std::string::npos || line.compare(first, 2, "--") == 0 || line[first] == '#')
      continue;
    if (line[last] == ';')
      ++count;
  }
  return count;
}

class RegistrationScriptTest : public DatabaseToolTest {
protected:
  //! Reads and completes every registration script with the tool of the test.
  std::vector<ReadScript> readAll() {
    std::vector<ReadScript> result;
    for (const fs::path& path : registrationScripts()) {
      ReadScript script{path, {}};
      tool->ivBinDir = (path.parent_path().string() + "/").c_str();
      std::string name = path.filename().string();
      const char* list[] = {name.c_str(), "EOL"};
      EXPECT_EQ(tool->readScripts(list, script.statements), 0) << path;
      result.push_back(script);
    }
    tool->buildSubstitutionTables();
    for (ReadScript& script : result)
      EXPECT_EQ(tool->substitute(script.statements), 0);
    return result;
  }
};

TEST_F(RegistrationScriptTest, EveryStatementIsWholeAndCompleted) {
  makeTool();
  std::vector<ReadScript> scripts = readAll();
  ASSERT_FALSE(scripts.empty()) << "no <room>/sql/*.sql under " << VEK_SOURCE_DIR;
  for (const ReadScript& script : scripts) {
    EXPECT_FALSE(script.statements.empty()) << script.path;
    EXPECT_EQ(script.statements.size(), closingLines(script.path)) << script.path;
    for (const VEKString& statement : script.statements) {
      std::string text = statement.c_str();
      EXPECT_EQ(text.find("VEK_SQL_"), std::string::npos) << script.path << ":" << text;
      EXPECT_NE(text.find_first_not_of(' '), std::string::npos) << script.path;
    }
  }
}

TEST_F(RegistrationScriptTest, TheStatementsRunOnAFreshDatabaseAndAgainWithWarningsOnly) {
  for (const char* mode : {"fenced", "unfenced"}) {
    SCOPED_TRACE(mode);
    makeTool();
    tool->ivFenced = std::string(mode) == "fenced";
    std::vector<ReadScript> scripts = readAll();
    tool->ivDatabaseName = "TESTDB";
    ASSERT_EQ(tool->connect(), 0) << tool->getErrorMsg().c_str();
    for (int run = 1; run <= 2; ++run) {
      for (const ReadScript& script : scripts)
        for (const VEKString& statement : script.statements)
          ASSERT_EQ(tool->executeStatement(statement, 1), 0)
              << "run " << run << " of " << script.path << ": " << tool->getErrorMsg().c_str() << "\n"
              << statement.c_str();
      // A fresh database has none of the objects; the second run finds them all there.
      EXPECT_EQ(tool->ivWarnings, run == 1 ? 0 : 1) << "run " << run << ": " << err.str();
    }
    EXPECT_EQ(tool->rollback(), 0);
    EXPECT_EQ(tool->disconnect(), 0);
  }
}

} // namespace
} // namespace tools_test
