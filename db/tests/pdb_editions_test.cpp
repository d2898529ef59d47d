// Tests of the edition managers that need no database: the factory's choice of class, the
// capabilities of every edition, the golden text of every statement each class builds, type names
// and codes, literals and identifiers, index and table clauses, and the split of catalog index
// column lists. The database behaviour of the same statements is in pdb_catalog_test.cpp.
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "common/database_descr.h"
#include "db/pdb_editions.h"
#include "db/pdb_factory.h"
#include "db/tests/db_fixture.h"
#include "db/tests/edition_table.h"

using db_test::DbTest;
using db_test::Edition;
using db_test::kEditions;

namespace {

using Manager = std::unique_ptr<VEKPDbManager>;

// Passes null for both connection handles, so the managers made here can build texts and check
// arguments but cannot run a statement. The returned pointer owns the manager.
Manager make(const char* dbmsName, const char* release) {
  return Manager(vekNewPDbManager(dbmsName, release, nullptr, nullptr));
}

// The class name that getDebugInfo puts in front of the dump.
std::string className(VEKPDbManager& m) {
  // Relies on the debug text starting with the class name followed by a blank, which a test below
  // pins down.
  std::string info = m.getDebugInfo().c_str();
  return info.substr(0, info.find(' '));
}

// One manager of every client-server edition, by class name.

Manager edition(const std::string& name) {
  // Looks the name up in kEditions and gives a null pointer when it is not there. The tests use
  // the result without a check, so they must name a class of that table. The host edition is not
  // in it.
  for (const Edition& e : kEditions)
    if (name == e.className)
      return make(e.dbmsName, e.release);
  return nullptr;
}

std::string editionText(const VEKString& s) { return s.c_str(); }

} // namespace

// Inherits lastMessage from DbTest. No edition is opened on a connection in these tests.
class EditionTest : public DbTest {};

// The cases sit on both sides of the release limits: 05.01 still gives VEKPDbServerV5, 05.02 gives
// VEKPDbServerV52 and 07.01 gives VEKPDbServerV6. For the partitioned server only 01.02 gives
// VEKPDbPartitionedV12, while 01.01 and 02.01 both give VEKPDbPartitionedV11. A longer name such
// as ORX/PARTITNX must not match by its beginning, and an empty or null release falls to the
// newest server.
TEST_F(EditionTest, FactoryPicksTheClassByDbmsNameAndRelease) {
  struct Case {
    const char* name;
    const char* release;
    const char* expected;
  } cases[] = {
      {"ORX/LINUX", "07.01.0000", "VEKPDbServerV6"},       {"ORX/LINUX", "08.02.0000", "VEKPDbServerV6"},
      {"ORX/LINUX", "05.02.0000", "VEKPDbServerV52"},      {"ORX/LINUX", "05.01.0000", "VEKPDbServerV5"},
      {"ORX/LINUX", "05.00.0000", "VEKPDbServerV5"},       {"ORX/LINUX", "01.07.0003", "VEKPDbSerialV1"},
      {"ORX/LINUX", "02.01.0000", "VEKPDbSerialV2"},       {"OTHER", "02.05.0000", "VEKPDbSerialV2"},
      {"ORX/PARTITN", "01.02.0000", "VEKPDbPartitionedV12"}, {"ORX/PARTITN", "02.01.0000", "VEKPDbPartitionedV11"},
      {"ORX/PARTITN", "01.01.0000", "VEKPDbPartitionedV11"}, {"ORX/PARTITNX", "01.02.0000", "VEKPDbSerialV1"},
      {"ORX/LINUX", "", "VEKPDbServerV6"},                 {"ORX/LINUX", nullptr, "VEKPDbServerV6"},
  };
  for (const Case& c : cases) {
    Manager m = make(c.name, c.release);
    // The release may be null here, and a null pointer must not be streamed as text, so the word
    // null is printed in its place.
    ASSERT_NE(m, nullptr) << c.name << " " << (c.release ? c.release : "null");
    EXPECT_EQ(className(*m), c.expected) << c.name << " " << (c.release ? c.release : "null");
  }
}

TEST_F(EditionTest, FactoryGivesTheHostEditionWhateverTheRelease) {
  // With the name ORX/LINUX, 07.01 and 05.02 would give two different server classes. With the
  // plain name ORX the release must make no difference.
  for (const char* release : {"07.01.0000", "01.02.0000", "05.02.0000"}) {
    Manager m = make("ORX", release);
    ASSERT_NE(m, nullptr) << release;
    EXPECT_EQ(className(*m), "VEKPDbTarn") << release;
  }
}

TEST_F(EditionTest, CapabilitiesOfEveryEdition) {
  // tablespaces, partitioning, node groups, udts, nli, activate nli, rand, lcase/ucase, fullselect,
  // cli server, federated gateway, index query 5.2, max column name length, part default, unified
  // server, escape characters
  struct Row {
    const char* className;
    // The position of a number carries its meaning. It must match both the list in the comment
    // above and the order of the calls in the loop below, so a new capability has to be added at
    // the same place in each.
    std::vector<int> flags;
  } rows[] = {
      {"VEKPDbSerialV1", {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 18, 0, 0, 0}},
      {"VEKPDbSerialV2", {1, 0, 0, 1, 0, 0, 1, 1, 1, 1, 1, 0, 18, 0, 0, 1}},
      {"VEKPDbServerV5", {1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0, 0, 18, 1, 1, 1}},
      {"VEKPDbServerV52", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 18, 1, 1, 1}},
      {"VEKPDbServerV6", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 30, 1, 1, 1}},
      {"VEKPDbPartitionedV12", {0, 1, 1, 0, 1, 0, 0, 0, 1, 1, 0, 0, 18, 1, 1, 0}},
      {"VEKPDbPartitionedV11", {0, 1, 1, 0, 0, 0, 0, 0, 1, 1, 0, 0, 18, 1, 1, 0}},
  };
  for (const Row& row : rows) {
    Manager m = edition(row.className);
    std::vector<int> flags = {m->supportsTablespaces(), m->supportsPartitioning(), m->supportsNodeGroups(),
                              m->supportsUdts(), m->supportsNli(), m->supportsActivateNli(), m->supportsRand(),
                              m->supportsLcaseUcase(), m->supportsFullselectInsert(), m->isCliServerEdition(),
                              m->isFederatedGateway(), m->useIndexQueryV52(), int(m->getMaxColumnNameLen()),
                              m->supportsPartDefault(), m->isUnifiedServerEdition(), m->supportsEscapeChars()};
    EXPECT_EQ(flags, row.flags) << row.className;
    // These five flags are 0 in all client-server editions. As none of them is negative, the sum
    // is 0 only when each one is.
    EXPECT_EQ(0, m->supportsDatabases() + m->isHostEdition() + m->avoidCommits() + m->avoidRollbacks() +
                     m->commitOnDrop())
        << row.className;
    EXPECT_EQ('\0', m->getCharSetting());
  }
}

