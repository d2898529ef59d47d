// Data definition: tables, views, indexes, table spaces, schemas, comments, ALTER TABLE. Each statement
// becomes the SQLite DDL plus the metadata rows the catalog needs, run together or not at all.
// Placement and storage clauses have no meaning in one SQLite file: they are checked and recorded.
#include "platform/orx/connection.h"
#include "platform/orx/decimal.h"
#include "platform/orx/dialect_translator.h"
#include "platform/orx/sql_functions.h"
#include "platform/orx/routine_function.h"
#include "platform/orx/temporal.h"
#include "platform/orx/routine_stored_lob.h"
#include "platform/orx/shortest_real.h"
#include "platform/orx/view_types.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <utility>

namespace orx {
namespace {

const char* const kMetaColumns = "main.\"SYSORX.COLUMNS\"";

std::string keyOf(const QualifiedName& n) { return quoteLiteral(n.schema) + ", " + quoteLiteral(n.name); }

std::string whereTable(const QualifiedName& n) {
  return " WHERE TABSCHEMA = " + quoteLiteral(n.schema) + " AND TABNAME = " + quoteLiteral(n.name);
}

std::string columnRow(const QualifiedName& table, const std::string& column, const OrxType& t) {
  return "INSERT OR REPLACE INTO " + std::string(kMetaColumns) + " VALUES (" + keyOf(table) + ", " +
         quoteLiteral(column) + ", " + quoteLiteral(t.typeSchema) + ", " + quoteLiteral(t.typeName) + ", " +
         quoteLiteral(t.colType) + ", " + std::to_string(t.length) + ", " + std::to_string(t.scale) + ", " +
         std::to_string(t.codepage) + ", " + quoteLiteral(std::string(1, t.subtype)) + ", 0)";
}

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : ", ") + item;
  return out;
}

// A key column never holds NULL, whether or not it is declared NOT NULL: SQLite's own keys would take
// one. The constraint's name is the diagnostic, read as SQLSTATE 23502. column: quoted.
std::string keyNotNull(const std::string& column) {
  return "CONSTRAINT " + quoteIdentifier("23502: the key column " + column + " cannot be null") + " CHECK (" + column +
         " IS NOT NULL)";
}

// A column of a primary key or a unique constraint cannot be null: the dialect refuses a nullable one.
[[noreturn]] void nullableKey(const std::string& column) {
  throw TranslationError{"42831", "The column \"" + column + "\" of a primary key or unique constraint allows nulls"};
}

// The index just past the argument that starts at i in a call's argument list: at the next ',' or ')' at
// the argument's own depth.
size_t argumentEnd(const std::vector<Token>& t, size_t i) {
  int depth = 0;
  for (; i < t.size() && t[i].kind != TokenKind::End; ++i) {
    if (t[i].isSymbol("(")) ++depth;
    else if (t[i].isSymbol(")") && depth-- == 0) break;
    else if (t[i].isSymbol(",") && depth == 0) break;
  }
  return i;
}

// The routines (schema, specific name) that translated SQL calls: every call site names its routine in
// its first two arguments, and a chain of nested calls names each step's routine before the step's own
// argument count and arguments. Literals and delimited names are single tokens, so their text never counts.
std::set<std::pair<std::string, std::string>> calledRoutines(const std::string& sql) {
  std::set<std::pair<std::string, std::string>> routines;
  if (sql.find(kRoutineFunction) == std::string::npos) return routines;
  const std::vector<Token> t = tokenize(sql.data(), sql.size()).tokens;
  auto names = [&](size_t i) {
    return i + 2 < t.size() && t[i].kind == TokenKind::String && t[i + 1].isSymbol(",") &&
           t[i + 2].kind == TokenKind::String;
  };
  for (size_t i = 0; i + 4 < t.size(); ++i) {
    if (!t[i + 1].isSymbol("(") || !names(i + 2)) continue;
    if (t[i].is(kRoutineFunction)) {
      routines.emplace(t[i + 2].text, t[i + 4].text);
    } else if (t[i].is(kRoutineChainFunction)) {
      // Steps: 'schema', 'specific', n, then n arguments; the next step follows after a ','.
      for (size_t at = i + 2; names(at);) {
        routines.emplace(t[at].text, t[at + 2].text);
        at += 3;
        if (at + 1 >= t.size() || !t[at].isSymbol(",") || t[at + 1].kind != TokenKind::Number) break;
        unsigned long count = std::strtoul(t[at + 1].text.c_str(), nullptr, 10);
        at += 2;
        for (unsigned long a = 0; a < count && at < t.size() && t[at].isSymbol(","); ++a) at = argumentEnd(t, at + 1);
        if (at >= t.size() || !t[at].isSymbol(",")) break;
        ++at;
      }
    }
  }
  return routines;
}

const char* const kViewDependencies = "main.\"SYSORX.VIEWDEP\"";

std::string whereView(const QualifiedName& n) {
  return " WHERE VIEWSCHEMA = " + quoteLiteral(n.schema) + " AND VIEWNAME = " + quoteLiteral(n.name);
}

}  // namespace

// Bit data is stored as BLOB and keeps its bytes as written.
bool isBlankPadded(const OrxType& type) { return type.builtinName == "CHARACTER" && type.affinity != "BLOB"; }

bool isGraphicPadded(const OrxType& type) { return type.builtinName == "GRAPHIC" && type.affinity != "BLOB"; }

bool castKeepsBlob(const OrxType& type) {
  return type.affinity == "BLOB" && type.builtinName != "DECIMAL" && !isBlankPadded(type) && !numberTypeCode(type);
}

void Translator::checkWritableSchema(const QualifiedName& name) const {
  if (name.schema.compare(0, 3, "SYS") == 0) {
    fail("42939", "The name \"" + name.schema + "." + name.name + "\" is reserved for the system");
  }
}

// The tables, views and indexes of the schema MAIN are stored without a prefix, where SQLite keeps
// the names beginning SQLITE_ for its own objects: such a name is reserved as a system schema's are.
void Translator::checkStoredName(const QualifiedName& name) const {
  if (name.schema == kDefaultSqliteSchema && sqlite3_strnicmp(name.name.c_str(), "SQLITE_", 7) == 0) {
    fail("42939", "The name \"" + name.schema + "." + name.name + "\" is reserved for the system");
  }
}

void Translator::requireNewObject(const QualifiedName& name) const {
  if (!catalog_.objectKind(sqliteName(name.schema, name.name)).empty()) {
    fail("42710", "\"" + name.schema + "." + name.name + "\" is an existing object");
  }
}

void Translator::translateCreate() {
  take();
  if (accept("TABLE")) return createTable(takeQualifiedName());
  if (accept("VIEW")) return createView(takeQualifiedName());
  if (accept("UNIQUE")) {
    const bool nullsDistinct = accept("WHERE");
    if (nullsDistinct) {
      expect("NOT");
      expect("NULL");
    }
    expect("INDEX");
    return createIndex(nullsDistinct ? 'N' : 'U');
  }
  if (accept("INDEX")) return createIndex('D');
  if (peek().is("TABLESPACE") || peek().is("REGULAR") || peek().is("LARGE") || peek().is("LONG")) {
    return createTablespace();
  }
  if (accept("SCHEMA")) return createSchema();
  if (accept("DISTINCT")) {
    expect("TYPE");
    createDistinctType(takeQualifiedName());
    return changeSchemaVersion();
  }
  if (accept("TYPE")) {
    QualifiedName name = takeQualifiedName();
    // CREATE TYPE ... AS <built-in type> is a distinct type.
    if (peek().is("AS") && !peek(1).isSymbol("("))
      createDistinctType(name);
    else
      createStructuredType(name);
    return changeSchemaVersion();
  }
  if (accept("FUNCTION")) {
    createRoutine('F');
    return changeSchemaVersion();
  }
  if (accept("PROCEDURE")) {
    createRoutine('P');
    return changeSchemaVersion();
  }
  if (peek().is("METHOD") || (peek().is("SPECIFIC") && peek(1).is("METHOD"))) {
    createMethodBody();
    return changeSchemaVersion();
  }
  unexpected(peek());
}

