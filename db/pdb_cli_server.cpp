// The client-server bases of the edition managers. Their catalog statements read the SYSTABLES,
// SYSCOLUMNS, SYSINDEXES, SYSTABLESPACES and SYSNODEGROUPDEF views of getCatalogSchema(); names
// are compared as literals (quoteLiteral) and written into DDL as delimited identifiers.
#include "db/pdb_cli_server.h"

#include "common/database_descr.h"

namespace {

const char* const kCliServerClass = "VEKPDbCliServer";
const char* const kSerial = "VEKPDbSerialCliServer";
const char* const kParallel = "VEKPDbParallelCliServer";
constexpr long kMsgNoKeyColumns = 4800;

} // namespace

// The position in this array is the type index that getTypeName and getTypeIndex exchange, so
// inserting or reordering an entry shifts every index after it. The short spellings have slots of
// their own: CHARACTER is index 2 and CHAR is index 26.
const VEKPDbTypeNames VEKPDbCliServer::cvTypeNames = {
    "", "", "CHARACTER", "", "DATE", "", "DECIMAL", "", "FLOAT", "FLOAT", "GRAPHIC", "INTEGER", "LONG VARCHAR",
    "LONG VARGRAPHIC", "NUMERIC", "", "SMALLINT", "", "TIME", "TIMESTAMP", "VARCHAR", "VARGRAPHIC", "LONGVAR",
    "LONGVARG", "TIMESTMP", "VARG", "CHAR"};

VEKString vekTypeNameIn(const VEKPDbTypeNames& names, int typeIndex) {
  // The range is checked before the cast, because a negative index turned into size_t would become
  // a huge subscript. An index out of range gives an empty string, not an error.
  if (typeIndex < 0 || typeIndex >= VEK_PDB_TYPE_COUNT)
    return VEKString();
  return VEKString(names[static_cast<size_t>(typeIndex)]);
}

// Scans from the front, so the first match wins: "FLOAT" stands at indexes 8 and 9 and resolves to
// 8. A name that matches nothing gives the caller's fallback.
int vekTypeIndexIn(const VEKPDbTypeNames& names, const VEKString& name, int fallback) {
  for (size_t i = 0; i < names.size(); ++i)
    if (name.compare(names[i]) == 0)
      return static_cast<int>(i);
  return fallback;
}

// ---- VEKPDbCliServer ------------------------------------------------------------------------------

VEKPDbCliServer::VEKPDbCliServer(SQLHENV henv, SQLHDBC hdbc) : VEKPDbManager(henv, hdbc) {
  // Set in the shared base constructor, which runs before the derived ones, so the serial and
  // parallel managers both start with it.
  ivSupportsFullselectInsert = 1;
  trace(kCliServerClass, kCliServerClass, "Constructing a Call Level Interface type dbms.");
}

VEKPDbCliServer::~VEKPDbCliServer() { trace(kCliServerClass, "~VEKPDbCliServer", "~VEKPDbCliServer"); }

VEKString VEKPDbCliServer::getTypeName(int typeIndex) { return vekTypeNameIn(typeNames(), typeIndex); }

// The second argument takes no part in the lookup; a name missing from the table yields
// unknownTypeIndex().
int VEKPDbCliServer::getTypeIndex(const VEKString& name, int) {
  return vekTypeIndexIn(typeNames(), name, unknownTypeIndex());
}

// Maps an SQL type code to a type index by clearing the lowest bit first, so one case covers both
// codes of a pair: 496 and 497 both reach VEK_PDB_INTEGER. Codes not listed give VEK_PDB_NONE, and
// the second argument is ignored.
int VEKPDbCliServer::getTypeIndexFromCode(int code, int) {
  switch (code & ~1) { // the odd code of a pair marks a nullable column
  case 384: return VEK_PDB_DATE;
  case 388: return VEK_PDB_TIME;
  case 392: return VEK_PDB_TIMESTAMP;
  case 404: return VEK_PDB_BLOB;
  case 408: return VEK_PDB_CLOB;
  case 412: return VEK_PDB_DBCLOB;
  case 448: return VEK_PDB_VARCHAR;
  case 452: return VEK_PDB_CHARACTER;
  case 456: return VEK_PDB_LONG_VARCHAR;
  case 464: return VEK_PDB_VARGRAPHIC;
  case 468: return VEK_PDB_GRAPHIC;
  case 472: return VEK_PDB_LONG_VARGRAPHIC;
  case 480: return VEK_PDB_FLOAT;
  case 484: return VEK_PDB_DECIMAL;
  case 496: return VEK_PDB_INTEGER;
  case 500: return VEK_PDB_SMALLINT;
  default: return VEK_PDB_NONE;
  }
}