TEST_F(EditionTest, DebugInfoNamesTheClassBeforeTheCapabilities) {
  Manager v6 = edition("VEKPDbServerV6");
  // getDebugInfo is expected to be the class name, a fixed heading and then the base text. The
  // base text is compared on its own below, down to its blanks and line ends.
  EXPECT_EQ(editionText(v6->getDebugInfo()), "VEKPDbServerV6 debug Info: \n" + editionText(v6->getBaseDebugInfo()));
  // The user is empty between the brackets because no connection exists from which it could be
  // read.
  EXPECT_EQ(editionText(v6->getBaseDebugInfo()),
            "  Current User() \n  Supports NLI(1) \n  Supports Udts(1) \n Supports Escape Chars(1) \n"
            "  Supports tablespaces(1) \n  Supports partitioning(1) \n Supports fullselect on INSERT INTO(1) \n"
            " Supports RAND function(1) \n Supports LCASE/UCASE functions(1) \n  Avoid commits(0)  Avoid "
            "rollbacks(0) \n  Supports Activate NLI(1) \n  Federated gateway(1) \n  MaxColumnNameLen (30) \n");
  Manager p12 = edition("VEKPDbPartitionedV12");
  EXPECT_EQ(editionText(p12->getDebugInfo()), "VEKPDbPartitionedV12 debug Info: \n" + editionText(p12->getBaseDebugInfo()));
  // For this class the text ends after the table space entry, so it is compared in full and not
  // through getBaseDebugInfo.
  EXPECT_EQ(editionText(edition("VEKPDbSerialV1")->getDebugInfo()),
            "VEKPDbSerialV1 debug Info: \n  Current User() \n  Supports NLI(0) \n  Supports Udts(0) \n Supports "
            "Escape Chars(0) \n  Supports tablespaces(0) ");
}

// ---- golden statement texts -------------------------------------------------------------------------

