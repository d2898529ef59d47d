// The dialect against a real database file: the statement shapes the system sends, errors with their
// SQLSTATEs, the quoting rule, and the scalar functions on ORX timestamps.
#include "platform/orx/connection.h"
#include "platform/orx/decimal.h"
#include "platform/orx/dialect.h"
#include "platform/orx/sql_functions.h"
#include "platform/orx/tests/dialect_fixture.h"

#include <pthread.h>

#include <algorithm>
#include <cstring>

namespace orx::testing {
namespace {

const char* const kErrorTable =
    "CREATE TABLE \"S\".\"ERRTAB\" (CALLID CHAR(19) FOR BIT DATA, RC CHAR(1) NOT NULL, SQLSTATE CHAR(5) NOT NULL, "
    "EXCID INTEGER NOT NULL, PROCNAME VARCHAR(100) NOT NULL, COMPNAME VARCHAR(100) NOT NULL, "
    "TIMESTMP TIMESTAMP NOT NULL, MESSAGE VARCHAR(1000) NOT NULL, PARG1 VARCHAR(100), PARG2 VARCHAR(100), "
    "PARG3 VARCHAR(100), PARG4 VARCHAR(100), PARG5 VARCHAR(100), PARG6 VARCHAR(100))";
const char* const kProgressTable =
    "CREATE TABLE \"S\".\"PROGTAB\" (CALLID CHAR(19) FOR BIT DATA, PROCNAME VARCHAR(100) NOT NULL, "
    "KERNELPHASEID INTEGER, KERNELPHASE VARCHAR(500), KERNELINFO CLOB(32768), ITERATIONNO INTEGER, PROGRESS REAL, "
    "QUALITYID INTEGER, QUALITYMEASURE VARCHAR(500), QUALITYVALUE REAL, TIMESTMP TIMESTAMP NOT NULL, "
    "MESSAGEID INTEGER, MESSAGE VARCHAR(1000), CANCELREQUEST INTEGER)";

const std::string kCallId = std::string("x:") + std::string(19, '\x01');

std::string callHex() {
  std::string hex;
  for (int i = 0; i < 19; ++i) hex += "01";
  return "x'" + hex + "'";
}

using DialectTest = DialectDatabase;

TEST_F(DialectTest, DiagnosticTablesRoundTrip) {
  run(kErrorTable);
  run(kProgressTable);
  run("INSERT INTO \"S\".\"ERRTAB\"  (CALLID, RC, SQLSTATE, EXCID, PROCNAME, COMPNAME, TIMESTMP, MESSAGE) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
      {kCallId, "E", "38M01", "12", "proc", "comp", "2024-01-31-12.30.45.000000", "text"});
  EXPECT_EQ(run("SELECT COUNT(*) FROM \"S\".\"ERRTAB\" WHERE CALLID = " + callHex() + " FOR FETCH ONLY"),
            (Rows{{"1"}}));
  run("INSERT INTO \"S\".\"PROGTAB\"  (CALLID, PROCNAME, TIMESTMP) VALUES (?, ?, CURRENT TIMESTAMP)", {kCallId, "p"});
  EXPECT_EQ(run("SELECT COUNT(*) FROM \"S\".\"PROGTAB\" WHERE KERNELINFO IS NULL AND CANCELREQUEST IS NULL AND "
                "KERNELPHASE IS NULL AND CALLID = " + callHex()),
            (Rows{{"1"}}));
  run("UPDATE \"S\".\"PROGTAB\" SET CANCELREQUEST = 0 WHERE (CANCELREQUEST > 0 AND CALLID = " + callHex() + ")");
  run("DELETE FROM \"S\".\"ERRTAB\"  WHERE CALLID = ?", {kCallId});
  EXPECT_EQ(run("SELECT COUNT(*) FROM S.ERRTAB"), (Rows{{"0"}}));
  Rows stamp = run("SELECT TIMESTMP FROM \"S\".\"PROGTAB\"");
  ASSERT_EQ(stamp.size(), 1u);
  DateTimeValue v;
  EXPECT_TRUE(parseDateTime(stamp[0][0], v) && v.hasDate && v.hasTime) << stamp[0][0];
  EXPECT_EQ(stamp[0][0].size(), 26u);
}

TEST_F(DialectTest, QualifiedAndUnqualifiedNamesReachTheSameTable) {
  run("CREATE TABLE T1 (A INTEGER, \"b\" VARCHAR(10))");
  run("INSERT INTO TESTER.T1 VALUES (1, 'x'), (2, 'y')");
  EXPECT_EQ(run("SELECT t1.a, T1.\"b\" FROM t1 ORDER BY A DESC FETCH FIRST 1 ROWS ONLY"), (Rows{{"2", "y"}}));
  EXPECT_EQ(run("SELECT X.A FROM TESTER.T1 X WHERE X.\"b\" = 'x' FOR READ ONLY"), (Rows{{"1"}}));
  EXPECT_EQ(run("SELECT TESTER.T1.A FROM TESTER.T1 WHERE A IN (SELECT A FROM T1 WHERE A > 1)"), (Rows{{"2"}}));
  EXPECT_EQ(run("SELECT A FROM T1 WHERE A = 1 UNION SELECT A FROM TESTER.T1 WHERE A = 2 ORDER BY 1"),
            (Rows{{"1"}, {"2"}}));
  EXPECT_EQ(run("SELECT COUNT(*), MAX(A) FROM T1 GROUP BY \"b\" HAVING COUNT(*) = 1 ORDER BY 2"),
            (Rows{{"1", "1"}, {"1", "2"}}));
}

TEST_F(DialectTest, InputCursorAndHostColumnExpressions) {
  run("CREATE TABLE \"S\".\"D\" (\"N\" INTEGER, \"TS\" TIMESTAMP, \"TM\" TIME, \"DT\" DATE)");
  run("INSERT INTO \"S\".\"D\"  (\"N\", \"TS\", \"TM\", \"DT\"  ) VALUES ( ?, ?, ?, ? )",
      {"42", "0001-01-02-01.02.03.000000", "10.00.30", "1970-01-01"});
  EXPECT_EQ(run("SELECT \"N\", DAYS (\"TS\"), MIDNIGHT_SECONDS (\"TM\"), DAYS (\"DT\") FROM \"S\".\"D\" "
                "WHERE NODENUMBER(\"N\")=0 OR  NODENUMBER(\"N\")=1 FOR FETCH ONLY"),
            (Rows{{"42", "2", "36030", "719163"}}));
  EXPECT_EQ(run("SELECT CHAR (\"N\"), FLOAT(DAYS (\"DT\")), DIGITS (\"N\"), "
                "FLOAT ( HOUR (\"TS\") * 3600 + MINUTE (\"TS\") * 60 + SECOND (\"TS\")) FROM \"S\".\"D\""),
            (Rows{{"42", "719163.0", "0000000042", "3723.0"}}));
}

TEST_F(DialectTest, StoredDocumentMethodReadsTheValue) {
  run("CREATE TABLE M (K VARCHAR(20), V BLOB(1M))");
  run("INSERT INTO M ( \"K\",\"V\" ) VALUES ( ?, ? )", {"k1", "x:<doc/>"});
  EXPECT_EQ(run("SELECT \"V\"..XMLDATA() FROM M WHERE \"K\" = ?", {"k1"}), (Rows{{"<doc/>"}}));
  run("DELETE  FROM M WHERE \"K\" = ?", {"k1"});
  EXPECT_EQ(run("SELECT \"K\" FROM TESTER.M WHERE \"K\" = ?", {"k1"}), Rows{});
}

TEST_F(DialectTest, MalformedStatementsNameTheOffendingToken) {
  run("CREATE TABLE T (A INTEGER)");
  struct Case {
    const char* sql;
    const char* token;
  } cases[] = {
      {"SELECT * FROMM T", "FROMM"},
      {"SELEC A FROM T", "SELEC"},
      {"SELECT A FROM T WHERE A = 'open", "'open"},
      {"SELECT A FROM T WHERE A = x'ABC'", "x'ABC'"},
      {"CREATE TABLE U (A VARCHAR)", ")"},
      {"CREATE TABLE U (A INTEGER) IN", "end of statement"},
      {"DELETE FROM T; DROP TABLE T", "DROP"},
      {"SELECT A FROM T WHERE (A = 1", "end of statement"},
      {"SELECT A FROM T WHERE A = 1)", ")"},
      {"CREATE TABLE U (A INTEGER) BOGUS CLAUSE", "BOGUS"},
      {"SELECT 1 /* abc", "/* abc"},
      {"DELETE FROM T /* the rest is swallowed; DROP TABLE T", "/* the rest"},
      // A '*' that stands for no product in a grouping, before any column is looked at; the empty grouping.
      {"SELECT A FROM T GROUP BY *", "\"*\""},
      {"SELECT * FROM T GROUP BY *", "\"*\""},
      {"SELECT T.* FROM T GROUP BY T.*", "\"*\""},
      {"SELECT A FROM T GROUP BY (A, *)", "\"*\""},
      {"SELECT A FROM T GROUP BY ((*))", "\"*\""},
      {"SELECT A FROM T GROUP BY A + *", "\"*\""},
      {"SELECT A FROM T WHERE EXISTS (SELECT * FROM T GROUP BY *)", "\"*\""},
      {"SELECT A FROM T GROUP BY ((), A)", "\"()\""},
      {"SELECT A FROM T GROUP BY (), A", "\"()\""},
      {"SELECT A FROM T GROUP BY A, ( )", "\"()\""},
      // An ORDER BY or FETCH FIRST of a part of a compound that is not in brackets, at any depth.
      {"SELECT A FROM T FETCH FIRST 1 ROW ONLY UNION ALL VALUES 10", "\"UNION\""},
      {"SELECT A FROM T ORDER BY A FETCH FIRST 1 ROW ONLY UNION ALL SELECT 5 FROM T", "\"UNION\""},
      {"SELECT A FROM T UNION SELECT 5 FROM T ORDER BY 1 UNION SELECT 6 FROM T", "\"UNION\""},
      {"SELECT * FROM (SELECT A FROM T ORDER BY A INTERSECT SELECT 3 FROM T) Q", "\"INTERSECT\""},
      {"SELECT A FROM T WHERE A IN (SELECT A FROM T FETCH NEXT 1 ROW ONLY EXCEPT VALUES 1)", "\"EXCEPT\""},
      {"CREATE VIEW U AS SELECT A FROM T ORDER BY A EXCEPT SELECT 3 FROM T", "\"EXCEPT\""},
      {"INSERT INTO T SELECT A FROM T FETCH FIRST 1 ROW ONLY UNION ALL SELECT 5 FROM T", "\"UNION\""},
      {"INSERT INTO T (A) (SELECT A FROM T ORDER BY A UNION SELECT 5 FROM T)", "\"UNION\""},
  };
  for (const Case& c : cases) {
    Translation t = rejected(c.sql);
    EXPECT_EQ(t.sqlstate, "42601") << c.sql;
    EXPECT_NE(t.message.find(c.token), std::string::npos) << c.sql << " -> " << t.message;
  }
  EXPECT_EQ(run("SELECT COUNT(*) FROM T"), (Rows{{"0"}}));  // nothing of the rejected statements ran
}

TEST_F(DialectTest, UndefinedAndDuplicateObjects) {
  run("CREATE TABLE T (A INTEGER)");
  run("CREATE TABLE KP (A INTEGER NOT NULL, B INTEGER NOT NULL, N INTEGER, PRIMARY KEY (A))");
  run("CREATE DISTINCT TYPE VEKMX.DM_CLASMODEL AS BLOB(1M)");
  struct Case {
    const char* sql;
    const char* sqlstate;
  } cases[] = {
      {"CREATE TABLE T (B INTEGER)", "42710"},
      {"CREATE TABLE TESTER.T (B INTEGER)", "42710"},
      {"CREATE DISTINCT TYPE VEKMX.DM_CLASMODEL AS CLOB(1M)", "42710"},
      {"CREATE INDEX T ON T (A)", "42710"},
      {"DROP DISTINCT TYPE VEKMX.DM_NOSUCH", "42704"},
      {"DROP TABLE NOSUCH", "42704"},
      {"DROP VIEW T", "42704"},
      {"DROP SPECIFIC FUNCTION VEKMX.NOSUCH", "42704"},
      {"CREATE TABLE U (A VEKMX.DM_NOSUCH)", "42704"},
      {"CREATE INDEX I ON NOSUCH (A)", "42704"},
      {"ALTER TABLE T ADD COLUMN A INTEGER", "42711"},
      {"ALTER TABLE T ADD COLUMN \"a\" INTEGER", "42711"},
      {"CREATE TABLE U (K INTEGER, \"k\" INTEGER)", "42711"},
      {"DROP SCHEMA NOSUCH RESTRICT", "42704"},
      {"DROP SCHEMA TESTER RESTRICT", "42893"},
      {"CREATE TABLE SYSCAT.TABLES (A INTEGER)", "42939"},
      // SYSIBM names the built-in functions where they are called, not a routine defined in its name.
      {"CREATE FUNCTION SYSIBM.ABS (DOUBLE) RETURNS DOUBLE EXTERNAL NAME 'lib!f' LANGUAGE C", "42939"},
      {"CREATE FUNCTION SYSIBM.DECIMAL (DOUBLE) RETURNS DOUBLE EXTERNAL NAME 'lib!f' LANGUAGE C", "42939"},
      // The schema MAIN holds its tables without a prefix, beside SQLite's own: those are none of its.
      {"SELECT COUNT(*) FROM MAIN.SQLITE_MASTER", "42704"},
      {"SELECT NAME FROM main.sqlite_schema", "42704"},
      {"SELECT 1 FROM \"MAIN\".\"sqlite_sequence\"", "42704"},
      {"SELECT 1 FROM T, MAIN.SQLITE_TEMP_MASTER", "42704"},
      {"DELETE FROM MAIN.SQLITE_STAT1", "42704"},
      {"INSERT INTO MAIN.SQLITE_STAT1 VALUES ('a', 'b', 'c')", "42704"},
      {"UPDATE MAIN.SQLITE_MASTER SET NAME = 'X'", "42704"},
      {"CREATE VIEW V AS SELECT NAME FROM MAIN.SQLITE_SCHEMA", "42704"},
      {"CREATE INDEX I ON MAIN.SQLITE_MASTER (NAME)", "42704"},
      {"DROP TABLE MAIN.SQLITE_SEQUENCE", "42704"},
      {"DROP INDEX MAIN.SQLITE_AUTOINDEX_T_1", "42704"},
      {"ALTER TABLE MAIN.SQLITE_STAT1 ADD COLUMN X INTEGER", "42704"},
      // and such a name is reserved there, as a system schema's names are.
      {"CREATE TABLE MAIN.SQLITE_X (I INTEGER)", "42939"},
      {"CREATE TABLE MAIN.sqlite_master (I INTEGER)", "42939"},
      {"CREATE VIEW MAIN.SQLITE_V AS SELECT A FROM T", "42939"},
      {"CREATE INDEX MAIN.SQLITE_I ON T (A)", "42939"},
      {"CREATE UNIQUE INDEX MAIN.\"sqlite_autoindex_T_1\" ON T (A)", "42939"},
      // A column of a primary key or unique constraint cannot be null; a table has one primary key.
      {"ALTER TABLE T ADD PRIMARY KEY (A)", "42831"},
      {"ALTER TABLE T ADD CONSTRAINT P PRIMARY KEY (A)", "42831"},
      {"ALTER TABLE T ADD UNIQUE (A)", "42831"},
      {"ALTER TABLE KP ADD CONSTRAINT U UNIQUE (B, N)", "42831"},
      {"ALTER TABLE KP ADD PRIMARY KEY (B)", "42889"},
      {"ALTER TABLE KP ADD CONSTRAINT P PRIMARY KEY (B)", "42889"},
      {"CREATE TABLE P5 (A INTEGER NOT NULL PRIMARY KEY, B INTEGER NOT NULL, PRIMARY KEY (B))", "42889"},
      {"CREATE TABLE P6 (A INTEGER PRIMARY KEY PRIMARY KEY)", "42889"},
      {"CREATE TABLE P7 (A INTEGER NOT NULL, CONSTRAINT PK PRIMARY KEY (A), PRIMARY KEY (A))", "42889"},
      {"CREATE TABLE P8 (A INTEGER NOT NULL PRIMARY KEY, CONSTRAINT PK PRIMARY KEY (A))", "42889"},
      {"CREATE TABLE P9 (A INTEGER PRIMARY KEY, B INTEGER PRIMARY KEY)", "42889"},
      {"CREATE TABLE U (A INTEGER UNIQUE)", "42831"},
      {"CREATE TABLE U (A INTEGER, UNIQUE (A))", "42831"},
      {"CREATE TABLE U (A INTEGER NOT NULL, B INTEGER, CONSTRAINT UQ UNIQUE (A, B))", "42831"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rejected(c.sql).sqlstate, c.sqlstate) << c.sql;
  }
  // Over columns that cannot be null (NOT NULL, or of the primary key), a unique constraint is taken.
  run("CREATE TABLE U1 (A INTEGER UNIQUE NOT NULL, B INTEGER NOT NULL, C INTEGER PRIMARY KEY, UNIQUE (B, C))");
  run("CREATE TABLE U2 (A INTEGER NOT NULL, B INTEGER, PRIMARY KEY (B), CONSTRAINT UQ UNIQUE (A, B))");
  run("ALTER TABLE KP ADD UNIQUE (B)");
  run("INSERT INTO KP VALUES (1, 1, NULL)");
  EXPECT_EQ(firstValue("INSERT INTO KP VALUES (2, 1, NULL)", [](sqlite3_stmt*) {}, "", "failed: "), "failed: UNIQU");
  // A row that breaks a NOT NULL constraint and a unique one is refused for the NULL (23502) first.
  run("INSERT INTO KP VALUES (2, 2, NULL)");
  for (const char* broken : {"INSERT INTO KP VALUES (1, NULL, NULL)", "UPDATE KP SET A = 1, B = NULL WHERE A = 2"})
    EXPECT_EQ(firstValue(broken, [](sqlite3_stmt*) {}, "", "failed: "), "failed: NOT N") << broken;
  EXPECT_EQ(run("SELECT UNIQUERULE, COUNT(*) FROM SYSCAT.INDEXES WHERE TABNAME = 'KP' GROUP BY UNIQUERULE ORDER BY 1"),
            (Rows{{"P", "1"}, {"U", "1"}}));
  // A key made unique over rows that hold it twice is refused (23515) and makes no index; rows with a
  // NULL key stay out of it, and a CHAR key is equal without its trailing blanks.
  run("CREATE TABLE DK (A INTEGER NOT NULL, B INTEGER NOT NULL, N INTEGER, C CHAR(3) NOT NULL)");
  run("INSERT INTO DK VALUES (1, 1, NULL, 'x'), (1, 2, NULL, 'x  '), (2, 3, 5, 'y')");
  for (const char* duplicates :
       {"ALTER TABLE DK ADD PRIMARY KEY (A)", "ALTER TABLE DK ADD UNIQUE (A)", "ALTER TABLE DK ADD CONSTRAINT DU UNIQUE (C, A)",
        "CREATE UNIQUE INDEX DI ON DK (A DESC)", "CREATE UNIQUE INDEX DI ON DK (C)",
        "CREATE UNIQUE INDEX DI ON DK (N)"}) {
    EXPECT_EQ(firstValue(duplicates, [](sqlite3_stmt*) {}, "", "failed: "), "failed: 23515") << duplicates;
  }
  EXPECT_EQ(run("SELECT COUNT(*) FROM SYSCAT.INDEXES WHERE TABNAME = 'DK'"), (Rows{{"0"}}));
  run("CREATE UNIQUE WHERE NOT NULL INDEX DN ON DK (N)");
  run("ALTER TABLE DK ADD PRIMARY KEY (A, B)");
  run("CREATE UNIQUE INDEX DB ON DK (B DESC)");
  EXPECT_EQ(run("SELECT COUNT(*) FROM SYSCAT.INDEXES WHERE TABNAME = 'DK'"), (Rows{{"3"}}));
  // A table a user made in MAIN is a table like any other; SQLITE_ begins a name of another schema.
  run("CREATE TABLE MAIN.M (A INTEGER)");
  run("CREATE TABLE SQLITE_T (A INTEGER)");
  run("DROP TABLE SQLITE_T");
  run("INSERT INTO MAIN.M VALUES (4)");
  EXPECT_EQ(run("SELECT MAIN.M.A FROM MAIN.M"), (Rows{{"4"}}));
}

// A datetime function nested in another is read once per level: the translated statement grows by
// the same amount with each level (it doubled with each before), and a deep nesting translates.
TEST_F(DialectTest, NestedDatetimeFunctionsTranslateLinearly) {
  run("CREATE TABLE N (DT DATE, TS TIMESTAMP)");
  struct Nesting {
    const char* open;
    const char* inner;
    const char* close;
  } nestings[] = {
      {"DATE(", "TS", ")"},
      {"DATE(DAYS(", "DT", "))"},
      {"TIMESTAMP(DATE(", "TS", "), TIME(TS))"},
  };
  for (const Nesting& n : nestings) {
    std::vector<size_t> sizes;
    for (int depth = 1; depth <= 30; ++depth) {
      std::string expression = n.inner;
      for (int level = 0; level < depth; ++level) expression = n.open + expression + n.close;
      Translation t = translate(db_, session_, ("SELECT " + expression + " FROM N").c_str(), -1);
      ASSERT_TRUE(t.ok) << depth << ": " << t.message;
      sizes.push_back(t.statements[t.mainIndex].size());
    }
    for (size_t d = 3; d < sizes.size(); ++d) {
      EXPECT_EQ(sizes[d] - sizes[d - 1], sizes[2] - sizes[1]) << n.open << " at depth " << d + 1;
    }
  }
}

// A statement nested as deep as the count of levels lets through is translated on a thread of a small
// stack too, or refused as too complex (54001) where its recursion would take more of the stack than
// the thread has (frames of an instrumented build are many times larger): never a stack overflow. A
// shallow nesting translates there.
TEST_F(DialectTest, DeepNestingOnASmallStackIsRefusedNotOverflowed) {
  run("CREATE TABLE DN (D DECIMAL(9,2), K INTEGER, S VARCHAR(10))");
  const auto within = [](const std::string& open, const std::string& inner, const std::string& close, int times) {
    std::string out = inner;
    for (int i = 0; i < times; ++i) out = open + out + close;
    return out;
  };
  struct Case {
    std::string text;
    bool taken;  // translates on any stack of the thread's size
  };
  const std::vector<Case> cases = {
      {"SELECT " + within("ABS(", "D", ")", 5) + " FROM DN", true},
      {"SELECT " + within("(", "D", " + D)", 5) + " FROM DN", true},
      {"SELECT " + within("ABS(", "D", ")", 200) + " FROM DN", false},
      {"SELECT " + within("ABS(", "D", " + D)", 200) + " FROM DN", false},
      {"SELECT " + within("ROUND(", "D", ", 1)", 200) + " FROM DN", false},
      {"SELECT " + within("COALESCE(", "D", ", D)", 200) + " FROM DN", false},
      {"SELECT " + within("DECIMAL(", "D", ")", 200) + " FROM DN", false},
      {"SELECT " + within("(", "D", " + D)", 200) + " FROM DN", false},
      {"SELECT COUNT(*) FROM DN WHERE " + within("(", "K", " + 1)", 200) + " > 0", false},
      {"SELECT " + within("- ", "K", "", 200) + " FROM DN", false},
      {"SELECT " + within("CASE WHEN D = 1 THEN ", "D", " ELSE D END", 200) + " FROM DN", false},
      {"SELECT " + within("CONCAT(", "S", ", 'x')", 200) + " FROM DN", false},
  };
  struct Work {
    sqlite3* db;
    SessionInfo session;
    const std::vector<Case>* cases;
    std::vector<Translation> results;
  } work{db_, session_, &cases, {}};
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, size_t{1} << 20), 0);
  pthread_t thread;
  const auto body = [](void* argument) -> void* {
    Work& w = *static_cast<Work*>(argument);
    for (const Case& c : *w.cases) w.results.push_back(translate(w.db, w.session, c.text.c_str(), -1));
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, body, &work), 0);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
  pthread_attr_destroy(&attributes);
  ASSERT_EQ(work.results.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Translation& t = work.results[i];
    const std::string shown = cases[i].text.substr(0, 40);
    if (cases[i].taken) {
      EXPECT_TRUE(t.ok) << shown << ": " << t.message;
    } else if (!t.ok) {
      EXPECT_EQ(t.sqlstate, "54001") << shown << ": " << t.message;
      EXPECT_NE(t.message.find("too long or too complex"), std::string::npos) << t.message;
    }
  }
}

// A delimited name is one name whatever it contains: no text can leave the identifier.
TEST_F(DialectTest, DelimitedNamesCannotEscapeTheirQuotes) {
  const char* const names[] = {"a\"\"; DROP TABLE T; --", "x\"\" , \"\"y", "semi;colon", "--dash", "it''s"};
  run("CREATE TABLE T (A INTEGER)");
  for (const char* name : names) {
    std::string quoted = std::string("\"") + name + "\"";
    run("CREATE TABLE " + quoted + " (" + quoted + " VARCHAR(10))");
    run("INSERT INTO " + quoted + " VALUES ('v')");
    EXPECT_EQ(run("SELECT " + quoted + " FROM TESTER." + quoted), (Rows{{"v"}})) << name;
    run("DROP TABLE " + quoted);
  }
  EXPECT_EQ(run("SELECT COUNT(*) FROM T"), (Rows{{"0"}}));
  Translation t = translate(db_, session_, "SELECT 'a'';DROP TABLE T;--' FROM T", -1);
  ASSERT_TRUE(t.ok);
  ASSERT_EQ(t.statements.size(), 1u);
  EXPECT_EQ(run("SELECT 'a'';DROP TABLE T;--' FROM T"), Rows{});
}

