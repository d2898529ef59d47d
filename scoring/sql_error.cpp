// SQLSTATE and message reporting, and the merge of a kernel's status with the message facility.
#include "scoring/sql_error.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/call_id.h"
#include "common/call_type.h"
#include "common/component.h"
#include "common/message.h"
#include "common/string.h"
#include "db/records/row_document.h"
#include "scoring/context.h"

namespace {

constexpr size_t kMessageChars = kVEKMessageSize - 1;

// Either target may be null and is then skipped. The SQLSTATE field is zeroed over its full size
// first, so a short state ends in NULs, while the message gets one NUL right after its text and
// keeps its old bytes beyond that.
void copyReport(const VEKString& state, const VEKString& text, char* sqlstate, char* message) {
  if (sqlstate != nullptr) {
    std::memset(sqlstate, 0, kVEKSqlStateSize);
    std::memcpy(sqlstate, state.c_str(), std::min<size_t>(state.length(), kVEKSqlStateSize - 1));
  }
  if (message != nullptr) {
    size_t n = std::min<size_t>(text.length(), kMessageChars);
    std::memcpy(message, text.c_str(), n);
    message[n] = 0;
  }
}

} // namespace

// The two code pages are read at fixed byte offsets, which must match the layout of sqludf_dbinfo.
// With composite 1208 and single-byte 819 the result is 1208; with composite 0 and single-byte
// 1252 it is 1252.
int vekCCSIDFromDBINFO(const sqludf_dbinfo* dbinfo) {
  if (dbinfo == nullptr)
    return 0;
  uint32_t sbcs = 0, composite = 0;
  std::memcpy(&sbcs, reinterpret_cast<const char*>(dbinfo) + 260, sizeof sbcs);
  std::memcpy(&composite, reinterpret_cast<const char*>(dbinfo) + 268, sizeof composite);
  return static_cast<int>(composite != 0 ? composite : sbcs);
}

void vekReportSQLError(const VEKDMBase& status, char* sqlstate, char* message) {
  copyReport(status.getExternalMsgId(), status.getErrorMsg(), sqlstate, message);
}

void vekReportSQLError(const VEKDMError& status, char* sqlstate, char* message) {
  copyReport(status.getExternalMsgId(), status.getErrorMsg(), sqlstate, message);
}

short vekGenerateSQLError(short severity, long number, char* sqlstate, char* message, int codePage,
                          const char* routineName, VEKLocale* locale, const char* text1, const char* text2) {
  short rc = 0;
  VEKDMError status(rc, VEK_CALLTYPE_ROUTINE, VEKString(routineName != nullptr ? routineName : ""),
                    locale != nullptr ? *locale : VEKString::getDefaultLocale(), VEKString::fromInt(codePage),
                    VEKCallId());
  // A negative rc after construction skips the raise; the targets then get whatever the
  // constructor left in status, and the caller still gets severity.
  if (rc >= 0)
    status.exception(severity, VEK_COMP_SCORING, number, text1, text2);
  vekReportSQLError(status, sqlstate, message);
  return severity;
}

void vekReportOutOfMemory(char* sqlstate, char* message) noexcept {
  static const char kState[] = "38M01";
  static const char kText[] = "E 8920: Memory is exhausted.";
  if (sqlstate != nullptr) {
    std::memset(sqlstate, 0, kVEKSqlStateSize);
    // Both sizeof values include the terminating NUL. The text takes 29 bytes with it, so it fits
    // the message target uncut.
    std::memcpy(sqlstate, kState, sizeof kState);
  }
  if (message != nullptr)
    std::memcpy(message, kText, sizeof kText);
}

short vekGenerateSQLError(VEKDMBase& status, short severity, long number, char* sqlstate, char* message,
                          const char* text1, const char* text2) {
  status.exception(severity, VEK_COMP_SCORING, number, text1, text2);
  vekReportSQLError(status, sqlstate, message);
  return severity;
}

void vekGenerateSqlVekException(VEKContextObject* context, long number, short severity, const char* text1,
                                const char* text2, const char* text3) {
  // Without a status object no message is raised, but the context is still marked as failed.
  if (context->error != nullptr)
    context->error->exception(severity, VEK_COMP_SCORING, number, text1, text2, text3);
  context->setError();
}

short vekGenerateKernelMessage(VEKContextObject* context, short kernelStatus, int once) {
  short facility = VEKMsg::getLastErrorType();  // -2 when the thread has no message facility
  if (kernelStatus == 0 && facility == 0)
    return 0;  // nothing raised, nothing to report: the common case of every scored row
  short status = kernelStatus;
  if (status == 0 && facility != 0)
    status = facility;
  // The more severe negative value wins: kernel -2 with facility -3 gives -3, and kernel 1 with
  // facility -2 gives -2. A facility warning never replaces a kernel error.
  if (facility < 0 && facility < status)
    status = facility;
  // This comes before setError, so that the status object already holds the kernel's message when
  // the context reports.
  if (context->error != nullptr)
    context->error->synchronizeWithKernelError();
  if (status == 1) {
    // Once the flag is set, later warnings return 0 whatever their once value; a call with once
    // other than 1 reports without setting it.
    if (context->warningReported)
      return 0;
    if (once == 1)
      context->warningReported = 1;
    context->setError();
    return 1;
  }
  if (status < 0)
    context->setError();
  return status;
}

void vekResetCallErrors(VEKContextObject* context) {
  // A missing message facility also counts as nonzero here and leads to a reset; a call with
  // nothing pending skips it.
  if (context->error != nullptr && (context->error->getErrorMsgId() != 0 || VEKMsg::getLastErrorType() != 0))
    context->error->resetErrorState();
}

void vekRemoveRowTag(char*& text, long& length) {
  long newLength = length;
  char* pruned = vekRecordPruneRowTags(text, &newLength);
  // A null or empty result leaves both arguments as they were. Nothing is freed here, so a caller
  // that owns the buffer must keep its own pointer to it.
  if (pruned != nullptr && newLength > 0) {
    text = pruned;
    length = newLength;
  }
}
