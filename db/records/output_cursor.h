// The record sinks: VEKOutputCursor takes a field list once and one record at a time; the database
// output cursor VEKORXOutputCursorCS creates (or checks) its result table through the edition
// manager, inserts the records in batches of column-wise parameter arrays bound once, commits
// every VEK_DB_COMMIT_COUNT rows when asked, and at close leaves a parameter file that reads the
// table back. The parameter file never holds a password.
#pragma once

#include <fstream>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "common/array.h"
#include "fields/field.h"
#include "db/database_descr_cs.h"
#include "db/table_descr.h"

class VEKDataSourceInput;

class VEKOutputCursor {
public:
  virtual ~VEKOutputCursor() = default;
  //! open2 when closed; otherwise message 2105 and its code.
  short open(long n);
  //! close2 when not closed; otherwise message 2106 and its code.
  short close();
  virtual short open2(long n) = 0;
  virtual short putRecord2() = 0;
  virtual short close2() = 0;
  //! Keeps a copy of the field list (the fields stay the caller's); 2306 and -2 without a field.
  virtual short initRecord(VEKArray<VEKField*>* fields) = 0;
  virtual VEK_State getState() = 0;
  const char* getName() const { return ivName.c_str(); }
  const char* getParFileName() const { return ivParFileName.c_str(); }

protected:
  std::string ivName;                                // name used in messages and the parameter file
  std::string ivParFileName;                         // parameter file written at close
  std::unique_ptr<VEKArray<VEKField*>> ivFieldArray; // copy of the field list
  VEKField** ivFields = nullptr;                     // its elements
  long ivFieldCount = 0;
  VEK_State ivState = VEK_CLOSED;
};

class VEKORXOutBaseCursor : public VEKOutputCursor {
public:
  VEKORXOutBaseCursor() = default;
  //! The record source whose records lead to the output (not owned).
  void setInputSource(VEKDataSourceInput* input) { ivInputSource = input; }
  //! The output-table block: [schema s] table line, [tablespace line], [Tarn-database token],
  //! output-append-data n. 0 or -2.
  short readTable(std::istream& in, VEKORXTableDescrCS* descr);
  //! The columns from the fields, then the table created or checked. 1 success, 0 failure.
  int initResultTable(VEKORXTableDescrCS* descr);
  //! One column per field: a copy of a field's database column, else a FLOAT or CHAR/VARCHAR
  //! column under the field's name made unique. 1 success, 0 failure (2307).
  int fieldsToColumns(VEKORXTableDescrCS* descr);
  //! Writes the parameter file of the output table, never through a symbolic link. 1 success, 0
  //! failure (2005).
  int writeOutParFile(const char* dbName, VEKORXTableDescrCS* descr);
  //! Appends the input description that reads the output table back.
  int writeOutParFile2(std::ostream& out, const char* dbName, VEKORXTableDescrCS* descr);

protected:
  //! The table description of the input when it is a database cursor, else null.
  VEKORXTableDescrCS* inputTableDescr() const;
  virtual const VEKORXDatabaseDescrCS* connection() const = 0;

  VEKDataSourceInput* ivInputSource = nullptr;
  int ivCreatedTable = 0; // the result table did not exist before this cursor created it
};

class VEKORXOutputCursorCS : public VEKORXOutBaseCursor {
public:
  VEKORXOutputCursorCS() = default;
  //! From a parameter stream: the connection block, then the output-table block and
  //! "endofORXsettings". rc 0, or -2.
  VEKORXOutputCursorCS(short& rc, const char* parFileName, std::istream& in, const char* name);
  //! Gives up its share of the connection descriptor.
  ~VEKORXOutputCursorCS() override;
  VEKORXOutputCursorCS(const VEKORXOutputCursorCS&) = delete;
  VEKORXOutputCursorCS& operator=(const VEKORXOutputCursorCS&) = delete;

  short initRecord(VEKArray<VEKField*>* fields) override;
  short open2(long n) override;
  short putRecord2() override;
  short close2() override;
  //! Executes the buffered rows; commits when VEK_DB_COMMIT_COUNT rows were inserted since the last.
  short insRecords();
  VEK_State getState() override { return ivState; }

  VEKORXTableDescrCS* getTableDescr() const { return ivTableDescr.get(); }
  unsigned long getRowsPerBatch() const { return ivRowsPerBatch; }
  long getCommitCount() const { return ivCommitCount; }
  //! Intermediate commits since the open.
  long getCommitsDone() const { return ivCommitsDone; }
  //! Bytes of one row in the parameter buffer.
  long getRowLength() const { return ivRowLength; }

protected:
  const VEKORXDatabaseDescrCS* connection() const override { return ivDbDescr; }

private:
  struct Slot {
    SQLINTEGER* indicators;
    char* values;
  };
  int failOpen(const char* step);
  void dropPartialResult();
  void trace(const char* text) const;

  VEKORXDatabaseDescrCS* ivDbDescr = nullptr;
  std::unique_ptr<VEKORXTableDescrCS> ivTableDescr;
  SQLHSTMT ivHstmt = nullptr;
  std::unique_ptr<char[]> ivParamBuffer;
  std::vector<Slot> ivParamSlots;
  unsigned long ivRowsPerBatch = 1;
  long ivRowsBuffered = 0;
  long ivCommitCount = 0;
  long ivRowsSinceCommit = 0;
  long ivCommitsDone = 0;
  long ivRowLength = 0;
  SQLUINTEGER ivCurrentRow = 0;
};
