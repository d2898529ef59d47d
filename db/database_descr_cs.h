// The call-level-interface connection descriptor: owns the environment and connection handles of
// one ORX connection and counts its users. Handles are non-null exactly while the connection is
// open (connect count >= 1); only the last DbTerminate ends the unit of work and disconnects.
// The password lives in memory only and is never traced.
#pragma once

#include <istream>
#include <string>
#include <utility>
#include <vector>

#include "common/database_descr.h"
#include "common/string.h"
#include "platform/orx/sqlcli.h"

class VEKORXTableDescrCS;

class VEKORXDatabaseDescrCS : public VEKORXDatabaseDescr {
public:
  //! All fields initial, use count 0.
  VEKORXDatabaseDescrCS();
  //! Reads a connection block (see VEKORXDatabaseDescr); use count 0.
  VEKORXDatabaseDescrCS(short& rc, std::istream& in);
  //! A descriptor of dbName (not copied when empty); serverConnection != 0 joins the calling
  //! routine's own connection. Use count 1, rc 0.
  VEKORXDatabaseDescrCS(short& rc, int serverConnection, const VEKString& dbName);
  //! As above with a user id and a password given in scrambled form (unscrambled here).
  VEKORXDatabaseDescrCS(short& rc, int serverConnection, const VEKString& dbName,
                        const VEKString& userId, const VEKString& password);
  //! Rolls back and releases a connection that is still open, then frees the texts.
  ~VEKORXDatabaseDescrCS() override;

  //! Reads a connection block into a new descriptor with use count 1; without a user id the
  //! operating system's user is taken (message 222 and -2 when it cannot be had). 0 or the status.
  static short create(std::istream& in, VEKORXDatabaseDescrCS** out);
  //! Gives up one owner's share; the last one deletes the descriptor. descr becomes null; 0.
  static short drop(VEKORXDatabaseDescrCS*& descr);

  //! Opens the connection or joins the open one; 1 success, 0 failure (handles stay null).
  int DbConnect() override;
  //! Ends one DbConnect; the last commits or rolls back and disconnects; 1, or 0 on a failed call.
  int DbTerminate() override;
  //! Commits (on the server's own connection only when force != 0); a failed commit rolls back.
  int commit(int force) override;
  //! Rolls back (nothing on the server's own connection).
  int rollback() override;
  //! Runs a statement without result rows on a handle of its own; on success frees stmt (new[]).
  int executeStmt(char* stmt);
  //! Raises the connection's first pending diagnostic; the severity raised or 0.
  short getSqlErrorMsg() override;
  //! Raises the statement's (null: the connection's) first pending diagnostic.
  short getSqlErrorMsg(SQLHSTMT hstmt) override;
  //! As above, with the SQLSTATE left in sqlstate (6 bytes; null: a buffer of its own).
  short getSqlErrorMsg(SQLHSTMT hstmt, char* sqlstate);
  //! Raises the message that an SQLError result stands for; returns the severity raised or 0.
  static short reportSqlError(SQLRETURN rc, const char* sqlstate, const char* text);
  //! Reads the DBMS name (18 bytes) and release (11 bytes) from the server; 1.
  int setDbProdRelease();

  //! The environment handle; null while closed.
  SQLHENV getHenv() const override { return ivHenv; }
  //! The connection handle; null while closed.
  SQLHDBC getHdbc() const override { return ivHdbc; }
  //! A new table description on this connection (caller owns it); null when out of memory.
  VEKORXTableDescr* newTableDescr() override;
  //! A kept statement prepared with text (see VEKORXDatabaseDescr); null after a failure.
  SQLHSTMT preparedStatement(const std::string& text, short& raised) override;
  //! Drops a kept statement (a handle that is not kept is left alone).
  void discardStatement(SQLHSTMT hstmt) override;
  //! The user id the connection uses; null when none.
  const char* getUserId() const { return getDbUid(); }
  //! The "DBNAME USERID" key, upper-cased; null without a user id.
  const char* getKey() const { return getHashKey(); }
  //! 1 when a password is held (the password itself is never handed out).
  int hasPassword() const { return ivPassword != nullptr; }

  //! One more owner.
  void incrementUsage() { ++ivUseCount; }
  //! One owner less (never below 0).
  void decrementUsage() {
    if (ivUseCount > 0)
      --ivUseCount;
  }
  //! 1 while the use count is above 0.
  int isInUse() const { return ivUseCount > 0; }

private:
  void closeConnection(int& failed);
  void dropPreparedStatements();
  int allocateAndConnect();
  int setConnectionOptions();
  void trace(const char* text) const;

  SQLHENV ivHenv = nullptr; // environment handle, null while closed
  SQLHDBC ivHdbc = nullptr; // connection handle, null while closed
  short ivUseCount = 0;     // owners of this object
  // Prepared statements by text, the most recently used last; dropped before the disconnect.
  std::vector<std::pair<std::string, SQLHSTMT>> ivPrepared;
};
