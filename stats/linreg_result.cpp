/*
 * Keeps the outcome of a linear regression in memory and moves it to and from a file of labelled
 * entries. The coefficient table owns its arrays through raw pointers in which null means absent:
 * setters create what they need, getters fall back to defaults, and copying duplicates each array
 * present. Saving writes a header with the kind, then one labelled entry per value and a closing
 * entry. Loading checks the kind, starts from fresh tables and hands each label to a lookup that
 * fills the matching member. Both directions share the label constants, so entries are found by
 * text and not by position.
 */
#include "stats/linreg_result.h"

#include <functional>
#include <string>
#include <utility>

#include "scoring/regression/statistics_tables.h"
#include "stats/stat_trace.h"

namespace {

constexpr char kSource[] = "../statres/veksrlin";
// Must stay above the highest column index used by the accessors, which is 4 in setValue4 and
// getValue4.
constexpr long kColumns = 5;

// These texts are the keys of the file: save writes them and readEntry compares them. After a
// changed text, entries in files written earlier no longer match and are skipped.
constexpr char kDependent[] = "LINR dependent variable name";
constexpr char kRSquared[] = "LINR r squared";
constexpr char kStandardError[] = "LINR standard error";
constexpr char kDurbinWatson[] = "LINR regression durbin-watson probability";
constexpr char kConfidence[] = "LINR confidence level";
constexpr char kThroughOrigin[] = "LINR through origin";
constexpr char kNames[] = "LINR matrix names";
constexpr char kMatrix[] = "LINR matrix";
constexpr char kConstant[] = "LINR regression constant";
constexpr char kMeans[] = "LINR regression variable means";
constexpr char kFieldNames[] = "LINR field name of variable";
constexpr char kMemberNames[] = "LINR member name of variable";
constexpr char kTypes[] = "LINR type of variable";
constexpr char kExponents[] = "LINR exponent of variable";
constexpr char kAnova[] = "LINR ANOVA";
constexpr char kFitting[] = "LINR model fitting";
constexpr char kEnd[] = "End of linear regression result";

// Null stays null, so a copied matrix has the same arrays absent as its source and hasFieldNames
// gives the same answer for both.
template <class T>
T* copyOf(const T* from) {
  return from ? new T(*from) : nullptr;
}

//! Replaces *slot by value (the old one is deleted).
template <class T>
void replace(T*& slot, T* value) {
  // The old object goes before the new one is stored, so value must not be the pointer already in
  // the slot.
  delete slot;
  slot = value;
}

VEKArray<VEKString>* newNames(long n) { return new VEKArray<VEKString>(VEKString(""), n); }

// A null array is written as two empty elements, so its label still appears in the file. A missing
// constant, for example, goes out as 0.0 and 0.0.
template <class T>
void writeArray(VEKStatResultWriter& w, const char* label, const VEKArray<T>* values,
                void (VEKStatResultWriter::*write)(const char*, const VEKArray<T>&), T empty) {
  if (values != nullptr)
    (w.*write)(label, *values);
  else
    (w.*write)(label, VEKArray<T>(empty, 2));
}

} // namespace

// ---- VEKLinRegMatrix ------------------------------------------------------------------------------

VEKLinRegMatrix::VEKLinRegMatrix(const VEKLinRegMatrix& other)
    : names(copyOf(other.names)), values(copyOf(other.values)), constant(copyOf(other.constant)),
      means(copyOf(other.means)), fieldNames(copyOf(other.fieldNames)), memberNames(copyOf(other.memberNames)),
      types(copyOf(other.types)), exponents(copyOf(other.exponents)) {}

void VEKLinRegMatrix::clear() {
  // The cast is needed because T is deduced from both arguments, and a bare nullptr has no pointee
  // type to deduce.
  replace(names, static_cast<VEKArray<VEKString>*>(nullptr));
  replace(values, static_cast<VEKMatrix0<double>*>(nullptr));
  replace(constant, static_cast<VEKArray<double>*>(nullptr));
  replace(means, static_cast<VEKArray<double>*>(nullptr));
  dropFieldNames();
}

void VEKLinRegMatrix::dropFieldNames() {
  replace(fieldNames, static_cast<VEKArray<VEKString>*>(nullptr));
  replace(memberNames, static_cast<VEKArray<VEKString>*>(nullptr));
  replace(types, static_cast<VEKArray<long>*>(nullptr));
  replace(exponents, static_cast<VEKArray<long>*>(nullptr));
}

