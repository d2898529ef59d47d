// The value-to-index table: indexes in order of first insertion that survive growth, texts and reals,
// 0 and -0, number forms in a text table, absent values, copies, gen_map and display.
#include "common/hash_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Handing this text to the constructor as its first argument gives a table of reals; the
// constructors without it give a table of texts.
const char* const kRealTag = "use hashtable of VEKREAL";

// Frees a gen_map result.
void freeMap(char** map) {
  // The list ends with a null pointer and carries no count, so the walk stops there. For a table
  // without values the first entry is already null and just the array is freed.
  for (char** p = map; *p; ++p)
    delete[] *p;
  delete[] map;
}

TEST(HashTableTexts, IndexesFollowFirstInsertion) {
  VEKHashTable t;
  // The steps run in order on one table, so each index depends on those before: the second "red"
  // gets 0 again, "Red" and "RED" are new values because case counts, and the empty text is a
  // value like others.
  struct Step {
    const char* text;
    long index;
  } steps[] = {{"red", 0}, {"green", 1}, {"red", 0}, {"Red", 2}, {"", 3}, {"green", 1}, {"RED", 4}};
  for (const Step& s : steps)
    EXPECT_EQ(t.convert(s.text), s.index) << s.text;
  EXPECT_EQ(t.size(), 5);
  EXPECT_EQ(t.num_items(), 5);
  EXPECT_STREQ(t.original(2), "Red");
  EXPECT_STREQ(t.originalSafe(3), "");
}

TEST(HashTableTexts, LookupOfAnAbsentValueInsertsNothing) {
  VEKHashTable t;
  t.convert("a");
  // "A" and "a " show that a lookup neither folds case nor trims blanks.
  for (const char* absent : {"b", "A", "a ", ""})
    EXPECT_EQ(t.lookup(absent), -1) << absent;
  EXPECT_EQ(t.size(), 1);
  EXPECT_EQ(t.lookup("a"), 0);
  EXPECT_EQ(VEKHashTable().lookup("x"), -1);
}

TEST(HashTableTexts, IndexOutsideTheValuesGivesNull) {
  VEKHashTable t;
  t.convert("x");
  for (long i : {-1L, 1L, 100L}) {
    EXPECT_EQ(t.original(i), nullptr) << i;
    EXPECT_EQ(t.originalSafe(i), nullptr) << i;
  }
  EXPECT_EQ(t.originalReal(0), nullptr); // a text table has no reals
  // The pointer starts non-null, so finding null afterwards proves that originalValue wrote it for
  // an index outside.
  char sentinel = 'x';
  char* out = &sentinel;
  t.originalValue(5, out);
  EXPECT_EQ(out, nullptr);
}

TEST(HashTableGrowth, DefaultTableDoublesWhenMoreThanSixTenthsFull) {
  VEKHashTable t;
  ASSERT_EQ(t.getNbSlots(), 10);
  // Holds the addresses, not the texts, so that the check after the growth can tell whether a text
  // was moved.
  std::vector<const char*> stored;
  for (int i = 0; i < 7; ++i) {
    t.convert(std::to_string(i * 11).c_str());
    stored.push_back(t.original(i));
  }
  EXPECT_EQ(t.getNbSlots(), 10); // 6/10 is not above 0.6 when the seventh came
  EXPECT_EQ(t.convert("0"), 0);  // 7/10 > 0.6: grows first, even for a value held already
  EXPECT_EQ(t.getNbSlots(), 20);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(t.lookup(std::to_string(i * 11).c_str()), i);
    EXPECT_EQ(t.original(i), stored[i]) << "stored texts stay where they are";
  }
}

TEST(HashTableGrowth, IndexesStayThroughManyDoublings) {
  // Starting from one slot forces growth again and again: 20000 / 0.6 is about 33333.3, which
  // 32768 slots miss, so doubling has to reach 65536.
  VEKHashTable texts(1, 0.6);
  VEKHashTable reals(kRealTag, 1, 0.6);
  const long n = 20000;
  for (long i = 0; i < n; ++i) {
    ASSERT_EQ(texts.convert(("value-" + std::to_string(i * 7919)).c_str()), i);
    // Steps of 0.25 from -1000 are exact in binary, so each real is distinct and can be compared
    // with == later.
    ASSERT_EQ(reals.convert(i * 0.25 - 1000.0), i);
  }
  EXPECT_GE(texts.getNbSlots(), n / 0.6);
  for (long i = 0; i < n; ++i) {
    ASSERT_EQ(texts.lookup(("value-" + std::to_string(i * 7919)).c_str()), i);
    ASSERT_EQ(reals.lookup(i * 0.25 - 1000.0), i);
    ASSERT_EQ(*reals.originalReal(i), i * 0.25 - 1000.0);
  }
  // Neither value was inserted: 1 is not a multiple of 7919, and 0.1 is not a multiple of 0.25.
  EXPECT_EQ(texts.lookup("value-1"), -1);
  EXPECT_EQ(reals.lookup(0.1), -1);
}

