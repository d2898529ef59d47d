// The edition manager base: what one edition of the ORX database calls its catalog, which SQL
// features it has, and how tables, columns, indexes, table spaces, node groups and partitioning
// keys are read from its catalog. The base runs every lookup; an edition only builds the statement
// texts ("sql4" operations) and states its capabilities in its constructor. Names and values reach
// SQL only as delimited identifiers (vekQuoteIdentifier) or as literals (quoteLiteral).
#pragma once

#include <vector>

#include "fields/field.h"
#include "common/string.h"
#include "db/pdb_records.h"
#include "platform/orx/sqlcli.h"

template <class T> class VEKArray;
class VEKORXColumnDescr;

//! Turns a call-level-interface return code into a status (0 or -2) and raises the statement's
//! (or connection's) first diagnostic as message 2303, or 4793 to 4796 (component 2).
short vekCheckCliResult(SQLHENV henv, SQLHDBC hdbc, SQLRETURN rc, SQLHSTMT hstmt);
//! The column type index of a call-level-interface SQL type code; *isBitData (may be null) is 1
//! for the byte-string codes -2, -3 and -4.
int vekSqlTypeToTypeIndex(short sqlType, int* isBitData);
//! Position of the first element of [first, last) equal to text, or last.
const VEKString* vekFindString(const VEKString* first, const VEKString* last, const VEKString& text);

class VEKPDbManager {
public:
  //! Stores the handles (not owned) and sets the default capabilities.
  VEKPDbManager(SQLHENV henv, SQLHDBC hdbc);
  //! Traces the destruction; editions own nothing of their own.
  virtual ~VEKPDbManager();
  VEKPDbManager(const VEKPDbManager&) = delete;
  VEKPDbManager& operator=(const VEKPDbManager&) = delete;

