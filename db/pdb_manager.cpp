// The operations that are the same for every edition: catalog lookups that run a statement built
// by an edition's "sql4" operation, quoting, DROP, ACTIVATE NOT LOGGED INITIALLY, the partitioning
// key clause, unique index names, the definition text of a column and the split of a catalog index
// column list. Every operation traces its return code (message 4891, component 2).
#include "db/pdb_manager.h"

#include <algorithm>
#include <string>

#include "common/database_descr.h"
#include "common/message.h"

namespace {

// Carries out the catalog work that editions share and lets them vary it through virtual calls. A
// typical lookup resolves a blank schema to the current user, asks an "sql4" operation for the
// statement text and its result column count, then passes both to a reader that fills the caller's
// record or list. Negative return codes stop that chain, and zero or above lets it go on. Features
// that the base does not offer either refuse with a message or do nothing, so an edition overrides
// just those it has. The operations share the cached current user and the capability flags, which
// must be set before the lookups that test them.
const char* const kManagerClass = "VEKPDbManager";
constexpr long kMsgRefused = 4799;
constexpr long kMsgManagerTrace = 4891;
constexpr long kMsgManagerColumnMissing = 4773;
constexpr long kMsgManagerTableMissing = 4792;
constexpr long kMsgBadDropType = 4810;
constexpr long kMsgManagerNotATable = 4708;
constexpr long kMsgIndexColumn = 4772;
constexpr long kMsgIndexCount = 4797;

// Gives numbers one route into VEKString, so they can be joined to literals with + in messages and
// SQL text.
VEKString managerNumber(long value) { return VEKString::fromInt(value); }

// Turns a type character into a string so that it can be passed as a message argument.
VEKString oneChar(char c) { return VEKString(1, c); }

// How a catalog type becomes a column definition: the type it is written as (the alternative
// catalog names fold into their types), whether it is numeric, its length (the catalog's, a fixed
// number of digits, or -1 for none) and whether a bit-data marker applies to it.
constexpr int kCatalogLength = -2;
// One row of the rules that buildColumnDef applies. A length of kCatalogLength means "use the
// length the catalog gave", which differs from -1, a type with no length at all.
struct ColumnRule {
  int type;
  int numeric;
  int length;
  bool marker;
};
// Indexed directly by type index, so the rows must stay in the order of the type constants and a
// new type needs a row at its own position. Row 0 also serves as the fallback for an index out of
// range. In the last five rows the type differs from the row's own index: those are the
// alternative names that fold into a main type.
const ColumnRule kColumnRules[VEK_PDB_TYPE_COUNT] = {
    {VEK_PDB_NONE, 0, -1, false},           {VEK_PDB_BLOB, 0, kCatalogLength, false},
    {VEK_PDB_CHARACTER, 0, kCatalogLength, true}, {VEK_PDB_CLOB, 0, kCatalogLength, false},
    {VEK_PDB_DATE, 0, -1, false},           {VEK_PDB_DBCLOB, 0, kCatalogLength, false},
    {VEK_PDB_DECIMAL, 1, kCatalogLength, false}, {VEK_PDB_DISTINCT, 0, -1, false},
    {VEK_PDB_DOUBLE, 1, 15, false},         {VEK_PDB_FLOAT, 1, 15, false},
    {VEK_PDB_GRAPHIC, 0, kCatalogLength, false}, {VEK_PDB_INTEGER, 1, 10, false},
    {VEK_PDB_LONG_VARCHAR, 0, kCatalogLength, true}, {VEK_PDB_LONG_VARGRAPHIC, 0, kCatalogLength, false},
    {VEK_PDB_NUMERIC, 0, -1, false},        {VEK_PDB_REAL, 0, -1, false},
    {VEK_PDB_SMALLINT, 1, 5, false},        {VEK_PDB_BIGINT, 1, 19, false},
    {VEK_PDB_TIME, 0, -1, false},           {VEK_PDB_TIMESTAMP, 0, -1, false},
    {VEK_PDB_VARCHAR, 0, kCatalogLength, true}, {VEK_PDB_VARGRAPHIC, 0, kCatalogLength, false},
    {VEK_PDB_LONG_VARCHAR, 0, kCatalogLength, true}, {VEK_PDB_LONG_VARGRAPHIC, 0, kCatalogLength, false},
    {VEK_PDB_TIMESTAMP, 0, -1, false},      {VEK_PDB_VARGRAPHIC, 0, kCatalogLength, false},
    {VEK_PDB_CHARACTER, 0, kCatalogLength, true},
};

} // namespace

// Covers fixed, varying and long strings, both character and graphic, together with their
// alternative names. The LOB types give 0.
int vekIsCharacterType(int t) {
  switch (t) {
  case VEK_PDB_CHARACTER: case VEK_PDB_GRAPHIC: case VEK_PDB_LONG_VARCHAR: case VEK_PDB_LONG_VARGRAPHIC:
  case VEK_PDB_VARCHAR: case VEK_PDB_VARGRAPHIC: case VEK_PDB_LONGVAR: case VEK_PDB_LONGVARG:
  case VEK_PDB_VARG: case VEK_PDB_CHAR:
    return 1;
  default:
    return 0;
  }
}

