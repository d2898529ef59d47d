// The host edition manager: its capabilities, catalog statements, type names, column expressions,
// the partitioning key read from the partitioned clustering index, and the table spaces and
// partitioned indexes it creates in storage groups. Names reach SQL only as delimited identifiers
// or as quoted literals; the reading of partition ranges is in pdb_tarn_ranges.cpp.
#include "db/pdb_tarn.h"

#include <cstdlib>
#include <string>

#include "common/database_descr.h"
#include "db/pdb_cli_server.h"

// Used when a table space comes without a database: sql4QueryTableSpace looks in this one and
// buildCreateTableSpace creates in it, so both must keep using the same name or a created space
// would not be found again.
const char* const VEK_PDB_HOST_DEFAULT_DATABASE = "ORXDB";

namespace {

const char* const kTarnClass = "VEKPDbTarn";

// The host's type names; DOUBLE is written FLOAT and the catalog's short names fill 22 to 26.
const VEKPDbTypeNames kTypeNames = {
    "", "", "CHARACTER", "", "DATE", "", "DECIMAL", "", "FLOAT", "FLOAT", "GRAPHIC", "INTEGER", "LONG VARCHAR",
    "LONG VARGRAPHIC", "NUMERIC", "REAL", "SMALLINT", "", "TIME", "TIMESTAMP", "VARCHAR", "VARGRAPHIC", "LONGVAR",
    "LONGVARG", "TIMESTMP", "VARG", "CHAR"};

VEKString tarnNumber(long value) { return VEKString::fromInt(value); }

// The storage-group prefix; "" when VEK_STOGROUP_PREFIX is unset.
VEKString stogroupPrefix() {
  // The variable is read again on each call, not cached. An unset and an empty value both give an
  // empty prefix, which the callers take as having no storage groups to name.
  const char* prefix = std::getenv("VEK_STOGROUP_PREFIX");
  return prefix != nullptr ? VEKString(prefix) : VEKString();
}

// A text as an SQL string literal with every byte kept (blanks included), quotes doubled.
VEKString exactLiteral(const std::string& text) {
  // The blanks must survive because storageGroupsStatement compares against a name padded to eight
  // bytes. As an example of the quoting, O'A becomes 'O''A'.
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'')
      out += '\'';
  }
  return VEKString((out + "'").c_str());
}

// The delimited "CREATOR"."INDEX" (creator left out when empty).
VEKString indexText(const VEKPDbIndexDef& index) {
  // In this code the text goes into messages only, through validatePartitions and raise; it is not
  // added to a statement.
  VEKString text = index.creator.empty() ? VEKString() : vekQuoteIdentifier(index.creator) + ".";
  return text + vekQuoteIdentifier(index.name);
}

// The buffer pool (as the catalog gives it) and the close rule of a table space or index.
void appendStorageOptions(VEKString& statement, const VEKString& bufferPool, char closeRule) {
  if (!bufferPool.empty())
    statement += " BUFFERPOOL " + bufferPool;
  // Any other value, such as the default 0 of a record that was never filled from the catalog,
  // adds no CLOSE clause.
  if (closeRule == 'Y')
    statement += " CLOSE YES";
  else if (closeRule == 'N')
    statement += " CLOSE NO";
}

} // namespace

// The base constructor runs first, so the flags set here replace whatever it chose. Other methods
// depend on them: internalDropTableView passes ivCommitOnDrop to the drop, and checkPartDefault
// tests ivSupportsTablespaces. A failed SET CURRENT DEGREE does not stop construction; only the
// second trace line is left out.
VEKPDbTarn::VEKPDbTarn(SQLHENV henv, SQLHDBC hdbc) : VEKPDbManager(henv, hdbc) {
  ivSupportsTablespaces = 1;
  ivSupportsDatabases = 1;
  ivSupportsPartitioning = 1;
  ivBitDataByZeroCodePage = 0;
  ivCommitOnDrop = 1;
  ivIsHostEdition = 1;
  trace(kTarnClass, kTarnClass, "Constructing a VEKPDbTarn Db Manager.");
  if (executeSql("SET CURRENT DEGREE = 'ANY'", 0) == 0)
    trace(kTarnClass, kTarnClass, "Current degree set to ANY.");
}

VEKPDbTarn::~VEKPDbTarn() { trace(kTarnClass, "~VEKPDbTarn", "~VEKPDbTarn"); }

