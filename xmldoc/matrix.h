// The "Matrix" element of a category matrix with its explicit cells ("MatCell": row and col are
// 0-based positions in the category list, the text is the value) and its rows ("Array"). Cells and
// rows are two ways of giving the values that the engine's parameter reader accepts; both, and the
// nbRows/nbCols sizes, are kept so that a rebuilt document holds everything the user wrote.
#pragma once

#include "xmldoc/element_template.h"

//! The kind texts of a matrix; the code is the index.
inline constexpr const char* kMatrixKindTexts[] = {"symmetric", "diagonal", "any"};
//! The kind table of a matrix.
inline constexpr VEKXMLEnumTexts kMatrixKinds{kMatrixKindTexts, 3};
//! The code of the kind a matrix has when none is given ("any").
inline constexpr int kMatrixKindAny = 2;

//! The code of a kind text (exact comparison), -1 for any other text.
int vekMatrixKindFromString(const VEKString& text);
//! The kind text of code 0 to 2, empty for any other code.
VEKString vekMatrixKindToString(int code);

//! The "MatCell" element: one cell given explicitly.
class VEKXMLMatCell : public VEKXMLElementT<VEKXMLMatCell, VEK_XML_MATCELL> {
  VEKXML_STANDARD_MEMBERS(VEKXMLMatCell)

  //! The declaration of the attributes and the content, in document order.
  template <class V, class... S>
  static void fields(V& v, S&... s) {
    v.attr("col", VEKXML_REQUIRED, s.col...);
    v.attr("row", VEKXML_REQUIRED, s.row...);
    v.content(VEKXML_REQUIRED, s.value...);
  }

  //! The column position; rc -2 when not set.
  int getCol(short& rc) const { return getNumber(col, rc); }
  //! Sets the column position (no range check); 0.
  short setCol(int v) { return setNumber(col, v); }
  //! 1 when the column position is set.
  int hasCol() const { return col.has; }
  //! The row position; rc -2 when not set.
  int getRow(short& rc) const { return getNumber(row, rc); }
  //! Sets the row position (no range check); 0.
  short setRow(int v) { return setNumber(row, v); }
  //! 1 when the row position is set.
  int hasRow() const { return row.has; }
  //! The cell value (a text that is no finite number leaves it unset, with warning 1185).
  VEKXML_CONTENT(Value, double, value)

private:
  VEKXMLInt col;
  VEKXMLInt row;
  VEKXMLRealContent value;
};

//! The "Array" element of a matrix: the values of one row as text, kept as written.
class VEKXMLMatrixArray : public VEKXMLElementT<VEKXMLMatrixArray, VEK_XML_ELEMENT> {
  VEKXML_STANDARD_MEMBERS(VEKXMLMatrixArray)

  //! The declaration of the attributes and the content, in document order.
  template <class V, class... S>
  static void fields(V& v, S&... s) {
    v.attr("n", VEKXML_OPTIONAL, s.n...);
    v.attr("type", VEKXML_OPTIONAL, s.type...);
    v.content(VEKXML_OPTIONAL, s.values...);
  }
  //! The tag in documents; the element has no kind of its own.
  static const char* tagName() { return "Array"; }
  //! The tag in documents.
  VEKString getElementName() const override { return tagName(); }

  //! Attribute "n": the number of entries, as written.
  VEKXML_OPTIONAL_TEXT(N, n)
  //! Attribute "type": the entry type, as written.
  VEKXML_OPTIONAL_TEXT(Type, type)
  //! The entries as one text.
  VEKXML_CONTENT(Values, VEKString, values)

private:
  VEKXMLText n;
  VEKXMLText type;
  VEKXMLTextContent values;
};

//! The "Matrix" element.
class VEKXMLMatrix : public VEKXMLElementT<VEKXMLMatrix, VEK_XML_MATRIX> {
  VEKXML_STANDARD_MEMBERS(VEKXMLMatrix)

  //! The declaration of the attributes and children, in document order.
  template <class V, class... S>
  static void fields(V& v, S&... s) {
    v.attr("diagDefault", VEKXML_OPTIONAL, s.diagDefault...);
    v.attr("kind", VEKXML_REQUIRED, kMatrixKinds, s.kind...);
    v.attr("nbCols", VEKXML_OPTIONAL, s.nbCols...);
    v.attr("nbRows", VEKXML_OPTIONAL, s.nbRows...);
    v.attr("offDiagDefault", VEKXML_OPTIONAL, s.offDiagDefault...);
    v.child("MatCell", VEKXML_OPTIONAL, s.cells...);
    v.child("Array", VEKXML_OPTIONAL, s.arrays...);
  }
  //! A second matrix in one category matrix is traced under this name.
  static const char* duplicateName() { return "CMatrix"; }

  //! Attribute "diagDefault": the value of diagonal cells without a MatCell.
  VEKXML_REAL(DiagDefault, diagDefault)
  //! Attribute "kind" (always present, "any" unless set); rc is never changed.
  VEKXML_ENUM(Kind, kind, kMatrixKinds)
  //! Attribute "nbCols": the number of columns.
  VEKXML_INT(NbCols, nbCols)
  //! Attribute "nbRows": the number of rows.
  VEKXML_INT(NbRows, nbRows)
  //! Attribute "offDiagDefault": the value of the other cells without a MatCell.
  VEKXML_REAL(OffDiagDefault, offDiagDefault)
  //! The "MatCell" list.
  VEKXML_LIST(MatCell, VEKXMLMatCell, cells)
  //! The "Array" list (one row each).
  VEKXML_LIST(Array, VEKXMLMatrixArray, arrays)

private:
  VEKXMLReal diagDefault;
  VEKXMLFixedEnum kind{kMatrixKindAny};
  VEKXMLInt nbCols;
  VEKXMLInt nbRows;
  VEKXMLReal offDiagDefault;
  VEKXMLList<VEKXMLMatCell> cells{this};
  VEKXMLList<VEKXMLMatrixArray> arrays{this};
};