  // ---- virtual operations (slot order) -----------------------------------------------------
  //! 0: the partitioning key of a partitioned table into key (columns in key order).
  virtual short getPartitioningKey(const VEKPDbTableInfo& tbl, VEKPDbIndexDef& key, int commit) = 0;
  //! 1: 1 when the key's partitions fit the table space's (the base accepts every key).
  virtual int checkPartCount(const VEKPDbIndexDef& key, const VEKPDbTableSpaceInfo& ts);
  //! 2: DROP VIEW or DROP TABLE of tbl (message 4810 for any other type).
  virtual short dropTableView(const VEKPDbTableInfo& tbl, int commit);
  //! 3: the WHERE (or AND) clause that restricts reader partIndex of partCount to its part.
  virtual short getParallelWhereClause(const VEKPDbTableInfo& tbl, const VEKString& column,
                                       const VEKString& currentWhere, int partCount, int partIndex,
                                       VEKString& clause);
  //! 4: " PARTITIONING KEY(...)" of the key's columns; "" without columns.
  virtual short getPKeyString(const VEKPDbIndexDef& key, VEKString& text);
  //! 5: the SELECT expression that reads a column for a mining field of fieldType.
  virtual VEKString getColumnExpression(const VEKString& name, VEK_FieldType fieldType, short sqlType);
  //! 6: a typed SQL constant of value (DATE('...'), ...).
  virtual VEKString getTypedLiteral(const VEKString& value, int typeIndex);
  //! 7: an SQL literal: trailing blanks removed, quotes doubled, quoted unless numeric.
  virtual VEKString quoteLiteral(const VEKString& text, int typeIndex);
  //! 8: class name, " debug Info: \n" and the capabilities.
  virtual VEKString getDebugInfo() = 0;
  //! 9: the edition's SQL name of a type index; "" when it has none.
  virtual VEKString getTypeName(int typeIndex) = 0;
  //! 10: the type index of an SQL descriptor type code (length: the column's length in bytes).
  virtual int getTypeIndexFromCode(int code, int length) = 0;
  //! 11: the type index of an SQL type name (the second argument is ignored; callers pass -1).
  virtual int getTypeIndex(const VEKString& name, int unused) = 0;
  //! 12: a copy of text sharing its bytes.
  virtual VEKString copyString(const VEKString& text);
  //! 13: the one-character setting.
  virtual char getCharSetting();
  //! 14: the schema of the catalog views ("SYSZEL").
  virtual VEKString getCatalogSchema();
  //! 15: the statement that finds a table's type and placement; ncols its result columns.
  virtual short sql4QueryTable(const VEKPDbTableInfo& tbl, VEKString& sql, int& ncols) = 0;
  //! 16: completes the partitioning fields of a table that queryTable found.
  virtual short updatePartitionInfo(VEKPDbTableInfo& tbl);
  //! 17: the statement that lists a table's column names in column order.
  virtual short sql4ColumnNames(const VEKString& schema, const VEKString& table, VEKString& sql,
                                int& ncols);
  //! 18: the statement that reads column definitions (one column when column is not "").
  virtual short sql4ColumnDefs(const VEKString& schema, const VEKString& table, const VEKString& column,
                               VEKString& sql, int& ncols) = 0;
  //! 19: the statement that lists the index names of a schema.
  virtual short sql4IndexNames(const VEKString& schema, VEKString& sql, int& ncols);
  //! 20: the statement that reads a table's indexes.
  virtual short sql4Indexes(const VEKString& schema, const VEKString& table, VEKString& sql, int& ncols) = 0;
  //! 21: the statement that reads an index's partitions (refused by the base).
  virtual short sql4IndexPart(const VEKString& creator, const VEKString& index, VEKString& sql, int& ncols);
  //! 22: the statement that finds a table space.
  virtual short sql4QueryTableSpace(const VEKPDbTableSpaceInfo& ts, VEKString& sql, int& ncols) = 0;
  //! 23: the statement that reads a table space's partitions (refused by the base).
  virtual short sql4TableSpacePart(const VEKString& database, const VEKString& ts, VEKString& sql,
                                   int& ncols);
  //! 24: the statement that reads a table's node group (refused by the base).
  virtual short sql4NGName(const VEKPDbTableInfo& tbl, VEKString& sql, int& ncols);
  //! 25: the statement that lists the nodes of a node group (refused by the base).
  virtual short sql4Nodes(const VEKString& ngName, VEKString& sql, int& ncols);
  //! 26: the statement that reads a table's partitioning-key columns (refused by the base).
  virtual short sql4PartitioningKey(const VEKString& schema, const VEKString& table, VEKString& sql,
                                    int& ncols);
  //! 27: 1 when the table space was created implicitly (the base: 0).
  virtual int isImplicitTableSpace(const VEKString& database, const VEKString& ts);
  //! 28: checks the new table's table space before CREATE TABLE; fills tsOut.
  virtual short checkTableSpace(VEKPDbTableInfo& newTable, int partitioningOption,
                                const VEKPDbTableSpaceInfo& basedOnTs, const VEKPDbTableInfo& basedOn,
                                VEKPDbTableSpaceInfo& tsOut);
  //! 29: decides whether a partitioned new table without a taken-over key keeps default partitioning.
  virtual short checkPartDefault(VEKPDbTableInfo& newTable, int kind, const VEKPDbTableSpaceInfo& ts);
  //! 30: drops the existing output before it is created again.
  virtual short internalDropTableView(const VEKPDbTableInfo& newTable, int kind,
                                      const VEKPDbTableInfo& existing, const VEKPDbTableSpaceInfo& ts);
  //! 31: lets the new table inherit the placement of the table it is based on (base: nothing).
  virtual short inheritPlacement(VEKPDbTableInfo& newTable, const VEKPDbTableInfo& basedOn);
  //! 32: appends the edition's placement clauses to a CREATE TABLE statement.
  virtual short addCreateTableInfo(VEKString& statement, const VEKPDbTableInfo& tbl,
                                   const VEKPDbIndexDef& key, int partitioningOption) = 0;
  //! 33: gives a new partitioned table its partitioning key after CREATE TABLE.
  virtual short createPartitioningKey(const VEKPDbTableInfo& tbl, const VEKPDbIndexDef& key,
                                      int keyIsNew) = 0;
  //! 34: appends the edition's index clauses to a CREATE INDEX statement (base: nothing).
  virtual short addCreateIndexInfo(const VEKPDbTableInfo& tbl, const VEKPDbIndexDef& index,
                                   VEKString& statement);
  //! 35: creates a table space.
  virtual short createTableSpace(const VEKPDbTableSpaceInfo& ts) = 0;
  //! 36: the statement that gives quotedTable its primary key of columns.
  virtual VEKString getAddPrimaryKeyStatement(const VEKString& quotedTable,
                                              const std::vector<VEKPDbKeyColumn>& columns) = 0;
  //! 37: the primary-key clause of ALTER TABLE.
  virtual VEKString getPrimaryKeyClause() = 0;

