// The installed-script reader with its comment and "#define" rules, the refusal of scripts outside the
// tool directory, the two substitution tables and the substitution itself, on small fixture scripts.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/trace.h"
#include "tools/installed_scripts.h"
#include "tools/tests/tool_fixture.h"

namespace tools_test {
namespace {

// Runs the script reader and the substitution against small scripts that each test writes into a
// tool directory of its own. The usual path is writeScript, then read, which hands the list to
// readScripts and returns the statements as plain strings, then substituted, which rebuilds the
// tables and completes one statement. The helpers share the fixture's current tool, so a test that
// calls makeTool again starts from default options and has to set ivBinDir anew before it reads.
class ScriptTest : public DatabaseToolTest {
protected:
  void SetUp() override {
    DatabaseToolTest::SetUp();
    // The trailing slash matters: the helpers form paths by plain concatenation, binDir + name.
    binDir = dir + "/bin/";
    ASSERT_EQ(mkdir(binDir.c_str(), 0700), 0);
    makeTool().ivBinDir = binDir.c_str();
  }

  //! Writes a script of the tool directory (or any path starting with '/').
  void writeScript(const std::string& name, const std::string& text) {
    // Binary mode keeps the bytes as given, so the CR LF case reaches the reader unchanged. An
    // existing script of that name is overwritten, which lets ReaderRules reuse one file for its
    // cases.
    std::ofstream file(name[0] == '/' ? name : binDir + name, std::ios::binary);
    file << text;
  }

  //! The statements of the listed scripts (the list without its "EOL"); status out.
  std::vector<std::string> read(std::vector<const char*> list, short& status) {
    // The list is taken by value so the end marker can be added here; readScripts gets a bare
    // pointer and no length, so "EOL" is what ends the list.
    list.push_back("EOL");
    std::vector<VEKString> statements;
    status = tool->readScripts(list.data(), statements);
    // The statements are returned on failure too, so a test can see what was read before the list
    // stopped.
    return texts(statements);
  }

  static std::vector<std::string> texts(const std::vector<VEKString>& statements) {
    std::vector<std::string> result;
    for (const VEKString& s : statements)
      result.emplace_back(s.c_str());
    return result;
  }

  //! One statement completed from the tables as they are built for the tool's current options.
  std::string substituted(const char* statement) {
    // Rebuilding first makes options set directly on the tool count, but it also overwrites a
    // value a script gave to one of the built-in names.
    tool->buildSubstitutionTables();
    std::vector<VEKString> statements = {statement};
    EXPECT_EQ(tool->substitute(statements), 0);
    return statements[0].c_str();
  }

