// Tests of the edition managers against real ORX database files: the server reports each edition
// (ORX_DBMS_NAME, ORX_DBMS_RELEASE), the factory picks the manager, and every catalog statement and
// DDL text of the managers runs unchanged and returns the rows the managers expect. Names with
// apostrophes, double quotes and trailing blanks reach SQL only quoted.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "common/database_descr.h"
#include "db/database_descr_cs.h"
#include "db/pdb_editions.h"
#include "db/pdb_manager.h"
#include "db/table_descr.h"
#include "db/tests/db_fixture.h"
#include "db/tests/edition_db_fixture.h"

using db_test::DbTest;
using db_test::Edition;
using db_test::kEditions;

namespace {

// Copies the text into a std::string so that the assertions compare contents and print readable
// values on failure.
std::string str(const VEKString& s) { return s.c_str(); }


} // namespace

// SetUp runs before each test body, so the counts below rest on this one schema: three tables and
// one view, and four indexes once the primary key of U has its own. A new object in schema S
// changes the expected sizes in the name tests.
class CatalogTest : public db_test::EditionDbTest {
protected:
  void SetUp() override {
    EditionDbTest::SetUp();
    // The order matters: the distinct type must exist before T uses it for column M, and T before
    // its indexes, its view and the insert. T has a partitioning key and a unique index but no
    // primary key, while U has a primary key and a further unique index, so the tests can see
    // which one is preferred. The insert leaves C to M out, so those columns are null in the three
    // rows.
    const char* setup[] = {
        "CREATE DISTINCT TYPE \"S\".\"MONEY\" AS DECIMAL(9, 2) WITH COMPARISONS",
        "CREATE TABLE \"S\".\"T\" (\"A\" INTEGER NOT NULL, \"B\" VARCHAR(10) FOR BIT DATA NOT NULL, \"C\" DOUBLE, "
        "\"D\" REAL, \"E\" DECIMAL(7, 2), \"F\" CHARACTER(3), \"G\" TIMESTAMP, \"M\" \"S\".\"MONEY\") "
        "PARTITIONING KEY (\"A\")",
        "CREATE UNIQUE INDEX \"S\".\"IX1\" ON \"S\".\"T\" (\"A\" ASC, \"C\" DESC) INCLUDE (\"D\") CLUSTER "
        "PCTFREE 20 MINPCTUSED 5 ALLOW REVERSE SCANS",
        "CREATE INDEX \"S\".\"IX2\" ON \"S\".\"T\" (\"F\")",
        "CREATE VIEW \"S\".\"V\" AS SELECT \"A\" FROM \"S\".\"T\"",
        "CREATE TABLE \"S\".\"U\" (\"K\" INTEGER NOT NULL, \"L\" CHARACTER(4))",
        "ALTER TABLE \"S\".\"U\" ADD PRIMARY KEY (\"K\")",
        "CREATE UNIQUE INDEX \"S\".\"UX\" ON \"S\".\"U\" (\"L\")",
        "CREATE TABLE \"S\".\"O'N\"\"X\" (\"Q'\"\"C\" INTEGER)",
        "INSERT INTO \"S\".\"T\" (\"A\", \"B\") VALUES (1, x'01'), (2, x'02'), (3, x'03')",
    };
    // A fatal failure here also keeps gtest from running the test body, so a broken schema shows
    // up as one failed statement and not as many wrong results.
    for (const char* statement : setup)
      ASSERT_EQ(SQL_SUCCESS, exec(statement)) << statement;
  }
};

namespace {

// Puts a table record into one comparable line, for example "T ts=ORXDATA ng=ORXDEFAULTGROUP
// part=1/1", where the last pair is isPartitioned and numberOfPartitions. A type of zero is shown
// as '-', because a NUL character inside the string would make the comparison hard to read.
std::string describeTable(const VEKPDbTableInfo& t) {
  return std::string(1, t.type ? t.type : '-') + " ts=" + str(t.tablespace) + " ng=" + str(t.ngName) +
         " part=" + std::to_string(t.isPartitioned) + "/" + std::to_string(t.numberOfPartitions);
}

// Joins the definitions in the order of the vector, so the comparison also checks the column
// order.
std::string definitions(const std::vector<VEKPDbColumnDef>& defs) {
  std::string out;
  for (const VEKPDbColumnDef& d : defs)
    out += (out.empty() ? "" : ", ") + str(d.definition);
  return out;
}

// Takes the vector by value because it sorts it: the plain index statements carry no ORDER BY, so
// the order of the rows is not fixed. One entry reads "S.IX1 U (A ASC, C DESC, D INC) CLUS 20 5
// Y": creator and name, U for unique, P for primary key, the columns, then index type, pctFree,
// minPctUsed and reverseScans, with '-' for a scan flag of zero.
std::string describeIndexes(std::vector<VEKPDbIndexDef> indexes) {
  std::sort(indexes.begin(), indexes.end(),
            [](const VEKPDbIndexDef& a, const VEKPDbIndexDef& b) { return a.name.compare(b.name) < 0; });
  std::string out;
  for (const VEKPDbIndexDef& i : indexes) {
    out += (out.empty() ? "" : "; ") + str(i.creator) + "." + str(i.name) + (i.isUnique ? " U" : "") +
           (i.isPrimaryKey ? " P" : "") + " (";
    for (size_t c = 0; c < i.columns.size(); ++c)
      out += (c ? ", " : "") + str(i.columns[c].columnName) + " " + str(i.columns[c].order);
    out += ") " + str(i.indexType) + " " + std::to_string(i.pctFree) + " " + std::to_string(i.minPctUsed) + " " +
           std::string(1, i.reverseScans ? char(i.reverseScans) : '-');
  }
  return out;
}

} // namespace

