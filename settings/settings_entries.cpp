// The properties every settings document has, whatever its mining function: the logical data
// specification, the desired execution time, the minimum percentage of data and the power options.
// A null new value removes the property; a property that is absent reads as null.
#include <cstdint>

#include "settings/entry.h"
#include "settings/property.h"
#include "xmldoc/dm_mining_settings.h"

namespace {

// The properties of this file are those of the common settings class.
template <class Change>
void setProperty(sqludf_lob* subject, sqludf_lob* result, int16_t* subjectInd, int16_t* subjectInd2,
                 int16_t* resultInd, int16_t* resultInd2, char* sqlstate, char* routine, char* message,
                 sqludf_dbinfo* dbinfo, Change change) {
  // Naming the class here fixes the parameter of each change lambda below: it has to take
  // VEKDMMiningSettings&. The lambda returns the status of the settings method, and the rebuilt
  // document becomes the result.
  vekSetProperty<VEKDMMiningSettings>(subject, result, subjectInd, subjectInd2, resultInd, resultInd2, sqlstate,
                                      routine, message, dbinfo, change);
}

template <class T, class Get, class Put>
void getProperty(sqludf_lob* subject, int16_t* subjectInd, int16_t* subjectInd2, int16_t* resultInd,
                 int16_t* resultInd2, char* sqlstate, char* routine, char* message, sqludf_dbinfo* dbinfo, Get get,
                 Put put) {
  // T cannot be deduced, so callers write it out, as in getProperty<long>; Get and Put follow from
  // the lambdas. Get reads the property and its null flag, Put writes the result. Both must use
  // the same T, because the value read by the one is handed to the other.
  vekGetProperty<VEKDMMiningSettings, T>(subject, subjectInd, subjectInd2, resultInd, resultInd2, sqlstate, routine,
                                         message, dbinfo, get, put);
}

} // namespace

// This differs from udf_ruleUseDataSpec only in the settings class, so a change in vekUseDataSpec
// affects both. The specification is replaced as a whole and not merged with the one already
// there.
VEK_ENTRY void udf_clusUseDataSpec(sqludf_lob* subject, sqludf_lob* spec, sqludf_lob* result, int16_t* subjectInd,
                                   int16_t* subjectInd2, int16_t* specInd, int16_t* specInd2, int16_t* resultInd,
                                   int16_t* resultInd2, VEK_TAIL) {
  vekUseDataSpec<VEKDMMiningSettings>(subject, spec, result, subjectInd, subjectInd2, specInd, specInd2, resultInd,
                                      resultInd2, sqlstate, routine, message, dbinfo);
}

// Reading puts nothing in place of an absent specification, whereas vekUseDataSpec supplies a
// default document when it is handed an empty one.
VEK_ENTRY void udf_clusGetDataSpec(sqludf_lob* subject, sqludf_lob* result, int16_t* subjectInd, int16_t* subjectInd2,
                                   int16_t* resultInd, int16_t* resultInd2, VEK_TAIL) {
  vekGetDataSpec<VEKDMMiningSettings>(subject, result, subjectInd, subjectInd2, resultInd, resultInd2, sqlstate,
                                      routine, message, dbinfo);
}

VEK_ENTRY void udf_setExecTime(sqludf_lob* subject, int32_t* duration, sqludf_lob* result, int16_t* subjectInd,
                               int16_t* subjectInd2, int16_t* durationInd, int16_t* resultInd, int16_t* resultInd2,
                               VEK_TAIL) {
  // The flag, not the number, tells a removal from a new value: a duration of 0 with indicator 0
  // is passed on as the value 0, while indicator -1 marks the argument as null.
  setProperty(subject, result, subjectInd, subjectInd2, resultInd, resultInd2, sqlstate, routine, message, dbinfo,
              [&](VEKDMMiningSettings& s) { return s.setExecTime(*duration, VEKSettingsCall::flag(durationInd)); });
}

VEK_ENTRY void udf_getExecTime(sqludf_lob* subject, int32_t* result, int16_t* subjectInd, int16_t* subjectInd2,
                               int16_t* resultInd, VEK_TAIL) {
  // The duration is read as long because getExecTime takes a long reference, and is converted to
  // the 32-bit SQL integer when it is put. The nullptr stands for the second indicator, which only
  // document results have.
  getProperty<long>(
      subject, subjectInd, subjectInd2, resultInd, nullptr, sqlstate, routine, message, dbinfo,
      [](VEKDMMiningSettings& s, long& duration, long& flag) { return s.getExecTime(duration, flag); },
      [&](VEKSettingsCall& c, long duration) { c.putNumber(static_cast<int32_t>(duration), result); });
}

VEK_ENTRY void udf_setMinData(sqludf_lob* subject, double* percentage, sqludf_lob* result, int16_t* subjectInd,
                              int16_t* subjectInd2, int16_t* percentageInd, int16_t* resultInd, int16_t* resultInd2,
                              VEK_TAIL) {
  // No range is tested here; whether the percentage is accepted depends on the status that
  // setMinData returns, and a negative one means that no changed document is returned.
  setProperty(subject, result, subjectInd, subjectInd2, resultInd, resultInd2, sqlstate, routine, message, dbinfo,
              [&](VEKDMMiningSettings& s) { return s.setMinData(*percentage, VEKSettingsCall::flag(percentageInd)); });
}

VEK_ENTRY void udf_getMinData(sqludf_lob* subject, double* result, int16_t* subjectInd, int16_t* subjectInd2,
                              int16_t* resultInd, VEK_TAIL) {
  // The property and the SQL result are both double, so the percentage is written without a
  // conversion.
  getProperty<double>(
      subject, subjectInd, subjectInd2, resultInd, nullptr, sqlstate, routine, message, dbinfo,
      [](VEKDMMiningSettings& s, double& percentage, long& flag) { return s.getMinData(percentage, flag); },
      [&](VEKSettingsCall& c, double percentage) { c.putNumber(percentage, result); });
}

// The options go to the settings class as one text; nothing here splits them or looks into them.
VEK_ENTRY void udf_setPowerOptions(sqludf_lob* subject, const char* options, sqludf_lob* result, int16_t* subjectInd,
                                   int16_t* subjectInd2, int16_t* optionsInd, int16_t* resultInd, int16_t* resultInd2,
                                   VEK_TAIL) {
  setProperty(subject, result, subjectInd, subjectInd2, resultInd, resultInd2, sqlstate, routine, message, dbinfo,
              [&](VEKDMMiningSettings& s) {
                // A null argument and an empty string both arrive as an empty text, so the flag
                // has to go with it: without the flag setPowerOpt could not tell a removal from
                // empty options.
                return s.setPowerOpt(VEKSettingsCall::text(options, optionsInd), VEKSettingsCall::flag(optionsInd));
              });
}

VEK_ENTRY void udf_getPowerOptions(sqludf_lob* subject, char* result, int16_t* subjectInd, int16_t* subjectInd2,
                                   int16_t* resultInd, VEK_TAIL) {
  // Options may be longer than a name, so they are put with kVEKLongTextLimit and not with the
  // kVEKNameLimit used for field names. The limit has to fit the size declared for the SQL result.
  getProperty<VEKString>(
      subject, subjectInd, subjectInd2, resultInd, nullptr, sqlstate, routine, message, dbinfo,
      [](VEKDMMiningSettings& s, VEKString& options, long& flag) { return s.getPowerOpt(options, flag); },
      [&](VEKSettingsCall& c, const VEKString& options) { c.putText(options, result, kVEKLongTextLimit); });
}