  std::string binDir;
};

using Statements = std::vector<std::string>;

// Every line taken is added with one blank before it, which is why the expected statements start
// with a blank: "CREATE TYPE X" and "AS BLOB(1M);" become " CREATE TYPE X AS BLOB(1M)".
TEST_F(ScriptTest, LinesAreJoinedIntoStatementsWithoutTheirSemicolon) {
  writeScript("a.orx.pre", "CREATE TYPE X\nAS BLOB(1M);\n-- c\n");
  // Starts at a value other than the expected one, so that the 0 below must come from the reader.
  short status = 1;
  EXPECT_EQ(read({"a.orx.pre"}, status), Statements({" CREATE TYPE X AS BLOB(1M)"}));
  EXPECT_EQ(status, 0);
}

// Trimming comes before the test for the closing semicolon, and only the semicolon is then
// removed: "   FROM T ;  " is trimmed to "FROM T ;" and leaves "FROM T ", with its last blank.
// Comment lines are dropped whole, so the semicolon at their end closes nothing.
TEST_F(ScriptTest, ReaderRules) {
  struct Case {
    const char* name;
    const char* text;
    Statements expected;
  } const cases[] = {
      {"blanks are trimmed and blank lines skipped", "  SELECT 1  \n\n\t\n   FROM T ;  \n", {" SELECT 1 FROM T "}},
      {"comments only as whole lines", "SELECT 1 -- not a comment;\n  -- a comment;\n# a comment;\n",
       {" SELECT 1 -- not a comment"}},
      {"CR LF line ends", "SELECT 1\r\nFROM T;\r\nSELECT 2;\r\n", {" SELECT 1 FROM T", " SELECT 2"}},
      {"a last line without its newline", "SELECT 1;\nSELECT 2;", {" SELECT 1", " SELECT 2"}},
      {"a semicolon inside a line does not close", "SELECT ';' ; FROM T;\n", {" SELECT ';' ; FROM T"}},
      {"define lines are not statements", "#define MYFUNC 'lib!myentryF'\nSELECT MYFUNC;\n", {" SELECT MYFUNC"}},
      {"a statement not closed at the end of the list is dropped", "SELECT 1;\nSELECT 2\n", {" SELECT 1"}},
  };
  for (const Case& c : cases) {
    writeScript("case.orx.pre", c.text);
    short status = 1;
    EXPECT_EQ(read({"case.orx.pre"}, status), c.expected) << c.name;
    EXPECT_EQ(status, 0) << c.name;
  }
}

// The open text belongs to the list and not to the file: "CREATE TABLE A" waits at the end of the
// first script and is closed by "(X INTEGER);" in the second. The order of a list is therefore
// part of its meaning.
TEST_F(ScriptTest, AnOpenStatementCarriesOverToTheNextScriptOfTheList) {
  writeScript("one.orx.pre", "SELECT 1;\nCREATE TABLE A\n");
  writeScript("two.orx.pre", "(X INTEGER);\nSELECT 2;\n");
  short status = 1;
  EXPECT_EQ(read({"one.orx.pre", "two.orx.pre"}, status),
            Statements({" SELECT 1", " CREATE TABLE A (X INTEGER)", " SELECT 2"}));
  EXPECT_EQ(status, 0);
}

TEST_F(ScriptTest, AMissingScriptStopsTheListWithItsPath) {
  writeScript("one.orx.pre", "SELECT 1;\n");
  // The value ends in F, so the default fenced mode would take this define if the script were
  // read. Its absence at the end shows that reading stopped at the missing script.
  writeScript("three.orx.pre", "#define LATER 'lib!laterF'\nSELECT 3;\n");
  short status = 0;
  EXPECT_EQ(read({"one.orx.pre", "missing.orx.pre", "three.orx.pre"}, status), Statements({" SELECT 1"}));
  EXPECT_EQ(status, -2);
  EXPECT_EQ(tool->getErrorMsgId(), 8961);
  std::string text = tool->getErrorMsg().c_str();
  EXPECT_NE(text.find(binDir + "missing.orx.pre"), std::string::npos) << text;
  EXPECT_EQ(tool->ivExtnames.count("LATER"), 0u);
}

TEST_F(ScriptTest, ScriptsOutsideTheToolDirectoryAreRefused) {
  // This file exists and is readable, so the refusals below come from where it lies and not from a
  // failed open.
  writeScript(dir + "/outside.orx.pre", "DROP TABLE VICTIM;\n");
  // The directory must exist for "sub/../../outside.orx.pre" to lead anywhere: up from sub to the
  // tool directory, then up again to dir. It also serves as a name that is a directory and not a
  // script.
  ASSERT_EQ(mkdir((binDir + "sub").c_str(), 0700), 0);
  writeScript("sub/inside.orx.pre", "SELECT 1;\n");
  // The link itself lies in the tool directory but its target does not, so the decision has to
  // rest on the resolved path. The next link is the counterpart whose target stays inside.
  ASSERT_EQ(symlink((dir + "/outside.orx.pre").c_str(), (binDir + "link.orx.pre").c_str()), 0);
  ASSERT_EQ(symlink((binDir + "sub/inside.orx.pre").c_str(), (binDir + "inner.orx.pre").c_str()), 0);
  std::string absolute = dir + "/outside.orx.pre";
  const char* refused[] = {"../outside.orx.pre", "sub/../../outside.orx.pre", absolute.c_str(), "link.orx.pre",
                           "sub", ""};
  for (const char* name : refused) {
    short status = 0;
    EXPECT_EQ(read({name}, status), Statements()) << name;
    EXPECT_EQ(status, -2) << name;
    EXPECT_EQ(tool->getErrorMsgId(), 8961) << name;
  }
  // Subdirectories and links that stay inside are read.
  short status = 1;
  EXPECT_EQ(read({"sub/inside.orx.pre", "inner.orx.pre"}, status), Statements({" SELECT 1", " SELECT 1"}));
  EXPECT_EQ(status, 0);

  // Without a tool directory nothing is read, not even from the current directory.
  tool->ivBinDir = VEKString();
  // The current directory belongs to the whole process, so it is kept and put back. The checks in
  // between are EXPECT and not ASSERT, because a failed ASSERT would return before the restore.
  std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::current_path(binDir);
  EXPECT_EQ(read({"sub/inside.orx.pre"}, status), Statements());
  EXPECT_EQ(status, -2);
  std::filesystem::current_path(cwd);
}

// The mode decides by the F that ends the entry name, just before the closing quote. Fenced takes
// 'lib!myentryF' and leaves 'lib!plain'; unfenced does the reverse. The bare value F has no
// character after it, so it counts as an unfenced name.
TEST_F(ScriptTest, DefinesEnterOnlyInTheirMode) {
  const char* script = "#define MYFUNC 'lib!myentryF'\n#define PLAIN 'lib!plain'\n"
                       "#define SHORT\n#define TINY F\nSELECT MYFUNC, PLAIN;\n";
  writeScript("defs.orx.pre", script);
  short status = 1;
  read({"defs.orx.pre"}, status);
  // "#define SHORT" has too few words, yet the read still succeeds: the -2 that takeDefine gives
  // for such a line does not stop the reader.
  ASSERT_EQ(status, 0);
  EXPECT_EQ(tool->ivExtnames["MYFUNC"], "'lib!myentryF'");
  EXPECT_EQ(tool->ivExtnames.count("PLAIN"), 0u);
  EXPECT_EQ(tool->ivExtnames.count("SHORT"), 0u);
  EXPECT_EQ(tool->ivExtnames.count("TINY"), 0u);

  // A new tool is needed because ivExtnames of the old one already holds the fenced names.
  // ivFenced must be set before reading, as the choice is made while the lines are read.
  makeTool().ivBinDir = binDir.c_str();
  tool->ivFenced = 0;
  std::vector<const char*> list = {"defs.orx.pre", "EOL"};
  std::vector<VEKString> statements;
  ASSERT_EQ(tool->readScripts(list.data(), statements), 0);
  EXPECT_EQ(tool->ivExtnames.count("MYFUNC"), 0u);
  EXPECT_EQ(tool->ivExtnames["PLAIN"], "'lib!plain'");
  EXPECT_EQ(tool->ivExtnames["TINY"], "F");
  tool->buildSubstitutionTables();
  ASSERT_EQ(tool->substitute(statements), 0);
  // MYFUNC stays as written because this mode has no entry for it; a name without an entry passes
  // through without an error. PLAIN also shows that building the tables keeps script names they do
  // not define themselves.
  EXPECT_EQ(texts(statements), Statements({" SELECT MYFUNC, 'lib!plain'"}));

  // A line with fewer than three words changes nothing.
  EXPECT_EQ(tool->takeDefine("#define ALONE"), -2);
  EXPECT_EQ(tool->ivExtnames.count("ALONE"), 0u);
}

TEST_F(ScriptTest, TheTablesReplaceAValueAScriptDefined) {
  writeScript("defs.orx.pre", "#define APPLYCLASFUNC 'mine!applyF'\nSELECT APPLYCLASFUNC;\n");
  short status = 1;
  read({"defs.orx.pre"}, status);
  EXPECT_EQ(tool->ivExtnames["APPLYCLASFUNC"], "'mine!applyF'");
  EXPECT_EQ(substituted(" SELECT APPLYCLASFUNC"), " SELECT 'vekscoreclass!udf_applyClassifMdlF'");
}

// Plain unfenced still uses the entry names with F. The locator modes drop it, but not alike:
// unfencedl drops it for both functions here, fencedl for DOUBLEFUNC and not for APPLYCLASFUNC.
// VEK_SQL_FENCED_THREADSAFE stays fenced even in the unfenced modes.
TEST_F(ScriptTest, ModeVariablesAndEntryNamesForEachMode) {
  const char* statement = "FENCEDOPT=VEK_SQL_FENCEDOPT ASLOC=VEK_SQL_ASLOC THREADSAFE=VEK_SQL_FENCED_THREADSAFE "
                          "UNFENCED_ASLOC=VEK_SQL_UNFENCED_ASLOC FENCED_ASLOC=VEK_SQL_FENCED_ASLOC "
                          "APPLYCLASFUNC DOUBLEFUNC";
  struct Case {
    const char* mode;
    int32_t fenced, fencedWithLocator, unfencedWithLocator;
    // Release and minor number as release + minor / 100, so 7.2 is 7.02 and 8.1 is 8.01.
    // THREADSAFE is expected for 8.01 and 8.02 and left out for 7.02.
    double version;
    const char* expected;
  } const cases[] = {
      {"fenced 7.2", 1, 0, 0, 7.02,
       "FENCEDOPT=FENCED ASLOC= THREADSAFE=FENCED UNFENCED_ASLOC= FENCED_ASLOC= "
       "'vekscoreclass!udf_applyClassifMdlF' 'vekappdata!udf_double2xml3F'"},
      {"fenced 8.1", 1, 0, 0, 8.01,
       "FENCEDOPT=FENCED THREADSAFE ASLOC= THREADSAFE=FENCED THREADSAFE UNFENCED_ASLOC= FENCED_ASLOC= "
       "'vekscoreclass!udf_applyClassifMdlF' 'vekappdata!udf_double2xml3F'"},
      {"unfenced", 0, 0, 0, 8.02,
       "FENCEDOPT=NOT FENCED ASLOC=AS LOCATOR THREADSAFE=FENCED THREADSAFE UNFENCED_ASLOC= FENCED_ASLOC= "
       "'vekscoreclass!udf_applyClassifMdlF' 'vekappdata!udf_double2xml3F'"},
      {"unfencedl", 0, 0, 1, 8.02,
       "FENCEDOPT=NOT FENCED ASLOC=AS LOCATOR THREADSAFE=FENCED THREADSAFE UNFENCED_ASLOC=AS LOCATOR "
       "FENCED_ASLOC=AS LOCATOR 'vekscoreclass!udf_applyClassifMdl' 'vekappdata!udf_double2xml3'"},
      {"fencedl", 1, 1, 0, 8.02,
       "FENCEDOPT=FENCED THREADSAFE ASLOC= THREADSAFE=FENCED THREADSAFE UNFENCED_ASLOC= FENCED_ASLOC=AS LOCATOR "
       "'vekscoreclass!udf_applyClassifMdlF' 'vekappdata!udf_double2xml3'"},
  };
  for (const Case& c : cases) {
    VEKDatabaseTool& t = makeTool();
    t.ivFenced = c.fenced;
    t.ivFencedWithLocator = c.fencedWithLocator;
    t.ivUnfencedWithLocator = c.unfencedWithLocator;
    // Set by hand in place of a connect, so releases other than the embedded database's can be
    // tried.
    t.ivORXVersion = c.version;
    EXPECT_EQ(substituted(statement), c.expected) << c.mode;
  }
}

// Relies on the tool from SetUp being fenced by default. The NI names take their F after the NI,
// as in udf_double2xml3NIF.
TEST_F(ScriptTest, EveryExternalNameInItsFencedForm) {
  EXPECT_EQ(substituted("APPLYCLASFUNC APPLYCLUSFUNC APPLYREGFUNC CLOBIMP CHARIMP DOUBLEFUNCNI CHARFUNCNI "
                        "DOUBLEFUNC CHARFUNC"),
            "'vekscoreclass!udf_applyClassifMdlF' 'vekscoreseg!udf_applyClusterMdlF' "
            "'vekscorepredict!udf_applyRegressMdlF' 'vekappdata!udf_clobImportF' 'vekappdata!udf_charImportF' "
            "'vekappdata!udf_double2xml3NIF' 'vekappdata!udf_char2xml3NIF' 'vekappdata!udf_double2xml3F' "
            "'vekappdata!udf_char2xml3F'");
}

TEST_F(ScriptTest, SizesAndFixedVariables) {
  const char* statement = "VEK_SQL_SCHEMA VEK_SQL_GROUP VEK_SQL_FIELD_NAME VEK_SQL_MODEL_NAME VEK_SQL_CLUSTER_NAME "
                          "VEK_SQL_TABLE_NAME VEK_SQL_FILE_NAME VEK_SQL_ENCODING VEK_SQL_STRING_VALUES "
                          "VEK_SQL_POWER_OPTIONS VEK_SQL_MAX_VARCHAR | VEK_SQL_MINDATA_CLOB VEK_SQL_LOGDATA_CLOB "
                          "VEK_SQL_SETTINGS_CLOB VEK_SQL_TASK_CLOB VEK_SQL_DATA_CLOB | VEK_SQL_CLUS_MODEL_BLOB "
                          "VEK_SQL_CLUS_MODEL_CLOB VEK_SQL_CLAS_MODEL_BLOB VEK_SQL_CLAS_MODEL_CLOB "
                          "VEK_SQL_REG_MODEL_BLOB VEK_SQL_REG_MODEL_CLOB VEK_SQL_RULE_MODEL_BLOB "
                          "VEK_SQL_RULE_MODEL_CLOB";
  // Sizes are in bytes. The structure defaults are multiples of 1024 (153600 = 150 * 1024, 512000
  // = 500 * 1024) and the model default is 10 * 1024 * 1024 = 10485760.
  EXPECT_EQ(substituted(statement), "VEKMX ORX_PROGRAM 128 256 128 300 256 20 128 32672 32672 | "
                                    "153600 204800 307200 512000 512000 | "
                                    "10485760 10485760 10485760 10485760 10485760 10485760 10485760 10485760");
  // Sizes on the command line are in megabytes: StructSize 1 gives 1048576 for both the mining
  // data and the task, ApplDataSize 3 gives 3145728. The cluster model has no size here and gets
  // the unfenced default, 50 * 1048576 = 52428800.
  CommandLine line = {"vekdbsetup", "DB", "unfenced", "StructSize", "1", "ClasModelSize", "20", "ApplDataSize", "3"};
  VEKDatabaseTool& t = makeTool();
  ASSERT_EQ(t.parseEnableArgs(static_cast<int>(line.size()), line.data()), 0);
  EXPECT_EQ(substituted("VEK_SQL_MINDATA_CLOB VEK_SQL_TASK_CLOB VEK_SQL_DATA_CLOB VEK_SQL_CLAS_MODEL_BLOB "
                        "VEK_SQL_CLUS_MODEL_BLOB"),
            "1048576 1048576 3145728 20971520 52428800");
}

// With the shorter key first, DOUBLEFUNCNI would become the DOUBLEFUNC value followed by a stray
// NI. AB would never come to an end if its own inserted text were searched for it again. Variables
// are still replaced inside an inserted external name, so MYF ends as 'VEKMX!fF'.
TEST_F(ScriptTest, LongerKeysFirstAndInsertedTextIsNotSearchedAgain) {
  VEKDatabaseTool& t = *tool;
  t.buildSubstitutionTables();
  t.ivExtnames["AB"] = "'x!ABF'";              // holds its own key
  t.ivExtnames["MYF"] = "'VEK_SQL_SCHEMA!fF'"; // holds a variable
  std::vector<VEKString> statements = {"DOUBLEFUNCNI DOUBLEFUNC AB AB MYF VEK_SQL_SCHEMA"};
  ASSERT_EQ(t.substitute(statements), 0);
  EXPECT_EQ(texts(statements), Statements({"'vekappdata!udf_double2xml3NIF' 'vekappdata!udf_double2xml3F' "
                                           "'x!ABF' 'x!ABF' 'VEKMX!fF' VEKMX"}));
}

TEST_F(ScriptTest, TheInstalledListsEndWithEOLAndMarkScoringAndModeling) {
  VEKScriptList lists[] = {vekSharedEnableScripts,    vekScoringEnableScripts,   vekModelingEnableScripts,
                           vekSharedTableScripts,     vekScoringTableScripts,    vekModelingTableScripts,
                           vekModelingDisableScripts, vekScoringDisableScripts,  vekSharedDisableScripts,
                           vekSharedTableDropScripts, vekScoringTableDropScripts, vekModelingTableDropScripts};
  // The walk below has no other bound than "EOL", so a list without it would be read past its end.
  // A script added to or taken from a list changes the total.
  size_t total = 0;
  for (VEKScriptList list : lists)
    for (VEKScriptList entry = list; std::string(*entry) != "EOL"; ++entry)
      ++total;
  EXPECT_EQ(total, 27u);
  // The first entry of each of these two lists stands for its part: the enable tests remove
  // exactly one of these files and expect the other part alone to be reported.
  EXPECT_STREQ(vekScoringEnableScripts[0], "veksettingsmsco.orx.pre");
  EXPECT_STREQ(vekModelingEnableScripts[0], "veksettingsdat.orx.pre");
  EXPECT_STREQ(vekModelingEnableScripts[11], "veksettingscstp.orx.pre");
}

} // namespace
} // namespace tools_test

