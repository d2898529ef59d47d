// The common reading and checking of every mining parameter object: task element, training and
// validation data, field bounds and name mappings, execution-time settings, power options and field
// usage. Messages 2602 to 2641 (component 1); the record sources come from mining_data.cpp.
#include "params/mining_parameters.h"

#include <cstring>

#include "common/component.h"
#include "common/number_text.h"
#include "common/message.h"
#include "fields/numeric_field.h"
#include "common/trace.h"
#include "results/result.h"
#include "xmldoc/number_attribute.h"

// Many callers return this status directly as their own result. The severity given here is
// therefore also the failure code a reader or check reports when the thread has no message
// facility: -2 ends the reading, 1 stays a warning.
short vekParamsRaise(short severity, long number, const char* a1, const char* a2, const char* a3,
                     const char* a4, const char* a5, const char* a6) {
  // This test comes first because getInstance is used below without any check of its own.
  if (!VEKMsg::instanceExists())
    return severity;
  return VEKMsg::getInstance().iexception(severity, VEK_COMP_DACC, number, a1, a2, a3, a4, a5, a6);
}

bool vekParamsTraceOn(int level) {
  return VEKTrace::activeFor(level, VEK_COMP_DACC) != nullptr;
}

void vekParamsTrace(int level, const std::string& text) {
  // The level test guards the dereference of the trace instance below. The caller has already
  // built the text by then, so costly texts are better put behind vekParamsTraceOn.
  if (!vekParamsTraceOn(level))
    return;
  VEKTrace::getInstance()->trace(text.c_str(), VEK_COMP_DACC, level);
}

short vekParamsTraceStatus(const char* step, short rc) {
  vekParamsTrace(3, std::string(step) + " returned " + std::to_string(rc));
  return rc;
}

VEKString vekParamsRealText(double value) {
  int ok = 0;
  return VEKString::fromRealC(value, ok, 15, 100);
}

VEKString vekParamsLocator(const VEKString& schema, const VEKString& table) {
  VEKString locator = schema;
  locator.append(".");
  locator.append(table);
  return locator;
}

namespace {

// Shared body of the two vekParamsReadNumber overloads; the type of out selects the number kind.
// It separates an absent attribute, which is silent, from an unreadable one, which is reported.
// Both give false, so a caller that preset out keeps its default.
template <class T>
bool readNumberAttribute(VEKDOMDocument& document, DOM_Node node, const char* name, T& out) {
  VEKString text;
  if (document.getAttributeValue(node, name, text) != 0)
    return false;
  if (vekXMLReadNumber(text, out))
    return true;
  DOM_Element element = VEKDOMDocument::toElement(node);
  vekXMLReportBadNumber(document.DOMStringToVEKString(element->getTagName()).c_str(), name, text);
  return false;
}

} // namespace

bool vekParamsReadNumber(VEKDOMDocument& document, DOM_Node node, const char* name, double& out) {
  return readNumberAttribute(document, node, name, out);
}

bool vekParamsReadNumber(VEKDOMDocument& document, DOM_Node node, const char* name, long& out) {
  return readNumberAttribute(document, node, name, out);
}

namespace {

// The number of elements of a node list (null: none).
XMLSize_t listLength(DOM_NodeList list) { return list ? list->getLength() : 0; }

DOM_Element elementAt(DOM_NodeList list, XMLSize_t i) { return VEKDOMDocument::toElement(list->item(i)); }

// Turns the document's status, where 0 means found, into a truth value. The text is stored as
// read; callers that need the normal form run processSQLNameXML themselves.
bool hasAttribute(VEKDOMDocument& doc, DOM_Node node, const char* name, VEKString& value) {
  return doc.getAttributeValue(node, name, value) == 0;
}

// Outlier treatment codes of the "outlierTreatment" texts; -1 for an unknown text.
long outlierTreatmentOf(const VEKString& text) {
  // The comparison is exact, so "asis" or a text with a trailing blank is unknown and gives -1,
  // which readFieldUsageXML turns into message 2637.
  if (std::strcmp(text.c_str(), "asIs") == 0)
    return 0;
  if (std::strcmp(text.c_str(), "asMissing") == 0)
    return VEKNumericField::OUTLIER_AS_MISSING;
  if (std::strcmp(text.c_str(), "asExtreme") == 0)
    return VEKNumericField::OUTLIER_AS_EXTREME;
  return -1;
}

} // namespace

VEKMiningParameters::VEKMiningParameters() = default;

