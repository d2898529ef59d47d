// Model import, export and model attributes: the SQL functions that turn a PMML document (from a file on
// the server or from a character large object) into a stored model value, hand a stored model's PMML
// back, or answer one question about a stored model. They need no scoring context: each call builds the
// headed model it works on and drops it again. Every scoring library carries these bodies; its entries
// give the routine name its messages use.
#pragma once

#include "common/result_type.h"
#include "platform/orx/sqludf.h"
#include "results/model/dom_document.h"
#include "results/model/headed_model.h"
#include "scoring/kernel_table.h"

class VEKContextObject;

//! A large-object argument or result: a locator (sqludf_locator*) or a value (sqludf_lob*).
struct VEKLobArg {
  bool byLocator;
  void* lob;
};

//! The attributes the attribute functions ask for.
enum VEKModelAttribute : int {
  VEK_ATTR_MODEL_NAME = 0,
  VEK_ATTR_CLUSTERING_MODEL_TYPE = 1,
  VEK_ATTR_NUMBER_OF_CLUSTERS = 2,
  VEK_ATTR_CLUSTER_NAME = 3,
  VEK_ATTR_NUMBER_OF_RULES = 4,
  VEK_ATTR_TARGET_FIELD = 5,
  VEK_ATTR_TARGET_FIELD_2 = 7,
  VEK_ATTR_RESULT_TYPE = 8
};

//! The directory below which the file imports read (an administrator's setting); unset: no file import.
constexpr const char* kVEKImportDirVariable = "VEK_IMPORT_DIR";

// ---- import ------------------------------------------------------------------------------------------
//! A model file on the server into a stored model value: the locator form creates a BLOB locator, the
//! value form fills result (its length holds the capacity on entry). encoding null: none given.
void vekModelGenericImport(const char* fileName, const char* encoding, VEKLobArg result, const short* fileInd,
                           const short* encodingInd, short* resultInd, char* sqlstate, char* message,
                           const sqludf_dbinfo* dbinfo, const char* routineName);
//! A PMML text (CLOB) into a stored model value.
void vekModelGenericConvert(VEKLobArg input, VEKLobArg result, const short* inputInd, short* resultInd, char* sqlstate,
                            char* message, const sqludf_dbinfo* dbinfo, const char* routineName);
//! Checks an old-format result file: 0 and the name left alone for PMML and stored models; a converted
//! file's temporary name (and converted 1) when a converter of this library read it; negative (raised
//! on the context) otherwise. refuse 1: old formats are refused (8807).
short vekCheckV6AndConvertFile(VEKContextObject* context, const char* routineName, std::string& fileName,
                               std::string& encoding, int codePage, VEKLocale* locale, int& converted, int refuse,
                               VEK_MiningFunction function);
//! A converter of an old result file into a PMML file: 0 (warnings raised on the thread's message
//! facility keep it), or negative with the message raised there.
using VEKOldResultConverter = short (*)(const char* oldFile, const char* newFile);
//! Makes convert the converter of library for old result files of kind (2 to 9); a library calls it
//! when it is loaded. Files of kinds without converter are refused with the library's message.
void vekRegisterOldResultConverter(const char* library, long kind, VEKOldResultConverter convert);
//! The PMML version (1.1 to 2.0) and, for function 0 or the library's own, the model kind this library
//! opens: 0, or negative with the message raised on model.
short vekCheckModel(VEKHeadedModel& model, VEK_MiningFunction function);

// ---- export and attributes ---------------------------------------------------------------------------
//! The PMML text of a stored model (CLOB locator or value).
void vekModelGenericExport(VEKLobArg model, VEKLobArg result, const short* modelInd, short* resultInd, char* sqlstate,
                           char* message, const sqludf_dbinfo* dbinfo, const char* routineName);
//! A text attribute into result (NUL-terminated, at most its maximum length - 1 characters).
void vekModelGetString(VEKLobArg model, char* result, const short* modelInd, short* resultInd, int attribute,
                       char* sqlstate, char* message, const sqludf_dbinfo* dbinfo, const char* routineName,
                       long clusterId);
//! An integer attribute.
void vekModelGetInt(VEKLobArg model, int32_t* result, const short* modelInd, short* resultInd, int attribute,
                    char* sqlstate, char* message, const sqludf_dbinfo* dbinfo, const char* routineName);
//! The cost rate (costRate true) or the error rate of a classification model.
void vekModelGetRate(VEKLobArg model, double* result, const short* modelInd, short* resultInd, bool costRate,
                     char* sqlstate, char* message, const sqludf_dbinfo* dbinfo, const char* routineName);
//! The logical data specification (task false) or the mining task document into a CLOB value with its NUL.
void vekModelGetDocument(VEKLobArg model, sqludf_lob* result, const short* modelInd, short* resultInd,
                         short* resultInd2, bool task, char* sqlstate, char* message, const sqludf_dbinfo* dbinfo,
                         const char* routineName);

//! 1 when the predicted field of the model under root (its first MiningField of usageType "predicted")
//! is a categorical DataField of the document's data dictionary that is not marked numeric
//! (x-isNumeric 0), else 0; an absent element, attribute or name gives 0. An absent x-isNumeric
//! counts as not numeric.
int vekHasCategoricalPredictor(const VEKDOMDocument& document, DOM_Node root);

//! The integer attributes (2, 4, 8): status; isNull 1 when the model has no such value.
short vekGetIntAttributeFrom(VEKHeadedModel& model, int attribute, long& value, int& isNull);
//! The text attributes (0, 1, 3, 5, 7): status; maxLength 256 for the name, 128 for the others.
short vekGetStringAttributeFrom(VEKHeadedModel& model, int attribute, long clusterId, VEKString& text, int& isNull,
                                long& maxLength);
