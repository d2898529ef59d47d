// The field base: identity, value table and index map, discrete statistics, value descriptions from
// a name mapping, and the common parts of the text formats. Numbers in texts are written in the C
// form; counts are written with std::to_string so that a stream's locale cannot group their digits.
#include "fields/field.h"

#include <cstdio>
#include <cstring>
#include <ostream>
#include <utility>

#include "fields/field_statistics.h"
#include "common/hash_table.h"
#include "common/message.h"
#include "common/number_text.h"

namespace {

// Load limit and first size of every value table a field creates.
constexpr long kFieldTableSize = 100;
constexpr double kFieldTableLoad = 0.6;

// A text table as the fields create them.
std::unique_ptr<VEKHashTable> newTextTable() {
  return std::make_unique<VEKHashTable>(kFieldTableSize, kFieldTableLoad);
}

// A table of the same kind (texts or reals) as t.
std::unique_ptr<VEKHashTable> newTableLike(const VEKHashTable* t) {
  // A null t falls through to a text table, so a field that has no table yet needs no case of its
  // own in initDescriptions.
  if (t != nullptr && t->isRealTable())
    return std::make_unique<VEKHashTable>("use hashtable of VEKREAL", kFieldTableSize, kFieldTableLoad);
  return newTextTable();
}

} // namespace

// ---- record-source interfaces ---------------------------------------------------------------------

VEKDataInput::~VEKDataInput() = default;

// A null source answers -2, which initDescriptions handles like any other failed open, since it
// tests only for a negative status.
short vekInputOpen(VEKDataInput* source) { return source != nullptr ? source->open() : -2; }

// A null source answers 0, the same as the end of the records, so a reading loop stops at once.
int vekInputGetNextRecord(VEKDataInput* source) {
  return source != nullptr ? source->getNextRecord() : 0;
}

void vekInputClose(VEKDataInput* source) {
  if (source != nullptr)
    source->close();
}

// ---- field description ------------------------------------------------------------------------------

VEKFieldDescr::VEKFieldDescr(long width, long nonLocal) : ivWidth(10), ivNonLocal(nonLocal) {
  setWidth(width);
}

// A width of 0 or less becomes 10, so ivWidth stays positive; the constructor passes through here
// too and keeps the same rule.
void VEKFieldDescr::setWidth(long width) { ivWidth = width > 0 ? width : 10; }

// The base description computes nothing: it leaves the value as it is and answers 0.
int VEKFieldDescr::computeValue(void* /*value*/, long /*event*/) { return 0; }

// ---- general field ------------------------------------------------------------------------------------

VEKGeneralField::VEKGeneralField() = default;

VEKGeneralField::VEKGeneralField(const char* name, VEK_FieldType t, VEK_Cardinality c)
    : ivName(name != nullptr ? name : ""), ivCardinality(c), ivFieldType(t) {}

VEKGeneralField::~VEKGeneralField() = default;

// An alias equal to the name is not stored, so a null ivAlias means that the field has no alias of
// its own. The comparison is with the name as it is now.
void VEKGeneralField::setAlias(const char* a) {
  if (a == nullptr || ivName == a)
    ivAlias.reset();
  else
    ivAlias = std::make_unique<std::string>(a);
}

VEK_FieldDataType VEKGeneralField::fieldTypeToDataType(VEK_FieldType t) {
  switch (t) {
  case VEK_FT_CATEGORICAL:
  case VEK_FT_BINARY:
    return VEK_DT_CATEGORICAL;
  case VEK_FT_CONTINUOUS:
  case VEK_FT_DISCRETE_NUMERIC:
  case VEK_FT_NUMERIC:
    return VEK_DT_NUMERIC;
  default:
    return VEK_DT_OTHER;
  }
}

int VEKGeneralField::isNumeric() const { return getDataType() == VEK_DT_NUMERIC; }

int VEKGeneralField::isCategorical() const { return getDataType() == VEK_DT_CATEGORICAL; }

