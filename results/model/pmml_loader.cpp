// Loading a headed model: the constructors that read a file or memory, telling a stored model from
// plain PMML text, finding the encoding of plain text (given, declared, byte-order mark, else UTF-8),
// converting it to compacted UTF-16BE, and scanning the header information from the PMML.
#include "results/model/headed_model.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <new>
#include <string>

#include <sys/stat.h>
#include <zlib.h>

#include "common/file.h"
#include "common/large_blocks.h"
#include "results/model/model_diagnostics.h"
#include "results/model/pmml_header_scan.h"
#include "results/model/pmml_header_scanner.h"

namespace {

std::string loaderDecimal(long v) { return std::to_string(v); }

bool isLoaderBlank(char16_t u) { return u == u' ' || u == u'\t'; }

// The units that may follow a dropped line break without a space: the less-than sign and the
// characters that look like one.
bool opensTag(char16_t u) { return u == 0x003C || u == 0x2039 || u == 0x2329 || u == 0x3008; }

// The length of a line break at i (LF or CR LF), 0 when there is none.
size_t lineBreakAt(const char16_t* in, size_t n, size_t i) {
  if (in[i] == u'\n')
    return 1;
  if (in[i] == u'\r' && i + 1 < n && in[i + 1] == u'\n')
    return 2;
  return 0;
}

// The text a plain file gives, as conversion and compaction make it, deflated as a stored model's
// member is (zlib's level 6 on a raw stream, the parse the same whatever pieces the text comes in)
// with only the numbers kept: the file is read a piece at a time, so a file of hundreds of megabytes
// is judged in a few megabytes.
class RestorablePass {
public:
  explicit RestorablePass(UConverter* converter) : converter(converter), compactor(nullptr) {
    ready = deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    ucnv_resetToUnicode(converter);
    converted.resize(size_t(16) << 10);
    sink.resize(size_t(64) << 10);
    reserve(0);
  }
  ~RestorablePass() {
    if (ready)
      deflateEnd(&z);
  }
  RestorablePass(const RestorablePass&) = delete;
  RestorablePass& operator=(const RestorablePass&) = delete;

  //! Takes the next n bytes of the file (last: the file ends with them); false when the text can no
  //! longer be told exactly.
  bool feed(const uint8_t* bytes, size_t n, bool last) {
    const char* source = reinterpret_cast<const char*>(bytes);
    const char* end = source + n;
    while (exact) {
      UChar* target = reinterpret_cast<UChar*>(converted.data());
      UErrorCode status = U_ZERO_ERROR;
      ucnv_toUnicode(converter, &target, target + converted.size(), &source, end, nullptr, last, &status);
      feedUnits(converted.data(), static_cast<size_t>(reinterpret_cast<char16_t*>(target) - converted.data()));
      if (status == U_BUFFER_OVERFLOW_ERROR)
        continue;
      exact = exact && U_SUCCESS(status); // the load refuses such a text with its own message
      break;
    }
    if (exact && last) {
      handOn(compactor.finish());
      deflateAll(nullptr, 0, Z_FINISH);
    }
    return exact;
  }
  //! Bytes of the compacted UTF-16BE text passed on so far, and the most the whole text can come to
  //! with moreFileBytes bytes of the file still to come (each byte makes at most two units).
  int64_t textBytes() const { return 2 * static_cast<int64_t>(units); }
  int64_t mostTextBytes(int64_t moreFileBytes) const {
    return mostTextBytes(textBytes(), compactor.held(), moreFileBytes);
  }
  //! The same for a text of textBytes and held units so far (64 units for what the converter holds).
  static int64_t mostTextBytes(int64_t textBytes, size_t held, int64_t moreFileBytes) {
    return textBytes + 2 * (static_cast<int64_t>(held) + 2 * std::max<int64_t>(moreFileBytes, 0) + 64);
  }
  //! Bytes of deflate data made so far (all of it after the last piece).
  int64_t deflateBytes() const { return static_cast<int64_t>(z.total_out); }

private:
  // Blanks the compactor may hold back before they are passed on as they stand: a line break after
  // them would take them back, and then the pass gives up (the text is no longer told exactly). The
  // compactor looks over the blanks it holds at every piece: few are held.
  static constexpr size_t kHeldBlanks = size_t(16) << 10;

