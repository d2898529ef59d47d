// The stored-model container, the byte string in which every model is stored: a big-endian header
// (outer block with type and UTF-16BE name, inner block with lengths, method and Adler-32), the PMML
// text (UTF-16BE) as one gzip member (method 1) or as it stands (method 0), then trailing bytes that
// are kept and written out again. Invariant: nothing reads outside the buffer it was given, and no
// allocation is sized from a header field that the buffer cannot back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unicode/ucnv.h>

#include "common/string.h"
#include "results/model/deflate_parallel.h"

class VEKDMBase;

//! Byte offsets and fixed values of the stored-model header.
namespace VEKModelLayout {
// Outer block, from the start of the stored model.
constexpr size_t kMagic = 0;         //!< "VEK" and a zero byte
constexpr size_t kFormatWord1 = 4;   //!< 1
constexpr size_t kFormatWord2 = 6;   //!< 1
constexpr size_t kModelType = 8;     //!< VEK_ResultType code, signed 16 bits
constexpr size_t kFormatWord3 = 10;  //!< 1
constexpr size_t kInnerOffset = 12;  //!< where the inner block begins
constexpr size_t kCreationTime = 20; //!< seconds since 1970-01-01 UTC, 32 bits
constexpr size_t kNameLength = 32;   //!< UTF-16 units of the name, signed 16 bits
constexpr size_t kName = 34;         //!< the name in UTF-16BE (one zero unit when there is none)
// Inner block, from the inner offset.
constexpr size_t kInnerMagic = 0;    //!< "vek" and a zero byte
constexpr size_t kCodePage = 4;      //!< 16: the text is UTF-16BE
constexpr size_t kPMMLLength = 8;    //!< bytes of the uncompressed text
constexpr size_t kStoredLength = 12; //!< bytes of the stored member
constexpr size_t kMethod = 16;       //!< 1 gzip member, 0 stored as it stands
constexpr size_t kAdler32 = 18;      //!< Adler-32 of the text, most significant byte first
constexpr size_t kInnerSize = 22;    //!< length of the inner block

constexpr uint32_t kCodePageUTF16BE = 16;
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodGzip = 1;
constexpr int32_t kMaxNameUnits = 32767;
//! The gzip member header written in front of the deflate data: no flags, time 0, OS 11.
constexpr uint8_t kGzipHeader[10] = {0x1F, 0x8B, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0B};
//! Gzip header (10) plus CRC-32 and length (8): a member is never shorter.
constexpr size_t kGzipFraming = 18;

//! Header length for a name of n UTF-16 units: 58 + 2 * max(n - 1, 0).
constexpr int64_t headerLength(int32_t n) { return 58 + 2 * static_cast<int64_t>(n > 1 ? n - 1 : 0); }
} // namespace VEKModelLayout

//! The most bytes the PMML text (UTF-16BE) of any stored model has: lengths of the text are counted
//! in signed 32 bits where it is read.
constexpr int64_t kVEKLargestPMMLBytes = INT32_MAX - 1;

//! The bound an administrator sets on the PMML text of one model, written or read: VEK_MAX_PMML_MIB
//! MiB (a decimal number from 1 to 2047); 0 when unset or not such a number. Read at every call.
int64_t vekSetMaxPMMLBytes();
//! The most bytes the PMML text of one model may have: the bound set, else kVEKLargestPMMLBytes.
int64_t vekMaxPMMLBytes();
//! The most bytes of text a stored member of deflateBytes bytes of deflate data is believed to
//! restore: a realistic expansion of the data, never less than a fixed amount that any header may
//! claim.
int64_t vekReadablePMMLBytes(int64_t deflateBytes);

//! The memory, in bytes, the process may still take for a model's text.
using VEKMemoryProbe = int64_t (*)();
//! Replaces the probe (null: the system's figure); returns the one before.
VEKMemoryProbe vekSetMemoryProbe(VEKMemoryProbe probe);

//! How the deflater shares a large text out among threads.
struct VEKDeflateTuning {
  //! Texts of this many bytes or more are compressed on threads (0: never): below it, zlib's own
  //! deflate costs less than starting the threads.
  int64_t parallelFrom = int64_t(4) << 20;
  //! 0: as many as the processors the process may use, at most 8; where it may use one, zlib
  //! compresses on the caller's thread (threads there would only take turns with it)
  unsigned threads = 0;
  size_t chunkBytes = size_t(4) << 20; //!< text a thread parses at a time
  size_t overlapBytes = size_t(64) << 10; //!< how far past its chunk a thread parses to meet the next
  VEKDeflateFault fault = nullptr;     //!< a test's failures of the threads (null: none)
};
//! Replaces the tuning of the deflaters made from now on; returns the one before.
VEKDeflateTuning vekSetDeflateTuning(const VEKDeflateTuning& tuning);

