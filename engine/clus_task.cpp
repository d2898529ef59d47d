// The clustering build task: the demographic clustering parameters and kernel in the build run, and
// the checks of a newly defined clustering task.
#include "engine/clus_task.h"

#include "common/component.h"
#include "engine/build_task.h"
#include "kernels/demclus/demographic_kernel.h"
#include "params/clustering_parameters.h"
#include "xmldoc/field_usage.h"
#include "xmldoc/logical_data_spec.h"
#include "xmldoc/mining_settings.h"

namespace {

constexpr VEKBuildTaskTexts kClusTexts{"Entering run() method of VEKDMClusTask...\n",
                                   "Create a new VEKDemoClusteringParameters object...\n",
                                   "clustering parameter object was created successfully...",
                                   "checking clustering parameters...",
                                   "Calling the clustering kernel...",
                                   "VEKDMClusTask::run() clean up...",
                                   "Leaving VEKDMClusTask::run()...",
                                   "could not parse the clustering task..."};

constexpr int kActive = 0;

} // namespace

short VEKDMClusTask::run() {
  VEKBuildRunOf<VEKDemoClusteringParameters, vekDemoClusteringKernel> build;
  return runBuild(kClusTexts, build);
}

short VEKDMClusTask::defClusTask(const VEKString& trainXml, const VEKString& settingsXml, long trainNull,
                                 long settingsNull) {
  short rc = defMiningTask(trainXml, VEKString(), settingsXml, trainNull, -1, settingsNull, 0);
  if (rc != 0)
    return rc;
  VEKXMLMiningSettings& settings = firstTask(rc).getMiningSettings(rc);
  if (settings.hasFieldUsageEntryList()) {
    const size_t entries = settings.getFieldUsageEntryList(rc).size();
    size_t fields = 0;
    if (settings.hasLogicalDataSpec()) {
      VEKXMLLogicalDataSpec& spec = settings.getLogicalDataSpec(rc);
      fields = spec.hasMiningFieldList() ? spec.getMiningFieldList(rc).size() : 0;
    }
    // Usages that cover every field without naming one active leave the kernel nothing to cluster;
    // a field without an entry stays active.
    if (entries >= fields && !hasFieldUsage(kActive) && !hasFieldUsage(-1)) {
      exception(-2, VEK_COMP_MODELING, 1254);
      return -2;
    }
  }
  if (settings.hasMinPercentData() && !settings.hasDesiredExecutionTime()) {
    exception(1, VEK_COMP_MODELING, 1251);
    return 1;
  }
  return 0;
}