// Clearing first frees the arrays of an earlier use. The per-row arrays are made with at least 2
// elements while the value table gets exactly n rows: for n = 1 the names get 2 elements and the
// table 1 row, so setValue ignores row 1.
void VEKLinRegMatrix::init(long n) {
  clear();
  const long room = n < 2 ? 2 : n;
  names = newNames(room);
  fieldNames = newNames(room);
  memberNames = newNames(room);
  short rc = 0;
  values = new VEKMatrix0<double>(rc, n, kColumns, 0.0, 0);
  constant = new VEKArray<double>(0.0, 2);
  means = new VEKArray<double>(0.0, room);
  types = new VEKArray<long>(0, room);
  exponents = new VEKArray<long>(0, room);
}

void VEKLinRegMatrix::setName(long i, const char* text) {
  if (names == nullptr)
    names = newNames(2);
  names->setAt(i, VEKString(text != nullptr ? text : ""));
}

// Rows outside the table, or a missing table, are ignored silently. The column is not checked
// here; the public wrappers pass only 0 to 4.
void VEKLinRegMatrix::setValue(long i, long column, double v) {
  if (values != nullptr && i >= 0 && i < values->getNbRows())
    values->setValue(i, column, v);
}

double VEKLinRegMatrix::getValue(long i, long column) const {
  if (values == nullptr || i < 0 || i >= values->getNbRows())
    return 0.0;
  return values->getValue(i, column);
}

void VEKLinRegMatrix::setMean(long i, double v) {
  if (means == nullptr)
    means = new VEKArray<double>(0.0, 2);
  means->setAt(i, v);
}

void VEKLinRegMatrix::setConstant(double value, double standardError) {
  if (constant == nullptr)
    constant = new VEKArray<double>(0.0, 2);
  constant->setAt(0, value);
  constant->setAt(1, standardError);
}

void VEKLinRegMatrix::setNumericVariable(long i, const char* fieldName, long exponent) {
  // The four arrays are created together, so after dropFieldNames a single null test is enough to
  // rebuild them all.
  if (fieldNames == nullptr) {
    fieldNames = newNames(2);
    memberNames = newNames(2);
    types = new VEKArray<long>(0, 2);
    exponents = new VEKArray<long>(0, 2);
  }
  types->setAt(i, 0);
  fieldNames->setAt(i, VEKString(fieldName != nullptr ? fieldName : ""));
  memberNames->setAt(i, VEKString(""));
  exponents->setAt(i, exponent);
}

void VEKLinRegMatrix::setCategoricalVariable(long i, const char* fieldName, const char* memberName) {
  // This call must come first: it creates the arrays if needed and sets exponent 0, but also type
  // 0 and an empty member name, which the next two lines overwrite.
  setNumericVariable(i, fieldName, 0);
  types->setAt(i, 1);
  memberNames->setAt(i, VEKString(memberName != nullptr ? memberName : ""));
}

long VEKLinRegMatrix::getCount() const { return names ? names->getCount() : 0; }

VEKString VEKLinRegMatrix::getName(long i) const { return names ? names->get(i) : VEKString(""); }

double VEKLinRegMatrix::getMean(long i) const { return means ? means->get(i) : 0.0; }

void VEKLinRegMatrix::getConstant(double& value, double& standardError) const {
  value = constant ? constant->get(0) : 0.0;
  standardError = constant ? constant->get(1) : 0.0;
}

// A type other than 0 or 1 makes a row neither numeric nor categorical, so the two tests are not
// opposites.
bool VEKLinRegMatrix::isNumericVariable(long i) const { return types == nullptr || types->get(i) == 0; }

bool VEKLinRegMatrix::isCategoricalVariable(long i) const { return types != nullptr && types->get(i) == 1; }

void VEKLinRegMatrix::getNumericVariable(long i, VEKString& fieldName, long& exponent) const {
  // Without types a row is known by display name alone and counts as a plain linear term, hence
  // exponent 1. With types but no exponents the answer below is 0.
  if (types == nullptr) {
    fieldName = getName(i);
    exponent = 1;
    return;
  }
  fieldName = fieldNames ? fieldNames->get(i) : VEKString("");
  exponent = exponents ? exponents->get(i) : 0;
}

