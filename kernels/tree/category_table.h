// VEKDTreeHashTable, the category table of a categorical tree feature: every value text gets a dense
// index (0, 1, 2, ... in order of first appearance) that never changes. Slots are found by open
// addressing with linear probing from a cheap positional hash; the table doubles its slots when the
// ratio of entries to slots exceeds the load factor, checked before every conversion. The way back
// from an index to its text is a scan, meant for printing and writing models (gen_map builds a
// direct array when many such look-ups are needed).
// The positional hash sees little of a text beyond its first bytes (its weights are multiples of
// the slot count from the fifth byte on), so values that differ only further right, as codes with a
// common prefix do, all start at a few slots. Only the placement of a new value follows the
// positional probe; finding a stored value goes through a side index keyed by a hash of the whole
// text, so a lookup stays a few steps whatever the values look like, and the slots, indexes and
// growth are exactly those of the positional table.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>

#include "results/model/dom_document.h"

class VEKDTreeHashTable {
public:
  //! An empty table of that many slots (at least 1) and that growth threshold.
  explicit VEKDTreeHashTable(int32_t slots = 50, float loadFactor = 0.8f);
  //! Frees every key text and both slot arrays.
  ~VEKDTreeHashTable();
  VEKDTreeHashTable(const VEKDTreeHashTable&) = delete;
  VEKDTreeHashTable& operator=(const VEKDTreeHashTable&) = delete;

  //! The slot of a text: the sum of its bytes (signed) weighted 2, 20, 200, ... in wrapping
  //! unsigned 32-bit arithmetic, modulo the number of slots.
  int32_t hash(const char* text) const;
  //! Doubles the slots and places every key anew (indexes unchanged, texts moved, not copied).
  void expand_ht();
  //! The index of a value, adding it with the next index unless lookupOnly; an unknown value looked
  //! up only gives the number of entries plus one (never the index of a stored value).
  int32_t convert(const char* text, bool lookupOnly);
  //! convert() of the value's "%f" text (1.5 is looked up as 1.500000).
  int32_t convert(float value, bool lookupOnly);
  //! The index of a value, or -1; the table is not grown.
  int32_t lookup(const char* text) const;
  //! The text of an index (a scan of the slots), or null.
  const char* lookup(int32_t index) const;
  //! A new array whose element i is a new copy of the text of index i; free it with delete_map.
  char** gen_map() const;
  //! Frees an array made by gen_map of this table.
  void delete_map(char** map) const;
  //! Length of the longest value plus one; 0 for an empty table.
  int32_t maxSize() const;
  //! Writes the number of entries, " items. ", a line end, "(value -> index)\t" for every used
  //! slot in slot order and a line end; flushes.
  void display(std::ostream& out) const;
  //! Adds the non-empty value of that attribute of every element of that name, in document order.
  void addAttrValues(const VEKDOMDocument& document, const DOMString& elementName,
                     const DOMString& attributeName);

  //! Number of values stored.
  int32_t size() const { return entries; }
  //! Number of slots.
  int32_t slotCount() const { return slots; }
  //! The growth threshold.
  float getLoadFactor() const { return loadFactor; }

private:
  //! One entry of the side index: the whole-text hash of a stored value and its slot (-1: empty).
  struct IndexEntry {
    uint32_t hash;
    int32_t slot;
  };
  // The hash of the whole text that keys the side index.
  static uint32_t textHash(const char* text);
  // The slot holding text, or -1.
  int32_t findSlot(const char* text, uint32_t textHash) const;
  // The first empty slot of the positional probe for a text that is not stored.
  int32_t freeSlotFor(const char* text) const;
  // Enters a used slot into the side index.
  void indexSlot(uint32_t textHash, int32_t slot);
  // An unfilled side index for slotCount slots (a power of two of at least twice the slots) and its size.
  static std::unique_ptr<IndexEntry[]> allocateIndex(int32_t slotCount, uint32_t& size);
  // Makes the side index anew for the present slots in fresh, of size entries (allocates nothing).
  void rebuildIndex(std::unique_ptr<IndexEntry[]> fresh, uint32_t size);
  // Sets growAt for the present number of slots.
  void updateGrowthLimit();

  int32_t entries = 0;
  //! One NUL-terminated copy per used slot (owned), null for an empty slot.
  char** keys = nullptr;
  //! The index of the value in the same slot.
  int32_t* indexes = nullptr;
  int32_t slots = 0;
  float loadFactor;
  // The largest number of entries for which entries / slots does not exceed the load factor and a
  // slot stays free after one more insertion: past it, the next conversion grows the table.
  int32_t growAt = 0;
  char numberText[80];
  //! The side index: a power of two of at least twice the slots, so it is never more than half full.
  std::unique_ptr<IndexEntry[]> index;
  uint32_t indexMask = 0;
};
