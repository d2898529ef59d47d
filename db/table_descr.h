// The description of one ORX table or view on a connection: schema, table, columns read from the
// catalog (SYSZEL views), and the SELECT, COUNT, INSERT and DELETE texts built from them. Every
// identifier in a generated statement is delimited and every name in a catalog query is a literal
// with apostrophes doubled, so no name can change what a statement does. The where and order
// clauses are SQL fragments that callers build themselves; no outside text belongs in them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/array.h"
#include "common/database_descr.h"
#include "db/column_descr.h"
#include "db/pdb_records.h"

class VEKORXDatabaseDescrCS;
class VEKPDbManager;

class VEKORXTableDescrCS : public VEKORXTableDescr {
public:
  //! No connection, schema, table or columns.
  VEKORXTableDescrCS();
  //! Bound to connection (not owned), no schema, table or columns yet.
  explicit VEKORXTableDescrCS(VEKORXDatabaseDescrCS* connection);
  //! Taking ownership of schema and table (new[]; either may be null).
  VEKORXTableDescrCS(char* schema, char* table);
  //! Frees schema, table, table-space text, statement texts and every column.
  ~VEKORXTableDescrCS() override;
  VEKORXTableDescrCS(const VEKORXTableDescrCS&) = delete;
  VEKORXTableDescrCS& operator=(const VEKORXTableDescrCS&) = delete;

  //! Stores the schema (new[]; ownership passes) and frees the previous one.
  void setSchema(char* schema) override;
  //! Stores the table name (new[]; ownership passes) and frees the previous one.
  void setTable(char* table) override;
  //! The schema, or null.
  const char* getSchema() const override { return ivSchema; }
  //! The table name, or null.
  const char* getTable() const override { return ivTable; }
  //! The connection, or null.
  VEKORXDatabaseDescrCS* getConnection() const { return ivConnection; }
  //! Binds the description to a connection (not owned).
  void setConnection(VEKORXDatabaseDescrCS* connection) { ivConnection = connection; }
  //! The column list (owned by the description), or null before initColumns.
  VEKArray<VEKORXColumnDescr*>* getColumns() const { return ivColumns; }
  //! The edition manager of the connection (owned by the description), or null before
  //! initPDbManager.
  VEKPDbManager* getPDbManager() const { return ivPDbManager; }
  //! Replaces the edition manager by a new one for the connection's DBMS name and release; 1
  //! when one was created, else 0 (the description then has none).
  int initPDbManager(VEKORXDatabaseDescrCS* connection);
  //! The catalog type of the table ('T', 'V'), 0 before getTableInfo found it.
  char getTableType() const { return ivTableType; }

  //! Replaces the column list by an empty one with room for max(2, count), at most 1024 (it grows
  //! as columns are added); 1, or std::bad_alloc when out of memory.
  int initColumns(int count) override;
  //! Reads every column of the table from the catalog with its natural kind; columns of a type
  //! that cannot be fetched are left out (message 2307). 0 on failure or for a table without
  //! columns (message 2305).
  int addAllColumns();

  //! Without a schema, takes the connection's user id, else the server's user name (upper-cased).
  int getCurrentUser() override;
  //! exists = 1 when the catalog lists a column of the table, else 0; 0 when the catalog fails
  //! (exists is then 1).
  int tableExists(int& exists) override;
  //! count = number of the table's columns in the catalog.
  int getNumberOfColumns(int& count) override;
  //! count names (129-byte slots) in column order; message 2305 and 0 when there are fewer.
  int getAllColumnNames(char* names, int count) override;
  //! Appends the catalog definition of one column; message 2308 and 0 when it is not there.
  int addColumn(const char* column) override;
  //! found = 1 and the table type kept when the catalog lists the table, else found = 0.
  int getTableInfo(int& found);

  //! Type name of the last column in the list; "" without columns.
  const char* getLastColumnTypeName() const override;
  //! Length (full width) of the last column in the list; 0 without columns.
  long getLastColumnLength() const override;

  //! The SELECT text of the columns (numeric kinds first), built on the first call and kept;
  //! *out points to the kept text. 0 without a selectable column or without out.
  int buildSelectStmt(char** out, const char* where, const char* order);
  //! The SELECT COUNT(*) text, built on the first call and kept; *out points to the kept text.
  int buildCountStmt(char** out, const char* where);
  //! A new INSERT text with one parameter marker per column (caller frees with delete[]); 0
  //! without columns or without out.
  int buildInsertStmt(char** out);
  //! A new DELETE text (caller frees with delete[]); 0 without a column list or without statement.
  int buildDeleteStmt(char** statement, const char* condition) override;

