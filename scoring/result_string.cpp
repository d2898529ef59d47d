// Result strings: the writers of the three result records and the readers of the result functions.
// The readers never read past the given length or the first NUL, whichever comes first.
#include "scoring/result_string.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "common/code_page.h"
#include "common/number_text.h"
#include "scoring/result_string_number.h"

namespace {

constexpr size_t kClassSize = 81;
constexpr size_t kClusterSize = 299;
constexpr size_t kQualitySize = 63;
constexpr size_t kValueSize = 155;

// The room a result string is written into before it is cut to its length: every element at its
// longest, and the room of one number text more (its writer puts a NUL after the digits).
constexpr size_t kNumberSlack = kVEKResultRealTextRoom;

// The tags are literals: their lengths are known where they are written, so every tag is a few
// stores instead of a call to copy a measured text.
template <size_t N>
char* putOpen(char* p, const char (&tag)[N]) {
  *p++ = '<';
  std::memcpy(p, tag, N - 1);
  p += N - 1;
  *p++ = '>';
  return p;
}

template <size_t N>
char* putClose(char* p, const char (&tag)[N]) {
  *p++ = '<';
  *p++ = '/';
  std::memcpy(p, tag, N - 1);
  p += N - 1;
  *p++ = '>';
  return p;
}

// "<tag>text</tag>" at p; its end.
template <size_t N>
char* putElement(char* p, const char (&tag)[N], std::string_view text) {
  p = putOpen(p, tag);
  std::memcpy(p, text.data(), text.size());
  return putClose(p + text.size(), tag);
}

// The 16-digit text of v at p (from texts when given); its end. A text from texts is copied as one
// block of kNumberCopy bytes, whatever its length: the room of a result string ends with the room of
// a number text, so the bytes past the digits land in room that what follows overwrites or that is
// cut off.
constexpr size_t kNumberCopy = 24;
static_assert(kNumberCopy <= kVEKResultRealTextRoom, "a block copy stays within a number text's room");
char* putReal(char* p, double v, VEKResultNumberTexts* texts) {
  if (texts == nullptr)
    return p + vekResultRealText(v, p);
  size_t length = 0;
  const char* digits = texts->text(v, length);
  std::memcpy(p, digits, kNumberCopy);
  return p + length;
}

template <size_t N>
char* putRealElement(char* p, const char (&tag)[N], double v, VEKResultNumberTexts* texts) {
  return putClose(putReal(putOpen(p, tag), v, texts), tag);
}

// The decimal text of v as "%ld" writes it (at most 20 characters) at p; its end.
char* putInt(char* p, long v) { return std::to_chars(p, p + 24, v).ptr; }

template <size_t N>
char* putIntElement(char* p, const char (&tag)[N], long v) {
  return putClose(putInt(putOpen(p, tag), v), tag);
}

// Writes a result string into out: write fills room bytes from their start and returns the end, and
// out receives what was written. A result string is written for every scored row: one that fits
// kLocalRoom is written on the stack and copied once into out, whose room is kept from row to row
// (resizing out to the room and back would clear the room on every row); a longer one is written in
// out itself.
constexpr size_t kLocalRoom = 512;
template <class Write>
void writeInto(std::string& out, size_t room, Write write) {
  if (room <= kLocalRoom) {
    char local[kLocalRoom];
    out.assign(local, static_cast<size_t>(write(local) - local));
    return;
  }
  out.resize(room);
  char* start = &out[0];
  out.resize(static_cast<size_t>(write(start) - start));
}

void classText(const VEKModelPredictedClass* r, std::string& out, VEKResultNumberTexts* texts = nullptr) {
  out.clear();
  if (r == nullptr)
    return;
  const std::string_view id = r->classIdSet && r->classId ? r->classId : "";
  writeInto(out, kClassSize + id.size() + kNumberSlack, [r, id, texts](char* p) {
    if (r->classIdSet)
      p = putElement(p, "ClassId", id);
    if (r->confidenceSet)
      p = putRealElement(p, "Confidence", r->confidence, texts);
    return p;
  });
}

std::string classText(const VEKModelPredictedClass* r) {
  std::string out;
  classText(r, out);
  return out;
}

void clusterText(const VEKModelAssignedCluster* r, std::string& out, VEKResultNumberTexts* texts = nullptr) {
  out.clear();
  if (r == nullptr)
    return;
  writeInto(out, kClusterSize + kQualitySize * r->qualities.size() + kNumberSlack, [r, texts](char* p) {
    if (r->clusterId1Set)
      p = putIntElement(p, "ClusID1", r->clusterId1);
    if (r->score1Set)
      p = putRealElement(p, "Score1", r->score1, texts);
    if (r->clusterId2Set)
      p = putIntElement(p, "ClusID2", r->clusterId2);
    if (r->score2Set)
      p = putRealElement(p, "Score2", r->score2, texts);
    if (r->confidenceSet)
      p = putRealElement(p, "Conf", r->confidence, texts);
    if (r->quality1Set)
      p = putRealElement(p, "Q1", r->quality1, texts);
    for (const auto& q : r->qualities) {
      static constexpr char open[] = "<Qn ID=\"";
      std::memcpy(p, open, sizeof open - 1);
      p = putInt(p + sizeof open - 1, q.first);
      *p++ = '"';
      *p++ = '>';
      p = putClose(putReal(p, q.second, texts), "Qn");
    }
    return p;
  });
}

std::string clusterText(const VEKModelAssignedCluster* r) {
  std::string out;
  clusterText(r, out);
  return out;
}

std::string valueText(const VEKModelPredictedValue* r) {
  std::string out;
  if (r == nullptr)
    return out;
  // Each of the four elements takes at most 64 characters.
  writeInto(out, 4 * 64 + kNumberSlack, [r](char* p) {
    if (r->predictedValueSet)
      p = putRealElement(p, "predVal", r->predictedValue, nullptr);
    if (r->lowerQuantileSet)
      p = putRealElement(p, "loQLabel", r->lowerQuantile, nullptr);
    if (r->upperQuantileSet)
      p = putRealElement(p, "hiQLabel", r->upperQuantile, nullptr);
    if (r->regionIdSet)
      p = putIntElement(p, "RegionID", r->regionId);
    return p;
  });
  return out;
}

// A new buffer of at least size bytes holding text.
char* allocated(const std::string& text, size_t size) {
  char* buffer = new char[std::max(size, text.size() + 1)];
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return buffer;
}

// text into a buffer of size bytes (cut when it would not fit).
char* into(const std::string& text, char* buffer, size_t size) {
  if (buffer == nullptr)
    return nullptr;
  size_t n = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
  return buffer;
}

// A NUL-terminated copy of an element's content for the number readers: on the stack for the
// numbers a result string holds, on the heap for anything longer.
class ContentCopy {
public:
  ContentCopy(const char* content, long count) {
    const size_t n = static_cast<size_t>(count);
    char* target = local_;
    if (n >= sizeof local_) {
      heap_.assign(content, n);
      text_ = &heap_[0];
      return;
    }
    std::memcpy(target, content, n);
    target[n] = 0;
    text_ = target;
  }
  ContentCopy(const ContentCopy&) = delete;
  ContentCopy& operator=(const ContentCopy&) = delete;
  char* text() { return text_; }

private:
  char local_[64];
  std::string heap_;
  char* text_;
};

} // namespace

