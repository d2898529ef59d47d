// The training node: counting and labels, the decision to split and the children of a level, the
// passes after growing (trivial splits, set inversion, splits and tests), the cost-based pruning in
// its three modes and the pruning by size, depth and accuracy, the classification of one record, and
// the evaluation of kept simple predicates.
#include "kernels/tree/training_node.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "common/message.h"
#include "common/number_text.h"
#include "common/trace.h"
#include "kernels/tree/tree_dom.h"
#include "results/classification_result.h"

namespace {

constexpr float noSubtree = 2147483648.0f;

// The shortest C-form text of a single-precision value that reads back as the same value, so that a
// predicted 3.2 is reported as "3.2" and not with the digits of its binary widening.
void valueText(float value, std::string& out) {
  char text[40] = {0};
  for (long precision = 6; precision <= 9; ++precision) {
    if (!vekRealToStringC(static_cast<double>(value), precision, 32, text))
      continue;
    int ok = 0;
    if (static_cast<float>(vekStringToRealC(text, ok)) == value && ok)
      break;
  }
  out.assign(text);
}

// Level-4 lines of the node's life cycle, written when the kernel component is traced that deep.
class NodeTrace {
public:
  // Made for every node deleted: without a trace that deep it costs a load, not the process lock.
  NodeTrace() : trace(VEKTrace::activeFor(4, VEK_COMP_KERNEL)) {}
  // Tracing is best effort: a line that cannot be made (no memory for its text) is left out, never
  // thrown, as lines are written from destructors too.
  template <class... Parts>
  void line(const Parts&... parts) const noexcept {
    if (!trace)
      return;
    try {
      std::ostringstream text;
      (text << ... << parts);
      trace->trace(text.str().c_str(), VEK_COMP_KERNEL, 4);
    } catch (...) {
    }
  }

private:
  std::shared_ptr<VEKTrace> trace;
};

// The number a text holds in the C form; ok = 0 when it is no number.
double predicateNumber(const IString& text, int& ok) {
  std::string copy(text.c_str(), text.length());
  return vekStringToRealC(&copy[0], ok);
}

// A row's value against a predicate's number by the operator: 1 true, 0 false, -1 for an operator
// that compares no numbers. The number is taken in the row value's precision.
template <class Real>
int compareNumbers(Real v, double number, relationType code) {
  const Real n = static_cast<Real>(number);
  switch (code) {
  case relEqual: return v == n;
  case relNotEqual: return v != n;
  case relLessThan: return v < n;
  case relLessOrEqual: return v <= n;
  case relGreaterThan: return v > n;
  case relGreaterOrEqual: return v >= n;
  default: return -1;
  }
}

} // namespace

// ---- life cycle ----------------------------------------------------------------------------------

TreeNode::TreeNode(int numberOfClasses, int classFieldIndex, TreeKernelGlobal* global)
    : VEKDTreeNodeCl(numberOfClasses, classFieldIndex, global),
      SplitSearchNode(*global, numberOfClasses, global->regression != 0), kernelGlobal(global) {
  global->chargeMemory(nodeBytes(this->numberOfClasses));
}

TreeNode::~TreeNode() {
  const NodeTrace trace;
  trace.line("TreeNode::~TreeNode() begin : ", static_cast<const void*>(this));
  kernelGlobal->chargeMemory(-nodeBytes(numberOfClasses));
  deleteChildrenT();
  makeLeaf();
  trace.line("TreeNode::~TreeNode() end   : ", static_cast<const void*>(this));
}

TreeNode* TreeNode::copyModelTree(const VEKDTreeNodeCl& model, TreeKernelGlobal* global) {
  return fromModelTree(model, nullptr, global);
}

TreeNode* TreeNode::takeModelTree(VEKDTreeNodeCl& model, TreeKernelGlobal* global) {
  return fromModelTree(model, &model, global);
}

