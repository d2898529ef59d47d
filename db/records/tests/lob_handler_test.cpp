// The large-object transfer on a real ORX database file: models written and read back byte for
// byte (a 70 KB kind-4 model in a DM_CLASMODEL column, piece boundaries, an empty value), a task
// document read from a structured column, the catalog and type checks with their messages, a null
// value, a failed overwrite that must keep the stored model, hostile names and keys, file forms.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "common/tests/thread_wait.h"
#include "db/records/lob_handler.h"
#include "db/records/tests/orx_fixture.h"

namespace {

class LobHandlerTest : public records_test::OrxTest {
protected:
  void SetUp() override {
    OrxTest::SetUp();
    run("CREATE DISTINCT TYPE DM_CLASMODEL AS BLOB(10M) WITH COMPARISONS");
    run("CREATE DISTINCT TYPE DM_CLUSTERINGMODEL AS BLOB(10M) WITH COMPARISONS");
    run("CREATE TYPE DM_TASK AS (DOC CLOB(1M))");
    run("CREATE TABLE MODELS (ID VARCHAR(40) NOT NULL, MODEL DM_CLASMODEL)");
    run("CREATE TABLE PLAIN (ID INTEGER, V BLOB(20M), T VARCHAR(10))");
    run("CREATE TABLE TASKS (ID VARCHAR(40) NOT NULL, TASK DM_TASK)");
    handler = std::make_unique<VEKDBLobHandler>(db.get());
  }
  void TearDown() override {
    handler.reset();
    OrxTest::TearDown();
  }

  static std::string bytes(size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
      s[i] = static_cast<char>((i * 131 + seed) & 0xff); // zero bytes included
    return s;
  }

  short write(const char* table, const char* column, const char* key, const std::string& value, int overwrite,
              VEK_ResultType type, const char* keyColumn = "ID") {
    VEKDMemData data;
    data.data = const_cast<char*>(value.data());
    data.length = static_cast<long>(value.size());
    return handler->writeLOBFromBuffer(table, column, keyColumn, key, overwrite, &data, type);
  }

  // The value read back, or "<rc>" when the read failed (the buffer must then stay untouched).
  std::string read(const char* table, const char* column, const char* key, int structType = 0,
                   const char* keyColumn = "ID") {
    VEKDMemData data;
    data.data = sentinel;
    data.length = -7;
    short rc = handler->readLOBIntoBuffer(table, column, keyColumn, key, &data, structType);
    if (rc != 0) {
      EXPECT_EQ(data.data, sentinel);
      EXPECT_EQ(data.length, -7);
      return "<" + std::to_string(rc) + ">";
    }
    EXPECT_EQ(data.flag, 0);
    EXPECT_EQ(data.data[data.length], '\0'); // usable as a zero-terminated text
    std::string value(data.data, static_cast<size_t>(data.length));
    delete[] data.data;
    return value;
  }

  static void expectLastMessage(long number, const char* a1, const char* a2, const char* a3 = nullptr) {
    EXPECT_EQ(VEKMsg::getLastMessageNumber(), number);
    EXPECT_STREQ(VEKMsg::getLastMessageArg1().c_str(), a1);
    EXPECT_STREQ(VEKMsg::getLastMessageArg2().c_str(), a2);
    if (a3 != nullptr) {
      EXPECT_STREQ(VEKMsg::getLastMessageArg3().c_str(), a3);
    }
  }

