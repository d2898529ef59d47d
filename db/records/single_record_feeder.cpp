// Reading a row document into the registered fields. The reader walks the text once without
// copying it; only decoded names and values go through one buffer that grows to the longest text.
// A form that fails is read again in the next form from the row's start; what the failed attempt
// set stays, as every field it did not set was made missing (before the row, or for the fields the
// statement's columns name, once the row leaves their plan). A row that this thread's row-building
// functions wrote, byte for byte, is read in the same way with its elements found in their table
// (built_row_index.h) instead of in the text, and their numbers taken as the doubles they were.
#include "db/records/single_record_feeder.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "fields/categorical_field.h"
#include "common/message.h"
#include "common/number_text.h"
#include "fields/numeric_field.h"
#include "db/records/row_document.h"
#include "platform/appdata/built_row_index.h"

namespace {

constexpr long kMsgTextAfterRow = 2500;
constexpr long kMsgNotNumeric = 2501;
constexpr long kMsgUnknownColumn = 2502;
constexpr long kMsgRowIncomplete = 2503;
constexpr long kMsgRowOvercomplete = 2504;
constexpr int kFirstBufferSize = 256;

// A field the row does not set is missing, as a column marked null="true" would make it.
void markMissing(VEKField& f) {
  if (f.isNumeric())
    f.setValidity(0);
  else
    f.castCategorical()->setValue(nullptr);
}

// Byte-wise equality of the length bytes at a and at b; names are short, so a loop beats a library
// call here.
bool sameBytes(const char* a, const char* b, long length) {
  for (long i = 0; i < length; ++i)
    if (a[i] != b[i])
      return false;
  return true;
}

// Byte-wise equality of a zero-terminated name and the length bytes at b (which hold no zero byte).
bool sameName(const char* a, const char* b, long length) { return sameBytes(a, b, length) && a[length] == '\0'; }

bool sameName(const char* a, const char* b) { return sameName(a, b, static_cast<long>(std::strlen(b))); }

// Plain decimals ("-12", "3.5", "3,5") whose digits, as an integer, are at most 2^53: that integer
// divided by a power of ten. Both are exact doubles and the division rounds once, so the result is the
// one the general conversion gives; every other text goes to the general conversion.
bool plainDecimal(const char* s, const char* end, double& out) {
  static const double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                  1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17};
  // 2^53 has 16 digits, so more than 17 characters (digits and a point) are either beyond it or
  // padded with leading zeros, which the general conversion reads to the same value. The bound also
  // keeps the integer of the digits from overflowing, so the loops need no count.
  constexpr long kLongestText = 17;
  constexpr uint64_t kExactLimit = uint64_t{1} << 53; // every integer up to it is a double
  if (s == end)
    return false;
  const bool negative = *s == '-';
  if (*s == '-' || *s == '+')
    ++s;
  if (s == end || end - s > kLongestText)
    return false;
  uint64_t digits = 0;
  const char* p = s;
  for (; p != end && static_cast<unsigned char>(*p - '0') < 10; ++p)
    digits = digits * 10 + static_cast<unsigned>(*p - '0');
  long fraction = 0;
  if (p != end) {
    if (*p != '.' && *p != ',')
      return false;
    const char* first = ++p;
    for (; p != end && static_cast<unsigned char>(*p - '0') < 10; ++p)
      digits = digits * 10 + static_cast<unsigned>(*p - '0');
    if (p != end || (first - 1 == s && p == first))
      return false; // something after the digits, or a point without any
    fraction = p - first;
  }
  if (digits > kExactLimit)
    return false;
  const double v = static_cast<double>(digits) / powers[fraction];
  out = negative ? -v : v;
  return true;
}

// The rest of the C form the general conversion takes at its quickest: an optional minus, then a
// decimal number (digits, point, exponent) that fills the text, finite. The conversion of the
// zero-terminated copy of the text gives the same value then; any other text is not taken here.
bool wholeCNumber(const char* s, const char* end, double& out) {
  const char* p = s + (s != end && *s == '-' ? 1 : 0);
  if (p == end || !((*p >= '0' && *p <= '9') || (*p == '.' && p + 1 != end && p[1] >= '0' && p[1] <= '9')))
    return false;
  double read = 0;
  const std::from_chars_result r = std::from_chars(s, end, read, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != end || !std::isfinite(read))
    return false;
  out = read;
  return true;
}

