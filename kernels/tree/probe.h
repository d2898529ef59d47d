// Record-routing probes: the set of record ids that carries a split's decision from the split
// attribute's list to the other lists of a node. While the split attribute's list is divided the
// ids going to the probed child are inserted; while every other list is divided each record's id is
// tested. A BitProbe keeps one bit per training record; a HashProbe keeps only the ids inserted with a
// true flag, in an open-addressing table of a power-of-two size that never grows (an id i is held as
// i + 1, 0 is an empty slot). makeProbe picks the smaller of the two by estimated memory.
#pragma once

#include <cstdint>
#include <memory>

class Probe {
public:
  virtual ~Probe();
  //! "BitProbe", "HashProbe" or "IndexProbe".
  virtual const char* name() const = 0;
  //! Forgets every id.
  virtual void clear() = 0;
  //! Records (flag true) or, where the kind keeps both answers, clears an id; false when refused.
  virtual bool insert(int32_t id, bool flag) = 0;
  //! 1 when the id was recorded, 0 when not, -1 for an id a BitProbe does not cover.
  virtual int test(int32_t id) const = 0;

  //! Ids stored (a BitProbe: its number of bits).
  int32_t getCount() const { return count; }
  //! The largest number of ids (a BitProbe: the number of record ids covered).
  int32_t getCapacity() const { return capacity; }

protected:
  explicit Probe(int32_t capacity) : capacity(capacity > 0 ? capacity : 0) {}
  int32_t count = 0;
  int32_t capacity;
};

//! One bit per record id 0 to N - 1, least significant bit first within a byte.
class BitProbe final : public Probe {
public:
  //! N / 8 + 1 bytes of zero bits for N > 0; nothing for N <= 0.
  explicit BitProbe(int32_t N);
  const char* name() const override { return "BitProbe"; }
  void clear() override;
  //! Sets (flag true) or clears bit id; false for an id outside 0 to N - 1.
  bool insert(int32_t id, bool flag) override {
    if (id < 0 || id >= capacity)
      return false;
    // Without a branch on the flag: the sides of a split come in no order a predictor could learn.
    const uint8_t bit = uint8_t(1u << (id & 7));
    uint8_t& byte = bits[id >> 3];
    byte = uint8_t((byte & ~bit) | (uint8_t(-uint8_t(flag)) & bit));
    return true;
  }
  //! The bit of id, or -1 outside 0 to N - 1.
  int test(int32_t id) const override {
    if (id < 0 || id >= capacity)
      return -1;
    return (bits[id >> 3] >> (id & 7)) & 1;
  }
  //! Bytes in the vector.
  int32_t byteCount() const { return bytes; }

private:
  int32_t bytes = 0;
  std::unique_ptr<uint8_t[]> bits;
};

//! The ids inserted with a true flag, at most n of them, in a table of the smallest power of two
//! greater than n slots, probed linearly from slot (id + 1) AND (size - 1) with wrap-around.
class HashProbe : public Probe {
public:
  //! An empty table for n > 0 ids; no table for n <= 0 (every id refused, every test 0).
  explicit HashProbe(int32_t n);
  const char* name() const override { return "HashProbe"; }
  //! Empties every slot; count 0.
  void clear() override;
  //! Stores id + 1 in the first empty slot from its start slot (flag true); a false flag stores
  //! nothing and succeeds. false for a negative id or a full probe. An id inserted twice takes two
  //! slots.
  bool insert(int32_t id, bool flag) override;
  //! 1 when id + 1 is met before an empty slot or the start slot again, else 0.
  int test(int32_t id) const override {
    if (id < 0 || id == INT32_MAX || tableSize == 0) // INT32_MAX + 1 is no stored form
      return 0;
    const int32_t key = id + 1;
    const int32_t mask = tableSize - 1;
    const int32_t start = key & mask;
    int32_t slot = start;
    do {
      const int32_t held = table[slot];
      if (held == key)
        return 1;
      if (held == 0)
        return 0;
      slot = (slot + 1) & mask;
    } while (slot != start);
    return 0;
  }
  //! Slots in the table.
  int32_t getTableSize() const { return tableSize; }
  //! The content of a slot (0 empty, else the id + 1).
  int32_t slot(int32_t i) const { return table[i]; }

private:
  int32_t tableSize = 0;
  std::unique_ptr<int32_t[]> table;
};

//! A HashProbe under its own name: a third kind that the choice of makeProbe never picks.
class IndexProbe final : public HashProbe {
public:
  explicit IndexProbe(int32_t n) : HashProbe(n) {}
  const char* name() const override { return "IndexProbe"; }
};

//! Estimated bytes of a BitProbe over N ids: N / 8 + 21; 0 for N <= 0.
int64_t bitProbeMemory(int64_t N);
//! Estimated bytes of a HashProbe for n ids: 20 + 4 x 2^b, b the number of significant bits of n
//! (so 2^b is the table size); 0 for n <= 0.
int64_t hashProbeMemory(int64_t n);
//! The probe for a split of a build of N records expecting a ids: a HashProbe room for the ids at a
//! load of 0.6 (n = a x 5/3) when it takes less memory than a BitProbe over N, else that BitProbe.
//! The caller owns the probe.
Probe* makeProbe(int32_t N, int32_t a);
