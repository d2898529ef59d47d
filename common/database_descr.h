// The connection descriptor and the table description as the common runtime sees them: abstract
// bases that the database layer (db/) implements, so that the message facility can write its error
// and progress rows without depending on that layer. Every char* text handed over or returned is
// allocated with new[] and freed with delete[] by its owner. Handles are the pointer-sized handles
// of the call-level interface; "1 success, 0 failure" is the rule of every int result below.
#pragma once

#include <istream>
#include <string>

#include "common/record_state.h"
#include "common/string.h"
#include "platform/orx/sqlcli.h"

class VEKORXTableDescr;

//! One ORX database: names, server texts and the counted connection. Not copyable.
class VEKORXDatabaseDescr {
public:
  //! All fields initial: no names, connect count 0, state VEK_OK.
  VEKORXDatabaseDescr();
  //! Reads a connection block ("dbname" ... "end-of-database-setting"); rc 0, or -2 (message
  //! 2001) when a required keyword is not where it must be. The password is held unscrambled.
  VEKORXDatabaseDescr(short& rc, std::istream& in);
  //! Frees every text (the password is wiped first); does not disconnect.
  virtual ~VEKORXDatabaseDescr();
  VEKORXDatabaseDescr(const VEKORXDatabaseDescr&) = delete;
  VEKORXDatabaseDescr& operator=(const VEKORXDatabaseDescr&) = delete;

  //! Opens the connection, or joins the open one (counted); 1 success, 0 failure.
  virtual int DbConnect() = 0;
  //! Ends one DbConnect; the last one commits (or rolls back when ivState is VEK_FAIL) and
  //! disconnects; 1 success, 0 failure.
  virtual int DbTerminate() = 0;
  //! The environment handle; null while closed.
  virtual SQLHENV getHenv() const = 0;
  //! The connection handle on which statements are allocated; null while closed.
  virtual SQLHDBC getHdbc() const = 0;
  //! Commits; on the server's own connection only when force is non-zero. On failure rolls back.
  virtual int commit(int force) = 0;
  //! Rolls back; does nothing on the server's own connection.
  virtual int rollback() = 0;
  //! Raises the connection's first pending diagnostic (message 2303, 1281, 1282 or 1283,
  //! component 1); returns the severity raised (1 or -2), 0 when nothing was raised.
  virtual short getSqlErrorMsg() = 0;
  //! As getSqlErrorMsg() for the first pending diagnostic of a statement.
  virtual short getSqlErrorMsg(SQLHSTMT hstmt) = 0;
  //! A new table description bound to this connection (no schema, table or columns); owned by
  //! the caller, deleted through VEKORXTableDescr's virtual destructor; throws std::bad_alloc when
  //! out of memory.
  virtual VEKORXTableDescr* newTableDescr() = 0;
  //! A statement handle with text prepared on this connection. Statements written again and again
  //! (the rows of the error and progress tables) are kept by text and prepared once while the
  //! connection is open; the caller binds, executes and closes (SQL_CLOSE) it but never drops
  //! it: the connection does, before it disconnects. Null after a diagnostic was kept on the
  //! connection or on the statement (then dropped); raised is the severity of the diagnostic
  //! raised then (as getSqlErrorMsg), 0 when nothing was raised.
  virtual SQLHSTMT preparedStatement(const std::string& text, short& raised) = 0;
  //! Drops a kept statement, after a failure left it in a state not worth reusing.
  virtual void discardStatement(SQLHSTMT hstmt) = 0;

  //! The database name; null when none was given.
  char* getDbServer() const { return ivDbName; }
  //! The DBMS name the server reported at connect time; null before the first connect.
  const char* getDbmsName() const { return ivDbmsName; }
  //! The DBMS release text ("VV.RR.MMMM") the server reported; null before the first connect.
  const char* getDbmsVersion() const { return ivDbmsVersion; }
  //! 1 when this is the database server's own connection of the calling routine.
  int isServerConnection() const { return ivServerConnection; }
  //! Number of DbConnect calls not yet matched by DbTerminate.
  short getConnectCount() const { return ivConnectCount; }