// A routine or a type lives in catalog rows only, which leave SQLite's schema version as it is; a
// statement prepared with it (a function's result type, a type's source type, a procedure's
// parameters) is translated again when that version changes: a view created and dropped raises it.
void Translator::changeSchemaVersion() {
  add("CREATE VIEW main.\"SYSORX.SCHEMA_CHANGE\" AS SELECT 1");
  add("DROP VIEW IF EXISTS main.\"SYSORX.SCHEMA_CHANGE\"");
}

// ---- tables ----------------------------------------------------------------------------------------

void Translator::createTable(const QualifiedName& name) {
  checkWritableSchema(name);
  checkStoredName(name);
  requireNewObject(name);
  expectSymbol("(");
  std::vector<std::string> definitions, metadata, columns;
  std::set<std::string> keyable;  // the columns that cannot be null, and those of the primary key
  std::vector<std::string> uniqueColumns;
  bool hasPrimaryKey = false;  // a table has one primary key at most (42889)
  const auto onePrimaryKey = [&] {
    if (hasPrimaryKey) fail("42889", "The table \"" + name.schema + "." + name.name + "\" already has a primary key");
    hasPrimaryKey = true;
  };
  std::vector<NamedKey> namedKeys;
  namedKeys_ = &namedKeys;
  struct Reset {
    std::vector<NamedKey>*& keys;
    ~Reset() { keys = nullptr; }
  } reset{namedKeys_};
  do {
    std::string constraint;
    if (peek().is("CONSTRAINT")) {
      take();
      constraint = takeName("constraint");
    }
    if (accept("PRIMARY")) {
      expect("KEY");
      onePrimaryKey();
      std::vector<std::string> keys = columnList(false, nullptr);
      if (constraint.empty()) definitions.push_back("PRIMARY KEY (" + joined(keys) + ")");
      else namedKeys.push_back({constraint, keys, true});
      for (const std::string& key : keys) definitions.push_back(keyNotNull(key));
      keyable.insert(keys.begin(), keys.end());
    } else if (accept("UNIQUE")) {
      std::vector<std::string> keys = columnList(false, nullptr);
      if (constraint.empty()) definitions.push_back("UNIQUE (" + joined(keys) + ")");
      else namedKeys.push_back({constraint, keys, false});
      uniqueColumns.insert(uniqueColumns.end(), keys.begin(), keys.end());
    } else {
      columns.push_back(peek().text);
      definitions.push_back(columnDefinition(name, metadata));
      if (keyable_) keyable.insert(quoteIdentifier(columns.back()));
      if (columnPrimary_) onePrimaryKey();
    }
  } while (acceptSymbol(","));
  expectSymbol(")");
  for (const std::string& column : uniqueColumns) {
    if (!keyable.count(column)) nullableKey(column.size() > 2 ? column.substr(1, column.size() - 2) : column);
  }
  std::set<std::string> unique;
  for (const std::string& column : columns) unique.insert(storeNameKey(column));
  if (unique.size() != columns.size()) fail("42711", "A column name is used twice in \"" + name.name + "\"");
  for (size_t k = 0; k < namedKeys.size(); ++k) {
    for (size_t j = 0; j < k; ++j) {
      if (namedKeys[j].name == namedKeys[k].name) {
        fail("42710", "The constraint name \"" + namedKeys[k].name + "\" is used twice in \"" + name.name + "\"");
      }
    }
  }
  tablePlacement(name, columns, metadata);
  expectEnd();
  add("CREATE TABLE " + table(name) + " (" + joined(definitions) + ")");
  for (const NamedKey& key : namedKeys) {
    // The table itself is no object of the catalog yet: a constraint of its name leaves that name to it.
    const std::string index = key.name == name.name ? sqliteName(name.schema, generatedName(name.schema))
                                                    : constraintIndexName(name, key.name);
    addKeyIndex(name, index, joined(key.columns), key.primary);
  }
  add("DELETE FROM " + std::string(kMetaColumns) + whereTable(name));
  add("DELETE FROM main.\"SYSORX.COMMENTS\" WHERE OBJSCHEMA = " + quoteLiteral(name.schema) +
      " AND OBJNAME = " + quoteLiteral(name.name) + " AND OBJTYPE IN ('TABLE', 'COLUMN')");
  for (std::string& m : metadata) add(std::move(m));
  if (!normalizedColumns_.empty()) normalizeStoredValues(name);
}

// Values of some types are stored in one normal form, whichever statement wrote them (VALUES,
// INSERT ... SELECT, UPDATE, parameters): fixed-length character values blank-padded to their length
// (the column compares with the RTRIM collation, so trailing blanks never decide a comparison; bit data
// keeps its bytes as written), DECIMAL values as their exact text with the column's scale, the other
// numbers as numbers of their type (text that is no number fails with 22018 instead of being stored as
// text). The form is an SQL call around the value ("ORX_PAD(%, 10)", % the value), empty for other
// types; a value out of range fails the statement.
char numberTypeCode(const OrxType& type) {
  const std::string& name = type.builtinName;
  if (type.affinity == "BLOB") return 0;
  if (name == "SMALLINT") return 'S';
  if (name == "INTEGER") return 'I';
  if (name == "BIGINT") return 'B';
  if (name == "REAL") return 'R';
  if (name == "DOUBLE") return 'D';
  return 0;
}

std::string normalForm(const OrxType& type) {
  // An assignment (the last 1): text that is no UTF-8 is refused, blanks beyond the length are cut.
  if (isBlankPadded(type)) return "ORX_PAD(%, " + std::to_string(type.length) + ", 0, 1)";
  if (isGraphicPadded(type)) return "ORX_PAD(%, " + std::to_string(type.length) + ", 1, 1)";
  if (char code = numberTypeCode(type)) return std::string("ORX_NUMBER(%, '") + code + "')";
  if (type.builtinName == "DECIMAL") {
    return "ORX_DECIMAL(%, " + std::to_string(type.length) + ", " + std::to_string(type.scale) + ")";
  }
  if (char kind = temporalTypeCode(type.builtinName)) return std::string("ORX_DATETIME(%, '") + kind + "')";
  return "";
}

std::string inNormalForm(const std::string& form, const std::string& value) {
  std::string text = form;
  return text.replace(text.find('%'), 1, value);
}

void Translator::addNormalizedColumn(const std::string& column, const OrxType& type) {
  std::string form = normalForm(type);
  if (!form.empty()) {
    normalizedColumns_.push_back(
        {column, form, isBlankPadded(type) ? type.length : 0, numberTypeCode(type), false, type.builtinName});
  }
}

// The normalized columns of an existing table (built-in types and distinct types over them).
void Translator::loadNormalizedColumns(const QualifiedName& name) {
  // A GRAPHIC column of a table made by an earlier release compares its trailing blanks: its values are
  // kept as written. The table's definition tells (read for its first GRAPHIC column).
  std::string definition;
  bool definitionRead = false;
  for (const auto& row : catalog_.rows(
           "SELECT c.COLNAME, COALESCE(d.SOURCENAME, c.TYPENAME), c.LENGTH, c.SCALE, "
           "COALESCE(d.AFFINITY, CASE c.SUBTYPE WHEN 'B' THEN 'BLOB' ELSE 'TEXT' END) FROM main.\"SYSORX.COLUMNS\" c "
           "LEFT JOIN main.\"SYSORX.DATATYPES\" d ON d.TYPESCHEMA = c.TYPESCHEMA AND d.TYPENAME = c.TYPENAME "
           "WHERE c.TABSCHEMA = ? AND c.TABNAME = ? AND (c.TYPESCHEMA = 'SYSZEL' OR d.METATYPE = 'T')",
           {name.schema, name.name})) {
    OrxType type;
    type.builtinName = row[1];
    type.length = std::atoll(row[2].c_str());
    type.scale = std::atoi(row[3].c_str());
    type.affinity = row[4];
    if (isGraphicPadded(type)) {
      if (!definitionRead) {
        auto sql = catalog_.rows("SELECT sql FROM main.sqlite_master WHERE type = 'table' AND name = ?",
                                 {sqliteName(name.schema, name.name)});
        if (!sql.empty()) definition = sql[0][0];
        definitionRead = true;
      }
      if (definition.find(quoteIdentifier(row[0]) + " TEXT COLLATE RTRIM") == std::string::npos) continue;
    }
    addNormalizedColumn(row[0], type);
    // SQLite would make a double written to a character column a text of 15 digits: a statement that
    // writes the column gives it the double's text as it is shown instead. No trigger is needed, every
    // statement writing it sees the column. The form also refuses text that is no UTF-8 and cuts the
    // blanks beyond the column's length (bytes, or characters of a graphic type).
    static const char* const kVarying[] = {"VARCHAR", "LONG VARCHAR", "CLOB", "VARGRAPHIC", "LONG VARGRAPHIC", "DBCLOB"};
    if (type.affinity == "TEXT" && std::find(std::begin(kVarying), std::end(kVarying), type.builtinName) != std::end(kVarying)) {
      const bool graphic = type.builtinName == "VARGRAPHIC" || type.builtinName == "LONG VARGRAPHIC" ||
                           type.builtinName == "DBCLOB";
      normalizedColumns_.push_back({row[0],
                                    "ORX_TEXT(%, 0, " + std::to_string(std::max(0LL, type.length)) + ", " +
                                        (graphic ? "1" : "0") + ")",
                                    0, 0, true, type.builtinName});
    }
  }
}