// The first byte from p before end that is a or b, or end. Names and values are scanned for their end
// and for entity references in one pass; sixteen bytes are compared at a time while that many remain.
const char* firstOfTwo(const char* p, const char* end, char a, char b) {
#if defined(__SSE2__)
  const __m128i wantA = _mm_set1_epi8(a), wantB = _mm_set1_epi8(b);
  for (; end - p >= 16; p += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, wantA), _mm_cmpeq_epi8(block, wantB)));
    if (hits != 0)
      return p + __builtin_ctz(static_cast<unsigned>(hits));
  }
#endif
  for (; p != end; ++p)
    if (*p == a || *p == b)
      return p;
  return end;
}

// The end tag of a column element as the row-building functions write it.
constexpr char kWrittenTail[] = "</column>";
constexpr long kWrittenTailLength = sizeof kWrittenTail - 1;

bool isFeederBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

short feederRaise(short severity, long number, const char* a1, const char* a2 = nullptr) {
  return VEKMsg::exception(severity, VEK_COMP_DACC, number, a1, a2);
}

// The index entry of the row-building library when that library is loaded in this process, else null.
// Once found it is kept, with the library: the handle taken here keeps it loaded.
VEKBuiltRowIndexFunction builtRowIndexFunction() {
  static std::atomic<VEKBuiltRowIndexFunction> found{nullptr};
  if (VEKBuiltRowIndexFunction f = found.load(std::memory_order_acquire))
    return f;
  void* library = dlopen(kVEKBuiltRowIndexLibrary, RTLD_NOW | RTLD_NOLOAD);
  if (library == nullptr)
    return nullptr;
  auto f = reinterpret_cast<VEKBuiltRowIndexFunction>(dlsym(library, kVEKBuiltRowIndexEntry));
  if (f == nullptr) {
    dlclose(library);
    return nullptr;
  }
  found.store(f, std::memory_order_release);
  return f;
}

}  // namespace

struct VEKDSingleRecordFeeder::NameLookup {
  NameLookup() : buffer(new char[kFirstBufferSize]), capacity(kFirstBufferSize) {}
  ~NameLookup() { delete[] buffer; }
  NameLookup(const NameLookup&) = delete;
  NameLookup& operator=(const NameLookup&) = delete;

  //! The registered fields, reordered as rows find them.
  std::vector<VEKField*> fields;
  //! Names that matched no registered field: every row of a statement passes the same columns, so a
  //! column the model does not use is known at once instead of after a scan of every field. Valid
  //! while the fields stay registered (their names and aliases are fixed by then); emptied with them.
  std::vector<std::string> unknown;
  //! A column of the statement's rows: its name and the field it stands for (null: none). Every row
  //! reads them, so the field is also kept as the numeric field it is (a field's kind stays numeric or
  //! not for its life) and the name's first eight bytes as one word, zeros after a shorter name.
  struct PlannedColumn {
    PlannedColumn(const char* text, long length, VEKField* column) { plan(text, length, column); }
    void plan(const char* text, long length, VEKField* column) {
      name.assign(text, static_cast<size_t>(length));
      field = column;
      numeric = column != nullptr && column->isNumeric() ? column->castNumeric() : nullptr;
      head = 0;
      std::memcpy(&head, text, static_cast<size_t>(std::min<long>(length, sizeof head)));
    }
    std::string name;
    VEKField* field = nullptr;
    VEKNumericField* numeric = nullptr;
    uint64_t head = 0;
  };
  //! The columns of the last rows by their place in the row: every row of a statement passes the same
  //! columns in the same order, so a column whose name is the one planned at its place stands for the
  //! planned field, found without a search. A place whose name differs is looked up and planned anew.
  //! Valid, as the unknown names, while the fields stay registered; emptied with them.
  std::vector<PlannedColumn> plan;
  //! Whether a row may leave the fields the plan names as they are until it reaches their places (it
  //! then sets each of them): the plan names no field twice. The other registered fields are
  //! unplanned and start every row missing. Both follow the plan when it changes.
  bool planDefers = false;
  std::vector<VEKField*> unplanned;
  bool planChanged = true;

