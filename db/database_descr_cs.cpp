// The counted connection of VEKORXDatabaseDescrCS: connect, terminate, commit, rollback, one-shot
// statements and the diagnostic-to-message mapping. Every step writes a trace line (message 2099,
// component 1); no line ever carries the password.
#include "db/database_descr_cs.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "common/message.h"
#include "common/number_text.h"
#include "db/table_descr.h"

namespace {

// Catalog message numbers of the connection.
constexpr long kMsgSqlDiagnostic = 2303;
constexpr long kMsgOutOfMemory = 1003;
constexpr long kMsgInvalidHandle = 1281;
constexpr long kMsgNoDiagnostic = 1282;
constexpr long kMsgDiagnosticFailed = 1283;
constexpr long kMsgUserUnknown = 222;
constexpr long kMsgTrace = 2099;
// The most statements a connection keeps prepared: a call writes rows to at most an error and a
// progress table (an INSERT each, the cancel check, the cancel row), so a few suffice; the least
// recently used goes first.
constexpr size_t kPreparedStatements = 8;

// The call-level interface declares its input texts as non-const, hence the cast. A null pointer
// stays null.
SQLCHAR* sqlText(const char* text) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text)); }

// The name of the process's effective user, or "" when it cannot be had.
std::string operatingSystemUser() {
  // The entry's strings lie in the local buffer, so the name is returned as a std::string, which
  // copies it before the buffer goes.
  struct passwd entry;
  struct passwd* found = nullptr;
  char buffer[512];
  // getpwuid_r also returns 0 when the user has no entry; only found tells the two cases apart.
  if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
      found->pw_name != nullptr)
    return found->pw_name;
  // Second choice when the user database gives no name: the login name of the session.
  char login[512];
  if (getlogin_r(login, sizeof login) == 0)
    return login;
  return "";
}

} // namespace

VEKORXDatabaseDescrCS::VEKORXDatabaseDescrCS() = default;

VEKORXDatabaseDescrCS::VEKORXDatabaseDescrCS(short& rc, std::istream& in)
    : VEKORXDatabaseDescr(rc, in) {}

VEKORXDatabaseDescrCS::VEKORXDatabaseDescrCS(short& rc, int serverConnection, const VEKString& dbName) {
  if (!dbName.empty())
    ivDbName = vekNewStr(dbName.c_str());
  // Reduced to 0 or 1, whatever non-zero value the caller passes.
  ivServerConnection = serverConnection != 0 ? 1 : 0;
  ivUseCount = 1;
  rc = 0;
}

VEKORXDatabaseDescrCS::VEKORXDatabaseDescrCS(short& rc, int serverConnection, const VEKString& dbName,
                                             const VEKString& userId, const VEKString& password)
    : VEKORXDatabaseDescrCS(rc, serverConnection, dbName) {
  // An empty user id or password is left unset rather than stored as "", because later code tells
  // the cases apart by a null pointer.
  if (!userId.empty())
    setDbUid(vekNewStr(userId.c_str()));
  if (!password.empty()) {
    // The unscrambled array belongs to this constructor, which deletes it after the call, so
    // setPassword must not keep the pointer.
    char* clear = vekUnscramblePassword(password.c_str());
    setPassword(clear);
    if (clear != nullptr) {
      std::memset(clear, 0, std::strlen(clear));
      delete[] clear;
    }
  }
  // The key contains the user id, so it can be built only after setDbUid.
  if (ivUserId != nullptr)
    buildHashKey();
}

VEKORXDatabaseDescrCS::~VEKORXDatabaseDescrCS() {
  // A connection left open would keep its locks and handles for the life of the process; its work
  // has no owner any more, so it is rolled back.
  if (ivHdbc != nullptr || ivHenv != nullptr) {
    // With the state at VEK_FAIL, closeConnection skips its commit and goes to the rollback. The
    // virtual rollback called from there resolves to this class, since the destructor of this
    // class is still running.
    ivState = VEK_FAIL;
    int failed = 0;
    closeConnection(failed);
  }
}