// The result serves both as SQL and as message text. With database D and name S it is "D"."S";
// without a database the qualifier and its dot are both dropped.
VEKString VEKPDbTarn::tableSpaceText(const VEKString& database, const VEKString& name) {
  VEKString text = database.empty() ? VEKString() : vekQuoteIdentifier(database) + ".";
  return text + vekQuoteIdentifier(name);
}

// ---- catalog statements -----------------------------------------------------------------------------

short VEKPDbTarn::sql4QueryTable(const VEKPDbTableInfo& tbl, VEKString& sql, int& ncols) {
  // The partition count is held with the table space, not the table, hence the join on database
  // and space name. The 4 passed on is the length of the select list and has to change with it, as
  // do the counts in the other catalog statements.
  VEKString c = getCatalogSchema();
  return builtStatement(kTarnClass, "sql4QueryTable", "Query table: ",
                        "SELECT T.TYPE, T.TSNAME, T.DBNAME, S.PARTITIONS FROM " + c + ".SYSTABLES T, " + c +
                            ".SYSTABLESPACE S WHERE T.NAME = " + lit(tbl.name) + " AND T.CREATOR = " + lit(tbl.schema) +
                            " AND T.DBNAME = S.DBNAME AND T.TSNAME = S.NAME FOR FETCH ONLY",
                        4, sql, ncols);
}

short VEKPDbTarn::sql4ColumnDefs(const VEKString& schema, const VEKString& table, const VEKString& column,
                                 VEKString& sql, int& ncols) {
  // The statement and its column count are cleared before the error is raised, so a caller cannot
  // go on with a statement left over from an earlier call.
  if (ivSupportsUdts) {
    sql = VEKString();
    ncols = 0;
    traceReturn(kTarnClass, "sql4ColumnDefs", -2);
    return raise(4799, "UDT support was not expected.");
  }
  VEKString text = " SELECT NAME, COLTYPE, LENGTH, SCALE, NULLS , 0, 0, FOREIGNKEY, COLNO FROM " +
                   getCatalogSchema() + ".SYSCOLUMNS  WHERE TBCREATOR = " + lit(schema) + " AND TBNAME = " + lit(table);
  // An empty column name selects all columns of the table; otherwise the same statement describes
  // just the one. COLNO keeps the columns in table order.
  if (!column.empty())
    text += " AND NAME = " + lit(column);
  text += " ORDER BY COLNO FOR FETCH ONLY";
  return builtStatement(kTarnClass, "sql4ColumnDefs", "Column definitions: ", text, 9, sql, ncols);
}

short VEKPDbTarn::sql4Indexes(const VEKString& schema, const VEKString& table, VEKString& sql, int& ncols) {
  VEKString c = getCatalogSchema();
  // The result has one row per key column, and the order keeps the rows of an index together in
  // key sequence. The test for partition 0 or 1 picks a single SYSINDEXPART row per index: without
  // it, an index with 2 key columns and 4 partitions would give 8 rows instead of 2.
  return builtStatement(
      kTarnClass, "sql4Indexes", "Indexes: ",
      "SELECT I.NAME, I.CREATOR, I.COLCOUNT, I.UNIQUERULE, K.COLNAME, K.COLSEQ, K.ORDERING, I.BPOOL, IP.PARTITION, "
      "I.CLOSERULE FROM " +
          c + ".SYSINDEXES I, " + c + ".SYSKEYS K, " + c + ".SYSINDEXPART IP WHERE I.TBCREATOR = " + lit(schema) +
          " AND  I.TBNAME    = " + lit(table) +
          " AND  I.CREATOR   = K.IXCREATOR AND  I.NAME      = K.IXNAME  AND  I.CREATOR   = IP.IXCREATOR AND  "
          "I.NAME      = IP.IXNAME  AND (IP.PARTITION = 0 OR IP.PARTITION = 1) ORDER BY I.CREATOR, I.NAME, "
          "K.COLSEQ FOR FETCH ONLY",
      10, sql, ncols);
}

short VEKPDbTarn::sql4IndexPart(const VEKString& creator, const VEKString& index, VEKString& sql, int& ncols) {
  VEKString c = getCatalogSchema();
  // Quantities come from the index partition, but the limit key is kept with the table partition,
  // so the two are joined by index and by partition number.
  return builtStatement(kTarnClass, "sql4IndexPart", "Index partitions: ",
                        "SELECT I.PARTITION, I.PQTY, I.SQTY, T.LIMITKEY FROM " + c + ".SYSINDEXPART I, " + c +
                            ".SYSTABLEPART T WHERE I.IXCREATOR = " + lit(creator) + " AND I.IXNAME = " + lit(index) +
                            " AND I.IXCREATOR = T.IXCREATOR AND I.IXNAME    = T.IXNAME AND I.PARTITION = "
                            "T.PARTITION ORDER BY I.PARTITION FOR FETCH ONLY",
                        4, sql, ncols);
}

