// The steps of the settings functions that report after every step: construct the value object on the
// subject, parse it, call the one method (and rebuild the document for a change), and write the result
// when the final status is not negative. A warning of an early step stays reported unless a later step
// reports again; a negative status skips every later step.
#pragma once

#include <type_traits>

#include "common/call_id.h"
#include "common/call_type.h"
#include "engine/dm_task.h"
#include "settings/call.h"

//! Constructs V on doc (the task classes with a null call id), reports the construction, parses when
//! parse is set and then runs body(value), which reports its own steps and returns the last status.
template <class V, class Body>
short vekSettingsSteps(VEKSettingsCall& c, const VEKString& doc, bool parse, Body body) {
  short rc = 0;
  auto run = [&](V& value) {
    c.report(rc, value);
    if (rc >= 0 && parse)
      rc = c.report(value.parse(), value);
    if (rc >= 0)
      rc = body(value);
  };
  if constexpr (std::is_base_of_v<VEKDMTask, V>) {
    V value(rc, VEK_CALLTYPE_ROUTINE, c.name(), c.locale(), c.codePage(), doc, VEKCallId());
    run(value);
  } else {
    V value(rc, VEK_CALLTYPE_ROUTINE, c.name(), c.locale(), c.codePage(), doc);
    run(value);
  }
  return rc;
}

//! A change: change(value) is the method's status; the rebuilt document is the result.
template <class V, class Change>
void vekSettingsChange(VEKSettingsCall& c, const VEKString& doc, bool parse, sqludf_lob* result, Change change) {
  VEKString out;
  short rc = vekSettingsSteps<V>(c, doc, parse, [&](V& value) {
    short status = c.report(change(value), value);
    if (status >= 0) {
      out = value.buildXml(status);
      c.report(status, value);
    }
    return status;
  });
  if (rc >= 0)
    c.putDocument(out, result);
}

//! A reading: get(value, property, nullFlag) is the method's status; the property is the result unless
//! the null flag is negative. put(property) writes it.
template <class V, class T, class Get, class Put>
void vekSettingsGet(VEKSettingsCall& c, const VEKString& doc, Get get, Put put) {
  T property{};
  long nullFlag = 0;
  short rc = vekSettingsSteps<V>(c, doc, true, [&](V& value) { return c.report(get(value, property, nullFlag), value); });
  if (rc >= 0 && nullFlag >= 0)
    put(property);
}
