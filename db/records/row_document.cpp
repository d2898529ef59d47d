// The row document's tokenizer, column-end search and entity decoder work on the bytes of a
// zero-terminated text and never read past its terminator (or past the end given); bytes 128 to
// 255 are ordinary text. The writers escape through the canonical escaping of the XML layer.
#include "db/records/row_document.h"

#include <climits>
#include <cstring>
#include <string>

#include "common/number_text.h"
#include "xmldoc/escape.h"

namespace {

bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

const char* skipWhite(const char* p) {
  while (isWhite(*p))
    ++p;
  return p;
}

// Moves p behind `word` when the text at p begins with it; stops at the first byte that differs,
// so the terminator is never passed.
bool takeWord(const char*& p, const char* word) {
  const char* q = p;
  for (; *word != '\0'; ++word, ++q)
    if (*q != *word)
      return false;
  p = q;
  return true;
}

// Moves p behind optional white space and `close` (">" or "/>") when they follow.
bool takeClose(const char*& p, const char* close) {
  const char* q = skipWhite(p);
  if (!takeWord(q, close))
    return false;
  p = q;
  return true;
}

VEKRowToken endTag(const char*& p) {
  const char* q = p + 2;
  VEKRowToken t = VEK_RT_ERROR;
  if (takeWord(q, "column"))
    t = VEK_RT_COLUMN_END;
  else if (takeWord(q, "row"))
    t = VEK_RT_ROW_END;
  if (t == VEK_RT_ERROR || !takeClose(q, ">"))
    return VEK_RT_ERROR;
  p = q;
  return t;
}

VEKRowToken startTag(const char*& p) {
  const char* q = p + 1;
  if (takeWord(q, "column")) {
    // What closes the tag is left to the next token; an attribute needs white space before it.
    if (!isWhite(*q) && *q != '>' && !(q[0] == '/' && q[1] == '>'))
      return VEK_RT_ERROR;
    p = q;
    return VEK_RT_COLUMN_START;
  }
  if (!takeWord(q, "row"))
    return VEK_RT_ERROR;
  if (takeClose(q, ">")) {
    p = q;
    return VEK_RT_ROW_START;
  }
  if (takeClose(q, "/>")) {
    p = q;
    return VEK_RT_EMPTY_ROW;
  }
  return VEK_RT_ERROR;
}

VEKRowToken attribute(const char*& p) {
  const char* q = p;
  VEKRowToken t = VEK_RT_ERROR;
  if (takeWord(q, "name"))
    t = VEK_RT_NAME;
  else if (takeWord(q, "null"))
    t = VEK_RT_NULL;
  if (t == VEK_RT_ERROR || !takeClose(q, "="))
    return VEK_RT_ERROR;
  p = q;
  return t;
}

constexpr char kColumnEndHead[] = "</column";
constexpr long kHeadLength = sizeof(kColumnEndHead) - 1;

// Horspool skip table: for each byte value the shift that puts its last occurrence in the head
// (the final byte excluded) under the window's last byte; the head length for bytes not in it.
struct SkipTable {
  unsigned char shift[256];
  constexpr SkipTable() : shift() {
    for (int b = 0; b < 256; ++b)
      shift[b] = kHeadLength;
    for (long i = 0; i + 1 < kHeadLength; ++i)
      shift[static_cast<unsigned char>(kColumnEndHead[i])] =
          static_cast<unsigned char>(kHeadLength - 1 - i);
  }
};
constexpr SkipTable kSkip;

struct Entity {
  const char* text;
  long length;
  char character;
};
constexpr Entity kEntities[] = {
    {"&lt;", 4, '<'}, {"&gt;", 4, '>'}, {"&amp;", 5, '&'}, {"&apos;", 6, '\''}, {"&quot;", 6, '"'}};

char* newText(const std::string& s) {
  char* out = new char[s.size() + 1];
  std::memcpy(out, s.c_str(), s.size() + 1);
  return out;
}

std::string escaped(const char* text) {
  VEKString e = vekXMLStoreText(VEKString(text != nullptr ? text : ""));
  return std::string(static_cast<const char*>(e), e.length());
}

}  // namespace

