// The SPRINT way of dividing attribute lists between the children of a split, with lists per node
// or shared by a level, unified evaluation and depth-first growing; see sprint_classifier.h.
#include "kernels/tree/sprint_classifier.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "common/message.h"
#include "kernels/tree/feature.h"
#include "kernels/tree/split_evaluation.h"
#include "kernels/tree/tree_progress.h"

namespace {

SPRINTEvaluator* sprintOf(TreeNode* node) { return node ? static_cast<SPRINTEvaluator*>(node->evaluator) : nullptr; }

// Gives the next n records of a walk to take, which answers 0 to go on or anything else to stop
// with that answer; count (the level's status poll) is asked first for every record, so that a
// cancel stops a long list. The walk's failure, or -2 after 8416 with text when the records run
// out first.
template <class Count, class Take>
short feedRecords(AttributeListIterator* walk, int32_t n, const char* text, Count&& count, Take&& take) {
  short status = 0;
  for (int32_t r = 0; r < n; ++r) {
    if ((status = count()) < 0)
      return status;
    const ListRecord* record = walk ? walk->next(status) : nullptr;
    if (!record)
      return status < 0 ? status : VEKMsg::exception(-2, VEK_COMP_KERNEL, 8416, text);
    const short answer = take(*record);
    if (answer != 0)
      return answer;
  }
  return 0;
}

// A child's counts from its parent's best split: records, per class counts (categorical class) or
// the sums of class values and of their squares (numeric class).
void takeCounts(TreeNode& child, int32_t records, const int32_t* counts, double sum, double squareSum) {
  child.recordCount = records;
  if (child.numericClass()) {
    child.classCounts[0] = records;
    child.secondClassCounts[0] = records;
    child.sumOfValues = sum;
    child.sumOfSquares = squareSum;
    return;
  }
  for (int32_t k = 0; k < child.numberOfClasses; ++k) {
    child.classCounts[k] = counts[k];
    child.secondClassCounts[k] = counts[k];
    child.classPresent[k] = counts[k] > 0 ? 1 : 0;
  }
}

} // namespace

SPRINTClassifier::SPRINTClassifier(short& status, TreeKernelGlobal* global) : ListSplitClassifier(status, global) {
  if (status < 0)
    return;
  listsPerNode = !global->listsOnDisk || global->multiple ? 1 : 0;
  unified = global->unified ? 1 : 0;
  depthFirst = global->depthFirst ? 1 : 0;
}

SPRINTClassifier::~SPRINTClassifier() { releaseTrainingData(); }

void SPRINTClassifier::releaseTrainingData() {
  ListSplitClassifier::releaseTrainingData();
  deleteSharedLists();
}

void SPRINTClassifier::deleteSharedLists() {
  for (auto& readers : setReaders)
    readers.clear();
  for (auto& set : listSets)
    for (auto& side : set) {
      for (AttributeList* list : side)
        delete list;
      side.clear();
    }
}

short SPRINTClassifier::initializeLists() {
  // A cancel is looked for between two sorts: one sort of a large list takes a fraction of a second.
  for (int32_t i = 0; i < numberOfInputFeatures; ++i)
    if ((*features)[i]->type() == 0) {
      short rc = vekTreePoll(-1.0);
      if (rc >= 0)
        rc = attributeLists[i]->sort();
      if (rc < 0)
        return rc;
    }
  if (numberOfInputFeatures > 0) {
    // Through a walk: a list on disk has no records to index.
    AttributeListIterator walk(*attributeLists[0]);
    short status = 0;
    VEKStatusPoll poll;
    while (const ListRecord* record = walk.next(status)) {
      if (poll.due() && (status = vekTreePoll(-1.0)) < 0)
        break;
      trainingRoot->addClassValue(record->classValue);
    }
    if (status < 0)
      return status;
  }
  adjustCostsForSkewedData();
  normalizeCostMatrix();
  // Lists on disk leave the pooled blocks (the sort's buffers) unused.
  if (kernelGlobal->listsOnDisk)
    kernelGlobal->freeRecordBlocks();
  auto* evaluator = new SPRINTEvaluator(*trainingRoot);
  evaluator->nodeLists.assign(attributeLists, attributeLists + numberOfInputFeatures);
  trainingRoot->evaluator = evaluator;
  // The root owns the lists from here on.
  delete[] attributeLists;
  attributeLists = nullptr;
  listCount = 0;
  // Growing over list sets that could not be made would read lists that do not exist.
  return setUpLists();
}

