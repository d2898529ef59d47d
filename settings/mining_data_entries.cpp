// The mining-data functions: define mining data from a table name, change its columns, where clause
// and aliases, read them, and generate a logical data specification from the columns. They report once,
// after their last step: a warning of an earlier step that a later step ends with 0 is not reported.
#include <cstdint>

#include "common/call_id.h"
#include "common/call_type.h"
#include "engine/mining_data.h"
#include "settings/call.h"
#include "settings/entry.h"

namespace {

// Runs the steps on the subject: construct, parse (unless defining; traced after parseTrace when
// given), body; reports the final status when it is not 0. body(value, rc) makes the change or
// reading and sets rc.
template <class Body>
short onMiningData(VEKSettingsCall& c, const VEKString& subject, bool parse, Body body,
                   const char* parseTrace = nullptr) {
  // One status runs through all three steps: a negative value skips the steps after it, while 0 or
  // a warning lets the next one run and put its own status in place.
  short rc = 0;
  VEKDMMiningData value(rc, VEK_CALLTYPE_ROUTINE, c.name(), c.locale(), c.codePage(), subject);
  if (rc >= 0 && parse) {
    rc = value.parse();
    if (parseTrace != nullptr)
      VEKSettingsCall::trace(parseTrace, rc);
  }
  // The caller's lambda takes rc by reference, so what it leaves there is both reported and
  // returned. It also runs after a warning: with 1 from parse it starts with status 1, with -1 it
  // is not called.
  if (rc >= 0)
    body(value, rc);
  // This stands outside the tests so that a failed construction or parse is reported too. It has
  // to come before the return, because the report is given the value object, which ends with this
  // function.
  c.report(rc, value);
  return rc;
}

// Writes a document result and traces it after traceOut.
void putTracedDocument(VEKSettingsCall& c, const VEKString& doc, sqludf_lob* result, const char* traceOut) {
  c.putDocument(doc, result);
  c.trace(traceOut, doc);
}

// A change: the rebuilt document is the result.
template <class Change>
void changeMiningData(VEKSettingsCall& c, const VEKString& subject, bool parse, sqludf_lob* result,
                      const char* traceOut, Change change, const char* parseTrace = nullptr) {
  // The text is kept outside the lambda because the value object no longer exists when the
  // document is written.
  VEKString out;
  short rc = onMiningData(
      c, subject, parse,
      [&](VEKDMMiningData& value, short& status) {
        // The change's status replaces that of parse. After a negative one nothing is rebuilt, out
        // stays empty, and the test on rc further down keeps that empty text from being written as
        // the result.
        status = change(value);
        if (status >= 0)
          out = value.buildXml(status);
      },
      parseTrace);
  // A warning still gives a document: with a final status of 1 the report is made and the result
  // is written, with -1 there is the report alone.
  if (rc >= 0)
    putTracedDocument(c, out, result, traceOut);
}

// The path of a null argument that returns the subject unchanged, without reading it.
void returnMiningDataSubject(VEKSettingsCall& c, const sqludf_lob* subject, const int16_t* ind, const int16_t* ind2,
                   sqludf_lob* result, const char* traceOut) {
  c.putSubject(subject, ind, ind2, result);
  c.trace(traceOut, VEKSettingsCall::document(subject, ind, ind2));
}

} // namespace

// The parameters stand in the order DB2 passes them: arguments, result, null indicators in the
// same order, then the SQL state, names, message and database information. An unused one keeps its
// place without a name. This is the one function here that does not parse its subject, since
// defMiningData sets the content from the table name.
VEK_ENTRY void udf_defMiningData(sqludf_lob* subject, const char* table, sqludf_lob* result, int16_t* subjectInd,
                                 int16_t* subjectInd2, int16_t* tableInd, int16_t* resultInd, int16_t* resultInd2,
                                 char* sqlstate, char* routine, char*, char* message, sqludf_dbinfo* dbinfo) {
  VEKSettingsCall c(routine, resultInd, resultInd2, sqlstate, message, dbinfo);
  c.guarded([&] {
    // A null table name ends the call before the subject is read and without a result being put,
    // whereas udf_setColumns and udf_setFldAlias give the subject back when their first argument
    // is null.
    if (*tableInd < 0) {
      c.trace("udf_defMiningData returns NULL", VEKString());
      return;
    }
    VEKString doc = c.subject(subject, subjectInd, subjectInd2);
    c.trace("udf_defMiningData: xmlIn=", doc);
    VEKString name = VEKSettingsCall::text(table);
    changeMiningData(c, doc, false, result, "udf_defMiningData: xmlOut=",
                     [&](VEKDMMiningData& value) { return value.defMiningData(name); });
  });
}