namespace {

// The conditions [begin, end) joined by OR as a balanced tree: a chain of ORs nests one level an
// operand, and SQLite refuses an expression nested 1000 deep, where a table may have 2000 columns.
std::string balancedOr(const std::vector<std::string>& conditions, size_t begin, size_t end) {
  if (end - begin == 1) return conditions[begin];
  const size_t middle = begin + (end - begin) / 2;
  return "(" + balancedOr(conditions, begin, middle) + " OR " + balancedOr(conditions, middle, end) + ")";
}

}  // namespace

// INSERT statements write their values in normal form themselves (translateInsert): an AFTER INSERT
// trigger would give every INSERT a statement journal, which inside a parameter array's savepoint grows
// by a page a row. UPDATE keeps a trigger that rewrites what an assignment left in another form. A
// trigger for INSERT left by an earlier release is dropped here too.
void Translator::normalizeStoredValues(const QualifiedName& name) {
  std::string object = table(name);
  std::string insertTrigger = quoteIdentifier("SYSORX.NORMALIZE_INSERT." + sqliteName(name.schema, name.name));
  std::string updateTrigger = quoteIdentifier("SYSORX.NORMALIZE_UPDATE." + sqliteName(name.schema, name.name));
  add("DROP TRIGGER IF EXISTS " + insertTrigger);
  add("DROP TRIGGER IF EXISTS " + updateTrigger);
  if (std::all_of(normalizedColumns_.begin(), normalizedColumns_.end(), [](const NormalizedColumn& c) { return c.text; }))
    return;
  std::vector<std::string> changes;
  std::string set, columns;
  for (const auto& [column, form, padding, number, text, type] : normalizedColumns_) {
    if (text) continue;
    std::string c = quoteIdentifier(column);
    std::string changed = "NEW." + c + " IS NOT " + inNormalForm(form, "NEW." + c) + " COLLATE BINARY";
    // A double SQLite keeps in an integer column equals its integer, yet is no value of the column.
    if (isIntegerTypeCode(number)) changed = "(" + changed + " OR typeof(NEW." + c + ") = 'real')";
    changes.push_back(std::move(changed));
    set += (set.empty() ? "" : ", ") + c + " = " + inNormalForm(form, c);
    columns += (columns.empty() ? "" : ", ") + c;
  }
  add("CREATE TRIGGER " + updateTrigger + " AFTER UPDATE OF " + columns + " ON " + object + " FOR EACH ROW WHEN " +
      balancedOr(changes, 0, changes.size()) + " BEGIN UPDATE " + object + " SET " + set +
      " WHERE rowid = NEW.rowid; END");
}

// The parenthesised list of column names (quoted); with allowOrder, ASC/DESC per column.
std::vector<std::string> Translator::columnList(bool allowOrder, std::string* emitted) {
  std::vector<std::string> names;
  expectSymbol("(");
  do {
    std::string name = takeName("column");
    std::string item = quoteIdentifier(name);
    if (allowOrder) {
      if (accept("DESC")) {
        item += " DESC";
      } else if (accept("ASC")) {
        item += " ASC";
      }
    }
    names.push_back(name);
    if (emitted) *emitted += (emitted->empty() ? "" : ", ") + item;
  } while (acceptSymbol(","));
  expectSymbol(")");
  if (!emitted) {
    for (std::string& n : names) n = quoteIdentifier(n);
  }
  return names;
}

std::string Translator::columnDefinition(const QualifiedName& tableName, std::vector<std::string>& metadata) {
  std::string column = takeName("column");
  OrxType type = takeType();
  // An integer column is declared INT, never INTEGER: SQLite takes an INTEGER PRIMARY KEY for the row id
  // and makes up a key for a row that gives none (or NULL), past the column's type too. INT has the
  // same affinity; the catalog keeps the column's ORX type.
  std::string sql = quoteIdentifier(column) + " " + (type.affinity == "INTEGER" ? "INT" : type.affinity);
  if (isBlankPadded(type) || isGraphicPadded(type)) sql += " COLLATE RTRIM";
  if (type.builtinName == "DECIMAL") sql = quoteIdentifier(column) + " TEXT COLLATE ORX_DECIMAL";
  // Datetime values are stored in one form and compare with a text of any spelling as values.
  if (temporalTypeCode(type.builtinName)) sql = quoteIdentifier(column) + " TEXT COLLATE ORX_DATETIME";
  addNormalizedColumn(column, type);
  bool notNull = false, nullDefault = false, primary = false, unique = false;
  std::string constraint;  // the name CONSTRAINT gave the clause that follows it
  while (true) {
    std::string named;
    named.swap(constraint);
    if (peek().is("NOT") && peek(1).is("NULL")) {
      pos_ += 2;
      sql += " NOT NULL";
      notNull = true;
    } else if ((peek().is("NOT") && (peek(1).is("LOGGED") || peek(1).is("COMPACT")))) {
      pos_ += 2;
    } else if (accept("LOGGED") || accept("COMPACT") || accept("NULL")) {
    } else if (accept("WITH")) {
      expect("DEFAULT");
      std::string value = defaultValue(type);
      nullDefault = value == "NULL";
      sql += " DEFAULT " + value;
    } else if (accept("DEFAULT")) {
      std::string value = defaultValue(type);
      nullDefault = value == "NULL";
      sql += " DEFAULT " + value;
    } else if (accept("PRIMARY")) {
      expect("KEY");
      if (primary) fail("42889", "The column \"" + column + "\" is declared a primary key twice");
      if (!named.empty() && namedKeys_) {
        namedKeys_->push_back({named, {quoteIdentifier(column)}, true});
        sql += " " + keyNotNull(quoteIdentifier(column));
      } else {
        sql += " PRIMARY KEY " + keyNotNull(quoteIdentifier(column));
      }
      primary = true;
    } else if (accept("UNIQUE")) {
      if (!named.empty() && namedKeys_) namedKeys_->push_back({named, {quoteIdentifier(column)}, false});
      else sql += " UNIQUE";
      unique = true;
    } else if (accept("CONSTRAINT")) {
      constraint = takeName("constraint");
    } else {
      break;
    }
  }
  notNullWithoutDefault_ = notNull && sql.find(" DEFAULT ") == std::string::npos;
  keyable_ = notNull || primary;
  columnPrimary_ = primary;
  if (unique && !keyable_) nullableKey(column);
  if (notNull && nullDefault) fail("42894", "The default value NULL is not valid for the NOT NULL column " + column);
  // ORX refuses a character, bit-data or large-object value longer than the declared length (bytes, as
  // UTF-8 text or binary; characters for a graphic type) on every write path, for a distinct type the
  // length of its type; the constraint's name is the diagnostic, read as SQLSTATE 22001.
  bool character = type.metatype == 'S' &&
                   (type.typeName == "CHARACTER" || type.typeName == "VARCHAR" || type.typeName == "LONG VARCHAR");
  bool largeObject = (type.metatype == 'S' || type.metatype == 'T') &&
                     (type.builtinName == "BLOB" || type.builtinName == "CLOB");
  bool graphic = (type.metatype == 'S' || type.metatype == 'T') &&
                 (type.builtinName == "GRAPHIC" || type.builtinName == "VARGRAPHIC" ||
                  type.builtinName == "LONG VARGRAPHIC" || type.builtinName == "DBCLOB");
  if (graphic && type.length > 0) {
    std::string limit = std::to_string(type.length);
    sql += " CONSTRAINT " + quoteIdentifier("22001: value too long for column " + column + " (at most " + limit +
                                            " characters)") +
           " CHECK (length(" + quoteIdentifier(column) + ") <= " + limit + ")";
  }
  if ((character || largeObject) && type.length > 0) {
    std::string limit = std::to_string(type.length);
    // A distinct type is named, with its comment, which may say what sets its length.
    std::string ofType, remark;
    if (type.metatype == 'T') {
      ofType = " of type " + type.typeSchema + "." + type.typeName;
      auto remarks = catalog_.rows("SELECT REMARKS FROM main.\"SYSORX.COMMENTS\" WHERE OBJTYPE = 'TYPE' AND "
                                   "OBJSCHEMA = ? AND OBJNAME = ? AND SUBNAME = ''",
                                   {type.typeSchema, type.typeName});
      if (!remarks.empty() && !remarks[0][0].empty()) remark = "; " + remarks[0][0];
    }
    sql += " CONSTRAINT " +
           quoteIdentifier("22001: value too long for column " + column + ofType + " (at most " + limit + " bytes" +
                           remark + ")") +
           " CHECK (length(CAST(" + quoteIdentifier(column) + " AS BLOB)) <= " + limit + ")";
  }
  metadata.push_back(columnRow(tableName, column, type));
  return sql;
}