// Runs after the destructors of the derived levels. The call is not virtual, so it releases this
// level alone and each subclass has to release its own part.
VEKMiningParameters::~VEKMiningParameters() { reinitStaticVars(); }

// The texts must come from new[], as vekNewStr is used for here, because each is freed with
// delete[]. The pointer is taken by reference so that the caller's copy becomes null and a second
// call does nothing.
void VEKMiningParameters::reinit(VEKArray<char*>*& array) {
  if (!array)
    return;
  for (long i = 0; i < array->getCount(); ++i)
    delete[] array->get(i);
  delete array;
  array = nullptr;
}

// The values set here repeat the member initialisers in the header. A changed default has to be
// changed in both places, or a reset object would differ from a new one.
void VEKMiningParameters::reinitStaticVars() {
  ivTraining.reset();
  ivVersion.reset();
  ivMiningSettings.reset();
  ivMiningClass = VEK_MC_NONE;
  ivWorkingDirectory.reset();
  ivTempDirectory.reset();
  ivMaxNbOfNumericValues = 100;
  ivOptions.reset();
  ivResultType = VEK_RT_NONE;
  reinit(ivStatisticsFields);
  ivFieldWeights.reset();
  ivValidation.reset();
  ivMinPercentData = 100.0;
  ivMaxExecTime = 0;
  ivDatabase = nullptr;
  // The record sources above are gone before the mappings their fields point to.
  releaseNameMappings();
}

void VEKMiningParameters::removeDublicateStrings(VEKArray<char*>* array) {
  if (!array || array->getCount() < 2)
    return;
  // Going from the end keeps the lowest occurrence and leaves the indexes still to be visited
  // unchanged. With a, b, a, b the entry at 3 goes, then the one at 2, and a, b remains.
  for (long i = array->getCount() - 1; i >= 1; --i) {
    const char* candidate = array->get(i);
    for (long j = 0; j < i; ++j) {
      if (std::strcmp(array->get(j), candidate) == 0) {
        // The removed text is the candidate itself, so the inner loop must stop here: a further
        // comparison would read freed memory.
        delete[] array->remove(i);
        break;
      }
    }
  }
}

// Names are compared as the document gives them, without normalisation on either side. The search
// stops at the first match, so a nameless element fails it only when it stands before the wanted
// one.
short VEKMiningParameters::findMiningDataXML(VEKDOMDocument& document, DOM_Element task,
                                             const VEKString& wanted, DOM_Element& found) {
  DOM_NodeList candidates = nullptr;
  document.getElementsByTagName(task, "MiningData", candidates);
  for (XMLSize_t i = 0; i < listLength(candidates); ++i) {
    VEKString name;
    if (!hasAttribute(document, candidates->item(i), "name", name))
      return vekParamsRaise(-2, 2620);
    if (name.compare(wanted) == 0) {
      found = elementAt(candidates, i);
      return 0;
    }
  }
  return vekParamsRaise(-2, 2611, wanted.c_str());
}

// Pairs field i of the source with "MiningField" element i. This holds because newMiningDataXML
// selects the columns in the order of those elements, so the same list must be passed to both.
short VEKMiningParameters::applyMiningFieldsXML(VEKDOMDocument& document, VEKDataSourceInput* source,
                                                DOM_NodeList miningFields) {
  // The array belongs to this function, but the fields in it stay with the source, which is why
  // settings made through it last.
  std::unique_ptr<VEKArray<VEKField*>> fields(source->getAllFields());
  for (long i = 0; i < fields->getCount(); ++i) {
    VEKField* field = fields->get(i);
    if (static_cast<XMLSize_t>(i) >= listLength(miningFields))
      break;
    DOM_Node miningField = miningFields->item(static_cast<XMLSize_t>(i));
    if (field->isNumeric()) {
      DOM_Node properties = nullptr;
      if (document.getFirstElementChildWithName(miningField, "NumericalProperties", properties) != 0)
        continue;
      // A bound that is no number counts as not given (after its own warning).
      double low = 0, high = 0;
      bool hasLower = vekParamsReadNumber(document, properties, "lowerBound", low);
      bool hasUpper = vekParamsReadNumber(document, properties, "upperBound", high);
      // Limits are set only as a pair. With lowerBound 0 and no upperBound the field keeps its
      // limits and warning 2630 is raised; with neither bound nothing happens.
      if (hasLower && hasUpper) {
        field->castNumeric()->setLimits(low, high);
      } else if (hasLower || hasUpper) {
        vekParamsRaise(1, 2630, field->getAlias());
      }
      continue;
    }
    DOM_Node properties = nullptr;
    VEKString mappingName;
    if (document.getFirstElementChildWithName(miningField, "CategoricalProperties", properties) != 0 ||
        !hasAttribute(document, properties, "nameMapping", mappingName))
      continue;
    // Keeps the text as the document has it for message 2629, since the next step replaces
    // mappingName by its normal form.
    VEKString given = mappingName;
    processSQLNameXML(mappingName);
    const VEKDNameMapping* mapping = findNameMapping(mappingName.c_str());
    if (!mapping)
      return vekParamsRaise(-2, 2629, given.c_str(), field->getAlias());
    // The field stores a pointer to a mapping owned by ivNameMappings, so the mappings have to
    // outlive the record sources.
    field->setNameMapping(mapping);
  }
  return 0;
}