short VEKPDbTarn::sql4QueryTableSpace(const VEKPDbTableSpaceInfo& ts, VEKString& sql, int& ncols) {
  VEKString database = lit(ts.database.empty() ? VEKString(VEK_PDB_HOST_DEFAULT_DATABASE) : ts.database);
  return builtStatement(kTarnClass, "sql4QueryTableSpace", "Query table space: ",
                        "SELECT PARTITIONS, NTABLES, DBNAME, BPOOL, CLOSERULE, IMPLICIT FROM " + getCatalogSchema() +
                            ".SYSTABLESPACE WHERE NAME = " + lit(ts.name) + " AND DBNAME = " + database +
                            " FOR FETCH ONLY",
                        6, sql, ncols);
}

// No default database is filled in here, unlike in sql4QueryTableSpace, so the caller has to pass
// the actual database name.
short VEKPDbTarn::sql4TableSpacePart(const VEKString& database, const VEKString& ts, VEKString& sql, int& ncols) {
  return builtStatement(kTarnClass, "sql4TableSpacePart", "Table space partitions: ",
                        "SELECT PARTITION, PQTY, SQTY FROM " + getCatalogSchema() + ".SYSTABLEPART WHERE DBNAME = " +
                            lit(database) + " AND TSNAME = " + lit(ts) + " ORDER BY PARTITION FOR FETCH ONLY",
                        3, sql, ncols);
}

short VEKPDbTarn::updatePartitionInfo(VEKPDbTableInfo& tbl) {
  // The partition count and type must be filled in beforehand. The flag is only ever raised here,
  // not cleared, and a view keeps its value even if its count is above 0.
  if (tbl.numberOfPartitions > 0 && tbl.type == 'T')
    tbl.isPartitioned = 1;
  return 0;
}

int VEKPDbTarn::checkPartCount(const VEKPDbIndexDef& key, const VEKPDbTableSpaceInfo& ts) {
  return key.partitionCount == ts.partitionCount ? 1 : 0;
}

int VEKPDbTarn::isImplicitTableSpace(const VEKString& database, const VEKString& ts) {
  // A space that is not found gives 0, the same answer as one that was created explicitly; the
  // return code of the query is not passed on to the caller.
  short rc = 0;
  VEKPDbTableSpaceInfo info;
  return queryTableSpace(rc, info, ts, database, 0) && info.isImplicit ? 1 : 0;
}

// ---- types, literals and expressions ----------------------------------------------------------------

VEKString VEKPDbTarn::getTypeName(int typeIndex) { return vekTypeNameIn(kTypeNames, typeIndex); }

int VEKPDbTarn::getTypeIndex(const VEKString& name, int) { return vekTypeIndexIn(kTypeNames, name, VEK_PDB_NONE); }

int VEKPDbTarn::getTypeIndexFromCode(int code, int length) {
  // The codes come in even and odd pairs, the odd one marking a nullable column, so both map to
  // the same type. Code 480 covers both floating-point widths and needs the length: 4 bytes give
  // REAL, 8 give FLOAT. A code not listed gives VEK_PDB_NONE.
  switch (code) {
  case 384: case 385: return VEK_PDB_DATE;
  case 388: case 389: return VEK_PDB_TIME;
  case 392: case 393: return VEK_PDB_TIMESTAMP;
  case 448: case 449: return VEK_PDB_VARCHAR;
  case 452: case 453: return VEK_PDB_CHARACTER;
  case 456: case 457: return VEK_PDB_LONG_VARCHAR;
  case 464: case 465: return VEK_PDB_VARGRAPHIC;
  case 468: case 469: return VEK_PDB_GRAPHIC;
  case 472: case 473: return VEK_PDB_LONG_VARGRAPHIC;
  case 480: case 481: return length == 4 ? VEK_PDB_REAL : VEK_PDB_FLOAT;
  case 484: case 485: return VEK_PDB_DECIMAL;
  case 496: case 497: return VEK_PDB_INTEGER;
  case 500: case 501: return VEK_PDB_SMALLINT;
  default: return VEK_PDB_NONE;
  }
}

