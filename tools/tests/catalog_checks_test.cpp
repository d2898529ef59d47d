// The catalog inspection and the removal of routines on a real database: the count rules of the
// catalog checks, which checks run for the enable program and for the others, the program directory
// found through the search path, and the passes that drop every routine of VEKMX with names that need
// delimiting.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <fstream>
#include <string>
#include <vector>

#include "tools/tests/recording_cli.h"
#include "tools/tests/tool_fixture.h"

namespace tools_test {
namespace {

const char* const locatorImport =
    "CREATE FUNCTION VEKMX.DM_IMPAPPLDATA(CLOB(1M) AS LOCATOR%s) RETURNS INTEGER SPECIFIC %s EXTERNAL NAME "
    "'x!y' LANGUAGE C PARAMETER STYLE SQL NO SQL NOT FENCED";

std::string format(const char* pattern, const char* a, const char* b) {
  char text[512];
  snprintf(text, sizeof text, pattern, a, b);
  return text;
}

size_t countStarting(const std::vector<std::string>& texts, const std::string& start) {
  return static_cast<size_t>(std::count_if(texts.begin(), texts.end(), [&](const std::string& text) {
    return text.compare(0, start.size(), start) == 0;
  }));
}

class CatalogChecksTest : public DatabaseToolTest {
protected:
  void SetUp() override {
    DatabaseToolTest::SetUp();
    RecordingCli::reset();
    // A program "vekdbsetup" in a directory of the search path: the tool's call name is found there.
    bin = dir + "/bin/";
    mkdir(bin.c_str(), 0755);
    std::ofstream(bin + "vekdbsetup") << "#!/bin/sh\n";
    chmod((bin + "vekdbsetup").c_str(), 0755);
    path = std::make_unique<EnvGuard>("PATH", (std::string("/nonexistent:") + bin).c_str());
  }
  void TearDown() override {
    path.reset();
    DatabaseToolTest::TearDown();
  }

  void run(VEKDatabaseTool& t, const std::string& statement) {
    ASSERT_EQ(t.executeStatement(statement.c_str(), 0), 0) << statement << ": " << t.getErrorMsg().c_str();
  }

