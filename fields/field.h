// Mining fields: the identity of a column (VEKGeneralField) and the base of the categorical and
// numeric field classes (VEKField): value table, local table with its index map, discrete
// statistics, value descriptions from a name mapping and the text formats; plus the base form of a
// field description (VEKFieldDescr) and the record-source interfaces the fields call.
// Invariants: value-table indexes never change; the cached index belongs to the current value only
// while ivIndexCached is set; with incomplete statistics indexes from the maximum on are not counted.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/array.h"
#include "common/record_state.h"

class VEKHashTable;
class VEKDiscreteStatistics;
class VEKCategoricalField;
class VEKNumericField;
class VEKField;

//! The kind of a field.
//! Frees an array of new C texts as the fields hand them out, with its texts.
struct VEKFieldTextsDeleter {
  void operator()(VEKArray<char*>* texts) const {
    for (int32_t i = 0; texts && i < texts->count; ++i)
      delete[] texts->items[i];
    delete texts;
  }
};
//! An array of texts a field handed out, owned: a failure while it is filled frees what was made.
using VEKFieldTexts = std::unique_ptr<VEKArray<char*>, VEKFieldTextsDeleter>;

//! The kind of a field.
enum VEK_FieldType : int32_t {
  VEK_FT_CATEGORICAL = 0,      //!< text values with value indexes
  VEK_FT_CONTINUOUS = 1,       //!< reals with continuous statistics, no value table
  VEK_FT_DISCRETE_NUMERIC = 2, //!< reals with a value table
  VEK_FT_UNDEFINED = 3,        //!< a general field constructed without a kind
  VEK_FT_NUMERIC = 4,          //!< reals, not yet decided between discrete and continuous
  VEK_FT_BINARY = 5            //!< categorical with two values
};

//! The data type of a field kind.
enum VEK_FieldDataType : int32_t {
  VEK_DT_CATEGORICAL = 0, //!< kinds 0 and 5
  VEK_DT_NUMERIC = 1,     //!< kinds 1, 2 and 4
  VEK_DT_OTHER = 2        //!< any other kind
};

//! Single (0) or multiple values per record; carried and written out, not interpreted here.
using VEK_Cardinality = long;

// ---- record-source interfaces (implemented by the record sources) ------------------------------

class VEKDaccQueryPar;

//! What a record source reads underneath: 0 flat file (and every source that does not say),
//! 1 pipe, 2 database cursor, 3 matrix.
enum VEK_TableType : int32_t {
  VEK_TT_FILE = 0,
  VEK_TT_PIPE = 1,
  VEK_TT_DATABASE = 2,
  VEK_TT_MATRIX = 3
};

//! A record source: a set of fields whose current values are replaced by every record delivered.
//! The fields sit in the lists below; the source's subclass owns them, the lists never do. The
//! virtual operations are declared here so that the fields can read a source; the field lookups,
//! the field lists and the record sources themselves are implemented with the record sources
//! (db/records/). Operations a source cannot answer default to "nothing there".
class VEKDataInput {
public:
  //! The kind of a record source (2 and 5 are not used).
  enum InputType : int32_t {
    VEK_IT_OTHER = 0,    //!< no kind of its own (also the single-record feeder)
    VEK_IT_FILTER = 1,   //!< a filter over a lower-level source
    VEK_IT_DATABASE = 3, //!< a database cursor
    VEK_IT_FILE = 4,     //!< a flat-file or pipe input
    VEK_IT_MATRIX = 6    //!< a matrix input
  };

  VEKDataInput(const VEKDataInput&) = delete;
  VEKDataInput& operator=(const VEKDataInput&) = delete;
  //! Frees the name and the lists, never the fields.
  virtual ~VEKDataInput();
  //! The source's name for messages and text formats; "" when it has none.
  const char* getName() const { return ivName.c_str(); }

