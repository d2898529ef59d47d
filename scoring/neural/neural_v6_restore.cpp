// Restoring a version-6 neural file (see neural_v6_restore.h).
#include "scoring/neural/neural_v6_restore.h"

#include <fstream>

#include "fields/numeric_field.h"
#include "common/string.h"
#include "results/classification_result.h"
#include "results/clustering_result.h"

// One stream is read front to back: the Result constructor takes the result text, the template
// takes the agent's header, and agent.restore takes the body. The result stays in a local pointer
// until the agent has passed its checks, so a failure leaves the caller's pointer untouched,
// though the agent may be partly filled. The midpoint function serves the prepare hook, which runs
// between the two reads.
void vekNeuralSetMidpointReplacements(const VEKArray<VEKNumericField*>* fields) {
  if (fields == nullptr)
    return;
  for (long i = 0; i < fields->getCount(); ++i) {
    VEKNumericField* field = fields->items[i];
    field->setOutlierTreatment(0);
    const double low = field->getLowestLimit(), high = field->getHighestLimit();
    // Negated so that a NaN limit is skipped too; the field then keeps its current replacement.
    if (!(low < high))
      continue;
    int valid = 0;
    // Limits 10 and 30 give 10 + 20 / 2 = 20.
    const VEKString text = VEKString::fromRealC(low + (high - low) / 2.0, valid, 15, 100);
    field->setReplacementOfMissingValues(valid ? text.c_str() : nullptr);
  }
}

template <class Result>
short vekNeuralRestoreV6(const char* v6FilePath, VEKNeuralAgent& agent, const VEKNeuralV6Kind& kind,
                         std::unique_ptr<Result>& result, void (*prepare)(Result&)) {
  const char* path = v6FilePath != nullptr ? v6FilePath : "";
  std::ifstream in(path);  // a failed open shows as an unreadable result text
  short rc = 0;
  auto read = std::make_unique<Result>(rc, static_cast<std::istream&>(in), path);
  if (rc < 0) {
    vekNeuralRaise(kVEKMsgResultUnreadable);
    return -2;
  }
  if (prepare != nullptr)
    prepare(*read);
  // The agent's own record header stands in front of its body.
  long type = 0;
  TuqString name;
  const bool header = (in >> type) && type == kVEKNeuralAgent && tuqReadName(in, name);
  TuqObject* network = nullptr;
  // Here nonzero means success, the reverse of this function's own result.
  if (header && agent.restore(in) != 0)
    network = agent.getTuqObject(kind.networkName, 0);
  // The conversions static_cast the network on the strength of this type check.
  if (network == nullptr || network->getTypeId() != kind.networkType || agent.getTuqObject("Import", 0) == nullptr) {
    vekNeuralRaise(kVEKMsgAgentNotRestored, "", kind.agentName, path);
    return -2;
  }
  result = std::move(read);
  return 0;
}

template short vekNeuralRestoreV6<VEKDClassificationResult>(const char*, VEKNeuralAgent&, const VEKNeuralV6Kind&,
                                                            std::unique_ptr<VEKDClassificationResult>&,
                                                            void (*)(VEKDClassificationResult&));
template short vekNeuralRestoreV6<VEKDClusteringResult>(const char*, VEKNeuralAgent&, const VEKNeuralV6Kind&,
                                                        std::unique_ptr<VEKDClusteringResult>&,
                                                        void (*)(VEKDClusteringResult&));
