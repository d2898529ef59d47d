// Creation of result tables and their indexes: the three forms of createTable (based on an existing
// table, on a table space and key, or on column descriptions alone), which share one course and
// differ only in where placement and partitioning come from; the output-option decision for a table
// that already exists; index copying and CREATE INDEX; column descriptions as column definitions.
// Every failure after the first statement rolls the unit of work back, so no half-made result stays.
#include "db/pdb_manager.h"

#include "common/array.h"
#include "common/database_descr.h"
#include "common/message.h"
#include "db/column_descr.h"

namespace {

const char* const kCreateClass = "VEKPDbManager";
constexpr long kMsgNoColumns = 4770;
constexpr long kMsgOutputExists = 4771;
constexpr long kMsgIndexNoColumns = 4772;
constexpr long kMsgAppendToView = 4788;
constexpr long kMsgTableMissing = 4792;
constexpr long kMsgNotATable = 4708;
constexpr long kMsgIndexCopyFailed = 2321;

// The values index kFormLabels below, so the two lists must keep the same order.
enum Form { kBasedOnTable = 0, kBasedOnTableSpace = 1, kNoBasedOn = 2 };
const char* const kFormLabels[] = {"createTable using 'based on' table", "createTable using 'based on' table space",
                                   "createTable with NO based on information"};

VEKString number(long value) { return VEKString::fromInt(value); }

// Gives 0 when vekFindString returns the end pointer and 1 otherwise. With an empty list start and
// end are equal, so nothing is contained in it.
int contains(const std::vector<VEKString>& names, const VEKString& name) {
  return vekFindString(names.data(), names.data() + names.size(), name) != names.data() + names.size();
}

} // namespace

//! What distinguishes the three forms of createTable.
struct VEKPDbManager::CreateRequest {
  // Keeps only the address of the column vector, so that vector must outlive the request. The
  // createTable overloads meet this by building the request on the stack and finishing with it
  // before they return.
  CreateRequest(Form f, const std::vector<VEKPDbColumnDef>* defs) : form(f), definitions(defs) {}
  Form form;
  const std::vector<VEKPDbColumnDef>* definitions;      // forms 0 and 1
  VEKArray<VEKORXColumnDescr*>* descriptions = nullptr; // form 2
  VEKString basedOnSchema;                              // form 0
  VEKString basedOnName;                                // form 0
  VEKPDbIndexDef key;                                   // form 1
  VEKPDbTableSpaceInfo tableSpace;                      // form 1
};

short VEKPDbManager::createTable(VEKPDbTableInfo& newTable, const std::vector<VEKPDbColumnDef>& columns,
                                 const VEKString& basedOnSchema, const VEKString& basedOnName, int outputOption,
                                 int partitioningOption, const VEKString& remark, int commit) {
  // Carries just the names of the based-on table; createTableForm reads the table itself, after
  // checkOutputOption has settled that something is to be created.
  CreateRequest request(kBasedOnTable, &columns);
  request.basedOnSchema = basedOnSchema;
  request.basedOnName = basedOnName;
  return createTableForm(newTable, request, outputOption, partitioningOption, remark, commit);
}

short VEKPDbManager::createTable(VEKPDbTableInfo& newTable, const std::vector<VEKPDbColumnDef>& columns,
                                 const VEKPDbIndexDef& key, const VEKPDbTableSpaceInfo& basedOnTableSpace,
                                 int outputOption, int partitioningOption, const VEKString& remark, int commit) {
  CreateRequest request(kBasedOnTableSpace, &columns);
  request.key = key;
  request.tableSpace = basedOnTableSpace;
  return createTableForm(newTable, request, outputOption, partitioningOption, remark, commit);
}

short VEKPDbManager::createTable(VEKPDbTableInfo& newTable, VEKArray<VEKORXColumnDescr*>* columns, int outputOption,
                                 int partitioningOption, const VEKString& remark, int commit) {
  // definitions is null in this form and must not be read until createTableForm has converted the
  // descriptions and pointed its local list at the result.
  CreateRequest request(kNoBasedOn, nullptr);
  request.descriptions = columns;
  return createTableForm(newTable, request, outputOption, partitioningOption, remark, commit);
}

