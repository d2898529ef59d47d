// Reading training data from a table of a real database file into attribute lists: ids shared by
// every list in reading order, category indexes, the rules for missing values (with and without the
// environment switches), sampling, batches under a small memory limit, the failures of data without
// records or with a single class value, and a cancel from another connection seen through the real
// progress table; the record reader's answers outside the build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/message.h"
#include "kernels/tree/feature.h"
#include "kernels/tree/tests/tree_run_support.h"
#include "kernels/tree/training_lists.h"

namespace {

using tree_run_test::BuyRow;

// The records of a list as (value, id, class) texts.
std::vector<std::string> recordsOf(const AttributeList& list) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < list.size(); ++i) {
    const ListRecord& r = list[i];
    out.push_back(std::to_string(r.value) + "/" + std::to_string(r.recordId) + "/" + std::to_string(r.classValue));
  }
  return out;
}

class TrainingListsTest : public tree_run_test::TreeRunTest {
protected:
  void TearDown() override {
    freeLists();
    unsetenv("VEK_MISS_VAL_X_ROW");
    unsetenv("VEK_MISS_VAL_X_COL");
    TreeRunTest::TearDown();
  }
  short read(float fraction = 1.0f) {
    TrainingListReader reader(*tree, kernel, *model->features);
    return reader.createLists(fraction, lists, listCount);
  }
  void freeLists() {
    for (int32_t i = 0; lists && i < listCount; ++i)
      delete lists[i];
    delete[] lists;
    lists = nullptr;
    listCount = 0;
  }
  // Category text of index i of feature f.
  std::string category(int f, int32_t i) const {
    const char* text = static_cast<VEKDTreeCategFtr*>((*model->features)[f])->categoryTable().lookup(i);
    return text ? text : "?";
  }
  // rows rows of ages 0.. with colours red/blue and classes yes/no alternating.
  static std::vector<BuyRow> alternating(int rows) {
    std::vector<BuyRow> out;
    for (int i = 0; i < rows; ++i)
      out.push_back({std::to_string(i), i % 3 ? "red" : "blue", i % 2 ? "yes" : "no"});
    return out;
  }

  AttributeList** lists = nullptr;
  int32_t listCount = 0;
};

TEST_F(TrainingListsTest, EveryListGetsEveryRecordWithTheSameIdsAndTheClassIndex) {
  insert({{"30", "red", "yes"}, {"", "blue", "no"}, {"50", "", "yes"}, {"60", "red", ""}, {"70", "green  ", "no"}});
  ASSERT_NO_FATAL_FAILURE(setUpRun());
  ASSERT_EQ(read(), 0);
  ASSERT_EQ(listCount, 3);
  EXPECT_EQ(lists[2], nullptr);
  // The record without a class value is not read; a missing age reads 0; a missing colour is the
  // category of two double quotes; trailing blanks leave the category text.
  EXPECT_EQ(tree->recordCount, 4);
  EXPECT_EQ(recordsOf(*lists[0]), (std::vector<std::string>{"30.000000/0/0.000000", "0.000000/1/1.000000",
                                                            "50.000000/2/0.000000", "70.000000/3/1.000000"}));
  EXPECT_EQ(recordsOf(*lists[1]), (std::vector<std::string>{"0.000000/0/0.000000", "1.000000/1/1.000000",
                                                            "2.000000/2/0.000000", "3.000000/3/1.000000"}));
  EXPECT_EQ(category(1, 2), "\"\"");
  EXPECT_EQ(category(1, 3), "green");
  EXPECT_EQ(category(2, 0), "yes");
  EXPECT_EQ(category(2, 1), "no");
  // The statistics of the age count every record read, the missing value as 0.
  EXPECT_EQ((*model->features)[0]->count(), 4);
  EXPECT_DOUBLE_EQ((*model->features)[0]->sum(), 150.0);
  // The lists' blocks, made for the five records the table reported; the row buffer is given back.
  EXPECT_EQ(kernel.memoryInUse, 12 * 2 * 5);
}

