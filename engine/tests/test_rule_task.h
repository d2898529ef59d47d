// A build task for the tests: it parses its document like every build task and, in place of a kernel,
// acts on the first MiningTask's name: "fail:TEXT" raises message 1105 with TEXT and fails, "nomodel"
// succeeds without a model, anything else stores a small association-rules model named after the
// model name. The in-process tests and the test procedure library share it.
#pragma once

#include <string>

#include "common/component.h"
#include "engine/mining_task.h"
#include "results/model/headed_model.h"
#include "xmldoc/escape.h"

class VEKTestRuleTask : public VEKDMMiningTask {
public:
  using VEKDMMiningTask::VEKDMMiningTask;

  short run() override {
    resetErrorState();
    if (getParseState() == 0 && parse() < 0)
      return -2;
    short rc = 0;
    VEKXMLMiningTask& task = firstTask(rc);
    short unset = 0;
    const std::string action = task.getName(unset).c_str();
    if (action.compare(0, 5, "fail:") == 0) {
      exception(-2, VEK_COMP_MODELING, 1105, action.c_str() + 5);
      return -2;
    }
    if (action == "nomodel")
      return 0;
    const std::string pmml = rulesPMML(vekXMLEscape(getModelName()).c_str());
    delete model;
    model = new VEKHeadedModel(rc, getCallType(), getCallName(), getLocale(), getCodepage(),
                               reinterpret_cast<const signed char*>(pmml.data()), static_cast<long>(pmml.size()),
                               VEKString("UTF-8"), 1);
    return rc;
  }

  //! The association-rules model the task stores, named name (escaped).
  static std::string rulesPMML(const std::string& name) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><PMML version=\"2.0\"><Header copyright=\"test\"/>"
           "<DataDictionary numberOfFields=\"2\"><DataField name=\"TID\" optype=\"categorical\"/>"
           "<DataField name=\"ITEM\" optype=\"categorical\"/></DataDictionary>"
           "<AssociationModel modelName=\"" + name + "\" functionName=\"associationRules\" "
           "numberOfTransactions=\"10\" maxNumberOfItemsPerTA=\"2\" avgNumberOfItemsPerTA=\"1.5\" "
           "minimumSupport=\"0.1\" minimumConfidence=\"0.5\" lengthLimit=\"2\" numberOfItems=\"2\" "
           "numberOfItemsets=\"2\" numberOfRules=\"1\"><MiningSchema><MiningField name=\"TID\" usageType=\"group\"/>"
           "<MiningField name=\"ITEM\" usageType=\"active\"/></MiningSchema>"
           "<Item id=\"1\" value=\"bread\"/><Item id=\"2\" value=\"jam\"/>"
           "<Itemset id=\"1\" support=\"0.2\" numberOfItems=\"1\"><ItemRef itemRef=\"1\"/></Itemset>"
           "<Itemset id=\"2\" support=\"0.1\" numberOfItems=\"1\"><ItemRef itemRef=\"2\"/></Itemset>"
           "<AssociationRule support=\"0.1\" confidence=\"0.5\" antecedent=\"1\" consequent=\"2\"/>"
           "</AssociationModel></PMML>";
  }
};