  // ---- virtual operations, in slot order --------------------------------------------------------
  //! The kind of source; 0 here.
  virtual InputType getInputType() const { return VEK_IT_OTHER; }
  //! What the source reads underneath; 0 here.
  virtual VEK_TableType getBaseTableType() const { return VEK_TT_FILE; }
  //! The source a filter reads; null for a source of its own.
  virtual VEKDataInput* getLowerLevelInput() const { return nullptr; }
  //! 1 when the source takes over the query description; every source declines (0).
  virtual int willHandleQueryPar(VEKDaccQueryPar*) { return 0; }
  //! Opens the source; negative when it cannot be read.
  virtual short open() = 0;
  //! *out = this (the object called, filter or not), then open().
  virtual short openO(VEKDataInput** out) {
    if (out != nullptr)
      *out = this;
    return open();
  }
  //! The number of records a pass delivers; -1 when unknown.
  virtual long getInputSize() { return -1; }
  //! Moves to the next record and makes its values the fields' current values; 0 when none is left.
  virtual int getNextRecord() = 0;
  //! Moves n records forward (n <= 0: 1 and nothing moves); 0 when the data ended first.
  virtual int skipRecord(long n) {
    int rc = 1;
    for (long i = 0; i < n && rc; ++i)
      rc = getNextRecord();
    return rc;
  }
  //! The state; VEK_OK here.
  virtual VEK_State getState() const { return VEK_OK; }
  //! Repositions before the first record: 0, or negative when refused; -2 here.
  virtual short rewind() { return -2; }
  //! Closes the source.
  virtual void close() = 0;
  //! Records delivered since the last open or rewind; 0 here.
  virtual long getRecordNumber() const { return 0; }

  // ---- field lookups (first match of the name, byte for byte) -----------------------------------
  //! Numeric list, else categorical list; null when absent.
  VEKField* findField(const char* name) const;
  //! A numeric field.
  VEKNumericField* findNumericField(const char* name) const;
  //! A numeric field of kind 1.
  VEKNumericField* findContinuousField(const char* name) const;
  //! A numeric field of any kind but 1.
  VEKNumericField* findDiscreteNumericField(const char* name) const;
  //! A categorical field.
  VEKCategoricalField* findCategoricalField(const char* name) const;
  //! A discrete numeric field, else a categorical one.
  VEKField* findDiscreteField(const char* name) const;
  //! The get forms: the find above into the out-parameter; 1 when found, else 0 (out null).
  int getFieldByName(const char* name, VEKField*& field) const;
  int getNumericField(const char* name, VEKNumericField*& field) const;
  int getContinuousField(const char* name, VEKNumericField*& field) const;
  int getDiscreteNumericField(const char* name, VEKNumericField*& field) const;
  int getCategoricalField(const char* name, VEKCategoricalField*& field) const;
  int getDiscreteField(const char* name, VEKField*& field) const;
  //! A discrete numeric field in num (cat null), else a categorical one in cat; 1 when found.
  int getDiscreteField(const char* name, VEKNumericField*& num, VEKCategoricalField*& cat) const;
  //! A continuous field in cont (discrete null), else findDiscreteField in discrete; 1 when found.
  int getContinuousOrDiscreteField(const char* name, VEKNumericField*& cont,
                                   VEKField*& discrete) const;
  //! A continuous field in cont, else a discrete numeric one in discrNum, else a categorical one
  //! in cat (the other two null); 1 when found.
  int getField(const char* name, VEKNumericField*& cont, VEKNumericField*& discrNum,
               VEKCategoricalField*& cat) const;

  // ---- field lists: new arrays the caller deletes; the fields stay the source's ----------------
  //! The ordered list when it holds a field, else the numeric fields followed by the categorical.
  VEKArray<VEKField*>* getAllFields() const;
  VEKArray<VEKField*>* getFields(const VEKArray<char*>& names) const;
  VEKArray<VEKNumericField*>* getAllNumericFields() const;
  VEKArray<VEKNumericField*>* getNumericFields(const VEKArray<char*>& names) const;
  VEKArray<VEKNumericField*>* getAllContinuousFields() const;
  VEKArray<VEKNumericField*>* getContinuousFields(const VEKArray<char*>& names) const;
  //! The categorical fields followed by the numeric fields of kinds other than 1.
  VEKArray<VEKField*>* getAllDiscreteFields() const;
  VEKArray<VEKField*>* getDiscreteFields(const VEKArray<char*>& names) const;
  VEKArray<VEKNumericField*>* getAllDiscreteNumericFields() const;
  VEKArray<VEKNumericField*>* getDiscreteNumericFields(const VEKArray<char*>& names) const;
  VEKArray<VEKCategoricalField*>* getAllCategoricalFields() const;
  VEKArray<VEKCategoricalField*>* getAllDiscreteNonNumericFields() const;
  VEKArray<VEKCategoricalField*>* getAllBinaryFields() const;
  VEKArray<VEKCategoricalField*>* getDiscreteNonNumericFields(const VEKArray<char*>& names) const;