// A DEFAULT value: a literal, NULL, a datetime register, or (none written) the type's own default. Rows
// that take it (and rows that exist when a column is added) get it as stored: in the column's normal form.
std::string Translator::defaultValue(const OrxType& type) {
  const Token& t = peek();
  const bool decimal = type.builtinName == "DECIMAL";
  auto exactDecimal = [&](const std::string& number) {
    Decimal value;
    std::string text, error;
    if (!parseDecimal(number.data(), number.size(), value)) fail("22018", "The value is not a valid decimal number");
    // A constant with an exponent is a double: the DECIMAL takes its shortest digits, as an INSERT does.
    double real = 0;
    if (number.find_first_of("eE") != std::string::npos &&
        (readRealText(number.data(), number.size(), real) || !decimalFromDouble(real, value))) {
      fail("42894", "The default value " + number.substr(0, 64) + " is not valid for type DECIMAL(" +
                        std::to_string(type.length) + "," + std::to_string(type.scale) + "): it is out of range");
    }
    if (!decimalText(value, static_cast<int>(type.length), type.scale, text, error)) {
      fail("42894", "The default value " + number.substr(0, 64) + " is not valid for type DECIMAL(" +
                        std::to_string(type.length) + "," + std::to_string(type.scale) + "): it is out of range");
    }
    return quoteLiteral(text);
  };
  auto padded = [&](std::string text) {
    // To n bytes, or for a GRAPHIC(n) to n characters (the bytes that begin a UTF-8 character).
    const long long count = isGraphicPadded(type) ? std::count_if(text.begin(), text.end(), [](char c) {
      return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }) : static_cast<long long>(text.size());
    if (count < type.length) text.append(static_cast<size_t>(type.length - count), ' ');
    return quoteLiteral(text);
  };
  // A number is the value the column stores, so a row that takes it holds what an INSERT of it holds.
  // A constant with an exponent is a double, which the column then takes as it takes any double (the
  // single nearest it for a REAL, cut toward zero for an integer): 8388609.499999999999E0 is the double
  // 8388609.5, a REAL 8388610, where the digits alone would give 8388609.
  auto numberDefault = [&](char code, const std::string& number) {
    long long whole = 0;
    double real = 0;
    const char* failure = nullptr;
    if (number.find_first_of("eE") != std::string::npos) {
      double value = 0;
      failure = readRealText(number.data(), number.size(), value);
      if (!failure) failure = storedNumber(code, false, 0, value, whole, real);
    } else {
      failure = readTypedNumber(code, number.data(), number.size(), whole, real);
    }
    if (failure) {
      fail("42894", "The default value " + number.substr(0, 64) + " is not valid for type " + type.builtinName +
                        (std::string(failure) == "22003" ? ": it is out of range" : ""));
    }
    if (isIntegerTypeCode(code)) return "(" + std::to_string(whole) + ")";
    // A column added to a table takes no product as its default: digits only, which the store may read
    // a unit off for a double below 1E-290.
    return "(" + storeRealLiteral(real, !addingColumn_) + ")";
  };
  // The default is a value assigned to the column: one of a type the column never takes (a number or a
  // bit string for a datetime, a datetime for a number, a DATE or TIME for another datetime type) or one
  // an INSERT of it would refuse (a datetime that is none, a text longer than the column) fails here,
  // not in each row that takes it.
  const char temporal = temporalTypeCode(type.builtinName);
  const bool numeric = decimal || numberTypeCode(type);
  const auto refused = [&](const std::string& value, const std::string& why) {
    fail("42894", "The default value " + value.substr(0, 64) + " is not valid for type " + type.builtinName + ": " +
                      why);
  };
  // The most a value of the column holds: bytes, or characters of a graphic type; -1 without a limit.
  const bool graphicLength = type.builtinName == "GRAPHIC" || type.builtinName == "VARGRAPHIC" ||
                             type.builtinName == "LONG VARGRAPHIC" || type.builtinName == "DBCLOB";
  const bool byteLength = type.builtinName == "CHARACTER" || type.builtinName == "VARCHAR" ||
                          type.builtinName == "LONG VARCHAR" || type.builtinName == "CLOB" || type.builtinName == "BLOB";
  const long long limit = (graphicLength || byteLength) && type.length > 0 ? type.length : -1;
  // A character or graphic string column: a number is given as the text an INSERT of it stores, and a
  // binary string is no value of it unless the column holds bit data.
  const bool characterColumn = graphicLength || type.builtinName == "CHARACTER" || type.builtinName == "VARCHAR" ||
                               type.builtinName == "LONG VARCHAR" || type.builtinName == "CLOB" ||
                               type.builtinName == "LONG VARGRAPHIC";
  const bool bitData = type.subtype == 'B' || type.affinity == "BLOB";
  const auto lengthOf = [&](const std::string& text) {
    return graphicLength ? static_cast<long long>(std::count_if(text.begin(), text.end(), [](char c) {
      return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    })) : static_cast<long long>(text.size());
  };
  const auto fits = [&](const std::string& shown, long long length) {
    if (limit >= 0 && length > limit) refused(shown, "it is longer than the column's length " + std::to_string(limit));
  };
  if (t.kind == TokenKind::String) {
    // A text is no default of a numeric column, even one that spells a number.
    if (numeric) refused("'" + t.text + "'", "a text for a numeric column");
    std::string text = take().text;
    if (temporal) {
      std::string stored;
      if (readTemporalText(temporal, text.data(), text.size(), stored)) {
        refused("'" + text + "'", "it is no " + type.builtinName + " value");
      }
      return quoteLiteral(stored);
    }
    // Assigned as any text is: UTF-8, the blanks beyond the column's length cut.
    if (type.affinity != "BLOB") {
      size_t kept = text.size();
      if (assignedText(text.data(), text.size(), std::max(0LL, limit), graphicLength, kept)) {
        // Shown by its bytes: the message itself stays UTF-8.
        static const char kDigits[] = "0123456789ABCDEF";
        std::string bytes;
        for (unsigned char b : text.substr(0, 32)) bytes += std::string(1, kDigits[b >> 4]) + kDigits[b & 15];
        refused("X'" + bytes + "'", "it is no UTF-8 text");
      }
      text.resize(kept);
    }
    fits("'" + text + "'", lengthOf(text));
    return isBlankPadded(type) || isGraphicPadded(type) ? padded(text) : quoteLiteral(text);
  }
  if (t.kind == TokenKind::Hex) {
    if (numeric || temporal) refused("X'" + t.text + "'", "a binary string for a numeric or datetime column");
    if (characterColumn && !bitData) refused("X'" + t.text + "'", "a binary string for a character column");
    fits("X'" + t.text + "'", static_cast<long long>(t.text.size() / 2));
    return "X'" + take().text + "'";
  }
  bool signed_ = (t.isSymbol("-") || t.isSymbol("+")) && peek(1).kind == TokenKind::Number;
  if ((t.kind == TokenKind::Number || signed_) && peek(signed_ ? 1 : 0).text.find_first_of("KkMmGg") == std::string::npos) {
    const Token sign = signed_ ? peek() : Token{};
    std::string number = signed_ ? take().text : "";
    const Token digits = take();
    number += digits.text;
    if (decimal) return exactDecimal(number);
    if (char code = numberTypeCode(type)) return numberDefault(code, number);
    if (temporal) refused(number, "a number for a datetime column");
    if (characterColumn && !bitData) {
      // The text the constant is shown as, as an INSERT of it stores it: the digits of an integer or a
      // DECIMAL constant with its scale (1.0 is '1.0'), a double's shortest digits (2.5E0 is '2.5').
      std::optional<std::string> text = decimalConstantText(signed_ ? &sign : nullptr, digits);
      if (!text) {
        double real = 0;
        if (readRealText(number.data(), number.size(), real)) refused(number, "it is out of range");
        char shown[kShortestRealSize];
        text = std::string(shown, shownRealText(real, shown));
      }
      fits(number, lengthOf(*text));
      return isBlankPadded(type) || isGraphicPadded(type) ? padded(*text) : quoteLiteral(*text);
    }
    if (characterColumn) refused(number, "a number for a character column");
    std::string literal = needsExactLiteral(number) ? quoteLiteral(number) : signed_ ? "(" + number + ")" : number;
    if (limit < 0) return literal;
    // A number in a binary column is the text SQLite makes of it.
    auto rows = catalog_.rows(("SELECT CAST(" + literal + " AS TEXT)").c_str(), {});
    const std::string text = rows.empty() ? number : rows[0][0];
    fits(number, lengthOf(text));
    return literal;
  }
  if (accept("NULL")) return "NULL";
  std::string form = normalForm(type);
  if (t.is("CURRENT") && (peek(1).is("TIMESTAMP") || peek(1).is("DATE") || peek(1).is("TIME"))) {
    const std::string registerName = peek(1).text;
    const char from = temporalTypeCode(registerName);
    // A timestamp gives a DATE or TIME column its date or time of day; a DATE or TIME fits only its own type.
    if (numeric || (temporal && from != temporal && from != 'S')) {
      refused("CURRENT " + registerName, "a " + registerName + " cannot be assigned to it");
    }
    fits("CURRENT " + registerName, from == 'S' ? 26 : from == 'D' ? 10 : 8);
    take();
    std::string value = std::string("ORX_CURRENT_") + take().text + "()";
    return "(" + (form.empty() ? value : inNormalForm(form, value)) + ")";
  }
  if (decimal) return quoteLiteral(formatDecimal(Decimal(), type.scale));
  if (isBlankPadded(type) || isGraphicPadded(type)) return padded("");
  if (type.affinity == "INTEGER" || type.affinity == "REAL" || type.affinity == "NUMERIC") return "0";
  if (type.typeName == "TIMESTAMP" || type.typeName == "DATE" || type.typeName == "TIME") {
    return "(ORX_CURRENT_" + type.typeName + "())";
  }
  return type.affinity == "BLOB" ? "X''" : "''";
}

