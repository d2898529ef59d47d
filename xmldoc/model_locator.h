// The "ModelLocator" element: the address of one row of a model table (table, model column, key column
// and key value). The four texts are kept exactly as given: the model store quotes them when it builds
// its statements. Complete when all four are set; a value set to the empty text counts as set.
#pragma once

#include "xmldoc/element_template.h"

//! The "ModelLocator" element.
class VEKXMLModelLocator : public VEKXMLElementT<VEKXMLModelLocator, VEK_XML_MODELLOCATOR> {
  VEKXML_STANDARD_MEMBERS(VEKXMLModelLocator)

  //! The declaration of the attributes, in document order.
  template <class V, class... S>
  static void fields(V& v, S&... s) {
    v.attr("name", VEKXML_OPTIONAL, s.name...);
    v.attr("id", VEKXML_REQUIRED, s.id...);
    v.attr("idCol", VEKXML_REQUIRED, s.idCol...);
    v.attr("modelCol", VEKXML_REQUIRED, s.modelCol...);
    v.attr("tableName", VEKXML_REQUIRED, s.tableName...);
  }

  //! Attribute "name".
  VEKXML_OPTIONAL_TEXT(Name, name)
  //! Attribute "id": the key value of the model row.
  VEKXML_TEXT(Id, id)
  //! Attribute "idCol": the key column of the model table.
  VEKXML_TEXT(IdCol, idCol)
  //! Attribute "modelCol": the column that holds the model.
  VEKXML_TEXT(ModelCol, modelCol)
  //! Attribute "tableName": the model table.
  VEKXML_TEXT(TableName, tableName)

private:
  VEKXMLText name;
  VEKXMLText id;
  VEKXMLText idCol;
  VEKXMLText modelCol;
  VEKXMLText tableName;
};
