// The clustering settings functions: the maximum number of clusters, the similarity threshold, the
// settings of single fields, and the similarity matrices that name a table of value similarities.
// A null field or matrix name to change returns the subject unread; a null name to read gives null,
// except for the per-field getters, which take it as the empty name (a field that no specification
// defines). Parameter names are compared exactly and refused before the subject is read.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "settings/entry.h"
#include "settings/property.h"
#include "xmldoc/dm_clus_settings.h"

namespace {

// A change of one field's settings: change(settings, field) calls the method; a null field name
// returns the subject.
template <class Change>
void setField(sqludf_lob* subject, const char* field, sqludf_lob* result, int16_t* subjectInd, int16_t* subjectInd2,
              int16_t* fieldInd, int16_t* resultInd, int16_t* resultInd2, char* sqlstate, char* routine,
              char* message, sqludf_dbinfo* dbinfo, Change change) {
  // There is no parameter name to check here, hence the fixed true and the null keyword. The
  // field's text is taken without its indicator because the change runs only when that indicator
  // is not negative; a caller that drops the stop condition must pass fieldInd to text() as well.
  vekSetUnlessStopped<VEKDMClusSettings>(*fieldInd < 0, true, nullptr, subject, result, subjectInd, subjectInd2,
                                         resultInd, resultInd2, sqlstate, routine, message, dbinfo,
                                         [&](VEKDMClusSettings& s) { return change(s, VEKSettingsCall::text(field)); });
}

// A reading of one field's settings: get(settings, field, value, nullFlag); a null field name is the
// empty name.
template <class T, class Get, class Put>
void getField(sqludf_lob* subject, const char* field, int16_t* subjectInd, int16_t* subjectInd2, int16_t* fieldInd,
              int16_t* resultInd, char* sqlstate, char* routine, char* message, sqludf_dbinfo* dbinfo, Get get,
              Put put) {
  // Passing the indicator turns a null field into the empty name, and the read goes on with it,
  // whereas setField stops. The lambda below holds name by reference, so it has to live until
  // vekGetProperty returns.
  VEKString name = VEKSettingsCall::text(field, fieldInd);
  vekGetProperty<VEKDMClusSettings, T>(
      subject, subjectInd, subjectInd2, resultInd, nullptr, sqlstate, routine, message, dbinfo,
      [&](VEKDMClusSettings& s, T& value, long& flag) { return get(s, name, value, flag); }, put);
}

// A reading of the settings' matrices without a null flag, by a name or position whose null gives a
// null result: get(settings, text).
template <class V, class Get>
void getMatrixText(sqludf_lob* subject, char* result, int16_t* subjectInd, int16_t* subjectInd2,
                   const int16_t* argumentInd, int16_t* resultInd, char* sqlstate, char* routine, char* message,
                   sqludf_dbinfo* dbinfo, unsigned limit, Get get) {
  // The argument's indicator alone decides whether the read is stopped. The argument itself is not
  // passed in: the caller's get lambda captures it and reads it when it runs, which a negative
  // indicator prevents.
  vekGetUnlessStopped<V, VEKString>(
      *argumentInd < 0, true, nullptr, subject, subjectInd, subjectInd2, resultInd, nullptr, sqlstate, routine,
      message, dbinfo,
      [&](V& s, VEKString& text, long& flag) {
        // The matrix methods fill no null flag, so it is set here to mark the text as present. A
        // matrix that cannot be found can therefore show only in the status that get returns.
        flag = 0;
        return get(s, text);
      },
      [&](VEKSettingsCall& c, const VEKString& text) { c.putText(text, result, limit); });
}

// Case and length both count: "simthr" and "SimThr " do not match "SimThr". A null pointer matches
// no name, so it is handled like an unknown one.
bool named(const char* given, const char* name) { return given != nullptr && std::strcmp(given, name) == 0; }

} // namespace

// The value crosses the SQL interface as a 32-bit integer, while the settings methods work with
// long; the two types are therefore given separately.
VEK_NUMBER_PROPERTY_ENTRIES(VEKDMClusSettings, udf_setMaxNOClus, udf_getMaxNOClus, int32_t, long, setMaxNOClus,
                            getMaxNOClus)

