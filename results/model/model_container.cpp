// The stored-model container: header check, reading, header writing, gzip compression and
// decompression. The gzip member is made from zlib's own stream: its 2-byte stream header gives way
// to the 10-byte gzip header and its Adler-32 trailer to the CRC-32 and the length; the Adler-32
// moves into the inner block, so that reading can rebuild a zlib stream with the fixed header 78 9C.
#include "results/model/model_container.h"

#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <ctime>
#include <mutex>
#include <new>
#include <sstream>
#include <system_error>

#include "common/dm_base.h"
#include "common/large_blocks.h"
#include "results/model/deflate_parallel.h"
#include "results/model/model_diagnostics.h"
#include "results/model/pmml_text_buffer.h"
#include "results/model/text_checksums.h"
#include "results/model/usable_processors.h"

using namespace VEKModelLayout;

namespace {

uint16_t getBE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

uint32_t getBE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}

void putBE16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

void putBE32(uint8_t* p, uint32_t v) {
  putBE16(p, static_cast<uint16_t>(v >> 16));
  putBE16(p + 2, static_cast<uint16_t>(v));
}

void putLE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// A block of n bytes, or null when n is out of range or memory is short (never throws).
std::unique_ptr<uint8_t[]> allocate(int64_t n) {
  if (n < 0 || static_cast<uint64_t>(n) > static_cast<uint64_t>(PTRDIFF_MAX) / 2)
    return nullptr;
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[n > 0 ? n : 1]);
}

// Deflate cannot expand its input more than 1032-fold (a 258-byte match coded in 2 bits), so a
// length claim beyond this bound cannot be true and is never used to size a buffer.
int64_t maxInflated(int64_t deflateBytes) { return deflateBytes * 1032 + 258; }

// The enlarged member buffer: L + L/10 + extra, and never less than zlib's worst case plus the
// 12 bytes of framing, so that short incompressible texts fit as well.
int64_t enlargedCapacity(int64_t L, int64_t extra) {
  int64_t bound = static_cast<int64_t>(compressBound(static_cast<uLong>(L))) + 12;
  return std::max(L + L / 10 + extra, bound);
}

std::string containerDecimal(int64_t v) { return std::to_string(v); }

// Turns the zlib stream at member + 8 (streamLength bytes, room for 4 more) into a gzip member in
// place: the gzip header over the stream's 2-byte header, the CRC-32 and length of the text over
// its Adler-32, which goes to adler. The bytes of the member.
int64_t frameMember(uint8_t* member, size_t streamLength, uLong crc, int64_t textLength, uint8_t* adler) {
  std::memcpy(member, kGzipHeader, sizeof kGzipHeader);
  uint8_t* trailer = member + 8 + streamLength - 4;
  std::memcpy(adler, trailer, 4);
  putLE32(trailer, static_cast<uint32_t>(crc));
  putLE32(trailer + 4, static_cast<uint32_t>(textLength));
  return static_cast<int64_t>(streamLength) + 12;
}

short raiseDeflateFailure(const VEKDMBase* status, int zrc) {
  if (zrc == Z_MEM_ERROR)
    return vekModelRaise(status, 1806);
  return vekModelRaise(status, 1807, containerDecimal(zrc).c_str());
}

// zlib counts its buffers in 32-bit units: a limit set stays below 2 GiB.
constexpr int64_t kLargestMaxPMMLMiB = 2047;

// What a text claimed by a stored header may take without question: a hostile header can cost
// this much memory at most, and every model up to it is read whatever it compresses to.
constexpr int64_t kUnquestionedPMMLBytes = int64_t(64) << 20;
// Beyond that, the text may be at most this many times its deflate data. The models this system
// writes compress far less (UTF-16 rule and tree texts: about 10 to 40 to 1); a member that expands
// further is made to exhaust memory, not to hold a model.
constexpr int64_t kRealisticInflation = 256;

// The memory the process may still take, from the kernel's estimate of what is available without
// swapping and the room left under the control group's limit; unbounded when neither can be read.
int64_t systemAvailableMemory() {
  int64_t available = INT64_MAX;
  if (FILE* f = std::fopen("/proc/meminfo", "r")) {
    char line[256];
    long long kb = 0;
    while (std::fgets(line, sizeof line, f) != nullptr)
      if (std::sscanf(line, "MemAvailable: %lld kB", &kb) == 1) {
        available = static_cast<int64_t>(kb) << 10;
        break;
      }
    std::fclose(f);
  }
  auto readNumber = [](const char* path, int64_t& value) {
    FILE* f = std::fopen(path, "r");
    if (f == nullptr)
      return false;
    long long v = 0;
    const bool ok = std::fscanf(f, "%lld", &v) == 1; // "max" reads as no number
    std::fclose(f);
    value = static_cast<int64_t>(v);
    return ok;
  };
  int64_t limit = 0, used = 0;
  if (readNumber("/sys/fs/cgroup/memory.max", limit) && readNumber("/sys/fs/cgroup/memory.current", used))
    available = std::min(available, std::max<int64_t>(limit - used, 0));
  return available;
}

