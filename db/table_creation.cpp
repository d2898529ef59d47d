// A result table made through the edition manager: created like the input table when that is an
// ORX table (in the same database: based on it, indexes copied; elsewhere: placed like it),
// otherwise from the described columns; given the indexes of the table it replaced; and checked
// column by column before records are appended to an existing table.
#include <string>

#include "common/array.h"
#include "common/message.h"
#include "db/database_descr_cs.h"
#include "db/pdb_manager.h"
#include "db/table_descr.h"

namespace {

// Creates a result table, gives it indexes and checks an existing one, through the edition manager
// held in ivPDbManager. The three operations do not call one another; each returns 1 or 0 and
// gives 0 without a manager. Creation and indexing both branch on whether the input table lies in
// the same database, since only then can the manager be given the input table's name to work from.
// Otherwise the properties are read through the input table's own manager and passed on.
constexpr long kMsgIndexFailed = 2321;
constexpr long kMsgFewerColumns = 2323;
constexpr long kMsgCreationColumnMissing = 2325;
constexpr long kMsgExtraNotNull = 2326;

void trace(const std::string& text) { VEKMsg::trace(VEK_COMP_DACC, 1, 2099, text.c_str()); }

// Keeps null pointers away from the string constructor; a missing name becomes an empty one.
VEKString textOf(const char* text) { return VEKString(text != nullptr ? text : ""); }

// Blanks are stripped so that the names can be compared with those the manager reports. A null
// array gives an empty list.
std::vector<VEKString> columnNames(const VEKArray<VEKORXColumnDescr*>* columns) {
  std::vector<VEKString> names;
  for (long i = 0; columns != nullptr && i < columns->getCount(); ++i)
    names.push_back(vekStripBlanks(columns->get(i)->ivName));
  return names;
}

// Without a message instance nothing is raised and the severity itself is returned, so a caller
// still gets a code.
short raiseDacc(short severity, long number, const VEKString& a1, const VEKString& a2, const VEKString& a3 = "") {
  if (!VEKMsg::instanceExists())
    return severity;
  return VEKMsg::exception(severity, VEK_COMP_DACC, number, a1.c_str(), a2.c_str(), a3.c_str());
}

} // namespace

// Compares the server names of the two connections. A missing connection or name counts as empty,
// so two descriptions without one are taken as the same database. The other description must not
// be null.
int VEKORXTableDescrCS::sameDatabase(const VEKORXTableDescrCS* other) const {
  const char* mine = ivConnection != nullptr ? ivConnection->getDbServer() : nullptr;
  const char* theirs = other->ivConnection != nullptr ? other->ivConnection->getDbServer() : nullptr;
  return textOf(mine).compare(textOf(theirs)) == 0;
}

// The query's error code is dropped and only its answer is returned. The manager must be set;
// createTablePDb tests it before calling.
int VEKORXTableDescrCS::resultExists() {
  short rc = 0;
  return ivPDbManager->queryTable(rc, textOf(ivTable), textOf(ivSchema), 0);
}

VEKPDbTableInfo VEKORXTableDescrCS::newTableInfo() const {
  VEKPDbTableInfo info;
  info.name = textOf(ivTable);
  info.schema = textOf(ivSchema);
  info.type = 'T';
  info.tablespace = ivOutTableSpace;
  info.database = ivOutDatabase;
  return info;
}

// Takes one of three ways: based on an input table in the same database, placed like an input
// table elsewhere, or from the described columns alone. The steps share rc, and a negative value
// stops those that follow.
int VEKORXTableDescrCS::createTablePDb(VEKArray<char*>* inputFieldNames, VEKORXTableDescrCS* inputTable) {
  trace("Begin VEKORXTableDescr::createTablePDb");
  if (ivPDbManager == nullptr)
    return 0;
  short rc = 0;
  VEKPDbManager& manager = *ivPDbManager;
  VEKPDbTableInfo info = newTableInfo();
  const int outputOption = ivAppend == 1 ? 2 : 1;
  const int commit = manager.avoidCommits() ? 0 : 1;
  if (inputTable != nullptr) {
    std::vector<VEKPDbColumnDef> definitions;
    // Ends at the first column that cannot be described. Its unfinished definition is still added,
    // but the test of rc below keeps the list from being used.
    for (long i = 0; rc >= 0 && ivColumns != nullptr && i < ivColumns->getCount(); ++i) {
      VEKPDbColumnDef def;
      rc = manager.asColumnInfo(def, *ivColumns->get(i));
      definitions.push_back(def);
    }
    if (rc < 0) {
      // no table without its column definitions
    } else if (sameDatabase(inputTable)) {
      rc = manager.createTable(info, definitions, textOf(inputTable->ivSchema), textOf(inputTable->ivTable),
                               outputOption, 1, VEKString(), commit);
    } else if (inputTable->ivPDbManager != nullptr) {
      VEKPDbManager& inputManager = *inputTable->ivPDbManager;
      VEKPDbTableInfo input;
      if (inputManager.queryTable(rc, input, textOf(inputTable->ivTable), textOf(inputTable->ivSchema), 0)) {
        VEKPDbTableSpaceInfo ts;
        ts.name = input.tablespace;
        ts.database = input.database;
        ts.isPartitioned = input.isPartitioned;
        ts.partitionCount = input.numberOfPartitions;
        VEKPDbIndexDef key;
        int partitioning = 0;
        // The target manager must support partitioning at all. If the input has no partitioning to
        // copy, it is requested only where the result table already exists and its key passes the
        // check against the input's columns; otherwise the input's key is read and used.
        if (!manager.supportsPartitioning()) {
          partitioning = 0;
        } else if (!inputManager.supportsPartitioning() || !input.isPartitioned) {
          partitioning = resultExists() && inputTable->outPartKeyInInputTable(inputTable->ivColumns) ? 1 : 0;
        } else {
          rc = inputManager.getPartitioningKey(input, key, 0);
          partitioning = 1;
        }
        // Holds back creation when the partitioning key could not be read.
        if (rc >= 0)
          rc = manager.createTable(info, definitions, key, ts, outputOption, partitioning, VEKString(), commit);
      }
    }
  } else {
    // Stands in for a null list of field names, so that the key check always gets an array.
    VEKArray<char*> none(nullptr, 2);
    int partitioning =
        resultExists() && outPartKeyInFieldNames(inputFieldNames != nullptr ? inputFieldNames : &none) ? 1 : 0;
    rc = manager.createTable(info, ivColumns, outputOption, partitioning, VEKString(), commit);
  }
  // This code replaces the one from creation, so a failure here makes the method return 0 although
  // the table has been created.
  if (rc >= 0 && manager.supportsActivateNli())
    rc = manager.activateNotLoggedInitially(info);
  trace("End VEKORXTableDescr::createTablePDb, returncode: " + std::to_string(rc));
  return rc >= 0 ? 1 : 0;
}

