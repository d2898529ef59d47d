// Typing a query's select list by the server's rules, over the tokens of the statement. Nothing here
// decides what a statement does: a type not told leaves the column to the catalog's guess from its
// values, so a shape this reader does not know costs a type, never a statement.
#include "platform/orx/view_types.h"

#include "platform/orx/decimal.h"
#include "platform/orx/stack_budget.h"
#include "platform/orx/temporal.h"

#include <algorithm>
#include <iterator>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

namespace orx {
namespace {

// Nesting of derived tables and subqueries followed; deeper ones stay untyped.
constexpr int kMaxDepth = 32;
// Nesting of parentheses, functions and CASE followed within one item.
constexpr int kMaxNesting = 200;

struct Unreadable {};  // thrown inside an item: the item has no known type

// A typed expression: unknown, the NULL constant (no type of its own), a parameter marker (the type
// of what it meets), or a type.
struct Ty {
  enum Kind { Unknown, Null, Marker, Known, Duration } kind = Unknown;
  OrxType type;
  char unit = 0;    // a labeled duration: the letter of its unit ('y' years ... 'u' microseconds)
  size_t word = 0;  // and the token of its unit's word
  //! A column of a table as it is stored, which compares under its column's own collation (a CHAR or
  //! GRAPHIC column's without trailing blanks); false for a column of a view or derived table, whose
  //! value may be computed.
  bool tableColumn = false;
  //! A VARCHAR whose trailing blanks are a CHAR(n) value's padding (LTRIM of one): compared and grouped
  //! without them, as that value is.
  bool paddingKept = false;
  //! A character or graphic string whose length is a parameter marker's type's (a concatenation with
  //! one): concatenated further, it stays within the longest VARCHAR or VARGRAPHIC.
  bool markerLength = false;
  static Ty of(OrxType t) { return Ty{Known, std::move(t), 0, 0}; }
};

// A table, view or derived table of a FROM list.
struct Source {
  std::string schema, table, alias;
  bool qualified = false;  // a table named with its schema
  std::vector<QueryColumn> columns;
  bool resolved = false;  // its columns are known
  bool stored = false;    // a table (not a view or derived table): its columns carry their collations
};

// The built-in type of t's values (a distinct type's source).
const std::string& valueType(const OrxType& t) { return t.builtinName.empty() ? t.typeName : t.builtinName; }

int numericRank(const OrxType& t) {
  const std::string& n = valueType(t);
  if (n == "SMALLINT") return 1;
  if (n == "INTEGER") return 2;
  if (n == "BIGINT") return 3;
  if (n == "DECIMAL") return 4;
  if (n == "REAL") return 5;
  if (n == "DOUBLE") return 6;
  return 0;
}

bool isCharacter(const OrxType& t) {
  const std::string& n = valueType(t);
  return n == "CHARACTER" || n == "VARCHAR" || n == "LONG VARCHAR" || n == "CLOB";
}

bool isGraphic(const OrxType& t) {
  const std::string& n = valueType(t);
  return n == "GRAPHIC" || n == "VARGRAPHIC" || n == "LONG VARGRAPHIC" || n == "DBCLOB";
}

// A character or graphic string other than bit data: no number, whatever its text holds.
bool isText(const OrxType& t) { return t.metatype == 'S' && ((isCharacter(t) && t.subtype != 'B') || isGraphic(t)); }

// An integer or decimal operand as the decimal the server widens it to.
void asDecimal(const OrxType& t, long long& precision, int& scale) {
  const std::string& n = valueType(t);
  scale = 0;
  if (n == "SMALLINT") precision = 5;
  else if (n == "INTEGER") precision = 11;
  else if (n == "BIGINT") precision = 19;
  else {
    precision = t.length;
    scale = t.scale;
  }
}

// The length of the text of a value of type t (concatenation, CHAR, HEX).
long long textLengthOf(const OrxType& t) {
  const std::string& n = valueType(t);
  if (n == "SMALLINT") return 6;
  if (n == "INTEGER") return 11;
  if (n == "BIGINT") return 20;
  if (n == "DECIMAL") return t.length + 2;
  if (n == "REAL" || n == "DOUBLE") return 24;
  if (n == "DATE") return 10;
  if (n == "TIME") return 8;
  if (n == "TIMESTAMP") return 26;
  return t.length;
}

OrxType characterType(long long length, bool fixed) {
  if (length > 32672) return builtinType("CLOB", length);
  if (fixed && length <= 254) return builtinType("CHARACTER", length);
  return builtinType("VARCHAR", std::max<long long>(length, 1));
}

// The type of values of types a and b together (CASE results, COALESCE, UNION); Unknown when they
// have none.
Ty commonType(const Ty& a, const Ty& b) {
  if (a.kind == Ty::Null) return b;
  if (b.kind == Ty::Null) return a;
  if (a.kind != Ty::Known || b.kind != Ty::Known) return Ty();
  const OrxType& x = a.type;
  const OrxType& y = b.type;
  if (x.typeSchema == y.typeSchema && x.typeName == y.typeName && x.metatype != 'S') return a;
  const int rx = numericRank(x), ry = numericRank(y);
  if (x.metatype != 'S' || y.metatype != 'S') return Ty();
  if (rx && ry) {
    if (rx >= 5 || ry >= 5) return Ty::of(builtinType(rx == 5 && ry == 5 ? "REAL" : "DOUBLE"));
    if (rx == 4 || ry == 4) {
      long long px = 0, py = 0;
      int sx = 0, sy = 0;
      asDecimal(x, px, sx);
      asDecimal(y, py, sy);
      const int s = std::max(sx, sy);
      return Ty::of(builtinType("DECIMAL", std::min<long long>(31, std::max(px - sx, py - sy) + s), s));
    }
    return Ty::of(rx >= ry ? x : y);
  }
  // A BLOB beside a BLOB or bit data (a binary constant) is a BLOB: never a character string.
  const auto binary = [](const OrxType& t) {
    return valueType(t) == "BLOB" || (isCharacter(t) && t.subtype == 'B');
  };
  if ((valueType(x) == "BLOB" || valueType(y) == "BLOB") && binary(x) && binary(y)) {
    return Ty::of(builtinType("BLOB", std::max(x.length, y.length)));
  }
  if (isCharacter(x) && isCharacter(y)) {
    if (x.subtype == 'B' || y.subtype == 'B') {
      if (x.subtype != y.subtype) return Ty();
    }
    const long long length = std::max(x.length, y.length);
    OrxType t;
    if (valueType(x) == "CLOB" || valueType(y) == "CLOB") t = builtinType("CLOB", length);
    else if (valueType(x) == "LONG VARCHAR" || valueType(y) == "LONG VARCHAR") t = builtinType("LONG VARCHAR");
    else if (valueType(x) == "VARCHAR" || valueType(y) == "VARCHAR") t = builtinType("VARCHAR", length);
    else t = builtinType("CHARACTER", length);
    t.subtype = x.subtype;
    if (t.subtype == 'B') {
      t.codepage = 0;
      t.affinity = "BLOB";
    }
    return Ty::of(t);
  }
  // A graphic string beside a character string (not bit data) is read as graphic, whichever comes first,
  // and holds the longer of the two.
  if ((isGraphic(x) || isGraphic(y)) && isText(x) && isText(y) && x.typeName != y.typeName) {
    const long long length = std::max(x.length, y.length);
    const auto either = [&](const char* graphic, const char* character) {
      for (const OrxType* t : {&x, &y})
        if (valueType(*t) == graphic || valueType(*t) == character) return true;
      return false;
    };
    if (either("DBCLOB", "CLOB")) return Ty::of(builtinType("DBCLOB", length));
    if (either("LONG VARGRAPHIC", "LONG VARCHAR") || length > 16336) return Ty::of(builtinType("LONG VARGRAPHIC"));
    if (!either("VARGRAPHIC", "VARCHAR") && length <= 127) return Ty::of(builtinType("GRAPHIC", length));
    return Ty::of(builtinType("VARGRAPHIC", length));
  }
  if (x.typeName == y.typeName) {
    OrxType t = x;
    t.length = std::max(x.length, y.length);
    return Ty::of(t);
  }
  return Ty();
}

}  // namespace

char durationUnit(const Token& t) {
  static const struct {
    const char* word;
    char unit;
  } kWords[] = {{"YEAR", 'y'},   {"YEARS", 'y'},   {"MONTH", 'm'},  {"MONTHS", 'm'},  {"DAY", 'd'},
                {"DAYS", 'd'},   {"HOUR", 'h'},    {"HOURS", 'h'},  {"MINUTE", 'n'},  {"MINUTES", 'n'},
                {"SECOND", 's'}, {"SECONDS", 's'}, {"MICROSECOND", 'u'}, {"MICROSECONDS", 'u'}};
  for (const auto& w : kWords) {
    if (t.is(w.word)) return w.unit;
  }
  return 0;
}

namespace {

bool isDurationWord(const Token& t) { return durationUnit(t) != 0; }

bool isDatetimeKind(char k) { return k == 'D' || k == 'T' || k == 'S'; }

// 'D', 'T' or 'S' for a DATE, TIME or TIMESTAMP (a built-in one); 0 for anything else.
char temporalKind(const Ty& ty) {
  return ty.kind == Ty::Known && ty.type.metatype == 'S' ? temporalTypeCode(valueType(ty.type)) : 0;
}

// The rank of a number of a built-in type (a decimal duration among them); 0 for anything else.
int numberRank(const Ty& ty) { return ty.kind == Ty::Known && ty.type.metatype == 'S' ? numericRank(ty.type) : 0; }
bool isLabeledUnit(char k) { return k != 0 && std::strchr("ymdhnsu", k) != nullptr; }

class Typer {
 public:
  Typer(const std::vector<Token>& tokens, const CatalogReader& catalog, const std::string& schema,
        const TypeReader& readType, int depth, StatementChecks* checks = nullptr, Typer* outer = nullptr)
      : t_(tokens),
        catalog_(catalog),
        schema_(schema),
        readType_(readType),
        depth_(depth),
        checks_(checks),
        outer_(outer) {}

  //! The query read next gives the statement's own result columns (a SELECT or VALUES statement), where a
  //! parameter marker alone has nothing to take a type from.
  void readResults() { results_ = true; }
  //! The query read next is a derived table's: a parameter marker alone as one of its columns has nothing
  //! to take a type from either (what the query around it does with the column does not type it).
  void readDerivedColumns() {
    results_ = true;
    derived_ = true;
  }

  //! The '*' and 'Q.*' items of the query read last (columns, its result), when it is one SELECT, that
  //! stand for a VARCHAR whose trailing blanks are padding: written as their columns, each such column
  //! is an item of its own, which a view's column keeps the collation of.
  //! A '*' that cannot be written so (a derived table's column without a name) has the derived table's
  //! own items of such columns added to innerItems: their collation is the derived column's, which the
  //! '*' of a view hands on to the view's column.
  std::vector<StatementChecks::StarItem> paddedStars(const std::vector<QueryColumn>& columns,
                                                     std::vector<std::pair<size_t, size_t>>& innerItems) const {
    std::vector<StatementChecks::StarItem> out;
    const auto found = starItems_.find(onePart_);
    if (found == starItems_.end()) return out;
    for (const StarRecord& r : found->second) {
      bool padded = false;
      for (size_t c = r.first; c < r.last && c < columns.size(); ++c) padded = padded || columns[c].paddingKept;
      if (!padded) continue;
      if (!r.columns.empty()) {
        out.push_back({r.begin, r.end, r.columns});
        continue;
      }
      for (size_t c = r.first; c < r.last && c < columns.size() && c - r.first < r.spans.size(); ++c) {
        const auto [b, e] = r.spans[c - r.first];
        if (columns[c].paddingKept && b < e && e != SIZE_MAX) innerItems.emplace_back(b, e);
      }
    }
    return out;
  }

  // The columns of the query in [begin, end): its SELECT parts joined by set operators.
  std::vector<QueryColumn> query(size_t begin, size_t end) {
    if (depth_ > kMaxDepth) return {};
    std::vector<std::pair<size_t, size_t>> parts;
    splitParts(begin, end, parts, 0);
    onePart_ = parts.size() == 1 ? parts[0].first : SIZE_MAX;
    std::vector<QueryColumn> columns;
    std::vector<std::vector<QueryColumn>> arms;  // the columns of the parts after the first
    for (size_t k = 0; k < parts.size(); ++k) {
      // Each part names the columns of its own FROM list only.
      sources_.clear();
      std::vector<QueryColumn> part = simple(parts[k].first, parts[k].second, parts.size() > 1);
      if (part.empty()) return {};
      if (k == 0) {
        columns = std::move(part);
        continue;
      }
      if (part.size() != columns.size()) return {};
      arms.push_back(part);
    }
    for (size_t c = 0; c < columns.size(); ++c) {
      // A part's NULL goes with any type: the column takes the other parts' type.
      const auto typeOf = [&](const QueryColumn& q) {
        if (q.type) {
          Ty ty = Ty::of(*q.type);
          ty.paddingKept = q.paddingKept;
          return ty;
        }
        size_t b = q.begin, e = q.end;
        while (b != SIZE_MAX && e != SIZE_MAX && e - b >= 3 && t_[b].isSymbol("(") && closing(b, e) == e - 1) ++b, --e;
        if (b != SIZE_MAX && e == b + 1 && t_[b].is("NULL")) return Ty{Ty::Null, {}, 0, 0};
        return Ty();
      };
      // The first part names the compound's columns: a column it converts keeps its name.
      const QueryColumn& head = columns[c];
      const size_t name = !head.aliased && head.end != SIZE_MAX && t_[head.end - 1].isName() &&
                                  (head.end - head.begin == 1 || t_[head.end - 2].isSymbol("."))
                              ? head.end - 1
                              : SIZE_MAX;
      // A VALUES part gives one value of each of its rows.
      const auto rowsOf = [&](size_t k) -> const std::vector<Branch>* {
        const auto found = valuesBranches_.find(parts[k].first);
        return found == valuesBranches_.end() || c >= found->second.size() ? nullptr : &found->second[c];
      };
      std::vector<Branch> branches;
      if (const std::vector<Branch>* rows = rowsOf(0)) branches = *rows;
      else branches.push_back({head.literal, typeOf(head), head.begin, head.end, name});
      for (size_t k = 1; k < parts.size(); ++k) {
        const QueryColumn& arm = arms[k - 1][c];
        if (const std::vector<Branch>* rows = rowsOf(k)) branches.insert(branches.end(), rows->begin(), rows->end());
        else branches.push_back({arm.literal, typeOf(arm), arm.begin, arm.end});
      }
      if (results_) untypedResult(branches, c);
      for (Branch& b : branches) {
        if (b.ty.kind != Ty::Known && b.begin != SIZE_MAX && markerItems_.count(b.begin)) b.ty = Ty{Ty::Marker, {}, 0, 0};
      }
      Ty u;
      const char* mixed = arms.empty() && !rowsOf(0) ? nullptr : noCommonType(typesOf(branches));
      if (mixed) {
        // Left without a type: the statement is refused.
        note("42825", "Column " + std::to_string(c + 1) + " of the parts of a UNION, EXCEPT or INTERSECT or of VALUES "
                      "rows has no common type: " + mixed);
      } else if (arms.empty() && rowsOf(0)) {
        // VALUES alone has typed (and converted) its rows itself: a text among numbers reads as a number.
        u = typeOf(head);
      } else if (!temporalBranches(branches, u)) {
        // A character string beside numbers is read as a number of their type, as in COALESCE.
        if (!arms.empty()) u = textsBesideNumbers(branches);
        if (u.kind != Ty::Known) u = columnType(branches);
      }
      if (!arms.empty()) {
        // A column of a part's '*' is converted once the '*' is written as its columns.
        for (size_t k = 0; k < parts.size(); ++k) {
          const auto stars = starItems_.find(parts[k].first);
          if (stars == starItems_.end()) continue;
          const QueryColumn& own = k == 0 ? head : arms[k - 1][c];
          ValueConversion conversion;
          for (StarRecord& r : stars->second) {
            if (c >= r.first && c < r.last && converted(typeOf(own), u, true, conversion)) r.needed = true;
          }
        }
      }
      columns[c].type = u.kind == Ty::Known ? std::optional<OrxType>(u.type) : std::nullopt;
      if (!arms.empty()) {
        markersOfColumn(branches, u);
        convertBranches(branches, u, true);
        columns[c].literal = SIZE_MAX;
        // Its parts converted: a VARCHAR of CHAR(n) values among others compares without their padding.
        columns[c].paddingKept = fixedBesideVarying(branches, u);
        columns[c].begin = columns[c].end = SIZE_MAX;  // a column of several parts
      }
    }
    if (checks_ && !arms.empty()) {
      for (size_t k = 0; k < parts.size(); ++k) {
        const auto stars = starItems_.find(parts[k].first);
        if (stars == starItems_.end()) continue;
        for (const StarRecord& r : stars->second) {
          if (r.needed && !r.columns.empty()) checks_->stars.push_back({r.begin, r.end, r.columns});
        }
      }
    }
    return columns;
  }

 private:
  const std::vector<Token>& t_;
  const CatalogReader& catalog_;
  const std::string& schema_;
  const TypeReader& readType_;
  int depth_;
  StatementChecks* checks_;  // where integer operations and datetime comparisons are noted, null: nowhere
  Typer* outer_;             // the query a subquery stands in, whose columns it may name
  int nesting_ = 0;
  std::vector<Source> sources_;
  bool results_ = false;
  bool derived_ = false;  // the results are a derived table's columns
  // The first tokens of the select list items read that are a parameter marker (or a query of one).
  std::set<size_t> markerItems_;

  // A result column whose every value is a parameter marker (or NULL): the server refuses the statement
  // rather than guess the marker's type.
  template <class Branches> void untypedResult(const Branches& branches, size_t c) {
    const auto isMarker = [&](const auto& b) {
      return b.ty.kind == Ty::Marker || (b.begin != SIZE_MAX && markerItems_.count(b.begin) != 0);
    };
    const auto found = std::find_if(branches.begin(), branches.end(), isMarker);
    if (found == branches.end()) return;
    for (const auto& b : branches) {
      if (!isMarker(b) && b.ty.kind != Ty::Null) return;
    }
    note("42610", std::string(derived_ ? "A column of a derived table" : "A result column") +
                      " cannot be a parameter marker alone: " + shown(found->begin, found->end) +
                      " (column " + std::to_string(c + 1) + ")");
  }

  // The SELECT parts of the compound query in [begin, end), those of a parenthesised compound part
  // among them: the set operators done first are the same values, each brought to the column's type.
  void splitParts(size_t begin, size_t end, std::vector<std::pair<size_t, size_t>>& parts, int nesting) {
    std::vector<std::pair<size_t, size_t>> own;
    size_t partBegin = begin;
    int depth = 0;
    for (size_t i = begin; i < end; ++i) {
      if (t_[i].isSymbol("(")) ++depth;
      else if (t_[i].isSymbol(")")) --depth;
      else if (depth == 0 && (t_[i].is("UNION") || t_[i].is("EXCEPT") || t_[i].is("INTERSECT"))) {
        own.emplace_back(partBegin, i);
        partBegin = i + 1;
        if (partBegin < end && (t_[partBegin].is("ALL") || t_[partBegin].is("DISTINCT"))) ++partBegin;
      } else if (depth == 0 && (t_[i].is("ORDER") || t_[i].is("FETCH") || t_[i].is("FOR") || t_[i].is("OPTIMIZE"))) {
        if (!own.empty() || partBegin != begin) {
          end = i;  // clauses of the whole compound
          break;
        }
      }
    }
    own.emplace_back(partBegin, end);
    for (auto [b, e] : own) {
      // VALUES rows after a set operator, or with an ORDER BY or FETCH FIRST of their own, which the
      // translation has made a query of their own for SQLite ("SELECT * FROM (VALUES ...)"), are read as
      // the rows they are.
      if (e - b > 3 && t_[b].kind == TokenKind::Internal && t_[b].bracket > 0 && t_[b + 1].is("VALUES")) {
        size_t close = b + 1;
        for (int depth = 1; close < e && (depth += t_[close].bracket) > 0;) ++close;
        if (close < e) {
          ++b;
          e = close;
        }
      }
      // Bracketed VALUES rows are the same rows: a part whose values the compound converts to its
      // column types, as it does unbracketed.
      while (own.size() > 1 && e - b > 2 && t_[b].isSymbol("(") && closing(b, e) == e - 1 &&
             (t_[b + 1].is("VALUES") || t_[b + 1].isSymbol("(")) && !compound(b + 1, e - 1)) {
        size_t inner = b + 1;
        while (inner < e && t_[inner].isSymbol("(")) ++inner;
        if (inner >= e || !t_[inner].is("VALUES")) break;
        ++b;
        --e;
      }
      if (own.size() > 1 && nesting < kMaxNesting && b < e && t_[b].isSymbol("(") && closing(b, e) == e - 1 &&
          compound(b + 1, e - 1)) {
        StackBudget::check();
        splitParts(b + 1, e - 1, parts, nesting + 1);
      } else {
        parts.emplace_back(b, e);
      }
    }
  }

  // True when [begin, end) joins queries by a set operator.
  bool compound(size_t begin, size_t end) const {
    int depth = 0;
    for (size_t i = begin; i < end; ++i) {
      if (t_[i].isSymbol("(")) ++depth;
      else if (t_[i].isSymbol(")")) --depth;
      else if (depth == 0 && (t_[i].is("UNION") || t_[i].is("EXCEPT") || t_[i].is("INTERSECT"))) return true;
    }
    return false;
  }

  // A result of a CASE, an argument of COALESCE, a column of one part of a compound query: the token
  // of a text literal (SIZE_MAX for anything else) and its type.
  struct Branch {
    size_t literal;
    Ty ty;
    size_t begin = SIZE_MAX, end = SIZE_MAX;  // its tokens, where it may be converted or is a parameter marker
    size_t name = SIZE_MAX;                   // the token of the column name it gives, if any
  };
  // A '*' item [begin, end) of a compound's part, standing for the part's columns [first, last), and
  // the columns it is written as (none: it cannot be); needed: one of them is converted.
  struct StarRecord {
    size_t begin, end, first, last;
    std::vector<Token> columns;
    bool needed;
    //! The items [begin, end) of a derived table's own select list that write its columns (SIZE_MAX:
    //! none, a table's or view's column, or one of several parts).
    std::vector<std::pair<size_t, size_t>> spans;
  };
  // Per part of a query read (by its first token): its '*' items.
  std::map<size_t, std::vector<StarRecord>> starItems_;
  // The first token of the query read last when it is one part, else SIZE_MAX.
  size_t onePart_ = SIZE_MAX;
  // Per VALUES part read (by the token of its VALUES), per column: the value of each row.
  std::map<size_t, std::vector<std::vector<Branch>>> valuesBranches_;

  size_t literalAt(size_t b, size_t e) const {
    return e == b + 1 && t_[b].kind == TokenKind::String ? b : SIZE_MAX;
  }

  // Branches of which one is a DATE, TIME or TIMESTAMP and the others that type, NULL or text literals:
  // the literals are read as that type, as the server reads them, and so is the whole (result).
  bool temporalBranches(const std::vector<Branch>& branches, Ty& result) {
    char kind = 0;
    for (const Branch& b : branches) {
      const char k = b.ty.kind == Ty::Known && b.ty.type.metatype == 'S' ? temporalTypeCode(valueType(b.ty.type)) : 0;
      if (!k) continue;
      if (kind && k != kind) return false;
      kind = k;
      result = b.ty;
    }
    if (!kind) return false;
    bool literals = false;
    for (const Branch& b : branches) {
      if (b.literal != SIZE_MAX) literals = true;
      else if (b.ty.kind != Ty::Null && !(b.ty.kind == Ty::Known && b.ty.type.metatype == 'S' &&
                                          temporalTypeCode(valueType(b.ty.type)) == kind)) {
        return false;
      }
    }
    if (!literals) return false;
    for (const Branch& b : branches) {
      if (checks_ && b.literal != SIZE_MAX) checks_->temporal.push_back({b.literal, b.literal + 1, kind, true});
    }
    return true;
  }

  // Character strings among numbers (and NULLs and markers): each is read as a number and converted to
  // the numbers' common type, as a column of that type takes it (a literal is read once, here: 22018
  // when it is no number). That type, or no type (Unknown) when the branches are not such.
  Ty textsBesideNumbers(const std::vector<Branch>& branches) {
    Ty numbers{Ty::Null, {}, 0, 0};
    bool texts = false;
    for (const Branch& b : branches) {
      if (b.ty.kind == Ty::Marker) continue;
      if (b.ty.kind == Ty::Known && isText(b.ty.type)) {
        texts = true;
        continue;
      }
      numbers = commonType(numbers, b.ty);
      if (numbers.kind == Ty::Unknown) return Ty();
    }
    if (!texts || numbers.kind != Ty::Known || numbers.type.metatype != 'S') return Ty();
    const int rank = numericRank(numbers.type);
    if (!rank) return Ty();
    if (checks_) {
      for (const Branch& b : branches) {
        if (b.ty.kind != Ty::Known || !isText(b.ty.type) || b.begin >= b.end || b.begin == SIZE_MAX) continue;
        if (b.literal != SIZE_MAX) checks_->numeric.push_back({b.begin, b.end, true, true});
        ValueConversion c{b.begin, b.end, "SIBDRF"[rank - 1], 0, 0, b.name};
        if (rank == 4) {
          c.precision = static_cast<int>(numbers.type.length);
          c.scale = numbers.type.scale;
        }
        checks_->conversions.push_back(c);
      }
    }
    return numbers;
  }

  // Values that stand together (the results of a CASE, the arguments of COALESCE, VALUE and the
  // scalar MIN and MAX, a column of the parts of a compound query or of VALUES rows) of which one is a
  // DATE, TIME or TIMESTAMP and another a number (a decimal duration too): they have no common type.
  // The server refuses them with state; SQLite would give one column a number on one row and a date on
  // the next. A character string beside a datetime is read as one, and a NULL goes with anything.
  // DATE, TIME and TIMESTAMP have no common type with one another either: a DATE beside a TIMESTAMP is
  // refused too, rather than one column holding dates on some rows and timestamps on others. A BLOB
  // has no common type with a character or graphic string, a number or a datetime either: SQLite would
  // give the one value bytes on some rows and texts or numbers on others.
  // Why the types have none, or null when they have one.
  static const char* noCommonType(const std::vector<Ty>& types) {
    bool number = false;
    char datetime = 0, other = 0;
    for (const Ty& ty : types) {
      const char k = temporalKind(ty);
      if (k && datetime && k != datetime) other = k;
      if (k && !datetime) datetime = k;
      number = number || numberRank(ty);
    }
    if (datetime && number) return "a datetime value stands beside a number";
    if (other) return "a datetime value stands beside one of another type";
    for (const Ty& blob : types) {
      for (const Ty& ty : types) {
        if (blobBesideNonBinary(blob, ty)) return "a BLOB stands beside a value that is no binary string";
      }
    }
    return nullptr;
  }
  static std::vector<Ty> typesOf(const std::vector<Branch>& branches) {
    std::vector<Ty> types;
    for (const Branch& b : branches) types.push_back(b.ty);
    return types;
  }
  void refuseMixed(const std::vector<Ty>& types, const char* state, const std::string& what) {
    if (const char* why = noCommonType(types)) refuse(state, what + " have no common type: " + why);
  }
  // An x'..' constant among values none of which is a binary string (beside one it is bit data) is a
  // binary string all the same: it has no common type with a number or a datetime, as a BLOB has none.
  // (SQLite would give back whichever came first, and order the bytes after every number.)
  // Where [b, e) is an x'..' constant, alone or in brackets ((x'00') is the same constant): its token.
  size_t hexAt(size_t b, size_t e) const {
    while (e > b + 2 && e <= t_.size() && t_[b].isSymbol("(") && t_[e - 1].isSymbol(")")) ++b, --e;
    return e == b + 1 && b < t_.size() && t_[b].kind == TokenKind::Hex ? b : SIZE_MAX;
  }
  void refuseHexBesideTyped(const std::vector<Branch>& values, const char* state, const std::string& what) {
    const auto hex = [&](const Branch& v) { return hexAt(v.begin, v.end) != SIZE_MAX; };
    if (std::none_of(values.begin(), values.end(), hex)) return;
    if (std::any_of(values.begin(), values.end(), [](const Branch& v) { return binaryString(v.ty); })) return;
    for (const Branch& v : values) {
      if (hex(v)) continue;
      if (numberRank(v.ty)) refuse(state, what + " have no common type: a binary string constant stands beside a number");
      if (temporalKind(v.ty)) refuse(state, what + " have no common type: a binary string constant stands beside a datetime value");
    }
  }

