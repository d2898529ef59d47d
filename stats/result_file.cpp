// Statistics result text files: writer and reader. The stream of every writer is imbued with the
// classic locale and reals go through the C-form formatter, so neither the process's nor the thread's
// locale can put a ',' into a number (which would split it into two fields).
#include "stats/result_file.h"

#include <algorithm>
#include <locale>
#include <sstream>
#include <vector>

namespace {

// Stands in for a comma inside a text cell, so that the field separator cannot occur in the text
// itself: "a,b" is stored as a:.:b.
const char kEscape[] = ":.:";

// Scans left to right and does not look again at inserted text. from must not be empty, as start
// would then stop advancing and the loop would not end.
std::string replaceAll(const std::string& text, const std::string& from, const std::string& to) {
  std::string out;
  std::size_t start = 0;
  for (std::size_t hit; (hit = text.find(from, start)) != std::string::npos; start = hit + from.size())
    out.append(text, start, hit - start).append(to);
  return out.append(text, start, std::string::npos);
}

std::string str(const VEKString& s) { return std::string(s.c_str(), s.length()); }

//! A long as the stream writes it, in the C form.
std::string longText(long v) {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << v;
  return text.str();
}

} // namespace

namespace vek_stat_text {

std::string realCell(double v) {
  int valid = 0;
  return str(VEKString::fromRealC(v, valid, 15, 100));
}

std::string intCell(long v) { return str(VEKString::fromInt(v)); }

std::string textCell(const VEKString& v) { return str(vekStatEscape(v)); }

long toLong(const VEKString& field) {
  int ok = 0;
  return field.asInteger(ok);
}

double toReal(const VEKString& field) {
  int ok = 0;
  return field.asDoubleC(ok);
}

} // namespace vek_stat_text

using vek_stat_text::intCell;
using vek_stat_text::realCell;
using vek_stat_text::textCell;
using vek_stat_text::toLong;
using vek_stat_text::toReal;

VEKString vekStatEscape(const VEKString& text) {
  std::string s = replaceAll(str(text), ",", kEscape);
  return VEKString(s.data(), static_cast<unsigned>(s.size()));
}

VEKString vekStatUnescape(const VEKString& text) {
  std::string s = replaceAll(str(text), kEscape, ",");
  return VEKString(s.data(), static_cast<unsigned>(s.size()));
}

// ---- writer ------------------------------------------------------------------------------------

VEKStatResultWriter::VEKStatResultWriter() : separator(","), lineEnd("\n") { out.imbue(std::locale::classic()); }

VEKStatResultWriter::~VEKStatResultWriter() { close(); }

// An already open writer is refused before anything is touched, so the current file goes on.
// clear() drops the error flags of an earlier file, which would otherwise make writeLine skip its
// output.
short VEKStatResultWriter::open(const char* fileName) {
  if (out.is_open() || !fileName)
    return -2;
  out.clear();
  out.open(fileName, std::ios::out | std::ios::trunc);
  return out.is_open() ? 0 : -2;
}

// Closing flushes the buffer, and a failed flush sets the fail flag; callers who need to know
// whether the data arrived should close first and then ask fail(), not rely on the destructor.
void VEKStatResultWriter::close() {
  if (out.is_open())
    out.close();
}

int VEKStatResultWriter::fail() const { return out.fail() || out.bad() ? 1 : 0; }

// The common exit of the write methods. After the first failure further lines are dropped, so a
// caller can write a whole sequence and check fail() once.
void VEKStatResultWriter::writeLine(const std::string& text) {
  if (fail())
    return;
  std::string whole = text + str(lineEnd);
  out.write(whole.data(), static_cast<std::streamsize>(whole.size()));
}

// A scalar record is one line of name, kind and value, for example n,int,42. The reader takes the
// fields in this order, so both sides must change together.
void VEKStatResultWriter::writeInt(const char* name, long value) {
  std::string sep = str(separator);
  writeLine(std::string(name) + sep + "int" + sep + longText(value));
}

void VEKStatResultWriter::writeReal(const char* name, double value) {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << value; // the stream's default: 6 significant digits, as %g
  std::string sep = str(separator);
  writeLine(std::string(name) + sep + "real" + sep + text.str());
}

void VEKStatResultWriter::writeString(const char* name, const VEKString& value) {
  std::string sep = str(separator);
  writeLine(std::string(name) + sep + "string" + sep + textCell(value));
}

