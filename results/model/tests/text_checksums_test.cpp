// The checksums of a model text give zlib's values: for lengths around the block sizes of the vector
// loops, at every alignment, from running values, and for bytes that push the sums to their largest.
#include "results/model/text_checksums.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <random>
#include <vector>

namespace {

TEST(TextChecksumsTest, AgreeWithZlibForAnyLengthAlignmentAndRunningValue) {
  std::mt19937 random(11);
  std::vector<uint8_t> bytes(3 * 5552 + 400);
  for (uint8_t& b : bytes)
    b = static_cast<uint8_t>(random());
  const size_t lengths[] = {0, 1, 15, 16, 31, 32, 33, 63, 64, 65, 79, 80, 96, 127, 128, 129, 5551, 5552, 5553, 11104,
                            11136, 3 * 5552 + 300};
  for (size_t offset = 0; offset < 32; offset += 5) {
    for (size_t n : lengths) {
      const uint8_t* p = bytes.data() + offset;
      const uint32_t startAdler = (random() % 65521) << 16 | (random() % 65521);
      const uint32_t startCrc = random();
      EXPECT_EQ(vekAdler32(1, p, n), adler32_z(1, p, n)) << offset << " " << n;
      EXPECT_EQ(vekAdler32(startAdler, p, n), adler32_z(startAdler, p, n)) << offset << " " << n;
      EXPECT_EQ(vekCrc32(0, p, n), crc32_z(0, p, n)) << offset << " " << n;
      EXPECT_EQ(vekCrc32(startCrc, p, n), crc32_z(startCrc, p, n)) << offset << " " << n;
    }
  }
}

TEST(TextChecksumsTest, LargestSumsAndTextsInPieces) {
  // All bytes 0xFF from sums just below the modulus: every lane at its largest.
  const std::vector<uint8_t> high(200000, 0xFF);
  const uint32_t largest = 65520u << 16 | 65520u;
  EXPECT_EQ(vekAdler32(largest, high.data(), high.size()), adler32_z(largest, high.data(), high.size()));
  EXPECT_EQ(vekCrc32(0xFFFFFFFFu, high.data(), high.size()), crc32_z(0xFFFFFFFFu, high.data(), high.size()));

  // A UTF-16BE text taken in uneven pieces, as the deflater is fed.
  std::vector<uint8_t> text;
  for (int i = 0; i < 50000; ++i)
    for (char c : "<ItemRef itemRef=\"" + std::to_string(i % 977) + "\"/>") {
      text.push_back(0);
      text.push_back(static_cast<uint8_t>(c));
    }
  uint32_t adler = 1, crc = 0;
  std::mt19937 random(5);
  for (size_t at = 0; at < text.size();) {
    const size_t n = std::min<size_t>(random() % 70000, text.size() - at);
    adler = vekAdler32(adler, text.data() + at, n);
    crc = vekCrc32(crc, text.data() + at, n);
    at += n;
  }
  EXPECT_EQ(adler, adler32_z(1, text.data(), text.size()));
  EXPECT_EQ(crc, crc32_z(0, text.data(), text.size()));
}

} // namespace