VEKString VEKPDbTarn::quoteLiteral(const VEKString& text, int typeIndex) {
  if (typeIndex == VEK_PDB_GRAPHIC || typeIndex == VEK_PDB_LONG_VARGRAPHIC || typeIndex == VEK_PDB_VARGRAPHIC) {
    // Graphic data is enclosed in the shift-out (0x0E) and shift-in (0x0F) control characters
    // before the base class quotes it. Trailing blanks are cut first so that shift-in directly
    // follows the data. For a text of blanks only, find_last_not_of returns npos, npos + 1 is 0,
    // and the whole body is erased.
    std::string body = text.c_str();
    body.erase(body.find_last_not_of(' ') + 1);
    return VEKPDbManager::quoteLiteral(VEKString(("\x0e" + body + "\x0f").c_str()), typeIndex);
  }
  return VEKPDbManager::quoteLiteral(text, typeIndex);
}

VEKString VEKPDbTarn::getColumnExpression(const VEKString& name, VEK_FieldType fieldType, short sqlType) {
  VEKString q = vekQuoteIdentifier(name);
  int t = getTypeIndexFromSqlType(sqlType);
  // The type decides first. Character types and DOUBLE are returned as the plain column whatever
  // the field type, the listed date, time and number types go on to the conversions below, and the
  // rest, such as GRAPHIC, yield an empty string, which callers must not place in a select list.
  switch (t) {
  case VEK_PDB_CHARACTER: case VEK_PDB_DOUBLE: case VEK_PDB_LONG_VARCHAR: case VEK_PDB_VARCHAR:
    return q;
  case VEK_PDB_DATE: case VEK_PDB_DECIMAL: case VEK_PDB_FLOAT: case VEK_PDB_INTEGER: case VEK_PDB_SMALLINT:
  case VEK_PDB_TIME: case VEK_PDB_TIMESTAMP:
    break;
  default:
    return VEKString();
  }
  if (fieldType == VEK_FT_CATEGORICAL) {
    if (t == VEK_PDB_FLOAT)
      return q;
    // DIGITS gives a string of fixed width with leading zeros, so 42 in an INTEGER column becomes
    // 0000000042 and the category texts sort in numeric order for such values.
    if (t == VEK_PDB_INTEGER || t == VEK_PDB_SMALLINT)
      return "DIGITS (" + q + ")";
    return "CHAR (" + q + ")";
  }
  if (fieldType != VEK_FT_CONTINUOUS)
    return q;
  // DAYS counts whole days, so two timestamps of the same day become the same number.
  if (t == VEK_PDB_DATE || t == VEK_PDB_TIMESTAMP)
    return "FLOAT(DAYS (" + q + "))";
  // A time becomes its seconds since midnight: 01:02:03 gives 3600 + 120 + 3 = 3723.
  if (t == VEK_PDB_TIME)
    return "FLOAT ( HOUR (" + q + ") * 3600 + MINUTE (" + q + ") * 60 + SECOND (" + q + "))";
  return "FLOAT (" + q + ")";
}

VEKString VEKPDbTarn::getDebugInfo() { return kTarnClass + VEKString(" debug Info: \n") + getBaseDebugInfo(); }

VEKString VEKPDbTarn::getPrimaryKeyClause() { return "PRIMARY KEY"; }

VEKString VEKPDbTarn::getAddPrimaryKeyStatement(const VEKString& quotedTable,
                                                const std::vector<VEKPDbKeyColumn>& columns) {
  // The table text is added as it stands and must already be delimited by the caller, while the
  // column names are quoted here. The columns keep the order of the vector, which must not be
  // empty, since the parentheses would then enclose nothing.
  VEKString text = "ALTER TABLE " + quotedTable + " " + getPrimaryKeyClause() + " (";
  for (size_t i = 0; i < columns.size(); ++i)
    text += (i > 0 ? ", " : "") + vekQuoteIdentifier(columns[i].columnName);
  return text + ")";
}

// ---- partitioning key and drops ---------------------------------------------------------------------

