// Administration of the embedded ORX beyond the call-level interface: creating a database file, and
// the hook with which a test plays the server calling a routine outside SQL (inside a real routine call
// an all-null SQLConnect joins the caller's connection by itself). The server connection is per thread,
// as a routine runs on the thread of its caller.
#pragma once

#include "platform/orx/sqlcli.h"

/* A connection option of the embedded ORX (SQLSetConnectOption): 1 while the statements and commits
   that follow write diagnostic rows (progress, errors) that other connections must see at once but
   whose way to the disk may wait for the end of the call or the next checkpoint; 0 goes back to syncing
   every commit. */
#define SQL_ATTR_ORX_DEFERRED_SYNC 31001
/* A connection option of the embedded ORX (SQLSetConnectOption, value 1): the statements that follow on
   this thread within the statement running now (a routine's steps within its CALL) wait for a locked
   database the whole busy timeout again, even where an earlier one of them waited it out already. The
   end of a call takes it, so that a call kept from its rows by a lock still writes its last one. */
#define SQL_ATTR_ORX_RENEW_BUSY_WAIT 31002

#ifdef __cplusplus
extern "C" {
#endif

//! Creates database name (a path when it holds '/', else $ORX_DB_DIR/<name>.db); 0 on success,
//! -1 when it exists or cannot be created, with the reason in message (zero-terminated, may be null).
int orxCreateDatabase(const char* name, char* message, int messageSize);
//! From now on an all-null SQLConnect on this thread joins caller's connection and transaction.
void orxSetServerConnection(SQLHDBC caller);
//! Ends the routine call of this thread: all-null SQLConnect fails again.
void orxClearServerConnection(void);
//! Watches the statements of the connection's database session while they run, on their own thread:
//! about every thousand steps of a statement due(context) is asked, and when it answers nonzero while
//! only queries run, look(context); a nonzero answer of look ends the running query with SQLSTATE
//! HY008. A statement that writes is never ended. due null clears the watch (only the connection that
//! set it clears it; disconnecting that connection clears it too). 0, or -1 for a connection not open.
int orxSetStatementWatch(SQLHDBC hdbc, int (*due)(void* context), int (*look)(void* context), void* context);
//! Runs query (a query of one value, such as a count) on a connection of its own to the connection's
//! database, which always reads the latest committed state and which a watch may use while the
//! connection's statements run: value is the first column of the first row (0 without a row). 0, or -1
//! when the query cannot run.
int orxWatchQuery(SQLHDBC hdbc, const char* query, long long* value);
//! Opens a connection of its own to the database of hdbc's session (its user and schema), through
//! which a watch may write rows while the session's statements run: each statement commits at once,
//! its commits are not synced one by one, and a write that meets the database locked by another unit
//! of work fails at once instead of waiting (that unit may be the caller's own, held by this very
//! thread). 0 with *writer set, or -1. Close it with orxCloseWatchWriter, before the environment of
//! hdbc is freed; it is no connection of that environment's.
int orxOpenWatchWriter(SQLHDBC hdbc, SQLHDBC* writer);
//! Closes a connection opened by orxOpenWatchWriter with its statements: 0, or -1 for none.
int orxCloseWatchWriter(SQLHDBC writer);
//! Keeps statements (count of them) that a routine could not make because another unit of work held
//! the database, to be made in a unit of work of their own on the database of hdbc's session at the
//! process's next chance: before the next CALL of any of its connections to that database that holds no
//! unit of work open, when such a connection is closed, and when the process ends normally. Met by a
//! lock again they stay kept; failing otherwise they are given up. Statements kept under the same key
//! for the same database replace the earlier ones; count 0 only drops them. 0, or -1.
int orxKeepPendingWrite(SQLHDBC hdbc, const char* key, const char* const* statements, int count);

#ifdef __cplusplus
}
#endif