TEST_F(CatalogTest, QueryTableOnEveryEdition) {
  forEachEdition([&](const Edition& e, VEKPDbManager& m) {
    VEKPDbTableInfo info;
    // Starts at a value the call should not leave behind, so the later check for 0 shows that
    // queryTable really set it.
    short rc = 9;
    // The return value tells whether the table was found, 1 or 0, and rc tells whether the lookup
    // worked. The two have to be checked separately.
    ASSERT_EQ(1, m.queryTable(rc, info, "T", "S", 1));
    EXPECT_EQ(0, rc);
    std::string expected;
    // The expected text follows the columns each edition's statement selects: the type alone for
    // VEKPDbSerialV1, the table space as well for VEKPDbSerialV2, table space and node group for
    // the servers, and the node group without a table space for the partitioned editions.
    if (std::string(e.className) == "VEKPDbSerialV1")
      expected = "T ts= ng= part=0/0";
    else if (std::string(e.className) == "VEKPDbSerialV2")
      expected = "T ts=ORXDATA ng= part=0/0";
    else if (isServer(e)) // partitioned by its key; one node in the table space's node group
      expected = "T ts=ORXDATA ng=ORXDEFAULTGROUP part=1/1";
    else // every table of the partitioned edition lies in a node group
      expected = "T ts= ng=ORXDEFAULTGROUP part=1/0";
    EXPECT_EQ(describeTable(info), expected);
    // The record filled for T is used again for U, so the server check would also catch a
    // partition flag left over from the first lookup: it must go from 1/1 to 0/1.
    ASSERT_EQ(1, m.queryTable(rc, info, "U", "S", 0));
    if (isServer(e)) { // no key: one partition
      EXPECT_EQ(describeTable(info), "T ts=ORXDATA ng=ORXDEFAULTGROUP part=0/1");
    }
    // The server statement finds a view through the second half of its UNION, which gives empty
    // strings for table space and node group.
    ASSERT_EQ(1, m.queryTable(rc, info, "V", "S", 0));
    EXPECT_EQ('V', info.type);
    EXPECT_EQ(0, info.isPartitioned);
    // A missing table is no error; the record keeps the given name and the defaulted schema.
    EXPECT_EQ(0, m.queryTable(rc, info, "NOPE", "", 0));
    EXPECT_EQ(0, rc);
    EXPECT_EQ("NOPE", str(info.name));
    // The empty schema was replaced by the current user, so both must give the same text. The '-'
    // for the type shows that the 'V' of the lookup before was cleared.
    VEKString user;
    EXPECT_EQ(0, m.getCurrentUser(user));
    EXPECT_FALSE(user.empty());
    EXPECT_EQ(str(user), str(info.schema));
    EXPECT_EQ("- ts= ng= part=0/0", describeTable(info));
  });
}

TEST_F(CatalogTest, NamesWithQuotesAndTrailingBlanksReachSqlQuoted) {
  forEachEdition([&](const Edition&, VEKPDbManager& m) {
    short rc = 0;
    // The trailing blanks are dropped from both names before the lookup. The apostrophe has to be
    // doubled inside the SQL literal, or it would end the literal after the O.
    EXPECT_EQ(1, m.queryTable(rc, "O'N\"X  ", "S  ", 0));
    EXPECT_EQ(0, rc);
    std::vector<VEKPDbColumnDef> defs;
    EXPECT_EQ(0, m.getColumnDefs(defs, "O'N\"X  ", "S", 0));
    // Inside a quoted identifier the double quote is doubled and the apostrophe stays as it is, so
    // Q'"C is written as "Q'""C". In a literal it is the other way round.
    EXPECT_EQ("\"Q'\"\"C\" INTEGER", definitions(defs));
    VEKPDbColumnDef def;
    EXPECT_EQ(0, m.getColumnDef(def, "Q'\"C ", "O'N\"X", "S", 0));
    EXPECT_EQ("Q'\"C", str(def.name));
    // The whole text must be taken as one table name. If the apostrophe were not doubled, the
    // condition would be true for other rows and the call would return 1.
    EXPECT_EQ(0, m.queryTable(rc, "O'N\"X' OR '1'='1", "S", 0));
    EXPECT_EQ(0, rc);
  });
  // Position 4 of kEditions is VEKPDbServerV6. Tests that use a fixed position depend on the order
  // of that array.
  VEKPDbManager& m = open(kEditions[4]);
  VEKPDbTableInfo info;
  short rc = 0;
  ASSERT_EQ(1, m.queryTable(rc, info, "O'N\"X  ", "S", 0));
  EXPECT_EQ(0, m.dropTableView(info, 1));
  EXPECT_EQ(0, m.queryTable(rc, info, "O'N\"X", "S", 0));
  // Looks in the catalog directly, without the manager, so a wrong quoting in queryTable cannot
  // hide a table that is still there.
  EXPECT_EQ(0L, count("SELECT COUNT(*) FROM SYSCAT.TABLES WHERE TABNAME = 'O''N\"X'"));
}

