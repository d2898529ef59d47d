// The Matrix and MatCell readers of the similarity-matrix storage (included by similarity_storage.h).
// A Matrix element gives its kind, size and defaults as attributes and its cells either as one
// diagonal Array, as one Array per row, or as MatCell elements; every cell goes through setValue, so
// the storage follows the same rules as cells set by a program. Sizes, symmetry and cells outside
// the matrix are checked before anything is stored (document content never addresses memory).
#pragma once

template <class T>
short VEKSimilarityStorage<T>::readMatrixShape(VEKDOMDocument const& document, DOM_Node const& matrixNode,
                                               bool& diagonalKind) {
  VEKString kind("any");
  document.getAttributeValue(matrixNode, "kind", kind);
  diagonalKind = kind == "diagonal";
  int32_t newSymmetric = kind == "symmetric" ? 1 : 0;
  long newRows = rows, newCols = cols;
  document.getAttributeValue(matrixNode, "nbRows", newRows);
  document.getAttributeValue(matrixNode, "nbCols", newCols);
  if (newRows < 0 || newCols < 0 || newRows > VEK_MATRIX_MAX_SIZE || newCols > VEK_MATRIX_MAX_SIZE)
    return -2;
  if (newSymmetric && newRows != newCols)
    return -2; // only a square matrix can be stored as one triangle
  // Stored cells are laid out for the present size and symmetry: a document may not change them.
  if (storageKind != DefaultsOnly && (newRows != rows || newCols != cols || newSymmetric != symmetric))
    return -2;
  rows = static_cast<int32_t>(newRows);
  cols = static_cast<int32_t>(newCols);
  symmetric = newSymmetric;
  if (storageKind == DefaultsOnly) {
    T value = T();
    if (document.getAttributeValue(matrixNode, "diagDefault", value) == 0)
      diagDefault = value;
    if (document.getAttributeValue(matrixNode, "offDiagDefault", value) == 0)
      offDiagDefault = value;
  }
  return 0;
}

// One Array per row, in document order; a row that does not read or is wider than the matrix ends
// the read with -2.
template <class T>
short VEKSimilarityStorage<T>::readMatrixRows(VEKDOMDocument const& document, DOM_NodeList arrays) {
  if (arrays->getLength() != XMLSize_t(rows))
    return -2;
  for (int32_t i = 0; i < rows; ++i) {
    VEKArray<T>* row = nullptr;
    short rc = document.getContentArray(arrays->item(i), row, T());
    if (rc < 0 || !row || row->count > cols) {
      delete row;
      return -2;
    }
    for (int32_t j = 0; j < row->count; ++j)
      setValue(i, j, row->items[j]);
    delete row;
  }
  return 0;
}

template <class T>
short VEKSimilarityStorage<T>::readMatrixXML(VEKDOMDocument const& document, DOM_Node const& matrixNode) {
  if (!matrixNode || matrixNode->getNodeType() != xercesc::DOMNode::ELEMENT_NODE)
    return -2;
  bool diagonalKind = false;
  short rc = readMatrixShape(document, matrixNode, diagonalKind);
  if (rc < 0)
    return rc;
  DOM_NodeList arrays = nullptr;
  if (document.getElementsByTagName(matrixNode, "Array", arrays) < 0)
    return -2;
  if (diagonalKind) {
    if (arrays->getLength() != 1)
      return -2;
    VEKArray<T>* diagonal = nullptr;
    rc = document.getContentArray(arrays->item(0), diagonal, T());
    if (rc < 0 || !diagonal) {
      delete diagonal;
      return -2;
    }
    setDiagonal(*diagonal); // entries missing from a short Array are 0, the Array's default
    delete diagonal;
    return 0;
  }
  if (arrays->getLength() > 0)
    return readMatrixRows(document, arrays);
  DOM_NodeList cells = nullptr;
  if (document.getElementsByTagName(matrixNode, "MatCell", cells) < 0 || !cells)
    return -2;
  // The list is live: its length walks the tree, so it is taken once.
  const XMLSize_t count = cells->getLength();
  for (XMLSize_t i = 0; i < count; ++i) {
    rc = readMatCell(document, cells->item(i));
    if (rc < 0)
      return rc;
  }
  return 0;
}

template <class T>
short VEKSimilarityStorage<T>::readMatCell(VEKDOMDocument const& document, DOM_Node const& cellNode) {
  long row = -1, col = -1;
  if (document.getAttributeValue(cellNode, "row", row) < 0 || row < 0 || row >= rows)
    return -2;
  if (document.getAttributeValue(cellNode, "col", col) < 0 || col < 0 || col >= cols)
    return -2;
  T value = T();
  short rc = document.getContent(cellNode, value);
  if (rc < 0)
    return rc;
  setValue(static_cast<int32_t>(row), static_cast<int32_t>(col), value);
  return 0;
}