  // Whether a value of type value is assigned to a column of type column: not a number (a decimal
  // duration too) or a binary string (a BLOB, bit data) to a DATE, TIME or TIMESTAMP, nor a datetime of
  // another of the three (but a timestamp to a DATE or a TIME, which takes its date or its time of day);
  // not a datetime or a binary string to a number. The server never converts between these. A character
  // string stays assignable to a datetime (read as one when it is stored), a BLOB column takes what it
  // took before (a model column may be given a text or a number, which a routine then reads), and
  // anything whose type is not told (a NULL, a parameter marker) stays assignable.
  static bool assignable(const OrxType& column, const Ty& value) {
    if (value.kind != Ty::Known || column.metatype != 'S' || value.type.metatype != 'S') return true;
    const char to = temporalTypeCode(valueType(column)), from = temporalTypeCode(valueType(value.type));
    const bool number = numericRank(value.type) != 0, binary = binaryString(value);
    if (to) return !number && !binary && (!from || from == to || from == 'S');
    if (numericRank(column)) return !from && !binary;
    // A character or graphic column takes no binary string (its FOR BIT DATA form does).
    if (isText(column)) return !binary;
    return true;
  }

  // The type of a column of a compound's parts or of VALUES rows: the common type of its values. A
  // parameter marker among them takes that type (markersOfColumn); markers alone leave it a marker.
  static Ty columnType(const std::vector<Branch>& branches) {
    Ty u{Ty::Null, {}, 0, 0};
    bool markers = false;
    for (const Branch& b : branches) {
      if (b.ty.kind == Ty::Marker) markers = true;
      else u = commonType(u, b.ty);
    }
    return markers && u.kind == Ty::Null ? Ty{Ty::Marker, {}, 0, 0} : u;
  }

  // The parameter markers of a column of a compound's parts or of VALUES rows, of the column's numeric
  // or datetime type u: the value bound to one is converted as a column of that type takes it (an
  // integer's fraction cut, a DECIMAL's scale, the nearest double), so that '1' UNION 1 is one row
  // and the rows compare and order as numbers, not as texts after every number. Of a character or
  // graphic type, the value bound fits its length as the column's other values do, a number as its text.
  void markersOfColumn(const std::vector<Branch>& branches, const Ty& u) {
    if (!checks_ || u.kind != Ty::Known || u.type.metatype != 'S') return;
    const int rank = numericRank(u.type);
    const char kind = temporalTypeCode(valueType(u.type));
    for (const Branch& b : branches) {
      if (b.ty.kind != Ty::Marker || b.begin == SIZE_MAX || b.end <= b.begin) continue;
      if (isText(u.type)) {
        // A number bound to it is the column's text: its digits, which order and compare as a text.
        markerBesideText({b.begin, b.end, b.ty}, u);
        markerFitting(b.begin, b.end, u);
      } else if (rank >= 1 && rank <= 3) integerMarker(b.begin, b.end, u.type);
      else if (rank == 4) decimalMarker(b.begin, b.end, u.type);
      else if (rank >= 5) checks_->conversions.push_back({b.begin, b.end, valueType(u.type) == "REAL" ? 'R' : 'F', 0, 0, b.name});
      else if (kind) checks_->temporal.push_back({b.begin, b.end, kind, false});
    }
  }

  // The type of the branches together (Unreadable when they have none).
  // A parameter marker among them takes the type of the others, as the server types it: a text bound to
  // it is read as that type (a number beside numbers, a datetime beside datetimes), not left a text that
  // equals no number.
  Ty commonOf(const std::vector<Branch>& branches) {
    Ty result{Ty::Null, {}, 0, 0};
    if (temporalBranches(branches, result)) return result;
    const Ty numbers = textsBesideNumbers(branches);
    size_t markers = 0;
    for (const Branch& b : branches) {
      if (b.ty.kind == Ty::Marker) {
        ++markers;
        continue;
      }
      if (numbers.kind == Ty::Known && b.ty.kind == Ty::Known && isText(b.ty.type)) continue;
      result = commonType(result, b.ty);
      if (result.kind == Ty::Unknown) throw Unreadable();
    }
    if (markers == 0) {
      if (paddingBesideConstants(branches, result)) result.paddingKept = true;
      return result;
    }
    if (result.kind != Ty::Known) {
      if (markers > 1) throw Unreadable();
      return Ty{Ty::Marker, {}, 0, 0};
    }
    if (checks_ && result.type.metatype == 'S') {
      const int rank = numericRank(result.type);
      const char kind = temporalTypeCode(valueType(result.type));
      for (const Branch& b : branches) {
        if (b.ty.kind != Ty::Marker || b.end <= b.begin) continue;
        if (rank >= 1 && rank <= 3) integerMarker(b.begin, b.end, result.type);
        // Beside a REAL or DOUBLE the value bound is that type's value: a BIGINT beyond 2^53 the double
        // nearest it, as COALESCE(A, F) of a BIGINT column A gives (a text read as the number it is).
        else if (rank >= 5) checks_->conversions.push_back({b.begin, b.end, valueType(result.type) == "REAL" ? 'R' : 'F', 0, 0, b.name});
        else if (rank) checks_->numeric.push_back({b.begin, b.end, rank == 4, false});
        else if (kind) checks_->temporal.push_back({b.begin, b.end, kind, false});
        else {
          // The marker's value fits the length of the others' type, string constants' too ('a' is a
          // VARCHAR(1)), so that the result is no longer than the type it is described as.
          markerBesideText({b.begin, b.end, b.ty}, result);
          markerFitting(b.begin, b.end, result);
        }
      }
    }
    return result;
  }

  // A parameter marker [b, e) that takes the type of the value beside it: the value bound to it is
  // converted as a column of that type takes it (an integer's fraction cut, a DECIMAL's scale, the
  // nearest double, a datetime read, a text fitted to the length of its type and padded to a CHAR(n)'s).
  void typedMarker(size_t b, size_t e, const Ty& typed) {
    if (!checks_ || b >= e || typed.kind != Ty::Known || typed.type.metatype != 'S') return;
    const int rank = numericRank(typed.type);
    const char kind = temporalTypeCode(valueType(typed.type));
    if (rank >= 1 && rank <= 3) integerMarker(b, e, typed.type);
    else if (rank == 4) decimalMarker(b, e, typed.type);
    else if (rank >= 5) checks_->conversions.push_back({b, e, valueType(typed.type) == "REAL" ? 'R' : 'F', 0, 0, SIZE_MAX});
    else if (kind) checks_->temporal.push_back({b, e, kind, false});
    else if (isText(typed.type)) {
      markerBesideText({b, e, Ty{Ty::Marker, {}, 0, 0}}, typed);
      markerFitting(b, e, typed);
      if (fixedText(typed) && typed.type.length > 0) {
        checks_->fixedResults.push_back({b, e, typed.type.length, valueType(typed.type) == "GRAPHIC"});
      }
    }
  }

  // A parameter marker [b, e) that takes a character or graphic type of a length: the value bound to it
  // fits that length as a column of the type takes it (cut when longer only by trailing blanks, 22001
  // otherwise), so that the value given back is no longer than the type it is described as.
  void markerFitting(size_t b, size_t e, const Ty& typed) {
    if (!checks_ || b >= e || typed.kind != Ty::Known || !isText(typed.type) || typed.type.length <= 0) return;
    checks_->markerFits.push_back({b, e, typed.type.length, isGraphic(typed.type)});
  }

  // Values of one column of a compound query (parts), or the results of a CASE or the arguments of
  // COALESCE, that are not of their common type (result): SQLite would compare, order and store them by
  // their storage class, a DECIMAL's text after every number. A DECIMAL or an integer among REAL or
  // DOUBLE values becomes a DOUBLE; the parts of a compound are each brought
  // to the column's type, an integer or a DECIMAL of another scale to the DECIMAL. (A CASE or COALESCE
  // of a DECIMAL type brings its whole value to that type already.)
  void convertBranches(const std::vector<Branch>& branches, const Ty& result, bool parts) {
    if (!checks_ || result.kind != Ty::Known) return;
    if (parts && fixedBesideVarying(branches, result)) {
      // CHAR(n) values (or an LTRIM of one, its padding kept) among VARCHARs: the column is a VARCHAR,
      // compared without trailing blanks as "=" compares a CHAR(n) with a VARCHAR.
      for (const Branch& b : branches) {
        if (b.begin != SIZE_MAX && b.begin < b.end) checks_->conversions.push_back({b.begin, b.end, 'C', 0, 0, b.name});
      }
      return;
    }
    if (!(parts && fixedText(result))) {
      if (result.type.metatype != 'S') return;
      const int rank = numericRank(result.type);
      if (rank < 4 || (rank == 5 && valueType(result.type) == "REAL")) return;
    }
    for (const Branch& b : branches) {
      if (b.begin == SIZE_MAX || b.begin >= b.end) continue;
      ValueConversion c{b.begin, b.end, 'F', 0, 0, b.name};
      if (converted(b.ty, result, parts, c)) checks_->conversions.push_back(c);
    }
  }

  // The results of a CASE, the arguments of COALESCE or of a scalar MIN or MAX, whose type is CHAR(n) or
  // GRAPHIC(n): a shorter fixed-length value (a CHAR(2) beside a CHAR(5)) or a parameter marker among
  // them is padded to n, so that the value chosen is one of that type whichever it is, n long in LENGTH,
  // a concatenation, HEX and the column it is stored into.
  void padToResult(const std::vector<Branch>& branches, const Ty& result) {
    if (!checks_ || !fixedText(result)) return;
    const long long length = result.type.length;
    const bool graphic = valueType(result.type) == "GRAPHIC";
    if (length <= 0) return;
    for (const Branch& b : branches) {
      if (b.begin == SIZE_MAX || b.begin >= b.end) continue;
      const bool marker = b.ty.kind == Ty::Marker;
      const bool shorter = fixedText(b.ty) && (b.ty.type.length < length || valueType(b.ty.type) != valueType(result.type));
      if (marker || shorter) checks_->fixedResults.push_back({b.begin, b.end, length, graphic});
    }
  }

  // CHAR(n) or GRAPHIC(n) values (or LTRIMs of them) among string constants and NULLs, the results of a
  // CASE or the arguments of COALESCE or a scalar MIN or MAX: the whole is a VARCHAR (VARGRAPHIC), as a constant is one, but its trailing blanks are
  // padding, so it compares, groups and is DISTINCT without them as those CHAR(n) values do
  // (COALESCE(C, 'none') = 'ab' holds for a CHAR(6) 'ab'). Beside a VARCHAR that is not a constant
  // the blanks count, as they do for that VARCHAR.
  static bool paddingBesideConstants(const std::vector<Branch>& branches, const Ty& result) {
    if (result.kind != Ty::Known || result.type.subtype == 'B' ||
        (valueType(result.type) != "VARCHAR" && valueType(result.type) != "VARGRAPHIC")) {
      return false;
    }
    bool padding = false;
    for (const Branch& b : branches) {
      if (fixedText(b.ty) || b.ty.paddingKept) padding = true;
      else if (b.literal == SIZE_MAX && b.ty.kind != Ty::Null) return false;
    }
    return padding;
  }

  static bool fixedBesideVarying(const std::vector<Branch>& branches, const Ty& result) {
    if (result.kind != Ty::Known || !isText(result.type) || result.type.subtype == 'B' || fixedText(result)) return false;
    return std::any_of(branches.begin(), branches.end(),
                       [](const Branch& b) { return fixedText(b.ty) || b.ty.paddingKept; });
  }

  // True when a value of type own among values of the common type result is converted to it (c its
  // type, precision and scale).
  static bool converted(const Ty& own, const Ty& result, bool parts, ValueConversion& c) {
    if (parts && fixedBesideVarying({Branch{SIZE_MAX, own}}, result)) {
      c.type = 'C';
      c.precision = 0;
      return true;
    }
    if (parts && fixedText(result)) {
      // A column of CHAR(n) or GRAPHIC(n) values: each part's value is that type's value, padded to n
      // and compared without its trailing blanks (UNION, INTERSECT and EXCEPT find 'ab' and 'ab  ' the
      // same row), whatever computes it.
      c.type = 'C';
      c.precision = static_cast<int>(result.type.length);
      c.scale = valueType(result.type) == "GRAPHIC" ? 1 : 0;
      return true;
    }
    if (result.kind != Ty::Known || result.type.metatype != 'S') return false;
    const int rank = numericRank(result.type);
    if (rank < 4 || (rank == 5 && valueType(result.type) == "REAL")) return false;
    if (own.kind != Ty::Known || own.type.metatype != 'S') return false;
    const int ownRank = numericRank(own.type);
    if (rank == 4 && parts && ownRank >= 1 && (ownRank <= 3 || own.type.scale != result.type.scale)) {
      c.type = 'D';
      c.precision = static_cast<int>(result.type.length);
      c.scale = result.type.scale;
      return true;
    }
    // A DOUBLE result holds the double nearest an integer's value, as a DECIMAL's: kept exact, a BIGINT
    // beyond 2^53 would differ from the same value stored in a DOUBLE column.
    c.type = 'F';
    return rank != 4 && ownRank >= 1 && ownRank <= 4;
  }

  bool stop(size_t i, size_t end) const {
    return i >= end || t_[i].kind == TokenKind::End || t_[i].isSymbol(";");
  }

  // The index of the ')' closing the '(' at open, or end.
  size_t closing(size_t open, size_t end) const {
    int depth = 0;
    for (size_t i = open; !stop(i, end); ++i) {
      if (t_[i].isSymbol("(")) ++depth;
      else if (t_[i].isSymbol(")") && --depth == 0) return i;
    }
    return end;
  }

  // One SELECT or VALUES (possibly parenthesised) in [begin, end); of a compound's parts (compound) a
  // VALUES leaves the conversion of its rows to the compound's column types.
  std::vector<QueryColumn> simple(size_t begin, size_t end, bool compound = false) {
    if (begin < end && t_[begin].isSymbol("(") && closing(begin, end) == end - 1) {
      Typer inner(t_, catalog_, schema_, readType_, depth_ + 1, checks_, outer_);
      if (results_ && !compound) {
        if (derived_) inner.readDerivedColumns();
        else inner.readResults();
      }
      std::vector<QueryColumn> columns = inner.query(begin + 1, end - 1);
      // A marker alone as a column of the bracketed query is one of this query's too.
      markerItems_.insert(inner.markerItems_.begin(), inner.markerItems_.end());
      return columns;
    }
    if (begin < end && t_[begin].is("VALUES")) return valuesPart(begin, end, !compound);
    size_t i = begin;
    for (int depth = 0; !stop(i, end); ++i) {
      if (t_[i].isSymbol("(")) ++depth;
      else if (t_[i].isSymbol(")")) --depth;
      else if (depth == 0 && t_[i].is("SELECT")) break;
    }
    if (stop(i, end)) return {};
    ++i;
    const bool distinct = !stop(i, end) && t_[i].is("DISTINCT");
    if (!stop(i, end) && (t_[i].is("DISTINCT") || t_[i].is("ALL"))) ++i;
    std::vector<std::pair<size_t, size_t>> items;
    size_t itemBegin = i, from = end;
    for (int depth = 0; !stop(i, end); ++i) {
      if (t_[i].isSymbol("(")) ++depth;
      else if (t_[i].isSymbol(")")) --depth;
      else if (depth == 0 && t_[i].isSymbol(",")) {
        items.emplace_back(itemBegin, i);
        itemBegin = i + 1;
      } else if (depth == 0 && t_[i].is("FROM")) {
        from = i;
        break;
      }
    }
    items.emplace_back(itemBegin, from == end ? i : from);
    // Of the FROM clause only the join conditions and the clauses after the list are expressions: a
    // table's name there is no column of a query around this one.
    std::vector<std::pair<size_t, size_t>> conditions;
    if (from != end && !readFrom(from + 1, end, &conditions)) return {};
    std::vector<QueryColumn> columns;
    for (const auto& [b, e] : items) {
      if (b >= e) return {};
      const size_t first = columns.size();
      std::vector<std::pair<size_t, size_t>> spans;
      if (!expandStar(b, e, columns, &spans)) return {};
      if ((e - b == 1 && t_[b].isSymbol("*")) || (e - b >= 3 && t_[e - 1].isSymbol("*") && t_[e - 2].isSymbol("."))) {
        if (checks_) {
          starItems_[begin].push_back({b, e, first, columns.size(), starColumns(b, e), false, std::move(spans)});
        }
        continue;
      }
      columns.push_back(item(b, e, distinct));
    }
    if (checks_ && from != end) {
      for (const auto& [b, e] : conditions) expressions(b, e);
    }
    return columns;
  }

 public:
  // The first assignment of the INSERT or UPDATE in [0, end) whose value is of a type its column never
  // takes (see assignable): its text, empty when there is none. An assignment whose column or value has
  // no type that can be told is left to the checks of each value as it is stored.
  std::string refusedAssignment(size_t end, std::vector<std::pair<size_t, size_t>>* realTexts,
                                std::vector<std::pair<size_t, size_t>>* binaryValues) {
    const auto nameAt = [&](size_t& i, Source& s) {
      if (stop(i, end) || !t_[i].isName()) return false;
      s.schema = schema_;
      s.table = t_[i++].text;
      if (!stop(i + 1, end) && t_[i].isSymbol(".") && t_[i + 1].isName()) {
        s.schema = s.table;
        s.table = t_[i + 1].text;
        i += 2;
      }
      return true;
    };
    const auto columnOf = [](const Source& s, const std::string& name) -> const QueryColumn* {
      for (const QueryColumn& c : s.columns) {
        if (storeNameKey(c.name) == storeNameKey(name)) return &c;
      }
      return nullptr;
    };
    const auto check = [&](const QueryColumn* column, const Ty& value, size_t b, size_t e) {
      // A REAL written to a character column is the text it is shown as, as a CAST makes it.
      if (realTexts && column && column->type && b < e && isText(*column->type) && value.kind == Ty::Known &&
          value.type.metatype == 'S' && valueType(value.type) == "REAL") {
        noteSpan(*realTexts, b, e);
      }
      // A binary string computed for a BLOB column (UPPER(B) of a BLOB holding a text, which the
      // function gives back a text) is stored as its bytes: a BLOB column holds binary values. A
      // column's own value (B, T.B) is stored as it is held.
      if (binaryValues && column && column->type && b < e && column->type->metatype == 'S' &&
          valueType(*column->type) == "BLOB" && binaryString(value)) {
        bool columnAlone = (e - b) % 2 == 1;
        for (size_t i = b; i < e && columnAlone; ++i) {
          columnAlone = (i - b) % 2 == 0 ? t_[i].isName() : t_[i].isSymbol(".");
        }
        if (!columnAlone) noteSpan(*binaryValues, b, e);
      }
      // A binary string (a BLOB, bit data, an x'41' constant, which stands untyped alone) goes to no
      // character, graphic, numeric or datetime column.
      const bool hex = e == b + 1 && t_[b].kind == TokenKind::Hex;
      if (column && column->type && (hex || binaryString(value)) &&
          !assignable(*column->type, hex ? hexBytes(t_[b]) : value)) {
        return "The binary string " + (b < e ? shown(b, e) + " " : std::string()) + "cannot be assigned to the column " +
               column->name + " of type " + valueType(*column->type);
      }
      if (!column || !column->type || assignable(*column->type, value)) return std::string();
      return "The value " + (b < e ? shown(b, e) + " " : std::string()) + "of type " + valueType(value.type) +
             " cannot be assigned to the column " + column->name + " of type " + valueType(*column->type);
    };
    const auto typeOf = [&](size_t b, size_t e) {
      try {
        return whole(b, e);
      } catch (const Unreadable&) {
        return Ty();
      }
    };
    if (t_[0].is("INSERT")) {
      size_t i = 1;
      Source target;
      if (stop(i, end) || !t_[i++].is("INTO") || !nameAt(i, target)) return {};
      tableColumns(target);
      if (!target.resolved) return {};
      std::vector<const QueryColumn*> columns;
      if (!stop(i + 1, end) && t_[i].isSymbol("(") && t_[i + 1].isName() && !t_[i + 1].is("SELECT") &&
          !t_[i + 1].is("WITH") && !t_[i + 1].is("VALUES")) {
        const size_t close = closing(i, end);
        if (close >= end) return {};
        for (const auto& [b, e] : arguments(i, close)) {
          if (e != b + 1) return {};
          columns.push_back(columnOf(target, t_[b].text));
        }
        i = close + 1;
      } else {
        for (const QueryColumn& c : target.columns) columns.push_back(&c);
      }
      if (stop(i, end)) return {};
      if (t_[i].is("VALUES")) {
        for (const auto& row : valuesItems(i + 1, end)) {
          if (row.size() != columns.size()) return {};
          for (size_t k = 0; k < row.size(); ++k) {
            const std::string refused = check(columns[k], typeOf(row[k].first, row[k].second), row[k].first, row[k].second);
            if (!refused.empty()) return refused;
          }
        }
        return {};
      }
      const std::vector<QueryColumn> values = Typer(t_, catalog_, schema_, readType_, depth_ + 1).query(i, end);
      if (values.size() != columns.size()) return {};
      for (size_t k = 0; k < values.size(); ++k) {
        if (!values[k].type) continue;
        const bool own = values[k].begin != SIZE_MAX && values[k].begin < values[k].end;
        const std::string refused = check(columns[k], Ty::of(*values[k].type), own ? values[k].begin : 0, own ? values[k].end : 0);
        if (!refused.empty()) return refused;
      }
      return {};
    }
    if (!t_[0].is("UPDATE")) return {};
    size_t set = 1;
    for (int depth = 0; !stop(set, end) && !(depth == 0 && t_[set].is("SET")); ++set) {
      if (t_[set].isSymbol("(")) ++depth;
      else if (t_[set].isSymbol(")")) --depth;
    }
    if (stop(set, end) || !target(1, set)) return {};
    const Source table = sources_.back();
    // Each assignment: a column or a list of columns, "=", and a value, a row of values or a query's row.
    for (size_t i = set + 1; !stop(i, end) && !t_[i].is("WHERE");) {
      std::vector<const QueryColumn*> columns;
      if (t_[i].isSymbol("(")) {
        const size_t close = closing(i, end);
        if (close >= end) return {};
        for (const auto& [b, e] : arguments(i, close)) columns.push_back(e == b + 1 ? columnOf(table, t_[b].text) : nullptr);
        i = close + 1;
      } else {
        if (!t_[i].isName()) return {};
        columns.push_back(columnOf(table, t_[i++].text));
      }
      if (stop(i, end) || !t_[i].isSymbol("=")) return {};
      const size_t b = ++i;
      for (int depth = 0; !stop(i, end) && !(depth == 0 && (t_[i].isSymbol(",") || t_[i].is("WHERE"))); ++i) {
        if (t_[i].isSymbol("(")) ++depth;
        else if (t_[i].isSymbol(")")) --depth;
      }
      const size_t e = i;
      if (!stop(i, end) && t_[i].isSymbol(",")) ++i;
      if (b >= e) return {};
      std::vector<std::pair<Ty, std::pair<size_t, size_t>>> values;
      if (columns.size() == 1) {
        values.push_back({typeOf(b, e), {b, e}});
      } else if (t_[b].isSymbol("(") && closing(b, e) == e - 1 && b + 1 < e &&
                 (t_[b + 1].is("SELECT") || t_[b + 1].is("WITH") || t_[b + 1].is("VALUES"))) {
        for (const QueryColumn& c : Typer(t_, catalog_, schema_, readType_, depth_ + 1, nullptr, this).query(b + 1, e - 1)) {
          const bool own = c.begin != SIZE_MAX && c.begin < c.end;
          values.push_back({c.type ? Ty::of(*c.type) : Ty(), {own ? c.begin : 0, own ? c.end : 0}});
        }
      } else if (t_[b].isSymbol("(") && closing(b, e) == e - 1) {
        for (const auto& [vb, ve] : arguments(b, e - 1)) values.push_back({typeOf(vb, ve), {vb, ve}});
      }
      if (values.size() != columns.size()) continue;
      for (size_t k = 0; k < values.size(); ++k) {
        const std::string refused = check(columns[k], values[k].first, values[k].second.first, values[k].second.second);
        if (!refused.empty()) return refused;
      }
    }
    return {};
  }

  // The table an UPDATE or DELETE names in [b, e), with its correlation name; false when unknown.
  bool target(size_t b, size_t e) { return readFrom(b, e) && !sources_.empty() && sources_.back().resolved; }

  // Notes the integer operations of the expressions in [b, e), a part of a statement outside a select
  // list: conditions, assignments, VALUES rows, ORDER BY. Its comparisons, predicates, clauses and
  // commas part it into expressions, each typed on its own; one that cannot be typed is passed over.
  void expressions(size_t b, size_t e) {
    static const char* const kWords[] = {
        "AND",   "OR",     "NOT",    "IS",     "BETWEEN", "IN",    "LIKE",   "ESCAPE", "EXISTS", "WHERE",
        "GROUP", "BY",     "HAVING", "ORDER",  "ASC",     "DESC",  "FETCH",  "FIRST",  "ROWS",   "ROW",
        "ONLY",  "ON",     "JOIN",   "INNER",  "LEFT",    "RIGHT", "FULL",   "OUTER",  "CROSS",  "UNION",
        "EXCEPT", "INTERSECT", "ALL", "DISTINCT", "FROM", "SET",   "VALUES", "SELECT", "AS",     "LIMIT",
        "OFFSET", "FOR",   "UPDATE", "READ",   "OPTIMIZE", "WITH", "USING"};
    static const char* const kSymbols[] = {",", "=", "<", ">", "<=", ">=", "<>", "!=", "^=", ";"};
    auto separates = [](const Token& t) {
      for (const char* s : kSymbols) {
        if (t.isSymbol(s)) return true;
      }
      for (const char* w : kWords) {
        if (t.is(w)) return true;
      }
      return false;
    };
    std::vector<Operand> operands;
    std::vector<size_t> separators;
    size_t segment = b;
    for (size_t i = b, depth = 0; i <= e; ++i) {
      const bool last = i == e || stop(i, e);
      // A CASE holds its own conditions: it is one operand, as a parenthesis is.
      if (!last && (t_[i].isSymbol("(") || t_[i].is("CASE"))) ++depth;
      else if (!last && (t_[i].isSymbol(")") || t_[i].is("END")) && depth > 0) --depth;
      if (!last && (depth != 0 || !separates(t_[i]))) continue;
      if (segment < i) operands.push_back({segment, i, typeSegment(segment, i)});
      segment = i + 1;
      if (last) break;
      separators.push_back(i);
    }
    if (checks_) comparisons(operands, separators);
  }

