// The catalog query routines of the edition managers: each runs one statement that an edition's
// "sql4" operation built, on a statement handle of its own that is dropped before the routine
// returns, and turns the rows into the manager's records. A routine asked to commit commits after
// dropping the handle, on success and on failure alike. Call-level-interface failures are raised
// once through vekCheckCliResult and traced with the routine's name and the failed call.
#include <algorithm>
#include <string>
#include <vector>

#include "common/database_descr.h"
#include "common/message.h"
#include "db/pdb_manager.h"

namespace {

const char* const kClass = "VEKPDbManager";
constexpr long kMsgWarningOrError = 2303;
constexpr long kMsgCatalogDiagnosticFailed = 4793;
constexpr long kMsgDiagnosticHandle = 4794;
constexpr long kMsgCatalogInvalidHandle = 4795;
constexpr long kMsgNoData = 4796;
constexpr long kMsgBadOrdering = 4772;
constexpr long kMsgPartitionMismatch = 4807;
// Room for 128 characters and the terminator.
constexpr SQLINTEGER kNameSize = 129;
// Room for a one-character flag and its terminator.
constexpr SQLINTEGER kCharSize = 2;

// Raises the message only if a message object exists, but returns the severity either way, so the
// caller's status does not depend on it.
short raiseIfInstance(short severity, long number, const char* a1 = nullptr, const char* a2 = nullptr,
                      const char* a3 = nullptr) {
  if (VEKMsg::instanceExists())
    VEKMsg::exception(severity, VEK_COMP_PPL, number, a1, a2, a3);
  return severity;
}

// One result column bound to a buffer of its own; a null value leaves the target unchanged.
// What SQLBindCol needs of a column buffer.
struct Binding {
  SQLSMALLINT cType;
  void* data;
  // Bytes of the buffer including the terminator; it limits what a fetch writes for character
  // columns.
  SQLINTEGER size;
  // Set by each fetch: the length of the value, or SQL_NULL_DATA for a null.
  SQLINTEGER* indicator;
};

// The driver keeps the addresses of buffer and indicator from SQLBindCol on, so an object must
// stay where it is while its statement is being fetched. Each fetch overwrites the former row.
class TextColumn {
public:
  // The size includes the terminator. The buffer starts zeroed, so it reads as "" before the first
  // fetch.
  explicit TextColumn(SQLINTEGER size = kNameSize) : buffer(static_cast<size_t>(size), '\0') {}
  Binding binding() { return {SQL_C_CHAR, buffer.data(), static_cast<SQLINTEGER>(buffer.size()), &ind}; }
  // The indicator starts at 0, so a column that was never bound or fetched counts as not null and
  // gives "".
  bool isNull() const { return ind == SQL_NULL_DATA; }
  //! The text without leading and trailing blanks; "" for a null value.
  VEKString stripped() const { return isNull() ? VEKString() : vekStripBlanks(VEKString(buffer.data())); }
  //! The text as fetched; "" for a null value.
  VEKString text() const { return isNull() ? VEKString() : VEKString(buffer.data()); }
  //! The first character; 0 for a null value.
  char first() const { return isNull() ? '\0' : buffer[0]; }
  // Unlike stripped, which gives "" for a null, this keeps what the target held before.
  void assignTo(VEKString& target) const {
    if (!isNull())
      target = stripped();
  }
  void assignTo(char& target) const {
    if (!isNull())
      target = buffer[0];
  }

private:
  std::vector<char> buffer;
  SQLINTEGER ind = 0;
};

// T and C must describe the same C type, as the two aliases below do; the driver writes a value of
// type C into a T.
template <typename T, SQLSMALLINT C> class NumberColumn {
public:
  Binding binding() { return {C, &value, sizeof value, &ind}; }
  bool isNull() const { return ind == SQL_NULL_DATA; }
  //! The value; 0 for a null value.
  T get() const { return isNull() ? T(0) : value; }
  // Converts to the target's type without a range check and leaves the target alone on a null.
  template <typename U> void assignTo(U& target) const {
    if (!isNull())
      target = static_cast<U>(value);
  }

private:
  T value = 0;
  SQLINTEGER ind = 0;
};

using ShortColumn = NumberColumn<SQLSMALLINT, SQL_C_SHORT>;
using IntColumn = NumberColumn<SQLINTEGER, SQL_C_LONG>;

// One statement of a routine: allocated on the manager's connection, dropped by the destructor.
// Every failing call is raised through vekCheckCliResult and traced as "Call to <call> failed.".
class Statement {
public:
  // Allocates nothing yet; run or prepare gets the handle. The operation text is kept as a pointer
  // and has to outlive the object, as a string literal does.
  Statement(VEKPDbManager& manager, SQLHENV henv, SQLHDBC hdbc, const char* operation)
      : manager(manager), henv(henv), hdbc(hdbc), operation(operation) {}
  // Covers every way out of a routine. The routines put their Statement in an inner block so that
  // the handle is gone before they commit.
  ~Statement() {
    if (hstmt != nullptr)
      manager.freeStatement(hstmt);
  }
  // A copy would drop the same handle a second time.
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  //! Allocates the handle and runs sql; the status (0 or negative).
  short run(const VEKString& sql) {
    // After a failed allocation the handle is set to null, so the destructor frees nothing and
    // executeSql can tell that the statement never ran.
    short rc = manager.allocStatement(&hstmt);
    if (rc < 0) {
      hstmt = nullptr;
      return failed("Call to SQLAllocStmt failed.", rc);
    }
    // The length is passed explicitly, so the text need not be measured by its terminator.
    return check(SQLExecDirect(hstmt, text(sql), length(sql)), "SQLExecDirect");
  }
  //! Allocates the handle and prepares sql without running it.
  short prepare(const VEKString& sql) {
    short rc = manager.allocStatement(&hstmt);
    if (rc < 0) {
      hstmt = nullptr;
      return failed("Call to SQLAllocStmt failed.", rc);
    }
    return check(SQLPrepare(hstmt, text(sql), length(sql)), "SQLPrepare");
  }
  //! Runs sql and binds columns 1, 2, ... to the given buffers; the status of the first failure.
  short runAndBind(const VEKString& sql, const std::vector<Binding>& columns) {
    // Binding after execution is enough, because buffers are written only by a fetch. Position i
    // in the list is column i + 1, so the list must follow the order of the SELECT list.
    short rc = run(sql);
    for (size_t i = 0; rc >= 0 && i < columns.size(); ++i) {
      const Binding& b = columns[i];
      rc = check(SQLBindCol(hstmt, static_cast<SQLUSMALLINT>(i + 1), b.cType, b.data, b.size, b.indicator),
                 "SQLBindCol");
    }
    return rc;
  }
  //! Fetches rows until "no data", calling row() after each; row() returns false to stop early.
  //! The status: 0, or that of a failed fetch.
  template <typename Row> short eachRow(Row row) {
    // A result without rows ends with status 0 and no call of row(), so callers that need a row
    // have to keep track themselves.
    for (;;) {
      SQLRETURN fetched = fetch();
      // Tested before the general check, which would turn the normal end of the rows into an
      // error.
      if (fetched == SQL_NO_DATA_FOUND)
        return 0;
      if (fetched != SQL_SUCCESS && fetched != SQL_SUCCESS_WITH_INFO)
        return fetchFailed(fetched);
      if (!row())
        return 0;
    }
  }
  //! The fetch result as it comes (0, 1, 100, -1, -2): callers test for 100 first.
  SQLRETURN fetch() { return SQLFetch(hstmt); }
  //! The status of a fetch result that is neither success nor "no data".
  short fetchFailed(SQLRETURN rc) { return check(rc, "SQLFetch"); }
  // Returns 0 or a negative status. A call that succeeded with a warning raises the warning's
  // message, yet gives 0 and is not traced as failed.
  short check(SQLRETURN rc, const char* call) {
    short status = vekCheckCliResult(henv, hdbc, rc, hstmt);
    return status < 0 ? failed((VEKString("Call to ") + call + " failed.").c_str(), status) : status;
  }
  // Hands the status back unchanged, so that tracing and returning fit in one statement.
  short failed(const char* text, short rc) {
    VEKMsg::trace(VEK_COMP_PPL, 1, 4891, kClass, operation, text);
    return rc;
  }
  SQLHSTMT handle() const { return hstmt; }

private:
  static SQLCHAR* text(const VEKString& sql) { return const_cast<SQLCHAR*>(sql.asSQLCHAR()); }
  static SQLINTEGER length(const VEKString& sql) { return static_cast<SQLINTEGER>(sql.length()); }