  //! Brings planDefers and unplanned up to the plan.
  void replan() {
    planChanged = false;
    planDefers = true;
    std::vector<VEKField*> named;
    for (const PlannedColumn& column : plan) {
      if (column.field == nullptr)
        continue;
      if (std::find(named.begin(), named.end(), column.field) != named.end())
        planDefers = false;
      named.push_back(column.field);
    }
    unplanned.clear();
    for (VEKField* f : fields)
      if (std::find(named.begin(), named.end(), f) == named.end())
        unplanned.push_back(f);
  }
  //! The index entry of the row-building library (null: none), sought once per feeder: the library is
  //! loaded before the first row it builds reaches the feeder.
  VEKBuiltRowIndexFunction builtIndex = nullptr;
  bool builtIndexSought = false;
  //! Decoded names and values (owned; delete[]).
  char* buffer;
  int capacity;
};

// One pass over one row document.
class VEKDSingleRecordFeeder::RowReader {
public:
  RowReader(VEKDSingleRecordFeeder& feeder, const char* row, size_t length, const VEKBuiltRowIndex* index,
            bool reporting, bool deferring)
      : feeder(feeder), lookup(*feeder.ivLookup), begin(row), end(row + length), index(index),
        reporting(reporting), deferring(deferring) {}

  //! Ends the deferral of the planned fields: those at the places not read yet become missing, as
  //! every field not set by a row is. Called before a column is read off the plan and when the row ends.
  void undefer() {
    if (!deferring)
      return;
    deferring = false;
    for (size_t at = static_cast<size_t>(place); at < lookup.plan.size(); ++at)
      if (VEKField* f = lookup.plan[at].field)
        markMissing(*f);
  }

  //! Form 1: "<row>" elements "</row>". The tags as written are taken as they stand, any other
  //! spelling through the tokens.
  bool readWrapped(const char*& p) {
    const char* q = p;
    if (!takeLiteral(q, "<row>") && vekRowNextToken(q) != VEK_RT_ROW_START)
      return false;
    readColumns(q);
    if (!takeLiteral(q, "</row>") && vekRowNextToken(q) != VEK_RT_ROW_END) {
      place = 0; // the next form reads the columns from the first again
      return false;
    }
    p = q;
    return true;
  }

  //! Form 3: elements while they parse.
  void readColumns(const char*& p) {
    for (;;) {
      readBuiltColumns(p);
      if (!readColumn(p))
        return;
      ++place;
    }
  }

  //! Moves p behind literal when the text at p begins with it.
  template <size_t N>
  bool takeLiteral(const char*& p, const char (&literal)[N]) const {
    if (end - p < static_cast<long>(N - 1) || std::memcmp(p, literal, N - 1) != 0)
      return false;
    p += N - 1;
    return true;
  }

  long matched = 0;

private:
  // One column element at p; p moves behind it when it parses, else stays.
  bool readColumn(const char*& p) {
    if (const VEKBuiltRowElement* element = builtElementAt(p)) {
      if (readBuiltColumn(p, *element))
        return true;
    } else if (readWrittenColumn(p)) {
      return true;
    }
    undefer();
    const char* q = p;
    if (vekRowNextToken(q) != VEK_RT_COLUMN_START)
      return false;
    VEKField* field = nullptr;
    bool missing = false;
    const VEKRowToken t = readAttributes(q, field, missing);
    if (t == VEK_RT_CLOSE) {
      const char* after = nullptr;
      const char* stop = vekRowFindColumnEnd(q, end, &after);
      if (stop == nullptr)
        return false;
      if (field != nullptr && !setValue(*field, q, stop, missing))
        return false;
      p = after;
      return true;
    }
    if (t != VEK_RT_EMPTY_CLOSE)
      return false;
    if (field != nullptr) {
      ++matched;
      setEmpty(*field, missing);
    }
    p = q;
    return true;
  }

