// The per-thread server session: routines run on their caller's thread, so a thread-local pointer,
// saved and restored by each call, always names the innermost caller.
#include "platform/orx/server_connection.h"

namespace orx {
namespace {
thread_local Session* current = nullptr;
thread_local bool currentManualCommit = false;
}

Session* serverSession() { return current; }

bool serverManualCommit() { return currentManualCommit; }

void setServerSession(Session* session, bool manualCommit) {
  current = session;
  currentManualCommit = session && manualCommit;
}

// Inside a routine call the caller's statement is running: a caller in manual-commit mode has begun its
// unit of work, so the session's transaction state tells its mode.
ServerSessionScope::ServerSessionScope(Session* session) : previous_(current), previousManualCommit_(currentManualCommit) {
  current = session;
  currentManualCommit = false;
}

ServerSessionScope::~ServerSessionScope() {
  current = previous_;
  currentManualCommit = previousManualCommit_;
}

} // namespace orx