// The undecided kind VEK_FT_NUMERIC counts as discrete: its values are numbered until
// updateDiscrStatistics meets too many of them, or until completeStatistics makes it
// VEK_FT_DISCRETE_NUMERIC.
int VEKGeneralField::isDiscrete() const {
  return isCategorical() || ivFieldType == VEK_FT_DISCRETE_NUMERIC || ivFieldType == VEK_FT_NUMERIC;
}

// ---- field: life cycle ----------------------------------------------------------------------------------

VEKField::VEKField() = default;

// The field owns d from the call on: where the base fails (its name finds no memory) before ivDescr
// holds d, the handler frees it; d is null once ivDescr holds it, which frees it itself.
VEKField::VEKField(const char* name, VEK_FieldType t, VEKFieldDescr* d) try
    : VEKGeneralField(name, t), ivDescr(std::exchange(d, nullptr)) {
} catch (...) {
  // The handler of a constructor's function try block rethrows at its end, so the caller still
  // gets the exception. Deleting a d that is already null does nothing.
  delete d;
}

VEKField::VEKField(const char* name, VEK_FieldType t, VEKFieldDescr* d, const VEKDNameMapping* m) try
    : VEKGeneralField(name, t), ivDescr(std::exchange(d, nullptr)) {
  // The extras are allocated only for a real mapping; a field without one stays small, and the
  // code elsewhere tests ivExtras before it reads them.
  if (m != nullptr)
    extras().nameMapping = m;
} catch (...) {
  // The body above can also fail, in extras(), after ivDescr has taken d. The members are already
  // destroyed when the handler runs and d is null, so the description is freed exactly once.
  delete d;
}

VEKField::~VEKField() = default;

VEKField::Extras& VEKField::extras() {
  if (!ivExtras)
    ivExtras = std::make_unique<Extras>();
  return *ivExtras;
}

// ---- field: virtual defaults ------------------------------------------------------------------------

int VEKField::getValueIndex(long& out) {
  // out is set even when the answer is 0, so a caller has to look at the answer before it uses the
  // index; the overloads for text and real work the same way.
  out = getValueIndex();
  return isValidValue();
}

int VEKField::getValueText(const char*& out) const {
  out = getValueText();
  return isValidValue();
}

int VEKField::getValueReal(double& out) const {
  out = getValueReal();
  return isValidValue();
}

// ---- field: description, validity, value table ----------------------------------------------------

long VEKField::getFieldWidth() const { return ivDescr ? ivDescr->getWidth() : 0; }

int VEKField::nonLocalCompField() const { return ivDescr && ivDescr->isNonLocal() ? 1 : 0; }

int VEKField::getFieldValue(char*& out) const {
  out = vekNewStr(getValueText());
  return isValidValue();
}

long VEKField::getNbValues() const {
  if (!ivHashTable)
    return -1;
  // While the statistics are incomplete the table may hold more texts than are counted. With a
  // maximum of 100 and 103 texts in the table the answer is 100, which matches the indexes that
  // countedIndex lets through.
  return ivStatisticsIncomplete ? ivMaxNbOfDiscreteValues : ivHashTable->size();
}

void VEKField::setNameMapping(const VEKDNameMapping* m) {
  if (m == nullptr && !ivExtras)
    return; // no mapping and no descriptions to drop
  Extras& e = extras();
  e.nameMapping = m;
  // The descriptions belong to the old mapping. Dropping them makes the next initDescriptions read
  // the new one, as it returns early while descriptions exist.
  e.descriptions.reset();
}

void VEKField::setReplacementOfMissingValues(const char* t) {
  // The current text may point into the old replacement, so it has to be moved out before that
  // string is overwritten or dropped.
  detachCurrentValue();
  if (t != nullptr)
    extras().replacement = std::string(t);
  else if (ivExtras)
    ivExtras->replacement.reset();
}

int VEKField::getReplacementOfMissingValues(const char*& out) const {
  const std::string* r = replacement();
  out = r != nullptr ? r->c_str() : nullptr;
  return r != nullptr ? 1 : 0;
}

// ---- field: discrete statistics ---------------------------------------------------------------------

void VEKField::initStatistics() { ivDiscrStatistics = std::make_unique<VEKDiscreteStatistics>(); }