  //! Sets the all-values-valid flag of every field in the numeric, categorical and extra lists.
  void allValuesAreValid(int flag);
  //! The source's name, or null for a null source.
  static const char* getInputName(const VEKDataInput* source);

protected:
  //! A source without a name and with empty lists.
  VEKDataInput() = default;
  //! Sets the name (a copy; null: none).
  void setName(const char* name) { ivName = name != nullptr ? name : ""; }
  //! Appends the fields of from's numeric, categorical and extra lists to the same lists here.
  void appendFieldListsOf(const VEKDataInput& from);
  //! Appends a field to its kind's list (kinds 1, 2 and 4 numeric) and to the ordered list.
  void appendField(VEKField* field);

  VEKArray<VEKNumericField*> ivNumericFields{nullptr, 2};
  VEKArray<VEKCategoricalField*> ivCategoricalFields{nullptr, 2};
  //! Further lists that only filters fill (from the source they wrap).
  VEKArray<VEKField*> ivExtraNumericFields{nullptr, 2};
  VEKArray<VEKField*> ivExtraCategoricalFields{nullptr, 2};
  //! Every field in the order of definition, numeric and categorical mixed.
  VEKArray<VEKField*> ivFieldList{nullptr, 2};

private:
  std::string ivName;
};

//! source->open(); -2 for a null source.
short vekInputOpen(VEKDataInput* source);
//! source->getNextRecord(); 0 for a null source.
int vekInputGetNextRecord(VEKDataInput* source);
//! source->close(); nothing for a null source.
void vekInputClose(VEKDataInput* source);
//! source->getState(); VEK_CLOSED for a null source.
inline VEK_State vekInputGetState(VEKDataInput* source) {
  return source != nullptr ? source->getState() : VEK_CLOSED;
}

//! Where the descriptions of a field's values come from: a record source whose argument field holds
//! a value and whose description field holds its description. A field never frees its mapping.
class VEKDNameMapping {
public:
  //! Nothing of the source is freed here; the implementation owns what it holds.
  virtual ~VEKDNameMapping() = default;
  //! The record source, the field of the mapped values and the field of their descriptions.
  virtual void get(VEKDataInput*& source, const VEKField*& argument,
                   const VEKField*& description) const = 0;
};

// ---- field description --------------------------------------------------------------------------

//! Where and how wide a field's value is in a record. The ten description operations answer
//! "nothing" here; a database column's description answers them from the column, and a
//! description that reads or computes values overrides computeValue.
class VEKFieldDescr {
public:
  //! A description of the given width (a width <= 0 becomes 10), local unless nonLocal is 1.
  explicit VEKFieldDescr(long width = 0, long nonLocal = 0);
  //! Virtual: a field deletes the description it owns through this base.
  virtual ~VEKFieldDescr() = default;

  //! Width of the field's values in bytes; at least 1.
  long getWidth() const { return ivWidth; }
  //! Sets the width (a width <= 0 becomes 10).
  void setWidth(long width);
  //! 1 when the value depends on more than the current record.
  long isNonLocal() const { return ivNonLocal; }
  //! Sets the non-local flag.
  void setNonLocal(long nonLocal) { ivNonLocal = nonLocal; }

  //! Kind of description (1 a database column); 4 here.
  virtual long getDescrKind() const { return 4; }
  //! Column name; null here.
  virtual const char* getColumnName() const { return nullptr; }
  //! Column type name; null here.
  virtual const char* getColumnTypeName() const { return nullptr; }
  //! C type of the bound value; 0 here.
  virtual short getCType() const { return 0; }
  //! SQL type of the column; 0 here.
  virtual short getSqlType() const { return 0; }
  //! Column length; 0 here.
  virtual long getColumnLength() const { return 0; }
  //! Column scale; 0 here.
  virtual short getColumnScale() const { return 0; }
  //! Nullable character of the column; '0' here.
  virtual char getNullable() const { return '0'; }
  //! Schema of the column's distinct type; null here.
  virtual const char* getDistinctTypeSchema() const { return nullptr; }
  //! Name of the column's distinct type; null here.
  virtual const char* getDistinctTypeName() const { return nullptr; }
  //! Puts the value of a record event into the field's value storage (a double* for numeric
  //! fields, a const char** for categorical ones); 1 present, 0 missing. Here: 0, nothing stored.
  virtual int computeValue(void* value, long event);

private:
  long ivWidth;
  long ivNonLocal;
};

