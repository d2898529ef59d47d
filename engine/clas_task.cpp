// The classification build task: the tree parameters and build kernel in the build run, and the
// target check of a newly defined classification task.
#include "engine/clas_task.h"

#include "common/component.h"
#include "engine/tree_run.h"

namespace {

// The texts go to the members of the struct by position, T1 to T8, so a line moved or left out
// would trace the wrong step and still compile.
constexpr VEKBuildTaskTexts kTexts{"Entering run() method of VEKDMClasTask...\n",
                                   "Create a new VEKTreeClassifParameters object...\n",
                                   "classification parameter object was created successfully...",
                                   "checking classification parameters...",
                                   "Calling the classification kernel...",
                                   "VEKDMClasTask::run() clean up...",
                                   "Leaving VEKDMClasTask::run()...",
                                   "could not parse the classification task..."};

constexpr int kTarget = 3;

} // namespace

short VEKDMClasTask::run() {
  // A build has no input model: the three pointers, which the classification test run fills with
  // its model, PMML text and language context, stay null here.
  VEKTreeRun build(nullptr, nullptr, nullptr);
  return runBuild(kTexts, build);
}

short VEKDMClasTask::defClasTask(const VEKString& trainXml, const VEKString& validXml, const VEKString& settingsXml,
                                 long trainNull, long validNull, long settingsNull) {
  const short rc = defMiningTask(trainXml, validXml, settingsXml, trainNull, validNull, settingsNull, 1);
  // Any status other than 0 ends here and is returned unchanged, a positive one too, so the target
  // check runs only on a task defined with status 0.
  if (rc != 0)
    return rc;
  if (hasFieldUsage(kTarget))
    return 0;
  exception(-2, VEK_COMP_MODELING, 1257);
  return -2;
}