  // The column element as the row-building functions write it, "<column name=\"NAME\">VALUE</column>"
  // with no entity reference in NAME and VALUE and no "<" in VALUE, read straight from the row: the
  // same outcome as the general reading, without its tokens and copies. False (p unchanged, nothing
  // set) for any other form, which the general reading then takes.
  bool readWrittenColumn(const char*& p) {
    static constexpr char kHead[] = "<column name=\"";
    static constexpr long kHeadLength = sizeof kHead - 1;
    const char* q = p;
    while (isFeederBlank(*q))
      ++q;
    if (end - q < kHeadLength || std::memcmp(q, kHead, kHeadLength) != 0)
      return false;
    // One scan each finds the end of the name and of the value and any entity reference; the row
    // holds no zero byte before its end.
    const char* name = q + kHeadLength;
    const char* quote = firstOfTwo(name, end, '"', '&');
    if (end - quote < 2 || quote[0] != '"' || quote[1] != '>')
      return false;
    const char* value = quote + 2;
    const char* stop = firstOfTwo(value, end, '<', '&');
    if (stop == end || *stop != '<')
      return false;
    if (end - stop < kWrittenTailLength || std::memcmp(stop, kWrittenTail, kWrittenTailLength) != 0)
      return false;
    if (!setWritten(name, quote - name, value, stop, nullptr))
      return false;
    p = stop + kWrittenTailLength;
    return true;
  }

  // The same for a plain element the builder's index describes: its parts are where the index says.
  bool readBuiltColumn(const char*& p, const VEKBuiltRowElement& element) {
    static constexpr long kHeadLength = 14; // "<column name=\""
    const char* value = begin + element.value;
    const char* stop = value + element.valueLength;
    const bool number = (element.flags & kVEKBuiltRowNumber) != 0;
    if (!setWritten(p + kHeadLength, element.nameLength, value, stop, number ? &element.number : nullptr))
      return false;
    p = begin + element.end;
    return true;
  }

  // Sets the field of the written element of name and value (ending at stop); number, when given, is
  // the double the value's text reads as. False, with nothing set, when the general reading decides.
  bool setWritten(const char* name, long nameLength, const char* value, const char* stop, const double* number) {
    VEKField* field = plannedField(name, nameLength);
    if (field == nullptr)
      return !reporting; // the general reading reports the unknown name
    if (field->isNumeric()) {
      double v = 0;
      if (number != nullptr)
        v = *number;
      else if (!plainDecimal(value, stop, v) && !wholeCNumber(value, stop, v))
        return false; // the general conversion decides
      ++matched;
      VEKNumericField* n = field->castNumeric();
      n->setValue(v);
      n->setValidity(1);
      return true;
    }
    ++matched;
    field->castCategorical()->setValueN(value, stop - value, 1);
    return true;
  }

  // The plain element of the builder's index that starts at p, or null. Elements are met in their
  // order; a reading that goes elsewhere reads the text. The index describes the very bytes being read
  // (they were compared with the document it belongs to); its offsets are checked all the same, so
  // that no index can lead the reading outside the row.
  const VEKBuiltRowElement* builtElementAt(const char* p) {
    if (index == nullptr || nextElement >= index->count)
      return nullptr;
    const VEKBuiltRowElement& e = index->elements[nextElement];
    if (begin + e.start != p)
      return nullptr;
    ++nextElement;
    return plainInRow(e) ? &e : nullptr;
  }

  // Whether e is a plain element whose parts lie within the row where a plain element has them.
  bool plainInRow(const VEKBuiltRowElement& e) const {
    static constexpr uint64_t kHeadLength = 14, kOpenLength = 2; // "<column name=\"" and "\">"
    return (e.flags & kVEKBuiltRowOther) == 0 && e.end <= static_cast<uint64_t>(end - begin) &&
           e.start + kHeadLength + e.nameLength + kOpenLength == e.value &&
           uint64_t{e.value} + e.valueLength + kWrittenTailLength == e.end;
  }

  // The run of elements of the builder's index from p on whose names are the ones planned at their
  // places, with numbers given as doubles for numeric fields: set as readBuiltColumn sets them, in
  // one loop. The first element of any other kind is left, untouched, to readColumn.
  static constexpr long kHeadBytes = 8;

