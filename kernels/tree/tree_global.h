// VEKDTreeGlobal, the settings and running state of one tree run that every tree class reaches
// through one object: the run's parameters and record source, the field list, the kind of class,
// the use mode, the cost matrices, the test result and the error and cost rates. The tree kernel
// extends it for a build or test run. The parameters are seen through VEKDTreeParameterView, so
// that the model classes can be linked without the parameter classes (the scoring path); a run
// wraps its parameter object with VEKDTreeParameterAdapter.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/array.h"
#include "fields/field.h"
#include "common/string.h"
#include "kernels/tree/tree_matrix.h"

class VEKDClassificationResult;
class VEKDResult;

//! What the tree model classes read of the run's tree parameters.
class VEKDTreeParameterView {
public:
  virtual ~VEKDTreeParameterView() = default;
  //! The training data.
  virtual VEKDataInput* getTrainingInput() const = 0;
  //! The validation data (may be null).
  virtual VEKDataInput* getValidationInput() const = 0;
  //! The names of the fields the run reads, the class field among them (may be null).
  virtual const VEKArray<char*>* getInputFields() const = 0;
  //! The class field's name (may be null).
  virtual const char* getClassField() const = 0;
  //! Whether node distributions are produced.
  virtual int getProdDistributions() const = 0;
  //! 0 build, 1 test.
  virtual int32_t getUseMode() const = 0;
  //! The result the run fills (may be null).
  virtual VEKDResult* getResult() const = 0;
};

//! The view of a tree parameter object P (any class with the getters of the tree parameters).
template <class P>
class VEKDTreeParameterAdapter : public VEKDTreeParameterView {
public:
  explicit VEKDTreeParameterAdapter(const P& parameters) : parameters(parameters) {}
  VEKDataInput* getTrainingInput() const override { return parameters.getDataCursor(); }
  VEKDataInput* getValidationInput() const override { return parameters.getValidationDataSourceInput(); }
  const VEKArray<char*>* getInputFields() const override { return parameters.getInputFields(); }
  const char* getClassField() const override { return parameters.getClassField(); }
  int getProdDistributions() const override { return parameters.getProdDistributions(); }
  int32_t getUseMode() const override { return static_cast<int32_t>(parameters.getUseMode()); }
  VEKDResult* getResult() const override { return parameters.getResult(); }

private:
  const P& parameters;
};

class VEKDTreeGlobal {
public:
  //! Size of the command text.
  static constexpr int commandTextSize = 2000;

  VEKDTreeGlobal();
  //! Deletes the field list, both cost matrices and the test result.
  virtual ~VEKDTreeGlobal();
  // The global owns its matrices, list and test result: a copy would free them twice.
  VEKDTreeGlobal(const VEKDTreeGlobal&) = delete;
  VEKDTreeGlobal& operator=(const VEKDTreeGlobal&) = delete;

  //! Replaces the test result (the old one is deleted).
  void setTestResult(VEKDClassificationResult* result);
  //! Replaces both cost matrices (the old ones are deleted); the global owns the new ones.
  void setCostMatrices(VEKDTreeMatrix* costs, VEKDTreeMatrix* statedCosts);

  //! The tree parameters of the run (not owned; null for scoring).
  const VEKDTreeParameterView* parameters = nullptr;
  //! The record source the classifier reads (not owned).
  VEKDataInput* dataInput = nullptr;
  //! The record source's fields in feature order, class field last (owned; not the fields).
  std::unique_ptr<VEKArray<VEKField*>> fieldList;
  //! The class field is categorical.
  char classification = 1;
  //! The class field is numeric.
  char regression = 0;
  //! Features plus the class field.
  int32_t fieldCount = 0;
  //! 1 once the class field stands last in the field list.
  char classLast = 0;
  //! Printed at the head of the tree listing.
  char commandText[commandTextSize] = {};
  //! 0 build, 1 test, 2 apply.
  int32_t useMode = 0;
  //! Number of class values.
  int32_t classCount = 0;
  //! The run classifies test data with a stored model.
  int32_t testRun = 0;
  //! Node distributions are computed and stored.
  int32_t distributions = 1;
  //! 1 until the classifier has read its settings.
  int32_t settingsPending = 1;
  //! Records of the data input.
  int32_t recordCount = -1;
  //! Totals gathered while classifying records.
  double sum1 = 0.0;
  double sum2 = 0.0;
  //! The classification result of a test run (owned).
  VEKDClassificationResult* testResult = nullptr;
  //! The class field of the field list (not owned).
  VEKField* classField = nullptr;
  //! Directory for temporary attribute-list files.
  VEKString spaceDirectory;
  //! Not used by the kernel.
  VEKString secondText;
  //! Class x class costs used for growing, pruning and classifying (owned).
  VEKDTreeMatrix* costMatrix = nullptr;
  //! The costs as given, written to the model (owned).
  VEKDTreeMatrix* statedCostMatrix = nullptr;
  //! A cost matrix or error weights were given.
  char costsGiven = 0;
  //! Some given cost differs from 1.0.
  char nonUnitCosts = 0;
  //! Percent of misclassified records of the last classification pass.
  double errorRate = 100.0;
  //! The cost rate of the parameters.
  double costRate = 100.0;
  //! The PMML version code of the document read.
  int32_t pmmlReaderWord = 0;
  //! While a tree is read from a document: the index of each feature by name, so that a node's
  //! predicate finds its field without a scan (a hint, checked against the features).
  std::unordered_map<std::string, int32_t> featureIndexOfName;
  //! The classifier reads the validation data instead of the training data.
  int32_t validation = 0;
  //! Not used.
  int32_t spareWord = 0;
  //! Per field of the field list: bit 1 once a value beyond the single-precision range was reported,
  //! bit 2 once a categorical value longer than the tree keeps was.
  std::vector<char> rangeReported;
  //! 1 when the rows' numbers are compared in double (the predicates of a tree of another tool):
  //! a number beyond the single-precision range is then no reason for a warning.
  char numbersInDouble = 0;
};
