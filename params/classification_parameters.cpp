// Reading and checking the classification part of a task document: use mode, class field, input
// fields (from the training data in a build, from the model's schema in a test), cost matrix and
// cost rate (messages 2608 to 2693 of the classification classes).
#include "params/classification_parameters.h"

#include <cstring>

#include "common/number_text.h"
#include "fields/numeric_field.h"

namespace {

// The first input field whose display name is name, or null.
const VEKField* classificationInputNamed(const VEKArray<VEKField*>& inputs, const char* name) {
  for (long i = 0; i < inputs.getCount(); ++i)
    if (std::strcmp(inputs.get(i)->getAlias(), name) == 0)
      return inputs.get(i);
  return nullptr;
}

} // namespace

VEKClassificationParameters::VEKClassificationParameters() = default;

VEKClassificationParameters::~VEKClassificationParameters() { releaseClassificationPart(); }

void VEKClassificationParameters::releaseClassificationPart() {
  ivUseMode = VEK_UM_BUILD;
  reinit(ivInputFields);
  ivClassField.reset();
  ivCostRate = 100.0;
  // The cost matrix is released with the object: nothing else would (its cursor would leak).
  ivErrorWeights.reset();
  ivResult.reset();
}

void VEKClassificationParameters::reinitStaticVars() {
  releaseClassificationPart();
  VEKMiningParameters::reinitStaticVars();
}

short VEKClassificationParameters::takeClassField(const char* name, const VEKField* input) {
  if (ivClassField)
    return vekParamsRaise(-2, 2663, ivClassField->c_str(), name);
  if (VEKGeneralField::fieldTypeToDataType(input->getFieldType()) != 0)
    return vekParamsRaise(-2, 2664, name);
  ivClassField = name;
  return 0;
}

short VEKClassificationParameters::readTestFieldsXML(VEKDOMDocument& model,
                                                     const VEKArray<VEKField*>& inputs) {
  if (model.getDOMDocument().isNull())
    return vekParamsRaise(-2, 2662);
  VEKDClassificationResult schema;
  short rc = schema.readDataDictionaryMiningSchemaModelStats(model);
  if (rc < 0)
    return rc;
  // The fields the model reads: discrete ones (categorical, binary, discrete numeric, numeric)
  // when active or predicted, then continuous ones when active.
  struct Taken {
    const VEKField* field;
    long usage;
  };
  std::vector<Taken> taken;
  const VEKArray<VEKField*>* categorical = schema.getCategoricalFields();
  const VEKArray<long>* categoricalUsage = schema.getCategoricalIndicators();
  const VEKArray<VEKNumericField*>* numeric = schema.getNumericFields();
  const VEKArray<long>* numericUsage = schema.getNumericIndicators();
  for (long i = 0; categorical && i < categorical->getCount(); ++i) {
    long usage = categoricalUsage ? categoricalUsage->get(i) : VEK_USAGE_ACTIVE;
    if (usage == VEK_USAGE_ACTIVE || usage == VEK_USAGE_PREDICTED)
      taken.push_back({categorical->get(i), usage});
  }
  for (int continuousPass = 0; continuousPass < 2; ++continuousPass) {
    for (long i = 0; numeric && i < numeric->getCount(); ++i) {
      const VEKField* field = numeric->get(i);
      if ((field->getFieldType() == VEK_FT_CONTINUOUS) != (continuousPass == 1))
        continue;
      long usage = numericUsage ? numericUsage->get(i) : VEK_USAGE_ACTIVE;
      if (usage == VEK_USAGE_ACTIVE || (continuousPass == 0 && usage == VEK_USAGE_PREDICTED))
        taken.push_back({field, usage});
    }
  }
  reinit(ivInputFields);
  ivInputFields = new VEKArray<char*>(nullptr, 2);
  for (const Taken& t : taken) {
    const char* name = t.field->getAlias();
    const VEKField* input = classificationInputNamed(inputs, name);
    if (!input)
      return vekParamsRaise(-2, 2666, name);
    // The class field is what the model declares: a numeric column the build read as categorical
    // is its class field in the test as well.
    if (t.usage == VEK_USAGE_PREDICTED)
      if ((rc = takeClassField(name, t.field)) < 0)
        return rc;
    // Matched by its display name, the field is read by its own name, as the build read it.
    ivInputFields->add(vekNewStr(t.field->getName()));
  }
  return 0;
}

