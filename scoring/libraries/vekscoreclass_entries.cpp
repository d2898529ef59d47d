// The entries only the classification scoring library exports: the PMML export of classification
// models and test results, their logical data specification, name, cost and error rates and target.
#include <cstdint>

#include "platform/orx/sqludf.h"
#include "scoring/model_io.h"

#define VEK_ENTRY extern "C" __attribute__((visibility("default")))

// Each entry in the locator form (the model as a locator) and the value form (F).
#define VEK_EXPORT_ENTRY(entry, routine)                                                                         \
  VEK_ENTRY void entry(sqludf_locator* model, sqludf_locator* result, short* modelInd, short* resultInd,         \
                       char* sqlstate, char* passed, char*, char* message, sqludf_dbinfo* dbinfo) {               \
    (void)passed;                                                                                                \
    vekModelGenericExport(VEKLobArg{true, model}, VEKLobArg{true, result}, modelInd, resultInd, sqlstate, message, \
                          dbinfo, routine);                                                                      \
  }                                                                                                              \
  VEK_ENTRY void entry##F(sqludf_lob* model, sqludf_lob* result, short* modelInd, short* resultInd,              \
                          char* sqlstate, char* passed, char*, char* message, sqludf_dbinfo* dbinfo) {            \
    (void)passed;                                                                                                \
    vekModelGenericExport(VEKLobArg{false, model}, VEKLobArg{false, result}, modelInd, resultInd, sqlstate,       \
                          message, dbinfo, routine);                                                             \
  }

VEK_EXPORT_ENTRY(udf_expClasModel, "DM_expClasModel")
// A test result's failures carry the routine name the database passes.
VEK_EXPORT_ENTRY(udf_expClasTestRes, passed)

#define VEK_STRING_ENTRY(entry, attribute, routine)                                                              \
  VEK_ENTRY void entry(sqludf_locator* model, char* result, short* modelInd, short* resultInd, char* sqlstate,    \
                       char*, char*, char* message, sqludf_dbinfo* dbinfo) {                                      \
    vekModelGetString(VEKLobArg{true, model}, result, modelInd, resultInd, attribute, sqlstate, message, dbinfo,   \
                      routine, 0);                                                                               \
  }                                                                                                              \
  VEK_ENTRY void entry##F(sqludf_lob* model, char* result, short* modelInd, short* resultInd, char* sqlstate,     \
                          char*, char*, char* message, sqludf_dbinfo* dbinfo) {                                   \
    vekModelGetString(VEKLobArg{false, model}, result, modelInd, resultInd, attribute, sqlstate, message, dbinfo,  \
                      routine, 0);                                                                               \
  }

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

VEK_ENTRY void udf_clasMdlDataSpec(sqludf_locator* model, sqludf_lob* result, short* modelInd, short* resultInd,
                                   char* sqlstate, char*, char*, char* message, sqludf_dbinfo* dbinfo) {
  short second = -1;
  vekModelGetDocument(VEKLobArg{true, model}, result, modelInd, resultInd, &second, false, sqlstate, message, dbinfo,
                      "DM_clasMdlDataSpec");
}
VEK_ENTRY void udf_clasMdlDataSpecF(sqludf_lob* model, sqludf_lob* result, short* modelInd, short* resultInd,
                                    char* sqlstate, char*, char*, char* message, sqludf_dbinfo* dbinfo) {
  short second = -1;
  vekModelGetDocument(VEKLobArg{false, model}, result, modelInd, resultInd, &second, false, sqlstate, message, dbinfo,
                      "DM_clasMdlDataSpec");
}
