// Writing a decision-tree model into the TreeModel of its classification result's PMML document:
// the extension with the confusion and cost matrices, the mining schema (tested inputs active, the
// others supplementary, the class predicted), the statistics of the root, and the node tree with
// each first child stating its parent's test. A pruned subtree is kept inside an extension.
#include <cmath>
#include <string>

#include "common/string.h"
#include "common/xml_ostream.h"
#include "kernels/tree/tree_classifier.h"

namespace {

// An int Array of the counts of a distribution, each preceded by one blank.
void writeCountArray(VEKUXMLostream& out, const VEKDTreeDistribution* d) {
  const int32_t n = d ? d->classes() : 0;
  out.startElem("Array");
  out.writeAttr("type", "int");
  out.writeAttr("n", static_cast<long>(n));
  std::string content;
  for (int32_t i = 0; i < n; ++i)
    content += " " + std::to_string(d->countOf(i));
  out.writePCDATA(content.c_str());
  out.endElem("Array");
}

// Writes a Counts element that carries just the total. The per-class partitions pass the class's
// count, the other callers the record count of the node.
void writeEmptyCounts(VEKUXMLostream& out, long total) {
  out.startElem("Counts");
  out.writeAttr("totalFreq", total);
  out.closeElemEmpty("Counts");
}

// The cast gives null both for a missing distribution and for one that is not continuous. In
// either case mean, minimum and maximum are written as 0, so the element is complete even without
// data.
void writeNumericInfo(VEKUXMLostream& out, const VEKDTreeDistribution* d) {
  const auto* c = dynamic_cast<const VEKDTreeContDistribution*>(d);
  out.startElem("NumericInfo");
  out.writeAttr("mean", c ? c->avg() : 0.0);
  out.writeAttr("minimum", c ? static_cast<double>(c->mmin()) : 0.0);
  out.writeAttr("maximum", c ? static_cast<double>(c->mmax()) : 0.0);
  out.closeElemEmpty("NumericInfo");
}

// Type codes 0 and 3 get NumericInfo and, in the root statistics, ten intervals. Codes 1 and 2 are
// written as DiscrStats there.
bool numericType(VEKFTRTYPE t) { return t == 0 || t == 3; }

// Never returns null: a missing table or an index without an entry gives the empty text, so
// callers can pass the result straight on as an attribute.
const char* labelOf(const VEKDTreeHashTable* table, int32_t index) {
  const char* text = table ? table->lookup(index) : nullptr;
  return text ? text : "";
}

} // namespace

// ---- classifier parts -------------------------------------------------------------------------------

short VEKDTreeClassifier::writeExtensionXML(VEKUXMLostream& out) const {
  // Returns before any element is started, so a model with neither a test result nor stated costs
  // gets no empty Extension.
  if (!global || (!global->testResult && !global->costsGiven))
    return 0;
  out.startElem("Extension");
  out.startElem("X-TreeModelExtension");
  // rc stays 0 when there is no test result, which lets the cost matrix be written on its own. A
  // negative code from the first matrix skips the second.
  short rc = global->testResult ? writeConfusionMatrixXML(out) : 0;
  if (rc >= 0 && global->costsGiven)
    rc = writeCostMatrixXML(out);
  if (rc < 0)
    return rc;
  out.endElem("X-TreeModelExtension");
  out.endElem("Extension");
  return static_cast<short>(out.getStatus());
}

// Dereferences global and its testResult unchecked; writeExtensionXML calls it only after testing
// both. Row i of the matrix becomes one Array holding the counts (i, 0) to (i, n - 1).
short VEKDTreeClassifier::writeConfusionMatrixXML(VEKUXMLostream& out) const {
  const VEKDClassificationResult& result = *global->testResult;
  const long n = result.getNumberOfLabels();
  out.startElem("X-ConfusionMatrix");
  out.startElem("Matrix");
  for (long i = 0; i < n; ++i) {
    out.startElem("Array");
    out.writeAttr("type", "int");
    out.writeAttr("n", n);
    std::string content;
    for (long j = 0; j < n; ++j)
      content += " " + std::to_string(result.getConfusionCount(i, j));
    out.writePCDATA(content.c_str());
    out.endElem("Array");
  }
  out.endElem("Matrix");
  out.endElem("X-ConfusionMatrix");
  return static_cast<short>(out.getStatus());
}

