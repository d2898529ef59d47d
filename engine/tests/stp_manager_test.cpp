// The stored-procedure manager. Through the embedded ORX: a test procedure library registers a build
// procedure that runs the test task through the manager; CALL puts the model into a real table row and
// brings SQLSTATE and message back to the caller. In process: the buffers, a manager without connection
// or status object, and the run's failure paths.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "common/message.h"
#include "engine/mining_data.h"
#include "engine/stp_manager.h"
#include "engine/tests/test_rule_task.h"
#include "platform/orx/tests/cli_fixture.h"

namespace {

using orx_test::firstDiag;
using orx_test::sql;

const char kBuild[] = "<DataMining><MiningTask name=\"build\"/></DataMining>";

// The full text of an error message as a status object of a routine call keeps it.
std::string fullMessage(long number, const char* text = nullptr) {
  short rc = 0;
  VEKDMMiningData raiser(rc, VEK_CALLTYPE_ROUTINE, VEKString("DM_test"), VEKString::getDefaultLocale(), VEKString(),
                         VEKString());
  raiser.exception(-2, VEK_COMP_MODELING, number, text);
  return raiser.getErrorMsg().c_str();
}

class StpCallTest : public orx_test::CliTest {
protected:
  void SetUp() override {
    setenv("ORX_ROUTINE_PATH", VEK_ENGINE_TEST_ROUTINE_DIR, 1);
    CliTest::SetUp();
    if (HasFatalFailure())
      return;
    run("CREATE PROCEDURE VEKMX.BUILDRULES(IN TASK CLOB(1M), IN MTABLE VARCHAR(128), IN MCOL VARCHAR(128), "
        "IN IDCOL VARCHAR(128), IN ID VARCHAR(128)) LANGUAGE C PARAMETER STYLE INDICATOR_ARRAY DBINFO "
        "MODIFIES SQL DATA FENCED EXTERNAL NAME 'vekenginetestprocs!vekenginetest_buildrules'");
    run("CREATE DISTINCT TYPE DM_RULEMODEL AS BLOB(10M) WITH COMPARISONS");
    run("CREATE TABLE RULES (ID VARCHAR(40) NOT NULL, MODEL DM_RULEMODEL)");
  }

  void TearDown() override {
    CliTest::TearDown();
    unsetenv("ORX_ROUTINE_PATH");
  }

  //! CALL VEKMX.BUILDRULES with the task bound as a CLOB and the target row as literals: the result
  //! code, the diagnostic in last.
  SQLRETURN call(const std::string& task, const std::string& table, const std::string& id) {
    SQLHSTMT stmt = nullptr;
    EXPECT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
    std::string text = "CALL VEKMX.BUILDRULES(?, '" + table + "', 'MODEL', 'ID', '" + id + "')";
    std::string bytes = task;
    SQLINTEGER length = static_cast<SQLINTEGER>(bytes.size());
    EXPECT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CLOB, 1 << 20, 0, bytes.data(), length,
                               &length),
              SQL_SUCCESS);
    SQLRETURN rc = SQLExecDirect(stmt, sql(text.c_str()), SQL_NTS);
    last = firstDiag(nullptr, nullptr, stmt);
    SQLFreeStmt(stmt, SQL_DROP);
    return rc;
  }

  //! The stored model of a byte string.
  static std::unique_ptr<VEKHeadedModel> model(const std::string& bytes, short& rc) {
    return std::make_unique<VEKHeadedModel>(rc, VEK_CALLTYPE_ROUTINE, VEKString("read"), VEKString::getDefaultLocale(),
                                            VEKString(), reinterpret_cast<const signed char*>(bytes.data()),
                                            static_cast<long>(bytes.size()), 1);
  }
};