// quoteLiteral relies on this answer to leave a value without quotes, so adding a type here also
// changes how its literals are written.
int vekIsNumericType(int t) {
  switch (t) {
  case VEK_PDB_DECIMAL: case VEK_PDB_DOUBLE: case VEK_PDB_FLOAT: case VEK_PDB_INTEGER: case VEK_PDB_NUMERIC:
  case VEK_PDB_REAL: case VEK_PDB_SMALLINT: case VEK_PDB_BIGINT:
    return 1;
  default:
    return 0;
  }
}

// Searches the half-open range from first up to last and returns last when nothing matches, so
// callers compare the result with their own end pointer. An empty range returns last at once
// without reading first.
const VEKString* vekFindString(const VEKString* first, const VEKString* last, const VEKString& text) {
  for (; first != last; ++first)
    if (first->compare(text) == 0)
      return first;
  return last;
}

// ---- helpers of the family ------------------------------------------------------------------------

short VEKPDbManager::raise(long number, const char* a1, const char* a2, const char* a3) {
  // Without a message instance there is nowhere to report to, so the failure is still signalled by
  // -2 but no text is produced.
  if (!VEKMsg::instanceExists())
    return -2;
  // The code handed back is the one that the message service returns for severity -2, not a
  // constant chosen here.
  return VEKMsg::exception(-2, VEK_COMP_PPL, number, a1, a2, a3);
}

// Joins the class name and the text into the single argument of message 4799, which is why the
// texts passed in begin with "::".
short VEKPDbManager::refuse(const char* className, const char* text) {
  VEKString argument = VEKString(className) + text;
  return raise(kMsgRefused, argument.c_str());
}

// This overload takes built text and may throw. The overload for plain character pointers is the
// one that swallows exceptions.
void VEKPDbManager::trace(const char* className, const char* operation, const VEKString& text) {
  VEKMsg::trace(VEK_COMP_PPL, 1, kMsgManagerTrace, className, operation, text.c_str());
}

// Chosen for string literals, since a literal converts to a character pointer without building a
// VEKString. The destructor traces through it, and an exception leaving a destructor would end the
// program, so a failed trace is dropped here.
void VEKPDbManager::trace(const char* className, const char* operation, const char* text) noexcept {
  try {
    VEKMsg::trace(VEK_COMP_PPL, 1, kMsgManagerTrace, className, operation, text);
  } catch (...) {
  }
}

// Hands rc back unchanged, so an operation can trace and return in one statement.
short VEKPDbManager::traceReturn(const char* className, const char* operation, short rc) {
  trace(className, operation, "Return code = " + managerNumber(rc));
  return rc;
}

// A schema that is empty or all blanks is left out together with its dot, which leaves the name to
// be resolved by the server. Both parts are quoted separately; quoting the joined text would make
// one identifier of it.
VEKString VEKPDbManager::qualifiedName(const VEKString& schema, const VEKString& name) {
  VEKString out;
  if (!vekStripBlanks(schema).empty())
    out = vekQuoteIdentifier(schema) + ".";
  return out + vekQuoteIdentifier(name);
}

// Nearly every lookup starts here, because catalog statements compare the schema with a literal
// and cannot work with a blank one. getNGName passes the same string as input and output, so
// schema must not be read after out has been assigned.
short VEKPDbManager::defaultSchema(const VEKString& schema, VEKString& out) {
  if (!vekStripBlanks(schema).empty()) {
    out = schema;
    return 0;
  }
  return getCurrentUser(out);
}

// Gives the parenthesised part of a column type. A DECIMAL of length 9 and scale 2 gives "(9, 2)"
// and a VARCHAR of length 40 gives "(40)". Types outside the two cases, such as INTEGER, DATE and
// LONG VARCHAR, give an empty string even when a length is known.
VEKString VEKPDbManager::sizeClause(int typeIndex, long length, long scale) {
  switch (typeIndex) {
  case VEK_PDB_BLOB: case VEK_PDB_CLOB: case VEK_PDB_DBCLOB: case VEK_PDB_GRAPHIC: case VEK_PDB_VARGRAPHIC:
  case VEK_PDB_CHARACTER: case VEK_PDB_VARCHAR:
    return "(" + managerNumber(length) + ")";
  case VEK_PDB_DECIMAL:
    return "(" + managerNumber(length) + ", " + managerNumber(scale) + ")";
  default:
    return VEKString();
  }
}

// Clears both outputs before refusing, so a caller that reuses its variables is not left holding
// an earlier statement.
short VEKPDbManager::refusedStatement(const char* text, VEKString& sql, int& ncols) {
  sql = VEKString();
  ncols = 0;
  return refuse(kManagerClass, text);
}

// The common ending of the statement builders. The count must equal the number of columns in the
// SELECT list of text, since it travels with the statement to the code that reads the rows.
short VEKPDbManager::builtStatement(const char* className, const char* operation, const char* label,
                                    const VEKString& text, int count, VEKString& sql, int& ncols) {
  sql = text;
  ncols = count;
  trace(className, operation, label + text);
  return 0;
}

// ---- construction ---------------------------------------------------------------------------------

VEKPDbManager::VEKPDbManager(SQLHENV henv, SQLHDBC hdbc) : ivHenv(henv), ivHdbc(hdbc) {
  // Passes literals, so this goes through the trace overload that cannot throw.
  trace(kManagerClass, "VEKPDbManager", "Constructing a DataBase Manager Object.");
}

