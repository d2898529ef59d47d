// The classification settings functions: target field, cost rate, tree growth parameters, cost matrix
// and the logical data specification of classification settings. A null new value removes the
// property; a property that is absent reads as null.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "settings/entry.h"
#include "settings/property.h"
#include "xmldoc/dm_clas_settings.h"

namespace {

// A text property: get(settings, text, nullFlag), returned within limit.
template <class Get>
void getClasText(sqludf_lob* subject, char* result, int16_t* subjectInd, int16_t* subjectInd2, int16_t* resultInd,
                 char* sqlstate, char* routine, char* message, sqludf_dbinfo* dbinfo, unsigned limit, Get get) {
  vekGetProperty<VEKDMClasSettings, VEKString>(
      subject, subjectInd, subjectInd2, resultInd, nullptr, sqlstate, routine, message, dbinfo, get,
      [&](VEKSettingsCall& c, const VEKString& text) { c.putText(text, result, limit); });
}

// The tree growth parameters, named by keywords compared exactly (case and length).
enum TreeParameter { kNoParameter, kMaxPurity, kMaxTreeDepth, kMinRecords };

TreeParameter treeParameter(const char* keyword) {
  if (keyword == nullptr)
    return kNoParameter;
  if (std::strcmp(keyword, "MaxPur") == 0)
    return kMaxPurity;
  if (std::strcmp(keyword, "MaxDth") == 0)
    return kMaxTreeDepth;
  if (std::strcmp(keyword, "MinRec") == 0)
    return kMinRecords;
  return kNoParameter;
}

// The integer form of a depth or record count: truncated toward zero. A real with no 32-bit integer
// form (beyond the range, infinite or NaN) gives a value no count takes, so that the settings refuse it
// as the document route ignores such an attribute, rather than store a number nobody gave. So does a
// real other than zero that truncates to 0: a depth of 0 means "no limit", which nobody asked for with
// 0.5 or 4.9e-324.
long truncated(double value) {
  const double whole = std::trunc(value);
  if (!(whole >= static_cast<double>(INT32_MIN) && whole <= static_cast<double>(INT32_MAX)))
    return LONG_MIN;
  if (whole == 0 && value != 0)
    return LONG_MIN;
  return static_cast<long>(whole);
}

} // namespace

VEK_ENTRY void udf_clasUseDataSpec(sqludf_lob* subject, sqludf_lob* spec, sqludf_lob* result, int16_t* subjectInd,
                                   int16_t* subjectInd2, int16_t* specInd, int16_t* specInd2, int16_t* resultInd,
                                   int16_t* resultInd2, VEK_TAIL) {
  vekUseDataSpec<VEKDMClasSettings>(subject, spec, result, subjectInd, subjectInd2, specInd, specInd2, resultInd,
                                    resultInd2, sqlstate, routine, message, dbinfo);
}

VEK_ENTRY void udf_clasGetDataSpec(sqludf_lob* subject, sqludf_lob* result, int16_t* subjectInd, int16_t* subjectInd2,
                                   int16_t* resultInd, int16_t* resultInd2, VEK_TAIL) {
  vekGetDataSpec<VEKDMClasSettings>(subject, result, subjectInd, subjectInd2, resultInd, resultInd2, sqlstate,
                                    routine, message, dbinfo);
}

VEK_FIELD_ROLE_ENTRIES(VEKDMClasSettings, udf_clasSetTarget, udf_clasGetTarget, setTarget, getTarget)
VEK_NUMBER_PROPERTY_ENTRIES(VEKDMClasSettings, udf_clasSetCostRate, udf_getClasCostRate, double, double, setCostRate,
                            getCostRate)

