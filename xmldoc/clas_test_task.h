// The "ClasTestTask" element: one test of a classification model. It holds the test data, the logical
// data specification of the test, the locator of the model to test and an optional "TaskControl", in
// that document order. Complete when the first three are present and every present child is complete;
// only "TaskControl" can be unset.
#pragma once

#include "xmldoc/logical_data_spec.h"
#include "xmldoc/mining_data.h"
#include "xmldoc/model_locator.h"
#include "xmldoc/task_control.h"

//! The "ClasTestTask" element.
class VEKXMLClasTestTask : public VEKXMLElementT<VEKXMLClasTestTask, VEK_XML_CLASTESTTASK> {
  VEKXML_STANDARD_MEMBERS(VEKXMLClasTestTask)

  //! The declaration of the attribute and children, in document order.
  template <class V, class... S>
  static void fields(V& v, S&... s) {
    v.attr("name", VEKXML_OPTIONAL, s.name...);
    v.child("MiningData", VEKXML_REQUIRED, s.miningData...);
    v.child("LogicalDataSpec", VEKXML_REQUIRED, s.logicalDataSpec...);
    v.child("ModelLocator", VEKXML_REQUIRED, s.modelLocator...);
    v.child("TaskControl", VEKXML_OPTIONAL, s.taskControl...);
  }

  //! Attribute "name".
  VEKXML_OPTIONAL_TEXT(Name, name)
  //! The "MiningData" child: the test data (removed only by clear).
  VEKXML_REQUIRED_SINGLE(MiningData, VEKXMLMiningData, miningData)
  //! The "LogicalDataSpec" child (removed only by clear).
  VEKXML_REQUIRED_SINGLE(LogicalDataSpec, VEKXMLLogicalDataSpec, logicalDataSpec)
  //! The "ModelLocator" child: the model to test (removed only by clear).
  VEKXML_REQUIRED_SINGLE(ModelLocator, VEKXMLModelLocator, modelLocator)
  //! The "TaskControl" child.
  VEKXML_SINGLE(TaskControl, VEKXMLTaskControl, taskControl)

private:
  VEKXMLText name;
  VEKXMLSingle<VEKXMLMiningData> miningData{getContext(), this};
  VEKXMLSingle<VEKXMLLogicalDataSpec> logicalDataSpec{getContext(), this};
  VEKXMLSingle<VEKXMLModelLocator> modelLocator{getContext(), this};
  VEKXMLSingle<VEKXMLTaskControl> taskControl{getContext(), this};
};