// The tree compares numbers in single precision: values beyond its range become the nearest number
// it holds, and the field is named once in a warning. (No table holds an infinity: the database
// refuses one as it refuses any value that is no finite number.)
TEST_F(TrainingListsTest, ValuesBeyondSinglePrecisionAreReportedWithTheField) {
  insert({{"1e100", "red", "yes"}, {"-1e300", "blue", "no"}, {"1e-300", "red", "no"}, {"3.5e38", "red", "yes"},
          {"30", "blue", "no"}});
  ASSERT_NO_FATAL_FAILURE(setUpRun());
  VEKMsg::resetMessage();
  ASSERT_EQ(read(), 0);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 8456);
  EXPECT_STREQ(VEKMsg::getLastMessageArg1().c_str(), "age");
  EXPECT_STREQ(VEKMsg::getLastMessageArg2().c_str(), "1e+100") << "the first value only";
  std::vector<float> ages;
  for (int32_t i = 0; i < lists[0]->size(); ++i)
    ages.push_back((*lists[0])[i].value);
  std::sort(ages.begin(), ages.end());
  EXPECT_EQ(ages, (std::vector<float>{-FLT_MAX, 0.0f, 30.0f, FLT_MAX, FLT_MAX}));
}

TEST_F(TrainingListsTest, MissingNumbersFollowTheEnvironmentSwitches) {
  insert({{"30", "red", "yes"}, {"", "blue", "no"}, {"50", "red", "no"}});
  setenv("VEK_MISS_VAL_X_ROW", "1", 1);
  ASSERT_NO_FATAL_FAILURE(setUpRun());
  ASSERT_EQ(read(), 0);
  EXPECT_EQ(recordsOf(*lists[0]), (std::vector<std::string>{"30.000000/0/0.000000", "50.000000/1/1.000000"}));

  // Outside the reading of training data a missing number is 0 and invalid, whatever the switch.
  ASSERT_EQ(tree->dataInput->open(), 0);
  ASSERT_TRUE(tree->dataInput->getNextRecord());
  ASSERT_TRUE(tree->dataInput->getNextRecord());
  float values[3] = {9, 9, 9};
  char valid[3] = {9, 9, 9};
  kernel.buildState = TREE_BUILD_PRUNED;
  EXPECT_EQ(vekTreeCheckMissingValues(values, 3, 1, *model->features, valid, *tree->fieldList, *tree, kernel), 0);
  EXPECT_EQ(values[0], 0.0f);
  EXPECT_EQ(valid[0], 0);
  EXPECT_EQ(valid[1], 1);
  // Training data again: with X_COL a usable-looking 0.0 is flagged invalid, without it valid.
  kernel.buildState = TREE_BUILD_NONE;
  unsetenv("VEK_MISS_VAL_X_ROW");
  setenv("VEK_MISS_VAL_X_COL", "1", 1);
  EXPECT_EQ(vekTreeCheckMissingValues(values, 3, 1, *model->features, valid, *tree->fieldList, *tree, kernel), 0);
  EXPECT_EQ(valid[0], 0);
  unsetenv("VEK_MISS_VAL_X_COL");
  EXPECT_EQ(vekTreeCheckMissingValues(values, 3, 1, *model->features, valid, *tree->fieldList, *tree, kernel), 0);
  EXPECT_EQ(valid[0], 1);
  tree->dataInput->close();
}

TEST_F(TrainingListsTest, UnknownCategoriesOutsideTheBuildAreLookedUpOnly) {
  insert({{"30", "red", "yes"}, {"40", "blue", "no"}, {"50", "pink", "maybe"}});
  ASSERT_NO_FATAL_FAILURE(setUpRun());
  // The first two records make the categories; the third is then read as in a test run.
  ASSERT_EQ(tree->dataInput->open(), 0);
  float values[3];
  char valid[3];
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(tree->dataInput->getNextRecord());
    ASSERT_EQ(vekTreeCheckMissingValues(values, 3, 1, *model->features, valid, *tree->fieldList, *tree, kernel), 0);
  }
  ASSERT_TRUE(tree->dataInput->getNextRecord());
  tree->useMode = 1;
  tree->classCount = 2;
  const struct {
    int32_t unknownCategory;
    int32_t colourValid;
  } cases[] = {{0, 0}, {1, 1}};
  for (const auto& c : cases) {
    kernel.unknownCategory = c.unknownCategory;
    ASSERT_EQ(vekTreeCheckMissingValues(values, 3, 1, *model->features, valid, *tree->fieldList, *tree, kernel), 0);
    EXPECT_EQ(valid[1], c.colourValid) << c.unknownCategory;
    EXPECT_EQ(static_cast<VEKDTreeCategFtr*>((*model->features)[1])->size(), 2);
  }
  // The class table takes a new value in every run.
  EXPECT_EQ(category(2, 2), "maybe");
  // check 0 reads nothing.
  values[0] = 7;
  EXPECT_EQ(vekTreeCheckMissingValues(values, 3, 0, *model->features, valid, *tree->fieldList, *tree, kernel), 0);
  EXPECT_EQ(values[0], 7);
  tree->dataInput->close();
}

