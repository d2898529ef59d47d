// The PMML ClusteringModel reader of centre-based neural models: versions "1.1" and "2.0" share one walk
// over the document, which differs only where the versions do (where the normalisations sit and their
// order, the missing-value replacement, the two-value fields of this system's own "2.0" models, the
// refused check section of "1.1"). The first problem ends the reading with a trace line and a numbered
// message. Nothing is allocated from a count the document declares: the inputs, activations and
// clusters are sized by the elements actually present, and every centre must match the neuron count.
#include <cstring>
#include <new>
#include <sstream>
#include <string>

#include "common/component.h"
#include "common/message.h"
#include "results/model/dom_document.h"
#include "scoring/neural/neural_trace.h"
#include "scoring/neuralclus/kohonen_network.h"

namespace {

// A trace line of level made of the streamed parts.
template <class... Parts> void traceAt(int level, const Parts&... parts) {
  if (!vekNeuralTraceActive(level))
    return;
  std::ostringstream text;
  (text << ... << parts);
  vekNeuralTrace(level, text);
}

template <class... Parts> void progress(const Parts&... parts) { traceAt(2, parts...); }

// The reason of a stop at trace level 1, then the message (severity -2, kernel component); its status.
short fail(const char* reason, long number, const char* a1 = nullptr) {
  if (reason != nullptr && *reason != '\0')
    vekNeuralTrace(1, reason);
  return VEKMsg::exception(-2, VEK_COMP_KERNEL, number, a1);
}

// A required element or attribute is absent: message 4470 naming it.
short absent(const char* reason, const char* name) { return fail(reason, 4470, name); }

} // namespace

// The walk over one parsed document, filling the network.
class VEKKohonenNetwork::Reader {
public:
  Reader(VEKKohonenNetwork& network, VEKDOMDocument& document, bool version20)
      : net(network), doc(document), v20(version20) {}

  short read() {
    short rc;
    if ((rc = readModelAndApplication()) < 0 || (rc = readTwoValueFields()) < 0 || (rc = readCenterFields()) < 0 ||
        (rc = makeInputs()) < 0 || (rc = readMiningSchema()) < 0 || (rc = linkNeurons()) < 0 ||
        (rc = readComparisonMeasure()) < 0 || (rc = readClusteringFields()) < 0 || (rc = readClusters()) < 0)
      return rc;
    progress("model parsing finished");
    return 0;
  }

private:
  // ---- document access ----
  DOM_Node anywhere(const char16_t* tag) const {
    xercesc::DOMDocument* tree = doc.getDOMDocument().get();
    xercesc::DOMNodeList* found = tree ? tree->getElementsByTagName(tag) : nullptr;
    return found && found->getLength() > 0 ? found->item(0) : nullptr;
  }
  DOM_Node child(DOM_Node node, const char* name) const {
    DOM_Node out = nullptr;
    return node && doc.getFirstElementChildWithName(node, VEKString(name), out) == 0 ? out : nullptr;
  }
  DOM_Node next(DOM_Node node, const char* name) const {
    DOM_Node out = nullptr;
    return doc.getNextElementSiblingWithName(node, VEKString(name), out) == 0 ? out : nullptr;
  }
  bool text(DOM_Node node, const char* name, VEKString& out) const {
    return doc.getAttributeValue(node, VEKString(name), out) == 0;
  }
  bool real(DOM_Node node, const char* name, double& out) const {
    double value = 0.0;
    if (doc.getAttributeValue(node, VEKString(name), value) != 0)
      return false;
    out = value;
    return true;
  }
  // The reason text of a failure, as each version words it.
  const char* says(const char* v20Text, const char* v11Text) const { return v20 ? v20Text : v11Text; }

  // ---- the sections ----
  short readApplication() {
    DOM_Node application = anywhere(u"Application");
    if (!application)
      return 0;
    VEKString name;
    if (!text(application, "name", name))
      return absent(says("no name entry in Apllication tag, exiting!", "no name entry in Application tag, exiting!"),
                    "name");
    if (std::strncmp(name.c_str(), "Zel", 3) == 0) {
      progress("found Zel model, entering compatibility mode");
      net.compatibilityMode = 1;
    }
    if (!v20 && name == "Zel Delvora Scoring" && anywhere(u"X-VEKCheckSection"))
      return fail("found an Zel PMML 1.1 model, exiting!", 4488);
    return 0;
  }

