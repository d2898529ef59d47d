// The decision-tree model: its features from the settings of a run, the default cost matrices, the
// active flags, the test result and its error rate, the hand-over of the fields to the result, the
// tree text file, and the reader that lets a classification result hold a tree read from PMML.
#include "kernels/tree/tree_classifier.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>

#include "common/message.h"
#include "fields/numeric_field.h"
#include "results/pmml_import.h"

namespace {

// Turns the fields chosen for a run into an ordered feature array, with the class feature at index
// numberOfInputFeatures, where later code looks for the class labels. readSettings puts the class
// last in the global's field list, and buildFeatures relies on that order. The global carries
// state between steps: the data source, the run flags, the cost matrices and the test result,
// which createTestResult must have made before calculateErrorRate has anything to count. A second
// path, registered at program start, wraps a PMML document in a classifier with a global of its
// own and derives counts and flags from the tree read.
IString cutName(const char* name) {
  std::string text(name ? name : "");
  if (text.size() > VEKDTreeClassifier::maxFeatureNameLength)
    text.resize(VEKDTreeClassifier::maxFeatureNameLength);
  return IString(VEKString(text.c_str()));
}

// Binary fields take the category path too; any other type is treated as numeric.
bool isCategoricalType(VEK_FieldType t) { return t == VEK_FT_CATEGORICAL || t == VEK_FT_BINARY; }

// The tree of a classification result made from a PMML document: the classifier owns the global
// and keeps the document (the predicates of a foreign tree are elements of it). Its counts are the
// model's counts, so that writing it again states them.
short readTreeForResult(const VEKDOMDocument& document, std::unique_ptr<VEKDClassifierModel>& out) {
  auto global = std::make_unique<VEKDTreeGlobal>();
  global->useMode = 2;
  auto classifier = std::make_unique<VEKDTreeClassifier>(global.get());
  // The classifier already holds the raw pointer; moving the unique_ptr does not move the object,
  // so that pointer stays valid.
  classifier->ownGlobal = std::move(global);
  classifier->keptDocument = document;
  int hasScoreDistributions = 1;
  short rc = classifier->readTreeXML(document, hasScoreDistributions, 1);
  if (rc < 0)
    return rc;
  // Both steps walk the tree from root, so they must follow the read. out is set only after them,
  // so a failed read leaves the caller's pointer as it was and frees the classifier.
  classifier->takeModelCounts();
  classifier->markActiveFields();
  out = std::move(classifier);
  return 0;
}

// Every program that links the tree model can load tree models into classification results.
const bool registeredAtStart = (VEKDTreeClassifier::registerWithResult(), true);

} // namespace

void VEKDTreeClassifier::registerWithResult() { VEKDClassificationResult::registerTreeReader(&readTreeForResult); }

// Empty slots are skipped, and among features of equal name the lowest index wins.
int vekFindFeatureIndex(const VEKDTreeFeatureArray& features, const IString& name) {
  for (int32_t i = 0; i < features.size(); ++i)
    if (features[i] && std::strcmp(features[i]->name().c_str(), name.c_str()) == 0)
      return i;
  return -1;
}

VEKDTreeClassifier::VEKDTreeClassifier(VEKDTreeGlobal* global) : global(global) {}

VEKDTreeClassifier::~VEKDTreeClassifier() {
  // The nodes go first, in the destructor's body: ownGlobal is destroyed only after the body ends,
  // and nodes report to the global until they are deleted.
  delete root;
  root = nullptr;
  deleteFeatures();
  delete featureNames;
  delete[] activeFields;
}

// The array frees its buffer but not the features its slots point to, so each is deleted here.
// Resetting the pointer lets readSettings and the destructor both call this.
void VEKDTreeClassifier::deleteFeatures() {
  if (!features)
    return;
  for (int32_t i = 0; i < features->size(); ++i)
    delete (*features)[i];
  delete features;
  features = nullptr;
}