TreeNode* TreeNode::fromModelTree(const VEKDTreeNodeCl& model, VEKDTreeNodeCl* taken, TreeKernelGlobal* global) {
  // The node owns what is copied into it as soon as it is there: when an allocation fails on the
  // way, deleting the node gives back the part of the tree copied so far (and a model being taken
  // keeps a whole tree, its taken children gone from their slots).
  std::unique_ptr<TreeNode> node(new TreeNode(model.numberOfClasses, model.classFieldIndex, global));
  const int32_t n = model.numberOfClasses > 0 ? model.numberOfClasses : 1;
  if (taken) {
    // The per-class arrays change hands: the model node frees the new node's empty ones.
    std::swap(node->classCounts, taken->classCounts);
    std::swap(node->secondClassCounts, taken->secondClassCounts);
    std::swap(node->classPresent, taken->classPresent);
  } else {
    std::copy(model.classCounts, model.classCounts + n, node->classCounts);
    std::copy(model.secondClassCounts, model.secondClassCounts + n, node->secondClassCounts);
    std::copy(model.classPresent, model.classPresent + n, node->classPresent);
  }
  node->label = model.label;
  node->depth = model.depth;
  node->recordCount = model.recordCount;
  node->sumOfSquares = model.sumOfSquares;
  node->sumOfValues = model.sumOfValues;
  node->prunedAway = model.prunedAway;
  node->predicate = model.predicate;
  node->points = model.points;
  node->prunedByAlgorithm = model.prunedByAlgorithm;
  node->_numChildren = model._numChildren;
  if (model.test)
    node->test = TreeNodeSplit::fromTest(*model.test);
  if (model._children && model._numChildren > 0) {
    auto childrenT = std::make_unique<TreeNode*[]>(size_t(model._numChildren));
    auto children = std::make_unique<VEKDTreeNodeCl*[]>(size_t(model._numChildren));
    node->_childrenT = childrenT.release();
    node->_children = children.release();
    global->chargeMemory(4 * int64_t(model._numChildren));
    for (int32_t i = 0; i < model._numChildren; ++i) {
      VEKDTreeNodeCl* modelChild = model._children[i];
      if (!modelChild)
        continue;
      TreeNode* child = fromModelTree(*modelChild, taken ? modelChild : nullptr, global);
      child->parentT = node.get();
      child->parent = node.get();
      node->_childrenT[i] = child;
      node->_children[i] = child;
      if (taken) {
        // Each model child goes once it is taken: the two trees never both stand whole.
        taken->_children[i] = nullptr;
        delete modelChild;
      }
    }
  }
  return node.release();
}

void TreeNode::deleteChildrenT() {
  if (!_childrenT)
    return;
  const NodeTrace trace;
  trace.line("TreeNode::deleteChildrenT() begin _numChildren: ", _numChildren);
  for (int32_t i = 0; i < _numChildren; ++i) {
    trace.line("TreeNode::deleteChildrenT() delete _childrenT[", i, "]: ", static_cast<const void*>(_childrenT[i]));
    delete _childrenT[i];
    _childrenT[i] = nullptr;
    if (_children) {
      trace.line("TreeNode::deleteChildrenT() null _children[", i, "]: ", static_cast<const void*>(_children[i]));
      _children[i] = nullptr;
    }
  }
  delete[] _childrenT;
  delete[] _children;
  _childrenT = nullptr;
  _children = nullptr;
  kernelGlobal->chargeMemory(-4 * int64_t(_numChildren));
  _numChildren = 0;
  trace.line("TreeNode::deleteChildrenT() end");
}

bool TreeNode::testIsSplit() { return test && test == static_cast<VEKDTreeTestCondition*>(getSplit()); }

void TreeNode::makeLeaf() {
  deleteChildrenT(); // a leaf without child slots keeps no children either
  if (testIsSplit())
    test = nullptr; // one object: deleted as the split
  else
    VEKDTreeNodeCl::deleteSolution();
  test = nullptr;
  setSplit(nullptr);
  _numChildren = 0;
}

void TreeNode::deleteSolution() {
  if (testIsSplit())
    releaseSplit();
  VEKDTreeNodeCl::deleteSolution();
}

// ---- counting and labels -------------------------------------------------------------------------

bool TreeNode::isCategoricalClass() const { return !numericClass(); }

double TreeNode::cost(int32_t j, int32_t i) const {
  const VEKDTreeMatrix* costs = kernelGlobal->costMatrix;
  if (costs && j < costs->rows() && i < costs->columns())
    return costs->val(j, i);
  return j == i ? 0.0 : 1.0;
}

void TreeNode::addClassValue(float classValue) {
  ++recordCount;
  if (numericClass()) {
    ++classCounts[0];
    ++secondClassCounts[0];
    sumOfValues += classValue;
    sumOfSquares += double(classValue) * classValue;
    return;
  }
  const int32_t k = treeCategoryIndex(classValue);
  if (k < 0 || k >= numberOfClasses)
    return; // no class of this node: counted as a record only
  ++classCounts[k];
  ++secondClassCounts[k];
  classPresent[k] = 1;
}

float TreeNode::computeLabel() const {
  if (numericClass())
    return recordCount ? static_cast<float>(sumOfValues / recordCount) : 0.0f;
  double best = 2147483647.0;
  int32_t label = 0;
  for (int32_t i = 0; i < numberOfClasses; ++i) {
    double c = 0.0;
    for (int32_t j = 0; j < numberOfClasses; ++j)
      if (j != i)
        c += classCounts[j] * cost(j, i);
    if (c < best) {
      best = c;
      label = i;
    }
  }
  return float(label);
}

// A model is written as one XML element per tree level inside a few enclosing ones, and the XML
// writer keeps at most 1000 open elements (the reader takes at most VEKDTreeNodeCl::maxDepth levels):
// a node this deep is not split, whatever the growth depth, so that every grown tree can be stored
// and read back.
constexpr int32_t deepestSplitDepth = VEKDTreeNodeCl::maxDepth - 12;

