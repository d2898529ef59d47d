// The orxsql shell as a user runs it: the built program in a private database directory, its exit code,
// standard output and standard error. The program is started without a shell (fork and exec), so the
// statements reach it exactly as written here.
#include "platform/orx/tests/scratch_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

//! What one run of the shell left behind.
struct ShellRun {
  int exit = -1;
  std::string out;
  std::string err;
  long peakKilobytes = 0; //!< the most memory the process held
};

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The address space a child run is given (kilobytes), read by the child after the fork. The
// sanitizer builds leave out the tests that use it (their shadow memory exceeds any such limit).
long childAddressSpaceKilobytes = 0;

[[maybe_unused]] void limitAddressSpace(const std::string&) {
  const rlim_t bytes = static_cast<rlim_t>(childAddressSpaceKilobytes) * 1024;
  struct rlimit limit = {bytes, bytes};
  setrlimit(RLIMIT_AS, &limit);
}

} // namespace

class OrxsqlTest : public orx_test::ScratchDirTest {
protected:
  OrxsqlTest() : ScratchDirTest("orxsql_test_", true) {}

  //! Runs orxsql with args, input on standard input; waits for it. inChild, when given, runs in the
  //! child before the program starts (to set its environment or its limits).
  ShellRun orxsql(const std::vector<std::string>& args, const std::string& input = "",
                  void (*inChild)(const std::string& dir) = nullptr) {
    std::string in = dir + "/stdin.txt", out = dir + "/stdout.txt", err = dir + "/stderr.txt";
    writeFile(in, input);
    std::vector<char*> argv{const_cast<char*>(ORXSQL_PATH)};
    for (const std::string& arg : args)
      argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t child = fork();
    if (child == 0) {
      int fds[3] = {open(in.c_str(), O_RDONLY), open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644),
                    open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)};
      for (int i = 0; i < 3; ++i)
        if (fds[i] < 0 || dup2(fds[i], i) < 0)
          _exit(127);
      if (inChild)
        inChild(dir);
      execv(ORXSQL_PATH, argv.data());
      _exit(127);
    }
    ShellRun run;
    int status = 0;
    struct rusage usage = {};
    if (child > 0 && wait4(child, &status, 0, &usage) == child && WIFEXITED(status))
      run.exit = WEXITSTATUS(status);
    run.peakKilobytes = usage.ru_maxrss;
    run.out = readFile(out);
    run.err = readFile(err);
    return run;
  }

  //! A database with table T (ID, NAME) and three rows, one of them with a null name.
  void sampleDatabase() {
    ASSERT_EQ(orxsql({"create", "SAMPLE"}).exit, 0);
    ShellRun run = orxsql({"SAMPLE", "CREATE TABLE T (ID INTEGER, NAME VARCHAR(20))",
                      "INSERT INTO T VALUES (1, 'alpha'), (22, NULL), (333, '\xC3\xA9t\xC3\xA9')"});
    ASSERT_EQ(run.exit, 0) << run.err;
  }
};

namespace {

TEST_F(OrxsqlTest, CreatesADatabaseOnceAndRefusesToOverwriteIt) {
  ShellRun first = orxsql({"create", "NEWDB"});
  EXPECT_EQ(first.exit, 0) << first.err;
  EXPECT_EQ(first.out + first.err, "");
  EXPECT_TRUE(std::ifstream(dir + "/NEWDB.db").good());

  // A user table survives the refused second create.
  ASSERT_EQ(orxsql({"NEWDB", "CREATE TABLE KEEP (A INTEGER)"}).exit, 0);
  ShellRun again = orxsql({"create", "NEWDB"});
  EXPECT_NE(again.exit, 0);
  EXPECT_EQ(again.err.rfind("SQLSTATE 58004: ", 0), 0u) << again.err;
  EXPECT_NE(again.err.find("exists"), std::string::npos) << again.err;
  EXPECT_EQ(orxsql({"NEWDB", "SELECT A FROM KEEP"}).exit, 0);
}

TEST_F(OrxsqlTest, StatementsFromArgumentsPrintCountsAndAlignedTables) {
  ASSERT_EQ(orxsql({"create", "SAMPLE"}).exit, 0);
  // The row count belongs to INSERT, UPDATE and DELETE only: the DDL after an insert reports none.
  ShellRun run = orxsql({"SAMPLE", "CREATE TABLE T (ID INTEGER, NAME VARCHAR(20))",
                    "INSERT INTO T VALUES (1, 'alpha'), (22, NULL), (333, '\xC3\xA9t\xC3\xA9')",
                    "CREATE INDEX T_ID ON T (ID)", "UPDATE T SET NAME = 'beta' WHERE ID = 999",
                    "SELECT ID, NAME FROM T ORDER BY ID"});
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // Columns are as wide as their widest value in characters; a null value prints as '-'.
  EXPECT_EQ(run.out, "3 row(s) affected\n"
                     "0 row(s) affected\n"
                     "ID  NAME\n"
                     "--- -----\n"
                     "1   alpha\n"
                     "22  -\n"
                     "333 \xC3\xA9t\xC3\xA9\n"
                     "3 row(s) selected\n");
}

TEST_F(OrxsqlTest, ScriptsFromAFileAndFromStandardInput) {
  sampleDatabase();
  // Comments anywhere, statements over several lines or two on one line, ';' and "--" inside literals,
  // a last statement without ';'.
  const std::string script = "-- the names of a script\n"
                             "SELECT ID,   /* first column */\n"
                             "       NAME FROM T WHERE ID < 30 ORDER BY ID; -- trailing comment\n"
                             "INSERT INTO T VALUES (4, 'a;b--c'); SELECT NAME FROM T WHERE ID = 4;\n"
                             "\n"
                             "DELETE FROM T WHERE ID = 4\n";
  const std::string expected = "ID NAME\n"
                               "-- -----\n"
                               "1  alpha\n"
                               "22 -\n"
                               "2 row(s) selected\n"
                               "1 row(s) affected\n"
                               "NAME\n"
                               "------\n"
                               "a;b--c\n"
                               "1 row(s) selected\n"
                               "1 row(s) affected\n";
  writeFile(dir + "/script.sql", script);
  ShellRun fromFile = orxsql({"SAMPLE", "-f", dir + "/script.sql"});
  EXPECT_EQ(fromFile.exit, 0) << fromFile.err;
  EXPECT_EQ(fromFile.out, expected);
  ShellRun fromInput = orxsql({"SAMPLE"}, script);
  EXPECT_EQ(fromInput.exit, 0) << fromInput.err;
  EXPECT_EQ(fromInput.out, expected);

  ShellRun missingScript = orxsql({"SAMPLE", "-f", dir + "/none.sql"});
  EXPECT_NE(missingScript.exit, 0);
  EXPECT_NE(missingScript.err, "");
}

// A script that cannot be read (a directory, given by -f or as standard input) ends the run with
// "cannot read ..." and exit code 2, before any statement; a pipe (a FIFO, /dev/stdin) is read as a
// script to its end.
TEST_F(OrxsqlTest, AScriptThatCannotBeReadEndsWithExitCode2AndAPipeIsRead) {
  sampleDatabase();
  const std::string count = "N\n-\n3\n1 row(s) selected\n";
  const std::string script = "SELECT COUNT(*) AS N FROM T;";

  ShellRun directory = orxsql({"SAMPLE", "-f", dir});
  EXPECT_EQ(directory.exit, 2) << directory.err;
  EXPECT_EQ(directory.err, "cannot read " + dir + "\n");
  EXPECT_EQ(directory.out, "");
  ShellRun directoryInput = orxsql({"SAMPLE"}, "", [](const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0 || dup2(fd, 0) < 0)
      _exit(127);
  });
  EXPECT_EQ(directoryInput.exit, 2) << directoryInput.err;
  EXPECT_EQ(directoryInput.err, "cannot read the standard input\n");

