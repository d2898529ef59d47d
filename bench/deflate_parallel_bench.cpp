// Compressing a rule model's text: zlib's deflate with the stored model's parameters against the
// parallel deflate that makes the same bytes, on 1, 2, 4 and 8 threads, over 128 MB of generated
// UTF-16BE rule-model text handed over in 64 KB pieces as the model writer hands it. Bytes per
// second are of the text; the counters give the stored bytes and the most text the parallel one kept.
// BM_ModelDeflater is the model writer's deflater as it stands, its threads sized from the processors
// the process may use: run it under `taskset -c 0`, `-c 0-1` and `-c 0-7` (or a CPU quota) against
// BM_ZlibDeflate; its counters give the processors it saw and the threads it started.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <algorithm>
#include <vector>

#include "results/model/deflate_parallel.h"
#include "results/model/model_container.h"
#include "results/model/tests/deflate_faults.h"
#include "results/model/tests/deflate_test_texts.h"
#include "results/model/usable_processors.h"

namespace {

constexpr size_t kPiece = size_t(64) << 10;

const std::vector<uint8_t>& modelText() {
  static const std::vector<uint8_t> text = vekRuleModelLikeText(size_t(128) << 20, 20261215);
  return text;
}

void BM_ZlibDeflate(benchmark::State& state) {
  const std::vector<uint8_t>& text = modelText();
  std::vector<uint8_t> out(text.size() / 2 + (size_t(1) << 20));
  size_t stored = 0;
  for (auto _ : state) {
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    for (size_t at = 0; at < text.size(); at += kPiece) {
      z.next_in = const_cast<Bytef*>(text.data() + at);
      z.avail_in = static_cast<uInt>(std::min(kPiece, text.size() - at));
      deflate(&z, Z_NO_FLUSH);
    }
    deflate(&z, Z_FINISH);
    stored = z.total_out;
    deflateEnd(&z);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["stored_MB"] = static_cast<double>(stored) / (1 << 20);
}
BENCHMARK(BM_ZlibDeflate)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParallelDeflate(benchmark::State& state) {
  const std::vector<uint8_t>& text = modelText();
  VEKParallelDeflateShape shape;
  shape.threads = static_cast<unsigned>(state.range(0));
  size_t stored = 0;
  int64_t mostKept = 0;
  for (auto _ : state) {
    std::vector<uint8_t> out;
    out.reserve(text.size() / 4);
    mostKept = std::max(mostKept, vekDeflateInPieces(text.data(), text.size(), kPiece, shape, out));
    stored = out.size();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["stored_MB"] = static_cast<double>(stored) / (1 << 20);
  state.counters["kept_MB"] = static_cast<double>(mostKept) / (1 << 20);
}
BENCHMARK(BM_ParallelDeflate)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ModelDeflater(benchmark::State& state) {
  const std::vector<uint8_t>& text = modelText();
  VEKDeflateTuning tuning;
  tuning.fault = deflate_faults::inject; // counts the threads started
  const VEKDeflateTuning before = vekSetDeflateTuning(tuning);
  size_t stored = 0;
  int threads = 0;
  for (auto _ : state) {
    deflate_faults::plan({});
    VEKPMMLDeflater deflater(64);
    for (size_t at = 0; at < text.size(); at += kPiece)
      deflater.feed(text.data() + at, std::min(kPiece, text.size() - at));
    if (deflater.finish() != Z_OK)
      state.SkipWithError("the text could not be compressed");
    stored = deflater.memberLength();
    threads = deflate_faults::steps(VEKDeflateStep::StartThread);
  }
  vekSetDeflateTuning(before);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["stored_MB"] = static_cast<double>(stored) / (1 << 20);
  state.counters["usable_cpus"] = vekUsableProcessors();
  state.counters["threads_started"] = threads;
}
BENCHMARK(BM_ModelDeflater)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
