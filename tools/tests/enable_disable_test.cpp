// The three programs on real database files, with the installed scripts of the build copied into a tool
// directory of the test's own (so that a script can be removed or broken): enabling an empty database
// and enabling it again, the check, enabling with other sizes over existing types, disabling with and
// without objects of the user's in the schema, and failures that roll everything back.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tools/tests/tool_fixture.h"
#include "tools/tool_program.h"

namespace tools_test {
namespace {

namespace fs = std::filesystem;

using Rows = std::vector<std::string>;

//! The rows of a query on a connection of its own, each row its columns joined by "|".
Rows queryRows(const std::string& query) {
  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;
  SQLHSTMT stmt = nullptr;
  Rows rows;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  SQLCHAR name[] = "TESTDB";
  SQLCHAR empty[] = "";
  EXPECT_EQ(SQLConnect(dbc, name, SQL_NTS, empty, SQL_NTS, empty, SQL_NTS), SQL_SUCCESS);
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  EXPECT_EQ(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(query.c_str())), SQL_NTS),
            SQL_SUCCESS)
      << query;
  SQLSMALLINT columns = 0;
  SQLNumResultCols(stmt, &columns);
  while (SQLFetch(stmt) == SQL_SUCCESS) {
    std::string row;
    for (SQLUSMALLINT column = 1; column <= columns; ++column) {
      char value[400] = {0};
      SQLINTEGER indicator = 0;
      SQLGetData(stmt, column, SQL_C_CHAR, value, sizeof value, &indicator);
      row += (column > 1 ? "|" : "") + std::string(indicator == SQL_NULL_DATA ? "<null>" : value);
    }
    rows.push_back(row);
  }
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return rows;
}

//! Everything the catalog says about the schema VEKMX, row by row.
Rows catalogOfVekmx() {
  Rows all;
  for (const char* query :
       {"SELECT 'schema', SCHEMANAME FROM SYSCAT.SCHEMATA WHERE SCHEMANAME = 'VEKMX'",
        "SELECT 'type', TYPENAME, LENGTH FROM SYSCAT.DATATYPES WHERE TYPESCHEMA = 'VEKMX' ORDER BY TYPENAME",
        "SELECT 'attribute', TYPENAME, ATTR_NAME, LENGTH FROM SYSCAT.ATTRIBUTES WHERE TYPESCHEMA = 'VEKMX' "
        "ORDER BY TYPENAME, ATTR_NAME",
        "SELECT 'function', SPECIFICNAME, FUNCNAME, METHOD, FENCED, ORIGIN, IMPLEMENTED FROM SYSCAT.FUNCTIONS "
        "WHERE FUNCSCHEMA = 'VEKMX' ORDER BY SPECIFICNAME",
        "SELECT 'parameter', SPECIFICNAME, ORDINAL, TYPENAME, AS_LOCATOR FROM SYSCAT.FUNCPARMS WHERE "
        "FUNCSCHEMA = 'VEKMX' ORDER BY SPECIFICNAME, ORDINAL",
        "SELECT 'procedure', SPECIFICNAME, FENCED FROM SYSCAT.PROCEDURES WHERE PROCSCHEMA = 'VEKMX' ORDER BY "
        "SPECIFICNAME",
        "SELECT 'table', TABNAME FROM SYSCAT.TABLES WHERE TABSCHEMA = 'VEKMX' ORDER BY TABNAME"}) {
    // A routine registered without a specific name gets one made of the time it was registered.
    static const std::regex generated(R"(\|SQL[0-9]{12}[0-9A-Z]+\|)");
    for (const std::string& row : queryRows(query))
      all.push_back(std::regex_replace(row, generated, "|<generated>|"));
  }
  return all;
}

//! The rows of the catalog snapshot that start with kind.
Rows rowsOf(const Rows& catalog, const std::string& kind) {
  Rows rows;
  for (const std::string& row : catalog)
    if (row.compare(0, kind.size() + 1, kind + "|") == 0)
      rows.push_back(row.substr(kind.size() + 1));
  return rows;
}