  using namespace std::string_literals;
  // A NUL byte, wherever it stands, is no script text: the reading ends there (/dev/zero at its first
  // byte, not once memory is gone), naming the line, and nothing of the script is run.
  const struct {
    const char* name;
    std::string text;
    const char* says;
  } nulScripts[] = {
      {"between statements", "INSERT INTO T VALUES (9, 'x');\nSELECT 1 FROM T;\0"s, "a NUL byte on line 2"},
      {"in a literal", "INSERT INTO T VALUES (9, 'a\0b');"s, "a NUL byte on line 1"},
      {"in a line comment", "INSERT INTO T VALUES (9, 'x');\n\n-- \0\n"s, "a NUL byte on line 3"},
      {"in a block comment", "INSERT INTO T VALUES (9, 'x') /* \n\0 */;"s, "a NUL byte on line 2"},
  };
  for (const auto& c : nulScripts) {
    writeFile(dir + "/nul.sql", c.text);
    ShellRun nul = orxsql({"SAMPLE", "-f", dir + "/nul.sql"});
    EXPECT_EQ(nul.exit, 2) << c.name << ": " << nul.err;
    EXPECT_EQ(nul.err, "cannot read " + dir + "/nul.sql: " + c.says + "\n") << c.name;
    EXPECT_EQ(nul.out, "") << c.name;
    ShellRun nulInput = orxsql({"SAMPLE"}, c.text);
    EXPECT_EQ(nulInput.exit, 2) << c.name << ": " << nulInput.err;
    EXPECT_EQ(nulInput.err, std::string("cannot read the standard input: ") + c.says + "\n") << c.name;
  }
  EXPECT_EQ(orxsql({"SAMPLE", script}).out, count) << "no row of a refused script is stored";
  ShellRun zero = orxsql({"SAMPLE", "-f", "/dev/zero"});
  EXPECT_EQ(zero.exit, 2) << zero.err;
  EXPECT_EQ(zero.err, "cannot read /dev/zero: a NUL byte on line 1\n");
  ShellRun zeroInput = orxsql({"SAMPLE"}, "", [](const std::string&) {
    const int fd = open("/dev/zero", O_RDONLY);
    if (fd < 0 || dup2(fd, 0) < 0)
      _exit(127);
  });
  EXPECT_EQ(zeroInput.exit, 2) << zeroInput.err;
  EXPECT_EQ(zeroInput.err, "cannot read the standard input: a NUL byte on line 1\n");

  ShellRun standardInput = orxsql({"SAMPLE", "-f", "/dev/stdin"}, script);
  EXPECT_EQ(standardInput.exit, 0) << standardInput.err;
  EXPECT_EQ(standardInput.out, count);
  const std::string fifo = dir + "/script.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Should the run never open the pipe, the writer is let go by an open for reading of its own, and
  // its write then fails instead of ending the test with SIGPIPE.
  void (*previous)(int) = std::signal(SIGPIPE, SIG_IGN);
  std::thread writer([&] { std::ofstream(fifo) << script; });
  ShellRun piped = orxsql({"SAMPLE", "-f", fifo});
  close(open(fifo.c_str(), O_RDONLY | O_NONBLOCK));
  writer.join();
  std::signal(SIGPIPE, previous);
  EXPECT_EQ(piped.exit, 0) << piped.err;
  EXPECT_EQ(piped.out, count);
}

TEST_F(OrxsqlTest, FailingStatementsPrintTheirSqlstateAndTheRunGoesOn) {
  sampleDatabase();
  struct Case {
    const char* statement;
    const char* sqlstate;
  };
  const Case cases[] = {
      {"SELECT NOPE FROM T", "42703"},         // an undefined column is never read as a text
      {"SELECT ID FROM T WHERE \"NOPE\" = 1", "42703"},
      {"SELECT ID FROM NOTABLE", "42704"},
      {"SELEC ID FROM T", "42601"},
      {"SELECT ID FROM T FETCH FIRST 1 ROW ONLY UNION ALL VALUES 10", "42601"},  // the part needs brackets
      {"CREATE TABLE T (A INTEGER)", "42710"},
  };
  for (const Case& c : cases) {
    ShellRun run = orxsql({"SAMPLE", c.statement, "SELECT COUNT(*) AS N FROM T"});
    EXPECT_EQ(run.exit, 1) << c.statement;
    EXPECT_EQ(run.err.rfind(std::string("SQLSTATE ") + c.sqlstate + ": ", 0), 0u) << c.statement << ": " << run.err;
    EXPECT_EQ(run.out, "N\n-\n3\n1 row(s) selected\n") << c.statement;
  }
  // A script whose last comment never ends: that statement fails instead of running without it.
  writeFile(dir + "/open.sql", "SELECT COUNT(*) AS N FROM T;\nDELETE FROM T /* keep all rows; DELETE FROM T WHERE ID = 1");
  ShellRun open = orxsql({"SAMPLE", "-f", dir + "/open.sql"});
  EXPECT_EQ(open.exit, 1);
  EXPECT_EQ(open.err.rfind("SQLSTATE 42601: ", 0), 0u) << open.err;
  EXPECT_EQ(orxsql({"SAMPLE", "SELECT COUNT(*) AS N FROM T"}).out, "N\n-\n3\n1 row(s) selected\n");
}

// Through the shell as a user meets it: text that is no number fails a cast and a numeric column, and a
// length beyond any column is refused; nothing is stored.
TEST_F(OrxsqlTest, TextThatIsNoNumberAndLengthsOutOfRangeAreRefused) {
  sampleDatabase();
  const struct {
    const char* statement;
    const char* sqlstate;
  } cases[] = {
      {"VALUES CAST('abc' AS DOUBLE)", "22018"},
      {"VALUES CAST('0x10' AS DOUBLE)", "22018"},
      {"VALUES CAST('inf' AS DOUBLE)", "22018"},
      {"VALUES CAST('5x' AS INTEGER)", "22018"},
      {"VALUES CAST('1e400' AS DOUBLE)", "22003"},
      // Only blanks may stand around a number: a tab, a line feed or a CR is no part of one.
      {"VALUES CAST('\t12' AS INTEGER)", "22018"},
      {"VALUES CAST('12\n' AS DOUBLE)", "22018"},
      {"VALUES CAST(' 1.5\r' AS DECIMAL(5,1))", "22018"},
      {"VALUES CAST('\t7' AS BIGINT)", "22018"},
      {"SELECT COUNT(*) FROM T WHERE ID = '\t1'", "22018"},
      {"SELECT COUNT(*) FROM T WHERE ID + 0 > '1\t'", "22018"},
      {"INSERT INTO T (ID, NAME) VALUES ('\t1', 'x')", "22018"},
      {"UPDATE T SET ID = '2\r' WHERE ID = 1", "22018"},
      {"INSERT INTO T (ID, NAME) VALUES ('abc', 'x')", "22018"},
      {"UPDATE T SET ID = '0x10' WHERE ID = 1", "22018"},
      {"CREATE TABLE L (C CLOB(9999999999G))", "42611"},
  };
  for (const auto& c : cases) {
    ShellRun run = orxsql({"SAMPLE", c.statement});
    EXPECT_EQ(run.exit, 1) << c.statement;
    EXPECT_EQ(run.err.rfind(std::string("SQLSTATE ") + c.sqlstate + ": ", 0), 0u) << c.statement << ": " << run.err;
  }
  ShellRun rows = orxsql({"SAMPLE", "SELECT SUM(ID) AS S FROM T", "VALUES CAST(' 2.5e1 ' AS INTEGER)"});
  EXPECT_EQ(rows.exit, 0) << rows.err;
  EXPECT_EQ(rows.out, "S\n---\n356\n1 row(s) selected\n1\n--\n25\n1 row(s) selected\n");
}