VEKMemoryProbe memoryProbe = systemAvailableMemory;

// Inflates the member's deflate data as the zlib stream 78 9C, data, Adler-32, fed in three pieces
// so that the compressed bytes are never copied. The results are those of zlib's uncompress.
int inflateMember(const uint8_t* data, size_t n, const uint8_t* adler, uint8_t* out, uLongf& outLength) {
  static const uint8_t kStreamHeader[2] = {0x78, 0x9C};
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK)
    return Z_MEM_ERROR;
  zs.next_out = out;
  zs.avail_out = static_cast<uInt>(outLength);
  const std::pair<const uint8_t*, size_t> pieces[] = {{kStreamHeader, 2}, {data, n}, {adler, 4}};
  int zrc = Z_OK;
  for (const auto& piece : pieces) {
    zs.next_in = const_cast<Bytef*>(piece.first);
    zs.avail_in = static_cast<uInt>(piece.second);
    while (zrc == Z_OK && zs.avail_in > 0)
      zrc = inflate(&zs, Z_NO_FLUSH);
    if (zrc != Z_OK)
      break;
  }
  outLength = zs.total_out;
  inflateEnd(&zs);
  if (zrc == Z_STREAM_END)
    return Z_OK;
  if (zrc == Z_OK || zrc == Z_BUF_ERROR) // the input ran out first, or the room did
    return zs.avail_out == 0 ? Z_BUF_ERROR : Z_DATA_ERROR;
  return zrc == Z_NEED_DICT ? Z_DATA_ERROR : zrc;
}

void traceNumber(int level, const char* text, int64_t v) {
  if (vekModelTraceActive(level))
    vekModelTrace(level, text + containerDecimal(v));
}

} // namespace

int64_t vekSetMaxPMMLBytes() {
  if (const char* text = std::getenv("VEK_MAX_PMML_MIB"); text != nullptr && *text != 0) {
    int64_t value = 0;
    const char* p = text;
    for (; *p >= '0' && *p <= '9' && value <= kLargestMaxPMMLMiB; ++p)
      value = value * 10 + (*p - '0');
    if (*p == 0 && value >= 1 && value <= kLargestMaxPMMLMiB)
      return value << 20;
  }
  return 0;
}

int64_t vekMaxPMMLBytes() {
  const int64_t set = vekSetMaxPMMLBytes();
  return set > 0 ? set : kVEKLargestPMMLBytes;
}

int64_t vekReadablePMMLBytes(int64_t deflateBytes) {
  return std::max(kUnquestionedPMMLBytes, std::max<int64_t>(deflateBytes, 0) * kRealisticInflation);
}

VEKMemoryProbe vekSetMemoryProbe(VEKMemoryProbe probe) {
  VEKMemoryProbe previous = memoryProbe;
  memoryProbe = probe != nullptr ? probe : systemAvailableMemory;
  return previous;
}

VEKModelContainer::VEKModelContainer(const VEKDMBase* status) : status(status) {}

short VEKModelContainer::checkRestorable(int64_t claimed, int64_t deflateBytes) const {
  const int64_t room = std::min(claimed, maxInflated(deflateBytes));
  if (const int64_t readable = vekReadablePMMLBytes(deflateBytes); room > readable)
    return vekModelRaise(status, 1826, containerDecimal(claimed).c_str(), containerDecimal(readable).c_str());
  return 0;
}

short VEKModelContainer::checkPMMLSize(int64_t bytes) const {
  if (const int64_t set = vekSetMaxPMMLBytes(); set > 0 && bytes > set)
    return vekModelRaise(status, 1819, containerDecimal(bytes).c_str(), containerDecimal(set).c_str());
  if (bytes > kVEKLargestPMMLBytes)
    return vekModelRaise(status, 1812, containerDecimal(bytes).c_str(), containerDecimal(kVEKLargestPMMLBytes).c_str());
  return 0;
}

VEKModelContainer::~VEKModelContainer() = default;

int VEKModelContainer::checkHeader(const uint8_t* bytes, size_t length) {
  vekModelTrace(4, "checking for header");
  if (bytes == nullptr || length < 4 || std::memcmp(bytes + kMagic, "VEK", 4) != 0) {
    vekModelTrace(4, "incomplete/no header found");
    return 0;
  }
  vekModelTrace(4, "found VEK");
  size_t inner = length >= kInnerOffset + 2 ? getBE16(bytes + kInnerOffset) : length;
  if (inner + kInnerSize > length || std::memcmp(bytes + inner + kInnerMagic, "vek", 4) != 0) {
    vekModelTrace(4, "incomplete/no header found");
    return 0;
  }
  vekModelTrace(4, "found vek, header is complete!");
  uint16_t m = getBE16(bytes + inner + kMethod);
  if (m != kMethodStored && m != kMethodGzip)
    traceNumber(2, "unknown compression method ", m);
  uint32_t codePage = getBE32(bytes + inner + kCodePage);
  if (codePage != kCodePageUTF16BE)
    traceNumber(2, "unknown codepage ", codePage);
  return 1;
}

