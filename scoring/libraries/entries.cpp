// The SQL entry points every scoring library exports: each is one declaration of its argument layout,
// routine name and mining function (or result tag) over the generic body of its family. The export
// lists of the libraries (libraries/*.map) name exactly these entries.
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/orx/sqludf.h"
#include "scoring/apply.h"
#include "scoring/kernel_table.h"
#include "scoring/model_io.h"
#include "scoring/result_string.h"
#include "scoring/sql_error.h"

// Exports the C functions the database calls for SQL routines and hands their arguments to a few
// generic bodies, so the code here holds layouts and constants rather than scoring logic. The
// database passes arguments by position, so parameter order and types must agree with the SQL
// declaration of the routine. Model entries come in pairs, where a flag tells the body whether the
// pointers are locators or values, and flag and pointer type must change together. Result and XML
// functions run their body through resultEntry, which stops exceptions at the boundary; the other
// entries call their body directly. Nothing is kept here between calls.
#define VEK_ENTRY extern "C" __attribute__((visibility("default")))

// Apply entries: the locator form (model and row as locators) and the value form (F, by value).
#define VEK_APPLY_ENTRY(entry, routine, function)                                                               \
  VEK_ENTRY void entry(sqludf_locator* model, sqludf_locator* row, char* result, short* modelInd, short* rowInd, \
                       short* resultInd, char* sqlstate, char*, char*, char* message, sqludf_scratchpad* pad,     \
                       sqludf_call_type* callType, sqludf_dbinfo* dbinfo) {                                        \
    vekModelGenericApply(VEKApplyInput{true, model, row}, result, modelInd, rowInd, resultInd, sqlstate, message, \
                         pad, callType, dbinfo, routine, function);                                               \
  }                                                                                                                \
  VEK_ENTRY void entry##F(sqludf_lob* model, sqludf_lob* row, char* result, short* modelInd, short* rowInd,       \
                          short* resultInd, char* sqlstate, char*, char*, char* message, sqludf_scratchpad* pad,  \
                          sqludf_call_type* callType, sqludf_dbinfo* dbinfo) {                                     \
    vekModelGenericApply(VEKApplyInput{false, model, row}, result, modelInd, rowInd, resultInd, sqlstate, message, \
                         pad, callType, dbinfo, routine, function);                                               \
  }

// Each line defines two functions: the first yields udf_applyClassifMdl and, by token pasting,
// udf_applyClassifMdlF. Both pass the same routine name and mining function, so the two forms
// differ only in how model and row arrive. A renamed entry changes both exported names, and the
// export lists have to follow.
VEK_APPLY_ENTRY(udf_applyClassifMdl, "DM_applyClasModel", VEK_MF_CLASSIFICATION)
VEK_APPLY_ENTRY(udf_applyClusterMdl, "DM_applyClusModel", VEK_MF_CLUSTERING)
VEK_APPLY_ENTRY(udf_applyRegressMdl, "DM_applyRegModel", VEK_MF_REGRESSION)

namespace {

// Runs the body of a result or XML function. They find a value in the text they are given and set no
// SQLSTATE of their own; should even that run out of memory (a copy of a long number or tag), the row
// fails as out of memory (8920) instead of an exception leaving through the entry.
template <class Body>
void resultEntry(short* resultInd, char* sqlstate, char* message, Body&& body) noexcept {
  // The caller is the database through a C interface, which cannot receive a C++ exception. The
  // catch-all reports whatever was thrown as out of memory, so a body that can throw for another
  // reason needs its own handling. A return inside the body leaves only the lambda, not the entry.
  try {
    body();
  } catch (...) {
    *resultInd = -1;
    // The indicator is set back to -1 first because the body may already have set it to 0 before
    // throwing; a half-written result is then read as null. As the function is noexcept, an
    // exception thrown from this handler would end the process.
    vekReportOutOfMemory(sqlstate, message);
  }
}

} // namespace

// Result functions: one tagged value of a result string; they never set the SQLSTATE.
#define VEK_RESULT_DOUBLE(entry, tag)                                                                           \
  VEK_ENTRY void entry(char* text, double* result, short* textInd, short* resultInd, char* sqlstate,             \
                       char*, char*, char* message) {                                                            \
    resultEntry(resultInd, sqlstate, message, [&] {                                                              \
      vekModelGenericResultElemDouble(tag, text, *textInd == -1 ? 0 : kVEKTextToNul, result, textInd, resultInd); \
    });                                                                                                          \
  }
