// The kernel entry on real tables of the embedded ORX: a clustering task document read into the
// parameter object, the training data through the database cursor, the progress rows of the run in
// a real progress table, a cancel request written by another connection, and the headed model that
// comes out as the model tool shows it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/message.h"
#include "common/tests/status_hold.h"
#include "common/tests/test_support.h"
#include "common/timer.h"
#include "db/records/tests/orx_fixture.h"
#include "db/records/lookaside_buffer.h"
#include "kernels/demclus/demographic_kernel.h"
#include "kernels/demclus/segmentation_model.h"
#include "params/clustering_parameters.h"
#include "results/model/headed_model.h"
#include "results/similarity_matrix.h"
#include "results/tests/model_tool_support.h"

namespace {

const char* const kProgressColumns =
    "CALLID CHAR(19) FOR BIT DATA, PROCNAME VARCHAR(100) NOT NULL, KERNELPHASEID INTEGER, "
    "KERNELPHASE VARCHAR(500), KERNELINFO CLOB(32768), ITERATIONNO INTEGER, PROGRESS REAL, QUALITYID INTEGER, "
    "QUALITYMEASURE VARCHAR(500), QUALITYVALUE REAL, TIMESTMP TIMESTAMP NOT NULL, MESSAGEID INTEGER, "
    "MESSAGE VARCHAR(1000), CANCELREQUEST INTEGER, PARG1 VARCHAR(100), PARG2 VARCHAR(100), "
    "PARG3 VARCHAR(100), PARG4 VARCHAR(100), PARG5 VARCHAR(100), PARG6 VARCHAR(100), PARG7 VARCHAR(100), "
    "PARG8 VARCHAR(100), PARG9 VARCHAR(100)";

//! A clustering task over table CLUS: categorical A and B, numeric X and N; settings inside
//! MiningSettings are added as given.
std::string task(const std::string& settings) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<DataMining type=\"DM_Task\" version=\"8.1\">\n"
         "  <MiningTask name=\"segment\" trainData=\"train\">\n"
         "    <MiningData name=\"train\" tableName=\"CLUS\">\n"
         "      <Column name=\"A\" alias=\"a\" sqlType=\"VARCHAR\"/>\n"
         "      <Column name=\"B\" alias=\"b\" sqlType=\"VARCHAR\"/>\n"
         "      <Column name=\"X\" alias=\"x\" sqlType=\"DOUBLE\"/>\n"
         "      <Column name=\"N\" alias=\"n\" sqlType=\"INTEGER\"/>\n"
         "    </MiningData>\n"
         "    <MiningSettings>\n"
         "      <LogicalDataSpec>\n"
         "        <MiningField name=\"a\" type=\"categorical\"/>\n"
         "        <MiningField name=\"b\" type=\"categorical\"/>\n"
         "        <MiningField name=\"x\" type=\"numerical\"/>\n"
         "        <MiningField name=\"n\" type=\"numerical\"/>\n"
         "      </LogicalDataSpec>\n" +
         settings +
         "    </MiningSettings>\n"
         "  </MiningTask>\n"
         "</DataMining>\n";
}

class DemographicKernelTest : public records_test::OrxTest {
protected:
  void SetUp() override {
    OrxTest::SetUp();
    if (HasFatalFailure())
      return;
    run("CREATE TABLE CLUS (A VARCHAR(10), B VARCHAR(10), X DOUBLE, N INTEGER)");
    insertGroups(40);
    run(std::string("CREATE TABLE KPROG.PROGTAB (") + kProgressColumns + ")");
  }
  void TearDown() override {
    model.reset();
    parameters.reset();
    while (VEKMsg::instanceExists())
      VEKMsg::exit(); // its end row needs the connection, which goes next
    OrxTest::TearDown();
  }

  //! count records of each of three groups, taking turns: A and B name the group, X lies near 100
  //! times the group (111 values: continuous), N is 1, 5 or 9.
  void insertGroups(int count) {
    std::string values;
    for (int i = 0; i < 3 * count; ++i) {
      const int g = i % 3;
      values += std::string(values.empty() ? "" : ", ") + "('a" + std::to_string(g) + "', 'b" + std::to_string(g) +
                "', " + std::to_string(100.0 * g + 0.1 * (i % 37) - 1.8) + ", " + std::to_string(1 + 4 * g) + ")";
    }
    run("INSERT INTO CLUS VALUES " + values);
  }

