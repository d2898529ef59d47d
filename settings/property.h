// The two shapes of most settings functions, over any settings value class V: a setter that changes
// one property of the subject and returns the rebuilt document, and a getter that reads one property
// (null when it is absent). Also the logical data specification of settings, which every settings
// type carries.
#pragma once

#include <cstdint>

#include "settings/entry.h"
#include "settings/steps.h"

//! A change with an argument that may stop it: returnSubject (a null name or item) gives the subject
//! back unread; a parameter name that is not known is reported (message 5001 with name) before the
//! subject is read; otherwise change(value) on the subject and the rebuilt document.
template <class V, class Change>
void vekSetUnlessStopped(bool returnSubject, bool known, const char* name, sqludf_lob* subject, sqludf_lob* result,
                         int16_t* subjectInd, int16_t* subjectInd2, int16_t* resultInd, int16_t* resultInd2,
                         char* sqlstate, char* routine, char* message, sqludf_dbinfo* dbinfo, Change change) {
  VEKSettingsCall c(routine, resultInd, resultInd2, sqlstate, message, dbinfo);
  c.guarded([&] {
    if (returnSubject) {
      c.putSubject(subject, subjectInd, subjectInd2, result);
    } else if (!known) {
      c.reportOwn(5001, name);
    } else {
      VEKString doc = c.subject(subject, subjectInd, subjectInd2);
      vekSettingsChange<V>(c, doc, true, result, change);
    }
  });
}

//! A reading with an argument that may stop it: a null argument gives null without a message; a
//! parameter name that is not known is reported (message 5001 with name) before the subject is read;
//! otherwise get(value, property, nullFlag) and put(c, property) as vekGetProperty.
template <class V, class T, class Get, class Put>
void vekGetUnlessStopped(bool argumentNull, bool known, const char* name, sqludf_lob* subject, int16_t* subjectInd,
                         int16_t* subjectInd2, int16_t* resultInd, int16_t* resultInd2, char* sqlstate, char* routine,
                         char* message, sqludf_dbinfo* dbinfo, Get get, Put put) {
  VEKSettingsCall c(routine, resultInd, resultInd2, sqlstate, message, dbinfo);
  c.guarded([&] {
    if (argumentNull)
      return;
    if (!known) {
      c.reportOwn(5001, name);
      return;
    }
    VEKString doc = c.subject(subject, subjectInd, subjectInd2);
    vekSettingsGet<V, T>(c, doc, get, [&](const T& value) { put(c, value); });
  });
}

//! A setter: change(value) calls the method with the new value and its null flag.
template <class V, class Change>
void vekSetProperty(sqludf_lob* subject, sqludf_lob* result, int16_t* subjectInd, int16_t* subjectInd2,
                    int16_t* resultInd, int16_t* resultInd2, char* sqlstate, char* routine, char* message,
                    sqludf_dbinfo* dbinfo, Change change) {
  vekSetUnlessStopped<V>(false, true, nullptr, subject, result, subjectInd, subjectInd2, resultInd, resultInd2,
                         sqlstate, routine, message, dbinfo, change);
}

//! A getter: get(value, property, nullFlag); put(c, property) writes the result.
template <class V, class T, class Get, class Put>
void vekGetProperty(sqludf_lob* subject, int16_t* subjectInd, int16_t* subjectInd2, int16_t* resultInd,
                    int16_t* resultInd2, char* sqlstate, char* routine, char* message, sqludf_dbinfo* dbinfo, Get get,
                    Put put) {
  vekGetUnlessStopped<V, T>(false, true, nullptr, subject, subjectInd, subjectInd2, resultInd, resultInd2, sqlstate,
                            routine, message, dbinfo, get, put);
}

//! Replaces the settings' logical data specification (a null one: the empty specification).
template <class V>
void vekUseDataSpec(sqludf_lob* subject, sqludf_lob* spec, sqludf_lob* result, int16_t* subjectInd,
                    int16_t* subjectInd2, int16_t* specInd, int16_t* specInd2, int16_t* resultInd,
                    int16_t* resultInd2, char* sqlstate, char* routine, char* message, sqludf_dbinfo* dbinfo) {
  vekSetProperty<V>(subject, result, subjectInd, subjectInd2, resultInd, resultInd2, sqlstate, routine, message,
                    dbinfo, [&](V& s) {
                      // An empty specification value is the type's empty default document; taken as an
                      // empty text it would be refused without a message and the call would end null
                      // and silent.
                      VEKString doc = VEKSettingsCall::document(spec, specInd, specInd2);
                      if (doc.empty())
                        doc = "<DataMining><LogicalDataSpec/></DataMining>";
                      return s.useDataSpec(doc, VEKSettingsCall::flag(specInd));
                    });
}