  std::string bin;
  std::unique_ptr<EnvGuard> path;
};

TEST_F(CatalogChecksTest, CountRulesOfTheChecks) {
  VEKDatabaseTool& t = connectedTool();
  short status = 1;
  EXPECT_EQ(t.isScoringEnabled(status), 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(t.isFenced(status), 0); // read, not kept: no function found clears the default
  EXPECT_EQ(t.ivFenced, 0);

  // Two matching rows: the count-1 check refuses them, the any-count check takes them.
  run(t, "CREATE DISTINCT TYPE VEKMX.DM_APPLICATIONDATA AS CLOB(1M) WITH COMPARISONS");
  run(t, format(locatorImport, "", "I1"));
  run(t, format(locatorImport, ", INTEGER", "I2"));
  EXPECT_EQ(t.isUnfencedWithLocator(status), 0);
  for (const char* specific : {"A1", "A2"})
    run(t, std::string("CREATE FUNCTION VEKMX.DM_APPLDATA(VEKMX.DM_APPLICATIONDATA AS LOCATOR, ") +
               (specific[1] == '1' ? "INTEGER" : "DOUBLE") + ") RETURNS INTEGER SPECIFIC " + specific +
               " EXTERNAL NAME 'x!y' LANGUAGE C PARAMETER STYLE SQL NO SQL FENCED");
  EXPECT_EQ(t.isFencedWithLocator(status), 1);
  run(t, "DROP SPECIFIC FUNCTION VEKMX.I2");
  EXPECT_EQ(t.isUnfencedWithLocator(status), 1);

  // The enabled flags are only ever set.
  run(t, "CREATE TYPE VEKMX.DM_RULEBLDTASK AS (XMLDATA CLOB(1000)) NOT FINAL MODE SQLSTYLE");
  EXPECT_EQ(t.isModelingEnabled(status), 1);
  run(t, "DROP TYPE VEKMX.DM_RULEBLDTASK");
  EXPECT_EQ(t.isModelingEnabled(status), 1);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(t.rollback(), 0);
}

TEST_F(CatalogChecksTest, WhichChecksTheInspectionRuns) {
  // The mode is read from the scoring function, or from the build procedure when only modeling is there.
  const std::string fencedQuery = "select count(*) from syscat.functions where funcschema='VEKMX' and "
                                  "funcname='DM_GETCLUSMDLNAME'";
  const std::string fencedProcedureQuery = "select count(*) from syscat.procedures where procschema='VEKMX' and "
                                           "procname='DM_BUILDRULEMODEL' AND fenced='Y'";
  const std::string locatorQuery = "select count(*) from syscat.funcparms";
  struct Case {
    const char* name;
    const char* setup; // a statement run first, or null
    int forEnable;
    size_t fencedQueries;
    size_t fencedProcedureQueries;
    int32_t fenced;
  };
  const Case cases[] = {
      {"nothing enabled, check", nullptr, 0, 0, 0, 1},
      {"modeling only, check", "CREATE TYPE VEKMX.DM_RULEBLDTASK AS (XMLDATA CLOB(1000)) NOT FINAL MODE SQLSTYLE",
       0, 0, 1, 0},
      {"modeling only, enable", "CREATE TYPE VEKMX.DM_RULEBLDTASK AS (XMLDATA CLOB(1000)) NOT FINAL MODE SQLSTYLE",
       1, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VEKDatabaseTool& t = connectedTool(RecordingCli::port());
    if (c.setup != nullptr)
      run(t, c.setup);
    RecordingCli::reset();
    EXPECT_EQ(t.inspectDatabase(c.forEnable), 0) << t.getErrorMsg().c_str();
    EXPECT_EQ(t.ivBinDir.c_str(), bin);
    EXPECT_EQ(countStarting(RecordingCli::executed(), fencedQuery), c.fencedQueries);
    EXPECT_EQ(countStarting(RecordingCli::executed(), fencedProcedureQuery), c.fencedProcedureQueries);
    EXPECT_EQ(countStarting(RecordingCli::executed(), locatorQuery), 0u);
    EXPECT_EQ(t.ivFenced, c.fenced);
    EXPECT_EQ(t.rollback(), 0);
    if (c.setup != nullptr)
      run(t, "DROP TYPE VEKMX.DM_RULEBLDTASK");
    EXPECT_EQ(t.commit(), 0);
  }
}

TEST_F(CatalogChecksTest, AProgramTheSearchPathCannotFindStopsBeforeAnyQuery) {
  // Inside the fixture's guard, so that the two restore in the reverse order of their settings.
  EnvGuard emptyPath("PATH", "/nonexistent");
  VEKDatabaseTool& t = connectedTool(RecordingCli::port());
  RecordingCli::reset();
  EXPECT_EQ(t.inspectDatabase(0), -2);
  EXPECT_EQ(std::string(t.getErrorMsg().c_str()), "E 8961: The file vekdbsetup cannot be found or read.");
  EXPECT_EQ(RecordingCli::executed(), std::vector<std::string>{});
}

TEST_F(CatalogChecksTest, DroppingRoutinesTakesPassesUntilNothingIsLeft) {
  VEKDatabaseTool& t = connectedTool(RecordingCli::port());
  run(t, "CREATE TYPE VEKMX.DM_T AS (XMLDATA CLOB(1000)) NOT FINAL MODE SQLSTYLE");
  run(t, "ALTER TYPE VEKMX.DM_T ADD METHOD DM_m(INTEGER) RETURNS INTEGER SPECIFIC \"m one\" LANGUAGE C "
         "PARAMETER STYLE SQL NO SQL DETERMINISTIC FENCED CALLED ON NULL INPUT");
  run(t, "CREATE METHOD DM_m FOR VEKMX.DM_T EXTERNAL NAME 'x!y'");
  run(t, "CREATE FUNCTION VEKMX.\"odd\"(INTEGER) RETURNS INTEGER SPECIFIC \"odd \"\"name\" EXTERNAL NAME 'x!y' "
         "LANGUAGE C PARAMETER STYLE SQL NO SQL FENCED");
  run(t, "CREATE PROCEDURE VEKMX.P (IN A INTEGER) SPECIFIC P LANGUAGE C PARAMETER STYLE SQL NO SQL FENCED "
         "EXTERNAL NAME 'x!y'");
  RecordingCli::reset();
  ASSERT_EQ(t.dropRoutines(), 0) << t.getErrorMsg().c_str();

  const std::vector<std::string>& texts = RecordingCli::executed();
  // One pass drops, the next finds nothing; the procedures go once, after the passes.
  EXPECT_EQ(countStarting(texts, "select specificname, subject_typename"), 2u);
  EXPECT_EQ(countStarting(texts, "select specificname from syscat.procedures"), 1u);
  auto drop = std::find(texts.begin(), texts.end(), "DROP SPECIFIC METHOD VEKMX.\"m one\"");
  ASSERT_NE(drop, texts.end());
  ASSERT_NE(drop + 1, texts.end());
  EXPECT_EQ(*(drop + 1), "ALTER TYPE VEKMX.\"DM_T\" DROP SPECIFIC METHOD \"m one\"");
  EXPECT_EQ(countStarting(texts, "DROP SPECIFIC FUNCTION VEKMX.\"odd \"\"name\""), 1u);
  EXPECT_EQ(countStarting(texts, "DROP SPECIFIC PROCEDURE VEKMX.\"P\""), 1u);
  short status = 1;
  EXPECT_EQ(t.countQuery("select count(*) from syscat.functions where funcschema='VEKMX' and origin <> 'S'",
                         status),
            0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(t.rollback(), 0);
}

} // namespace
} // namespace tools_test

namespace tools_test {
namespace {

// Functions of VEKMX that a view calls: one 8958 warning each, in the database's row order, and the
// drop of routines keeps them while it drops the others; once the view is gone they go too.
TEST_F(CatalogChecksTest, FunctionsAViewCallsAreWarnedAboutAndKept) {
  VEKDatabaseTool& t = connectedTool();
  for (const char* function : {"DM_F(INTEGER) RETURNS INTEGER SPECIFIC F_A", "DM_G(INTEGER) RETURNS INTEGER SPECIFIC F_B",
                               "DM_FREE(INTEGER) RETURNS INTEGER SPECIFIC F_FREE"})
    run(t, std::string("CREATE FUNCTION VEKMX.") + function +
               " EXTERNAL NAME 'x!y' LANGUAGE C PARAMETER STYLE SQL NO SQL FENCED");
  run(t, "CREATE TABLE MINING.T (I INTEGER)");
  EXPECT_EQ(t.checkDependentFunctions(), 0);
  EXPECT_EQ(t.ivWarnings, 0);

  run(t, "CREATE VIEW MINING.V AS SELECT VEKMX.DM_G(I) AS G, VEKMX.DM_F(I + 1) AS F FROM MINING.T");
  EXPECT_EQ(t.checkDependentFunctions(), 0);
  EXPECT_EQ(t.ivWarnings, 1);
  EXPECT_EQ(err.str(), "\nWarning: Function \"VEKMX.DM_F\" (special name F_A) is used in other database objects and "
                       "cannot be updated.\n"
                       "\nWarning: Function \"VEKMX.DM_G\" (special name F_B) is used in other database objects and "
                       "cannot be updated.\n");
  ASSERT_EQ(t.dropRoutines(), 0) << t.getErrorMsg().c_str();
  short status = 0;
  EXPECT_EQ(t.countQuery("select count(*) from syscat.functions where funcschema='VEKMX' and specificname in "
                         "('F_A', 'F_B')",
                         status),
            2);
  EXPECT_EQ(t.countQuery("select count(*) from syscat.functions where funcschema='VEKMX'", status), 2);

  run(t, "DROP VIEW MINING.V");
  ASSERT_EQ(t.dropRoutines(), 0) << t.getErrorMsg().c_str();
  EXPECT_EQ(t.countQuery("select count(*) from syscat.functions where funcschema='VEKMX'", status), 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(t.rollback(), 0);
}

} // namespace
} // namespace tools_test
