// The records of a delimited file into a table. Every field is bound as a parameter of one prepared
// INSERT (never written into the statement), the table's name is quoted as an identifier, and the
// rows go in as parameter arrays of a thousand rows. The first row that cannot be stored ends the load
// with the file's line and rolls back its unit of work.
#include "platform/orx/shell/table_load.h"

#include "platform/orx/temporal.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>

namespace orxshell {

DelimitedReader::DelimitedReader(std::FILE* file, char delimiter)
    : file_(file), delimiter_(delimiter), buffer_(1 << 16) {
  if (peek() == 0xEF && peek(1) == 0xBB && peek(2) == 0xBF)
    at_ += 3;
}

int DelimitedReader::peek(size_t ahead) {
  if (at_ + ahead >= end_) {
    // Keeps the bytes not yet read and fills the rest of the buffer.
    std::memmove(buffer_.data(), buffer_.data() + at_, end_ - at_);
    end_ -= at_;
    at_ = 0;
    end_ += std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_);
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

bool DelimitedReader::next(std::vector<Field>& fields) {
  fields.clear();
  error_.clear();
  // Lines that hold nothing (LF or CR LF alone) carry no record; a lone CR is data.
  for (;;) {
    if (peek() == '\r' && peek(1) == '\n')
      get();
    if (peek() != '\n')
      break;
    get();
  }
  int c = peek();
  if (c == EOF)
    return false;
  recordLine_ = line_;
  for (;;) {
    fields.emplace_back();
    Field& field = fields.back();
    c = get();
    if (c == '"') {
      for (;;) {
        c = get();
        if (c == EOF) {
          error_ = "the quoted field " + std::to_string(fields.size()) + " is not closed before the end of the file";
          return false;
        }
        if (c == '"') {
          if (peek() != '"')
            break;
          get();
        }
        field.text += static_cast<char>(c);
      }
      c = get();
      if (c == '\r' && peek() == '\n')
        c = get();
      if (c != delimiter_ && c != '\n' && c != EOF) {
        error_ = "field " + std::to_string(fields.size()) + " has text after its closing quote";
        return false;
      }
    } else {
      while (c != delimiter_ && c != '\n' && c != EOF) {
        if (c == '\r' && peek() == '\n') {
          c = get();
          break;
        }
        field.text += static_cast<char>(c);
        c = get();
      }
      field.null = field.text.empty();
    }
    if (c != delimiter_)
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

enum class NumberKind { Whole, Any, None };

NumberKind numberKind(SQLSMALLINT sqlType) {
  switch (sqlType) {
  case SQL_INTEGER: case SQL_SMALLINT: case SQL_BIGINT: return NumberKind::Whole;
  case SQL_REAL: case SQL_FLOAT: case SQL_DOUBLE: case SQL_DECIMAL: case SQL_NUMERIC: return NumberKind::Any;
  default: return NumberKind::None;
  }
}


// True when text is a number as SQL writes one: digits with a sign, a point and an exponent as the
// kind allows.
bool isNumber(const std::string& text, NumberKind kind) {
  size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-'))
    ++at;
  size_t digits = 0;
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
    ++at, ++digits;
  if (kind == NumberKind::Whole)
    return digits > 0 && at == text.size();
  if (at < text.size() && text[at] == '.')
    for (++at; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at)
      ++digits;
  if (digits == 0)
    return false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
      ++at;
    size_t exponent = at;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
      ++at;
    if (at == exponent)
      return false;
  }
  return at == text.size();
}

//! Why a field does not fit its column: the SQLSTATE and the words; no SQLSTATE when it fits.
struct TypeFault {
  const char* sqlstate = nullptr;
  const char* words = "";
};

// The check of one field for its column's type.
TypeFault typeFault(const Field& field, SQLSMALLINT sqlType) {
  if (field.null)
    return {};
  NumberKind kind = numberKind(sqlType);
  if (kind != NumberKind::None && !isNumber(field.text, kind))
    return {"22018", kind == NumberKind::Whole ? "is not a whole number" : "is not a number"};
  if (kind == NumberKind::Whole) {
    errno = 0;
    long long value = std::strtoll(field.text.c_str(), nullptr, 10);
    long long limit = sqlType == SQL_SMALLINT ? 32767 : sqlType == SQL_INTEGER ? 2147483647LL : 0;
    if (errno == ERANGE || (limit && (value > limit || value < -limit - 1)))
      return {"22003", "is out of the range of the column"};
  }
  // A date, time or timestamp is read by the reader of an INSERT's literal, so that a file takes
  // exactly the spellings a statement takes and refuses the others with the same SQLSTATE.
  if (sqlType == SQL_DATE || sqlType == SQL_TIME || sqlType == SQL_TIMESTAMP) {
    std::string stored;
    const char kind = sqlType == SQL_DATE ? 'D' : sqlType == SQL_TIME ? 'T' : 'S';
    if (const char* sqlstate = orx::readTemporalText(kind, field.text.data(), field.text.size(), stored)) {
      const bool range = std::strcmp(sqlstate, "22008") == 0;
      return {sqlstate, sqlType == SQL_DATE   ? (range ? "is no day of the calendar" : "is not a date (yyyy-mm-dd)")
                        : sqlType == SQL_TIME ? (range ? "is no time of the clock" : "is not a time (hh:mm:ss)")
                        : range               ? "is no moment of the calendar"
                                              : "is not a timestamp (yyyy-mm-dd hh:mm:ss.ffffff)"};
    }
  }
  return {};
}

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

constexpr size_t kBatchRows = 1000;

//! The load of one file: the table's columns, the prepared INSERT and the rows gathered for it.
class TableLoad {
public:
  TableLoad(SQLHENV env, SQLHDBC dbc, const LoadCommand& command) : env_(env), dbc_(dbc), command_(command) {
    for (const std::string& part : command.table)
      tableName_ += (tableName_.empty() ? "" : ".") + quoteIdentifier(part);
  }

  LoadResult run() {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(command_.file.c_str(), "rb"), std::fclose);
    if (!file)
      return fail("428A1", "cannot read the file \"" + command_.file + "\": " + std::strerror(errno));
    if (!describeTable())
      return result_;
    DelimitedReader reader(file.get(), command_.delimiter);
    std::vector<Field> record;
    std::vector<size_t> order; // for each bound column, its place in the table
    if (command_.header) {
      if (!reader.next(record))
        return reader.error().empty() ? fail("42802", "the file has no header line") : failAt(reader, "22000", reader.error());
      if (!mapHeader(record, order))
        return result_;
    } else {
      for (size_t i = 0; i < columns_.size(); ++i)
        order.push_back(i);
    }
    if (!prepare(order))
      return result_;
    while (reader.next(record)) {
      if (record.size() != order.size())
        return failAt(reader, "42802", "the line has " + std::to_string(record.size()) + " fields where " +
                                           std::to_string(order.size()) + " are loaded");
      for (size_t i = 0; i < record.size(); ++i) {
        const Column& column = columns_[order[i]];
        TypeFault fault = typeFault(record[i], column.sqlType);
        if (fault.sqlstate)
          return failAt(reader, fault.sqlstate,
                        "the value \"" + record[i].text.substr(0, 64) + "\" of column " + column.name + " " + fault.words);
      }
      batch_.push_back(record);
      lines_.push_back(reader.line());
      if (batch_.size() == kBatchRows && !flush())
        return result_;
    }
    if (!reader.error().empty())
      return failAt(reader, "22000", reader.error());
    if (!batch_.empty() && !flush())
      return result_;
    result_.ok = true;
    return result_;
  }

private:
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
      return false;
    }
    SQLSMALLINT count = 0;
    if (SQLPrepare(query.stmt, sqlText("SELECT * FROM " + tableName_), SQL_NTS) != SQL_SUCCESS ||
        SQLNumResultCols(query.stmt, &count) != SQL_SUCCESS) {
      takeDiagnostic(env_, dbc_, query.stmt, result_);
      return false;
    }
    for (SQLUSMALLINT c = 1; c <= count; ++c) {
      SQLCHAR name[257] = {0};
      Column column;
      if (SQLDescribeCol(query.stmt, c, name, sizeof name, nullptr, &column.sqlType, &column.precision,
                         &column.scale, nullptr) != SQL_SUCCESS) {
        takeDiagnostic(env_, dbc_, query.stmt, result_);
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
        fail("42711", command_.file + ", line 1: the header names the column " + found->name + " twice");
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
      return false;
    }
    if (SQLPrepare(insert_.stmt, sqlText("INSERT INTO " + tableName_ + " (" + names + ") VALUES (" + markers + ")"),
                   SQL_NTS) != SQL_SUCCESS) {
      takeDiagnostic(env_, dbc_, insert_.stmt, result_);
      return false;
    }
    values_.resize(bound_.size());
    indicators_.resize(bound_.size());
    return true;
  }

  // Inserts the gathered rows with one execution of the statement: column-wise arrays, each value at
  // its column's stride.
  bool flush() {
    const size_t rows = batch_.size();
    for (size_t c = 0; c < bound_.size(); ++c) {
      size_t stride = 1;
      for (const auto& row : batch_)
        stride = std::max(stride, row[c].text.size() + 1);
      values_[c].assign(stride * rows, '\0');
      indicators_[c].resize(rows);
      for (size_t r = 0; r < rows; ++r) {
        const Field& field = batch_[r][c];
        std::memcpy(&values_[c][r * stride], field.text.data(), field.text.size());
        indicators_[c][r] = field.null ? SQL_NULL_DATA : static_cast<SQLINTEGER>(field.text.size());
      }
      const Column& column = bound_[c];
      SQLBindParameter(insert_.stmt, static_cast<SQLUSMALLINT>(c + 1), SQL_PARAM_INPUT, SQL_C_CHAR, column.sqlType,
                       column.precision, column.scale, values_[c].data(), static_cast<SQLINTEGER>(stride),
                       indicators_[c].data());
    }
    SQLUINTEGER current = 0;
    SQLParamOptions(insert_.stmt, static_cast<SQLUINTEGER>(rows), &current);
    SQLRETURN rc = SQLExecute(insert_.stmt);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
      takeDiagnostic(env_, dbc_, insert_.stmt, result_);
      size_t row = current >= 1 && current <= rows ? current - 1 : 0;
      result_.message = command_.file + ", line " + std::to_string(lines_[row]) + ": " + result_.message;
      return false;
    }
    result_.rows += static_cast<long>(rows);
    batch_.clear();
    lines_.clear();
    return true;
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
  LoadResult result_;
};

} // namespace

bool isLoad(const std::string& text) {
  size_t at = 0;
  return takeKeyword(text, at, "LOAD");
}

bool parseLoad(const std::string& text, LoadCommand& command, std::string& error) {
  error = "the statement is written LOAD 'file' INTO table [HEADER] [DELIMITER 'c']";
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
      if (!takeQuoted(text, at, '\'', delimiter) || delimiter.size() != 1 || delimiter[0] == '"' ||
          delimiter[0] == '\n' || delimiter[0] == '\r')
        return false;
      command.delimiter = delimiter[0];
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
  LoadResult result = TableLoad(env, dbc, command).run();
  if (result.ok && autocommit && SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT) != SQL_SUCCESS) {
    takeDiagnostic(env, dbc, nullptr, result);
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
