// VEKClassificationParameters: what every classification run needs on top of the common part —
// whether the task builds or tests a model, the class field, the input fields, the cost matrix and
// cost rate, and the result object the kernel fills. A test task takes its fields from the model's
// DataDictionary and MiningSchema; a build task from the training data and the field usage.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "results/classification_result.h"
#include "params/mining_parameters.h"

class VEKDValueMapping;

class VEKClassificationParameters : public VEKMiningParameters {
public:
  //! Build or test.
  VEK_UseMode getUseMode() const { return ivUseMode; }
  //! The names of the fields the kernel reads (the class field among them); null until read.
  const VEKArray<char*>* getInputFields() const { return ivInputFields; }
  //! The name of the field to predict, or null.
  const char* getClassField() const { return text(ivClassField); }
  //! The cost matrix, or null.
  const VEKDValueMapping* getErrorWeightVmp() const { return ivErrorWeights.get(); }
  //! The cost rate in percent (0 to 100).
  double getCostRate() const { return ivCostRate; }
  //! The result the kernel fills (owned here), or null.
  VEKDClassificationResult* getResult() const { return ivResult.get(); }

protected:
  //! The common defaults, then build mode, no fields, cost rate 100.
  VEKClassificationParameters();
  //! Releases this level, then the common part.
  ~VEKClassificationParameters();

  //! Reads the common part, then the classification part of the settings document; model is the
  //! document of the model to test (empty for a build task). 0, or -2 after a message.
  short readParameterXML(VEKDOMDocument& settings, VEKDOMDocument& model);
  //! The common checks, then the cost rate, field weights and outlier treatments: 0, a warning
  //! status, or -2.
  short checkParameters();
  //! Releases what this level owns and restores its defaults, then does the same for the base.
  void reinitStaticVars();

private:
  short readTestFieldsXML(VEKDOMDocument& model, const VEKArray<VEKField*>& inputs);
  // In a test task, declares the model's categorical class field categorical in the task's data
  // specification too, so that the data is read as the model was built.
  static void takeModelClassDeclaration(VEKDOMDocument& settings, VEKDOMDocument& model);
  short readBuildSettingsXML(VEKDOMDocument& settings, DOM_Node task, const VEKArray<VEKField*>& inputs);
  short takeClassField(const char* name, const VEKField* input);
  void releaseClassificationPart();

  VEK_UseMode ivUseMode = VEK_UM_BUILD;
  VEKArray<char*>* ivInputFields = nullptr;
  std::optional<std::string> ivClassField;
  std::shared_ptr<VEKDValueMapping> ivErrorWeights;
  double ivCostRate = 100.0;
  std::unique_ptr<VEKDClassificationResult> ivResult;
};
