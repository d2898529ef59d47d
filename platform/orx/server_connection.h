// The server's own connection: while a routine runs on a thread, an all-null SQLConnect on that thread
// joins the session (and unit of work) of the statement that called the routine.
#pragma once

#include "platform/orx/connection.h"

namespace orx {

//! The session an all-null SQLConnect on this thread joins, or null outside a routine call.
Session* serverSession();
//! Sets the session of this thread outside any routine call (the administration hook); null clears it.
//! manualCommit: the caller's connection is in manual-commit mode, even before its unit of work began.
void setServerSession(Session* session, bool manualCommit);
//! True when the server session was set by the hook for a caller in manual-commit mode.
bool serverManualCommit();

//! The thread's server session and whether it was set for a caller in manual-commit mode: plain thread
//! variables with no initialiser to run, read and written by every routine call.
extern __thread Session* currentServerSession;
extern __thread bool currentServerManualCommit;

//! Makes session the server connection of this thread while a routine runs. Inside a routine call the
//! caller's statement is running: a caller in manual-commit mode has begun its unit of work, so the
//! session's transaction state tells its mode.
class ServerSessionScope {
public:
  explicit ServerSessionScope(Session* session)
      : previous_(currentServerSession), previousManualCommit_(currentServerManualCommit) {
    currentServerSession = session;
    currentServerManualCommit = false;
  }
  ~ServerSessionScope() {
    currentServerSession = previous_;
    currentServerManualCommit = previousManualCommit_;
  }
  ServerSessionScope(const ServerSessionScope&) = delete;
  ServerSessionScope& operator=(const ServerSessionScope&) = delete;

private:
  Session* previous_;
  bool previousManualCommit_;
};

} // namespace orx
