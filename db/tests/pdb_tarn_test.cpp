// Tests of the host edition manager on a real ORX file that reports the host DBMS name: the golden
// text of every host catalog statement and DDL clause, the statements running on the host catalog
// views, storage groups taken from the catalog, and the partition ranges of parallel readers.
#include <cstdlib>
#include <string>
#include <vector>

#include "db/pdb_tarn.h"
#include "db/tests/edition_db_fixture.h"

namespace {

// Converts to std::string so that EXPECT_EQ compares the characters with a literal and prints both
// texts when they differ.
std::string tarnText(const VEKString& s) { return s.c_str(); }

const db_test::Edition kHost = {"VEKPDbTarn", "ORX", "01.01.0000"};

// A host manager whose partitioning key is given by the test, as the catalog of a partitioned
// table space would give it.
class KeyedTarn : public VEKPDbTarn {
public:
  using VEKPDbTarn::VEKPDbTarn;
  // Ignores the table and the connection argument and succeeds, so getParallelWhereClause works
  // out its ranges from the test's key without a partitioned table in the catalog.
  short getPartitioningKey(const VEKPDbTableInfo&, VEKPDbIndexDef& out, int) override {
    out = key;
    return 0;
  }
  // Must be filled before getParallelWhereClause is called; a test can also damage one field of it
  // to reach an error path.
  VEKPDbIndexDef key;
};

// A key on column N of count partitions whose limit keys are 100, 200, ...
VEKPDbIndexDef integerKey(int count) {
  VEKPDbIndexDef key;
  key.name = "PX";
  key.isPartitionedCluster = 1;
  key.columns.push_back({"N", "ASC"});
  key.partitionCount = count;
  // The limit key of partition p is p * 100, so integerKey(3) gives 100, 200 and 300. The 40 and
  // 20 come out as PRIQTY and SECQTY in the DDL.
  for (int p = 1; p <= count; ++p)
    key.partitions.push_back({p, 40, 20, VEKString::fromInt(p * 100)});
  return key;
}

// The test table S.T as the catalog describes it.
VEKPDbTableInfo tableT() {
  // Database and table space stay empty here; tests that depend on placement or on partitioning
  // set those fields themselves.
  VEKPDbTableInfo tbl;
  tbl.name = "T";
  tbl.schema = "S";
  tbl.type = 'T';
  return tbl;
}

} // namespace

// Googletest runs SetUp before each test, so a test may drop or update S.T freely. The CREATE
// statements need a database without S.T, which EditionDbTest::SetUp has to leave behind.
class TarnTest : public db_test::EditionDbTest {
protected:
  void SetUp() override {
    EditionDbTest::SetUp();
    // A prefix inherited from the environment would add USING STOGROUP to the DDL and break the
    // exact texts. It is cleared again in TearDown because one of the tests sets it.
    unsetenv("VEK_STOGROUP_PREFIX");
    // The ten values of N lie halfway between multiples of 100, so with limit keys 100 to 1000
    // each partition holds exactly one row and row counts equal partition counts. V, D and F stay
    // NULL. TX has two columns so that reading an index back must join several key rows.
    const char* setup[] = {
        "CREATE TABLE \"S\".\"T\" (\"N\" INTEGER NOT NULL, \"V\" VARCHAR(10), \"D\" DECIMAL(7, 2), \"F\" DOUBLE)",
        "CREATE INDEX \"S\".\"TX\" ON \"S\".\"T\" (\"N\" ASC, \"V\" DESC)",
        "INSERT INTO \"S\".\"T\" (\"N\") VALUES (50), (150), (250), (350), (450), (550), (650), (750), (850), (950)",
    };
    // A failed statement ends SetUp at once, and googletest then skips the test body instead of
    // running it on a half-built schema.
    for (const char* statement : setup)
      ASSERT_EQ(SQL_SUCCESS, exec(statement)) << statement;
  }
  void TearDown() override {
    unsetenv("VEK_STOGROUP_PREFIX");
    EditionDbTest::TearDown();
  }
  // The cast is unchecked: it holds only while the manager opened for kHost really is a
  // VEKPDbTarn. Call it before using the connection, since it is what opens it.
  VEKPDbTarn& host() { return static_cast<VEKPDbTarn&>(open(kHost)); }
};

