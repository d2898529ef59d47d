// The table that turns item keys ("<level>@<value text>", compared byte for byte) into item numbers
// 1, 2, 3, ... in the order of first insertion. Open addressing over a power-of-two table with linear
// probing and no deletion; the load stays at most 0.6 before every insertion. A key keeps its number
// for the life of the table.
#pragma once

#include <cstdint>

#include "common/array.h"
#include "common/string.h"

class VEKAItemHash {
public:
  //! An empty table of slotCount slots (a power of two) that doubles when the load would pass
  //! loadFactor.
  VEKAItemHash(int32_t slotCount, double loadFactor);
  //! Frees every key and both slot tables.
  ~VEKAItemHash();
  VEKAItemHash(const VEKAItemHash&) = delete;
  VEKAItemHash& operator=(const VEKAItemHash&) = delete;

  //! The number of key, inserting it when new.
  int32_t getItemNumber(const char* key) { return getItemNumber(key, hashKey(key)); }
  //! The same with the key's hashKey given (a reader that builds keys hashes them as it goes).
  int32_t getItemNumber(const char* key, uint32_t hash);
  //! The number of key, or -1 when absent.
  int32_t findItemNumber(const char* key) const;
  //! Doubles the table (getItemNumber calls it).
  void grow();
  //! A new table (delete[] each entry, then the table) of itemCount + 1 entries: entry n a copy of
  //! the key of item n, entry 0 null.
  char** newNameTable() const;
  //! A new array of n value texts (the text after the first '@' of a key; empty without one): the
  //! text of item x goes to position map[x] when that is 0 or more; other positions stay empty.
  VEKArray<VEKString>* newValueArray(const VEKArray<long>& map, long n) const;
  //! Bytes held: 40 + 8 per slot + each key with its terminator.
  int32_t memorySize() const;
  //! The home-slot hash of a key: sum of byte_i x 13^i, bytes signed, in 32-bit wrap-around.
  static uint32_t hashKey(const char* key) { return hashKeyPart(key, 0, 1); }
  //! The hash of a key continued over more bytes: hash and power are those of the bytes so far
  //! (0 and 1 at the start); power moves on with each byte when a pointer to it is given.
  static uint32_t hashKeyPart(const char* more, uint32_t hash, uint32_t power, uint32_t* powerAfter = nullptr) {
    for (const char* c = more; *c != '\0'; ++c) {
      hash += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*c))) * power;
      power *= 13u;
    }
    if (powerAfter != nullptr)
      *powerAfter = power;
    return hash;
  }

  //! Number of distinct keys; also the highest number handed out.
  int32_t itemCount = 0;
  //! Table size, a power of two.
  int32_t slotCount;
  //! Growth threshold of itemCount / slotCount.
  double loadFactor;
  //! Items 1 to dataItemCount are items of the data (higher numbers were added by a taxonomy);
  //! -1 until the reader or the first-pass statistics set it.
  int32_t dataItemCount = -1;
  //! Whether an item value of the build was read with its controls as '?' and so reported.
  bool controlsReported = false;

private:
  // A slot: the key (null while empty), its hashKey and its number. The three lie together, so
  // that a probe reads one place of the table; it compares the texts only where the hashes agree.
  struct Slot {
    char* key;
    uint32_t hash;
    int32_t number;
  };

  // The slot of key (whose hashKey is hash), or the empty slot where it would go.
  int32_t probe(const char* key, uint32_t hash) const;

  Slot* slots;
};

//! The text after the first '@' of key; "" when it holds none.
const char* vekAValueTextOfKey(const char* key);
