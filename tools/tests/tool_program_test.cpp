// The run of a console program from command line to exit code, with stand-in operations on a real
// database: usage and exit 99, the outcome with the warning hint and exit 1, the failure texts and the
// negative exit code, and running out of memory.
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/new_handler.h"
#include "tools/tests/tool_fixture.h"
#include "tools/tool_program.h"

namespace tools_test {
namespace {

//! An operation that enables "both" after running statements (ignorable ones included).
short enableWith(VEKDatabaseTool& t, std::initializer_list<const char*> statements) {
  // The first negative status ends the run before the flags are set and before the commit, so the
  // earlier statements stay uncommitted.
  for (const char* statement : statements) {
    short status = t.executeStatement(statement, 1);
    if (status < 0)
      return status;
  }
  // The flags are what the outcome text is built from: with both set it names Modeling and Scoring
  // together.
  t.ivScoringEnabled = t.ivModelingEnabled = 1;
  // The commit's status becomes the operation's status, so a failed commit makes the whole program
  // fail.
  return t.commit();
}

// Puts the given operation between the real parser, usage, result and failure functions of the
// enable program, so a test replaces only the database work. The order of the initializers must
// match the members of VEKToolProgram.
VEKToolProgram enableProgram(std::function<short(VEKDatabaseTool&)> operation) {
  return {&VEKDatabaseTool::parseEnableArgs, &VEKDatabaseTool::getEnableUsage, std::move(operation),
          &VEKDatabaseTool::getEnableResult, &VEKDatabaseTool::getEnableFailure};
}

// Adds a run of the whole program to the database fixture. The tool is made inside the run, so the
// fixture's own tool member stays empty here.
class ToolProgramTest : public DatabaseToolTest {
protected:
  int run(const VEKToolProgram& program, CommandLine line) {
    // The size includes the program name, as argc does. Output is appended to the fixture's
    // streams, so a test that runs twice sees both texts unless it clears them in between.
    return vekRunToolProgram(program, static_cast<int>(line.size()), line.data(), out, err);
  }
};

TEST_F(ToolProgramTest, ARefusedCommandLinePrintsTheUsageAndExits99) {
  bool ran = false;
  VEKToolProgram enable = enableProgram([&](VEKDatabaseTool&) {
    ran = true;
    return short(0);
  });
  EXPECT_EQ(run(enable, {"vekdbsetup"}), 99);
  // A size of 2.5 is refused by the parser, so this run ends like the one with no database name.
  EXPECT_EQ(run(enable, {"vekdbsetup", "TESTDB", "ClasModelSize", "2.5"}), 99);
  // The check program borrows the same operation, so the single flag ran covers all three runs.
  VEKToolProgram check = {&VEKDatabaseTool::parseCheckArgs, &VEKDatabaseTool::getCheckUsage, enable.operation,
                          &VEKDatabaseTool::getCheckResult, nullptr};
  EXPECT_EQ(run(check, {"vekdbstatus", "TESTDB", "x"}), 99);
  EXPECT_FALSE(ran);
  EXPECT_EQ(out.str(), "");
  // The three refused runs add up in one stream: the enable usage twice, then the check usage.
  EXPECT_EQ(err.str(), "Usage: vekdbsetup <dbname> [fenced|unfenced] [tables] [ClasModelSize <n>] [RuleModelSize "
                       "<n>] [ClusModelSize <n>] [RegModelSize <n>] [ApplDataSize <n>]\n"
                       "Usage: vekdbsetup <dbname> [fenced|unfenced] [tables] [ClasModelSize <n>] [RuleModelSize "
                       "<n>] [ClusModelSize <n>] [RegModelSize <n>] [ApplDataSize <n>]\n"
                       "Usage: vekdbstatus <dbname>\n");
}

// The programs as a user starts them: help in either spelling is the usage on standard output with
// success; a word written as an option is refused wherever it stands, with the usage on standard error
// and exit 99, never taken for a database's name.
TEST_F(ToolProgramTest, ProgramsAnswerHelpAndRefuseWordsWrittenAsOptions) {
  // Help counts only as the sole argument: beside a database name, before or after it, the same
  // word gives 99.
  const struct {
    std::vector<std::string> args;
    int exit;
    bool usageOnOut;
  } cases[] = {
      {{"--help"}, 0, true}, {{"-h"}, 0, true},           {{"--bogus"}, 99, false},
      {{"-x", "TESTDB"}, 99, false}, {{"TESTDB", "--help"}, 99, false}, {{"--help", "TESTDB"}, 99, false},
  };
  for (const char* program : {"vekdbsetup", "vekdbstatus", "vekdbremove"}) {
    for (const auto& c : cases) {
      std::string command = std::string(VEK_TOOLS_DIR) + "/" + program;
      // The quotes keep the shell from splitting or expanding an argument. They would not hold for
      // an argument that itself contains a single quote.
      for (const std::string& arg : c.args)
        command += " '" + arg + "'";
      // Both files lie in the test's temporary directory, and the redirection truncates them on
      // each start, so no text carries over from the previous case.
      const std::string outFile = dir + "/out.txt", errFile = dir + "/err.txt";
      int status = std::system((command + " > " + outFile + " 2> " + errFile).c_str());
      std::ifstream outStream(outFile), errStream(errFile);
      std::string printed((std::istreambuf_iterator<char>(outStream)), std::istreambuf_iterator<char>());
      std::string complained((std::istreambuf_iterator<char>(errStream)), std::istreambuf_iterator<char>());
      // std::system returns a wait status, not the exit code; on Linux an exit with 99 arrives as
      // 25344. A program ended by a signal has no exit code, so WIFEXITED is asked first.
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exit) << command << ": " << status;
      const std::string& usage = c.usageOnOut ? printed : complained;
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      // The blank after the name rules out a longer program name.
      EXPECT_EQ(usage.rfind(std::string("Usage: ") + program + " ", 0), 0u) << command << ": " << usage;
      EXPECT_EQ(c.usageOnOut ? complained : printed, "") << command;
    }
  }
}

TEST_F(ToolProgramTest, AnIgnorableStateGivesTheOutcomeWithTheHintAndExit1) {
  const char* create = "CREATE DISTINCT TYPE VEKMX.DM_X AS BLOB(10M) WITH COMPARISONS";
  // The first create succeeds; the second meets the existing type, which is ignorable and raises
  // the warning count to 1. That count brings the hint and exit 1.
  VEKToolProgram enable = enableProgram([&](VEKDatabaseTool& t) { return enableWith(t, {create, create}); });
  EXPECT_EQ(run(enable, {"vekdbsetup", "TESTDB"}), 1);
  // Two statements give two dots, and the newline after them comes from the disconnect, so the
  // outcome is printed after that. With no mode word on the command line the text says "fenced".
  EXPECT_EQ(out.str(), "..\nDatabase \"TESTDB\" successfully enabled for VQ Modeling and VQ Scoring in \"fenced\" "
                       "mode.\nCheck the preceding warning messages.\n");
  EXPECT_NE(err.str().find("DM_X"), std::string::npos) << err.str();
}

TEST_F(ToolProgramTest, ASuccessWithoutWarningsExits0) {
  VEKToolProgram enable = enableProgram([](VEKDatabaseTool& t) { return enableWith(t, {"VALUES 1"}); });
  EXPECT_EQ(run(enable, {"vekdbsetup", "TESTDB", "unfencedl"}), 0);
  // One statement gives one dot, and with no warning counted the text stops before the hint.
  EXPECT_EQ(out.str(), ".\nDatabase \"TESTDB\" successfully enabled for VQ Modeling and VQ Scoring in \"unfencedl\" "
                       "mode.\n");
  EXPECT_EQ(err.str(), "");
}

TEST_F(ToolProgramTest, AFailedEnablePrintsTheErrorAndTheProgramsFailure) {
  VEKToolProgram enable = enableProgram([](VEKDatabaseTool& t) { return enableWith(t, {"SELEC 1"}); });
  EXPECT_EQ(run(enable, {"vekdbsetup", "TESTDB"}), -2);
  // The statement at once, then a newline, the error, a newline, a newline, the failure and a newline.
  std::string text = err.str();
  const std::string statement = "\nSELEC 1\n";
  const std::string failure = "\n\nE 8963: Database \"TESTDB\" could not be enabled.\n";
  // The cuts below subtract both lengths from the text's size. On a shorter text the unsigned
  // result would wrap around, so the test stops here instead.
  ASSERT_GT(text.size(), statement.size() + failure.size()) << text;
  EXPECT_EQ(text.substr(0, statement.size()), statement);
  EXPECT_EQ(text.substr(text.size() - failure.size()), failure) << text;
  // What remains between the echoed statement and the closing failure text is the error message
  // alone, with its leading newline.
  std::string error = text.substr(statement.size(), text.size() - statement.size() - failure.size());
  EXPECT_EQ(error.substr(0, 8), "\nE 2303:") << error;
  EXPECT_NE(error.find("42601"), std::string::npos) << error;
  // The search starts at 1 to pass over that leading newline; finding no other shows that the
  // message is a single line.
  EXPECT_EQ(error.find('\n', 1), std::string::npos) << error;
  // A failed operation skips the disconnect: no newline ends the dots.
  EXPECT_EQ(out.str(), ".");
}

TEST_F(ToolProgramTest, AFailedConnectionSkipsTheOperation) {
  bool ran = false;
  VEKToolProgram disable = {&VEKDatabaseTool::parseDisableArgs, &VEKDatabaseTool::getDisableUsage,
                            [&](VEKDatabaseTool&) {
                              ran = true;
                              return short(0);
                            },
                            &VEKDatabaseTool::getDisableResult, &VEKDatabaseTool::getDisableFailure};
  EXPECT_EQ(run(disable, {"vekdbremove", "NOSUCHDB"}), -2);
  EXPECT_FALSE(ran);
  // No statement ran, so there is no dot, and no disconnect followed, so there is no newline.
  EXPECT_EQ(out.str(), "");
  std::string text = err.str();
  EXPECT_EQ(text.substr(0, 8), "\nE 2303:") << text;
  EXPECT_NE(text.find("\n\nE 8962: Database \"NOSUCHDB\" could not be disabled.\n"), std::string::npos) << text;
}

TEST_F(ToolProgramTest, TheCheckProgramHasNoFailureMessageAndNoHint) {
  VEKToolProgram check = {&VEKDatabaseTool::parseCheckArgs, &VEKDatabaseTool::getCheckUsage,
                          [](VEKDatabaseTool& t) {
                            // The operation leaves both enabled flags unset, which gives the "not
                            // enabled for either" text.
                            t.ivWarnings = 1; // the check reports none; the hint would still not follow
                            return short(0);
                          },
                          &VEKDatabaseTool::getCheckResult, nullptr};
  EXPECT_EQ(run(check, {"vekdbstatus", "TESTDB"}), 1);
  EXPECT_EQ(out.str(), "\nDatabase \"TESTDB\" is not enabled for either VQ Scoring or VQ Modeling.\n");

  // The second run appends to the same streams, so the first run's text has to go.
  out.str("");
  err.str("");
  check.operation = [](VEKDatabaseTool& t) { return t.executeStatement("SELEC 1", 0); };
  EXPECT_EQ(run(check, {"vekdbstatus", "TESTDB"}), -2);
  // A null failure function means nothing follows the error message: neither the enable text 8963
  // nor the disable text 8962 appears.
  EXPECT_EQ(err.str().find("8963"), std::string::npos) << err.str();
  EXPECT_EQ(err.str().find("8962"), std::string::npos) << err.str();
}

TEST_F(ToolProgramTest, RunningOutOfMemoryIsReportedAsItsOwnMessage) {
  // The return type has to be written out: a body that only throws would be deduced as void, which
  // does not fit an operation returning short.
  VEKToolProgram enable = enableProgram([](VEKDatabaseTool&) -> short { throw VEKMemoryException(); });
  // The exception does not leave the run. It becomes message 8920 and the status -2, and the
  // program's own failure text follows as after an ordinary error.
  EXPECT_EQ(run(enable, {"vekdbsetup", "TESTDB"}), -2);
  std::string text = err.str();
  EXPECT_EQ(text.substr(0, 9), "\nE 8920: ") << text;
  EXPECT_NE(text.find("\n\nE 8963: Database \"TESTDB\" could not be enabled.\n"), std::string::npos) << text;
}

} // namespace
} // namespace tools_test