//! The text of every registration script the build installs from (the one source of the objects).
std::string registrationText() {
  std::string text;
  for (const char* room : {"engine", "scoring", "settings"})
    for (const fs::directory_entry& file : fs::directory_iterator(fs::path(VEK_SOURCE_DIR) / room / "sql"))
      if (file.path().extension() == ".sql") {
        std::ifstream in(file.path());
        std::string line;
        while (std::getline(in, line))
          if (line.compare(0, 2, "--") != 0)
            text += line + "\n";
      }
  return text;
}

//! The names the registration scripts give: group 1 of pattern, upper-cased, sorted.
std::set<std::string> namesIn(const std::string& text, const std::string& pattern) {
  std::set<std::string> names;
  std::regex re(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it) {
    std::string name = (*it)[1];
    std::transform(name.begin(), name.end(), name.begin(), ::toupper);
    names.insert(name);
  }
  return names;
}

size_t countOf(const std::string& text, const std::string& pattern) {
  std::regex re(pattern);
  return static_cast<size_t>(std::distance(std::sregex_iterator(text.begin(), text.end(), re),
                                           std::sregex_iterator()));
}

//! The rows only one of two catalog snapshots holds, each marked with "-" (before) or "+" (after).
Rows catalogChanges(const Rows& before, const Rows& after) {
  Rows changes;
  for (const std::string& row : before)
    if (std::find(after.begin(), after.end(), row) == after.end())
      changes.push_back("-" + row);
  for (const std::string& row : after)
    if (std::find(before.begin(), before.end(), row) == before.end())
      changes.push_back("+" + row);
  if (changes.empty() && before != after)
    changes.push_back("(the same rows in another order or number)");
  return changes;
}

class EnableDisableTest : public DatabaseToolTest {
protected:
  void SetUp() override {
    DatabaseToolTest::SetUp();
    bin = dir + "/bin/";
    fs::create_directories(bin);
    for (const fs::directory_entry& file : fs::directory_iterator(VEK_TOOLS_DIR))
      if (file.path().extension() == ".pre")
        fs::copy_file(file.path(), bin + file.path().filename().string());
    // The programs themselves are only looked for: the scripts are found beside them.
    for (const char* program : {"vekdbsetup", "vekdbremove", "vekdbstatus"}) {
      std::ofstream(bin + program) << "#!/bin/sh\n";
      chmod((bin + program).c_str(), 0755);
    }
  }

  //! Runs program with the arguments after its name; the name is the program in the tool directory.
  int run(const VEKToolProgram& program, const char* name, std::vector<const char*> args) {
    VEKDatabaseTool::resetStatementCounter();
    out.str("");
    err.str("");
    std::string path = bin + name;
    args.insert(args.begin(), path.c_str());
    return vekRunToolProgram(program, static_cast<int>(args.size()), args.data(), out, err);
  }
  int enable(std::vector<const char*> args = {}) {
    args.insert(args.begin(), "TESTDB");
    return run(vekEnableProgram(), "vekdbsetup", args);
  }
  int disable(std::vector<const char*> args = {}) {
    args.insert(args.begin(), "TESTDB");
    return run(vekDisableProgram(), "vekdbremove", args);
  }
  int check() { return run(vekCheckProgram(), "vekdbstatus", {"TESTDB"}); }

  //! The outcome line, the last line of the standard output.
  std::string outcome() const {
    std::string text = out.str();
    size_t start = text.rfind('\n', text.size() >= 2 ? text.size() - 2 : 0);
    return text.substr(start == std::string::npos ? 0 : start + 1);
  }

  void sql(const std::string& statement) {
    VEKDatabaseTool& t = connectedTool();
    ASSERT_EQ(t.executeStatement(statement.c_str(), 0), 0) << t.getErrorMsg().c_str();
    ASSERT_EQ(t.commit(), 0);
    tool.reset();
  }