// Announces the count that readArray uses to decide whether an element line follows, for example
// x,array,real,3.
void VEKStatResultWriter::writeArrayHeader(const char* name, const char* elementType, long count) {
  std::string sep = str(separator);
  writeLine(std::string(name) + sep + "array" + sep + elementType + sep + longText(count));
}

void VEKStatResultWriter::writeMatrixHeader(const char* name, const char* elementType, long rows, long columns) {
  std::string sep = str(separator);
  writeLine(std::string(name) + sep + "matrix" + sep + elementType + sep + longText(rows) + sep + longText(columns));
}

// Unlike a matrix header this one carries no element type: t,table,2,3 has the row count directly
// after the kind.
void VEKStatResultWriter::writeTableHeader(const char* name, long rows, long columns) {
  std::string sep = str(separator);
  writeLine(std::string(name) + sep + "table" + sep + longText(rows) + sep + longText(columns));
}

// Writes the header, then the elements joined on one line. With emptyLine an empty array still
// gets a blank line; readArray does not consume it, and readLine skips it when looking for the
// next header.
template <class T, class Format>
void VEKStatResultWriter::writeArray(const char* name, const char* type, const VEKArray<T>& values,
                                     bool emptyLine, Format format) {
  long n = values.getCount();
  writeArrayHeader(name, type, n);
  if (n == 0 && !emptyLine)
    return;
  std::string text;
  for (long i = 0; i < n; ++i) {
    if (i)
      text += str(separator);
    text += format(values.get(i));
  }
  writeLine(text);
}

// One line per row after the header. Without columns no row lines are written, which matches
// readMatrix: it reads none when either dimension is below 1.
template <class T, class Format>
void VEKStatResultWriter::writeMatrix(const char* name, const char* type, const VEKBaseMatrix<T>& matrix,
                                      Format format) {
  long rows = matrix.getNbRows();
  long columns = matrix.getNbColumns();
  long base = matrix.getBaseIndex();
  writeMatrixHeader(name, type, rows, columns);
  if (columns < 1)
    return;
  for (long r = 0; r < rows; ++r) {
    std::string text;
    for (long c = 0; c < columns; ++c) {
      if (c)
        text += str(separator);
      // Indices are shifted by the matrix's own base. The base is not stored in the file, and
      // readMatrix fills its result from index 0.
      text += format(matrix.getValue(base + r, base + c));
    }
    writeLine(text);
  }
}

void VEKStatResultWriter::writeIntArray(const char* name, const VEKArray<long>& values) {
  writeArray(name, "int", values, true, intCell);
}

void VEKStatResultWriter::writeRealArray(const char* name, const VEKArray<double>& values) {
  writeArray(name, "real", values, true, realCell);
}

void VEKStatResultWriter::writeStringArray(const char* name, const VEKArray<VEKString>& values) {
  // Passes false, so an empty string array has no element line at all. An array of one empty
  // string does write a blank line, which readBodyLine accepts as one empty field.
  writeArray(name, "string", values, false, textCell);
}

void VEKStatResultWriter::writeIntMatrix(const char* name, const VEKBaseMatrix<long>& matrix) {
  writeMatrix(name, "int", matrix, intCell);
}

void VEKStatResultWriter::writeRealMatrix(const char* name, const VEKBaseMatrix<double>& matrix) {
  writeMatrix(name, "real", matrix, realCell);
}

void VEKStatResultWriter::writeStringMatrix(const char* name, const VEKBaseMatrix<VEKString>& matrix) {
  writeMatrix(name, "string", matrix, textCell);
}

// ---- reader ------------------------------------------------------------------------------------

VEKStatResultReader::VEKStatResultReader() : separator(","), lineEnd("\n") {}

VEKStatResultReader::~VEKStatResultReader() { close(); }

// Besides opening, resets the line cursor; with atEnd set, field reads yield empty fields until a
// line has been loaded.
short VEKStatResultReader::open(const char* fileName) {
  if (in.is_open() || !fileName)
    return -2;
  in.clear();
  in.open(fileName, std::ios::in);
  line.clear();
  position = 0;
  atEnd = true;
  return in.is_open() ? 0 : -2;
}

void VEKStatResultReader::close() {
  if (in.is_open())
    in.close();
}

int VEKStatResultReader::fail() const { return in.fail() || in.bad() ? 1 : 0; }

// Content errors are put into the stream state, so fail() reports them like read errors and
// getLine refuses further reads.
void VEKStatResultReader::markBroken() { in.setstate(std::ios::failbit); }