// ---- settings of a run ------------------------------------------------------------------------------

short VEKDTreeClassifier::readSettings() {
  const VEKDTreeParameterView* parameters = global ? global->parameters : nullptr;
  if (!parameters)
    return -2;
  // Only the low byte of validation counts here and in the other tests of it: 1 selects the
  // validation input, 0x100 would still select the training input.
  VEKDataInput* source = global->validation & 0xff ? parameters->getValidationInput() : parameters->getTrainingInput();
  global->dataInput = source;
  if (!source)
    return -2;
  short rc = source->open();
  if (rc < 0)
    return rc;
  const VEKArray<char*>* names = parameters->getInputFields();
  const char* className = parameters->getClassField();
  const long n = names ? names->count : 0;
  global->fieldList = std::make_unique<VEKArray<VEKField*>>(nullptr, n > 2 ? n : 2);
  VEKField* classField = nullptr;
  for (long i = 0; i < n; ++i) {
    VEKField* field = nullptr;
    // The parameter checks make every name a field of the source; one that is not gives no feature.
    if (!names->items[i] || !source->getFieldByName(names->items[i], field) || !field)
      continue;
    // The class is recognised by its alias and held back from the list, so that it can be added
    // after all inputs whatever its place among the names.
    if (className && std::strcmp(field->getAlias(), className) == 0)
      classField = field;
    else
      global->fieldList->add(field);
  }
  if (!classField)
    return VEKMsg::exception(-2, VEK_COMP_KERNEL, 8450);
  global->classField = classField;
  global->fieldList->add(classField);
  global->distributions = parameters->getProdDistributions();
  global->classLast = 1;
  global->settingsPending = 0;
  global->fieldCount = global->fieldList->count;
  // With the names A, B, C and class B the list is A, C, B: fieldCount is 3, numberOfInputFeatures
  // is 2, and index 2 is the class.
  numberOfInputFeatures = global->fieldCount - 1;
  global->useMode = parameters->getUseMode();
  // Mode 1 is a test run in any case, mode 0 only with validation data; any other mode leaves
  // testRun as it was.
  if (global->useMode == 1)
    global->testRun = 1;
  else if (global->useMode == 0)
    global->testRun = (global->validation & 0xff) ? 1 : 0;
  deleteFeatures();
  // There is room for every field, the class included, so the appends in buildFeatures need not
  // grow the array.
  features = new VEKDTreeFeatureArray(nullptr, global->fieldCount);
  return buildFeatures();
}

short VEKDTreeClassifier::buildFeatures() {
  const VEKArray<VEKField*>* fields = global->fieldList.get();
  const int32_t inputs = global->classLast ? global->fieldCount - 1 : global->fieldCount;
  for (int32_t i = 0; fields && i < inputs && i < fields->count; ++i) {
    const VEKField* field = fields->items[i];
    auto feature = vekTreeNewFeature(cutName(field->getName()), isCategoricalType(field->getFieldType()) ? 1 : 0);
    // The size before the append is the index the feature is about to get, so number and position
    // agree.
    feature->setFeatureNumber(features->size());
    feature->setSecondFeatureNumber(features->size());
    feature->setFactor(1.0f);
    if (appendFeature(std::move(feature)) < 0)
      return -2;
  }
  if (global->classLast && global->classField) {
    const bool categorical = isCategoricalType(global->classField->getFieldType());
    // The class field's type decides the kind of run; exactly one of the two flags is set.
    // createTestResult later makes no result when regression is set.
    global->classification = categorical ? 1 : 0;
    global->regression = categorical ? 0 : 1;
    // Types 2 and 3 mark a categorical and a numeric class, as 1 and 0 mark the inputs.
    return appendFeature(vekTreeNewFeature(cutName(global->classField->getName()), categorical ? 2 : 3));
  }
  return 0;
}

