// Loading a delimited text file into a table through the call-level interface: the reader of the file's
// records (UTF-8; quoted fields with delimiters, doubled quotes and line breaks; CR LF or LF line ends;
// an empty unquoted field is null, a quoted empty field an empty text) and the load that binds each
// field's text as a parameter of one prepared INSERT, in one unit of work.
#pragma once

#include "platform/orx/sqlcli.h"

#include <cstddef>
#include <string>
#include <vector>

namespace orxshell {

//! One field of a record: its text, and whether it was empty and unquoted (a null value).
struct Field {
  std::string text;
  bool null = false;
};

//! Why the reading of a file ended before its end.
enum class ReadFault {
  None,
  Format,    //!< a quote never closed, text after a closing quote (22000)
  TooLong,   //!< a field longer than any column can hold (22001)
  TooMany,   //!< a record with more fields than are loaded (42802)
  Encoding,  //!< a field that is no UTF-8 text (22021)
  Read,      //!< the system could not read the file (428A1)
};

//! Reads the records of a delimited UTF-8 file one by one; a byte-order mark at the start is skipped.
//! A record ends the reading once a field grows beyond maxFieldBytes or the record beyond maxFields
//! fields, so a file that never ends a line or a quote holds no more than one such record in memory.
class DelimitedReader {
public:
  //! delimiter: the bytes of one character (one byte, or the 2 to 4 of a UTF-8 character).
  DelimitedReader(int fd, std::string delimiter, size_t maxFieldBytes, size_t maxFields);

  //! The next record into fields; false at the end of the file or on a fault (then fault() and
  //! error() say which).
  //! Lines that hold nothing are skipped.
  bool next(std::vector<Field>& fields);
  //! The line of the file on which the last record began (from 1).
  long line() const { return recordLine_; }
  //! What ended the reading; None at the end of the file.
  ReadFault fault() const { return fault_; }
  //! The words of the fault, empty at the end of the file.
  const std::string& error() const { return error_; }

private:
  int get();
  int peek(size_t ahead = 0);
  bool stop(ReadFault fault, std::string words);
  //! Whether c, the byte just read, begins the delimiter; its other bytes are then read too.
  bool delimits(int c);

  int fd_;
  std::string delimiter_;
  size_t maxFieldBytes_;
  size_t maxFields_;
  std::vector<char> buffer_;
  size_t at_ = 0;
  size_t end_ = 0;
  bool atEnd_ = false;
  long line_ = 1;
  long recordLine_ = 1;
  ReadFault fault_ = ReadFault::None;
  std::string error_;
};

//! What a LOAD statement asks for: LOAD 'file' INTO table [HEADER] [DELIMITER 'c'] ('\t' names a tab; c
//! is one character, of one byte or a multi-byte UTF-8 one).
struct LoadCommand {
  std::string file;
  std::vector<std::string> table; //!< the name's parts (schema, table), as stored
  bool header = false;
  std::string delimiter = ",";
};

//! True when text is a LOAD statement (it may still be written wrongly).
bool isLoad(const std::string& text);

//! Reads a LOAD statement into command; false with a message when it is not written as the usage says.
bool parseLoad(const std::string& text, LoadCommand& command, std::string& error);

//! The outcome of a load: the rows stored, or the SQLSTATE and message of the first fault.
struct LoadResult {
  bool ok = false;
  long rows = 0;
  std::string sqlstate;
  std::string message;
  long lastLine = 1; //!< the line on which the file's last record begins
};

//! Loads the file into the table on dbc. With autocommit on, the load is one unit of work of its own,
//! committed at the end; with it off, the rows join the open unit of work. A fault rolls back the unit
//! of work, so no row of the file stays.
LoadResult loadTable(SQLHENV env, SQLHDBC dbc, const LoadCommand& command, bool autocommit);

} // namespace orxshell
