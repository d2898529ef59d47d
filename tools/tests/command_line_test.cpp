// The command lines of the three programs, their usage and outcome texts, the mode name, the exit
// code and the console code page.
#include <cstdint>
#include <string>

#include "tools/tests/tool_fixture.h"

namespace tools_test {
namespace {

// Bytes in one megabyte. The command line gives sizes in megabytes and the tool keeps them in
// bytes in 32-bit fields, so 2047 * MB = 2146435072 still fits below 2147483647.
constexpr int32_t MB = 1048576;

//! What the enable parser leaves in the tool.
struct EnableOptions {
  // The order of these thirteen fields is a contract: defaults and optionsOf fill them by
  // position, and since all have the same type, a swapped pair would compile without a word.
  int32_t fenced, fencedWithLocator, unfencedWithLocator, tables;
  int32_t clas, clus, reg, rule, applData;
  int32_t miningData, logicalDataSpec, settings, task;
};

// Expected state after a command line with nothing but a database name: fenced mode, no tables, 10
// MB for each of the four model sizes, and the remaining sizes given directly in bytes.
const EnableOptions defaults = {1, 0, 0, 0, 10 * MB, 10 * MB, 10 * MB, 10 * MB, 512000, 153600, 204800, 307200, 512000};

// Must list the tool's members in the field order of EnableOptions. The settings and task fields
// are read from the Clus members.
EnableOptions optionsOf(const VEKDatabaseTool& t) {
  return {t.ivFenced,        t.ivFencedWithLocator, t.ivUnfencedWithLocator, t.ivTables,
          t.ivClasModelSize, t.ivClusModelSize,     t.ivRegModelSize,        t.ivRuleModelSize,
          t.ivApplDataSize,  t.ivMiningDataSize,    t.ivLogicalDataSpecSize, t.ivClusSettingsSize,
          t.ivClusBldTaskSize};
}

// Turns the options into one text, so a single comparison covers all thirteen values and a failure
// prints both complete sets. A field added to the struct must be added here too, or a difference
// in it goes unnoticed.
std::string describe(const EnableOptions& o) {
  return "fenced " + std::to_string(o.fenced) + " fencedl " + std::to_string(o.fencedWithLocator) + " unfencedl " +
         std::to_string(o.unfencedWithLocator) + " tables " + std::to_string(o.tables) + " sizes " +
         std::to_string(o.clas) + "/" + std::to_string(o.clus) + "/" + std::to_string(o.reg) + "/" +
         std::to_string(o.rule) + "/" + std::to_string(o.applData) + "/" + std::to_string(o.miningData) + "/" +
         std::to_string(o.logicalDataSpec) + "/" + std::to_string(o.settings) + "/" + std::to_string(o.task);
}

// Works on its own copy, so defaults stays unchanged for the next case. The parameter is a plain
// function pointer: a lambda converts to it only without captures, which suffices because MB is a
// namespace-scope constant.
EnableOptions with(EnableOptions o, void (*change)(EnableOptions&)) {
  change(o);
  return o;
}

TEST_F(DatabaseToolTest, EnableCommandLinesSetOptionsAndSizes) {
  struct Case {
    CommandLine line;
    EnableOptions expected;
  };
  // Each expected set names only what differs from the defaults. Together the cases show that
  // option words match in any letter case, that a size of 0 leaves the default in place, and that
  // StructSize sets four sizes at once.
  const Case cases[] = {
      {{"vekdbsetup", "DB"}, defaults},
      {{"vekdbsetup", "DB", "FENCEDL", "Tables"},
       with(defaults, [](EnableOptions& o) { o.fencedWithLocator = o.tables = 1; })},
      {{"vekdbsetup", "DB", "unfenced", "ClasModelSize", "20"},
       with(defaults, [](EnableOptions& o) {
         // Unfenced mode raises the model sizes from 10 MB to 50 MB, but only those without a size
         // of their own: 20 for ClasModelSize wins over the mode, and the other three get 50.
         o.fenced = 0;
         o.clas = 20 * MB;
         o.clus = o.reg = o.rule = 50 * MB;
       })},
      {{"vekdbsetup", "DB", "fenced", "ClasModelSize", "0"}, defaults},
      {{"vekdbsetup", "DB", "StructSize", "1"},
       with(defaults, [](EnableOptions& o) { o.miningData = o.logicalDataSpec = o.settings = o.task = MB; })},
      {{"vekdbsetup", "DB", "unfencedl"},
       with(defaults, [](EnableOptions& o) {
         o.fenced = 0;
         o.unfencedWithLocator = 1;
         o.clas = o.clus = o.reg = o.rule = 50 * MB;
       })},
      // The locator flags are never cleared; the mode words change only the fenced flag.
      {{"vekdbsetup", "DB", "fencedl", "unfenced"},
       with(defaults, [](EnableOptions& o) {
         o.fenced = 0;
         o.fencedWithLocator = 1;
         o.clas = o.clus = o.reg = o.rule = 50 * MB;
       })},
      // A size given before the mode still replaces the mode's size.
      {{"vekdbsetup", "DB", "RuleModelSize", "3", "unfenced", "clusmodelsize", "4", "REGMODELSIZE", "5"},
       with(defaults, [](EnableOptions& o) {
         o.fenced = 0;
         // The only model size not named on this line, hence the only one that takes the mode's 50
         // MB.
         o.clas = 50 * MB;
         o.rule = 3 * MB;
         o.clus = 4 * MB;
         o.reg = 5 * MB;
       })},
      {{"vekdbsetup", "DB", "ApplDataSize", "2"}, with(defaults, [](EnableOptions& o) { o.applData = 2 * MB; })},
      // The largest number of megabytes whose byte count fits a 32-bit length.
      {{"vekdbsetup", "DB", "ClasModelSize", "2047"},
       with(defaults, [](EnableOptions& o) { o.clas = 2047 * MB; })},
      // Fifteen arguments after the program name are the most accepted.
      {{"vekdbsetup", "DB", "tables", "tables", "tables", "tables", "tables", "tables", "tables", "tables", "tables",
        "tables", "tables", "tables", "tables", "tables"},
       with(defaults, [](EnableOptions& o) { o.tables = 1; })},
  };
  for (const Case& c : cases) {
    VEKDatabaseTool& t = makeTool();
    // A line may consist of program and database name alone, so the third word is read only if
    // there is one.
    SCOPED_TRACE(std::to_string(c.line.size()) + " words, first option " + (c.line.size() > 2 ? c.line[2] : "-"));
    ASSERT_EQ(t.parseEnableArgs(static_cast<int>(c.line.size()), c.line.data()), 0);
    EXPECT_EQ(t.ivDatabaseName, "DB");
    EXPECT_EQ(describe(optionsOf(t)), describe(c.expected));
  }
}

TEST_F(DatabaseToolTest, RefusedCommandLinesGiveMinusTwo) {
  // Every line breaks one rule. The second has sixteen arguments after the program name, one above
  // the limit; 2048 megabytes are 2147483648 bytes, one more than a signed 32-bit value holds. A
  // name of blanks counts as no name, even with a valid option behind it.
  const CommandLine enable[] = {
      {"vekdbsetup"},
      {"vekdbsetup", "DB", "tables", "tables", "tables", "tables", "tables", "tables", "tables", "tables", "tables",
       "tables", "tables", "tables", "tables", "tables", "tables"},
      {"vekdbsetup", "DB", "ClasModelSize"},
      {"vekdbsetup", "DB", "ClasModelSize", "2.5"},
      {"vekdbsetup", "DB", "ClasModelSize", "tables"},
      {"vekdbsetup", "DB", "nofenced"},
      {"vekdbsetup", "DB", "StructSize", "1x"},
      // Sizes that would be negative or overflow the 32-bit length of a type.
      {"vekdbsetup", "DB", "ClasModelSize", "-1"},
      {"vekdbsetup", "DB", "StructSize", "2048"},
      {"vekdbsetup", "DB", "ApplDataSize", "99999999999"},
      // No database name.
      {"vekdbsetup", ""},
      {"vekdbsetup", "  ", "fenced"},
  };
  for (const CommandLine& line : enable) {
    SCOPED_TRACE(std::to_string(line.size()) + " words, last " + line.back());
    EXPECT_EQ(makeTool().parseEnableArgs(static_cast<int>(line.size()), line.data()), -2);
  }
  // The disable parser takes tables as its sole option and at most once, whereas the enable parser
  // accepts the word repeatedly.
  const CommandLine disable[] = {{"vekdbremove"}, {"vekdbremove", "DB", "fenced"},
                                 {"vekdbremove", "DB", "tables", "tables"}, {"vekdbremove", ""}};
  for (const CommandLine& line : disable)
    EXPECT_EQ(makeTool().parseDisableArgs(static_cast<int>(line.size()), line.data()), -2) << line.size();
  const CommandLine check[] = {{"vekdbstatus"}, {"vekdbstatus", "DB", "x"}, {"vekdbstatus", " "}};
  for (const CommandLine& line : check)
    EXPECT_EQ(makeTool().parseCheckArgs(static_cast<int>(line.size()), line.data()), -2) << line.size();
}

TEST_F(DatabaseToolTest, DisableAndCheckCommandLines) {
  CommandLine plain = {"vekdbremove", "DB"};
  VEKDatabaseTool& t = makeTool();
  // The count is written out here and must match the number of words in the vector.
  ASSERT_EQ(t.parseDisableArgs(2, plain.data()), 0);
  EXPECT_EQ(t.ivDatabaseName, "DB");
  EXPECT_EQ(t.ivTables, 0);

  CommandLine tables = {"vekdbremove", "DB", "TABLES"};
  VEKDatabaseTool& withTables = makeTool();
  ASSERT_EQ(withTables.parseDisableArgs(3, tables.data()), 0);
  EXPECT_EQ(withTables.ivTables, 1);

  CommandLine check = {"vekdbstatus", "OTHER"};
  VEKDatabaseTool& checker = makeTool();
  ASSERT_EQ(checker.parseCheckArgs(2, check.data()), 0);
  EXPECT_EQ(checker.ivDatabaseName, "OTHER");
}

TEST_F(DatabaseToolTest, UsageTexts) {
  VEKDatabaseTool& t = makeTool();
  // The whole text is compared, so any change of wording must be made here as well. The parser
  // also accepts fencedl, unfencedl and StructSize, which this text does not list.
  EXPECT_EQ(t.getEnableUsage(), "Usage: vekdbsetup <dbname> [fenced|unfenced] [tables] [ClasModelSize <n>] "
                                "[RuleModelSize <n>] [ClusModelSize <n>] [RegModelSize <n>] [ApplDataSize <n>]");
  EXPECT_EQ(t.getDisableUsage(), "Usage: vekdbremove <dbname> [tables]");
  EXPECT_EQ(t.getCheckUsage(), "Usage: vekdbstatus <dbname>");
}

// A locator flag counts only if it agrees with the fenced flag: 1, 0, 1 is plain "fenced" and 0,
// 1, 0 plain "unfenced". The latter is what the command line "fencedl unfenced" leaves behind.
TEST_F(DatabaseToolTest, ModeNames) {
  struct Case {
    int32_t fenced, fencedWithLocator, unfencedWithLocator;
    const char* name;
  } const cases[] = {{1, 0, 0, "fenced"},   {1, 1, 0, "fencedl"},   {1, 0, 1, "fenced"},
                     {0, 0, 0, "unfenced"}, {0, 0, 1, "unfencedl"}, {0, 1, 0, "unfenced"}};
  // One tool serves all cases because each case overwrites all three flags the name depends on.
  VEKDatabaseTool& t = makeTool();
  for (const Case& c : cases) {
    t.ivFenced = c.fenced;
    t.ivFencedWithLocator = c.fencedWithLocator;
    t.ivUnfencedWithLocator = c.unfencedWithLocator;
    EXPECT_EQ(t.getModeName(), c.name) << c.fenced << c.fencedWithLocator << c.unfencedWithLocator;
  }
}

// The enable text follows the flags, not a status: with both at 0 it is the same sentence as the
// check's. The disable text ignores the flags and reacts only to warnings.
TEST_F(DatabaseToolTest, OutcomeTextsFollowTheEnabledFlagsAndWarnings) {
  struct Case {
    int32_t scoring, modeling, warnings;
    const char* enable;
    const char* disable;
    const char* check;
  } const cases[] = {
      {1, 1, 0, "Database \"DB\" successfully enabled for VQ Modeling and VQ Scoring in \"unfencedl\" mode.",
       "Database \"DB\" was successfully disabled.",
       "Database \"DB\" is enabled for VQ Modeling and VQ Scoring in \"unfencedl\" mode."},
      {1, 0, 0, "Database \"DB\" successfully enabled for VQ Scoring in \"unfencedl\" mode.",
       "Database \"DB\" was successfully disabled.", "Database \"DB\" is enabled for VQ Scoring in \"unfencedl\" mode."},
      {0, 1, 0, "Database \"DB\" successfully enabled for VQ Modeling in \"unfencedl\" mode.",
       "Database \"DB\" was successfully disabled.", "Database \"DB\" is enabled for VQ Modeling in \"unfencedl\" mode."},
      {0, 0, 0, "Database \"DB\" is not enabled for either VQ Scoring or VQ Modeling.",
       "Database \"DB\" was successfully disabled.",
       "Database \"DB\" is not enabled for either VQ Scoring or VQ Modeling."},
      // After warnings the enable and disable outcomes end with the hint; the check never does.
      {1, 1, 1,
       "Database \"DB\" successfully enabled for VQ Modeling and VQ Scoring in \"unfencedl\" mode.\n"
       "Check the preceding warning messages.",
       "Database \"DB\" was successfully disabled.\nCheck the preceding warning messages.",
       "Database \"DB\" is enabled for VQ Modeling and VQ Scoring in \"unfencedl\" mode."},
  };
  VEKDatabaseTool& t = makeTool();
  t.ivDatabaseName = "DB";
  // These two values select the "unfencedl" mode name that the expected texts contain.
  t.ivFenced = 0;
  t.ivUnfencedWithLocator = 1;
  for (const Case& c : cases) {
    t.ivScoringEnabled = c.scoring;
    t.ivModelingEnabled = c.modeling;
    t.ivWarnings = c.warnings;
    EXPECT_EQ(t.getEnableResult(), c.enable);
    EXPECT_EQ(t.getDisableResult(), c.disable);
    EXPECT_EQ(t.getCheckResult(), c.check);
  }
}

// A failure status passes through unchanged even after warnings; warnings turn only a success into
// 1. So a run that merely hit an ignorable SQLSTATE, where checkCliResult returns 0 and sets
// ivWarnings, ends with 1.
TEST_F(DatabaseToolTest, ExitCodes) {
  VEKDatabaseTool& t = makeTool();
  EXPECT_EQ(t.getExitCode(0), 0);
  EXPECT_EQ(t.getExitCode(-2), -2);
  t.ivWarnings = 1;
  EXPECT_EQ(t.getExitCode(0), 1);
  EXPECT_EQ(t.getExitCode(-2), -2);
}

TEST_F(DatabaseToolTest, FailureTextsNameTheDatabase) {
  VEKDatabaseTool& t = makeTool();
  t.ivDatabaseName = "SALES";
  // The call also records the message on the tool, so it has to come before the id is read.
  // Copying the text keeps it independent of the second failure call, which replaces the id 8963
  // by 8962.
  std::string enable = t.getEnableFailure().c_str();
  EXPECT_EQ(t.getErrorMsgId(), 8963);
  // Searches for the sentence instead of comparing the whole, so the message may carry more text
  // around it.
  EXPECT_NE(enable.find("Database \"SALES\" could not be enabled."), std::string::npos) << enable;
  std::string disable = t.getDisableFailure().c_str();
  EXPECT_EQ(t.getErrorMsgId(), 8962);
  EXPECT_NE(disable.find("Database \"SALES\" could not be disabled."), std::string::npos) << disable;
}

// Letter case does not matter, and both a codeset without a mapping, such as KOI8-R, and a null
// pointer fall back to cp1208.
TEST_F(DatabaseToolTest, ConsoleCodePageText) {
  struct Case {
    const char* codeset;
    const char* text;
  } const cases[] = {{"UTF-8", "cp1208"}, {"utf-8", "cp1208"},          {"CP437", "cp437"},
                     {"IBM850", "cp850"}, {"ANSI_X3.4-1968", "cp367"}, {"ISO-8859-1", "cp819"},
                     {"KOI8-R", "cp1208"}, {nullptr, "cp1208"}};
  // The failure text replaces a null codeset by a word, since writing a null char pointer to a
  // stream is undefined.
  for (const Case& c : cases)
    EXPECT_EQ(vekConsoleCodepage(c.codeset), c.text) << (c.codeset ? c.codeset : "null");
  // Without an argument the result is not fixed by the test, so the two calls are compared with
  // each other instead of with a literal.
  EXPECT_EQ(makeTool().getCodepage(), vekConsoleCodepage());
  EXPECT_EQ(tool->getCallType(), VEK_CALLTYPE_CONSOLE);
  EXPECT_EQ(tool->getCallName(), "vekdbsetup");
}

} // namespace
} // namespace tools_test
