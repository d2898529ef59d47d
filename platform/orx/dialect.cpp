// Entry points of the dialect and the translation of queries and DML. Query text is re-emitted token by
// token: whitelisted keywords as written, every other word as a quoted identifier, literals re-quoted,
// table references mapped onto their SQLite objects (with the table's own name as alias, so that
// T.COLUMN keeps working), ORX-only clauses rewritten or dropped.
#include "platform/orx/dialect.h"

#include "platform/orx/decimal.h"
#include "platform/orx/decimal_arithmetic.h"
#include "platform/orx/dialect_translator.h"
#include "platform/orx/shortest_real.h"
#include "platform/orx/sql_functions.h"
#include "platform/orx/stack_budget.h"
#include "platform/orx/temporal.h"
#include "platform/orx/view_types.h"

#include <algorithm>
#include <functional>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <cmath>
#include <iterator>
#include <map>
#include <optional>
#include <set>

namespace orx {

const char* const kPositionalColumnName = "\x1F";

bool isSqlKeyword(const std::string& word) {
  static const std::set<std::string> keywords = {
      "SELECT", "DISTINCT", "ALL",   "FROM",   "WHERE",  "AND",    "OR",    "NOT",       "NULL",
      "IS",     "IN",       "LIKE",  "ESCAPE", "BETWEEN", "EXISTS", "CASE", "WHEN",      "THEN",
      "ELSE",   "END",      "AS",    "ON",     "JOIN",   "INNER",  "LEFT",  "RIGHT",     "FULL",
      "OUTER",  "CROSS",    "UNION", "INTERSECT", "EXCEPT", "ORDER", "BY",  "GROUP",     "HAVING",
      "ASC",    "DESC",     "VALUES", "SET",   "CAST",   "INTO"};
  return keywords.count(word) != 0;
}

// A token after which an operand has ended (a constant, a marker, a name, a closing bracket, a CASE's
// END): a name after it is no column but an alias, a duration's unit or a word of a clause.
static bool operandEnded(const Token& x) {
  return x.kind == TokenKind::Number || x.kind == TokenKind::String || x.kind == TokenKind::Hex ||
         x.kind == TokenKind::Parameter || x.isSymbol(")") || x.kind == TokenKind::Delimited || x.is("END") ||
         (x.kind == TokenKind::Word && !isSqlKeyword(x.text));
}

bool endsTableReference(const Token& t) {
  return t.is("FOR") || t.is("FETCH") || t.is("OPTIMIZE") || t.is("WITH");
}

namespace {

// Where a token ends the select list it stands in.
bool endsSelectList(const Token& t) {
  static const char* const words[] = {"FROM", "INTO", "WHERE", "GROUP", "HAVING", "ORDER", "UNION",
                                      "INTERSECT", "EXCEPT", "FOR", "FETCH", "OPTIMIZE", "WITH"};
  if (t.kind == TokenKind::End || t.isSymbol(";") || t.isSymbol(")")) return true;
  for (const char* w : words) {
    if (t.is(w)) return true;
  }
  return false;
}

Translation failure(const std::string& sqlstate, const std::string& message) {
  Translation t;
  t.sqlstate = sqlstate;
  t.message = message;
  return t;
}

// The most digits of a DECIMAL.
constexpr size_t kMaxDecimalPrecision = 31;

// A constant of digits (no exponent) is a DECIMAL when it has a point or lies beyond BIGINT, and no
// DECIMAL holds more than 31 digits: the constant is refused wherever it stands, rather than taken as a
// text or a double, or refused as the value of what it is assigned to. Zeros before the first digit
// of its whole part count for nothing (0.1234567890123456789012345678901 is a DECIMAL(31,31)); the
// digits after the point count all, as its scale.
bool tooManyDigits(const std::string& number) {
  if (number.size() <= kMaxDecimalPrecision || number.find_first_not_of("0123456789.") != std::string::npos) {
    return false;
  }
  const size_t point = std::min(number.find('.'), number.size());
  const size_t first = std::min(number.find_first_not_of('0'), point);
  size_t digits = point - first;
  if (point < number.size()) digits += number.size() - point - 1;
  return digits > kMaxDecimalPrecision;
}

}  // namespace

// Result columns of the first select list of a query are named as the server names them: a column
// reference by its column, an item with a name (AS or a trailing alias) by that name, any other
// expression by its position ("1", "2", ...: kPositionalColumnName, resolved when described). Only the items at the select list's own parenthesis level
// are looked at; what they contain does not matter.
struct SelectListNamer {
  //! What one emitted piece is to the item it stands in.
  enum class Unit { Column, Operand, Operator, Star };

  //! Called with each token before it is handled at parenthesis level depth.
  void before(const Token& t, size_t depth, std::string& out) {
    if (state_ == State::Waiting) {
      // The SELECT * FROM written around a parenthesised part of a compound names nothing: its '*'
      // brings out the part's columns, which the part's own select list names.
      if (t.is("SELECT") && !t.raw.empty()) {
        state_ = State::Listing;
        depth_ = depth;
        skip_ = true;
      }
      return;
    }
    if (state_ != State::Listing || depth != depth_) return;
    if (t.isSymbol(",") || endsSelectList(t)) {
      // The position is the column's, which "*" items make known only to the prepared statement.
      if (units_ > 0 && !named_ && !(units_ == 1 && last_ == Unit::Column)) {
        out += " AS " + quoteIdentifier(kPositionalColumnName);
      }
      units_ = 0;
      named_ = false;
      first_ = false;
      if (!t.isSymbol(",")) state_ = State::Done;
      skip_ = true;
    } else if (units_ == 0 && first_ && (t.is("DISTINCT") || t.is("ALL"))) {
      skip_ = true;
    } else if (t.is("AS")) {
      named_ = true;
    }
  }

  //! Called after one piece was emitted at depth (a name chain, a literal, a symbol, a keyword).
  void after(Unit unit, size_t depth) {
    if (skip_ || state_ != State::Listing || depth != depth_) {
      skip_ = false;
      return;
    }
    if (unit == Unit::Star) unit = units_ == 0 ? Unit::Column : Unit::Operator;
    // "expr name": a trailing alias without AS.
    if (unit == Unit::Column && units_ > 0 && (last_ == Unit::Column || last_ == Unit::Operand)) named_ = true;
    ++units_;
    last_ = unit;
  }

 private:
  enum class State { Waiting, Listing, Done };
  State state_ = State::Waiting;
  size_t depth_ = 0;
  bool first_ = true;  // the first item: DISTINCT or ALL may open it
  int units_ = 0;
  bool named_ = false;
  bool skip_ = false;  // the piece just announced is no part of an item (SELECT, DISTINCT, ',')
  Unit last_ = Unit::Operator;
};

Translator::Translator(sqlite3* db, const SessionInfo& session, std::vector<Token> tokens)
    : db_(db), catalog_(db), session_(session), tokens_(std::move(tokens)) {
  if (session_.currentSchema.empty()) session_.currentSchema = kDefaultSqliteSchema;
}

namespace {
// SQLite's names of a table's row id.
bool isRowidWord(const std::string& name) {
  return sqlite3_stricmp(name.c_str(), "ROWID") == 0 || sqlite3_stricmp(name.c_str(), "OID") == 0 ||
         sqlite3_stricmp(name.c_str(), "_ROWID_") == 0;
}
}  // namespace

const Token& Translator::peek(size_t ahead) const {
  size_t i = pos_ + ahead;
  return i < tokens_.size() ? tokens_[i] : tokens_.back();
}

const Token& Translator::take() {
  const Token& t = peek();
  if (pos_ + 1 < tokens_.size()) ++pos_;
  return t;
}

bool Translator::accept(const char* keyword) {
  if (!peek().is(keyword)) return false;
  take();
  return true;
}

bool Translator::acceptSymbol(const char* symbol) {
  if (!peek().isSymbol(symbol)) return false;
  take();
  return true;
}

void Translator::expect(const char* keyword) {
  if (!accept(keyword)) unexpected(peek());
}

void Translator::expectSymbol(const char* symbol) {
  if (!acceptSymbol(symbol)) unexpected(peek());
}

void Translator::expectEnd() {
  acceptSymbol(";");
  if (peek().kind != TokenKind::End) unexpected(peek());
}

void Translator::unexpected(const Token& token) const {
  // Text the translation wrote in (the query around a derived table's column names) is none of the
  // statement's: the statement's token that follows it is named.
  if (token.kind == TokenKind::Internal) {
    const auto at = std::find_if(tokens_.begin(), tokens_.end(), [&](const Token& t) {
      return t.kind != TokenKind::Internal && t.offset >= token.offset;
    });
    if (at != tokens_.end()) unexpected(*at);
  }
  if (token.kind == TokenKind::End) fail("42601", "Unexpected end of statement");
  fail("42601", "Unexpected token \"" + token.raw + "\"");
}

void Translator::fail(const std::string& sqlstate, const std::string& message) const {
  throw TranslationError{sqlstate, message};
}

std::string Translator::takeName(const char* /*what*/) {
  if (!peek().isName()) unexpected(peek());
  return take().text;
}

long long Translator::takeInteger() {
  const Token& t = peek();
  if (t.kind != TokenKind::Number || t.text.find_first_not_of("0123456789") != std::string::npos ||
      t.text.size() > 12) {
    unexpected(t);
  }
  return std::stoll(take().text);
}

QualifiedName Translator::takeQualifiedName() {
  QualifiedName q;
  q.name = takeName("name");
  if (peek().isSymbol(".") && peek(1).isName()) {
    take();
    q.schema = q.name;
    q.name = take().text;
    q.qualified = true;
  } else {
    q.schema = session_.currentSchema;
  }
  return q;
}

std::string Translator::table(const QualifiedName& name) const {
  // The tables of the schema MAIN are stored without a prefix, beside SQLite's own (sqlite_schema and
  // the like), which no user can create: those are no tables of the database.
  if (name.schema == kDefaultSqliteSchema && sqlite3_strnicmp(name.name.c_str(), "SQLITE_", 7) == 0) {
    fail("42704", "\"" + name.schema + "." + name.name + "\" is an undefined name");
  }
  return quoteIdentifier(sqliteName(name.schema, name.name));
}

void Translator::noOperation() { add("SELECT 0 WHERE 0"); }

namespace {

// A call that the rewriting of a statement wraps around tokens [begin, end).
struct WrappingCall {
  size_t begin, end;
  std::string open, close;
  size_t name = SIZE_MAX;  // the token of a name the wrapped item is given after close (AS name)
  //! Written after close: texts, each followed by a copy of the statement's tokens [from, to).
  struct Copy {
    std::string text;
    size_t from = 0, to = 0;
  };
  std::vector<Copy> after = {};
};

// The most values one checked call takes: SQLite refuses a function of more than 127 arguments.
constexpr size_t kArithmeticValues = 100;
// The most arguments of a COALESCE merged of nested ones (SQLite takes 127 arguments of a function).
constexpr size_t kMergedArguments = 100;

// A DECIMAL value computed by the dialect is its exact text with the type's scale; written between
// these it has the affinity and collation of a DECIMAL column, so that it compares, sorts, groups and
// is DISTINCT by value, as the column does.
constexpr const char* kExactOpen = " CAST (";
constexpr const char* kExactClose = " AS TEXT ) COLLATE ORX_DECIMAL";

}  // namespace

// The text of a number constant written without an exponent in the form a DECIMAL value has: no
// leading zeros, a digit before the point, none after it for no fraction digits, no sign of zero (-.5
// is -0.5, 5. is 5, 12.50 is 12.50).
std::optional<std::string> decimalConstantText(const Token* sign, const Token& number) {
  Decimal digits;
  if (number.kind != TokenKind::Number || number.text.find_first_not_of("0123456789.") != std::string::npos ||
      !parseDecimal(number.text.data(), number.text.size(), digits)) {
    return std::nullopt;
  }
  digits.negative = sign && sign->isSymbol("-") && !digits.digits.empty();
  return formatDecimal(digits, digits.scale());
}

namespace {

// Whether a column's normal form is a DECIMAL column's.
bool isDecimalForm(const std::string& form) { return form.rfind("ORX_DECIMAL(", 0) == 0; }
// The form of a CHAR(n) or GRAPHIC(n) column's values.
bool isPaddedForm(const std::string& form) { return form.rfind("ORX_PAD(", 0) == 0; }

// A value that is a DECIMAL constant alone (a point in it, no exponent, a sign before it allowed) as
// the exact text a query's column gives it, so that a column is given the same text by VALUES and
// UPDATE as by INSERT ... SELECT: SQLite would read the digits as a double and drop the zeros of the
// scale. Nothing for any other value.
std::optional<std::string> exactDecimalConstant(const std::vector<Token>& value) {
  const bool signed_ = value.size() == 2 && (value[0].isSymbol("-") || value[0].isSymbol("+"));
  if (!(value.size() == 1 || signed_) || value.back().text.find('.') == std::string::npos) return std::nullopt;
  std::optional<std::string> text = decimalConstantText(signed_ ? &value[0] : nullptr, value.back());
  if (!text) return std::nullopt;
  return kExactOpen + quoteLiteral(*text) + kExactClose;
}

// The precision and scale of a DECIMAL step of ORX_INTEGER_ARITHMETIC's program: two digits each.
std::string decimalTypeDigits(int precision, int scale) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%02d%02d", precision % 100, scale % 100);
  return digits;
}

// A text compared with a number: a literal becomes the number it is written as, once, here (22018 when
// it is none); beside a DECIMAL it stays its digits, compared by value, and so does a number constant,
// which SQLite would otherwise turn into text for every row. Any other text is read by ORX_AS_NUMBER
// as it is computed.
void numericOperands(std::vector<Token>& tokens, const std::vector<NumericOperand>& operands,
                     std::vector<WrappingCall>& calls, std::vector<std::optional<std::string>>& replacements) {
  for (const NumericOperand& o : operands) {
    if (o.nearestDouble) {
      calls.push_back({o.begin, o.end, " (", " ) COLLATE ORX_NEAREST_DOUBLE"});
      continue;
    }
    if (o.nullif != SIZE_MAX) {
      // NULLIF(a, b) of a text a read as a number: ORX_NULLIF_NUMBER(a, b, mode) compares it so and
      // gives a back unchanged.
      replacements[o.nullif] = " ORX_NULLIF_NUMBER";
      calls.push_back({o.begin, o.nullifClose, "", o.nullifDouble || o.real ? ", 4" : o.integer ? ", 2" : ", 0"});
      continue;
    }
    if (!o.literal) {
      calls.push_back({o.begin, o.end, std::string(o.exact ? kExactOpen : "") + " ORX_AS_NUMBER (",
                       std::string(o.shortest ? ", 3 )" : o.exact ? ", 1 )" : o.real ? ", 4 )" : o.integer ? ", 2 )" : ", 0 )") +
                           (o.exact ? kExactClose : "")});
      continue;
    }
    Token& literal = tokens[o.begin];
    if (literal.kind != TokenKind::String) {  // a number constant beside a DECIMAL: its text, once
      // Written as its digits (its sign included), which SQLite would read as a double and write back
      // without the zeros of its scale; in the form a DECIMAL value has (no leading zeros, a digit before
      // the point, none after it for no fraction digits, no sign of zero): -.5 is -0.5, 5. is 5.
      const bool signed_ = o.end == o.begin + 2 && (literal.isSymbol("-") || literal.isSymbol("+"));
      if (o.end == o.begin + 1 || signed_) {
        std::optional<std::string> text = decimalConstantText(signed_ ? &literal : nullptr, tokens[o.end - 1]);
        if (text && !replacements[o.begin]) {
          replacements[o.begin] = quoteLiteral(*text);
          if (signed_) replacements[o.begin + 1] = "";
        }
      }
      calls.push_back({o.begin, o.end, kExactOpen, kExactClose});
      continue;
    }
    Decimal value;
    if (const char* failure = readDecimalText(literal.text.data(), literal.text.size(), value)) {
      throw TranslationError{failure, "The value \"" + literal.text.substr(0, 64) + "\" used as a number is " +
                                          (std::strcmp(failure, "22003") == 0 ? "out of range" : "not a valid number")};
    }
    // A number beyond every numeric type (a double's range) is refused whatever it is compared with.
    double real = 0;
    if (const char* failure = readRealText(literal.text.data(), literal.text.size(), real)) {
      throw TranslationError{failure, "The value \"" + literal.text.substr(0, 64) +
                                          "\" used as a number is out of range"};
    }
    if (o.exact) {
      // A text below every type's smallest magnitude, compared by value: a stand-in of that value.
      if (const char* tiny = belowEveryType(literal.text.data(), literal.text.size())) {
        if (!replacements[o.begin]) replacements[o.begin] = quoteLiteral(tiny);
      }
      calls.push_back({o.begin, o.begin + 1, kExactOpen, kExactClose});
      continue;
    }
    std::string number;
    // Beside a REAL or DOUBLE a whole number of more digits than a double holds is the double nearest it.
    if (value.exponent >= 0 && value.integerDigits() <= (o.real ? 15 : 18)) {
      number = formatDecimal(value, 0);
    } else {
      // The double's shortest digits with an exponent: SQLite reads them as that double, and a number
      // of 16 digits or more without one would be written on as a text (needsExactLiteral), which
      // compares above every number beside an expression of no affinity.
      char text[kShortestRealSize];
      number.assign(text, shortestRealText(real, text));
      if (number.find_first_of("eE") == std::string::npos) number += "e0";
    }
    literal.kind = TokenKind::Number;
    literal.text = number;
  }
}

// Each bracket's partner, either way; SIZE_MAX for other tokens and brackets without one.
std::vector<size_t> bracketPairs(const std::vector<Token>& tokens) {
  std::vector<size_t> match(tokens.size(), SIZE_MAX);
  std::vector<size_t> open;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].isSymbol("(")) {
      open.push_back(i);
    } else if (tokens[i].isSymbol(")") && !open.empty()) {
      match[open.back()] = i;
      match[i] = open.back();
      open.pop_back();
    }
  }
  return match;
}

using OperationSpans = std::map<std::pair<size_t, size_t>, size_t>;

// The operation of bySpan over tokens [a, b), or over what brackets around it enclose, that accept
// takes; the tokens of those brackets are added to brackets.
template <class Accept>
std::optional<size_t> operationWithin(const std::vector<Token>& tokens, const std::vector<size_t>& match,
                                      const OperationSpans& bySpan, size_t a, size_t b, std::vector<size_t>& brackets,
                                      const Accept& accept) {
  while (a < b) {
    auto it = bySpan.find({a, b});
    if (it != bySpan.end() && accept(it->second)) return it->second;
    if (b - a < 2 || !tokens[a].isSymbol("(") || match[a] != b - 1) break;
    brackets.push_back(a);
    brackets.push_back(b - 1);
    ++a;
    --b;
  }
  return std::nullopt;
}

// The spans [a, b) of the values a DECIMAL operation reads by value and gives converted to its type:
// the results of a CASE (after THEN and ELSE, at its own level), the arguments of COALESCE, VALUE or
// IFNULL, the argument of ABS; and the first argument of ROUND, which it reads by value and rounds
// (passes false: a conversion before the rounding is no conversion after it). Empty for any other
// operation.
std::vector<std::pair<size_t, size_t>> convertedValues(const std::vector<Token>& tokens, const std::vector<size_t>& match,
                                                       const IntegerOperation& o, bool& passes) {
  std::vector<std::pair<size_t, size_t>> spans;
  passes = true;
  if (o.type != 'D' || o.op != o.begin || o.end - o.begin < 4) return spans;
  const Token& first = tokens[o.begin];
  if (first.is("CASE")) {
    if (!tokens[o.end - 1].is("END")) return spans;
    size_t start = SIZE_MAX;
    for (size_t i = o.begin + 1; i + 1 < o.end; ++i) {
      const Token& t = tokens[i];
      if (t.isSymbol("(") && match[i] != SIZE_MAX && match[i] < o.end) {
        i = match[i];
        continue;
      }
      if (t.is("CASE")) {  // a CASE within: up to its END
        int depth = 1;
        while (depth > 0 && i + 2 < o.end) {
          ++i;
          if (tokens[i].isSymbol("(") && match[i] != SIZE_MAX && match[i] < o.end) i = match[i];
          else if (tokens[i].is("CASE")) ++depth;
          else if (tokens[i].is("END")) --depth;
        }
        continue;
      }
      if (t.is("WHEN") || t.is("ELSE")) {
        if (start != SIZE_MAX) spans.push_back({start, i});
        start = SIZE_MAX;
      }
      if (t.is("THEN") || t.is("ELSE")) start = i + 1;
    }
    if (start != SIZE_MAX) spans.push_back({start, o.end - 1});
    return spans;
  }
  const bool choice = first.isNamed("COALESCE") || first.isNamed("VALUE") || first.isNamed("IFNULL");
  passes = !first.isNamed("ROUND");
  if (!(choice || first.isNamed("ABS") || !passes) || !tokens[o.begin + 1].isSymbol("(") || match[o.begin + 1] != o.end - 1) {
    return spans;
  }
  size_t start = o.begin + 2;
  for (size_t i = start; i < o.end - 1; ++i) {
    if (tokens[i].isSymbol("(") && match[i] != SIZE_MAX && match[i] < o.end - 1) {
      i = match[i];
    } else if (tokens[i].isSymbol(",")) {
      spans.push_back({start, i});
      start = i + 1;
    }
  }
  spans.push_back({start, o.end - 1});
  if (!passes) spans.resize(1);
  else if (!choice && spans.size() != 1) spans.clear();
  return spans;
}

// Calls mark(c, same, parent, from, brackets) for each DECIMAL operation c (that eligible takes)
// standing as a whole, within the brackets (tokens) around it, at from, where operation parent gives it
// converted (see convertedValues): a CASE, COALESCE or ABS among the results of a CASE, say; same when c
// is a call whose type (precision and scale) is parent's and parent (that eligible takes) converts it
// at once, not in the program of an expression around it, whose other values are computed first.
template <class Operation, class Eligible, class Mark>
void passedThrough(const std::vector<Token>& tokens, const std::vector<Operation>& operations,
                   const std::vector<size_t>& match, const OperationSpans& bySpan, const Eligible& eligible, const Mark& mark) {
  for (size_t j = 0; j < operations.size(); ++j) {
    const IntegerOperation& parent = operations[j];
    bool passes = true;
    for (const auto& [a, b] : convertedValues(tokens, match, parent, passes)) {
      const auto within = [&](size_t c) { return c != j && operations[c].type == 'D' && !operations[c].relation && eligible(c); };
      size_t from = a, to = b;
      std::vector<size_t> brackets;
      while (from < to) {
        auto it = bySpan.find({from, to});
        if (it != bySpan.end() && within(it->second)) {
          const IntegerOperation& o = operations[it->second];
          mark(it->second, passes && eligible(j) && o.op == o.begin && tokens[o.begin].isName() &&
                               o.precision == parent.precision && o.scale == parent.scale, j, a, brackets);
          break;
        }
        if (to - from < 2 || !tokens[from].isSymbol("(") || match[from] != to - 1) break;
        brackets.push_back(from++);
        brackets.push_back(--to);
      }
    }
  }
}

// The integer operations of a statement become calls of ORX_INTEGER_ARITHMETIC, each over a whole
// expression of such operations: its first argument the operations in postfix order ("v" a value, then
// per operation its symbol and its type, S I or B; "n" negates, "c" only checks the value's range), the
// values after it as written. "(A + 1) * B - 2" is ORX_INTEGER_ARITHMETIC('vkI+vI*kI-', A, 1, B, 2). The
// rewritten text nests no deeper than the written one, so a long sum or deep brackets stay within the
// parser's depth; an expression of more values is split into nested calls of at most
// kArithmeticValues each. Brackets inside an expression are dropped, its operators become commas. A
// constant value is "k" in place of "v": read once, not for every row.
//
// A comparison of a DECIMAL expression with a number constant is one more node (relation set): its
// program ends in "?" and the relation, so that the row's result is 1, 0 or NULL with no text between.
// The SUM or AVG of a DECIMAL expression becomes ORX_EXACT_SUM or ORX_EXACT_AVG over that expression's
// program and values, which sums scaled values with no text per row.
struct ArithmeticNode : IntegerOperation {
  char relation = 0;  // a comparison: its relation as the program writes it
};

// Whether tokens [b, e) give the same value on every row: constants, operators and calls of functions
// of them, no column, marker, query or special register.
bool constantSpan(const std::vector<Token>& tokens, size_t b, size_t e) {
  for (size_t i = b; i < e; ++i) {
    const Token& t = tokens[i];
    if (t.kind == TokenKind::Parameter || t.kind == TokenKind::Delimited || t.kind == TokenKind::Internal) return false;
    if (t.kind == TokenKind::Word && !(i + 1 < e && tokens[i + 1].isSymbol("(") && !t.is("SELECT"))) return false;
  }
  return true;
}

void arithmeticCalls(const std::vector<Token>& tokens, const std::vector<ArithmeticNode>& operations,
                     std::vector<WrappingCall>& calls, std::vector<std::optional<std::string>>& replacements,
                     std::vector<std::vector<size_t>>& merges) {
  if (operations.empty()) return;
  const std::vector<size_t> match = bracketPairs(tokens);
  OperationSpans bySpan;
  for (size_t k = 0; k < operations.size(); ++k) bySpan[{operations[k].begin, operations[k].end}] = k;
  // An operand is another operation (children[k] its index, the brackets around it dropped) or a value.
  struct Node {
    std::vector<std::optional<size_t>> operands;
    std::vector<bool> constant;  // per operand: a constant, the same for every row
    std::vector<size_t> brackets;
    bool claimed = false, ownCall = false;
    bool summed = false;  // the argument of an exact SUM or AVG: its program leads that aggregate's arguments
    const char* aggregate = nullptr;  // an exact SUM or AVG of such an argument: the aggregate's name
    bool converted = false;      // a DECIMAL value its parent reads and converts (passedThrough)
    bool passedThrough = false;  // ... to its own type: it needs no conversion of its own
    size_t values = 0;
  };
  std::vector<Node> nodes(operations.size());
  for (size_t k = 0; k < operations.size(); ++k) {
    const ArithmeticNode& o = operations[k];
    const bool named = o.op == o.begin && tokens[o.begin].isName();  // ABS(a), SUM(a): checked as they are
    std::vector<std::pair<size_t, size_t>> spans;
    if (named) spans.push_back({o.begin, o.end});
    else if (o.op == o.begin) spans.push_back({o.op + 1, o.end});
    else spans = {{o.begin, o.op}, {o.op + 1, o.end}};
    for (const auto& [from, to] : spans) {
      std::vector<size_t> brackets;
      const std::optional<size_t> child =
          named ? std::nullopt : operationWithin(tokens, match, bySpan, from, to, brackets, [&](size_t c) {
            return c != k && !nodes[c].claimed;
          });
      if (child) {
        nodes[*child].claimed = true;
        for (size_t t : brackets) nodes[k].brackets.push_back(t);
      } else if (o.type == 'D' && to - from == 1 && tokens[from].kind == TokenKind::Number &&
                 tokens[from].text.find_first_of(".eE") != std::string::npos) {
        // A decimal constant goes in as its text: read exactly in a few steps per row, where SQLite's
        // double of it would have to be turned back into digits for every row.
        replacements[from] = "'" + tokens[from].text + "'";
      }
      nodes[k].operands.push_back(child);
      // A number or a text written as it is, a sign before it allowed.
      const size_t first = to - from == 2 && (tokens[from].isSymbol("-") || tokens[from].isSymbol("+")) ? from + 1 : from;
      nodes[k].constant.push_back(!child && !named && to - first == 1 &&
                                  (tokens[first].kind == TokenKind::Number || tokens[first].kind == TokenKind::String));
    }
  }
  // The argument of an exact SUM or AVG (its brackets dropped) is computed by the aggregate itself.
  for (size_t k = 0; k < operations.size(); ++k) {
    const ArithmeticNode& o = operations[k];
    if (o.type != 'D' || o.op != o.begin || !(tokens[o.begin].isNamed("SUM") || tokens[o.begin].isNamed("AVG")) ||
        o.end - o.begin < 4 || !tokens[o.begin + 1].isSymbol("(") || match[o.begin + 1] != o.end - 1) {
      continue;
    }
    std::vector<size_t> brackets;
    const std::optional<size_t> argument =
        operationWithin(tokens, match, bySpan, o.begin + 2, o.end - 1, brackets, [&](size_t c) {
          return operations[c].type == 'D' && !operations[c].relation && !nodes[c].claimed;
        });
    if (!argument) continue;
    nodes[*argument].summed = true;
    nodes[k].aggregate = tokens[o.begin].isNamed("SUM") ? " ORX_EXACT_SUM" : " ORX_EXACT_AVG";
    nodes[k].brackets.insert(nodes[k].brackets.end(), brackets.begin(), brackets.end());
  }
  // A DECIMAL CASE, COALESCE or ABS converts whatever it gives to its type: a DECIMAL expression among
  // its results (the argument of ABS) is read by value, with no text or collation of its own, and a
  // call of the same type there needs no conversion of its own either, as converting to a type twice
  // is converting once, and ABS, a choice and a conversion each give the same whichever comes first.
  // Only the outermost converts, so that nesting them costs the parser's depth no more than nesting
  // the same forms over integers.
  struct Merge {
    size_t child, parent;
    std::vector<size_t> drop;  // the tokens that go
  };
  std::vector<Merge> merged;
  passedThrough(tokens, operations, match, bySpan, [&](size_t c) {
    return !nodes[c].claimed && !nodes[c].summed && !nodes[c].aggregate;
  }, [&](size_t c, bool same, size_t parent, size_t from, const std::vector<size_t>& brackets) {
    nodes[c].converted = true;
    nodes[c].passedThrough = same;
    if (!same) return;
    // A COALESCE (VALUE) among the arguments of another is its arguments there, a searched CASE that
    // is the ELSE of another its WHENs and ELSE: each gives the first of its values that is not null,
    // the result of the first condition that holds, as the two nested do.
    const Token &inner = tokens[operations[c].begin], &outer = tokens[operations[parent].begin];
    const auto choice = [](const Token& t) { return t.is("COALESCE") || t.is("VALUE"); };
    const auto searched = [&](const ArithmeticNode& o) { return tokens[o.begin].is("CASE") && tokens[o.begin + 1].is("WHEN"); };
    std::vector<size_t> drop = brackets;
    if (choice(inner) && choice(outer)) {
      drop.push_back(operations[c].begin);
      drop.push_back(operations[c].begin + 1);
    } else if (searched(operations[c]) && searched(operations[parent]) && from > 0 && tokens[from - 1].is("ELSE")) {
      drop.push_back(from - 1);
      drop.push_back(operations[c].begin);
    } else {
      return;
    }
    drop.push_back(operations[c].end - 1);
    merged.push_back({c, parent, std::move(drop)});
  });
  // A COALESCE merged of others takes at most kMergedArguments arguments: those nested within one
  // first, the rest stay calls of their own.
  std::stable_sort(merged.begin(), merged.end(), [&](const Merge& a, const Merge& b) {
    return operations[a.child].end - operations[a.child].begin < operations[b.child].end - operations[b.child].begin;
  });
  std::map<size_t, size_t> arguments;
  const auto argumentsOf = [&](size_t k) -> size_t& {
    auto it = arguments.find(k);
    bool passes = true;
    if (it == arguments.end()) it = arguments.emplace(k, convertedValues(tokens, match, operations[k], passes).size()).first;
    return it->second;
  };
  for (Merge& m : merged) {
    if (!tokens[operations[m.child].begin].is("CASE")) {
      const size_t inner = argumentsOf(m.child);
      size_t& total = argumentsOf(m.parent);
      if (total - 1 + inner > kMergedArguments) continue;
      total += inner - 1;
    }
    merges.push_back(std::move(m.drop));
  }
  // Children come before their parents when ordered by span length.
  std::vector<size_t> order(operations.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return operations[a].end - operations[a].begin < operations[b].end - operations[b].begin;
  });
  for (size_t k : order) {
    Node& node = nodes[k];
    const auto counted = [&](const std::optional<size_t>& c) {
      return !c || nodes[*c].ownCall ? size_t{1} : nodes[*c].values;
    };
    for (;;) {
      node.values = 0;
      for (const auto& c : node.operands) node.values += counted(c);
      if (node.values <= kArithmeticValues) break;
      std::optional<size_t> widest;
      for (const auto& c : node.operands) {
        if (c && !nodes[*c].ownCall && (!widest || nodes[*c].values > nodes[*widest].values)) widest = c;
      }
      if (!widest) break;
      nodes[*widest].ownCall = true;
    }
  }
  const auto program = [&](auto&& self, size_t k, std::string& text) -> void {
    const ArithmeticNode& o = operations[k];
    for (size_t i = 0; i < nodes[k].operands.size(); ++i) {
      const auto& c = nodes[k].operands[i];
      if (c && !nodes[*c].ownCall) self(self, *c, text);
      else text += nodes[k].constant[i] ? 'k' : 'v';
    }
    if (o.relation) {
      text += '?';
      text += o.relation;
      return;
    }
    const bool named = o.op == o.begin && tokens[o.begin].isName();
    text += named ? 'c' : o.op == o.begin ? 'n' : tokens[o.op].text[0];
    text += std::strchr("SIDFN", o.type) ? o.type : 'B';
    if (o.type == 'D') text += decimalTypeDigits(o.precision, o.scale);
  };
  for (size_t k = 0; k < operations.size(); ++k) {
    const ArithmeticNode& o = operations[k];
    if (o.op != o.begin) replacements[o.op] = ",";
    else if (!tokens[o.begin].isName()) replacements[o.op] = "";
    else if (nodes[k].aggregate) replacements[o.begin] = nodes[k].aggregate;
    else if (o.function) replacements[o.begin] = o.function;
    for (size_t t : nodes[k].brackets) replacements[t] = "";
    if (nodes[k].claimed && !nodes[k].ownCall) continue;
    // ABS(a) on its own checks its result itself: one call, where a call around it would cost the
    // parser's depth twice for each ABS nested in another.
    if (o.magnitude && !nodes[k].aggregate && !nodes[k].summed && o.type != 0 && std::strchr("SIB", o.type) &&
        tokens[o.end - 1].isSymbol(")") && !replacements[o.end - 1]) {
      calls.push_back({o.end - 1, o.end, std::string(" , '") + o.type + "'", ""});
      continue;
    }
    if (nodes[k].passedThrough) continue;
    // ABS of a DECIMAL converts its result to the type itself: ORX_ABS(a, 'D0902').
    if (o.magnitude && o.type == 'D' && !nodes[k].aggregate && !nodes[k].summed && tokens[o.end - 1].isSymbol(")") &&
        !replacements[o.end - 1]) {
      calls.push_back({o.end - 1, o.end, " , 'D" + decimalTypeDigits(o.precision, o.scale) + "'", ""});
      if (!nodes[k].converted) calls.push_back({o.begin, o.end, kExactOpen, kExactClose});
      continue;
    }
    std::string text;
    program(program, k, text);
    if (nodes[k].summed) {
      calls.push_back({o.begin, o.end, " '" + text + "' ,", ""});
      continue;
    }
    // Read by value where its parent converts it: no text of its own, no collation.
    const bool exact = o.type == 'D' && !o.relation && !nodes[k].converted;
    // A DECIMAL operation of constants alone (MOD(1.5, 0), 1.5 / 0), an argument of a call whose other
    // arguments are a row's (MOD(D, 1.5 / 0)): SQLite computes such an argument once, before the first
    // row, unless a function call stands on top of it, which its collation hides. Then its error would
    // be raised by a statement that computes it for no row (no row read, a CASE branch not taken). In
    // likely(), which is its argument and costs nothing, it is computed once where a row first needs it;
    // the CAST around keeps the type and collation it has.
    const bool constant = exact && constantSpan(tokens, o.begin, o.end);
    calls.push_back({o.begin, o.end,
                     std::string(constant ? " CAST ( likely (" : "") + (exact ? kExactOpen : "") +
                         " ORX_INTEGER_ARITHMETIC ( '" + text + "' ,",
                     std::string(" )") + (exact ? kExactClose : "") + (constant ? " ) AS TEXT )" : "")});
  }
}