void Translator::tablePlacement(const QualifiedName& name, const std::vector<std::string>& columns,
                                std::vector<std::string>& metadata) {
  std::string tbspace = "NULL", indexSpace = "NULL", longSpace = "NULL", dbname = "NULL";
  std::vector<std::string> partitionKey;
  while (peek().kind != TokenKind::End && !peek().isSymbol(";")) {
    if (accept("IN")) {
      if (accept("DATABASE")) {
        dbname = quoteLiteral(takeName("database"));
        continue;
      }
      std::string first = takeName("table space");
      if (acceptSymbol(".")) {
        dbname = quoteLiteral(first);
        first = takeName("table space");
      }
      tbspace = quoteLiteral(first);
    } else if (accept("INDEX")) {
      expect("IN");
      indexSpace = quoteLiteral(takeName("table space"));
    } else if (accept("LONG")) {
      expect("IN");
      longSpace = quoteLiteral(takeName("table space"));
    } else if (accept("PARTITIONING") || (peek().is("DISTRIBUTE") && peek(1).is("BY"))) {
      if (!accept("KEY")) {
        pos_ += 2;
        accept("HASH");
      }
      std::string ignored;
      partitionKey = columnList(false, &ignored);
      if (accept("USING")) expect("HASHING");
    } else if (peek().is("NOT") && peek(1).is("LOGGED") && peek(2).is("INITIALLY")) {
      pos_ += 3;
    } else if (accept("DATA")) {
      expect("CAPTURE");
      if (!accept("NONE")) expect("CHANGES");
    } else {
      unexpected(peek());
    }
  }
  metadata.push_back("INSERT OR REPLACE INTO main.\"SYSORX.TABLES\" VALUES (" + keyOf(name) + ", " + tbspace +
                     ", " + indexSpace + ", " + longSpace + ", " + dbname + ")");
  for (size_t i = 0; i < partitionKey.size(); ++i) {
    if (std::find(columns.begin(), columns.end(), partitionKey[i]) == columns.end()) {
      fail("42703", "\"" + partitionKey[i] + "\" is not a column of \"" + name.name + "\"");
    }
    metadata.push_back("UPDATE " + std::string(kMetaColumns) + " SET PARTKEYSEQ = " + std::to_string(i + 1) +
                       whereTable(name) + " AND COLNAME = " + quoteLiteral(partitionKey[i]));
  }
}

void Translator::createView(const QualifiedName& name) {
  checkWritableSchema(name);
  checkStoredName(name);
  requireNewObject(name);
  std::string sql = "CREATE VIEW " + table(name);
  std::vector<std::string> columns;
  if (peek().isSymbol("(")) {
    std::string emitted;
    columns = columnList(false, &emitted);
    sql += " (" + emitted + ")";
  }
  expect("AS");
  sql += " AS";
  const size_t selectStart = pos_;
  // Names the view's columns as SQLite names the columns of the query written from `tokens`, inserting
  // the list at `at` (before " AS"); returns the length inserted. Tokens not yet shaped for SQLite are
  // shaped as the statement's own were, so that its VALUES rows name their columns as there.
  const auto nameColumnsAsWritten = [&](const std::vector<Token>& tokens, size_t at, bool shaped) -> size_t {
    Translator plain(db_, session_, tokens);
    if (!shaped) plain.shapeQueryParts();
    plain.pos_ = selectStart;
    std::string query;
    plain.emitRest(query);
    sqlite3_stmt* stmt = nullptr;
    size_t inserted = 0;
    if (sqlite3_prepare_v2(db_, query.c_str(), static_cast<int>(query.size()), &stmt, nullptr) == SQLITE_OK && stmt) {
      std::string emitted;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        // VALUES rows name their columns COLUMN1, COLUMN2, ... as a derived table of them does.
        if (beginsValues(tokens, selectStart)) columns.push_back("COLUMN" + std::to_string(i + 1));
        else columns.emplace_back(sqlite3_column_name(stmt, i) ? sqlite3_column_name(stmt, i) : "");
        emitted += (i ? ", " : "") + quoteIdentifier(columns.back());
      }
      sql.insert(at, " (" + emitted + ")");
      inserted = emitted.size() + 3;
    }
    sqlite3_finalize(stmt);
    return inserted;
  };
  // The query's integer operations and datetime comparisons are checking calls, which SQLite would
  // take for the names of unnamed columns: the view keeps the names its query has without them.
  if (columns.empty() && !untypedTokens_.empty()) nameColumnsAsWritten(untypedTokens_, sql.size() - 3, false);
  size_t queryStart = sql.size();
  // A view is read as the query it stands for: a query that groups or orders its rows must not carry
  // the model of a model table with every row.
  storedLobs_ = true;
  emitRest(sql);
  // A column without a name takes the text of its expression: as written, not as read by row id.
  if (columns.empty() && (sql.find(kStoredValueFunction, queryStart) != std::string::npos ||
                          beginsValues(tokens_, selectStart)))
    queryStart += nameColumnsAsWritten(tokens_, queryStart - 3, true);
  expectEnd();
  if (result_.parameterCount != 0) fail("42601", "Unexpected token \"?\"");
  checkSyntax(sql);
  add(sql);
  add("DELETE FROM " + std::string(kMetaColumns) + whereTable(name));
  for (std::string& row : viewColumnRows(name, columns, sql.substr(queryStart), selectStart)) add(std::move(row));
  // The catalog records the routines the view calls, so that none of them is dropped under it.
  add("DELETE FROM " + std::string(kViewDependencies) + whereView(name));
  for (const auto& [schema, specific] : calledRoutines(sql)) {
    add("INSERT INTO " + std::string(kViewDependencies) + " VALUES (" + keyOf(name) + ", " +
        quoteLiteral(sqliteName(name.schema, name.name)) + ", 'F', " + quoteLiteral(schema) + ", " +
        quoteLiteral(specific) + ")");
  }
}