void VEKORXDatabaseDescrCS::trace(const char* text) const {
  VEKMsg::trace(VEK_COMP_DACC, 1, kMsgTrace, text);
}

// On a failure *out stays null and the half-built descriptor is deleted here, so the caller has
// nothing to release.
short VEKORXDatabaseDescrCS::create(std::istream& in, VEKORXDatabaseDescrCS** out) {
  if (out == nullptr)
    return -2;
  *out = nullptr;
  short rc = 0;
  VEKORXDatabaseDescrCS* descr = new VEKORXDatabaseDescrCS(rc, in);
  // Status 1 is accepted like 0, and the caller then gets 0.
  if (rc != 0 && rc != 1) {
    delete descr;
    return rc;
  }
  // Without a user id there is no key. The system's user is filled in before the key is built, so
  // a descriptor handed out here has both.
  if (descr->getHashKey() == nullptr) {
    std::string user = operatingSystemUser();
    if (user.empty()) {
      delete descr;
      return VEKMsg::exception(-2, VEK_COMP_DACC, kMsgUserUnknown, "ORX user unknown");
    }
    descr->setDbUid(vekNewStr(user.c_str()));
    descr->buildHashKey();
  }
  // The block constructor leaves the use count at 0; this makes the caller the first owner, and
  // drop takes the share back.
  descr->incrementUsage();
  *out = descr;
  return 0;
}

// Takes the pointer by reference and clears it even when other owners remain, so the caller cannot
// give up the same share twice through it. A null pointer is only traced.
short VEKORXDatabaseDescrCS::drop(VEKORXDatabaseDescrCS*& descr) {
  if (descr == nullptr) {
    VEKMsg::trace(VEK_COMP_DACC, 1, kMsgTrace, "Multiple drop of same.");
    return 0;
  }
  descr->decrementUsage();
  if (descr->isInUse()) {
    descr->trace("Connection is still in use.");
  } else {
    // An open connection is only reported here; the delete below runs the destructor, which rolls
    // back and releases the handles.
    if (descr->ivConnectCount != 0)
      descr->trace("Connection is still open.");
    descr->trace("Connection information is finally dropped.");
    delete descr;
  }
  descr = nullptr;
  return 0;
}

// Acquires environment, connection handle and session in that order, and on a failure releases
// what it has in reverse. Each path reads the diagnostic before freeing, because SQLError needs
// the handles, and leaves both members null.
int VEKORXDatabaseDescrCS::allocateAndConnect() {
  if (SQLAllocEnv(&ivHenv) != SQL_SUCCESS) {
    getSqlErrorMsg();
    trace("VEKORXDatabaseDescrCS::DbConnect SQLAllocEnv failed.");
    ivHenv = nullptr;
    return 0;
  }
  if (SQLAllocConnect(ivHenv, &ivHdbc) == SQL_ERROR) {
    getSqlErrorMsg();
    trace("VEKORXDatabaseDescrCS::DbConnect SQLAllocConnect failed.");
    ivHdbc = nullptr;
    SQLFreeEnv(ivHenv);
    ivHenv = nullptr;
    return 0;
  }
  // The user id is sent only together with a password; the server's own connection sends nothing.
  SQLCHAR* server = nullptr;
  SQLCHAR* user = nullptr;
  SQLCHAR* authentication = nullptr;
  // On the server's own connection all three arguments stay null, which joins the connection of
  // the calling routine.
  if (!ivServerConnection) {
    server = sqlText(ivDbName);
    if (ivPassword != nullptr) {
      user = sqlText(ivUserId);
      authentication = sqlText(ivPassword);
    }
  }
  SQLRETURN rc = SQLConnect(ivHdbc, server, SQL_NTS, user, SQL_NTS, authentication, SQL_NTS);
  // A connection made with a warning counts as made.
  if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
    getSqlErrorMsg();
    trace("VEKORXDatabaseDescrCS::DbConnect SQLConnect failed.");
    SQLFreeConnect(ivHdbc);
    ivHdbc = nullptr;
    SQLFreeEnv(ivHenv);
    ivHenv = nullptr;
    return 0;
  }
  return 1;
}