  VEKPDbManager& manager;
  SQLHENV henv;
  SQLHDBC hdbc;
  const char* operation;
  SQLHSTMT hstmt = nullptr;
};

} // namespace

// Common mapping of call results to a status: success with or without information gives 0,
// anything else -2. hstmt may be null; the diagnostic is then taken from the connection.
short vekCheckCliResult(SQLHENV henv, SQLHDBC hdbc, SQLRETURN rc, SQLHSTMT hstmt) {
  auto raiseDiagnostic = [&](short severity) {
    SQLCHAR state[SQL_SQLSTATE_SIZE + 1] = {0};
    SQLCHAR text[SQL_MAX_MESSAGE_LENGTH + 1] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    // If SQLError has nothing to report, no message is raised, but the status of the failed call
    // still stands.
    SQLRETURN diag = SQLError(henv, hdbc, hstmt, state, &native, text, SQL_MAX_MESSAGE_LENGTH, &length);
    if (diag == SQL_SUCCESS)
      raiseIfInstance(severity, kMsgWarningOrError, reinterpret_cast<char*>(state), reinterpret_cast<char*>(text));
    else if (diag == SQL_INVALID_HANDLE)
      raiseIfInstance(-2, kMsgDiagnosticHandle);
    else if (diag == SQL_ERROR)
      raiseIfInstance(-2, kMsgCatalogDiagnosticFailed);
  };
  switch (rc) {
  case SQL_SUCCESS:
    return 0;
  case SQL_SUCCESS_WITH_INFO:
    // Severity 1 applies to the message alone; the status stays 0 so that work goes on.
    raiseDiagnostic(1);
    return 0;
  case SQL_ERROR:
    raiseDiagnostic(-2);
    return -2;
  case SQL_INVALID_HANDLE:
    raiseIfInstance(-2, kMsgCatalogInvalidHandle);
    return -2;
  // "No data" is a failure here. Fetch loops test for it beforehand, while getNGNameUsingQuery and
  // getNodesUsingQuery pass it on purpose to report an empty result.
  case SQL_NO_DATA_FOUND:
    raiseIfInstance(-2, kMsgNoData);
    return -2;
  default:
    return -2;
  }
}