short VEKModelContainer::readHeader(const uint8_t* bytes, size_t length, UConverter* converter, int copy) {
  if (!checkHeader(bytes, length))
    return vekModelRaise(status, 1811);
  const size_t inner = getBE16(bytes + kInnerOffset);
  const int16_t n = static_cast<int16_t>(getBE16(bytes + kNameLength));
  const int64_t hdrLength = static_cast<int64_t>(inner) + kInnerSize;
  const uint16_t m = getBE16(bytes + inner + kMethod);
  const int64_t L = getBE32(bytes + inner + kPMMLLength);
  const int64_t S = getBE32(bytes + inner + kStoredLength);
  const int64_t total = static_cast<int64_t>(length);

  // The header comes from outside: the name must lie inside the outer block and the stored PMML
  // inside the buffer, else nothing of it is used.
  bool fits = inner >= kName + 2 && (n <= 0 || kName + 2 * static_cast<size_t>(n) <= inner);
  if (m == kMethodGzip)
    fits = fits && S >= static_cast<int64_t>(kGzipFraming) && hdrLength + S <= total;
  else if (m == kMethodStored)
    fits = fits && hdrLength + L <= total;
  if (!fits) {
    vekModelTrace(2, "stored model is truncated or its header lengths do not fit");
    return vekModelRaise(status, 1811);
  }

  // A copy replaces the block read before only at the end: until then the old pointers stay valid.
  std::unique_ptr<uint8_t[]> block;
  const uint8_t* base = bytes;
  if (copy) {
    block = allocate(total);
    if (!block)
      return vekModelRaise(status, 1802, containerDecimal(total).c_str());
    std::memcpy(block.get(), bytes, length);
    base = block.get();
  }

  if (nameUnits.empty() && n > 0) {
    if (converter == nullptr)
      return vekModelRaise(status, 1803, status ? status->getCodepage().c_str() : "");
    std::u16string units(static_cast<size_t>(n), u'\0');
    for (int16_t i = 0; i < n; ++i)
      units[i] = static_cast<char16_t>(getBE16(base + kName + 2 * i));
    name = VEKString(VEKUTF16ptr(reinterpret_cast<const UChar*>(units.data())), static_cast<unsigned>(n),
                     *converter);
    nameUnits = units;
  }
  modelType = static_cast<int16_t>(getBE16(base + kModelType));

  if (m != kMethodGzip && m != kMethodStored)
    return vekModelRaise(status, 1813);
  std::unique_ptr<uint8_t[]> text;
  if (m == kMethodStored) { // the text is copied at once
    text = allocate(L + 2);
    if (!text)
      return vekModelRaise(status, 1802, containerDecimal(L).c_str());
    std::memcpy(text.get(), base + hdrLength, static_cast<size_t>(L));
    text[L] = text[L + 1] = 0;
  } else {
    std::memcpy(adler, base + inner + kAdler32, 4); // the text stays compressed until it is needed
  }

  // Nothing can fail from here on: the object takes the model over.
  pmml = std::move(text);
  pmmlLength = L;
  storedLength = m == kMethodGzip ? S : L;
  ownedHeader.reset();
  headerOffset = 0;
  ownedMember.reset();
  oneBlock = false;
  blockLength = -1;
  if (block)
    ownedRead = std::move(block);
  method = m;
  header = base;
  headerLength = hdrLength;
  stored = base + hdrLength;
  trailing.assign(base + hdrLength + storedLength, base + total);
  return 0;
}

short VEKModelContainer::nameUnitsForHeader(int32_t& n) {
  if (nameUnits.empty()) {
    short rc = ensureName();
    if (rc < 0)
      return rc;
  }
  n = static_cast<int32_t>(std::min<size_t>(nameUnits.size(), kMaxNameUnits + 1));
  if (n > kMaxNameUnits)
    n = 0; // too long to store: written as a model without a name
  return 0;
}

