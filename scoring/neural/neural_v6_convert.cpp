// The version-6 neural clustering conversion (see neural_v6_convert.h). Everything that can fail is
// settled before the output file is opened, so a failed conversion leaves no half-written model.
#include "scoring/neural/neural_v6_convert.h"

#include <fstream>

#include "common/xml_ostream.h"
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

const VEKNeuralV6Kind kSegmentation = {"SegmentationAgent", "KMapNetwork", kKohonenMapNetworkType};

}  // namespace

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