VEK_ENTRY void udf_setDClusPar(sqludf_lob* subject, const char* parameter, double* value, sqludf_lob* result,
                               int16_t* subjectInd, int16_t* subjectInd2, int16_t* parameterInd, int16_t* valueInd,
                               int16_t* resultInd, int16_t* resultInd2, VEK_TAIL) {
  // A null value does not stop the call: its negative flag goes on to setSimThresh. Only a null
  // parameter name returns the subject unchanged.
  const long flag = VEKSettingsCall::flag(valueInd);
  // The value's buffer is read only when the indicator is not negative. For a null value 0.0 is a
  // mere placeholder, and the flag tells the settings to disregard it.
  const double threshold = flag >= 0 ? vekPlainZero(*value) : 0.0;
  // The second argument says whether the name is known. It must also be true for a null name, or
  // the null would be refused as an unknown parameter instead of returning the subject. The
  // indicator is tested first, so the buffer of a null name is not compared.
  vekSetUnlessStopped<VEKDMClusSettings>(
      *parameterInd < 0, *parameterInd < 0 || named(parameter, "SimThr"), parameter, subject, result, subjectInd,
      subjectInd2, resultInd, resultInd2, sqlstate, routine, message, dbinfo,
      [&](VEKDMClusSettings& s) { return s.setSimThresh(threshold, flag); });
}

VEK_ENTRY void udf_getDClusPar(sqludf_lob* subject, const char* parameter, double* result, int16_t* subjectInd,
                               int16_t* subjectInd2, int16_t* parameterInd, int16_t* resultInd, VEK_TAIL) {
  // The same name test as in the setter: a null parameter gives a null result, while a misspelt
  // one such as "SIMTHR" is refused. The null pointer stands for the second result indicator,
  // which this entry does not have.
  vekGetUnlessStopped<VEKDMClusSettings, double>(
      *parameterInd < 0, *parameterInd < 0 || named(parameter, "SimThr"), parameter, subject, subjectInd,
      subjectInd2, resultInd, nullptr, sqlstate, routine, message, dbinfo,
      [](VEKDMClusSettings& s, double& threshold, long& flag) { return s.getSimThresh(threshold, flag); },
      [&](VEKSettingsCall& c, double threshold) { c.putNumber(threshold, result); });
}

// The per-field setters and getters of a number.
#define VEK_FIELD_NUMBER_ENTRIES(setter, getter, type, method, readMethod)                                        \
  VEK_ENTRY void setter(sqludf_lob* subject, const char* field, type* value, sqludf_lob* result,                \
                        int16_t* subjectInd, int16_t* subjectInd2, int16_t* fieldInd, int16_t* valueInd,        \
                        int16_t* resultInd, int16_t* resultInd2, VEK_TAIL) {                                    \
    setField(subject, field, result, subjectInd, subjectInd2, fieldInd, resultInd, resultInd2, sqlstate, routine, \
             message, dbinfo, [&](VEKDMClusSettings& s, const VEKString& name) {                               \
               return s.method(name, vekPlainZero(*value), VEKSettingsCall::flag(valueInd));                    \
             });                                                                                                \
  }                                                                                                             \
  VEK_ENTRY void getter(sqludf_lob* subject, const char* field, type* result, int16_t* subjectInd,              \
                        int16_t* subjectInd2, int16_t* fieldInd, int16_t* resultInd, VEK_TAIL) {                \
    using Read = std::conditional_t<std::is_same_v<type, double>, double, long>;                                \
    getField<Read>(                                                                                             \
        subject, field, subjectInd, subjectInd2, fieldInd, resultInd, sqlstate, routine, message, dbinfo,       \
        [](VEKDMClusSettings& s, const VEKString& name, Read& v, long& flag) { return s.readMethod(name, v, flag); }, \
        [&](VEKSettingsCall& c, Read v) { c.putNumber(static_cast<type>(v), result); });                       \
  }

// Each of these lines makes a setter and a getter around the two named settings methods. For an
// int32_t entry the getter reads into a long, the type the read method fills, and casts it back
// when the result is written; a double entry reads into a double directly. A null value reaches
// the set method through its flag, but a null field never gets that far, since setField stops
// first.
VEK_FIELD_NUMBER_ENTRIES(udf_setFldOutlTreat, udf_getFldOutlTreat, int32_t, setFldOutlTreat, getFldOutlTreat)
VEK_FIELD_NUMBER_ENTRIES(udf_setFldUsageType, udf_getFldUsageType, int32_t, setFldUsageType, getFldUsageType)
VEK_FIELD_NUMBER_ENTRIES(udf_setFldWeight, udf_getFldWeight, double, setFldWeight, getFldWeight)
VEK_FIELD_NUMBER_ENTRIES(udf_setFldSimScale, udf_getFldSimScale, double, setFldSimScale, getFldSimScale)

