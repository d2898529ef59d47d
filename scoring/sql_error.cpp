// Large objects through the locator functions, SQLSTATE and message reporting, and the merge of a
// kernel's status with the message facility.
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

// Message numbers of a failed locator function: the one for code -3 differs per function.
short locatorFailure(int code, long badArgumentMessage, char* sqlstate, char* message, const sqludf_dbinfo* dbinfo,
                     const char* routineName) {
  long number = code == SQLUDF_BAD_LOCATOR ? 8800 : code == SQLUDF_BAD_ARGUMENT ? badArgumentMessage : 8806;
  // 8806 also stands for every code the locator functions are not documented to return: such a code
  // is a failure all the same and must not leave the call without an SQLSTATE.
  return vekGenerateSQLError(-2, number, sqlstate, message, vekCCSIDFromDBINFO(dbinfo), routineName, nullptr);
}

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

int vekCCSIDFromDBINFO(const sqludf_dbinfo* dbinfo) {
  if (dbinfo == nullptr)
    return 0;
  uint32_t sbcs = 0, composite = 0;
  std::memcpy(&sbcs, reinterpret_cast<const char*>(dbinfo) + 260, sizeof sbcs);
  std::memcpy(&composite, reinterpret_cast<const char*>(dbinfo) + 268, sizeof composite);
  return static_cast<int>(composite != 0 ? composite : sbcs);
}

short VEKGetLobFromLocator(const sqludf_locator* locator, char* sqlstate, char* message, const sqludf_dbinfo* dbinfo,
                           const char* routineName, char*& buffer, long& length) {
  buffer = nullptr;
  length = 0;
  sqludf_locator l = locator != nullptr ? *locator : 0;
  int32_t total = 0;
  int rc = sqludf_length(&l, &total);
  if (rc != 0)
    return locatorFailure(rc, 8801, sqlstate, message, dbinfo, routineName);
  return VEKGetSubstrFromLocator(&l, sqlstate, message, dbinfo, routineName, total, buffer, length);
}

short VEKGetSubstrFromLocator(const sqludf_locator* locator, char* sqlstate, char* message,
                              const sqludf_dbinfo* dbinfo, const char* routineName, long n, char*& buffer,
                              long& length) {
  buffer = new char[static_cast<size_t>(n) + 1]();
  length = 0;
  sqludf_locator l = locator != nullptr ? *locator : 0;
  int32_t got = 0;
  int rc = sqludf_substr(&l, 1, static_cast<int32_t>(n), reinterpret_cast<unsigned char*>(buffer), &got);
  if (rc != 0) {
    delete[] buffer;
    buffer = nullptr;
    return locatorFailure(rc, 8802, sqlstate, message, dbinfo, routineName);
  }
  length = got;
  return 0;
}

short VEKCreateLocator(int type, char* sqlstate, char* message, const sqludf_dbinfo* dbinfo, const char* routineName,
                       sqludf_locator& locator) {
  int rc = sqludf_create_locator(type, &locator);
  return rc == 0 ? 0 : locatorFailure(rc, 8804, sqlstate, message, dbinfo, routineName);
}

short VEKAppendLocator(sqludf_locator* locator, const char* bytes, long length, char* sqlstate, char* message,
                       const sqludf_dbinfo* dbinfo, const char* routineName, long& newLength) {
  int32_t total = 0;
  int rc = sqludf_append(locator, reinterpret_cast<const unsigned char*>(bytes), static_cast<int32_t>(length), &total);
  if (rc == SQLUDF_NO_STORAGE)
    return vekGenerateSQLError(-2, 2304, sqlstate, message, vekCCSIDFromDBINFO(dbinfo), routineName, nullptr,
                               "sqludf_append", "-973");
  if (rc != 0)
    return locatorFailure(rc, 8803, sqlstate, message, dbinfo, routineName);
  newLength = total;
  return 0;
}

short VEKFreeLocator(sqludf_locator* locator, char* sqlstate, char* message, const sqludf_dbinfo* dbinfo,
                     const char* routineName) {
  int rc = sqludf_free_locator(locator);
  return rc == 0 ? 0 : locatorFailure(rc, 8805, sqlstate, message, dbinfo, routineName);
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
  if (rc >= 0)
    status.exception(severity, VEK_COMP_SCORING, number, text1, text2);
  vekReportSQLError(status, sqlstate, message);
  return severity;
}

short vekGenerateSQLError(VEKDMBase& status, short severity, long number, char* sqlstate, char* message,
                          const char* text1, const char* text2) {
  status.exception(severity, VEK_COMP_SCORING, number, text1, text2);
  vekReportSQLError(status, sqlstate, message);
  return severity;
}

void vekGenerateSqlVekException(VEKContextObject* context, long number, short severity, const char* text1,
                                const char* text2) {
  if (context->error != nullptr)
    context->error->exception(severity, VEK_COMP_SCORING, number, text1, text2);
  context->setError();
}

short vekGenerateKernelMessage(VEKContextObject* context, short kernelStatus, int once) {
  short facility = VEKMsg::getLastErrorType();  // -2 when the thread has no message facility
  if (kernelStatus == 0 && facility == 0)
    return 0;  // nothing raised, nothing to report: the common case of every scored row
  short status = kernelStatus;
  if (status == 0 && facility != 0)
    status = facility;
  if (facility < 0 && facility < status)
    status = facility;
  if (context->error != nullptr)
    context->error->synchronizeWithKernelError();
  if (status == 1) {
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
  if (context->error != nullptr && (context->error->getErrorMsgId() != 0 || VEKMsg::getLastErrorType() != 0))
    context->error->resetErrorState();
}

void vekRemoveRowTag(char*& text, long& length) {
  long newLength = length;
  char* pruned = vekRecordPruneRowTags(text, &newLength);
  if (pruned != nullptr && newLength > 0) {
    text = pruned;
    length = newLength;
  }
}
