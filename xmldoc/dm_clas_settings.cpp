// The classification settings value: the target field, the cost rate and cost matrix of
// "ClasSettings" and the growth limits of its "TreeClasSettings" child.
#include "xmldoc/dm_clas_settings.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr VEK_Component kComponent = VEK_COMP_MODELING;
constexpr long kTargetUsage = 3;  // "target" in the usage type table of a field usage entry

// The name a new cost matrix gets, numbered when another matrix already has it.
const char kCostMatrixName[] = "costMatrix";

enum CostColumn { kTable, kActual, kPredicted, kWeight };

} // namespace

short VEKDMClasSettings::refuse(const char* name, const char* allowed, const char* member) {
  exception(-2, kComponent, 1236, name, allowed, member);
  return -2;
}

short VEKDMClasSettings::setTarget(const VEKString& field, long nullIndicator) {
  return setUsageTypeField(field, nullIndicator, kTargetUsage, "setTarget");
}

short VEKDMClasSettings::getTarget(VEKString& field, long& nullIndicator) const {
  return getUsageTypeField(field, nullIndicator, kTargetUsage);
}

short VEKDMClasSettings::setCostRate(double rate, long nullIndicator) {
  if (changePrologue() != 0)
    return -2;
  VEKXMLMiningSettings& settings = documentSettings();
  if (nullIndicator < 0)
    return settings.hasClasSettings() ? editMiningSettings().editClasSettings().unsetCostRate() : 0;
  // A value that is no number could not be written as one.
  if (!std::isfinite(rate))
    return refuse("costRate", "a number", "setCostRate");
  return editMiningSettings().editClasSettings().setCostRate(rate);
}

short VEKDMClasSettings::getCostRate(double& rate, long& nullIndicator) const {
  nullIndicator = -1;
  short rc = parseCheck();
  if (rc != 0)
    return rc;
  VEKXMLMiningSettings& settings = documentSettings();
  if (!settings.hasClasSettings())
    return 0;
  VEKXMLClasSettings& clas = settings.getClasSettings(rc);
  if (clas.hasCostRate()) {
    rate = clas.getCostRate(rc);
    nullIndicator = 0;
  }
  return 0;
}

VEKXMLTreeClasSettings* VEKDMClasSettings::readTree() const {
  VEKXMLMiningSettings& settings = documentSettings();
  short rc = 0;
  if (!settings.hasClasSettings() || !settings.getClasSettings(rc).hasTreeClasSettings())
    return nullptr;
  return &settings.getClasSettings(rc).getTreeClasSettings(rc);
}

short VEKDMClasSettings::setMaxPurity(double purity, long nullIndicator) {
  if (changePrologue() != 0)
    return -2;
  if (nullIndicator < 0) {
    VEKXMLTreeClasSettings* tree = readTree();
    return tree ? tree->unsetMaxPurity() : 0;
  }
  if (!(purity >= 0 && purity <= 100))
    return refuse("maxPurity", "0..100", "setMaxPurity");
  return editMiningSettings().editClasSettings().editTreeClasSettings().setMaxPurity(purity);
}

short VEKDMClasSettings::getMaxPurity(double& purity, long& nullIndicator) const {
  nullIndicator = -1;
  short rc = parseCheck();
  if (rc != 0)
    return rc;
  VEKXMLTreeClasSettings* tree = readTree();
  if (tree && tree->hasMaxPurity()) {
    purity = tree->getMaxPurity(rc);
    nullIndicator = 0;
  }
  return 0;
}

short VEKDMClasSettings::setMaxTreeDepth(long depth, long nullIndicator) {
  if (changePrologue() != 0)
    return -2;
  if (nullIndicator < 0) {
    VEKXMLTreeClasSettings* tree = readTree();
    return tree ? tree->unsetMaxTreeDepth() : 0;
  }
  if (depth < 0 || depth > INT32_MAX)
    return refuse("maxTreeDepth", ">=0", "setMaxTreeDepth");
  return editMiningSettings().editClasSettings().editTreeClasSettings().setMaxTreeDepth(static_cast<int>(depth));
}

short VEKDMClasSettings::getMaxTreeDepth(long& depth, long& nullIndicator) const {
  nullIndicator = -1;
  short rc = parseCheck();
  if (rc != 0)
    return rc;
  VEKXMLTreeClasSettings* tree = readTree();
  if (tree && tree->hasMaxTreeDepth()) {
    depth = tree->getMaxTreeDepth(rc);
    nullIndicator = 0;
  }
  return 0;
}