namespace {

// Every statement a manager builds, as "operation (ncols): text" lines; refusals as "refused".
std::vector<std::string> statements(VEKPDbManager& m) {
  // Calls the statement builders in a fixed order and records one line for each. The golden lists
  // are compared by position, so a call added here needs a line at the same place in cliStatements
  // and serverStatements.
  std::vector<std::string> out;
  VEKString sql;
  int n = 0;
  // Captures sql and n by reference. The builder runs as an argument of add, so both already hold
  // its results when the body reads them. After a refusal the text is ignored and only the word
  // "refused" is kept.
  auto add = [&](const char* op, short rc) {
    out.push_back(std::string(op) + (rc < 0 ? " refused" : " (" + std::to_string(n) + "): " + editionText(sql)));
  };
  VEKPDbTableInfo tbl;
  tbl.name = "T";
  tbl.schema = "S";
  VEKPDbTableSpaceInfo ts;
  ts.name = "TS";
  add("sql4QueryTable", m.sql4QueryTable(tbl, sql, n));
  add("sql4ColumnNames", m.sql4ColumnNames("S", "T", sql, n));
  add("sql4ColumnDefs", m.sql4ColumnDefs("S", "T", "", sql, n));
  add("sql4ColumnDefs C", m.sql4ColumnDefs("S", "T", "C", sql, n));
  add("sql4IndexNames", m.sql4IndexNames("S", sql, n));
  add("sql4Indexes", m.sql4Indexes("S", "T", sql, n));
  add("sql4IndexPart", m.sql4IndexPart("IC", "IX", sql, n));
  add("sql4QueryTableSpace", m.sql4QueryTableSpace(ts, sql, n));
  add("sql4TableSpacePart", m.sql4TableSpacePart("DB", "TS", sql, n));
  add("sql4NGName", m.sql4NGName(tbl, sql, n));
  add("sql4Nodes", m.sql4Nodes("NG", sql, n));
  add("sql4PartitioningKey", m.sql4PartitioningKey("S", "T", sql, n));
  return out;
}

// Ends right after the table condition, without the order clause, so that a filter on one column
// can be put in between.
const std::string kCliColumnDefs =
    " SELECT NAME, COLTYPE, LENGTH, SCALE, NULLS , 0, CODEPAGE, 'X', COLNO FROM SYSZEL.SYSCOLUMNS  WHERE TBCREATOR "
    "= 'S' AND TBNAME = 'T'";
// First half of the UNION: built-in types, metatype S, with length and scale taken from the column
// itself.
const std::string kUdtColumnDefsS =
    " SELECT C.COLNAME, C.TYPENAME, C.LENGTH, C.SCALE, C.NULLS, 0, C.CODEPAGE, 'X', C.COLNO, C.TYPESCHEMA, "
    "T.TYPENAME, T.METATYPE FROM SYSCAT.COLUMNS C, SYSCAT.DATATYPES T WHERE T.METATYPE = 'S' AND C.TYPESCHEMA = "
    "T.TYPESCHEMA AND C.TYPENAME = T.TYPENAME AND C.TABSCHEMA = 'S' AND C.TABNAME = 'T'";
// Second half: distinct types, metatype T, with length, scale and type name taken from the source
// type. This is what gives a MONEY column the 9 and 2 of its DECIMAL. A filter on one column has
// to be added to both halves, or the other half would still return all its columns.
const std::string kUdtColumnDefsT =
    " UNION SELECT C.COLNAME, C.TYPENAME, T.LENGTH, T.SCALE, C.NULLS, 0, C.CODEPAGE, 'X', C.COLNO, C.TYPESCHEMA, "
    "T.SOURCENAME, T.METATYPE FROM SYSCAT.COLUMNS C, SYSCAT.DATATYPES T WHERE T.METATYPE = 'T' AND C.TYPESCHEMA = "
    "T.TYPESCHEMA AND C.TYPENAME = T.TYPENAME AND C.TABSCHEMA = 'S' AND C.TABNAME = 'T'";
// Comes once, after the UNION, so it orders the rows of both halves together.
const std::string kOrder = " ORDER BY COLNO FOR FETCH ONLY";

// Holds the statements of the serial and the partitioned editions. They differ in the table
// lookup, in the column statements and in the last three entries, which parallel switches between
// the node group texts and refusals.
std::vector<std::string> cliStatements(const std::string& queryTable, const std::string& columnDefs,
                                       const std::string& columnDefsC, bool parallel) {
  return {
      queryTable,
      "sql4ColumnNames (2): SELECT NAME, COLNO FROM SYSZEL.SYSCOLUMNS WHERE TBNAME = 'T' AND TBCREATOR = 'S' ORDER BY "
      "COLNO FOR FETCH ONLY",
      columnDefs,
      columnDefsC,
      "sql4IndexNames (1): SELECT NAME FROM SYSZEL.SYSINDEXES WHERE TBCREATOR = 'S' FOR FETCH ONLY",
      "sql4Indexes (5): SELECT NAME, CREATOR, COLCOUNT, UNIQUERULE, COLNAMES FROM SYSZEL.SYSINDEXES WHERE TBNAME = "
      "'T' AND TBCREATOR = 'S'",
      "sql4IndexPart refused",
      "sql4QueryTableSpace (1): SELECT 0  FROM SYSZEL.SYSTABLESPACES WHERE TBSPACE = 'TS'",
      "sql4TableSpacePart refused",
      parallel ? "sql4NGName (1): SELECT NGNAME FROM SYSZEL.SYSTABLES WHERE NAME='T' AND CREATOR='S' FOR FETCH ONLY"
               : "sql4NGName refused",
      parallel ? "sql4Nodes (2): SELECT NODENUM, NODENAME FROM SYSZEL.SYSNODEGROUPDEF WHERE NGNAME='NG' AND "
                 "IN_USE='Y' ORDER BY NODENUM FOR FETCH ONLY"
               : "sql4Nodes refused",
      parallel ? "sql4PartitioningKey (2): SELECT NAME, PARTKEYSEQ FROM SYSZEL.SYSCOLUMNS WHERE TBNAME='T' AND "
                 "TBCREATOR='S' AND PARTKEYSEQ <> 0 AND PARTKEYSEQ IS NOT NULL ORDER BY PARTKEYSEQ FOR FETCH ONLY"
               : "sql4PartitioningKey refused",
  };
}

// The three server classes share these texts and differ only in the index statement, so that one
// is passed in.
std::vector<std::string> serverStatements(const std::string& indexes) {
  return {
      "sql4QueryTable (3): SELECT T.TYPE, T.TBSPACE, S.NGNAME FROM SYSCAT.TABLES T, SYSCAT.TABLESPACES S WHERE "
      "T.TABNAME = 'T' AND T.TABSCHEMA = 'S' AND T.TBSPACE = S.TBSPACE AND T.TYPE = 'T' UNION SELECT T.TYPE, '', '' "
      "FROM SYSCAT.TABLES T WHERE T.TABNAME = 'T' AND T.TABSCHEMA = 'S' AND T.TYPE <> 'T' FOR FETCH ONLY",
      "sql4ColumnNames (2): SELECT COLNAME, COLNO FROM SYSCAT.COLUMNS WHERE TABNAME = 'T' AND TABSCHEMA = 'S' ORDER BY "
      "COLNO FOR FETCH ONLY",
      "sql4ColumnDefs (12): " + kUdtColumnDefsS + kUdtColumnDefsT + kOrder,
      "sql4ColumnDefs C (12): " + kUdtColumnDefsS + " AND C.COLNAME = 'C'" + kUdtColumnDefsT + " AND C.COLNAME = 'C'" +
          kOrder,
      "sql4IndexNames (1): SELECT INDNAME FROM SYSCAT.INDEXES WHERE TABSCHEMA = 'S' FOR FETCH ONLY",
      indexes,
      "sql4IndexPart refused",
      "sql4QueryTableSpace (1): SELECT (SELECT COUNT(*) FROM SYSCAT.TABLESPACES S, SYSCAT.NODEGROUPDEF N WHERE "
      "S.TBSPACE = 'TS' AND S.NGNAME = N.NGNAME ) FROM SYSCAT.TABLESPACES S2 WHERE S2.TBSPACE = 'TS'",
      "sql4TableSpacePart refused",
      "sql4NGName (1): SELECT NGNAME FROM SYSCAT.TABLESPACES S, SYSCAT.TABLES T WHERE T.TABNAME='T' AND "
      "T.TABSCHEMA='S' AND T.TBSPACE=S.TBSPACE FOR FETCH ONLY",
      "sql4Nodes (1): SELECT NODENUM FROM SYSCAT.NODEGROUPDEF WHERE NGNAME='NG' AND IN_USE='Y' ORDER BY NODENUM FOR "
      "FETCH ONLY",
      "sql4PartitioningKey (2): SELECT COLNAME, PARTKEYSEQ FROM SYSCAT.COLUMNS WHERE TABNAME='T' AND TABSCHEMA='S' "
      "AND PARTKEYSEQ <> 0 AND PARTKEYSEQ IS NOT NULL ORDER BY PARTKEYSEQ FOR FETCH ONLY",
  };
}

} // namespace

