// The PMML NeuralNetwork reader: versions "1.1" and "2.0" share one walk over the document, which
// differs only where the versions do (where a normalisation sits, the missing-value replacement, the
// binary and unary fields of this system's own "2.0" models, the refused check section of "1.1").
// The first problem ends the reading with a trace line and a numbered message. Nothing is allocated
// from a count the document declares: every list grows with the elements actually present.
#include <cfloat>
#include <cstring>
#include <new>
#include <sstream>
#include <string>
#include <unordered_map>

#include "scoring/neural/neural_network.h"
#include "scoring/neural/neural_pmml_walk.h"

// The walk over one parsed document, filling the network.
class VEKNeuralNetwork::Reader : public VEKNeuralPMMLWalk {
public:
  Reader(VEKNeuralNetwork& network, VEKDOMDocument& document, bool version20)
      : VEKNeuralPMMLWalk(document, kVEKNeuralNetworkKind), net(network), v20(version20) {}

  // Runs the sections in the order their data needs, and the first negative code ends the chain
  // through the short-circuit of ||. The compatibility mode and model come first, since later
  // sections test the one and search below the other. Input norms are gathered before the inputs
  // are built, and layer sizes are complete before the layers are allocated. Neuron ids are set
  // before connections are resolved by id, and the output reuses the id index that the connection
  // step builds. A failing section leaves in the network what earlier ones stored.
  short read() {
    short rc;
    if ((rc = readApplication()) < 0 || (rc = readNetworkDefaults()) < 0 || (rc = readBinaryFields()) < 0 ||
        (rc = readInputNorms()) < 0 || (rc = makeInputs()) < 0 || (rc = readMiningSchema()) < 0 ||
        (rc = readLayerLayout()) < 0 || (rc = makeLayers()) < 0 || (rc = readNeurons()) < 0 ||
        (rc = readConnections()) < 0 || (rc = readOutput()) < 0)
      return rc;
    return 0;
  }

private:
  // Where a normalisation sits: inside the "DerivedField" of "2.0", directly in "1.1".
  DOM_Node normParent(DOM_Node node) const { return v20 ? child(node, "DerivedField") : node; }

  // ---- the sections ----
  short readApplication() {
    // The qualified call is needed because this method hides the base one of the same name.
    return VEKNeuralPMMLWalk::readApplication(v20, "no name entry in Apllication tag, exiting!",
                                              "found Zel PMML 1.1 model, exiting!", net.compatibilityMode);
  }

  // Finds the model element and the activation settings for neurons that name no function of their
  // own. It must run before the sections below, which look up their elements as children of model.
  short readNetworkDefaults() {
    model = anywhere(u"NeuralNetwork");
    if (!model)
      return absent("no NeuralNetwork tag, exiting!", "NeuralNetwork");
    progress("get the default activation function...");
    // DBL_MIN marks "no default threshold". It is the smallest positive normal double, so a
    // declared limit of 0 or below still counts as set when readNeuron compares against it.
    defaultThreshold = DBL_MIN;
    VEKString name;
    if (!text(model, "activationFunction", name))
      return absent("missing attribute for the default activation function, exiting!", "activationFunction");
    progress("found default activation function: ", name.c_str());
    defaultFunction = vekNeuralActivationCode(name);
    if (defaultFunction == VEK_NEURAL_UNKNOWN_FUNCTION)
      return fail("unsupported activation function, exiting!", 4477);
    if (defaultFunction == VEK_NEURAL_THRESHOLD) {
      bool present = false;
      // A nonzero code from number() ends the reading, while a missing attribute is reported
      // through present, so the two cases get different messages.
      if (const short rc = number(model, "threshold", defaultThreshold, present))
        return rc;
      if (!present)
        return absent("threshold attribute missing, exiting!", "threshold");
      progress("found threshold limit: ", defaultThreshold);
    }
    return 0;
  }