short VEKModelContainer::createHeader(int inBlock) {
  vekModelTrace(4, "creating header");
  if (pmmlLength < 0 || stored == nullptr)
    return vekModelRaise(status, 1817);
  const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
  int32_t n = 0;
  short rc = nameUnitsForHeader(n);
  if (rc < 0)
    return rc;
  const int64_t len = VEKModelLayout::headerLength(n);

  uint8_t* h = nullptr;
  if (inBlock) {
    if (!oneBlock || !ownedHeader || len > blockLength)
      return vekModelRaise(status, 1817);
    h = headerBlock();
  } else {
    if (oneBlock) { // the member shares the block that is about to go: give it a buffer of its own
      std::unique_ptr<uint8_t[]> member = allocate(storedLength);
      if (!member)
        return vekModelRaise(status, 1802, containerDecimal(storedLength).c_str());
      std::memcpy(member.get(), stored, static_cast<size_t>(storedLength));
      ownedMember = std::move(member);
      stored = ownedMember.get();
      oneBlock = false;
      blockLength = -1;
    }
    vekModelTrace(4, "Allocated memory for header");
    std::unique_ptr<uint8_t[]> block = allocate(len);
    if (!block) {
      header = nullptr;
      headerLength = -1;
      return vekModelRaise(status, 1802, containerDecimal(len).c_str());
    }
    ownedHeader = std::move(block);
    headerOffset = 0;
    h = ownedHeader.get();
  }

  std::memset(h, 0, static_cast<size_t>(len));
  std::memcpy(h + kMagic, "VEK", 4);
  putBE16(h + kFormatWord1, 1);
  putBE16(h + kFormatWord2, 1);
  putBE16(h + kModelType, static_cast<uint16_t>(modelType));
  putBE16(h + kFormatWord3, 1);
  const size_t inner = static_cast<size_t>(len) - kInnerSize;
  putBE16(h + kInnerOffset, static_cast<uint16_t>(inner));
  putBE32(h + kCreationTime, now);
  putBE16(h + kNameLength, static_cast<uint16_t>(n));
  for (int32_t i = 0; i < n; ++i)
    putBE16(h + kName + 2 * i, static_cast<uint16_t>(nameUnits[i]));
  uint8_t* in = h + inner;
  std::memcpy(in + kInnerMagic, "vek", 4);
  putBE32(in + kCodePage, kCodePageUTF16BE);
  putBE32(in + kPMMLLength, static_cast<uint32_t>(pmmlLength));
  putBE32(in + kStoredLength, static_cast<uint32_t>(storedLength));
  // The method of the PMML actually stored: 1 after every compression; a text read uncompressed
  // and never compressed again must not be described as a gzip member.
  putBE16(in + kMethod, method);
  std::memcpy(in + kAdler32, adler, 4);
  header = h;
  headerLength = len;
  return 0;
}

short VEKModelContainer::compressPMML(double ratio, int inBlock) {
  if (!pmml)
    return vekModelRaise(status, 1817);
  const int64_t L = pmmlLength;
  if (inBlock) {
    if (!oneBlock || !ownedHeader || headerLength < 0)
      return vekModelRaise(status, 1817);
    stored = headerBlock() + headerLength;
    return compressInto(ratio, 1, headerBlock() + headerLength, blockLength - headerLength);
  }
  const int64_t capacity = ratio > 0 ? static_cast<int64_t>(static_cast<double>(L) * ratio) : enlargedCapacity(L, 25);
  vekModelTrace(4, "Allocated memory for compressed PMML");
  std::unique_ptr<uint8_t[]> member = allocate(capacity);
  if (!member) {
    dropStored();
    return vekModelRaise(status, 1802, containerDecimal(capacity).c_str());
  }
  if (oneBlock) { // the header stays in the block; the member moves out of it
    oneBlock = false;
    blockLength = -1;
  }
  ownedMember = std::move(member);
  stored = ownedMember.get();
  return compressInto(ratio, 0, ownedMember.get(), capacity);
}

short VEKModelContainer::compressInto(double ratio, int inBlock, uint8_t* member, int64_t capacity) {
  const int64_t L = pmmlLength;
  int zrc = Z_BUF_ERROR; // a buffer without room for the framing is a buffer too small
  uLongf streamLength = 0;
  if (capacity > 12) {
    streamLength = static_cast<uLongf>(capacity - 12);
    zrc = compress(member + 8, &streamLength, pmml.get(), static_cast<uLong>(L));
  }
  if (zrc == Z_OK) {
    const uLong crc = vekCrc32(0, pmml.get(), static_cast<size_t>(L));
    storedLength = frameMember(member, streamLength, crc, L, adler);
    stored = member;
    method = kMethodGzip;
    if (vekModelTraceActive(4)) {
      std::ostringstream line;
      line << "compress PMML, ratio=" << ratio << ", actual="
           << (L > 0 ? static_cast<double>(storedLength) / static_cast<double>(L) : 0.0);
      vekModelTrace(4, line.str());
    }
    if (header != nullptr && headerLength > 0) {
      vekModelTrace(4, "old model, update header");
      uint8_t* h = writableHeader();
      if (h == nullptr) {
        dropStored();
        return vekModelRaise(status, 1802, containerDecimal(headerLength).c_str());
      }
      uint8_t* in = h + getBE16(h + kInnerOffset);
      putBE32(in + kStoredLength, static_cast<uint32_t>(storedLength));
      putBE16(in + kMethod, kMethodGzip);
      std::memcpy(in + kAdler32, adler, 4);
    }
    return 0;
  }
  if (zrc == Z_BUF_ERROR) {
    if (ratio <= 0) {
      dropStored();
      return vekModelRaise(status, 1805);
    }
    vekModelTrace(2, "WARNING: Higher compression level still insufficient, trying again with larger buffer!");
    if (!inBlock) {
      vekModelTrace(4, "Deallocated memory for compressed PMML");
      ownedMember.reset();
      stored = nullptr;
      return compressPMML(-1, 0);
    }
    short rc = enlargeBlock(enlargedCapacity(L, 13));
    if (rc < 0)
      return rc;
    return compressInto(-1, 1, headerBlock() + headerLength, blockLength - headerLength);
  }
  dropStored();
  return raiseDeflateFailure(status, zrc);
}