VEKPDbManager::~VEKPDbManager() { trace(kManagerClass, "~VEKPDbManager", "~VEKPDbManager"); }

// ---- virtual operations with a base behaviour ------------------------------------------------------

int VEKPDbManager::checkPartCount(const VEKPDbIndexDef&, const VEKPDbTableSpaceInfo&) { return 1; }

// Works from tbl.type, so the record has to come from a lookup or be filled in by the caller
// first. A type other than 'V' or 'T', including the 0 that queryTable leaves for a table it did
// not find, raises message 4810 and runs no statement.
short VEKPDbManager::dropTableView(const VEKPDbTableInfo& tbl, int commit) {
  VEKString name = qualifiedName(tbl.schema, tbl.name);
  short rc;
  if (tbl.type == 'V' || tbl.type == 'T')
    rc = executeSql(VEKString("DROP ") + (tbl.type == 'V' ? "VIEW " : "TABLE ") + name, commit);
  else
    rc = raise(kMsgBadDropType, name.c_str(), oneChar(tbl.type).c_str());
  return traceReturn(kManagerClass, "dropTableView", rc);
}

// The base answer for editions without parallel reading: the clause is emptied and the call
// refused, so a caller must test the return code before it uses the clause.
short VEKPDbManager::getParallelWhereClause(const VEKPDbTableInfo&, const VEKString&, const VEKString&, int,
                                            int, VEKString& clause) {
  clause = VEKString();
  short rc =
      refuse(kManagerClass, "::getParallelWhereClause.  Parallel processing is not supported by this Db Manager.");
  return traceReturn(kManagerClass, "getParallelWhereClause", rc);
}

// The text starts with a blank so that it can be appended straight to a statement. Key columns A
// and B give " PARTITIONING KEY(A, B )", with each name quoted. A key without columns is no error:
// text stays empty and the return code is 0.
short VEKPDbManager::getPKeyString(const VEKPDbIndexDef& key, VEKString& text) {
  text = VEKString();
  if (!key.columns.empty()) {
    text = " PARTITIONING KEY(";
    for (size_t i = 0; i < key.columns.size(); ++i) {
      if (i > 0)
        text += ", ";
      text += vekQuoteIdentifier(key.columns[i].columnName);
    }
    text += " )";
    trace(kManagerClass, "getPKeyString", "Partitioning key string:  " + text);
  }
  return traceReturn(kManagerClass, "getPKeyString", 0);
}

// Lets a date or time column be read into a numeric field. For a numeric field, DATE and TIMESTAMP
// columns become a day count and TIME becomes seconds since midnight. Other combinations use the
// quoted name alone. DAYS drops the time of day of a TIMESTAMP.
VEKString VEKPDbManager::getColumnExpression(const VEKString& name, VEK_FieldType fieldType, short sqlType) {
  int typeIndex = getTypeIndexFromSqlType(sqlType);
  VEKString quoted = vekQuoteIdentifier(name);
  bool numeric = VEKGeneralField::fieldTypeToDataType(fieldType) == VEK_DT_NUMERIC;
  if (numeric && (typeIndex == VEK_PDB_DATE || typeIndex == VEK_PDB_TIMESTAMP))
    return "DAYS (" + quoted + ")";
  if (numeric && typeIndex == VEK_PDB_TIME)
    return "MIDNIGHT_SECONDS (" + quoted + ")";
  return quoted;
}

// Strings become quoted literals, and date and time values are wrapped in a conversion function so
// that the server sees the right type. Other types return the value exactly as given, neither
// quoted nor escaped, so it must already be valid SQL text.
VEKString VEKPDbManager::getTypedLiteral(const VEKString& value, int typeIndex) {
  switch (typeIndex) {
  case VEK_PDB_CHARACTER: case VEK_PDB_GRAPHIC: case VEK_PDB_LONG_VARCHAR: case VEK_PDB_LONG_VARGRAPHIC:
  case VEK_PDB_VARCHAR: case VEK_PDB_VARGRAPHIC:
    return quoteLiteral(value, typeIndex);
  case VEK_PDB_DATE:
    return "DATE(" + quoteLiteral(value, typeIndex) + ")";
  case VEK_PDB_TIME:
    return "TIME(" + quoteLiteral(value, typeIndex) + ")";
  case VEK_PDB_TIMESTAMP:
    return "TIMESTAMP(" + quoteLiteral(value, typeIndex) + ")";
  default:
    return value;
  }
}

// Escaping comes first, before the outer quotes are added, because those quotes must not be
// escaped themselves. The text abc becomes 'abc' for a VARCHAR and G'abc' for a GRAPHIC, while a
// numeric type gets the escaped text without quotes.
VEKString VEKPDbManager::quoteLiteral(const VEKString& text, int typeIndex) {
  VEKString escaped;
  vekEscapeSqlText(&escaped, text);
  if (vekIsNumericType(typeIndex))
    return escaped;
  VEKString quoted = "'" + escaped + "'";
  if (typeIndex == VEK_PDB_GRAPHIC || typeIndex == VEK_PDB_LONG_VARGRAPHIC || typeIndex == VEK_PDB_VARGRAPHIC)
    return "G" + quoted;
  return quoted;
}

VEKString VEKPDbManager::copyString(const VEKString& text) { return text; }

char VEKPDbManager::getCharSetting() { return ivCharSetting; }

