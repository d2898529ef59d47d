// The attribute lists of a build and the level-wise growing loop; see list_classifier.h.
#include "kernels/tree/list_classifier.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "kernels/tree/feature.h"
#include "kernels/tree/training_lists.h"
#include "kernels/tree/tree_progress.h"

ListClassifier::ListClassifier(short& status, TreeKernelGlobal* global) : BaseClassifier(status, global) {
  // A build looks for a cancel also amid the subset search of an attribute with many categories.
  global->subsetSearchPoll = [] { return vekTreePoll(-1.0); };
  const int32_t inputs = numberOfInputFeatures > 0 ? numberOfInputFeatures : 0;
  evaluateFirst.reset(new char[inputs + 1]());
  evaluateSecond.reset(new char[inputs + 1]);
  std::memset(evaluateSecond.get(), 1, static_cast<size_t>(inputs) + 1);
  splitMarks.reset(new char[inputs + 1]());
}

ListClassifier::~ListClassifier() { deleteLists(); }

void ListClassifier::deleteLists() {
  for (int32_t i = 0; attributeLists && i < listCount; ++i)
    delete attributeLists[i];
  delete[] attributeLists;
  attributeLists = nullptr;
  listCount = 0;
}

short ListClassifier::createLists(float sampleFraction) {
  deleteLists();
  TrainingListReader reader(*kernelGlobal, *kernelGlobal, *features);
  return reader.createLists(sampleFraction, attributeLists, listCount);
}

short ListSplitClassifier::prepareLists() {
  for (int32_t i = 0; i < numberOfClasses; ++i)
    trainingRoot->classPresent[i] = 1;
  return initializeLists();
}

void ListSplitClassifier::releaseTrainingData() {
  if (trainingRoot)
    releaseNodeData(trainingRoot);
  deleteLists();
}

short ListSplitClassifier::growTree() {
  TreeLevel level(nullptr, 20), next(nullptr, 20);
  level.append(trainingRoot);
  short rc = evaluateLevel(level);
  if (rc >= 0 && trainingRoot->collectLevel(0, next) == -2)
    rc = VEKMsg::exception(-2, VEK_COMP_KERNEL, 8420);
  for (int32_t k = 0; rc >= 0;) {
    rc = splitLevel(k, level);
    if (rc == -2) {
      vekTreeStepFailed(8421);
      break;
    }
    ++k;
    if (reportLevelsGrown(k, next.size() > 0) < 0) {
      rc = -2;
      break;
    }
    level.count = 0;
    for (int32_t i = 0; i < next.size(); ++i)
      level.append(next[i]);
    next.count = 0;
    kernelGlobal->checkMemory();
    if (level.size() == 0) {
      deleteLists();
      return rc;
    }
    rc = evaluateLevel(level);
    if (rc >= 0 && trainingRoot->collectLevel(k, next) == -2)
      rc = VEKMsg::exception(-2, VEK_COMP_KERNEL, 8420);
  }
  return -2;
}

short ListSplitClassifier::reportLevelsGrown(int32_t grown, bool more) {
  // The iteration is the depth of the level at work and the progress the share of its records read
  // and placed: the row of a finished level opens the next one (depth grown, nothing done yet), and
  // after the last one it shows the growing done, whatever the estimate of its work was.
  long phase = 0, iteration = 0, messageId = 0, qualityId = 0;
  double progress = 0, qualityValue = 0;
  VEKMsg::getStatus(phase, iteration, progress, qualityId, qualityValue, messageId);
  const long depth = more ? grown : grown - 1;
  // The work of the level done is not the next level's: until that level's work is counted, the
  // checks of its steps keep the level's progress as it stands.
  levelWork = 0;
  levelDone = 0;
  // A deep tree grows many short levels: a level's opening becomes a row only when one is due, so
  // that the rows come a few a second and most of them show a level's work under way.
  if (more)
    return vekTreeStatusAnswer(VEKMsg::pollStatusStep(depth, 0.0, 8632, std::to_string(grown).c_str()));
  return vekTreeStatusAnswer(VEKMsg::writeStatus(phase, depth, 1.0, qualityId, qualityValue, 8632,
                                                 std::to_string(grown).c_str()));
}

short ListSplitClassifier::evaluateLevel(TreeLevel& level) {
  // Nodes not to be split are finished and leave the level; the others keep their order.
  int32_t kept = 0;
  for (int32_t i = 0; i < level.size(); ++i) {
    if (countLevelNode() < 0)
      return -2;
    TreeNode* node = level[i];
    if (node->shouldSplit()) {
      createEvaluator(node);
      level[kept++] = node;
    } else {
      releaseNodeData(node);
    }
  }
  level.count = kept;
  if (kept == 0)
    return 0;
  beginLevelWork(level, 2);
  for (const char* sweep : {evaluateFirst.get(), evaluateSecond.get()})
    for (int32_t i = 0; i < numberOfInputFeatures; ++i)
      if (sweep[i]) {
        const short rc = evaluateAttribute(i, level);
        if (rc < 0)
          return rc;
      }
  for (int32_t i = 0; i < level.size(); ++i) {
    if (countLevelNode() < 0)
      return -2;
    if (level[i]->evaluator)
      level[i]->evaluator->freeTables();
  }
  return 0;
}

short ListSplitClassifier::evaluateAttribute(int32_t attribute, TreeLevel& level) {
  const VEKDTreeFeature& feature = *(*features)[attribute];
  if (kernelGlobal->skipCategoricalKeyFields == 1 && feature.type() == 1 &&
      static_cast<const VEKDTreeCategFtr&>(feature).size() == kernelGlobal->recordCount)
    return 0;
  for (int32_t i = 0; i < level.size(); ++i) {
    if (countLevelNode() < 0)
      return -2;
    if (level[i]->evaluator)
      level[i]->evaluator->beginAttribute(feature);
  }
  short rc = scanAttribute(feature, level);
  // After a stop no search is made: the evaluators free their tables when they go.
  for (int32_t i = 0; rc >= 0 && i < level.size(); ++i) {
    rc = countLevelNode();
    if (rc >= 0 && level[i]->evaluator)
      rc = level[i]->evaluator->endAttribute(feature);
  }
  return rc;
}

void ListSplitClassifier::beginLevelWork(const TreeLevel& level, int32_t passes) {
  int64_t records = 0;
  for (int32_t i = 0; i < level.size(); ++i)
    if (level[i]->evaluator)
      records += level[i]->recordCount;
  levelWork = records * numberOfInputFeatures * passes;
  levelDone = 0;
}

short ListSplitClassifier::pollLevel() {
  const double done = levelWork > 0 ? std::min(1.0, static_cast<double>(levelDone) / levelWork) : -1.0;
  return vekTreePoll(done);
}