  short readModelAndApplication() {
    short rc = 0;
    if (v20 && (rc = readApplication()) < 0)
      return rc;
    model = anywhere(u"ClusteringModel");
    if (!model)
      return absent("no clustermodel tag, exiting!", "ClusteringModel");
    return v20 ? 0 : readApplication();
  }

  // The categorical fields with one or two values, read only for this system's own "2.0" models.
  short readTwoValueFields() {
    if (!v20 || net.compatibilityMode != 1)
      return 0;
    progress("analyze data dictionary...");
    DOM_Node dictionary = anywhere(u"DataDictionary");
    if (!dictionary)
      return absent("no data dictionary, exiting!", "DataDictionary");
    DOM_Node field = child(dictionary, "DataField");
    if (!field)
      return absent("no datafields in data dictionary, exiting!", "DataField");
    for (; field; field = next(field, "DataField")) {
      VEKString optype, name;
      if (!text(field, "optype", optype))
        return absent("no optype attribute, exiting!", "optype");
      if (optype != "categorical") {
        progress("skipping non categorical data field");
        continue;
      }
      if (!text(field, "name", name))
        return absent("no name attribute, exiting!", "name");
      progress("found binary/unary data field with name ", name.c_str());
      DOM_Node value = child(field, "Value");
      if (!value)
        return absent("no category attribute, exiting!", "Value");
      std::vector<VEKString> values;
      for (; value; value = next(value, "Value")) {
        VEKString v;
        if (!text(value, "value", v))
          return absent("no value attribute, exiting!", "value");
        progress("found value: ", v.c_str());
        // Only fields of at most two values are kept: no need to hold more of a long list.
        if (values.size() <= 2)
          values.push_back(v);
      }
      if (values.size() > 2) {
        progress("not a binary/unary field, we skip it");
        continue;
      }
      progress("this is a binary/unary field, we keep it");
      twoValueNames.push_back(name);
      twoValueValues.push_back(std::move(values));
    }
    return 0;
  }

  const std::vector<VEKString>* twoValueField(const VEKString& name) const {
    for (size_t i = 0; i < twoValueNames.size(); ++i)
      if (twoValueNames[i] == name.c_str())
        return &twoValueValues[i];
    return nullptr;
  }

  short readContinuous(DOM_Node norm) {
    VEKNeuralNormalization n;
    if (!text(norm, "field", n.fieldName))
      return absent(says("no name attribute, exiting!", "could not find name attribute, exiting!"), "field");
    progress("found continuous field: ", n.fieldName.c_str());
    DOM_Node point = child(norm, "LinearNorm");
    if (!point)
      return absent(says("no LinearNorm tags found, exiting!", "could not find linear norm tag, exiting!"),
                    "LinearNorm");
    for (; point; point = next(point, "LinearNorm")) {
      double orig = 0.0, value = 0.0;
      if (!real(point, "orig", orig))
        return absent(says("no orig attribute found, exiting!", "could not find orig attribute, exiting!"), "orig");
      if (!real(point, "norm", value))
        return absent(says("no norm attribute found, exiting!", "could not find norm attribute, exiting!"), "norm");
      if (n.addLinearNorm(orig, value) < 0)
        return fail(says("could not add linear norm step, exiting!", "error when adding normalization step, exiting!"),
                    4471);
    }
    norms.push_back(std::move(n));
    return 0;
  }