  // The categorical fields with one or two values, read only for this system's own "2.0" models.
  short readBinaryFields() {
    // For other models binaryFields stays empty and the result is success. readDiscreteInput tests
    // the same condition before it looks anything up.
    if (!v20 || net.compatibilityMode != 1)
      return 0;
    progress("analyze the data dictionary...");
    return vekNeuralReadTwoValueFields(*this, binaryFields);
  }

  // Input and output norms go through the same base method; the flag chooses just the set of
  // messages that goes with them.
  short readLinearNorms(DOM_Node norm, VEKNeuralNormalization& n, bool output) {
    static const LinearNormTexts input = {"missing LinearNorm tag, exiting!", "missing orig attribute, exiting!",
                                          "missing norm attribute, exiting!",
                                          "error while adding step to norm, exiting!"};
    static const LinearNormTexts target = {
        "missing tag LinearNorm, exiting!", "missing attribute orig, exiting!", "missing attribute norm, exiting!",
        "error while atempting to add step for linear norm of output field, exiting!"};
    return VEKNeuralPMMLWalk::readLinearNorms(norm, n, output ? target : input);
  }

  // Collects two lists that may differ in length: ids gets one entry per "NeuralInput" element,
  // norms one per input field. Three elements for the values a, b and c of one categorical field
  // give three ids and inputElements 3, but a single norm. makeInputs uses both counts, and
  // makeLayers later spreads the neurons over the inputs.
  short readInputNorms() {
    progress("analyze norms for the input layer...");
    DOM_Node inputsNode = child(model, "NeuralInputs");
    if (!inputsNode)
      return absent("could not find any NeuralInputs tags, exiting!", "NeuralInputs");
    DOM_Node input = child(inputsNode, "NeuralInput");
    if (!input)
      return absent("could not find any NeuralInput tags, exiting!", "NeuralInput");
    for (; input; input = next(input, "NeuralInput")) {
      VEKNeuralNormalization n;
      VEKString id;
      if (!text(input, "id", id))
        return absent("could not find name attribute, exiting!", "id");
      progress("found input neuron: ", id.c_str());
      // Stored before the norm is examined, so that ids[g] belongs to the element at position g
      // whatever kind of norm follows.
      ids.push_back(id);
      DOM_Node parent = normParent(input);
      // For "1.1" normParent returns the input element itself, which the loop condition has
      // already found to be there, so this test can only fail for "2.0".
      if (!parent)
        return absent("could not find derived field tag, exiting!", "DerivedField");
      short rc = 0;
      // The continuous norm is looked for first; if an element carries both kinds, the discrete
      // one is not read.
      if (DOM_Node continuous = child(parent, "NormContinuous")) {
        if (!text(continuous, "field", n.fieldName))
          return absent("could not find field name attribute, exiting!", "field");
        progress("found continuous input field: ", n.fieldName.c_str());
        if ((rc = readLinearNorms(continuous, n, false)) < 0)
          return rc;
        norms.push_back(std::move(n));
      } else if (DOM_Node discrete = child(parent, "NormDiscrete")) {
        if ((rc = readDiscreteInput(discrete, n)) < 0)
          return rc;
      } else {
        return absent("neither a continuous nor a discrete norm, exiting!", "NormDiscrete");
      }
      ++inputElements;
    }
    return 0;
  }

  // Adds the categories of one discrete element to norms, either as a complete input of its own or
  // by joining the entry of the same field. It pushes the finished norm itself, which is why the
  // caller does not do so in this branch.
  short readDiscreteInput(DOM_Node discrete, VEKNeuralNormalization& n) {
    VEKString field, value;
    if (!text(discrete, "field", field))
      return absent("missing name attribute, exiting!", "field");
    progress("found categorical field: ", field.c_str());
    if (v20 && net.compatibilityMode == 1) {
      // A field found here brings its values from the data dictionary, so the element's "value"
      // attribute is neither needed nor read. Each such element becomes its own input, which fits
      // the single neuron that makeLayers assigns to a two-category input. A field not found falls
      // through to the general case.
      if (const std::vector<VEKString>* values = binaryFields.find(field)) {
        n.fieldName = field;
        for (const VEKString& v : *values)
          n.addCategory(v);
        norms.push_back(std::move(n));
        return 0;
      }
    }
    if (!text(discrete, "value", value))
      return absent("missing value attribute, exiting!", "value");
    progress("found value: ", value.c_str());
    // The elements of one field together form one input; a repeated value is not added again.
    vekNeuralAddCategory(norms, field, value);
    return 0;
  }