// Applies the options in table order and stops at the first failure, leaving the connection open
// for DbConnect to close. With autocommit off, work stays pending until commit or rollback; with
// cursor hold off, a commit closes open cursors.
int VEKORXDatabaseDescrCS::setConnectionOptions() {
  static const struct {
    SQLUSMALLINT option;
    SQLUINTEGER value;
    const char* failure;
  } options[] = {
      {SQL_TXN_ISOLATION, SQL_TXN_READ_UNCOMMITTED,
       "VEKORXDatabaseDescrCS::DbConnect SQLSetConnectOption SQL_TXN_ISOLATION failed."},
      {SQL_CURSOR_HOLD, SQL_CURSOR_HOLD_OFF,
       "VEKORXDatabaseDescrCS::DbConnect SQLSetConnectOption SQL_CURSOR_HOLD failed."},
      {SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF,
       "VEKORXDatabaseDescrCS::DbConnect SQLSetConnectOption SQL_AUTOCOMMIT failed."},
  };
  for (const auto& o : options) {
    SQLRETURN rc = SQLSetConnectOption(ivHdbc, o.option, o.value);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
      getSqlErrorMsg();
      trace(o.failure);
      return 0;
    }
  }
  return 1;
}

// Only the first call connects; later ones just raise the count. After three calls the count is 3,
// two DbTerminate calls bring it to 1, and the third one disconnects.
int VEKORXDatabaseDescrCS::DbConnect() {
  if (ivConnectCount > 0) {
    ++ivConnectCount;
    trace("VEKORXDatabaseDescrCS::DbConnect connection is shared.");
    return 1;
  }
  // Stays VEK_FAIL until everything is set up, so that closeConnection after a failed option rolls
  // back instead of committing.
  ivState = VEK_FAIL;
  if (!allocateAndConnect())
    return 0;
  if (!setConnectionOptions()) {
    int failed = 0;
    closeConnection(failed);
    return 0;
  }
  // Needs the open connection. Count and state are set after it, so a failed connect leaves the
  // count at 0 and the next DbConnect starts afresh.
  setDbProdRelease();
  ivConnectCount = 1;
  ivState = VEK_OK;
  trace("VEKORXDatabaseDescrCS::DbConnect connected.");
  return 1;
}

void VEKORXDatabaseDescrCS::dropPreparedStatements() {
  for (auto& kept : ivPrepared)
    SQLFreeStmt(kept.second, SQL_DROP);
  ivPrepared.clear();
}

// Ends the connection in a fixed order: statements, unit of work, session, connection handle,
// environment. An open unit of work would make SQLDisconnect fail, and a parent handle cannot go
// before what depends on it.
void VEKORXDatabaseDescrCS::closeConnection(int& failed) {
  dropPreparedStatements(); // a kept statement never outlives its connection
  // commit(0) does nothing but succeed on the server's own connection. A failed commit turns the
  // state to VEK_FAIL, so the rollback below is issued too.
  if (ivState == VEK_OK && !commit(0)) {
    trace("COMMIT in DbTerminate failed.");
    ivState = VEK_FAIL;
  }
  if (ivState == VEK_FAIL && !rollback())
    trace("ROLLBACK in DbTerminate failed.");
  if (ivHdbc != nullptr) {
    // Later steps run even when one fails, and the handle is set to null in any case, so neither
    // the destructor nor a new DbConnect works with the old one. Here failed reports the
    // disconnect and the two frees; a failed commit shows in ivState.
    if (SQLDisconnect(ivHdbc) != SQL_SUCCESS) {
      getSqlErrorMsg(nullptr);
      trace("VEKORXDatabaseDescrCS::DbTerminate SQLDisconnect failed.");
      failed = 1;
    }
    if (SQLFreeConnect(ivHdbc) != SQL_SUCCESS) {
      getSqlErrorMsg(nullptr);
      trace("VEKORXDatabaseDescrCS::DbTerminate SQLFreeConnect failed.");
      failed = 1;
    }
    ivHdbc = nullptr;
  }
  if (ivHenv != nullptr) {
    if (SQLFreeEnv(ivHenv) != SQL_SUCCESS) {
      getSqlErrorMsg(nullptr);
      trace("VEKORXDatabaseDescrCS::DbTerminate SQLFreeEnv failed.");
      failed = 1;
    }
    ivHenv = nullptr;
  }
}