// An unknown code gives VEK_PDB_NONE, on which buildResultColumnDef falls back to the type's name.
// isBitData may be null.
int vekSqlTypeToTypeIndex(short sqlType, int* isBitData) {
  int bitData = 0;
  int index = VEK_PDB_NONE;
  switch (sqlType) {
  case SQL_CHAR: index = VEK_PDB_CHARACTER; break;
  case SQL_NUMERIC: case SQL_DECIMAL: index = VEK_PDB_DECIMAL; break;
  case SQL_INTEGER: index = VEK_PDB_INTEGER; break;
  case SQL_SMALLINT: index = VEK_PDB_SMALLINT; break;
  case SQL_FLOAT: case SQL_DOUBLE: index = VEK_PDB_DOUBLE; break;
  case SQL_REAL: index = VEK_PDB_REAL; break;
  case SQL_DATE: index = VEK_PDB_DATE; break;
  case SQL_TIME: index = VEK_PDB_TIME; break;
  case SQL_TIMESTAMP: index = VEK_PDB_TIMESTAMP; break;
  case SQL_VARCHAR: index = VEK_PDB_VARCHAR; break;
  case SQL_LONGVARCHAR: index = VEK_PDB_LONG_VARCHAR; break;
  // The three binary types share the index of their character counterparts; only the flag tells
  // them apart, and it becomes FOR BIT DATA in a column definition.
  case SQL_BINARY: index = VEK_PDB_CHARACTER; bitData = 1; break;
  case SQL_VARBINARY: index = VEK_PDB_VARCHAR; bitData = 1; break;
  case SQL_LONGVARBINARY: index = VEK_PDB_LONG_VARCHAR; bitData = 1; break;
  case SQL_BIGINT: index = VEK_PDB_BIGINT; break;
  case SQL_GRAPHIC: index = VEK_PDB_GRAPHIC; break;
  case SQL_VARGRAPHIC: index = VEK_PDB_VARGRAPHIC; break;
  case SQL_LONGVARGRAPHIC: index = VEK_PDB_LONG_VARGRAPHIC; break;
  case SQL_BLOB: index = VEK_PDB_BLOB; break;
  case SQL_CLOB: index = VEK_PDB_CLOB; break;
  case SQL_DBCLOB: index = VEK_PDB_DBCLOB; break;
  default: break;
  }
  if (isBitData != nullptr)
    *isBitData = bitData;
  return index;
}

// ---- handles and transactions ---------------------------------------------------------------------

short VEKPDbManager::allocStatement(SQLHSTMT* hstmt) {
  // There is no statement yet, so a diagnostic can come only from the connection.
  return vekCheckCliResult(ivHenv, ivHdbc, SQLAllocStmt(ivHdbc, hstmt), nullptr);
}

short VEKPDbManager::freeStatement(SQLHSTMT hstmt) {
  return vekCheckCliResult(ivHenv, ivHdbc, SQLFreeStmt(hstmt, SQL_DROP), hstmt);
}

short VEKPDbManager::doCommit() {
  trace(kClass, "doCommit", "COMMIT being issued.");
  // Ends the unit of work of the whole connection, not of one statement. ivAvoidCommits is not
  // looked at here; executeSql tests it before calling.
  return vekCheckCliResult(ivHenv, ivHdbc, SQLTransact(ivHenv, ivHdbc, SQL_COMMIT), nullptr);
}

short VEKPDbManager::doRollback() {
  trace(kClass, "doRollback", "ROLLBACK being issued.");
  return vekCheckCliResult(ivHenv, ivHdbc, SQLTransact(ivHenv, ivHdbc, SQL_ROLLBACK), nullptr);
}

short VEKPDbManager::executeSql(const VEKString& sql, int commit) {
  const char* op = "executeSql";
  trace(kClass, op,
        "Input parameters:\n  SQL statement = " + sql + "\n  Commit flag   = " + VEKString::fromInt(commit));
  short rc;
  {
    // The commit or rollback below is issued while this handle still exists; it is dropped at the
    // end of the block.
    Statement stmt(*this, ivHenv, ivHdbc, op);
    rc = stmt.run(sql);
    // Rolls back only if a handle was allocated, since otherwise nothing ran. The rollback's own
    // result is dropped and rc keeps the statement's error, whereas a failed commit does become
    // the result.
    if (rc < 0 && stmt.handle() != nullptr)
      doRollback();
    else if (rc >= 0 && commit && !ivAvoidCommits)
      rc = doCommit();
  }
  return traceReturn(kClass, op, rc);
}

short VEKPDbManager::updateCurrentUser() {
  char buffer[kNameSize] = {0};
  SQLSMALLINT length = 0;
  short rc = vekCheckCliResult(ivHenv, ivHdbc, SQLGetInfo(ivHdbc, SQL_USER_NAME, buffer, kNameSize, &length), nullptr);
  // On a failure ivCurrentUser keeps its former value, which the last trace below then shows.
  if (rc >= 0) {
    ivCurrentUser = VEKString(buffer);
    ivCurrentUser.toUpper(VEKString::getDefaultLocale());
  } else {
    trace(kClass, "updateCurrentUser", "Call to SQLGetInfo for SQL_USER_NAME failed.");
  }
  traceReturn(kClass, "updateCurrentUser", rc);
  trace(kClass, "updateCurrentUser", " ..Current user (" + ivCurrentUser + ")");
  return rc;
}

// ---- table, columns, names ------------------------------------------------------------------------