  // ---- lookups ------------------------------------------------------------------------------
  //! The connection's user name upper-cased, read once and kept.
  short getCurrentUser(VEKString& user);
  //! Looks a table or view up; 1 when it exists (rc: status; info: what the catalog says).
  int queryTable(short& rc, VEKPDbTableInfo& info, const VEKString& name, const VEKString& schema,
                 int commit);
  //! 1 when the table or view exists.
  int queryTable(short& rc, const VEKString& name, const VEKString& schema, int commit);
  //! The definition of one column (4773 when the table lacks it, 4792 without the table).
  short getColumnDef(VEKPDbColumnDef& out, const VEKString& column, const VEKString& table,
                     const VEKString& schema, int commit);
  //! The definitions of all columns in column order (4792 when there are none).
  short getColumnDefs(std::vector<VEKPDbColumnDef>& defs, const VEKString& table, const VEKString& schema,
                      int commit);
  //! The indexes of a table in catalog order.
  short getIndexes(std::vector<VEKPDbIndexDef>& indexes, const VEKString& table, const VEKString& schema,
                   int commit);
  //! The names of all indexes of a schema.
  short getIndexNames(std::vector<VEKString>& names, const VEKString& schema, int commit);
  //! The primary key, else the first unique index, of a table; 1 when one was found.
  int queryCandidateKey(short& rc, VEKPDbIndexDef& out, const VEKString& table, const VEKString& schema,
                        int commit);
  //! Reads the table's node group into tbl.ngName (an empty schema becomes the current user).
  short getNGName(VEKPDbTableInfo& tbl, int commit);
  //! The nodes of a node group, ordered by node number.
  short getNodes(const VEKString& ngName, std::vector<VEKPDbNode>& nodes, int commit);
  //! 1 when the table is partitioned and every key column is one of columnNames (key: the key).
  int isPartitioningKeyOK(const VEKPDbTableInfo& tbl, const std::vector<VEKString>& columnNames,
                          VEKPDbIndexDef& key, int commit);
  //! Looks a table space up; 1 when it exists.
  int queryTableSpace(short& rc, VEKPDbTableSpaceInfo& ts, const VEKString& name, const VEKString& database,
                      int commit);
  //! name + "_" + n (cut so that it stays within max(length, 18)) for the first n not in names.
  VEKString& createUniqueName(std::vector<VEKString> names, VEKString& name);
  //! The capability dump of every edition but the serial version 1 manager.
  VEKString getBaseDebugInfo();
  //! The type index of a call-level-interface SQL type code.
  int getTypeIndexFromSqlType(short sqlType);
  //! ALTER TABLE ... ACTIVATE NOT LOGGED INITIALLY on a new table (editions that support it).
  short activateNotLoggedInitially(const VEKPDbTableInfo& tbl);
  //! The definition of one column from catalog values (type kind 'T': a distinct type).
  short buildColumnDef(VEKPDbColumnDef& out, const VEKString& name, const VEKString& sourceTypeName,
                       int length, int scale, char nulls, char bitDataMarker, char typeKind,
                       const VEKString& udtSchema, const VEKString& typeName);
  //! Splits a catalog column list ("+A-B") of colCount columns into index's key columns; 1 (warning
  //! 4797) when the signs do not match the count, -2 (4772) for an entry without a sign.
  short processIndexColNames(const VEKString& colNames, int colCount, const VEKString& tableName,
                             VEKPDbIndexDef& index);
  //! As above; columns after the first uniqueColCount (unless -1) are include columns ("INC").
  short processIndexColNames(const VEKString& colNames, int colCount, int uniqueColCount,
                             const VEKString& tableName, VEKPDbIndexDef& index);

