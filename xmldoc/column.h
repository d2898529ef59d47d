// The "Column" element: one column of the mining data, referable by its alias (kind 2) so that
// mining fields can name it. Attributes are written in the order alias, name, sqlType.
#pragma once

#include "xmldoc/element_template.h"

//! The SQL type texts of a column; the code is the index (0 "CHAR" to 12 "DECIMAL").
inline constexpr const char* kColumnSqlTypeTexts[] = {
    "CHAR",    "VARCHAR", "LONG_VARCHAR", "DATE", "TIME",  "TIMESTAMP", "SMALLINT",
    "INTEGER", "BIGINT",  "REAL",         "FLOAT", "DOUBLE", "DECIMAL"};
//! The SQL type table of a column.
inline constexpr VEKXMLEnumTexts kColumnSqlTypes{kColumnSqlTypeTexts, 13};

//! The code of an SQL type text (exact comparison), -1 for any other text.
int vekColumnSqlTypeFromString(const VEKString& text);
//! The SQL type text of a code 0 to 12, empty for any other code.
VEKString vekColumnSqlTypeToString(int code);

//! The "Column" element.
class VEKXMLColumn : public VEKXMLElementT<VEKXMLColumn, VEK_XML_COLUMN> {
  VEKXML_STANDARD_MEMBERS(VEKXMLColumn)

  //! The declaration of the attributes, in document order.
  template <class V, class... S>
  static void fields(V& v, S&... s) {
    v.attr("alias", VEKXML_REQUIRED, s.alias...);
    v.attr("name", VEKXML_REQUIRED, s.name...);
    v.attr("sqlType", VEKXML_OPTIONAL, kColumnSqlTypes, s.sqlType...);
  }

  //! Attribute "alias" (referable under kind 2).
  VEKXML_TEXT(Alias, alias)
  //! Attribute "name".
  VEKXML_TEXT(Name, name)
  //! Attribute "sqlType".
  VEKXML_ENUM(SqlType, sqlType, kColumnSqlTypes)
  //! Back to code 0, not set; 0.
  short unsetSqlType() { return unsetEnum(sqlType); }

private:
  VEKXMLRegText<1, -1> alias;
  VEKXMLText name;
  VEKXMLEnum sqlType;
};
