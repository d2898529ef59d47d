// The records of a delimited file into a table. Every field is bound as the text of a parameter of
// one prepared INSERT (never written into the statement), so its column stores it as an INSERT of that
// text would; the table's name is quoted as an identifier, and the rows go in as parameter arrays of
// up to a thousand rows. The first row that cannot be read or stored (or memory that runs out) ends
// the load with the file's line and rolls back its unit of work.
#include "platform/orx/shell/table_load.h"

#include "platform/orx/sql_functions.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <strings.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orxshell {

DelimitedReader::DelimitedReader(int fd, std::string delimiter, size_t maxFieldBytes, size_t maxFields)
    : fd_(fd), delimiter_(std::move(delimiter)), maxFieldBytes_(maxFieldBytes), maxFields_(maxFields), buffer_(1 << 16) {
  if (peek() == 0xEF && peek(1) == 0xBB && peek(2) == 0xBF)
    at_ += 3;
}

int DelimitedReader::peek(size_t ahead) {
  if (at_ + ahead >= end_) {
    // Keeps the bytes not yet read and fills the rest of the buffer. A failed read ends the file
    // here and is a fault: what follows it was never seen.
    std::memmove(buffer_.data(), buffer_.data() + at_, end_ - at_);
    end_ -= at_;
    at_ = 0;
    while (!atEnd_ && ahead >= end_) {
      ssize_t got = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
      if (got > 0) {
        end_ += static_cast<size_t>(got);
      } else if (got < 0 && errno == EINTR) {
        continue;
      } else {
        atEnd_ = true;
        if (got < 0 && fault_ == ReadFault::None) {
          fault_ = ReadFault::Read;
          error_ = std::string("the file cannot be read: ") + std::strerror(errno);
        }
      }
    }
    if (ahead >= end_)
      return EOF;
  }
  return static_cast<unsigned char>(buffer_[at_ + ahead]);
}

int DelimitedReader::get() {
  int c = peek();
  if (c != EOF) {
    ++at_;
    if (c == '\n')
      ++line_;
  }
  return c;
}

bool DelimitedReader::delimits(int c) {
  if (c == EOF || delimiter_.empty() || c != static_cast<unsigned char>(delimiter_[0]))
    return false;
  // A UTF-8 character's first byte starts no other character: the rest of its bytes decide.
  for (size_t i = 1; i < delimiter_.size(); ++i)
    if (peek(i - 1) != static_cast<unsigned char>(delimiter_[i]))
      return false;
  for (size_t i = 1; i < delimiter_.size(); ++i)
    get();
  return true;
}

bool DelimitedReader::stop(ReadFault fault, std::string words) {
  // A read error comes first: what the reader made of the bytes before it is no fault of the file.
  if (fault_ == ReadFault::None) {
    fault_ = fault;
    error_ = std::move(words);
  }
  return false;
}

bool DelimitedReader::next(std::vector<Field>& fields) {
  fields.clear();
  if (fault_ != ReadFault::None)
    return false;
  // Lines that hold nothing (LF or CR LF alone, a CR alone at the end of the file) carry no record; a
  // lone CR elsewhere is data.
  for (;;) {
    if (peek() == '\r' && (peek(1) == '\n' || peek(1) == EOF))
      get();
    if (peek() != '\n')
      break;
    get();
  }
  recordLine_ = line_;
  int c = peek();
  if (c == EOF)
    return false;
  auto tooLong = [&]() {
    return " is longer than any column of the table holds (" + std::to_string(maxFieldBytes_) + " bytes)";
  };
  for (;;) {
    if (fields.size() == maxFields_)
      return stop(ReadFault::TooMany, "the line has more than the " + std::to_string(maxFields_) + " fields loaded");
    fields.emplace_back();
    Field& field = fields.back();
    bool delimited = false;
    c = get();
    if (c == '"') {
      for (;;) {
        c = get();
        if (c == EOF)
          return stop(ReadFault::Format, "the quoted field " + std::to_string(fields.size()) +
                                             " is not closed before the end of the file");
        if (c == '"') {
          if (peek() != '"')
            break;
          get();
        }
        // Too long for any column, closed or not: the quote keeps no more than that in memory.
        if (field.text.size() == maxFieldBytes_)
          return stop(ReadFault::TooLong, "field " + std::to_string(fields.size()) + tooLong());
        field.text += static_cast<char>(c);
      }
      c = get();
      if (c == '\r' && (peek() == '\n' || peek() == EOF))
        c = get();
      delimited = delimits(c);
      if (!delimited && c != '\n' && c != EOF)
        return stop(ReadFault::Format, "field " + std::to_string(fields.size()) + " has text after its closing quote");
    } else {
      while (!(delimited = delimits(c)) && c != '\n' && c != EOF) {
        // CR LF ends the line, and so does a CR that ends the file.
        if (c == '\r' && (peek() == '\n' || peek() == EOF)) {
          c = get();
          break;
        }
        if (field.text.size() == maxFieldBytes_)
          return stop(ReadFault::TooLong, "field " + std::to_string(fields.size()) + tooLong());
        field.text += static_cast<char>(c);
        c = get();
      }
      field.null = field.text.empty();
    }
    if (fault_ != ReadFault::None)
      return false;
    if (!orx::isUtf8(field.text.data(), field.text.size()))
      return stop(ReadFault::Encoding, "field " + std::to_string(fields.size()) + " is not UTF-8 text");
    if (!delimited)
      return true;
  }
}