// The relation of a comparison symbol as a program writes it; 0 for any other token.
char relationOf(const Token& t) {
  if (t.kind != TokenKind::Symbol) return 0;
  if (t.text == "<") return '<';
  if (t.text == ">") return '>';
  if (t.text == "=") return '=';
  if (t.text == "<>" || t.text == "!=" || t.text == "^=") return '!';
  if (t.text == "<=") return 'l';
  if (t.text == ">=") return 'g';
  return 0;
}

// Where a comparison may begin (the token before it) and end (the token after it): words and symbols
// that bind more loosely than a comparison, so that the comparison is an operand as a whole.
bool comparisonStart(const Token& t) {
  for (const char* word : {"WHERE", "AND", "OR", "NOT", "ON", "HAVING", "WHEN", "THEN", "ELSE", "SELECT"}) {
    if (t.is(word)) return true;
  }
  return t.isSymbol("(") || t.isSymbol(",");
}
bool comparisonEnd(const Token& t) {
  for (const char* word : {"AND", "OR", "THEN", "ELSE", "END", "WHEN", "FROM", "AS", "GROUP", "ORDER", "HAVING",
                           "UNION", "EXCEPT", "INTERSECT", "FETCH", "LIMIT", "OFFSET", "FOR"}) {
    if (t.is(word)) return true;
  }
  return t.kind == TokenKind::End || t.isSymbol(")") || t.isSymbol(",") || t.isSymbol(";");
}

// Comparisons of an exact DECIMAL expression with a number constant written in plain digits ("20.2",
// "- 3"): each becomes a node of arithmeticCalls over the expression and the constant, which goes in as
// its text, read exactly. The constant is no longer a numeric operand of its own.
void exactComparisons(const std::vector<Token>& tokens, std::vector<ArithmeticNode>& operations,
                      std::vector<NumericOperand>& numeric, std::vector<std::optional<std::string>>& replacements) {
  if (operations.empty()) return;
  const std::vector<size_t> match = bracketPairs(tokens);
  OperationSpans bySpan;
  for (size_t k = 0; k < operations.size(); ++k) bySpan[{operations[k].begin, operations[k].end}] = k;
  // An exact operation over [a, b), brackets around it allowed.
  const auto exactOperation = [&](size_t a, size_t b) {
    std::vector<size_t> brackets;
    const std::optional<size_t> o = operationWithin(tokens, match, bySpan, a, b, brackets, [](size_t) { return true; });
    return o && operations[*o].type == 'D';
  };
  std::vector<ArithmeticNode> comparisons;
  std::vector<bool> taken(numeric.size(), false);
  for (size_t n = 0; n < numeric.size(); ++n) {
    const NumericOperand& c = numeric[n];
    if (!c.exact || !c.literal || c.begin == 0 || c.end >= tokens.size()) continue;
    // The constant: a number token, a sign before it allowed, in plain digits.
    const bool signed_ = c.end - c.begin == 2 && (tokens[c.begin].isSymbol("-") || tokens[c.begin].isSymbol("+"));
    const Token& number = tokens[c.end - 1];
    if ((c.end - c.begin != 1 && !signed_) || number.kind != TokenKind::Number) continue;
    const std::string text = (signed_ && tokens[c.begin].isSymbol("-") ? "-" : "") + number.text;
    ScaledDecimal value;
    if (!readPlainScaled(text.data(), text.size(), value)) continue;
    ArithmeticNode node;
    node.type = 'D';
    if (c.begin >= 2 && relationOf(tokens[c.begin - 1]) && comparisonEnd(tokens[c.end])) {
      // expression relation constant: the expression reaches back to where the comparison begins.
      node.op = c.begin - 1;
      node.end = c.end;
      size_t i = node.op;
      while (i > 0) {
        const Token& t = tokens[i - 1];
        if (t.isSymbol(")") && match[i - 1] != SIZE_MAX) i = match[i - 1];
        else if (comparisonStart(t)) break;
        else --i;
      }
      node.begin = i;
      if (i == 0 || i >= node.op || !exactOperation(i, node.op)) continue;
    } else if (relationOf(tokens[c.end]) && comparisonStart(tokens[c.begin - 1])) {
      // constant relation expression.
      node.begin = c.begin;
      node.op = c.end;
      size_t i = c.end + 1;
      while (i < tokens.size() && !comparisonEnd(tokens[i])) {
        if (tokens[i].isSymbol("(") && match[i] != SIZE_MAX) i = match[i] + 1;
        else ++i;
      }
      node.end = i;
      if (i >= tokens.size() || i <= node.op + 1 || !exactOperation(node.op + 1, i)) continue;
    } else {
      continue;
    }
    node.relation = relationOf(tokens[node.op]);
    comparisons.push_back(node);
    taken[n] = true;
    replacements[c.begin] = "'" + text + "'";
    if (signed_) replacements[c.begin + 1] = "";
  }
  size_t kept = 0;
  for (size_t n = 0; n < numeric.size(); ++n) {
    if (!taken[n]) numeric[kept++] = numeric[n];
  }
  numeric.resize(kept);
  operations.insert(operations.end(), comparisons.begin(), comparisons.end());
}

// Each datetime operation becomes a call of ORX_DATETIME_ARITHMETIC over its two operands; the unit
// words of its labeled durations are in its program. Its result compares as a column of its type does:
// a datetime with a text in any spelling, a decimal duration with a number by its value.
void datetimeCalls(const std::vector<DatetimeOperation>& operations, size_t offset, std::vector<WrappingCall>& calls,
                   std::vector<std::optional<std::string>>& replacements) {
  for (const DatetimeOperation& o : operations) {
    const bool difference = std::strchr("DTS", o.program[0]) && std::strchr("DTS", o.program[2]);
    calls.push_back({o.begin + offset, o.end + offset, " ( CAST ( ORX_DATETIME_ARITHMETIC ( '" + o.program + "' ,",
                     std::string(" ) AS TEXT ) COLLATE ") + (difference ? "ORX_DECIMAL )" : "ORX_DATETIME )")});
    replacements[o.op + offset] = ",";
    for (size_t word : o.words) replacements[word + offset] = "";
  }
}

// The first labeled duration of tokens (from begin on) that stands as an operand of + or - but is none
// of the words the typed datetime operations took (words): in an expression the dialect could not read,
// SQLite would add its number and take the unit's word for a column name. npos: none.
size_t untypedDuration(const std::vector<Token>& tokens, size_t begin, const std::set<size_t>& words) {
  const auto sign = [](const Token& t) { return t.isSymbol("+") || t.isSymbol("-"); };
  for (size_t i = begin + 1; i + 1 < tokens.size(); ++i) {
    if (words.count(i) || !durationUnit(tokens[i])) continue;
    if (tokens[i + 1].isSymbol("(") || tokens[i + 1].isSymbol(".")) continue;  // a function, a qualified name
    // The first token of its number: a constant, a marker, a name, a function call or a bracket.
    size_t j = i - 1;
    const Token& before = tokens[j];
    if (before.isSymbol(")")) {
      for (size_t depth = 0;; --j) {
        if (tokens[j].isSymbol(")")) ++depth;
        else if (tokens[j].isSymbol("(") && --depth == 0) break;
        if (j == begin) break;
      }
      if (j > begin && tokens[j - 1].kind == TokenKind::Word && !isSqlKeyword(tokens[j - 1].text)) --j;
    } else if (before.kind == TokenKind::Number || before.kind == TokenKind::Parameter ||
               (before.isName() && !(before.kind == TokenKind::Word && isSqlKeyword(before.text)))) {
      while (j >= begin + 2 && tokens[j - 1].isSymbol(".") && tokens[j - 2].isName()) j -= 2;
    } else {
      continue;
    }
    if ((j > begin && sign(tokens[j - 1])) || sign(tokens[i + 1])) return i;
  }
  return std::string::npos;
}

}  // namespace

// Integer arithmetic that leaves its type's range is refused (22003) where SQLite would go on in
// floating point: each expression of operations whose operands are plainly integers becomes a call of
// a checking function (arithmeticCalls); a SUM of integers and an ABS are checked as 0 + SUM(a). A text compared with a DATE, TIME or TIMESTAMP is read as that type, as the
// server reads it: a literal once, here, into the stored form (one that is no such value fails the
// statement as its INSERT would), any other text with ORX_DATETIME as it is computed. Statements
// without arithmetic and comparisons (the reads of training data) are not typed at all.
void Translator::checkTypedOperations() {
  const Token& first = tokens_.front();
  // A view's query: the tokens after the AS of CREATE VIEW name [(columns)].
  size_t queryStart = 0;
  if (first.is("CREATE") && tokens_.size() > 3 && tokens_[1].is("VIEW")) {
    for (size_t i = 2, depth = 0; i < tokens_.size() && tokens_[i].kind != TokenKind::End; ++i) {
      if (tokens_[i].isSymbol("(")) ++depth;
      else if (tokens_[i].isSymbol(")") && depth > 0) --depth;
      else if (depth == 0 && tokens_[i].is("AS")) {
        queryStart = i + 1;
        break;
      }
    }
    if (queryStart == 0 || queryStart >= tokens_.size()) return;
  } else if (!(first.is("SELECT") || first.is("WITH") || first.isSymbol("(") || first.is("VALUES") ||
               first.is("INSERT") || first.is("UPDATE") || first.is("DELETE"))) {
    return;
  }
  // A view's query is typed whatever it holds: a column it takes from another view may be a VARCHAR
  // whose trailing blanks are padding, which its own column keeps only by its collation.
  bool typed = queryStart != 0;
  bool rows = tokens_[queryStart].is("VALUES");
  // Whether the statement reads a value as a character string: a LIKE, a string function.
  static const char* const kStringFunctions[] = {"TRIM", "RTRIM", "UPPER", "UCASE", "LOWER", "LCASE", "REPLACE"};
  const bool readsText =
      std::any_of(tokens_.begin() + static_cast<long>(queryStart), tokens_.end(), [](const Token& w) {
        return w.is("LIKE") || (w.isRegularName() && std::any_of(std::begin(kStringFunctions), std::end(kStringFunctions),
                                                                 [&](const char* n) { return w.text == n; }));
      });
  for (size_t i = queryStart + 1; i + 1 < tokens_.size() && !typed; ++i) {
    const Token& t = tokens_[i];
    const Token& before = tokens_[i - 1];
    // A call of the function name: "HEX"(...) calls HEX as HEX(...) does.
    const auto call = [&](const char* name) {
      return tokens_[i + 1].isSymbol("(") && t.isRegularName() && t.text == name;
    };
    // a text among the numbers of a column of VALUES rows (not an INSERT's, which its columns type)
    if (t.is("VALUES") && !first.is("INSERT")) rows = true;
    // VALUES rows an INSERT reads through a derived table: typed as in the query alone
    if (t.is("VALUES") && first.is("INSERT") && before.isSymbol("(")) typed = true;
    if (rows && t.kind == TokenKind::String) typed = true;
    // a column of a derived table, which its query may give twice
    if (before.is("FROM") && t.isSymbol("(") && tokens_[i + 1].is("SELECT")) typed = true;
    if (t.isSymbol("+") || t.isSymbol("-") || t.isSymbol("/")) typed = true;
    // DECIMAL(x) without a precision, which x's type gives
    if (t.argumentPrecision) typed = true;
    // a concatenation binds as a product does, and of two markers is refused
    if (t.isSymbol("||") || t.is("CONCAT")) typed = true;
    // ABS of the smallest INTEGER, a SUM beyond the INTEGER range; a function of numbers given a datetime;
    // the scalar MIN and MAX of a DECIMAL and numbers; DIGITS, given the precision of its argument's type
    static const char* const kNumberFunctions[] = {"ABS",  "SUM",  "AVG",  "MIN",   "MAX",   "ROUND",   "CEILING",
                                                   "CEIL", "FLOOR", "SIGN", "MOD",   "SQRT",  "POWER",   "LN",
                                                   "LOG",  "LOG10", "EXP",  "SIN",   "COS",   "TAN",     "ASIN",
                                                   "ACOS", "ATAN",  "ATAN2", "DEGREES", "RADIANS", "DIGITS",
                                                   "SINH", "COSH",  "TANH", "ATANH", "TRUNC", "TRUNCATE"};
    if (std::any_of(std::begin(kNumberFunctions), std::end(kNumberFunctions), call)) {
      typed = true;
    }
    // LENGTH of a character string, which counts its bytes
    if (call("LENGTH")) typed = true;
    // a marker read as a character string (a double bound to it is the text it is shown as); a LIKE,
    // whose REAL or DOUBLE operand is that text too; a marker that may stand alone as a result column or
    // as the operand of IS NULL, which nothing gives a type
    if ((t.kind == TokenKind::Parameter && readsText) || t.is("LIKE")) typed = true;
    if (t.kind == TokenKind::Parameter) {
      size_t next = i + 1;
      while (next + 1 < tokens_.size() && tokens_[next].isSymbol(")")) ++next;
      if (tokens_[next].is("IS") ||
          (!first.is("INSERT") && (before.is("SELECT") || before.is("DISTINCT") || before.is("ALL") ||
                                   before.is("VALUES") || before.isSymbol(",") || before.isSymbol("(")))) {
        typed = true;
      }
    }
    // the time parts of a DATE; DATE of a DECIMAL number of days; DATE, TIME or TIMESTAMP of a binary
    // string, or a part of one, refused
    if (call("HOUR") || call("MINUTE") || call("SECOND") || call("DATE") || call("TIME") || call("TIMESTAMP") ||
        call("YEAR") || call("MONTH") || call("DAY") || call("DAYS") || call("MICROSECOND") ||
        call("MIDNIGHT_SECONDS")) {
      typed = true;
    }
    if (t.isSymbol("=") || t.isSymbol("<") || t.isSymbol(">") || t.isSymbol("<=") || t.isSymbol(">=") ||
        t.isSymbol("<>") || t.isSymbol("!=") || t.isSymbol("^=") || t.is("IN") || t.is("BETWEEN")) {
      typed = true;
    }
    // a text beside a datetime among the results of a CASE, the arguments of COALESCE or of a scalar MIN or
    // MAX, the parts of a UNION;
    // the two values NULLIF compares
    if (t.is("CASE") || t.is("COALESCE") || t.is("VALUE") || t.is("IFNULL") || t.is("NULLIF") || call("COALESCE") ||
        call("VALUE") || call("IFNULL") || call("NULLIF") || t.is("UNION") || t.is("EXCEPT") || t.is("INTERSECT") ||
        call("MIN") || call("MAX")) {
      typed = true;
    }
    // a REAL made a character string (a CAST to one, CHAR), written as the text it is shown as
    static const char* const kTextTypes[] = {"CHAR", "CHARACTER", "VARCHAR", "LONG", "CLOB", "GRAPHIC", "VARGRAPHIC", "DBCLOB"};
    if (before.is("AS") && std::any_of(std::begin(kTextTypes), std::end(kTextTypes), [&](const char* n) { return t.is(n); })) {
      typed = true;
    }
    if (call("CHAR") && !before.is("AS")) typed = true;
    // a binary string cast to a number or a datetime, a number or a datetime cast to a BLOB, refused
    static const char* const kCastTypes[] = {"SMALLINT", "INTEGER", "INT",   "BIGINT", "DECIMAL",   "DEC",
                                             "NUMERIC",  "REAL",    "FLOAT", "DOUBLE", "DATE",      "TIME",
                                             "TIMESTAMP", "BLOB"};
    if (before.is("AS") && std::any_of(std::begin(kCastTypes), std::end(kCastTypes), [&](const char* n) { return t.is(n); })) {
      typed = true;
    }
    if (call("INTEGER") || call("INT") || call("DOUBLE") || call("FLOAT")) typed = true;
    // the positions of a CHAR(n) or GRAPHIC(n) value, counted with its padding (SUBSTR, LTRIM); HEX of a
    // number or datetime, refused
    if (call("SUBSTR") || call("SUBSTRING") || call("LTRIM") || call("HEX")) {
      typed = true;
    }
    // a REAL or DOUBLE given to a function of character strings, which takes the text it is shown as
    if (call("UPPER") || call("UCASE") || call("LOWER") || call("LCASE") || call("RTRIM") || call("TRIM") ||
        call("REPLACE")) {
      typed = true;
    }
    // a computed CHAR(n) or GRAPHIC(n) value grouped, or selected DISTINCT, without its trailing blanks
    if ((t.is("BY") && before.is("GROUP")) || t.is("DISTINCT")) typed = true;
    // a DECIMAL constant standing alone as an item, written as its digits
    if (t.kind == TokenKind::Number && t.text.find('.') != std::string::npos &&
        (tokens_[i + 1].isSymbol(",") || tokens_[i + 1].isSymbol(")") || tokens_[i + 1].is("FROM") ||
         tokens_[i + 1].is("AS") || tokens_[i + 1].kind == TokenKind::End || tokens_[i + 1].isSymbol(";"))) {
      typed = true;
    }
    // "*" multiplies after an operand; after SELECT, ',', '(' or '.' it stands for the columns.
    if (t.isSymbol("*") && !before.is("SELECT") && !before.is("DISTINCT") && !before.is("ALL") &&
        !before.isSymbol(",") && !before.isSymbol("(") && !before.isSymbol(".")) {
      typed = true;
    }
  }
  // A value of a type its column never takes is refused when the statement is prepared, whether or not
  // a row is written; after what the value's own expression is refused for.
  // A REAL written to a character column is written as the text it is shown as (ORX_REAL_TEXT).
  // A binary string computed for a BLOB column is stored as a binary value (CAST AS BLOB).
  std::vector<std::pair<size_t, size_t>> assignedReals, assignedBinary;
  const bool assigns = first.is("INSERT") || first.is("UPDATE");
  const std::string refusedValue =
      assigns ? refusedAssignment(tokens_, catalog_, session_.currentSchema, typeReader(), &assignedReals, &assignedBinary)
              : std::string();
  if (!assignedReals.empty() || !assignedBinary.empty()) typed = true;
  if (!typed) {
    if (!refusedValue.empty()) fail("42821", refusedValue);
    return;
  }
  const TypeReader readType = typeReader();
  StatementChecks checks = statementChecks(
      std::vector<Token>(tokens_.begin() + static_cast<long>(queryStart), tokens_.end()), catalog_,
      session_.currentSchema, readType);
  // A view's '*' standing for a column whose trailing blanks are padding: written as its columns, whose
  // items keep the collation that makes the view's column compare without them.
  if (queryStart != 0 && !checks.paddedStars.empty()) {
    checks.stars.insert(checks.stars.end(), checks.paddedStars.begin(), checks.paddedStars.end());
    std::sort(checks.stars.begin(), checks.stars.end(),
              [](const StatementChecks::StarItem& a, const StatementChecks::StarItem& b) { return a.begin < b.begin; });
    checks.stars.erase(std::unique(checks.stars.begin(), checks.stars.end(),
                                   [](const StatementChecks::StarItem& a, const StatementChecks::StarItem& b) {
                                     return a.begin == b.begin;
                                   }),
                       checks.stars.end());
  }
  if (!checks.stars.empty()) {
    // A compound's part selecting '*' whose columns are converted: written as its columns, read again.
    std::vector<Token> expanded;
    expanded.reserve(tokens_.size());
    size_t star = 0;
    for (size_t i = 0; i < tokens_.size(); ++i) {
      if (star < checks.stars.size() && i == checks.stars[star].begin + queryStart) {
        expanded.insert(expanded.end(), checks.stars[star].columns.begin(), checks.stars[star].columns.end());
        i = checks.stars[star].end + queryStart - 1;
        ++star;
        continue;
      }
      expanded.push_back(tokens_[i]);
    }
    tokens_ = std::move(expanded);
    checks = statementChecks(std::vector<Token>(tokens_.begin() + static_cast<long>(queryStart), tokens_.end()),
                             catalog_, session_.currentSchema, readType);
    // The columns written in place of '*' moved the values assigned.
    assignedReals.clear();
    assignedBinary.clear();
    if (assigns) refusedAssignment(tokens_, catalog_, session_.currentSchema, readType, &assignedReals, &assignedBinary);
  }
  for (const StatementChecks::ArgumentPrecision& a : checks.argumentPrecisions) {
    tokens_[a.precision + queryStart].text = std::to_string(a.digits);
    tokens_[a.scale + queryStart].text = std::to_string(a.scaleDigits);
  }
  for (const auto& span : assignedReals) {
    if (std::find(checks.realTexts.begin(), checks.realTexts.end(), span) == checks.realTexts.end()) {
      checks.realTexts.push_back(span);
    }
  }
  for (const auto& span : assignedBinary) {
    if (std::find(checks.binary.begin(), checks.binary.end(), span) == checks.binary.end()) checks.binary.push_back(span);
  }
  // An operation whose type cannot be told because it names no column or table: the name is refused.
  if (!checks.unknownState.empty() && checks.refusalState == "42816") {
    fail(checks.unknownState, checks.unknown);
  }
  if (!checks.refusalState.empty()) fail(checks.refusalState, checks.refusal);
  if (!refusedValue.empty()) fail("42821", refusedValue);
  std::set<size_t> durationWords;
  for (const DatetimeOperation& o : checks.datetime) {
    for (size_t w : o.words) durationWords.insert(w + queryStart);
  }
  const size_t untyped = untypedDuration(tokens_, queryStart, durationWords);
  if (untyped != std::string::npos && !checks.unknownState.empty()) fail(checks.unknownState, checks.unknown);
  if (untyped != std::string::npos) {
    fail("42816", "The labeled duration \"" + tokens_[untyped - 1].raw + " " + tokens_[untyped].raw +
                      "\" stands where the types of its expression cannot be told");
  }
  // A marker beside a character string: the binder makes a double bound to it the text it is shown as.
  for (size_t m : checks.textMarkers) tokens_[m + queryStart].besideText = true;
  // A marker typed as the longest string of its type: the binder refuses a longer text for it.
  for (const auto& [m, kind] : checks.longestMarkers) tokens_[m + queryStart].longestString = kind;
  // A marker read as a datetime, alone, in brackets or as (VALUES ?): the binder refuses binary data for it.
  for (size_t m : checks.datetimeMarkers) tokens_[m + queryStart].datetimeMarker = true;
  for (const TemporalOperand& o : checks.temporal) {
    if (o.literal) continue;
    size_t b = o.begin + queryStart, e = std::min(o.end + queryStart, tokens_.size());
    while (e > b + 2 && tokens_[b].isSymbol("(") && tokens_[e - 1].isSymbol(")")) {
      ++b, --e;
      if (e > b + 1 && tokens_[b].is("VALUES")) ++b;
    }
    if (e == b + 1 && tokens_[b].kind == TokenKind::Parameter) tokens_[b].datetimeMarker = true;
  }
  if (checks.operations.empty() && checks.temporal.empty() && checks.numeric.empty() && checks.datetime.empty() &&
      checks.conversions.empty() && checks.keyed.empty() && checks.digits.empty() && checks.padded.empty() &&
      (queryStart == 0 || checks.paddedItems.empty()) &&
      checks.fits.empty() && checks.markerFits.empty() && checks.fixedArguments.empty() && checks.fixedResults.empty() &&
      checks.binary.empty() && checks.longConcatenations.empty() &&
      checks.byteLengths.empty() && checks.likeBytes.empty() &&
      checks.realTexts.empty() && checks.doubleTexts.empty() && checks.numberLists.empty() &&
      checks.datetimeDigits.empty()) {
    return;
  }
  std::vector<ArithmeticNode> operations;
  for (const IntegerOperation& o : checks.operations) {
    ArithmeticNode node;
    static_cast<IntegerOperation&>(node) = o;
    node.begin += queryStart;
    node.op += queryStart;
    node.end += queryStart;
    operations.push_back(node);
  }
  for (NumericOperand& o : checks.numeric) {
    o.begin += queryStart;
    o.end += queryStart;
    if (o.nullif != SIZE_MAX) {
      o.nullif += queryStart;
      o.nullifClose += queryStart;
    }
  }
  // Per token: the calls opened before it (the widest first), what replaces it, the calls closed after it
  // (the narrowest first).
  using Call = WrappingCall;
  std::vector<Call> calls;
  std::vector<std::optional<std::string>> replacements(tokens_.size());
  // A CHAR(n) or GRAPHIC(n) value padded to n: added before every reading, collation and conversion of
  // it, so that they wrap the padded value (a function's result keeps no collation, and a text read as
  // a number beside it must be read from that value, not padded again after it).
  for (const StatementChecks::FixedArgument& f : checks.fixedResults) {
    calls.push_back({f.begin + queryStart, f.end + queryStart, " ORX_PAD (",
                     ", " + std::to_string(f.length) + (f.graphic ? ", 1 )" : " )")});
  }
  exactComparisons(tokens_, operations, checks.numeric, replacements);
  std::vector<std::vector<size_t>> merges;
  arithmeticCalls(tokens_, operations, calls, replacements, merges);
  datetimeCalls(checks.datetime, queryStart, calls, replacements);
  std::vector<Token> converted = tokens_;
  for (TemporalOperand& o : checks.temporal) {
    o.begin += queryStart;
    o.end += queryStart;
    if (!o.literal) {
      calls.push_back({o.begin, o.end, " ORX_DATETIME (", std::string(", '") + o.kind + "' )"});
      continue;
    }
    Token& literal = converted[o.begin];
    std::string stored;
    if (const char* failure = readTemporalText(o.kind, literal.text.data(), literal.text.size(), stored)) {
      fail(failure, temporalFailureText(failure, shownTemporalText(literal.text.data(), literal.text.size()), o.kind));
    }
    literal.text = std::move(stored);
  }
  numericOperands(converted, checks.numeric, calls, replacements);
  // DIGITS is given its argument's precision and scale: its value alone does not tell them. Added after
  // the argument's own conversion (a DECIMAL constant's digits), so that it wraps it.
  for (const StatementChecks::DigitsArgument& d : checks.digits) {
    calls.push_back({d.begin + queryStart, d.end + queryStart, " (",
                     " ) , " + std::to_string(d.precision) + " , " + std::to_string(d.scale)});
  }
  // A datetime made a number (DECIMAL, INTEGER, BIGINT of it): the digits of its value, whatever computes it.
  // An operand the typing read twice (a VALUES row typed for its column too) is converted once.
  std::set<std::pair<size_t, size_t>> digitSpans;
  for (const StatementChecks::DatetimeDigits& d : checks.datetimeDigits) {
    if (!digitSpans.insert({d.begin, d.end}).second) continue;
    calls.push_back({d.begin + queryStart, d.end + queryStart, " ORX_DATETIME_DIGITS (",
                     std::string(", '") + d.kind + "', " + (d.fraction ? "1" : "0") + " )"});
  }
  // A marker's value is fitted to its column's length before the column pads or compares it.
  for (const StatementChecks::FixedArgument& f : checks.markerFits) {
    calls.push_back({f.begin + queryStart, f.end + queryStart, " ORX_FITS (",
                     ", " + std::to_string(f.length) + (f.graphic ? ", 1 )" : ", 0 )")});
  }
  // Values brought to the type of the values beside them wrap whatever computes them.
  for (const ValueConversion& c : checks.conversions) {
    const size_t name = c.name == SIZE_MAX ? SIZE_MAX : c.name + queryStart;
    if (c.type == 'C') {
      // A CHAR(n) or GRAPHIC(n) column of a compound query: padded as the column stores it, compared
      // as it compares.
      // as it compares; a VARCHAR column of CHAR(n) values among others (no length) compared as they are.
      if (c.precision == 0) {
        calls.push_back({c.begin + queryStart, c.end + queryStart, " ( (", " ) COLLATE RTRIM )", name});
      } else {
        calls.push_back({c.begin + queryStart, c.end + queryStart, " ( ORX_PAD (",
                         ", " + std::to_string(c.precision) + (c.scale == 1 ? ", 1" : "") + " ) COLLATE RTRIM )", name});
      }
    } else if (c.type == 'D') {
      calls.push_back({c.begin + queryStart, c.end + queryStart, " ( CAST ( ORX_DECIMAL (",
                       ", " + std::to_string(c.precision) + ", " + std::to_string(c.scale) +
                           " ) AS TEXT ) COLLATE ORX_DECIMAL )",
                       name});
    } else if (c.type == 'd' || c.type == 'r') {
      // A marker computed with a DOUBLE or a REAL: its text read as a number of that type, a number kept.
      calls.push_back({c.begin + queryStart, c.end + queryStart, " ORX_AS_NUMBER (", c.type == 'r' ? ", 5 )" : ", 4 )",
                       name});
    } else {
      // A DOUBLE ('F'), or the integer type a parameter marker takes ('S', 'I' or 'B').
      const char type = c.type == 'F' ? 'D' : c.type;
      calls.push_back({c.begin + queryStart, c.end + queryStart, " ORX_NUMBER (", std::string(", '") + type + "' )", name});
    }
  }
  // A computed CHAR(n) or GRAPHIC(n) value compares without its trailing blanks, as its column does
  // (the stored form pads it, the collation disregards the padding): 'M  ' equals 'M'.
  for (const auto& [b, e] : checks.padded) {
    calls.push_back({b + queryStart, e + queryStart, " (", " ) COLLATE RTRIM"});
  }
  // A view's column whose trailing blanks are padding (LTRIM or REPLACE of a CHAR(n)) keeps that
  // collation, which SQLite gives the view's column: read through the view it compares, groups and
  // joins without them as the expression does in place.
  if (queryStart != 0) {
    for (const auto& [b, e] : checks.paddedItems) {
      calls.push_back({b + queryStart, e + queryStart, " (", " ) COLLATE RTRIM"});
    }
  }
  // The texts of an IN's query beside a number, read as numbers: the query becomes a common table
  // of its one column, whatever its form (a compound, VALUES rows), and each value is read as "="
  // reads a text beside that number.
  for (const StatementChecks::NumberList& l : checks.numberLists) {
    const char* mode = l.exact ? ", 1 )" : l.integer ? ", 2 )" : l.real ? ", 4 )" : ", 0 )";
    calls.push_back({l.begin + queryStart, l.end + queryStart, " ( WITH \"ORX_IN\" ( \"ORX_IN_V\" ) AS",
                     std::string(" SELECT ") + (l.exact ? kExactOpen : "") + " ORX_AS_NUMBER ( \"ORX_IN_V\"" + mode +
                         (l.exact ? kExactClose : "") + " FROM \"ORX_IN\" )"});
  }
  for (const auto& [b, e] : checks.realTexts) {
    calls.push_back({b + queryStart, e + queryStart, " ORX_REAL_TEXT (", " )"});
  }
  for (const auto& [b, e] : checks.doubleTexts) {
    calls.push_back({b + queryStart, e + queryStart, " ORX_TEXT (", " )"});
  }
  for (const StatementChecks::FixedArgument& f : checks.fixedArguments) {
    calls.push_back({f.begin + queryStart, f.end + queryStart, " ORX_PAD (",
                     ", " + std::to_string(f.length) + (f.graphic ? ", 1 )" : " )")});
  }
  // Added after the REAL's text, so that it measures that text.
  for (const StatementChecks::FittedText& f : checks.fits) {
    calls.push_back({f.begin + queryStart, f.end + queryStart, " ORX_FITS (", ", " + std::to_string(f.length) + " )"});
  }
  // A concatenation with a marker is no longer than the longest string it is described as.
  for (const StatementChecks::FixedArgument& f : checks.longConcatenations) {
    calls.push_back({f.begin + queryStart, f.end + queryStart, " ORX_WITHIN (",
                     ", " + std::to_string(f.length) + (f.graphic ? ", 1 )" : ", 0 )")});
  }
  // SQLite concatenates binary strings as texts: the bytes are kept, the value is made binary again.
  for (const auto& [b, e] : checks.binary) {
    calls.push_back({b + queryStart, e + queryStart, " CAST ( (", " ) AS BLOB )"});
  }
  // A character string measured by LENGTH is measured as its bytes: SQLite counts a text's characters.
  for (const auto& [b, e] : checks.byteLengths) {
    calls.push_back({b + queryStart, e + queryStart, " CAST ( (", " ) AS BLOB )"});
  }
  // A LIKE of binary strings matches bytes, each made one character SQLite's LIKE compares.
  for (const auto& [b, e] : checks.likeBytes) {
    calls.push_back({b + queryStart, e + queryStart, " ORX_LIKE_BYTES (", " )"});
  }
  // "D = I" of a DECIMAL and an integer column is also "I = ORX_INTEGER_KEY(D)": the one form holds
  // exactly when the other does (NULL when either is), and either column's index may serve it, its
  // own or an automatic one, whichever table the join reads inside.
  std::set<size_t> keyed;
  for (const KeyedEquality& k : checks.keyed) {
    if (!keyed.insert(k.begin).second) continue;
    calls.push_back({k.begin + queryStart, k.end + queryStart, " (", " AND", SIZE_MAX,
                     {{"", k.integerBegin + queryStart, k.integerEnd + queryStart},
                      {" = ORX_INTEGER_KEY (", k.decimalBegin + queryStart, k.decimalEnd + queryStart},
                      {" ) )", 0, 0}}});
  }
  // Nested COALESCEs and CASEs merged into one (see arithmeticCalls) lose their words and brackets,
  // where no call opens or closes at one of them.
  std::set<size_t> bounds;
  for (const Call& c : calls) {
    bounds.insert(c.begin);
    bounds.insert(c.end - 1);
  }
  for (const std::vector<size_t>& drop : merges) {
    if (std::any_of(drop.begin(), drop.end(), [&](size_t t) { return bounds.count(t) || replacements[t]; })) continue;
    for (size_t t : drop) replacements[t] = "";
  }
  if (queryStart) untypedTokens_ = tokens_;
  tokens_ = std::move(converted);
  struct Edit {
    std::vector<const Call*> open, close;
  };
  std::vector<Edit> edits(tokens_.size());
  for (const Call& c : calls) {
    edits[c.begin].open.push_back(&c);
    edits[c.end - 1].close.push_back(&c);
  }
  const auto internal = [](std::string text, size_t offset) {
    Token t;
    t.kind = TokenKind::Internal;
    t.text = std::move(text);
    t.offset = offset;
    return t;
  };
  std::vector<Token> rewritten;
  rewritten.reserve(tokens_.size() + 2 * calls.size());
  for (size_t i = 0; i < tokens_.size(); ++i) {
    Edit& edit = edits[i];
    // Of calls over the same tokens, the one added later wraps the one added before.
    std::sort(edit.open.begin(), edit.open.end(),
              [](auto a, auto b) { return a->end != b->end ? a->end > b->end : a > b; });
    std::sort(edit.close.begin(), edit.close.end(),
              [](auto a, auto b) { return a->begin != b->begin ? a->begin > b->begin : a < b; });
    for (const Call* c : edit.open) rewritten.push_back(internal(c->open, tokens_[i].offset));
    if (!replacements[i]) rewritten.push_back(tokens_[i]);
    else if (!replacements[i]->empty()) rewritten.push_back(internal(*replacements[i], tokens_[i].offset));
    for (const Call* c : edit.close) {
      rewritten.push_back(internal(c->close, tokens_[i].offset));
      for (const Call::Copy& copy : c->after) {
        if (!copy.text.empty()) rewritten.push_back(internal(copy.text, tokens_[i].offset));
        rewritten.insert(rewritten.end(), tokens_.begin() + static_cast<long>(copy.from),
                         tokens_.begin() + static_cast<long>(copy.to));
      }
      if (c->name == SIZE_MAX) continue;
      // A column the call converts keeps its name: AS and the name as written.
      Token as;
      as.kind = TokenKind::Word;
      as.text = as.raw = "AS";
      as.offset = tokens_[i].offset;
      rewritten.push_back(as);
      rewritten.push_back(tokens_[c->name]);
    }
  }
  tokens_ = std::move(rewritten);
}

