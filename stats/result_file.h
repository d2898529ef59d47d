// The statistics result text files: a sequence of records, each a named integer, real or text value,
// an array, a matrix or a table, one line per value record and a header line plus body lines for the
// others. Fields are separated by ",", lines end with "\n", and every "," inside a text is written as
// ":.:". Numbers are always in the C form ('.' point), whatever the process's or thread's locale, so
// that a file reads back the same everywhere. The writer and reader know nothing of what a record
// means: the result that owns the file decides the records and their order.
//
// The reader takes files from outside: lines are bounded, counts in headers are checked against the
// fields and lines that are really there before anything is allocated, and a file that ends early (a
// missing line, a missing field, a last line without its line end) leaves the reader failed.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "common/array.h"
#include "common/matrix.h"
#include "common/string.h"

//! The texts of single cells and fields, shared by the writer's and reader's templates.
namespace vek_stat_text {
//! A real with 15 significant digits in the C form.
std::string realCell(double v);
//! A long as decimal text.
std::string intCell(long v);
//! An escaped text.
std::string textCell(const VEKString& v);
//! A field as a long (conversion errors give what the conversion gives).
long toLong(const VEKString& field);
//! A field as a C-form real.
double toReal(const VEKString& field);
} // namespace vek_stat_text

//! Writes statistics result records to a text file.
class VEKStatResultWriter {
public:
  VEKStatResultWriter();
  //! Closes a file that is still open.
  ~VEKStatResultWriter();
  VEKStatResultWriter(const VEKStatResultWriter&) = delete;
  VEKStatResultWriter& operator=(const VEKStatResultWriter&) = delete;

  //! Opens the file for text output, replacing an existing one: 0, or -2 when the writer is open
  //! already or the file cannot be opened.
  short open(const char* fileName);
  //! Closes the file.
  void close();
  //! 1 when the stream has failed (nothing is written after a failure).
  int fail() const;

  void writeInt(const char* name, long value);
  //! A real record: 6 significant digits, the shorter of fixed and exponent notation.
  void writeReal(const char* name, double value);
  void writeString(const char* name, const VEKString& value);
  void writeIntArray(const char* name, const VEKArray<long>& values);
  //! Array elements, matrix cells and table numbers keep 15 significant digits.
  void writeRealArray(const char* name, const VEKArray<double>& values);
  void writeStringArray(const char* name, const VEKArray<VEKString>& values);
  void writeIntMatrix(const char* name, const VEKBaseMatrix<long>& matrix);
  void writeRealMatrix(const char* name, const VEKBaseMatrix<double>& matrix);
  void writeStringMatrix(const char* name, const VEKBaseMatrix<VEKString>& matrix);
  //! A table of named columns of numbers or texts (the statistics table, or any type with its
  //! reading interface: getSize, getColumnName, isNumericColumn, getNumber, getString).
  template <class Table>
  void writeTable(const char* name, const Table& table);

  //! name,"array",elementType,count
  void writeArrayHeader(const char* name, const char* elementType, long count);
  //! name,"matrix",elementType,rows,columns
  void writeMatrixHeader(const char* name, const char* elementType, long rows, long columns);
  //! name,"table",rows,columns
  void writeTableHeader(const char* name, long rows, long columns);

private:
  //! Writes text and the line end, unless the stream has failed.
  void writeLine(const std::string& text);
  template <class T, class Format>
  void writeArray(const char* name, const char* type, const VEKArray<T>& values, bool emptyLine, Format format);
  template <class T, class Format>
  void writeMatrix(const char* name, const char* type, const VEKBaseMatrix<T>& matrix, Format format);

  std::ofstream out;
  const VEKString separator;
  const VEKString lineEnd;
};

//! Reads statistics result records from a text file.
class VEKStatResultReader {
public:
  //! The longest line a file may hold; a longer one fails the reader.
  static constexpr std::size_t kMaxLineLength = 16u << 20;

  VEKStatResultReader();
  //! Closes a file that is still open.
  ~VEKStatResultReader();
  VEKStatResultReader(const VEKStatResultReader&) = delete;
  VEKStatResultReader& operator=(const VEKStatResultReader&) = delete;

  //! Opens the file for text input: 0, or -2 when the reader is open already or the file cannot be
  //! opened.
  short open(const char* fileName);
  //! Closes the file.
  void close();
  //! 1 when the stream has failed: a read past the last line, or a file that ends early or holds an
  //! over-long line.
  int fail() const;

  //! Reads the next record's first line and gives its name: 1, or 0 with an empty name at the end.
  int readHeader(VEKString& name);
  //! The value of an "int" record; 0 (rest of line dropped) for a record of another kind.
  void readInt(long* value);
  //! The value of a "real" record; 0.0 for another kind.
  void readReal(double* value);
  //! The unescaped text of a "string" record; empty for another kind.
  void readString(VEKString& value);
  //! A new array (owned by the caller) from an "array" record; empty for another kind.
  void readIntArray(VEKArray<long>** values);
  void readRealArray(VEKArray<double>** values);
  void readStringArray(VEKArray<VEKString>** values);
  //! A new matrix (owned by the caller) from a "matrix" record; 0 x 0 for another kind.
  void readIntMatrix(VEKMatrix0<long>** matrix);
  void readRealMatrix(VEKMatrix0<double>** matrix);
  void readStringMatrix(VEKMatrix0<VEKString>** matrix);
  //! A new table (owned by the caller) from a "table" record; no columns for another kind. Table is
  //! the statistics table, or any type with its building interface (kMaxColumns, init,
  //! setColumnName, setNumericColumn, setStringColumn, addNumber, addString, isNumericColumn).
  template <class Table>
  void readTable(Table** table);

