// The value behind the mining-settings SQL type and the base of the algorithm settings values: one
// "DataMining" document whose "MiningSettings" child holds the general attributes, the logical data
// specification, the category matrices and the per-field usage entries. A caller parses the text,
// applies one change or reads one property, and builds the text again. Invariants: state 0 = not
// parsed, 1 = the tree holds the document, 2 = xmlString is the tree's text; a changing member that
// fails raises its message on the status object and leaves the document as it was.
#pragma once

#include "common/dm_base.h"
#include "xmldoc/data_mining.h"

class VEKDMMiningSettings : public VEKDMBase {
public:
  //! The base part (rc: its status) and the text, not parsed; an empty text is the empty document.
  VEKDMMiningSettings(short& rc, VEKCallType callType, const VEKString& callName, const VEKLocale& locale,
                      const VEKString& codePage, const VEKString& xml);
  //! Destroys the document, the text and the base part.
  virtual ~VEKDMMiningSettings();
  VEKDMMiningSettings(const VEKDMMiningSettings&) = delete;
  VEKDMMiningSettings& operator=(const VEKDMMiningSettings&) = delete;

  //! True when a field may take the usage type of this SQL code (none in this class).
  virtual bool isValidUsageType(long code) const;
  //! The element usage type of an SQL code (-1 in this class).
  virtual long usageTypeFromCode(long code) const;
  //! The SQL code of an element usage type (-1 in this class).
  virtual long usageTypeToCode(long usageType) const;

  //! Parses the text (a task document gives its first task's settings when it has none): 0 or -2.
  short parse();
  //! The document's text, built when not built yet; rc 0, or -2 (1111) when not parsed.
  VEKString buildXml(short& rc);
  //! The document's settings; 1232 and rc -2 when the document has none.
  VEKXMLMiningSettings& getMiningSettings(short& rc) const;
  //! The document's settings, made present, for change.
  VEKXMLMiningSettings& editMiningSettings();
  //! The data specification of the settings; rc -2 when the settings or their specification are absent.
  VEKXMLLogicalDataSpec& getLogicalDataSpec(short& rc) const;
  //! The document's own specification child (not the one of the settings), made present, for change.
  VEKXMLLogicalDataSpec& editLogicalDataSpec();
  //! -2 when the settings are absent or incomplete, 1 with an undefined reference, else 0.
  short isValid();

  //! Sets (or, with a null indicator, removes) the desired execution time, a duration above 0.
  short setExecTime(long duration, long nullIndicator);
  //! The desired execution time (null indicator -1 when not set).
  short getExecTime(long& duration, long& nullIndicator) const;
  //! Sets (or removes) the minimum percentage of data, above 0 and at most 100.
  short setMinData(double percentage, long nullIndicator);
  //! The minimum percentage of data (100 with null indicator -1 when not set).
  short getMinData(double& percentage, long& nullIndicator) const;
  //! Sets (or removes) the power options text.
  short setPowerOpt(const VEKString& options, long nullIndicator);
  //! The power options text (null indicator -1 when not set).
  short getPowerOpt(VEKString& options, long& nullIndicator) const;
  //! Replaces the settings' specification by the one of a document or element text (null: empty).
  short useDataSpec(const VEKString& xml, long nullIndicator);
  //! The settings' specification as a "LogicalDataSpec" element text (null when it has no field).
  short getDataSpec(VEKString& xml, long& nullIndicator) const;

  //! Appends a category matrix with its table and columns (no argument may be null).
  short addCmx(const VEKString& name, const VEKString& table, const VEKString& actualCol,
               const VEKString& predictedCol, const VEKString& weightCol, long nameNull, long tableNull,
               long actualNull, long predictedNull, long weightNull);
  //! Removes the named category matrix (references to it stay).
  short remCmx(const VEKString& name);
  //! The number of category matrices.
  short getNOCmx(long& count) const;
  //! The name of the category matrix at a 1-based position.
  short getCmxName(long position, VEKString& name) const;
  //! The 1-based position of the named category matrix.
  short getCmxIndex(const VEKString& name, long& position) const;
  //! The table of the named category matrix.
  short getCmxTable(const VEKString& name, VEKString& value) const;
  //! The actual value column of the named category matrix.
  short getCmxActCol(const VEKString& name, VEKString& value) const;
  //! The predicted value column of the named category matrix.
  short getCmxPredCol(const VEKString& name, VEKString& value) const;
  //! The weight column of the named category matrix.
  short getCmxWeightCol(const VEKString& name, VEKString& value) const;