  short readDiscrete(DOM_Node norm) {
    VEKString field, value;
    if (!text(norm, "field", field))
      return absent(says("missing name attribute, exiting!", "could not find name attribute, exiting!"), "field");
    if (v20 && net.compatibilityMode == 1) {
      if (const std::vector<VEKString>* values = twoValueField(field)) {
        progress("found categorical field: ", field.c_str());
        VEKNeuralNormalization n;
        n.fieldName = field;
        for (const VEKString& v : *values)
          n.addCategory(v);
        norms.push_back(std::move(n));
        return 0;
      }
    }
    if (!text(norm, "value", value))
      return absent(says("no value attribute found, exiting!", "could not find value attribute, exiting!"), "value");
    if (v20)
      progress("found value: ", value.c_str());
    else
      progress("found categorical field: ", field.c_str(), ", value: ", value.c_str());
    // The elements of one field together make one input, its categories in document order.
    for (size_t i = norms.size(); i-- > 0;)
      if (norms[i].fieldName == field.c_str()) {
        norms[i].addCategory(value);
        return 0;
      }
    VEKNeuralNormalization n;
    n.fieldName = field;
    n.addCategory(value);
    norms.push_back(std::move(n));
    return 0;
  }

  short readCenterFields() {
    progress("analyze center fields...");
    DOM_Node centerFields = child(model, "CenterFields");
    if (!centerFields)
      return absent("no center fields, exiting!", "CenterFields");
    short rc = 0;
    if (!v20) {
      // Every continuous field first, then every categorical one.
      for (DOM_Node n = child(centerFields, "NormContinuous"); n; n = next(n, "NormContinuous"))
        if ((rc = readContinuous(n)) < 0)
          return rc;
      for (DOM_Node n = child(centerFields, "NormDiscrete"); n; n = next(n, "NormDiscrete"))
        if ((rc = readDiscrete(n)) < 0)
          return rc;
      return 0;
    }
    for (DOM_Node derived = child(centerFields, "DerivedField"); derived; derived = next(derived, "DerivedField")) {
      if (DOM_Node continuous = child(derived, "NormContinuous"))
        rc = readContinuous(continuous);
      else if (DOM_Node discrete = child(derived, "NormDiscrete"))
        rc = readDiscrete(discrete);
      else
        rc = absent("neither a continuous nor a categorical field, exiting!", "NormDiscrete");
      if (rc < 0)
        return rc;
    }
    return 0;
  }

  // The neurons input i carries: one per category, except one for a two-category input of this
  // system's own "2.0" models.
  long neuronsOf(const VEKNeuralInput& input) const {
    const int count = input.getNeuronCount();
    return v20 && net.compatibilityMode == 1 && input.getNormalization()->isDiscrete() && count == 2 ? 1 : count;
  }

  short makeInputs() {
    net.inputCount = static_cast<long>(norms.size());
    progress("numer of input nodes: ", net.inputCount);
    try {
      net.inputs.resize(norms.size());
    } catch (const std::bad_alloc&) {
      return fail("", 4472);
    }
    long neurons = 0;
    for (size_t i = 0; i < norms.size(); ++i) {
      if (net.inputs[i].setNormalization(norms[i]) < 0)
        return fail("", 4472);
      net.inputs[i].setCompatibilityMode(net.compatibilityMode);
      firstNeuron.push_back(neurons);
      neuronCounts.push_back(neuronsOf(net.inputs[i]));
      neurons += neuronCounts.back();
    }
    net.neuronCount = neurons;
    return 0;
  }

  short readMiningSchema() {
    progress("set outlier treatment and missing value replacement...");
    DOM_Node schema = child(model, "MiningSchema");
    if (!schema)
      return absent("no mining schema found, exiting!", "MiningSchema");
    DOM_Node field = child(schema, "MiningField");
    if (!field)
      return absent("no mining fields found, exiting!", "MiningField");
    for (; field; field = next(field, "MiningField")) {
      VEKString name, replacement, outliers;
      if (!text(field, "name", name))
        return absent(says("field is lacking name attribute, exiting!", "no name attribute found, exiting!"), "name");
      progress("found field with name ", name.c_str());
      const bool hasReplacement = v20 && text(field, "missingValueReplacement", replacement);
      if (hasReplacement)
        progress("found missing value replacement", replacement.c_str());
      if (!text(field, "outliers", outliers)) {
        outliers = VEKString("asIs");
        progress("no outlier treatment attribute, defaulting to as is");
      } else {
        progress("found outlier treatment: ", outliers.c_str());
      }
      VEKNeuralInput* input = inputNamed(name);
      if (input == nullptr)
        continue;
      if (outliers == "asIs") {
        input->setOutlierTreatment(VEK_NEURAL_AS_IS);
      } else if (outliers == "asMissingValues") {
        input->setOutlierTreatment(VEK_NEURAL_AS_MISSING_VALUES);
      } else if (outliers == "asExtremeValues") {
        input->setOutlierTreatment(VEK_NEURAL_AS_EXTREME_VALUES);
        double bound = 0.0;
        if (real(field, "highValue", bound)) {
          input->setHighValue(bound);
          progress("found upper missing value replacement: ", bound);
        }
        if (real(field, "lowValue", bound)) {
          input->setLowValue(bound);
          progress("found lower missing value replacement: ", bound);
        }
      }
      if (hasReplacement && input->setMissingValueReplacement(replacement) < 0) {
        traceAt(1, "could not set missing value replacement to ", replacement.c_str(), ", exiting!");
        return fail("", 4492, replacement.c_str());
      }
    }
    return 0;
  }