void VEKField::updateStatistics() {
  int becameContinuous = 0;
  updateDiscrStatistics(becameContinuous);
}

void VEKField::raiseOverflowWarning() {
  std::string maximum = std::to_string(ivMaxNbOfDiscreteValues);
  VEKMsg::exception(1, VEK_COMP_DACC, 2700, getName(), maximum.c_str());
  // From here on countedIndex turns indexes at or above the maximum into -1, and mergeIndexOf no
  // longer inserts. Callers test this flag before they call, which keeps the warning from being
  // repeated.
  ivStatisticsIncomplete = 1;
}

void VEKField::updateDiscrStatistics(int& becameContinuous) {
  becameContinuous = 0;
  if (!ivDiscrStatistics)
    initStatistics();
  const long i = getValueIndex();
  const int valid = isValidValue();
  // Missing (-2) and not held (-1) are below the maximum too, so they take this branch and are
  // told apart by valid. With a maximum of 100, index 99 is counted here and index 100 goes on to
  // the overflow cases.
  if (i < ivMaxNbOfDiscreteValues) {
    ivDiscrStatistics->update(i, valid, 1);
    if (i == -1 && valid && ivStatisticsIncomplete && isCategorical())
      ivDiscrStatistics->countOutOfRangeValue(getValueText(), 1); // a value the full table lacks
  } else if (ivFieldType == VEK_FT_NUMERIC) {
    // The value that breaks the limit is still counted under its index before the field turns
    // continuous; the caller learns of the change through becameContinuous.
    ivDiscrStatistics->update(i, valid, 1);
    forceContinuous();
    becameContinuous = 1;
  } else if (isCategorical()) {
    if (!ivStatisticsIncomplete)
      raiseOverflowWarning();
    // The index is given as -1 instead of i, so the value goes to the out-of-range count and the
    // frequencies do not grow beyond the maximum. Its text is counted separately below when it is
    // valid.
    ivDiscrStatistics->update(-1, valid, 1);
    if (valid)
      ivDiscrStatistics->countOutOfRangeValue(getValueText(), 1);
  }
}

void VEKField::completeStatistics() {
  if (ivDiscrStatistics)
    ivDiscrStatistics->setComplete(1);
  // A numeric field that still has the undecided kind at the end of the counting did not exceed
  // the maximum, so it is settled as discrete.
  if (ivFieldType == VEK_FT_NUMERIC)
    ivFieldType = VEK_FT_DISCRETE_NUMERIC;
  ivValueRangeClosed = 1;
}

short VEKField::checkHashTable(const VEKArray<long>* counts) const {
  const long values = ivHashTable ? ivHashTable->size() : 0;
  const long entries = counts != nullptr ? counts->getCount() : 0;
  // Values without a count are accepted, but each count needs a value to belong to: 5 values with
  // 3 counts pass, 3 values with 5 counts give message 2050. Without a table even one count fails.
  if (values >= entries)
    return 0;
  std::string valueText = std::to_string(values);
  std::string entryText = std::to_string(entries);
  return VEKMsg::exception(-2, VEK_COMP_DACC, 2050, getName(), valueText.c_str(),
                           entryText.c_str());
}

short VEKField::setStatistics(const VEKDiscreteStatistics& s) {
  if (&s == ivDiscrStatistics.get())
    return 0;
  // The check comes before the replacement, so a field whose table does not fit keeps its old
  // statistics.
  short rc = checkHashTable(s.getFrequencies());
  if (rc < 0)
    return rc;
  ivDiscrStatistics = std::make_unique<VEKDiscreteStatistics>(s);
  return 0;
}