namespace {
// The query SQLite is given around VALUES rows that are a part of their own (selectValuesParts).
constexpr const char* kValuesQuery = " SELECT * FROM (";
}  // namespace

// Whether t[i] begins VALUES rows: VALUES, or the query selectValuesParts wrote around them.
bool beginsValues(const std::vector<Token>& t, size_t i) {
  if (i < t.size() && t[i].kind == TokenKind::Internal && t[i].text == kValuesQuery) ++i;
  return i < t.size() && t[i].is("VALUES");
}

namespace {

Token internalToken(std::string text, size_t offset, int bracket = 0) {
  Token t;
  t.kind = TokenKind::Internal;
  t.text = std::move(text);
  t.offset = offset;
  t.bracket = bracket;
  return t;
}

Token symbolToken(const char* text, size_t offset) {
  Token t;
  t.kind = TokenKind::Symbol;
  t.text = t.raw = text;
  t.offset = offset;
  return t;
}

// The index of the ')' closing the '(' at open, or tokens.size() when none does.
size_t closingOf(const std::vector<Token>& tokens, size_t open) {
  size_t depth = 0;
  for (size_t i = open; i < tokens.size() && tokens[i].kind != TokenKind::End; ++i) {
    if (tokens[i].isSymbol("(")) ++depth;
    else if (tokens[i].isSymbol(")") && --depth == 0) return i;
  }
  return tokens.size();
}

// The end of the rows of a VALUES whose first row starts at i: a set operator, a clause of the whole
// query, the ')' around it, or the statement's end.
size_t valuesRowsEnd(const std::vector<Token>& t, size_t i) {
  for (size_t depth = 0; i < t.size() && t[i].kind != TokenKind::End && !t[i].isSymbol(";"); ++i) {
    if (t[i].isSymbol("(")) ++depth;
    else if (t[i].isSymbol(")") && depth-- == 0) return i;
    else if (depth == 0 && (t[i].is("UNION") || t[i].is("EXCEPT") || t[i].is("INTERSECT") || t[i].is("ORDER") ||
                            t[i].is("FETCH") || t[i].is("FOR") || t[i].is("OPTIMIZE") || t[i].is("LIMIT") ||
                            t[i].is("OFFSET"))) {
      return i;
    }
  }
  return i;
}

bool isSetOperator(const Token& t) { return t.is("UNION") || t.is("EXCEPT") || t.is("INTERSECT"); }

// True when tokens[v] follows a set operator (with its ALL or DISTINCT).
bool afterSetOperator(const std::vector<Token>& t, size_t v) {
  if (v >= 1 && isSetOperator(t[v - 1])) return true;
  return v >= 2 && (t[v - 1].is("ALL") || t[v - 1].is("DISTINCT")) && isSetOperator(t[v - 2]);
}

// True when the '(' at open starts an item of a FROM list: after FROM, a JOIN, or a ',' of that list.
bool inFromList(const std::vector<Token>& t, size_t open) {
  if (open == 0) return false;
  if (t[open - 1].is("FROM") || t[open - 1].is("JOIN")) return true;
  if (!t[open - 1].isSymbol(",")) return false;
  for (size_t i = open - 1, depth = 0; i-- > 0;) {
    if (t[i].isSymbol(")")) {
      ++depth;
    } else if (t[i].isSymbol("(")) {
      if (depth-- == 0) return false;
    } else if (depth == 0) {
      if (t[i].is("FROM")) return true;
      if (t[i].is("SELECT") || t[i].is("VALUES") || t[i].is("WHERE") || t[i].is("GROUP") || t[i].is("HAVING") ||
          t[i].is("ORDER") || t[i].is("SET") || isSetOperator(t[i]))
        return false;
    }
  }
  return false;
}

// The tokens with closeToken written closes[i] times and then openToken opens[i] times before each
// tokens[i] (closes and opens hold one count more than there are tokens, for the end).
template <class MakeToken>
void insertAround(std::vector<Token>& t, const std::vector<size_t>& opens, const std::vector<size_t>& closes,
                  MakeToken openToken, MakeToken closeToken) {
  std::vector<Token> rewritten;
  rewritten.reserve(t.size() + 4);
  for (size_t i = 0; i < t.size(); ++i) {
    for (size_t k = 0; k < closes[i]; ++k) rewritten.push_back(closeToken(t[i].offset));
    for (size_t k = 0; k < opens[i]; ++k) rewritten.push_back(openToken(t[i].offset));
    rewritten.push_back(t[i]);
  }
  t = std::move(rewritten);
}

}  // namespace

// VALUES after a set operator is a query of its own to SQLite ("SELECT * FROM (VALUES ...)"): it takes
// no ORDER BY of the whole after VALUES rows. So is VALUES in brackets (a derived table, a subquery) or
// as a view's query where an ORDER BY or FETCH FIRST of its own follows its rows: SQLite's
// VALUES takes none, its SELECT does.
void Translator::selectValuesParts() {
  std::vector<Token>& t = tokens_;
  std::vector<size_t> opens(t.size() + 1), closes(t.size() + 1);
  bool any = false;
  for (size_t v = 1; v < t.size() && t[v].kind != TokenKind::End; ++v) {
    if (!t[v].is("VALUES")) continue;
    const size_t end = valuesRowsEnd(t, v + 1);
    if (!afterSetOperator(t, v)) {
      const bool own = t[v - 1].isSymbol("(") || (t[v - 1].is("AS") && t[0].is("CREATE"));
      if (!own || end >= t.size() ||
          !(t[end].is("ORDER") || t[end].is("FETCH"))) {
        continue;
      }
    }
    ++opens[v];
    ++closes[end];
    any = true;
  }
  if (!any) return;
  using Make = Token (*)(size_t);
  insertAround(t, opens, closes, Make([](size_t at) { return internalToken(kValuesQuery, at, 1); }),
               Make([](size_t at) { return internalToken(" )", at, -1); }));
}

// VALUES as a part of a compound query, a derived table or a view's query (anywhere but the whole
// statement alone or an INSERT's rows):
// SQLite takes only parenthesised rows there, so each row not written as a parenthesised list gets
// its parentheses ("VALUES 1.50, 2" becomes "VALUES (1.50), (2)"). The VALUES that starts the
// statement is taken so too when a set operator follows its rows.
void Translator::parenthesiseValuesRows() {
  std::vector<Token>& t = tokens_;
  const auto rowsEnd = [&](size_t i) { return valuesRowsEnd(t, i); };
  std::vector<std::pair<size_t, size_t>> wraps;  // the rows [begin, end) to parenthesise
  for (size_t v = 0; v < t.size() && t[v].kind != TokenKind::End; ++v) {
    if (!t[v].is("VALUES")) continue;
    const size_t end = rowsEnd(v + 1);
    if (v == 0) {
      if (end >= t.size() || !(t[end].is("UNION") || t[end].is("EXCEPT") || t[end].is("INTERSECT"))) continue;
    } else {
      // A view's query is VALUES too; an INSERT's rows are left as they are.
      if (!t[v - 1].isSymbol("(") && !afterSetOperator(t, v) && !(t[v - 1].is("AS") && t[0].is("CREATE"))) continue;
    }
    size_t rowBegin = v + 1;
    for (size_t i = v + 1, depth = 0; i <= end; ++i) {
      if (i < end && t[i].isSymbol("(")) ++depth;
      else if (i < end && t[i].isSymbol(")") && depth > 0) --depth;
      else if (i == end || (depth == 0 && t[i].isSymbol(","))) {
        const bool list = i > rowBegin + 1 && t[rowBegin].isSymbol("(") && closingOf(t, rowBegin) == i - 1 &&
                          !t[rowBegin + 1].is("SELECT") && !t[rowBegin + 1].is("WITH");
        if (i > rowBegin && !list) wraps.emplace_back(rowBegin, i);
        rowBegin = i + 1;
      }
    }
  }
  if (wraps.empty()) return;
  std::vector<size_t> opens(t.size() + 1), closes(t.size() + 1);
  for (const auto& [b, e] : wraps) {
    ++opens[b];
    ++closes[e];
  }
  using Make = Token (*)(size_t);
  insertAround(t, opens, closes, Make([](size_t at) { return symbolToken("(", at); }),
               Make([](size_t at) { return symbolToken(")", at); }));
}

// A derived table with names for its columns, "(query) AS Q (A, B)", which SQLite does not take: the
// query becomes a common table expression of those column names inside the parentheses,
// "(WITH X (A, B) AS (query) SELECT * FROM X) AS Q". A derived table of VALUES rows that names no
// columns (with a correlation name or, in a FROM list, without one) is so given COLUMN1, COLUMN2, ...
void Translator::nameDerivedColumns() {
  std::vector<Token>& t = tokens_;
  struct Named {
    size_t open, close, names, namesClose;
    size_t generated = 0;  // VALUES rows without names: their number of columns, named COLUMN1, ...
  };
  std::vector<Named> found;
  for (size_t i = 0; i < t.size() && t[i].kind != TokenKind::End; ++i) {
    if (!t[i].isSymbol("(") || i + 1 >= t.size() ||
        !(t[i + 1].is("SELECT") || beginsValues(t, i + 1) || t[i + 1].is("WITH") || t[i + 1].isSymbol("(")))
      continue;
    const size_t close = closingOf(t, i);
    if (close >= t.size()) continue;
    size_t a = close + 1;
    if (a < t.size() && t[a].is("AS")) ++a;
    const bool correlated =
        a + 1 < t.size() && t[a].isName() && !(t[a].kind == TokenKind::Word && isSqlKeyword(t[a].text));
    // A derived table without a correlation name is taken where a FROM list names one.
    if (!correlated && (a != close + 1 || !inFromList(t, i))) continue;
    if (!correlated || !t[a + 1].isSymbol("(")) {
      // VALUES rows with no names for their columns: SQLite would name them column1, ... The VALUES
      // may be the first part of a compound, in parentheses of its own.
      size_t values = i + 1;
      while (t[values].isSymbol("(")) {
        const size_t partClose = closingOf(t, values);
        if (partClose + 1 >= t.size() || !isSetOperator(t[partClose + 1])) break;
        ++values;
      }
      if (!beginsValues(t, values)) continue;
      if (!t[values].is("VALUES")) ++values;
      size_t columns = 1;
      if (t[values + 1].isSymbol("(")) {
        const size_t rowClose = closingOf(t, values + 1);
        for (size_t k = values + 2, depth = 0; k < rowClose; ++k) {
          if (t[k].isSymbol("(")) ++depth;
          else if (t[k].isSymbol(")")) --depth;
          else if (depth == 0 && t[k].isSymbol(",")) ++columns;
        }
      }
      found.push_back({i, close, SIZE_MAX, SIZE_MAX, columns});
      continue;
    }
    const size_t namesClose = closingOf(t, a + 1);
    if (namesClose >= t.size()) continue;
    bool names = namesClose > a + 2;
    for (size_t k = a + 2; k < namesClose && names; ++k) {
      names = (k - a) % 2 == 0 ? t[k].isName() : t[k].isSymbol(",");
    }
    if (!names) continue;
    // Each name reads one column: one given twice could read neither.
    std::set<std::string> seen;
    for (size_t k = a + 2; k < namesClose; k += 2) {
      if (!seen.insert(storeNameKey(t[k].text)).second) fail("42711", "The column name \"" + t[k].text + "\" is given twice to \"" + t[a].text + "\"");
    }
    found.push_back({i, close, a + 1, namesClose});
  }
  if (found.empty()) return;
  std::vector<std::string> opens(t.size()), closes(t.size());
  std::vector<bool> dropped(t.size(), false);
  for (size_t n = 0; n < found.size(); ++n) {
    const Named& f = found[n];
    const std::string table = quoteIdentifier("ORX.DERIVED." + std::to_string(n + 1));
    std::string columns;
    for (size_t c = 1; c <= f.generated; ++c)
      columns += (columns.empty() ? "" : ", ") + quoteIdentifier("COLUMN" + std::to_string(c));
    if (f.generated == 0) {
      for (size_t k = f.names + 1; k < f.namesClose; k += 2)
        columns += (columns.empty() ? "" : ", ") + quoteIdentifier(t[k].text);
      for (size_t k = f.names; k <= f.namesClose; ++k) dropped[k] = true;
    }
    opens[f.open] = " WITH " + table + " (" + columns + ") AS (";
    closes[f.close] = " ) SELECT * FROM " + table;
  }
  std::vector<Token> rewritten;
  rewritten.reserve(t.size() + 2 * found.size());
  for (size_t i = 0; i < t.size(); ++i) {
    if (!closes[i].empty()) rewritten.push_back(internalToken(closes[i], t[i].offset, -1));
    if (!dropped[i]) rewritten.push_back(t[i]);
    if (!opens[i].empty()) rewritten.push_back(internalToken(opens[i], t[i].offset, 1));
  }
  unnamedTokens_ = std::move(t);
  t = std::move(rewritten);
}

// A simple CASE in a named item of a derived table's select list, "CASE op WHEN v THEN ...", is written
// in its searched form, "CASE WHEN op = v THEN ...": it compares alike (a simple CASE types its
// comparisons as "=" does), and its conditions are then conditions the derived table may compute for
// the statement, so that a model it passes on is read by row id (see derivedPassingExpression). Only
// where the operand is an expression of the row alone (rowExpression): written once per WHEN, it then
// computes the same each time and takes no value of its own; with markers only where there is one
// WHEN, so that each marker is still written once.
void Translator::searchedDerivedCases() {
  std::vector<Token>& t = tokens_;
  // Per CASE to write searched: its WHENs, and the operand's tokens.
  struct Simple {
    size_t operandBegin, operandEnd;
    std::vector<size_t> whens;
  };
  std::map<size_t, Simple> simple;
  const auto nameWord = [](const Token& k) { return k.isName() && !(k.kind == TokenKind::Word && isSqlKeyword(k.text)); };
  for (size_t open = 0; open + 1 < t.size() && t[open].kind != TokenKind::End; ++open) {
    if (!t[open].isSymbol("(") || !t[open + 1].is("SELECT") || !inFromList(t, open)) continue;
    const size_t close = closingOf(t, open);
    if (close >= t.size()) continue;
    // The items of its select list, up to its FROM; each named with AS.
    size_t itemBegin = open + 2;
    if (t[itemBegin].is("DISTINCT") || t[itemBegin].is("ALL")) ++itemBegin;
    for (size_t i = itemBegin, depth = 0; i <= close; ++i) {
      if (t[i].isSymbol("(")) {
        ++depth;
        continue;
      }
      if (i < close && t[i].isSymbol(")")) {
        --depth;
        continue;
      }
      if (depth > 0 || !(i == close || t[i].isSymbol(",") || t[i].is("FROM") || isSetOperator(t[i]))) continue;
      const size_t itemEnd = i;
      if (itemEnd >= itemBegin + 3 && t[itemEnd - 2].is("AS") && nameWord(t[itemEnd - 1])) {
        for (size_t c = itemBegin; c + 1 < itemEnd - 2; ++c) {
          if (t[c].isSymbol("(") && t[c + 1].is("SELECT")) {
            c = closingOf(t, c);  // a subquery's CASEs are its own
            continue;
          }
          if (!t[c].is("CASE") || t[c + 1].is("WHEN")) continue;
          // Its operand, up to its first WHEN, and its WHENs, outside the CASEs and parentheses in it.
          Simple found{c + 1, 0, {}};
          int nested = 0, parens = 0;
          size_t k = c + 1;
          for (; k < itemEnd - 2; ++k) {
            if (t[k].isSymbol("(")) ++parens;
            else if (t[k].isSymbol(")")) --parens;
            else if (parens == 0 && t[k].is("CASE")) ++nested;
            else if (parens == 0 && t[k].is("END") && nested-- == 0) break;
            else if (parens == 0 && nested == 0 && t[k].is("WHEN")) {
              if (found.whens.empty()) found.operandEnd = k;
              found.whens.push_back(k);
            }
          }
          // A marker in the operand is written once only with a single WHEN: written again, it would be
          // another marker, bound to the next value.
          bool plain = k < itemEnd - 2 && !found.whens.empty() &&
                       rowExpression(found.operandBegin, found.operandEnd, found.whens.size() == 1);
          for (size_t o = found.operandBegin; plain && o < found.operandEnd; ++o) plain = !t[o].is("CASE");
          if (plain) simple[c] = std::move(found);
        }
      }
      itemBegin = i + 1;
      if (i < close && !t[i].isSymbol(",")) break;  // its FROM, or a set operator
    }
  }
  if (simple.empty()) return;
  // An operand or a value of more than a name or a constant is written in parentheses: "=" binds more
  // weakly than what it is built of and more strongly than AND, OR and NOT.
  const auto single = [&](size_t begin, size_t end) {
    if (end == begin + 1) return true;
    for (size_t k = begin; k < end; ++k)
      if (!((k - begin) % 2 == 0 ? nameWord(t[k]) : t[k].isSymbol("."))) return false;
    return (end - begin) % 2 == 1;
  };
  std::vector<Token> rewritten;
  rewritten.reserve(t.size());
  std::set<size_t> skipped;
  std::map<size_t, std::pair<size_t, size_t>> comparedAt;  // per WHEN: the operand to write after it
  std::map<size_t, size_t> valueOf;                          // per WHEN: the THEN ending its value
  for (const auto& [c, s] : simple) {
    for (size_t o = s.operandBegin; o < s.operandEnd; ++o) skipped.insert(o);
    for (size_t w : s.whens) comparedAt[w] = {s.operandBegin, s.operandEnd};
  }
  for (size_t i = 0; i < t.size(); ++i) {
    if (skipped.count(i)) continue;
    rewritten.push_back(t[i]);
    const auto compared = comparedAt.find(i);
    if (compared == comparedAt.end()) continue;
    const auto [begin, end] = compared->second;
    // The value, up to the THEN of this WHEN.
    size_t then = i + 1;
    for (int parens = 0, nested = 0; then < t.size() && t[then].kind != TokenKind::End; ++then) {
      if (t[then].isSymbol("(")) ++parens;
      else if (t[then].isSymbol(")")) --parens;
      else if (parens == 0 && t[then].is("CASE")) ++nested;
      else if (parens == 0 && t[then].is("END")) --nested;
      else if (parens == 0 && nested == 0 && t[then].is("THEN")) break;
    }
    const bool wrapOperand = !single(begin, end), wrapValue = !single(i + 1, then);
    if (wrapOperand) rewritten.push_back(symbolToken("(", t[begin].offset));
    rewritten.insert(rewritten.end(), t.begin() + static_cast<long>(begin), t.begin() + static_cast<long>(end));
    if (wrapOperand) rewritten.push_back(symbolToken(")", t[end - 1].offset));
    rewritten.push_back(symbolToken("=", t[i].offset));
    if (!wrapValue) continue;
    rewritten.push_back(symbolToken("(", t[i + 1].offset));
    rewritten.insert(rewritten.end(), t.begin() + static_cast<long>(i + 1), t.begin() + static_cast<long>(then));
    rewritten.push_back(symbolToken(")", t[then - 1].offset));
    i = then - 1;
  }
  t = std::move(rewritten);
}

// The dialect does INTERSECT before UNION and EXCEPT and takes a parenthesised query as a part of a
// compound; SQLite does its set operators from the left and takes no parenthesis there. A run of parts
// joined by INTERSECT after a UNION or EXCEPT becomes a derived table (SELECT * FROM (...)), and so
// does a parenthesised part (SELECT * FROM (...)): SQLite takes either as one part, done first.
void Translator::groupCompoundParts() {
  struct Group {
    size_t begin, end;
    bool wrap;  // false: the part has its parentheses, only SELECT * FROM goes before it
  };
  std::vector<Group> groups;
  size_t n = 0;
  while (n < tokens_.size() && tokens_[n].kind != TokenKind::End && !tokens_[n].isSymbol(";")) ++n;
  const auto closeOf = [&](size_t open) {
    size_t depth = 0;
    for (size_t i = open; i < n; ++i) {
      if (tokens_[i].isSymbol("(")) ++depth;
      else if (tokens_[i].isSymbol(")") && --depth == 0) return i;
    }
    return n;
  };
  static const char* const kClauses[] = {"ORDER", "FETCH", "LIMIT", "OFFSET", "FOR", "OPTIMIZE", "WITH"};
  // Where the statement's own query begins: after the AS of CREATE VIEW, after the table (and its list
  // of columns) of INSERT. Its first part may be a query in brackets as any other part may.
  size_t top = 0;
  if (n > 3 && tokens_[0].is("CREATE") && tokens_[1].is("VIEW")) {
    for (size_t i = 2, depth = 0; i < n; ++i) {
      if (tokens_[i].isSymbol("(")) ++depth;
      else if (tokens_[i].isSymbol(")") && depth > 0) --depth;
      else if (depth == 0 && tokens_[i].is("AS")) {
        top = i + 1;
        break;
      }
    }
  } else if (n > 3 && tokens_[0].is("INSERT") && tokens_[1].is("INTO")) {
    top = 3;
    while (top + 1 < n && tokens_[top].isSymbol(".")) top += 2;
    const auto listed = [&](const Token& t) { return t.isName() && !t.is("SELECT") && !t.is("VALUES") && !t.is("WITH"); };
    if (top + 1 < n && tokens_[top].isSymbol("(") && listed(tokens_[top + 1])) top = closeOf(top) + 1;
    if (top >= n) top = 0;
  }
  // Each level: the statement (level n), and the inside of each parenthesis.
  for (size_t level = 0; level <= n; ++level) {
    if (level < n && !tokens_[level].isSymbol("(")) continue;
    const size_t begin = level == n ? top : level + 1;
    const size_t end = level == n ? n : closeOf(level);
    std::vector<size_t> operators, starts{begin};
    size_t last = end;
    for (size_t i = begin, depth = 0; i < end; ++i) {
      const Token& t = tokens_[i];
      if (t.isSymbol("(")) ++depth;
      else if (t.isSymbol(")") && depth > 0) --depth;
      else if (depth > 0) continue;
      else if (t.is("UNION") || t.is("EXCEPT") || t.is("INTERSECT")) {
        operators.push_back(i);
        size_t next = i + 1;
        if (next < end && (tokens_[next].is("ALL") || tokens_[next].is("DISTINCT"))) ++next;
        starts.push_back(next);
      } else if (!operators.empty() &&
                 std::any_of(std::begin(kClauses), std::end(kClauses), [&](const char* w) { return t.is(w); })) {
        last = i;
        break;
      }
    }
    if (operators.empty()) {
      // A statement that is a parenthesised query, with the clauses of the whole after it.
      if (level == n && n > begin + 1 && tokens_[begin].isSymbol("(") &&
          (tokens_[begin + 1].is("SELECT") || tokens_[begin + 1].isSymbol("("))) {
        const size_t close = closeOf(begin);
        if (close < n && (close + 1 == n || std::any_of(std::begin(kClauses), std::end(kClauses),
                                                         [&](const char* w) { return tokens_[close + 1].is(w); }))) {
          groups.push_back({begin, close + 1, false});
        }
      }
      continue;
    }
    const auto partEnd = [&](size_t k) { return k < operators.size() ? operators[k] : last; };
    for (size_t k = 0; k < starts.size(); ++k) {
      // The common table expression that names a derived table's columns opens before its first part
      // and closes after its last.
      size_t s = starts[k], e = partEnd(k);
      while (s < e && tokens_[s].kind == TokenKind::Internal) ++s;
      while (s < e && tokens_[e - 1].kind == TokenKind::Internal) --e;
      if (s < e && tokens_[s].isSymbol("(") && closeOf(s) == e - 1) groups.push_back({s, e, false});
    }
    for (size_t k = 1; k < starts.size(); ++k) {
      if (tokens_[operators[k - 1]].is("INTERSECT") || k >= operators.size() || !tokens_[operators[k]].is("INTERSECT"))
        continue;
      size_t m = k;
      bool empty = starts[k] >= partEnd(k);  // left to be refused as written
      while (m < operators.size() && tokens_[operators[m]].is("INTERSECT")) {
        ++m;
        empty = empty || starts[m] >= partEnd(m);
      }
      if (!empty) groups.push_back({starts[k], partEnd(m), true});
      k = m;
    }
  }
  if (groups.empty()) return;
  // Of groups that begin at one token, the longer opens first; of those that end at one, the shorter closes first.
  std::sort(groups.begin(), groups.end(),
            [](const Group& a, const Group& b) { return a.begin != b.begin ? a.begin < b.begin : a.end > b.end; });
  const auto token = [&](TokenKind kind, const char* text, size_t offset) {
    Token t;
    t.kind = kind;
    t.text = t.raw = text;
    t.offset = offset;
    return t;
  };
  std::vector<Token> grouped;
  grouped.reserve(tokens_.size() + 5 * groups.size());
  std::vector<size_t> open;  // the ends of the wrapping groups open, innermost last
  size_t g = 0;
  for (size_t i = 0; i < tokens_.size(); ++i) {
    const size_t offset = tokens_[i].offset;
    while (!open.empty() && open.back() == i) {
      grouped.push_back(token(TokenKind::Symbol, ")", offset));
      open.pop_back();
    }
    for (; g < groups.size() && groups[g].begin == i; ++g) {
      grouped.push_back(token(TokenKind::Word, "SELECT", offset));
      grouped.back().raw.clear();  // written here: the part's own select list names the columns
      grouped.push_back(token(TokenKind::Symbol, "*", offset));
      grouped.push_back(token(TokenKind::Word, "FROM", offset));
      if (groups[g].wrap) {
        grouped.push_back(token(TokenKind::Symbol, "(", offset));
        open.push_back(groups[g].end);
      }
    }
    grouped.push_back(tokens_[i]);
  }
  tokens_ = std::move(grouped);
}

void Translator::shapeQueryParts() {
  selectValuesParts();
  nameDerivedColumns();
  groupCompoundParts();
}

namespace {

// SYSIBM names the dialect's own functions: SYSIBM.F(...) is the built-in F, the spelled-out cast
// functions (DECIMAL, BIGINT, BLOB, ...) among them, whatever routine another schema has of the name.
// The qualifier goes before anything types the call, so that the call is typed and described as the
// unqualified one is.
template <class IsBuiltin>
void unqualifyBuiltinCalls(std::vector<Token>& tokens, const IsBuiltin& builtin) {
  static const char* const kForms[] = {"CONCAT", "DECIMAL", "DEC", "BIGINT", "SMALLINT", "REAL", "BLOB", "CLOB", "DBCLOB"};
  for (size_t i = 0; i + 3 < tokens.size(); ++i) {
    if (!(tokens[i].isName() && tokens[i].text == "SYSIBM" && tokens[i + 1].isSymbol(".") &&
          tokens[i + 2].isRegularName() && tokens[i + 3].isSymbol("(") && (i == 0 || !tokens[i - 1].isSymbol(".")))) {
      continue;
    }
    // A routine's own name in its definition or its dropping is no call.
    if (i > 0 && (tokens[i - 1].is("FUNCTION") || tokens[i - 1].is("PROCEDURE") || tokens[i - 1].is("SPECIFIC") ||
                  tokens[i - 1].is("METHOD") || tokens[i - 1].is("ROUTINE"))) {
      continue;
    }
    const std::string& name = tokens[i + 2].text;
    const bool form = std::any_of(std::begin(kForms), std::end(kForms), [&](const char* n) { return name == n; });
    if (form || builtin(name)) {
      tokens.erase(tokens.begin() + static_cast<long>(i), tokens.begin() + static_cast<long>(i) + 2);
    }
  }
}

}  // namespace

