// Parallel raw deflate that reproduces zlib 1.2.13 at level 6 byte for byte.
//
// The lazy-match parse and the Huffman coding below are altered from zlib 1.2.13's deflate.c
// (deflate_slow, longest_match) and trees.c (build_tree and its helpers, compress_block): positions
// are absolute instead of relative to a sliding window, a parse can start anywhere and stop at any
// loop top, and a block's trees are built from its own symbols in a state of their own. Why the
// result is the same stream:
// - zlib hashes every position that has three bytes (inside matches too), chains reach back less
//   than 32,506 bytes, window position 0 is never a candidate, and the parse looks at no byte past
//   the end of the data that can change a decision (a candidate that reaches the end reaches
//   nice_match and ends the search). Window slides and the sizes of the pieces fed change nothing
//   but one case: after a slide to exactly 32,506 bytes a chain head 32,506 bytes back has become
//   zlib's empty value; it is searched here.
// - At a loop top where the previous position found no match, the state ahead depends only on the
//   hash chains (a pending literal covers a byte before the position), so two parses that both reach
//   such a position agree from there on.
// - A block ends after the 16,383rd symbol tallied in the loop; the literal tallied at the finish
//   never ends one, and the finish always ends the last block. A block is stored when its stored
//   form is smaller and its start is still in zlib's window: certain within 32,506 bytes; for a
//   longer block the window is followed from the parse's loop tops and the pieces the text came in.
//
// Altered from zlib, whose notice follows.
//
//   Copyright (C) 1995-2022 Jean-loup Gailly and Mark Adler
//
//   This software is provided 'as-is', without any express or implied
//   warranty.  In no event will the authors be held liable for any damages
//   arising from the use of this software.
//
//   Permission is granted to anyone to use this software for any purpose,
//   including commercial applications, and to alter it and redistribute it
//   freely, subject to the following restrictions:
//
//   1. The origin of this software must not be misrepresented; you must not
//      claim that you wrote the original software. If you use this software
//      in a product, an acknowledgment in the product documentation would be
//      appreciated but is not required.
//   2. Altered source versions must be plainly marked as such, and must not be
//      misrepresented as being the original software.
//   3. This notice may not be removed or altered from any source distribution.
//
//   Jean-loup Gailly        Mark Adler
//   jloup@gzip.org          madler@alumni.caltech.edu
#include "results/model/deflate_parallel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "common/large_blocks.h"

namespace {

// ---- the parse --------------------------------------------------------------------------------

constexpr uint32_t kMinMatch = 3;
constexpr uint32_t kMaxMatch = 258;
constexpr uint32_t kWSize = 32768;
constexpr uint32_t kWMask = kWSize - 1;
constexpr uint32_t kMaxDist = kWSize - (kMaxMatch + kMinMatch + 1);
constexpr uint32_t kHashMask = 32767;
// Text a parse runs between two looks whether its text was given up.
constexpr size_t kParseSlice = size_t(256) << 10;
// Level 6: good, lazy, nice, chain; matches of 3 farther than kTooFar are dropped.
constexpr uint32_t kGoodLength = 8;
constexpr uint32_t kMaxLazy = 16;
constexpr uint32_t kNiceLength = 128;
constexpr uint32_t kMaxChain = 128;
constexpr uint32_t kTooFar = 4096;
// The most bytes the model writer's deflater hands zlib in one call.
constexpr size_t kLargestDeflateCall = size_t(1) << 30;
// memLevel 8: a block holds lit_bufsize - 1 symbols.
constexpr size_t kBlockSymbols = 16383;

// A symbol: a literal byte, or kMatchBit | (length - 3) << 16 | distance.
constexpr uint32_t kMatchBit = 0x80000000u;
// The storage of a parse's symbols and positions: had without the system's new-handler, which would
// report the shortage as the call's failure. A shortage is thrown as a plain std::bad_alloc, which the
// compressor meets by parsing fewer chunks at once; only one it cannot meet fails the call.
template <class T> struct QuietAllocator {
  using value_type = T;
  QuietAllocator() = default;
  template <class U> QuietAllocator(const QuietAllocator<U>&) noexcept {}
  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T))
      throw std::bad_alloc();
    const size_t bytes = n * sizeof(T);
    void* p = vekIsLarge(bytes) ? vekTryLargeBlock(bytes) : std::malloc(bytes > 0 ? bytes : 1);
    if (p == nullptr)
      throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t n) noexcept {
    const size_t bytes = n * sizeof(T);
    if (vekIsLarge(bytes))
      vekFreeLargeBlock(p, bytes);
    else
      std::free(p);
  }
  template <class U> bool operator==(const QuietAllocator<U>&) const noexcept { return true; }
  template <class U> bool operator!=(const QuietAllocator<U>&) const noexcept { return false; }
};
using DeflateSymbols = std::vector<uint32_t, QuietAllocator<uint32_t>>;

// A zeroed array of n words had as QuietAllocator has it.
struct QuietWords {
  explicit QuietWords(size_t count) : n(count), words(QuietAllocator<uint32_t>().allocate(count)) {
    std::memset(words, 0, n * sizeof(uint32_t));
  }
  ~QuietWords() { QuietAllocator<uint32_t>().deallocate(words, n); }
  QuietWords(const QuietWords&) = delete;
  QuietWords& operator=(const QuietWords&) = delete;
  uint32_t& operator[](size_t i) { return words[i]; }
  const uint32_t& operator[](size_t i) const { return words[i]; }
  size_t n;
  uint32_t* words;
};

inline uint32_t symbolBytes(uint32_t s) { return (s & kMatchBit) != 0 ? ((s >> 16) & 0xff) + kMinMatch : 1; }

inline uint32_t deflateHash(const uint8_t* p) {
  return ((uint32_t(p[0]) << 10) ^ (uint32_t(p[1]) << 5) ^ uint32_t(p[2])) & kHashMask;
}

// Length of the common prefix of a and b, at most most bytes.
inline uint32_t matchedBytes(const uint8_t* a, const uint8_t* b, uint32_t most) {
  uint32_t i = 0;
#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  while (i + 8 <= most) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y)
      return i + static_cast<uint32_t>(__builtin_ctzll(x ^ y) >> 3);
    i += 8;
  }
#endif
  while (i < most && a[i] == b[i])
    ++i;
  return i;
}

// A loop top with no match pending, and how many of the parse's symbols cover bytes before it.
struct CalmTop {
  size_t pos;
  size_t cut;
};

// zlib's deflate_slow from a fresh state at any position, with absolute positions. The text is
// seen through a view that holds the bytes from `base` to `known`; as zlib does, a loop top is taken
// only with 262 bytes ahead of it, or at the end of the text.
class LazyParse {
public:
  LazyParse(const uint8_t* text, size_t textBase, size_t known, bool isFinal, size_t start, size_t headUntil,
        size_t tailStart)
      : d(text), base(textBase), n(known), ended(isFinal), pos(start), headEnd(headUntil), tailFrom(tailStart),
        chainHead(kHashMask + 1), chainPrev(kWSize) {
    for (size_t q = start > kWSize ? start - kWSize : 0; q < start && q + kMinMatch <= n; ++q)
      insert(q);
  }

  //! The text moved or grew: it now holds the bytes from base to known (final: the whole text).
  void see(const uint8_t* text, size_t textBase, size_t known, bool isFinal) {
    d = text;
    base = textBase;
    n = known;
    ended = isFinal;
  }

