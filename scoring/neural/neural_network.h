// The in-memory feed-forward network of a neural classification model: its inputs with their
// normalisations, the neurons arranged in layers with their weighted connections, and the output. The
// PMML reader builds it once per opened model; scoring then writes the input activations of one row,
// computes the layers in order and reads the output neurons. The input and normalisation classes also
// serve models that feed an activation array of their own instead of input-layer neurons.
//
// Invariants kept once a network is loaded: the layer blocks never change size (inputs, outputs and
// connections hold pointers into them); every connection's source lies in an earlier layer, so one
// pass over the layers in order computes every neuron from values of the same row.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "common/array.h"
#include "common/mem_data.h"
#include "common/string.h"
#include "results/model/lang_context.h"
#include "scoring/neural/neural_input_pass.h"
#include "scoring/neural/neural_layer_pass.h"
#include "scoring/result_string.h"

class VEKField;
class VEKDOMDocument;
class VEKDSingleRecordFeeder;

//! The activation function of a neuron.
enum VEKNeuralActivationFunction : int {
  VEK_NEURAL_LOGISTIC = 0,
  VEK_NEURAL_TANH = 1,
  VEK_NEURAL_IDENTITY = 2,
  VEK_NEURAL_THRESHOLD = 3,
  VEK_NEURAL_UNKNOWN_FUNCTION = 4  //!< a name that is none of the four; never stored in a neuron
};

//! How an input treats a value outside its LinearNorm points.
enum VEKNeuralOutlierTreatment : int {
  VEK_NEURAL_AS_MISSING_VALUES = 0,
  VEK_NEURAL_AS_EXTREME_VALUES = 1,
  VEK_NEURAL_AS_IS = 2
};

//! The unset marker: the smallest positive normalised double (bit pattern 0x0010000000000000).
double vekNeuralUnset();
//! True when value's bits are exactly those of the unset marker.
bool vekNeuralIsUnset(double value);
//! The activation of x under function (threshold: a threshold neuron's threshold): the output of a
//! neuron whose weighted sum is x.
double vekNeuralActivation(int function, double x, double threshold);
//! The activation-function code of a name ("logistic", "tanh", "identity", "threshold"), compared
//! exactly; VEK_NEURAL_UNKNOWN_FUNCTION for any other.
int vekNeuralActivationCode(const VEKString& name);

//! How the value of one field becomes an activation: piecewise-linear points for a continuous field,
//! a list of categories for a discrete one (never both).
class VEKNeuralNormalization {
public:
  //! Name of the field the input reads or the output predicts.
  VEKString fieldName;

  //! Adds one point, kept in ascending orig order with non-decreasing norm values: 0, or -2 when
  //! the normalisation is discrete or the point breaks the order of the norm values.
  short addLinearNorm(const double& orig, const double& norm);
  //! Appends a category: 0, 1 when already held, -2 when the normalisation is continuous.
  short addCategory(const VEKString& value);
  //! The normalised value; side receives -1, 0 or +1 (below, within, above the points). Continuous only.
  double normalize(const double& value, double& side) const;
  //! For a value above the first of two points and not above the second (the common case of every
  //! scored row): true with normalized set to what normalize gives. False for any other value or
  //! number of points, which normalize handles.
  bool normalizeBetweenTwo(double value, double& normalized) const {
    if (origValues.size() != 2 || !(value > origValues[0] && value <= origValues[1]))
      return false;
    normalized = normValues[0] + slopes[0] * (value - origValues[0]);
    return true;
  }
  //! The index of value among the categories (exact compare, last match first); -1 when absent, -2
  //! when not discrete; found is 1 only when an index is returned.
  int findCategory(const char* value, int& found) const;
  //! findCategory of a system string.
  int findCategory(const VEKString& value, int& found) const { return findCategory(value.c_str(), found); }
  //! Half the span of the norm values (computed once): 0, or -2 with fewer than two points.
  short getDefaultMissingValue(double& value);
  //! A copy of category index; an empty text and status -2 for an index outside the list.
  VEKString getCategory(int index, short& status) const;
  //! A copy of fieldName.
  VEKString getFieldName() const { return fieldName; }