short VEKPDbCliServer::sql4QueryTable(const VEKPDbTableInfo& tbl, VEKString& sql, int& ncols) {
  VEKString text = "SELECT TYPE";
  int count = 1;
  // At most one placement column is selected, and the table space wins when both features are on.
  // A reader of the row has to know which flag applied, since the second column holds either
  // TBSPACE or NGNAME. The count has to stay in step with the select list.
  if (ivSupportsTablespaces) {
    text += ", TBSPACE";
    count = 2;
  } else if (ivSupportsNodeGroups) {
    text += ", NGNAME";
    count = 2;
  }
  text += " FROM " + getCatalogSchema() + ".SYSTABLES WHERE NAME = " + lit(tbl.name) + " AND CREATOR = " +
          lit(tbl.schema) + " FOR FETCH ONLY";
  return builtStatement(kCliServerClass, "sql4QueryTable", "SQL for table query:  ", text, count, sql, ncols);
}

short VEKPDbCliServer::sql4ColumnDefs(const VEKString& schema, const VEKString& table, const VEKString& column,
                                      VEKString& sql, int& ncols) {
  // The outputs are cleared before the UDT check, so a caller that gets the error is not left with
  // an old statement or column count.
  ncols = 0;
  sql = VEKString();
  if (ivSupportsUdts)
    return traceReturn(kCliServerClass, "sql4ColumnDefs", raise(4799, "UDT support was not expected."));
  // The constants 0 and 'X' hold the sixth and eighth positions of the nine-column row. Rows are
  // read by position, so adding or dropping a column here also means changing the 9 passed to
  // builtStatement.
  VEKString text = " SELECT NAME, COLTYPE, LENGTH, SCALE, NULLS , 0, CODEPAGE, 'X', COLNO FROM " +
                   getCatalogSchema() + ".SYSCOLUMNS  WHERE TBCREATOR = " + lit(schema) + " AND TBNAME = " + lit(table);
  // An empty column name leaves the filter out, and the statement then describes the whole table
  // in COLNO order.
  if (!column.empty())
    text += " AND NAME = " + lit(column);
  text += " ORDER BY COLNO FOR FETCH ONLY";
  return builtStatement(kCliServerClass, "sql4ColumnDefs", "SQL for table columns:  ", text, 9, sql, ncols);
}

// Gives one row per index, with the key columns packed together in COLNAMES. There is no ORDER BY,
// so callers can't rely on the order of the rows.
short VEKPDbCliServer::sql4Indexes(const VEKString& schema, const VEKString& table, VEKString& sql, int& ncols) {
  VEKString text = "SELECT NAME, CREATOR, COLCOUNT, UNIQUERULE, COLNAMES FROM " + getCatalogSchema() +
                   ".SYSINDEXES WHERE TBNAME = " + lit(table) + " AND TBCREATOR = " + lit(schema);
  return builtStatement(kCliServerClass, "sql4Indexes", "SQL for table indexes:  ", text, 5, sql, ncols);
}

// An existence test: the constant 0 carries no information, and what counts is whether a row comes
// back for the name.
short VEKPDbCliServer::sql4QueryTableSpace(const VEKPDbTableSpaceInfo& ts, VEKString& sql, int& ncols) {
  VEKString text = "SELECT 0  FROM " + getCatalogSchema() + ".SYSTABLESPACES WHERE TBSPACE = " + lit(ts.name);
  return builtStatement(kCliServerClass, "sql4QueryTableSpace", "SQL for table space query:  ", text, 1, sql, ncols);
}