// The order is fixed: output option, placement, partitioning key, drop of the old object, CREATE
// TABLE, key, index copies, placement read back, commit or rollback. In the second half rc carries
// the state: once it is negative, the steps guarded by rc >= 0 are passed over and control reaches
// doRollback.
short VEKPDbManager::createTableForm(VEKPDbTableInfo& newTable, const CreateRequest& request, int outputOption,
                                     int partitioningOption, const VEKString& remark, int commit) {
  const char* label = kFormLabels[request.form];
  trace(kCreateClass, label,
        "Input parameters:\n  aNewTable.name         = " + newTable.name + "\n  aNewTable.schema       = " +
            newTable.schema + "\n  aNewTable.tablespace   = " + newTable.tablespace +
            "\n  aNewTable.database     = " + newTable.database + "\n  Output option          = " +
            number(outputOption) + "\n  Partitioning option    = " + number(partitioningOption) +
            "\n  Commit                 = " + number(commit));
  // Whatever the caller put in these two fields is discarded; they are results, filled from the
  // placement found below.
  newTable.isPartitioned = 0;
  newTable.numberOfPartitions = 0;
  int create = 1;
  int exists = 0;
  VEKPDbTableInfo existing;
  VEKString qualified;
  short rc = checkOutputOption(outputOption, newTable, create, exists, existing, qualified);
  // A create of 0 with no error means an existing table is to be appended to. That is success, and
  // newTable, key and indexes are left alone.
  if (rc < 0 || !create)
    return traceReturn(kCreateClass, label, rc < 0 ? rc : 0);

  // Where the placement and partitioning come from.
  VEKPDbTableInfo basedOn;
  VEKPDbTableSpaceInfo basedOnTs;
  if (request.form == kBasedOnTable) {
    // A false answer has two meanings, told apart by rc: negative is a failed query, already
    // reported, while zero or more means the table is not there, which is reported here.
    if (!queryTable(rc, basedOn, request.basedOnName, request.basedOnSchema, 0)) {
      if (rc >= 0)
        rc = raise(kMsgTableMissing, request.basedOnSchema.c_str(), request.basedOnName.c_str());
      return traceReturn(kCreateClass, label, rc);
    }
    rc = inheritPlacement(newTable, basedOn);
    if (rc < 0)
      return traceReturn(kCreateClass, label, rc);
  } else if (request.form == kBasedOnTableSpace) {
    basedOnTs = request.tableSpace;
  } else if (exists) {
    // Reaching this with exists set means the old object is going to be replaced. This form names
    // no source of its own, so the description read by checkOutputOption serves as one.
    basedOn = existing;
  }
  std::vector<VEKString> names;
  if (request.form == kNoBasedOn) {
    // A null array gives no names here and no definitions further down, where the empty list is
    // answered with kMsgNoColumns.
    for (long i = 0; request.descriptions != nullptr && i < request.descriptions->getCount(); ++i)
      names.push_back(vekStripBlanks(request.descriptions->get(i)->ivName));
  } else {
    for (const VEKPDbColumnDef& def : *request.definitions)
      names.push_back(def.name);
  }

  VEKPDbTableSpaceInfo tableSpace;
  if (ivSupportsTablespaces) {
    // Without a table space name the placement is left open and read back after the creation.
    // Clearing the mark also switches off the key and default checks below, whatever
    // inheritPlacement set.
    if (newTable.tablespace.empty()) {
      newTable.isPartitioned = 0;
    } else {
      rc = checkTableSpace(newTable, partitioningOption, basedOnTs, basedOn, tableSpace);
      if (rc < 0)
        return traceReturn(kCreateClass, label, rc);
      if (tableSpace.isPartitioned) {
        newTable.isPartitioned = 1;
        newTable.numberOfPartitions = tableSpace.partitionCount;
      }
    }
  } else if (ivSupportsNodeGroups) {
    newTable.isPartitioned = 1;
  }

  // kind records where the partitioning key comes from: 0 for nowhere, 1 for the existing table
  // that is being replaced, 2 for the based-on table or the key given with the table space.
  int kind = 0;
  VEKPDbIndexDef key;
  if (partitioningOption != 0 && newTable.isPartitioned) {
    if (request.form == kBasedOnTable) {
      trace(kCreateClass, label, "Check the 'based on' table's partitioning key.");
      // The tests run from left to right and depend on it: isPartitioningKeyOK fills key, and only
      // then can checkPartCount compare that key with the table space.
      if (basedOn.isPartitioned && isPartitioningKeyOK(basedOn, names, key, 0) &&
          (!ivSupportsTablespaces || checkPartCount(key, tableSpace)))
        kind = 2;
    } else if (request.form == kBasedOnTableSpace && !request.key.columns.empty()) {
      kind = 2;
      // One missing column rejects the whole key. With key columns A and B and new columns A and
      // C, B is not found, kind falls back to 0 and key stays empty.
      for (const VEKPDbKeyColumn& column : request.key.columns)
        if (!contains(names, column.columnName))
          kind = 0;
      // The given key is the one the new table is partitioned by when all its columns are there.
      if (kind == 2)
        key = request.key;
    }
    // isPartitioningKeyOK may have filled key before a later test failed, so a rejected key is
    // emptied before the next source is tried.
    if (kind == 0)
      key = VEKPDbIndexDef();
    checkPartExisting(kind, key, newTable, exists, existing, names, tableSpace);
  }
  if (newTable.isPartitioned)
    rc = checkPartDefault(newTable, kind, tableSpace);

  VEKString statement;
  if (rc >= 0) {
    statement = "CREATE TABLE " + qualified;
    // The old object is dropped only now, after its placement and key have been examined, and
    // before CREATE TABLE needs the name.
    if (exists)
      rc = internalDropTableView(newTable, kind, existing, tableSpace);
  }
  if (rc >= 0) {
    std::vector<VEKPDbColumnDef> converted;
    const std::vector<VEKPDbColumnDef>* definitions = request.definitions;
    if (request.form == kNoBasedOn) {
      for (long i = 0; request.descriptions != nullptr && i < request.descriptions->getCount(); ++i) {
        VEKPDbColumnDef def;
        rc = asColumnInfo(def, *request.descriptions->get(i));
        if (rc < 0)
          return traceReturn(kCreateClass, label, rc);
        converted.push_back(def);
      }
      // From here both kinds of request are read through the same pointer. converted is declared
      // outside the loop's block, so the address stays valid until the list has been joined.
      definitions = &converted;
    }
    if (definitions->empty()) {
      rc = raise(kMsgNoColumns, newTable.schema.c_str(), newTable.name.c_str());
    } else {
      statement += " (";
      // The separator goes before every definition but the first: "A INTEGER" and "B DATE" become
      // " (A INTEGER, B DATE)". The placement clauses follow the closing parenthesis.
      for (size_t i = 0; i < definitions->size(); ++i)
        statement += (i > 0 ? ", " : "") + (*definitions)[i].definition;
      statement += ")";
      rc = addCreateTableInfo(statement, newTable, key, partitioningOption);
    }
  }
  if (rc >= 0)
    rc = executeCreateTable(statement, qualified, remark);
  // The key needs the table to exist, so this follows executeCreateTable. The last argument is 1
  // for partitioning option 2 and 0 for the others.
  if (rc >= 0 && newTable.isPartitioned && partitioningOption != 0)
    rc = createPartitioningKey(newTable, key, partitioningOption == 2);
  // Under option 2 this point is reached only when no table existed, or a view was replaced,
  // because an existing table ended the call earlier. The indexes of the based-on table are then
  // copied without a commit.
  if (rc >= 0 && request.form == kBasedOnTable && outputOption == 2)
    rc = alterTable(newTable, names, request.basedOnSchema, request.basedOnName, 0, 0);
  // A supported placement field that is still empty was chosen by the database. Reading the table
  // back replaces the whole of newTable, so the caller learns the actual placement; a failed read
  // makes rc negative and leads to the rollback.
  if (rc >= 0 && ((ivSupportsTablespaces && newTable.tablespace.empty()) ||
                  (ivSupportsDatabases && newTable.database.empty()) ||
                  (ivSupportsNodeGroups && newTable.ngName.empty()))) {
    VEKPDbTableInfo placed;
    if (queryTable(rc, placed, newTable.name, newTable.schema, 0))
      newTable = placed;
  }
  // Without commit a successful call leaves the unit of work open, and ending it is the caller's
  // task.
  if (rc < 0)
    doRollback();
  else if (commit)
    rc = doCommit();
  trace(kCreateClass, label,
        "Output parameters:\n  aNewTable.tablespace         = " + newTable.tablespace +
            "\n  aNewTable.database           = " + newTable.database + "\n  aNewTable.ngName             = " +
            newTable.ngName + "\n  aNewTable.isPartitioned      = " + number(newTable.isPartitioned) +
            "\n  aNewTable.numberOfPartitions = " + number(newTable.numberOfPartitions));
  return traceReturn(kCreateClass, label, rc);
}