  //! Runs loop tops until one at stop or later, to the end of the text, or as far as the text seen.
  void runUntil(size_t stop) {
    while (!done && pos < stop) {
      if (pos >= n && ended) {
        finish();
        return;
      }
      if (!ended && pos + kMinLookahead > n)
        return;
      step();
    }
  }

  //! Stops recording calm positions before from (the next join is searched at from or later).
  void recordTailFrom(size_t from) {
    tailFrom = std::max(tailFrom, from);
    tail.erase(std::remove_if(tail.begin(), tail.end(), [from](const CalmTop& c) { return c.pos < from; }),
               tail.end());
  }

  //! Gives up the symbols before symbol number `until` (counted from the parse's first).
  void dropSymbols(size_t until) {
    symbols.erase(symbols.begin(), symbols.begin() + static_cast<std::ptrdiff_t>(until - dropped));
    dropped = until;
  }
  //! The symbol number `number` (counted from the parse's first, dropped ones included).
  const uint32_t* symbol(size_t number) const { return symbols.data() + (number - dropped); }
  //! Symbols made so far, dropped ones included.
  size_t symbolCount() const { return dropped + symbols.size(); }
  //! The number of the first symbol at or after `from` that starts at `at` or later.
  size_t firstSymbolFrom(size_t from, size_t fromPos, size_t at) const {
    size_t k = from;
    for (size_t p = fromPos; k < symbolCount() && p < at; ++k)
      p += symbolBytes(*symbol(k));
    return k;
  }

  std::vector<CalmTop, QuietAllocator<CalmTop>> head; // calm positions in [start, headEnd)
  std::vector<CalmTop, QuietAllocator<CalmTop>> tail; // calm positions at tailFrom or later
  bool done = false;
  bool finalLiteral = false; // the last symbol is the literal tallied at the finish
  size_t headEndPos() const { return headEnd; }
  size_t position() const { return pos; }
  //! Whether the parse reached the end of the text.
  bool over() const { return done; }

private:
  static constexpr size_t kMinLookahead = kMaxMatch + kMinMatch + 1;

  const uint8_t* at(size_t q) const { return d + (q - base); }

  uint32_t insert(size_t q) {
    const uint32_t h = deflateHash(at(q));
    const uint32_t was = chainHead[h];
    chainPrev[q & kWMask] = was;
    chainHead[h] = static_cast<uint32_t>(q);
    return was;
  }

  void finish() {
    if (matchAvailable) {
      symbols.push_back(*at(pos - 1));
      finalLiteral = true;
      matchAvailable = false;
    }
    done = true;
  }

  void step() {
    const size_t lookahead = n - pos;
    if (matchLength < kMinMatch) {
      const CalmTop c{pos, symbolCount() + (matchAvailable ? 1 : 0)};
      if (pos < headEnd)
        head.push_back(c);
      if (pos >= tailFrom)
        tail.push_back(c);
    }
    uint32_t hashHead = 0;
    if (lookahead >= kMinMatch)
      hashHead = insert(pos);
    const uint32_t prevLength = matchLength;
    const size_t prevMatch = matchStart;
    matchLength = kMinMatch - 1;
    if (hashHead != 0 && prevLength < kMaxLazy && pos - hashHead <= kMaxDist) {
      matchLength = longestMatch(hashHead, prevLength, lookahead);
      if (matchLength == kMinMatch && pos - matchStart > kTooFar)
        matchLength = kMinMatch - 1;
    }
    if (prevLength >= kMinMatch && matchLength <= prevLength) {
      symbols.push_back(kMatchBit | (prevLength - kMinMatch) << 16 | static_cast<uint32_t>(pos - 1 - prevMatch));
      const size_t maxInsert = n - kMinMatch;
      const size_t end = pos + prevLength - 1;
      for (size_t q = pos + 1; q < end; ++q)
        if (q <= maxInsert)
          insert(q);
      matchAvailable = false;
      matchLength = kMinMatch - 1;
      pos = end;
    } else if (matchAvailable) {
      symbols.push_back(*at(pos - 1));
      ++pos;
    } else {
      matchAvailable = true;
      ++pos;
    }
  }

  uint32_t longestMatch(uint32_t cur, uint32_t bestLength, size_t lookahead) {
    // zlib's answer whatever it finds: the match pending from the position before is kept.
    if (bestLength >= lookahead)
      return static_cast<uint32_t>(lookahead);
    uint32_t chain = bestLength >= kGoodLength ? kMaxChain >> 2 : kMaxChain;
    const uint32_t nice = static_cast<uint32_t>(std::min<size_t>(kNiceLength, lookahead));
    const uint32_t most = static_cast<uint32_t>(std::min<size_t>(kMaxMatch, lookahead));
    const size_t limit = pos > kMaxDist ? pos - kMaxDist : 0;
    const uint8_t* scan = at(pos);
    uint32_t best = bestLength;
    do {
      const uint8_t* match = at(cur);
      if (match[best] != scan[best] || match[best - 1] != scan[best - 1] || match[0] != scan[0] ||
          match[1] != scan[1])
        continue;
      // The third bytes agree: same hash, same first two bytes.
      const uint32_t len = 3 + matchedBytes(scan + 3, match + 3, most - 3);
      if (len > best) {
        matchStart = cur;
        best = len;
        if (len >= nice)
          break;
      }
    } while ((cur = chainPrev[cur & kWMask]) > limit && --chain != 0);
    return best;
  }

  DeflateSymbols symbols;
  size_t dropped = 0;
  const uint8_t* d;
  size_t base;
  size_t n;
  bool ended; // n is the end of the text
  size_t pos;
  size_t headEnd;
  size_t tailFrom;
  QuietWords chainHead; // newest position of each hash, 0 for none
  QuietWords chainPrev; // the position before on its chain, by position mod 32K
  uint32_t matchLength = kMinMatch - 1;
  size_t matchStart = 0;
  bool matchAvailable = false;
};

// ---- the Huffman coding of one block ------------------------------------------------------------

constexpr int kLengthCodes = 29;
constexpr int kLiterals = 256;
constexpr int kLCodes = kLiterals + 1 + kLengthCodes;
constexpr int kDCodes = 30;
constexpr int kBLCodes = 19;
constexpr int kHeapSize = 2 * kLCodes + 1;
constexpr int kMaxBits = 15;
constexpr int kMaxBLBits = 7;
constexpr int kEndBlock = 256;
constexpr int kRep3To6 = 16;
constexpr int kRepZero3To10 = 17;
constexpr int kRepZero11To138 = 18;
constexpr int kStoredBlock = 0;
constexpr int kStaticTrees = 1;
constexpr int kDynamicTrees = 2;

constexpr int kExtraLBits[kLengthCodes] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr int kExtraDBits[kDCodes] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                      6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr int kExtraBLBits[kBLCodes] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};
constexpr uint8_t kBLOrder[kBLCodes] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// zlib's ct_data: frequency or code, and father or length, sharing their places.
struct HuffNode {
  uint16_t freqOrCode;
  uint16_t dadOrLen;
};

unsigned reverseBits(unsigned code, int len) {
  unsigned res = 0;
  do {
    res |= code & 1;
    code >>= 1, res <<= 1;
  } while (--len > 0);
  return res >> 1;
}