TEST_F(OrxsqlTest, MissingDatabaseAndUsageErrors) {
  ShellRun missing = orxsql({"NODB", "SELECT 1 FROM T"});
  EXPECT_EQ(missing.exit, 1);
  EXPECT_EQ(missing.err.rfind("SQLSTATE 08001: ", 0), 0u) << missing.err;
  EXPECT_FALSE(std::ifstream(dir + "/NODB.db").good()); // connecting never creates a database

  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"create"}, {"create", "A", "B"},
                                               {"SAMPLE", "-f"}}) {
    ShellRun usage = orxsql(args);
    EXPECT_EQ(usage.exit, 2);
    EXPECT_NE(usage.err.find("usage:"), std::string::npos);
  }
}

// Asking for help is no database name: the usage goes to standard output with exit code 0, and no
// database file is looked for or made.
TEST_F(OrxsqlTest, HelpPrintsTheUsage) {
  for (const char* word : {"--help", "-h"}) {
    ShellRun help = orxsql({word});
    EXPECT_EQ(help.exit, 0) << word << ": " << help.err;
    EXPECT_EQ(help.out.rfind("usage: orxsql create NAME", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("ORX_DB_DIR"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");
    EXPECT_FALSE(std::ifstream(dir + "/" + word + ".db").good());
    ShellRun extra = orxsql({word, "SELECT 1"});
    EXPECT_EQ(extra.exit, 2) << word;
    EXPECT_NE(extra.err.find("usage:"), std::string::npos);
  }
}

} // namespace

// Each run is its own process with its own counters: the names it generates must still differ from
// those of the runs before it within the same second.
TEST_F(OrxsqlTest, GeneratedNamesDifferAcrossProcesses) {
  ASSERT_EQ(orxsql({"create", "GEN"}).exit, 0);
  const std::vector<std::string> tables = {"T1", "T2", "T3", "T4"};
  for (const std::string& t : tables)
    ASSERT_EQ(orxsql({"GEN", "CREATE TABLE " + t + " (A INTEGER NOT NULL)"}).exit, 0);
  for (const std::string& t : tables) {
    ShellRun run = orxsql({"GEN", "ALTER TABLE " + t + " ADD PRIMARY KEY (A)"});
    EXPECT_EQ(run.exit, 0) << t << ": " << run.err;
    run = orxsql({"GEN", "CREATE FUNCTION F" + t + " (INTEGER) RETURNS INTEGER EXTERNAL NAME 'lib!f' LANGUAGE C "
                         "PARAMETER STYLE SQL NO SQL DETERMINISTIC"});
    EXPECT_EQ(run.exit, 0) << t << ": " << run.err;
  }
  ShellRun names = orxsql({"GEN", "SELECT COUNT(DISTINCT INDNAME) FROM SYSCAT.INDEXES WHERE UNIQUERULE = 'P'",
                           "SELECT COUNT(DISTINCT SPECIFICNAME) FROM SYSCAT.ROUTINES"});
  EXPECT_EQ(names.exit, 0) << names.err;
  size_t first = names.out.find("\n4\n");
  EXPECT_NE(first, std::string::npos) << names.out;
  EXPECT_NE(names.out.rfind("\n4\n"), first) << names.out; // both counts are 4
}

// A script registers a function, a procedure and a method of a structured type from the test routine
// library and runs them; the shell prints the CALL's output parameters.
TEST_F(OrxsqlTest, RegistersAndRunsRoutinesFromAScript) {
  setenv("ORX_ROUTINE_PATH", ORX_TEST_ROUTINE_DIR, 1);
  ASSERT_EQ(orxsql({"create", "RTN"}).exit, 0);
  writeFile(dir + "/routines.sql", R"sql(
CREATE TABLE CALLLOG (TOTAL INTEGER);
CREATE FUNCTION APP.TWICE(DOUBLE) RETURNS DOUBLE LANGUAGE C PARAMETER STYLE SQL NO SQL
  EXTERNAL NAME 'orxtestroutines!orxtest_twice';
CREATE PROCEDURE APP.PROC(IN A INTEGER, IN B VARCHAR(20), OUT TOTAL INTEGER, INOUT TEXT VARCHAR(40),
  OUT DOC CLOB(1K)) LANGUAGE C PARAMETER STYLE INDICATOR_ARRAY DBINFO
  EXTERNAL NAME 'orxtestroutines!orxtest_procedure';
CREATE TYPE APP.FIELDS AS (DOC CLOB(1K)) METHOD FIELDCOUNT() RETURNS INTEGER LANGUAGE C PARAMETER STYLE SQL;
CREATE METHOD FIELDCOUNT FOR APP.FIELDS EXTERNAL NAME 'orxtestroutines!orxtest_field_count';
CREATE TABLE APP.F (D APP.FIELDS);
INSERT INTO APP.F VALUES ('<Fields><Field/><Field/></Fields>');
SELECT APP.TWICE(21) AS TWICE, D..FIELDCOUNT() AS FIELDS FROM APP.F;
CALL APP.PROC(4, 'abc', ?, ?, ?);
SELECT TOTAL FROM CALLLOG;
)sql");
  ShellRun run = orxsql({"RTN", "-f", dir + "/routines.sql"});
  unsetenv("ORX_ROUTINE_PATH");
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_NE(run.out.find("TWICE FIELDS\n----- ------\n42    2\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Value of output parameters\nParameter 1: 7\nParameter 2: abc\n"
                         "Parameter 3: <doc a=\"4\">abc</doc>\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("TOTAL\n-----\n7\n"), std::string::npos) << run.out;
}

// What a user sees of stored values: DECIMAL with its scale and every digit, CHAR padded, expressions
// headed by their position, VALUES as a statement.
TEST_F(OrxsqlTest, ValuesPrintAsStored) {
  ASSERT_EQ(orxsql({"create", "SHOW"}).exit, 0);
  ShellRun run = orxsql({"SHOW", "CREATE TABLE P (NAME CHAR(10), PRICE DECIMAL(10, 2), BIG DECIMAL(31, 2))",
                         "INSERT INTO P VALUES ('ann', 1200.50, 12345678901234567890123456.78)",
                         "SELECT '[' || NAME || ']', PRICE, BIG FROM P", "VALUES (1, 'a'), (2, 'b')"});
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_EQ(run.out, "1 row(s) affected\n"
                     "1            PRICE   BIG\n"
                     "------------ ------- -----------------------------\n"
                     "[ann       ] 1200.50 12345678901234567890123456.78\n"
                     "1 row(s) selected\n"
                     "1 2\n"
                     "- -\n"
                     "1 a\n"
                     "2 b\n"
                     "2 row(s) selected\n");
}

namespace {

// LOAD stores every record of a delimited file as a row: fields quoted as comma-separated files quote
// them (delimiters, line breaks and doubled quotes inside), CR LF or LF line ends, a byte-order mark,
// an empty unquoted field as null and a quoted empty one as an empty text. Field texts are values,
// never SQL, and the table's name is a name, however they are written.
TEST_F(OrxsqlTest, LoadStoresTheRecordsOfADelimitedFile) {
  ASSERT_EQ(orxsql({"create", "LOADS"}).exit, 0);
  ASSERT_EQ(orxsql({"LOADS", "CREATE TABLE T (ID INTEGER, NAME VARCHAR(20), NOTE VARCHAR(40), SCORE DOUBLE)",
                    "CREATE TABLE \"odd \"\"name\" (ID INTEGER, NAME VARCHAR(20), NOTE VARCHAR(40), SCORE DOUBLE)"})
                .exit,
            0);
  const std::string select = "SELECT ID, '[' || NAME || ']' AS NAME, '[' || NOTE || ']' AS NOTE, SCORE FROM T ORDER BY ID";
  struct Case {
    const char* what;
    std::string file;
    std::string options;
    std::string rows; // the SELECT's lines between its rule and its count
  };
  const Case cases[] = {
      {"quotes, commas, doubled quotes, apostrophes, LF", "1,\"Smith, Ann\",\"she said \"\"hi\"\"\",1.5\n2,O'Brien,it's,-2e3\n", "",
       "1  [Smith, Ann] [she said \"hi\"] 1.5\n2  [O'Brien]    [it's]          -2000\n"},
      {"header in another order, CR LF, no line end at the end", "NOTE,ID\r\nx,1\r\n\"y\",2", " HEADER",
       "1  -    [x]  -\n2  -    [y]  -\n"},
      {"empty fields: unquoted null, quoted empty text", "1,,\"\",\n2,\"\",,\n", "",
       "1  -    []   -\n2  []   -    -\n"},
      // A CR that ends the file ends its last line, as CR LF does; a CR inside a line is data.
      {"a bare CR at the end of the file", "1,a,b,1\r\n2,c,d,2\r", "", "1  [a]  [b]  1\n2  [c]  [d]  2\n"},
      {"a bare CR after a quoted last field", "1,a,b,\"3\"\r", "", "1  [a]  [b]  3\n"},
      {"a bare CR after an empty last field", "1,a,b,\r", "", "1  [a]  [b]  -\n"},
      {"a CR inside a line", "1,a\rb,c,\r", "", "1  [a\rb] [c] -\n"},
      {"blank lines carry no record; a byte-order mark is no text", "\xEF\xBB\xBF" "ID\n\n1\r\n\r\n2\n", " HEADER",
       "1  -    -    -\n2  -    -    -\n"},
      {"SQL in a field is text", "1,'); DROP TABLE T; --,\"a;b\",0\n", "",
       "1  ['); DROP TABLE T; --] [a;b] 0\n"},
      {"another delimiter", "1;a,b;\"c;d\";2.5\n", " DELIMITER ';'", "1  [a,b] [c;d] 2.5\n"},
      // A delimiter of several bytes (one UTF-8 character) ends a field only with all of them.
      {"a two-byte delimiter", "1\xC2\xA7\xC3\xA9\xC2\xA7\"c\xC2\xA7" "d\"\xC2\xA7" "2.5\n", " DELIMITER '\xC2\xA7'",
       "1 [\xC3\xA9] [c\xC2\xA7" "d] 2.5\n"},
      {"a three-byte delimiter", "1\xE4\xB8\xAD" "a,b\xE4\xB8\xAD\xE4\xB8\xAE\xE4\xB8\xAD" "0\n", " DELIMITER '\xE4\xB8\xAD'",
       "1 [a,b] [\xE4\xB8\xAE] 0\n"},
      {"a four-byte delimiter beside a character of the same first bytes",
       "1\xF0\x9F\x98\x80\xF0\x9F\x98\x83\xF0\x9F\x98\x80x\xF0\x9F\x98\x80" "3\n", " DELIMITER '\xF0\x9F\x98\x80'",
       "1 [\xF0\x9F\x98\x83] [x] 3\n"},
  };
  for (const Case& c : cases) {
    writeFile(dir + "/in.csv", c.file);
    ShellRun load = orxsql({"LOADS", "DELETE FROM T", "LOAD '" + dir + "/in.csv' INTO T" + c.options, select});
    EXPECT_EQ(load.exit, 0) << c.what << ": " << load.err;
    size_t rule = load.out.find("\n--");
    size_t body = load.out.find('\n', rule + 1) + 1;
    size_t count = load.out.rfind(" row(s) selected");
    ASSERT_NE(rule, std::string::npos) << c.what << ": " << load.out;
    std::string printed = load.out.substr(body, load.out.rfind('\n', count) + 1 - body);
    // Columns are padded to their widest value: compare with the blanks squeezed.
    auto squeezed = [](std::string text) {
      std::string out;
      for (char ch : text)
        if (!(ch == ' ' && !out.empty() && out.back() == ' '))
          out += ch;
      return out;
    };
    EXPECT_EQ(squeezed(printed), squeezed(c.rows)) << c.what << "\n" << load.out;
    EXPECT_NE(load.out.find(std::to_string(std::count(c.rows.begin(), c.rows.end(), '\n')) + " row(s) loaded\n"),
              std::string::npos)
        << c.what << ": " << load.out;
  }

  // A field over two lines keeps its line break; a file named with a quote, a table with a quote.
  writeFile(dir + "/it's.csv", "7,\"two\r\nlines\",\"x\ny\",1\n");
  ShellRun odd = orxsql({"LOADS", "LOAD '" + dir + "/it''s.csv' INTO \"odd \"\"name\"",
                         "SELECT ID, LENGTH(NAME) AS A, LENGTH(NOTE) AS B FROM \"odd \"\"name\""});
  EXPECT_EQ(odd.exit, 0) << odd.err;
  EXPECT_NE(odd.out.find("7  10 3\n"), std::string::npos) << odd.out;
}

// The first record that cannot be stored ends the load with the file's line, and no row of the file
// stays (the rows before it, in earlier batches too, are rolled back); the rows the table held stay.
// A date, time or timestamp field is stored as an INSERT of the same text stores it, in the one form of
// its type, so rows loaded in different spellings compare and sort by their values; a time the clock
// lacks keeps none of the file.
TEST_F(OrxsqlTest, LoadStoresDatesAndTimesInTheFormOfTheirType) {
  ASSERT_EQ(orxsql({"create", "LOADS"}).exit, 0);
  ASSERT_EQ(orxsql({"LOADS", "CREATE TABLE E (ID INTEGER, D DATE, T TIME, TS TIMESTAMP)"}).exit, 0);
  writeFile(dir + "/times.csv", "1,2024-02-29,18:00:00,2024-02-29 11:00:00\n"
                                "2,2024-02-28,09.00.00,2024-02-29-09.00.00\n"
                                "3,2024-03-01,10:20:30,2024-02-29T10:20:30.5\n");
  ShellRun load = orxsql({"LOADS", "LOAD '" + dir + "/times.csv' INTO E",
                          "SELECT ID, D, T, TS FROM E WHERE TS > '2024-02-29 09:30:00' ORDER BY TS"});
  EXPECT_EQ(load.exit, 0) << load.err;
  EXPECT_EQ(load.out, "3 row(s) loaded\n"
                      "ID D          T        TS\n"
                      "-- ---------- -------- --------------------------\n"
                      "3  2024-03-01 10.20.30 2024-02-29-10.20.30.500000\n"
                      "1  2024-02-29 18.00.00 2024-02-29-11.00.00.000000\n"
                      "2 row(s) selected\n");
  writeFile(dir + "/late.csv", "4,2024-02-29,23:59:59,2024-02-29 10:00:00\n5,2024-02-29,24:30:00,\n");
  ShellRun late = orxsql({"LOADS", "LOAD '" + dir + "/late.csv' INTO E"});
  EXPECT_EQ(late.exit, 1);
  EXPECT_NE(late.err.find("line 2"), std::string::npos) << late.err;
  EXPECT_EQ(orxsql({"LOADS", "SELECT COUNT(*) AS N FROM E"}).out, "N\n-\n3\n1 row(s) selected\n");
}

TEST_F(OrxsqlTest, LoadStopsAtTheFirstBadRecordAndKeepsNoneOfTheFile) {
  ASSERT_EQ(orxsql({"create", "LOADS"}).exit, 0);
  ASSERT_EQ(orxsql({"LOADS", "CREATE TABLE T (ID INTEGER, NAME VARCHAR(5), SCORE DOUBLE)",
                    "INSERT INTO T VALUES (99, 'keep', 0)", "CREATE TABLE U (ID INTEGER, D DATE, TS TIMESTAMP, SM SMALLINT)",
                    "INSERT INTO U (ID) VALUES (99)"})
                .exit,
            0);
  // Dates of the calendar, times of the clock and the range of the column are what a row may hold.
  writeFile(dir + "/good.csv", "1,2024-02-29,2020-01-01 10:20:30.123456,-32768\n2, 2024-03-01 ,2020-01-01-10.20.30,32767\n");
  ShellRun good = orxsql({"LOADS", "LOAD '" + dir + "/good.csv' INTO U", "DELETE FROM U WHERE ID < 99"});
  EXPECT_EQ(good.exit, 0) << good.err;
  EXPECT_EQ(good.out, "2 row(s) loaded\n2 row(s) affected\n");
  std::string many;
  for (int line = 1; line <= 2500; ++line)
    many += (line == 2300 ? std::string("x") : std::to_string(line)) + ",n,1\n";
  struct Case {
    const char* what;
    const char* table;
    std::string file;
    std::string options;
    const char* sqlstate;
    int line;
  };
  const Case cases[] = {
      {"a text for a number", "T", "ID,NAME,SCORE\n1,a,1\n2,b,2\n3,c,abc\n", " HEADER", "22018", 4},
      {"a number with a letter in it", "T", "1,a,1\n1x5,b,2\n", "", "22018", 2},
      {"a quoted empty text for a number", "T", "1,a,\"\"\n", "", "22018", 1},
      {"a text too long, after a field over two lines", "T", "1,\"a\nb\",1\n2,\"abcdef\",1\n", "", "22001", 3},
      {"a wrong number of fields", "T", "1,a,1\n2,b\n", "", "42802", 2},
      {"a quote never closed", "T", "1,a,1\n2,\"b,1\n", "", "22000", 2},
      {"an empty file with a header expected", "T", "", " HEADER", "42802", 1},
      {"text after a closing quote", "T", "1,\"a\"b,1\n", "", "22000", 1},
      {"a header naming no column", "T", "ID,NOPE\n1,2\n", " HEADER", "42703", 1},
      {"a header naming a column twice", "T", "ID,id\n1,2\n", " HEADER", "42701", 1},  // as INSERT (K, K)
      {"a bad record past the first batches", "T", many, "", "22018", 2300},
      {"a day the calendar lacks", "U", "1,2023-02-29,,\n", "", "22008", 1},
      {"an hour the clock lacks", "U", "1,,2020-01-01 25:00:00,\n", "", "22008", 1},
      {"a text that is no date", "U", "1,2023-02-2x,,\n", "", "22007", 1},
      {"a number beyond SMALLINT", "U", "1,,,32767\n2,,,32768\n", "", "22003", 2},
  };
  for (const Case& c : cases) {
    writeFile(dir + "/bad.csv", c.file);
    ShellRun load = orxsql({"LOADS", "LOAD '" + dir + "/bad.csv' INTO " + c.table + c.options});
    EXPECT_EQ(load.exit, 1) << c.what;
    const std::string expected = std::string("SQLSTATE ") + c.sqlstate + ": " + dir + "/bad.csv, line " +
                                 std::to_string(c.line) + ": ";
    EXPECT_EQ(load.err.rfind(expected, 0), 0u) << c.what << ": " << load.err;
    // A file has no markers: a value the column refuses is told with the column's name.
    EXPECT_EQ(load.err.find("parameter"), std::string::npos) << c.what << ": " << load.err;
    if (c.sqlstate == std::string("22003")) {
      EXPECT_NE(load.err.find("(column SM)"), std::string::npos) << load.err;
    }
    EXPECT_EQ(orxsql({"LOADS", std::string("SELECT COUNT(*) AS N, MIN(ID) AS ID FROM ") + c.table}).out,
              "N ID\n- --\n1 99\n1 row(s) selected\n")
        << c.what;
  }

  ShellRun missing = orxsql({"LOADS", "LOAD '" + dir + "/none.csv' INTO T"});
  EXPECT_EQ(missing.exit, 1);
  EXPECT_EQ(missing.err.rfind("SQLSTATE 428A1: cannot read the file \"" + dir + "/none.csv\"", 0), 0u) << missing.err;
  ShellRun noTable = orxsql({"LOADS", "LOAD '" + dir + "/bad.csv' INTO NOTABLE"});
  EXPECT_EQ(noTable.err.rfind("SQLSTATE 42704: ", 0), 0u) << noTable.err;
  for (const char* statement : {"LOAD file.csv INTO T", "LOAD 'a.csv' T", "LOAD 'a.csv' INTO T HEADERS",
                                "LOAD 'a.csv' INTO T DELIMITER ',,'", "LOAD 'a.csv' INTO A.B.C",
                                "LOAD 'a.csv' INTO T DELIMITER '\xC2\xA7\xC2\xA7'", "LOAD 'a.csv' INTO T DELIMITER '\xC2'"}) {
    ShellRun wrong = orxsql({"LOADS", statement});
    EXPECT_EQ(wrong.exit, 1) << statement;
    EXPECT_EQ(wrong.err.rfind("SQLSTATE 42601: the statement is written LOAD 'file' INTO table", 0), 0u)
        << statement << ": " << wrong.err;
  }
}

// A field is stored exactly as an INSERT of the same text into its column stores it: the same value,
// or the same SQLSTATE (then with the file and the line). Blanks around a number, a REAL beyond its
// range, fractions for whole numbers, lengths, dates and times: the column decides, not the load.
TEST_F(OrxsqlTest, LoadStoresAFieldAsAnInsertOfItsTextWould) {
  ASSERT_EQ(orxsql({"create", "SAME"}).exit, 0);
  ASSERT_EQ(orxsql({"SAME", "CREATE TABLE V (I INTEGER, S SMALLINT, R REAL, D DOUBLE, C DECIMAL(6,2), "
                            "W VARCHAR(5), H CHAR(3), DT DATE, TM TIME, TS TIMESTAMP)"})
                .exit,
            0);
  const struct {
    const char* column;
    const char* text;
  } cases[] = {
      {"I", " 77516"}, {"I", "77516 "}, {"I", "1.5"}, {"I", "abc"}, {"I", ""}, {"I", "2147483648"},
      {"I", "0.001"}, {"I", "1e-400"}, {"I", "-2.5e0"}, {"S", "-1e-400"}, {"I", "1e10"},
      {"S", "32768"}, {"S", " -5 "}, {"R", "1e39"}, {"R", "-3.4e38"}, {"R", " 2.5 "}, {"D", "1e309"},
      {"D", " 1e300"}, {"C", " 12.345"}, {"C", "12345.6"}, {"W", "abcdef"}, {"W", " ab "}, {"H", "ab"},
      {"H", "abcd"}, {"DT", "2024-02-29"}, {"DT", "2023-02-29"}, {"TM", "10:20:30"}, {"TM", "24:30:00"},
      {"TS", "2024-01-02 24:59:59"}, {"TS", "2020-01-01-10.20.30"}, {"DT", "2024-12-31 24:00:00"},
      {"TM", "2024-12-31 24:00:00"}, {"TM", "24:00:00"},
      {"I", "\t12"}, {"I", "12\t"}, {"S", "1\r"}, {"R", "\n2.5"}, {"D", "1e3\t"}, {"C", "\t1.5"},
  };
  auto sqlstate = [](const std::string& err) { return err.rfind("SQLSTATE ", 0) == 0 ? err.substr(9, 5) : ""; };
  const std::string file = dir + "/one.csv";
  for (const auto& c : cases) {
    const std::string what = std::string(c.column) + " <- '" + c.text + "'";
    const std::string select = std::string("SELECT '[' || ") + c.column + " || ']' AS V FROM V";
    ShellRun insert = orxsql({"SAME", "DELETE FROM V",
                              std::string("INSERT INTO V (") + c.column + ") VALUES ('" + c.text + "')", select});
    writeFile(file, std::string(c.column) + "\n\"" + c.text + "\"\n");
    ShellRun load = orxsql({"SAME", "DELETE FROM V", "LOAD '" + file + "' INTO V HEADER", select});
    EXPECT_EQ(sqlstate(load.err), sqlstate(insert.err)) << what << "\nINSERT: " << insert.err << "LOAD: " << load.err;
    auto rows = [](const std::string& out) { return out.substr(out.find("\nV\n")); };
    EXPECT_EQ(rows(load.out), rows(insert.out)) << what;
    if (!load.err.empty()) {
      EXPECT_EQ(load.err.rfind("SQLSTATE " + sqlstate(load.err) + ": " + file + ", line 2: ", 0), 0u) << load.err;
    }
  }
  // The two the census and the limits of REAL made plain.
  writeFile(file, "I,R\n 77516,1.5\n");
  EXPECT_NE(orxsql({"SAME", "DELETE FROM V", "LOAD '" + file + "' INTO V HEADER", "SELECT I FROM V"}).out.find("\n77516\n"),
            std::string::npos);
  writeFile(file, "R\n1e39\n");
  EXPECT_EQ(orxsql({"SAME", "LOAD '" + file + "' INTO V HEADER"}).err.rfind("SQLSTATE 22003: " + file + ", line 2: ", 0),
            0u);
}

// A field too long for its column fails with 22001 whether it is quoted or not, and a field of the
// column's length is stored: lengths in bytes of UTF-8 for CHAR, VARCHAR and CLOB, in characters for
// GRAPHIC, VARGRAPHIC and DBCLOB, one character either side of the limit, with multibyte characters and
// doubled quotes; also where the field is longer than any column of the table holds, so that the reading
// stops before the closing quote.
TEST_F(OrxsqlTest, LoadRefusesAFieldTooLongForItsColumnQuotedOrNot) {
  ASSERT_EQ(orxsql({"create", "LENGTHS"}).exit, 0);
  ASSERT_EQ(orxsql({"LENGTHS", "CREATE TABLE W (ID INTEGER, C CHAR(5), V VARCHAR(6), G GRAPHIC(3), "
                               "VG VARGRAPHIC(30000), L CLOB(8), DL DBCLOB(4))",
                    "CREATE TABLE S (ID INTEGER, C CHAR(5))"})
                .exit,
            0);
  auto times = [](const std::string& piece, size_t n) {
    std::string text;
    for (size_t i = 0; i < n; ++i) text += piece;
    return text;
  };
  const std::string e2 = "\xC3\xA9", cjk3 = "\xE6\xBC\xA2", face4 = "\xF0\x9F\x98\x80";  // 2, 3 and 4 bytes
  struct Case {
    const char* table;
    const char* column;
    std::string value;
    const char* sqlstate;  // "" when stored
  };
  const Case cases[] = {
      {"W", "C", e2 + e2 + "a", ""},              // 5 bytes
      {"W", "C", e2 + e2 + e2, "22001"},          // 6 bytes
      {"W", "C", "a\"\"b", ""},
      {"W", "C", "ab\"cd\"", "22001"},
      {"W", "V", cjk3 + cjk3, ""},
      {"W", "V", cjk3 + cjk3 + "a", "22001"},
      {"W", "G", e2 + e2 + e2, ""},               // 3 characters, 6 bytes
      {"W", "G", e2 + e2 + e2 + e2, "22001"},
      {"W", "G", "\"" + e2 + "\"", ""},
      {"W", "VG", times(face4, 29999), ""},
      {"W", "VG", times(face4, 30000), ""},       // 120,000 bytes: the most any column of W holds
      {"W", "VG", times(face4, 30001), "22001"},  // longer than that: the reading stops
      {"W", "VG", times(cjk3, 30000), ""},
      {"W", "VG", times(cjk3, 30001), "22001"},
      {"W", "VG", times("\"", 30000), ""},
      {"W", "VG", times("\"", 30001), "22001"},
      {"W", "L", face4 + face4, ""},
      {"W", "L", face4 + face4 + "a", "22001"},
      {"W", "DL", times(face4, 4), ""},
      {"W", "DL", times(face4, 5), "22001"},
      {"S", "C", times("a", 65535), "22001"},     // beside columns of a few bytes a field reads up to 64 KB
      {"S", "C", times("a", 65536), "22001"},
      {"S", "C", times("a", 65537), "22001"},
      {"S", "C", times("\"", 65537), "22001"},
  };
  const std::string file = dir + "/one.csv";
  for (const Case& c : cases) {
    std::string quoted = "\"";
    for (char ch : c.value) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    quoted += "\"";
    std::vector<std::string> fields{quoted};
    if (c.value.find('"') == std::string::npos) fields.push_back(c.value);
    for (const std::string& field : fields) {
      const std::string what = std::string(c.table) + "." + c.column + " <- " + std::to_string(c.value.size()) +
                               " bytes" + (field == c.value ? "" : ", quoted");
      writeFile(file, std::string("ID,") + c.column + "\n1," + field + "\n");
      ShellRun load =
          orxsql({"LENGTHS", std::string("DELETE FROM ") + c.table, "LOAD '" + file + "' INTO " + c.table + " HEADER"});
      if (*c.sqlstate) {
        EXPECT_EQ(load.err.rfind(std::string("SQLSTATE ") + c.sqlstate + ": " + file + ", line 2: ", 0), 0u)
            << what << ": " << load.err.substr(0, 200);
        continue;
      }
      EXPECT_EQ(load.err, "") << what;
      // The stored text is the field's value: it equals the same text written as a literal.
      ShellRun same = orxsql({"LENGTHS", std::string("SELECT COUNT(*) AS N FROM ") + c.table + " WHERE " + c.column +
                                             " = '" + c.value + "'"});
      EXPECT_NE(same.out.find("\n1\n"), std::string::npos) << what << ": " << same.err.substr(0, 200);
    }
  }
}

// Files the load cannot read or hold end it with their SQLSTATE (and the line, where there is one),
// and none of their rows stays; a long field costs about its own length, once, whatever the batch.
TEST_F(OrxsqlTest, LoadEndsOnFilesItCannotReadOrHoldAndHoldsMemoryByBytes) {
  ASSERT_EQ(orxsql({"create", "FILES"}).exit, 0);
  ASSERT_EQ(orxsql({"FILES", "CREATE TABLE L (ID INTEGER, C CLOB(20M), V VARCHAR(100))",
                    "CREATE TABLE S (ID INTEGER, A VARCHAR(100), B VARCHAR(100))", "CREATE TABLE G (ID INTEGER, C CLOB(1G))",
                    "INSERT INTO L VALUES (99, 'keep', 'keep')", "INSERT INTO S VALUES (99, 'keep', 'keep')"})
                .exit,
            0);
  // 999 short rows and, on line 500, one field of 2,000,000 bytes.
  std::string longField;
  for (int line = 1; line <= 1000; ++line)
    longField += std::to_string(line) + "," + (line == 500 ? std::string(2000000, 'a') : "short") + ",x\n";
  writeFile(dir + "/long.csv", longField);
  // A quote opened at the start of a file of 4 MB.
  std::string openQuote = "1,\"";
  while (openQuote.size() < (4u << 20))
    openQuote += "2,some text,more text\n";
  writeFile(dir + "/quote.csv", openQuote);
  writeFile(dir + "/commas.csv", "1" + std::string(1 << 20, ','));
  writeFile(dir + "/latin1.csv", "1,cafe,x\n2,caf\xE9,x\n");
  writeFile(dir + "/tab.csv", "1\ta,b\t\"c\td\"\n2\t\tz\n");
  std::string many;
  for (int line = 1; line <= 3000; ++line)
    many += std::to_string(line) + ",row " + std::to_string(line) + ",x\n";
  writeFile(dir + "/failing.csv", many);
  mkdir((dir + "/directory").c_str(), 0700);
  const std::string fifo = dir + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  struct Case {
    const char* what;
    std::string statement;
    const char* sqlstate; // empty: the load succeeds
    int line;             // 0: the message names no line
    const char* table;
    int rowsAfter;
    void (*inChild)(const std::string& dir);
    const char* says = ""; // words the message holds
  };
  // The failing file reads its first 40,000 bytes: the load ends on the line that holds the next one.
  const int failingLine = static_cast<int>(std::count(many.begin(), many.begin() + 40000, '\n')) + 1;
  const Case cases[] = {
      {"a long field among short rows, into a CLOB", "LOAD '" + dir + "/long.csv' INTO L", "", 0, "L", 1001, nullptr},
      {"the same into VARCHAR(100)", "LOAD '" + dir + "/long.csv' INTO S", "22001", 500, "S", 1, nullptr},
      {"a quote opened at the start of a large file", "LOAD '" + dir + "/quote.csv' INTO S", "22001", 1, "S", 1, nullptr,
       "longer than any column"},
      {"a directory", "LOAD '" + dir + "/directory' INTO S", "428A1", 0, "S", 1, nullptr},
      {"a read error part way", "LOAD '" + dir + "/failing.csv' INTO S", "428A1", failingLine, "S", 1,
       [](const std::string& d) {
         setenv("LD_PRELOAD", ORX_FAILING_READ_LIBRARY, 1);
         setenv("ORX_TEST_FAILING_FILE", (d + "/failing.csv").c_str(), 1);
         setenv("ORX_TEST_FAIL_AFTER", "40000", 1);
         const char* asan = getenv("ASAN_OPTIONS");
         setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":verify_asan_link_order=0").c_str(), 1);
       },
       "Input/output error"},
      {"a read error on the first read", "LOAD '" + dir + "/failing.csv' INTO S", "428A1", 1, "S", 1,
       [](const std::string& d) {
         setenv("LD_PRELOAD", ORX_FAILING_READ_LIBRARY, 1);
         setenv("ORX_TEST_FAILING_FILE", (d + "/failing.csv").c_str(), 1);
         setenv("ORX_TEST_FAIL_AFTER", "0", 1);
         const char* asan = getenv("ASAN_OPTIONS");
         setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":verify_asan_link_order=0").c_str(), 1);
       },
       "Input/output error"},
      {"a file of NUL bytes without end", "LOAD '/dev/zero' INTO L", "22001", 1, "L", 1001, nullptr},
      {"delimiters without end", "LOAD '" + dir + "/commas.csv' INTO S", "42802", 1, "S", 1, nullptr},
      {"Latin-1 text", "LOAD '" + dir + "/latin1.csv' INTO S", "22021", 2, "S", 1, nullptr},
      {"a tab as the delimiter", "LOAD '" + dir + "/tab.csv' INTO S DELIMITER '\\t'", "", 0, "S", 3, nullptr},
  };
  for (const Case& c : cases) {
    ShellRun load = orxsql({"FILES", c.statement}, "", c.inChild);
    std::string expected = std::string("SQLSTATE ") + c.sqlstate + ": ";
    if (c.line > 0)
      expected += (c.statement.find("/dev/zero") != std::string::npos ? std::string("/dev/zero")
                                                                      : c.statement.substr(6, c.statement.find('\'', 6) - 6)) +
                  ", line " + std::to_string(c.line) + ": ";
    if (*c.sqlstate) {
      EXPECT_EQ(load.exit, 1) << c.what << ": " << load.err;
      EXPECT_EQ(load.err.rfind(expected, 0), 0u) << c.what << ": " << load.err;
      EXPECT_NE(load.err.find(c.says), std::string::npos) << c.what << ": " << load.err;
    } else {
      EXPECT_EQ(load.exit, 0) << c.what << ": " << load.err;
    }
    EXPECT_NE(orxsql({"FILES", std::string("SELECT COUNT(*) AS N FROM ") + c.table}).out.find(
                  "\n" + std::to_string(c.rowsAfter) + "\n"),
              std::string::npos)
        << c.what;
    // Memory by bytes: the 2 MB field and 4 MB file cost a few times their size, not a batch's worth
    // of copies (2 GB before); a field longer than every column stops there. (The sanitizers' own
    // shadow memory and quarantine are more than the bound, so only the plain builds check it.)
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    EXPECT_LT(load.peakKilobytes, 200 * 1024) << c.what;
#endif
  }
  EXPECT_NE(orxsql({"FILES", "SELECT MAX(LENGTH(C)) AS M FROM L"}).out.find("\n2000000\n"), std::string::npos);
  EXPECT_NE(orxsql({"FILES", "SELECT A FROM S WHERE ID = 1"}).out.find("\na,b\n"), std::string::npos);

  // A pipe is read as it comes.
  std::thread writer([&]() { writeFile(fifo, "7,from,a pipe\n8,also,\n"); });
  ShellRun piped = orxsql({"FILES", "DELETE FROM S", "LOAD '" + fifo + "' INTO S", "SELECT COUNT(*) AS N FROM S"});
  writer.join();
  EXPECT_EQ(piped.exit, 0) << piped.err;
  EXPECT_NE(piped.out.find("2 row(s) loaded\n"), std::string::npos) << piped.out;

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // A load that cannot get memory fails with HY001, its file and its line, and is rolled back: the
  // process ends as it should, with no exception out of it.
  ShellRun starved = orxsql({"FILES", "LOAD '/dev/zero' INTO G"}, "", [](const std::string&) {
    struct rlimit limit = {size_t{512} << 20, size_t{512} << 20};
    setrlimit(RLIMIT_AS, &limit);
  });
  EXPECT_EQ(starved.exit, 1) << starved.err;
  EXPECT_EQ(starved.err.rfind("SQLSTATE HY001: /dev/zero, line 1: ", 0), 0u) << starved.err;
  EXPECT_NE(orxsql({"FILES", "SELECT COUNT(*) AS N FROM G"}).out.find("\n0\n"), std::string::npos);

  // Memory that runs out while a record of 10 MB is read or stored is blamed on the line where that
  // record begins, not on the record read after it (nor the end of the file), whether it stands last
  // or among others. Below some limit the program cannot even start: then it says so, without a line.
  const std::string tenMegabytes(10000000, 'a');
  std::string last, middle;
  for (int line = 1; line <= 100; ++line)
    last += std::to_string(line) + ",short\n";
  last += "101," + tenMegabytes + "\n";
  for (int line = 1; line <= 200; ++line)
    middle += std::to_string(line) + "," + (line == 101 ? tenMegabytes : std::string("short")) + "\n";
  writeFile(dir + "/last.csv", last);
  writeFile(dir + "/middle.csv", middle);
  for (const char* name : {"last.csv", "middle.csv"}) {
    const std::string file = dir + "/" + name;
    for (long kilobytes = 24000; kilobytes <= 48000; kilobytes += 3000) {
      childAddressSpaceKilobytes = kilobytes;
      ShellRun run = orxsql({"FILES", "LOAD '" + file + "' INTO G"}, "", limitAddressSpace);
      const std::string what = std::string(name) + " in " + std::to_string(kilobytes) + " KB: " + run.err;
      EXPECT_TRUE(run.exit == 0 || run.exit == 1) << what;
      if (run.exit == 1 && run.err.find(", line ") != std::string::npos) {
        EXPECT_EQ(run.err.rfind("SQLSTATE HY001: " + file + ", line 101: ", 0), 0u)
            << what;
      }
    }
  }
#endif
}

// A disk that fills (here: a file-size limit the database's files reach) ends the load with the file
// and the line it stood at, also when the rows reach the disk only at the commit, as these few do.
TEST_F(OrxsqlTest, LoadOnAFullDiskNamesTheFileAndTheLine) {
  ASSERT_EQ(orxsql({"create", "FULL"}).exit, 0);
  ASSERT_EQ(orxsql({"FULL", "CREATE TABLE G (ID INTEGER, C CLOB(20M))"}).exit, 0);
  const std::string file = dir + "/big.csv";
  writeFile(file, "1,a\n2,b\n3,c\n4," + std::string(600000, 'x') + "\n");
  ShellRun full = orxsql({"FULL", "LOAD '" + file + "' INTO G"}, "", [](const std::string&) {
    signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG instead of ending the process
    struct rlimit limit = {size_t{256} << 10, size_t{256} << 10};
    setrlimit(RLIMIT_FSIZE, &limit);
  });
  EXPECT_EQ(full.exit, 1) << full.err;
  EXPECT_EQ(full.err.find(": " + file + ", line 4: "), std::string("SQLSTATE 12345").size()) << full.err;
  EXPECT_NE(orxsql({"FULL", "SELECT COUNT(*) AS N FROM G"}).out.find("\n0\n"), std::string::npos);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Too little memory to start (the libraries' own start-up before main, the database's catalog) ends
// the program with a message and exit code 1 (127 when the loader cannot map a library), never with
// an abort: every limit from where the loader fails to where the statement runs.
TEST_F(OrxsqlTest, TooLittleMemoryToStartEndsWithAMessageNotAnAbort) {
  ASSERT_EQ(orxsql({"create", "SMALL"}).exit, 0);
  for (long kilobytes = 6000; kilobytes <= 12000; kilobytes += 200) {
    childAddressSpaceKilobytes = kilobytes;
    ShellRun run = orxsql({"SMALL", "VALUES 1"}, "", limitAddressSpace);
    const std::string what = std::to_string(kilobytes) + " KB: " + run.err;
    EXPECT_TRUE(run.exit == 0 || run.exit == 1 || run.exit == 127) << what;
    if (run.exit != 0) {
      EXPECT_FALSE(run.err.empty()) << what;
      EXPECT_EQ(run.err.find("terminate called"), std::string::npos) << what;
    }
  }
}
#endif

// Options stand where the usage shows them; a word written as an option anywhere else is refused with
// the usage before anything runs, and help is an answer on standard output.
TEST_F(OrxsqlTest, OptionsAreTakenOnlyWhereTheUsageShowsThem) {
  ASSERT_EQ(orxsql({"create", "OPTS"}).exit, 0);
  ASSERT_EQ(orxsql({"OPTS", "CREATE TABLE T (ID INTEGER)"}).exit, 0);
  const struct {
    std::vector<std::string> args;
    int exit;
    bool usageOnOut;
  } cases[] = {
      {{"--help"}, 0, true},
      {{"-h"}, 0, true},
      {{"OPTS", "--no-autocommit", "INSERT INTO T VALUES (1)"}, 2, false},
      {{"--bogus", "OPTS"}, 2, false},
      {{"OPTS", "--bogus"}, 2, false},
      {{"OPTS", "INSERT INTO T VALUES (1)", "-f"}, 2, false},
      {{"--no-autocommit", "--no-autocommit", "OPTS"}, 2, false},
      {{"OPTS", "--help"}, 2, false},
      {{"create", "--x"}, 2, false},
  };
  for (const auto& c : cases) {
    ShellRun run = orxsql(c.args);
    std::string words;
    for (const std::string& a : c.args)
      words += a + " ";
    EXPECT_EQ(run.exit, c.exit) << words;
    EXPECT_EQ((c.usageOnOut ? run.out : run.err).rfind("usage: orxsql", 0), 0u) << words << run.err;
    EXPECT_EQ(c.usageOnOut ? run.err : run.out, "") << words;
  }
  EXPECT_NE(orxsql({"OPTS", "SELECT COUNT(*) AS N FROM T"}).out.find("\n0\n"), std::string::npos);
  std::ifstream bogus(dir + "/--bogus.db");
  EXPECT_FALSE(bogus.good());
  // A statement that opens with a comment is a statement.
  EXPECT_EQ(orxsql({"OPTS", "-- a note\nSELECT COUNT(*) FROM T"}).exit, 0);
}

// COMMIT and ROLLBACK end the unit of work. Autocommitted statements have nothing left to undo; with
// --no-autocommit nothing stays that no COMMIT committed, and a failed load rolls back the open unit.
TEST_F(OrxsqlTest, CommitAndRollbackEndTheUnitOfWork) {
  ASSERT_EQ(orxsql({"create", "UOW"}).exit, 0);
  ASSERT_EQ(orxsql({"UOW", "CREATE TABLE T (ID INTEGER)"}).exit, 0);
  auto ids = [&]() { return orxsql({"UOW", "SELECT ID FROM T ORDER BY ID"}).out; };

  ShellRun on = orxsql({"UOW", "INSERT INTO T VALUES (1)", "ROLLBACK", "COMMIT WORK"});
  EXPECT_EQ(on.exit, 0) << on.err;
  EXPECT_EQ(ids(), "ID\n--\n1\n1 row(s) selected\n");

  ShellRun off = orxsql({"--no-autocommit", "UOW", "INSERT INTO T VALUES (2)", "rollback work",
                         "INSERT INTO T VALUES (3)", "commit", "SELECT COUNT(*) AS N FROM T", "INSERT INTO T VALUES (4)"});
  EXPECT_EQ(off.exit, 0) << off.err;
  EXPECT_EQ(off.err, "orxsql: the work since the last COMMIT is rolled back\n");
  EXPECT_EQ(ids(), "ID\n--\n1\n3\n2 row(s) selected\n");

  // Reading only leaves nothing to roll back.
  EXPECT_EQ(orxsql({"--no-autocommit", "UOW", "SELECT COUNT(*) FROM T"}).err, "");

  writeFile(dir + "/ok.csv", "5\n6\n");
  writeFile(dir + "/bad.csv", "7\nx\n");
  ShellRun loads = orxsql({"--no-autocommit", "UOW", "LOAD '" + dir + "/ok.csv' INTO T", "ROLLBACK",
                           "INSERT INTO T VALUES (8)", "LOAD '" + dir + "/bad.csv' INTO T", "COMMIT"});
  EXPECT_EQ(loads.exit, 1);
  EXPECT_NE(loads.err.find("(the unit of work is rolled back)"), std::string::npos) << loads.err;
  EXPECT_EQ(ids(), "ID\n--\n1\n3\n2 row(s) selected\n");
  ShellRun kept = orxsql({"--no-autocommit", "UOW", "LOAD '" + dir + "/ok.csv' INTO T", "COMMIT"});
  EXPECT_EQ(kept.exit, 0) << kept.err;
  EXPECT_EQ(ids(), "ID\n--\n1\n3\n5\n6\n4 row(s) selected\n");

  for (const std::vector<std::string>& args : {std::vector<std::string>{"--no-autocommit"},
                                               {"--no-autocommit", "create", "X"}, {"--no-autocommit", "--help"}})
    EXPECT_EQ(orxsql(args).exit, 2);
}

} // namespace