  static bool blank(char16_t u) { return u == u' ' || u == u'\t'; }

  void feedUnits(const char16_t* in, size_t n) {
    if (firstUnit && n > 0) { // the kept text has no byte-order mark
      firstUnit = false;
      if (in[0] == 0xFEFF) {
        ++in;
        --n;
      }
    }
    if (n == 0)
      return;
    if (blanksPassed) {
      size_t i = 0;
      while (i < n && blank(in[i]))
        ++i;
      if (i < n) {
        if (in[i] == u'\n' || in[i] == u'\r') {
          exact = false;
          return;
        }
        blanksPassed = false;
      }
    }
    reserve(n);
    compactor.feedUnits(in, n);
    handOn(compactor.settled());
    // Only blanks are held now, written as they stand (the last unit a blank means no break is
    // pending): past the bound they go on.
    if (compactor.held() > kHeldBlanks && blank(in[n - 1])) {
      handOn(compactor.held());
      blanksPassed = true;
    }
  }

  void reserve(size_t more) {
    const size_t needed = 2 * (compactor.held() + more + 2);
    if (needed > text.size()) {
      text.resize(std::max(needed, 2 * text.size()));
      compactor.setOutput(text.data());
    }
  }

  void handOn(size_t n) {
    if (n == 0)
      return;
    deflateAll(text.data(), 2 * n, Z_NO_FLUSH);
    units += n;
    compactor.drop(n);
  }

  void deflateAll(uint8_t* bytes, size_t n, int flush) {
    if (!ready) {
      exact = false;
      return;
    }
    z.next_in = bytes;
    z.avail_in = static_cast<uInt>(n);
    int zrc = Z_OK;
    do {
      z.next_out = sink.data();
      z.avail_out = static_cast<uInt>(sink.size());
      zrc = deflate(&z, flush);
    } while (zrc == Z_OK && (z.avail_in > 0 || z.avail_out == 0 || (flush == Z_FINISH)));
    if (zrc != Z_OK && zrc != Z_STREAM_END && zrc != Z_BUF_ERROR)
      exact = false;
  }

  UConverter* converter;
  z_stream z{};
  bool ready = false;
  bool exact = true;
  bool firstUnit = true;
  bool blanksPassed = false; // held blanks went on: the next unit but a blank must not be a break
  size_t units = 0;
  std::vector<char16_t> converted;
  std::vector<uint8_t> text; // the compactor's output
  std::vector<uint8_t> sink; // deflate output, counted and overwritten
  VEKPMMLCompactor compactor;
};

} // namespace

size_t vekCompactPMMLUnits(const char16_t* in, size_t n, char16_t* out) {
  size_t o = 0;
  size_t segmentStart = 0; // blanks before a break are dropped back to here, never further
  size_t i = 0;
  while (i < n) {
    size_t br = lineBreakAt(in, n, i);
    if (br == 0) {
      out[o++] = in[i++];
      continue;
    }
    while (o > segmentStart && isLoaderBlank(out[o - 1]))
      --o;
    i += br;
    while (i < n && (isLoaderBlank(in[i]) || lineBreakAt(in, n, i) != 0))
      i += in[i] == u'\r' ? 2 : 1;
    if (i < n && !opensTag(in[i]))
      out[o++] = u' ';
    segmentStart = o;
  }
  return o;
}

size_t vekCompactASCIIToUTF16BE(const std::vector<VEKTextSpan>& spans, uint8_t* out) {
  VEKPMMLCompactor compactor(out);
  for (const VEKTextSpan& span : spans)
    compactor.feed(span.bytes, span.length);
  return compactor.finish();
}

