// The PMML header scanner. Start tags go through one table of rules (the first rule whose name
// matches handles the tag); element names are compared as UTF-16 without conversion, so the scan
// costs little more than the parse. Texts the record keeps go through the scanner's converter.
#include "results/model/pmml_header_scanner.h"

#include <cstring>
#include <new>
#include <sstream>
#include <vector>

#include <unicode/uchar.h>

#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/XMLString.hpp>

#include "common/dm_error.h"
#include "results/model/model_diagnostics.h"

using xercesc::Attributes;
using xercesc::SAXParseException;
using xercesc::XMLString;

namespace {

// Turns the SAX events of one parse into the fields of info. startDocument clears all state,
// startElement finds a handler in kRules, and the handler either stores a value at once or sets a
// flag that characters, endElement or endDocument acts on later. DataFields have to arrive before
// the MiningFields and models that refer to them, because each lookup sees only what has been read
// so far. Problems in the content go through raise, which sets status -2 and lets the parse go on,
// while a fatal parser error sets -1.
bool same(const XMLCh* a, const XMLCh* b) { return XMLString::equals(a, b); }

// The four characters XML itself counts as white space; used to trim the task text.
bool isXMLSpace(char16_t u) { return u == u' ' || u == u'\t' || u == u'\r' || u == u'\n'; }

// An attribute value that names a model type, and the trace line that says so.
struct TypeByValue {
  const XMLCh* value;
  int32_t type;
  const char* trace;
};

const TypeByValue kClusteringClasses[] = {
    {u"distributionBased", 10, "found demographic clustering model"},
    {u"centerBased", 13, "found neural clustering model"},
};

// endRegressionModel picks one of these codes by number and looks it up here, so a code changed in
// one place must change in the other, or the type is silently left unset.
const TypeByValue kRegressionTypes[] = {
    {u"stepwisePolynomialRegression", 30, "found polynomial regression model"},
    {u"linearRegression", 24, "found linear regression model"},
    {u"logisticRegression", 31, "found logistic regression model"},
};

// Sets type from the entry of table that value names: true, or false when none does.
template <size_t N>
bool typeFrom(const XMLCh* value, const TypeByValue (&table)[N], int32_t& type) {
  for (const TypeByValue& entry : table) {
    if (XMLString::equals(value, entry.value)) {
      type = entry.type;
      vekModelTrace(4, entry.trace);
      return true;
    }
  }
  // type is untouched when nothing matches, so a caller can pass info.modelType directly without
  // losing an earlier value. A null value matches no entry.
  return false;
}

template <class T>
std::string line(const char* text, const T& value) {
  // Building a stream costs more than the trace test, so callers check vekModelTraceActive before
  // they use this.
  std::ostringstream s;
  s << text << value;
  return s.str();
}

} // namespace

// Rule 1 (content of an Extension) and rule 2 (Extension) come first in startElement; the rest in
// this order. Other model elements of PMML are not listed: they leave the model type alone.
const VEKPMMLHeaderScanner::Rule VEKPMMLHeaderScanner::kRules[] = {
    {u"PMML", &VEKPMMLHeaderScanner::onPMML, false},
    {u"DataField", &VEKPMMLHeaderScanner::onDataField, false},
    {u"Value", &VEKPMMLHeaderScanner::onValue, false},
    {u"MiningField", &VEKPMMLHeaderScanner::onMiningField, false},
    {u"AssociationModel", &VEKPMMLHeaderScanner::onAssociationModel, true},
    {u"ClusteringModel", &VEKPMMLHeaderScanner::onClusteringModel, true},
    {u"RegressionModel", &VEKPMMLHeaderScanner::onRegressionModel, true},
    {u"TreeModel", &VEKPMMLHeaderScanner::onTreeModel, true},
    {u"NeuralNetwork", &VEKPMMLHeaderScanner::onNeuralNetwork, true},
    {u"RBFModel", &VEKPMMLHeaderScanner::onRBFModel, true},
    {u"MiningBuildTask", &VEKPMMLHeaderScanner::onMiningBuildTask, false},
    {u"Cluster", &VEKPMMLHeaderScanner::onCluster, false},
    {u"X-ConfusionMatrix", &VEKPMMLHeaderScanner::onConfusionMatrix, false},
    {u"AssocInputStats", &VEKPMMLHeaderScanner::onAssocInputStats, false},
    {u"Array", &VEKPMMLHeaderScanner::onArray, false},
    {u"NumericPredictor", &VEKPMMLHeaderScanner::onNumericPredictor, false},
    {u"PredictorTerm", &VEKPMMLHeaderScanner::onPredictorTerm, false},
};

