// The rule build task: the association parameters and kernel in the build run, and the checks of a
// newly defined rule task.
#include "engine/rule_task.h"

#include "common/component.h"
#include "common/message.h"
#include "engine/build_task.h"
#include "kernels/assoc/kernel.h"
#include "params/assoc_parameters.h"

namespace {

constexpr VEKBuildTaskTexts kRuleTexts{"Entering run() method of VEKDMRuleTask...\n",
                                   "Create a new VEKAssocSeqPatParameters object...\n",
                                   "association parameter object was created successfully...",
                                   "checking association parameters...",
                                   "Calling the association kernel...",
                                   "VEKDMRuleTask::run() clean up...",
                                   "Leaving VEKDMRuleTask::run()...",
                                   "could not parse the association task..."};

constexpr int kItem = 2;
constexpr int kGroup = 4;

} // namespace

short VEKDMRuleTask::run() {
  VEKBuildRunOf<VEKAssocSeqPatParameters, vekAssocSeqPatKernel> build;
  return runBuild(kRuleTexts, build);
}

void VEKDMRuleTask::modelStored() {
  // The model is in the call's unit of work: the look consumes the request with it, and commits
  // nothing before the call ends.
  if (VEKMsg::takeCancelRequest() == VEK_CANCEL_REQUESTED)
    VEKMsg::exception(0, VEK_COMP_KERNEL, 8115);
}

short VEKDMRuleTask::defRuleTask(const VEKString& trainXml, const VEKString& settingsXml, long trainNull,
                                 long settingsNull) {
  const short rc = defMiningTask(trainXml, VEKString(), settingsXml, trainNull, -1, settingsNull, 2);
  if (rc != 0)
    return rc;
  const long missing = !hasFieldUsage(kItem) ? 1255 : !hasFieldUsage(kGroup) ? 1256 : 0;
  if (missing == 0)
    return 0;
  exception(-2, VEK_COMP_MODELING, missing);
  return -2;
}
