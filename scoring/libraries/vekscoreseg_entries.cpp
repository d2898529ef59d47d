// The entries only the clustering scoring library exports: the PMML export of a clustering model, its
// logical data specification, and what a clustering model tells of itself (name, kind of model,
// number of clusters, the name of one cluster).
#include <cstdint>

#include "platform/orx/sqludf.h"
#include "scoring/libraries/entry_forms.h"
#include "scoring/model_io.h"

VEK_EXPORT_ENTRY(udf_expClusterModel, "DM_expClusModel")

VEK_DATA_SPEC_ENTRY(udf_clusMdlDataSpec, "DM_clusMdlDataSpec")

VEK_STRING_ENTRY(udf_getClusterModelName, VEK_ATTR_MODEL_NAME, "DM_getClusMdlName")
VEK_STRING_ENTRY(udf_getClusterModelType, VEK_ATTR_CLUSTERING_MODEL_TYPE, "DM_getClusterModelType")

// A null cluster id names no cluster: the result is null, as SQL has it for a null argument (no
// cluster 0 exists to stand in for it: cluster ids count from 1).
#define VEK_CLUS_NAME_ENTRY(entry, form, byLocator)                                                              \
  VEK_ENTRY void entry(form* model, int32_t* clusterId, char* result, short* modelInd, short* idInd,             \
                       short* resultInd, char* sqlstate, char*, char*, char* message, sqludf_dbinfo* dbinfo) {    \
    if (idInd != nullptr && *idInd < 0) {                                                                        \
      *resultInd = -1;                                                                                           \
      result[0] = 0;                                                                                             \
      return;                                                                                                    \
    }                                                                                                            \
    vekModelGetString(VEKLobArg{byLocator, model}, result, modelInd, resultInd, VEK_ATTR_CLUSTER_NAME, sqlstate,   \
                      message, dbinfo, "DM_getClusMdlName", *clusterId);                                         \
  }

VEK_CLUS_NAME_ENTRY(udf_getClusterName, sqludf_locator, true)
VEK_CLUS_NAME_ENTRY(udf_getClusterNameF, sqludf_lob, false)

VEK_ENTRY void udf_getNOClusters(sqludf_locator* model, int32_t* result, short* modelInd, short* resultInd,
                                 char* sqlstate, char*, char*, char* message, sqludf_dbinfo* dbinfo) {
  vekModelGetInt(VEKLobArg{true, model}, result, modelInd, resultInd, VEK_ATTR_NUMBER_OF_CLUSTERS, sqlstate, message,
                 dbinfo, "DM_getNOClusters");
}
VEK_ENTRY void udf_getNOClustersF(sqludf_lob* model, int32_t* result, short* modelInd, short* resultInd,
                                  char* sqlstate, char*, char*, char* message, sqludf_dbinfo* dbinfo) {
  vekModelGetInt(VEKLobArg{false, model}, result, modelInd, resultInd, VEK_ATTR_NUMBER_OF_CLUSTERS, sqlstate, message,
                 dbinfo, "DM_getNOClusters");
}