// Reads bytes up to the line end. Nothing read means the end of the file (the stream then fails, as
// a read past the last line does); a line without its line end is a file cut short.
bool VEKStatResultReader::getLine(std::string& text) {
  text.clear();
  if (!in.is_open() || fail())
    return false;
  // Reading from the buffer bypasses the stream's own bookkeeping, which is why the state flags
  // are set by hand on each failing path below.
  std::streambuf* buffer = in.rdbuf();
  const char end = lineEnd.c_str()[0];
  for (;;) {
    int c;
    // The file buffer throws when the system refuses the read (a directory, an I/O error): that is a
    // broken stream, reported by the result that reads the file like any other read failure.
    try {
      c = buffer->sbumpc();
    } catch (const std::ios_base::failure&) {
      in.setstate(std::ios::badbit);
      return false;
    }
    if (c == std::char_traits<char>::eof()) {
      // An end of file with nothing read sets eofbit as well, while a cut line sets failbit alone;
      // fail() returns 1 for both.
      in.setstate(text.empty() ? std::ios::failbit | std::ios::eofbit : std::ios::failbit);
      return false;
    }
    // Tested before the length limit, so a line of exactly kMaxLineLength bytes is still accepted.
    if (static_cast<char>(c) == end)
      return true;
    if (text.size() >= kMaxLineLength) {
      markBroken();
      return false;
    }
    text.push_back(static_cast<char>(c));
  }
}

// Loads the next non-blank line as the current one and puts the cursor at its start. At the end of
// the file it leaves an empty line with atEnd set.
int VEKStatResultReader::readLine() {
  std::string text;
  while (getLine(text)) {
    if (text.empty())
      continue;
    line = std::move(text);
    position = 0;
    atEnd = false;
    return 1;
  }
  line.clear();
  position = 0;
  atEnd = true;
  return 0;
}

// Reads the line directly after a header. Blank lines are not skipped here, since one is a valid
// row holding a single empty string; skipping it would take the next record as data.
bool VEKStatResultReader::readBodyLine() {
  std::string text;
  bool ok = getLine(text);
  line = std::move(text);
  position = 0;
  // On failure line may hold the part that was read; atEnd hides it from nextField and fieldsLeft.
  atEnd = !ok;
  if (!ok)
    markBroken();
  return ok;
}

// Hands out the text up to the next separator and moves past it. The line a, gives "a", then an
// empty field, and after that 0; this agrees with fieldsLeft, which counts 2 at its start.
int VEKStatResultReader::nextField(VEKString& field) {
  if (atEnd) {
    field = VEKString();
    return 0;
  }
  std::size_t hit = line.find(separator.c_str(), position);
  std::size_t stop = hit == std::string::npos ? line.size() : hit;
  field = VEKString(line.data() + position, static_cast<unsigned>(stop - position));
  if (hit == std::string::npos) {
    position = line.size();
    atEnd = true;
  } else {
    position = hit + separator.length();
  }
  return 1;
}

// Counts the separators from the cursor on and adds one: a,b,c gives 3, and 2 once a field is
// taken. It compares one character, so it matches nextField as long as the separator is a single
// character.
long VEKStatResultReader::fieldsLeft() const {
  if (atEnd)
    return 0;
  return 1 + static_cast<long>(std::count(line.begin() + static_cast<long>(position), line.end(), separator.c_str()[0]));
}

// Leaves the cursor behind the name. The typed read or header read has to follow next, because it
// expects the kind field there.
int VEKStatResultReader::readHeader(VEKString& name) {
  if (!readLine()) {
    name = VEKString();
    return 0;
  }
  nextField(name);
  return 1;
}

// Consumes the kind field even on a mismatch, so a second attempt with another kind on the same
// line finds no fields. A mismatch does not set the fail state.
bool VEKStatResultReader::kindField(const char* kind) {
  VEKString field;
  nextField(field);
  if (str(field) == kind)
    return true;
  atEnd = true; // a record of another kind: the rest of its line is dropped
  return false;
}

// A negative count is raised to 0, so callers can treat it as an empty record.
long VEKStatResultReader::countField() {
  VEKString field;
  nextField(field);
  return std::max(0L, toLong(field));
}

bool VEKStatResultReader::valueField(const char* type, VEKString& field) {
  field = VEKString();
  if (!kindField(type))
    return false;
  nextField(field);
  return true;
}

// Stores 0 when the record is of another kind, so the caller's variable is set on either path.
void VEKStatResultReader::readInt(long* value) {
  VEKString field;
  *value = valueField("int", field) ? toLong(field) : 0;
}

