// A test-only procedure library, loaded by the embedded ORX from ORX_ROUTINE_PATH: a build procedure
// in the engine's calling convention that runs the test rule task through the stored-procedure manager
// and writes its model into the target row, and a stand-in of a long-running build that reports its
// progress the way the kernels do until a cancel request stops it. The engine is not linked in: its
// symbols come from the program that loads the library, so the procedures work on the caller's
// connection and instances.
#include <cstdint>
#include <cstring>

#include "common/message.h"
#include "db/database_descr_cs.h"
#include "engine/stp_frame.h"
#include "engine/stp_manager.h"
#include "engine/tests/test_rule_task.h"
#include "platform/orx/sqludf.h"

#define ROUTINE VEK_STP_EXPORT

//! (task CLOB, model table, model column, id column, id): builds the test task's model into the row.
ROUTINE int vekenginetest_buildrules(sqludf_lob* task, const char* table, const char* column, const char* idColumn,
                                     const char* id, int16_t* indicators, char* sqlstate, char*, char*,
                                     char* message, sqludf_dbinfo* dbinfo) {
  const VEKString callName("DM_buildRuleModel");
  const VEKString codePage = VEKString::fromInt(static_cast<long>(vekStpCcsid(dbinfo)));
  const VEKLocale& locale = VEKString::getDefaultLocale();
  short rc = 0;
  VEKStpManager manager(rc, VEK_CALLTYPE_ROUTINE, callName, locale, codePage, VEKCallId(), sqlstate, message, 1);
  if (rc < 0) {
    manager.reportSQLError();
    return 0;
  }
  const VEKString text = indicators[0] < 0 ? VEKString() : VEKString(task->data, task->length);
  VEKORXDatabaseDescrCS* descriptor = manager.getDatabaseDescr(rc);
  // A connected manager keeps its one descriptor.
  if (manager.stpInit() != 0 || manager.getDatabaseDescr(rc) != descriptor) {
    vekStpFillBuffers(sqlstate, message, "38T01", "a second descriptor was made");
    return 0;
  }
  VEKTestRuleTask build(rc, VEK_CALLTYPE_ROUTINE, callName, locale, codePage, text, VEKCallId(), descriptor);
  if (rc < 0) {
    manager.reportSQLError();
    return 0;
  }
  manager.run(build, table, column, idColumn, id);
  return 0;
}

//! (progress table, call id): a running build without a kernel. It owns the call's progress rows
//! (start row first) and reports one iteration after another, as a kernel reports its passes, until
//! the message facility answers with a cancel request; then it stops with the kernel's cancel message
//! 8114. The test holds its first report until the request is in, so a few reports are enough: a
//! build that gives up without seeing the request means the request was lost.
ROUTINE int vekenginetest_untilcancelled(const char* progressTable, unsigned char* callIdBytes, int16_t* indicators,
                                         char* sqlstate, char*, char*, char* message, sqludf_dbinfo* dbinfo) {
  constexpr long kMaxReports = 3;
  const VEKCallId callId = indicators[1] < 0 ? VEKCallId() : VEKCallId(callIdBytes);
  const VEKString codePage = VEKString::fromInt(static_cast<long>(vekStpCcsid(dbinfo)));
  short rc = 0;
  VEKStpManager manager(rc, VEK_CALLTYPE_ROUTINE, "DM_buildRuleModel", VEKString::getDefaultLocale(), codePage, callId,
                        sqlstate, message, 1);
  if (rc < 0) {
    manager.reportSQLError();
    return 0;
  }
  manager.setProgressTable(progressTable);
  if (manager.initStatus(1) < 0) {
    manager.reportSQLError();
    return 0;
  }
  for (long report = 1; report <= kMaxReports; ++report) {
    if (VEKMsg::updateStatusIteration(report, 0.5) == VEK_CANCEL_REQUESTED) {
      manager.raiseSQLError(-2, VEK_COMP_KERNEL, 8114);
      return 0;
    }
  }
  vekStpFillBuffers(sqlstate, message, "38T02", "no cancel request arrived");
  return 0;
}
