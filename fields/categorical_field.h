// The field of categorical and binary columns: the current value is a text of at most the field
// width, numbered in a text value table; a record source may also deliver values as indexes of the
// field's local table, which the index map translates lazily into value-table indexes.
// Invariant: the current text points into the value buffer, to the replacement text, into one of
// the two tables, or is null; before a table or the replacement is replaced it moves into the buffer.
#pragma once

#include <iosfwd>
#include <memory>

#include "fields/field.h"

class VEKCategoricalField : public VEKField {
public:
  //! An unnamed categorical field without table.
  VEKCategoricalField();
  //! An unnamed field holding the constant value text (null: empty); its width is the text's length.
  explicit VEKCategoricalField(const char* text);
  //! A field with a text value table and a description of the width (10 when <= 0); t is 0 or 5,
  //! any other kind becomes 0.
  VEKCategoricalField(const char* name, long width, VEK_FieldType t);
  //! A field over a record column: description d (owned; null: one of width 10), name mapping m
  //! (not owned), a text value table.
  VEKCategoricalField(const char* name, VEK_FieldType t, VEKFieldDescr* d,
                      const VEKDNameMapping* m);
  //! A field read from the text parameter format: an optional "value-range", a count and that
  //! many lines. rc = 0, or the error status (2085 for a binary field without two values, 2001
  //! for a count that is no number, -2 when a value line cannot be read).
  VEKCategoricalField(short& rc, std::istream& in, const char* name, VEK_FieldType t,
                      VEKFieldDescr* d);
  //! Frees the buffer and the value list, then the field part.
  ~VEKCategoricalField() override;

  using VEKField::getValueIndex;
  using VEKField::getValueReal;
  using VEKField::getValueText;

  // ---- setting the value ---------------------------------------------------------------------
  //! Makes a copy of v, cut to the width, the current value; null: the replacement text, or no
  //! value. Unless all values are valid, a blank value is missing.
  void setValue(const char* v);
  //! setValue for exactly n bytes of v; a larger n widens the field to n; trimTrailing cuts
  //! trailing blanks.
  void setValueN(const char* v, long n, int trimTrailing);
  //! Takes the current text as a value when it holds anything but spaces, where setValue took a
  //! text of other white space only (a tab, a line feed, U+3000) as missing: a database column's
  //! text is read so when a model is built, so a row's text must be read so when it is applied. A
  //! text of spaces only is the empty text, a value where the value table holds it.
  void takeWhiteSpaceAsValue();
  //! Makes value-table index i current (valid when i >= 0).
  void setIndex(long i);
  //! Makes local-table index j current (from getLocalIndex); outside the local table: missing.
  virtual void setValueByIndex(long j);
  //! Makes the given texts the value table, in their order, keeping each value's frequency under
  //! its new index; closes the value range.
  void setValueRange(const VEKArray<char*>* values);
  //! Index of t: -2 for null or no table; looked up when the value range is closed or the
  //! statistics are incomplete, else inserted when new.
  long indexOfText(const char* t);
  //! The value list, emptied (created when missing); the current text is resolved first.
  VEKArray<char*>* resetValueList();
  //! Index of the current value in the local table (inserted when new); -2 when it is missing.
  virtual long getLocalIndex();

  // ---- virtual operations of the field -------------------------------------------------------
  //! The description puts the record's text into the current text; its answer is the validity.
  void readValue(long event) override;
  //! Value-table index of the current value (cached); -2 when missing, -1 when not held.
  long getValueIndex() override;
  //! Index of other's text in this table (lookup only); -2 for a null or invalid other or no
  //! table, -1 when not held or not counted.
  long indexOfValueOf(const VEKField* other) const override;
  //! The current text, resolved from the value or local table when set by index; null when none.
  const char* getValueText() const override;
  //! The current text read as a C-form real (0 when there is none).
  double getValueReal() const override;
  //! New copies of the value texts in index order (at most the maximum while the statistics are
  //! incomplete); null without table.
  VEKArray<char*>* getValueTexts() const override;
  //! The index numbers 0, 1, ... as reals, for the same indexes; null without table.
  VEKArray<double>* getValueReals() const override;
  //! 0: a categorical field.
  int isNumericField() const override { return 0; }
  //! 0: no cycle.
  double getCycleLength() const override { return 0.0; }
  //! 0: no cycle.
  double getCycleBegin() const override { return 0.0; }
  //! The current text left-justified in the width; blanks when missing; -1 with blanks (and
  //! warning 2215 once) when a valid text is longer than the width or the buffer.
  int formatValue(char* buffer, long size, int cForm) override;
  //! A line end, then the common tail.
  void writeParFormat(std::ostream& out, int omitNameMapping) const override;
  //! "0 0 0 0 0 0 0 0 ", the cardinality and a line end, then "0" and a line end.
  void writeMnbFormat(std::ostream& out) const override;

protected:
  //! Copies a current text that lives in a table or in the replacement into the value buffer.
  void detachCurrentValue() override;

private:
  //! Whether the current text is the replacement or an entry of one of the field's tables.
  bool currentTextIsOwnEntry() const;
  void initValue(long width);
  void ensureBuffer(long bytes);
  void storeText(const char* v, long n);
  void afterNewText();
  void readValueRange(short& rc, std::istream& in);
  long resolveIndex(const char* text);

  // The current value; mutable because reading it resolves an index into its text.
  mutable const char* ivCurrentText = nullptr;
  std::unique_ptr<char[]> ivValueBuffer;
  long ivBufferSize = 0;
  std::unique_ptr<VEKArray<char*>> ivValueList;
};
