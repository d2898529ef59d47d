// The tree model node: construction and deletion with their trace lines, the counts of nodes and
// leaves, the node error, the marking of tested features, the node blocks of the tree text file,
// the rule listing and the descent of a record through the model's own tests.
#include "kernels/tree/tree_node_cl.h"

#include <cstring>
#include <memory>
#include <ostream>
#include <sstream>

#include "common/trace.h"

namespace {

// The trace of the node's life cycle goes out at level 4 when the kernel component is traced. Asked
// for every node deleted: without a trace that deep it costs a load, not the process lock.
std::shared_ptr<VEKTrace> nodeTrace() { return VEKTrace::activeFor(4, VEK_COMP_KERNEL); }

// Tracing is best effort: a line that cannot be made (no memory for its text) is left out, never
// thrown, as lines are written from destructors too.
template <class... Parts>
void traceLine(const std::shared_ptr<VEKTrace>& trace, const Parts&... parts) noexcept {
  try {
    std::ostringstream text;
    (text << ... << parts);
    trace->trace(text.str().c_str(), VEK_COMP_KERNEL, 4);
  } catch (...) {
  }
}

} // namespace

VEKDTreeNodeCl::VEKDTreeNodeCl(int numberOfClasses, int classFieldIndex, VEKDTreeGlobal* global)
    : numberOfClasses(numberOfClasses > 0 ? numberOfClasses : 0), classFieldIndex(classFieldIndex), global(global) {
  const int32_t n = this->numberOfClasses > 0 ? this->numberOfClasses : 1;
  // All three are had before any is kept: a constructor that throws runs no destructor.
  auto counts = std::make_unique<int32_t[]>(size_t(n));
  auto secondCounts = std::make_unique<double[]>(size_t(n));
  auto present = std::make_unique<char[]>(size_t(n));
  classCounts = counts.release();
  secondClassCounts = secondCounts.release();
  classPresent = present.release();
}

VEKDTreeNodeCl::~VEKDTreeNodeCl() {
  std::shared_ptr<VEKTrace> trace = nodeTrace();
  if (trace)
    traceLine(trace, "VEKDTreeNodeCl::~VEKDTreeNodeCl() begin : ", static_cast<const void*>(this));
  deleteChildren();
  // The test belongs to this node whatever a derived class's deleteSolution does.
  VEKDTreeNodeCl::deleteSolution();
  deleteDistr();
  delete[] classCounts;
  delete[] secondClassCounts;
  delete[] classPresent;
  if (trace)
    traceLine(trace, "VEKDTreeNodeCl::~VEKDTreeNodeCl() end   : ", static_cast<const void*>(this));
  predicate = nullptr;
}

void VEKDTreeNodeCl::deleteChildren() {
  if (!_children)
    return;
  std::shared_ptr<VEKTrace> trace = nodeTrace();
  if (trace)
    traceLine(trace, "VEKDTreeNodeCl::deleteChildren() begin _numChildren: ", _numChildren);
  for (int32_t i = 0; i < _numChildren; ++i) {
    if (!_children[i])
      continue;
    if (trace)
      traceLine(trace, "VEKDTreeNodeCl::deleteChildren() delete _children[", i, "]: ",
                static_cast<const void*>(_children[i]));
    delete _children[i];
  }
  delete[] _children;
  _children = nullptr;
  _numChildren = 0;
  if (trace)
    traceLine(trace, "VEKDTreeNodeCl::deleteChildren() end   _numChildren: ", _numChildren);
}

void VEKDTreeNodeCl::deleteSolution() {
  delete test;
  test = nullptr;
  _numChildren = 0;
}

void VEKDTreeNodeCl::deleteDistr() {
  if (!fieldDistributions)
    return;
  bool stop = false;
  for (int32_t row = 0; row <= numberOfClasses && !stop; ++row) {
    VEKDTreeDistribution** distributions = fieldDistributions[row];
    if (!distributions)
      break;
    for (int32_t f = 0; f <= classFieldIndex; ++f) {
      if (!distributions[f]) {
        stop = true;
        break;
      }
      delete distributions[f];
    }
    delete[] distributions;
  }
  delete[] fieldDistributions;
  fieldDistributions = nullptr;
}

void VEKDTreeNodeCl::makeChildren() {
  _numChildren = 2;
  _children = new VEKDTreeNodeCl*[2]();
}