namespace {

// Skips blanks in text from at.
void skipBlanks(const std::string& text, size_t& at) {
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
    ++at;
}

// Takes the keyword at `at` (any case, followed by no name character).
bool takeKeyword(const std::string& text, size_t& at, const char* keyword) {
  skipBlanks(text, at);
  size_t n = std::strlen(keyword);
  if (text.size() < at + n || strncasecmp(text.c_str() + at, keyword, n) != 0)
    return false;
  if (at + n < text.size() && (std::isalnum(static_cast<unsigned char>(text[at + n])) || text[at + n] == '_'))
    return false;
  at += n;
  return true;
}

// Takes a text written between quote characters, the quote doubled inside.
bool takeQuoted(const std::string& text, size_t& at, char quote, std::string& out) {
  if (at >= text.size() || text[at] != quote)
    return false;
  out.clear();
  for (++at; at < text.size(); ++at) {
    if (text[at] == quote) {
      if (at + 1 < text.size() && text[at + 1] == quote) {
        out += quote;
        ++at;
      } else {
        ++at;
        return true;
      }
    } else {
      out += text[at];
    }
  }
  return false;
}

// Takes a table name: parts separated by '.', each a delimited name ("...") kept as written or an
// ordinary name, stored in upper case.
bool takeTableName(const std::string& text, size_t& at, std::vector<std::string>& parts) {
  parts.clear();
  skipBlanks(text, at);
  do {
    std::string part;
    if (at < text.size() && text[at] == '"') {
      if (!takeQuoted(text, at, '"', part) || part.empty())
        return false;
    } else {
      while (at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '_' ||
                                  text[at] == '$' || text[at] == '#' || text[at] == '@'))
        part += static_cast<char>(std::toupper(static_cast<unsigned char>(text[at++])));
      if (part.empty() || std::isdigit(static_cast<unsigned char>(part[0])))
        return false;
    }
    parts.push_back(part);
  } while (at < text.size() && text[at] == '.' && ++at);
  return parts.size() <= 2;
}

std::string quoteIdentifier(const std::string& name) {
  std::string out = "\"";
  for (char c : name)
    out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

SQLCHAR* sqlText(const std::string& text) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())); }

//! A column of the table as the load binds it.
struct Column {
  std::string name;
  SQLSMALLINT sqlType = SQL_VARCHAR;
  SQLUINTEGER precision = 0;
  SQLSMALLINT scale = 0;
};

//! The statement handle, dropped when the load ends.
struct StatementHandle {
  SQLHSTMT stmt = nullptr;
  ~StatementHandle() {
    if (stmt)
      SQLFreeStmt(stmt, SQL_DROP);
  }
};

