// The server's own connection: while a routine runs on a thread, an all-null SQLConnect on that thread
// joins the session (and unit of work) of the statement that called the routine.
#pragma once

#include "platform/orx/connection.h"

namespace orx {

//! The session an all-null SQLConnect on this thread joins, or null outside a routine call.
Session* serverSession();
//! Sets the session of this thread outside any scope (the administration hook); null clears it.
void setServerSession(Session* session);

//! Makes session the server connection of this thread while a routine runs.
class ServerSessionScope {
public:
  explicit ServerSessionScope(Session* session);
  ~ServerSessionScope();
  ServerSessionScope(const ServerSessionScope&) = delete;
  ServerSessionScope& operator=(const ServerSessionScope&) = delete;

private:
  Session* previous_;
};

} // namespace orx