Translation Translator::run() {
  for (size_t i = 0; i + 1 < tokens_.size(); ++i) {
    // SQLite keeps no count of duplicate rows across a difference or an intersection.
    if ((tokens_[i].is("EXCEPT") || tokens_[i].is("INTERSECT")) && tokens_[i + 1].is("ALL")) {
      fail("42601", tokens_[i].text + " ALL is not supported by the embedded ORX: write " + tokens_[i].text +
                        " (without duplicates) or a NOT EXISTS / EXISTS condition");
    }
  }
  unqualifyBuiltinCalls(tokens_, [this](const std::string& name) { return builtinFunction(name); });
  valuesFirst_ = tokens_.size() > 2 && tokens_[0].isSymbol("(") && tokens_[1].is("VALUES");
  refuseColumnsNamedTwice();
  refuseUngroupedColumns();
  substituteDefaults();
  parenthesiseValuesRows();
  searchedDerivedCases();
  checkTypedOperations();
  shapeQueryParts();
  const Token& first = peek();
  if (first.is("SELECT") || first.isSymbol("(")) {
    translateQuery();
  } else if (first.is("VALUES")) {
    translateValues();
  } else if (first.is("INSERT")) {
    translateInsert();
  } else if (first.is("UPDATE")) {
    translateUpdate();
  } else if (first.is("DELETE")) {
    translateDelete();
  } else if (first.is("CREATE")) {
    translateCreate();
  } else if (first.is("DROP")) {
    translateDrop();
  } else if (first.is("ALTER")) {
    translateAlter();
  } else if (first.is("COMMENT")) {
    translateComment();
  } else if (first.is("SET")) {
    translateSet();
  } else if (first.is("CALL")) {
    translateCall();
  } else if (first.is("GRANT") || first.is("REVOKE")) {
    // Authorization is the file system's: a grant is accepted and has no effect.
    noOperation();
  } else {
    unexpected(first);
  }
  result_.ok = true;
  return result_;
}

// ---- queries and DML -------------------------------------------------------------------------------

void Translator::translateQuery() {
  std::string sql;
  SelectListNamer namer;
  storedLobs_ = true;
  emitRest(sql, &namer);
  expectEnd();
  checkSyntax(sql);
  sqlite3_stmt* stmt = nullptr;
  if (valuesFirst_ && db_ && sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) == SQLITE_OK &&
      stmt) {
    // SQLite names the columns of VALUES rows column1, ...: named by position as VALUES alone.
    std::string names;
    for (int c = 1; c <= sqlite3_column_count(stmt); ++c) names += (c > 1 ? ", " : "") + quoteIdentifier(std::to_string(c));
    sql = "WITH \"ORX.VALUES\" (" + names + ") AS (" + sql + ") SELECT * FROM \"ORX.VALUES\"";
  }
  sqlite3_finalize(stmt);
  result_.isQuery = true;
  add(sql);
}

// VALUES row, row, ... as a statement: each row an expression or a parenthesised list of them, every
// row with the same number of columns, named "1", "2", ... as the columns of any other expression.
void Translator::translateValues() {
  // VALUES rows joined to other queries by a set operator (their rows parenthesised already): the
  // compound as SQLite writes it, its columns named as those of VALUES alone.
  for (size_t i = pos_, depth = 0; i < tokens_.size() && tokens_[i].kind != TokenKind::End; ++i) {
    if (tokens_[i].isSymbol("(")) ++depth;
    else if (tokens_[i].isSymbol(")") && depth > 0) --depth;
    else if (depth == 0 && (tokens_[i].is("UNION") || tokens_[i].is("EXCEPT") || tokens_[i].is("INTERSECT"))) {
      size_t columns = 1;
      if (pos_ + 1 < tokens_.size() && tokens_[pos_ + 1].isSymbol("(")) {
        for (size_t k = pos_ + 2, level = 0; k < tokens_.size() && tokens_[k].kind != TokenKind::End; ++k) {
          if (tokens_[k].isSymbol("(")) ++level;
          else if (tokens_[k].isSymbol(")") && level-- == 0) break;
          else if (level == 0 && tokens_[k].isSymbol(",")) ++columns;
        }
      }
      std::string body;
      storedLobs_ = true;
      emitRest(body);
      expectEnd();
      std::string names;
      for (size_t c = 1; c <= columns; ++c) names += (c > 1 ? ", " : "") + quoteIdentifier(std::to_string(c));
      const std::string sql = "WITH \"ORX.VALUES\" (" + names + ") AS (" + body + ") SELECT * FROM \"ORX.VALUES\"";
      checkSyntax(sql);
      result_.isQuery = true;
      add(sql);
      return;
    }
  }
  take();
  std::vector<std::vector<Token>> rows{{}};
  int depth = 0;
  // ORDER BY and FETCH FIRST after the rows order and cut them all, as after a compound's last part.
  const auto endsRows = [&] {
    return depth == 0 && ((peek().is("ORDER") && peek(1).is("BY")) || (peek().is("FETCH") && peek(1).is("FIRST")));
  };
  while (peek().kind != TokenKind::End && !peek().isSymbol(";") && !endsRows()) {
    const Token& t = take();
    if (t.isSymbol("(")) ++depth;
    if (t.isSymbol(")") && --depth < 0) unexpected(t);
    if (depth == 0 && t.isSymbol(",")) {
      rows.emplace_back();
    } else {
      rows.back().push_back(t);
    }
  }
  std::vector<Token> ordering;
  while (peek().kind != TokenKind::End && !peek().isSymbol(";")) ordering.push_back(take());
  expectEnd();
  const size_t orderingEnd = peek().offset;
  const Token afterRows = ordering.empty() ? peek() : ordering.front();
  // Written after the rows' own query, whose columns "1", "2", ... its positions name.
  const auto orderingText = [&]() -> std::string {
    return ordering.empty() ? std::string() : emitTokens(std::move(ordering), orderingEnd);
  };
  size_t columns = 0;
  std::string sql;
  for (std::vector<Token>& row : rows) {
    if (row.empty()) unexpected(afterRows);
    // "(a, b)" is a row of two columns; "(a) + 1" and "(SELECT ...)" are one expression.
    size_t rowColumns = 1;
    bool list = row.front().isSymbol("(") && row.back().isSymbol(")") && !row[1].is("SELECT");
    for (size_t i = 1, level = 0; list && i + 1 < row.size(); ++i) {
      if (row[i].isSymbol("(")) ++level;
      if (row[i].isSymbol(")") && level-- == 0) list = false;  // the first parenthesis closes early
      if (level == 0 && row[i].isSymbol(",")) ++rowColumns;
    }
    if (!list) rowColumns = 1;
    if (columns != 0 && rowColumns != columns) {
      fail("42826", "The rows of a VALUES statement do not have the same number of columns");
    }
    columns = rowColumns;
    size_t endOffset = row.back().offset;
    const Token last = row.back();
    if (list) {
      row.erase(row.begin());
      row.pop_back();
    }
    if (rows.size() == 1) {
      // One row is a SELECT of its values: SQLite's parser then nests them less deeply than inside a
      // common table of VALUES, so that VALUES takes expressions as deep as a query's select list does.
      std::vector<Token> item;
      size_t column = 0;
      int level = 0;
      for (size_t i = 0; i <= row.size(); ++i) {
        if (i < row.size() && !(level == 0 && row[i].isSymbol(","))) {
          if (row[i].isSymbol("(")) ++level;
          if (row[i].isSymbol(")")) --level;
          item.push_back(row[i]);
          continue;
        }
        if (item.empty()) unexpected(i < row.size() ? row[i] : last);  // "()", "(1,)"
        const size_t itemEnd = i < row.size() ? row[i].offset : endOffset;
        ++column;
        sql += std::string(column == 1 ? "SELECT " : ", ") + emitTokens(std::move(item), itemEnd) + " AS " +
               quoteIdentifier(std::to_string(column));
        item.clear();
      }
      sql += orderingText();
      checkSyntax(sql);
      result_.isQuery = true;
      add(sql);
      return;
    }
    sql += (sql.empty() ? "(" : ", (") + emitTokens(std::move(row), endOffset) + " )";
  }
  std::string names;
  for (size_t c = 1; c <= columns; ++c) names += (c > 1 ? ", " : "") + quoteIdentifier(std::to_string(c));
  sql = "WITH \"ORX.VALUES\" (" + names + ") AS (VALUES " + sql + ") SELECT * FROM \"ORX.VALUES\"" + orderingText();
  checkSyntax(sql);
  result_.isQuery = true;
  add(sql);
}

// The text of an expression's tokens (without End), translated on their own; endOffset places its end.
std::string Translator::emitTokens(std::vector<Token> tokens, size_t endOffset) {
  Token end;
  end.offset = endOffset;
  tokens.push_back(end);
  Translator part(db_, session_, std::move(tokens));
  // Inside a condition a derived table hands on, markers keep their numbers in the text copied.
  part.numberMarkers_ = numberMarkers_ || openConditions_ > 0;
  part.markerBase_ = markerBase_ + result_.parameterCount;
  part.expressionTokens_ = true;
  part.updated_ = updated_;
  part.readsRows_ = readsRows();
  std::string text;
  part.emitRest(text);
  // What the binder does with a value bound to one of its markers (a double beside a character string
  // made its text) holds for the marker's place in the whole statement.
  const size_t base = static_cast<size_t>(result_.parameterCount);
  for (size_t m = 0; m < part.result_.markerPadding.size(); ++m) {
    if (part.result_.markerPadding[m] == 0) continue;
    result_.markerPadding.resize(std::max(result_.markerPadding.size(), base + m + 1));
    if (result_.markerPadding[base + m] == 0) result_.markerPadding[base + m] = part.result_.markerPadding[m];
  }
  for (size_t m = 0; m < part.result_.markerLongest.size(); ++m) {
    if (part.result_.markerLongest[m] == 0) continue;
    result_.markerLongest.resize(std::max(result_.markerLongest.size(), base + m + 1));
    result_.markerLongest[base + m] = part.result_.markerLongest[m];
  }
  for (size_t m = 0; m < part.result_.markerDatetime.size(); ++m) {
    if (part.result_.markerDatetime[m] == 0) continue;
    result_.markerDatetime.resize(std::max(result_.markerDatetime.size(), base + m + 1));
    result_.markerDatetime[base + m] = part.result_.markerDatetime[m];
  }
  result_.parameterCount += part.result_.parameterCount;
  return text;
}

// A column named twice in an INSERT's column list or among an UPDATE's SET targets (names that differ
// only in case are one name here) is refused with 42701: SQLite would keep one of the two values and
// drop the other without a word.
void Translator::refuseColumnsNamedTwice() const {
  const std::vector<Token>& t = tokens_;
  const auto at = [&t](size_t i) -> const Token& { return i < t.size() ? t[i] : t.back(); };
  const auto ends = [&at](size_t i) { return at(i).kind == TokenKind::End || at(i).isSymbol(";"); };
  std::set<std::string> seen;
  const auto note = [&](const Token& name) {
    if (!seen.insert(storeNameKey(name.text)).second)
      fail("42701", "The column \"" + name.text + "\" is named twice as a column the statement writes");
  };
  size_t i = 0;
  if (at(0).is("INSERT") && at(1).is("INTO") && at(2).isName()) {
    i = at(3).isSymbol(".") && at(4).isName() ? 5 : 3;
    if (!at(i).isSymbol("(") || at(i + 1).is("SELECT") || at(i + 1).is("VALUES") || at(i + 1).is("WITH")) return;
    for (++i; !ends(i) && !at(i).isSymbol(")"); ++i) {
      if (at(i).isName() && (at(i + 1).isSymbol(",") || at(i + 1).isSymbol(")"))) note(at(i));
    }
    return;
  }
  if (!at(0).is("UPDATE")) return;
  while (!ends(i) && !at(i).is("SET")) ++i;
  // The SET list at depth 0, to its WHERE: each item a name or a parenthesised list of names, then '='.
  size_t depth = 0;
  bool target = true;
  for (++i; !ends(i); ++i) {
    const Token& x = at(i);
    if (depth == 0 && x.is("WHERE")) break;
    if (x.isSymbol("(")) {
      if (target && depth == 0) {
        for (size_t k = i + 1; !ends(k) && !at(k).isSymbol(")"); ++k) {
          if (at(k).isName() && (at(k + 1).isSymbol(",") || at(k + 1).isSymbol(")"))) note(at(k));
        }
      }
      ++depth;
    } else if (x.isSymbol(")")) {
      if (depth > 0) --depth;
    } else if (depth == 0 && x.isSymbol(",")) {
      target = true;
      continue;
    } else if (depth == 0 && target && x.isName() && at(i + 1).isSymbol("=")) {
      note(x);
    }
    if (depth == 0 && x.isSymbol("=")) target = false;
  }
}

// In a grouped query (one with a GROUP BY or a HAVING, or an aggregate in its select list or HAVING,
// also one of a scalar subquery over this query's columns) a result row stands for a group of rows: a
// column of its own FROM outside every aggregate of its select list, HAVING or ORDER BY has one value
// only when the query groups by it, or by an expression written around it. SQLite would hand on the
// value of some row of the group; such a column is refused (42803), and so is a column of the grouped
// query that a subquery there names. An aggregate within another is refused too (42607), by the name
// the statement gives it, before any rewriting calls it otherwise. A column whose table cannot be told
// (a derived table of a '*', a common table expression) is left as SQLite takes it.
void Translator::refuseUngroupedColumns() {
  const std::vector<Token>& t = tokens_;
  const size_t n = t.size();
  const auto at = [&t, n](size_t i) -> const Token& { return i < n ? t[i] : t.back(); };
  if (std::none_of(t.begin(), t.end(), [](const Token& x) { return x.is("SELECT"); })) return;
  // The ')' that closes the '(' at open (the End when none does).
  const auto closing = [&](size_t open) {
    for (size_t i = open, depth = 0; i < n; ++i) {
      if (t[i].kind == TokenKind::End) return i;
      if (t[i].isSymbol("(")) ++depth;
      if (t[i].isSymbol(")") && --depth == 0) return i;
    }
    return n - 1;
  };
  const auto subquery = [&](size_t i) { return at(i).isSymbol("(") && at(i + 1).is("SELECT"); };
  // An aggregate's call at i: its ')' (0: none). A call with OVER is a window function; MIN and MAX of
  // several arguments are scalar functions; a qualified name is a routine's.
  static const char* const kAggregates[] = {"COUNT", "COUNT_BIG", "SUM", "AVG", "MIN", "MAX", "STDDEV", "VARIANCE", "VAR"};
  const auto aggregate = [&](size_t i) -> size_t {
    if (!at(i + 1).isSymbol("(") || (i > 0 && at(i - 1).isSymbol(".")) ||
        std::none_of(std::begin(kAggregates), std::end(kAggregates), [&](const char* a) { return at(i).isNamed(a); }))
      return 0;
    const size_t close = closing(i + 1);
    if (at(close + 1).is("OVER")) return 0;
    if (at(i).isNamed("MIN") || at(i).isNamed("MAX")) {
      for (size_t k = i + 2, depth = 0; k < close; ++k) {
        if (t[k].isSymbol("(")) ++depth;
        if (t[k].isSymbol(")")) --depth;
        if (depth == 0 && t[k].isSymbol(",")) return 0;
      }
    }
    return close;
  };
  // The end of the name chain (NAME, Q.NAME, S.Q.NAME) at i.
  const auto chainEnd = [&](size_t i) {
    while (at(i + 1).isSymbol(".") && at(i + 2).isName()) i += 2;
    return i + 1;
  };

  // The clauses of the SELECT at select, each [first, end) after its keywords.
  struct Query {
    size_t select = 0, list = 0, listEnd = 0, end = 0;
    size_t from = 0, fromEnd = 0, where = 0, whereEnd = 0, group = 0, groupEnd = 0, having = 0, havingEnd = 0,
           order = 0, orderEnd = 0;
    bool compound = false;
  };
  const auto query = [&](size_t select) {
    Query q;
    q.select = select;
    q.list = select + 1;
    if (at(q.list).is("DISTINCT") || at(q.list).is("ALL")) ++q.list;
    const Token& before = select > 0 ? t[select - 1] : t.back();
    q.compound = isSetOperator(before) || ((before.is("ALL") || before.is("DISTINCT")) && select > 1 &&
                                           isSetOperator(t[select - 2]));
    size_t* open = &q.listEnd;  // the end of the clause being read
    size_t i = select + 1;
    for (; i < n; ++i) {
      const Token& x = t[i];
      if (x.kind == TokenKind::End || x.isSymbol(";") || x.isSymbol(")") || isSetOperator(x)) break;
      if (x.isSymbol("(")) {
        i = closing(i);
        if (t[i].kind == TokenKind::End) break;
        continue;
      }
      size_t* first = nullptr;
      size_t* end = nullptr;
      size_t words = 1;
      if (x.is("FROM")) first = &q.from, end = &q.fromEnd;
      else if (x.is("WHERE")) first = &q.where, end = &q.whereEnd;
      else if (x.is("GROUP") && at(i + 1).is("BY")) first = &q.group, end = &q.groupEnd, words = 2;
      else if (x.is("HAVING")) first = &q.having, end = &q.havingEnd;
      else if (x.is("ORDER") && at(i + 1).is("BY")) first = &q.order, end = &q.orderEnd, words = 2;
      else if (!(x.is("FETCH") || x.is("LIMIT") || x.is("OFFSET") || x.is("INTO") || x.is("WINDOW") ||
                 endsTableReference(x)))
        continue;
      if (open && *open == 0) *open = i;
      open = end;
      if (first) *first = i + words;
      i += words - 1;
    }
    if (open && *open == 0) *open = i;
    q.end = i;
    if (isSetOperator(at(i))) q.compound = true;
    return q;
  };
  // The items of a list [first, end) split at its commas.
  const auto items = [&](size_t first, size_t end) {
    std::vector<std::pair<size_t, size_t>> parts;
    for (size_t i = first, start = first; i <= end; ++i) {
      if (i == end || t[i].isSymbol(",")) {
        if (i > start) parts.emplace_back(start, i);
        start = i + 1;
      } else if (t[i].isSymbol("(")) {
        i = std::min(closing(i), end - 1);
      }
    }
    return parts;
  };
  // A unit of an expression to compare: a column, named with its table or not, is its name.
  const auto unit = [&](size_t i, std::string& key) {
    if (at(i).isName()) {
      size_t end = chainEnd(i);
      if (at(end).isSymbol("(")) end = i + 1;  // a function's name
      key = "N" + at(end - 1).text;
      return end;
    }
    key = std::to_string(static_cast<int>(at(i).kind)) + at(i).text;
    return i + 1;
  };
  struct Grouping {
    std::vector<std::string> keys;
    bool operation = false;  // an operator outside its brackets
  };
  // A select list item [first, end) without its name (AS N, or N after the expression): the expression's end.
  const auto named = [&](size_t first, size_t end) {
    if (end - first >= 2 && t[end - 1].isName() && !(t[end - 1].kind == TokenKind::Word && isSqlKeyword(t[end - 1].text)) &&
        (t[end - 2].is("AS") || operandEnded(t[end - 2])))
      return t[end - 2].is("AS") ? end - 2 : end - 1;
    return end;
  };
  const auto grouping = [&](size_t first, size_t end) {
    while (t[first].isSymbol("(") && !t[first + 1].is("SELECT") && closing(first) + 1 == end) ++first, --end;
    Grouping g;
    for (size_t i = first, depth = 0; i < end;) {
      if (t[i].isSymbol("(")) ++depth;
      if (t[i].isSymbol(")")) --depth;
      if (depth == 0 && t[i].kind == TokenKind::Symbol && !t[i].isSymbol(")") && !t[i].isSymbol("."))
        g.operation = true;
      std::string key;
      i = unit(i, key);
      g.keys.push_back(std::move(key));
    }
    return g;
  };
  // The GROUP BY's expressions; one that is a number or a result column's name (as SQLite reads them)
  // is the expression of that item of the select list too.
  const auto groupings = [&](const Query& q) {
    std::vector<Grouping> found;
    if (q.group == 0) return found;
    const auto list = items(q.list, q.listEnd);
    for (auto [first, end] : items(q.group, q.groupEnd)) {
      // A '*' that is no product ("GROUP BY *", "G.*", "K + *"), within brackets too, is a syntax error,
      // refused as such before its query's columns are looked at. A call's and a subquery's own stay.
      for (size_t k = first; k < end; ++k) {
        if (t[k].isSymbol("(") && (subquery(k) || (k > first && t[k - 1].isName()))) {
          k = std::min(closing(k), end);
        } else if (t[k].isSymbol("*") && (k == first || !(operandEnded(t[k - 1]) || t[k - 1].is("NULL")))) {
          // NULL is a value: NULL * B is a product, as B * NULL is.
          fail("42601", "Unexpected token \"*\"");
        }
      }
      // The grouping operations over sets of groups are not carried out here.
      if ((t[first].is("GROUPING") && at(first + 1).is("SETS")) ||
          ((t[first].is("ROLLUP") || t[first].is("CUBE")) && at(first + 1).isSymbol("(")))
        fail("42601", std::string(t[first].is("GROUPING") ? "GROUPING SETS" : t[first].text) +
                          " is not supported by the embedded ORX: write each grouping as its own query (UNION ALL)");
      found.push_back(grouping(first, end));
      // "()" (the grand total) would leave SQLite a query that is no aggregate.
      if (found.back().keys.empty())
        fail("42601", "The empty grouping \"()\" is not supported by the embedded ORX: leave out the GROUP BY "
                      "of a query of aggregates only, or the \"()\" among other groupings");
      if (end != first + 1) continue;
      if (t[first].kind == TokenKind::Number) {
        const long long position = std::strtoll(t[first].text.c_str(), nullptr, 10);
        if (position >= 1 && static_cast<size_t>(position) <= list.size()) {
          const auto& [itemFirst, itemEnd] = list[static_cast<size_t>(position) - 1];
          found.push_back(grouping(itemFirst, named(itemFirst, itemEnd)));
        }
      } else if (t[first].isName()) {
        for (const auto& [itemFirst, itemEnd] : list) {
          const size_t expression = named(itemFirst, itemEnd);
          if (expression != itemEnd && expression > itemFirst && t[itemEnd - 1].text == t[first].text &&
              t[itemEnd - 1].kind == t[first].kind)
            found.push_back(grouping(itemFirst, expression));
        }
      }
    }
    return found;
  };
  // The end of the longest grouping expression written at i, before limit (0: none).
  const auto grouped = [&](const std::vector<Grouping>& groups, size_t i, size_t limit) -> size_t {
    size_t best = 0;
    for (const Grouping& g : groups) {
      if (g.keys.empty()) continue;  // matches nothing: the walk must move on
      size_t k = i;
      bool same = true;
      for (const std::string& key : g.keys) {
        std::string here;
        if (k >= limit || (k = unit(k, here), here != key)) {
          same = false;
          break;
        }
      }
      if (!same) continue;
      // A + B grouped does not give A + B * C, nor C * A + B.
      const auto binds = [](const Token& x, bool before) {
        return x.isSymbol("*") || x.isSymbol("/") || x.isSymbol("||") || (before && x.isSymbol("-"));
      };
      if (g.operation && ((i > 0 && binds(t[i - 1], true)) || binds(at(k), false))) continue;
      best = std::max(best, k);
    }
    return best;
  };
  const auto columnOf = [&](size_t select, size_t first, size_t end) {
    std::string type;
    if (end - first >= 3) {
      const std::string qualifier = t[end - 3].text;
      return columnType(select, &qualifier, t[end - 1].text, 0, type);
    }
    return columnType(select, nullptr, t[first].text, 0, type);
  };
  // Whether the argument of the aggregate at name (its ')' at close) names columns, each of them one that
  // column(first, end) takes; no subquery there.
  const auto argumentColumns = [&](size_t name, size_t close, const std::function<bool(size_t, size_t)>& column) {
    bool named = false;
    for (size_t k = name + 2; k < close;) {
      if (subquery(k)) return false;
      const Token& x = t[k];
      if (!x.isName() || t[k - 1].isSymbol(".") || operandEnded(t[k - 1]) || t[k - 1].is("AS")) {
        ++k;
        continue;
      }
      const size_t last = chainEnd(k);
      if (at(last).isSymbol("(") || (last == k + 1 && x.kind == TokenKind::Word && isSqlKeyword(x.text))) {
        k = last;
        continue;
      }
      if (!column(k, last)) return false;
      named = true;
      k = last;
    }
    return named;
  };
  // Whether the aggregate at name, written in a subquery of q (inner: the SELECTs around it), is q's own:
  // its argument names columns of q only, none of those subqueries.
  const auto aggregateOfQuery = [&](const Query& q, size_t name, size_t close, const std::vector<size_t>& inner) {
    return argumentColumns(name, close, [&](size_t first, size_t end) {
      for (const size_t s : inner)
        if (query(s).from != 0 && columnOf(s, first, end) != ColumnFound::None) return false;
      return columnOf(q.select, first, end) == ColumnFound::Once;
    });
  };
  // An aggregate within an aggregate of the query at select; one of columns of a query around it only is
  // that query's, a value to this one.
  const auto refuseNested = [&](size_t select, size_t name, size_t close) {
    for (size_t k = name + 2; k < close; ++k) {
      if (subquery(k)) {
        k = closing(k);
      } else if (t[k].isRegularName()) {
        const size_t end = aggregate(k);
        if (end == 0) continue;
        if (argumentColumns(k, end, [&](size_t first, size_t last) {
              return columnOf(select, first, last) == ColumnFound::None;
            })) {
          k = end;
          continue;
        }
        fail("42607", "The aggregate \"" + t[k].text + "\" stands within the aggregate \"" + t[name].text +
                          "\": an aggregate's argument holds no aggregate");
      }
    }
  };

  // Walks the tokens [i, end) of a clause of the grouped query q. inner: the SELECTs of the subqueries
  // around the cursor there, innermost last; around: the one of them whose aggregates are q's; names:
  // q's result columns, which its ORDER BY may name.
  std::function<void(const Query&, const std::vector<Grouping>&, size_t, size_t, std::vector<size_t>&, size_t,
                     const std::set<std::string>*)>
      walk = [&](const Query& q, const std::vector<Grouping>& groups, size_t i, size_t end,
                 std::vector<size_t>& inner, size_t around, const std::set<std::string>* names) {
        while (i < end) {
          if (const size_t past = grouped(groups, i, end); past > i) {
            i = past;
            continue;
          }
          const Token& x = t[i];
          if (subquery(i)) {
            const size_t close = closing(i);
            // Subqueries nested deeper than any query written by hand are left as SQLite takes them.
            constexpr size_t kDeepest = 64;
            if (inner.size() >= kDeepest) {
              i = close + 1;
              continue;
            }
            const size_t itsAround = inner.empty() && aggregatesOnlyAround(i) ? i + 1 : around;
            // Each SELECT of a compound subquery; the names of its FROM lists are no columns.
            for (size_t select = i + 1; select < close && t[select].is("SELECT");) {
              const Query s = query(select);
              inner.push_back(select);
              const std::pair<size_t, size_t> clauses[] = {{s.list, s.listEnd}, {s.where, s.whereEnd},
                                                           {s.group, s.groupEnd}, {s.having, s.havingEnd},
                                                           {s.order, s.orderEnd}};
              for (const auto& [first, last] : clauses)
                if (first != 0) walk(q, groups, first, last, inner, itsAround, nullptr);
              inner.pop_back();
              select = s.end + 1;
              while (select < close && (t[select].is("ALL") || t[select].is("DISTINCT"))) ++select;
            }
            i = close + 1;
            continue;
          }
          if (x.isRegularName()) {
            if (const size_t close = aggregate(i)) {
              const bool ofQuery = !inner.empty() && inner.back() != around && aggregateOfQuery(q, i, close, inner);
              if (inner.empty() || ofQuery) refuseNested(q.select, i, close);
              if (inner.empty() || inner.back() == around || ofQuery) {
                i = close + 1;  // an aggregate of q: of all the rows of its group
                continue;
              }
            }
          }
          if (!x.isName() || (i > 0 && (t[i - 1].isSymbol(".") || operandEnded(t[i - 1]) || t[i - 1].is("AS")))) {
            ++i;
            continue;
          }
          const size_t last = chainEnd(i);
          if (at(last).isSymbol("(") || (last == i + 1 && x.kind == TokenKind::Word && isSqlKeyword(x.text))) {
            i = last;  // a function's name (its arguments are walked) or a keyword
            continue;
          }
          bool own = false;  // a column of a subquery's own FROM (a subquery without one has none)
          for (auto s = inner.rbegin(); s != inner.rend() && !own; ++s)
            own = query(*s).from != 0 && columnOf(*s, i, last) != ColumnFound::None;
          if (!own && !(names && last == i + 1 && names->count(x.text)) &&
              columnOf(q.select, i, last) == ColumnFound::Once) {
            std::string written;
            for (size_t k = i; k < last; ++k) written += t[k].raw.empty() ? t[k].text : t[k].raw;
            fail("42803", "The column \"" + written +
                              "\" is neither a grouping column of its query nor within an aggregate there");
          }
          i = last;
        }
      };

  // The columns a '*' (qualifier: of Q.*) of the SELECT at select stands for, by name; those of a table
  // whose columns cannot be told (a '*' or an unnamed expression of a derived table's list) are left out.
  const auto starColumns = [&](size_t select, const std::string* qualifier) {
    std::vector<std::string> columns;
    const std::vector<ScopeTable> tables = scopeTables(select);  // a copy: reading a view's scope adds to the map
    for (const ScopeTable& table : tables) {
      if (qualifier && sqlite3_stricmp(table.alias.c_str(), qualifier->c_str()) != 0) continue;
      if (!table.table.empty()) {
        for (const auto& row : catalog_.rows("SELECT name FROM pragma_table_info(?, 'main') ORDER BY cid", {table.table}))
          columns.push_back(row[0]);
      } else if (table.select < n && t[table.select].is("SELECT")) {
        const Query d = query(table.select);
        std::vector<std::string> names;
        for (const auto& [first, end] : items(d.list, d.listEnd)) {
          if (named(first, end) != end || (t[first].isName() && chainEnd(first) == end)) {
            names.push_back(t[end - 1].text);
          } else {
            names.clear();
            break;
          }
        }
        columns.insert(columns.end(), names.begin(), names.end());
      }
    }
    return columns;
  };

  for (size_t s = 0; s < n; ++s) {
    if (!t[s].is("SELECT")) continue;
    const Query q = query(s);
    // Grouped: by its clauses, or by an aggregate of its select list or HAVING (one of a subquery of
    // columns of this query's FROM included).
    bool isGrouped = q.group != 0 || q.having != 0;
    for (size_t i = q.list; !isGrouped && i < q.listEnd; ++i) {
      if (subquery(i)) {
        isGrouped = aggregatesOnlyAround(i);
        i = closing(i);
      } else if (aggregate(i)) {
        isGrouped = true;
      }
    }
    if (!isGrouped) continue;
    const bool aggregates = q.group != 0 || q.having == 0 || [&] {
      for (size_t i = q.list; i < q.listEnd; ++i) {
        if (subquery(i)) {
          if (aggregatesOnlyAround(i)) return true;
          i = closing(i);
        } else if (aggregate(i)) {
          return true;
        }
      }
      return false;
    }();
    const std::vector<Grouping> groups = groupings(q);
    std::vector<size_t> inner;
    walk(q, groups, q.list, q.listEnd, inner, std::string::npos, nullptr);
    for (const auto& [first, end] : items(q.list, q.listEnd)) {
      const bool qualified = end == first + 3 && t[first].isName() && t[first + 1].isSymbol(".");
      if (!t[end - 1].isSymbol("*") || (end != first + 1 && !qualified)) continue;
      for (const std::string& column : starColumns(q.select, qualified ? &t[first].text : nullptr)) {
        const bool byIt = std::any_of(groups.begin(), groups.end(), [&](const Grouping& g) {
          return g.keys.size() == 1 && g.keys[0] == "N" + column;
        });
        if (!byIt) {
          std::string written = qualified ? (t[first].raw.empty() ? t[first].text : t[first].raw) + ".*" : "*";
          fail("42803", "The column \"" + column + "\" that \"" + written +
                            "\" stands for is neither a grouping column of its query nor within an aggregate there");
        }
      }
    }
    if (q.having != 0) walk(q, groups, q.having, q.havingEnd, inner, std::string::npos, nullptr);
    if (q.order != 0 && !q.compound) {
      std::set<std::string> names;
      for (const auto& [first, end] : items(q.list, q.listEnd)) {
        if (named(first, end) != end)
          names.insert(t[end - 1].text);
        else if (t[first].isName() && chainEnd(first) == end)
          names.insert(t[end - 1].text);
      }
      walk(q, groups, q.order, q.orderEnd, inner, std::string::npos, &names);
    }
    // SQLite takes a HAVING only in a query that its GROUP BY or its select list makes one of aggregates.
    if (!aggregates)
      fail("42601", "A HAVING without a GROUP BY is not supported by the embedded ORX where the select list holds "
                    "no aggregate: write GROUP BY, or the condition in a WHERE around a query of aggregates");
  }
  // The FROM lists read here are read again once the statement is rewritten.
  scopes_.clear();
}

