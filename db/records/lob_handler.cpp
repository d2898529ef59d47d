// The large-object transfer. Each public call is one connection use with its own table description
// and one statement handle, all released on every path (the Call object below). Reads take the
// value with SQLGetData in 512-byte pieces into one block sized from the first piece's total
// length; writes send it with SQLPutData in 512-byte pieces (data at execution). A model the database
// refuses as longer than its column's type is named as such, with the vekdbsetup option that sizes the type.
#include "db/records/lob_handler.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "common/database_descr.h"
#include "common/message.h"
#include "common/number_text.h"
#include "db/database_descr_cs.h"
#include "db/table_descr.h"

namespace {

constexpr long kMsgLobTrace = 2099;
constexpr long kMsgNoRow = 2355;
constexpr long kMsgOneColumnMissing = 2356;
constexpr long kMsgColumnsMissing = 2357;
constexpr long kMsgNotLobType = 2358;
constexpr long kMsgLobNoTable = 2359;
constexpr long kMsgWrongModelType = 2360;
constexpr long kMsgNullValue = 2361;
constexpr long kMsgModelTooLong = 2363;
constexpr long kMsgSqlDiagnostic = 2303;
constexpr int kNameSlot = 129;
constexpr SQLINTEGER kPiece = 512;

// Trace levels: 1 entry, statements and end; 2 parameters and return codes; 3 the missing row.
void trace(long level, const std::string& text) { VEKMsg::trace(VEK_COMP_DACC, level, kMsgLobTrace, text.c_str()); }

void traceRc(const char* call, SQLRETURN rc) { trace(2, std::string(call) + " rc = " + std::to_string(rc)); }

bool lobSucceeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

SQLCHAR* sqlText(const std::string& text) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())); }

std::string quoted(const VEKString& name) { return vekQuoteIdentifier(name).c_str(); }

// The table reference: "schema"."table", or "table" alone when the name has no schema part.
std::string tableReference(const VEKString& tableName) {
  VEKString schema;
  VEKString table;
  vekSplitQualifiedName(tableName, schema, table);
  if (schema.empty())
    return quoted(table);
  return quoted(schema) + "." + quoted(table);
}

// The structured type a model kind needs in its column, or null for kinds without one.
const char* requiredTypeName(VEK_ResultType type) {
  switch (type) {
  case VEK_RT_ASSOCIATION_RULES: return "DM_RULEMODEL";
  case VEK_RT_TREE_CLASSIFICATION: return "DM_CLASMODEL";
  case VEK_RT_TREE_CLASSIFICATION_TEST: return "DM_CLASTESTRESULT";
  case VEK_RT_DEMOGRAPHIC_CLUSTERING: return "DM_CLUSTERINGMODEL";
  default: return nullptr;
  }
}

VEKORXColumnDescr* columnAt(VEKORXTableDescrCS* descr, long i) {
  return descr->getColumns() != nullptr ? descr->getColumns()->get(i) : nullptr;
}

// The vekdbsetup option that sets the length of a model type, or null for a type that no option sizes.
const char* sizeOption(const VEKString& distinctType) {
  static const struct {
    const char* type;
    const char* option;
  } options[] = {{"DM_CLASMODEL", "ClasModelSize"},
                 {"DM_CLUSTERINGMODEL", "ClusModelSize"},
                 {"DM_REGRESSIONMODEL", "RegModelSize"},
                 {"DM_RULEMODEL", "RuleModelSize"}};
  for (const auto& entry : options)
    if (distinctType.compare(VEKString(entry.type)) == 0)
      return entry.option;
  return nullptr;
}

// A store the database refused because the value is longer than its model column holds: the message
// that follows the database's own names the option to raise at its start, where the cut message text of
// a routine still holds it. Any other failure keeps its status and message.
short reportTooLong(const VEKORXColumnDescr* column, const VEKString& tableName, long length, short status) {
  const char* option = column != nullptr ? sizeOption(column->ivDistinctType) : nullptr;
  if (option == nullptr || column->ivLength <= 0 || length <= column->ivLength ||
      VEKMsg::getLastMessageNumber() != kMsgSqlDiagnostic ||
      VEKMsg::getLastMessageArg1().compare(VEKString("22001")) != 0)
    return status;
  const std::string bytes = std::to_string(length);
  const std::string limit = std::to_string(column->ivLength);
  return VEKMsg::exception(-2, VEK_COMP_DACC, kMsgModelTooLong, option, bytes.c_str(), limit.c_str(),
                           column->ivName.c_str(), tableName.c_str());
}

} // namespace