char* vekModelPredictedClassSerialize(const VEKModelPredictedClass* record) {
  size_t size = kClassSize + (record && record->classIdSet && record->classId ? std::strlen(record->classId) : 0);
  return allocated(classText(record), size);
}

char* vekModelPredictedClassSerializeInto(const VEKModelPredictedClass* record, char* buffer) {
  size_t size = kClassSize + (record && record->classIdSet && record->classId ? std::strlen(record->classId) : 0);
  return into(classText(record), buffer, size);
}

char* vekModelAssignedClusterSerialize(const VEKModelAssignedCluster* record) {
  size_t size = kClusterSize + kQualitySize * (record ? record->qualities.size() : 0);
  return allocated(clusterText(record), size);
}

char* vekModelAssignedClusterSerializeInto(const VEKModelAssignedCluster* record, char* buffer) {
  size_t size = kClusterSize + kQualitySize * (record ? record->qualities.size() : 0);
  return into(clusterText(record), buffer, size);
}

char* vekModelPredictedValueSerialize(const VEKModelPredictedValue* record) {
  return allocated(valueText(record), kValueSize);
}

char* vekModelPredictedValueSerializeInto(const VEKModelPredictedValue* record, char* buffer) {
  return into(valueText(record), buffer, kValueSize);
}

void vekModelPredictedClassWrite(const VEKModelPredictedClass* record, std::string& out) { classText(record, out); }

void vekModelAssignedClusterWrite(const VEKModelAssignedCluster* record, std::string& out) { clusterText(record, out); }

void vekModelPredictedClassWrite(const VEKModelPredictedClass* record, std::string& out, VEKResultNumberTexts& texts) {
  classText(record, out, &texts);
}

void vekModelAssignedClusterWrite(const VEKModelAssignedCluster* record, std::string& out,
                                  VEKResultNumberTexts& texts) {
  clusterText(record, out, &texts);
}

const char* VEKResultNumberTexts::text(double v, size_t& length) {
  static_assert(sizeof Entry::text >= kVEKResultRealTextRoom, "an entry holds any number text");
  uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  static_assert(kEntries == 64, "the slot is the top six bits of the mixed bits");
  Entry& entry = entries_[(bits * 0x9E3779B97F4A7C15ull) >> 58];
  if (!entry.used || entry.bits != bits) {
    entry.length = static_cast<unsigned char>(vekResultRealText(v, entry.text));
    entry.bits = bits;
    entry.used = true;
  }
  length = entry.length;
  return entry.text;
}