 private:
  // An expression between two separators of a condition, with its type.
  struct Operand {
    size_t begin, end;
    Ty ty;
  };

  // The comparisons among operands (their separators at separators): where one side is a DATE, TIME or
  // TIMESTAMP and the other a text, the text is read as a value of that type. The '=' of the
  // assignments of an UPDATE's SET compares nothing.
  void comparisons(const std::vector<Operand>& operands, const std::vector<size_t>& separators) {
    std::unordered_map<size_t, const Operand*> byEnd, byBegin;
    for (const Operand& o : operands) {
      byEnd[o.end] = &o;
      byBegin[o.begin] = &o;
    }
    const auto endingAt = [&](size_t at) -> const Operand* {
      auto found = byEnd.find(at);
      return found == byEnd.end() ? nullptr : found->second;
    };
    const auto startingAt = [&](size_t at) -> const Operand* {
      auto found = byBegin.find(at);
      return found == byBegin.end() ? nullptr : found->second;
    };
    bool assigning = false, grouping = false;
    for (size_t s : separators) {
      const Token& t = t_[s];
      if (t.is("SET")) assigning = true;
      if (t.is("WHERE")) assigning = false;
      // The items of a GROUP BY, each up to the next ',' or clause.
      if (t.is("BY") && s > 0 && t_[s - 1].is("GROUP")) grouping = true;
      else if (!t.isSymbol(",")) grouping = false;
      if (grouping) {
        const Operand* item = startingAt(s + 1);
        const size_t next = item ? item->end : 0;
        if (item && (next >= t_.size() || stop(next, t_.size()) || t_[next].isSymbol(",") || isClauseWord(t_[next]) ||
                     t_[next].isSymbol(")"))) {
          grouped(*item);
        }
      }
      if (t.isSymbol(",") || t.isSymbol(";")) continue;
      // The left operand (of [NOT] BETWEEN or [NOT] IN too).
      const Operand* left = endingAt(s);
      if (!left && s > 0 && t_[s - 1].is("NOT")) left = endingAt(s - 1);
      if (t.kind == TokenKind::Symbol) {
        if (!assigning) {
          const Operand* right = startingAt(s + 1);
          // Rows compare pair by pair, each pair by the rules of two values: "(A, ID) = (20240229, 2)"
          // is refused as "A = 20240229" is, and a text beside a number is read as a number.
          const std::vector<Operand> row = rowItems(left);
          if (!row.empty() && right) {
            const std::vector<Operand> other = rowItems(right);
            if (other.size() == row.size()) {
              for (size_t k = 0; k < row.size(); ++k) {
                if (marker(&row[k]) && marker(&other[k])) {
                  note("42610", "The operands of a comparison cannot all be parameter markers: item " +
                                    std::to_string(k + 1) + " of each row of " + shown(left->begin, right->end));
                }
                comparison(&row[k], &other[k]);
              }
            } else if (subquery(*right)) {
              rowInQuery(row, right->begin, right->end - 1);
            }
            continue;
          }
          if (marker(left) && marker(right)) untypedComparison(left->begin, right->end);
          comparison(left, right);
          if (t.isSymbol("=")) keyedEquality(left, right);
        }
      } else if (t.is("IS")) {
        // "? IS NULL": the marker alone has no type to take.
        const size_t null = s + 1 < t_.size() && t_[s + 1].is("NOT") ? s + 2 : s + 1;
        if (marker(left) && null < t_.size() && t_[null].is("NULL")) {
          note("42610", "The operand of IS NULL cannot be a parameter marker alone: " + shown(left->begin, null + 1));
        }
      } else if (t.is("LIKE") || t.is("ESCAPE")) {
        // Both sides of a LIKE, and its escape character, are character strings: a REAL or DOUBLE is
        // the text it is shown as, as in a concatenation.
        const Operand* right = startingAt(s + 1);
        if (t.is("LIKE") && marker(left) && marker(right)) {
          note("42610", "The operands of a LIKE cannot all be parameter markers: " + shown(left->begin, right->end));
        }
        // A BLOB is matched only by a binary pattern, and is no pattern for a character string.
        if (t.is("LIKE") && left && right && !refusedBesideBlob(*left, *right)) binaryLike(*left, *right, startingAt);
        if (left) {
          markerBesideText(*left, nullptr);
          concatenatedNumber(*left);
        }
        if (right) {
          markerBesideText(*right, nullptr);
          concatenatedNumber(*right);
        }
      } else if (t.is("BETWEEN")) {
        const Operand* low = startingAt(s + 1);
        const std::vector<Operand> row = rowItems(left);
        if (!row.empty()) {
          // A row between two rows: each bound compared pair by pair.
          const Operand* high =
              low && low->end < t_.size() && t_[low->end].is("AND") ? startingAt(low->end + 1) : nullptr;
          for (const Operand* bound : {low, high}) {
            const std::vector<Operand> other = rowItems(bound);
            if (other.size() != row.size()) continue;
            for (size_t k = 0; k < row.size(); ++k) comparison(&row[k], &other[k]);
          }
          continue;
        }
        comparison(left, low);
        if (low && low->end < t_.size() && t_[low->end].is("AND")) {
          // The three are of one type: a datetime bound makes texts of the other two its type.
          const Operand* high = startingAt(low->end + 1);
          if (marker(left) && marker(low) && marker(high)) untypedComparison(left->begin, high->end);
          comparison(left, high);
          // Beside a number both bounds are read as numbers, each compared with it alone: compared
          // with each other as texts they would be given a text's collation, which outranks the
          // number's own.
          const bool number = left && left->ty.kind == Ty::Known && left->ty.type.metatype == 'S' && numericRank(left->ty.type) > 0;
          if (!number) comparison(low, high);
          comparison(high, left);
          comparison(low, left);
        }
      } else if (t.is("IN") && left && s + 2 < t_.size() && t_[s + 1].isSymbol("(") &&
                 (t_[s + 2].is("SELECT") || t_[s + 2].is("WITH") || t_[s + 2].is("VALUES"))) {
        // A text in the values of a subquery of datetimes is read as their type.
        const size_t close = closing(s + 1, t_.size());
        if (close >= t_.size()) continue;
        const std::vector<Operand> row = rowItems(left);
        if (!row.empty()) {
          rowInQuery(row, s + 1, close);
          continue;
        }
        std::vector<QueryColumn> columns = Typer(t_, catalog_, schema_, readType_, depth_ + 1, nullptr, this).query(s + 2, close);
        // A marker alone as the subquery's value ("A IN (VALUES ?)") is compared as "A = ?" compares it.
        if (columns.size() == 1 && !columns[0].type && columns[0].begin != SIZE_MAX &&
            columns[0].end == columns[0].begin + 1 && t_[columns[0].begin].kind == TokenKind::Parameter) {
          const Operand item{columns[0].begin, columns[0].end, Ty{Ty::Marker, {}, 0, 0}};
          if (marker(left)) untypedComparison(left->begin, close + 1);
          comparison(left, &item);
          continue;
        }
        if (columns.size() != 1) continue;
        inQueryColumn(*left, columns[0], s + 1, close, true);
      } else if (t.is("IN") && left && s + 1 < t_.size() && t_[s + 1].isSymbol("(")) {
        const size_t close = closing(s + 1, t_.size());
        if (close >= t_.size()) continue;
        const std::vector<Operand> row = rowItems(left);
        if (!row.empty()) {
          // A row in a list of rows: each position compared as its pair of values is.
          std::vector<bool> markers(row.size());
          for (size_t k = 0; k < row.size(); ++k) markers[k] = marker(&row[k]);
          // The values of each position, of every row of the list.
          std::vector<std::vector<Operand>> positions(row.size());
          for (const auto& [b, e] : arguments(s + 1, close)) {
            const Operand listed{b, e, Ty()};
            std::vector<Operand> other = rowItems(&listed);
            if (other.size() != row.size()) continue;
            for (size_t k = 0; k < row.size(); ++k) positions[k].push_back(std::move(other[k]));
          }
          for (size_t k = 0; k < row.size(); ++k) listComparison(row[k], positions[k]);
          const size_t noted = checks_ ? checks_->numeric.size() : 0;
          for (size_t k = 0; k < row.size(); ++k) {
            for (const Operand& value : positions[k]) {
              markers[k] = markers[k] && marker(&value);
              comparison(&row[k], &value);
            }
          }
          for (size_t k = 0; k < row.size() && checks_; ++k) {
            doubleList(row[k], positions[k], noted);
            exactPosition(row[k], positions[k]);
          }
          for (size_t k = 0; k < row.size(); ++k) {
            if (markers[k]) untypedComparison(left->begin, close + 1);
          }
          continue;
        }
        bool markers = marker(left);
        std::vector<Operand> items;
        for (const auto& [b, e] : arguments(s + 1, close)) {
          Operand item{b, e, Ty()};
          try {
            item.ty = whole(b, e);
          } catch (const Unreadable&) {
          }
          items.push_back(item);
        }
        listComparison(*left, items);
        const size_t noted = checks_ ? checks_->numeric.size() : 0;
        for (const Operand& item : items) {
          markers = markers && marker(&item);
          comparison(left, &item);
        }
        if (checks_) doubleList(*left, items, noted);
        if (checks_) textsBesideNumbers(*left, items);
        if (markers) untypedComparison(left->begin, close + 1);
      }
    }
  }

  // "left IN (items)": SQLite compares the left value with every item of the list under the left
  // value's own affinity and collation, whatever each item carries (a lone item is an "=", where the
  // item's collation counts too). A DECIMAL that is no stored column (a scalar subquery, a view's or
  // derived table's column of one) has neither, and would be compared with the items' digits as a
  // text: it is compared under the DECIMAL collation itself, by value. A text read as a number beside
  // a list that holds a DECIMAL is read exactly for every item, not in the form the first item asks
  // for: beside 1.5 an integer reading would never equal it.
  void listComparison(const Operand& left, const std::vector<Operand>& items) {
    if (!checks_) return;
    bool decimal = false, floating = false;
    for (const Operand& item : items) {
      const int r = numberRank(item.ty);
      decimal = decimal || r == 4 || (r == 0 && numberConstant(item) && t_[item.end - 1].text.find('.') != std::string::npos);
      floating = floating || r >= 5;
    }
    if (floating) return;
    const int own = numberRank(left.ty);
    if (own == 4 && !left.ty.tableColumn && !numberConstant(left) && t_[left.begin].kind != TokenKind::String) {
      exactOperand(left);
    }
    if (own == 0 && decimal && left.ty.kind != Ty::Marker) numberText(left, true, false, false);
  }

  // A text beside a list of texts and numbers: the numbers make it read as a number, and SQLite then
  // compares that number with every item in one form, so a text item ('3' in V IN ('3', 7)) would never
  // equal it. Every item is then read exactly as a number too, and the text with it: a text item that is
  // a number compares by value ('3' finds V '3'), one that is none is left a text, which no number equals
  // (as V beside it would be a text that is no number, refused beside 7 all the same).
  void textsBesideNumbers(const Operand& left, const std::vector<Operand>& items) {
    if (left.ty.kind == Ty::Marker || numberRank(left.ty) != 0) return;
    auto& numeric = checks_->numeric;
    const auto onLeft = [&](const NumericOperand& n) { return n.begin == left.begin && n.end == left.end; };
    if (std::none_of(numeric.begin(), numeric.end(), onLeft)) return;
    const auto textItem = [&](const Operand& o) {
      return (o.end == o.begin + 1 && t_[o.begin].kind == TokenKind::String) || (o.ty.kind == Ty::Known && isText(o.ty.type));
    };
    if (std::none_of(items.begin(), items.end(), textItem)) return;
    for (const Operand& item : items) {
      // A double among them: the list is compared as doubles (doubleList), or not at all here.
      if (numberRank(item.ty) >= 5 || (!numberConstant(item) && item.end == item.begin + 1 && t_[item.begin].kind == TokenKind::Number)) {
        return;
      }
    }
    for (NumericOperand& n : numeric) {
      if (onLeft(n) && n.nullif == SIZE_MAX && !n.nearestDouble) {
        n.exact = true;
        n.integer = false;
      }
    }
    const auto numberSpelled = [](const std::string& text) {
      char* end = nullptr;
      std::strtod(text.c_str(), &end);
      if (end == text.c_str()) return false;
      while (*end == ' ') ++end;
      return *end == '\0' && text.find_first_of("xXnN") == std::string::npos;
    };
    for (const Operand& item : items) {
      if (item.ty.kind == Ty::Marker || item.begin >= item.end) continue;
      const bool noted = std::any_of(numeric.begin(), numeric.end(),
                                     [&](const NumericOperand& n) { return n.begin == item.begin && n.end == item.end; });
      if (noted) continue;
      if (item.end == item.begin + 1 && t_[item.begin].kind == TokenKind::String) {
        if (numberSpelled(t_[item.begin].text)) numberText(item, true, false, false);
      } else if (textItem(item)) {
        numberText(item, true, false, false);
      } else if (numberConstant(item) || (numberRank(item.ty) >= 1 && numberRank(item.ty) <= 4)) {
        if (t_[item.begin].kind != TokenKind::String) numeric.push_back({item.begin, item.end, true, true});
      }
    }
  }

  // A DECIMAL beside a list that holds a REAL or DOUBLE is compared as the double nearest it (SQLite
  // compares it with every item in one form): the other items are then compared as numbers too, a text
  // as the double it names, not as the DECIMAL's digits, which no double equals. The items' notes from
  // noted on are changed so.
  void doubleList(const Operand& left, const std::vector<Operand>& items, size_t noted) {
    if (numberRank(left.ty) != 4 || std::none_of(items.begin(), items.end(), [&](const Operand& o) { return numberRank(o.ty) >= 5; })) {
      return;
    }
    auto& numeric = checks_->numeric;
    size_t kept = noted;
    for (size_t n = noted; n < numeric.size(); ++n) {
      NumericOperand o = numeric[n];
      const bool item = std::any_of(items.begin(), items.end(), [&](const Operand& i) { return i.begin == o.begin && i.end == o.end; });
      if (item && o.exact) {
        // A number (a constant, an integer column) compares with the double as it is; a text is read as one.
        if (o.literal && t_[o.begin].kind != TokenKind::String) continue;
        o.exact = false;
        o.integer = false;
      }
      numeric[kept++] = o;
    }
    numeric.resize(kept);
  }

  // A position of a row compared with a list of rows: SQLite compares all the rows' values of a
  // position in one affinity and collation, which it takes from the last row. Where the row's value is
  // compared as an exact number's text (an integer beside a fraction), every row's value there is
  // written so too, so that a row of integers beside a row of fractions is compared by value as well.
  void exactPosition(const Operand& own, const std::vector<Operand>& values) {
    auto& numeric = checks_->numeric;
    const auto noted = [&](const Operand& o, bool exact) {
      return std::any_of(numeric.begin(), numeric.end(),
                         [&](const NumericOperand& n) { return n.begin == o.begin && n.end == o.end && (!exact || n.exact); });
    };
    if (!noted(own, true)) return;
    for (const Operand& value : values) {
      const int r = numberRank(value.ty);
      const bool constant = numberConstant(value);
      if (r >= 5 || (!constant && value.end == value.begin + 1 && t_[value.begin].kind == TokenKind::Number)) return;
    }
    for (const Operand& value : values) {
      if (value.ty.kind == Ty::Marker || value.begin >= value.end) continue;
      if (noted(value, false)) {
        // A text read as an integer beside the integer: read exactly instead.
        for (NumericOperand& n : numeric) {
          if (n.begin == value.begin && n.end == value.end && n.nullif == SIZE_MAX && !n.nearestDouble) {
            n.exact = true;
            n.integer = false;
          }
        }
        continue;
      }
      const int r = numberRank(value.ty);
      if (numberConstant(value) || (r >= 1 && r <= 4)) {
        if (t_[value.begin].kind != TokenKind::String) numeric.push_back({value.begin, value.end, true, true});
      } else {
        numberText(value, true, false, false);
      }
    }
  }

  // The items of a row value, "(a, b, ...)" of two or more, each typed; empty for anything else (a
  // bracketed expression, a subquery).
  std::vector<Operand> rowItems(const Operand* o) {
    if (!o || o->end < o->begin + 5 || !t_[o->begin].isSymbol("(") || closing(o->begin, o->end) != o->end - 1 ||
        subquery(*o)) {
      return {};
    }
    std::vector<Operand> items;
    for (const auto& [b, e] : arguments(o->begin, o->end - 1)) {
      Operand item{b, e, Ty()};
      try {
        item.ty = whole(b, e);
      } catch (const Unreadable&) {
      }
      items.push_back(item);
    }
    if (items.size() < 2) return {};
    return items;
  }

  // A bracketed query: "(SELECT ...)", "(WITH ...)", "(VALUES ...)".
  bool subquery(const Operand& o) const {
    return o.end > o.begin + 2 && t_[o.begin].isSymbol("(") &&
           (t_[o.begin + 1].is("SELECT") || t_[o.begin + 1].is("WITH") || t_[o.begin + 1].is("VALUES"));
  }

  // A row compared with the rows of the query in brackets open..close (IN, or "=" with a row subquery):
  // each item with its column, as a value with a one-column query is.
  void rowInQuery(const std::vector<Operand>& row, size_t open, size_t close) {
    const std::vector<QueryColumn> columns =
        Typer(t_, catalog_, schema_, readType_, depth_ + 1, nullptr, this).query(open + 1, close);
    if (columns.size() != row.size()) return;
    for (size_t k = 0; k < row.size(); ++k) inQueryColumn(row[k], columns[k], open, close);
  }

  // The value left compared with the values of the column only of the query in brackets open..close.
  void inQueryColumn(const Operand& valueLeft, const QueryColumn& only, size_t open, size_t close, bool oneColumn = false) {
    if (!only.type) return;
    const Operand* left = &valueLeft;
    Operand values{open, close + 1, Ty::of(*only.type)};
    values.ty.paddingKept = only.paddingKept;
    // Blank-padded as "=" compares: a computed CHAR(n) on either side under the RTRIM collation.
    // The subquery's item is left as it is when it names a column (of its own FROM list, not known
    // here): a table's column compares blank-padded already.
    const bool ownItem = only.begin < only.end && only.end != SIZE_MAX;
    const Operand selected{ownItem ? only.begin : 0, ownItem ? only.end : 0, values.ty};
    if (ownItem && !columnName(selected)) blankPadded(selected, left->ty);
    blankPadded(*left, values.ty);
    // The subquery selects a CHAR(n) or GRAPHIC(n) column (or a view's or derived table's column of
    // a trim of one): a VARCHAR on the left compares blank-padded.
    if (ownItem && columnName(selected) && (fixedText(values.ty) || values.ty.paddingKept)) {
      unpaddedBesideFixed(*left);
    }
    if (refusedBesideBlob(*left, values)) return;
    const char kind = values.ty.type.metatype == 'S' ? temporalTypeCode(valueType(values.ty.type)) : 0;
    if (kind) comparison(left, &values);
    // A datetime against numbers (a duration among them) equals none of them: refused as "=" is,
    // rather than finding no row (and NOT IN every row).
    if (!kind && temporalKind(left->ty) && numberRank(values.ty)) {
      note("42818", "A datetime value cannot be compared with a number: " + shownPair(left->begin, left->end, open, close + 1));
    }
    // Beside a DECIMAL the values are compared by value, as with "=": a text or an integer as its
    // digits (SQLite would read the DECIMAL's text as a double beside an integer column, and compare
    // a text with it as texts), a DECIMAL with the integers of the subquery as their digits.
    const int own = numberRank(left->ty), theirs = numberRank(values.ty);
    if (theirs == 4 && own == 0) numberText(*left, true, false, false);
    if (theirs == 4 && own >= 1 && own <= 3) exactOperand(*left);
    if (own == 4 && theirs >= 1 && theirs <= 3 && ownItem) exactOperand(selected);
    // A text beside numbers is read as a number, as with "=" (22018 when it is none): the value on the
    // left, or a text constant the subquery selects. A text column of the subquery stays a text: of a
    // compound, only its first part's item would be converted.
    if (theirs && theirs != 4 && own == 0) numberText(*left, theirs <= 3 && exactBesideInteger(*left), theirs <= 3, theirs >= 5);
    const bool constant = ownItem && only.end == only.begin + 1 && t_[only.begin].kind == TokenKind::String;
    if (own && theirs == 0 && constant) {
      numberText(selected, own == 4 || (own <= 3 && exactBesideInteger(selected)), own <= 3, own >= 5);
    }
    // Any other texts (a column, the parts of a compound, VALUES rows) are read as numbers as they
    // come: the query is wrapped, its one column read as "=" reads a text column beside the number.
    if (oneColumn && own && theirs == 0 && !constant && isText(values.ty.type)) {
      const StatementChecks::NumberList list{open, close + 1, own == 4, own <= 3, own >= 5};
      auto& lists = checks_->numberLists;
      if (std::none_of(lists.begin(), lists.end(), [&](const auto& l) { return l.begin == list.begin && l.end == list.end; })) {
        lists.push_back(list);
      }
    }
    // A DECIMAL and the REAL or DOUBLE values of a subquery, either way: as doubles.
    if (own == 4 && theirs >= 5) nearestDouble(*left);
    if (own >= 5 && theirs == 4 && ownItem) nearestDouble(selected);
    // A BIGINT too, as "=" compares it with a double.
    if (own == 3 && theirs >= 5) nearestDouble(*left);
    if (own >= 5 && theirs == 3 && ownItem) nearestDouble(selected);
  }

  static bool marker(const Operand* o) { return o && o->ty.kind == Ty::Marker; }

  // "a = b" of a DECIMAL column and an integer column. The DECIMAL side compares the integer's digits by
  // value; that form leaves an index only to the DECIMAL column, so the same equality is also noted for
  // writing as the integer column equal to the DECIMAL's integer value, which an index of the integer
  // column serves.
  void keyedEquality(const Operand* a, const Operand* b) {
    if (!a || !b || !columnName(*a) || !columnName(*b)) return;
    const int ra = numberRank(a->ty), rb = numberRank(b->ty);
    if (ra == 4 && rb >= 1 && rb <= 3) checks_->keyed.push_back({a->begin, b->end, a->begin, a->end, b->begin, b->end});
    if (rb == 4 && ra >= 1 && ra <= 3) checks_->keyed.push_back({a->begin, b->end, b->begin, b->end, a->begin, a->end});
  }

  // A column named by itself or qualified: names joined by points.
  bool columnName(const Operand& o) const {
    if (o.end <= o.begin || (o.end - o.begin) % 2 == 0 || o.end - o.begin > 7) return false;
    for (size_t i = o.begin; i < o.end; ++i) {
      if ((i - o.begin) % 2 == 0 ? !t_[i].isName() : !t_[i].isSymbol(".")) return false;
    }
    return true;
  }

  // A comparison (a BETWEEN, an IN) of nothing but parameter markers: none has a type to take.
  void untypedComparison(size_t begin, size_t end) {
    note("42610", "The operands of a comparison cannot all be parameter markers: " + shown(begin, end));
  }

  // a compared with b: a text (or a parameter marker) on the side of a datetime is noted for reading as
  // the datetime's type.
  void comparison(const Operand* a, const Operand* b) {
    if (!a || !b) return;
    const auto kindOf = [](const Ty& ty) {
      return ty.kind == Ty::Known && ty.type.metatype == 'S' ? temporalTypeCode(valueType(ty.type)) : 0;
    };
    numberBesideText(*a, *b);
    markerBesideText(*a, b->ty);
    markerBesideText(*b, a->ty);
    blankPadded(*a, b->ty);
    blankPadded(*b, a->ty);
    besideFixedColumn(*a, *b);
    besideFixedColumn(*b, *a);
    const char ka = kindOf(a->ty), kb = kindOf(b->ty);
    if (a->ty.kind == Ty::Duration || b->ty.kind == Ty::Duration) {
      note("42816", "A labeled duration cannot be compared: " + shownPair(a->begin, a->end, b->begin, b->end));
      return;
    }
    const auto number = [](const Ty& ty) { return ty.kind == Ty::Known && numericRank(ty.type) != 0; };
    if ((ka && number(b->ty)) || (kb && number(a->ty))) {
      note("42818", "A datetime value cannot be compared with a number: " + shownPair(a->begin, a->end, b->begin, b->end));
      return;
    }
    if (refusedBesideBlob(*a, *b)) return;
    if (ka && !kb) text(*b, ka);
    if (kb && !ka) text(*a, kb);
  }

  // A LIKE of binary strings (a marker beside one takes its type) matches byte by byte, '%' and '_' the
  // bytes x'25' and x'5F': its operands and escape are noted to be read as such (SQLite's LIKE matches
  // no binary value at all, and a text's characters, not its bytes).
  template <typename StartingAt>
  void binaryLike(const Operand& value, const Operand& pattern, const StartingAt& startingAt) {
    const auto hex = [&](const Operand& o) { return o.end == o.begin + 1 && t_[o.begin].kind == TokenKind::Hex; };
    const auto binary = [&](const Operand& o) { return binaryString(o.ty) || hex(o); };
    const auto fits = [&](const Operand& o) { return binary(o) || o.ty.kind == Ty::Marker || o.ty.kind == Ty::Null; };
    if (!checks_ || !(binary(value) || binary(pattern)) || !fits(value) || !fits(pattern)) return;
    noteSpan(checks_->likeBytes, value.begin, value.end);
    noteSpan(checks_->likeBytes, pattern.begin, pattern.end);
    if (pattern.end < t_.size() && t_[pattern.end].is("ESCAPE")) {
      const Operand* escape = startingAt(pattern.end + 1);
      if (escape && fits(*escape)) noteSpan(checks_->likeBytes, escape->begin, escape->end);
    }
  }

  // A BLOB compares only with a binary string: beside a character or graphic string, a number or a
  // datetime SQLite would order it after every one of them (equal to none, greater than all), so the
  // comparison is refused; true when it is.
  bool refusedBesideBlob(const Operand& a, const Operand& b) {
    if (!blobBesideNonBinary(a.ty, b.ty) && !blobBesideNonBinary(b.ty, a.ty)) return false;
    note("42818", "A BLOB cannot be compared with a value that is no binary string: " +
                      shownPair(a.begin, a.end, b.begin, b.end));
    return true;
  }

  // A computed CHAR(n) or GRAPHIC(n) value compared with a text compares blank-padded, as its column
  // would: it is noted for the RTRIM collation, which SQLite gives a function's or CASE's result no
  // more than any other. A column of a table has that collation already, and a VARCHAR none to take.
  void blankPadded(const Operand& o, const Ty& other) {
    if ((!fixedText(o.ty) && !o.ty.paddingKept) || (o.ty.tableColumn && columnName(o))) return;
    if (other.kind == Ty::Known ? !isText(other.type) : other.kind != Ty::Marker && other.kind != Ty::Null) return;
    padded(o.begin, o.end);
  }