short VEKField::setStatistics(const VEKArray<long>* counts, VEKRecordTotal total,
                              VEKOutOfRangeCount outOfRange) {
  short rc = checkHashTable(counts);
  if (rc < 0)
    return rc;
  ivDiscrStatistics.reset();
  long outside = outOfRange.value;
  std::unique_ptr<VEKArray<long>> kept;
  if (counts != nullptr) {
    // The counts are trimmed in a copy, because the caller's array is const. Example with
    // incomplete statistics and a maximum of 3: counts 5, 4, 2, 7, 1 and 2 out of range leave 5,
    // 4, 2 and make outside 2 + 1 + 7 = 10.
    kept = std::make_unique<VEKArray<long>>(*counts);
    // Entries from the maximum on were never counted by value: they belong to the overflow.
    while (ivStatisticsIncomplete && kept->getCount() > ivMaxNbOfDiscreteValues)
      outside += kept->remove(kept->getCount() - 1);
  }
  rc = 0;
  // The statistics take the out-of-range count before the total.
  ivDiscrStatistics = std::make_unique<VEKDiscreteStatistics>(rc, kept.get(), outside,
                                                              total.value, getName());
  // The new statistics stay in place even when their constructor has set an error status, so the
  // caller has to check rc.
  return rc;
}

// The index under which a value of another field is counted in a merge (-1: out of range).
long VEKField::mergeIndexOf(const char* text, int& warned) {
  if (!ivHashTable || text == nullptr)
    return -1;
  // A closed or overflowed table must not grow, so texts are only looked up in it and new ones
  // give -1; otherwise convert may insert the text.
  const bool fixed = ivStatisticsIncomplete || ivValueRangeClosed;
  long e = fixed ? ivHashTable->lookup(text) : ivHashTable->convert(text);
  // With a maximum of 3 and own values A, B, C, a new text D is inserted as index 3: the warning
  // is raised and D counts as -1. The warning also marks the statistics incomplete, so the texts
  // after it are only looked up.
  if (e >= ivMaxNbOfDiscreteValues && isCategorical()) {
    if (!warned && !ivStatisticsIncomplete)
      raiseOverflowWarning();
    warned = 1;
    e = -1;
  }
  return e;
}

short VEKField::mergeWith(const VEKField& other) {
  // Fields are merged only under the same name, and this is tested before anything in the field
  // changes.
  if (ivName != other.ivName)
    return VEKMsg::exception(-2, VEK_COMP_DACC, 2060, getName(), other.getName());
  if (!ivDiscrStatistics)
    initStatistics();
  // A field without statistics can still be merged: its values enter the table, with a frequency
  // of 0 each.
  const VEKDiscreteStatistics* theirs = other.ivDiscrStatistics.get();
  const long n = other.ivHashTable ? other.ivHashTable->size() : 0;
  int warned = 0;
  for (long i = 0; i < n; ++i) {
    long e;
    if (other.ivHashTable->isRealTable()) {
      double v = 0;
      other.ivHashTable->originalValue(i, v);
      e = !ivHashTable ? -1
          : (ivStatisticsIncomplete || ivValueRangeClosed) ? ivHashTable->lookup(v)
                                                            : ivHashTable->convert(v);
    } else {
      e = mergeIndexOf(other.ivHashTable->original(i), warned);
    }
    // Frequencies are carried over by value and not by position, since the same value can have
    // different indexes in the two tables.
    ivDiscrStatistics->update(e, 1, theirs != nullptr ? theirs->getFrequency(i) : 0);
    if (e == -1 && theirs != nullptr && !other.ivHashTable->isRealTable())
      ivDiscrStatistics->countOutOfRangeValue(other.ivHashTable->original(i), theirs->getFrequency(i));
  }
  if (theirs != nullptr) {
    ivDiscrStatistics->update(-1, 1, theirs->getOutOfRangeFrequency());
    ivDiscrStatistics->mergeOutOfRangeValues(*theirs);
    // What remains of the total after the counted and the out-of-range values are the invalid
    // records: a total of 100 with 5 out of range and 88 counted leaves 7. They are added with
    // valid = 0.
    long invalid = theirs->getTotalFrequency() - theirs->getOutOfRangeFrequency() -
                   theirs->getSumOfFrequencies();
    ivDiscrStatistics->update(-1, 0, invalid);
  }
  // The merge may have added values to the table, so an index cached before it may no longer be
  // right.
  clearCachedIndexes();
  return 0;
}