// ---- general field ------------------------------------------------------------------------------

//! The identity of a field: name, alias, cardinality, kind and two flags.
class VEKGeneralField {
public:
  //! No name, no alias, cardinality 0, kind 3, not computed, not all values valid.
  VEKGeneralField();
  //! A field with a copy of name (null: none), kind t and cardinality c.
  VEKGeneralField(const char* name, VEK_FieldType t, VEK_Cardinality c = 0);
  VEKGeneralField(const VEKGeneralField&) = delete;
  VEKGeneralField& operator=(const VEKGeneralField&) = delete;
  //! Frees name and alias.
  virtual ~VEKGeneralField();

  //! The name; "" for an unnamed field.
  const char* getName() const { return ivName.c_str(); }
  //! The alias, or the name when there is none.
  const char* getAlias() const { return ivAlias ? ivAlias->c_str() : getName(); }
  //! Keeps a copy of a as the alias; none when a is null or equals the name.
  void setAlias(const char* a);
  //! The kind.
  VEK_FieldType getFieldType() const { return ivFieldType; }
  //! The cardinality given by the creator.
  VEK_Cardinality getCardinality() const { return ivCardinality; }
  //! Sets the cardinality.
  void setCardinality(VEK_Cardinality c) { ivCardinality = c; }
  //! The data type of this field's kind.
  VEK_FieldDataType getDataType() const { return fieldTypeToDataType(ivFieldType); }
  //! The data type of a kind: 0 for kinds 0 and 5, 1 for kinds 1, 2 and 4, else 2.
  static VEK_FieldDataType fieldTypeToDataType(VEK_FieldType t);
  //! 1 for kinds 1, 2 and 4.
  int isNumeric() const;
  //! 1 for kinds 0 and 5.
  int isCategorical() const;
  //! 1 for kind 5.
  int isBinary() const { return ivFieldType == VEK_FT_BINARY; }
  //! 1 for kinds 0, 2, 4 and 5.
  int isDiscrete() const;
  //! 1 for kind 1.
  int isContinuous() const { return ivFieldType == VEK_FT_CONTINUOUS; }
  //! Marks the field as computed by a function.
  void setComputedFunction() { ivComputed = 1; }
  //! 1 for a field computed by a function.
  int isComputedFunction() const { return ivComputed; }
  //! Sets whether every value counts as valid, whatever the record gives.
  void allValuesAreValid(int all) { ivAllValuesValid = all; }
  //! 1 when every value counts as valid.
  int allValuesAreValid() const { return ivAllValuesValid; }
  //! This field as a categorical field (no check; defined with that class).
  VEKCategoricalField* castCategorical();
  //! This field as a numeric field (no check; defined with that class).
  VEKNumericField* castNumeric();
  //! No effect.
  void checkField() const {}

protected:
  std::string ivName;
  //! Few fields have an alias; held apart, an absent one costs a pointer.
  std::unique_ptr<std::string> ivAlias;
  VEK_Cardinality ivCardinality = 0;
  VEK_FieldType ivFieldType = VEK_FT_UNDEFINED;
  int32_t ivComputed = 0;
  int32_t ivAllValuesValid = 0;
};

// ---- the field base -----------------------------------------------------------------------------

//! The number of records counted, typed so that it cannot be swapped with VEKOutOfRangeCount.
struct VEKRecordTotal {
  //! Wraps a count.
  explicit VEKRecordTotal(long n) : value(n) {}
  //! The count.
  long value;
};

//! The number of valid values outside the value table, typed so that it cannot be swapped with
//! VEKRecordTotal.
struct VEKOutOfRangeCount {
  //! Wraps a count.
  explicit VEKOutOfRangeCount(long n) : value(n) {}
  //! The count.
  long value;
};