// The base statements ask for this name at run time, so an edition that overrides it redirects
// them without rewriting their text.
VEKString VEKPDbManager::getCatalogSchema() { return "SYSZEL"; }

// queryTable has already set the partition fields to "not partitioned" before calling this, so an
// edition without partitions has nothing to add.
short VEKPDbManager::updatePartitionInfo(VEKPDbTableInfo&) { return 0; }

// The two selected columns, name and column number, match the count of 2 passed on. The ordering
// by COLNO returns the names in table order.
short VEKPDbManager::sql4ColumnNames(const VEKString& schema, const VEKString& table, VEKString& sql,
                                     int& ncols) {
  VEKString text = "SELECT NAME, COLNO FROM " + getCatalogSchema() + ".SYSCOLUMNS WHERE TBNAME = " + lit(table) +
                   " AND TBCREATOR = " + lit(schema) + " ORDER BY COLNO FOR FETCH ONLY";
  return builtStatement(kManagerClass, "sql4ColumnNames", "SQL for column names:  ", text, 2, sql, ncols);
}

// Filters by the schema of the indexed table (TBCREATOR), not by the schema of the index itself.
short VEKPDbManager::sql4IndexNames(const VEKString& schema, VEKString& sql, int& ncols) {
  VEKString text = "SELECT NAME FROM " + getCatalogSchema() + ".SYSINDEXES WHERE TBCREATOR = " + lit(schema) +
                   " FOR FETCH ONLY";
  return builtStatement(kManagerClass, "sql4IndexNames", "SQL for index names:  ", text, 1, sql, ncols);
}

short VEKPDbManager::sql4IndexPart(const VEKString&, const VEKString&, VEKString& sql, int& ncols) {
  return refusedStatement("::sql4IndexPart.  Partitioned indexes are not supported by this Db Manager.", sql, ncols);
}

short VEKPDbManager::sql4TableSpacePart(const VEKString&, const VEKString&, VEKString& sql, int& ncols) {
  return refusedStatement("::sql4TableSpacePart.  Partitioned table spaces are not supported by this Db Manager.",
                          sql, ncols);
}

// getNGName tests the node group flag before it builds a statement, so an edition that sets the
// flag must override this as well. Otherwise the lookup is refused here instead.
short VEKPDbManager::sql4NGName(const VEKPDbTableInfo&, VEKString& sql, int& ncols) {
  return refusedStatement("::sql4NGName.  Nodegroups are not supported by this Db Manager.", sql, ncols);
}

short VEKPDbManager::sql4Nodes(const VEKString&, VEKString& sql, int& ncols) {
  return refusedStatement("::sql4Nodes.  Nodegroups and node names are not supported by this Db Manager.",
                          sql, ncols);
}

short VEKPDbManager::sql4PartitioningKey(const VEKString&, const VEKString&, VEKString& sql, int& ncols) {
  return refusedStatement("::sql4PartitioningKey.  Partioning key is not available for this table.", sql, ncols);
}

int VEKPDbManager::isImplicitTableSpace(const VEKString&, const VEKString&) { return 0; }

// Checks that the table space named for the new table exists and leaves its description in tsOut.
// A lookup that failed keeps its own negative code. Only a lookup that worked but found nothing
// raises message 4803, and for a possible federated gateway that case is merely traced.
short VEKPDbManager::checkTableSpace(VEKPDbTableInfo& newTable, int, const VEKPDbTableSpaceInfo&,
                                     const VEKPDbTableInfo&, VEKPDbTableSpaceInfo& tsOut) {
  short rc = 0;
  // queryTableSpace sets rc before the right side of && reads it, so the order of these two tests
  // matters.
  if (!queryTableSpace(rc, tsOut, newTable.tablespace, newTable.database, 0) && rc >= 0) {
    if (ivIsFederatedGateway)
      trace(kManagerClass, "checkTableSpace",
            "Tablespace does not exist. Processing continues because the database may be a federated gateway.");
    else
      rc = raise(4803, vekQuoteIdentifier(newTable.tablespace).c_str());
  }
  return traceReturn(kManagerClass, "checkTableSpace", rc);
}

// With kind 0 the partition settings are cleared when the edition has no default partitioning, or
// when it uses table spaces and this one has a single partition. With partitionCount 4 and default
// partitioning supported, newTable is left as it was. Other kinds are not changed here.
short VEKPDbManager::checkPartDefault(VEKPDbTableInfo& newTable, int kind, const VEKPDbTableSpaceInfo& ts) {
  if (kind == 0 && (!ivSupportsPartDefault || (ivSupportsTablespaces && ts.partitionCount == 1))) {
    newTable.isPartitioned = 0;
    newTable.numberOfPartitions = 0;
  }
  return traceReturn(kManagerClass, "checkPartDefault", 0);
}

// Drops the table described by existing, as the catalog reported it, since its type decides
// between DROP TABLE and DROP VIEW. Whether the drop is committed at once is the manager's own
// setting, not a choice of the caller.
short VEKPDbManager::internalDropTableView(const VEKPDbTableInfo&, int, const VEKPDbTableInfo& existing,
                                           const VEKPDbTableSpaceInfo&) {
  return traceReturn(kManagerClass, "internalDropTableView", dropTableView(existing, ivCommitOnDrop));
}

