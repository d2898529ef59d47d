// The category table: positional hash, linear probing, growth by doubling, and the index-to-text
// direction used for printing and model writing.
#include "kernels/tree/category_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ostream>
#include <string_view>

#include "common/number_text.h"

// Numbers distinct texts 0, 1, 2 and so on in order of first appearance, and translates both ways.
// A text's place in keys comes from a positional hash with linear probing, and indexes holds its
// number at the same place. Searches by text go through a second, sparser table, index, which
// stores a full hash and the slot in keys. Insertion must update both tables, and growth moves the
// texts to new slots, so index is then rebuilt from keys.
VEKDTreeHashTable::VEKDTreeHashTable(int32_t slotCount, float loadFactor)
    : slots(slotCount > 0 ? slotCount : 1), loadFactor(loadFactor) {
  // Everything is had before any of it is kept: a constructor that throws runs no destructor.
  auto newKeys = std::make_unique<char*[]>(size_t(slots));
  auto newIndexes = std::make_unique<int32_t[]>(size_t(slots));
  uint32_t indexSize = 0;
  auto newIndex = allocateIndex(slots, indexSize);
  keys = newKeys.release();
  indexes = newIndexes.release();
  updateGrowthLimit();
  rebuildIndex(std::move(newIndex), indexSize);
}

VEKDTreeHashTable::~VEKDTreeHashTable() {
  for (int32_t i = 0; i < slots; ++i)
    delete[] keys[i];
  delete[] keys;
  delete[] indexes;
}

void VEKDTreeHashTable::updateGrowthLimit() {
  // entries / slots > loadFactor decides the growth; a table must also never fill up, or a probe for
  // a missing value would not end (a load factor of 1 or more would allow that).
  double limit = double(loadFactor) * slots;
  int64_t n = limit < 0 ? 0 : (limit >= slots ? slots : int64_t(limit));
  // The product may be rounded, so these loops settle n by the quotient itself: the largest count
  // whose share of the slots stays within the load factor. With 8 slots and 0.75 that is 6.
  while (n > 0 && double(n) / slots > double(loadFactor))
    --n;
  while (n + 1 < slots && double(n + 1) / slots <= double(loadFactor))
    ++n;
  // Growth is checked before an insertion, which may still happen at entries == growAt. Stopping
  // at slots - 2 thus leaves one slot empty afterwards. One slot gives -1, so even the first
  // conversion grows the table.
  if (n > int64_t(slots) - 2)
    n = int64_t(slots) - 2;
  growAt = static_cast<int32_t>(n);
}

// Weights of 2, 20, 200 and so on make the hash depend on character order: "ab" gives 97 * 2 + 98
// * 20 = 2154, slot 2 of 8. Unsigned arithmetic lets long texts wrap without undefined behaviour,
// and the signed char cast gives bytes above 127 the same value on every platform.
int32_t VEKDTreeHashTable::hash(const char* text) const {
  uint32_t h = 0, weight = 2;
  for (const char* p = text; *p; ++p) {
    h += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p))) * weight;
    weight *= 10;
  }
  return static_cast<int32_t>(h % static_cast<uint32_t>(slots));
}

uint32_t VEKDTreeHashTable::textHash(const char* text) {
  return static_cast<uint32_t>(std::hash<std::string_view>()(std::string_view(text)));
}

int32_t VEKDTreeHashTable::findSlot(const char* text, uint32_t h) const {
  // The mask replaces a modulo because the index size is a power of two. An entry with a negative
  // slot ends the probe; comparing hashes first spares most string comparisons.
  for (uint32_t i = h & indexMask;; i = (i + 1) & indexMask) {
    const IndexEntry& e = index[i];
    if (e.slot < 0)
      return -1;
    if (e.hash == h && std::strcmp(keys[e.slot], text) == 0)
      return e.slot;
  }
}

int32_t VEKDTreeHashTable::freeSlotFor(const char* text) const {
  int32_t slot = hash(text);
  while (keys[slot])
    slot = slot + 1 == slots ? 0 : slot + 1;
  return slot;
}

void VEKDTreeHashTable::indexSlot(uint32_t h, int32_t slot) {
  uint32_t i = h & indexMask;
  while (index[i].slot >= 0)
    i = (i + 1) & indexMask;
  index[i] = IndexEntry{h, slot};
}

std::unique_ptr<VEKDTreeHashTable::IndexEntry[]> VEKDTreeHashTable::allocateIndex(int32_t slotCount,
                                                                                 uint32_t& size) {
  // The smallest power of two that is at least twice the slots, so at least half the index stays
  // free and probes end: 5 slots give 16 entries.
  size = 2;
  while (size < 2 * uint32_t(slotCount))
    size *= 2;
  return std::unique_ptr<IndexEntry[]>(new IndexEntry[size]);
}

// Reads slots and keys, so both must already describe the new table.
void VEKDTreeHashTable::rebuildIndex(std::unique_ptr<IndexEntry[]> fresh, uint32_t size) {
  index = std::move(fresh);
  std::fill(index.get(), index.get() + size, IndexEntry{0, -1});
  indexMask = size - 1;
  for (int32_t i = 0; i < slots; ++i)
    if (keys[i])
      indexSlot(textHash(keys[i]), i);
}