TEST_F(CatalogTest, ColumnDefinitionsOnEveryEdition) {
  const std::string common = "\"A\" INTEGER NOT NULL, \"B\" VARCHAR(10) FOR BIT DATA NOT NULL, ";
  forEachEdition([&](const Edition& e, VEKPDbManager& m) {
    std::vector<VEKPDbColumnDef> defs;
    ASSERT_EQ(0, m.getColumnDefs(defs, "T", "S", 0));
    std::string expected;
    // These editions read the nine-column statement, which knows nothing of distinct types, so M
    // ends after its name and a blank. VEKPDbSerialV2 reads the twelve-column statement like the
    // servers, but its type table has no REAL: the name gets the index of a distinct type, and D
    // is written as DISTINCT.
    if (std::string(e.className) == "VEKPDbSerialV1" || isPartitioned(e))
      // The client-server type table writes DOUBLE as FLOAT and has no name for REAL or for the
      // catalog's DISTINCT marker of a distinct-type column.
      expected = common + "\"C\" FLOAT, \"D\" , \"E\" DECIMAL(7, 2), \"F\" CHARACTER(3), \"G\" TIMESTAMP, "
                          "\"M\" ";
    else if (std::string(e.className) == "VEKPDbSerialV2")
      expected = common + "\"C\" DOUBLE, \"D\" DISTINCT, \"E\" DECIMAL(7, 2), \"F\" CHARACTER(3), \"G\" TIMESTAMP, "
                          "\"M\" \"S\".\"MONEY\"";
    else
      expected = common + "\"C\" DOUBLE, \"D\" REAL, \"E\" DECIMAL(7, 2), \"F\" CHARACTER(3), \"G\" TIMESTAMP, "
                          "\"M\" \"S\".\"MONEY\"";
    EXPECT_EQ(definitions(defs), expected);
    // Must be fatal, because the next block reads defs[7].
    ASSERT_EQ(defs.size(), 8u);
    if (m.supportsUdts()) { // the distinct type with the length and scale of its source type
      // MONEY is based on DECIMAL(9, 2), so type index 6, length 9 and scale 2 come from the
      // source type, while the definition text keeps the name of the distinct type.
      EXPECT_EQ(6, defs[7].typeIndex);
      EXPECT_EQ(9, defs[7].length);
      EXPECT_EQ(2, defs[7].scale);
      EXPECT_EQ("MONEY", str(defs[7].udtName));
    }
    std::vector<VEKString> names;
    EXPECT_EQ(0, m.getColumnNames(names, "T", "S", 0));
    EXPECT_EQ(8u, names.size());
    // Clears the last message first, so the checks below cannot pass on one raised by an earlier
    // edition.
    VEKMsg::resetMessage();
    VEKPDbColumnDef def;
    // A missing column and a missing table raise different messages, 4773 and 4792. The
    // single-column lookup must tell them apart, although its statement returns no row in either
    // case.
    EXPECT_EQ(-2, m.getColumnDef(def, "NOPE", "T", "S", 0));
    EXPECT_EQ(lastMessage(), std::make_pair(4773L, short(-2)));
    EXPECT_EQ(-2, m.getColumnDef(def, "A", "NOPE", "S", 0));
    EXPECT_EQ(lastMessage(), std::make_pair(4792L, short(-2)));
    EXPECT_EQ(-2, m.getColumnDefs(defs, "NOPE", "S", 0));
    EXPECT_EQ(lastMessage(), std::make_pair(4792L, short(-2)));
    // A good lookup after three failed ones shows that the errors leave the manager usable.
    EXPECT_EQ(0, m.getColumnDef(def, "E", "T", "S", 0));
    EXPECT_EQ("\"E\" DECIMAL(7, 2)", str(def.definition));
  });
}

TEST_F(CatalogTest, WantedColumnsComeInTheWantedOrder) {
  VEKPDbManager& m = open(kEditions[4]);
  VEKString sql;
  int ncols = 0;
  // The empty column name leaves the name filter out of the statement. The statement text and
  // ncols belong together and are passed on as a pair, since ncols says how many result columns
  // are to be read.
  ASSERT_EQ(0, m.sql4ColumnDefs("S", "T", "", sql, ncols));
  std::vector<VEKPDbColumnDef> defs;
  // The result follows the wanted list and not the table, where A comes before F. A wanted name
  // that the table lacks is passed over without an error.
  ASSERT_EQ(0, m.getColumnDefsUsingQuery(defs, 0, sql, ncols, {"F", "A", "NOPE"}));
  EXPECT_EQ("\"F\" CHARACTER(3), \"A\" INTEGER NOT NULL", definitions(defs));
}

TEST_F(CatalogTest, IndexesOnEveryEdition) {
  forEachEdition([&](const Edition& e, VEKPDbManager& m) {
    std::vector<VEKPDbIndexDef> indexes;
    ASSERT_EQ(0, m.getIndexes(indexes, "T", "S", 0));
    std::string expected;
    // The release 5.2 statement ends at PCTFREE, so for VEKPDbServerV52 minPctUsed stays at 50 and
    // the scan flag at zero although the index was created with 5 and reverse scans. The
    // five-column statement does not even give the number of unique columns, so D cannot be told
    // from a key column, and pctFree stays at 10 instead of 20.
    if (m.useIndexQueryV52()) // include columns, index type, PCTFREE and, with release 6, the rest
      expected = std::string(e.className) == "VEKPDbServerV6"
                     ? "S.IX1 U (A ASC, C DESC, D INC) CLUS 20 5 Y; S.IX2 (F ASC) REG 10 0 N"
                     : "S.IX1 U (A ASC, C DESC, D INC) CLUS 20 50 -; S.IX2 (F ASC) REG 10 50 -";
    else // the five-column form sees the include column as a key column
      expected = "S.IX1 U (A ASC, C DESC, D ASC)  10 50 -; S.IX2 (F ASC)  10 50 -";
    EXPECT_EQ(describeIndexes(indexes), expected);
    std::vector<VEKString> names;
    ASSERT_EQ(0, m.getIndexNames(names, "S", 0));
    EXPECT_EQ(4u, names.size()); // IX1, IX2, UX and the primary key's index
    VEKPDbIndexDef key;
    short rc = 9;
    // U has two unique indexes, UX and the one of its primary key, and the primary key must win. T
    // has no primary key, so the unique index IX1 is taken and the non-unique IX2 is not. A table
    // without a unique index gives 0 with rc 0, which is no error.
    ASSERT_EQ(1, m.queryCandidateKey(rc, key, "U", "S", 0));
    EXPECT_EQ(1, key.isPrimaryKey);
    EXPECT_EQ("K", str(key.columns.at(0).columnName));
    ASSERT_EQ(1, m.queryCandidateKey(rc, key, "T", "S", 0));
    EXPECT_EQ("IX1", str(key.name));
    EXPECT_EQ(0, m.queryCandidateKey(rc, key, "O'N\"X", "S", 0));
    EXPECT_EQ(0, rc);
  });
}