short VEKPDbManager::inheritPlacement(VEKPDbTableInfo&, const VEKPDbTableInfo&) { return 0; }

// The base adds nothing to the statement, so a CREATE INDEX stays valid for editions without extra
// index clauses.
short VEKPDbManager::addCreateIndexInfo(const VEKPDbTableInfo&, const VEKPDbIndexDef&, VEKString&) {
  return traceReturn(kManagerClass, "addCreateIndexInfo", 0);
}

// ---- lookups --------------------------------------------------------------------------------------

short VEKPDbManager::getCurrentUser(VEKString& user) {
  // The server is asked only while the cached name is empty. A failure leaves the caller's string
  // untouched.
  short rc = 0;
  if (ivCurrentUser.empty())
    rc = updateCurrentUser();
  if (rc >= 0)
    user = ivCurrentUser;
  return traceReturn(kManagerClass, "getCurrentUser", rc);
}

// Describes a table or view and returns 1 when it was found, while rc reports errors separately.
// Both must be checked: "not found" with rc at 0 is a normal answer, and found can be 1 with a
// negative rc when reading the partition data or the commit fails.
int VEKPDbManager::queryTable(short& rc, VEKPDbTableInfo& info, const VEKString& name, const VEKString& schema,
                              int commit) {
  rc = 0;
  info.name = name;
  info.type = 0; // a record reused for a table that is not there must not keep an old type
  info.tablespace = VEKString();
  info.ngName = VEKString();
  info.database = VEKString();
  info.isPartitioned = 0;
  info.numberOfPartitions = 0;
  int found = 0;
  // The resolved schema is stored in info because sql4QueryTable takes both the name and the
  // schema from there.
  rc = defaultSchema(schema, info.schema);
  if (rc >= 0) {
    VEKString sql;
    int ncols = 0;
    rc = sql4QueryTable(info, sql, ncols);
    if (rc >= 0)
      found = queryTable(rc, info, 0, sql, ncols);
    if (found && rc >= 0)
      rc = updatePartitionInfo(info);
    // The commit comes last, after the partition lookup, so that both reads belong to one unit of
    // work. That is why the inner query is given 0 for commit. It also runs after a failed read,
    // and its own error is reported only when there was no earlier one.
    if (commit) {
      short committed = doCommit();
      if (rc >= 0 && committed < 0)
        rc = committed;
    }
  }
  traceReturn(kManagerClass, "queryTable", rc);
  return found;
}

// For callers that only need to know whether the table exists; the description is thrown away.
int VEKPDbManager::queryTable(short& rc, const VEKString& name, const VEKString& schema, int commit) {
  VEKPDbTableInfo info;
  return queryTable(rc, info, name, schema, commit);
}

// Shared by the whole-table and the single-column lookup. getColumnDefs passes an empty column to
// ask for the whole table. The owner must already be resolved, and defs is not cleared here.
short VEKPDbManager::readColumnDefs(std::vector<VEKPDbColumnDef>& defs, const VEKString& owner,
                                    const VEKString& table, const VEKString& column, int commit) {
  VEKString sql;
  int ncols = 0;
  short rc = sql4ColumnDefs(owner, table, column, sql, ncols);
  return rc < 0 ? rc : getColumnDefsUsingQuery(defs, commit, sql, ncols, {});
}

short VEKPDbManager::getColumnDefs(std::vector<VEKPDbColumnDef>& defs, const VEKString& table,
                                   const VEKString& schema, int commit) {
  // Cleared first, because an empty list after a successful read is what signals a missing table
  // below.
  defs.clear();
  VEKString owner;
  short rc = defaultSchema(schema, owner);
  if (rc >= 0)
    rc = readColumnDefs(defs, owner, table, "", commit);
  if (rc >= 0 && defs.empty())
    rc = raise(kMsgManagerTableMissing, owner.c_str(), table.c_str());
  if (rc >= 0)
    for (const VEKPDbColumnDef& def : defs)
      trace(kManagerClass, "getColumnDefs", "Column definition:  " + def.definition);
  return traceReturn(kManagerClass, "getColumnDefs", rc);
}

// Reads one column and writes out only on success. Finding no row does not say what is missing, so
// a second lookup decides: message 4773 when the table is there without that column, message 4792
// when the table itself is not there.
short VEKPDbManager::getColumnDef(VEKPDbColumnDef& out, const VEKString& column, const VEKString& table,
                                  const VEKString& schema, int commit) {
  std::vector<VEKPDbColumnDef> defs;
  VEKString owner;
  short rc = defaultSchema(schema, owner);
  if (rc >= 0)
    rc = readColumnDefs(defs, owner, table, column, commit);
  if (rc >= 0 && defs.empty()) {
    // Kept apart from rc so that an error of this second lookup can be returned as it is, without
    // being mistaken for a missing table.
    short lookup = 0;
    if (queryTable(lookup, table, owner, 0))
      rc = raise(kMsgManagerColumnMissing, column.c_str(), owner.c_str(), table.c_str());
    else
      rc = lookup < 0 ? lookup : raise(kMsgManagerTableMissing, owner.c_str(), table.c_str());
  } else if (rc >= 0) {
    // Reached only with a non-empty list, as the branch above takes the empty one; front() needs
    // that.
    out = defs.front();
  }
  return traceReturn(kManagerClass, "getColumnDef", rc);
}