// Order matters here: name mappings are read before fields are linked to them, and the training
// source is opened before the field names, weights and settings that are counted or indexed by its
// fields. A failure returns at once and leaves what was read so far in the object.
short VEKMiningParameters::readParameterXML(VEKDOMDocument& document) {
  vekParamsTrace(3, "Entering VEKMiningParameters::readParameterXML");
  DOM_Element dataMining = document.getUniqueElementByTagName("DataMining");
  if (!dataMining)
    return vekParamsRaise(-2, 2610);
  VEKString type;
  // A missing "type" is accepted; only a different text fails. Whether the task builds or tests is
  // decided further down by the task element, not by this attribute.
  if (hasAttribute(document, dataMining, "type", type) && type.compare("DM_Task") != 0 &&
      type.compare("DM_TestTask") != 0)
    return vekParamsRaise(-2, 2610);
  VEKString version("7.2");
  hasAttribute(document, dataMining, "version", version);
  ivVersion = version.c_str();

  DOM_Node taskNode = nullptr;
  document.getFirstElementChild(dataMining, taskNode);
  DOM_Element task = VEKDOMDocument::toElement(taskNode);
  const bool buildTask = task && document.elementHasTagName(task, "MiningTask");
  if (!task || (!buildTask && !document.elementHasTagName(task, "ClasTestTask")))
    return vekParamsRaise(-2, 2610);

  // Training data: named by "trainData" in a build task, the first "MiningData" child in a test.
  DOM_Element trainData = nullptr;
  if (buildTask) {
    VEKString wanted;
    if (!hasAttribute(document, task, "trainData", wanted))
      return vekParamsRaise(-2, 2611);
    if (short rc = findMiningDataXML(document, task, wanted, trainData); rc < 0)
      return rc;
  } else {
    DOM_Node first = nullptr;
    if (document.getFirstElementChildWithName(task, "MiningData", first) != 0)
      return vekParamsRaise(-2, 2611);
    trainData = VEKDOMDocument::toElement(first);
  }

  DOM_NodeList specs = nullptr;
  document.getElementsByTagName(task, "LogicalDataSpec", specs);
  if (listLength(specs) == 0)
    return vekParamsRaise(-2, 2612);
  DOM_Element logicalDataSpec = elementAt(specs, 0);

  // Must come before applyMiningFieldsXML, which looks up each "nameMapping" in the list filled
  // here and fails with 2629 when it is not found.
  if (short rc = readNameMappingsXML(document, logicalDataSpec); rc < 0)
    return rc;

  DOM_NodeList miningFields = nullptr;
  document.getElementsByTagName(logicalDataSpec, "MiningField", miningFields);

  ivTraining.reset(newMiningDataXML(document, trainData, logicalDataSpec));
  // The reason has already been raised as a message by newMiningDataXML, so only the status is
  // passed on.
  if (!ivTraining)
    return -2;
  if (short rc = applyMiningFieldsXML(document, ivTraining.get(), miningFields); rc < 0)
    return rc;

  std::unique_ptr<VEKArray<VEKField*>> fields(ivTraining->getAllFields());
  const long fieldCount = fields->getCount();
  // Frees the list of an earlier reading, which would otherwise leak when the pointer is replaced.
  reinit(ivStatisticsFields);
  ivStatisticsFields = new VEKArray<char*>(nullptr, fieldCount);
  for (long i = 0; i < fieldCount; ++i)
    ivStatisticsFields->add(vekNewStr(fields->get(i)->getName()));

  VEKString validName;
  if (buildTask && hasAttribute(document, task, "validData", validName)) {
    DOM_Element validData = nullptr;
    if (short rc = findMiningDataXML(document, task, validName, validData); rc < 0)
      return rc;
    // Validation data uses the same logical data specification, so its fields match the training
    // fields in number, order and type, and the same "MiningField" list applies to them.
    ivValidation.reset(newMiningDataXML(document, validData, logicalDataSpec));
    if (!ivValidation)
      return -2;
    if (short rc = applyMiningFieldsXML(document, ivValidation.get(), miningFields); rc < 0)
      return rc;
  }

  // The second argument only reserves room: the count stays 0 until a weight is stored, and
  // dropFieldWeights relies on that to tell whether any was given.
  ivFieldWeights = std::make_unique<VEKArray<double>>(1.0, fieldCount);

  DOM_Node settings = nullptr;
  // Settings are optional for a test task, which then keeps the defaults. A build task without
  // them fails with 2613.
  if (document.getFirstElementChildWithName(task, "MiningSettings", settings) != 0)
    return buildTask ? vekParamsRaise(-2, 2613) : 0;

  // The results are ignored on purpose of the defaults: an absent or unreadable value leaves no
  // time limit and 100 percent.
  vekParamsReadNumber(document, settings, "desiredExecutionTime", ivMaxExecTime);
  vekParamsReadNumber(document, settings, "minPercentData", ivMinPercentData);

  if (short rc = readPowerOptionsXML(document, settings, fields.get()); rc < 0)
    return rc;
  return readFieldUsageXML(document, settings, fields.get());
}