// The catalog rows of a view's columns, so that readers of the view see the types and lengths of its
// select list as they would a table's: each item has the type the server gives its expression (columns
// of tables and views, casts, arithmetic, functions, constants; the common type of the parts of a
// UNION); an item the reader cannot type that comes straight from a table column has that column's
// type, any other is left to the catalog's guess from its values.
std::vector<std::string> Translator::viewColumnRows(const QualifiedName& view, const std::vector<std::string>& names,
                                                    const std::string& query, size_t selectStart) {
  std::vector<std::string> rows;
  if (!db_) return rows;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, query.c_str(), static_cast<int>(query.size()), &stmt, nullptr) != SQLITE_OK || !stmt) {
    // A view that calls a function nobody defined, names no column or table, or orders by a position
    // past its columns could never be read: it is refused as its query would be, not catalogued without
    // columns.
    const std::string message = sqlite3_errmsg(db_);
    sqlite3_finalize(stmt);
    if (message.find(" ORDER BY term out of range") != std::string::npos) {
      fail("42805", failureText(db_, SQLITE_ERROR, message));
    }
    if (message.find("no such function") != std::string::npos) fail("42884", message);
    if (message.find("no such column") != std::string::npos) fail("42703", message);
    if (message.find("ambiguous column name") != std::string::npos) fail("42702", message);
    if (message.find("no such table") != std::string::npos) fail("42704", message);
    return rows;
  }
  const TypeReader readType = typeReader();
  const std::vector<Token>& written = !untypedTokens_.empty()   ? untypedTokens_
                                      : !unnamedTokens_.empty() ? unnamedTokens_
                                                                : tokens_;
  const std::vector<QueryColumn> typed = queryColumns(written, selectStart,
                                                      catalog_, session_.currentSchema, readType);
  const int n = sqlite3_column_count(stmt);
  const bool byPosition = typed.size() == static_cast<size_t>(n);
  std::set<std::string> seen;
  for (int i = 0; i < n; ++i) {
    const size_t at = static_cast<size_t>(i);
    const char* column = at < names.size() ? names[at].c_str() : sqlite3_column_name(stmt, i);
    if (!column) continue;
    // A view's column is read by its name: two of one name would leave the second unreadable. The name
    // is the one the query gives: where a '*' brings out two columns of a derived table whose names
    // are equal without case, SQLite has renumbered the second ("K:1").
    const std::string name = at < names.size() || !byPosition ? column : writtenColumnName(column, typed[at].name);
    if (!seen.insert(storeNameKey(name)).second) {
      sqlite3_finalize(stmt);
      fail("42711", "The column name \"" + name + "\" is used twice in \"" + view.name + "\"");
    }
    OrxType type;
    bool nullable = true;
    if (byPosition && typed[at].type) {
      rows.push_back(columnRow(view, column, *typed[at].type));
    } else if (describeResultColumn(db_, stmt, i, type, nullable)) {
      rows.push_back(columnRow(view, column, type));
    }
  }
  sqlite3_finalize(stmt);
  return rows;
}

// ---- indexes ---------------------------------------------------------------------------------------

// uniqueRule: 'D' duplicates allowed; 'U' unique, a NULL equal to a NULL; 'N' unique where not null, a
// key with a NULL in it equal to no other key.
void Translator::createIndex(char uniqueRule) {
  QualifiedName index = takeQualifiedName();
  checkWritableSchema(index);
  checkStoredName(index);
  requireNewObject(index);
  expect("ON");
  QualifiedName target = takeQualifiedName();
  const std::string targetKind = catalog_.objectKind(sqliteName(target.schema, target.name));
  if (targetKind == "view") fail("42809", "\"" + target.schema + "." + target.name + "\" is a view: an index is on a table");
  if (targetKind != "table") {
    fail("42704", "\"" + target.schema + "." + target.name + "\" is an undefined name");
  }
  std::string keys;
  const std::vector<std::string> keyColumns = columnList(true, &keys);
  std::string includes = "NULL", type = "'REG'", pctfree = "10", minpct = "0", reverse = "'N'";
  int includeCount = 0;
  while (peek().kind != TokenKind::End && !peek().isSymbol(";")) {
    if (accept("INCLUDE")) {
      std::string ignored;
      std::string text;
      for (const std::string& c : columnList(false, &ignored)) text += "+" + c;
      includeCount = static_cast<int>(std::count(text.begin(), text.end(), '+'));
      includes = quoteLiteral(text);
    } else if (accept("CLUSTER")) {
      type = "'CLUS'";
      if (peek().isSymbol("(")) {  // partitioned placement of the host: recorded nowhere
        int depth = 0;
        do {
          if (peek().kind == TokenKind::End) unexpected(peek());
          if (peek().isSymbol("(")) ++depth;
          if (peek().isSymbol(")")) --depth;
          take();
        } while (depth > 0);
      }
    } else if (accept("PCTFREE")) {
      pctfree = std::to_string(takeInteger());
    } else if (accept("MINPCTUSED")) {
      minpct = std::to_string(takeInteger());
    } else if (accept("ALLOW") || accept("DISALLOW")) {
      reverse = tokens_[pos_ - 1].text == "ALLOW" ? "'Y'" : "'N'";
      expect("REVERSE");
      expect("SCANS");
    } else if (accept("USING")) {
      expect("STOGROUP");
      takeName("storage group");
    } else if (accept("PRIQTY") || accept("SECQTY") || accept("FREEPAGE") || accept("PIECESIZE")) {
      take();
    } else if (accept("BUFFERPOOL") || accept("CLOSE") || accept("ERASE") || accept("COPY") || accept("DEFER")) {
      takeName("option value");
    } else {
      unexpected(peek());
    }
  }
  std::string sqlIndex = sqliteName(index.schema, index.name);
  if (uniqueRule != 'D') refuseDuplicateKeys(target, keyColumns, uniqueRule == 'U');
  add(std::string("CREATE ") + (uniqueRule != 'D' ? "UNIQUE " : "") + "INDEX " + quoteIdentifier(sqlIndex) + " ON " +
      table(target) + " (" + keys + ")");
  if (uniqueRule == 'U') nullKeyIndex(sqlIndex, target, keyColumns);
  add("INSERT OR REPLACE INTO main.\"SYSORX.INDEXES\" VALUES (" + quoteLiteral(sqlIndex) +
      (uniqueRule == 'N' ? ", 'N', " : ", NULL, ") + type + ", " + pctfree + ", " + minpct + ", " + reverse + ", " +
      includes + ", " + std::to_string(includeCount) + ")");
}

// The store's unique index takes any number of rows with a NULL in the key, where the dialect's takes
// two keys alike, NULLs and all, as equal. A second unique index over the rows with a NULL in a key column
// refuses those: its key has for each nullable column the pair (C IS NULL, IFNULL(C, 0)), so a NULL equals
// a NULL and differs from a 0, and the value compares with the column's own collation (a function's result
// would compare as binary). It holds the rows with a NULL only, so the others cost it a test of their key.
// Columns that cannot be null need none: they are keyed as they are.
void Translator::nullKeyIndex(const std::string& sqlIndex, const QualifiedName& target,
                              const std::vector<std::string>& keyColumns) {
  const std::string sqlTable = sqliteName(target.schema, target.name);
  std::string key, anyNull;
  for (const std::string& name : keyColumns) {
    const char* collation = nullptr;
    int notNull = 0, primaryKey = 0;
    // A column the table does not have fails the store's index before this one.
    if (!db_ || sqlite3_table_column_metadata(db_, "main", sqlTable.c_str(), name.c_str(), nullptr, &collation,
                                              &notNull, &primaryKey, nullptr) != SQLITE_OK) {
      continue;
    }
    const std::string column = quoteIdentifier(name);
    key += key.empty() ? "" : ", ";
    if (notNull || primaryKey) {
      key += column;
      continue;
    }
    key += column + " IS NULL, IFNULL(" + column + ", 0) COLLATE " + quoteIdentifier(collation ? collation : "BINARY");
    anyNull += (anyNull.empty() ? "" : " OR ") + column + " IS NULL";
  }
  if (anyNull.empty()) return;
  add("CREATE UNIQUE INDEX " + quoteIdentifier(nullKeyIndexName(sqlIndex)) + " ON " + table(target) + " (" + key +
      ") WHERE " + anyNull);
}