  // A marker alone compared with a character string, or concatenated (other: its other operand, or
  // nothing): a double bound to it is compared or concatenated as the text it is shown as.
  void markerBesideText(const Operand& o, const Ty* other) {
    if (!checks_ || o.ty.kind != Ty::Marker || o.end != o.begin + 1 || t_[o.begin].kind != TokenKind::Parameter) return;
    if (other && (other->kind != Ty::Known || !isText(other->type))) return;
    if (std::find(checks_->textMarkers.begin(), checks_->textMarkers.end(), o.begin) == checks_->textMarkers.end()) {
      checks_->textMarkers.push_back(o.begin);
    }
  }
  void markerBesideText(const Operand& o, const Ty& other) { markerBesideText(o, &other); }

  // A marker [b, e) (in brackets or not) typed as the longest string of its type (a VARCHAR(32672), a
  // VARGRAPHIC(16336)): a longer text bound to it is refused, as such a column refuses one.
  void longestMarker(size_t b, size_t e, const Ty& typed) {
    if (!checks_ || typed.kind != Ty::Known) return;
    while (e > b + 2 && t_[b].isSymbol("(") && t_[e - 1].isSymbol(")")) {
      ++b;
      --e;
    }
    if (e != b + 1 || t_[b].kind != TokenKind::Parameter) return;
    const char kind = isGraphic(typed.type) ? 'G' : 'C';
    for (const auto& m : checks_->longestMarkers) {
      if (m.first == b) return;
    }
    checks_->longestMarkers.emplace_back(b, kind);
  }

  // A REAL made a character string is the text it is shown as: the shortest digits that read back as
  // the same single (0.1), where SQLite would write its double's 15 digits (0.100000001490116).
  void realText(const Operand& o) {
    if (!checks_ || o.ty.kind != Ty::Known || o.ty.type.metatype != 'S' || valueType(o.ty.type) != "REAL") return;
    noteSpan(checks_->realTexts, o.begin, o.end);
  }

  // A REAL or DOUBLE concatenated is the text it is shown as, as it is when cast to a character string.
  void concatenatedNumber(const Operand& o) {
    if (!checks_ || o.ty.kind != Ty::Known || o.ty.type.metatype != 'S') return;
    if (valueType(o.ty.type) == "REAL") realText(o);
    if (valueType(o.ty.type) == "DOUBLE") noteSpan(checks_->doubleTexts, o.begin, o.end);
  }

  // A span noted once, however many times its expression is typed.
  static void noteSpan(std::vector<std::pair<size_t, size_t>>& spans, size_t b, size_t e) {
    if (std::find(spans.begin(), spans.end(), std::make_pair(b, e)) == spans.end()) spans.emplace_back(b, e);
  }

  // A computed CHAR(n) or GRAPHIC(n) value grouped (GROUP BY, SELECT DISTINCT) without its trailing
  // blanks, as its column groups: 'm' and 'm  ' make one group. It is noted for the RTRIM collation,
  // which SQLite groups by as it compares by.
  void grouped(const Operand& o) {
    if (!checks_ || (!fixedText(o.ty) && !o.ty.paddingKept) || (o.ty.tableColumn && columnName(o))) return;
    padded(o.begin, o.end);
  }

  // A text without a collation of its own (a VARCHAR column, a computed VARCHAR) compared with a CHAR(n)
  // or GRAPHIC(n) column compares blank-padded too, whichever side each stands on: SQLite takes the
  // collation of the left column, so "V = C" would count the blanks C is padded with. The text is
  // noted for the RTRIM collation; a constant or a marker takes the column's collation already.
  void besideFixedColumn(const Operand& o, const Operand& column) {
    if (!fixedText(column.ty) || !column.ty.tableColumn || !columnName(column)) return;
    unpaddedBesideFixed(o);
  }

  void unpaddedBesideFixed(const Operand& o) {
    if (o.ty.kind != Ty::Known || !isText(o.ty.type) || fixedText(o.ty) || o.ty.type.subtype == 'B') return;
    if (o.end == o.begin + 1 && t_[o.begin].kind == TokenKind::String) return;
    padded(o.begin, o.end);
  }

  static bool fixedText(const Ty& ty) {
    if (ty.kind != Ty::Known || ty.type.metatype == 'R' || ty.type.affinity == "BLOB" || ty.type.subtype == 'B') return false;
    const std::string& n = valueType(ty.type);
    return n == "CHARACTER" || n == "GRAPHIC";
  }

  void padded(size_t b, size_t e) {
    for (const auto& [pb, pe] : checks_->padded) {
      if (pb == b && pe == e) return;
    }
    checks_->padded.emplace_back(b, e);
  }

  void text(const Operand& o, char kind) {
    if (o.end == o.begin + 1 && t_[o.begin].kind == TokenKind::String) {
      checks_->temporal.push_back({o.begin, o.end, kind, true});
    } else if (o.ty.kind == Ty::Marker || (o.ty.kind == Ty::Known && isCharacter(o.ty.type) && o.ty.type.subtype != 'B')) {
      checks_->temporal.push_back({o.begin, o.end, kind, false});
    }
  }

  Ty typeSegment(size_t b, size_t e) {
    try {
      return whole(b, e);
    } catch (const Unreadable&) {
      // A parenthesised part that is no expression (a row, a condition): its own parts.
      if (t_[b].isSymbol("(") && closing(b, e) == e - 1 && !(b + 1 < e && (t_[b + 1].is("SELECT") || t_[b + 1].is("WITH")))) {
        if (nesting_ < kMaxNesting) {
          StackBudget::check();
          ++nesting_;
          expressions(b + 1, e - 1);
          --nesting_;
        }
      }
    }
    return Ty();
  }

  // The text of tokens [b, e) for a message, cut after 64 bytes.
  std::string shown(size_t b, size_t e) const {
    std::string text;
    for (size_t i = b; i < e && i < t_.size() && t_[i].kind != TokenKind::End; ++i) {
      if (t_[i].unseen) continue;
      if (!text.empty()) text += ' ';
      text += t_[i].kind == TokenKind::String ? "'" + t_[i].text + "'" : t_[i].raw.empty() ? t_[i].text : t_[i].raw;
    }
    return "\"" + (text.size() > 64 ? text.substr(0, 64) + "..." : text) + "\"";
  }

  // Two compared values for a message: the comparison as written when they stand beside its operator,
  // else each on its own (a pair of two rows, "(A, ID) = (20240229, 2)", shows "A" and "20240229").
  std::string shownPair(size_t ab, size_t ae, size_t bb, size_t be) const {
    bool beside = ae <= bb;
    for (size_t i = ae; beside && i < bb && i < t_.size(); ++i) beside = !t_[i].isSymbol(",") && !t_[i].isSymbol(")");
    return beside ? shown(ab, be) : shown(ab, ae) + " and " + shown(bb, be);
  }

  // Notes the first operation the server refuses; the statement fails with it.
  void unknownName(const char* sqlstate, const std::string& text) {
    if (checks_ && checks_->unknownState.empty()) {
      checks_->unknownState = sqlstate;
      checks_->unknown = text;
    }
  }
  bool namesCommonTable() const {
    for (size_t i = 0; t_[i].kind != TokenKind::End; ++i) {
      if (t_[i].is("WITH")) return true;
    }
    return false;
  }
  void note(const char* sqlstate, const std::string& text) {
    if (checks_ && checks_->refusalState.empty()) {
      checks_->refusalState = sqlstate;
      checks_->refusal = text;
    }
  }
  [[noreturn]] void refuse(const char* sqlstate, const std::string& text) {
    note(sqlstate, text);
    throw Unreadable();
  }

  // What an operand is to datetime arithmetic: 'D', 'T' or 'S' a DATE, TIME or TIMESTAMP; a labeled
  // duration's unit; '8', '6' or '2' a DECIMAL(8,0), (6,0) or (20,6), which a date, time or timestamp
  // duration is; 'c' a character string; '?' a parameter marker; '0' NULL; 'x' any other type; 0 unknown.
  static char operandKind(const Ty& ty) {
    if (ty.kind == Ty::Duration) return ty.unit;
    if (ty.kind == Ty::Marker) return '?';
    if (ty.kind == Ty::Null) return '0';
    if (ty.kind != Ty::Known) return 0;
    if (ty.type.metatype == 'S') {
      if (const char k = temporalTypeCode(valueType(ty.type))) return k;
    }
    if (valueType(ty.type) == "DECIMAL") {
      if (ty.type.length == 8 && ty.type.scale == 0) return '8';
      if (ty.type.length == 6 && ty.type.scale == 0) return '6';
      if (ty.type.length == 20 && ty.type.scale == 6) return '2';
    }
    if (isCharacter(ty.type) && ty.type.subtype != 'B') return 'c';
    return 'x';
  }

  // "a op b" over [begin, end) with op '+' or '-' at op, where a or b is a datetime or a labeled
  // duration. A date takes durations of years, months and days and date durations, a time those of
  // hours, minutes and seconds and time durations, a timestamp any; a duration is added on either side
  // and subtracted from the right. A datetime minus one of its type (or a string, read as that type)
  // is a decimal duration. Anything else is refused, and so is an operand whose type cannot be told.
  Ty datetimeArithmetic(size_t begin, size_t op, size_t end, const Ty& a, const Ty& b) {
    const bool minus = t_[op].isSymbol("-");
    char ka = operandKind(a), kb = operandKind(b);
    if (!ka || !kb) {
      // Computed on its text, the operation would give a number that means nothing.
      refuse("42816", "The type of an operand beside a datetime value or a labeled duration cannot be told: " +
                          shown(begin, end));
    }
    const auto fits = [](char datetime, char duration) {
      if (datetime == 'S') return isLabeledUnit(duration) || duration == '8' || duration == '6' || duration == '2';
      if (datetime == 'D') return duration == 'y' || duration == 'm' || duration == 'd' || duration == '8';
      return duration == 'h' || duration == 'n' || duration == 's' || duration == '6';
    };
    Ty result;
    if (minus && isDatetimeKind(ka) && (kb == ka || kb == 'c')) {
      kb = ka;
    } else if (minus && ka == 'c' && isDatetimeKind(kb)) {
      ka = kb;
    } else if (isDatetimeKind(ka) && fits(ka, kb)) {
      result = Ty::of(builtinType(valueType(a.type)));
    } else if (!minus && isDatetimeKind(kb) && fits(kb, ka)) {
      result = Ty::of(builtinType(valueType(b.type)));
    } else {
      refuse("42816", "An expression with a datetime value or a labeled duration is not valid: " + shown(begin, end));
    }
    if (result.kind != Ty::Known) {
      result = Ty::of(ka == 'D' ? builtinType("DECIMAL", 8, 0)
                                : ka == 'T' ? builtinType("DECIMAL", 6, 0) : builtinType("DECIMAL", 20, 6));
    }
    if (checks_) {
      DatetimeOperation o{begin, op, end, std::string{ka, t_[op].text[0], kb}, {}};
      if (a.kind == Ty::Duration) o.words.push_back(a.word);
      if (b.kind == Ty::Duration) o.words.push_back(b.word);
      checks_->datetime.push_back(std::move(o));
    }
    return result;
  }

  // An operator whose operands are all parameter markers gives them no type to take: the server refuses
  // the statement rather than guess one.
  void untypedOperands(size_t begin, size_t end, const Ty& a, const Ty& b) {
    if (a.kind == Ty::Marker && b.kind == Ty::Marker) {
      refuse("42610", "The operands of an operator cannot all be parameter markers: " + shown(begin, end));
    }
  }

  // + - * / of a character or graphic string (a column, a literal, a concatenation: "D + E || 'x'" adds D and
  // E || 'x'), which SQLite would read as the number its text begins with: the server refuses it. So it
  // does a binary string (a BLOB, bit data, an x'..' constant), whose bytes SQLite would read as a text.
  void numericOperands(size_t begin, size_t end, const Ty& a, const Ty& b) {
    const auto text = [](const Ty& ty) { return (ty.kind == Ty::Known && isText(ty.type)) || binaryString(ty); };
    if (text(a) || text(b)) {
      refuse("42819", "An operand of an arithmetic operation is not a number: " + shown(begin, end));
    }
  }

  // "a op b" over [begin, end) with op at op: noted when both operands are integers (or DECIMALs). Any
  // operation with a REAL or DOUBLE operand is noted too, computed in floating point ('F'): a result
  // that overflows (or is no number) is refused (22003), where SQLite would go on with an infinity or a
  // NaN it shows as NULL. A division of operands whose types are not told is computed as SQLite divides
  // them ('N'). Either division refuses a zero divisor (22012) where SQLite would give NULL.
  void noteInteger(size_t begin, size_t op, size_t end, const Ty& a, const Ty& b) {
    if (!checks_) return;
    const size_t noted = checks_->operations.size();
    noteTypedOperation(begin, op, end, a, b);
    if (checks_->operations.size() != noted) return;
    const auto floating = [](const Ty& t) { return t.kind == Ty::Known && numericRank(t.type) >= 5; };
    if (floating(a) || floating(b)) {
      checks_->operations.push_back({begin, op, end, 'F'});
    } else if (t_[op].isSymbol("/")) {
      checks_->operations.push_back({begin, op, end, 'N'});
    }
  }

  void noteTypedOperation(size_t begin, size_t op, size_t end, const Ty& a, const Ty& b) {
    // A parameter marker takes the type of the other operand, as the server types it.
    const Ty& x = a.kind == Ty::Marker ? b : a;
    const Ty& y = b.kind == Ty::Marker ? a : b;
    if (x.kind != Ty::Known || y.kind != Ty::Known) return;
    const int ra = numericRank(x.type), rb = numericRank(y.type);
    if ((ra == 4 || rb == 4) && ra >= 1 && ra <= 4 && rb >= 1 && rb <= 4) {
      noteDecimal(begin, op, end, arithmetic(t_[op].text[0], x, y));
      if (a.kind == Ty::Marker) decimalMarker(begin, op, b.type);
      if (b.kind == Ty::Marker) decimalMarker(op + 1, end, a.type);
      return;
    }
    if (a.kind == Ty::Marker && rb >= 5) realMarker(begin, op, rb);
    if (b.kind == Ty::Marker && ra >= 5) realMarker(op + 1, end, ra);
    if (ra < 1 || ra > 3 || rb < 1 || rb > 3) return;
    checks_->operations.push_back({begin, op, end, ra == 3 || rb == 3 ? 'B' : 'I'});
    if (a.kind == Ty::Marker) integerMarker(begin, op, b.type);
    if (b.kind == Ty::Marker) integerMarker(op + 1, end, a.type);
  }

  // A parameter marker [b, e) that takes the integer type of the values beside it: the value bound to it
  // is converted as a column of that type takes it (a fraction cut toward zero, 22003 beyond the type,
  // 22018 for a text that is no number), not computed with its own digits.
  void integerMarker(size_t b, size_t e, const OrxType& type) {
    if (!checks_ || b >= e) return;
    const int rank = numericRank(type);
    if (rank < 1 || rank > 3) return;
    checks_->conversions.push_back({b, e, "SIB"[rank - 1], 0, 0, SIZE_MAX});
  }

  // A parameter marker [b, e) beside a REAL (rank 5) or DOUBLE (rank 6) takes that type: a text bound to it
  // is read as the number a column of that type stores of it (22018 when it is none), where SQLite would
  // compute with the number its text begins with. A number bound to it is computed as it is.
  void realMarker(size_t b, size_t e, int rank) {
    if (!checks_ || b >= e) return;
    checks_->conversions.push_back({b, e, rank == 5 ? 'r' : 'd', 0, 0, SIZE_MAX});
  }

  // A parameter marker [b, e) beside a DECIMAL takes its precision and scale: the value bound to it is
  // converted as a column of that type takes it (cut to the scale, 22003 when its whole part does not
  // fit, 22018 for a text that is no number) before the operation computes with it. Every operator alike,
  // so that "D * ?" and "COALESCE(?, D)" see the same value, and a bound value's own digits beyond the
  // scale never widen a sum beyond 31 digits.
  void decimalMarker(size_t b, size_t e, const OrxType& type) {
    if (!checks_ || b >= e || numericRank(type) != 4) return;
    long long precision = 0;
    int scale = 0;
    asDecimal(type, precision, scale);
    checks_->conversions.push_back({b, e, 'D', static_cast<int>(precision), scale, SIZE_MAX});
  }

  // An operation of DECIMAL operands (or a DECIMAL with integers), computed exactly in its result's type.
  void noteDecimal(size_t begin, size_t op, size_t end, const Ty& result, const char* function = nullptr) {
    if (!checks_ || result.kind != Ty::Known || valueType(result.type) != "DECIMAL") return;
    checks_->operations.push_back({begin, op, end, 'D', static_cast<int>(result.type.length), result.type.scale, function});
  }

  // A number compared with a text (a literal, a character expression, a parameter marker that may be
  // bound to a text): the text is read as a number, as it is beside a numeric column.
  void numberBesideText(const Operand& a, const Operand& b) {
    const int ra = numberRank(a.ty), rb = numberRank(b.ty);
    // A DECIMAL constant beside a text read as a DECIMAL's digits goes as its digits too: NULLIF
    // compares without the affinity that would make text of the constant.
    // A parameter marker beside a REAL or DOUBLE takes the DOUBLE's type: whatever is bound to it (a
    // BIGINT beyond 2^53 too) is compared as the double nearest it, as a BIGINT column is.
    const auto marker = [](const Operand& o) { return o.ty.kind == Ty::Marker; };
    if (marker(a) && rb >= 5) return nearestDouble(a);
    if (marker(b) && ra >= 5) return nearestDouble(b);
    size_t noted = checks_->numeric.size();
    if (ra && !rb) numberText(b, ra == 4 || (ra <= 3 && exactBesideInteger(b)), ra <= 3, ra >= 5);
    if (ra == 4 && checks_->numeric.size() > noted && numberConstant(a)) checks_->numeric.push_back({a.begin, a.end, true, true});
    noted = checks_->numeric.size();
    if (rb && !ra) numberText(a, rb == 4 || (rb <= 3 && exactBesideInteger(a)), rb <= 3, rb >= 5);
    if (rb == 4 && checks_->numeric.size() > noted && numberConstant(b)) checks_->numeric.push_back({b.begin, b.end, true, true});
    // A number constant beside a DECIMAL is compared as the DECIMAL's text once, not converted per row.
    if (ra == 4 && numberConstant(b)) checks_->numeric.push_back({b.begin, b.end, true, true});
    if (rb == 4 && numberConstant(a)) checks_->numeric.push_back({a.begin, a.end, true, true});
    // An integer of any kind (a column, an expression) beside a DECIMAL is compared as its digits, by
    // value: SQLite would read the DECIMAL's text as a double, which cannot tell 9007199254740992.5 from
    // 9007199254740992.
    // A DECIMAL constant beside it goes as its digits too: NULLIF and a simple CASE compare without the
    // affinity that would turn the constant into the integer's text.
    if (ra == 4 && rb >= 1 && rb <= 3) {
      exactOperand(b);
      if (numberConstant(a)) checks_->numeric.push_back({a.begin, a.end, true, true});
    }
    if (rb == 4 && ra >= 1 && ra <= 3) {
      exactOperand(a);
      if (numberConstant(b)) checks_->numeric.push_back({b.begin, b.end, true, true});
    }
    // Beside an integer, a constant (or a text) of more digits than a double holds is compared exactly,
    // both as decimals: the integer's text and the constant's digits, by value.
    if (ra >= 1 && ra <= 3 && exactBesideInteger(b)) exactInteger(a, b);
    if (rb >= 1 && rb <= 3 && exactBesideInteger(a)) exactInteger(b, a);
    // A DECIMAL beside a REAL or DOUBLE is compared as the double nearest it, in every form alike; SQLite
    // would read a column's text as a number, a text beside an expression as a text, by its own rules.
    if (ra == 4 && rb >= 5) nearestDouble(a);
    if (rb == 4 && ra >= 5) nearestDouble(b);
    // So is a BIGINT, which SQLite would compare with the double exactly: beyond 2^53 the server's
    // DOUBLE comparison finds 9007199254740993 equal to 9007199254740992E0. (A SMALLINT or INTEGER is
    // its own double.)
    if (ra == 3 && rb >= 5) nearestDouble(a);
    if (rb == 3 && ra >= 5) nearestDouble(b);
  }

  // A DECIMAL operand [o.begin, o.end) compared as the double nearest its value.
  void nearestDouble(const Operand& o) {
    if (o.begin >= o.end || o.end == SIZE_MAX) return;
    for (const ValueConversion& c : checks_->conversions) {
      if (c.begin == o.begin && c.end == o.end && c.type == 'F') return;
    }
    checks_->conversions.push_back({o.begin, o.end, 'F', 0, 0, SIZE_MAX});
  }

  // A lone constant beside an integer that a double would not hold: a number of more than 15 digits
  // with a fraction or beyond 64 bits, or a text with a fraction or more than 15 digits.
  bool exactBesideInteger(const Operand& o) const {
    if (o.end != o.begin + 1) return false;
    const Token& t = t_[o.begin];
    if (t.kind == TokenKind::Number) return needsExactLiteral(t.text);
    if (t.kind != TokenKind::String) return false;
    Decimal value;
    return parseDecimal(t.text.data(), t.text.size(), value) &&
           (value.exponent < 0 || value.digits.size() > 15 || belowEveryType(t.text.data(), t.text.size()));
  }

  // A numeric operand compared as its text, by value (the DECIMAL collation).
  void exactOperand(const Operand& o) {
    if (t_[o.begin].kind != TokenKind::String) checks_->numeric.push_back({o.begin, o.end, true, true});
  }

  void exactInteger(const Operand& integer, const Operand& constant) {
    exactOperand(integer);
    if (t_[constant.begin].kind == TokenKind::Number) checks_->numeric.push_back({constant.begin, constant.end, true, true});
  }

  // [b, e) a DECIMAL constant (a sign allowed): noted to be written as its digits.
  void decimalConstant(size_t b, size_t e) {
    const Operand o{b, e, Ty()};
    if (numberConstant(o) && t_[e - 1].text.find('.') != std::string::npos) checks_->numeric.push_back({b, e, true, true});
  }

 public:
  // The items of the rows of VALUES rows in [b, e), per row; empty when they cannot be read (a row of
  // another number of columns, refused by the statement).
  std::vector<std::vector<std::pair<size_t, size_t>>> valuesItems(size_t b, size_t e) const {
    std::vector<std::vector<std::pair<size_t, size_t>>> rows;
    size_t rowBegin = b;
    for (size_t i = b, depth = 0; i <= e; ++i) {
      if (i < e && t_[i].isSymbol("(")) ++depth;
      else if (i < e && t_[i].isSymbol(")") && depth > 0) --depth;
      else if (i == e || (depth == 0 && t_[i].isSymbol(","))) {
        if (rowBegin >= i) return {};
        std::vector<std::pair<size_t, size_t>> items;
        if (t_[rowBegin].isSymbol("(") && closing(rowBegin, i) == i - 1 && !t_[rowBegin + 1].is("SELECT")) {
          size_t itemBegin = rowBegin + 1;
          for (size_t k = rowBegin + 1, inner = 0; k < i; ++k) {
            if (t_[k].isSymbol("(")) ++inner;
            else if (t_[k].isSymbol(")") && inner > 0) --inner;
            else if (k == i - 1 || (inner == 0 && t_[k].isSymbol(","))) {
              if (itemBegin >= k) return {};
              items.emplace_back(itemBegin, k);
              itemBegin = k + 1;
            }
          }
        } else {
          items.emplace_back(rowBegin, i);
        }
        if (!rows.empty() && items.size() != rows.front().size()) return {};
        rows.push_back(std::move(items));
        rowBegin = i + 1;
      }
    }
    return rows;
  }

  // The columns of VALUES rows (the VALUES at begin, its rows up to end): each column has the common
  // type of its rows' values, as the parts of a UNION ALL have; alone (no part of a compound), each
  // value is brought to that type here (VALUES 1.50, 2 gives 1.50 and 2.00).
  std::vector<QueryColumn> valuesPart(size_t begin, size_t end, bool alone) {
    const size_t b = begin + 1;
    // The ORDER BY or FETCH FIRST that follows the rows orders them, no value of theirs.
    for (size_t i = b, depth = 0; i < end; ++i) {
      if (t_[i].isSymbol("(")) ++depth;
      else if (t_[i].isSymbol(")") && depth > 0) --depth;
      else if (depth == 0 && (t_[i].is("ORDER") || t_[i].is("FETCH") || t_[i].is("FOR") || t_[i].is("OPTIMIZE"))) {
        end = i;
        break;
      }
    }
    const std::vector<std::vector<std::pair<size_t, size_t>>> rows = valuesItems(b, end);
    if (rows.empty()) return {};
    if (checks_) {
      expressions(b, end);
      valuesConstants(b, end);
    }
    // A row's value may name a column of the query around a scalar (VALUES ...): its type is that
    // column's, as in (SELECT ...).
    Typer types(t_, catalog_, schema_, readType_, depth_ + 1, nullptr, this);
    std::vector<QueryColumn> columns;
    std::vector<std::vector<Branch>> perColumn;
    for (size_t c = 0; c < rows.front().size(); ++c) {
      std::vector<Branch> branches;
      for (const auto& row : rows) {
        const auto [ib, ie] = row[c];
        Ty ty;
        try {
          size_t p = ib;
          ty = types.expression(p, ie);
          if (p != ie) ty = Ty();
        } catch (const Unreadable&) {
          ty = Ty();
        }
        branches.push_back({literalAt(ib, ie), ty, ib, ie});
      }
      Ty u;
      if (!temporalBranches(branches, u)) {
        // Of a compound's part, the compound reads a text among numbers.
        if (alone && rows.size() > 1) u = textsBesideNumbers(branches);
        if (u.kind != Ty::Known) u = columnType(branches);
      }
      QueryColumn column;
      column.name = "COLUMN" + std::to_string(c + 1);  // as a derived table names it
      column.type = u.kind == Ty::Known ? std::optional<OrxType>(u.type) : std::nullopt;
      if (rows.size() == 1) {
        column.begin = rows[0][c].first;
        column.end = rows[0][c].second;
        column.literal = branches[0].literal;
      }
      if (alone && rows.size() > 1) {
        markersOfColumn(branches, u);
        convertBranches(branches, u, true);
      }
      columns.push_back(std::move(column));
      perColumn.push_back(std::move(branches));
    }
    valuesBranches_[begin] = std::move(perColumn);
    return columns;
  }

  void valuesConstants(size_t b, size_t e) {
    for (size_t i = b, depth = 0; i < e; ++i) {
      if (t_[i].isSymbol("(")) ++depth;
      else if (t_[i].isSymbol(")") && depth > 0) --depth;
      if (depth > 1 || t_[i].kind != TokenKind::Number) continue;
      size_t first = i;
      if (first > b && (t_[first - 1].isSymbol("-") || t_[first - 1].isSymbol("+"))) --first;
      // Alone between the commas or brackets of its row: "(SELECT D FROM M) + 2.2" adds 2.2, its '+' no
      // sign of a constant standing alone.
      const bool before = first == b || t_[first - 1].isSymbol(",") || t_[first - 1].isSymbol("(");
      const bool after = i + 1 >= e || t_[i + 1].isSymbol(",") || t_[i + 1].isSymbol(")");
      if (before && after) decimalConstant(first, i + 1);
    }
  }

