// The stored-procedure manager: construction with the server's own connection, the SQLSTATE and
// message buffers of the caller, and the run of a task followed by the write of its model.
#include "engine/stp_manager.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <string>

#include "common/code_page.h"
#include "common/component.h"
#include "common/database_lock.h"
#include "common/error_map.h"
#include "common/message.h"
#include "db/database_descr_cs.h"
#include "engine/dm_task.h"
#include "engine/stp_trace.h"
#include "results/model/headed_model.h"
#include "xmldoc/model_locator.h"

namespace {

constexpr VEK_Component kManagerComponent = VEK_COMP_MODELING;
// "A row cannot be written into the table ...": the message facility's own for a lost row.
constexpr long kLostRowMessage = 2756;

// Buffer sizes of the external-routine interface: five characters and seventy characters, each with
// a terminating zero byte.
constexpr size_t kSqlStateSize = 6;
constexpr size_t kMessageSize = 71;

// A stored model of a megabyte takes some hundredths of a second to write; a larger one is written
// right after a row (a test lowers the bound to see that row with small models).
constexpr long kLargeModelBytes = 1L << 20;
std::atomic<long> largeModelBytes{kLargeModelBytes};
std::atomic<void (*)(int)> modelWriteHook{nullptr};

// A text cut to the buffer never ends inside a UTF-8 sequence: the caller would read a broken
// character at the end of the message.
void fill(char* buffer, size_t size, const VEKString& text) {
  std::memset(buffer, 0, size);
  const char* bytes = text.c_str();
  const size_t kept = vekCutEnd(bytes, text.length(), size - 1, true);
  std::memcpy(buffer, bytes, kept);
}

void fillBuffers(char* sqlState, char* msgText, const VEKString& state, const VEKString& message, bool namingLock) {
  if (sqlState == nullptr || msgText == nullptr)
    return;
  fill(sqlState, kSqlStateSize, state);
  // A call that failed after one of its steps met a database kept locked by another connection says so
  // first: the step's own message (an error table that cannot be cleared, a model that cannot be
  // stored) would read like a fault of the step, and the cut message would not reach the cause.
  const bool failed = namingLock && state.length() == 5 && std::strncmp(state.c_str(), "00", 2) != 0 &&
                      std::strncmp(state.c_str(), "01", 2) != 0;
  const VEKString lock = failed ? vekDatabaseLockReason() : VEKString();
  const bool warned = state.length() == 5 && std::strncmp(state.c_str(), "01", 2) == 0;
  const VEKString hint = warned ? vekCallOptionHint(message) : VEKString();
  if (!lock.empty() && std::string(message.c_str(), std::min<size_t>(message.length(), kMessageSize - 1))
                               .find(lock.c_str()) == std::string::npos)
    fill(msgText, kMessageSize, lock + ": " + message);
  else if (!hint.empty())
    fill(msgText, kMessageSize, hint + ": " + message);
  else
    fill(msgText, kMessageSize, message);
}

} // namespace

void vekStpFillBuffers(char* sqlState, char* msgText, const VEKString& state, const VEKString& message) {
  fillBuffers(sqlState, msgText, state, message, true);
}

void vekStpReportOutOfMemory(char* sqlState, char* msgText) noexcept {
  // Copied, not formatted: memory ran out, and the text was made when the messaging started.
  if (sqlState == nullptr || msgText == nullptr)
    return;
  std::memset(sqlState, 0, kSqlStateSize);
  std::memcpy(sqlState, "38M01", kSqlStateSize);
  std::memset(msgText, 0, kMessageSize);
  VEKMsg::copyOutOfMemoryMessage(msgText, kMessageSize);
}

VEKStpManager::VEKStpManager(short& rc, VEKCallType callType, const VEKString& callName, const VEKLocale& locale,
                             const VEKString& codePage, const VEKCallId& callId, char* sqlState, char* msgText,
                             int connect)
    : VEKDMBase(rc, callType, callName, locale, codePage, callId), sqlStateBuffer(sqlState), messageBuffer(msgText) {
  // A constructor that throws (memory ran out) runs no destructor: the connection made so far is
  // ended here.
  try {
    rc = init();
    if (rc < 0 || connect == 0)
      return;
    rc = stpInit();
    if (rc < 0)
      return;
    rc = setTables(VEKString(), VEKString(), descriptor);
    rc = init();
  } catch (...) {
    term();
    throw;
  }
}

VEKStpManager::~VEKStpManager() {
  // Memory may have run out when the call ends: a trace line that cannot be made is left out, never
  // thrown out of the destructor, and the connection is still ended.
  const VEKBestEffortTrace bestEffort;
  deleteErrorObject();
  term();
}

short VEKStpManager::stpInit() {
  vekStpTrace(4, "Calling VEKStpManager::stpInit()");
  if (connected == 1)
    return 0;
  delete descriptor;
  descriptor = nullptr;
  short rcD = 0;
  descriptor = new VEKORXDatabaseDescrCS(rcD, 1, VEKString());
  vekStpTrace(4, rcD < 0 ? "Error creating Database descriptor." : "Database descriptor successfully created.");
  if (rcD < 0) {
    raiseSQLError(rcD, kManagerComponent, 1051);
    return rcD;
  }
  if (descriptor->DbConnect()) {
    connected = 1;
    return rcD;
  }
  raiseSQLError(-2, kManagerComponent, 1052);
  return -2;
}

short VEKStpManager::term() {
  const VEKBestEffortTrace bestEffort;
  bool ended = true;
  if (connected == 1 && descriptor != nullptr)
    ended = descriptor->DbTerminate() != 0;
  delete descriptor;
  descriptor = nullptr;
  connected = 0;
  return ended ? 0 : -2;
}