// ---- counts and errors ------------------------------------------------------------------------------

int VEKDTreeNodeCl::countLeaves() const {
  if (!_children)
    return 1;
  int n = 0;
  for (int32_t i = 0; i < _numChildren; ++i)
    if (_children[i])
      n += _children[i]->countLeaves();
  return n;
}

int VEKDTreeNodeCl::countNodes() const {
  if (!_children)
    return 0;
  int n = 1;
  for (int32_t i = 0; i < _numChildren; ++i)
    if (_children[i])
      n += _children[i]->countNodes();
  return n;
}

long double VEKDTreeNodeCl::nodeError() const {
  if (global && global->classification) {
    const int32_t c = static_cast<int32_t>(label);
    const int32_t correct = c >= 0 && c < numberOfClasses ? classCounts[c] : 0;
    return static_cast<long double>(recordCount) - correct;
  }
  const long double l = label;
  return l * (recordCount * l) + sumOfSquares - l * 2 * sumOfValues;
}

void VEKDTreeNodeCl::markTestedFeatures(char* flags) const {
  if (prunedByAlgorithm || !_children)
    return;
  if (test && test->ftrNum() >= 0)
    flags[test->ftrNum()] = 1;
  for (int32_t i = 0; i < _numChildren; ++i)
    if (_children[i])
      _children[i]->markTestedFeatures(flags);
}

// ---- text listings ----------------------------------------------------------------------------------

const char* VEKDTreeNodeCl::classLabel(const VEKDTreeFeatureArray& features, float value) const {
  const auto* classFeature = dynamic_cast<const VEKDTreeCategFtr*>(features[classFieldIndex]);
  const char* text = classFeature ? classFeature->categoryTable().lookup(static_cast<int32_t>(value)) : nullptr;
  return text ? text : "";
}

void VEKDTreeNodeCl::print(const VEKDTreeFeatureArray& features, std::ostream& out) const {
  if (prunedAway)
    return;
  const bool categorical = global && global->classification;
  if (categorical)
    out << classLabel(features, label) << '\n';
  else
    out << label << '\n';
  out << "points " << recordCount << " error " << static_cast<float>(nodeError());
  if (!categorical) {
    out << " sum " << sumOfValues << " sqSum " << sumOfSquares;
  } else if (!global || global->useMode != 2) {
    out << " distribution ";
    for (int32_t i = 0; i < numberOfClasses; ++i)
      out << classCounts[i] << ' ';
  }
  out << " children ";
  if (_children) {
    int held = 0;
    for (int32_t i = 0; i < _numChildren; ++i)
      held += _children[i] != nullptr;
    out << held;
  } else {
    out << "0 ";
  }
  if (test) {
    out << " test ";
    test->print(out);
  } else {
    out << '\n';
  }
  for (int32_t i = 0; _children && i < _numChildren; ++i)
    if (_children[i])
      _children[i]->print(features, out);
}

void VEKDTreeNodeCl::printRuleConditions(std::ostream& out, bool onFirstChildPath) const {
  if (parent)
    parent->printRuleConditions(out, parent->_children && parent->_children[0] == this);
  if (test) {
    out << (parent ? "\tand " : "\tIf ");
    test->print2(out, onFirstChildPath);
  }
}

void VEKDTreeNodeCl::printRules(const VEKDTreeFeatureArray& features, std::ostream& out) const {
  if (_children) {
    for (int32_t i = 0; i < _numChildren; ++i)
      if (_children[i])
        _children[i]->printRules(features, out);
    return;
  }
  printRuleConditions(out, true);
  out << (parent ? "\tthen " : "\tlabel = ");
  if (global && global->classification)
    out << classLabel(features, label);
  else
    out << label;
  out << '\n' << '\n';
}

// ---- classification -----------------------------------------------------------------------------------

const VEKDTreeNodeCl* VEKDTreeNodeCl::route(const float* values) const {
  const VEKDTreeNodeCl* node = this;
  while (node->_children && node->_numChildren >= 2 && node->test) {
    const VEKDTreeTestCondition& t = *node->test;
    const float v = values[t.ftrNum()];
    const bool first = t.set() ? t.inSet(static_cast<int32_t>(v)) : v < t.threshold();
    node = node->_children[first ? 0 : 1];
  }
  return node;
}
