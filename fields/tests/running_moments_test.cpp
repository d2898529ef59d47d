// Running moments: weighted values, removal back to no values, sums loaded and given back, merging
// with an empty set, and the shift that follows the first value after the set was emptied.
#include "fields/running_moments.h"

#include <gtest/gtest.h>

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