  //! Makes the next line that is not empty the current one: 1, or 0 at the end of the file.
  int readLine();
  //! The next field of the current line: 1, or 0 with an empty text at its end.
  int nextField(VEKString& field);
  //! The rest of an array header: 1 with the element type and count, or 0 (count 0) for another kind.
  int readArrayHeader(VEKString& elementType, long& count);
  //! The rest of a matrix header: 1 with type, rows and columns, or 0 (sizes 0) for another kind.
  int readMatrixHeader(VEKString& elementType, long& rows, long& columns);
  //! The rest of a table header: 1 with rows and columns, or 0 (sizes 0) for another kind.
  int readTableHeader(long& rows, long& columns);

private:
  //! Reads one line as it stands (empty included): true, or false (and the reader failed) when the
  //! file ends before a complete line.
  bool readBodyLine();
  //! Reads the next raw line into text; false at the end of the file or for a line that is cut.
  bool getLine(std::string& text);
  //! The number of fields of the current line from the field position on.
  long fieldsLeft() const;
  //! Marks the file as broken: fail() is 1 from now on.
  void markBroken();
  //! Reads the kind field: true when it is kind, else false with the rest of the line dropped.
  bool kindField(const char* kind);
  //! The next field as a count (negative counts read as 0).
  long countField();
  //! Reads the type word and, when it is the expected one, the value field; else drops the line.
  bool valueField(const char* type, VEKString& field);
  template <class T, class Convert>
  void readArray(VEKArray<T>** values, T defaultValue, Convert convert);
  template <class T, class Convert>
  void readMatrix(VEKMatrix0<T>** matrix, T defaultValue, Convert convert);

  std::ifstream in;
  std::string line;
  std::size_t position = 0; //!< the start of the next field within line
  bool atEnd = true;        //!< no field is left on the current line
  const VEKString separator;
  const VEKString lineEnd;
};

//! ":.:" in place of every ",".
VEKString vekStatEscape(const VEKString& text);
//! "," in place of every ":.:".
VEKString vekStatUnescape(const VEKString& text);

// ---- tables ------------------------------------------------------------------------------------
// The table is the regression scoring's statistics table; the templates keep this layer free of it.

template <class Table>
void VEKStatResultWriter::writeTable(const char* name, const Table& table) {
  using namespace vek_stat_text;
  long rows = 0;
  long columns = 0;
  table.getSize(rows, columns);
  writeTableHeader(name, rows, columns);
  if (columns < 1)
    return;
  const std::string sep = separator.c_str();
  std::string names;
  std::string types;
  for (long c = 0; c < columns; ++c) {
    names += (c ? sep : "") + textCell(table.getColumnName(c));
    types += (c ? sep : "") + intCell(table.isNumericColumn(c) ? 1 : 0);
  }
  writeLine(names);
  writeLine(types);
  for (long r = 0; r < rows; ++r) {
    std::string text;
    for (long c = 0; c < columns; ++c) {
      if (c)
        text += sep;
      text += table.isNumericColumn(c) ? realCell(table.getNumber(r, c)) : textCell(table.getString(r, c));
    }
    writeLine(text);
  }
}

// The name and type lines are checked to hold every column before the table is made.
template <class Table>
void VEKStatResultReader::readTable(Table** table) {
  using namespace vek_stat_text;
  long rows = 0;
  long columns = 0;
  readTableHeader(rows, columns);
  *table = new Table();
  if (columns < 1)
    return;
  if (columns > Table::kMaxColumns || !readBodyLine() || fieldsLeft() < columns) {
    markBroken();
    return;
  }
  std::vector<VEKString> names(static_cast<std::size_t>(columns));
  for (auto& name : names)
    nextField(name);
  if (!readBodyLine() || fieldsLeft() < columns) {
    markBroken();
    return;
  }
  (*table)->init(columns);
  VEKString field;
  for (long c = 0; c < columns; ++c) {
    (*table)->setColumnName(c, vekStatUnescape(names[static_cast<std::size_t>(c)]).c_str());
    nextField(field);
    if (toLong(field))
      (*table)->setNumericColumn(c);
    else
      (*table)->setStringColumn(c);
  }
  for (long r = 0; r < rows; ++r) {
    if (!readBodyLine() || fieldsLeft() < columns) {
      markBroken();
      return;
    }
    for (long c = 0; c < columns; ++c) {
      nextField(field);
      if ((*table)->isNumericColumn(c))
        (*table)->addNumber(c, toReal(field));
      else
        (*table)->addString(c, vekStatUnescape(field).c_str());
    }
  }
}
