// The two shapes of most settings functions, over any settings value class V: a setter that changes
// one property of the subject and returns the rebuilt document, and a getter that reads one property
// (null when it is absent). Also the logical data specification of settings, which every settings
// type carries.
#pragma once

#include <cstdint>

#include "settings/steps.h"

//! A setter: change(value) calls the method with the new value and its null flag.
template <class V, class Change>
void vekSetProperty(sqludf_lob* subject, sqludf_lob* result, int16_t* subjectInd, int16_t* subjectInd2,
                    int16_t* resultInd, int16_t* resultInd2, char* sqlstate, char* routine, char* message,
                    sqludf_dbinfo* dbinfo, Change change) {
  VEKSettingsCall c(routine, resultInd, resultInd2, sqlstate, message, dbinfo);
  c.guarded([&] {
    VEKString doc = c.subject(subject, subjectInd, subjectInd2);
    vekSettingsChange<V>(c, doc, true, result, change);
  });
}

//! A getter: get(value, property, nullFlag); put(c, property) writes the result.
template <class V, class T, class Get, class Put>
void vekGetProperty(sqludf_lob* subject, int16_t* subjectInd, int16_t* subjectInd2, int16_t* resultInd,
                    int16_t* resultInd2, char* sqlstate, char* routine, char* message, sqludf_dbinfo* dbinfo, Get get,
                    Put put) {
  VEKSettingsCall c(routine, resultInd, resultInd2, sqlstate, message, dbinfo);
  c.guarded([&] {
    VEKString doc = c.subject(subject, subjectInd, subjectInd2);
    vekSettingsGet<V, T>(c, doc, get, [&](const T& value) { put(c, value); });
  });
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
