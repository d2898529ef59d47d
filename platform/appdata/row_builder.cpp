// Row documents: writing, appending and the check of documents from outside. The check follows the
// grammar the single-record feeder reads and refuses everything else, so that no declaration, entity
// or other markup ever reaches a reader of the document.
#include "platform/appdata/row_builder.h"
#include "platform/orx/shortest_real.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace appdata {
namespace {

const char kRowStart[] = "<row>";
const char kRowEnd[] = "</row>";

// The five characters a name or value cannot hold as they are.
struct Specials {
  bool set[256] = {};
  constexpr Specials() { set['&'] = set['<'] = set['>'] = set['"'] = set['\''] = true; }
};
constexpr Specials kSpecials;

// Appends text with the five special characters escaped; runs without one are appended whole.
void escapeInto(std::string_view text, std::string& out) {
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!kSpecials.set[static_cast<unsigned char>(text[i])])
      continue;
    const char* entity;
    switch (text[i]) {
    case '&': entity = "&amp;"; break;
    case '<': entity = "&lt;"; break;
    case '>': entity = "&gt;"; break;
    case '"': entity = "&quot;"; break;
    case '\'': entity = "&apos;"; break;
    default: continue;
    }
    out.append(text.data() + start, i - start);
    out += entity;
    start = i + 1;
  }
  out.append(text.data() + start, text.size() - start);
}

// Whether text holds one of the five special characters.
bool hasSpecial(std::string_view text) {
  for (char c : text)
    if (kSpecials.set[static_cast<unsigned char>(c)])
      return true;
  return false;
}


bool fail(RowStatus& status, const std::string& message) {
  status.sqlstate = "22018";
  status.message = message;
  return false;
}

// The characters that end or break the character data of a value: markup, entity references, a zero
// byte and the closing quote of an attribute.
struct Marks {
  bool set[256] = {};
  constexpr Marks() { set['<'] = set['&'] = set[0] = set['"'] = true; }
  constexpr bool operator[](unsigned char c) const { return set[c]; }
};
constexpr Marks kMarks;