short VEKDTreeClassifier::writeCostMatrixXML(VEKUXMLostream& out) const {
  const VEKDTreeMatrix* stated = global->statedCostMatrix;
  // Takes the smallest of class count, rows and columns, so val is never asked for a cell outside
  // the stated matrix. Without a stated matrix n is 0 and the Matrix element has no rows.
  const int32_t n = stated ? std::min(numberOfClasses, std::min(stated->rows(), stated->columns())) : 0;
  out.startElem("X-CostMatrix");
  out.startElem("Matrix");
  for (int32_t i = 0; i < n; ++i) {
    out.startElem("Array");
    out.writeAttr("type", "real");
    out.writeAttr("n", static_cast<long>(numberOfClasses));
    for (int32_t j = 0; j < n; ++j) {
      out.writePCDATA(" ");
      out.writePCDATA(stated->val(i, j));
    }
    out.endElem("Array");
  }
  out.endElem("Matrix");
  out.endElem("X-CostMatrix");
  return static_cast<short>(out.getStatus());
}

short VEKDTreeClassifier::writeMiningSchemaXML(VEKUXMLostream& out) const {
  out.startElem("MiningSchema");
  // Pass 0 writes the active fields and pass 1 the supplementary ones, each in feature order. With
  // A and C active and B not, the order is A, C, B.
  for (int pass = 0; pass < 2; ++pass)
    for (int32_t i = 0; features && i < numberOfInputFeatures; ++i) {
      const VEKDTreeFeature* feature = (*features)[i];
      const int32_t number = feature->featureNumber();
      // The flags are indexed by the feature's own number, not by its position i, hence the range
      // check before the access. Without flags every input is supplementary.
      const bool active = activeFields && number >= 0 && number <= numberOfInputFeatures && activeFields[number];
      if (active != (pass == 0))
        continue;
      out.startElem("MiningField");
      out.writeAttr("usageType", active ? "active" : "supplementary");
      out.writeAttr("name", feature->name().c_str());
      out.closeElemEmpty("MiningField");
    }
  // The class field sits directly behind the inputs, at index numberOfInputFeatures. The test
  // keeps that access inside the array when there is no such feature.
  if (features && numberOfInputFeatures < features->size()) {
    out.startElem("MiningField");
    out.writeAttr("usageType", "predicted");
    out.writeAttr("name", (*features)[numberOfInputFeatures]->name().c_str());
    out.closeElemEmpty("MiningField");
  }
  out.endElem("MiningSchema");
  return static_cast<short>(out.getStatus());
}

short VEKDTreeClassifier::writeModelStatsXML(VEKUXMLostream& out) const {
  return root ? root->writeModelStatsXML(out, *this) : 0;
}

short VEKDTreeClassifier::writeNodesXML(VEKUXMLostream& out) const {
  // The root is written as a non-first child, so it states True, and its id "1" is the prefix of
  // all other ids. Unlike the statistics, which are simply left out, a missing root is an error
  // here: -2.
  return root ? root->writeNodeXML(out, 0, 0, "1", *this) : -2;
}

// ---- node parts -----------------------------------------------------------------------------------------

