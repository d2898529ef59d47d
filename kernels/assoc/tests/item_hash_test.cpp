// Tests of the item hash and the item-name tables: key hashes and home slots, numbering, growth at
// the load limit, bytes above 0x7F, value and name arrays of the result, and names read from
// name-mapping tables (fallback, trimming, item ids, first mapping wins, unreadable tables).
#include "kernels/assoc/item_hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "assoc_test_support.h"
#include "fields/categorical_field.h"
#include "fields/field.h"
#include "kernels/assoc/item_names.h"

namespace {

std::vector<std::string> texts(const VEKArray<VEKString>& a) {
  std::vector<std::string> out;
  for (long i = 0; i < a.getCount(); ++i)
    out.push_back(a.get(i).c_str());
  return out;
}

// A name-mapping table: rows of (value, description), null for a missing value. It can refuse to
// open, or stop early without reaching its end.
class MappingRows : public VEKDataInput, public VEKDNameMapping {
public:
  MappingRows(std::vector<std::pair<const char*, const char*>> rows, short openRc = 0, long failAfter = -1)
      : rows(std::move(rows)), openRc(openRc), failAfter(failAfter) {}
  short open() override {
    next = 0;
    state = openRc == 0 ? VEK_OK : VEK_FAIL;
    return openRc;
  }
  int getNextRecord() override {
    if (failAfter >= 0 && static_cast<long>(next) >= failAfter) {
      state = VEK_FAIL;
      return 0;
    }
    if (next >= rows.size()) {
      state = VEK_END_OF_TABLE;
      return 0;
    }
    value.setValue(rows[next].first);
    description.setValue(rows[next].second);
    ++next;
    return 1;
  }
  VEK_State getState() const override { return state; }
  void close() override {
    state = VEK_CLOSED;
    ++closed;
  }
  void get(VEKDataInput*& source, const VEKField*& argument, const VEKField*& descr) const override {
    source = const_cast<MappingRows*>(this);
    argument = &value;
    descr = &description;
  }

  std::vector<std::pair<const char*, const char*>> rows;
  short openRc;
  long failAfter;
  size_t next = 0;
  VEK_State state = VEK_CLOSED;
  int closed = 0;
  VEKCategoricalField value{"VALUE", 20, VEK_FT_CATEGORICAL};
  VEKCategoricalField description{"DESCR", 40, VEK_FT_CATEGORICAL};
};

// The names of items 0..count-1 ("<null>" for none).
std::vector<std::string> namesOf(const VEKANumName& table) {
  std::vector<std::string> out;
  for (long i = 0; i < table.count; ++i)
    out.push_back(table.nameOf(i) != nullptr ? table.nameOf(i) : "<null>");
  return out;
}

} // namespace

TEST(ItemHashTest, KeyHashesAndHomeSlots) {
  const struct {
    const char* key;
    uint32_t hash, slot;
  } cases[] = {{"-1@A", 154303, 6847}, {"-1@B", 156500, 9044}, {"0@Apple", 531064114, 9522}, {"", 0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.hash, VEKAItemHash::hashKey(c.key)) << c.key;
    EXPECT_EQ(c.slot, VEKAItemHash::hashKey(c.key) & 16383u) << c.key;
    // Hashed in two parts, as the reader does with the level prefix and the value.
    const std::string key = c.key;
    const size_t cut = std::min<size_t>(3, key.size());
    uint32_t power = 0;
    const uint32_t prefix = VEKAItemHash::hashKeyPart(key.substr(0, cut).c_str(), 0, 1, &power);
    EXPECT_EQ(c.hash, VEKAItemHash::hashKeyPart(key.c_str() + cut, prefix, power)) << c.key;
  }
  // Bytes from 0x80 count negative: "\xC3" alone is -61.
  EXPECT_EQ(static_cast<uint32_t>(-61), VEKAItemHash::hashKey("\xC3"));
  EXPECT_EQ(static_cast<uint32_t>(49 - 61 * 13), VEKAItemHash::hashKey("1\xC3"));
}