  char sentinel[1] = {0};
  std::unique_ptr<VEKDBLobHandler> handler;
};

TEST_F(LobHandlerTest, AKind4ModelIsStoredAndReadBackByteForByte) {
  const std::string model = bytes(70 * 1024, 7);
  EXPECT_EQ(write("MODELS", "MODEL", "tree1", model, 1, VEK_RT_TREE_CLASSIFICATION), 0);
  EXPECT_EQ(read("MODELS", "MODEL", "tree1"), model);
  // Replaced under the same key: one row, the new value.
  const std::string second = bytes(1000, 3);
  EXPECT_EQ(write("MODELS", "MODEL", "tree1", second, 1, VEK_RT_TREE_CLASSIFICATION), 0);
  EXPECT_EQ(read("MODELS", "MODEL", "tree1"), second);
  EXPECT_EQ(count("SELECT COUNT(*) FROM MODELS"), 1);
  EXPECT_EQ(db->getConnectCount(), 0);
  // The same into a column of a structured DM_CLASMODEL type.
  run("CREATE TYPE OTHER.DM_CLASMODEL AS (PMML BLOB(10M))");
  run("CREATE TABLE SMODELS (ID VARCHAR(40) NOT NULL, MODEL OTHER.DM_CLASMODEL)");
  EXPECT_EQ(write("SMODELS", "MODEL", "tree1", model, 1, VEK_RT_TREE_CLASSIFICATION), 0);
  EXPECT_EQ(read("SMODELS", "MODEL", "tree1"), model);
}

TEST_F(LobHandlerTest, ValuesAroundThePieceSizeAndAnEmptyValueSurviveTheRoundTrip) {
  int key = 0;
  for (size_t n : {size_t(0), size_t(1), size_t(511), size_t(512), size_t(513), size_t(1024), size_t(1025)}) {
    SCOPED_TRACE(n);
    std::string id = std::to_string(++key);
    const std::string value = bytes(n, static_cast<unsigned>(n));
    EXPECT_EQ(write("PLAIN", "V", id.c_str(), value, 0, VEK_RT_NONE), 0);
    EXPECT_EQ(read("PLAIN", "V", id.c_str()), value);
  }
}

TEST_F(LobHandlerTest, OverwriteZeroKeepsTheStoredValue) {
  EXPECT_EQ(write("MODELS", "MODEL", "m", "first", 0, VEK_RT_TREE_CLASSIFICATION), 0);
  EXPECT_EQ(write("MODELS", "MODEL", "m", "second", 0, VEK_RT_TREE_CLASSIFICATION), 0);
  EXPECT_EQ(read("MODELS", "MODEL", "m"), "first");
}

TEST_F(LobHandlerTest, AnOverwriteChangesTheValueColumnOnlyAndAFailedOneKeepsTheStoredModel) {
  run("CREATE TABLE OWNED (ID VARCHAR(10), M BLOB(1M), OWNER VARCHAR(8) NOT NULL, NOTE VARCHAR(20))");
  run("CREATE UNIQUE INDEX OWNEDM ON OWNED (M)");
  SQLHSTMT h = nullptr;
  ASSERT_EQ(SQLAllocStmt(raw, &h), SQL_SUCCESS);
  char stored[] = {1, 2};
  SQLINTEGER length = 2;
  ASSERT_EQ(SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_BLOB, 2, 0, stored, 2, &length), SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(h, db_test::sql("INSERT INTO OWNED VALUES ('m', ?, 'me', 'kept')"), SQL_NTS), SQL_SUCCESS);
  SQLFreeStmt(h, SQL_DROP);
  // The user's other columns of the row stay as they were.
  EXPECT_EQ(write("OWNED", "M", "m", "new model", 1, VEK_RT_NONE), 0);
  EXPECT_EQ(read("OWNED", "M", "m"), "new model");
  EXPECT_EQ(count("SELECT COUNT(*) FROM OWNED WHERE OWNER = 'me' AND NOTE = 'kept'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM OWNED"), 1);
  // A value the table refuses (another row holds it) fails: the stored one stays.
  run("INSERT INTO OWNED (ID, OWNER) VALUES ('n', 'you')");
  EXPECT_EQ(write("OWNED", "M", "n", "taken", 1, VEK_RT_NONE), 0);
  EXPECT_EQ(write("OWNED", "M", "m", "taken", 1, VEK_RT_NONE), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2303);
  EXPECT_EQ(read("OWNED", "M", "m"), "new model");
  EXPECT_EQ(count("SELECT COUNT(*) FROM OWNED WHERE OWNER = 'me' AND NOTE = 'kept'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM OWNED"), 2);
}

