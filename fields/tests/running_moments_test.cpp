// Running moments: weighted values, removal back to no values, sums loaded and given back, merging
// with an empty set, and the shift that follows the first value after the set was emptied.
#include "fields/running_moments.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(RunningMoments, WeightedValuesAndRemoval) {
  VEKRunningMoments m;
  m.add(2.0, 3); // 2, 2, 2
  m.add(6.0, 1);
  EXPECT_EQ(4, m.count());
  EXPECT_DOUBLE_EQ(3.0, m.mean());
  EXPECT_DOUBLE_EQ(12.0, m.squaredDeviations());
  EXPECT_DOUBLE_EQ(4.0, m.variance());
  EXPECT_DOUBLE_EQ(12.0, m.valuesSum());
  EXPECT_DOUBLE_EQ(48.0, m.squaresSum());
  m.add(6.0, -1);
  EXPECT_DOUBLE_EQ(2.0, m.mean());
  EXPECT_DOUBLE_EQ(0.0, m.variance());
  m.add(2.0, -3);
  EXPECT_EQ(0, m.count());
  EXPECT_EQ(0, m.mean());
  m.add(-1e9, 1); // a new first value: the shift follows it
  m.add(-1e9 + 2, 1);
  EXPECT_DOUBLE_EQ(-1e9 + 1, m.mean());
  EXPECT_DOUBLE_EQ(2.0, m.variance());
}

TEST(RunningMoments, LoadedSumsComeBackUnchangedAndMerge) {
  VEKRunningMoments loaded;
  loaded.load(3, 0.1 + 0.2 + 0.3, 0.01 + 0.04 + 0.09);
  EXPECT_EQ(0.1 + 0.2 + 0.3, loaded.valuesSum());
  EXPECT_EQ(0.01 + 0.04 + 0.09, loaded.squaresSum());
  EXPECT_NEAR(0.01, loaded.variance(), 1e-15);

  VEKRunningMoments empty, copy = loaded;
  copy.merge(empty);
  EXPECT_EQ(loaded.valuesSum(), copy.valuesSum());
  empty.merge(loaded);
  EXPECT_EQ(loaded.squaresSum(), empty.squaresSum());

  VEKRunningMoments counted;
  counted.add(0.4, 1);
  loaded.merge(counted);
  EXPECT_EQ(4, loaded.count());
  EXPECT_NEAR(0.25, loaded.mean(), 1e-15);
  EXPECT_NEAR(0.05 / 3, loaded.variance(), 1e-15);

  VEKRunningMoments none;
  none.load(0, 5.0, 25.0); // no values: nothing to hold
  EXPECT_EQ(0, none.count());
  EXPECT_EQ(0, none.valuesSum());
}

// The spread of values whose squares lie beyond the double range (below its smallest number or
// beyond its largest) is still told: 1, 3 and 5 times a scale have the standard deviation 2 times
// that scale, in any order, counted one by one or merged from two sets, and beside values of
// ordinary size the tiny ones no longer matter.
TEST(RunningMoments, StandardDeviationAtAnyScale) {
  const double scales[] = {1.0, 1e-150, 1e-250, 1e-300, 1e-307, 1e150, 1e200, 1e300, 1e307};
  for (double scale : scales) {
    SCOPED_TRACE(scale);
    const double orders[][3] = {{1, 3, 5}, {5, 1, 3}, {3, 5, 1}};
    for (const auto& order : orders) {
      VEKRunningMoments m;
      for (double v : order)
        m.add(v * scale, 1);
      EXPECT_NEAR(3.0 * scale, m.mean(), 1e-14 * scale);
      EXPECT_NEAR(2.0 * scale, m.standardDeviation(), 1e-14 * scale);
      VEKRunningMoments first, rest;
      first.add(order[0] * scale, 1);
      rest.add(order[1] * scale, 1);
      rest.add(order[2] * scale, 1);
      first.merge(rest);
      EXPECT_NEAR(2.0 * scale, first.standardDeviation(), 1e-14 * scale);
    }
  }
  // A value of ordinary size after tiny ones, and tiny ones merged into ordinary ones.
  VEKRunningMoments tinyFirst;
  tinyFirst.add(1e-250, 1);
  tinyFirst.add(3e-250, 1);
  tinyFirst.add(1.0, 1);
  tinyFirst.add(-1.0, 1);
  EXPECT_NEAR(std::sqrt(2.0 / 3.0), tinyFirst.standardDeviation(), 1e-15);
  EXPECT_NEAR(0.0, tinyFirst.mean(), 1e-15);
  VEKRunningMoments ordinary, tiny;
  ordinary.add(1.0, 1);
  ordinary.add(-1.0, 1);
  tiny.add(1e-250, 1);
  tiny.add(3e-250, 1);
  ordinary.merge(tiny);
  EXPECT_NEAR(std::sqrt(2.0 / 3.0), ordinary.standardDeviation(), 1e-15);
  EXPECT_EQ(4, ordinary.count());
  // Values at both ends of the double range: a mean that is a number, a deviation beyond the range.
  VEKRunningMoments ends;
  ends.add(1.7e308, 1);
  ends.add(-1.7e308, 1);
  EXPECT_EQ(0.0, ends.mean());
  EXPECT_FALSE(ends.standardDeviation() < 1.7e308);
}