  long inputIndex(const VEKString& name) const {
    for (size_t i = 0; i < net.inputs.size(); ++i)
      if (net.inputs[i].getFieldName() == name.c_str())
        return static_cast<long>(i);
    return -1;
  }
  VEKNeuralInput* inputNamed(const VEKString& name) {
    const long i = inputIndex(name);
    return i < 0 ? nullptr : &net.inputs[static_cast<size_t>(i)];
  }

  short linkNeurons() {
    progress("number of input neurons: ", net.neuronCount);
    try {
      net.activations.assign(static_cast<size_t>(net.neuronCount), 0.0);
      codes.assign(static_cast<size_t>(net.neuronCount), VEK_KOHONEN_ABS_DIFF);
    } catch (const std::bad_alloc&) {
      return fail("", 4472);
    }
    for (size_t i = 0; i < net.inputs.size(); ++i)
      for (long k = 0; k < neuronCounts[i]; ++k)
        if (net.inputs[i].addInputNeuron(&net.activations[static_cast<size_t>(firstNeuron[i] + k)]) < 0)
          return fail("", 4471);
    return 0;
  }

  short readComparisonMeasure() {
    progress("analyze comparison measure...");
    DOM_Node measure = child(model, "ComparisonMeasure");
    if (!measure)
      return absent("no comparison measure found, exiting!", "ComparisonMeasure");
    VEKString function;
    if (text(measure, "compareFunction", function)) {
      progress("found comparison measure", function.c_str());
      modelFunction = getCompareFunction(function);
    }
    if (child(measure, "squaredEuclidean"))
      net.squaredDistance = 1;
    else if (child(measure, "euclidean"))
      net.squaredDistance = 0;
    else
      return fail("unknown comparison measure", 4473);
    return 0;
  }

  short readClusteringFields() {
    progress("analyze compare functions...");
    DOM_Node field = child(model, "ClusteringField");
    if (!field)
      return absent("could not find any cluster field tags, exiting!", "ClusteringField");
    for (; field; field = next(field, "ClusteringField")) {
      VEKString name, function;
      if (!text(field, "field", name))
        return absent("could not find fieldname, exiting!", "field");
      progress("found field name: ", name.c_str());
      int code = VEK_KOHONEN_UNSUPPORTED;
      if (text(field, "compareFunction", function)) {
        progress("found compare function ", function.c_str());
        code = getCompareFunction(function);
        if (code == VEK_KOHONEN_UNSUPPORTED) {
          traceAt(2, "found unsupported compare function ", function.c_str());
          return fail("", 4474, function.c_str());
        }
      }
      progress("set functions for input layer...");
      const long i = inputIndex(name);
      if (i < 0)
        return fail("", 4481);
      for (long k = 0; k < neuronCounts[static_cast<size_t>(i)]; ++k)
        codes[static_cast<size_t>(firstNeuron[static_cast<size_t>(i)] + k)] = code;
    }
    return 0;
  }