  // Turns the collected norms into the network's inputs. The element count becomes layer size 0,
  // while inputCount is the number of fields: one continuous field and one field with three values
  // give a layer of 4 neurons but 2 inputs.
  short makeInputs() {
    // layerSizes must be empty here, because makeLayers takes entry 0 as the input layer and the
    // hidden layers are appended after it.
    net.layerSizes.push_back(inputElements);
    net.inputCount = static_cast<int>(norms.size());
    progress("numer of input nodes: ", net.inputCount);
    try {
      // The inputs get their final size in one step, and running out of memory is turned into a
      // numbered error instead of an exception leaving the reader.
      net.inputs.resize(norms.size());
    } catch (const std::bad_alloc&) {
      return fail("", 4472);
    }
    for (size_t i = 0; i < norms.size(); ++i) {
      if (net.inputs[i].setNormalization(norms[i]) < 0)
        return fail("", 4472);
      net.inputs[i].setCompatibilityMode(net.compatibilityMode);
    }
    norms.clear();
    return 0;
  }

  short readMiningSchema() {
    // Works on net.inputs, so the inputs must already exist with their norms set.
    return vekNeuralReadMiningSchema(*this, model, net.inputs, v20,
                                     v20 ? "set outlier treatment and missing value replacement..."
                                         : "set outlier treatment...",
                                     "field is lacking name attribute, exiting!");
  }

  // Only counts, so that all layers can be allocated before a neuron is filled. With 4 input
  // elements and layers of 3 and 1 neurons, layerSizes ends as 4, 3, 1. A layer without a neuron
  // is refused.
  short readLayerLayout() {
    progress("analyze hidden layer layout");
    DOM_Node layer = child(model, "NeuralLayer");
    if (!layer)
      return absent("no layers found, exiting!", "NeuralLayer");
    for (; layer; layer = next(layer, "NeuralLayer")) {
      DOM_Node neuron = child(layer, "Neuron");
      if (!neuron)
        return absent("no neuron in layer, exiting!", "Neuron");
      int count = 0;
      for (; neuron; neuron = next(neuron, "Neuron"))
        ++count;
      progress("found hidden layer of size ", count);
      net.layerSizes.push_back(count);
    }
    return 0;
  }

  // Allocates all layers, then ties the input neurons to the inputs. From here on the layer
  // vectors must not be resized: inputs, connections and the output are given addresses of neurons
  // or of their activations, which a reallocation would leave dangling.
  short makeLayers() {
    progress("construct hidden layers...");
    try {
      net.layers.resize(net.layerSizes.size());
      for (size_t k = 0; k < net.layerSizes.size(); ++k)
        net.layers[k].resize(static_cast<size_t>(net.layerSizes[k]));
    } catch (const std::bad_alloc&) {
      return fail("", 4472);
    }
    progress("conect innput nodes to input layer...");
    std::vector<VEKNeuron>& inputLayer = net.layers[0];
    // g runs on across all inputs while u starts again for each. An input needing 1 neuron
    // followed by one needing 3 takes neuron 0 and then neurons 1 to 3.
    size_t g = 0;
    for (VEKNeuralInput& input : net.inputs) {
      int needed = input.getNeuronCount();
      // This system's "2.0" models give a two-category input a single neuron holding the index.
      if (v20 && net.compatibilityMode == 1 && needed == 2)
        needed = 1;
      // ids and the input layer both have one entry per "NeuralInput" element, so the bound on g
      // keeps both subscripts in range. If the layer runs out, the remaining inputs get no further
      // neurons.
      for (int u = 0; u < needed && g < inputLayer.size(); ++u, ++g) {
        inputLayer[g].setId(ids[g]);
        input.addInputNeuron(&inputLayer[g].activation);
      }
    }
    ids.clear();
    return 0;
  }