// The first diagnostic of the statement (else the connection) into result.
void takeDiagnostic(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt, LoadResult& result) {
  SQLCHAR state[6] = {0}, text[1024] = {0};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  if (SQLError(env, dbc, stmt, state, &native, text, sizeof text, &length) == SQL_SUCCESS) {
    result.sqlstate = reinterpret_cast<char*>(state);
    result.message = reinterpret_cast<char*>(text);
  } else {
    result.sqlstate = "HY000";
    result.message = "the statement failed";
  }
}

// The rows go to the database a thousand at a time, as column-wise arrays in which every value of a
// column takes the room of the batch's longest one. A batch ends early once those arrays would pass
// kBatchBytes, so a long value travels with few rows (alone, when it is longer than that) and costs
// about its own length, never its length times the batch's rows.
constexpr size_t kBatchRows = 1000;
constexpr size_t kBatchBytes = size_t{4} << 20;

// The longest field read for any table: a number or date column holds far less, but its text may
// carry blanks around it, as the text of an INSERT may.
constexpr size_t kLeastFieldLimit = size_t{64} << 10;
// The longest value a column of unstated length (a large object) can hold: SQLite's own limit.
constexpr size_t kLongestValue = 1000000000;

//! The load of one file: the table's columns, the prepared INSERT and the rows gathered for it.
class TableLoad {
public:
  TableLoad(SQLHENV env, SQLHDBC dbc, const LoadCommand& command) : env_(env), dbc_(dbc), command_(command) {
    for (const std::string& part : command.table)
      tableName_ += (tableName_.empty() ? "" : ".") + quoteIdentifier(part);
  }

