// The SPRINT way of dividing attribute lists between the children of a split; see
// sprint_classifier.h.
#include "kernels/tree/sprint_classifier.h"

#include <cstring>
#include <memory>

#include "common/message.h"
#include "kernels/tree/feature.h"
#include "kernels/tree/split_evaluation.h"

namespace {

SPRINTEvaluator* sprintOf(TreeNode* node) { return node ? static_cast<SPRINTEvaluator*>(node->evaluator) : nullptr; }

// The node's list of an attribute, made for capacity records when missing.
AttributeList* listOf(short& status, SPRINTEvaluator& evaluator, TreeKernelState& kernel, int32_t attribute,
                      int32_t capacity) {
  AttributeList*& list = evaluator.nodeLists[static_cast<size_t>(attribute)];
  if (!list) {
    list = new AttributeList(status, kernel, capacity > 0 ? capacity : 1, attribute);
    if (status < 0) {
      delete list;
      list = nullptr;
    }
  }
  return list;
}

} // namespace

SPRINTClassifier::SPRINTClassifier(short& status, TreeKernelGlobal* global) : ListSplitClassifier(status, global) {
  if (status < 0)
    return;
  listsPerNode = !global->listsOnDisk || global->multiple ? 1 : 0;
  // Lists shared by a level, the unified evaluation and depth-first growing come with the lists on
  // disk; until then a run that needs them stops here instead of growing another tree than asked.
  const char* missing = global->listsOnDisk ? "-onDisk"
                        : global->unified  ? "-unified"
                        : global->depthFirst ? "-depthFirst"
                                             : nullptr;
  if (missing && !global->scoring && !global->testRun)
    status = VEKMsg::exception(-2, VEK_COMP_KERNEL, 8429, missing);
}

SPRINTClassifier::~SPRINTClassifier() { releaseTrainingData(); }

short SPRINTClassifier::initializeLists() {
  for (int32_t i = 0; i < numberOfInputFeatures; ++i)
    if ((*features)[i]->type() == 0) {
      const short rc = attributeLists[i]->sort();
      if (rc < 0)
        return rc;
    }
  if (numberOfInputFeatures > 0) {
    const AttributeList& first = *attributeLists[0];
    for (int32_t r = 0; r < first.size(); ++r)
      trainingRoot->addClassValue(first[r].classValue);
  }
  adjustCostsForSkewedData();
  normalizeCostMatrix();
  auto* evaluator = new SPRINTEvaluator(*trainingRoot);
  evaluator->nodeLists.assign(attributeLists, attributeLists + numberOfInputFeatures);
  trainingRoot->evaluator = evaluator;
  // The root owns the lists from here on.
  delete[] attributeLists;
  attributeLists = nullptr;
  listCount = 0;
  return 0;
}

void SPRINTClassifier::createEvaluator(TreeNode* node) {
  if (node->evaluator)
    node->evaluator->allocateTables();
}

short SPRINTClassifier::scanAttribute(const VEKDTreeFeature& feature, TreeLevel& level) {
  const int32_t attribute = feature.featureNumber();
  for (int32_t i = 0; i < level.size(); ++i) {
    TreeNode* node = level[i];
    SPRINTEvaluator* evaluator = sprintOf(node);
    if (!evaluator)
      continue;
    const AttributeList* list = evaluator->nodeLists[static_cast<size_t>(attribute)];
    const int32_t n = node->recordCount;
    if (!list || list->size() < n)
      return VEKMsg::exception(-2, VEK_COMP_KERNEL, 8416, "core initialization of SPRINTClassifier");
    for (int32_t r = 0; r < n; ++r) {
      const ListRecord& record = (*list)[r];
      evaluator->addRecord(feature, record.value, record.classValue, *kernelGlobal);
    }
  }
  return 0;
}

short SPRINTClassifier::splitLevel(int32_t, TreeLevel& level) {
  Probe* probe = nullptr;
  short rc = 0;
  for (int32_t i = 0; i < level.size() && rc >= 0; ++i) {
    TreeNode* node = level[i];
    if (node->_childrenT) {
      short status = 0;
      if (initChildren(status, node) > 0 && status < 0) {
        rc = status;
        break;
      }
      if (trialSplit(node, probe) < 0) {
        releaseNodeData(node);
        node->deleteChildrenT();
        node->makeLeaf();
      } else {
        rc = splitRemainingAttributes(node, *probe);
        if (rc > 0)
          rc = 0;
      }
      if (probe && std::strcmp(probe->name(), "BitProbe") != 0) {
        delete probe;
        probe = nullptr;
      }
    }
    if (node->evaluator) {
      freeNodeLists(node);
      delete node->evaluator;
      node->evaluator = nullptr;
    }
  }
  delete probe;
  return rc;
}