VEKPMMLHeaderScanner::VEKPMMLHeaderScanner(short& rc, UConverter* converter, VEKLocale* locale)
    : converter(converter) {
  // Failure is assumed until initTrace has returned, so an exception on the way leaves -2 with the
  // caller.
  rc = -2;
  try {
    info.init();
    VEKDMError::initTrace(converter, locale);
    rc = 0;
  } catch (const std::bad_alloc&) {
    vekModelRaise(nullptr, 1815);
  }
}

VEKPMMLHeaderScanner::~VEKPMMLHeaderScanner() { info.release(); }

VEKString VEKPMMLHeaderScanner::text(const XMLCh* units) const {
  // An absent attribute comes back from getValue as null, so handlers may pass its result straight
  // in and get an empty text.
  return units == nullptr ? VEKString() : text(units, XMLString::stringLen(units));
}

VEKString VEKPMMLHeaderScanner::text(const XMLCh* units, size_t n) const {
  if (units == nullptr || n == 0)
    return VEKString();
  UConverter& c = converter != nullptr ? *converter : VEKString::getDefaultConverter();
  // The cast relies on XMLCh and UChar both being 16-bit UTF-16 units; n therefore counts units,
  // not bytes or characters.
  return VEKString(VEKUTF16ptr(reinterpret_cast<const UChar*>(units)), static_cast<unsigned>(n), c);
}

// Does not stop anything: the handler returns and the parse continues, so later elements still
// fill the record. The message goes to the thread's instance, since no status object is passed.
void VEKPMMLHeaderScanner::raise(long number, const char* argument) {
  info.status = -2;
  vekModelRaise(nullptr, number, argument);
}

int32_t VEKPMMLHeaderScanner::integerAttribute(const Attributes& attrs, const XMLCh* name, int& ok) const {
  long value = text(attrs.getValue(name)).asInteger(ok);
  // On failure the result is -1, the not-found value of the counts in the record, so callers can
  // store it without testing ok first.
  return ok ? static_cast<int32_t>(value) : -1;
}

// Apart from converter, every member that carries state between events is cleared here. A new flag
// must be added too, or one document's state leaks into the next parse.
void VEKPMMLHeaderScanner::startDocument() {
  info.reset();
  dataFieldIndex.clear();
  pendingField.reset();
  arrayText.clear();
  taskText.clear();
  extensionDepth = 0;
  pmmlNamespace.clear();
  rootSeen = foreignRoot = false;
  failure = VEKString();
  insideRegressionModel = regressionTargetPending = regressionTypePending = false;
  regressionClassification = regressionPolynomial = false;
  neuralNetworkSeen = insideConfusionMatrix = insideConfusionArray = insideMiningBuildTask = false;
  insideContinuousDataField = dataFieldHasValues = categoricalPredicted = numericPredicted = false;
}

const XMLCh* VEKPMMLHeaderScanner::elementName(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname) {
  // With p bound to the root's namespace, "p:Cluster" is known as "Cluster"; the same local name
  // in another namespace keeps its prefix and matches no rule. An empty namespace never counts, so
  // such elements go by their qualified name.
  const bool inDocumentNamespace = uri != nullptr && *uri != 0 && pmmlNamespace == uri;
  return inDocumentNamespace && localname != nullptr && *localname != 0 ? localname : qname;
}