VEKRowToken vekRowNextToken(const char*& p) {
  p = skipWhite(p);
  switch (*p) {
  case '\0':
    return VEK_RT_END;
  case '>':
    ++p;
    return VEK_RT_CLOSE;
  case '"':
    ++p;
    return VEK_RT_QUOTE;
  case '/':
    if (p[1] != '>')
      return VEK_RT_ERROR;
    p += 2;
    return VEK_RT_EMPTY_CLOSE;
  case '<':
    return p[1] == '/' ? endTag(p) : startTag(p);
  default:
    return attribute(p);
  }
}

const char* vekRowFindColumnEnd(const char* from, const char* end, const char** after) {
  const char* i = from;
  while (end - i >= kHeadLength) {
    const unsigned char last = static_cast<unsigned char>(i[kHeadLength - 1]);
    if (last == 'n' && std::memcmp(i, kColumnEndHead, kHeadLength) == 0) {
      const char* q = i + kHeadLength;
      while (q < end && isWhite(*q))
        ++q;
      if (q < end && *q == '>') {
        *after = q + 1;
        return i;
      }
    }
    i += kSkip.shift[last];
  }
  return nullptr;
}

char* vekXMLUnescapeInto(const char* begin, const char* end, char** buffer, int* capacity) {
  const long bytes = end > begin ? static_cast<long>(end - begin) : 0;
  if (bytes >= INT_MAX)
    return nullptr; // no int capacity can hold it
  if (*buffer == nullptr || *capacity < bytes + 1) {
    delete[] *buffer;
    *buffer = new char[bytes + 1];
    *capacity = static_cast<int>(bytes + 1);
  }
  char* out = *buffer;
  for (const char* p = begin; p < end;) {
    const char* amp = static_cast<const char*>(std::memchr(p, '&', end - p));
    const char* stop = amp != nullptr ? amp : end;
    std::memcpy(out, p, stop - p);
    out += stop - p;
    p = stop;
    if (amp == nullptr)
      break;
    char decoded = '&';
    long taken = 1;
    for (const Entity& e : kEntities) {
      if (end - p >= e.length && std::memcmp(p, e.text, e.length) == 0) {
        decoded = e.character;
        taken = e.length;
        break;
      }
    }
    *out++ = decoded;
    p += taken;
  }
  *out = '\0';
  return *buffer;
}

char* vekRecordMakeColumn(const char* name, const char* value) {
  const std::string n = escaped(name);
  if (value == nullptr)
    return newText("<column name=\"" + n + "\" null=\"true\"/>");
  return newText("<column name=\"" + n + "\">" + escaped(value) + "</column>");
}

char* vekRecordAddColumn(const char* row, const char* name, const char* value) {
  char* column = vekRecordMakeColumn(name, value);
  if (row == nullptr)
    return column;
  char* joined = newText(std::string(row) + column);
  vekRecordFree(column);
  return joined;
}

char* vekRecordAddNullColumn(const char* row, const char* name) {
  return vekRecordAddColumn(row, name, nullptr);
}

char* vekRecordAddTextColumn(const char* row, const char* name, const char* value) {
  return vekRecordAddColumn(row, name, value);
}

char* vekRecordAddRealColumn(const char* row, const char* name, double value) {
  char text[33];
  if (!vekRealToStringC(value, 16, 32, text))
    return nullptr;
  return vekRecordAddColumn(row, name, text);
}

void vekRecordFree(void* text) { delete[] static_cast<char*>(text); }

char* vekRecordPruneRowTags(char* text, long* length) {
  if (text == nullptr) {
    *length = -1;
    return nullptr;
  }
  const long full = static_cast<long>(std::strlen(text));
  *length = full;
  char* const end = text + full;
  char* start = text;
  char* first = const_cast<char*>(skipWhite(text));
  if (first == end || *first != '<')
    return text;
  char* close = std::strchr(first, '>');
  if (close == nullptr)
    return text;
  if (close - first - 1 == 3 && std::strncmp(first + 1, "row", 3) == 0)
    start = const_cast<char*>(skipWhite(close + 1));
  *length = static_cast<long>(end - start);
  char* last = std::strrchr(start, '<');
  if (last != nullptr && std::strncmp(last, "</row>", 6) == 0) {
    char* stop = last;
    while (stop > start && isWhite(stop[-1]))
      --stop;
    *length = static_cast<long>(stop - start);
  }
  return start;
}
