// The first half of a version-6 neural conversion: the result text at the head of the file, then
// the saved agent behind it, restored into the conversion's agent. The classification and the
// clustering conversion share it; they differ in the result class, the agent name, the network
// object they need and whether numeric fields get a missing-value replacement.
#pragma once

#include <memory>

#include "common/array.h"
#include "scoring/neural/neural_agent.h"

class VEKNumericField;

//! What one conversion restores.
struct VEKNeuralV6Kind {
  const char* agentName;    //!< "ClassificationAgent" or "SegmentationAgent"
  const char* networkName;  //!< "ClassificationNetwork" or "KMapNetwork"
  long networkType;         //!< the library type the network object must have
};

//! Prepares the numeric fields of a classification result for the writer: no outlier treatment,
//! and the midpoint of the limits as missing-value replacement where the lower limit lies below the
//! upper one (formatted with 15 digits; none when it does not fit in 100 characters).
void vekNeuralSetMidpointReplacements(const VEKArray<VEKNumericField*>* fields);

//! Reads the result text with Result's stream constructor, then restores the agent from the rest of
//! the file. 0 with result set; -2 after 4405 (result text unreadable) or 4002 ("", the agent's
//! name, the file name) when the agent cannot be restored or lacks the "Import" object or a network
//! of the kind's name and type. prepare, when given, runs on the result before the agent is read.
template <class Result>
short vekNeuralRestoreV6(const char* v6FilePath, VEKNeuralAgent& agent, const VEKNeuralV6Kind& kind,
                         std::unique_ptr<Result>& result, void (*prepare)(Result&) = nullptr);