short VEKModelContainer::enlargeBlock(int64_t memberCapacity) {
  const int64_t size = headerLength + memberCapacity;
  vekModelTrace(4, "Deleted memory for Header");
  vekModelTrace(4, "Allocated memory for Header");
  std::unique_ptr<uint8_t[]> block = allocate(size);
  if (!block) {
    dropStored();
    return vekModelRaise(status, 1802, containerDecimal(size).c_str());
  }
  std::memcpy(block.get(), headerBlock(), static_cast<size_t>(headerLength));
  ownedHeader = std::move(block);
  headerOffset = 0;
  header = ownedHeader.get();
  blockLength = size;
  stored = ownedHeader.get() + headerLength;
  return 0;
}

short VEKModelContainer::createHeadedModel() {
  if (!pmml)
    return vekModelRaise(status, 1817);
  int32_t n = 0;
  short rc = nameUnitsForHeader(n);
  if (rc < 0)
    return rc;
  const int64_t len = VEKModelLayout::headerLength(n);
  const int64_t capacity = static_cast<int64_t>(0.2 * static_cast<double>(pmmlLength));
  vekModelTrace(4, "Allocated memory for model header");
  std::unique_ptr<uint8_t[]> block = allocate(len + capacity);
  if (!block) {
    header = nullptr;
    headerLength = -1;
    dropStored();
    return vekModelRaise(status, 1802, containerDecimal(len).c_str());
  }
  takeBlock(std::move(block), len, len + capacity);
  rc = createHeader(1);
  if (rc < 0)
    return rc;
  rc = compressPMML(0.2, 1);
  if (rc < 0)
    return rc;
  oneBlock = true;
  // A text that compresses beyond a realistic ratio (say hundreds of megabytes of blanks) would be
  // refused by every reader of the stored model: it is refused now, with the readers' message.
  if ((rc = checkRestorable(pmmlLength, storedLength - static_cast<int64_t>(kGzipFraming))) != 0) {
    dropStored();
    return rc;
  }
  return 0;
}

short VEKModelContainer::createHeadedModel(VEKPMMLDeflater& deflated) {
  if (deflated.status() != Z_OK)
    return raiseDeflateFailure(status, deflated.status());
  int32_t n = 0;
  short rc = nameUnitsForHeader(n);
  if (rc < 0)
    return rc;
  const int64_t len = VEKModelLayout::headerLength(n);
  const int64_t memberLength = static_cast<int64_t>(deflated.memberLength());
  std::unique_ptr<uint8_t[]> block;
  int64_t at = 0; // where the header starts in block
  if (deflated.memberInOneBlock() && static_cast<int64_t>(deflated.frontRoom()) >= len) {
    // The member stays where it was written; the header goes into the room in front of it.
    at = static_cast<int64_t>(deflated.frontRoom()) - len;
    block = deflated.releaseFirstBlock();
  } else {
    block = allocate(len + memberLength);
    if (!block)
      return vekModelRaise(status, 1802, containerDecimal(len + memberLength).c_str());
    deflated.copyMember(block.get() + len);
  }
  pmml.reset();
  pmmlLength = deflated.textLength();
  std::memcpy(adler, deflated.adler32(), 4);
  method = kMethodGzip;
  takeBlock(std::move(block), len, len + memberLength, at);
  storedLength = memberLength;
  if (short refused = checkRestorable(pmmlLength, memberLength - static_cast<int64_t>(kGzipFraming))) {
    dropStored();
    return refused;
  }
  return createHeader(1);
}

int64_t VEKModelContainer::headerLengthForName() const {
  const size_t n = nameUnits.size();
  return VEKModelLayout::headerLength(n > static_cast<size_t>(kMaxNameUnits) ? 0 : static_cast<int32_t>(n));
}

void VEKModelContainer::takeBlock(std::unique_ptr<uint8_t[]> block, int64_t headerBytes, int64_t blockBytes,
                                  int64_t offset) {
  ownedHeader = std::move(block);
  headerOffset = offset;
  ownedMember.reset();
  header = headerBlock();
  headerLength = headerBytes;
  blockLength = blockBytes;
  stored = header + headerBytes;
  oneBlock = true;
}

// ---- compressing a text made in pieces -----------------------------------------------------------

struct VEKPMMLDeflater::Stream {
  z_stream z;
  bool open = false;
};