TEST_F(CatalogTest, IndexRowsPerKeyColumn) {
  VEKPDbManager& m = open(kEditions[0]);
  // This form returns one row per key column instead of one column list per index. The ORDER BY
  // keeps the rows of an index together and its columns in key order. The placeholder is filled by
  // a plain text replacement, so it must occur in the query.
  const std::string query =
      "SELECT I.NAME, I.CREATOR, I.COLCOUNT, I.UNIQUERULE, K.COLNAME, K.COLSEQ, %s FROM SYSZEL.SYSINDEXES I, "
      "SYSZEL.SYSKEYS K WHERE I.TBCREATOR = 'S' AND I.TBNAME = 'T' AND I.CREATOR = K.IXCREATOR AND I.NAME = K.IXNAME "
      "ORDER BY I.CREATOR, I.NAME, K.COLSEQ FOR FETCH ONLY";
  auto withOrdering = [&](const char* ordering) {
    std::string q = query;
    q.replace(q.find("%s"), 2, ordering);
    return VEKString(q.c_str());
  };
  std::vector<VEKPDbIndexDef> indexes;
  // The 7 is the number of columns the query selects. The include column D is absent here, unlike
  // in the forms that read the column list.
  ASSERT_EQ(0, m.getIndexesUsingQuery(indexes, "T", 0, withOrdering("K.ORDERING"), 7));
  EXPECT_EQ("S.IX1 U (A ASC, C DESC)  10 50 -; S.IX2 (F ASC)  10 50 -", describeIndexes(indexes));
  // An ordering other than A or D leaves that index out without failing the read.
  indexes.clear();
  VEKMsg::resetMessage();
  // The CASE turns the ordering of C into X. IX1 is then left out as a whole, not just without C,
  // while the call still returns 0. Only message 4772 tells that something was skipped.
  ASSERT_EQ(0, m.getIndexesUsingQuery(indexes, "T", 0,
                                      withOrdering("CASE WHEN K.COLNAME = 'C' THEN 'X' ELSE K.ORDERING END"), 7));
  EXPECT_EQ("S.IX2 (F ASC)  10 50 -", describeIndexes(indexes));
  EXPECT_EQ(lastMessage(), std::make_pair(4772L, short(-2)));
}

TEST_F(CatalogTest, PartitioningKeysNodeGroupsAndNodes) {
  forEachEdition([&](const Edition& e, VEKPDbManager& m) {
    VEKPDbTableInfo info;
    short rc = 0;
    ASSERT_EQ(1, m.queryTable(rc, info, "T", "S", 0));
    VEKPDbIndexDef key;
    VEKString ng;
    std::vector<VEKPDbNode> nodes;
    VEKMsg::resetMessage();
    // The serial editions refuse the node group calls, and the key check answers 0. The return
    // leaves only the callback, so the loop goes on with the next edition.
    if (!m.supportsNodeGroups()) {
      EXPECT_EQ(-2, m.getNGName(info, 0));
      EXPECT_EQ(-2, m.getNodes("ORXDEFAULTGROUP", nodes, 0));
      EXPECT_EQ(lastMessage(), std::make_pair(4799L, short(-2)));
      EXPECT_EQ(0, m.isPartitioningKeyOK(info, {"A"}, key, 0));
      return;
    }
    ASSERT_EQ(0, m.getPartitioningKey(info, key, 0));
    ASSERT_EQ(1u, key.columns.size());
    EXPECT_EQ("A", str(key.columns[0].columnName));
    // The key column A must be among the given columns. Further columns and their order do no
    // harm, so {B, A} passes and {B} does not.
    EXPECT_EQ(1, m.isPartitioningKeyOK(info, {"B", "A"}, key, 0));
    EXPECT_EQ(0, m.isPartitioningKeyOK(info, {"B"}, key, 0));
    // Emptied so that the name checked below can only come from getNGName and not from the earlier
    // queryTable.
    info.ngName = VEKString();
    ASSERT_EQ(0, m.getNGName(info, 0));
    EXPECT_EQ("ORXDEFAULTGROUP", str(info.ngName));
    ASSERT_EQ(0, m.getNodes(info.ngName, nodes, 0));
    ASSERT_EQ(1u, nodes.size());
    EXPECT_EQ(0, nodes[0].nodeNumber);
    // The server statement selects the node number alone, so the name stays empty. The partitioned
    // editions select both.
    EXPECT_EQ(isPartitioned(e) ? "NODE0000" : "", str(nodes[0].nodeName));
    // The partitioned edition sees every table in a node group; one without key columns is an error.
    VEKPDbTableInfo u;
    ASSERT_EQ(1, m.queryTable(rc, u, "U", "S", 0));
    if (isPartitioned(e)) {
      EXPECT_EQ(-2, m.getPartitioningKey(u, key, 0));
      EXPECT_EQ(lastMessage(), std::make_pair(4800L, short(-2)));
    }
    VEKMsg::resetMessage();
    // A node group without rows is an error with message 4796, unlike a missing table, which
    // queryTable reports as plainly not found.
    EXPECT_EQ(-2, m.getNodes("NOPE", nodes, 0));
    EXPECT_EQ(lastMessage(), std::make_pair(4796L, short(-2)));
  });
}