  // Whether the name at name (a column element's, followed by at least its closing tag) begins with
  // the planned name's first eight bytes: one word read, the bytes past a shorter name masked off.
  static bool sameHead(const NameLookup::PlannedColumn& planned, const char* name) {
    uint64_t word;
    std::memcpy(&word, name, sizeof word);
    const size_t length = planned.name.size();
    if (length < sizeof word) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
      word &= ~(~uint64_t{0} >> (8 * length));
#else
      word &= ~(~uint64_t{0} << (8 * length));
#endif
    }
    return word == planned.head;
  }

  void readBuiltColumns(const char*& p) {
    if (index == nullptr)
      return;
    static constexpr long kHeadLength = 14; // "<column name=\""
    const std::vector<NameLookup::PlannedColumn>& plan = lookup.plan;
    for (; nextElement < index->count; ++nextElement, ++place) {
      const VEKBuiltRowElement& e = index->elements[nextElement];
      const size_t at = static_cast<size_t>(place);
      if (begin + e.start != p || !plainInRow(e) || at >= plan.size())
        return;
      const NameLookup::PlannedColumn& planned = plan[at];
      if (planned.name.size() != e.nameLength || !sameHead(planned, p + kHeadLength) ||
          (e.nameLength > kHeadBytes &&
           !sameBytes(planned.name.data() + kHeadBytes, p + kHeadLength + kHeadBytes, e.nameLength - kHeadBytes)))
        return;
      VEKField* field = planned.field;
      if (field == nullptr) {
        if (reporting)
          return; // the general reading reports the unknown name
      } else if (VEKNumericField* n = planned.numeric) {
        if ((e.flags & kVEKBuiltRowNumber) == 0)
          return; // a text: readColumn converts it
        ++matched;
        n->setValue(e.number);  // valid, as the value of a column is (no cached index left to redo)
      } else {
        ++matched;
        field->castCategorical()->setValueN(begin + e.value, e.valueLength, 1);
      }
      p = begin + e.end;
    }
  }

  // The field of the name at this column's place: the planned one when the name is the one planned
  // there, else the one the lookup finds, which is then planned there.
  VEKField* plannedField(const char* name, long length) {
    // A row of more columns than this plans the rest by lookup alone.
    constexpr size_t kPlannedPlaces = 1024;
    std::vector<NameLookup::PlannedColumn>& plan = lookup.plan;
    const size_t at = static_cast<size_t>(place);
    if (at < plan.size()) {
      NameLookup::PlannedColumn& planned = plan[at];
      if (static_cast<long>(planned.name.size()) == length && sameBytes(planned.name.data(), name, length))
        return planned.field;
      undefer(); // before the plan of this place changes
      planned.plan(name, length, feeder.findField(name, length, matched));
      lookup.planChanged = true;
      return planned.field;
    }
    undefer();
    VEKField* field = feeder.findField(name, length, matched);
    if (at == plan.size() && at < kPlannedPlaces) {
      plan.emplace_back(name, length, field);
      lookup.planChanged = true;
    }
    return field;
  }

  // Attributes while they parse, then the token that follows them, with p behind it. An attribute
  // that does not parse ends the list at its start: its own token is returned and p stays there.
  VEKRowToken readAttributes(const char*& p, VEKField*& field, bool& missing) {
    for (;;) {
      const char* q = p;
      const VEKRowToken t = vekRowNextToken(q);
      if (t != VEK_RT_NAME && t != VEK_RT_NULL) {
        p = q;
        return t;
      }
      if (vekRowNextToken(q) != VEK_RT_QUOTE)
        return t;
      const char* close = static_cast<const char*>(std::memchr(q, '"', end - q));
      if (close == nullptr)
        return t;
      const char* text = decode(q, close);
      if (text == nullptr)
        return t;
      if (t == VEK_RT_NAME) {
        field = feeder.lookUp(text, matched);
        if (field == nullptr && reporting)
          feederRaise(1, kMsgUnknownColumn, text);
      } else if (sameName(text, "true")) {
        missing = true;
      }
      p = close + 1;
    }
  }

  const char* decode(const char* begin, const char* stop) {
    return vekXMLUnescapeInto(begin, stop, &lookup.buffer, &lookup.capacity);
  }

  // Sets the field from the raw value between begin and stop; false when it cannot be decoded.
  bool setValue(VEKField& field, const char* begin, const char* stop, bool missing) {
    if (!field.isNumeric() && (missing || std::memchr(begin, '&', stop - begin) == nullptr)) {
      ++matched; // nothing to decode: the field copies the text straight from the row
      field.castCategorical()->setValueN(missing ? nullptr : begin, stop - begin, 1);
      return true;
    }
    const char* value = decode(begin, stop);
    if (value == nullptr)
      return false;
    ++matched;
    if (field.isNumeric()) {
      int ok = 1;
      double v = 0;
      if (!plainDecimal(lookup.buffer, lookup.buffer + std::strlen(lookup.buffer), v))
        v = vekStringToRealAnySep(lookup.buffer, ok);
      VEKNumericField* n = field.castNumeric();
      if (ok) {
        n->setValue(v);
        n->setValidity(!missing);
      } else {
        n->setValidity(0);
        if (reporting)
          feederRaise(1, kMsgNotNumeric, value, field.getName());
      }
      return true;
    }
    field.castCategorical()->setValueN(value, static_cast<long>(std::strlen(value)), 1);
    return true;
  }

  void setEmpty(VEKField& field, bool missing) {
    if (field.isNumeric()) {
      VEKNumericField* n = field.castNumeric();
      n->setValue(0);
      n->setValidity(!missing);
      return;
    }
    VEKCategoricalField* c = field.castCategorical();
    c->setValue(missing ? nullptr : "");
    if (!missing)
      c->setValidity(1);
  }

  VEKDSingleRecordFeeder& feeder;
  NameLookup& lookup;
  const char* const begin;
  const char* const end;
  const VEKBuiltRowIndex* const index; // of the row when this process built it, else null
  uint32_t nextElement = 0;            // of the index, the first not behind the reading
  const bool reporting;
  long place = 0; // of the column element being read, from 0
  // While true, every column read so far was the planned one at its place, and the planned fields
  // at the places not read yet still hold the previous row's values.
  bool deferring;
};