//! Compresses a PMML text (UTF-16BE) handed over in pieces into the gzip member a container stores,
//! byte for byte the member that compressing the whole text at once makes: the same deflate stream,
//! its Adler-32 and the CRC-32 and length of the text. The member is written into blocks that are
//! never moved, the first with room for the header in front, so that the stored model can be made
//! in the block it was written in.
class VEKPMMLDeflater {
public:
  //! A deflater whose member starts at least frontRoom bytes into its first block.
  explicit VEKPMMLDeflater(size_t frontRoom = 0);
  ~VEKPMMLDeflater();
  VEKPMMLDeflater(const VEKPMMLDeflater&) = delete;
  VEKPMMLDeflater& operator=(const VEKPMMLDeflater&) = delete;

  //! Asked on this thread now and then while the text is compressed on threads (null: never): true
  //! gives the text up, and the feed or finish at work throws VEKDeflateStopped.
  void watch(std::function<bool()> stop) { stopCheck = std::move(stop); }
  //! Compresses the next n bytes of the text. Memory that runs out (here or on a thread of the
  //! compressor) is thrown; threads that cannot be started end the stream with Z_MEM_ERROR. After
  //! either, the deflater takes no more text.
  void feed(const uint8_t* bytes, size_t n);
  //! Ends the stream and frames the member; Z_OK, or the first failure (thrown as feed throws).
  int finish();

  //! Bytes of the framed member (after finish).
  size_t memberLength() const;
  //! Copies the framed member to to (room for memberLength() bytes).
  void copyMember(uint8_t* to) const;
  //! The bytes before the member in the first block (at least the room asked for).
  size_t frontRoom() const { return front; }
  //! Whether the whole member lies in the first block.
  bool memberInOneBlock() const { return blocks.size() == 1; }
  //! Gives up the first block (the front room, then the member); the deflater holds no member after.
  std::unique_ptr<uint8_t[]> releaseFirstBlock();
  //! Bytes of the text fed.
  int64_t textLength() const { return length; }
  //! The text's Adler-32, as it stands in the inner block (after finish).
  const uint8_t* adler32() const { return adler; }
  //! Z_OK, or the first failure of zlib.
  int status() const { return zrc; }

private:
  struct Block {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size;
    size_t used;
  };

  void run(int flush);
  void feedText(const uint8_t* bytes, size_t n);
  void finishText();
  // Runs step; a failure leaves the deflater failed (memory that ran out is thrown on).
  template <class Step> void guarded(Step&& step);
  // Hands bytes of the text to zlib.
  void deflatePiece(const uint8_t* bytes, size_t n);
  // Moves what the parallel compressor made into the member.
  void takeParallelOutput();
  // The last block, after a new one is started when it is full.
  Block& roomyBlock();
  void append(const uint8_t* bytes, size_t n);

  struct Stream;
  std::unique_ptr<Stream> stream;
  std::vector<Block> blocks;
  size_t front = 0;
  int64_t length = 0;
  uint32_t crc = 0;
  uint32_t runningAdler = 1;
  uint8_t adler[4] = {0, 0, 0, 0};
  int zrc = 0;
  // A text that may grow large is kept (with the sizes of its pieces, handed to zlib as they came
  // if it stays small) until it reaches the tuning's size; from then on it goes to the parallel
  // compressor, which makes zlib's bytes.
  VEKDeflateTuning tuning;
  std::function<bool()> stopCheck;
  bool keeping = false;
  std::vector<uint8_t> early;
  std::vector<size_t> earlyPieces;
  std::unique_ptr<VEKParallelDeflate> parallel;
  std::vector<uint8_t> parallelOutput;
};

//! The container operations of a headed model and the buffers they fill. Lengths are -1 while unknown.
class VEKModelContainer {
public:
  //! An empty container; messages go through status (not owned, may be null).
  explicit VEKModelContainer(const VEKDMBase* status);
  virtual ~VEKModelContainer();
  VEKModelContainer(const VEKModelContainer&) = delete;
  VEKModelContainer& operator=(const VEKModelContainer&) = delete;

  //! 1 when the length bytes begin with a complete header (both magics, whole inner block), else 0.
  static int checkHeader(const uint8_t* bytes, size_t length);
  //! Takes a stored model apart (the loader's rules); copy 1 keeps a copy of the bytes, 0 borrows them
  //! (they must then outlive this object). converter turns the name into the call's code page.
  short readHeader(const uint8_t* bytes, size_t length, UConverter* converter, int copy);
  //! Writes the header: inBlock 0 into a buffer of its own, 1 into the block in front of the member.
  short createHeader(int inBlock);
  //! Compresses the text into a gzip member; ratio sizes the first buffer (callers pass 0.2).
  short compressPMML(double ratio, int inBlock);
  //! Builds header and member together in one block.
  short createHeadedModel();
  //! The same from a text compressed as it was made: header and the deflater's member in one block;
  //! the text itself stays compressed until it is needed.
  short createHeadedModel(VEKPMMLDeflater& deflated);
  //! Bytes of the header that the model's name gives (the name set now; none when it has none).
  int64_t headerLengthForName() const;
  //! Restores the text from a gzip member, inflated where it lies. Before anything is allocated, a
  //! header's claim beyond the bound set is refused (1819), a text beyond what the member can
  //! realistically restore (1826) or beyond the memory the process may have (1831): the room is
  //! never more than the deflate data can make.
  short uncompressPMML();
  //! Frees the text while the stored PMML can restore it (uncompressPMML); else keeps it.
  void dropPMMLText();
  //! 0 when a text of bytes bytes is within vekMaxPMMLBytes, else the message naming the limit:
  //! 1819 the bound set, 1812 the largest text of a stored model.
  short checkPMMLSize(int64_t bytes) const;
  //! 0 when a text of claimed bytes can be restored from deflateBytes bytes of deflate data, else
  //! 1826: a stored model its readers would refuse is not made in the first place.
  short checkRestorable(int64_t claimed, int64_t deflateBytes) const;