short VEKPDbTarn::getPartitioningKey(const VEKPDbTableInfo& tbl, VEKPDbIndexDef& key, int commit) {
  if (!tbl.isPartitioned || tbl.name.empty()) {
    traceReturn(kTarnClass, "getPartitioningKey", -2);
    return refuse(kTarnClass, !tbl.isPartitioned
                              ? "::getPartitioningKey.  Partitioning keys cannot be queried non-partitioned tables."
                              : "::getPartitioningKey.  Cannot find Partitioning Key without a table name!");
  }
  VEKString schema;
  short rc = defaultSchema(tbl.schema, schema);
  if (rc < 0)
    return traceReturn(kTarnClass, "getPartitioningKey", rc);
  std::vector<VEKPDbIndexDef> indexes;
  // The lookup runs without a commit, so that the one commit requested by the caller happens at
  // the end, and only if a key was found.
  rc = getIndexes(indexes, tbl.name, schema, 0);
  if (rc >= 0) {
    bool found = false;
    // The first partitioned clustering index is taken as the key, with its columns and partitions.
    // If there is none, key is left untouched and message 4800 is raised.
    for (const VEKPDbIndexDef& index : indexes)
      if (index.isPartitionedCluster) {
        key = index;
        found = true;
        break;
      }
    if (!found)
      rc = raise(4800, schema.c_str(), tbl.name.c_str());
  }
  if (rc >= 0 && commit)
    rc = doCommit();
  return traceReturn(kTarnClass, "getPartitioningKey", rc);
}

short VEKPDbTarn::dropTableView(const VEKPDbTableInfo& tbl, int commit) {
  // A partitioned table is removed by dropping its whole table space, along with anything else
  // stored there, so the name of the space is required. Other tables and views take the base
  // class's way.
  if (!tbl.isPartitioned)
    return VEKPDbManager::dropTableView(tbl, commit);
  short rc;
  if (tbl.tablespace.empty())
    rc = raise(4801, tbl.schema.c_str(), tbl.name.c_str(), tableSpaceText(tbl.database, VEKString()).c_str());
  else
    rc = executeSql("DROP TABLESPACE " + tableSpaceText(tbl.database, tbl.tablespace), commit);
  return traceReturn(kTarnClass, "dropTableView", rc);
}

short VEKPDbTarn::internalDropTableView(const VEKPDbTableInfo& newTable, int kind, const VEKPDbTableInfo& existing,
                                        const VEKPDbTableSpaceInfo& ts) {
  // The working copy starts as the description passed in. If that has no name, it is replaced by
  // the space of the existing table, read from the catalog. createTableSpace later rebuilds the
  // space from this copy, so it has to be filled before the drop.
  VEKPDbTableSpaceInfo w = ts;
  short rc = 0;
  bool recreate = false;
  // These checks apply to tables only; a view occupies no table space and goes straight to the
  // drop.
  if (existing.type == 'T') {
    VEKString t;
    if (ts.name.empty()) {
      if (!queryTableSpace(rc, w, existing.tablespace, existing.database, 0) && rc >= 0)
        rc = raise(4803, tableSpaceText(existing.database, existing.tablespace).c_str());
    } else {
      t = tableSpaceText(ts.database, ts.name);
    }
    // Only when the new table goes to the very same space does that space need to be rebuilt,
    // because dropping a partitioned table takes its space along. An implicit space is refused
    // with 4811, and the partition quantities are checked now, while the old table still exists.
    bool samePlace = rc >= 0 && newTable.tablespace == existing.tablespace && newTable.database == existing.database;
    if (samePlace && w.isImplicit) {
      rc = raise(4811, newTable.schema.c_str(), newTable.name.c_str(), t.c_str());
    } else if (samePlace && w.isPartitioned) {
      rc = validatePartitions(w.partitions, t);
      recreate = rc >= 0;
    } else if (w.isPartitioned && w.tableCount > 0) {
      rc = raise(4806, newTable.schema.c_str(), newTable.name.c_str(), t.c_str());
    }
    // A partitioned table may be replaced only by another partitioned one and only with a nonzero
    // kind; otherwise 4801 is raised.
    if (rc >= 0 && existing.isPartitioned && (kind == 0 || !newTable.isPartitioned))
      rc = raise(4801, existing.schema.c_str(), existing.name.c_str(),
                 tableSpaceText(existing.database, existing.tablespace).c_str());
    if (rc < 0)
      return traceReturn(kTarnClass, "internalDropTableView", rc);
  }
  // Every refusal above has to come before this call, because the drop is committed at once
  // through ivCommitOnDrop and cannot be rolled back afterwards.
  rc = dropTableView(existing, ivCommitOnDrop);
  if (rc >= 0 && recreate)
    rc = createTableSpace(w);
  return traceReturn(kTarnClass, "internalDropTableView", rc);
}