TEST_F(TarnTest, CatalogStatementsGoldenTexts) {
  // After each call n must equal the number of columns in the select list, for example 4 for TYPE,
  // TSNAME, DBNAME and PARTITIONS. The blanks in the golden texts, doubled ones included, are part
  // of the comparison.
  VEKPDbTarn& m = host();
  VEKString sql;
  int n = 0;
  VEKPDbTableInfo tbl;
  // The apostrophe must be doubled inside the SQL literal, giving 'O''N'; otherwise the literal
  // would end after the O.
  tbl.name = "O'N";
  tbl.schema = "S";
  ASSERT_EQ(0, m.sql4QueryTable(tbl, sql, n));
  EXPECT_EQ(4, n);
  EXPECT_EQ("SELECT T.TYPE, T.TSNAME, T.DBNAME, S.PARTITIONS FROM SYSZEL.SYSTABLES T, SYSZEL.SYSTABLESPACE S WHERE "
            "T.NAME = 'O''N' AND T.CREATOR = 'S' AND T.DBNAME = S.DBNAME AND T.TSNAME = S.NAME FOR FETCH ONLY",
            tarnText(sql));
  // An empty column name selects all columns of the table; the next call passes N and gets the
  // same statement with one more condition on NAME. The two constant zeros count towards the 9
  // result columns.
  ASSERT_EQ(0, m.sql4ColumnDefs("S", "T", "", sql, n));
  EXPECT_EQ(9, n);
  EXPECT_EQ(" SELECT NAME, COLTYPE, LENGTH, SCALE, NULLS , 0, 0, FOREIGNKEY, COLNO FROM SYSZEL.SYSCOLUMNS  WHERE "
            "TBCREATOR = 'S' AND TBNAME = 'T' ORDER BY COLNO FOR FETCH ONLY",
            tarnText(sql));
  ASSERT_EQ(0, m.sql4ColumnDefs("S", "T", "N", sql, n));
  EXPECT_EQ(" SELECT NAME, COLTYPE, LENGTH, SCALE, NULLS , 0, 0, FOREIGNKEY, COLNO FROM SYSZEL.SYSCOLUMNS  WHERE "
            "TBCREATOR = 'S' AND TBNAME = 'T' AND NAME = 'N' ORDER BY COLNO FOR FETCH ONLY",
            tarnText(sql));
  // The join with SYSINDEXPART gives one row per key column and index part. Restricting the part
  // to 0 or 1 keeps an index of, say, ten partitions from returning its key columns ten times.
  ASSERT_EQ(0, m.sql4Indexes("S", "T", sql, n));
  EXPECT_EQ(10, n);
  EXPECT_EQ("SELECT I.NAME, I.CREATOR, I.COLCOUNT, I.UNIQUERULE, K.COLNAME, K.COLSEQ, K.ORDERING, I.BPOOL, "
            "IP.PARTITION, I.CLOSERULE FROM SYSZEL.SYSINDEXES I, SYSZEL.SYSKEYS K, SYSZEL.SYSINDEXPART IP WHERE "
            "I.TBCREATOR = 'S' AND  I.TBNAME    = 'T' AND  I.CREATOR   = K.IXCREATOR AND  I.NAME      = K.IXNAME  "
            "AND  I.CREATOR   = IP.IXCREATOR AND  I.NAME      = IP.IXNAME  AND (IP.PARTITION = 0 OR IP.PARTITION = "
            "1) ORDER BY I.CREATOR, I.NAME, K.COLSEQ FOR FETCH ONLY",
            tarnText(sql));
  // The quantities come from the index part and the limit key from the table part of the same
  // number, so both are joined on index and partition. The order by partition keeps the limit keys
  // in sequence.
  ASSERT_EQ(0, m.sql4IndexPart("S", "TX", sql, n));
  EXPECT_EQ(4, n);
  EXPECT_EQ("SELECT I.PARTITION, I.PQTY, I.SQTY, T.LIMITKEY FROM SYSZEL.SYSINDEXPART I, SYSZEL.SYSTABLEPART T WHERE "
            "I.IXCREATOR = 'S' AND I.IXNAME = 'TX' AND I.IXCREATOR = T.IXCREATOR AND I.IXNAME    = T.IXNAME AND "
            "I.PARTITION = T.PARTITION ORDER BY I.PARTITION FOR FETCH ONLY",
            tarnText(sql));
  // No database is set, and the expected text shows the default ORXDB taking its place.
  VEKPDbTableSpaceInfo ts;
  ts.name = "TS";
  ASSERT_EQ(0, m.sql4QueryTableSpace(ts, sql, n));
  EXPECT_EQ(6, n);
  EXPECT_EQ("SELECT PARTITIONS, NTABLES, DBNAME, BPOOL, CLOSERULE, IMPLICIT FROM SYSZEL.SYSTABLESPACE WHERE NAME = "
            "'TS' AND DBNAME = 'ORXDB' FOR FETCH ONLY",
            tarnText(sql));
  ASSERT_EQ(0, m.sql4TableSpacePart("DB", "TS", sql, n));
  EXPECT_EQ(3, n);
  EXPECT_EQ("SELECT PARTITION, PQTY, SQTY FROM SYSZEL.SYSTABLEPART WHERE DBNAME = 'DB' AND TSNAME = 'TS' ORDER BY "
            "PARTITION FOR FETCH ONLY",
            tarnText(sql));
}