// Same as the double form except for the result type, which must match the SQL return type because
// the database reads the value through this pointer. A null text (indicator -1) goes in with
// length 0, since its buffer holds no meaningful value; other text goes in with kVEKTextToNul
// instead of a measured length.
#define VEK_RESULT_INT(entry, tag)                                                                               \
  VEK_ENTRY void entry(char* text, int32_t* result, short* textInd, short* resultInd, char* sqlstate,            \
                       char*, char*, char* message) {                                                            \
    resultEntry(resultInd, sqlstate, message, [&] {                                                              \
      vekModelGenericResultElemInt(tag, text, *textInd == -1 ? 0 : kVEKTextToNul, result, textInd, resultInd);    \
    });                                                                                                          \
  }

// The tag is the literal text searched for, so its spelling and case must equal what the result
// string contains. Choosing the wrong macro matters too: an int entry fills 4 bytes, and a routine
// declared as DOUBLE would read 8.
VEK_RESULT_DOUBLE(udf_getClassifConf, "Confidence")
VEK_RESULT_DOUBLE(udf_getPredValue, "predVal")
VEK_RESULT_DOUBLE(udf_getUpperQuant, "hiQLabel")
VEK_RESULT_DOUBLE(udf_getLowerQuant, "loQLabel")
VEK_RESULT_INT(udf_getRegionId, "RegionID")
VEK_RESULT_INT(udf_getClusterId, "ClusID1")
VEK_RESULT_DOUBLE(udf_getClusterScore, "Score1")
VEK_RESULT_INT(udf_getClusterId2, "ClusID2")
VEK_RESULT_DOUBLE(udf_getClusterScore2, "Score2")
VEK_RESULT_DOUBLE(udf_getClusterConf, "Conf")
VEK_RESULT_DOUBLE(udf_getClusterQual, "Q1")

VEK_ENTRY void udf_getPredClass(char* text, char* result, short* textInd, short* resultInd, char* sqlstate,
                                char*, char*, char* message) {
  // Written out by hand because the string body also needs the capacity of the result buffer,
  // which cannot be learned from a char pointer.
  resultEntry(resultInd, sqlstate, message, [&] {
    vekModelGenericResultElemStr("ClassId", text, *textInd == -1 ? 0 : kVEKTextToNul, result, kVEKResultTextLength,
                                 textInd, resultInd);
  });
}

// Finds the quality value of one cluster, chosen by the caller's id, by building a tag that
// includes the attribute. The result starts as 0 and null, so the early return needs no further
// work.
VEK_ENTRY void udf_getClusterQualn(char* text, int32_t* id, double* result, short* textInd, short* idInd,
                                   short* resultInd, char* sqlstate, char*, char*, char* message) {
  *result = 0;
  *resultInd = -1;
  // Checked before the id is read, as the value behind a null argument means nothing. The row then
  // yields null with the SQLSTATE untouched.
  if (*idInd == -1 || *textInd == -1)
    return;
  // The tag is built inside the guarded body because the string can allocate: the id -2147483648
  // gives 19 characters.
  resultEntry(resultInd, sqlstate, message, [&] {
    // An id of 3 gives Qn ID="3". The closing quote is part of the tag, so the text for 1 is not a
    // prefix of the text for 12. Spacing and quote style must match the result string exactly.
    std::string tag = "Qn ID=\"" + std::to_string(*id) + "\"";
    // The bare element name is passed separately because the tag here also holds an attribute,
    // while an XML end tag carries the name alone. The text is known to be non-null at this point,
    // so no length of 0 is needed.
    vekModelGenericResultElemDouble(tag.c_str(), text, kVEKTextToNul, result, textInd, resultInd, "Qn");
  });
}