TEST(ItemHashTest, NumbersInOrderOfFirstInsertion) {
  VEKAItemHash hash(16384, 0.6);
  EXPECT_EQ(-1, hash.findItemNumber("-1@A"));
  EXPECT_EQ(1, hash.getItemNumber("-1@A"));
  EXPECT_EQ(2, hash.getItemNumber("-1@a")); // case matters
  EXPECT_EQ(1, hash.getItemNumber("-1@A"));
  EXPECT_EQ(3, hash.getItemNumber("-1@K\xC3\xA4se"));
  EXPECT_EQ(3, hash.findItemNumber("-1@K\xC3\xA4se"));
  EXPECT_EQ(3, hash.itemCount);
  EXPECT_EQ(-1, hash.dataItemCount);
  EXPECT_EQ(40 + 8 * 16384 + 5 + 5 + 9, hash.memorySize());
}

TEST(ItemHashTest, KeysOfOneHashKeepTheirOwnNumbers) {
  // "1\xC3" and "\xFD\xC7" both hash to 49 - 61 x 13; the texts decide, a shorter text that begins
  // another one included.
  ASSERT_EQ(VEKAItemHash::hashKey("-1@1\xC3"), VEKAItemHash::hashKey("-1@\xFD\xC7"));
  VEKAItemHash hash(16, 0.6);
  EXPECT_EQ(1, hash.getItemNumber("-1@1\xC3"));
  EXPECT_EQ(2, hash.getItemNumber("-1@\xFD\xC7"));
  EXPECT_EQ(3, hash.getItemNumber("-1@1"));
  EXPECT_EQ(4, hash.getItemNumber("-1@1\xC3x"));
  EXPECT_EQ(2, hash.findItemNumber("-1@\xFD\xC7"));
  EXPECT_EQ(1, hash.findItemNumber("-1@1\xC3"));
  EXPECT_EQ(-1, hash.findItemNumber("-1@\xFD"));
}

TEST(ItemHashTest, GrowsBeforeTheInsertionThatFindsTheLoadAboveTheLimit) {
  VEKAItemHash hash(16384, 0.6);
  auto key = [](long i) { return "-1@item" + std::to_string(i); };
  for (long i = 1; i <= 9830; ++i)
    ASSERT_EQ(i, hash.getItemNumber(key(i).c_str()));
  EXPECT_EQ(16384, hash.slotCount);
  EXPECT_EQ(9831, hash.getItemNumber(key(9831).c_str())); // 9830 held: 0.59997 is not above 0.6
  EXPECT_EQ(16384, hash.slotCount);
  EXPECT_EQ(5, hash.getItemNumber(key(5).c_str())); // 9831 held: doubles first, even for a known key
  EXPECT_EQ(32768, hash.slotCount);
  for (long i = 1; i <= 9831; ++i)
    ASSERT_EQ(i, hash.findItemNumber(key(i).c_str()));
  EXPECT_EQ(9832, hash.getItemNumber(key(9832).c_str()));

  VEKAItemHash small(2, 0.6); // growth from the smallest table keeps probing right
  for (long i = 1; i <= 100; ++i)
    ASSERT_EQ(i, small.getItemNumber(key(i).c_str()));
  for (long i = 1; i <= 100; ++i)
    ASSERT_EQ(i, small.findItemNumber(key(i).c_str()));
  EXPECT_EQ(256, small.slotCount);
}

TEST(ItemHashTest, ValueArraysAndNameTables) {
  VEKAItemHash hash(16, 0.6);
  hash.getItemNumber("-1@A");
  hash.getItemNumber("-1@B@2"); // the value is what follows the first '@'
  hash.getItemNumber("nokey");
  VEKArray<long> none(-1, 4);
  std::unique_ptr<VEKArray<VEKString>> empty(hash.newValueArray(none, 3));
  EXPECT_EQ((std::vector<std::string>{"", "", ""}), texts(*empty));

  VEKArray<long> map(-1, 4);
  map.setAt(1, 1);
  map.setAt(2, 0);
  map.setAt(3, 2);
  std::unique_ptr<VEKArray<VEKString>> values(hash.newValueArray(map, 3));
  EXPECT_EQ((std::vector<std::string>{"B@2", "A", ""}), texts(*values));

  VEKANumName keys(hash);
  EXPECT_EQ((std::vector<std::string>{"<null>", "-1@A", "-1@B@2", "nokey"}), namesOf(keys));
  EXPECT_EQ(2, keys.findName("-1@B@2"));
  EXPECT_EQ(-1, keys.findName("A"));
  EXPECT_EQ(12 + 5 + 7 + 6, keys.memorySize());
  std::unique_ptr<VEKArray<VEKString>> names(keys.newNameArray(map, 3));
  EXPECT_EQ((std::vector<std::string>{"-1@B@2", "-1@A", "nokey"}), texts(*names));
}