TEST_F(TarnTest, CatalogStatementsRunOnTheHostCatalog) {
  VEKPDbTarn& m = host();
  VEKPDbTableInfo info;
  // Starts at 9 so that the 0 expected below proves queryTable sets it. The return value says
  // whether the table was found, 1 or 0, while rc tells failure apart from a table that does not
  // exist.
  short rc = 9;
  ASSERT_EQ(1, m.queryTable(rc, info, "T", "S", 0));
  EXPECT_EQ(0, rc);
  EXPECT_EQ('T', info.type);
  EXPECT_EQ(0, info.isPartitioned);
  EXPECT_EQ(0, m.queryTable(rc, info, "O'N", "S", 0));
  EXPECT_EQ(0, rc);
  std::vector<VEKPDbColumnDef> defs;
  ASSERT_EQ(0, m.getColumnDefs(defs, "T", "S", 0));
  ASSERT_EQ(4u, defs.size());
  EXPECT_EQ("N", tarnText(defs[0].name));
  EXPECT_EQ(VEK_PDB_INTEGER, defs[0].typeIndex);
  EXPECT_EQ(VEK_PDB_VARCHAR, defs[1].typeIndex);
  EXPECT_EQ(VEK_PDB_DECIMAL, defs[2].typeIndex);
  std::vector<VEKPDbIndexDef> indexes;
  ASSERT_EQ(0, m.getIndexes(indexes, "T", "S", 0));
  // The catalog query returns a row for each key column, so the two rows of TX must be folded into
  // one definition with two columns, in COLSEQ order.
  ASSERT_EQ(1u, indexes.size());
  EXPECT_EQ("TX", tarnText(indexes[0].name));
  ASSERT_EQ(2u, indexes[0].columns.size());
  EXPECT_EQ("N", tarnText(indexes[0].columns[0].columnName));
  EXPECT_EQ("V", tarnText(indexes[0].columns[1].columnName));
  VEKPDbTableSpaceInfo ts;
  EXPECT_EQ(0, m.queryTableSpace(rc, ts, "NOPE'S", "", 0));
  EXPECT_EQ(0, rc);
  EXPECT_EQ(0, m.isImplicitTableSpace("", "NOPE"));
  // A non-partitioned table has no partitioning key and no partition ranges.
  VEKMsg::resetMessage();
  VEKPDbIndexDef key;
  EXPECT_EQ(-2, m.getPartitioningKey(info, key, 0));
  EXPECT_EQ(lastMessage(), std::make_pair(4799L, short(-2)));
  // The initial "x" shows that the clause is emptied. getParallelWhereClause succeeds here
  // although getPartitioningKey has just refused the same table, so reading a plain table in
  // parallel is not an error.
  VEKString clause = "x";
  EXPECT_EQ(0, m.getParallelWhereClause(info, "N", "", 3, 0, clause));
  EXPECT_EQ("", tarnText(clause));
}