TEST_F(CatalogTest, ParallelWhereClauseRunsOnTheTable) {
  // One edition of each family that can read in parallel: positions 4 and 5 are VEKPDbServerV6 and
  // VEKPDbPartitionedV12.
  for (const Edition& e : {kEditions[4], kEditions[5]}) {
    SCOPED_TRACE(e.className);
    VEKPDbManager& m = open(e);
    VEKPDbTableInfo info;
    short rc = 0;
    ASSERT_EQ(1, m.queryTable(rc, info, "T", "S", 0));
    VEKString clause;
    // Two readers share a single node. Reader 0 gets node 0 and so all three rows. Without a
    // condition of the caller the clause has to start with WHERE.
    ASSERT_EQ(0, m.getParallelWhereClause(info, "A", "", 2, 0, clause));
    EXPECT_EQ(" WHERE  NODENUMBER(\"A\")=0 ", str(clause));
    // This also destroys the table description the manager came from, so m must not be used from
    // here on. That is why the next step opens the edition again.
    close();
    EXPECT_EQ(3L, count(("SELECT COUNT(*) FROM \"S\".\"T\"" + str(clause)).c_str()));
    VEKPDbManager& again = open(e);
    // Reader 1 has no node left and gets 1 = 0. The caller's condition A > 1 alone would find two
    // rows, so the count of 0 below proves that the appended term takes effect. Since a WHERE is
    // already there, the term is joined with AND and put in brackets.
    ASSERT_EQ(0, again.getParallelWhereClause(info, "A", "WHERE \"A\" > 1", 2, 1, clause));
    EXPECT_EQ(" AND (  1 = 0  ) ", str(clause));
    close();
    EXPECT_EQ(0L, count(("SELECT COUNT(*) FROM \"S\".\"T\" WHERE \"A\" > 1" + str(clause)).c_str()));
  }
}

TEST_F(CatalogTest, TableSpacesOnEveryEdition) {
  forEachEdition([&](const Edition& e, VEKPDbManager& m) {
    VEKPDbTableSpaceInfo ts;
    short rc = 9;
    ASSERT_EQ(1, m.queryTableSpace(rc, ts, "ORXDATA", "", 1));
    EXPECT_EQ(0, rc);
    // The other editions select the constant 0 instead of counting nodes, so the row proves that
    // the table space exists and the count stays 0.
    EXPECT_EQ(isServer(e) ? 1 : 0, ts.partitionCount); // server editions count the nodes of its node group
    EXPECT_EQ(ts.partitionCount > 0 ? 1 : 0, ts.isPartitioned);
    EXPECT_EQ(0, m.queryTableSpace(rc, ts, "NO'PE", "", 0));
    EXPECT_EQ(0, rc);
  });
}

TEST_F(CatalogTest, DataDefinitionOfEveryEditionRuns) {
  forEachEdition([&](const Edition& e, VEKPDbManager& m) {
    VEKPDbTableInfo table;
    table.name = "N";
    table.schema = "S";
    table.type = 'T';
    table.tablespace = m.supportsTablespaces() ? "ORXDATA" : "";
    // The table and the clauses asked for are fitted to the edition. A table space or a
    // partitioning key is set only where the manager says it supports one, or the server would be
    // given clauses that do not suit the edition.
    table.isPartitioned = m.supportsPartitioning();
    VEKPDbIndexDef key;
    key.columns = {{"A", ""}};
    VEKString create = "CREATE TABLE \"S\".\"N\" (\"A\" INTEGER NOT NULL, \"B\" VARCHAR(10), \"C\" DOUBLE)";
    // Appends to the statement, so the CREATE TABLE text must be there first. With the flag 1 the
    // partitioning key is written too.
    ASSERT_EQ(0, m.addCreateTableInfo(create, table, key, 1));
    ASSERT_EQ(0, m.executeSql(create, 1)) << str(create);
    VEKPDbTableInfo found;
    short rc = 0;
    ASSERT_EQ(1, m.queryTable(rc, found, "N", "S", 0));
    if (isServer(e)) {
      EXPECT_EQ(1, found.isPartitioned);
      ASSERT_EQ(0, m.getPartitioningKey(found, key, 0));
      EXPECT_EQ("A", str(key.columns.at(0).columnName));
    }
    if (m.supportsActivateNli()) {
      EXPECT_EQ(0, m.activateNotLoggedInitially(table));
    }
    std::vector<VEKPDbKeyColumn> primary = {{"A", "ASC"}};
    // The key column was created NOT NULL, as a primary key needs. Running the text matters
    // because its wording differs by edition, with or without ADD.
    ASSERT_EQ(0, m.executeSql(m.getAddPrimaryKeyStatement("\"S\".\"N\"", primary), 1));
    // An index copied from the catalog of release 5.2 or later keeps its clauses.
    VEKPDbIndexDef index;
    index.name = "NX";
    index.columns = {{"B", "DESC"}, {"C", "INC"}};
    index.indexType = "CLUS";
    index.pctFree = 15;
    index.minPctUsed = 7;
    index.reverseScans = 'Y';
    // The statement names only the key column B. C is marked INC in the index record, and
    // addCreateIndexInfo adds it as an include column where the edition has that clause.
    VEKString createIndex = "CREATE UNIQUE INDEX \"S\".\"NX\" ON \"S\".\"N\" (\"B\" DESC)";
    ASSERT_EQ(0, m.addCreateIndexInfo(table, index, createIndex));
    ASSERT_EQ(0, m.executeSql(createIndex, 1)) << str(createIndex);
    std::vector<VEKPDbIndexDef> indexes;
    ASSERT_EQ(0, m.getIndexes(indexes, "N", "S", 0));
    ASSERT_EQ(2u, indexes.size());
    std::string described = describeIndexes(indexes);
    // Both releases write the clauses, but 5.2 neither writes nor reads MINPCTUSED and reverse
    // scans. The 7 and Y come back only with release 6, and 5.2 shows 50 and '-'.
    if (std::string(e.className) == "VEKPDbServerV6") {
      EXPECT_NE(described.find("S.NX U (B DESC, C INC) CLUS 15 7 Y"), std::string::npos) << described;
    } else if (std::string(e.className) == "VEKPDbServerV52") {
      EXPECT_NE(described.find("S.NX U (B DESC, C INC) CLUS 15 50 -"), std::string::npos) << described;
    }
    VEKPDbIndexDef candidate;
    ASSERT_EQ(1, m.queryCandidateKey(rc, candidate, "N", "S", 0));
    EXPECT_EQ(1, candidate.isPrimaryKey);
    // The editions run one after another on the same database, so N must be gone before the next
    // one creates it again. The view is dropped with 0, which leaves the drop open for the
    // rollback, and it has to come back for the same reason.
    EXPECT_EQ(0, m.dropTableView(found, 1));
    EXPECT_EQ(0, m.queryTable(rc, "N", "S", 0));
    VEKPDbTableInfo view;
    ASSERT_EQ(1, m.queryTable(rc, view, "V", "S", 0));
    EXPECT_EQ(0, m.dropTableView(view, 0));
    EXPECT_EQ(0, m.queryTable(rc, "V", "S", 0));
    EXPECT_EQ(0, m.doRollback()); // the view comes back
    EXPECT_EQ(1, m.queryTable(rc, "V", "S", 0));
  });
}

