// The tree-growing framework; see base_classifier.h.
#include "kernels/tree/base_classifier.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <sys/resource.h>

#include "fields/categorical_field.h"
#include "db/records/statistics_filter.h"
#include "kernels/tree/feature.h"
#include "kernels/tree/training_lists.h"
#include "kernels/tree/tree_costs.h"
#include "kernels/tree/tree_progress.h"

namespace {

// Records assumed when the data input cannot tell how many it holds.
constexpr int32_t unknownRecordCount = 50000;

// Open files that lists on disk may need at once: four per attribute with shared lists, and every
// run of an external sort until the runs are merged.
constexpr rlim_t openFilesForLists = 2048;

// Raises the process's soft limit of open files to what lists on disk need, as far as the hard
// limit allows; a higher limit stays.
void raiseOpenFileLimit() {
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur >= openFilesForLists)
    return;
  const rlim_t wanted = files.rlim_max == RLIM_INFINITY || files.rlim_max >= openFilesForLists ? openFilesForLists
                                                                                               : files.rlim_max;
  if (wanted > files.rlim_cur) {
    files.rlim_cur = wanted;
    setrlimit(RLIMIT_NOFILE, &files);
  }
}

} // namespace

BaseClassifier::BaseClassifier(short& status, TreeKernelGlobal* global)
    : VEKDTreeClassifier(global), kernelGlobal(global) {
  status = 0;
  if (global->scoring == 1) {
    global->distributions = 0;
    global->useMode = 2;
    global->testRun = 0;
    global->settingsPending = 0;
    global->classLast = 0;
    global->classField = nullptr;
    global->recordCount = 1;
    global->listsOnDisk = 0;
    global->fieldCount = features ? features->size() : 0;
    return;
  }
  status = readSettings();
  if (status < 0)
    return;
  long records = global->dataInput ? global->dataInput->getInputSize() : -1;
  if (records < 0) {
    records = unknownRecordCount;
    global->listsOnDisk = 1;
  }
  global->recordCount = static_cast<int32_t>(records > INT32_MAX ? INT32_MAX : records);
  const int64_t estimate = int64_t(TreeKernelState::recordBytes) * (numberOfInputFeatures + 2) * records;
  if (estimate > int64_t(global->memoryLimit) - global->memoryInUse)
    global->listsOnDisk = 1;
  if (global->listsOnDisk)
    raiseOpenFileLimit();
}

BaseClassifier::~BaseClassifier() {
  delete trainingRoot;
  if (root == trainingRoot)
    root = nullptr;
  trainingRoot = nullptr;
}

float BaseClassifier::sampleFraction() const {
  return kernelGlobal->sampling ? kernelGlobal->sampleFraction : 1.0f;
}

short BaseClassifier::initialize() {
  if (kernelGlobal->testRun)
    return 0;
  const float fraction = sampleFraction();
  if (vekTreeReportPhase(8630) < 0)
    return -2;
  short rc = createLists(fraction);
  if (kernelGlobal->dataInput)
    kernelGlobal->dataInput->close();
  if (rc < 0)
    return rc;
  if (kernelGlobal->classification) {
    numberOfClasses = static_cast<VEKDTreeCategFtr*>((*features)[numberOfInputFeatures])->size();
    kernelGlobal->classCount = numberOfClasses;
  } else {
    numberOfClasses = 1;
  }
  return readCostMatrix();
}

short BaseClassifier::build() {
  kernelGlobal->buildState = TREE_BUILD_GROWING;
  if (vekTreeReportPhase(8631) < 0)
    return -2;
  trainingRoot = new TreeNode(numberOfClasses, numberOfInputFeatures, kernelGlobal);
  root = trainingRoot;
  short rc = prepareLists();
  trainingRoot->label = trainingRoot->computeLabel();
  if (rc >= 0 && numberOfInputFeatures > 0)
    rc = growTree();
  // A tree whose growing failed is not a model: the failure has raised its message, and storing
  // the part grown so far would report the call as a success. What only makes the grown tree a model
  // is not done then; a cancelled run's lists and pool go with its teardown.
  if (rc < 0) {
    if (!vekTreeCancelled())
      kernelGlobal->freeRecordBlocks();
    return rc;
  }
  kernelGlobal->freeRecordBlocks();
  trainingRoot->collapseTrivialSplits();
  trainingRoot->invertLargeSetSplits(*features);
  trainingRoot->setTestsFromSplits();
  kernelGlobal->buildState = TREE_BUILD_GROWN;
  return 0;
}

