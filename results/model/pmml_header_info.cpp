// The header-information record: not-found values, reset and the deep copy the headed model takes.
#include "results/model/pmml_header_info.h"

#include <new>

// Manages the contents of a header record over its life: reset() drops texts and array entries and
// then calls init() for the plain values, release() builds on reset(), and assign() fills a record
// that reset() has emptied. Called alone, init() leaves texts and arrays as they are.
void VEKPMMLHeaderInfo::init() {
  pmmlVersion = VEK_PMML_VERSION_NOT_FOUND;
  modelType = 0;
  confusionSize = -1;
  numberOfClusters = -1;
  numberOfRules = -1;
  status = 0;
  costRate = -1.0;
}

void VEKPMMLHeaderInfo::reset() {
  modelName.reset();
  targetField.reset();
  clusteringModelClass.reset();
  task.reset();
  dataFields.clear();
  confusionCells.clear();
  clusterNames.clear();
  init();
}

void VEKPMMLHeaderInfo::release() {
  reset();
  // clear() keeps a vector's capacity, so the storage has to be given back separately.
  dataFields.shrink_to_fit();
  confusionCells.shrink_to_fit();
  clusterNames.shrink_to_fit();
}

namespace {

std::unique_ptr<VEKString> copyOf(const std::unique_ptr<VEKString>& text) {
  return text ? std::make_unique<VEKString>(*text) : nullptr;
}

} // namespace

void VEKPMMLHeaderInfo::assign(const VEKPMMLHeaderInfo& from) {
  try {
    modelName = copyOf(from.modelName);
    dataFields = from.dataFields;
    pmmlVersion = from.pmmlVersion;
    modelType = from.modelType;
    targetField = copyOf(from.targetField);
    confusionCells = from.confusionCells;
    confusionSize = from.confusionSize;
    numberOfClusters = from.numberOfClusters;
    // Names are appended, unlike the other fields, which are replaced; entries left in the target
    // would stay in front.
    clusterNames.reserve(from.clusterNames.size());
    for (const std::unique_ptr<VEKString>& name : from.clusterNames)
      clusterNames.push_back(copyOf(name));
    clusteringModelClass = copyOf(from.clusteringModelClass);
    numberOfRules = from.numberOfRules;
    task = copyOf(from.task);
    status = from.status;
    costRate = from.costRate;
  } catch (const std::bad_alloc&) {
    // No allocation follows the copy of status, so -3 is not overwritten.
    status = -3;
  }
}