void VEKPMMLHeaderScanner::startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                                        const Attributes& attrs) {
  try {
    if (!rootSeen) {
      rootSeen = true;
      // Has to happen before elementName is asked about the root: "p:PMML" becomes "PMML" only
      // once the root's own namespace is stored.
      if (uri != nullptr)
        pmmlNamespace = uri;
      // Only a document whose root element is PMML holds a model: a PMML element further in (in a
      // page, in a document of another kind) makes none, and nothing of such a document is read.
      foreignRoot = !same(elementName(uri, localname, qname), u"PMML");
    }
    // With every start tag dropped, no flag is ever set, so the end tags of such a document do
    // nothing either and the record keeps its not-found values.
    if (foreignRoot)
      return;
    qname = elementName(uri, localname, qname);
    // A nested Extension is counted too, so that its end tag does not end the skipping of the
    // Extension around it.
    if (same(qname, u"Extension")) {
      ++extensionDepth;
      return;
    }
    // Array may pass here because onArray ignores it unless a confusion matrix is open.
    if (extensionDepth > 0 && !same(qname, u"X-ConfusionMatrix") && !same(qname, u"Array"))
      return;
    // An element that no rule names falls out of the loop and is ignored, though its children are
    // still looked at.
    for (const Rule& rule : kRules) {
      if (same(qname, rule.name)) {
        // The name is read before the handler runs, so it is kept even when the handler gives up
        // early, as onRegressionModel does without a required target.
        if (rule.model)
          readModelName(attrs);
        (this->*rule.start)(attrs);
        return;
      }
    }
  } catch (const std::bad_alloc&) {
    // Handled here so that the exception does not unwind through the parser.
    raise(1802, "unknown");
  }
}

void VEKPMMLHeaderScanner::onPMML(const Attributes& attrs) {
  const XMLCh* version = attrs.getValue(u"version");
  // Without a usable version, pmmlVersion stays at its tiny not-found value. onRegressionModel
  // then sees neither 1.1 nor 3.0 and later, and insists on targetFieldName.
  if (version == nullptr) {
    raise(1824, "version");
    return;
  }
  VEKString t = text(version);
  int ok = 0;
  double value = t.asRealC(ok);
  if (!ok) {
    raise(1828, t.c_str());
    return;
  }
  info.pmmlVersion = value;
  if (vekModelTraceActive(4))
    vekModelTrace(4, line("found tag PMML=", value));
}

void VEKPMMLHeaderScanner::onDataField(const Attributes& attrs) {
  // The non-throwing new lets this failure be reported with its own argument instead of the
  // general one in startElement.
  std::unique_ptr<VEKPMMLFieldInfo> field(new (std::nothrow) VEKPMMLFieldInfo);
  if (!field) {
    raise(1802, "20");
    return;
  }
  if (const XMLCh* displayName = attrs.getValue(u"displayName")) {
    field->displayName = text(displayName);
    // Tells displayName="" apart from a missing attribute, as both leave the text empty.
    field->displayNameFlag = 1;
  }
  if (const XMLCh* name = attrs.getValue(u"name"))
    field->name = text(name);
  const XMLCh* optype = attrs.getValue(u"optype");
  // Only this exact spelling waits for the end tag. Another case, such as "Continuous", goes on to
  // the comparison in upper case and is stored at once as kind 1, whatever Value children follow.
  if (optype != nullptr && same(optype, u"continuous")) {
    // Continuous with Value children is numeric with discrete values: decided at the end tag.
    pendingField = std::move(field);
    insideContinuousDataField = true;
    return;
  }
  VEKString upper = text(optype);
  upper.toUpper(VEKString::getDefaultLocale());
  // For example, "categorical" with x-isNumeric="1" gives kind 2, without that attribute kind 0,
  // and "ordinal" gives kind 3.
  if (std::strcmp(upper.c_str(), "CONTINUOUS") == 0)
    field->fieldKind = VEK_PMML_FIELD_CONTINUOUS;
  else if (std::strcmp(upper.c_str(), "CATEGORICAL") == 0)
    field->fieldKind = same(attrs.getValue(u"x-isNumeric"), u"1") ? VEK_PMML_FIELD_DISCRETE_NUMERIC
                                                                  : VEK_PMML_FIELD_CATEGORICAL;
  else
    field->fieldKind = VEK_PMML_FIELD_OTHER;
  if (vekModelTraceActive(4))
    vekModelTrace(4, line("found data field, name=", field->name.c_str()) + line(", type=", field->fieldKind));
  addDataField(*field);
}

void VEKPMMLHeaderScanner::onValue(const Attributes&) {
  // Value children of a field that is not waiting for its end tag have no effect.
  if (insideContinuousDataField)
    dataFieldHasValues = true;
}

void VEKPMMLHeaderScanner::addDataField(const VEKPMMLFieldInfo& field) {
  // The size before push_back is the new entry's position, so the index comes first. emplace keeps
  // an existing key: with two fields "AGE" at positions 0 and 3, both stay in dataFields, but a
  // MiningField "AGE" changes only position 0.
  dataFieldIndex.emplace(field.name.c_str(), info.dataFields.size());
  info.dataFields.push_back(field);
}