short VEKStpManager::commit() {
  if (descriptor == nullptr)
    return -2;
  return descriptor->commit(1) ? 0 : -2;
}

VEKORXDatabaseDescrCS* VEKStpManager::getDatabaseDescr(short& rc) {
  rc = descriptor != nullptr ? 0 : -2;
  return descriptor;
}

void VEKStpManager::copyIntoBuffers(const VEKDMBase& source, bool namingLock) {
  VEKString state = source.getExternalMsgId();
  VEKString message = source.getErrorMsg();
  // Without a status object (it could not be allocated) the failure must not read as success.
  if (state.empty()) {
    vekStpReportOutOfMemory(sqlStateBuffer, messageBuffer);
    return;
  }
  fillBuffers(sqlStateBuffer, messageBuffer, state, message, namingLock);
}

void VEKStpManager::reportSQLError() { copyIntoBuffers(*this); }

void VEKStpManager::raiseSQLError(short severity, VEK_Component component, long messageNumber, const char* text1,
                                  const char* text2, const char* text3, const char* text4, const char* text5,
                                  const char* text6) {
  exception(severity, component, messageNumber, text1, text2, text3, text4, text5, text6);
  reportSQLError();
}

short VEKStpManager::run(VEKDMTask& task, const VEKString& table, const VEKString& modelColumn,
                         const VEKString& idColumn, const VEKString& id) {
  resetErrorState();
  task.set(id);
  // A lost row fails the call whatever the run computes: the run stops at its next status update.
  vekCallFailsOnLostRow();
  short status = task.run();
  if (status < 0) {
    vekStpTrace(4, "VEKStpManager: run was not successful...");
    // A run that stopped for a cancel request of its call ends as cancelled, with its kernel's
    // message alone: a lock that another connection held meanwhile (the request's reset or a row of
    // the call's tables failed on it) did not decide how it ended. Looked for only when that lock or
    // a lost row would change the message.
    const bool lockMet = vekCallLostARow() || !vekDatabaseLockReason().empty();
    if (lockMet && VEKMsg::callCancelRequested()) {
      copyIntoBuffers(task, false);
      return status;
    }
    // A run stopped because the call lost a row fails for that row.
    if (VEKMsg::stoppedForLostRow() && lostDiagnosticRow())
      return -2;
    copyIntoBuffers(task);
    return status;
  }
  if (lostDiagnosticRow())
    return -2;
  vekStpTrace(4, "the mining run was successful so write the model into the db...");
  VEKXMLModelLocator locator;
  locator.setId(id);
  locator.setIdCol(idColumn);
  locator.setTableName(table);
  locator.setModelCol(modelColumn);
  VEKHeadedModel* model = task.getModel();
  if (model == nullptr) {
    vekStpTrace(3, "No model found, but mining run was successfull???");
    raiseSQLError(-2, kManagerComponent, 1054);
    return status;
  }
  if (void (*hook)(int) = modelWriteHook.load())
    hook(0);
  // The INSERT of the model holds the database for writing until the call ends: no row can show the
  // call while it runs, which takes a second and more for a model of tens of megabytes on a busy
  // machine. A row right before it keeps the stretch without one to the INSERT alone (the last row
  // may be a second older, from amid the model's compression).
  const long length = model->getHeadedModelLength();
  if (length < 0 || length >= largeModelBytes.load())
    VEKMsg::showStatusBeforeSilentStep();
  vekStpTrace(4, "call copyHeadedModelIntoDb()...");
  const long written = model->copyHeadedModelIntoDb(descriptor, &locator);
  if (written < 0) {
    vekStpTrace(3, "Could not write the model into the database.");
    copyIntoBuffers(*model);
    return static_cast<short>(std::max<long>(written, -32768));
  }
  // A row lost while the model was written: the call fails, and its unit of work takes back what it
  // has not committed.
  if (lostDiagnosticRow())
    return -2;
  if (void (*hook)(int) = modelWriteHook.load())
    hook(1);
  vekStpTrace(4, VEKString("The mining run was successful and the model ") + "was written into the database.");
  task.modelStored();
  reportCallWarning();
  return 0;
}

void VEKStpManager::setLargeModelBytes(long bytes) { largeModelBytes = bytes < 0 ? kLargeModelBytes : bytes; }

void VEKStpManager::setModelWriteHook(void (*hook)(int)) { modelWriteHook = hook; }

bool VEKStpManager::lostDiagnosticRow() {
  // A row of the call's error or progress table that could not be written (another connection kept
  // the database locked past the busy timeout, for one) leaves tables that do not show what the call
  // did: its end row is never written once a progress row failed, and the error table lacks a message
  // the call raised. The call fails with that row's message, so that success always means that the
  // model and every row of the call are stored.
  if (!vekCallLostARow())
    return false;
  const VEKString table = vekCallLostRowTable();
  vekStpTrace(3, VEKString("A row of the call's table ") + table + " was not written: the call fails.");
  raiseSQLError(-2, VEK_COMP_DACC, kLostRowMessage, table.c_str());
  return true;
}

void VEKStpManager::reportCallWarning() {
  // The model is written, but the caller must learn that it is not what was asked for (itemsets cut
  // when memory ran out, fields left out): the call ends with its last warning.
  long number = 0;
  VEKString text, state;
  if (VEKMsg::getCallWarning(number, text) && VEKErrorMap::getExternalError(getCallType(), number, 1, state) >= 0)
    vekStpFillBuffers(sqlStateBuffer, messageBuffer, state, text);
}