  // Calls visit(node, neuron, layer) for every "Neuron" element of every "NeuralLayer" (layer from 1),
  // after the checks that every layer and every neuron element is there.
  template <class Visit> short forEachNeuron(const char* noLayer, const char* noNeuron, Visit visit) {
    DOM_Node layer = child(model, "NeuralLayer");
    if (!layer)
      return absent(noLayer, "NeuralLayer");
    // k starts at 1 because layer 0 holds the input neurons, which have no "NeuralLayer" element.
    for (size_t k = 1; layer; layer = next(layer, "NeuralLayer"), ++k) {
      DOM_Node node = child(layer, "Neuron");
      if (!node)
        return absent(noNeuron, "Neuron");
      // The subscript is in range because readLayerLayout counted these same elements in this
      // document and makeLayers sized the layers from those counts.
      for (size_t u = 0; node; node = next(node, "Neuron"), ++u)
        if (short rc = visit(node, net.layers[k][u], k); rc < 0)
          return rc;
    }
    return 0;
  }

  short readNeurons() {
    progress("set IDs, bias, activation function/threshold for neurons in hidden layers...");
    return forEachNeuron("no hidden layer found, exiting!", "no neurons in layer, exiting!",
                         [this](DOM_Node node, VEKNeuron& neuron, size_t) { return readNeuron(node, neuron); });
  }

  // Sets the id, the activation and the optional bias of one neuron. The neuron's own
  // "activationFunction" goes first; without one the network default applies, as a threshold if
  // one was declared and otherwise as a function code.
  short readNeuron(DOM_Node node, VEKNeuron& neuron) {
    VEKString id, function;
    if (!text(node, "id", id))
      return absent("missing id attribute, exiting!", "id");
    progress("found neuron with ID: ", id.c_str());
    neuron.setId(id);
    double value = 0.0;
    bool present = false;
    if (text(node, "activationFunction", function)) {
      // Handled apart from the other functions because it needs a limit: a neuron that names
      // "threshold" itself must also carry the attribute and does not fall back on the network's
      // default limit.
      if (function == "threshold") {
        if (const short rc = number(node, "threshold", value, present))
          return rc;
        if (!present)
          return absent("missing threshold attribute, exiting!", "threshold");
        neuron.setThreshold(value);
      } else {
        const int code = vekNeuralActivationCode(function);
        if (code == VEK_NEURAL_UNKNOWN_FUNCTION)
          return fail(std::string("unknown activation function ") + function.c_str() + ", exiting!", 4477,
                      function.c_str());
        neuron.setActivationFunction(code);
      }
    } else if (defaultThreshold != DBL_MIN) {
      neuron.setThreshold(defaultThreshold);
    } else {
      neuron.setActivationFunction(defaultFunction);
    }
    if (const short rc = number(node, "bias", value, present))
      return rc;
    // The bias is optional; setBias is called only when the attribute was found.
    if (present)
      neuron.setBias(value);
    if (const short rc = number(node, "threshold", value, present))
      return rc;
    if (present)
      neuron.setThreshold(value);
    return 0;
  }

  // The first neuron of each id per layer, so that resolving a connection does not scan layers.
  void indexIds() {
    // Needs the ids of all layers, so it runs after makeLayers and readNeurons. emplace leaves an
    // existing key alone: if id "7" stands at positions 0 and 2 of a layer, the index keeps 0.
    idIndex.resize(net.layers.size());
    for (size_t k = 0; k < net.layers.size(); ++k)
      for (size_t u = 0; u < net.layers[k].size(); ++u)
        idIndex[k].emplace(net.layers[k][u].idRef().c_str(), static_cast<int>(u));
  }