const char* vekSensedEncoding(const uint8_t* bytes, size_t length) {
  if (bytes == nullptr || length < 2)
    return nullptr;
  if (bytes[0] == 0xFE && bytes[1] == 0xFF)
    return "UTF-16BE";
  if (bytes[0] == 0xFF && bytes[1] == 0xFE)
    return length >= 4 && bytes[2] == 0 && bytes[3] == 0 ? nullptr : "UTF-16LE"; // not UTF-32
  if (length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
    return "UTF-8";
  if (bytes[0] == 0 && bytes[1] == '<')
    return "UTF-16BE";
  if (bytes[0] == '<' && bytes[1] == 0)
    return "UTF-16LE";
  return nullptr;
}

VEKString vekDeclaredEncoding(const uint8_t* bytes, size_t length) {
  // Decode the start of the document as far as the end of a declaration could be.
  size_t at = 0;
  int width = 1, high = 0; // bytes per unit; for two, the index of the significant byte
  if (const char* sensed = vekSensedEncoding(bytes, length)) {
    const bool utf8 = std::strcmp(sensed, "UTF-8") == 0;
    width = utf8 ? 1 : 2;
    high = std::strcmp(sensed, "UTF-16BE") == 0 ? 1 : 0;
    at = utf8 ? 3 : bytes[0] == '<' || bytes[1] == '<' ? 0 : 2; // a mark is skipped, a "<" is read
  }
  std::string head;
  for (size_t i = at; i + width <= length && head.size() < 256; i += width) {
    if (width == 2 && bytes[i + 1 - high] != 0)
      break; // a declaration is ASCII
    char c = static_cast<char>(bytes[i + high]);
    head += c;
    if (head.size() >= 2 && head.compare(head.size() - 2, 2, "?>") == 0)
      break;
  }
  size_t begin = 0, end = 0;
  if (!vekFindDeclaredEncoding(head, begin, end))
    return VEKString();
  return VEKString(head.substr(begin, end - begin).c_str());
}

bool vekFindDeclaredEncoding(const std::string& text, size_t& begin, size_t& end) {
  size_t close = text.find("?>");
  if (text.compare(0, 5, "<?xml") != 0 || close == std::string::npos)
    return false;
  size_t e = text.find("encoding");
  if (e == std::string::npos || e > close)
    return false;
  size_t eq = text.find('=', e);
  size_t q = text.find_first_of("\"'", e);
  if (q == std::string::npos || eq == std::string::npos || eq > q || q > close)
    return false;
  end = text.find(text[q], q + 1);
  begin = q + 1;
  return end != std::string::npos && end < close;
}

VEKHeadedModel::VEKHeadedModel(short& rc, VEKCallType callType, const VEKString& callName,
                               const VEKLocale& locale, const VEKString& codepage, const VEKString& fileName,
                               const VEKString& encoding)
    : VEKDMBase(rc, callType, callName, locale, codepage, VEKCallId()), VEKModelContainer(this) {
  if (rc >= 0)
    rc = construct(&fileName, nullptr, 0, &encoding, 1, false);
}

VEKHeadedModel::VEKHeadedModel(short& rc, VEKCallType callType, const VEKString& callName,
                               const VEKLocale& locale, const VEKString& codepage, const VEKString& fileName)
    : VEKDMBase(rc, callType, callName, locale, codepage, VEKCallId()), VEKModelContainer(this) {
  if (rc >= 0)
    rc = construct(&fileName, nullptr, 0, nullptr, 1, false);
}

VEKHeadedModel::VEKHeadedModel(short& rc, VEKCallType callType, const VEKString& callName,
                               const VEKLocale& locale, const VEKString& codepage, const VEKString& fileName,
                               const VEKString& encoding, bool toStore)
    : VEKDMBase(rc, callType, callName, locale, codepage, VEKCallId()), VEKModelContainer(this),
      fileToStore(toStore) {
  if (rc >= 0)
    rc = construct(&fileName, nullptr, 0, &encoding, 1, false);
}

VEKHeadedModel::VEKHeadedModel(short& rc, VEKCallType callType, const VEKString& callName,
                               const VEKLocale& locale, const VEKString& codepage, const signed char* bytes,
                               long length, const VEKString& encoding, int copy)
    : VEKDMBase(rc, callType, callName, locale, codepage, VEKCallId()), VEKModelContainer(this) {
  if (rc >= 0)
    rc = construct(nullptr, bytes, length, &encoding, copy, true);
}

VEKHeadedModel::VEKHeadedModel(short& rc, VEKCallType callType, const VEKString& callName,
                               const VEKLocale& locale, const VEKString& codepage, const signed char* bytes,
                               long length, int copy)
    : VEKDMBase(rc, callType, callName, locale, codepage, VEKCallId()), VEKModelContainer(this) {
  if (rc >= 0)
    rc = construct(nullptr, bytes, length, nullptr, copy, false);
}

short VEKHeadedModel::construct(const VEKString* fileName, const signed char* bytes, long length,
                                const VEKString* encoding, int copy, bool systemWhenEmpty) {
  try {
    if (encoding != nullptr) {
      short rc = useEncoding(*encoding, systemWhenEmpty);
      if (rc < 0)
        return rc;
    }
    if (fileName == nullptr && copy != 1)
      return loadModel(bytes, length, 0);
    char* buffer = nullptr;
    short rc = fileName != nullptr ? readModelFromFile(*fileName, buffer, length)
                                   : readModelFromMemory(bytes, length, buffer);
    if (rc >= 0)
      rc = loadModel(reinterpret_cast<const signed char*>(buffer), length, 1);
    delete[] buffer; // the container keeps a copy of what it needs
    return rc;
  } catch (...) {
    freeBuffers();
    throw;
  }
}

short VEKHeadedModel::useEncoding(const VEKString& encoding, bool systemWhenEmpty) {
  if (encoding.empty() && !systemWhenEmpty)
    return 0; // detected from the bytes
  std::string upper(encoding.c_str());
  for (char& c : upper)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The model gets a converter of its own: the thread's default converter stays as it was.
  VEKString name = encoding.empty() || upper == "SYSTEM" ? VEKString("0") : encoding;
  modelConverter = createConverter(name, 0);
  if (modelConverter == nullptr)
    return vekModelRaise(this, 1803, encoding.c_str());
  return 0;
}

short VEKHeadedModel::readModelFromFile(const VEKString& fileName, char*& buffer, long& length) {
  length = VEKUFile::getFileSize(fileName.c_str());
  if (vekModelTraceActive(4))
    vekModelTrace(4, "reading from file, length =" + loaderDecimal(length));
  // Only a regular file holds a model: a directory reads as nothing, and opening a pipe or reading a
  // device could wait or never end.
  struct stat s;
  if (length < 0 || ::stat(fileName.c_str(), &s) != 0 || !S_ISREG(s.st_mode))
    return vekModelRaise(this, 1801, fileName.c_str());
  std::ifstream in(fileName.c_str(), std::ios::binary);
  if (!in)
    return vekModelRaise(this, 1801, fileName.c_str());
  // Only a text that is to become a stored model is held to what a stored model restores.
  if (short rc = fileToStore ? refuseUnrestorableFile(fileName, length) : short(0))
    return rc;
  buffer = new (std::nothrow) char[static_cast<size_t>(length) + 2];
  if (buffer == nullptr)
    return vekModelRaise(this, 1802, loaderDecimal(length).c_str());
  // A file that shrank meanwhile gives what it holds; one that grew is read up to its size.
  in.read(buffer, length);
  length = static_cast<long>(in.gcount());
  buffer[length] = buffer[length + 1] = 0;
  return 0;
}

short VEKHeadedModel::refuseUnrestorableFile(const VEKString& fileName, int64_t fileBytes) {
  // Any text up to what a stored model restores unquestioned passes without a look.
  if (RestorablePass::mostTextBytes(0, 0, fileBytes) <= vekReadablePMMLBytes(0))
    return 0;
  std::ifstream in(fileName.c_str(), std::ios::binary);
  std::vector<uint8_t> piece(size_t(1) << 20);
  in.read(reinterpret_cast<char*>(piece.data()), static_cast<std::streamsize>(piece.size()));
  size_t n = static_cast<size_t>(in.gcount());
  if (checkHeader(piece.data(), n))
    return 0; // a stored model: its own header is checked when it is read
  // The converter the load will take: the one given, else the encoding the bytes or the
  // declaration tell, else UTF-8.
  UConverter* converter = nullptr;
  UErrorCode status = U_ZERO_ERROR;
  if (modelConverter != nullptr) {
    converter = ucnv_clone(modelConverter, &status);
  } else {
    const char* sensed = vekSensedEncoding(piece.data(), n);
    VEKString name = sensed != nullptr ? VEKString(sensed) : vekDeclaredEncoding(piece.data(), n);
    converter = createConverter(name.empty() ? VEKString("UTF-8") : name, 0);
    if (converter != nullptr && sensed == nullptr && !name.empty() && ucnv_getMinCharSize(converter) > 1) {
      deleteConverter(converter);
      converter = createConverter("UTF-8", 0);
    }
  }
  if (converter == nullptr || U_FAILURE(status))
    return 0; // the load reports the encoding
  std::unique_ptr<UConverter, void (*)(UConverter*)> owned(converter, ucnv_close);
  RestorablePass pass(converter);
  int64_t read = 0;
  for (;;) {
    read += static_cast<int64_t>(n);
    const bool last = n < piece.size() || read >= fileBytes;
    if (!pass.feed(piece.data(), n, last))
      return 0;
    if (last)
      break;
    // Deflate data only grows: once the most the text can become is restorable from what is made
    // already, the rest need not be seen.
    if (pass.mostTextBytes(fileBytes - read) <= vekReadablePMMLBytes(pass.deflateBytes()))
      return 0;
    in.read(reinterpret_cast<char*>(piece.data()), static_cast<std::streamsize>(piece.size()));
    n = static_cast<size_t>(in.gcount());
  }
  if (vekModelTraceActive(4))
    vekModelTrace(4, "file text " + loaderDecimal(static_cast<long>(pass.textBytes())) + " bytes, deflated " +
                         loaderDecimal(static_cast<long>(pass.deflateBytes())));
  return checkRestorable(pass.textBytes(), pass.deflateBytes());
}

short VEKHeadedModel::readModelFromMemory(const signed char* bytes, long length, char*& buffer) {
  if (vekModelTraceActive(4))
    vekModelTrace(4, "reading model from memory, " + loaderDecimal(length) + " bytes");
  if (bytes == nullptr || length < 0)
    length = 0;
  buffer = new (std::nothrow) char[static_cast<size_t>(length) + 2];
  if (buffer == nullptr)
    return vekModelRaise(this, 1802, loaderDecimal(length).c_str());
  if (length > 0)
    std::memcpy(buffer, bytes, static_cast<size_t>(length));
  buffer[length] = buffer[length + 1] = 0;
  return 0;
}

short VEKHeadedModel::loadModel(const signed char* sbytes, long& length, int owned) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(sbytes);
  const size_t n = bytes != nullptr && length > 0 ? static_cast<size_t>(length) : 0;
  if (checkHeader(bytes, n)) {
    fromHeader = 1;
    if (modelConverter == nullptr) {
      VEKString name = VEKString::getConverterName(VEKString::getDefaultConverter());
      modelConverter = createConverter(name, 0);
      if (modelConverter == nullptr)
        return vekModelRaise(this, 1803, name.c_str());
    }
    vekModelTrace(4, "Allocated memory for header");
    // An owned buffer is copied by the container (the caller frees its own); a borrowed one is
    // used in place.
    short rc = readHeader(bytes, n, getConverter(), owned);
    if (rc < 0)
      return rc;
    vekModelTrace(4, getCompressionMethod() == VEKModelLayout::kMethodGzip ? "PMML compressed" : "PMML uncompressed");
    takeHeaderNameAndType();
    bytesAsRead = true;
    return 0;
  }
  if (modelConverter != nullptr) {
    vekModelTrace(4, "received plain PMML and encoding was provided, converting to UTF-16BE");
  } else {
    vekModelTrace(4, "received plain PMML but encoding is lacking, try to detect");
    plainBytes = bytes;
    plainLength = n;
    short rc = parsePMMLHeader();
    plainBytes = nullptr;
    plainLength = 0;
    if (rc < 0)
      return -2;
    if (modelConverter == nullptr) {
      // A byte-order mark or the byte pattern of "<" tells the encoding family when no declaration
      // names an encoding.
      const char* sensed = vekSensedEncoding(bytes, n);
      const char* guess = sensed != nullptr ? sensed : "UTF-8";
      if (sensed == nullptr)
        vekModelTrace(4, "we still could not find out about the encoding, finally try UTF-8");
      modelConverter = createConverter(guess, 0);
      if (modelConverter == nullptr)
        return vekModelRaise(this, 1803, guess);
    }
    info.reset();
    headerInfoComplete = 0;
  }
  return convertPlainText(bytes, n);
}

