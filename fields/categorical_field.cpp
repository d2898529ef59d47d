// Categorical and binary fields: text values cut to the field width, a text value table, the local
// table of a record source with its lazily resolved index map, value ranges and the parameter format.
#include "fields/categorical_field.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <ostream>
#include <string>

#include <unicode/ucnv.h>

#include "common/buffer.h"
#include "common/code_page.h"
#include "fields/field_statistics.h"
#include "common/hash_table.h"
#include "common/message.h"
#include "common/number_text.h"

namespace {

constexpr long kTableSize = 100;
constexpr double kTableLoad = 0.6;

// One value line as a new text, or null when the input ended before it (warning 2006). A last
// line without its line end still counts as a line.
char* readValueLine(std::istream& in) {
  char* line = nullptr;
  if (VEKBuffer::getWholeLine(in, line, 0) != 0) {
    delete[] line;
    return nullptr;
  }
  if (*line == '\0' && in.eof()) {
    delete[] line;
    VEKMsg::exception(1, VEK_COMP_DACC, 2006);
    return nullptr;
  }
  return line;
}

VEK_FieldType categoricalKind(VEK_FieldType t) {
  return t == VEK_FT_BINARY ? VEK_FT_BINARY : VEK_FT_CATEGORICAL;
}

} // namespace

VEKCategoricalField* VEKGeneralField::castCategorical() {
  return static_cast<VEKCategoricalField*>(this);
}

// ---- construction ---------------------------------------------------------------------------------

VEKCategoricalField::VEKCategoricalField() : VEKField() { ivFieldType = VEK_FT_CATEGORICAL; }

VEKCategoricalField::VEKCategoricalField(const char* text)
    : VEKField(nullptr, VEK_FT_CATEGORICAL, nullptr) {
  const long length = text != nullptr ? static_cast<long>(std::strlen(text)) : 0;
  ivDescr = std::make_unique<VEKFieldDescr>(length);
  initValue(length);
  setValue(text != nullptr ? text : "");
}

VEKCategoricalField::VEKCategoricalField(const char* name, long width, VEK_FieldType t)
    : VEKField(name, categoricalKind(t), new VEKFieldDescr(width)) {
  ivHashTable = std::make_unique<VEKHashTable>(kTableSize, kTableLoad);
  initValue(getFieldWidth());
}

VEKCategoricalField::VEKCategoricalField(const char* name, VEK_FieldType t, VEKFieldDescr* d,
                                         const VEKDNameMapping* m)
    : VEKField(name, categoricalKind(t), d != nullptr ? d : new VEKFieldDescr(), m) {
  ivHashTable = std::make_unique<VEKHashTable>(kTableSize, kTableLoad);
  initValue(getFieldWidth());
}

VEKCategoricalField::VEKCategoricalField(short& rc, std::istream& in, const char* name,
                                         VEK_FieldType t, VEKFieldDescr* d)
    : VEKCategoricalField(name, t, d, nullptr) {
  rc = 0;
  readValueRange(rc, in);
}

VEKCategoricalField::~VEKCategoricalField() = default;

void VEKCategoricalField::initValue(long width) {
  ensureBuffer(width + 1);
  ivCurrentText = nullptr;
}

void VEKCategoricalField::ensureBuffer(long bytes) {
  if (bytes <= ivBufferSize)
    return;
  std::unique_ptr<char[]> grown(new char[static_cast<size_t>(bytes)]());
  if (ivValueBuffer) {
    std::memcpy(grown.get(), ivValueBuffer.get(), static_cast<size_t>(ivBufferSize));
    if (ivCurrentText == ivValueBuffer.get())
      ivCurrentText = grown.get();
  }
  ivValueBuffer = std::move(grown);
  ivBufferSize = bytes;
}