TreeNode* TreeNode::shouldSplit() {
  label = computeLabel();
  bool leaf = kernelGlobal->stopTest != 0 || recordCount < kernelGlobal->growthSize || recordCount == 0 ||
              depth + 1 == kernelGlobal->growthDepth || depth >= deepestSplitDepth ||
              (parentT && parentT->recordCount == recordCount);
  if (!leaf && isCategoricalClass()) {
    const int32_t k = static_cast<int32_t>(label);
    const int32_t labelCount = k >= 0 && k < numberOfClasses ? classCounts[k] : 0;
    leaf = double(labelCount) / recordCount >= kernelGlobal->growthPurity || entropy(recordCount, classCounts) == 0.0;
  } else if (!leaf && parentT) {
    leaf = sumOfValues / recordCount == parentT->sumOfValues / parentT->recordCount;
  }
  if (leaf) {
    makeLeaf();
    return nullptr;
  }
  return this;
}

// ---- children and levels -------------------------------------------------------------------------

short TreeNode::createChildren() {
  if (!shouldSplit() || !getSplit())
    return -3;
  if (_numChildren <= 0)
    _numChildren = 2;
  delete[] _children; // the model part's empty slots, if any
  _childrenT = new TreeNode*[size_t(_numChildren)]();
  _children = new VEKDTreeNodeCl*[size_t(_numChildren)]();
  kernelGlobal->chargeMemory(4 * int64_t(_numChildren));
  for (int32_t i = 0; i < _numChildren; ++i) {
    auto* child = new TreeNode(numberOfClasses, classFieldIndex, kernelGlobal);
    child->parentT = this;
    child->parent = this;
    child->label = float(i);
    child->depth = depth + 1;
    _childrenT[i] = child;
    _children[i] = child;
  }
  return 0;
}

short TreeNode::collectLevel(int32_t level, VEKDTreeArray<TreeNode*>& nextLevel) {
  if (_childrenT) {
    for (int32_t i = 0; i < _numChildren; ++i) {
      if (_childrenT[i] && _childrenT[i]->collectLevel(level, nextLevel) == -2) {
        VEKMsg::exception(-2, VEK_COMP_KERNEL, 8420);
        return -2;
      }
    }
    return 0;
  }
  if (depth > level)
    return -2;
  if (depth < level)
    return 0;
  const short rc = createChildren();
  if (rc != 0)
    return rc;
  for (int32_t i = 0; i < _numChildren; ++i)
    nextLevel.append(_childrenT[i]);
  return 0;
}

TreeNode* TreeNode::childForValue(float value) {
  if (!_childrenT || !getSplit())
    return nullptr;
  return _childrenT[getSplit()->routeValue(value) ? 0 : 1];
}

int32_t TreeNode::splitAttribute() { return getSplit() ? getSplit()->ftrNum() : -1; }

int TreeNode::routeBySplit(const float* values, const char* valid) {
  // A tree read from a model routes by its tests until splits are made from them.
  const VEKDTreeTestCondition* decision = getSplit() ? getSplit() : test;
  if (!decision)
    return 1;
  if (valid && !valid[decision->ftrNum()])
    return 2;
  return treeTestSendsToFirst(*decision, values[decision->ftrNum()]) ? 0 : 1;
}

double TreeNode::splitCodeLength(const int32_t* setCounts) {
  return getSplit() ? getSplit()->codeLength(setCounts, *kernelGlobal) : 0.0;
}

// ---- predicates ------------------------------------------------------------------------------------

int TreeNode::routeByPredicate(const float* values, const VEKDTreeFeatureArray& features, FeatureDOMList& names,
                               const char* valid, const VEKDOMDocument& document, const double* exact) {
  if (!valid || !predicate)
    return -1;
  auto simple = [&](DOM_Node element) {
    return evaluateSimplePredicate(element, values, features, names, valid, document, exact);
  };
  switch (vekTreeEvaluatePredicate(predicate, kernelGlobal->pmmlReaderWord, simple)) {
  case vekPredicateFalse: return 1;
  case vekPredicateTrue: return 0;
  case vekPredicateUnknown: return 2;
  default: return -1;
  }
}