// A primary key or a unique constraint added to a table: a unique index over columns that cannot be null.
// A table has one primary key at most (42889).
void Translator::addPrimaryKey(const QualifiedName& target, bool primary, const std::string& constraint) {
  std::string keys;
  const std::vector<std::string> names = columnList(false, &keys);
  expectEnd();
  const std::string object = sqliteName(target.schema, target.name);
  // A column of the primary key cannot be null, whether SQLite keys it or a unique index of the
  // constraint's name does.
  for (const std::string& column : names) {
    const auto found = catalog_.rows(
        "SELECT \"notnull\" OR pk > 0 OR EXISTS (SELECT 1 FROM pragma_index_list(?1, 'main') l JOIN "
        "main.\"SYSORX.INDEXES\" m ON m.SQLINDEX = l.name JOIN pragma_index_info(l.name, 'main') i "
        "WHERE m.UNIQUERULE = 'P' AND i.name = ?2) FROM pragma_table_info(?1, 'main') WHERE name = ?2",
        {object, column});
    if (!found.empty() && found[0][0] == "0") nullableKey(column);
  }
  if (primary && (!catalog_.rows("SELECT 1 FROM pragma_table_info(?, 'main') WHERE pk > 0", {object}).empty() ||
                  !catalog_.rows("SELECT 1 FROM pragma_index_list(?, 'main') l JOIN main.\"SYSORX.INDEXES\" m "
                                 "ON m.SQLINDEX = l.name WHERE m.UNIQUERULE = 'P'", {object}).empty())) {
    fail("42889", "The table \"" + target.schema + "." + target.name + "\" already has a primary key");
  }
  const std::string sqlIndex = constraint.empty() ? sqliteName(target.schema, generatedName(target.schema))
                                                  : constraintIndexName(target, constraint);
  refuseDuplicateKeys(target, names);
  addKeyIndex(target, sqlIndex, keys, primary);
}

// The store's name of the unique index that keys a named primary key or unique constraint: the
// constraint's name in its table's schema, which the catalog lists and a 23505 names; a generated name
// when an object (another table's constraint among them) has that name, or the store reserves it.
std::string Translator::constraintIndexName(const QualifiedName& table, const std::string& constraint) const {
  const std::string named = sqliteName(table.schema, constraint);
  const bool reserved = table.schema == kDefaultSqliteSchema && sqlite3_strnicmp(constraint.c_str(), "SQLITE_", 7) == 0;
  if (!reserved && catalog_.objectKind(named).empty()) return named;
  return sqliteName(table.schema, generatedName(table.schema));
}

// A unique index over keys (quoted column names, joined) that a primary key (unique rule 'P') or a unique
// constraint ('C', listed as unique, 'U') is: it goes with its table only, not by DROP INDEX.
void Translator::addKeyIndex(const QualifiedName& table, const std::string& sqlIndex, const std::string& keys,
                             bool primary) {
  add("CREATE UNIQUE INDEX " + quoteIdentifier(sqlIndex) + " ON " + this->table(table) + " (" + keys + ")");
  add("INSERT OR REPLACE INTO main.\"SYSORX.INDEXES\" VALUES (" + quoteLiteral(sqlIndex) + (primary ? ", 'P'" : ", 'C'") +
      ", 'REG', 10, 0, 'N', NULL, 0)");
}

// A unique index over rows that already hold a key twice is refused (23515) before it is made, where
// SQLite would fail as a write of a duplicate key does. Rows with a NULL key are left out: the index
// takes any number of them.
void Translator::refuseDuplicateKeys(const QualifiedName& target, const std::vector<std::string>& columns,
                                     bool nullsEqual) {
  std::string keys, present;
  for (const std::string& column : columns) {
    keys += (keys.empty() ? "" : ", ") + quoteIdentifier(column);
    present += (present.empty() ? "" : " AND ") + quoteIdentifier(column) + " IS NOT NULL";
  }
  // Grouping puts NULLs together: keys with NULLs count as equal unless the index leaves them out.
  if (nullsEqual) present = "1";
  std::string names;
  for (const std::string& column : columns) names += (names.empty() ? "" : ", ") + column;
  add("SELECT ORX_RAISE(" +
      quoteLiteral("23515: The unique index cannot be made: the table \"" + target.schema + "." + target.name +
                   "\" holds rows of equal keys (" + names + ")") +
      ") FROM (SELECT 1 FROM " + table(target) + " WHERE " + present + " GROUP BY " + keys +
      " HAVING COUNT(*) > 1 LIMIT 1)");
}

// ---- table spaces and schemas ----------------------------------------------------------------------

void Translator::createTablespace() {
  if (!accept("REGULAR") && !accept("LARGE")) accept("LONG");
  expect("TABLESPACE");
  std::string name = takeName("table space");
  if (name == kDefaultTablespace || catalog_.tablespaceExists(name)) {
    fail("42710", "\"" + name + "\" is an existing table space");
  }
  std::string nodegroup = "NULL", database = "NULL";
  if (accept("IN")) {
    if (accept("DATABASE") || !accept("NODEGROUP")) {
      // "IN name": a node group on partitioned servers, the database on the host; both kept.
    }
    std::string where = takeName("node group");
    nodegroup = quoteLiteral(where);
    database = quoteLiteral(where);
  }
  // Storage clauses (MANAGED BY, USING, NUMPARTS, BUFFERPOOL, ...) do not apply to one SQLite file.
  int depth = 0;
  while (peek().kind != TokenKind::End && !(depth == 0 && peek().isSymbol(";"))) {
    if (peek().isSymbol("(")) ++depth;
    if (peek().isSymbol(")") && --depth < 0) unexpected(peek());
    take();
  }
  expectEnd();
  add("INSERT INTO main.\"SYSORX.TABLESPACES\" VALUES (" + quoteLiteral(name) + ", " + nodegroup + ", " + database +
      ")");
}

void Translator::createSchema() {
  std::string name = takeName("schema");
  std::string owner = session_.currentSchema;
  if (accept("AUTHORIZATION")) owner = takeName("owner");
  expectEnd();
  if (name.compare(0, 3, "SYS") == 0) fail("42939", "The name \"" + name + "\" is reserved for the system");
  if (catalog_.schemaExists(name)) fail("42710", "\"" + name + "\" is an existing schema");
  add("INSERT INTO main.\"SYSORX.SCHEMATA\" VALUES (" + quoteLiteral(name) + ", " + quoteLiteral(owner) + ")");
}

// ---- DROP ------------------------------------------------------------------------------------------

void Translator::translateDrop() {
  take();
  if (accept("TABLE")) return dropTable("table");
  if (accept("VIEW")) return dropTable("view");
  if (accept("INDEX")) return dropIndex();
  if (accept("TABLESPACE") || accept("TABLESPACES")) return dropTablespace();
  if (accept("SCHEMA")) return dropSchema();
  if (accept("DISTINCT"))
    expect("TYPE");
  else if (!accept("TYPE")) {
    bool specific = accept("SPECIFIC");
    const char routineType = accept("FUNCTION") ? 'F' : accept("PROCEDURE") ? 'P' : accept("METHOD") ? 'M' : 0;
    if (!routineType)
      return unexpected(peek());
    dropRoutine(routineType, specific);
    return changeSchemaVersion();
  }
  dropType();
  changeSchemaVersion();
}

void Translator::dropTable(const char* kind) {
  QualifiedName name = takeQualifiedName();
  expectEnd();
  std::string object = sqliteName(name.schema, name.name);
  if (catalog_.objectKind(object) != kind) {
    fail("42704", "\"" + name.schema + "." + name.name + "\" is an undefined name");
  }
  add("DELETE FROM main.\"SYSORX.INDEXES\" WHERE SQLINDEX IN (SELECT name FROM main.sqlite_schema WHERE "
      "type = 'index' AND tbl_name = " + quoteLiteral(object) + ")");
  result_.mainIndex = result_.statements.size();
  add(std::string("DROP ") + (std::string(kind) == "table" ? "TABLE " : "VIEW ") + quoteIdentifier(object));
  add("DELETE FROM " + std::string(kMetaColumns) + whereTable(name));
  add("DELETE FROM main.\"SYSORX.TABLES\"" + whereTable(name));
  add("DELETE FROM main.\"SYSORX.COMMENTS\" WHERE OBJSCHEMA = " + quoteLiteral(name.schema) +
      " AND OBJNAME = " + quoteLiteral(name.name) + " AND OBJTYPE IN ('TABLE', 'COLUMN')");
  add("DELETE FROM " + std::string(kViewDependencies) + whereView(name));
}