void makeCodes(HuffNode* tree, int maxCode, const uint16_t* blCount) {
  uint16_t nextCode[kMaxBits + 1];
  unsigned code = 0;
  for (int bits = 1; bits <= kMaxBits; bits++) {
    code = (code + blCount[bits - 1]) << 1;
    nextCode[bits] = static_cast<uint16_t>(code);
  }
  for (int n = 0; n <= maxCode; n++) {
    const int len = tree[n].dadOrLen;
    if (len == 0)
      continue;
    tree[n].freqOrCode = static_cast<uint16_t>(reverseBits(nextCode[len]++, len));
  }
}

// The fixed tables zlib builds once (tr_static_init).
struct DeflateTables {
  HuffNode staticLTree[kLCodes + 2];
  HuffNode staticDTree[kDCodes];
  uint8_t distCode[512];
  uint8_t lengthCode[kMaxMatch - kMinMatch + 1];
  int baseLength[kLengthCodes];
  int baseDist[kDCodes];

  DeflateTables() {
    int length = 0;
    int code;
    for (code = 0; code < kLengthCodes - 1; code++) {
      baseLength[code] = length;
      for (int n = 0; n < (1 << kExtraLBits[code]); n++)
        lengthCode[length++] = static_cast<uint8_t>(code);
    }
    lengthCode[length - 1] = static_cast<uint8_t>(code);
    int dist = 0;
    for (code = 0; code < 16; code++) {
      baseDist[code] = dist;
      for (int n = 0; n < (1 << kExtraDBits[code]); n++)
        distCode[dist++] = static_cast<uint8_t>(code);
    }
    dist >>= 7;
    for (; code < kDCodes; code++) {
      baseDist[code] = dist << 7;
      for (int n = 0; n < (1 << (kExtraDBits[code] - 7)); n++)
        distCode[256 + dist++] = static_cast<uint8_t>(code);
    }
    uint16_t blCount[kMaxBits + 1] = {};
    int n = 0;
    while (n <= 143)
      staticLTree[n++].dadOrLen = 8, blCount[8]++;
    while (n <= 255)
      staticLTree[n++].dadOrLen = 9, blCount[9]++;
    while (n <= 279)
      staticLTree[n++].dadOrLen = 7, blCount[7]++;
    while (n <= 287)
      staticLTree[n++].dadOrLen = 8, blCount[8]++;
    makeCodes(staticLTree, kLCodes + 1, blCount);
    for (n = 0; n < kDCodes; n++) {
      staticDTree[n].dadOrLen = 5;
      staticDTree[n].freqOrCode = static_cast<uint16_t>(reverseBits(static_cast<unsigned>(n), 5));
    }
  }

  int dCode(unsigned dist) const { return dist < 256 ? distCode[dist] : distCode[256 + (dist >> 7)]; }
};

const DeflateTables& fixedTables() {
  static const DeflateTables tables;
  return tables;
}

// Bits written least significant first, as deflate packs them.
class DeflateBits {
public:
  void put(uint32_t value, int length) {
    buffer |= uint64_t(value & ((uint64_t(1) << length) - 1)) << count;
    count += length;
    if (count >= 32) {
      const size_t at = bytes.size();
      bytes.resize(at + 4);
      const uint32_t low = static_cast<uint32_t>(buffer);
      for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(low >> (8 * i));
      buffer >>= 32;
      count -= 32;
    }
  }
  //! Pads to a whole byte (zlib's bi_windup).
  void align() {
    while (count > 0) {
      bytes.push_back(static_cast<uint8_t>(buffer));
      buffer >>= 8;
      count = count > 8 ? count - 8 : 0;
    }
    buffer = 0;
  }
  //! Appends the first bitCount bits of from.
  void append(const std::vector<uint8_t>& from, size_t bitCount) {
    size_t i = 0;
    for (; (i + 4) * 8 <= bitCount; i += 4)
      put(uint32_t(from[i]) | uint32_t(from[i + 1]) << 8 | uint32_t(from[i + 2]) << 16 | uint32_t(from[i + 3]) << 24,
          32);
    for (size_t left = bitCount - i * 8; left > 0; ++i) {
      const int k = static_cast<int>(std::min<size_t>(left, 8));
      put(from[i], k);
      left -= static_cast<size_t>(k);
    }
  }
  //! Appends whole bytes (after align()).
  void appendBytes(const uint8_t* from, size_t n) { bytes.insert(bytes.end(), from, from + n); }
  size_t bits() const { return bytes.size() * 8 + static_cast<size_t>(count); }

  std::vector<uint8_t> bytes;

private:
  uint64_t buffer = 0;
  int count = 0;
};

struct StaticTreeInfo {
  const HuffNode* staticTree;
  const int* extraBits;
  int extraBase;
  int elems;
  int maxLength;
};

struct TreeInfo {
  HuffNode* dynTree;
  int maxCode;
  const StaticTreeInfo* stat;
};

// One block's trees and its coded form: zlib's _tr_flush_block for a block of symbols alone.
class BlockCoder {
public:
  enum class Form { Stored, Coded };

  //! Codes the symbols of one block covering storedLength bytes into bits.
  //! A block that would be stored is coded when mayStore is false (zlib: its start left the window).
  Form code(const uint32_t* symbols, size_t count, size_t storedLength, bool last, DeflateBits& bits, bool mayStore) {
    const DeflateTables& t = fixedTables();
    const StaticTreeInfo lDesc{t.staticLTree, kExtraLBits, kLiterals + 1, kLCodes, kMaxBits};
    const StaticTreeInfo dDesc{t.staticDTree, kExtraDBits, 0, kDCodes, kMaxBits};
    const StaticTreeInfo blDesc{nullptr, kExtraBLBits, 0, kBLCodes, kMaxBLBits};
    TreeInfo lInfo{dynLTree, 0, &lDesc};
    TreeInfo dInfo{dynDTree, 0, &dDesc};
    TreeInfo blInfo{blTree, 0, &blDesc};
    for (HuffNode& c : dynLTree)
      c = HuffNode{0, 0};
    for (HuffNode& c : dynDTree)
      c = HuffNode{0, 0};
    for (HuffNode& c : blTree)
      c = HuffNode{0, 0};
    dynLTree[kEndBlock].freqOrCode = 1;
    optLen = staticLen = 0;
    for (size_t i = 0; i < count; ++i) {
      const uint32_t s = symbols[i];
      if ((s & kMatchBit) == 0) {
        dynLTree[s].freqOrCode++;
      } else {
        dynLTree[t.lengthCode[(s >> 16) & 0xff] + kLiterals + 1].freqOrCode++;
        dynDTree[t.dCode((s & 0xffff) - 1)].freqOrCode++;
      }
    }
    buildTree(lInfo);
    buildTree(dInfo);
    const int maxBLIndex = buildBLTree(lInfo, dInfo, blInfo);
    uint64_t optLenb = (optLen + 3 + 7) >> 3;
    const uint64_t staticLenb = (staticLen + 3 + 7) >> 3;
    if (staticLenb <= optLenb)
      optLenb = staticLenb;
    storeRefused = false;
    if (storedLength + 4 <= optLenb) {
      if (mayStore)
        return Form::Stored;
      storeRefused = true;
    }
    if (staticLenb == optLenb) {
      bits.put((kStaticTrees << 1) + (last ? 1 : 0), 3);
      compressBlock(symbols, count, t.staticLTree, t.staticDTree, bits);
    } else {
      bits.put((kDynamicTrees << 1) + (last ? 1 : 0), 3);
      sendAllTrees(lInfo.maxCode + 1, dInfo.maxCode + 1, maxBLIndex + 1, bits);
      compressBlock(symbols, count, dynLTree, dynDTree, bits);
    }
    return Form::Coded;
  }
  //! Whether the last block coded would have been stored.
  bool wouldStore() const { return storeRefused; }

private:
  bool smaller(const HuffNode* tree, int n, int m) const {
    return tree[n].freqOrCode < tree[m].freqOrCode ||
           (tree[n].freqOrCode == tree[m].freqOrCode && depth[n] <= depth[m]);
  }

