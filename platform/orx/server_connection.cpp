// The per-thread server session: routines run on their caller's thread, so a thread-local pointer,
// saved and restored by each call, always names the innermost caller.
#include "platform/orx/server_connection.h"

namespace orx {
namespace {
thread_local Session* current = nullptr;
}

Session* serverSession() { return current; }

void setServerSession(Session* session) { current = session; }

ServerSessionScope::ServerSessionScope(Session* session) : previous_(current) { current = session; }

ServerSessionScope::~ServerSessionScope() { current = previous_; }

} // namespace orx