int TreeNode::evaluateSimplePredicate(DOM_Node element, const float* values, const VEKDTreeFeatureArray& features,
                                      FeatureDOMList& names, const char* valid, const VEKDOMDocument& document,
                                      const double* exact) {
  if (vekTreeIsSetPredicate(element, kernelGlobal->pmmlReaderWord))
    return evaluateSetPredicate(element, values, features, names, valid, document, exact);
  const DOMString fieldText = vekTreeElementAttribute(element, u"field");
  const DOMString operatorText = vekTreeElementAttribute(element, u"operator");
  const IString field = vekTreeDomToString(fieldText, document);
  const IString op = vekTreeDomToString(operatorText, document);
  const IString value = vekTreeDomToString(vekTreeElementAttribute(element, u"value"), document);
  const int32_t index = names.getIndex(fieldText);
  if (index < 0 || index >= features.size() || !features[index]) {
    VEKMsg::exception(-2, VEK_COMP_KERNEL, 8661, field.c_str());
    return 1;
  }
  if (valid && !valid[index])
    return 2;
  const relationType code = relMapping(operatorText);
  const VEKDTreeFeature& feature = *features[index];
  if (treeCategoricalType(feature.type())) {
    if (code != relEqual && code != relNotEqual) {
      VEKMsg::exception(-2, VEK_COMP_KERNEL, 8650, field.c_str(), op.c_str());
      return 1;
    }
    const char* name =
        static_cast<const VEKDTreeCategFtr&>(feature).categoryTable().lookup(treeCategoryIndex(values[index]));
    const bool equal = name && std::strcmp(name, value.c_str()) == 0;
    return code == relEqual ? equal : !equal;
  }
  if (!treeNumericType(feature.type())) {
    VEKMsg::exception(-2, VEK_COMP_KERNEL, 8662, field.c_str());
    return 1;
  }
  int ok = 0;
  const double number = predicateNumber(value, ok);
  if (!ok) {
    VEKMsg::exception(-2, VEK_COMP_KERNEL, 8663, field.c_str(), value.c_str());
    return 1;
  }
  // With the row's exact values the predicate compares in double, with the number as the document
  // writes it (100000.502 is greater than 100000.5). Without them only the single-precision values
  // are there: the number is compared in the same precision, so that a row holding the predicate's
  // own decimal value (0.3, say) meets it as equal.
  const int compared = exact ? compareNumbers(exact[index], number, code) : compareNumbers(values[index], number, code);
  if (compared < 0) {
    VEKMsg::exception(-2, VEK_COMP_KERNEL, 8647, field.c_str(), op.c_str());
    return 1;
  }
  return compared;
}

int TreeNode::evaluateSetPredicate(DOM_Node element, const float* values, const VEKDTreeFeatureArray& features,
                                   FeatureDOMList& names, const char* valid, const VEKDOMDocument& document,
                                   const double* exact) {
  const DOMString fieldText = vekTreeElementAttribute(element, u"field");
  const int32_t index = names.getIndex(fieldText);
  if (index < 0 || index >= features.size() || !features[index]) {
    VEKMsg::exception(-2, VEK_COMP_KERNEL, 8661, vekTreeDomToString(fieldText, document).c_str());
    return 1;
  }
  if (valid && !valid[index])
    return vekPredicateUnknown;
  // The model's reading checked the predicate: a set that cannot be read now decides nothing.
  VEKDTreeValueSet set;
  if (vekTreeReadSetPredicate(element, document, set) != 0)
    return vekPredicateUnknown;
  const VEKDTreeFeature& feature = *features[index];
  bool member = false;
  if (treeCategoricalType(feature.type())) {
    const char* name =
        static_cast<const VEKDTreeCategFtr&>(feature).categoryTable().lookup(treeCategoryIndex(values[index]));
    for (size_t i = 0; name && !member && i < set.values.size(); ++i)
      member = set.values[i] == name;
  } else if (treeNumericType(feature.type())) {
    // Compared in the precision of the row values at hand, as the simple predicates compare.
    for (size_t i = 0; !member && i < set.values.size(); ++i) {
      int ok = 0;
      const double number = vekStringToRealC(&set.values[i][0], ok);
      member = ok && (exact ? compareNumbers(exact[index], number, relEqual)
                            : compareNumbers(values[index], number, relEqual)) == 1;
    }
  } else {
    VEKMsg::exception(-2, VEK_COMP_KERNEL, 8662, vekTreeDomToString(fieldText, document).c_str());
    return 1;
  }
  return member == set.isIn ? vekPredicateTrue : vekPredicateFalse;
}

// ---- classifying -----------------------------------------------------------------------------------

