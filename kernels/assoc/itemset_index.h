// A compact copy of a tree's itemsets for lookups by their items: every itemset once as a flat
// record (its items as 32-bit numbers, its support and its index) and a hash table over the items.
// Rule generation looks up the antecedent of every source and item, and candidate generation every
// subset of a candidate but two: in the tree a lookup hashes its way down and then compares the
// itemsets of a leaf, each an object with its item array somewhere else on the heap. Here a lookup
// hashes in constant time from the prefix and suffix hashes of the items sought (Keys) and compares
// one record. Where an itemset is stored twice the first in the tree's order is kept: that is the
// one a lookup in the tree finds (equal itemsets sit in the same node, in the order of the walk).
// The records and the table lie in an arena, whose large blocks are huge pages: faulting in tens
// of megabytes page by page cost as much as the lookups.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "common/hash_table.h"
#include "kernels/assoc/candidate_arena.h"
#include "kernels/assoc/hash_tree.h"
#include "kernels/assoc/itemset_list.h"

class VEKAItemsetIndex {
public:
  //! The keys of lookups of some ascending items without one of them.
  class Keys {
  public:
    //! Takes the n items: without(k) is then the key of the items without the one at k.
    void of(const uint32_t* items, long n) {
      count = n;
      // prefix[j]: hash of the first j items; suffix[j]: of the items from j on, as the tail of an
      // itemset (each item weighted by the power of the items after it); powers[j] = multiplier^j.
      if (prefix.size() < static_cast<size_t>(n + 1)) {
        prefix.resize(static_cast<size_t>(n + 1));
        suffix.resize(static_cast<size_t>(n + 1));
        powers.resize(static_cast<size_t>(n + 1));
      }
      prefix[0] = 0;
      powers[0] = 1;
      suffix[n] = 0;
      for (long j = 0; j < n; ++j) {
        prefix[j + 1] = prefix[j] * kMultiplier + items[j] + 1;
        powers[j + 1] = powers[j] * kMultiplier;
      }
      for (long j = n - 1; j >= 0; --j)
        suffix[j] = suffix[j + 1] + (items[j] + uint64_t{1}) * powers[n - 1 - j];
    }
    uint64_t without(long k) const { return finish(prefix[k] * powers[count - 1 - k] + suffix[k + 1], count - 1); }

  private:
    long count = 0;
    std::vector<uint64_t> prefix, suffix, powers;
  };

  //! The key of the one-item itemset of item.
  static uint64_t singleKey(uint32_t item) { return finish(item + uint64_t{1}, 1); }
  //! The key of the n ascending items (each 0 .. 2^31 - 1): what Keys gives them, whole or without
  //! one item of a longer itemset.
  static uint64_t keyOf(const int32_t* items, long n) {
    uint64_t h = 0;
    for (long i = 0; i < n; ++i)
      h = h * kMultiplier + static_cast<uint32_t>(items[i]) + 1;
    return finish(h, n);
  }
  //! The position of the record of the n items without the one at skip (skip = n: all of them), whose
  //! key is key; kEmpty when there is none.
  uint32_t find(uint64_t key, const uint32_t* items, long n, long skip) const {
    for (size_t slot = key & mask; table[slot].record != kEmpty; slot = (slot + 1) & mask)
      if (table[slot].tag == static_cast<uint32_t>(key >> 32) && sameWithout(table[slot].record, items, n, skip))
        return table[slot].record;
    return kEmpty;
  }
  //! Asks the memory for the first slot of key.
  void prefetchSlot(uint64_t key) const { __builtin_prefetch(&table[key & mask]); }
  //! Asks the memory for the first record of key's slots whose tag matches.
  void prefetchRecord(uint64_t key) const {
    for (size_t slot = key & mask; table[slot].record != kEmpty; slot = (slot + 1) & mask)
      if (table[slot].tag == static_cast<uint32_t>(key >> 32)) {
        __builtin_prefetch(word(table[slot].record));
        return;
      }
  }

  //! Calls visit on the position of every record, in the tree's order.
  template <class Visit>
  void forEachRecord(Visit visit) const {
    for (size_t at = 0; at < end;) {
      if (*word(static_cast<uint32_t>(at)) == kSkip) {
        at = ((at >> kChunkShift) + 1) << kChunkShift;
        continue;
      }
      visit(static_cast<uint32_t>(at));
      at += kHeader + length(static_cast<uint32_t>(at));
    }
  }
  //! The items, their number, the eligible mark, the support and the index of a record.
  const uint32_t* itemsAt(uint32_t at) const { return word(at) + kHeader; }
  long length(uint32_t at) const { return static_cast<long>(*word(at) & ~kEligible); }
  bool eligible(uint32_t at) const { return (*word(at) & kEligible) != 0; }
  long supportOf(uint32_t at) const { return static_cast<int32_t>(word(at)[1]); }
  long indexOf(uint32_t at) const { return static_cast<int32_t>(word(at)[2]); }