int32_t SPRINTClassifier::initChildren(short& status, TreeNode* node) {
  if (!node->_childrenT)
    return 0;
  if (!node->evaluator) {
    status = VEKMsg::exception(1, VEK_COMP_KERNEL, 8417, "initialization of children in the SPRINTClassifier");
    return 0;
  }
  int32_t given = 0;
  for (int32_t i = 0; i < node->_numChildren; ++i) {
    TreeNode* child = node->_childrenT[i];
    if (!child)
      continue;
    auto* evaluator = new SPRINTEvaluator(*child);
    evaluator->listSet = static_cast<uint8_t>(i);
    evaluator->nodeLists.assign(static_cast<size_t>(numberOfInputFeatures), nullptr);
    child->evaluator = evaluator;
    ++given;
  }
  return given;
}

short SPRINTClassifier::trialSplit(TreeNode* node, Probe*& probe) {
  SPRINTEvaluator* evaluator = sprintOf(node);
  const int32_t a = node->splitAttribute();
  const int32_t n = node->recordCount;
  const int32_t left = evaluator->bestLeftCount;
  AttributeList* source = evaluator->nodeLists[static_cast<size_t>(a)];
  short status = 0;
  AttributeList* targets[2] = {nullptr, nullptr};
  for (int32_t c = 0; c < 2; ++c) {
    SPRINTEvaluator* child = sprintOf(node->_childrenT[c]);
    if (child && !(targets[c] = listOf(status, *child, *kernelGlobal, a, c == 0 ? left : n - left)))
      return status;
  }
  // The smaller side's ids go into the probe.
  const int32_t smaller = left >= n / 2 ? 1 : 0;
  if (!probe)
    probe = makeProbe(smaller == 0 ? left : n - left);
  if (!probe)
    return VEKMsg::exception(-2, VEK_COMP_KERNEL, 8418, "");
  if (!source || source->size() < n)
    return VEKMsg::exception(-2, VEK_COMP_KERNEL, 8416, "trial splitting within the  SPRINTClassifier");
  for (int32_t r = 0; r < n; ++r) {
    const ListRecord& record = (*source)[r];
    TreeNode* child = node->childForValue(record.value);
    const int32_t side = child == node->_childrenT[0] ? 0 : 1;
    if (child && child->evaluator) {
      child->addClassValue(record.classValue);
      if ((status = targets[side]->append(record)) < 0)
        return status;
    }
    probe->insert(record.recordId, side == smaller);
  }
  delete source;
  evaluator->nodeLists[static_cast<size_t>(a)] = nullptr;
  return 0;
}

short SPRINTClassifier::splitRemainingAttributes(TreeNode* node, Probe& probe) {
  SPRINTEvaluator* evaluator = sprintOf(node);
  const int32_t a = node->splitAttribute();
  const int32_t n = node->recordCount;
  const int32_t left = evaluator->bestLeftCount;
  const int32_t smaller = left >= n / 2 ? 1 : 0;
  const bool probed = left != 0 && left != n;
  for (int32_t attribute = 0; attribute < numberOfInputFeatures; ++attribute) {
    if (attribute == a)
      continue;
    short status = 0;
    AttributeList* targets[2] = {nullptr, nullptr};
    for (int32_t c = 0; c < 2; ++c) {
      SPRINTEvaluator* child = sprintOf(node->_childrenT[c]);
      if (child && !(targets[c] = listOf(status, *child, *kernelGlobal, attribute, c == 0 ? left : n - left)))
        return status;
    }
    AttributeList* source = evaluator->nodeLists[static_cast<size_t>(attribute)];
    if (!source || source->size() < n)
      return VEKMsg::exception(-2, VEK_COMP_KERNEL, 8416, "splitting remaining attributes within the SPRINTClassifier");
    for (int32_t r = 0; r < n; ++r) {
      const ListRecord& record = (*source)[r];
      const int32_t side = probed && probe.test(record.recordId) == 1 ? smaller : 1 - smaller;
      TreeNode* child = node->_childrenT[side];
      if (!child) {
        releaseNodeData(node);
        node->deleteChildrenT();
        node->makeLeaf();
        VEKMsg::exception(1, VEK_COMP_KERNEL, 8419);
        return 1;
      }
      if (child->evaluator && (status = targets[side]->append(record)) < 0)
        return status;
    }
    delete source;
    evaluator->nodeLists[static_cast<size_t>(attribute)] = nullptr;
  }
  return 0;
}

Probe* SPRINTClassifier::makeProbe(int32_t count) {
  return ::makeProbe(kernelGlobal->recordCount, count);
}

void SPRINTClassifier::freeNodeLists(TreeNode* node) {
  SPRINTEvaluator* evaluator = sprintOf(node);
  if (!evaluator)
    return;
  for (AttributeList* list : evaluator->nodeLists)
    delete list;
  evaluator->nodeLists.clear();
}

void SPRINTClassifier::releaseNodeData(TreeNode* node) {
  if (!node)
    return;
  if (node->evaluator) {
    node->evaluator->freeTables();
    freeNodeLists(node);
  }
  BaseClassifier::releaseNodeData(node);
}