TEST_F(EditionTest, GoldenStatementsOfEveryClass) {
  // The number in brackets is the count of result columns that the builder reports with its text.
  // It is checked together with the text because the reader of the rows depends on both.
  const std::string cliColumnDefs = "sql4ColumnDefs (9): " + kCliColumnDefs + kOrder;
  const std::string cliColumnDefsC = "sql4ColumnDefs C (9): " + kCliColumnDefs + " AND NAME = 'C'" + kOrder;
  const std::string index52 = " FROM SYSCAT.INDEXES WHERE TABSCHEMA = 'S' AND  TABNAME  = 'T'FOR FETCH ONLY";
  // VEKPDbSerialV2 is a mixture: it takes the column statements of the servers with their distinct
  // types, and the remaining texts from the other family.
  const std::string serialV2ColumnDefs = "sql4ColumnDefs (12): " + kUdtColumnDefsS + kUdtColumnDefsT + kOrder;
  const std::string serialV2ColumnDefsC = "sql4ColumnDefs C (12): " + kUdtColumnDefsS + " AND C.COLNAME = 'C'" +
                                          kUdtColumnDefsT + " AND C.COLNAME = 'C'" + kOrder;
  struct Row {
    const char* className;
    std::vector<std::string> expected;
  } rows[] = {
      {"VEKPDbSerialV1",
       cliStatements("sql4QueryTable (1): SELECT TYPE FROM SYSZEL.SYSTABLES WHERE NAME = 'T' AND CREATOR = 'S' FOR "
                     "FETCH ONLY",
                     cliColumnDefs, cliColumnDefsC, false)},
      {"VEKPDbSerialV2",
       cliStatements("sql4QueryTable (2): SELECT TYPE, TBSPACE FROM SYSZEL.SYSTABLES WHERE NAME = 'T' AND CREATOR = "
                     "'S' FOR FETCH ONLY",
                     serialV2ColumnDefs, serialV2ColumnDefsC, false)},
      {"VEKPDbServerV5",
       serverStatements("sql4Indexes (5): SELECT INDNAME, INDSCHEMA, COLCOUNT, UNIQUERULE, COLNAMES FROM "
                        "SYSCAT.INDEXES WHERE TABNAME = 'T' AND TABSCHEMA = 'S'")},
      {"VEKPDbServerV52",
       serverStatements("sql4Indexes (8): SELECT INDNAME, INDSCHEMA, COLCOUNT, UNIQUERULE, COLNAMES, UNIQUE_COLCOUNT, "
                        "INDEXTYPE, PCTFREE" + index52)},
      {"VEKPDbServerV6",
       serverStatements("sql4Indexes (10): SELECT INDNAME, INDSCHEMA, COLCOUNT, UNIQUERULE, COLNAMES, UNIQUE_COLCOUNT, "
                        "INDEXTYPE, PCTFREE, MINPCTUSED, REVERSE_SCANS" + index52)},
      {"VEKPDbPartitionedV12",
       cliStatements("sql4QueryTable (2): SELECT TYPE, NGNAME FROM SYSZEL.SYSTABLES WHERE NAME = 'T' AND CREATOR = "
                     "'S' FOR FETCH ONLY",
                     cliColumnDefs, cliColumnDefsC, true)},
      {"VEKPDbPartitionedV11",
       cliStatements("sql4QueryTable (2): SELECT TYPE, NGNAME FROM SYSZEL.SYSTABLES WHERE NAME = 'T' AND CREATOR = "
                     "'S' FOR FETCH ONLY",
                     cliColumnDefs, cliColumnDefsC, true)},
  };
  for (const Row& row : rows) {
    Manager m = edition(row.className);
    std::vector<std::string> got = statements(*m);
    // Has to be fatal, since the loop after it uses one index for both lists.
    ASSERT_EQ(got.size(), row.expected.size());
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_EQ(got[i], row.expected[i]) << row.className;
  }
}

TEST_F(EditionTest, RefusalsRaise4799WithTheImplementingClass) {
  Manager v1 = edition("VEKPDbSerialV1");
  // Both start with old values. The text must be empty after the refusal, so a caller that
  // overlooks the return code does not run a statement left from before.
  VEKString sql = "old";
  int n = 5;
  EXPECT_EQ(-2, v1->sql4Nodes("NG", sql, n));
  // The message names the class that implements the refusal, here the base class, and not the
  // edition of the object. The texts are compared as they stand, so a change of wording shows up
  // here.
  EXPECT_EQ(editionText(VEKMsg::getLastMessageArg1()),
            "VEKPDbManager::sql4Nodes.  Nodegroups and node names are not supported by this Db Manager.");
  EXPECT_EQ(editionText(sql), "");
  // Unlike the statement text above, the node list of the caller is not cleared by a refusal.
  std::vector<VEKPDbNode> nodes(1);
  EXPECT_EQ(-2, v1->getNodes("NG", nodes, 0));
  EXPECT_EQ(nodes.size(), 1u); // left untouched
  Manager p11 = edition("VEKPDbPartitionedV11");
  // This edition has node groups, so the refusal has another reason: the name of the group is
  // empty.
  EXPECT_EQ(-2, p11->getNodes("", nodes, 0));
  EXPECT_EQ(editionText(VEKMsg::getLastMessageArg1()),
            "VEKPDbManager::getNodes.  Cannot find node names without a NODEGROUP name!");
  VEKPDbTableInfo tbl;
  tbl.name = "T";
  VEKString clause = "x";
  EXPECT_EQ(-2, v1->getParallelWhereClause(tbl, "C", "", 2, 0, clause));
  EXPECT_EQ(editionText(VEKMsg::getLastMessageArg1()),
            "VEKPDbCliServer::getParallelWhereClause.  Parallel processing is not supported by this Db Manager.");
  EXPECT_EQ(editionText(clause), "");
  VEKPDbIndexDef key;
  // The edition supports partitioning, but the table record is not marked as partitioned, and that
  // alone is enough for a refusal.
  EXPECT_EQ(-2, p11->getPartitioningKey(tbl, key, 0));
  EXPECT_EQ(editionText(VEKMsg::getLastMessageArg1()),
            "VEKPDbCliServer::getPartitioningKey.  Partitioning keys cannot be queried non-partitioned tables.");
  EXPECT_EQ(-2, v1->createTableSpace(VEKPDbTableSpaceInfo()));
  EXPECT_EQ(editionText(VEKMsg::getLastMessageArg1()),
            "VEKPDbCliServer::createTableSpace.  Table spaces cannot be created automaticallyby VQ for this dbms.");
  EXPECT_EQ(-2, v1->createPartitioningKey(tbl, key, 0));
  EXPECT_EQ(editionText(VEKMsg::getLastMessageArg1()),
            "VEKPDbCliServer::createPartitioningKey.  Partitioning keys cannot be created on non-partitioned tables.");
  // With the mark set, VEKPDbSerialV1 still refuses the key, while VEKPDbPartitionedV11 accepts
  // the call.
  tbl.isPartitioned = 1;
  EXPECT_EQ(-2, v1->createPartitioningKey(tbl, key, 0));
  EXPECT_EQ(0, p11->createPartitioningKey(tbl, key, 1));
  tbl.type = 'T';
  // The two refusals differ. VEKPDbServerV5 lacks the function altogether and raises 4799, even
  // for a table. VEKPDbServerV6 has it but not for a view, and raises 4708.
  EXPECT_EQ(-2, edition("VEKPDbServerV5")->activateNotLoggedInitially(tbl));
  EXPECT_EQ(lastMessage(), std::make_pair(4799L, short(-2)));
  tbl.type = 'V';
  EXPECT_EQ(-2, edition("VEKPDbServerV6")->activateNotLoggedInitially(tbl));
  EXPECT_EQ(lastMessage(), std::make_pair(4708L, short(-2)));
  // A type that is neither table nor view is refused before any SQL is built. The schema is empty,
  // so the message shows the name alone, in quotes.
  tbl.type = 'X';
  EXPECT_EQ(-2, v1->dropTableView(tbl, 0)); // no statement: the handles are null
  EXPECT_EQ(lastMessage(), std::make_pair(4810L, short(-2)));
  EXPECT_EQ(editionText(VEKMsg::getLastMessageArg1()), "\"T\"");
  EXPECT_EQ(editionText(VEKMsg::getLastMessageArg2()), "X");
}