void VEKDTreeHashTable::expand_ht() {
  // Everything the larger table needs is had before the table changes: when memory runs out, the
  // table stays as it was, whole, and its destructor frees it.
  const int32_t oldSlots = slots;
  auto newKeys = std::make_unique<char*[]>(size_t(oldSlots) * 2);
  auto newIndexes = std::make_unique<int32_t[]>(size_t(oldSlots) * 2);
  uint32_t indexSize = 0;
  auto newIndex = allocateIndex(oldSlots * 2, indexSize);
  char** oldKeys = keys;
  int32_t* oldIndexes = indexes;
  slots = oldSlots * 2;
  keys = newKeys.release();
  indexes = newIndexes.release();
  for (int32_t i = 0; i < oldSlots; ++i) {
    if (!oldKeys[i])
      continue;
    int32_t slot = freeSlotFor(oldKeys[i]); // the keys are distinct
    // The text's pointer moves and its number goes with it, so category numbers handed out earlier
    // stay valid after growth.
    keys[slot] = oldKeys[i];
    indexes[slot] = oldIndexes[i];
  }
  delete[] oldKeys;
  delete[] oldIndexes;
  updateGrowthLimit();
  rebuildIndex(std::move(newIndex), indexSize);
}

// Growth comes before the search because it changes slots; it can happen even for a lookup or a
// text already present.
int32_t VEKDTreeHashTable::convert(const char* text, bool lookupOnly) {
  if (entries > growAt)
    expand_ht();
  const uint32_t h = textHash(text);
  int32_t slot = findSlot(text, h);
  if (slot >= 0)
    return indexes[slot];
  // An unknown text is not added here; the result lies beyond every number in use, unlike the -1
  // of lookup.
  if (lookupOnly)
    return entries + 1;
  slot = freeSlotFor(text);
  // The table keeps its own copy of the text. It is made before the number, index entry and count
  // change, so an exception from copying leaves them as they were.
  keys[slot] = vekNewStr(text);
  indexes[slot] = entries;
  indexSlot(h, slot);
  return entries++;
}

// Numbers become categories by their text with six decimals, so values that print alike share one
// category.
int32_t VEKDTreeHashTable::convert(float value, bool lookupOnly) {
  {
    VEKCNumericScope cForm; // the same text in every locale: 1.5 is "1.500000", never "1,500000"
    std::snprintf(numberText, sizeof numberText, "%f", double(value));
  }
  return convert(numberText, lookupOnly);
}

int32_t VEKDTreeHashTable::lookup(const char* text) const {
  int32_t slot = findSlot(text, textHash(text));
  return slot >= 0 ? indexes[slot] : -1;
}

// Nothing maps numbers to slots, so this scans the whole table; to translate many numbers, gen_map
// needs only one pass.
const char* VEKDTreeHashTable::lookup(int32_t index) const {
  for (int32_t i = 0; i < slots; ++i)
    if (keys[i] && indexes[i] == index)
      return keys[i];
  return nullptr;
}

char** VEKDTreeHashTable::gen_map() const {
  // Null entries let the cleanup below run on a partly filled map.
  char** map = new char*[entries > 0 ? entries : 1]();
  try {
    for (int32_t i = 0; i < slots; ++i)
      if (keys[i])
        map[indexes[i]] = vekNewStr(keys[i]);
  } catch (...) {
    // A failed copy must not lose the copies made before it.
    delete_map(map);
    throw;
  }
  return map;
}

// The current entries count serves as the map's length, so a map must be released before further
// texts are added.
void VEKDTreeHashTable::delete_map(char** map) const {
  if (!map)
    return;
  for (int32_t i = 0; i < entries; ++i)
    delete[] map[i];
  delete[] map;
}

int32_t VEKDTreeHashTable::maxSize() const {
  size_t longest = 0;
  bool any = false;
  for (int32_t i = 0; i < slots; ++i) {
    if (keys[i]) {
      any = true;
      longest = std::max(longest, std::strlen(keys[i]));
    }
  }
  // Room for the longest text with its terminating null; an empty table gives 0.
  return any ? static_cast<int32_t>(longest + 1) : 0;
}

void VEKDTreeHashTable::display(std::ostream& out) const {
  out << entries << " items. " << '\n';
  for (int32_t i = 0; i < slots; ++i)
    if (keys[i])
      out << "(" << keys[i] << " -> " << indexes[i] << ")\t";
  out << '\n';
  out.flush();
}

void VEKDTreeHashTable::addAttrValues(const VEKDOMDocument& document, const DOMString& elementName,
                                      const DOMString& attributeName) {
  xercesc::DOMDocument* tree = document.getDOMDocument().get();
  if (!tree)
    return;
  xercesc::DOMNodeList* elements = tree->getElementsByTagName(elementName.c_str());
  const XMLSize_t n = elements ? elements->getLength() : 0;
  for (XMLSize_t i = 0; i < n; ++i) {
    auto* element = static_cast<xercesc::DOMElement*>(elements->item(i));
    VEKString value = document.DOMStringToVEKString(element->getAttribute(attributeName.c_str()));
    // Values are numbered in document order, and repeated ones keep their first number. A missing
    // attribute reads as empty and is skipped too.
    if (!value.empty())
      convert(value.c_str(), false);
  }
}