short BaseClassifier::pruneTree() {
  kernelGlobal->buildState = TREE_BUILD_PRUNING;
  if (vekTreeReportPhase(8633) < 0)
    return -2;
  if (kernelGlobal->costBasedPruning)
    pruneByMDL();
  if (kernelGlobal->pruneFactor > 0 && trainingRoot) {
    trainingRoot->pruneBySize();
    trainingRoot->pruneByDepth();
    trainingRoot->pruneByAccuracy();
  }
  kernelGlobal->buildState = TREE_BUILD_PRUNED;
  // The phase's last row shows it done.
  return vekTreeReportProgress(1.0) < 0 ? -2 : 0;
}

void BaseClassifier::pruneByMDL() {
  if (!trainingRoot)
    return;
  kernelGlobal->nodeCount = trainingRoot->countNodes();
  kernelGlobal->leafCount = trainingRoot->countLeaves();
  const std::vector<int32_t> setCounts = trainingRoot->categoricalSetCounts(numberOfInputFeatures + 1);
  if (kernelGlobal->pruneFactor > 0)
    trainingRoot->pruneByDescriptionLength(setCounts.data());
}

short BaseClassifier::prepareTree4Classify() {
  if (!root)
    return 0;
  // The model tree is read for this tree only: it is taken apart while the training tree is made.
  std::unique_ptr<TreeNode> copy(TreeNode::takeModelTree(*root, kernelGlobal));
  copy->createSplitsFromTests();
  delete root;
  root = copy.get();
  trainingRoot = copy.release();
  return 0;
}

void BaseClassifier::resolveConfidenceClass() {
  if (!kernelGlobal->classification)
    kernelGlobal->confidenceClassFlag = 0;
  if (kernelGlobal->confidenceClassFlag) {
    const int32_t index = classLabelIndex(kernelGlobal->confidenceClassLabel.c_str());
    if (index < 0)
      kernelGlobal->confidenceClassFlag = 0;
    else
      kernelGlobal->confidenceClassIndex = index;
  }
}

short BaseClassifier::classifyData(int testFlag) {
  const int32_t fieldCount = kernelGlobal->fieldCount;
  std::unique_ptr<float[]> values(new float[fieldCount > 0 ? fieldCount : 1]());
  std::unique_ptr<char[]> valid(new char[fieldCount + 1]());
  markActiveFields();
  VEKDataInput* input = kernelGlobal->dataInput;
  if (!input || !trainingRoot)
    return -2;
  if (input->getState() != VEK_CLOSED)
    input->close();
  VEKInStatisticsFilter filter(input, 0);
  short rc = filter.open();
  if (rc < 0)
    return rc;
  if (vekTreeReportPhase(8634) < 0) {
    filter.close();
    return -2;
  }
  rc = createTestResult();
  resolveConfidenceClass();
  const int32_t records = kernelGlobal->recordCount > 0 ? kernelGlobal->recordCount : 1;
  const int32_t step = records / 100 > 0 ? records / 100 : 1;
  int32_t classified = 0;
  // Each record is counted into the distributions of the deepest node it reaches, the nodes above
  // are completed once at the end: a record costs one node's distributions, not its whole path's.
  const bool defer = kernelGlobal->distributions && kernelGlobal->classLast;
  while (rc >= 0 && filter.getNextRecord()) {
    // The share classified, in the status record: a row only when one is due.
    if (classified % step == 0 && vekTreePoll(static_cast<double>(classified) / records) < 0) {
      filter.close();
      return -2;
    }
    const short read = vekTreeCheckMissingValues(values.get(), fieldCount, 1, *features, valid.get(),
                                                 *kernelGlobal->fieldList, *kernelGlobal, *kernelGlobal);
    if (read < 0) {
      rc = read;
      break;
    }
    if (read == 1)
      continue;
    ++classified;
    short status = 0;
    trainingRoot->classifyRecord(status, numberOfInputFeatures, values.get(), false, features, featureNames,
                                 testFlag != 0, valid.get(), nullptr, nullptr, defer);
    if (status < 0)
      rc = status;
  }
  if (defer)
    trainingRoot->gatherDistributions();
  if (vekTreeReportProgress(1.0) < 0) {
    filter.close();
    return -2;
  }
  if (rc >= 0)
    rc = filter.rewind();
  // The fields of the record source become what the model knows of them.
  const VEKArray<VEKField*>& fields = *kernelGlobal->fieldList;
  for (int32_t i = 0; i < fields.count && i < features->size(); ++i) {
    VEKField* field = fields.items[i];
    if (field->isNumericField()) {
      field->forceContinuous();
    } else if (auto* categorical = dynamic_cast<VEKCategoricalField*>(field)) {
      const VEKDTreeHashTable& table = static_cast<VEKDTreeCategFtr*>((*features)[i])->categoryTable();
      // The map goes back to the table also when a failed allocation ends the loop.
      std::unique_ptr<char*[], std::function<void(char**)>> names(table.gen_map(),
                                                                   [&table](char** map) { table.delete_map(map); });
      VEKArray<char*> texts(nullptr, table.size() > 0 ? table.size() : 1);
      for (int32_t c = 0; names && c < table.size(); ++c)
        texts.add(names[c]);
      categorical->setValueRange(&texts);
    }
  }
  filter.close();
  if (classified == 0)
    return VEKMsg::exception(-2, VEK_COMP_KERNEL, 8451);
  if (rc >= 0)
    rc = calculateErrorRate();
  return rc;
}

