// The "CategoryMatrix" element: a named matrix (cost or similarity), referable by its name under
// kind 15. Its values come either from a category list with a matrix, or from a category table: it is
// complete when it has a name and exactly one of these two forms (a table beside one of the other two
// children still counts as the table form).
#pragma once

#include "xmldoc/category_table.h"
#include "xmldoc/matrix.h"
#include "xmldoc/mining_categories.h"

//! The "CategoryMatrix" element.
class VEKXMLCategoryMatrix : public VEKXMLElementT<VEKXMLCategoryMatrix, VEK_XML_CATEGORYMATRIX> {
  VEKXML_STANDARD_MEMBERS(VEKXMLCategoryMatrix)

  //! The declaration of the attributes and children, in document order.
  template <class V, class... S>
  static void fields(V& v, S&... s) {
    v.attr("name", VEKXML_REQUIRED, s.name...);
    v.child("MiningCategories", VEKXML_OPTIONAL, s.categories...);
    v.child("Matrix", VEKXML_OPTIONAL, s.matrix...);
    v.child("CategoryTable", VEKXML_OPTIONAL, s.table...);
  }
  //! Complete only with exactly one form: categories with matrix, or a table.
  int extraValidity() const { return (categories.has && matrix.has) != (table.has != 0); }

  //! Attribute "name" (referable under kind 15).
  VEKXML_TEXT(Name, name)
  //! The "MiningCategories" child.
  VEKXML_SINGLE(MiningCategories, VEKXMLMiningCategories, categories)
  //! The "Matrix" child.
  VEKXML_SINGLE(Matrix, VEKXMLMatrix, matrix)
  //! The "CategoryTable" child.
  VEKXML_SINGLE(CategoryTable, VEKXMLCategoryTable, table)

private:
  VEKXMLRegText<1, -1> name;
  VEKXMLSingle<VEKXMLMiningCategories> categories{getContext(), this};
  VEKXMLSingle<VEKXMLMatrix> matrix{getContext(), this};
  VEKXMLSingle<VEKXMLCategoryTable> table{getContext(), this};
};
