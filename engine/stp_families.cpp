// The family bodies of the build and test stored procedures: argument checks and traces, the task
// text from the large object or the task row, the task object and its run through the manager.
#include "engine/stp_families.h"

#include <memory>
#include <vector>

#include "common/component.h"
#include "db/database_descr_cs.h"
#include "db/records/lob_handler.h"
#include "engine/clas_test_task.h"
#include "engine/dm_task.h"
#include "engine/mining_data.h"
#include "engine/stp_frame.h"
#include "engine/stp_manager.h"
#include "engine/stp_trace.h"
#include "platform/orx/sqludf.h"

namespace {

constexpr VEK_Component kFamiliesComponent = VEK_COMP_MODELING;

// One traced argument: its label, its text and its position among the SQL parameters (0: not a
// parameter, such as the CCSID or the task's length).
struct Argument {
  const char* label;
  VEKString value;
  // Counted from 1, as in the checks below, so the matching null indicator is indicators[position
  // - 1].
  int position;
};

// A text argument as traced: the text, or "NULL" when its indicator says null.
VEKString argumentText(const char* text, const int16_t* indicators, int position) {
  // Both tests come before the text is touched, so a null argument is never read as a string.
  // Position 3, for example, looks at indicators[2].
  return indicators[position - 1] < 0 || text == nullptr ? VEKString("NULL") : VEKString(text);
}

// Steps 7 to 9 of the frame: every null parameter traced (the call id may be null), every argument
// traced, 5400 when a required parameter is null. True when the call may go on.
bool checkArguments(VEKStpManager& manager, const std::vector<Argument>& arguments, const int16_t* indicators,
                    int parameterCount, int callIdPosition) {
  // The loop does not stop at the first null: the trace names each null parameter, while the
  // caller gets a single 5400 however many there are.
  bool failed = false;
  for (int position = 1; position <= parameterCount; ++position) {
    if (indicators[position - 1] >= 0)
      continue;
    vekStpTrace(4, VEKString("Null value found at parameter ") + VEKString::fromInt(position));
    // A null call id is traced but does not fail the call. Procedures without a call id pass 0,
    // which no position equals because the loop starts at 1, so there any null fails.
    failed = failed || position != callIdPosition;
  }
  // Asked once up front so that no line is put together when level 4 is off. The arguments are
  // traced even when the check has failed, before the error is raised.
  if (vekStpTraceActive(4)) {
    for (const Argument& argument : arguments)
      vekStpTrace(4, VEKString(argument.label) + argument.value);
  }
  if (failed)
    manager.raiseSQLError(-2, kFamiliesComponent, 5400);
  return !failed;
}

// The target row's four traced arguments, from the 1-based position of its table.
void addTarget(std::vector<Argument>& arguments, const char* const labels[4], const VEKStpRow& row,
               const int16_t* indicators, int first) {
  // The order must match both the labels and the SQL parameters, since the index serves all three:
  // with first = 3, table is parameter 3, column 4, idColumn 5 and id 6.
  const char* values[4] = {row.table, row.column, row.idColumn, row.id};
  for (int i = 0; i < 4; ++i)
    arguments.push_back({labels[i], argumentText(values[i], indicators, first + i), first + i});
}

// Creates the task object of the procedure and runs it into the target row (1076 when it cannot be
// made).
void runTask(VEKStpManager& manager, const VEKStpProcedure& procedure, const VEKString& codePage,
             const VEKString& taskText, const VEKCallId& callId, const VEKStpRow& target) {
  vekStpTrace(4, "Creating a new task object...");
  short rc = 0;
  VEKORXDatabaseDescrCS* descriptor = manager.getDatabaseDescr(rc);
  // getDatabaseDescr has set rc to its own result; the factory starts again from 0, so that a
  // negative value below comes from making the task.
  rc = 0;
  // The task is handed the manager's descriptor. It is owned here, so it is destroyed on return,
  // while the manager in procedureFrame still holds the connection.
  std::unique_ptr<VEKDMTask> task(procedure.makeTask(rc, procedure.callName, codePage, taskText, callId, descriptor));
  if (task != nullptr)
    failWithoutStatus(rc, *task);
  if (rc < 0) {
    // The caller sees 1076 from the manager, not the message that the task's constructor may have
    // left in the task.
    manager.raiseSQLError(-2, kFamiliesComponent, 1076);
    return;
  }
  vekStpTrace(4, "The new task object was created successfully.");
  // The returned status can be dropped: run has by then copied the message of a failure into the
  // caller's SQLSTATE and message buffers.
  manager.run(*task, target.table, target.column, target.idColumn, target.id);
}

// Reads the XML data of the row into text: true, or false after the reading error reached the caller.
bool readRow(VEKStpManager& manager, const VEKStpProcedure& procedure, const VEKStpRow& row, VEKString& text) {
  short rc = 0;
  VEKORXDatabaseDescrCS* descriptor = manager.getDatabaseDescr(rc);
  vekStpTrace(4, "readLOBIntoBuffer being executed ");
  VEKDMemData buffer;
  rc = VEKDBLobHandler(descriptor).readLOBIntoBuffer(row.table, row.column, row.idColumn, row.id, &buffer, 1);
  // Takes ownership straight after the read, before the trace lines build strings: should one of
  // those allocations throw, or the read have failed, the buffer is still freed.
  std::unique_ptr<char[]> owned(buffer.data);
  // Has to come before the reportSQLError calls below, which copy only the manager's own message
  // id and text to the caller.
  manager.synchronizeWithKernelError();
  vekStpTrace(4, VEKString("readLOBIntoBuffer executed with rc = ") + VEKString::fromInt(rc));
  if (rc >= 0) {
    // A read that succeeds without data yields an empty text and still returns true; it is then
    // left to the parsing of the task or document to judge it.
    text = VEKString(buffer.data != nullptr ? buffer.data : "");
    return true;
  }
  // The caller receives the same report either way. Only the trace differs: the second form
  // reports first and then adds the message id and text to its line.
  if (!procedure.reportBeforeTrace) {
    vekStpTrace(3, "Could not read the task from database...");
    manager.reportSQLError();
    return false;
  }
  manager.reportSQLError();
  if (vekStpTraceActive(3))
    vekStpTrace(3, VEKString("Could not read the task from database...12.. ") + manager.getExternalMsgId() + " / " +
                       manager.getErrorMsg());
  return false;
}

// The frame of every family: the manager made and checked, body run on it, the closing line traced.
template <class Body>
int32_t procedureFrame(const VEKStpProcedure& procedure, const VEKCallId& callId, char* sqlState, char* msgText,
                       const void* dbinfo, Body&& body) {
  // The frame outlives the manager, which is local to the body: the connection is ended before an
  // out-of-memory failure is reported and before the leaving line is traced.
  VEKStpFrame frame(procedure.exportName, dbinfo, sqlState, msgText, procedure.outOfMemoryName);
  frame.run([&] {
    short rc = 0;
    // Made inside the body because frame.codePage() is filled only once run has started. The final
    // 1 makes the constructor connect to the database, which the descriptor used by the bodies
    // depends on.
    VEKStpManager manager(rc, VEK_CALLTYPE_ROUTINE, procedure.callName, VEKStpFrame::locale(), frame.codePage(),
                          callId, sqlState, msgText, 1);
    // stpInit has already reported a failed connection (1051 or 1052), but the constructor returns
    // a failed init without a report, so the report is made here for both.
    if (rc < 0) {
      manager.reportSQLError();
      return;
    }
    vekStpTrace(4, procedure.openingLine);
    body(manager, frame);
  });
  // Reached after a failed check or a failed allocation as well, since run returns in those cases
  // too.
  if (procedure.leavingLevel > 0)
    frame.leave(procedure.leavingLevel);
  // The return value carries no outcome; the caller has to look at SQLSTATE.
  return 0;
}

} // namespace