  void downHeap(const HuffNode* tree, int k) {
    const int v = heap[k];
    int j = k << 1;
    while (j <= heapLen) {
      if (j < heapLen && smaller(tree, heap[j + 1], heap[j]))
        j++;
      if (smaller(tree, v, heap[j]))
        break;
      heap[k] = heap[j];
      k = j;
      j <<= 1;
    }
    heap[k] = v;
  }

  void genBitLengths(TreeInfo& desc) {
    HuffNode* tree = desc.dynTree;
    const int maxCode = desc.maxCode;
    const HuffNode* stree = desc.stat->staticTree;
    const int* extra = desc.stat->extraBits;
    const int base = desc.stat->extraBase;
    const int maxLength = desc.stat->maxLength;
    int h;
    int overflow = 0;
    for (int bits = 0; bits <= kMaxBits; bits++)
      blCount[bits] = 0;
    tree[heap[heapMax]].dadOrLen = 0;
    for (h = heapMax + 1; h < kHeapSize; h++) {
      const int n = heap[h];
      int bits = tree[tree[n].dadOrLen].dadOrLen + 1;
      if (bits > maxLength)
        bits = maxLength, overflow++;
      tree[n].dadOrLen = static_cast<uint16_t>(bits);
      if (n > maxCode)
        continue;
      blCount[bits]++;
      int xbits = 0;
      if (n >= base)
        xbits = extra[n - base];
      const uint16_t f = tree[n].freqOrCode;
      optLen += uint64_t(f) * static_cast<unsigned>(bits + xbits);
      if (stree)
        staticLen += uint64_t(f) * static_cast<unsigned>(stree[n].dadOrLen + xbits);
    }
    if (overflow == 0)
      return;
    do {
      int bits = maxLength - 1;
      while (blCount[bits] == 0)
        bits--;
      blCount[bits]--;
      blCount[bits + 1] += 2;
      blCount[maxLength]--;
      overflow -= 2;
    } while (overflow > 0);
    for (int bits = maxLength; bits != 0; bits--) {
      int n = blCount[bits];
      while (n != 0) {
        const int m = heap[--h];
        if (m > maxCode)
          continue;
        if (static_cast<unsigned>(tree[m].dadOrLen) != static_cast<unsigned>(bits)) {
          optLen += (uint64_t(bits) - tree[m].dadOrLen) * tree[m].freqOrCode;
          tree[m].dadOrLen = static_cast<uint16_t>(bits);
        }
        n--;
      }
    }
  }

  void buildTree(TreeInfo& desc) {
    HuffNode* tree = desc.dynTree;
    const HuffNode* stree = desc.stat->staticTree;
    const int elems = desc.stat->elems;
    int maxCode = -1;
    heapLen = 0, heapMax = kHeapSize;
    for (int n = 0; n < elems; n++) {
      if (tree[n].freqOrCode != 0) {
        heap[++heapLen] = maxCode = n;
        depth[n] = 0;
      } else {
        tree[n].dadOrLen = 0;
      }
    }
    while (heapLen < 2) {
      const int node = heap[++heapLen] = (maxCode < 2 ? ++maxCode : 0);
      tree[node].freqOrCode = 1;
      depth[node] = 0;
      optLen--;
      if (stree)
        staticLen -= stree[node].dadOrLen;
    }
    desc.maxCode = maxCode;
    for (int n = heapLen / 2; n >= 1; n--)
      downHeap(tree, n);
    int node = elems;
    do {
      const int n = heap[1];
      heap[1] = heap[heapLen--];
      downHeap(tree, 1);
      const int m = heap[1];
      heap[--heapMax] = n;
      heap[--heapMax] = m;
      tree[node].freqOrCode = static_cast<uint16_t>(tree[n].freqOrCode + tree[m].freqOrCode);
      depth[node] = static_cast<uint8_t>((depth[n] >= depth[m] ? depth[n] : depth[m]) + 1);
      tree[n].dadOrLen = tree[m].dadOrLen = static_cast<uint16_t>(node);
      heap[1] = node++;
      downHeap(tree, 1);
    } while (heapLen >= 2);
    heap[--heapMax] = heap[1];
    genBitLengths(desc);
    makeCodes(tree, maxCode, blCount);
  }

  // zlib's walk over a tree's code lengths in runs, which scan_tree counts and send_tree sends:
  // run(curlen, count, prevlen, minCount) for each run.
  template <class Run> static void forEachLengthRun(const HuffNode* tree, int maxCode, const Run& run) {
    int prevlen = -1;
    int nextlen = tree[0].dadOrLen;
    int count = 0;
    int maxCount = 7;
    int minCount = 4;
    if (nextlen == 0)
      maxCount = 138, minCount = 3;
    for (int n = 0; n <= maxCode; n++) {
      const int curlen = nextlen;
      nextlen = tree[n + 1].dadOrLen;
      if (++count < maxCount && curlen == nextlen)
        continue;
      run(curlen, count, prevlen, minCount);
      count = 0;
      prevlen = curlen;
      if (nextlen == 0)
        maxCount = 138, minCount = 3;
      else if (curlen == nextlen)
        maxCount = 6, minCount = 3;
      else
        maxCount = 7, minCount = 4;
    }
  }

  void scanTree(HuffNode* tree, int maxCode) {
    tree[maxCode + 1].dadOrLen = 0xffff; // guard
    forEachLengthRun(tree, maxCode, [this](int curlen, int count, int prevlen, int minCount) {
      if (count < minCount) {
        blTree[curlen].freqOrCode = static_cast<uint16_t>(blTree[curlen].freqOrCode + count);
      } else if (curlen != 0) {
        if (curlen != prevlen)
          blTree[curlen].freqOrCode++;
        blTree[kRep3To6].freqOrCode++;
      } else if (count <= 10) {
        blTree[kRepZero3To10].freqOrCode++;
      } else {
        blTree[kRepZero11To138].freqOrCode++;
      }
    });
  }

  void sendCode(int c, const HuffNode* tree, DeflateBits& bits) { bits.put(tree[c].freqOrCode, tree[c].dadOrLen); }

  void sendTree(const HuffNode* tree, int maxCode, DeflateBits& bits) {
    forEachLengthRun(tree, maxCode, [this, &bits](int curlen, int count, int prevlen, int minCount) {
      if (count < minCount) {
        do {
          sendCode(curlen, blTree, bits);
        } while (--count != 0);
      } else if (curlen != 0) {
        if (curlen != prevlen) {
          sendCode(curlen, blTree, bits);
          count--;
        }
        sendCode(kRep3To6, blTree, bits);
        bits.put(static_cast<uint32_t>(count - 3), 2);
      } else if (count <= 10) {
        sendCode(kRepZero3To10, blTree, bits);
        bits.put(static_cast<uint32_t>(count - 3), 3);
      } else {
        sendCode(kRepZero11To138, blTree, bits);
        bits.put(static_cast<uint32_t>(count - 11), 7);
      }
    });
  }