short VEKPDbManager::getIndexes(std::vector<VEKPDbIndexDef>& indexes, const VEKString& table,
                                const VEKString& schema, int commit) {
  indexes.clear();
  VEKString owner;
  short rc = defaultSchema(schema, owner);
  if (rc < 0)
    return traceReturn(kManagerClass, "getIndexes", rc);
  VEKString sql;
  int ncols = 0;
  // The statement and the reader chosen next must agree on the columns of the result. An edition
  // that overrides sql4Indexes with the longer column list therefore has to set ivUseIndexQueryV52
  // too.
  rc = sql4Indexes(owner, table, sql, ncols);
  if (rc >= 0 && ivUseIndexQueryV52)
    rc = getIndexesUsingQuery_GEV52(indexes, table, commit, sql, ncols);
  else if (rc >= 0)
    rc = getIndexesUsingQuery(indexes, table, commit, sql, ncols);
  trace(kManagerClass, "getIndexes", "Index count = " + managerNumber(static_cast<long>(indexes.size())));
  return traceReturn(kManagerClass, "getIndexes", rc);
}

// Collects the names of indexes on tables in the schema. The list is emptied even if the call then
// fails, so it never mixes old and new names.
short VEKPDbManager::getIndexNames(std::vector<VEKString>& names, const VEKString& schema, int commit) {
  names.clear();
  VEKString owner;
  short rc = defaultSchema(schema, owner);
  if (rc < 0)
    return traceReturn(kManagerClass, "getIndexNames", rc);
  VEKString sql;
  int ncols = 0;
  rc = sql4IndexNames(owner, sql, ncols);
  if (rc >= 0)
    rc = getNamesUsingQuery(names, commit, sql);
  trace(kManagerClass, "getIndexNames", "Index name count = " + managerNumber(static_cast<long>(names.size())));
  return traceReturn(kManagerClass, "getIndexNames", rc);
}

// Picks the index that identifies a row: the primary key if there is one, otherwise the first
// unique index in catalog order. With U1 unique, N1 not unique and P1 primary, the result is P1;
// without P1 it is U1. It returns 0 and leaves out unchanged when no index is unique.
int VEKPDbManager::queryCandidateKey(short& rc, VEKPDbIndexDef& out, const VEKString& table,
                                     const VEKString& schema, int commit) {
  std::vector<VEKPDbIndexDef> indexes;
  rc = getIndexes(indexes, table, schema, 0);
  // Points into the local list, so the chosen index is copied to out before the list goes away,
  // and the list must not grow in between.
  const VEKPDbIndexDef* taken = nullptr;
  if (rc >= 0) {
    for (const VEKPDbIndexDef& index : indexes) {
      if (!index.isUnique)
        continue;
      // Ends the search at once, since a primary key outranks a unique index that was noted
      // earlier.
      if (index.isPrimaryKey) {
        taken = &index;
        break;
      }
      if (taken == nullptr)
        taken = &index;
    }
  }
  if (taken != nullptr)
    out = *taken;
  if (commit)
    doCommit();
  traceReturn(kManagerClass, "queryCandidateKey", rc);
  return taken != nullptr ? 1 : 0;
}

// Fills in the node group name of tbl and, when its schema was blank, the schema too, so the
// record changes even if the later query fails. Refused calls must yield a negative code, because
// that is what keeps them out of the query below.
short VEKPDbManager::getNGName(VEKPDbTableInfo& tbl, int commit) {
  short rc;
  if (!ivSupportsNodeGroups)
    rc = refuse(kManagerClass, "::getNGName.  Nodegroups are not supported by this Db Manager.");
  else if (vekStripBlanks(tbl.name).empty())
    rc = refuse(kManagerClass, "::getNGName.  Cannot find NGName without a table name!");
  else
    rc = defaultSchema(tbl.schema, tbl.schema);
  if (rc >= 0) {
    VEKString sql;
    int ncols = 0;
    rc = sql4NGName(tbl, sql, ncols);
    if (rc >= 0)
      rc = getNGNameUsingQuery(tbl, commit, sql);
  }
  return traceReturn(kManagerClass, "getNGName", rc);
}

short VEKPDbManager::getNodes(const VEKString& ngName, std::vector<VEKPDbNode>& nodes, int commit) {
  short rc;
  if (!ivSupportsNodeGroups)
    rc = refuse(kManagerClass, "::getNodes.  Nodegroups and node names are not supported by this Db Manager.");
  else if (vekStripBlanks(ngName).empty())
    rc = refuse(kManagerClass, "::getNodes.  Cannot find node names without a NODEGROUP name!");
  else {
    // Done only after both checks have passed, so a refused call leaves the caller's list as it
    // was.
    nodes.clear();
    VEKString sql;
    int ncols = 0;
    rc = sql4Nodes(ngName, sql, ncols);
    if (rc >= 0)
      rc = getNodesUsingQuery(nodes, commit, sql, ncols);
  }
  return traceReturn(kManagerClass, "getNodes", rc);
}