TEST_F(AssocMessageTest, MappedNamesFromNameMappingTables) {
  VEKAItemHash hash(16, 0.6);
  for (const char* key : {"-1@A", "-1@B", "-1@C", "-1@D", "-1@E", "2@A"})
    hash.getItemNumber(key);
  MappingRows first({{"A", "Apple   "},
                     {"B", ""},      // empty: B keeps its value text
                     {"C", " "},     // a blank text is a missing value: C keeps its value text
                     {"Z", "Zebra"}, // no such item
                     {nullptr, "lost"},
                     {"D", nullptr},
                     {"A", "Apricot"}}); // A is named already
  MappingRows second({{"B", "Banana"}, {"A", "Avocado"}, {"E", "Egg  plant  "}});
  VEKArray<const VEKDNameMapping*> mappings(nullptr, 2);
  mappings.add(&first);
  mappings.add(&second);

  short status = 1;
  VEKAMappedNumName plain(status, 1, hash, &mappings, nullptr, 0, 0);
  EXPECT_EQ(0, status);
  EXPECT_EQ((std::vector<std::string>{"<null>", "Apple", "Banana", "C", "D", "Egg  plant", "A"}), namesOf(plain));
  EXPECT_EQ(1, first.closed);

  VEKAMappedNumName withIds(status, 1, hash, &mappings, nullptr, 0, 1);
  EXPECT_STREQ("-1@A Apple", withIds.nameOf(1));
  EXPECT_STREQ("-1@E Egg  plant", withIds.nameOf(5));
  EXPECT_STREQ("C", withIds.nameOf(3)); // unnamed items show their value text, never the key

  // With taxonomy paths the mappings describe the values of their hierarchy level.
  VEKArray<long> levels(0, 2);
  levels.add(2);
  levels.add(-1);
  VEKAMappedNumName leveled(status, 1, hash, &mappings, &levels, 1, 0);
  EXPECT_EQ((std::vector<std::string>{"<null>", "Avocado", "Banana", "C", "D", "Egg  plant", "Apple"}),
            namesOf(leveled));

  VEKAMappedNumName off(status, 0, hash, &mappings, nullptr, 0, 0);
  EXPECT_EQ((std::vector<std::string>{"<null>", "A", "B", "C", "D", "E", "A"}), namesOf(off));
}

TEST_F(AssocMessageTest, UnreadableNameMappingStopsWithMinusTwo) {
  VEKAItemHash hash(16, 0.6);
  hash.getItemNumber("-1@A");
  hash.getItemNumber("-1@B");
  {
    KernelTraceCapture trace(VEKTRC_BASIC, true);
    MappingRows refusing({{"A", "Apple"}}, -2);
    VEKArray<const VEKDNameMapping*> mappings(nullptr, 2);
    mappings.add(&refusing);
    short status = 0;
    VEKAMappedNumName names(status, 1, hash, &mappings, nullptr, 0, 0);
    EXPECT_EQ(-2, status);
    EXPECT_EQ(std::vector<std::string>{"Cannot access name mapping"}, trace.lines());
    EXPECT_EQ(nullptr, names.nameOf(1)); // returned as built so far
  }
  MappingRows broken({{"A", "Apple"}, {"B", "Banana"}}, 0, 1);
  MappingRows later(std::vector<std::pair<const char*, const char*>>{{"B", "Berry"}});
  VEKArray<const VEKDNameMapping*> mappings(nullptr, 2);
  mappings.add(&broken);
  mappings.add(&later);
  short status = 0;
  VEKAMappedNumName names(status, 1, hash, &mappings, nullptr, 0, 0);
  EXPECT_EQ(-2, status);
  EXPECT_EQ(8074, VEKMsg::getLastMessageNumber());
  EXPECT_EQ(0, broken.closed); // left open
  EXPECT_STREQ("Apple", names.nameOf(1));
  EXPECT_EQ(nullptr, names.nameOf(2)); // the later mapping was not read
}