// The indicators follow the SQL parameters: 1 is the task, 2 the call id, 3 to 6 the target row.
int32_t vekStpTaskFromLob(const VEKStpProcedure& procedure, const sqludf_lob* task, const unsigned char* callId,
                          const VEKStpRow& target, const int16_t* indicators, char* sqlState, char* msgText,
                          const void* dbinfo) {
  // A null call id becomes a default-constructed one, and the call goes on, as checkArguments
  // tolerates a null at position 2.
  const VEKCallId id = indicators[1] < 0 || callId == nullptr ? VEKCallId() : VEKCallId(const_cast<unsigned char*>(callId));
  return procedureFrame(procedure, id, sqlState, msgText, dbinfo, [&](VEKStpManager& manager, VEKStpFrame& frame) {
    const bool hasTask = indicators[0] >= 0 && task != nullptr;
    // The length is passed along because the data of a large object does not end in a zero byte.
    const VEKString text = hasTask ? VEKString(task->data, task->length) : VEKString();
    std::vector<Argument> arguments{{"CCSID       : ", VEKString::fromInt(static_cast<long>(frame.ccsid())), 0},
                                    {"Task->data  : ", hasTask ? text : VEKString("NULL"), 1},
                                    {"Task->Length: ", VEKString::fromInt(hasTask ? static_cast<long>(task->length) : 0), 0},
                                    {"CallId      : ", vekStpCallIdText(id), 2}};
    static const char* const kLabels[4] = {"TableName   : ", "Col.Name    : ", "IdColName   : ", "Id          : "};
    addTarget(arguments, kLabels, target, indicators, 3);
    if (checkArguments(manager, arguments, indicators, 6, 2))
      runTask(manager, procedure, frame.codePage(), text, id, target);
  });
}