// Answers whether a partitioning key can be kept for a table with the given columns. A key on A
// and B with columns A and C gives 0, because B is missing. The 0 also stands for a table that is
// not partitioned and for a failed read, so the caller cannot tell these apart. On success key
// holds the columns that were read.
int VEKPDbManager::isPartitioningKeyOK(const VEKPDbTableInfo& tbl, const std::vector<VEKString>& columnNames,
                                       VEKPDbIndexDef& key, int commit) {
  if (!tbl.isPartitioned)
    return 0;
  if (getPartitioningKey(tbl, key, commit) < 0)
    return 0;
  for (const VEKPDbKeyColumn& column : key.columns)
    if (vekFindString(columnNames.data(), columnNames.data() + columnNames.size(), column.columnName) ==
        columnNames.data() + columnNames.size())
      return 0;
  return 1;
}

int VEKPDbManager::queryTableSpace(short& rc, VEKPDbTableSpaceInfo& ts, const VEKString& name,
                                   const VEKString& database, int commit) {
  // Clears the whole record before name and database are read, so those two must not refer to
  // members of the same ts.
  ts = VEKPDbTableSpaceInfo();
  ts.name = name;
  ts.database = database;
  VEKString sql;
  int ncols = 0;
  int found = 0;
  rc = sql4QueryTableSpace(ts, sql, ncols);
  if (rc >= 0)
    found = queryTableSpaceUsingQuery(rc, ts, commit, sql, ncols);
  traceReturn(kManagerClass, "queryTableSpace", rc);
  return found;
}

// Always adds a suffix, even when the initial name is free, and tries _1, _2 and so on until a
// candidate is not in the list. The name is replaced in place and returned by reference. ORDERS
// becomes ORDERS_1, or ORDERS_2 when ORDERS_1 is taken.
VEKString& VEKPDbManager::createUniqueName(std::vector<VEKString> names, VEKString& name) {
  trace(kManagerClass, "createUniqueName", "Input parameters:\n  Initial name   : " + name);
  const unsigned length = name.length();
  // The result may be as long as the original name, or 18 characters if that is more. An
  // 18-character name keeps its first 16 characters before _1, and 15 before _10.
  const unsigned bound = std::max(length, 18u);
  const VEKString* end = names.data() + names.size();
  for (long n = 1;; ++n) {
    VEKString suffix = managerNumber(n);
    // The lengths are unsigned, so the comparison comes before the subtraction; without it a long
    // suffix would wrap round to a huge number.
    unsigned keep = bound > suffix.length() + 1 ? bound - suffix.length() - 1 : 0;
    VEKString candidate = name.substr(0, std::min(keep, length)) + "_" + suffix;
    if (vekFindString(names.data(), end, candidate) == end) {
      name = candidate;
      break;
    }
  }
  trace(kManagerClass, "createUniqueName", "Output parameters:\n  Generated unique name : " + name);
  return name;
}

// Shows the cached user as it stands and does not ask the server, so the name can be empty here.
// Each item supplies the closing bracket, so labels must end with an opening one.
VEKString VEKPDbManager::getBaseDebugInfo() {
  auto item = [](const char* label, long value) { return label + managerNumber(value) + ") \n"; };
  return "  Current User(" + ivCurrentUser + ") \n" + item("  Supports NLI(", ivSupportsNli) +
         item("  Supports Udts(", ivSupportsUdts) + item(" Supports Escape Chars(", ivSupportsEscapeChars) +
         item("  Supports tablespaces(", ivSupportsTablespaces) +
         item("  Supports partitioning(", ivSupportsPartitioning) +
         item(" Supports fullselect on INSERT INTO(", ivSupportsFullselectInsert) +
         item(" Supports RAND function(", ivSupportsRand) +
         item(" Supports LCASE/UCASE functions(", ivSupportsLcaseUcase) + "  Avoid commits(" +
         managerNumber(ivAvoidCommits) + ") " + item(" Avoid rollbacks(", ivAvoidRollbacks) +
         item("  Supports Activate NLI(", ivSupportsActivateNli) +
         item("  Federated gateway(", ivIsFederatedGateway) + item("  MaxColumnNameLen (", ivMaxColumnNameLen);
}

int VEKPDbManager::getTypeIndexFromSqlType(short sqlType) { return vekSqlTypeToTypeIndex(sqlType, nullptr); }

// Needs both the capability and a record of type 'T'; another type raises message 4708. The
// statement runs with commit 0 because the setting lasts only for the current unit of work, so
// committing here would end it before the caller could use it.
short VEKPDbManager::activateNotLoggedInitially(const VEKPDbTableInfo& tbl) {
  short rc;
  if (!ivSupportsActivateNli)
    rc = refuse(kManagerClass,
                "::activateNotLoggedInitially.  ACTIVATE NOT LOGGED INITIALLY is not supported by this Db "
                "Manager.");
  else if (tbl.type != 'T')
    rc = raise(kMsgManagerNotATable, oneChar(tbl.type).c_str());
  else
    rc = executeSql("ALTER TABLE " + qualifiedName(tbl.schema, tbl.name) + " ACTIVATE NOT LOGGED INITIALLY", 0);
  return traceReturn(kManagerClass, "activateNotLoggedInitially", rc);
}

// ---- column definitions and index column lists -----------------------------------------------------

