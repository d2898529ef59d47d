// The category table of categorical tree features: indexes in order of first appearance, the
// positional hash, growth (before every conversion, lookups included), the way back from index to
// text, the printed form, and values taken from a PMML document.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kernels/tree/category_table.h"

namespace {

TEST(CategoryTable, IndexesFollowFirstAppearance) {
  VEKDTreeHashTable table;
  struct Case {
    const char* text;
    bool lookupOnly;
    int32_t index;   // result of convert
    int32_t entries; // entries afterwards
  };
  const Case cases[] = {
      {"a", false, 0, 1}, {"b", false, 1, 2}, {"a", false, 0, 2},
      {"c", true, 3, 2},  // unknown and looked up only: entries + 1, nothing stored
      {"b", true, 1, 2},  {"", false, 2, 3}, // the empty text is a value like any other
  };
  for (const Case& c : cases) {
    EXPECT_EQ(table.convert(c.text, c.lookupOnly), c.index) << c.text;
    EXPECT_EQ(table.size(), c.entries) << c.text;
  }
  EXPECT_EQ(table.lookup("c"), -1);
  EXPECT_EQ(table.lookup("b"), 1);
  EXPECT_STREQ(table.lookup(int32_t(1)), "b");
  EXPECT_EQ(table.lookup(int32_t(7)), nullptr);
}

TEST(CategoryTable, PositionalHash) {
  VEKDTreeHashTable table;
  struct Case {
    const char* text;
    int32_t slot;
  };
  const Case cases[] = {
      {"ab", 4},                 // 97 x 2 + 98 x 20 = 2154
      {"", 0},
      {"a", 194 % 50},
      {"\xe9", 0},              // bytes are signed: -23 x 2 = -46 is 2^32 - 46, slot 0
      {"abcdefghijklmn", -1},    // weights wrap in 32 bits: computed below
  };
  for (const Case& c : cases) {
    uint32_t expected = 0, weight = 2;
    for (const char* p = c.text; *p; ++p, weight *= 10)
      expected += uint32_t(int32_t(static_cast<signed char>(*p))) * weight;
    EXPECT_EQ(table.hash(c.text), int32_t(expected % 50)) << c.text;
    if (c.slot >= 0) {
      EXPECT_EQ(table.hash(c.text), c.slot) << c.text;
    }
  }
  // The table places a value at its hash slot when that slot is free: "ab" is the only value shown.
  table.convert("ab", false);
  std::ostringstream out;
  table.display(out);
  EXPECT_EQ(out.str(), "1 items. \n(ab -> 0)\t\n");
}

TEST(CategoryTable, GrowsAtThe42ndValueKeepingIndexes) {
  VEKDTreeHashTable table;
  std::vector<std::string> values;
  for (int i = 0; i < 42; ++i)
    values.push_back("v" + std::to_string(i));
  for (int i = 0; i < 41; ++i)
    ASSERT_EQ(table.convert(values[i].c_str(), false), i);
  EXPECT_EQ(table.slotCount(), 50);
  // With 41 entries the check that precedes a conversion grows the table, even for a lookup.
  EXPECT_EQ(table.convert("v0", true), 0);
  EXPECT_EQ(table.slotCount(), 100);
  EXPECT_EQ(table.convert(values[41].c_str(), false), 41);
  EXPECT_EQ(table.slotCount(), 100);
  for (int i = 0; i < 42; ++i) {
    EXPECT_EQ(table.lookup(values[i].c_str()), i);
    EXPECT_EQ(table.lookup(int32_t(i)), values[i]);
  }
  // lookup never grows the table.
  VEKDTreeHashTable other;
  for (int i = 0; i < 41; ++i)
    other.convert(values[i].c_str(), false);
  EXPECT_EQ(other.lookup("v3"), 3);
  EXPECT_EQ(other.slotCount(), 50);
}

// Tables whose load factor would let every slot fill still answer a missing value.
TEST(CategoryTable, NeverFillsUp) {
  for (float loadFactor : {1.0f, 2.0f}) {
    for (int32_t slots : {1, 2, 3}) {
      VEKDTreeHashTable table(slots, loadFactor);
      for (int i = 0; i < 10; ++i)
        ASSERT_EQ(table.convert(std::to_string(i).c_str(), false), i);
      EXPECT_LT(table.size(), table.slotCount());
      EXPECT_EQ(table.lookup("missing"), -1);
    }
  }
}

TEST(CategoryTable, NumbersAreLookedUpAsSixDecimals) {
  VEKDTreeHashTable table;
  table.convert("1.500000", false);
  table.convert("-2.000000", false);
  EXPECT_EQ(table.convert(1.5f, true), 0);
  EXPECT_EQ(table.convert(-2.0f, true), 1);
  EXPECT_EQ(table.convert(1.25f, false), 2);
  EXPECT_EQ(table.lookup("1.250000"), 2);
  EXPECT_EQ(table.convert(3.4e38f, false), 3); // the widest float still fits the number text
}

TEST(CategoryTable, LongestValueAndDirectMap) {
  VEKDTreeHashTable table;
  EXPECT_EQ(table.maxSize(), 0);
  table.convert("ab", false);
  table.convert("xyz", false);
  EXPECT_EQ(table.maxSize(), 4);
  for (int i = 0; i < 60; ++i) // through two growths
    table.convert(("k" + std::to_string(i)).c_str(), false);
  char** map = table.gen_map();
  EXPECT_STREQ(map[0], "ab");
  EXPECT_STREQ(map[1], "xyz");
  EXPECT_STREQ(map[61], "k59");
  map[0][0] = 'Z'; // the map holds copies
  EXPECT_EQ(table.lookup("ab"), 0);
  table.delete_map(map);
}

TEST(CategoryTable, DisplayListsUsedSlotsInSlotOrder) {
  VEKDTreeHashTable table;
  table.convert("a", false);
  std::ostringstream one;
  table.display(one);
  EXPECT_EQ(one.str(), "1 items. \n(a -> 0)\t\n");
  // "b" (slot 196 mod 50 = 46) sorts after "a" (slot 44) although it came second, "ab" (slot 4)
  // first although it came last.
  table.convert("b", false);
  table.convert("ab", false);
  std::ostringstream three;
  table.display(three);
  EXPECT_EQ(three.str(), "3 items. \n(ab -> 2)\t(a -> 0)\t(b -> 1)\t\n");
}

} // namespace