// ---- placement and creation --------------------------------------------------------------------------

short VEKPDbTarn::checkTableSpace(VEKPDbTableInfo& newTable, int partitioningOption,
                                  const VEKPDbTableSpaceInfo& basedOnTs, const VEKPDbTableInfo& basedOn,
                                  VEKPDbTableSpaceInfo& tsOut) {
  if (newTable.tablespace.empty())
    return 0;
  short rc = 0;
  // A space that already exists is used as it is, and a failed query ends here too. Only a missing
  // space goes on to be created from a model.
  if (queryTableSpace(rc, tsOut, newTable.tablespace, newTable.database, 0) || rc < 0)
    return traceReturn(kTarnClass, "checkTableSpace", rc);
  VEKString t;
  // The model is the given space description if it has a name, otherwise the space of the table
  // the new one is based on. In the first case the buffer pool is emptied, so the CREATE statement
  // has no BUFFERPOOL clause. With neither model, 4803 is raised.
  if (!basedOnTs.name.empty()) {
    tsOut = basedOnTs;
    tsOut.bufferPool = VEKString();
    t = tableSpaceText(basedOnTs.database, basedOnTs.name);
  } else if (!basedOn.name.empty()) {
    t = tableSpaceText(basedOn.database, basedOn.tablespace);
    if (!queryTableSpace(rc, tsOut, basedOn.tablespace, basedOn.database, 0))
      return traceReturn(kTarnClass, "checkTableSpace", rc < 0 ? rc : raise(4803, t.c_str()));
  } else {
    return traceReturn(kTarnClass, "checkTableSpace",
                       raise(4803, tableSpaceText(newTable.database, newTable.tablespace).c_str()));
  }
  // A partitioned model is reduced to a simple space when no partitioning is wanted. The first
  // partition survives with number 0, the number buildCreateTableSpace looks for before it writes
  // quantities: a model of 4 partitions whose first has 720 KB primary leaves one entry with 720.
  if (tsOut.isPartitioned && partitioningOption == 0) {
    tsOut.isPartitioned = 0;
    tsOut.partitionCount = 0;
    if (!tsOut.partitions.empty()) {
      VEKPDbPartition only = tsOut.partitions.front();
      only.partitionNumber = 0;
      only.limitKey = "0";
      tsOut.partitions.assign(1, only);
    }
  }
  rc = validatePartitions(tsOut.partitions, t);
  if (rc >= 0) {
    // The model's identity is replaced only now, just before creation; its quantities and close
    // rule are carried over. The new space holds no tables and is explicit, whatever the model
    // was.
    tsOut.name = newTable.tablespace;
    tsOut.database = newTable.database;
    tsOut.tableCount = 0;
    tsOut.isImplicit = 0;
    rc = createTableSpace(tsOut);
  }
  return traceReturn(kTarnClass, "checkTableSpace", rc);
}

short VEKPDbTarn::checkPartDefault(VEKPDbTableInfo& newTable, int kind, const VEKPDbTableSpaceInfo& ts) {
  short rc = 0;
  // This concerns a table of kind 0 in a partitioned space when the edition has no default
  // partitioning. The partition fields are reset before 4800 is raised, so newTable describes a
  // non-partitioned table on return.
  if (kind == 0 && ivSupportsTablespaces && ts.isPartitioned && !ivSupportsPartDefault) {
    newTable.isPartitioned = 0;
    newTable.numberOfPartitions = 0;
    rc = raise(4800, newTable.schema.c_str(), newTable.name.c_str());
  }
  return traceReturn(kTarnClass, "checkPartDefault", rc);
}

short VEKPDbTarn::addCreateTableInfo(VEKString& statement, const VEKPDbTableInfo& tbl, const VEKPDbIndexDef&, int) {
  // There are three forms: IN "S", IN "D"."S" and IN DATABASE "D". If both names are empty,
  // nothing is added and the placement is left to the server.
  if (tbl.database.empty()) {
    if (!tbl.tablespace.empty())
      statement += " IN " + vekQuoteIdentifier(tbl.tablespace);
  } else if (!tbl.tablespace.empty()) {
    statement += " IN " + tableSpaceText(tbl.database, tbl.tablespace);
  } else {
    statement += " IN DATABASE " + vekQuoteIdentifier(tbl.database);
  }
  return traceReturn(kTarnClass, "addCreateTableInfo", 0);
}