//! A mining field: one column of the data a kernel reads. Subclasses implement the pure virtual
//! operations; a subclass that overrides one overload of getValueIndex, getValueText or
//! getValueReal brings the others into scope with a using-declaration.
class VEKField : public VEKGeneralField {
public:
  //! Default maximum number of distinct values counted.
  static constexpr long DEFAULT_MAX_DISCRETE_VALUES = 100;

  //! An empty field: valid, maximum 100.
  VEKField();
  //! Name copied, kind t, description d (owned, may be null), valid, maximum 100, all values valid.
  VEKField(const char* name, VEK_FieldType t, VEKFieldDescr* d);
  //! The same with the name mapping m (not owned).
  VEKField(const char* name, VEK_FieldType t, VEKFieldDescr* d, const VEKDNameMapping* m);
  //! Frees description, tables, statistics and descriptions.
  ~VEKField() override;

  // ---- virtual operations ---------------------------------------------------------------------
  //! Reads the current value of a record event through the description; sets the validity and
  //! clears the cached indexes.
  virtual void readValue(long event) = 0;
  //! Value-table index of the current value, cached until the value changes; -2 when the value is
  //! missing or there is no table.
  virtual long getValueIndex() = 0;
  //! out = getValueIndex(); returns the validity.
  virtual int getValueIndex(long& out);
  //! Index of other's current value in this field's table, without inserting; -2 for a null or
  //! invalid other or no table.
  virtual long indexOfValueOf(const VEKField* other) const = 0;
  //! Text of the current value (null when there is none).
  virtual const char* getValueText() const = 0;
  //! out = getValueText(); returns the validity.
  virtual int getValueText(const char*& out) const;
  //! The current value as a real.
  virtual double getValueReal() const = 0;
  //! out = getValueReal(); returns the validity.
  virtual int getValueReal(double& out) const;
  //! A new array of new copies of the value texts in index order (caller frees both); null
  //! without table.
  virtual VEKArray<char*>* getValueTexts() const = 0;
  //! A new array of the values as reals in index order (caller frees); null without table.
  virtual VEKArray<double>* getValueReals() const = 0;
  //! 1 for a numeric field, 0 for a categorical one.
  virtual int isNumericField() const = 0;
  //! Cycle length; 0 for no cycle.
  virtual double getCycleLength() const = 0;
  //! Start of the cycle.
  virtual double getCycleBegin() const = 0;
  //! Writes the current value left-justified in the field width (at most size - 1 bytes) into
  //! buffer, terminated; returns the text's length, or -1 when the value does not fit (then
  //! warning 2215 once per field, and blanks). cForm: numbers in the C form, else the locale's.
  virtual int formatValue(char* buffer, long size, int cForm) = 0;
  //! The class's part of the text parameter format, then writeCommonParFormat.
  virtual void writeParFormat(std::ostream& out, int omitNameMapping) const = 0;
  //! The class's part of the field line of writeFieldMnbFormat.
  virtual void writeMnbFormat(std::ostream& out) const = 0;
  //! Turns a numeric field continuous; no effect for other fields.
  virtual void forceContinuous() {}

  //! readValue under the name the record sources use for their events.
  void refresh(long event) { readValue(event); }
  //! getValueTexts under the name the results use.
  VEKArray<char*>* getAllValues() const { return getValueTexts(); }
  //! getValueReals under the name the results use.
  VEKArray<double>* getAllRealValues() const { return getValueReals(); }
  //! getValueIndex(out) under the name the results and kernels use.
  int getCurrentValueIndex(long& out) { return getValueIndex(out); }