  //! Sets (or clears) a numerical field's outlier treatment: 0 asIs, 1 asMissing, 2 asExtreme.
  short setFldOutlTreat(const VEKString& field, long code, long nullIndicator);
  //! A numerical field's outlier treatment (0 when not set; null indicator always 0).
  short getFldOutlTreat(const VEKString& field, long& code, long& nullIndicator) const;
  //! Sets (or clears) a field's usage type, given as a code the derived class accepts.
  short setFldUsageType(const VEKString& field, long code, long nullIndicator);
  //! A field's usage type as the derived class's code (status 1 when the settings have no entries).
  short getFldUsageType(const VEKString& field, long& code, long& nullIndicator) const;
  //! Sets (or clears) a field's weight, above 0.
  short setFldWeight(const VEKString& field, double weight, long nullIndicator);
  //! A field's weight (1.0 when not set; null indicator always 0).
  short getFldWeight(const VEKString& field, double& weight, long& nullIndicator) const;
  //! Sets (or clears) a numerical field's similarity scale, above 0.
  short setFldSimScale(const VEKString& field, double scale, long nullIndicator);
  //! A numerical field's similarity scale (null indicator -1 when not set).
  short getFldSimScale(const VEKString& field, double& scale, long& nullIndicator) const;
  //! Sets (or clears) a field's value weighting: "log", "prob", "compLog" or "compProb".
  short setFldValWeight(const VEKString& field, const VEKString& weighting, long nullIndicator);
  //! A field's value weighting text (null indicator -1 when not set).
  short getFldValWeight(const VEKString& field, VEKString& weighting, long& nullIndicator) const;
  //! Sets (or clears) a categorical field's similarity matrix, a category matrix of the document.
  short setFldSimMat(const VEKString& field, const VEKString& matrix, long nullIndicator);
  //! A categorical field's similarity matrix (null indicator -1 when not set).
  short getFldSimMat(const VEKString& field, VEKString& matrix, long& nullIndicator) const;
  //! The number of field usage entries.
  short getNOFldUsage(long& count) const;

  //! Makes a categorical field the only one with an element usage type (null: nobody has it);
  //! memberName is the name the messages carry.
  short setUsageTypeField(const VEKString& field, long nullIndicator, long usageType, const char* memberName);
  //! The field that has an element usage type (null indicator -1 when none).
  short getUsageTypeField(VEKString& field, long& nullIndicator, long usageType) const;

protected:
  //! 0 when the document is parsed; otherwise raises 1111 and gives -2.
  short parseCheck() const;
  //! What every changing member does first: clears the last error, parses when not parsed yet; 0 or -2.
  short changePrologue();
  //! The document's settings element (the parsed tree; an empty one when the document has none).
  VEKXMLMiningSettings& documentSettings() const;
  //! The category matrix of that name (byte for byte) and its 1-based position; null when none.
  VEKXMLCategoryMatrix* findMatrix(const VEKString& name, long& position) const;

  //! The frame of a member that changes one property: parses on demand, then remove() for a negative
  //! null indicator, refuses a value for which ok is false (1236 with name, allowed and member), or
  //! set(). remove and set give the element's status.
  template <class Remove, class Set>
  short changeProperty(long nullIndicator, Remove remove, bool ok, const char* name, const char* allowed,
                       const char* member, Set set) {
    if (changePrologue() != 0)
      return -2;
    if (nullIndicator < 0)
      return remove();
    if (!ok) {
      exception(-2, VEK_COMP_MODELING, 1236, name, allowed, member);
      return -2;
    }
    return set();
  }
  //! The frame of a member that reads one property: 1111 when not parsed; read() says whether the
  //! property is present (null indicator 0) or absent (-1).
  template <class Read>
  short readProperty(long& nullIndicator, Read read) const {
    nullIndicator = -1;
    short rc = parseCheck();
    if (rc != 0)
      return rc;
    if (read())
      nullIndicator = 0;
    return 0;
  }
  //! An attribute of an element that may be absent (null): true and its value when both are present.
  template <class E, class V, class T>
  static bool readAttribute(const E* element, int (E::*has)() const, V (E::*get)(short&) const, T& value) {
    if (element == nullptr || !(element->*has)())
      return false;
    short rc = 0;
    value = static_cast<T>((element->*get)(rc));
    return true;
  }
  //! Removes an attribute of an element that may be absent (null): the element's status, or 0.
  template <class E>
  static short removeAttribute(E* element, short (E::*unset)()) {
    return element != nullptr ? (element->*unset)() : 0;
  }

private:
  short lookupMatrix(const VEKString& name, long& position) const;
  short getCmxColumn(const VEKString& name, int which, VEKString& value) const;

  short checkField(const VEKString& field, const char* member) const;
  VEKXMLFieldUsageEntry* findEntry(const VEKString& field, long& position) const;
  int fieldType(const VEKString& field) const;
  short prepareSetter(const VEKString& field, long nullIndicator, const char* member,
                      VEKXMLFieldUsageEntry*& entry);
  short failSetter(short status);
  short refuseFieldType(const VEKString& field, int refusedType, long number);
  void prune(VEKXMLFieldUsageEntry& entry);
  // Raises message 1236 (name, allowed values, member) and undoes what the setter added: -2.
  short refuseValue(const char* name, const char* allowed, const char* member);
  // The null case of a setter: unset takes the value off the entry (if any), which is then pruned; 0.
  short clearValue(VEKXMLFieldUsageEntry* entry, void (*unset)(VEKXMLFieldUsageEntry&));
  short prepareGetter(const VEKString& field, const char* member, long& nullIndicator,
                      VEKXMLFieldUsageEntry*& entry) const;
  short checkFieldType(const VEKString& field, int refusedType, long number) const;
  bool findHolder(long usageType, VEKString& field, long& position) const;

  VEKString xmlString;
  int state = 0;
  // The element getters are not const-qualified; the reading members change nothing through them.
  mutable VEKXMLDataMining document;
  // What a failing setter must undo: whether the settings were absent and which entry it appended.
  int settingsAdded = 0;
  long appendedEntry = 0;
};