short SPRINTClassifier::setUpLists() {
  SPRINTEvaluator* root = sprintOf(trainingRoot);
  if (listsPerNode || !root)
    return 0;
  const size_t n = static_cast<size_t>(numberOfInputFeatures);
  try {
    std::vector<AttributeList*> rootLists = root->nodeLists;
    for (auto& set : listSets)
      for (auto& side : set)
        side.assign(n, nullptr);
    for (auto& readers : setReaders)
      readers.resize(n);
    // Set 0 side 0 owns the root's lists from here on.
    listSets[0][0].swap(rootLists);
  } catch (const std::bad_alloc&) {
    for (auto& set : listSets)
      for (auto& side : set)
        side.clear();
    // The root keeps its lists as lists of its own.
    listsPerNode = 1;
    return TreeKernelState::reportOutOfMemory();
  }
  root->listStart = 0;
  for (size_t i = 0; i < n; ++i) {
    const int32_t capacity = listSets[0][0][i]->getCapacity();
    for (auto* slot : {&listSets[0][1][i], &listSets[1][0][i], &listSets[1][1][i]}) {
      short status = 0;
      *slot = new AttributeList(status, *kernelGlobal, capacity, static_cast<int32_t>(i), kernelGlobal->listsOnDisk);
      if (status < 0)
        return status;
    }
    setReaders[0][i].reset(new AttributeListIterator(*listSets[0][0][i]));
  }
  return 0;
}

short SPRINTClassifier::growTree() {
  const short rc = depthFirst ? growDepthFirst() : ListSplitClassifier::growTree();
  // A failed growth leaves nodes holding lists; they go now, while the pooled blocks under memory
  // lists still exist (the build frees the pool next). A cancelled one leaves them to the teardown of
  // the whole run, which the call does not wait for.
  if (rc < 0 && trainingRoot && !vekTreeCancelled())
    releaseNodeData(trainingRoot);
  deleteSharedLists();
  return rc;
}

short SPRINTClassifier::growDepthFirst() {
  TreeLevel pending(nullptr, 20);
  for (TreeNode* node = trainingRoot; node;) {
    TreeLevel alone(nullptr, 1);
    alone.append(node);
    if (evaluateLevel(alone) < 0)
      return -2;
    // Only this node can have children to collect: its siblings may hold splits (unified mode)
    // whose children come when they are grown themselves.
    if (node->collectLevel(node->depth, pending) == -2)
      return VEKMsg::exception(-2, VEK_COMP_KERNEL, 8420);
    if (splitLevel(node->depth, alone) < 0)
      return vekTreeStepFailed(8421);
    node = nullptr;
    while (!node && pending.size() > 0) {
      TreeNode* next = pending[--pending.count];
      if (next->evaluator && next->shouldSplit())
        node = next;
      else
        releaseNodeData(next);
    }
    kernelGlobal->checkMemory();
  }
  return 0;
}

void SPRINTClassifier::createEvaluator(TreeNode* node) {
  SPRINTEvaluator* evaluator = sprintOf(node);
  if (!evaluator)
    return;
  if (unified && !node->numericClass() && !evaluator->bestLeftClassCounts) {
    SPRINTEvaluator* parent = sprintOf(node->parentT);
    if (parent && parent->bestLeftClassCounts)
      evaluator->bestLeftClassCounts = std::move(parent->bestLeftClassCounts);
    else
      evaluator->bestLeftClassCounts.reset(new int32_t[size_t(std::max(node->splitClassCount(), 1))]());
  }
  evaluator->allocateTables();
}

short SPRINTClassifier::evaluateLevel(TreeLevel& level) {
  // In unified mode only the root's level is evaluated by itself; every later level is evaluated
  // while its lists are written.
  if (unified) {
    if (!firstLevel) {
      beginLevelWork(level, 1); // the split reads each list once
      return 0;
    }
    firstLevel = 0;
  }
  return ListSplitClassifier::evaluateLevel(level);
}