// In the same database one alterTable call works from the input table's name; otherwise the index
// definitions are fetched and created one by one. The result drops to 0 if a step fails, without
// undoing indexes already made.
int VEKORXTableDescrCS::createIndexPDb(VEKORXTableDescrCS* inputTable) {
  trace("VEKORXTableDescr::createIndexPDb begin.");
  if (ivPDbManager == nullptr)
    return 0;
  VEKPDbManager& manager = *ivPDbManager;
  int result = 1;
  VEKPDbTableInfo info = newTableInfo();
  short rc = 0;
  if (inputTable != nullptr && sameDatabase(inputTable)) {
    if (manager.queryTable(rc, info, textOf(ivTable), textOf(ivSchema), 0) &&
        manager.alterTable(info, columnNames(ivColumns), textOf(inputTable->ivSchema), textOf(inputTable->ivTable),
                           ivAppend == 1 ? 2 : 1, manager.avoidCommits() ? 0 : 1) != 0)
      result = 0;
  } else {
    std::vector<VEKPDbIndexDef> present;
    // Indexes are added only to a table that has none, so appending to an indexed table does not
    // create them a second time.
    if (manager.queryTable(rc, info, textOf(ivTable), textOf(ivSchema), 0) &&
        manager.getIndexes(present, info.name, info.schema, 0) >= 0 && present.empty()) {
      std::vector<VEKPDbIndexDef> indexes;
      // Without an input table the definitions saved in ivSavedIndexes are used; otherwise they
      // are read from the input table through its own manager.
      if (inputTable == nullptr)
        indexes = ivSavedIndexes;
      else if (inputTable->ivPDbManager != nullptr)
        inputTable->ivPDbManager->getIndexes(indexes, textOf(inputTable->ivTable), textOf(inputTable->ivSchema), 0);
      std::vector<VEKString> nameCache;
      for (VEKPDbIndexDef& index : indexes) {
        if (manager.createIndex(info, index, nameCache) >= 0)
          continue;
        // One index that cannot be made does not keep the others from being made.
        VEKMsg::ignorePreviousError();
        // Severity 1, unlike the -2 of the column checks, because the loop goes on; the caller
        // learns of the failure from the result.
        raiseDacc(1, kMsgIndexFailed, index.name, info.schema, info.name);
        result = 0;
      }
    }
  }
  trace("VEKORXTableDescr::createIndexPDb end ");
  return result;
}

// Tests in turn that the table has enough columns, that each described column is present, and that
// each extra column accepts nulls. The first violation is reported and ends the check.
int VEKORXTableDescrCS::checkTableColumns() {
  if (ivPDbManager == nullptr)
    return 0;
  std::vector<VEKPDbColumnDef> existing;
  if (ivPDbManager->getColumnDefs(existing, textOf(ivTable), textOf(ivSchema), 0) < 0)
    return 0;
  const VEKString schema = textOf(ivSchema);
  const VEKString table = textOf(ivTable);
  const std::vector<VEKString> described = columnNames(ivColumns);
  if (existing.size() < described.size()) {
    raiseDacc(-2, kMsgFewerColumns, schema, table);
    return 0;
  }
  std::vector<VEKString> present;
  for (const VEKPDbColumnDef& def : existing)
    present.push_back(def.name);
  // vekFindString returns the end of the range when a name is absent, so equality with the end
  // means not found.
  for (const VEKString& name : described)
    if (vekFindString(present.data(), present.data() + present.size(), name) == present.data() + present.size()) {
      raiseDacc(-2, kMsgCreationColumnMissing, name, schema, table);
      return 0;
    }
  // Appended rows supply no value for a column that is not described. With described columns A and
  // B and a table of A, B and C, a nullable C passes and a C that refuses nulls is rejected.
  for (const VEKPDbColumnDef& def : existing)
    if (!def.nullable &&
        vekFindString(described.data(), described.data() + described.size(), def.name) ==
            described.data() + described.size()) {
      raiseDacc(-2, kMsgExtraNotNull, def.name, schema, table);
      return 0;
    }
  return 1;
}
