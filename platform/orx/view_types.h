// The types of the columns of a query, as the server types its select list: columns traced through
// tables and views (and derived tables), arithmetic, concatenation and string functions, CASE,
// COALESCE, NULLIF and VALUE, aggregates, datetime functions, casts and constants. The catalog records
// them for the columns of a view, so that a view of computed columns reads like a table.
#pragma once

#include "platform/orx/catalog.h"
#include "platform/orx/dialect_lexer.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orx {

//! One column of a query: its name (empty for an unnamed expression) and its type when it can be told.
struct QueryColumn {
  std::string name;
  std::optional<OrxType> type;
  //! The token of an item that is a text literal, else SIZE_MAX: beside a datetime of another part of a
  //! compound query it is read as that type.
  size_t literal = SIZE_MAX;
  //! The tokens [begin, end) of the item's expression (its name after AS left out); SIZE_MAX for a
  //! column that no item of this query's own select list writes (one of a '*').
  size_t begin = SIZE_MAX, end = SIZE_MAX;
  //! The item names its column itself (AS or a trailing alias).
  bool aliased = false;
  //! The item is a VARCHAR whose trailing blanks are a CHAR(n) value's padding (LTRIM of one): beside
  //! other parts of a compound query it compares without them.
  bool paddingKept = false;
};

//! Reads the ORX type written in tokens (End last); nullopt when they are no type.
using TypeReader = std::function<std::optional<OrxType>(std::vector<Token>)>;

//! The columns of the query that starts at tokens[start] (a SELECT, or text before its outermost
//! SELECT such as a view's AS), one per result column. Empty when the query's shape cannot be read
//! (its select list or FROM list), so the caller knows nothing of it; an item whose expression has no
//! known type has no type.
std::vector<QueryColumn> queryColumns(const std::vector<Token>& tokens, size_t start, const CatalogReader& catalog,
                                      const std::string& currentSchema, const TypeReader& readType);

//! An integer operation of a statement, which the server refuses on overflow: tokens [begin, end) are
//! "a op b" with op at tokens[op], or "-a" with op == begin; computed in type 'I' (INTEGER) or 'B' (BIGINT),
//! or exactly in 'D' (DECIMAL(precision, scale)) for DECIMAL operands, or in floating point in 'F' with a
//! REAL or DOUBLE operand (refused when the result leaves the doubles); 'N' a division of operands whose
//! types are not told. A named one (op == begin at a function's name) checks the function's value in its
//! type; function, when set, replaces that name.
struct IntegerOperation {
  size_t begin = 0;
  size_t op = 0;
  size_t end = 0;
  char type = 'B';
  int precision = 0;
  int scale = 0;
  const char* function = nullptr;
  //! ABS(a): its check (a DECIMAL's conversion to its type) may be made by the call of ABS itself,
  //! given the type.
  bool magnitude = false;
};

//! An operand of a comparison whose other operand is a number: a text read as a number, as the server
//! reads it. A text literal (the token at begin, end == begin + 1, literal set) is converted once; a
//! character expression or a parameter marker [begin, end) as it is computed. exact: the number is a DECIMAL, compared by value.
struct NumericOperand {
  size_t begin = 0;
  size_t end = 0;
  bool exact = false;
  bool literal = false;
  //! Compared with an integer: a value with a fraction is compared exactly, as one between two integers.
  bool integer = false;
  //! Compared with a DECIMAL as the DECIMAL's digits are (exact set): a double as its shortest digits.
  bool shortest = false;
  //! A DECIMAL given back as it is, compared with a double's shortest digits (shortest set on the other
  //! operand) under a collation that reads each text as the double nearest it.
  bool nearestDouble = false;
  //! The first argument of a NULLIF (its name token at nullif, its ')' at nullifClose): only the
  //! comparison reads it as a number; the call gives it back as it is (ORX_NULLIF_NUMBER).
  size_t nullif = SIZE_MAX;
  size_t nullifClose = SIZE_MAX;
  //! That first argument is an integer compared with a REAL or DOUBLE as the double nearest it, as
  //! "=" compares them.
  bool nullifDouble = false;
  //! Compared with a REAL or DOUBLE: a text is the double its digits name (9007199254740993 is
  //! 9007199254740992E0), as a DOUBLE column stores it.
  bool real = false;
};

