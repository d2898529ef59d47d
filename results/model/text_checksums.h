// The two checksums a stored model carries over its text: the Adler-32 of the inner block and the
// CRC-32 of the gzip member. A model text runs to hundreds of megabytes, and zlib's byte-wise loops
// over it cost a tenth of what deflate itself costs; these take the text in vector blocks where the
// processor offers the instructions, and give zlib's values for every input.
#pragma once

#include <cstddef>
#include <cstdint>

//! zlib's adler32(adler, bytes, length): the running Adler-32 (1 for an empty text) extended by the bytes.
uint32_t vekAdler32(uint32_t adler, const uint8_t* bytes, size_t length);

//! zlib's crc32(crc, bytes, length): the running CRC-32 (0 for an empty text) extended by the bytes.
uint32_t vekCrc32(uint32_t crc, const uint8_t* bytes, size_t length);