// "value-range", a count and a line end, then one value text per whole line.
void VEKCategoricalField::readValueRange(short& rc, std::istream& in) {
  long n = 0;
  if (VEKBuffer::checkOptionalToken(in, "value-range")) {
    char* token = nullptr;
    VEKBuffer::readToken(in, token);
    int ok = 0;
    n = vekStringToInteger(token, ok);
    if (!ok || n < 0) {
      rc = VEKMsg::exception(-2, VEK_COMP_DACC, 2001, token, "value-range <number of values>");
      delete[] token;
      return;
    }
    delete[] token;
    char* rest = nullptr;
    VEKBuffer::getWholeLine(in, rest, 0); // the line end after the count
    delete[] rest;
  }
  if (isBinary() && n != 2 && n != 0) {
    std::string count = std::to_string(n);
    rc = VEKMsg::exception(-2, VEK_COMP_DACC, 2085, getName(), count.c_str());
    return;
  }
  VEKArray<char*> values(nullptr, 2);
  for (long i = 0; i < n; ++i) {
    char* line = readValueLine(in);
    if (line == nullptr) {
      rc = -2;
      break;
    }
    values.add(line);
  }
  if (rc == 0 && n > 0)
    setValueRange(&values);
  else if (rc == 0 && isBinary()) {
    ivHashTable->convert("0");
    ivHashTable->convert("1");
  }
  for (long i = 0; i < values.getCount(); ++i)
    delete[] values.get(i);
}

// ---- setting the value ----------------------------------------------------------------------------

namespace {

// Whether text is blank: only spaces and white space of the default code page. In UTF-8 a text whose
// first byte after its spaces is printable ASCII starts with a character that is no white space, which
// settles it without decoding; every other text is decoded.
bool isBlankValue(const char* text) {
  if (text != nullptr) {
    const char* p = text;
    while (*p == ' ')
      ++p;
    const unsigned char first = static_cast<unsigned char>(*p);
    if (first > 0x20 && first < 0x7F && ucnv_getType(&VEKString::getDefaultConverter()) == UCNV_UTF8)
      return false;
  }
  return vekIsBlankString(text) != 0;
}

} // namespace

void VEKCategoricalField::afterNewText() {
  clearCachedIndexes();
  if (!ivAllValuesValid)
    ivValid = isBlankValue(ivCurrentText) ? 0 : 1;
}

// Copies n bytes of v (which may lie in the buffer itself) into the buffer, terminated.
void VEKCategoricalField::storeText(const char* v, long n) {
  ensureBuffer(n + 1);
  std::memmove(ivValueBuffer.get(), v, static_cast<size_t>(n));
  ivValueBuffer[n] = '\0';
  ivCurrentText = ivValueBuffer.get();
}

void VEKCategoricalField::setValue(const char* v) {
  if (v != nullptr) {
    const long width = getFieldWidth();
    const size_t length = std::strlen(v);
    // Cut between characters: a value ending in a broken character would match no value of the
    // model and could not be written into a document.
    const bool utf8 = ucnv_getType(&VEKString::getDefaultConverter()) == UCNV_UTF8;
    storeText(v, static_cast<long>(vekCutEnd(v, length, width > 0 ? static_cast<size_t>(width) : 0, utf8)));
  } else {
    const std::string* r = replacement();
    ivCurrentText = r != nullptr ? r->c_str() : nullptr;
  }
  afterNewText();
}

void VEKCategoricalField::setValueN(const char* v, long n, int trimTrailing) {
  if (v == nullptr) {
    setValue(nullptr);
    return;
  }
  if (n < 0)
    n = 0;
  if (n > getFieldWidth()) {
    if (!ivDescr)
      ivDescr = std::make_unique<VEKFieldDescr>();
    ivDescr->setWidth(n);
  }
  storeText(v, n);
  if (trimTrailing)
    vekRemoveTrailingBlanksN(ivValueBuffer.get(), static_cast<unsigned>(n));
  afterNewText();
}

void VEKCategoricalField::takeWhiteSpaceAsValue() {
  if (ivValid || ivCurrentText == nullptr)
    return;
  const char* c = ivCurrentText;
  while (*c == ' ')
    ++c;
  if (*c != '\0') {
    clearCachedIndexes();
    ivValid = 1;
    return;
  }
  // Spaces only: a column's text of spaces is read as the empty text, a value where the value
  // table holds it.
  if (ivHashTable && ivHashTable->lookup("") >= 0) {
    storeText("", 0);
    clearCachedIndexes();
    ivValid = 1;
  }
}

void VEKCategoricalField::setIndex(long i) {
  ivCurrentText = nullptr;
  ivLocalIndexSet = 0;
  ivIndexCached = 1;
  ivCachedIndex = i;
  ivValid = i >= 0 ? 1 : 0;
}