  //! 1 once a point has been offered.
  int isContinuous() const { return continuous; }
  //! 1 once a category has been offered.
  int isDiscrete() const { return discrete; }
  //! The orig values of the points, ascending.
  const std::vector<double>& getOrigValues() const { return origValues; }
  //! The norm values of the points, parallel to the orig values.
  const std::vector<double>& getNormValues() const { return normValues; }
  //! The number of categories.
  int getCategoryCount() const { return static_cast<int>(categories.size()); }

private:
  std::vector<double> origValues;
  std::vector<double> normValues;
  //! The slope of each segment, (norm[k+1] - norm[k]) / (orig[k+1] - orig[k]): the quotient every
  //! value within the segment is scaled by, computed once instead of per value.
  std::vector<double> slopes;
  std::vector<VEKString> categories;
  //! The categories' texts as plain strings, parallel to categories: every scored row looks its value
  //! up among them, and a text of another length is passed over without comparing it.
  std::vector<std::string> categoryTexts;
  int continuous = 0;
  int discrete = 0;
  double defaultMissingValue = vekNeuralUnset();
};

//! One input of a network: a normalisation, its outlier and missing-value treatment, and the
//! activations it writes (input-layer neurons, or the entries of a model's own activation array).
class VEKNeuralInput {
public:
  VEKNeuralInput();
  ~VEKNeuralInput();
  VEKNeuralInput(VEKNeuralInput&&) noexcept;
  VEKNeuralInput& operator=(VEKNeuralInput&&) noexcept;

  //! Stores a copy of normalization (replacing the current one): 0, or -2 when it cannot be made.
  short setNormalization(const VEKNeuralNormalization& normalization);
  //! The normalisation, null until set.
  VEKNeuralNormalization* getNormalization() const { return normalization.get(); }
  //! The normalisation's field name; empty without one.
  VEKString getFieldName() const;
  //! 1 for a continuous normalisation, else the number of categories (requires a normalisation).
  int getNeuronCount() const;
  //! Links one activation: -2 without normalisation, for null, or when all are linked; else 0.
  short addInputNeuron(double* activation);
  //! The activations linked so far.
  const std::vector<double*>& getNeurons() const { return neurons; }
  //! Stores the outlier treatment; 0.
  short setOutlierTreatment(int treatment);
  //! The outlier treatment.
  int getOutlierTreatment() const { return outlierTreatment; }
  //! Stores the compatibility flag.
  void setCompatibilityMode(int flag) { compatibilityMode = flag; }
  //! The compatibility flag.
  int getCompatibilityMode() const { return compatibilityMode; }
  //! Normalises a raw upper bound and keeps it when it lies within the points.
  void setHighValue(const double& value);
  //! Normalises a raw lower bound and keeps it when it lies within the points.
  void setLowValue(const double& value);
  //! The normalised upper bound, or the unset marker.
  double getHighValue() const { return highValue; }
  //! The normalised lower bound, or the unset marker.
  double getLowValue() const { return lowValue; }
  //! A number (read in the default locale) for a continuous input, else a text: 0, or -2 when a
  //! continuous input's text is no number.
  short setMissingValueReplacement(VEKString text);
  //! The raw numeric replacement, null when none.
  const double* getNumericReplacement() const { return numericReplacement.get(); }
  //! The categorical replacement, null when none.
  const VEKString* getCategoricalReplacement() const { return categoricalReplacement.get(); }

  //! Normalises a present continuous value into the first activation: 0 within the points, 1 when
  //! an outlier was treated, -2 when not continuous or the missing-value handling failed.
  short setNumericActivation(const double& value);
  //! Encodes a present categorical value: 0, or -2 when not discrete.
  short setCategoricalActivation(const char* value);
  //! setCategoricalActivation of a system string.
  short setCategoricalActivation(const VEKString& value) { return setCategoricalActivation(value.c_str()); }
  //! Writes the activations of a missing value: 0 or 1, -2 on failure.
  short setMissingActivation();

private:
  // The activation of a missing value without (usable) replacement; -2 when the normalisation has
  // fewer than two points (the activation is then left as it was).
  short setDefaultMissingActivation();
  // Keeps the normalised raw bound in bound when it lies within the points (continuous inputs only).
  void storeBound(double& bound, double value) const;
  // Every activation 0.0, a single one 0.5 (missing categorical value without replacement).
  void setUnknownCategory();
  // One-hot encoding of category index k (none set for k < 0).
  void setOneHot(int k);

