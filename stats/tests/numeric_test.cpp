// The numeric utilities: tolerant comparison, LU inversion, sorting and ranking with ties,
// permutations, integer powers, the missing-row filter, integrality tests and allocation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

#include "stats/numeric.h"

namespace {

TEST(StatNearlyEqual, WithinUnitsInTheLastPlaceOfTheLargerOperand) {
  // The tolerance counts units in the last place, which are 2^-52 at 1.0. So 1 + 2^-52 lies 1 unit
  // away and is nearly equal, while 1 + 2^-50 lies 4 units away and is beyond a tolerance of 2. In
  // each row exactly one of the three answers is 1.
  struct Case {
    double a, b;
    int tol, nearly, less, greater;
  } cases[] = {
      {1.0, 1.0 + 0x1p-52, 2, 1, 0, 0}, {1.0, 1.0 + 0x1p-50, 2, 0, 1, 0}, {1.0 + 0x1p-50, 1.0, 2, 0, 0, 1},
      {1.0, 1.0 + 0x1p-51, 1, 0, 1, 0}, {-3.0, -3.0, 0, 1, 0, 0},         {0.0, 0.0, 2, 1, 0, 0},
      {1e300, 1e300 * (1 + 0x1p-52), 2, 1, 0, 0},                         {-1.0, 1.0, 2, 0, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b << " tol " << c.tol);
    EXPECT_EQ(c.nearly, vekStatNearlyEqual(c.a, c.b, c.tol));
    EXPECT_EQ(c.less, vekStatDefinitelyLess(c.a, c.b, c.tol));
    EXPECT_EQ(c.greater, vekStatDefinitelyGreater(c.a, c.b, c.tol));
  }
}

TEST(StatMinMax, EmptyGivesTheExtremeDoubles) {
  EXPECT_EQ(1.7976931348623157e308, vekStatMin(nullptr, 0));
  EXPECT_EQ(-DBL_MAX, vekStatMax(nullptr, 0));
  const double v[] = {3, -1, 7};
  EXPECT_EQ(-1, vekStatMin(v, 3));
  EXPECT_EQ(7, vekStatMax(v, 3));
}

// A 1-based square matrix in the column-pointer layout of the inversion: m[j][i] = (row i, column j).
struct Square {
  // Takes 0-based rows and stores them transposed and 1-based, so rows[0][1] lands in data[2][1].
  // The blocks get n + 1 in both directions because index 0 stays unused.
  explicit Square(const std::vector<std::vector<double>>& rows) : n(static_cast<int>(rows.size())) {
    data = vekStatAllocMatrix(n + 1, n + 1);
    inverse = vekStatAllocMatrix(n + 1, n + 1);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j)
        data[j][i] = rows[i - 1][j - 1];
  }
  ~Square() {
    vekStatFreeMatrix(data, n + 1);
    vekStatFreeMatrix(inverse, n + 1);
  }
  int n;
  double** data;
  double** inverse;
};

TEST(StatInvert, ProductWithTheOriginalIsTheIdentity) {
  const std::vector<std::vector<double>> rows = {{4, 7, 2}, {3, 6, 1}, {2, 5, 3}};
  Square m(rows);
  ASSERT_EQ(0, vekStatInvert(m.data, 1, 3, m.inverse));
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      // Row i of the original times column j of the inverse. The original comes from rows, not
      // m.data, because the inversion works inside data, as the replaced pivot in the next test
      // shows.
      double sum = 0;
      for (int k = 1; k <= 3; ++k)
        sum += rows[i - 1][k - 1] * m.inverse[j][k];
      EXPECT_NEAR(i == j ? 1.0 : 0.0, sum, 1e-13) << i << "," << j;
    }
}

