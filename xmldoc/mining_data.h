// The "MiningData" element: where the rows of a mining run come from (table, optional row filter) and
// the columns to read. Referable by its name (kind 3). Written in the order name, tableName,
// whereClause, then the columns; complete when tableName is set and every column is complete.
#pragma once

#include "xmldoc/column.h"

//! The "MiningData" element.
class VEKXMLMiningData : public VEKXMLElementT<VEKXMLMiningData, VEK_XML_MININGDATA> {
  VEKXML_STANDARD_MEMBERS(VEKXMLMiningData)

  //! The declaration of the attributes and children, in document order.
  template <class V, class... S>
  static void fields(V& v, S&... s) {
    v.attr("name", VEKXML_OPTIONAL, s.name...);
    v.attr("tableName", VEKXML_REQUIRED, s.tableName...);
    v.attr("whereClause", VEKXML_OPTIONAL, s.whereClause...);
    v.child("Column", VEKXML_OPTIONAL, s.columns...);
  }

  //! Attribute "name" (referable under kind 3).
  VEKXML_OPTIONAL_TEXT(Name, name)
  //! Attribute "tableName".
  VEKXML_TEXT(TableName, tableName)
  //! Attribute "whereClause" (a search condition, used as SQL by design).
  VEKXML_OPTIONAL_TEXT(WhereClause, whereClause)
  //! The "Column" list.
  VEKXML_LIST(Column, VEKXMLColumn, columns)

private:
  VEKXMLRegText<1, -1> name;
  VEKXMLText tableName;
  VEKXMLText whereClause;
  VEKXMLList<VEKXMLColumn> columns{this};
};
