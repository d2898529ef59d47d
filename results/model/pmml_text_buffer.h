// The text a result writes for a headed model, passed on as it is written: converted to UTF-16BE and
// compacted through bounded buffers, piece by piece, so that a text of hundreds of megabytes is never
// held whole in either encoding. Also the pieces of text and the large-page hint of the loader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <streambuf>
#include <vector>

#include <unicode/ucnv.h>

//! A piece of text: bytes and their number.
struct VEKTextSpan {
  const uint8_t* bytes;
  size_t length;
};

//! Whether any byte has its high bit set (the bytes are not plain ASCII).
bool vekAnyHighBit(const uint8_t* bytes, size_t length);

//! The compaction of a model text (see vekCompactPMMLUnits) as a machine fed pieces: a line break,
//! and what may follow one, can fall at the end of one piece and the start of the next. It writes
//! UTF-16BE units into an output buffer; the blanks after the last kept character stay there until
//! the machine knows whether a line break takes them back.
class VEKPMMLCompactor {
public:
  //! A machine writing to out (room for every unit it will hold; see setOutput).
  explicit VEKPMMLCompactor(uint8_t* out) : out(out) {}

  //! Feeds ASCII bytes (each one a unit).
  void feed(const uint8_t* bytes, size_t n);
  //! Feeds UTF-16 units in host order.
  void feedUnits(const char16_t* units, size_t n);
  //! Ends the text (a carriage return still held is written); the units written.
  size_t finish();

  //! Units in the output buffer.
  size_t held() const { return o; }
  //! Units at the front of the output buffer that nothing fed later can take back.
  size_t settled() const;
  //! Forgets the first n settled units and moves the rest to the front of the output buffer.
  void drop(size_t n);
  //! Moves the output to out, which holds a copy of the units held.
  void setOutput(uint8_t* moved) { out = moved; }

private:
  enum State { kText, kTextCR, kBreak, kBreakCR };

  template <class Unit>
  void feedAny(const Unit* p, size_t n);
  void unit(char16_t c) {
    out[2 * o] = static_cast<uint8_t>(c >> 8);
    out[2 * o + 1] = static_cast<uint8_t>(c);
    ++o;
  }
  bool blankAt(size_t i) const { return out[2 * i] == 0 && (out[2 * i + 1] == ' ' || out[2 * i + 1] == '\t'); }
  // Widens the bytes up to the first CR or LF (or all n); their number.
  size_t widenToBreak(const uint8_t* p, size_t n);
  void lineBreak();
  void endBreak(char16_t next);

  uint8_t* out;
  size_t o = 0;
  size_t segmentStart = 0; // blanks before a break are dropped back to here, never further
  State state = kText;
};

//! A stream buffer that converts what is written into it (bytes in the encoding of converter) to
//! compacted UTF-16BE and hands that on in pieces, as vekCompactPMMLUnits would write the whole
//! text converted in one piece (a byte-order mark at its start dropped). ASCII read as UTF-8 is
//! widened without the converter. Bytes beyond a limit are counted but no longer converted: the
//! caller refuses such a text. An exception while the text is passed on (the consumer's, or memory
//! for the sink's own buffers) ends the text there: the stream written to only sets its bad bit, so
//! the sink keeps the exception for the caller, who must not take the text as complete.
class VEKPMMLTextSink : public std::streambuf {
public:
  //! Takes the compacted text: bytes of UTF-16BE, an even number.
  using Consumer = std::function<void(const uint8_t*, size_t)>;

  //! A sink over converter (not owned; reset here) that hands text to consume; pieces are written
  //! in stages of stageBytes.
  VEKPMMLTextSink(UConverter* converter, size_t limitBytes, Consumer consume, size_t stageBytes = kStageBytes);
  VEKPMMLTextSink(const VEKPMMLTextSink&) = delete;
  VEKPMMLTextSink& operator=(const VEKPMMLTextSink&) = delete;

  //! Converts what is still staged and ends the text; the stream must not be written to after.
  void finish();
  //! Bytes written into the sink, converted or not.
  size_t writtenBytes() const { return written; }
  //! The first failure of the converter (U_ZERO_ERROR while there was none).
  UErrorCode conversionError() const { return failure; }
  //! What ended the text before it was all passed on (null while nothing did); nothing written after
  //! it is converted or passed on.
  std::exception_ptr writeFailure() const { return broken; }

  //! The default stage: large enough that a piece costs little, small enough to stay in cache.
  static constexpr size_t kStageBytes = size_t(64) << 10;

protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char_type* s, std::streamsize n) override;

private:
  void convertStage();
  void convert(const char* p, size_t n, bool flush);
  void feedUnits(const char16_t* units, size_t n);
  void reserveUnits(size_t more);
  void handOn();
  // Runs step unless the text has ended early; keeps what it throws. Whether the text goes on.
  template <class Step> bool guarded(Step&& step);

  UConverter* converter;
  size_t limit;
  Consumer consume;
  std::vector<char> stage;
  std::vector<uint8_t> units;          // the compactor's output
  std::vector<char16_t> converted;     // the converter's output
  VEKPMMLCompactor compactor;
  size_t written = 0;
  bool asciiAsUTF8;                    // ASCII needs no converter
  bool throughConverter = false;       // once the converter holds state, every byte goes through it
  bool firstUnit = true;               // the next unit is the first of the text
  UErrorCode failure = U_ZERO_ERROR;
  std::exception_ptr broken;
};