  // ---- description, validity, value table ----------------------------------------------------
  //! The description's width; 0 without description.
  long getFieldWidth() const;
  //! The description (owned by the field); may be null.
  VEKFieldDescr* getFieldDescr() const { return ivDescr.get(); }
  //! 1 when the description exists and is non-local.
  int nonLocalCompField() const;
  //! 1 when all values are valid or the current value is present; never for a value that cannot be
  //! counted (a numeric value that is NaN or infinite).
  int isValidValue() const { return !ivValueNotFinite && (ivAllValuesValid || ivValid); }
  //! Sets whether the current value is present; the cached value index follows the new validity.
  void setValidity(int valid);
  //! out = a new copy (delete[]) of the current text, null when there is none; returns validity.
  int getFieldValue(char*& out) const;
  //! out = the current value as a real; returns validity.
  int getFieldValue(double& out) const { return getValueReal(out); }
  //! The value table; may be null.
  VEKHashTable* getHashTable() const { return ivHashTable.get(); }
  //! The maximum when the statistics are incomplete, else the table's count; -1 without table.
  long getNbValues() const;
  //! Maximum number of distinct values counted.
  long getMaxNbOfDiscreteValues() const { return ivMaxNbOfDiscreteValues; }
  //! Sets that maximum.
  void setMaxNbOfDiscreteValues(long m) { ivMaxNbOfDiscreteValues = m; }
  //! The value table takes no new values from now on: unknown values get index -1.
  void closeValueRange() { ivValueRangeClosed = 1; }
  //! The value table takes new values again.
  void openValueRange() { ivValueRangeClosed = 0; }
  //! 1 when the value range is closed.
  int valueRangeIsClosed() const { return ivValueRangeClosed; }
  //! 1 unless more distinct values appeared than the maximum allows.
  int hasCompleteStatistics() const { return !ivStatisticsIncomplete; }
  //! The name mapping (not owned); may be null.
  const VEKDNameMapping* getNameMapping() const {
    return ivExtras ? ivExtras->nameMapping : nullptr;
  }
  //! Sets the name mapping (not owned); existing descriptions are dropped.
  void setNameMapping(const VEKDNameMapping* m);
  //! Keeps a copy of t as the value of records without one; null clears it.
  void setReplacementOfMissingValues(const char* t);
  //! out = the replacement or null; returns 1 when one is set.
  int getReplacementOfMissingValues(const char*& out) const;

  // ---- discrete statistics -------------------------------------------------------------------
  //! Replaces the discrete statistics by new empty ones.
  void initStatistics();
  //! Counts the current value in the discrete statistics.
  void updateStatistics();
  //! Counts the current value; becameContinuous = 1 when a kind-4 field turned continuous.
  void updateDiscrStatistics(int& becameContinuous);
  //! Marks the discrete statistics complete; kind 4 becomes kind 2; closes the value range.
  void completeStatistics();
  //! The same as completeStatistics.
  void completeDiscrStatistics() { completeStatistics(); }
  //! The discrete statistics; may be null.
  VEKDiscreteStatistics* getDiscrStatistics() const { return ivDiscrStatistics.get(); }
  //! Replaces the statistics by a copy of s after checkHashTable; 0 or the error status.
  short setStatistics(const VEKDiscreteStatistics& s);
  //! The same as setStatistics(s).
  short updateStatistics(const VEKDiscreteStatistics& s) { return setStatistics(s); }
  //! New statistics from counts by value index, the record total and the out-of-range count;
  //! 0 or the error status (2050 when counts has more entries than the value table).
  short setStatistics(const VEKArray<long>* counts, VEKRecordTotal total,
                      VEKOutOfRangeCount outOfRange);
  //! The same with the two totals in the other order; their types tell which is which.
  short setStatistics(const VEKArray<long>* counts, VEKOutOfRangeCount outOfRange,
                      VEKRecordTotal total) {
    return setStatistics(counts, total, outOfRange);
  }
  //! Adds other's values and statistics; -2 with error 2060 when the names differ, else 0.
  short mergeWith(const VEKField& other);
  //! Replaces the value table by a copy of t (nothing for the field's own table), then
  //! synchronizeIndexMap.
  void updateHashTable(const VEKHashTable& t);

  // ---- descriptions of values ----------------------------------------------------------------
  //! Reads the descriptions from the name mapping (nothing when they exist or without mapping).
  void initDescriptions();
  //! Description of value index i: the mapped one, else the value text; null beyond the counted
  //! indexes or without table. Valid until the field changes.
  const char* getDescriptionOfIndex(long i);
  //! The same as getDescriptionOfIndex.
  const char* getDescription(long i) { return getDescriptionOfIndex(i); }
  //! A new array of new copies of the descriptions of all indexes; null without descriptions.
  VEKArray<char*>* getAllDescriptionsOnly();
  //! getAllDescriptionsOnly(), or getValueTexts() when that is null.
  VEKArray<char*>* getAllDescriptions();
  //! Replaces the descriptions by copies of d's texts (at most the maximum while the statistics
  //! are incomplete); null removes them.
  void setDescriptions(const VEKArray<char*>* d);
  //! The description of a value text, or the text itself when there is none.
  const char* getDescriptionText(const char* value);
  //! A new copy (delete[]) of the description of the value v written with "%d", or of that text.
  char* getDescriptionOfValue(long v);