// Two connections store the same new key at once, each through its own handler, held at the store by a
// third connection's open write unit until both wait for it: the first stores its row, the second
// finds that row and replaces its model. One row either way, with or without a key on ID, and neither
// store fails.
TEST_F(LobHandlerTest, TwoConnectionsStoringTheSameNewKeyLeaveOneRow) {
  run("CREATE TABLE KEYED (ID VARCHAR(40) NOT NULL PRIMARY KEY, MODEL DM_CLASMODEL)");
  SQLHDBC holder = nullptr;
  ASSERT_EQ(SQLAllocConnect(env, &holder), SQL_SUCCESS);
  ASSERT_EQ(SQLConnect(holder, db_test::sql("TESTDB"), SQL_NTS, nullptr, 0, nullptr, 0), SQL_SUCCESS);
  ASSERT_EQ(SQLSetConnectOption(holder, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
  const std::string models[2] = {bytes(3000, 1), bytes(2000, 2)};
  for (const char* table : {"MODELS", "KEYED"}) {
    SCOPED_TRACE(table);
    ASSERT_EQ(exec("INSERT INTO PLAIN (ID) VALUES (1)", holder), SQL_SUCCESS); // the write lock, held
    short rc[2] = {1, 1};
    test_support::contendThenRelease(
        2,
        [&](int i) {
          short made = 0;
          VEKORXDatabaseDescrCS own(made, 0, VEKString("TESTDB"));
          VEKDBLobHandler handler(&own);
          VEKDMemData data;
          data.data = const_cast<char*>(models[i].data());
          data.length = static_cast<long>(models[i].size());
          rc[i] = made != 0 ? made
                            : handler.writeLOBFromBuffer(table, "MODEL", "ID", "new", 1, &data, VEK_RT_TREE_CLASSIFICATION);
        },
        [&] { EXPECT_EQ(SQLTransact(env, holder, SQL_COMMIT), SQL_SUCCESS); });
    EXPECT_EQ(rc[0], 0);
    EXPECT_EQ(rc[1], 0);
    EXPECT_EQ(count((std::string("SELECT COUNT(*) FROM ") + table).c_str()), 1);
    const std::string stored = read(table, "MODEL", "new");
    EXPECT_TRUE(stored == models[0] || stored == models[1]) << stored.size() << " bytes";
  }
  SQLDisconnect(holder);
  SQLFreeConnect(holder);
}

TEST_F(LobHandlerTest, ATaskDocumentIsReadFromAStructuredColumn) {
  const char* document = "<?xml version=\"1.0\"?>\n<ClasBuildTask name=\"t\"><x a=\"1\"/></ClasBuildTask>";
  run(std::string("INSERT INTO TASKS VALUES ('task1', '") + document + "')");
  EXPECT_EQ(read("TASKS", "TASK", "task1", 1), document);
  // A document written through the handler (kind 0: no type-name check) reads back the same way.
  EXPECT_EQ(write("TASKS", "TASK", "task2", "<task/>", 1, VEK_RT_NONE), 0);
  EXPECT_EQ(read("TASKS", "TASK", "task2", 1), "<task/>");
}

TEST_F(LobHandlerTest, CatalogAndTypeChecksRefuseWithTheirMessages) {
  EXPECT_EQ(write("PLAIN", "V", "1", "x", 1, VEK_RT_TREE_CLASSIFICATION), -2);
  expectLastMessage(2360, "V", "PLAIN", "DM_CLASMODEL");
  EXPECT_EQ(write("MODELS", "MODEL", "1", "x", 1, VEK_RT_DEMOGRAPHIC_CLUSTERING), -2);
  expectLastMessage(2360, "MODEL", "MODELS", "DM_CLUSTERINGMODEL");
  EXPECT_EQ(write("PLAIN", "T", "1", "x", 1, VEK_RT_NONE), -2);
  expectLastMessage(2358, "T", "PLAIN");
  EXPECT_EQ(write("NOSUCH", "V", "1", "x", 1, VEK_RT_NONE), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2359);
  EXPECT_STREQ(VEKMsg::getLastMessageArg1().c_str(), "NOSUCH");
  // Names are used exactly: the catalog holds them in upper case.
  EXPECT_EQ(read("MODELS", "model", "1"), "<-2>");
  expectLastMessage(2356, "model", "MODELS");
  EXPECT_EQ(read("MODELS", "MODEL", "1", 0, "id"), "<-2>");
  expectLastMessage(2356, "id", "MODELS");
  EXPECT_EQ(read("MODELS", "model", "1", 0, "id"), "<-2>");
  expectLastMessage(2357, "model", "id", "MODELS");
  EXPECT_EQ(read("MODELS", "MODEL", "nokey"), "<-2>");
  expectLastMessage(2355, "nokey", "MODELS", "MODEL");
  // A qualified name is checked under its schema.
  std::string qualified = std::string(db->getUserId() != nullptr ? db->getUserId() : "") + ".MODELS";
  if (db->getUserId() != nullptr) {
    EXPECT_EQ(write(qualified.c_str(), "MODEL", "q", "q", 1, VEK_RT_TREE_CLASSIFICATION), 0);
  }
  EXPECT_EQ(write("NOBODY.MODELS", "MODEL", "q", "q", 1, VEK_RT_TREE_CLASSIFICATION), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2359);
  EXPECT_EQ(db->getConnectCount(), 0);
}

// A model longer than its column's type is refused by the database (2303, 22001) and then named as such
// with the option that sizes the type; a refusal for another reason, or of a type no option sizes, stays
// the database's own message. The row's earlier model stays.
TEST_F(LobHandlerTest, AModelLongerThanItsTypeNamesTheOptionThatSizesTheType) {
  run("CREATE DISTINCT TYPE DM_RULEMODEL AS BLOB(1K) WITH COMPARISONS");
  run("CREATE TABLE RULES (ID VARCHAR(4) NOT NULL, MODEL DM_RULEMODEL)");
  run("CREATE TABLE SMALL (ID VARCHAR(4) NOT NULL, V BLOB(1K))");
  ASSERT_EQ(write("RULES", "MODEL", "r", "old", 1, VEK_RT_ASSOCIATION_RULES), 0);
  struct Case {
    const char* table;
    const char* column;
    const char* key;
    size_t length;
    VEK_ResultType kind;
    long message;
  } cases[] = {
      {"RULES", "MODEL", "r", 1025, VEK_RT_ASSOCIATION_RULES, 2363},   // replaces a stored model
      {"RULES", "MODEL", "new", 4096, VEK_RT_ASSOCIATION_RULES, 2363}, // a new row
      {"RULES", "MODEL", "r", 1024, VEK_RT_ASSOCIATION_RULES, 0},      // just fits
      {"RULES", "MODEL", "longkey", 10, VEK_RT_ASSOCIATION_RULES, 2303}, // the key is too long, not the model
      {"SMALL", "V", "s", 1025, VEK_RT_NONE, 2303},                    // no option sizes a plain column
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + " " + c.key + " " + std::to_string(c.length));
    const std::string stored = read(c.table, c.column, c.key);
    EXPECT_EQ(write(c.table, c.column, c.key, bytes(c.length, 1), 1, c.kind), c.message == 0 ? 0 : -2);
    if (c.message == 0) {
      EXPECT_EQ(read(c.table, c.column, c.key), bytes(c.length, 1));
      continue;
    }
    if (c.message == 2363) {
      EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2363);
      EXPECT_STREQ(VEKMsg::getLastMessageArg1().c_str(), "RuleModelSize");
      EXPECT_STREQ(VEKMsg::getLastMessageArg2().c_str(), std::to_string(c.length).c_str());
      EXPECT_STREQ(VEKMsg::getLastMessageArg3().c_str(), "1024");
      EXPECT_STREQ(VEKMsg::getLastMessageArg4().c_str(), "MODEL");
      EXPECT_STREQ(VEKMsg::getLastMessageArg5().c_str(), "RULES");
    } else {
      expectLastMessage(2303, "22001", VEKMsg::getLastMessageArg2().c_str());
    }
    EXPECT_EQ(read(c.table, c.column, c.key), stored);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM RULES"), 1); // the refused new rows are not there
  EXPECT_EQ(db->getConnectCount(), 0);
}

TEST_F(LobHandlerTest, ANullValueIsAnErrorNotACrash) {
  run("INSERT INTO PLAIN (ID, V) VALUES (5, NULL)");
  EXPECT_EQ(read("PLAIN", "V", "5"), "<-2>");
  expectLastMessage(2361, "5", "PLAIN", "V");
}

TEST_F(LobHandlerTest, KeysAndNamesFromOutsideCannotChangeTheStatements) {
  const char* hostileKey = "x' OR '1'='1";
  EXPECT_EQ(write("MODELS", "MODEL", "a", "A", 1, VEK_RT_TREE_CLASSIFICATION), 0);
  EXPECT_EQ(write("MODELS", "MODEL", hostileKey, "H", 1, VEK_RT_TREE_CLASSIFICATION), 0);
  EXPECT_EQ(read("MODELS", "MODEL", "a"), "A");
  EXPECT_EQ(read("MODELS", "MODEL", hostileKey), "H");
  EXPECT_EQ(count("SELECT COUNT(*) FROM MODELS"), 2);
  EXPECT_EQ(write("MODELS\" WHERE 1=1; DROP TABLE \"MODELS", "MODEL", "a", "x", 1, VEK_RT_NONE), -2);
  EXPECT_EQ(read("MODELS", "MODEL\" FROM \"MODELS\" --", "a"), "<-2>");
  EXPECT_EQ(count("SELECT COUNT(*) FROM MODELS"), 2);
}

TEST_F(LobHandlerTest, FileFormsMoveTheValueThroughFiles) {
  const std::string model = bytes(3000, 11);
  const std::string in = dir + "/model.in";
  const std::string out = dir + "/model.out";
  std::ofstream(in, std::ios::binary) << model;
  EXPECT_EQ(handler->writeLOBFromFile("MODELS", "MODEL", "ID", "f", 1, in.c_str(), VEK_RT_TREE_CLASSIFICATION), 0);
  std::ofstream(out) << "old content that is longer than nothing";
  EXPECT_EQ(handler->readLOBIntoFile("MODELS", "MODEL", "ID", "f", out.c_str(), 0), 0);
  std::ifstream back(out, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(back), {}), model);
  EXPECT_EQ(handler->readLOBIntoFile("MODELS", "MODEL", "ID", "none", (dir + "/none").c_str(), 0), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2355);
}

} // namespace
