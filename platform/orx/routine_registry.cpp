// Reading routine definitions. Distinct types travel as their source type; a structured type (one
// document attribute) travels as a character large object of the attribute's length.
#include "platform/orx/routine_registry.h"

#include "platform/orx/catalog.h"

#include <cstdlib>

namespace orx {

const char* const kStyleSql = "SQL";
const char* const kStyleIndicatorArray = "INDICATOR_ARRAY";

namespace {

struct BuiltinKind {
  const char* typeName;
  ArgumentKind kind;
  long long fixedLength;  // text length of datetime values; 0: the declared length
};

// Names are matched exactly, so a type missing here cannot be passed. DECIMAL travels as a double,
// and the graphic types share the text form with CHARACTER and VARCHAR.
const BuiltinKind kBuiltinKinds[] = {
    {"SMALLINT", ArgumentKind::SmallInt, 0}, {"INTEGER", ArgumentKind::Integer, 0},
    {"BIGINT", ArgumentKind::BigInt, 0},     {"REAL", ArgumentKind::Real, 0},
    {"DOUBLE", ArgumentKind::Double, 0},     {"DECIMAL", ArgumentKind::Double, 0},
    {"CHARACTER", ArgumentKind::Text, 0},    {"VARCHAR", ArgumentKind::Text, 0},
    {"LONG VARCHAR", ArgumentKind::Text, 0}, {"GRAPHIC", ArgumentKind::Text, 0},
    {"VARGRAPHIC", ArgumentKind::Text, 0},   {"LONG VARGRAPHIC", ArgumentKind::Text, 0},
    {"DATE", ArgumentKind::Text, 10},        {"TIME", ArgumentKind::Text, 8},
    {"TIMESTAMP", ArgumentKind::Text, 26},   {"BLOB", ArgumentKind::Lob, 0},
    {"CLOB", ArgumentKind::Lob, 0},          {"DBCLOB", ArgumentKind::Lob, 0},
};

// Fills the travelling form of built-in type typeName; false when the convention has none.
bool builtinArgument(const std::string& typeName, long long length, RoutineArgument& argument) {
  for (const BuiltinKind& b : kBuiltinKinds) {
    if (typeName != b.typeName)
      continue;
    argument.kind = b.kind;
    // A datetime value is sized by its text, not by the catalog's length: a DATE gets 10 whatever
    // length is passed in, while a VARCHAR declared with 20 keeps 20.
    argument.length = b.fixedLength ? b.fixedLength : length;
    argument.binary = typeName == "BLOB";
    return true;
  }
  return false;
}

// Resolves a parameter row's type (built-in, distinct or structured) into argument.
bool resolveType(const CatalogReader& catalog, const std::string& typeSchema, const std::string& typeName,
                 long long length, int codepage, RoutineArgument& argument) {
  // Set before any lookup, so that the argument carries the declared name and not the source
  // type's.
  argument.typeName = typeName;
  if (typeSchema == kBuiltinSchema) {
    bool ok = builtinArgument(typeName, length, argument);
    // Code page 0 marks character data as bytes: a CHARACTER with code page 0 becomes binary, one
    // with a nonzero code page stays text. Datetime types are also of kind Text, so they are
    // excluded by name and remain text even with code page 0.
    argument.binary = argument.binary || (argument.kind == ArgumentKind::Text && codepage == 0 &&
                                          typeName != "DATE" && typeName != "TIME" && typeName != "TIMESTAMP");
    return ok;
  }
  auto type = catalog.rows("SELECT METATYPE, SOURCENAME, LENGTH, CODEPAGE FROM main.\"SYSORX.DATATYPES\" "
                           "WHERE TYPESCHEMA = ? AND TYPENAME = ?",
                           {typeSchema, typeName});
  if (type.empty())
    return false;
  // A distinct type takes its kind and length from its own catalog row; the length given by the
  // parameter row is not used.
  if (type[0][0] == "T") {
    bool ok = builtinArgument(type[0][1], std::atoll(type[0][2].c_str()), argument);
    argument.typeName = typeName;
    auto remark = catalog.rows("SELECT REMARKS FROM main.\"SYSORX.COMMENTS\" WHERE OBJTYPE = 'TYPE' AND OBJSCHEMA = ? "
                               "AND OBJNAME = ? AND SUBNAME = ''",
                               {typeSchema, typeName});
    if (!remark.empty())
      argument.typeRemark = remark[0][0];
    return ok;
  }
  // The first attribute by ordinal alone decides how a structured type travels. A type without
  // attributes, or whose first one is neither CLOB nor BLOB, is refused.
  auto attribute = catalog.rows("SELECT ATTR_TYPENAME, LENGTH FROM main.\"SYSORX.ATTRIBUTES\" WHERE TYPESCHEMA = ? "
                                "AND TYPENAME = ? ORDER BY ORDINAL LIMIT 1",
                                {typeSchema, typeName});
  if (attribute.empty() || (attribute[0][0] != "CLOB" && attribute[0][0] != "BLOB"))
    return false;
  argument.kind = ArgumentKind::Lob;
  argument.length = std::atoll(attribute[0][1].c_str());
  argument.binary = attribute[0][0] == "BLOB";
  argument.structured = true;
  return true;
}

} // namespace

// An unknown routine leaves d untouched, but the later failures return with d partly filled, so d
// is usable only after true.
bool loadRoutineDefinition(sqlite3* db, const std::string& schema, const std::string& specific,
                           RoutineDefinition& d, std::string& sqlstate, std::string& message) {
  CatalogReader catalog(db);
  // The outer join keeps a routine that has no row of call options; COALESCE then gives it no
  // scratchpad and 'N' for the three flags.
  auto routine = catalog.rows(
      "SELECT r.ROUTINENAME, r.ROUTINETYPE, r.IMPLEMENTATION, r.PARAMETER_STYLE, COALESCE(o.SCRATCHPAD, 0), "
      "COALESCE(o.FINAL_CALL, 'N'), COALESCE(o.DBINFO, 'N'), COALESCE(o.NULL_CALL, 'N'), r.THREADSAFE "
      "FROM main.\"SYSORX.ROUTINES\" r LEFT JOIN main.\"SYSORX.ROUTINECALLS\" o "
      "ON o.ROUTINESCHEMA = r.ROUTINESCHEMA AND o.SPECIFICNAME = r.SPECIFICNAME "
      "WHERE r.ROUTINESCHEMA = ? AND r.SPECIFICNAME = ?",
      {schema, specific});
  if (routine.empty()) {
    sqlstate = "42884";
    message = "No routine of specific name \"" + schema + "." + specific + "\" exists";
    return false;
  }
  const auto& r = routine[0];
  d = RoutineDefinition();
  d.schema = schema;
  d.specific = specific;
  d.name = r[0];
  d.routineType = r[1].empty() ? 'F' : r[1][0];
  d.externalName = r[2];
  d.parameterStyle = r[3];
  d.scratchpad = std::atoll(r[4].c_str());
  d.finalCall = r[5] == "Y";
  d.dbinfo = r[6] == "Y";
  // A procedure is called with null arguments whatever its NULL_CALL says.
  d.calledOnNull = r[7] == "Y" || d.routineType == 'P';
  // Only an explicit 'N' makes the routine not threadsafe; any other value, an empty one included,
  // counts as threadsafe.
  d.threadsafe = r[8] != "N";
  if (d.externalName.empty()) {
    sqlstate = "42724";
    message = "The routine \"" + d.qualifiedName() + "\" has no external name";
    return false;
  }
  // Descending ROWTYPE yields the 'R' row, then the 'P' rows, then 'C'; within 'P', ORDINAL sets
  // the order in which the arguments are passed.
  auto parms = catalog.rows("SELECT ROWTYPE, PARMNAME, PARM_MODE, TYPESCHEMA, TYPENAME, LENGTH, CODEPAGE, AS_LOCATOR "
                            "FROM main.\"SYSORX.ROUTINEPARMS\" WHERE ROUTINESCHEMA = ? AND SPECIFICNAME = ? "
                            "ORDER BY ROWTYPE DESC, ORDINAL",
                            {schema, specific});
  // A method's subject travels first, as its type's document.
  auto subject = catalog.rows("SELECT SUBJECT_TYPESCHEMA, SUBJECT_TYPENAME FROM main.\"SYSORX.ROUTINES\" WHERE "
                              "ROUTINESCHEMA = ? AND SPECIFICNAME = ? AND ROUTINETYPE = 'M'",
                              {schema, specific});
  // The query matches methods only, so functions and procedures skip this block. It must run
  // before the loop below, which appends the parameters after the subject.
  if (!subject.empty()) {
    RoutineArgument self;
    self.name = "SELF";
    // Length and code page can be 0 because a structured or distinct type brings its length from
    // the catalog.
    if (!resolveType(catalog, subject[0][0], subject[0][1], 0, 0, self)) {
      sqlstate = "42884";
      message = "The subject type \"" + subject[0][1] + "\" of method \"" + d.name + "\" cannot be passed";
      return false;
    }
    d.arguments.push_back(self);
  }
  bool castFrom = false;
  for (const auto& p : parms) {
    RoutineArgument a;
    a.name = p[1];
    // Any mode other than OUT or INOUT, an empty one included, counts as input.
    a.mode = p[2] == "OUT" ? 'O' : p[2] == "INOUT" ? 'B' : 'I';
    a.locator = p[7] == "Y";
    // Every row must resolve, even an 'R' row whose type a later 'C' row replaces.
    if (!resolveType(catalog, p[3], p[4], std::atoll(p[5].c_str()), std::atoi(p[6].c_str()), a)) {
      sqlstate = "42884";
      message = "The type \"" + p[4] + "\" of routine \"" + d.qualifiedName() + "\" cannot be passed to it";
      return false;
    }
    if (p[0] == "P") {
      d.arguments.push_back(a);
    } else if (p[0] == "C" || (p[0] == "R" && !castFrom)) {
      // The routine writes the CAST FROM type, so 'C' wins over 'R'. With result DATE cast from
      // VARCHAR, 'R' first stores DATE and 'C' then overwrites it with VARCHAR. The flag keeps 'C'
      // in place even if an 'R' row were to follow it.
      castFrom = castFrom || p[0] == "C";
      a.mode = 'O';
      d.result = a;
      d.hasResult = true;
    }
  }
  return true;
}

} // namespace orx