  //! Writes text into the installed script name of the test's tool directory.
  void rewriteScript(const std::string& name, const std::function<std::string(const std::string&)>& change) {
    std::ifstream in(bin + name);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::ofstream(bin + name, std::ios::trunc) << change(text);
  }

  std::string bin;
};

const char* const enabledBoth =
    "Database \"TESTDB\" successfully enabled for VQ Modeling and VQ Scoring in \"fenced\" mode.\n";

TEST_F(EnableDisableTest, EnablingAnEmptyDatabaseCreatesExactlyTheRegisteredObjects) {
  EXPECT_EQ(enable(), 0) << err.str();
  EXPECT_EQ(outcome(), enabledBoth);
  EXPECT_EQ(err.str(), "");

  Rows catalog = catalogOfVekmx();
  std::string text = registrationText();
  std::set<std::string> types = namesIn(text, R"(CREATE (?:DISTINCT )?TYPE VEKMX\.(\w+))");
  Rows typeRows = rowsOf(catalog, "type");
  std::set<std::string> catalogTypes;
  for (const std::string& row : typeRows)
    catalogTypes.insert(row.substr(0, row.find('|')));
  EXPECT_EQ(catalogTypes, types);
  for (const char* sized : {"DM_CLASMODEL|10485760", "DM_CLUSTERINGMODEL|10485760", "DM_RULEMODEL|10485760",
                            "DM_REGRESSIONMODEL|10485760", "DM_APPLICATIONDATA|512000"})
    EXPECT_NE(std::find(typeRows.begin(), typeRows.end(), sized), typeRows.end()) << sized;
  EXPECT_EQ(rowsOf(catalog, "schema"), Rows{"VEKMX"});
  EXPECT_EQ(rowsOf(catalog, "procedure").size(), countOf(text, R"(CREATE PROCEDURE VEKMX\.)"));
  // Every function and method of the scripts, and none that a type brings along by itself.
  size_t routines = countOf(text, R"(CREATE FUNCTION VEKMX\.)") + countOf(text, R"(CREATE METHOD )");
  size_t registered = 0;
  for (const std::string& row : rowsOf(catalog, "function"))
    registered += row.find("|S|") == std::string::npos ? 1 : 0;
  EXPECT_EQ(registered, routines);
  EXPECT_EQ(rowsOf(catalog, "table"), Rows{});

  // Again over the objects that exist: the routines are registered anew, each existing type is one
  // ignorable state, and the catalog is the same row for row.
  EXPECT_EQ(enable(), 1) << err.str();
  std::string hinted = std::string(enabledBoth) + "Check the preceding warning messages.\n";
  ASSERT_GE(out.str().size(), hinted.size());
  EXPECT_EQ(out.str().substr(out.str().size() - hinted.size()), hinted);
  // Each existing type is one ignorable state, reported as a warning of its own; the schema that exists
  // is what the enable needs.
  EXPECT_EQ(countOf(err.str(), R"(\n\[ORX\] [^\n]*is an existing data type)"), types.size()) << err.str();
  EXPECT_EQ(countOf(err.str(), R"(\n\[ORX\] [^\n]*is an existing schema)"), 0u) << err.str();
  EXPECT_EQ(catalogChanges(catalog, catalogOfVekmx()), Rows{});

  EXPECT_EQ(check(), 0) << err.str();
  EXPECT_EQ(outcome(), "Database \"TESTDB\" is enabled for VQ Modeling and VQ Scoring in \"fenced\" mode.\n");
  EXPECT_EQ(err.str(), "");
}