// Names that differ only in where the schema ends are different tables, and the catalog reports each
// one exactly as it was written (dots, quotes, blanks and '%' included), indexes too.
TEST_F(DialectTest, EachQualifiedNameIsOneTableOfItsOwn) {
  const std::vector<std::pair<std::string, std::string>> names = {
      {"MAIN", "X.Y"}, {"X", "Y"},           {"A.B", "C"},   {"A", "B.C"},     {"MAIN", "X%2EY"},
      {"MAIN", "X%Y"}, {"Q\"Q", "a \"b\" c"}, {"S P", "t.."}, {"TESTER", "X.Y"}};
  auto qualified = [](const std::pair<std::string, std::string>& n) {
    auto quote = [](std::string text) {
      for (size_t at = 0; (at = text.find('"', at)) != std::string::npos; at += 2) text.insert(at, 1, '"');
      return "\"" + text + "\"";
    };
    return quote(n.first) + "." + quote(n.second);
  };
  for (size_t i = 0; i < names.size(); ++i) {
    run("CREATE TABLE " + qualified(names[i]) + " (V INTEGER)");
    run("INSERT INTO " + qualified(names[i]) + " VALUES (" + std::to_string(i) + ")");
    run("CREATE INDEX " + qualified({names[i].first, names[i].second + "_I"}) + " ON " + qualified(names[i]) + " (V)");
  }
  Rows expected;
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(run("SELECT V FROM " + qualified(names[i])), (Rows{{std::to_string(i)}})) << qualified(names[i]);
    expected.push_back({names[i].first, names[i].second, names[i].first, names[i].second + "_I"});
  }
  EXPECT_EQ(run("SELECT V FROM X.Y"), (Rows{{"1"}}));
  EXPECT_EQ(run("SELECT V FROM \"X.Y\""), (Rows{{"8"}}));  // the current schema's
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(run("SELECT T.TABSCHEMA, T.TABNAME, I.INDSCHEMA, I.INDNAME FROM SYSCAT.TABLES T JOIN SYSCAT.INDEXES I "
                "ON I.TABSCHEMA = T.TABSCHEMA AND I.TABNAME = T.TABNAME ORDER BY 1, 2"),
            expected);
  run("DROP TABLE MAIN.\"X.Y\"");
  EXPECT_EQ(run("SELECT V FROM X.Y"), (Rows{{"1"}}));
}

// CHAR(n) values are stored blank-padded to n bytes whichever way they are written, and compare, sort,
// group and stay unique ignoring trailing blanks; VARCHAR and bit data keep exactly what was written.
TEST_F(DialectTest, FixedLengthCharactersAreBlankPadded) {
  run("CREATE TABLE P (K INTEGER, NAME CHAR(10), V VARCHAR(10), B CHAR(4) FOR BIT DATA, U CHAR(3) NOT NULL UNIQUE)");
  run("INSERT INTO P VALUES (1, 'ann', 'ann  ', x'6100', 'a')");
  run("INSERT INTO P (K, NAME, U) VALUES (2, ?, ?)", {"bob", "b  "});
  run("INSERT INTO P (K, NAME, U) SELECT K + 10, V, 'c' FROM P WHERE K = 1");
  run("INSERT INTO P (K, NAME, U) VALUES (4, NULL, 'd'), (5, '\xC3\xA9', 'e')");
  EXPECT_EQ(run("SELECT '[' || NAME || ']', '[' || V || ']', hex(B), '[' || U || ']', length(NAME) FROM P ORDER BY K"),
            (Rows{{"[ann       ]", "[ann  ]", "6100", "[a  ]", "10"},
                  {"[bob       ]", "<null>", "<null>", "[b  ]", "10"},
                  {"<null>", "<null>", "<null>", "[d  ]", "<null>"},
                  {"[\xC3\xA9        ]", "<null>", "<null>", "[e  ]", "10"},  // 9 characters, 10 bytes
                  {"[ann       ]", "<null>", "<null>", "[c  ]", "10"}}));
  run("UPDATE P SET NAME = 'zed', U = 'z' WHERE K = 2");
  EXPECT_EQ(run("SELECT '[' || NAME || ']', '[' || U || ']' FROM P WHERE K = 2"), (Rows{{"[zed       ]", "[z  ]"}}));
  EXPECT_EQ(run("SELECT K FROM P WHERE NAME = 'ann' ORDER BY K"), (Rows{{"1"}, {"11"}}));
  EXPECT_EQ(run("SELECT K FROM P WHERE NAME = ? ORDER BY K", {"ann   "}), (Rows{{"1"}, {"11"}}));
  EXPECT_EQ(run("SELECT K FROM P WHERE V = 'ann'"), Rows{});
  EXPECT_EQ(run("SELECT COUNT(*) FROM P GROUP BY NAME HAVING COUNT(*) > 1"), (Rows{{"2"}}));
  EXPECT_EQ(run("SELECT K FROM P WHERE NAME < 'ann!' AND NAME > 'an'"), (Rows{{"1"}, {"11"}}));
  Translation duplicate = translate(db_, session_, "INSERT INTO P (K, U) VALUES (9, 'a ')", -1);
  ASSERT_TRUE(duplicate.ok);
  EXPECT_NE(sqlite3_exec(db_, duplicate.statements[0].c_str(), nullptr, nullptr, nullptr), SQLITE_OK);

  // A column added later pads its default for the rows already there, and then pads like the others.
  run("ALTER TABLE P ADD COLUMN R CHAR(2) NOT NULL WITH DEFAULT 'x'");
  run("UPDATE P SET NAME = 'amy' WHERE K = 1");
  run("INSERT INTO P (K, R, U) VALUES (6, 'y', 'f')");
  EXPECT_EQ(run("SELECT '[' || NAME || R || ']' FROM P WHERE K IN (1, 6) ORDER BY K"),
            (Rows{{"[amy       x ]"}, {"<null>"}}));
  EXPECT_EQ(run("SELECT '[' || R || ']' FROM P WHERE K = 6"), (Rows{{"[y ]"}}));
}

// A CHAR(n) or GRAPHIC(n) value compared with a text is taken as padded with blanks to its length, the
// text too: a character below the blank (a tab, a control character) after a common beginning puts the
// longer value first ('ab' > 'ab\t', as 'ab    ' > 'ab\t   '), one above it last. ORDER BY, GROUP BY,
// DISTINCT, MIN and an index on the column follow the same order.
TEST_F(DialectTest, FixedLengthValuesOrderAsIfPaddedWithBlanks) {
  run("CREATE TABLE TB (K INTEGER, C CHAR(6), G GRAPHIC(6), V VARCHAR(6))");
  run("INSERT INTO TB VALUES (1, 'ab', 'ab', 'ab'), (2, 'ab\t', 'ab\t', 'ab\t'), (3, 'ab \x01', 'ab \x01', 'ab'), "
      "(4, 'ab\x7f', 'ab\x7f', 'ab '), (5, 'ab c', 'ab c', 'ab c'), (6, 'ab  ', 'ab', 'ab  ')");
  const struct {
    const char* condition;
    const char* keys;
  } cases[] = {
      {"C > 'ab\t'", "1 3 4 5 6"},
      {"C < 'ab\t'", ""},
      {"C = 'ab'", "1 6"},
      {"C < 'ab'", "2 3"},
      {"C > 'ab'", "4 5"},
      {"C < 'ab\x7f'", "1 2 3 5 6"},
      {"C BETWEEN 'ab\t' AND 'ac'", "1 2 3 4 5 6"},
      {"C BETWEEN 'ab \x02' AND 'ab'", "1 6"},
      {"C >= 'ab \x01'", "1 3 4 5 6"},
      {"G > 'ab\t'", "1 3 4 5 6"},
      {"G < 'ab'", "2 3"},
      {"UPPER(C) > 'AB\t'", "1 3 4 5 6"},
      {"REPLACE(C, 'q', 'z') > 'ab\t'", "1 3 4 5 6"},
      {"LTRIM(C) > 'ab\t'", "1 3 4 5 6"},
      {"CAST(V AS CHAR(6)) < 'ab'", "2"},
      {"V > C", "3"},
      {"C < V", "3"},
      {"C IN ('ab', 'ab\t')", "1 2 6"},
      // A VARCHAR beside a text counts its blanks, as before.
      {"V > 'ab\t'", "4 5 6"},
      {"V < 'ab '", "1 2 3"},
  };
  for (bool indexed : {false, true}) {
    if (indexed) run("CREATE INDEX TBC ON TB (C)");
    for (const auto& c : cases) {
      const std::string sql = std::string("SELECT K FROM TB WHERE ") + c.condition + " ORDER BY K";
      std::string keys;
      for (const auto& row : run(sql)) keys += (keys.empty() ? "" : " ") + row[0];
      EXPECT_EQ(keys, c.keys) << sql << (indexed ? " (indexed)" : "");
    }
    EXPECT_EQ(run("SELECT K FROM TB ORDER BY C, K"), (Rows{{"2"}, {"3"}, {"1"}, {"6"}, {"5"}, {"4"}}));
    EXPECT_EQ(run("SELECT K FROM TB ORDER BY G DESC, K"), (Rows{{"4"}, {"5"}, {"1"}, {"6"}, {"3"}, {"2"}}));
    EXPECT_EQ(run("SELECT MIN(K), COUNT(*) FROM TB GROUP BY C ORDER BY C"),
              (Rows{{"2", "1"}, {"3", "1"}, {"1", "2"}, {"5", "1"}, {"4", "1"}}));
    EXPECT_EQ(run("SELECT COUNT(DISTINCT C), COUNT(DISTINCT G) FROM TB"), (Rows{{"5", "5"}}));
    EXPECT_EQ(run("SELECT MIN(C) || '|', MAX(C) || '|' FROM TB"), (Rows{{"ab\t   |", "ab\x7f   |"}}));
  }
  // The index is built in that order and serves a range of the column.
  const auto firstColumn = [&](const std::string& sql, int column) {
    sqlite3_stmt* stmt = nullptr;
    std::string value;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
    if (sqlite3_step(stmt) == SQLITE_ROW) value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    sqlite3_finalize(stmt);
    return value;
  };
  EXPECT_EQ(firstColumn("PRAGMA integrity_check", 0), "ok");
  const Translation range = translate(db_, session_, "SELECT K FROM TB WHERE C > 'ab\t'", -1);
  ASSERT_TRUE(range.ok) << range.message;
  EXPECT_NE(firstColumn("EXPLAIN QUERY PLAN " + range.statements[range.mainIndex], 3).find("INDEX"), std::string::npos);
}

// A computed CHAR(n) or GRAPHIC(n) value (a string function of a CHAR column, a CASE or COALESCE of
// one, a CAST to CHAR) compares blank-padded as the column does: the shorter text is taken as padded
// with blanks to the longer one's length, so 'M  ' equals 'M' and 'M ' and is below 'M!'. A column and
// a VARCHAR value compare as they did: the column is padded and has its collation, a VARCHAR value's
// trailing blanks count.
TEST_F(DialectTest, ComputedFixedLengthValuesCompareWithoutTheirTrailingBlanks) {
  run("CREATE TABLE P (K INTEGER, NAME CHAR(3), V VARCHAR(3), G GRAPHIC(3), VG VARGRAPHIC(3))");
  run("INSERT INTO P VALUES (1, 'm', 'm ', 'm', 'm ')");
  run("CREATE VIEW PV AS SELECT K, UPPER(NAME) AS U, COALESCE(G, G) AS UG FROM P");
  struct Case {
    const char* condition;
    bool holds;
  };
  const Case cases[] = {
      {"UPPER(NAME) = 'M'", true},
      {"UPPER(NAME) = 'M '", true},
      {"UPPER(NAME) = 'm'", false},
      {"UPPER(NAME) <> 'M'", false},
      {"UPPER(NAME) < 'M!'", true},
      {"UPPER(NAME) >= 'M'", true},
      {"'M' = UPPER(NAME)", true},
      {"LOWER(NAME) = 'm'", true},
      {"LCASE(NAME) = 'm '", true},
      {"CASE WHEN K = 1 THEN NAME END = 'm'", true},
      {"CASE K WHEN 1 THEN UPPER(NAME) ELSE NAME END = 'M'", true},
      {"COALESCE(NAME, LOWER(NAME)) = 'm'", true},
      {"VALUE(UPPER(NAME), NAME) = 'M'", true},
      {"CAST(NAME AS CHAR(5)) = 'm'", true},
      {"CAST(V AS CHAR(5)) = 'm'", true},
      {"UPPER(NAME) = ?", true},
      {"UPPER(NAME) = UPPER(V)", true},
      {"UPPER(NAME) BETWEEN 'M' AND 'M'", true},
      {"UPPER(NAME) IN ('X', 'M')", true},
      {"UPPER(NAME) NOT IN ('X', 'M')", false},
      {"'M' IN (SELECT UPPER(NAME) FROM P)", true},
      {"UPPER(NAME) IN (SELECT 'M' FROM P)", true},
      {"(CASE UPPER(NAME) WHEN 'M' THEN 1 ELSE 0 END) = 1", true},
      {"NULLIF(UPPER(NAME), 'M') IS NULL", true},
      {"EXISTS (SELECT 1 FROM P Q WHERE UPPER(Q.NAME) = 'M')", true},
      {"K IN (SELECT K FROM PV WHERE U = 'M')", true},
      {"K IN (SELECT D.K FROM (SELECT K, LOWER(NAME) AS L FROM P) D WHERE D.L = 'm')", true},
      {"COALESCE(G, G) = 'm'", true},
      {"CASE WHEN K = 1 THEN G END = 'm '", true},
      // Beside string constants and NULLs only, the VARCHAR result's trailing blanks are the CHAR(n)
      // value's padding: compared without them too.
      {"COALESCE(NAME, 'x') = 'm'", true},
      {"COALESCE(UPPER(NAME), 'Q') = 'M'", true},
      {"IFNULL(NAME, 'long text') = 'm'", true},
      {"VALUE(NULL, NAME, 'x') = 'm  '", true},
      {"CASE WHEN K = 1 THEN NAME ELSE 'zz' END = 'm'", true},
      {"CASE K WHEN 2 THEN 'zz' WHEN 1 THEN LTRIM(NAME) END = 'm'", true},
      {"COALESCE(NAME, 'x') = 'x'", false},
      {"COALESCE(G, 'x') = 'm'", true},
      // The scalar MIN and MAX of them alike: the value chosen is the padded one.
      {"MAX(NAME, 'a') = 'm'", true},
      {"MAX(NAME, 'a') > 'm'", false},
      {"MIN(NAME, 'zz', NULL) IS NULL", true},
      {"MIN(UPPER(NAME), 'zz') = 'M '", true},
      {"MAX(G, 'a') = 'm'", true},
      {"K IN (SELECT D.K FROM (SELECT K, MIN(NAME, 'zz') AS X FROM P) D WHERE D.X = 'm')", true},
      {"MIN(NAME, V) = 'm'", false},  // beside a VARCHAR column its blanks count
      // A part of a fixed-length string of a constant length is one, and so is UPPER of a GRAPHIC(n).
      {"SUBSTR(NAME, 1, 2) = 'm'", true},
      {"SUBSTR(NAME, 1) = 'm'", true},
      {"SUBSTR(NAME, K, 2) IN ('x', 'm')", true},
      {"'m' = SUBSTRING(NAME, 1, 2)", true},
      {"UPPER(G) = 'M'", true},
      {"LOWER(G) <> 'm'", false},
      {"SUBSTR(G, 1, 2) = 'm'", true},
      {"SUBSTR(NAME, 1, K + 1) = 'm'", false},  // its length not constant: a VARCHAR 'm '
      {"SUBSTR(V, 1, 2) = 'm'", false},
      {"CAST(G AS GRAPHIC(4)) = 'm'", true},
      {"K IN (SELECT K FROM PV WHERE UG = 'm')", true},
      // A column compares as before; a VARCHAR value with its blanks.
      {"NAME = 'm'", true},
      {"V = 'm'", false},
      {"UPPER(V) = 'M'", false},
      {"COALESCE(NAME, V) = 'm'", false},  // CHAR(3) and a VARCHAR(3) column: a VARCHAR(3)
      {"CASE WHEN K = 1 THEN NAME ELSE V END = 'm'", false},
      {"UPPER(V) = 'M '", true},
      {"VG = 'm'", false},
      {"UPPER(VG) = 'M'", false},
      {"CAST(NAME AS VARCHAR(5)) = 'm'", true},
  };
  for (const Case& c : cases) {
    const std::string sql = std::string("SELECT K FROM P WHERE ") + c.condition;
    const bool marker = std::strchr(c.condition, '?') != nullptr;
    EXPECT_EQ(run(sql, marker ? std::vector<std::string>{"M"} : std::vector<std::string>{}),
              c.holds ? Rows{{"1"}} : Rows{})
        << sql << "\n -> " << translate(db_, session_, sql.c_str(), -1).statements.back();
  }
  // In a HAVING, a join's ON and a select list's CASE alike.
  EXPECT_EQ(run("SELECT COUNT(*) FROM P GROUP BY K HAVING MAX(UPPER(NAME)) = 'M'"), (Rows{{"1"}}));
  EXPECT_EQ(run("SELECT Q.K FROM P JOIN P Q ON UPPER(P.NAME) = 'M' AND Q.K = P.K"), (Rows{{"1"}}));
  EXPECT_EQ(run("SELECT CASE WHEN UPPER(NAME) = 'M' THEN 'y' ELSE 'n' END, NULLIF(UPPER(NAME), 'M') FROM P"),
            (Rows{{"y", "<null>"}}));
}