// Parameters 1 to 4 are the task row. With a call id, that is parameter 5 and the target row 6 to
// 9; without one, the target row moves up to 5 to 8.
int32_t vekStpTaskFromTable(const VEKStpProcedure& procedure, const VEKStpRow& taskRow, bool withCallId,
                            const unsigned char* callId, const VEKStpRow& target, const int16_t* indicators,
                            char* sqlState, char* msgText, const void* dbinfo) {
  // withCallId is tested first: without a call id, indicators[4] belongs to the target's table
  // name and says nothing about a call id.
  const VEKCallId id = !withCallId || indicators[4] < 0 || callId == nullptr ? VEKCallId() : VEKCallId(const_cast<unsigned char*>(callId));
  const int firstTarget = withCallId ? 6 : 5;
  return procedureFrame(procedure, id, sqlState, msgText, dbinfo, [&](VEKStpManager& manager, VEKStpFrame& frame) {
    std::vector<Argument> arguments{{"CCSID    : ", VEKString::fromInt(static_cast<long>(frame.ccsid())), 0}};
    static const char* const kTaskLabels[4] = {"TaskTable    : ", "TaskColName  : ", "TaskIdColName: ",
                                               "TaskId       : "};
    static const char* const kLabels[4] = {"TableName: ", "Col.Name : ", "IdColName: ", "Id       : "};
    addTarget(arguments, kTaskLabels, taskRow, indicators, 1);
    addTarget(arguments, kLabels, target, indicators, firstTarget);
    VEKString text;
    // firstTarget + 3 is the last parameter: 9 with a call id, 8 without. The row is read only
    // after the check has passed, and whichever of the two fails has already reported to the
    // caller.
    if (checkArguments(manager, arguments, indicators, firstTarget + 3, withCallId ? 5 : 0) &&
        readRow(manager, procedure, taskRow, text))
      runTask(manager, procedure, frame.codePage(), text, id, target);
  });
}

namespace {

// Steps 3 to 10 of families B and E: the mining-data document, the test task over it, the input
// model's row stored in the task, and the run into the target row.
void runTestFromData(VEKStpManager& manager, const VEKStpProcedure& procedure, const VEKString& codePage,
                     const VEKString& documentText, bool fromTable, const VEKStpRow& inputRow,
                     const VEKStpRow& target) {
  short rc = 0;
  VEKORXDatabaseDescrCS* descriptor = manager.getDatabaseDescr(rc);
  // Declared before the task that is built over it, so it is destroyed after the task.
  VEKDMMiningData data(rc, VEK_CALLTYPE_ROUTINE, procedure.callName, VEKStpFrame::locale(), codePage, documentText);
  failWithoutStatus(rc, data);
  // Each step runs only if the one before it succeeded, so a failure in the constructor, the
  // parsing or the column lookup ends in the same 1076 below.
  if (rc >= 0) {
    vekStpTrace(4, "Parsing VEKDMMiningData object...");
    rc = data.parse();
  }
  if (rc >= 0) {
    VEKString name;
    // The name itself is only traced, but the status counts: a document whose first column cannot
    // be named fails the call before a test task is made.
    rc = data.getColumnName(1, name);
    vekStpTrace(4, VEKString("getting first column name: ") + name);
  }
  if (rc < 0) {
    manager.raiseSQLError(-2, kFamiliesComponent, 1076);
    return;
  }
  if (fromTable)
    vekStpTrace(4, "Creating a new VEKDMClasTestTask object...");
  // Parsing and lookup may have left a positive value, which must not pass for the constructor's
  // status.
  rc = 0;
  VEKDMClasTestTask task(rc, VEK_CALLTYPE_ROUTINE, procedure.callName, VEKStpFrame::locale(), codePage, data,
                         VEKCallId(), descriptor);
  failWithoutStatus(rc, task);
  if (rc < 0) {
    manager.raiseSQLError(-2, kFamiliesComponent, 1076);
    return;
  }
  vekStpTrace(4, fromTable ? "The new clas test task object was created successfully."
                           : "The new task object was created successfully.");
  // The task must know the row of the model to be tested before it runs. A failure here is
  // reported with its own message instead of 1076.
  rc = task.setModelLocator(inputRow.table, inputRow.column, inputRow.idColumn, inputRow.id);
  manager.synchronizeWithKernelError();
  if (rc < 0) {
    manager.reportSQLError();
    return;
  }
  manager.run(task, target.table, target.column, target.idColumn, target.id);
}

} // namespace