TEST(StatInvert, ZeroRowIsSingularAndAZeroPivotIsReplaced) {
  Square zeroRow({{1, 2}, {0, 0}});
  EXPECT_EQ(1, vekStatInvert(zeroRow.data, 1, 2, zeroRow.inverse));
  // Rank 1 without a zero row: the second pivot becomes exactly 0 and is replaced by 2^-52.
  Square rankOne({{1, 2}, {2, 4}});
  EXPECT_EQ(0, vekStatInvert(rankOne.data, 1, 2, rankOne.inverse));
  // Taking twice the first row from the second leaves 4 - 2 * 2 = 0. The replacement is read back
  // from data, and fabs leaves its sign open.
  EXPECT_EQ(0x1p-52, std::fabs(rankOne.data[2][2]));
}

TEST(StatSortRanks, StatusesAndRanksCountedFromFirst) {
  const double v[] = {0, 5, 1, 4, 1};
  int ranks[5] = {};
  // ranks[i] is the position of v[i] in sorted order: 5, 1, 4, 1 give 4, 1, 3, 2, so equal values
  // get separate ranks, here in input order.
  EXPECT_EQ(0, vekStatSortRanks(v, 1, 4, 1, ranks));
  EXPECT_EQ((std::vector<int>{4, 1, 3, 2}), std::vector<int>(ranks + 1, ranks + 5));
  EXPECT_EQ(0, vekStatSortRanks(v, 2, 4, 0, ranks)); // descending, counted from 2
  EXPECT_EQ((std::vector<int>{3, 2, 4}), std::vector<int>(ranks + 2, ranks + 5));
  // The range 1..0 gives status 1, a start of 0 or the range 3..2 gives 2, and a single element
  // gives 3.
  EXPECT_EQ(1, vekStatSortRanks(v, 1, 0, 1, ranks));
  EXPECT_EQ(2, vekStatSortRanks(v, 0, 3, 1, ranks));
  EXPECT_EQ(2, vekStatSortRanks(v, 3, 2, 1, ranks));
  EXPECT_EQ(3, vekStatSortRanks(v, 2, 2, 1, ranks));
  // Status 3 still stores a rank: the descending sort had left 3 in this place.
  EXPECT_EQ(2, ranks[2]);
}

TEST(StatPermute, RanksSortTheValuesAndBadRanksChangeNothing) {
  double v[] = {0, 3, 1, 2, 9, 5};
  int ranks[6];
  ASSERT_EQ(0, vekStatSortRanks(v, 1, 5, 1, ranks));
  ASSERT_EQ(0, vekStatPermute(v, 1, 5, ranks));
  EXPECT_EQ((std::vector<double>{1, 2, 3, 5, 9}), std::vector<double>(v + 1, v + 6));
  EXPECT_EQ((std::vector<int>{3, 1, 2, 5, 4}), std::vector<int>(ranks + 1, ranks + 6)) << "signs restored";

  // Valid ranks here are 1 to 3, each once. The 4 and the 0 lie outside and give status 3; the
  // doubled 2 gives status 4.
  struct Case {
    std::vector<int> ranks;
    int status;
  } bad[] = {{{0, 1, 4, 3}, 3}, {{0, 2, 2, 1}, 4}, {{0, 0, 1, 2}, 3}};
  for (auto& c : bad) {
    double w[] = {0, 10, 20, 30};
    std::vector<int> r = c.ranks;
    EXPECT_EQ(c.status, vekStatPermute(w, 1, 3, r.data()));
    EXPECT_EQ((std::vector<double>{10, 20, 30}), std::vector<double>(w + 1, w + 4));
    EXPECT_EQ(c.ranks, r);
  }
}