int VEKPDbManager::queryTable(short& rc, VEKPDbTableInfo& info, int commit, const VEKString& sql, int columns) {
  // The result tells whether a row was found and rc whether the query worked, so 0 with rc 0 means
  // that the table does not exist.
  const char* op = "queryTable for non-Tarn-platform";
  rc = 0;
  int found = 0;
  {
    Statement stmt(*this, ivHenv, ivHdbc, op);
    TextColumn type(kCharSize), tablespace, placement;
    ShortColumn partitions;
    // Column 2 is the table space, or the node group without table spaces; the column after the
    // table space is the node group, or the database followed by the number of partitions.
    std::vector<Binding> bindings = {type.binding()};
    // The bindings have to mirror the SELECT list the edition built: type, table space, node group
    // for an edition with both; type, table space, database, partition count without node groups.
    if (ivSupportsTablespaces) {
      bindings.push_back(tablespace.binding());
      bindings.push_back(placement.binding());
      if (!ivSupportsNodeGroups)
        bindings.push_back(partitions.binding());
    } else if (ivSupportsNodeGroups) {
      bindings.push_back(placement.binding());
    }
    // Cuts the list to the columns the statement returns, since binding beyond them would fail:
    // four bindings with columns = 2 leave two. The maximum keeps the type bound even when columns
    // is 0 or negative.
    bindings.resize(std::min(bindings.size(), static_cast<size_t>(std::max(columns, 1))));
    rc = stmt.runAndBind(sql, bindings);
    if (rc >= 0)
      rc = stmt.eachRow([&]() {
        // A null leaves the field of info as it was. A column that was not bound is not null but
        // empty, so its field is set to "" or 0.
        type.assignTo(info.type);
        tablespace.assignTo(info.tablespace);
        placement.assignTo(ivSupportsNodeGroups ? info.ngName : info.database);
        partitions.assignTo(info.numberOfPartitions);
        found = 1;
        // One row describes the table, so the fetch stops here.
        return false;
      });
  }
  // Outside the block, so the handle is gone by now. The commit's status is ignored and rc keeps
  // that of the query.
  if (commit)
    doCommit();
  traceReturn(kClass, op, rc);
  return found;
}

short VEKPDbManager::getColumnDefsUsingQuery(std::vector<VEKPDbColumnDef>& defs, int commit, const VEKString& sql,
                                             int columns, const std::vector<VEKString>& wantedNames) {
  const char* op = "getColumnDefsUsingQuery for non-Tarn-platform";
  short rc;
  {
    // With wanted names, defs should come in empty: its size decides when to stop, and the
    // reordering replaces its content.
    Statement stmt(*this, ivHenv, ivHdbc, op);
    TextColumn name, typeName, nulls(kCharSize), marker(kCharSize), typeSchema, sourceName, metaType(kCharSize);
    IntColumn length, sixth;
    ShortColumn scale, codePage, colNo;
    std::vector<Binding> bindings = {name.binding(),  typeName.binding(), length.binding(),
                                     scale.binding(), nulls.binding(),    sixth.binding(),
                                     codePage.binding(), marker.binding(), colNo.binding()};
    // The three columns for distinct types are bound only when the edition knows them and the
    // statement returns them; otherwise they read as "".
    if (ivSupportsUdts && columns >= 10)
      bindings.insert(bindings.end(), {typeSchema.binding(), sourceName.binding(), metaType.binding()});
    // One past the last name. vekFindString returns it when the name is not in the list.
    const VEKString* wantedEnd = wantedNames.data() + wantedNames.size();
    rc = stmt.runAndBind(sql, bindings);
    if (rc >= 0)
      rc = stmt.eachRow([&]() {
        VEKString columnName = name.stripped();
        // Skips columns nobody asked for; an empty list asks for all of them.
        if (!wantedNames.empty() && vekFindString(wantedNames.data(), wantedEnd, columnName) == wantedEnd)
          return true;
        char bitData = 0;
        // Editions mark bit data in one of three ways: code page 0, the value 65535 in the sixth
        // column, or a 'B' in the marker column. The first flag that is set decides, and the
        // marker counts only when neither is.
        if (ivBitDataByZeroCodePage)
          bitData = codePage.get() == 0 ? 'B' : 0;
        else if (ivBitDataByCodePage65535)
          bitData = sixth.get() == 65535 ? 'B' : 0;
        else
          bitData = marker.first() == 'B' ? 'B' : 0;
        VEKPDbColumnDef def;
        buildColumnDef(def, columnName, sourceName.stripped(), length.get(), scale.get(), nulls.first(), bitData,
                       metaType.first(), typeSchema.stripped(), typeName.stripped());
        defs.push_back(def);
        // Stops as soon as as many columns are found as were asked for: with two wanted names the
        // second hit ends the fetch. Without names all rows are read.
        return wantedNames.empty() || defs.size() < wantedNames.size();
      });
  }
  // Brings the rows from catalog order into the order of the request: wanted B, A with catalog
  // rows A, B gives B, A. A name that was not found is left out without a message, so the result
  // may be shorter than the list.
  if (rc >= 0 && !wantedNames.empty()) {
    std::vector<VEKPDbColumnDef> ordered;
    for (const VEKString& wanted : wantedNames)
      for (const VEKPDbColumnDef& def : defs)
        if (def.name.compare(wanted) == 0) {
          ordered.push_back(def);
          break;
        }
    defs.swap(ordered);
  }
  if (commit)
    doCommit();
  return traceReturn(kClass, op, rc);
}

short VEKPDbManager::getNamesUsingQuery(std::vector<VEKString>& names, int commit, const VEKString& sql) {
  const char* op = "getNamesUsingQuery for non-Tarn-platform";
  short rc;
  {
    Statement stmt(*this, ivHenv, ivHdbc, op);
    TextColumn name;
    rc = stmt.runAndBind(sql, {name.binding()});
    if (rc >= 0)
      rc = stmt.eachRow([&]() {
        // Appends to what the caller passed; the list is not cleared here.
        names.push_back(name.stripped());
        return true;
      });
  }
  if (commit)
    doCommit();
  return traceReturn(kClass, op, rc);
}

