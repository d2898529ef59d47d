// The row documents that the scoring functions read, built from values in SQL: "<row>", one
// "<column name=\"..\">value</column>" per value (or "<column name=\"..\" null=\"true\"/>" for a missing
// one), "</row>". Names and values are escaped with the five predefined entities; numbers are written in
// the C form with as many digits as bring the value back. A document handed in from outside is taken
// only when it is such a row document: no declarations, no other markup, no other entity references.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/appdata/built_row_index.h"
#include "platform/orx/shortest_real.h"
#include "platform/orx/small_move.h"

namespace appdata {

//! Outcome of building or checking a document: an SQLSTATE and a message when it failed.
struct RowStatus {
  std::string sqlstate;  //!< empty: success
  std::string message;
};

//! A name or value with what it holds: whether one of the five escaped characters is among its bytes.
struct ScannedText {
  std::string_view text;
  bool special;
};
//! The zero-terminated text, read once for its length and its characters to escape, into scanned.
void scanText(const char* text, ScannedText& scanned);

//! The bytes of a document being built, with room to grow that is kept from call to call: a column is
//! written straight behind them, with no copy through a second buffer.
class DocumentBuffer {
public:
  //! The bytes.
  std::string_view view() const { return std::string_view(data_.get(), size_); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() { size_ = 0; }
  //! Drops the last n bytes (at most the size).
  void shrink(size_t n) { size_ -= n; }
  //! Makes the size n bytes longer; the new bytes are to be written at the pointer returned.
  char* extend(size_t n) {
    if (capacity_ - size_ < n)
      grow(n);
    char* at = data_.get() + size_;
    size_ += n;
    return at;
  }
  //! Replaces the bytes by text.
  void assign(std::string_view text);

private:
  void grow(size_t n);
  std::unique_ptr<char[]> data_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

//! The column element of name with value (null: the missing form).
std::string columnElement(const std::string& name, const std::string* value);
//! Appends the column element of name with value (null: the missing form) to out, then after.
void appendColumnElement(std::string_view name, const std::string_view* value, std::string& out,
                         std::string_view after = {});
//! The same for a name and value already scanned.
void appendColumnElement(const ScannedText& name, const ScannedText* value, std::string& out,
                         std::string_view after);
//! The same behind the bytes of a document being built.
void appendColumnElement(const ScannedText& name, const ScannedText* value, DocumentBuffer& out,
                         std::string_view after);
//! Appends document without its end tag to out (an empty document or "<row/>" gives "<row>"), so that
//! columns and "</row>" may follow. False (status set, out unchanged) when it is not a row document.
bool openDocument(std::string_view document, std::string& out, RowStatus& status);
//! The end tag of a row document.
inline constexpr std::string_view kRowEndTag = "</row>";
//! The text of a number for a column; false when it has none (not finite).
bool numberText(double value, std::string& text);
//! The same into buffer (size set to its length).
inline bool numberText(double value, char (&buffer)[32], size_t& size) {
  if (!std::isfinite(value))
    return false;
  // The shortest text that reads back as the value, as the database writes a DOUBLE as text: a column
  // given as a number or as its text makes the same document.
  size = orx::shortestRealText(value, buffer);
  return true;
}
//! document with column appended; an empty document starts a new one. False (status set) when the
//! document is not a row document.
bool appendColumn(const std::string& document, const std::string& column, std::string& out, RowStatus& status);
//! True when text is a row document as the scoring functions read it; status names the fault otherwise.
bool checkRowDocument(const std::string& text, RowStatus& status);
bool checkRowDocument(std::string_view text, RowStatus& status);

namespace built_detail {

inline constexpr std::string_view kColumnHead = "<column name=\"", kValueOpen = "\">";
inline constexpr char kValueTail[] = "</column></row>";

// Copies the n bytes at s to p with at most two moves up to 32 bytes (no library call).
[[gnu::always_inline]] inline void putBytes(char* p, const char* s, size_t n) {
  struct Sixteen {
    char bytes[16];
  };
  if (n > 32)
    std::memcpy(p, s, n);
  else if (n >= 16)
    orx::moveTwoWords<Sixteen>(p, s, n);
  else
    orx::moveBytes(p, s, n);
}

} // namespace built_detail

//! A document built here and, while indexed, the table of all its elements in order (what a reader
//! of the same bytes would otherwise find by scanning them).
struct BuiltDocument {
  DocumentBuffer bytes;
  std::vector<VEKBuiltRowElement> elements;
  bool indexed = false;

  void clear() {
    bytes.clear();
    elements.clear();
    indexed = false;
  }
  //! Starts the document "<row></row>", indexed (it has no elements).
  void start();
  //! Replaces the bytes by those of a document written elsewhere, without their index.
  void assign(std::string_view document) {
    clear();
    bytes.assign(document);
  }
  //! Adds the column element of name and value (null: the missing form) before the end tag;
  //! number, when given, is the double that value is the text of. Bytes end with "</row>".
  void add(const ScannedText& name, const ScannedText* value, const double* number) {
    // The usual column, a value with nothing to escape, is written where the caller stands.
    if (value != nullptr && !name.special && !value->special && indexed)
      addPlainValue(name, *value, number);
    else
      addOther(name, value, number);
  }
  //! The index of the elements; null when not indexed.
  const VEKBuiltRowIndex* index(VEKBuiltRowIndex& room) const;

private:
  // add for a plain name and value, indexed: the tags as moves of their known sizes.
  [[gnu::always_inline]] void addPlainValue(const ScannedText& name, const ScannedText& value, const double* number) {
    using namespace built_detail;
    bytes.shrink(kRowEndTag.size());
    const size_t start = bytes.size();
    char* p = bytes.extend(kColumnHead.size() + name.text.size() + kValueOpen.size() + value.text.size() +
                           sizeof kValueTail - 1);
    std::memcpy(p, kColumnHead.data(), kColumnHead.size());
    p += kColumnHead.size();
    putBytes(p, name.text.data(), name.text.size());
    p += name.text.size();
    std::memcpy(p, kValueOpen.data(), kValueOpen.size());
    p += kValueOpen.size();
    putBytes(p, value.text.data(), value.text.size());
    p += value.text.size();
    std::memcpy(p, kValueTail, sizeof kValueTail - 1);
    indexAdded(start, name, &value, number);
  }
  // Enters the element just written from start into the table: with its name and value spans when
  // plainValue (not escaped) is given, as read from the text otherwise. A document too long for the
  // table's offsets is read from its text instead.
  [[gnu::always_inline]] void indexAdded(size_t start, const ScannedText& name, const ScannedText* plainValue,
                                         const double* number) {
    using namespace built_detail;
    const size_t size = bytes.size();
    if (size > UINT32_MAX) {
      elements.clear();
      indexed = false;
      return;
    }
    VEKBuiltRowElement& element = elements.emplace_back();  // zeroed
    element.start = static_cast<uint32_t>(start);
    element.end = static_cast<uint32_t>(size - kRowEndTag.size());
    if (plainValue == nullptr) {
      element.flags = kVEKBuiltRowOther;
      return;
    }
    element.nameLength = static_cast<uint32_t>(name.text.size());
    element.value = static_cast<uint32_t>(start + kColumnHead.size() + name.text.size() + kValueOpen.size());
    element.valueLength = static_cast<uint32_t>(plainValue->text.size());
    if (number != nullptr) {
      element.flags = kVEKBuiltRowNumber;
      element.number = *number;
    }
  }
  // add for every other column.
  void addOther(const ScannedText& name, const ScannedText* value, const double* number);

public:
};

//! The documents a thread built last. A document that comes back byte for byte as one of them (the
//! inner call of nested row-building calls hands its result to the outer) is known to be a row document
//! of the form "<row>...</row>" and needs no check; any other document is checked before it is used.
class BuiltDocuments {
public:
  //! Whether document is one of the remembered ones.
  bool contains(std::string_view document) const;
  //! Remembers document (not indexed) in place of the oldest one.
  void remember(std::string_view document);
  //! The remembered document equal to document, or null. A caller may extend it in place into the
  //! next document it builds: that one is then remembered in its stead.
  BuiltDocument* find(std::string_view document);
  //! What find gives for the bytes of document, one of the remembered ones (the same, or a newer one
  //! with the same bytes), without comparing document with itself.
  BuiltDocument& again(BuiltDocument& document) {
    // Most often it is the newest one: no other is searched before it.
    return &documents_[(next_ + kKept - 1) % kKept] == &document ? document : againOlder(document);
  }
  //! The room of the oldest remembered document, emptied, for a new document that is then remembered.
  BuiltDocument& fresh();

private:
  BuiltDocument& againOlder(BuiltDocument& document);
  static constexpr size_t kKept = 4;  // enough for the documents of a few nested calls in one row
  std::array<BuiltDocument, kKept> documents_;
  size_t next_ = 0;
};

} // namespace appdata