TEST_F(EnableDisableTest, AnotherModeAndOtherSizesOverExistingTypesKeepTheTypesWithAWarning) {
  ASSERT_EQ(enable(), 0) << err.str();
  sql("CREATE TABLE MINING.MODELS (ID INTEGER, MODEL VEKMX.DM_CLASMODEL)");
  sql("CREATE VIEW MINING.CLASSES AS SELECT ID, VEKMX.DM_getClasMdlName(MODEL) AS NAME FROM MINING.MODELS");
  Rows before = rowsOf(catalogOfVekmx(), "type");

  EXPECT_EQ(enable({"unfenced", "ClasModelSize", "50"}), 1) << err.str();
  EXPECT_NE(err.str().find("Warning: Type \"DM_CLASMODEL\" already exists with a different size (10485760 bytes) "
                           "than requested (52428800 bytes). To specify a new size first disable the database."),
            std::string::npos)
      << err.str();
  // Unfenced asks 50 MB for every model type; each existing one warns.
  EXPECT_NE(err.str().find("\"DM_RULEMODEL\" already exists"), std::string::npos);
  EXPECT_EQ(outcome(), "Check the preceding warning messages.\n");
  Rows after = catalogOfVekmx();
  EXPECT_EQ(rowsOf(after, "type"), before);
  // The routines are registered anew in the new mode, all but the one the view calls (warned about
  // as one that cannot be updated), which the view still finds.
  EXPECT_NE(err.str().find("Function \"VEKMX.DM_GETCLASMDLNAME\" (special name DM_GETCLASMDLNAME)"),
            std::string::npos);
  EXPECT_EQ(check(), 0) << err.str();
  EXPECT_EQ(outcome(), "Database \"TESTDB\" is enabled for VQ Modeling and VQ Scoring in \"unfenced\" mode.\n");
  EXPECT_EQ(queryRows("SELECT COUNT(*) FROM MINING.CLASSES"), Rows{"0"});
}

TEST_F(EnableDisableTest, OtherSizesOnAnEmptyDatabaseGoIntoTheTypes) {
  ASSERT_EQ(enable({"ClasModelSize", "20", "RegModelSize", "30", "StructSize", "1"}), 0) << err.str();
  Rows types = rowsOf(catalogOfVekmx(), "type");
  EXPECT_NE(std::find(types.begin(), types.end(), "DM_CLASMODEL|20971520"), types.end());
  EXPECT_NE(std::find(types.begin(), types.end(), "DM_REGRESSIONMODEL|31457280"), types.end());
  EXPECT_NE(std::find(types.begin(), types.end(), "DM_CLUSTERINGMODEL|10485760"), types.end());
  Rows attributes = rowsOf(catalogOfVekmx(), "attribute");
  EXPECT_NE(std::find(attributes.begin(), attributes.end(), "DM_MININGDATA|XMLDATA|1048576"), attributes.end());
  EXPECT_EQ(check(), 0);
}

// An installation of one part: the enable, the check and the disable name that part alone and the mode
// it was registered in, and the disable leaves nothing behind.
TEST_F(EnableDisableTest, APartialInstallationIsReportedAsItIs) {
  struct Case {
    const char* missingScript;
    const char* part;
  } cases[] = {{"veksettingsdat.orx.pre", "VQ Scoring"}, {"veksettingsmsco.orx.pre", "VQ Modeling"}};
  for (const Case& c : cases) {
    for (const char* mode : {"fenced", "unfenced"}) {
      SCOPED_TRACE(std::string(c.part) + " " + mode);
      TearDown();
      SetUp();
      fs::remove(bin + c.missingScript);
      ASSERT_EQ(enable({mode}), 0) << err.str();
      EXPECT_EQ(outcome(), "Database \"TESTDB\" successfully enabled for " + std::string(c.part) + " in \"" + mode +
                               "\" mode.\n");
      EXPECT_EQ(check(), 0) << err.str();
      EXPECT_EQ(outcome(), "Database \"TESTDB\" is enabled for " + std::string(c.part) + " in \"" + mode + "\" mode.\n");
      EXPECT_EQ(disable(), 0) << err.str();
      EXPECT_EQ(catalogOfVekmx(), Rows{});
    }
  }
}