  // Position of id: first in layer preferred, then the first match from layer 0 on.
  bool locate(const VEKString& id, size_t preferred, size_t& layer, int& index) const {
    // preferred must be a valid layer number. Callers pass k - 1 with k at least 1, or the last
    // layer. With four layers and preferred 2, the layers are tried in the order 2, 0, 1, 3. When
    // nothing matches, layer and index are left unchanged.
    auto at = idIndex[preferred].find(id.c_str());
    if (at != idIndex[preferred].end()) {
      layer = preferred;
      index = at->second;
      return true;
    }
    for (size_t k = 0; k < idIndex.size(); ++k)
      if ((at = idIndex[k].find(id.c_str())) != idIndex[k].end()) {
        layer = k;
        index = at->second;
        return true;
      }
    return false;
  }

  // Builds the id index once and then walks the neurons a second time. A separate pass is needed
  // because a "Con" element names its source by id, and those ids must all be known first.
  short readConnections() {
    progress("connect neurons in hidden layers, exiting!");
    indexIds();
    return forEachNeuron("no hidden layers found, exiting!", "no neuron in layer, exiting!",
                         [this](DOM_Node node, VEKNeuron& neuron, size_t k) { return connect(node, neuron, k); });
  }

  // The connections of neuron, of layer k, in "Con" order.
  short connect(DOM_Node node, VEKNeuron& neuron, size_t k) {
    const std::string id = neuron.idRef().c_str();
    DOM_Node con = child(node, "Con");
    // A neuron in a "NeuralLayer" without a single connection is refused.
    if (!con)
      return absent("no CON tag found, exiting!", "Con");
    for (; con; con = next(con, "Con")) {
      VEKString from;
      double weight = 0.0;
      if (!text(con, "from", from))
        return fail("neuron " + id + " is missing the from attribute, exiting!", 4470, "from", kind);
      bool present = false;
      if (const short rc = number(con, "weight", weight, present))
        return rc;
      if (!present)
        return fail("neuron " + id + " is missing the weight attribute, exiting!", 4470, "weight", kind);
      size_t sourceLayer = 0;
      int index = 0;
      // The layer just before is preferred, so an id used in both layer 0 and layer k - 1 resolves
      // to the latter. Since locate also searches later layers, a source that exists in the wrong
      // place reaches the check below and gets 4478, while 4479 means the id is nowhere.
      if (!locate(from, k - 1, sourceLayer, index))
        return fail(std::string("cannot find a neuron with ID ") + from.c_str() + " to connect with neuron with ID " +
                        id + ", exiting!",
                    4479, id.c_str(), from.c_str());
      // A source in the same or a later layer would be read before it is computed for the row, so the
      // prediction would depend on the previous row (and a cycle never settles).
      if (sourceLayer >= k)
        return fail(std::string("neuron ") + id + " takes its input from neuron " + from.c_str() +
                        " which is not in an earlier layer, exiting!",
                    4478, id.c_str(), from.c_str());
      // The connection is given the address of the source neuron inside net.layers, so it depends
      // on the layers keeping their storage.
      neuron.addConnection(&net.layers[sourceLayer][static_cast<size_t>(index)], weight);
    }
    return 0;
  }