  int buildBLTree(TreeInfo& lInfo, TreeInfo& dInfo, TreeInfo& blInfo) {
    scanTree(dynLTree, lInfo.maxCode);
    scanTree(dynDTree, dInfo.maxCode);
    buildTree(blInfo);
    int maxBLIndex;
    for (maxBLIndex = kBLCodes - 1; maxBLIndex >= 3; maxBLIndex--)
      if (blTree[kBLOrder[maxBLIndex]].dadOrLen != 0)
        break;
    optLen += 3 * (uint64_t(maxBLIndex) + 1) + 5 + 5 + 4;
    return maxBLIndex;
  }

  void sendAllTrees(int lcodes, int dcodes, int blcodes, DeflateBits& bits) {
    bits.put(static_cast<uint32_t>(lcodes - 257), 5);
    bits.put(static_cast<uint32_t>(dcodes - 1), 5);
    bits.put(static_cast<uint32_t>(blcodes - 4), 4);
    for (int rank = 0; rank < blcodes; rank++)
      bits.put(blTree[kBLOrder[rank]].dadOrLen, 3);
    sendTree(dynLTree, lcodes - 1, bits);
    sendTree(dynDTree, dcodes - 1, bits);
  }

  void compressBlock(const uint32_t* symbols, size_t count, const HuffNode* ltree, const HuffNode* dtree,
                     DeflateBits& bits) {
    const DeflateTables& t = fixedTables();
    for (size_t i = 0; i < count; ++i) {
      const uint32_t s = symbols[i];
      if ((s & kMatchBit) == 0) {
        sendCode(static_cast<int>(s), ltree, bits);
        continue;
      }
      int lc = static_cast<int>((s >> 16) & 0xff);
      int code = t.lengthCode[lc];
      sendCode(code + kLiterals + 1, ltree, bits);
      int extra = kExtraLBits[code];
      if (extra != 0)
        bits.put(static_cast<uint32_t>(lc - t.baseLength[code]), extra);
      unsigned dist = (s & 0xffff) - 1;
      code = t.dCode(dist);
      sendCode(code, dtree, bits);
      extra = kExtraDBits[code];
      if (extra != 0)
        bits.put(dist - static_cast<unsigned>(t.baseDist[code]), extra);
    }
    sendCode(kEndBlock, ltree, bits);
  }

  HuffNode dynLTree[kHeapSize];
  HuffNode dynDTree[2 * kDCodes + 1];
  HuffNode blTree[2 * kBLCodes + 1];
  uint16_t blCount[kMaxBits + 1];
  int heap[2 * kLCodes + 1];
  int heapLen = 0;
  int heapMax = 0;
  uint8_t depth[2 * kLCodes + 1];
  uint64_t optLen = 0;
  uint64_t staticLen = 0;
  bool storeRefused = false;
};

// ---- zlib's window ---------------------------------------------------------------------------------

// Where zlib's 64K window stands, followed from the loop tops of the parse and the pieces the text
// came in (one deflate() call each): zlib stores a block only while the block's start is still in
// the window, which for a block of more than 32,506 bytes depends on when the window slid.
class ZlibWindow {
public:
  //! A piece of the text ends at `end` (pieces are taken in order).
  void pieceEnds(size_t end) {
    std::lock_guard<std::mutex> lock(piecesMutex);
    pieces.push_back(end);
  }

  //! The parse stands at loop top t (tops come in order; one seen before changes nothing).
  void top(size_t t) {
    if (!visited) {
      visited = true;
      visit(0);
    }
    if (t <= lastTop)
      return;
    lastTop = t;
    visit(t);
  }

  //! Whether zlib still has the bytes from `start` in its window.
  bool holds(size_t start) const { return start >= offset; }

private:
  static constexpr size_t kWindowSize = 2 * kWSize;
  static constexpr size_t kMinLookahead = kMaxMatch + kMinMatch + 1;

  void visit(size_t t) {
    if (fill >= t + kMinLookahead)
      return;
    for (;;) {
      // fill_window: slide when the parse is far enough in, read what the piece has.
      do {
        size_t more = kWindowSize - (fill - offset);
        if (t - offset >= kWSize + kMaxDist) {
          offset += kWSize;
          more += kWSize;
        }
        if (pieceLeft == 0)
          break;
        const size_t n = std::min(more, pieceLeft);
        fill += n;
        pieceLeft -= n;
      } while (fill < t + kMinLookahead && pieceLeft != 0);
      if (fill >= t + kMinLookahead || !nextPiece())
        return;
    }
  }

  // deflate() returned for more input: the next call brings the next piece.
  bool nextPiece() {
    std::lock_guard<std::mutex> lock(piecesMutex);
    if (pieces.empty())
      return false;
    pieceLeft = pieces.front() - taken;
    taken = pieces.front();
    pieces.pop_front();
    return true;
  }

  std::mutex piecesMutex;
  std::deque<size_t> pieces; // ends of the pieces not yet begun
  size_t taken = 0;          // end of the pieces begun
  size_t pieceLeft = 0;      // bytes of the current piece not yet in the window
  size_t offset = 0;         // text position of the window's first byte
  size_t fill = 0;           // text position after the window's last byte
  size_t lastTop = 0;
  bool visited = false;
};

// ---- running it on threads ------------------------------------------------------------------------

// The first exception that work on several threads threw, kept for the thread that waits for the work.
class FirstFailure {
public:
  void keep(std::exception_ptr e) {
    std::lock_guard<std::mutex> lock(m);
    if (!first)
      first = std::move(e);
    any.store(true, std::memory_order_relaxed);
  }
  bool happened() const { return any.load(std::memory_order_relaxed); }
  //! Throws the exception kept, if any, and forgets it.
  void rethrow() {
    if (!happened())
      return;
    std::exception_ptr e;
    {
      std::lock_guard<std::mutex> lock(m);
      e = std::move(first);
      first = nullptr;
      any.store(false, std::memory_order_relaxed);
    }
    std::rethrow_exception(e);
  }

private:
  std::mutex m;
  std::exception_ptr first;
  std::atomic<bool> any{false};
};

// Helpers that share out a piece of work's calls with the thread that hands it out. They are started
// when first needed and kept to the end of the text: a text of many batches starts them once. A call
// that throws ends the piece of work (calls not yet begun are left) and its exception is thrown to the
// thread that handed the work out, once no helper is still in it.
class DeflateCrew {
public:
  DeflateCrew(unsigned helpers, VEKDeflateFault fault) : wanted(helpers), fault(fault) {}
  ~DeflateCrew() {
    {
      std::lock_guard<std::mutex> lock(m);
      stopping = true;
    }
    wake.notify_all();
    for (std::thread& t : threads)
      t.join();
  }
  DeflateCrew(const DeflateCrew&) = delete;
  DeflateCrew& operator=(const DeflateCrew&) = delete;