  // ---- table and index creation (pdb_create.cpp) ------------------------------------------------
  //! Creates newTable with the given column definitions; its partitioning follows the existing
  //! table basedOnSchema.basedOnName, whose indexes are copied when appending (output option 2).
  short createTable(VEKPDbTableInfo& newTable, const std::vector<VEKPDbColumnDef>& columns,
                    const VEKString& basedOnSchema, const VEKString& basedOnName, int outputOption,
                    int partitioningOption, const VEKString& remark, int commit);
  //! Creates newTable placed like the given table space, partitioned by key when every key
  //! column is one of the new columns.
  short createTable(VEKPDbTableInfo& newTable, const std::vector<VEKPDbColumnDef>& columns,
                    const VEKPDbIndexDef& key, const VEKPDbTableSpaceInfo& basedOnTableSpace, int outputOption,
                    int partitioningOption, const VEKString& remark, int commit);
  //! Creates newTable from column descriptions (converted with asColumnInfo).
  short createTable(VEKPDbTableInfo& newTable, VEKArray<VEKORXColumnDescr*>* columns, int outputOption,
                    int partitioningOption, const VEKString& remark, int commit);
  //! Copies the indexes of basedOnSchema.basedOnName to newTable (only those whose columns are all
  //! in newColumnNames when that is not empty); mode 2 copies nothing. Warning 2321 on a failure.
  short alterTable(VEKPDbTableInfo& newTable, const std::vector<VEKString>& newColumnNames,
                   const VEKString& basedOnSchema, const VEKString& basedOnName, int mode, int commit);
  //! Creates index on table, renamed when its name is taken in the schema (indexNames: name cache).
  short createIndex(const VEKPDbTableInfo& table, VEKPDbIndexDef& index, std::vector<VEKString>& indexNames);
  //! Decides what happens to an output table that may exist: create = 0 to append to an existing
  //! table; 4771 (option 0, exists), 4788 (append to a view), 4708 (neither table nor append).
  short checkOutputOption(int outputOption, VEKPDbTableInfo& newTable, int& create, int& exists,
                          VEKPDbTableInfo& existing, VEKString& qualifiedName);
  //! Reuses the existing output table's partitioning key (kind 1) when it still fits; 0.
  short checkPartExisting(int& kind, VEKPDbIndexDef& key, const VEKPDbTableInfo& newTable, int exists,
                          const VEKPDbTableInfo& existing, const std::vector<VEKString>& newColumnNames,
                          const VEKPDbTableSpaceInfo& tableSpace);
  //! Runs CREATE TABLE, then COMMENT ON TABLE when remark is not empty; no commit.
  short executeCreateTable(const VEKString& statement, const VEKString& qualifiedName, const VEKString& remark);
  //! CREATE INDEX (mode 1: plain, no UNIQUE and no primary key) and the primary key; no commit.
  short internalCreateIndex(const VEKPDbTableInfo& table, VEKPDbIndexDef& index, int mode,
                            std::vector<VEKString>& indexNames);
  //! The column definition of a column description (4799 when its type has no type index).
  short asColumnInfo(VEKPDbColumnDef& out, const VEKORXColumnDescr& column);

