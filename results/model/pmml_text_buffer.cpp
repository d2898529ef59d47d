// The sink that converts and compacts the PMML a result writes as it is written, the compaction
// machine it shares with the loader.
#include "results/model/pmml_text_buffer.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// ---- compaction ---------------------------------------------------------------------------------

namespace {

// The units that may follow a dropped line break without a space: the less-than sign and the
// characters that look like one.
bool opensTagUnit(char16_t u) { return u == 0x003C || u == 0x2039 || u == 0x2329 || u == 0x3008; }

} // namespace

void VEKPMMLCompactor::feed(const uint8_t* bytes, size_t n) { feedAny(bytes, n); }

void VEKPMMLCompactor::feedUnits(const char16_t* units, size_t n) { feedAny(units, n); }

template <class Unit>
void VEKPMMLCompactor::feedAny(const Unit* p, size_t n) {
  size_t i = 0;
  while (i < n) {
    switch (state) {
    case kText: {
      // Everything up to the next CR or LF is copied as it stands.
      size_t end = i;
      if constexpr (sizeof(Unit) == 1) {
        end = i + widenToBreak(p + i, n - i);
      } else {
        while (end < n && p[end] != u'\n' && p[end] != u'\r')
          unit(p[end++]);
      }
      i = end;
      if (i == n)
        break;
      if (p[i] == '\r') {
        state = kTextCR;
        ++i;
        break;
      }
      lineBreak();
      ++i;
      // The indentation after the break, skipped here as kBreak would skip it, without a turn of
      // the machine per blank: nearly every line of a model has some.
      while (i < n && (p[i] == ' ' || p[i] == '\t' || p[i] == '\n'))
        ++i;
      if (i < n && p[i] != '\r')
        endBreak(static_cast<char16_t>(p[i]));
      break;
    }
    case kTextCR:
      if (p[i] == '\n') {
        lineBreak();
        ++i;
      } else {
        unit(u'\r'); // a lone CR stays; the unit after it is read as text
        state = kText;
      }
      break;
    case kBreak:
      if (p[i] == ' ' || p[i] == '\t' || p[i] == '\n')
        ++i;
      else if (p[i] == '\r') {
        state = kBreakCR;
        ++i;
      } else {
        endBreak(static_cast<char16_t>(p[i]));
      }
      break;
    case kBreakCR:
      if (p[i] == '\n') {
        state = kBreak;
        ++i;
      } else {
        endBreak(u'\r');
        unit(u'\r');
      }
      break;
    }
  }
}

size_t VEKPMMLCompactor::finish() {
  if (state == kTextCR) {
    unit(u'\r');
  } else if (state == kBreakCR) {
    endBreak(u'\r');
    unit(u'\r');
  }
  state = kText;
  return o;
}

size_t VEKPMMLCompactor::settled() const {
  size_t s = o;
  while (s > segmentStart && blankAt(s - 1))
    --s;
  return s;
}

void VEKPMMLCompactor::drop(size_t n) {
  std::memmove(out, out + 2 * n, 2 * (o - n));
  o -= n;
  segmentStart = segmentStart > n ? segmentStart - n : 0;
}

// A model's lines are short (a tag each, before the breaks and indentation go): two searches and a
// copy per line cost more than the line. Sixteen bytes are checked for a break and widened at once;
// the units after a break written with them are written over by what follows (the output has room
// for every byte fed).
size_t VEKPMMLCompactor::widenToBreak(const uint8_t* __restrict p, size_t n) {
  uint8_t* __restrict to = out + 2 * o;
  size_t k = 0;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i zero = _mm_setzero_si128();
  for (; k + 16 <= n; k += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 2 * k), _mm_unpacklo_epi8(zero, v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 2 * k + 16), _mm_unpackhi_epi8(zero, v));
    const int breaks = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
    if (breaks != 0) {
      k += static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(breaks)));
      o += k;
      return k;
    }
  }
#endif
  for (; k < n && p[k] != '\n' && p[k] != '\r'; ++k) {
    to[2 * k] = 0;
    to[2 * k + 1] = p[k];
  }
  o += k;
  return k;
}

// The blanks before the break go (never those before the last one), and the blanks and breaks
// after it are skipped.
void VEKPMMLCompactor::lineBreak() {
  while (o > segmentStart && blankAt(o - 1))
    --o;
  state = kBreak;
}

// next ends the skipped run: one space stands for it unless a tag follows.
void VEKPMMLCompactor::endBreak(char16_t next) {
  if (!opensTagUnit(next))
    unit(u' ');
  segmentStart = o;
  state = kText;
}

// ---- the converting sink ------------------------------------------------------------------------