// Decides between creating, appending and refusing. Option 2 appends to an existing table but
// replaces a view; option 0 refuses any existing object; other values let it be replaced. Both
// exists and create set therefore tells createTableForm to drop first.
short VEKPDbManager::checkOutputOption(int outputOption, VEKPDbTableInfo& newTable, int& create, int& exists,
                                       VEKPDbTableInfo& existing, VEKString& qualified) {
  create = 1;
  exists = 0;
  short rc = 0;
  qualified = qualifiedName(newTable.schema, newTable.name);
  if (outputOption == 2) {
    if (newTable.type == 'V')
      return traceReturn(kCreateClass, "checkOutputOption",
                         raise(kMsgAppendToView, newTable.schema.c_str(), newTable.name.c_str(), "V"));
    exists = queryTable(rc, existing, newTable.name, newTable.schema, 0);
    if (exists && existing.type == 'V')
      trace(kCreateClass, "checkOutputOption",
            "Output data exists as a View.  Since the VEK_APPEND_TO_TABLE option was specified, we will drop the "
            "existing view and create a table.");
    else if (exists)
      create = 0;
  } else if (newTable.type == 'T') {
    exists = queryTable(rc, existing, newTable.name, newTable.schema, 0);
    if (exists && outputOption == 0)
      rc = raise(kMsgOutputExists, qualified.c_str(), VEKString(1, existing.type).c_str());
  } else {
    rc = raise(kMsgNotATable, VEKString(1, newTable.type).c_str());
  }
  if (rc >= 0 && create) {
    if (ivSupportsTablespaces) {
      // A table being replaced passes its placement on when the caller named no table space. Views
      // and implicit table spaces are excluded, and a database name given by the caller is kept.
      if (newTable.tablespace.empty() && exists && existing.type == 'T' &&
          !isImplicitTableSpace(existing.database, existing.tablespace)) {
        newTable.tablespace = existing.tablespace;
        if (newTable.database.empty())
          newTable.database = existing.database;
        newTable.ngName = existing.ngName;
      }
    } else if (newTable.ngName.empty() && ivSupportsNodeGroups && exists) {
      newTable.ngName = existing.ngName;
    }
  }
  return traceReturn(kCreateClass, "checkOutputOption", rc);
}