  LoadResult run() {
    try {
      return load();
    } catch (const std::bad_alloc&) {
      // What was gathered goes with the load object; the caller rolls the unit of work back.
      // The record that asked for the memory: while the batch goes in, the batch's largest one (a
      // flush may start on the record after it, or at the end of the file); else the one being read.
      const long line = flushing_ ? largestLine_ : reader_ ? reader_->line() : 1;
      batch_.clear();
      values_.clear();
      return fail("HY001", command_.file + ", line " + std::to_string(line) +
                               ": there is not enough memory to load the file");
    }
  }

private:
  LoadResult load() {
    int fd = ::open(command_.file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
      return fail("428A1", "cannot read the file \"" + command_.file + "\": " + std::strerror(errno));
    std::unique_ptr<int, void (*)(int*)> closer(&fd, [](int* f) { ::close(*f); });
    struct stat status;
    if (::fstat(fd, &status) != 0)
      return fail("428A1", "cannot read the file \"" + command_.file + "\": " + std::strerror(errno));
    if (S_ISDIR(status.st_mode))
      return fail("428A1", "cannot read the file \"" + command_.file + "\": it is a directory");
    if (!describeTable())
      return result_;
    reader_ = std::make_unique<DelimitedReader>(fd, command_.delimiter, fieldLimit(), columns_.size());
    DelimitedReader& reader = *reader_;
    std::vector<Field> record;
    std::vector<size_t> order; // for each bound column, its place in the table
    if (command_.header) {
      if (!reader.next(record))
        return reader.fault() == ReadFault::None ? failAt(reader, "42802", "the file has no header line")
                                                 : readFault(reader);
      if (!mapHeader(record, order))
        return result_;
    } else {
      for (size_t i = 0; i < columns_.size(); ++i)
        order.push_back(i);
    }
    if (!prepare(order))
      return result_;
    strides_.assign(bound_.size(), 1);
    std::vector<size_t> strides(bound_.size());
    while (reader.next(record)) {
      if (record.size() != order.size())
        return failAt(reader, "42802", "the line has " + std::to_string(record.size()) + " fields where " +
                                           std::to_string(order.size()) + " are loaded");
      // A row that would make the batch's arrays too large goes into the next batch.
      size_t rowBytes = 0;
      for (size_t c = 0; c < record.size(); ++c) {
        strides[c] = std::max(strides_[c], record[c].text.size() + 1);
        rowBytes += strides[c];
      }
      if (!batch_.empty() && rowBytes * (batch_.size() + 1) > kBatchBytes) {
        if (!flush())
          return result_;
        for (size_t c = 0; c < record.size(); ++c)
          strides[c] = record[c].text.size() + 1;
      }
      strides_.swap(strides);
      size_t textBytes = 0;
      for (const Field& field : record)
        textBytes += field.text.size();
      if (batch_.empty() || textBytes > largestBytes_) {
        largestBytes_ = textBytes;
        largestLine_ = reader.line();
      }
      result_.lastLine = reader.line();
      batch_.push_back(std::move(record));
      record = std::vector<Field>();
      lines_.push_back(reader.line());
      if (batch_.size() == kBatchRows && !flush())
        return result_;
    }
    if (reader.fault() != ReadFault::None)
      return readFault(reader);
    if (!batch_.empty() && !flush())
      return result_;
    result_.ok = true;
    return result_;
  }

  // The fault that ended the reading, with its SQLSTATE, the file and the line.
  LoadResult readFault(const DelimitedReader& reader) {
    switch (reader.fault()) {
    case ReadFault::TooLong: return failAt(reader, "22001", reader.error());
    case ReadFault::TooMany: return failAt(reader, "42802", reader.error());
    case ReadFault::Encoding: return failAt(reader, "22021", reader.error());
    case ReadFault::Read: return failAt(reader, "428A1", reader.error());
    default: return failAt(reader, "22000", reader.error());
    }
  }

  // The longest field worth reading: the most any column of the table can hold, in bytes. A graphic
  // column's length counts characters, each of up to four bytes in the file's UTF-8.
  size_t fieldLimit() const {
    size_t limit = kLeastFieldLimit;
    for (const Column& column : columns_) {
      size_t perUnit = 1;
      switch (column.sqlType) {
      case SQL_GRAPHIC: case SQL_VARGRAPHIC: case SQL_LONGVARGRAPHIC: case SQL_DBCLOB:
        perUnit = 4;
        [[fallthrough]];
      case SQL_CHAR: case SQL_VARCHAR: case SQL_LONGVARCHAR: case SQL_CLOB: case SQL_BINARY: case SQL_VARBINARY:
      case SQL_LONGVARBINARY: case SQL_BLOB:
        limit = std::max(limit, column.precision == 0 ? kLongestValue : static_cast<size_t>(column.precision) * perUnit);
        break;
      default: break;
      }
    }
    return std::min(limit, kLongestValue);
  }

  LoadResult fail(const std::string& sqlstate, const std::string& message) {
    result_.ok = false;
    result_.sqlstate = sqlstate;
    result_.message = message;
    return result_;
  }

  LoadResult failAt(const DelimitedReader& reader, const std::string& sqlstate, const std::string& message) {
    return fail(sqlstate, command_.file + ", line " + std::to_string(reader.line()) + ": " + message);
  }

  // The columns of the table, as a query of all of them describes them.
  bool describeTable() {
    StatementHandle query;
    if (SQLAllocStmt(dbc_, &query.stmt) != SQL_SUCCESS) {
      takeDiagnostic(env_, dbc_, nullptr, result_);
      result_.message = command_.file + ": " + result_.message;
      return false;
    }
    SQLSMALLINT count = 0;
    if (SQLPrepare(query.stmt, sqlText("SELECT * FROM " + tableName_), SQL_NTS) != SQL_SUCCESS ||
        SQLNumResultCols(query.stmt, &count) != SQL_SUCCESS) {
      takeDiagnostic(env_, dbc_, query.stmt, result_);
      result_.message = command_.file + ": " + result_.message;
      return false;
    }
    for (SQLUSMALLINT c = 1; c <= count; ++c) {
      SQLCHAR name[257] = {0};
      Column column;
      if (SQLDescribeCol(query.stmt, c, name, sizeof name, nullptr, &column.sqlType, &column.precision,
                         &column.scale, nullptr) != SQL_SUCCESS) {
        takeDiagnostic(env_, dbc_, query.stmt, result_);
        result_.message = command_.file + ": " + result_.message;
        return false;
      }
      column.name = reinterpret_cast<char*>(name);
      columns_.push_back(column);
    }
    return true;
  }

  // The header's names are the columns loaded, in the file's order: the name as written, else in any case.
  bool mapHeader(const std::vector<Field>& header, std::vector<size_t>& order) {
    for (const Field& field : header) {
      auto same = [&](const Column& c) { return c.name == field.text; };
      auto sameIgnoringCase = [&](const Column& c) { return strcasecmp(c.name.c_str(), field.text.c_str()) == 0; };
      auto found = std::find_if(columns_.begin(), columns_.end(), same);
      if (found == columns_.end())
        found = std::find_if(columns_.begin(), columns_.end(), sameIgnoringCase);
      if (found == columns_.end()) {
        fail("42703", command_.file + ", line 1: the header names \"" + field.text + "\", which is no column of " +
                          tableName_);
        return false;
      }
      size_t index = static_cast<size_t>(found - columns_.begin());
      if (std::find(order.begin(), order.end(), index) != order.end()) {
        fail("42701", command_.file + ", line 1: the header names the column " + found->name + " twice");
        return false;
      }
      order.push_back(index);
    }
    return true;
  }

  bool prepare(const std::vector<size_t>& order) {
    std::string names, markers;
    for (size_t i = 0; i < order.size(); ++i) {
      names += (i ? ", " : "") + quoteIdentifier(columns_[order[i]].name);
      markers += i ? ", ?" : "?";
      bound_.push_back(columns_[order[i]]);
    }
    if (SQLAllocStmt(dbc_, &insert_.stmt) != SQL_SUCCESS) {
      takeDiagnostic(env_, dbc_, nullptr, result_);
      result_.message = command_.file + ": " + result_.message;
      return false;
    }
    if (SQLPrepare(insert_.stmt, sqlText("INSERT INTO " + tableName_ + " (" + names + ") VALUES (" + markers + ")"),
                   SQL_NTS) != SQL_SUCCESS) {
      takeDiagnostic(env_, dbc_, insert_.stmt, result_);
      result_.message = command_.file + ": " + result_.message;
      return false;
    }
    values_.resize(bound_.size());
    indicators_.resize(bound_.size());
    return true;
  }

  // Inserts the gathered rows with one execution of the statement: column-wise arrays, each value at
  // its column's stride. Every field is bound as the text it is, so the column makes of it what an
  // INSERT of that text makes: a number, a date or a text of its length, or the INSERT's own error.
  bool flush() {
    flushing_ = true;
    const size_t rows = batch_.size();
    for (size_t c = 0; c < bound_.size(); ++c) {
      const size_t stride = strides_[c];
      // Arrays grown for a long value are let go of, not kept for the batches of short ones.
      if (values_[c].capacity() > kBatchBytes && stride * rows <= kBatchBytes)
        std::vector<char>().swap(values_[c]);
      values_[c].resize(stride * rows);
      indicators_[c].resize(rows);
      for (size_t r = 0; r < rows; ++r) {
        const Field& field = batch_[r][c];
        std::memcpy(&values_[c][r * stride], field.text.data(), field.text.size());
        indicators_[c][r] = field.null ? SQL_NULL_DATA : static_cast<SQLINTEGER>(field.text.size());
      }
      SQLBindParameter(insert_.stmt, static_cast<SQLUSMALLINT>(c + 1), SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                       static_cast<SQLUINTEGER>(stride), 0, values_[c].data(), static_cast<SQLINTEGER>(stride),
                       indicators_[c].data());
    }
    SQLUINTEGER current = 0;
    SQLParamOptions(insert_.stmt, static_cast<SQLUINTEGER>(rows), &current);
    SQLRETURN rc = SQLExecute(insert_.stmt);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
      takeDiagnostic(env_, dbc_, insert_.stmt, result_);
      size_t row = current >= 1 && current <= rows ? current - 1 : 0;
      nameColumnOfValue(result_.message);
      result_.message = command_.file + ", line " + std::to_string(lines_[row]) + ": " + result_.message;
      flushing_ = false;
      return false;
    }
    flushing_ = false;
    result_.rows += static_cast<long>(rows);
    batch_.clear();
    lines_.clear();
    strides_.assign(bound_.size(), 1);
    return true;
  }