void TreeNode::descend(const float* values, int32_t classIndex, double weight, bool usePredicate,
                       const VEKDTreeFeatureArray* features, FeatureDOMList* names, bool updateCounts,
                       const char* valid, const VEKDOMDocument* document, Descent& walk) {
  if (updateCounts) {
    if (kernelGlobal->classLast) {
      if (numericClass()) {
        ++classCounts[0];
      } else {
        const int32_t k = treeCategoryIndex(values[classIndex]);
        if (k >= 0 && k < numberOfClasses)
          ++classCounts[k];
      }
    }
    ++recordCount;
  }
  ++points;
  if (kernelGlobal->distributions && features) {
    if (walk.defer) {
      // The nodes reached with the full weight form one path from the root, and a node without
      // distributions has none below it: the last one met is the deepest.
      if (weight >= 1 && fieldDistributions)
        walk.deepest = this;
    } else {
      for (int32_t n = 0; n < int32_t(weight); ++n)
        updateDistributions(*features, values, walk.found.data());
    }
  }
  bool leaf = !_childrenT || prunedByAlgorithm;
  TreeNode* next = nullptr;
  if (!leaf) {
    int way;
    if (usePredicate && features && names && document) {
      way = routeByPredicate(values, *features, *names, valid, *document, walk.exact);
      leaf = way != 0 && way != 1;
    } else {
      way = routeBySplit(values, valid);
      if (way == 2) {
        if (_childrenT[0] || _childrenT[1]) {
          // A missing split value: the record goes down both sides, its weight shared from the
          // second level of missing values on.
          const double first = weight < 2 ? weight : weight / 2, second = weight < 2 ? 0.0 : weight / 2;
          if (_childrenT[0])
            _childrenT[0]->descend(values, classIndex, first, false, features, names, updateCounts, valid, document,
                                   walk);
          if (_childrenT[1])
            _childrenT[1]->descend(values, classIndex, second, false, features, names, updateCounts, valid,
                                   document, walk);
          return;
        }
        leaf = true;
      }
    }
    if (!leaf) {
      next = way >= 0 && way < _numChildren ? _childrenT[way] : nullptr;
      leaf = next == nullptr;
    }
  }
  if (!leaf) {
    next->descend(values, classIndex, weight, usePredicate, features, names, updateCounts, valid, document, walk);
    return;
  }
  // Whole counts add up exactly in a double, as they did in an integer.
  const int32_t classes = std::min(numberOfClasses, int32_t(walk.reached.size()));
  for (int32_t i = 0; i < classes; ++i)
    walk.reached[size_t(i)] += kernelGlobal->useMode == 0 ? double(classCounts[i]) : secondClassCounts[i];
  walk.predicted = walk.predicted == 3.4028235e38f ? label : (walk.predicted + label) / 2;
}

double TreeNode::classifyRecord(short& status, int32_t classIndex, const float* values, bool usePredicate,
                                const VEKDTreeFeatureArray* features, FeatureDOMList* names, bool updateCounts,
                                const char* valid, const VEKDOMDocument* document, TreeRecordResult* result,
                                bool deferDistributions, const double* exactValues) {
  status = 0;
  Descent walk;
  walk.exact = exactValues;
  // The counts borrow the result's storage for the descent and give it back however this returns:
  // a caller classifying row after row allocates them once.
  struct Borrow {
    std::vector<double>* owner;
    std::vector<double>& counts;
    ~Borrow() {
      if (owner)
        owner->swap(counts);
    }
  } borrow{result ? &result->reachedCounts : nullptr, walk.reached};
  if (borrow.owner)
    borrow.owner->swap(walk.reached);
  walk.reached.assign(size_t(numberOfClasses > 0 ? numberOfClasses : 0), 0.0);
  if (kernelGlobal->distributions && features)
    walk.found.resize(size_t(classFieldIndex + 1));
  // Without the class in the record a node counts it in the row of its own label: no node can
  // stand for the others then.
  walk.defer = deferDistributions && kernelGlobal->classLast;
  descend(values, classIndex, 1.0, usePredicate, features, names, updateCounts, valid, document, walk);
  if (walk.deepest)
    walk.deepest->updateDistributions(*features, values, walk.found.data());
  const std::vector<double>& reached = walk.reached;
  const float predicted = walk.predicted;
  const bool classPresentInRecord = kernelGlobal->classLast != 0;
  if (numericClass()) {
    // The predicted value is the tree's answer; a descent that reached no leaf has none.
    if (result) {
      result->predictsValue = true;
      result->confidence = 0.0;
      if (predicted == 3.4028235e38f)
        result->predictedClass.clear();
      else
        valueText(predicted, result->predictedClass);
    }
    if (!classPresentInRecord)
      return 0.0;
    const double d = double(values[classIndex]) - predicted;
    kernelGlobal->sum1 += d;
    kernelGlobal->sum2 += static_cast<float>(d * d);
    return d * d;
  }
  int32_t predictedClass = 0;
  const int32_t scored = treeCategoryIndex(predicted);
  if (kernelGlobal->confidenceClassFlag) {
    predictedClass = kernelGlobal->confidenceClassIndex;
  } else if (usePredicate && document && predicted != 3.4028235e38f && scored >= 0 && scored < numberOfClasses) {
    // A foreign tree's row ends at one node, whose score is the prediction, whatever class its
    // counts favour.
    predictedClass = scored;
  } else {
    double best = 2147483647.0;
    for (int32_t i = 0; i < numberOfClasses; ++i) {
      double c = 0.0;
      for (int32_t j = 0; j < numberOfClasses; ++j)
        if (j != i)
          c += reached[size_t(j)] * cost(j, i);
      if (c < best) {
        best = c;
        predictedClass = i;
      }
    }
  }
  double confidence = 0.0;
  if (kernelGlobal->confidence) {
    double total = 0.0;
    for (double r : reached)
      total += r;
    if (total > 0.0 && predictedClass >= 0 && predictedClass < numberOfClasses)
      confidence = reached[size_t(predictedClass)] / total;
  }
  const int32_t actual = classPresentInRecord ? treeCategoryIndex(values[classIndex]) : -1;
  if (classPresentInRecord && kernelGlobal->testResult)
    kernelGlobal->testResult->updatePrediction(actual, predictedClass);
  if (result) {
    result->confidence = confidence;
    result->predictedClass.clear();
    if (features && classIndex >= 0 && classIndex < features->size() && (*features)[classIndex] &&
        treeCategoricalType((*features)[classIndex]->type())) {
      const char* name =
          static_cast<const VEKDTreeCategFtr*>((*features)[classIndex])->categoryTable().lookup(predictedClass);
      if (name)
        result->predictedClass.assign(name);
    }
  }
  if (!classPresentInRecord)
    return 0.0;
  if (actual >= 0 && actual < numberOfClasses && predictedClass < numberOfClasses)
    return cost(actual, predictedClass);
  return actual != predictedClass ? 1.0 : 0.0;
}