short VEKPDbManager::buildColumnDef(VEKPDbColumnDef& out, const VEKString& name, const VEKString& sourceTypeName,
                                    int length, int scale, char nulls, char bitDataMarker, char typeKind,
                                    const VEKString& udtSchema, const VEKString& typeName) {
  out = VEKPDbColumnDef();
  out.name = vekStripBlanks(name);
  out.definition = vekQuoteIdentifier(out.name);
  // A distinct type is written under its own quoted name, with its schema if there is one. Its
  // type index comes from the source type, so the length and numeric fields describe the data that
  // is really stored.
  if (typeKind == 'T') {
    out.udtName = vekStripBlanks(typeName);
    out.udtSchema = vekStripBlanks(udtSchema);
    out.definition += " ";
    if (!out.udtSchema.empty())
      out.definition += vekQuoteIdentifier(out.udtSchema) + ".";
    out.definition += vekQuoteIdentifier(out.udtName);
    out.typeIndex = getTypeIndex(vekStripBlanks(sourceTypeName), -1);
  } else {
    out.typeIndex = getTypeIndex(vekStripBlanks(typeName), -1);
  }
  // A type name that was not recognised can give an index outside the table. It then takes row 0,
  // with no type and a length of -1, instead of reading past the array.
  const ColumnRule& rule = kColumnRules[out.typeIndex >= 0 && out.typeIndex < VEK_PDB_TYPE_COUNT ? out.typeIndex : 0];
  out.typeIndex = rule.type;
  out.isNumeric = rule.numeric;
  // For an INTEGER the catalog gives the storage size 4, but the rule replaces it with 10, the
  // number of digits. A VARCHAR keeps the catalog's length.
  out.length = rule.length == kCatalogLength ? length : rule.length;
  if (out.typeIndex == VEK_PDB_DECIMAL)
    out.scale = scale;
  // Tests the catalog's length, not out.length, which is already 15 at this point. It must come
  // before the type name is written below, or the definition would name the wider type.
  if ((out.typeIndex == VEK_PDB_DOUBLE || out.typeIndex == VEK_PDB_FLOAT) && length == 4) {
    out.typeIndex = VEK_PDB_REAL; // a 4-byte floating-point column is a REAL of 7 digits
    out.length = 7;
  }
  // A distinct type carries its size and data marker in its own definition, so neither is repeated
  // in the column.
  if (typeKind != 'T') {
    out.definition += " " + getTypeName(out.typeIndex) + sizeClause(out.typeIndex, out.length, out.scale);
    char marker = rule.marker ? bitDataMarker : 0;
    if (marker == 'B')
      out.definition += " FOR BIT DATA";
    else if (marker == 'M')
      out.definition += " FOR MIXED DATA";
    else if (marker == 'S')
      out.definition += " FOR SBCS DATA";
  }
  out.nullable = nulls == 'Y' ? 1 : 0;
  if (!out.nullable)
    out.definition += " NOT NULL";
  return traceReturn(kManagerClass, "buildColumnDef", 0);
}

// Passes -1 for the number of unique columns, which means that the list has no include columns and
// each entry is a key column.
short VEKPDbManager::processIndexColNames(const VEKString& colNames, int colCount, const VEKString& tableName,
                                          VEKPDbIndexDef& index) {
  return processIndexColNames(colNames, colCount, -1, tableName, index);
}

// Splits a catalog list in which each name follows a sign: + for ascending, - for descending. With
// "+A-B+C", a count of 3 and 2 unique columns, the result is A as ASC, B as DESC and C as INC.
// Columns after the unique ones count as included only when uniqueColCount is not -1.
short VEKPDbManager::processIndexColNames(const VEKString& colNames, int colCount, int uniqueColCount,
                                          const VEKString& tableName, VEKPDbIndexDef& index) {
  index.columns.clear();
  const std::string text(colNames.c_str(), colNames.length());
  const bool includes = uniqueColCount != -1;
  // Every column, key or include, starts at its sign; only a key column's sign gives an order.
  long signs = static_cast<long>(std::count_if(text.begin(), text.end(), [](char c) { return c == '+' || c == '-'; }));
  // Checked before anything is split, so a mismatch leaves the column list empty. The result is
  // then 1, which callers that test only for negative codes take as success.
  if (signs != colCount) {
    trace(kManagerClass, "processIndexColNames", "Return code = -2");
    if (VEKMsg::instanceExists())
      VEKMsg::exception(1, VEK_COMP_PPL, kMsgIndexCount, index.name.c_str(), tableName.c_str());
    return 1;
  }
  size_t pos = 0;
  for (int i = 1; i <= colCount; ++i) {
    char sign = pos < text.size() ? text[pos] : '\0';
    bool included = includes && i > uniqueColCount;
    // Catches text in front of the first sign: "A+B" with a count of 1 passes the count check but
    // stops here with message 4772.
    if (sign != '+' && sign != '-' && !included)
      return traceReturn(kManagerClass, "processIndexColNames", raise(kMsgIndexColumn, index.name.c_str()));
    if (sign == '+' || sign == '-')
      ++pos;
    // The search starts after the current sign; starting on it would find the same sign again and
    // give an empty name.
    size_t next = text.find_first_of("+-", pos);
    if (next == std::string::npos)
      next = text.size();
    VEKPDbKeyColumn column;
    column.columnName = vekStripBlanks(VEKString(text.c_str() + pos, static_cast<unsigned>(next - pos)));
    column.order = included ? "INC" : sign == '+' ? "ASC" : "DESC";
    index.columns.push_back(column);
    pos = next;
  }
  return traceReturn(kManagerClass, "processIndexColNames", 0);
}
