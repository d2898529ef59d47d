// The neural clustering kernel on its own: open, fetch, rewind and free around one network, a model
// with one cluster, a refused row between good ones, and handles that hold less than a network.
#include <random>

#include "scoring/neuralclus/neuralclus_kernel.h"
#include "scoring/neuralclus/tests/neuralclus_test_support.h"

namespace {

using neuralclus_test::cluster;
using neuralclus_test::memoryOf;
using neuralclus_test::Model;
using neuralclus_test::row;

// Drives the kernel's typed calls with models built as text and checks the record, the messages
// and the handle after each step. The fixture holds the model text and one handle: a test opens
// through open(), fetches rows from that handle, and TearDown frees what is left, also after a
// failed open. Handles made outside open() are freed by their own test. The final test only reads
// the kernel table's row.
class NeuralClusKernelTest : public neuralclus_test::KohonenTest {
protected:
  void TearDown() override {
    EXPECT_EQ(vekNeuralModelFree(handle), 0);
    KohonenTest::TearDown();
  }
  short open(const std::string& pmml) {
    // Kept in the fixture so that the document lives as long as the handle, not just for this
    // call.
    text = pmml;
    VEKLangContext context;
    return vekNeuralClusOpen(memoryOf(text), nullptr, &context, &handle);
  }
  std::string text;
  VEKNeuralClusHandle* handle = nullptr;
};

TEST_F(NeuralClusKernelTest, RowsAreScoredOneAfterTheOtherAndARefusedRowChangesNothing) {
  ASSERT_EQ(open(Model().text()), 0);
  EXPECT_EQ(handle->result.clusterId1Set + handle->result.quality1Set, 0);
  VEKModelAssignedCluster* result = nullptr;
  // X 5 and C b give the activations (0.5, 0, 1, 0). Their squared distance to the second centre
  // is 0.25 + 1 + 1 = 2.25, so the first cluster wins with 0.5.
  ASSERT_EQ(vekNeuralClusFetch(handle, row({{"X", "5"}, {"C", "b"}}).c_str(), &result), 0);
  ASSERT_EQ(result, &handle->result);
  EXPECT_EQ(result->clusterId1, 1);
  EXPECT_EQ(result->score1, 0.5);
  // Row X 10, C a: (1, 1, 0, 0) is the second centre.
  ASSERT_EQ(vekNeuralClusFetch(handle, row({{"X", "10"}, {"C", "a"}}).c_str(), &result), 0);
  EXPECT_EQ(result->clusterId1, 2);
  EXPECT_EQ(result->score1, 0.0);
  EXPECT_EQ(result->quality1, 1.0);
  const std::map<long, double> qualities = result->qualities;

  // A fresh null pointer, because result already points at the record and could not show whether
  // the refused fetch wrote it.
  VEKModelAssignedCluster* untouched = nullptr;
  EXPECT_EQ(vekNeuralClusFetch(handle, "no row document", &untouched), -2);
  EXPECT_EQ(untouched, nullptr);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 4483);
  // The record still describes the second row, since the fetch returns before clusters are
  // assigned.
  EXPECT_EQ(handle->result.clusterId1, 2);
  EXPECT_EQ(handle->result.qualities, qualities);
  EXPECT_EQ(vekNeuralClusRewind(handle), 0);
  ASSERT_EQ(vekNeuralClusFetch(handle, row({{"X", "5"}, {"C", "b"}}).c_str(), &result), 0);
  EXPECT_EQ(result->clusterId1, 1);
  EXPECT_EQ(result->qualities.size(), 2u);
}

TEST_F(NeuralClusKernelTest, AOneClusterModelReportsNoSecondCluster) {
  Model m;
  m.clusters = cluster("only", "0.5 0 0.5 0.5");
  ASSERT_EQ(open(m.text()), 0);
  VEKModelAssignedCluster* result = nullptr;
  ASSERT_EQ(vekNeuralClusFetch(handle, row({{"X", "5"}, {"C", "b"}}).c_str(), &result), 0);
  EXPECT_EQ(result->clusterId1, 1);
  EXPECT_EQ(result->clusterId2Set + result->score2Set, 0);
  EXPECT_EQ(result->confidenceSet, 1);
  // Without a second cluster the confidence is still set, and it is the very same double as the
  // best cluster's quality.
  EXPECT_EQ(result->confidence, result->quality1);
  EXPECT_EQ(result->qualities.size(), 1u);
  // The result string has no second cluster.
  char buffer[512];
  const std::string text = vekModelAssignedClusterSerializeInto(result, buffer);
  EXPECT_EQ(text.find("ClusID2"), std::string::npos) << text;
  EXPECT_NE(text.find("<ClusID1>1</ClusID1>"), std::string::npos) << text;
}

