// The watch over a kernel's data reads (VEKMsg::CancellableRead): while the statement of a read runs,
// the database asks the thread's message instance now and then whether to go on. The look reads the
// progress table through a connection of its own (the call's connection is busy with the statement),
// and a cancel request of the call ends the statement. A long sorted read would otherwise run to its
// first row before the kernel could look for a request at all.
#include "common/message.h"

#include <atomic>
#include <new>

#include "common/database_descr.h"
#include "common/message_internal.h"
#include "platform/orx/orx_admin.h"

namespace {

// Reads of the thread inside a CancellableRead: the database's questions cost one test outside them.
thread_local int tlCancellableReads = 0;

std::atomic<VEKMsg::StatusHook> cvReadWatchHook{nullptr};

} // namespace

VEKMsg::CancellableRead::CancellableRead() { ++tlCancellableReads; }

VEKMsg::CancellableRead::~CancellableRead() { --tlCancellableReads; }

void VEKMsg::setReadWatchHook(StatusHook hook) { cvReadWatchHook = hook; }

bool VEKMsg::readCancelled() {
  VEKMsg* m = findInstance();
  return m != nullptr && m->readInterrupted;
}

short VEKMsg::stopForCancelledRead(VEK_Component component, long number) {
  VEKMsg* m = findInstance();
  if (m == nullptr || !m->readInterrupted)
    return 0;
  if (m->lastNumber == number && m->lastSeverity < 0)
    return -2;
  m->writeCurrentStatus();
  m->iexception(-2, component, number);
  return -2;
}

void VEKMsg::setReadWatch(bool on) {
  if (on == readWatchSet || database == nullptr)
    return;
  VEKORXDatabaseDescr* db = databaseDescr();
  if (db == nullptr || db->getHdbc() == nullptr)
    return;
  // The instance is found again at every question (findInstance): the connection may outlive it, and
  // an instance that follows it on the thread takes the watch over with the progress table.
  if (on)
    readWatchSet = orxSetStatementWatch(db->getHdbc(), &VEKMsg::readWatchDue, &VEKMsg::readWatchLook, nullptr) == 0;
  else {
    orxSetStatementWatch(db->getHdbc(), nullptr, nullptr, nullptr);
    readWatchSet = false;
  }
}

int VEKMsg::readWatchDue(void*) {
  // Called amid a statement by the database: nothing may leave as an exception.
  if (tlCancellableReads <= 0)
    return 0;
  try {
    VEKMsg* m = findInstance();
    return m != nullptr && m->readWatchSet && !m->readInterrupted && m->progressTableDescr != nullptr &&
                   m->sinceCancelCheck.getElapsedTime() >= kCancelCheckSeconds
               ? 1
               : 0;
  } catch (...) {
    return 0;
  }
}

int VEKMsg::readWatchLook(void*) {
  try {
    VEKMsg* m = findInstance();
    if (m == nullptr || m->progressTableDescr == nullptr || m->readInterrupted)
      return 0;
    m->sinceCancelCheck.reset();
    if (const StatusHook hook = cvReadWatchHook)
      hook();
    // The look of pollStatus, only read: the request stays for the kernel's next status update.
    const VEKString statement = VEKString("SELECT COUNT(*) FROM ") + m->qualifiedProgressTable() +
                                " WHERE (CANCELREQUEST > 0 AND " + m->callIdCondition() + ")";
    long long count = 0;
    if (orxWatchQuery(m->databaseDescr()->getHdbc(), statement.c_str(), &count) != 0 || count <= 0) {
      // A long read shows its rows as the kernel's loops would: the status the kernel last set, paced
      // alike. The cost is the look's: once a second at most.
      if ((m->sinceStatusRow.getElapsedTime() >= kProgressRowSeconds || m->statusPending) &&
          m->sinceRowBeside.getElapsedTime() >= kProgressRowSeconds && m->roomForRow())
        m->writeStatusRowBeside();
      return 0;
    }
    m->readInterrupted = true;
    if (vekMsgTraceActive(VEK_COMP_DACC, 3))
      vekMsgTrace("CancelRequest found amid a read: the read ends", VEK_COMP_DACC, 3);
    return 1;
  } catch (const std::bad_alloc&) {
    // Memory ran out amid the look: the kernel meets it at its next status update, as if there.
    if (VEKMsg* m = findInstance())
      m->lookOutOfMemory = true;
    return 0;
  } catch (...) {
    return 0;
  }
}