// A reader of the row grammar over one text.
class Checker {
public:
  explicit Checker(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  bool document(RowStatus& status) {
    blanks();
    if (take("<row/>")) {
      blanks();
      return p_ == end_ || fail(status, "The row document has text after its end.");
    }
    bool wrapped = take(kRowStart);
    for (;;) {
      blanks();
      if (wrapped && take(kRowEnd)) {
        blanks();
        return p_ == end_ || fail(status, "The row document has text after its end.");
      }
      if (!wrapped && p_ == end_)
        return true;
      if (!column(status))
        return false;
    }
  }

private:
  bool column(RowStatus& status) {
    if (!take("<column"))
      return fail(status, "The row document holds something that is not a column element.");
    bool named = false;
    for (;;) {
      blanks();
      if (take("/>"))
        return named || fail(status, "A column element of the row document has no name.");
      if (take(">"))
        break;
      const char* attribute = p_;
      // The attribute word: ASCII letters (both names are such words, so any other byte ends the word
      // and the attribute fails below just as it would as part of the word).
      while (p_ < end_ && ((*p_ >= 'a' && *p_ <= 'z') || (*p_ >= 'A' && *p_ <= 'Z')))
        ++p_;
      const std::string_view word(attribute, static_cast<size_t>(p_ - attribute));
      blanks();
      if ((word != "name" && word != "null") || !take("="))
        return fail(status, "A column element of the row document has an attribute other than name and null.");
      blanks();
      if (!take("\""))
        return fail(status, "An attribute value of the row document is not in double quotes.");
      if (!text('"', status))
        return false;
      ++p_;
      named = named || word == "name";
    }
    if (!named)
      return fail(status, "A column element of the row document has no name.");
    if (!text('<', status))
      return false;
    if (!take("</column"))
      return fail(status, "A column element of the row document holds markup.");
    blanks();
    return take(">") || fail(status, "A column end tag of the row document is not closed.");
  }

  // Character data up to (not including) stop: only the five entity references, no markup.
  bool text(char stop, RowStatus& status) {
    static const char* const entities[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"};
    while (p_ < end_ && *p_ != stop) {
      // Plain characters in one tight run: only these four can end or break the text.
      while (p_ < end_ && !kMarks[static_cast<unsigned char>(*p_)])
        ++p_;
      if (p_ == end_ || *p_ == stop)
        break;
      if (*p_ == '<' || *p_ == 0)
        return fail(status, "A value of the row document holds markup.");
      if (*p_ == '&') {
        bool known = false;
        for (const char* e : entities)
          known = known || take(e);
        if (!known)
          return fail(status, "A value of the row document holds an entity reference other than the five "
                              "predefined ones.");
        continue;
      }
      ++p_;
    }
    return p_ < end_ || fail(status, "The row document ends inside an element.");
  }

  void blanks() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\r' || *p_ == '\n'))
      ++p_;
  }

  template <size_t N>
  bool take(const char (&s)[N]) {
    return take(s, N - 1);
  }
  bool take(const char* s) { return take(s, std::strlen(s)); }
  bool take(const char* s, size_t n) {
    if (static_cast<size_t>(end_ - p_) < n || std::memcmp(p_, s, n) != 0)
      return false;
    p_ += n;
    return true;
  }

  const char* p_;
  const char* end_;
};

// The bytes that end a name or value of the written form: markup, entity references, the quote and the
// zero byte.
struct WrittenStops {
  bool set[256] = {};
  constexpr WrittenStops() { set['<'] = set['&'] = set['"'] = set[0] = true; }
};
constexpr WrittenStops kWrittenStops;

// Whether text is a row document exactly as appendColumnElement writes one with nothing escaped:
// "<row>", column elements "<column name=\"N\">V</column>" or "<column name=\"N\" null=\"true\"/>"
// whose N and V hold none of the stops, "</row>". Each such text is a row document (the grammar
// reader takes it as it stands); any other text, escaped or spaced ones included, goes to that reader.
bool isPlainWrittenDocument(std::string_view text) {
  static constexpr std::string_view start = "<row>", end = "</row>", head = "<column name=\"", open = "\">",
                                    close = "</column>", missing = "\" null=\"true\"/>";
  const char* const last = text.data() + text.size();
  auto at = [last](const char* p, std::string_view token) {
    return static_cast<size_t>(last - p) >= token.size() && std::memcmp(p, token.data(), token.size()) == 0;
  };
  auto plainRun = [last](const char* p) {
    while (p < last && !kWrittenStops.set[static_cast<unsigned char>(*p)])
      ++p;
    return p;
  };
  const char* p = text.data();
  if (!at(p, start))
    return false;
  for (p += start.size();;) {
    if (at(p, end))
      return p + end.size() == last;
    if (!at(p, head))
      return false;
    p = plainRun(p + head.size());
    if (at(p, open)) {
      p = plainRun(p + open.size());
      if (!at(p, close))
        return false;
      p += close.size();
    } else if (at(p, missing)) {
      p += missing.size();
    } else {
      return false;
    }
  }
}

// The first byte at or after text that is the zero byte or one of the five special characters. The
// SSE2 form reads the aligned sixteen-byte blocks that hold the text: such a block never reaches into
// another page, so the bytes read behind the terminator are always readable (they are never used).
#if defined(__SSE2__)
// The bits of the bytes of the aligned block at that are the zero byte or a special character.
__attribute__((no_sanitize_address)) inline unsigned specialsOrEndIn(const char* at) {
  // '<' and '>' differ only in bit 1, '"' and '&' only in bit 2: four comparisons find all six bytes.
  const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(at));
  const __m128i angles = _mm_cmpeq_epi8(_mm_or_si128(b, _mm_set1_epi8(2)), _mm_set1_epi8('>'));
  const __m128i quoteAmp = _mm_cmpeq_epi8(_mm_or_si128(b, _mm_set1_epi8(4)), _mm_set1_epi8('&'));
  const __m128i apostrophe = _mm_cmpeq_epi8(b, _mm_set1_epi8('\''));
  const __m128i zero = _mm_cmpeq_epi8(b, _mm_setzero_si128());
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(angles, quoteAmp), _mm_or_si128(apostrophe, zero))));
}