  //! What the records and the table take.
  long bytesHeld() const { return arena.bytesHeld(); }

  //! No record.
  static constexpr uint32_t kEmpty = 0xffffffffu;

  // Copies the tree; false (nothing kept) when an itemset is not ascending, holds an item outside
  // 0 .. 2^31 - 1, has a support or index beyond 32 bits or is too long for a record: the tree is
  // then searched as it stands.
  template <class Eligible>
  bool build(const VEKAHashTree& tree, Eligible eligible) {
    return buildFrom([&](const auto& f) { tree.forEachStored(f); }, eligible);
  }
  //! As build, from the tree's itemsets listed in its order (a list from toList, no holes): the
  //! list is read in place of a walk over the tree's nodes.
  template <class Eligible>
  bool build(const VEKAItemsetList& ordered, Eligible eligible) {
    return buildFrom(
        [&](const auto& f) {
          for (long i = 0, n = ordered.entryCount(); i < n; ++i)
            f(ordered.at(i));
        },
        eligible);
  }

private:
  // Copies the itemsets that each hands to its function, in that order.
  template <class Each, class Eligible>
  bool buildFrom(const Each& each, Eligible eligible) {
    // The itemsets are asked of the memory a few dozen ahead as the walk of the tree's nodes meets
    // them, the object, its item array and the items in turn: read one after the other, every
    // itemset waited for three misses. A ring of the last few met holds them until their turn,
    // rather than a list of them all (megabytes of fresh pages, touched once).
    const VEKAItemset* ring[kRing];
    size_t met = 0;
    size_t count = 0;
    bool fits = true;
    const auto copy = [&](const VEKAItemset* s) {
      const long n = s->length();
      const long* items = s->itemData();
      const long support = s->supportCount;
      const long position = s->getIndex();
      fits = n >= 0 && static_cast<size_t>(n) + kHeader <= kChunkWords && support >= INT32_MIN &&
             support <= INT32_MAX && position >= INT32_MIN && position <= INT32_MAX;
      for (long j = 0; j < n && fits; ++j)
        fits = items[j] >= 0 && items[j] <= INT32_MAX && (j == 0 || items[j - 1] < items[j]);
      uint32_t* record = fits ? append(kHeader + static_cast<size_t>(n)) : nullptr;
      if (record == nullptr) {
        fits = false;
        return;
      }
      record[0] = static_cast<uint32_t>(n) | (eligible(*s) ? kEligible : 0u);
      record[1] = static_cast<uint32_t>(static_cast<int32_t>(support));
      record[2] = static_cast<uint32_t>(static_cast<int32_t>(position));
      for (long j = 0; j < n; ++j)
        record[kHeader + j] = static_cast<uint32_t>(items[j]);
      ++count;
    };
    // At the arrival of itemset j: its object is asked for, the item array of j - kAhead, the items
    // of j - 2 kAhead, and j - 3 kAhead is copied.
    const auto step = [&](size_t j) {
      if (j < met) {
        const char* object = reinterpret_cast<const char*>(ring[j % kRing]);
        __builtin_prefetch(object);
        __builtin_prefetch(object + 64);
      }
      if (j >= kAhead && j - kAhead < met)
        __builtin_prefetch(ring[(j - kAhead) % kRing]->items);
      if (j >= 2 * kAhead && j - 2 * kAhead < met)
        __builtin_prefetch(ring[(j - 2 * kAhead) % kRing]->items->items);
      if (j >= 3 * kAhead && j - 3 * kAhead < met && fits)
        copy(ring[(j - 3 * kAhead) % kRing]);
    };
    each([&](const VEKAItemset* s) {
      ring[met % kRing] = s;
      ++met;
      step(met - 1);
    });
    for (size_t j = met; j < met + 3 * kAhead; ++j)
      step(j);
    if (!fits)
      return false;
    // At most six entries in ten slots: a probe looks at a couple of slots on average.
    size_t slots = 16;
    while (slots * 6 < 10 * count)
      slots *= 2;
    table = static_cast<Slot*>(arena.allocateBytes(slots * sizeof(Slot)));
    std::fill(table, table + slots, Slot{0, kEmpty});
    mask = slots - 1;
    // The records go in by batches whose slots are asked of the memory first (see generate).
    std::vector<std::pair<uint64_t, uint32_t>> batch;
    const auto insert = [&]() {
      for (const auto& entry : batch)
        __builtin_prefetch(&table[entry.first & mask]);
      for (const auto& [key, at] : batch) {
        const uint32_t* items = word(at) + kHeader;
        size_t slot = key & mask;
        bool present = false;
        for (; table[slot].record != kEmpty; slot = (slot + 1) & mask)
          if (table[slot].tag == static_cast<uint32_t>(key >> 32) && same(table[slot].record, items, length(at))) {
            present = true;
            break;
          }
        // A later copy is never found; as a source its rules carry the number of the first one.
        if (present)
          word(at)[2] = word(table[slot].record)[2];
        else
          table[slot] = Slot{static_cast<uint32_t>(key >> 32), at};
      }
      batch.clear();
    };
    forEachRecord([&](uint32_t at) {
      const uint32_t* items = word(at) + kHeader;
      uint64_t h = 0;
      for (long i = 0, n = length(at); i < n; ++i)
        h = h * kMultiplier + items[i] + 1;
      batch.emplace_back(finish(h, length(at)), at);
      if (batch.size() >= kBatch)
        insert();
    });
    insert();
    return true;
  }

public:
  //! As build, every itemset eligible.
  bool build(const VEKAHashTree& tree) {
    return build(tree, [](const VEKAItemset&) { return true; });
  }

private:
  struct Slot {
    uint32_t tag;    // high half of the key
    uint32_t record; // position of the record, kEmpty for a free slot
  };
  // A record: length (with the eligible bit), support, index (both 32 bits, signed), the items: a
  // run's records fill megabytes of fresh memory, the larger share of it these words.
  // Records lie in chunks of kChunkWords words, none across two; a position is chunk x kChunkWords
  // + offset, and kSkip in a length word sends the walk on to the next chunk.
  static constexpr size_t kHeader = 3;
  static constexpr uint32_t kEligible = 0x80000000u;
  static constexpr uint32_t kSkip = 0x7fffffffu;
  static constexpr size_t kChunkShift = 20;
  static constexpr size_t kChunkWords = size_t{1} << kChunkShift;
  static constexpr uint64_t kMultiplier = 0x9e3779b97f4a7c15ull;
  static constexpr size_t kBatch = 256;
  static constexpr size_t kAhead = 8;
  static constexpr size_t kRing = 4 * kAhead;

