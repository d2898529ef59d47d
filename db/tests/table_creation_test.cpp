// Tests of result-table creation against real ORX files, in every edition the factory picks: the
// output options with an existing table and view, the three createTable forms, index copying with
// renamed and include columns, table-space checks, column definitions from descriptions, and the
// table description's createTablePDb, createIndexPDb and checkTableColumns.
#include <algorithm>
#include <string>
#include <vector>

#include "common/array.h"
#include "common/message.h"
#include "common/number_text.h"
#include "platform/orx/orx_admin.h"
#include "db/column_descr.h"
#include "db/tests/edition_db_fixture.h"

using db_test::Edition;

namespace {

std::string creationText(const VEKString& s) { return s.c_str(); }

class TableCreationTest : public db_test::EditionDbTest {
protected:
  void SetUp() override {
    EditionDbTest::SetUp();
    const char* setup[] = {
        "CREATE TABLE \"S\".\"IN\" (\"A\" INTEGER NOT NULL, \"B\" VARCHAR(10) FOR BIT DATA NOT NULL, \"C\" DOUBLE, "
        "\"F\" CHARACTER(3)) PARTITIONING KEY (\"A\")",
        "CREATE UNIQUE INDEX \"S\".\"IX1\" ON \"S\".\"IN\" (\"A\" ASC, \"C\" DESC) INCLUDE (\"F\")",
        "CREATE INDEX \"S\".\"IX2\" ON \"S\".\"IN\" (\"F\")",
        "INSERT INTO \"S\".\"IN\" (\"A\", \"B\") VALUES (1, x'01'), (2, x'02')",
    };
    for (const char* statement : setup)
      ASSERT_EQ(SQL_SUCCESS, exec(statement)) << statement;
  }

  //! Runs text on the raw connection; "" on success, else the diagnostic.
  std::string run(const char* text) {
    SQLHSTMT stmt = nullptr;
    SQLAllocStmt(raw, &stmt);
    std::string out;
    if (SQLExecDirect(stmt, db_test::sql(text), SQL_NTS) != SQL_SUCCESS) {
      SQLCHAR state[6] = {0};
      SQLCHAR message[512] = {0};
      SQLINTEGER native = 0;
      SQLSMALLINT length = 0;
      SQLError(env, raw, stmt, state, &native, message, sizeof message, &length);
      out = std::string(reinterpret_cast<char*>(state)) + " " + reinterpret_cast<char*>(message);
    }
    SQLFreeStmt(stmt, SQL_DROP);
    return out;
  }

  //! Drops the output table or view and ends m's unit of work, so that m sees what the raw
  //! connection does next.
  void reset(VEKPDbManager& m) {
    exec("DROP TABLE \"S\".\"OUT\"");
    exec("DROP VIEW \"S\".\"OUT\"");
    m.doCommit();
    VEKMsg::resetMessage();
  }

  static VEKPDbTableInfo outTable(char type = 'T') {
    VEKPDbTableInfo t;
    t.name = "OUT";
    t.schema = "S";
    t.type = type;
    return t;
  }

  std::vector<VEKPDbColumnDef> inputDefinitions(VEKPDbManager& m) {
    std::vector<VEKPDbColumnDef> defs;
    EXPECT_EQ(0, m.getColumnDefs(defs, "IN", "S", 0));
    return defs;
  }