void VEKLinRegMatrix::getCategoricalVariable(long i, VEKString& fieldName, VEKString& memberName) const {
  fieldName = fieldNames ? fieldNames->get(i) : VEKString("");
  memberName = memberNames ? memberNames->get(i) : VEKString("");
}

// ---- VEKLinRegResult ------------------------------------------------------------------------------

VEKLinRegResult::VEKLinRegResult(short& status, const char* fileName)
    : VEKStatResult(status, fileName), dependentVariableName(""),
      durbinWatson(std::make_unique<VEKArray<double>>(0.0, 2)) {}

// Defined here because the header only forward-declares the table classes, and unique_ptr needs
// their complete types to delete them.
VEKLinRegResult::~VEKLinRegResult() = default;

void VEKLinRegResult::setDurbinWatson(int lag, double probability) {
  if (!durbinWatson)
    durbinWatson = std::make_unique<VEKArray<double>>(0.0, 2);
  durbinWatson->setAt(0, static_cast<double>(lag));
  durbinWatson->setAt(1, probability);
}

void VEKLinRegResult::getDurbinWatson(int& lag, double& probability) const {
  // Each element is checked separately because an array read from a file replaces the one made
  // with 2 elements and may be shorter. A stored 1.0 comes back as lag 1.
  lag = durbinWatson && durbinWatson->getCount() > 0 ? static_cast<int>(durbinWatson->get(0)) : 0;
  probability = durbinWatson && durbinWatson->getCount() > 1 ? durbinWatson->get(1) : 0.0;
}

void VEKLinRegResult::setAnovaTable(const VEKMatrix0<double>& matrix) {
  anovaTable = std::make_unique<VEKAnovaTable>(matrix);
}

void VEKLinRegResult::setMatrix(const VEKLinRegMatrix& matrix) {
  // The copy is complete before the old matrix is released, so passing this result's own matrix
  // works.
  variables = std::make_unique<VEKLinRegMatrix>(matrix);
}

void VEKLinRegResult::setFittingTable(const VEKStatTable& table) {
  fittingTable = std::make_unique<VEKStatTable>(table);
}

short VEKLinRegResult::save() {
  // A std::string must not be built from a null pointer, so a missing name becomes an empty text.
  const std::string file = getFileName() ? getFileName() : "";
  vekStatTrace(kSource, "Save: " + file);
  VEKStatResultWriter w;
  short rc = openWriter(w);
  if (rc != 0)
    return rc;
  rc = writeHeader(w, kKind);
  if (rc != 0)
    return rc;
  w.writeString(kDependent, dependentVariableName);
  w.writeReal(kRSquared, rSquared);
  w.writeReal(kStandardError, standardError);
  writeArray<double>(w, kDurbinWatson, durbinWatson.get(), &VEKStatResultWriter::writeRealArray, 0.0);
  w.writeReal(kConfidence, confidenceLevel);
  w.writeInt(kThroughOrigin, throughOrigin);
  if (variables) {
    const VEKLinRegMatrix& m = *variables;
    writeArray<VEKString>(w, kNames, m.names, &VEKStatResultWriter::writeStringArray, VEKString(""));
    if (m.values)
      w.writeRealMatrix(kMatrix, *m.values);
    else
      w.writeRealMatrix(kMatrix, VEKMatrix0<double>());
    writeArray<double>(w, kConstant, m.constant, &VEKStatResultWriter::writeRealArray, 0.0);
    writeArray<double>(w, kMeans, m.means, &VEKStatResultWriter::writeRealArray, 0.0);
    // Without field names these four entries are left out, so a load into fresh tables leaves the
    // arrays null and rows are again known by display name.
    if (m.hasFieldNames()) {
      writeArray<VEKString>(w, kFieldNames, m.fieldNames, &VEKStatResultWriter::writeStringArray, VEKString(""));
      writeArray<VEKString>(w, kMemberNames, m.memberNames, &VEKStatResultWriter::writeStringArray, VEKString(""));
      writeArray<long>(w, kTypes, m.types, &VEKStatResultWriter::writeIntArray, 0L);
      writeArray<long>(w, kExponents, m.exponents, &VEKStatResultWriter::writeIntArray, 0L);
    }
  }
  if (anovaTable)
    w.writeRealMatrix(kAnova, anovaTable->getMatrix());
  if (fittingTable)
    w.writeTable(kFitting, *fittingTable);
  w.writeInt(kEnd, 0);
  vekStatTrace(kSource, "End saving: " + file);
  return closeWriter(w);
}

