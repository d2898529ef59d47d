// The "MiningTask" element: one model build. It carries its data descriptions as a list of "MiningData"
// entries, names the training and (optionally) validation data among them by reference (kind 3), and
// holds the "MiningSettings" of the build and an optional "TaskControl". Complete with trainData, at
// least one data entry and the settings, every present child being complete; whether the references
// name an entry is the registry's answer (hasDanglingReferences), not part of completeness.
#pragma once

#include "xmldoc/mining_data.h"
#include "xmldoc/mining_settings.h"
#include "xmldoc/task_control.h"

//! The "MiningTask" element.
class VEKXMLMiningTask : public VEKXMLElementT<VEKXMLMiningTask, VEK_XML_MININGTASK> {
  VEKXML_STANDARD_MEMBERS(VEKXMLMiningTask)

  //! The declaration of the attributes and children, in document order.
  template <class V, class... S>
  static void fields(V& v, S&... s) {
    v.attr("name", VEKXML_OPTIONAL, s.name...);
    v.attr("trainData", VEKXML_REQUIRED, s.trainData...);
    v.attr("validData", VEKXML_OPTIONAL, s.validData...);
    v.child("MiningData", VEKXML_REQUIRED, s.miningData...);
    v.child("MiningSettings", VEKXML_REQUIRED, s.miningSettings...);
    v.child("TaskControl", VEKXML_OPTIONAL, s.taskControl...);
  }

  //! Attribute "name".
  VEKXML_OPTIONAL_TEXT(Name, name)
  //! Attribute "trainData": the name of the training "MiningData" (a reference to kind 3).
  VEKXML_TEXT(TrainData, trainData)
  //! Attribute "validData": the name of the validation "MiningData" (a reference to kind 3).
  VEKXML_OPTIONAL_TEXT(ValidData, validData)
  //! The "MiningData" list.
  VEKXML_LIST(MiningData, VEKXMLMiningData, miningData)
  //! The "MiningSettings" child (removed only by clear).
  VEKXML_REQUIRED_SINGLE(MiningSettings, VEKXMLMiningSettings, miningSettings)
  //! The "TaskControl" child.
  VEKXML_SINGLE(TaskControl, VEKXMLTaskControl, taskControl)

private:
  VEKXMLText name;
  VEKXMLRegText<0, VEK_XML_MININGDATA> trainData;
  VEKXMLRegText<0, VEK_XML_MININGDATA> validData;
  VEKXMLList<VEKXMLMiningData> miningData{this};
  VEKXMLSingle<VEKXMLMiningSettings> miningSettings{getContext(), this};
  VEKXMLSingle<VEKXMLTaskControl> taskControl{getContext(), this};
};
