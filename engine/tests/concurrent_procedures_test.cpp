// Stored procedures called at the same time on two connections of one process: each call keeps its own
// model row, progress rows and SQLSTATE, whatever the other one does meanwhile.
#include <future>

#include "engine/tests/clas_fixture.h"

namespace engine_test {
namespace {

class ConcurrentProcedureTest : public ClasProcedureTest {
protected:
  //! The number of rows of MINING.TREES with the id that hold a model, seen from connection c.
  SQLINTEGER modelRows(const std::string& id, SQLHDBC c = nullptr) {
    return count(("SELECT COUNT(*) FROM MINING.TREES WHERE LENGTH(MODEL) > 0 AND ID = '" + id + "'").c_str(), c);
  }
};

TEST_F(ConcurrentProcedureTest, TwoTreeBuildsAtOnceEachWriteTheirOwnModelAndProgress) {
  SQLHDBC second = connect();
  for (int round = 0; round < 3; ++round) {
    const std::string a = "a" + std::to_string(round), b = "b" + std::to_string(round);
    std::future<SQLRETURN> other = std::async(std::launch::async, [&] {
      return buildFromLob(text(treeTask()), callIdArg(callIdOf(0x20)), b, second);
    });
    EXPECT_EQ(buildFromLob(text(treeTask()), callIdArg(callIdOf(0x40)), a), SQL_SUCCESS)
        << last.state << " " << last.text;
    EXPECT_EQ(other.get(), SQL_SUCCESS) << this->other.state << " " << this->other.text;
    EXPECT_EQ(modelRows(a), 1);
    EXPECT_EQ(modelRows(b, second), 1);
  }
  // Each call deleted its call id's earlier rows and wrote its own start row, kernel phases and end row
  // (the rows of the model write between them carry the call's name too, and a phase text).
  for (unsigned char first : {0x20, 0x40}) {
    const std::string rows = "SELECT COUNT(*) FROM U.PROGTAB WHERE PROCNAME = 'DM_buildClasModel' AND CALLID = x'" +
                             hexOf(callIdOf(first)) + "'";
    EXPECT_EQ(count((rows + " AND KERNELPHASE IS NULL AND KERNELINFO IS NULL").c_str()), 2) << "start and end row";
    EXPECT_GT(count((rows + " AND KERNELPHASEID IS NOT NULL").c_str()), 0);
  }
}

TEST_F(ConcurrentProcedureTest, AFailingCallBesideARunningBuildKeepsItsOwnMessage) {
  SQLHDBC second = connect();
  for (int round = 0; round < 3; ++round) {
    const std::string id = "t" + std::to_string(round);
    std::future<SQLRETURN> other =
        std::async(std::launch::async, [&] { return buildFromLob(text(treeTask()), kNull, id, second); });
    EXPECT_EQ(buildFromLob(text(treeTask("MINING.NOSUCH")), kNull, "lost"), SQL_ERROR);
    EXPECT_NE(last.text.find("MINING.NOSUCH"), std::string::npos) << last.text;
    EXPECT_EQ(other.get(), SQL_SUCCESS) << this->other.state << " " << this->other.text;
    EXPECT_EQ(modelRows(id, second), 1);
  }
  EXPECT_EQ(modelRows("lost"), 0);
}

} // namespace
} // namespace engine_test
