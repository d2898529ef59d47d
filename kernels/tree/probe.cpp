// Record-routing probes: construction, clearing, hash insertion, and the memory-based choice.
#include "kernels/tree/probe.h"

#include <algorithm>

namespace {

// Number of significant bits of n > 0.
int32_t significantBits(int64_t n) {
  int32_t b = 0;
  for (; n > 0; n >>= 1)
    ++b;
  return b;
}

// The largest number of ids a HashProbe takes: its table size, a power of two above n, must stay
// an int32.
constexpr int32_t maxHashIds = (1 << 30) - 1;

} // namespace

Probe::~Probe() = default;

BitProbe::BitProbe(int32_t N) : Probe(N) {
  if (capacity > 0) {
    bytes = capacity / 8 + 1;
    bits.reset(new uint8_t[bytes]());
    count = 8 * bytes;
  }
}

void BitProbe::clear() {
  std::fill(bits.get(), bits.get() + bytes, uint8_t(0));
}

HashProbe::HashProbe(int32_t n) : Probe(std::min(n, maxHashIds)) {
  if (capacity > 0) {
    tableSize = int32_t(1) << significantBits(capacity);
    table.reset(new int32_t[tableSize]());
  }
}

void HashProbe::clear() {
  std::fill(table.get(), table.get() + tableSize, 0);
  count = 0;
}

bool HashProbe::insert(int32_t id, bool flag) {
  if (id < 0)
    return false;
  if (!flag)
    return true;
  if (count >= capacity || id == INT32_MAX) // id + 1 must be representable
    return false;
  const int32_t mask = tableSize - 1;
  int32_t slot = (id + 1) & mask;
  while (table[slot] != 0)
    slot = (slot + 1) & mask;
  table[slot] = id + 1;
  ++count;
  return true;
}

int64_t bitProbeMemory(int64_t N) {
  return N <= 0 ? 0 : N / 8 + 21;
}

int64_t hashProbeMemory(int64_t n) {
  return n <= 0 ? 0 : 20 + 4 * (int64_t(1) << significantBits(n));
}

Probe* makeProbe(int32_t N, int32_t a) {
  const double room = a * 1.6666666666666667;
  const int64_t n = room >= double(INT32_MAX) ? INT32_MAX : room <= 0 ? 0 : int64_t(room);
  if (hashProbeMemory(n) < bitProbeMemory(N))
    return new HashProbe(static_cast<int32_t>(n));
  return new BitProbe(N);
}