short VEKClassificationParameters::readBuildSettingsXML(VEKDOMDocument& settings, DOM_Node task,
                                                        const VEKArray<VEKField*>& inputs) {
  DOM_Node miningSettings = nullptr;
  settings.getFirstElementChildWithName(task, "MiningSettings", miningSettings);
  std::vector<NamedValueMapping> matrices;
  if (short rc = collectCategoryMatricesXML(settings, miningSettings, matrices); rc < 0)
    return rc;

  DOM_Node clasSettings = nullptr;
  if (!miningSettings || settings.getFirstElementChildWithName(miningSettings, "ClasSettings", clasSettings) != 0)
    return vekParamsRaise(-2, 2615);
  // Every matrix was read (a malformed one fails the run); only the one "costMatrix" names is kept.
  VEKString costMatrix;
  settings.getAttributeValue(clasSettings, "costMatrix", costMatrix);
  // The matrices are known by their names in normal form; the one named is looked for alike.
  VEKString wanted = costMatrix;
  processSQLNameXML(wanted);
  if (!costMatrix.empty()) {
    for (NamedValueMapping& m : matrices) {
      if (m.first == wanted.c_str()) {
        ivErrorWeights = m.second;
        break;
      }
    }
    if (!ivErrorWeights)
      return vekParamsRaise(-2, 2660, costMatrix.c_str());
  }
  vekParamsReadNumber(settings, clasSettings, "costRate", ivCostRate);

  DOM_NodeList entries = nullptr;
  settings.getElementsByTagName(miningSettings, "FieldUsageEntry", entries);
  for (XMLSize_t e = 0; entries && e < entries->getLength(); ++e) {
    VEKString usage("system"), fieldName;
    settings.getAttributeValue(entries->item(e), "usageType", usage);
    settings.getAttributeValue(entries->item(e), "field", fieldName);
    processSQLNameXML(fieldName);
    const VEKField* input = classificationInputNamed(inputs, fieldName.c_str());
    if (usage.compare("system") == 0 || usage.compare("active") == 0)
      continue;
    if (usage.compare("target") != 0)
      return vekParamsRaise(-2, 2646, usage.c_str(), fieldName.c_str());
    if (!input) // the common part refuses such a name before this is reached
      return vekParamsRaise(-2, 2636, fieldName.c_str());
    if (short rc = takeClassField(fieldName.c_str(), input); rc < 0)
      return rc;
  }

  reinit(ivInputFields);
  ivInputFields = new VEKArray<char*>(nullptr, inputs.getCount());
  for (long i = 0; i < inputs.getCount(); ++i)
    ivInputFields->add(vekNewStr(inputs.get(i)->getName()));
  return 0;
}

void VEKClassificationParameters::takeModelClassDeclaration(VEKDOMDocument& settings, VEKDOMDocument& model) {
  DOM_Node task = nullptr;
  settings.getFirstElementChild(settings.getUniqueElementByTagName("DataMining"), task);
  DOM_Element taskElement = VEKDOMDocument::toElement(task);
  if (!taskElement || !settings.elementHasTagName(taskElement, "ClasTestTask") || model.getDOMDocument().isNull())
    return;
  VEKDClassificationResult schema;
  if (schema.readDataDictionaryMiningSchemaModelStats(model) < 0)
    return;
  const VEKArray<VEKField*>* categorical = schema.getCategoricalFields();
  const VEKArray<long>* usage = schema.getCategoricalIndicators();
  DOM_NodeList fields = nullptr;
  settings.getElementsByTagName(task, "MiningField", fields);
  for (long i = 0; categorical && usage && i < categorical->getCount() && i < usage->getCount(); ++i) {
    if (usage->get(i) != VEK_USAGE_PREDICTED)
      continue;
    // A numeric column the build declared categorical: the test reads it so too.
    const char* name = categorical->get(i)->getAlias();
    for (XMLSize_t k = 0; fields && k < fields->getLength(); ++k) {
      VEKString fieldName;
      if (settings.getAttributeValue(fields->item(k), "name", fieldName) == 0 &&
          std::strcmp(fieldName.c_str(), name) == 0)
        settings.setAttributeValue(fields->item(k), "type", VEKString("categorical"));
    }
  }
}

short VEKClassificationParameters::readParameterXML(VEKDOMDocument& settings, VEKDOMDocument& model) {
  takeModelClassDeclaration(settings, model);
  short rc = vekParamsTraceStatus("VEKMiningParameters::readParameterXML",
                                  VEKMiningParameters::readParameterXML(settings));
  if (rc < 0)
    return rc;
  ivUseMode = VEK_UM_BUILD;
  std::unique_ptr<VEKArray<VEKField*>> inputs(getDataSourceInput()->getAllFields());

  DOM_Element dataMining = settings.getUniqueElementByTagName("DataMining");
  DOM_Node task = nullptr;
  settings.getFirstElementChild(dataMining, task);
  DOM_Element taskElement = VEKDOMDocument::toElement(task);
  if (taskElement && settings.elementHasTagName(taskElement, "ClasTestTask")) {
    ivUseMode = VEK_UM_TEST;
    rc = readTestFieldsXML(model, *inputs);
  } else if (taskElement && settings.elementHasTagName(taskElement, "MiningTask")) {
    if (!model.getDOMDocument().isNull())
      return vekParamsRaise(-2, 2661);
    rc = readBuildSettingsXML(settings, task, *inputs);
  } else {
    return vekParamsRaise(-2, 2610);
  }
  if (rc < 0)
    return rc;
  if (!ivClassField)
    return vekParamsRaise(-2, 2665);
  ivResult = std::make_unique<VEKDClassificationResult>();
  return 0;
}

short VEKClassificationParameters::checkParameters() {
  short rc = vekParamsTraceStatus("VEKMiningParameters::checkParameters", VEKMiningParameters::checkParameters());
  if (rc < 0)
    return rc;
  if (!(ivCostRate >= 0.0 && ivCostRate <= 100.0)) { // "nan" reads as a number outside as well
    int ok = 0;
    VEKString rate = VEKString::fromRealC(ivCostRate, ok, 15, 100);
    ivCostRate = 100.0;
    rc = vekParamsRaise(1, 2693, rate.c_str());
  }
  dropFieldWeights(2667);
  if (short warned = resetOutlierTreatments(2668); warned != 0)
    rc = warned;
  return rc;
}
