// The tree parameters and the tree kernel as one run of the build pattern: a build opens the parameters
// without a model and grows a tree; a test opens them with the PMML of the model to test and its
// language context and applies that model.
#pragma once

#include <memory>

#include "engine/build_task.h"
#include "kernels/tree/tree_entry.h"
#include "params/tree_classif_parameters.h"

class VEKTreeRun : public VEKBuildRun {
public:
  //! A test of input with its PMML and language context, or a build (all three null); they must
  //! outlive the run.
  VEKTreeRun(VEKHeadedModel* input, VEKDMemData* model, const VEKLangContext* context)
      : input(input), model(model), context(context) {}

  short create(const char* taskText, const VEKORXDatabaseDescrCS* db) override {
    short rc = 0;
    parameters = std::make_unique<VEKTreeClassifParameters>(rc, taskText, db, model, context);
    return rc;
  }
  short check() override { return parameters->checkParameters(); }
  VEKDResult* result() override { return parameters->getResult(); }
  short kernel(VEKHeadedModel** built, VEKCallType callType) override {
    return input != nullptr ? vekTreeClassTest(parameters.get(), *built, callType, input)
                            : vekTreeClassBuild(parameters.get(), *built, callType);
  }
  void release() override {
    // The model is made: a large tree goes beside the call instead of before its end.
    if (parameters)
      vekTreeReleaseResultTree(parameters->getResult());
    parameters.reset();
  }

private:
  VEKHeadedModel* input;
  VEKDMemData* model;
  const VEKLangContext* context;
  std::unique_ptr<VEKTreeClassifParameters> parameters;
};
