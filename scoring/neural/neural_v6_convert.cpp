// The version-6 neural conversions (see neural_v6_convert.h). Everything that can fail is settled
// before the output file is opened, so a failed conversion leaves no half-written model.
#include "scoring/neural/neural_v6_convert.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "fields/field_statistics.h"
#include "fields/numeric_field.h"
#include "common/string.h"
#include "common/xml_ostream.h"
#include "platform/neural/tuq_library.h"
#include "results/classification_result.h"
#include "results/clustering_result.h"
#include "scoring/neural/neural_description.h"
#include "scoring/neural/neural_model_writer.h"
#include "scoring/neural/neural_v6_restore.h"

namespace {

// The conversion's agent; its model writing is done by the conversion itself.
class VEKNeuralConversionAgent : public VEKNeuralAgent {
public:
  using VEKNeuralAgent::VEKNeuralAgent;
  VEKNeuralModelWriter* getModelWriter() override { return nullptr; }
};

constexpr long kMsgCentreLength = 4475;
constexpr long kMsgInputNeurons = 4414;
constexpr long kMsgOutputNeurons = 4480;
constexpr long kMsgValueTarget = 4490;

const VEKNeuralV6Kind kSegmentation = {"SegmentationAgent", "KMapNetwork", kKohonenMapNetworkType};
const VEKNeuralV6Kind kClassification = {"ClassificationAgent", "ClassificationNetwork", kBackPropNetworkType};

void prepareClassification(VEKDClassificationResult& result) {
  vekNeuralSetMidpointReplacements(result.getNumericFields());
}

// Checks that the network can score the fields the result describes: one input neuron per input
// normalisation and one output neuron per category of a categorical target. 0, or -2 after the
// message (a numeric target predicts a value, which no classification model can report).
short checkNetworkShape(const BackPropNetwork& network, const VEKNeuralDescription& description,
                        const VEKField* target) {
  const long inputs = static_cast<long>(description.inputNorms().size());
  if (network.inputEnd() != inputs) {
    vekNeuralRaise(kMsgInputNeurons, std::to_string(network.inputEnd()).c_str(), std::to_string(inputs).c_str());
    return -2;
  }
  if (description.targetNorm() != nullptr) {
    vekNeuralRaise(kMsgValueTarget);
    return -2;
  }
  const long outputs = static_cast<long>(description.outputNorms().size());
  if (target == nullptr || outputs == 0 || network.total() - network.firstOutput() != outputs) {
    vekNeuralRaise(kMsgOutputNeurons);
    return -2;
  }
  return 0;
}

// The numeric fields' schema entries: extreme values are clamped to the range the network was
// normalised over (an input's own normalisation; the statistics' extremes for other fields).
void setSchemaLimits(const VEKDClassificationResult& result, const VEKNeuralDescription& description) {
  const VEKArray<VEKNumericField*>* fields = result.getNumericFields();
  for (long i = 0; fields != nullptr && i < fields->getCount(); ++i) {
    VEKNumericField* field = fields->items[i];
    field->setOutlierTreatment(VEKNumericField::OUTLIER_AS_EXTREME);
    const auto& norms = description.inputNorms();
    const auto own = std::find_if(norms.begin(), norms.end(), [&](const auto& n) { return n->field == field; });
    double low = 0.0, high = 0.0;
    if (own != norms.end() && (*own)->inputValues.getCount() > 0) {
      low = (*own)->inputValues.items[0];
      high = (*own)->inputValues.items[(*own)->inputValues.getCount() - 1];
    } else if (const VEKContinuousStatistics* stats = field->getContStatistics()) {
      low = stats->getMinimum();
      high = stats->getMaximum();
    } else {
      continue;
    }
    if (low <= high)
      field->setLimits(low, high);
  }
}

// The NeuralNetwork element of a classification document.
short writeClassificationModel(VEKUXMLostream& out, VEKDClassificationResult& result,
                               const VEKNeuralDescription& description, const BackPropNetwork& network) {
  out.startElem("NeuralNetwork");
  if (result.getName() != nullptr)
    out.writeAttr("modelName", result.getName());
  out.writeAttr("functionName", "classification");
  out.writeAttr("algorithmName", "neuralNetwork");
  out.writeAttr("activationFunction", "logistic");
  if (out.getStatus() < 0)
    return -2;
  setSchemaLimits(result, description);
  short rc = result.writeMiningSchema(out);
  if (rc >= 0)
    rc = result.writeModelStats(out);
  if (rc < 0)
    return rc;
  const auto& inputs = description.inputNorms();
  if (!inputs.empty()) {
    out.startElem("NeuralInputs");
    for (size_t i = 0; i < inputs.size(); ++i) {
      out.startElem("NeuralInput");
      out.writeAttr("id", static_cast<long>(i));
      result.writeNormalizedField(out, inputs[i].get(), static_cast<long>(i));
      out.endElem("NeuralInput");
    }
    out.endElem("NeuralInputs");
  }
  if ((rc = vekWriteNeuralLayers(out, network)) < 0)
    return rc;
  const auto& outputs = description.outputNorms();
  rc = vekWriteNeuralOutputs(out, network.firstOutput(), static_cast<long>(outputs.size()), [&](long i) {
    result.writeNormalizedField(out, outputs[static_cast<size_t>(i)].get(), i);
  });
  if (rc < 0)
    return rc;
  out.endElem("NeuralNetwork");
  return 0;
}

// Writes the text to the file: 0, or -2 when the file cannot be written.
short writeFile(const char* pmmlFilePath, const std::string& text) {
  std::ofstream file(pmmlFilePath != nullptr ? pmmlFilePath : "", std::ios::out | std::ios::trunc | std::ios::binary);
  file << text;
  file.close();
  return file ? 0 : -2;
}

}  // namespace

