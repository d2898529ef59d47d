// The sizes of the mining types settled against the catalog. A type that exists keeps its size: the
// enable program warns when another size was asked for and substitutes the existing one; the disable
// and check programs simply take the sizes the database holds.
#include <ostream>

#include "common/component.h"
#include "common/message.h"
#include "tools/database_tool.h"
#include "tools/tool_trace.h"

namespace {

// The sized types in the order every walk visits them, with their requested and catalog sizes.
struct SizedType {
  // Upper case, as the catalog stores unquoted names; the queries compare it exactly.
  const char* name;
  bool structured; // a structured type's size is that of its document attribute
  // Read as the size asked for and overwritten with the existing size when the type exists.
  int32_t VEKDatabaseTool::*requested;
  // Receives the size found in the catalog, or 0 for a missing type.
  int32_t VEKDatabaseTool::*catalog;
};

// The order fixes the sequence of the warnings and which types stay unsettled when a lookup fails.
// The flag must fit the kind of type, since it selects the catalog view that is queried.
const SizedType sizedTypes[] = {
    {"DM_CLASMODEL", false, &VEKDatabaseTool::ivClasModelSize, &VEKDatabaseTool::ivOldClasModelSize},
    {"DM_CLUSTERINGMODEL", false, &VEKDatabaseTool::ivClusModelSize, &VEKDatabaseTool::ivOldClusModelSize},
    {"DM_REGRESSIONMODEL", false, &VEKDatabaseTool::ivRegModelSize, &VEKDatabaseTool::ivOldRegModelSize},
    {"DM_RULEMODEL", false, &VEKDatabaseTool::ivRuleModelSize, &VEKDatabaseTool::ivOldRuleModelSize},
    {"DM_APPLICATIONDATA", false, &VEKDatabaseTool::ivApplDataSize, &VEKDatabaseTool::ivOldApplDataSize},
    {"DM_MININGDATA", true, &VEKDatabaseTool::ivMiningDataSize, &VEKDatabaseTool::ivOldMiningDataSize},
    {"DM_LOGICALDATASPEC", true, &VEKDatabaseTool::ivLogicalDataSpecSize,
     &VEKDatabaseTool::ivOldLogicalDataSpecSize},
    {"DM_CLUSSETTINGS", true, &VEKDatabaseTool::ivClusSettingsSize, &VEKDatabaseTool::ivOldClusSettingsSize},
    {"DM_CLUSBLDTASK", true, &VEKDatabaseTool::ivClusBldTaskSize, &VEKDatabaseTool::ivOldClusBldTaskSize},
};

} // namespace

// Asks first whether the type exists and only then for its length, so a missing type is no error:
// it gives 0 with exists 0. lengthQuery must end inside an open quote, because the name and the
// closing quote are appended here.
int32_t VEKDatabaseTool::typeSize(const char* lengthQuery, const VEKString& typeName, int32_t& exists,
                                  short& status) {
  int32_t count = countQuery(
      VEKString("select count(*) from syscat.datatypes where typeschema='VEKMX' and typename='") + typeName + "'",
      status);
  exists = count >= 1 ? 1 : 0;
  if (!exists || status < 0)
    return 0;
  // If this query fails, exists is already 1, so callers must test status before they trust the
  // size.
  return countQuery(VEKString(lengthQuery) + typeName + "'", status);
}

int32_t VEKDatabaseTool::getDistinctTypeSize(const VEKString& typeName, int32_t& exists, short& status) {
  return typeSize("select length from syscat.datatypes where typeschema='VEKMX' and typename='", typeName, exists,
                  status);
}

// The query does not name an attribute, so it relies on the type having a single one, like
// XMLDATA.
int32_t VEKDatabaseTool::getStructuredTypeSize(const VEKString& typeName, int32_t& exists, short& status) {
  return typeSize("select length from syscat.attributes where typeschema='VEKMX' and typename='", typeName, exists,
                  status);
}

// Looks up each type in table order and takes over the size of those that exist; warn only adds
// the trace line and the warning. Types settled before a failed lookup keep their new sizes.
short VEKDatabaseTool::settleTypeSizes(int warn) {
  short status = 0;
  for (const SizedType& type : sizedTypes) {
    int32_t exists = 0;
    int32_t size = type.structured ? getStructuredTypeSize(type.name, exists, status)
                                   : getDistinctTypeSize(type.name, exists, status);
    this->*type.catalog = size;
    if (status < 0)
      break;
    if (!exists)
      continue;
    // A reference, so the assignment at the end of the loop changes the tool's own field.
    int32_t& requested = this->*type.requested;
    if (warn) {
      if (vekToolTraceActive(VEK_COMP_MODELING, VEKTRC_BASIC))
        vekToolTrace(VEK_COMP_MODELING, VEKTRC_BASIC,
                     VEKString(type.name) + " old size: " + VEKString::fromInt(size) +
                         " new size: " + VEKString::fromInt(requested));
      if (requested != size) {
        // A flag and not a count: two conflicts also leave 1.
        ivWarnings = 1;
        // The text must be built before requested is overwritten below, or both sizes would read
        // the same, such as 10485760 for an existing 10M type.
        VEKString warning = VEKMsg::getMessage(
            8957,
            "Warning: Type \"{0}\" already exists with a different size ({1} bytes) than requested ({2} bytes). "
            "To specify a new size first disable the database.",
            type.name, VEKString::fromInt(size).c_str(), VEKString::fromInt(requested).c_str());
        *err << "\n" << warning.c_str() << "\n";
      }
    }
    requested = size;
  }
  return status;
}

// A size conflict does not show in the returned status, which stays 0; it is passed on through
// ivWarnings.
short VEKDatabaseTool::checkTypeSizes() { return settleTypeSizes(1); }

short VEKDatabaseTool::adoptTypeSizes() { return settleTypeSizes(0); }
