// The parallel deflate gives the bytes the system zlib gives with the stored model's parameters (raw
// deflate, level 6, memLevel 8, one Z_FINISH), for texts that exercise every path: empty and tiny
// texts, lengths around the window and block limits, incompressible bytes (stored blocks), long runs
// (longest matches and chains), rule-model text, and shapes that put chunk joins everywhere, down to
// overlaps too short to meet in, where the parse goes on alone.
#include "results/model/deflate_parallel.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <condition_variable>
#include <mutex>
#include <new>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "results/model/model_container.h"
#include "results/model/tests/deflate_faults.h"
#include "results/model/tests/deflate_test_texts.h"

namespace {

std::vector<uint8_t> zlibDeflate(const std::vector<uint8_t>& text) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::vector<uint8_t> out(deflateBound(&z, text.size()) + 16);
  z.next_in = const_cast<Bytef*>(text.data());
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

void expectSameAsZlib(const std::vector<uint8_t>& text, const VEKParallelDeflateShape& shape, const std::string& what) {
  const std::vector<uint8_t> expected = zlibDeflate(text);
  std::vector<uint8_t> got = {0xAB}; // the stream is appended after what is there
  vekDeflateParallel(text.data(), text.size(), shape, got);
  ASSERT_EQ(got.front(), 0xAB);
  got.erase(got.begin());
  ASSERT_EQ(got.size(), expected.size()) << what << ", threads " << shape.threads << ", chunk " << shape.chunkBytes
                                         << ", overlap " << shape.overlapBytes;
  EXPECT_TRUE(got == expected) << what << ", threads " << shape.threads << ", chunk " << shape.chunkBytes
                               << ", overlap " << shape.overlapBytes;
}

TEST(DeflateParallelTest, EmptyTinyAndLimitLengths) {
  const VEKParallelDeflateShape one{1, size_t(4) << 20, size_t(64) << 10};
  const VEKParallelDeflateShape split{3, 10000, 3000};
  const std::vector<uint8_t> text = vekRuleModelLikeText(80000, 5);
  const std::vector<uint8_t> noise = vekRandomBytes(80000, 6);
  for (size_t n : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(4), size_t(257), size_t(258), size_t(262),
                   size_t(32505), size_t(32506), size_t(32507), size_t(32767), size_t(32768), size_t(32769),
                   size_t(65273), size_t(65274), size_t(65275), size_t(65535), size_t(65536), size_t(65537)}) {
    for (const std::vector<uint8_t>* source : {&text, &noise}) {
      const std::vector<uint8_t> prefix(source->begin(), source->begin() + static_cast<std::ptrdiff_t>(n));
      expectSameAsZlib(prefix, one, std::to_string(n) + (source == &text ? " text bytes" : " random bytes"));
      expectSameAsZlib(prefix, split, std::to_string(n) + (source == &text ? " text bytes" : " random bytes"));
    }
  }
}