short VEKMiningParameters::readPowerOptionsXML(VEKDOMDocument& document, DOM_Node settings,
                                               VEKArray<VEKField*>* fields) {
  VEKString options;
  if (!hasAttribute(document, settings, "powerOptions", options) || options.empty())
    return 0;
  // Stored before normalisation, so getOptions gives the document's own text while the words below
  // come from the normal form.
  ivOptions = options.c_str();
  processSQLNameXML(options);
  const unsigned words = options.numWords();
  // The last word never names an option: every option takes the word after it.
  for (unsigned p = 1; p < words; ++p) {
    // Words count from 1. For "-VEK_MAX_DISCR_COUNT 50" p is 1 and the value is word 2. A word
    // that is no known option is passed over without a message, and the next word is tried.
    VEKString option = options.word(p);
    if (option.compare("-VEK_MAX_DISCR_COUNT") == 0) {
      VEKString value = options.word(p + 1);
      int ok = 0;
      long count = value.asInteger(ok);
      // At least two values are required: "1" or a text that is no whole number ends the reading
      // with 2635.
      if (!ok || count < 2)
        return vekParamsRaise(-2, 2635, option.c_str(), value.c_str());
      ivMaxNbOfNumericValues = count;
      for (long i = 0; i < fields->getCount(); ++i)
        fields->get(i)->setMaxNbOfDiscreteValues(count);
      // Steps over the value so that it is not examined as an option itself.
      ++p;
    } else if (option.compare("-VEK_WORKING_DIRECTORY") == 0) {
      VEKString directory = options.word(p + 1);
      ivWorkingDirectory = directory.c_str();
      ivTempDirectory = directory.c_str();
      ++p;
    }
  }
  return 0;
}

// Entries find their field by alias, the name the "MiningField" element gave it, not by column
// name. The position found is also the index into ivFieldWeights, so fields must be the training
// fields in source order.
short VEKMiningParameters::readFieldUsageXML(VEKDOMDocument& document, DOM_Node settings,
                                             VEKArray<VEKField*>* fields) {
  DOM_NodeList entries = nullptr;
  document.getElementsByTagName(settings, "FieldUsageEntry", entries);
  for (XMLSize_t e = 0; e < listLength(entries); ++e) {
    DOM_Node entry = entries->item(e);
    VEKString fieldName;
    if (!hasAttribute(document, entry, "field", fieldName))
      return vekParamsRaise(-2, 2636);
    processSQLNameXML(fieldName);
    long treatment = 0;
    VEKString treatmentText;
    if (hasAttribute(document, entry, "outlierTreatment", treatmentText)) {
      treatment = outlierTreatmentOf(treatmentText);
      if (treatment < 0)
        return vekParamsRaise(-2, 2637, treatmentText.c_str(), fieldName.c_str());
    }
    // Stays 1.0 when the attribute is absent or unreadable, which below means that no weight is
    // stored.
    double weight = 1.0;
    vekParamsReadNumber(document, entry, "weight", weight);

    long index = -1;
    for (long i = 0; i < fields->getCount() && index < 0; ++i)
      if (std::strcmp(fields->get(i)->getAlias(), fieldName.c_str()) == 0)
        index = i;
    if (index < 0)
      return vekParamsRaise(-2, 2636, fieldName.c_str());
    VEKField* field = fields->get(index);
    // A numeric field receives the treatment even when the entry names none, which sets it to 0.
    // Other fields have no such setting, so a nonzero treatment only raises warning 2638 and the
    // entry's weight still counts.
    if (field->isNumeric())
      field->castNumeric()->setOutlierTreatment(treatment);
    else if (treatment != 0)
      vekParamsRaise(1, 2638, field->getAlias());
    if (weight != 1.0)
      ivFieldWeights->setAt(index, weight);
  }
  return 0;
}

