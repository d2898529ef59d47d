// The leaf edition managers of the client-server releases. The server releases read the SYSCAT
// catalog views; every name reaches a statement as quoteLiteral(name, 0) or vekQuoteIdentifier.
#include "db/pdb_editions.h"

#include "common/database_descr.h"

namespace {

const char* const kSerialV1 = "VEKPDbSerialV1";
const char* const kSerialV2 = "VEKPDbSerialV2";
const char* const kServerV5 = "VEKPDbServerV5";
const char* const kServerV52 = "VEKPDbServerV52";
const char* const kServerV6 = "VEKPDbServerV6";
const char* const kPartitionedV12 = "VEKPDbPartitionedV12";
const char* const kPartitionedV11 = "VEKPDbPartitionedV11";

// The index statement of releases 5.2 and 6 after its select list. The literal of the table is
// followed by FOR FETCH ONLY without a blank, as the server releases have always sent it.
VEKString indexQueryTail(const VEKString& catalog, const VEKString& schemaLiteral, const VEKString& tableLiteral) {
  return " FROM " + catalog + ".INDEXES WHERE TABSCHEMA = " + schemaLiteral + " AND  TABNAME  = " + tableLiteral +
         "FOR FETCH ONLY";
}

} // namespace

// Every destructor traces "~" and its class name, as every manager does.
#define VEK_PDB_DESTRUCTOR(Class, name)                                                                       \
  Class::~Class() { trace(name, "~" #Class, "~" #Class); }

// ---- serial release 1 -----------------------------------------------------------------------------

VEKPDbSerialV1::VEKPDbSerialV1(SQLHENV henv, SQLHDBC hdbc) : VEKPDbSerialCliServer(henv, hdbc) {
  // No capability is set here, so this edition runs with what the base constructors leave in
  // place.
  trace(kSerialV1, kSerialV1, "Constructing a VEKPDbSerialV1 Db Manager.");
}

VEK_PDB_DESTRUCTOR(VEKPDbSerialV1, kSerialV1)

VEKString VEKPDbSerialV1::getDebugInfo() {
  // Writes its own short list of capabilities instead of calling debugInfoOf. The VEKString around
  // the second literal is needed, because two plain character pointers cannot be added.
  return kSerialV1 + VEKString(" debug Info: \n") + "  Current User(" + ivCurrentUser + ") \n" + "  Supports NLI(" +
         VEKString::fromInt(ivSupportsNli) + ") \n" + "  Supports Udts(" + VEKString::fromInt(ivSupportsUdts) +
         ") \n" + " Supports Escape Chars(" + VEKString::fromInt(ivSupportsEscapeChars) + ") \n" +
         "  Supports tablespaces(" + VEKString::fromInt(ivSupportsTablespaces) + ") ";
}

// ---- serial release 2 -----------------------------------------------------------------------------

const VEKPDbTypeNames VEKPDbSerialV2::cvTypeNames = {
    "", "BLOB", "CHARACTER", "CLOB", "DATE", "DBCLOB", "DECIMAL", "DISTINCT", "DOUBLE", "FLOAT", "GRAPHIC",
    "INTEGER", "LONG VARCHAR", "LONG VARGRAPHIC", "NUMERIC", "", "SMALLINT", "", "TIME", "TIMESTAMP", "VARCHAR",
    "VARGRAPHIC", "", "", "", "", ""};

// The release 5, 5.2 and 6 servers derive from this class, so these settings hold for them too
// until one of their constructors assigns again. Base constructors run first and the most derived
// assignment wins: ivIsFederatedGateway is 1 here, 0 in releases 5 and 5.2, and 1 again in release
// 6.
VEKPDbSerialV2::VEKPDbSerialV2(SQLHENV henv, SQLHDBC hdbc) : VEKPDbSerialCliServer(henv, hdbc) {
  ivSupportsTablespaces = 1;
  ivSupportsUdts = 1;
  ivSupportsRand = 1;
  ivSupportsLcaseUcase = 1;
  ivIsFederatedGateway = 1;
  ivCharSetting = '\0';
  ivSupportsEscapeChars = 1;
  trace(kSerialV2, kSerialV2, "Constructing a VEKPDbSerialV2 Db Manager.");
}

VEK_PDB_DESTRUCTOR(VEKPDbSerialV2, kSerialV2)

VEKString VEKPDbSerialV2::getTypedLiteral(const VEKString& value, int typeIndex) {
  // BLOB and DBCLOB values are wrapped in a function call that gives the quoted text its type,
  // while a CLOB goes out as a plain quoted literal. Types not listed are left to the base class.
  switch (typeIndex) {
  case VEK_PDB_BLOB:
    return "BLOB(" + quoteLiteral(value, 0) + ")";
  case VEK_PDB_CLOB:
    return quoteLiteral(value, 0);
  case VEK_PDB_DBCLOB:
    return "DBCLOB(" + quoteLiteral(value, 0) + ")";
  default:
    return VEKPDbSerialCliServer::getTypedLiteral(value, typeIndex);
  }
}

VEKString VEKPDbSerialV2::getDebugInfo() { return debugInfoOf(kSerialV2); }

short VEKPDbSerialV2::sql4ColumnDefs(const VEKString& schema, const VEKString& table, const VEKString& column,
                                     VEKString& sql, int& ncols) {
  // Both results are cleared before the check, so a refused call hands back an empty statement and
  // no columns.
  ncols = 0;
  sql = VEKString();
  if (!ivSupportsUdts)
    return traceReturn(kSerialV2, "sql4ColumnDefs", raise(4799, "UDT support was expected."));
  // Columns of a system type (METATYPE 'S') with their own length and scale, then columns of a
  // distinct type (METATYPE 'T') with the length, scale and source type of the distinct type.
  VEKString columnCondition = column.empty() ? VEKString() : " AND C.COLNAME = " + lit(column);
  // Each half of the UNION has its own WHERE clause, so this condition is appended to both. An
  // empty column name asks for all columns of the table.
  VEKString owner = " AND C.TABSCHEMA = " + lit(schema) + " AND C.TABNAME = " + lit(table) + columnCondition;
  // Both halves must select the same twelve items in the same order, and the count passed to
  // builtStatement must match. Item eleven differs in origin: the type's own name for a system
  // type, SOURCENAME for a distinct type. ORDER BY stands after the second half and sorts the
  // joined result, so the two kinds of column come back in table order.
  VEKString text =
      " SELECT C.COLNAME, C.TYPENAME, C.LENGTH, C.SCALE, C.NULLS, 0, C.CODEPAGE, 'X', C.COLNO, C.TYPESCHEMA, "
      "T.TYPENAME, T.METATYPE FROM SYSCAT.COLUMNS C, SYSCAT.DATATYPES T WHERE T.METATYPE = 'S' AND C.TYPESCHEMA = "
      "T.TYPESCHEMA AND C.TYPENAME = T.TYPENAME" +
      owner +
      " UNION SELECT C.COLNAME, C.TYPENAME, T.LENGTH, T.SCALE, C.NULLS, 0, C.CODEPAGE, 'X', C.COLNO, C.TYPESCHEMA, "
      "T.SOURCENAME, T.METATYPE FROM SYSCAT.COLUMNS C, SYSCAT.DATATYPES T WHERE T.METATYPE = 'T' AND C.TYPESCHEMA = "
      "T.TYPESCHEMA AND C.TYPENAME = T.TYPENAME" +
      owner + " ORDER BY COLNO FOR FETCH ONLY";
  return builtStatement(kSerialV2, "sql4ColumnDefs", "SQL for table columns:  ", text, 12, sql, ncols);
}

VEKString VEKPDbSerialV2::getPrimaryKeyClause() { return "ADD PRIMARY KEY"; }

// ---- server release 5 -----------------------------------------------------------------------------

const VEKPDbTypeNames VEKPDbServerV5::cvTypeNames = {
    "", "BLOB", "CHARACTER", "CLOB", "DATE", "DBCLOB", "DECIMAL", "DISTINCT", "DOUBLE", "FLOAT", "GRAPHIC",
    "INTEGER", "LONG VARCHAR", "LONG VARGRAPHIC", "NUMERIC", "REAL", "SMALLINT", "", "TIME", "TIMESTAMP", "VARCHAR",
    "VARGRAPHIC", "", "", "", "", ""};

// Adds partitioning and node groups to the release 2 settings, so createTableForm may take its
// partitioned course on this edition.
VEKPDbServerV5::VEKPDbServerV5(SQLHENV henv, SQLHDBC hdbc) : VEKPDbSerialV2(henv, hdbc) {
  ivSupportsPartitioning = 1;
  ivSupportsNodeGroups = 1;
  ivSupportsNli = 1;
  ivIsFederatedGateway = 0;
  ivSupportsPartDefault = 1;
  ivIsUnifiedServerEdition = 1;
  trace(kServerV5, kServerV5, "Constructing a VEKPDbServerV5 Db Manager.");
}

VEK_PDB_DESTRUCTOR(VEKPDbServerV5, kServerV5)

VEKString VEKPDbServerV5::getDebugInfo() { return debugInfoOf(kServerV5); }

// The inherited mapping does not separate the two floating-point sizes, so the length decides:
// FLOAT with length 4 becomes REAL, and with length 8 it stays FLOAT. Other types pass through
// unchanged.
int VEKPDbServerV5::getTypeIndexFromCode(int code, int length) {
  int index = VEKPDbSerialV2::getTypeIndexFromCode(code, length);
  return index == VEK_PDB_FLOAT && length == 4 ? VEK_PDB_REAL : index;
}

// The statement builders of releases 5, 5.2 and 6 in this document take the catalog schema from
// here. The inherited sql4ColumnDefs writes SYSCAT into its text itself, so a change here does not
// reach it.
VEKString VEKPDbServerV5::getCatalogSchema() { return "SYSCAT"; }

short VEKPDbServerV5::sql4QueryTable(const VEKPDbTableInfo& tbl, VEKString& sql, int& ncols) {
  const VEKString c = getCatalogSchema();
  const VEKString owner = " WHERE T.TABNAME = " + lit(tbl.name) + " AND T.TABSCHEMA = " + lit(tbl.schema);
  // The first half finds real tables and joins the table space to get the node group. The second
  // half returns the other object types, such as views, with two empty strings in place of the
  // placement. The conditions on TYPE exclude each other, so one object cannot appear in both
  // halves.
  sql = "SELECT T.TYPE, T.TBSPACE, S.NGNAME FROM " + c + ".TABLES T, " + c + ".TABLESPACES S" + owner +
        " AND T.TBSPACE = S.TBSPACE AND T.TYPE = 'T' UNION SELECT T.TYPE, '', '' FROM " + c + ".TABLES T" + owner +
        " AND T.TYPE <> 'T' FOR FETCH ONLY";
  ncols = 3;
  return 0;
}

// Looks for a partitioning key first and asks for the partition count only when there is one.
// tbl.schema, tbl.name and tbl.tablespace must be filled beforehand, since all three go into the
// queries.
short VEKPDbServerV5::updatePartitionInfo(VEKPDbTableInfo& tbl) {
  const char* op = "updatePartitionInfo";
  VEKString sql;
  int ncols = 0;
  short rc = sql4PartitioningKey(tbl.schema, tbl.name, sql, ncols);
  if (rc < 0)
    return traceReturn(kServerV5, op, rc);
  VEKPDbIndexDef key;
  rc = getPartitioningKeyUsingQuery(key, 0, sql);
  // Zero means a key was read. The count then comes from the table space, and queryTableSpace
  // reports failure through rc, so numberOfPartitions is left untouched if that lookup fails.
  if (rc == 0) {
    tbl.isPartitioned = 1;
    VEKPDbTableSpaceInfo ts;
    queryTableSpace(rc, ts, tbl.tablespace, VEKString(), 0);
    if (rc >= 0)
      tbl.numberOfPartitions = ts.partitionCount;
  } else {
    // Having no key is a normal outcome: code 1 is turned into 0 and the table counts as one
    // partition. isPartitioned is not changed on this path, and any other code is returned to the
    // caller.
    tbl.numberOfPartitions = 1;
    if (rc == 1) // the table has no partitioning key
      rc = 0;
  }
  return traceReturn(kServerV5, op, rc);
}

short VEKPDbServerV5::sql4ColumnNames(const VEKString& schema, const VEKString& table, VEKString& sql, int& ncols) {
  // Sorting by COLNO returns the names in the order of the table's columns; the number is selected
  // along with the name, hence a column count of 2.
  VEKString text = "SELECT COLNAME, COLNO FROM " + getCatalogSchema() + ".COLUMNS WHERE TABNAME = " + lit(table) +
                   " AND TABSCHEMA = " + lit(schema) + " ORDER BY COLNO FOR FETCH ONLY";
  return builtStatement(kServerV5, "sql4ColumnNames", "SQL for column names:  ", text, 2, sql, ncols);
}

short VEKPDbServerV5::sql4IndexNames(const VEKString& schema, VEKString& sql, int& ncols) {
  // The filter is the schema of the indexed table, TABSCHEMA, and not the schema of the index.
  VEKString text = "SELECT INDNAME FROM " + getCatalogSchema() + ".INDEXES WHERE TABSCHEMA = " + lit(schema) +
                   " FOR FETCH ONLY";
  return builtStatement(kServerV5, "sql4IndexNames", "SQL for index names:  ", text, 1, sql, ncols);
}

short VEKPDbServerV5::sql4Indexes(const VEKString& schema, const VEKString& table, VEKString& sql, int& ncols) {
  // Releases 5.2 and 6 keep these five columns in the same positions and add theirs behind them,
  // so a column inserted in the middle would shift what their readers find.
  VEKString text = "SELECT INDNAME, INDSCHEMA, COLCOUNT, UNIQUERULE, COLNAMES FROM " + getCatalogSchema() +
                   ".INDEXES WHERE TABNAME = " + lit(table) + " AND TABSCHEMA = " + lit(schema);
  return builtStatement(kServerV5, "sql4Indexes", "SQL for table indexes:  ", text, 5, sql, ncols);
}

short VEKPDbServerV5::sql4QueryTableSpace(const VEKPDbTableSpaceInfo& ts, VEKString& sql, int& ncols) {
  const VEKString c = getCatalogSchema();
  // The inner query counts the nodes in the table space's node group, and the outer one ties the
  // answer to the table space itself. A table space on three nodes gives a row holding 3, while an
  // unknown name gives no row at all instead of a zero.
  VEKString text = "SELECT (SELECT COUNT(*) FROM " + c + ".TABLESPACES S, " + c + ".NODEGROUPDEF N WHERE S.TBSPACE = " +
                   lit(ts.name) + " AND S.NGNAME = N.NGNAME ) FROM " + c + ".TABLESPACES S2 WHERE S2.TBSPACE = " +
                   lit(ts.name);
  return builtStatement(kServerV5, "sql4QueryTableSpace", "SQL for table space query:  ", text, 1, sql, ncols);
}

short VEKPDbServerV5::sql4NGName(const VEKPDbTableInfo& tbl, VEKString& sql, int& ncols) {
  const VEKString c = getCatalogSchema();
  // A table is linked to its node group through its table space: TABLES gives TBSPACE, and
  // TABLESPACES gives NGNAME for it.
  VEKString text = "SELECT NGNAME FROM " + c + ".TABLESPACES S, " + c + ".TABLES T WHERE T.TABNAME=" + lit(tbl.name) +
                   " AND T.TABSCHEMA=" + lit(tbl.schema) + " AND T.TBSPACE=S.TBSPACE FOR FETCH ONLY";
  return builtStatement(kServerV5, "sql4NGName", "SQL for node group name:  ", text, 1, sql, ncols);
}

short VEKPDbServerV5::sql4Nodes(const VEKString& ngName, VEKString& sql, int& ncols) {
  // Only nodes marked as in use are listed, and sorting by number gives repeated calls the same
  // order.
  VEKString text = "SELECT NODENUM FROM " + getCatalogSchema() + ".NODEGROUPDEF WHERE NGNAME=" + lit(ngName) +
                   " AND IN_USE='Y' ORDER BY NODENUM FOR FETCH ONLY";
  return builtStatement(kServerV5, "sql4Nodes", "SQL for node names:  ", text, 1, sql, ncols);
}

short VEKPDbServerV5::sql4PartitioningKey(const VEKString& schema, const VEKString& table, VEKString& sql,
                                          int& ncols) {
  // PARTKEYSEQ is a column's place in the key, and zero or null marks a column outside it. With A
  // at 2, B at 0 and C at 1, the result is C, then A. A table without a key gives no rows.
  VEKString text = "SELECT COLNAME, PARTKEYSEQ FROM " + getCatalogSchema() + ".COLUMNS WHERE TABNAME=" + lit(table) +
                   " AND TABSCHEMA=" + lit(schema) +
                   " AND PARTKEYSEQ <> 0 AND PARTKEYSEQ IS NOT NULL ORDER BY PARTKEYSEQ FOR FETCH ONLY";
  return builtStatement(kServerV5, "sql4PartitioningKey", "SQL for partitioning key info:  ", text, 2, sql, ncols);
}

// ---- server release 5.2 ---------------------------------------------------------------------------

const VEKPDbTypeNames VEKPDbServerV52::cvTypeNames = {
    "", "BLOB", "CHARACTER", "CLOB", "DATE", "DBCLOB", "DECIMAL", "DISTINCT", "DOUBLE", "FLOAT", "GRAPHIC",
    "INTEGER", "LONG VARCHAR", "LONG VARGRAPHIC", "NUMERIC", "REAL", "SMALLINT", "BIGINT", "TIME", "TIMESTAMP",
    "VARCHAR", "VARGRAPHIC", "", "", "", "", ""};

VEKPDbServerV52::VEKPDbServerV52(SQLHENV henv, SQLHDBC hdbc) : VEKPDbServerV5(henv, hdbc) {
  ivSupportsActivateNli = 1;
  ivIsFederatedGateway = 0;
  ivUseIndexQueryV52 = 1;
  trace(kServerV52, kServerV52, "Constructing a VEKPDbServerV52 Db Manager.");
}

VEK_PDB_DESTRUCTOR(VEKPDbServerV52, kServerV52)

VEKString VEKPDbServerV52::getDebugInfo() { return debugInfoOf(kServerV52); }

short VEKPDbServerV52::sql4Indexes(const VEKString& schema, const VEKString& table, VEKString& sql, int& ncols) {
  // The count of 8 passed below must follow this select list: the five columns of release 5 and
  // three more.
  VEKString text = "SELECT INDNAME, INDSCHEMA, COLCOUNT, UNIQUERULE, COLNAMES, UNIQUE_COLCOUNT, INDEXTYPE, PCTFREE" +
                   indexQueryTail(getCatalogSchema(), lit(schema), lit(table));
  builtStatement(kServerV52, "sql4Indexes", "SQL for table indexes:  ", text, 8, sql, ncols);
  return traceReturn(kServerV52, "sql4Indexes", 0);
}

// Completes what internalCreateIndex began: the columns it left out of the key because their order
// is INC are written here as an INCLUDE list. Columns A with ASC, B with INC and C with INC add a
// list of B and C.
short VEKPDbServerV52::addCreateIndexInfo(const VEKPDbTableInfo&, const VEKPDbIndexDef& index, VEKString& statement) {
  bool included = false;
  for (const VEKPDbKeyColumn& column : index.columns) {
    if (column.order.compare("INC") != 0)
      continue;
    // The flag serves twice: it chooses between opening the list and adding a comma, and after the
    // loop it tells whether a closing parenthesis is due.
    statement += included ? ", " : " INCLUDE ( ";
    statement += vekQuoteIdentifier(column.columnName);
    included = true;
  }
  if (included)
    statement += " )";
  if (index.indexType.compare("CLUS") == 0)
    statement += " CLUSTER ";
  // A negative pctFree means no clause, so the server's default applies; zero is a real value and
  // is written.
  if (index.pctFree >= 0)
    statement += " PCTFREE " + VEKString::fromInt(index.pctFree);
  return traceReturn(kServerV52, "addCreateIndexInfo", 0);
}

// ---- server release 6 -----------------------------------------------------------------------------

VEKPDbServerV6::VEKPDbServerV6(SQLHENV henv, SQLHDBC hdbc) : VEKPDbServerV52(henv, hdbc) {
  ivIsFederatedGateway = 1;
  ivMaxColumnNameLen = 30;
  trace(kServerV6, kServerV6, "Constructing a VEKPDbServerV6 Db Manager.");
}

VEK_PDB_DESTRUCTOR(VEKPDbServerV6, kServerV6)

VEKString VEKPDbServerV6::getDebugInfo() { return debugInfoOf(kServerV6); }

short VEKPDbServerV6::sql4Indexes(const VEKString& schema, const VEKString& table, VEKString& sql, int& ncols) {
  // Extends the release 5.2 list by two columns at its end, which makes the count 10.
  VEKString text = "SELECT INDNAME, INDSCHEMA, COLCOUNT, UNIQUERULE, COLNAMES, UNIQUE_COLCOUNT, INDEXTYPE, PCTFREE, "
                   "MINPCTUSED, REVERSE_SCANS" +
                   indexQueryTail(getCatalogSchema(), lit(schema), lit(table));
  builtStatement(kServerV6, "sql4Indexes", "SQL for table indexes:  ", text, 10, sql, ncols);
  return traceReturn(kServerV6, "sql4Indexes", 0);
}

short VEKPDbServerV6::addCreateIndexInfo(const VEKPDbTableInfo& tbl, const VEKPDbIndexDef& index,
                                         VEKString& statement) {
  // The release 5.2 clauses come first and this release appends its own. Unlike PCTFREE,
  // MINPCTUSED is written for every index, so minPctUsed must hold a usable value. Any
  // reverseScans other than 'Y' is written as DISALLOW.
  VEKPDbServerV52::addCreateIndexInfo(tbl, index, statement);
  statement += " MINPCTUSED " + VEKString::fromInt(index.minPctUsed);
  statement += index.reverseScans == 'Y' ? " ALLOW REVERSE SCANS " : " DISALLOW REVERSE SCANS ";
  return traceReturn(kServerV6, "addCreateIndexInfo", 0);
}

// ---- partitioned edition --------------------------------------------------------------------------

VEKPDbPartitionedV12::VEKPDbPartitionedV12(SQLHENV henv, SQLHDBC hdbc) : VEKPDbParallelCliServer(henv, hdbc) {
  // This flag is the only setting added to those of the parallel base class; VEKPDbPartitionedV11
  // below adds none.
  ivSupportsNli = 1;
  trace(kPartitionedV12, kPartitionedV12, "Constructing a VEKPDbPartitionedV12 Db Manager.");
}

VEK_PDB_DESTRUCTOR(VEKPDbPartitionedV12, kPartitionedV12)

VEKString VEKPDbPartitionedV12::getDebugInfo() { return debugInfoOf(kPartitionedV12); }

VEKPDbPartitionedV11::VEKPDbPartitionedV11(SQLHENV henv, SQLHDBC hdbc) : VEKPDbParallelCliServer(henv, hdbc) {
  trace(kPartitionedV11, kPartitionedV11, "Constructing a VEKPDbPartitionedV11 Db Manager.");
}

VEK_PDB_DESTRUCTOR(VEKPDbPartitionedV11, kPartitionedV11)

VEKString VEKPDbPartitionedV11::getDebugInfo() { return debugInfoOf(kPartitionedV11); }
