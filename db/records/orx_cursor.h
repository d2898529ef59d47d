// The database input cursor: the record source over one ORX table or view. VEKORXBaseCursor reads
// the database-table block of a parameter file and turns column descriptions into mining fields;
// VEKORXDataCursorCS owns the connection use, the statement and a row-set buffer of 100,000 bytes
// that one SQLExtendedFetch fills row-wise. Categorical values point into that buffer (valid until
// the next fetch); nothing is copied per row.
#pragma once

#include <iosfwd>
#include <memory>
#include <vector>

#include "fields/categorical_field.h"
#include "fields/numeric_field.h"
#include "db/database_descr_cs.h"
#include "db/records/data_source_input.h"
#include "db/table_descr.h"

//! The description of a field bound to a table column; the column stays the table description's.
//! The cursor hands each decoded value to the field through computeValue.
class VEKORXFieldDescr : public VEKFieldDescr {
public:
  //! Width = the column's buffer length, local.
  explicit VEKORXFieldDescr(const VEKORXColumnDescr* column);

  long getDescrKind() const override { return 1; }
  const char* getColumnName() const override { return ivColumn->ivName.c_str(); }
  const char* getColumnTypeName() const override { return ivColumn->ivTypeName.c_str(); }
  short getCType() const override { return ivColumn->ivCType; }
  short getSqlType() const override { return ivColumn->ivSqlType; }
  long getColumnLength() const override { return ivColumn->ivLength; }
  short getColumnScale() const override { return ivColumn->ivScale; }
  char getNullable() const override { return ivColumn->ivNullable; }
  const char* getDistinctTypeSchema() const override { return ivColumn->ivDistinctSchema.c_str(); }
  const char* getDistinctTypeName() const override { return ivColumn->ivDistinctType.c_str(); }
  //! The value the cursor decoded last (a double for numeric fields, a text for categorical
  //! ones); 1 present, 0 missing.
  int computeValue(void* value, long event) override;

  //! The column described.
  const VEKORXColumnDescr* getColumn() const { return ivColumn; }
  //! Sets the value handed out next.
  void setDecoded(double real, const char* text, int present) {
    ivReal = real;
    ivText = text;
    ivPresent = present;
  }

private:
  const VEKORXColumnDescr* ivColumn;
  double ivReal = 0;
  const char* ivText = nullptr;
  int ivPresent = 0;
};

//! The start of a table block: optional "schema" and its token, "table" and a line with the table
//! name; without a schema the current user's. 0, or -2 (message 2001 for a missing "table").
short vekReadSchemaAndTable(std::istream& in, VEKORXTableDescrCS* descr);

class VEKORXBaseCursor : public VEKDataSourceInput {
public:
  //! Deletes the fields the cursor made (fields added by callers stay theirs).
  ~VEKORXBaseCursor() override;

  InputType getInputType() const override { return VEK_IT_DATABASE; }
  //! open(0).
  short open() override { return open(0); }
  //! Record number 0, event 0, the bound-field lists rebuilt, then open2(); the argument is not used.
  short open(int);
  //! The number of records a pass delivers: counted once (within the record limit); -1 on failure.
  long getInputSize() override;
  //! "schema.table", the table alone without schema, "" without table description.
  VEKString getLocator() const;

  //! Counts the records into ivInputSize; 1 success, 0 failure.
  virtual int setInputSize() = 0;
  //! The table description, or null.
  virtual VEKORXTableDescrCS* getTableDescr() const = 0;
  //! Appends the partitioning-key columns that names lacks; 1.
  virtual int appendPartitioningKey(VEKArray<char*>* names) = 0;

  //! The table part of the block: optional "schema" name, "table" and a line with the table name,
  //! checked against the catalog. 0 or -2.
  short readTable(std::istream& in, VEKORXTableDescrCS* descr);
  //! The clause part: optional "whereClause n" and "orderClause n" with n lines each, then
  //! "endofORXsettings". *where and *order are new[] texts or null. 0 or -2.
  short readWhereClause(std::istream& in, char** where, char** order);
  //! The column part: "allcolumns", or "numberOfColumns n" with n column entries; then the
  //! partitioning-key columns the list lacks. 0 or -2.
  short readColumnDescr(std::istream& in, VEKORXTableDescrCS* descr, char* dbName, char* release);
  //! n lines, each followed by one blank, into a new[] text; 1, or 0 when the input ended.
  int readLines(std::istream& in, char** text, long n);
  //! Makes the field of one column by its kind; 1 when a field was made.
  int setFieldDescription(const VEKORXColumnDescr* column);
  //! The same with the fields' stream constructors, which read the field's text description; rc is
  //! their status.
  int setFieldDescription(short& rc, std::istream& in, const VEKORXColumnDescr* column, VEK_Cardinality cardinality);

