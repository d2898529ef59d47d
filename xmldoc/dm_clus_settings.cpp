// The clustering settings value: the attributes of "ClusSettings" and "DemClusSettings", the usage
// types of clustering and the pruning of field usage entries left without a setting.
#include "xmldoc/dm_clus_settings.h"

#include <cstdint>

namespace {

// Document usage types of the field usage entry's table.
constexpr long kActive = 0;
constexpr long kSupplementary = 1;

} // namespace

// Codes other than 1 and 2 are refused by the common setFldUsageType, which asks this before it
// calls usageTypeFromCode.
bool VEKDMClusSettings::isValidUsageType(long code) const { return code == 1 || code == 2; }

// SQL codes are one higher than document types: code 1 becomes 0 and code 2 becomes 1. A code of 0
// gives -1, not the active type, so the two numberings must not be mixed.
long VEKDMClusSettings::usageTypeFromCode(long code) const {
  return code == 1 ? kActive : code == 2 ? kSupplementary : -1;
}

// The inverse of usageTypeFromCode: document type 0 gives 1 and 1 gives 2. A stored type outside
// these two, such as 3, reaches getFldUsageType as -1.
long VEKDMClusSettings::usageTypeToCode(long usageType) const {
  return usageType == kActive ? 1 : usageType == kSupplementary ? 2 : -1;
}

// Returns null when the child is absent, so that reading or removing an attribute does not need
// the child to be created first. The pointer refers into the document, not to a copy.
VEKXMLClusSettings* VEKDMClusSettings::readClus() const {
  VEKXMLMiningSettings& settings = documentSettings();
  short rc = 0;
  return settings.hasClusSettings() ? &settings.getClusSettings(rc) : nullptr;
}

// Both levels are tested in turn, so a missing outer child ends the walk before the inner one is
// asked for.
VEKXMLDemClusSettings* VEKDMClusSettings::readDemClus() const {
  VEKXMLClusSettings* clus = readClus();
  short rc = 0;
  return clus && clus->hasDemClusSettings() ? &clus->getDemClusSettings(rc) : nullptr;
}

// The upper bound belongs to the cast below: the attribute is set through an int, and 2147483648
// would not fit, so it has to fail the range test.
short VEKDMClusSettings::setMaxNOClus(long count, long nullIndicator) {
  // The clustering run refuses a negative maximum; 0 leaves the number to the run.
  return changeProperty(
      nullIndicator, [&] { return removeAttribute(readClus(), &VEKXMLClusSettings::unsetMaxNumberOfClusters); },
      count >= 0 && count <= INT32_MAX, "maxNumberOfClusters", ">=0", "setMaxNOClus",
      [&] { return editMiningSettings().editClusSettings().setMaxNumberOfClusters(static_cast<int>(count)); });
}

short VEKDMClusSettings::getMaxNOClus(long& count, long& nullIndicator) const {
  return readProperty(nullIndicator, [&] {
    return readAttribute(readClus(), &VEKXMLClusSettings::hasMaxNumberOfClusters,
                         &VEKXMLClusSettings::getMaxNumberOfClusters, count);
  });
}

// A NaN fails both comparisons and so needs no test of its own; 0 and 1 themselves pass.
short VEKDMClusSettings::setSimThresh(double threshold, long nullIndicator) {
  // The demographic clustering run refuses a threshold outside 0 to 1 (a NaN included).
  return changeProperty(
      nullIndicator, [&] { return removeAttribute(readDemClus(), &VEKXMLDemClusSettings::unsetSimilarityThreshold); },
      threshold >= 0 && threshold <= 1, "similarityThreshold", "0..1", "setSimThresh", [&] {
        return editMiningSettings().editClusSettings().editDemClusSettings().setSimilarityThreshold(threshold);
      });
}

short VEKDMClusSettings::getSimThresh(double& threshold, long& nullIndicator) const {
  return readProperty(nullIndicator, [&] {
    return readAttribute(readDemClus(), &VEKXMLDemClusSettings::hasSimilarityThreshold,
                         &VEKXMLDemClusSettings::getSimilarityThreshold, threshold);
  });
}

// Runs after a common setter and takes its status. It is needed because the common prune returns
// early for an entry without a clustering child: clearing the weight of a field that has nothing
// but a weight would otherwise leave an entry with just its field name.
short VEKDMClusSettings::dropBareEntry(short status, const VEKString& field, long nullIndicator) {
  VEKXMLMiningSettings& settings = documentSettings();
  // A failed setter has changed nothing to tidy up, and a setter given a value leaves an entry
  // that holds it. That leaves successful clears, and those need a list to search.
  if (status < 0 || nullIndicator >= 0 || !settings.hasFieldUsageEntryList())
    return status;
  short rc = 0;
  std::vector<VEKXMLFieldUsageEntry>& entries = settings.getFieldUsageEntryList(rc);
  for (size_t i = 0; i < entries.size(); ++i) {
    VEKXMLFieldUsageEntry& entry = entries[i];
    // An entry without a field attribute cannot belong to the cleared field and is passed over,
    // even if it is bare itself.
    short fieldRc = 0;
    if (!entry.hasField() || entry.getField(fieldRc).compare(field) != 0)
      continue;
    // The common class has pruned the clustering children already; only the entry itself is left.
    if (!entry.hasFieldUsageClus() && !entry.hasOutlierTreatment() && !entry.hasUsageType() && !entry.hasWeight())
      editMiningSettings().removeFieldUsageEntry(static_cast<int>(i));
    // The loop must end here: a removal shifts the later entries, so both the index and the entry
    // reference are stale. It also limits the work to the first entry of that name, the one
    // findEntry picks.
    break;
  }
  // The setter's status is handed back unchanged, so a warning is not lost to the clean-up.
  return status;
}

// The common setter is an argument of dropBareEntry and is therefore complete before the entry is
// examined. The other per-field overrides rely on the same nesting.
short VEKDMClusSettings::setFldOutlTreat(const VEKString& field, long code, long nullIndicator) {
  return dropBareEntry(VEKDMMiningSettings::setFldOutlTreat(field, code, nullIndicator), field, nullIndicator);
}

short VEKDMClusSettings::setFldUsageType(const VEKString& field, long code, long nullIndicator) {
  return dropBareEntry(VEKDMMiningSettings::setFldUsageType(field, code, nullIndicator), field, nullIndicator);
}

short VEKDMClusSettings::setFldWeight(const VEKString& field, double weight, long nullIndicator) {
  return dropBareEntry(VEKDMMiningSettings::setFldWeight(field, weight, nullIndicator), field, nullIndicator);
}

// Here the common prune may already have removed the entry along with its clustering child. The
// search in dropBareEntry then finds no entry of that name and just returns the status.
short VEKDMClusSettings::setFldSimScale(const VEKString& field, double scale, long nullIndicator) {
  return dropBareEntry(VEKDMMiningSettings::setFldSimScale(field, scale, nullIndicator), field, nullIndicator);
}

short VEKDMClusSettings::setFldValWeight(const VEKString& field, const VEKString& weighting, long nullIndicator) {
  return dropBareEntry(VEKDMMiningSettings::setFldValWeight(field, weighting, nullIndicator), field, nullIndicator);
}

short VEKDMClusSettings::setFldSimMat(const VEKString& field, const VEKString& matrix, long nullIndicator) {
  return dropBareEntry(VEKDMMiningSettings::setFldSimMat(field, matrix, nullIndicator), field, nullIndicator);
}