  // Calls work(i) for every i below count on the helpers and the calling thread.
  void forEach(size_t count, const std::function<void(size_t)>& work) {
    // A helper that cannot be started stops the work before any of it runs; those started stay.
    if (count > 1)
      start();
    {
      std::lock_guard<std::mutex> lock(m);
      job = &work;
      jobCount = count;
      next.store(0);
      open = true;
      ++generation;
    }
    if (count > 1)
      wake.notify_all();
    share();
    {
      std::unique_lock<std::mutex> lock(m);
      open = false;
      done.wait(lock, [this] { return busy == 0; });
      job = nullptr;
    }
    failure.rethrow();
  }

private:
  // A helper the system will not start (no thread, no memory for one) leaves the work to those
  // started and the calling thread: the same calls are made, on fewer threads.
  void start() {
    while (threads.size() < wanted) {
      try {
        if (fault != nullptr)
          fault(VEKDeflateStep::StartThread);
        threads.emplace_back([this] { serve(); });
      } catch (const std::system_error&) {
        wanted = static_cast<unsigned>(threads.size());
      } catch (const std::bad_alloc&) {
        wanted = static_cast<unsigned>(threads.size());
      }
    }
  }

  void serve() {
    std::unique_lock<std::mutex> lock(m);
    uint64_t seen = 0;
    for (;;) {
      wake.wait(lock, [&] { return stopping || generation != seen; });
      if (stopping)
        return;
      seen = generation;
      if (!open)
        continue;
      ++busy;
      lock.unlock();
      share();
      lock.lock();
      if (--busy == 0)
        done.notify_all();
    }
  }

  void share() {
    for (size_t i; !failure.happened() && (i = next.fetch_add(1)) < jobCount;) {
      try {
        if (fault != nullptr)
          fault(VEKDeflateStep::Work);
        (*job)(i);
      } catch (...) {
        failure.keep(std::current_exception());
      }
    }
  }

  unsigned wanted;
  const VEKDeflateFault fault;
  std::vector<std::thread> threads;
  std::mutex m;
  std::condition_variable wake;
  std::condition_variable done;
  const std::function<void(size_t)>* job = nullptr;
  size_t jobCount = 0;
  std::atomic<size_t> next{0};
  uint64_t generation = 0;
  unsigned busy = 0;  // helpers in the work handed out
  bool open = false;  // helpers may still join the work handed out
  bool stopping = false;
  FirstFailure failure;
};

// The thread a batch runs on in the background, while the caller goes on adding text: started with
// the first batch and kept to the end of the text. What a batch throws is thrown by wait().
class BatchThread {
public:
  explicit BatchThread(VEKDeflateFault fault) : fault(fault) {}
  // A batch still running (the caller gave up) ends before the state it works on goes.
  ~BatchThread() {
    {
      std::unique_lock<std::mutex> lock(m);
      done.wait(lock, [this] { return !running; });
      stopping = true;
    }
    wake.notify_all();
    if (thread.joinable())
      thread.join();
  }
  BatchThread(const BatchThread&) = delete;
  BatchThread& operator=(const BatchThread&) = delete;

  // Runs batch in the background; no batch may be running. Without a thread of its own (the system
  // will not start one) the batch runs at once on the caller's thread.
  void start(std::function<void()> batch) {
    if (!thread.joinable() && !inCaller) {
      try {
        if (fault != nullptr)
          fault(VEKDeflateStep::StartThread);
        thread = std::thread([this] { serve(); });
      } catch (const std::system_error&) {
        inCaller = true;
      } catch (const std::bad_alloc&) {
        inCaller = true;
      }
    }
    if (inCaller) {
      try {
        if (fault != nullptr)
          fault(VEKDeflateStep::Batch);
        batch();
      } catch (...) {
        failure.keep(std::current_exception());
      }
      return;
    }
    {
      std::lock_guard<std::mutex> lock(m);
      task = std::move(batch);
      running = true;
    }
    wake.notify_all();
  }

  bool busy() {
    std::lock_guard<std::mutex> lock(m);
    return running;
  }

  // Waits for the batch running, if any, and throws what it threw. With stop, asks it every few
  // hundredths of a second while it waits: true ends the wait (the batch is left to end), and
  // VEKDeflateStopped is thrown.
  void wait(const std::function<bool()>& stop = nullptr) {
    {
      std::unique_lock<std::mutex> lock(m);
      while (stop && !done.wait_for(lock, std::chrono::milliseconds(20), [this] { return !running; })) {
        lock.unlock();
        const bool quit = stop();
        lock.lock();
        if (quit)
          throw VEKDeflateStopped();
      }
      done.wait(lock, [this] { return !running; });
    }
    failure.rethrow();
  }

private:
  void serve() {
    std::unique_lock<std::mutex> lock(m);
    for (;;) {
      wake.wait(lock, [this] { return stopping || running; });
      if (!running)
        return;
      std::function<void()> batch = std::move(task);
      lock.unlock();
      try {
        if (fault != nullptr)
          fault(VEKDeflateStep::Batch);
        batch();
      } catch (...) {
        failure.keep(std::current_exception());
      }
      batch = nullptr;
      lock.lock();
      running = false;
      done.notify_all();
    }
  }

  const VEKDeflateFault fault;
  std::thread thread;
  std::mutex m;
  std::condition_variable wake;
  std::condition_variable done;
  std::function<void()> task;
  bool running = false;
  bool stopping = false;
  bool inCaller = false;  // no thread could be started: batches run on the caller's thread
  FirstFailure failure;
};

// The first calm position at or after from in both lists; false if there is none.
using CalmTops = std::vector<CalmTop, QuietAllocator<CalmTop>>;
bool firstCommonCalm(const CalmTops& a, const CalmTops& b, size_t from, CalmTop& inA, CalmTop& inB) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i].pos < from || a[i].pos < b[j].pos) {
      ++i;
    } else if (b[j].pos < from || b[j].pos < a[i].pos) {
      ++j;
    } else {
      inA = a[i];
      inB = b[j];
      return true;
    }
  }
  return false;
}

// The text kept, in one block (a large block when it is large): added to and cut from the front by
// plain copies. A vector with a stateful allocator would copy and construct it byte by byte, which
// for a model text of a gigabyte costs the writing thread more than writing the text.
class KeptText {
public:
  KeptText() = default;
  KeptText(const KeptText&) = delete;
  KeptText& operator=(const KeptText&) = delete;
  ~KeptText() {
    if (bytes != nullptr)
      VEKLargeBlockAllocator<uint8_t>().deallocate(bytes, room);
  }

  size_t size() const { return used; }
  size_t capacity() const { return room; }
  const uint8_t* data() const { return bytes; }

  //! Room for n bytes in all; what is kept stays (and may move).
  void reserve(size_t n) {
    if (n <= room)
      return;
    uint8_t* fresh = VEKLargeBlockAllocator<uint8_t>().allocate(n);
    if (used > 0)
      std::memcpy(fresh, bytes, used);
    if (bytes != nullptr)
      VEKLargeBlockAllocator<uint8_t>().deallocate(bytes, room);
    bytes = fresh;
    room = n;
  }
  //! Room for n bytes in an empty text, when the system has them: false otherwise, without calling
  //! the new-handler (the caller then makes do with less).
  bool tryReserve(size_t n) noexcept {
    if (n <= room)
      return true;
    if (used > 0 || bytes != nullptr || !vekIsLarge(n))
      return false;
    bytes = static_cast<uint8_t*>(vekTryLargeBlock(n));
    if (bytes == nullptr)
      return false;
    room = n;
    return true;
  }
  //! Adds n bytes at the end, making room when there is too little.
  void append(const uint8_t* from, size_t n) {
    if (room - used < n)
      reserve(std::max(used + n, 2 * room));
    if (n > 0)
      std::memcpy(bytes + used, from, n);
    used += n;
  }
  //! Drops the first n bytes (at most the size).
  void dropFront(size_t n) {
    std::memmove(bytes, bytes + n, used - n);
    used -= n;
  }

private:
  uint8_t* bytes = nullptr;
  size_t used = 0;
  size_t room = 0;
};

} // namespace

