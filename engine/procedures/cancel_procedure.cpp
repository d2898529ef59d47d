// vek_spCancelRequest: asks a running mining call to stop. When the progress table holds exactly one
// running row of the call id, a cancel-request row is inserted and committed at once, so that the
// running call, on its own connection, finds it at its next progress report. Always returns 0.
#include <cstdint>

#include "common/component.h"
#include "common/message.h"
#include "engine/stp_frame.h"
#include "engine/stp_manager.h"
#include "engine/stp_trace.h"

namespace {

constexpr VEK_Component kComponent = VEK_COMP_MODELING;

// The cancel steps once the manager stands: the progress table checked, the request written when
// exactly one row shows the call running. A table the message facility cannot use, or a request
// that cannot be written, is reported: a cancel that did nothing must not read as success.
void requestCancel(VEKStpManager& manager, const char* progressTable, const VEKCallId& callId) {
  if (vekStpTraceActive(2)) {
    vekStpTrace(2, VEKString("Calling vek_spCancelRequest with 1. progress table ") + progressTable);
    vekStpTrace(2, VEKString("Calling vek_spCancelRequest with 2. callid ") + vekStpCallIdText(callId));
  }
  manager.setProgressTable(progressTable);
  if (manager.initStatus(0) < 0) {
    manager.reportSQLError();
    return;
  }
  if (VEKMsg::taskIsRunning() != 1)
    return;
  if (VEKMsg::writeCancelRequest() < 0) {
    // Also -2 without a message when the call ended between the check and the write.
    manager.synchronizeWithKernelError();
    if (manager.getErrorMsgId() != 0)
      manager.reportSQLError();
    return;
  }
  manager.commit();
}

} // namespace

//! (progress table, call id of 19 bytes): writes the cancel request of the running call.
VEK_STP_EXPORT int32_t vek_spCancelRequest(const char* progressTable, unsigned char* callIdBytes, int16_t* indicators,
                                           char* sqlState, char*, char*, char* msgText, void* dbinfo) {
  VEKStpFrame frame("vek_spCancelRequest", dbinfo, sqlState, msgText);
  frame.run([&] {
    const VEKCallId callId = indicators[1] < 0 ? VEKCallId() : VEKCallId(callIdBytes);
    short rc = 0;
    VEKStpManager manager(rc, VEK_CALLTYPE_ROUTINE, "DM_cancelTask", VEKStpFrame::locale(), frame.codePage(), callId,
                          sqlState, msgText, 1);
    if (rc < 0) {
      manager.raiseSQLError(rc, kComponent, 1070);
      return;
    }
    // An empty name names no table, as a null one: the request could be written nowhere.
    if (indicators[0] < 0 || progressTable == nullptr || *progressTable == '\0') {
      manager.raiseSQLError(-2, kComponent, 1072);
      return;
    }
    requestCancel(manager, progressTable, callId);
  });
  frame.leave(2);
  return 0;
}