const char* firstSpecialOrEnd(const char* text) {
  const uintptr_t offset = reinterpret_cast<uintptr_t>(text) & 15;
  const char* block = text - offset;
  // The bytes of the first block before the text are not the text's.
  unsigned mask = specialsOrEndIn(block) >> offset << offset;
  while (mask == 0) {
    block += 16;
    mask = specialsOrEndIn(block);
  }
  return block + __builtin_ctz(mask);
}
#else
// The five special characters and the zero byte that ends a text handed in by address.
struct SpecialsOrEnd {
  bool set[256] = {};
  constexpr SpecialsOrEnd() { set['&'] = set['<'] = set['>'] = set['"'] = set['\''] = set[0] = true; }
};
constexpr SpecialsOrEnd kSpecialsOrEnd;

const char* firstSpecialOrEnd(const char* text) {
  while (!kSpecialsOrEnd.set[static_cast<unsigned char>(*text)])
    ++text;
  return text;
}
#endif

// Copies piece to p. Names, values and tags are a few bytes long: up to sixteen go as two moves that
// may overlap, which costs less than the call of the library's copy.
inline void putPiece(char* p, std::string_view piece) {
  const char* s = piece.data();
  const size_t n = piece.size();
  if (n >= 8 && n <= 16) {
    uint64_t first, last;
    std::memcpy(&first, s, 8);
    std::memcpy(&last, s + n - 8, 8);
    std::memcpy(p, &first, 8);
    std::memcpy(p + n - 8, &last, 8);
  } else if (n >= 4 && n < 8) {
    uint32_t first, last;
    std::memcpy(&first, s, 4);
    std::memcpy(&last, s + n - 4, 4);
    std::memcpy(p, &first, 4);
    std::memcpy(p + n - 4, &last, 4);
  } else if (n > 16) {
    std::memcpy(p, s, n);
  } else {
    for (size_t i = 0; i < n; ++i) // an empty view may have no data to copy from
      p[i] = s[i];
  }
}

} // namespace

std::string columnElement(const std::string& name, const std::string* value) {
  std::string out;
  std::string_view text = value != nullptr ? std::string_view(*value) : std::string_view();
  appendColumnElement(name, value != nullptr ? &text : nullptr, out);
  return out;
}

void scanText(const char* text, ScannedText& scanned) {
  const char* p = firstSpecialOrEnd(text);
  scanned.special = *p != '\0';
  // After a special character the rest is only measured.
  scanned.text = std::string_view(text, static_cast<size_t>(p - text) + (scanned.special ? std::strlen(p) : 0));
}

void appendColumnElement(std::string_view name, const std::string_view* value, std::string& out, std::string_view after) {
  const ScannedText scannedName{name, hasSpecial(name)};
  if (value == nullptr) {
    appendColumnElement(scannedName, nullptr, out, after);
    return;
  }
  const ScannedText scannedValue{*value, hasSpecial(*value)};
  appendColumnElement(scannedName, &scannedValue, out, after);
}