VEK_ENTRY void udf_setFldSimMat(sqludf_lob* subject, const char* field, const char* matrix, sqludf_lob* result,
                                int16_t* subjectInd, int16_t* subjectInd2, int16_t* fieldInd, int16_t* matrixInd,
                                int16_t* resultInd, int16_t* resultInd2, VEK_TAIL) {
  // The two nulls differ. A null field returns the subject, while a null matrix is passed on as a
  // change: for field "AGE" and a matrix indicator of -1 the call is setFldSimMat("AGE", "", -1).
  setField(subject, field, result, subjectInd, subjectInd2, fieldInd, resultInd, resultInd2, sqlstate, routine,
           message, dbinfo, [&](VEKDMClusSettings& s, const VEKString& name) {
             return s.setFldSimMat(name, VEKSettingsCall::text(matrix, matrixInd), VEKSettingsCall::flag(matrixInd));
           });
}

VEK_ENTRY void udf_getFldSimMat(sqludf_lob* subject, const char* field, char* result, int16_t* subjectInd,
                                int16_t* subjectInd2, int16_t* fieldInd, int16_t* resultInd, VEK_TAIL) {
  // The value type is named explicitly because it appears in no parameter of getField from which
  // it could be deduced.
  getField<VEKString>(
      subject, field, subjectInd, subjectInd2, fieldInd, resultInd, sqlstate, routine, message, dbinfo,
      [](VEKDMClusSettings& s, const VEKString& name, VEKString& matrix, long& flag) {
        // For a null field this receives the empty name, and the flag it fills decides whether the
        // result is null.
        return s.getFldSimMat(name, matrix, flag);
      },
      [&](VEKSettingsCall& c, const VEKString& matrix) { c.putText(matrix, result, kVEKNameLimit); });
}

VEK_ENTRY void udf_setDClusFldPar(sqludf_lob* subject, const char* field, const char* parameter, const char* value,
                                  sqludf_lob* result, int16_t* subjectInd, int16_t* subjectInd2, int16_t* fieldInd,
                                  int16_t* parameterInd, int16_t* valueInd, int16_t* resultInd, int16_t* resultInd2,
                                  VEK_TAIL) {
  // A null value is left out on purpose: it is a change of its own and travels with its flag to
  // setFldValWeight.
  const bool stopped = *fieldInd < 0 || *parameterInd < 0;
  // Because stopped is tested before the name, a null field wins over a wrong parameter: with a
  // null field and the parameter "Weighting" the subject comes back and no error is raised. With a
  // field given, the same parameter is refused.
  vekSetUnlessStopped<VEKDMClusSettings>(
      stopped, stopped || named(parameter, "ValueWeighting"), parameter, subject, result, subjectInd, subjectInd2,
      resultInd, resultInd2, sqlstate, routine, message, dbinfo, [&](VEKDMClusSettings& s) {
        // The field needs no indicator here, since the lambda does not run when stopped is true.
        // The value does need it, because a null value gets this far.
        return s.setFldValWeight(VEKSettingsCall::text(field), VEKSettingsCall::text(value, valueInd),
                                 VEKSettingsCall::flag(valueInd));
      });
}

VEK_ENTRY void udf_getDClusFldPar(sqludf_lob* subject, const char* field, const char* parameter, char* result,
                                  int16_t* subjectInd, int16_t* subjectInd2, int16_t* fieldInd, int16_t* parameterInd,
                                  int16_t* resultInd, VEK_TAIL) {
  // Unlike the getters built on getField, this one does not read a null field as the empty name: a
  // null field or a null parameter gives a null result.
  const bool stopped = *fieldInd < 0 || *parameterInd < 0;
  // The text is one of four short names; the limit still bounds the copy.
  vekGetUnlessStopped<VEKDMClusSettings, VEKString>(
      stopped, stopped || named(parameter, "ValueWeighting"), parameter, subject, subjectInd, subjectInd2, resultInd,
      nullptr, sqlstate, routine, message, dbinfo,
      [&](VEKDMClusSettings& s, VEKString& weighting, long& flag) {
        // Reached only with both names present, so the field's text is taken without its
        // indicator.
        return s.getFldValWeight(VEKSettingsCall::text(field), weighting, flag);
      },
      [&](VEKSettingsCall& c, const VEKString& weighting) { c.putText(weighting, result, kVEKNameLimit); });
}

VEK_ENTRY void udf_addSimMat(sqludf_lob* subject, const char* name, const char* table, const char* value1,
                             const char* value2, const char* similarity, sqludf_lob* result, int16_t* subjectInd,
                             int16_t* subjectInd2, int16_t* nameInd, int16_t* tableInd, int16_t* value1Ind,
                             int16_t* value2Ind, int16_t* similarityInd, int16_t* resultInd, int16_t* resultInd2,
                             VEK_TAIL) {
  // No argument stops this call. Even a null matrix name reaches addCmx, as empty text with a
  // negative flag, so the answer to a missing argument lies with that method and not with this
  // entry.
  vekSetProperty<VEKDMMiningSettings>(
      subject, result, subjectInd, subjectInd2, resultInd, resultInd2, sqlstate, routine, message, dbinfo,
      [&](VEKDMMiningSettings& s) {
        using C = VEKSettingsCall;
        // The five texts come first and then their five flags in the same order. All flags have
        // the type long, so two of them swapped would still compile and would mark the wrong
        // argument as null.
        return s.addCmx(C::text(name, nameInd), C::text(table, tableInd), C::text(value1, value1Ind),
                        C::text(value2, value2Ind), C::text(similarity, similarityInd), C::flag(nameInd),
                        C::flag(tableInd), C::flag(value1Ind), C::flag(value2Ind), C::flag(similarityInd));
      });
}