// Bytes of 128 values, which code smaller than they store and seldom repeat three at a time: a symbol
// for nearly every byte, so that among these lengths the symbols end exactly on a block's end, with
// and without the literal left for the finish.
TEST(DeflateParallelTest, BlockEndsAroundTheSymbolLimit) {
  std::vector<uint8_t> text = vekRandomBytes(33100, 8);
  for (uint8_t& b : text)
    b = static_cast<uint8_t>(b % 128);
  for (size_t n = 16400; n < 16460; ++n) {
    const std::vector<uint8_t> prefix(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
    expectSameAsZlib(prefix, {1, size_t(1) << 20, 1024}, std::to_string(n) + " bytes of 128 values");
  }
  for (size_t n = 32850; n < 32900; ++n) {
    const std::vector<uint8_t> prefix(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
    expectSameAsZlib(prefix, {2, 5000, 700}, std::to_string(n) + " bytes of 128 values, split");
  }
}

TEST(DeflateParallelTest, AnyThreadsChunksAndOverlaps) {
  struct Case {
    const char* what;
    std::vector<uint8_t> text;
  };
  std::vector<uint8_t> zeros(300000, 0);
  std::vector<uint8_t> period(300000);
  for (size_t i = 0; i < period.size(); ++i)
    period[i] = static_cast<uint8_t>("<Item id=\"7\"/>"[i % 14]);
  std::vector<uint8_t> mixed = vekRuleModelLikeText(200000, 9);
  const std::vector<uint8_t> noise = vekRandomBytes(150000, 10);
  mixed.insert(mixed.begin() + 70000, noise.begin(), noise.end());
  const Case cases[] = {
      {"rule-model text", vekRuleModelLikeText(400000, 11)},
      {"random bytes", vekRandomBytes(200000, 12)},
      {"zeros", zeros},
      {"a short period", period},
      {"text with random bytes inside", mixed},
  };
  const VEKParallelDeflateShape shapes[] = {
      {1, 50000, 4096},  {2, 65536, 65536}, {3, 100000, 20000}, {8, 7777, 2000},
      {8, 1000, 64},     {3, 333, 10},      {2, 40000, 1},      {8, size_t(4) << 20, size_t(64) << 10},
  };
  for (const Case& c : cases)
    for (const VEKParallelDeflateShape& shape : shapes)
      expectSameAsZlib(c.text, shape, c.what);
}

TEST(DeflateParallelTest, MegabytesOfRuleModelText) {
  const std::vector<uint8_t> text = vekRuleModelLikeText(size_t(6) << 20, 13);
  expectSameAsZlib(text, {4, size_t(1) << 20, size_t(64) << 10}, "6 MB of rule-model text");
  expectSameAsZlib(text, {3, 300000, 256}, "6 MB of rule-model text, short overlaps");
}

// A batch held back in the background until the caller has to wait for it: the latest a batch can
// run, whatever the machine's speed. The caller's wait asks its watch now and then, which lets the
// batch go.
namespace late_batch {
std::mutex m;
std::condition_variable changed;
bool callerWaits = false;

void hold(VEKDeflateStep step) {
  if (step != VEKDeflateStep::Batch)
    return;
  std::unique_lock<std::mutex> lock(m);
  changed.wait(lock, [] { return callerWaits; });
  callerWaits = false;
}

bool letGo() {
  {
    std::lock_guard<std::mutex> lock(m);
    callerWaits = true;
  }
  changed.notify_all();
  return false;
}
} // namespace late_batch

// The text handed over in pieces of any size gives the same stream, made as the pieces come, while
// only two batches of chunks and what joins them are kept: with batches that run as the threads
// keep pace, and with every batch running as late as it can (then the caller adds text until the
// storage is full, and a piece of about a batch must not make it grow).
TEST(DeflateParallelTest, TextInPiecesKeepsOnlyABatch) {
  std::vector<uint8_t> text = vekRuleModelLikeText(size_t(3) << 20, 14);
  const std::vector<uint8_t> noise = vekRandomBytes(100000, 15);
  text.insert(text.begin() + 1500000, noise.begin(), noise.end());
  const std::vector<uint8_t> expected = zlibDeflate(text);
  for (const bool late : {false, true}) {
    const VEKParallelDeflateShape shape{3, 200000, 5000, late ? late_batch::hold : nullptr};
    for (size_t piece : {size_t(1), size_t(7), size_t(4099), size_t(65539), size_t(400009), size_t(605262),
                         size_t(1) << 20}) {
      // A byte at a time is slow; the start of the text shows it.
      const std::vector<uint8_t> part(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(piece == 1 ? 400000 : text.size()));
      const std::vector<uint8_t> want = piece == 1 ? zlibDeflate(part) : expected;
      const std::string what = "pieces of " + std::to_string(piece) + (late ? ", batches late" : "");
      late_batch::callerWaits = false;
      std::vector<uint8_t> got;
      const int64_t mostKept = vekDeflateInPieces(part.data(), part.size(), piece, shape, got,
                                                  late ? late_batch::letGo : std::function<bool()>());
      EXPECT_TRUE(got == want) << what;
      // Two batches of three chunks (one compressing, one coming) and the little before them.
      EXPECT_LT(mostKept, 2 * 3 * 200000 + 200000) << what;
    }
  }
}

// The model writer's deflater gives the gzip member of zlib's stream whether the text stays below
// the size from which threads compress it (zlib then takes the pieces as they came) or not, on any
// number of threads, with the text in pieces of any size.
TEST(DeflateParallelTest, TheModelDeflaterMakesZlibsMemberOnAnyThreads) {
  std::vector<uint8_t> text = vekRuleModelLikeText(900000, 16);
  const std::vector<uint8_t> noise = vekRandomBytes(40000, 17);
  text.insert(text.begin() + 300000, noise.begin(), noise.end());
  using VEKModelLayout::kGzipHeader;
  std::vector<uint8_t> member(kGzipHeader, kGzipHeader + sizeof kGzipHeader);
  const std::vector<uint8_t> deflated = zlibDeflate(text);
  member.insert(member.end(), deflated.begin(), deflated.end());
  const uint32_t crc = static_cast<uint32_t>(crc32_z(0, text.data(), text.size()));
  const uint32_t adler = static_cast<uint32_t>(adler32_z(1, text.data(), text.size()));
  for (int k = 0; k < 4; ++k)
    member.push_back(static_cast<uint8_t>(crc >> (8 * k)));
  for (int k = 0; k < 4; ++k)
    member.push_back(static_cast<uint8_t>(text.size() >> (8 * k)));
  struct Case {
    int64_t parallelFrom;
    unsigned threads;
    size_t chunk;
    size_t overlap;
    size_t piece;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 4099},          {int64_t(1) << 30, 4, 100000, 1000, 65536}, {1, 1, 50000, 2000, 7},
      {100000, 2, 30000, 64, 65536}, {500000, 3, 100000, 20000, 333333},     {1, 8, 1 << 20, 1 << 16, 1 << 20},
  };
  for (const Case& c : cases) {
    VEKDeflateTuning tuning;
    tuning.parallelFrom = c.parallelFrom;
    tuning.threads = c.threads;
    tuning.chunkBytes = c.chunk;
    tuning.overlapBytes = c.overlap;
    const VEKDeflateTuning before = vekSetDeflateTuning(tuning);
    VEKPMMLDeflater deflater(64);
    for (size_t at = 0; at < text.size(); at += c.piece)
      deflater.feed(text.data() + at, std::min(c.piece, text.size() - at));
    ASSERT_EQ(deflater.finish(), Z_OK);
    vekSetDeflateTuning(before);
    std::vector<uint8_t> got(deflater.memberLength());
    deflater.copyMember(got.data());
    EXPECT_TRUE(got == member) << "from " << c.parallelFrom << ", threads " << c.threads << ", pieces of " << c.piece;
    const uint8_t* a = deflater.adler32();
    EXPECT_EQ(uint32_t(a[0]) << 24 | uint32_t(a[1]) << 16 | uint32_t(a[2]) << 8 | a[3], adler);
  }
}

// The threads are started once for a text of several batches: a helper fewer than the threads, and
// the one the batches run on in the background.
TEST(DeflateParallelTest, ThreadsAreStartedOncePerText) {
  const std::vector<uint8_t> text = vekRuleModelLikeText(size_t(3) << 20, 18);
  const std::vector<uint8_t> expected = zlibDeflate(text);
  for (unsigned threads : {1u, 3u}) {
    deflate_faults::plan({});
    std::vector<uint8_t> got;
    vekDeflateInPieces(text.data(), text.size(), 65536, {threads, 200000, 5000, deflate_faults::inject}, got);
    EXPECT_TRUE(got == expected) << threads << " threads";
    EXPECT_EQ(deflate_faults::steps(VEKDeflateStep::StartThread), static_cast<int>(threads)) << threads << " threads";
    // However the threads keep pace, the text is never held whole: it comes in several batches.
    EXPECT_GE(deflate_faults::steps(VEKDeflateStep::Batch), 2) << threads << " threads";
  }
}

// A thread the system will not start (no thread, no memory for one) leaves its work to the threads
// there are, and memory that a batch's workers cannot have makes the batch's chunks and blocks go one
// at a time on the caller's thread: either way the stream is zlib's, byte for byte. Memory that runs
// out in the batch itself is thrown by the add or finish that meets it, on the caller's thread; the
// process goes on and the compressor can be destroyed with its threads.
TEST(DeflateParallelTest, FewerThreadsMakeTheSameStreamAndOtherFailuresComeBackToTheCaller) {
  const std::vector<uint8_t> text = vekRuleModelLikeText(size_t(2) << 20, 19);
  const std::vector<uint8_t> expected = zlibDeflate(text);
  const VEKParallelDeflateShape shape{3, 150000, 5000, deflate_faults::inject};
  const auto compress = [&] {
    std::vector<uint8_t> out;
    vekDeflateInPieces(text.data(), text.size(), 65536, shape, out);
    return out;
  };
  // How often the text comes to each step: the chunks and blocks are the text's, and so are the
  // threads; how many batches there are depends on how the threads keep pace, but never fewer than
  // two, since only two batches of text are kept.
  deflate_faults::plan({});
  compress();
  using deflate_faults::Failure;
  const int work = deflate_faults::steps(VEKDeflateStep::Work);
  ASSERT_GT(work, 10);
  ASSERT_EQ(deflate_faults::steps(VEKDeflateStep::StartThread), 3);
  const struct {
    VEKDeflateStep step;
    int at;
    Failure failure;
    bool goesOn;
  } cases[] = {
      {VEKDeflateStep::Work, 1, Failure::Memory, true},
      {VEKDeflateStep::Work, work / 2, Failure::Memory, true},
      {VEKDeflateStep::Work, work, Failure::Memory, true},
      {VEKDeflateStep::StartThread, 1, Failure::NoThread, true},
      {VEKDeflateStep::StartThread, 2, Failure::NoThread, true},
      {VEKDeflateStep::StartThread, 3, Failure::NoThread, true},
      {VEKDeflateStep::StartThread, 1, Failure::Memory, true},
      {VEKDeflateStep::StartThread, 3, Failure::Memory, true},
      {VEKDeflateStep::Batch, 1, Failure::Memory, false},
      {VEKDeflateStep::Batch, 2, Failure::Memory, false},
  };
  for (const auto& c : cases) {
    deflate_faults::plan({c.step, c.at, c.failure});
    const std::string what = deflate_faults::describe({c.step, c.at, c.failure});
    if (c.goesOn)
      EXPECT_TRUE(compress() == expected) << what;
    else
      EXPECT_THROW(compress(), std::bad_alloc) << what;
  }
  // Nothing of a failed text stays behind.
  std::vector<uint8_t> got;
  vekDeflateParallel(text.data(), text.size(), {3, 150000, 5000}, got);
  EXPECT_TRUE(got == expected);
}

// The model writer's deflater: a thread that cannot be started or memory its workers cannot have
// leaves the member as zlib makes it; memory that runs out in a batch is thrown by its feed or finish,
// and the deflater then takes no more text and makes no member ("not enough memory to compress").
TEST(DeflateParallelTest, TheModelDeflaterGoesOnWithFewerThreadsAndEndsItsStreamWhenABatchFails) {
  const std::vector<uint8_t> text = vekRuleModelLikeText(size_t(1) << 20, 21);
  using deflate_faults::Failure;
  const struct {
    deflate_faults::Plan plan;
    bool goesOn;
  } cases[] = {
      {{VEKDeflateStep::Work, 1, Failure::Memory}, true},       {{VEKDeflateStep::Work, 9, Failure::Memory}, true},
      {{VEKDeflateStep::StartThread, 1, Failure::NoThread}, true}, {{VEKDeflateStep::StartThread, 2, Failure::NoThread}, true},
      {{VEKDeflateStep::StartThread, 2, Failure::Memory}, true},  {{VEKDeflateStep::Batch, 2, Failure::Memory}, false},
  };
  // The member of the same text made by zlib alone.
  std::vector<uint8_t> plain;
  {
    VEKDeflateTuning tuning;
    tuning.parallelFrom = 0;
    const VEKDeflateTuning before = vekSetDeflateTuning(tuning);
    VEKPMMLDeflater deflater(64);
    for (size_t at = 0; at < text.size(); at += 4099)
      deflater.feed(text.data() + at, std::min<size_t>(4099, text.size() - at));
    EXPECT_EQ(deflater.finish(), Z_OK);
    plain.resize(deflater.memberLength());
    deflater.copyMember(plain.data());
    vekSetDeflateTuning(before);
  }
  const deflate_faults::TuningWithFaults tuning(3, 50000, 2000);
  for (const auto& c : cases) {
    deflate_faults::plan(c.plan);
    const std::string what = deflate_faults::describe(c.plan);
    VEKPMMLDeflater deflater(64);
    bool thrown = false;
    try {
      for (size_t at = 0; at < text.size(); at += 4099)
        deflater.feed(text.data() + at, std::min<size_t>(4099, text.size() - at));
      const int zrc = deflater.finish();
      EXPECT_EQ(zrc, c.goesOn ? Z_OK : Z_MEM_ERROR) << what;
    } catch (const std::bad_alloc&) {
      thrown = true;
    }
    EXPECT_EQ(thrown, !c.goesOn) << what;
    if (c.goesOn) {
      std::vector<uint8_t> member(deflater.memberLength());
      deflater.copyMember(member.data());
      EXPECT_TRUE(member == plain) << what;
      continue;
    }
    EXPECT_EQ(deflater.status(), Z_MEM_ERROR) << what;
    // Text fed after a failure changes nothing.
    const int64_t length = deflater.textLength();
    deflater.feed(text.data(), 100);
    EXPECT_EQ(deflater.textLength(), length) << what;
    EXPECT_EQ(deflater.finish(), Z_MEM_ERROR) << what;
  }
}

} // namespace