namespace {

constexpr std::string_view kColumnHead = "<column name=\"", kMissingTail = "\" null=\"true\"/>", kValueOpen = "\">",
                           kColumnClose = "</column>";

// Whether the element of name and value needs nothing escaped (the common case).
bool plain(const ScannedText& name, const ScannedText* value) {
  return !name.special && (value == nullptr || !value->special);
}

// The size of the plain element of name and value followed by after.
size_t plainSize(const ScannedText& name, const ScannedText* value, std::string_view after) {
  return kColumnHead.size() + name.text.size() +
         (value == nullptr ? kMissingTail.size() : kValueOpen.size() + value->text.size() + kColumnClose.size()) +
         after.size();
}

// Writes the plain element of name and value followed by after at p, in its pieces.
void writePlain(char* p, const ScannedText& name, const ScannedText* value, std::string_view after) {
  auto put = [&p](std::string_view piece) {
    putPiece(p, piece);
    p += piece.size();
  };
  put(kColumnHead);
  put(name.text);
  if (value == nullptr) {
    put(kMissingTail);
  } else {
    put(kValueOpen);
    put(value->text);
    put(kColumnClose);
  }
  put(after);
}

// Writes the plain element of name and value followed by the end tag of the row at p: the tags as
// moves of their known sizes, the name and value as putBytes.
[[gnu::always_inline]] inline void writePlainBeforeRowEnd(char* p, const ScannedText& name, const ScannedText* value) {
  using built_detail::kValueTail;
  using built_detail::putBytes;
  static constexpr char kMissingEnd[] = "\" null=\"true\"/></row>";
  std::memcpy(p, kColumnHead.data(), kColumnHead.size());
  p += kColumnHead.size();
  putBytes(p, name.text.data(), name.text.size());
  p += name.text.size();
  if (value == nullptr) {
    std::memcpy(p, kMissingEnd, sizeof kMissingEnd - 1);
    return;
  }
  std::memcpy(p, kValueOpen.data(), kValueOpen.size());
  p += kValueOpen.size();
  putBytes(p, value->text.data(), value->text.size());
  p += value->text.size();
  std::memcpy(p, kValueTail, sizeof kValueTail - 1);
}

} // namespace

void appendColumnElement(const ScannedText& name, const ScannedText* value, std::string& out, std::string_view after) {
  if (plain(name, value)) {
    // An element of the usual size is put together on the stack and appended in one piece (growing the
    // string first fills the new room before it is written); a longer one is written in place.
    const size_t size = plainSize(name, value, after);
    char local[256];
    if (size <= sizeof local) {
      writePlain(local, name, value, after);
      out.append(local, size);
    } else {
      const size_t at = out.size();
      out.resize(at + size);
      writePlain(&out[at], name, value, after);
    }
    return;
  }
  out += kColumnHead;
  escapeInto(name.text, out);
  if (value == nullptr) {
    out += kMissingTail;
  } else {
    out += kValueOpen;
    escapeInto(value->text, out);
    out += kColumnClose;
  }
  out += after;
}

void appendColumnElement(const ScannedText& name, const ScannedText* value, DocumentBuffer& out,
                         std::string_view after) {
  if (plain(name, value)) {
    const size_t size = plainSize(name, value, after);
    writePlain(out.extend(size), name, value, after);
    return;
  }
  std::string escaped;
  appendColumnElement(name, value, escaped, after);
  std::memcpy(out.extend(escaped.size()), escaped.data(), escaped.size());
}

void DocumentBuffer::assign(std::string_view text) {
  clear();
  if (!text.empty())
    std::memcpy(extend(text.size()), text.data(), text.size());
}

void DocumentBuffer::grow(size_t n) {
  // Doubling keeps the copies of a document that grows column by column few.
  const size_t needed = size_ + n;
  const size_t capacity = std::max(needed, std::max<size_t>(2 * capacity_, 256));
  std::unique_ptr<char[]> larger(new char[capacity]);
  if (size_ != 0)
    std::memcpy(larger.get(), data_.get(), size_);
  data_ = std::move(larger);
  capacity_ = capacity;
}

bool numberText(double value, std::string& text) {
  char buffer[32];
  size_t size = 0;
  if (!numberText(value, buffer, size))
    return false;
  text.assign(buffer, size);
  return true;
}