// The keyword DEFAULT as a value of an INSERT's VALUES rows or of an UPDATE's SET stands for its
// column's default: the value the column's definition keeps for a row that names none (in the stored
// form, see defaultValue), NULL when it has none. It becomes that expression before anything else reads
// the statement, so every path after it (normal forms, key checks, NOT NULL) treats it as that value.
// A table that does not exist is left to the translation, which names it.
void Translator::substituteDefaults() {
  const bool insert = tokens_.size() > 2 && tokens_[0].is("INSERT") && tokens_[1].is("INTO");
  const bool update = tokens_[0].is("UPDATE");
  if ((!insert && !update) ||
      std::none_of(tokens_.begin(), tokens_.end(), [](const Token& t) { return t.is("DEFAULT"); })) {
    return;
  }
  size_t i = insert ? 2 : 1;
  auto name = [&](size_t at) { return at < tokens_.size() && tokens_[at].isName(); };
  if (!name(i)) return;
  QualifiedName target;
  target.name = tokens_[i].text;
  target.schema = session_.currentSchema;
  if (tokens_[i + 1].isSymbol(".") && name(i + 2)) {
    target.schema = target.name;
    target.name = tokens_[i + 2].text;
    i += 2;
  }
  ++i;
  const auto rows = catalog_.rows("SELECT name, dflt_value FROM pragma_table_info(?, 'main') ORDER BY cid",
                                  {sqliteName(target.schema, target.name)});
  if (rows.empty()) return;
  // The column's default as an operand; NULL for no such column (the count of values is wrong then,
  // which the statement reports as it would without DEFAULT).
  auto defaultOf = [&](const std::string& column) {
    for (const auto& row : rows) {
      if (sqlite3_stricmp(row[0].c_str(), column.c_str()) == 0) {
        return " (" + (row[1].empty() ? std::string("NULL") : row[1]) + ")";
      }
    }
    return std::string(" (NULL)");
  };
  auto replace = [&](size_t at, const std::string& column) {
    Token t;
    t.kind = TokenKind::Internal;
    t.text = defaultOf(column);
    t.offset = tokens_[at].offset;
    t.raw = tokens_[at].raw;
    tokens_[at] = std::move(t);
  };
  auto ends = [&](size_t at) { return tokens_[at].kind == TokenKind::End || tokens_[at].isSymbol(";"); };
  // The ')' that closes the '(' at open, or the End.
  auto closing = [&](size_t open) {
    size_t at = open + 1;
    for (int depth = 0; !ends(at); ++at) {
      if (tokens_[at].isSymbol("(")) ++depth;
      else if (tokens_[at].isSymbol(")") && depth-- == 0) break;
    }
    return at;
  };
  // The items of the list in (open, close): their first tokens and the token after each.
  auto items = [&](size_t open, size_t close) {
    std::vector<std::pair<size_t, size_t>> list;
    size_t begin = open + 1;
    for (size_t at = open + 1, depth = 0; at <= close; ++at) {
      if (tokens_[at].isSymbol("(")) ++depth;
      else if (tokens_[at].isSymbol(")") && at != close) --depth;
      else if (at == close || (depth == 0 && tokens_[at].isSymbol(","))) {
        list.emplace_back(begin, at);
        begin = at + 1;
      }
    }
    return list;
  };
  // The names of a parenthesised column list at open; empty when it is none.
  auto columnNames = [&](size_t open, size_t& close) {
    std::vector<std::string> names;
    close = closing(open);
    if (ends(close)) return std::vector<std::string>();
    for (const auto& [b, e] : items(open, close)) {
      if (e != b + 1 || !tokens_[b].isName()) return std::vector<std::string>();
      names.push_back(tokens_[b].text);
    }
    return names;
  };
  auto isDefault = [&](size_t b, size_t e) { return e == b + 1 && tokens_[b].is("DEFAULT"); };
  if (insert) {
    std::vector<std::string> columns;
    if (tokens_[i].isSymbol("(") && name(i + 1) && !tokens_[i + 1].is("SELECT") && !tokens_[i + 1].is("VALUES") &&
        !tokens_[i + 1].is("WITH")) {
      size_t close = 0;
      columns = columnNames(i, close);
      if (columns.empty()) return;
      i = close + 1;
    } else {
      for (const auto& row : rows) columns.push_back(row[0]);
    }
    if (!tokens_[i].is("VALUES")) return;
    // Each row: a parenthesised list of values, or one value.
    for (++i; !ends(i);) {
      size_t end = i;
      for (int depth = 0; !ends(end) && !(depth == 0 && tokens_[end].isSymbol(",")); ++end) {
        if (tokens_[end].isSymbol("(")) ++depth;
        else if (tokens_[end].isSymbol(")")) --depth;
      }
      if (tokens_[i].isSymbol("(") && closing(i) + 1 == end) {
        size_t column = 0;
        for (const auto& [b, e] : items(i, end - 1)) {
          if (isDefault(b, e)) replace(b, column < columns.size() ? columns[column] : std::string());
          ++column;
        }
      } else if (isDefault(i, end)) {
        replace(i, columns.front());
      }
      i = ends(end) ? end : end + 1;
    }
    return;
  }
  // UPDATE name [AS] [alias] SET assignments
  if (tokens_[i].is("AS")) ++i;
  if (!tokens_[i].is("SET") && name(i)) ++i;
  if (!tokens_[i].is("SET")) return;
  for (++i; !ends(i) && !tokens_[i].is("WHERE") && !tokens_[i].is("WITH");) {
    std::vector<std::string> columns;
    if (tokens_[i].isSymbol("(")) {
      size_t close = 0;
      columns = columnNames(i, close);
      if (columns.empty()) return;
      i = close + 1;
    } else if (name(i)) {
      columns.push_back(tokens_[i++].text);
    } else {
      return;
    }
    if (!tokens_[i].isSymbol("=")) return;
    const size_t value = ++i;
    size_t end = value;
    for (int depth = 0; !ends(end) && !(depth == 0 && (tokens_[end].isSymbol(",") || tokens_[end].is("WHERE") ||
                                                         tokens_[end].is("WITH")));
         ++end) {
      if (tokens_[end].isSymbol("(")) ++depth;
      else if (tokens_[end].isSymbol(")")) --depth;
    }
    if (columns.size() == 1 && isDefault(value, end)) {
      replace(value, columns[0]);
    } else if (columns.size() > 1 && tokens_[value].isSymbol("(") && closing(value) + 1 == end) {
      size_t column = 0;
      for (const auto& [b, e] : items(value, end - 1)) {
        if (isDefault(b, e) && column < columns.size()) replace(b, columns[column]);
        ++column;
      }
    }
    i = tokens_[end].isSymbol(",") ? end + 1 : end;
  }
}

// INSERT writes CHAR and DECIMAL values in their stored form (normalForm) itself, so that a row is
// written once and a one-row INSERT needs no statement journal. Rows of VALUES get each value wrapped
// where it stands; rows of a query are numbered columns of a common table expression that the insert
// reads in normal form.
void Translator::translateInsert() {
  take();
  expect("INTO");
  QualifiedName name = takeQualifiedName();
  std::string sql = "INSERT INTO " + table(name);
  // The rows a query inserts are read as a query's: the model of a model table reaches a call by
  // reference (a GROUP BY of a score would carry it with every row otherwise), unless the table written
  // is the model table itself.
  storedLobs_ = true;
  loadNormalizedColumns(name);
  const std::string sqlTable = sqliteName(name.schema, name.name);
  auto rowidKey = rowidKeyOf(name);
  writtenTable_ = sqlTable;
  if (normalizedColumns_.empty() && rowidKey.empty()) {
    emitRest(sql);
    expectEnd();
    checkSyntax(sql);
    return add(sql);
  }
  std::vector<std::string> columns;
  std::string list;
  const Token& next = peek(1);
  if (peek().isSymbol("(") && next.isName() && !next.is("SELECT") && !next.is("VALUES") && !next.is("WITH")) {
    columns = columnList(false, &list);
    refuseRowidColumns(name, columns);
  } else {
    for (const auto& row : catalog_.rows("SELECT name FROM pragma_table_info(?, 'main') ORDER BY cid", {sqlTable})) {
      columns.push_back(row[0]);
      list += (list.empty() ? "" : ", ") + quoteIdentifier(row[0]);
    }
  }
  std::vector<const NormalizedColumn*> normalized(columns.size());
  NormalizedColumn key;
  if (!rowidKey.empty()) key.name = rowidKey[0][0];
  for (size_t i = 0; i < columns.size(); ++i) {
    for (const NormalizedColumn& c : normalizedColumns_) {
      if (sqlite3_stricmp(c.name.c_str(), columns[i].c_str()) == 0) normalized[i] = &c;
    }
    if (!key.name.empty() && sqlite3_stricmp(key.name.c_str(), columns[i].c_str()) == 0) {
      key.form = rowidKeyForm(key.name, normalized[i]);
      if (normalized[i]) key.type = normalized[i]->type;
      normalized[i] = &key;
    }
  }
  if (!key.name.empty() && key.form.empty() && rowidKey[0][1] == "1") {
    fail("23502", "The INSERT gives no value for the key column " + key.name + ", which cannot be null");
  }
  sql += " (" + list + ")";
  size_t start = pos_;
  int parameters = result_.parameterCount;
  std::string rows;
  if (emitNormalizedRows(normalized, rows)) {
    sql += rows;
  } else {
    pos_ = start;
    result_.parameterCount = parameters;
    result_.markerPadding.clear();
    result_.markerNumber.clear();
    result_.markerLongest.clear();
    result_.markerDatetime.clear();
    std::string query, names, values;
    emitRest(query);
    for (size_t i = 0; i < normalized.size(); ++i) {
      std::string source = quoteIdentifier(std::to_string(i + 1));
      names += (i ? ", " : "") + source;
      values += (i ? ", " : "") +
                (normalized[i] ? inNormalForm(normalized[i]->form, notBinary(*normalized[i], source, "")) : source);
    }
    // No SQLite name of an ORX object holds two dots in a row: the name cannot hide a table.
    sql = "WITH \"ORX..ROWS\" (" + names + ") AS (" + query + " ) " + sql + " SELECT " + values +
          " FROM \"ORX..ROWS\"";
  }
  expectEnd();
  checkSyntax(sql);
  add(sql);
}

// A value written to a column with a normal form (a character, graphic, numeric or datetime column),
// which takes no binary string: SQLite would store the bytes a BLOB, an x'..' constant or a value bound
// as binary gives, whatever expression made them, as they are. The value checked as it is written
// (42821); shown names it in the message, empty for a column of a query's rows.
std::string Translator::notBinary(const NormalizedColumn& column, const std::string& value, const std::string& shown) {
  if (column.type.empty()) return value;
  return "ORX_NOT_BINARY(" + value + ", " +
         quoteLiteral("42821: The binary string " + (shown.empty() ? std::string() : shown + " ") +
                      "cannot be assigned to the column " + column.name + " of type " + column.type) +
         ")";
}

namespace {

// Whether a value written is plainly no binary string: a number, a text, NULL.
bool plainlyNoBinary(const std::vector<Token>& value) {
  const size_t at = value.size() == 2 && (value[0].isSymbol("-") || value[0].isSymbol("+")) ? 1 : 0;
  if (value.size() != at + 1) return false;
  const Token& t = value[at];
  return t.kind == TokenKind::Number || (at == 0 && (t.kind == TokenKind::String || t.is("NULL")));
}

// A value's tokens as a message shows them.
std::string shownValue(const std::vector<Token>& value) {
  std::string text;
  for (const Token& t : value) {
    if (t.unseen) continue;
    if (!text.empty()) text += ' ';
    text += t.kind == TokenKind::String ? "'" + t.text + "'" : t.raw.empty() ? t.text : t.raw;
  }
  return "\"" + (text.size() > 64 ? text.substr(0, 64) + "..." : text) + "\"";
}

}  // namespace

// VALUES (a, b), (c, d) with each value in its column's form; false when a row is no parenthesised list.
// A marker alone for a CHAR column stays a marker that the binder pads (markerPadding): a call per value
// written would cost an allocation and a release per row of a parameter array. A marker alone for a
// numeric column stays a marker too: the binder reads text bound to it as a number (markerNumber).
bool Translator::emitNormalizedRows(const std::vector<const NormalizedColumn*>& columns, std::string& out) {
  if (!accept("VALUES")) return false;
  out += " VALUES";
  do {
    if (!acceptSymbol("(")) return false;
    for (size_t column = 0;; ++column) {
      std::vector<Token> value;
      for (int depth = 0; depth > 0 || !(peek().isSymbol(",") || peek().isSymbol(")"));) {
        const Token& t = peek();
        if (t.kind == TokenKind::End || t.isSymbol(";")) unexpected(t);
        if (t.isSymbol("(")) ++depth;
        if (t.isSymbol(")")) --depth;
        value.push_back(take());
      }
      if (value.empty()) unexpected(peek());
      const NormalizedColumn* target = column < columns.size() ? columns[column] : nullptr;
      const bool marker = value.size() == 1 && value[0].kind == TokenKind::Parameter;
      bool padded = target && marker && (target->padding > 0 || target->number || target->text);
      if (padded && (target->padding > 0 || target->text)) {
        result_.markerPadding.resize(static_cast<size_t>(result_.parameterCount) + 1);
        result_.markerPadding.back() = target->text ? kMarkerText : target->padding;
      }
      if (padded && target->number) {
        result_.markerNumber.resize(static_cast<size_t>(result_.parameterCount) + 1);
        result_.markerNumber.back() = target->number;
      }
      // A DECIMAL constant for a column not numeric goes in as its text with its scale; a numeric
      // column reads the constant's digits itself.
      std::optional<std::string> exact;
      if (!(target && (target->number || isDecimalForm(target->form)))) exact = exactDecimalConstant(value);
      // A marker the binder converts for its column refuses a binary string there.
      const bool checked = padded || plainlyNoBinary(value);
      const std::string shown = target && !checked ? shownValue(value) : std::string();
      std::string text = exact ? *exact : emitTokens(std::move(value), peek().offset);
      // A marker for a VARCHAR column takes the column's form too, which refuses text that is no UTF-8
      // and cuts the blanks beyond the column's length.
      if (target && (!padded || target->text)) text = inNormalForm(target->form, checked ? text : notBinary(*target, text, shown));
      out += (column == 0 ? " (" : ", ") + text;
      if (acceptSymbol(")")) break;
      take();
    }
    out += " )";
  } while (acceptSymbol(",") && (out += ",", true));
  return true;
}

// A table made by an earlier release may hold its integer key as SQLite's row id, which SQLite makes up
// for a row that gives none or NULL: INSERT and UPDATE refuse such a value themselves, as the key
// column's NOT NULL refuses it in a table made since. A table made outside the dialect keeps SQLite's
// rules. The key column's name and whether it has no default, or no row.
std::vector<std::vector<std::string>> Translator::rowidKeyOf(const QualifiedName& name) {
  return catalog_.rows(
      "SELECT p.name, p.dflt_value IS NULL FROM pragma_table_info(?1, 'main') p WHERE p.pk = 1 AND upper(p.type) = "
      "'INTEGER' AND (SELECT count(*) FROM pragma_table_info(?1, 'main') WHERE pk > 0) = 1 AND "
      "(SELECT wr FROM pragma_table_list WHERE schema = 'main' AND name = ?1) = 0 AND EXISTS (SELECT 1 FROM "
      "main.\"SYSORX.COLUMNS\" m WHERE m.TABSCHEMA = ?2 AND m.TABNAME = ?3 AND m.COLNAME = p.name)",
      {sqliteName(name.schema, name.name), name.schema, name.name});
}

// The form of a value for such a row-id key: its column's normal form (column, when it has one), and
// 23502 for NULL.
std::string Translator::rowidKeyForm(const std::string& key, const NormalizedColumn* column) {
  return "COALESCE(" + (column ? column->form : std::string("%")) + ", ORX_RAISE(" +
         quoteLiteral("23502: the key column " + key + " cannot be null") + "))";
}

// UPDATE writes a value for a numeric column in its stored form itself, as INSERT does: left to the
// column, SQLite would first make a double of a number with a fraction or beyond 64 bits (and keep a
// double it cannot make an integer of), before the normalizing trigger sees it. Other columns keep the
// trigger; a DECIMAL constant given to one is written as its text with its scale. A row of values assigned at once (SET (A, B) = (1, 2)) is written value by value, and so is
// a query's row (SET (A, B) = (SELECT ...)).
void Translator::translateUpdate() {
  take();
  std::string sql = "UPDATE";
  const size_t target = pos_;
  QualifiedName name = emitTarget(sql, true);
  const std::string targetText = sql.substr(std::string("UPDATE").size());
  // The values assigned, each with its column, for the statement's second way (Translation::UpdateAgain);
  // a row of values that is not split into its items has none.
  std::vector<std::string> againValues, againColumns;
  bool again = true;
  // The name the statement knows the table by: its correlation name, after the table's name.
  const size_t nameEnd = target + (name.qualified ? 3 : 1);
  updated_ = UpdatedTable{name, pos_ > nameEnd ? tokens_[pos_ - 1].text : std::string()};
  loadNormalizedColumns(name);
  NormalizedColumn key;
  if (auto rowidKey = rowidKeyOf(name); !rowidKey.empty()) key.name = rowidKey[0][0];
  // A DECIMAL column too: SQLite would make a double's text of 15 digits for it before the trigger.
  // A character column too: SQLite would make a double a text of 15 digits for it.
  const auto writesItself = [](const NormalizedColumn& c) {
    return c.number || isDecimalForm(c.form) || c.text || isPaddedForm(c.form);
  };
  // The column's form, when it writes its values itself (null: the trigger does).
  auto targetOf = [&](const std::string& column) {
    const NormalizedColumn* target = nullptr;
    for (const NormalizedColumn& c : normalizedColumns_) {
      if (writesItself(c) && sqlite3_stricmp(c.name.c_str(), column.c_str()) == 0) target = &c;
    }
    if (!key.name.empty() && sqlite3_stricmp(key.name.c_str(), column.c_str()) == 0) {
      key.form = rowidKeyForm(key.name, target);
      key.type = target ? target->type : std::string();
      target = &key;
    }
    return target;
  };
  // The column with a normal form of that name, which takes no binary string (null: none).
  auto typedColumn = [&](const std::string& column) {
    const NormalizedColumn* typed = nullptr;
    for (const NormalizedColumn& c : normalizedColumns_) {
      if (sqlite3_stricmp(c.name.c_str(), column.c_str()) == 0) typed = &c;
    }
    return typed;
  };
  // The value for column in its stored form: value's tokens, up to endOffset.
  auto assigned = [&](const std::string& column, std::vector<Token> value, size_t endOffset) {
    const NormalizedColumn* target = targetOf(column);
    // A marker alone stays a marker the binder converts (markerNumber), as in an INSERT's VALUES.
    const bool marker =
        target && target != &key && target->number && value.size() == 1 && value[0].kind == TokenKind::Parameter;
    if (marker) {
      result_.markerNumber.resize(static_cast<size_t>(result_.parameterCount) + 1);
      result_.markerNumber.back() = target->number;
    }
    // A marker alone for a character column: the binder refuses a binary string for it and makes a
    // double (a REAL) the text it is shown as, before the column's form pads it.
    if (target && target != &key && (target->text || isPaddedForm(target->form)) && value.size() == 1 &&
        value[0].kind == TokenKind::Parameter) {
      result_.markerPadding.resize(std::max(result_.markerPadding.size(), static_cast<size_t>(result_.parameterCount) + 1));
      result_.markerPadding[static_cast<size_t>(result_.parameterCount)] = kMarkerText;
    }
    // A name of the row id outside a subquery names a column of the table being updated, the only one
    // in reach: SQLite would write the row id itself where the table has no column of that name.
    std::vector<bool> opensQuery;
    for (size_t i = 0; i < value.size(); ++i) {
      const Token& t = value[i];
      if (t.isSymbol("(")) {
        const bool query = i + 1 < value.size() && (value[i + 1].is("SELECT") || value[i + 1].is("VALUES") || value[i + 1].is("WITH"));
        opensQuery.push_back(query || (!opensQuery.empty() && opensQuery.back()));
      } else if (t.isSymbol(")")) {
        if (!opensQuery.empty()) opensQuery.pop_back();
      } else if ((opensQuery.empty() || !opensQuery.back()) && t.isName() && isRowidWord(t.text) &&
                 !(i + 1 < value.size() && value[i + 1].isSymbol("(")) && !hasColumnNamed(name, t.text)) {
        fail("42703", "\"" + t.text + "\" is not a column of \"" + name.name + "\"");
      }
    }
    // A DECIMAL constant for a column not numeric, as in an INSERT's VALUES.
    std::optional<std::string> exact;
    if (!target || target->text || isPaddedForm(target->form)) exact = exactDecimalConstant(value);
    // A binary string is refused as it is written; a marker alone for a numeric or character column is
    // refused one by the binder.
    const NormalizedColumn* typed = typedColumn(column);
    const bool bound = target && target != &key && value.size() == 1 && value[0].kind == TokenKind::Parameter &&
                       (target->number || target->text || isPaddedForm(target->form));
    const bool checked = !typed || bound || plainlyNoBinary(value);
    const std::string shown = checked ? std::string() : shownValue(value);
    std::string text = exact ? *exact : emitTokens(std::move(value), endOffset);
    if (!checked) text = notBinary(*typed, text, shown);
    return target && !marker ? inNormalForm(target->form, text) : text;
  };
  // A subquery of a SET value may read the table being updated (by its name, a view over it, a
  // common table expression): SQLite updates row by row, and a later row's subquery would see the values
  // written to earlier rows. With a FROM list of its own, SQLite computes the new values of every row
  // (with the row ids) into a temporary table before it writes the first one, so each value comes from
  // the table as it was before the statement. The one row FROM adds joins nothing and names no column a
  // table can have. Without a subquery each row's values come from that row alone: no FROM, no copy.
  bool readsRows = false;
  if (peek().is("SET")) {
    take();
    sql += " SET";
    do {
      std::vector<std::string> columns;
      std::string list;
      const bool row = peek().isSymbol("(");
      if (row) {
        columns = columnList(false, &list);
      } else {
        columns.push_back(takeName("column"));
      }
      refuseRowidColumns(name, columns);
      expectSymbol("=");
      std::vector<Token> value;
      for (int depth = 0; depth > 0 || !(peek().isSymbol(",") || peek().is("WHERE") || peek().is("WITH"));) {
        const Token& t = peek();
        if (t.kind == TokenKind::End || t.isSymbol(";")) break;
        if (t.isSymbol("(")) ++depth;
        if (t.isSymbol(")")) --depth;
        value.push_back(take());
      }
      if (value.empty()) unexpected(peek());
      for (const Token& t : value) readsRows = readsRows || t.is("SELECT");
      const size_t endOffset = peek().offset;
      if (!row) {
        againValues.push_back(assigned(columns[0], std::move(value), endOffset));
        againColumns.push_back(columns[0]);
        sql += " " + quoteIdentifier(columns[0]) + " = " + againValues.back();
        continue;
      }
      // A row of values, each for its column; a query's row is left to the trigger.
      std::vector<std::vector<Token>> items(1);
      bool split = value.front().isSymbol("(") && value.back().isSymbol(")") &&
                   !(value.size() > 1 && (value[1].is("SELECT") || value[1].is("WITH") || value[1].is("VALUES")));
      for (size_t i = 1, depth = 0; split && i + 1 < value.size(); ++i) {
        if (value[i].isSymbol("(")) ++depth;
        if (value[i].isSymbol(")")) {
          if (depth == 0) split = false;  // the first bracket closes before the last: (a) + (b)
          else --depth;
        }
        if (depth == 0 && value[i].isSymbol(",")) {
          items.emplace_back();
        } else {
          items.back().push_back(value[i]);
        }
      }
      split = split && items.size() == columns.size();
      for (const auto& item : items) split = split && !item.empty();
      // A query's row: its columns named as a common table expression inside the subquery (which may
      // name the updated row's columns), each brought to its column's form, as INSERT ... SELECT does.
      bool query = !split && value.size() > 2 && value.front().isSymbol("(") && value.back().isSymbol(")") &&
                   (value[1].is("SELECT") || value[1].is("WITH") || value[1].is("VALUES"));
      for (size_t i = 1, depth = 0; query && i + 1 < value.size(); ++i) {
        if (value[i].isSymbol("(")) ++depth;
        if (value[i].isSymbol(")") && depth-- == 0) query = false;  // (SELECT ...) + (SELECT ...)
      }
      if (query) {
        const size_t close = value.back().offset;
        std::string names, values;
        for (size_t i = 0; i < columns.size(); ++i) {
          const std::string source = quoteIdentifier(std::to_string(i + 1));
          const NormalizedColumn* target = targetOf(columns[i]);
          const NormalizedColumn* typed = typedColumn(columns[i]);
          const std::string value = typed ? notBinary(*typed, source, "") : source;
          names += (i ? ", " : "") + source;
          values += (i ? ", " : "") + (target ? inNormalForm(target->form, value) : value);
        }
        std::string text = emitTokens(std::vector<Token>(value.begin() + 1, value.end() - 1), close);
        // The row of more than one row of the query is an error, as a scalar subquery's is.
        sql += " (" + list + ") = ( WITH \"ORX..ROW\" (" + names + ") AS (" + text + " ) SELECT " + values +
               " FROM ( SELECT * FROM \"ORX..ROW\" LIMIT 2 ) AS \"ORX..ROW\" GROUP BY NULL HAVING ORX_SCALAR_ROWS ( "
               "COUNT ( * ) ) )";
        again = false;
        continue;
      }
      if (!split) {
        sql += " (" + list + ") = " + emitTokens(std::move(value), endOffset);
        again = false;
        continue;
      }
      sql += " (" + list + ") = (";
      for (size_t i = 0; i < items.size(); ++i) {
        size_t end = i + 1 < items.size() ? items[i + 1].front().offset : value.back().offset;
        againValues.push_back(assigned(columns[i], std::move(items[i]), end));
        againColumns.push_back(columns[i]);
        sql += (i ? ", " : "") + againValues.back();
      }
      sql += " )";
    } while (acceptSymbol(",") && (sql += ",", true));
  }
  if (readsRows) sql += " FROM ( SELECT 1 AS \"ORX..BEFORE\" ) AS \"ORX..BEFORE\"";
  const size_t restStart = sql.size();
  emitRest(sql);
  expectEnd();
  checkSyntax(sql);
  add(sql);
  // The second way: the same values and conditions read as a query, its markers in the same order.
  if (!again || againValues.empty()) return;
  Translation::UpdateAgain& redo = result_.updateAgain;
  for (const std::string& value : againValues) redo.values += ", " + value;
  redo.from = " FROM" + targetText + sql.substr(restStart);
  redo.table = table(name);
  redo.tableName = sqliteName(name.schema, name.name);
  redo.columns = againColumns;
  for (const std::string& column : againColumns) {
    const bool byTrigger = std::any_of(normalizedColumns_.begin(), normalizedColumns_.end(), [&](const NormalizedColumn& c) {
      return !c.text && sqlite3_stricmp(c.name.c_str(), column.c_str()) == 0;
    });
    const bool listed = std::any_of(redo.normalized.begin(), redo.normalized.end(), [&](const std::string& c) {
      return sqlite3_stricmp(c.c_str(), column.c_str()) == 0;
    });
    if (byTrigger && !listed) redo.normalized.push_back(column);
  }
}

void Translator::translateDelete() {
  take();
  expect("FROM");
  std::string sql = "DELETE FROM";
  emitTarget(sql, true);
  emitRest(sql);
  expectEnd();
  checkSyntax(sql);
  add(sql);
}

void Translator::translateSet() {
  take();
  accept("CURRENT");
  if (accept("DEGREE")) {
    acceptSymbol("=");
    if (peek().kind != TokenKind::String && !peek().isName()) unexpected(peek());
    take();
    expectEnd();
    noOperation();  // one engine thread per statement: the degree has no effect
    return;
  }
  if (!accept("SCHEMA") && !accept("SQLID")) unexpected(peek());
  acceptSymbol("=");
  const Token& value = peek();
  if (value.kind != TokenKind::String && !value.isName()) unexpected(value);
  std::string schema = take().text;
  expectEnd();
  if (schema.empty()) fail("42602", "Invalid schema name \"" + schema + "\"");
  result_.newCurrentSchema = schema;
  noOperation();
}

QualifiedName Translator::emitTarget(std::string& out, bool allowAlias) {
  QualifiedName name = takeQualifiedName();
  out += " " + table(name);
  if (!allowAlias) return name;
  if (accept("AS") || peek().kind == TokenKind::Delimited ||
      (peek().kind == TokenKind::Word && !isSqlKeyword(peek().text) && !endsTableReference(peek()))) {
    out += " AS " + quoteIdentifier(takeName("alias"));
  } else if (sqliteName(name.schema, name.name) != name.name) {
    out += " AS " + quoteIdentifier(name.name);
  }
  return name;
}

Translator::TableShape Translator::emitTableRef(std::string& out) {
  const size_t start = out.size(), at = pos_;
  QualifiedName name = emitTarget(out, true);
  // A view keeps its text: it is planned afresh whenever it is used, whatever the tables hold by then.
  if (tokens_.front().is("CREATE")) return TableShape::Other;
  if (storedLobs_ && emitModelView(out, start, at)) return TableShape::Other;
  return tableShape(sqliteName(name.schema, name.name));
}

namespace {
// Where the alias that follows a derived table's ')' at at ends in the output (" AS \"X\"" or
// " \"X\""): every name is written as a quoted identifier.
size_t aliasEnd(const std::string& out, size_t at) {
  size_t i = at;
  if (out.compare(i, 4, " AS ") == 0) i += 3;
  if (out.compare(i, 2, " \"") != 0) return at;
  for (i += 2; i < out.size(); ++i) {
    if (out[i] != '"') continue;
    if (i + 1 < out.size() && out[i + 1] == '"') {
      ++i;
      continue;
    }
    return i + 1;
  }
  return at;
}

// Rows up to which a table counts as small. As the outer side of a join without an index, a small
// table has the other table read once per row of its own that the query keeps; as the inner side it
// costs a visit of its few rows per row of the other. Either costs less than an automatic index, probed
// for every row of the other table and carrying the large values as key columns.
constexpr int kSmallTableRows = 4;
}  // namespace

// What the plan of a join needs to know of a table of the FROM list, binary values of largeValueBytes
// or more counting as large. Lengths are read from the row headers: no large value is read to decide.
Translator::TableShape Translator::tableShape(const std::string& table, long largeValueBytes) const {
  auto kind = catalog_.rows("SELECT type = 'table', EXISTS (SELECT 1 FROM main.sqlite_master WHERE type = 'index' "
                            "AND tbl_name = ?1) FROM main.sqlite_master WHERE name = ?1 AND type IN ('table', 'view')",
                            {table});
  if (kind.empty() || kind[0][0] != "1") return TableShape::Other;
  if (kind[0][1] == "1") return TableShape::Indexed;
  auto columns = catalog_.rows("SELECT name FROM pragma_table_info(?1, 'main') WHERE upper(type) = 'BLOB'", {table});
  if (columns.empty()) return TableShape::Plain;
  std::string lengths = "0";
  for (const auto& column : columns) lengths += ", length(" + quoteIdentifier(column[0]) + ")";
  auto found = catalog_.rows(("SELECT count(*), max(n) FROM (SELECT max(" + lengths + ") AS n FROM main." +
                              quoteIdentifier(table) + " LIMIT " + std::to_string(kSmallTableRows + 1) + ")")
                                 .c_str(),
                             {});
  bool small = !found.empty() && !found[0][1].empty() && std::stol(found[0][0]) <= kSmallTableRows &&
               std::stol(found[0][1]) >= largeValueBytes;
  return small ? TableShape::SmallWithLargeValues : TableShape::Plain;
}

// A table without an index that a query joins on a compared column gets an automatic index from SQLite,
// one that covers every column the query reads of the table: a large object then becomes part of the
// key, read whole to compare each probe and again for its value, once per row of the other side. When
// a small table without indexes that holds large binary values (a model table) is joined with one
// other table, neither gets an automatic index (NOT INDEXED, written after each that has no index of
// its own): the few rows of the small table are scanned, or it becomes the outer side of the join and
// its values are read from the table itself, and the other table is scanned or read through its own
// indexes, never copied into an automatic index of its own. A list with a derived table, a view or more
// tables is planned by SQLite alone (it might materialize them). Only the plan changes, never the rows.
//
// A derived table whose rows come from routine calls (row documents built step by step, a model applied
// to them) joined by a comma or an inner join with a model table is another matter: SQLite would put the
// model table outside and write every row of the derived table into a temporary table first, each large
// value copied twice and handed on as a value made elsewhere. Joined as a CROSS JOIN, the derived table
// becomes the outer loop, its rows streamed one at a time as a co-routine, and the model table (small
// and read as it stands, or read through its own index) the inner one. Each routine still runs once per
// row of the derived table: the table stays apart from the query around it.
void Translator::hintFromList(std::string& out, const std::vector<FromItem>& items, bool bareStar) const {
  if (items.size() != 2) return;
  const auto modelTable = [](const FromItem& item) {
    return item.shape == TableShape::SmallWithLargeValues || item.shape == TableShape::Indexed;
  };
  const char* const noIndex = " NOT INDEXED";
  const FromItem& second = items[1];
  if (items[0].callsRoutines && second.joinAt != std::string::npos && modelTable(second)) {
    if (second.shape != TableShape::Indexed) out.insert(second.end, noIndex);
    out.replace(second.joinAt, second.joinLength, " CROSS JOIN");
    return;
  }
  // The model table written first: the two change places, unless a bare * takes the columns in the
  // order of the list.
  if (second.callsRoutines && second.joinAt != std::string::npos && modelTable(items[0]) && !bareStar) {
    const size_t derivedStart = second.joinAt + second.joinLength, derivedEnd = aliasEnd(out, second.end);
    std::string swapped = out.substr(derivedStart, derivedEnd - derivedStart) + " CROSS JOIN" +
                          out.substr(items[0].start, second.joinAt - items[0].start);
    if (items[0].shape != TableShape::Indexed) swapped += noIndex;
    out.replace(items[0].start, derivedEnd - items[0].start, swapped);
    return;
  }
  bool small = false;
  for (const FromItem& item : items) {
    if (item.shape == TableShape::Other) return;
    small = small || item.shape == TableShape::SmallWithLargeValues;
  }
  if (!small) return;
  for (auto item = items.rbegin(); item != items.rend(); ++item)
    if (item->shape != TableShape::Indexed) out.insert(item->end, " NOT INDEXED");
}