// Unlike the setters, this returns a different document from its subject: genLogDataSpec fills
// spec and that text is written as it is, without buildXml, so the mining data themselves stay
// unchanged.
VEK_ENTRY void udf_genLogDataSpec(sqludf_lob* subject, sqludf_lob* result, int16_t* subjectInd, int16_t* subjectInd2,
                                  int16_t* resultInd, int16_t* resultInd2, char* sqlstate, char* routine, char*,
                                  char* message, sqludf_dbinfo* dbinfo) {
  VEKSettingsCall c(routine, resultInd, resultInd2, sqlstate, message, dbinfo);
  c.guarded([&] {
    VEKString doc = c.subject(subject, subjectInd, subjectInd2);
    c.trace("udf_genLogDataSpec: xmlIn=", doc);
    VEKString spec;
    short rc = onMiningData(c, doc, true,
                            [&](VEKDMMiningData& value, short& status) { status = value.genLogDataSpec(spec); });
    if (rc >= 0)
      putTracedDocument(c, spec, result, "udf_genLogDataSpec: xmlOut=");
  });
}

VEK_ENTRY void udf_setColumns(sqludf_lob* subject, const char* columns, sqludf_lob* result, int16_t* subjectInd,
                              int16_t* subjectInd2, int16_t* columnsInd, int16_t* resultInd, int16_t* resultInd2,
                              char* sqlstate, char* routine, char*, char* message, sqludf_dbinfo* dbinfo) {
  VEKSettingsCall c(routine, resultInd, resultInd2, sqlstate, message, dbinfo);
  c.guarded([&] {
    // The null test must come first, because the call of text for the columns further down is not
    // given the indicator.
    if (*columnsInd < 0) {
      returnMiningDataSubject(c, subject, subjectInd, subjectInd2, result, "udf_setColumns: NULL input, xmlOut=");
      return;
    }
    VEKString doc = c.subject(subject, subjectInd, subjectInd2);
    VEKString list = VEKSettingsCall::text(columns);
    changeMiningData(
        c, doc, true, result, "udf_setColumns: xmlOut=",
        [&](VEKDMMiningData& value) {
          // Both statuses are traced so that a failure can be placed: if parse ends with -1, the
          // parse trace stands alone; if setColumns ends with -1, both traces appear but no xmlOut
          // trace follows.
          short rc = value.setColumns(list);
          VEKSettingsCall::trace("udf_setColumns: rc after setColumns = ", rc);
          return rc;
        },
        "udf_setColumns: rc after parse = ");
  });
}

VEK_ENTRY void udf_setWhereClause(sqludf_lob* subject, const char* clause, sqludf_lob* result, int16_t* subjectInd,
                                  int16_t* subjectInd2, int16_t* clauseInd, int16_t* resultInd, int16_t* resultInd2,
                                  char* sqlstate, char* routine, char*, char* message, sqludf_dbinfo* dbinfo) {
  VEKSettingsCall c(routine, resultInd, resultInd2, sqlstate, message, dbinfo);
  c.guarded([&] {
    VEKString doc = c.subject(subject, subjectInd, subjectInd2);
    // A null clause does not stop the call. It reaches setWhereClause as an empty text together
    // with its null flag, and the flag is what tells it from a clause that is really empty.
    VEKString text = VEKSettingsCall::text(clause, clauseInd);
    changeMiningData(c, doc, true, result, "udf_setWhereClause: xmlOut=", [&](VEKDMMiningData& value) {
      return value.setWhereClause(text, VEKSettingsCall::flag(clauseInd));
    });
  });
}

VEK_ENTRY void udf_setFldAlias(sqludf_lob* subject, const char* field, const char* alias, sqludf_lob* result,
                               int16_t* subjectInd, int16_t* subjectInd2, int16_t* fieldInd, int16_t* aliasInd,
                               int16_t* resultInd, int16_t* resultInd2, char* sqlstate, char* routine, char*,
                               char* message, sqludf_dbinfo* dbinfo) {
  VEKSettingsCall c(routine, resultInd, resultInd2, sqlstate, message, dbinfo);
  c.guarded([&] {
    // The two arguments treat null differently: without a field there is nothing to change and the
    // subject goes back, while a null alias is passed on to setFldAlias with its flag.
    if (*fieldInd < 0) {
      returnMiningDataSubject(c, subject, subjectInd, subjectInd2, result, "udf_setFldAlias: xmlOut=");
      return;
    }
    VEKString doc = c.subject(subject, subjectInd, subjectInd2);
    c.trace("udf_setFldAlias: xmlIn=", doc);
    VEKString name = VEKSettingsCall::text(field), text = VEKSettingsCall::text(alias, aliasInd);
    changeMiningData(c, doc, true, result, "udf_setFldAlias: xmlOut=", [&](VEKDMMiningData& value) {
      return value.setFldAlias(name, text, VEKSettingsCall::flag(aliasInd));
    });
  });
}