TEST(StatRanksToOrder, InversePermutationAndCheckedRestoresSigns) {
  int ranks[] = {0, 3, 1, 2, 5, 4};
  // Turns ranks into an order in place: entry k becomes the index of the element with rank k. Rank
  // 1 stands at index 2, so the first entry is 2.
  ASSERT_EQ(0, vekStatRanksToOrder(ranks, 1, 5));
  EXPECT_EQ((std::vector<int>{2, 3, 1, 5, 4}), std::vector<int>(ranks + 1, ranks + 6));

  int twice[] = {0, 1, 1, 3};
  EXPECT_EQ(4, vekStatRanksToOrderChecked(twice, 1, 3));
  // After a duplicate only the signs are checked, not the values; a rank out of range must leave
  // the whole array as it was.
  for (int i = 1; i <= 3; ++i)
    EXPECT_GT(twice[i], 0);
  int outside[] = {0, 2, 7, 1};
  EXPECT_EQ(3, vekStatRanksToOrderChecked(outside, 1, 3));
  EXPECT_EQ((std::vector<int>{2, 7, 1}), std::vector<int>(outside + 1, outside + 4));
  EXPECT_EQ(1, vekStatRanksToOrder(outside, 1, 0));
}

TEST(StatDistinctValues, MergesNearlyEqualValuesAndSkipsMissing) {
  // The last value is 3 up to rounding and joins the 3, so three non-missing values give two
  // distinct ones, stored in ascending order from index 1.
  const double column[] = {0, 3, 1, kVekStatMissing, 3 * (1 + 0x1p-52)};
  double values[5] = {};
  int frequencies[5] = {};
  ASSERT_EQ(2, vekStatDistinctValues(column, 4, values, frequencies));
  EXPECT_EQ(1, values[1]);
  EXPECT_EQ(3, values[2]);
  EXPECT_EQ(1, frequencies[1]);
  EXPECT_EQ(2, frequencies[2]);
  // One non-missing value: the sort reports a single element, which counts as a failure.
  const double single[] = {0, kVekStatMissing, 4};
  EXPECT_EQ(-2, vekStatDistinctValues(single, 2, values, frequencies));
}

TEST(StatRanks, TiesShareTheMeanPositionAndGiveTheCorrections) {
  double v[] = {0, 1, 2, 2, 3};
  int ranks[7];
  int status = -1;
  // The values are replaced by their ranks. The two 2s hold positions 2 and 3 and get (2 + 3) / 2
  // = 2.5 each; the returned 6 equals 2^3 - 2 for this one pair.
  EXPECT_EQ(6, vekStatRanks(v, 4, ranks, &status));
  EXPECT_EQ(0, status);
  EXPECT_EQ((std::vector<double>{1, 2.5, 2.5, 4}), std::vector<double>(v + 1, v + 5));

  const double w[] = {0, 5, 1, 5, 5, 1, 2};
  int sizes[7] = {};
  int tieCount = 0;
  // Each group of t equal values adds t * (t - 1): 5 occurs three times, 1 twice and 2 once, which
  // gives 6 + 2 + 0 = 8. The sizes are listed by ascending value and include the group of one.
  EXPECT_EQ(3 * 2 + 2 * 1, vekStatTieSum(w, 6, ranks, sizes, &tieCount, &status));
  EXPECT_EQ(3, tieCount);
  EXPECT_EQ((std::vector<int>{2, 1, 3}), std::vector<int>(sizes + 1, sizes + 4));
  EXPECT_EQ(-1, vekStatTieSum(w, 1, ranks, nullptr, &tieCount, &status));
  EXPECT_EQ(3, status);
}

TEST(StatQuickSort, AgreesWithTheStandardSortOnHardInputs) {
  std::mt19937 random(7);
  std::vector<std::vector<double>> inputs;
  for (int n : {2, 15, 16, 17, 100, 5000}) {
    std::vector<double> v(n);
    for (auto& x : v)
      x = std::uniform_int_distribution<int>(0, n / 3 + 1)(random); // many duplicates
    inputs.push_back(v);
    std::sort(v.begin(), v.end());
    inputs.push_back(v); // sorted already
    std::reverse(v.begin(), v.end());
    inputs.push_back(v);
  }
  std::vector<double> organPipe;
  for (int i = 0; i < 3000; ++i)
    organPipe.push_back(i < 1500 ? i : 3000 - i);
  inputs.push_back(organPipe);
  for (const auto& input : inputs) {
    for (int ascending : {1, 0}) {
      std::vector<double> v = input;
      v.insert(v.begin(), -1e9); // element 0 is not part of the range
      vekStatQuickSort(v.data(), 1, static_cast<int>(input.size()), ascending);
      std::vector<double> expected = input;
      std::sort(expected.begin(), expected.end());
      if (!ascending)
        std::reverse(expected.begin(), expected.end());
      // A descending sort that included element 0 would move this smallest value to the end.
      EXPECT_EQ(-1e9, v[0]);
      EXPECT_EQ(expected, std::vector<double>(v.begin() + 1, v.end())) << input.size() << " " << ascending;
    }
  }
}

