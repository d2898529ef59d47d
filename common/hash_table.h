// The value-to-index table: numbers the distinct values of a field (texts or reals, chosen at
// construction) from 0 in the order of first insertion. An index never changes and values are never
// removed. Open addressing with linear probing in flat slot arrays; the slot count doubles whenever
// count / slots exceeds the load limit, so there is always a free slot. Stored texts and indexes
// survive growth; pointers returned by originalReal do not.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

//! The finaliser of a 64-bit hash: every input bit reaches every output bit.
inline uint64_t vekMix64(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

class VEKHashTable {
public:
  //! An empty text table with size slots, growing when count / size exceeds loadLimit.
  VEKHashTable(long size = 10, double loadLimit = 0.6);
  //! An empty real table; tag is not used (callers pass "use hashtable of VEKREAL").
  VEKHashTable(const char* tag, long size, double loadLimit);
  //! A deep copy: same kind, slots, load limit, values and indexes, with its own stored texts.
  VEKHashTable(const VEKHashTable& t);
  //! Becomes a deep copy of t.
  VEKHashTable& operator=(const VEKHashTable& t);
  //! Frees the slots and the stored texts.
  ~VEKHashTable();

  //! Index of s, inserting it when new (a real table reads s as a C-form real first).
  long convert(const char* s);
  //! convert of the decimal text of v (a real table: of the real v).
  long convert(long v);
  //! convert(long(v)); an int argument would otherwise be ambiguous.
  long convert(int v) { return convert(long(v)); }
  //! Index of v, inserting it when new (a text table: of its "%.15g" C-form text).
  long convert(double v);
  //! Index of s, or -1 when it is not held; nothing is inserted.
  long lookup(const char* s) const;
  //! lookup of the decimal text of v (a real table: of the real v).
  long lookup(long v) const;
  //! lookup(long(v)); an int argument would otherwise be ambiguous.
  long lookup(int v) const { return lookup(long(v)); }
  //! lookup of v (a text table: of the same "%.15g" text that convert(double) stores).
  long lookup(double v) const;

  //! The stored text of index i, or null when i is outside 0 to count - 1 or the table holds reals.
  char* original(long i) const;
  //! The same as original.
  const char* originalSafe(long i) const { return original(i); }
  //! The stored real of index i, or null when i is outside 0 to count - 1 or the table holds texts.
  double* originalReal(long i) const;
  //! out = original(i).
  void originalValue(long i, char*& out) const { out = original(i); }
  //! out = the C-form value of the text of index i (a real table: the real; 0 when i is invalid).
  void originalValue(long i, double& out) const;

  //! Number of distinct values held.
  long size() const { return count; }
  //! Number of distinct values held.
  long num_items() const { return count; }
  //! Number of slots (for diagnostics).
  long getNbSlots() const { return slotCount; }
  //! 1 for a table of reals, 0 for a table of texts.
  int isRealTable() const { return isReal; }

  //! A new array of count + 1 entries: new copies of the texts by index, then null (free all with
  //! delete[]); a real table gives just the null entry.
  char** gen_map() const;
  //! Writes the count and every value with its index, in slot order, to the standard output.
  void display() const;

private:
  // A slot of a text table: key is null when the slot is empty; hash is the full hash of the key,
  // compared before the bytes and reused when the table grows.
  struct TextSlot {
    char* key;
    uint32_t hash;
    int32_t index;
  };
  // A slot of a real table: index -1 marks an empty slot, so every double can be held. bits is the
  // value with -0 folded onto 0 and every NaN onto one NaN, so equal values have equal bits.
  struct RealSlot {
    uint64_t bits;
    int32_t index;
  };

  void expand_ht();

  void allocate(long size);
  long findText(const char* s, uint32_t h, long& slot) const;
  long findReal(uint64_t bits, long& slot) const;
  long insertText(const char* s);
  long insertReal(double v);
  char* storeText(const char* s);
  void copyFrom(const VEKHashTable& t);
  void computeGrowCount();

  int32_t count = 0;
  int32_t isReal = 0;
  int32_t slotCount = 0;
  // The smallest count for which count / slotCount exceeds loadLimit.
  int32_t growCount = 0;
  double loadLimit = 0.6;
  std::unique_ptr<TextSlot[]> textSlots;
  std::unique_ptr<RealSlot[]> realSlots;
  // By index, sized like the slots: the stored text of index i, or the real of index i as inserted
  // first (so -0 stays -0 when it came first).
  std::unique_ptr<char*[]> textsByIndex;
  std::unique_ptr<double[]> realsByIndex;
  // The stored texts, packed into blocks that live as long as the table.
  std::vector<std::unique_ptr<char[]>> textBlocks;
  char* blockFree = nullptr;
  long blockRoom = 0;
};