// With the document as a large object, parameter 1 is the data, 2 to 5 the input model's row and 6
// to 9 the target row. With a data row, 1 to 4 are that row, 5 to 8 the input model's and 9 to 12
// the target's.
int32_t vekStpTestFromData(const VEKStpProcedure& procedure, const sqludf_lob* data, const VEKStpRow* dataRow,
                           const VEKStpRow& inputRow, const VEKStpRow& target, const int16_t* indicators,
                           char* sqlState, char* msgText, const void* dbinfo) {
  return procedureFrame(procedure, VEKCallId(), sqlState, msgText, dbinfo, [&](VEKStpManager& manager,
                                                                                VEKStpFrame& frame) {
    std::vector<Argument> arguments;
    VEKString text;
    const bool fromTable = dataRow != nullptr;
    if (!fromTable) {
      const bool hasData = indicators[0] >= 0 && data != nullptr;
      text = hasData ? VEKString(data->data, data->length) : VEKString();
      static const char* const kLabels[4] = {"TableName     : ", "Col.Name      : ", "IdColName     : ",
                                             "Id            : "};
      static const char* const kInputLabels[4] = {"InputTable    : ", "InputColName  : ", "InputIdColName: ",
                                                  "InputId       : "};
      arguments = {{"CCSID         : ", VEKString::fromInt(static_cast<long>(frame.ccsid())), 0},
                   {"MinDat->data  : ", hasData ? text : VEKString("NULL"), 1},
                   {"MinDat->Length: ", VEKString::fromInt(hasData ? static_cast<long>(data->length) : 0), 0}};
      // The target is added before the input row although its parameters come later. This order
      // decides only the order of the trace lines; the position passed with each call picks the
      // indicators.
      addTarget(arguments, kLabels, target, indicators, 6);
      addTarget(arguments, kInputLabels, inputRow, indicators, 2);
    } else {
      static const char* const kTaskLabels[4] = {"TaskTable    : ", "TaskColName  : ", "TaskIdColName: ",
                                                 "TaskId       : "};
      static const char* const kLabels[4] = {"TableName: ", "Col.Name : ", "IdColName: ", "Id       : "};
      static const char* const kInputLabels[4] = {"InputTable: ", "InputColName: ", "InputIdColName: ",
                                                  "InputId       : "};
      arguments = {{"CCSID    : ", VEKString::fromInt(static_cast<long>(frame.ccsid())), 0}};
      addTarget(arguments, kTaskLabels, *dataRow, indicators, 1);
      addTarget(arguments, kLabels, target, indicators, 9);
      addTarget(arguments, kInputLabels, inputRow, indicators, 5);
    }
    // The last position is 12 with a data row and 9 without. These procedures take no call id,
    // hence the 0: any null parameter ends the call with 5400.
    if (!checkArguments(manager, arguments, indicators, fromTable ? 12 : 9, 0))
      return;
    if (!fromTable)
      vekStpTrace(4, "Creating a new task object...");
    if (fromTable) {
      // Read only now, when the names and the key of the row are known not to be null. On failure
      // readRow has already reported the error.
      if (!readRow(manager, procedure, *dataRow, text))
        return;
      vekStpTrace(4, "Creating a new VEKDMMiningData object...");
    }
    runTestFromData(manager, procedure, frame.codePage(), text, fromTable, inputRow, target);
  });
}