  static uint64_t finish(uint64_t h, long n) {
    return vekMix64(h ^ static_cast<uint64_t>(n) * 0xc2b2ae3d27d4eb4full);
  }

  uint32_t* word(uint32_t at) const { return chunks[at >> kChunkShift] + (at & (kChunkWords - 1)); }
  // Room for a record of the given words at the end; null when positions run out.
  uint32_t* append(size_t words) {
    // The words used of the last chunk: all of them when it is full (its end is then also where the
    // next chunk would begin, and no record may go there before that chunk is made).
    size_t offset = chunks.empty() ? kChunkWords : end - ((chunks.size() - 1) << kChunkShift);
    if (offset + words > kChunkWords) {
      if (!chunks.empty() && offset < kChunkWords)
        chunks.back()[offset] = kSkip;
      end = chunks.size() << kChunkShift;
      if (end + kChunkWords > kEmpty)
        return nullptr;
      chunks.push_back(static_cast<uint32_t*>(arena.allocateBytes(kChunkWords * sizeof(uint32_t))));
      offset = 0;
    }
    uint32_t* record = chunks.back() + offset;
    end += words;
    return record;
  }
  // Whether the record holds the n items without the one at skip (skip = n: all of them).
  bool sameWithout(uint32_t at, const uint32_t* items, long n, long skip) const {
    const long m = skip < n ? n - 1 : n;
    if (length(at) != m)
      return false;
    const uint32_t* have = word(at) + kHeader;
    for (long i = 0; i < m; ++i)
      if (have[i] != items[i < skip ? i : i + 1])
        return false;
    return true;
  }
  bool same(uint32_t at, const uint32_t* items, long n) const { return sameWithout(at, items, n, n); }

  VEKACandidateArena arena;
  std::vector<uint32_t*> chunks;
  size_t end = 0;
  Slot* table = nullptr;
  size_t mask = 0;
};
