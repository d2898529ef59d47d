// The PMML ClusteringModel reader of centre-based neural models: versions "1.1" and "2.0" share one walk
// over the document, which differs only where the versions do (where the normalisations sit and their
// order, the missing-value replacement, the two-value fields of this system's own "2.0" models, the
// refused check section of "1.1"). The first problem ends the reading with a trace line and a numbered
// message. Nothing is allocated from a count the document declares: the inputs, activations and
// clusters are sized by the elements actually present, and every centre must match the neuron count.
#include <cmath>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "scoring/neural/neural_pmml_walk.h"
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

} // namespace

// The walk over one parsed document, filling the network.
class VEKKohonenNetwork::Reader : public VEKNeuralPMMLWalk {
public:
  Reader(VEKKohonenNetwork& network, VEKDOMDocument& document, bool version20)
      : VEKNeuralPMMLWalk(document, kVEKCentreClusteringKind), net(network), v20(version20) {}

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
  // The reason text of a failure, as each version words it.
  const char* says(const char* v20Text, const char* v11Text) const { return v20 ? v20Text : v11Text; }

  // ---- the sections ----
  short readApplication() {
    return VEKNeuralPMMLWalk::readApplication(
        v20, says("no name entry in Apllication tag, exiting!", "no name entry in Application tag, exiting!"),
        "found an Zel PMML 1.1 model, exiting!", net.compatibilityMode);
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
    return vekNeuralReadTwoValueFields(*this, twoValueFields);
  }

  short readContinuous(DOM_Node norm) {
    VEKNeuralNormalization n;
    if (!text(norm, "field", n.fieldName))
      return absent(says("no name attribute, exiting!", "could not find name attribute, exiting!"), "field");
    progress("found continuous field: ", n.fieldName.c_str());
    static const LinearNormTexts v20Texts = {"no LinearNorm tags found, exiting!", "no orig attribute found, exiting!",
                                             "no norm attribute found, exiting!",
                                             "could not add linear norm step, exiting!"};
    static const LinearNormTexts v11Texts = {
        "could not find linear norm tag, exiting!", "could not find orig attribute, exiting!",
        "could not find norm attribute, exiting!", "error when adding normalization step, exiting!"};
    if (const short rc = readLinearNorms(norm, n, v20 ? v20Texts : v11Texts); rc < 0)
      return rc;
    norms.push_back(std::move(n));
    return 0;
  }