short VEKPDbManager::checkPartExisting(int& kind, VEKPDbIndexDef& key, const VEKPDbTableInfo&, int exists,
                                       const VEKPDbTableInfo& existing, const std::vector<VEKString>& newColumnNames,
                                       const VEKPDbTableSpaceInfo& tableSpace) {
  // Acts only when no better key was found. The old table's key is taken over if it fits the new
  // columns and, with table spaces, the partition count; otherwise kind and key stay as they were.
  if (exists && kind == 0 && existing.isPartitioned) {
    VEKPDbIndexDef existingKey;
    if (isPartitioningKeyOK(existing, newColumnNames, existingKey, 0) &&
        (!ivSupportsTablespaces || checkPartCount(existingKey, tableSpace))) {
      kind = 1;
      key = existingKey;
    }
  }
  return traceReturn(kCreateClass, "checkPartExisting", 0);
}

short VEKPDbManager::executeCreateTable(const VEKString& statement, const VEKString& qualified,
                                        const VEKString& remark) {
  short rc = executeSql(statement, 0);
  if (rc >= 0 && !remark.empty())
    rc = executeSql("COMMENT ON TABLE " + qualified + " IS " + quoteLiteral(remark, 0), 0);
  return traceReturn(kCreateClass, "executeCreateTable", rc);
}

// Copies to newTable the indexes of the based-on table that still fit its columns. Mode 2 copies
// nothing and only commits when asked.
short VEKPDbManager::alterTable(VEKPDbTableInfo& newTable, const std::vector<VEKString>& newColumnNames,
                                const VEKString& basedOnSchema, const VEKString& basedOnName, int mode, int commit) {
  if (mode == 2)
    return traceReturn(kCreateClass, "alterTable", commit ? doCommit() : 0);
  newTable.schema = vekStripBlanks(newTable.schema);
  std::vector<VEKPDbIndexDef> indexes;
  short rc = getIndexes(indexes, basedOnName, basedOnSchema, 0);
  const bool read = rc >= 0;
  VEKString current = "unknown";
  // Shared by all copies: internalCreateIndex loads the names while the list is empty and adds
  // each name it has to invent, so later copies avoid it.
  std::vector<VEKString> nameCache;
  for (size_t i = 0; read && rc >= 0 && i < indexes.size(); ++i) {
    const VEKPDbIndexDef& index = indexes[i];
    if (index.isPartitionedCluster && newTable.isPartitioned)
      continue;
    bool columnsKept = true;
    // An index on A and B is left out when the new table has just A and C. An empty newColumnNames
    // turns the test off and keeps every index.
    for (const VEKPDbKeyColumn& column : index.columns)
      if (!newColumnNames.empty() && !contains(newColumnNames, column.columnName))
        columnsKept = false;
    if (!columnsKept)
      continue;
    current = index.name;
    // internalCreateIndex may rename the index it is given, so it works on a copy; current keeps
    // the original name for the message.
    VEKPDbIndexDef copy = index;
    rc = internalCreateIndex(newTable, copy, 2, nameCache);
  }
  if (read && rc >= 0)
    return traceReturn(kCreateClass, "alterTable", commit ? doCommit() : rc);
  // The failure becomes a warning: the table itself was made; the caller decides about the work.
  VEKMsg::ignorePreviousError();
  if (VEKMsg::instanceExists())
    VEKMsg::exception(1, VEK_COMP_PPL, kMsgIndexCopyFailed, current.c_str(), newTable.schema.c_str(),
                      newTable.name.c_str());
  doRollback();
  return traceReturn(kCreateClass, "alterTable", rc);
}