void VEKField::updateHashTable(const VEKHashTable& t) {
  if (&t == ivHashTable.get())
    return;
  // The current text may point into the table that is about to be destroyed, so it is moved into
  // safety first; the index map is rebuilt afterwards because its entries are indexes of the old
  // table.
  detachCurrentValue();
  ivHashTable = std::make_unique<VEKHashTable>(t);
  synchronizeIndexMap();
}

// A cached index belongs to the old validity (a missing value has index -2), so it is dropped when
// the validity seen by isValidValue() changes. The text is resolved first: a categorical value set
// by its index is known only through that cached index.
void VEKField::setValidity(int valid) {
  const int wasValid = isValidValue();
  ivValid = valid;
  if (ivIndexCached && isValidValue() != wasValid) {
    getValueText();
    ivIndexCached = 0;
  }
}

// ---- field: index map -------------------------------------------------------------------------------

void VEKField::clearCachedIndexes() {
  ivIndexCached = 0;
  ivLocalIndexSet = 0;
}

// With a maximum of 100 and incomplete statistics, 99 stays 99 and 100 becomes -1; with complete
// statistics 100 stays 100. Negative indexes pass unchanged.
long VEKField::countedIndex(long i) const {
  return ivStatisticsIncomplete && i >= ivMaxNbOfDiscreteValues ? -1 : i;
}

void VEKField::extendIndexMap(long i) {
  std::vector<int32_t>& map = extras().indexMap;
  // The map starts with 100 entries and doubles, but always reaches i: from 100 entries, i = 120
  // gives 200 and i = 250 gives 251. New entries get -3, which differs from both -1 (not held) and
  // -2 (missing).
  size_t size = map.empty() ? 100 : map.size() * 2;
  if (i >= 0 && size < static_cast<size_t>(i) + 1)
    size = static_cast<size_t>(i) + 1;
  map.resize(size, -3);
}

void VEKField::synchronizeIndexMap() {
  clearCachedIndexes();
  if (!ivExtras)
    return; // no local table and no descriptions
  const VEKHashTable* local = ivExtras->localTable.get();
  const long n = local != nullptr ? local->size() : 0;
  // The loop below writes entries 0 to n - 1 directly, so the map must be long enough before it
  // starts.
  if (n > 0 && ivExtras->indexMap.size() < static_cast<size_t>(n))
    extendIndexMap(n - 1);
  for (long j = 0; j < n; ++j) {
    // Every local index is translated anew through its text, as the positions in a replaced value
    // table can differ. Without a value table all of them become -1.
    long r = ivHashTable ? ivHashTable->lookup(local->original(j)) : -1;
    ivExtras->indexMap[static_cast<size_t>(j)] = static_cast<int32_t>(countedIndex(r));
  }
  // Descriptions are stored by value-table index and would be attached to the wrong values after a
  // change of table.
  ivExtras->descriptions.reset();
}

// ---- field: descriptions ------------------------------------------------------------------------

const char* VEKField::valueTextOfIndex(long i) {
  if (!ivHashTable || i < 0 || i >= ivHashTable->size())
    return nullptr;
  if (!ivHashTable->isRealTable())
    return ivHashTable->original(i);
  double v = 0;
  ivHashTable->originalValue(i, v);
  char text[64];
  {
    // The scope lasts only for the formatting, so that the decimal separator is a point whatever
    // the locale: 2.0 gives "2" and 0.5 gives "0.5".
    VEKCNumericScope cForm;
    std::snprintf(text, sizeof text, "%.15g", v);
  }
  // The text of a real value lives in one string of the field, and the next such call overwrites
  // it. A caller that needs several texts has to copy each, as getAllDescriptionsOnly does.
  std::string& scratch = extras().indexText;
  scratch = text;
  return scratch.c_str();
}