short VEKPDbManager::getColumnNames(std::vector<VEKString>& names, const VEKString& table, const VEKString& schema,
                                    int commit) {
  names.clear();
  VEKString owner;
  // Works out the owner from the given schema before the catalog is read; if that fails, no query
  // runs and nothing is committed.
  short rc = defaultSchema(schema, owner);
  if (rc >= 0) {
    std::vector<VEKPDbColumnDef> defs;
    rc = getColumnDefs(defs, table, owner, commit);
    for (const VEKPDbColumnDef& def : defs)
      names.push_back(def.name);
  }
  return traceReturn(kClass, "getColumnNames", rc);
}

// ---- indexes --------------------------------------------------------------------------------------

namespace {

// A record for one index row: name and creator, uniqueness from the catalog's unique rule.
VEKPDbIndexDef newIndex(const TextColumn& name, const TextColumn& creator, const TextColumn& uniqueRule) {
  VEKPDbIndexDef index;
  index.name = name.stripped();
  index.creator = creator.stripped();
  char rule = uniqueRule.first();
  // 'C', 'N', 'U' and 'P' all stand for a unique index. Any other rule, and a null one, which
  // reads as 0, gives 0.
  index.isUnique = rule == 'C' || rule == 'N' || rule == 'U' || rule == 'P' ? 1 : 0;
  index.isPrimaryKey = rule == 'P' ? 1 : 0;
  return index;
}

// The partitions that a partition query of an index or table space returns.
struct PartitionColumns {
  ShortColumn number, secondary;
  IntColumn primary;
  // Room for 512 characters and the terminator.
  TextColumn limitKey{513};
  std::vector<Binding> bindings(bool withLimitKey) {
    // The order must match the statements built by sql4IndexPart and sql4TableSpacePart. Only the
    // index form has the limit key; for a table space it is not bound and stays "".
    std::vector<Binding> b = {number.binding(), primary.binding(), secondary.binding()};
    if (withLimitKey)
      b.push_back(limitKey.binding());
    return b;
  }
  // The current row; quantities come in pages of 4 kilobytes and are kept in kilobytes.
  VEKPDbPartition partition() const {
    VEKPDbPartition part;
    part.partitionNumber = number.get();
    // 25 pages give 100 kilobytes; a null quantity gives 0.
    part.primaryQuantity = primary.get() * 4;
    part.secondaryQuantity = secondary.get() * 4;
    part.limitKey = limitKey.stripped();
    return part;
  }
};

} // namespace

short VEKPDbManager::getIndexesUsingQuery_GEV52(std::vector<VEKPDbIndexDef>& indexes, const VEKString& tableName,
                                                int commit, const VEKString& sql, int columns) {
  const char* op = "getIndexesUsingQuery_GEV52 for non-Tarn-platform";
  short rc;
  {
    Statement stmt(*this, ivHenv, ivHdbc, op);
    TextColumn name, creator, uniqueRule(kCharSize), colNames(641), indexType(5), reverse(kCharSize);
    ShortColumn colCount, uniqueCount, minPctUsed;
    IntColumn pctFree;
    // The statement has either the eight basic columns or also the two for minimum used percentage
    // and reverse scans. Without them, those fields of the record keep their initial values.
    const bool all = columns >= 10;
    std::vector<Binding> bindings = {name.binding(),     creator.binding(),     colCount.binding(),
                                     uniqueRule.binding(), colNames.binding(), uniqueCount.binding(),
                                     indexType.binding(),  pctFree.binding()};
    if (all)
      bindings.insert(bindings.end(), {minPctUsed.binding(), reverse.binding()});
    rc = stmt.runAndBind(sql, bindings);
    if (rc >= 0)
      rc = stmt.eachRow([&]() {
        VEKPDbIndexDef index = newIndex(name, creator, uniqueRule);
        index.indexType = indexType.stripped();
        index.pctFree = pctFree.get();
        if (all) {
          index.minPctUsed = minPctUsed.get();
          // The flag is stored as its character code, or 0 for a null.
          index.reverseScans = static_cast<short>(reverse.first());
        }
        // Splits the list of key names into the record's columns. An index for which this does not
        // give 0 is left out, and the remaining rows are still read.
        if (processIndexColNames(colNames.text(), colCount.get(), uniqueCount.get(), tableName, index) == 0)
          indexes.push_back(index);
        return true;
      });
  }
  if (commit)
    doCommit();
  return traceReturn(kClass, op, rc);
}

