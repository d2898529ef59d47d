// Tests of the clustering result: cluster registration by use mode, the setters' checks, and the
// clustering result text written, read back (current, 2.0 and older headerless forms) and written
// again unchanged.
#include <cmath>
#include <cstdio>
#include <limits>
#include <fstream>

#include "results/tests/clustering_test_support.h"

namespace {

// Each test gets its own fixture object from the framework, so field values and statistics that
// one test's fill leaves behind do not reach the next. The round trip tests share one pattern:
// fill a result, turn it into text, read the text into a second result and compare that result's
// text with the first.
class ClusteringResultTest : public MessageInstanceTest {
protected:
  ClusteringFixture fixture;

  // Both sides of a round trip go through this method, so they are written with the same 16 digits
  // and can be compared as strings. The status goes to rc because the method returns the text;
  // callers check it separately.
  static std::string text(VEKDClusteringResult& result, short& rc) {
    std::ostringstream out;
    out.precision(16);
    rc = result.writeResultsText(out);
    return out.str();
  }
};

TEST_F(ClusteringResultTest, UseModesDecideTheLists) {
  VEKDClusteringResult result;
  ASSERT_EQ(fixture.fields.initialize(result), 0);
  short rc = -1;
  // The constructor itself enters the cluster in the lists of the result it is given; no further
  // call adds it.
  auto* both = new VEKDCluster(rc, "a", &result, VEK_CU_BOTH);
  auto* model = new VEKDCluster(rc, "b", &result, VEK_CU_MODEL);
  auto* final = new VEKDCluster(rc, "c", &result, VEK_CU_FINAL_PASS);
  ASSERT_EQ(rc, 0);
  ASSERT_NE(result.getClusters(), nullptr);
  // Cluster "a" stands in both lists, so each list has two entries, yet the partition count is 3
  // and not 4: a cluster with both uses counts once.
  ASSERT_EQ(result.getClusters()->count, 2);
  EXPECT_EQ(result.getClusters()->items[0], both);
  EXPECT_EQ(result.getClusters()->items[1], model);
  ASSERT_EQ(result.getFinalPassClusters()->count, 2);
  EXPECT_EQ(result.getFinalPassClusters()->items[1], final);
  EXPECT_EQ(result.getPartitionCount(), 3);
  EXPECT_DOUBLE_EQ(result.getApplicationVersion(), 8.1);
  // A cluster made without a result belongs to none, so the count stays at 3.
  VEKDCluster loose;
  EXPECT_EQ(result.getPartitionCount(), 3);
}

TEST_F(ClusteringResultTest, SettersCheckTheirArguments) {
  short rc = 0;
  VEKDClusteringResult result(rc, "model", "r.txt");
  ASSERT_EQ(fixture.fields.initialize(result), 0);
  // Four final pass clusters are set against the 3 by 3 matrix below, so that its size cannot
  // match.
  for (int i = 0; i < 4; ++i)
    new VEKDCluster(rc, "x", &result, VEK_CU_FINAL_PASS);
  EXPECT_EQ(result.setNbOfPasses(0), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2079);
  EXPECT_EQ(result.setNbOfPasses(3), 0);
  // A matrix without rows has a message of its own, 2080, apart from 2081 for a size that differs
  // from the number of clusters.
  EXPECT_EQ(result.setClusterSimilarities(VEKMatrix<double>()), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2080);
  VEKMatrix<double> three(rc, 3, 3, 0.0, 1);
  EXPECT_EQ(result.setClusterSimilarities(three), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2081);
  // Neither refused matrix was stored: the result still holds one without rows.
  EXPECT_EQ(result.getClusterSimilarities().getNbRows(), 0);
  // The 2 gives no elements, so this array has a count of 0. The setter treats it as no weights,
  // and the getter returns null.
  VEKArray<double> empty(0.0, 2);
  result.setContFieldWeights(&empty);
  EXPECT_EQ(result.getContFieldWeights(), nullptr);

  // Without clusters there is no number to compare with, so the matrix refused above is accepted.
  VEKDClusteringResult noClusters;
  EXPECT_EQ(noClusters.setClusterSimilarities(three), 0);
}

TEST_F(ClusteringResultTest, TextRoundTripIsIdentical) {
  short rc = 0;
  VEKDClusteringResult result(rc, "clusters", "r.txt");
  fixture.fill(result);
  std::string first = text(result, rc);
  ASSERT_EQ(rc, 0) << VEKMsg::getLastMessage().c_str();
  EXPECT_NE(first.find("VEK-CLUSTERING-RESULTS 6.2\n"), std::string::npos);
  EXPECT_NE(first.find("weighting-flags\n"), std::string::npos);

  std::istringstream in(first);
  VEKDClusteringResult copy(rc, in, "r.txt");
  ASSERT_EQ(rc, 0) << VEKMsg::getLastMessage().c_str();
  EXPECT_EQ(copy.getResultType(), VEK_RT_DEMOGRAPHIC_CLUSTERING);
  ASSERT_NE(copy.getClusters(), nullptr);
  // The fixture makes three clusters for the model and three others for the final pass. None has
  // both uses, so each list must come back with 3 and not 6.
  EXPECT_EQ(copy.getClusters()->count, 3);
  EXPECT_EQ(copy.getFinalPassClusters()->count, 3);
  EXPECT_EQ(copy.getNbOfPasses(), 2);
  EXPECT_DOUBLE_EQ(copy.getAuxiliaryValue(), 3.5);
  EXPECT_DOUBLE_EQ(copy.quality, 0.375);
  // The fixture sets entries off the diagonal to 0.25 * (i + j), here 0.25 * (2 + 3) = 1.25.
  EXPECT_DOUBLE_EQ(copy.getClusterSimilarities().getValue(2, 3), 1.25);
  // The fixture sets no continuous qualities on the result, and an absent array must come back as
  // null, not as an empty one.
  EXPECT_EQ(copy.getContFieldCondorcetValues(), nullptr);
  EXPECT_DOUBLE_EQ(copy.getClusters()->items[1]->quality, 0.5);
  EXPECT_EQ(copy.getDiscrValueWeightingTypes()->items[0], VEK_WT_PROB);
  // A present empty array stays present (the clusters' continuous qualities).
  ASSERT_NE(copy.getClusters()->items[0]->getContFieldCondorcetValues(), nullptr);
  EXPECT_EQ(copy.getClusters()->items[0]->getContFieldCondorcetValues()->count, 0);
  // Comparing the whole text also covers the values that have no check of their own above.
  EXPECT_EQ(text(copy, rc), first);
}

// Reals at their limits in the array lines: non-finite values, the largest double (16 digits round
// it beyond the range), a negative zero and a tiny value read back and are written again unchanged.
TEST_F(ClusteringResultTest, RealsAtTheirLimitsSurviveTheText) {
  short rc = 0;
  VEKDClusteringResult result(rc, "clusters", "r.txt");
  fixture.fill(result);
  // The largest double, 1.7976931348623157e308, becomes 1.797693134862316e308 at 16 digits, which
  // a plain conversion turns into infinity. The reader must return the finite maximum, or it could
  // not be told from the infinity in the second place.
  const double limits[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::max(),
                           -std::numeric_limits<double>::max(), -0.0, 1e-300};
  VEKArray<double> values(0.0, 8);
  for (double v : limits)
    values.add(v);
  ASSERT_EQ(result.setContFieldCondorcetValues(&values), 0);
  std::string first = text(result, rc);
  ASSERT_EQ(rc, 0);

  std::istringstream in(first);
  VEKDClusteringResult copy(rc, in, "r.txt");
  ASSERT_EQ(rc, 0) << VEKMsg::getLastMessage().c_str();
  const VEKArray<double>* back = copy.getContFieldCondorcetValues();
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->count, 7) << first;
  // NaN is unequal even to itself, so it needs this check, and the loop starts at 1.
  EXPECT_TRUE(std::isnan(back->items[0]));
  for (int i = 1; i < 7; ++i) {
    EXPECT_EQ(back->items[i], limits[i]) << i;
    // -0.0 == 0.0 is true, so the comparison above would miss a lost sign.
    EXPECT_EQ(std::signbit(back->items[i]), std::signbit(limits[i])) << i;
  }
  // What follows the line is read as before.
  EXPECT_EQ(copy.getClusters()->count, 3);
  EXPECT_EQ(text(copy, rc), first);
}

