// The entries only the classification scoring library exports: the PMML export of classification
// models and test results, their logical data specification, name, cost and error rates and target.
#include <cstdint>

#include "platform/orx/sqludf.h"
#include "scoring/libraries/entry_forms.h"
#include "scoring/model_io.h"

VEK_EXPORT_ENTRY(udf_expClasModel, "DM_expClasModel")
// A test result's failures carry the routine name the database passes.
VEK_EXPORT_ENTRY(udf_expClasTestRes, passed)

VEK_STRING_ENTRY(udf_getClassifModelName, VEK_ATTR_MODEL_NAME, "DM_getClasMdlName")
VEK_STRING_ENTRY(udf_clasGetTarget, VEK_ATTR_TARGET_FIELD, "DM_clasGetTarget")

#define VEK_RATE_ENTRY(entry, cost, routine)                                                                     \
  VEK_ENTRY void entry(sqludf_locator* model, double* result, short* modelInd, short* resultInd, char* sqlstate,  \
                       char*, char*, char* message, sqludf_dbinfo* dbinfo) {                                      \
    vekModelGetRate(VEKLobArg{true, model}, result, modelInd, resultInd, cost, sqlstate, message, dbinfo, routine); \
  }                                                                                                              \
  VEK_ENTRY void entry##F(sqludf_lob* model, double* result, short* modelInd, short* resultInd, char* sqlstate,   \
                          char*, char*, char* message, sqludf_dbinfo* dbinfo) {                                   \
    vekModelGetRate(VEKLobArg{false, model}, result, modelInd, resultInd, cost, sqlstate, message, dbinfo,         \
                    routine);                                                                                    \
  }

VEK_RATE_ENTRY(udf_clasCostRate, true, "DM_clasCostRate")
// The error rate reports under the cost rate's routine name, as its callers know it.
VEK_RATE_ENTRY(udf_getClasError, false, "DM_clasCostRate")

VEK_DATA_SPEC_ENTRY(udf_clasMdlDataSpec, "DM_clasMdlDataSpec")
