// The orxsql shell as a user runs it: the built program in a private database directory, its exit code,
// standard output and standard error. The program is started without a shell (fork and exec), so the
// statements reach it exactly as written here.
#include "platform/orx/tests/scratch_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

//! What one run of the shell left behind.
struct ShellRun {
  int exit = -1;
  std::string out;
  std::string err;
};

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

} // namespace

class OrxsqlTest : public orx_test::ScratchDirTest {
protected:
  OrxsqlTest() : ScratchDirTest("orxsql_test_", true) {}

  //! Runs orxsql with args, input on standard input; waits for it.
  ShellRun orxsql(const std::vector<std::string>& args, const std::string& input = "") {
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
      execv(ORXSQL_PATH, argv.data());
      _exit(127);
    }
    ShellRun run;
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
      run.exit = WEXITSTATUS(status);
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
      {"blank lines carry no record; a byte-order mark is no text", "\xEF\xBB\xBF" "ID\n\n1\r\n\r\n2\n", " HEADER",
       "1  -    -    -\n2  -    -    -\n"},
      {"SQL in a field is text", "1,'); DROP TABLE T; --,\"a;b\",0\n", "",
       "1  ['); DROP TABLE T; --] [a;b] 0\n"},
      {"another delimiter", "1;a,b;\"c;d\";2.5\n", " DELIMITER ';'", "1  [a,b] [c;d] 2.5\n"},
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
      {"a fraction for a whole number", "T", "1,a,1\n1.5,b,2\n", "", "22018", 2},
      {"a quoted empty text for a number", "T", "1,a,\"\"\n", "", "22018", 1},
      {"a text too long, after a field over two lines", "T", "1,\"a\nb\",1\n2,\"abcdef\",1\n", "", "22001", 3},
      {"a wrong number of fields", "T", "1,a,1\n2,b\n", "", "42802", 2},
      {"a quote never closed", "T", "1,a,1\n2,\"b,1\n", "", "22000", 2},
      {"text after a closing quote", "T", "1,\"a\"b,1\n", "", "22000", 1},
      {"a header naming no column", "T", "ID,NOPE\n1,2\n", " HEADER", "42703", 1},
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
                                "LOAD 'a.csv' INTO T DELIMITER ',,'", "LOAD 'a.csv' INTO A.B.C"}) {
    ShellRun wrong = orxsql({"LOADS", statement});
    EXPECT_EQ(wrong.exit, 1) << statement;
    EXPECT_EQ(wrong.err.rfind("SQLSTATE 42601: the statement is written LOAD 'file' INTO table", 0), 0u)
        << statement << ": " << wrong.err;
  }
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