// ---- types, literals, identifiers ---------------------------------------------------------------------

TEST_F(EditionTest, TypeNamesIndexesAndCodes) {
  Manager v1 = edition("VEKPDbSerialV1"), v2 = edition("VEKPDbSerialV2"), v5 = edition("VEKPDbServerV5"),
          v52 = edition("VEKPDbServerV52"), v6 = edition("VEKPDbServerV6"), p12 = edition("VEKPDbPartitionedV12");
  // An edition with distinct types takes an unknown name for one and gives 7. An edition without
  // them gives 0. REAL is such an unknown name for VEKPDbSerialV2, which therefore gives 7 where a
  // server gives 15.
  EXPECT_EQ(7, v5->getTypeIndex("MYTYPE", -1));
  EXPECT_EQ(0, v1->getTypeIndex("MYTYPE", -1));
  EXPECT_EQ(15, v5->getTypeIndex("REAL", -1));
  EXPECT_EQ(7, v2->getTypeIndex("REAL", -1));
  EXPECT_EQ(12, v1->getTypeIndex("LONG VARCHAR", -1));
  EXPECT_EQ(0, v1->getTypeIndex("DOUBLE", -1));
  EXPECT_EQ(8, v1->getTypeIndex("FLOAT", -1));
  // An empty name is no distinct type, so it gives 0 even on an edition that answers 7 for unknown
  // names.
  EXPECT_EQ(0, v2->getTypeIndex("", -1));
  EXPECT_EQ(0, p12->getTypeIndex("", -1));
  // Code 480 stands for both floating-point sizes, and the length decides: 4 gives 15 on a server
  // and 8 gives 9. VEKPDbSerialV2 has no separate single-precision type and gives 9 for both
  // lengths.
  EXPECT_EQ(15, v5->getTypeIndexFromCode(480, 4));
  EXPECT_EQ(9, v2->getTypeIndexFromCode(480, 4));
  EXPECT_EQ(9, v5->getTypeIndexFromCode(480, 8));
  EXPECT_EQ(9, v2->getTypeIndexFromCode(480, 8));
  EXPECT_EQ(0, v52->getTypeIndexFromCode(492, 8));
  // The odd code 481 is handled like 480, so the 4 bytes asked of the release 6 server again give
  // 15.
  EXPECT_EQ(9, v1->getTypeIndexFromCode(481, 0));
  EXPECT_EQ(20, v1->getTypeIndexFromCode(449, 0));
  EXPECT_EQ(15, v6->getTypeIndexFromCode(481, 4));
  // BIGINT came with release 5.2, so the same index gives an empty name on VEKPDbServerV5. An
  // index outside the table, such as 27 or -1, also gives an empty name and no error.
  EXPECT_EQ("BIGINT", editionText(v52->getTypeName(17)));
  EXPECT_EQ("BIGINT", editionText(v6->getTypeName(17)));
  EXPECT_EQ("", editionText(v5->getTypeName(17)));
  EXPECT_EQ("FLOAT", editionText(v1->getTypeName(8)));
  EXPECT_EQ("DOUBLE", editionText(v2->getTypeName(8)));
  EXPECT_EQ("", editionText(v1->getTypeName(27)));
  EXPECT_EQ("", editionText(v1->getTypeName(-1)));
}

TEST_F(EditionTest, LiteralsAndIdentifiers) {
  Manager v1 = edition("VEKPDbSerialV1"), v2 = edition("VEKPDbSerialV2");
  // Trailing blanks are cut and the apostrophe is doubled. Leading blanks belong to the value and
  // stay, as the case with " lead " shows.
  EXPECT_EQ("'O''Neil'", editionText(v1->quoteLiteral("O'Neil  ", 20)));
  // The type index decides about the quotes: 6 is a decimal and stays bare, 21 is a graphic type
  // and gets the G prefix, and 0, the unknown type, is quoted like text.
  EXPECT_EQ("12.50", editionText(v1->quoteLiteral("12.50", 6)));
  EXPECT_EQ("G'AB'", editionText(v1->quoteLiteral("AB", 21)));
  EXPECT_EQ("' lead'", editionText(v1->quoteLiteral(" lead ", 0)));
  EXPECT_EQ("DATE('2003-01-31')", editionText(v1->getTypedLiteral("2003-01-31", 4)));
  EXPECT_EQ("TIME('10.00.00')", editionText(v1->getTypedLiteral("10.00.00", 18)));
  EXPECT_EQ("TIMESTAMP('x')", editionText(v1->getTypedLiteral("x", 19)));
  EXPECT_EQ("G'AB'", editionText(v1->getTypedLiteral("AB", 10)));
  EXPECT_EQ("3", editionText(v1->getTypedLiteral("3", 11)));
  // For the same type index the editions differ. VEKPDbSerialV1 leaves the value as it is, and
  // VEKPDbSerialV2 wraps it in the function of the large object type.
  EXPECT_EQ("AB", editionText(v1->getTypedLiteral("AB", 1)));
  EXPECT_EQ("BLOB('AB')", editionText(v2->getTypedLiteral("AB", 1)));
  EXPECT_EQ("DBCLOB('AB')", editionText(v2->getTypedLiteral("AB", 5)));
  EXPECT_EQ("'AB'", editionText(v2->getTypedLiteral("AB", 3)));
  EXPECT_EQ("DATE('2003-01-31')", editionText(v2->getTypedLiteral("2003-01-31", 4)));
  // Follows the same rule for blanks as the literals but doubles the double quote: a leading blank
  // stays, trailing ones go.
  EXPECT_EQ("\" a\"\"b\"", editionText(vekQuoteIdentifier(" a\"b  ")));
  // A date used as a category stays a plain column. As a number it needs a conversion: days for
  // dates and timestamps, seconds since midnight for times. An integer column is a number already
  // and stays bare.
  EXPECT_EQ("\"A\"", editionText(v1->getColumnExpression("A", VEK_FT_CATEGORICAL, SQL_DATE)));
  EXPECT_EQ("DAYS (\"A\")", editionText(v1->getColumnExpression("A", VEK_FT_CONTINUOUS, SQL_DATE)));
  EXPECT_EQ("DAYS (\"A\")", editionText(v1->getColumnExpression("A", VEK_FT_NUMERIC, SQL_TIMESTAMP)));
  EXPECT_EQ("MIDNIGHT_SECONDS (\"A\")", editionText(v1->getColumnExpression("A", VEK_FT_DISCRETE_NUMERIC, SQL_TIME)));
  EXPECT_EQ("\"A\"", editionText(v1->getColumnExpression("A", VEK_FT_CONTINUOUS, SQL_INTEGER)));
}