short VEKDTreeNodeCl::writeModelStatsXML(VEKUXMLostream& out, const VEKDTreeClassifier& classifier) const {
  // Row 0 of fieldDistributions describes all records of the node and row c + 1 those of class c.
  // The field loops run up to and including classFieldIndex, so the class field gets statistics
  // too.
  if (!fieldDistributions || !classifier.features)
    return 0;
  const VEKDTreeFeatureArray& features = *classifier.features;
  const VEKDTreeHashTable* classes = classifier.getCategoryTable(classFieldIndex);
  out.startElem("ModelStats");
  out.startElem("Extension");
  for (int32_t c = 0; c < numberOfClasses; ++c) {
    out.startElem("Partition");
    out.writeAttr("name", labelOf(classes, c));
    out.writeAttr("size", static_cast<long>(classCounts[c]));
    for (int32_t f = 0; f <= classFieldIndex; ++f) {
      // A missing row is passed on as null, which the helpers turn into zeros and an empty Array.
      const VEKDTreeDistribution* d = fieldDistributions[c + 1] ? fieldDistributions[c + 1][f] : nullptr;
      out.startElem("PartitionFieldStats");
      out.writeAttr("field", features[f]->name().c_str());
      writeEmptyCounts(out, classCounts[c]);
      if (numericType(features[f]->type()))
        writeNumericInfo(out, d);
      writeCountArray(out, d);
      out.endElem("PartitionFieldStats");
    }
    out.endElem("Partition");
  }
  out.endElem("Extension");
  for (int32_t f = 0; f <= classFieldIndex; ++f) {
    const VEKDTreeDistribution* d = fieldDistributions[0] ? fieldDistributions[0][f] : nullptr;
    const VEKFTRTYPE type = features[f]->type();
    out.startElem("UnivariateStats");
    out.writeAttr("field", features[f]->name().c_str());
    writeEmptyCounts(out, recordCount);
    if (type == 1 || type == 2) {
      out.startElem("DiscrStats");
      writeCountArray(out, d);
      out.endElem("DiscrStats");
    } else if (numericType(type)) {
      writeNumericInfo(out, d);
      const auto* c = dynamic_cast<const VEKDTreeContDistribution*>(d);
      const float minimum = c ? c->mmin() : 0.0f;
      const float maximum = c ? c->mmax() : 0.0f;
      // Splits the range into ten equal intervals: a minimum of 20 and a maximum of 70 give a
      // width of 5, so 20 to 25, 25 to 30 and so on up to 70. Without a continuous distribution
      // all margins are 0.
      const float width = (maximum - minimum) * 0.1f;
      out.startElem("ContStats");
      float left = minimum;
      for (int i = 0; i < 10; ++i) {
        const float right = left + width;
        out.startElem("Interval");
        out.writeAttr("closure", "openClosed");
        out.writeAttr("leftMargin", static_cast<double>(left));
        out.writeAttr("rightMargin", static_cast<double>(right));
        out.closeElemEmpty("Interval");
        // Reusing the right margin as the next left one leaves no gap between neighbours, whatever
        // the rounding.
        left = right;
      }
      writeCountArray(out, d);
      out.endElem("ContStats");
    } else {
      writeCountArray(out, d);
    }
    out.endElem("UnivariateStats");
  }
  out.endElem("ModelStats");
  return static_cast<short>(out.getStatus());
}

// Writes the node and then, recursively, its children. The partition comes first, then the
// predicate, the score distribution and the child nodes. A negative code ends the recursion at
// once and leaves the started elements open.
short VEKDTreeNodeCl::writeNodeXML(VEKUXMLostream& out, int isFirstChild, int insidePruned, const char* nodeId,
                                   const VEKDTreeClassifier& classifier) const {
  // True only for the topmost node of a pruned subtree. Its descendants receive insidePruned, so
  // the subtree is marked and wrapped once, not at each level.
  const bool prunedHere = prunedByAlgorithm && !insidePruned;
  const VEKDTreeHashTable* classes = classifier.getCategoryTable(classFieldIndex);
  out.startElem("Node");
  if (classes)
    out.writeAttr("score", labelOf(classes, static_cast<int32_t>(label)));
  else
    out.writeAttr("score", static_cast<double>(label));
  if (prunedHere)
    out.writeAttr("x-prunedByAlgorithm", "yes");
  out.writeAttr("recordCount", VEKString::fromInt(recordCount).c_str());
  short rc = writeNodePartitionXML(out, nodeId, classifier);
  // Only the first child states a test; its sibling states True. PMML takes the first child whose
  // predicate holds, so the sibling acts as the "otherwise" branch and must come second.
  if (rc >= 0)
    rc = isFirstChild ? writePredicateXML(out, classifier) : 0;
  if (rc >= 0 && !isFirstChild) {
    out.startElem("True");
    out.closeElemEmpty("True");
  }
  if (rc >= 0)
    rc = writeScoreDistributionXML(out, classifier);
  if (rc < 0)
    return rc;
  // The extension opens after the node's own score and distribution, so just the children are
  // inside it and a reader that skips extensions sees a leaf.
  if (prunedHere) {
    out.startElem("Extension");
    out.writeAttr("name", "prunedNodes");
  }
  const int inside = insidePruned || prunedHere ? 1 : 0;
  for (int32_t slot = 0; _children && slot < _numChildren; ++slot) {
    if (!_children[slot])
      continue;
    // The id follows the slot, not the number of children written: below "1.2", slot 0 is "1.2.1"
    // and the next "1.2.2", even if slot 0 is empty.
    const std::string id = std::string(nodeId) + (slot == 0 ? ".1" : ".2");
    rc = _children[slot]->writeNodeXML(out, slot == 0, inside, id.c_str(), classifier);
    if (rc < 0)
      return rc;
  }
  if (prunedHere)
    out.endElem("Extension");
  out.endElem("Node");
  return static_cast<short>(out.getStatus());
}