TEST_F(ClusteringResultTest, ResultFileIsReadBackWithItsTrailingText) {
  TempDir dir("clusres");
  std::string file = dir.file("clusters.res");
  short rc = 0;
  {
    VEKDClusteringResult result(rc, "clusters", file.c_str());
    fixture.fill(result);
    std::ofstream out(file, std::ios::binary);
    out.precision(16);
    ASSERT_EQ(result.writeResultsText(out), 0);
    out << "\ntrailing words\n";
  }
  // With a file name alone the constructor reads that file; with a result name as well, as above,
  // it starts a new result.
  VEKDClusteringResult copy(rc, file.c_str());
  ASSERT_EQ(rc, 0) << VEKMsg::getLastMessage().c_str();
  EXPECT_EQ(copy.getClusters()->count, 3);
  ASSERT_NE(copy.getTrailingText(), nullptr);
  EXPECT_NE(std::string(copy.getTrailingText()).find("trailing words"), std::string::npos);

  VEKDClusteringResult missing(rc, (file + ".none").c_str());
  EXPECT_EQ(rc, -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2038);
}

TEST_F(ClusteringResultTest, OlderVersionsAreRead) {
  short rc = 0;
  VEKDClusteringResult result(rc, "clusters", "r.txt");
  fixture.fill(result);
  std::string current = text(result, rc);

  // Version 2.0 has no weighting section: the matrix follows the body directly.
  std::string v20 = current;
  // The replacement is as long as the original, so only the version changes and not the layout.
  v20.replace(v20.find(" 6.2\n"), 5, " 2.0\n");
  size_t from = v20.find("weighting-flags\n");
  size_t to = v20.find("\n3 3 1\n");
  // The cut runs up to and including the line end before "3 3 1", so the matrix's size line again
  // starts a line of its own.
  v20.erase(from, to + 1 - from);
  std::istringstream in20(v20);
  VEKDClusteringResult old(rc, in20, "r.txt");
  ASSERT_EQ(rc, 0) << VEKMsg::getLastMessage().c_str();
  EXPECT_DOUBLE_EQ(old.getApplicationVersion(), 2.0);
  EXPECT_EQ(old.getDiscrFieldWeights(), nullptr);
  EXPECT_EQ(old.getNbOfPasses(), 2);
  EXPECT_EQ(old.getClusters()->count, 3);

  // "10.0" compares smaller than "2.0" byte by byte: no weighting section, current version.
  std::string v10 = v20;
  // The text is built from v20, so it already lacks the weighting section that a reader of this
  // version must not look for.
  v10.replace(v10.find(" 2.0\n"), 5, " 10.0\n");
  std::istringstream in10(v10);
  VEKDClusteringResult ten(rc, in10, "r.txt");
  ASSERT_EQ(rc, 0) << VEKMsg::getLastMessage().c_str();
  EXPECT_DOUBLE_EQ(ten.getApplicationVersion(), 6.2);
  EXPECT_EQ(ten.getDiscrFieldWeights(), nullptr);
  EXPECT_EQ(ten.getNbOfPasses(), 2);

  // A per-cluster line with the quality only: use mode 0, both lists.
  std::string noMode = current;
  // The last line with quality 0.5 and use mode 2 belongs to the third model cluster; final pass
  // clusters have quality 0.
  size_t line = noMode.rfind(" 0.5 2\n");
  ASSERT_NE(line, std::string::npos);
  noMode.replace(line, 7, " 0.5\n");
  std::istringstream inNoMode(noMode);
  VEKDClusteringResult both(rc, inNoMode, "r.txt");
  ASSERT_EQ(rc, 0) << VEKMsg::getLastMessage().c_str();
  EXPECT_EQ(both.getClusters()->count, 3);
  // The changed cluster joins the three of the final pass, 3 + 1 = 4, and stays in the model list,
  // which keeps its 3.
  EXPECT_EQ(both.getFinalPassClusters()->count, 4);
}

TEST_F(ClusteringResultTest, HeaderlessFormNeedsAKnownVersion) {
  short rc = 0;
  std::istringstream bad("VEK-CLUSTERING-RESULTS 3.0\n");
  VEKDClusteringResult result(rc, bad, "r.txt");
  EXPECT_EQ(rc, -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2002);
  // The refused version 3.0 is not taken over; the result keeps the 8.1 it starts with.
  EXPECT_DOUBLE_EQ(result.getApplicationVersion(), 8.1);
}

}  // namespace