// The two general XML functions: the start tag of an element as written, and its content.
VEK_ENTRY void xmlelemUDF(char* text, char* tag, char* result, short* textInd, short* tagInd, short* resultInd,
                          char* sqlstate, char*, char*, char* message) {
  // Empty and null are set up front, so every path that leaves early already has a complete
  // answer.
  result[0] = 0;
  *resultInd = -1;
  if (*textInd == -1 || *tagInd == -1)
    return;
  resultEntry(resultInd, sqlstate, message, [&] {
    long count = 0;
    const char* element = vekXmlFindElem(text, kVEKTextToNul, tag, count);
    // No such element is not an error: the lambda returns and the preset null stands.
    if (element == nullptr)
      return;
    // A start tag longer than kVEKResultTextLength is cut to that many bytes without a warning; a
    // shorter one is copied whole.
    size_t n = std::min<size_t>(static_cast<size_t>(count), static_cast<size_t>(kVEKResultTextLength));
    std::memcpy(result, element, n);
    // The copy adds no terminator. Since n can equal kVEKResultTextLength, the result buffer must
    // hold one byte more than that constant. The indicator turns to 0 only once the value is
    // complete.
    result[n] = 0;
    *resultInd = 0;
  });
}

// Uses the same string lookup as udf_getPredClass, but with a tag supplied by the SQL caller
// instead of a fixed one.
VEK_ENTRY void vekXmlFindContentUDF(char* text, char* tag, char* result, short* textInd, short* tagInd,
                                    short* resultInd, char* sqlstate, char*, char*, char* message) {
  result[0] = 0;
  *resultInd = -1;
  if (*textInd == -1 || *tagInd == -1)
    return;
  resultEntry(resultInd, sqlstate, message, [&] {
    // The lookup takes a single input indicator, while this entry has two. Both were checked
    // above, so a local one marked as not null stands for them.
    short present = 0;
    vekModelGenericResultElemStr(tag, text, kVEKTextToNul, result, kVEKResultTextLength, &present, resultInd);
  });
}

// Import entries: a model file on the server (plain form, and the E form with an encoding) or a PMML text,
// into a stored model; the locator forms return a BLOB locator, the F forms a value. None names a model
// kind: each accepts whatever this library's check admits.
#define VEK_IMPORT_FILE_ENTRY(entry, routine)                                                                    \
  VEK_ENTRY void entry##E(char* file, char* encoding, sqludf_locator* result, short* fileInd, short* encodingInd,  \
                          short* resultInd, char* sqlstate, char*, char*, char* message, sqludf_dbinfo* dbinfo) {  \
    vekModelGenericImport(file, encoding, VEKLobArg{true, result}, fileInd, encodingInd, resultInd, sqlstate,     \
                          message, dbinfo, routine);                                                             \
  }                                                                                                              \
  VEK_ENTRY void entry(char* file, sqludf_locator* result, short* fileInd, short* resultInd, char* sqlstate,      \
                       char*, char*, char* message, sqludf_dbinfo* dbinfo) {                                      \
    vekModelGenericImport(file, nullptr, VEKLobArg{true, result}, fileInd, nullptr, resultInd, sqlstate, message, \
                          dbinfo, routine);                                                                      \
  }                                                                                                              \
  VEK_ENTRY void entry##EF(char* file, char* encoding, sqludf_lob* result, short* fileInd, short* encodingInd,    \
                           short* resultInd, char* sqlstate, char*, char*, char* message, sqludf_dbinfo* dbinfo) { \
    vekModelGenericImport(file, encoding, VEKLobArg{false, result}, fileInd, encodingInd, resultInd, sqlstate,    \
                          message, dbinfo, routine);                                                             \
  }                                                                                                              \
  VEK_ENTRY void entry##F(char* file, sqludf_lob* result, short* fileInd, short* resultInd, char* sqlstate, char*, \
                          char*, char* message, sqludf_dbinfo* dbinfo) {                                          \
    vekModelGenericImport(file, nullptr, VEKLobArg{false, result}, fileInd, nullptr, resultInd, sqlstate, message, \
                          dbinfo, routine);                                                                      \
  }

// Input and result change form together here, unlike the file imports, where only the result has
// two forms. There is no encoding argument.
#define VEK_IMPORT_MODEL_ENTRY(entry, routine)                                                                   \
  VEK_ENTRY void entry(sqludf_locator* input, sqludf_locator* result, short* inputInd, short* resultInd,          \
                       char* sqlstate, char*, char*, char* message, sqludf_dbinfo* dbinfo) {                      \
    vekModelGenericConvert(VEKLobArg{true, input}, VEKLobArg{true, result}, inputInd, resultInd, sqlstate, message, \
                           dbinfo, routine);                                                                     \
  }                                                                                                              \
  VEK_ENTRY void entry##F(sqludf_lob* input, sqludf_lob* result, short* inputInd, short* resultInd, char* sqlstate, \
                          char*, char*, char* message, sqludf_dbinfo* dbinfo) {                                   \
    vekModelGenericConvert(VEKLobArg{false, input}, VEKLobArg{false, result}, inputInd, resultInd, sqlstate,      \
                           message, dbinfo, routine);                                                            \
  }