// One public call: its connection use, table description and statement handle, released in
// reverse order on every path.
struct VEKDBLobHandler::Call {
  explicit Call(VEKORXDatabaseDescrCS* db) : db(db) {}
  ~Call() {
    // Memory may have run out when the call ends: a trace line that cannot be made is left out,
    // never thrown out of the destructor.
    const VEKBestEffortTrace bestEffort;
    if (hstmt != nullptr) {
      SQLFreeStmt(hstmt, SQL_CLOSE);
      SQLFreeHandle(SQL_HANDLE_STMT, hstmt);
    }
    delete descr;
    if (connected)
      db->DbTerminate();
  }
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  // A statement handle on the connection; 0, or the diagnostic's status.
  short allocate() {
    SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, db->getHdbc(), &hstmt);
    traceRc("SQLAllocHandle", rc);
    if (lobSucceeded(rc))
      return 0;
    hstmt = nullptr;
    short status = db->getSqlErrorMsg(nullptr);
    return status < 0 ? status : -2;
  }

  VEKORXDatabaseDescrCS* db;
  int connected = 0;
  VEKORXTableDescrCS* descr = nullptr;
  SQLHSTMT hstmt = nullptr;
};

short VEKDBLobHandler::report(SQLHSTMT hstmt) {
  // A call that failed with only a warning pending still failed: nothing was read or written.
  short status = ivDbDescr->getSqlErrorMsg(hstmt);
  return status < 0 ? status : -2;
}

int VEKDBLobHandler::checkColumns(const char* names, int count, VEKString lobColName, VEKString lobIdColName,
                                  VEKString tableName) {
  bool lobSeen = false;
  bool idSeen = false;
  for (int i = 0; i < count && !(lobSeen && idSeen); ++i) {
    VEKString name(names + static_cast<size_t>(i) * kNameSlot);
    lobSeen = lobSeen || name.compare(lobColName) == 0;
    idSeen = idSeen || name.compare(lobIdColName) == 0;
  }
  if (lobSeen && idSeen)
    return 1;
  if (lobSeen)
    VEKMsg::exception(-2, VEK_COMP_DACC, kMsgOneColumnMissing, lobIdColName.c_str(), tableName.c_str());
  else if (idSeen)
    VEKMsg::exception(-2, VEK_COMP_DACC, kMsgOneColumnMissing, lobColName.c_str(), tableName.c_str());
  else
    VEKMsg::exception(-2, VEK_COMP_DACC, kMsgColumnsMissing, lobColName.c_str(), lobIdColName.c_str(),
                      tableName.c_str());
  return 0;
}

short VEKDBLobHandler::checkTable(VEKString tableName, VEKString lobColName, VEKString lobIdColName,
                                  VEK_ResultType type, VEKORXTableDescrCS*& descr) {
  descr = new VEKORXTableDescrCS(ivDbDescr);
  VEKString schema;
  VEKString table;
  vekSplitQualifiedName(tableName, schema, table);
  if (!schema.empty())
    descr->setSchema(vekNewStr(schema.c_str()));
  descr->setTable(vekNewStr(table.c_str()));
  if (schema.empty() && !descr->getCurrentUser())
    return -2;
  // A catalog that cannot be read (memory that ran out, a database that fails) has said why: that is
  // the failure, not a table that is missing.
  int exists = 0;
  if (!descr->tableExists(exists))
    return -2;
  if (!exists)
    return VEKMsg::exception(-2, VEK_COMP_DACC, kMsgLobNoTable, tableName.c_str());
  int count = 0;
  if (!descr->getNumberOfColumns(count))
    return -2;
  std::string names(static_cast<size_t>(std::max(count, 0)) * kNameSlot + 1, '\0');
  if (count > 0 && !descr->getAllColumnNames(&names[0], count))
    return -2;
  if (!checkColumns(names.c_str(), count, lobColName, lobIdColName, tableName))
    return -2;
  if (!descr->initColumns(2) || !descr->addColumn(lobColName.c_str()))
    return -2;
  const VEKORXColumnDescr* value = columnAt(descr, 0);
  if (value->ivTypeName.compare(VEKString("BLOB")) != 0 && value->ivTypeName.compare(VEKString("STRUCT")) != 0)
    return VEKMsg::exception(-2, VEK_COMP_DACC, kMsgNotLobType, lobColName.c_str(), tableName.c_str());
  if (const char* required = requiredTypeName(type);
      required != nullptr && value->ivDistinctType.compare(VEKString(required)) != 0)
    return VEKMsg::exception(-2, VEK_COMP_DACC, kMsgWrongModelType, lobColName.c_str(), tableName.c_str(), required);
  if (!descr->addColumn(lobIdColName.c_str()))
    return -2;
  // Only the SQL type code matters here: the key is bound with it.
  columnAt(descr, 1)->checkType(0);
  return 0;
}