void VEKCategoricalField::setValueByIndex(long j) {
  ivCurrentText = nullptr;
  const VEKHashTable* local = localTable();
  const long known = local != nullptr ? local->size() : 0;
  // Past the first two tests there is a local table, and so the extras.
  if (j < 0 || j >= known || static_cast<size_t>(j) >= ivExtras->indexMap.size()) {
    ivValid = 0;
    ivLocalIndexSet = 0;
    ivIndexCached = 1;
    ivCachedIndex = -2;
    return;
  }
  ivValid = 1;
  ivExtras->localIndex = j;
  ivLocalIndexSet = 1;
  const long m = ivExtras->indexMap[static_cast<size_t>(j)];
  ivIndexCached = m != -3 ? 1 : 0;
  ivCachedIndex = m;
  if (m == -1)
    ivCurrentText = local->original(j); // not in the value table: the local text is it
}

long VEKCategoricalField::indexOfText(const char* t) {
  if (t == nullptr || !ivHashTable)
    return -2;
  if (ivValueRangeClosed || ivStatisticsIncomplete)
    return ivHashTable->lookup(t);
  return ivHashTable->convert(t);
}

// The counted value-table index of a text: -1 beyond the maximum once the statistics overflowed.
long VEKCategoricalField::resolveIndex(const char* text) {
  long r = indexOfText(text);
  return r >= 0 ? countedIndex(r) : r;
}

// Each frequency follows its value to the value's position in the new range.
void VEKCategoricalField::setValueRange(const VEKArray<char*>* values) {
  const long n = values != nullptr ? values->getCount() : 0;
  detachCurrentValue();
  auto table = std::make_unique<VEKHashTable>(n + 1, kTableLoad);
  // Owned until the statistics take it: a failed allocation below frees it.
  std::unique_ptr<VEKArray<long>> frequencies(ivDiscrStatistics ? new VEKArray<long>(0, n + 1) : nullptr);
  for (long k = 0; k < n; ++k) {
    const char* text = values->get(k);
    if (text == nullptr)
      continue;
    const long before = table->size();
    const long index = table->convert(text);
    if (frequencies == nullptr || index < before)
      continue; // a repeated text keeps the frequency it received first
    const long old = ivHashTable ? ivHashTable->lookup(text) : -1;
    frequencies->setAt(index, old >= 0 ? ivDiscrStatistics->getFrequency(old) : 0);
  }
  if (frequencies != nullptr)
    ivDiscrStatistics->setFrequencies(frequencies.release());
  ivHashTable = std::move(table);
  ivStatisticsIncomplete = 0;
  ivValueRangeClosed = 1;
  synchronizeIndexMap();
}

VEKArray<char*>* VEKCategoricalField::resetValueList() {
  getValueText();
  ivValueList = std::make_unique<VEKArray<char*>>(nullptr, 2);
  return ivValueList.get();
}

long VEKCategoricalField::getLocalIndex() {
  Extras& e = extras();
  if (!e.localTable)
    e.localTable = std::make_unique<VEKHashTable>(kTableSize, kTableLoad);
  const char* text = isValidValue() ? getValueText() : nullptr;
  if (text == nullptr)
    return -2;
  const long j = e.localTable->convert(text);
  e.localIndex = j;
  ivLocalIndexSet = 1;
  if (static_cast<size_t>(j) >= e.indexMap.size())
    extendIndexMap(j);
  return j;
}

// Whether the current text lives in storage of the field's own (the replacement or a table entry),
// found by address alone: a text borrowed from a record source may already be gone (the source was
// rewound or closed) and must not be read.
bool VEKCategoricalField::currentTextIsOwnEntry() const {
  const std::string* r = replacement();
  if (r != nullptr && ivCurrentText == r->c_str())
    return true;
  for (const VEKHashTable* table : {ivHashTable.get(), localTable()})
    for (long i = 0; table != nullptr && i < table->size(); ++i)
      if (ivCurrentText == table->original(i))
        return true;
  return false;
}

void VEKCategoricalField::detachCurrentValue() {
  if (ivCurrentText == nullptr || (ivValueBuffer && ivCurrentText == ivValueBuffer.get()))
    return;
  if (!currentTextIsOwnEntry()) {
    // A borrowed text outlives no table change of ours; only the indexes of the old table go.
    clearCachedIndexes();
    return;
  }
  // Copy first: the text is the replacement or a table entry that is about to go.
  std::string text(ivCurrentText);
  storeText(text.c_str(), static_cast<long>(text.size()));
}

