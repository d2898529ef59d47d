// The value behind the logical-data-specification SQL type: one "DataMining" document whose
// "LogicalDataSpec" child lists the mining fields, name mappings and taxonomies of a mining run. A
// caller parses the text, applies one change or reads one property, and builds the text again.
// Invariants: state 0 = not parsed, 1 = the tree holds the document, 2 = xmlString is the tree's text;
// a member that fails raises its message on the status object and leaves the document as it was.
#pragma once

#include <utility>
#include <vector>

#include "common/dm_base.h"
#include "xmldoc/data_mining.h"

class VEKDMLogicalDataSpec : public VEKDMBase {
public:
  //! The base part (rc: its status) and the text, not parsed; an empty text is the empty document.
  VEKDMLogicalDataSpec(short& rc, VEKCallType callType, const VEKString& callName, const VEKLocale& locale,
                       const VEKString& codePage, const VEKString& xml);
  //! Destroys the document, the text and the base part.
  virtual ~VEKDMLogicalDataSpec();
  VEKDMLogicalDataSpec(const VEKDMLogicalDataSpec&) = delete;
  VEKDMLogicalDataSpec& operator=(const VEKDMLogicalDataSpec&) = delete;

  //! Parses the text (a task document is reduced to its first task's specification): 0 or -2.
  short parse();
  //! The document's text (parsing first when not parsed); rc 0 or the failing status.
  VEKString buildXml(short& rc);
  //! Replaces the text; the object is not parsed afterwards; 0.
  short setXmlString(const VEKString& xml);
  //! The document's specification; rc -2 when the document has none.
  VEKXMLLogicalDataSpec& getLogicalDataSpec(short& rc);
  //! The document's specification, made present, for change.
  VEKXMLLogicalDataSpec& editLogicalDataSpec();
  //! -2 when the data specification is absent or incomplete, 1 with an undefined reference, else 0.
  short isValid();

  //! Appends a categorical field of that name.
  short addDataSpecFld(const VEKString& field);
  //! Appends fields of these names and types (0 categorical, 1 numerical) in one pass, in time linear
  //! in their number: as addDataSpecFld and setFieldType one field after the other, a name given twice
  //! or already present failing with 1200, a type of neither kind with 1222; nothing is appended when
  //! one fails.
  short addDataSpecFields(const std::vector<std::pair<VEKString, long>>& fields);
  //! Removes the named field.
  short remDataSpecFld(const VEKString& field);
  //! The number of fields.
  short getNOFields(long* count) const;
  //! The name of the field at a 1-based position.
  short getFieldName(long position, VEKString& name) const;
  //! Sets a field's type (0 categorical, 1 numerical; a null indicator makes it categorical).
  short setFieldType(const VEKString& field, long type, long nullIndicator);
  //! A field's type code.
  short getFieldType(const VEKString& field, long* type) const;
  //! result 1 when every field here is in the other specification with the same type, else 0.
  short compatibleData(const VEKString& xml, long* result) const;
  //! Sets (or, with a null indicator, clears) a categorical field's name mapping.
  short setFldNmp(const VEKString& field, const VEKString& nameMapping, long nullIndicator);
  //! A field's name mapping (null indicator -1 when it has none).
  short getFldNmp(const VEKString& field, VEKString& nameMapping, long* nullIndicator) const;
  //! Sets (or, with a null indicator, clears) a categorical field's taxonomy.
  short setFldTax(const VEKString& field, const VEKString& taxonomy, long nullIndicator);
  //! A field's taxonomy (null indicator -1 when it has none).
  short getFldTax(const VEKString& field, VEKString& taxonomy, long* nullIndicator) const;
  //! Sets (or, with either null indicator, clears) a numerical field's outlier limits.
  short setFldOutlLim(const VEKString& field, double lower, double upper, long lowerNull, long upperNull);
  //! A numerical field's lower outlier limit (null indicator -1 when not set).
  short getFldOutlLimLo(const VEKString& field, double* lower, long* nullIndicator) const;
  //! A numerical field's upper outlier limit (null indicator -1 when not set).
  short getFldOutlLimUp(const VEKString& field, double* upper, long* nullIndicator) const;
  //! True and the 1-based position of the first field of that name; else false.
  bool findField(const VEKString& field, long& position) const;