void VEKStatResultReader::readReal(double* value) {
  VEKString field;
  *value = valueField("real", field) ? toReal(field) : 0.0;
}

void VEKStatResultReader::readString(VEKString& value) {
  VEKString field;
  value = valueField("string", field) ? vekStatUnescape(field) : VEKString();
}

// The outputs are cleared first, so a record of another kind leaves a count of 0, on which
// readArray relies without testing the return value.
int VEKStatResultReader::readArrayHeader(VEKString& elementType, long& count) {
  elementType = VEKString();
  count = 0;
  if (!kindField("array"))
    return 0;
  nextField(elementType);
  count = countField();
  return 1;
}

int VEKStatResultReader::readMatrixHeader(VEKString& elementType, long& rows, long& columns) {
  elementType = VEKString();
  rows = columns = 0;
  if (!kindField("matrix"))
    return 0;
  nextField(elementType);
  rows = countField();
  columns = countField();
  return 1;
}

int VEKStatResultReader::readTableHeader(long& rows, long& columns) {
  rows = columns = 0;
  if (!kindField("table"))
    return 0;
  rows = countField();
  columns = countField();
  return 1;
}

// The element line must hold at least count fields: the count is never trusted beyond them.
template <class T, class Convert>
void VEKStatResultReader::readArray(VEKArray<T>** values, T defaultValue, Convert convert) {
  VEKString type;
  long count = 0;
  readArrayHeader(type, count);
  *values = new VEKArray<T>(defaultValue, 2);
  // The array exists before any of the early returns, so the caller receives an object to own even
  // when reading fails. An earlier pointer in *values is overwritten, not freed.
  if (count == 0)
    return;
  if (!readBodyLine())
    return;
  if (fieldsLeft() < count) {
    markBroken();
    count = fieldsLeft();
  }
  VEKString field;
  for (long i = 0; i < count; ++i) {
    nextField(field);
    (*values)->add(convert(field));
  }
}

// The row lines are read and checked before the matrix is made, so that its size is bounded by what
// the file holds.
template <class T, class Convert>
void VEKStatResultReader::readMatrix(VEKMatrix0<T>** matrix, T defaultValue, Convert convert) {
  VEKString type;
  long rows = 0;
  long columns = 0;
  readMatrixHeader(type, rows, columns);
  if (rows < 1 || columns < 1) {
    *matrix = new VEKMatrix0<T>();
    return;
  }
  // Grows with the lines actually read instead of being reserved from the row count, which comes
  // from the file.
  std::vector<std::string> lines;
  for (long r = 0; r < rows; ++r) {
    // Unlike an array, a matrix is not kept in part: one missing or short row gives an empty
    // matrix and a broken stream.
    if (!readBodyLine() || fieldsLeft() < columns) {
      markBroken();
      *matrix = new VEKMatrix0<T>();
      return;
    }
    lines.push_back(line);
  }
  int rc = 0;
  *matrix = new VEKMatrix0<T>(rc, rows, columns, defaultValue, 0);
  VEKString field;
  for (long r = 0; r < rows; ++r) {
    // Puts the stored row back as the current line and rewinds the cursor, so that nextField can
    // split it. The length check above guarantees a field for each column.
    line = std::move(lines[static_cast<std::size_t>(r)]);
    position = 0;
    atEnd = false;
    for (long c = 0; c < columns; ++c) {
      nextField(field);
      (*matrix)->setValue(r, c, convert(field));
    }
  }
}

void VEKStatResultReader::readIntArray(VEKArray<long>** values) { readArray<long>(values, 0L, toLong); }

void VEKStatResultReader::readRealArray(VEKArray<double>** values) { readArray<double>(values, 0.0, toReal); }

void VEKStatResultReader::readStringArray(VEKArray<VEKString>** values) {
  // Unescaping runs on fields already split at the separators; doing it on the whole line would
  // bring commas back and shift the fields.
  readArray<VEKString>(values, VEKString(), vekStatUnescape);
}

void VEKStatResultReader::readIntMatrix(VEKMatrix0<long>** matrix) { readMatrix<long>(matrix, 0L, toLong); }

void VEKStatResultReader::readRealMatrix(VEKMatrix0<double>** matrix) { readMatrix<double>(matrix, 0.0, toReal); }

void VEKStatResultReader::readStringMatrix(VEKMatrix0<VEKString>** matrix) {
  readMatrix<VEKString>(matrix, VEKString(), vekStatUnescape);
}