short VEKDMClasSettings::setMinRecords(long records, long nullIndicator) {
  if (changePrologue() != 0)
    return -2;
  if (nullIndicator < 0) {
    VEKXMLTreeClasSettings* tree = readTree();
    return tree ? tree->unsetMinRecords() : 0;
  }
  if (records < 0 || records > INT32_MAX)
    return refuse("minRecords", ">=0", "setMinRecords");
  return editMiningSettings().editClasSettings().editTreeClasSettings().setMinRecords(static_cast<int>(records));
}

short VEKDMClasSettings::getMinRecords(long& records, long& nullIndicator) const {
  nullIndicator = -1;
  short rc = parseCheck();
  if (rc != 0)
    return rc;
  VEKXMLTreeClasSettings* tree = readTree();
  if (tree && tree->hasMinRecords()) {
    records = tree->getMinRecords(rc);
    nullIndicator = 0;
  }
  return 0;
}

VEKXMLCategoryMatrix* VEKDMClasSettings::costMatrix(long& position) const {
  VEKXMLMiningSettings& settings = documentSettings();
  short rc = 0;
  position = 0;
  if (!settings.hasClasSettings() || !settings.getClasSettings(rc).hasCostMatrix())
    return nullptr;
  return findMatrix(settings.getClasSettings(rc).getCostMatrix(rc), position);
}

short VEKDMClasSettings::setCostMat(const VEKString& table, const VEKString& actualCol, const VEKString& predictedCol,
                                    const VEKString& weightCol, long tableNull, long actualNull, long predictedNull,
                                    long weightNull) {
  if (changePrologue() != 0)
    return -2;
  long position = 0;
  VEKXMLCategoryMatrix* current = costMatrix(position);
  const int nulls = (tableNull < 0) + (actualNull < 0) + (predictedNull < 0) + (weightNull < 0);
  if (nulls == 4) {
    // No cost matrix: the reference goes, and the matrix it named with it (nothing else refers to it).
    if (documentSettings().hasClasSettings())
      editMiningSettings().editClasSettings().unsetCostMatrix();
    if (current)
      editMiningSettings().removeCategoryMatrix(static_cast<int>(position - 1));
    return 0;
  }
  if (nulls > 0) {
    exception(-2, kComponent, 1239);
    return -2;
  }
  VEKXMLCategoryTable columns;
  columns.setTableName(table);
  columns.setActualValueCol(actualCol);
  columns.setPredictedValueCol(predictedCol);
  columns.setWeightCol(weightCol);
  VEKXMLCategoryMatrix matrix;
  matrix.setCategoryTable(columns);
  VEKXMLMiningSettings& settings = editMiningSettings();
  if (current) {
    // The matrix the settings already use takes the new table in place of whatever form it had.
    short rc = 0;
    matrix.setName(current->getName(rc));
    return settings.setCategoryMatrix(static_cast<int>(position - 1), matrix);
  }
  // A new matrix never takes over one of the same name, which may be a field's similarity matrix.
  VEKString name(kCostMatrixName);
  for (long n = 2; findMatrix(name, position); ++n)
    name = VEKString(kCostMatrixName) + VEKString::fromInt(n);
  matrix.setName(name);
  short rc = settings.addCategoryMatrix(matrix);
  if (rc < 0)
    return rc;
  return settings.editClasSettings().setCostMatrix(name);
}

short VEKDMClasSettings::getCostColumn(int which, VEKString& value, long& nullIndicator) const {
  nullIndicator = -1;
  value = VEKString();
  short rc = parseCheck();
  if (rc != 0)
    return rc;
  long position = 0;
  VEKXMLCategoryMatrix* matrix = costMatrix(position);
  if (!matrix || !matrix->hasCategoryTable())
    return 0;
  VEKXMLCategoryTable& columns = matrix->getCategoryTable(rc);
  switch (which) {
    case kTable: value = columns.getTableName(rc); break;
    case kActual: value = columns.getActualValueCol(rc); break;
    case kPredicted: value = columns.getPredictedValueCol(rc); break;
    default: value = columns.getWeightCol(rc); break;
  }
  nullIndicator = rc < 0 ? -1 : 0;
  return 0;
}

short VEKDMClasSettings::getCostMatTab(VEKString& value, long& nullIndicator) const {
  return getCostColumn(kTable, value, nullIndicator);
}

short VEKDMClasSettings::getCostMatAV(VEKString& value, long& nullIndicator) const {
  return getCostColumn(kActual, value, nullIndicator);
}

short VEKDMClasSettings::getCostMatPV(VEKString& value, long& nullIndicator) const {
  return getCostColumn(kPredicted, value, nullIndicator);
}

short VEKDMClasSettings::getCostMatWGT(VEKString& value, long& nullIndicator) const {
  return getCostColumn(kWeight, value, nullIndicator);
}