short VEKLinRegResult::load() {
  const std::string file = getFileName() ? getFileName() : "";
  vekStatTrace(kSource, "Load: " + file);
  VEKStatResultReader r;
  short rc = openReader(r);
  if (rc != 0)
    return rc;
  // The kind is tested before the members below are replaced, so a file of another kind leaves the
  // tables held so far in place.
  if (readResultKind(r) != kKind) {
    r.close();
    return -2;
  }
  durbinWatson.reset();
  anovaTable = std::make_unique<VEKAnovaTable>();
  // Created even if the file has no matrix entries; getMatrix then returns a matrix whose count is
  // 0, not null.
  variables = std::make_unique<VEKLinRegMatrix>();
  fittingTable = std::make_unique<VEKStatTable>();
  VEKString label;
  // Reading stops at the end entry or when no further header can be read. The header call must
  // come first, since it fills the label being compared.
  while (r.readHeader(label) && !(label == kEnd))
    readEntry(r, label);
  if (fittingTable->getColumnCount() == 0)
    fittingTable.reset();
  vekStatTrace(kSource, "End loading: " + file);
  return closeReader(r);
}

void VEKLinRegResult::readEntry(VEKStatResultReader& r, const VEKString& label) {
  // Needed because this method is public and can be called without load, which otherwise creates
  // the matrix.
  if (!variables)
    variables = std::make_unique<VEKLinRegMatrix>();
  VEKLinRegMatrix& m = *variables;
  // Each array or matrix read replaces the one held before.
  auto strings = [&r](VEKArray<VEKString>*& slot) {
    delete slot;
    slot = nullptr;
    r.readStringArray(&slot);
  };
  auto reals = [&r](VEKArray<double>*& slot) {
    delete slot;
    slot = nullptr;
    r.readRealArray(&slot);
  };
  auto ints = [&r](VEKArray<long>*& slot) {
    delete slot;
    slot = nullptr;
    r.readIntArray(&slot);
  };
  // The actions capture local variables and members by reference, which is sound because the table
  // lives only for this call. Building it runs none of them; only the matching one is executed
  // below.
  const std::pair<const char*, std::function<void()>> entries[] = {
      {kDependent, [&] { r.readString(dependentVariableName); }},
      {kRSquared, [&] { r.readReal(&rSquared); }},
      {kStandardError, [&] { r.readReal(&standardError); }},
      {kDurbinWatson,
       [&] {
         // The reader fills a raw pointer, and reset then takes ownership and deletes the previous
         // array.
         VEKArray<double>* read = nullptr;
         r.readRealArray(&read);
         durbinWatson.reset(read);
       }},
      {kConfidence, [&] { r.readReal(&confidenceLevel); }},
      {kThroughOrigin,
       [&] {
         // The reader stores a long, so the value passes through a local before being narrowed to
         // the 32-bit member.
         long value = 0;
         r.readInt(&value);
         throughOrigin = static_cast<int32_t>(value);
       }},
      {kNames, [&] { strings(m.names); }},
      {kMatrix,
       [&] {
         delete m.values;
         m.values = nullptr;
         r.readRealMatrix(&m.values);
       }},
      {kConstant, [&] { reals(m.constant); }},
      {kMeans, [&] { reals(m.means); }},
      {kFieldNames, [&] { strings(m.fieldNames); }},
      {kMemberNames, [&] { strings(m.memberNames); }},
      {kTypes, [&] { ints(m.types); }},
      {kExponents, [&] { ints(m.exponents); }},
      {kAnova,
       [&] {
         VEKMatrix0<double>* read = nullptr;
         r.readRealMatrix(&read);
         std::unique_ptr<VEKMatrix0<double>> owned(read);
         anovaTable = std::make_unique<VEKAnovaTable>(*owned);
       }},
      {kFitting,
       [&] {
         VEKStatTable* read = nullptr;
         r.readTable(&read);
         fittingTable.reset(read);
       }},
  };
  for (const auto& entry : entries)
    if (label == entry.first) {
      entry.second();
      return;
    }
  // A label this result does not know is skipped.
}
