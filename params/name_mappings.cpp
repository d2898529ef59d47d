// The name mappings of the logical data specification: each "NameMapping" names a table whose
// value column and description column give the descriptions of a categorical field's values
// (messages 2600 to 2602).
#include "db/records/orx_cursor.h"
#include "db/records/value_mapping.h"
#include "params/mining_parameters.h"

// Turns each NameMapping element into an owned mapping object over a database cursor.
// readNameMappingsXML empties the list and walks the elements in document order; for each one
// newNameMappingXML builds a mapping on the cursor that openColumnPairXML opens over the named
// table and its two columns. Ownership passes upwards through unique_ptr into ivNameMappings, and
// a null pointer reports failure along the same path. The caller of openColumnPairXML supplies the
// attribute names and message numbers, so that helper is not tied to name mappings.
std::unique_ptr<VEKDataSourceInput> VEKMiningParameters::openColumnPairXML(
    VEKDOMDocument& document, DOM_Element element, const char* firstColumn, const char* secondColumn, bool complete,
    long incomplete, long unreadable, VEKString& name, VEKString& first, VEKString& second) {
  VEKString tableName;
  complete = document.getAttributeValue(element, secondColumn, second) == 0 &&
             document.getAttributeValue(element, firstColumn, first) == 0 &&
             document.getAttributeValue(element, "tableName", tableName) == 0 && complete;
  // The name is read even when another attribute is missing, so that the message about the
  // incomplete element can give it.
  if (document.getAttributeValue(element, "name", name) != 0 || !complete) {
    vekParamsRaise(-2, incomplete, name.c_str());
    return nullptr;
  }
  processSQLNameXML(name);
  processSQLNameXML(first);
  processSQLNameXML(second);
  vekParamsTrace(3, std::string("name=") + name.c_str());
  VEKString schema, table;
  processTableLocatorXML(tableName, schema, table);

  VEKArray<VEKString> columns(VEKString(), 2);
  columns.add(first);
  columns.add(second);
  VEKArray<VEK_FieldType> kinds(VEK_FT_UNDEFINED, 2);
  kinds.add(VEK_FT_CATEGORICAL);
  kinds.add(VEK_FT_CATEGORICAL);
  short status = 0;
  std::unique_ptr<VEKDataSourceInput> cursor =
      std::make_unique<VEKORXDataCursorCS>(status, name, ivDatabase, schema, table, &columns, &kinds, VEK_CT_1);
  // Both columns must arrive as fields of their own (one column named twice gives one).
  if (status >= 0 && std::unique_ptr<VEKArray<VEKCategoricalField*>>(cursor->getAllCategoricalFields())->getCount() == 2)
    return cursor;
  vekParamsRaise(-2, unreadable, name.c_str(), vekParamsLocator(schema, table).c_str(), first.c_str(), second.c_str());
  return nullptr;
}

VEKDSourceNameMapping* VEKMiningParameters::newNameMappingXML(VEKDOMDocument& document, DOM_Element element) {
  vekParamsTrace(3, "Entering VEKMiningParameters::newNameMappingXML");
  VEKString name, value, display;
  std::unique_ptr<VEKDataSourceInput> cursor =
      openColumnPairXML(document, element, "valueCol", "displayValueCol", true, 2600, 2601, name, value, display);
  if (!cursor)
    return nullptr;
  short status = 0;
  // The cursor is given up to the mapping here; on a negative status the new mapping is destroyed
  // and the caller gets null.
  auto mapping = std::make_unique<VEKDSourceNameMapping>(status, cursor.release(), value, display);
  return status < 0 ? nullptr : mapping.release();
}

short VEKMiningParameters::readNameMappingsXML(VEKDOMDocument& document, DOM_Element logicalDataSpec) {
  // Mappings of an earlier read must go first, or their names would count as duplicates below.
  releaseNameMappings();
  DOM_NodeList elements = nullptr;
  document.getElementsByTagName(logicalDataSpec, "NameMapping", elements);
  for (XMLSize_t i = 0; elements && i < elements->getLength(); ++i) {
    std::unique_ptr<VEKDSourceNameMapping> mapping(
        newNameMappingXML(document, VEKDOMDocument::toElement(elements->item(i))));
    if (!mapping)
      return -2;
    std::string name = mapping->getName() ? mapping->getName() : "";
    // Names are compared after SQL name processing. The first mapping of a name stays in the list;
    // the second is destroyed on return.
    if (findNameMapping(name.c_str()))
      return vekParamsRaise(-2, 2602, name.c_str());
    ivNameMappings.push_back({name, std::move(mapping)});
  }
  return 0;
}