//! An operand of a comparison whose other operand is a DATE, TIME or TIMESTAMP: it is read as a value
//! of that type ('D', 'T' or 'S'), as the server reads it. A text literal (the token at begin, end ==
//! begin + 1, literal set) is converted once; a character expression [begin, end) as it is computed.
struct TemporalOperand {
  size_t begin = 0;
  size_t end = 0;
  char kind = 'S';
  bool literal = false;
};

//! An equality of a DECIMAL column with an integer column (tokens [begin, end) are "a = b", each operand
//! a column name): it is also written as the integer column equal to the DECIMAL's integer value, a form
//! an index of the integer column (SQLite's automatic one too) serves, so that a join that must read the
//! integer column's table inside (the right side of a LEFT JOIN) need not compare every pair of rows.
struct KeyedEquality {
  size_t begin = 0;
  size_t end = 0;
  size_t decimalBegin = 0, decimalEnd = 0;
  size_t integerBegin = 0, integerEnd = 0;
};

//! An operation of datetime arithmetic: tokens [begin, end) are "a op b" with op at tokens[op]. It is
//! computed by ORX_DATETIME_ARITHMETIC(program, a, b); the unit words of its labeled durations (at
//! words) are written into program, so they fall away from the text.
struct DatetimeOperation {
  size_t begin = 0;
  size_t op = 0;
  size_t end = 0;
  std::string program;
  std::vector<size_t> words;
};

//! A value brought to the type it takes among others: a column of one part of a compound query to the
//! compound's column type, a DECIMAL result of a CASE or an argument of COALESCE to the DOUBLE of the
//! whole, a parameter marker to the integer or DECIMAL type it takes. Tokens [begin, end) become a
//! DECIMAL(precision, scale) (type 'D', compared by value), a DOUBLE (type 'F') or a SMALLINT, INTEGER or
//! BIGINT (type 'S', 'I' or 'B'), as a column of that type takes the value. A parameter marker computed with
//! a DOUBLE (type 'd') or a REAL (type 'r') has a text bound to it read as such a column reads it and a
//! number bound to it kept as it is. A value of a part of a compound whose column is CHAR(n) or
//! GRAPHIC(n) (type 'C', n the precision, scale 1 for GRAPHIC) is padded to n and compared without its
//! trailing blanks, as a column of that type is. name, when not SIZE_MAX, is the
//! token of the column name the item had, which the converted item is given (AS).
struct ValueConversion {
  size_t begin = 0;
  size_t end = 0;
  char type = 'D';
  int precision = 0;
  int scale = 0;
  size_t name = SIZE_MAX;
};