  std::unique_ptr<VEKNeuralNormalization> normalization;
  double highValue;
  double lowValue;
  std::vector<double*> neurons;
  int outlierTreatment = VEK_NEURAL_AS_EXTREME_VALUES;
  std::unique_ptr<double> numericReplacement;
  std::unique_ptr<VEKString> categoricalReplacement;
  int compatibilityMode = 0;
};

//! One neuron of a layer. activation is the first member: a pointer to the neuron is also a pointer to
//! its activation, which is how inputs are linked to the input layer.
class VEKNeuron {
public:
  //! The neuron's current output value.
  double activation = 0.0;
  //! The net input the current output was computed from (bias plus weighted sources).
  double netInput = 0.0;

  //! Stores the id.
  void setId(const VEKString& value) { id = value; }
  //! A copy of the id.
  VEKString getId() const { return id; }
  //! The id without a copy.
  const VEKString& idRef() const { return id; }
  //! Stores the bias.
  void setBias(const double& value) { bias = value; }
  //! Stores the activation function.
  void setActivationFunction(int function) { activationFunction = function; }
  //! The activation function.
  int getActivationFunction() const { return activationFunction; }
  //! Stores the threshold and makes the neuron a threshold neuron.
  void setThreshold(const double& value);
  //! The threshold, or the unset marker.
  double getThreshold() const { return threshold; }
  //! Appends one weighted source.
  void addConnection(VEKNeuron* source, const double& weight);
  //! The sources in connection order.
  const std::vector<VEKNeuron*>& getSources() const { return sources; }
  //! The weights, parallel to the sources.
  const std::vector<double>& getWeights() const { return weights; }
  //! The bias.
  double getBias() const { return bias; }
  //! activation = f(bias + sum of source activation x weight), summed from the last connection back.
  void computeActivation();

private:
  std::vector<VEKNeuron*> sources;
  std::vector<double> weights;
  int activationFunction = VEK_NEURAL_LOGISTIC;
  double bias = 0.0;
  VEKString id;
  double threshold = vekNeuralUnset();
};

//! The output of a network: the target's normalisation and the output neurons (for a discrete target
//! the k-th stands for the k-th category).
class VEKNeuralOutput {
public:
  //! Stores a copy of normalization: 0, or -2 when it cannot be made.
  short setNormalization(const VEKNeuralNormalization& normalization);
  //! The normalisation, null until set.
  VEKNeuralNormalization* getNormalization() const { return normalization.get(); }
  //! The normalisation's field name; empty without one.
  VEKString getFieldName() const;
  //! Appends an output neuron (null is ignored).
  void addOutputNeuron(VEKNeuron* neuron);
  //! The output neurons.
  const std::vector<VEKNeuron*>& getNeurons() const { return neurons; }
  //! 1 when the neurons match the normalisation (one for continuous, one per category), else 0.
  int isConsistent() const;
  //! A copy of each category of a discrete target, in order; empty otherwise.
  std::vector<VEKString> getCategories() const;

private:
  std::unique_ptr<VEKNeuralNormalization> normalization;
  std::vector<VEKNeuron*> neurons;
};

//! A feed-forward network read from PMML and scored one row document at a time.
class VEKNeuralNetwork {
public:
  VEKNeuralNetwork();
  ~VEKNeuralNetwork();
  VEKNeuralNetwork(const VEKNeuralNetwork&) = delete;
  VEKNeuralNetwork& operator=(const VEKNeuralNetwork&) = delete;

  //! Reads the PMML text (any encoding the parser recognises) and creates the record feeder: 0, -2 when
  //! reading failed (its message raised), or the status of the message raised.
  short loadPMML(const VEKDMemData& pmml, const VEKLangContext* context);
  //! Reads a parsed document of version "2.0": 0 when complete, else the status of the message raised.
  short loadPMML20(VEKDOMDocument& document);
  //! Reads a parsed document of version "1.1": 0 when complete, else the status of the message raised.
  short loadPMML11(VEKDOMDocument& document);
  //! Releases inputs, layers, feeder and fields (layer sizes, output, input count and flag stay).
  void clear();