void Translator::dropIndex() {
  QualifiedName name = takeQualifiedName();
  expectEnd();
  std::string object = sqliteName(name.schema, name.name);
  if (catalog_.objectKind(object) != "index" || !indexOfNullKeyIndex(object).empty()) {
    fail("42704", "\"" + name.schema + "." + name.name + "\" is an undefined name");
  }
  // The index of a primary key or unique constraint is the constraint itself: the table keeps it.
  if (!catalog_.rows("SELECT 1 FROM main.\"SYSORX.INDEXES\" WHERE SQLINDEX = ? AND UNIQUERULE IN ('P', 'C')", {object})
           .empty()) {
    fail("42917", "The index \"" + name.schema + "." + name.name +
                      "\" keys a primary key or unique constraint and cannot be dropped");
  }
  add("DROP INDEX " + quoteIdentifier(object));
  add("DROP INDEX IF EXISTS " + quoteIdentifier(nullKeyIndexName(object)));
  add("DELETE FROM main.\"SYSORX.INDEXES\" WHERE SQLINDEX = " + quoteLiteral(object));
}

// Dropping a table space drops the tables that live in it.
void Translator::dropTablespace() {
  std::vector<std::string> names;
  do {
    std::string name = takeName("table space");
    if (acceptSymbol(".")) name = takeName("table space");  // "DB"."TS" of the host
    names.push_back(name);
  } while (acceptSymbol(","));
  expectEnd();
  for (const std::string& name : names) {
    if (!catalog_.tablespaceExists(name)) fail("42704", "\"" + name + "\" is an undefined name");
    for (const auto& row : catalog_.rows("SELECT TABSCHEMA, TABNAME FROM main.\"SYSORX.TABLES\" WHERE TBSPACE = ?",
                                         {name})) {
      QualifiedName t{row[0], row[1], true};
      const std::string object = sqliteName(t.schema, t.name);
      if (catalog_.objectKind(object) != "table") continue;
      // The table's rows of the catalog go with it, as with DROP TABLE.
      add("DELETE FROM main.\"SYSORX.INDEXES\" WHERE SQLINDEX IN (SELECT name FROM main.sqlite_schema WHERE "
          "type = 'index' AND tbl_name = " + quoteLiteral(object) + ")");
      add("DROP TABLE " + table(t));
      add("DELETE FROM " + std::string(kMetaColumns) + whereTable(t));
      add("DELETE FROM main.\"SYSORX.TABLES\"" + whereTable(t));
      add("DELETE FROM main.\"SYSORX.COMMENTS\" WHERE OBJSCHEMA = " + quoteLiteral(t.schema) +
          " AND OBJNAME = " + quoteLiteral(t.name) + " AND OBJTYPE IN ('TABLE', 'COLUMN')");
    }
    add("DELETE FROM main.\"SYSORX.TABLESPACES\" WHERE TBSPACE = " + quoteLiteral(name));
  }
}

void Translator::dropSchema() {
  std::string name = takeName("schema");
  expect("RESTRICT");
  expectEnd();
  if (!catalog_.schemaExists(name)) fail("42704", "\"" + name + "\" is an undefined name");
  if (catalog_.schemaHasObjects(name)) fail("42893", "The schema \"" + name + "\" still holds objects");
  add("DELETE FROM main.\"SYSORX.SCHEMATA\" WHERE SCHEMANAME = " + quoteLiteral(name));
}

// ---- ALTER TABLE, COMMENT --------------------------------------------------------------------------

void Translator::translateAlter() {
  take();
  if (accept("TYPE")) {
    alterType();
    return changeSchemaVersion();
  }
  expect("TABLE");
  QualifiedName name = takeQualifiedName();
  std::string object = sqliteName(name.schema, name.name);
  if (catalog_.objectKind(object) == "view") {
    fail("42809", "\"" + name.schema + "." + name.name + "\" is a view, not a table ALTER TABLE changes");
  }
  if (catalog_.objectKind(object) != "table") {
    fail("42704", "\"" + name.schema + "." + name.name + "\" is an undefined name");
  }
  if (accept("ACTIVATE")) {
    expect("NOT");
    expect("LOGGED");
    expect("INITIALLY");
    bool empty = accept("WITH");
    if (empty) {
      expect("EMPTY");
      expect("TABLE");
    }
    expectEnd();
    if (empty) return add("DELETE FROM " + table(name));
    return noOperation();
  }
  if (accept("DATA")) {
    expect("CAPTURE");
    if (!accept("NONE")) expect("CHANGES");
    expectEnd();
    return noOperation();
  }
  if (accept("PRIMARY")) {
    expect("KEY");
    return addPrimaryKey(name, true);
  }
  expect("ADD");
  std::string constraint;
  if (accept("CONSTRAINT")) constraint = takeName("constraint");
  if (accept("PRIMARY")) {
    expect("KEY");
    return addPrimaryKey(name, true, constraint);
  }
  if (accept("UNIQUE")) return addPrimaryKey(name, false, constraint);
  accept("COLUMN");
  std::string column = peek().text;
  if (!catalog_.rows("SELECT 1 FROM pragma_table_info(?, 'main') WHERE name = ? COLLATE NOCASE", {object, column}).empty()) {
    fail("42711", "\"" + column + "\" is an existing column of \"" + name.name + "\"");
  }
  std::vector<std::string> metadata;
  loadNormalizedColumns(name);
  size_t normalized = normalizedColumns_.size();
  addingColumn_ = true;
  std::string definition = columnDefinition(name, metadata);
  addingColumn_ = false;
  expectEnd();
  // The rows there are would have no value for it.
  if (notNullWithoutDefault_) fail("42601", "The column \"" + column + "\" added NOT NULL needs a default value");
  add("ALTER TABLE " + table(name) + " ADD COLUMN " + definition);
  for (std::string& m : metadata) add(std::move(m));
  if (normalizedColumns_.size() != normalized) normalizeStoredValues(name);
}

void Translator::translateComment() {
  take();
  expect("ON");
  std::string kind = takeName("object kind");
  std::string schema = session_.currentSchema, object, sub;
  if (kind == "COLUMN") {
    std::vector<std::string> parts{takeName("column")};
    while (acceptSymbol(".")) parts.push_back(takeName("column"));
    if (parts.size() < 2 || parts.size() > 3) unexpected(peek());
    if (parts.size() == 3) schema = parts[0];
    object = parts[parts.size() - 2];
    sub = parts.back();
    if (catalog_.rows("SELECT 1 FROM pragma_table_info(?, 'main') WHERE name = ?",
                      {sqliteName(schema, object), sub}).empty()) {
      fail("42704", "\"" + schema + "." + object + "." + sub + "\" is an undefined name");
    }
  } else {
    if (kind == "DISTINCT") expect("TYPE");
    if (kind == "DISTINCT") kind = "TYPE";
    if (kind == "SPECIFIC") kind = takeName("object kind");
    QualifiedName name = takeQualifiedName();
    schema = name.schema;
    object = name.name;
    if (kind == "TABLE" && catalog_.objectKind(sqliteName(schema, object)).empty()) {
      fail("42704", "\"" + schema + "." + object + "\" is an undefined name");
    }
    if (kind == "FUNCTION" || kind == "PROCEDURE" || kind == "METHOD") kind = "ROUTINE";
  }
  expect("IS");
  if (peek().kind != TokenKind::String) unexpected(peek());
  std::string remark = take().text;
  expectEnd();
  add("INSERT OR REPLACE INTO main.\"SYSORX.COMMENTS\" VALUES (" + quoteLiteral(kind) + ", " + quoteLiteral(schema) +
      ", " + quoteLiteral(object) + ", " + quoteLiteral(sub) + ", " + quoteLiteral(remark) + ")");
}

}  // namespace orx