namespace {

// The member's blocks: address space only until written, so one block holds the member of nearly
// every model, however large. Large pages are asked for beyond the first part, which is all that a
// small model touches: a large model's member no longer costs a fault per 4 KB page. The member
// starts so that its first part ends on a large-page boundary; the bytes skipped for that are
// added to the front room (never touched), so the large pages begin right after the first part.
constexpr size_t kMemberBlock = size_t(64) << 20;
constexpr size_t kSmallPart = size_t(256) << 10;
// zlib takes at most this many bytes in one call.
constexpr size_t kLargestFeed = size_t(1) << 30;

std::mutex tuningMutex;
VEKDeflateTuning deflateTuning;

// The address space a thread of the parallel compressor takes beyond the text: its stack, the heap
// arena the system reserves for it, its chunk's symbols and its share of the text kept.
constexpr int64_t kAddressSpacePerThread = int64_t(96) << 20;

// How many threads fit in the address space the process may still map (RLIMIT_AS less what it maps
// now): wanted when there is no limit, else as many as half of what is left takes, at least 1.
unsigned threadsInAddressSpace(unsigned wanted) {
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return wanted;
  long long pages = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%lld", &pages) != 1)
      pages = 0;
    std::fclose(f);
  }
  const int64_t mapped = static_cast<int64_t>(pages) * sysconf(_SC_PAGESIZE);
  const int64_t left = static_cast<int64_t>(limit.rlim_cur) - mapped;
  const int64_t fit = left > 0 ? left / 2 / kAddressSpacePerThread : 0;
  return static_cast<unsigned>(std::max<int64_t>(1, std::min<int64_t>(wanted, fit)));
}

} // namespace

VEKDeflateTuning vekSetDeflateTuning(const VEKDeflateTuning& tuning) {
  std::lock_guard<std::mutex> lock(tuningMutex);
  const VEKDeflateTuning previous = deflateTuning;
  deflateTuning = tuning;
  return previous;
}

