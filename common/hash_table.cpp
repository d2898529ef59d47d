// The value-to-index table. A slot's start position comes from a 32-bit hash that mixes every byte
// of a text (or every bit of a real), reduced to the slot count by a multiply-shift; probing then
// walks one slot at a time. The table always keeps at least one empty slot, which ends every probe.
#include "common/hash_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "common/new_handler.h"
#include "common/number_text.h"

namespace {

// Texts up to this size share blocks of this size; longer texts get a block of their own.
constexpr long kTextBlockBytes = 64 * 1024;
// Room for the text of a long or of a real in the "%.15g" form.
constexpr int kNumberTextRoom = 32;
// The one bit pattern under which every NaN is held.
constexpr uint64_t kCanonicalNaN = 0x7ff8000000000000ull;


// Hash of n bytes, eight at a time. Every byte counts, so texts that share a long prefix still
// spread over the slots.
uint32_t textHash(const char* s, size_t n) {
  constexpr uint64_t kMultiplier = 0x9fb21c651e98df25ull;
  uint64_t h = 0x9e3779b97f4a7c15ull ^ (uint64_t(n) * kMultiplier);
  for (; n >= 8; s += 8, n -= 8) {
    uint64_t word;
    std::memcpy(&word, s, 8);
    h = (h ^ word) * kMultiplier;
    h ^= h >> 29;
  }
  if (n > 0) {
    uint64_t word = 0;
    std::memcpy(&word, s, n);
    h = (h ^ word) * kMultiplier;
  }
  return static_cast<uint32_t>(vekMix64(h) >> 32);
}

// The bits under which v is held: 0 and -0 are one value, and so are all NaNs.
uint64_t realBits(double v) {
  if (v == 0)
    return 0;
  if (std::isnan(v))
    return kCanonicalNaN;
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

uint32_t realHash(uint64_t bits) { return static_cast<uint32_t>(vekMix64(bits) >> 32); }

// The slot where probing for hash h starts among n slots.
long startSlot(uint32_t h, long n) { return static_cast<long>((uint64_t(h) * uint64_t(n)) >> 32); }

// The "%.15g" text of v in the C form, whatever the thread's numeric locale.
void formatRealC(double v, char (&text)[kNumberTextRoom]) {
  VEKCNumericScope cForm;
  std::snprintf(text, sizeof text, "%.*g", 15, v);
}

void formatLong(long v, char (&text)[kNumberTextRoom]) { std::snprintf(text, sizeof text, "%ld", v); }

// A real read from its C-form text; an invalid text counts as its partial value.
double readRealC(const char* s) {
  int ok = 0;
  return vekStringToRealC(const_cast<char*>(s), ok); // reads only, whatever its signature says
}

} // namespace

VEKHashTable::VEKHashTable(long size, double loadLimit) : isReal(0), loadLimit(loadLimit) {
  allocate(size);
}

VEKHashTable::VEKHashTable(const char* /*tag*/, long size, double loadLimit)
    : isReal(1), loadLimit(loadLimit) {
  allocate(size);
}

VEKHashTable::VEKHashTable(const VEKHashTable& t) { copyFrom(t); }

VEKHashTable& VEKHashTable::operator=(const VEKHashTable& t) {
  if (this != &t) {
    VEKHashTable copy(t);
    std::swap(count, copy.count);
    std::swap(isReal, copy.isReal);
    std::swap(slotCount, copy.slotCount);
    std::swap(growCount, copy.growCount);
    std::swap(loadLimit, copy.loadLimit);
    textSlots.swap(copy.textSlots);
    realSlots.swap(copy.realSlots);
    textsByIndex.swap(copy.textsByIndex);
    realsByIndex.swap(copy.realsByIndex);
    textBlocks.swap(copy.textBlocks);
    std::swap(blockFree, copy.blockFree);
    std::swap(blockRoom, copy.blockRoom);
  }
  return *this;
}

VEKHashTable::~VEKHashTable() = default;

// Sets up empty slots and by-index arrays of `size` slots. A load limit that is not strictly
// between 0 and 1 would let the table fill up (and a probe never end): it becomes the usual 0.6.
void VEKHashTable::allocate(long size) {
  if (!(loadLimit > 0 && loadLimit < 1))
    loadLimit = 0.6;
  if (size < 1)
    size = 1;
  if (size > INT32_MAX)
    throw VEKMemoryException(); // more slots than a 32-bit size can count: as if memory were short
  slotCount = static_cast<int32_t>(size);
  if (isReal) {
    realSlots.reset(new RealSlot[slotCount]);
    for (long i = 0; i < slotCount; ++i)
      realSlots[i] = RealSlot{0, -1};
    realsByIndex.reset(new double[slotCount]());
  } else {
    textSlots.reset(new TextSlot[slotCount]());
    textsByIndex.reset(new char*[slotCount]());
  }
  computeGrowCount();
}

// growCount is the first count with count / slotCount > loadLimit, computed with the same division
// as the rule itself, and never above slotCount - 1 so that one slot always stays empty.
void VEKHashTable::computeGrowCount() {
  long c = static_cast<long>(loadLimit * slotCount);
  while (c > 0 && double(c - 1) / slotCount > loadLimit)
    --c;
  while (c < slotCount && !(double(c) / slotCount > loadLimit))
    ++c;
  growCount = static_cast<int32_t>(c < slotCount - 1 ? c : slotCount - 1);
}

void VEKHashTable::copyFrom(const VEKHashTable& t) {
  isReal = t.isReal;
  loadLimit = t.loadLimit;
  allocate(t.slotCount);
  if (isReal) {
    std::copy(t.realSlots.get(), t.realSlots.get() + slotCount, realSlots.get());
    std::copy(t.realsByIndex.get(), t.realsByIndex.get() + t.count, realsByIndex.get());
  } else {
    for (long i = 0; i < t.count; ++i)
      textsByIndex[i] = storeText(t.textsByIndex[i]);
    for (long i = 0; i < slotCount; ++i) {
      TextSlot slot = t.textSlots[i];
      if (slot.key)
        slot.key = textsByIndex[slot.index];
      textSlots[i] = slot;
    }
  }
  count = t.count;
}

// Doubles the slots and places every value again by its hash, keeping its index.
void VEKHashTable::expand_ht() {
  long newCount = 2L * slotCount;
  if (newCount > INT32_MAX)
    throw VEKMemoryException();
  if (isReal) {
    std::unique_ptr<RealSlot[]> slots(new RealSlot[newCount]);
    for (long i = 0; i < newCount; ++i)
      slots[i] = RealSlot{0, -1};
    std::unique_ptr<double[]> byIndex(new double[newCount]());
    std::copy(realsByIndex.get(), realsByIndex.get() + count, byIndex.get());
    for (long i = 0; i < slotCount; ++i) {
      const RealSlot& old = realSlots[i];
      if (old.index < 0)
        continue;
      long k = startSlot(realHash(old.bits), newCount);
      while (slots[k].index >= 0)
        k = k + 1 == newCount ? 0 : k + 1;
      slots[k] = old;
    }
    realSlots.swap(slots);
    realsByIndex.swap(byIndex);
  } else {
    std::unique_ptr<TextSlot[]> slots(new TextSlot[newCount]());
    std::unique_ptr<char*[]> byIndex(new char*[newCount]());
    std::copy(textsByIndex.get(), textsByIndex.get() + count, byIndex.get());
    for (long i = 0; i < slotCount; ++i) {
      const TextSlot& old = textSlots[i];
      if (!old.key)
        continue;
      long k = startSlot(old.hash, newCount);
      while (slots[k].key)
        k = k + 1 == newCount ? 0 : k + 1;
      slots[k] = old;
    }
    textSlots.swap(slots);
    textsByIndex.swap(byIndex);
  }
  slotCount = static_cast<int32_t>(newCount);
  computeGrowCount();
}

// The index of text s with hash h, or -1 with `slot` set to the empty slot that ends its probe.
long VEKHashTable::findText(const char* s, uint32_t h, long& slot) const {
  long i = startSlot(h, slotCount);
  for (;;) {
    const TextSlot& t = textSlots[i];
    if (!t.key) {
      slot = i;
      return -1;
    }
    if (t.hash == h && std::strcmp(t.key, s) == 0)
      return t.index;
    i = i + 1 == slotCount ? 0 : i + 1;
  }
}

long VEKHashTable::findReal(uint64_t bits, long& slot) const {
  long i = startSlot(realHash(bits), slotCount);
  for (;;) {
    const RealSlot& r = realSlots[i];
    if (r.index < 0) {
      slot = i;
      return -1;
    }
    if (r.bits == bits)
      return r.index;
    i = i + 1 == slotCount ? 0 : i + 1;
  }
}

char* VEKHashTable::storeText(const char* s) {
  long n = static_cast<long>(std::strlen(s)) + 1;
  if (n > kTextBlockBytes / 4) {
    textBlocks.emplace_back(new char[n]);
    std::memcpy(textBlocks.back().get(), s, n);
    return textBlocks.back().get();
  }
  if (n > blockRoom) {
    std::unique_ptr<char[]> block(new char[kTextBlockBytes]);
    textBlocks.push_back(std::move(block));
    blockFree = textBlocks.back().get();
    blockRoom = kTextBlockBytes;
  }
  char* stored = blockFree;
  std::memcpy(stored, s, n);
  blockFree += n;
  blockRoom -= n;
  return stored;
}

long VEKHashTable::insertText(const char* s) {
  if (count >= growCount)
    expand_ht();
  uint32_t h = textHash(s, std::strlen(s));
  long slot = 0;
  long found = findText(s, h, slot);
  if (found >= 0)
    return found;
  char* stored = storeText(s); // may throw: nothing has changed yet
  textSlots[slot] = TextSlot{stored, h, count};
  textsByIndex[count] = stored;
  return count++;
}

long VEKHashTable::insertReal(double v) {
  if (count >= growCount)
    expand_ht();
  uint64_t bits = realBits(v);
  long slot = 0;
  long found = findReal(bits, slot);
  if (found >= 0)
    return found;
  realSlots[slot] = RealSlot{bits, count};
  realsByIndex[count] = v;
  return count++;
}

long VEKHashTable::convert(const char* s) {
  if (isReal)
    return insertReal(readRealC(s));
  return insertText(s ? s : ""); // a null text is held as the empty text
}

long VEKHashTable::convert(long v) {
  if (isReal)
    return insertReal(double(v));
  char text[kNumberTextRoom];
  formatLong(v, text);
  return insertText(text);
}

long VEKHashTable::convert(double v) {
  if (isReal)
    return insertReal(v);
  char text[kNumberTextRoom];
  formatRealC(v, text);
  return insertText(text);
}

long VEKHashTable::lookup(const char* s) const {
  if (isReal)
    return lookup(readRealC(s));
  if (!s)
    s = "";
  long slot = 0;
  return findText(s, textHash(s, std::strlen(s)), slot);
}

long VEKHashTable::lookup(long v) const {
  if (isReal)
    return lookup(double(v));
  char text[kNumberTextRoom];
  formatLong(v, text);
  return lookup(text);
}

long VEKHashTable::lookup(double v) const {
  if (!isReal) {
    char text[kNumberTextRoom];
    formatRealC(v, text); // the form convert(double) stores, so that a converted real is found
    return lookup(text);
  }
  long slot = 0;
  return findReal(realBits(v), slot);
}

char* VEKHashTable::original(long i) const {
  if (isReal || i < 0 || i >= count)
    return nullptr;
  return textsByIndex[i];
}

double* VEKHashTable::originalReal(long i) const {
  if (!isReal || i < 0 || i >= count)
    return nullptr;
  return &realsByIndex[i];
}

void VEKHashTable::originalValue(long i, double& out) const {
  if (isReal) {
    const double* real = originalReal(i);
    out = real ? *real : 0.0;
    return;
  }
  const char* text = original(i);
  out = text ? readRealC(text) : 0.0;
}

char** VEKHashTable::gen_map() const {
  long n = isReal ? 0 : count;
  std::unique_ptr<char*[]> map(new char*[n + 1]());
  try {
    for (long i = 0; i < n; ++i)
      map[i] = vekNewStr(textsByIndex[i]);
  } catch (...) {
    for (long i = 0; i < n; ++i)
      delete[] map[i];
    throw;
  }
  return map.release();
}

void VEKHashTable::display() const {
  std::printf("%d items. \n", count);
  for (long i = 0; i < slotCount; ++i) {
    if (isReal && realSlots[i].index >= 0)
      std::printf("(%.15g -> %d)\t", realsByIndex[realSlots[i].index], realSlots[i].index);
    else if (!isReal && textSlots[i].key)
      std::printf("(%s -> %d)\t", textSlots[i].key, textSlots[i].index);
  }
  std::printf("\n");
  std::fflush(stdout);
}
