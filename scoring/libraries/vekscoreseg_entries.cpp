// The entries only the clustering scoring library exports: the PMML export of a clustering model, its
// logical data specification, and what a clustering model tells of itself (name, kind of model,
// number of clusters, the name of one cluster).
#include <cstdint>

#include "platform/orx/sqludf.h"
#include "scoring/model_io.h"

#define VEK_ENTRY extern "C" __attribute__((visibility("default")))

// Each entry in the locator form (the model as a locator) and the value form (F).
VEK_ENTRY void udf_expClusterModel(sqludf_locator* model, sqludf_locator* result, short* modelInd, short* resultInd,
                                   char* sqlstate, char*, char*, char* message, sqludf_dbinfo* dbinfo) {
  vekModelGenericExport(VEKLobArg{true, model}, VEKLobArg{true, result}, modelInd, resultInd, sqlstate, message,
                        dbinfo, "DM_expClusModel");
}
VEK_ENTRY void udf_expClusterModelF(sqludf_lob* model, sqludf_lob* result, short* modelInd, short* resultInd,
                                    char* sqlstate, char*, char*, char* message, sqludf_dbinfo* dbinfo) {
  vekModelGenericExport(VEKLobArg{false, model}, VEKLobArg{false, result}, modelInd, resultInd, sqlstate, message,
                        dbinfo, "DM_expClusModel");
}

VEK_ENTRY void udf_clusMdlDataSpec(sqludf_locator* model, sqludf_lob* result, short* modelInd, short* resultInd,
                                   char* sqlstate, char*, char*, char* message, sqludf_dbinfo* dbinfo) {
  short second = -1;
  vekModelGetDocument(VEKLobArg{true, model}, result, modelInd, resultInd, &second, false, sqlstate, message, dbinfo,
                      "DM_clusMdlDataSpec");
}
VEK_ENTRY void udf_clusMdlDataSpecF(sqludf_lob* model, sqludf_lob* result, short* modelInd, short* resultInd,
                                    char* sqlstate, char*, char*, char* message, sqludf_dbinfo* dbinfo) {
  short second = -1;
  vekModelGetDocument(VEKLobArg{false, model}, result, modelInd, resultInd, &second, false, sqlstate, message, dbinfo,
                      "DM_clusMdlDataSpec");
}

#define VEK_CLUS_STRING_ENTRY(entry, attribute, routine)                                                         \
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

VEK_CLUS_STRING_ENTRY(udf_getClusterModelName, VEK_ATTR_MODEL_NAME, "DM_getClusMdlName")
VEK_CLUS_STRING_ENTRY(udf_getClusterModelType, VEK_ATTR_CLUSTERING_MODEL_TYPE, "DM_getClusterModelType")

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
