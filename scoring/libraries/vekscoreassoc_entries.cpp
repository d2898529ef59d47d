// The entries only the rule library exports: the PMML export of a rule model, its name and its number of
// rules; and the library's converter of old association rule result files for its file imports.
#include <cstdint>

#include "platform/orx/sqludf.h"
#include "scoring/model_io.h"
#include "scoring/rules/rule_convert.h"

#define VEK_ENTRY extern "C" __attribute__((visibility("default")))

namespace {

// The kind of an old association rule result file ("VEK-RESULT-TYPE 1").
constexpr long kOldAssociationRules = 9;

__attribute__((constructor)) void useConverters() {
  vekRegisterOldResultConverter("vekscoreassoc", kOldAssociationRules, vekRuleConvertV6);
}

} // namespace

// Each entry in the locator form (the model as a locator) and the value form (F).
VEK_ENTRY void udf_expRuleModel(sqludf_locator* model, sqludf_locator* result, short* modelInd, short* resultInd,
                                char* sqlstate, char*, char*, char* message, sqludf_dbinfo* dbinfo) {
  vekModelGenericExport(VEKLobArg{true, model}, VEKLobArg{true, result}, modelInd, resultInd, sqlstate, message,
                        dbinfo, "DM_expRuleModel");
}
VEK_ENTRY void udf_expRuleModelF(sqludf_lob* model, sqludf_lob* result, short* modelInd, short* resultInd,
                                 char* sqlstate, char*, char*, char* message, sqludf_dbinfo* dbinfo) {
  vekModelGenericExport(VEKLobArg{false, model}, VEKLobArg{false, result}, modelInd, resultInd, sqlstate, message,
                        dbinfo, "DM_expRuleModel");
}

VEK_ENTRY void udf_getRuleModelName(sqludf_locator* model, char* result, short* modelInd, short* resultInd,
                                    char* sqlstate, char*, char*, char* message, sqludf_dbinfo* dbinfo) {
  vekModelGetString(VEKLobArg{true, model}, result, modelInd, resultInd, VEK_ATTR_MODEL_NAME, sqlstate, message,
                    dbinfo, "DM_getRuleMdlName", 0);
}
VEK_ENTRY void udf_getRuleModelNameF(sqludf_lob* model, char* result, short* modelInd, short* resultInd,
                                     char* sqlstate, char*, char*, char* message, sqludf_dbinfo* dbinfo) {
  vekModelGetString(VEKLobArg{false, model}, result, modelInd, resultInd, VEK_ATTR_MODEL_NAME, sqlstate, message,
                    dbinfo, "DM_getRuleMdlName", 0);
}

VEK_ENTRY void udf_noRules(sqludf_locator* model, int32_t* result, short* modelInd, short* resultInd, char* sqlstate,
                           char*, char*, char* message, sqludf_dbinfo* dbinfo) {
  vekModelGetInt(VEKLobArg{true, model}, result, modelInd, resultInd, VEK_ATTR_NUMBER_OF_RULES, sqlstate, message,
                 dbinfo, "DM_noRules");
}
VEK_ENTRY void udf_noRulesF(sqludf_lob* model, int32_t* result, short* modelInd, short* resultInd, char* sqlstate,
                            char*, char*, char* message, sqludf_dbinfo* dbinfo) {
  vekModelGetInt(VEKLobArg{false, model}, result, modelInd, resultInd, VEK_ATTR_NUMBER_OF_RULES, sqlstate, message,
                 dbinfo, "DM_noRules");
}