TEST_F(TrainingListsTest, SmallMemoryReadsInBatchesInRecordOrder) {
  insert(alternating(1000));
  ASSERT_NO_FATAL_FAILURE(setUpRun());
  // Room for about 100 rows of 3 values (20 bytes each) besides what the lists take.
  kernel.memoryLimit = 12 * 2 * 1000 + 100 * 20;
  ASSERT_EQ(TrainingListReader::batchRows(1000, kernel.memoryLimit, 12 * 2 * 1000, 3), 100);
  ASSERT_EQ(read(), 0);
  ASSERT_EQ(lists[0]->size(), 1000);
  for (int32_t i = 0; i < 1000; ++i) {
    ASSERT_EQ((*lists[0])[i].value, static_cast<float>(i));
    ASSERT_EQ((*lists[1])[i].recordId, i);
    ASSERT_EQ((*lists[1])[i].classValue, static_cast<float>(i % 2));
  }
}

TEST_F(TrainingListsTest, BatchRowsStayBetweenOneAndTheRecordCount) {
  const struct {
    int32_t records;
    int64_t limit, inUse;
    int32_t rows;
  } cases[] = {
      {1000, 1 << 20, 0, 1000},     // plenty of memory
      {1000, 2000, 0, 100},         // 20 bytes a row of 3 values
      {1000, 10, 0, 1},             // less than a row free
      {5000, 100, 200, 1024},       // the limit passed: a small batch, not all records at once
      {10, 100, 200, 10},
      {0, 1 << 20, 0, 1},           // no count known
  };
  for (const auto& c : cases)
    EXPECT_EQ(TrainingListReader::batchRows(c.records, c.limit, c.inUse, 3), c.rows)
        << c.records << " " << c.limit << " " << c.inUse;
}

TEST_F(TrainingListsTest, SamplingTakesAboutTheFractionWithIdsCountingTakenRecords) {
  insert(alternating(1000));
  ASSERT_NO_FATAL_FAILURE(setUpRun());
  ASSERT_EQ(read(0.2f), 0);
  const int32_t n = lists[0]->size();
  EXPECT_GT(n, 120);
  EXPECT_LT(n, 280);
  EXPECT_EQ(tree->recordCount, n);
  float last = -1;
  for (int32_t i = 0; i < n; ++i) {
    EXPECT_EQ((*lists[0])[i].recordId, i);
    EXPECT_GT((*lists[0])[i].value, last); // taken in table order
    last = (*lists[0])[i].value;
  }
}

TEST_F(TrainingListsTest, ACancelFromAnotherConnectionEndsTheReading) {
  insert(alternating(300));
  ASSERT_NO_FATAL_FAILURE(watchCall());
  ASSERT_NO_FATAL_FAILURE(setUpRun());
  ASSERT_EQ(cancelFromAnotherConnection(), 0);
  EXPECT_EQ(read(), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 8667);
  EXPECT_EQ(rowsOf("ERRTAB WHERE EXCID = 8667"), 1);
  // The reading reported progress before the request was seen.
  EXPECT_GE(rowsOf("PROGTAB WHERE PROGRESS > 0"), 1);
}

TEST_F(TrainingListsTest, DataThatCannotMakeATreeFail) {
  const struct {
    const char* name;
    std::vector<BuyRow> rows;
    long message;
    std::vector<std::string> args;
  } cases[] = {
      // (An empty table is refused by the cursor when the settings are read.)
      {"no record with a class", {{"1", "red", ""}, {"2", "blue", ""}}, 8454, {}},
      {"one class value", {{"1", "red", "yes"}, {"2", "blue", "yes"}}, 8452, {"yes", "2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM BUY"); // no data to delete answers SQL_NO_DATA
    insert(c.rows);
    ASSERT_NO_FATAL_FAILURE(setUpRun());
    VEKMsg::resetMessage();
    EXPECT_EQ(read(), -2);
    EXPECT_EQ(VEKMsg::getLastMessageNumber(), c.message);
    std::vector<std::string> args;
    for (const VEKString& a : {VEKMsg::getLastMessageArg1(), VEKMsg::getLastMessageArg2()})
      if (!a.empty())
        args.push_back(a.c_str());
    EXPECT_EQ(args, c.args);
    freeLists();
    model.reset();
  }
}

} // namespace