  //! Appends a name mapping (no argument may be null).
  short addNmp(const VEKString& name, const VEKString& tableName, const VEKString& valueCol,
               const VEKString& displayValueCol, long nameNull, long tableNull, long valueNull, long displayNull);
  //! Removes a name mapping and every reference to it.
  short remNmp(const VEKString& name);
  //! The number of name mappings.
  short getNONmp(long* count) const;
  //! The name of the name mapping at a 1-based position.
  short getNmpName(long position, VEKString& name) const;
  //! The table of the named name mapping.
  short getNmpTabName(const VEKString& name, VEKString& value) const;
  //! The value column of the named name mapping.
  short getNmpValCol(const VEKString& name, VEKString& value) const;
  //! The display-value column of the named name mapping.
  short getNmpMapValCol(const VEKString& name, VEKString& value) const;
  //! Appends a taxonomy with its first category map "1".
  short addTax(const VEKString& taxonomy, const VEKString& tableName, const VEKString& childCol,
               const VEKString& parentCol, const VEKString& nameMapping, long mapType, long taxonomyNull,
               long tableNull, long childNull, long parentNull, long nameMappingNull, long mapTypeNull);
  //! Appends a category map to a taxonomy, named one above the last map's number.
  short addTaxMap(const VEKString& taxonomy, const VEKString& tableName, const VEKString& childCol,
                  const VEKString& parentCol, const VEKString& nameMapping, long mapType, long taxonomyNull,
                  long tableNull, long childNull, long parentNull, long nameMappingNull, long mapTypeNull);
  //! Removes a taxonomy and the fields' references to it.
  short remTax(const VEKString& taxonomy);
  //! Removes the category map at a 1-based position; the last map takes the taxonomy with it.
  short remTaxMap(const VEKString& taxonomy, long position);
  //! The number of taxonomies.
  short getNOTax(long* count) const;
  //! The name of the taxonomy at a 1-based position.
  short getTaxName(long position, VEKString& name) const;
  //! The number of category maps of a taxonomy.
  short getNOTaxMap(const VEKString& taxonomy, long* count) const;
  //! The table of a taxonomy's category map.
  short getTaxTabName(const VEKString& taxonomy, long position, VEKString& value, long* nullIndicator) const;
  //! The child column of a taxonomy's category map.
  short getTaxChildCol(const VEKString& taxonomy, long position, VEKString& value, long* nullIndicator) const;
  //! The parent column of a taxonomy's category map.
  short getTaxParentCol(const VEKString& taxonomy, long position, VEKString& value, long* nullIndicator) const;
  //! The name mapping of a taxonomy's category map.
  short getTaxNameMap(const VEKString& taxonomy, long position, VEKString& value, long* nullIndicator) const;
  //! The map type (0 non-recursive, 1 recursive) of a taxonomy's category map.
  short getTaxMapType(const VEKString& taxonomy, long position, long* mapType, long* nullIndicator) const;
  //! True and the 1-based position of the first name mapping of that name; else false.
  bool findNameMapping(const VEKString& name, long& position) const;
  //! True and the 1-based position of the first taxonomy of that name; else false.
  bool findTaxonomy(const VEKString& name, long& position) const;

private:
  // One list of this logical data specification (fields, name mappings, taxonomies): its entries, null
  // when the document or the list is absent.
  template <class T>
  std::vector<T>* listOf(std::vector<T>& (VEKXMLLogicalDataSpec::*entries)(short&),
                         int (VEKXMLLogicalDataSpec::*present)() const) const {
    VEKXMLLogicalDataSpec* s = spec();
    short rc = 0;
    return s && (s->*present)() ? &(s->*entries)(rc) : nullptr;
  }
  std::vector<VEKXMLMiningField>* fieldList() const {
    return listOf(&VEKXMLLogicalDataSpec::getMiningFieldList, &VEKXMLLogicalDataSpec::hasMiningFieldList);
  }
  std::vector<VEKXMLNameMapping>* nameMappingList() const {
    return listOf(&VEKXMLLogicalDataSpec::getNameMappingList, &VEKXMLLogicalDataSpec::hasNameMappingList);
  }
  std::vector<VEKXMLTaxonomy>* taxonomyList() const {
    return listOf(&VEKXMLLogicalDataSpec::getTaxonomyList, &VEKXMLLogicalDataSpec::hasTaxonomyList);
  }