VEKDSingleRecordFeeder::VEKDSingleRecordFeeder() = default;

VEKDSingleRecordFeeder::~VEKDSingleRecordFeeder() = default;

short VEKDSingleRecordFeeder::open() {
  ivState = VEK_OK;
  return 0;
}

int VEKDSingleRecordFeeder::getNextRecord() {
  if (!ivRecordPending)
    return 0;
  ivRecordPending = 0;
  return 1;
}

short VEKDSingleRecordFeeder::rewind() {
  ivCallCount = 0;
  return 0;
}

short VEKDSingleRecordFeeder::setFields(const VEKArray<VEKField*>* fields) {
  for (long i = 0; fields != nullptr && i < fields->getCount(); ++i) {
    if (VEKField* f = fields->get(i))
      appendField(f);
  }
  rebuildLookup();
  return 0;
}

short VEKDSingleRecordFeeder::setFieldArrays(const VEKArray<VEKField*>* numericFields,
                                             const VEKArray<VEKField*>* categoricalFields) {
  ivNumericFields = VEKArray<VEKNumericField*>(nullptr, 2);
  ivCategoricalFields = VEKArray<VEKCategoricalField*>(nullptr, 2);
  for (long i = 0; numericFields != nullptr && i < numericFields->getCount(); ++i) {
    if (VEKField* f = numericFields->get(i)) {
      ivNumericFields.add(f->castNumeric());
      ivFieldList.add(f);
    }
  }
  for (long i = 0; categoricalFields != nullptr && i < categoricalFields->getCount(); ++i) {
    if (VEKField* f = categoricalFields->get(i)) {
      ivCategoricalFields.add(f->castCategorical());
      ivFieldList.add(f);
    }
  }
  rebuildLookup();
  return 0;
}

