// The catalog views answer the system's own catalog queries with the codes it expects, for tables made
// through the dialect and for tables made with plain SQLite.
#include "platform/orx/catalog.h"
#include "platform/orx/connection.h"
#include "platform/orx/tests/dialect_fixture.h"

namespace orx::testing {
namespace {

// Checks the catalog views from the outside: each test creates its own schema objects, reads them
// back through catalog queries and compares the answer with literal rows, in which numbers are
// strings too. run takes statements in the dialect; exec takes plain SQLite statements, where
// schema and table form one quoted name such as "S.T"; rejected takes statements that must fail
// and yields the sqlstate to compare. Several tests then drop what they made and query again, so
// the order of creation and removal inside a test matters. describe serves the first two tests,
// which look at single columns.
class CatalogTest : public DialectDatabase {
 protected:
  // The column description query of the table description (built-in and distinct-type columns).
  Rows describe(const std::string& schema, const std::string& table, const std::string& column) {
    // Starts with the bare schema literal because it is pasted right after "TBCREATOR = " in the
    // query. The names go in as they are, so they must not contain an apostrophe.
    std::string key = "'" + schema + "'  AND   TBNAME    = '" + table + "'  AND   NAME      = '" + column + "'";
    // The same filter for the second half of the query. That half joins two views which both have
    // a NAME column, so the conditions need the alias C.
    std::string ckey = "'" + schema + "'  AND   C.TBNAME    = '" + table + "'  AND   C.NAME      = '" + column + "'";
    // A column answers through one half of the UNION only. Where COLTYPE is not 'DISTINCT', length
    // and scale come from the column itself; for a distinct type they come from the type's own
    // row, along with its source type. A caller can therefore expect a single row, with the
    // distinct type named in TYPENAME and the built-in type beneath it in the first field.
    return run(" SELECT COLTYPE        ,NULLS        ,LENGTH        ,SCALE        ,TYPENAME        ,TYPESCHEMA  "
               "FROM SYSZEL.SYSCOLUMNS  WHERE TBCREATOR = " + key + "  AND   COLTYPE  <> 'DISTINCT'  UNION       "
               "SELECT T.SOURCETYPE        ,C.NULLS        ,T.LENGTH        ,T.SCALE        ,T.NAME        ,T.SCHEMA  "
               "FROM  SYSZEL.SYSCOLUMNS C       ,SYSZEL.SYSDATATYPES T  WHERE T.NAME   = C.TYPENAME  AND   "
               "T.SCHEMA = C.TYPESCHEMA  AND   C.TBCREATOR = " + ckey + "  AND   C.COLTYPE   = 'DISTINCT' FOR FETCH ONLY ");
  }
};

// COLTYPE and TYPENAME are separate vocabularies: a DOUBLE column has the code FLOAT but the type
// name DOUBLE, and a TIMESTAMP has the code TIMESTMP. LENGTH also depends on the type: declared
// length for CHAR and VARCHAR, 4 for INTEGER and REAL, 8 for DOUBLE, and the precision for
// DECIMAL, so D DECIMAL(9, 2) gives 9 with scale 2.
TEST_F(CatalogTest, DiagnosticTableColumnsHaveTheExpectedCodes) {
  run("CREATE TABLE \"S\".\"PROGTAB\" (CALLID CHAR(19) FOR BIT DATA, PROCNAME VARCHAR(100) NOT NULL, "
      "KERNELINFO CLOB(32768), PROGRESS REAL, TIMESTMP TIMESTAMP NOT NULL, MESSAGEID INTEGER, Q DOUBLE, "
      "D DECIMAL(9, 2), L LONG VARCHAR)");
  struct Case {
    const char* column;
    // One row in the order describe selects: COLTYPE, NULLS, LENGTH, SCALE, TYPENAME, TYPESCHEMA.
    // NULLS is N just for the columns declared NOT NULL.
    Rows expected;
  } cases[] = {
      {"CALLID", {{"CHAR", "Y", "19", "0", "CHARACTER", "SYSZEL"}}},
      {"PROCNAME", {{"VARCHAR", "N", "100", "0", "VARCHAR", "SYSZEL"}}},
      {"KERNELINFO", {{"CLOB", "Y", "32768", "0", "CLOB", "SYSZEL"}}},
      {"PROGRESS", {{"REAL", "Y", "4", "0", "REAL", "SYSZEL"}}},
      {"TIMESTMP", {{"TIMESTMP", "N", "10", "0", "TIMESTAMP", "SYSZEL"}}},
      {"MESSAGEID", {{"INTEGER", "Y", "4", "0", "INTEGER", "SYSZEL"}}},
      {"Q", {{"FLOAT", "Y", "8", "0", "DOUBLE", "SYSZEL"}}},
      {"D", {{"DECIMAL", "Y", "9", "2", "DECIMAL", "SYSZEL"}}},
      {"L", {{"LONGVAR", "Y", "32700", "0", "LONG VARCHAR", "SYSZEL"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(describe("S", "PROGTAB", c.column), c.expected) << c.column;
  // The cases above look up known names and would not notice an extra column; the count does.
  EXPECT_EQ(run(" SELECT COUNT(*)  FROM SYSZEL.SYSCOLUMNS  WHERE TBNAME = 'PROGTAB'  AND   TBCREATOR = 'S' "),
            (Rows{{"9"}}));
  Rows names = run(" SELECT NAME,COLNO  FROM SYSZEL.SYSCOLUMNS  WHERE TBNAME = 'PROGTAB'  AND   TBCREATOR = 'S'  "
                   "ORDER BY COLNO FOR FETCH ONLY");
  // An assertion that ends the test, because names[8] is read below. COLNO counts from 0, so the
  // nine columns end at 8.
  ASSERT_EQ(names.size(), 9u);
  EXPECT_EQ(names[0], (std::vector<std::string>{"CALLID", "0"}));
  EXPECT_EQ(names[8], (std::vector<std::string>{"L", "8"}));
  EXPECT_EQ(run(" SELECT  TYPE    FROM SYSZEL.SYSTABLES   WHERE NAME    = 'PROGTAB'    AND   CREATOR = 'S' FOR FETCH ONLY  "),
            (Rows{{"T"}}));
}

TEST_F(CatalogTest, DistinctAndStructuredTypes) {
  // BLOB(1M) has to come back as 1048576, that is 1024 * 1024, both for the type and for a column
  // that uses it.
  run("CREATE DISTINCT TYPE VEKMX.DM_CLASMODEL AS BLOB(1M) WITH COMPARISONS");
  run("CREATE TYPE VEKMX.DM_MININGDATA AS (XMLDATA CLOB(32K)) NOT FINAL MODE SQLSTYLE WITH FUNCTION ACCESS "
      "INLINE LENGTH 1000, METHOD DM_GETX (N INTEGER) RETURNS VARCHAR(128) LANGUAGE C NO SQL");
  run("CREATE TABLE VEKMX.MODELS (ID VARCHAR(256) NOT NULL, MODEL VEKMX.DM_CLASMODEL, DATA VEKMX.DM_MININGDATA)");
  EXPECT_EQ(describe("VEKMX", "MODELS", "MODEL"), (Rows{{"BLOB", "Y", "1048576", "0", "DM_CLASMODEL", "VEKMX"}}));
  // A structured type is not 'DISTINCT', so the first half of describe answers. Its length is the
  // INLINE LENGTH of 1000, not the 32K of the attribute inside it.
  EXPECT_EQ(describe("VEKMX", "MODELS", "DATA"), (Rows{{"STRUCT", "Y", "1000", "0", "DM_MININGDATA", "VEKMX"}}));
  EXPECT_EQ(run("select count(*) from syscat.datatypes where typeschema='VEKMX' and typename='DM_CLASMODEL'"),
            (Rows{{"1"}}));
  EXPECT_EQ(run("select length from syscat.datatypes where typeschema='VEKMX' and typename='DM_CLASMODEL'"),
            (Rows{{"1048576"}}));
  // The attribute keeps its own length, 32K = 32768, apart from the type's inline length. The type
  // has one attribute, hence one row.
  EXPECT_EQ(run("select length from syscat.attributes where typeschema='VEKMX' and typename='DM_MININGDATA'"),
            (Rows{{"32768"}}));
  // The first half takes columns whose type has METATYPE 'S' and reads the length from the column;
  // the second takes METATYPE 'T' and reads length and source name from the type. DATA, of a
  // structured type, matches neither half, so a table of three columns gives two rows. CODEPAGE is
  // 1208 for the character column and 0 for the one over BLOB.
  Rows columns = run(
      " SELECT C.COLNAME, C.TYPENAME, C.LENGTH, C.SCALE, C.NULLS, 0, C.CODEPAGE, 'X', C.COLNO, C.TYPESCHEMA, "
      "T.TYPENAME, T.METATYPE FROM SYSCAT.COLUMNS C, SYSCAT.DATATYPES T WHERE T.METATYPE = 'S' AND C.TYPESCHEMA = "
      "T.TYPESCHEMA AND C.TYPENAME = T.TYPENAME AND C.TABSCHEMA = 'VEKMX' AND C.TABNAME = 'MODELS' UNION SELECT "
      "C.COLNAME, C.TYPENAME, T.LENGTH, T.SCALE, C.NULLS, 0, C.CODEPAGE, 'X', C.COLNO, C.TYPESCHEMA, T.SOURCENAME, "
      "T.METATYPE FROM SYSCAT.COLUMNS C, SYSCAT.DATATYPES T WHERE T.METATYPE = 'T' AND C.TYPESCHEMA = T.TYPESCHEMA "
      "AND C.TYPENAME = T.TYPENAME AND C.TABSCHEMA = 'VEKMX' AND C.TABNAME = 'MODELS' ORDER BY COLNO FOR FETCH ONLY");
  EXPECT_EQ(columns, (Rows{{"ID", "VARCHAR", "256", "0", "N", "0", "1208", "X", "0", "SYSZEL", "VARCHAR", "S"},
                           {"MODEL", "DM_CLASMODEL", "1048576", "0", "Y", "0", "0", "X", "1", "VEKMX", "BLOB", "T"}}));
  EXPECT_EQ(rejected("DROP DISTINCT TYPE VEKMX.DM_CLASMODEL").sqlstate, "42893");  // still used by MODELS
  // The table goes first: its MODEL column is what held the distinct type back.
  run("DROP TABLE VEKMX.MODELS");
  run("DROP DISTINCT TYPE VEKMX.DM_CLASMODEL");
  // The one left is DM_MININGDATA, which this test does not drop.
  EXPECT_EQ(run("select count(*) from syscat.datatypes where typeschema='VEKMX'"), (Rows{{"1"}}));
}

TEST_F(CatalogTest, RoutinesAndTheirRemoval) {
  run("CREATE TYPE VEKMX.DM_LOGICALDATASPEC AS (XMLDATA CLOB(64K)) MODE SQLSTYLE "
      "METHOD DM_ADDFLD (NAME VARCHAR(128)) RETURNS VEKMX.DM_LOGICALDATASPEC SPECIFIC DM_ADDFLD1");
  // Supplies the implementation of the method the type declared above, matched by name and
  // parameter type. The specific name DM_ADDFLD1 comes from the declaration, and the queries and
  // drops below use it.
  run("CREATE METHOD DM_ADDFLD (VARCHAR(128)) FOR VEKMX.DM_LOGICALDATASPEC EXTERNAL NAME 'veksettings!addFld' "
      "FENCED THREADSAFE");
  run("CREATE FUNCTION VEKMX.DM_GETCLUSMDLNAME (CLOB(1M) AS LOCATOR) RETURNS VARCHAR(256) SPECIFIC DM_GETCLUSNAME "
      "EXTERNAL NAME 'vekscoreseg!getName' LANGUAGE C PARAMETER STYLE SQL FENCED THREADSAFE NOT DETERMINISTIC "
      "NO EXTERNAL ACTION SCRATCHPAD FINAL CALL");
  run("CREATE PROCEDURE VEKMX.DM_BUILD (IN TASK CLOB(1M), OUT RC INTEGER) SPECIFIC DM_BUILDP "
      "EXTERNAL NAME 'vekengine!build' LANGUAGE C PARAMETER STYLE GENERAL FENCED");
  EXPECT_EQ(run("select count(*) from syscat.functions where funcschema='VEKMX' and funcname='DM_GETCLUSMDLNAME' "
                "AND fenced='Y'"),
            (Rows{{"1"}}));
  // AS LOCATOR is a property of the parameter, not of its type: TYPENAME stays CLOB and AS_LOCATOR
  // carries the rest.
  EXPECT_EQ(run("select count(*) from syscat.funcparms where funcschema='VEKMX' and funcname='DM_GETCLUSMDLNAME' "
                "AND typename='CLOB' AND as_locator='Y'"),
            (Rows{{"1"}}));
  // Lists the implemented methods nothing else depends on. Each NOT IN turns unknown as soon as
  // its subquery returns a null, and the row would vanish, so a null BNAME for this schema in any
  // of the five dependency views would break the query. The function created above is kept out by
  // METHOD='Y'.
  Rows methods = run(
      "select specificname, subject_typename from syscat.functions f where f.funcschema='VEKMX' AND f.origin <> 'S' "
      "AND f.METHOD='Y' and f.implemented in ('H','M','Y') and specificname not in (select bname from syscat.viewdep "
      "where bschema='VEKMX')and specificname not in (select bname from syscat.trigdep where bschema='VEKMX')and "
      "specificname not in (select bname from syscat.indexdep where bschema='VEKMX')and specificname not in (select "
      "bname from syscat.funcdep where bschema='VEKMX')and specificname not in (select bname from syscat.constdep "
      "where bschema='VEKMX')");
  EXPECT_EQ(methods, (Rows{{"DM_ADDFLD1", "DM_LOGICALDATASPEC"}}));
  EXPECT_EQ(run("select 'VEKMX.'|| specificname as fullspecificname from syscat.procedures p where p.procschema='VEKMX' "),
            (Rows{{"VEKMX.DM_BUILDP"}}));
  // Only the return type differs from the existing function. It is not part of the signature, so
  // this counts as a duplicate, 42723.
  EXPECT_EQ(rejected("CREATE FUNCTION VEKMX.DM_GETCLUSMDLNAME (CLOB(1M) AS LOCATOR) RETURNS INTEGER "
                     "EXTERNAL NAME 'x!y'").sqlstate,
            "42723");
  // A method is removed in two steps, first its body and then its declaration in the type, before
  // the type itself can be dropped further down.
  run("DROP SPECIFIC METHOD VEKMX.DM_ADDFLD1");
  run("ALTER TYPE VEKMX.DM_LOGICALDATASPEC DROP SPECIFIC METHOD DM_ADDFLD1");
  run("DROP SPECIFIC FUNCTION VEKMX.DM_GETCLUSNAME");
  run("DROP SPECIFIC PROCEDURE VEKMX.DM_BUILDP");
  EXPECT_EQ(rejected("DROP SCHEMA VEKMX RESTRICT").sqlstate, "42893");  // the type is still there
  run("DROP TYPE VEKMX.DM_LOGICALDATASPEC");
  EXPECT_EQ(run("select count(*) from syscat.routines where routineschema = 'VEKMX'"), (Rows{{"0"}}));
  EXPECT_EQ(rejected("DROP SCHEMA VEKMX RESTRICT").sqlstate, "42704");  // nothing left: it no longer exists
  // Until here the schema existed only through its objects, without a CREATE SCHEMA, and was gone
  // with the last of them. Created explicitly it exists while empty, so the same DROP now
  // succeeds.
  run("CREATE SCHEMA VEKMX");
  run("DROP SCHEMA VEKMX RESTRICT");
}

// A method body names its implementation; the mode its declaration gave stays unless the body writes
// one again.
TEST_F(CatalogTest, AMethodBodyKeepsTheDeclaredModeUnlessItGivesOne) {
  struct Case {
    const char* declared;
    // Appended directly to the external name literal, so a clause that is not empty begins with a
    // space.
    const char* body;
    // FENCED and THREADSAFE move together when the body writes a mode. Over a declared NOT FENCED
    // THREADSAFE, a body saying just FENCED gives Y, N: the declared THREADSAFE is not carried
    // over. Over FENCED NOT THREADSAFE, a body saying NOT FENCED gives N, Y. An empty body leaves
    // both as declared, and a declaration of FENCED alone means not thread-safe.
    Rows expected;  // FENCED, THREADSAFE, LANGUAGE, PARAMETER_STYLE
  } cases[] = {
      {"NOT FENCED THREADSAFE", "", {{"N", "Y", "C", "SQL"}}},
      {"FENCED THREADSAFE", "", {{"Y", "Y", "C", "SQL"}}},
      {"FENCED NOT THREADSAFE", "", {{"Y", "N", "C", "SQL"}}},
      {"FENCED", "", {{"Y", "N", "C", "SQL"}}},
      {"NOT FENCED THREADSAFE", " FENCED", {{"Y", "N", "C", "SQL"}}},
      {"FENCED NOT THREADSAFE", " NOT FENCED", {{"N", "Y", "C", "SQL"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.declared) + " /" + c.body);
    run("CREATE TYPE T.DOC AS (XMLDATA CLOB(1K)) NOT FINAL MODE SQLSTYLE");
    run(std::string("ALTER TYPE T.DOC ADD METHOD GETX (INTEGER) RETURNS VARCHAR(10) LANGUAGE C PARAMETER STYLE SQL ") +
        c.declared);
    run(std::string("CREATE METHOD GETX FOR T.DOC EXTERNAL NAME 'lib!getx'") + c.body);
    EXPECT_EQ(run("SELECT FENCED, THREADSAFE, LANGUAGE, PARAMETER_STYLE FROM SYSCAT.ROUTINES WHERE ROUTINESCHEMA = "
                  "'T' AND ROUTINENAME = 'GETX'"),
              c.expected);
    // Body, declaration and type are removed in that order so that the next case can create T.DOC
    // afresh.
    run("DROP METHOD GETX FOR T.DOC");
    run("ALTER TYPE T.DOC DROP METHOD GETX");
    run("DROP TYPE T.DOC");
  }
}

// A large-object column, of a built-in type or of a distinct type over one, holds no value longer than
// its declared length, as a character column does; the refusal names the column, and the distinct type with
// its comment.
TEST_F(CatalogTest, LargeObjectColumnsHoldTheirDeclaredLength) {
  run("CREATE DISTINCT TYPE S.MODEL AS BLOB(4) WITH COMPARISONS");
  run("COMMENT ON TYPE S.MODEL IS 'Its length is set by the option ModelSize'");
  run("CREATE TABLE S.T (B BLOB(4), C CLOB(3), M S.MODEL)");
  // The cases share one table and run in order. The UPDATE has to stay behind the inserts that
  // succeed: on an empty table it would touch no row and so meet no length check. Each limit is
  // tried at its exact length and one byte above it, for example four and five bytes for BLOB(4).
  struct Case {
    const char* insert;
    const char* refusal;  // empty: stored
  } cases[] = {
      {"INSERT INTO S.T (B) VALUES (x'01020304')", ""},
      {"INSERT INTO S.T (B) VALUES (x'0102030405')", "value too long for column B (at most 4 bytes)"},
      {"INSERT INTO S.T (C) VALUES ('abc')", ""},
      {"INSERT INTO S.T (C) VALUES ('abcd')", "value too long for column C (at most 3 bytes)"},
      {"INSERT INTO S.T (M) VALUES (S.MODEL(x'01020304'))", ""},
      {"INSERT INTO S.T (M) VALUES (S.MODEL(x'0102030405'))",
       "value too long for column M of type S.MODEL (at most 4 bytes; Its length is set by the option ModelSize)"},
      {"UPDATE S.T SET B = x'0102030405'", "value too long for column B (at most 4 bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.insert);
    // Translated and stepped by hand, because the checks below need SQLite's own result code and
    // message from the connection.
    Translation t = translate(db_, session_, c.insert, -1);
    ASSERT_TRUE(t.ok);
    int rc = SQLITE_OK;
    for (const std::string& statement : t.statements) {
      sqlite3_stmt* stmt = nullptr;
      rc = sqlite3_prepare_v2(db_, statement.c_str(), -1, &stmt, nullptr);
      if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
      // Finalizing a statement whose step failed leaves that error on the connection, so code and
      // message can still be read after the loop. After a failed prepare stmt is null, and
      // finalizing null does nothing.
      sqlite3_finalize(stmt);
      // Stops at the first statement that does not finish, since running another would replace the
      // error to be examined. An INSERT or UPDATE without result rows ends in SQLITE_DONE, not
      // SQLITE_OK.
      if (rc != SQLITE_DONE) break;
    }
    if (*c.refusal == '\0') {
      EXPECT_EQ(rc, SQLITE_DONE) << sqlite3_errmsg(db_);
    } else {
      ASSERT_NE(rc, SQLITE_DONE);
      // The extended code and the message together are mapped to the SQLSTATE, here 22001, value
      // too long. The message is then searched for the expected text, so it may hold more around
      // it.
      EXPECT_EQ(sqlstateFor(sqlite3_extended_errcode(db_), sqlite3_errmsg(db_)), "22001");
      EXPECT_NE(std::string(sqlite3_errmsg(db_)).find(c.refusal), std::string::npos) << sqlite3_errmsg(db_);
    }
  }
  // One row for each of the three accepted inserts; the refused statements added nothing.
  EXPECT_EQ(run("SELECT COUNT(*) FROM S.T"), (Rows{{"3"}}));
}

// A view whose table was dropped is still listed, without columns; the catalog stays readable.
TEST_F(CatalogTest, AViewWhoseTableIsGoneHasNoColumns) {
  run("CREATE TABLE S.T (A INTEGER)");
  run("CREATE VIEW S.V AS SELECT A FROM S.T");
  // A second, intact table shows that the broken view does not stop the columns of other tables
  // from being listed.
  run("CREATE TABLE S.KEPT (B INTEGER)");
  run("DROP TABLE S.T");
  EXPECT_EQ(run("SELECT TABNAME, TYPE, COLCOUNT FROM SYSCAT.TABLES WHERE TABSCHEMA = 'S' ORDER BY TABNAME"),
            (Rows{{"KEPT", "T", "1"}, {"V", "V", "0"}}));
  EXPECT_EQ(run("SELECT TABNAME, COLNAME FROM SYSCAT.COLUMNS WHERE TABSCHEMA = 'S'"), (Rows{{"KEPT", "B"}}));
}

// A sourced function depends on the one function its SOURCE names (by signature when one is written):
// the catalog lists that dependency until the sourced function is dropped.
TEST_F(CatalogTest, ASourcedFunctionDependsOnItsSource) {
  run("CREATE FUNCTION S.F (INTEGER) RETURNS INTEGER SPECIFIC F_INT EXTERNAL NAME 'lib!fi' LANGUAGE C");
  run("CREATE FUNCTION S.F (DOUBLE) RETURNS INTEGER SPECIFIC F_DBL EXTERNAL NAME 'lib!fd' LANGUAGE C");
  run("CREATE FUNCTION S.G (VARCHAR(10)) RETURNS INTEGER SPECIFIC G_TXT EXTERNAL NAME 'lib!g' LANGUAGE C");
  // S.F has two overloads, so the signature picks one: DOUBLE leads to F_DBL. S.G below has a
  // single function and needs no signature.
  run("CREATE FUNCTION U.N (DOUBLE) RETURNS INTEGER SPECIFIC U_N SOURCE S.F (DOUBLE)");
  run("CREATE FUNCTION U.M (VARCHAR(10)) RETURNS INTEGER SPECIFIC U_M SOURCE S.G");
  // FUNCDEP identifies both sides by specific name, so U_M and U_N appear here rather than M and
  // N.
  EXPECT_EQ(run("SELECT FUNCSCHEMA, FUNCNAME, BTYPE, BSCHEMA, BNAME FROM SYSCAT.FUNCDEP ORDER BY FUNCNAME"),
            (Rows{{"U", "U_M", "F", "S", "G_TXT"}, {"U", "U_N", "F", "S", "F_DBL"}}));
  // Without a signature S.F is ambiguous between its two overloads, 42725. A signature has to
  // match exactly: BIGINT is not converted to DOUBLE or INTEGER and finds nothing, 42883, just as
  // an unknown name does.
  EXPECT_EQ(rejected("CREATE FUNCTION U.X (INTEGER) RETURNS INTEGER SOURCE S.F").sqlstate, "42725");
  EXPECT_EQ(rejected("CREATE FUNCTION U.X (INTEGER) RETURNS INTEGER SOURCE S.F (BIGINT)").sqlstate, "42883");
  EXPECT_EQ(rejected("CREATE FUNCTION U.X (INTEGER) RETURNS INTEGER SOURCE S.NONE").sqlstate, "42883");
  run("DROP SPECIFIC FUNCTION U.U_N");
  EXPECT_EQ(run("SELECT FUNCNAME, BNAME FROM SYSCAT.FUNCDEP"), (Rows{{"U_M", "G_TXT"}}));
}

TEST_F(CatalogTest, IndexesTableSpacesAndNodeGroups) {
  run("CREATE TABLESPACE TS1 IN NG1");
  // The partitioning key names B before A, against the column order, so PARTKEYSEQ below can be
  // told apart from COLNO: B is 1 and A is 2.
  run("CREATE TABLE S.T (A INTEGER NOT NULL, B VARCHAR(5), C DOUBLE) IN TS1 PARTITIONING KEY (B, A)");
  run("CREATE UNIQUE INDEX S.I ON S.T (A ASC, B DESC) INCLUDE (C) PCTFREE 20 MINPCTUSED 5 ALLOW REVERSE SCANS");
  // COLNAMES joins the columns with + for ascending and - for descending; the included column C
  // also gets a +. COLCOUNT counts it, giving 3, while UNIQUE_COLCOUNT counts the key columns
  // alone, giving 2.
  EXPECT_EQ(run("SELECT INDNAME, INDSCHEMA, COLCOUNT, UNIQUERULE, COLNAMES, UNIQUE_COLCOUNT, INDEXTYPE, PCTFREE, "
                "MINPCTUSED, REVERSE_SCANS FROM SYSCAT.INDEXES WHERE TABSCHEMA = 'S' AND  TABNAME  = 'T'FOR FETCH ONLY"),
            (Rows{{"I", "S", "3", "U", "+A-B+C", "2", "REG", "20", "5", "Y"}}));
  EXPECT_EQ(run("SELECT NAME, CREATOR, COLCOUNT, UNIQUERULE, COLNAMES FROM SYSZEL.SYSINDEXES WHERE TBNAME = 'T' "
                "AND TBCREATOR = 'S'"),
            (Rows{{"I", "S", "3", "U", "+A-B+C"}}));
  // The key columns joined with their index and its parts, in key order: a join of three catalog views
  // with an ORDER BY must not lose the rows of the view built on the index pragma.
  EXPECT_EQ(run("SELECT I.NAME, K.COLNAME, K.COLSEQ, K.ORDERING, IP.PARTITION FROM SYSZEL.SYSINDEXES I, SYSZEL.SYSKEYS K, "
                "SYSZEL.SYSINDEXPART IP WHERE I.TBCREATOR = 'S' AND I.TBNAME = 'T' AND I.CREATOR = K.IXCREATOR AND "
                "I.NAME = K.IXNAME AND I.CREATOR = IP.IXCREATOR AND I.NAME = IP.IXNAME ORDER BY I.CREATOR, I.NAME, "
                "K.COLSEQ FOR FETCH ONLY"),
            (Rows{{"I", "A", "1", "A", "0"}, {"I", "B", "2", "D", "0"}}));
  // For a table of type T only the first half of the UNION returns a row; the second is for other
  // types and would give empty names.
  EXPECT_EQ(run("SELECT T.TYPE, T.TBSPACE, S.NGNAME FROM SYSCAT.TABLES T, SYSCAT.TABLESPACES S WHERE T.TABNAME = 'T' "
                "AND T.TABSCHEMA = 'S' AND T.TBSPACE = S.TBSPACE AND T.TYPE = 'T' UNION SELECT T.TYPE, '', '' FROM "
                "SYSCAT.TABLES T WHERE T.TABNAME = 'T' AND T.TABSCHEMA = 'S' AND T.TYPE <> 'T' FOR FETCH ONLY"),
            (Rows{{"T", "TS1", "NG1"}}));
  EXPECT_EQ(run("SELECT (SELECT COUNT(*) FROM SYSCAT.TABLESPACES S, SYSCAT.NODEGROUPDEF N WHERE S.TBSPACE = 'TS1' "
                "AND S.NGNAME = N.NGNAME ) FROM SYSCAT.TABLESPACES S2 WHERE S2.TBSPACE = 'TS1'"),
            (Rows{{"1"}}));
  EXPECT_EQ(run("SELECT COLNAME, PARTKEYSEQ FROM SYSCAT.COLUMNS WHERE TABNAME='T' AND TABSCHEMA='S' AND "
                "PARTKEYSEQ <> 0 AND PARTKEYSEQ IS NOT NULL ORDER BY PARTKEYSEQ FOR FETCH ONLY"),
            (Rows{{"B", "1"}, {"A", "2"}}));
  EXPECT_EQ(run("SELECT NODENUM FROM SYSCAT.NODEGROUPDEF WHERE NGNAME='NG1' AND IN_USE='Y' ORDER BY NODENUM FOR FETCH ONLY"),
            (Rows{{"0"}}));
  run("ALTER TABLE S.T ADD PRIMARY KEY (A)");
  EXPECT_EQ(run("SELECT COUNT(*) FROM SYSCAT.INDEXES WHERE TABNAME = 'T' AND UNIQUERULE = 'P'"), (Rows{{"1"}}));
  run("COMMENT ON TABLE S.T IS 'old'");
  run("DROP TABLESPACE TS1");  // drops the table that lives in it
  EXPECT_EQ(run("SELECT COUNT(*) FROM SYSCAT.TABLES WHERE TABSCHEMA = 'S'"), (Rows{{"0"}}));
  // Nothing of the dropped table's index or comment is left to a table and index of the same names.
  exec("CREATE TABLE \"S.T\" (A INTEGER, B TEXT, C REAL)");
  exec("CREATE UNIQUE INDEX \"S.I\" ON \"S.T\" (A)");
  // PCTFREE 10 and REVERSE_SCANS N are the defaults. The 20 and Y of the dropped index would show
  // up here if its entry had outlived it.
  EXPECT_EQ(run("SELECT INDNAME, COLNAMES, PCTFREE, REVERSE_SCANS FROM SYSCAT.INDEXES WHERE TABSCHEMA = 'S'"),
            (Rows{{"I", "+A", "10", "N"}}));
  EXPECT_EQ(run("SELECT COALESCE(REMARKS, '-') FROM SYSCAT.TABLES WHERE TABSCHEMA = 'S' AND TABNAME = 'T'"),
            (Rows{{"-"}}));
}

TEST_F(CatalogTest, PlainSqliteTablesAppearWithTheirSchema) {
  // The name splits at the dot into schema APP and table PLAIN. The table without a dot, next,
  // falls under MAIN and keeps its lower case.
  exec("CREATE TABLE \"APP.PLAIN\" (ID INTEGER PRIMARY KEY, NAME TEXT, BODY BLOB, AMOUNT REAL)");
  exec("CREATE TABLE loose (v VARCHAR(12))");
  // Types are derived from the SQLite declarations: TEXT becomes VARCHAR of 32672, a BLOB without
  // length gets 1048576, and REAL is listed as DOUBLE of 8 bytes, unlike a REAL column made
  // through the dialect.
  EXPECT_EQ(run("SELECT COLNAME, TYPENAME, LENGTH FROM SYSCAT.COLUMNS WHERE TABSCHEMA = 'APP' AND TABNAME = 'PLAIN' "
                "ORDER BY COLNO"),
            (Rows{{"ID", "INTEGER", "4"}, {"NAME", "VARCHAR", "32672"}, {"BODY", "BLOB", "1048576"},
                  {"AMOUNT", "DOUBLE", "8"}}));
  // Has no schema filter, so any internal table showing up in the catalog would fail it.
  EXPECT_EQ(run("SELECT TABSCHEMA, TABNAME, TYPE, TBSPACE FROM SYSCAT.TABLES ORDER BY TABNAME"),
            (Rows{{"APP", "PLAIN", "T", "ORXDATA"}, {"MAIN", "loose", "T", "ORXDATA"}}));
  EXPECT_EQ(run("SELECT COLTYPE, LENGTH FROM SYSZEL.SYSCOLUMNS WHERE TBNAME = 'loose'"), (Rows{{"VARCHAR", "12"}}));
  run("INSERT INTO APP.PLAIN (NAME) VALUES ('n')");
  EXPECT_EQ(run("SELECT NAME FROM APP.PLAIN"), (Rows{{"n"}}));
  // SQLite stores an INTEGER PRIMARY KEY as the rowid and builds no index for it, so there is none
  // to list.
  EXPECT_EQ(run("SELECT INDNAME, UNIQUERULE FROM SYSCAT.INDEXES WHERE TABNAME = 'PLAIN'"), Rows{});
  std::string error;
  EXPECT_EQ(prepareConnection(db_, error), SQLITE_OK) << error;  // idempotent
}

TEST_F(CatalogTest, ResultColumnsAreDescribedByTheirOrxTypes) {
  run("CREATE DISTINCT TYPE VEKMX.DM_RULEMODEL AS CLOB(2M)");
  run("CREATE TABLE S.T (AT TIMESTAMP NOT NULL, ID CHAR(19) FOR BIT DATA, M VEKMX.DM_RULEMODEL, N INTEGER)");
  Translation t = translate(db_, session_, "SELECT AT, ID, M, N + 1 FROM S.T", -1);
  ASSERT_TRUE(t.ok);
  sqlite3_stmt* stmt = nullptr;
  // A translation may hold several statements; mainIndex selects the one whose result columns are
  // to be described.
  ASSERT_EQ(sqlite3_prepare_v2(db_, t.statements[t.mainIndex].c_str(), -1, &stmt, nullptr), SQLITE_OK);
  OrxType type;
  // Starts as true so that the false expected for AT, a NOT NULL column, has to come from the
  // call.
  bool nullable = true;
  ASSERT_TRUE(describeResultColumn(db_, stmt, 0, type, nullable));
  EXPECT_EQ(type.typeName, "TIMESTAMP");
  EXPECT_FALSE(nullable);
  ASSERT_TRUE(describeResultColumn(db_, stmt, 1, type, nullable));
  EXPECT_EQ(type.typeName + "/" + type.subtype + "/" + std::to_string(type.length), "CHARACTER/B/19");
  ASSERT_TRUE(describeResultColumn(db_, stmt, 2, type, nullable));
  // A distinct type is reported under its own schema and name with the code DISTINCT, not as the
  // CLOB it is based on.
  EXPECT_EQ(type.typeSchema + "." + type.typeName + "/" + type.colType, "VEKMX.DM_RULEMODEL/DISTINCT");
  // N + 1 is an expression with no table column behind it, so there is no declared type to report
  // and the call returns false.
  EXPECT_FALSE(describeResultColumn(db_, stmt, 3, type, nullable));
  sqlite3_finalize(stmt);
}

// A view is catalogued with the types and lengths of its select list, as a table would be: readers that
// size their rows from the catalog (the rule build's transaction reader) read a view as its table.
TEST_F(CatalogTest, ViewColumnsHaveTheTypesOfTheirSelectList) {
  run("CREATE TABLE MINING.BASKETS (TRANSID CHAR(6) NOT NULL, ITEM VARCHAR(12), QTY INTEGER, PRICE DECIMAL(9, 2), "
      "NOTE CLOB(4K))");
  run("CREATE VIEW MINING.BV AS SELECT * FROM MINING.BASKETS");
  // A cast gives the column its target type and length, while the bare ITEM keeps VARCHAR(12) from
  // the table.
  run("CREATE VIEW MINING.CV AS SELECT CAST(TRANSID AS VARCHAR(10)) AS T, CAST(ITEM AS CHAR(20)) I, "
      "CAST(QTY AS DOUBLE) AS Q, ITEM FROM MINING.BASKETS");
  run("CREATE VIEW MINING.NV (A, B) AS SELECT ITEM, CAST(PRICE AS DECIMAL(12, 3)) FROM MINING.BASKETS");
  // A view over views: X.A leads through NV to ITEM of the base table, so its type must be
  // followed over two levels to reach VARCHAR(12).
  run("CREATE VIEW MINING.VV AS SELECT B.ITEM, X.A FROM MINING.BV B, MINING.NV X");
  struct Case {
    const char* view;
    Rows expected;
  } cases[] = {
      {"BV",
       {{"TRANSID", "CHARACTER", "6", "0"}, {"ITEM", "VARCHAR", "12", "0"}, {"QTY", "INTEGER", "4", "0"},
        {"PRICE", "DECIMAL", "9", "2"}, {"NOTE", "CLOB", "4096", "0"}}},
      {"CV",
       {{"T", "VARCHAR", "10", "0"}, {"I", "CHARACTER", "20", "0"}, {"Q", "DOUBLE", "8", "0"},
        {"ITEM", "VARCHAR", "12", "0"}}},
      {"NV", {{"A", "VARCHAR", "12", "0"}, {"B", "DECIMAL", "12", "3"}}},
      {"VV", {{"ITEM", "VARCHAR", "12", "0"}, {"A", "VARCHAR", "12", "0"}}},
  };
  for (const Case& c : cases) {
    Rows got = run("SELECT COLNAME, TYPENAME, LENGTH, SCALE FROM SYSCAT.COLUMNS WHERE TABSCHEMA = 'MINING' "
                   "AND TABNAME = '" + std::string(c.view) + "' ORDER BY COLNO");
    EXPECT_EQ(got, c.expected) << c.view;
  }
  // A view dropped and made again under the same name describes its new select list only.
  run("DROP VIEW MINING.CV");
  run("CREATE VIEW MINING.CV AS SELECT QTY FROM MINING.BASKETS");
  EXPECT_EQ(run("SELECT COLNAME, TYPENAME FROM SYSCAT.COLUMNS WHERE TABNAME = 'CV'"), (Rows{{"QTY", "INTEGER"}}));
}

TEST_F(CatalogTest, CommentsAndAddedColumns) {
  run("CREATE TABLE T (A INTEGER)");
  run("COMMENT ON TABLE T IS 'it''s a table'");
  run("COMMENT ON COLUMN T.A IS 'key'");
  run("ALTER TABLE T ADD COLUMN B VARCHAR(20) FOR BIT DATA");
  EXPECT_EQ(run("SELECT REMARKS FROM SYSCAT.TABLES WHERE TABNAME = 'T'"), (Rows{{"it's a table"}}));
  // A null is returned by run as the text <null>. B has code page 0 although it is a VARCHAR,
  // because it is declared FOR BIT DATA.
  EXPECT_EQ(run("SELECT COLNAME, TYPENAME, LENGTH, CODEPAGE, REMARKS FROM SYSCAT.COLUMNS WHERE TABNAME = 'T' "
                "ORDER BY COLNO"),
            (Rows{{"A", "INTEGER", "4", "0", "key"}, {"B", "VARCHAR", "20", "0", "<null>"}}));
  run("DROP TABLE T");
  // Table and column names are reused, so a remark left from the dropped table would reappear on
  // the new column A.
  run("CREATE TABLE T (A VARCHAR(3))");
  EXPECT_EQ(run("SELECT TYPENAME, REMARKS FROM SYSCAT.COLUMNS WHERE TABNAME = 'T'"), (Rows{{"VARCHAR", "<null>"}}));
}

}  // namespace
}  // namespace orx::testing