  // ---- catalog query routines ---------------------------------------------------------------
  //! Allocates a statement handle on the connection.
  short allocStatement(SQLHSTMT* hstmt);
  //! Drops a statement handle.
  short freeStatement(SQLHSTMT hstmt);
  //! Commits the connection's unit of work.
  short doCommit();
  //! Rolls the connection's unit of work back.
  short doRollback();
  //! Runs one statement without result rows; a failure rolls back.
  short executeSql(const VEKString& sql, int commit);
  //! Reads the connection's user name into currentUser (upper-cased).
  short updateCurrentUser();
  //! Runs a table query (sql4QueryTable) and fills info; 1 when a row was found.
  int queryTable(short& rc, VEKPDbTableInfo& info, int commit, const VEKString& sql, int columns);
  //! Runs a column query (sql4ColumnDefs); with wantedNames, only those, in that order.
  short getColumnDefsUsingQuery(std::vector<VEKPDbColumnDef>& defs, int commit, const VEKString& sql,
                                int columns, const std::vector<VEKString>& wantedNames);
  //! Reads indexes in the one-row-per-index form of server release 5.2 and later.
  short getIndexesUsingQuery_GEV52(std::vector<VEKPDbIndexDef>& indexes, const VEKString& tableName, int commit,
                                   const VEKString& sql, int columns);
  //! Reads indexes in the older forms (one row per index, or one row per key column).
  short getIndexesUsingQuery(std::vector<VEKPDbIndexDef>& indexes, const VEKString& tableName, int commit,
                             const VEKString& sql, int columns);
  //! One name per row from column 1, blanks removed.
  short getNamesUsingQuery(std::vector<VEKString>& names, int commit, const VEKString& sql);
  //! Runs a table-space query and reads its partitions; 1 when the table space was found.
  int queryTableSpaceUsingQuery(short& rc, VEKPDbTableSpaceInfo& info, int commit, const VEKString& sql,
                                int columns);
  //! Reads the node group of the first row into info.ngName (4796 without a row).
  short getNGNameUsingQuery(VEKPDbTableInfo& info, int commit, const VEKString& sql);
  //! Reads nodes (number, and the name when columns >= 2); an empty list is an error (4796).
  short getNodesUsingQuery(std::vector<VEKPDbNode>& nodes, int commit, const VEKString& sql, int columns);
  //! Reads key columns; 0 with key.isPartitionedCluster 1, or 1 when the key has no column.
  short getPartitioningKeyUsingQuery(VEKPDbIndexDef& key, int commit, const VEKString& sql);
  //! The names of all columns of a table in catalog order.
  short getColumnNames(std::vector<VEKString>& names, const VEKString& table, const VEKString& schema,
                       int commit);
  //! Describes the result columns of a query without running it.
  short getResultColumnDefs(std::vector<VEKPDbColumnDef>& defs, const VEKString& sql, int commit);

  // ---- capabilities (fixed by the edition's constructor) -----------------------------------
  int supportsNli() const { return ivSupportsNli; }                     //!< NOT LOGGED INITIALLY
  int supportsActivateNli() const { return ivSupportsActivateNli; }     //!< ACTIVATE NOT LOGGED INITIALLY
  int supportsFullselectInsert() const { return ivSupportsFullselectInsert; } //!< INSERT ... fullselect
  int isCliServerEdition() const { return ivIsCliServerEdition; }       //!< client-server edition
  int supportsRand() const { return ivSupportsRand; }                   //!< RAND function
  int supportsLcaseUcase() const { return ivSupportsLcaseUcase; }       //!< LCASE and UCASE
  int supportsTablespaces() const { return ivSupportsTablespaces; }     //!< named table spaces
  int supportsDatabases() const { return ivSupportsDatabases; }         //!< named databases
  int supportsPartitioning() const { return ivSupportsPartitioning; }   //!< partitioned tables
  int supportsNodeGroups() const { return ivSupportsNodeGroups; }       //!< node groups and nodes
  int supportsUdts() const { return ivSupportsUdts; }                   //!< user-defined type names
  int supportsPartDefault() const { return ivSupportsPartDefault; }     //!< default partitioning
  int commitOnDrop() const { return ivCommitOnDrop; }                   //!< commit of the output's DROP
  int isHostEdition() const { return ivIsHostEdition; }                 //!< host edition
  int avoidCommits() const { return ivAvoidCommits; }                   //!< the platform avoids commits
  int avoidRollbacks() const { return ivAvoidRollbacks; }               //!< ... and rollbacks
  int isUnifiedServerEdition() const { return ivIsUnifiedServerEdition; } //!< unified server edition
  int isFederatedGateway() const { return ivIsFederatedGateway; }       //!< missing table space tolerated
  int useIndexQueryV52() const { return ivUseIndexQueryV52; }           //!< index query of release 5.2
  int supportsEscapeChars() const { return ivSupportsEscapeChars; }     //!< escape characters
  unsigned getMaxColumnNameLen() const { return ivMaxColumnNameLen; }   //!< longest column name

protected:
  //! Raises message 4799 with className + text (component 2); -2 without a message instance.
  static short refuse(const char* className, const char* text);
  //! Raises message number (severity -2, component 2) with up to three texts; -2 without instance.
  static short raise(long number, const char* a1 = nullptr, const char* a2 = nullptr,
                     const char* a3 = nullptr);
  //! Trace line (message 4891, level 1, component 2) of className's operation.
  static void trace(const char* className, const char* operation, const VEKString& text);
  //! The same for a fixed text; never throws (destructors trace with it), a line that cannot be
  //! made for lack of memory is left out.
  static void trace(const char* className, const char* operation, const char* text) noexcept;
  //! The trace line "Return code = rc" of className's operation; returns rc.
  static short traceReturn(const char* className, const char* operation, short rc);
  //! The delimited schema-qualified name: "SCHEMA"."NAME", or "NAME" without a schema.
  static VEKString qualifiedName(const VEKString& schema, const VEKString& name);
  //! schema, or the current user when it is empty (rc: the lookup's status).
  short defaultSchema(const VEKString& schema, VEKString& out);
  //! quoteLiteral(text, 0): a name as a catalog literal.
  VEKString lit(const VEKString& text) { return quoteLiteral(text, 0); }
  //! "(length)" of the types with a length, "(precision, scale)" of DECIMAL, else "".
  static VEKString sizeClause(int typeIndex, long length, long scale);
  //! Stores a built statement and its column count, traces it after label; 0.
  static short builtStatement(const char* className, const char* operation, const char* label,
                              const VEKString& text, int count, VEKString& sql, int& ncols);