short VEKHeadedModel::convertPlainText(const uint8_t* bytes, size_t length) {
  return convertPlainText(std::vector<VEKTextSpan>{{bytes, length}});
}

short VEKHeadedModel::checkWrittenText(size_t length, UErrorCode conversion) {
  // Every byte becomes at most one UTF-16 unit of the kept text.
  if (short rc = checkPMMLSize(2 * static_cast<int64_t>(length)))
    return rc;
  if (U_FAILURE(conversion)) {
    UErrorCode status = U_ZERO_ERROR;
    return vekModelRaise(this, 1803, modelConverter != nullptr ? ucnv_getName(modelConverter, &status) : "");
  }
  return 0;
}

short VEKHeadedModel::convertPlainText(const std::vector<VEKTextSpan>& spans) {
  size_t length = 0;
  bool high = false;
  for (const VEKTextSpan& span : spans) {
    length += span.length;
    high = high || vekAnyHighBit(span.bytes, span.length);
  }
  if (short rc = checkWrittenText(length, U_ZERO_ERROR))
    return rc;
  // ASCII read as UTF-8 (what the results write) widens unit for unit, with no converter pass, and
  // is compacted and put in byte order on the way.
  if (ucnv_getType(modelConverter) == UCNV_UTF8 && !high) {
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[2 * length + 2]);
    if (!block)
      return vekModelRaise(this, 1802, loaderDecimal(static_cast<long>(2 * length + 2)).c_str());
    vekModelTrace(4, "Allocated memory for PMML");
    // Written once from start to end: large pages spare most of the faults that map it.
    vekAdviseLargePages(block.get(), 2 * length + 2);
    const size_t n = vekCompactASCIIToUTF16BE(spans, block.get());
    return keepPMML(std::move(block), length + 1, n, length);
  }
  // The converter takes the text in one piece.
  std::string whole;
  const uint8_t* bytes = spans.empty() ? nullptr : spans.front().bytes;
  if (spans.size() > 1) {
    whole.reserve(length);
    for (const VEKTextSpan& span : spans)
      whole.append(reinterpret_cast<const char*>(span.bytes), span.length);
    bytes = reinterpret_cast<const uint8_t*>(whole.data());
  }
  UErrorCode status = U_ZERO_ERROR;
  ucnv_resetToUnicode(modelConverter);
  const int32_t capacity = static_cast<int32_t>(length) * 2 + 2;
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[2 * static_cast<size_t>(capacity)]);
  if (!block)
    return vekModelRaise(this, 1802, loaderDecimal(capacity).c_str());
  UChar* units = reinterpret_cast<UChar*>(block.get());
  int32_t count = ucnv_toUChars(modelConverter, units, capacity, reinterpret_cast<const char*>(bytes),
                                static_cast<int32_t>(length), &status);
  if (U_FAILURE(status))
    return vekModelRaise(this, 1803, ucnv_getName(modelConverter, &status));
  // The kept text has no byte-order mark, whichever converter read it.
  const int32_t first = count > 0 && units[0] == 0xFEFF ? 1 : 0;
  return storePMML(std::move(block), static_cast<size_t>(capacity), static_cast<size_t>(first),
                   static_cast<size_t>(count - first));
}