// Whether the derived table whose body lies between the parentheses at tokens open and close may merge
// into the query around it (the SELECT at token enclosing) without changing how often its routines
// run: its body is one plain SELECT (no compound, grouping, DISTINCT, ordering or limit, no *), and the
// query around it reads it alone (no other table, join, condition, grouping or limit), names each of
// its columns at most once and holds no subquery, no expression that evaluates its operands only in
// some cases (CASE, AND, OR, COALESCE and the like) and no *. Each routine then still runs once per row of the
// derived table, and SQLite hands its result on where a co-routine would copy it out for every row.
// Anything else is kept apart: the test errs on the side of keeping. So is every derived table of a
// view, whose query may in turn be merged into each query that names it.
bool Translator::mergesIntoEnclosing(size_t open, size_t close, size_t enclosing) const {
  if (tokens_.front().is("CREATE") || enclosing == std::string::npos || close >= tokens_.size() ||
      !tokens_[open + 1].is("SELECT"))
    return false;
  static const char* const kBodyWords[] = {"UNION", "INTERSECT", "EXCEPT", "GROUP", "HAVING", "DISTINCT", "ORDER",
                                           "LIMIT", "FETCH", "OFFSET", "WINDOW", "VALUES"};
  static const char* const kAroundWords[] = {"SELECT", "WHERE", "GROUP",  "HAVING", "JOIN",   "ON",     "USING", "CASE",
                                             "AND",   "OR",     "COALESCE", "IFNULL", "NULLIF", "IIF",   "VALUE",
                                             "LIMIT", "FETCH",  "OFFSET", "UNION",  "INTERSECT", "EXCEPT", "OVER",
                                             "WINDOW", "FILTER", "BETWEEN"};
  const auto oneOf = [](const Token& t, const auto& words) {
    for (const char* word : words)
      if (t.is(word)) return true;
    return false;
  };
  // The names of the body's columns: the last token of each item of its select list, when a name.
  std::vector<std::string> names;
  int depth = 0;
  bool inList = true;
  for (size_t i = open + 2; i < close; ++i) {
    const Token& t = tokens_[i];
    if (t.isSymbol("(")) ++depth;
    if (t.isSymbol(")")) --depth;
    if (depth != 0) continue;
    if (oneOf(t, kBodyWords) || (inList && t.isSymbol("*"))) return false;
    if (inList && (t.isSymbol(",") || t.is("FROM"))) {
      const Token& last = tokens_[i - 1];
      if (last.isName() && !(last.kind == TokenKind::Word && isSqlKeyword(last.text))) names.push_back(last.text);
    }
    if (t.is("FROM")) inList = false;
  }
  // The query around it, up to its end: FROM, then this table and its alias, then nothing more.
  depth = 0;
  size_t i = enclosing + 1;
  std::vector<int> uses(names.size(), 0);
  bool afterFrom = false;
  for (;; ++i) {
    if (i == open) {
      i = close + 1;
      if (tokens_[i].is("AS")) ++i;
      if (tokens_[i].isName()) ++i;
      const Token& after = tokens_[i];
      return depth == 0 && (after.kind == TokenKind::End || after.isSymbol(";") || after.isSymbol(")")) &&
             tokens_[open - 1].is("FROM");
    }
    const Token& t = tokens_[i];
    if (t.kind == TokenKind::End || (depth == 0 && (t.isSymbol(")") || t.isSymbol(";")))) return false;
    if (t.isSymbol("(")) ++depth;
    if (t.isSymbol(")")) --depth;
    if (oneOf(t, kAroundWords) || t.isSymbol("*") || (depth == 0 && t.isSymbol(",") && afterFrom)) return false;
    if (t.is("FROM") && depth == 0) afterFrom = true;  // from here on only this table may follow
    if (!t.isName() || tokens_[i - 1].is("AS") || tokens_[i + 1].isSymbol("(")) continue;
    for (size_t n = 0; n < names.size(); ++n)
      if (names[n] == t.text && ++uses[n] > 1) return false;
  }
}

// What keeps a query apart from the query around it, so that SQLite neither merges it there nor moves
// conditions into it: an OFFSET (after a LIMIT of its own when it has none). Its rows still stream.
const char* Translator::keptApart(bool limit) { return limit ? " OFFSET 0" : " LIMIT -1 OFFSET 0"; }

// Emits the rest of a query or DML statement up to its end (';' or End).
// SQLite leaves out the ORDER BY of a query it knows gives one row at most (an equality on a primary or
// unique key), and a key that is the same for all rows of a join (a column of such a table): such keys
// are never computed, and their errors (22012, 22003) not raised, where two rows raise them. A key SQLite
// can never take for sorted, a function of no arguments that may give another value on each call
// (ORX_SORTED, always NULL, so that the order stays that of the keys before it), has it sort, and so
// compute every key; a query of one table is read after the one row of ORX_ONE_ROW (which has no column
// a '*' shows), since SQLite's look-up of one row by its key in a query of one table decides the order
// before any key is seen. Only a list with a key that is computed gets them: an order of columns and
// positions only still reads an index in its order. Not in a window's ORDER BY, nor a compound's, whose
// keys are its columns.
void Translator::findSortListEnds() {
  sortListEnds_.clear();
  sortFroms_.clear();
  // A key that is a column, named with its table or not, or a position, with its direction.
  const auto plain = [&](size_t b, size_t e) {
    if (e > b + 1 && tokens_[e - 2].is("NULLS") && (tokens_[e - 1].is("FIRST") || tokens_[e - 1].is("LAST"))) e -= 2;
    if (e > b && (tokens_[e - 1].is("ASC") || tokens_[e - 1].is("DESC"))) --e;
    if (e == b + 1 && tokens_[b].kind == TokenKind::Number) return true;
    if (e <= b || !tokens_[b].isName()) return false;
    size_t i = b + 1;
    while (i + 1 < e && tokens_[i].isSymbol(".") && tokens_[i + 1].isName()) i += 2;
    return i == e;
  };
  struct Open {
    bool window = false;
    bool compound = false;
    size_t from = SIZE_MAX;  // the level's first FROM
  };
  // The text written for a derived table's column names or around VALUES rows opens and closes a query
  // as brackets do ("WITH X (A) AS (" ... " ) SELECT * FROM X").
  const auto opens = [](const Token& t) { return t.isSymbol("(") || t.bracket > 0; };
  const auto closes = [](const Token& t) { return t.isSymbol(")") || t.bracket < 0; };
  std::vector<Open> open(1);
  for (size_t i = 0; i + 1 < tokens_.size() && tokens_[i].kind != TokenKind::End; ++i) {
    const Token& t = tokens_[i];
    if (opens(t)) {
      open.push_back({i > 0 && (tokens_[i - 1].is("OVER") || tokens_[i - 1].is("GROUP")), false, SIZE_MAX});
      continue;
    }
    if (closes(t)) {
      if (open.size() > 1) open.pop_back();
      continue;
    }
    if (isSetOperator(t)) open.back().compound = true;
    if (t.is("FROM") && open.back().from == SIZE_MAX) open.back().from = i;
    if (!t.is("ORDER") || !tokens_[i + 1].is("BY") || open.back().window) continue;
    // An integer key names a column of the result by its position; one beyond any position the store
    // reads as one (from 2^31 up) it would take for a constant and leave the rows unsorted.
    for (size_t k = i + 2, level = 0, key = 1; k < tokens_.size() && tokens_[k].kind != TokenKind::End; ++k) {
      const Token& u = tokens_[k];
      // A parameter marker alone as a key, in brackets or not, has no type to sort by: SQLite would sort
      // by the one value bound, which orders nothing.
      if (level == 0 && (tokens_[k - 1].is("BY") || tokens_[k - 1].isSymbol(","))) {
        size_t b = k, brackets = 0;
        while (b < tokens_.size() && tokens_[b].isSymbol("(")) ++b, ++brackets;
        size_t e = b + 1;
        bool marker = b < tokens_.size() && tokens_[b].kind == TokenKind::Parameter;
        for (size_t m = 0; marker && m < brackets; ++m, ++e) marker = e < tokens_.size() && tokens_[e].isSymbol(")");
        if (marker && e < tokens_.size()) {
          const Token& after = tokens_[e];
          if (after.kind == TokenKind::End || after.isSymbol(",") || closes(after) || after.isSymbol(";") ||
              after.is("ASC") || after.is("DESC") || after.is("FETCH") || after.is("LIMIT") || after.is("OFFSET") ||
              after.is("FOR") || after.is("OPTIMIZE") || after.is("WITH") || after.is("NULLS") || isSetOperator(after)) {
            fail("42610", "The ORDER BY key " + std::to_string(key) + " cannot be a parameter marker alone");
          }
        }
      }
      if (opens(u)) ++level;
      if (closes(u) && level-- == 0) break;
      if (level > 0) continue;
      if (u.isSymbol(",")) ++key;
      const bool first = tokens_[k - 1].is("BY") || tokens_[k - 1].isSymbol(",");
      const Token& next = tokens_[k + 1];
      const bool alone = next.kind == TokenKind::End || next.isSymbol(",") || closes(next) || next.isSymbol(";") ||
                         next.is("ASC") || next.is("DESC") || next.is("FETCH") || next.is("LIMIT") ||
                         next.is("OFFSET") || next.is("FOR") || next.is("OPTIMIZE") || next.is("WITH") || isSetOperator(next);
      if (first && alone && u.kind == TokenKind::Number && !u.text.empty() &&
          u.text.find_first_not_of("0123456789") == std::string::npos &&
          (u.text.size() > 10 || std::stoll(u.text) > 2147483647)) {
        fail("42805", "The integer of ORDER BY key " + std::to_string(key) + " (" + u.text.substr(0, 40) +
                          ") names no column of the result");
      }
    }
    if (open.back().compound) continue;
    bool computed = false;
    size_t item = i + 2, depth = 0, j = i + 2;
    for (; j < tokens_.size(); ++j) {
      const Token& u = tokens_[j];
      if (opens(u)) {
        ++depth;
        continue;
      }
      if (closes(u) && depth > 0) {
        --depth;
        continue;
      }
      if (depth > 0) continue;
      const bool ends = u.kind == TokenKind::End || u.isSymbol(";") || closes(u) || u.is("FETCH") ||
                        u.is("LIMIT") || u.is("OFFSET") || u.is("FOR") || u.is("OPTIMIZE") || u.is("WITH") ||
                        isSetOperator(u);
      if (ends || u.isSymbol(",")) {
        if (j > item && !plain(item, j)) computed = true;  // no key at all is the syntax error it is
        item = j + 1;
      }
      if (ends) break;
    }
    if (computed && j < tokens_.size()) {
      sortListEnds_.insert(j);
      if (open.back().from != SIZE_MAX) sortFroms_.insert(open.back().from);
    }
    i = j - 1;
  }
}

void Translator::emitRest(std::string& out, SelectListNamer* namer) {
  using Unit = SelectListNamer::Unit;
  findSortListEnds();
  std::vector<bool> inFrom{false};  // per parenthesis level: inside a FROM list
  // Per parenthesis level: a derived table (a SELECT in a FROM list), the routine calls written before
  // it opened, and whether it has a LIMIT of its own. SQLite would merge a derived table into the query
  // around it and copy each of its result expressions to every place the outer query names that column:
  // a routine would then run once per reference instead of once per row, each copy with a scratchpad of
  // its own. An OFFSET keeps such a table apart; its rows still stream to the outer query.
  struct Level {
    bool derived = false;
    size_t routineCallsBefore = 0;
    bool limit = false;
    bool bareStar = false;  // a select list names its columns with a bare *
    size_t bodyStart = 0;   // where the text inside the parenthesis starts in the output
    size_t select = std::string::npos;  // the token of the SELECT whose names it sees first
    size_t open = 0;                    // the token of its '('
    bool scalar = false;                // a scalar subquery, checked to give at most one row
    bool limitInside = false;           // its LIMIT 2 is written after its own text
    bool countsOwnRows = false;         // its rows are counted by a GROUP BY of its own
    bool countGroup = false;            // a scalar subquery of aggregates of the query around it only
  };
  std::vector<Level> levels(1);
  std::vector<std::vector<FromItem>> fromLists(1);  // per parenthesis level: the FROM list being read
  bool expectTable = false;
  // The ',' or inner JOIN just written between two items of a FROM list, and its length.
  size_t joinAt = std::string::npos, joinLength = 0;
  bool afterOperand = false;  // the last token ended an operand: a '-' now subtracts
  bool beforeOperand = false;  // the token before the last one ended an operand
  while (true) {
    const Token& t = peek();
    const size_t at = pos_;
    const size_t depth = inFrom.size();
    const bool endsOperand = (t.kind == TokenKind::Internal && t.text.back() == ')') ||
                             t.kind == TokenKind::Number || t.kind == TokenKind::String ||
                             t.kind == TokenKind::Hex || t.kind == TokenKind::Parameter || t.isSymbol(")") ||
                             (t.isName() && !(t.kind == TokenKind::Word && isSqlKeyword(t.text))) ||
                             t.is("NULL") || t.is("END");
    if (!conditionStarts_.empty()) {
      // A condition a derived table computes for the statement (see derivedPassingExpression): its
      // text marked as written, for the derived table's FROM to copy.
      if (conditionEnds_.count(at) && openConditions_ > 0) {
        out += " " + conditionMark(conditionEnds_[at], true);
        --openConditions_;
      }
      if (conditionStarts_.count(at)) {
        out += " " + conditionMark(at, false);
        ++openConditions_;
      }
    }
    const auto blobCast = blobCasts_.find(at);
    if (blobCast != blobCasts_.end()) {
      // The AS of a CAST that keeps a binary value, its expression written (see emitCast).
      out += " AS BLOB";
      pos_ = blobCast->second;
      blobCasts_.erase(blobCast);
      continue;
    }
    if (sortListEnds_.count(at)) out += " , ORX_SORTED ( )";
    if (namer) namer->before(t, depth, out);
    if (t.kind == TokenKind::End || t.isSymbol(";")) break;
    if (expectTable) {
      expectTable = false;
      if (t.isName()) {
        const size_t start = out.size();
        TableShape shape = emitTableRef(out);
        fromLists.back().push_back({out.size(), shape, joinAt, joinLength, false, start});
        joinAt = std::string::npos;
        continue;
      }
    }
    const size_t clauseStart = out.size();
    if (emitTrailingClause(out)) {
      if (out.compare(clauseStart, 7, " LIMIT ") == 0) levels.back().limit = true;
      continue;
    }
    Unit unit = Unit::Operand;
    if (t.isSymbol("(")) {
      Level level;
      level.derived = inFrom.back() && peek(1).is("SELECT");
      if (inFrom.back()) fromLists.back().push_back({0, TableShape::Other, joinAt, joinLength, false, out.size()});
      joinAt = std::string::npos;
      fromLists.emplace_back();
      level.routineCallsBefore = routineCalls_;
      level.select = levels.back().select;
      level.open = at;
      level.scalar = (peek(1).is("SELECT") || peek(1).is("VALUES")) && !inFrom.back() && scalarPosition(at);
      if (level.scalar && oneRowAtMost(at)) {
        level.scalar = false;
        level.countGroup = aggregatesOnlyAround(at);
      }
      take();
      emitOpenParenthesis(out);
      // A scalar subquery of more than one row is an error where SQLite would take its first row: its
      // rows are counted. Its column is taken as it is, so that it keeps its value, storage class and
      // affinity. A plain query (no call, no aggregate, no grouping, order or limit) counts its rows
      // in one group of its own, which the store's parser nests no deeper than the query as written;
      // it reads more than two rows only on its way to the error. Any other is limited to two rows
      // (a correlated one reads no more than that per row around it), after its own text where it
      // may end in a LIMIT, else read as a table of its own, one query deeper for the parser.
      level.countsOwnRows = level.scalar && countsItsOwnRows(at);
      level.limitInside = level.scalar && !level.countsOwnRows && takesRowLimit(at);
      if (level.scalar && !level.countsOwnRows)
        out += level.limitInside ? " SELECT * FROM (" : " SELECT * FROM ( SELECT * FROM (";
      level.bodyStart = out.size();
      inFrom.push_back(false);
      levels.push_back(level);
    } else if (t.isSymbol(")")) {
      if (inFrom.size() == 1) unexpected(t);
      take();
      hintFromList(out, fromLists.back(), levels.back().bareStar);
      fromLists.pop_back();
      const Level& level = levels.back();
      // A body SQLite takes no LIMIT after (a compound ending in VALUES) stays as written.
      if (level.derived && routineCalls_ > level.routineCallsBefore &&
          syntaxError(out.substr(level.bodyStart) + keptApart(level.limit)).empty()) {
        if (level.limit || !mergesIntoEnclosing(level.open, at, levels[levels.size() - 2].select))
          out += keptApart(level.limit);
        if (!fromLists.back().empty()) fromLists.back().back().callsRoutines = true;
      }
      if (level.scalar) {
        out += level.countsOwnRows ? " GROUP BY NULL HAVING ORX_SCALAR_ROWS ( COUNT ( * ) )"
               : level.limitInside ? " LIMIT 2 ) GROUP BY NULL HAVING ORX_SCALAR_ROWS ( COUNT ( * ) )"
                                   : " ) LIMIT 2 ) GROUP BY NULL HAVING ORX_SCALAR_ROWS ( COUNT ( * ) )";
      }
      // Its aggregates are of the query around it, a value for all that query's rows: the subquery has
      // a row of that value for each of its own rows, which one group of them counts.
      if (level.countGroup) out += " GROUP BY NULL HAVING ORX_SCALAR_ROWS ( COUNT ( * ) )";
      emitCloseParenthesis(out);
      if (level.derived && !fromLists.back().empty()) fromLists.back().back().end = out.size();
      inFrom.pop_back();
      levels.pop_back();
    } else if (t.isSymbol(",")) {
      take();
      if (!openCalls_.empty()) ++openCalls_.back().commas;
      if (inFrom.back()) {
        joinAt = out.size();
        joinLength = 1;
      }
      out += ",";
      expectTable = inFrom.back();
      unit = Unit::Operator;
    } else if (t.is("CAST") && peek(1).isSymbol("(")) {
      emitCast(out, levels.back().select);
    } else if (t.kind == TokenKind::Word && isSqlKeyword(t.text)) {
      // LIKE or GLOB where an operand starts, a '(' after it: SQLite's function of that name, which the
      // dialect has not. As a predicate it follows its operand (or that operand's NOT).
      if ((t.is("LIKE") || t.is("GLOB")) && peek(1).isSymbol("(") && !afterOperand &&
          !(at > 0 && tokens_[at - 1].is("NOT") && beforeOperand)) {
        fail("42884", "No function \"" + t.text + "\" exists");
      }
      // IS takes NULL (IS NULL, IS NOT NULL); SQLite's IS of two values is no form of the dialect.
      if (t.is("IS")) {
        const Token& after = peek(1).is("NOT") ? peek(2) : peek(1);
        if (!after.is("NULL")) unexpected(after);
      }
      take();
      if (t.text == "JOIN" && inFrom.back()) {
        // An inner join, written as JOIN or INNER JOIN; an outer or a cross join stays as written.
        const auto after = [&out](const char* word) {
          const size_t n = std::strlen(word);
          return out.size() >= n && out.compare(out.size() - n, n, word) == 0;
        };
        const bool inner = after(" INNER");
        const bool other = after(" LEFT") || after(" RIGHT") || after(" FULL") || after(" OUTER") || after(" CROSS");
        joinAt = other ? std::string::npos : out.size() - (inner ? 6 : 0);
        joinLength = (inner ? 6 : 0) + 5;
      }
      if (t.text == "FROM" && derivedRowids_.count(levels.back().select)) {
        const HandedOn& handed = derivedRowids_[levels.back().select];
        for (size_t i = 0; i < 3; ++i) {
          out += ", " + (handed.fromDerived ? quoteIdentifier(kDerivedRowids[i]) : std::string(kRowidNames[i])) +
                 " AS " + quoteIdentifier(kDerivedRowids[i]);
        }
        for (const std::string& column : handed.columns)
          out += ", " + quoteIdentifier(column) + " AS " + quoteIdentifier(column);
        for (const auto& [name, column] : handed.sourced)
          out += ", " + quoteIdentifier(column) + " AS " + quoteIdentifier(name);
        for (const auto& [name, first] : handed.conditions) {
          const std::string condition = writtenCondition(out, first);
          out += ", (" + condition + ") AS " + quoteIdentifier(name);
        }
      }
      // An IN list holds one value at least.
      if (t.text == "IN" && peek().isSymbol("(") && peek(1).isSymbol(")")) unexpected(peek(1));
      out += " " + t.text;
      if (t.text == "SELECT") levels.back().select = at;
      if (t.text == "FROM") {
        hintFromList(out, fromLists.back(), levels.back().bareStar);
        fromLists.back().clear();
        // Not where the select list hands on the rowid unqualified, which a second table would hide.
        if (sortFroms_.count(at) && !derivedRowids_.count(levels.back().select)) out += " ORX_ONE_ROW CROSS JOIN";
      }
      if (t.text == "FROM" || t.text == "JOIN") {
        inFrom.back() = true;
        expectTable = true;
      } else if (t.text != "AS" && t.text != "INNER" && t.text != "LEFT" && t.text != "RIGHT" &&
                 t.text != "FULL" && t.text != "OUTER" && t.text != "CROSS") {
        inFrom.back() = false;
      }
      if (t.text != "END" && t.text != "NULL") unit = Unit::Operator;
    } else if (t.isName()) {
      bool special = t.is("CURRENT") || t.is("CURRENT_TIMESTAMP") || t.is("CURRENT_DATE") || t.is("CURRENT_TIME");
      nameStart_ = out.size();
      if (!storedLobs_ || !emitStoredLobArgument(out, levels.back().select)) emitNameChain(out);
      nameEnd_ = out.size();
      if (!special && !peek().isSymbol("(") && !peek().isSymbol("..")) unit = Unit::Column;
    } else if (t.kind == TokenKind::String) {
      out += " " + quoteLiteral(take().text);
    } else if (t.kind == TokenKind::Hex) {
      out += " X'" + take().text + "'";
    } else if (t.isSymbol("-") && !afterOperand && peek(1).kind == TokenKind::Number &&
               needsExactLiteral(peek(1).text)) {
      // A negative number a double cannot hold goes as one signed text: SQLite would negate the text
      // of the number as a double and lose its digits.
      take();
      if (peek().text.find_first_of("KkMmGg") != std::string::npos) unexpected(peek());
      const std::string& digits = take().text;
      // The smallest BIGINT is an integer constant, which SQLite reads as one when the sign is written
      // with it: as a text it would compare above every number of an expression without affinity.
      const size_t first = std::min(digits.find_first_not_of('0'), digits.size());
      if (digits.compare(first, std::string::npos, "9223372036854775808") == 0) {
        out += " -9223372036854775808";
      } else {
        out += " " + quoteLiteral("-" + digits);
      }
    } else if (t.kind == TokenKind::Number) {
      if (t.text.find_first_of("KkMmGg") != std::string::npos) unexpected(t);
      // SQLite would make an infinity of it; no DOUBLE holds it, in a query as in a column. An argument
      // of a routine or method reaches it as before, for the routine to judge (its own message).
      const bool routineArgument = std::any_of(openCalls_.begin(), openCalls_.end(),
                                               [](const OpenCall& c) { return c.routineArguments; });
      double real = 0;
      const char* unread = t.text.find_first_of("eE") == std::string::npos
                               ? nullptr
                               : readRealText(t.text.data(), t.text.size(), real);
      if (unread && std::strcmp(unread, "22003") == 0 && !routineArgument) {
        throw TranslationError{"22003", "The floating-point constant \"" + t.text.substr(0, 64) +
                                            "\" is out of range for DOUBLE"};
      }
      // A number a double cannot hold goes to SQLite as its text, so DECIMAL columns receive it exactly.
      const bool floating = !unread && t.text.find_first_of("eE") != std::string::npos;
      out += " " + (needsExactLiteral(t.text) ? quoteLiteral(t.text) : floating ? storeRealLiteral(real) : t.text);
      take();
    } else if (t.kind == TokenKind::Internal) {
      out += take().text;
      unit = endsOperand ? Unit::Operand : Unit::Operator;
    } else if (t.kind == TokenKind::Parameter) {
      if (t.besideText) {
        result_.markerPadding.resize(std::max(result_.markerPadding.size(), static_cast<size_t>(result_.parameterCount) + 1));
        long long& padding = result_.markerPadding[static_cast<size_t>(result_.parameterCount)];
        if (padding == 0) padding = kMarkerBesideText;
      }
      if (t.longestString) {
        result_.markerLongest.resize(std::max(result_.markerLongest.size(), static_cast<size_t>(result_.parameterCount) + 1));
        result_.markerLongest[static_cast<size_t>(result_.parameterCount)] = t.longestString;
      }
      if (t.datetimeMarker) {
        result_.markerDatetime.resize(std::max(result_.markerDatetime.size(), static_cast<size_t>(result_.parameterCount) + 1));
        result_.markerDatetime[static_cast<size_t>(result_.parameterCount)] = 1;
      }
      take();
      // A marker of a condition a derived table copies is written with its number: the copy then reads
      // the same value, and the markers after it keep theirs.
      out += numberMarkers_ || openConditions_ > 0 ? " ?" + std::to_string(markerBase_ + result_.parameterCount + 1)
                                                   : std::string(" ?");
      ++result_.parameterCount;
    } else if (t.isSymbol("!=")) {
      take();
      out += " <>";
      unit = Unit::Operator;
    } else if (t.isSymbol("..") && primaryEnd_ == out.size()) {
      emitMethodCall(out, primaryStart_);
    } else if (t.isSymbol("..") || t.isSymbol(":") || t.isSymbol(".")) {
      unexpected(t);
    } else {
      unit = t.isSymbol("*") ? Unit::Star : Unit::Operator;
      if (t.isSymbol("*") && !afterOperand) levels.back().bareStar = true;
      out += " " + take().text;
    }
    beforeOperand = afterOperand;
    afterOperand = endsOperand;
    if (namer) namer->after(unit, depth);
  }
  if (inFrom.size() != 1) unexpected(peek());
  hintFromList(out, fromLists.back(), levels.back().bareStar);
}

// Whether the '(' at token open stands where a value does (an operand, an argument, an item of a
// select list, a row of VALUES): a query there is a scalar subquery. After IN, EXISTS, ANY, SOME or ALL
// it is a list of rows; after FROM, JOIN, AS, a set operator or at a statement's start, a table.
bool Translator::scalarPosition(size_t open) const {
  size_t b = open;
  while (b > 0 && tokens_[b - 1].kind == TokenKind::Internal) {
    const std::string& text = tokens_[b - 1].text;
    const size_t last = text.find_last_not_of(' ');
    if (last != std::string::npos && (text[last] == ',' || text[last] == '(')) return true;
    --b;
  }
  // The tokens of a value alone (of VALUES, SET, a CAST): a query at their start is a scalar one.
  if (b == 0) return expressionTokens_;
  const Token& before = tokens_[b - 1];
  static const char* const kBeforeValue[] = {"SELECT", "DISTINCT", "WHERE", "AND",    "OR",     "NOT",
                                             "CASE",   "WHEN",     "THEN",  "ELSE",   "BETWEEN", "HAVING",
                                             "ON",     "BY",       "LIKE",  "ESCAPE", "RETURN", "SET"};
  const auto isWord = [](const Token& t, const auto& words) {
    return t.kind == TokenKind::Word &&
           std::any_of(std::begin(words), std::end(words), [&](const char* w) { return t.is(w); });
  };
  if (before.isSymbol("(")) {
    // An argument of a function (REPLACE and LEFT too, which SQLite takes as keywords), a value of a row
    // of VALUES, or a parenthesis that itself stands where a value does.
    if (b >= 2 && tokens_[b - 2].isName()) {
      static const char* const kBeforeTable[] = {"IN",   "EXISTS", "ANY",   "SOME",    "ALL",  "FROM",
                                                 "JOIN", "AS",     "UNION", "EXCEPT",  "INTERSECT",
                                                 "INTO", "TABLE",  "LATERAL", "WITH",  "VIEW", "USING",
                                                 "OVER", "KEY",    "UNIQUE", "CHECK"};
      const Token& name = tokens_[b - 2];
      // An element of an IN list is a value, a scalar subquery where it is a query; a fullselect that is
      // the list's only element lost its own parentheses before (unwrapListedQueries). Only the first
      // part of a compound (IN ((SELECT ...) UNION ...)) is still a list of rows.
      if (name.is("IN") && tokens_[open].isSymbol("(")) {
        size_t close = open, depth = 0;
        for (; close < tokens_.size() && tokens_[close].kind != TokenKind::End; ++close) {
          if (tokens_[close].isSymbol("(")) ++depth;
          if (tokens_[close].isSymbol(")") && --depth == 0) break;
        }
        if (close + 1 >= tokens_.size()) return false;
        const Token& next = tokens_[close + 1];
        return !(next.is("UNION") || next.is("EXCEPT") || next.is("INTERSECT") || next.is("ORDER") ||
                 next.is("FETCH") || next.is("OFFSET") || next.is("LIMIT"));
      }
      if (isWord(name, kBeforeTable)) return false;
      if (!isWord(name, kBeforeValue)) return true;
    }
    return scalarPosition(b - 1);
  }
  if (before.kind == TokenKind::Symbol) {
    for (const char* symbol : {",", "=", "<>", "!=", "^=", "<", ">", "<=", ">=", "+", "-", "*", "/", "||"}) {
      if (before.isSymbol(symbol)) return true;
    }
    return false;
  }
  return isWord(before, kBeforeValue);
}

// Whether the query in the parentheses opened at token open gives one row at most by its form: an
// aggregate of the whole query (no GROUP BY, not a compound) or FETCH FIRST 1 ROW. Such a query needs
// no count of its rows, and an aggregate of columns of the query around it (SELECT MAX(X.C) FROM T)
// belongs to that query, which it could not reach from inside another.
// Whether the token names an aggregate function: as written, or as the exact average of integers or
// DECIMALs the AVG was already written as (an internal token).
static bool aggregateName(const Token& t) {
  static const char* const kAggregates[] = {"COUNT", "COUNT_BIG", "SUM", "AVG", "MIN", "MAX", "STDDEV", "VARIANCE", "VAR"};
  if (t.kind == TokenKind::Internal) return t.text == " ORX_INTEGER_AVG" || t.text == " ORX_AVG";
  return std::any_of(std::begin(kAggregates), std::end(kAggregates), [&](const char* n) { return t.isNamed(n); });
}

// Whether the query in the parentheses opened at token open may have a LIMIT written after it as it
// stands: nothing that already limits its rows or ends it otherwise (FETCH, LIMIT, OFFSET, FOR, a
// VALUES that SQLite takes no LIMIT after, a common table) stands outside its own parentheses, and no
// text the translation put there writes one.
bool Translator::takesRowLimit(size_t open) const {
  if (!tokens_[open + 1].is("SELECT")) return false;
  for (size_t i = open + 1, depth = 0; i < tokens_.size() && tokens_[i].kind != TokenKind::End; ++i) {
    const Token& t = tokens_[i];
    if (t.isSymbol("(")) {
      ++depth;
    } else if (t.isSymbol(")")) {
      if (depth-- == 0) return true;
    } else if (depth == 0 && t.kind == TokenKind::Internal) {
      for (const char* word : {"LIMIT", "OFFSET", "VALUES", "FETCH", "WITH", "FOR"}) {
        if (t.text.find(word) != std::string::npos) return false;
      }
    } else if (depth == 0 && (t.is("FETCH") || t.is("LIMIT") || t.is("OFFSET") || t.is("VALUES") || t.is("WITH") ||
                              t.is("FOR") || t.isSymbol(";"))) {
      return false;
    }
  }
  return false;
}