TEST_F(NeuralClusKernelTest, AFailedOpenLeavesItsHandleToBeFreed) {
  Model m;
  // Two coordinates against the model's four neurons: loading fails only after the network object
  // exists, which is why the handle below holds one.
  m.clusters += cluster("short", "0 0", 2);
  EXPECT_EQ(open(m.text()), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 4475);
  ASSERT_NE(handle, nullptr);
  EXPECT_NE(handle->network, nullptr);
  EXPECT_EQ(vekNeuralModelFree(static_cast<VEKNeuralClusHandle*>(nullptr)), 0);
  // A handle whose network could not be made is freed as well, and refuses to score.
  auto* bare = new VEKNeuralClusHandle();
  VEKModelAssignedCluster* result = nullptr;
  // The missing network is noticed before the row is looked at, so the row's content does not
  // matter here.
  EXPECT_EQ(vekNeuralClusFetch(bare, "<row/>", &result), -2);
  EXPECT_EQ(vekNeuralClusRewind(bare), -2);
  EXPECT_EQ(vekNeuralModelFree(bare), 0);
}

TEST_F(NeuralClusKernelTest, MutatedModelsAreRefusedOrScoreRows) {
  // Pieces that make the reader's counts and lookups meet their limits.
  const char* const kPieces[] = {"<Cluster name=\"x\"><Array n=\"4\">1 1 1 1</Array></Cluster>",
                                 "<Array n=\"1000000000\">1</Array>", "<ClusteringField field=\"C\"/>",
                                 "<DerivedField><NormDiscrete field=\"C\" value=\"d\"/></DerivedField>",
                                 "<PMML version=\"1.1\">", "<euclidean/>", "compareFunction=\"delta\" ",
                                 "<Application name=\"Zel\"/>", "\"", "<", "&amp;", "1e308", "nan"};
  const std::string model = Model().text();
  const std::string rowText = row({{"X", "5"}, {"C", "b"}});
  // The fixed seed gives the same mutations on each run, so a failure can be repeated.
  std::mt19937 rng(67);
  int opened = 0;
  for (int i = 0; i < 400; ++i) {
    const std::string mutated = mutatedText(rng, model, kPieces, sizeof kPieces / sizeof *kPieces);
    VEKMsg::resetMessage();
    // Frees the handle of the round before, whether its open succeeded or failed, because open
    // overwrites the only pointer to it. The first round frees null, and TearDown takes the last
    // handle.
    EXPECT_EQ(vekNeuralModelFree(handle), 0);
    handle = nullptr;
    const short status = open(mutated);
    ASSERT_TRUE(status == 0 || status == -2) << mutated;
    if (status != 0)
      continue;
    ++opened;
    VEKModelAssignedCluster* result = nullptr;
    // A model that opens has to score this row, however odd the mutation; refusing is allowed only
    // at open.
    ASSERT_EQ(vekNeuralClusFetch(handle, rowText.c_str(), &result), 0) << mutated;
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->clusterId1Set, 1) << mutated;
    EXPECT_LE(result->qualities.size(), 2u) << mutated;
  }
  // Without this the test would also pass if every mutation were refused and no row were ever
  // scored.
  EXPECT_GT(opened, 0);
}

TEST(NeuralClusKernelRowTest, TheKernelServesNeuralClusteringModelsWithClusterRecords) {
  EXPECT_EQ(kVEKNeuralClusKernel.resultType, VEK_RT_NEURAL_CLUSTERING);
  EXPECT_EQ(kVEKNeuralClusKernel.recordKind, VEK_RECORD_ASSIGNED_CLUSTER);
}

} // namespace