TEST_F(TarnTest, TypesLiteralsAndColumnExpressions) {
  VEKPDbTarn& m = host();
  // A double is called FLOAT on this host, and a type without a host name gives an empty string.
  // The reverse lookup answers VEK_PDB_NONE for an unknown name.
  EXPECT_EQ("FLOAT", tarnText(m.getTypeName(VEK_PDB_DOUBLE)));
  EXPECT_EQ("", tarnText(m.getTypeName(VEK_PDB_BLOB)));
  EXPECT_EQ(VEK_PDB_TIMESTMP, m.getTypeIndex("TIMESTMP", -1));
  EXPECT_EQ(VEK_PDB_NONE, m.getTypeIndex("BLOB", -1));
  // Code 480 stands for both floating-point widths, so the length decides: 4 bytes give REAL and 8
  // give FLOAT.
  EXPECT_EQ(VEK_PDB_REAL, m.getTypeIndexFromCode(480, 4));
  EXPECT_EQ(VEK_PDB_FLOAT, m.getTypeIndexFromCode(480, 8));
  EXPECT_EQ(VEK_PDB_NONE, m.getTypeIndexFromCode(404, 10));
  // Trailing blanks are dropped and the text is enclosed in the bytes 0x0e and 0x0f. The expected
  // literal is split after \x0e because A and B are hex digits and would otherwise be read as part
  // of the escape.
  EXPECT_EQ("G'\x0e" "AB\x0f'", tarnText(m.quoteLiteral("AB  ", VEK_PDB_VARGRAPHIC)));
  EXPECT_EQ("'O''N'", tarnText(m.quoteLiteral("O'N", 0)));
  // The expression depends on both the field kind and the SQL type. A continuous time becomes
  // seconds since midnight, so 01:02:03 gives 1 * 3600 + 2 * 60 + 3 = 3723, and a continuous date
  // becomes a day number.
  struct Case {
    short sqlType;
    VEK_FieldType kind;
    const char* expected;
  } cases[] = {
      {SQL_TIME, VEK_FT_CONTINUOUS, "FLOAT ( HOUR (\"C\") * 3600 + MINUTE (\"C\") * 60 + SECOND (\"C\"))"},
      {SQL_DATE, VEK_FT_CATEGORICAL, "CHAR (\"C\")"},
      {SQL_DATE, VEK_FT_CONTINUOUS, "FLOAT(DAYS (\"C\"))"},
      {SQL_INTEGER, VEK_FT_CATEGORICAL, "DIGITS (\"C\")"},
      {SQL_DECIMAL, VEK_FT_CONTINUOUS, "FLOAT (\"C\")"},
      {SQL_VARCHAR, VEK_FT_CATEGORICAL, "\"C\""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, tarnText(m.getColumnExpression("C", c.kind, c.sqlType))) << c.sqlType;
  // The table name is passed already quoted and goes in unchanged, whereas the column names are
  // quoted by the method. Their sort order is left out, as a primary key clause takes none.
  EXPECT_EQ("ALTER TABLE \"S\".\"T\" PRIMARY KEY (\"A\", \"B\")",
            tarnText(m.getAddPrimaryKeyStatement("\"S\".\"T\"", {{"A", "ASC"}, {"B", "ASC"}})));
}

TEST_F(TarnTest, PlacementOfNewTables) {
  VEKPDbTarn& m = host();
  VEKPDbIndexDef key;
  // A single name after IN means a table space, so a database given alone needs the keyword
  // DATABASE. With neither name nothing is added.
  struct Case {
    const char* database;
    const char* space;
    const char* expected;
  } cases[] = {{"", "", ""}, {"", "TS", " IN \"TS\""}, {"DB", "TS", " IN \"DB\".\"TS\""}, {"DB", "", " IN DATABASE \"DB\""}};
  for (const Case& c : cases) {
    VEKPDbTableInfo tbl;
    tbl.database = c.database;
    tbl.tablespace = c.space;
    VEKString statement;
    ASSERT_EQ(0, m.addCreateTableInfo(statement, tbl, key, 1));
    EXPECT_EQ(c.expected, tarnText(statement));
  }
}

TEST_F(TarnTest, StorageGroupsSpreadPartitionsForwardsAndBackwards) {
  VEKPDbTarn& m = host();
  const std::vector<VEKString> groups = {"G1", "G2"};
  VEKPDbTableSpaceInfo ts;
  ts.name = "TS";
  ts.database = "DB";
  ts.isPartitioned = 1;
  ts.partitionCount = 3;
  // A quantity of 0 means not given, and its clause is left out: partition 2 gets no SECQTY and
  // partition 3 no PRIQTY. The groups are dealt out in turn from the first: G1, G2, G1.
  ts.partitions = {{1, 40, 20, ""}, {2, 40, 0, ""}, {3, 0, 8, ""}};
  ts.bufferPool = "BP1";
  ts.closeRule = 'N';
  VEKString statement;
  ASSERT_EQ(0, m.buildCreateTableSpace(ts, groups, statement));
  EXPECT_EQ("CREATE TABLESPACE \"TS\" IN \"DB\" NUMPARTS 3 ( PART 1 USING STOGROUP \"G1\" PRIQTY 40 SECQTY 20, "
            "PART 2 USING STOGROUP \"G2\" PRIQTY 40, PART 3 USING STOGROUP \"G1\" SECQTY 8) BUFFERPOOL BP1 CLOSE NO",
            tarnText(statement));
  VEKPDbTableInfo tbl;
  tbl.name = "T";
  tbl.schema = "S";
  tbl.isPartitioned = 1;
  // Index partitions take the groups from the last one backwards: G2, G1, G2. With two groups, a
  // table space partition and the index partition of the same number therefore land in different
  // groups.
  VEKPDbIndexDef index = integerKey(3);
  index.creator = "S";
  statement = VEKString();
  ASSERT_EQ(0, m.appendIndexPartitions(tbl, index, groups, statement));
  EXPECT_EQ(" CLUSTER ( PART 1 VALUES (100) USING STOGROUP \"G2\" PRIQTY 40 SECQTY 20, PART 2 VALUES (200) USING "
            "STOGROUP \"G1\" PRIQTY 40 SECQTY 20, PART 3 VALUES (300) USING STOGROUP \"G2\" PRIQTY 40 SECQTY 20)",
            tarnText(statement));
  VEKMsg::resetMessage();
  // A partitioned index cannot be placed without a storage group, so an empty list fails, and the
  // message names the index.
  EXPECT_EQ(-2, m.appendIndexPartitions(tbl, index, {}, statement));
  EXPECT_EQ(lastMessage(), std::make_pair(4805L, short(-2)));
  EXPECT_EQ("\"S\".\"PX\"", tarnText(VEKMsg::getLastMessageArg1()));
  // With groups available but no partition descriptions, the failure has its own number, 4772.
  index.partitions.clear();
  EXPECT_EQ(-2, m.appendIndexPartitions(tbl, index, groups, statement));
  EXPECT_EQ(lastMessage(), std::make_pair(4772L, short(-2)));
  // The group named exactly as the prefix (padded as the catalog pads it) is excluded.
  EXPECT_EQ("SELECT NAME FROM SYSZEL.SYSSTOGROUP WHERE NAME LIKE 'ABC%' AND NAME NOT LIKE 'ABC     ' FOR FETCH ONLY",
            tarnText(m.storageGroupsStatement("ABC")));
  // A prefix with an apostrophe stays inside its literals, in the catalog query and in the DDL.
  EXPECT_EQ("SELECT NAME FROM SYSZEL.SYSSTOGROUP WHERE NAME LIKE 'A''B%' AND NAME NOT LIKE 'A''B     ' FOR FETCH ONLY",
            tarnText(m.storageGroupsStatement("A'B")));
  // The apostrophe is doubled only inside the string literals of the catalog query. In the DDL the
  // group name is a delimited identifier in double quotes, where it stays single.
  setenv("VEK_STOGROUP_PREFIX", "A'B", 1);
  // The leftover entry shows that the list is emptied first. Finding no matching group returns 0
  // and is not an error.
  std::vector<VEKString> found = {"x"};
  ASSERT_EQ(0, m.getVEKStorageGroups(found, 0)); // runs on the host catalog
  EXPECT_TRUE(found.empty());
  // A space that is not partitioned keeps its quantities in a single entry with partition number
  // 0. No groups are passed, so the prefix itself serves as the group name.
  VEKPDbTableSpaceInfo plain;
  plain.name = "P";
  plain.partitions = {{0, 12, 4, ""}};
  ASSERT_EQ(0, m.buildCreateTableSpace(plain, {}, statement));
  EXPECT_EQ("CREATE TABLESPACE \"P\" IN \"ORXDB\" USING STOGROUP \"A'B\" PRIQTY 12 SECQTY 4", tarnText(statement));
  VEKPDbIndexDef plainIndex;
  plainIndex.name = "I";
  plainIndex.partitions = {{0, 12, 4, ""}};
  plainIndex.bufferPool = "BP2";
  plainIndex.closeRule = 'Y';
  statement = VEKString();
  // The plain form is chosen although tbl is still marked as partitioned: plainIndex does not set
  // isPartitionedCluster, so no partition list is written.
  ASSERT_EQ(0, m.addCreateIndexInfo(tbl, plainIndex, statement));
  EXPECT_EQ(" USING STOGROUP \"A'B\" PRIQTY 12 SECQTY 4 BUFFERPOOL BP2 CLOSE YES", tarnText(statement));
}

TEST_F(TarnTest, WithoutPrefixPlainSpacesHaveNoGroupAndPartitionedOnesFail) {
  VEKPDbTarn& m = host();
  VEKPDbTableSpaceInfo ts;
  ts.name = "TS";
  ts.database = "DB";
  VEKString statement;
  // With neither a prefix nor groups the USING clause is omitted altogether, and the server
  // accepts that statement in the createTableSpace call below.
  ASSERT_EQ(0, m.buildCreateTableSpace(ts, {}, statement));
  EXPECT_EQ("CREATE TABLESPACE \"TS\" IN \"DB\"", tarnText(statement));
  ASSERT_EQ(0, m.createTableSpace(ts)); // runs on the server
  short rc = 0;
  VEKPDbTableSpaceInfo found;
  EXPECT_EQ(1, m.queryTableSpace(rc, found, "TS", "DB", 0));
  ts.isPartitioned = 1;
  ts.partitionCount = 2;
  ts.partitions = {{1, 4, 4, ""}, {2, 4, 4, ""}};
  VEKMsg::resetMessage();
  EXPECT_EQ(-2, m.createTableSpace(ts));
  EXPECT_EQ(lastMessage(), std::make_pair(4805L, short(-2)));
  EXPECT_EQ("\"DB\".\"TS\"", tarnText(VEKMsg::getLastMessageArg1()));
  VEKPDbIndexDef index = integerKey(2);
  // Only the second partition is incomplete, so validatePartitions has to look beyond the first
  // entry. buildCreateTableSpace merely leaves out a zero quantity; the refusal with 4809 comes
  // from this check.
  index.partitions[1].secondaryQuantity = 0;
  VEKMsg::resetMessage();
  EXPECT_EQ(-2, m.validatePartitions(index.partitions, "\"PX\""));
  EXPECT_EQ(lastMessage(), std::make_pair(4809L, short(-2)));
}

TEST_F(TarnTest, PartitionedTablesGoWithTheirTableSpace) {
  VEKPDbTarn& m = host();
  ASSERT_EQ(SQL_SUCCESS, exec("CREATE TABLESPACE \"PS\" IN \"DB\""));
  ASSERT_EQ(SQL_SUCCESS, exec("CREATE TABLE \"S\".\"P\" (\"A\" INTEGER) IN \"DB\".\"PS\""));
  VEKPDbTableInfo tbl = tableT();
  tbl.name = "P";
  tbl.isPartitioned = 1;
  tbl.database = "DB";
  tbl.tablespace = "PS";
  ASSERT_EQ(0, m.dropTableView(tbl, 1));
  short rc = 0;
  EXPECT_EQ(0, m.queryTable(rc, "P", "S", 0));
  // Dropping a partitioned table needs the name of its table space. With the name empty, the call
  // is refused with 4801.
  tbl.tablespace = VEKString();
  VEKMsg::resetMessage();
  EXPECT_EQ(-2, m.dropTableView(tbl, 1));
  EXPECT_EQ(lastMessage(), std::make_pair(4801L, short(-2)));
}

TEST_F(TarnTest, ReplacingAResultTableChecksItsTableSpace) {
  VEKPDbTarn& m = host();
  VEKPDbTableInfo existing = tableT();
  existing.database = "DB";
  existing.tablespace = "TS";
  VEKPDbTableInfo replacement = existing;
  VEKPDbTableSpaceInfo ts;
  ts.name = "TS";
  ts.database = "DB";
  // The first five numbers describe the existing space, the existing table and its replacement;
  // kind is passed on as the second argument. Each row is built to reach a different refusal.
  struct Case {
    int implicit, partitioned, tables, existingPartitioned, newPartitioned, kind;
    const char* newSpace;
    long message;
  } cases[] = {
      {1, 0, 1, 0, 0, 0, "TS", 4811},  // an implicit table space cannot be kept
      {0, 1, 2, 0, 0, 0, "OTHER", 4806}, // another partitioned space that holds tables
      {0, 0, 1, 1, 0, 1, "TS", 4801},  // a partitioned table replaced by a non-partitioned one
      {0, 1, 1, 0, 1, 1, "TS", 4809},  // the space to re-create has a partition without quantities
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ts.isImplicit = c.implicit;
    ts.isPartitioned = c.partitioned;
    ts.tableCount = c.tables;
    // All cases share this partition with secondary quantity 0, but only the last one reports it.
    // The second case is also partitioned and still gives 4806, because the other tables in the
    // space are what stops it.
    ts.partitions = {{1, 4, 0, "100"}};
    existing.isPartitioned = c.existingPartitioned;
    replacement.isPartitioned = c.newPartitioned;
    replacement.tablespace = c.newSpace;
    VEKMsg::resetMessage();
    // The checks must all come before the first drop. The loop depends on this too, as S.T is not
    // created again between the cases.
    EXPECT_EQ(-2, m.internalDropTableView(replacement, c.kind, existing, ts));
    EXPECT_EQ(c.message, VEKMsg::getLastMessageNumber());
    short rc = 0;
    EXPECT_EQ(1, m.queryTable(rc, "T", "S", 0)); // nothing was dropped
  }
  // A plain table in a plain space is simply dropped.
  ts = VEKPDbTableSpaceInfo();
  ts.name = "TS";
  replacement.tablespace = "TS";
  existing.isPartitioned = 0;
  ASSERT_EQ(0, m.internalDropTableView(replacement, 0, existing, ts));
  short rc = 0;
  EXPECT_EQ(0, m.queryTable(rc, "T", "S", 0));
  // Default partitioning of a partitioned table space and keys of plain tables are refused.
  VEKPDbTableSpaceInfo partitioned;
  // The default partitioning check fails with 4800 as soon as the space is partitioned; no
  // partitions need to be filled in.
  partitioned.isPartitioned = 1;
  VEKMsg::resetMessage();
  EXPECT_EQ(-2, m.checkPartDefault(replacement, 0, partitioned));
  EXPECT_EQ(4800L, VEKMsg::getLastMessageNumber());
  // The replacement has been marked as partitioned since the last case of the loop. Once this is
  // cleared, even a complete key is refused, with the same 4799 that getPartitioningKey gives for
  // a plain table.
  replacement.isPartitioned = 0;
  VEKMsg::resetMessage();
  EXPECT_EQ(-2, m.createPartitioningKey(replacement, integerKey(2), 0));
  EXPECT_EQ(4799L, VEKMsg::getLastMessageNumber());
}

TEST_F(TarnTest, MissingTableSpaceIsCreatedFromItsTemplate) {
  VEKPDbTarn& m = host();
  VEKPDbTableInfo newTable = tableT();
  newTable.name = "R";
  newTable.database = "DB";
  newTable.tablespace = "NEWTS";
  VEKPDbTableSpaceInfo out;
  // The default-constructed table space is an empty template, so the missing space cannot be
  // created, and the message names the space that was wanted.
  VEKMsg::resetMessage();
  EXPECT_EQ(-2, m.checkTableSpace(newTable, 0, VEKPDbTableSpaceInfo(), VEKPDbTableInfo(), out));
  EXPECT_EQ(4803L, VEKMsg::getLastMessageNumber());
  EXPECT_EQ("\"DB\".\"NEWTS\"", tarnText(VEKMsg::getLastMessageArg1()));
  // A partitioned template becomes one plain partition when the result is not partitioned.
  VEKPDbTableSpaceInfo basedOn;
  basedOn.name = "OLD";
  basedOn.database = "DB";
  basedOn.isPartitioned = 1;
  basedOn.partitionCount = 2;
  basedOn.bufferPool = "BP9";
  basedOn.partitions = {{1, 12, 4, "100"}, {2, 12, 4, "200"}};
  // Name and database come from the new table, the rest from the template. As the result is not
  // partitioned, the two partitions shrink to one with limit key 0, and the buffer pool BP9 is not
  // carried over.
  ASSERT_EQ(0, m.checkTableSpace(newTable, 0, basedOn, VEKPDbTableInfo(), out));
  EXPECT_EQ("NEWTS", tarnText(out.name));
  EXPECT_EQ(0, out.isPartitioned);
  ASSERT_EQ(1u, out.partitions.size());
  EXPECT_EQ("0", tarnText(out.partitions[0].limitKey));
  EXPECT_EQ("", tarnText(out.bufferPool));
  short rc = 0;
  VEKPDbTableSpaceInfo found;
  EXPECT_EQ(1, m.queryTableSpace(rc, found, "NEWTS", "DB", 0));
  // An existing table space is left as it is.
  ASSERT_EQ(0, m.checkTableSpace(newTable, 0, basedOn, VEKPDbTableInfo(), out));
}

TEST_F(TarnTest, ReadersSplitTenPartitionsAndTwo) {
  open(kHost);
  // The manager returned by open is not used; the call is needed for the connection. KeyedTarn is
  // then built directly on those handles so that its override supplies the key.
  KeyedTarn m(connection->getHenv(), connection->getHdbc());
  VEKPDbTableInfo tbl = tableT();
  tbl.isPartitioned = 1;
  // Three readers share ten partitions as 4, 3 and 3, so reader 1 has partitions 5 to 7, that is N
  // above 400 up to 700. The last working reader has no upper bound: with two partitions, reader 1
  // also reads 250 to 950. A reader left without partitions gets a false condition, since an empty
  // clause would make it read the whole table.
  struct Case {
    int partitions;
    int reader;
    const char* where;
    const char* expected;
    long rows;
  } cases[] = {
      {10, 0, "", " WHERE  (N<=400 ) ", 4},
      {10, 1, "", " WHERE  ((N>400) AND (N<=700 )) ", 3},
      {10, 2, "", " WHERE  (N>700 ) ", 3},
      {10, 1, "\"N\" > 0", " AND  ((N>400) AND (N<=700 )) ", 3},
      {2, 0, "", " WHERE  (N<=100 ) ", 1},
      {2, 1, "", " WHERE  (N>100 ) ", 9},
      {2, 2, "", " WHERE  (  1 = 0  ) ", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.partitions) + " partitions, reader " + std::to_string(c.reader));
    m.key = integerKey(c.partitions);
    VEKString clause;
    ASSERT_EQ(0, m.getParallelWhereClause(tbl, "N", c.where, 3, c.reader, clause));
    EXPECT_EQ(c.expected, tarnText(clause));
    // Joins the texts as a caller would. The clause brings its own WHERE, or AND when the caller
    // already has a condition, so nothing may be inserted between them.
    std::string select = std::string("SELECT COUNT(*) FROM \"S\".\"T\"") + (*c.where ? " WHERE " : "") + c.where;
    EXPECT_EQ(c.rows, count((select + tarnText(clause)).c_str(), connection->getHdbc()));
  }
  // One reader for every partition reads the table unrestricted.
  VEKString clause = "x";
  ASSERT_EQ(0, m.getParallelWhereClause(tbl, "N", "", 1, 0, clause));
  EXPECT_EQ("", tarnText(clause));
  // The partition entries are still there; a count of 0 alone is enough for the refusal with 4800.
  m.key.partitionCount = 0;
  VEKMsg::resetMessage();
  EXPECT_EQ(-2, m.getParallelWhereClause(tbl, "N", "", 3, 0, clause));
  EXPECT_EQ(lastMessage(), std::make_pair(4800L, short(-2)));
}