short VEKPDbManager::getIndexesUsingQuery(std::vector<VEKPDbIndexDef>& indexes, const VEKString& tableName,
                                          int commit, const VEKString& sql, int columns) {
  const char* op = "getIndexesUsingQuery for non-Tarn-platform";
  short rc;
  {
    Statement stmt(*this, ivHenv, ivHdbc, op);
    TextColumn name, creator, uniqueRule(kCharSize), colNames(641), keyName, ordering(kCharSize), bufferPool,
        closeRule(kCharSize);
    ShortColumn colCount, keySeq, partition;
    // The number of columns tells the form of the statement. Without perKey a row holds a whole
    // index with its names in one text, 5 columns; with it a row holds one key column, 7 columns,
    // or 10 with buffer pool, partition and close rule.
    const bool perKey = columns >= 6;
    const bool placement = columns >= 8;
    std::vector<Binding> bindings = {name.binding(), creator.binding(), colCount.binding(), uniqueRule.binding()};
    if (!perKey)
      bindings.push_back(colNames.binding());
    else
      bindings.insert(bindings.end(), {keyName.binding(), keySeq.binding(), ordering.binding()});
    if (placement)
      bindings.insert(bindings.end(), {bufferPool.binding(), partition.binding(), closeRule.binding()});
    // The key-per-row form: the index being built, whether a bad ordering left it out, and whether
    // its catalog row marks it as partitioned.
    VEKPDbIndexDef current;
    bool building = false, badOrdering = false, partitioned = false;
    // Finishes the index collected so far: adds the partitions if there are any and appends it. It
    // does nothing before the first row or when the index had a bad ordering.
    auto complete = [&]() {
      if (!building || badOrdering)
        return;
      if (partitioned && placement) {
        trace(kClass, op, "Getting the index partition info.");
        // Runs a second statement on a handle of its own while the outer fetch is still open. Its
        // status is not used, so the index is added even if its partitions could not be read.
        readIndexPartitions(current, current.creator);
      }
      indexes.push_back(current);
    };
    rc = stmt.runAndBind(sql, bindings);
    if (rc >= 0)
      rc = stmt.eachRow([&]() {
        // One row, one index: nothing has to be carried over to the next row.
        if (!perKey) {
          VEKPDbIndexDef index = newIndex(name, creator, uniqueRule);
          if (processIndexColNames(colNames.text(), colCount.get(), tableName, index) == 0)
            indexes.push_back(index);
          return true;
        }
        // A change of name or creator starts a new index, so the rows of one index must come one
        // after the other. Rows (I1, A), (I1, B), (I2, C) complete I1 with two key columns at the
        // third row.
        if (!building || current.name.compare(name.stripped()) != 0 ||
            current.creator.compare(creator.stripped()) != 0) {
          // Has to come before current is overwritten, and before partitioned and badOrdering take
          // the values of the new index.
          complete();
          current = newIndex(name, creator, uniqueRule);
          current.bufferPool = bufferPool.stripped();
          current.closeRule = closeRule.first();
          partitioned = partition.get() != 0;
          building = true;
          badOrdering = false;
        }
        VEKPDbKeyColumn column;
        column.columnName = keyName.stripped();
        char order = ordering.first();
        // Any other ordering, and a null, raises a message and marks the whole index as left out.
        // Reading goes on, so the other indexes are not affected.
        if (order == 'A' || order == 'D') {
          column.order = order == 'A' ? "ASC" : "DESC";
        } else {
          raise(kMsgBadOrdering, current.name.c_str());
          badOrdering = true;
        }
        current.columns.push_back(column);
        return true;
      });
    // The last index has no following row to complete it. After a failed fetch it is not added,
    // since key columns may be absent.
    if (rc >= 0)
      complete();
  }
  if (commit)
    doCommit();
  return traceReturn(kClass, op, rc);
}

short VEKPDbManager::readIndexPartitions(VEKPDbIndexDef& index, const VEKString& creator) {
  VEKString sql;
  int ncols = 0;
  // Leaves before a handle is allocated when no statement can be built. No commit is made here;
  // that is up to the calling routine.
  short rc = sql4IndexPart(creator, index.name, sql, ncols);
  if (rc < 0)
    return rc;
  Statement stmt(*this, ivHenv, ivHdbc, "getIndexesUsingQuery for non-Tarn-platform");
  PartitionColumns row;
  rc = stmt.runAndBind(sql, row.bindings(true));
  // A first partition number 0 marks an index that is not partitioned.
  if (rc >= 0)
    rc = stmt.eachRow([&]() {
      // Only the first row is tested in this way; the fetch then stops and the partition list
      // stays empty.
      if (index.partitions.empty() && row.number.get() == 0)
        return false;
      index.partitions.push_back(row.partition());
      // Overwritten with each row, so the last partition number read becomes the count. This
      // relies on the rows coming in ascending order.
      index.partitionCount = row.number.get();
      return true;
    });
  return rc;
}

// ---- table spaces, node groups, nodes, partitioning keys ------------------------------------------

int VEKPDbManager::queryTableSpaceUsingQuery(short& rc, VEKPDbTableSpaceInfo& info, int commit, const VEKString& sql,
                                             int columns) {
  const char* op = "queryTableSpaceUsingQuery for non-Tarn-platform";
  rc = 0;
  int found = 0;
  {
    Statement stmt(*this, ivHenv, ivHdbc, op);
    ShortColumn partitions, tables;
    TextColumn database, bufferPool, closeRule(kCharSize), implicit(kCharSize);
    std::vector<Binding> bindings = {partitions.binding(), tables.binding(),    database.binding(),
                                     bufferPool.binding(), closeRule.binding(), implicit.binding()};
    // Keeps only the bindings for columns the statement returns, as in queryTable; the shortest
    // form has just the partition and table counts.
    bindings.resize(std::min(bindings.size(), static_cast<size_t>(std::max(columns, 1))));
    rc = stmt.runAndBind(sql, bindings);
    if (rc >= 0)
      rc = stmt.eachRow([&]() {
        found = 1;
        info.partitionCount = partitions.get();
        // A count of 0 means not partitioned; 8 means partitioned with the partitions 1 to 8.
        info.isPartitioned = info.partitionCount > 0 ? 1 : 0;
        info.tableCount = tables.get();
        return false;
      });
    // The buffers still hold the one row fetched. The details are taken only when the statement
    // returned them, as the remaining variables were not bound otherwise.
    if (found && columns >= 3) {
      database.assignTo(info.database);
      bufferPool.assignTo(info.bufferPool);
      closeRule.assignTo(info.closeRule);
      info.isImplicit = implicit.first() == 'Y' ? 1 : 0;
      trace(kClass, op, "Getting the table space partition info.");
      // Uses info.name, which the caller must have set, and the database just read. It may set rc
      // to an error while found stays 1.
      readTableSpacePartitions(rc, info);
    }
  }
  if (commit)
    doCommit();
  traceReturn(kClass, op, rc);
  return found;
}