// Whether the query in the parentheses opened at token open is so plain that a GROUP BY written after
// it makes one group of exactly its rows, whose COUNT(*) is their number: one SELECT with no call (an
// aggregate among them), no DISTINCT, grouping, window, order or limit anywhere in it, queries inside
// it included; its other parentheses hold queries. The calls the translation wrote for its typed
// operations are no aggregates; one whose text might name an aggregate or a clause is taken for one.
bool Translator::countsItsOwnRows(size_t open) const {
  if (!tokens_[open + 1].is("SELECT")) return false;
  static const char* const kRefused[] = {"DISTINCT", "GROUP", "HAVING", "ORDER", "OVER", "FETCH", "LIMIT", "OFFSET",
                                         "VALUES", "WITH", "FOR", "UNION", "EXCEPT", "INTERSECT", "WINDOW"};
  static const char* const kWritten[] = {"COUNT", "SUM", "AVG", "MIN", "MAX", "STD", "VAR", "SELECT", "count",
                                         "sum", "avg", "min", "max", "total", "group"};
  for (size_t i = open + 1, depth = 0; i < tokens_.size() && tokens_[i].kind != TokenKind::End; ++i) {
    const Token& t = tokens_[i];
    if (t.isSymbol(";")) return false;
    if (t.kind == TokenKind::Internal) {
      const auto in = [&](const char* word) { return t.text.find(word) != std::string::npos; };
      if (std::any_of(std::begin(kRefused), std::end(kRefused), in) ||
          std::any_of(std::begin(kWritten), std::end(kWritten), in)) {
        return false;
      }
    } else if (t.isSymbol("(")) {
      if (!tokens_[i + 1].is("SELECT")) return false;
      ++depth;
    } else if (t.isSymbol(")")) {
      if (depth-- == 0) return true;
    } else if (t.isName() && tokens_[i + 1].isSymbol("(") && !(t.kind == TokenKind::Word && isSqlKeyword(t.text))) {
      return false;
    } else if (std::any_of(std::begin(kRefused), std::end(kRefused), [&](const char* w) { return t.is(w); })) {
      return false;
    }
  }
  return false;
}

bool Translator::oneRowAtMost(size_t open) const {
  const auto closing = [&](size_t from) {  // the ')' of the '(' at from
    size_t depth = 0;
    for (size_t i = from; i < tokens_.size() && tokens_[i].kind != TokenKind::End; ++i) {
      if (tokens_[i].isSymbol("(")) ++depth;
      if (tokens_[i].isSymbol(")") && --depth == 0) return i;
    }
    return tokens_.size();
  };
  const size_t close = closing(open);
  if (close >= tokens_.size() || !tokens_[open + 1].is("SELECT")) return false;
  bool aggregate = false, selectList = true;
  size_t depth = 0;
  for (size_t i = open + 2; i < close; ++i) {
    const Token& t = tokens_[i];
    if (t.isSymbol("(")) {
      // A query inside is its own; the parentheses of a call are gone through.
      if (tokens_[i + 1].is("SELECT") || tokens_[i + 1].is("VALUES")) i = closing(i);
      else ++depth;
      continue;
    }
    if (t.isSymbol(")") && depth > 0) --depth;
    if (t.kind != TokenKind::Word && !aggregateName(t)) continue;
    if (depth == 0 && (t.is("GROUP") || t.is("UNION") || t.is("EXCEPT") || t.is("INTERSECT"))) return false;
    if (depth == 0 && t.is("FROM")) selectList = false;
    if (depth == 0 && t.is("FETCH") && tokens_[i + 1].is("FIRST") &&
        (tokens_[i + 2].is("ROW") || tokens_[i + 2].is("ROWS") ||
         (tokens_[i + 2].kind == TokenKind::Number && tokens_[i + 2].text == "1"))) {
      return true;
    }
    if (selectList && tokens_[i + 1].isSymbol("(") && aggregateName(t)) {
      const size_t end = closing(i + 1);
      bool oneArgument = true;
      for (size_t k = i + 2, inner = 0; k < end; ++k) {
        if (tokens_[k].isSymbol("(")) ++inner;
        if (tokens_[k].isSymbol(")")) --inner;
        if (inner == 0 && tokens_[k].isSymbol(",")) oneArgument = false;
      }
      if (oneArgument && end < close && !tokens_[end + 1].is("OVER")) aggregate = true;
    }
  }
  return aggregate;
}

// Whether the query in the parentheses opened at token open, one row at most by its form
// (oneRowAtMost), has no aggregate of its own: each aggregate of its select list is of columns of the
// query around it (SELECT MAX(X.C) FROM T, X not named in its FROM; SELECT MAX(C) FROM T, T having no
// column C), the query has a FROM and nothing after its WHERE. Such a query gives a row for each row of
// its FROM.
bool Translator::aggregatesOnlyAround(size_t open) const {
  size_t close = open, depth = 0;
  for (; close < tokens_.size() && tokens_[close].kind != TokenKind::End; ++close) {
    if (tokens_[close].isSymbol("(")) ++depth;
    if (tokens_[close].isSymbol(")") && --depth == 0) break;
  }
  if (close >= tokens_.size() || tokens_[close].kind == TokenKind::End) return false;
  // The select list's aggregates (their argument's first and last token) and the names of the FROM list.
  std::vector<std::pair<size_t, size_t>> aggregates;
  std::set<std::string> fromNames;
  std::vector<QualifiedName> fromTables;
  bool fromDerived = false;  // the FROM list has a derived table or a call: its columns are not told here
  enum class Clause { SelectList, From, Where } clause = Clause::SelectList;
  depth = 0;
  for (size_t i = open + 2; i < close; ++i) {
    const Token& t = tokens_[i];
    if (t.isSymbol("(") && clause == Clause::From) fromDerived = true;
    if (t.isSymbol("(")) ++depth;
    if (t.isSymbol(")")) --depth;
    if (clause == Clause::From && depth == 0 && t.isName() && !(t.kind == TokenKind::Word && isSqlKeyword(t.text)) &&
        !tokens_[i - 1].isSymbol(".")) {
      QualifiedName q{session_.currentSchema, t.text, false};
      if (tokens_[i + 1].isSymbol(".") && tokens_[i + 2].isName()) q = {t.text, tokens_[i + 2].text, true};
      if (!catalog_.rows("SELECT 1 FROM main.sqlite_master WHERE name = ? AND type IN ('table', 'view')",
                         {sqliteName(q.schema, q.name)})
               .empty()) {
        fromTables.push_back(q);
      }
    }
    if (depth == 0 && t.kind == TokenKind::Word) {
      if (t.is("FROM")) clause = Clause::From;
      else if (t.is("WHERE")) clause = Clause::Where;
      else if (t.is("GROUP") || t.is("HAVING") || t.is("ORDER") || t.is("FETCH") || t.is("LIMIT") ||
               t.is("OFFSET") || t.is("WITH") || isSetOperator(t))
        return false;
    }
    if (clause == Clause::From && t.isName()) fromNames.insert(t.text);
    if (clause == Clause::SelectList && depth == 0 && tokens_[i + 1].isSymbol("(") && aggregateName(t)) {
      size_t end = i + 1;
      for (size_t inner = 0; end < close; ++end) {
        if (tokens_[end].isSymbol("(")) ++inner;
        if (tokens_[end].isSymbol(")") && --inner == 0) break;
      }
      aggregates.emplace_back(i + 2, end);
    }
  }
  if (clause == Clause::SelectList || aggregates.empty()) return false;
  // A column written without its table's name is of the query around when no table of the FROM list
  // has it (and the statement names no common table, whose columns are not told here).
  const auto around = [&](const std::string& column) {
    if (fromDerived || fromTables.empty() ||
        std::any_of(tokens_.begin(), tokens_.end(), [](const Token& w) { return w.is("WITH"); })) {
      return false;
    }
    return std::none_of(fromTables.begin(), fromTables.end(),
                        [&](const QualifiedName& q) { return hasColumnNamed(q, column); });
  };
  for (const auto& [first, end] : aggregates) {
    // Only columns qualified by a name the FROM list does not have, and values without names.
    bool column = false;
    // A DISTINCT or ALL before the argument is the aggregate's, not a name.
    const size_t from = first < end && (tokens_[first].is("DISTINCT") || tokens_[first].is("ALL")) ? first + 1 : first;
    for (size_t k = from; k < end; ++k) {
      const Token& t = tokens_[k];
      if (t.isName() && tokens_[k + 1].isSymbol(".")) {
        // The qualifier is the name just before the column's.
        size_t last = k;
        while (tokens_[last + 1].isSymbol(".") && tokens_[last + 2].isName()) last += 2;
        if (last == k || fromNames.count(tokens_[last - 2].text)) return false;
        column = true;
        k = last;
      } else if (t.isName() && !(t.kind == TokenKind::Word && isSqlKeyword(t.text)) &&
                 !tokens_[k + 1].isSymbol("(") && around(t.text)) {
        column = true;
      } else if (t.isName() || t.isSymbol("*")) {
        return false;
      }
    }
    if (!column) return false;
  }
  return true;
}

// Functions SQLite has and the dialect has not: the server knows no such function. Left to SQLite they
// would compute untyped or through a double.
static bool foreignFunction(const std::string& name) {
  static const char* const kForeign[] = {
      "ACOSH",   "ASINH",    "LOG2",       "POW",         "IIF",           "LIKELY",       "UNLIKELY",
      "LIKELIHOOD", "TOTAL", "PRINTF",     "FORMAT",      "TYPEOF",        "QUOTE",        "UNICODE",
      "ZEROBLOB", "RANDOMBLOB", "RANDOM",  "GLOB",        "LIKE",          "INSTR",        "GROUP_CONCAT",
      "STRING_AGG", "CONCAT_WS", "UNHEX",  "OCTET_LENGTH", "DATETIME",     "JULIANDAY",    "STRFTIME",
      "UNIXEPOCH", "TIMEDIFF", "CHANGES",  "TOTAL_CHANGES", "LAST_INSERT_ROWID", "SUBTYPE", "LOAD_EXTENSION"};
  // SQLite's full-text and R*Tree modules bring functions of their own (one takes a pointer).
  static const char* const kForeignPrefixes[] = {"JSON", "SQLITE_", "FTS", "RTREE", "GEOPOLY"};
  static const char* const kForeignModules[] = {"MATCHINFO", "OFFSETS", "SNIPPET", "HIGHLIGHT", "BM25", "OPTIMIZE"};
  return std::any_of(std::begin(kForeign), std::end(kForeign),
                     [&](const char* n) { return sqlite3_stricmp(name.c_str(), n) == 0; }) ||
         std::any_of(std::begin(kForeignPrefixes), std::end(kForeignPrefixes), [&](const char* n) {
           return sqlite3_strnicmp(name.c_str(), n, static_cast<int>(std::strlen(n))) == 0;
         }) ||
         std::any_of(std::begin(kForeignModules), std::end(kForeignModules),
                     [&](const char* n) { return sqlite3_stricmp(name.c_str(), n) == 0; });
}

// Whether an unqualified call of name is a call of one of the dialect's own functions. Those come first
// in the function path: a routine of the same name is called only by its qualified name, so that
// registering one never changes what the queries and views already written compute. The connection's
// own helpers (ORX_...) and SQLite's functions the dialect has not are no such function, nor a name
// quoted in lower case.
bool builtinFunctionName(const CatalogReader& catalog, const std::string& name) {
  if (sqliteFunctionName(name)) return true;
  if (name.empty() || foreignFunction(name) || sqlite3_strnicmp(name.c_str(), "ORX_", 4) == 0 ||
      std::any_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
    return false;
  }
  return !catalog.rows("SELECT 1 FROM pragma_function_list WHERE name = lower(?) LIMIT 1", {name}).empty();
}

bool Translator::builtinFunction(const std::string& name) const { return builtinFunctionName(catalog_, name); }

// Names: columns (A, T.A, S.T.A), functions (F(...), S.F(...), registered routines), special registers,
// methods (expr..NAME(...)).
bool Translator::emitNameChain(std::string& out) {
  const Token& first = peek();
  if (first.kind == TokenKind::Word) {
    static const char* const kRegisters[] = {"TIMESTAMP", "DATE", "TIME"};
    for (const char* reg : kRegisters) {
      if ((first.is("CURRENT") && peek(1).is(reg)) || first.text == std::string("CURRENT_") + reg) {
        if (first.is("CURRENT")) take();
        take();
        // The constant argument lets each reference keep its execution's instant (sql_functions.cpp).
        out += std::string(" ") + sqliteFunctionName(std::string("CURRENT ") + reg) + "(0)";
        return true;
      }
    }
    if (first.is("CURRENT") && (peek(1).is("SCHEMA") || peek(1).is("SQLID"))) {
      take();
      take();
      out += " " + quoteLiteral(session_.currentSchema);
      return true;
    }
  }
  size_t start = out.size();
  const size_t at = pos_;
  std::vector<std::string> parts{take().text};
  while (peek().isSymbol(".") && peek(1).isName()) {
    take();
    parts.push_back(take().text);
  }
  if (peek().isSymbol("(") && parts.size() <= 2) {
    // The dialect's own functions are those of schema SYSIBM, which may be named.
    if (parts.size() == 2 && parts[0] == "SYSIBM" && builtinFunction(parts[1])) parts.erase(parts.begin());
    if (emitRoutineCall(parts, out)) return true;
    // Functions SQLite has and the dialect has not: the server knows no such function. Left to SQLite
    // they would compute untyped or through a double. A name written quoted in lower case is no
    // function of the dialect either (its own are upper case), where SQLite would find its own.
    if (parts.size() == 1 &&
        (foreignFunction(parts[0]) ||
         (first.kind != TokenKind::Word &&
          std::any_of(parts[0].begin(), parts[0].end(), [](char c) { return c >= 'a' && c <= 'z'; })))) {
      fail("42884", "No function \"" + parts[0] + "\" exists");
    }
    // The spelled-out forms (CONCAT, the cast functions) that expandFunctionForms left as written: none of
    // their numbers of arguments.
    static const char* const kSpelled[] = {"CONCAT", "DECIMAL", "DEC", "BIGINT", "SMALLINT", "REAL"};
    if (parts.size() == 1 && first.isRegularName() &&
        std::any_of(std::begin(kSpelled), std::end(kSpelled), [&](const char* n) { return parts[0] == n; })) {
      fail("42884", "No function \"" + parts[0] + "\" exists with these arguments");
    }
    // A function named with its schema is a routine of that schema, and none was found. Written on it
    // would reach whatever SQLite has of that name: the schema MAIN is stored without a prefix, so
    // MAIN.F would be SQLite's own F.
    if (parts.size() == 2) fail("42884", "No function \"" + parts[0] + "." + parts[1] + "\" exists");
    const char* builtin = sqliteFunctionName(parts[0]);
    out += " " + (builtin ? std::string(builtin) : quoteIdentifier(parts[0]));
    return true;
  }
  if (parts.size() > 3) unexpected(peek());
  const std::string qualifier = refuseRowidReference(parts, at);
  if (!qualifier.empty()) parts.insert(parts.begin(), qualifier);
  if (parts.size() == 3) parts.erase(parts.begin());  // SCHEMA.TABLE.COLUMN: the table's alias is its name
  out += " " + quoteIdentifier(parts[0]);
  if (parts.size() == 2) out += "." + quoteIdentifier(parts[1]);
  if (peek().isSymbol(".") && peek(1).isSymbol("*")) {
    take();
    take();
    out += ".*";
  }
  if (peek().isSymbol("..")) {
    // A column of a user type: the type of every column of that name, when they agree.
    auto types = catalog_.rows("SELECT DISTINCT TYPESCHEMA || '.' || TYPENAME FROM main.\"SYSORX.COLUMNS\" WHERE "
                               "COLNAME = ? AND TYPESCHEMA <> ?",
                               {parts.back(), kBuiltinSchema});
    knownTypeAtEnd(types.size() == 1 ? types[0][0] : "", out);
    emitMethodCall(out, start);
  }
  return true;
}

namespace {
bool sameName(const Token& t, const std::string& name) {
  return t.isName() && sqlite3_stricmp(t.text.c_str(), name.c_str()) == 0;
}
}  // namespace

// The columns an INSERT or UPDATE writes: SQLite would take a name of the row id for the row id itself
// where the table has no column of that name.
void Translator::refuseRowidColumns(const QualifiedName& table, const std::vector<std::string>& columns) const {
  for (const std::string& c : columns) {
    if (isRowidWord(c) && !hasColumnNamed(table, c)) fail("42703", "\"" + c + "\" is not a column of \"" + table.name + "\"");
  }
}

bool Translator::hasColumnNamed(const QualifiedName& table, const std::string& column) const {
  const auto found = catalog_.rows(
      "SELECT 1 FROM main.sqlite_master m, pragma_table_info(m.name, 'main') c WHERE m.name = ?1 AND m.type IN "
      "('table', 'view') AND c.name = ?2 COLLATE NOCASE",
      {sqliteName(table.schema, table.name), column});
  return !found.empty();
}

// SQLite answers to ROWID, OID and _ROWID_ with the row id of a table that has no column of the name: a
// number that is neither a key of the row nor kept across a VACUUM, and no column of the dialect. The
// name is a column where a table or view the statement reads has one of it, or the statement names a
// result of its own so (an AS, a derived table's or common table's list of column names); otherwise it
// is refused. Only the statements that read rows: a table's definition names its own columns.
// An unqualified name that a subquery's own tables lack is a column of a query around it, as any other
// name is; SQLite would stop at the subquery's first table and read its row id, so the name is then
// written with the name of the table around it that has the column: the qualifier returned.
std::string Translator::refuseRowidReference(const std::vector<std::string>& parts, size_t at) {
  const std::string& name = parts.back();
  if (!isRowidWord(name)) return {};
  if (!readsRows()) return {};
  // The name of a result: after AS, or after its expression without AS.
  if (parts.size() == 1 && at > 0 && (tokens_[at - 1].is("AS") || operandEnded(tokens_[at - 1]))) return {};
  // The name is looked up as the dialect does: in the FROM of its own query, then in those of the
  // queries around it. A qualified name is a column of the table or derived table it names only.
  const std::vector<Token>& tk = tokens_;
  const size_t last = tk.size() - 1;
  const auto closeOf = [&](size_t open) {
    int depth = 0;
    for (size_t i = open; i < last; ++i) {
      if (tk[i].isSymbol("(")) ++depth;
      if (tk[i].isSymbol(")") && --depth == 0) return i;
    }
    return last;
  };
  const auto openOf = [&](size_t i) {
    int depth = 0;
    while (i > 0) {
      const Token& t = tk[--i];
      if (t.isSymbol(")")) ++depth;
      if (t.isSymbol("(") && depth-- == 0) return i;
    }
    return std::string::npos;
  };
  const auto opensQuery = [&](size_t open) {
    return tk[open + 1].is("SELECT") || tk[open + 1].is("WITH") || tk[open + 1].is("VALUES");
  };
  // The compound part of [begin, end) that holds p, as [first, second).
  const auto partOf = [&](size_t begin, size_t end, size_t p) {
    size_t from = begin, to = end;
    int depth = 0;
    for (size_t i = begin; i < end; ++i) {
      if (tk[i].isSymbol("(")) ++depth;
      if (tk[i].isSymbol(")")) --depth;
      if (depth != 0 || !(tk[i].is("UNION") || tk[i].is("INTERSECT") || tk[i].is("EXCEPT"))) continue;
      if (i < p) from = i + 1;
      else if (to == end) to = i;
    }
    return std::make_pair(from, to);
  };
  // The first token at depth 0 of [begin, end) that is one of words, or end.
  const auto findWord = [&](size_t begin, size_t end, std::initializer_list<const char*> words) {
    int depth = 0;
    for (size_t i = begin; i < end; ++i) {
      if (tk[i].isSymbol("(")) ++depth;
      if (tk[i].isSymbol(")")) --depth;
      if (depth == 0 && std::any_of(words.begin(), words.end(), [&](const char* w) { return tk[i].is(w); })) return i;
    }
    return end;
  };
  struct Item {
    QualifiedName table;
    size_t open = std::string::npos;  // a derived table's query
    std::string alias;
    std::vector<std::string> columns;
    bool listed = false;
  };
  // The tables and derived tables of the FROM of [begin, end) (or the table an UPDATE writes).
  const auto itemsOf = [&](size_t begin, size_t end) {
    std::vector<Item> items;
    size_t from = findWord(begin, end, {"FROM"});
    if (tk[begin].is("UPDATE")) from = begin;
    if (from >= end) return items;
    const size_t stop = findWord(from + 1, end, {"WHERE", "GROUP", "HAVING", "ORDER", "FETCH", "LIMIT", "OFFSET", "SET"});
    for (size_t i = from + 1; i < stop; ++i) {
      const Token& before = tk[i - 1];
      if (!(i == from + 1 || before.isSymbol(",") || before.is("JOIN") || before.isSymbol("("))) continue;
      Item item;
      size_t after;
      if (tk[i].isSymbol("(")) {
        if (!opensQuery(i)) continue;
        item.open = i;
        after = closeOf(i) + 1;
      } else if (tk[i].isName()) {
        item.table = {session_.currentSchema, tk[i].text, false};
        after = i + 1;
        if (tk[after].isSymbol(".") && tk[after + 1].isName()) {
          item.table = {tk[i].text, tk[after + 1].text, true};
          after += 2;
        }
      } else {
        continue;
      }
      if (tk[after].is("AS")) ++after;
      if (tk[after].kind == TokenKind::Delimited || (tk[after].kind == TokenKind::Word && !isSqlKeyword(tk[after].text))) {
        item.alias = tk[after++].text;
        if (tk[after].isSymbol("(")) {
          item.listed = true;
          for (size_t c = after + 1; c < closeOf(after); ++c) {
            if (tk[c].isName()) item.columns.push_back(tk[c].text);
          }
        }
      }
      if (item.open != std::string::npos) i = closeOf(item.open);
      items.push_back(std::move(item));
    }
    return items;
  };
  std::function<bool(const Item&)> itemHas;
  // Whether the query [begin, end) has a result of the name: its first part's select list.
  const auto queryNames = [&](size_t begin, size_t end) {
    if (tk[begin].is("WITH")) begin = findWord(begin, end, {"SELECT", "VALUES"});
    const auto part = partOf(begin, end, begin);
    if (part.first >= end || !tk[part.first].is("SELECT")) return false;
    const size_t from = findWord(part.first, part.second, {"FROM"});
    int depth = 0;
    for (size_t i = part.first + 1; i < from; ++i) {
      if (tk[i].isSymbol("(")) ++depth;
      if (tk[i].isSymbol(")")) --depth;
      if (depth != 0) continue;
      const bool ends = tk[i + 1].isSymbol(",") || i + 1 == from;
      if (ends && sameName(tk[i], name)) return true;
      if (tk[i].isSymbol("*")) {
        const bool qualified = tk[i - 1].isSymbol(".");
        for (const Item& item : itemsOf(part.first, part.second)) {
          const std::string& shown = item.alias.empty() ? item.table.name : item.alias;
          if ((!qualified || sameName(tk[i - 2], shown)) && itemHas(item)) return true;
        }
      }
    }
    return false;
  };
  // A common table of the statement named so: its list of columns, or its query's results.
  const auto commonHas = [&](const std::string& table, bool& found) {
    for (size_t i = 0; i + 2 < last; ++i) {
      if (i == 0 || !sameName(tk[i], table) || !(tk[i - 1].is("WITH") || tk[i - 1].is("RECURSIVE") || tk[i - 1].isSymbol(","))) continue;
      size_t as = i + 1;
      std::vector<std::string> columns;
      const bool listed = tk[as].isSymbol("(");
      if (listed) {
        for (size_t c = as + 1; c < closeOf(as); ++c) {
          if (tk[c].isName()) columns.push_back(tk[c].text);
        }
        as = closeOf(as) + 1;
      }
      if (!tk[as].is("AS") || !tk[as + 1].isSymbol("(")) continue;
      found = true;
      if (listed) return std::any_of(columns.begin(), columns.end(), [&](const std::string& c) { return sqlite3_stricmp(c.c_str(), name.c_str()) == 0; });
      return queryNames(as + 2, closeOf(as + 1));
    }
    return false;
  };
  itemHas = [&](const Item& item) {
    if (item.listed) {
      return std::any_of(item.columns.begin(), item.columns.end(),
                         [&](const std::string& c) { return sqlite3_stricmp(c.c_str(), name.c_str()) == 0; });
    }
    if (item.open != std::string::npos) return queryNames(item.open + 1, closeOf(item.open));
    if (!item.table.qualified) {
      bool found = false;
      const bool has = commonHas(item.table.name, found);
      if (found) return has;
    }
    return hasColumnNamed(item.table, name);
  };
  std::string shown;
  for (const std::string& p : parts) shown += (shown.empty() ? "" : ".") + p;
  // The names the tables of the queries passed on the way out are known by, and whether a query passed
  // reads a table (when none does, SQLite looks further out itself and the name needs no qualifier).
  std::vector<std::string> passed;
  bool passedTables = false;
  const auto knownBy = [](const Item& item) {
    return !item.alias.empty() ? item.alias : item.open == std::string::npos ? item.table.name : std::string();
  };
  // The tables of one query: the qualifier the name is written with when they decide (empty: as written).
  const auto decide = [&](const std::vector<Item>& items) -> std::optional<std::string> {
    if (parts.size() >= 2) {
      const std::string& qualifier = parts[parts.size() - 2];
      for (const Item& item : items) {
        const bool named = item.alias.empty() ? item.open == std::string::npos && sqlite3_stricmp(item.table.name.c_str(), qualifier.c_str()) == 0 &&
                                                     (parts.size() == 2 || (item.table.qualified && sqlite3_stricmp(item.table.schema.c_str(), parts[0].c_str()) == 0))
                                               : parts.size() == 2 && sqlite3_stricmp(item.alias.c_str(), qualifier.c_str()) == 0;
        if (!named) continue;
        if (itemHas(item)) return std::string();
        fail("42703", "\"" + shown + "\" is not a column of \"" + qualifier + "\"");
      }
      return std::nullopt;
    }
    for (const Item& item : items) {
      if (!itemHas(item)) continue;
      if (!passedTables) return std::string();
      // A table of a subquery known by the same name would take the qualified name for its own.
      const std::string by = knownBy(item);
      if (by.empty() || std::any_of(passed.begin(), passed.end(), [&](const std::string& n) {
            return sqlite3_stricmp(n.c_str(), by.c_str()) == 0;
          })) {
        fail("42703", "\"" + shown + "\" names a column of a table around its subquery that a table of the subquery "
                      "hides: give one of them another correlation name");
      }
      return by;
    }
    for (const Item& item : items) {
      passedTables = true;
      if (!knownBy(item).empty()) passed.push_back(knownBy(item));
    }
    return std::nullopt;
  };
  bool innermost = true;
  for (size_t p = at;;) {
    const size_t open = openOf(p);
    const bool top = open == std::string::npos;
    if (top || opensQuery(open)) {
      const size_t begin = top ? 0 : open + 1, end = top ? last : closeOf(open);
      const auto part = partOf(begin, end, p);
      std::vector<Item> items = itemsOf(part.first, part.second);
      // A derived table sees nothing of the FROM it stands in.
      bool inFrom = false;
      if (!innermost) {
        for (const Item& item : items) inFrom = inFrom || (item.open != std::string::npos && item.open <= p && p <= closeOf(item.open));
      }
      // ORDER BY names the query's results first.
      if (!inFrom && parts.size() == 1 && innermost && findWord(begin, end, {"ORDER"}) < at && queryNames(begin, end)) {
        return {};
      }
      if (!inFrom) {
        if (auto decided = decide(items)) return *decided;
      }
      innermost = false;
    }
    if (top) break;
    p = open;
  }
  // The values an UPDATE writes are written apart from it: the table it updates is the query around them.
  if (updated_ && !tokens_.front().is("UPDATE")) {
    Item item;
    item.table = updated_->table;
    item.alias = updated_->alias;
    if (auto decided = decide({item})) return *decided;
  }
  fail("42703", "\"" + shown + "\" is not a column of the tables of its query");
}

// Whether the statement reads rows (its names are columns of the tables it reads), as a query, an
// INSERT, UPDATE or DELETE, or a view's definition do; a value written apart is its statement's.
bool Translator::readsRows() const {
  if (readsRows_) return *readsRows_;
  const Token& first = tokens_.front();
  return first.is("SELECT") || first.isSymbol("(") || first.is("WITH") || first.is("VALUES") || first.is("INSERT") ||
         first.is("UPDATE") || first.is("DELETE") ||
         (first.is("CREATE") && std::any_of(tokens_.begin(), tokens_.begin() + std::min<size_t>(tokens_.size(), 5),
                                            [](const Token& t) { return t.is("VIEW"); }));
}

// CAST(expression AS type): to the value an ORX column of that type stores (DECIMAL exact with the
// type's scale and compared as a DECIMAL column, CHAR blank-padded), to the type's storage class
// otherwise. A CAST of a column Q.C to a type stored as a binary value (castKeepsBlob) keeps a model
// as it is: the column is written where it stands (of the SELECT at token select), so that a model it
// passes on is read by row id as without the CAST (emitStoredLobArgument).
void Translator::emitCast(std::string& out, size_t select) {
  const size_t column = pos_ + 2;
  take();
  const Token& open = take();
  std::vector<Token> expression;
  size_t as = 0;
  for (int depth = 0; !(depth == 0 && peek().isSymbol(")"));) {
    const Token& t = take();
    if (t.kind == TokenKind::End || t.isSymbol(";")) unexpected(t);
    if (t.isSymbol("(")) ++depth;
    if (t.isSymbol(")")) --depth;
    if (depth == 0 && t.is("AS")) as = expression.size();
    expression.push_back(t);
  }
  take();
  if (as == 0) unexpected(expression.empty() ? open : expression.back());
  Token end;
  end.offset = expression[as].offset;
  std::vector<Token> typeTokens(expression.begin() + static_cast<long>(as) + 1, expression.end());
  typeTokens.push_back(end);
  expression.resize(as);
  const bool oneColumn = as == 3 && expression[0].isName() && expression[1].isSymbol(".") && expression[2].isName();
  Translator target(db_, session_, std::move(typeTokens));
  OrxType type = target.takeType();
  target.expectEnd();
  if (oneColumn && storedLobs_ && castKeepsBlob(type)) {
    const size_t after = pos_;
    pos_ = column;
    out += " CAST (";
    if (!emitStoredLobArgument(out, select)) emitNameChain(out);
    out += " AS BLOB )";
    pos_ = after;
    return;
  }
  if (storedLobs_ && castKeepsBlob(type)) {
    // Any other expression goes on in the statement itself, where a model it passes on (a COALESCE of
    // models) is read by row id as without the CAST; its type is written when its AS comes.
    blobCasts_[column + as] = pos_ - 1;
    pos_ = column - 1;
    nameStart_ = out.size();
    out += " CAST";
    nameEnd_ = out.size();
    return;
  }
  // A binary string is cast to no number and no datetime: a value whose type only shows when it is
  // computed (a marker bound as binary) is refused then.
  const bool plain = expression.size() == 1 && (expression[0].kind == TokenKind::Number ||
                                                expression[0].kind == TokenKind::String || expression[0].is("NULL"));
  const bool numberOrDatetime =
      numberTypeCode(type) || type.builtinName == "DECIMAL" ||
      (type.affinity != "BLOB" && temporalTypeCode(type.builtinName));
  std::string text = emitTokens(std::move(expression), end.offset);
  if (numberOrDatetime && !plain) {
    text = " ORX_NOT_BINARY (" + text + ", " +
           quoteLiteral("42846: A binary string cannot be cast to type " + type.builtinName) + " )";
  }
  if (type.builtinName == "DECIMAL") {
    // The text a DECIMAL column stores, with that column's affinity and collation, so that it orders and
    // compares by value (a number beside it read as text, two decimals by their values) wherever it goes.
    out += " ( CAST ( ORX_DECIMAL (" + text + ", " + std::to_string(type.length) + ", " + std::to_string(type.scale) +
           " ) AS TEXT ) COLLATE ORX_DECIMAL )";
  } else if (isBlankPadded(type) || isGraphicPadded(type)) {
    // Cut to the type's length first (a number too long for it is refused), then padded to exactly it.
    const std::string length = std::to_string(type.length) + (isBlankPadded(type) ? " )" : ", 1 )");
    out += " ORX_PAD ( ORX_CUT (" + text + ", " + length + ", " + length;
  } else if (char code = numberTypeCode(type)) {
    out += std::string(" ORX_NUMBER (") + text + ", '" + code + "' )";
  } else if (char kind = type.affinity == "BLOB" ? 0 : temporalTypeCode(type.builtinName)) {
    out += std::string(" ORX_DATETIME (") + text + ", '" + kind + "' )";
  } else if (type.affinity == "TEXT" && (type.builtinName == "VARCHAR" || type.builtinName == "LONG VARCHAR" ||
                                         type.builtinName == "CLOB")) {
    // A text compares as a text, blank-padded, whatever column it came from (a datetime column's
    // collation would read it as a datetime). A double is the text it is shown as (ORX_TEXT).
    out += type.builtinName == "VARCHAR" ? " ( ORX_CUT (" + text + ", " + std::to_string(type.length) + " ) COLLATE RTRIM )"
                                         : " ( ORX_TEXT (" + text + " ) COLLATE RTRIM )";
  } else if (type.affinity == "TEXT" && (type.builtinName == "VARGRAPHIC" || type.builtinName == "LONG VARGRAPHIC" ||
                                         type.builtinName == "DBCLOB")) {
    out += type.builtinName == "VARGRAPHIC" ? " ORX_CUT (" + text + ", " + std::to_string(type.length) + ", 1 )"
                                            : " ORX_TEXT (" + text + " )";
  } else {
    out += " CAST (" + text + " AS " + type.affinity + " )";
  }
}