// Validates the table, empties the key, resolves the schema, then builds the catalog query and
// lets getPartitioningKeyUsingQuery fill the key from it. The two refusals come before the key is
// touched, so they leave the caller's key as it was; a later failure finds it already reset.
short VEKPDbCliServer::getPartitioningKey(const VEKPDbTableInfo& tbl, VEKPDbIndexDef& key, int commit) {
  const char* op = "getPartitioningKey";
  if (!tbl.isPartitioned)
    return traceReturn(kCliServerClass, op,
                       refuse(kCliServerClass, "::getPartitioningKey.  Partitioning keys cannot be queried "
                                               "non-partitioned tables."));
  if (vekStripBlanks(tbl.name).empty())
    return traceReturn(kCliServerClass, op,
                       refuse(kCliServerClass, "::getPartitioningKey.  Cannot find Partitioning Key without a "
                                               "table name!"));
  // Every field is reset so that columns or flags of a previously described index can't mix with
  // the new result.
  key.name = VEKString();
  key.creator = VEKString();
  key.columns.clear();
  key.isUnique = key.isPrimaryKey = key.isPartitionedCluster = key.partitionCount = 0;
  key.bufferPool = VEKString();
  key.partitions.clear();
  VEKString schema;
  // The schema is resolved into a local because tbl is const; the query and the message below both
  // use the resolved one.
  short rc = defaultSchema(tbl.schema, schema);
  if (rc < 0)
    return traceReturn(kCliServerClass, op, rc);
  VEKString sql;
  int ncols = 0;
  rc = sql4PartitioningKey(schema, tbl.name, sql, ncols);
  if (rc >= 0)
    rc = getPartitioningKeyUsingQuery(key, commit, sql);
  // Here rc can be 1 only from getPartitioningKeyUsingQuery, since a non-negative result of
  // sql4PartitioningKey is overwritten. It is turned into message 4800 naming the schema and
  // table.
  if (rc == 1)
    rc = raise(kMsgNoKeyColumns, schema.c_str(), tbl.name.c_str());
  return traceReturn(kCliServerClass, op, rc);
}

// Builds the predicate that limits one reader to its share of the nodes. With node numbers 0, 10,
// 20, 30, 40 and partCount 2, partIndex 0 gets 0, 20 and 40, and partIndex 1 gets 10 and 30.
// Readers numbered 0 to partCount - 1 thus cover each node exactly once.
VEKString VEKPDbCliServer::nodeTerms(const std::vector<VEKPDbNode>& nodes, const VEKString& column, int partCount,
                                     int partIndex) {
  const long n = static_cast<long>(nodes.size());
  const VEKString term = " NODENUMBER(" + vekQuoteIdentifier(column) + ")=";
  if (partIndex < 0 || partIndex >= n)
    return " 1 = 0 "; // more readers than nodes: this reader has no rows
  // Without a positive count, partIndex picks a single node. This must stay ahead of the loop,
  // where a step of zero would never end.
  if (partCount <= 0)
    return term + VEKString::fromInt(nodes[static_cast<size_t>(partIndex)].nodeNumber);
  VEKString terms;
  for (long i = partIndex; i < n; i += partCount) {
    if (i != partIndex)
      terms += "OR ";
    terms += term + VEKString::fromInt(nodes[static_cast<size_t>(i)].nodeNumber) + " ";
  }
  return terms;
}

// Returns only the text to append after the caller's own condition; currentWhere is tested for
// emptiness but not copied into the clause.
short VEKPDbCliServer::getParallelWhereClause(const VEKPDbTableInfo& tbl, const VEKString& column,
                                              const VEKString& currentWhere, int partCount, int partIndex,
                                              VEKString& clause) {
  const char* op = "getParallelWhereClause";
  clause = VEKString();
  if (!ivSupportsNodeGroups)
    return traceReturn(kCliServerClass, op,
                       refuse(kCliServerClass, "::getParallelWhereClause.  Parallel processing is not supported "
                                               "by this Db Manager."));
  std::vector<VEKPDbNode> nodes;
  short rc = getNodes(tbl.ngName, nodes, 0);
  if (rc >= 0) {
    // The parentheses are needed because nodeTerms may join its terms with OR, which binds more
    // weakly than AND. Without them, rows of the second and later nodes would escape the caller's
    // condition.
    clause = currentWhere.empty() ? " WHERE " : " AND ( ";
    clause += nodeTerms(nodes, column, partCount, partIndex);
    if (!currentWhere.empty())
      clause += " ) ";
  }
  return traceReturn(kCliServerClass, op, rc);
}

