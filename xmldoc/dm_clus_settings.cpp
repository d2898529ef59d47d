// The clustering settings value: the attributes of "ClusSettings" and "DemClusSettings", the usage
// types of clustering and the pruning of field usage entries left without a setting.
#include "xmldoc/dm_clus_settings.h"

#include <cstdint>

namespace {

constexpr VEK_Component kComponent = VEK_COMP_MODELING;
// Document usage types of the field usage entry's table.
constexpr long kActive = 0;
constexpr long kSupplementary = 1;

} // namespace

bool VEKDMClusSettings::isValidUsageType(long code) const { return code == 1 || code == 2; }

long VEKDMClusSettings::usageTypeFromCode(long code) const {
  return code == 1 ? kActive : code == 2 ? kSupplementary : -1;
}

long VEKDMClusSettings::usageTypeToCode(long usageType) const {
  return usageType == kActive ? 1 : usageType == kSupplementary ? 2 : -1;
}

short VEKDMClusSettings::setMaxNOClus(long count, long nullIndicator) {
  if (changePrologue() != 0)
    return -2;
  VEKXMLMiningSettings& settings = documentSettings();
  if (nullIndicator < 0) {
    short rc = 0;
    return settings.hasClusSettings() ? settings.getClusSettings(rc).unsetMaxNumberOfClusters() : 0;
  }
  // The clustering run refuses a negative maximum; 0 leaves the number to the run.
  if (count < 0 || count > INT32_MAX) {
    exception(-2, kComponent, 1236, "maxNumberOfClusters", ">=0", "setMaxNOClus");
    return -2;
  }
  return editMiningSettings().editClusSettings().setMaxNumberOfClusters(static_cast<int>(count));
}

short VEKDMClusSettings::getMaxNOClus(long& count, long& nullIndicator) const {
  nullIndicator = -1;
  short rc = parseCheck();
  if (rc != 0)
    return rc;
  VEKXMLMiningSettings& settings = documentSettings();
  if (settings.hasClusSettings() && settings.getClusSettings(rc).hasMaxNumberOfClusters()) {
    count = settings.getClusSettings(rc).getMaxNumberOfClusters(rc);
    nullIndicator = 0;
  }
  return 0;
}

short VEKDMClusSettings::setSimThresh(double threshold, long nullIndicator) {
  if (changePrologue() != 0)
    return -2;
  VEKXMLMiningSettings& settings = documentSettings();
  if (nullIndicator < 0) {
    short rc = 0;
    if (!settings.hasClusSettings() || !settings.getClusSettings(rc).hasDemClusSettings())
      return 0;
    return settings.getClusSettings(rc).getDemClusSettings(rc).unsetSimilarityThreshold();
  }
  // The demographic clustering run refuses a threshold outside 0 to 1 (a NaN included).
  if (!(threshold >= 0 && threshold <= 1)) {
    exception(-2, kComponent, 1236, "similarityThreshold", "0..1", "setSimThresh");
    return -2;
  }
  return editMiningSettings().editClusSettings().editDemClusSettings().setSimilarityThreshold(threshold);
}

short VEKDMClusSettings::getSimThresh(double& threshold, long& nullIndicator) const {
  nullIndicator = -1;
  short rc = parseCheck();
  if (rc != 0)
    return rc;
  VEKXMLMiningSettings& settings = documentSettings();
  if (!settings.hasClusSettings() || !settings.getClusSettings(rc).hasDemClusSettings())
    return 0;
  VEKXMLDemClusSettings& demClus = settings.getClusSettings(rc).getDemClusSettings(rc);
  if (demClus.hasSimilarityThreshold()) {
    threshold = demClus.getSimilarityThreshold(rc);
    nullIndicator = 0;
  }
  return 0;
}

short VEKDMClusSettings::dropBareEntry(short status, const VEKString& field, long nullIndicator) {
  VEKXMLMiningSettings& settings = documentSettings();
  if (status < 0 || nullIndicator >= 0 || !settings.hasFieldUsageEntryList())
    return status;
  short rc = 0;
  std::vector<VEKXMLFieldUsageEntry>& entries = settings.getFieldUsageEntryList(rc);
  for (size_t i = 0; i < entries.size(); ++i) {
    VEKXMLFieldUsageEntry& entry = entries[i];
    short fieldRc = 0;
    if (!entry.hasField() || entry.getField(fieldRc).compare(field) != 0)
      continue;
    // The common class has pruned the clustering children already; only the entry itself is left.
    if (!entry.hasFieldUsageClus() && !entry.hasOutlierTreatment() && !entry.hasUsageType() && !entry.hasWeight())
      editMiningSettings().removeFieldUsageEntry(static_cast<int>(i));
    break;
  }
  return status;
}

short VEKDMClusSettings::setFldOutlTreat(const VEKString& field, long code, long nullIndicator) {
  return dropBareEntry(VEKDMMiningSettings::setFldOutlTreat(field, code, nullIndicator), field, nullIndicator);
}

short VEKDMClusSettings::setFldUsageType(const VEKString& field, long code, long nullIndicator) {
  return dropBareEntry(VEKDMMiningSettings::setFldUsageType(field, code, nullIndicator), field, nullIndicator);
}

short VEKDMClusSettings::setFldWeight(const VEKString& field, double weight, long nullIndicator) {
  return dropBareEntry(VEKDMMiningSettings::setFldWeight(field, weight, nullIndicator), field, nullIndicator);
}

short VEKDMClusSettings::setFldSimScale(const VEKString& field, double scale, long nullIndicator) {
  return dropBareEntry(VEKDMMiningSettings::setFldSimScale(field, scale, nullIndicator), field, nullIndicator);
}

short VEKDMClusSettings::setFldValWeight(const VEKString& field, const VEKString& weighting, long nullIndicator) {
  return dropBareEntry(VEKDMMiningSettings::setFldValWeight(field, weighting, nullIndicator), field, nullIndicator);
}

short VEKDMClusSettings::setFldSimMat(const VEKString& field, const VEKString& matrix, long nullIndicator) {
  return dropBareEntry(VEKDMMiningSettings::setFldSimMat(field, matrix, nullIndicator), field, nullIndicator);
}