TEST_F(EnableDisableTest, DisablingRemovesEverythingAndTheSchema) {
  for (bool tables : {false, true}) {
    SCOPED_TRACE(tables ? "tables" : "no tables");
    ASSERT_EQ(enable(), 0) << err.str();
    EXPECT_EQ(tables ? disable({"TABLES"}) : disable(), 0) << err.str();
    EXPECT_EQ(outcome(), "Database \"TESTDB\" was successfully disabled.\n");
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(catalogOfVekmx(), Rows{});
    EXPECT_EQ(check(), 0);
    EXPECT_EQ(outcome(), "Database \"TESTDB\" is not enabled for either VQ Scoring or VQ Modeling.\n");
  }
  // Nothing enabled: nothing to remove and no schema to drop.
  EXPECT_EQ(disable(), 0) << err.str();
  EXPECT_EQ(err.str(), "");
}

TEST_F(EnableDisableTest, AUserTableLeftInTheSchemaMakesTheDisableAWarning) {
  ASSERT_EQ(enable(), 0) << err.str();
  sql("CREATE TABLE VEKMX.MINE (A INTEGER)");
  EXPECT_EQ(disable(), 1) << err.str();
  EXPECT_EQ(out.str().substr(out.str().rfind("Database")),
            "Database \"TESTDB\" was successfully disabled.\nCheck the preceding warning messages.\n");
  EXPECT_NE(err.str().find("still holds objects"), std::string::npos) << err.str();
  EXPECT_EQ(catalogOfVekmx(), (Rows{"schema|VEKMX", "table|MINE"}));
}

// Tables of the user's that hold values of the mining types: the types cannot go, and the tables are
// not the disable's to drop. The disable refuses, names every such table, and changes nothing; once
// the tables are gone it removes everything.
TEST_F(EnableDisableTest, TablesHoldingMiningValuesRefuseTheDisableByName) {
  ASSERT_EQ(enable(), 0) << err.str();
  sql("CREATE TABLE MINING.RULEMODELS (ID INTEGER, MODEL VEKMX.DM_RULEMODEL)");
  sql("CREATE TABLE MINING.TASKS (ID INTEGER, TASK VEKMX.DM_CLUSBLDTASK, DATA VEKMX.DM_MININGDATA)");
  sql("CREATE TABLE MINING.PLAIN (ID INTEGER)");
  Rows before = catalogOfVekmx();
  for (bool tables : {false, true}) {
    SCOPED_TRACE(tables ? "tables" : "no tables");
    EXPECT_EQ(tables ? disable({"tables"}) : disable(), -2);
    EXPECT_NE(err.str().find("(SQLSTATE 42893): The tables MINING.RULEMODELS, MINING.TASKS hold values of the "
                             "mining types of VEKMX"),
              std::string::npos)
        << err.str();
    EXPECT_NE(err.str().find("E 8962: Database \"TESTDB\" could not be disabled."), std::string::npos) << err.str();
    EXPECT_EQ(catalogChanges(before, catalogOfVekmx()), Rows{});
  }
  sql("DROP TABLE MINING.RULEMODELS");
  sql("DROP TABLE MINING.TASKS");
  EXPECT_EQ(disable(), 0) << err.str();
  EXPECT_EQ(catalogOfVekmx(), Rows{});
}