TEST_F(CatalogTest, FailingStatementsRollBackAndRaiseTheServerDiagnostic) {
  VEKPDbManager& m = open(kEditions[4]);
  // The 0 leaves the delete uncommitted, so the failing statement that follows has something to
  // roll back.
  ASSERT_EQ(0, m.executeSql("DELETE FROM \"S\".\"T\" WHERE \"A\" = 1", 0));
  VEKMsg::resetMessage();
  EXPECT_EQ(-2, m.executeSql("CREATE TABLE \"S\".\"T\" (\"A\" INTEGER)", 1));
  EXPECT_EQ(lastMessage(), std::make_pair(2303L, short(-2)));
  // The first argument of message 2303 is the SQLSTATE, here the one for an object that already
  // exists.
  EXPECT_EQ("42710", str(VEKMsg::getLastMessageArg1()));
  close(); // the delete was rolled back with the failed statement
  EXPECT_EQ(3L, count("SELECT COUNT(*) FROM \"S\".\"T\""));
}

TEST_F(CatalogTest, CliResultCodes) {
  struct Case {
    SQLRETURN rc;
    short status;
    long message;
  } cases[] = {{SQL_SUCCESS, 0, 0}, {SQL_INVALID_HANDLE, -2, 4795}, {SQL_NO_DATA_FOUND, -2, 4796}, {7, -2, 0}};
  // Null handles are enough for these codes, as no diagnostic is fetched from a statement. The
  // code 7 is none of the known ones and must still give -2. Its message is not checked.
  for (const Case& c : cases) {
    VEKMsg::resetMessage();
    EXPECT_EQ(c.status, vekCheckCliResult(nullptr, nullptr, c.rc, nullptr)) << c.rc;
    if (c.message != 0) {
      EXPECT_EQ(lastMessage(), std::make_pair(c.message, short(-2))) << c.rc;
    }
  }
  // An error diagnostic of a real statement.
  VEKPDbManager& m = open(kEditions[4]);
  SQLHSTMT hstmt = nullptr;
  ASSERT_EQ(0, m.allocStatement(&hstmt));
  // Goes past the manager to get a genuine error code together with the statement handle that
  // holds its diagnostic. The handle must stay allocated until vekCheckCliResult has read it.
  SQLRETURN rc = SQLExecDirect(hstmt, db_test::sql("SELECT * FROM \"S\".\"NOPE\""), SQL_NTS);
  VEKMsg::resetMessage();
  EXPECT_EQ(-2, vekCheckCliResult(connection->getHenv(), connection->getHdbc(), rc, hstmt));
  EXPECT_EQ(lastMessage(), std::make_pair(2303L, short(-2)));
  EXPECT_EQ("42704", str(VEKMsg::getLastMessageArg1()));
  EXPECT_EQ(0, m.freeStatement(hstmt));
}