VEK_ENTRY void udf_setTreeClasPar(sqludf_lob* subject, const char* keyword, double* value, sqludf_lob* result,
                                  int16_t* subjectInd, int16_t* subjectInd2, int16_t* keywordInd, int16_t* valueInd,
                                  int16_t* resultInd, int16_t* resultInd2, VEK_TAIL) {
  // An unknown keyword is refused before anything else is looked at, the subject included.
  const TreeParameter parameter = *keywordInd < 0 ? kNoParameter : treeParameter(keyword);
  const long flag = VEKSettingsCall::flag(valueInd);
  const double real = flag >= 0 ? *value + 0.0 : 0.0; // a negative zero is written as 0
  const long integer = truncated(real);
  vekSetUnlessStopped<VEKDMClasSettings>(*keywordInd < 0, parameter != kNoParameter, keyword, subject, result,
                                         subjectInd, subjectInd2, resultInd, resultInd2, sqlstate, routine, message,
                                         dbinfo, [&](VEKDMClasSettings& s) {
                                           switch (parameter) {
                                             case kMaxPurity: return s.setMaxPurity(real, flag);
                                             case kMaxTreeDepth: return s.setMaxTreeDepth(integer, flag);
                                             default: return s.setMinRecords(integer, flag);
                                           }
                                         });
}

VEK_ENTRY void udf_getTreeClasPar(sqludf_lob* subject, const char* keyword, double* result, int16_t* subjectInd,
                                  int16_t* subjectInd2, int16_t* keywordInd, int16_t* resultInd, VEK_TAIL) {
  // A null keyword has no text to compare: what its buffer holds is not read, and the result is null.
  const TreeParameter parameter = *keywordInd < 0 ? kNoParameter : treeParameter(keyword);
  vekGetUnlessStopped<VEKDMClasSettings, double>(
      *keywordInd < 0, parameter != kNoParameter, keyword, subject, subjectInd, subjectInd2, resultInd, nullptr,
      sqlstate, routine, message, dbinfo,
      [&](VEKDMClasSettings& s, double& real, long& flag) {
        if (parameter == kMaxPurity)
          return s.getMaxPurity(real, flag);
        long integer = 0;
        short rc = parameter == kMaxTreeDepth ? s.getMaxTreeDepth(integer, flag) : s.getMinRecords(integer, flag);
        real = static_cast<double>(integer);
        return rc;
      },
      [&](VEKSettingsCall& c, double real) { c.putNumber(real, result); });
}

VEK_ENTRY void udf_setCostMat(sqludf_lob* subject, const char* table, const char* actualCol, const char* predictedCol,
                              const char* weightCol, sqludf_lob* result, int16_t* subjectInd, int16_t* subjectInd2,
                              int16_t* tableInd, int16_t* actualInd, int16_t* predictedInd, int16_t* weightInd,
                              int16_t* resultInd, int16_t* resultInd2, VEK_TAIL) {
  vekSetProperty<VEKDMClasSettings>(
      subject, result, subjectInd, subjectInd2, resultInd, resultInd2, sqlstate, routine, message, dbinfo,
      [&](VEKDMClasSettings& s) {
        using C = VEKSettingsCall;
        return s.setCostMat(C::text(table, tableInd), C::text(actualCol, actualInd),
                            C::text(predictedCol, predictedInd), C::text(weightCol, weightInd), C::flag(tableInd),
                            C::flag(actualInd), C::flag(predictedInd), C::flag(weightInd));
      });
}

#define VEK_COST_MATRIX_GETTER(entry, method, limit)                                                            \
  VEK_ENTRY void entry(sqludf_lob* subject, char* result, int16_t* subjectInd, int16_t* subjectInd2,           \
                       int16_t* resultInd, VEK_TAIL) {                                                         \
    getClasText(subject, result, subjectInd, subjectInd2, resultInd, sqlstate, routine, message, dbinfo, limit, \
                [](VEKDMClasSettings& s, VEKString& text, long& flag) { return s.method(text, flag); });       \
  }

VEK_COST_MATRIX_GETTER(udf_getCostMatTab, getCostMatTab, kVEKTableLimit)
VEK_COST_MATRIX_GETTER(udf_getCostMatAV, getCostMatAV, kVEKNameLimit)
VEK_COST_MATRIX_GETTER(udf_getCostMatPV, getCostMatPV, kVEKNameLimit)
VEK_COST_MATRIX_GETTER(udf_getCostMatWGT, getCostMatWGT, kVEKNameLimit)