// A view of the user's over a scoring function: enabling again warns that the function cannot be
// updated and keeps it; disabling removes everything else and keeps the schema for it, with a warning;
// once the view is gone, enabling and disabling clear the schema again.
TEST_F(EnableDisableTest, AViewOverAMiningFunctionKeepsThatFunction) {
  ASSERT_EQ(enable(), 0) << err.str();
  sql("CREATE TABLE MINING.RESULTS (ID INTEGER, RESULT VARCHAR(32672))");
  sql("CREATE VIEW MINING.PREDICTIONS AS SELECT ID, VEKMX.DM_getPredClass(RESULT) AS CLASS FROM MINING.RESULTS");
  const Rows kept = {"DM_GETPREDCLASS|DM_GETPREDCLASS|N|Y|E|Y"};
  const std::string warning = "\nWarning: Function \"VEKMX.DM_GETPREDCLASS\" (special name DM_GETPREDCLASS) is used "
                              "in other database objects and cannot be updated.\n";
  Rows before = catalogOfVekmx();

  EXPECT_EQ(enable(), 1) << err.str();
  EXPECT_EQ(countOf(err.str(), "Warning: Function "), 1u) << err.str();
  EXPECT_NE(err.str().find(warning), std::string::npos) << err.str();
  EXPECT_EQ(catalogChanges(before, catalogOfVekmx()), Rows{});

  EXPECT_EQ(disable(), 1) << err.str();
  EXPECT_EQ(out.str().substr(out.str().rfind("Database")),
            "Database \"TESTDB\" was successfully disabled.\nCheck the preceding warning messages.\n");
  EXPECT_NE(err.str().find("still holds objects"), std::string::npos) << err.str();
  Rows after = catalogOfVekmx();
  EXPECT_EQ(rowsOf(after, "schema"), Rows{"VEKMX"});
  EXPECT_EQ(rowsOf(after, "function"), kept);
  EXPECT_EQ(rowsOf(after, "type"), Rows{});
  EXPECT_EQ(rowsOf(after, "procedure"), Rows{});
  EXPECT_EQ(queryRows("SELECT COUNT(*) FROM MINING.PREDICTIONS"), Rows{"0"});

  sql("DROP VIEW MINING.PREDICTIONS");
  EXPECT_EQ(enable(), 0) << err.str();  // the schema still there is what the enable needs
  EXPECT_EQ(countOf(err.str(), "Warning: Function "), 0u) << err.str();
  EXPECT_EQ(disable(), 0) << err.str();
  EXPECT_EQ(catalogOfVekmx(), Rows{});
}

// A view of the user's whose table is gone has nothing to do with the mining objects: the disable reads
// the catalog past it and removes everything.
TEST_F(EnableDisableTest, ABrokenViewOfTheUsersDoesNotStopTheDisable) {
  ASSERT_EQ(enable(), 0) << err.str();
  sql("CREATE TABLE MINING.GONE (A INTEGER)");
  sql("CREATE VIEW MINING.BROKEN AS SELECT A FROM MINING.GONE");
  sql("DROP TABLE MINING.GONE");
  EXPECT_EQ(disable(), 0) << err.str();
  EXPECT_EQ(catalogOfVekmx(), Rows{});
}

// A function of the user's sourced on a mining function: the catalog records the dependency, enabling
// again keeps the source function (the user's function still finds it), and the disable refuses by name
// rather than leave the user's function on a type and a source that no longer exist.
TEST_F(EnableDisableTest, AUserFunctionSourcedOnAMiningFunctionKeepsItAndRefusesTheDisable) {
  ASSERT_EQ(enable(), 0) << err.str();
  sql("CREATE FUNCTION MINING.N(VEKMX.DM_RULEMODEL) RETURNS INTEGER SPECIFIC MINING_N "
      "SOURCE VEKMX.DM_noRules(VEKMX.DM_RULEMODEL)");
  const Rows dependency{"MINING|MINING_N|F|VEKMX|DM_NORULES"};
  EXPECT_EQ(queryRows("SELECT FUNCSCHEMA, FUNCNAME, BTYPE, BSCHEMA, BNAME FROM SYSCAT.FUNCDEP"), dependency);
  Rows before = catalogOfVekmx();

  EXPECT_EQ(enable(), 1) << err.str();
  EXPECT_EQ(catalogChanges(before, catalogOfVekmx()), Rows{});
  EXPECT_EQ(queryRows("SELECT FUNCSCHEMA, FUNCNAME, BTYPE, BSCHEMA, BNAME FROM SYSCAT.FUNCDEP"), dependency);

  for (bool tables : {false, true}) {
    SCOPED_TRACE(tables ? "tables" : "no tables");
    EXPECT_EQ(tables ? disable({"tables"}) : disable(), -2);
    EXPECT_NE(err.str().find("(SQLSTATE 42893): The routines MINING.N use the mining types or functions of VEKMX"),
              std::string::npos)
        << err.str();
    EXPECT_EQ(catalogChanges(before, catalogOfVekmx()), Rows{});
  }
  sql("DROP SPECIFIC FUNCTION MINING.MINING_N");
  EXPECT_EQ(queryRows("SELECT COUNT(*) FROM SYSCAT.FUNCDEP"), Rows{"0"});
  EXPECT_EQ(disable(), 0) << err.str();
  EXPECT_EQ(catalogOfVekmx(), Rows{});
}

