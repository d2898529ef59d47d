// Whether the thread's current call met a database that another connection kept locked: a step that
// fails on such a lock usually reports only itself ("the old rows cannot be deleted"), while the caller
// needs the cause, which the message facility keeps here when the database reports it (SQLSTATE 57033).
#pragma once

#include "common/string.h"

//! "57033 " and the database's text when a statement of the thread's current call ended because the
//! database stayed locked, "40001 roll back and run again" when one was refused because another
//! connection committed after the unit of work read (since the call began or its messages were last
//! reset, the later of the two); empty otherwise.
VEKString vekDatabaseLockReason();

//! The setting to raise ("-buf too small") when the thread's current call cut its result for want of
//! memory and message is that warning (8012); empty otherwise. The call's message names it first: the warning's own text
//! is longer than the message a caller gets.
VEKString vekCallOptionHint(const VEKString& message);

//! The name of the error or progress table of the thread's current call that lost a row the call was
//! to write through its own connection (an error row, a progress row, the start or the information on
//! its phases), the first one since the call began; empty when none was lost. A build that lost one
//! must not end as a success: its tables would not hold what it reports.
VEKString vekCallLostRowTable();
//! True when the thread's current call lost such a row (allocates nothing).
bool vekCallLostARow();
//! Marks the thread's current call as one that fails when it loses such a row (a build, which then
//! stores no model): its run stops at its next status update after a loss instead of computing on.
void vekCallFailsOnLostRow();
//! True when the thread's current call is so marked and lost a row (allocates nothing).
bool vekRunMustStopForLostRow();