short VEKDTreeNodeCl::writeNodePartitionXML(VEKUXMLostream& out, const char* nodeId,
                                            const VEKDTreeClassifier& classifier) const {
  if (!fieldDistributions || !classifier.features)
    return 0;
  const VEKDTreeFeatureArray& features = *classifier.features;
  out.startElem("Extension");
  out.startElem("Partition");
  // The partition bears the node's id, which ties these field counts to the node's place in the
  // tree.
  out.writeAttr("name", nodeId);
  out.writeAttr("size", static_cast<long>(recordCount));
  for (int32_t f = 0; f <= classFieldIndex; ++f) {
    out.startElem("PartitionFieldStats");
    out.writeAttr("field", features[f]->name().c_str());
    writeEmptyCounts(out, recordCount);
    writeCountArray(out, fieldDistributions[0] ? fieldDistributions[0][f] : nullptr);
    out.endElem("PartitionFieldStats");
  }
  out.endElem("Partition");
  out.endElem("Extension");
  return static_cast<short>(out.getStatus());
}

short VEKDTreeNodeCl::writePredicateXML(VEKUXMLostream& out, const VEKDTreeClassifier&) const {
  // The test belongs to the parent, since it decides which records reach this child. Without a
  // parent or a test nothing is written.
  const VEKDTreeTestCondition* t = parent ? parent->test : nullptr;
  if (!t)
    return 0;
  const char* field = t->feature().name().c_str();
  if (t->ftrType() == 1) {
    const VEKDTreeSet* set = t->set();
    const auto* categorical = dynamic_cast<const VEKDTreeCategFtr*>(&t->feature());
    const int32_t n = set ? set->size() : 0;
    // A set test becomes one equality per item, joined by "or". Two items give a CompoundPredicate
    // with two SimplePredicates; a single item is written bare.
    if (n > 1) {
      out.startElem("CompoundPredicate");
      out.writeAttr("booleanOperator", "or");
    }
    for (int32_t i = 0; i < n; ++i) {
      out.startElem("SimplePredicate");
      out.writeAttr("field", field);
      out.writeAttr("operator", "equal");
      out.writeAttr("value", labelOf(categorical ? &categorical->categoryTable() : nullptr, set->items[i]));
      out.closeElemEmpty("SimplePredicate");
    }
    if (n > 1)
      out.endElem("CompoundPredicate");
    return 0;
  }
  // Every other feature type is tested against a threshold: the first child takes the values
  // strictly below it.
  out.startElem("SimplePredicate");
  out.writeAttr("field", field);
  out.writeAttr("operator", "lessThan");
  out.writeAttr("value", static_cast<double>(t->threshold()));
  out.closeElemEmpty("SimplePredicate");
  return 0;
}

short VEKDTreeNodeCl::writeScoreDistributionXML(VEKUXMLostream& out, const VEKDTreeClassifier& classifier) const {
  if (numberOfClasses <= 1)
    return 0;
  const VEKDTreeHashTable* classes = classifier.getCategoryTable(classFieldIndex);
  const VEKDTreeMatrix* costs = global ? global->costMatrix : nullptr;
  // Costs are applied only if the matrix covers all classes, so val(j, i) below stays in range.
  // Otherwise the plain counts are written.
  const bool nonUnit = global && global->nonUnitCosts && costs && costs->rows() >= numberOfClasses &&
                       costs->columns() >= numberOfClasses;
  for (int32_t i = 0; i < numberOfClasses; ++i) {
    out.startElem("ScoreDistribution");
    if (nonUnit) {
      // Sums what predicting class i would cost at this node, leaving out the records of class i
      // itself. With counts 10 and 4, val(1, 0) = 3 and val(0, 1) = 1, class 0 gets 12 and class 1
      // gets 10. Negated to -12 and -10, the larger recordCount still marks the better class.
      double sum = 0.0;
      for (int32_t j = 0; j < numberOfClasses; ++j)
        if (j != i)
          sum += classCounts[j] * costs->val(j, i);
      // A zero sum is written 0, not -0.
      const double weighted = sum == 0.0 ? 0.0 : -sum;
      out.writeAttr("recordCount", VEKString::fromRealCDecimal(weighted, 0).c_str());
      // The true count is kept here because recordCount now holds the negated cost.
      out.writeAttr("x-recordCount", VEKString::fromInt(classCounts[i]).c_str());
    } else {
      out.writeAttr("recordCount", VEKString::fromInt(classCounts[i]).c_str());
    }
    out.writeAttr("value", labelOf(classes, i));
    out.closeElemEmpty("ScoreDistribution");
  }
  return 0;
}