  std::vector<std::string> indexNames(VEKPDbManager& m, const char* table) {
    std::vector<VEKPDbIndexDef> indexes;
    EXPECT_EQ(0, m.getIndexes(indexes, table, "S", 0));
    std::vector<std::string> names;
    for (const VEKPDbIndexDef& i : indexes) {
      std::string text = creationText(i.name) + (i.isUnique ? " U" : "") + ":";
      for (const VEKPDbKeyColumn& c : i.columns)
        text += " " + creationText(c.columnName) + " " + creationText(c.order);
      names.push_back(text);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(TableCreationTest, OutputOptionsWithAnExistingTableAndView) {
  forEachEdition([&](const Edition&, VEKPDbManager& m) {
    std::vector<VEKPDbColumnDef> defs = inputDefinitions(m);
    // Option 0 on an existing table: 4771, the table and its rows stay.
    reset(m);
    ASSERT_EQ(SQL_SUCCESS, exec("CREATE TABLE \"S\".\"OUT\" (\"X\" INTEGER)"));
    ASSERT_EQ(SQL_SUCCESS, exec("INSERT INTO \"S\".\"OUT\" VALUES (7)"));
    m.doCommit();
    VEKPDbTableInfo t = outTable();
    EXPECT_EQ(-2, m.createTable(t, defs, "S", "IN", 0, 1, "", 1));
    EXPECT_EQ(4771, VEKMsg::getLastMessageNumber()) << creationText(VEKMsg::getLastMessage());
    EXPECT_EQ(1, count("SELECT COUNT(*) FROM \"S\".\"OUT\""));
    // Option 2 on an existing table: nothing is created, 0; the rows stay.
    t = outTable();
    EXPECT_EQ(0, m.createTable(t, defs, "S", "IN", 2, 1, "", 1));
    EXPECT_EQ(1, count("SELECT COUNT(*) FROM \"S\".\"OUT\" WHERE \"X\" = 7"));
    // Option 1: DROP TABLE, then CREATE TABLE with the new columns.
    t = outTable();
    EXPECT_EQ(0, m.createTable(t, defs, "S", "IN", 1, 1, "", 1));
    EXPECT_EQ(0, count("SELECT COUNT(*) FROM \"S\".\"OUT\""));
    EXPECT_EQ(SQL_SUCCESS, exec("INSERT INTO \"S\".\"OUT\" (\"A\", \"B\") VALUES (5, x'05')"));
    // Option 2 on an existing view: the view is dropped and a table created.
    reset(m);
    ASSERT_EQ(SQL_SUCCESS, exec("CREATE VIEW \"S\".\"OUT\" AS SELECT \"A\" FROM \"S\".\"IN\""));
    m.doCommit();
    t = outTable();
    EXPECT_EQ(0, m.createTable(t, defs, "S", "IN", 2, 1, "", 1));
    VEKPDbTableInfo found;
    short rc = 0;
    ASSERT_EQ(1, m.queryTable(rc, found, "OUT", "S", 0));
    EXPECT_EQ('T', found.type);
    EXPECT_EQ(1, count("SELECT COUNT(*) FROM SYSCAT.TABLES WHERE TABNAME = 'OUT' AND TYPE = 'T'"));
    EXPECT_EQ("", run("SELECT * FROM \"S\".\"OUT\""));
    EXPECT_EQ("", run("INSERT INTO \"S\".\"OUT\" (\"A\", \"B\") VALUES (5, x'05')"));
    // Appending to a new view: 4788, nothing made.
    t = outTable('V');
    EXPECT_EQ(-2, m.createTable(t, defs, "S", "IN", 2, 1, "", 1));
    EXPECT_EQ(4788, VEKMsg::getLastMessageNumber());
    // A new object that is neither a table nor appended: 4708.
    t = outTable('V');
    EXPECT_EQ(-2, m.createTable(t, defs, "S", "IN", 1, 1, "", 1));
    EXPECT_EQ(4708, VEKMsg::getLastMessageNumber());
  });
}

TEST_F(TableCreationTest, BasedOnTableCopiesIndexesUnderFreeNames) {
  forEachEdition([&](const Edition&, VEKPDbManager& m) {
    reset(m);
    VEKPDbTableInfo t = outTable();
    ASSERT_EQ(0, m.createTable(t, inputDefinitions(m), "S", "IN", 2, 1, "", 1));
    EXPECT_EQ('T', t.type);
    // Both index names are taken in the schema: the copies get the next free number. Releases
    // that read include columns keep them out of the key; older ones read them as key columns.
    std::vector<std::string> got = indexNames(m, "OUT");
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(0u, got[0].find("IX1_1 U: A ASC C DESC")) << got[0];
    EXPECT_EQ("IX2_1: F ASC", got[1]);
    const char* row = "INSERT INTO \"S\".\"OUT\" (\"A\", \"B\", \"C\", \"F\") VALUES (1, x'01', 1.5, 'x')";
    EXPECT_EQ(SQL_SUCCESS, exec(row));
    EXPECT_NE(SQL_SUCCESS, exec(row)) << "the unique index was copied";
    // A based-on table that does not exist: 4792, nothing made.
    reset(m);
    t = outTable();
    EXPECT_EQ(-2, m.createTable(t, inputDefinitions(m), "S", "NONE", 1, 1, "", 1));
    EXPECT_EQ(4792, VEKMsg::getLastMessageNumber());
    short rc = 0;
    EXPECT_EQ(0, m.queryTable(rc, "OUT", "S", 0));
  });
}

TEST_F(TableCreationTest, TableSpaceAndColumnDescriptionForms) {
  forEachEdition([&](const Edition&, VEKPDbManager& m) {
    reset(m);
    VEKArray<VEKORXColumnDescr*> columns(nullptr, 2);
    VEKORXColumnDescr amount("AMOUNT", "DOUBLE", "", "", 'Y', 8, 0);
    amount.checkType(3);
    VEKORXColumnDescr code("CODE", "VARCHAR", "", "", 'N', 12, 0);
    code.checkType(3);
    columns.add(&amount);
    columns.add(&code);
    VEKPDbTableInfo t = outTable();
    ASSERT_EQ(0, m.createTable(t, &columns, 1, 0, "", 1));
    std::vector<VEKPDbColumnDef> defs;
    ASSERT_EQ(0, m.getColumnDefs(defs, "OUT", "S", 0));
    ASSERT_EQ(2u, defs.size());
    EXPECT_EQ("CODE", creationText(defs[1].name));
    EXPECT_EQ(0, defs[1].nullable);
    EXPECT_EQ(12, defs[1].length);
    EXPECT_EQ(SQL_SUCCESS, exec("INSERT INTO \"S\".\"OUT\" VALUES (1.5, 'abc')"));
    // No columns at all: 4770.
    VEKArray<VEKORXColumnDescr*> none(nullptr, 2);
    t = outTable();
    EXPECT_EQ(-2, m.createTable(t, &none, 1, 0, "", 1));
    EXPECT_EQ(4770, VEKMsg::getLastMessageNumber());
    // Placed in a table space that does not exist: 4803 on editions with table spaces, unless the
    // database may be a federated gateway.
    reset(m);
    t = outTable();
    t.tablespace = "NOSPACE";
    VEKPDbIndexDef key;
    VEKPDbTableSpaceInfo ts;
    short rc = m.createTable(t, inputDefinitions(m), key, ts, 1, 0, "", 1);
    if (m.supportsTablespaces() && !m.isFederatedGateway()) {
      EXPECT_EQ(-2, rc);
      EXPECT_EQ(4803, VEKMsg::getLastMessageNumber());
    } else {
      EXPECT_EQ(0, rc);
    }
    // With a given key whose columns are new columns, in the table's own (default) table space.
    reset(m);
    t = outTable();
    key.columns.push_back({"A", ""});
    EXPECT_EQ(0, m.createTable(t, inputDefinitions(m), key, ts, 1, 1, "a remark", 1));
    EXPECT_EQ(0, m.queryTable(rc, "OUT", "S", 0) ? 0 : 1);
  });
}

TEST_F(TableCreationTest, CreateIndexRenamesAndLeavesIncludeColumnsOut) {
  forEachEdition([&](const Edition&, VEKPDbManager& m) {
    reset(m);
    ASSERT_EQ(SQL_SUCCESS, exec("CREATE TABLE \"S\".\"OUT\" (\"A\" INTEGER NOT NULL, \"B\" INTEGER)"));
    m.doCommit();
    VEKPDbTableInfo t = outTable();
    std::vector<VEKString> cache;
    VEKPDbIndexDef index;
    index.name = "IX2";
    ASSERT_EQ(0, m.processIndexColNames("+A+B", 2, 1, "OUT", index));
    EXPECT_EQ(0, m.createIndex(t, index, cache));
    EXPECT_EQ("IX2_1", creationText(index.name));
    VEKPDbIndexDef again = index;
    again.name = "IX2";
    EXPECT_EQ(0, m.createIndex(t, again, cache));
    EXPECT_EQ("IX2_2", creationText(again.name)) << "the cache remembers the first copy";
    VEKPDbIndexDef empty;
    empty.name = "E";
    EXPECT_EQ(-2, m.createIndex(t, empty, cache));
    EXPECT_EQ(4772, VEKMsg::getLastMessageNumber());
  });
}

TEST_F(TableCreationTest, AlterTableFailureBecomesWarning2321) {
  open(db_test::kEditions[0]);
  VEKPDbManager& m = *description->getPDbManager();
  reset(m);
  // The new table lacks column F, so IX2 is skipped; IX1 needs C, which is there but of another
  // table: a column list with a column the table lacks makes CREATE INDEX fail.
  ASSERT_EQ(SQL_SUCCESS, exec("CREATE TABLE \"S\".\"OUT\" (\"A\" INTEGER)"));
  m.doCommit();
  VEKPDbTableInfo t = outTable();
  EXPECT_EQ(-2, m.alterTable(t, {}, "S", "IN", 0, 1));
  EXPECT_EQ(2321, VEKMsg::getLastMessageNumber());
  EXPECT_EQ(1, VEKMsg::getLastErrorType());
  EXPECT_EQ(0, m.alterTable(t, {}, "S", "IN", 2, 1)) << "mode 2 copies nothing";
}

TEST_F(TableCreationTest, AsColumnInfoFromDescriptions) {
  open(db_test::kEditions[4]);
  VEKPDbManager& m = *description->getPDbManager();
  VEKORXColumnDescr real("R", "DOUBLE", "", "", 'Y', 4, 0);
  real.checkType(3);
  VEKPDbColumnDef def;
  ASSERT_EQ(0, m.asColumnInfo(def, real));
  EXPECT_EQ(VEK_PDB_REAL, def.typeIndex);
  EXPECT_EQ(7, def.length);
  VEKORXColumnDescr bits("B", "VARCHAR", "", "", 'N', 10, 0, 0, 11, 1, -3);
  ASSERT_EQ(0, m.asColumnInfo(def, bits));
  EXPECT_EQ("\"B\" VARCHAR(10) FOR BIT DATA NOT NULL", creationText(def.definition));
  VEKORXColumnDescr money("M", "DECIMAL", "MONEY", "S", 'Y', 9, 2, 1, 8, 8, 3);
  ASSERT_EQ(0, m.asColumnInfo(def, money));
  EXPECT_EQ("\"M\" \"S\".\"MONEY\"", creationText(def.definition));
  VEKORXColumnDescr unknown("U", "X", "", "", 'Y', 1, 0, 0, 1, 1, 999);
  EXPECT_EQ(-2, m.asColumnInfo(def, unknown));
  EXPECT_EQ(4799, VEKMsg::getLastMessageNumber());
}

TEST_F(TableCreationTest, ResultInAnotherDatabasePlacedAndIndexedLikeTheInput) {
  char message[256];
  ASSERT_EQ(0, orxCreateDatabase("OTHERDB", message, sizeof message)) << message;
  short rc = 0;
  VEKORXDatabaseDescrCS inDb(rc, 0, "TESTDB");
  VEKORXDatabaseDescrCS outDb(rc, 0, "OTHERDB");
  ASSERT_EQ(1, inDb.DbConnect());
  ASSERT_EQ(1, outDb.DbConnect());
  VEKORXTableDescrCS input(vekNewStr("S"), vekNewStr("IN"));
  input.setConnection(&inDb);
  ASSERT_EQ(1, input.initPDbManager(&inDb));
  ASSERT_EQ(1, input.addAllColumns());
  VEKORXTableDescrCS result(vekNewStr("S"), vekNewStr("OUT"));
  result.setConnection(&outDb);
  ASSERT_EQ(1, result.initPDbManager(&outDb));
  ASSERT_EQ(1, result.initColumns(4));
  for (long i = 0; i < input.getColumns()->getCount(); ++i)
    result.getColumns()->add(new VEKORXColumnDescr(*input.getColumns()->get(i)));
  EXPECT_EQ(1, result.createTablePDb(nullptr, &input));
  EXPECT_EQ(1, result.createIndexPDb(&input));
  VEKPDbManager& m = *result.getPDbManager();
  std::vector<std::string> got = indexNames(m, "OUT");
  ASSERT_EQ(2u, got.size()) << "both indexes, under their own names: the schema has none of them";
  EXPECT_EQ(0u, got[0].find("IX1 U: A ASC C DESC")) << got[0];
  EXPECT_EQ(1, result.checkTableColumns());
  EXPECT_EQ(1, result.createIndexPDb(&input)) << "a table with indexes gets no second copy";
  EXPECT_EQ(2u, indexNames(m, "OUT").size());
  outDb.DbTerminate();
  inDb.DbTerminate();
}

} // namespace