short VEKPDbTarn::createPartitioningKey(const VEKPDbTableInfo& tbl, const VEKPDbIndexDef& key, int keyIsNew) {
  if (!tbl.isPartitioned)
    return traceReturn(kTarnClass, "createPartitioningKey",
                       refuse(kTarnClass, "::createPartitioningKey.  Partitioning keys cannot be created on "
                                      "non-partitioned tables."));
  // On this edition a partitioning key is an index, so creating one means creating that index. The
  // work is done on a copy because the caller's key is const, and the list of index names is
  // discarded.
  VEKPDbIndexDef index = key;
  std::vector<VEKString> indexNames;
  return traceReturn(kTarnClass, "createPartitioningKey", internalCreateIndex(tbl, index, keyIsNew, indexNames));
}

VEKString VEKPDbTarn::storageGroupsStatement(const VEKString& prefix) {
  // The second condition leaves out the group named exactly like the prefix, which unpartitioned
  // spaces and indexes use. For the prefix VEK the compared literal is 'VEK' padded with five
  // blanks to eight bytes, so VEK1 is still listed but VEK is not.
  std::string exact = prefix.c_str();
  exact.resize(8, ' ');
  // The prefix comes from the environment, which SQL callers can set: it is always a quoted literal.
  return "SELECT NAME FROM " + getCatalogSchema() + ".SYSSTOGROUP WHERE NAME LIKE " +
         VEKPDbManager::quoteLiteral(prefix + "%", 0) + " AND NAME NOT LIKE " + exactLiteral(exact) + " FOR FETCH ONLY";
}

short VEKPDbTarn::getVEKStorageGroups(std::vector<VEKString>& groups, int commit) {
  groups.clear();
  VEKString prefix = stogroupPrefix();
  // Without a prefix the list is empty and the call still succeeds; the code building partition
  // clauses then raises 4805 for the empty list.
  if (prefix.empty())
    return traceReturn(kTarnClass, "getVEKStorageGroups", 0);
  VEKString sql = storageGroupsStatement(prefix);
  short rc = getNamesUsingQuery(groups, commit, sql);
  trace(kTarnClass, "getVEKStorageGroups", "STOGROUP count = " + tarnNumber(static_cast<long>(groups.size())));
  return traceReturn(kTarnClass, "getVEKStorageGroups", rc);
}

short VEKPDbTarn::validatePartitions(const std::vector<VEKPDbPartition>& partitions, const VEKString& name) {
  short rc = 0;
  // One zero quantity is enough to fail, and the loop stops there so that 4809 is raised once. An
  // empty list passes.
  for (const VEKPDbPartition& p : partitions)
    if (p.primaryQuantity == 0 || p.secondaryQuantity == 0) {
      rc = raise(4809, name.c_str());
      break;
    }
  return traceReturn(kTarnClass, "validatePartitions", rc);
}

short VEKPDbTarn::addCreateIndexInfo(const VEKPDbTableInfo& tbl, const VEKPDbIndexDef& index, VEKString& statement) {
  VEKString name = indexText(index);
  short rc = validatePartitions(index.partitions, name);
  // The partition clauses need both a partitioned clustering index and a partitioned table. Any
  // other index goes to the single group named by the prefix, with quantities only if it has
  // exactly one partition, numbered 0. The buffer pool and close rule follow in both cases.
  if (rc >= 0 && index.isPartitionedCluster && tbl.isPartitioned) {
    std::vector<VEKString> groups;
    rc = getVEKStorageGroups(groups, 0);
    if (rc >= 0)
      rc = appendIndexPartitions(tbl, index, groups, statement);
  } else if (rc >= 0) {
    VEKString prefix = stogroupPrefix();
    if (!prefix.empty()) {
      statement += " USING STOGROUP " + vekQuoteIdentifier(prefix);
      if (index.partitions.size() == 1 && index.partitions[0].partitionNumber == 0)
        statement += " PRIQTY " + tarnNumber(index.partitions[0].primaryQuantity) + " SECQTY " +
                     tarnNumber(index.partitions[0].secondaryQuantity);
    }
  }
  if (rc >= 0)
    appendStorageOptions(statement, index.bufferPool, index.closeRule);
  return traceReturn(kTarnClass, "addCreateIndexInfo", rc);
}