  //! VEK_OK while the work is sound; an owner that discards its work sets VEK_FAIL before the
  //! last DbTerminate, which then rolls back.
  int ivState = VEK_OK;

protected:
  //! The user id; null when none.
  char* getDbUid() const { return ivUserId; }
  //! Replaces the user id by uid (new[]; ownership passes); the hash key is not rebuilt.
  void setDbUid(char* uid);
  //! Database name, one blank, user id, upper-cased; null without a user id.
  char* getHashKey() const { return ivHashKey; }
  //! Builds the hash key from the database name and the user id (removes it without a user id).
  void buildHashKey();
  //! Replaces the password by a copy of the clear text (null or empty: no password).
  void setPassword(const char* clear);

  int ivServerConnection = 0;    //!< 1: the server's own connection of the calling routine
  char* ivDbName = nullptr;      //!< database name (alias)
  char* ivDbmsName = nullptr;    //!< DBMS name, 18-byte buffer
  char* ivDbmsVersion = nullptr; //!< DBMS release text, 11-byte buffer
  short ivConnectCount = 0;      //!< DbConnect calls not yet matched by DbTerminate
  char* ivUserId = nullptr;      //!< user id
  char* ivPassword = nullptr;    //!< password in clear text, memory only; never traced
  char* ivHashKey = nullptr;     //!< "DBNAME USERID" upper-cased; exists exactly with ivUserId
};

//! One table or view of a connection: schema, table and column list, catalog reads and the
//! DELETE statement. Owners delete it through this class (the destructor is virtual).
class VEKORXTableDescr {
public:
  //! Frees schema, table and the column list.
  virtual ~VEKORXTableDescr() = default;

  //! Stores the schema (new[]; ownership passes, null allowed) and frees the previous one.
  virtual void setSchema(char* schema) = 0;
  //! Stores the table name (new[]; ownership passes, null allowed) and frees the previous one.
  virtual void setTable(char* table) = 0;
  //! The schema; null when none is set.
  virtual const char* getSchema() const = 0;
  //! The table name; null when none is set.
  virtual const char* getTable() const = 0;
  //! Replaces the column list by an empty one with room for max(2, count) columns.
  virtual int initColumns(int count) = 0;
  //! Without a schema, sets it to the connection's user id, else to the server's user name
  //! upper-cased; 0 (diagnostic raised) when that cannot be read.
  virtual int getCurrentUser() = 0;
  //! exists = 1 when the catalog lists a column of the table, else 0; 0 when the catalog fails.
  virtual int tableExists(int& exists) = 0;
  //! count = the number of the table's columns in the catalog; 0 on failure.
  virtual int getNumberOfColumns(int& count) = 0;
  //! Fills count slots of 129 bytes with the column names in column order (message 2305 and 0
  //! when the table has fewer columns).
  virtual int getAllColumnNames(char* names, int count) = 0;
  //! Reads one column's catalog definition and appends it to the column list (message 2308 and 0
  //! when the catalog does not have it). The column list must exist (initColumns).
  virtual int addColumn(const char* column) = 0;
  //! Type name (trailing blanks removed) of the last column in the list; "" without columns.
  virtual const char* getLastColumnTypeName() const = 0;
  //! Length of the last column in the list at full width (a CLOB(1M) gives 1048576, never a
  //! wrapped 16-bit value); 0 without columns.
  virtual long getLastColumnLength() const = 0;
  //! *statement = new[] text "DELETE FROM <schema>.<table> [ WHERE <condition>]" with quoted
  //! identifiers; 0 (nothing built) without a column list or without statement.
  virtual int buildDeleteStmt(char** statement, const char* condition) = 0;
};

//! Splits at the first '.': schema before it, table after it; without '.', schema "" and the whole
//! name as table.
void vekSplitQualifiedName(VEKString name, VEKString& schema, VEKString& table);
//! The same with pointers; a null pointer is skipped.
void vekSplitQualifiedName(VEKString name, VEKString* schema, VEKString* table);
//! The name as a delimited identifier: trailing blanks removed, every '"' doubled, enclosed in '"'.
VEKString vekQuoteIdentifier(VEKString name);
//! The text without trailing blanks and with every '\'' doubled, for use inside an SQL literal.
void vekEscapeSqlText(VEKString* result, VEKString text);
//! The text without leading and trailing blanks.
VEKString vekStripBlanks(VEKString text);