// Reads the partitions and checks them against the count already in info. rc is shared with the
// caller and is changed only on a failure or a mismatch, so an earlier status survives a good run.
short VEKPDbManager::readTableSpacePartitions(short& rc, VEKPDbTableSpaceInfo& info) {
  info.partitions.clear();
  VEKString sql;
  int ncols = 0;
  short status = sql4TableSpacePart(info.database, info.name, sql, ncols);
  if (status < 0)
    return rc = status;
  Statement stmt(*this, ivHenv, ivHdbc, "queryTableSpaceUsingQuery for non-Tarn-platform");
  PartitionColumns row;
  status = stmt.runAndBind(sql, row.bindings(false));
  // For the message only: "DB"."TS", or "TS" alone when the database is blank.
  const VEKString qualified = vekStripBlanks(info.database).empty()
                                  ? vekQuoteIdentifier(info.name)
                                  : vekQuoteIdentifier(info.database) + "." + vekQuoteIdentifier(info.name);
  // Sets the caller's rc and returns false, so that the row function can raise the message and end
  // the fetch in one step.
  auto mismatch = [&](long number, long expected) {
    rc = raise(kMsgPartitionMismatch, qualified.c_str(), VEKString::fromInt(number).c_str(),
               VEKString::fromInt(expected).c_str());
    return false;
  };
  // A table space that is not partitioned has the single partition 0; a partitioned one has the
  // partitions 1 to its partition count.
  if (status >= 0)
    status = stmt.eachRow([&]() {
      int number = row.number.get();
      // The rows after the first are taken as they come; their numbers are not checked one by one.
      if (!info.partitions.empty()) {
        info.partitions.push_back(row.partition());
        return true;
      }
      // True for the two contradictions: number 0 in a partitioned table space, and another number
      // in one that is not partitioned. A partitioned one with count 4 whose first row has number
      // 0 gives a mismatch of 0 against 4.
      if ((number == 0) == (info.isPartitioned != 0))
        return mismatch(number, info.isPartitioned ? info.partitionCount : 0);
      info.partitions.push_back(row.partition());
      // Number 0 is the single partition of a table space that is not partitioned, so no further
      // row is read.
      return number != 0;
    });
  if (status < 0)
    return rc = status;
  // The last number read must equal the count: count 4 with a last partition 3 is a mismatch. It
  // is skipped when one was raised already or no row came, so that there is a single message at
  // most.
  if (rc >= 0 && info.isPartitioned && !info.partitions.empty() &&
      info.partitions.back().partitionNumber != info.partitionCount)
    mismatch(info.partitions.back().partitionNumber, info.partitionCount);
  return rc;
}

short VEKPDbManager::getNGNameUsingQuery(VEKPDbTableInfo& info, int commit, const VEKString& sql) {
  const char* op = "getNGNameUsingQuery for non-Tarn-platform";
  short rc;
  {
    Statement stmt(*this, ivHenv, ivHdbc, op);
    TextColumn ngName;
    bool found = false;
    rc = stmt.runAndBind(sql, {ngName.binding()});
    if (rc >= 0)
      rc = stmt.eachRow([&]() {
        info.ngName = ngName.stripped();
        found = true;
        return false;
      });
    // Here a missing row is an error: the "no data" result is passed through the general check to
    // raise its message and get the status -2, which is also traced.
    if (rc >= 0 && !found)
      rc = stmt.failed("No data was fetched.", vekCheckCliResult(ivHenv, ivHdbc, SQL_NO_DATA_FOUND, stmt.handle()));
  }
  if (commit)
    doCommit();
  return traceReturn(kClass, op, rc);
}

short VEKPDbManager::getNodesUsingQuery(std::vector<VEKPDbNode>& nodes, int commit, const VEKString& sql,
                                        int columns) {
  const char* op = "getNodesUsingQuery for non-Tarn-platform";
  short rc;
  {
    Statement stmt(*this, ivHenv, ivHdbc, op);
    ShortColumn number;
    TextColumn name;
    std::vector<Binding> bindings = {number.binding()};
    // The name is optional and is bound and copied only when the statement returns it; otherwise
    // nodeName keeps its initial value.
    if (columns >= 2)
      bindings.push_back(name.binding());
    rc = stmt.runAndBind(sql, bindings);
    if (rc >= 0)
      rc = stmt.eachRow([&]() {
        VEKPDbNode node;
        node.nodeNumber = number.get();
        if (columns >= 2)
          node.nodeName = name.stripped();
        nodes.push_back(node);
        return true;
      });
    // Tests the whole list, not just the rows read here, so nodes has to come in empty for this to
    // notice an empty node group.
    if (rc >= 0 && nodes.empty()) // a node group without nodes cannot be read in parallel
      rc = stmt.fetchFailed(SQL_NO_DATA_FOUND);
  }
  if (commit)
    doCommit();
  return traceReturn(kClass, op, rc);
}

short VEKPDbManager::getPartitioningKeyUsingQuery(VEKPDbIndexDef& key, int commit, const VEKString& sql) {
  const char* op = "getPartitioningKeyUsingQuery for non-Tarn-platform";
  short rc;
  {
    Statement stmt(*this, ivHenv, ivHdbc, op);
    TextColumn name;
    ShortColumn sequence;
    size_t read = 0;
    rc = stmt.runAndBind(sql, {name.binding(), sequence.binding()});
    if (rc >= 0)
      rc = stmt.eachRow([&]() {
        VEKPDbKeyColumn column;
        column.columnName = name.stripped();
        // Key columns are added in the order of the rows, so the statement has to deliver them in
        // key order.
        key.columns.push_back(column);
        ++read;
        return true;
      });
    if (rc >= 0) {
      key.isPartitionedCluster = read > 0 ? 1 : 0;
      // No key columns gives 1, which is not an error: callers that test for a negative status go
      // on, and those that need a key can tell by the 1.
      rc = read > 0 ? 0 : 1;
    }
  }
  if (commit)
    doCommit();
  return traceReturn(kClass, op, rc);
}