  SQLHENV ivHenv;                     //!< environment handle of the connection (not owned)
  SQLHDBC ivHdbc;                     //!< connection handle; every statement is allocated on it
  int ivSupportsTablespaces = 0;      //!< tables are placed in named table spaces
  int ivSupportsDatabases = 0;        //!< tables are placed in a named database as well
  int ivSupportsPartitioning = 0;     //!< tables can be partitioned
  int ivSupportsNodeGroups = 0;       //!< table spaces belong to node groups
  int ivSupportsUdts = 0;             //!< column queries return user-defined type names
  int ivBitDataByZeroCodePage = 1;    //!< a character column with code page 0 is bit data
  int ivBitDataByCodePage65535 = 0;   //!< ... else one with code page 65535 (no edition sets it)
  int ivCommitOnDrop = 0;             //!< commit flag of internalDropTableView's DROP
  int ivIsHostEdition = 0;            //!< the host edition
  int ivSupportsNli = 0;              //!< CREATE TABLE may end with NOT LOGGED INITIALLY
  int ivSupportsActivateNli = 0;      //!< ACTIVATE NOT LOGGED INITIALLY after creation
  int ivSupportsRand = 0;             //!< the RAND function exists
  int ivSupportsLcaseUcase = 0;       //!< LCASE and UCASE exist
  int ivSupportsFullselectInsert = 0; //!< INSERT INTO ... fullselect exists
  int ivIsCliServerEdition = 0;       //!< an edition under the client-server bases
  int ivAvoidCommits = 0;             //!< the platform avoids commits
  int ivIsFederatedGateway = 0;       //!< a missing table space is only traced
  int ivUseIndexQueryV52 = 0;         //!< indexes are read in the form of release 5.2 and later
  unsigned ivMaxColumnNameLen = 18;   //!< longest column name the edition accepts
  int ivSupportsPartDefault = 0;      //!< a partitioned table may keep default partitioning
  int ivIsUnifiedServerEdition = 0;   //!< unified server edition
  int ivAvoidRollbacks = 0;           //!< the platform avoids rollbacks
  char ivCharSetting = '\0';          //!< the one-character setting
  int ivSupportsEscapeChars = 0;      //!< escape characters are supported
  VEKString ivCurrentUser;            //!< the connection's user, filled on first use

private:
  struct CreateRequest;
  //! The course that the three createTable forms share; request says how they differ.
  short createTableForm(VEKPDbTableInfo& newTable, const CreateRequest& request, int outputOption,
                        int partitioningOption, const VEKString& remark, int commit);
  //! Builds the edition's column statement and reads it (one column when column is not "").
  short readColumnDefs(std::vector<VEKPDbColumnDef>& defs, const VEKString& owner, const VEKString& table,
                       const VEKString& column, int commit);
  //! An empty statement and the base's refusal (4799) of a statement the edition cannot build.
  static short refusedStatement(const char* text, VEKString& sql, int& ncols);
  VEKPDbColumnDef buildResultColumnDef(const char* name, short sqlType, unsigned precision, short scale,
                                       short nullable, const char* typeName, const char* distinctType);
  short readIndexPartitions(VEKPDbIndexDef& index, const VEKString& creator);
  short readTableSpacePartitions(short& rc, VEKPDbTableSpaceInfo& info);
};
