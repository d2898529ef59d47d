// The build and test stored procedures: for each task class its procedures with the task as a large
// object (with call id), from a task table with a call id ("TC") and without one ("T"). Their bodies
// are the family bodies of engine/stp_families; here each gets its names, trace lines and task class.
#include <cstdint>

#include "engine/clas_task.h"
#include "engine/clas_test_task.h"
#include "engine/clus_task.h"
#include "engine/rule_task.h"
#include "engine/stp_families.h"
#include "engine/stp_frame.h"
#include "platform/orx/sqludf.h"

namespace {

// The template argument of vekStpMakeTask decides which task class the shared body creates. The
// factories of all task classes fit the same field, so a wrong class in a copied entry would still
// compile.
const VEKStpProcedure kClusLob{"vek_spbuildClusModel", "DM_buildClusModel", "Stored Precedure: vek_spbuildClusModel",
                               2, vekStpMakeTask<VEKDMClusTask>, false};
// Shares the call name "DM_buildClusModel" with the large-object form; only the export name and
// the trace line tell the two apart.
const VEKStpProcedure kClusTC{"vek_spbuildClusModelTC", "DM_buildClusModel",
                              "Stored Precedure: vek_spbuildClusModelTC(locator with callid)", 2,
                              vekStpMakeTask<VEKDMClusTask>, false};
// The only entry in this table with 0 and true; the others have 2 or 4 and false. Don't use it as
// the pattern for a new entry. Its trace line also says "ModelCmd" where the export name ends in
// "ModelT".
const VEKStpProcedure kClusT{"vek_spbuildClusModelT", "DM_buildClusModelCmd",
                             "Stored Precedure: vek_spbuildClusModelCmd(locator without callid)", 0,
                             vekStpMakeTask<VEKDMClusTask>, true};

const VEKStpProcedure kRuleLob{"vek_spbuildRuleModel", "DM_buildRuleModel",
                               "Stored Procedure: vek_spbuildRuleModel(CLOB + callid)", 2,
                               vekStpMakeTask<VEKDMRuleTask>, false};
const VEKStpProcedure kRuleTC{"vek_spbuildRuleModelTC", "DM_buildRuleModel",
                              "Stored Precedure: vek_spbuildRuleModelTC(locator with callid)", 2,
                              vekStpMakeTask<VEKDMRuleTask>, false};
// Same form as kClusT, without a call id, but with 2 and false, so the two entries are not
// interchangeable apart from their names.
const VEKStpProcedure kRuleT{"vek_spbuildRuleModelT", "DM_buildRuleModelCmd",
                             "Stored Precedure: vek_spbuildRuleModelCmd(locator without callid)", 2,
                             vekStpMakeTask<VEKDMRuleTask>, false};

const VEKStpProcedure kClasLob{"vek_spbuildClasModel", "DM_buildClasModel",
                               "Stored Procedure: vek_spbuildClasModel(CLOB + callid)", 2,
                               vekStpMakeTask<VEKDMClasTask>, false};
const VEKStpProcedure kClasTC{"vek_spbuildClasModelTC", "DM_buildClasModel",
                              "Stored Precedure: vek_spbuildClasModelTC(locator with callid)", 2,
                              vekStpMakeTask<VEKDMClasTask>, false};
// The trace line carries the export name here, while those of kClusT and kRuleT end in "Cmd"; a
// search of the trace has to allow for both.
const VEKStpProcedure kClasT{"vek_spbuildClasModelT", "DM_buildClasModelCmd",
                             "Stored Precedure: vek_spbuildClasModelT(locator without callid)", 2,
                             vekStpMakeTask<VEKDMClasTask>, false};
// The final T of the call name does not mean "without call id" here: kTestTC has the same call
// name, and the form without one is "DM_testClasModelCmdT". The entries for testing over described
// data end in D instead.
const VEKStpProcedure kTestLob{"vek_sptestClasModel", "DM_testClasModelT",
                               "Stored Procedure: vek_sptestClasModel(CLOB + callid)", 2,
                               vekStpMakeTask<VEKDMClasTestTask>, false};
// Its out-of-memory line names it "vek_stestClasModelTC"; readers of the trace look for that text.
const VEKStpProcedure kTestTC{"vek_sptestClasModelTC", "DM_testClasModelT",
                              "Stored Precedure: vek_sptestClasModelTC(locator with callid)", 4,
                              vekStpMakeTask<VEKDMClasTestTask>, false, "vek_stestClasModelTC"};
// Has 4 like kTestTC, where the large-object form kTestLob has 2.
const VEKStpProcedure kTestT{"vek_sptestClasModelT", "DM_testClasModelCmdT",
                             "Stored Precedure: vek_sptestClasModelCmdT(locator without callid)", 4,
                             vekStpMakeTask<VEKDMClasTestTask>, false};
// No task factory: the caller supplies mining data and table rows instead of a task document. For
// that reason this entry and kTestDataT are not given to the macro below but to
// vekStpTestFromData, from functions written out in full.
const VEKStpProcedure kTestData{"vek_sptestClasInputModel", "DM_testClasModelD",
                                "Stored Procedure: vek_sptestClasInputModel(CLOB + callid + locator)", 4, nullptr,
                                false};
const VEKStpProcedure kTestDataT{
    "vek_sptestClasInputModelT", "DM_testClasModelCmdD",
    "Stored Precedure: vek_sptestClasInputModelT(locator, input model loc. without callid)", 4, nullptr, false};

} // namespace

