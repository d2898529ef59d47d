// The value mappings of the settings: a "CategoryMatrix" (or any element a parameter class
// references) gives a number to every pair of categories, either as a matrix written into the
// document or as a table of (category, category, value) rows (messages 2605 to 2608).
#include "db/records/orx_cursor.h"
#include "db/records/value_mapping.h"
#include "results/category_matrix_input.h"
#include "params/mining_parameters.h"

namespace {

// The cells of a "Matrix" element into matrix: 0, or -2 when they do not fit it. Rows given as
// "Array" elements may be a full row or, in a symmetric matrix, its lower triangle; nothing beyond
// the matrix is ever stored.
short readMatrixCells(VEKDOMDocument& document, DOM_Node matrixNode, bool diagonal, VEKSimilarityMatrix& matrix) {
  DOM_NodeList arrays = nullptr;
  document.getElementsByTagName(matrixNode, "Array", arrays);
  const XMLSize_t arrayCount = arrays ? arrays->getLength() : 0;
  // A diagonal matrix must come as exactly one Array, so it enters this branch even with none and
  // is then refused. Any other kind needs one Array per row: with 3 categories, 3 arrays pass and
  // 2 give -2.
  if (diagonal || arrayCount > 0) {
    if (diagonal ? arrayCount != 1 : arrayCount != static_cast<XMLSize_t>(matrix.getRows()))
      return -2;
    for (XMLSize_t i = 0; i < arrayCount; ++i) {
      VEKArray<double>* read = nullptr;
      short rc = document.getContentArray(arrays->item(i), read, 0.0);
      // The array is owned from here on, before rc is tested, so the early returns free it too.
      std::unique_ptr<VEKArray<double>> values(read);
      if (rc != 0 || !values || values->getCount() > matrix.getCols())
        return -2;
      if (diagonal) {
        matrix.setDiagonal(*values);
        continue;
      }
      // Only the values present are stored, from column 0 on. In a lower triangle of 3 categories
      // the rows hold 1, 2 and 3 values, so row 1 sets (1,0) and (1,1) and leaves (1,2) alone.
      for (long j = 0; j < values->getCount(); ++j)
        matrix.setValue(static_cast<int32_t>(i), static_cast<int32_t>(j), values->get(j));
    }
    return 0;
  }
  // Without Array elements the cells come one by one, and the first one refused ends the reading.
  // A Matrix with no cells at all is accepted and keeps just its defaults.
  DOM_NodeList cells = nullptr;
  document.getElementsByTagName(matrixNode, "MatCell", cells);
  for (XMLSize_t i = 0; cells && i < cells->getLength(); ++i)
    if (matrix.readMatCell(document, cells->item(i)) < 0)
      return -2;
  return 0;
}

} // namespace