TEST_F(CatalogTest, QueryRoutinesOnEmptyResults) {
  VEKPDbManager& m = open(kEditions[5]);
  VEKPDbTableInfo info;
  VEKMsg::resetMessage();
  // A query for one node group name that returns no row is an error, with message 4796.
  EXPECT_EQ(-2, m.getNGNameUsingQuery(info, 0, "SELECT NGNAME FROM SYSZEL.SYSTABLES WHERE NAME = 'NOPE'"));
  EXPECT_EQ(lastMessage(), std::make_pair(4796L, short(-2)));
  VEKPDbIndexDef key;
  // Set beforehand so that the 0 below shows the flag was cleared. Here an empty result gives 1
  // and not an error; it is getPartitioningKey that returns -2 with message 4800 for a table
  // without key columns.
  key.isPartitionedCluster = 1;
  EXPECT_EQ(1, m.getPartitioningKeyUsingQuery(key, 0, "SELECT NAME, PARTKEYSEQ FROM SYSZEL.SYSCOLUMNS WHERE 1 = 0"));
  EXPECT_EQ(0, key.isPartitionedCluster);
  std::vector<VEKString> names;
  EXPECT_EQ(0, m.getNamesUsingQuery(names, 1, "SELECT NAME FROM SYSZEL.SYSTABLES WHERE CREATOR = 'S' ORDER BY NAME"));
  // The catalog lists views among the tables, so the count takes in V beside T, U and the table
  // with quotes in its name.
  EXPECT_EQ(4u, names.size());
}

TEST_F(CatalogTest, ResultColumnsOfAQuery) {
  VEKPDbManager& m = open(kEditions[4]);
  std::vector<VEKPDbColumnDef> defs;
  // The columns come from the result of the query and not from a table name. Even so the NOT NULL,
  // the bit data marker and the distinct type with its schema are expected to survive.
  ASSERT_EQ(0, m.getResultColumnDefs(defs, "SELECT \"A\", \"B\", \"C\", \"E\", \"G\", \"M\" FROM \"S\".\"T\"", 0));
  EXPECT_EQ("\"A\" INTEGER NOT NULL, \"B\" VARCHAR(10) FOR BIT DATA NOT NULL, \"C\" DOUBLE, \"E\" DECIMAL(7, 2), "
            "\"G\" TIMESTAMP, \"M\" \"S\".\"MONEY\"",
            definitions(defs));
  VEKMsg::resetMessage();
  EXPECT_EQ(-2, m.getResultColumnDefs(defs, "SELECT * FROM \"S\".\"NOPE\"", 0));
  EXPECT_EQ(lastMessage(), std::make_pair(2303L, short(-2)));
}

namespace {

// A server manager whose partition statements are given by the test, as an edition with
// partitioned table spaces and indexes builds them.
class PartitionedSpaces : public VEKPDbServerV6 {
public:
  using VEKPDbServerV6::VEKPDbServerV6;
  // Three columns are read although the test rows have four: the fourth, the limit key, is of use
  // to indexes only. The text is taken from partitions at each call, so a test can change it
  // between two queries.
  short sql4TableSpacePart(const VEKString&, const VEKString&, VEKString& sql, int& ncols) override {
    sql = partitions.c_str();
    ncols = 3;
    return 0;
  }
  short sql4IndexPart(const VEKString&, const VEKString&, VEKString& sql, int& ncols) override {
    sql = partitions.c_str();
    ncols = 4;
    return 0;
  }
  std::string partitions;
};

// Constant rows: each entry becomes one "SELECT <entry>" row of a one-row catalog view.
std::string rows(std::initializer_list<const char*> entries) {
  // The filter on one table space makes each SELECT give exactly one row, and UNION ALL keeps rows
  // that are equal. Two entries therefore always give two rows.
  std::string sql;
  for (const char* e : entries)
    sql += (sql.empty() ? "SELECT " : " UNION ALL SELECT ") + std::string(e) +
           " FROM SYSZEL.SYSTABLESPACES WHERE TBSPACE = 'ORXDATA'";
  return sql;
}

} // namespace