short VEKMiningParameters::checkParameters() {
  vekParamsTrace(3, "Entering VEKMiningParameters::checkParameters");
  if (!ivTraining || ivTraining->getState() == VEK_FAIL)
    return vekParamsRaise(-2, 2621);
  if (ivMiningClass == VEK_MC_NONE)
    return vekParamsRaise(-2, 2610);
  if (ivValidation && ivValidation->getState() == VEK_FAIL)
    return vekParamsRaise(-2, 2621);
  if (ivMaxExecTime < 0)
    return vekParamsRaise(-2, 2639, vekParamsRealText(static_cast<double>(ivMaxExecTime)).c_str());
  // Without a time limit the percentage is put back to 100 before its range is checked. No limit
  // with 50 percent gives warning 2640 and 100; a limit of 60 with 120 percent reaches the range
  // check and fails with 2641.
  if (ivMaxExecTime == 0 && ivMinPercentData != 100.0) {
    ivMinPercentData = 100.0;
    vekParamsRaise(1, 2640, vekParamsRealText(100.0).c_str());
  }
  if (!(ivMinPercentData >= 0.0 && ivMinPercentData <= 100.0)) // "nan" included
    return vekParamsRaise(-2, 2641, vekParamsRealText(ivMinPercentData).c_str());
  return 0;
}

// The name must be in normal form and match exactly. The pointer stays owned by the list and is
// valid until releaseNameMappings.
const VEKDNameMapping* VEKMiningParameters::findNameMapping(const char* name) const {
  for (const NamedMapping& m : ivNameMappings)
    if (m.name == name)
      return m.mapping.get();
  return nullptr;
}

void VEKMiningParameters::setTaskKind(const char* settings, VEK_MiningClass kind, VEK_ResultType type,
                                      VEKDResult* result) {
  // Assigned even for null, so the optional always holds a text and can be dereferenced when it is
  // handed to the result below.
  ivMiningSettings = settings ? settings : "";
  ivMiningClass = kind;
  ivResultType = type;
  if (result)
    result->setMiningSettings(ivMiningSettings->c_str());
}

short VEKMiningParameters::parseSettingsXML(const char* settings, VEKDOMDocument& document) {
  VEKDMemData block;
  // The block takes a non-const pointer, hence the cast. It refers to the caller's text without
  // copying it, and the length leaves out the terminating zero.
  block.data = const_cast<char*>(settings ? settings : "");
  block.length = static_cast<long>(std::strlen(block.data));
  VEKLangContext context;
  context.converter = &VEKString::getDefaultConverter();
  context.encodingName = VEKString::getConverterName(*context.converter);
  return VEKDOMDocument::parseDocument(block, 0, &context, document);
}

short VEKMiningParameters::dropFieldWeights(long warning) {
  if (!ivFieldWeights)
    return 0;
  // Read before the reset destroys the array. If every entry had weight 1.0, nothing was stored,
  // the count is 0 and no warning is raised.
  const bool given = ivFieldWeights->getCount() > 0;
  ivFieldWeights.reset();
  return given ? vekParamsRaise(1, warning) : 0;
}

// However many fields are changed, one warning is raised after the loop. Without a training source
// or a list of statistics fields nothing is changed and the result is 0.
short VEKMiningParameters::resetOutlierTreatments(long warning) {
  if (!ivTraining)
    return 0;
  std::unique_ptr<VEKArray<VEKField*>> inputs(ivTraining->getAllFields());
  bool changed = false;
  const long count = ivStatisticsFields ? ivStatisticsFields->getCount() : 0;
  for (long i = 0; i < count && i < inputs->getCount(); ++i) {
    VEKField* field = inputs->get(i);
    if (field->isNumeric() && field->castNumeric()->getOutlierTreatment() != 0) {
      field->castNumeric()->setOutlierTreatment(0);
      changed = true;
    }
  }
  return changed ? vekParamsRaise(1, warning) : 0;
}