  //! Replaces the text by a copy of bytes (UTF-16BE, no byte-order mark); drops the stored member.
  short setPMMLText(const uint8_t* utf16be, size_t bytes);
  //! The same, keeping text itself: it holds bytes of UTF-16BE followed by two zero bytes.
  short adoptPMMLText(std::unique_ptr<uint8_t[]> text, size_t bytes);
  //! Sets the model name (converted from the call's code page with converter).
  void setName(const VEKString& name, UConverter& converter);
  //! Sets the model type (a VEK_ResultType code).
  void setModelType(int16_t type) { modelType = type; }

  //! The header, null while none; getHeaderLength() bytes.
  const uint8_t* getHeader() const { return header; }
  //! Bytes of the header; -1 while unknown.
  int64_t getHeaderLength() const { return headerLength; }
  //! The stored PMML, null while none; getStoredLength() bytes.
  const uint8_t* getStoredPMML() const { return stored; }
  //! Bytes of the stored PMML; -1 while unknown.
  int64_t getStoredLength() const { return storedLength; }
  //! The bytes that followed the stored PMML in the buffer read.
  const std::vector<uint8_t>& getTrailingBytes() const { return trailing; }
  //! The text as UTF-16BE, null while not in memory; getPMMLLength() bytes.
  const uint8_t* getPMMLText() const { return pmml.get(); }
  //! Bytes of the text (from the header until the text is restored); -1 while unknown.
  int64_t getPMMLLength() const { return pmmlLength; }
  //! The Adler-32 of the last compression or of the header read, as it stands in the inner block.
  const uint8_t* getAdler32() const { return adler; }
  //! The compression method of the stored PMML.
  uint16_t getCompressionMethod() const { return method; }
  //! 1 when header and stored PMML lie in one block (createHeadedModel).
  int isOneBlock() const { return oneBlock ? 1 : 0; }
  //! The model type (a VEK_ResultType code).
  int16_t getModelType() const { return modelType; }
  //! The model name (empty while it has none).
  const VEKString& getName() const { return name; }
  //! 1 when the model has a name.
  int hasName() const { return nameUnits.empty() ? 0 : 1; }

protected:
  //! Called by the header writers when the model has no name yet, so that an owner can find it
  //! (the headed model reads it from its PMML); its failure is the writers' result. Default: 0.
  virtual short ensureName() { return 0; }
  //! The status object messages go through (may be null).
  const VEKDMBase* getStatus() const { return status; }

private:
  short nameUnitsForHeader(int32_t& n);
  short compressInto(double ratio, int inBlock, uint8_t* member, int64_t capacity);
  short enlargeBlock(int64_t memberCapacity);
  // Makes block the one block of header (headerBytes, from offset) and member (blockBytes from
  // the header on).
  void takeBlock(std::unique_ptr<uint8_t[]> block, int64_t headerBytes, int64_t blockBytes, int64_t offset = 0);
  // Where the header starts in ownedHeader (null without one).
  uint8_t* headerBlock() { return ownedHeader ? ownedHeader.get() + headerOffset : nullptr; }
  void dropStored();
  uint8_t* writableHeader();

  const VEKDMBase* status;
  std::unique_ptr<uint8_t[]> ownedHeader; // header of its own, or header + member in one block
  int64_t headerOffset = 0;               // where in ownedHeader the header starts
  std::unique_ptr<uint8_t[]> ownedMember; // member of its own (not in one block)
  std::unique_ptr<uint8_t[]> ownedRead;   // copy of a buffer read
  const uint8_t* header = nullptr;        // into ownedHeader, ownedRead or a borrowed buffer
  const uint8_t* stored = nullptr;        // likewise, or into ownedMember
  int64_t headerLength = -1;
  int64_t storedLength = -1;
  int64_t blockLength = -1;               // size of ownedHeader when it holds header and member
  std::unique_ptr<uint8_t[]> pmml;        // text + 2 zero bytes
  int64_t pmmlLength = -1;
  uint8_t adler[4] = {0, 0, 0, 0};
  uint16_t method = VEKModelLayout::kMethodGzip;
  std::vector<uint8_t> trailing;
  bool oneBlock = false;
  int16_t modelType = 0;
  VEKString name;
  std::u16string nameUnits;
};