//! The settings' logical data specification (null when it has no field list).
template <class V>
void vekGetDataSpec(sqludf_lob* subject, sqludf_lob* result, int16_t* subjectInd, int16_t* subjectInd2,
                    int16_t* resultInd, int16_t* resultInd2, char* sqlstate, char* routine, char* message,
                    sqludf_dbinfo* dbinfo) {
  vekGetProperty<V, VEKString>(
      subject, subjectInd, subjectInd2, resultInd, resultInd2, sqlstate, routine, message, dbinfo,
      [](V& s, VEKString& xml, long& flag) { return s.getDataSpec(xml, flag); },
      [&](VEKSettingsCall& c, const VEKString& xml) { c.putDocument(xml, result); });
}

//! A number argument as the settings store it: a negative zero is 0 (the document would show "-0").
template <class T> inline T vekPlainZero(T value) { return value + T(0); }

//! The two entries of a number property of settings class V: the setter hands the number and its null
//! flag to set; the getter returns what get reads into a Read as the SQL type.
#define VEK_NUMBER_PROPERTY_ENTRIES(V, setter, getter, type, Read, set, get)                                     \
  VEK_ENTRY void setter(sqludf_lob* subject, type* value, sqludf_lob* result, int16_t* subjectInd,              \
                        int16_t* subjectInd2, int16_t* valueInd, int16_t* resultInd, int16_t* resultInd2,       \
                        VEK_TAIL) {                                                                             \
    vekSetProperty<V>(subject, result, subjectInd, subjectInd2, resultInd, resultInd2, sqlstate, routine, message, \
                      dbinfo, [&](V& s) { return s.set(vekPlainZero(*value), VEKSettingsCall::flag(valueInd)); }); \
  }                                                                                                             \
  VEK_ENTRY void getter(sqludf_lob* subject, type* result, int16_t* subjectInd, int16_t* subjectInd2,          \
                        int16_t* resultInd, VEK_TAIL) {                                                         \
    vekGetProperty<V, Read>(                                                                                    \
        subject, subjectInd, subjectInd2, resultInd, nullptr, sqlstate, routine, message, dbinfo,              \
        [](V& s, Read& v, long& flag) { return s.get(v, flag); },                                               \
        [&](VEKSettingsCall& c, Read v) { c.putNumber(static_cast<type>(v), result); });                       \
  }

//! The two entries of a field role of settings class V (the target, the group or the item field): the
//! setter hands the name (empty when null) and its null flag to set; the getter returns the name.
#define VEK_FIELD_ROLE_ENTRIES(V, setter, getter, set, get)                                                     \
  VEK_ENTRY void setter(sqludf_lob* subject, const char* field, sqludf_lob* result, int16_t* subjectInd,        \
                        int16_t* subjectInd2, int16_t* fieldInd, int16_t* resultInd, int16_t* resultInd2,       \
                        VEK_TAIL) {                                                                             \
    vekSetProperty<V>(subject, result, subjectInd, subjectInd2, resultInd, resultInd2, sqlstate, routine, message, \
                      dbinfo, [&](V& s) {                                                                       \
                        return s.set(VEKSettingsCall::text(field, fieldInd), VEKSettingsCall::flag(fieldInd));  \
                      });                                                                                       \
  }                                                                                                             \
  VEK_ENTRY void getter(sqludf_lob* subject, char* result, int16_t* subjectInd, int16_t* subjectInd2,          \
                        int16_t* resultInd, VEK_TAIL) {                                                         \
    vekGetProperty<V, VEKString>(                                                                               \
        subject, subjectInd, subjectInd2, resultInd, nullptr, sqlstate, routine, message, dbinfo,              \
        [](V& s, VEKString& name, long& flag) { return s.get(name, flag); },                                    \
        [&](VEKSettingsCall& c, const VEKString& name) { c.putText(name, result, kVEKNameLimit); });           \
  }