  short readDiscrete(DOM_Node norm) {
    VEKString field, value;
    if (!text(norm, "field", field))
      return absent(says("missing name attribute, exiting!", "could not find name attribute, exiting!"), "field");
    if (v20 && net.compatibilityMode == 1) {
      if (const std::vector<VEKString>* values = twoValueFields.find(field)) {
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
    vekNeuralAddCategory(norms, field, value);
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
    const char* noName = says("field is lacking name attribute, exiting!", "no name attribute found, exiting!");
    return vekNeuralReadMiningSchema(*this, model, net.inputs, v20,
                                     "set outlier treatment and missing value replacement...", noName);
  }

  // The first input of a field name; the index is made at the first look-up, once the inputs are
  // made (a scan per ClusteringField made wide models quadratic to open).
  long inputIndex(const VEKString& name) {
    if (firstInputOf.empty())
      for (size_t i = 0; i < net.inputs.size(); ++i) {
        const VEKString fieldName = net.inputs[i].getFieldName();
        firstInputOf.emplace(std::string(fieldName.c_str(), fieldName.length()), static_cast<long>(i));
      }
    const auto found = firstInputOf.find(name.c_str());
    return found == firstInputOf.end() ? -1 : found->second;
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
      // The weight and scale are not used by the scoring, but they are numbers of the model all the
      // same: a weight of 0 or below is refused as the settings refuse it.
      double weight = 1.0, scale = 0.0;
      bool weighted = false, scaled = false;
      if (const short rc = number(field, "fieldWeight", weight, weighted))
        return rc;
      if (weighted && !(weight > 0)) {
        VEKString shown;
        text(field, "fieldWeight", shown);
        return fail("field weight is not positive, exiting!", 2537, shown.c_str(), "fieldWeight");
      }
      if (const short rc = number(field, "similarityScale", scale, scaled))
        return rc;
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
    // The functions on a stored model answer the number of clusters from numberOfClusters: it is
    // the number of Cluster elements.
    double declared = 0;
    bool present = false;
    if (const short rc = number(model, "numberOfClusters", declared, present))
      return rc;
    if (present && (declared < 1 || declared != std::floor(declared))) {
      VEKString shown;
      text(model, "numberOfClusters", shown);
      return fail("the number of clusters is no count, exiting!", 2537, shown.c_str(), "numberOfClusters");
    }
    if (present && declared != static_cast<double>(count))
      return fail("the number of clusters differs from the clusters, exiting!", 1827);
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
      std::vector<double> values;
      if (const short rc = readCentre(array, values))
        return rc;
      if (static_cast<long>(values.size()) != net.neuronCount) {
        vekNeuralTrace(1, "the number of elements between center vector and input nodes differ:");
        traceAt(1, "input layer has ", net.neuronCount);
        traceAt(1, "cluster has ", values.size());
        return fail("", 4475);
      }
      // Every cluster compares activation k by the code of neuron k (a code 3 by the model-wide
      // default all clusters take): a later cluster shares the first one's sources and codes, and adds
      // only its centre, so that a model of many clusters keeps those once.
      const VEKKohonenCluster* first = i > 0 ? &net.clusters[0] : nullptr;
      try {
        c.center.reserve(static_cast<size_t>(net.neuronCount));
        if (first != nullptr) {
          c.sources = first->sources;
          c.compareFunctions = first->compareFunctions;
        } else {
          c.sources.reserve(static_cast<size_t>(net.neuronCount));
          c.compareFunctions.reserve(static_cast<size_t>(net.neuronCount));
        }
      } catch (const std::bad_alloc&) {
        return fail("", 4472);
      }
      for (long k = 0; k < net.neuronCount; ++k) {
        const double value = values[static_cast<size_t>(k)];
        if (first != nullptr)
          c.center.push_back(value);
        else
          c.addCoordinate(&net.activations[static_cast<size_t>(k)], value, codes[static_cast<size_t>(k)]);
      }
    }
    return 0;
  }

  // The entries of a centre's Array, each a finite decimal number (one too small for a double is
  // 0): 0, or 2537 naming the first entry that is not, or a count "n" that is no whole number or
  // differs from the number of entries.
  short readCentre(DOM_Node array, std::vector<double>& out) {
    VEKString declared;
    const bool counted = text(array, "n", declared);
    VEKArray<VEKString>* words = nullptr;
    // The count is checked here, so that a wrong one is named: the entries are read without it.
    const short rc = doc.getContentArray(array, words, VEKString());
    const std::unique_ptr<VEKArray<VEKString>> owned(words);
    if (rc < 0 && words != nullptr)
      return fail("could not analyze center vector, exiting!", 4471); // an unclosed quote (2497 raised)
    for (int32_t k = 0; words != nullptr && k < words->getCount(); ++k) {
      double value = 0;
      const VEKString& word = words->items[k];
      if (const short bad = numberOfText(std::string(word.c_str(), word.length()), "Array of Cluster", value))
        return bad;
      out.push_back(value);
    }
    if (counted) {
      const std::string n(declared.c_str(), declared.length());
      double count = 0;
      if (numberOfText(n, "n of Array", count) != 0)
        return -2;
      if (count != std::floor(count) || count != static_cast<double>(out.size())) {
        traceAt(1, "the Array declares ", n, " entries and holds ", out.size());
        return fail("", 4475);
      }
    }
    return 0;
  }

  VEKKohonenNetwork& net;
  const bool v20;
  DOM_Node model = nullptr;
  VEKNeuralTwoValueFields twoValueFields;
  std::unordered_map<std::string, long> firstInputOf;
  VEKNeuralNormalizations norms;
  std::vector<long> firstNeuron;
  std::vector<long> neuronCounts;
  std::vector<int> codes;
  int modelFunction = VEK_KOHONEN_UNSUPPORTED;
};

// The inputs and clusters are read anew: the passes over the old ones go.
short VEKKohonenNetwork::loadPMML20(VEKDOMDocument& document) {
  distancePass.reset();
  inputPass.reset();
  return Reader(*this, document, true).read();
}

short VEKKohonenNetwork::loadPMML11(VEKDOMDocument& document) {
  distancePass.reset();
  inputPass.reset();
  return Reader(*this, document, false).read();
}

short VEKKohonenNetwork::loadPMML(const VEKDMemData& pmml, const VEKLangContext* context) {
  VEKNeuralPMMLWalk::progress("starting to load neural Kohonen network from PMML");
  const short rc = vekNeuralReadVersioned(
      pmml, context, kVEKCentreClusteringKind, [this] { clear(); },
      [this](VEKDOMDocument& document, bool version20) {
        return version20 ? loadPMML20(document) : loadPMML11(document);
      });
  return rc < 0 ? rc : createRecordFeeder();
}
