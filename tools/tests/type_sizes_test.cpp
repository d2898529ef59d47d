// The sizes of the mining types against the catalog of a real database: kept when they exist, with a
// warning where another size was requested; adopted by the disable and check programs.
#include <string>

#include "tools/tests/recording_cli.h"
#include "tools/tests/tool_fixture.h"
#include "tools/tool_program.h"

namespace tools_test {
namespace {

// Checks how requested type sizes are settled by checkTypeSizes and adoptTypeSizes: types are
// created on the tool's own connection, sizes are set on its fields, and the fields, the warning
// flag and the error text are compared afterwards. The last test goes through vekRunToolProgram
// instead, to see a size conflict reach the exit code. Sizes are held in bytes, so a type declared
// with 10M must compare equal to 10 * kMegabyte.
constexpr int32_t kMegabyte = 1048576;

class TypeSizeTest : public DatabaseToolTest {
protected:
  //! Creates types on the tool's connection and commits them.
  void create(std::initializer_list<const char*> statements) {
    // A failed assertion leaves only this helper, not the test that called it, so the test body
    // still runs on.
    for (const char* statement : statements)
      ASSERT_EQ(tool->executeStatement(statement, 0), 0) << statement << tool->getErrorMsg().c_str();
    // The commit lets another connection see the types, which the last test needs once it has
    // dropped this tool.
    ASSERT_EQ(tool->commit(), 0);
  }
};

TEST_F(TypeSizeTest, NoTypesLeaveTheRequestedSizes) {
  VEKDatabaseTool& t = connectedTool();
  t.ivClasModelSize = 50 * kMegabyte;
  EXPECT_EQ(t.checkTypeSizes(), 0);
  EXPECT_EQ(t.ivWarnings, 0);
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(t.ivClasModelSize, 50 * kMegabyte);
  // A missing type is recorded with catalog size 0, while its requested size stays untouched.
  EXPECT_EQ(t.ivOldClasModelSize, 0);
  EXPECT_EQ(t.ivOldMiningDataSize, 0);
}

TEST_F(TypeSizeTest, AnExistingTypeKeepsItsSizeWithAWarning) {
  VEKDatabaseTool& t = connectedTool();
  create({"CREATE DISTINCT TYPE VEKMX.DM_CLASMODEL AS BLOB(10M) WITH COMPARISONS",
          "CREATE DISTINCT TYPE VEKMX.DM_RULEMODEL AS BLOB(50M) WITH COMPARISONS",
          "CREATE TYPE VEKMX.DM_MININGDATA AS (XMLDATA CLOB(153600)) NOT FINAL MODE SQLSTYLE"});
  // This sets up three cases: DM_CLASMODEL differs (10M against 50M), DM_RULEMODEL matches, and
  // the clustering and regression types do not exist.
  t.ivClasModelSize = t.ivClusModelSize = t.ivRegModelSize = t.ivRuleModelSize = 50 * kMegabyte;
  EXPECT_EQ(t.checkTypeSizes(), 0);
  EXPECT_EQ(err.str(), "\nWarning: Type \"DM_CLASMODEL\" already exists with a different size (10485760 bytes) than "
                       "requested (52428800 bytes). To specify a new size first disable the database.\n");
  EXPECT_EQ(t.ivWarnings, 1);
  EXPECT_EQ(t.ivClasModelSize, 10 * kMegabyte);
  EXPECT_EQ(t.ivOldClasModelSize, 10 * kMegabyte);
  // Equal sizes give no warning; missing types keep what was requested.
  EXPECT_EQ(t.ivRuleModelSize, 50 * kMegabyte);
  // The test never sets this size; as no warning names DM_MININGDATA, the tool must already have
  // requested 153600.
  EXPECT_EQ(t.ivMiningDataSize, 153600);
  EXPECT_EQ(t.ivClusModelSize, 50 * kMegabyte);
  EXPECT_EQ(t.ivOldClusModelSize, 0);

  // The scripts receive the existing size.
  t.buildSubstitutionTables();
  // The tables are built after the check, so the placeholder yields 10 * 1048576 = 10485760 and
  // not the requested 52428800.
  std::vector<VEKString> statements = {"BLOB(VEK_SQL_CLAS_MODEL_BLOB)"};
  t.substitute(statements);
  EXPECT_EQ(statements[0], "BLOB(10485760)");
}

TEST_F(TypeSizeTest, DisableAndCheckAdoptTheCatalogSizes) {
  VEKDatabaseTool& t = connectedTool();
  create({"CREATE DISTINCT TYPE VEKMX.DM_APPLICATIONDATA AS CLOB(3M)",
          "CREATE TYPE VEKMX.DM_CLUSSETTINGS AS (XMLDATA CLOB(1M)) NOT FINAL MODE SQLSTYLE"});
  EXPECT_EQ(t.adoptTypeSizes(), 0);
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(t.ivWarnings, 0);
  EXPECT_EQ(t.ivApplDataSize, 3 * kMegabyte);
  EXPECT_EQ(t.ivClusSettingsSize, kMegabyte);
  EXPECT_EQ(t.ivOldClusSettingsSize, kMegabyte);
  // Neither this type nor DM_LOGICALDATASPEC is created here, so both fields keep the values the
  // tool started with.
  EXPECT_EQ(t.ivClasModelSize, 10 * kMegabyte);
  EXPECT_EQ(t.ivLogicalDataSpecSize, 204800);
}

TEST_F(TypeSizeTest, AFailedLookupEndsTheWalk) {
  RecordingCli::reset();
  VEKDatabaseTool& t = connectedTool(RecordingCli::port());
  create({"CREATE DISTINCT TYPE VEKMX.DM_RULEMODEL AS BLOB(20M) WITH COMPARISONS"});
  // Statement 2 is the count query of the second type.
  RecordingCli::executed().clear();
  // DM_CLASMODEL is missing and costs one count query without a length query, which makes the next
  // type's count the second statement.
  RecordingCli::failAt() = 2;
  RecordingCli::failState() = "57011";
  t.ivRuleModelSize = 50 * kMegabyte;
  EXPECT_EQ(t.checkTypeSizes(), -2);
  EXPECT_EQ(t.getErrorMsgId(), 2303);
  EXPECT_EQ(RecordingCli::executed().size(), 2u);
  // The walk ended before DM_RULEMODEL, so its existing 20M was not taken over.
  EXPECT_EQ(t.ivRuleModelSize, 50 * kMegabyte);
  EXPECT_EQ(t.ivWarnings, 0);
}

TEST_F(TypeSizeTest, ASizeConflictEndsTheEnableWithTheHintAndExit1) {
  connectedTool();
  create({"CREATE DISTINCT TYPE VEKMX.DM_CLASMODEL AS BLOB(10M) WITH COMPARISONS"});
  // The program builds and connects a tool of its own, so the fixture's tool goes first.
  tool.reset();
  out.str("");
  VEKToolProgram enable = {&VEKDatabaseTool::parseEnableArgs, &VEKDatabaseTool::getEnableUsage,
                           [](VEKDatabaseTool& t) {
                             // Only the size check runs here, without the rest of an enable; the
                             // flag below is set by hand for the outcome text.
                             short status = t.checkTypeSizes();
                             t.ivModelingEnabled = 1;
                             return status;
                           },
                           &VEKDatabaseTool::getEnableResult, &VEKDatabaseTool::getEnableFailure};
  // The size argument counts megabytes: 50 becomes the 52428800 bytes in the warning.
  CommandLine line = {"vekdbsetup", "TESTDB", "ClasModelSize", "50"};
  EXPECT_EQ(vekRunToolProgram(enable, static_cast<int>(line.size()), line.data(), out, err), 1);
  EXPECT_EQ(err.str(), "\nWarning: Type \"DM_CLASMODEL\" already exists with a different size (10485760 bytes) than "
                       "requested (52428800 bytes). To specify a new size first disable the database.\n");
  EXPECT_EQ(out.str(), "\nDatabase \"TESTDB\" successfully enabled for VQ Modeling in \"fenced\" mode.\n"
                       "Check the preceding warning messages.\n");
}

} // namespace
} // namespace tools_test