short vekNeuralClasConvertV6(const char* v6FilePath, const char* pmmlFilePath) {
  VEKNeuralConversionAgent agent(kClassification.agentName);
  // The description owns the category texts the normalisations point at.
  VEKNeuralDescription description;
  std::unique_ptr<VEKDClassificationResult> result;
  if (vekNeuralRestoreV6(v6FilePath, agent, kClassification, result, prepareClassification) != 0)
    return -2;
  const auto* network = static_cast<const BackPropNetwork*>(agent.getTuqObject(kClassification.networkName, 0));
  const VEKField* target =
      result->getClassFieldName() != nullptr ? result->findFieldByName(result->getClassFieldName()) : nullptr;
  // The target is the network's output, never one of its inputs, whatever its usage says.
  std::vector<const VEKField*> inputs = vekNeuralCollectFields(*result);
  inputs.erase(std::remove(inputs.begin(), inputs.end(), target), inputs.end());
  description.describe(inputs, target, 0);
  if (checkNetworkShape(*network, description, target) != 0)
    return -2;
  std::ostringstream text;
  text.precision(16);
  short rc;
  {
    VEKUXMLostream out(text);
    const VEKDResult::PMMLFrame frame = {"8.1", 0, 1, 0};
    rc = result->writePMMLDocument(out, frame, [&](VEKUXMLostream& o) {
      return writeClassificationModel(o, *result, description, *network);
    });
    out.flushPendingStuff(0);
  }
  if (rc < 0)
    return rc;
  return writeFile(pmmlFilePath, text.str());
}

short vekNeuralClusConvertV6(const char* v6FilePath, const char* pmmlFilePath) {
  VEKNeuralConversionAgent agent(kSegmentation.agentName);
  // The description owns the category texts the result's centre fields point at: it must outlive
  // the result, so it is declared first.
  VEKNeuralDescription description;
  std::unique_ptr<VEKDClusteringResult> result;
  if (vekNeuralRestoreV6(v6FilePath, agent, kSegmentation, result) != 0)
    return -2;
  auto* map = static_cast<KohonenMapNetwork*>(agent.getTuqObject(kSegmentation.networkName, 0));
  description.describe(vekNeuralCollectFields(*result), nullptr, 0);
  map->computeGaussianParms();
  const VEKArray<VEKDCluster*>* clusters = result->getClusters();
  const long clusterCount = clusters != nullptr ? clusters->getCount() : 0;
  std::vector<std::vector<double>> centres;
  if (vekNeuralClusterCentres(*map, clusterCount, centres) != 0)
    return -2;
  // A centre needs one value per input neuron, or the model could not be scored.
  if (static_cast<size_t>(map->vectorLength()) != description.inputNorms().size()) {
    vekNeuralRaise(kMsgCentreLength);
    return -2;
  }
  result->setAndManageCenterFields(description.releaseInputNorms());
  for (long c = 0; c < clusterCount; ++c) {
    VEKArray<double> centre(0.0, static_cast<long>(centres[c].size()) + 1);
    for (double v : centres[c])
      centre.add(v);
    clusters->items[c]->setCenterVector(&centre);
  }
  std::ofstream file(pmmlFilePath != nullptr ? pmmlFilePath : "", std::ios::out | std::ios::trunc);
  file.precision(16);
  short rc;
  {
    VEKUXMLostream out(file);
    rc = file ? result->saveResultsXML(out) : -2;
    out.flushPendingStuff(0);
  }
  return rc;
}