// Counterpart of DbConnect. A call with no open connection succeeds, so a caller may pair it with
// a DbConnect that failed.
int VEKORXDatabaseDescrCS::DbTerminate() {
  if (ivConnectCount > 1) {
    --ivConnectCount;
    trace("VEKORXDatabaseDescrCS::DbTerminate connection is still shared.");
    return 1;
  }
  if (ivConnectCount <= 0) {
    // Nothing is open (a DbConnect failed or was never made): nothing to end.
    trace("VEKORXDatabaseDescrCS::DbTerminate no open connection.");
    return 1;
  }
  int failed = 0;
  closeConnection(failed);
  // The count is 1 at this point and becomes 0, also when a release step failed.
  --ivConnectCount;
  trace(ivState == VEK_FAIL ? "VEKORXDatabaseDescrCS::DbTerminate ended, ivState=VEK_FAIL."
                            : "VEKORXDatabaseDescrCS::DbTerminate ended.");
  return failed ? 0 : 1;
}

// On the server's own connection the unit of work belongs to the calling routine, so only a
// non-zero force commits there.
int VEKORXDatabaseDescrCS::commit(int force) {
  if (ivServerConnection && !force) {
    trace("VEKORXDatabaseDescrCS::commit left to the calling routine.");
    return 1;
  }
  SQLRETURN rc = SQLTransact(ivHenv, ivHdbc, SQL_COMMIT);
  if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
    getSqlErrorMsg();
    trace("VEKORXDatabaseDescrCS::commit SQLTransact COMMIT failed.");
    // Issued after the diagnostic was read, so that the commit's own error is the one raised. Its
    // result is ignored: the caller gets 0 either way.
    rollback();
    return 0;
  }
  trace("VEKORXDatabaseDescrCS::commit committed.");
  return 1;
}

int VEKORXDatabaseDescrCS::rollback() {
  if (ivServerConnection) {
    trace("VEKORXDatabaseDescrCS::rollback left to the calling routine.");
    return 1;
  }
  SQLRETURN rc = SQLTransact(ivHenv, ivHdbc, SQL_ROLLBACK);
  if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
    getSqlErrorMsg();
    trace("VEKORXDatabaseDescrCS::rollback SQLTransact ROLLBACK failed.");
    return 0;
  }
  trace("VEKORXDatabaseDescrCS::rollback rolled back.");
  return 1;
}

// Ownership of stmt depends on the result: on 1 it has been deleted here and must have come from
// new[]; on 0 it still belongs to the caller.
int VEKORXDatabaseDescrCS::executeStmt(char* stmt) {
  if (stmt == nullptr)
    return 0;
  SQLHSTMT hstmt = nullptr;
  if (SQLAllocStmt(ivHdbc, &hstmt) != SQL_SUCCESS) {
    getSqlErrorMsg();
    trace("VEKORXDatabaseDescrCS::executeStmt SQLAllocStmt failed.");
    return 0;
  }
  SQLRETURN rc = SQLExecDirect(hstmt, sqlText(stmt), SQL_NTS);
  if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
    // Read before the handle is dropped, since the diagnostic hangs on the statement.
    getSqlErrorMsg(hstmt);
    trace("VEKORXDatabaseDescrCS::executeStmt SQLExecDirect failed.");
    SQLFreeStmt(hstmt, SQL_DROP);
    return 0;
  }
  if (SQLFreeStmt(hstmt, SQL_DROP) != SQL_SUCCESS) {
    getSqlErrorMsg(hstmt);
    trace("VEKORXDatabaseDescrCS::executeStmt SQLFreeStmt failed.");
    return 0;
  }
  trace("VEKORXDatabaseDescrCS::executeStmt done.");
  delete[] stmt;
  return 1;
}