TEST_F(StpCallTest, TheModelLandsInTheTargetRowNamedAfterItsId) {
  ASSERT_EQ(call(kBuild, "RULES", "basket 1"), SQL_SUCCESS) << last.state << " " << last.text;
  short rc = 0;
  auto stored = model(blob("SELECT MODEL FROM RULES WHERE ID = 'basket 1'"), rc);
  ASSERT_EQ(rc, 0);
  VEK_ResultType type = VEK_RT_NONE;
  EXPECT_EQ(stored->getType(type), 0);
  EXPECT_EQ(type, VEK_RT_ASSOCIATION_RULES);
  VEKString name;
  int missing = 1;
  EXPECT_EQ(stored->getName(name, missing), 0);
  EXPECT_STREQ(name.c_str(), "basket 1");
  long rules = 0;
  EXPECT_EQ(stored->getNumberOfAssocRules(rules, missing), 0);
  EXPECT_EQ(rules, 1);
  // A second build replaces the model of the row; the row stays one.
  ASSERT_EQ(call(kBuild, "RULES", "basket 1"), SQL_SUCCESS) << last.text;
  EXPECT_EQ(count("SELECT COUNT(*) FROM RULES"), 1);
}

TEST_F(StpCallTest, FailuresComeBackAsSQLSTATEAndMessageCutTo70Characters) {
  // A message of exactly 71 characters: the caller receives its first 70.
  const size_t shortMessage = fullMessage(1105, "").size();
  ASSERT_LT(shortMessage, 71u);
  const std::string filler(71 - shortMessage, 'x');
  const std::string longMessage = fullMessage(1105, filler.c_str());
  ASSERT_EQ(longMessage.size(), 71u) << longMessage;
  struct Case {
    std::string task;
    std::string message;
  } cases[] = {
      {"<DataMining><MiningTask name=\"fail:" + filler + "\"/></DataMining>", longMessage},
      {"<DataMining><MiningTask name=\"nomodel\"/></DataMining>", fullMessage(1054)},
      {"<DataMining></DataMining>", fullMessage(1258)},
      {"<DataMining><MiningTask name=\"build\">", fullMessage(1182)},
      {"<DataMining><MiningTask name=\"build></DataMining>", fullMessage(1183)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call(c.task, "RULES", "m1"), SQL_ERROR) << c.task;
    EXPECT_EQ(last.state, "38M01") << c.task;
    // The host puts its own mark in front of the routine's message.
    EXPECT_EQ(last.text, "[ORX] " + c.message.substr(0, 70)) << c.task;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM RULES"), 0);
}

TEST_F(StpCallTest, TheTasksErrorTableReceivesItsErrors) {
  run("CREATE TABLE U.ERRS (CALLID CHAR(19) FOR BIT DATA, RC CHAR(1), SQLSTATE CHAR(5), EXCID INTEGER, "
      "PROCNAME VARCHAR(100), COMPNAME VARCHAR(100), TIMESTMP TIMESTAMP, MESSAGE VARCHAR(1000))");
  EXPECT_EQ(call("<DataMining><MiningTask name=\"fail:NOSUCH\"><TaskControl errorTable=\"U.ERRS\"/></MiningTask>"
                 "</DataMining>",
                 "RULES", "m1"),
            SQL_ERROR);
  EXPECT_EQ(last.state, "38M01");
  EXPECT_EQ(count("SELECT COUNT(*) FROM U.ERRS WHERE EXCID = 1105 AND PROCNAME = 'DM_buildRuleModel' "
                  "AND SQLSTATE = '38M01'"),
            1);
}

TEST_F(StpCallTest, AFailedWriteLeavesThePreviousModel) {
  // Row m2 holds the very model a build of m1 makes, and no two rows may hold the same model: the write
  // into row m1 fails, and the row must keep its old model and its other columns. A model carries the
  // second it was made in, so a build that falls into the next second makes other bytes, which the index
  // lets through: then the scenario is set up again (a slow machine may need a few tries).
  run("CREATE TABLE U.ERRS (CALLID CHAR(19) FOR BIT DATA, RC CHAR(1), SQLSTATE CHAR(5), EXCID INTEGER, "
      "PROCNAME VARCHAR(100), COMPNAME VARCHAR(100), TIMESTMP TIMESTAMP, MESSAGE VARCHAR(1000))");
  // The same when the task writes its errors into an error table of its own (rows written there are
  // committed at once; the half-done write must not be committed with them).
  const char* tasks[] = {"<DataMining><MiningTask name=\"again\"/></DataMining>",
                         "<DataMining><MiningTask name=\"again\"><TaskControl errorTable=\"U.ERRS\"/></MiningTask>"
                         "</DataMining>"};
  int tables = 0;
  for (const char* task : tasks) {
    bool failed = false;
    for (int attempt = 0; attempt < 50 && !failed; ++attempt) {
      const std::string owned = "OWNED" + std::to_string(++tables);
      run(("CREATE TABLE " + owned + " (ID VARCHAR(40) NOT NULL, MODEL DM_RULEMODEL, OWNER VARCHAR(8) NOT NULL)")
              .c_str());
      run(("CREATE UNIQUE INDEX " + owned + "MODEL ON " + owned + " (MODEL)").c_str());
      ASSERT_EQ(call(kBuild, "RULES", "m1"), SQL_SUCCESS) << last.text;
      ASSERT_EQ(call(kBuild, "RULES", "m2"), SQL_SUCCESS) << last.text;
      run(("INSERT INTO " + owned + " SELECT 'm1', MODEL, 'me' FROM RULES WHERE ID = 'm2'").c_str());
      run(("INSERT INTO " + owned + " SELECT 'm2', MODEL, 'you' FROM RULES WHERE ID = 'm1'").c_str());
      const std::string before = blob("SELECT MODEL FROM " + owned + " WHERE ID = 'm1'");
      ASSERT_NE(before, "<none>");
      if (call(task, owned, "m1") != SQL_ERROR) {
        // Written in another second: another model, rightly stored. Try again.
        EXPECT_NE(blob("SELECT MODEL FROM " + owned + " WHERE ID = 'm1'"), before);
        continue;
      }
      failed = true;
      EXPECT_EQ(last.state, "38M01") << last.text;
      EXPECT_EQ(blob("SELECT MODEL FROM " + owned + " WHERE ID = 'm1'"), before);
      EXPECT_EQ(count(("SELECT COUNT(*) FROM " + owned + " WHERE OWNER = 'me'").c_str()), 1);
    }
    EXPECT_TRUE(failed) << task;
  }
}

TEST_F(StpCallTest, TargetNamesAreNamesNotSQL) {
  const char* tables[] = {"RULES\" WHERE 1=1 --", "RULES; DROP TABLE RULES", "NOSUCH"};
  for (const char* table : tables) {
    std::string quoted;
    for (const char* p = table; *p; ++p)
      quoted += *p == '\'' ? std::string("''") : std::string(1, *p);
    EXPECT_EQ(call(kBuild, quoted, "m1"), SQL_ERROR) << table;
    EXPECT_EQ(last.state, "38M01") << table;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM RULES"), 0);
}

// ---- in process ----------------------------------------------------------------------------------

struct Buffers {
  char state[6];
  char message[71];
  Buffers() {
    std::memset(state, 'Z', sizeof state);
    std::memset(message, 'Z', sizeof message);
  }
};

std::unique_ptr<VEKStpManager> manager(Buffers* b, int connect, short& rc) {
  return std::make_unique<VEKStpManager>(rc, VEK_CALLTYPE_ROUTINE, VEKString("DM_buildRuleModel"),
                                         VEKString::getDefaultLocale(), VEKString(), VEKCallId(),
                                         b ? b->state : nullptr, b ? b->message : nullptr, connect);
}

std::unique_ptr<VEKTestRuleTask> task(const char* name) {
  short rc = 0;
  std::string xml = std::string("<DataMining><MiningTask name=\"") + name + "\"/></DataMining>";
  auto t = std::make_unique<VEKTestRuleTask>(rc, VEK_CALLTYPE_ROUTINE, VEKString("DM_buildRuleModel"),
                                             VEKString::getDefaultLocale(), VEKString(), VEKString(xml.c_str()),
                                             VEKCallId());
  EXPECT_EQ(rc, 0);
  return t;
}

TEST(StpBuffersTest, TextsAreCutAndTheRestIsZero) {
  struct Case {
    size_t length;
    size_t kept;
  } cases[] = {{0, 0}, {69, 69}, {70, 70}, {71, 70}, {300, 70}};
  for (const Case& c : cases) {
    Buffers b;
    vekStpFillBuffers(b.state, b.message, "38M01x", VEKString(std::string(c.length, 'm').c_str()));
    EXPECT_EQ(std::string(b.state, 6), std::string("38M01\0", 6));
    EXPECT_EQ(std::strlen(b.message), c.kept) << c.length;
    for (size_t i = c.kept; i < sizeof b.message; ++i)
      EXPECT_EQ(b.message[i], 0) << c.length << " at " << i;
  }
  // A two-byte character across the cut is left out whole.
  {
    Buffers b;
    vekStpFillBuffers(b.state, b.message, "38M01", VEKString((std::string(69, 'm') + "\xC3\xA4z").c_str()));
    EXPECT_EQ(std::string(b.message), std::string(69, 'm'));
    vekStpFillBuffers(b.state, b.message, "38M01", VEKString((std::string(68, 'm') + "\xC3\xA4z").c_str()));
    EXPECT_EQ(std::string(b.message), std::string(68, 'm') + "\xC3\xA4");
  }
  Buffers b;
  vekStpFillBuffers(b.state, nullptr, "38M01", "text");
  vekStpFillBuffers(nullptr, b.message, "38M01", "text");
  EXPECT_EQ(b.state[0], 'Z');
  EXPECT_EQ(b.message[0], 'Z');
}

TEST(StpManagerTest, WithoutConnectionThereIsNoDescriptor) {
  short rc = 1;
  Buffers b;
  auto m = manager(&b, 0, rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(m->getDatabaseDescr(rc), nullptr);
  EXPECT_EQ(rc, -2);
  EXPECT_EQ(m->commit(), -2);
  EXPECT_EQ(m->term(), 0);
  EXPECT_EQ(b.state[0], 'Z');  // nothing reported: the buffers keep what the caller passed
}

TEST(StpManagerTest, OutsideACallThereIsNoServerConnectionToJoin) {
  short rc = 0;
  Buffers b;
  auto m = manager(&b, 1, rc);
  EXPECT_LT(rc, 0);
  EXPECT_EQ(m->getErrorMsgId(), 1052);
  EXPECT_EQ(std::string(b.state), "38M01");
  EXPECT_EQ(std::string(b.message), fullMessage(1052).substr(0, 70));
  EXPECT_NE(m->getDatabaseDescr(rc), nullptr);  // the unconnected descriptor stays until term
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(m->stpInit(), -2);
}

TEST(StpManagerTest, AManagerWithoutStatusObjectStillReportsAFailure) {
  short rc = 0;
  Buffers b;
  auto m = manager(&b, 0, rc);
  m->deleteErrorObject();
  m->raiseSQLError(-2, VEK_COMP_MODELING, 1054);
  EXPECT_EQ(std::string(b.state), "38M01");
  EXPECT_EQ(std::string(b.message), fullMessage(1003).substr(0, 70));
  EXPECT_NE(std::string(b.message).find("Memory allocation error occurred."), std::string::npos) << b.message;
}

TEST(StpManagerTest, TheRunReportsTheTasksFailureOrTheMissingModel) {
  short rc = 0;
  Buffers b;
  auto m = manager(&b, 0, rc);
  auto failing = task("fail:bad column");
  EXPECT_EQ(m->run(*failing, "RULES", "MODEL", "ID", "m1"), -2);
  EXPECT_EQ(std::string(b.state), "38M01");
  EXPECT_EQ(std::string(b.message), fullMessage(1105, "bad column").substr(0, 70));
  EXPECT_EQ(m->getErrorMsgId(), 0);  // the task's message, not the manager's
  auto empty = task("nomodel");
  EXPECT_EQ(m->run(*empty, "RULES", "MODEL", "ID", "m1"), 0);
  EXPECT_EQ(m->getErrorMsgId(), 1054);
  EXPECT_EQ(std::string(b.message), fullMessage(1054).substr(0, 70));
  // Without buffers the run goes on alike.
  auto quiet = manager(nullptr, 0, rc);
  EXPECT_EQ(quiet->run(*failing, "RULES", "MODEL", "ID", "m1"), -2);
  // A model without a connection to write it through: the model's own message comes back.
  Buffers c;
  auto unconnected = manager(&c, 0, rc);
  auto building = task("build");
  EXPECT_LT(unconnected->run(*building, "RULES", "MODEL", "ID", "m1"), 0);
  ASSERT_NE(building->getModel(), nullptr);
  EXPECT_EQ(std::string(c.state), "38M01");
  EXPECT_EQ(std::string(c.message), std::string(building->getModel()->getErrorMsg().c_str()).substr(0, 70));
}

} // namespace
