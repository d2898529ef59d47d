// The common part of the connection descriptor (names, connection block, hash key) and the
// identifier and literal helpers that every layer building SQL uses. Blanks here are the byte 0x20;
// case folding of the hash key is ASCII only, so it never depends on the process locale.
#include "common/database_descr.h"

#include <cstring>
#include <string>

#include "common/buffer.h"
#include "common/number_text.h"

namespace {

// Overwrites a secret before its memory is given back.
void wipeAndFree(char*& text) {
  if (text != nullptr) {
    // Writes through a volatile pointer must be carried out; plain writes to memory about to be
    // freed could be optimized away.
    volatile char* p = text;
    while (*p != '\0')
      *p++ = '\0';
    delete[] text;
    text = nullptr;
  }
}

void freeText(char*& text) {
  delete[] text;
  text = nullptr;
}

// Length of text without its trailing blanks.
size_t lengthWithoutTrailingBlanks(const char* text, size_t length) {
  // Testing length first keeps an empty or all-blank text from being read before its start; such a
  // text gives 0.
  while (length > 0 && text[length - 1] == ' ')
    --length;
  return length;
}

} // namespace

VEKORXDatabaseDescr::VEKORXDatabaseDescr() = default;

// The keywords are expected in this fixed order, user id and password being optional. After rc -2
// the object keeps what was read so far, and its destructor frees it.
VEKORXDatabaseDescr::VEKORXDatabaseDescr(short& rc, std::istream& in) {
  rc = 0;
  if (!VEKBuffer::checkToken(in, "dbname", -2)) {
    rc = -2;
    return;
  }
  VEKBuffer::readToken(in, ivDbName);
  if (VEKBuffer::checkOptionalToken(in, "userid"))
    VEKBuffer::readToken(in, ivUserId);
  if (VEKBuffer::checkOptionalToken(in, "password")) {
    char* scrambled = nullptr;
    VEKBuffer::getWholeLine(in, scrambled, 0);
    char* clear = vekUnscramblePassword(scrambled);
    // setPassword keeps its own copy, so both the scrambled and the clear text are wiped here.
    wipeAndFree(scrambled);
    setPassword(clear);
    wipeAndFree(clear);
  }
  if (!VEKBuffer::checkToken(in, "end-of-database-setting", -2)) {
    rc = -2;
    return;
  }
  if (ivUserId != nullptr)
    buildHashKey();
}

VEKORXDatabaseDescr::~VEKORXDatabaseDescr() {
  freeText(ivDbName);
  freeText(ivDbmsName);
  freeText(ivDbmsVersion);
  freeText(ivUserId);
  wipeAndFree(ivPassword);
  freeText(ivHashKey);
}

void VEKORXDatabaseDescr::setDbUid(char* uid) {
  // Passing the pointer already held must not free it, since it is stored again below.
  if (uid != ivUserId)
    delete[] ivUserId;
  ivUserId = uid;
}

// The old key goes first, so no key outlives a removed user id. Database "sample" and user "joe"
// give "SAMPLE JOE".
void VEKORXDatabaseDescr::buildHashKey() {
  freeText(ivHashKey);
  if (ivUserId == nullptr)
    return;
  std::string key = std::string(ivDbName != nullptr ? ivDbName : "") + " " + ivUserId;
  for (char& c : key)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  ivHashKey = vekNewStr(key.c_str());
}

void VEKORXDatabaseDescr::setPassword(const char* clear) {
  // The old password is wiped before clear is read, so clear must not point into ivPassword.
  wipeAndFree(ivPassword);
  if (clear != nullptr && *clear != '\0')
    ivPassword = vekNewStr(clear);
}

// Only the first point splits: "A.B.C" gives schema "A" and table "B.C". The name comes by value,
// so the caller may pass the same string as name and as a result.
void vekSplitQualifiedName(VEKString name, VEKString& schema, VEKString& table) {
  const char* text = name.c_str();
  const char* point = std::strchr(text, '.');
  if (point == nullptr) {
    schema = VEKString();
    table = name;
    return;
  }
  schema = VEKString(text, static_cast<unsigned>(point - text));
  table = VEKString(point + 1);
}

void vekSplitQualifiedName(VEKString name, VEKString* schema, VEKString* table) {
  // Locals receive both parts, since either pointer may be null.
  VEKString s;
  VEKString t;
  vekSplitQualifiedName(name, s, t);
  if (schema != nullptr)
    *schema = s;
  if (table != nullptr)
    *table = t;
}

// Doubling keeps an inner quote from ending the identifier: A"B followed by blanks becomes "A""B".
// An all-blank name gives just the two enclosing quotes.
VEKString vekQuoteIdentifier(VEKString name) {
  const char* text = name.c_str();
  size_t length = lengthWithoutTrailingBlanks(text, name.length());
  std::string quoted = "\"";
  for (size_t i = 0; i < length; ++i) {
    if (text[i] == '"')
      quoted += '"';
    quoted += text[i];
  }
  quoted += '"';
  return VEKString(quoted.c_str(), static_cast<unsigned>(quoted.size()));
}

// The enclosing quotes are left to the caller: O'Neil becomes O''Neil.
void vekEscapeSqlText(VEKString* result, VEKString text) {
  if (result == nullptr)
    return;
  const char* p = text.c_str();
  size_t length = lengthWithoutTrailingBlanks(p, text.length());
  std::string escaped;
  for (size_t i = 0; i < length; ++i) {
    if (p[i] == '\'')
      escaped += '\'';
    escaped += p[i];
  }
  *result = VEKString(escaped.c_str(), static_cast<unsigned>(escaped.size()));
}

VEKString vekStripBlanks(VEKString text) {
  const char* p = text.c_str();
  // With the trailing blanks cut first, the loop below stops at length for an all-blank text and
  // the result is empty. For "  a b ", length is 5 and start 2, which leaves the 3 characters "a
  // b".
  size_t length = lengthWithoutTrailingBlanks(p, text.length());
  size_t start = 0;
  while (start < length && p[start] == ' ')
    ++start;
  return VEKString(p + start, static_cast<unsigned>(length - start));
}