short VEKORXDatabaseDescrCS::getSqlErrorMsg() { return getSqlErrorMsg(nullptr, nullptr); }

short VEKORXDatabaseDescrCS::getSqlErrorMsg(SQLHSTMT hstmt) { return getSqlErrorMsg(hstmt, nullptr); }

// A given sqlstate must have room for 6 bytes, five characters and the terminator. It is cleared
// first, so when SQLError delivers no state the caller finds an empty string and not an old one.
short VEKORXDatabaseDescrCS::getSqlErrorMsg(SQLHSTMT hstmt, char* sqlstate) {
  char ownState[SQL_SQLSTATE_SIZE + 1] = {0};
  char* state = sqlstate != nullptr ? sqlstate : ownState;
  std::memset(state, 0, SQL_SQLSTATE_SIZE + 1);
  SQLCHAR text[SQL_MAX_MESSAGE_LENGTH + 1] = {0};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  // With a null statement handle the diagnostic comes from the connection.
  SQLRETURN rc = SQLError(ivHenv, ivHdbc, hstmt, reinterpret_cast<SQLCHAR*>(state), &native, text,
                          SQL_MAX_MESSAGE_LENGTH, &length);
  state[SQL_SQLSTATE_SIZE] = '\0';
  // A read ended for a cancel request did not fail: the run stops with its cancel message alone.
  if (rc == SQL_SUCCESS && std::strcmp(state, "HY008") == 0 && VEKMsg::readCancelled()) {
    trace("VEKORXDatabaseDescrCS::getSqlErrorMsg: the statement was ended for a cancel request.");
    return -2;
  }
  return reportSqlError(rc, state, reinterpret_cast<const char*>(text));
}

// Turns the result of SQLError itself, not of the call that failed, into a message.
short VEKORXDatabaseDescrCS::reportSqlError(SQLRETURN rc, const char* sqlstate, const char* text) {
  switch (rc) {
  case SQL_SUCCESS: {
    const char* state = sqlstate != nullptr ? sqlstate : "";
    // The database ran out of memory: the call says so as any allocation of its own that failed
    // does; the database's own words go to the trace.
    if (std::strcmp(state, "HY001") == 0) {
      VEKMsg::trace(VEK_COMP_DACC, kMsgSqlDiagnostic, state, text != nullptr ? text : "");
      return VEKMsg::exception(-2, VEK_COMP_DACC, kMsgOutOfMemory);
    }
    // These two states raise severity 1 and let the run go on; any other state, such as 42704,
    // raises -2.
    bool warning = std::strcmp(state, "01004") == 0 || std::strcmp(state, "01S01") == 0;
    return VEKMsg::exception(warning ? 1 : -2, VEK_COMP_DACC, kMsgSqlDiagnostic, state,
                             text != nullptr ? text : "");
  }
  case SQL_NO_DATA_FOUND:
    return VEKMsg::exception(-2, VEK_COMP_DACC, kMsgNoDiagnostic);
  case SQL_INVALID_HANDLE:
    return VEKMsg::exception(-2, VEK_COMP_DACC, kMsgInvalidHandle);
  case SQL_ERROR:
    return VEKMsg::exception(-2, VEK_COMP_DACC, kMsgDiagnosticFailed);
  default:
    return 0;
  }
}

