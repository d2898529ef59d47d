// The small classes tree models are made of: features with their statistics and value checks, the
// tree array and category sets, test conditions in their two printed forms, class and bucket
// distributions with their text and flat forms, the dense matrix, and the index-carrying sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kernels/tree/category_set.h"
#include "kernels/tree/distribution.h"
#include "kernels/tree/feature.h"
#include "kernels/tree/sort_with_indexes.h"
#include "kernels/tree/test_condition.h"
#include "kernels/tree/tree_matrix.h"

namespace {

// ---- features ---------------------------------------------------------------------------------

TEST(TreeFeature, TypesAndTheirClasses) {
  struct Case {
    VEKFTRTYPE type;
    const char* text;
    bool categorical;
  };
  // Only types 1 and 2 get the categorical class. A type outside 0 to 3 still yields a usable
  // plain feature with a fallback text, not a null pointer.
  const Case cases[] = {{0, "Continuous", false},     {1, "Categorical", true}, {2, "Classification", true},
                        {3, "Regression", false},     {4, "Unknown VEKDTreeFeature type", false},
                        {-1, "Unknown VEKDTreeFeature type", false}};
  for (const Case& c : cases) {
    EXPECT_STREQ(VEKDTreeFeature::typeString(c.type).c_str(), c.text);
    std::unique_ptr<VEKDTreeFeature> f = vekTreeNewFeature(IString("F"), c.type);
    EXPECT_EQ(dynamic_cast<VEKDTreeCategFtr*>(f.get()) != nullptr, c.categorical) << c.type;
    // -1 means that no feature number has been assigned yet.
    EXPECT_EQ(f->featureNumber(), -1);
    EXPECT_EQ(f->secondFeatureNumber(), -1);
    EXPECT_EQ(f->factor(), 1.0f);
  }
}

TEST(TreeFeature, StatisticsOfCountedValues) {
  VEKDTreeFeature f(IString("AGE"), 0);
  // Without values the maximum is the lowest double and the minimum the highest, so the first
  // counted value replaces both without a special case.
  EXPECT_EQ(f.mmax(), -1.7976931348623157e308);
  EXPECT_EQ(f.mmin(), 1.7976931348623157e308);
  for (float v : {3.0f, -1.5f, 10.0f})
    f.updateStats(v);
  EXPECT_EQ(f.mmax(), 10.0);
  EXPECT_EQ(f.mmin(), -1.5);
  EXPECT_EQ(f.count(), 3);
  EXPECT_DOUBLE_EQ(f.avg(), 11.5 / 3);
  // Setting an average discards the counted values: it is kept as if it were one value, so the
  // count drops from 3 to 1.
  f.setAvg(2.5f);
  EXPECT_EQ(f.count(), 1);
  EXPECT_EQ(f.avg(), 2.5);
}

TEST(TreeFeature, ValidityOfRecordValues) {
  VEKDTreeFeature numeric(IString("N"), 0);
  VEKDTreeCategFtr categorical(IString("C"), 1);
  // The list is split at blanks, and runs of blanks yield no empty words: only "b" and "n/a" are
  // kept.
  categorical.readInvalidValues(IString("  b  n/a "));
  VEKDTreeCategFtr plain(IString("P"), 2);
  struct Case {
    const VEKDTreeFeature* feature;
    const char* value;
    bool valid;
  };
  // An invalid word matches anywhere in the value and is case-sensitive: "abc" contains "b" and
  // fails, "B" passes. Blank text is invalid for a categorical feature even without a list. A
  // numeric feature rejects only values that overflow, such as 1e999; text that is no number
  // passes this check.
  const Case cases[] = {
      {&categorical, "   ", false},   {&categorical, "", false},      {&categorical, "abc", false},
      {&categorical, " n/a", false},  {&categorical, "xyz  ", true},  {&categorical, "B", true},
      {&plain, "  b ", true},         {&plain, "\t", false},          {&numeric, "1e999", false},
      {&numeric, "-1e999", false},    {&numeric, "abc", true},        {&numeric, "", true},
      {&numeric, "12.5", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.feature->valid(IString(c.value)), c.valid) << c.feature->name().c_str() << " '" << c.value << "'";
}

TEST(TreeFeature, InvalidValuesAreTheWordsOfATextUpTo256) {
  VEKDTreeFeature f(IString("C"), 1);
  EXPECT_EQ(f.invalidValueCount(), 0);
  std::string text;
  // The brackets keep one word from being part of another. With bare numbers "25" would be found
  // in "256", and the check of the first word that is not kept would fail.
  for (int i = 0; i < 300; ++i)
    text += " [" + std::to_string(i) + "]";
  f.readInvalidValues(IString(text.c_str()));
  ASSERT_EQ(f.invalidValueCount(), 256);
  EXPECT_STREQ(f.invalidValue(0).c_str(), "[0]");
  EXPECT_STREQ(f.invalidValue(255).c_str(), "[255]");
  EXPECT_FALSE(f.valid(IString("x[255]")));
  EXPECT_TRUE(f.valid(IString("[256]"))); // not kept
  // Each call replaces the earlier list and does not add to it, so a value rejected before becomes
  // valid again.
  f.readInvalidValues(IString("")); // an empty text keeps none
  EXPECT_EQ(f.invalidValueCount(), 0);
  EXPECT_TRUE(f.valid(IString("[0]")));
}

TEST(TreeFeature, PrintedForms) {
  VEKDTreeFeature numeric(IString("AGE"), 0);
  std::ostringstream n;
  numeric.print(n);
  // The printed form is the name, then the type number followed by a blank. A categorical feature
  // continues on the same line with its table: the number of categories, then each text with its
  // code.
  EXPECT_EQ(n.str(), "AGE\n0 ");
  VEKDTreeCategFtr colour(IString("COLOR"), 1);
  colour.categoryTable().convert("red", false);
  std::ostringstream c;
  colour.print(c);
  EXPECT_EQ(c.str(), "COLOR\n1 1 items. \n(red -> 0)\t\n");
  EXPECT_EQ(colour.size(), 1);
}

// ---- arrays and sets --------------------------------------------------------------------------

TEST(TreeArray, GrowsByDoublingFromAtLeastTwenty) {
  // The buffer starts with exactly the capacity asked for. When it is full the capacity doubles,
  // but to no less than 20: 5 becomes 20 and not 10, and the 21st item makes it 40.
  VEKDTreeArray<int32_t> a(-1, 5);
  for (int i = 0; i < 5; ++i)
    a.append(i);
  EXPECT_EQ(a.getCapacity(), 5);
  a.append(5);
  EXPECT_EQ(a.getCapacity(), 20);
  for (int i = 6; i < 21; ++i)
    a.append(i);
  EXPECT_EQ(a.getCapacity(), 40);
  EXPECT_EQ(a[20], 20);
  EXPECT_EQ(a[39], -1); // a free slot holds the default
  VEKDTreeArray<int32_t> b(0, 20);
  // The count is set by hand to make the array look full without appending.
  b.count = 20;
  ASSERT_EQ(b.grow(0, 50), 0);
  // Doubling goes on until the request fits: 40 is too small for 50, so the capacity ends at 80
  // and not at the exact need.
  EXPECT_EQ(b.getCapacity(), 80);
  VEKDTreeArray<int32_t> empty(7, 0);
  // Capacity 0 allocates no buffer; the first append does.
  EXPECT_EQ(empty.items, nullptr);
  empty.append(1);
  EXPECT_EQ(empty.getCapacity(), 20);
}

// The bound is the capacity, not the count. Both accesses print a message and go to the one
// default-value field, so the 99 written through index 4 is what index -3 reads back.
TEST(TreeArray, OutOfRangeYieldsTheDefaultField) {
  VEKDTreeArray<int32_t> a(-1, 4);
  testing::internal::CaptureStderr();
  a[4] = 99; // lands in the default-value field, not past the buffer
  // The cast selects the const operator, which has to treat the range in the same way.
  int32_t read = static_cast<const VEKDTreeArray<int32_t>&>(a)[-3];
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "index of array out of range\nindex of array out of range\n");
  EXPECT_EQ(read, 99);
  EXPECT_EQ(a[3], -1);
}

// The vector is a by-value argument and dies on return, so the set has to hold the items itself.
std::unique_ptr<VEKDTreeSet> setOf(std::vector<int32_t> v) {
  return std::make_unique<VEKDTreeSet>(int32_t(v.size()), v.data());
}

// Equality asks for the same length and then looks up each item of the left set in the right one.
// Order does not matter, but duplicates make it one-sided: {2, 1, 3} against {1, 2, 2} fails
// because 3 is not found.
TEST(CategorySet, Equality) {
  struct Case {
    std::vector<int32_t> a, b;
    bool equal;
  };
  const Case cases[] = {
      {{1, 2, 2}, {2, 1, 3}, true}, // same length, every item of the first in the second
      {{2, 1, 3}, {1, 2, 2}, false},
      {{1, 2}, {2, 1, 3}, false},
      {{3, 1}, {1, 3}, true},
      {{}, {}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(*setOf(c.a) == setOf(c.b).get(), c.equal);
  // The operator takes a pointer; null compares as unequal.
  EXPECT_FALSE(*setOf({1}) == nullptr);
}

TEST(CategorySet, CopyRemoveAndTextForms) {
  auto set = setOf({4, 0, 7});
  EXPECT_TRUE(set->present(7));
  EXPECT_FALSE(set->present(VEKDTreeSet::freeSlot)); // free slots are no members
  // The copy is made before the removal, so it still prints three items afterwards.
  std::unique_ptr<VEKDTreeSet> copy(set->copy());
  EXPECT_EQ(copy->getCapacity(), 3);
  EXPECT_EQ(set->removeLast(), 7);
  EXPECT_EQ(set->size(), 2);
  // The vacated slot is reset to freeSlot, so the removed category cannot be found there any more.
  EXPECT_EQ(set->items[2], VEKDTreeSet::freeSlot);
  std::ostringstream out;
  copy->print(out);
  EXPECT_EQ(out.str(), " [ 4 0 7 ]");
  VEKDTreeSet empty;
  EXPECT_EQ(empty.getCapacity(), 20);
  EXPECT_EQ(empty.removeLast(), VEKDTreeSet::freeSlot);

  // The number given to the constructor is also how many items read expects: three are taken,
  // across line breaks, and the 9 is left in the stream.
  VEKDTreeSet read(3);
  std::istringstream in(" 4 0\n 7 9");
  EXPECT_EQ(read.read(in), 0);
  EXPECT_TRUE(read == copy.get());
  VEKDTreeSet shortRead(4);
  std::istringstream broken("5 6 x");
  testing::internal::CaptureStderr();
  // Four items are expected, but "x" stops the reading after two. The caller learns of it in three
  // ways: the return value, the message and the bad state of the stream.
  EXPECT_EQ(shortRead.read(broken), -2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "VEKDTreeSet::read -  read error\n");
  EXPECT_TRUE(broken.bad());
  EXPECT_EQ(shortRead.size(), 2); // the items read so far stay
}

// ---- test conditions --------------------------------------------------------------------------

TEST(TestCondition, PrintedForms) {
  VEKDTreeFeature age(IString("AGE"), 0);
  age.setFeatureNumber(3);
  VEKDTreeCategFtr colour(IString("COLOR"), 1);
  // The order of conversion fixes the codes: green is 0, red 1 and blue 2.
  for (const char* c : {"green", "red", "blue"})
    colour.categoryTable().convert(c, false);
  VEKDTreeTestCondition numeric(age, 35.5f);
  auto reds = setOf({1, 2, 9}); // 9 names no category
  VEKDTreeTestCondition categorical(colour, *reds);
  reds->items[0] = 0; // the condition holds its own copy
  EXPECT_EQ(numeric.ftrType(), 0);
  EXPECT_EQ(numeric.ftrNum(), 3);
  EXPECT_EQ(numeric.set(), nullptr);
  EXPECT_EQ(categorical.set()->items[0], 1);

  // The second argument of print2 tells whether the condition holds for the branch. When it does
  // not, the opposite is printed: ">=" for "<" and "not in" for "in". A category code without a
  // name is skipped.
  struct Case {
    const VEKDTreeTestCondition* condition;
    bool holds;
    const char* rule;
  };
  const Case cases[] = {
      {&numeric, false, "( AGE: >= 35.5 )\n"},
      {&numeric, true, "( AGE: < 35.5 )\n"},
      {&categorical, true, "( COLOR: in  [ red blue  ] )\n"},
      {&categorical, false, "( COLOR: not in  [ red blue  ] )\n"},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    c.condition->print2(out, c.holds);
    EXPECT_EQ(out.str(), c.rule);
  }
  std::ostringstream n, s;
  numeric.print(n);
  categorical.print(s);
  EXPECT_EQ(n.str(), "\nAGE\n < 35.5\n");
  // The 3 is the size of the set and still counts code 9, although only the two known names
  // follow.
  EXPECT_EQ(s.str(), "\nCOLOR\n in 3\nred\nblue\n\n");
}

// ---- distributions ----------------------------------------------------------------------------

TEST(Distribution, BucketsOfAContinuousDistribution) {
  struct Case {
    float upper, lower;
    int32_t buckets;
    float value;
    int32_t bucket;
  };
  // Bounds 0 to 10 with five buckets make each bucket 2 wide: 2.5 / 2 truncates to bucket 1.
  // Values at or below the lower bound go to the first bucket, those at or above the upper bound
  // to the last. Equal bounds are decided before that, or -100 would land in bucket 0 and not 2.
  const Case cases[] = {
      {10, 0, 5, 0, 0},    {10, 0, 5, -3, 0},   {10, 0, 5, 2.5f, 1}, {10, 0, 5, 10, 4},
      {10, 0, 5, 12, 4},   {10, 0, 5, 1.99f, 0}, {10, 0, 5, 9.999f, 4},
      {4, 4, 3, -100, 2},  // equal bounds: always the last bucket
      {10, 0, 0, 5, 0},    // at least one bucket
      {0, 10, 5, 5, 0},    // bounds the wrong way round: at or below the lower bound first
  };
  for (const Case& c : cases) {
    VEKDTreeContDistribution d(c.upper, c.lower, c.buckets);
    EXPECT_EQ(d.bucketOf(c.value), c.bucket) << c.value;
    d.addElem(c.value);
    EXPECT_EQ(d.countOf(c.bucket), 1) << c.value;
  }
}

TEST(Distribution, StatisticsAndTextForms) {
  VEKDTreeContDistribution d(10, 0, 5);
  // Without values the average is 0, not a division by zero.
  EXPECT_EQ(d.avg(), 0.0);
  for (float v : {0.0f, -3.0f, 2.5f, 10.0f, 12.0f})
    d.addElem(v);
  EXPECT_EQ(d.mmax(), 12.0f);
  EXPECT_EQ(d.mmin(), -3.0f);
  EXPECT_DOUBLE_EQ(d.avg(), 21.5 / 5);
  std::ostringstream out;
  d.print(out);
  // The text holds maximum, minimum, average and then the bucket counts. 0 and -3 share bucket 0,
  // 2.5 is in bucket 1, and 10 and 12 are in bucket 4.
  EXPECT_EQ(out.str(), "12 -3 4.3 2 1 0 0 2 \n");
  VEKDTreeContDistribution back(10, 0, 5);
  std::istringstream in(out.str());
  ASSERT_EQ(back.read(in), 0);
  // The text carries the average but not the number of values, so reading takes it as a single
  // value: the average and the bucket counts survive, the value count becomes 1 and not 5.
  EXPECT_EQ(back.valueCount(), 1);
  EXPECT_DOUBLE_EQ(back.avg(), 4.3);
  EXPECT_EQ(back.countOf(4), 2);

  VEKDTreeDistribution classes(3);
  for (int32_t c : {0, 0, 0, 2, 2, 5, -1}) // indexes outside the classes count nowhere
    classes.addElem(c);
  std::ostringstream line;
  classes.print(line);
  EXPECT_EQ(line.str(), "3 0 2 \n");
  VEKDTreeDistribution short_(4);
  std::istringstream truncated("1 2");
  // Four classes need four counts; a text that ends after two is reported as a read error.
  EXPECT_EQ(short_.read(truncated), -2);
}

TEST(Distribution, SumsOfPartsGiveTheSameStatistics) {
  // 1 next to 1e20 is lost by a plain double sum: the mean would be 9/5 instead of 2, and would
  // depend on whether the values are summed one by one or as parts.
  const float values[] = {1e20f, 1.0f, -1e20f, 7.0f, 2.0f};
  VEKDTreeContDistribution whole(10, 0, 5), left(10, 0, 5), right(10, 0, 5), other(20, 0, 5);
  for (int i = 0; i < 5; ++i) {
    // The left part gets 1e20 and 1, the right part the other three. Plain double sums of these
    // parts would cancel to 0, so equal averages show that the lost low digits are carried along
    // and merged by add.
    whole.addElem(values[i]);
    (i < 2 ? left : right).addElem(values[i]);
  }
  EXPECT_EQ(whole.avg(), 10.0 / 5);
  left.add(right);
  EXPECT_EQ(left.avg(), whole.avg());
  EXPECT_EQ(left.valueCount(), 5);
  EXPECT_EQ(left.mmin(), -1e20f);
  EXPECT_EQ(left.mmax(), 1e20f);
  for (int32_t b = 0; b < 5; ++b)
    EXPECT_EQ(left.countOf(b), whole.countOf(b)) << b;
  // Other buckets: only the statistics add up.
  other.add(whole);
  EXPECT_EQ(other.valueCount(), 5);
  EXPECT_EQ(other.countOf(0) + other.countOf(4), 0);
  // Class distributions of different length can be added: the two counts of the shorter one go to
  // the first two classes.
  VEKDTreeDistribution classes(3), more(2);
  classes.addElem(2);
  more.addElem(1);
  classes.add(more);
  EXPECT_EQ(classes.countOf(1) + classes.countOf(2), 2);
}

// Several distributions share four flat arrays, one for integers and three for sums, maxima and
// minima. Each save writes at the cursors and moves them on, so loading has to start at 0 and
// follow the same order with distributions of the same sizes.
TEST(Distribution, FlatFormRoundTrip) {
  VEKDTreeDistribution classes(2);
  classes.addElem(1);
  VEKDTreeContDistribution values(1, 0, 3);
  values.addElem(0.5f);
  values.addElem(0.9f);
  int32_t I[16] = {};
  double S[4] = {}, X[4] = {}, N[4] = {};
  int32_t iI = 0, iS = 0, iX = 0, iN = 0;
  classes.save(I, S, X, N, iI, iS, iX, iN);
  values.save(I, S, X, N, iI, iS, iX, iN);
  EXPECT_EQ(iI, 2 + 1 + 3);
  EXPECT_EQ(iS + iX + iN, 3);
  // First the two class counts 0 and 1, then the value count 2 and the three buckets: 0.5 falls
  // into the second third of 0 to 1 and 0.9 into the last, giving 0, 1, 1.
  EXPECT_EQ(std::vector<int32_t>(I, I + 6), (std::vector<int32_t>{0, 1, 2, 0, 1, 1}));
  EXPECT_EQ(X[0], 0.9f);
  EXPECT_EQ(N[0], 0.5f);
  VEKDTreeDistribution classesBack(2);
  VEKDTreeContDistribution valuesBack(1, 0, 3);
  // The cursors still point behind the saved data; without the reset the loads would read the
  // unused zeros.
  iI = iS = iX = iN = 0;
  classesBack.load(I, S, X, N, iI, iS, iX, iN);
  valuesBack.load(I, S, X, N, iI, iS, iX, iN);
  EXPECT_EQ(classesBack.countOf(1), 1);
  EXPECT_EQ(valuesBack.valueCount(), 2);
  EXPECT_EQ(valuesBack.mmax(), 0.9f);
  EXPECT_DOUBLE_EQ(valuesBack.avg(), values.avg());
  EXPECT_EQ(valuesBack.countOf(2), 1);
}

// ---- matrix -----------------------------------------------------------------------------------

TEST(TreeMatrix, SumsTruncateCells) {
  const double r0[] = {5, 1}, r1[] = {2, 7};
  const double* rows[] = {r0, r1};
  VEKDTreeMatrix confusion(2, 2, rows);
  EXPECT_EQ(confusion.nonDiagonalSum(), 3);
  EXPECT_EQ(confusion.matrixSum(), 15);
  EXPECT_EQ(confusion.rowSum(1), 9);
  EXPECT_EQ(confusion.columnSum(0), 7);
  VEKDTreeMatrix costs(2, 3);
  // Each cell is truncated toward zero before it is added: 1.9 and -1.9 count as 1 and -1 and the
  // row sums to 0. Rounding down would give -1.
  costs.val(0, 0) = 1.9;
  costs.val(0, 1) = -1.9;
  costs[1][2] = 2.5;
  EXPECT_EQ(costs.rowSum(0), 0);
  EXPECT_EQ(costs.columnSum(2), 2);
  // A matrix need not be square: the cells off the diagonal are -1, 0, 0 and 2, which add up to 1.
  EXPECT_EQ(costs.nonDiagonalSum(), 1);
  costs.val(1, 0) = 1e300; // far outside the counts a matrix holds: no wrap-around
  EXPECT_EQ(costs.rowSum(1), INT32_MAX);
  // data returns the address of the row pointer, so one dereference gives the row itself.
  EXPECT_EQ(*costs.data(1), costs[1]);
}

TEST(TreeMatrix, ProductsAndCopies) {
  const double a0[] = {1, 2}, a1[] = {3, 4};
  const double* aRows[] = {a0, a1};
  VEKDTreeMatrix A(2, 2, aRows);
  const double v[] = {1, -1};
  // The constructor with a length and one array makes a single row, which is why it can stand to
  // the left of A but not to its right.
  VEKDTreeMatrix B(2, v); // 1 x 2
  EXPECT_EQ(B.rows(), 1);
  EXPECT_EQ(B.columns(), 2);
  // The caller owns the product. Its cells are 1*1 - 1*3 = -2 and 1*2 - 1*4 = -2.
  std::unique_ptr<VEKDTreeMatrix> BA(VEKDTreeMatrix::Multiply(B, A));
  ASSERT_NE(BA, nullptr);
  EXPECT_EQ(BA->val(0, 0), -2);
  EXPECT_EQ(BA->val(0, 1), -2);
  testing::internal::CaptureStdout();
  // Two columns do not meet one row, so the result is null and the reason goes to standard output.
  // Callers have to check for null.
  EXPECT_EQ(VEKDTreeMatrix::Multiply(A, B), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: cols of multiplicand (2) != rows of multiplier (1)");
  const float weights[] = {0.5f, 2.0f};
  // Row 1 weighed cell by cell: 0.5*3 + 2*4 = 9.5. Rows are counted from 0, so row 2 is already
  // outside; it prints an error and yields 0, which the result alone does not tell apart from a
  // real sum of 0.
  EXPECT_EQ(A.rowMultiply(weights, 1), 9.5);
  testing::internal::CaptureStdout();
  EXPECT_EQ(A.rowMultiply(weights, 2), 0.0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR: in rowMultiply, row (2) not in bounds (1,2)\n");
  std::unique_ptr<VEKDTreeMatrix> copy(A.Copy());
  A.val(0, 0) = 9;
  EXPECT_EQ(copy->val(0, 0), 1);
  testing::internal::CaptureStdout();
  copy->print("costs");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "matrix costs size - 2 rows, 2 columns\n    values:\n        row 1  1.000000 2.000000\n"
            "        row 2  3.000000 4.000000\n");
}

// ---- sorting ----------------------------------------------------------------------------------

TEST(SortWithIndexes, SmallRangesAndStability) {
  struct Case {
    std::vector<double> values;
    std::vector<int32_t> sorted; // the indexes after the sort
  };
  // An index list names the original places in sorted order: for 3, 1, 2 the smallest value stood
  // at 1, the next at 2 and the largest at 0.
  const Case cases[] = {
      {{3, 1, 2}, {1, 2, 0}},
      {{1}, {0}},
      {{2, 1, 2, 1, 2}, {1, 3, 0, 2, 4}}, // ten or fewer: equal values keep their order
      {{5, 4, 3, 2, 1, 0, -1, -2, -3, -4}, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
  };
  for (const Case& c : cases) {
    std::vector<double> values = c.values;
    std::vector<int32_t> indexes(values.size());
    for (size_t i = 0; i < indexes.size(); ++i)
      indexes[i] = int32_t(i);
    // The last argument is the last position itself, not one past the end. The indexes have to
    // start as 0, 1, 2 and so on, because the sort only moves them along with the values.
    vekSortWithIndexes(values.data(), indexes.data(), 0, int32_t(values.size()) - 1);
    EXPECT_EQ(indexes, c.sorted);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
  }
}

// Large ranges, sorted, reversed, constant and random: the values come out sorted and every index
// still points at its value's original place; only the given range is touched.
TEST(SortWithIndexes, LargeRangesCarryTheirIndexes) {
  // The fixed seed gives the same numbers in every run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int shape = 0; shape < 5; ++shape) {
    const int n = 5000;
    std::vector<double> original(n);
    // Shape 3 draws from only 17 different values, so 5000 places hold long runs of equal ones;
    // shape 4 has few repeats, if any.
    for (int i = 0; i < n; ++i)
      original[i] = shape == 0 ? i : shape == 1 ? n - i : shape == 2 ? 4.0 : shape == 3 ? double(random() % 17)
                                                                                      : double(random());
    std::vector<double> values = original;
    std::vector<int32_t> indexes(n);
    for (int i = 0; i < n; ++i)
      indexes[i] = i;
    // Sorts positions 100 to 4899 inclusive and leaves 100 places on each side as a margin.
    vekSortWithIndexes(values.data(), indexes.data(), 100, n - 101);
    EXPECT_TRUE(std::is_sorted(values.begin() + 100, values.end() - 100)) << shape;
    // Checks the margins as well. Comparing through the index works for equal values too, where
    // the order of the indexes is not fixed in large ranges.
    for (int i = 0; i < n; ++i)
      ASSERT_EQ(values[i], original[indexes[i]]) << shape;
    for (int i = 0; i < 100; ++i) {
      EXPECT_EQ(indexes[i], i);
      EXPECT_EQ(indexes[n - 1 - i], n - 1 - i);
    }
  }
}

} // namespace