VEK_ENTRY void udf_getWhereClause(sqludf_lob* subject, char* result, int16_t* subjectInd, int16_t* subjectInd2,
                                  int16_t* resultInd, char* sqlstate, char* routine, char*, char* message,
                                  sqludf_dbinfo* dbinfo) {
  // Text and number results have a single null indicator, so nullptr stands for the second one
  // that document results have.
  VEKSettingsCall c(routine, resultInd, nullptr, sqlstate, message, dbinfo);
  c.guarded([&] {
    VEKString doc = c.subject(subject, subjectInd, subjectInd2);
    c.trace("udf_getWhereClause: xmlIn=", doc);
    VEKString clause;
    // Starting at 0 means that the clause counts as present unless getWhereClause sets the flag
    // below 0.
    long nullFlag = 0;
    short rc = onMiningData(c, doc, true, [&](VEKDMMiningData& value, short& status) {
      status = value.getWhereClause(clause, &nullFlag);
    });
    // Two separate reasons leave the result unwritten: a negative rc, which onMiningData has
    // already reported, and a negative flag with a good status, which means that there is no
    // clause and is no error. With rc 0 and nullFlag -1 the call ends without a message.
    if (rc >= 0 && nullFlag >= 0) {
      c.putText(clause, result, kVEKLongTextLimit);
      c.trace("udf_getWhereClause: xmlOut=", clause);
    }
  });
}

VEK_ENTRY void udf_getNOColumns(sqludf_lob* subject, int32_t* result, int16_t* subjectInd, int16_t* subjectInd2,
                                int16_t* resultInd, char* sqlstate, char* routine, char*, char* message,
                                sqludf_dbinfo* dbinfo) {
  VEKSettingsCall c(routine, resultInd, nullptr, sqlstate, message, dbinfo);
  c.guarded([&] {
    VEKString doc = c.subject(subject, subjectInd, subjectInd2);
    long count = 0;
    short rc = onMiningData(
        c, doc, true,
        [&](VEKDMMiningData& value, short& status) {
          // The trace is inside the body so that it shows the status and count even when the
          // reading fails; the later trace appears only for a count that is returned.
          status = value.getNOColumns(&count);
          VEKSettingsCall::trace("udf_getNOColumns: rc=", status, ", num=", count);
        },
        "udf_getNOColumns: rc after parse = ");
    if (rc >= 0) {
      // The method counts in a long; the SQL result is a 32-bit integer, so the number is
      // converted here.
      c.putNumber(static_cast<int32_t>(count), result);
      VEKSettingsCall::trace("udf_getNOColumns: *pOut=", count);
    }
  });
}

VEK_ENTRY void udf_getColumnName(sqludf_lob* subject, int32_t* number, char* result, int16_t* subjectInd,
                                 int16_t* subjectInd2, int16_t*, int16_t* resultInd, char* sqlstate, char* routine,
                                 char*, char* message, sqludf_dbinfo* dbinfo) {
  VEKSettingsCall c(routine, resultInd, nullptr, sqlstate, message, dbinfo);
  c.guarded([&] {
    VEKString doc = c.subject(subject, subjectInd, subjectInd2);
    VEKString name;
    // The range of the position is left to getColumnName: a negative status from it is reported by
    // onMiningData and leaves the result unwritten.
    short rc = onMiningData(c, doc, true, [&](VEKDMMiningData& value, short& status) {
      status = value.getColumnName(*number, name);
    });
    if (rc >= 0)
      c.putText(name, result, kVEKNameLimit);
  });
}

VEK_ENTRY void udf_getFldAlias(sqludf_lob* subject, const char* field, char* result, int16_t* subjectInd,
                               int16_t* subjectInd2, int16_t* fieldInd, int16_t* resultInd, char* sqlstate,
                               char* routine, char*, char* message, sqludf_dbinfo* dbinfo) {
  VEKSettingsCall c(routine, resultInd, nullptr, sqlstate, message, dbinfo);
  // A null field ends the call before guarded starts, so the subject is not read and no alias is
  // put.
  if (*fieldInd < 0)
    return;
  c.guarded([&] {
    VEKString doc = c.subject(subject, subjectInd, subjectInd2);
    VEKString name = VEKSettingsCall::text(field), alias;
    // getFldAlias has no null flag, unlike getWhereClause, so its status alone decides whether the
    // alias is written.
    short rc = onMiningData(c, doc, true, [&](VEKDMMiningData& value, short& status) {
      status = value.getFldAlias(name, alias);
    });
    if (rc >= 0)
      c.putText(alias, result, kVEKNameLimit);
  });
}
