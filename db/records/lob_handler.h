// The large-object transfer: one whole value (a stored model or a task document) moved between a
// table row, named by table, value column, key column and key, and memory or a file. Every call
// checks the table and both columns against the catalog first; names reach SQL only as delimited
// identifiers and the key only as a bound parameter. Values move in pieces of 512 bytes.
#pragma once

#include <string>

#include "common/string.h"
#include "common/mem_data.h"
#include "common/result_type.h"
#include "platform/orx/sqlcli.h"

class VEKORXDatabaseDescrCS;
class VEKORXTableDescrCS;

class VEKDBLobHandler {
public:
  //! Works on db (not owned), which must stay alive while the handler is used.
  explicit VEKDBLobHandler(VEKORXDatabaseDescrCS* db) : ivDbDescr(db) {}

  //! Fetches the value under lobId into the file (overwritten when it exists). structType != 0
  //! reads a structured column's content through its XMLDATA method. 0, or the error status.
  short readLOBIntoFile(VEKString tableName, VEKString lobColName, VEKString lobIdColName, VEKString lobId,
                        VEKString fileName, int structType);
  //! Fetches the value into a new block (new[]; the caller frees it) with one zero byte after the
  //! data; buffer's previous content is overwritten, not freed. A null value is an error (2361).
  short readLOBIntoBuffer(VEKString tableName, VEKString lobColName, VEKString lobIdColName, VEKString lobId,
                          VEKDMemData* buffer, int structType);
  //! Stores the file's content under lobId; an existing value is replaced only when overwrite is set.
  short writeLOBFromFile(VEKString tableName, VEKString lobColName, VEKString lobIdColName, VEKString lobId,
                         int overwrite, VEKString fileName, VEK_ResultType type);
  //! Stores buffer's length bytes under lobId; an existing value is replaced only when overwrite is
  //! set. A failed replacement leaves the unit of work to be rolled back, so the old value stays.
  short writeLOBFromBuffer(VEKString tableName, VEKString lobColName, VEKString lobIdColName, VEKString lobId,
                           int overwrite, VEKDMemData* buffer, VEK_ResultType type);

private:
  struct Call;
  VEKDBLobHandler() = default;

  int checkColumns(const char* names, int count, VEKString lobColName, VEKString lobIdColName,
                   VEKString tableName);
  short checkTable(VEKString tableName, VEKString lobColName, VEKString lobIdColName, VEK_ResultType type,
                   VEKORXTableDescrCS*& descr);
  short checkLobExistence(VEKORXTableDescrCS* descr, SQLHSTMT hstmt, VEKString tableName, VEKString lobIdColName,
                          VEKString lobId, int& exists);
  //! Stores the value: as a new row of key and value, or when the row exists into its value column only.
  short storeLobFromBuffer(VEKORXTableDescrCS* descr, SQLHSTMT hstmt, VEKString tableName, VEKString lobColName,
                           VEKString lobIdColName, VEKString lobId, VEKDMemData* buffer, int exists);
  short storeLobFromFile(VEKORXTableDescrCS* descr, SQLHSTMT hstmt, VEKString tableName, VEKString lobColName,
                         VEKString lobIdColName, VEKString lobId, VEKString fileName, int exists);

  short read(VEKString tableName, VEKString lobColName, VEKString lobIdColName, VEKString lobId,
             const VEKString* fileName, VEKDMemData* buffer, int structType);
  short write(VEKString tableName, VEKString lobColName, VEKString lobIdColName, VEKString lobId, int overwrite,
              const VEKString* fileName, VEKDMemData* buffer, VEK_ResultType type);
  short begin(Call& call, VEKString tableName, VEKString lobColName, VEKString lobIdColName, VEK_ResultType type);
  short prepareWithKey(VEKORXTableDescrCS* descr, SQLHSTMT hstmt, const std::string& text, const VEKString& lobId,
                       SQLUSMALLINT keyMarker = 1);
  short bindKey(VEKORXTableDescrCS* descr, SQLHSTMT hstmt, const VEKString& lobId, SQLUSMALLINT marker = 1);
  short report(SQLHSTMT hstmt);

  VEKORXDatabaseDescrCS* ivDbDescr = nullptr;
};