short VEKPDbManager::createIndex(const VEKPDbTableInfo& table, VEKPDbIndexDef& index,
                                 std::vector<VEKString>& indexNames) {
  return internalCreateIndex(table, index, 0, indexNames);
}

short VEKPDbManager::internalCreateIndex(const VEKPDbTableInfo& table, VEKPDbIndexDef& index, int mode,
                                         std::vector<VEKString>& indexNames) {
  short rc = 0;
  if (indexNames.empty())
    rc = getIndexNames(indexNames, table.schema, 0);
  if (rc < 0)
    return traceReturn(kCreateClass, "internalCreateIndex", rc);
  if (contains(indexNames, index.name)) {
    createUniqueName(indexNames, index.name);
    indexNames.push_back(index.name);
  }
  VEKString prefix = vekStripBlanks(table.schema).empty() ? VEKString() : vekQuoteIdentifier(table.schema) + ".";
  VEKString tableQualifier = prefix + vekQuoteIdentifier(table.name);
  VEKString statement = VEKString("CREATE ") + (index.isUnique && mode != 1 ? "UNIQUE " : "") + "INDEX " + prefix +
                        vekQuoteIdentifier(index.name) + " ON " + tableQualifier + " (";
  // Include columns come last in every catalog reader's list; they are not part of the key.
  int written = 0;
  for (const VEKPDbKeyColumn& column : index.columns) {
    if (column.order.compare("INC") == 0)
      continue;
    // Commas follow the count of columns written, not the position, so a skipped INC column leaves
    // no stray separator. A with order ASC and B with order INC give a list of A ASC alone.
    statement += (written++ > 0 ? ", " : "") + vekQuoteIdentifier(column.columnName) + " " + column.order;
  }
  statement += ")";
  if (index.columns.empty())
    return traceReturn(kCreateClass, "internalCreateIndex",
                       raise(kMsgIndexNoColumns, index.name.c_str(), table.schema.c_str(), table.name.c_str()));
  // Called after the key list is closed, so that an edition can append its own clauses, such as
  // the INCLUDE list for the columns skipped above.
  rc = addCreateIndexInfo(table, index, statement);
  if (rc >= 0)
    rc = executeSql(statement, 0);
  if (rc >= 0 && index.isPrimaryKey && mode != 1)
    rc = executeSql(getAddPrimaryKeyStatement(tableQualifier, index.columns), 0);
  return traceReturn(kCreateClass, "internalCreateIndex", rc);
}

short VEKPDbManager::asColumnInfo(VEKPDbColumnDef& out, const VEKORXColumnDescr& column) {
  int isBitData = 0;
  int typeIndex = vekSqlTypeToTypeIndex(column.ivSqlType, &isBitData);
  VEKString typeName = getTypeName(typeIndex);
  if (typeIndex == 0)
    return traceReturn(kCreateClass, "asColumnInfo",
                       refuse(kCreateClass, "::asColumnInfo.  The column's data type cannot be determined."));
  VEKString sourceTypeName;
  VEKString udtSchema;
  char typeKind = 'S';
  // For a distinct type the two names change places: the built-in name becomes the source type and
  // the distinct name becomes the column's type. A type MONEY over DECIMAL gives source DECIMAL,
  // type MONEY and kind 'T'; otherwise the source and schema stay empty and the kind is 'S'.
  if (!vekStripBlanks(column.ivDistinctType).empty()) {
    typeKind = 'T';
    sourceTypeName = typeName;
    typeName = column.ivDistinctType;
    udtSchema = column.ivDistinctSchema;
  }
  short rc = buildColumnDef(out, column.ivName, sourceTypeName, static_cast<int>(column.ivLength), column.ivScale,
                            column.ivNullable, isBitData ? 'B' : '\0', typeKind, udtSchema, typeName);
  return traceReturn(kCreateClass, "asColumnInfo", rc);
}