// ---- virtual operations -------------------------------------------------------------------------

void VEKCategoricalField::readValue(long event) {
  const char* text = nullptr;
  const int present = ivDescr ? ivDescr->computeValue(static_cast<void*>(&text), event) : 0;
  ivCurrentText = text;
  ivValid = present ? 1 : 0;
  clearCachedIndexes();
}

long VEKCategoricalField::getValueIndex() {
  if (ivIndexCached)
    return ivCachedIndex;
  long r;
  if (ivLocalIndexSet) {
    // Only a local table sets the local index, so the extras are there.
    const size_t j = static_cast<size_t>(ivExtras->localIndex);
    r = ivExtras->indexMap[j];
    if (r == -3) {
      r = resolveIndex(ivExtras->localTable->original(ivExtras->localIndex));
      ivExtras->indexMap[j] = static_cast<int32_t>(r);
    }
  } else {
    if (!isValidValue())
      return -2;
    r = resolveIndex(getValueText());
  }
  ivCachedIndex = r;
  ivIndexCached = 1;
  return r;
}

long VEKCategoricalField::indexOfValueOf(const VEKField* other) const {
  if (other == nullptr || !other->isValidValue() || !ivHashTable)
    return -2;
  const char* text = other->getValueText();
  if (text == nullptr)
    return -2;
  const long r = ivHashTable->lookup(text);
  return r >= 0 ? countedIndex(r) : -1;
}

const char* VEKCategoricalField::getValueText() const {
  if (ivCurrentText != nullptr)
    return ivCurrentText;
  if (ivIndexCached && ivCachedIndex >= 0 && ivHashTable)
    ivCurrentText = ivHashTable->original(ivCachedIndex);
  else if (ivLocalIndexSet && localTable() != nullptr)
    ivCurrentText = ivExtras->localTable->original(ivExtras->localIndex);
  return ivCurrentText;
}

double VEKCategoricalField::getValueReal() const {
  const char* text = getValueText();
  if (text == nullptr)
    return 0.0;
  VEKCNumericScope cForm;
  return std::atof(text);
}

VEKArray<char*>* VEKCategoricalField::getValueTexts() const {
  if (!ivHashTable)
    return nullptr;
  long n = ivHashTable->size();
  if (ivStatisticsIncomplete && n > ivMaxNbOfDiscreteValues)
    n = ivMaxNbOfDiscreteValues;
  VEKFieldTexts texts(new VEKArray<char*>(nullptr, n));
  for (long i = 0; i < n; ++i)
    texts->add(vekNewStr(ivHashTable->original(i)));
  return texts.release();
}

VEKArray<double>* VEKCategoricalField::getValueReals() const {
  if (!ivHashTable)
    return nullptr;
  long n = ivHashTable->size();
  if (ivStatisticsIncomplete && n > ivMaxNbOfDiscreteValues)
    n = ivMaxNbOfDiscreteValues;
  auto* reals = new VEKArray<double>(0.0, n);
  for (long i = 0; i < n; ++i)
    reals->add(static_cast<double>(i));
  return reals;
}

int VEKCategoricalField::formatValue(char* buffer, long size, int /*cForm*/) {
  if (buffer == nullptr || size < 1)
    return -1;
  long width = getFieldWidth();
  if (width > size - 1)
    width = size - 1;
  const char* text = getValueText();
  if (text == nullptr || !isValidValue()) {
    fillBlanks(buffer, width);
    return static_cast<int>(width);
  }
  const long length = static_cast<long>(std::strlen(text));
  if (length > width) {
    warnWidthOnce();
    fillBlanks(buffer, width);
    return -1;
  }
  std::memcpy(buffer, text, static_cast<size_t>(length));
  fillBlanks(buffer + length, width - length);
  return static_cast<int>(width);
}

void VEKCategoricalField::writeParFormat(std::ostream& out, int omitNameMapping) const {
  out << '\n';
  writeCommonParFormat(out, omitNameMapping);
}

void VEKCategoricalField::writeMnbFormat(std::ostream& out) const {
  out << "0 0 0 0 0 0 0 0 " << std::to_string(ivCardinality) << '\n' << "0\n";
}