TEST_F(CatalogTest, TableSpaceAndIndexPartitions) {
  open(kEditions[4]);
  // Borrows the handles of the open connection, so it must not outlive it. The connection is
  // closed in TearDown, after this local object is gone.
  PartitionedSpaces m(connection->getHenv(), connection->getHdbc());
  VEKPDbTableSpaceInfo ts;
  ts.name = "TS";
  ts.database = "DB";
  m.partitions = rows({"1, 10, 5, '100'", "2, 20, 6, '200'"});
  short rc = 9;
  ASSERT_EQ(1, m.queryTableSpaceUsingQuery(rc, ts, 0, rows({"2, 1, 'DB', ' BP1 ', 'Y', 'N'"}).c_str(), 6));
  EXPECT_EQ(0, rc);
  EXPECT_EQ(2, ts.partitionCount);
  EXPECT_EQ("BP1", str(ts.bufferPool));
  EXPECT_EQ('Y', ts.closeRule);
  ASSERT_EQ(2u, ts.partitions.size());
  // The catalog counts pages, and the record holds kilobytes: 20 pages become 80 and 6 pages
  // become 24.
  EXPECT_EQ(80, ts.partitions[1].primaryQuantity); // pages of 4 kilobytes
  EXPECT_EQ(24, ts.partitions[1].secondaryQuantity);
  struct Case {
    const char* space;
    std::string partitions;
    const char* number;
    const char* expected;
  } mismatches[] = {
      {"3, 1, 'DB', 'BP1', 'N', 'N'", rows({"1, 1, 1, ''", "2, 1, 1, ''"}), "2", "3"},
      {"2, 1, 'DB', 'BP1', 'N', 'N'", rows({"0, 1, 1, ''"}), "0", "2"},
      {"0, 1, 'DB', 'BP1', 'N', 'N'", rows({"1, 1, 1, ''"}), "1", "0"},
  };
  // The last partition number must equal the count in the table space row. Rows 1 and 2 against a
  // count of 3 raise 4807 with "2" and "3". The call still returns 1, since the space was found,
  // and reports the mismatch through rc.
  for (const Case& c : mismatches) {
    m.partitions = c.partitions;
    VEKMsg::resetMessage();
    EXPECT_EQ(1, m.queryTableSpaceUsingQuery(rc, ts, 0, rows({c.space}).c_str(), 6));
    EXPECT_EQ(-2, rc);
    EXPECT_EQ(lastMessage(), std::make_pair(4807L, short(-2)));
    EXPECT_EQ("\"DB\".\"TS\"", str(VEKMsg::getLastMessageArg1()));
    EXPECT_EQ(c.number, str(VEKMsg::getLastMessageArg2()));
    EXPECT_EQ(c.expected, str(VEKMsg::getLastMessageArg3()));
  }
  // Number 0 with a count of 0 is the valid form of a space with one partition, so it must pass
  // the same comparison.
  m.partitions = rows({"0, 1, 1, ''"});
  ASSERT_EQ(1, m.queryTableSpaceUsingQuery(rc, ts, 0, rows({"0, 1, 'DB', 'BP1', 'N', 'N'"}).c_str(), 6));
  EXPECT_EQ(0, rc);
  EXPECT_EQ(1u, ts.partitions.size()); // the single partition of a space that is not partitioned
  // Indexes whose catalog rows mark them as partitioned get their partitions and limit keys.
  m.partitions = rows({"1, 10, 5, ' 100 '", "2, 10, 5, '200'"});
  std::vector<VEKPDbIndexDef> indexes;
  ASSERT_EQ(0, m.getIndexesUsingQuery(indexes, "T", 0,
                                      "SELECT I.NAME, I.CREATOR, I.COLCOUNT, I.UNIQUERULE, K.COLNAME, K.COLSEQ, "
                                      "K.ORDERING, 'BP2', 1, 'N' FROM SYSZEL.SYSINDEXES I, SYSZEL.SYSKEYS K WHERE "
                                      "I.TBCREATOR = 'S' AND I.TBNAME = 'T' AND I.CREATOR = K.IXCREATOR AND I.NAME = "
                                      "K.IXNAME ORDER BY I.CREATOR, I.NAME, K.COLSEQ FOR FETCH ONLY",
                                      10));
  // The override ignores the index it is asked about, so both indexes receive the same two
  // partitions. The first limit key is stored with blanks around it and must come back trimmed.
  ASSERT_EQ(2u, indexes.size());
  for (const VEKPDbIndexDef& index : indexes) {
    EXPECT_EQ(2, index.partitionCount);
    ASSERT_EQ(2u, index.partitions.size());
    EXPECT_EQ("100", str(index.partitions[0].limitKey));
    EXPECT_EQ("BP2", str(index.bufferPool));
    EXPECT_EQ('N', index.closeRule);
  }
}

TEST_F(CatalogTest, TableSpaceChecksBeforeCreation) {
  struct Case {
    const Edition& edition;
    const char* tableSpace;
    short rc;
    long message;
  } cases[] = {
      {kEditions[4], "ORXDATA", 0, 0},   // found
      {kEditions[3], "NOPE", -2, 4803},  // missing
      {kEditions[4], "NOPE", 0, 0},      // missing, but the database may be a federated gateway
      {kEditions[1], "NOPE", 0, 0},
  };
  for (const Case& c : cases) {
    VEKPDbManager& m = open(c.edition);
    VEKPDbTableInfo newTable;
    newTable.tablespace = c.tableSpace;
    VEKPDbTableSpaceInfo ts;
    VEKMsg::resetMessage();
    // A missing table space is an error only on VEKPDbServerV52 here. The other two editions
    // report themselves as federated gateways and let the name pass.
    EXPECT_EQ(c.rc, m.checkTableSpace(newTable, 1, VEKPDbTableSpaceInfo(), VEKPDbTableInfo(), ts)) << c.tableSpace;
    if (c.message != 0) {
      EXPECT_EQ(lastMessage(), std::make_pair(c.message, short(-2)));
      EXPECT_EQ("\"NOPE\"", str(VEKMsg::getLastMessageArg1()));
    }
  }
  // Without a taken-over key: default partitioning where the edition allows it.
  struct Default {
    const Edition& edition;
    int partitionCount;
    int partitioned;
  } defaults[] = {{kEditions[4], 1, 0}, {kEditions[4], 2, 1}, {kEditions[5], 1, 1}, {kEditions[1], 2, 0}};
  for (const Default& d : defaults) {
    VEKPDbManager& m = open(d.edition);
    VEKPDbTableInfo newTable;
    // Starts as partitioned, so a result of 0 shows that the check switched it off. VEKPDbServerV6
    // keeps it for two partitions but not for one, VEKPDbPartitionedV12 keeps it even for one, and
    // VEKPDbSerialV2 drops it in spite of two.
    newTable.isPartitioned = 1;
    newTable.numberOfPartitions = 2;
    VEKPDbTableSpaceInfo ts;
    ts.partitionCount = d.partitionCount;
    EXPECT_EQ(0, m.checkPartDefault(newTable, 0, ts));
    EXPECT_EQ(d.partitioned, newTable.isPartitioned) << d.edition.className << " " << d.partitionCount;
  }
  VEKPDbManager& m = open(kEditions[4]);
  VEKPDbTableInfo existing;
  short rc = 0;
  ASSERT_EQ(1, m.queryTable(rc, existing, "U", "S", 0));
  // The record for the new table is left at its defaults. The existing table U is the one that is
  // dropped, as the lookup after it confirms.
  EXPECT_EQ(0, m.internalDropTableView(VEKPDbTableInfo(), 0, existing, VEKPDbTableSpaceInfo()));
  EXPECT_EQ(0, m.queryTable(rc, "U", "S", 0));
}