void VEKField::loadDescriptionRecords(VEKDataInput* source, const VEKField* argument,
                                      const VEKField* description) {
  // This is decided once before the loop: the table grows with the inserted values, and a test
  // repeated per record would stop inserting after the second one.
  const bool insert = !ivStatisticsIncomplete && !ivValueRangeClosed && ivHashTable->size() <= 1;
  std::vector<std::string> texts;
  while (vekInputGetNextRecord(source)) {
    const char* value = argument != nullptr ? argument->getValueText() : nullptr;
    if (value == nullptr)
      continue;
    long index = insert ? ivHashTable->convert(value) : ivHashTable->lookup(value);
    // Values that the table lacks, or that lie beyond the counted indexes, get no description.
    if (index < 0 || countedIndex(index) < 0)
      continue;
    const char* text = description != nullptr ? description->getValueText() : nullptr;
    // Records may arrive in any index order; the gaps are filled with empty texts, which readers
    // replace by the value text. For a repeated value the last record wins.
    if (texts.size() <= static_cast<size_t>(index))
      texts.resize(static_cast<size_t>(index) + 1);
    texts[static_cast<size_t>(index)] = text != nullptr ? text : "";
  }
  extras().descriptions = std::move(texts);
}

void VEKField::initDescriptions() {
  const VEKDNameMapping* mapping = getNameMapping();
  if (descriptions() != nullptr || mapping == nullptr)
    return;
  VEKDataInput* source = nullptr;
  const VEKField* argument = nullptr;
  const VEKField* description = nullptr;
  mapping->get(source, argument, description);
  // After a failed open the descriptions stay unset, so each later request tries again and warns
  // again.
  if (vekInputOpen(source) < 0) {
    const char* name = source != nullptr ? source->getName() : "";
    VEKMsg::exception(1, VEK_COMP_DACC, 2028, name, name);
    return;
  }
  // With at most one value the mapping defines the values: they get indexes in its order.
  if (!ivHashTable || ivHashTable->size() <= 1) {
    if (!ivStatisticsIncomplete && !ivValueRangeClosed) {
      // The current text is moved out before its table is replaced. A single value held so far is
      // dropped with the old table and comes back only if the mapping delivers it.
      detachCurrentValue();
      ivHashTable = newTableLike(ivHashTable.get());
      synchronizeIndexMap();
    }
  }
  // A field without table whose range is closed or whose statistics are incomplete got no table
  // above, so its records are not read.
  if (ivHashTable)
    loadDescriptionRecords(source, argument, description);
  vekInputClose(source);
}

const char* VEKField::getDescriptionOfIndex(long i) {
  initDescriptions();
  const std::vector<std::string>* texts = descriptions();
  if (texts != nullptr && i >= 0 && static_cast<size_t>(i) < texts->size()) {
    const std::string& text = (*texts)[static_cast<size_t>(i)];
    return text.empty() ? valueTextOfIndex(i) : text.c_str();
  }
  // This is also reached for an index past the end of the descriptions. It gets its value text,
  // unless incomplete statistics put it outside the counted values.
  if (i < ivMaxNbOfDiscreteValues || !ivStatisticsIncomplete)
    return valueTextOfIndex(i);
  return nullptr;
}

VEKArray<char*>* VEKField::getAllDescriptionsOnly() {
  initDescriptions();
  const std::vector<std::string>* texts = descriptions();
  if (texts == nullptr)
    return nullptr;
  const long n = getNbValues();
  VEKFieldTexts all(new VEKArray<char*>(nullptr, n));
  for (long i = 0; i < n; ++i) {
    const std::string* text =
        static_cast<size_t>(i) < texts->size() ? &(*texts)[static_cast<size_t>(i)] : nullptr;
    // An index without description gets its value text, and at worst an empty text, so positions
    // in the result agree with the value indexes.
    const char* value = text != nullptr && !text->empty() ? text->c_str() : valueTextOfIndex(i);
    all->add(vekNewStr(value != nullptr ? value : ""));
  }
  return all.release();
}

VEKArray<char*>* VEKField::getAllDescriptions() {
  VEKArray<char*>* all = getAllDescriptionsOnly();
  return all != nullptr ? all : getValueTexts();
}

