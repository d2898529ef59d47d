// Raw deflate of a whole text on several threads, byte for byte the stream zlib 1.2.13 makes with
// deflateInit2(level 6, Z_DEFLATED, -15, memLevel 8, Z_DEFAULT_STRATEGY) and one Z_FINISH. Stored
// models are compared and checked by their bytes, so a faster compressor must change none of them.
//
// Level 6's parse is a function of the text alone: each worker parses a chunk from a fresh state,
// goes on past the chunk's end, and neighbouring parses are joined at the first position where both
// stand at the top of zlib's loop with no match pending (from there on the two parses agree). Blocks
// end after every 16,383rd symbol, and each block's trees depend only on its own symbols, so blocks
// are coded in parallel and joined at their bit offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

//! The steps of the compressor at which a test can make it fail.
enum class VEKDeflateStep {
  StartThread, //!< a thread is about to be started
  Batch,       //!< a batch of chunks starts in the background
  Work,        //!< a worker takes a chunk to parse or a block to code
};
//! Called at each step when set; what it throws, the step throws.
using VEKDeflateFault = void (*)(VEKDeflateStep step);

//! How a text is shared out among threads.
struct VEKParallelDeflateShape {
  unsigned threads = 1;              //!< threads that work at once (the caller's included)
  size_t chunkBytes = size_t(4) << 20; //!< text each worker parses from a fresh state
  size_t overlapBytes = size_t(64) << 10; //!< how far a worker parses past its chunk to meet the next
  VEKDeflateFault fault = nullptr;   //!< a test's failures (null: none)
};

//! Thrown by an add or finish whose caller gave the text up (see VEKParallelDeflate::watch); the
//! compressor can then only be destroyed, which ends its threads' work within a short slice of text.
struct VEKDeflateStopped {};

//! The compressor of a text handed over in pieces: the text is parsed a batch of chunks at a time
//! as it comes, and only what is still needed is kept (a batch, the 32K before, and the text of the
//! symbols not yet coded). Its threads (threads - 1 helpers and the one a batch runs on in the
//! background) are started when first needed and kept until it is destroyed. Whatever a thread
//! throws (memory ran out, a thread could not be started) is thrown by the add or finish that meets
//! it, on the caller's thread; the compressor can then only be destroyed.
class VEKParallelDeflate {
public:
  explicit VEKParallelDeflate(const VEKParallelDeflateShape& shape);
  ~VEKParallelDeflate();
  VEKParallelDeflate(const VEKParallelDeflate&) = delete;
  VEKParallelDeflate& operator=(const VEKParallelDeflate&) = delete;

  //! Takes the next n bytes of the text: one piece, as zlib would have had it in one deflate()
  //! call (where zlib stores a rare block of more than 32,506 bytes depends on the pieces).
  void add(const uint8_t* bytes, size_t n);
  //! Ends the text; the stream is then complete.
  void finish();
  //! stop is asked on the caller's thread now and then while it waits for the threads or parses
  //! beside them (null: never): true gives the text up, and the add or finish at work throws
  //! VEKDeflateStopped. A large text takes a second and more to compress on a busy machine; a
  //! cancel need not wait for it.
  void watch(std::function<bool()> stop);
  //! Moves the bytes of the stream made so far to the end of out.
  void takeOutput(std::vector<uint8_t>& out);
  //! Bytes of text kept at the moment.
  int64_t keptBytes() const;

private:
  struct State;
  std::unique_ptr<State> s;
};

//! Appends to out the raw deflate stream of the n bytes at text, as the zlib named above makes it
//! from the text in one piece.
void vekDeflateParallel(const uint8_t* text, size_t n, const VEKParallelDeflateShape& shape,
                        std::vector<uint8_t>& out);

//! The zlib version whose streams vekDeflateParallel reproduces.
constexpr const char* kVEKDeflateReproducedZlib = "1.2.13";