  // A value the INSERT could not take is told by the marker it was bound to ("... (parameter 2)"): the
  // file has no markers, so the field's column is named instead.
  void nameColumnOfValue(std::string& message) const {
    static const char marker[] = " (parameter ";
    const size_t at = message.rfind(marker);
    if (at == std::string::npos || message.back() != ')')
      return;
    const size_t from = at + sizeof marker - 1;
    const std::string digits = message.substr(from, message.size() - 1 - from);
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
      return;
    const size_t index = std::stoul(digits);
    if (index >= 1 && index <= bound_.size())
      message.replace(at, std::string::npos, " (column " + bound_[index - 1].name + ")");
  }

  SQLHENV env_;
  SQLHDBC dbc_;
  const LoadCommand& command_;
  std::string tableName_;
  std::vector<Column> columns_;
  std::vector<Column> bound_;
  StatementHandle insert_;
  std::vector<std::vector<Field>> batch_;
  std::vector<long> lines_;
  std::vector<std::vector<char>> values_;
  std::vector<std::vector<SQLINTEGER>> indicators_;
  std::vector<size_t> strides_; //!< per bound column: the batch's longest value and its terminator
  std::unique_ptr<DelimitedReader> reader_; //!< kept to the end: a failure names the line it was on
  bool flushing_ = false;  //!< the batch is going into the table
  size_t largestBytes_ = 0; //!< the bytes of the batch's largest record
  long largestLine_ = 1;    //!< the line on which that record begins
  LoadResult result_;
};

} // namespace