short VEKPDbCliServer::inheritPlacement(VEKPDbTableInfo& newTable, const VEKPDbTableInfo& basedOn) {
  // Only a partitioned base table of type 'T' passes its placement on; otherwise newTable is left
  // unchanged.
  if (ivSupportsPartitioning && basedOn.type == 'T' && basedOn.isPartitioned) {
    if (ivSupportsTablespaces) {
      // Table space and node group are taken over as a pair, replacing any node group already in
      // newTable. A table space the caller chose keeps both fields as they are.
      if (newTable.tablespace.empty()) {
        newTable.tablespace = basedOn.tablespace;
        newTable.ngName = basedOn.ngName;
      }
    } else if (newTable.ngName.empty()) {
      newTable.ngName = basedOn.ngName;
    }
  }
  return traceReturn(kCliServerClass, "inheritPlacement", 0);
}

// Appends the trailing clauses in a fixed order: placement, partitioning key, then logging option.
short VEKPDbCliServer::addCreateTableInfo(VEKString& statement, const VEKPDbTableInfo& tbl, const VEKPDbIndexDef& key,
                                          int partitioningOption) {
  short rc = 0;
  if (ivSupportsTablespaces) {
    if (!tbl.tablespace.empty())
      statement += " IN " + vekQuoteIdentifier(tbl.tablespace);
  } else if (ivSupportsNodeGroups && !tbl.ngName.empty()) {
    statement += " IN " + vekQuoteIdentifier(tbl.ngName);
  }
  if (partitioningOption != 0 && tbl.isPartitioned) {
    VEKString keyText;
    // If the key text can't be built, the statement has already been extended, so the caller must
    // check the return code before using it.
    rc = getPKeyString(key, keyText);
    if (rc >= 0)
      statement += keyText;
  }
  if (ivSupportsNli)
    statement += " NOT LOGGED INITIALLY";
  return traceReturn(kCliServerClass, "addCreateTableInfo", rc);
}

// Only checks the preconditions and issues no statement: 0 means that the table is partitioned and
// node groups are supported.
short VEKPDbCliServer::createPartitioningKey(const VEKPDbTableInfo& tbl, const VEKPDbIndexDef&, int) {
  short rc = 0;
  if (!tbl.isPartitioned)
    rc = refuse(kCliServerClass,
                "::createPartitioningKey.  Partitioning keys cannot be created on non-partitioned tables.");
  else if (!ivSupportsNodeGroups)
    rc = refuse(kCliServerClass,
                "::createPartitioningKey.  Partitioning keys cannot be created on tables in this dbms.");
  return traceReturn(kCliServerClass, "createPartitioningKey", rc);
}

short VEKPDbCliServer::createTableSpace(const VEKPDbTableSpaceInfo&) {
  return traceReturn(kCliServerClass, "createTableSpace",
                     refuse(kCliServerClass,
                            "::createTableSpace.  Table spaces cannot be created automaticallyby VQ for this "
                            "dbms."));
}

// The table name arrives already quoted and is inserted as it is, while column names are quoted
// here. Columns A and B give PRIMARY KEY ("A", "B"). The list must not be empty, or the
// parentheses would enclose nothing.
VEKString VEKPDbCliServer::getAddPrimaryKeyStatement(const VEKString& quotedTable,
                                                     const std::vector<VEKPDbKeyColumn>& columns) {
  VEKString text = "ALTER TABLE " + quotedTable + " " + getPrimaryKeyClause() + " (";
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0)
      text += ", ";
    text += vekQuoteIdentifier(columns[i].columnName);
  }
  return text + ")";
}

