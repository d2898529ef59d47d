// The name mappings of the logical data specification: each "NameMapping" names a table whose
// value column and description column give the descriptions of a categorical field's values
// (messages 2600 to 2602).
#include "db/records/orx_cursor.h"
#include "db/records/value_mapping.h"
#include "params/mining_parameters.h"

VEKDSourceNameMapping* VEKMiningParameters::newNameMappingXML(VEKDOMDocument& document, DOM_Element element) {
  vekParamsTrace(3, "Entering VEKMiningParameters::newNameMappingXML");
  VEKString display, value, tableName, name;
  const bool complete = document.getAttributeValue(element, "displayValueCol", display) == 0 &&
                        document.getAttributeValue(element, "valueCol", value) == 0 &&
                        document.getAttributeValue(element, "tableName", tableName) == 0;
  if (document.getAttributeValue(element, "name", name) != 0 || !complete) {
    vekParamsRaise(-2, 2600, name.c_str());
    return nullptr;
  }
  processSQLNameXML(name);
  processSQLNameXML(value);
  processSQLNameXML(display);
  vekParamsTrace(3, std::string("name=") + name.c_str());
  VEKString schema, table;
  processTableLocatorXML(tableName, schema, table);

  VEKArray<VEKString> columns(VEKString(), 2);
  columns.add(value);
  columns.add(display);
  VEKArray<VEK_FieldType> kinds(VEK_FT_UNDEFINED, 2);
  kinds.add(VEK_FT_CATEGORICAL);
  kinds.add(VEK_FT_CATEGORICAL);
  short status = 0;
  auto cursor = std::make_unique<VEKORXDataCursorCS>(status, name, ivDatabase, schema, table, &columns,
                                                     &kinds, VEK_CT_1);
  if (status < 0) {
    vekParamsRaise(-2, 2601, name.c_str(), vekParamsLocator(schema, table).c_str(), value.c_str(),
                   display.c_str());
    return nullptr;
  }
  status = 0;
  auto mapping = std::make_unique<VEKDSourceNameMapping>(status, cursor.release(), value, display);
  return status < 0 ? nullptr : mapping.release();
}

short VEKMiningParameters::readNameMappingsXML(VEKDOMDocument& document, DOM_Element logicalDataSpec) {
  releaseNameMappings();
  DOM_NodeList elements = nullptr;
  document.getElementsByTagName(logicalDataSpec, "NameMapping", elements);
  for (XMLSize_t i = 0; elements && i < elements->getLength(); ++i) {
    std::unique_ptr<VEKDSourceNameMapping> mapping(
        newNameMappingXML(document, VEKDOMDocument::toElement(elements->item(i))));
    if (!mapping)
      return -2;
    std::string name = mapping->getName() ? mapping->getName() : "";
    if (findNameMapping(name.c_str()))
      return vekParamsRaise(-2, 2602, name.c_str());
    ivNameMappings.push_back({name, std::move(mapping)});
  }
  return 0;
}