  // Connects each "NeuralOutput" to its neuron and gathers the output's normalisation, which is
  // handed over once after the loop. It uses the index built by readConnections.
  short readOutput() {
    progress("connect the output node(s)...");
    DOM_Node outputs = child(model, "NeuralOutputs");
    if (!outputs)
      return absent("missing tag NeuralOutputs, exiting!", "NeuralOutputs");
    DOM_Node output = child(outputs, "NeuralOutput");
    if (!output)
      return absent("missing tag NeuralOutput, exiting!", "NeuralOutput");
    // Declared outside the loop so that it collects across elements: three discrete outputs with
    // the values a, b and c add to one normalisation with these categories, in the same order as
    // their neurons are added.
    VEKNeuralNormalization o;
    for (; output; output = next(output, "NeuralOutput")) {
      VEKString id;
      if (!text(output, "outputNeuron", id))
        return absent("missing attribute outputNeuron, exiting!", "outputNeuron");
      size_t layer = 0;
      int index = 0;
      // The last layer is preferred, but a match in another layer is accepted too.
      if (!locate(id, net.layers.size() - 1, layer, index)) {
        const VEKString field = net.output.getFieldName();
        return fail(std::string("could not find neuron with ID ") + id.c_str() + " to connect to neuron with ID " +
                        field.c_str() + " to, exiting!",
                    4479, field.c_str(), id.c_str());
      }
      net.output.addOutputNeuron(&net.layers[layer][static_cast<size_t>(index)]);
      DOM_Node parent = normParent(output);
      if (!parent)
        return absent("missing tag DerivedField, exiting!", "DerivedField");
      short rc = 0;
      if (DOM_Node continuous = child(parent, "NormContinuous")) {
        if (!text(continuous, "field", o.fieldName))
          return absent("missing attribute fieldname, exiting!", "field");
        progress("output field ", o.fieldName.c_str(), " is continuous, hence this is value prediction");
        if ((rc = readLinearNorms(continuous, o, true)) < 0)
          return rc;
      } else if (DOM_Node discrete = child(parent, "NormDiscrete")) {
        VEKString field, value;
        if (!text(discrete, "field", field))
          return absent("missing attribute name, exiting!", "field");
        progress("output field ", field.c_str(), " is categorical, hence this is classification");
        if (!text(discrete, "value", value))
          return absent("missing attribute value, exiting!", "value");
        progress("found value: ", value.c_str());
        // Assigned anew for each element, so the field name of the last one stands.
        o.fieldName = field;
        o.addCategory(value);
      } else {
        return absent("neither continuous nor categorical output field, exiting!", "NormDiscrete");
      }
    }
    // Must come before the consistency check, which compares the possible values with the
    // connected neurons.
    if (net.output.setNormalization(o) < 0)
      return fail("", 4472);
    if (!net.output.isConsistent())
      return fail("the output neuron is inconsistent because there are more possible values than connections, "
                  "exiting!",
                  4480);
    progress("model parsing finished");
    return 0;
  }

  // Filled in place and not owned by the reader.
  VEKNeuralNetwork& net;
  const bool v20;
  // Null until readNetworkDefaults has found the element.
  DOM_Node model = nullptr;
  int defaultFunction = VEK_NEURAL_LOGISTIC;
  double defaultThreshold = DBL_MIN;
  VEKNeuralTwoValueFields binaryFields;
  // Ids of the "NeuralInput" elements in document order, held until makeLayers gives them to the
  // input neurons.
  std::vector<VEKString> ids;
  int inputElements = 0;
  // One entry per future input, held until makeInputs has passed them on.
  VEKNeuralNormalizations norms;
  // One map per layer, input layer included, from neuron id to position in that layer.
  std::vector<std::unordered_map<std::string, int>> idIndex;
};

// The inputs and layers are read anew: the passes over the old ones go.
short VEKNeuralNetwork::loadPMML20(VEKDOMDocument& document) {
  layerPass.reset();
  inputPass.reset();
  return Reader(*this, document, true).read();
}

// Differs from loadPMML20 in the flag alone, which the reader consults wherever the versions part.
short VEKNeuralNetwork::loadPMML11(VEKDOMDocument& document) {
  layerPass.reset();
  inputPass.reset();
  return Reader(*this, document, false).read();
}

// Hands the versioned reader two callbacks: one that empties this network, and one that picks the
// loader for the version it reports.
short VEKNeuralNetwork::loadPMML(const VEKDMemData& pmml, const VEKLangContext* context) {
  const short rc = vekNeuralReadVersioned(
      pmml, context, kVEKNeuralNetworkKind, [this] { clear(); },
      [this](VEKDOMDocument& document, bool version20) {
        return version20 ? loadPMML20(document) : loadPMML11(document);
      });
  // The record feeder is created only after a successful reading, and its own result then becomes
  // the result of the load.
  return rc < 0 ? rc : createRecordFeeder();
}