VEKString VEKPDbCliServer::getPrimaryKeyClause() { return "PRIMARY KEY"; }

// ---- VEKPDbSerialCliServer ------------------------------------------------------------------------

VEKPDbSerialCliServer::VEKPDbSerialCliServer(SQLHENV henv, SQLHDBC hdbc) : VEKPDbCliServer(henv, hdbc) {
  ivIsCliServerEdition = 1;
  trace(kSerial, kSerial, "Constructing a serial Call Level Interface Db Manager.");
}

VEKPDbSerialCliServer::~VEKPDbSerialCliServer() { trace(kSerial, "~VEKPDbSerialCliServer", "~VEKPDbSerialCliServer"); }

// ---- VEKPDbParallelCliServer ----------------------------------------------------------------------

VEKPDbParallelCliServer::VEKPDbParallelCliServer(SQLHENV henv, SQLHDBC hdbc) : VEKPDbCliServer(henv, hdbc) {
  // These flags steer the base class: ivSupportsNodeGroups opens getParallelWhereClause and
  // createPartitioningKey, and ivSupportsPartitioning lets inheritPlacement copy the node group.
  ivIsUnifiedServerEdition = 1;
  ivSupportsPartitioning = 1;
  ivSupportsPartDefault = 1;
  ivSupportsNodeGroups = 1;
  ivIsCliServerEdition = 1;
  trace(kParallel, kParallel, "Constructing a parallel Call Level Interface Db Manager.");
}

VEKPDbParallelCliServer::~VEKPDbParallelCliServer() {
  trace(kParallel, "~VEKPDbParallelCliServer", "~VEKPDbParallelCliServer");
}

// Derives the partitioned flag from the node group, so ngName must be filled in first. The flag is
// only ever set here, not cleared. getPartitioningKey refuses tables without it.
short VEKPDbParallelCliServer::updatePartitionInfo(VEKPDbTableInfo& tbl) {
  if (tbl.type == 'T' && !tbl.ngName.empty())
    tbl.isPartitioned = 1;
  return traceReturn(kParallel, "updatePartitionInfo", 0);
}

short VEKPDbParallelCliServer::sql4NGName(const VEKPDbTableInfo& tbl, VEKString& sql, int& ncols) {
  VEKString text = "SELECT NGNAME FROM " + getCatalogSchema() + ".SYSTABLES WHERE NAME=" + lit(tbl.name) +
                   " AND CREATOR=" + lit(tbl.schema) + " FOR FETCH ONLY";
  return builtStatement(kParallel, "sql4NGName", "SQL for node group name:  ", text, 1, sql, ncols);
}

// Nodes not in use are left out. The order matters because nodeTerms deals nodes out by list
// position: readers working from differently ordered lists could overlap or miss nodes.
short VEKPDbParallelCliServer::sql4Nodes(const VEKString& ngName, VEKString& sql, int& ncols) {
  VEKString text = "SELECT NODENUM, NODENAME FROM " + getCatalogSchema() + ".SYSNODEGROUPDEF WHERE NGNAME=" +
                   lit(ngName) + " AND IN_USE='Y' ORDER BY NODENUM FOR FETCH ONLY";
  return builtStatement(kParallel, "sql4Nodes", "SQL for node names:  ", text, 2, sql, ncols);
}

// PARTKEYSEQ is the column's place in the partitioning key, so the filter drops columns outside
// the key and the sort returns the rest in key order, which may differ from their order in the
// table.
short VEKPDbParallelCliServer::sql4PartitioningKey(const VEKString& schema, const VEKString& table, VEKString& sql,
                                                   int& ncols) {
  VEKString text = "SELECT NAME, PARTKEYSEQ FROM " + getCatalogSchema() + ".SYSCOLUMNS WHERE TBNAME=" + lit(table) +
                   " AND TBCREATOR=" + lit(schema) +
                   " AND PARTKEYSEQ <> 0 AND PARTKEYSEQ IS NOT NULL ORDER BY PARTKEYSEQ FOR FETCH ONLY";
  return builtStatement(kParallel, "sql4PartitioningKey", "SQL for partitioning key info:  ", text, 2, sql, ncols);
}