VEKPMMLDeflater::VEKPMMLDeflater(size_t frontRoom) : stream(new Stream()), front(frontRoom) {
  std::memset(&stream->z, 0, sizeof stream->z);
  // The level and memory of compress(), which made every stored model before: the members stay the
  // same. The raw stream is the deflate data of compress()'s zlib stream; its checksum is taken
  // here, with the CRC-32, and its header and trailer would only be cut off again.
  // The first block before the stream: a block that cannot be had leaves no stream open.
  Block& first = roomyBlock();
  const uintptr_t smallEnd = reinterpret_cast<uintptr_t>(first.bytes.get()) + front + kSmallPart;
  const size_t skip = (kVEKLargePage - smallEnd % kVEKLargePage) % kVEKLargePage;
  if (first.size - front >= skip + 2 * kVEKLargePage)
    front += skip;
  vekAdviseLargePages(first.bytes.get() + front + kSmallPart, first.size - front - kSmallPart);
  first.used = front;
  append(kGzipHeader, sizeof kGzipHeader);
  zrc = deflateInit2(&stream->z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  stream->open = zrc == Z_OK;
  {
    std::lock_guard<std::mutex> lock(tuningMutex);
    tuning = deflateTuning;
  }
  // Each thread keeps two chunks of text: more than eight would take memory for little time. On one
  // processor zlib's own deflate is the faster.
  // Under a limit on the address space, only the threads that fit in it: those that do not would
  // fail for want of it (the same bytes come out of fewer threads, or of zlib alone).
  if (tuning.threads == 0) {
    tuning.threads = threadsInAddressSpace(std::min(vekUsableProcessors(), 8u));
    if (tuning.threads < 2)
      tuning.threads = 0;
  }
  // The parallel compressor makes the bytes of one zlib version: with another, zlib compresses.
  keeping = zrc == Z_OK && tuning.parallelFrom > 0 && tuning.threads > 0 &&
            std::strcmp(zlibVersion(), kVEKDeflateReproducedZlib) == 0;
}

VEKPMMLDeflater::~VEKPMMLDeflater() {
  if (stream->open)
    deflateEnd(&stream->z);
}

template <class Step> void VEKPMMLDeflater::guarded(Step&& step) {
  try {
    step();
  } catch (const std::system_error&) {
    // A thread of the compressor could not be started: the system is short of what threads take.
    zrc = Z_MEM_ERROR;
  } catch (...) {
    zrc = Z_MEM_ERROR;
    throw;
  }
}

void VEKPMMLDeflater::feed(const uint8_t* bytes, size_t n) {
  if (zrc != Z_OK)
    return;
  guarded([&] { feedText(bytes, n); });
}

void VEKPMMLDeflater::feedText(const uint8_t* bytes, size_t n) {
  crc = vekCrc32(crc, bytes, n);
  runningAdler = vekAdler32(runningAdler, bytes, n);
  length += static_cast<int64_t>(n);
  if (parallel) {
    parallel->add(bytes, n);
    takeParallelOutput();
  } else if (keeping) {
    early.insert(early.end(), bytes, bytes + n);
    earlyPieces.push_back(n);
    if (length >= tuning.parallelFrom) {
      VEKParallelDeflateShape shape;
      shape.threads = tuning.threads;
      shape.chunkBytes = tuning.chunkBytes;
      shape.overlapBytes = tuning.overlapBytes;
      shape.fault = tuning.fault;
      // Its buffers grow with its threads: when they cannot be had, fewer threads, and at last zlib
      // alone, make the same bytes.
      while (!parallel) {
        try {
          parallel = std::make_unique<VEKParallelDeflate>(shape);
          parallel->watch(stopCheck);
        } catch (const std::bad_alloc&) {
          if (shape.threads <= 1)
            break;
          shape.threads /= 2;
        }
      }
      if (!parallel) {
        keeping = false;
        size_t at = 0;
        for (size_t piece : earlyPieces) {
          deflatePiece(early.data() + at, piece);
          at += piece;
        }
        std::vector<uint8_t>().swap(early);
        std::vector<size_t>().swap(earlyPieces);
        return;
      }
      // zlib is not needed any more: the parallel compressor takes the text from its start.
      deflateEnd(&stream->z);
      stream->open = false;
      // In the pieces zlib would have had: where zlib stores a long block depends on them.
      size_t at = 0;
      for (size_t piece : earlyPieces) {
        parallel->add(early.data() + at, piece);
        at += piece;
      }
      std::vector<uint8_t>().swap(early);
      std::vector<size_t>().swap(earlyPieces);
      keeping = false;
      takeParallelOutput();
    }
  } else {
    deflatePiece(bytes, n);
  }
}

void VEKPMMLDeflater::deflatePiece(const uint8_t* bytes, size_t n) {
  while (zrc == Z_OK && n > 0) {
    const size_t piece = std::min(n, kLargestFeed);
    stream->z.next_in = const_cast<Bytef*>(bytes);
    stream->z.avail_in = static_cast<uInt>(piece);
    run(Z_NO_FLUSH);
    bytes += piece;
    n -= piece;
  }
}

void VEKPMMLDeflater::takeParallelOutput() {
  parallel->takeOutput(parallelOutput);
  append(parallelOutput.data(), parallelOutput.size());
  parallelOutput.clear();
}

VEKPMMLDeflater::Block& VEKPMMLDeflater::roomyBlock() {
  if (blocks.empty() || blocks.back().used == blocks.back().size) {
    const size_t size = std::max(kMemberBlock, blocks.empty() ? 2 * front : 0);
    blocks.push_back(Block{std::unique_ptr<uint8_t[]>(new uint8_t[size]), size, 0});
    if (blocks.size() > 1) // the first block is advised once its front room is known
      vekAdviseLargePages(blocks.back().bytes.get() + kSmallPart, size - kSmallPart);
  }
  return blocks.back();
}

void VEKPMMLDeflater::append(const uint8_t* bytes, size_t n) {
  while (n > 0) {
    Block& block = roomyBlock();
    const size_t k = std::min(n, block.size - block.used);
    std::memcpy(block.bytes.get() + block.used, bytes, k);
    block.used += k;
    bytes += k;
    n -= k;
  }
}

void VEKPMMLDeflater::run(int flush) {
  z_stream& z = stream->z;
  for (;;) {
    Block& block = roomyBlock();
    z.next_out = block.bytes.get() + block.used;
    z.avail_out = static_cast<uInt>(block.size - block.used);
    const int rc = deflate(&z, flush);
    block.used = static_cast<size_t>(z.next_out - block.bytes.get());
    if (rc == Z_STREAM_END)
      return;
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      zrc = rc;
      return;
    }
    if (flush == Z_NO_FLUSH && z.avail_in == 0 && z.avail_out > 0)
      return;
  }
}

int VEKPMMLDeflater::finish() {
  if (zrc != Z_OK)
    return zrc;
  guarded([this] { finishText(); });
  if (zrc != Z_OK)
    return zrc;
  uint8_t trailer[8];
  putLE32(trailer, crc);
  putLE32(trailer + 4, static_cast<uint32_t>(length));
  append(trailer, sizeof trailer);
  putBE32(adler, runningAdler);
  return Z_OK;
}

void VEKPMMLDeflater::finishText() {
  if (parallel) {
    parallel->finish();
    takeParallelOutput();
    parallel.reset();
    return;
  }
  if (keeping) {
    // A small text: zlib takes it in the pieces it came in.
    keeping = false;
    size_t at = 0;
    for (size_t piece : earlyPieces) {
      deflatePiece(early.data() + at, piece);
      at += piece;
    }
    std::vector<uint8_t>().swap(early);
    std::vector<size_t>().swap(earlyPieces);
  }
  stream->z.next_in = nullptr;
  stream->z.avail_in = 0;
  run(Z_FINISH);
  deflateEnd(&stream->z);
  stream->open = false;
}

size_t VEKPMMLDeflater::memberLength() const {
  size_t n = 0;
  for (const Block& block : blocks)
    n += block.used;
  return n - front;
}

void VEKPMMLDeflater::copyMember(uint8_t* to) const {
  for (size_t i = 0; i < blocks.size(); ++i) {
    const size_t skip = i == 0 ? front : 0;
    std::memcpy(to, blocks[i].bytes.get() + skip, blocks[i].used - skip);
    to += blocks[i].used - skip;
  }
}