TEST_F(TarnTest, RangeConditionsFromLimitKeys) {
  open(kHost);
  KeyedTarn m(connection->getHenv(), connection->getHdbc());
  VEKPDbTableInfo tbl = tableT();
  VEKPDbIndexDef key = integerKey(2);
  VEKString low;
  VEKString high;
  // A limit key belongs to the partition it closes, so the low end is exclusive and the high end
  // inclusive. Neighbouring ranges then share a limit without sharing a row.
  ASSERT_EQ(0, m.prepareWhereClause(tbl, key, "100", "200", low, high));
  EXPECT_EQ("N>100", tarnText(low));
  EXPECT_EQ("N<=200", tarnText(high));
  // On a descending column the comparison turns round, so the range after 100 is N<100. An empty
  // limit key leaves that end open and its condition empty.
  key.columns[0].order = "DESC";
  ASSERT_EQ(0, m.prepareWhereClause(tbl, key, "100", "", low, high));
  EXPECT_EQ("N<100", tarnText(low));
  EXPECT_EQ("", tarnText(high));
  key.columns = {{"N", "ASC"}, {"V", "ASC"}};
  ASSERT_EQ(0, m.prepareWhereClause(tbl, key, "100,'AB'", "100,'CD'", low, high));
  EXPECT_EQ(" ((N>100)) OR ((N=100) AND (V>'AB'))", tarnText(low));
  EXPECT_EQ(" ((N<100)) OR ((N=100) AND (V<='CD'))", tarnText(high));
  // Ranges over a two-column key compare the key as one tuple: the rows between two limit keys
  // are found whatever their second column holds, and every row lies in exactly one range.
  ASSERT_EQ(SQL_SUCCESS, exec("UPDATE \"S\".\"T\" SET \"V\" = CASE WHEN \"N\" < 500 THEN 'A' ELSE 'Z' END"));
  // Range r runs from limits[r] to limits[r + 1], open at both outer ends. Row 250 holds 'A',
  // which is not above 'M', so it belongs to range 0; row 650 holds 'Z', which is above 'B', so it
  // moves on to range 2. This gives 3, 3 and 4 rows.
  const char* limits[] = {"", "250,'M'", "650,'B'", ""};
  long total = 0;
  for (int r = 0; r < 3; ++r) {
    ASSERT_EQ(0, m.prepareWhereClause(tbl, key, limits[r], limits[r + 1], low, high));
    std::string where;
    // Each condition may contain OR, which binds more loosely than AND, so it needs its own
    // parentheses before the two are combined.
    if (!low.empty())
      where += "(" + std::string(tarnText(low)) + ")";
    if (!high.empty())
      where += (where.empty() ? "(" : " AND (") + std::string(tarnText(high)) + ")";
    std::string select = "SELECT COUNT(*) FROM \"S\".\"T\"" + (where.empty() ? "" : " WHERE " + where);
    long rows = count(select.c_str());
    EXPECT_EQ(r == 0 ? 3 : r == 1 ? 3 : 4, rows) << select;
    total += rows;
  }
  // The sum alone could hide a lost row behind one counted twice; the expected count for each
  // range rules that out.
  EXPECT_EQ(10, total);
  // X is not a column of S.T, and such a key is refused with 4773 instead of producing a condition
  // on it.
  key.columns = {{"X", "ASC"}, {"V", "ASC"}};
  VEKMsg::resetMessage();
  EXPECT_EQ(-2, m.prepareWhereClause(tbl, key, "1,'AB'", "2,'CD'", low, high));
  EXPECT_EQ(4773L, VEKMsg::getLastMessageNumber());
}