short VEKDTreeClassifier::appendFeature(std::unique_ptr<VEKDTreeFeature> feature) {
  if (features->append(feature.get()) < 0)
    return -2;
  feature.release(); // the features own it now
  return 0;
}

short VEKDTreeClassifier::readCostMatrix() {
  // numberOfClasses must be known by now; while it is not positive both matrices are 0 by 0.
  const int32_t n = numberOfClasses > 0 ? numberOfClasses : 0;
  auto costs = std::make_unique<VEKDTreeMatrix>(n, n);
  auto stated = std::make_unique<VEKDTreeMatrix>(n, n);
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < n; ++j)
      costs->val(i, j) = stated->val(i, j) = i == j ? 0.0 : 1.0;
  // Two separate matrices are needed because the cost adjustments can later give the same cell
  // different values in each.
  global->setCostMatrices(costs.release(), stated.release());
  return 0;
}

// ---- classification passes --------------------------------------------------------------------------

short VEKDTreeClassifier::markActiveFields() {
  delete[] activeFields;
  // One slot beyond the inputs leaves room for the class index, and the array has at least one
  // slot even without inputs.
  const int32_t n = numberOfInputFeatures + 1 > 0 ? numberOfInputFeatures + 1 : 1;
  // The parentheses zero the array, so inputs the tree does not test read 0, as all do when there
  // is no tree.
  activeFields = new char[n]();
  if (root)
    root->markTestedFeatures(activeFields);
  return 0;
}

short VEKDTreeClassifier::createTestResult() {
  // The old result goes before the regression check, so a numeric class leaves none behind and
  // calculateErrorRate returns without touching the rate.
  global->setTestResult(nullptr);
  if (global->regression)
    return 0;
  auto result = std::make_unique<VEKDClassificationResult>();
  // The class sits just after the inputs. Its labels are added in table order, so label i belongs
  // to category index i; without a table the result gets no labels.
  const VEKDTreeHashTable* table = getCategoryTable(numberOfInputFeatures);
  const int32_t n = table ? table->size() : 0;
  VEKArray<char*> labels(nullptr, n);
  for (int32_t i = 0; i < n; ++i)
    labels.add(const_cast<char*>(table->lookup(i)));
  result->setLabels(&labels);
  if (global->classLast && global->classField)
    result->setClassFieldName(global->classField->getName());
  global->setTestResult(result.release());
  return 0;
}

short VEKDTreeClassifier::calculateErrorRate() const {
  const VEKDClassificationResult* result = global->testResult;
  if (!result)
    return 0;
  const long n = result->getNumberOfLabels();
  // The diagonal holds the correct records. With rows 40, 10 and 5, 45, total is 100 and correct
  // is 85, which gives an error rate of 15 percent.
  double total = 0.0, correct = 0.0;
  for (long i = 0; i < n; ++i)
    for (long j = 0; j < n; ++j) {
      const double c = static_cast<double>(result->getConfusionCount(i, j));
      total += c;
      if (i == j)
        correct += c;
    }
  // Without a counted record there is no rate to state: the last one stays.
  if (total > 0)
    global->errorRate = (total - correct) * 100.0 / total;
  return 0;
}

short VEKDTreeClassifier::initializeResult() {
  VEKDResult* result = global && global->parameters ? global->parameters->getResult() : nullptr;
  // readSettings sets dataInput, so it must have run before this.
  if (!result || !global->dataInput)
    return -2;
  // The two lists belong to this function and are freed when it returns.
  std::unique_ptr<VEKArray<VEKNumericField*>> continuous(global->dataInput->getAllContinuousFields());
  std::unique_ptr<VEKArray<VEKField*>> discrete(global->dataInput->getAllDiscreteFields());
  return result->initialize(continuous.get(), discrete.get(), nullptr, nullptr);
}