// The text is kept from the earliest byte still needed: the start of the symbols not yet coded, and
// the 32K before the true parse and before the next chunk's start. Chunks are parsed a batch at a
// time, once the text holds a batch of them and the overlap after, in the background while the
// caller goes on adding text behind it: the text's storage has room for two batches and is neither
// moved nor cut while a batch runs, and what a batch reads (up to `seen`) is not written again.
struct VEKParallelDeflate::State {
  VEKParallelDeflateShape shape;
  KeptText text;
  size_t base = 0;  // the position of text[0]
  size_t known = 0; // bytes added (the caller's)
  size_t seen = 0;  // bytes the running batch may read (the batch's)
  const uint8_t* view = nullptr; // text.data() when the batch started
  size_t nextChunk = 0; // the first chunk not yet joined
  std::unique_ptr<LazyParse> now; // the true parse so far (null before the first chunk)
  size_t from = 0;            // now's first symbol not yet taken
  size_t fromPos = 0;         // where it starts
  DeflateSymbols pending;            // symbols taken, not yet coded
  size_t pendingPos = 0;      // where the first of them starts
  DeflateBits stream;
  ZlibWindow window;
  std::vector<uint8_t> ready; // stream bytes for the caller
  bool finished = false;
  // Last, so that they end first: the batch in the background, then the helpers it shares out to.
  std::unique_ptr<DeflateCrew> crew;
  std::unique_ptr<BatchThread> batch;

  size_t batchBytes() const {
    return shape.threads * shape.chunkBytes + shape.overlapBytes + kMaxMatch + kMinMatch + 1;
  }
  // The text a batch of chunks from chunk k needs.
  size_t batchEnd(size_t k) const {
    return chunkStart(k + shape.threads) + shape.overlapBytes + kMaxMatch + kMinMatch + 1;
  }

  // Set once the caller gave the text up: parses end at their next slice, and the batch with them.
  std::atomic<bool> stopped{false};
  std::function<bool()> stop;
  std::thread::id caller = std::this_thread::get_id();

  // Whether the text was given up; the caller's thread asks its stop now and then as it parses.
  bool givenUp() {
    if (!stopped.load(std::memory_order_relaxed) && stop && std::this_thread::get_id() == caller &&
        stop())
      stopped.store(true);
    return stopped.load(std::memory_order_relaxed);
  }

  // Waits for the batch in the background (throwing what it threw) and hands on its bytes.
  void settle() {
    try {
      batch->wait(stop);
    } catch (const VEKDeflateStopped&) {
      stopped.store(true);
      throw;
    }
    ready.insert(ready.end(), stream.bytes.begin(), stream.bytes.end());
    stream.bytes.clear();
  }

  // With no batch running and the storage full: cuts off what is no longer needed and, when that
  // leaves it full, either says that the text holds a batch to parse first (false) or grows the
  // storage (only what the parse still needs fills it then: a long stretch of symbols not yet coded).
  bool makeRoom() {
    compact();
    if (text.size() < text.capacity())
      return true;
    if (known >= batchEnd(nextChunk))
      return false;
    text.reserve(text.size() + 2 * batchBytes());
    if (now)
      now->see(text.data(), base, known, false);
    return true;
  }

  // Starts the next batch in the background on the text added so far (no batch running).
  void startBatch() {
    seen = known;
    view = text.data();
    batch->start([this] { run(false); });
  }

  size_t chunkStart(size_t k) const { return k * shape.chunkBytes; }

  // Parses the chunks whose text is all here (every chunk when the text has ended), joins them to
  // the true parse and codes the whole blocks made.
  void run(bool ended) {
    const size_t lookahead = kMaxMatch + kMinMatch + 1;
    const size_t have = seen;
    size_t chunks = 0;
    while (ended ? chunkStart(nextChunk + chunks) < have || (have == 0 && nextChunk + chunks == 0)
                 : chunkStart(nextChunk + chunks + 1) + shape.overlapBytes + lookahead <= have)
      ++chunks;
    std::vector<std::unique_ptr<LazyParse>> parses(chunks);
    const auto parse = [&](size_t i) {
      const size_t start = chunkStart(nextChunk + i);
      const size_t end = std::min(have, start + shape.chunkBytes);
      parses[i] = std::make_unique<LazyParse>(view, base, have, ended, start, start + shape.overlapBytes, end);
      // In slices, so that a text given up ends the parse soon: a slice is a few milliseconds.
      const size_t until = ended && end == have ? SIZE_MAX : end + shape.overlapBytes;
      LazyParse& p = *parses[i];
      for (;;) {
        const size_t from = p.position();
        const size_t to = until - from > kParseSlice ? from + kParseSlice : until;
        p.runUntil(to);
        if (p.over() || p.position() < to || p.position() >= until || givenUp())
          return;
      }
    };
    // The parses of a batch held at once may not find their memory: then each chunk is parsed
    // alone and joined before the next one is (the parses read the text only, so nothing of the
    // failed attempt stays but its memory, which goes first).
    bool oneByOne = false;
    try {
      crew->forEach(chunks, parse);
    } catch (const std::bad_alloc&) {
      std::vector<std::unique_ptr<LazyParse>>(chunks).swap(parses);
      oneByOne = true;
    }
    if (stopped.load())
      throw VEKDeflateStopped();
    if (now)
      now->see(view, base, have, ended);
    for (size_t i = 0; i < chunks; ++i) {
      if (oneByOne)
        parse(i);
      if (stopped.load())
        throw VEKDeflateStopped();
      join(std::move(parses[i]), nextChunk + i);
    }
    nextChunk += chunks;
    if (ended)
      now->runUntil(SIZE_MAX);
    // Symbols of the true parse before the next chunk's start are final: a join is made there or later.
    const size_t until = ended ? now->symbolCount() : now->firstSymbolFrom(from, fromPos, chunkStart(nextChunk));
    take(until);
    codeBlocks(ended);
  }

  void join(std::unique_ptr<LazyParse> next, size_t k) {
    if (!now) {
      now = std::move(next);
      return;
    }
    const size_t boundary = chunkStart(k);
    now->runUntil(next->headEndPos());
    CalmTop inNow{0, 0}, inNext{0, 0};
    if (firstCommonCalm(now->tail, next->head, std::max(boundary, fromPos), inNow, inNext) && inNow.cut >= from) {
      take(inNow.cut);
      now = std::move(next);
      from = inNext.cut;
      fromPos = inNext.pos;
      now->dropSymbols(from);
    } else {
      // They never met: the true parse goes on alone through the next chunk.
      now->recordTailFrom(std::min(seen, boundary + shape.chunkBytes));
    }
  }

