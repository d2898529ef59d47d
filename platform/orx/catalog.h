// The catalog of the embedded ORX: ORX types, the SYSORX.* metadata tables kept beside the user's
// tables, and the SYSCAT.* / SYSZEL.* views computed from sqlite_schema, the table pragmas and that
// metadata. The views are TEMP views created per connection, so they always match this code and always
// show the database as it is, including tables created with plain SQLite (schema from "S.NAME", else MAIN).
// Existing files of an earlier mapping (dots in names stored unescaped) are not converted.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

namespace orx {

//! Schema of the built-in types and of the old-style catalog views.
extern const char* const kBuiltinSchema;
//! Schema reported for SQLite objects whose name has no "SCHEMA." prefix.
extern const char* const kDefaultSqliteSchema;
//! Table space of tables created without IN, and its node group.
extern const char* const kDefaultTablespace;
//! Node group of the default table space.
extern const char* const kDefaultNodegroup;

//! The ORX type of a column, parameter or attribute, as the catalog reports it.
struct OrxType {
  std::string typeSchema = kBuiltinSchema;  //!< "SYSZEL" for built-in types, else the user type's schema
  std::string typeName;                     //!< full name: "VARCHAR", "TIMESTAMP", or the user type's name
  std::string colType;                      //!< short code: "VARCHAR", "TIMESTMP", "DISTINCT", "STRUCT"
  long long length = 0;                     //!< declared length or precision (bytes for LOBs)
  int scale = 0;                            //!< decimal scale
  int codepage = 0;                         //!< 0 for numbers and bit data
  char subtype = ' ';                       //!< 'B' bit data, 'S' single-byte, 'M' mixed, ' ' other
  std::string affinity;                     //!< SQLite declared type giving the storage affinity
  char metatype = 'S';                      //!< 'S' built-in, 'T' distinct, 'R' structured
  std::string builtinName;                  //!< built-in type of the values: typeName, a distinct type's
                                            //!< source, empty for structured types
};

//! A built-in type: the names and defaults the catalog lists for it.
struct BuiltinType {
  const char* typeName;       //!< full name
  const char* colType;        //!< short code of the old-style catalog
  const char* affinity;       //!< SQLite storage affinity
  long long defaultLength;    //!< length when none is written (fixed length of numbers and datetimes)
  int codepage;               //!< code page of its values (0: none)
};

//! Every built-in type of the dialect.
const std::vector<BuiltinType>& builtinTypes();
//! The built-in type of that full name, or null.
const BuiltinType* findBuiltin(const std::string& typeName);

//! Text as an SQL literal ('...' with apostrophes doubled).
std::string quoteLiteral(const std::string& text);
//! Name as an SQL delimited identifier ("..." with quotes doubled).
std::string quoteIdentifier(const std::string& name);
//! The SQLite object name of ORX name schema.name: "SCHEMA.NAME", or "NAME" in schema MAIN, with '%' and
//! '.' inside either part escaped as "%25" and "%2E". One ORX name maps to one object and back.
std::string sqliteName(const std::string& schema, const std::string& name);
//! The ORX name of a SQLite object name (the reverse of sqliteName; no '.': schema MAIN).
void orxNameOf(const std::string& sqliteObject, std::string& schema, std::string& name);

//! The store's name of the index that makes the unique index sqlIndex count NULLs as equal values: a
//! partial unique index over the rows with a NULL in a key column. Its name is in the system's schema,
//! which no user object can have, so it never meets a user's name and the catalog views leave it out.
std::string nullKeyIndexName(const std::string& sqlIndex);
//! The unique index (store name) whose NULLs index sqlIndexName keeps equal, or empty when it is no such index.
std::string indexOfNullKeyIndex(const std::string& sqlIndexName);

//! Creates the metadata tables (if missing) and the per-connection catalog views.
int createCatalog(sqlite3* db, std::string& error);

//! The ORX type of result column `column` (0-based) of a prepared statement on db, when the column comes
//! straight from a table or view column; false for computed columns (describe those by their values).
bool describeResultColumn(sqlite3* db, sqlite3_stmt* stmt, int column, OrxType& type, bool& nullable);

//! Reads the database during a translation; every read is a bound-parameter query.
class CatalogReader {
 public:
  //! Reads db; a null db behaves as an empty database.
  explicit CatalogReader(sqlite3* db) : db_(db) {}
  //! Rows of a query with text parameters (values as texts, NULL as empty).
  std::vector<std::vector<std::string>> rows(const char* sql, const std::vector<std::string>& params) const;
  //! sqlite_schema type of the object ("table", "view", "index") or empty.
  std::string objectKind(const std::string& sqliteObjectName) const;
  //! The user type schema.name, when it exists.
  bool userType(const std::string& schema, const std::string& name, OrxType& type) const;
  //! True when a column of some table uses the user type.
  bool typeInUse(const std::string& schema, const std::string& name) const;
  //! True when the table space is recorded.
  bool tablespaceExists(const std::string& name) const;
  //! True when the schema is recorded or holds any object.
  bool schemaExists(const std::string& name) const;
  //! True when the schema holds a table, view, index, type or routine.
  bool schemaHasObjects(const std::string& name) const;

 private:
  sqlite3* db_;
};

}  // namespace orx