bool openDocument(std::string_view document, std::string& out, RowStatus& status) {
  if (document.empty()) {
    out += kRowStart;
    return true;
  }
  if (!checkRowDocument(document, status))
    return false;
  const char* blanks = " \t\r\n";
  std::string_view body = document.substr(0, document.find_last_not_of(blanks) + 1);
  body.remove_prefix(std::min(body.size(), body.find_first_not_of(blanks)));
  if (body.empty() || body == "<row/>") {
    out += kRowStart;
  } else if (body.compare(0, 4, "<row") == 0) {
    out.append(body.data(), body.size() - kRowEndTag.size());
  } else {
    out += kRowStart;
    out.append(body.data(), body.size());
  }
  return true;
}

bool appendColumn(const std::string& document, const std::string& column, std::string& out, RowStatus& status) {
  out.clear();
  if (!openDocument(document, out, status))
    return false;
  out += column;
  out += kRowEndTag;
  return true;
}

bool checkRowDocument(const std::string& text, RowStatus& status) {
  return checkRowDocument(std::string_view(text), status);
}

bool checkRowDocument(std::string_view text, RowStatus& status) {
  if (isPlainWrittenDocument(text))
    return true;
  if (text.find('\0') != std::string_view::npos)
    return fail(status, "The row document holds a zero byte.");
  return Checker(text).document(status);
}

void BuiltDocument::start() {
  clear();
  bytes.assign("<row></row>");
  indexed = true;
}

void BuiltDocument::addOther(const ScannedText& name, const ScannedText* value, const double* number) {
  bytes.shrink(kRowEndTag.size());
  const size_t start = bytes.size();
  const bool isPlain = plain(name, value);
  if (isPlain)
    writePlainBeforeRowEnd(bytes.extend(plainSize(name, value, kRowEndTag)), name, value);
  else
    appendColumnElement(name, value, bytes, kRowEndTag);
  if (indexed)
    indexAdded(start, name, value != nullptr && isPlain ? value : nullptr, number);
}

const VEKBuiltRowIndex* BuiltDocument::index(VEKBuiltRowIndex& room) const {
  if (!indexed)
    return nullptr;
  room.version = kVEKBuiltRowIndexVersion;
  room.count = static_cast<uint32_t>(elements.size());
  room.elements = elements.data();
  return &room;
}

bool BuiltDocuments::contains(std::string_view document) const {
  return const_cast<BuiltDocuments*>(this)->find(document) != nullptr;
}

void BuiltDocuments::remember(std::string_view document) { fresh().assign(document); }

BuiltDocument* BuiltDocuments::find(std::string_view document) {
  // Newest first: the document that comes back is most often the one built last.
  for (size_t age = 1; age <= kKept; ++age) {
    BuiltDocument& built = documents_[(next_ + kKept - age) % kKept];
    const std::string_view bytes = built.bytes.view();
    if (bytes.size() == document.size() && !bytes.empty() &&
        std::memcmp(bytes.data(), document.data(), bytes.size()) == 0)
      return &built;
  }
  return nullptr;
}

BuiltDocument& BuiltDocuments::againOlder(BuiltDocument& document) {
  const std::string_view bytes = document.bytes.view();
  for (size_t age = 1; age <= kKept; ++age) {
    BuiltDocument& built = documents_[(next_ + kKept - age) % kKept];
    if (&built == &document)
      break;
    const std::string_view other = built.bytes.view();
    if (other.size() == bytes.size() && std::memcmp(other.data(), bytes.data(), bytes.size()) == 0)
      return built;
  }
  return document;
}

BuiltDocument& BuiltDocuments::fresh() {
  BuiltDocument& room = documents_[next_];
  next_ = (next_ + 1) % kKept;
  room.clear();
  return room;
}

} // namespace appdata