//! What a statement computes that the server checks where SQLite would not.
struct StatementChecks {
  //! Integer operations whose operands are plainly integers: integer columns traced as queryColumns
  //! traces them, integer constants, integer expressions, and a parameter marker beside one of them.
  //! Operations whose operands cannot be told are left out.
  std::vector<IntegerOperation> operations;
  //! Operands of comparisons (=, <>, <, >, <=, >=, IN, BETWEEN) with a datetime operand that are texts.
  std::vector<TemporalOperand> temporal;
  //! Operands of comparisons with a numeric operand that are texts.
  std::vector<NumericOperand> numeric;
  //! Additions and subtractions of dates, times, timestamps and durations.
  std::vector<DatetimeOperation> datetime;
  //! Values converted to the common type of the values they stand among.
  std::vector<ValueConversion> conversions;
  //! Operands [first, second) of comparisons with a text that are computed CHAR(n) or GRAPHIC(n) values:
  //! compared without their trailing blanks, as a column of that type is.
  std::vector<std::pair<size_t, size_t>> padded;
  //! Items [first, second) of the statement's own select list that are VARCHARs whose trailing blanks are
  //! a CHAR(n) value's padding (LTRIM or REPLACE of one): a view's column of one compares without them.
  std::vector<std::pair<size_t, size_t>> paddedItems;
  //! Queries in brackets [begin, end) of an IN whose one column of texts is compared with a number: each
  //! value read as a number, as a text operand of "=" beside that number is (its exact and integer
  //! modes as a NumericOperand's).
  struct NumberList {
    size_t begin = 0;
    size_t end = 0;
    bool exact = false;
    bool integer = false;
    bool real = false;
  };
  std::vector<NumberList> numberLists;
  //! REAL values [first, second) made character strings (a CAST, CHAR): the text they are shown as.
  std::vector<std::pair<size_t, size_t>> realTexts;
  //! Numbers and datetimes [begin, end) cast to a character or graphic type of a length: their text
  //! must fit it (22001), where a character string is cut to it.
  struct FittedText {
    size_t begin = 0;
    size_t end = 0;
    long long length = 0;
  };
  std::vector<FittedText> fits;
  //! CHAR(n) or GRAPHIC(n) values [begin, end) whose positions are counted (the string of a SUBSTR):
  //! padded to their length first.
  struct FixedArgument {
    size_t begin = 0;
    size_t end = 0;
    long long length = 0;
    bool graphic = false;
  };
  std::vector<FixedArgument> fixedArguments;
  //! CHAR(n) or GRAPHIC(n) values [begin, end) padded to the length of the type they are: the result of
  //! UPPER or LOWER, whose case mapping may take fewer bytes than its argument, and an operand of a CASE,
  //! COALESCE or scalar MIN or MAX shorter than the fixed-length result (or a parameter marker among
  //! them). The longest length asked for a span is kept.
  std::vector<FixedArgument> fixedResults;
  //! Parameter markers [begin, end) among the values of a character or graphic column of a compound's
  //! parts or of VALUES rows: the value bound must fit the column's length (bytes, characters for a
  //! graphic type), as a column of that type takes it: longer only by trailing blanks it is cut to the
  //! length, longer otherwise refused (22001).
  std::vector<FixedArgument> markerFits;
  //! DOUBLE values [first, second) concatenated: the text they are shown as, not SQLite's 15 digits.
  std::vector<std::pair<size_t, size_t>> doubleTexts;
  //! Parameter markers (their token) compared or concatenated with a character string.
  std::vector<size_t> textMarkers;
  //! Parameter markers (their token) typed as the longest string of their type: 'C' a VARCHAR(32672)
  //! (the string of a string function, concatenated with a character string), 'G' a VARGRAPHIC(16336).
  std::vector<std::pair<size_t, char>> longestMarkers;
  //! Parameter markers (their token) read as a date, a time or a timestamp.
  std::vector<size_t> datetimeMarkers;
  //! Concatenations [begin, end) with a parameter marker whose lengths together pass the longest VARCHAR
  //! or VARGRAPHIC, the type they are given: a longer result is refused (22001), not longer than described.
  std::vector<FixedArgument> longConcatenations;
  //! Concatenations [first, second) of two binary strings: a binary string, where SQLite gives a text.
  std::vector<std::pair<size_t, size_t>> binary;
  //! Operands and escape [first, second) of a LIKE of binary strings: read as their bytes, one
  //! character each, '%' and '_' the bytes x'25' and x'5F'.
  std::vector<std::pair<size_t, size_t>> likeBytes;
  //! Arguments [first, second) of LENGTH that are character strings: measured in bytes, as their columns
  //! are, where SQLite counts the characters of a text.
  std::vector<std::pair<size_t, size_t>> byteLengths;
  //! Equalities of a DECIMAL column with an integer column.
  std::vector<KeyedEquality> keyed;
  //! Arguments of DIGITS, whose result has as many digits as their type: tokens [begin, end) and that
  //! type's precision and scale, which the call is given after the argument.
  struct DigitsArgument {
    size_t begin = 0;
    size_t end = 0;
    int precision = 0;
    int scale = 0;
  };
  std::vector<DigitsArgument> digits;
  //! DECIMAL(x) written without a precision (its precision token at precision, its scale's at scale):
  //! the precision and scale of x's type, which the tokens are given.
  struct ArgumentPrecision {
    size_t precision = 0;
    size_t scale = 0;
    int digits = 15;
    int scaleDigits = 0;
  };
  std::vector<ArgumentPrecision> argumentPrecisions;
  //! Dates, times and timestamps [begin, end) that DECIMAL, DEC, INTEGER or BIGINT make a number of: their
  //! digits (yyyymmdd, hhmmss, yyyymmddhhmmss; with fraction, a timestamp's ".nnnnnn" too), which the
  //! number is read from. kind: 'D', 'T' or 'S'.
  struct DatetimeDigits {
    size_t begin = 0;
    size_t end = 0;
    char kind = 'D';
    bool fraction = false;
  };
  std::vector<DatetimeDigits> datetimeDigits;
  //! A '*' or 'Q.*' item [begin, end) of a compound query's part whose columns are converted to the
  //! compound's types: it is written as its columns (columns, each qualified, ',' between them) first,
  //! and the statement read again.
  struct StarItem {
    size_t begin = 0;
    size_t end = 0;
    std::vector<Token> columns;
  };
  std::vector<StarItem> stars;
  //! '*' or 'Q.*' items of the statement's own select list (one SELECT) that stand for a VARCHAR whose
  //! trailing blanks are padding (see paddedItems): a view's query writes them as their columns, so
  //! that each is an item its column keeps the collation of.
  std::vector<StarItem> paddedStars;
  //! The first operation the server refuses (a datetime with an operand or operator that has no
  //! meaning for it): its SQLSTATE and text; empty when there is none.
  std::string refusalState, refusal;
  //! The first name of a table or column the statement names that does not exist (42704, 42703) and its
  //! text; empty when every name was found. An operation refused for a type that cannot be told refuses
  //! the name instead: the name is the fault.
  std::string unknownState, unknown;
};