bool isLoad(const std::string& text) {
  size_t at = 0;
  return takeKeyword(text, at, "LOAD");
}

bool parseLoad(const std::string& text, LoadCommand& command, std::string& error) {
  error = "the statement is written LOAD 'file' INTO table [HEADER] [DELIMITER 'c'] ('\\t' names a tab)";
  size_t at = 0;
  if (!takeKeyword(text, at, "LOAD"))
    return false;
  skipBlanks(text, at);
  if (!takeQuoted(text, at, '\'', command.file) || command.file.empty() || !takeKeyword(text, at, "INTO") ||
      !takeTableName(text, at, command.table))
    return false;
  for (;;) {
    skipBlanks(text, at);
    if (at == text.size())
      return true;
    std::string delimiter;
    if (takeKeyword(text, at, "HEADER")) {
      command.header = true;
    } else if (takeKeyword(text, at, "DELIMITER")) {
      skipBlanks(text, at);
      // A tab is hard to see and to type between quotes: '\t' names it.
      if (takeQuoted(text, at, '\'', delimiter) && delimiter == "\\t")
        delimiter = "\t";
      if (delimiter.empty() || delimiter == "\"" || delimiter == "\n" || delimiter == "\r")
        return false;
      // One character: one byte, or the bytes of one UTF-8 character ('§', '中', '😀').
      const size_t characters = static_cast<size_t>(std::count_if(
          delimiter.begin(), delimiter.end(), [](char b) { return (static_cast<unsigned char>(b) & 0xC0) != 0x80; }));
      if (characters != 1 || !orx::isUtf8(delimiter.data(), delimiter.size()))
        return false;
      command.delimiter = delimiter;
    } else {
      return false;
    }
  }
}

LoadResult loadTable(SQLHENV env, SQLHDBC dbc, const LoadCommand& command, bool autocommit) {
  // With autocommit on, the whole file is one unit of work of its own.
  if (autocommit && SQLSetConnectOption(dbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF) != SQL_SUCCESS) {
    LoadResult result;
    takeDiagnostic(env, dbc, nullptr, result);
    return result;
  }
  LoadResult result;
  try {
    result = TableLoad(env, dbc, command).run();
  } catch (const std::bad_alloc&) {
    result.ok = false;
    result.sqlstate = "HY001";
    result.message = command.file + ", line 1: there is not enough memory to load the file";
  }
  // The rows may first reach the disk here: a full disk is named with the file and its last line.
  if (result.ok && autocommit && SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT) != SQL_SUCCESS) {
    takeDiagnostic(env, dbc, nullptr, result);
    result.message = command.file + ", line " + std::to_string(result.lastLine) + ": " + result.message;
    result.ok = false;
  }
  if (!result.ok) {
    SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
    result.rows = 0;
  }
  if (autocommit)
    SQLSetConnectOption(dbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_ON);
  return result;
}

} // namespace orxshell