namespace {

// Where a text read by the readers ends: at a given end or its first NUL before it (ToEnd), or at
// its first NUL alone (ToNul), which spares the result functions a pass over the whole text only to
// learn its length.
struct ToEnd {
  const char* end;
  // The first c from p on, or null.
  const char* find(const char* p, char c) const {
    return p < end ? static_cast<const char*>(std::memchr(p, c, static_cast<size_t>(end - p))) : nullptr;
  }
  // The first occurrence of the n characters of s from p on, or null.
  const char* search(const char* p, const char* s, size_t n) const {
    return p < end ? static_cast<const char*>(memmem(p, static_cast<size_t>(end - p), s, n)) : nullptr;
  }
  bool inside(const char* p) const { return p < end; }
  const char* last(const char*) const { return end; }
};
struct ToNul {
  const char* find(const char* p, char c) const { return std::strchr(p, c); }
  // The texts read here are short results of a few elements, and s begins with the '<' of a tag: each
  // '<' is compared with s where it stands, which costs less than a general search sets up.
  const char* search(const char* p, const char* s, size_t n) const {
    for (; (p = std::strchr(p, s[0])) != nullptr; ++p) {
      size_t i = 1;
      while (i < n && p[i] == s[i])  // the NUL of the text differs from every character of s
        ++i;
      if (i == n)
        return p;
    }
    return nullptr;
  }
  bool inside(const char*) const { return true; }  // the NUL itself stops every comparison
  const char* last(const char* p) const { return p + std::strlen(p); }
};

ToEnd toEnd(const char* text, long length) {
  const void* nul = std::memchr(text, 0, static_cast<size_t>(length));
  return ToEnd{nul ? static_cast<const char*>(nul) : text + length};
}

// True when the characters from p (within the text) begin with s.
template <class Bound>
bool startsWith(const char* p, const Bound& bound, const char* s) {
  for (; *s; ++s, ++p)
    if (!bound.inside(p) || *p != *s)
      return false;
  return true;
}

// vekXmlFindElem within the text from text on. The first '<' that tag follows is the first place of
// "<tag": the elements before the one asked for are passed over by the runtime's search for it.
template <class Bound>
const char* findElement(const char* text, const Bound& bound, const char* tag, long& count) {
  const size_t tagLength = std::strlen(tag);
  char shortStart[64];
  std::string longStart;
  const char* start = shortStart;
  if (tagLength + 2 <= sizeof shortStart) {
    shortStart[0] = '<';
    std::memcpy(shortStart + 1, tag, tagLength + 1);
  } else {
    longStart = std::string("<") + tag;
    start = longStart.c_str();
  }
  for (const char* p = text; (p = bound.search(p, start, tagLength + 1)) != nullptr; ++p) {
    const char* after = p + 1 + tagLength;
    char next = bound.inside(after) ? *after : 0;
    if (next != 0 && next != ' ' && next != '/' && next != '>')
      continue;
    const char* close = bound.find(after, '>');
    count = static_cast<long>((close ? close + 1 : bound.last(after)) - p);
    return p;
  }
  return nullptr;
}

template <class Bound>
const char* findContent(const char* text, const Bound& bound, const char* tag, long& count, const char* endTag) {
  long startCount = 0;
  const char* start = findElement(text, bound, tag, startCount);
  if (start == nullptr)
    return nullptr;
  if (startCount >= 2 && start[startCount - 1] == '>' && start[startCount - 2] == '/')
    return nullptr;  // an empty element has no content
  if (endTag == nullptr)
    endTag = tag;
  const char* content = start + startCount;
  int depth = 0;
  const char* p = content;
  for (; (p = bound.find(p, '<')) != nullptr; ++p) {
    if (bound.inside(p + 1) && p[1] == '/' && startsWith(p + 2, bound, endTag)) {
      if (depth == 0)
        break;
      --depth;
    } else if (startsWith(p + 1, bound, endTag)) {
      ++depth;
    }
  }
  count = static_cast<long>((p != nullptr ? p : bound.last(content)) - content);
  return content;
}

} // namespace

const char* vekXmlFindElem(const char* text, long length, const char* tag, long& count) {
  count = 0;
  if (text == nullptr || tag == nullptr || length == 0)
    return nullptr;
  return length < 0 ? findElement(text, ToNul{}, tag, count) : findElement(text, toEnd(text, length), tag, count);
}