TEST_F(EditionTest, SqlTypeCodesToTypeIndexes) {
  struct Case {
    short code;
    int index;
    // Tells binary codes from character codes that share a type index. Codes 1 and -2 both give
    // index 2, but only -2 sets the flag; 12 and -3, and -1 and -4, form the same kind of pair.
    int bitData;
  } cases[] = {{1, 2, 0},    {2, 6, 0},    {3, 6, 0},     {4, 11, 0},   {5, 16, 0},   {6, 8, 0},
               {7, 15, 0},   {8, 8, 0},    {9, 4, 0},     {10, 18, 0},  {11, 19, 0},  {12, 20, 0},
               {-1, 12, 0},  {-2, 2, 1},   {-3, 20, 1},   {-4, 12, 1},  {-5, 17, 0},  {-95, 10, 0},
               {-96, 21, 0}, {-97, 13, 0}, {-98, 1, 0},   {-99, 3, 0},  {-350, 5, 0}, {99, 0, 0}};
  for (const Case& c : cases) {
    // Starts at 7 so that a 0 afterwards was written by the function. This includes the unknown
    // code 99, which gives index 0.
    int bitData = 7;
    EXPECT_EQ(c.index, vekSqlTypeToTypeIndex(c.code, &bitData)) << c.code;
    EXPECT_EQ(c.bitData, bitData) << c.code;
  }
}

TEST_F(EditionTest, UniqueNamesAndPartitioningKeyClause) {
  Manager m = edition("VEKPDbServerV6");
  VEKString name = "IDX";
  // IDX and IDX_1 are taken, so the counter goes on to 2.
  EXPECT_EQ("IDX_2", editionText(m->createUniqueName({"IDX", "IDX_1"}, name)));
  VEKString twenty = "ABCDEFGHIJKLMNOPQRST";
  // The name already has 20 characters, so it is cut to 18 to make room for "_1" and the result is
  // 20 long again.
  EXPECT_EQ("ABCDEFGHIJKLMNOPQR_1", editionText(m->createUniqueName({twenty}, twenty)));
  VEKString ten = "ABCDEFGHIJ";
  std::vector<VEKString> used;
  // Takes the suffixes 1 to 9, which makes the next one two digits long. The plain name is not in
  // the list, and still the result carries a suffix.
  for (int i = 1; i <= 9; ++i)
    used.push_back("ABCDEFGHIJ_" + VEKString::fromInt(i));
  EXPECT_EQ("ABCDEFGHIJ_10", editionText(m->createUniqueName(used, ten)));
  VEKPDbIndexDef key;
  VEKString text = "x";
  // A key without columns is no error. The text is emptied, so the old "x" cannot end up in a
  // statement.
  EXPECT_EQ(0, m->getPKeyString(key, text));
  EXPECT_EQ("", editionText(text));
  key.columns = {{"A", ""}, {"B\"", ""}};
  EXPECT_EQ(0, m->getPKeyString(key, text));
  // The column B" shows the doubling: one quote in the name becomes two, inside the quotes around
  // it.
  EXPECT_EQ(" PARTITIONING KEY(\"A\", \"B\"\"\" )", editionText(text));
}

// ---- table and index clauses ------------------------------------------------------------------------

TEST_F(EditionTest, CreateTableClausesByEdition) {
  // Sets table space, node group and partitioning together, so the result shows which of them each
  // edition picks.
  VEKPDbTableInfo tbl;
  tbl.name = "T";
  tbl.schema = "S";
  tbl.type = 'T';
  tbl.tablespace = "TS";
  tbl.ngName = "NG";
  tbl.isPartitioned = 1;
  VEKPDbIndexDef key;
  key.columns = {{"A", ""}, {"B", ""}};
  struct Row {
    const char* className;
    // The servers and VEKPDbSerialV2 place the table in the table space, the partitioned editions
    // in the node group, and VEKPDbSerialV1 nowhere. NOT LOGGED INITIALLY appears where
    // supportsNli is 1, which is why the two partitioned editions differ. The key clause depends
    // on the table record, so even the serial classes write it when the record is marked as
    // partitioned.
    const char* expected;
  } rows[] = {
      {"VEKPDbSerialV1", " PARTITIONING KEY(\"A\", \"B\" )"},
      {"VEKPDbSerialV2", " IN \"TS\" PARTITIONING KEY(\"A\", \"B\" )"},
      {"VEKPDbServerV5", " IN \"TS\" PARTITIONING KEY(\"A\", \"B\" ) NOT LOGGED INITIALLY"},
      {"VEKPDbServerV6", " IN \"TS\" PARTITIONING KEY(\"A\", \"B\" ) NOT LOGGED INITIALLY"},
      {"VEKPDbPartitionedV12", " IN \"NG\" PARTITIONING KEY(\"A\", \"B\" ) NOT LOGGED INITIALLY"},
      {"VEKPDbPartitionedV11", " IN \"NG\" PARTITIONING KEY(\"A\", \"B\" )"},
  };
  for (const Row& row : rows) {
    // A new text for each edition, because the method appends to what it is given.
    VEKString statement;
    EXPECT_EQ(0, edition(row.className)->addCreateTableInfo(statement, tbl, key, 1));
    EXPECT_EQ(editionText(statement), row.expected) << row.className;
  }
  VEKString statement;
  // With 0 as the last argument the key clause is left out although the table is still marked as
  // partitioned and the key has columns.
  EXPECT_EQ(0, edition("VEKPDbServerV5")->addCreateTableInfo(statement, tbl, key, 0));
  EXPECT_EQ(" IN \"TS\" NOT LOGGED INITIALLY", editionText(statement));
  // The columns have an order, which the clause must not show: a primary key lists names only.
  std::vector<VEKPDbKeyColumn> columns = {{"A", "ASC"}, {"B", "ASC"}};
  EXPECT_EQ("ALTER TABLE \"S\".\"T\" PRIMARY KEY (\"A\", \"B\")",
            editionText(edition("VEKPDbSerialV1")->getAddPrimaryKeyStatement("\"S\".\"T\"", columns)));
  EXPECT_EQ("ALTER TABLE \"S\".\"T\" PRIMARY KEY (\"A\", \"B\")",
            editionText(edition("VEKPDbPartitionedV12")->getAddPrimaryKeyStatement("\"S\".\"T\"", columns)));
  for (const char* cls : {"VEKPDbSerialV2", "VEKPDbServerV5", "VEKPDbServerV52", "VEKPDbServerV6"})
    EXPECT_EQ("ALTER TABLE \"S\".\"T\" ADD PRIMARY KEY (\"A\", \"B\")",
              editionText(edition(cls)->getAddPrimaryKeyStatement("\"S\".\"T\"", columns)))
        << cls;
}

