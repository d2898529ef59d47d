// Speed of VEKString's hot paths: appending (power-of-two growth), copying (sharing), searching and
// converting multi-byte text through the cached UTF-16 form.
#include "common/string.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// The setting is made on the class, not on one string, so a benchmark with multi-byte text calls
// this before it builds its strings.
void useUtf8() { VEKString::setDefaultConverter(1208); }

// Characters 0, 3, 6 and so on are the two-byte é, the rest one-byte a: 1024 characters hold 342 é
// and take 1366 bytes.
VEKString multiByteText(unsigned characters) {
  std::string text;
  for (unsigned i = 0; i < characters; ++i)
    text += (i % 3) ? "a" : "\xC3\xA9";
  return VEKString(text.c_str());
}

void BM_AppendBytes(benchmark::State& state) {
  for (auto _ : state) {
    // Starting from an empty string in each iteration keeps the cost of growing inside the timing.
    VEKString s;
    for (int64_t i = 0; i < state.range(0); ++i)
      s += 'x';
    benchmark::DoNotOptimize(s.c_str());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AppendBytes)->Arg(16)->Arg(1024)->Arg(65536);

void BM_CopyShares(benchmark::State& state) {
  VEKString source(static_cast<unsigned>(state.range(0)), 'x');
  for (auto _ : state) {
    VEKString copy(source);
    benchmark::DoNotOptimize(copy.c_str());
  }
}
BENCHMARK(BM_CopyShares)->Arg(16)->Arg(65536);

void BM_FindInMultiByteText(benchmark::State& state) {
  useUtf8();
  VEKString text = multiByteText(static_cast<unsigned>(state.range(0)));
  // The text has only a and é before this, so the single match is at the very end and the search
  // has to pass everything.
  text += 'z';
  VEKString needle("z");
  for (auto _ : state)
    benchmark::DoNotOptimize(text.find(needle));
  state.SetBytesProcessed(state.iterations() * text.length());
}
BENCHMARK(BM_FindInMultiByteText)->Arg(1024)->Arg(65536);

void BM_ToCodepage(benchmark::State& state) {
  useUtf8();
  // Created once outside the loop, so opening it is not timed; it must live until the last
  // conversion.
  UConverter* target = VEKString::createConverter(1252);
  VEKString text = multiByteText(static_cast<unsigned>(state.range(0)));
  int valid = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(text.toCodepage(valid, *target).c_str());
  state.SetBytesProcessed(state.iterations() * text.length());
  VEKString::deleteConverter(target);
}
BENCHMARK(BM_ToCodepage)->Arg(1024)->Arg(65536);

void BM_StripAndJustify(benchmark::State& state) {
  useUtf8();
  VEKString text = VEKString("   ") + multiByteText(static_cast<unsigned>(state.range(0))) + "   ";
  for (auto _ : state) {
    // Stripping changes the string, so each iteration needs a copy that still has its blanks.
    VEKString s(text);
    s.stripBlanks().leftJustify(static_cast<unsigned>(state.range(0)), ' ');
    benchmark::DoNotOptimize(s.c_str());
  }
}
BENCHMARK(BM_StripAndJustify)->Arg(64)->Arg(4096);

} // namespace