short VEKDBLobHandler::bindKey(VEKORXTableDescrCS* descr, SQLHSTMT hstmt, const VEKString& lobId,
                                SQLUSMALLINT marker) {
  const VEKORXColumnDescr* key = columnAt(descr, 1);
  // The column size travels as a 16-bit length, sign-extended.
  auto size = static_cast<SQLUINTEGER>(static_cast<long>(static_cast<short>(key->ivLength)));
  SQLRETURN rc = SQLBindParameter(hstmt, marker, SQL_PARAM_INPUT, SQL_C_CHAR, key->ivSqlType, size, key->ivScale,
                                  const_cast<char*>(lobId.c_str()), static_cast<SQLINTEGER>(lobId.length()), nullptr);
  traceRc("SQLBindParameter(key)", rc);
  return lobSucceeded(rc) ? 0 : report(hstmt);
}

short VEKDBLobHandler::prepareWithKey(VEKORXTableDescrCS* descr, SQLHSTMT hstmt, const std::string& text,
                                      const VEKString& lobId, SQLUSMALLINT keyMarker) {
  trace(1, text);
  SQLRETURN rc = SQLPrepare(hstmt, sqlText(text), SQL_NTS);
  traceRc("SQLPrepare", rc);
  if (!lobSucceeded(rc))
    return report(hstmt);
  return bindKey(descr, hstmt, lobId, keyMarker);
}

short VEKDBLobHandler::checkLobExistence(VEKORXTableDescrCS* descr, SQLHSTMT hstmt, VEKString tableName,
                                         VEKString lobIdColName, VEKString lobId, int& exists) {
  // FOR UPDATE: the look-up holds the write lock of the unit of work that then stores the value, so
  // that another connection storing the same key waits for this one and then finds its row: look-up
  // and store are one step, never two rows and never a failure on a unique key.
  std::string text = "SELECT " + quoted(lobIdColName) + " FROM " + tableReference(tableName) + " WHERE " +
                     quoted(lobIdColName) + " = ? FOR UPDATE";
  if (short status = prepareWithKey(descr, hstmt, text, lobId); status != 0)
    return status;
  SQLRETURN rc = SQLExecute(hstmt);
  traceRc("SQLExecute", rc);
  if (!lobSucceeded(rc))
    return report(hstmt);
  rc = SQLFetch(hstmt);
  traceRc("SQLFetch", rc);
  if (rc == SQL_NO_DATA_FOUND) {
    exists = 0;
    return 0;
  }
  if (!lobSucceeded(rc))
    return report(hstmt);
  exists = 1;
  return 0;
}

namespace {

// The statement that stores the value: a new row of key and value, or in the existing row the value
// column only (the row's other columns belong to the user).
std::string storeText(const VEKString& tableName, const VEKString& lobColName, const VEKString& lobIdColName,
                      int exists) {
  if (exists)
    return "UPDATE " + tableReference(tableName) + " SET " + quoted(lobColName) + " = ? WHERE " +
           quoted(lobIdColName) + " = ?";
  return "INSERT INTO " + tableReference(tableName) + " ( " + quoted(lobIdColName) + "," + quoted(lobColName) +
         " ) VALUES ( ?, ? )";
}

} // namespace

short VEKDBLobHandler::storeLobFromBuffer(VEKORXTableDescrCS* descr, SQLHSTMT hstmt, VEKString tableName,
                                           VEKString lobColName, VEKString lobIdColName, VEKString lobId,
                                          VEKDMemData* buffer, int exists) {
  std::string text = storeText(tableName, lobColName, lobIdColName, exists);
  const SQLUSMALLINT valueMarker = exists ? 1 : 2;
  if (short status = prepareWithKey(descr, hstmt, text, lobId, exists ? 2 : 1); status != 0)
    return status;
  static char token = 0; // only handed back by SQLParamData
  SQLINTEGER atExecution = SQL_DATA_AT_EXEC;
  SQLRETURN rc = SQLBindParameter(hstmt, valueMarker, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_BLOB, kPiece, 0, &token, kPiece, &atExecution);
  if (!lobSucceeded(rc))
    return report(hstmt);
  rc = SQLExecute(hstmt);
  traceRc("SQLExecute", rc);
  if (rc == SQL_SUCCESS)
    return 0;
  if (rc != SQL_NEED_DATA)
    return report(hstmt);
  SQLPOINTER handedBack = nullptr;
  rc = SQLParamData(hstmt, &handedBack);
  if (rc == SQL_SUCCESS)
    return 0;
  if (rc != SQL_NEED_DATA)
    return report(hstmt);
  const long length = buffer->length;
  for (long offset = 0; offset < length; offset += kPiece) {
    rc = SQLPutData(hstmt, buffer->data + offset, static_cast<SQLINTEGER>(std::min<long>(kPiece, length - offset)));
    if (rc != SQL_SUCCESS)
      return report(hstmt);
  }
  rc = SQLParamData(hstmt, &handedBack);
  traceRc("SQLParamData", rc);
  return rc == SQL_SUCCESS ? 0 : report(hstmt);
}

