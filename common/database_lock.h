// Whether the thread's current call met a database that another connection kept locked: a step that
// fails on such a lock usually reports only itself ("the old rows cannot be deleted"), while the caller
// needs the cause, which the message facility keeps here when the database reports it (SQLSTATE 57033).
#pragma once

#include "common/string.h"

//! "57033 " and the database's text when a statement of the thread's current call ended because the
//! database stayed locked (since the call began or its messages were last reset); empty otherwise.
VEKString vekDatabaseLockReason();