AttributeListIterator* SPRINTClassifier::nodeReader(short& status, SPRINTEvaluator& evaluator, int32_t attribute,
                                                   std::unique_ptr<AttributeListIterator>& owned) {
  status = 0;
  AttributeListIterator* walk = nullptr;
  const size_t a = static_cast<size_t>(attribute);
  if (listsPerNode || depthFirst) {
    AttributeList* list = a < evaluator.nodeLists.size() ? evaluator.nodeLists[a] : nullptr;
    if (!list)
      return nullptr;
    owned.reset(new AttributeListIterator(*list));
    walk = owned.get();
  } else {
    walk = a < setReaders[evaluator.listSet].size() ? setReaders[evaluator.listSet][a].get() : nullptr;
    if (!walk)
      return nullptr;
  }
  if (!listsPerNode && walk->position != evaluator.listStart && (status = walk->moveTo(evaluator.listStart)) < 0)
    return nullptr;
  return walk;
}

short SPRINTClassifier::scanAttribute(const VEKDTreeFeature& feature, TreeLevel& level) {
  const auto counter = [this] { return countLevelRecord(); };
  const int32_t attribute = feature.featureNumber();
  for (int32_t i = 0; i < level.size(); ++i) {
    TreeNode* node = level[i];
    SPRINTEvaluator* evaluator = sprintOf(node);
    if (!evaluator)
      continue;
    short status = countLevelNode();
    if (status < 0)
      return status;
    std::unique_ptr<AttributeListIterator> owned;
    AttributeListIterator* walk = nodeReader(status, *evaluator, attribute, owned);
    if (status < 0)
      return status;
    status = feedRecords(walk, node->recordCount, "core initialization of SPRINTClassifier", counter, [&](const ListRecord& r) {
      evaluator->addRecord(feature, r.value, r.classValue, *kernelGlobal);
      return short(0);
    });
    if (status < 0)
      return status;
  }
  return 0;
}