  // ---- text formats --------------------------------------------------------------------------
  //! The common tail of the parameter format: closed value range, then the name mapping's source
  //! unless omitNameMapping.
  void writeCommonParFormat(std::ostream& out, int omitNameMapping) const;
  //! The field line of the result format.
  void writeFieldMnbFormat(std::ostream& out) const;

protected:
  //! 0 when the value table holds at least as many values as counts has entries; else error 2050.
  short checkHashTable(const VEKArray<long>* counts) const;
  //! Extends the index map to hold index i (new entries -3).
  void extendIndexMap(long i);
  //! Re-maps every local-table index to the value table; drops the descriptions.
  void synchronizeIndexMap();
  //! Forgets the cached value index and the local index of the current value.
  void clearCachedIndexes();
  //! -1 for an index at or above the maximum while the statistics are incomplete, else i.
  long countedIndex(long i) const;
  //! The text of value index i (a real table: its "%.15g" C form, valid until the next call);
  //! null without it.
  const char* valueTextOfIndex(long i);
  //! Fills the first width bytes of buffer with blanks and terminates it.
  static void fillBlanks(char* buffer, long width);
  //! Raises warning 2215 the first time this field's value does not fit.
  void warnWidthOnce();
  //! Called before the value table or the replacement text is replaced: a subclass whose current
  //! value points into them copies it to storage of its own. No effect here.
  virtual void detachCurrentValue() {}

  //! What most fields never set: the local table of a record source that delivers indexes with
  //! its index map, the name mapping with the descriptions read from it, the replacement of
  //! missing values and the scratch text of real descriptions. A field gets it on the first write
  //! of one of them (extras()); without it every accessor answers the default.
  struct Extras {
    std::unique_ptr<VEKHashTable> localTable;
    //! Local-table index -> value-table index: -3 not yet known, -1 not held in the value table.
    std::vector<int32_t> indexMap;
    //! Local-table index of the current value while ivLocalIndexSet.
    long localIndex = -1;
    const VEKDNameMapping* nameMapping = nullptr;
    //! Descriptions by value index (an empty text: none); absent when there are none.
    std::optional<std::vector<std::string>> descriptions;
    std::optional<std::string> replacement;
    //! Scratch for texts that getDescriptionOfIndex makes from reals; one per field.
    std::string indexText;
  };

  //! The extras, made on the first call.
  Extras& extras();
  //! The local table; null when there is none.
  VEKHashTable* localTable() const { return ivExtras ? ivExtras->localTable.get() : nullptr; }
  //! The replacement of missing values; null when none is set.
  const std::string* replacement() const {
    return ivExtras && ivExtras->replacement ? &*ivExtras->replacement : nullptr;
  }

  // The 32-bit flags come first: they fill the room the base leaves at its end.
  int32_t ivValid = 1;
  //! 1 while the current value is a non-finite real: it counts as missing whatever the settings say.
  int32_t ivValueNotFinite = 0;
  int32_t ivValueRangeClosed = 0;
  int32_t ivWidthWarningGiven = 0;
  int32_t ivStatisticsIncomplete = 0;
  int32_t ivIndexCached = 0;
  int32_t ivLocalIndexSet = 0;
  std::unique_ptr<VEKFieldDescr> ivDescr;
  std::unique_ptr<VEKHashTable> ivHashTable;
  std::unique_ptr<Extras> ivExtras;
  long ivMaxNbOfDiscreteValues = DEFAULT_MAX_DISCRETE_VALUES;
  std::unique_ptr<VEKDiscreteStatistics> ivDiscrStatistics;
  //! Value-table index of the current value while ivIndexCached (-2 missing, -1 not held).
  long ivCachedIndex = -2;

private:
  void raiseOverflowWarning();
  long mergeIndexOf(const char* text, int& warned);
  void loadDescriptionRecords(VEKDataInput* source, const VEKField* argument,
                              const VEKField* description);
  //! The descriptions; null when there are none.
  const std::vector<std::string>* descriptions() const {
    return ivExtras && ivExtras->descriptions ? &*ivExtras->descriptions : nullptr;
  }
};
