// Tests of the prediction result text: the written text against a golden file and read back into
// the same members and regions, the files of versions 1.0, 2.0 and 6.1 as older writers left them,
// the optional parts of the model lines, the predicted field and quantile setters, and damaged
// input, which must give messages and never crash.
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>

#include <unistd.h>

#include "results/tests/prediction_test_support.h"

namespace {

class PredictionResultTest : public MessageInstanceTest {
protected:
  PredictionFixture fixture;

  // Returns what was written even when writing fails; rc tells whether the text is complete.
  static std::string text(VEKDPredictionResult& result, short& rc) {
    std::ostringstream out;
    rc = result.writeResultsText(out);
    return out.str();
  }
  static std::string fixtureText(const char* name) {
    return readFile(std::string(VEK_RESULTS_FIXTURES) + "/" + name);
  }
  // The index must be below the partition count and the partition must be a VEKDRegion, since the
  // result of the cast is dereferenced unchecked.
  static const VEKDRegion& region(const VEKDPredictionResult& result, long i) {
    return *dynamic_cast<const VEKDRegion*>(result.getPartitions()->get(i));
  }
  //! The two reals agree to 16 significant digits, as the text carries them.
  static bool same(double a, double b) { return std::fabs(a - b) <= 1e-15 * std::fabs(b); }
  // A null array and an empty one both become an empty vector, so tests that care about the
  // difference compare the pointer with nullptr as well.
  template <class T>
  static std::vector<T> items(const VEKArray<T>* a) {
    return a ? std::vector<T>(a->items, a->items + a->count) : std::vector<T>();
  }
};

TEST_F(PredictionResultTest, TextMatchesGoldenAndReadsBackUnchanged) {
  short rc = 0;
  VEKDPredictionResult result(rc, "rbf", "r.txt", 7);
  fixture.fill(result);
  const std::string written = text(result, rc);
  ASSERT_EQ(rc, 0) << VEKMsg::getLastMessage().c_str();
  // The variable names a directory that receives the current text. It is written before the
  // comparison, so a new golden file can be made while the old one still fails; binary mode keeps
  // the line breaks as they are.
  if (const char* out = std::getenv("VEK_WRITE_GOLDEN"))
    std::ofstream(std::string(out) + "/prediction_result.txt", std::ios::binary) << written;
  EXPECT_EQ(written, golden("prediction_result.txt"));

  std::istringstream in(written);
  // The copy is built from the text alone; whatever matches below has passed through the written
  // form.
  VEKDPredictionResult copy(rc, in, "r.txt");
  ASSERT_EQ(rc, 0) << VEKMsg::getLastMessage().c_str();
  EXPECT_EQ(copy.getResultType(), VEK_RT_RBF_PREDICTION);
  EXPECT_DOUBLE_EQ(copy.getApplicationVersion(), 6.1);
  EXPECT_EQ(copy.modelCode, 7);
  // 1/7 has no exact decimal form of 16 digits, so it is compared with a tolerance. Values such as
  // 2.75 or 0.0625 * i are exact in binary and short in decimal, and are compared for equality.
  EXPECT_TRUE(same(copy.modelFigures[1], 1.0 / 7.0));
  EXPECT_EQ(copy.modelCount, 3);
  EXPECT_EQ(copy.predictedValueCount, 2);
  EXPECT_EQ(copy.auxCount1, 4);
  EXPECT_EQ(copy.auxCount2, 5);
  EXPECT_STREQ(copy.getPredictedFieldName(), "COLOR");
  EXPECT_EQ(copy.meanPredictedValue, 2.75);
  EXPECT_EQ(items(copy.auxIndexes1.get()), (std::vector<long>{1, 2, 3}));
  // The text keeps an absent array apart from an empty one: auxIndexes2 comes back null, while
  // auxReals comes back with count 0 and its default of 7.5.
  EXPECT_EQ(copy.auxIndexes2, nullptr);
  ASSERT_NE(copy.auxReals, nullptr);
  EXPECT_EQ(copy.auxReals->count, 0);
  EXPECT_EQ(copy.auxReals->defaultValue, 7.5);
  ASSERT_EQ(copy.quantileValues->count, 3);
  EXPECT_TRUE(same(copy.quantileValues->items[2], 1e-20));
  EXPECT_EQ(copy.quantileAux, nullptr);
  EXPECT_FALSE(copy.categoricalPredictedValues);
  ASSERT_EQ(copy.getPartitionCount(), 4);
  // The regions keep their stored order, and the name is independent of the position: the fourth
  // region is called "10".
  const char* names[] = {"1", "2", "3", "10"};
  for (long i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const VEKDRegion& r = region(copy, i);
    EXPECT_STREQ(r.getName(), names[i]);
    EXPECT_EQ(r.kind, region(result, i).kind);
    EXPECT_TRUE(same(r.weight, 1.0 / (i + 3)));
    EXPECT_EQ(r.parentName, region(result, i).parentName);
    EXPECT_EQ(r.normalizedError, 0.0625 * i);
    EXPECT_EQ(r.getFrequency(), region(result, i).getFrequency());
  }
  ASSERT_EQ(region(copy, 0).centers->count, 2);
  EXPECT_TRUE(same(region(copy, 0).centers->items[1], 2.0 / 3.0));
  EXPECT_EQ(region(copy, 0).coVariances, nullptr);
  EXPECT_EQ(region(copy, 1).coVariances->defaultValue, 0.75);
  // Writing the copy again must give the same bytes, which also covers members not compared one by
  // one above.
  EXPECT_EQ(text(copy, rc), written);
}

TEST_F(PredictionResultTest, FilesOfEveryVersionAreRead) {
  // A quantile count of -1 stands for a null label array. The 2.0 file has neither mean value nor
  // quantiles, so the mean stays 0; the short model line leaves one predicted value and an
  // auxCount2 of 0.
  struct Case {
    const char* file;
    double version;
    double mean;
    long predictedValues;
    long quantiles;
    long auxCount2;
  } cases[] = {
      {"prediction_61.txt", 6.1, 2.75, 2, 3, 5},
      {"prediction_20.txt", 2.0, 0.0, 2, -1, 5},
      // "5.0" compares greater than "2.0": mean value and quantiles are there.
      {"prediction_50.txt", 6.1, 2.75, 2, 3, 5},
      // A model line of five numbers: the second line, the mean value and the arrays are skipped.
      {"prediction_61_short_model.txt", 6.1, 0.0, 1, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    short rc = 0;
    std::string path = std::string(VEK_RESULTS_FIXTURES) + "/" + c.file;
    VEKDPredictionResult result(rc, path.c_str());
    ASSERT_EQ(rc, 0) << VEKMsg::getLastMessage().c_str();
    EXPECT_DOUBLE_EQ(result.getApplicationVersion(), c.version);
    EXPECT_EQ(result.meanPredictedValue, c.mean);
    EXPECT_EQ(result.predictedValueCount, c.predictedValues);
    // Null is mapped to -1 so that an absent array cannot pass for an empty one.
    EXPECT_EQ(result.quantileLabels ? result.quantileLabels->count : -1, c.quantiles);
    EXPECT_EQ(result.auxCount2, c.auxCount2);
    EXPECT_STREQ(result.getPredictedFieldName(), "COLOR"); // stored, or the field marked predicted
    EXPECT_EQ(result.modelCode, 7);
    EXPECT_EQ(result.modelFigures[3], -4.125);
    // The regions are the same in the four files. Reading them correctly shows that the optional
    // lines before them were consumed or skipped in step, as one line too many would shift
    // everything that follows.
    ASSERT_EQ(result.getPartitionCount(), 4);
    EXPECT_EQ(region(result, 2).kind, VEK_RK_LEAF);
    EXPECT_EQ(region(result, 2).parentName, "1");
    EXPECT_EQ(region(result, 0).getFrequency(), 2);
    EXPECT_EQ(items(region(result, 0).variances.get()), (std::vector<double>{0.5, 0.125}));
    // The text after the last region is kept word for word, with its line break.
    EXPECT_STREQ(result.getTrailingText(), "trailing words\n");
  }
}

TEST_F(PredictionResultTest, OldestFormReadsClusteringBodyAndRegions) {
  short rc = 0;
  std::istringstream in(fixtureText("prediction_10.txt"));
  VEKDPredictionResult result(rc, in, "r.txt");
  ASSERT_EQ(rc, 0) << VEKMsg::getLastMessage().c_str();
  EXPECT_DOUBLE_EQ(result.getApplicationVersion(), 1.0);
  // In the 1.0 form a clustering text follows the first line, and the body and region values come
  // from there.
  EXPECT_EQ(result.bodyValue, 0.5);
  ASSERT_EQ(result.getPartitionCount(), 2);
  EXPECT_STREQ(region(result, 0).getName(), "p1");
  EXPECT_EQ(region(result, 0).regionValue, 0.25);
  EXPECT_EQ(region(result, 1).regionValue, 0.75);
  EXPECT_EQ(region(result, 1).kind, VEK_RK_LEAF);
  EXPECT_EQ(region(result, 1).weight, 0.5);
  EXPECT_EQ(region(result, 1).parentName, "p1");
  EXPECT_EQ(region(result, 0).parentName, "");
  EXPECT_EQ(items(region(result, 1).centers.get()), (std::vector<double>{1.5, 2.5}));
  // The array is present but empty, and its default of 9 survives the reading.
  EXPECT_EQ(region(result, 1).variances->defaultValue, 9.0);
  EXPECT_EQ(region(result, 1).variances->count, 0);
  EXPECT_EQ(region(result, 0).getFrequency(), 6);
}

TEST_F(PredictionResultTest, WrongKeywordsGiveMessages) {
  // 2001 stands for a keyword other than the expected one, including the end of the text. The
  // second case has the right clustering keyword after a 1.0 header but the number 3.0, and gives
  // 2002.
  struct Case {
    const char* text;
    long message;
  } cases[] = {
      {"VEK-PREDICTION-RESULTS 2.0\n", 2001},
      {"VEK-PREDICTION-RESULTS 1.0\nVEK-CLUSTERING-RESULTS 3.0\n", 2002},
      {"VEK-PREDICTION-RESULTS 1.0\nVEK-PREDICTION-RESULTS 1.0\n", 2001},
      {"", 2001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Without the reset, the message of the previous case could satisfy the check of this one.
    VEKMsg::resetMessage();
    short rc = 0;
    std::istringstream in(c.text);
    VEKDPredictionResult result(rc, in, "r.txt");
    EXPECT_EQ(rc, -2);
    EXPECT_EQ(VEKMsg::getLastMessageNumber(), c.message);
  }
  short rc = 0;
  // Both keywords are 22 characters long, so the exchange leaves the rest of a valid text in place
  // and the keyword alone must cause the failure.
  std::istringstream wrongType(golden("prediction_result.txt").replace(golden("prediction_result.txt").find("VEK-PREDICTION-RESULTS"), 22, "VEK-CLUSTERING-RESULTS"));
  VEKDPredictionResult result(rc, wrongType, "r.txt");
  EXPECT_EQ(rc, -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2001);
}

// Every cut of a valid text and texts with damaged counts end in a status, never in a crash or
// an allocation of what a count merely claims.
TEST_F(PredictionResultTest, DamagedTextNeverCrashes) {
  const std::string valid = golden("prediction_result.txt");
  // Cuts are tried at every seventh byte, from the empty text on. A shortened text must give a
  // negative status, not a result that is silently incomplete.
  for (size_t cut = 0; cut < valid.size(); cut += 7) {
    short rc = 0;
    std::istringstream in(valid.substr(0, cut));
    VEKDPredictionResult result(rc, in, "r.txt");
    EXPECT_LT(rc, 0) << cut;
  }
  const std::string quantiles = "quantiles\n3 ";
  // A negative count only makes the array absent; what follows is then read out of step.
  const std::string counts[] = {"999999999999 ", "2147483648 ", "x "};
  // The first count needs more than 32 bits, 2147483648 is one above the largest signed 32-bit
  // number, and x is no number at all.
  for (const std::string& count : counts) {
    std::string damaged = valid;
    // The search text ends in the count and its blank, so stepping back 2 from its end replaces
    // just "3 ".
    damaged.replace(damaged.find(quantiles) + quantiles.size() - 2, 2, count);
    short rc = 0;
    std::istringstream in(damaged);
    VEKDPredictionResult result(rc, in, "r.txt");
    EXPECT_LT(rc, 0) << count;
  }
  // Bucket layouts of the body with an unknown width unit or a limit count far beyond the text.
  for (const char* layout : {"AGE\n1\n-3 10 20 30 30\n", "AGE\n1\n-999999999999 10 20 30\n"}) {
    std::string damaged = valid;
    damaged.replace(damaged.find("AGE\n1\n-3 10 20 30\n"), 19, layout);
    short rc = 0;
    std::istringstream in(damaged);
    VEKDPredictionResult result(rc, in, "r.txt");
    EXPECT_EQ(rc, -2) << layout;
  }
  // The fixed seed gives the same sequence of random numbers in each run, so a crash can be
  // repeated.
  std::mt19937 random(12345);
  // Up to four characters change per round. The literal has nine characters, and index 9 is its
  // terminating zero, so NUL bytes are put in as well. The status is left unchecked because some
  // changes may still leave a readable text.
  for (int round = 0; round < 200; ++round) {
    std::string damaged = valid;
    for (int k = 0; k < 4; ++k)
      damaged[random() % damaged.size()] = "0-9 \n.x+e"[random() % 10];
    short rc = 0;
    std::istringstream in(damaged);
    VEKDPredictionResult result(rc, in, "r.txt");
    (void)rc;
  }
  // The header line written here is 27 characters long, the offset at which the fixture text is
  // taken up again; its body then ends after 60 characters.
  std::istringstream oldest("VEK-PREDICTION-RESULTS 1.0\n" + fixtureText("prediction_10.txt").substr(27, 60));
  short rc = 0;
  VEKDPredictionResult cut(rc, oldest, "r.txt");
  EXPECT_LT(rc, 0);
}

TEST_F(PredictionResultTest, OptionalLinesAndAbsentArrays) {
  short rc = 0;
  VEKDPredictionResult result(rc, "rbf", "r.txt", 2);
  // Only the fields are set up, without fill, so the model members keep their initial values and
  // the optional arrays stay null, written as -1.
  ASSERT_EQ(fixture.fields.initialize(result), 0);
  std::string written = text(result, rc);
  ASSERT_EQ(rc, 0);
  // No stored predicted field: the second line has its two numbers and no trailing blank.
  EXPECT_NE(written.find("\n2 0 0 0 0 0 1\n0 0\n0\n-1\n-1\n-1\nquantiles\n-1\n-1\n-1\n"), std::string::npos) << written;
  EXPECT_EQ(result.getPredictedFieldName(), nullptr);

  // A model line of six numbers keeps one predicted value.
  std::string six = written;
  // The sixth number is the model count, here 9. The seventh, the number of predicted values, is
  // left out and becomes 1.
  six.replace(six.find("\n2 0 0 0 0 0 1\n"), 15, "\n2 0 0 0 0 9\n");
  std::istringstream in(six);
  VEKDPredictionResult copy(rc, in, "r.txt");
  ASSERT_EQ(rc, 0) << VEKMsg::getLastMessage().c_str();
  EXPECT_EQ(copy.modelCount, 9);
  EXPECT_EQ(copy.predictedValueCount, 1);
  EXPECT_EQ(copy.quantileLabels, nullptr);
}

TEST_F(PredictionResultTest, SettersAndQuantileRegions) {
  short rc = 0;
  VEKDPredictionResult result(rc, "rbf", "r.txt", 2);
  fixture.fill(result);
  // Setting and clearing quantileAux must leave the other quantile arrays alone: quantileValues
  // still has its three entries afterwards.
  result.setQuantileAux(result.quantileLabels.get());
  ASSERT_NE(result.quantileAux, nullptr);
  result.setQuantileAux(nullptr);
  EXPECT_EQ(result.quantileAux, nullptr);
  EXPECT_EQ(result.quantileValues->count, 3);

  // The caller owns the returned array, but the regions in it still belong to the result, whose
  // partition count stays 4. Deleting the items as well would break the result.
  std::unique_ptr<VEKArray<VEKDRegion*>> quantile(result.getQuantileRegions());
  ASSERT_EQ(quantile->count, 1);
  EXPECT_STREQ(quantile->items[0]->getName(), "10");
  EXPECT_EQ(result.getPartitionCount(), 4);

  EXPECT_EQ(result.setPredictedFieldName("NOPE"), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2118);
  // Null is accepted and clears the stored name, unlike an unknown name, which fails with 2118.
  EXPECT_EQ(result.setPredictedFieldName(nullptr), 0);
  EXPECT_STREQ(result.getPredictedFieldName(), "COLOR"); // still the field marked predicted

  VEKDRegion loose;
  // A region outside a result still returns an array object for its centers, so callers can read
  // the count without a null check.
  EXPECT_EQ(loose.getCenters()->count, 0);
  EXPECT_EQ(loose.kind, 0);
}

TEST_F(PredictionResultTest, ResultFileAndLineBreaks) {
  // The process id in the name keeps test runs in parallel from overwriting each other's file.
  const std::string file = ::testing::TempDir() + "prediction_" + std::to_string(::getpid()) + ".txt";
  short rc = 0;
  {
    // The block destroys the writing result before the file is loaded, so the loaded one depends
    // on the file alone.
    VEKDPredictionResult result(rc, "rbf", file.c_str(), 7);
    fixture.fill(result);
    ASSERT_EQ(result.writeResults(), 0) << VEKMsg::getLastMessage().c_str();
  }
  VEK_ResultType type = VEK_RT_NONE;
  VEKDBasicDescrStatsResult* loaded = nullptr;
  EXPECT_EQ(VEKDBasicDescrStatsResult::load(file.c_str(), loaded, type), 0);
  // load hands the new object to the caller through a base class pointer. Taking it over at once
  // frees it even if an assertion below ends the test.
  std::unique_ptr<VEKDBasicDescrStatsResult> owner(loaded);
  EXPECT_EQ(type, VEK_RT_RBF_PREDICTION);
  auto* prediction = dynamic_cast<VEKDPredictionResult*>(loaded);
  ASSERT_NE(prediction, nullptr);
  EXPECT_EQ(prediction->getPartitionCount(), 4);
  std::remove(file.c_str());

  VEKDPredictionResult unnamed;
  // A result without a file name fails with 2024; one whose file cannot be opened fails with 2023.
  EXPECT_EQ(unnamed.writeResults(), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2024);
  VEKDPredictionResult broken(rc, "rbf", "/nonexistent-dir/x.txt", 2);
  EXPECT_EQ(broken.writeResults(), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2023);

  VEKDPredictionResult lineBreak(rc, "rbf", "r.txt", 2);
  fixture.fill(lineBreak);
  region(lineBreak, 1);
  // The text is read line by line, so a parent name with a line break would come back as two lines
  // and shift the rest. Writing refuses it with 2213. The cast is needed because region returns a
  // const reference; the region itself is not const.
  const_cast<VEKDRegion&>(region(lineBreak, 1)).parentName = "a\nb";
  text(lineBreak, rc);
  EXPECT_EQ(rc, -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2213);
}

}  // namespace
