// Tests of headed models made from results: the clustering model of a kernel-like result goes into
// a DM_CLUSTERINGMODEL column of a fresh database file and is read back with its kind, class and
// clusters; the header information of a new model comes from the result, not from a scan.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "db/records/tests/orx_fixture.h"
#include "results/model/headed_model.h"
#include "results/tests/clustering_test_support.h"
#include "results/tests/model_tool_support.h"
#include "xmldoc/model_locator.h"

namespace {

std::unique_ptr<VEKHeadedModel> modelOf(short& rc, VEKDClusteringResult& result) {
  VEKLocale english(new icu::Locale("en", "US"));
  return std::make_unique<VEKHeadedModel>(rc, VEK_CALLTYPE_ROUTINE, "proc", english, "", &result);
}

//! Asserts the clustering answers of a model: type, class and the three cluster names.
void expectClusters(VEKHeadedModel& m) {
  VEK_ResultType type = VEK_RT_NONE;
  EXPECT_EQ(m.getType(type), 0);
  EXPECT_EQ(type, VEK_RT_DEMOGRAPHIC_CLUSTERING);
  VEKString text;
  int missing = 1;
  EXPECT_EQ(m.getClusteringModelType(text, missing), 0);
  EXPECT_STREQ(text.c_str(), "distributionBased");
  long number = 0;
  EXPECT_EQ(m.getNumberOfClusters(number, missing), 0);
  EXPECT_EQ(number, 3);
  for (long id = 1; id <= 3; ++id) {
    EXPECT_EQ(m.getClusterName(id, text, missing), 0);
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(std::string(text.c_str()), std::to_string(id));
  }
  EXPECT_EQ(m.getName(text, missing), 0);
  EXPECT_STREQ(text.c_str(), "clusters");
}

class ClusteringModelRowTest : public records_test::OrxTest {
protected:
  ClusteringFixture fixture;
};

TEST_F(ClusteringModelRowTest, ClusteringResultIsStoredAndReadBack) {
  short rc = 0;
  VEKDClusteringResult result(rc, "clusters", "r.txt");
  fixture.fill(result);
  auto model = modelOf(rc, result);
  ASSERT_EQ(rc, 0);
  expectClusters(*model);
  double version = 0;
  EXPECT_EQ(model->getPMMLVersion(version), 0);
  EXPECT_DOUBLE_EQ(version, 2.0);
  short fieldsRc = 0;
  const std::vector<VEKPMMLFieldInfo>& fields = model->getMiningFields(fieldsRc);
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_STREQ(fields[0].name.c_str(), "AGE");
  EXPECT_EQ(fields[0].usage, -1);
  EXPECT_STREQ(fields[1].name.c_str(), "SIZE");

  run("CREATE DISTINCT TYPE DM_CLUSTERINGMODEL AS BLOB(10M) WITH COMPARISONS");
  run("CREATE TABLE CLUSTERS (ID VARCHAR(40) NOT NULL, MODEL DM_CLUSTERINGMODEL)");
  VEKXMLModelLocator locator;
  locator.setTableName("CLUSTERS");
  locator.setModelCol("MODEL");
  locator.setIdCol("ID");
  locator.setId("segments");
  ASSERT_GT(model->copyHeadedModelIntoDb(db.get(), &locator), 0);

  VEKLocale english(new icu::Locale("en", "US"));
  VEKHeadedModel back(rc, VEK_CALLTYPE_ROUTINE, "proc", english, "", db.get(), &locator);
  ASSERT_EQ(rc, 0);
  expectClusters(back);

  // The stored text is the document the result writes.
  VEKDMemData pmml;
  ASSERT_EQ(back.getPMMLInBuffer(pmml), 0);
  std::string stored(static_cast<const char*>(pmml.data), static_cast<size_t>(pmml.length));
  EXPECT_NE(stored.find("<ClusteringModel modelName=\"clusters\""), std::string::npos);
  EXPECT_NE(stored.find("<Extension name=\"Cluster\">"), std::string::npos);

  // The model tool shows the stored model.
  TempDir dir("clusmodel");
  const std::string file = dir.file("clusters.model");
  ASSERT_GT(back.copyHeadedModelIntoFile(file.c_str()), 0);
  const std::string shown = modelInfo(file);
  for (const char* expected : {"10", "clusters", "distributionBased", "cluster 3"})
    EXPECT_NE(shown.find(expected), std::string::npos) << expected << " in\n" << shown;
}

TEST_F(ClusteringModelRowTest, CenterBasedResultGivesItsClass) {
  short rc = 0;
  VEKDClusteringResult result(rc, "neural", "r.txt");
  ASSERT_EQ(fixture.fields.initialize(result), 0);
  result.setResultType(VEK_RT_NEURAL_CLUSTERING);
  auto model = modelOf(rc, result);
  ASSERT_EQ(rc, 0);
  VEKString text;
  int missing = 1;
  EXPECT_EQ(model->getClusteringModelType(text, missing), 0);
  EXPECT_STREQ(text.c_str(), "centerBased");
  long number = -1;
  EXPECT_EQ(model->getNumberOfClusters(number, missing), 0);
  EXPECT_EQ(number, 0);
}

// A result that cannot be written as a model (a centre that is no number) fails the model with the
// writer's own message, which names what is wrong, and not with a message that says nothing of it.
TEST_F(ClusteringModelRowTest, AResultThatCannotBeWrittenKeepsItsMessage) {
  short rc = 0;
  VEKDClusteringResult result(rc, "clusters", "r.txt");
  fixture.fill(result);
  VEKArray<double> centre(0.0, 2);
  centre.add(1.0);
  centre.add(HUGE_VAL);
  result.getClusters()->items[0]->setCenterVector(&centre);
  auto model = modelOf(rc, result);
  EXPECT_LT(rc, 0);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2084);
  EXPECT_STREQ(VEKMsg::getLastMessageArg2().c_str(), "cluster centers");
}

// A result whose text is 20,000 elements of about a hundred bytes, counting the elements it wrote.
class LongResult : public VEKDClusteringResult {
public:
  using VEKDClusteringResult::VEKDClusteringResult;
  short writeResultXML(VEKUXMLostream& out) override {
    out.startElem("PMML");
    // As the writers do between parts: a failed stream ends the text.
    for (written = 0; written < kElements && out.getStatus() >= 0; ++written) {
      out.startElem("Element");
      out.writeAttr("text", std::string(90, 'a' + written % 26).c_str());
      out.closeElemEmpty("Element");
    }
    out.endElem("PMML");
    return static_cast<short>(out.getStatus());
  }
  static constexpr long kElements = 20000;
  long written = 0;
};

// A check that stops the writing at its first look, as a cancelled build's does.
short stopAtOnce() { return -7; }

// A stop while the text is written leaves the writer where it stands instead of letting it walk the
// rest of the result (a large tree's nodes took a second more): the model is not made, its status is
// the check's answer, and the writer wrote little more than the first piece of text.
TEST_F(ClusteringModelRowTest, AStopWhileTheTextIsWrittenEndsTheWriter) {
  short rc = 0;
  LongResult result(rc, "clusters", "r.txt");
  ASSERT_GE(rc, 0);
  {
    VEKModelWriteWatch watch(&stopAtOnce);
    auto model = modelOf(rc, result);
    EXPECT_EQ(rc, -7);
  }
  EXPECT_GT(result.written, 0);
  EXPECT_LT(result.written, LongResult::kElements / 4) << "the writer went on after the stop";
  // Without a check the same text is written whole.
  rc = 0;
  auto model = modelOf(rc, result);
  EXPECT_EQ(result.written, LongResult::kElements);
}

}  // namespace