// ---- field distributions ------------------------------------------------------------------------

bool TreeNode::buildDistributions(const VEKDTreeFeatureArray& features) {
  if (!kernelGlobal->distributions)
    return true;
  deleteDistr();
  // Rows and fields as the model node deletes and writes them: classes + 1 rows of classFieldIndex
  // + 1 distributions, none of them null (a field of another type gets an empty distribution).
  const int32_t rows = numberOfClasses + 1, fields = classFieldIndex + 1;
  fieldDistributions = new VEKDTreeDistribution**[size_t(rows)]();
  for (int32_t r = 0; r < rows; ++r) {
    fieldDistributions[r] = new VEKDTreeDistribution*[size_t(fields)]();
    for (int32_t f = 0; f < fields; ++f) {
      const VEKDTreeFeature* feature = f < features.size() ? features[f] : nullptr;
      if (feature && treeCategoricalType(feature->type()))
        fieldDistributions[r][f] = new VEKDTreeDistribution(static_cast<const VEKDTreeCategFtr*>(feature)->size());
      else if (feature && treeNumericType(feature->type()))
        fieldDistributions[r][f] = new VEKDTreeContDistribution(float(feature->mmax()), float(feature->mmin()), 10);
      else
        fieldDistributions[r][f] = new VEKDTreeDistribution(0);
      if (kernelGlobal->warnMemoryExceeded()) {
        deleteDistr();
        return false;
      }
    }
  }
  if (prunedByAlgorithm || !_childrenT)
    return true;
  for (int32_t i = 0; i < _numChildren; ++i)
    if (_childrenT[i] && !_childrenT[i]->buildDistributions(features))
      return false;
  return true;
}

void TreeNode::updateDistributions(const VEKDTreeFeatureArray& features, const float* values, FoundBucket* found) {
  if (!fieldDistributions)
    return;
  int32_t row = 1;
  if (!numericClass())
    row = 1 + (kernelGlobal->classLast ? treeCategoryIndex(values[classFieldIndex]) : treeCategoryIndex(label));
  const bool classRow = row >= 1 && row <= numberOfClasses;
  for (int32_t f = 0; f <= classFieldIndex; ++f) {
    const VEKDTreeFeature* feature = f < features.size() ? features[f] : nullptr;
    if (!feature)
      continue;
    // Without the class in the record, the class position holds the node's label.
    const float value = f == classFieldIndex && !kernelGlobal->classLast ? label : values[f];
    for (int32_t r : {0, row}) {
      if (r != 0 && !classRow)
        break;
      VEKDTreeDistribution* d = fieldDistributions[r][f];
      if (treeCategoricalType(feature->type())) {
        d->addElem(treeCategoryIndex(value));
      } else if (treeNumericType(feature->type())) {
        auto* continuous = static_cast<VEKDTreeContDistribution*>(d);
        // The node's label stands in for a missing class: it changes from node to node.
        if (!found || (f == classFieldIndex && !kernelGlobal->classLast)) {
          continuous->addElem(value);
          continue;
        }
        FoundBucket& known = found[f];
        if (!known.by || !continuous->sameBuckets(*known.by))
          known = {continuous, continuous->bucketOf(value)};
        continuous->addElem(value, known.bucket);
      }
    }
  }
}

void TreeNode::gatherDistributions() {
  if (!fieldDistributions || prunedByAlgorithm || !_childrenT)
    return;
  for (int32_t i = 0; i < _numChildren; ++i) {
    TreeNode* child = _childrenT[i];
    if (!child || !child->fieldDistributions)
      continue;
    child->gatherDistributions();
    for (int32_t r = 0; r <= numberOfClasses && r <= child->numberOfClasses; ++r)
      for (int32_t f = 0; f <= classFieldIndex && f <= child->classFieldIndex; ++f)
        fieldDistributions[r][f]->add(*child->fieldDistributions[r][f]);
  }
}

// ---- passes after growing ------------------------------------------------------------------------

void TreeNode::collapseTrivialSplits() {
  if (!_childrenT)
    return;
  for (int32_t i = 0; i < _numChildren; ++i) {
    TreeNode* child = _childrenT[i];
    if (!child)
      continue;
    if (child->recordCount == recordCount) {
      deleteChildrenT();
      makeLeaf();
      label = computeLabel();
      return;
    }
    child->collapseTrivialSplits();
  }
}