void VEKPMMLHeaderScanner::onMiningField(const Attributes& attrs) {
  VEKString name = text(attrs.getValue(u"name"));
  const XMLCh* usageType = attrs.getValue(u"usageType");
  const auto found = dataFieldIndex.find(name.c_str());
  // The pointer leads into the vector's storage, which holds here because nothing is appended
  // before the method returns.
  VEKPMMLFieldInfo* field = found == dataFieldIndex.end() ? nullptr : &info.dataFields[found->second];
  // An unknown name costs only a trace line; the status does not change.
  if (field == nullptr) {
    if (vekModelTraceActive(2))
      vekModelTrace(2, line("found mining field but could not match name=", name.c_str()));
    return;
  }
  // A missing or unknown usageType matches no branch and leaves usage as it was, 0 unless an
  // earlier MiningField set it.
  if (same(usageType, u"active")) {
    field->usage = 0;
  } else if (same(usageType, u"supplementary")) {
    field->usage = -1;
  } else if (same(usageType, u"predicted") || same(usageType, u"target")) {
    // "target" is the name later PMML versions give the predicted field.
    field->usage = -2;
    // Normally the first predicted field stays the target. A RegressionModel that left its target
    // open replaces it once: if an earlier model gave "A" and this one predicts "B", the target
    // becomes "B", and clearing the flag keeps a further predicted field from replacing it.
    if (!info.targetField || regressionTargetPending)
      info.targetField = std::make_unique<VEKString>(field->name);
    regressionTargetPending = false;
    // These two flags add up over the whole document for endDocument; a field of kind 3 sets
    // neither.
    if (field->fieldKind == VEK_PMML_FIELD_CATEGORICAL)
      categoricalPredicted = true;
    else if (field->fieldKind == VEK_PMML_FIELD_CONTINUOUS || field->fieldKind == VEK_PMML_FIELD_DISCRETE_NUMERIC)
      numericPredicted = true;
  }
  if (vekModelTraceActive(3))
    vekModelTrace(3, line("found mining field name=", name.c_str()) + line(", usage type=", field->usage));
}

void VEKPMMLHeaderScanner::readModelName(const Attributes& attrs) {
  if (info.modelName)
    return;
  if (const XMLCh* modelName = attrs.getValue(u"modelName")) {
    vekModelTrace(4, "Allocated memory for model name");
    info.modelName = std::make_unique<VEKString>(text(modelName));
    if (vekModelTraceActive(3))
      vekModelTrace(3, line("found model name=", info.modelName->c_str()));
  }
}

void VEKPMMLHeaderScanner::readNumberOfRules(const Attributes& attrs) {
  int ok = 0;
  info.numberOfRules = integerAttribute(attrs, u"numberOfRules", ok);
  if (ok && vekModelTraceActive(3))
    vekModelTrace(3, line("found number of association rules=", info.numberOfRules));
}

void VEKPMMLHeaderScanner::onAssociationModel(const Attributes& attrs) {
  vekModelTrace(4, "found association model");
  info.modelType = 1;
  readNumberOfRules(attrs);
}

void VEKPMMLHeaderScanner::onRBFModel(const Attributes&) {
  vekModelTrace(4, "found RBF model");
  info.modelType = 16;
}

void VEKPMMLHeaderScanner::onNeuralNetwork(const Attributes&) {
  vekModelTrace(4, "found neural network");
  // The type cannot be set yet, because the predicted MiningField comes inside this element;
  // endDocument decides it.
  neuralNetworkSeen = true;
}

void VEKPMMLHeaderScanner::onClusteringModel(const Attributes& attrs) {
  if (const XMLCh* modelClass = attrs.getValue(u"modelClass")) {
    info.clusteringModelClass = std::make_unique<VEKString>(text(modelClass));
    typeFrom(modelClass, kClusteringClasses, info.modelType);
  }
  int ok = 0;
  info.numberOfClusters = integerAttribute(attrs, u"numberOfClusters", ok);
  if (ok && vekModelTraceActive(3))
    vekModelTrace(3, line("found number of clusters=", info.numberOfClusters));
  // An absent or unknown modelClass sets no type. The class text and the cluster count already
  // stored stay in the record despite the error.
  if (info.modelType == 0) {
    raise(1829);
    vekModelTrace(2, "WARNING: found incomplete clustering model");
  }
}