void VEKField::setDescriptions(const VEKArray<char*>* d) {
  if (d == nullptr) {
    // With the descriptions gone, a name mapping is read again at the next request; descriptions
    // set below keep it from being read.
    if (ivExtras)
      ivExtras->descriptions.reset();
    return;
  }
  long n = d->getCount();
  if (ivStatisticsIncomplete && n > ivMaxNbOfDiscreteValues)
    n = ivMaxNbOfDiscreteValues;
  std::vector<std::string> texts;
  for (long i = 0; i < n; ++i) {
    const char* text = d->get(i);
    texts.emplace_back(text != nullptr ? text : "");
  }
  extras().descriptions = std::move(texts);
}

const char* VEKField::getDescriptionText(const char* value) {
  if (value == nullptr)
    return nullptr;
  // This must precede the lookup, since it may replace the table and give the values new indexes.
  initDescriptions();
  long index = ivHashTable ? ivHashTable->lookup(value) : -1;
  const std::vector<std::string>* texts = descriptions();
  if (index < 0 || texts == nullptr || static_cast<size_t>(index) >= texts->size())
    return value;
  const std::string& text = (*texts)[static_cast<size_t>(index)];
  return text.empty() ? value : text.c_str();
}

// The number is matched as its decimal text: 5 finds the value "5" but not "5.0". Without a
// description the number's own text is returned.
char* VEKField::getDescriptionOfValue(long v) {
  std::string text = std::to_string(v);
  return vekNewStr(getDescriptionText(text.c_str()));
}

// ---- field: text formats ----------------------------------------------------------------------

void VEKField::writeCommonParFormat(std::ostream& out, int omitNameMapping) const {
  // For a continuous field the name mapping is left out as well, not only the value range.
  if (ivFieldType == VEK_FT_CONTINUOUS)
    return;
  if (ivValueRangeClosed) {
    VEKArray<char*>* values = getValueTexts();
    const long n = values != nullptr ? values->getCount() : 0;
    out << "value-range " << std::to_string(n) << '\n';
    for (long i = 0; i < n; ++i) {
      const char* text = values->get(i);
      out << (text != nullptr ? text : "") << '\n';
      // getValueTexts hands over new copies, so each text is freed once written, and the array
      // itself after the loop.
      delete[] text;
    }
    delete values;
  }
  const VEKDNameMapping* mapping = getNameMapping();
  if (mapping != nullptr && !omitNameMapping) {
    VEKDataInput* source = nullptr;
    const VEKField* argument = nullptr;
    const VEKField* description = nullptr;
    mapping->get(source, argument, description);
    out << "name-mapping " << (source != nullptr ? source->getName() : "") << '\n';
  }
}

void VEKField::writeFieldMnbFormat(std::ostream& out) const {
  out << std::to_string(static_cast<int>(ivFieldType)) << ' ';
  writeMnbFormat(out);
  // The count is written even for an open range: the values A and B give "2" and two lines when
  // closed, and a lone "0" otherwise.
  VEKArray<char*>* values = ivValueRangeClosed ? getValueTexts() : nullptr;
  const long n = values != nullptr ? values->getCount() : 0;
  out << std::to_string(n) << '\n';
  for (long i = 0; i < n; ++i) {
    const char* text = values->get(i);
    out << (text != nullptr ? text : "") << '\n';
    delete[] text;
  }
  delete values;
  if (const VEKDNameMapping* mapping = getNameMapping()) {
    VEKDataInput* source = nullptr;
    const VEKField* argument = nullptr;
    const VEKField* description = nullptr;
    mapping->get(source, argument, description);
    out << "1 " << (source != nullptr ? source->getName() : "") << '\n';
  } else {
    out << "0\n";
  }
}

// ---- field: fixed-width output helpers ----------------------------------------------------------

void VEKField::fillBlanks(char* buffer, long width) {
  if (width < 0)
    width = 0;
  std::memset(buffer, ' ', static_cast<size_t>(width));
  // The buffer needs width + 1 bytes: a width of 3 writes three blanks and the end mark at index
  // 3. A negative width leaves an empty text.
  buffer[width] = '\0';
}

void VEKField::warnWidthOnce() {
  if (ivWidthWarningGiven)
    return;
  ivWidthWarningGiven = 1;
  VEKMsg::exception(1, VEK_COMP_DACC, 2215, getName());
}
