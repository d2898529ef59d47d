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

// A depth or record count that a 32-bit attribute holds and the tree build accepts.
bool isCount(long value) { return value >= 0 && value <= INT32_MAX; }

} // namespace

short VEKDMClasSettings::setTarget(const VEKString& field, long nullIndicator) {
  return setUsageTypeField(field, nullIndicator, kTargetUsage, "setTarget");
}

short VEKDMClasSettings::getTarget(VEKString& field, long& nullIndicator) const {
  return getUsageTypeField(field, nullIndicator, kTargetUsage);
}

VEKXMLClasSettings* VEKDMClasSettings::readClas() const {
  VEKXMLMiningSettings& settings = documentSettings();
  short rc = 0;
  return settings.hasClasSettings() ? &settings.getClasSettings(rc) : nullptr;
}

VEKXMLTreeClasSettings* VEKDMClasSettings::readTree() const {
  VEKXMLClasSettings* clas = readClas();
  short rc = 0;
  return clas && clas->hasTreeClasSettings() ? &clas->getTreeClasSettings(rc) : nullptr;
}

short VEKDMClasSettings::setCostRate(double rate, long nullIndicator) {
  // Any number: the build only warns about a rate outside 0 to 100. One that is no number could not
  // be written as one.
  return changeProperty(
      nullIndicator, [&] { return removeAttribute(readClas(), &VEKXMLClasSettings::unsetCostRate); },
      std::isfinite(rate), "costRate", "a number", "setCostRate",
      [&] { return editMiningSettings().editClasSettings().setCostRate(rate); });
}

short VEKDMClasSettings::getCostRate(double& rate, long& nullIndicator) const {
  return readProperty(nullIndicator, [&] {
    return readAttribute(readClas(), &VEKXMLClasSettings::hasCostRate, &VEKXMLClasSettings::getCostRate, rate);
  });
}

short VEKDMClasSettings::setMaxPurity(double purity, long nullIndicator) {
  return changeProperty(
      nullIndicator, [&] { return removeAttribute(readTree(), &VEKXMLTreeClasSettings::unsetMaxPurity); },
      purity >= 0 && purity <= 100, "maxPurity", "0..100", "setMaxPurity",
      [&] { return editMiningSettings().editClasSettings().editTreeClasSettings().setMaxPurity(purity); });
}

short VEKDMClasSettings::getMaxPurity(double& purity, long& nullIndicator) const {
  return readProperty(nullIndicator, [&] {
    return readAttribute(readTree(), &VEKXMLTreeClasSettings::hasMaxPurity, &VEKXMLTreeClasSettings::getMaxPurity,
                         purity);
  });
}

short VEKDMClasSettings::setMaxTreeDepth(long depth, long nullIndicator) {
  return changeProperty(
      nullIndicator, [&] { return removeAttribute(readTree(), &VEKXMLTreeClasSettings::unsetMaxTreeDepth); },
      isCount(depth), "maxTreeDepth", ">=0", "setMaxTreeDepth", [&] {
        return editMiningSettings().editClasSettings().editTreeClasSettings().setMaxTreeDepth(static_cast<int>(depth));
      });
}

short VEKDMClasSettings::getMaxTreeDepth(long& depth, long& nullIndicator) const {
  return readProperty(nullIndicator, [&] {
    return readAttribute(readTree(), &VEKXMLTreeClasSettings::hasMaxTreeDepth,
                         &VEKXMLTreeClasSettings::getMaxTreeDepth, depth);
  });
}

short VEKDMClasSettings::setMinRecords(long records, long nullIndicator) {
  return changeProperty(
      nullIndicator, [&] { return removeAttribute(readTree(), &VEKXMLTreeClasSettings::unsetMinRecords); },
      isCount(records), "minRecords", ">=0", "setMinRecords", [&] {
        return editMiningSettings().editClasSettings().editTreeClasSettings().setMinRecords(static_cast<int>(records));
      });
}

short VEKDMClasSettings::getMinRecords(long& records, long& nullIndicator) const {
  return readProperty(nullIndicator, [&] {
    return readAttribute(readTree(), &VEKXMLTreeClasSettings::hasMinRecords, &VEKXMLTreeClasSettings::getMinRecords,
                         records);
  });
}

VEKXMLCategoryMatrix* VEKDMClasSettings::costMatrix(long& position) const {
  VEKXMLClasSettings* clas = readClas();
  short rc = 0;
  position = 0;
  if (!clas || !clas->hasCostMatrix())
    return nullptr;
  return findMatrix(clas->getCostMatrix(rc), position);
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
    removeAttribute(readClas(), &VEKXMLClasSettings::unsetCostMatrix);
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
  value = VEKString();
  return readProperty(nullIndicator, [&] {
    long position = 0;
    VEKXMLCategoryMatrix* matrix = costMatrix(position);
    if (!matrix || !matrix->hasCategoryTable())
      return false;
    short rc = 0;
    VEKXMLCategoryTable& columns = matrix->getCategoryTable(rc);
    switch (which) {
      case kTable: value = columns.getTableName(rc); break;
      case kActual: value = columns.getActualValueCol(rc); break;
      case kPredicted: value = columns.getPredictedValueCol(rc); break;
      default: value = columns.getWeightCol(rc); break;
    }
    return rc >= 0;
  });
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
