// The "DataMining" element, root of every settings, task, mining-data and logical-data-specification
// document, and the one sequence by which the document users read such a text. The root owns the
// document's context; it treats the tags of its children as its own, so a document whose outermost
// element is one of its children parses as if it were wrapped in "DataMining". It makes no registry
// entries of its own.
#pragma once

#include "xmldoc/clas_test_task.h"
#include "xmldoc/logical_data_spec.h"
#include "xmldoc/mining_data.h"
#include "xmldoc/mining_settings.h"
#include "xmldoc/mining_task.h"

//! The type texts of a document: 0 "DM_MiningData" to 4 "DM_TestTask".
inline constexpr const char* kDataMiningTypeTexts[] = {"DM_MiningData", "DM_LogicalDataSpec", "DM_Settings",
                                                       "DM_Task", "DM_TestTask"};
//! The type table of a document.
inline constexpr VEKXMLEnumTexts kDataMiningTypes{kDataMiningTypeTexts, 5};

//! The code of a type text (exact comparison), -1 for any other text.
int vekDataMiningTypeFromString(const VEKString& text);
//! The type text of a code 0 to 4, empty for any other code.
VEKString vekDataMiningTypeToString(int code);

//! The "DataMining" element.
class VEKXMLDataMining : public VEKXMLElementT<VEKXMLDataMining, VEK_XML_DATAMINING> {
  VEKXML_STANDARD_MEMBERS(VEKXMLDataMining)

  //! The declaration of the attributes and children, in document order.
  template <class V, class... S>
  static void fields(V& v, S&... s) {
    v.attr("type", VEKXML_OPTIONAL, kDataMiningTypes, s.type...);
    v.attr("version", VEKXML_OPTIONAL, s.version...);
    v.child("MiningData", VEKXML_OPTIONAL, s.miningData...);
    v.child("LogicalDataSpec", VEKXML_OPTIONAL, s.logicalDataSpec...);
    v.child("MiningSettings", VEKXML_OPTIONAL, s.miningSettings...);
    v.child("MiningTask", VEKXML_OPTIONAL, s.miningTasks...);
    v.child("ClasTestTask", VEKXML_OPTIONAL, s.clasTestTasks...);
  }
  //! An odd number of the five children present (one document of one kind is the normal case).
  int extraValidity() const {
    return clasTestTasks.has ^ miningTasks.has ^ miningSettings.has ^ logicalDataSpec.has ^ miningData.has;
  }

  //! Attribute "type" (no operation looks at it).
  VEKXML_ENUM(Type, type, kDataMiningTypes)
  //! Back to code 0, not set; 0.
  short unsetType() { return unsetEnum(type); }
  //! Attribute "version".
  VEKXML_OPTIONAL_TEXT(Version, version)
  //! The "MiningData" child.
  VEKXML_SINGLE(MiningData, VEKXMLMiningData, miningData)
  //! The "LogicalDataSpec" child.
  VEKXML_SINGLE(LogicalDataSpec, VEKXMLLogicalDataSpec, logicalDataSpec)
  //! The "MiningSettings" child.
  VEKXML_SINGLE(MiningSettings, VEKXMLMiningSettings, miningSettings)
  //! The "MiningTask" list.
  VEKXML_LIST(MiningTask, VEKXMLMiningTask, miningTasks)
  //! The "ClasTestTask" list.
  VEKXML_LIST(ClasTestTask, VEKXMLClasTestTask, clasTestTasks)

private:
  VEKXMLEnum type;
  VEKXMLText version;
  VEKXMLSingle<VEKXMLMiningData> miningData{getContext(), this};
  VEKXMLSingle<VEKXMLLogicalDataSpec> logicalDataSpec{getContext(), this};
  VEKXMLSingle<VEKXMLMiningSettings> miningSettings{getContext(), this};
  VEKXMLList<VEKXMLMiningTask> miningTasks{this};
  VEKXMLList<VEKXMLClasTestTask> clasTestTasks{this};
};

//! The default documents of the document users, for an empty input text.
inline constexpr const char kVEKDefaultMiningDataDocument[] = "<DataMining><MiningData/></DataMining>";
//! The default logical data specification document.
inline constexpr const char kVEKDefaultLogicalDataSpecDocument[] = "<DataMining><LogicalDataSpec/></DataMining>";
//! The default settings document.
inline constexpr const char kVEKDefaultSettingsDocument[] = "<DataMining><MiningSettings/></DataMining>";
//! The default mining task document.
inline constexpr const char kVEKDefaultMiningTaskDocument[] = "<DataMining><MiningTask/></DataMining>";
//! The default classification test task document.
inline constexpr const char kVEKDefaultClasTestTaskDocument[] = "<DataMining><ClasTestTask/></DataMining>";

//! The message of a failed parse result: 1181 for -2, 1182 for 1, 1180 otherwise.
long vekXMLParseResultMessage(short parseResult);

//! Reads a document text into doc as every document user does: an empty text becomes
//! defaultDocument; the attribute values are repaired (failure: error 1183); the text is parsed
//! (-2: error 1181, -1: error 1180, 1: error 1182, all of component 12); after a parse of 0 a name
//! left in the parser's skip handler is reported as warning 1184. Returns 0, or -2 after an error.
short vekXMLReadDocument(VEKXMLDataMining& doc, const VEKString& text, const char* defaultDocument);
//! Raises the message of a parse result (and, after 0, warning 1184 for a non-empty skipped name);
//! returns 0 for a parse result of 0, else -2.
short vekXMLReportParseResult(short parseResult, const VEKString& skipped);