  // Moves the true parse's symbols up to number until into the pending ones.
  void take(size_t until) {
    for (size_t k = from; k < until; ++k)
      fromPos += symbolBytes(*now->symbol(k));
    pending.insert(pending.end(), now->symbol(from), now->symbol(from) + (until - from));
    from = until;
    now->dropSymbols(from);
  }

  // Codes the blocks the pending symbols complete (at the end, all of them), on the threads.
  void codeBlocks(bool ended) {
    std::vector<size_t> starts{0};
    if (ended) {
      const size_t loopSymbols = pending.size() - (now->finalLiteral ? 1 : 0);
      while (starts.back() + kBlockSymbols <= loopSymbols)
        starts.push_back(starts.back() + kBlockSymbols);
      starts.push_back(pending.size());
    } else {
      while (starts.back() + kBlockSymbols < pending.size())
        starts.push_back(starts.back() + kBlockSymbols);
    }
    const size_t blocks = starts.size() - 1;
    struct CodedBlock {
      DeflateBits bits;
      size_t bitCount = 0;
      size_t storedLength = 0;
      bool stored = false;
      bool storable = false; // stored if zlib's window still holds it
    };
    std::vector<CodedBlock> coded(blocks);
    const auto codeBlock = [&](size_t b) {
      BlockCoder coder;
      const uint32_t* first = pending.data() + starts[b];
      const size_t count = starts[b + 1] - starts[b];
      size_t bytes = 0;
      for (size_t i = 0; i < count; ++i)
        bytes += symbolBytes(first[i]);
      CodedBlock& c = coded[b];
      c.storedLength = bytes;
      const bool last = ended && b + 1 == blocks;
      // Stored certainly within 32,506 bytes; beyond, coded here and stored below if zlib would.
      c.stored = coder.code(first, count, bytes, last, c.bits, bytes <= kMaxDist) == BlockCoder::Form::Stored;
      c.storable = !c.stored && coder.wouldStore();
      c.bitCount = c.bits.bits();
      c.bits.align();
    };
    try {
      crew->forEach(blocks, codeBlock);
    } catch (const std::bad_alloc&) {
      // The blocks coded at once may not find their memory: then they are coded one after another
      // on this thread (each block's code depends on its own symbols only).
      std::vector<CodedBlock>(blocks).swap(coded);
      for (size_t b = 0; b < blocks; ++b)
        codeBlock(b);
    }
    size_t at = pendingPos;
    for (size_t b = 0; b < blocks; ++b) {
      CodedBlock& c = coded[b];
      // Follow zlib's window to the block's flush: after the loop top that tallies its last symbol,
      // and for the last block, after the top at the end of the text.
      size_t p = at;
      for (size_t i = starts[b]; i < starts[b + 1]; ++i) {
        const uint32_t sym = pending[i];
        window.top(p + 1);
        if (i + 1 < starts[b + 1] && (sym & kMatchBit) != 0)
          window.top(p + symbolBytes(sym));
        p += symbolBytes(sym);
      }
      if (ended && b + 1 == blocks)
        window.top(p);
      if (c.storable && window.holds(at))
        c.stored = true;
      if (starts[b + 1] > starts[b] && (pending[starts[b + 1] - 1] & kMatchBit) != 0 && !(ended && b + 1 == blocks))
        window.top(p);
      if (c.stored) {
        stream.put((kStoredBlock << 1) + (ended && b + 1 == blocks ? 1 : 0), 3);
        stream.align();
        const uint8_t lengths[4] = {static_cast<uint8_t>(c.storedLength), static_cast<uint8_t>(c.storedLength >> 8),
                                    static_cast<uint8_t>(~c.storedLength), static_cast<uint8_t>(~c.storedLength >> 8)};
        stream.appendBytes(lengths, 4);
        stream.appendBytes(view + (at - base), c.storedLength);
      } else {
        stream.append(c.bits.bytes, c.bitCount);
      }
      at += c.storedLength;
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(starts.back()));
    pendingPos = at;
    if (ended)
      stream.align();
  }

  // Gives up the text no longer needed (no batch running).
  void compact() {
    if (!now)
      return;
    size_t keep = std::min(pendingPos, now->position());
    keep = std::min(keep, chunkStart(nextChunk));
    keep = keep > kWSize ? keep - kWSize : 0;
    if (keep <= base)
      return;
    text.dropFront(keep - base);
    base = keep;
    now->see(text.data(), base, known, false);
  }
};

VEKParallelDeflate::VEKParallelDeflate(const VEKParallelDeflateShape& shape) : s(new State()) {
  s->shape = shape;
  s->shape.threads = std::max(shape.threads, 1u);
  s->shape.chunkBytes = std::max<size_t>(shape.chunkBytes, 1);
  // The text of two batches is kept: a caller short of it tries again with fewer threads.
  const size_t keep = 2 * s->batchBytes();
  if (!s->text.tryReserve(keep)) {
    if (vekIsLarge(keep))
      throw std::bad_alloc();
    s->text.reserve(keep);
  }
  s->crew = std::make_unique<DeflateCrew>(s->shape.threads - 1, shape.fault);
  s->batch = std::make_unique<BatchThread>(shape.fault);
}

VEKParallelDeflate::~VEKParallelDeflate() = default;

void VEKParallelDeflate::add(const uint8_t* bytes, size_t n) {
  State& t = *s;
  // zlib took a piece in calls of at most 1 GB.
  for (size_t at = 0; at < n; at += kLargestDeflateCall)
    t.window.pieceEnds(t.known + std::min(n, at + kLargestDeflateCall));
  while (n > 0) {
    // The storage is full: the caller waits for the batch running before the text outgrows it, and
    // a batch whose text is here runs before the storage grows.
    if (t.text.size() == t.text.capacity()) {
      t.settle();
      if (!t.makeRoom()) {
        t.startBatch();
        continue;
      }
    }
    // A batch of chunks at a time, and no more than there is room for: a large piece is never kept
    // whole, and while a batch runs late the text kept stays within the storage.
    const size_t k = std::min({n, t.batchBytes(), t.text.capacity() - t.text.size()});
    t.text.append(bytes, k);
    t.known += k;
    bytes += k;
    n -= k;
    // The next batch starts when its text is here and the one before has ended (which is asked
    // first: the batch running moves nextChunk on).
    if (!t.batch->busy() && t.known >= t.batchEnd(t.nextChunk)) {
      t.settle();
      t.compact();
      t.startBatch();
    }
  }
}

void VEKParallelDeflate::finish() {
  if (s->finished)
    return;
  s->finished = true;
  s->settle();
  s->seen = s->known;
  s->view = s->text.data();
  s->run(true);
  s->settle();
}

void VEKParallelDeflate::watch(std::function<bool()> stop) { s->stop = std::move(stop); }

void VEKParallelDeflate::takeOutput(std::vector<uint8_t>& out) {
  out.insert(out.end(), s->ready.begin(), s->ready.end());
  s->ready.clear();
}

int64_t VEKParallelDeflate::keptBytes() const { return static_cast<int64_t>(s->text.size()); }

void vekDeflateParallel(const uint8_t* text, size_t n, const VEKParallelDeflateShape& shape,
                        std::vector<uint8_t>& out) {
  VEKParallelDeflate deflate(shape);
  deflate.add(text, n);
  deflate.finish();
  deflate.takeOutput(out);
}
