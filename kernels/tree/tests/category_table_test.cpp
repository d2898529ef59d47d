// The category table of categorical tree features: indexes in order of first appearance, the
// positional hash, growth (before every conversion, lookups included), the way back from index to
// text, the printed form, and values taken from a PMML document.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/tests/test_support.h"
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
  CommaLocaleScope comma;
  if (comma.active()) {
    EXPECT_EQ(table.convert(1.5f, true), 0); // the thread's decimal comma changes nothing
  }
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

// Codes with a common prefix start at a handful of slots (the positional weights are multiples of
// the slot count from the fifth byte on); whatever the values, every value sits where the positional
// probe from its hash puts it, keeps its index, and is found again.
TEST(CategoryTable, SlotsFollowThePositionalProbe) {
  std::vector<std::string> codes, words;
  for (int i = 0; i < 1000; ++i) {
    char code[16];
    std::snprintf(code, sizeof code, "PRD-%06d", i);
    codes.push_back(code);
    words.push_back(std::string(1, char('a' + i % 26)) + std::to_string(i * 7919 % 1000) + "x");
  }
  for (const auto* values : {&codes, &words}) {
    VEKDTreeHashTable table;
    for (size_t i = 0; i < values->size(); ++i)
      ASSERT_EQ(table.convert((*values)[i].c_str(), false), int32_t(i));
    EXPECT_EQ(table.slotCount(), 1600);
    // Walk the slots in order as display shows them: from its hash slot to its own slot, a value
    // meets only used slots.
    std::ostringstream out;
    table.display(out);
    std::istringstream shown(out.str().substr(out.str().find('\n') + 1));
    std::string entry;
    int listed = 0;
    while (std::getline(shown, entry, '\t') && entry.size() > 1) {
      std::string value = entry.substr(1, entry.find(" -> ") - 1);
      int32_t index = std::stoi(entry.substr(entry.find(" -> ") + 4));
      EXPECT_EQ(value, (*values)[index]);
      ++listed;
    }
    EXPECT_EQ(listed, 1000);
    std::set<int32_t> starts;
    for (size_t i = 0; i < values->size(); ++i) {
      const char* v = (*values)[i].c_str();
      starts.insert(table.hash(v));
      EXPECT_EQ(table.lookup(v), int32_t(i));
      EXPECT_EQ(table.convert(v, true), int32_t(i));
      EXPECT_STREQ(table.lookup(int32_t(i)), v);
    }
    if (values == &codes) {
      EXPECT_LE(starts.size(), 20u); // the reason lookups do not walk the positional chains
    }
  }
}

// A plain positional table, as the slots are laid out: the listing of the real table must be the
// same, slot for slot, through every growth.
std::string positionalListing(const std::vector<std::string>& values) {
  std::vector<std::pair<std::string, int>> cells(50, {"", -1});
  int entries = 0;
  auto start = [&](const std::string& v) {
    uint32_t h = 0, w = 2;
    for (char c : v) {
      h += uint32_t(int32_t(static_cast<signed char>(c))) * w;
      w *= 10;
    }
    return size_t(h % cells.size());
  };
  auto place = [&](std::vector<std::pair<std::string, int>>& into, const std::pair<std::string, int>& cell) {
    size_t s = start(cell.first);
    while (into[s].second >= 0 && into[s].first != cell.first)
      s = (s + 1) % into.size();
    if (into[s].second < 0)
      into[s] = cell;
    return into[s].second;
  };
  for (const std::string& v : values) {
    if (double(entries) / cells.size() > double(0.8f)) {
      std::vector<std::pair<std::string, int>> old = cells;
      cells.assign(old.size() * 2, {"", -1});
      for (const auto& cell : old)
        if (cell.second >= 0)
          place(cells, cell);
    }
    if (place(cells, {v, entries}) == entries)
      ++entries;
  }
  std::string listing = std::to_string(entries) + " items. \n";
  for (const auto& cell : cells)
    if (cell.second >= 0)
      listing += "(" + cell.first + " -> " + std::to_string(cell.second) + ")\t";
  return listing + "\n";
}

TEST(CategoryTable, PlacementIsThePositionalOne) {
  std::vector<std::vector<std::string>> sets(3);
  for (int i = 0; i < 700; ++i) {
    sets[0].push_back("ZIP" + std::to_string(10000 + i * 3));
    sets[1].push_back(std::to_string(i * 37 % 1000));
    sets[2].push_back(i % 3 ? "repeat" + std::to_string(i % 40) : "v" + std::to_string(i));
  }
  for (const auto& values : sets) {
    VEKDTreeHashTable table;
    for (const std::string& v : values)
      table.convert(v.c_str(), false);
    std::ostringstream out;
    table.display(out);
    EXPECT_EQ(out.str(), positionalListing(values)) << values[0];
  }
}

} // namespace