TEST_F(TarnTest, NextLimitKey) {
  VEKPDbTarn& m = host();
  // Each call takes the first value off the text and leaves the rest without the separating comma.
  // Commas inside quotes do not separate, and unquoted character values are trimmed, quoted and
  // have their apostrophes doubled. For a decimal a comma can be the decimal point: "12,5,7" gives
  // 12,5 and then 7, whereas "12.5,7" gives 12.5 and 7.
  struct Case {
    int type;
    const char* text;
    const char* value;
    const char* rest;
  } cases[] = {
      {VEK_PDB_VARCHAR, "'AB','CD'", "'AB'", "'CD'"},
      {VEK_PDB_VARCHAR, "'A,B','C'", "'A,B'", "'C'"},
      {VEK_PDB_VARCHAR, "'O''N','C'", "'O''N'", "'C'"},
      {VEK_PDB_VARCHAR, "  AB ,CD", "'AB'", "CD"},
      {VEK_PDB_VARCHAR, "O'N", "'O''N'", ""},
      {VEK_PDB_DECIMAL, "12,5,7", "12,5", "7"},
      {VEK_PDB_DECIMAL, "12.5,7", "12.5", "7"},
      {VEK_PDB_FLOAT, "+0.15E+02,3", "+0.15E+02", "3"},
      {VEK_PDB_INTEGER, "12,3", "12", "3"},
      {VEK_PDB_INTEGER, "   ", "", ""},
      {VEK_PDB_BLOB, "1,2", "", "1,2"},
  };
  for (const Case& c : cases) {
    VEKPDbColumnDef column;
    column.typeIndex = c.type;
    VEKString text = c.text;
    // The initial "x" shows that value is emptied when nothing can be taken. For the BLOB case the
    // call still returns 0 and leaves the text as it was, so a caller must not count on the text
    // getting shorter.
    VEKString value = "x";
    EXPECT_EQ(0, m.getNextLimitKey(column, text, value));
    EXPECT_EQ(c.value, tarnText(value)) << c.text;
    EXPECT_EQ(c.rest, tarnText(text)) << c.text;
  }
}