VEK_ENTRY void udf_remSimMat(sqludf_lob* subject, const char* name, sqludf_lob* result, int16_t* subjectInd,
                             int16_t* subjectInd2, int16_t* nameInd, int16_t* resultInd, int16_t* resultInd2,
                             VEK_TAIL) {
  // A null name picks out no matrix, so the subject is returned instead of a removal being tried
  // with an empty name.
  vekSetUnlessStopped<VEKDMMiningSettings>(*nameInd < 0, true, nullptr, subject, result, subjectInd, subjectInd2,
                                           resultInd, resultInd2, sqlstate, routine, message, dbinfo,
                                           [&](VEKDMMiningSettings& s) { return s.remCmx(VEKSettingsCall::text(name)); });
}

VEK_ENTRY void udf_getNOSimMat(sqludf_lob* subject, int32_t* result, int16_t* subjectInd, int16_t* subjectInd2,
                               int16_t* resultInd, VEK_TAIL) {
  vekGetProperty<VEKDMClusSettings, long>(
      subject, subjectInd, subjectInd2, resultInd, nullptr, sqlstate, routine, message, dbinfo,
      [](VEKDMClusSettings& s, long& count, long& flag) {
        // The count has no null flag of its own. With the flag at 0, settings that hold no matrix
        // give the number 0 and not null.
        flag = 0;
        return s.getNOCmx(count);
      },
      [&](VEKSettingsCall& c, long count) { c.putNumber(static_cast<int32_t>(count), result); });
}

VEK_ENTRY void udf_getSimMatName(sqludf_lob* subject, int32_t* position, char* result, int16_t* subjectInd,
                                 int16_t* subjectInd2, int16_t* positionInd, int16_t* resultInd, VEK_TAIL) {
  // The position takes the role that the name has in the other matrix getters: its indicator is
  // the stop condition, so a null position gives a null result.
  getMatrixText<VEKDMMiningSettings>(subject, result, subjectInd, subjectInd2, positionInd, resultInd, sqlstate,
                                     routine, message, dbinfo, kVEKNameLimit,
                                     [&](VEKDMMiningSettings& s, VEKString& text) {
                                       // The position is dereferenced inside the lambda, so its
                                       // buffer is not read when the argument is null. No range is
                                       // checked here; the number goes to getCmxName as given, and
                                       // a refusal comes back as its status.
                                       return s.getCmxName(*position, text);
                                     });
}

// Makes a getter of one text of the matrix called name. The name is turned into a string within
// the lambda, which a null name never reaches. The limit counts the terminator and has to match
// the size of the SQL result, because putText checks against it and not against the real buffer.
#define VEK_SIM_MATRIX_GETTER(entry, method, limit)                                                                 \
  VEK_ENTRY void entry(sqludf_lob* subject, const char* name, char* result, int16_t* subjectInd,                   \
                       int16_t* subjectInd2, int16_t* nameInd, int16_t* resultInd, VEK_TAIL) {                     \
    getMatrixText<VEKDMMiningSettings>(                                                                             \
        subject, result, subjectInd, subjectInd2, nameInd, resultInd, sqlstate, routine, message, dbinfo, limit,    \
        [&](VEKDMMiningSettings& s, VEKString& text) { return s.method(VEKSettingsCall::text(name), text); });      \
  }

// The two value columns are read through getCmxActCol and getCmxPredCol, the similarity column
// through getCmxWeightCol. The methods share one signature, so a mix-up would compile and return
// the wrong column. The table name has the wider limit: up to 299 bytes, against 127 for a column.
VEK_SIM_MATRIX_GETTER(udf_getSimMatVal1, getCmxActCol, kVEKNameLimit)
VEK_SIM_MATRIX_GETTER(udf_getSimMatVal2, getCmxPredCol, kVEKNameLimit)
VEK_SIM_MATRIX_GETTER(udf_getSimMatSim, getCmxWeightCol, kVEKNameLimit)
VEK_SIM_MATRIX_GETTER(udf_getSimMatTab, getCmxTable, kVEKTableLimit)