 private:
  // A constant of digits and a point, with its sign.
  bool numberConstant(const Operand& o) const {
    size_t b = o.begin;
    if (o.end == b + 2 && (t_[b].isSymbol("-") || t_[b].isSymbol("+"))) ++b;
    return o.end == b + 1 && t_[b].kind == TokenKind::Number && t_[b].text.find_first_of("eE") == std::string::npos;
  }

  void numberText(const Operand& o, bool exact, bool integer, bool real) {
    const bool literal = o.end == o.begin + 1 && t_[o.begin].kind == TokenKind::String;
    if (literal || o.ty.kind == Ty::Marker ||
        (o.ty.kind == Ty::Known && isText(o.ty.type))) {
      NumericOperand text{o.begin, o.end, exact, literal, integer && !exact};
      text.real = real && !exact && !integer;
      checks_->numeric.push_back(text);
    }
  }

  // '*' or 'Q.*': the columns of every source or of Q; false when a source's columns are unknown.
  bool expandStar(size_t b, size_t e, std::vector<QueryColumn>& columns,
                  std::vector<std::pair<size_t, size_t>>* spans = nullptr) {
    const bool all = e - b == 1 && t_[b].isSymbol("*");
    const bool qualified = e - b >= 3 && t_[e - 1].isSymbol("*") && t_[e - 2].isSymbol(".");
    if (!all && !qualified) return true;
    std::vector<std::string> parts;
    for (size_t k = b; k + 2 < e; k += 2) {
      if (!t_[k].isName()) return false;
      parts.push_back(t_[k].text);
    }
    bool found = false;
    for (const Source& s : sources_) {
      if (qualified && !names(s, parts)) continue;
      if (!s.resolved) return false;
      for (QueryColumn c : s.columns) {
        if (spans) spans->emplace_back(c.begin, c.end);
        c.begin = c.end = SIZE_MAX;  // written by no item here
        c.aliased = false;
        columns.push_back(std::move(c));
      }
      found = true;
    }
    return found;
  }

  // The columns a '*' or 'Q.*' item [b, e) stands for, each qualified by its table's correlation name
  // or name, ',' between them; empty when one cannot be written so (a derived table without a
  // correlation name, a column without a name or with another's).
  std::vector<Token> starColumns(size_t b, size_t e) const {
    const bool qualified = e - b >= 3;
    std::vector<std::string> parts;
    for (size_t k = b; qualified && k + 2 < e; k += 2) parts.push_back(t_[k].text);
    const auto name = [&](const std::string& text) {
      Token n;
      n.kind = TokenKind::Delimited;
      n.text = text;
      n.raw = quoteIdentifier(text);
      n.offset = t_[b].offset;
      return n;
    };
    const auto symbol = [&](const char* text) {
      Token n;
      n.kind = TokenKind::Symbol;
      n.text = n.raw = text;
      n.offset = t_[b].offset;
      return n;
    };
    std::vector<Token> out;
    for (const Source& src : sources_) {
      if (qualified && !names(src, parts)) continue;
      // The correlation name, or the table's name as written (with its schema where it has one).
      std::vector<std::string> qualifier{src.alias};
      if (src.alias.empty() && !src.table.empty()) {
        qualifier = src.qualified ? std::vector<std::string>{src.schema, src.table} : std::vector<std::string>{src.table};
      }
      if (qualifier.front().empty()) return {};
      std::set<std::string> keys;
      for (const QueryColumn& c : src.columns) {
        // A name two columns have reads neither.
        if (c.name.empty() || !keys.insert(storeNameKey(c.name)).second) return {};
        if (!out.empty()) out.push_back(symbol(","));
        for (const std::string& part : qualifier) {
          out.push_back(name(part));
          out.push_back(symbol("."));
        }
        out.push_back(name(c.name));
      }
    }
    return out;
  }

  // True when the qualifier parts (table or correlation name, or schema and table) name source s.
  bool names(const Source& s, const std::vector<std::string>& parts) const {
    if (parts.size() == 1) return s.alias.empty() ? s.table == parts[0] : s.alias == parts[0];
    if (parts.size() == 2) return s.alias.empty() && s.schema == parts[0] && s.table == parts[1];
    return false;
  }

  bool isClauseWord(const Token& t) const {
    static const char* const kWords[] = {"WHERE", "GROUP", "HAVING", "ORDER", "FETCH", "FOR", "OPTIMIZE",
                                         "UNION", "EXCEPT", "INTERSECT", "WITH", "LIMIT"};
    for (const char* w : kWords) {
      if (t.is(w)) return true;
    }
    return false;
  }

  bool isJoinWord(const Token& t) const {
    return t.is("JOIN") || t.is("INNER") || t.is("LEFT") || t.is("RIGHT") || t.is("FULL") || t.is("CROSS") ||
           t.is("OUTER");
  }

  // The FROM list starting at i; false when an item cannot be read. With conditions: the spans of its
  // ON conditions and, last, of the clauses after it.
  bool readFrom(size_t i, size_t end, std::vector<std::pair<size_t, size_t>>* conditions = nullptr) {
    while (!stop(i, end) && !isClauseWord(t_[i])) {
      Source s;
      if (t_[i].isSymbol("(")) {
        const size_t close = closing(i, end);
        if (close >= end) return false;
        Typer derived(t_, catalog_, schema_, readType_, depth_ + 1, checks_);
        derived.readDerivedColumns();
        s.columns = derived.query(i + 1, close);
        s.resolved = !s.columns.empty();
        i = close + 1;
      } else if (t_[i].isName() && !(t_[i].is("TABLE") && !stop(i + 1, end) && t_[i + 1].isSymbol("("))) {
        std::vector<std::string> parts{t_[i++].text};
        while (!stop(i + 1, end) && t_[i].isSymbol(".") && t_[i + 1].isName()) {
          parts.push_back(t_[i + 1].text);
          i += 2;
        }
        if (parts.size() > 2) return false;
        s.qualified = parts.size() == 2;
        s.schema = parts.size() == 2 ? parts[0] : schema_;
        s.table = parts.back();
        tableColumns(s);
        // No table or view of that name (a common table expression's name is none the catalog has).
        if (!s.resolved && !namesCommonTable() &&
            catalog_.rows("SELECT 1 FROM main.sqlite_schema WHERE name = ? UNION ALL SELECT 1 FROM "
                          "temp.sqlite_schema WHERE name = ?",
                          {sqliteName(s.schema, s.table), sqliteName(s.schema, s.table)}).empty()) {
          unknownName("42704", "\"" + s.schema + "." + s.table + "\" is an undefined name");
        }
      } else {
        return false;
      }
      if (!stop(i, end) && t_[i].is("AS")) ++i;
      if (!stop(i, end) && t_[i].isName() && !isClauseWord(t_[i]) && !isJoinWord(t_[i]) && !t_[i].is("ON")) {
        s.alias = t_[i++].text;
        if (!stop(i, end) && t_[i].isSymbol("(")) {  // correlation column names
          const size_t close = closing(i, end);
          size_t c = 0;
          for (size_t k = i + 1; k < close; ++k) {
            if (t_[k].isName() && c < s.columns.size()) s.columns[c++].name = t_[k].text;
          }
          i = close + 1;
        }
      }
      sources_.push_back(std::move(s));
      // What joins this item to the next: a ',', a JOIN with its ON condition.
      if (stop(i, end) || isClauseWord(t_[i])) break;
      if (t_[i].isSymbol(",")) {
        ++i;
        continue;
      }
      if (t_[i].is("ON")) {
        const size_t on = i;
        for (int depth = 0; !stop(i, end); ++i) {
          if (t_[i].isSymbol("(")) ++depth;
          else if (t_[i].isSymbol(")")) --depth;
          else if (depth == 0 && (t_[i].isSymbol(",") || isJoinWord(t_[i]) || isClauseWord(t_[i]))) break;
        }
        if (conditions) conditions->emplace_back(on, i);
        if (!stop(i, end) && t_[i].isSymbol(",")) ++i;
      }
      if (stop(i, end) || isClauseWord(t_[i])) break;
      if (!isJoinWord(t_[i])) return false;
      while (!stop(i, end) && isJoinWord(t_[i])) ++i;
    }
    if (conditions) conditions->emplace_back(i, end);
    return true;
  }

  bool typedViewColumn(const Source& s, const std::string& column) {
    return !catalog_.rows("SELECT 1 FROM main.\"SYSORX.COLUMNS\" WHERE TABSCHEMA = ? AND TABNAME = ? AND COLNAME = ?",
                          {s.schema, s.table, column}).empty();
  }

  void tableColumns(Source& s) {
    ViewText viewText;
    for (const auto& row : catalog_.rows(
             "SELECT COLNAME, TYPESCHEMA, TYPENAME, COLTYPE, LENGTH, SCALE, CODEPAGE, SUBTYPE, KIND FROM "
             "\"SYSORX.COLUMNINFO\" WHERE TABSCHEMA = ? AND TABNAME = ? ORDER BY COLNO",
             {s.schema, s.table})) {
      s.stored = row[8] == "table";
      OrxType type;
      if (row[1] != kBuiltinSchema) {
        if (!catalog_.userType(row[1], row[2], type)) return;
      } else {
        type = builtinType(row[2], std::atoll(row[4].c_str()), std::atoi(row[5].c_str()));
        type.colType = row[3];
        type.codepage = std::atoi(row[6].c_str());
        type.subtype = row[7].empty() ? ' ' : row[7][0];
        if (type.subtype == 'B') type.affinity = "BLOB";
      }
      // A view's column the dialect could not type is catalogued BLOB, a guess: it has no type that can
      // be told (a real BLOB, a CAST to BLOB, has its catalog row).
      if (!s.stored && row[1] == kBuiltinSchema && row[2] == "BLOB" && !typedViewColumn(s, row[0])) {
        s.columns.push_back({row[0], std::nullopt});
        continue;
      }
      s.columns.push_back({row[0], type});
      if (!s.stored && row[1] == kBuiltinSchema && (row[2] == "VARCHAR" || row[2] == "VARGRAPHIC")) {
        s.columns.back().paddingKept = paddedViewColumn(s, row[0], s.columns.size() - 1, viewText);
      }
    }
    s.resolved = !s.columns.empty();
  }

  // What a view's stored text tells of its columns' collations, read once a view.
  struct ViewText {
    bool read = false;
    std::string text;
    //! The view names its columns before AS: its items are told by their place, not their names.
    bool listed = false;
    //! Of a listed view, whether each item of its select list has the RTRIM collation.
    std::vector<bool> paddedItems;
  };

  // A VARCHAR column of a view (the index-th) whose trailing blanks are a CHAR(n) value's padding: CREATE
  // VIEW gave its item the RTRIM collation, which the view's text shows.
  bool paddedViewColumn(const Source& s, const std::string& column, size_t index, ViewText& view) {
    if (!view.read) {
      view.read = true;
      const auto rows = catalog_.rows("SELECT sql FROM main.sqlite_schema WHERE type = 'view' AND name = ?",
                                      {sqliteName(s.schema, s.table)});
      view.text = rows.empty() || rows[0].empty() ? std::string() : rows[0][0];
      view.listed = paddedItemsByPlace(view.text, view.paddedItems);
    }
    if (view.listed) return index < view.paddedItems.size() && view.paddedItems[index];
    return view.text.find(") COLLATE RTRIM AS " + quoteIdentifier(column)) != std::string::npos;
  }

  // Of a view's stored text that lists its columns before AS ("CREATE VIEW W (A) AS SELECT x AS L ..."),
  // which items of its select list end in the RTRIM collation (the items' own names are not the
  // columns'). False for a text without such a list; a query of another shape (VALUES, a compound whose
  // first part is in brackets) has no item told.
  static bool paddedItemsByPlace(const std::string& text, std::vector<bool>& padded) {
    const TokenList list = tokenize(text.data(), text.size());
    if (!list.ok) return false;
    const std::vector<Token>& t = list.tokens;
    size_t i = 2;
    while (i < t.size() && t[i].kind != TokenKind::End && !t[i].isSymbol("(") && !t[i].is("AS")) ++i;
    if (i >= t.size() || !t[i].isSymbol("(")) return false;
    for (size_t depth = 0; i < t.size() && t[i].kind != TokenKind::End; ++i) {
      if (t[i].isSymbol("(")) ++depth;
      else if (t[i].isSymbol(")") && --depth == 0) break;
    }
    if (i + 1 >= t.size() || !t[i + 1].is("AS")) return false;
    // The first SELECT outside brackets (after the common tables of a WITH).
    size_t depth = 0;
    for (i += 2; i < t.size() && t[i].kind != TokenKind::End; ++i) {
      if (depth == 0 && (t[i].is("SELECT") || t[i].is("VALUES"))) break;
      if (t[i].isSymbol("(")) ++depth;
      else if (t[i].isSymbol(")") && depth > 0) --depth;
    }
    if (i >= t.size() || !t[i].is("SELECT")) return true;
    ++i;
    if (t[i].is("DISTINCT") || t[i].is("ALL")) ++i;
    static const char* const kAfterItems[] = {"FROM",   "WHERE",     "GROUP", "HAVING", "ORDER", "LIMIT",
                                              "UNION", "INTERSECT", "EXCEPT", "WINDOW", "FETCH", "OFFSET"};
    const auto endsItem = [&](size_t k) {
      return t[k].kind == TokenKind::End ||
             std::any_of(std::begin(kAfterItems), std::end(kAfterItems), [&](const char* w) { return t[k].is(w); });
    };
    size_t begin = i;
    for (depth = 0; i < t.size(); ++i) {
      const bool last = depth == 0 && endsItem(i);
      if (last || (depth == 0 && t[i].isSymbol(","))) {
        size_t e = i;
        if (e - begin >= 2 && t[e - 2].is("AS")) e -= 2;
        else if (e - begin >= 4 && t[e - 1].isName() && t[e - 2].is("RTRIM") && t[e - 3].is("COLLATE")) e -= 1;
        padded.push_back(e - begin >= 4 && t[e - 1].is("RTRIM") && t[e - 2].is("COLLATE") && t[e - 3].isSymbol(")"));
        if (last) break;
        begin = i + 1;
        continue;
      }
      if (t[i].isSymbol("(")) ++depth;
      else if (t[i].isSymbol(")") && depth > 0) --depth;
    }
    return true;
  }

  // One select-list item in [b, e): its name and type.
  QueryColumn item(size_t b, size_t e, bool distinct = false) {
    QueryColumn column;
    if (e - b >= 2 && t_[e - 1].isName()) {
      const Token& last = t_[e - 1];
      const Token& before = t_[e - 2];
      const bool alias = before.is("AS") ||
                         (!before.isSymbol(".") && !before.isSymbol("..") && !before.is("CURRENT") &&
                          !last.is("END") && !isDurationWord(last) &&
                          (before.kind != TokenKind::Symbol || before.isSymbol(")")));
      if (alias) {
        column.name = last.text;
        column.aliased = true;
        e -= before.is("AS") ? 2 : 1;
      }
    }
    column.begin = b;
    column.end = e;
    if (column.name.empty() && t_[e - 1].isName() && (e - b == 1 || t_[e - 2].isSymbol("."))) {
      column.name = t_[e - 1].text;
    }
    column.literal = literalAt(b, e);
    size_t p = b;
    try {
      Ty ty = expression(p, e);
      if (p == e && ty.kind == Ty::Known) column.type = ty.type;
      if (p == e && ty.kind == Ty::Marker) markerItems_.insert(b);
      if (p == e) column.paddingKept = ty.paddingKept;
      if (p == e && distinct) grouped({b, e, ty});
    } catch (const Unreadable&) {
      p = b;
    }
    // A condition standing as a value (a comparison, BETWEEN, IN, LIKE, IS NULL, NOT, AND, OR) is 1, 0
    // or NULL: an INTEGER, before its first row as after it.
    if (p != b && p < e && !column.type && conditionAt(p)) column.type = builtinType("INTEGER");
    // An item that is more than one expression (a comparison, BETWEEN, IN standing as a value): its
    // parts compute and compare as they do in a condition.
    if (checks_ && p != e) expressions(b, e);
    // A DECIMAL constant standing alone is its digits with the scale it is written in (1.50, not 1.5),
    // as a DECIMAL column's value is.
    if (checks_ && column.type && valueType(*column.type) == "DECIMAL") decimalConstant(b, e);
    return column;
  }

  // Whether the token at p, after an operand, makes a condition of it.
  bool conditionAt(size_t p) const {
    const Token& t = t_[p];
    static const char* const kWords[] = {"IN", "BETWEEN", "LIKE", "IS", "NOT", "AND", "OR"};
    return t.isSymbol("=") || t.isSymbol("<") || t.isSymbol(">") || t.isSymbol("<=") || t.isSymbol(">=") ||
           t.isSymbol("<>") || t.isSymbol("!=") || t.isSymbol("^=") ||
           std::any_of(std::begin(kWords), std::end(kWords), [&](const char* w) { return t.is(w); });
  }

  // ---- expressions ---------------------------------------------------------------------------------

  // Addition and subtraction bind last; concatenation binds as multiplication and division do, from
  // the left: "A + B || C" is A + (B || C), "A * B || C" is (A * B) || C.
  Ty expression(size_t& p, size_t e) {
    const size_t begin = p;
    Ty left = term(p, e);
    while (p < e && (t_[p].isSymbol("+") || t_[p].isSymbol("-"))) {
      const size_t op = p;
      ++p;
      Ty right = term(p, e);
      untypedOperands(begin, p, left, right);
      if (left.kind == Ty::Duration || right.kind == Ty::Duration || isDatetimeKind(operandKind(left)) ||
          isDatetimeKind(operandKind(right))) {
        left = datetimeArithmetic(begin, op, p, left, right);
        continue;
      }
      numericOperands(begin, p, left, right);
      noteInteger(begin, op, p, left, right);
      left = arithmetic('+', left, right);
    }
    return left;
  }

  Ty term(size_t& p, size_t e) {
    const size_t begin = p;
    Ty left = unary(p, e);
    while (p < e && (t_[p].isSymbol("*") || t_[p].isSymbol("/") || t_[p].isSymbol("||") || t_[p].is("CONCAT"))) {
      const bool concat = t_[p].isSymbol("||") || t_[p].is("CONCAT");
      const char op = t_[p].text[0];
      const size_t at = p;
      ++p;
      Ty right = unary(p, e);
      untypedOperands(begin, p, left, right);
      if (concat) {
        if (left.kind == Ty::Duration || right.kind == Ty::Duration) {
          refuse("42816", "A labeled duration cannot be concatenated: " + shown(begin, p));
        }
        // A BLOB joins only another binary string (a BLOB, bit data): the server has no concatenation of
        // a BLOB with a character or graphic string, a number or a datetime, where SQLite would give a text.
        if (blobBesideNonBinary(left, right) || blobBesideNonBinary(right, left)) {
          // Of the function form CONCAT(a, b), the call as written.
          const bool call = begin > 0 && t_[begin - 1].isSymbol("(") && t_[begin - 1].raw != "(" && p == e &&
                            p < t_.size() && t_[p].isSymbol(")");
          refuse("42884", "No function \"CONCAT\" exists for a BLOB and a value that is no binary string: " +
                              (call ? shown(begin - 1, p + 1) : shown(begin, p)));
        }
        // A DECIMAL constant concatenated is the text of its DECIMAL value (1.10, not 1.1).
        if (checks_) {
          decimalConstant(begin, at);
          decimalConstant(at + 1, p);
          concatenatedNumber({begin, at, left});
          concatenatedNumber({at + 1, p, right});
          markerBesideText({begin, at, left}, nullptr);
          markerBesideText({at + 1, p, right}, nullptr);
        }
        const bool binary = binaryString(left) && binaryString(right);
        const bool marker = left.kind == Ty::Marker || right.kind == Ty::Marker || left.markerLength || right.markerLength;
        const Ty l = concatenatedMarker(left, right), r = concatenatedMarker(right, left);
        if (left.kind == Ty::Marker) longestMarker(begin, at, l);
        if (right.kind == Ty::Marker) longestMarker(at + 1, p, r);
        left = concatenation(l, r);
        if (marker) {
          const Ty whole = left;
          left = withinVaryingMaximum(left, l, r);
          if (checks_ && left.kind == Ty::Known && valueType(left.type) != valueType(whole.type)) {
            checks_->longConcatenations.push_back({begin, p, left.type.length, isGraphic(left.type)});
          }
        }
        left.markerLength = marker && left.kind == Ty::Known;
        if (binary && checks_) noteSpan(checks_->binary, begin, p);
        continue;
      }
      if (left.kind == Ty::Duration || right.kind == Ty::Duration || isDatetimeKind(operandKind(left)) ||
          isDatetimeKind(operandKind(right))) {
        refuse("42816", "A datetime value or a labeled duration cannot be multiplied or divided: " + shown(begin, p));
      }
      numericOperands(begin, p, left, right);
      noteInteger(begin, at, p, left, right);
      left = arithmetic(op, left, right);
    }
    return left;
  }

  Ty unary(size_t& p, size_t e) {
    const size_t begin = p;
    if (p >= e || !(t_[p].isSymbol("-") || t_[p].isSymbol("+"))) return primary(p, e);
    const bool minus = t_[p].isSymbol("-");
    ++p;
    // A negative integer constant is one constant: -2147483648 is an INTEGER, -9223372036854775808 a BIGINT.
    if (minus && p < e && t_[p].kind == TokenKind::Number) {
      const std::string text = t_[p].text;
      Ty operand = primary(p, e);
      if (operand.kind == Ty::Duration) return operand;
      return text.find_first_of(".eE") == std::string::npos ? Ty::of(numberConstant(text, true)) : operand;
    }
    StackBudget::check();
    if (nesting_ >= kMaxNesting) throw Unreadable();
    ++nesting_;
    Ty operand;
    try {
      operand = unary(p, e);  // the signs before it, one at a time
    } catch (const Unreadable&) {
      --nesting_;
      throw;
    }
    --nesting_;
    // A duration with its number negated. A sign is an operator whose operands are all parameter
    // markers: the marker has no type to take.
    if (operand.kind == Ty::Marker) {
      refuse("42610", "The operand of a sign cannot be a parameter marker: " + shown(begin, p));
    }
    if (operand.kind == Ty::Duration) return operand;
    if (isDatetimeKind(operandKind(operand))) refuse("42816", "A datetime value cannot be negated: " + shown(begin, p));
    numericOperands(begin, p, operand, operand);
    // -a of an INTEGER or BIGINT: the negation of the smallest value is beyond the type.
    if (minus && operand.kind == Ty::Known) {
      const int rank = numericRank(operand.type);
      if (checks_ && (rank == 2 || rank == 3)) checks_->operations.push_back({begin, begin, p, rank == 3 ? 'B' : 'I'});
      if (rank == 4) noteDecimal(begin, begin, p, operand);
    }
    if (operand.kind != Ty::Known || !numericRank(operand.type)) return Ty();
    if (valueType(operand.type) == "SMALLINT") return Ty::of(builtinType("INTEGER"));
    return operand;
  }

  std::vector<std::pair<size_t, size_t>> arguments(size_t open, size_t close) const {
    std::vector<std::pair<size_t, size_t>> args;
    size_t b = open + 1;
    for (size_t i = open + 1, depth = 0; i < close; ++i) {
      if (t_[i].isSymbol("(")) ++depth;
      else if (t_[i].isSymbol(")")) --depth;
      else if (depth == 0 && t_[i].isSymbol(",")) {
        args.emplace_back(b, i);
        b = i + 1;
      }
    }
    if (b < close || !args.empty()) args.emplace_back(b, close);
    return args;
  }

  // The type of the whole range [b, e) as one expression. Nesting deeper than any prepared data
  // needs stays untyped rather than deepening the stack; a statement whose nesting takes the stack
  // the translation may use is refused, whatever the depth.
  Ty whole(size_t b, size_t e) {
    StackBudget::check();
    if (b >= e || nesting_ >= kMaxNesting) throw Unreadable();
    ++nesting_;
    size_t p = b;
    Ty ty;
    try {
      ty = expression(p, e);
    } catch (const Unreadable&) {
      --nesting_;
      throw;
    }
    --nesting_;
    if (p != e) throw Unreadable();
    return ty;
  }

  // A primary, or a labeled duration: a constant, a column, a marker, a function or a bracketed
  // expression followed by the word of its unit.
  Ty primary(size_t& p, size_t e) {
    const size_t start = p;
    Ty ty = value(p, e);
    if (p >= e || !isDurationWord(t_[p]) || (p + 1 < e && (t_[p + 1].isSymbol("(") || t_[p + 1].isSymbol(".")))) {
      return ty;
    }
    if (ty.kind == Ty::Duration || (ty.kind == Ty::Known && !numericRank(ty.type))) {
      refuse("42816", "The number of the labeled duration " + shown(start, p + 1) + " is no number");
    }
    Ty duration;
    duration.kind = Ty::Duration;
    duration.unit = durationUnit(t_[p]);
    duration.word = p++;
    return duration;
  }