// ---- describing a query ---------------------------------------------------------------------------

VEKPDbColumnDef VEKPDbManager::buildResultColumnDef(const char* name, short sqlType, unsigned precision, short scale,
                                                    short nullable, const char* typeName, const char* distinctType) {
  VEKPDbColumnDef def;
  def.name = VEKString(name);
  // The definition grows in the order of a CREATE TABLE column: quoted name, type with size, FOR
  // BIT DATA, NOT NULL.
  def.definition = vekQuoteIdentifier(def.name) + " ";
  def.length = static_cast<int>(precision);
  int bitData = 0;
  def.typeIndex = vekSqlTypeToTypeIndex(sqlType, &bitData);
  // The code was not known, so the type is looked up by its upper-cased name instead.
  if (def.typeIndex == VEK_PDB_NONE) {
    VEKString upper(typeName);
    upper.toUpper(VEKString::getDefaultLocale());
    def.typeIndex = getTypeIndex(upper, -1);
  }
  switch (def.typeIndex) {
  case VEK_PDB_DATE: case VEK_PDB_TIME: case VEK_PDB_TIMESTAMP:
    // Overrides the precision taken above: these three types carry no length of their own in a
    // definition.
    def.length = -1;
    break;
  case VEK_PDB_DECIMAL:
    def.isNumeric = 1;
    // Only DECIMAL takes over the scale; the other numeric types keep the initial one.
    def.scale = scale;
    break;
  case VEK_PDB_DOUBLE: case VEK_PDB_INTEGER: case VEK_PDB_REAL: case VEK_PDB_SMALLINT: case VEK_PDB_BIGINT:
    def.isNumeric = 1;
    break;
  default:
    break;
  }
  // A distinct type comes as "schema.name".
  std::string udt(distinctType);
  // Split at the first point: "S1.MONEY" gives schema S1 and name MONEY. Without a point the
  // column has a built-in type.
  size_t point = udt.find('.');
  if (point != std::string::npos) {
    def.udtSchema = VEKString(udt.substr(0, point).c_str());
    def.udtName = VEKString(udt.substr(point + 1).c_str());
    // A distinct type is named alone, without size or FOR BIT DATA, because both belong to its
    // source type.
    def.definition += vekQuoteIdentifier(def.udtSchema) + "." + vekQuoteIdentifier(def.udtName);
  } else {
    def.definition += getTypeName(def.typeIndex) +
                      sizeClause(def.typeIndex, static_cast<long>(precision), static_cast<long>(scale));
    // Needed because binary columns were given the index of a character type, whose name alone
    // would lose the difference.
    if (bitData)
      def.definition += " FOR BIT DATA";
  }
  def.nullable = nullable == SQL_NULLABLE ? 1 : 0;
  if (!def.nullable)
    def.definition += " NOT NULL";
  return def;
}

short VEKPDbManager::getResultColumnDefs(std::vector<VEKPDbColumnDef>& defs, const VEKString& sql, int commit) {
  const char* op = "getResultColumnDefs";
  defs.clear();
  short rc;
  {
    Statement stmt(*this, ivHenv, ivHdbc, op);
    // The query is only prepared, not run, so its columns are learned without fetching a row.
    rc = stmt.prepare(sql);
    SQLHSTMT hstmt = stmt.handle();
    SQLSMALLINT count = 0;
    // Each step runs only if the one before succeeded, so the first error ends the chain and is
    // the status returned.
    if (rc >= 0)
      rc = stmt.check(SQLNumResultCols(hstmt, &count), "SQLNumResultCols");
    // Result columns count from 1. When a column fails, the loop ends and defs holds the columns
    // before it.
    for (SQLUSMALLINT i = 1; rc >= 0 && i <= static_cast<SQLUSMALLINT>(count); ++i) {
      // The buffers are declared inside the loop and start zeroed, so no text of the former column
      // can show through.
      SQLCHAR name[kNameSize] = {0};
      SQLCHAR typeName[kNameSize] = {0};
      // 258 bytes take a schema of 128 characters, the point, a name of 128 characters and the
      // terminator.
      SQLCHAR distinct[258] = {0};
      SQLSMALLINT sqlType = 0, scale = 0, nullable = 0, length = 0;
      SQLUINTEGER precision = 0;
      SQLINTEGER numeric = 0;
      rc = stmt.check(SQLDescribeCol(hstmt, i, name, kNameSize, nullptr, &sqlType, &precision, &scale, &nullable),
                      "SQLDescribeCol");
      if (rc >= 0)
        rc = stmt.check(SQLColAttributes(hstmt, i, SQL_COLUMN_TYPE_NAME, typeName, kNameSize, &length, &numeric),
                        "SQLColAttributes");
      if (rc >= 0)
        rc = stmt.check(
            SQLColAttributes(hstmt, i, SQL_COLUMN_DISTINCT_TYPE, distinct, sizeof distinct, &length, &numeric),
            "SQLColAttributes");
      if (rc >= 0)
        defs.push_back(buildResultColumnDef(reinterpret_cast<char*>(name), sqlType, precision, scale, nullable,
                                            reinterpret_cast<char*>(typeName), reinterpret_cast<char*>(distinct)));
    }
  }
  // Also after a failure; the preparation itself may have opened a unit of work, which is ended
  // here when the caller asks for it.
  if (commit)
    doCommit();
  return traceReturn(kClass, op, rc);
}