void VEKPMMLHeaderScanner::onRegressionModel(const Attributes& attrs) {
  // Version 1.1 names the target differently and knows no usage types for regression inputs.
  const bool version11 = info.pmmlVersion == 1.1;
  // Runs at the model's start tag, so it wipes usages set by MiningFields read before it.
  if (version11)
    for (VEKPMMLFieldInfo& f : info.dataFields)
      f.usage = 0;
  // The same name is needed twice: as plain characters for the message and as UTF-16 for the
  // attribute lookup.
  const char* targetName = version11 ? "targetVariableName" : "targetFieldName";
  const XMLCh* target = attrs.getValue(version11 ? u"targetVariableName" : u"targetFieldName");
  const XMLCh* modelType = attrs.getValue(u"modelType");
  // From PMML 3.0 on both attributes are optional: the target is the model's predicted MiningField
  // and the type follows from the model's content, both known at its end tag.
  const bool optional = info.pmmlVersion >= 3.0;
  // Returning here leaves modelType and the regression flags as they were.
  if (target == nullptr && !optional) {
    raise(1824, targetName);
    return;
  }
  if (target != nullptr)
    info.targetField = std::make_unique<VEKString>(text(target));
  // Stays false for older versions, so predictors and the end tag cannot alter what the attributes
  // said.
  insideRegressionModel = optional;
  regressionTargetPending = target == nullptr;
  // Without modelType, version 3.2 waits for the end tag, while version 2.0 goes on to typeFrom
  // with null and raises 1829. An unknown modelType raises it in either version.
  regressionTypePending = modelType == nullptr && optional;
  regressionClassification = same(attrs.getValue(u"functionName"), u"classification");
  regressionPolynomial = false;
  if (!regressionTypePending && !typeFrom(modelType, kRegressionTypes, info.modelType)) {
    raise(1829);
    vekModelTrace(2, "WARNING: found incomplete regression model");
  }
}

void VEKPMMLHeaderScanner::onNumericPredictor(const Attributes& attrs) {
  // A power other than 1 makes the regression polynomial.
  const XMLCh* exponent = attrs.getValue(u"exponent");
  if (insideRegressionModel && exponent != nullptr) {
    int ok = 0;
    long power = text(exponent).asInteger(ok);
    // exponent="1" changes nothing, "2" marks the model polynomial, and so does a value that is
    // not an integer. The flag is never taken back inside the model, so the order of the
    // predictors does not matter.
    if (!ok || power != 1)
      regressionPolynomial = true;
  }
}

void VEKPMMLHeaderScanner::onPredictorTerm(const Attributes&) {
  // A product of predictors is a polynomial term.
  if (insideRegressionModel)
    regressionPolynomial = true;
}

void VEKPMMLHeaderScanner::endRegressionModel() {
  insideRegressionModel = false;
  if (regressionTypePending) {
    regressionTypePending = false;
    // Classification wins over the shape of the terms: with exponent="2" a classification model
    // gives 31, any other 30, and one without such terms 24.
    const int32_t type = regressionClassification ? 31 : regressionPolynomial ? 30 : 24;
    // Going back through the table by value lets typeFrom set the type and write the same trace
    // line as for an explicit modelType.
    for (const TypeByValue& entry : kRegressionTypes)
      if (entry.type == type)
        typeFrom(entry.value, kRegressionTypes, info.modelType);
  }
  // Still pending at the end tag means that no predicted MiningField of this model matched a
  // DataField.
  if (regressionTargetPending) {
    regressionTargetPending = false;
    raise(1824, "targetFieldName");
  }
}

void VEKPMMLHeaderScanner::onTreeModel(const Attributes& attrs) {
  if (same(attrs.getValue(u"x-type"), u"validation")) {
    info.modelType = 5;
    vekModelTrace(4, "found tree classification test model");
  } else {
    info.modelType = 4;
    vekModelTrace(4, "found tree classification model");
  }
  int ok = 0;
  double costRate = text(attrs.getValue(u"x-costRate")).asRealC(ok);
  info.costRate = ok ? costRate : -1.0;
  if (ok && vekModelTraceActive(3))
    vekModelTrace(3, line("found cost rate=", costRate));
}

