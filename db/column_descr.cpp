// The column type table (26 rows, searched in order: for each type its natural row 'D' and a
// conversion row 'X') and the column's SELECT-list expression.
#include "db/column_descr.h"

#include <string>

#include "common/message.h"

namespace {

// One row of the column type table. A base length of -3 stands for the column's own length.
struct TypeRow {
  // Compared with the column's type name in checkType, so a new type needs its name here exactly
  // as the column carries it.
  const char* typeName;
  short sqlType;
  char mark;     // 'D' natural row, 'X' conversion row
  bool numeric;  // data kind of the row: numeric (true) or character
  short cType;
  long baseLength;
  // Bytes added to the base length to give the buffer length. A CHAR of length 10 needs 10 + 1 =
  // 11 bytes; a DECIMAL of precision 5 fetched as text needs 5 + 3 = 8.
  long addend;
};

constexpr long kOwnLength = -3;

// The two rows of a type differ in both mark and numeric, so for a given type and kind just one of
// them fits and their order does not change the result; DECIMAL has its 'X' row first. A new type
// needs both rows, or checkType fails for the kinds of the absent one.
const TypeRow kTypeTable[] = {
    {"CHAR", 1, 'D', false, 1, kOwnLength, 1},   {"CHAR", 1, 'X', true, 8, 23, 0},
    {"DOUBLE", 8, 'D', true, 8, 23, 0},          {"DOUBLE", 8, 'X', false, 1, 23, 0},
    {"FLOAT", 6, 'D', true, 8, 23, 0},           {"FLOAT", 6, 'X', false, 1, 22, 0},
    {"REAL", 7, 'D', true, 8, 23, 0},            {"REAL", 7, 'X', false, 1, 22, 0},
    {"INTEGER", 4, 'D', true, 8, 23, 0},         {"INTEGER", 4, 'X', false, 1, 12, 0},
    {"BIGINT", -5, 'D', true, 8, 23, 0},         {"BIGINT", -5, 'X', false, 1, 21, 0},
    {"SMALLINT", 5, 'D', true, 8, 23, 0},        {"SMALLINT", 5, 'X', false, 1, 7, 0},
    {"DECIMAL", 3, 'X', false, 1, kOwnLength, 3}, {"DECIMAL", 3, 'D', true, 8, 23, 0},
    {"VARCHAR", 12, 'D', false, 1, kOwnLength, 1}, {"VARCHAR", 12, 'X', true, 8, 23, 0},
    {"LONGVAR", -1, 'D', false, 1, kOwnLength, 1}, {"LONGVAR", -1, 'X', true, 8, 23, 0},
    {"DATE", 9, 'D', false, 1, 10, 1},           {"DATE", 9, 'X', true, 8, 23, 0},
    {"TIME", 10, 'D', false, 1, 8, 1},           {"TIME", 10, 'X', true, 8, 23, 0},
    {"TIMESTMP", 11, 'D', false, 1, 26, 1},      {"TIMESTMP", 11, 'X', true, 8, 23, 0},
};

constexpr unsigned kNaturalKind = 3;

// Kind 3 counts as numeric here, so callers have to deal with the natural kind first.
bool isCharacterKind(unsigned kind) { return kind == 0 || kind == 5; }

// The natural kind takes the 'D' row whatever its data kind. Any other kind ignores the mark and
// takes the row of its own data kind: kind 0 on INTEGER gives the 'X' row, kind 1 on INTEGER the
// 'D' row.
bool rowFits(const TypeRow& row, unsigned kind) {
  if (kind == kNaturalKind)
    return row.mark == 'D';
  return row.numeric != isCharacterKind(kind);
}

const char* text(const char* p) { return p != nullptr ? p : ""; }

// Builds a delimited SQL identifier: a"b becomes "a""b". The loop runs over the stored length, so
// trailing blanks stay part of the name.
std::string delimited(const VEKString& name) {
  std::string quoted = "\"";
  const char* p = name.c_str();
  for (unsigned i = 0; i < name.length(); ++i) {
    if (p[i] == '"')
      quoted += '"';
    quoted += p[i];
  }
  return quoted + "\"";
}

} // namespace

VEKORXColumnDescr::VEKORXColumnDescr() = default;

VEKORXColumnDescr::VEKORXColumnDescr(const char* name, const char* typeName, const char* distinctType,
                                     const char* distinctSchema, char nullable, long length, short scale)
    : ivName(text(name)), ivTypeName(text(typeName)), ivDistinctType(text(distinctType)),
      ivDistinctSchema(text(distinctSchema)), ivNullable(nullable), ivLength(length), ivScale(scale) {}

VEKORXColumnDescr::VEKORXColumnDescr(const char* name, const char* typeName, const char* distinctType,
                                     const char* distinctSchema, char nullable, long length, short scale,
                                     int kind, long bufferLength, short cType, short sqlType)
    : VEKORXColumnDescr(name, typeName, distinctType, distinctSchema, nullable, length, scale) {
  // Assigned in the body because a constructor that delegates to another cannot initialize members
  // itself.
  ivKind = kind;
  ivBufferLength = bufferLength;
  ivCType = cType;
  ivSqlType = sqlType;
}

int VEKORXColumnDescr::checkType(unsigned kind) {
  // Kind is unsigned, so a negative value passed in arrives as a large one and also ends here.
  if (kind > 5)
    return 0;
  for (const TypeRow& row : kTypeTable) {
    if (ivTypeName.compare(VEKString(row.typeName)) != 0 || !rowFits(row, kind))
      continue;
    // The natural kind is replaced by the concrete one it stands for, 4 for a numeric row and 0
    // for a character row; other kinds are kept as asked. After a match ivKind is therefore never
    // 3.
    ivKind = kind == kNaturalKind ? (row.numeric ? 4 : 0) : static_cast<int>(kind);
    ivCType = row.cType;
    ivSqlType = row.sqlType;
    ivBufferLength = (row.baseLength == kOwnLength ? ivLength : row.baseLength) + row.addend;
    return 1;
  }
  // No row fitted: the four result fields keep their former values, and the message depends on
  // whether the natural kind or a specific one was asked for.
  if (kind == kNaturalKind)
    VEKMsg::exception(-2, VEK_COMP_DACC, 2307, ivName.c_str(), ivTypeName.c_str());
  else
    VEKMsg::exception(-2, VEK_COMP_DACC, 2322, ivName.c_str(), ivTypeName.c_str(),
                      isCharacterKind(kind) ? "string" : "real");
  return 0;
}

void vekColumnExpression(VEKString* result, const VEKORXColumnDescr* column) {
  if (result == nullptr || column == nullptr)
    return;
  std::string name = delimited(column->ivName);
  // Depends on the kind that checkType stored; a column whose kind is still 3 is selected by its
  // plain name.
  bool numeric = column->ivKind == 1 || column->ivKind == 2 || column->ivKind == 4;
  // A date or time cannot be fetched as a double directly, so the server turns it into a number:
  // day count for types 9 and 11, seconds since midnight for type 10. For a timestamp the time of
  // day is lost.
  if (numeric && (column->ivSqlType == 9 || column->ivSqlType == 11))
    name = "DAYS (" + name + ")";
  else if (numeric && column->ivSqlType == 10)
    name = "MIDNIGHT_SECONDS (" + name + ")";
  *result = VEKString(name.c_str(), static_cast<unsigned>(name.size()));
}