  //! Restarts the thread's message facility for a call on the test database with the progress table.
  void startMessaging() {
    while (VEKMsg::instanceExists())
      VEKMsg::exit();
    ASSERT_EQ(1, db->DbConnect());
    VEKLocale english(new icu::Locale("en", "US"));
    ASSERT_EQ(0, VEKMsg::init(VEK_CALLTYPE_ROUTINE, "proc", VEKCallId(), nullptr, "NONE", nullptr,
                              static_cast<VEKORXDatabaseDescr*>(db.get()), nullptr, &english));
    ASSERT_EQ(0, VEKMsg::initStatus("KPROG.PROGTAB", VEKCallId(), 1));
  }

  //! Reads and checks the task, then runs the kernel: its status.
  short runKernel(const std::string& settings = "      <ClusSettings/>\n") {
    short rc = 0;
    parameters = std::make_unique<VEKDemoClusteringParameters>(rc, task(settings).c_str(), db.get());
    EXPECT_EQ(0, rc) << VEKMsg::getLastMessageNumber();
    EXPECT_LE(0, parameters->checkParameters());
    VEKHeadedModel* built = nullptr;
    rc = vekDemoClusteringKernel(parameters.get(), &built, VEK_CALLTYPE_ROUTINE);
    model.reset(built);
    return rc;
  }

  //! The phases of the progress rows, each change once.
  std::vector<long> phases() {
    std::vector<long> out;
    SQLHSTMT stmt = nullptr;
    EXPECT_EQ(SQL_SUCCESS, SQLAllocStmt(raw, &stmt));
    EXPECT_EQ(SQL_SUCCESS, SQLExecDirect(stmt, db_test::sql("SELECT KERNELPHASEID FROM KPROG.PROGTAB "
                                                            "WHERE KERNELPHASEID IS NOT NULL"), SQL_NTS));
    SQLINTEGER phase = 0;
    SQLINTEGER indicator = 0;
    SQLBindCol(stmt, 1, SQL_C_LONG, &phase, sizeof phase, &indicator);
    while (SQLFetch(stmt) == SQL_SUCCESS)
      if (out.empty() || out.back() != phase)
        out.push_back(phase);
    SQLFreeStmt(stmt, SQL_DROP);
    return out;
  }

  std::unique_ptr<VEKDemoClusteringParameters> parameters;
  std::unique_ptr<VEKHeadedModel> model;
};

TEST_F(DemographicKernelTest, ThreeGroupsOfATableBecomeAHeadedModelWithThreeClusters) {
  // Rows come at most a few a second: on a clock that moves half a second at every reading, every
  // status update of this short build has room for its row, as those of a long build would.
  SteppingClock<500> slowClock;
  startMessaging();
  ASSERT_EQ(0, runKernel("      <ClusSettings maxNumberOfClusters=\"5\"/>\n"));
  ASSERT_NE(nullptr, model);
  VEKDClusteringResult* result = parameters->getResult();
  ASSERT_NE(nullptr, result->getClusters());
  ASSERT_EQ(3, result->getClusters()->count);
  EXPECT_EQ(1, result->getNbOfPasses());
  for (int g = 0; g < 3; ++g) {
    const VEKDCluster* c = result->getClusters()->items[g];
    EXPECT_STREQ(std::to_string(g + 1).c_str(), c->getName());
    ASSERT_NE(nullptr, c->getCenterVector());
    EXPECT_NEAR(100.0 * g, c->getCenterVector()->get(0), 1.0); // X, continuous
    EXPECT_DOUBLE_EQ(1.0 + 4 * g, c->getCenterVector()->get(1)); // N, discrete
  }
  EXPECT_EQ((std::vector<long>{3050, 3051, 3052, 3056, 3054}), phases());
  // Every row carries the status record as it stands: the quality from the first pass on.
  EXPECT_LE(1, count("SELECT COUNT(*) FROM KPROG.PROGTAB WHERE QUALITYID = 3060 AND KERNELPHASEID = 3056"));
  EXPECT_EQ(0, count("SELECT COUNT(*) FROM KPROG.PROGTAB WHERE QUALITYID = 3060 AND KERNELPHASEID = 3051"));
  EXPECT_LE(1, count("SELECT COUNT(*) FROM KPROG.PROGTAB WHERE MESSAGEID = 3071 AND PARG1 = '1' AND PARG2 = '3'"));

  // The model as the model tool sees it.
  VEKDMemData pmml;
  ASSERT_EQ(0, model->getPMMLInBuffer(pmml));
  const std::string file = dir + "/model.pmml";
  std::ofstream(file, std::ios::binary).write(pmml.data, pmml.length);
  const std::string info = modelInfo(file);
  EXPECT_NE(std::string::npos, info.find("clusters: 3")) << info;
  EXPECT_NE(std::string::npos, info.find("cluster 3: 3")) << info;
  EXPECT_NE(std::string::npos, info.find("distributionBased")) << info;
}