short VEKDBLobHandler::storeLobFromFile(VEKORXTableDescrCS* descr, SQLHSTMT hstmt, VEKString tableName,
                                         VEKString lobColName, VEKString lobIdColName, VEKString lobId,
                                        VEKString fileName, int exists) {
  std::string text = storeText(tableName, lobColName, lobIdColName, exists);
  const SQLUSMALLINT valueMarker = exists ? 1 : 2;
  if (short status = prepareWithKey(descr, hstmt, text, lobId, exists ? 2 : 1); status != 0)
    return status;
  auto nameLength = static_cast<SQLSMALLINT>(fileName.length());
  SQLUINTEGER option = SQL_FILE_READ;
  SQLINTEGER indicator = 0;
  SQLRETURN rc = SQLBindFileToParam(hstmt, valueMarker, SQL_BLOB, reinterpret_cast<SQLCHAR*>(const_cast<char*>(fileName.c_str())),
                          &nameLength, &option, nameLength, &indicator);
  if (!lobSucceeded(rc))
    return report(hstmt);
  rc = SQLExecute(hstmt);
  traceRc("SQLExecute", rc);
  return lobSucceeded(rc) ? 0 : report(hstmt);
}

short VEKDBLobHandler::begin(Call& call, VEKString tableName, VEKString lobColName, VEKString lobIdColName,
                             VEK_ResultType type) {
  if (ivDbDescr == nullptr || !ivDbDescr->DbConnect())
    return -2;
  call.connected = 1;
  short status = checkTable(tableName, lobColName, lobIdColName, type, call.descr);
  if (status < 0)
    return status;
  return call.allocate();
}

short VEKDBLobHandler::read(VEKString tableName, VEKString lobColName, VEKString lobIdColName, VEKString lobId,
                            const VEKString* fileName, VEKDMemData* buffer, int structType) {
  trace(1, "VEKDBLobHandler read begin.");
  trace(2, std::string("table ") + tableName.c_str() + ", column " + lobColName.c_str() + ", key column " +
               lobIdColName.c_str() + ", key " + lobId.c_str());
  Call call(ivDbDescr);
  short status = begin(call, tableName, lobColName, lobIdColName, VEK_RT_NONE);
  if (status != 0)
    return status;
  SQLHSTMT h = call.hstmt;
  std::string text = "SELECT " + quoted(lobColName) + (structType ? "..XMLDATA()" : "") + " FROM " +
                     tableReference(tableName) + " WHERE " + quoted(lobIdColName) + " = ?";
  if (short prepared = prepareWithKey(call.descr, h, text, lobId); prepared != 0)
    return prepared;
  auto nameLength = static_cast<SQLSMALLINT>(fileName != nullptr ? fileName->length() : 0);
  SQLUINTEGER option = SQL_FILE_OVERWRITE;
  SQLINTEGER indicator = 0;
  if (fileName != nullptr &&
      !lobSucceeded(SQLBindFileToCol(h, 1, reinterpret_cast<SQLCHAR*>(const_cast<char*>(fileName->c_str())),
                                  &nameLength, &option, nameLength, nullptr, &indicator)))
    return report(h);
  SQLRETURN rc = SQLExecute(h);
  traceRc("SQLExecute", rc);
  if (!lobSucceeded(rc))
    return report(h);
  rc = SQLFetch(h);
  traceRc("SQLFetch", rc);
  auto noRow = [&]() {
    trace(3, std::string("No row with key ") + lobId.c_str());
    return VEKMsg::exception(-2, VEK_COMP_DACC, kMsgNoRow, lobId.c_str(), tableName.c_str(), lobColName.c_str());
  };
  if (rc == SQL_NO_DATA_FOUND)
    return noRow();
  if (!lobSucceeded(rc))
    return report(h);
  if (buffer != nullptr) {
    char piece[kPiece];
    SQLINTEGER length = 0;
    rc = SQLGetData(h, 1, SQL_C_BINARY, piece, kPiece, &length);
    traceRc("SQLGetData", rc);
    if (rc == SQL_NO_DATA_FOUND)
      return noRow();
    if (!lobSucceeded(rc))
      return report(h);
    if (length == SQL_NULL_DATA || length < 0)
      return VEKMsg::exception(-2, VEK_COMP_DACC, kMsgNullValue, lobId.c_str(), tableName.c_str(),
                               lobColName.c_str());
    const long total = length;
    // The caller gets the block only when it is whole: a failed read (or one that memory ends)
    // leaves nothing for it to free.
    std::unique_ptr<char[]> block(new char[static_cast<size_t>(total) + 1]);
    block[total] = '\0';
    for (long offset = 0; lobSucceeded(rc); offset += kPiece) {
      // Never beyond the block, whatever the lengths reported.
      long bytes = std::min<long>({static_cast<long>(length), kPiece, total - offset});
      if (bytes > 0)
        std::memcpy(block.get() + offset, piece, static_cast<size_t>(bytes));
      rc = SQLGetData(h, 1, SQL_C_BINARY, piece, kPiece, &length);
    }
    if (rc != SQL_NO_DATA_FOUND)
      return report(h);
    buffer->data = block.release();
    buffer->length = total;
    buffer->flag = 0;
  }
  trace(1, "VEKDBLobHandler read end.");
  return status;
}

