// The build and test stored procedures: for each task class its procedures with the task as a large
// object (with call id), from a task table with a call id ("TC") and without one ("T"). Their bodies
// are the family bodies of engine/stp_families; here each gets its names, trace lines and task class.
#include <cstdint>

#include "engine/clus_task.h"
#include "engine/rule_task.h"
#include "engine/stp_families.h"
#include "engine/stp_frame.h"
#include "platform/orx/sqludf.h"

namespace {

const VEKStpProcedure kClusLob{"vek_spbuildClusModel", "DM_buildClusModel", "Stored Precedure: vek_spbuildClusModel",
                               2, vekStpMakeTask<VEKDMClusTask>, false};
const VEKStpProcedure kClusTC{"vek_spbuildClusModelTC", "DM_buildClusModel",
                              "Stored Precedure: vek_spbuildClusModelTC(locator with callid)", 2,
                              vekStpMakeTask<VEKDMClusTask>, false};
const VEKStpProcedure kClusT{"vek_spbuildClusModelT", "DM_buildClusModelCmd",
                             "Stored Precedure: vek_spbuildClusModelCmd(locator without callid)", 0,
                             vekStpMakeTask<VEKDMClusTask>, true};

const VEKStpProcedure kRuleLob{"vek_spbuildRuleModel", "DM_buildRuleModel",
                               "Stored Procedure: vek_spbuildRuleModel(CLOB + callid)", 2,
                               vekStpMakeTask<VEKDMRuleTask>, false};
const VEKStpProcedure kRuleTC{"vek_spbuildRuleModelTC", "DM_buildRuleModel",
                              "Stored Precedure: vek_spbuildRuleModelTC(locator with callid)", 2,
                              vekStpMakeTask<VEKDMRuleTask>, false};
const VEKStpProcedure kRuleT{"vek_spbuildRuleModelT", "DM_buildRuleModelCmd",
                             "Stored Precedure: vek_spbuildRuleModelCmd(locator without callid)", 2,
                             vekStpMakeTask<VEKDMRuleTask>, false};

} // namespace

VEK_STP_TASK_PROCEDURES(vek_spbuildClusModel, kClusLob, kClusTC, kClusT)
VEK_STP_TASK_PROCEDURES(vek_spbuildRuleModel, kRuleLob, kRuleTC, kRuleT)