// Settings as users write them, odd ones included, run to a model whose qualities are numbers:
// bounds the wrong way round, outlier treatments that leave a field no value, value weighting of
// a continuous field, scales at the limits of a double.
TEST_F(DemographicKernelTest, OddSettingsRunToAModelOfNumbers) {
  const std::string clus = "      <ClusSettings maxNumberOfClusters=\"5\"/>\n";
  auto usage = [](const std::string& field, const std::string& attributes, const std::string& clusUsage) {
    return "      <FieldUsageEntry field=\"" + field + "\" " + attributes + ">" + clusUsage + "</FieldUsageEntry>\n";
  };
  const struct {
    const char* what;
    std::string settings;
  } cases[] = {
      {"continuous value weighting",
       usage("x", "", "<FieldUsageClus><FieldUsageDemClus valueWeighting=\"prob\"/></FieldUsageClus>") +
           usage("n", "", "<FieldUsageClus><FieldUsageDemClus valueWeighting=\"compLog\"/></FieldUsageClus>")},
      {"continuous information weighting",
       usage("x", "", "<FieldUsageClus><FieldUsageDemClus valueWeighting=\"log\"/></FieldUsageClus>")},
      {"outliers as extremes", usage("x", "outlierTreatment=\"asExtreme\"", "")},
      {"a tiny scale", usage("x", "", "<FieldUsageClus similarityScale=\"1e-300\"/>")},
      {"a huge scale", usage("x", "", "<FieldUsageClus similarityScale=\"1e300\"/>")},
      {"an infinite scale", usage("x", "", "<FieldUsageClus similarityScale=\"inf\"/>")},
      {"a zero weight", usage("a", "weight=\"0\"", "")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    startMessaging();
    ASSERT_LE(0, runKernel(c.settings + clus));
    ASSERT_NE(nullptr, model);
    VEKDClusteringResult* result = parameters->getResult();
    EXPECT_TRUE(result->quality >= 0.0 && result->quality <= 1.0) << result->quality;
    ASSERT_NE(nullptr, result->getClusters());
    for (long i = 0; i < result->getClusters()->count; ++i) {
      const VEKDCluster* cluster = result->getClusters()->items[i];
      EXPECT_TRUE(cluster->quality >= 0.0 && cluster->quality <= 1.0) << cluster->quality;
      for (long k = 0; cluster->getCenterVector() && k < cluster->getCenterVector()->count; ++k)
        EXPECT_TRUE(std::isfinite(cluster->getCenterVector()->get(k))) << k;
    }
  }
}

TEST_F(DemographicKernelTest, AUserSimilarityMatrixReachesTheResultAsItsOwnCopy) {
  startMessaging();
  ASSERT_EQ(0, runKernel("      <FieldUsageEntry field=\"a\" usageType=\"active\">\n"
                         "        <FieldUsageClus similarityMatrix=\"aSim\"/>\n"
                         "      </FieldUsageEntry>\n"
                         "      <CategoryMatrix name=\"aSim\">\n"
                         "        <MiningCategories>a0 a1 a2</MiningCategories>\n"
                         "        <Matrix kind=\"symmetric\" nbRows=\"3\" nbCols=\"3\">\n"
                         "          <Array n=\"1\">1</Array>\n"
                         "          <Array n=\"2\">0.25 1</Array>\n"
                         "          <Array n=\"3\">0 0 1</Array>\n"
                         "        </Matrix>\n"
                         "      </CategoryMatrix>\n"
                         "      <ClusSettings/>\n"));
  ASSERT_NE(nullptr, model);
  // The model that built them is gone: the result's matrices are its own.
  VEKDClusteringResult* result = parameters->getResult();
  ASSERT_NE(nullptr, result->comparisonMatrices);
  ASSERT_EQ(3, result->comparisonMatrices->count); // N, then A and B
  EXPECT_EQ(nullptr, result->comparisonMatrices->get(0));
  EXPECT_EQ(nullptr, result->comparisonMatrices->get(2));
  const VEKSimilarityMatrix* a = result->comparisonMatrices->get(1);
  ASSERT_NE(nullptr, a);
  EXPECT_DOUBLE_EQ(0.25, a->cell(0, 1));
  EXPECT_DOUBLE_EQ(0.25, a->cell(1, 0));
  EXPECT_DOUBLE_EQ(0.0, a->cell(2, 0));
  EXPECT_DOUBLE_EQ(1.0, a->cell(2, 2));
  ASSERT_EQ(3, result->getClusters()->count);
}

TEST_F(DemographicKernelTest, ACancelRequestDuringTheRunIsSeenAtTheNextStatusUpdate) {
  startMessaging();
  test_support::FirstStatusHold hold;
  std::thread canceller([this, &hold] {
    // The run waits at its first status update while the request is written, as the stored
    // procedure writes it: another connection, the same call.
    if (hold.waitUntilHeld()) {
      short rc = 0;
      VEKORXDatabaseDescrCS other(rc, 0, VEKString("TESTDB"));
      other.DbConnect();
      VEKLocale english(new icu::Locale("en", "US"));
      VEKMsg::init(VEK_CALLTYPE_ROUTINE, "proc", VEKCallId(), nullptr, "NONE", nullptr,
                   static_cast<VEKORXDatabaseDescr*>(&other), nullptr, &english);
      VEKMsg::initStatus("KPROG.PROGTAB", VEKCallId(), 0);
      EXPECT_EQ(0, VEKMsg::writeCancelRequest());
      VEKMsg::exit();
      other.DbTerminate();
    }
    hold.release();
  });
  const short rc = runKernel();
  canceller.join();
  EXPECT_EQ(-2, rc);
  EXPECT_EQ(nullptr, model);
  EXPECT_EQ(3180, VEKMsg::getLastMessageNumber());
}

TEST_F(DemographicKernelTest, WithoutMessageFacilityTheKernelGivesNoModel) {
  while (VEKMsg::instanceExists())
    VEKMsg::exit();
  short rc = 0;
  parameters = std::make_unique<VEKDemoClusteringParameters>(rc, task("      <ClusSettings/>\n").c_str(), db.get());
  ASSERT_EQ(0, rc);
  VEKHeadedModel* built = nullptr;
  EXPECT_EQ(-2, vekDemoClusteringKernel(parameters.get(), &built, VEK_CALLTYPE_ROUTINE));
  EXPECT_EQ(nullptr, built);
}

} // namespace