TEST_F(EnableDisableTest, AFailureMidScriptRollsEverythingBack) {
  struct Case {
    const char* name;
    std::function<void()> breakIt;
    const char* errorText;
  };
  const Case cases[] = {
      {"missing script", [this] { fs::remove(bin + "veksettingsmscd.orx.pre"); },
       "veksettingsmscd.orx.pre cannot be found or read."},
      {"syntax error",
       [this] {
         rewriteScript("veksettingsdat.orx.pre", [](const std::string& text) {
           size_t middle = text.find(";\n", text.size() / 2) + 2;
           return text.substr(0, middle) + "CREATE NONSENSE VEKMX.X;\n" + text.substr(middle);
         });
       },
       "42601"},
  };
  for (const Case& c : cases) {
    for (bool enabledBefore : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (enabledBefore ? ", enabled before" : ", empty before"));
      // Each case on a database and a tool directory of its own.
      TearDown();
      SetUp();
      if (enabledBefore) {
        ASSERT_EQ(enable(), 0) << err.str();
      }
      Rows before = catalogOfVekmx();
      c.breakIt();
      EXPECT_EQ(enable(), -2);
      std::string text = err.str();
      EXPECT_NE(text.find(c.errorText), std::string::npos) << text;
      const std::string failure = "\n\nE 8963: Database \"TESTDB\" could not be enabled.\n";
      ASSERT_GE(text.size(), failure.size());
      EXPECT_EQ(text.substr(text.size() - failure.size()), failure);
      EXPECT_EQ(catalogChanges(before, catalogOfVekmx()), Rows{});
    }
  }
}

TEST_F(EnableDisableTest, NoInstalledScriptsOrNoProgramRefusesBeforeChangingAnything) {
  ASSERT_EQ(enable(), 0) << err.str();
  Rows before = catalogOfVekmx();
  for (const fs::directory_entry& file : fs::directory_iterator(bin))
    if (file.path().extension() == ".pre")
      fs::remove(file.path());
  EXPECT_EQ(enable(), -2);
  EXPECT_NE(err.str().find("veksettingsmsco.orx.pre cannot be found"), std::string::npos) << err.str();
  EXPECT_EQ(catalogChanges(before, catalogOfVekmx()), Rows{});

  // A call name that leads to no program: refused before any query.
  out.str("");
  err.str("");
  const char* args[] = {"vek_no_such_program_here", "TESTDB"};
  EXPECT_EQ(vekRunToolProgram(vekEnableProgram(), 2, args, out, err), -2);
  EXPECT_NE(err.str().find("E 8961: The file vek_no_such_program_here cannot be found"), std::string::npos)
      << err.str();
  EXPECT_EQ(catalogChanges(before, catalogOfVekmx()), Rows{});
}

} // namespace
} // namespace tools_test