void VEKDSingleRecordFeeder::rebuildLookup() {
  if (!ivLookup)
    ivLookup = std::make_unique<NameLookup>();
  ivLookup->fields.assign(ivFieldList.items, ivFieldList.items + ivFieldList.getCount());
  ivLookup->unknown.clear();
  ivLookup->plan.clear();
  ivLookup->planChanged = true;
  for (VEKField* f : ivLookup->fields)
    f->setValidity(0);
}

VEKField* VEKDSingleRecordFeeder::lookUp(const char* name, long hint) {
  if (name == nullptr)
    return nullptr;
  return findField(name, static_cast<long>(std::strlen(name)), hint);
}

VEKField* VEKDSingleRecordFeeder::findField(const char* name, long length, long hint) {
  if (!ivLookup || ivLookup->fields.empty())
    return nullptr;
  std::vector<VEKField*>& fields = ivLookup->fields;
  const long count = static_cast<long>(fields.size());
  const bool hintValid = hint >= 0 && hint < count;
  VEKField* fallback = nullptr;
  if (hintValid) {
    VEKField* f = fields[hint];
    if (sameName(f->getAlias(), name, length))
      return f;
    if (sameName(f->getName(), name, length))
      fallback = f;
  }
  if (fallback == nullptr)
    for (const std::string& known : ivLookup->unknown)
      if (static_cast<long>(known.size()) == length && sameName(known.c_str(), name, length))
        return nullptr;
  for (long i = 0; i < count; ++i) {
    VEKField* f = fields[i];
    if (sameName(f->getAlias(), name, length)) {
      if (hintValid && i != hint)
        std::swap(fields[i], fields[hint]);
      return f;
    }
    if (fallback == nullptr && sameName(f->getName(), name, length))
      fallback = f;
  }
  // A handful is all a statement's rows pass; more are not remembered, only scanned for.
  constexpr size_t kUnknownKept = 16;
  if (fallback == nullptr && ivLookup->unknown.size() < kUnknownKept)
    ivLookup->unknown.emplace_back(name, static_cast<size_t>(length));
  return fallback;
}

short VEKDSingleRecordFeeder::setRecordValues(const char* row) {
  ivRecordPending = 0;
  ++ivCallCount;
  const bool reporting = ivCallCount == 1;
  if (row == nullptr || row[0] == '\0')
    return feederRaise(-2, kMsgRowIncomplete, row != nullptr ? row : "");
  if (!ivLookup)
    ivLookup = std::make_unique<NameLookup>();
  NameLookup& lookup = *ivLookup;
  if (lookup.planChanged)
    lookup.replan();
  // The fields the plan names are set as the row reaches their places, or made missing then.
  for (VEKField* f : lookup.planDefers ? lookup.unplanned : lookup.fields)
    markMissing(*f);

  const size_t length = std::strlen(row);
  if (!lookup.builtIndexSought) {
    lookup.builtIndexSought = true;
    lookup.builtIndex = builtRowIndexFunction();
  }
  const VEKBuiltRowIndex* index = lookup.builtIndex != nullptr ? lookup.builtIndex(row, length) : nullptr;
  if (index != nullptr && index->version != kVEKBuiltRowIndexVersion)
    index = nullptr;
  RowReader reader(*this, row, length, index, reporting, lookup.planDefers);
  const char* p = row;
  const char* q = row;
  if (std::strncmp(row, "<row>", 5) != 0 && vekRowNextToken(q) == VEK_RT_EMPTY_ROW) {
    reader.undefer();
    const char* rest = q;
    if (reporting && vekRowNextToken(rest) == VEK_RT_END)
      return feederRaise(1, kMsgRowIncomplete, row); // no record from an empty first row
    p = q;
  } else if (!reader.readWrapped(p)) {
    p = row;
    reader.readColumns(p);
  }
  reader.undefer();
  const char* rest = p;
  if (vekRowNextToken(rest) != VEK_RT_END)
    return feederRaise(-2, kMsgTextAfterRow, std::to_string(p - row).c_str(), row);

  ivRecordPending = 1;
  const long fields = ivFieldList.getCount();
  if (reader.matched < fields)
    return reporting ? feederRaise(1, kMsgRowIncomplete, row) : 1;
  if (reader.matched > fields && reporting)
    feederRaise(0, kMsgRowOvercomplete, row);
  return 0;
}