//! The first assignment of an INSERT or UPDATE (tokens, End last) of a value whose type its column never
//! takes (a number to a DATE, TIME or TIMESTAMP, a datetime to a number, a DATE or a TIME to a column of
//! another datetime type, a binary string to a number, a datetime or a character or graphic column not FOR BIT
//! DATA): a text naming it, which the statement is refused with (42821).
//! Empty when there is none; an assignment whose types cannot both be told is not refused. The REAL
//! values assigned to character columns before it are added to realTexts (token spans), when given, and
//! the binary strings computed for a BLOB column (all but a column's own value) to binaryValues.
std::string refusedAssignment(const std::vector<Token>& tokens, const CatalogReader& catalog,
                              const std::string& currentSchema, const TypeReader& readType,
                              std::vector<std::pair<size_t, size_t>>* realTexts = nullptr,
                              std::vector<std::pair<size_t, size_t>>* binaryValues = nullptr);
//! The checks of a query or DML statement (tokens, End last).
StatementChecks statementChecks(const std::vector<Token>& tokens, const CatalogReader& catalog,
                                const std::string& currentSchema, const TypeReader& readType);

//! The letter of the unit a labeled duration's word names ('y' years, 'm' months, 'd' days, 'h'
//! hours, 'n' minutes, 's' seconds, 'u' microseconds); 0 for any other token.
char durationUnit(const Token& t);

//! A built-in type of that name with a length (precision) and scale; length 0: the type's own.
OrxType builtinType(const std::string& name, long long length = 0, int scale = 0);

//! A column name as the store compares it: the store matches names without regard to ASCII case, so two
//! names that differ only in case are one name to it and must be treated as a duplicate pair.
inline std::string storeNameKey(std::string name) {
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return name;
}

//! The names SQLite gives the columns of a derived table, view or common table expression whose query
//! names them `written` (empty: a name the query does not tell, taken to clash with none): the second
//! and later of names equal without case become "name:1", "name:2", ... (a ":digits" end of the name
//! replaced). After four tries SQLite numbers at random; such a name is left empty.
std::vector<std::string> storeColumnNames(const std::vector<std::string>& written);

//! The name a result column that SQLite names `given` has where the query names it `written` (empty:
//! not told): `written` when `given` is SQLite's renumbering of it (see storeColumnNames), else `given`.
std::string writtenColumnName(const std::string& given, const std::string& written);

//! Whether name (as written, unqualified) is one of the dialect's own functions: a call of it is the
//! built-in whatever routine has the name.
bool builtinFunctionName(const CatalogReader& catalog, const std::string& name);

}  // namespace orx