  // ---- partitioning key (table_partitioning.cpp) ---------------------------------------------
  //! Fills the key record with the table's partitioning key through the manager; the record stays
  //! empty when the edition has no partitioning or the table is not partitioned. 0 without a
  //! manager or when the lookup failed.
  int determinePartitioningKey();
  //! The key record that determinePartitioningKey filled.
  const VEKPDbIndexDef& getPartitioningKey() const { return ivPartitioningKey; }
  //! Appends (as new[] copies) the key columns that names lacks, in key order; 1.
  int appendPartitioningKey(VEKArray<char*>* names);
  //! 1 when the table has a partitioning key and every key column is among columns.
  int outPartKeyInInputTable(VEKArray<VEKORXColumnDescr*>* columns);
  //! The same test against a list of names, without trace lines.
  int outPartKeyInFieldNames(VEKArray<char*>* names);
  //! 1 when a column's name equals name exactly.
  static int containsColumn(const VEKString& name, const VEKArray<VEKORXColumnDescr*>* columns);
  //! 1 when an entry equals name exactly.
  static int containsName(const VEKString& name, const VEKArray<char*>* names);

  // ---- result table (table_creation.cpp) --------------------------------------------------------
  //! The table space of the output-table block ("" for none).
  void setOutTableSpace(const VEKString& ts) { ivOutTableSpace = ts; }
  const VEKString& getOutTableSpace() const { return ivOutTableSpace; }
  //! The host-edition database of that table space ("" for none).
  void setOutDatabase(const VEKString& db) { ivOutDatabase = db; }
  const VEKString& getOutDatabase() const { return ivOutDatabase; }
  //! 1: records are appended to an existing table; 0: an existing table is replaced.
  void setAppend(int append) { ivAppend = append; }
  int getAppend() const { return ivAppend; }
  //! The indexes that the result table gets again after it replaced a table (createIndexPDb).
  std::vector<VEKPDbIndexDef>& getSavedIndexes() { return ivSavedIndexes; }
  //! Creates the described result table: based on inputTable (a table description of the
  //! records' source, or null) and its partitioning, else from the own columns, keeping the
  //! partitioning of a table it replaces when the input's field names (may be null) hold its key.
  //! 1 success, 0 failure.
  int createTablePDb(VEKArray<char*>* inputFieldNames, VEKORXTableDescrCS* inputTable);
  //! Gives the result table its indexes: those of inputTable, or the saved ones without it. 1 when
  //! every index was made; 0 (warning 2321 per failed index) otherwise.
  int createIndexPDb(VEKORXTableDescrCS* inputTable);
  //! Before appending: the table has every described column and its other columns are nullable
  //! (2323, 2325, 2326 otherwise). 1 success, 0 failure.
  int checkTableColumns();

private:
  int sameDatabase(const VEKORXTableDescrCS* other) const;
  int resultExists();
  VEKPDbTableInfo newTableInfo() const;
  int keyColumnsIn(const std::function<int(const VEKString&)>& contains, int traced);
  void freeColumns();
  int readCatalogColumns();
  void forgetCatalogColumns() { ivCatalogRead = false, ivCatalogColumns.clear(); }
  std::string qualifiedName() const;
  int releaseAtLeast(const char* release) const;

  VEKORXDatabaseDescrCS* ivConnection = nullptr;     // not owned
  char* ivSchema = nullptr;                          // schema (creator); null: the current user
  char* ivTable = nullptr;                           // table name
  char* ivTableSpaceText = nullptr;                  // 19 bytes, created empty by getTableInfo
  char ivTableType = 0;                              // 'T' table, 'V' view
  VEKArray<VEKORXColumnDescr*>* ivColumns = nullptr; // owned with its elements
  char* ivSelectStmt = nullptr;                      // built once
  char* ivCountStmt = nullptr;                       // built once
  VEKPDbManager* ivPDbManager = nullptr;             // owned; made by initPDbManager
  VEKPDbIndexDef ivPartitioningKey;                  // filled by determinePartitioningKey
  VEKString ivOutTableSpace;                         // output-table block: table space
  VEKString ivOutDatabase;                           // output-table block: host database
  int ivAppend = 0;                                  // output-table block: append flag
  std::vector<VEKPDbIndexDef> ivSavedIndexes;        // indexes of the table a result replaced

  // The catalog definition of every column of the table, read with one query by the first
  // addColumn after the table, the schema or the column list changed.
  struct CatalogColumn {
    std::string name, type, typeName, typeSchema;
    char nulls = 0;
    long length = 0;
    short scale = 0;
  };
  std::vector<CatalogColumn> ivCatalogColumns;
  bool ivCatalogRead = false;
};