  //! The first neuron with id, layer 0 upwards: 0 with its position, -2 when none.
  short findNeuron(const VEKString& id, int& layer, int& index) const;
  //! The first neuron with id within layer: 0 with its index, -2 when none.
  short findNeuronInLayer(const VEKString& id, int layer, int& index) const;
  //! The output's categories.
  std::vector<VEKString> getClassLabels() const { return output.getCategories(); }

  //! Creates one field per input and the single-record feeder over them: 0, or -2 after 4472.
  short createRecordFeeder();
  //! Reads the row document and computes every neuron: 0, or -2 after 4483.
  short computeActivations(const char* rowDocument);
  //! Computes every neuron of layers 1 and up from the input activations as they stand: 0, or -2 after
  //! 4472.
  short computeLayers();
  //! Fills result from the output activations; labels are the class labels in output-neuron order
  //! and classId points into them, so they must outlive the result: 0, or -2 after 4484.
  short classify(VEKModelPredictedClass& result, const std::vector<VEKString>& labels) const;
  //! Rewinds the feeder: its status, or -2 after 4471 when there is none.
  short rewindRecordFeeder();

  //! The inputs, in order.
  std::vector<VEKNeuralInput>& getInputs() { return inputs; }
  //! The number of inputs.
  int getInputCount() const { return inputCount; }
  //! Layer i (0: the input layer).
  std::vector<VEKNeuron>& getLayer(int i) { return layers[static_cast<size_t>(i)]; }
  //! The number of built layers.
  int getLayerCount() const { return static_cast<int>(layers.size()); }
  //! The neuron count of each layer as read.
  const std::vector<int>& getLayerSizes() const { return layerSizes; }
  //! The output.
  const VEKNeuralOutput& getOutput() const { return output; }
  //! 1 when the model came from this system's own writers.
  int getCompatibilityMode() const { return compatibilityMode; }

private:
  class Reader;
  friend class Reader;

  std::vector<VEKNeuralInput> inputs;
  int inputCount = 0;
  std::vector<std::vector<VEKNeuron>> layers;
  std::vector<int> layerSizes;
  VEKNeuralOutput output;
  std::unique_ptr<VEKDSingleRecordFeeder> recordFeeder;
  std::unique_ptr<VEKArray<VEKField*>> inputFields;
  //! The pass over the layers, planned on the first scored row after the network was read.
  std::unique_ptr<VEKNeuralLayerPass> layerPass;
  //! The input activations, planned on the first scored row after the network was read.
  std::unique_ptr<VEKNeuralInputPass> inputPass;
  int compatibilityMode = 0;
};

// The input side shared by every network that reads rows through its VEKNeuralInput objects.
//! Creates one field per input (numeric for a continuous input, categorical otherwise, named by the
//! input's field) and a single-record feeder over them; nothing when either exists: 0, or -2 after 4472.
short vekNeuralCreateInputFeeder(const std::vector<VEKNeuralInput>& inputs,
                                 std::unique_ptr<VEKArray<VEKField*>>& fields,
                                 std::unique_ptr<VEKDSingleRecordFeeder>& feeder);
//! Raises 4472 for a scoring pass that could not be planned: -2.
short vekNeuralPassNotPlanned();
//! Runs a network's scoring pass over what it scores, planned on its first use: 0, or -2 after 4472.
template <class Pass, class... Over>
short vekNeuralRunPass(std::unique_ptr<Pass>& pass, Over&... over) {
  if (!pass) {
    try {
      pass = std::make_unique<Pass>(over...);
    } catch (const std::bad_alloc&) {
      return vekNeuralPassNotPlanned();
    }
  }
  pass->run();
  return 0;
}
//! Deletes every field of fields and the array.
void vekNeuralDeleteInputFields(std::unique_ptr<VEKArray<VEKField*>>& fields);
//! Writes one input's activations from its field of the row the feeder has set: the value, its outlier
//! treatment, or the missing-value handling. Networks run it for all inputs as a VEKNeuralInputPass.
void vekNeuralSetInputActivation(VEKNeuralInput& input, VEKField& field, int compatibilityMode);
//! The input dump of trace level 4.
void vekNeuralTraceInputs(const std::vector<VEKNeuralInput>& inputs, const VEKArray<VEKField*>& fields);