void VEKPMMLHeaderScanner::onMiningBuildTask(const Attributes&) {
  // Created at the start tag, so an element without text gives an empty task rather than a null
  // one, and endElement can assign through the pointer.
  info.task = std::make_unique<VEKString>();
  insideMiningBuildTask = true;
  taskText.clear();
}

void VEKPMMLHeaderScanner::onCluster(const Attributes& attrs) {
  const XMLCh* name = attrs.getValue(u"name");
  // A null entry is added for a missing name so that the positions in the list still follow the
  // Cluster elements.
  info.clusterNames.push_back(name != nullptr ? std::make_unique<VEKString>(text(name)) : nullptr);
}

void VEKPMMLHeaderScanner::onConfusionMatrix(const Attributes&) {
  vekModelTrace(4, "found confusion matrix");
  insideConfusionMatrix = true;
}

void VEKPMMLHeaderScanner::onAssocInputStats(const Attributes& attrs) {
  // Without this test, an AssocInputStats lacking the attribute would replace the count already
  // read from AssociationModel.
  if (attrs.getValue(u"numberOfRules") != nullptr)
    readNumberOfRules(attrs);
}

void VEKPMMLHeaderScanner::onArray(const Attributes& attrs) {
  // Array is also used elsewhere in PMML, for instance for cluster centres; only those of an open
  // matrix count.
  if (!insideConfusionMatrix)
    return;
  insideConfusionArray = true;
  arrayText.clear();
  vekModelTrace(4, "found array in confusion matrix");
  if (const XMLCh* type = attrs.getValue(u"type")) {
    VEKString upper = text(type);
    upper.toUpper(VEKString::getDefaultLocale());
    // Compared in upper case, so "int" and "Int" are both accepted.
    if (std::strcmp(upper.c_str(), "INT") != 0) {
      insideConfusionMatrix = false; // later Arrays of this matrix are not read
      vekModelTrace(2, "WARNING: found non-int array where int was expected!");
      return;
    }
  }
  if (const XMLCh* n = attrs.getValue(u"n")) {
    int ok = 0;
    info.confusionSize = static_cast<int32_t>(text(n).asInteger(ok));
    if (!ok)
      vekModelTrace(2, "WARNING: could not convert to integer!");
  }
}

void VEKPMMLHeaderScanner::characters(const XMLCh* chars, const XMLSize_t length) {
  // The parser may cut one element's text anywhere, even inside a number: the text is collected
  // and read whole at the end tag.
  try {
    // The array is tested first, so numbers of a matrix nested in the task element do not end up
    // in the task text.
    if (insideConfusionArray)
      arrayText.append(chars, length);
    else if (insideMiningBuildTask)
      taskText.append(chars, length);
  } catch (const std::bad_alloc&) {
    raise(1802, "unknown");
  }
}

void VEKPMMLHeaderScanner::readConfusionCells() {
  // Words are runs of non-white-space units; each is read as an integer, and one that is not is
  // dropped. One pass, so that a long Array costs time in proportion to its length.
  std::vector<VEKString> words;
  for (size_t at = 0; at < arrayText.size();) {
    // This follows the Unicode white-space property, so a no-break space separates numbers too,
    // which isXMLSpace would not accept.
    while (at < arrayText.size() && u_isUWhiteSpace(arrayText[at]))
      ++at;
    // For "12 7" the first word runs from 0 to 2 and the second from 3 to 4; trailing space leaves
    // start equal to at and adds nothing.
    size_t start = at;
    while (at < arrayText.size() && !u_isUWhiteSpace(arrayText[at]))
      ++at;
    if (at > start)
      words.push_back(text(arrayText.data() + start, at - start));
  }
  arrayText.clear();
  // Used when no n was given: a first row "5 1" sets 2, and later rows keep it. Cells are appended
  // over all Arrays, so the rows "5 1" and "0 7" give 5, 1, 0, 7.
  if (info.confusionSize < 0)
    info.confusionSize = static_cast<int32_t>(words.size());
  for (const VEKString& word : words) {
    int ok = 0;
    long cell = word.asInteger(ok);
    if (ok)
      info.confusionCells.push_back(static_cast<int32_t>(cell));
  }
}