const char* vekXmlFindContent(const char* text, long length, const char* tag, long& count, const char* endTag) {
  count = 0;
  if (text == nullptr || tag == nullptr || length == 0)
    return nullptr;
  return length < 0 ? findContent(text, ToNul{}, tag, count, endTag)
                    : findContent(text, toEnd(text, length), tag, count, endTag);
}

namespace {

// The content as a double or an integer when it is the plain text a writer makes of one: then the
// value the general readers would give, without a copy of the content or the runtime's parsers; false
// for anything else, which the general readers decide.
bool plainReal(const char* content, long count, double& value) {
  const char* end = content + count;
  const char* p = content + (*content == '-' ? 1 : 0);
  const auto digit = [end](const char* q) { return q < end && *q >= '0' && *q <= '9'; };
  if (!digit(p) && !(p < end && *p == '.' && digit(p + 1)))
    return false;
  double read = 0;
  const std::from_chars_result r = std::from_chars(content, end, read, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != end || !std::isfinite(read))
    return false;
  value = read;
  return true;
}

bool plainInteger(const char* content, long count, long& value) {
  const bool negative = *content == '-';
  const char* p = content + (negative ? 1 : 0);
  const char* end = content + count;
  // Nine digits at most: every such number lies within the range of the integer results.
  if (p == end || end - p > 9)
    return false;
  long v = 0;
  for (; p < end; ++p) {
    if (*p < '0' || *p > '9')
      return false;
    v = v * 10 + (*p - '0');
  }
  value = negative ? -v : v;
  return true;
}

} // namespace

char* vekModelGetResultElemStr(const char* tag, const char* text, long length, char* buffer) {
  long count = 0;
  const char* content = vekXmlFindContent(text, length, tag, count);
  if (content == nullptr)
    count = 0;
  if (buffer == nullptr)
    buffer = new char[count + 1];
  if (count > 0)
    std::memcpy(buffer, content, static_cast<size_t>(count));
  buffer[count] = 0;
  return buffer;
}

double vekModelGetResultElemDouble(const char* tag, const char* text, long length, int& notFound,
                                   const char* endTag) {
  long count = 0;
  const char* content = vekXmlFindContent(text, length, tag, count, endTag);
  notFound = 1;
  if (content == nullptr)
    return 0;
  if (count == 0)
    return 0;
  double value = 0;
  if (plainReal(content, count, value)) {
    notFound = 0;
    return value;
  }
  ContentCopy copy(content, count);
  int ok = 0;
  value = vekStringToRealC(copy.text(), ok);
  if (!ok)
    return 0;
  notFound = 0;
  return value;
}

long vekModelGetResultElemInt(const char* tag, const char* text, long length, int& notFound) {
  long count = 0;
  const char* content = vekXmlFindContent(text, length, tag, count);
  notFound = 1;
  if (content == nullptr)
    return 0;
  if (count == 0)
    return 0;
  long value = 0;
  if (plainInteger(content, count, value)) {
    notFound = 0;
    return value;
  }
  ContentCopy copy(content, count);
  int ok = 0;
  value = vekStringToInteger(copy.text(), ok);
  if (!ok)
    return 0;
  notFound = 0;
  return value;
}

void vekModelGenericResultElemStr(const char* tag, const char* text, long length, char* value, long capacity,
                                  const short* inIndicator, short* outIndicator) {
  value[0] = 0;
  *outIndicator = -1;
  if (*inIndicator == -1)
    return;
  long count = 0;
  const char* content = vekXmlFindContent(text, length, tag, count);
  if (content == nullptr)
    return;
  size_t n = vekCutEnd(content, static_cast<size_t>(count), static_cast<size_t>(capacity), true);
  std::memcpy(value, content, n);
  value[n] = 0;
  *outIndicator = 0;
}

void vekModelGenericResultElemReal(const char* tag, const char* text, long length, float* value,
                                   const short* inIndicator, short* outIndicator) {
  double v = 0;
  vekModelGenericResultElemDouble(tag, text, length, &v, inIndicator, outIndicator);
  *value = static_cast<float>(v);
}

void vekModelGenericResultElemDouble(const char* tag, const char* text, long length, double* value,
                                     const short* inIndicator, short* outIndicator, const char* endTag) {
  *value = 0;
  *outIndicator = -1;
  if (*inIndicator == -1)
    return;
  int notFound = 1;
  double v = vekModelGetResultElemDouble(tag, text, length, notFound, endTag);
  if (notFound)
    return;
  *value = v;
  *outIndicator = 0;
}

void vekModelGenericResultElemInt(const char* tag, const char* text, long length, int32_t* value,
                                  const short* inIndicator, short* outIndicator) {
  *value = 0;
  *outIndicator = -1;
  if (*inIndicator == -1)
    return;
  int notFound = 1;
  long v = vekModelGetResultElemInt(tag, text, length, notFound);
  if (notFound)
    return;
  *value = static_cast<int32_t>(v);
  *outIndicator = 0;
}