short VEKDBLobHandler::write(VEKString tableName, VEKString lobColName, VEKString lobIdColName, VEKString lobId,
                             int overwrite, const VEKString* fileName, VEKDMemData* buffer, VEK_ResultType type) {
  trace(1, "VEKDBLobHandler write begin.");
  trace(2, std::string("table ") + tableName.c_str() + ", column " + lobColName.c_str() + ", key column " +
               lobIdColName.c_str() + ", key " + lobId.c_str() + ", overwrite " + std::to_string(overwrite) +
               ", kind " + std::to_string(type));
  int exists = 1;
  Call call(ivDbDescr);
  short status = begin(call, tableName, lobColName, lobIdColName, type);
  if (status != 0)
    return status;
  SQLHSTMT h = call.hstmt;
  if ((status = checkLobExistence(call.descr, h, tableName, lobIdColName, lobId, exists)) < 0)
    return status;
  if (!lobSucceeded(SQLFreeStmt(h, SQL_CLOSE)))
    return report(h);
  if (exists && !overwrite) {
    trace(1, "VEKDBLobHandler write end: the stored value is kept.");
    return 0;
  }
  status = fileName != nullptr
               ? storeLobFromFile(call.descr, h, tableName, lobColName, lobIdColName, lobId, *fileName, exists)
               : storeLobFromBuffer(call.descr, h, tableName, lobColName, lobIdColName, lobId, buffer, exists);
  if (status < 0) {
    // Part of the new value may stand in the row in this unit of work: it must be rolled back, not committed.
    if (exists)
      ivDbDescr->ivState = VEK_FAIL;
    return buffer != nullptr && fileName == nullptr
               ? reportTooLong(columnAt(call.descr, 0), tableName, buffer->length, status)
               : status;
  }
  trace(1, "VEKDBLobHandler write end.");
  return status;
}

short VEKDBLobHandler::readLOBIntoFile(VEKString tableName, VEKString lobColName, VEKString lobIdColName,
                                       VEKString lobId, VEKString fileName, int structType) {
  return read(tableName, lobColName, lobIdColName, lobId, &fileName, nullptr, structType);
}

short VEKDBLobHandler::readLOBIntoBuffer(VEKString tableName, VEKString lobColName, VEKString lobIdColName,
                                         VEKString lobId, VEKDMemData* buffer, int structType) {
  if (buffer == nullptr)
    return -2;
  return read(tableName, lobColName, lobIdColName, lobId, nullptr, buffer, structType);
}

short VEKDBLobHandler::writeLOBFromFile(VEKString tableName, VEKString lobColName, VEKString lobIdColName,
                                        VEKString lobId, int overwrite, VEKString fileName, VEK_ResultType type) {
  return write(tableName, lobColName, lobIdColName, lobId, overwrite, &fileName, nullptr, type);
}

short VEKDBLobHandler::writeLOBFromBuffer(VEKString tableName, VEKString lobColName, VEKString lobIdColName,
                                          VEKString lobId, int overwrite, VEKDMemData* buffer, VEK_ResultType type) {
  if (buffer == nullptr || (buffer->data == nullptr && buffer->length > 0) || buffer->length < 0)
    return -2;
  return write(tableName, lobColName, lobIdColName, lobId, overwrite, nullptr, buffer, type);
}
