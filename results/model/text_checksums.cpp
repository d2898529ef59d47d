// Adler-32 and CRC-32 in vector blocks, zlib's own loops for what is left over and on processors
// without the instructions.
#include "results/model/text_checksums.h"

#include <zlib.h>

#include <algorithm>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VEK_CHECKSUM_X86 1
#endif

namespace {

#if defined(VEK_CHECKSUM_X86)

constexpr uint32_t kAdlerBase = 65521;
// The most bytes zlib adds up before it reduces: the sums cannot overflow 32 bits.
constexpr size_t kAdlerRun = 5552;

// Per block of 32 bytes b[0..31] on sums (s1, s2): s1 += sum b[i] and s2 += 32 s1 + sum (32 - i) b[i].
// The lanes add up the bytes, the weighted bytes and s1 before each block; a run of blocks short
// enough that no lane overflows is reduced at once.
__attribute__((target("avx2"))) uint32_t adler32Blocks(uint32_t adler, const uint8_t* p, size_t n) {
  uint32_t s1 = adler & 0xFFFF;
  uint32_t s2 = adler >> 16;
  const __m256i weights = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15,
                                           14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
  const __m256i ones = _mm256_set1_epi16(1);
  const __m256i zero = _mm256_setzero_si256();
  while (n >= 32) {
    const size_t blocks = std::min(n, kAdlerRun) / 32;
    n -= 32 * blocks;
    __m256i sums = zero;     // s1 of the run so far
    __m256i before = zero;   // s1 of the run before each block, added up
    __m256i weighted = zero; // the weighted bytes
    for (size_t b = 0; b < blocks; ++b, p += 32) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
      before = _mm256_add_epi32(before, sums);
      sums = _mm256_add_epi32(sums, _mm256_sad_epu8(v, zero));
      weighted = _mm256_add_epi32(weighted, _mm256_madd_epi16(_mm256_maddubs_epi16(v, weights), ones));
    }
    alignas(32) uint32_t lanes[3][8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[0]), sums);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[1]), before);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[2]), weighted);
    uint64_t added = 0, beforeTotal = 0, weightedTotal = 0;
    for (int i = 0; i < 8; ++i) {
      added += lanes[0][i];
      beforeTotal += lanes[1][i];
      weightedTotal += lanes[2][i];
    }
    const uint64_t t2 = s2 + 32 * (uint64_t{s1} * blocks + beforeTotal) + weightedTotal;
    s1 = static_cast<uint32_t>((s1 + added) % kAdlerBase);
    s2 = static_cast<uint32_t>(t2 % kAdlerBase);
  }
  // Fewer than 32 bytes: the sums stay far below overflow.
  for (; n > 0; --n, ++p) {
    s1 += *p;
    s2 += s1;
  }
  return (s2 % kAdlerBase) << 16 | (s1 % kAdlerBase);
}

// The CRC folded by carry-less multiplication, four 16-byte lanes at a time, then folded into one
// lane and reduced to 32 bits (Barrett); the constants are those of the bit-reflected polynomial
// 0xEDB88320. n is a multiple of 16, at least 64; crc is taken and given without the final inversion.
__attribute__((target("pclmul,sse4.1"))) uint32_t crc32Folded(uint32_t crc, const uint8_t* p, size_t n) {
  alignas(16) static const uint64_t k1k2[2] = {0x0154442bd4, 0x01c6e41596};
  alignas(16) static const uint64_t k3k4[2] = {0x01751997d0, 0x00ccaa009e};
  alignas(16) static const uint64_t k5k0[2] = {0x0163cd6124, 0x0000000000};
  alignas(16) static const uint64_t poly[2] = {0x01db710641, 0x01f7011641};

  __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 0x00));
  __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 0x10));
  __m128i x3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 0x20));
  __m128i x4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 0x30));
  x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(k1k2));
  p += 64;
  n -= 64;
  while (n >= 64) {
    const __m128i x5 = _mm_clmulepi64_si128(x1, k, 0x00);
    const __m128i x6 = _mm_clmulepi64_si128(x2, k, 0x00);
    const __m128i x7 = _mm_clmulepi64_si128(x3, k, 0x00);
    const __m128i x8 = _mm_clmulepi64_si128(x4, k, 0x00);
    x1 = _mm_clmulepi64_si128(x1, k, 0x11);
    x2 = _mm_clmulepi64_si128(x2, k, 0x11);
    x3 = _mm_clmulepi64_si128(x3, k, 0x11);
    x4 = _mm_clmulepi64_si128(x4, k, 0x11);
    x1 = _mm_xor_si128(_mm_xor_si128(x1, x5), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 0x00)));
    x2 = _mm_xor_si128(_mm_xor_si128(x2, x6), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 0x10)));
    x3 = _mm_xor_si128(_mm_xor_si128(x3, x7), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 0x20)));
    x4 = _mm_xor_si128(_mm_xor_si128(x4, x8), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 0x30)));
    p += 64;
    n -= 64;
  }
  // Four lanes into one.
  k = _mm_load_si128(reinterpret_cast<const __m128i*>(k3k4));
  for (const __m128i next : {x2, x3, x4}) {
    const __m128i low = _mm_clmulepi64_si128(x1, k, 0x00);
    x1 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x1, k, 0x11), next), low);
  }
  for (; n >= 16; p += 16, n -= 16) {
    const __m128i low = _mm_clmulepi64_si128(x1, k, 0x00);
    x1 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x1, k, 0x11),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                       low);
  }
  // 128 bits to 64.
  const __m128i mask = _mm_setr_epi32(~0, 0, ~0, 0);
  x2 = _mm_clmulepi64_si128(x1, k, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
  k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(k5k0));
  x2 = _mm_srli_si128(x1, 4);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask), k, 0x00), x2);
  // Barrett reduction to 32 bits.
  k = _mm_load_si128(reinterpret_cast<const __m128i*>(poly));
  x2 = _mm_clmulepi64_si128(_mm_and_si128(x1, mask), k, 0x10);
  x2 = _mm_clmulepi64_si128(_mm_and_si128(x2, mask), k, 0x00);
  x1 = _mm_xor_si128(x1, x2);
  return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}

bool haveAVX2() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}

bool haveCarrylessMultiply() {
  static const bool have = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return have;
}

#endif

} // namespace

uint32_t vekAdler32(uint32_t adler, const uint8_t* bytes, size_t length) {
#if defined(VEK_CHECKSUM_X86)
  if (length >= 64 && haveAVX2())
    return adler32Blocks(adler, bytes, length);
#endif
  return static_cast<uint32_t>(adler32_z(adler, bytes, length));
}

uint32_t vekCrc32(uint32_t crc, const uint8_t* bytes, size_t length) {
#if defined(VEK_CHECKSUM_X86)
  if (length >= 64 && haveCarrylessMultiply()) {
    const size_t folded = length & ~size_t{15};
    crc = ~crc32Folded(~crc, bytes, folded);
    bytes += folded;
    length -= folded;
  }
#endif
  return length > 0 ? static_cast<uint32_t>(crc32_z(crc, bytes, length)) : crc;
}