short BaseClassifier::classifyRecord(const VEKArray<VEKField*>& fields, TreeRecordResult& result,
                                     const VEKDOMDocument* document) {
  const int32_t n = features ? features->size() : 0;
  // Every row starts from zeroed values and flags, as a fresh array would; the storage is reused.
  rowValues.assign(size_t(n > 0 ? n : 1), 0.0f);
  rowValid.assign(size_t(n + 1), 0);
  float* values = rowValues.data();
  char* valid = rowValid.data();
  resolveConfidenceClass();
  // A row to be scored has no class value: only the inputs are checked.
  const int32_t inputs = numberOfInputFeatures < n ? numberOfInputFeatures : n;
  short rc = vekTreeCheckMissingValues(values, inputs, 1, *features, valid, fields, *kernelGlobal, *kernelGlobal);
  if (rc != 0 || !trainingRoot)
    return rc;
  // The predicates of a foreign tree compare the numbers a row holds as the document writes its
  // own: in double, not in the single precision the tree's own tests use.
  const double* exact = nullptr;
  if (foreignPMML) {
    rowExact.assign(size_t(n > 0 ? n : 1), 0.0);
    for (int32_t i = 0; i < inputs && i < fields.count; ++i) {
      double number = 0.0;
      if (valid[i] && treeNumericType((*features)[i]->type()) && fields.items[i] &&
          fields.items[i]->getValueReal(number) && std::isfinite(number))
        rowExact[size_t(i)] = number;
      else
        rowExact[size_t(i)] = values[i];
    }
    exact = rowExact.data();
  }
  trainingRoot->classifyRecord(rc, numberOfInputFeatures, values, foreignPMML != 0, features, featureNames, true,
                               valid, document, &result, false, exact);
  return rc;
}

void BaseClassifier::releaseNodeData(TreeNode* node) {
  if (!node)
    return;
  delete node->evaluator;
  node->evaluator = nullptr;
  if (node->_numChildren > 1 && node->_childrenT && node->getSplit()) {
    for (int32_t i = 0; i < node->_numChildren; ++i)
      releaseNodeData(node->_childrenT[i]);
  } else {
    node->deleteChildrenT();
    node->makeLeaf();
  }
}

void BaseClassifier::releaseTrainingData() {
  if (!trainingRoot)
    return;
  releaseNodeData(trainingRoot);
  trainingRoot->collapseTrivialSplits();
  trainingRoot->invertLargeSetSplits(*features);
}

short BaseClassifier::adjustCostsForSkewedData() {
  if (!kernelGlobal->classification || !trainingRoot)
    return 0;
  if (!errorWeights) {
    vekTreeSkewCosts(*kernelGlobal, trainingRoot->classCounts, numberOfClasses);
    return 0;
  }
  return vekTreeCostsFromWeights(*kernelGlobal, *errorWeights, *getCategoryTable(numberOfInputFeatures),
                                 numberOfClasses);
}

void BaseClassifier::normalizeCostMatrix() {
  if (kernelGlobal->costMatrix)
    vekTreeNormalizeCostMatrix(*kernelGlobal->costMatrix);
}

void BaseClassifier::checkDistributionSize(int32_t& flag, int32_t threshold) {
  int64_t categories = 0;
  for (int32_t i = 0; features && i < features->size(); ++i)
    if ((*features)[i]->type() == 1 || (*features)[i]->type() == 2)
      categories += static_cast<VEKDTreeCategFtr*>((*features)[i])->size();
  const int64_t nodes = root ? int64_t(root->countNodes()) + root->countLeaves() : 0;
  const int64_t size = categories * nodes * (int64_t(numberOfClasses) + 1);
  if (threshold < size) {
    flag = 0;
    VEKMsg::exception(1, VEK_COMP_KERNEL, 8455, std::to_string(size).c_str(), std::to_string(threshold).c_str());
  }
}

short BaseClassifier::computeDistributions() {
  if (kernelGlobal->distributions && trainingRoot)
    trainingRoot->buildDistributions(*features);
  return 0;
}

int32_t BaseClassifier::classLabelIndex(const char* label) const {
  if (!kernelGlobal->classification || !label)
    return -1;
  const VEKDTreeHashTable* table = getCategoryTable(numberOfInputFeatures);
  const int32_t index = table ? table->lookup(label) : -1;
  return index >= 0 && index < numberOfClasses ? index : -1;
}