// The entries go in the order large object, table with call id, table without. All have the same
// type, so the compiler would not notice two swapped ones, and a procedure would then run under
// another's names and settings. The name strings are the first argument, bare or with "TC" or "T"
// added, and must be kept in step by hand.
VEK_STP_TASK_PROCEDURES(vek_spbuildClusModel, kClusLob, kClusTC, kClusT)
VEK_STP_TASK_PROCEDURES(vek_spbuildRuleModel, kRuleLob, kRuleTC, kRuleT)
VEK_STP_TASK_PROCEDURES(vek_spbuildClasModel, kClasLob, kClasTC, kClasT)
VEK_STP_TASK_PROCEDURES(vek_sptestClasModel, kTestLob, kTestTC, kTestT)

//! (mining data, input-model row, target row): tests the input model over the described data.
VEK_STP_EXPORT int32_t vek_sptestClasInputModel(sqludf_lob* data, const char* inTable, const char* inColumn,
                                                const char* inIdColumn, const char* inId, const char* table,
                                                const char* column, const char* idColumn, const char* id,
                                                int16_t* indicators, char* sqlState, char*, char*, char* msgText,
                                                void* dbinfo) {
  // Exactly one data source is passed: the large object here, with null for the row. The
  // input-model row comes before the target row, and each is table, column, id column, id. All
  // eight are plain character pointers, so a wrong order would compile. The indicators follow the
  // SQL arguments, 9 in this procedure and 12 in the table form.
  return vekStpTestFromData(kTestData, data, nullptr, {inTable, inColumn, inIdColumn, inId},
                            {table, column, idColumn, id}, indicators, sqlState, msgText, dbinfo);
}

//! (row of the mining data, input-model row, target row): the same with the data read from a table.
VEK_STP_EXPORT int32_t vek_sptestClasInputModelT(const char* dataTable, const char* dataColumn,
                                                 const char* dataIdColumn, const char* dataId, const char* inTable,
                                                 const char* inColumn, const char* inIdColumn, const char* inId,
                                                 const char* table, const char* column, const char* idColumn,
                                                 const char* id, int16_t* indicators, char* sqlState, char*, char*,
                                                 char* msgText, void* dbinfo) {
  // A named local, because the call takes its address; it lives until the call has returned.
  const VEKStpRow dataRow{dataTable, dataColumn, dataIdColumn, dataId};
  // The mirror of the call above: null for the large object and the row's address as the data
  // source.
  return vekStpTestFromData(kTestDataT, nullptr, &dataRow, {inTable, inColumn, inIdColumn, inId},
                            {table, column, idColumn, id}, indicators, sqlState, msgText, dbinfo);
}