TEST(HashTableGrowth, TextsSharingALongPrefixAreAllKept) {
  VEKHashTable t;
  // The texts differ only after 200 equal characters, so hashing or comparing just their beginning
  // would not tell them apart.
  const std::string prefix(200, 'p');
  for (long i = 0; i < 3000; ++i)
    ASSERT_EQ(t.convert((prefix + std::to_string(i)).c_str()), i);
  for (long i = 0; i < 3000; ++i)
    ASSERT_EQ(t.lookup((prefix + std::to_string(i)).c_str()), i);
}

TEST(HashTableGrowth, UnusableSizesAndLoadLimitsStillGiveAWorkingTable) {
  // A limit of 1.0 or 2.5 taken as given would let the table fill up, and NaN compares false with
  // everything, so a plain "load above limit" test would never grow it. With 2 slots and 0.999999,
  // a load of 1/2 does not call for growth, yet the next insertion would take the last slot.
  struct Case {
    long size;
    double loadLimit;
  } cases[] = {{0, 0.6}, {-3, 0.6}, {1, 1.0}, {4, 2.5}, {4, 0.0}, {4, std::nan("")}, {2, 0.999999}};
  for (const Case& c : cases) {
    VEKHashTable t(c.size, c.loadLimit);
    for (int i = 0; i < 50; ++i)
      ASSERT_EQ(t.convert(long(i)), i) << c.size << " " << c.loadLimit;
    EXPECT_EQ(t.lookup(long(50)), -1) << "a probe for an absent value ends";
    // At least one slot has to stay free, since that is where a probe for an absent value can
    // stop.
    EXPECT_LT(t.size(), t.getNbSlots());
  }
}

TEST(HashTableReals, ZeroAndMinusZeroAreOneValue) {
  VEKHashTable t(kRealTag, 10, 0.6);
  // The two zeros compare equal but differ in their bits, so a hash of the raw bits would put them
  // in different places.
  EXPECT_EQ(t.convert(-0.0), 0);
  EXPECT_EQ(t.convert(0.0), 0);
  EXPECT_EQ(t.lookup(0.0), 0);
  EXPECT_EQ(t.lookup("-0"), 0);
  EXPECT_EQ(t.size(), 1);
  // A comparison with == could not tell -0.0 from 0.0, so the sign bit is read.
  EXPECT_TRUE(std::signbit(*t.originalReal(0))) << "the value keeps the form it came in first";
}

TEST(HashTableReals, ValuesTextsAndLongsMeetAsReals) {
  VEKHashTable t(kRealTag, 10, 0.6);
  const double marker = std::numeric_limits<double>::min(); // 2^-1022
  struct Step {
    // A lambda without captures converts to a plain function pointer, which lets one list call the
    // overloads for reals, texts and longs.
    long (*insert)(VEKHashTable&);
    long index;
  } steps[] = {
      {[](VEKHashTable& h) { return h.convert(1.5); }, 0},
      {[](VEKHashTable& h) { return h.convert("1.5"); }, 0},
      {[](VEKHashTable& h) { return h.convert(long(2)); }, 1},
      {[](VEKHashTable& h) { return h.convert("2.0"); }, 1},
      {[](VEKHashTable& h) { return h.convert("3.25abc"); }, 2}, // its partial value 3.25
      {[](VEKHashTable& h) { return h.convert(std::numeric_limits<double>::min()); }, 3},
      {[](VEKHashTable& h) { return h.convert(std::nan("")); }, 4},
      {[](VEKHashTable& h) { return h.convert(-std::nan("1")); }, 4}, // every NaN is one value
      {[](VEKHashTable& h) { return h.convert(std::numeric_limits<double>::infinity()); }, 5},
  };
  for (const Step& s : steps)
    EXPECT_EQ(s.insert(t), s.index);
  EXPECT_EQ(t.lookup("1.5"), 0);
  EXPECT_EQ(t.lookup(long(2)), 1);
  EXPECT_EQ(t.lookup(marker), 3);
  EXPECT_EQ(t.lookup(3.0), -1);
  EXPECT_EQ(t.lookup("1,5"), -1); // not the C form: reads as 0, which is not held
  EXPECT_EQ(*t.originalReal(2), 3.25);
  EXPECT_EQ(t.originalReal(6), nullptr);
  EXPECT_EQ(t.originalReal(-1), nullptr);
  EXPECT_EQ(t.original(0), nullptr); // a real table has no texts
  double value = 0;
  // The value at index 1 came in first as the long 2 and comes out as a real.
  t.originalValue(1, value);
  EXPECT_EQ(value, 2.0);
}