namespace {

// Re-assignment mode on a real table: each record keeps its segment in the model's look-aside
// buffer, so a later pass moves it between segments instead of rebuilding them.
class ReassignmentTest : public DemographicKernelTest {
protected:
  //! Reads the task and runs the model in the given mode over table CLUS: the first negative status.
  short build(int reassign, const std::string& settings = "      <ClusSettings maxNumberOfClusters=\"5\"/>\n") {
    startMessaging();
    short rc = 0;
    parameters = std::make_unique<VEKDemoClusteringParameters>(rc, task(settings).c_str(), db.get());
    if (rc < 0 || parameters->checkParameters() < 0)
      return -2;
    VEKSModelSettings s = vekModelSettingsOf(*parameters);
    s.reassignRecords = reassign;
    s.spoolDirectory = dir.c_str();
    segmentation = std::make_unique<VEKSSegmentationModel>(rc, s);
    if (rc >= 0)
      rc = segmentation->createFirstSegment();
    if (rc >= 0)
      rc = segmentation->doSegmentation();
    if (rc >= 0)
      rc = segmentation->writeResult();
    return rc;
  }
  //! The model's PMML text as the kernel entry would store it.
  std::string pmml() {
    short rc = 0;
    VEKHeadedModel headed(rc, VEK_CALLTYPE_ROUTINE, VEKString("segment"), VEKString::getDefaultLocale(),
                          VEKString::getConverterName(VEKString::getDefaultConverter()), parameters->getResult());
    EXPECT_EQ(0, rc);
    VEKDMemData text;
    EXPECT_EQ(0, headed.getPMMLInBuffer(text));
    return std::string(text.data, text.length);
  }
  //! The stored segment of every record, read back from the look-aside buffer in input order.
  std::vector<long> storedSegments() {
    std::vector<long> out;
    VEKLookasideBuffer* buffer = segmentation->getLookasideBuffer();
    EXPECT_NE(nullptr, buffer);
    if (buffer == nullptr || buffer->rewind() < 0)
      return out;
    while (buffer->getNextRecord()) {
      double segment = -9.0;
      EXPECT_TRUE(segmentation->getRecordStateField()->getCurrentValue(segment));
      out.push_back(static_cast<long>(segment));
    }
    return out;
  }
  void TearDown() override {
    segmentation.reset();
    DemographicKernelTest::TearDown();
  }
  std::unique_ptr<VEKSSegmentationModel> segmentation;
};

TEST_F(ReassignmentTest, WhereNoRecordMovesTheModelIsTheDefaultModesModel) {
  ASSERT_EQ(0, build(0));
  const std::string rebuilt = pmml();
  EXPECT_EQ(nullptr, segmentation->getLookasideBuffer());
  EXPECT_EQ(nullptr, segmentation->getJoinedCounts());
  ASSERT_EQ(0, build(1));
  EXPECT_EQ(rebuilt, pmml());
  // Every record joined once and none left: the counters are the segments' sizes.
  const VEKArray<long>* joined = segmentation->getJoinedCounts();
  const VEKArray<long>* left = segmentation->getLeftCounts();
  ASSERT_NE(nullptr, joined);
  ASSERT_NE(nullptr, left);
  ASSERT_EQ(5, joined->count); // one entry per possible segment
  const auto& segments = segmentation->getSegments();
  ASSERT_EQ(3u, segments.size());
  for (size_t i = 0; i < segments.size(); ++i) {
    EXPECT_EQ(40, joined->items[i]) << i;
    EXPECT_EQ(0, left->items[i]) << i;
  }
  // The groups take turns in the table: record i belongs to group i % 3, which is segment i % 3.
  const std::vector<long> stored = storedSegments();
  ASSERT_EQ(120u, stored.size());
  for (size_t i = 0; i < stored.size(); ++i)
    EXPECT_EQ(static_cast<long>(i % 3), stored[i]) << i;
}

TEST_F(ReassignmentTest, RecordsThatMoveLeaveOneSegmentAndJoinAnother) {
  // One numeric field whose values drift: the first records open segments that later records pull
  // away, so the final pass finds records that fit another segment better than their own.
  run("DELETE FROM CLUS");
  std::string values;
  for (int i = 0; i < 200; ++i) {
    const double x = (i % 2 == 0 ? 0.0 : 40.0) + 0.3 * i;
    values += std::string(values.empty() ? "" : ", ") + "('a', 'b', " + std::to_string(x) + ", 1)";
  }
  run("INSERT INTO CLUS VALUES " + values);
  const std::string settings = "      <FieldUsageEntry field=\"a\" usageType=\"supplementary\"/>\n"
                               "      <FieldUsageEntry field=\"b\" usageType=\"supplementary\"/>\n"
                               "      <FieldUsageEntry field=\"n\" usageType=\"supplementary\"/>\n"
                               "      <ClusSettings maxNumberOfClusters=\"4\"/>\n";
  ASSERT_EQ(0, build(1, settings));
  const VEKArray<long>* joined = segmentation->getJoinedCounts();
  const VEKArray<long>* left = segmentation->getLeftCounts();
  ASSERT_NE(nullptr, joined);
  long moves = 0;
  const auto& segments = segmentation->getSegments();
  for (size_t i = 0; i < segments.size(); ++i) {
    moves += left->items[i];
    // What joined a segment and did not leave it again is in it.
    EXPECT_EQ(segments[i]->getRecordCount(), joined->items[i] - left->items[i]) << i;
  }
  EXPECT_GT(moves, 0) << "the data should make records move";
  // Every record's stored segment is the segment it ended in.
  const std::vector<long> stored = storedSegments();
  ASSERT_EQ(200u, stored.size());
  std::vector<long> members(segments.size(), 0);
  for (long s : stored) {
    ASSERT_TRUE(s >= 0 && s < static_cast<long>(segments.size())) << s;
    ++members[static_cast<size_t>(s)];
  }
  for (size_t i = 0; i < segments.size(); ++i)
    EXPECT_EQ(segments[i]->getRecordCount(), members[i]) << i;
}

} // namespace