TEST_F(EditionTest, InheritPlacementOnlyFromAPartitionedTable) {
  VEKPDbTableInfo basedOn;
  basedOn.type = 'T';
  basedOn.tablespace = "TS";
  basedOn.ngName = "NG";
  VEKPDbTableInfo newTable;
  Manager v6 = edition("VEKPDbServerV6"), p11 = edition("VEKPDbPartitionedV11");
  // The source has a table space and a node group but is not marked as partitioned, so neither is
  // copied.
  v6->inheritPlacement(newTable, basedOn);
  EXPECT_EQ("", editionText(newTable.tablespace));
  basedOn.isPartitioned = 1;
  v6->inheritPlacement(newTable, basedOn);
  EXPECT_EQ("TS", editionText(newTable.tablespace));
  EXPECT_EQ("NG", editionText(newTable.ngName));
  // A second empty record is needed, since newTable already holds both names and would hide that
  // VEKPDbPartitionedV11 copies the node group alone.
  VEKPDbTableInfo other;
  p11->inheritPlacement(other, basedOn);
  EXPECT_EQ("", editionText(other.tablespace));
  EXPECT_EQ("NG", editionText(other.ngName));
}

TEST_F(EditionTest, CreateIndexClausesOfServerReleases) {
  VEKPDbIndexDef index;
  // Only the columns marked INC go into the added clause. A is a key column and belongs to the
  // CREATE INDEX text that comes before it.
  index.columns = {{"A", "ASC"}, {"X", "INC"}, {"Y", "INC"}};
  index.indexType = "CLUS";
  index.pctFree = 10;
  // 0 is a valid percentage and must be written by release 6, so it cannot serve as the mark for
  // "not set". For pctFree that mark is -1, used further down.
  index.minPctUsed = 0;
  VEKPDbTableInfo tbl;
  VEKString statement;
  EXPECT_EQ(0, edition("VEKPDbServerV52")->addCreateIndexInfo(tbl, index, statement));
  EXPECT_EQ(" INCLUDE ( \"X\", \"Y\" ) CLUSTER  PCTFREE 10", editionText(statement));
  // The text has to be emptied by hand here, or the clauses of release 6 would follow those of
  // 5.2.
  statement = VEKString();
  edition("VEKPDbServerV6")->addCreateIndexInfo(tbl, index, statement);
  EXPECT_EQ(" INCLUDE ( \"X\", \"Y\" ) CLUSTER  PCTFREE 10 MINPCTUSED 0 DISALLOW REVERSE SCANS ", editionText(statement));
  // Leaves the key column A alone, so the INCLUDE clause must disappear together with the two
  // columns.
  index.columns.resize(1);
  index.indexType = "REG";
  index.pctFree = -1;
  index.reverseScans = 'Y';
  index.minPctUsed = 20;
  statement = VEKString();
  edition("VEKPDbServerV52")->addCreateIndexInfo(tbl, index, statement);
  EXPECT_EQ("", editionText(statement));
  // No reset is needed before this call: release 5.2 wrote nothing, as it knows neither MINPCTUSED
  // nor reverse scans, the only two settings left in the record.
  edition("VEKPDbServerV6")->addCreateIndexInfo(tbl, index, statement);
  EXPECT_EQ(" MINPCTUSED 20 ALLOW REVERSE SCANS ", editionText(statement));
  statement = VEKString();
  // This release adds no clause at all, even though the record still asks for two.
  edition("VEKPDbServerV5")->addCreateIndexInfo(tbl, index, statement);
  EXPECT_EQ("", editionText(statement));
}

TEST_F(EditionTest, ParallelReaderTermsByNodePosition) {
  std::vector<VEKPDbNode> nodes(4);
  for (int i = 0; i < 4; ++i)
    nodes[static_cast<size_t>(i)].nodeNumber = i;
  // Nodes are dealt out by position modulo the number of readers. With four nodes and three
  // readers, reader 0 gets positions 0 and 3, reader 1 gets 1 and reader 2 gets 2, so each node is
  // read exactly once.
  EXPECT_EQ(" NODENUMBER(\"C\")=0 OR  NODENUMBER(\"C\")=3 ", editionText(VEKPDbCliServer::nodeTerms(nodes, "C", 3, 0)));
  EXPECT_EQ(" NODENUMBER(\"C\")=1 ", editionText(VEKPDbCliServer::nodeTerms(nodes, "C", 3, 1)));
  EXPECT_EQ(" NODENUMBER(\"C\")=2 ", editionText(VEKPDbCliServer::nodeTerms(nodes, "C", 3, 2)));
  // With 0 readers there is no dealing out, and the last argument picks one node by its position.
  EXPECT_EQ(" NODENUMBER(\"C\")=2", editionText(VEKPDbCliServer::nodeTerms(nodes, "C", 0, 2)));
  // More readers than nodes: the reader without a node selects nothing instead of a broken clause.
  EXPECT_EQ(" 1 = 0 ", editionText(VEKPDbCliServer::nodeTerms(nodes, "C", 5, 4)));
}

// ---- catalog index column lists and column definitions -------------------------------------------

namespace {

// Lists each column with its order, so one comparison covers the split, the sign and the include
// mark.
std::string keyColumns(const VEKPDbIndexDef& index) {
  std::string out;
  for (const VEKPDbKeyColumn& c : index.columns)
    out += (out.empty() ? "" : ", ") + editionText(c.columnName) + " " + editionText(c.order);
  return out;
}

} // namespace

TEST_F(EditionTest, IndexColumnListsSplitIntoKeyAndIncludeColumns) {
  Manager m = edition("VEKPDbServerV6");
  VEKPDbIndexDef index;
  index.name = "IX";
  VEKMsg::resetMessage();
  // The list holds two columns but three are announced. This is a warning, with 1 in both the
  // return value and the message, and the index keeps no columns instead of a partial list.
  EXPECT_EQ(1, m->processIndexColNames("+A-B", 3, "T", index));
  EXPECT_EQ(lastMessage(), std::make_pair(4797L, short(1)));
  EXPECT_TRUE(index.columns.empty());
  // The second number is the count of unique key columns. Columns after it are include columns, so
  // B becomes INC in spite of its plus sign.
  EXPECT_EQ(0, m->processIndexColNames("+A+B", 2, 1, "T", index));
  EXPECT_EQ("A ASC, B INC", keyColumns(index));
  // Without that count the sign alone decides, and blanks after a name are cut. The columns
  // replace those of the call before and are not added to them.
  EXPECT_EQ(0, m->processIndexColNames("+A -B ", 2, "T", index));
  EXPECT_EQ("A ASC, B DESC", keyColumns(index));
  // A count of -1 means that it is not known, so all three columns are treated as key columns.
  EXPECT_EQ(0, m->processIndexColNames("-A+B+C", 3, -1, "T", index));
  EXPECT_EQ("A DESC, B ASC, C ASC", keyColumns(index));
  VEKMsg::resetMessage();
  // Each name must follow a sign. A list that starts with the name itself is an error, with -2 and
  // message 4772, and not just a warning.
  EXPECT_EQ(-2, m->processIndexColNames("A+B", 1, "T", index));
  EXPECT_EQ(lastMessage(), std::make_pair(4772L, short(-2)));
}