// Each file line defines four functions, for example udf_impClusterFileE, udf_impClusterFile,
// udf_impClusterFileEF and udf_impClusterFileF; each model line defines two. The forms without E
// pass null pointers for both the encoding and its indicator.
VEK_IMPORT_FILE_ENTRY(udf_impClusterFile, "DM_impClusFile")
VEK_IMPORT_FILE_ENTRY(udf_impRuleFile, "DM_impRuleFile")
VEK_IMPORT_FILE_ENTRY(udf_impClassifFile, "DM_impClasFile")
VEK_IMPORT_FILE_ENTRY(udf_impRegressFile, "DM_impRegFile")
VEK_IMPORT_MODEL_ENTRY(udf_impClusterModel, "DM_impClusModel")
VEK_IMPORT_MODEL_ENTRY(udf_impClassifModel, "DM_impClasModel")
VEK_IMPORT_MODEL_ENTRY(udf_impRegressModel, "DM_impRegModel")
VEK_IMPORT_MODEL_ENTRY(udf_impRuleModel, "DM_impRuleModel")

// Attribute entries of every library: the model kind, and the mining task a model was built with (its
// messages carry the routine name the database passes).
VEK_ENTRY void udf_getVQResId(sqludf_locator* model, int32_t* result, short* modelInd, short* resultInd,
                              char* sqlstate, char*, char*, char* message, sqludf_dbinfo* dbinfo) {
  vekModelGetInt(VEKLobArg{true, model}, result, modelInd, resultInd, VEK_ATTR_RESULT_TYPE, sqlstate, message, dbinfo,
                 "DM_getXXXVQResId");
}
// Value form of the entry above; it reports under the same fixed routine name, so messages do not
// tell the two forms apart.
VEK_ENTRY void udf_getVQResIdF(sqludf_lob* model, int32_t* result, short* modelInd, short* resultInd,
                               char* sqlstate, char*, char*, char* message, sqludf_dbinfo* dbinfo) {
  vekModelGetInt(VEKLobArg{false, model}, result, modelInd, resultInd, VEK_ATTR_RESULT_TYPE, sqlstate, message,
                 dbinfo, "DM_getXXXVQResId");
}

// The body takes one more indicator than this argument layout has, so a local set to -1 (null)
// fills the place. The true after it is what separates these entries from the data specification
// entries, which pass false. The result is a LOB value in both forms; only the model changes.
#define VEK_TASK_ENTRY(entry)                                                                                    \
  VEK_ENTRY void entry(sqludf_locator* model, sqludf_lob* result, short* modelInd, short* resultInd,             \
                       char* sqlstate, char* routine, char*, char* message, sqludf_dbinfo* dbinfo) {              \
    short second = -1;                                                                                           \
    vekModelGetDocument(VEKLobArg{true, model}, result, modelInd, resultInd, &second, true, sqlstate, message,    \
                        dbinfo, routine);                                                                        \
  }                                                                                                              \
  VEK_ENTRY void entry##F(sqludf_lob* model, sqludf_lob* result, short* modelInd, short* resultInd,              \
                          char* sqlstate, char* routine, char*, char* message, sqludf_dbinfo* dbinfo) {           \
    short second = -1;                                                                                           \
    vekModelGetDocument(VEKLobArg{false, model}, result, modelInd, resultInd, &second, true, sqlstate, message,   \
                        dbinfo, routine);                                                                        \
  }

// The calls behind these names are identical apart from the routine name the database passes, so
// the body is not told which model kind was meant.
VEK_TASK_ENTRY(udf_clusGetTask)
VEK_TASK_ENTRY(udf_clasGetTask)
VEK_TASK_ENTRY(udf_getRuleTask)

//! The kernel-table hook (see vekPutScoringKernel).
VEK_ENTRY int vekRegisterScoringKernel(const VEKScoringKernel* kernel, VEKScoringKernel* previous,
                                       VEKKernelRaise* raise) {
  // The row is copied, so the caller's struct may go away, but the functions it points to must
  // stay loaded while the row is registered. The previous row comes from earlier registrations
  // only: covering one of the library's own rows reports a null open.
  return vekPutScoringKernel(kernel, previous, raise);
}