short SPRINTClassifier::splitLevel(int32_t levelNumber, TreeLevel& level) {
  Probe* probe = nullptr;
  short rc = 0;
  for (int32_t i = 0; i < level.size() && rc >= 0; ++i) {
    TreeNode* node = level[i];
    if ((rc = countLevelNode()) < 0)
      break;
    if (node->_childrenT) {
      short status = 0;
      if (initChildren(status, node) > 0 && status < 0) {
        rc = status;
        break;
      }
      const short trial = trialSplit(node, probe);
      if (trial != 0) {
        releaseNodeData(node);
        node->deleteChildrenT();
        node->makeLeaf();
        // The node is a leaf now, but a tree grown on without the records that could not be
        // divided (a full disk, a list cut short) is not the tree of the data: an error stops the
        // growing.
        if (trial < 0)
          rc = trial;
      } else {
        rc = splitRemainingAttributes(node, *probe);
        if (rc > 0)
          rc = 0;
        if (rc == 0 && unified)
          for (int32_t c = 0; c < 2; ++c)
            if (SPRINTEvaluator* child = sprintOf(node->_childrenT ? node->_childrenT[c] : nullptr))
              child->freeTables();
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
  if (rc < 0)
    return rc;
  if (!listsPerNode && !depthFirst && sharedListsMade()) {
    // The children just written are the next level: read them from their start; the lists just
    // read are emptied for the level after.
    const int32_t next = (levelNumber + 1) % 2, done = levelNumber % 2;
    for (size_t a = 0; a < setReaders[0].size(); ++a) {
      for (int32_t side = 0; side < 2; ++side) {
        setReaders[side][a].reset(new AttributeListIterator(*listSets[next][side][a]));
        listSets[done][side][a]->truncate(-1);
      }
    }
  }
  return 0;
}

int32_t SPRINTClassifier::initChildren(short& status, TreeNode* node) {
  status = 0;
  if (!node->_childrenT)
    return 0;
  SPRINTEvaluator* evaluator = sprintOf(node);
  if (!evaluator) {
    status = VEKMsg::exception(1, VEK_COMP_KERNEL, 8417, "initialization of children in the SPRINTClassifier");
    return 0;
  }
  const int32_t childDepth = node->depth + 1;
  if (unified && childDepth == kernelGlobal->growthDepth)
    unified = 0;
  if (unified) {
    const int32_t classes = node->numericClass() ? 1 : node->numberOfClasses;
    std::vector<int32_t> left(size_t(std::max(classes, 1)), 0), right(left.size(), 0);
    if (!node->numericClass() && evaluator->bestLeftClassCounts)
      std::copy(evaluator->bestLeftClassCounts.get(), evaluator->bestLeftClassCounts.get() + classes, left.begin());
    for (int32_t k = 0; k < classes; ++k)
      right[size_t(k)] = node->classCounts[k] - left[size_t(k)];
    TreeNode* zero = node->_childrenT[0];
    TreeNode* one = node->_numChildren > 1 ? node->_childrenT[1] : nullptr;
    if (zero)
      takeCounts(*zero, evaluator->bestLeftCount, left.data(), evaluator->bestLeftSum, evaluator->bestLeftSquareSum);
    if (one)
      takeCounts(*one, node->recordCount - evaluator->bestLeftCount, right.data(),
                 node->sumOfValues - evaluator->bestLeftSum, node->sumOfSquares - evaluator->bestLeftSquareSum);
  }
  int32_t given = 0;
  for (int32_t i = 0; i < node->_numChildren && i < 2; ++i) {
    TreeNode* child = node->_childrenT[i];
    if (!child || (unified && !child->shouldSplit()))
      continue;
    auto* childEvaluator = new SPRINTEvaluator(*child);
    childEvaluator->listSet = static_cast<uint8_t>(i);
    try {
      if (listsPerNode)
        childEvaluator->nodeLists.assign(static_cast<size_t>(numberOfInputFeatures), nullptr);
      else
        childEvaluator->nodeLists = listSets[childDepth % 2][i];
    } catch (const std::bad_alloc&) {
      delete childEvaluator;
      status = TreeKernelState::reportOutOfMemory();
      return given;
    }
    child->evaluator = childEvaluator;
    ++given;
  }
  return given;
}

short SPRINTClassifier::prepareChildLists(TreeNode* node, int32_t attribute, AttributeList* targets[2]) {
  const SPRINTEvaluator* evaluator = sprintOf(node);
  const int32_t n = node->recordCount;
  const int32_t left = evaluator->bestLeftCount;
  const VEKDTreeFeature& feature = *(*features)[attribute];
  for (int32_t c = 0; c < 2; ++c) {
    targets[c] = nullptr;
    TreeNode* child = node->_childrenT[c];
    SPRINTEvaluator* childEvaluator = sprintOf(child);
    if (!childEvaluator)
      continue;
    AttributeList*& list = childEvaluator->nodeLists[static_cast<size_t>(attribute)];
    if (!list && listsPerNode) {
      const int32_t capacity = c == 0 ? left : n - left;
      short status = 0;
      list = new AttributeList(status, *kernelGlobal, capacity > 0 ? capacity : 1, attribute, kernelGlobal->listsOnDisk);
      if (status < 0) {
        delete list;
        list = nullptr;
        return status;
      }
    }
    if (!list)
      return VEKMsg::exception(-2, VEK_COMP_KERNEL, 8416, "trial splitting within the  SPRINTClassifier");
    childEvaluator->listStart = list->size();
    targets[c] = list;
    if (unified) {
      createEvaluator(child);
      childEvaluator->beginAttribute(feature);
    }
  }
  return 0;
}

short SPRINTClassifier::finishAttribute(TreeNode* node, int32_t attribute) {
  short status = 0;
  if (unified) {
    const VEKDTreeFeature& feature = *(*features)[attribute];
    for (int32_t c = 0; c < 2 && status >= 0; ++c)
      if (SPRINTEvaluator* child = sprintOf(node->_childrenT[c]))
        status = child->endAttribute(feature);
  }
  if (listsPerNode) {
    AttributeList*& list = sprintOf(node)->nodeLists[static_cast<size_t>(attribute)];
    delete list;
    list = nullptr;
  }
  return status;
}

short SPRINTClassifier::trialSplit(TreeNode* node, Probe*& probe) {
  const auto counter = [this] { return countLevelRecord(); };
  SPRINTEvaluator* evaluator = sprintOf(node);
  const int32_t a = node->splitAttribute();
  // A node without evaluator (8417) or split has nothing to divide: it becomes a leaf.
  if (!evaluator || a < 0 || a >= numberOfInputFeatures)
    return 1;
  const VEKDTreeFeature& feature = *(*features)[a];
  const int32_t n = node->recordCount;
  const int32_t left = evaluator->bestLeftCount;
  AttributeList* targets[2];
  short status = prepareChildLists(node, a, targets);
  if (status < 0)
    return status;
  // The smaller side's ids go into the probe.
  const int32_t smaller = left >= n / 2 ? 1 : 0;
  if (!probe)
    probe = makeProbe(smaller == 0 ? left : n - left);
  if (!probe)
    return VEKMsg::exception(-2, VEK_COMP_KERNEL, 8418, "");
  std::unique_ptr<AttributeListIterator> owned;
  AttributeListIterator* walk = nodeReader(status, *evaluator, a, owned);
  if (status < 0)
    return status;
  status = feedRecords(walk, n, "trial splitting within the  SPRINTClassifier", counter, [&](const ListRecord& r) {
    TreeNode* child = node->childForValue(r.value);
    const int32_t side = child == node->_childrenT[0] ? 0 : 1;
    if (child && child->evaluator) {
      if (unified)
        child->evaluator->addRecord(feature, r.value, r.classValue, *kernelGlobal);
      else
        child->addClassValue(r.classValue);
      const short appended = targets[side]->append(r);
      if (appended < 0)
        return appended;
    }
    probe->insert(r.recordId, side == smaller);
    return short(0);
  });
  if (status < 0)
    return status;
  owned.reset();
  return finishAttribute(node, a);
}

short SPRINTClassifier::splitRemainingAttributes(TreeNode* node, Probe& probe) {
  const auto counter = [this] { return countLevelRecord(); };
  SPRINTEvaluator* evaluator = sprintOf(node);
  const int32_t a = node->splitAttribute();
  const int32_t n = node->recordCount;
  const int32_t left = evaluator->bestLeftCount;
  const int32_t smaller = left >= n / 2 ? 1 : 0;
  const bool probed = left != 0 && left != n;
  for (int32_t attribute = 0; attribute < numberOfInputFeatures; ++attribute) {
    if (attribute == a)
      continue;
    AttributeList* targets[2];
    // Making a child's list (a file, on disk) is a step of its own.
    short status = countLevelNode();
    if (status >= 0)
      status = prepareChildLists(node, attribute, targets);
    if (status < 0)
      return status;
    const VEKDTreeFeature& feature = *(*features)[attribute];
    std::unique_ptr<AttributeListIterator> owned;
    AttributeListIterator* walk = nodeReader(status, *evaluator, attribute, owned);
    if (status < 0)
      return status;
    status = feedRecords(walk, n, "splitting remaining attributes within the SPRINTClassifier", counter, [&](const ListRecord& r) {
      const int32_t side = probed && probe.test(r.recordId) == 1 ? smaller : 1 - smaller;
      TreeNode* child = node->_childrenT[side];
      if (!child)
        return short(1);
      if (child->evaluator) {
        if (unified)
          child->evaluator->addRecord(feature, r.value, r.classValue, *kernelGlobal);
        const short appended = targets[side]->append(r);
        if (appended < 0)
          return appended;
      }
      return short(0);
    });
    if (status == 1) {
      releaseNodeData(node);
      node->deleteChildrenT();
      node->makeLeaf();
      VEKMsg::exception(1, VEK_COMP_KERNEL, 8419);
      return 1;
    }
    if (status < 0)
      return status;
    owned.reset();
    status = finishAttribute(node, attribute);
    if (status < 0)
      return status;
  }
  return 0;
}

Probe* SPRINTClassifier::makeProbe(int32_t count) { return ::makeProbe(kernelGlobal->recordCount, count); }

void SPRINTClassifier::freeNodeLists(TreeNode* node) {
  SPRINTEvaluator* evaluator = sprintOf(node);
  if (!evaluator)
    return;
  if (listsPerNode) {
    for (AttributeList* list : evaluator->nodeLists)
      delete list;
  } else if (depthFirst && sharedListsMade()) {
    // Depth-first growing finishes the node written last: its records end every shared list.
    for (AttributeList* list : evaluator->nodeLists)
      if (list)
        list->truncate(node->recordCount);
  }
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