// A computed CHAR(n) or GRAPHIC(n) value groups (GROUP BY, SELECT DISTINCT) without its trailing blanks,
// as its column does: values written before CHAR values were padded ('m', 'm  ') make one group.
TEST_F(DialectTest, ComputedFixedLengthValuesGroupWithoutTheirTrailingBlanks) {
  run("CREATE TABLE GP (K INTEGER, NAME CHAR(3), G GRAPHIC(3), V VARCHAR(3))");
  // Stored as an earlier release stored them, unpadded.
  exec("INSERT INTO \"TESTER.GP\" VALUES (1, 'm', 'm', 'm'), (2, 'm  ', 'm  ', 'm  '), (3, 'M ', 'M', 'M ')");
  struct Case {
    const char* query;
    Rows rows;
  };
  const Case cases[] = {
      {"SELECT COUNT(*) FROM GP GROUP BY NAME ORDER BY 1", {{"1"}, {"2"}}},
      {"SELECT COUNT(*) FROM GP GROUP BY UPPER(NAME)", {{"3"}}},
      {"SELECT COUNT(*) FROM GP GROUP BY LOWER(G)", {{"3"}}},
      {"SELECT COUNT(*) FROM GP GROUP BY SUBSTR(NAME, 1, 2) ORDER BY 1", {{"1"}, {"2"}}},
      {"SELECT COUNT(*) FROM GP GROUP BY CASE WHEN K > 0 THEN NAME END ORDER BY 1", {{"1"}, {"2"}}},
      {"SELECT COUNT(*) FROM GP GROUP BY COALESCE(NAME, NAME), K - K ORDER BY 1", {{"1"}, {"2"}}},
      {"SELECT COUNT(*) FROM GP GROUP BY K / 10, UPPER(NAME) HAVING COUNT(*) > 1", {{"3"}}},
      // NULL * K is a product as K * NULL is.
      {"SELECT COUNT(*) FROM GP GROUP BY NULL * K", {{"3"}}},
      {"SELECT COUNT(*) FROM GP GROUP BY (NULL * K), NAME ORDER BY 1", {{"1"}, {"2"}}},
      {"SELECT COUNT(*) FROM (SELECT DISTINCT UPPER(NAME) FROM GP) Q", {{"1"}}},
      {"SELECT COUNT(*) FROM (SELECT DISTINCT LCASE(NAME) AS L, K / 10 FROM GP) Q", {{"1"}}},
      {"SELECT COUNT(*) FROM (SELECT DISTINCT CAST(V AS CHAR(3)) FROM GP) Q", {{"2"}}},
      // UPPER of a CHAR(3) is a CHAR(3): three bytes, whatever an earlier release stored.
      {"SELECT DISTINCT UPPER(NAME) || '|' FROM GP ORDER BY 1", {{"M  |"}}},
      // A VARCHAR value groups with its blanks, as its column does.
      {"SELECT COUNT(*) FROM GP GROUP BY UPPER(V)", {{"1"}, {"1"}, {"1"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.query), c.rows) << c.query << "\n -> " << translate(db_, session_, c.query, -1).statements.back();
  }
  EXPECT_EQ(run("SELECT TRIM(UPPER(NAME)), COUNT(*) FROM GP GROUP BY UPPER(NAME)"), (Rows{{"M", "3"}}));
  // COUNT(DISTINCT ...) counts the values SELECT DISTINCT gives.
  run("CREATE TABLE GL (C CHAR(6))");
  run("INSERT INTO GL VALUES ('ab'), (' ab')");
  const Case counts[] = {
      {"SELECT COUNT(DISTINCT UPPER(NAME)) FROM GP", {{"1"}}},
      {"SELECT COUNT(DISTINCT SUBSTR(NAME, 1, 2)) FROM GP", {{"2"}}},
      {"SELECT COUNT(DISTINCT COALESCE(NAME, 'x')), COUNT(DISTINCT NAME) FROM GP", {{"2", "2"}}},
      {"SELECT COUNT(DISTINCT MAX(NAME, 'a')), COUNT(DISTINCT MIN(G, 'zz')) FROM GP", {{"2", "2"}}},
      {"SELECT COUNT(DISTINCT LTRIM(C)), COUNT(DISTINCT C) FROM GL", {{"1", "2"}}},
      {"SELECT COUNT(DISTINCT COALESCE(LTRIM(C), 'ab  ')) FROM GL", {{"1"}}},
      {"SELECT COUNT(DISTINCT UPPER(C)), COUNT(DISTINCT SUBSTR(C, 1, 4)) FROM GL", {{"2", "2"}}},
      {"SELECT COUNT(DISTINCT LTRIM(C)) FROM GL GROUP BY LTRIM(C)", {{"1"}}},
      // A VARCHAR value counts with its blanks.
      {"SELECT COUNT(DISTINCT UPPER(V)) FROM GP", {{"3"}}},
  };
  for (const Case& c : counts) {
    EXPECT_EQ(run(c.query), c.rows) << c.query << "\n -> " << translate(db_, session_, c.query, -1).statements.back();
  }
}

// A CHAR(n) or GRAPHIC(n) result is a value of n bytes (characters for GRAPHIC) whichever operand gives
// it: UPPER and LOWER whose case mapping takes fewer bytes ('ı' two, 'I' one; the Kelvin sign three, 'k'
// one) are padded to n again, and a CASE, COALESCE (VALUE, IFNULL) or scalar MIN or MAX of a CHAR(2) and
// a CHAR(5) is a CHAR(5) of five bytes whichever is chosen. Beside a VARCHAR (a constant is one) the
// result is a VARCHAR, not padded. The lengths are the result types': CHAR(max(n1, n2)).
TEST_F(DialectTest, AFixedLengthResultHasTheLengthOfItsType) {
  run("CREATE TABLE FX (K INTEGER, A CHAR(2), B CHAR(5), V VARCHAR(5), G GRAPHIC(2), H GRAPHIC(5), U CHAR(6), "
      "L CHAR(6), W GRAPHIC(3))");
  // U: 'ıı', L: two Kelvin signs (U+212A), W: 'ı'.
  run("INSERT INTO FX VALUES (1, 'ab', 'xyz', 'vw', '\xC3\xA9" "a', 'hh', '\xC4\xB1\xC4\xB1', "
      "'\xE2\x84\xAA\xE2\x84\xAA', '\xC4\xB1')");
  run("INSERT INTO FX VALUES (2, NULL, 'ab', NULL, NULL, 'ab', NULL, NULL, NULL)");
  const struct {
    const char* expression;  // over the row K = 1
    const char* bracketed;   // '[' || expression || ']'
    const char* length;      // LENGTH(expression)
  } cases[] = {
      {"UPPER(U)", "[II    ]", "6"},
      {"UCASE(U)", "[II    ]", "6"},
      {"LOWER(L)", "[kk    ]", "6"},
      {"LCASE(L)", "[kk    ]", "6"},
      {"LOWER(U)", "[\xC4\xB1\xC4\xB1  ]", "6"},
      {"UPPER(W)", "[I  ]", "3"},
      {"HEX(UPPER(U))", "[494920202020]", "12"},
      {"UPPER(U) || '|'", "[II    |]", "7"},
      {"COALESCE(A, B)", "[ab   ]", "5"},
      {"VALUE(A, B)", "[ab   ]", "5"},
      {"IFNULL(A, B)", "[ab   ]", "5"},
      {"COALESCE(B, A)", "[xyz  ]", "5"},
      {"COALESCE(NULL, A, B)", "[ab   ]", "5"},
      {"CASE WHEN K = 1 THEN A ELSE B END", "[ab   ]", "5"},
      {"CASE K WHEN 2 THEN B ELSE A END", "[ab   ]", "5"},
      {"CASE WHEN K = 1 THEN A END", "[ab]", "2"},
      {"MIN(A, B)", "[ab   ]", "5"},
      {"MAX(B, A)", "[xyz  ]", "5"},
      {"MAX(A, CAST('a' AS CHAR(3)))", "[ab ]", "3"},
      {"COALESCE(A, CAST('q' AS CHAR(5)))", "[ab   ]", "5"},
      {"COALESCE(CAST(NULL AS CHAR(1)), CAST('q' AS CHAR(1)), B)", "[q    ]", "5"},
      {"COALESCE(?, B)", "[q    ]", "5"},
      {"CASE WHEN K = 1 THEN ? ELSE B END", "[q    ]", "5"},
      {"COALESCE(UPPER(A), B)", "[AB   ]", "5"},
      {"COALESCE(UPPER(U), B)", "[II    ]", "6"},
      {"COALESCE(SUBSTR(B, 1, 2), A, B)", "[xy   ]", "5"},
      // GRAPHIC(n) counts characters; a CHAR beside a GRAPHIC is read as graphic.
      {"COALESCE(G, H)", "[\xC3\xA9" "a   ]", "5"},
      {"COALESCE(A, H)", "[ab   ]", "5"},
      {"CASE WHEN K = 1 THEN G ELSE H END", "[\xC3\xA9" "a   ]", "5"},
      // Beside a VARCHAR, a VARCHAR: its values as they are.
      {"COALESCE(A, V)", "[ab]", "2"},
      {"COALESCE(V, B)", "[vw]", "2"},
      {"CASE WHEN K = 1 THEN A ELSE 'long text' END", "[ab]", "2"},
      {"MAX(A, V)", "[vw]", "2"},
  };
  for (const auto& c : cases) {
    const std::string sql =
        std::string("SELECT '[' || ") + c.expression + " || ']', LENGTH(" + c.expression + ") FROM FX WHERE K = 1";
    const size_t markers = static_cast<size_t>(std::count(sql.begin(), sql.end(), '?'));
    EXPECT_EQ(run(sql, std::vector<std::string>(markers, "q")), (Rows{{c.bracketed, c.length}}))
        << sql << "\n -> " << translate(db_, session_, sql.c_str(), -1).statements.back();
  }
  // Compared, the padded value is the value chosen: 'ab   ' equals 'ab'.
  EXPECT_EQ(run("SELECT K FROM FX WHERE COALESCE(A, B) = 'ab' AND MIN(A, B) = A AND UPPER(U) = 'II' ORDER BY K"),
            (Rows{{"1"}}));
  EXPECT_EQ(run("SELECT K FROM FX WHERE COALESCE(A, B) = B ORDER BY K"), (Rows{{"2"}}));
  EXPECT_EQ(run("SELECT K FROM FX WHERE COALESCE(A, B) = 'ab   ' ORDER BY K"), (Rows{{"1"}, {"2"}}));

  // A view's column holds values of the type the catalog gives it.
  run("CREATE VIEW FXV AS SELECT K, COALESCE(A, B) AS C, UPPER(U) AS UU, MAX(A, B) AS M, COALESCE(G, H) AS GH FROM FX");
  EXPECT_EQ(run("SELECT COLNAME, TYPENAME, LENGTH FROM SYSCAT.COLUMNS WHERE TABNAME = 'FXV' AND COLNAME <> 'K' "
                "ORDER BY COLNO"),
            (Rows{{"C", "CHARACTER", "5"}, {"UU", "CHARACTER", "6"}, {"M", "CHARACTER", "5"}, {"GH", "GRAPHIC", "5"}}));
  EXPECT_EQ(run("SELECT C || '|', LENGTH(C), UU || '|', LENGTH(UU), M || '|', GH || '|', HEX(C) FROM FXV WHERE K = 1"),
            (Rows{{"ab   |", "5", "II    |", "6", "xyz  |", "\xC3\xA9" "a   |", "6162202020"}}));

  // Stored into a column, the value is the padded one (a VARCHAR column keeps its blanks); a mapping
  // that makes the value longer than its column is refused (22001), nothing written.
  run("CREATE TABLE FS (K INTEGER, C CHAR(6), V VARCHAR(10))");
  run("INSERT INTO FS SELECT K, UPPER(U), COALESCE(A, B) FROM FX WHERE K = 1");
  run("INSERT INTO FS (K, V) VALUES (2, 'x')");
  EXPECT_EQ(run("SELECT C || '|', V || '|' FROM FS ORDER BY K"),
            (Rows{{"II    |", "ab   |"}, {"<null>", "x|"}}));
  run("UPDATE FS SET V = (SELECT UPPER(U) FROM FX WHERE K = 1) || '|' WHERE K = 2");
  EXPECT_EQ(run("SELECT V FROM FS WHERE K = 2"), (Rows{{"II    |"}}));
  // 'ŉ' (two bytes) is 'ʼN' (three) in upper case: three of them fill CHAR(6), their upper case does not.
  run("UPDATE FX SET U = '\xC5\x89\xC5\x89\xC5\x89' WHERE K = 1");
  for (const char* sql : {"UPDATE FX SET U = UPPER(U) WHERE K = 1", "INSERT INTO FS (K, C) SELECT 3, UPPER(U) FROM FX"}) {
    Translation t = translate(db_, session_, sql, -1);
    ASSERT_TRUE(t.ok) << sql;
    exec("SAVEPOINT s");
    int rc = SQLITE_DONE;
    for (const std::string& statement : t.statements) {
      sqlite3_stmt* stmt = nullptr;
      rc = sqlite3_prepare_v2(db_, statement.c_str(), -1, &stmt, nullptr);
      if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
      sqlite3_finalize(stmt);
      if (rc != SQLITE_DONE && rc != SQLITE_ROW) break;
    }
    ASSERT_NE(rc, SQLITE_DONE) << sql;
    EXPECT_EQ(sqlstateFor(sqlite3_extended_errcode(db_), sqlite3_errmsg(db_)), "22001") << sql << ": " << sqlite3_errmsg(db_);
    exec("ROLLBACK TO s");
    exec("RELEASE s");
  }
  EXPECT_EQ(run("SELECT U, LENGTH(UPPER(U)) FROM FX WHERE K = 1"), (Rows{{"\xC5\x89\xC5\x89\xC5\x89", "9"}}));
  EXPECT_EQ(run("SELECT COUNT(*) FROM FS WHERE K = 3"), (Rows{{"0"}}));

  // Padded or not, the values group, are DISTINCT and are one row of a UNION without their trailing
  // blanks: 'ab' of A padded to 'ab   ' and 'ab   ' of B are one.
  const struct {
    const char* query;
    Rows rows;
  } groups[] = {
      {"SELECT COUNT(*) FROM FX GROUP BY COALESCE(A, B)", {{"2"}}},
      {"SELECT COUNT(*) FROM FX GROUP BY CASE WHEN K = 1 THEN A ELSE B END", {{"2"}}},
      {"SELECT COUNT(*) FROM FX GROUP BY COALESCE(A, H), K / 10", {{"2"}}},
      {"SELECT COUNT(*) FROM FX GROUP BY MIN(CAST(B AS CHAR(3)), COALESCE(A, B))", {{"2"}}},
      {"SELECT COUNT(*) FROM (SELECT DISTINCT COALESCE(A, B) FROM FX) Q", {{"1"}}},
      {"SELECT COUNT(DISTINCT COALESCE(A, B)) FROM FX", {{"1"}}},
      {"SELECT COUNT(*) FROM (SELECT COALESCE(A, B) FROM FX UNION SELECT 'ab' FROM FX) Q", {{"1"}}},
      {"SELECT COUNT(*) FROM (SELECT COALESCE(A, B) FROM FX WHERE K = 1 INTERSECT SELECT B FROM FX) Q", {{"1"}}},
      {"SELECT COUNT(*) FROM (SELECT C FROM FXV UNION SELECT B FROM FX) Q", {{"2"}}},
      {"SELECT COUNT(*) FROM (SELECT DISTINCT C FROM FXV) Q", {{"1"}}},
  };
  for (const auto& g : groups) {
    EXPECT_EQ(run(g.query), g.rows) << g.query << "\n -> " << translate(db_, session_, g.query, -1).statements.back();
  }
}

// The parts of a UNION, INTERSECT or EXCEPT compare a computed CHAR(n) or GRAPHIC(n) value without its
// trailing blanks, as GROUP BY does: 'ab  ' of SUBSTR(C, 1, 4) is the row 'ab'. A column of CHAR(n)
// values only is CHAR(n), each value padded to n; beside a VARCHAR (a constant is one) it is a VARCHAR.
TEST_F(DialectTest, SetOperationsCompareComputedFixedLengthValuesWithoutTheirTrailingBlanks) {
  run("CREATE TABLE SO (C CHAR(6), V VARCHAR(10), I INTEGER, G GRAPHIC(3))");
  run("INSERT INTO SO VALUES ('ab', 'ab', 1, 'ab'), ('ab  ', 'ab  ', 2, 'ab '), ('abc', 'abc', 3, 'abc')");
  run("CREATE VIEW SOV AS SELECT SUBSTR(C, 1, 4) AS S, I FROM SO");
  run("CREATE TABLE SL (C CHAR(6))");
  run("INSERT INTO SL VALUES ('ab'), (' ab')");
  struct Case {
    const char* compound;  // its column named X
    Rows rows;             // its values without their trailing blanks, in order
  };
  const Case cases[] = {
      {"SELECT S AS X FROM SOV UNION SELECT 'ab' FROM SO", {{"ab"}, {"abc"}}},
      {"SELECT S AS X FROM SOV INTERSECT SELECT 'ab' FROM SO", {{"ab"}}},
      {"SELECT S AS X FROM SOV EXCEPT SELECT 'ab' FROM SO", {{"abc"}}},
      {"SELECT 'ab' AS X FROM SO UNION SELECT S FROM SOV", {{"ab"}, {"abc"}}},
      {"SELECT SUBSTR(C, 1, 4) AS X FROM SO INTERSECT SELECT SUBSTR(C, 1, 2) FROM SO", {{"ab"}}},
      {"SELECT UPPER(C) AS X FROM SO EXCEPT SELECT 'AB' FROM SO", {{"ABC"}}},
      {"SELECT COALESCE(C, C) AS X FROM SO INTERSECT SELECT V FROM SO", {{"ab"}, {"abc"}}},
      {"SELECT CASE WHEN I > 0 THEN C END AS X FROM SO UNION SELECT 'abc' FROM SO", {{"ab"}, {"abc"}}},
      {"SELECT CAST(V AS CHAR(4)) AS X FROM SO EXCEPT SELECT C FROM SO", {}},
      {"SELECT V AS X FROM SO UNION SELECT C FROM SO", {{"ab"}, {"abc"}}},
      {"SELECT S AS X FROM SOV UNION SELECT 'ab' FROM SO UNION SELECT 'ab ' FROM SO", {{"ab"}, {"abc"}}},
      {"SELECT UPPER(G) AS X FROM SO INTERSECT SELECT 'AB' FROM SO", {{"AB"}}},
      {"SELECT X FROM (SELECT S AS X FROM SOV) Q EXCEPT SELECT 'abc' FROM SO", {{"ab"}}},
      // LTRIM of a CHAR(n) keeps its padding, which does not count ('ab    ' and 'ab   ' of 'ab', ' ab').
      {"SELECT LTRIM(C) AS X FROM SL UNION SELECT LTRIM(C) FROM SL", {{"ab"}}},
      {"SELECT LTRIM(C) AS X FROM SL UNION SELECT 'ab' FROM SO", {{"ab"}}},
      {"SELECT LTRIM(C) AS X FROM SL INTERSECT SELECT 'ab' FROM SO", {{"ab"}}},
      {"SELECT LTRIM(C) AS X FROM SL EXCEPT SELECT 'ab' FROM SO", {}},
      {"SELECT 'ab' AS X FROM SO EXCEPT SELECT LTRIM(C) FROM SL", {}},
      {"SELECT LTRIM(C) AS X FROM SL UNION ALL SELECT 'ab' FROM SO", {{"ab"}, {"ab"}, {"ab"}, {"ab"}, {"ab"}}},
      // A CASE or COALESCE of CHAR(n) values and string constants compares as those CHAR(n) values.
      {"SELECT COALESCE(UPPER(C), 'Q') AS X FROM SO UNION SELECT 'AB' FROM SO", {{"AB"}, {"ABC"}}},
      {"SELECT CASE WHEN I = 1 THEN C ELSE 'zz' END AS X FROM SO UNION SELECT 'ab' FROM SO", {{"ab"}, {"zz"}}},
      {"SELECT 'abc' AS X FROM SO INTERSECT SELECT COALESCE(C, 'x') FROM SO", {{"abc"}}},
      // Beside a VARCHAR column the blanks count, as that column's do.
      {"SELECT COALESCE(C, V) AS X FROM SO UNION SELECT 'ab' FROM SO", {{"ab"}, {"ab"}, {"abc"}}},
      // UNION ALL keeps every row; VARCHAR values compare with their blanks.
      {"SELECT S AS X FROM SOV UNION ALL SELECT 'abc' FROM SO", {{"ab"}, {"ab"}, {"abc"}, {"abc"}, {"abc"}, {"abc"}}},
      {"SELECT V AS X FROM SO UNION SELECT 'ab' FROM SO", {{"ab"}, {"ab"}, {"abc"}}},
  };
  for (const Case& c : cases) {
    const std::string sql = std::string("SELECT RTRIM(X) FROM (") + c.compound + ") Q ORDER BY 1";
    EXPECT_EQ(run(sql), c.rows) << sql << "\n -> " << translate(db_, session_, sql.c_str(), -1).statements.back();
  }
  // An empty string and a blank are two VARCHAR values, in either order (a blank met first too) in the
  // temporary index a compound or an IN list is built on.
  run("CREATE TABLE SE (C CHAR(1), V VARCHAR(3))");
  run("INSERT INTO SE VALUES (' ', ' '), (' ', ''), (' ', ' ')");
  const std::pair<const char*, const char*> blanks[] = {
      {"SELECT COUNT(*) FROM (SELECT V FROM SE UNION SELECT V FROM SE) Q", "2"},
      {"SELECT COUNT(*) FROM (SELECT V FROM SE INTERSECT SELECT V FROM SE) Q", "2"},
      {"SELECT COUNT(*) FROM (SELECT V FROM SE EXCEPT SELECT V FROM SE) Q", "0"},
      {"SELECT COUNT(*) FROM SE WHERE V IN (' ', '', 'a', 'b', 'c', 'd')", "3"},
      {"SELECT COUNT(*) FROM SE WHERE V IN (SELECT V FROM SE)", "3"},
  };
  for (const auto& [query, count] : blanks) EXPECT_EQ(run(query), (Rows{{count}})) << query;
  EXPECT_EQ(run("VALUES ' ', '' UNION VALUES ' ', ''").size(), 2u);
  EXPECT_EQ(run("SELECT RTRIM(S), I FROM SOV UNION SELECT 'ab', 1 FROM SO ORDER BY 2"),
            (Rows{{"ab", "1"}, {"ab", "2"}, {"abc", "3"}}));
  EXPECT_EQ(run("SELECT COUNT(*) FROM (SELECT * FROM SOV UNION SELECT 'ab', 1 FROM SO) Q"), (Rows{{"3"}}));
  // A column of CHAR(n) or GRAPHIC(n) values only has each value padded to n, as its column would.
  EXPECT_EQ(run("SELECT X || '|' FROM (SELECT SUBSTR(C, 1, 2) AS X FROM SO UNION SELECT SUBSTR(C, 1, 4) FROM SO) Q "
                "ORDER BY 1"),
            (Rows{{"ab  |"}, {"abc |"}}));
  EXPECT_EQ(run("SELECT X || '|' FROM (SELECT CAST(V AS GRAPHIC(2)) AS X FROM SO INTERSECT SELECT G FROM SO) Q"),
            (Rows{{"ab |"}}));
  run("CREATE VIEW SOU AS SELECT SUBSTR(C, 1, 2) AS X FROM SO UNION SELECT SUBSTR(C, 1, 4) FROM SO");
  EXPECT_EQ(run("SELECT TYPENAME, LENGTH FROM SYSCAT.COLUMNS WHERE TABNAME = 'SOU'"), (Rows{{"CHARACTER", "4"}}));
  EXPECT_EQ(run("SELECT X FROM SOU ORDER BY 1"), (Rows{{"ab  "}, {"abc "}}));
}

// Binary strings concatenated (BLOBs, bit data, binary constants) give a binary string of all their
// bytes, a zero byte too; SQLite would give a text, whose LENGTH stops at the first zero byte.
// TRIM, LTRIM and RTRIM take blanks off, or with a second argument each of its characters (a multi-byte
// character whole, a byte of a binary string); NULL for a NULL argument.
TEST_F(DialectTest, TrimTakesOffBlanksOrTheCharactersItIsGiven) {
  EXPECT_EQ(run("VALUES (RTRIM('abxx', 'x'), LTRIM('xyab', 'yx'), TRIM('\xC3\xA9\xC3\xA9z\xC3\xA9', '\xC3\xA9'), "
                "RTRIM('ab  '), LTRIM('  ab'), TRIM('  a  '), TRIM('aa', 'a'), COALESCE(RTRIM('ab', NULL), 'null'))"),
            (Rows{{"ab", "ab", "z", "ab", "ab", "a", "", "null"}}));
  EXPECT_EQ(run("VALUES HEX(RTRIM(x'414100', x'00'))"), (Rows{{"4141"}}));
}

TEST_F(DialectTest, ConcatenatedBinaryStringsAreBinaryStrings) {
  run("CREATE TABLE BC (ID INTEGER, B BLOB(10), C BLOB(5), F CHAR(2) FOR BIT DATA, V VARCHAR(4) FOR BIT DATA)");
  run("INSERT INTO BC VALUES (1, x'0102', x'00ff', x'4100', x'ff')");
  struct Case {
    const char* expression;
    const char* hex;
    const char* length;
  };
  const Case cases[] = {
      {"B || C", "010200FF", "4"},
      {"C || B || C", "00FF010200FF", "6"},
      {"B CONCAT x'0003'", "01020003", "4"},
      {"x'00' || C", "0000FF", "3"},
      {"F || V", "4100FF", "3"},
      {"x'0001' || x'00'", "000100", "3"},
  };
  for (const Case& c : cases) {
    const std::string e = c.expression;
    EXPECT_EQ(run("SELECT HEX(" + e + "), LENGTH(" + e + ") FROM BC"), (Rows{{c.hex, c.length}}))
        << e;
  }
  EXPECT_EQ(run("SELECT ID FROM BC WHERE B || C = x'010200ff'"), (Rows{{"1"}}));
  run("INSERT INTO BC (ID, B) SELECT 2, C || B FROM BC WHERE ID = 1");
  EXPECT_EQ(run("SELECT HEX(B), LENGTH(B) FROM BC WHERE ID = 2"), (Rows{{"00FF0102", "4"}}));
  // A BLOB of the two lengths together.
  run("CREATE VIEW BCV AS SELECT B || C AS BB, B || x'03' AS BX FROM BC");
  EXPECT_EQ(run("SELECT COLNAME, TYPENAME, LENGTH FROM SYSCAT.COLUMNS WHERE TABNAME = 'BCV' ORDER BY COLNO"),
            (Rows{{"BB", "BLOB", "15"}, {"BX", "BLOB", "11"}}));
  // A BLOB joins no character or graphic string, number or datetime (bit data is a character string, and
  // joins a character string); a NULL or a marker beside it takes its type.
  run("CREATE TABLE BT (T VARCHAR(5), G VARGRAPHIC(5), N INTEGER, D DATE)");
  for (const char* refused : {"B || 'x'", "'x' || B", "B || T", "T CONCAT B", "CONCAT(B, 'x')", "B || G",
                              "B || N", "5 || B", "B || D", "B || x'01' || 'x'", "(F || 'x') || B",
                              // a BLOB beside a binary constant is still a BLOB
                              "COALESCE(B, x'00') || 'x'", "VALUE(B, x'00') || 'x'", "IFNULL(B, x'00') || 'x'",
                              "T || COALESCE(x'00', B)", "COALESCE(B, x'00', F) || 'x'"}) {
    const std::string sql = std::string("SELECT ") + refused + " FROM BC, BT";
    EXPECT_EQ(rejected(sql).sqlstate, "42884") << sql;
  }
  // The message shows the function form as it is written.
  const Translation concat = rejected("SELECT CONCAT(COALESCE(B, B), 'x') FROM BC");
  EXPECT_EQ(concat.sqlstate, "42884");
  EXPECT_NE(concat.message.find("\"CONCAT ( COALESCE ( B , B ) , 'x' )\""), std::string::npos) << concat.message;
  EXPECT_EQ(run("SELECT HEX(COALESCE(B, x'00') || x'03'), HEX(COALESCE(NULLIF(B, B), x'00') || C), "
                "LENGTH(VALUE(B, x'00')) FROM BC WHERE ID = 1"),
            (Rows{{"010203", "0000FF", "2"}}));
  EXPECT_EQ(run("SELECT HEX(F || 'x'), HEX(x'41' || 'x'), CASE WHEN B || NULL IS NULL THEN 'n' END FROM BC "
                "WHERE ID = 1"),
            (Rows{{"410078", "4178", "n"}}));
}

// A REAL made a character string (CAST to a character or graphic type, CHAR) is the text the REAL is
// shown as: the shortest digits that read back as the same single, not its double's 15 digits.
TEST_F(DialectTest, ARealMadeATextIsItsShortestSingleDigits) {
  run("CREATE TABLE RT (ID INTEGER, R REAL)");
  // The singles nearest 0.1, 1/3, -2.5, 1e10 and 16777217 (2^24 + 1, which no single holds).
  run("INSERT INTO RT VALUES (1, 0.1), (2, 0.3333333333), (3, -2.5), (4, 1e10), (5, 16777217), (6, NULL)");
  const Rows shown{{"0.1"}, {"0.33333334"}, {"-2.5"}, {"1e+10"}, {"16777216"}, {"<null>"}};
  for (const char* text : {"CAST(R AS VARCHAR(20))", "RTRIM(CAST(R AS CHAR(20)))", "RTRIM(CHAR(R))",
                           "CAST(R AS CLOB(1K))", "RTRIM(CAST(R AS GRAPHIC(12)))", "CAST(Q.R AS VARCHAR(20))", "Q.R || ''"}) {
    EXPECT_EQ(run(std::string("SELECT ") + text + " FROM (SELECT ID, R FROM RT) Q ORDER BY ID"), shown) << text;
  }
  EXPECT_EQ(run("SELECT ID FROM RT WHERE CAST(R AS VARCHAR(10)) = '0.1' OR CHAR(R) = '-2.5' ORDER BY ID"),
            (Rows{{"1"}, {"3"}}));
  // A DOUBLE keeps its own text.
  EXPECT_EQ(run("SELECT CAST(R * 1 AS VARCHAR(30)) FROM RT WHERE ID = 3"), (Rows{{"-2.5"}}));
  // Assigned to a character or graphic column (an implicit cast), by UPDATE and by INSERT ... SELECT.
  run("CREATE TABLE RC (ID INTEGER, R REAL, C CHAR(20), V VARCHAR(20), G VARGRAPHIC(20), L CLOB(1K))");
  run("INSERT INTO RC (ID, R) SELECT ID, R FROM RT");
  const char* const columns[] = {"RTRIM(C)", "V", "G", "L"};
  run("UPDATE RC SET C = R, V = R, G = R, L = R");
  for (const char* c : columns) EXPECT_EQ(run(std::string("SELECT ") + c + " FROM RC ORDER BY ID"), shown) << "UPDATE " << c;
  run("DELETE FROM RC");
  run("INSERT INTO RC (ID, C, V, G, L) SELECT ID, R, R, R, R FROM RT");
  for (const char* c : columns) EXPECT_EQ(run(std::string("SELECT ") + c + " FROM RC ORDER BY ID"), shown) << "INSERT " << c;
  run("DELETE FROM RC");
  run("INSERT INTO RC (ID, V, C) VALUES (1, CAST(0.1 AS REAL), CAST(-2.5 AS REAL))");
  EXPECT_EQ(run("SELECT V, RTRIM(C) FROM RC"), (Rows{{"0.1", "-2.5"}}));
  // The double a REAL is computed into keeps the double's own text.
  run("UPDATE RC SET V = CAST(0.1 AS REAL) * 1E0");
  EXPECT_EQ(run("SELECT V FROM RC"), (Rows{{"0.10000000149011612"}}));
}

// A DOUBLE made a character string, by a cast, CHAR, a concatenation or an assignment to a character column, is the text
// it is shown as: the shortest digits that read back as the same double (Python's repr of a float), in
// the plain form where that is not longer, where SQLite would keep 15 digits (0.3, 1.0e+20).
TEST_F(DialectTest, ADoubleMadeATextIsTheTextItIsShownAs) {
  run("CREATE TABLE DT (ID INTEGER, F DOUBLE)");
  run("INSERT INTO DT VALUES (1, 0.1E0), (2, 0.30000000000000004E0), (3, 1E0 / 3E0), (4, 1E-300), (5, 5E-324), "
      "(6, 1.7976931348623157E308), (7, 9007199254740994E0), (8, 123456789012345680000E0), (9, 1E20), (10, NULL)");
  // 2^53 + 2 and 123456789012345680000 are whole numbers, shown whole: the second by its shortest digits
  // (repr 1.2345678901234568e+20), not by its binary value 123456789012345683968.
  const Rows shown{{"0.1"},    {"0.30000000000000004"},     {"0.3333333333333333"}, {"1e-300"}, {"5e-324"},
                   {"1.7976931348623157e+308"}, {"9007199254740994"}, {"123456789012345680000"}, {"1e+20"}, {"<null>"}};
  for (const char* text : {"CAST(F AS VARCHAR(40))", "RTRIM(CAST(F AS CHAR(40)))", "RTRIM(CHAR(F))", "CAST(F AS CLOB(1K))",
                           "RTRIM(CAST(F AS GRAPHIC(30)))", "CAST(F AS VARGRAPHIC(30))", "CAST(F AS LONG VARCHAR)",
                           "F || ''", "SUBSTR('x' CONCAT (F * 1), 2)", "RTRIM(F)", "TRIM(F)", "LOWER(F)",
                           "SUBSTR(F, 1)", "REPLACE(F, 'z', 'y')", "\"RTRIM\"(F)", "\"TRIM\"(F)", "\"LCASE\"(F)",
                           "\"REPLACE\"(F, 'z', 'y')"}) {
    EXPECT_EQ(run(std::string("SELECT ") + text + " FROM DT ORDER BY ID"), shown) << text;
  }
  // A function of character strings takes the same text in a view's column.
  run("CREATE VIEW DTV AS SELECT ID, RTRIM(F) AS T, LOWER(F * 1) AS L FROM DT");
  EXPECT_EQ(run("SELECT T FROM DTV ORDER BY ID"), shown);
  EXPECT_EQ(run("SELECT L FROM DTV ORDER BY ID"), shown);
  // Each text reads back as the same double.
  EXPECT_EQ(run("SELECT COUNT(*) FROM DT WHERE CAST(CAST(F AS VARCHAR(40)) AS DOUBLE) = F"), (Rows{{"9"}}));
  EXPECT_EQ(run("SELECT CAST(-0E0 AS VARCHAR(9)), RTRIM(CHAR(-0E0)) FROM DT WHERE ID = 1"), (Rows{{"-0", "-0"}}));

  // Written to character columns of every kind, by each statement that writes one.
  const char* const columns = "(ID INTEGER, V VARCHAR(40), C CHAR(30), G VARGRAPHIC(30), L CLOB(1K), P GRAPHIC(30))";
  const char* const read = "SELECT V, RTRIM(C), G, L, RTRIM(P) FROM DC ORDER BY ID";
  Rows each;
  for (const auto& row : shown) each.push_back(Rows::value_type(5, row[0]));
  const std::vector<std::vector<std::string>> writes{
      {"INSERT INTO DC SELECT ID, F, F, F, F, F FROM DT"},
      {"INSERT INTO DC (ID) SELECT ID FROM DT", "UPDATE DC SET V = (SELECT F FROM DT WHERE DT.ID = DC.ID), "
                                                 "C = (SELECT F FROM DT WHERE DT.ID = DC.ID), G = (SELECT F FROM DT "
                                                 "WHERE DT.ID = DC.ID), L = (SELECT F FROM DT WHERE DT.ID = DC.ID), "
                                                 "P = (SELECT F FROM DT WHERE DT.ID = DC.ID)"},
      {"INSERT INTO DC (ID) SELECT ID FROM DT",
       "UPDATE DC SET (V, C, G, L, P) = (SELECT F, F, F, F, F FROM DT WHERE DT.ID = DC.ID)"},
  };
  for (const auto& statements : writes) {
    run(std::string("CREATE TABLE DC ") + columns);
    for (const std::string& statement : statements) run(statement);
    EXPECT_EQ(run(read), each) << statements.back();
    run("DROP TABLE DC");
  }
  run(std::string("CREATE TABLE DC ") + columns);
  run("INSERT INTO DC VALUES (1, 0.1E0 * 3, 1E0 / 3E0, 1E20, 5E-324, 9007199254740992E0 + 2)");
  EXPECT_EQ(run(read), (Rows{{"0.30000000000000004", "0.3333333333333333", "1e+20", "5e-324", "9007199254740994"}}));
  run("UPDATE DC SET V = 1E0 / 3E0, C = 0.1E0 * 3, G = 1.7976931348623157E308, L = 1E-300, P = 1E20");
  EXPECT_EQ(run(read), (Rows{{"0.3333333333333333", "0.30000000000000004", "1.7976931348623157e+308", "1e-300", "1e+20"}}));
  // A decimal constant keeps its digits.
  run("UPDATE DC SET V = 1.10, C = 2.50");
  EXPECT_EQ(run("SELECT V, RTRIM(C) FROM DC"), (Rows{{"1.10", "2.50"}}));
}

// A VARCHAR beside a CHAR(n) or GRAPHIC(n) column compares blank-padded whichever side each stands on:
// 'ab' equals a CHAR(6) 'ab    '.
TEST_F(DialectTest, TextBesideAFixedLengthColumnComparesBlankPaddedOnEitherSide) {
  run("CREATE TABLE CV (ID INTEGER, C CHAR(6), V VARCHAR(10), G GRAPHIC(4), VG VARGRAPHIC(4))");
  run("INSERT INTO CV VALUES (1, 'ab', 'ab', 'ab', 'ab'), (2, 'ab', 'ab ', 'ab', 'ab '), (3, 'cd', 'zz', 'cd', 'zz')");
  struct Case {
    const char* condition;
    Rows ids;
  };
  const Rows both{{"1"}, {"2"}}, all{{"1"}, {"2"}, {"3"}}, third{{"3"}}, none{};
  const Case cases[] = {
      {"V = C", both},
      {"C = V", both},
      {"V <> C", third},
      {"V < C", none},
      {"V <= C", both},
      {"V > C", third},
      {"V BETWEEN C AND C", both},
      {"C BETWEEN V AND V", both},
      {"V IN (C, 'zz')", all},
      {"V NOT IN (C, 'zz')", none},
      {"V IN (SELECT C FROM CV)", both},
      {"V NOT IN (SELECT C FROM CV)", third},
      {"(V, ID) IN (SELECT C, ID FROM CV)", both},
      {"(V, ID) = (C, ID)", both},
      {"V || '' = C", both},
      {"SUBSTR(V, 1) = C", both},
      {"EXISTS (SELECT 1 FROM CV X WHERE CV.V = X.C AND X.ID = CV.ID)", both},
      {"VG = G", both},
      {"G = VG", both},
      {"VG <> G", third},
      {"VG IN (SELECT G FROM CV)", both},
      // A VARCHAR beside a text or another VARCHAR, and a CHAR column beside a text, as before.
      {"V = 'ab'", Rows{{"1"}}},
      {"V = V || ' '", none},
      {"C = 'ab'", both},
      {"'ab' = C", both},
      {"C = C", all},
  };
  for (const Case& c : cases) {
    const std::string sql = std::string("SELECT ID FROM CV WHERE ") + c.condition + " ORDER BY ID";
    EXPECT_EQ(run(sql), c.ids) << sql << "\n -> " << translate(db_, session_, sql.c_str(), -1).statements.back();
  }
  // A VARCHAR key against a CHAR code table: a join's ON, IN, EXISTS and NOT EXISTS.
  run("CREATE TABLE CODES (CODE CHAR(6))");
  run("CREATE TABLE ORD (ID INTEGER, CODE VARCHAR(10))");
  run("INSERT INTO CODES VALUES ('ab'), ('cd')");
  run("INSERT INTO ORD VALUES (1, 'ab'), (2, 'cd'), (3, 'zz')");
  const Rows found{{"1"}, {"2"}};
  EXPECT_EQ(run("SELECT ID FROM ORD WHERE CODE IN (SELECT CODE FROM CODES) ORDER BY 1"), found);
  EXPECT_EQ(run("SELECT O.ID FROM ORD O JOIN CODES C ON O.CODE = C.CODE ORDER BY 1"), found);
  EXPECT_EQ(run("SELECT O.ID FROM ORD O JOIN CODES C ON C.CODE = O.CODE ORDER BY 1"), found);
  EXPECT_EQ(run("SELECT ID FROM ORD O WHERE EXISTS (SELECT 1 FROM CODES C WHERE O.CODE = C.CODE) ORDER BY 1"), found);
  EXPECT_EQ(run("SELECT ID FROM ORD O WHERE NOT EXISTS (SELECT 1 FROM CODES C WHERE O.CODE = C.CODE)"), (Rows{{"3"}}));
  // Columns of one kind, and a VARCHAR beside a text, are written as they are (their indexes serve).
  for (const char* sql : {"SELECT ID FROM CV WHERE V = 'ab'", "SELECT ID FROM CV WHERE C = 'ab'",
                          "SELECT X.ID FROM CV X JOIN CV Y ON X.C = Y.C", "SELECT X.ID FROM CV X JOIN CV Y ON X.V = Y.V"}) {
    EXPECT_EQ(translate(db_, session_, sql, -1).statements.back().find("COLLATE"), std::string::npos) << sql;
  }
}

// DECIMAL values keep every digit up to 31 and their scale, compare and sort by value and sum exactly.
TEST_F(DialectTest, DecimalValuesAreExact) {
  run("CREATE TABLE M (K INTEGER, D DECIMAL(31, 2), S DECIMAL(10, 2), Z DECIMAL(5) NOT NULL WITH DEFAULT 7)");
  run("INSERT INTO M (K, D, S) VALUES (1, 12345678901234567890123456.78, 1200.50)");
  run("INSERT INTO M (K, D, S) VALUES (2, ?, ?)", {"-12345678901234567890123456.70", " 3 "});
  run("INSERT INTO M (K, D, S) VALUES (3, 0.1, -0.005), (4, 9, 10), (5, NULL, 1e2)");
  run("INSERT INTO M (K, D, S) SELECT K + 10, S, S * 2 FROM M WHERE K = 1");
  EXPECT_EQ(run("SELECT K, D, S, Z FROM M ORDER BY K"),
            (Rows{{"1", "12345678901234567890123456.78", "1200.50", "7"},
                  {"2", "-12345678901234567890123456.70", "3.00", "7"},
                  {"3", "0.10", "0.00", "7"},
                  {"4", "9.00", "10.00", "7"},
                  {"5", "<null>", "100.00", "7"},
                  {"11", "1200.50", "2401.00", "7"}}));
  // Sorted and compared by value, not as text; exact sums keep the scale.
  EXPECT_EQ(run("SELECT K FROM M ORDER BY D DESC, K"), (Rows{{"1"}, {"11"}, {"4"}, {"3"}, {"2"}, {"5"}}));
  EXPECT_EQ(run("SELECT K FROM M WHERE S > 9.5 AND S < 1200.5 ORDER BY K"), (Rows{{"4"}, {"5"}}));
  EXPECT_EQ(run("SELECT K FROM M WHERE D = 12345678901234567890123456.78"), (Rows{{"1"}}));
  EXPECT_EQ(run("SELECT K FROM M WHERE D = 12345678901234567890123456.77"), Rows{});
  EXPECT_EQ(run("SELECT SUM(D), SUM(S), MAX(S), MIN(D), COUNT(DISTINCT Z) FROM M"),
            (Rows{{"1209.68", "3714.50", "2401.00", "-12345678901234567890123456.70", "1"}}));
  EXPECT_EQ(run("SELECT SUM(D) FROM M WHERE K IN (1, 4)"), (Rows{{"12345678901234567890123465.78"}}));
  EXPECT_EQ(run("SELECT SUM(K), SUM(K * 0.5) FROM M WHERE K < 3"), (Rows{{"3", "1.5"}}));
  run("UPDATE M SET S = S + 1, D = '-0.001' WHERE K = 4");
  EXPECT_EQ(run("SELECT D, S FROM M WHERE K = 4"), (Rows{{"0.00", "11.00"}}));
  run("ALTER TABLE M ADD COLUMN A DECIMAL(4, 3) NOT NULL WITH DEFAULT 1.5");
  run("ALTER TABLE M ADD COLUMN B DECIMAL(4, 1) NOT NULL WITH DEFAULT");
  EXPECT_EQ(run("SELECT DISTINCT A, B FROM M"), (Rows{{"1.500", "0.0"}}));

  // Negative literals of more than 15 digits keep every digit in INSERT, UPDATE and WHERE; a minus
  // between two operands still subtracts.
  run("CREATE TABLE N (K INTEGER, D DECIMAL(31, 2))");
  run("INSERT INTO N VALUES (1, -12345678901234567.89), (2, -5), (3, 1-2)");
  EXPECT_EQ(run("SELECT K, D FROM N ORDER BY K"),
            (Rows{{"1", "-12345678901234567.89"}, {"2", "-5.00"}, {"3", "-1.00"}}));
  run("UPDATE N SET D = -98765432109876543.21 WHERE K = 2");
  EXPECT_EQ(run("SELECT D FROM N WHERE K = 2"), (Rows{{"-98765432109876543.21"}}));
  EXPECT_EQ(run("SELECT K FROM N WHERE D = -12345678901234567.89"), (Rows{{"1"}}));
  EXPECT_EQ(run("SELECT K FROM N WHERE D IN (-98765432109876543.21, -1)"), (Rows{{"2"}, {"3"}}));
  EXPECT_EQ(run("SELECT K FROM N WHERE K -1 = 0"), (Rows{{"1"}}));

  // Out of range or not a number: the statement fails and writes nothing.
  struct Bad {
    const char* sql;
    const char* state;
  } const bad[] = {{"INSERT INTO M (K, S) VALUES (6, 123456789)", "22003"},
                   {"UPDATE M SET Z = 100000 WHERE K = 1", "22003"},
                   {"INSERT INTO M (K, S) VALUES (6, 'ten')", "22018"}};
  for (const Bad& b : bad) {
    Translation t = translate(db_, session_, b.sql, -1);
    ASSERT_TRUE(t.ok) << b.sql;
    ASSERT_NE(sqlite3_exec(db_, t.statements[0].c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << b.sql;
    EXPECT_EQ(std::string(sqlite3_errmsg(db_)).substr(0, 5), b.state) << b.sql << ": " << sqlite3_errmsg(db_);
  }
  // A binary string is no number of any kind: refused when the statement is prepared.
  const Translation binary = translate(db_, session_, "INSERT INTO M (K, S) VALUES (6, x'01')", -1);
  EXPECT_FALSE(binary.ok);
  EXPECT_EQ(binary.sqlstate, "42821") << binary.message;
  EXPECT_EQ(run("SELECT COUNT(*) FROM M WHERE K = 6 OR Z <> 7"), (Rows{{"0"}}));

  // Distinct types store their values as their source type does.
  run("CREATE DISTINCT TYPE MONEY AS DECIMAL(31, 2) WITH COMPARISONS");
  run("CREATE DISTINCT TYPE CODE AS CHAR(4) WITH COMPARISONS");
  run("CREATE TABLE U (C CODE, M MONEY)");
  run("INSERT INTO U VALUES ('ab', 12345678901234567890123456.7)");
  run("ALTER TABLE U ADD COLUMN N MONEY");
  run("UPDATE U SET N = 5");
  EXPECT_EQ(run("SELECT '[' || C || ']', M, N FROM U WHERE C = 'ab'"),
            (Rows{{"[ab  ]", "12345678901234567890123456.70", "5.00"}}));
}

// Every form of INSERT stores CHAR and DECIMAL values in the same form: literals and markers, one row or
// several, with or without a column list (in any order), rows from a query, numbers written to a CHAR
// column, and columns left to their defaults.
TEST_F(DialectTest, EveryInsertFormStoresTheNormalForm) {
  run("CREATE TABLE F (K INTEGER, C CHAR(4), D DECIMAL(6, 2), V VARCHAR(4), E CHAR(3) NOT NULL WITH DEFAULT, "
      "G DECIMAL(5, 1) NOT NULL WITH DEFAULT 2.25, H CHAR(5) WITH DEFAULT 'h')");
  run("CREATE TABLE SRC (K INTEGER, T VARCHAR(10), N DOUBLE)");
  run("INSERT INTO SRC VALUES (1, 'ab', 1.005), (2, NULL, -3)");
  struct Case {
    const char* sql;
    std::vector<std::string> params;
  } const cases[] = {
      {"INSERT INTO F (K, C, D, V) VALUES (1, 'a', 1.5, 'v')", {}},
      {"INSERT INTO F VALUES (2, 'b', 2, 'v ', 'e', 7, 'hh')", {}},
      {"INSERT INTO F (D, K, C) VALUES (?, ?, ?)", {"3.456", "3", "c"}},
      {"INSERT INTO F (K, C, D) VALUES (4, 'd', -0.5), (5, (SELECT T FROM SRC WHERE K = 1), ?)", {"1e1"}},
      {"INSERT INTO F (K, C, D) VALUES (6, 7, 8.25), (7, 2.5, NULL)", {}},
      {"INSERT INTO F (K, C, D) SELECT K + 10, T, N FROM SRC", {}},
      {"INSERT INTO F SELECT K + 20, T, N, T, T, N, T FROM SRC WHERE K = 1", {}},
      {"INSERT INTO F (C, K) SELECT T, K + 30 FROM SRC WHERE K = ? ORDER BY 1 FETCH FIRST 1 ROW ONLY", {"1"}},
      {"INSERT INTO F (K) VALUES (50)", {}},
      {"INSERT INTO F (C, K) SELECT 'u', 51 FROM SRC WHERE K = 1 UNION ALL SELECT ?, 52 FROM SRC WHERE K = 1", {"v"}},
  };
  for (const Case& c : cases) run(c.sql, c.params);
  EXPECT_EQ(run("SELECT K, '[' || C || ']', D, '[' || V || ']', '[' || E || ']', G, '[' || H || ']' FROM F ORDER BY K"),
            (Rows{{"1", "[a   ]", "1.50", "[v]", "[   ]", "2.2", "[h    ]"},
                  {"2", "[b   ]", "2.00", "[v ]", "[e  ]", "7.0", "[hh   ]"},
                  {"3", "[c   ]", "3.45", "<null>", "[   ]", "2.2", "[h    ]"},
                  {"4", "[d   ]", "-0.50", "<null>", "[   ]", "2.2", "[h    ]"},
                  {"5", "[ab  ]", "10.00", "<null>", "[   ]", "2.2", "[h    ]"},
                  {"6", "[7   ]", "8.25", "<null>", "[   ]", "2.2", "[h    ]"},
                  {"7", "[2.5 ]", "<null>", "<null>", "[   ]", "2.2", "[h    ]"},
                  {"11", "[ab  ]", "1.00", "<null>", "[   ]", "2.2", "[h    ]"},
                  {"12", "<null>", "-3.00", "<null>", "[   ]", "2.2", "[h    ]"},
                  {"21", "[ab  ]", "1.00", "[ab]", "[ab ]", "1.0", "[ab   ]"},
                  {"31", "[ab  ]", "<null>", "<null>", "[   ]", "2.2", "[h    ]"},
                  {"50", "<null>", "<null>", "<null>", "[   ]", "2.2", "[h    ]"},
                  {"51", "[u   ]", "<null>", "<null>", "[   ]", "2.2", "[h    ]"},
                  {"52", "[v   ]", "<null>", "<null>", "[   ]", "2.2", "[h    ]"}}));

  // What fails still fails, and writes nothing.
  struct Bad {
    const char* sql;
    const char* state;
  } const bad[] = {{"INSERT INTO F (K, C) VALUES (60, 'abcde')", "22001"},
                   {"INSERT INTO F (K, D) SELECT 60, 12345 FROM SRC", "22003"},
                   {"INSERT INTO F (K, D) VALUES (60, 1), (61, 'x')", "22018"},
                   {"INSERT INTO F (K, C) VALUES (60)", "42802"},
                   {"INSERT INTO F (K, C) SELECT K FROM SRC", "42802"}};
  for (const Bad& b : bad) {
    Translation t = translate(db_, session_, b.sql, -1);
    ASSERT_TRUE(t.ok) << b.sql;
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db_, t.statements[0].c_str(), -1, &stmt, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    ASSERT_NE(rc, SQLITE_DONE) << b.sql;
    EXPECT_EQ(sqlstateFor(sqlite3_extended_errcode(db_), sqlite3_errmsg(db_)), b.state) << b.sql << ": " << sqlite3_errmsg(db_);
  }
  EXPECT_EQ(run("SELECT COUNT(*) FROM F WHERE K >= 60"), (Rows{{"0"}}));
}

// CAST gives the value a column of the target type would store.
TEST_F(DialectTest, CastsGiveTheStoredFormOfTheirType) {
  run("CREATE TABLE C (T VARCHAR(40), D DECIMAL(31, 3))");
  run("INSERT INTO C VALUES ('12345678901234567890123456.789', 1.5)");
  struct Case {
    const char* expression;
    const char* value;
  } const cases[] = {
      {"CAST(T AS DECIMAL(31, 2))", "12345678901234567890123456.78"},
      {"CAST(D AS DECIMAL(5, 1))", "1.5"},
      {"CAST((D + 1) * 2 AS DECIMAL(4))", "5"},
      {"CAST('ab' AS CHAR(4)) || '|'", "ab  |"},
      {"CAST(CAST(D AS INTEGER) AS VARCHAR(5)) || '|'", "1|"},
      {"CAST(D AS DOUBLE) * 2", "3.0"},
      {"CAST(? AS INTEGER) + 1", "42"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> params;
    if (std::string(c.expression).find('?') != std::string::npos) params.push_back("41");
    EXPECT_EQ(run(std::string("SELECT ") + c.expression + " FROM C", params), (Rows{{c.value}})) << c.expression;
  }
  for (const char* bad : {"SELECT CAST(D) FROM C", "SELECT CAST(D AS) FROM C", "SELECT CAST(D AS DECIMAL(40)) FROM C",
                          "SELECT CAST(D AS NOSUCHTYPE) FROM C", "SELECT CAST(D AS INTEGER FROM C"}) {
    EXPECT_FALSE(translate(db_, session_, bad, -1).ok) << bad;
  }
  // A decimal cast orders and compares by value as a DECIMAL column does, also through a view.
  run("CREATE TABLE DV (A INTEGER)");
  run("INSERT INTO DV VALUES (9), (10), (-1), (100)");
  run("CREATE VIEW DVV AS SELECT CAST(A AS DECIMAL(9, 3)) AS A FROM DV");
  const struct {
    const char* query;
    Rows rows;
  } ordered[] = {
      {"SELECT A FROM DVV ORDER BY A", {{"-1.000"}, {"9.000"}, {"10.000"}, {"100.000"}}},
      {"SELECT MAX(A), MIN(A) FROM DVV", {{"100.000", "-1.000"}}},
      {"SELECT COUNT(*) FROM DVV WHERE A > 50", {{"1"}}},
      {"SELECT COUNT(*) FROM DVV WHERE 50 < A", {{"1"}}},
      {"SELECT COUNT(*) FROM DVV WHERE A = 10", {{"1"}}},
      {"SELECT COUNT(*) FROM DVV WHERE A IN (10, 9.0)", {{"2"}}},
      {"SELECT COUNT(*) FROM DVV WHERE A BETWEEN 9.5 AND 100", {{"2"}}},
      {"SELECT A FROM DV ORDER BY CAST(A AS DECIMAL(9, 3)) DESC", {{"100"}, {"10"}, {"9"}, {"-1"}}},
      {"SELECT COUNT(*) FROM DV WHERE CAST(A AS DECIMAL(9, 3)) = 10", {{"1"}}},
  };
  for (const auto& c : ordered) EXPECT_EQ(run(c.query), c.rows) << c.query;
  // The number a cast function makes of a datetime, in the VALUES rows of an INSERT (typed for their
  // columns as well as alone): the datetime's digits, read once.
  run("CREATE TABLE DN (N DECIMAL(20, 6), I INTEGER, B BIGINT)");
  run("INSERT INTO DN VALUES (DECIMAL(TIMESTAMP('2024-02-29-13.45.30.000001')), INTEGER(TIME('13:45:30')), "
      "BIGINT(DATE('2024-02-29'))), (DEC(DATE('2000-01-01'), 9, 1), INT(DATE('1999-12-31')), BIGINT(TIME('00:00:01')))");
  EXPECT_EQ(run("SELECT N, I, B FROM DN ORDER BY I"),
            (Rows{{"20240229134530.000001", "134530", "20240229"}, {"20000101.000000", "19991231", "1"}}));
}

// Every condition of a searched CASE compares as it would alone, those after the first WHEN too: a
// text beside a number is read as one, a DECIMAL compares by value, a date's text as a date.
TEST_F(DialectTest, EachConditionOfASearchedCaseComparesAsAlone) {
  run("CREATE TABLE SC (I INTEGER, D DECIMAL(5, 2), DT DATE)");
  run("INSERT INTO SC VALUES (3, 1.10, '2020-01-01'), (10, 2.00, '2021-06-30')");
  const struct {
    const char* conditions;
    Rows rows;
  } cases[] = {
      {"WHEN I = 10 THEN 'a' WHEN I + 1 = '4' THEN 'b'", {{"3", "b"}, {"10", "a"}}},
      {"WHEN I + 1 = '11' THEN 'a' WHEN I = '3' THEN 'b'", {{"3", "b"}, {"10", "a"}}},
      {"WHEN I = 10 THEN 'a' WHEN D = 1.1 THEN 'b'", {{"3", "b"}, {"10", "a"}}},
      {"WHEN I = 3 THEN 'a' WHEN DT = '2021-06-30' THEN 'b'", {{"3", "a"}, {"10", "b"}}},
  };
  for (const auto& c : cases) {
    const std::string query = std::string("SELECT I, CASE ") + c.conditions + " END FROM SC ORDER BY I";
    EXPECT_EQ(run(query), c.rows) << query;
  }
}

// A text cast to a shorter character type is cut to its length (a fixed-length result padded to exactly
// it), where a number or a datetime whose text does not fit is refused (22001): cutting would change its
// value.
TEST_F(DialectTest, CastToAShorterCharacterTypeCutsTextAndRefusesNumbers) {
  run("CREATE TABLE S (V VARCHAR(10), C CHAR(6), F DOUBLE, I INTEGER, D DECIMAL(5, 2), R REAL, DT DATE, TM TIME, "
      "TS TIMESTAMP)");
  run("INSERT INTO S VALUES ('abcdef', 'ab', 12345, 12345, 1.5, 0.1, '2024-02-29', '12:00:00', "
      "'2024-02-29 12:00:00')");
  run("CREATE VIEW SV AS SELECT CAST(D AS VARCHAR(3)) AS SD, CAST(TS AS CHAR(10)) AS STS FROM S");
  const struct {
    const char* expression;
    const char* expected;  // the value, or the SQLSTATE when it starts with "22"
  } cases[] = {
      {"CAST(V AS CHAR(3)) || '|'", "abc|"},
      {"CAST(C AS CHAR(3)) || '|'", "ab |"},
      {"CAST(V AS VARCHAR(2)) || '|'", "ab|"},
      {"CAST(V AS VARCHAR(20)) || '|'", "abcdef|"},
      {"CAST(V AS CHAR(8)) || '|'", "abcdef  |"},
      {"CAST(V AS VARGRAPHIC(3)) || '|'", "abc|"},
      {"CAST(V AS GRAPHIC(2)) || '|'", "ab|"},
      {"CAST(C AS GRAPHIC(3)) || '|'", "ab |"},
      {"CAST('h\xC3\xA9llo' AS VARGRAPHIC(2)) || '|'", "h\xC3\xA9|"},
      {"LENGTH(CAST(V AS VARCHAR(3)))", "3"},
      {"CASE WHEN CAST(V AS VARCHAR(3)) = 'abc' THEN 'cut' ELSE 'whole' END", "cut"},
      {"CAST(I AS CHAR(5)) || '|'", "12345|"},
      {"CAST(I AS CHAR(7)) || '|'", "12345  |"},
      {"CAST(I AS CHAR(3))", "22001"},
      {"CAST(I AS VARCHAR(4))", "22001"},
      {"CAST(F AS VARCHAR(3))", "22001"},
      {"CAST(12345 AS GRAPHIC(2))", "22001"},
      {"CAST(-12 AS VARGRAPHIC(2))", "22001"},
      {"CASE WHEN CAST(CAST(NULL AS INTEGER) AS CHAR(1)) IS NULL THEN 'null' END", "null"},
      // A DECIMAL's and a REAL's text as a cast to a long enough type makes it: 1.50 and 0.1.
      {"CAST(D AS CHAR(4)) || '|'", "1.50|"},
      {"CAST(D AS CHAR(6)) || '|'", "1.50  |"},
      {"CAST(D AS CHAR(2))", "22001"},
      {"CAST(D AS VARCHAR(3))", "22001"},
      {"CAST(-D AS VARCHAR(4))", "22001"},
      {"CAST(D + 1 AS VARGRAPHIC(3))", "22001"},
      {"CAST(123.45 AS VARCHAR(3))", "22001"},
      {"CAST(123.45 AS VARCHAR(6))", "123.45"},
      {"CAST(R AS VARCHAR(3))", "0.1"},
      {"CAST(R AS VARCHAR(2))", "22001"},
      {"CAST(R AS CHAR(2))", "22001"},
      // A datetime's text: 10 characters of a date, 8 of a time, 26 of a timestamp.
      {"CAST(DT AS CHAR(10))", "2024-02-29"},
      {"CAST(DT AS VARCHAR(4))", "22001"},
      {"CAST(DATE('2024-02-29') AS CHAR(9))", "22001"},
      {"CAST(TM AS CHAR(8))", "12.00.00"},
      {"CAST(TM AS VARCHAR(7))", "22001"},
      {"CAST(TS AS VARCHAR(26))", "2024-02-29-12.00.00.000000"},
      {"CAST(TS AS VARCHAR(25))", "22001"},
      {"CAST(TS AS GRAPHIC(4))", "22001"},
      {"CAST(TS + 1 DAY AS CHAR(10))", "22001"},
      {"CAST(CAST(NULL AS DATE) AS CHAR(1)) IS NULL", "1"},
      {"CAST(D AS CLOB(2))", "1.50"},
      {"SD", "22001"},
      {"STS", "22001"},
  };
  for (const auto& c : cases) {
    const std::string query = std::string("SELECT ") + c.expression + (c.expression[0] == 'S' ? " FROM SV" : " FROM S");
    EXPECT_EQ(firstValue(query, [](sqlite3_stmt*) {}, "translation ", ""), c.expected)
        << c.expression << "\n -> " << translate(db_, session_, query.c_str(), -1).statements.back();
  }
}

// Text becomes a number only when it is one: blanks around an integer, decimal or exponent form, cut
// toward zero for integer types. Anything else (hexadecimal, "inf", "nan", trailing letters, nothing) is
// 22018, a number beyond the type 22003 — in a cast, a column written by INSERT and by UPDATE alike.
TEST_F(DialectTest, TextBecomesANumberOnlyWhenItIsOne) {
  run("CREATE TABLE Z (K INTEGER, S SMALLINT, I INTEGER, B BIGINT, R REAL, D DOUBLE)");
  run("INSERT INTO Z (K) VALUES (0)");
  struct Case {
    const char* text;
    const char* type;
    const char* column;
    const char* expected;  // the value, or the SQLSTATE when it starts with "22"
  } const cases[] = {
      {" 12 ", "INTEGER", "I", "12"},
      {"+7", "SMALLINT", "S", "7"},
      {"12.9", "INTEGER", "I", "12"},
      {"-12.9", "BIGINT", "B", "-12"},
      {"1e3", "INTEGER", "I", "1000"},
      {"2.5E-1", "DOUBLE", "D", "0.25"},
      {" -3.5 ", "REAL", "R", "-3.5"},
      {"2147483648", "BIGINT", "B", "2147483648"},
      {"5x", "INTEGER", "I", "22018"},
      {"abc", "DOUBLE", "D", "22018"},
      {"0x10", "DOUBLE", "D", "22018"},
      {"0x10", "INTEGER", "I", "22018"},
      {"inf", "DOUBLE", "D", "22018"},
      {"nan", "DOUBLE", "D", "22018"},
      {"", "DOUBLE", "D", "22018"},
      {"  ", "INTEGER", "I", "22018"},
      {"1 2", "INTEGER", "I", "22018"},
      {"1e", "DOUBLE", "D", "22018"},
      {"1e400", "DOUBLE", "D", "22003"},
      {"1e39", "REAL", "R", "22003"},
      {"2147483648", "INTEGER", "I", "22003"},
      {"32768", "SMALLINT", "S", "22003"},
      {"9223372036854775808", "BIGINT", "B", "22003"},
      // Below a type's smallest magnitude: the nearest value the type holds.
      {"1e-400", "DOUBLE", "D", "0.0"},
      {"-1e-401", "DOUBLE", "D", "0.0"},
      {"1e-500", "DOUBLE", "D", "0.0"},
      {"1e-99999999999999999999", "DOUBLE", "D", "0.0"},
      {"4.9e-324", "REAL", "R", "0.0"},
      {"1e-50", "REAL", "R", "0.0"},
      {"1e-500", "INTEGER", "I", "0"},
      {"-1e-500", "BIGINT", "B", "0"},
  };
  auto outcome = [&](const std::string& sql) {
    Translation t = translate(db_, session_, sql.c_str(), -1);
    EXPECT_TRUE(t.ok) << sql;
    std::string value;
    auto keep = [](void* out, int, char** values, char**) {
      *static_cast<std::string*>(out) = values[0] ? values[0] : "<null>";
      return 0;
    };
    for (const std::string& statement : t.statements) {
      if (sqlite3_exec(db_, statement.c_str(), keep, &value, nullptr) != SQLITE_OK) {
        return std::string(sqlite3_errmsg(db_)).substr(0, 5);
      }
    }
    return value;
  };
  // The storage class SQLite holds, read past the dialect (which has no function for it).
  auto stored = [&](const std::string& sql) {
    std::string value;
    auto keep = [](void* out, int, char** values, char**) {
      *static_cast<std::string*>(out) = values[0] ? values[0] : "<null>";
      return 0;
    };
    EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), keep, &value, nullptr), SQLITE_OK) << sql << ": " << sqlite3_errmsg(db_);
    return value;
  };
  for (const Case& c : cases) {
    const std::string literal = "'" + std::string(c.text) + "'";
    EXPECT_EQ(outcome("SELECT CAST(" + literal + " AS " + c.type + ") FROM Z"), c.expected) << c.text << " " << c.type;
    const bool fails = std::string(c.expected).compare(0, 2, "22") == 0;
    EXPECT_EQ(outcome("INSERT INTO Z (K, " + std::string(c.column) + ") VALUES (1, " + literal + ")"),
              fails ? c.expected : "")
        << c.text << " " << c.type;
    EXPECT_EQ(outcome("UPDATE Z SET " + std::string(c.column) + " = " + literal + " WHERE K = 0"),
              fails ? c.expected : "")
        << c.text << " " << c.type;
    if (!fails) {
      EXPECT_EQ(outcome("SELECT DISTINCT " + std::string(c.column) + " FROM Z"), c.expected) << c.text;
      EXPECT_EQ(stored("SELECT DISTINCT typeof(" + std::string(c.column) + ") FROM \"TESTER.Z\""),
                c.column[0] == 'R' || c.column[0] == 'D' ? "real" : "integer");
    }
    run("DELETE FROM Z WHERE K = 1");
    run("UPDATE Z SET S = NULL, I = NULL, B = NULL, R = NULL, D = NULL");
  }
  // Text that is no number is never stored, whichever way it comes: rows of a query and a default.
  run("CREATE TABLE W (T VARCHAR(10))");
  run("INSERT INTO W VALUES ('4'), ('four')");
  EXPECT_EQ(outcome("INSERT INTO Z (K, I) SELECT 2, T FROM W"), "22018");
  EXPECT_EQ(stored("SELECT COUNT(*) FROM \"TESTER.Z\" WHERE K = 2 OR typeof(I) = 'text' OR typeof(D) = 'text'"), "0");
  // Numbers keep what the type holds: a double into an integer column is cut toward zero.
  EXPECT_EQ(outcome("INSERT INTO Z (K, I, D) VALUES (3, 7.9, 4)"), "");
  EXPECT_EQ(outcome("SELECT I || ' ' || D FROM Z WHERE K = 3"), "7 4");
  EXPECT_EQ(stored("SELECT typeof(D) FROM \"TESTER.Z\" WHERE K = 3"), "real");
  EXPECT_EQ(outcome("INSERT INTO Z (K, S) VALUES (4, 40000)"), "22003");
  // A REAL keeps no magnitude only a DOUBLE holds, whichever way the value comes; a DECIMAL is 0.
  EXPECT_EQ(outcome("INSERT INTO Z (K, R) VALUES (5, 1e-300)"), "");
  EXPECT_EQ(outcome("INSERT INTO Z (K, R) SELECT 6, D FROM Z WHERE K = 3"), "");
  EXPECT_EQ(outcome("SELECT R FROM Z WHERE K = 5"), "0.0");
  EXPECT_EQ(outcome("SELECT CAST(4.9e-324 AS REAL) FROM Z WHERE K = 5"), "0.0");
  EXPECT_EQ(outcome("SELECT CAST('1e-500' AS DECIMAL(5,2)) || ' ' || CAST('-1e-401' AS DECIMAL(31,31)) FROM Z "
                    "WHERE K = 5"),
            "0.00 0.0000000000000000000000000000000");
  EXPECT_EQ(outcome("SELECT CAST(1e-320 AS DOUBLE) FROM Z WHERE K = 5"), "9.99988867182683e-321");
}

// A length beyond what a column can hold is refused, however it is written.
TEST_F(DialectTest, LengthsOutOfRangeAreRefused) {
  for (const char* sql : {"CREATE TABLE L (C CLOB(9999999999G))", "CREATE TABLE L (C CLOB(3G))",
                          "CREATE TABLE L (C BLOB(2097152K))"}) {
    EXPECT_EQ(rejected(sql).sqlstate, "42611") << sql;
  }
  run("CREATE TABLE L (C CLOB(1G), D BLOB(2097151K))");
  EXPECT_EQ(run("SELECT COLNAME, LENGTH FROM SYSCAT.COLUMNS WHERE TABNAME = 'L' ORDER BY COLNAME"),
            (Rows{{"C", "1073741824"}, {"D", "2147482624"}}));
}

// A timestamp keeps 6 fraction digits: TIMESTAMP(6) is taken as TIMESTAMP wherever a type is written,
// any other fraction precision (0 to 12 in the dialect, 13 beyond it) is refused as unsupported.
TEST_F(DialectTest, OnlyTheTimestampPrecisionTheStoreKeepsIsTaken) {
  run("CREATE TABLE TP (TS TIMESTAMP(6), K INTEGER)");
  run("INSERT INTO TP VALUES ('2024-02-29-23.59.59.987654321', 1)");
  EXPECT_EQ(run("SELECT TS, CAST('2024-02-29-23.59.59.5' AS TIMESTAMP(6)) FROM TP"),
            (Rows{{"2024-02-29-23.59.59.987654", "2024-02-29-23.59.59.500000"}}));
  EXPECT_EQ(run("SELECT TYPENAME FROM SYSCAT.COLUMNS WHERE TABNAME = 'TP' AND COLNAME = 'TS'"), (Rows{{"TIMESTAMP"}}));
  for (const char* sql : {"CREATE TABLE T0 (TS TIMESTAMP(0))", "CREATE TABLE T3 (TS TIMESTAMP(3))",
                          "CREATE TABLE T12 (TS TIMESTAMP(12))", "CREATE TABLE T13 (TS TIMESTAMP(13))",
                          "ALTER TABLE TP ADD COLUMN Z TIMESTAMP(9)",
                          "SELECT CAST('2024-02-29-23.59.59.987654321' AS TIMESTAMP(3)) FROM TP"}) {
    EXPECT_EQ(rejected(sql).sqlstate, "42611") << sql;
  }
  EXPECT_EQ(rejected("CREATE TABLE TX (TS TIMESTAMP(X))").sqlstate, "42601");
}

// = ANY and = SOME of a subquery hold where IN does, <> ALL where NOT IN does: unknown (neither true
// nor false) when no value matches and a NULL stands among them or on the left.
TEST_F(DialectTest, QuantifiedComparisonsOfASubqueryAreInAndNotIn) {
  run("CREATE TABLE Q (K INTEGER, N INTEGER, D DATE)");
  run("INSERT INTO Q VALUES (1, 1, '2024-01-01'), (2, 2, '2024-02-29'), (3, NULL, NULL)");
  run("CREATE TABLE M (V INTEGER, W DECIMAL(5,2), E DATE)");
  run("INSERT INTO M VALUES (1, 1.00, '2024-02-29'), (NULL, NULL, NULL)");
  struct Case {
    const char* condition;
    Rows rows;  // the keys of Q where it is true
  } const cases[] = {
      {"N = ANY (SELECT V FROM M)", {{"1"}}},
      {"N = SOME (SELECT V FROM M WHERE V IS NOT NULL)", {{"1"}}},
      {"N = ANY (SELECT W FROM M)", {{"1"}}},
      {"D = ANY (SELECT E FROM M)", {{"2"}}},
      {"N = ANY (VALUES 2, 3)", {{"2"}}},
      {"(N, D) = ANY (SELECT V, '2024-01-01' FROM M)", {{"1"}}},
      {"N <> ALL (SELECT V FROM M)", {}},
      {"N <> ALL (SELECT V FROM M WHERE V IS NOT NULL)", {{"2"}}},
      {"N != ALL (SELECT V FROM M WHERE V > 5)", {{"1"}, {"2"}, {"3"}}},  // of no value at all: true
      {"NOT (N = ANY (SELECT V FROM M))", {}},
      // A fullselect in parentheses is the same fullselect, of all its rows.
      {"N = ANY ((SELECT V FROM M WHERE V IS NOT NULL UNION ALL VALUES 2))", {{"1"}, {"2"}}},
      {"N = SOME (((VALUES 2, 1)))", {{"1"}, {"2"}}},
      {"N IN ((VALUES 2, 1))", {{"1"}, {"2"}}},
      {"N NOT IN (((VALUES 1, 2)))", {}},
      {"N <> ALL ((VALUES 2, 5))", {{"1"}}},
      {"N <> ALL ((SELECT V FROM M))", {}},
      {"N IN (((SELECT V FROM M) UNION (VALUES 2)))", {{"1"}, {"2"}}},
      {"(N, K) IN ((VALUES (2, 2), (1, 1)))", {{"1"}, {"2"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(std::string("SELECT K FROM Q WHERE ") + c.condition + " ORDER BY K"), c.rows) << c.condition;
  }
  // As a value: true, false or unknown.
  EXPECT_EQ(run("SELECT K, N = ANY (SELECT V FROM M), N <> ALL (SELECT V FROM M WHERE V IS NOT NULL) FROM Q ORDER BY K"),
            (Rows{{"1", "1", "0"}, {"2", "<null>", "1"}, {"3", "<null>", "<null>"}}));
  // A DATE beside numbers is refused as in IN.
  EXPECT_EQ(rejected("SELECT K FROM Q WHERE D = ANY (SELECT V FROM M)").sqlstate, "42818");
  for (const char* sql : {"SELECT K FROM Q WHERE N > ALL (SELECT V FROM M)", "SELECT K FROM Q WHERE N < ANY (SELECT V FROM M)",
                          "SELECT K FROM Q WHERE N = ALL (SELECT V FROM M)", "SELECT K FROM Q WHERE N <> SOME (SELECT V FROM M)"}) {
    const Translation t = rejected(sql);
    EXPECT_EQ(t.sqlstate, "42601") << sql;
    EXPECT_NE(t.message.find("quantified comparison"), std::string::npos) << t.message;
  }
}

TEST(DecimalTexts, ParseCompareAddAndFormat) {
  struct Case {
    const char* a;
    const char* b;
    int compare;
    const char* sum;
  } const cases[] = {
      {"1200.50", "1200.5", 0, "2401.00"},
      {"-0.005", "0", -1, "-0.005"},
      {"1.0e+20", "99999999999999999999.99", 1, "199999999999999999999.99"},
      {"-12345678901234567890123456.78", "12345678901234567890123456.78", -1, "0.00"},
      {" +.5 ", "-1", 1, "-0.5"},
      {"0.00", "-0", 0, "0.00"},
  };
  for (const Case& c : cases) {
    Decimal a, b;
    ASSERT_TRUE(parseDecimal(c.a, std::strlen(c.a), a)) << c.a;
    ASSERT_TRUE(parseDecimal(c.b, std::strlen(c.b), b)) << c.b;
    EXPECT_EQ(compareDecimal(a, b), c.compare) << c.a << " " << c.b;
    EXPECT_EQ(compareDecimal(b, a), -c.compare) << c.a << " " << c.b;
    Decimal sum = addDecimal(a, b);
    EXPECT_EQ(formatDecimal(sum, sum.scale()), c.sum) << c.a << " + " << c.b;
  }
  for (const char* bad : {"", "-", ".", "1.2.3", "1e", "12abc", "1e999", "0x10"}) {
    Decimal d;
    EXPECT_FALSE(parseDecimal(bad, std::strlen(bad), d)) << bad;
  }
  Decimal d;
  ASSERT_TRUE(parseDecimal("-1.239", 6, d));
  EXPECT_EQ(formatDecimal(d, 2), "-1.23");
  EXPECT_EQ(formatDecimal(d, 0), "-1");
  EXPECT_EQ(formatDecimal(d, 5), "-1.23900");
  ASSERT_TRUE(parseDecimal("-0.001", 6, d));
  EXPECT_EQ(formatDecimal(d, 2), "0.00");
  EXPECT_TRUE(needsExactLiteral("12345678901234567890123456.78"));
  EXPECT_TRUE(needsExactLiteral("9223372036854775808"));
  EXPECT_FALSE(needsExactLiteral("9223372036854775807"));
  EXPECT_FALSE(needsExactLiteral("1200.50"));
  EXPECT_FALSE(needsExactLiteral("1.23456789012345678E5"));
}

TEST_F(DialectTest, PlacementClausesAndIndexOptionsAreAccepted) {
  run("CREATE TABLESPACE \"TS\" IN \"NG\" MANAGED BY SYSTEM USING ('/tmp/x')");
  run("CREATE TABLE \"S\".\"R\" (\"A\" INTEGER NOT NULL, \"B\" VARCHAR(10) FOR BIT DATA NOT NULL, \"C\" DOUBLE) "
      "IN \"TS\" INDEX IN \"TS\" PARTITIONING KEY(\"A\", \"B\" ) USING HASHING NOT LOGGED INITIALLY");
  run("CREATE UNIQUE INDEX \"S\".\"I\" ON \"S\".\"R\" (\"A\" ASC, \"B\" DESC) INCLUDE ( \"C\" ) CLUSTER PCTFREE 10 "
      "MINPCTUSED 5 ALLOW REVERSE SCANS ");
  run("ALTER TABLE \"S\".\"R\" ACTIVATE NOT LOGGED INITIALLY");
  run("ALTER TABLE \"S\".\"R\" ADD PRIMARY KEY (\"A\")");
  run("COMMENT ON TABLE \"S\".\"R\" IS 'remark'");
  run("SET CURRENT DEGREE = 'ANY'");
  run("GRANT EXECUTE ON FUNCTION VEKMX.F TO GROUP ORX_PROGRAM");
  run("CREATE VIEW \"S\".\"V\" AS SELECT A, C FROM S.R WITH CHECK OPTION");
  run("INSERT INTO S.R VALUES (1, x'00FF', 2.5)");
  EXPECT_EQ(run("SELECT A, HEX(B) FROM S.R WHERE B = x'00ff'"), (Rows{{"1", "00FF"}}));
  EXPECT_EQ(run("SELECT A FROM S.V"), (Rows{{"1"}}));
  run("ALTER TABLE S.R ADD COLUMN D CLOB(1K)");
  run("DROP VIEW S.V");
  run("DROP INDEX S.I");
  run("DROP TABLESPACE TS");
}

TEST_F(DialectTest, SetSchemaReportsTheNewSchema) {
  Translation t = translate(db_, session_, "SET SCHEMA VEKMX", -1);
  ASSERT_TRUE(t.ok);
  EXPECT_EQ(t.newCurrentSchema, "VEKMX");
  EXPECT_FALSE(t.statements.empty());
}

TEST(SqlFunctions, DatetimeTexts) {
  EXPECT_EQ(formatTimestamp(2024, 2, 29, 23, 59, 58, 123456789), "2024-02-29-23.59.58.123456");
  struct Case {
    const char* text;
    bool ok;
    long long days;
    int seconds;
  } cases[] = {
      {"0001-01-01-00.00.00.000000", true, 1, 0},
      {"1970-01-01", true, 719163, 0},
      {"2000-03-01-12.00.01", true, 730180, 43201},
      {"2000-03-01 12:00:01", true, 730180, 43201},
      {"1999-02-29", false, 0, 0},
      {"2024-13-01", false, 0, 0},
      {"12.30.00", true, -1, 45000},
      {"garbage", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const Case& c : cases) {
    DateTimeValue v;
    ASSERT_EQ(parseDateTime(c.text, v), c.ok) << c.text;
    if (!c.ok) continue;
    if (c.days >= 0) {
      EXPECT_EQ(daysSinceEpoch(v.year, v.month, v.day), c.days) << c.text;
    }
    EXPECT_EQ(v.hour * 3600 + v.minute * 60 + v.second, c.seconds) << c.text;
  }
}

TEST_F(DialectTest, ScalarFunctionsOnNullAndBadValues) {
  EXPECT_EQ(run("SELECT DAYS(NULL), HOUR(NULL), DIGITS(-7), TIMESTAMP('2024-01-02'), DATE('2024-01-02-03.04.05'), "
                "TIME('2024-01-02-03.04.05') FROM SYSZEL.SYSSTOGROUP UNION ALL SELECT DAYS(NULL), HOUR(NULL), "
                "DIGITS(-7), TIMESTAMP('2024-01-02'), DATE('2024-01-02-03.04.05'), TIME('2024-01-02-03.04.05') "
                "FROM SYSCAT.SCHEMATA WHERE SCHEMANAME = 'SYSCAT'"),
            (Rows{{"<null>", "<null>", "0000000007", "2024-01-02-00.00.00.000000", "2024-01-02", "03.04.05"}}));
  Translation t = translate(db_, session_, "SELECT DAYS('not a date') FROM SYSCAT.SCHEMATA", -1);
  ASSERT_TRUE(t.ok);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db_, t.statements[0].c_str(), -1, &stmt, nullptr), SQLITE_OK);
  EXPECT_EQ(sqlite3_step(stmt), SQLITE_ERROR);
  EXPECT_EQ(std::string(sqlite3_errmsg(db_)).substr(0, 6), "22007:");
  sqlite3_finalize(stmt);
  // ABS keeps its argument's type, and the magnitude of the smallest BIGINT is beyond every BIGINT.
  EXPECT_EQ(run("SELECT ABS(-7), ABS(-2.5), ABS(-9223372036854775807), ABS(NULL) FROM SYSCAT.SCHEMATA "
                "WHERE SCHEMANAME = 'SYSCAT'"),
            (Rows{{"7", "2.5", "9223372036854775807", "<null>"}}));
  t = translate(db_, session_, "SELECT ABS(-9223372036854775808) FROM SYSCAT.SCHEMATA", -1);
  ASSERT_TRUE(t.ok);
  ASSERT_EQ(sqlite3_prepare_v2(db_, t.statements[0].c_str(), -1, &stmt, nullptr), SQLITE_OK);
  EXPECT_EQ(sqlite3_step(stmt), SQLITE_ERROR);
  EXPECT_EQ(std::string(sqlite3_errmsg(db_)).substr(0, 6), "22003:");
  sqlite3_finalize(stmt);
}

// SUBSTR and SUBSTRING count from the first position forwards, never from the end or backwards. For
// SUBSTR a start of 0 or below, a negative length or a substring that runs past the end is a substring
// error (a start may be just past it, with no length or a length of 0); SUBSTRING gives the positions
// that lie within the string and refuses only a negative length. A CHAR(n) or GRAPHIC(n) value
// is its padded value, n characters, a row stored unpadded by an earlier release too; a binary string
// counts bytes, a text characters.
TEST_F(DialectTest, SubstringsStayWithinTheirString) {
  run("CREATE TABLE SB (K INTEGER, C CHAR(6), V VARCHAR(10), B VARCHAR(4) FOR BIT DATA, N INTEGER, G GRAPHIC(3))");
  run("INSERT INTO SB VALUES (1, 'ab', 'ab', x'616200', 9, 'ab')");
  run("INSERT INTO SB VALUES (2, 'x', '\xC3\xA9t\xC3\xA9', NULL, NULL, NULL)");
  exec("INSERT INTO \"TESTER.SB\" VALUES (3, 'ab', 'ab', NULL, 2, '\xC3\xA9')");
  auto outcome = [&](const std::string& expression, int k) {
    const std::string sql = "SELECT '[' || " + expression + " || ']' FROM SB WHERE K = " + std::to_string(k);
    Translation t = translate(db_, session_, sql.c_str(), -1);
    EXPECT_TRUE(t.ok) << sql << ": " << t.message;
    std::string value = "<none>";
    auto keep = [](void* out, int, char** values, char**) {
      *static_cast<std::string*>(out) = values[0] ? values[0] : "<null>";
      return 0;
    };
    if (sqlite3_exec(db_, t.statements.back().c_str(), keep, &value, nullptr) != SQLITE_OK) {
      return std::string(sqlite3_errmsg(db_)).substr(0, 5);
    }
    return value;
  };
  const struct {
    const char* expression;
    int k;
    const char* expected;
  } cases[] = {
      {"SUBSTR(V, 1)", 1, "[ab]"},
      {"SUBSTR(V, 2, 1)", 1, "[b]"},
      {"SUBSTRING(V, 1, 2)", 1, "[ab]"},
      {"SUBSTR(V, 3)", 1, "[]"},  // just past the end: empty
      {"SUBSTR(V, 3, 0)", 1, "[]"},
      {"SUBSTR(C, 5, 2)", 1, "[  ]"},  // the padding of a CHAR(6) is part of its value
      {"SUBSTR(C, 7)", 1, "[]"},
      {"SUBSTR(V, 2, 2)", 2, "[t\xC3\xA9]"},  // characters, not bytes
      {"HEX(SUBSTR(B, 2, 2))", 1, "[6200]"},
      {"SUBSTR(V, N)", 2, "<null>"},
      {"SUBSTR(V, 1, N)", 2, "<null>"},
      {"SUBSTR(B, 1)", 2, "<null>"},
      // Outside the string.
      {"SUBSTR(V, -1)", 1, "22011"},
      {"SUBSTR(V, 0, 2)", 1, "22011"},
      {"SUBSTR(C, 0, 2)", 1, "22011"},
      {"SUBSTR(V, 0)", 1, "22011"},
      {"SUBSTR(V, 2, -1)", 1, "22011"},
      {"HEX(SUBSTR(B, 0))", 1, "22011"},
      {"HEX(SUBSTR(B, 1, -1))", 1, "22011"},
      {"SUBSTR(V, -3, 5)", 2, "22011"},
      // Past the end.
      {"SUBSTR(V, 4)", 1, "22011"},
      {"SUBSTR(V, 3, 1)", 1, "22011"},
      {"SUBSTR(V, 2, 2)", 1, "22011"},
      // SUBSTRING takes the positions start .. start + length - 1 that lie within the string.
      {"SUBSTRING(V, -1, 3)", 1, "[a]"},
      {"SUBSTRING(V, 0, 2)", 1, "[a]"},
      {"SUBSTRING(V, -5, 2)", 1, "[]"},
      {"SUBSTRING(V, 1, 3)", 1, "[ab]"},
      {"SUBSTRING(V, 2, 9223372036854775807)", 1, "[b]"},
      {"SUBSTRING(V, 5)", 1, "[]"},
      {"SUBSTRING(V, 0)", 1, "[ab]"},
      {"SUBSTRING(V, 2, 5)", 2, "[t\xC3\xA9]"},
      {"SUBSTRING(C, 5, 4)", 3, "[  ]"},
      {"SUBSTRING(V, 1, -1)", 1, "22011"},
      {"SUBSTR(V, 2, 3)", 2, "22011"},
      {"SUBSTR(C, 6, 1)", 1, "[ ]"},
      {"SUBSTR(C, 7, 0)", 1, "[]"},
      {"SUBSTR(C, 7, 1)", 1, "22011"},
      {"SUBSTR(C, 8)", 1, "22011"},
      {"SUBSTR(C, N, 2)", 1, "22011"},
      {"HEX(SUBSTR(B, 4))", 1, "[]"},
      {"HEX(SUBSTR(B, 3, 2))", 1, "22011"},
      {"SUBSTR(G, 3, 1)", 1, "[ ]"},
      {"SUBSTR(G, 3, 2)", 1, "22011"},
      // A row stored without its padding holds the positions of its padded value.
      {"SUBSTR(C, 5, 2)", 3, "[  ]"},
      {"SUBSTR(C, 3)", 3, "[    ]"},
      {"SUBSTR(C, N, 5)", 3, "[b    ]"},
      {"SUBSTR(UPPER(C), 6, 1)", 3, "[ ]"},
      {"SUBSTR(C, 6, 2)", 3, "22011"},
      {"SUBSTR(G, 2, 2)", 3, "[  ]"},
      {"SUBSTR(V, 3, 1)", 3, "22011"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.expression, c.k), c.expected) << c.expression;
  // Alone in a select list, a condition and a view's column alike.
  const struct {
    const char* query;
    const char* expected;  // the first value, or the SQLSTATE
  } alone[] = {
      {"SELECT SUBSTR(C, 5, 2) FROM SB WHERE K = 3", "  "},
      {"SELECT SUBSTR(C, 7, 1) FROM SB WHERE K = 3", "22011"},
      {"SELECT SUBSTR(V, 2, 2) FROM SB WHERE K = 1", "22011"},
      {"SELECT K FROM SB WHERE SUBSTR(V, 3, 1) IS NULL", "22011"},
      {"SELECT LENGTH(SUBSTR(C, 3)) FROM SB WHERE K = 3", "4"},
      {"SELECT F FROM SBV WHERE K = 3", "  "},
      {"SELECT F FROM SBV WHERE K = 1", "22011"},
  };
  run("CREATE VIEW SBV AS SELECT K, SUBSTR(C, N + 3, 2) AS F FROM SB");
  for (const auto& c : alone) EXPECT_EQ(firstValue(c.query, [](sqlite3_stmt*) {}, "", ""), c.expected) << c.query;
}

// LTRIM removes the leading blanks of a CHAR(n) value padded to n and keeps its trailing ones: a VARCHAR
// of n less the leading blanks (a row an earlier release stored unpadded too), which compares and groups
// without them as the CHAR(n) value does. RTRIM and TRIM remove the padding.
TEST_F(DialectTest, TrimmingAFixedLengthValueTrimsItsPaddedValue) {
  run("CREATE TABLE TR (K INTEGER, C CHAR(6), V VARCHAR(6))");
  run("INSERT INTO TR VALUES (1, ' ab', ' ab'), (2, 'ab', 'ab  ')");
  exec("INSERT INTO \"TESTER.TR\" VALUES (3, '  ab', '  ab')");
  EXPECT_EQ(run("SELECT K, LENGTH(LTRIM(C)), LENGTH(RTRIM(C)), LENGTH(TRIM(C)), LENGTH(LTRIM(V)), "
                "LTRIM(C) || '|' FROM TR ORDER BY K"),
            (Rows{{"1", "5", "3", "2", "2", "ab   |"}, {"2", "6", "2", "2", "4", "ab    |"},
                  {"3", "4", "4", "2", "2", "ab  |"}}));
  EXPECT_EQ(run("SELECT LTRIM(C) FROM TR WHERE K = 3"), (Rows{{"ab  "}}));
  EXPECT_EQ(run("SELECT COUNT(*) FROM TR WHERE RTRIM(LTRIM(C)) = 'ab'"), (Rows{{"3"}}));
  EXPECT_EQ(run("SELECT COUNT(*) FROM TR WHERE LTRIM(C) = 'ab'"), (Rows{{"3"}}));
  EXPECT_EQ(run("SELECT K FROM TR WHERE LTRIM(C) = V"), (Rows{{"2"}}));
  EXPECT_EQ(run("SELECT COUNT(*) FROM TR GROUP BY LTRIM(C)"), (Rows{{"3"}}));
  EXPECT_EQ(run("SELECT COUNT(*) FROM TR GROUP BY LTRIM(V) ORDER BY 1"), (Rows{{"1"}, {"2"}}));
  EXPECT_EQ(run("SELECT COUNT(*) FROM TR GROUP BY TRIM(C)"), (Rows{{"3"}}));
  run("CREATE VIEW TRV AS SELECT LTRIM(C) AS L FROM TR");
  EXPECT_EQ(run("SELECT TYPENAME, LENGTH FROM SYSCAT.COLUMNS WHERE TABNAME = 'TRV'"), (Rows{{"VARCHAR", "6"}}));
  // So does LTRIM of a GRAPHIC(n), and a trim of other characters than blanks, which leaves the padding.
  run("CREATE TABLE TP (C CHAR(6), G GRAPHIC(6))");
  run("INSERT INTO TP VALUES (' ab', ' ab')");
  EXPECT_EQ(run("SELECT LTRIM(C) = 'ab', LTRIM(G) = 'ab', LTRIM(C, ' ') = 'ab', LTRIM(G, ' ') = 'ab', "
                "TRIM(C, 'q') = ' ab', TRIM(G, 'q') = ' ab', RTRIM(C, 'q') = ' ab', RTRIM(G, 'q') = ' ab', "
                "LTRIM(C, 'q') = ' ab' FROM TP"),
            (Rows{{"1", "1", "1", "1", "1", "1", "1", "1", "1"}}));
  EXPECT_EQ(run("SELECT LENGTH(LTRIM(G)), LENGTH(TRIM(G, 'q')), LTRIM(G) || '|', RTRIM(C, 'q') || '|' FROM TP"),
            (Rows{{"5", "6", "ab   |", " ab   |"}}));
  // REPLACE keeps the padding of the value it is given, which does not count either.
  EXPECT_EQ(run("SELECT REPLACE(C, 'q', 'z') = ' ab', REPLACE(G, 'q', 'z') = ' ab', REPLACE(C, 'a', 'bb') = ' bbb', "
                "REPLACE(C, 'q', 'z') = C, REPLACE(C, 'q', 'z') = ' ab!' FROM TP"),
            (Rows{{"1", "1", "1", "1", "0"}}));
  EXPECT_EQ(run("SELECT REPLACE(C, 'a', 'bb') || '|', LENGTH(REPLACE(G, 'a', 'x')) FROM TP"),
            (Rows{{" bbb   |", "6"}}));
  run("INSERT INTO TP VALUES ('ab', 'ab')");
  EXPECT_EQ(run("SELECT COUNT(DISTINCT LTRIM(G)), COUNT(DISTINCT LTRIM(C, ' ')), COUNT(DISTINCT RTRIM(C, 'q')) FROM TP"),
            (Rows{{"1", "1", "2"}}));
  EXPECT_EQ(run("SELECT COUNT(*) FROM TP GROUP BY LTRIM(G, ' ')"), (Rows{{"2"}}));
  EXPECT_EQ(run("SELECT COUNT(*) FROM TP WHERE LTRIM(G) = LTRIM(C) AND TRIM(G, 'q') = TRIM(C, 'q')"), (Rows{{"2"}}));
  EXPECT_EQ(run("SELECT COUNT(*) FROM TP WHERE REPLACE(C, 'q', 'z') = 'ab'"), (Rows{{"1"}}));
  EXPECT_EQ(run("SELECT COUNT(*) FROM TP WHERE REPLACE(G, 'q', 'z') = 'ab'"), (Rows{{"1"}}));
  EXPECT_EQ(run("SELECT COUNT(DISTINCT REPLACE(C, ' ', '')), COUNT(DISTINCT REPLACE(G, 'q', 'z')) FROM TP"),
            (Rows{{"1", "2"}}));
  EXPECT_EQ(run("SELECT COUNT(*) FROM TP GROUP BY REPLACE(G, ' ', '')"), (Rows{{"2"}}));
  run("DELETE FROM TP WHERE C = 'ab'");
  run("CREATE VIEW TPV AS SELECT LTRIM(G) AS L, TRIM(C, 'q') AS T FROM TP");
  EXPECT_EQ(run("SELECT TYPENAME, LENGTH FROM SYSCAT.COLUMNS WHERE TABNAME = 'TPV' ORDER BY COLNO"),
            (Rows{{"VARGRAPHIC", "6"}, {"VARCHAR", "6"}}));
  // Read through a view or a derived table they compare, join and group without that padding all the
  // same; so does a trim of a column of a compound query whose CHAR(n) values sit beside VARCHARs.
  run("INSERT INTO TP VALUES ('ab', 'ab')");
  run("CREATE TABLE TQ (V VARCHAR(6), VG VARGRAPHIC(6))");
  run("INSERT INTO TQ VALUES ('ab', 'ab'), (' ab', ' ab')");
  run("CREATE VIEW TPW AS SELECT REPLACE(C, 'q', 'z') AS RC, LTRIM(C) AS LC, REPLACE(G, 'q', 'z') AS RG, "
      "LTRIM(G) AS LG, TRIM(C, 'q') AS TC FROM TP");
  run("CREATE VIEW TPW2 AS SELECT LC AS M, RG FROM TPW");
  // A view that names its columns before AS keeps the rule for each item by its place, not by the
  // item's own name (here the name of another of its columns).
  run("CREATE VIEW TPN (A, B) AS SELECT CAST(C AS VARCHAR(6)) AS L, LTRIM(C) AS A FROM TP");
  run("CREATE VIEW TPN2 (M) AS (SELECT DISTINCT LTRIM(G) L FROM TP)");
  // A view's '*' or 'Q.*' hands on the rule of each column it stands for: of a derived table (its
  // columns unnamed, or two of one name), of a compound, of VALUES rows, of another such view.
  run("CREATE VIEW TPS AS SELECT * FROM (SELECT LTRIM(C) AS X, REPLACE(G, 'q', 'z') AS Y, C AS Z FROM TP) Q");
  run("CREATE VIEW TPS2 (A, B) AS SELECT Q.* FROM (SELECT COALESCE(C, 'x'), LTRIM(C) FROM TP) Q");
  run("CREATE VIEW TPS3 AS SELECT 1 AS K, T.* FROM TPS T");
  run("CREATE VIEW TPS4 AS SELECT * FROM (SELECT C AS X FROM TP UNION ALL SELECT V FROM TQ) Q");
  run("CREATE VIEW TPS5 AS SELECT * FROM (VALUES (CAST('ab' AS CHAR(4))), (CAST('cd' AS VARCHAR(4)))) AS Q (K)");
  run("CREATE VIEW TPS6 (A, B) AS SELECT * FROM (SELECT LTRIM(C) AS A, LTRIM(G) AS A FROM TP) Q");
  const struct {
    const char* query;
    const char* expected;
  } through[] = {
      {"SELECT COUNT(*) FROM TPW WHERE RC = 'ab'", "1"},
      {"SELECT COUNT(*) FROM TPW WHERE LC = 'ab'", "2"},
      {"SELECT COUNT(*) FROM TPW WHERE RG = 'ab'", "1"},
      {"SELECT COUNT(*) FROM TPW WHERE 'ab' = LG", "2"},
      {"SELECT COUNT(*) FROM TPW WHERE TC = ' ab'", "1"},
      {"SELECT COUNT(*) FROM TPW WHERE LC IN ('ab', 'x')", "2"},
      {"SELECT COUNT(*) FROM TPW WHERE RC BETWEEN 'ab' AND 'ab'", "1"},
      {"SELECT COUNT(*) FROM TPW A JOIN TQ B ON A.LC = B.V", "2"},
      {"SELECT COUNT(*) FROM TQ B JOIN TPW A ON B.V = A.LC", "2"},
      {"SELECT COUNT(*) FROM TQ WHERE VG IN (SELECT LG FROM TPW)", "1"},
      {"SELECT COUNT(*) FROM TQ WHERE VG IN (SELECT LTRIM(G) FROM TP)", "1"},
      {"SELECT COUNT(*) FROM TQ WHERE V IN (SELECT X FROM (SELECT REPLACE(C, 'q', 'z') AS X FROM TP) Q)", "2"},
      {"SELECT COUNT(*) FROM TQ JOIN TPW2 ON V = M", "2"},
      {"SELECT COUNT(*) FROM TPW2 WHERE LTRIM(M) = 'ab' AND RG = 'ab'", "1"},
      {"SELECT COUNT(*) FROM TPN WHERE B = 'ab'", "2"},
      {"SELECT COUNT(*) FROM TQ WHERE V IN (SELECT B FROM TPN)", "1"},
      {"SELECT COUNT(*) FROM TQ JOIN TPN ON V = B", "2"},
      {"SELECT COUNT(*) FROM TQ JOIN TPN ON V = A", "0"},
      {"SELECT COUNT(*) FROM TQ WHERE VG IN (SELECT M FROM TPN2)", "1"},
      {"SELECT COUNT(*) FROM TQ JOIN TPN2 ON VG = M", "1"},
      {"SELECT COUNT(*) FROM (SELECT LC FROM TPW UNION SELECT 'ab' FROM TP) Q", "1"},
      {"SELECT COUNT(*) FROM (SELECT 'ab' FROM TP UNION SELECT LG FROM TPW) Q", "1"},
      {"SELECT COUNT(DISTINCT LC), COUNT(DISTINCT RG) FROM TPW", "1"},
      {"SELECT COUNT(*) FROM (SELECT DISTINCT LG FROM TPW) Q", "1"},
      {"SELECT COUNT(*) FROM (SELECT LC FROM TPW) Q WHERE LC = 'ab'", "2"},
      {"SELECT COUNT(*) FROM (SELECT REPLACE(C, 'q', 'z') AS X FROM TP) Q WHERE X = 'ab'", "1"},
      {"SELECT COUNT(*) FROM (SELECT LTRIM(C) AS X FROM TP) Q WHERE X = 'ab'", "2"},
      {"SELECT COUNT(*) FROM (SELECT REPLACE(G, 'q', 'z') AS X FROM TP) Q WHERE X IN ('ab')", "1"},
      {"SELECT COUNT(*) FROM (SELECT LTRIM(C) AS X FROM TP) Q JOIN TQ ON X = V", "2"},
      {"SELECT COUNT(*) FROM (SELECT REPLACE(LTRIM(C), 'q', 'z') AS X FROM TP) Q WHERE X = 'ab'", "2"},
      {"SELECT COUNT(DISTINCT LTRIM(X)) FROM (SELECT G AS X FROM TP UNION ALL SELECT VG FROM TQ) Q", "1"},
      {"SELECT COUNT(DISTINCT LTRIM(X)) FROM (SELECT VG AS X FROM TQ UNION ALL SELECT G FROM TP) Q", "1"},
      {"SELECT COUNT(DISTINCT X) FROM (SELECT V AS X FROM TQ UNION ALL SELECT C FROM TP) Q", "2"},
      {"SELECT COUNT(*) FROM TPS WHERE X = 'ab'", "2"},
      {"SELECT COUNT(*) FROM TPS WHERE Y = 'ab'", "1"},
      {"SELECT COUNT(*) FROM TPS A JOIN TQ B ON A.X = B.V", "2"},
      {"SELECT COUNT(*) FROM (SELECT X FROM TPS UNION SELECT 'ab' FROM TP) Q", "1"},
      {"SELECT COUNT(*) FROM TPS2 WHERE A = ' ab'", "1"},
      {"SELECT COUNT(*) FROM TPS2 WHERE B = 'ab'", "2"},
      {"SELECT COUNT(*) FROM TPS3 WHERE X = 'ab' AND Z = 'ab'", "1"},
      {"SELECT COUNT(*) FROM (SELECT X FROM TPS3 UNION SELECT 'ab' FROM TP) Q", "1"},
      {"SELECT COUNT(*) FROM TPS4 WHERE X = 'ab'", "2"},
      {"SELECT COUNT(*) FROM TPS5 WHERE K = 'ab'", "1"},
      {"SELECT COUNT(*) FROM TPS6 WHERE A = 'ab' AND B = 'ab'", "2"},
      // VARCHARs alone keep their blanks.
      {"SELECT COUNT(*) FROM (SELECT LTRIM(V) AS X FROM TQ) Q WHERE X = 'ab'", "2"},
      {"SELECT COUNT(*) FROM TQ WHERE REPLACE(V || ' ', 'q', 'z') = 'ab'", "0"},
  };
  for (const auto& c : through) EXPECT_EQ(run(c.query)[0][0], c.expected) << c.query;
}

// HEX shows the bytes of a character or binary string. Of a number or a datetime the server shows its
// own internal form, which this store does not keep: refused (42884), in any clause.
TEST_F(DialectTest, HexShowsTheBytesOfStringsOnly) {
  run("CREATE TABLE HX (C CHAR(3), V VARCHAR(4), B VARCHAR(3) FOR BIT DATA, S SMALLINT, I INTEGER, L BIGINT, "
      "D DECIMAL(5, 2), F DOUBLE, R REAL, DT DATE, TM TIME, TS TIMESTAMP)");
  run("INSERT INTO HX VALUES ('a', 'ab', x'00ff', 1, 1, 1, 1.5, 1, 1, '2024-01-01', '12:00:00', "
      "'2024-01-01 12:00:00')");
  EXPECT_EQ(run("SELECT HEX(C), HEX(V), HEX(B), HEX('\xC3\xA9'), HEX(CHAR(I)), HEX(CAST(D AS VARCHAR(5))) FROM HX"),
            (Rows{{"612020", "6162", "00FF", "C3A9", "31", "312E3530"}}));
  for (const char* argument : {"S", "I", "L", "D", "F", "R", "DT", "TM", "TS", "1", "1.5", "I + 1", "CURRENT DATE"}) {
    const std::string select = std::string("SELECT HEX(") + argument + ") FROM HX";
    EXPECT_EQ(rejected(select).sqlstate, "42884") << select;
  }
  EXPECT_EQ(rejected("SELECT 1 FROM HX WHERE HEX(I) = '31'").sqlstate, "42884");
  EXPECT_EQ(rejected("CREATE VIEW HXV AS SELECT HEX(D) AS H FROM HX").sqlstate, "42884");
  EXPECT_EQ(rejected("SELECT \"HEX\"(I) FROM HX").sqlstate, "42884");
  // A marker alone, however written, has no type to take (42610); a marker in a typed expression has.
  for (const char* argument : {"?", "(?)", "((?))", "(VALUES ?)", "? || ?"}) {
    for (const char* name : {"HEX", "\"HEX\"", "SYSIBM.\"HEX\""}) {
      const std::string select = std::string("SELECT ") + name + "(" + argument + ") FROM HX";
      EXPECT_EQ(rejected(select).sqlstate, "42610") << select;
    }
  }
  EXPECT_EQ(run("SELECT HEX(CAST(? AS VARCHAR(5))), \"HEX\"(CAST(? AS VARCHAR(3)) || V), HEX((CAST(? AS CHAR(2)))) "
                "FROM HX",
                {"ab", "c", "d"}),
            (Rows{{"6162", "636162", "6420"}}));
  // HEX of NULL is NULL, as any function of a NULL string is.
  run("INSERT INTO HX (I) VALUES (2)");
  EXPECT_EQ(run("SELECT COUNT(*), COUNT(HEX(C)), COUNT(HEX(B)), COUNT(HEX(CAST(NULL AS VARCHAR(3)))) FROM HX"),
            (Rows{{"2", "1", "1", "0"}}));
  EXPECT_EQ(run("SELECT I FROM HX WHERE HEX(V) IS NULL AND \"HEX\"(B) IS NULL"), (Rows{{"2"}}));
  EXPECT_EQ(run("SELECT HEX(''), HEX(x''), HEX(x'00ff') FROM HX WHERE I = 1"), (Rows{{"", "", "00FF"}}));
  // A graphic string's characters take up to four bytes each: its HEX is typed for eight digits a
  // character, so that a column of the type described holds every value.
  run("CREATE TABLE HG (G GRAPHIC(3), VG VARGRAPHIC(3), DB DBCLOB(3))");
  run("INSERT INTO HG VALUES ('\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80', '\xC3\xA9\xC3\xA9\xC3\xA9', "
      "'\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80')");
  run("CREATE VIEW HGV AS SELECT HEX(G) AS A, HEX(VG) AS B, HEX(DB) AS C, HEX(UPPER(G)) AS D, HEX(G || G) AS E, "
      "HEX(C) AS F FROM HG, HX WHERE HX.I = 1");
  EXPECT_EQ(run("SELECT COLNAME, TYPENAME, LENGTH FROM SYSCAT.COLUMNS WHERE TABNAME = 'HGV' ORDER BY COLNO"),
            (Rows{{"A", "VARCHAR", "24"}, {"B", "VARCHAR", "24"}, {"C", "VARCHAR", "24"}, {"D", "VARCHAR", "24"},
                  {"E", "VARCHAR", "48"}, {"F", "VARCHAR", "6"}}));
  run("CREATE TABLE HGT (A VARCHAR(24), B VARCHAR(24), E VARCHAR(48))");
  run("INSERT INTO HGT SELECT A, B, E FROM HGV");
  EXPECT_EQ(run("SELECT A, B, LENGTH(E) FROM HGT"), (Rows{{"F09F9880F09F9880F09F9880", "C3A9C3A9C3A9", "48"}}));
  // An argument of more than 16336 bytes has more digits than a VARCHAR holds: refused when prepared.
  // A marker's string (a VARCHAR(32672)) is one such.
  run("CREATE TABLE HL (V VARCHAR(16336), G VARGRAPHIC(4084), VL VARCHAR(16337), GL VARGRAPHIC(4085), CL CLOB(20000))");
  run("CREATE VIEW HLV AS SELECT HEX(V) AS A, HEX(G) AS B FROM HL");
  EXPECT_EQ(run("SELECT COLNAME, TYPENAME, LENGTH FROM SYSCAT.COLUMNS WHERE TABNAME = 'HLV' ORDER BY COLNO"),
            (Rows{{"A", "VARCHAR", "32672"}, {"B", "VARCHAR", "32672"}}));
  for (const char* argument : {"VL", "GL", "CL", "V || 'x'", "G || G", "TRIM(?)", "UPPER(?)", "? || V", "CHAR(?)"}) {
    for (const char* form : {"SELECT HEX({}) FROM HL", "SELECT 1 FROM HL WHERE HEX({}) = 'A'",
                             "CREATE VIEW HLX AS SELECT HEX({}) AS A FROM HL"}) {
      std::string statement = form;
      statement.replace(statement.find("{}"), 2, argument);
      if (std::strchr(argument, '?') && statement.rfind("CREATE", 0) == 0) continue;
      EXPECT_EQ(rejected(statement).sqlstate, "42815") << statement;
    }
  }
}

// A marker with nothing beside it to take a type from is refused when the statement is prepared: a
// result column that is only markers, a LIKE of two markers, a marker alone tested for NULL. The
// message shows the marker (or the whole comparison) as written.
TEST_F(DialectTest, AMarkerWithNothingToTypeItIsRefused) {
  run("CREATE TABLE MK (I INTEGER, V VARCHAR(5))");
  run("INSERT INTO MK VALUES (1, 'ab')");
  const struct {
    const char* sql;
    const char* shown;  // in the message
  } refused[] = {
      {"SELECT ? FROM MK", "\"?\" (column 1)"},
      {"SELECT I, (?) AS X FROM MK", "\"( ? )\" (column 2)"},
      {"SELECT DISTINCT ? FROM MK", "\"?\" (column 1)"},
      {"SELECT (SELECT ? FROM MK) FROM MK", "\"( SELECT ? FROM MK )\" (column 1)"},
      {"(SELECT ? FROM MK)", "\"?\" (column 1)"},
      {"SELECT ? FROM MK UNION SELECT NULL FROM MK", "\"?\" (column 1)"},
      {"(SELECT ? FROM MK) UNION (SELECT ? FROM MK)", "\"?\" (column 1)"},
      {"(VALUES (?)) UNION (VALUES ?)", "\"?\" (column 1)"},
      {"SELECT COUNT(*) FROM (SELECT ? AS Z FROM MK UNION SELECT ? FROM MK) Q", "\"?\" (column 1)"},
      // A derived table's column is no result column, but what the query around it does with it types
      // no marker either.
      {"SELECT COUNT(*) FROM (SELECT ? AS Z FROM MK) Q WHERE Z = 5", "derived table cannot be a parameter marker alone"},
      {"SELECT Z + 1 FROM (SELECT I, ? AS Z FROM MK) Q", "\"?\" (column 2)"},
      {"SELECT I FROM MK WHERE I IN (SELECT Z FROM (SELECT ? AS Z FROM MK) Q)", "\"?\" (column 1)"},
      {"SELECT A FROM (VALUES (?), (NULL)) AS Q(A)", "\"?\" (column 1)"},
      {"SELECT COUNT(*) FROM MK, ((SELECT ? FROM MK)) Q", "\"?\" (column 1)"},
      {"VALUES (?), (NULL)", "\"?\" (column 1)"},
      {"WITH W AS (SELECT I FROM MK) SELECT ? FROM W", "\"?\" (column 1)"},
      {"VALUES ?", "\"?\" (column 1)"},
      {"VALUES (1, ?), (2, ?)", "\"?\" (column 2)"},
      {"SELECT CASE WHEN I = 1 THEN ? ELSE ? END FROM MK", "\"CASE WHEN I = 1 THEN ? ELSE ? END\""},
      {"SELECT I FROM MK WHERE ? LIKE ?", "\"? LIKE ?\""},
      {"SELECT COALESCE(?, NULL) FROM MK", "\"COALESCE ( ? , NULL )\""},
      {"SELECT I FROM MK WHERE VALUE(?, (NULL)) = 1", "\"VALUE ( ? , ( NULL ) )\""},
      {"SELECT I FROM MK WHERE NULLIF(?, NULL) IS NULL", "\"NULLIF ( ? , NULL )\""},
      {"SELECT IFNULL(NULL, ?) FROM MK", "\"IFNULL ( NULL , ? )\""},
      {"SELECT I FROM MK WHERE ? IS NULL", "\"? IS NULL\""},
      {"DELETE FROM MK WHERE ? IS NOT NULL", "\"? IS NOT NULL\""},
      {"SELECT I FROM MK WHERE (?, ?) = (?, ?)", "item 1 of each row of \"( ? , ? ) = ( ? , ? )\""},
      {"SELECT I FROM MK WHERE (I, ?) = (1, ?)", "item 2 of each row of \"( I , ? ) = ( 1 , ? )\""},
      {"SELECT SUM(?) FROM MK", "\"SUM ( ? )\""},
      {"SELECT AVG(DISTINCT (?)) FROM MK", "\"AVG ( DISTINCT ( ? ) )\""},
      {"SELECT COUNT(*) FROM MK HAVING MAX(?) > 10", "\"MAX ( ? )\""},
      // Nor has one alone as a sort key.
      {"SELECT I FROM MK ORDER BY ?", "ORDER BY key 1 "},
      {"SELECT I FROM MK ORDER BY I, ((?)) DESC", "ORDER BY key 2 "},
      {"SELECT I FROM MK UNION SELECT I FROM MK ORDER BY ? FETCH FIRST 1 ROW ONLY", "ORDER BY key 1 "},
  };
  for (const auto& c : refused) {
    const Translation t = rejected(c.sql);
    EXPECT_EQ(t.sqlstate, "42610") << c.sql;
    EXPECT_NE(t.message.find(c.shown), std::string::npos) << c.sql << " -> " << t.message;
  }
  // A marker typed by what stands beside it, or by a CAST, is taken.
  const struct {
    const char* sql;
    std::vector<std::string> parameters;
    Rows rows;
  } taken[] = {
      {"SELECT CAST(? AS INTEGER) + I FROM MK", {"2"}, {{"3"}}},
      {"VALUES CAST(? AS VARCHAR(3))", {"xy"}, {{"xy"}}},
      {"SELECT I FROM MK WHERE V LIKE ?", {"a%"}, {{"1"}}},
      {"SELECT I FROM MK WHERE ? LIKE V", {"ab"}, {{"1"}}},
      {"SELECT I FROM MK WHERE CAST(? AS INTEGER) IS NULL", {"1"}, {}},
      {"SELECT CASE WHEN I = 1 THEN ? ELSE I END FROM MK", {"7"}, {{"7"}}},
      {"SELECT COALESCE(?, NULL, I) FROM MK", {"7.5"}, {{"7"}}},
      {"SELECT ? FROM MK UNION ALL SELECT I FROM MK", {"5"}, {{"5"}, {"1"}}},
      {"SELECT I FROM MK WHERE I IN (VALUES ?)", {"1"}, {{"1"}}},
      {"SELECT I FROM MK WHERE (I, ?) = (1, V)", {"ab"}, {{"1"}}},
      // COUNT counts a value of any type; a function of DOUBLEs makes its marker one.
      {"SELECT COUNT(?) FROM MK", {"abc"}, {{"1"}}},
      {"SELECT SQRT(?) FROM MK", {"2.25"}, {{"1.5"}}},
      {"SELECT I FROM MK ORDER BY CAST(? AS INTEGER), ? + I", {"2", "1"}, {{"1"}}},
      // A marker among the parts of a compound or the VALUES rows takes the column's type.
      {"SELECT ? FROM MK UNION SELECT I FROM MK", {"1"}, {{"1"}}},
      {"SELECT I FROM MK INTERSECT SELECT ? FROM MK", {"1"}, {{"1"}}},
      {"SELECT I FROM MK EXCEPT SELECT ? FROM MK", {"1"}, {}},
      {"SELECT ? FROM MK UNION SELECT I FROM MK", {"1.9"}, {{"1"}}},
      {"SELECT MAX(X) FROM (SELECT ? AS X FROM MK UNION ALL SELECT I + 10 FROM MK) Q", {"3"}, {{"11"}}},
      {"SELECT COUNT(*) FROM (VALUES (?), (5)) AS Q (C) WHERE C = 5", {"5"}, {{"2"}}},
      {"VALUES (?), (1)", {"3.5"}, {{"3"}, {"1"}}},
      // 2.5 beside 10 is a DECIMAL(11,1): the text bound is cut to its scale.
      {"VALUES (?), (2.5), (10) ORDER BY 1", {"9.75"}, {{"2.5"}, {"9.7"}, {"10.0"}}},
      {"VALUES (2.5), (10), (?) ORDER BY 1", {"9.75"}, {{"2.5"}, {"9.7"}, {"10.0"}}},
      {"VALUES (?), (2.50), (10) ORDER BY 1", {"9.756"}, {{"2.50"}, {"9.75"}, {"10.00"}}},
      {"SELECT * FROM (VALUES (?), (2.50), (10)) AS Q(A) WHERE A > 5", {"9.75"}, {{"9.75"}, {"10.00"}}},
      {"SELECT 2.50 FROM MK UNION SELECT 10 FROM MK UNION SELECT ? FROM MK ORDER BY 1", {"9.75"},
       {{"2.50"}, {"9.75"}, {"10.00"}}},
      {"VALUES (?), (2.5E0) ORDER BY 1", {"10"}, {{"2.5"}, {"10.0"}}},
      {"(SELECT ? FROM MK) UNION SELECT I FROM MK", {"1"}, {{"1"}}},
      {"SELECT I FROM MK UNION (SELECT ? FROM MK)", {"1"}, {{"1"}}},
      {"SELECT ? FROM MK UNION VALUES (1)", {"1.5"}, {{"1"}}},
      {"VALUES (1) UNION SELECT ? FROM MK", {"1.5"}, {{"1"}}},
      {"SELECT Z FROM (SELECT ? AS Z FROM MK UNION ALL SELECT I FROM MK) Q ORDER BY Z", {"3"}, {{"1"}, {"3"}}},
      {"SELECT COUNT(*) FROM MK WHERE 1 IN (VALUES ?, 10)", {"1.0"}, {{"1"}}},
      // A bracketed VALUES part is a part as an unbracketed one is: its marker takes the column's type.
      {"(VALUES (?)) UNION SELECT I FROM MK", {"1.5"}, {{"1"}}},
      {"SELECT I FROM MK UNION (VALUES ?)", {"1.5"}, {{"1"}}},
      {"SELECT I FROM MK UNION ALL (VALUES (?), (?)) ORDER BY 1", {"2.5", "-0.5"}, {{"0"}, {"1"}, {"2"}}},
      {"SELECT SUM(Z) FROM (SELECT I AS Z FROM MK UNION ALL (VALUES (?))) Q", {"0.5"}, {{"1"}}},
      {"SELECT 2.5 FROM MK UNION ALL (VALUES (?)) ORDER BY 1", {"9.75"}, {{"2.5"}, {"9.7"}}},
      {"(VALUES (?), (2)) UNION SELECT I FROM MK ORDER BY 1", {"1.25"}, {{"1"}, {"2"}}},
      {"SELECT COUNT(*) FROM (SELECT CAST(? AS INTEGER) AS Z FROM MK) Q WHERE Z = 5", {"5"}, {{"1"}}},
      {"SELECT COUNT(*) FROM (SELECT I, ? AS Z FROM MK UNION SELECT 5, 6 FROM MK) Q WHERE Z = 6", {"6.5"}, {{"2"}}},
  };
  for (const auto& c : taken) EXPECT_EQ(run(c.sql, c.parameters), c.rows) << c.sql;
  // A text bound to such a marker that the column's type cannot take fails as storing it would.
  const struct {
    const char* sql;
    const char* text;
    const char* expected;
  } converted[] = {
      {"SELECT ? FROM MK UNION SELECT I FROM MK", "2147483648", "failed 22003"},
      {"SELECT I FROM MK UNION ALL SELECT ? FROM MK", "one", "failed 22018"},
      {"VALUES (?), (1)", "1x", "failed 22018"},
      {"VALUES (2.50), (?)", "12.5", "failed 22003"},
      {"SELECT ? FROM MK UNION SELECT 2.50 FROM MK ORDER BY 1", "-9.999", "-9.99"},
      {"VALUES (?), (1E0)", "abc", "failed 22018"},
      {"(VALUES ?) UNION ALL SELECT I FROM MK", "abc", "failed 22018"},
      {"SELECT I FROM MK UNION (VALUES (?))", "2147483648", "failed 22003"},
      // Beside a character or graphic column the value bound fits the column's length: bytes for a
      // character string, characters for a graphic one; trailing blanks beyond it are cut.
      {"SELECT V FROM MK UNION ALL SELECT ? FROM MK", "abcdef", "failed 22001"},
      {"SELECT ? FROM MK UNION ALL SELECT V FROM MK", "abcde", "abcde"},
      {"SELECT ? FROM MK UNION SELECT V FROM MK", "\xC3\xA9\xC3\xA9\xC3\xA9", "failed 22001"},
      {"SELECT MAX(LENGTH(Z)) FROM (SELECT ? AS Z FROM MK UNION SELECT V FROM MK) Q", "abcde   ", "5"},
      {"VALUES ('ab'), (?)", "abc", "failed 22001"},
      {"VALUES (?), (CAST('ab' AS CHAR(3)))", "abcdef", "failed 22001"},
      {"VALUES (?), (CAST('ab' AS CHAR(3)))", "ab", "ab "},
      {"VALUES (?), (CAST('ab' AS GRAPHIC(3)))", "\xC3\xA9\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9\xC3\xA9"},
      {"VALUES (?), (CAST('ab' AS GRAPHIC(3)))", "abcd", "failed 22001"},
      {"SELECT B FROM (VALUES (1, ?), (?, 'ab')) AS Q(A, B)", "xyz", "failed 22001"},
      // So beside one in COALESCE, VALUE, the results of a CASE and the scalar MIN or MAX: the type's
      // length too, a CHAR(n)'s padding.
      {"SELECT COALESCE(?, V) FROM MK", "abcdef", "failed 22001"},
      {"SELECT COALESCE(?, V) FROM MK", "abcde   ", "abcde"},
      {"SELECT VALUE(CAST(NULL AS VARCHAR(3)), ?) FROM MK", "abcd", "failed 22001"},
      {"SELECT CASE WHEN I = 1 THEN ? ELSE V END FROM MK", "abcdef", "failed 22001"},
      {"SELECT CASE I WHEN 2 THEN V ELSE ? END FROM MK", "abcdef", "failed 22001"},
      {"SELECT MAX(?, V) FROM MK", "abcdef", "failed 22001"},
      {"SELECT MIN(V, ?) FROM MK", "0bcdef", "failed 22001"},
      {"SELECT COALESCE(?, CAST(V AS CHAR(3))) FROM MK", "abcd", "failed 22001"},
      {"SELECT COALESCE(?, CAST(V AS CHAR(3))) FROM MK", "a", "a  "},
      {"SELECT COALESCE(?, CAST(V AS GRAPHIC(2))) FROM MK", "abc", "failed 22001"},
      {"SELECT COALESCE(?, CAST(V AS GRAPHIC(2))) FROM MK", "\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9"},
      {"SELECT COUNT(*) FROM MK WHERE COALESCE(?, V) = 'abcdefgh'", "abcdefgh", "failed 22001"},
      // Beside string constants alone, the type of the constants: a VARCHAR of the longest one's length.
      {"SELECT COALESCE(?, 'x') FROM MK", "ab", "failed 22001"},
      {"SELECT COALESCE(?, 'x') FROM MK", "a  ", "a"},
      {"SELECT COALESCE(?, 'x', 'xyz') FROM MK", "abc", "abc"},
      {"SELECT IFNULL(?, 'x') || 'y' FROM MK", "ab", "failed 22001"},
      {"SELECT CASE I WHEN 1 THEN ? ELSE 'x' END FROM MK", "ab", "failed 22001"},
      {"SELECT MAX('x', ?) FROM MK", "ab", "failed 22001"},
      {"SELECT NULLIF(?, 'x') FROM MK", "ab", "failed 22001"},
      {"SELECT COALESCE(?, 'xy') FROM MK", "ab", "ab"},
      // NULLIF's first argument takes the second's type as COALESCE's does; the result is of that type.
      {"SELECT NULLIF(?, I) + 1 FROM MK", "7.9", "8"},
      {"SELECT COUNT(*) FROM MK WHERE NULLIF(?, I) > 10", "9", "0"},
      {"SELECT COUNT(*) FROM MK WHERE NULLIF(?, I) = 9", "9", "1"},
      {"SELECT COUNT(*) FROM MK WHERE NULLIF(?, I) IS NULL", "1.5", "1"},
      {"SELECT NULLIF(?, I) FROM MK", "2147483648", "failed 22003"},
      {"SELECT NULLIF(?, I) FROM MK", "x", "failed 22018"},
      {"SELECT NULLIF(?, SMALLINT(I)) FROM MK", "70000", "failed 22003"},
      {"SELECT NULLIF(?, CAST(I AS DECIMAL(5,2))) * 2 FROM MK", "2.005", "4.00"},
      {"SELECT NULLIF(?, CAST(I AS DECIMAL(5,2))) FROM MK", "1234.567", "failed 22003"},
      {"SELECT NULLIF(?, CAST(I AS DECIMAL(5,2))) FROM MK", "1.239", "1.23"},
      {"SELECT NULLIF(?, V) FROM MK", "abcdef", "failed 22001"},
      {"SELECT NULLIF(?, CAST(V AS CHAR(3))) FROM MK", "a", "a  "},
      {"SELECT COUNT(*) FROM MK WHERE NULLIF(?, CAST(V AS CHAR(3))) IS NULL", "ab", "1"},
      {"SELECT NULLIF(?, DATE('2024-01-31')) FROM MK", "2024-02-01", "2024-02-01"},
      {"SELECT NULLIF(?, DATE('2024-01-31')) FROM MK", "2024-02-30", "failed 22008"},
      // And its second argument takes the first's type: I is compared with the INTEGER made of the text.
      {"SELECT COUNT(*) FROM MK WHERE NULLIF(I, ?) IS NULL", "1.9", "1"},
      {"SELECT COUNT(*) FROM MK WHERE NULLIF(I, ?) IS NULL", "0.9", "0"},
      {"SELECT NULLIF(I, ?) FROM MK", "2147483648", "failed 22003"},
      {"SELECT COUNT(*) FROM MK WHERE NULLIF(CAST(I AS DECIMAL(5,2)), ?) IS NULL", "1.009", "1"},
      {"SELECT NULLIF(CAST(I AS DECIMAL(5,2)), ?) FROM MK", "1234.567", "failed 22003"},
      {"SELECT NULLIF(V, ?) FROM MK", "abcdef", "failed 22001"},
      {"SELECT NULLIF(DATE('2024-01-31'), ?) FROM MK", "2024-02-30", "failed 22008"},
      // A concatenation with a marker is a character string: no arithmetic, read as a number beside one.
      {"SELECT Z * 2 FROM (SELECT ? || '' AS Z FROM MK) Q", "5", "refused 42819"},
      {"SELECT COUNT(*) FROM MK WHERE V || ? > 1", "5", "failed 22018"},
      {"SELECT COUNT(*) FROM MK WHERE I = ? || ''", "1", "1"},
      // SUBSTR's start and length are INTEGERs: a text bound to either is read as one.
      {"SELECT SUBSTR(V, ?) FROM MK", "abc", "failed 22018"},
      {"SELECT SUBSTR(V, 1, (?)) FROM MK", "1x", "failed 22018"},
      {"SELECT SUBSTR(V, ?) FROM MK", " 2 ", "b"},
      {"SELECT SUBSTR(V, 1, ?) FROM MK", "2147483648", "failed 22003"},
      {"SELECT SUBSTRING(V, ?, 1) FROM MK", "1", "a"},
  };
  for (const auto& c : converted) {
    const auto bindText = [&](sqlite3_stmt* stmt) {
      if (sqlite3_bind_parameter_count(stmt) > 0) sqlite3_bind_text(stmt, 1, c.text, -1, SQLITE_TRANSIENT);
    };
    EXPECT_EQ(firstValue(c.sql, bindText, "refused ", "failed "), c.expected) << c.sql;
  }
  run("CREATE TABLE MC (I INTEGER)");
  run("INSERT INTO MC SELECT ? FROM MK", {"4"});
  run("INSERT INTO MC VALUES (?)", {"5"});
  EXPECT_EQ(rejected("INSERT INTO MC VALUES ((? || '1') + 0)").sqlstate, "42819");
  EXPECT_EQ(rejected("UPDATE MC SET I = CHAR(?) + 1").sqlstate, "42819");
  EXPECT_EQ(run("SELECT I FROM MC ORDER BY I"), (Rows{{"4"}, {"5"}}));
  // A CHAR(4) value concatenated keeps its padding: '5' || '5   ' is the number 55.
  run("CREATE TABLE MQ (C CHAR(4))");
  run("INSERT INTO MQ VALUES ('5')");
  EXPECT_EQ(run("SELECT COUNT(*) FROM MQ WHERE ? || C = 55", {"5"}), (Rows{{"1"}}));
}

// LIKE compares characters exactly, as = does; UPPER and LOWER map every letter that has a case
// (Unicode's full mapping, no language's rules); LENGTH measures a character string in bytes, a graphic
// string in characters and a binary string in bytes; LOG10 of a power of ten is its exponent.
TEST_F(DialectTest, StringFunctionsAndLog10FollowTheDialect) {
  run("CREATE TABLE LK (K INTEGER, N VARCHAR(10), C CHAR(10), G VARGRAPHIC(5), F GRAPHIC(4), L CLOB(20), "
      "B VARCHAR(4) FOR BIT DATA)");
  run("INSERT INTO LK VALUES (1, 'abc', 'abc', '\xC3\x84" "b', '\xC3\x84" "b', '\xE4\xB8\xAD\xE6\x96\x87', x'0102')");
  run("INSERT INTO LK VALUES (2, 'ABC', '\xE4\xB8\xAD\xE6\x96\x87', '\xC3\xA4" "b', 'x', 'ab', x'01')");
  const struct {
    const char* expression;  // over the row K = 1 (or the rows it names)
    const char* expected;
  } cases[] = {
      // LIKE: the case of a letter counts, ASCII or not.
      {"(SELECT COUNT(*) FROM LK WHERE N LIKE 'ab%')", "1"},
      {"(SELECT COUNT(*) FROM LK WHERE N NOT LIKE 'A%')", "1"},
      {"(SELECT COUNT(*) FROM LK WHERE 'ABC' LIKE N)", "1"},
      {"(SELECT COUNT(*) FROM LK WHERE C LIKE 'ABC%')", "0"},
      {"(SELECT COUNT(*) FROM LK WHERE G LIKE '\xC3\xA4%')", "1"},
      {"(SELECT COUNT(*) FROM LK WHERE N LIKE 'A!%' ESCAPE '!')", "0"},
      {"(SELECT COUNT(*) FROM LK WHERE N LIKE '_B_')", "1"},
      // UPPER, LOWER, UCASE, LCASE: every letter with a case.
      {"UPPER('stra\xC3\x9F" "e \xC3\xA9 \xC3\xBF')", "STRASSE \xC3\x89 \xC5\xB8"},
      {"LOWER('\xC3\x80\xC3\x89\xC3\x8E')", "\xC3\xA0\xC3\xA9\xC3\xAE"},
      {"UCASE(G) || LCASE(F)", "\xC3\x84" "B\xC3\xA4" "b  "},  // a GRAPHIC(4) stays padded
      {"UPPER(C) || '|'", "ABC       |"},  // a CHAR(10) stays padded
      {"(SELECT COUNT(*) FROM LK WHERE UPPER(G) = '\xC3\x84" "B')", "2"},
      {"UPPER(CAST(NULL AS VARCHAR(3)))", "<null>"},
      {"LOWER('')", ""},
      // LENGTH: bytes of a character string, characters of a graphic string, bytes of a binary one.
      {"LENGTH(N)", "3"},
      {"LENGTH(C)", "10"},
      {"(SELECT LENGTH(C) FROM LK WHERE K = 2)", "10"},
      {"LENGTH(L)", "6"},
      {"LENGTH(G)", "2"},
      {"LENGTH(F)", "4"},
      {"LENGTH(B)", "2"},
      {"LENGTH(CAST(L AS VARCHAR(20)))", "6"},
      {"LENGTH(CAST(L AS VARGRAPHIC(20)))", "2"},
      {"LENGTH('\xC3\xA9t\xC3\xA9')", "5"},
      {"(SELECT COUNT(*) FROM LK WHERE LENGTH(L) = 6)", "1"},
      // LOG10: the base-10 logarithm itself (Python's math.log10 gives 3.0, 15.0, -3.0).
      {"LOG10(1000)", "3.0"},
      {"LOG10(1E15)", "15.0"},
      {"LOG10(1E-3)", "-3.0"},
      {"FLOOR(LOG10(CAST(1000 AS DECIMAL(9,2))))", "3.0"},
  };
  for (const auto& c : cases) {
    const std::string sql = std::string("SELECT ") + c.expression + " FROM LK WHERE K = 1";
    const Rows rows = run(sql);
    ASSERT_EQ(rows.size(), 1u) << sql;
    EXPECT_EQ(rows[0][0], c.expected) << sql;
  }
}

// CONCAT and the cast functions are spelled-out forms of expressions only: a name the user gave (a
// column or correlation name CONCAT, REAL or DEC, a qualified function name) stays that name, and a type
// in a definition, a CAST or a routine's signature stays a type. Delimited in upper case a function's
// name is the same name; in lower case it is another.
TEST_F(DialectTest, SpelledOutFormsLeaveNamesAndTypesAsWritten) {
  run("CREATE TABLE N (CONCAT INTEGER, REAL REAL, DEC DECIMAL(5,2), B DEC(7,1))");
  run("ALTER TABLE N ADD COLUMN E DECIMAL(9,4)");
  run("INSERT INTO N VALUES (7, 1.5, 2.25, 3.5, 1.25)");
  const char* const columnsOfN =
      "SELECT COLNAME, TYPENAME, LENGTH, SCALE FROM SYSCAT.COLUMNS WHERE TABNAME = 'N' ORDER BY COLNO";
  const Rows typesOfN{{"CONCAT", "INTEGER", "4", "0"},
                      {"REAL", "REAL", "4", "0"},
                      {"DEC", "DECIMAL", "5", "2"},
                      {"B", "DECIMAL", "7", "1"},
                      {"E", "DECIMAL", "9", "4"}};
  EXPECT_EQ(run(columnsOfN), typesOfN);
  EXPECT_EQ(run("SELECT CONCAT, CONCAT + 1, N.CONCAT CONCAT 'x', CONCAT CONCAT 'y', 'z' CONCAT CONCAT, REAL, DEC, "
                "REAL(DEC), DEC(REAL, 3, 2), CAST(DEC AS DECIMAL(6,3)) FROM N"),
            (Rows{{"7", "8", "7x", "7y", "z7", "1.5", "2.25", "2.25", "1.50", "2.250"}}));
  EXPECT_EQ(run("SELECT CONCAT.CONCAT FROM N CONCAT WHERE CONCAT.CONCAT = 7"), (Rows{{"7"}}));
  EXPECT_EQ(run("SELECT DEC CONCAT FROM N"), (Rows{{"2.25"}}));
  EXPECT_EQ(run("SELECT \"CONCAT\"('a', 'b'), \"DECIMAL\"(1.5, 3, 1), \"DECIMAL\"(\"DEC\", 4), \"DEC\"(1.5), "
                "\"BIGINT\"(7.9), \"SMALLINT\"(7), \"REAL\"(\"DEC\"), \"CLOB\"('ab'), HEX(\"BLOB\"('A')) FROM N"),
            (Rows{{"ab", "1.5", "2", "1", "7", "7", "2.25", "ab", "41"}}));
  // Named with their schema SYSIBM, they are the same functions.
  EXPECT_EQ(run("SELECT SYSIBM.CONCAT('a', 'b'), SYSIBM.DECIMAL(1.5, 3, 1), SYSIBM.\"DECIMAL\"(\"DEC\", 4), "
                "SYSIBM.DEC(1.5), SYSIBM.BIGINT(7.9), \"SYSIBM\".SMALLINT(7), SYSIBM.REAL(\"DEC\"), SYSIBM.CLOB('ab'), "
                "HEX(SYSIBM.BLOB('A')), SYSIBM.INTEGER(7.9), LENGTH(SYSIBM.DBCLOB('ab')) FROM N"),
            (Rows{{"ab", "1.5", "2", "1", "7", "7", "2.25", "ab", "41", "7", "2"}}));
  // Calling the quoted names changed no column.
  EXPECT_EQ(run(columnsOfN), typesOfN);
  run("CREATE VIEW NQ AS SELECT \"DECIMAL\"(DEC, 6, 3) AS D, \"BIGINT\"(REAL) AS I, SYSIBM.DECIMAL(DEC, 5, 1) AS S, "
      "SYSIBM.SMALLINT(REAL) AS M FROM N");
  EXPECT_EQ(run("SELECT COLNAME, TYPENAME, LENGTH, SCALE FROM SYSCAT.COLUMNS WHERE TABNAME = 'NQ' ORDER BY COLNO"),
            (Rows{{"D", "DECIMAL", "6", "3"}, {"I", "BIGINT", "8", "0"}, {"S", "DECIMAL", "5", "1"},
                  {"M", "SMALLINT", "2", "0"}}));
  for (const char* refused : {"\"decimal\"(1)", "\"Real\"(1)", "S.CONCAT('a', 'b')", "\"DECIMAL\"(1, 2, 3, 4)",
                              "\"CONCAT\"('a')", "SYSIBM.DECIMAL(1, 2, 3, 4)"}) {
    const std::string sql = std::string("SELECT ") + refused + " FROM N";
    EXPECT_EQ(rejected(sql).sqlstate, "42884") << sql;
  }
  // The types of a routine's signature are the routine's: the routine is found by them again.
  run("CREATE FUNCTION S.F (DECIMAL(5,2), REAL, DEC(3)) RETURNS DECIMAL(7,2) SPECIFIC F_DEC "
      "EXTERNAL NAME 'lib!f' LANGUAGE C");
  EXPECT_EQ(run("SELECT TYPENAME, LENGTH, SCALE FROM SYSCAT.FUNCPARMS WHERE SPECIFICNAME = 'F_DEC' ORDER BY ORDINAL"),
            (Rows{{"DECIMAL", "7", "2"}, {"DECIMAL", "5", "2"}, {"REAL", "4", "0"}, {"DECIMAL", "3", "0"}}));
  run("DROP FUNCTION S.F (DECIMAL(5,2), REAL, DEC(3))");
  run("CREATE DISTINCT TYPE MONEY AS DECIMAL(9,2) WITH COMPARISONS");
  EXPECT_EQ(run("SELECT SOURCENAME, LENGTH, SCALE FROM SYSCAT.DATATYPES WHERE TYPENAME = 'MONEY'"),
            (Rows{{"DECIMAL", "9", "2"}}));
}

TEST_F(DialectTest, AColumnOfAGroupedQueryIsGroupedOrWithinAnAggregate) {
  run("CREATE TABLE T (I INTEGER, V VARCHAR(10))");
  run("INSERT INTO T VALUES (1, 'a'), (2, 'b'), (3, 'c')");
  run("CREATE TABLE ONE (J INTEGER)");
  run("INSERT INTO ONE VALUES (3)");
  run("CREATE TABLE G (K INTEGER, I INTEGER)");
  run("INSERT INTO G VALUES (1, -1), (1, -2), (2, 5)");
  run("CREATE VIEW GK AS SELECT K, SUM(I) AS N FROM G GROUP BY K");
  // A column that would take the value of some row of its group; the column is named.
  const struct {
    const char* sql;
    const char* column;
  } ungrouped[] = {
      {"SELECT V, COUNT(*) FROM T", "V"},
      {"SELECT I, MAX(I) FROM T", "I"},
      {"SELECT I, SUM(I) FROM T GROUP BY V", "I"},
      {"SELECT V FROM T GROUP BY I", "V"},
      {"SELECT V, COUNT(*) FROM T HAVING COUNT(*) > 1", "V"},
      {"SELECT K, I FROM G GROUP BY K HAVING I > 0", "I"},
      {"SELECT K, COUNT(*) FROM G GROUP BY K ORDER BY I", "I"},
      {"SELECT K + I FROM G GROUP BY K", "I"},
      {"SELECT I + 1 FROM G GROUP BY I + 2", "I"},
      {"SELECT K * 2 + 1 FROM G GROUP BY 2 + 1", "K"},
      {"SELECT UPPER(V) FROM T GROUP BY LOWER(V)", "V"},
      {"SELECT G.I, COUNT(*) FROM G GROUP BY G.K", "G.I"},
      // An aggregate of a subquery over the query's own columns makes the query grouped.
      {"SELECT V, (SELECT MAX(T.I) FROM ONE) FROM T", "V"},
      {"SELECT V, (SELECT COUNT(T.I) FROM ONE) FROM T", "V"},
      // A subquery's reference to a column of the grouped query around it.
      {"SELECT K, (SELECT J FROM ONE WHERE J > G.I) FROM G GROUP BY K", "G.I"},
      // A subquery without a FROM has no columns of its own: its names are the grouped query's.
      {"SELECT K, (SELECT I) FROM G GROUP BY K", "I"},
      {"SELECT K FROM G GROUP BY K HAVING (SELECT I) > 0", "I"},
      {"SELECT K, (SELECT MAX(I) + I) FROM G GROUP BY K", "I"},
      {"SELECT K FROM G GROUP BY K HAVING EXISTS (SELECT 1 FROM ONE WHERE J = I)", "I"},
      // Wherever the query stands.
      {"CREATE VIEW BV AS SELECT K, I, COUNT(*) AS N FROM G GROUP BY K", "I"},
      {"INSERT INTO ONE SELECT I FROM G GROUP BY K", "I"},
      {"SELECT J FROM ONE WHERE J IN (SELECT I FROM G GROUP BY K)", "I"},
      {"SELECT * FROM (SELECT K, I FROM G GROUP BY K) Q", "I"},
      // A '*' stands for each of its columns.
      {"SELECT * FROM G GROUP BY K", "I"},
      {"SELECT G.*, COUNT(*) FROM G GROUP BY K", "I"},
      {"SELECT COUNT(*), * FROM ONE", "J"},
      {"SELECT K, * FROM G GROUP BY K", "I"},
      {"SELECT ONE.* FROM ONE JOIN G ON G.I = ONE.J GROUP BY G.K", "J"},
      {"SELECT * FROM (SELECT K, I AS N FROM G) Q GROUP BY K", "N"},
      {"SELECT Q.* FROM (SELECT K, I FROM G) Q GROUP BY K", "I"},
      {"SELECT * FROM GK GROUP BY K", "N"},
      {"CREATE VIEW SV AS SELECT * FROM G GROUP BY K", "I"},
      {"SELECT * FROM G HAVING COUNT(*) > 0", "K"},
      {"SELECT K, I FROM G GROUP BY (K, K + 1)", "I"},
      {"SELECT K, I FROM G GROUP BY (K, K + 1), K", "I"},
  };
  for (const auto& c : ungrouped) {
    const Translation t = rejected(c.sql);
    EXPECT_EQ(t.sqlstate, "42803") << c.sql << " -> " << t.message;
    EXPECT_NE(t.message.find(std::string("\"") + c.column + "\""), std::string::npos) << c.sql << " -> " << t.message;
  }
  // An aggregate within another, named as written (not as what computes it).
  for (const char* sql : {"SELECT AVG(AVG(I)) FROM G GROUP BY K", "SELECT MAX(COUNT(*)) FROM G",
                          "SELECT K FROM G GROUP BY K HAVING SUM(AVG(I)) > 0",
                          // MAX is an aggregate of the columns of the query around its subquery too.
                          "SELECT K FROM G GROUP BY K HAVING (SELECT MAX(SUM(G.I)) FROM ONE) > 0"}) {
    const Translation t = rejected(sql);
    EXPECT_EQ(t.sqlstate, "42607") << sql << " -> " << t.message;
    EXPECT_EQ(t.message.find("ORX_"), std::string::npos) << t.message;
  }
  EXPECT_NE(rejected("SELECT AVG(AVG(I)) FROM G GROUP BY K").message.find("\"AVG\""), std::string::npos);
  EXPECT_EQ(run("SELECT COUNT(*) FROM ONE"), (Rows{{"1"}}));  // the INSERT refused wrote nothing

  // Grouping columns, grouped expressions, constants, aggregates and correlated references stay accepted.
  const struct {
    const char* sql;
    Rows rows;
  } accepted[] = {
      {"SELECT K, COUNT(*) FROM G GROUP BY K ORDER BY K", {{"1", "2"}, {"2", "1"}}},
      {"SELECT K, (SELECT MAX(I)) FROM G GROUP BY K ORDER BY K", {{"1", "-1"}, {"2", "5"}}},
      {"SELECT K, (SELECT K) FROM G GROUP BY K ORDER BY K", {{"1", "1"}, {"2", "2"}}},
      {"SELECT G.K, MIN(I) FROM G GROUP BY K ORDER BY G.K", {{"1", "-2"}, {"2", "5"}}},
      {"SELECT UPPER(V), COUNT(*) FROM T GROUP BY UPPER(V) ORDER BY 1", {{"A", "1"}, {"B", "1"}, {"C", "1"}}},
      {"SELECT K + 1, SUM(I) FROM G GROUP BY K + 1 ORDER BY 1", {{"2", "-3"}, {"3", "5"}}},
      {"SELECT (K + 1) * 10 FROM G GROUP BY K + 1 ORDER BY 1", {{"20"}, {"30"}}},
      {"SELECT K * 10, 'x', COUNT(*) FROM G GROUP BY K ORDER BY 1", {{"10", "x", "2"}, {"20", "x", "1"}}},
      {"SELECT K AS KK, MAX(I) FROM G GROUP BY K ORDER BY KK DESC", {{"2", "5"}, {"1", "-1"}}},
      {"SELECT K, MAX(I) FROM G GROUP BY K ORDER BY 2", {{"1", "-1"}, {"2", "5"}}},
      {"SELECT K, COUNT(*) FROM G GROUP BY K HAVING MAX(I) > 0", {{"2", "1"}}},
      {"SELECT COUNT(*), MAX(V), 1 FROM T", {{"3", "c", "1"}}},
      {"SELECT K FROM G GROUP BY K, I HAVING I < -1", {{"1"}}},
      // MAX of two arguments is a scalar function: no aggregate.
      {"SELECT MAX(I, 2) FROM T ORDER BY 1", {{"2"}, {"2"}, {"3"}}},
      // A subquery's columns are its own; a column of the query around it is a constant to it.
      {"SELECT J, (SELECT COUNT(*) FROM G WHERE G.K < ONE.J) FROM ONE", {{"3", "3"}}},
      {"SELECT K, (SELECT MAX(J) FROM ONE WHERE J > G.K) FROM G GROUP BY K ORDER BY 1", {{"1", "3"}, {"2", "3"}}},
      {"SELECT J FROM ONE WHERE EXISTS (SELECT K FROM G WHERE G.I < ONE.J GROUP BY K HAVING COUNT(*) > ONE.J - 2)",
       {{"3"}}},
      {"SELECT K, N FROM (SELECT K, COUNT(*) AS N FROM G GROUP BY K) Q WHERE N > 1", {{"1", "2"}}},
      // Every column of the '*' grouped.
      {"SELECT * FROM G GROUP BY K, I ORDER BY I", {{"1", "-2"}, {"1", "-1"}, {"2", "5"}}},
      {"SELECT G.*, COUNT(*) FROM G GROUP BY I, K ORDER BY I", {{"1", "-2", "1"}, {"1", "-1", "1"}, {"2", "5", "1"}}},
      {"SELECT * FROM GK GROUP BY K, N ORDER BY K", {{"1", "-3"}, {"2", "5"}}},
      // A grouping list in brackets is the same list; brackets around one expression or a part of the
      // list are those of an expression.
      {"SELECT K, I, COUNT(*) FROM G GROUP BY (K, I) ORDER BY I", {{"1", "-2", "1"}, {"1", "-1", "1"}, {"2", "5", "1"}}},
      {"SELECT K, MAX(I) FROM G GROUP BY (K, K * 2) HAVING COUNT(*) > 1", {{"1", "-1"}}},
      {"SELECT K FROM G GROUP BY (K, I) UNION SELECT J FROM ONE GROUP BY (J, J) ORDER BY 1", {{"1"}, {"2"}, {"3"}}},
      {"SELECT J FROM ONE WHERE J IN (SELECT K + 1 FROM G GROUP BY (K, I))", {{"3"}}},
      // Redundant brackets around the list are the list's too.
      {"SELECT K, I FROM G GROUP BY ((K, I)) ORDER BY I", {{"1", "-2"}, {"1", "-1"}, {"2", "5"}}},
      {"SELECT K FROM G GROUP BY (((K, I))) ORDER BY 1", {{"1"}, {"1"}, {"2"}}},
      {"SELECT K, COUNT(*) FROM G GROUP BY ((K), (K)) ORDER BY K", {{"1", "2"}, {"2", "1"}}},
      {"SELECT K, COUNT(*) FROM G GROUP BY (K) ORDER BY K", {{"1", "2"}, {"2", "1"}}},
      {"SELECT K, COUNT(*) FROM G GROUP BY ((K)) ORDER BY K", {{"1", "2"}, {"2", "1"}}},
      // A bracketed list beside other items: its expressions are grouped by beside theirs.
      {"SELECT K, I, COUNT(*) FROM G GROUP BY ((K, I)), K ORDER BY I", {{"1", "-2", "1"}, {"1", "-1", "1"}, {"2", "5", "1"}}},
      {"SELECT K, I FROM G GROUP BY K, (K, I) ORDER BY I", {{"1", "-2"}, {"1", "-1"}, {"2", "5"}}},
      {"SELECT K, I FROM G GROUP BY (K, I), (I, K) ORDER BY I", {{"1", "-2"}, {"1", "-1"}, {"2", "5"}}},
      {"SELECT K, MAX(I) FROM G GROUP BY (K, K * 2), K HAVING COUNT(*) > 1", {{"1", "-1"}}},
      {"SELECT J FROM ONE WHERE J IN (SELECT K + 1 FROM G GROUP BY I, (K, I))", {{"3"}}},
      {"SELECT K, I FROM G GROUP BY K, (I) ORDER BY I", {{"1", "-2"}, {"1", "-1"}, {"2", "5"}}},
      {"SELECT K * 2 FROM G GROUP BY K * 2 ORDER BY 1", {{"2"}, {"4"}}},
      {"SELECT (K) * 2 FROM G GROUP BY ((K) * 2) ORDER BY 1", {{"2"}, {"4"}}},
      // An aggregate of the grouped query's columns written in a subquery is that query's, beside the
      // subquery's own aggregates.
      {"SELECT K, (SELECT COUNT(*) + SUM(G.I) FROM ONE WHERE J = 3) FROM G GROUP BY K ORDER BY K",
       {{"1", "-2"}, {"2", "6"}}},
  };
  for (const auto& c : accepted) EXPECT_EQ(run(c.sql), c.rows) << c.sql;
  // Grouping forms not carried out here: refused at once as such, never as an ungrouped column. The
  // empty grouping "()" among them, also within brackets and in a view's query.
  for (const char* sql :
       {"SELECT COUNT(*) FROM G GROUP BY ()", "SELECT 1 FROM G GROUP BY ()", "SELECT COUNT(*) FROM G GROUP BY K, ()",
        "SELECT MAX(I) FROM G GROUP BY (())", "SELECT COUNT(*) FROM G GROUP BY ( )",
        "CREATE VIEW EV AS SELECT COUNT(*) AS N FROM G GROUP BY ()",
        "SELECT K, SUM(I) FROM G GROUP BY GROUPING SETS ((K), ())", "SELECT SUM(I) FROM G GROUP BY ROLLUP(K)",
        "SELECT K, SUM(I) FROM G GROUP BY CUBE (K)", "SELECT 1 FROM G HAVING COUNT(*) > 0",
        "SELECT K FROM G GROUP BY K HAVING MAX(I) > 0 UNION SELECT 1 FROM G HAVING COUNT(*) > 0"}) {
    const Translation t = rejected(sql);
    EXPECT_EQ(t.sqlstate, "42601") << sql << " -> " << t.message;
  }
  // Odd texts around a grouping: each returns, a refusal with its SQLSTATE.
  for (const char* sql :
       {"SELECT COUNT(*) FROM G GROUP BY", "SELECT COUNT(*) FROM G GROUP BY ,", "SELECT COUNT(*) FROM G GROUP BY K,",
        "SELECT COUNT(*) FROM G GROUP BY (", "SELECT COUNT(*) FROM G GROUP BY )", "SELECT COUNT(*) FROM G GROUP BY ((",
        "SELECT COUNT(*) FROM G GROUP BY ((K)", "SELECT COUNT(*) FROM G GROUP BY (((())))", "SELECT K FROM G GROUP BY ((), K)",
        "SELECT COUNT(*) FROM G GROUP BY (), ()", "SELECT COUNT(*) FROM G HAVING", "SELECT 1 FROM G HAVING",
        "SELECT K FROM G GROUP BY K HAVING", "SELECT K FROM G GROUP BY K HAVING ()", "SELECT K FROM G GROUP BY K ORDER BY",
        "SELECT (SELECT COUNT(*) FROM G GROUP BY ()) FROM ONE", "SELECT K FROM G GROUP BY K, (SELECT", "SELECT COUNT(*) FROM (",
        "SELECT COUNT(", "SELECT MAX(I FROM G GROUP BY K", "SELECT * FROM G GROUP BY", "SELECT G.* FROM G GROUP BY G.",
        "SELECT * FROM (SELECT FROM G) Q GROUP BY K", "SELECT * FROM (SELECT *) Q GROUP BY K"}) {
    const Translation t = translate(db_, session_, sql, -1);
    EXPECT_TRUE(t.ok || t.sqlstate.size() == 5) << sql << " -> " << t.sqlstate << " " << t.message;
  }
  run("CREATE VIEW GV AS SELECT K, COUNT(*) AS N FROM G GROUP BY K");
  EXPECT_EQ(run("SELECT N FROM GV ORDER BY K"), (Rows{{"2"}, {"1"}}));
  run("CREATE VIEW GLV AS SELECT K, COUNT(*) AS N FROM G GROUP BY (K, K * 2), K");
  EXPECT_EQ(run("SELECT K, N FROM GLV ORDER BY K"), (Rows{{"1", "2"}, {"2", "1"}}));
}


// Every value an UPDATE writes comes from the table as it was before the statement, also where a SET
// value reads other rows of the table being updated: row by row, a later row would read what the
// statement wrote to an earlier one. Expected rows worked out by hand from the rows before the UPDATE.
TEST_F(DialectTest, UpdateComputesItsValuesFromTheTableBeforeTheStatement) {
  struct Case {
    const char* table;   // columns of T
    const char* rows;    // VALUES of T
    const char* update;  // on T
    int changed;
    Rows after;  // SELECT * FROM T ORDER BY ID
  };
  const char* const twoColumns = "(ID INTEGER, X INTEGER)";
  const char* const rowKey = "(ID INTEGER NOT NULL PRIMARY KEY, X DECIMAL(9, 2))";
  const Case cases[] = {
      {twoColumns, "(1, 10), (2, 20), (3, 30)",
       "UPDATE T SET X = X + (SELECT COALESCE(MAX(H.X), 0) FROM T H WHERE H.ID = T.ID - 1)", 3,
       {{"1", "10"}, {"2", "30"}, {"3", "50"}}},
      {twoColumns, "(1, 10), (2, 20), (3, 30)",
       "UPDATE T SET X = X + (SELECT COALESCE(MAX(H.X), 0) FROM T H WHERE H.ID = T.ID + 1)", 3,
       {{"1", "30"}, {"2", "50"}, {"3", "30"}}},
      {twoColumns, "(1, 10), (2, 20), (3, 30)", "UPDATE T SET X = (SELECT SUM(H.X) FROM T H WHERE H.ID < T.ID)", 3,
       {{"1", "<null>"}, {"2", "10"}, {"3", "30"}}},
      // Only the rows the WHERE chooses; the others are read as they are.
      {twoColumns, "(1, 10), (2, 20), (3, 30)",
       "UPDATE T AS U SET X = (SELECT SUM(H.X) FROM T H WHERE H.ID < U.ID) WHERE ID >= 2", 2,
       {{"1", "10"}, {"2", "10"}, {"3", "30"}}},
      // A subquery inside a subquery, and one in a CASE.
      {twoColumns, "(1, 10), (2, 20), (3, 30)",
       "UPDATE T SET X = X + COALESCE((SELECT (SELECT I.X FROM T I WHERE I.ID = H.ID) FROM T H WHERE H.ID = T.ID - 1), 0)",
       3, {{"1", "10"}, {"2", "30"}, {"3", "50"}}},
      {twoColumns, "(1, 10), (2, 20), (3, 30)",
       "UPDATE T SET X = CASE WHEN ID > 1 THEN (SELECT H.X FROM T H WHERE H.ID = T.ID - 1) "
       "ELSE (SELECT H.X FROM T H WHERE H.ID = 3) END",
       3, {{"1", "30"}, {"2", "10"}, {"3", "20"}}},
      {twoColumns, "(1, 10), (2, 10), (3, 10)",
       "UPDATE T SET X = CASE WHEN EXISTS (SELECT 1 FROM T H WHERE H.ID = T.ID - 1 AND H.X = 10) THEN 10 ELSE 0 END",
       3, {{"1", "0"}, {"2", "10"}, {"3", "10"}}},
      // A row of values from a query: a swap.
      {"(ID INTEGER, X INTEGER, Y INTEGER)", "(1, 1, 10), (2, 2, 20)",
       "UPDATE T SET (X, Y) = (SELECT H.X, T.X FROM T H WHERE H.ID = 3 - T.ID)", 2, {{"1", "2", "1"}, {"2", "1", "2"}}},
      {"(ID INTEGER, X INTEGER, Y INTEGER)", "(1, 1, 10), (2, 2, 20)",
       "UPDATE T SET X = (SELECT H.Y FROM T H WHERE H.ID = 3 - T.ID), Y = (SELECT H.X FROM T H WHERE H.ID = 3 - T.ID)",
       2, {{"1", "20", "2"}, {"2", "10", "1"}}},
      // An integer key that is the row id, a DECIMAL column; the key itself assigned from other rows.
      {rowKey, "(1, 10), (2, 20), (3, 30)",
       "UPDATE T SET X = X + (SELECT COALESCE(MAX(H.X), 0) FROM T H WHERE H.ID = T.ID - 1)", 3,
       {{"1", "10.00"}, {"2", "30.00"}, {"3", "50.00"}}},
      {rowKey, "(1, 10), (2, 20), (3, 30)", "UPDATE T SET ID = (SELECT MAX(H.ID) FROM T H) + ID WHERE X > 15", 2,
       {{"1", "10.00"}, {"5", "20.00"}, {"6", "30.00"}}},
      // Through a view over the table.
      {twoColumns, "(1, 10), (2, 20), (3, 30)",
       "UPDATE T SET X = X + (SELECT COALESCE(MAX(V.X), 0) FROM VT V WHERE V.ID = T.ID - 1)", 3,
       {{"1", "10"}, {"2", "30"}, {"3", "50"}}},
  };
  for (const Case& c : cases) {
    run(std::string("CREATE TABLE T ") + c.table);
    run("CREATE VIEW VT AS SELECT * FROM T");
    run(std::string("INSERT INTO T VALUES ") + c.rows);
    run(c.update);
    EXPECT_EQ(sqlite3_changes(db_), c.changed) << c.update;
    EXPECT_EQ(run("SELECT * FROM T ORDER BY ID"), c.after) << c.table << " " << c.update;
    run("DROP VIEW VT");
    run("DROP TABLE T");
  }

  // The column's checks still hold for values so computed, and a refused UPDATE changes no row.
  run("CREATE TABLE C (ID INTEGER NOT NULL UNIQUE, X SMALLINT NOT NULL)");
  run("INSERT INTO C VALUES (1, 30000), (2, 20000), (3, 1)");
  // The SQLSTATE of a statement that fails, as the call-level interface reports it ("" when it runs).
  const auto refused = [&](const std::string& sql) -> std::string {
    Translation t = translate(db_, session_, sql.c_str(), -1);
    if (!t.ok) return t.sqlstate;
    std::string state;
    exec("SAVEPOINT r");
    for (const std::string& statement : t.statements) {
      sqlite3_stmt* stmt = nullptr;
      int rc = sqlite3_prepare_v2(db_, statement.c_str(), -1, &stmt, nullptr);
      if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
      }
      if (rc != SQLITE_OK && rc != SQLITE_DONE) state = sqlstateFor(db_, sqlite3_extended_errcode(db_), sqlite3_errmsg(db_));
      sqlite3_finalize(stmt);
      if (!state.empty()) break;
    }
    if (!state.empty()) exec("ROLLBACK TO r");
    exec("RELEASE r");
    return state;
  };
  EXPECT_EQ(refused("UPDATE C SET X = (SELECT H.X FROM C H WHERE H.ID = C.ID - 1) WHERE ID = 1"), "23502");
  EXPECT_EQ(refused("UPDATE C SET X = X + (SELECT H.X FROM C H WHERE H.ID = C.ID - 1) WHERE ID > 1"), "22003");
  EXPECT_EQ(refused("UPDATE C SET ID = (SELECT MAX(H.ID) FROM C H) WHERE ID = 3 - 1"), "23505");
  EXPECT_EQ(run("SELECT * FROM C ORDER BY ID"), (Rows{{"1", "30000"}, {"2", "20000"}, {"3", "1"}}));
  // A view is no target, whatever its SET reads.
  run("CREATE VIEW CV AS SELECT * FROM C");
  EXPECT_EQ(refused("UPDATE CV SET X = (SELECT MIN(X) FROM C)"), "42807");
}

// The same over thousands of rows, whatever order SQLite visits them in: each row's new value is the
// sum of its old value and its neighbours' old values.
TEST_F(DialectTest, UpdateOfManyRowsReadsTheirNeighboursBeforeTheStatement) {
  const int n = 2000;
  for (const char* shape : {"(ID INTEGER, X INTEGER)", "(ID INTEGER NOT NULL PRIMARY KEY, X INTEGER)",
                            "(ID INTEGER, X INTEGER) + ASC", "(ID INTEGER, X INTEGER) + DESC"}) {
    for (const char* where : {"", " WHERE ID > 0", " WHERE ID < 1000000", " WHERE X >= 1"}) {
      std::string table = shape;
      const size_t plus = table.find(" + ");
      run("CREATE TABLE N " + table.substr(0, plus));
      if (plus != std::string::npos) run("CREATE INDEX NI ON N (ID " + table.substr(plus + 3) + ", X)");
      for (int first = 1; first <= n; first += 500) {
        std::string values;
        for (int i = first; i < first + 500 && i <= n; ++i) {
          values += (values.empty() ? "(" : ", (") + std::to_string(i) + ", " + std::to_string(i) + ")";
        }
        run("INSERT INTO N VALUES " + values);
      }
      run(std::string("UPDATE N SET X = COALESCE((SELECT H.X FROM N H WHERE H.ID = N.ID - 1), 0) + X + "
                      "COALESCE((SELECT H.X FROM N H WHERE H.ID = N.ID + 1), 0)") +
          where);
      EXPECT_EQ(sqlite3_changes(db_), n) << shape << where;
      // 3i inside; the last row has no next one: 2i - 1.
      EXPECT_EQ(run("SELECT COUNT(*) FROM N WHERE X <> CASE WHEN ID = " + std::to_string(n) +
                    " THEN 2 * ID - 1 ELSE 3 * ID END"),
                (Rows{{"0"}}))
          << shape << where;
      run("DROP TABLE N");
    }
  }
}

// An INSERT's query in brackets, after the table's name or its list of columns, is the same query.
TEST_F(DialectTest, AnInsertsQueryMayStandInBrackets) {
  run("CREATE TABLE IB (V VARCHAR(5), I INTEGER)");
  run("INSERT INTO IB VALUES ('a', 1)");
  run("INSERT INTO IB (V) (SELECT V FROM IB)");
  run("INSERT INTO TESTER.IB ((SELECT V, I + 1 FROM IB WHERE I = 1))");
  run("INSERT INTO IB (V, I) (VALUES ('c', 3))");
  EXPECT_EQ(run("SELECT V, COALESCE(I, 0) FROM IB ORDER BY 1, 2"),
            (Rows{{"a", "0"}, {"a", "1"}, {"a", "2"}, {"c", "3"}}));
  // So is a compound whose first part is in brackets, in brackets itself or not; and a view's.
  run("DELETE FROM IB");
  run("INSERT INTO IB VALUES ('a', 1)");
  run("INSERT INTO IB (V) (SELECT 'b' FROM IB) UNION ALL SELECT 'c' FROM IB");
  run("INSERT INTO IB (I, V) ((SELECT 4, 'd' FROM IB WHERE I = 1) UNION ALL (VALUES (5, 'e')))");
  run("INSERT INTO IB ((SELECT 'f', 6 FROM IB WHERE I = 1)) UNION SELECT 'g', 7 FROM IB WHERE I = 1");
  run("INSERT INTO IB (V) (SELECT 'h' FROM IB WHERE I = 1) UNION ALL SELECT 'i' FROM IB WHERE I = 1 ORDER BY 1 "
      "FETCH FIRST 1 ROW ONLY");
  run("CREATE VIEW IBV AS (SELECT V FROM IB WHERE I = 1) UNION ALL SELECT V FROM IB WHERE I = 4");
  EXPECT_EQ(run("SELECT V, COALESCE(I, 0) FROM IB ORDER BY 1, 2"),
            (Rows{{"a", "1"}, {"b", "0"}, {"c", "0"}, {"d", "4"}, {"e", "5"}, {"f", "6"}, {"g", "7"}, {"h", "0"}}));
  EXPECT_EQ(run("SELECT V FROM IBV ORDER BY 1"), (Rows{{"a"}, {"d"}}));
  // Its values are checked as those of the query without brackets are.
  EXPECT_EQ(firstValue("INSERT INTO IB (I) ((SELECT I + 2147483647 FROM IB WHERE I = 1)) UNION ALL SELECT 1 FROM IB",
                       [](sqlite3_stmt*) {}, "", "failed: "),
            "failed: 22003");
}
}  // namespace
}  // namespace orx::testing