  //! Rows fetched since the open, rejected rows included.
  long getRowsFetched() const { return ivRowsFetched; }
  //! Rows fetched but not delivered because their values could not be converted.
  long getRowsRejected() const { return ivRowsRejected; }

protected:
  //! A closed cursor of base table type 2 (database).
  explicit VEKORXBaseCursor(VEK_CursorType type = VEK_CT_1);
  //! Collects the fields that are bound to columns (computed fields never are), numeric first.
  void initFieldsShortcuts();
  //! Adds a field the cursor made and owns.
  void adoptField(VEKField* field);

  long ivInputSize = -1;
  long ivRowsFetched = 0;
  long ivRowsRejected = 0;
  std::vector<VEKNumericField*> ivNumericShortcuts;
  std::vector<VEKCategoricalField*> ivCategoricalShortcuts;

private:
  std::vector<std::unique_ptr<VEKField>> ivOwnedFields;
};

class VEKORXDataCursorCS : public VEKORXBaseCursor {
public:
  //! An empty cursor: no connection, no table, no fields.
  VEKORXDataCursorCS();
  //! From a parameter stream: the connection block, then the database-table block. rc 0, or the
  //! failing step's status. The cursor keeps the descriptor made for it and releases it when it
  //! is destroyed.
  VEKORXDataCursorCS(short& rc, std::istream& in, char* name, VEK_CursorType type);
  //! From names: the columns (all when columns is null) of schema.table (schema empty: the current
  //! user) with the kinds given. db stays the caller's.
  VEKORXDataCursorCS(short& rc, VEKString& name, const VEKORXDatabaseDescrCS* db, VEKString& schema,
                     VEKString& table, VEKArray<VEKString>* columns, VEKArray<VEK_FieldType>* kinds,
                     VEK_CursorType type);
  //! Closes the statement; the connection use of an open cursor is ended with it.
  ~VEKORXDataCursorCS() override;
  VEKORXDataCursorCS(const VEKORXDataCursorCS&) = delete;
  VEKORXDataCursorCS& operator=(const VEKORXDataCursorCS&) = delete;

  //! The WHERE condition (without the keyword) of the next open; null clears it. 0, or -2
  //! (message 2362, the clause kept) for a text with a statement separator or a comment.
  short setWhereClause(const char* where);
  //! The ORDER BY clause of the next open; null clears it. 0, or -2 as for the WHERE condition.
  short setOrderByClause(const char* order);
  //! The WHERE condition, or null.
  const char* getWhereClause() const { return ivWhereClause.get(); }
  //! The ORDER BY clause, or null.
  const char* getOrderClause() const { return ivOrderClause.get(); }

  VEKORXTableDescrCS* getTableDescr() const override { return ivTableDescr.get(); }
  int appendPartitioningKey(VEKArray<char*>* names) override;
  VEK_State getState() const override { return ivState; }
  int setInputSize() override;
  //! Bytes per row in the row-set buffer.
  long getRowLength() const { return ivRowLength; }
  //! Rows one fetch delivers at most (1 for a release-1 server).
  unsigned long getRowSetSize() const { return ivRowSetSize; }
  //! Rows the last fetch delivered.
  unsigned long getRowsInSet() const { return ivRowsInSet; }
  //! Fetch calls since the last open.
  long getFetchCount() const { return ivFetchCount; }

protected:
  short open2() override;
  int skipRecord2(long n) override;
  int getNextRecord2() override;
  short rewind2() override;
  void close2() override;

private:
  struct Slot;
  int connect();
  int DbOpenCursor(char* select);
  int DbFetchRecords();
  void DbCloseCursor();
  int bindSlots(long& rowLength);
  int failStatement(const char* step);
  void decodeRow(const char* row);
  int rowSetsSupported() const;
  int readPartitioningKeyColumns();
  void trace(const char* text) const;

  VEKORXDatabaseDescrCS* ivDbDescr = nullptr;
  int ivOwnsDbDescr = 0; // the descriptor was made for this cursor from its parameter stream
  bool ivOpenHoldsConnection = false; // open2 counted a connection of ivDbDescr that close2 ends
  std::unique_ptr<VEKORXTableDescrCS> ivTableDescr;
  std::unique_ptr<char[]> ivWhereClause;
  std::unique_ptr<char[]> ivOrderClause;
  SQLHSTMT ivHstmt = nullptr;
  std::unique_ptr<char[]> ivRowBuffer;
  unsigned long ivRowBufferSize = 100000;
  std::unique_ptr<SQLUSMALLINT[]> ivRowStatus;
  short ivRowLength = 0;
  unsigned long ivRowSetSize = 1;
  bool ivRowSets = false; // the open statement fetches row sets (the server's release allows them)
  unsigned long ivRowsInSet = 0;
  long ivRowIndex = -1;
  long ivFetchCount = 0;
  std::vector<Slot> ivSlots;
};