std::unique_ptr<uint8_t[]> VEKPMMLDeflater::releaseFirstBlock() {
  std::unique_ptr<uint8_t[]> first = std::move(blocks.front().bytes);
  blocks.clear();
  front = 0;
  return first;
}

short VEKModelContainer::uncompressPMML() {
  if (stored == nullptr || method != kMethodGzip)
    return vekModelRaise(status, 1817);
  const int64_t S = storedLength;
  if (S < static_cast<int64_t>(kGzipFraming))
    return vekModelRaise(status, 1811);
  const int64_t claimed = std::max<int64_t>(pmmlLength, 0);
  if (short rc = checkPMMLSize(claimed))
    return rc;
  // The header is not trusted: a claim beyond what the deflate data can make gets only the room the
  // data can fill, a text beyond a realistic expansion of the data is refused, and so is one beyond
  // the memory the process may have. Inflating never writes past the room (a longer text is 1808).
  const int64_t deflateBytes = S - static_cast<int64_t>(kGzipFraming);
  const int64_t room = std::min(claimed, maxInflated(deflateBytes));
  if (short rc = checkRestorable(claimed, deflateBytes))
    return rc;
  if (const int64_t memory = memoryProbe(); room + 2 > memory)
    return vekModelRaise(status, 1831, containerDecimal(room + 2).c_str(), containerDecimal(memory).c_str());
  vekModelTrace(4, "Allocated memory for PMML");
  std::unique_ptr<uint8_t[]> text = allocate(room + 2);
  if (!text) {
    pmml.reset();
    return vekModelRaise(status, 1802, containerDecimal(claimed).c_str());
  }
  uLongf actual = static_cast<uLongf>(room);
  int zrc = inflateMember(stored + sizeof kGzipHeader, static_cast<size_t>(S - kGzipFraming), adler,
                          text.get(), actual);
  if (zrc != Z_OK) {
    pmml.reset();
    if (zrc == Z_BUF_ERROR)
      return vekModelRaise(status, 1808);
    if (zrc == Z_MEM_ERROR)
      return vekModelRaise(status, 1809);
    if (zrc == Z_DATA_ERROR)
      return vekModelRaise(status, 1811);
    return vekModelRaise(status, 1810, containerDecimal(zrc).c_str());
  }
  if (vekModelTraceActive(4))
    vekModelTrace(4, "uncompress PMML, estimated length=" + containerDecimal(pmmlLength) + ", actual=" +
                         containerDecimal(static_cast<int64_t>(actual)));
  if (static_cast<int64_t>(actual) != pmmlLength)
    vekModelTrace(2, "WARNING: uncompressed with faulty length from header!");
  text[actual] = text[actual + 1] = 0;
  pmml = std::move(text);
  pmmlLength = static_cast<int64_t>(actual);
  return 0;
}

void VEKModelContainer::dropPMMLText() {
  if (stored != nullptr && method == kMethodGzip)
    pmml.reset();
}

short VEKModelContainer::setPMMLText(const uint8_t* utf16be, size_t bytes) {
  const int64_t n = static_cast<int64_t>(bytes);
  if (short rc = checkPMMLSize(n))
    return rc;
  std::unique_ptr<uint8_t[]> text = n <= UINT32_MAX ? allocate(n + 2) : nullptr;
  if (!text)
    return vekModelRaise(status, 1802, containerDecimal(n).c_str());
  if (bytes > 0)
    std::memcpy(text.get(), utf16be, bytes);
  text[n] = text[n + 1] = 0;
  return adoptPMMLText(std::move(text), bytes);
}

short VEKModelContainer::adoptPMMLText(std::unique_ptr<uint8_t[]> text, size_t bytes) {
  pmml = std::move(text);
  pmmlLength = static_cast<int64_t>(bytes);
  dropStored();
  return 0;
}

void VEKModelContainer::setName(const VEKString& newName, UConverter& converter) {
  name = newName;
  const UChar* units = newName.asUTF16(converter);
  nameUnits.assign(reinterpret_cast<const char16_t*>(units), units ? VEKString::wcslen(units) : 0);
}

void VEKModelContainer::dropStored() {
  ownedMember.reset();
  stored = nullptr;
  storedLength = -1;
  oneBlock = false;
}

uint8_t* VEKModelContainer::writableHeader() {
  uint8_t* own = headerBlock();
  if (own != nullptr && header == own)
    return own;
  if (ownedRead && header == ownedRead.get())
    return ownedRead.get();
  // A borrowed buffer is never written: the header moves into a buffer of its own first.
  std::unique_ptr<uint8_t[]> copy = allocate(headerLength);
  if (!copy)
    return nullptr;
  std::memcpy(copy.get(), header, static_cast<size_t>(headerLength));
  ownedHeader = std::move(copy);
  headerOffset = 0;
  header = ownedHeader.get();
  return ownedHeader.get();
}
