// The ORX SQL dialect: translates one ORX statement into SQLite statements over the embedded database.
// ORX names SCHEMA.NAME live in SQLite as one object named "SCHEMA.NAME" (schema MAIN: the bare name;
// '%' and '.' inside either part escaped, see sqliteName); DECIMAL, CHAR and other numeric values are
// kept in one stored form (decimal.h; every INSERT writes that form, a trigger of dialect_ddl.cpp mends
// UPDATEs, so text that is no number never rests in a numeric column);
// ORX types, type definitions and routine registrations are kept in the SYSORX.* metadata tables that the
// catalog views read. Every name in the produced text is a quoted identifier and every value a quoted
// literal, so no input text can change what a statement does. A translation is all or nothing.
//
// INTERFACE CHANGE: Translation::newCurrentSchema added (SET SCHEMA); statements is never empty when ok.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

namespace orx {

struct CallStatement;

//! What the dialect needs to know of the session that runs a statement.
struct SessionInfo {
  std::string currentSchema;  //!< authorization id: unqualified names mean this schema (upper case)
};

//! The markerPadding of a marker for a character column of no fixed length.
constexpr long long kMarkerText = -1;
//! The markerPadding of a marker compared or concatenated with a character string: a double or an
//! integer bound to it is made the text it is shown as, anything else is bound as it is.
constexpr long long kMarkerBesideText = -2;

//! An ORX statement translated into SQLite statements.
struct Translation {
  bool ok = false;                      //!< false: nothing may be executed
  std::string sqlstate;                 //!< when !ok: five characters, e.g. "42601", "42704", "42710"
  std::string message;                  //!< when !ok: a text naming the offending token
  std::vector<std::string> statements;  //!< SQLite statements to run in order, all or none
  size_t mainIndex = 0;                 //!< the statement with the '?' markers and, for a query, the rows
  bool isQuery = false;                 //!< main statement returns rows
  bool writeIntent = false;             //!< a query FOR UPDATE: its unit of work will write what it reads
  //! A view is written out as the query it stands for: the statements hold that query as it stood, so
  //! whoever keeps them translates the text again once the database's schema has changed.
  bool inlinesViews = false;
  int parameterCount = 0;               //!< number of '?' markers
  //! Per marker, in order (shorter: 0 for the rest): the length that whoever binds a value to it pads
  //! that value to with blanks, as ORX_PAD would, because it stands for a CHAR column of an INSERT;
  //! kMarkerText for a character column of no fixed length (a double bound is written as it is shown).
  std::vector<long long> markerPadding;
  //! Per marker (shorter: 0 for the rest): the numeric type (numberTypeCode) of the INSERT column it
  //! stands for; whoever binds text to it reads the text as a number of that type, as ORX_NUMBER would.
  std::vector<char> markerNumber;
  //! Per marker (shorter: 0 for the rest): 'C' for one typed VARCHAR(32672), 'G' for one typed
  //! VARGRAPHIC(16336); whoever binds a longer text to it refuses it (22001).
  std::vector<char> markerLongest;
  //! Per marker (shorter: 0 for the rest): 1 for one read as a date, a time or a timestamp; whoever
  //! binds binary data to it refuses it (07006).
  std::vector<char> markerDatetime;
  std::string newCurrentSchema;         //!< when not empty: the session's current schema after SET SCHEMA
  std::shared_ptr<const CallStatement> call;  //!< CALL: the procedure and its arguments (run by the caller)
  //! A searched UPDATE: SQLite checks a unique key as it writes each row, so rows whose keys shift or
  //! swap may collide with rows not written yet. The statement checks its keys once all its rows are
  //! written: when the main statement meets a unique key's conflict (and has changed nothing), whoever
  //! runs it computes the new rows with this query, deletes the old ones and inserts the new ones, so
  //! that only a conflict among the final rows is one. No values: the statement has no such second way.
  struct UpdateAgain {
    //! Each assigned value in the order of `columns` (", " before each), and the FROM and WHERE that pick
    //! the rows the UPDATE changes, as they were before it: a query of the new rows once the row id
    //! comes first and the columns not assigned last; the main statement's markers in order.
    std::string values;
    std::string from;
    std::string table;                 //!< the table as SQLite names it (a quoted identifier)
    std::string tableName;             //!< its SQLite name, unquoted
    std::vector<std::string> columns;  //!< the column each assigned value is for
    //! The assigned columns the table's update trigger brings to their stored form: assigned once more
    //! to themselves after the new rows are in, so that the trigger sees them as after an UPDATE.
    std::vector<std::string> normalized;
  } updateAgain;
};

//! The name a query's result column gets when the server names it by its position (an expression
//! without AS): whoever describes result columns reports the column's number for it. A control
//! character, so that no name a user writes is taken for it.
extern const char* const kPositionalColumnName;

//! Translates one ORX SQL statement (length bytes, or up to NUL when length < 0).
Translation translate(sqlite3* db, const SessionInfo& session, const char* sql, long length);

//! A query's result columns as the dialect reads its select list, one per column in each list.
struct ResultColumns {
  //! Each type written as the catalog declares a column ("DECIMAL(17,3)", "VARCHAR(40,0)",
  //! "CHARACTER(3,0) FOR BIT DATA"); empty for a column whose type cannot be told.
  std::vector<std::string> types;
  //! Each name as the query gives it; empty for a column it gives none.
  std::vector<std::string> names;
};

//! The result columns of the query in the text (length bytes, or up to NUL when length < 0); none at
//! all when the text is no query whose shape the dialect reads.
ResultColumns resultColumns(sqlite3* db, const SessionInfo& session, const char* sql, long length);

//! Prepares a freshly opened SQLite connection: registers the ORX scalar functions and creates, if
//! missing, the metadata tables and the catalog views. Idempotent. Returns SQLITE_OK or an SQLite code.
int prepareConnection(sqlite3* db, std::string& error);

//! Texts of ORX timestamps: "YYYY-MM-DD-HH.MM.SS.FFFFFF".
std::string formatTimestamp(int year, int month, int day, int hour, int minute, int second,
                            long fractionNanos);

}  // namespace orx