short VEKPDbTarn::appendIndexPartitions(const VEKPDbTableInfo& tbl, const VEKPDbIndexDef& index,
                                        const std::vector<VEKString>& groups, VEKString& statement) {
  VEKString name = indexText(index);
  short rc = 0;
  if (groups.empty()) {
    rc = raise(4805, name.c_str());
  } else if (index.partitions.empty()) {
    rc = raise(4772, index.name.c_str(), tbl.schema.c_str(), tbl.name.c_str());
  } else {
    // The partitions take the storage groups backwards, so that an index partition does not
    // share its group with the table-space partition of the same number.
    size_t g = groups.size() - 1;
    for (size_t i = 0; i < index.partitions.size(); ++i) {
      const VEKPDbPartition& p = index.partitions[i];
      statement += (i == 0 ? " CLUSTER ( PART " : ", PART ") + tarnNumber(p.partitionNumber) + " VALUES (" +
                   p.limitKey + ") USING STOGROUP " + vekQuoteIdentifier(groups[g]) + " PRIQTY " +
                   tarnNumber(p.primaryQuantity) + " SECQTY " + tarnNumber(p.secondaryQuantity);
      // The index is unsigned, so it must wrap at 0 before being decremented. With 3 groups,
      // partitions 1 to 4 take the groups at positions 2, 1, 0 and 2.
      g = g == 0 ? groups.size() - 1 : g - 1;
    }
    statement += ")";
  }
  return traceReturn(kTarnClass, "appendIndexPartitions", rc);
}

short VEKPDbTarn::createTableSpace(const VEKPDbTableSpaceInfo& ts) {
  VEKString statement;
  std::vector<VEKString> groups;
  // Groups are looked up only for a partitioned space. The statement is run only after it was
  // built without error, and it is committed at once.
  short rc = ts.isPartitioned ? getVEKStorageGroups(groups, 0) : 0;
  if (rc >= 0)
    rc = buildCreateTableSpace(ts, groups, statement);
  if (rc >= 0)
    rc = executeSql(statement, 1);
  return traceReturn(kTarnClass, "createTableSpace", rc);
}

short VEKPDbTarn::buildCreateTableSpace(const VEKPDbTableSpaceInfo& ts, const std::vector<VEKString>& groups,
                                        VEKString& statement) {
  statement = "CREATE TABLESPACE " + vekQuoteIdentifier(ts.name) + " IN " +
                        vekQuoteIdentifier(ts.database.empty() ? VEKString(VEK_PDB_HOST_DEFAULT_DATABASE) : ts.database);
  // A quantity of 0 means that its clause is left out. The lambda appends to statement by
  // reference, so its calls must come right after the storage group they belong to.
  auto quantities = [&statement](const VEKPDbPartition& p) {
    if (p.primaryQuantity != 0)
      statement += " PRIQTY " + tarnNumber(p.primaryQuantity);
    if (p.secondaryQuantity != 0)
      statement += " SECQTY " + tarnNumber(p.secondaryQuantity);
  };
  if (ts.isPartitioned) {
    // NUMPARTS comes from partitionCount while the PART entries come from the vector, so the
    // caller has to keep the two in agreement. The error returns below leave a half-built
    // statement behind, which must not be executed.
    statement += " NUMPARTS " + tarnNumber(ts.partitionCount) + " (";
    VEKString text = tableSpaceText(ts.database, ts.name);
    if (groups.empty())
      return traceReturn(kTarnClass, "buildCreateTableSpace", raise(4805, text.c_str()));
    if (ts.partitions.empty())
      return traceReturn(kTarnClass, "buildCreateTableSpace", raise(4804, text.c_str()));
    // The groups are dealt out in turn from the front: with 3 groups, partitions 1 to 4 take
    // positions 0, 1, 2 and 0.
    for (size_t i = 0; i < ts.partitions.size(); ++i) {
      statement += (i == 0 ? " PART " : ", PART ") + tarnNumber(ts.partitions[i].partitionNumber) + " USING STOGROUP " +
                   vekQuoteIdentifier(groups[i % groups.size()]);
      quantities(ts.partitions[i]);
    }
    statement += ")";
  } else {
    VEKString prefix = stogroupPrefix();
    if (!prefix.empty()) {
      statement += " USING STOGROUP " + vekQuoteIdentifier(prefix);
      // Quantities are written only for a single entry numbered 0, the form that checkTableSpace
      // produces when it reduces a partitioned model.
      if (ts.partitions.size() == 1 && ts.partitions[0].partitionNumber == 0)
        quantities(ts.partitions[0]);
    }
  }
  appendStorageOptions(statement, ts.bufferPool, ts.closeRule);
  return 0;
}