void VEKPMMLHeaderScanner::endElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname) {
  try {
    qname = elementName(uri, localname, qname);
    // The matrix and its Array are tested before Extension and the open DataField, since they may
    // lie inside either and must be closed there.
    if (insideConfusionMatrix && same(qname, u"X-ConfusionMatrix")) {
      insideConfusionMatrix = false;
    } else if (insideConfusionArray && same(qname, u"Array")) {
      insideConfusionArray = false;
      readConfusionCells();
    } else if (extensionDepth > 0 && same(qname, u"Extension")) {
      --extensionDepth;
    } else if (insideRegressionModel && extensionDepth == 0 && same(qname, u"RegressionModel")) {
      endRegressionModel();
    } else if (insideContinuousDataField) {
      // While such a field is open, other end tags, Value among them, arrive here and are passed
      // over.
      if (same(qname, u"DataField")) {
        insideContinuousDataField = false;
        // One Value child is enough for kind 2; without any the field is kind 1.
        pendingField->fieldKind = dataFieldHasValues ? VEK_PMML_FIELD_DISCRETE_NUMERIC : VEK_PMML_FIELD_CONTINUOUS;
        dataFieldHasValues = false;
        // Added only now that its kind is final. The next DataField has not started yet, so
        // document order holds.
        addDataField(*pendingField);
        pendingField.reset();
      }
    } else if (insideMiningBuildTask && same(qname, u"MiningBuildTask")) {
      insideMiningBuildTask = false;
      // The two ends move towards each other, and last > first keeps last - 1 in range. Text of
      // white space alone ends with both equal, so the length is 0.
      size_t first = 0, last = taskText.size();
      while (first < last && isXMLSpace(taskText[first]))
        ++first;
      while (last > first && isXMLSpace(taskText[last - 1]))
        --last;
      *info.task = text(taskText.data() + first, last - first);
      taskText.clear();
    }
  } catch (const std::bad_alloc&) {
    raise(1802, "unknown");
  }
}

void VEKPMMLHeaderScanner::endDocument() {
  if (!neuralNetworkSeen)
    return;
  // A numeric predicted field decides first: with one numeric and one categorical the type is 18,
  // not 7. With neither, modelType keeps its value and 1829 is raised.
  if (numericPredicted) {
    info.modelType = 18;
    vekModelTrace(4, "found neural prediction model");
  } else if (categoricalPredicted) {
    info.modelType = 7;
    vekModelTrace(4, "found neural classification model");
  } else {
    raise(1829);
    vekModelTrace(2, "WARNING: found incomplete neural network model");
  }
}

void VEKPMMLHeaderScanner::diagnostic(const char* kind, const SAXParseException& e) {
  // Tested first so that the parser's texts are not converted for a line nobody writes.
  if (!vekModelTraceActive(2))
    return;
  std::ostringstream s;
  s << kind << text(e.getSystemId()).c_str() << ", line " << e.getLineNumber() << ", char "
    << e.getColumnNumber() << "\nMessage: " << text(e.getMessage()).c_str();
  vekModelTrace(2, s.str());
}

void VEKPMMLHeaderScanner::warning(const SAXParseException& e) { diagnostic("Warning at file ", e); }

// Leaves the status alone: only a fatal error marks the document as one that could not be parsed.
void VEKPMMLHeaderScanner::error(const SAXParseException& e) { diagnostic("Error at file ", e); }

void VEKPMMLHeaderScanner::fatalError(const SAXParseException& e) {
  diagnostic("Fatal Error in file ", e);
  noteFailure(e.getMessage(), e.getLineNumber(), e.getColumnNumber());
  // Replaces a -2 that a handler may have set earlier in the parse.
  info.status = -1;
}

void VEKPMMLHeaderScanner::noteFailure(const XMLCh* message, XMLFileLoc line, XMLFileLoc column) {
  // vekScanPMMLHeader calls this again when the reader throws after a fatal error; keeping the
  // first text preserves the position, which that second call does not have.
  if (!failure.empty())
    return;
  try {
    std::ostringstream s;
    // A line of 0 means no position is known, so the message stands without the prefix.
    if (line > 0)
      s << "line " << line << ", column " << column << ": ";
    s << text(message).c_str();
    failure = VEKString(s.str().c_str());
  } catch (const std::bad_alloc&) {
    // the message stays without its reason
  }
}