TEST(HashTableNumberForms, TextTableFindsTheRealsItConverted) {
  VEKHashTable t;
  EXPECT_EQ(t.convert(1.5), 0);
  EXPECT_EQ(t.convert(long(-42)), 1);
  // The stored text is the short form "0.1", not the 17-digit 0.10000000000000001, so a lookup by
  // text or by real meets the same entry.
  EXPECT_EQ(t.convert(0.1), 2);
  EXPECT_EQ(t.convert(1e20), 3);
  EXPECT_STREQ(t.original(0), "1.5");
  EXPECT_STREQ(t.original(1), "-42");
  EXPECT_STREQ(t.original(2), "0.1");
  EXPECT_STREQ(t.original(3), "1e+20");
  struct Case {
    double value;
    long index;
  } cases[] = {{1.5, 0}, {0.1, 2}, {1e20, 3}, {2.5, -1}};
  for (const Case& c : cases)
    EXPECT_EQ(t.lookup(c.value), c.index) << c.value;
  EXPECT_EQ(t.lookup("1.5"), 0);
  EXPECT_EQ(t.lookup(long(-42)), 1);
  EXPECT_EQ(t.lookup(-42), 1);
  // Four conversions, four values: the lookup of 2.5 added nothing.
  EXPECT_EQ(t.size(), 4);
  double value = 0;
  // Here the stored text "1.5" is turned back into a real.
  t.originalValue(0, value);
  EXPECT_EQ(value, 1.5);
}

TEST(HashTableCopy, IsDeepAndIndependent) {
  VEKHashTable source(4, 0.6);
  for (const char* s : {"a", "b", "c", "d"})
    source.convert(s);
  VEKHashTable copy(source);
  EXPECT_EQ(copy.size(), 4);
  EXPECT_EQ(copy.getNbSlots(), source.getNbSlots());
  for (long i = 0; i < 4; ++i) {
    EXPECT_STREQ(copy.original(i), source.original(i));
    // Compares the pointers: a shared text would be left dangling once one of the tables freed it.
    EXPECT_NE(copy.original(i), source.original(i)) << "copies of the stored texts";
    EXPECT_EQ(copy.lookup(source.original(i)), i);
  }
  EXPECT_EQ(copy.convert("e"), 4);
  EXPECT_EQ(source.lookup("e"), -1);

  VEKHashTable reals(kRealTag, 10, 0.6);
  reals.convert(2.0);
  // Starts as a text table, so the assignment has to bring over the kind of table as well as its
  // values.
  VEKHashTable assigned;
  assigned = reals;
  EXPECT_EQ(assigned.isRealTable(), 1);
  EXPECT_EQ(assigned.lookup(2.0), 0);
  EXPECT_NE(assigned.originalReal(0), reals.originalReal(0));
}

TEST(HashTableMap, GenMapListsTheTextsByIndexThenNull) {
  VEKHashTable t;
  // Even without values the result is an allocated array holding the closing null, and the caller
  // has to free it.
  char** empty = t.gen_map();
  EXPECT_EQ(empty[0], nullptr);
  freeMap(empty);

  t.convert("x");
  t.convert("y");
  char** map = t.gen_map();
  EXPECT_STREQ(map[0], "x");
  EXPECT_STREQ(map[1], "y");
  EXPECT_EQ(map[2], nullptr);
  // The map holds copies, so freeing it leaves the table's own texts alone.
  EXPECT_NE(map[0], t.original(0));
  freeMap(map);
}

TEST(HashTableDisplay, WritesCountThenEachValueWithItsIndex) {
  VEKHashTable t;
  t.convert("only");
  testing::internal::CaptureStdout();
  t.display();
  // Each value is followed by a tab, and one line end closes the list.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "1 items. \n(only -> 0)\t\n");
}

} // namespace