// ORX clauses that SQLite writes differently or not at all.
bool Translator::emitTrailingClause(std::string& out) {
  const Token& t = peek();
  if (t.is("FOR") && (peek(1).is("FETCH") || peek(1).is("READ")) && peek(2).is("ONLY")) {
    pos_ += 3;  // cursors are read-only here anyway
    return true;
  }
  // FOR UPDATE [OF column, ...]: the query reads under its unit of work's write lock (the columns do
  // not matter: the lock is the database's).
  if (t.is("FOR") && peek(1).is("UPDATE")) {
    pos_ += 2;
    if (accept("OF")) {
      do {
        if (!peek().isName()) expect("column name");
        ++pos_;
      } while (acceptSymbol(","));
    }
    result_.writeIntent = true;
    return true;
  }
  if (t.is("FETCH") && peek(1).is("FIRST")) {
    pos_ += 2;
    std::string count = "1";
    if (peek().kind == TokenKind::Number) count = std::to_string(takeInteger());
    if (!accept("ROWS")) expect("ROW");
    expect("ONLY");
    out += " LIMIT " + count;
    return true;
  }
  if (t.is("OPTIMIZE") && peek(1).is("FOR")) {
    pos_ += 2;
    takeInteger();
    if (!accept("ROWS")) expect("ROW");
    return true;
  }
  if (t.is("WITH") && (peek(1).is("UR") || peek(1).is("CS") || peek(1).is("RS") || peek(1).is("RR"))) {
    pos_ += 2;  // isolation is the connection's
    return true;
  }
  if (t.is("WITH") && (peek(1).is("CHECK") || peek(1).is("CASCADED") || peek(1).is("LOCAL"))) {
    pos_ += 1;
    if (!accept("CASCADED")) accept("LOCAL");
    expect("CHECK");
    expect("OPTION");
    return true;
  }
  return false;
}

// The syntax error SQLite's parser finds in sql, empty when none: undefined names and the like are
// reported when the statement runs.
std::string Translator::syntaxError(const std::string& sql) const {
  if (!db_) return "";
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr);
  sqlite3_finalize(stmt);
  if (rc == SQLITE_OK) return "";
  std::string message = sqlite3_errmsg(db_);
  if (message.find("syntax error") == std::string::npos && message.find("incomplete input") == std::string::npos &&
      message.find("unrecognized token") == std::string::npos) {
    return "";
  }
  return message;
}

// SQLite's parser is the final judge of the rewritten text; its syntax errors are the statement's.
void Translator::checkSyntax(const std::string& sql) const {
  const std::string message = syntaxError(sql);
  if (message.empty()) return;
  size_t open = message.find("near \"");
  if (open == std::string::npos) fail("42601", "Unexpected end of statement");
  std::string near = message.substr(open + 6, message.rfind("\":") - open - 6);
  if (near.size() >= 2 && near.front() == '"' && near.back() == '"') near = near.substr(1, near.size() - 2);
  fail("42601", "Unexpected token \"" + near + "\"");
}

namespace {

// A comparison with ANY, SOME or ALL of a subquery: "x = ANY (SELECT ...)" and "= SOME" are written
// "x IN (SELECT ...)", "x <> ALL (SELECT ...)" "x NOT IN (SELECT ...)". Each is true, false or unknown
// for the same rows as the other (a NULL in the subquery's values makes a comparison that finds no
// equal one unknown in both), and IN is typed and compared as everywhere else. The other quantified
// comparisons are refused: the message, empty where tokens has none.
std::string writeQuantifiedComparisons(std::vector<Token>& tokens) {
  for (size_t i = 1; i + 2 < tokens.size(); ++i) {
    const Token& q = tokens[i];
    if (!q.is("ANY") && !q.is("SOME") && !q.is("ALL")) continue;
    const Token& op = tokens[i - 1];
    const bool equal = op.isSymbol("="), unequal = op.isSymbol("<>") || op.isSymbol("!=");
    if (!equal && !unequal && !op.isSymbol("<") && !op.isSymbol(">") && !op.isSymbol("<=") && !op.isSymbol(">=")) {
      continue;
    }
    const Token& query = tokens[i + 2];
    if (!tokens[i + 1].isSymbol("(")) continue;
    // A list of values is no operand of a quantified comparison (IN takes one).
    if (!(query.is("SELECT") || query.is("WITH") || query.is("VALUES") || query.isSymbol("("))) {
      return "Unexpected token \"" + query.raw + "\": the comparison \"" + op.raw + " " + q.raw +
             "\" takes a subquery";
    }
    const bool all = q.is("ALL");
    if (!(equal && !all) && !(unequal && all)) {
      return "The quantified comparison \"" + op.raw + " " + q.raw +
             "\" is not supported: only = ANY, = SOME and <> ALL are (as IN and NOT IN); compare with MIN or "
             "MAX of the subquery, or write EXISTS or NOT EXISTS";
    }
    Token in = q;
    in.kind = TokenKind::Word;
    in.text = in.raw = "IN";
    if (all) {
      Token negation = op;
      negation.kind = TokenKind::Word;
      negation.text = negation.raw = "NOT";
      tokens[i - 1] = negation;
      tokens[i] = in;
    } else {
      in.offset = op.offset;
      tokens[i - 1] = in;
      tokens.erase(tokens.begin() + static_cast<long>(i));
    }
  }
  return {};
}

// Removes the tokens marked dropped, keeping the order of the others.
void dropMarked(std::vector<Token>& tokens, const std::vector<bool>& dropped) {
  size_t kept = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (dropped[i]) continue;
    if (kept != i) tokens[kept] = std::move(tokens[i]);
    ++kept;
  }
  tokens.resize(kept);
}

// An ORDER BY or FETCH FIRST ends a query: one before a UNION, EXCEPT or INTERSECT at its own depth
// would order or limit a part of the compound, which stands in brackets to have its own. The statement
// is refused as the syntax error it is; the message, empty where the tokens of a query or DML
// statement (or CREATE VIEW) have none such.
std::string clauseBeforeSetOperator(const std::vector<Token>& tokens) {
  if (tokens.empty()) return {};
  const Token& first = tokens[0];
  const bool query = first.is("SELECT") || first.is("WITH") || first.isSymbol("(") || first.is("VALUES") ||
                     first.is("INSERT") || first.is("UPDATE") || first.is("DELETE") ||
                     (first.is("CREATE") && tokens.size() > 1 && tokens[1].is("VIEW"));
  if (!query) return {};
  // Per depth of brackets: whether an ORDER BY or FETCH FIRST stood at it.
  std::vector<bool> ended{false};
  for (size_t i = 0; i + 1 < tokens.size() && tokens[i].kind != TokenKind::End; ++i) {
    const Token& t = tokens[i];
    const Token& next = tokens[i + 1];
    if (t.isSymbol("(")) {
      ended.push_back(false);
    } else if (t.isSymbol(")")) {
      if (ended.size() > 1) ended.pop_back();
    } else if ((t.is("ORDER") && next.is("BY")) || (t.is("FETCH") && (next.is("FIRST") || next.is("NEXT")))) {
      ended.back() = true;
    } else if ((t.is("UNION") || t.is("EXCEPT") || t.is("INTERSECT")) && ended.back()) {
      return "Unexpected token \"" + t.raw + "\": a part of a UNION, EXCEPT or INTERSECT with its own ORDER BY or " +
             "FETCH FIRST stands in brackets";
    }
  }
  return {};
}

// A view's query may stand in parentheses (CREATE VIEW V AS (SELECT ...), AS (VALUES ...)): the same
// query, typed and catalogued as it is without them. The brackets that enclose the whole of it go.
void unwrapViewQuery(std::vector<Token>& tokens) {
  size_t as = 0;
  if (tokens.size() >= 4 && tokens[0].is("CREATE") && tokens[1].is("VIEW")) {
    for (size_t i = 2, depth = 0; i < tokens.size() && tokens[i].kind != TokenKind::End; ++i) {
      if (tokens[i].isSymbol("(")) ++depth;
      else if (tokens[i].isSymbol(")") && depth > 0) --depth;
      else if (depth == 0 && tokens[i].is("AS")) {
        as = i;
        break;
      }
    }
  } else if (tokens.size() >= 5 && tokens[0].is("INSERT") && tokens[1].is("INTO")) {
    // An INSERT's query in brackets, after the table's name and its list of columns, if any.
    size_t at = 3;
    while (at + 1 < tokens.size() && tokens[at].isSymbol(".")) at += 2;
    if (at + 1 < tokens.size() && tokens[at].isSymbol("(") && !tokens[at + 1].is("SELECT") &&
        !tokens[at + 1].is("VALUES") && !tokens[at + 1].is("WITH") && !tokens[at + 1].isSymbol("(")) {
      for (size_t depth = 0; at < tokens.size(); ++at) {
        if (tokens[at].isSymbol("(")) ++depth;
        else if (tokens[at].isSymbol(")") && --depth == 0) break;
      }
      ++at;
    }
    as = at - 1;
  }
  if (as == 0) return;
  while (as + 1 < tokens.size() && tokens[as + 1].isSymbol("(")) {
    size_t close = as + 1;
    for (size_t depth = 0; close < tokens.size(); ++close) {
      if (tokens[close].isSymbol("(")) ++depth;
      else if (tokens[close].isSymbol(")") && --depth == 0) break;
    }
    // Only brackets around the whole query, which holds a query: "(SELECT ...) UNION ..." stays.
    if (close + 1 >= tokens.size() || tokens[close + 1].kind != TokenKind::End) return;
    const Token& inner = tokens[as + 2];
    if (!inner.is("SELECT") && !inner.is("WITH") && !inner.is("VALUES") && !inner.isSymbol("(")) return;
    tokens.erase(tokens.begin() + static_cast<long>(close));
    tokens.erase(tokens.begin() + static_cast<long>(as) + 1);
  }
}

// A fullselect in parentheses is the same fullselect: "x IN ((SELECT ...))" (also "= ANY ((SELECT ...))",
// which is written as IN above) compares x with every row of the query, as "x IN (SELECT ...)" does.
// SQLite would read the parenthesised query as a scalar subquery, the only value of a list, and take its
// first row. The parentheses around a fullselect that is an IN list's only element go, at any depth; a
// list of values, a row or an expression with a query in it stays as written.
void unwrapListedQueries(std::vector<Token>& tokens) {
  // The ')' of every '(' (tokens.size() where none closes it), found once.
  std::vector<size_t> match(tokens.size(), tokens.size());
  std::vector<size_t> open;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].isSymbol("(")) open.push_back(i);
    if (tokens[i].isSymbol(")") && !open.empty()) {
      match[open.back()] = i;
      open.pop_back();
    }
  }
  // Whether tokens [from, end) are a fullselect: a query, or a query in parentheses followed by what
  // continues a fullselect (a set operator, ORDER BY, FETCH FIRST, OFFSET, LIMIT).
  const auto fullselect = [&](size_t from, size_t end) {
    while (from < end) {
      const Token& t = tokens[from];
      if (t.is("SELECT") || t.is("WITH") || t.is("VALUES")) return true;
      if (!t.isSymbol("(") || match[from] >= end) return false;
      const size_t close = match[from];
      if (close + 1 < end) {
        const Token& next = tokens[close + 1];
        if (!isSetOperator(next) && !next.is("ORDER") && !next.is("FETCH") && !next.is("OFFSET") &&
            !next.is("LIMIT")) {
          return false;
        }
      }
      ++from;
      end = close;
    }
    return false;
  };
  std::vector<bool> dropped(tokens.size(), false);
  for (size_t i = 0; i + 2 < tokens.size(); ++i) {
    if (!tokens[i].is("IN") || !tokens[i + 1].isSymbol("(") || match[i + 1] >= tokens.size()) continue;
    // The parentheses that only nest (( ... )) inside the list's own, and what they hold.
    size_t first = i + 2, last = match[i + 1];
    while (tokens[first].isSymbol("(") && match[first] + 1 == last) {
      last = match[first];
      ++first;
    }
    if (first == i + 2 || !fullselect(first, last)) continue;
    for (size_t k = i + 2; k < first; ++k) dropped[k] = dropped[match[k]] = true;
  }
  dropMarked(tokens, dropped);
}

// GROUP BY (a, b) groups as GROUP BY a, b does: the brackets around a list of two or more expressions
// that is an item of the grouping list go, redundant ones too (GROUP BY ((a, b))), and beside other items
// the list's expressions are grouped by with theirs (GROUP BY (a, b), a is GROUP BY a, b, a). SQLite
// would read the brackets as one row value and refuse it. A bracketed single expression, a query, and
// brackets around a part of an item stay as written.
void unwrapGroupingList(std::vector<Token>& tokens) {
  std::vector<bool> dropped(tokens.size(), false);
  // For each '(', the index of its ')' (the number of tokens when none).
  std::vector<size_t> match(tokens.size(), tokens.size()), open;
  for (size_t k = 0; k < tokens.size() && tokens[k].kind != TokenKind::End; ++k) {
    if (tokens[k].isSymbol("(")) open.push_back(k);
    if (tokens[k].isSymbol(")") && !open.empty()) {
      match[open.back()] = k;
      open.pop_back();
    }
  }
  // A token the grouping list ends before.
  const auto endsList = [](const Token& t) {
    return t.kind == TokenKind::End || t.isSymbol(";") || t.isSymbol(")") || t.is("HAVING") || t.is("ORDER") ||
           isSetOperator(t) || t.is("FETCH") || t.is("LIMIT") || t.is("OFFSET") || t.is("FOR") || t.is("WITH");
  };
  // Drops the brackets of the item at item (a '(') when they hold a list of expressions.
  const auto unwrapItem = [&](size_t item) {
    // The innermost of the brackets that wrap one another exactly: the list's own.
    size_t inner = item;
    while (tokens[inner + 1].isSymbol("(") && match[inner + 1] + 1 == match[inner]) ++inner;
    const Token& first = tokens[inner + 1];
    if (first.is("SELECT") || first.is("WITH") || first.is("VALUES")) return;
    bool list = false;
    for (size_t k = inner + 1; k < match[inner] && !list; ++k) {
      if (tokens[k].isSymbol(",")) list = true;
      else if (tokens[k].isSymbol("(")) k = match[k];
    }
    if (!list) return;
    for (size_t k = item; k <= inner; ++k) dropped[k] = dropped[match[k]] = true;
  };
  for (size_t i = 0; i + 3 < tokens.size(); ++i) {
    if (!tokens[i].is("GROUP") || !tokens[i + 1].is("BY")) continue;
    // Each item of the list: from its first token to the "," after it or the end of the list.
    for (size_t item = i + 2; item < tokens.size();) {
      size_t k = item;
      while (k < tokens.size() && !tokens[k].isSymbol(",") && !endsList(tokens[k])) {
        k = tokens[k].isSymbol("(") ? match[k] : k;
        if (k < tokens.size()) ++k;
      }
      if (k >= tokens.size()) break;  // a bracket never closed: the statement is refused as written
      if (tokens[item].isSymbol("(") && match[item] + 1 == k) unwrapItem(item);
      if (!tokens[k].isSymbol(",")) break;
      item = k + 1;
    }
  }
  dropMarked(tokens, dropped);
}

// A decimal constant in brackets is that constant: "(1.50)", "((0.5))", "(-99.)" and "(+99.)" are the
// DECIMAL of the digits and scale written, wherever they stand (an argument of MOD or DIGITS, a column
// of a compound's part, a concatenation, an aggregate). The brackets go where they only group an
// expression (after an operator, a comma, a bracket or a word an expression follows); those of a call,
// a type, an IN list and a VALUES row stay. Each constant is then typed, and written to the store, as
// the one without brackets is, in one place rather than in each form that takes a constant.
void unwrapDecimalConstants(std::vector<Token>& tokens) {
  const auto decimal = [](const Token& t) {
    return t.kind == TokenKind::Number && t.text.find('.') != std::string::npos &&
           t.text.find_first_of("eE") == std::string::npos;
  };
  const auto sign = [](const Token& t) { return t.isSymbol("-") || t.isSymbol("+"); };
  const auto grouping = [](const Token& before) {
    static const char* const symbols[] = {"(", ",", "+", "-", "*", "/", "||", "=", "<>", "<", ">", "<=", ">=", "!="};
    static const char* const words[] = {"SELECT", "WHERE", "AND",    "OR",       "NOT",     "THEN",  "ELSE",
                                        "WHEN",   "CASE",  "HAVING", "DISTINCT", "BETWEEN", "RETURN", "ON"};
    for (const char* s : symbols) {
      if (before.isSymbol(s)) return true;
    }
    for (const char* w : words) {
      if (before.is(w)) return true;
    }
    return false;
  };
  if (std::none_of(tokens.begin(), tokens.end(), decimal)) return;
  // Per open bracket (and the statement itself): whether a VALUES list's rows stand at that level, so
  // that a row "(1.50)" after a comma keeps its brackets.
  std::vector<bool> valuesRows{false};
  std::vector<Token> out;
  out.reserve(tokens.size());
  for (Token& t : tokens) {
    if (t.isSymbol("(")) {
      valuesRows.push_back(false);
    } else if (t.isSymbol(")")) {
      if (valuesRows.size() > 1) valuesRows.pop_back();
      const size_t n = out.size();
      const size_t open = n >= 2 && out[n - 2].isSymbol("(") ? n - 2 : n >= 3 && sign(out[n - 2]) && out[n - 3].isSymbol("(") ? n - 3 : n;
      if (open < n && open > 0 && decimal(out[n - 1]) && grouping(out[open - 1]) &&
          !(out[open - 1].isSymbol(",") && valuesRows.back())) {
        out.erase(out.begin() + static_cast<long>(open));
        continue;
      }
    } else if (t.is("VALUES")) {
      valuesRows.back() = true;
    } else if (t.is("SELECT") || t.is("UNION") || t.is("EXCEPT") || t.is("INTERSECT") || t.is("ORDER") ||
               t.is("FETCH") || t.is("FOR") || t.is("OPTIMIZE") || t.is("LIMIT") || t.is("OFFSET")) {
      valuesRows.back() = false;
    }
    out.push_back(std::move(t));
  }
  tokens = std::move(out);
}

// What of the statement the store's parser cannot take, told from its tokens in one pass before any pass
// of the translation that recurses into its parts or rescans them for each level or part: SQLite's words
// for it, or null. Only what the translated text would certainly exceed is told here; the parser judges
// the rest. One is a compound of more parts than the store takes (compoundParts): an INTERSECT after a
// UNION or EXCEPT is grouped with its neighbours into one part, a UNION or EXCEPT never, nor an INTERSECT
// before them. The other is nesting: the parser keeps an entry on its stack of 100 for every bracket,
// CASE and prefix operator (NOT, a sign) still open, so what is counted is a lower bound of what it
// would keep of the translated text:
// - the brackets around a fullselect that is an IN list's only element go, however many (none counted);
// - a nested call of a registered routine is chained into one call of many steps (1/64 each);
// - brackets, calls, CASEs and signs in an expression of typed arithmetic become one call of all its
//   operations; the typing follows 200 levels of them per query (kTypedLevels leaves room above), and
//   subqueries nested up to 32 deep (kTypedQueries): deeper ones are left as written, every level counted.
const char* beyondParser(const std::vector<Token>& tokens, size_t compoundParts,
                         const std::function<bool(const std::string&)>& builtin) {
  constexpr size_t kParserStack = 100, kTypedLevels = 256, kTypedQueries = 48, kChainedCalls = 64;
  const auto query = [&](size_t i) {
    return i < tokens.size() && (tokens[i].is("SELECT") || tokens[i].is("WITH") || tokens[i].is("VALUES"));
  };
  // The brackets that only wrap a fullselect that is an IN list's only element.
  std::vector<bool> wrapping(tokens.size(), false);
  for (size_t i = 0; i + 1 < tokens.size(); ++i) {
    if (!tokens[i].is("IN") || !tokens[i + 1].isSymbol("(")) continue;
    size_t j = i + 2;
    while (j < tokens.size() && tokens[j].isSymbol("(")) ++j;
    if (j > i + 2 && query(j)) std::fill(wrapping.begin() + static_cast<long>(i) + 2, wrapping.begin() + static_cast<long>(j), true);
  }
  struct Query {
    size_t levels = 0;  // brackets, calls and CASEs open in this query
    size_t chained = 0;  // calls of routines open in it
    size_t cases = 0;
    size_t allowed = 0;  // what translation may flatten of it
    size_t beyond() const {
      const size_t counted = levels + chained / kChainedCalls;
      return counted > allowed ? counted - allowed : 0;
    }
  };
  enum class Bracket { Counted, Routine, Wrapping, Query };
  std::vector<Query> queries(1);
  queries.back().allowed = kTypedLevels;
  std::vector<Bracket> open;
  // Per bracket open (and the statement): the parts of the compound in it, and whether one was a UNION or EXCEPT.
  std::vector<std::pair<size_t, bool>> parts{{1, false}};
  size_t below = 0, signs = 0;  // what the queries around the innermost one count; the prefix operators in a row
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    Query& q = queries.back();
    if (t.is("NOT") || t.isSymbol("-") || t.isSymbol("+")) {
      ++signs;  // the first may be an infix operator
    } else {
      signs = 0;
    }
    if (t.is("UNION") || t.is("EXCEPT") || (t.is("INTERSECT") && !parts.back().second)) {
      if (!t.is("INTERSECT")) parts.back().second = true;
      if (++parts.back().first > compoundParts) return "too many terms in compound SELECT";
    } else if (t.isSymbol("(")) {
      parts.push_back({1, false});
    } else if (t.isSymbol(")") && parts.size() > 1) {
      parts.pop_back();
    }
    if (t.isSymbol("(")) {
      if (query(i + 1) && !wrapping[i]) {
        ++q.levels;
        below += q.beyond();
        queries.emplace_back();
        queries.back().allowed = queries.size() <= kTypedQueries ? kTypedLevels : 0;
        open.push_back(Bracket::Query);
        continue;
      }
      const Token* name = i > 0 ? &tokens[i - 1] : nullptr;
      const bool routine = name && name->isName() && !wrapping[i] &&
                           !(name->kind == TokenKind::Word && isSqlKeyword(name->text)) &&
                           ((i > 1 && tokens[i - 2].isSymbol(".")) || !name->isRegularName() || !builtin(name->text));
      open.push_back(wrapping[i] ? Bracket::Wrapping : routine ? Bracket::Routine : Bracket::Counted);
      if (routine) ++q.chained;
      else if (!wrapping[i]) ++q.levels;
    } else if (t.isSymbol(")") && !open.empty()) {
      const Bracket closed = open.back();
      open.pop_back();
      if (closed == Bracket::Query && queries.size() > 1) {
        queries.pop_back();
        below -= queries.back().beyond();
        --queries.back().levels;
      } else if (closed == Bracket::Routine && q.chained > 0) {
        --q.chained;
      } else if (closed == Bracket::Counted && q.levels > 0) {
        --q.levels;
      }
    } else if (t.is("CASE")) {
      ++q.levels;
      ++q.cases;
    } else if (t.is("END") && q.cases > 0) {
      --q.levels;
      --q.cases;
    }
    const size_t extra = signs > 1 ? signs - 1 : 0;
    const Query& now = queries.back();
    const size_t counted = now.levels + now.chained / kChainedCalls + extra;
    if (below + (counted > now.allowed ? counted - now.allowed : 0) >= kParserStack) return "parser stack overflow";
  }
  return nullptr;
}

// The store's own reading of digits is not always the double nearest them, even for a double's
// shortest digits: about one constant in 200 with a large exponent is a unit off (6.14706847765558E271),
// and some doubles below 1E-290 no digits at all give it. A floating-point constant is written for the
// store in a form it computes to that very double: its shortest digits where the store reads them so,
// else 19 digits beside its exact value that both readings take for it, else (a tiny double) such digits
// of the double 2^200 times larger multiplied by 2^-200, which is exact.
class StoreRealReader {
 public:
  StoreRealReader() {
    if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db_, "SELECT CAST(?1 AS REAL)", -1, &read_, nullptr) != SQLITE_OK) {
      read_ = nullptr;
    }
  }
  ~StoreRealReader() {
    sqlite3_finalize(read_);
    sqlite3_close(db_);
  }
  StoreRealReader(const StoreRealReader&) = delete;
  StoreRealReader& operator=(const StoreRealReader&) = delete;

  // Whether the store reads text as exactly real (false when it cannot be asked).
  bool readsAs(const std::string& text, double real) {
    if (!read_) return false;
    sqlite3_reset(read_);
    if (sqlite3_bind_text(read_, 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK ||
        sqlite3_step(read_) != SQLITE_ROW) {
      return false;
    }
    const double read = sqlite3_column_double(read_, 0);
    sqlite3_reset(read_);
    return std::memcmp(&read, &real, sizeof read) == 0;
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* read_ = nullptr;
};

// Digits the store reads as the positive double real (empty when none is found near it).
std::string storeRealDigits(StoreRealReader& store, double real) {
  char text[kShortestRealSize];
  std::string shortest(text, shortestRealText(real, text));
  if (shortest.find_first_of("eE") == std::string::npos) shortest += "e0";
  if (store.readsAs(shortest, real)) return shortest;
  char exact[64];
  std::snprintf(exact, sizeof exact, "%.18e", real);  // d.dddddddddddddddddde±x
  const char* e = std::strchr(exact, 'e');
  if (!e || e - exact != 20) return {};
  std::uint64_t digits = static_cast<std::uint64_t>(exact[0] - '0');
  for (const char* c = exact + 2; c < e; ++c) digits = digits * 10 + static_cast<std::uint64_t>(*c - '0');
  const std::string exponent = "e" + std::to_string(std::strtol(e + 1, nullptr, 10) - 18);
  for (std::uint64_t step = 0; step <= 64; ++step) {
    for (const std::uint64_t candidate : {digits - step, digits + step}) {
      const std::string written = std::to_string(candidate) + exponent;
      double ours = 0;
      if (!readRealText(written.data(), written.size(), ours) && ours == real && store.readsAs(written, real)) {
        return written;
      }
    }
  }
  return {};
}

// A floating-point constant (one with an exponent) becomes the shortest digits of the double nearest
// it, which SQLite reads back as that very double: its own reading of long digits is not always the
// nearest (2.4703282292062328E-324 would be 0, 1.7976931348623158079E308 the largest double). One too
// small for the doubles is 0, as a column stores it; one beyond them is left as it is written, for the
// statement to refuse where it is written out (22003).
void writeFloatingConstant(Token& t) {
  if (t.kind != TokenKind::Number || t.text.find_first_of("eE") == std::string::npos) return;
  double real = 0;
  if (readRealText(t.text.data(), t.text.size(), real)) return;
  char text[kShortestRealSize];
  std::string shortest(text, shortestRealText(real, text));
  if (shortest.find_first_of("eE") == std::string::npos) shortest += "e0";
  t.text = shortest;
}

}  // namespace

std::string storeRealLiteral(double real, bool product) {
  const bool negative = std::signbit(real);
  const double magnitude = std::fabs(real);
  if (magnitude > 0 && std::isfinite(magnitude)) {
    thread_local StoreRealReader store;
    const std::string sign = negative ? "-" : "";
    if (std::string written = storeRealDigits(store, magnitude); !written.empty()) return sign + written;
    if (product && magnitude < 1e-250) {
      const std::string larger = storeRealDigits(store, std::ldexp(magnitude, 200));
      const std::string factor = storeRealDigits(store, std::ldexp(1.0, -200));
      if (!larger.empty() && !factor.empty()) return sign + "( " + larger + " * " + factor + " )";
    }
  }
  char text[kShortestRealSize];
  std::string shortest(text, shortestRealText(real, text));
  if (shortest.find_first_of("eE") == std::string::npos) shortest += "e0";
  return shortest;
}

namespace {

Translation translateStatement(sqlite3* db, const SessionInfo& session, const char* sql, long length) {
  size_t n = length < 0 ? std::strlen(sql) : static_cast<size_t>(length);
  TokenList list = tokenize(sql, n);
  if (!list.ok) return failure("42601", "Unexpected token \"" + list.error + "\"");
  {
    CatalogReader catalog(db);
    std::map<std::string, bool> builtins;
    const auto builtin = [&](const std::string& name) {
      auto found = builtins.find(name);
      if (found == builtins.end()) found = builtins.emplace(name, builtinFunctionName(catalog, name)).first;
      return found->second;
    };
    const int parts = db ? sqlite3_limit(db, SQLITE_LIMIT_COMPOUND_SELECT, -1) : 0;
    if (const char* beyond = beyondParser(list.tokens, parts > 0 ? static_cast<size_t>(parts) : SIZE_MAX, builtin)) {
      return failure("54001", std::string("The statement is too long or too complex (") + beyond + ")");
    }
    unqualifyBuiltinCalls(list.tokens, builtin);
  }
  list.tokens = expandFunctionForms(std::move(list.tokens));
  if (list.tokens.size() == 1) return failure("42601", "Unexpected end of statement");
  if (const std::string refused = writeQuantifiedComparisons(list.tokens); !refused.empty()) {
    return failure("42601", refused);
  }
  if (const std::string refused = clauseBeforeSetOperator(list.tokens); !refused.empty()) {
    return failure("42601", refused);
  }
  unwrapListedQueries(list.tokens);
  unwrapGroupingList(list.tokens);
  unwrapViewQuery(list.tokens);
  unwrapDecimalConstants(list.tokens);
  for (Token& t : list.tokens) {
    if (t.kind == TokenKind::Number && tooManyDigits(t.text)) {
      return failure("42820", "The numeric constant \"" + t.text.substr(0, 64) + "\" has more than " +
                                  std::to_string(kMaxDecimalPrecision) + " digits");
    }
    writeFloatingConstant(t);
  }
  try {
    Translator translator(db, session, std::move(list.tokens));
    translator.setText(std::string(sql, n));
    return translator.run();
  } catch (const TranslationError& e) {
    return failure(e.sqlstate, e.message);
  }
}

}  // namespace

Translation translate(sqlite3* db, const SessionInfo& session, const char* sql, long length) {
  if (!sql) return failure("42601", "Unexpected end of statement");
  // What the count of levels before the translation lets through may still take more stack than the
  // thread has where frames are large: the recursions over the statement measure the stack they use.
  const StackBudget budget;
  try {
    return translateStatement(db, session, sql, length);
  } catch (const StackExhausted&) {
    return failure("54001", "The statement is too long or too complex (nested too deeply)");
  }
}

TypeReader Translator::typeReader() {
  // A type written in the statement's own words (a CAST's target, a catalog's declaration), read by a
  // translator of its own; nullopt where it is none.
  return [this](std::vector<Token> typeTokens) -> std::optional<OrxType> {
    try {
      Translator target(db_, session_, std::move(typeTokens));
      OrxType type = target.takeType();
      target.expectEnd();
      return type;
    } catch (const TranslationError&) {
      return std::nullopt;
    }
  };
}

ResultColumns Translator::resultColumns() {
  const Token& first = tokens_.front();
  if (!(first.is("SELECT") || first.is("WITH") || first.isSymbol("(") || first.is("VALUES"))) return {};
  const TypeReader readType = typeReader();
  ResultColumns result;
  for (const QueryColumn& column : queryColumns(tokens_, 0, catalog_, session_.currentSchema, readType)) {
    std::string declared;
    // A structured type has no built-in type of its values: its column is described as it is read.
    if (column.type && !column.type->builtinName.empty()) {
      const OrxType& type = *column.type;
      declared = type.builtinName + "(" + std::to_string(type.length) + "," + std::to_string(type.scale) + ")" +
                 (type.subtype == 'B' ? " FOR BIT DATA" : "");
    }
    result.types.push_back(std::move(declared));
    result.names.push_back(column.name);
  }
  return result;
}

ResultColumns resultColumns(sqlite3* db, const SessionInfo& session, const char* sql, long length) {
  if (!sql) return {};
  const StackBudget budget;
  try {
    size_t n = length < 0 ? std::strlen(sql) : static_cast<size_t>(length);
    TokenList list = tokenize(sql, n);
    if (!list.ok || list.tokens.size() == 1) return {};
    {
      CatalogReader catalog(db);
      unqualifyBuiltinCalls(list.tokens, [&](const std::string& name) { return builtinFunctionName(catalog, name); });
    }
    list.tokens = expandFunctionForms(std::move(list.tokens));
    if (!writeQuantifiedComparisons(list.tokens).empty()) return {};
    unwrapListedQueries(list.tokens);
    unwrapGroupingList(list.tokens);
    unwrapDecimalConstants(list.tokens);
    Translator translator(db, session, std::move(list.tokens));
    return translator.resultColumns();
  } catch (const TranslationError&) {
    return {};
  } catch (const StackExhausted&) {
    return {};
  }
}

int prepareConnection(sqlite3* db, std::string& error) {
  int rc = registerFunctions(db);
  if (rc != SQLITE_OK) {
    error = sqlite3_errmsg(db);
    return rc;
  }
  return createCatalog(db, error);
}

}  // namespace orx