TEST(StatIntPower, SquaringAndNegativeExponents) {
  // All expected values are exact doubles, so EXPECT_EQ needs no tolerance. 2^-1022 is the
  // smallest normal double, and its reciprocal 2^1022 is still finite; 0^0 counts as 1.
  struct Case {
    double x;
    int n;
    double expected;
  } cases[] = {{2, -3, 0.125}, {7.5, 0, 1}, {0, 0, 1}, {3, 5, 243}, {-2, 3, -8}, {2, 62, 0x1p62}, {2, -1022, 0x1p-1022}};
  for (const auto& c : cases)
    EXPECT_EQ(c.expected, vekStatIntPower(c.x, c.n)) << c.x << "^" << c.n;
}

TEST(StatDropMissingRows, KeepsCompleteRowsInOrder) {
  double a[] = {0, 1, kVekStatMissing, 3, 4};
  double b[] = {0, 10, 20, 30, kVekStatMissing};
  double ra[5] = {}, rb[5] = {};
  double* in[] = {a, b};
  double* out[] = {ra, rb};
  int kept = 0;
  // Row 2 lacks a and row 4 lacks b, so rows 1 and 3 move up to places 1 and 2. Two dropped rows
  // still return 1; the number kept comes through the last argument.
  EXPECT_EQ(1, vekStatDropMissingRows(in, 4, 2, out, &kept));
  EXPECT_EQ(2, kept);
  EXPECT_EQ((std::vector<double>{1, 3}), std::vector<double>(ra + 1, ra + 3));
  EXPECT_EQ((std::vector<double>{10, 30}), std::vector<double>(rb + 1, rb + 3));
  EXPECT_EQ(0, vekStatDropMissingRows(in, 1, 2, out, &kept));
}

TEST(StatIntegrality, RangeAndFractionIncludingNegativeValues) {
  // The long range ends at 2147483647 whatever the width of long on the platform. 1 + 1e-17 rounds
  // to 1, so that row tests exactly 1000000.
  struct Case {
    double x;
    int notShort, notLong;
  } cases[] = {{32767, 0, 0},         {32768, 1, 0},    {-32767, 0, 0},      {2.5, 1, 1},
               {-2.5, 1, 1},          {-0.25, 1, 1},    {2147483647, 1, 0},  {2147483648.0, 1, 1},
               {1e6 * (1 + 1e-17), 1, 0}, {NAN, 1, 1}, {INFINITY, 1, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.notShort, vekStatNotShortInteger(c.x)) << c.x;
    EXPECT_EQ(c.notLong, vekStatNotLongInteger(c.x)) << c.x;
  }
}

TEST(StatAlloc, ZeroFilledBlocksAndNullFrees) {
  double** m = vekStatAllocMatrix(3, 4);
  ASSERT_NE(nullptr, m);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j)
      EXPECT_EQ(0.0, m[i][j]);
  vekStatFreeMatrix(m, 3);
  vekStatFreeMatrix(nullptr, 3);
  vekStatFree(nullptr);
  int* ints = vekStatAllocInts(5);
  ASSERT_NE(nullptr, ints);
  EXPECT_EQ(0, ints[4]);
  vekStatFree(ints);
}

} // namespace