  Ty value(size_t& p, size_t e) {
    if (p >= e) throw Unreadable();
    const Token& t = t_[p];
    if (t.kind == TokenKind::Number) {
      ++p;
      return Ty::of(numberConstant(t.text));
    }
    if (t.kind == TokenKind::Parameter) {
      ++p;
      return Ty{Ty::Marker, {}, 0, 0};
    }
    if (t.kind == TokenKind::String) {
      ++p;
      return Ty::of(builtinType("VARCHAR", std::max<long long>(1, static_cast<long long>(t.text.size()))));
    }
    // A binary string constant concatenated, or an operand of arithmetic: a VARCHAR FOR BIT DATA of its
    // bytes. (Elsewhere it is left untyped, compared and assigned as it was.)
    const auto concatenates = [&](size_t at) {
      return at < e && (t_[at].isSymbol("||") || t_[at].is("CONCAT") || t_[at].isSymbol("+") || t_[at].isSymbol("-") ||
                        t_[at].isSymbol("*") || t_[at].isSymbol("/"));
    };
    if (t.kind == TokenKind::Hex && (concatenates(p + 1) || (p > 0 && concatenates(p - 1)))) {
      ++p;
      return hexBytes(t);
    }
    if (t.isSymbol("(")) {
      const size_t close = closing(p, e);
      if (close >= e) throw Unreadable();
      Ty ty;
      if (p + 1 < close && (t_[p + 1].is("SELECT") || t_[p + 1].is("WITH") || t_[p + 1].is("VALUES"))) {
        std::vector<QueryColumn> columns =
            Typer(t_, catalog_, schema_, readType_, depth_ + 1, checks_, this).query(p + 1, close);
        if (columns.size() == 1 && columns[0].type) ty = Ty::of(*columns[0].type);
        // A marker alone as the subquery's value ((VALUES ?), (SELECT ? FROM T)) is a marker to the
        // operand beside the subquery: it takes that operand's type, as a marker there would.
        const QueryColumn* only = columns.size() == 1 ? &columns[0] : nullptr;
        if (only && !only->type && only->begin != SIZE_MAX && only->end == only->begin + 1 &&
            t_[only->begin].kind == TokenKind::Parameter) {
          ty = Ty{Ty::Marker, {}, 0, 0};
        }
      } else {
        ty = whole(p + 1, close);
      }
      p = close + 1;
      return ty;
    }
    if (!t.isName()) throw Unreadable();
    const size_t start = p;
    if (t.is("NULL")) {
      ++p;
      return Ty{Ty::Null, {}, 0, 0};
    }
    if (t.is("CAST") && p + 1 < e && t_[p + 1].isSymbol("(")) return cast(p, e);
    if (t.is("CASE")) return caseExpression(p, e);
    if (t.is("CURRENT") && p + 1 < e && t_[p + 1].kind == TokenKind::Word) {
      const std::string& what = t_[p + 1].text;
      p += 2;
      if (what == "TIMESTAMP" || what == "DATE" || what == "TIME") return Ty::of(builtinType(what));
      if (what == "SCHEMA" || what == "SQLID") return Ty::of(builtinType("VARCHAR", 128));
      throw Unreadable();
    }
    if (t.is("CURRENT_TIMESTAMP") || t.is("CURRENT_DATE") || t.is("CURRENT_TIME")) {
      ++p;
      return Ty::of(builtinType(t.text.substr(8)));
    }
    std::vector<std::string> parts{t_[p++].text};
    while (p + 1 < e && t_[p].isSymbol(".") && t_[p + 1].isName()) {
      parts.push_back(t_[p + 1].text);
      p += 2;
    }
    if (p < e && t_[p].isSymbol("(")) {
      const size_t close = closing(p, e);
      if (close >= e || parts.size() > 2) throw Unreadable();
      Ty ty;
      // The dialect's own functions come first (an unqualified name of one), then a user-defined
      // function of the name, as the call resolves it.
      // A call whose type cannot be told is an operand of no type: the operations around it are still
      // read (a division by it is refused by zero as any other).
      const bool builtin = parts.size() == 1 && t.isRegularName() && builtinFunctionName(catalog_, parts[0]);
      try {
        if (builtin) {
          ty = function(parts[0], p, close);
        } else if (!routineResult(parts, start, p, close, ty)) {
          if (parts.size() != 1 || !t.isRegularName()) throw Unreadable();
          ty = function(parts[0], p, close);
        }
      } catch (const Unreadable&) {
        ty = Ty();
      }
      p = close + 1;
      return ty;
    }
    if (p < e && t_[p].isSymbol("..")) throw Unreadable();
    return column(parts);
  }

  // The declared result type of the user-defined function a call names (its schema's, or for an
  // unqualified name the current schema's first, with as many parameters as the call has arguments):
  // its value is of that type, as a column's is; a DECIMAL one is brought to its type's scale and
  // compares by value, a datetime is read in the stored form. False when no such function exists;
  // Unreadable when the candidates the call chooses among by its arguments declare different types.
  // Its arguments compute as anywhere else.
  bool routineResult(const std::vector<std::string>& parts, size_t begin, size_t open, size_t close, Ty& result) {
    const bool qualified = parts.size() == 2;
    const std::vector<std::pair<size_t, size_t>> args = arguments(open, close);
    const auto found = catalog_.rows(
        "SELECT r.ROUTINESCHEMA, p.TYPESCHEMA, p.TYPENAME, p.LENGTH, p.SCALE, p.CODEPAGE FROM main.\"SYSORX.ROUTINES\" r "
        "LEFT JOIN main.\"SYSORX.ROUTINEPARMS\" p ON p.ROUTINESCHEMA = r.ROUTINESCHEMA AND p.SPECIFICNAME = "
        "r.SPECIFICNAME AND p.ROWTYPE = 'R' AND p.ORDINAL = (SELECT MIN(q.ORDINAL) FROM main.\"SYSORX.ROUTINEPARMS\" q "
        "WHERE q.ROUTINESCHEMA = r.ROUTINESCHEMA AND q.SPECIFICNAME = r.SPECIFICNAME AND q.ROWTYPE = 'R') "
        "WHERE r.ROUTINENAME = ?1 AND r.ROUTINETYPE = 'F' AND (?2 = 'N' OR r.ROUTINESCHEMA = ?3) AND (SELECT COUNT(*) "
        "FROM main.\"SYSORX.ROUTINEPARMS\" q WHERE q.ROUTINESCHEMA = r.ROUTINESCHEMA AND q.SPECIFICNAME = "
        "r.SPECIFICNAME AND q.ROWTYPE = 'P') = CAST(?4 AS INTEGER) ORDER BY r.ROUTINESCHEMA = ?3 DESC",
        {parts.back(), qualified ? "Y" : "N", qualified ? parts[0] : schema_, std::to_string(args.size())});
    if (found.empty()) return false;
    if (checks_) {
      for (const auto& [b, e] : args) {
        try {
          whole(b, e);
        } catch (const Unreadable&) {
        }
      }
    }
    for (const auto& row : found) {
      if (row[0] != found[0][0]) break;  // the preferred schema's functions win over the others
      if (std::vector<std::string>(row.begin() + 1, row.end()) != std::vector<std::string>(found[0].begin() + 1, found[0].end())) {
        throw Unreadable();
      }
    }
    const auto& row = found[0];
    OrxType type;
    if (row[1] != kBuiltinSchema) {
      if (!catalog_.userType(row[1], row[2], type)) throw Unreadable();
    } else {
      type = builtinType(row[2], std::atoll(row[3].c_str()), std::atoi(row[4].c_str()));
      if (!row[5].empty()) type.codepage = std::atoi(row[5].c_str());
    }
    result = Ty::of(type);
    noteDecimal(begin, begin, close + 1, result);
    // A date, time or timestamp in whatever spelling the routine wrote, in the stored form, so that it
    // compares as a column of its type does.
    const char kind = type.metatype == 'S' ? temporalTypeCode(valueType(type)) : 0;
    if (checks_ && kind) checks_->temporal.push_back({begin, close + 1, kind, false});
    return true;
  }

  Ty column(const std::vector<std::string>& parts) {
    if (parts.size() > 3) throw Unreadable();
    const std::string& name = parts.back();
    std::vector<std::string> qualifier(parts.begin(), parts.end() - 1);
    if (qualifier.size() == 2 && qualifier[0] == schema_) qualifier.erase(qualifier.begin());
    for (const Source& s : sources_) {
      if (!qualifier.empty() && !names(s, qualifier) &&
          !(qualifier.size() == 1 && s.alias.empty() && s.table == qualifier[0])) {
        continue;
      }
      if (!s.resolved) throw Unreadable();
      const QueryColumn* found = nullptr;
      const std::string key = storeNameKey(name);
      for (const QueryColumn& c : s.columns) {
        if (storeNameKey(c.name) != key) continue;
        // A derived table whose query gives two columns this name: the name reads neither.
        if (found) note("42702", "The column name \"" + name + "\" stands for two columns of \"" + s.alias + "\"");
        else found = &c;
      }
      // SQLite renumbers the second of two names equal without case ("D:1"): a name of that shape may
      // read another column there than it names here, or one it does not name at all.
      if (name.find(':') != std::string::npos) {
        std::vector<std::string> written;
        for (const QueryColumn& c : s.columns) written.push_back(c.name);
        const std::vector<std::string> stored = storeColumnNames(written);
        for (size_t i = 0; i < stored.size(); ++i) {
          if (storeNameKey(stored[i]) != key || found == &s.columns[i]) continue;
          if (found) note("42702", "The column name \"" + name + "\" cannot be read in \"" + s.alias + "\"");
          else note("42703", "\"" + name + "\" is not a column of \"" + s.alias + "\"");
        }
      }
      if (found) {
        Ty ty = found->type ? Ty::of(*found->type) : Ty();
        ty.tableColumn = s.stored;
        // A derived table's LTRIM or REPLACE of a CHAR(n) keeps comparing without that padding.
        ty.paddingKept = found->paddingKept;
        return ty;
      }
    }
    // A correlated subquery names a column of the query around it.
    if (outer_) return outer_->column(parts);
    if (!sources_.empty() && std::all_of(sources_.begin(), sources_.end(), [](const Source& s) { return s.resolved; })) {
      std::string shown;
      for (const std::string& p : parts) shown += (shown.empty() ? "" : ".") + p;
      unknownName("42703", "\"" + shown + "\" is not a column of the tables the statement names");
    }
    throw Unreadable();
  }

  Ty cast(size_t& p, size_t e) {
    const size_t operand = p + 2;
    const size_t close = closing(p + 1, e);
    if (close >= e) throw Unreadable();
    size_t as = 0;
    for (size_t i = p + 2, depth = 0; i < close; ++i) {
      if (t_[i].isSymbol("(")) ++depth;
      else if (t_[i].isSymbol(")")) --depth;
      else if (depth == 0 && t_[i].is("AS")) as = i;
    }
    if (as == 0) throw Unreadable();
    // The operand computes as anywhere else (a datetime difference, a labeled duration, exact DECIMAL
    // operations), whatever the target type: its type does not matter to the cast's.
    Ty value;
    // DECIMAL(x) without a precision: DECIMAL ( precision , scale ) after the AS.
    const bool ofArgument = as + 7 == close && t_[as + 3].argumentPrecision;
    // DECIMAL(x), DEC(x) or BIGINT(x) written as the CAST it stands for: the CAST token keeps the
    // function's name as written (in upper case, or quoted so).
    std::string written = t_[p].raw;
    if (written.size() > 2 && written.front() == '"' && written.back() == '"') written = written.substr(1, written.size() - 2);
    const bool castFunction = !t_[p].is("CAST") ? false
                              : sqlite3_stricmp(written.c_str(), "DECIMAL") == 0 ||
                                    sqlite3_stricmp(written.c_str(), "DEC") == 0 ||
                                    sqlite3_stricmp(written.c_str(), "BIGINT") == 0;
    if (checks_ || ofArgument || castFunction) {
      try {
        value = whole(p + 2, as);
      } catch (const Unreadable&) {
      }
    }
    // DECIMAL and BIGINT of a date, time or timestamp are the number its digits spell (a CAST of one to
    // a number is none).
    const char datetime = castFunction ? temporalKind(value) : 0;
    std::vector<Token> typeTokens(t_.begin() + static_cast<long>(as) + 1, t_.begin() + static_cast<long>(close));
    if (ofArgument) {
      // The precision is an integer's digits (5, 11, 19), 15 for any other argument (a DECIMAL, a REAL,
      // a DOUBLE, a string, a value whose type is not told); the scale is 0, a DECIMAL's fraction cut off.
      long long precision = 15;
      int scale = 0;
      const int rank = value.kind == Ty::Known && value.type.metatype == 'S' ? numericRank(value.type) : 0;
      if (rank >= 1 && rank <= 3) asDecimal(value.type, precision, scale);
      // yyyymmdd, hhmmss, yyyymmddhhmmss.nnnnnn
      if (datetime) {
        precision = datetime == 'D' ? 8 : datetime == 'T' ? 6 : 20;
        scale = datetime == 'S' ? 6 : 0;
      }
      typeTokens[2].text = std::to_string(precision);
      typeTokens[4].text = std::to_string(scale);
      if (checks_) checks_->argumentPrecisions.push_back({as + 3, as + 5, static_cast<int>(precision), scale});
    }
    Token endToken;
    endToken.offset = t_[close].offset;
    typeTokens.push_back(endToken);
    p = close + 1;
    std::optional<OrxType> type = readType_(std::move(typeTokens));
    if (!type) throw Unreadable();
    if (datetime && checks_ && type->metatype == 'S' &&
        (valueType(*type) == "DECIMAL" || valueType(*type) == "BIGINT")) {
      checks_->datetimeDigits.push_back({operand, as, datetime, valueType(*type) == "DECIMAL"});
    }
    // A date, a time or a timestamp is cast to no number: only DECIMAL, DEC and BIGINT written as
    // functions read its digits (INTEGER(x) is typed as a function). SMALLINT and REAL written so are
    // functions without a datetime signature; as a CAST it is no cast at all.
    if (temporalKind(value) && !castFunction && type->metatype == 'S' && numericRank(*type)) {
      if (!written.empty() && sqlite3_stricmp(written.c_str(), "CAST") != 0) {
        refuse("42884", "No function " + valueType(*type) + " takes an argument of type " + valueType(value.type) + ": " +
                            shown(operand, as));
      }
      refuse("42846", "The datetime " + shown(operand, as) + " cannot be cast to type " + valueType(*type));
    }
    // A binary string (a BLOB, bit data, an x'..' constant) is cast to no number and no datetime.
    const bool hex = as == operand + 1 && t_[operand].kind == TokenKind::Hex;
    if ((hex || binaryString(value)) && type->metatype == 'S' &&
        (numericRank(*type) || temporalTypeCode(valueType(*type)))) {
      refuse("42846", "The binary string " + shown(operand, as) + " cannot be cast to type " + valueType(*type));
    }
    // Nor is a number or a datetime cast to a BLOB: SQLite would give the bytes of its text.
    if (type->metatype == 'S' && valueType(*type) == "BLOB" && (numberRank(value) || temporalKind(value))) {
      refuse("42846", "The " + std::string(temporalKind(value) ? "datetime " : "number ") + shown(operand, as) +
                          " cannot be cast to type BLOB");
    }
    // A DECIMAL constant cast to a character string is the text of its DECIMAL value.
    if (checks_ && isCharacter(*type)) decimalConstant(operand, as);
    if (type->metatype == 'S' && ((isCharacter(*type) && type->subtype != 'B') || isGraphic(*type))) {
      realText({operand, as, value});
      markerBesideText({operand, as, value}, nullptr);
      // A number or a datetime is never cut: its text must fit the type's length.
      const std::string& target = valueType(*type);
      const bool sized = target == "CHARACTER" || target == "VARCHAR" || target == "GRAPHIC" || target == "VARGRAPHIC";
      if (checks_ && sized && (numberRank(value) || temporalKind(value))) {
        checks_->fits.push_back({operand, as, type->length});
      }
    }
    return Ty::of(*type);
  }

  // CASE ... END: the common type of its THEN and ELSE results.
  Ty caseExpression(size_t& p, size_t e) {
    size_t i = p + 1;
    std::vector<Branch> results;
    size_t resultBegin = 0, conditionBegin = 0;
    // A simple CASE compares its operand with each WHEN's value as the operands of an "=" are.
    std::optional<Operand> operand;
    // A binary string constant alone, untyped, is read once every result is known (refuseHexBesideTyped).
    bool hexResult = false;
    auto finish = [&](size_t at) {
      if (resultBegin && at == resultBegin + 1 && t_[resultBegin].kind == TokenKind::Hex) {
        results.push_back({literalAt(resultBegin, at), Ty(), resultBegin, at});
        hexResult = true;
      } else if (resultBegin) {
        results.push_back({literalAt(resultBegin, at), whole(resultBegin, at), resultBegin, at});
      }
      resultBegin = 0;
    };
    for (int depth = 0, nested = 0; i < e; ++i) {
      const Token& t = t_[i];
      if (t.isSymbol("(")) ++depth;
      else if (t.isSymbol(")")) --depth;
      else if (depth == 0 && t.is("CASE")) ++nested;
      else if (depth == 0 && t.is("END") && nested > 0) --nested;
      else if (depth == 0 && nested == 0) {
        // Its first WHEN ends the operand; a searched CASE has none, whatever WHENs follow.
        if (t.is("WHEN") && !operand && !results.size() && !conditionBegin && i > p + 1 && !t_[p + 1].is("WHEN") &&
            checks_) {
          operand = Operand{p + 1, i, typeSegment(p + 1, i)};
        }
        if (t.is("WHEN") || t.is("END")) finish(i);
        if (t.is("WHEN")) conditionBegin = i + 1;
        if (t.is("THEN") && conditionBegin) {
          // Past a binary string constant the CASE stays untyped: its conditions are left as they were.
          if (hexResult) conditionBegin = i;
          if (operand && conditionBegin < i) {
            const Operand value{conditionBegin, i, typeSegment(conditionBegin, i)};
            comparison(&*operand, &value);
          } else if (checks_ && conditionBegin < i) {
            // Its conditions compute and compare as any condition does.
            expressions(conditionBegin, i);
          }
          conditionBegin = 0;
        }
        if (t.is("THEN") || t.is("ELSE")) {
          finish(i);
          resultBegin = i + 1;
        }
        if (t.is("END")) break;
      }
    }
    if (i >= e || results.empty()) throw Unreadable();
    const size_t begin = p;
    p = i + 1;
    if (hexResult) {
      refuseHexBesideTyped(results, "42804", "The results of " + shown(begin, p));
      throw Unreadable();
    }
    refuseMixed(typesOf(results), "42804", "The results of " + shown(begin, p));
    // Results that are all parameter markers (or NULL) give none of them a type to take.
    const auto untyped = [](const Branch& b) { return b.ty.kind == Ty::Marker || b.ty.kind == Ty::Null; };
    const auto markerResult = [](const Branch& b) { return b.ty.kind == Ty::Marker; };
    if (std::all_of(results.begin(), results.end(), untyped) && std::any_of(results.begin(), results.end(), markerResult)) {
      refuse("42610", "The results of a CASE cannot all be parameter markers: " + shown(begin, p));
    }
    Ty result = commonOf(results);
    // A DECIMAL result is brought to its type's scale, and compares by value, as a DECIMAL column does;
    // a DECIMAL result of a DOUBLE CASE is a DOUBLE.
    noteDecimal(begin, begin, p, result);
    convertBranches(results, result, false);
    padToResult(results, result);
    return result;
  }