void VEKDTreeClassifier::takeModelCounts() {
  if (!root)
    return;
  // Depth first without recursion over the node tree.
  VEKDTreeArray<VEKDTreeNodeCl*> pending(nullptr, 64);
  pending.append(root);
  while (pending.count > 0) {
    // Taking the last item by lowering count makes the array a stack; the next append overwrites
    // the slot. More than 64 waiting nodes make it grow.
    VEKDTreeNodeCl* node = pending.items[--pending.count];
    int64_t sum = 0;
    for (int32_t i = 0; i < node->numberOfClasses; ++i) {
      // The whole part of a count a document states as a real, within the integer's range.
      const double count = std::min(std::max(node->secondClassCounts[i], 0.0), 2147483647.0);
      // The limits apply before the cast: 12.7 gives 12, -3 gives 0, and 3000000000 gives
      // 2147483647.
      node->classCounts[i] = static_cast<int32_t>(count);
      sum += node->classCounts[i];
    }
    node->recordCount = static_cast<int32_t>(sum);
    for (int32_t i = 0; node->_children && i < node->_numChildren; ++i)
      if (node->_children[i])
        pending.append(node->_children[i]);
  }
}

// ---- tree text file ---------------------------------------------------------------------------------

void VEKDTreeClassifier::printCommandLine(int argc, char** argv, std::ostream& out) {
  out << "Command Line: ";
  for (int i = 0; i < argc; ++i)
    out << (i == 5 ? "XXXXXXXX" : argv[i]) << ' ';
  out << '\n' << "Program Version: March 1, 1998" << '\n' << "Output File Version: 2.0" << '\n' << '\n';
}

void VEKDTreeClassifier::printClassificationTree(int argc, char** argv, const char* title, std::ostream& out) const {
  out << '\n' << (title ? title : "") << '\n';
  printCommandLine(argc, argv, out);
  out << "mode " << global->useMode << '\n';
  out << "classes " << numberOfClasses << " features " << numberOfInputFeatures + 1 << '\n';
  // With classLast, fieldCount already includes the class; otherwise the class feature is one
  // block more. The loop also stops at the features actually present.
  const int32_t blocks = global->classLast ? global->fieldCount : global->fieldCount + 1;
  for (int32_t i = 0; features && i < blocks && i < features->size(); ++i) {
    const VEKDTreeFeature* feature = (*features)[i];
    if (!feature)
      continue;
    // The base form: name and type; the categories follow in index order below.
    feature->VEKDTreeFeature::print(out);
    if (const auto* categorical = dynamic_cast<const VEKDTreeCategFtr*>(feature)) {
      out << categorical->size() << '\n';
      for (int32_t c = 0; c < categorical->size(); ++c) {
        const char* text = categorical->categoryTable().lookup(c);
        out << (text ? text : "") << '\n';
      }
    } else if (feature->type() == 0 || feature->type() == 3) {
      // The average is asked for only when values were counted; otherwise 0.0 is written.
      out << feature->mmax() << ' ' << feature->mmin() << ' ' << (feature->count() > 0 ? feature->avg() : 0.0)
          << '\n';
    } else {
      out << '\n';
    }
  }
  out << '\n';
  if (root && features)
    root->print(*features, out);
}

// ---- what the result asks of its model --------------------------------------------------------------

VEKDTreeHashTable* VEKDTreeClassifier::getCategoryTable(int index) const {
  // The upper test is > and not >= because the index equal to numberOfInputFeatures is the class,
  // which has a table too.
  if (!features || index < 0 || index > numberOfInputFeatures || index >= features->size())
    return nullptr;
  auto* feature = dynamic_cast<VEKDTreeCategFtr*>((*features)[index]);
  // The pointer leads into the feature itself, so it is valid only until the features are deleted,
  // as a new readSettings does.
  return feature && (feature->type() == 1 || feature->type() == 2) ? &feature->categoryTable() : nullptr;
}

bool VEKDTreeClassifier::isValidationModel() const {
  return global && (global->useMode == 1 || (global->validation & 0xff) != 0);
}