namespace tools_test {
namespace {

// Takes one tool through parsing, connecting, a failing statement, a commit, reading and
// substitution, then looks for a trace line from these steps. The mode is fencedl, which is why
// DOUBLEFUNC is expected without its final F.
TEST_F(DatabaseToolTest, TraceLinesOfTheSteps) {
  std::string traceFile = dir + "/trace.log";
  // The trace settings are in the environment before the tool is made and stay there until the
  // test ends.
  EnvGuard file("VEK_MX_TRACEFILE", traceFile.c_str());
  EnvGuard level("VEK_MX_TRACELEVEL", "4");
  EnvGuard components("VEK_MX_TRACECOMP", "-2");
  VEKDatabaseTool& t = makeTool();
  CommandLine line = {"vekdbsetup", "TESTDB", "fencedl"};
  ASSERT_EQ(t.parseEnableArgs(static_cast<int>(line.size()), line.data()), 0);
  ASSERT_EQ(t.connect(), 0);
  ASSERT_EQ(t.executeStatement("SELEC 1", 1), -2);
  ASSERT_EQ(t.commit(), 0);
  t.ivBinDir = (dir + "/").c_str();
  {
    // The inner block closes the stream, so the text is on disk before readScripts opens the file.
    std::ofstream script(dir + "/one.orx.pre");
    script << "SELECT 1;\n";
  }
  const char* list[] = {"one.orx.pre", "EOL"};
  std::vector<VEKString> statements;
  ASSERT_EQ(t.readScripts(list, statements), 0);
  t.buildSubstitutionTables();
  ASSERT_EQ(t.substitute(statements), 0);
  // The tool goes first and the trace is ended after it, both before the file is read. The
  // reference t must not be used from here on.
  tool.reset();
  VEKTrace::exit();

  std::string trace = readFile(traceFile);
  for (const char* expected :
       {"ivFenced:1", "ivFencedWithLocator:1", "ivUnfencedWithLocator:0", "ivTables:0", "ivORXVersion: 8.02",
        "SELEC 1", "SQLRC=-1", "COMMIT sqlrc:0", "Loading script ", "one.orx.pre", "Varname:VEK_SQL_SCHEMA=VEKMX.",
        "Extname:DOUBLEFUNC='vekappdata!udf_double2xml3'.", "Substitution start", "Substitution end"})
    EXPECT_NE(trace.find(expected), std::string::npos) << expected << "\n" << trace;
}

} // namespace
} // namespace tools_test