  Ty function(const std::string& name, size_t open, size_t close) {
    std::vector<std::pair<size_t, size_t>> args = arguments(open, close);
    // Each argument is read once, however often its type is asked for: read afresh, an argument that
    // is itself such a call would be read twice at each level of a nesting (DATE(DATE(...))).
    std::vector<std::optional<Ty>> read(args.size());
    std::vector<char> unreadable(args.size(), 0);
    auto argument = [&](size_t k) -> Ty {
      if (unreadable[k]) throw Unreadable();
      if (!read[k]) {
        size_t b = args[k].first;
        if (k == 0 && b < args[k].second && (t_[b].is("DISTINCT") || t_[b].is("ALL"))) ++b;
        try {
          read[k] = whole(b, args[k].second);
        } catch (const Unreadable&) {
          unreadable[k] = 1;
          throw;
        }
      }
      return *read[k];
    };
    auto arg = [&](size_t k) {
      if (k >= args.size()) throw Unreadable();
      Ty ty = argument(k);
      if (ty.kind != Ty::Known) throw Unreadable();
      return ty.type;
    };
    // Whether the k-th argument is a parameter marker with nothing to give it a type, however it is
    // written: "?", "(?)", "((?))" or "(VALUES ?)" alike. Only a scalar fullselect is read for it (as the
    // typing of its expression tells): COALESCE and NULLIF read their arguments each in their own way.
    auto untypedMarker = [&](size_t k) {
      size_t b = args[k].first, e = args[k].second;
      if (k == 0 && b < e && (t_[b].is("DISTINCT") || t_[b].is("ALL"))) ++b;
      while (e > b + 2 && t_[b].isSymbol("(") && closing(b, e) == e - 1 && !t_[b + 1].is("SELECT") &&
             !t_[b + 1].is("VALUES") && !t_[b + 1].is("WITH")) {
        ++b;
        --e;
      }
      if (e == b + 1) return t_[b].kind == TokenKind::Parameter;
      if (!(e > b + 2 && t_[b].isSymbol("(") && closing(b, e) == e - 1)) return false;
      try {
        return argument(k).kind == Ty::Marker;
      } catch (const Unreadable&) {
        return false;
      }
    };
    auto type = [](const char* n, long long length = 0, int scale = 0) { return Ty::of(builtinType(n, length, scale)); };
    // The k-th argument of a function that computes on character strings: a REAL or DOUBLE is the text
    // it is shown as (a VARCHAR of its longest such text), as in a cast or a concatenation, never
    // SQLite's 15 digits.
    auto text = [&](size_t k) {
      OrxType a = arg(k);
      const bool real = a.metatype == 'S' && valueType(a) == "REAL";
      if (!real && (a.metatype != 'S' || valueType(a) != "DOUBLE")) return a;
      concatenatedNumber({args[k].first, args[k].second, Ty::of(a)});
      return builtinType("VARCHAR", real ? 15 : 24);
    };
    // The characters TRIM, LTRIM or RTRIM takes off: a REAL or DOUBLE is the text it is shown as; a
    // marker or NULL, whose type is not told, leaves the result's type to the string trimmed.
    auto charactersToTrim = [&](size_t k) {
      try {
        text(k);
      } catch (const Unreadable&) {
      }
    };
    // The k-th argument of a function that computes on numbers: a date, time or timestamp, or a
    // character or graphic string (a column, a literal, a concatenation), is refused: SQLite would
    // compute on its text, as it does for no argument the server takes.
    auto refuseNonNumber = [&](size_t k, const OrxType& a) {
      if (a.metatype == 'S' && temporalTypeCode(valueType(a))) {
        refuse("42815", "The argument " + shown(args[k].first, args[k].second) + " of " + name +
                            " is a datetime value, where a number is required");
      }
      if (binaryString(Ty::of(a))) {
        refuse("42815", "The argument " + shown(args[k].first, args[k].second) + " of " + name +
                            " is a binary string, where a number is required");
      }
      if (isText(a)) {
        refuse("42815", "The argument " + shown(args[k].first, args[k].second) + " of " + name +
                            " is a character string, where a number is required");
      }
    };
    auto number = [&](size_t k) {
      OrxType a = arg(k);
      refuseNonNumber(k, a);
      return a;
    };
    // The k-th argument of a string function, which may be a binary string: an x'..' constant alone
    // there is bit data of its bytes, as the function computes on them.
    auto hexAlone = [&](size_t k) {
      return k < args.size() && args[k].second == args[k].first + 1 && t_[args[k].first].kind == TokenKind::Hex;
    };
    auto stringArg = [&](size_t k) { return hexAlone(k) ? hexBytes(t_[args[k].first]).type : text(k); };
    // A further argument (ROUND's places) whose type may not be told: refused only when it is told.
    auto numberIfTold = [&](size_t k) {
      if (k >= args.size()) return;
      Ty ty;
      try {
        ty = argument(k);
      } catch (const Unreadable&) {
        return;
      }
      if (ty.kind == Ty::Known) refuseNonNumber(k, ty.type);
    };
    // A marker alone for a string argument of a string function is a character string: a double bound
    // to it is the text it is shown as. (Each bit is an argument's position.)
    static const struct {
      const char* name;
      unsigned strings;
    } kStringArguments[] = {{"LENGTH", 1}, {"SUBSTR", 1},  {"SUBSTRING", 1}, {"TRIM", 1},  {"LTRIM", 1},
                            {"RTRIM", 1},  {"UPPER", 1},   {"UCASE", 1},     {"LOWER", 1}, {"LCASE", 1},
                            {"REPLACE", 7}};
    for (const auto& f : kStringArguments) {
      if (name != f.name) continue;
      for (size_t k = 0; k < args.size() && k < 3; ++k) {
        if (f.strings & (1u << k)) markerBesideText({args[k].first, args[k].second, Ty{Ty::Marker, {}, 0, 0}}, nullptr);
      }
    }
    // A DECIMAL constant given to a function that computes on a DECIMAL's digits goes as its digits:
    // SQLite would hand it over as a double, which the function could only compute on as a DOUBLE.
    auto exactConstant = [&](size_t k) {
      if (checks_ && k < args.size()) decimalConstant(args[k].first, args[k].second);
    };
    // The string argument of a string function (TRIM, UPPER, SUBSTR, ...): a character or graphic string
    // as it is; a number or a datetime as its text, a VARCHAR of its type's longest text (a DECIMAL
    // constant as its digits). A binary string is told elsewhere.
    // A parameter marker there is a character string whatever is bound to it, as long as a VARCHAR
    // may be: arithmetic on the result is refused, and compared with a number it is read as one.
    auto stringArgument = [&](size_t k) {
      bool marker = false;
      try {
        marker = k < args.size() && argument(k).kind == Ty::Marker;
      } catch (const Unreadable&) {
      }
      if (marker) {
        longestMarker(args[k].first, args[k].second, type("VARCHAR", 32672));
        return builtinType("VARCHAR", 32672);
      }
      OrxType a = stringArg(k);
      if (isCharacter(a) || isGraphic(a) || valueType(a) == "BLOB") return a;
      if (a.metatype != 'S' || (!numericRank(a) && !temporalTypeCode(valueType(a)))) throw Unreadable();
      if (numericRank(a) == 4) exactConstant(k);
      return builtinType("VARCHAR", textLengthOf(a));
    };
    // Functions whose type does not depend on their arguments still compute them: their operations and
    // comparisons are checked as anywhere else.
    static const char* const kUntyped[] = {"COUNT", "COUNT_BIG", "LENGTH", "CHAR", "DAYS",
                                           "MIDNIGHT_SECONDS", "HOUR", "MINUTE", "SECOND", "FLOAT", "DOUBLE",
                                           "INTEGER", "INT", "TIMESTAMP", "DATE", "TIME", "YEAR", "MONTH",
                                           "DAY", "MICROSECOND"};
    // CHAR of a DECIMAL constant is the text of its DECIMAL value (CHAR(1.10) is 1.10).
    if (name == "CHAR") exactConstant(0);
    if (checks_ && std::any_of(std::begin(kUntyped), std::end(kUntyped), [&](const char* n) { return name == n; })) {
      for (size_t k = 0; k < args.size(); ++k) {
        size_t b = args[k].first;
        if (k == 0 && b < args[k].second && (t_[b].is("DISTINCT") || t_[b].is("ALL"))) ++b;
        if (args[k].second == b + 1 && t_[b].isSymbol("*")) continue;
        try {
          const Ty ty = argument(k);
          // COUNT(DISTINCT x) counts the values SELECT DISTINCT x would give: a computed CHAR(n) value
          // (or an LTRIM of one) once whatever trailing blanks it has.
          if (k == 0 && b > args[k].first && t_[args[k].first].is("DISTINCT") && name == "COUNT") {
            grouped({b, args[k].second, ty});
          }
        } catch (const Unreadable&) {
        }
      }
    }
    // IFNULL of two arguments is COALESCE of them: typed and computed as COALESCE is.
    const bool coalesce = name == "COALESCE" || name == "VALUE" || (name == "IFNULL" && args.size() == 2);
    if (coalesce || name == "NULLIF" || ((name == "MIN" || name == "MAX") && args.size() > 1)) {
      // Arguments that are all parameter markers (or NULL) give none of them a type to take.
      const auto nullConstant = [&](size_t k) {
        size_t b = args[k].first, e = args[k].second;
        while (e > b + 2 && t_[b].isSymbol("(") && closing(b, e) == e - 1) ++b, --e;
        return e == b + 1 && t_[b].is("NULL");
      };
      bool all = !args.empty(), marker = false;
      for (size_t k = 0; k < args.size() && all; ++k) {
        const bool untyped = untypedMarker(k);
        marker = marker || untyped;
        all = untyped || nullConstant(k);
      }
      if (all && marker) {
        refuse("42610", "The arguments of " + name + " cannot all be parameter markers: " + shown(open - 1, close + 1));
      }
    }
    if (name == "ROUND" || name == "CEILING" || name == "CEIL" || name == "FLOOR" || name == "SIGN" || name == "ABS" ||
        name == "TRUNCATE" || name == "TRUNC" || name == "HEX" || name == "DIGITS") {
      // A parameter marker as the number (or HEX's string) has nothing beside it to take a type from.
      if (!args.empty() && untypedMarker(0)) {
        refuse("42610", "The argument of " + name + " cannot be a parameter marker alone: " + shown(open - 1, close + 1));
      }
    }
    // Nor has one alone summed, averaged or compared by SUM, AVG, MIN or MAX: SQLite would sum the texts
    // bound to it as the numbers they begin with. (COUNT counts non-null values of any type.)
    if ((name == "SUM" || name == "AVG" || ((name == "MIN" || name == "MAX") && args.size() == 1)) && !args.empty() &&
        untypedMarker(0)) {
      refuse("42610", "The argument of " + name + " cannot be a parameter marker alone: " + shown(open - 1, close + 1));
    }
    if (name == "COUNT") return type("INTEGER");
    if (name == "COUNT_BIG") return type("BIGINT");
    if (name == "SUM" || name == "AVG") {
      OrxType a = number(0);
      const std::string& n = valueType(a);
      // A sum of SMALLINT or INTEGER values is an INTEGER: it is checked as 0 + SUM(a).
      if (name == "SUM" && checks_ && (n == "SMALLINT" || n == "INTEGER")) {
        checks_->operations.push_back({open - 1, open - 1, close + 1, 'I'});
      }
      // An average of integers is computed in their type, cut toward zero, never through a double.
      if (name == "AVG" && checks_ && (n == "SMALLINT" || n == "INTEGER" || n == "BIGINT")) {
        checks_->operations.push_back({open - 1, open - 1, close + 1, n == "BIGINT" ? 'B' : 'I', 0, 0, " ORX_INTEGER_AVG"});
      }
      // An average of doubles whose sum overflowed is refused (22003), not an infinity. (A SUM of
      // them checks its own result.)
      if (name == "AVG" && checks_ && (n == "REAL" || n == "DOUBLE")) {
        checks_->operations.push_back({open - 1, open - 1, close + 1, 'F'});
      }
      // Of DECIMAL values both are exact, in DECIMAL(31,s) and DECIMAL(31,31-p+s): a DECIMAL constant
      // summed is its digits on every row, not the double SQLite would make of it.
      if (n == "DECIMAL") {
        exactConstant(0);
        const int scale = name == "SUM" ? a.scale : std::max(0, 31 - static_cast<int>(a.length) + a.scale);
        noteDecimal(open - 1, open - 1, close + 1, type("DECIMAL", 31, scale), name == "AVG" ? " ORX_AVG" : nullptr);
      }
      if (n == "SMALLINT" || n == "INTEGER") return type("INTEGER");
      if (n == "BIGINT") return type("BIGINT");
      if (n == "DECIMAL") return name == "SUM" ? type("DECIMAL", 31, a.scale)
                                               : type("DECIMAL", 31, std::max(0, 31 - static_cast<int>(a.length) + a.scale));
      if (n == "REAL" || n == "DOUBLE") return type("DOUBLE");
      throw Unreadable();
    }
    if ((name == "MIN" || name == "MAX") && args.size() > 1) {
      // The scalar form: the common type of its arguments; a parameter marker takes the others'. A
      // character string beside numbers is read as a number (22018 when it is none), as it is compared
      // with one: SQLite would put it after every number.
      // A binary string constant alone is bit data beside a binary string, as in COALESCE; beside
      // anything else it stays untyped, and the others are still checked against one another.
      const auto hexArgument = [&](size_t k) { return hexAt(args[k].first, args[k].second) != SIZE_MAX; };
      bool besideBinary = false;
      for (size_t k = 0; k < args.size() && !besideBinary; ++k) {
        if (!hexArgument(k)) besideBinary = binaryString(argument(k));
      }
      Ty result{Ty::Null, {}, 0, 0}, numbers{Ty::Null, {}, 0, 0};
      std::vector<size_t> texts, markers;
      std::vector<Ty> types;
      for (size_t k = 0; k < args.size(); ++k) {
        const Ty ty = !hexArgument(k) ? argument(k) : besideBinary ? hexBytes(t_[hexAt(args[k].first, args[k].second)]) : Ty();
        types.push_back(ty);
        if (ty.kind == Ty::Marker) {
          markers.push_back(k);
          continue;
        }
        result = commonType(result, ty);
        if (ty.kind == Ty::Known && isText(ty.type)) texts.push_back(k);
        else numbers = commonType(numbers, ty);
      }
      refuseMixed(types, "42815", "The arguments of " + shown(open - 1, close + 1));
      {
        std::vector<Branch> values;
        for (size_t k = 0; k < args.size(); ++k) values.push_back({SIZE_MAX, types[k], args[k].first, args[k].second});
        refuseHexBesideTyped(values, "42815", "The arguments of " + shown(open - 1, close + 1));
      }
      if (std::any_of(types.begin(), types.end(), [](const Ty& ty) { return ty.kind == Ty::Unknown; })) throw Unreadable();
      // A character string beside a datetime is read as a value of its type, as in COALESCE: compared,
      // and given, as that datetime (hour 24 the next midnight, 22007 when it is none).
      if (std::any_of(types.begin(), types.end(), [](const Ty& ty) { return temporalKind(ty) != 0; })) {
        std::vector<Branch> values;
        for (size_t k = 0; k < args.size(); ++k) {
          values.push_back({literalAt(args[k].first, args[k].second), types[k], args[k].first, args[k].second});
        }
        Ty temporal{Ty::Null, {}, 0, 0};
        if (temporalBranches(values, temporal)) return temporal;
      }
      const int numeric = numbers.kind == Ty::Known && numbers.type.metatype == 'S' ? numericRank(numbers.type) : 0;
      if (result.kind != Ty::Known && numeric && !texts.empty()) {
        // The common type COALESCE gives them: the numbers' type, each text read as a value of it
        // before the arguments are compared (22018 when it is no number).
        std::vector<Branch> values;
        for (size_t k = 0; k < args.size(); ++k) {
          values.push_back({literalAt(args[k].first, args[k].second), types[k], args[k].first, args[k].second});
        }
        result = textsBesideNumbers(values);
      }
      if (result.kind != Ty::Known) throw Unreadable();
      noteDecimal(open - 1, open - 1, close + 1, result);
      if (fixedText(result)) {
        std::vector<Branch> values;
        for (size_t k = 0; k < args.size(); ++k) values.push_back({SIZE_MAX, types[k], args[k].first, args[k].second});
        padToResult(values, result);
      }
      // CHAR(n) values beside string constants: the padded value chosen compares without its padding,
      // as COALESCE of the same values does (MAX(C, 'a') = 'ab' holds for a CHAR(6) 'ab').
      if (markers.empty()) {
        std::vector<Branch> values;
        for (size_t k = 0; k < args.size(); ++k) {
          values.push_back({literalAt(args[k].first, args[k].second), types[k], args[k].first, args[k].second});
        }
        if (paddingBesideConstants(values, result)) result.paddingKept = true;
      }
      // SQLite puts every integer and double before any text, and a DECIMAL value (a duration too) is
      // its digits: the arguments are compared by value, as DECIMAL digits or, for a DOUBLE, as numbers.
      const int rank = result.type.metatype == 'S' ? numericRank(result.type) : 0;
      if (checks_ && rank >= 4) {
        for (size_t k = 0; k < args.size(); ++k) {
          const auto [b, e] = args[k];
          // A text is converted to the common type already.
          if (!texts.empty() && std::find(texts.begin(), texts.end(), k) != texts.end()) continue;
          const bool constant = e == b + 1 && (t_[b].kind == TokenKind::Number || t_[b].kind == TokenKind::String);
          const int own = types[k].kind == Ty::Known && types[k].type.metatype == 'S' ? numericRank(types[k].type) : 0;
          // A DECIMAL or an integer among doubles is the double nearest it, as it is compared with one.
          if (rank > 4 && own >= 1 && own <= 4 && !(constant && own == 4 && t_[b].kind == TokenKind::Number)) {
            nearestDouble({b, e, types[k]});
            continue;
          }
          if (constant && rank > 4 && t_[b].kind == TokenKind::Number) continue;
          checks_->numeric.push_back({b, e, rank == 4, constant});
        }
      }
      // A marker beside integers takes their type: the value bound to it is converted as a column of
      // that type takes it.
      if (rank >= 1 && rank <= 3) {
        for (size_t k : markers) integerMarker(args[k].first, args[k].second, result.type);
      }
      // Beside character strings it is one: a number bound to it is the text it is shown as, compared
      // as texts are (SQLite would put any number before every text).
      if (result.kind == Ty::Known && isText(result.type)) {
        for (size_t k : markers) {
          markerBesideText({args[k].first, args[k].second, types[k]}, result);
          markerFitting(args[k].first, args[k].second, result);
        }
      }
      // Beside a REAL or DOUBLE it takes that type: a BIGINT bound to it is the double nearest it.
      if (checks_ && rank >= 5) {
        for (size_t k : markers) {
          checks_->conversions.push_back({args[k].first, args[k].second, valueType(result.type) == "REAL" ? 'R' : 'F', 0, 0, SIZE_MAX});
        }
      }
      return result;
    }
    if (name == "MIN" || name == "MAX" || name == "ABS") {
      // ABS has one argument; its store's form of two is internal, never reached by a statement.
      if (name == "ABS" && args.size() != 1) refuse("42884", "No function \"ABS\" takes this number of arguments");
      OrxType a = name == "ABS" ? number(0) : arg(0);
      if (name == "ABS" && !numericRank(a)) throw Unreadable();
      if (name == "ABS") exactConstant(0);
      // ABS of the smallest integer of its type leaves the type: it is checked as 0 + ABS(a).
      if (name == "ABS" && checks_ && numericRank(a) <= 3) {
        checks_->operations.push_back({open - 1, open - 1, close + 1, "SIB"[numericRank(a) - 1]});
        checks_->operations.back().magnitude = true;
      }
      const size_t noted = checks_ ? checks_->operations.size() : 0;
      noteDecimal(open - 1, open - 1, close + 1, Ty::of(a));
      // ABS of a DECIMAL converts its result to the type itself, as ABS of an integer checks it.
      if (name == "ABS" && checks_ && checks_->operations.size() > noted) checks_->operations.back().magnitude = true;
      return Ty::of(a);
    }
    if (coalesce) {
      std::vector<Branch> values;
      // A binary string constant beside a binary string is bit data: COALESCE(B, x'00') of a BLOB B is
      // a BLOB, never a character string. (Beside anything else it stays untyped.)
      const auto hex = [&](size_t b, size_t e) { return hexAt(b, e) != SIZE_MAX; };
      for (const auto& [b, e] : args) values.push_back({literalAt(b, e), hex(b, e) ? Ty() : whole(b, e), b, e});
      if (std::any_of(values.begin(), values.end(), [](const Branch& v) { return binaryString(v.ty); })) {
        for (Branch& v : values) {
          if (hex(v.begin, v.end)) v.ty = hexBytes(t_[hexAt(v.begin, v.end)]);
        }
      } else {
        refuseHexBesideTyped(values, "42815", "The arguments of " + shown(open - 1, close + 1));
        for (Branch& v : values) {
          if (hex(v.begin, v.end)) v.ty = whole(v.begin, v.end);
        }
      }
      refuseMixed(typesOf(values), "42815", "The arguments of " + shown(open - 1, close + 1));
      Ty result = commonOf(values);
      if (result.kind != Ty::Known) throw Unreadable();
      noteDecimal(open - 1, open - 1, close + 1, result);
      convertBranches(values, result, false);
      padToResult(values, result);
      return result;
    }
    if (name == "NULLIF") {
      // Its two arguments are compared as the operands of an "=" are.
      if (checks_ && args.size() == 2) {
        Operand a{args[0].first, args[0].second, typeSegment(args[0].first, args[0].second)};
        Operand b{args[1].first, args[1].second, typeSegment(args[1].first, args[1].second)};
        // A marker as the first argument takes the second's type, as it would among COALESCE's
        // arguments: the value bound to it is that type's value, compared and given back as one. As the
        // second it takes the first's: NULLIF(I, ?) compares I with the INTEGER made of the value bound.
        if (a.ty.kind == Ty::Marker && b.ty.kind == Ty::Known) {
          a.ty = Ty::of(b.ty.type);
          typedMarker(a.begin, a.end, a.ty);
        } else if (b.ty.kind == Ty::Marker && a.ty.kind == Ty::Known) {
          b.ty = Ty::of(a.ty.type);
          typedMarker(b.begin, b.end, b.ty);
        }
        const size_t noted = checks_->numeric.size();
        const size_t convertedBefore = checks_->conversions.size();
        comparison(&a, &b);
        // A text (or a marker) read as a number for the comparison is still what NULLIF gives back:
        // '7.9' beside an integer stays '7.9', not the value the comparison reads it as.
        for (size_t n = noted; n < checks_->numeric.size(); ++n) {
          NumericOperand& o = checks_->numeric[n];
          if (o.begin == a.begin && o.end == a.end && !o.literal && !o.exact && !o.shortest && !o.nearestDouble) {
            o.nullif = open - 1;
            o.nullifClose = close;
          }
        }
        if (a.ty.kind != Ty::Known) throw Unreadable();
        // A DECIMAL and a REAL or DOUBLE are compared as doubles, as "=" compares them, whichever comes
        // first. The second argument is converted to the double nearest it; the first is given back as
        // it is, so it is not converted: it is compared under a collation that reads the DECIMAL's text
        // and the double's shortest digits each as the double nearest them.
        const auto numericOf = [](const Ty& ty) {
          return ty.kind == Ty::Known && ty.type.metatype == 'S' ? numericRank(ty.type) : 0;
        };
        const int ra = numericOf(a.ty), rb = numericOf(b.ty);
        // A BIGINT given back must stay the BIGINT it is, not the double it is compared as: the call
        // compares it as "=" does, as the double nearest it (9007199254740993 equals 9007199254740992E0),
        // and gives it back unchanged.
        if (ra == 3 && rb >= 5) {
          auto& conversions = checks_->conversions;
          conversions.erase(std::remove_if(conversions.begin() + static_cast<long>(convertedBefore), conversions.end(),
                                           [&](const ValueConversion& c) { return c.begin == a.begin && c.end == a.end; }),
                            conversions.end());
          NumericOperand first{a.begin, a.end, false, false};
          first.nullif = open - 1;
          first.nullifClose = close;
          first.nullifDouble = true;
          checks_->numeric.push_back(first);
        }
        if (ra == 4 && rb >= 5) {
          auto& conversions = checks_->conversions;
          conversions.erase(std::remove_if(conversions.begin() + static_cast<long>(convertedBefore), conversions.end(),
                                           [&](const ValueConversion& c) { return c.begin == a.begin && c.end == a.end; }),
                            conversions.end());
          // A constant of more digits than a double holds is written as its text, as a DECIMAL value is.
          if (!numberConstant(a) || needsExactLiteral(t_[a.end - 1].text)) {
            NumericOperand shortest{b.begin, b.end, false, false};
            shortest.shortest = true;
            checks_->numeric.push_back(shortest);
            NumericOperand first{a.begin, a.end, false, false};
            first.nearestDouble = true;
            checks_->numeric.push_back(first);
          }
        }
        // An integer compared as its digits is given back as them: the value is checked in its type,
        // which makes it an integer again.
        const int rank = a.ty.type.metatype == 'S' ? numericRank(a.ty.type) : 0;
        if (rank >= 1 && rank <= 3 &&
            std::any_of(checks_->numeric.begin() + static_cast<long>(noted), checks_->numeric.end(),
                        [&](const NumericOperand& n) { return n.begin == a.begin && n.end == a.end; })) {
          checks_->operations.push_back({open - 1, open - 1, close + 1, rank == 1 ? 'S' : rank == 2 ? 'I' : 'B'});
        }
        // A DECIMAL constant compared as a double (beside a REAL or DOUBLE) is given back as a DECIMAL
        // value, in the form of its type: -0.0 is 0.0, 1.0 is not 1.
        if (rank == 4 && numberConstant(a) &&
            std::none_of(checks_->numeric.begin() + static_cast<long>(noted), checks_->numeric.end(),
                         [&](const NumericOperand& n) { return n.begin == a.begin && n.end == a.end && !n.nearestDouble; })) {
          checks_->conversions.push_back(
              {open - 1, close + 1, 'D', static_cast<int>(a.ty.type.length), a.ty.type.scale, SIZE_MAX});
        }
        return a.ty;
      }
      if (args.size() == 2 && untypedMarker(0)) return Ty::of(arg(1));
      return Ty::of(arg(0));
    }
    if (name == "UPPER" || name == "UCASE" || name == "LOWER" || name == "LCASE") {
      // Of a character or a graphic string: a string of its type and length (a GRAPHIC(n) stays one).
      // Of a binary string: one of its type and length, which maps the bytes of its letters.
      OrxType a = stringArgument(0);
      if (valueType(a) == "BLOB") return type("BLOB", a.length);
      Ty result = binaryOf(a, Ty::of(a.metatype == 'S' ? a : builtinType(a.builtinName, a.length)));
      // A mapping may take fewer bytes than the letter it maps ('ı' is two, 'I' one): a CHAR(n) result
      // is padded to n bytes again (a GRAPHIC(n) result keeps its n characters, a row an earlier
      // release stored unpadded gets them). One that takes more ('ŉ' two, 'ʼN' three) stays longer.
      if (checks_ && fixedText(result) && result.type.length > 0) {
        checks_->fixedResults.push_back({open - 1, close + 1, result.type.length, valueType(result.type) == "GRAPHIC"});
      }
      return result;
    }
    // A trim that may leave the trailing blanks of a CHAR(n) or GRAPHIC(n) value (LTRIM; TRIM and RTRIM of
    // other characters than blanks) trims the value padded to n, a row stored unpadded too; its result
    // compares and groups without them, as that value does.
    auto keepsPadding = [&](const OrxType& a, Ty& result) {
      const std::string& n = valueType(a);
      // Of a VARCHAR whose trailing blanks are such padding already (LTRIM of LTRIM(C)): they stay it.
      if (argument(0).paddingKept) result.paddingKept = true;
      if ((n != "CHARACTER" && n != "GRAPHIC") || a.metatype != 'S' || a.subtype == 'B') return;
      if (checks_ && a.length > 0) {
        checks_->fixedArguments.push_back({args[0].first, args[0].second, a.length, n == "GRAPHIC"});
      }
      result.paddingKept = true;
    };
    if (name == "RTRIM" || name == "LTRIM") {
      OrxType a = stringArgument(0);
      if (args.size() == 2) charactersToTrim(1);
      if (valueType(a) == "BLOB") return type("BLOB", a.length);
      const std::string& n = valueType(a);
      Ty result = n == "CHARACTER" || n == "GRAPHIC" ? type(n == "GRAPHIC" ? "VARGRAPHIC" : "VARCHAR", a.length)
                                                     : Ty::of(builtinType(n, a.length));
      if (name == "LTRIM" || args.size() == 2) keepsPadding(a, result);
      return binaryOf(a, result);
    }
    if (name == "SUBSTR" || name == "SUBSTRING") {
      // A marker for the start or the length is an INTEGER: a text bound to it is read as one (22018
      // when it is no number), where SQLite would start at the number the text begins with.
      // Typed otherwise, so that what they compute is checked as anywhere else (a division by zero is
      // 22012, where SQLite would give NULL and the part with it).
      for (size_t k = 1; k < 3 && k < args.size(); ++k) {
        if (untypedMarker(k)) {
          integerMarker(args[k].first, args[k].second, builtinType("INTEGER"));
        } else {
          Ty position;
          try {
            position = argument(k);
          } catch (const Unreadable&) {
          }
          // A date, a time or a timestamp is no position or length (SQLite would take the number its
          // text begins with).
          if (const char kind = temporalKind(position)) {
            refuse("42884", "No function " + name + " takes a " +
                                (kind == 'D' ? "DATE" : kind == 'T' ? "TIME" : "TIMESTAMP") + " as its " +
                                (k == 1 ? "start" : "length") + ": " + shown(args[k].first, args[k].second));
          }
        }
      }
      OrxType a = stringArgument(0);
      const bool blob = valueType(a) == "BLOB";
      const auto constantAt = [&](size_t k) {
        return args.size() > k && args[k].second == args[k].first + 1 && t_[args[k].first].kind == TokenKind::Number;
      };
      // Its length: a constant length; of a fixed-length string the rest of it from a constant start.
      // Of a CHAR(n) or GRAPHIC(n) whose length is known so (and that fixed types hold) the result is
      // fixed-length too, and compares without its trailing blanks as the column does; else varying.
      const std::string& n = valueType(a);
      const bool fixed = n == "CHARACTER" || n == "GRAPHIC";
      long long length = a.length;
      bool known = false;
      if (constantAt(2)) {
        // No part is longer than its string (a longer one is refused or cut when computed), nor than the
        // longest string of all: sums of lengths stay within 64 bits.
        length = std::min<long long>(std::atoll(t_[args[2].first].text.c_str()), a.length > 0 ? a.length : 2147483647);
        known = true;
      } else if (args.size() == 2 && constantAt(1) && fixed) {
        length = std::max<long long>(0, a.length - std::atoll(t_[args[1].first].text.c_str()) + 1);
        known = true;
      }
      known = known && length >= 1 && length <= (n == "GRAPHIC" ? 127 : 254);
      Ty result = n == "CLOB" || n == "DBCLOB" || blob ? type(n.c_str(), length)
                  : n == "CHARACTER" && known    ? type("CHARACTER", length)
                  : n == "GRAPHIC" && known      ? type("GRAPHIC", length)
                  : isGraphic(a)                 ? type("VARGRAPHIC", length)
                                                 : type("VARCHAR", length);
      // A part of bit data is bit data.
      if (a.subtype == 'B') result.type.subtype = 'B';
      // A CHAR(n) or GRAPHIC(n) value is n characters long, whatever a row an earlier release stored
      // without its padding holds: the positions are counted in the padded value.
      if (checks_ && fixed && a.metatype == 'S' && a.subtype != 'B' && a.length > 0) {
        checks_->fixedArguments.push_back({args[0].first, args[0].second, a.length, n == "GRAPHIC"});
      }
      return result;
    }
    if (name == "LENGTH") {
      // A character string's length is its bytes (a CHAR(10) value is 10 long whatever it holds), a graphic
      // string's its characters, a binary string's its bytes. A DECIMAL constant is measured as its
      // DECIMAL text (1.50 is 4 long), as every other string function sees it.
      if (checks_ && args.size() == 1) {
        exactConstant(0);
        try {
          // A REAL or DOUBLE is measured as the text it is shown as, its shortest digits.
          const OrxType a = text(0);
          if (isCharacter(a) && a.subtype != 'B') noteSpan(checks_->byteLengths, args[0].first, args[0].second);
        } catch (const Unreadable&) {
        }
      }
      return type("INTEGER");
    }
    if (name == "TRIM") {
      // Of either form: the characters taken off are blanks or those of its second argument.
      if (args.size() > 2) throw Unreadable();
      OrxType a = stringArgument(0);
      if (args.size() == 2) charactersToTrim(1);
      if (valueType(a) == "BLOB") return type("BLOB", a.length);
      const std::string& n = valueType(a);
      if (n == "CLOB" || n == "DBCLOB") return binaryOf(a, type(n.c_str(), a.length));
      Ty result = isGraphic(a) ? type("VARGRAPHIC", a.length) : type("VARCHAR", textLengthOf(a));
      if (args.size() == 2) keepsPadding(a, result);
      return binaryOf(a, result);
    }
    if (name == "REPLACE") {
      // Each occurrence of the searched text (at least one character) becomes the replacement, so the
      // result is at most the text's length times the replacement's.
      // A parameter marker among them is a character string as long as a VARCHAR may be, and the result
      // then at most that long (a VARGRAPHIC's longest of a graphic string).
      const auto markerArgument = [&](size_t k) {
        try {
          return k < args.size() && argument(k).kind == Ty::Marker;
        } catch (const Unreadable&) {
          return false;
        }
      };
      const bool markers = markerArgument(0) || markerArgument(1) || markerArgument(2);
      OrxType a = stringArgument(0);
      if (!markerArgument(1)) stringArg(1);
      OrxType c = markerArgument(2) ? builtinType("VARCHAR", 32672) : stringArg(2);
      if (markerArgument(2)) longestMarker(args[2].first, args[2].second, Ty::of(c));
      const bool blob = valueType(a) == "BLOB";
      long long length = textLengthOf(a) * std::max<long long>(1, textLengthOf(c));
      if (blob) return type("BLOB", std::min<long long>(2147483647, std::max<long long>(length, a.length)));
      if (markers) length = std::min<long long>(length, isGraphic(a) ? 16336 : 32672);
      // Of a CHAR(n) or GRAPHIC(n) value: replaced in the value padded to n (a row stored unpadded too),
      // its trailing blanks kept, and compared and grouped without them as that value is.
      Ty result;
      if (isGraphic(a)) {
        result = valueType(a) == "DBCLOB" || length > 16336
                     ? type("DBCLOB", std::min<long long>(std::max<long long>(length, a.length), 1073741823))
                     : type("VARGRAPHIC", length);
        keepsPadding(a, result);
        return result;
      }
      result = valueType(a) == "CLOB" || length > 32672 ? type("CLOB", std::max<long long>(length, a.length))
                                                          : type("VARCHAR", length);
      keepsPadding(a, result);
      return binaryOf(a, result);
    }
    if (name == "ROUND" || name == "CEILING" || name == "CEIL" || name == "FLOOR" || name == "SIGN" ||
        name == "TRUNCATE" || name == "TRUNC") {
      OrxType a = number(0);
      if (name == "ROUND" || name == "TRUNCATE" || name == "TRUNC") numberIfTold(1);
      const int rank = numericRank(a);
      if (!rank) throw Unreadable();
      exactConstant(0);
      // ROUND of a DECIMAL(p,s) gains a digit for a carry (DECIMAL(p+1,s), at most 31); CEILING and
      // FLOOR of one are whole (DECIMAL(p,0)); an integer keeps its type, checked in it as ABS is.
      // TRUNCATE cuts toward zero: every type, a DECIMAL(p,s) too, keeps its own.
      const bool cut = name == "TRUNCATE" || name == "TRUNC";
      Ty result = Ty::of(a);
      if (rank == 4 && name == "ROUND") result = type("DECIMAL", std::min<long long>(31, a.length + 1), a.scale);
      if (rank == 4 && name != "ROUND" && name != "SIGN" && !cut) result = type("DECIMAL", a.length, 0);
      if (name == "ROUND" && checks_ && rank <= 3) {
        checks_->operations.push_back({open - 1, open - 1, close + 1, "SIB"[rank - 1]});
      }
      noteDecimal(open - 1, open - 1, close + 1, result);
      return result;
    }
    if (name == "MOD") {
      if (args.size() != 2) throw Unreadable();
      // A parameter marker takes the type of the other operand, as in "a + ?".
      const bool first = untypedMarker(0), second = untypedMarker(1);
      const auto markerAt = [&](size_t k) { return k == 0 ? first : second; };
      if (first && second) {
        refuse("42610", "The arguments of MOD cannot both be parameter markers: " + shown(open - 1, close + 1));
      }
      OrxType a = number(markerAt(0) ? 1 : 0), b = number(markerAt(1) ? 0 : 1);
      const int ra = numericRank(a), rb = numericRank(b);
      if (!ra || !rb) throw Unreadable();
      if (ra >= 5 || rb >= 5) return type("DOUBLE");
      exactConstant(0);
      exactConstant(1);
      // Beside a DECIMAL the marker has its type, as in "D + ?".
      if (markerAt(0)) decimalMarker(args[0].first, args[0].second, a);
      if (markerAt(1)) decimalMarker(args[1].first, args[1].second, a);
      if (ra == 4 || rb == 4) {
        // The remainder has the larger scale and no more whole digits than either operand.
        long long p1 = 0, p2 = 0;
        int s1 = 0, s2 = 0;
        asDecimal(a, p1, s1);
        asDecimal(b, p2, s2);
        const int s = std::max(s1, s2);
        const Ty result = type("DECIMAL", std::max<long long>(1, std::min<long long>(31, std::min(p1 - s1, p2 - s2) + s)), s);
        noteDecimal(open - 1, open - 1, close + 1, result);
        return result;
      }
      // Beside an integer the value bound to the marker is converted to its type, as in "I + ?": the
      // remainder of integers is never one of a fraction.
      if (markerAt(0)) integerMarker(args[0].first, args[0].second, b);
      if (markerAt(1)) integerMarker(args[1].first, args[1].second, a);
      return type(ra == 3 || rb == 3 ? "BIGINT" : "INTEGER");
    }
    if (name == "PI" && args.empty()) return type("DOUBLE");
    if (name == "SQRT" || name == "POWER" || name == "LN" || name == "LOG" || name == "LOG10" || name == "EXP" ||
        name == "SIN" || name == "COS" || name == "TAN" || name == "ASIN" || name == "ACOS" || name == "ATAN" ||
        name == "ATAN2" || name == "DEGREES" || name == "RADIANS" || name == "SINH" || name == "COSH" ||
        name == "TANH" || name == "ATANH") {
      if (args.empty()) throw Unreadable();
      for (size_t k = 0; k < args.size(); ++k) {
        // A marker alone as an argument is a DOUBLE, which the function computes on: a text bound to it
        // is read as a DOUBLE column reads it (22018 when it is no number), never as no value.
        if (untypedMarker(k)) {
          realMarker(args[k].first, args[k].second, 6);
          continue;
        }
        if (!numericRank(number(k))) throw Unreadable();
      }
      return type("DOUBLE");
    }
    if (name == "HEX") {
      OrxType a = arg(0);
      // The server shows a number's or datetime's internal form, whose bytes are its own; here a value is
      // kept in another form (a DECIMAL as its text), so HEX takes character and binary strings only.
      if (numericRank(a) || temporalTypeCode(valueType(a))) {
        refuse("42884", "No function HEX takes an argument of type " + valueType(a) +
                            ": HEX shows the bytes of a character or binary string");
      }
      // Two digits a byte: a graphic string's n characters are up to 4n bytes of UTF-8. A character or
      // graphic string of more than 16336 bytes has more digits than a VARCHAR holds: refused, as the
      // server refuses so long an argument (a BLOB, which models are shown with, is not).
      const long long bytes = isGraphic(a) ? 4 * a.length : a.length;
      if ((isCharacter(a) || isGraphic(a)) && bytes > 16336) {
        refuse("42815", "The argument " + shown(args[0].first, args[0].second) + " of HEX is a " + valueType(a) +
                            " of up to " + std::to_string(bytes) + " bytes, where at most 16336 are allowed");
      }
      return type("VARCHAR", 2 * bytes);
    }
    if (name == "CHAR") {
      // Of a parameter marker: a character string whatever is bound to it, as the string of a string
      // function is.
      if (args.size() == 1 && untypedMarker(0)) {
        longestMarker(args[0].first, args[0].second, type("VARCHAR", 32672));
        Ty result = type("VARCHAR", 32672);
        result.markerLength = true;
        return result;
      }
      const OrxType a = args.size() == 1 && hexAlone(0) ? stringArg(0) : arg(0);
      // Of a binary string: its bytes as they are.
      if (valueType(a) == "BLOB") return type("BLOB", a.length);
      if (args.size() == 1) realText({args[0].first, args[0].second, Ty::of(a)});
      return binaryOf(a, type("CHARACTER", textLengthOf(a)));
    }
    if (name == "DIGITS") {
      OrxType a = arg(0);
      if (a.metatype == 'S' && temporalTypeCode(valueType(a))) {
        refuse("42884", "No function DIGITS takes an argument of type " + valueType(a) + ": " +
                            shown(args[0].first, args[0].second));
      }
      long long precision = 0;
      int scale = 0;
      asDecimal(a, precision, scale);
      // A floating-point value has no digits of its own to show: its type gives DIGITS no length.
      if (numericRank(a) > 4) {
        refuse("42815", "The argument " + shown(args[0].first, args[0].second) +
                            " of DIGITS is a floating-point number, where an exact number is required");
      }
      if (!numericRank(a)) throw Unreadable();
      exactConstant(0);
      if (valueType(a) == "SMALLINT") precision = 5;
      if (valueType(a) == "INTEGER") precision = 10;
      if (checks_) checks_->digits.push_back({args[0].first, args[0].second, static_cast<int>(precision), scale});
      return type("CHARACTER", precision);
    }
    // The one argument is a binary string (a BLOB, bit data, an x'..' constant): it spells no number,
    // date or time, whatever text its bytes would.
    const auto binaryArgument = [&] {
      bool binary = hexAlone(0);
      try {
        binary = binary || binaryString(argument(0));
      } catch (const Unreadable&) {
      }
      return binary;
    };
    if (name == "FLOAT" || name == "DOUBLE" || name == "INTEGER" || name == "INT") {
      // A cast of its argument, which a binary string has none of.
      const char* to = name == "FLOAT" || name == "DOUBLE" ? "DOUBLE" : "INTEGER";
      if (args.size() == 1 && binaryArgument()) {
        refuse("42846", "The binary string " + shown(args[0].first, args[0].second) + " cannot be cast to type " + to);
      }
      // INTEGER of a date or a time is the number its digits spell (yyyymmdd, hhmmss); a timestamp's
      // would pass an INTEGER, and the function takes none. DOUBLE (FLOAT) takes no datetime at all.
      if (args.size() == 1) {
        Ty a;
        try {
          a = argument(0);
        } catch (const Unreadable&) {
        }
        const char kind = temporalKind(a);
        if (kind == 'S' || (kind && std::string(to) == "DOUBLE")) {
          refuse("42884", "No function " + name + " takes an argument of type " + valueType(a.type) + ": " +
                              shown(args[0].first, args[0].second));
        }
        if (kind && checks_) checks_->datetimeDigits.push_back({args[0].first, args[0].second, kind, false});
      }
      return type(to);
    }
    if (checks_ && (name == "HOUR" || name == "MINUTE" || name == "SECOND") && args.size() == 1) {
      // A DATE has no time of day to take a part of.
      std::optional<OrxType> a;
      try {
        a = arg(0);
      } catch (const Unreadable&) {
      }
      if (a && a->metatype == 'S' && temporalTypeCode(valueType(*a)) == 'D') {
        refuse("42815", "The argument " + shown(args[0].first, args[0].second) + " of " + name +
                            " is a DATE, where a time or a timestamp is required");
      }
    }
    // A marker alone as the argument of a part of a date, a time or a timestamp, or of DATE, TIME or
    // TIMESTAMP, is read as one: binary data bound to it is refused as the value is bound.
    const auto datetimeMarker = [&](size_t k) {
      if (!checks_ || k >= args.size() || !untypedMarker(k)) return;
      for (size_t i = args[k].first; i < args[k].second; ++i) {
        if (t_[i].kind == TokenKind::Parameter) {
          checks_->datetimeMarkers.push_back(i);
          return;
        }
      }
    };
    if (name == "DAYS" || name == "MIDNIGHT_SECONDS" || name == "HOUR" || name == "MINUTE" || name == "SECOND" ||
        name == "YEAR" || name == "MONTH" || name == "DAY" || name == "MICROSECOND") {
      if (args.size() == 1) datetimeMarker(0);
      // A part of a date, a time or a timestamp, or of a character string spelling one: a binary string
      // is none of them, whatever text its bytes would spell.
      if (args.size() == 1 && binaryArgument()) {
        refuse("42846", "The binary string " + shown(args[0].first, args[0].second) + " of " + name +
                            " cannot be cast to a date, a time or a timestamp");
      }
      return type("INTEGER");
    }
    if (name == "NODENUMBER") return type("INTEGER");
    if (checks_ && name == "DATE" && args.size() == 1) {
      // DATE of a DECIMAL is the date of its whole number of days: its value (a text) goes as a BIGINT.
      std::optional<OrxType> a;
      try {
        a = arg(0);
      } catch (const Unreadable&) {
      }
      if (a && numericRank(*a) == 4) checks_->conversions.push_back({args[0].first, args[0].second, 'B', 0, 0, SIZE_MAX});
    }
    if (name == "TIMESTAMP" || name == "DATE" || name == "TIME") {
      // A cast of its arguments, as CAST to the type is: a binary string has none.
      for (size_t k = 0; k < args.size(); ++k) {
        datetimeMarker(k);
        bool binary = hexAlone(k);
        try {
          binary = binary || binaryString(argument(k));
        } catch (const Unreadable&) {
        }
        if (binary) {
          refuse("42846", "The binary string " + shown(args[k].first, args[k].second) + " cannot be cast to type " + name);
        }
      }
      return type(name.c_str());
    }
    throw Unreadable();
  }