void TreeNode::invertLargeSetSplits(const VEKDTreeFeatureArray& features) {
  if (!_childrenT)
    return;
  TreeNodeSplit* split = getSplit();
  if (split && split->set() && treeCategoricalType(split->ftrType()) && _numChildren == 2) {
    const int32_t attribute = split->ftrNum();
    const VEKDTreeFeature* tested = attribute >= 0 && attribute < features.size() ? features[attribute] : nullptr;
    const auto* feature = dynamic_cast<const VEKDTreeCategFtr*>(tested ? tested : &split->feature());
    const int32_t c = feature ? feature->size() : 0;
    const int32_t inSet = split->set()->size();
    if (c - inSet < inSet) {
      std::vector<char> member(static_cast<size_t>(c), 0);
      for (int32_t i = 0; i < inSet; ++i) {
        const int32_t k = split->set()->items[i];
        if (k >= 0 && k < c)
          member[static_cast<size_t>(k)] = 1;
      }
      std::vector<int32_t> complement;
      for (int32_t k = 0; k < c; ++k)
        if (!member[static_cast<size_t>(k)])
          complement.push_back(k);
      const VEKDTreeSet set(static_cast<int32_t>(complement.size()), complement.data());
      const bool wasTest = testIsSplit();
      auto* inverted = new TreeNodeSplit(split->feature(), set, split->measure);
      if (wasTest)
        test = inverted;
      setSplit(inverted);
      std::swap(_childrenT[0], _childrenT[1]);
      std::swap(_children[0], _children[1]);
    }
  }
  for (int32_t i = 0; i < _numChildren; ++i)
    if (_childrenT[i])
      _childrenT[i]->invertLargeSetSplits(features);
}

void TreeNode::setTestsFromSplits() {
  if (!_childrenT)
    return;
  if (getSplit() && !testIsSplit()) {
    VEKDTreeNodeCl::deleteSolution();
    _numChildren = 2;
    test = getSplit();
  }
  for (int32_t i = 0; i < _numChildren; ++i)
    if (_childrenT[i])
      _childrenT[i]->setTestsFromSplits();
}

void TreeNode::createSplitsFromTests() {
  if (!_childrenT)
    return;
  if (test && !testIsSplit())
    setSplit(TreeNodeSplit::fromTest(*test));
  for (int32_t i = 0; i < _numChildren; ++i)
    if (_childrenT[i])
      _childrenT[i]->createSplitsFromTests();
}

void TreeNode::collectCategoricalSets(TreeCategoricalSets& tables) {
  if (!_childrenT)
    return;
  const TreeNodeSplit* split = getSplit();
  if (split && split->set() && treeCategoricalType(split->ftrType()) && split->ftrNum() >= 0) {
    if (size_t(split->ftrNum()) >= tables.size())
      tables.resize(size_t(split->ftrNum()) + 1);
    std::vector<const VEKDTreeSet*>& list = tables[size_t(split->ftrNum())];
    if (std::find(list.begin(), list.end(), split->set()) == list.end())
      list.push_back(split->set());
  }
  for (int32_t i = 0; i < _numChildren; ++i)
    if (_childrenT[i])
      _childrenT[i]->collectCategoricalSets(tables);
}

std::vector<int32_t> TreeNode::categoricalSetCounts(int32_t featureCount) {
  TreeCategoricalSets tables(size_t(featureCount > 0 ? featureCount : 0));
  collectCategoricalSets(tables);
  std::vector<int32_t> counts(tables.size());
  for (size_t i = 0; i < tables.size(); ++i)
    counts[i] = static_cast<int32_t>(tables[i].size());
  return counts;
}

// ---- cost-based pruning ----------------------------------------------------------------------------

float TreeNode::leafMarkerCost() const {
  switch (kernelGlobal->pruningMode) {
  case 0: return 1.0f;
  case 1: return 2.0f;
  default: return 0.0f;
  }
}

float TreeNode::innerNodeCost(const int32_t* setCounts) {
  const float s = static_cast<float>(splitCodeLength(setCounts));
  switch (kernelGlobal->pruningMode) {
  case 0: return 1.0f + s;
  case 1: return 2.0f + s;
  case 3: return static_cast<float>(std::log(3.0)) + s;
  default: return 0.0f;
  }
}

float TreeNode::errorCost(float asLabel) const {
  double e = 0.0;
  if (numericClass()) {
    e = double(asLabel) * asLabel * recordCount + sumOfSquares - 2.0 * asLabel * sumOfValues;
  } else {
    const int32_t l = treeCategoryIndex(asLabel);
    for (int32_t i = 0; i < numberOfClasses; ++i)
      if (classPresent[i] && i != l)
        e += classCounts[i] * (l >= 0 && l < numberOfClasses ? cost(i, l) : 1.0);
  }
  const double factor = kernelGlobal->pruneFactor;
  return static_cast<float>(factor > 0.0 ? e / factor : e * 2147483648.0);
}

