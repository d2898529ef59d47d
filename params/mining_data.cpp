// Training data from a task document: the normal form of names taken from documents, the split of a
// table name into schema and table, and the record source over the columns that the mining fields
// of the logical data specification name (messages 2620 to 2628). Names reach the database only
// through the cursor, which quotes every identifier it puts into a statement.
#include <cstring>
#include <string>

#include "common/component.h"
#include "common/message.h"
#include "common/trace.h"
#include "db/records/orx_cursor.h"
#include "params/mining_parameters.h"
#include "xmldoc/escape.h"

void VEKMiningParameters::processSQLNameXML(VEKString& name, unsigned int* dotPosition) {
  name = vekXMLUnescape(name);
  name.stripTrailingBlanks();
  if (!dotPosition)
    return;
  const char* dot = std::strchr(name.c_str(), '.');
  if (dot && static_cast<unsigned>(dot - name.c_str()) < name.ulength())
    *dotPosition = static_cast<unsigned>(dot - name.c_str());
}

short VEKMiningParameters::processTableLocatorXML(const VEKString& tableName, VEKString& schema,
                                                  VEKString& table) {
  VEKString normal = tableName;
  processSQLNameXML(normal);
  vekSplitQualifiedName(normal, schema, table);
  return 0;
}

namespace {

// The normalised value of an attribute; false when the element does not have it.
bool normalAttribute(VEKDOMDocument& doc, DOM_Node node, const char* name, VEKString& value) {
  if (doc.getAttributeValue(node, name, value) != 0)
    return false;
  VEKMiningParameters::processSQLNameXML(value);
  return true;
}

long indexOf(const VEKArray<VEKString>& list, const VEKString& text) {
  for (long i = 0; i < list.getCount(); ++i)
    if (list.get(i).compare(text) == 0)
      return i;
  return -1;
}

} // namespace

VEKDataSourceInput* VEKMiningParameters::newMiningDataXML(VEKDOMDocument& document, DOM_Element miningData,
                                                          DOM_Element logicalDataSpec) {
  vekParamsTrace(3, "Entering VEKMiningParameters::newMiningDataXML");
  VEKString name;
  normalAttribute(document, miningData, "name", name);
  vekParamsTrace(3, std::string("name=") + name.c_str());

  VEKString tableName;
  if (document.getAttributeValue(miningData, "tableName", tableName) != 0) {
    vekParamsRaise(-2, 2620);
    return nullptr;
  }
  VEKString where;
  normalAttribute(document, miningData, "whereClause", where);
  VEKString schema, table;
  processTableLocatorXML(tableName, schema, table);

  DOM_NodeList columns = nullptr;
  document.getElementsByTagName(miningData, "Column", columns);
  const XMLSize_t columnCount = columns ? columns->getLength() : 0;
  if (columnCount == 0) {
    vekParamsRaise(-2, 2620);
    return nullptr;
  }
  VEKArray<VEKString> columnNames(VEKString(), static_cast<long>(columnCount));
  VEKArray<VEKString> aliases(VEKString(), static_cast<long>(columnCount));
  for (XMLSize_t i = 0; i < columnCount; ++i) {
    VEKString column, alias;
    if (!normalAttribute(document, columns->item(i), "name", column)) {
      vekParamsRaise(-2, 2620);
      return nullptr;
    }
    if (indexOf(columnNames, column) >= 0) {
      vekParamsRaise(-2, 2622, column.c_str());
      return nullptr;
    }
    if (!normalAttribute(document, columns->item(i), "alias", alias)) {
      vekParamsRaise(-2, 2620);
      return nullptr;
    }
    if (alias.empty()) {
      vekParamsRaise(-2, 2624, column.c_str());
      return nullptr;
    }
    if (indexOf(aliases, alias) >= 0) {
      vekParamsRaise(-2, 2623, alias.c_str());
      return nullptr;
    }
    columnNames.add(column);
    aliases.add(alias);
  }

  DOM_NodeList miningFields = nullptr;
  document.getElementsByTagName(logicalDataSpec, "MiningField", miningFields);
  const XMLSize_t fieldCount = miningFields ? miningFields->getLength() : 0;
  if (fieldCount == 0) {
    vekParamsRaise(-2, 2625);
    return nullptr;
  }
  VEKArray<VEKString> selected(VEKString(), static_cast<long>(fieldCount));
  VEKArray<VEKString> fieldNames(VEKString(), static_cast<long>(fieldCount));
  VEKArray<VEK_FieldType> types(VEK_FT_UNDEFINED, static_cast<long>(fieldCount));
  for (XMLSize_t k = 0; k < fieldCount; ++k) {
    VEKString fieldName, type;
    if (!normalAttribute(document, miningFields->item(k), "name", fieldName)) {
      vekParamsRaise(-2, 2625);
      return nullptr;
    }
    if (fieldName.empty()) {
      vekParamsRaise(-2, 2626);
      return nullptr;
    }
    if (document.getAttributeValue(miningFields->item(k), "type", type) != 0) {
      vekParamsRaise(-2, 2625);
      return nullptr;
    }
    VEK_FieldType kind;
    if (type.compare("categorical") == 0) {
      kind = VEK_FT_CATEGORICAL;
    } else if (type.compare("numerical") == 0) {
      kind = VEK_FT_NUMERIC;
    } else {
      vekParamsRaise(-2, 2627, type.c_str(), fieldName.c_str());
      return nullptr;
    }
    long column = indexOf(aliases, fieldName);
    if (column < 0) {
      vekParamsRaise(-2, 2628, fieldName.c_str());
      return nullptr;
    }
    selected.add(columnNames.get(column));
    fieldNames.add(fieldName);
    types.add(kind);
  }

  vekParamsTrace(4, "Before creating a ORX data cursor out of MiningData");
  short status = 0;
  auto cursor = std::make_unique<VEKORXDataCursorCS>(status, name, ivDatabase, schema, table, &selected,
                                                     &types, VEK_CT_0);
  vekParamsTrace(4, "Creating a ORX data cursor out of MiningData returned " + std::to_string(status));
  if (status < 0) {
    // The cursor's own message says what is wrong (a missing column by its name): it goes along,
    // without its severity and number.
    std::string reason = VEKMsg::getLastMessageNumber() != 0 ? VEKMsg::getLastMessage().c_str() : "";
    const size_t colon = reason.find(": ");
    reason = colon != std::string::npos ? reason.substr(colon + 2) : std::string();
    VEKMsg::exception(-2, VEK_COMP_DACC, 2621, vekParamsLocator(schema, table).c_str(), reason.c_str());
    return nullptr;
  }
  // A where clause the cursor refuses (it would end or hide the statement) fails the reading; the
  // cursor has raised its message.
  if (!where.empty() && cursor->setWhereClause(where.c_str()) < 0)
    return nullptr;
  cursor->allValuesAreValid(0);
  std::unique_ptr<VEKArray<VEKField*>> fields(cursor->getAllFields());
  for (long k = 0; k < fields->getCount(); ++k)
    if (selected.get(k).compare(fieldNames.get(k)) != 0)
      fields->get(k)->setAlias(fieldNames.get(k).c_str());
  return cursor.release();
}