  static OrxType numberConstant(const std::string& text, bool negative = false) {
    if (text.find_first_of("eE") != std::string::npos) return builtinType("DOUBLE");
    const size_t point = text.find('.');
    if (point == std::string::npos) {
      const std::string digits = text.substr(std::min(text.find_first_not_of('0'), text.size()));
      if (digits.size() < 10 || (digits.size() == 10 && digits <= (negative ? "2147483648" : "2147483647")))
        return builtinType("INTEGER");
      if (digits.size() < 19 ||
          (digits.size() == 19 && digits <= (negative ? "9223372036854775808" : "9223372036854775807")))
        return builtinType("BIGINT");
      return builtinType("DECIMAL", std::min<long long>(31, static_cast<long long>(digits.size())), 0);
    }
    const long long precision = static_cast<long long>(text.size()) - 1;
    const int scale = static_cast<int>(text.size() - point - 1);
    return builtinType("DECIMAL", std::max<long long>(1, std::min<long long>(31, precision)), scale);
  }

  // a op b for numbers: integers in binary (BIGINT when either is), decimals by the precision and
  // scale rules, anything with a floating-point operand as DOUBLE.
  static Ty arithmetic(char op, const Ty& a, const Ty& b) {
    if (a.kind == Ty::Marker && b.kind == Ty::Known && numericRank(b.type)) return arithmetic(op, b, b);
    if (b.kind == Ty::Marker && a.kind == Ty::Known && numericRank(a.type)) return arithmetic(op, a, a);
    if (a.kind != Ty::Known || b.kind != Ty::Known) return Ty();
    const int ra = numericRank(a.type), rb = numericRank(b.type);
    if (!ra || !rb) return Ty();
    if (ra >= 5 || rb >= 5) return Ty::of(builtinType("DOUBLE"));
    if (ra < 4 && rb < 4) return Ty::of(builtinType(ra == 3 || rb == 3 ? "BIGINT" : "INTEGER"));
    long long p1 = 0, p2 = 0;
    int s1 = 0, s2 = 0;
    asDecimal(a.type, p1, s1);
    asDecimal(b.type, p2, s2);
    long long p = 31;
    int s = 0;
    if (op == '*') {
      p = std::min<long long>(31, p1 + p2);
      s = std::min(31, s1 + s2);
    } else if (op == '/') {
      s = std::max(0, 31 - static_cast<int>(p1) + s1 - s2);
    } else {
      s = std::max(s1, s2);
      p = std::min<long long>(31, std::max(p1 - s1, p2 - s2) + s + 1);
    }
    return Ty::of(builtinType("DECIMAL", p, s));
  }

  // A binary string constant as a VARCHAR FOR BIT DATA of its bytes.
  static Ty hexBytes(const Token& t) {
    OrxType bytes = builtinType("VARCHAR", std::max<long long>(1, static_cast<long long>(t.text.size() / 2)));
    bytes.subtype = 'B';
    bytes.affinity = "BLOB";
    bytes.codepage = 0;
    return Ty::of(bytes);
  }

  // A BLOB, or a character string FOR BIT DATA.
  static bool binaryString(const Ty& t) {
    if (t.kind != Ty::Known || t.type.metatype != 'S') return false;
    return valueType(t.type) == "BLOB" || (isCharacter(t.type) && t.type.subtype == 'B');
  }

  // The result of a string function of a character string a: of bit data, bit data.
  static Ty binaryOf(const OrxType& a, Ty result) {
    if (!isCharacter(a) || a.subtype != 'B' || result.kind != Ty::Known || !isCharacter(result.type)) return result;
    result.type.subtype = 'B';
    result.type.affinity = "BLOB";
    result.type.codepage = 0;
    return result;
  }

  static bool blobBesideNonBinary(const Ty& blob, const Ty& other) {
    if (blob.kind != Ty::Known || blob.type.metatype != 'S' || valueType(blob.type) != "BLOB") return false;
    if (other.kind != Ty::Known || other.type.metatype != 'S' || binaryString(other)) return false;
    return isText(other.type) || numericRank(other.type) != 0 || temporalKind(other) != 0;
  }

  // A parameter marker concatenated with a character string, a number or a datetime is a character
  // string as long as a VARCHAR may be, as the string of a string function is (beside a graphic string a
  // graphic one): arithmetic on the result is refused, and compared with a number it is read as one.
  // Beside a binary string, NULL or a value not told it takes no type.
  static Ty concatenatedMarker(const Ty& marker, const Ty& other) {
    if (marker.kind != Ty::Marker || other.kind != Ty::Known || other.type.metatype != 'S' || binaryString(other)) {
      return marker;
    }
    if (isGraphic(other.type)) return Ty::of(builtinType("VARGRAPHIC", 16336));
    if (isCharacter(other.type) || numericRank(other.type) || temporalKind(other)) {
      return Ty::of(builtinType("VARCHAR", 32672));
    }
    return marker;
  }

  // A concatenation with a marker is a VARCHAR (VARGRAPHIC) of at most the type's maximum: the marker's
  // value is no longer than that type takes, a large object's or long string's type kept as it is.
  static Ty withinVaryingMaximum(const Ty& t, const Ty& a, const Ty& b) {
    if (t.kind != Ty::Known) return t;
    const auto either = [&](const char* n) {
      return (a.kind == Ty::Known && valueType(a.type) == n) || (b.kind == Ty::Known && valueType(b.type) == n);
    };
    const std::string& n = valueType(t.type);
    if (n == "CLOB" && !either("CLOB")) return Ty::of(builtinType("VARCHAR", 32672));
    if (n == "LONG VARGRAPHIC" && !either("LONG VARGRAPHIC") && !either("LONG VARCHAR")) {
      return Ty::of(builtinType("VARGRAPHIC", 16336));
    }
    return t;
  }

  static Ty concatenation(const Ty& a, const Ty& b) {
    if (a.kind != Ty::Known || b.kind != Ty::Known) return Ty();
    const OrxType& x = a.type;
    const OrxType& y = b.type;
    // Two BLOBs give a BLOB of their lengths together; bit data beside bit data stays bit data.
    if (binaryString(a) && binaryString(b)) {
      const long long length = std::min<long long>(x.length + y.length, 2147483647);
      if (valueType(x) == "BLOB" || valueType(y) == "BLOB") return Ty::of(builtinType("BLOB", length));
      Ty result = concatenation(Ty::of(builtinType(valueType(x), x.length)), Ty::of(builtinType(valueType(y), y.length)));
      if (result.kind == Ty::Known) {
        result.type.subtype = 'B';
        result.type.affinity = "BLOB";
      }
      return result;
    }
    // Graphic strings concatenated (a character string beside one taken as graphic) give a graphic
    // string, its length the sum of the two in characters.
    // A number beside a graphic string is concatenated as its text, so the result is a graphic string
    // too: no number, whatever its text holds.
    const auto joins = [](const OrxType& t) { return isGraphic(t) || isText(t) || numericRank(t); };
    if ((isGraphic(x) || isGraphic(y)) && joins(x) && joins(y)) {
      const auto lengthOf = [](const OrxType& t) { return numericRank(t) ? textLengthOf(t) : t.length; };
      const long long length = lengthOf(x) + lengthOf(y);
      const auto either = [&](const char* a, const char* b) {
        return valueType(x) == a || valueType(y) == a || valueType(x) == b || valueType(y) == b;
      };
      if (either("DBCLOB", "CLOB")) return Ty::of(builtinType("DBCLOB", std::min<long long>(length, 1073741823)));
      if (either("LONG VARGRAPHIC", "LONG VARCHAR") || length > 16336) return Ty::of(builtinType("LONG VARGRAPHIC"));
      const auto fixed = [](const OrxType& t) { return valueType(t) == "GRAPHIC" || valueType(t) == "CHARACTER"; };
      if (fixed(x) && fixed(y) && length <= 127) return Ty::of(builtinType("GRAPHIC", length));
      return Ty::of(builtinType("VARGRAPHIC", length));
    }
    // Numbers are concatenated as their texts: the result is a character string whatever its operands.
    if (!isCharacter(x) && !isCharacter(y) && !(numericRank(x) && numericRank(y))) return Ty();
    const long long length = textLengthOf(x) + textLengthOf(y);
    if (valueType(x) == "CLOB" || valueType(y) == "CLOB") return Ty::of(builtinType("CLOB", length));
    if (valueType(x) == "LONG VARCHAR" || valueType(y) == "LONG VARCHAR") return Ty::of(builtinType("LONG VARCHAR"));
    return Ty::of(characterType(length, valueType(x) == "CHARACTER" && valueType(y) == "CHARACTER"));
  }
};

}  // namespace

OrxType builtinType(const std::string& name, long long length, int scale) {
  OrxType type;
  const BuiltinType* b = findBuiltin(name);
  type.typeName = name;
  type.builtinName = name;
  type.colType = b ? b->colType : name;
  type.affinity = b ? b->affinity : "BLOB";
  type.codepage = b ? b->codepage : 0;
  type.length = length > 0 || !b ? length : b->defaultLength;
  type.scale = scale;
  if (name == "DECIMAL" && length <= 0) type.length = 5;
  return type;
}

namespace {

// Operands noted twice (the operand of a BETWEEN, a part read for two purposes) are kept once, the
// first noted.
template <class Operand> void oncePerSpan(std::vector<Operand>& operands) {
  std::stable_sort(operands.begin(), operands.end(), [](const Operand& a, const Operand& b) {
    return a.begin != b.begin ? a.begin < b.begin : a.end < b.end;
  });
  operands.erase(std::unique(operands.begin(), operands.end(),
                             [](const Operand& a, const Operand& b) { return a.begin == b.begin && a.end == b.end; }),
                 operands.end());
}

// A text compared with numbers twice is read once; one read as a datetime is left to that reading.
void numericOperandsOnce(StatementChecks& checks) {
  std::vector<NumericOperand>& numeric = checks.numeric;
  oncePerSpan(numeric);
  numeric.erase(std::remove_if(numeric.begin(), numeric.end(),
                               [&](const NumericOperand& n) {
                                 return std::any_of(checks.temporal.begin(), checks.temporal.end(),
                                                    [&](const TemporalOperand& t) {
                                                      return t.begin == n.begin && t.end == n.end;
                                                    });
                               }),
                numeric.end());
}

// Operations (with begin and op) in the order of their text, each once.
template <class Operation> void onceEach(std::vector<Operation>& operations) {
  std::sort(operations.begin(), operations.end(), [](const Operation& a, const Operation& b) {
    return a.begin != b.begin ? a.begin < b.begin : a.op < b.op;
  });
  operations.erase(std::unique(operations.begin(), operations.end(),
                               [](const Operation& a, const Operation& b) { return a.begin == b.begin && a.op == b.op; }),
                   operations.end());
}

}  // namespace

StatementChecks statementChecks(const std::vector<Token>& tokens, const CatalogReader& catalog,
                                const std::string& currentSchema, const TypeReader& readType) {
  StatementChecks checks;
  std::vector<IntegerOperation>& operations = checks.operations;
  size_t end = 0;
  while (end < tokens.size() && tokens[end].kind != TokenKind::End && !tokens[end].isSymbol(";")) ++end;
  if (end == 0) return checks;
  auto depthZero = [&](size_t from, auto&& found) {
    for (size_t i = from, depth = 0; i < end; ++i) {
      if (depth == 0 && found(i)) return i;
      if (tokens[i].isSymbol("(")) ++depth;
      else if (tokens[i].isSymbol(")") && depth > 0) --depth;
    }
    return end;
  };
  const Token& first = tokens[0];
  Typer typer(tokens, catalog, currentSchema, readType, 0, &checks);
  if (first.is("SELECT") || first.is("WITH") || first.isSymbol("(") || first.is("VALUES")) {
    typer.readResults();
    const std::vector<QueryColumn> columns = typer.query(0, end);
    for (const QueryColumn& c : columns) {
      if (c.paddingKept && c.begin < c.end && c.end <= end) checks.paddedItems.emplace_back(c.begin, c.end);
    }
    checks.paddedStars = typer.paddedStars(columns, checks.paddedItems);
  } else if (first.is("INSERT")) {
    // The query, which may begin with a query in brackets (its list of columns holds names only).
    const size_t body = depthZero(1, [&](size_t i) {
      return tokens[i].is("VALUES") || tokens[i].is("SELECT") || tokens[i].is("WITH") ||
             (tokens[i].isSymbol("(") && i + 1 < end &&
              (tokens[i + 1].is("SELECT") || tokens[i + 1].is("WITH") || tokens[i + 1].is("VALUES") ||
               tokens[i + 1].isSymbol("(")));
    });
    if (body < end && tokens[body].is("VALUES")) typer.expressions(body + 1, end);
    else if (body < end) typer.query(body, end);
  } else if (first.is("UPDATE") || first.is("DELETE")) {
    const size_t target = first.is("DELETE") ? 2 : 1;
    const size_t rest = depthZero(target, [&](size_t i) { return tokens[i].is("SET") || tokens[i].is("WHERE"); });
    if (typer.target(target, rest)) typer.expressions(rest, end);
  }
  // SQLite binds its other operators tighter than * and /: an operation that such an operator borders is
  // left as written. Concatenation is typed as the dialect binds it, each operation beside it written as
  // a call of its own, which SQLite cannot regroup.
  auto tighter = [&](const Token& t) {
    return t.is("COLLATE") ||
           (t.kind == TokenKind::Symbol && !t.isSymbol("+") && !t.isSymbol("-") && !t.isSymbol("*") &&
            !t.isSymbol("||") &&
            !t.isSymbol("/") && !t.isSymbol("(") && !t.isSymbol(")") && !t.isSymbol(",") && !t.isSymbol(";") &&
            !t.isSymbol("=") && !t.isSymbol("<") && !t.isSymbol(">") && !t.isSymbol("<=") && !t.isSymbol(">=") &&
            !t.isSymbol("<>") && !t.isSymbol("!=") && !t.isSymbol("^="));
  };
  operations.erase(std::remove_if(operations.begin(), operations.end(),
                                  [&](const IntegerOperation& o) {
                                    if (o.op == o.begin) return o.end < end && tighter(tokens[o.end]);
                                    return (o.begin > 0 && tighter(tokens[o.begin - 1])) ||
                                           (o.end < end && tighter(tokens[o.end]));
                                  }),
                   operations.end());
  // An operation typed twice (a part read for two purposes) is written once.
  onceEach(operations);
  onceEach(checks.datetime);
  // An operand compared twice (the operand of a BETWEEN, a part read for two purposes) is read once,
  // as the type of its first comparison.
  oncePerSpan(checks.temporal);
  oncePerSpan(checks.digits);
  numericOperandsOnce(checks);
  // A part read for two purposes (a derived table, then its condition's operand) is converted once.
  oncePerSpan(checks.conversions);
  oncePerSpan(checks.stars);
  oncePerSpan(checks.fits);
  oncePerSpan(checks.fixedArguments);
  oncePerSpan(checks.longConcatenations);
  oncePerSpan(checks.markerFits);
  // A value padded for two purposes (UPPER of a CHAR(3) among the arguments of a COALESCE of CHAR(5)) is
  // padded once, to the longer length.
  std::stable_sort(checks.fixedResults.begin(), checks.fixedResults.end(),
                   [](const StatementChecks::FixedArgument& a, const StatementChecks::FixedArgument& b) {
                     return a.begin != b.begin ? a.begin < b.begin : a.end != b.end ? a.end < b.end : a.length > b.length;
                   });
  oncePerSpan(checks.fixedResults);
  return checks;
}

namespace {

// The length of name without the ":digits" end SQLite replaces when it renumbers a name (a ':' with
// no digits after it counts too, as SQLite counts it).
size_t withoutNumber(const std::string& name) {
  if (name.empty()) return 0;
  size_t j = name.size() - 1;
  while (j > 0 && name[j] >= '0' && name[j] <= '9') --j;
  return name[j] == ':' ? j : name.size();
}

}  // namespace

std::vector<std::string> storeColumnNames(const std::vector<std::string>& written) {
  std::set<std::string> taken;
  std::vector<std::string> names;
  names.reserve(written.size());
  for (std::string name : written) {
    for (unsigned count = 1; !name.empty() && !taken.insert(storeNameKey(name)).second; ++count) {
      if (count > 4) name.clear();
      else name = name.substr(0, withoutNumber(name)) + ":" + std::to_string(count);
    }
    names.push_back(std::move(name));
  }
  return names;
}

std::string writtenColumnName(const std::string& given, const std::string& written) {
  if (written.empty() || given == written) return given;
  const size_t base = withoutNumber(written);
  if (given.size() <= base + 1 || given.compare(0, base, written, 0, base) != 0 || given[base] != ':') return given;
  for (size_t i = base + 1; i < given.size(); ++i)
    if (given[i] < '0' || given[i] > '9') return given;
  return written;
}

std::string refusedAssignment(const std::vector<Token>& tokens, const CatalogReader& catalog,
                              const std::string& currentSchema, const TypeReader& readType,
                              std::vector<std::pair<size_t, size_t>>* realTexts,
                              std::vector<std::pair<size_t, size_t>>* binaryValues) {
  size_t end = 0;
  while (end < tokens.size() && tokens[end].kind != TokenKind::End && !tokens[end].isSymbol(";")) ++end;
  if (end == 0) return {};
  return Typer(tokens, catalog, currentSchema, readType, 0).refusedAssignment(end, realTexts, binaryValues);
}

std::vector<QueryColumn> queryColumns(const std::vector<Token>& tokens, size_t start, const CatalogReader& catalog,
                                      const std::string& currentSchema, const TypeReader& readType) {
  size_t end = start;
  while (end < tokens.size() && tokens[end].kind != TokenKind::End && !tokens[end].isSymbol(";")) ++end;
  return Typer(tokens, catalog, currentSchema, readType, 0).query(start, end);
}

}  // namespace orx