float TreeNode::pruneMDLFull(const int32_t* setCounts) {
  if (recordCount == 0)
    return 0.0f;
  if (parentT && parentT->recordCount == recordCount)
    return noSubtree;
  bool anyChild = false;
  for (int32_t i = 0; _childrenT && i < _numChildren; ++i)
    anyChild = anyChild || _childrenT[i];
  if (!anyChild || prunedByAlgorithm)
    return leafCost();
  float subtree = 0.0f;
  for (int32_t i = 0; i < _numChildren; ++i)
    if (_childrenT[i])
      subtree += _childrenT[i]->pruneMDLFull(setCounts);
  subtree += innerNodeCost(setCounts);
  const float leaf = leafCost();
  if (subtree < leaf)
    return subtree;
  prunedByAlgorithm = 1;
  return leaf;
}

void TreeNode::pruneMDLPartial(const int32_t* setCounts) { prunePartially(setCounts, true); }

void TreeNode::pruneMDLPartialNoLeaf(const int32_t* setCounts) { prunePartially(setCounts, false); }

void TreeNode::prunePartially(const int32_t* setCounts, bool leafChoice) {
  if (recordCount == 0) {
    pruningCost = 0.0f;
    return;
  }
  if (parentT && parentT->recordCount == recordCount) {
    pruningCost = noSubtree;
    return;
  }
  // With the leaf choice, children already dropped are not visited again.
  bool visited = false;
  for (int32_t i = 0; _childrenT && !prunedByAlgorithm && i < _numChildren; ++i) {
    if (_childrenT[i] && !(leafChoice && _childrenT[i]->prunedAway)) {
      _childrenT[i]->prunePartially(setCounts, leafChoice);
      visited = true;
    }
  }
  const float leaf = leafCost();
  if (!visited || _numChildren < 2 || !_childrenT[0] || !_childrenT[1]) {
    pruningCost = leaf;
    return;
  }
  const float inner = innerNodeCost(setCounts);
  const float both = inner + (_childrenT[0]->pruningCost + _childrenT[1]->pruningCost);
  const float keepSecond = inner + (_childrenT[1]->pruningCost + _childrenT[0]->parentErrorCost());
  const float keepFirst = inner + (_childrenT[0]->pruningCost + _childrenT[1]->parentErrorCost());
  const float m = std::min(both, std::min(keepSecond, keepFirst));
  // Ties favour the leaf, then dropping child 0, then dropping child 1, then keeping both.
  if (leafChoice && leaf <= m) {
    prunedByAlgorithm = 1;
    pruningCost = leaf;
  } else if (m == keepSecond) {
    _childrenT[0]->prunedAway = 1;
    pruningCost = keepSecond;
  } else if (m == keepFirst) {
    _childrenT[1]->prunedAway = 1;
    pruningCost = keepFirst;
  } else {
    pruningCost = both;
  }
}

void TreeNode::applyPrunedChildren() {
  if (!_childrenT || prunedByAlgorithm)
    return;
  for (int32_t i = 0; i < _numChildren; ++i) {
    TreeNode* child = _childrenT[i];
    if (!child)
      continue;
    if (child->prunedAway) {
      child->prunedAway = 0;
      child->label = label;
      child->prunedByAlgorithm = 1;
    } else {
      child->applyPrunedChildren();
    }
  }
}

void TreeNode::pruneByDescriptionLength(const int32_t* setCounts) {
  switch (kernelGlobal->pruningMode) {
  case 0:
    pruneMDLFull(setCounts);
    break;
  case 1:
    pruneMDLPartial(setCounts);
    applyPrunedChildren();
    break;
  case 2:
    kernelGlobal->pruningMode = 0;
    pruneMDLFull(setCounts);
    kernelGlobal->pruningMode = 3;
    pruneMDLPartialNoLeaf(setCounts);
    applyPrunedChildren();
    break;
  default:
    break;
  }
}

// ---- pruning by size, depth and accuracy ------------------------------------------------------------

void TreeNode::pruneBySize() {
  pruneWhere([](const TreeNode& n) { return n.recordCount < n.kernelGlobal->pruneSize; });
}

void TreeNode::pruneByDepth() {
  pruneWhere([](const TreeNode& n) { return n.depth == n.kernelGlobal->pruneDepth; });
}

void TreeNode::pruneByAccuracy() {
  if (numericClass())
    return;
  pruneWhere([](const TreeNode& n) {
    const int32_t k = treeCategoryIndex(n.label);
    const int32_t labelCount = k >= 0 && k < n.numberOfClasses ? n.classCounts[k] : 0;
    return double(labelCount) >= double(n.recordCount) * n.kernelGlobal->accuracy;
  });
}

template <class Cut>
void TreeNode::pruneWhere(const Cut& cut) {
  if (!_childrenT || prunedByAlgorithm)
    return;
  if (cut(*this)) {
    prunedByAlgorithm = 1;
    return;
  }
  for (int32_t i = 0; i < _numChildren; ++i)
    if (_childrenT[i])
      _childrenT[i]->pruneWhere(cut);
}
