// The "CategoryTable" element: a database table whose rows give a category matrix, one cell per row
// (actual value, predicted value, weight). All four attributes are required; they are written in the
// order actualValueCol, predictedValueCol, tableName, weightCol and have no unset accessors.
#pragma once

#include "xmldoc/element_template.h"

//! The "CategoryTable" element.
class VEKXMLCategoryTable : public VEKXMLElementT<VEKXMLCategoryTable, VEK_XML_CATEGORYTABLE> {
  VEKXML_STANDARD_MEMBERS(VEKXMLCategoryTable)

  //! The declaration of the attributes, in document order.
  template <class V, class... S>
  static void fields(V& v, S&... s) {
    v.attr("actualValueCol", VEKXML_REQUIRED, s.actualValueCol...);
    v.attr("predictedValueCol", VEKXML_REQUIRED, s.predictedValueCol...);
    v.attr("tableName", VEKXML_REQUIRED, s.tableName...);
    v.attr("weightCol", VEKXML_REQUIRED, s.weightCol...);
  }

  //! Attribute "actualValueCol": the column of the actual values.
  VEKXML_TEXT(ActualValueCol, actualValueCol)
  //! Attribute "predictedValueCol": the column of the predicted values.
  VEKXML_TEXT(PredictedValueCol, predictedValueCol)
  //! Attribute "tableName": the table of the cells.
  VEKXML_TEXT(TableName, tableName)
  //! Attribute "weightCol": the column of the cell values.
  VEKXML_TEXT(WeightCol, weightCol)

private:
  VEKXMLText actualValueCol;
  VEKXMLText predictedValueCol;
  VEKXMLText tableName;
  VEKXMLText weightCol;
};