short VEKHeadedModel::storePMML(std::unique_ptr<uint8_t[]> block, size_t blockUnits, size_t first, size_t units) {
  vekModelTrace(4, "Allocated memory for PMML");
  // Compaction and the byte order change both work in place: a model text is large, and every
  // further copy of it costs about as much as the conversion itself.
  char16_t* text = reinterpret_cast<char16_t*>(block.get());
  const size_t n = vekCompactPMMLUnits(text + first, units, text);
  uint8_t* out = block.get();
  for (size_t i = 0; i < n; ++i) {
    const char16_t u = text[i];
    out[2 * i] = static_cast<uint8_t>(u >> 8);
    out[2 * i + 1] = static_cast<uint8_t>(u);
  }
  return keepPMML(std::move(block), blockUnits, n, units);
}

short VEKHeadedModel::keepPMML(std::unique_ptr<uint8_t[]> block, size_t blockUnits, size_t n, size_t units) {
  pendingLength = 2L * static_cast<long>(units);
  uint8_t* out = block.get();
  // The block is kept as the text unless much of it stays unused (compaction shortened the text,
  // or the block was sized for a converter's worst case): then the text gets a block of its size.
  short rc = 0;
  if (blockUnits - n <= n / 4) {
    out[2 * n] = out[2 * n + 1] = 0;
    rc = adoptPMMLText(std::move(block), 2 * n);
  } else {
    rc = setPMMLText(out, 2 * n);
  }
  if (rc < 0)
    return rc;
  pivPMMLEncoded.reset();
  joined.clear();
  bytesAsRead = false;
  return 0;
}