// A model text runs to hundreds of megabytes, and byte by byte a pass over it costs as much as
// writing it: the check goes in fixed blocks, which the compiler turns into vector code.
bool vekAnyHighBit(const uint8_t* bytes, size_t length) {
  constexpr size_t kBlock = 256;
  size_t i = 0;
  for (; i + kBlock <= length; i += kBlock) {
    uint8_t high = 0;
    for (size_t k = 0; k < kBlock; ++k)
      high |= bytes[i + k];
    if (high & 0x80)
      return true;
  }
  uint8_t high = 0;
  for (; i < length; ++i)
    high |= bytes[i];
  return (high & 0x80) != 0;
}

namespace {

// Units the converter writes per call: its output is compacted before the next call.
constexpr size_t kConvertedUnits = size_t(16) << 10;

} // namespace

VEKPMMLTextSink::VEKPMMLTextSink(UConverter* converter, size_t limitBytes, Consumer consume, size_t stageBytes)
    : converter(converter), limit(limitBytes), consume(std::move(consume)), stage(stageBytes > 0 ? stageBytes : 1),
      units(2 * (stage.size() + 2)), compactor(units.data()),
      asciiAsUTF8(converter != nullptr && ucnv_getType(converter) == UCNV_UTF8) {
  if (converter != nullptr)
    ucnv_resetToUnicode(converter);
  setp(stage.data(), stage.data() + stage.size());
}

template <class Step> bool VEKPMMLTextSink::guarded(Step&& step) {
  if (broken)
    return false;
  try {
    step();
    return true;
  } catch (...) {
    broken = std::current_exception();
    return false;
  }
}

VEKPMMLTextSink::int_type VEKPMMLTextSink::overflow(int_type c) {
  if (!guarded([this] { convertStage(); }))
    return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof()))
    return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

std::streamsize VEKPMMLTextSink::xsputn(const char_type* s, std::streamsize n) {
  std::streamsize left = n;
  while (left > 0) {
    if (pptr() == epptr() && !guarded([this] { convertStage(); }))
      return n - left;
    const std::streamsize room = epptr() - pptr();
    const std::streamsize k = left < room ? left : room;
    std::memcpy(pptr(), s, static_cast<size_t>(k));
    pbump(static_cast<int>(k));
    s += k;
    left -= k;
  }
  return n;
}

void VEKPMMLTextSink::finish() {
  guarded([this] {
    convertStage();
    if (written <= limit && failure == U_ZERO_ERROR) {
      if (throughConverter || !asciiAsUTF8)
        convert(nullptr, 0, true);
      const size_t n = compactor.finish();
      if (n > 0)
        consume(units.data(), 2 * n);
      compactor.drop(n);
    }
  });
}

void VEKPMMLTextSink::convertStage() {
  const size_t n = static_cast<size_t>(pptr() - pbase());
  setp(stage.data(), stage.data() + stage.size());
  written += n;
  // A text beyond the limit is refused whole: nothing more of it is worth converting.
  if (n == 0 || written > limit || failure != U_ZERO_ERROR)
    return;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(stage.data());
  if (asciiAsUTF8 && !throughConverter && !vekAnyHighBit(bytes, n)) {
    reserveUnits(n);
    compactor.feed(bytes, n);
    firstUnit = false;
  } else {
    throughConverter = true;
    convert(stage.data(), n, false);
  }
  handOn();
}

void VEKPMMLTextSink::convert(const char* p, size_t n, bool flush) {
  if (converter == nullptr) {
    failure = U_INVALID_STATE_ERROR;
    return;
  }
  converted.resize(kConvertedUnits);
  const char* source = p;
  const char* sourceEnd = p + n;
  for (;;) {
    UChar* target = reinterpret_cast<UChar*>(converted.data());
    UErrorCode status = U_ZERO_ERROR;
    ucnv_toUnicode(converter, &target, target + converted.size(), &source, sourceEnd, nullptr, flush, &status);
    feedUnits(converted.data(), static_cast<size_t>(reinterpret_cast<char16_t*>(target) - converted.data()));
    if (status == U_BUFFER_OVERFLOW_ERROR)
      continue;
    if (U_FAILURE(status))
      failure = status;
    return;
  }
}

void VEKPMMLTextSink::feedUnits(const char16_t* in, size_t n) {
  // The kept text has no byte-order mark, whichever converter read it.
  if (firstUnit && n > 0) {
    firstUnit = false;
    if (in[0] == 0xFEFF) {
      ++in;
      --n;
    }
  }
  reserveUnits(n);
  compactor.feedUnits(in, n);
}

void VEKPMMLTextSink::reserveUnits(size_t more) {
  // Each unit fed writes at most one, and a break held over from the last piece one more.
  const size_t needed = 2 * (compactor.held() + more + 2);
  if (needed <= units.size())
    return;
  units.resize(std::max(needed, 2 * units.size()));
  compactor.setOutput(units.data());
}

void VEKPMMLTextSink::handOn() {
  const size_t n = compactor.settled();
  if (n == 0)
    return;
  consume(units.data(), 2 * n);
  compactor.drop(n);
}