  short readClusters() {
    progress("analyze the output layer");
    DOM_Node cluster = child(model, "Cluster");
    if (!cluster)
      return absent("could not find any cluster tags, exiting!", "Cluster");
    long count = 0;
    for (DOM_Node c = cluster; c; c = next(c, "Cluster"))
      ++count;
    progress("units in output layer: ", count);
    try {
      net.clusters.resize(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
      return fail("", 4472);
    }
    net.clusterCount = count;
    for (size_t i = 0; cluster; cluster = next(cluster, "Cluster"), ++i) {
      VEKKohonenCluster& c = net.clusters[i];
      c.squaredDistance = net.squaredDistance;
      if (modelFunction != VEK_KOHONEN_UNSUPPORTED)
        c.defaultCompareFunction = modelFunction;
      if (!text(cluster, "name", c.name))
        return absent("could not find attribute name, exiting!", "name");
      progress("found cluster: ", c.name.c_str());
      DOM_Node array = child(cluster, "Array");
      if (!array)
        return absent("could not find center vector, exiting!", "Array");
      VEKArray<double>* values = nullptr;
      if (doc.getContentArray(array, values, 0.0) < 0 || values == nullptr) {
        delete values;
        return fail("could not analyze center vector, exiting!", 4471);
      }
      const std::unique_ptr<VEKArray<double>> owned(values);
      if (values->getCount() != net.neuronCount) {
        vekNeuralTrace(1, "the number of elements between center vector and input nodes differ:");
        traceAt(1, "input layer has ", net.neuronCount);
        traceAt(1, "cluster has ", values->getCount());
        return fail("", 4475);
      }
      try {
        c.sources.reserve(static_cast<size_t>(net.neuronCount));
        c.center.reserve(static_cast<size_t>(net.neuronCount));
        c.compareFunctions.reserve(static_cast<size_t>(net.neuronCount));
      } catch (const std::bad_alloc&) {
        return fail("", 4472);
      }
      for (long k = 0; k < net.neuronCount; ++k) {
        const double value = values->get(k);
        c.addCoordinate(&net.activations[static_cast<size_t>(k)], value, codes[static_cast<size_t>(k)]);
      }
    }
    return 0;
  }

  VEKKohonenNetwork& net;
  VEKDOMDocument& doc;
  const bool v20;
  DOM_Node model = nullptr;
  std::vector<VEKString> twoValueNames;
  std::vector<std::vector<VEKString>> twoValueValues;
  std::vector<VEKNeuralNormalization> norms;
  std::vector<long> firstNeuron;
  std::vector<long> neuronCounts;
  std::vector<int> codes;
  int modelFunction = VEK_KOHONEN_UNSUPPORTED;
};

short VEKKohonenNetwork::loadPMML20(VEKDOMDocument& document) { return Reader(*this, document, true).read(); }

short VEKKohonenNetwork::loadPMML11(VEKDOMDocument& document) { return Reader(*this, document, false).read(); }

short VEKKohonenNetwork::loadPMML(const VEKDMemData& pmml, const VEKLangContext* context) {
  progress("starting to load neural Kohonen network from PMML");
  VEKDOMDocument document;
  if (VEKDOMDocument::parseDocument(pmml, 0, context, document) < 0)
    return VEKMsg::exception(-2, VEK_COMP_KERNEL, 4482);
  clear();
  xercesc::DOMDocument* tree = document.getDOMDocument().get();
  xercesc::DOMNodeList* found = tree ? tree->getElementsByTagName(u"PMML") : nullptr;
  if (!found || found->getLength() == 0)
    return absent("no PMML version information, exiting!", "PMML");
  VEKString version;
  if (document.getAttributeValue(found->item(0), VEKString("version"), version) != 0)
    return absent("no PMML version attribute, exiting!", "version");
  short rc = 0;
  if (version == "1.1") {
    progress("found PMML 1.1 model");
    rc = loadPMML11(document);
  } else if (version == "2.0") {
    progress("found PMML 2.0 model");
    rc = loadPMML20(document);
  } else {
    progress("unsupported PMML version, exiting!");
    return VEKMsg::exception(-2, VEK_COMP_KERNEL, 4476, version.c_str());
  }
  if (rc < 0)
    return -2;
  return createRecordFeeder();
}