// Both forms are brought to one shape: a data source with two category columns and a value column,
// over which the mapping is built. The caller owns the returned mapping; null means failure.
VEKDValueMapping* VEKMiningParameters::newValueMappingXML(VEKDOMDocument& document, DOM_Element element) {
  vekParamsTrace(3, "Entering VEKMiningParameters::newValueMappingXML");
  VEKString name;
  if (document.getAttributeValue(element, "name", name) != 0) {
    vekParamsRaise(-2, 2605);
    return nullptr;
  }
  // The name is processed in place before its first use, so the messages below and the data source
  // carry the same form of it.
  processSQLNameXML(name);
  vekParamsTrace(3, std::string("name=") + name.c_str());

  std::unique_ptr<VEKArray<VEKString>> categories;
  DOM_Node categoriesNode = nullptr, sourceNode = nullptr;
  // MiningCategories is optional at this point, and just the Matrix form insists on it later. When
  // present, the element right after it is taken as the source; otherwise the source is the first
  // child.
  if (document.getFirstElementChildWithName(element, "MiningCategories", categoriesNode) == 0) {
    VEKArray<VEKString>* read = nullptr;
    short rc = document.getContentArray(categoriesNode, read, VEKString());
    categories.reset(read);
    if (rc != 0 || !categories) {
      vekParamsRaise(-2, 2606, name.c_str());
      return nullptr;
    }
    document.getNextElementSibling(categoriesNode, sourceNode);
  } else {
    document.getFirstElementChild(element, sourceNode);
  }
  // Still null when nothing follows the categories or the element has no children.
  if (!sourceNode) {
    vekParamsRaise(-2, 2605, name.c_str());
    return nullptr;
  }

  std::unique_ptr<VEKDataSourceInput> source;
  VEKArray<VEKString> argumentNames(VEKString(), 2);
  VEKString valueName;
  DOM_Element sourceElement = VEKDOMDocument::toElement(sourceNode);
  if (document.elementHasTagName(sourceElement, "Matrix")) {
    if (!categories) {
      vekParamsRaise(-2, 2605, name.c_str());
      return nullptr;
    }
    // The category count fixes the matrix size; nbRows and nbCols can only confirm it.
    const long n = categories->getCount();
    VEKString kind("any");
    document.getAttributeValue(sourceNode, "kind", kind);
    // The matrix is as large as the categories: a size that says otherwise is refused rather than
    // letting cells land outside the rows and columns that exist.
    long rows = n, cols = n;
    vekParamsReadNumber(document, sourceNode, "nbRows", rows);
    vekParamsReadNumber(document, sourceNode, "nbCols", cols);
    VEKSimilarityMatrix matrix(static_cast<int32_t>(n), static_cast<int32_t>(n));
    if (kind.compare("symmetric") == 0)
      matrix.setSymmetric(1);
    double value = 0.0;
    if (vekParamsReadNumber(document, sourceNode, "diagDefault", value))
      matrix.setDiagDefault(value);
    if (vekParamsReadNumber(document, sourceNode, "offDiagDefault", value))
      matrix.setOffDiagDefault(value);
    // The size test comes first and short-circuits, so no cell is read for a wrong size: 3
    // categories with nbRows 4 end in message 2606.
    if (rows != n || cols != n ||
        readMatrixCells(document, sourceNode, kind.compare("diagonal") == 0, matrix) < 0) {
      vekParamsRaise(-2, 2606, name.c_str());
      return nullptr;
    }
    short status = 0;
    source = std::make_unique<VEKDCategoryMatrixInput>(status, name, categories.get(), &matrix, VEK_CT_1);
    if (status < 0)
      return nullptr;
    // Column order carries the meaning: fields 0 and 1 are the two arguments, field 2 is the
    // value. The array holding the field pointers is freed at the end of this block, while the
    // names go into strings of their own.
    std::unique_ptr<VEKArray<VEKField*>> fields(source->getAllFields());
    for (long i = 0; i < 2; ++i)
      argumentNames.add(VEKString(fields->get(i) ? fields->get(i)->getName() : ""));
    valueName = fields->get(2) ? fields->get(2)->getName() : "";
  } else if (document.elementHasTagName(sourceElement, "CategoryTable")) {
    VEKString tableName, actual, predicted, weight;
    // All four attributes are required, and the first one missing ends the chain with 2605.
    if (document.getAttributeValue(sourceNode, "tableName", tableName) != 0 ||
        document.getAttributeValue(sourceNode, "actualValueCol", actual) != 0 ||
        document.getAttributeValue(sourceNode, "predictedValueCol", predicted) != 0 ||
        document.getAttributeValue(sourceNode, "weightCol", weight) != 0) {
      vekParamsRaise(-2, 2605, name.c_str());
      return nullptr;
    }
    processSQLNameXML(actual);
    processSQLNameXML(predicted);
    processSQLNameXML(weight);
    VEKString schema, table;
    // The table name is split into schema and table here instead of going through the column name
    // processing.
    processTableLocatorXML(tableName, schema, table);
    VEKArray<VEKString> columns(VEKString(), 3);
    columns.add(actual);
    columns.add(predicted);
    columns.add(weight);
    // The weight column takes its kind from its SQL type (the array's default).
    VEKArray<VEK_FieldType> kinds(VEK_FT_UNDEFINED, 3);
    kinds.add(VEK_FT_CATEGORICAL);
    kinds.add(VEK_FT_CATEGORICAL);
    short status = 0;
    source = std::make_unique<VEKORXDataCursorCS>(status, name, ivDatabase, schema, table, &columns, &kinds,
                                                  VEK_CT_1);
    if (status < 0) {
      vekParamsRaise(-2, 2607, name.c_str(), vekParamsLocator(schema, table).c_str(), actual.c_str(),
                     predicted.c_str(), weight.c_str());
      return nullptr;
    }
    // Actual before predicted, the same order as the columns of the cursor, so argument 0 is the
    // actual value.
    argumentNames.add(actual);
    argumentNames.add(predicted);
    valueName = weight;
  } else {
    vekParamsRaise(-2, 2606, name.c_str());
    return nullptr;
  }
  short status = 0;
  // The data source is handed over with release, so this function no longer frees it. If the
  // mapping reports a negative status, its unique_ptr destroys it and null is returned.
  auto mapping = std::make_unique<VEKDValueMapping>(status, source.release(), &argumentNames, valueName);
  return status < 0 ? nullptr : mapping.release();
}

// The list is emptied first, and a null miningSettings leaves it empty with result 0. After a
// failure, out still holds the mappings read before the bad one, so the result must be tested
// before the list is used.
short VEKMiningParameters::collectCategoryMatricesXML(VEKDOMDocument& settings, DOM_Node miningSettings,
                                                      std::vector<NamedValueMapping>& out) {
  out.clear();
  DOM_NodeList matrices = nullptr;
  if (miningSettings)
    settings.getElementsByTagName(miningSettings, "CategoryMatrix", matrices);
  for (XMLSize_t i = 0; matrices && i < matrices->getLength(); ++i) {
    std::shared_ptr<VEKDValueMapping> mapping(
        newValueMappingXML(settings, VEKDOMDocument::toElement(matrices->item(i))));
    // No message is raised here; the failure is only passed on as -2.
    if (!mapping)
      return -2;
    std::string name = mapping->getName() ? mapping->getName() : "";
    // Names must be unique within the settings and are compared exactly, in their processed form.
    // If the third matrix repeats the name of the first, 2608 is raised and the third is dropped.
    for (const NamedValueMapping& m : out)
      if (m.first == name)
        return vekParamsRaise(-2, 2608, name.c_str());
    out.emplace_back(name, std::move(mapping));
  }
  return 0;
}