TEST_F(EditionTest, ColumnDefinitionTexts) {
  Manager v6 = edition("VEKPDbServerV6"), v1 = edition("VEKPDbSerialV1");
  struct Case {
    // Plain pointers to the two managers above, which own the objects and live until the test
    // ends.
    VEKPDbManager* m;
    const char* name;
    const char* typeName;
    int length, scale;
    // nulls is 'N' for a NOT NULL column. The marker selects bit, mixed or single-byte data and
    // counts for character types only, so the B on INTEGER and DECIMAL leaves no trace. The kind
    // is 'S' for a built-in type and 'T' for a distinct one.
    char nulls, marker, kind;
    const char* definition;
    // The length that comes out is not always the one that went in. An INTEGER of 4 bytes gives 10
    // digits and a DOUBLE of 8 gives 15, while a DOUBLE of 4 turns into a REAL with 7. A timestamp
    // has no length and gives -1.
    int typeIndex, outLength, numeric;
  } cases[] = {
      {v6.get(), "A", "INTEGER", 4, 0, 'Y', 'B', 'S', "\"A\" INTEGER", 11, 10, 1},
      {v6.get(), " B ", "VARCHAR", 10, 0, 'N', 'B', 'S', "\"B\" VARCHAR(10) FOR BIT DATA NOT NULL", 20, 10, 0},
      {v6.get(), "C", "DOUBLE", 4, 0, 'Y', 0, 'S', "\"C\" REAL", 15, 7, 1},
      {v6.get(), "C", "DOUBLE", 8, 0, 'Y', 0, 'S', "\"C\" DOUBLE", 8, 15, 1},
      {v6.get(), "D", "DECIMAL", 7, 2, 'Y', 'B', 'S', "\"D\" DECIMAL(7, 2)", 6, 7, 1},
      {v6.get(), "E", "REAL", 4, 0, 'Y', 0, 'S', "\"E\" REAL", 15, -1, 0},
      {v6.get(), "F", "CHARACTER", 3, 0, 'Y', 'M', 'S', "\"F\" CHARACTER(3) FOR MIXED DATA", 2, 3, 0},
      {v6.get(), "G", "LONG VARCHAR", 32700, 0, 'Y', 'S', 'S', "\"G\" LONG VARCHAR FOR SBCS DATA", 12, 32700, 0},
      {v6.get(), "H", "TIMESTAMP", 10, 0, 'Y', 0, 'S', "\"H\" TIMESTAMP", 19, -1, 0},
      {v6.get(), "I", "BLOB", 1048576, 0, 'Y', 0, 'S', "\"I\" BLOB(1048576)", 1, 1048576, 0},
      {v1.get(), "J", "FLOAT", 8, 0, 'Y', 0, 'S', "\"J\" FLOAT", 8, 15, 1},
      {v1.get(), "K", "LONGVAR", 100, 0, 'N', 'B', 0, "\"K\" LONG VARCHAR FOR BIT DATA NOT NULL", 12, 100, 0},
      {v1.get(), "L", "TIMESTMP", 10, 0, 'Y', 0, 0, "\"L\" TIMESTAMP", 19, -1, 0},
      {v1.get(), "M", "CHAR", 5, 0, 'Y', 0, 0, "\"M\" CHARACTER(5)", 2, 5, 0},
  };
  for (const Case& c : cases) {
    VEKPDbColumnDef def;
    // The short catalog names CHAR, LONGVAR and TIMESTMP, used in the VEKPDbSerialV1 cases, have
    // to come out as the full SQL names, or the definition could not be used in a CREATE TABLE.
    c.m->buildColumnDef(def, c.name, "", c.length, c.scale, c.nulls, c.marker, c.kind, "", c.typeName);
    EXPECT_EQ(editionText(def.definition), c.definition);
    EXPECT_EQ(def.typeIndex, c.typeIndex) << c.definition;
    EXPECT_EQ(def.length, c.outLength) << c.definition;
    EXPECT_EQ(def.isNumeric, c.numeric) << c.definition;
  }
  VEKPDbColumnDef def;
  // For a distinct type the definition names the type with its schema and shows no length, while
  // the type index 1 comes from the source type BLOB. The column can thus be recreated with its
  // own type and still be handled as a large object.
  v6->buildColumnDef(def, "M", "BLOB", 1000, 0, 'N', 0, 'T', "VEKMX", "DM_CLASMODEL");
  EXPECT_EQ("\"M\" \"VEKMX\".\"DM_CLASMODEL\" NOT NULL", editionText(def.definition));
  EXPECT_EQ(1, def.typeIndex);
  EXPECT_EQ("DM_CLASMODEL", editionText(def.udtName));
  EXPECT_EQ("VEKMX", editionText(def.udtSchema));
}

TEST_F(EditionTest, FailedUserLookupLeavesTheUserEmptyAndIsRetried) {
  Manager m = edition("VEKPDbServerV6"); // no connection: every call-level-interface call fails
  VEKString user = "OLD";
  // The second round shows that a failure is not remembered as a result: the lookup is tried again
  // and raises its message again. The caller's text stays "OLD" both times.
  for (int attempt = 0; attempt < 2; ++attempt) {
    VEKMsg::resetMessage();
    EXPECT_EQ(-2, m->getCurrentUser(user));
    EXPECT_EQ(lastMessage(), std::make_pair(4795L, short(-2)));
    EXPECT_EQ("OLD", editionText(user));
  }
  VEKPDbTableInfo info;
  short rc = 0;
  // The return value 0 alone would look like a missing table. Only rc, with -2 here and 0 for a
  // table that does not exist, tells the caller that the lookup itself failed.
  EXPECT_EQ(0, m->queryTable(rc, info, "T", "", 0)); // the empty schema needs the user
  EXPECT_EQ(-2, rc);
}
