// Result sets: describing columns, binding them (column-wise or row-wise, or to files), fetching one
// row or a row set with per-row status, and reading values in pieces with SQLGetData. A row whose
// value cannot be converted gets status 5 in a row set; the others are still delivered.
#include "platform/orx/catalog.h"
#include "platform/orx/cli_convert.h"
#include "platform/orx/c_boundary.h"
#include "platform/orx/cli_handles.h"
#include "platform/orx/dialect.h"
#include "platform/orx/routine_function.h"
#include "platform/orx/shortest_real.h"
#include "platform/orx/view_types.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

using namespace orx;

namespace {

//! What a result column reports about its type.
struct TypeInfo {
  SQLSMALLINT sqlType = SQL_VARCHAR;
  SQLUINTEGER precision = 0;
  SQLSMALLINT scale = 0;
  const char* name = "VARCHAR";
};

bool has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

TypeInfo typeFromDeclaration(const char* declared) {
  std::string decl;
  for (const char* c = declared; *c; ++c)
    decl += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
  long first = 0, second = 0;
  size_t open = decl.find('(');
  if (open != std::string::npos) {
    first = std::strtol(decl.c_str() + open + 1, nullptr, 10);
    size_t comma = decl.find(',', open);
    if (comma != std::string::npos)
      second = std::strtol(decl.c_str() + comma + 1, nullptr, 10);
  }
  bool bits = has(decl, "BIT DATA") || has(decl, "BINARY");
  struct Rule {
    const char* word;
    SQLSMALLINT type;
    SQLSMALLINT bitType;
    SQLUINTEGER precision;
    const char* name;
  };
  static const Rule rules[] = {
      {"TIMESTAMP", SQL_TIMESTAMP, SQL_TIMESTAMP, 26, "TIMESTAMP"}, {"DATE", SQL_DATE, SQL_DATE, 10, "DATE"},
      {"TIME", SQL_TIME, SQL_TIME, 8, "TIME"}, {"DBCLOB", SQL_DBCLOB, SQL_DBCLOB, 0, "DBCLOB"},
      {"CLOB", SQL_CLOB, SQL_CLOB, 0, "CLOB"}, {"BLOB", SQL_BLOB, SQL_BLOB, 0, "BLOB"},
      {"LONG VARGRAPHIC", SQL_LONGVARGRAPHIC, SQL_LONGVARGRAPHIC, 16350, "LONG VARGRAPHIC"},
      {"VARGRAPHIC", SQL_VARGRAPHIC, SQL_VARGRAPHIC, 0, "VARGRAPHIC"}, {"GRAPHIC", SQL_GRAPHIC, SQL_GRAPHIC, 1, "GRAPHIC"},
      {"LONG VARCHAR", SQL_LONGVARCHAR, SQL_LONGVARBINARY, 32700, "LONG VARCHAR"},
      {"VARBINARY", SQL_VARBINARY, SQL_VARBINARY, 0, "VARCHAR"}, {"BINARY", SQL_BINARY, SQL_BINARY, 1, "CHAR"},
      {"VARCHAR", SQL_VARCHAR, SQL_VARBINARY, 0, "VARCHAR"}, {"CHAR", SQL_CHAR, SQL_BINARY, 1, "CHAR"},
      {"BIGINT", SQL_BIGINT, SQL_BIGINT, 19, "BIGINT"}, {"SMALLINT", SQL_SMALLINT, SQL_SMALLINT, 5, "SMALLINT"},
      {"INT", SQL_INTEGER, SQL_INTEGER, 10, "INTEGER"}, {"DEC", SQL_DECIMAL, SQL_DECIMAL, 5, "DECIMAL"},
      {"NUMERIC", SQL_DECIMAL, SQL_DECIMAL, 5, "DECIMAL"}, {"REAL", SQL_REAL, SQL_REAL, 7, "REAL"},
      {"DOUBLE", SQL_DOUBLE, SQL_DOUBLE, 15, "DOUBLE"}, {"FLOAT", SQL_DOUBLE, SQL_DOUBLE, 15, "DOUBLE"},
      {"TEXT", SQL_VARCHAR, SQL_VARCHAR, 0, "VARCHAR"},
  };
  TypeInfo info;
  for (const Rule& rule : rules) {
    if (has(decl, rule.word)) {
      info = TypeInfo{bits ? rule.bitType : rule.type, rule.precision, 0, rule.name};
      break;
    }
  }
  bool fixed = info.sqlType == SQL_INTEGER || info.sqlType == SQL_SMALLINT || info.sqlType == SQL_BIGINT ||
               info.sqlType == SQL_REAL || info.sqlType == SQL_DOUBLE || info.sqlType == SQL_TIMESTAMP ||
               info.sqlType == SQL_DATE || info.sqlType == SQL_TIME;
  if (first > 0 && !fixed)
    info.precision = static_cast<SQLUINTEGER>(first);
  if (info.sqlType == SQL_DECIMAL)
    info.scale = static_cast<SQLSMALLINT>(second);
  if (info.sqlType == SQL_TIMESTAMP)
    info.scale = 6;
  return info;
}

TypeInfo typeFromValue(const Value* value) {
  if (!value)
    return TypeInfo{};
  switch (value->type) {
  case SQLITE_INTEGER:
    return value->integer >= INT32_MIN && value->integer <= INT32_MAX ? TypeInfo{SQL_INTEGER, 10, 0, "INTEGER"}
                                                                        : TypeInfo{SQL_BIGINT, 19, 0, "BIGINT"};
  case SQLITE_FLOAT: return TypeInfo{SQL_DOUBLE, 15, 0, "DOUBLE"};
  case SQLITE_BLOB: return TypeInfo{SQL_BLOB, static_cast<SQLUINTEGER>(value->data().size()), 0, "BLOB"};
  default: return TypeInfo{SQL_VARCHAR, static_cast<SQLUINTEGER>(value->data().size()), 0, "VARCHAR"};
  }
}

// The compiled main statement of a described text, or null (with a diagnostic when rc is set).
sqlite3_stmt* mainStatement(Statement& stmt, SQLRETURN& rc) {
  rc = SQL_SUCCESS;
  if (!stmt.prepared) {
    rc = stmt.fail("HY010", "function sequence error: no statement prepared");
    return nullptr;
  }
  // Described as the next execution will run it: translated again after a change of the schema.
  if ((rc = translateIfSchemaChanged(stmt)) != SQL_SUCCESS)
    return nullptr;
  if (!stmt.isQuery)
    return nullptr;
  if (!compileStatement(stmt, stmt.mainIndex)) {
    rc = SQL_ERROR;
    return nullptr;
  }
  return stmt.compiled[stmt.mainIndex];
}

int columnCount(Statement& stmt, SQLRETURN& rc) {
  sqlite3_stmt* main = mainStatement(stmt, rc);
  return main ? sqlite3_column_count(main) : 0;
}

// The statement of a call that describes result columns, with their count in n (0 for a text that
// returns no rows); null with rc set when nothing can be described.
Statement* describedStatement(SQLHSTMT hstmt, int& n, SQLRETURN& rc) {
  Statement* stmt = usableStatement(hstmt, rc);
  if (!stmt)
    return nullptr;
  n = columnCount(*stmt, rc);
  return rc == SQL_SUCCESS ? stmt : nullptr;
}

// The ORX declaration of a table column as the catalog metadata records it ("" when unknown), with the
// distinct type "schema.name" when the column has one.
std::string catalogDeclaration(Statement& stmt, int index, std::string* distinct) {
  static const char* const lookup =
      "SELECT C.TYPESCHEMA, C.TYPENAME, COALESCE(T.SOURCENAME, C.TYPENAME), C.LENGTH, C.SCALE, C.SUBTYPE "
      "FROM main.\"SYSORX.COLUMNS\" C LEFT JOIN main.\"SYSORX.DATATYPES\" T "
      "ON T.TYPESCHEMA = C.TYPESCHEMA AND T.TYPENAME = C.TYPENAME "
      "WHERE C.TABSCHEMA = ?1 AND C.TABNAME = ?2 AND C.COLNAME = ?3";
  sqlite3_stmt* main = stmt.compiled[stmt.mainIndex];
  const char* table = sqlite3_column_table_name(main, index);
  const char* column = sqlite3_column_origin_name(main, index);
  sqlite3_stmt* query = nullptr;
  if (!table || !column || sqlite3_prepare_v2(stmt.session().db(), lookup, -1, &query, nullptr) != SQLITE_OK) {
    sqlite3_finalize(query);
    return std::string();
  }
  std::string schema, name;
  orxNameOf(table, schema, name);
  sqlite3_bind_text(query, 1, schema.data(), static_cast<int>(schema.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(query, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(query, 3, column, -1, SQLITE_TRANSIENT);
  std::string declaration;
  if (sqlite3_step(query) == SQLITE_ROW) {
    auto text = [&](int i) {
      const unsigned char* t = sqlite3_column_text(query, i);
      return std::string(t ? reinterpret_cast<const char*>(t) : "");
    };
    declaration = text(2) + "(" + text(3) + "," + text(4) + ")" + (text(5) == "B" ? " FOR BIT DATA" : "");
    if (distinct && text(0) != "SYSZEL" && text(0) != "SYSIBM")
      *distinct = text(0) + "." + text(1);
  }
  sqlite3_finalize(query);
  return declaration;
}

// The query's result columns as the dialect reads them, read once; none when their number is not the
// number of columns SQLite gives.
const ResultColumns& dialectColumns(Statement& stmt) {
  if (!stmt.resultColumnsRead) {
    stmt.resultColumns = resultColumns(stmt.session().db(), SessionInfo{stmt.translatedIn}, stmt.text.data(),
                                       static_cast<long>(stmt.text.size()));
    if (stmt.resultColumns.types.size() != static_cast<size_t>(sqlite3_column_count(stmt.compiled[stmt.mainIndex])))
      stmt.resultColumns = {};
    stmt.resultColumnsRead = true;
  }
  return stmt.resultColumns;
}

// The type result column index is declared with; false when only its value tells one.
bool declaredColumnType(Statement& stmt, int index, TypeInfo& type) {
  // The dialect's type comes first: a column of a compound query (also through a view or a derived
  // table) has the common type of its parts, which SQLite's declaration (the first part's) does not
  // give, and an expression has the type the dialect gives it (a DECIMAL sum its precision and scale),
  // not the type of the value a row happens to hold.
  const std::vector<std::string>& types = dialectColumns(stmt).types;
  if (static_cast<size_t>(index) < types.size() && !types[index].empty()) {
    type = typeFromDeclaration(types[index].c_str());
    return true;
  }
  std::string declaration = catalogDeclaration(stmt, index, nullptr);
  if (!declaration.empty()) {
    type = typeFromDeclaration(declaration.c_str());
    return true;
  }
  const char* declared = sqlite3_column_decltype(stmt.compiled[stmt.mainIndex], index);
  if (declared) {
    type = typeFromDeclaration(declared);
    return true;
  }
  return false;
}

TypeInfo columnType(Statement& stmt, int index) {
  TypeInfo type;
  if (declaredColumnType(stmt, index, type))
    return type;
  const Value* value = nullptr;
  if (stmt.hasCurrent && static_cast<size_t>(index) < stmt.current.size())
    value = &stmt.current[index];
  return typeFromValue(value);
}

// The name of result column index (from 0): an expression the server names by position gets its number;
// the second of two columns of a derived table named alike but for case, which SQLite renumbers ("D:1")
// where a '*' brings them out, the name the query gave it.
std::string resultColumnName(Statement& stmt, int index) {
  const char* name = sqlite3_column_name(stmt.compiled[stmt.mainIndex], index);
  // Several such columns of a parenthesised part brought out by a '*' are renumbered by SQLite too.
  if (name && std::strncmp(name, kPositionalColumnName, std::strlen(kPositionalColumnName)) == 0) {
    const char* rest = name + std::strlen(kPositionalColumnName);
    if (*rest == '\0' || (*rest == ':' && rest[1] && std::strspn(rest + 1, "0123456789") == std::strlen(rest + 1)))
      return std::to_string(index + 1);
  }
  if (!name)
    return "";
  if (!std::strchr(name, ':'))
    return name;
  const std::vector<std::string>& names = dialectColumns(stmt).names;
  return static_cast<size_t>(index) < names.size() ? writtenColumnName(name, names[index]) : name;
}

SQLSMALLINT columnNullable(Statement& stmt, int index) {
  sqlite3_stmt* main = stmt.compiled[stmt.mainIndex];
  const char* database = sqlite3_column_database_name(main, index);
  const char* table = sqlite3_column_table_name(main, index);
  const char* column = sqlite3_column_origin_name(main, index);
  int notNull = 0;
  if (table && column &&
      sqlite3_table_column_metadata(stmt.session().db(), database, table, column, nullptr, nullptr, &notNull, nullptr,
                                    nullptr) == SQLITE_OK)
    return notNull ? SQL_NO_NULLS : SQL_NULLABLE;
  return SQL_NULLABLE;
}

// Takes what step rc of the cursor's statement main gave: 1 standing on the row it read, 0 the cursor
// finished at the end of the rows, -1 finished after an error (diagnostic added).
int takeStep(Statement& stmt, sqlite3_stmt* main, int rc) {
  if (rc == SQLITE_ROW) {
    readRow(main, stmt.current, true);
    stmt.hasCurrent = true;
    return 1;
  }
  stmt.current.clear(); // its borrowed values went with the step
  if (rc != SQLITE_DONE)
    stmt.failSqlite(sqlite3_db_handle(main), rc);
  sqlite3_reset(main);
  stmt.stepping = false;
  stmt.session().removeCursor(&stmt);
  return rc == SQLITE_DONE ? 0 : -1;
}

// Loads the next result row into stmt.current: 1 a row, 0 the end, -1 an error (diagnostic added).
int nextRow(Statement& stmt) {
  stmt.hasCurrent = false;
  if (!stmt.buffered.empty()) {
    stmt.current = std::move(stmt.buffered.front());
    stmt.buffered.pop_front();
    stmt.hasCurrent = true;
    return 1;
  }
  if (!stmt.stepping)
    return 0;
  sqlite3_stmt* main = stmt.cursorStatement();
  int rc = stmt.peeked ? SQLITE_ROW : sqlite3_step(main);
  stmt.peeked = false;
  return takeStep(stmt, main, rc);
}

// Name of the file a column is bound to: any negative length means a terminated name.
std::string boundFileName(const ColumnBinding& b) {
  SQLSMALLINT length = b.fileNameLength ? *b.fileNameLength : SQL_NTS;
  if (length >= 0)
    return std::string(reinterpret_cast<const char*>(b.fileName), length);
  return b.terminatedFileName();
}

Outcome writeFile(Statement& stmt, const ColumnBinding& b, const Value& value) {
  if (value.type == SQLITE_NULL) {
    if (b.indicator)
      *b.indicator = SQL_NULL_DATA;
    return Outcome::Ok;
  }
  std::string converted = value.type == SQLITE_BLOB || value.type == SQLITE_TEXT ? std::string() : valueText(value);
  std::string_view data = value.type == SQLITE_BLOB || value.type == SQLITE_TEXT ? value.data() : converted;
  SQLUINTEGER options = b.fileOptions ? *b.fileOptions : SQL_FILE_OVERWRITE;
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
  flags |= options & SQL_FILE_APPEND ? O_APPEND : options & SQL_FILE_CREATE ? O_EXCL : O_TRUNC;
  std::string name = boundFileName(b);
  int fd = name.empty() ? -1 : ::open(name.c_str(), flags, 0644);
  size_t written = 0;
  while (fd >= 0 && written < data.size()) {
    ssize_t n = ::write(fd, data.data() + written, data.size() - written);
    if (n <= 0)
      break;
    written += static_cast<size_t>(n);
  }
  if (fd >= 0)
    ::close(fd);
  if (fd < 0 || written < data.size()) {
    stmt.fail("58004", "cannot write the column file \"" + name + "\": " + std::strerror(errno));
    return Outcome::Unsupported;
  }
  if (b.stringLength)
    *b.stringLength = static_cast<SQLINTEGER>(data.size());
  if (b.indicator)
    *b.indicator = static_cast<SQLINTEGER>(data.size());
  return Outcome::Ok;
}

// Text bound as character data that fits its buffer whole, written in line: the bytes, the terminator
// and the length. False, with nothing written, when it does not fit.
bool writeWholeText(const char* data, size_t size, char* base, SQLINTEGER bufferLength, SQLINTEGER* indicator) {
  if (base == nullptr || bufferLength <= 0 || size >= static_cast<size_t>(bufferLength))
    return false;
  if (size > 0)
    std::memcpy(base, data, size);
  base[size] = 0;
  if (indicator)
    *indicator = static_cast<SQLINTEGER>(size);
  return true;
}

// An integer bound as character data whose digits (as writeValue gives them) fit its buffer whole,
// written in line like a text.
bool writeWholeInteger(int64_t integer, char* base, SQLINTEGER bufferLength, SQLINTEGER* indicator, LastDigits& last) {
  if (last.size == 0 || last.integer != integer) {
    const auto written = std::to_chars(last.text, last.text + sizeof last.text, integer);
    last.integer = integer;
    last.size = static_cast<unsigned char>(written.ptr - last.text);
  }
  return writeWholeText(last.text, last.size, base, bufferLength, indicator);
}

// A text or an integer bound as character data that fits its buffer whole, written in line. False,
// with nothing written, for every other value, which writeValue takes.
bool writeWholeCharacters(const Value& value, char* base, SQLINTEGER bufferLength, SQLINTEGER* indicator,
                          LastDigits& last) {
  if (value.type == SQLITE_TEXT) {
    const std::string_view data = value.data();
    return writeWholeText(data.data(), data.size(), base, bufferLength, indicator);
  }
  if (value.type == SQLITE_INTEGER)
    return writeWholeInteger(value.integer, base, bufferLength, indicator, last);
  return false;
}

// Where column binding b, taking C type cType, puts row-set row `row`: its value and its indicator (null
// when not bound).
void rowTargets(const Statement& stmt, const ColumnBinding& b, SQLSMALLINT cType, size_t row, char*& base,
                SQLINTEGER*& indicator) {
  base = static_cast<char*>(b.value);
  indicator = b.indicator;
  if (stmt.bindType > 0) {
    base = base ? base + row * stmt.bindType : nullptr;
    indicator = indicator ? reinterpret_cast<SQLINTEGER*>(reinterpret_cast<char*>(indicator) + row * stmt.bindType) : nullptr;
  } else {
    size_t element = fixedSize(cType) ? fixedSize(cType) : static_cast<size_t>(b.bufferLength);
    base = base ? base + row * element : nullptr;
    indicator = indicator ? indicator + row : nullptr;
  }
}

// Whether the statement's result columns have types of their own (not a procedure's result set).
bool typedColumns(const Statement& stmt) {
  return !stmt.call && stmt.mainIndex < stmt.compiled.size() && stmt.compiled[stmt.mainIndex];
}

// The place in cache (one entry a result column, unknown until first told) of what is known of
// result column c: told once per prepared statement.
template <class T>
T& knownOfColumn(Statement& stmt, std::vector<T>& cache, size_t c, const T& unknown) {
  if (cache.size() != stmt.current.size())
    cache.assign(stmt.current.size(), unknown);
  return cache[c];
}

// Whether result column c of the statement is described REAL, told once per prepared statement.
bool describedReal(Statement& stmt, size_t c) {
  if (!typedColumns(stmt))
    return false;
  signed char& known = knownOfColumn<signed char>(stmt, stmt.realColumns, c, -1);
  if (known < 0)
    known = columnType(stmt, static_cast<int>(c)).sqlType == SQL_REAL ? 1 : 0;
  return known == 1;
}

// The precision and scale a numeric structure takes from result column c: a DECIMAL column's own; none
// (the value's own digits) for another column or one of a procedure's result set.
// Told once per prepared statement.
NumericShape columnShape(Statement& stmt, size_t c) {
  if (!typedColumns(stmt))
    return NumericShape{};
  std::pair<int, int>& known = knownOfColumn(stmt, stmt.numericColumns, c, std::pair<int, int>(-1, 0));
  if (known.first < 0) {
    const TypeInfo type = columnType(stmt, static_cast<int>(c));
    known = type.sqlType == SQL_DECIMAL ? std::pair<int, int>(static_cast<int>(type.precision), type.scale)
                                        : std::pair<int, int>(0, 0);
  }
  return NumericShape{known.first, known.second};
}

// The C type result column c goes into when asked for as cType: SQL_C_DEFAULT stands for the C type of
// the column's described SQL type (character data for a procedure's result set), told once per
// prepared statement; any other C type is itself.
SQLSMALLINT targetCType(Statement& stmt, size_t c, SQLSMALLINT cType) {
  if (cType != SQL_C_DEFAULT)
    return cType;
  if (!typedColumns(stmt))
    return SQL_C_CHAR;
  SQLSMALLINT& known = knownOfColumn<SQLSMALLINT>(stmt, stmt.defaultCTypes, c, 0);
  if (known == 0)
    known = defaultCType(columnType(stmt, static_cast<int>(c)).sqlType);
  return known;
}

// What a result column's described type holds, as far as the C types it can go into go: a type of
// none of these (character data) goes into every C type, its value deciding.
enum ColumnKind : signed char { kCharacterColumn, kNumberColumn, kBinaryColumn, kDateColumn, kTimeColumn, kTimestampColumn };

// The kind of result column c, told once per prepared statement: character data for a procedure's
// result set and for a column whose type only its value tells.
ColumnKind columnKind(Statement& stmt, size_t c) {
  if (!typedColumns(stmt))
    return kCharacterColumn;
  signed char& known = knownOfColumn<signed char>(stmt, stmt.columnKinds, c, -1);
  if (known < 0) {
    TypeInfo type;
    known = kCharacterColumn;
    if (declaredColumnType(stmt, static_cast<int>(c), type)) {
      switch (type.sqlType) {
      case SQL_SMALLINT: case SQL_INTEGER: case SQL_BIGINT: case SQL_REAL: case SQL_DOUBLE: case SQL_DECIMAL:
        known = kNumberColumn;
        break;
      case SQL_BINARY: case SQL_VARBINARY: case SQL_LONGVARBINARY: case SQL_BLOB: known = kBinaryColumn; break;
      case SQL_DATE: known = kDateColumn; break;
      case SQL_TIME: known = kTimeColumn; break;
      case SQL_TIMESTAMP: known = kTimestampColumn; break;
      default: break;
      }
    }
  }
  return static_cast<ColumnKind>(known);
}

// True when no value of result column c can go into cType (07006, restricted data type attribute
// violation): a number into a date, time or timestamp structure; a binary string into a number or a
// structure; a date, time or timestamp into a number; a date into a time structure and a time into a
// date structure. Character and binary C types take every column.
bool cannotTake(Statement& stmt, size_t c, SQLSMALLINT cType) {
  const bool date = cType == SQL_C_DATE || cType == SQL_C_TYPE_DATE;
  const bool time = cType == SQL_C_TIME || cType == SQL_C_TYPE_TIME;
  const bool timestamp = cType == SQL_C_TIMESTAMP || cType == SQL_C_TYPE_TIMESTAMP;
  const bool number = fixedSize(cType) > 0 && !date && !time && !timestamp;
  if (!number && !date && !time && !timestamp)
    return false;
  switch (columnKind(stmt, c)) {
  case kNumberColumn: return !number;
  case kBinaryColumn: return true;
  case kDateColumn: return number || time;
  case kTimeColumn: return number || date;
  case kTimestampColumn: return number;
  default: return false;
  }
}

SQLRETURN failCannotTake(Statement& stmt, size_t c, SQLSMALLINT cType) {
  return stmt.fail("07006", "restricted data type attribute violation: column " + std::to_string(c + 1) +
                                " cannot be converted to C type " + std::to_string(cType));
}

// A REAL value as a character string: the value is a single-precision number, shown with the digits
// that tell it from its neighbouring singles (0.1, not the 0.10000000149011612 its double would show).
// A double a REAL column kept from an earlier release, which no single holds, is shown as a double.
bool realShownAsSingle(Statement& stmt, size_t c, const Value& value, Value& shown) {
  if (value.type != SQLITE_FLOAT || !describedReal(stmt, c))
    return false;
  const float single = static_cast<float>(value.real);
  if (!std::isfinite(value.real) || static_cast<double>(single) != value.real)
    return false;
  char text[kShortestRealSize];
  shown.type = SQLITE_TEXT;
  shown.bytes.assign(text, shownSingleText(single, text));
  return true;
}

// Writes the current row into the bound buffers of row-set row `row`. Returns the worst outcome;
// a failed conversion leaves a diagnostic naming the column.
Outcome deliverRow(Statement& stmt, size_t row) {
  Outcome worst = Outcome::Ok;
  for (size_t c = 0; c < stmt.columns.size() && c < stmt.current.size(); ++c) {
    const ColumnBinding& b = stmt.columns[c];
    const Value& value = stmt.current[c];
    Outcome outcome;
    if (b.toFile) {
      if (writeFile(stmt, b, value) != Outcome::Ok)
        return Outcome::Unsupported;
      continue;
    }
    if (!b.value && !b.indicator)
      continue;
    const SQLSMALLINT cType = targetCType(stmt, c, b.cType);
    char* base;
    SQLINTEGER* indicator;
    rowTargets(stmt, b, cType, row, base, indicator);
    if (value.type == SQLITE_NULL && !indicator) {
      stmt.fail("22002", "indicator variable required but not supplied (column " + std::to_string(c + 1) + ")");
      worst = Outcome::Refused;
      continue;
    }
    // A null has no value to convert: only a value the column's type cannot give as cType is refused.
    if (value.type != SQLITE_NULL && cannotTake(stmt, c, cType)) {
      failCannotTake(stmt, c, cType);
      worst = Outcome::Refused;
      continue;
    }
    Value single;
    const bool shownAsSingle = cType == SQL_C_CHAR && realShownAsSingle(stmt, c, value, single);
    if (cType == SQL_C_CHAR && !shownAsSingle &&
        writeWholeCharacters(value, base, b.bufferLength, indicator, b.lastDigits))
      continue;
    size_t offset = 0;
    const NumericShape shape = cType == SQL_C_NUMERIC ? columnShape(stmt, c) : NumericShape{};
    outcome = writeValue(shownAsSingle ? single : value, cType, base, b.bufferLength, indicator, offset, shape);
    if (outcome == Outcome::Truncated || outcome == Outcome::FractionCut) {
      stmt.warn(outcomeSqlstate(outcome), std::string(outcome == Outcome::Truncated ? "data" : "fractional part") +
                                              " truncated in column " + std::to_string(c + 1));
      if (worst == Outcome::Ok)
        worst = outcome;
    } else if (outcome != Outcome::Ok) {
      stmt.fail(outcomeSqlstate(outcome), "cannot convert the value of column " + std::to_string(c + 1));
      worst = outcome;
    }
  }
  return worst;
}

// Holds the mutex of a connection (none for null, or for a connection without one) while it lives.
class RowSetLock {
public:
  explicit RowSetLock(sqlite3* db) : mutex(db ? sqlite3_db_mutex(db) : nullptr) { sqlite3_mutex_enter(mutex); }
  ~RowSetLock() { sqlite3_mutex_leave(mutex); }
  RowSetLock(const RowSetLock&) = delete;
  RowSetLock& operator=(const RowSetLock&) = delete;

private:
  sqlite3_mutex* mutex;
};

bool isFailure(Outcome outcome) {
  return outcome != Outcome::Ok && outcome != Outcome::Truncated && outcome != Outcome::FractionCut;
}

void startRow(Statement& stmt) {
  stmt.getDataOffset.assign(stmt.current.size(), 0);
  stmt.getDataDone.assign(stmt.current.size(), false);
}

// Checks the C type and buffer length of SQLBindCol and SQLGetData; the default type stands for the
// column's own (targetCType), told when a value goes into it.
SQLRETURN checkTarget(Statement& stmt, SQLSMALLINT cType, SQLINTEGER bufferLength) {
  if (cType != SQL_C_DEFAULT && !knownCType(cType))
    return stmt.fail("HY003", "invalid application buffer type: " + std::to_string(cType));
  if (bufferLength < 0)
    return stmt.fail("HY090", "invalid buffer length");
  return SQL_SUCCESS;
}

// The targets of the bound columns among the first `count` when every one of those columns is bound
// as character data (not to a file), as deliverWholeCharacters asks; null otherwise.
const std::vector<CharacterTarget>* characterTargets(Statement& stmt, size_t count) {
  std::vector<CharacterTarget>& targets = stmt.characterTargets;
  targets.clear();
  const size_t n = std::min(stmt.columns.size(), count);
  for (size_t c = 0; c < n; ++c) {
    ColumnBinding& b = stmt.columns[c];
    // A column bound with the default C type is told its C type with a row at hand, by deliverRow.
    if (b.toFile || b.cType != SQL_C_CHAR)
      return nullptr;
    if (!b.value && !b.indicator)
      continue;
    CharacterTarget t;
    t.value = static_cast<char*>(b.value);
    t.indicator = b.indicator;
    t.stride = stmt.bindType > 0 ? stmt.bindType : (fixedSize(b.cType) ? fixedSize(b.cType) : static_cast<size_t>(b.bufferLength));
    t.indicatorStride = stmt.bindType > 0 ? stmt.bindType : sizeof(SQLINTEGER);
    t.bufferLength = b.bufferLength;
    t.column = c;
    t.last = &b.lastDigits;
    targets.push_back(t);
  }
  return &targets;
}

// Writes row-set row `row` straight from SQLite's values when every bound column is character data
// that takes its text or integer whole, as deliverRow would without a diagnostic; false when some
// column needs more, and deliverRow then writes the whole row (again). The targets are worked out
// once for the set, not found again for every row.
bool deliverWholeCharacters(const std::vector<CharacterTarget>& targets, sqlite3_value** values, size_t row) {
  for (const CharacterTarget& t : targets) {
    char* base = t.value ? t.value + row * t.stride : nullptr;
    SQLINTEGER* indicator =
        t.indicator ? reinterpret_cast<SQLINTEGER*>(reinterpret_cast<char*>(t.indicator) + row * t.indicatorStride)
                    : nullptr;
    sqlite3_value* value = values[t.column];
    switch (sqlite3_value_type(value)) {
    case SQLITE_TEXT: {
      const unsigned char* text = sqlite3_value_text(value);
      if (text == nullptr || !writeWholeText(reinterpret_cast<const char*>(text),
                                             static_cast<size_t>(sqlite3_value_bytes(value)), base, t.bufferLength,
                                             indicator))
        return false;
      break;
    }
    case SQLITE_INTEGER:
      if (!writeWholeInteger(sqlite3_value_int64(value), base, t.bufferLength, indicator, *t.last))
        return false;
      break;
    default: return false;
    }
  }
  return true;
}

// Delivers the rows of a cursor reading in table order into row set rows fill.fetched on, inside one
// step of its scan (ORX_TAKE_ROW hands each row over as the scan meets it, without a step or a column
// call of its own). Ends like nextRow: standing on the set's last row when the set is full, the cursor
// finished at the end of the rows; -1 after an error (diagnostic added), else 0.
int fillInScan(Statement& stmt, RowSetFill& fill) {
  sqlite3_stmt* main = stmt.cursorStatement();
  stmt.hasCurrent = false;
  stmt.filling = &fill;
  const int rc = sqlite3_step(main);
  stmt.filling = nullptr;
  return std::min(takeStep(stmt, main, rc), 0);
}

} // namespace

namespace orx {

void takeRow(sqlite3_context* context, int argc, sqlite3_value** argv) {
  Statement* stmt = argc > 0 ? static_cast<Statement*>(boundPointer(context, argv[0], kRowSetPointer)) : nullptr;
  RowSetFill* fill = stmt ? stmt->filling : nullptr;
  if (!fill) {
    sqlite3_result_int(context, 1);
    return;
  }
  try {
    Outcome outcome = Outcome::Ok;
    // The bindings cannot change while the set is filled: where the columns go is worked out at its
    // first row.
    if (!fill->planned) {
      fill->characters = characterTargets(*stmt, static_cast<size_t>(argc - 1));
      fill->planned = true;
    }
    if (fill->characters == nullptr || !deliverWholeCharacters(*fill->characters, argv + 1, fill->fetched)) {
      Row& row = stmt->current;
      row.resize(static_cast<size_t>(argc - 1));
      for (int i = 1; i < argc; ++i)
        readValue(argv[i], row[i - 1], true);
      outcome = deliverRow(*stmt, fill->fetched);
    }
    fill->warned = fill->warned || outcome != Outcome::Ok;
    if (fill->rowStatus)
      fill->rowStatus[fill->fetched] = isFailure(outcome) ? SQL_ROW_ERROR : SQL_ROW_SUCCESS;
    ++fill->fetched;
    sqlite3_result_int(context, fill->fetched >= stmt->rowsetSize ? 1 : 0);
  } catch (const std::bad_alloc&) {
    sqlite3_result_error_nomem(context);
  } catch (...) { // nothing may unwind through SQLite's frames
    sqlite3_result_error(context, "a row could not be delivered", -1);
  }
}

} // namespace orx

extern "C" SQLRETURN SQLNumResultCols(SQLHSTMT hstmt, SQLSMALLINT* count) {
  return cliGuard(SQL_HANDLE_STMT, hstmt, [&]() -> SQLRETURN {
    SQLRETURN rc;
    Statement* stmt = usableStatement(hstmt, rc);
    if (!stmt)
      return rc;
    if (!count)
      return stmt->fail("HY009", "invalid argument: null count pointer");
    int n = columnCount(*stmt, rc);
    if (rc != SQL_SUCCESS)
      return rc;
    *count = static_cast<SQLSMALLINT>(n);
    return SQL_SUCCESS;
  });
}

extern "C" SQLRETURN SQLDescribeCol(SQLHSTMT hstmt, SQLUSMALLINT icol, SQLCHAR* name, SQLSMALLINT nameMax,
                                    SQLSMALLINT* nameLength, SQLSMALLINT* sqlType, SQLUINTEGER* precision,
                                    SQLSMALLINT* scale, SQLSMALLINT* nullable) {
  return cliGuard(SQL_HANDLE_STMT, hstmt, [&]() -> SQLRETURN {
    SQLRETURN rc;
    int n = 0;
    Statement* stmt = describedStatement(hstmt, n, rc);
    if (!stmt)
      return rc;
    if (icol < 1 || icol > n)
      return stmt->fail("07009", "invalid column number " + std::to_string(icol));
    if (nameMax < 0)
      return stmt->fail("HY090", "invalid buffer length");
    int index = icol - 1;
    std::string columnName = resultColumnName(*stmt, index);
    TypeInfo type = columnType(*stmt, index);
    if (sqlType)
      *sqlType = type.sqlType;
    if (precision)
      *precision = type.precision;
    if (scale)
      *scale = type.scale;
    if (nullable)
      *nullable = columnNullable(*stmt, index);
    if (!copyText(columnName, name, nameMax, nameLength))
      return stmt->warn("01004", "column name truncated");
    return SQL_SUCCESS;
  });
}

extern "C" SQLRETURN SQLColAttributes(SQLHSTMT hstmt, SQLUSMALLINT icol, SQLUSMALLINT descType, SQLPOINTER value,
                                      SQLSMALLINT valueMax, SQLSMALLINT* valueLength, SQLINTEGER* number) {
  return cliGuard(SQL_HANDLE_STMT, hstmt, [&]() -> SQLRETURN {
    SQLRETURN rc;
    int n = 0;
    Statement* stmt = describedStatement(hstmt, n, rc);
    if (!stmt)
      return rc;
    if (descType == SQL_COLUMN_COUNT) {
      if (number)
        *number = n;
      return SQL_SUCCESS;
    }
    if (icol < 1 || icol > n)
      return stmt->fail("07009", "invalid column number " + std::to_string(icol));
    int index = icol - 1;
    TypeInfo type = columnType(*stmt, index);
    std::string text;
    SQLINTEGER numeric = 0;
    switch (descType) {
    case SQL_COLUMN_NAME:
    case SQL_COLUMN_LABEL: text = resultColumnName(*stmt, index); break;
    case SQL_COLUMN_TYPE: numeric = type.sqlType; break;
    case SQL_COLUMN_LENGTH:
    case SQL_COLUMN_PRECISION:
    case SQL_COLUMN_DISPLAY_SIZE: numeric = static_cast<SQLINTEGER>(type.precision); break;
    case SQL_COLUMN_SCALE: numeric = type.scale; break;
    case SQL_COLUMN_NULLABLE: numeric = columnNullable(*stmt, index); break;
    case SQL_COLUMN_TYPE_NAME: text = type.name; break;
    case SQL_COLUMN_DISTINCT_TYPE: catalogDeclaration(*stmt, index, &text); break;
    default: return stmt->fail("HY091", "descriptor type out of range: " + std::to_string(descType));
    }
    if (number)
      *number = numeric;
    if (!copyText(text, static_cast<SQLCHAR*>(value), valueMax, valueLength))
      return stmt->warn("01004", "attribute text truncated");
    return SQL_SUCCESS;
  });
}

extern "C" SQLRETURN SQLBindCol(SQLHSTMT hstmt, SQLUSMALLINT icol, SQLSMALLINT cType, SQLPOINTER value,
                                SQLINTEGER bufferLength, SQLINTEGER* indicator) {
  return cliGuard(SQL_HANDLE_STMT, hstmt, [&]() -> SQLRETURN {
    SQLRETURN rc;
    Statement* stmt = usableStatement(hstmt, rc);
    if (!stmt)
      return rc;
    if ((rc = checkTarget(*stmt, cType, bufferLength)) != SQL_SUCCESS)
      return rc;
    ColumnBinding* slot = freshBinding(stmt->columns, icol);
    if (!slot)
      return stmt->fail("07009", "invalid column number 0");
    if (value || indicator) {
      slot->cType = cType;
      slot->value = value;
      slot->bufferLength = bufferLength;
      slot->indicator = indicator;
    }
    return SQL_SUCCESS;
  });
}

extern "C" SQLRETURN SQLBindFileToCol(SQLHSTMT hstmt, SQLUSMALLINT icol, SQLCHAR* fileName,
                                      SQLSMALLINT* fileNameLength, SQLUINTEGER* fileOptions,
                                      SQLSMALLINT maxFileNameLength, SQLINTEGER* stringLength, SQLINTEGER* indicator) {
  return cliGuard(SQL_HANDLE_STMT, hstmt, [&]() -> SQLRETURN {
    SQLRETURN rc;
    Statement* stmt = usableStatement(hstmt, rc);
    if (!stmt)
      return rc;
    if (!fileName)
      return stmt->fail("HY009", "invalid argument: no file name");
    if (fileOptions && *fileOptions != SQL_FILE_CREATE && *fileOptions != SQL_FILE_OVERWRITE && *fileOptions != SQL_FILE_APPEND)
      return stmt->fail("HY024", "invalid file option: " + std::to_string(*fileOptions));
    ColumnBinding* slot = freshBinding(stmt->columns, icol);
    if (!slot)
      return stmt->fail("07009", "invalid column number 0");
    slot->toFile = true;
    slot->bindFile(fileName, fileNameLength, fileOptions, maxFileNameLength);
    slot->stringLength = stringLength;
    slot->indicator = indicator;
    return SQL_SUCCESS;
  });
}

extern "C" SQLRETURN SQLFetch(SQLHSTMT hstmt) {
  return cliGuard(SQL_HANDLE_STMT, hstmt, [&]() -> SQLRETURN {
    SQLRETURN rc;
    Statement* stmt = usableStatement(hstmt, rc);
    if (!stmt)
      return rc;
    if (!stmt->cursorOpen)
      return stmt->fail("24000", "invalid cursor state: no cursor is open");
    RoutineWarnings warnings;
    int got = nextRow(*stmt);
    if (got <= 0)
      return got == 0 ? SQL_NO_DATA_FOUND : SQL_ERROR;
    startRow(*stmt);
    Outcome outcome = deliverRow(*stmt, 0);
    if (isFailure(outcome))
      return SQL_ERROR;
    return outcome != Outcome::Ok ? SQL_SUCCESS_WITH_INFO : warnings.report(*stmt, SQL_SUCCESS);
  });
}

extern "C" SQLRETURN SQLExtendedFetch(SQLHSTMT hstmt, SQLUSMALLINT fetchType, SQLINTEGER, SQLUINTEGER* rowCount,
                                      SQLUSMALLINT* rowStatus) {
  return cliGuard(SQL_HANDLE_STMT, hstmt, [&]() -> SQLRETURN {
    SQLRETURN rc;
    Statement* stmt = usableStatement(hstmt, rc);
    if (!stmt)
      return rc;
    if (fetchType != SQL_FETCH_NEXT)
      return stmt->fail("HY106", "fetch type out of range: only the next row set can be fetched");
    if (!stmt->cursorOpen)
      return stmt->fail("24000", "invalid cursor state: no cursor is open");
    SQLUINTEGER fetched = 0;
    bool warned = false;
    bool failed = false;
    // The connection's mutex is held for the whole set: SQLite's own calls below take it again without
    // waiting, instead of taking and giving it back for every step and every value. Between the steps
    // only this function's own code runs, never anything that waits for another thread.
    sqlite3_stmt* stepped = stmt->stepping ? stmt->cursorStatement() : nullptr;
    RowSetLock lock(stepped ? sqlite3_db_handle(stepped) : nullptr);
    for (; fetched < stmt->rowsetSize; ++fetched) {
      // Past a row the cursor already stands on, a scan in table order fills the rest of the set itself.
      if (stmt->inOrder && stmt->stepping && !stmt->peeked && stmt->buffered.empty()) {
        RowSetFill fill{rowStatus, fetched, warned};
        failed = fillInScan(*stmt, fill) < 0;
        fetched = fill.fetched;
        warned = fill.warned;
        break;
      }
      int got = nextRow(*stmt);
      if (got < 0)
        failed = true;
      if (got <= 0)
        break;
      Outcome outcome = deliverRow(*stmt, fetched);
      warned = warned || outcome != Outcome::Ok;
      if (rowStatus)
        rowStatus[fetched] = isFailure(outcome) ? SQL_ROW_ERROR : SQL_ROW_SUCCESS;
    }
    // SQLGetData reads the last row of the set: its piece offsets start afresh.
    if (stmt->hasCurrent)
      startRow(*stmt);
    for (SQLUINTEGER r = fetched; rowStatus && r < stmt->rowsetSize; ++r)
      rowStatus[r] = SQL_ROW_NOROW;
    if (rowCount)
      *rowCount = fetched;
    if (failed)
      return SQL_ERROR;
    if (fetched == 0)
      return SQL_NO_DATA_FOUND;
    return warned ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
  });
}

extern "C" SQLRETURN SQLGetData(SQLHSTMT hstmt, SQLUSMALLINT icol, SQLSMALLINT cType, SQLPOINTER value,
                                SQLINTEGER bufferLength, SQLINTEGER* indicator) {
  return cliGuard(SQL_HANDLE_STMT, hstmt, [&]() -> SQLRETURN {
    SQLRETURN rc;
    Statement* stmt = usableStatement(hstmt, rc);
    if (!stmt)
      return rc;
    if (!stmt->cursorOpen || !stmt->hasCurrent)
      return stmt->fail("24000", "invalid cursor state: no row is fetched");
    if (icol < 1 || icol > stmt->current.size())
      return stmt->fail("07009", "invalid column number " + std::to_string(icol));
    if ((rc = checkTarget(*stmt, cType, bufferLength)) != SQL_SUCCESS)
      return rc;
    size_t index = icol - 1;
    cType = targetCType(*stmt, index, cType);
    if (stmt->getDataDone[index])
      return SQL_NO_DATA_FOUND;
    const Value& current = stmt->current[index];
    if (current.type == SQLITE_NULL && !indicator)
      return stmt->fail("22002", "indicator variable required but not supplied");
    if (current.type != SQLITE_NULL && cannotTake(*stmt, index, cType))
      return failCannotTake(*stmt, index, cType);
    size_t offset = stmt->getDataOffset[index];
    Value single;
    const bool shownAsSingle = cType == SQL_C_CHAR && realShownAsSingle(*stmt, index, current, single);
    const NumericShape shape = cType == SQL_C_NUMERIC ? columnShape(*stmt, index) : NumericShape{};
    Outcome outcome =
        writeValue(shownAsSingle ? single : current, cType, value, bufferLength, indicator, offset, shape);
    stmt->getDataOffset[index] = offset;
    if (outcome == Outcome::Truncated)
      return stmt->warn("01004", "data truncated: more data of column " + std::to_string(icol) + " follows");
    if (outcome != Outcome::Ok && outcome != Outcome::FractionCut)
      return stmt->fail(outcomeSqlstate(outcome), "cannot convert the value of column " + std::to_string(icol));
    stmt->getDataDone[index] = true;
    if (outcome == Outcome::FractionCut)
      return stmt->warn("01S07", "fractional part truncated in column " + std::to_string(icol));
    return SQL_SUCCESS;
  });
}
