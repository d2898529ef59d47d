// The per-thread server session: routines run on their caller's thread, so a thread-local pointer,
// saved and restored by each call, always names the innermost caller.
#include "platform/orx/server_connection.h"

namespace orx {

__thread Session* currentServerSession = nullptr;
__thread bool currentServerManualCommit = false;

Session* serverSession() { return currentServerSession; }

bool serverManualCommit() { return currentServerManualCommit; }

void setServerSession(Session* session, bool manualCommit) {
  currentServerSession = session;
  currentServerManualCommit = session && manualCommit;
}

} // namespace orx