  // 1-based position of the first entry named name in a list that may be absent (null; entries
  // without a name count), 0 when none.
  template <class T>
  static long positionOf(std::vector<T>* entries, const VEKString& name) {
    for (size_t i = 0; entries && i < entries->size(); ++i) {
      short rc = 0;
      if ((*entries)[i].hasName() && (*entries)[i].getName(rc).compare(name) == 0)
        return static_cast<long>(i) + 1;
    }
    return 0;
  }
  // The first entry named name in a list that may be absent (null), null when none.
  template <class T>
  static T* entryNamed(std::vector<T>* entries, const VEKString& name) {
    long position = positionOf(entries, name);
    return position > 0 ? &(*entries)[static_cast<size_t>(position - 1)] : nullptr;
  }
  // The number of entries of a list, 0 when it is absent.
  template <class T>
  static long countOf(const std::vector<T>& entries, int listPresent) {
    return listPresent ? static_cast<long>(entries.size()) : 0;
  }

  // Entry position (at least 1) of entries, a list that may be absent (null); null with tooFar
  // raised (the position and the count as its texts) when the list is shorter.
  template <class T>
  T* entryAt(std::vector<T>* entries, long position, long tooFar) const {
    long count = entries ? static_cast<long>(entries->size()) : 0;
    if (position <= count)
      return &(*entries)[static_cast<size_t>(position - 1)];
    exception(-2, VEK_COMP_MODELING, tooFar, VEKString::fromInt(position).c_str(),
              VEKString::fromInt(count).c_str());
    return nullptr;
  }

  // The count of a reading member: the number of entries of a list that may be absent (null).
  template <class T>
  short countEntries(const std::vector<T>* entries, long* count) const {
    short rc = readPrologue();
    if (rc != 0)
      return rc;
    *count = entries ? static_cast<long>(entries->size()) : 0;
    return 0;
  }
  // The entry of a reading member by position: null with rc -2 and 1104 (position below 1), the
  // prologue's message or tooFar raised.
  template <class T>
  T* entryToRead(std::vector<T>* entries, long position, long tooFar, short& rc) const {
    rc = -2;
    if (position < 1) {
      exception(-2, VEK_COMP_MODELING, 1104);
      return nullptr;
    }
    rc = readPrologue();
    if (rc != 0)
      return nullptr;
    T* entry = entryAt(entries, position, tooFar);
    if (!entry)
      rc = -2;
    return entry;
  }
  // The 1-based position of the entry named name for a changing member (find is findField,
  // findNameMapping or findTaxonomy): 0, else the prologue's failure or -2 with notFound raised.
  short positionToChange(bool (VEKDMLogicalDataSpec::*find)(const VEKString&, long&) const, const VEKString& name,
                         long notFound, long& position);

  short changePrologue();
  short readPrologue() const;
  VEKXMLLogicalDataSpec* spec() const;
  VEKXMLMiningField* fieldNamed(const VEKString& field) const;
  // The field of that name; null with message 1201 raised when there is none.
  VEKXMLMiningField* existingField(const VEKString& field) const;
  // 0 for message 0; else -2 with that message about the field raised.
  short fieldFailure(long message, const VEKString& field) const;
  // setFldNmp (nameMapping true) and setFldTax (false): value is the name mapping or the taxonomy.
  short setCategoricalReference(const VEKString& field, const VEKString& value, long nullIndicator,
                                bool nameMapping);
  VEKXMLTaxonomy* taxonomyNamed(const VEKString& taxonomy) const;
  void clearFieldReferences(bool nameMapping, const VEKString& name);
  // Clears one reference of a field's categorical properties; the properties go when nothing is left.
  static void clearCategoricalReference(VEKXMLMiningField& field, bool nameMapping);
  short checkMapArguments(const VEKString& nameMapping, long mapType, long taxonomyNull, long tableNull,
                          long childNull, long parentNull, long nameMappingNull, long mapTypeNull);
  short getMapValue(const VEKString& taxonomy, long position, int which, VEKString* text, long* code,
                    long* nullIndicator) const;
  short getNmpValue(const VEKString& name, int which, VEKString& value) const;
  void reduceTaskDocument();

  VEKString xmlString;
  int state = 0;
  // The element getters are not const-qualified; the reading members change nothing through them.
  mutable VEKXMLDataMining document;
};