short VEKHeadedModel::parsePMMLHeader() {
  info.reset();
  const uint8_t* text = plainBytes;
  size_t length = plainLength;
  // A byte-order mark or UTF-16 bytes outrank what the declaration names: a declaration that lies
  // about the family of its own bytes cannot be right, and would make every character wrong.
  const char* encoding = vekSensedEncoding(text, length);
  if (modelConverter != nullptr || text == nullptr) {
    text = getPMMLText();
    length = text != nullptr ? static_cast<size_t>(VEKModelContainer::getPMMLLength()) : 0;
    encoding = "UTF-16BE"; // stored text is UTF-16BE whatever its declaration names
  }
  if (text == nullptr)
    return vekModelRaise(this, 1817);
  UConverter* callConverter = getConverter();
  if (callConverter == nullptr)
    return vekModelRaise(this, 1803, getCodepage().c_str());
  init();
  short rc = 0;
  VEKLocale locale = getLocale();
  std::unique_ptr<VEKPMMLHeaderScanner> scanner(new (std::nothrow) VEKPMMLHeaderScanner(rc, callConverter, &locale));
  if (!scanner)
    return vekModelRaise(this, 1814);
  if (rc < 0) {
    synchronizeWithKernelError();
    return -2;
  }
  vekModelTrace(4, "START parsing PMML");
  vekScanPMMLHeader(*scanner, text, length, encoding);
  info.assign(scanner->info);
  headerInfoComplete = 1;
  const VEKString failure = scanner->failure;
  scanner.reset();
  vekModelTrace(4, "END parsing PMML");

  if (info.status >= 0 && (info.pmmlVersion != VEK_PMML_VERSION_NOT_FOUND || modelConverter == nullptr)) {
    if (modelConverter == nullptr) {
      const char* sensed = vekSensedEncoding(text, length);
      VEKString declared = sensed != nullptr ? VEKString(sensed) : vekDeclaredEncoding(text, length);
      if (!declared.empty()) {
        headerInfoComplete = 0; // scanned again from the converted text
        if (vekModelTraceActive(4))
          vekModelTrace(4, std::string("Found encoding string in document header ") + declared.c_str());
        modelConverter = createConverter(declared, 0);
        if (modelConverter == nullptr)
          return vekModelRaise(this, 1803, declared.c_str());
        if (sensed == nullptr && ucnv_getMinCharSize(modelConverter) > 1) {
          // A declaration read one byte per character cannot be in the wider encoding it names.
          vekModelTrace(4, "the declared encoding does not fit the bytes, finally try UTF-8");
          deleteConverter(modelConverter);
          modelConverter = createConverter("UTF-8", 0);
          if (modelConverter == nullptr)
            return vekModelRaise(this, 1803, "UTF-8");
        }
      }
    }
    if (info.modelName && !hasName())
      setName(*info.modelName, *callConverter);
    if (info.modelType != 0)
      setModelType(static_cast<int16_t>(info.modelType));
    return 0;
  }
  if (info.status == -3)
    return vekModelRaise(this, 1802, "unknown");
  if (info.status == -2) {
    synchronizeWithKernelError();
    return -2;
  }
  // The parser's reason goes with the message: without it a refusal cannot be told from another.
  // A document that parsed without a fault and still gave no PMML header is well-formed XML of another kind.
  if (failure.empty() && info.status >= 0)
    return vekModelRaise(this, 1830,
                         "the document is well-formed XML but not PMML (its root element is no PMML element)");
  return vekModelRaise(this, 1830, failure.empty() ? "no reason given" : failure.c_str());
}

void VEKHeadedModel::takeHeaderNameAndType() {
  // Until the first scan, name and type are those of the stored header.
  if (hasName())
    info.modelName.reset(new VEKString(VEKModelContainer::getName()));
  info.modelType = getModelType();
}