// Both new buffers are allocated before the old texts are deleted, so an exception leaves the old
// ones in place. They start zeroed, so a failed SQLGetInfo yields an empty text.
int VEKORXDatabaseDescrCS::setDbProdRelease() {
  std::unique_ptr<char[]> name(new char[18]());
  std::unique_ptr<char[]> release(new char[11]());
  SQLSMALLINT length = 0;
  SQLGetInfo(ivHdbc, SQL_DBMS_NAME, name.get(), 18, &length);
  SQLGetInfo(ivHdbc, SQL_DBMS_VER, release.get(), 11, &length);
  // The name holds at most 17 characters and the release at most 10; the last byte is kept for the
  // terminator.
  name[17] = '\0';
  release[10] = '\0';
  delete[] ivDbmsName;
  delete[] ivDbmsVersion;
  ivDbmsName = name.release();
  ivDbmsVersion = release.release();
  return 1;
}

// Without memory this throws like any allocation of the call: a null description would read as a
// table that does not exist.
VEKORXTableDescr* VEKORXDatabaseDescrCS::newTableDescr() { return new VEKORXTableDescrCS(this); }

// Looks the text up among the kept statements and prepares it on a miss. The handle stays owned by
// this object: callers must not free it, and a later call with another text may drop it. A null
// result with raised still 0 means there is no open connection.
SQLHSTMT VEKORXDatabaseDescrCS::preparedStatement(const std::string& text, short& raised) {
  raised = 0;
  for (size_t i = 0; i < ivPrepared.size(); ++i) {
    // The whole text has to match, so callers reuse a statement only if they put values in as
    // parameters and not into the text.
    if (ivPrepared[i].first != text)
      continue;
    SQLHSTMT hstmt = ivPrepared[i].second;
    // Values bound for the previous row go; the caller binds this row's.
    SQLFreeStmt(hstmt, SQL_CLOSE);
    SQLFreeStmt(hstmt, SQL_RESET_PARAMS);
    // Moves the hit to the end, the place of the most recently used: from A, B, C a hit on A gives
    // B, C, A.
    std::rotate(ivPrepared.begin() + static_cast<std::ptrdiff_t>(i),
                ivPrepared.begin() + static_cast<std::ptrdiff_t>(i) + 1, ivPrepared.end());
    return hstmt;
  }
  if (ivHdbc == nullptr)
    return nullptr;
  SQLHSTMT hstmt = nullptr;
  if (SQLAllocStmt(ivHdbc, &hstmt) != SQL_SUCCESS) {
    raised = getSqlErrorMsg();
    trace("VEKORXDatabaseDescrCS::preparedStatement SQLAllocStmt failed.");
    return nullptr;
  }
  // Prepared before anything is evicted, so a statement that fails to prepare costs no kept one.
  SQLRETURN rc = SQLPrepare(hstmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS);
  if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
    raised = getSqlErrorMsg(hstmt);
    trace("VEKORXDatabaseDescrCS::preparedStatement SQLPrepare failed.");
    SQLFreeStmt(hstmt, SQL_DROP);
    return nullptr;
  }
  // The front entry is the least recently used. With 8 kept, a ninth text drops it, and the vector
  // never grows beyond 8.
  if (ivPrepared.size() >= kPreparedStatements) {
    SQLFreeStmt(ivPrepared.front().second, SQL_DROP);
    ivPrepared.erase(ivPrepared.begin());
  }
  ivPrepared.emplace_back(text, hstmt);
  return hstmt;
}

// For a statement that should not be used again; the next preparedStatement with its text prepares
// a new one.
void VEKORXDatabaseDescrCS::discardStatement(SQLHSTMT hstmt) {
  for (auto kept = ivPrepared.begin(); kept != ivPrepared.end(); ++kept) {
    if (kept->second == hstmt) {
      SQLFreeStmt(hstmt, SQL_DROP);
      ivPrepared.erase(kept);
      // Leaves at once, because the erase has made the iterator invalid.
      return;
    }
  }
}
