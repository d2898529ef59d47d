// Calls of registered routines in statements: a function call becomes ORX_ROUTINE with the routine's
// schema and specific name as hidden constant arguments, a method call expr..name(args) the same with the
// subject as first argument, CALL a procedure statement run by the statement handle. Distinct-type cast
// functions and the source-type casts pass the value through (a distinct value is stored as its source);
// a structured type's constructor gives an empty document, and its attribute observer the document.
#include "platform/orx/dialect_translator.h"
#include "platform/orx/procedure_call.h"
#include "platform/orx/routine_function.h"
#include "platform/orx/routine_stored_lob.h"
#include "platform/orx/sql_functions.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace orx {

void Translator::emitOpenParenthesis(std::string& out) {
  const bool routineArguments = pendingCall_.routine || !callPrefix_.empty();
  openStarts_.push_back(nameEnd_ == out.size() ? nameStart_ : out.size());
  openTypes_.push_back(nameEnd_ == out.size() ? pendingCallType_ : "");
  pendingCallType_.clear();
  out += " (" + callPrefix_;
  callPrefix_.clear();
  openCalls_.push_back(std::move(pendingCall_));
  pendingCall_ = OpenCall();
  openCalls_.back().argumentsStart = out.size();
  openCalls_.back().open = pos_ - 1;  // the '(' was just taken
  openCalls_.back().routineArguments = routineArguments;
}

void Translator::emitCloseParenthesis(std::string& out) {
  OpenCall call;
  if (!openCalls_.empty()) {
    call = std::move(openCalls_.back());
    openCalls_.pop_back();
  }
  const size_t start = openStarts_.empty() ? std::string::npos : openStarts_.back();
  ChainedCall written;
  if (!call.routine || start == std::string::npos || !chainRoutineCall(out, start, call, written)) out += " )";
  // What starts an enclosing call's first argument: a routine call can be chained into that call.
  if (!openCalls_.empty() && openCalls_.back().routine && openCalls_.back().argumentsStart == start)
    openCalls_.back().first = written;
  primaryStart_ = openStarts_.empty() ? out.size() : openStarts_.back();
  if (!openStarts_.empty()) openStarts_.pop_back();
  primaryEnd_ = out.size();
  if (!openTypes_.empty()) {
    knownTypeAtEnd(openTypes_.back(), out);
    openTypes_.pop_back();
  }
}

// Records that the output written so far ends with a value of type ("SCHEMA.TYPE"; empty: unknown), so
// that a method called on it is looked up among that type's methods.
void Translator::knownTypeAtEnd(const std::string& type, const std::string& out) {
  typeAtEnd_ = type;
  typeAtEndPos_ = type.empty() ? std::string::npos : out.size();
}

namespace {

// The '(' (its token, into open) of the argument list of which tokens [begin, end) are one whole
// argument, and that argument's place in the list (ordinal); false where they are no such argument.
template <class TokenAt>
bool enclosingArgumentList(const TokenAt& token, size_t begin, size_t end, size_t& open, size_t& ordinal) {
  if (begin == 0) return false;
  const Token& before = token(begin - 1);
  const Token& after = token(end);
  if (!(before.isSymbol("(") || before.isSymbol(",")) || !(after.isSymbol(",") || after.isSymbol(")"))) return false;
  open = begin;
  ordinal = 0;
  for (int depth = 0;;) {
    if (open == 0) return false;
    const Token& t = token(--open);
    if (t.isSymbol(")")) ++depth;
    if (t.isSymbol("(") && depth-- == 0) return true;
    if (t.isSymbol(",") && depth == 0) ++ordinal;
  }
}


// The number of arguments of the call whose '(' is token open (token(i) reads them, End past the last).
template <class TokenAt> size_t argumentCount(const TokenAt& token, size_t open) {
  if (token(open + 1).isSymbol(")")) return 0;
  size_t count = 1;
  for (size_t i = open + 1, depth = 0;; ++i) {
    const Token& t = token(i);
    if (t.kind == TokenKind::End) return count;
    if (t.isSymbol("(")) ++depth;
    if (t.isSymbol(")") && depth-- == 0) return count;
    if (depth == 0 && t.isSymbol(",")) ++count;
  }
}

}  // namespace

namespace {

const char* const kNumberClass = "NUM";
const char* const kTextClass = "CHAR";
const char* const kLargeTextClass = "CLOB";
const char* const kBinaryClass = "BIN";

// The class of a built-in type: numbers, texts, large texts, bytes.
std::string builtinClass(const std::string& typeName) {
  static const char* const numbers[] = {"SMALLINT", "INTEGER", "INT", "BIGINT", "REAL", "FLOAT", "DOUBLE", "DECIMAL"};
  for (const char* n : numbers)
    if (typeName == n) return kNumberClass;
  if (typeName == "CLOB" || typeName == "DBCLOB") return kLargeTextClass;
  return typeName == "BLOB" ? kBinaryClass : kTextClass;
}

// The class a parameter type accepts: a built-in type's class, or the user type itself ("SCHEMA.TYPE").
std::string parameterClass(const std::string& typeSchema, const std::string& typeName) {
  if (typeSchema != kBuiltinSchema) return typeSchema + "." + typeName;
  return builtinClass(typeName);
}

// How well an argument of class hint fits a parameter of class parameter: 2 exactly, 0 unknown or
// convertible, -1 not at all (a candidate that fits worse loses to one that fits better). As in the
// database's promotion order, a short text also fits a large-text parameter (below a text one), while
// a large text fits nothing shorter.
int fit(const std::string& hint, const std::string& parameter) {
  if (hint.empty()) return 0;
  if (hint == parameter) return 2;
  if (hint == kBinaryClass && parameter == kTextClass) return 0;  // FOR BIT DATA
  if (hint == kTextClass && parameter == kLargeTextClass) return 0;
  return -1;
}

}  // namespace

// What is evident of each argument of the parenthesised list at the cursor: the class of a literal, the
// type of a user-type cast, the built-in type a CAST names, numbers for a DOUBLE column and large texts
// for a CLOB column; empty when only the value will tell. Its size
// is the number of arguments.
std::vector<std::string> Translator::argumentHints() {
  std::vector<std::string> hints;
  if (peek(1).isSymbol(")")) return hints;
  size_t first = 1;
  int depth = 0;
  for (size_t i = 0;; ++i) {
    const Token& t = peek(i);
    bool closes = t.kind == TokenKind::End || (t.isSymbol(")") && depth == 1);
    if (closes || (t.isSymbol(",") && depth == 1)) {
      const Token& a = peek(first);
      std::string hint;
      if (i == first + 1 && a.kind == TokenKind::String) hint = kTextClass;
      if (i == first + 1 && a.kind == TokenKind::Number) hint = kNumberClass;
      if (i == first + 1 && a.kind == TokenKind::Hex) hint = kBinaryClass;
      if (a.is("CAST") && peek(first + 1).isSymbol("(")) {
        hint = castClass(first + 1, i);
      } else if (a.isName()) {
        bool qualified = peek(first + 1).isSymbol(".") && peek(first + 2).isName();
        OrxType type;
        const Token& open = peek(first + (qualified ? 3 : 1));
        if (open.isSymbol("(") &&
            catalog_.userType(qualified ? a.text : session_.currentSchema, peek(first + (qualified ? 2 : 0)).text, type)) {
          hint = type.typeSchema + "." + type.typeName;
        }
        if (hint.empty()) hint = columnClass(first, i);
      }
      hints.push_back(hint);
      first = i + 1;
      if (closes) return hints;
    }
    if (t.isSymbol("(")) ++depth;
    if (t.isSymbol(")")) --depth;
  }
}

// The class of the built-in type a CAST whose "(" is at open (offset from the cursor, the CAST
// ending before end) gives its value: the type named after its AS; empty for any other type.
std::string Translator::castClass(size_t open, size_t end) {
  int depth = 0;
  for (size_t i = open; i < end; ++i) {
    const Token& t = peek(i);
    if (t.isSymbol("(")) ++depth;
    if (t.isSymbol(")")) --depth;
    if (depth == 1 && t.is("AS")) {
      const Token& type = peek(i + 1);
      const bool qualified = peek(i + 2).isSymbol(".");
      return type.kind == TokenKind::Word && !qualified ? builtinClass(type.text) : "";
    }
  }
  return "";
}

// The class of the argument from first to end (offsets from the cursor) when it is a column, C or Q.C,
// of a table of the FROM list of the SELECT around the call: numbers for a DOUBLE column, as the
// column's declared type would resolve the call, so that a routine's DOUBLE form receives the stored
// double itself; large texts for a CLOB column, which only a CLOB form can take whole. Empty for
// anything else.
std::string Translator::columnClass(size_t first, size_t end) {
  const Token& a = peek(first);
  const bool qualified = end == first + 3 && peek(first + 1).isSymbol(".") && peek(first + 2).isName();
  if (!a.isName() || (!qualified && end != first + 1) || (a.kind == TokenKind::Word && isSqlKeyword(a.text)))
    return "";
  const size_t select = enclosingSelect();
  if (select == std::string::npos) return "";
  std::string type;
  if (columnType(select, qualified ? &a.text : nullptr, qualified ? peek(first + 2).text : a.text, 0, type) !=
      ColumnFound::Once)
    return "";
  if (type == "DOUBLE") return kNumberClass;
  return type == "CLOB" || type == "DBCLOB" ? kLargeTextClass : "";
}

// The built-in type (empty: another type) of column, of the table qualifier names when given, among the
// tables of the FROM list of the SELECT at token select: a table's declared type, or for a derived
// table that of the column its select list passes on under that name. Unknown where that cannot be
// told (an item of another form, a derived table of several SELECTs, a FROM list read no further).
Translator::ColumnFound Translator::columnType(size_t select, const std::string* qualifier, const std::string& column,
                                               int depth, std::string& type) {
  constexpr int kDeepest = 8;
  if (depth > kDeepest) return ColumnFound::Unknown;
  const std::vector<ScopeTable>& tables = scopeTables(select);
  if (tables.empty()) return ColumnFound::Unknown;
  ColumnFound found = ColumnFound::None;
  for (size_t t = 0; t < tables.size(); ++t) {
    const ScopeTable table = tables[t];  // a copy: the scopes read below may grow the map it lives in
    if (qualifier && sqlite3_stricmp(table.alias.c_str(), qualifier->c_str()) != 0) continue;
    std::string its;
    ColumnFound here;
    if (!table.table.empty()) {
      auto declared = catalog_.rows("SELECT TYPESCHEMA, TYPENAME FROM main.\"SYSORX.COLUMNS\" WHERE TABSCHEMA = ?1 "
                                    "AND TABNAME = ?2 AND COLNAME = ?3",
                                    {table.name.schema, table.name.name, column});
      here = declared.empty() ? ColumnFound::None : ColumnFound::Once;
      if (!declared.empty() && declared[0][0] == kBuiltinSchema) its = declared[0][1];
    } else {
      here = passedColumnType(table.select, column, depth, its);
    }
    if (here == ColumnFound::Unknown || (here == ColumnFound::Once && found == ColumnFound::Once))
      return ColumnFound::Unknown;  // SQLite reports an ambiguity
    if (here == ColumnFound::Once) {
      found = here;
      type = its;
    }
  }
  return found;
}

// The type of the column that the select list of the derived table's SELECT at token select passes on
// as column: an item C or Q.C (named so, or renamed so with AS) resolved in that SELECT.
Translator::ColumnFound Translator::passedColumnType(size_t select, const std::string& column, int depth,
                                                     std::string& type) {
  const auto token = [this](size_t i) -> const Token& { return i < tokens_.size() ? tokens_[i] : tokens_.back(); };
  if (select == std::string::npos || !token(select).is("SELECT")) return ColumnFound::Unknown;
  // One SELECT only: a compound's columns take their types from all of its parts.
  for (size_t i = select + 1, level = 0;; ++i) {
    const Token& t = token(i);
    if (t.kind == TokenKind::End) return ColumnFound::Unknown;
    if (t.isSymbol("(")) ++level;
    if (t.isSymbol(")") && level-- == 0) break;
    if (level == 0 && (t.is("UNION") || t.is("INTERSECT") || t.is("EXCEPT"))) return ColumnFound::Unknown;
  }
  size_t i = select + 1;
  if (token(i).is("DISTINCT") || token(i).is("ALL")) ++i;
  ColumnFound found = ColumnFound::None;
  std::string qualifier, name;
  bool passed = false;
  for (size_t start = i;; ++i) {
    const Token& t = token(i);
    const bool last = t.is("FROM") || t.kind == TokenKind::End || t.isSymbol(")");
    if (!last && !t.isSymbol(",")) {
      if (t.isSymbol("(")) {
        for (int level = 0;; ++i) {  // a parenthesis of an expression: passed over whole
          if (token(i).kind == TokenKind::End) return ColumnFound::Unknown;
          if (token(i).isSymbol("(")) ++level;
          if (token(i).isSymbol(")") && --level == 0) break;
        }
      }
      continue;
    }
    // The item from start to i: C or Q.C, then AS N or N.
    const auto word = [&](size_t at) {
      return token(at).isName() && !(token(at).kind == TokenKind::Word && isSqlKeyword(token(at).text));
    };
    size_t at = start;
    bool reference = false;
    if (word(at) && token(at + 1).isSymbol(".") && word(at + 2)) {
      qualifier = token(at).text;
      name = token(at + 2).text;
      at += 3;
      reference = true;
    } else if (word(at)) {
      qualifier.clear();
      name = token(at).text;
      at += 1;
      reference = true;
    }
    std::string as;
    if (reference && at < i && token(at).is("AS") && at + 2 == i && word(at + 1)) {
      as = token(at + 1).text;
    } else if (reference && at + 1 == i && word(at)) {
      as = token(at).text;
    } else if (at != i || !reference) {
      // Another form: an expression named with AS tells its name but not its type; a '*' hides both.
      for (size_t k = start; k < i; ++k)
        if (token(k).isSymbol("*") && (k == start || token(k - 1).isSymbol("."))) return ColumnFound::Unknown;
      if (i >= start + 2 && token(i - 2).is("AS") && sqlite3_stricmp(token(i - 1).text.c_str(), column.c_str()) == 0)
        return ColumnFound::Unknown;
      reference = false;
    }
    if (reference) {
      const std::string& itemName = as.empty() ? name : as;
      if (sqlite3_stricmp(itemName.c_str(), column.c_str()) == 0) {
        if (passed) return ColumnFound::Unknown;
        passed = true;
        std::string source = name, sourceQualifier = qualifier;
        found = columnType(select, sourceQualifier.empty() ? nullptr : &sourceQualifier, source, depth + 1, type);
        if (found != ColumnFound::Once) return ColumnFound::Unknown;
      }
    }
    if (last) return found;
    start = i + 1;
  }
}

// The token of the SELECT whose list, or clause, the cursor is in; npos when there is none.
size_t Translator::enclosingSelect() const {
  int depth = 0;
  for (size_t i = std::min(pos_, tokens_.size()); i-- > 0;) {
    const Token& t = tokens_[i];
    if (t.isSymbol(")")) {
      ++depth;
    } else if (t.isSymbol("(")) {
      if (depth > 0) --depth;  // else the cursor is inside this parenthesis: on in the level around it
    } else if (depth == 0 && t.is("SELECT")) {
      return i;
    }
  }
  return std::string::npos;
}

bool Translator::findRoutine(const std::string& schema, bool qualified, const std::string& name, char routineType,
                             const std::vector<std::string>& hints, RoutineMatch& match,
                             const std::string& subjectType) const {
  // Candidates of the name and number of arguments (methods of the subject's type when it is known),
  // the current schema's first for an unqualified name; the one whose parameters fit the evident
  // argument types best wins, the first among equals.
  auto found = catalog_.rows(
      "SELECT r.ROUTINESCHEMA, r.SPECIFICNAME, (SELECT p.TYPESCHEMA || '.' || p.TYPENAME FROM "
      "main.\"SYSORX.ROUTINEPARMS\" p WHERE p.ROUTINESCHEMA = r.ROUTINESCHEMA AND p.SPECIFICNAME = r.SPECIFICNAME "
      "AND p.ROWTYPE = 'R' LIMIT 1) FROM main.\"SYSORX.ROUTINES\" r WHERE r.ROUTINENAME = ? AND r.ROUTINETYPE = ? "
      "AND (? = 'N' OR r.ROUTINESCHEMA = ?) AND (SELECT COUNT(*) FROM main.\"SYSORX.ROUTINEPARMS\" p WHERE "
      "p.ROUTINESCHEMA = r.ROUTINESCHEMA AND p.SPECIFICNAME = r.SPECIFICNAME AND p.ROWTYPE = 'P') = CAST(? AS INTEGER) "
      "AND (? = '' OR r.SUBJECT_TYPESCHEMA || '.' || r.SUBJECT_TYPENAME = ?) "
      "ORDER BY r.ROUTINESCHEMA = ? DESC, r.SPECIFICNAME",
      {name, std::string(1, routineType), qualified ? "Y" : "N", schema, std::to_string(hints.size()), subjectType,
       subjectType, schema});
  if (found.empty()) return false;
  int best = 0;
  size_t chosen = 0;
  for (size_t c = 0; c < found.size(); ++c) {
    if (found[c][0] != found[0][0]) break;  // a routine of the preferred schema wins over other schemas
    auto parameters = catalog_.rows("SELECT TYPESCHEMA, TYPENAME FROM main.\"SYSORX.ROUTINEPARMS\" WHERE "
                                    "ROUTINESCHEMA = ? AND SPECIFICNAME = ? AND ROWTYPE = 'P' ORDER BY ORDINAL",
                                    {found[c][0], found[c][1]});
    int score = 0;
    for (size_t i = 0; i < parameters.size() && i < hints.size(); ++i)
      score += fit(hints[i], parameterClass(parameters[i][0], parameters[i][1]));
    if (c == 0 || score > best) {
      best = score;
      chosen = c;
    }
  }
  match = RoutineMatch{found[chosen][0], found[chosen][1], found[chosen][2]};
  return true;
}

bool Translator::emitRoutineCall(const std::vector<std::string>& parts, std::string& out) {
  bool qualified = parts.size() == 2;
  if (!qualified && builtinFunction(parts[0])) return false;
  std::string schema = qualified ? parts[0] : session_.currentSchema;
  const std::string& name = parts.back();
  OrxType type;
  if (catalog_.userType(schema, name, type)) {
    if (type.metatype == 'T') {
      out += " ";  // the cast function of a distinct type: "(value)" stays as it is
      return true;
    }
    expectSymbol("(");
    expectSymbol(")");
    primaryStart_ = out.size();
    out += " ''";  // a new instance: an empty document
    primaryEnd_ = out.size();
    knownTypeAtEnd(type.typeSchema + "." + type.typeName, out);
    return true;
  }
  if (!qualified && (name == "BLOB" || name == "CLOB" || name == "DBCLOB")) {
    // Of one argument the cast function is a CAST (expandFunctionForms) where an expression stands.
    if (argumentHints().size() != 1) fail("42884", "No function \"" + name + "\" exists with these arguments");
    out += " ";  // from a distinct type back to its source: the stored value itself
    return true;
  }
  std::vector<std::string> hints = argumentHints();
  size_t arity = hints.size();
  RoutineMatch match;
  if (!findRoutine(schema, qualified, name, 'F', hints, match)) return false;
  out += std::string(" ") + kRoutineFunction;
  ++routineCalls_;
  pendingCallType_ = match.resultType;
  pendingCall_.routine = true;
  pendingCall_.header = " " + quoteLiteral(match.schema) + ", " + quoteLiteral(match.specific);
  pendingCall_.arity = arity;
  pendingCall_.schema = match.schema;
  pendingCall_.specific = match.specific;
  callPrefix_ = pendingCall_.header + (arity ? "," : "");
  return true;
}

// Writes the routine call whose ')' comes now (its text starts at start) with " )" as steps of a chain.
// A call whose first argument is another routine call, f(g(a), b), becomes one call of the chain
// function, ORX_ROUTINES('S', 'G', 1, a, 'S', 'F', 1, b): the host calls g, then f with g's result
// first, and hands SQLite only the last result. Arguments are evaluated as before, the routines see
// the same values, and however deeply calls nest this way the statement nests no deeper than its chains
// of as many arguments as a SQLite function takes. Other calls stay as they are; false when this one
// does.
bool Translator::chainRoutineCall(std::string& out, size_t start, const OpenCall& call, ChainedCall& written) {
  const std::string plain = std::string(" ") + kRoutineFunction + " (" + call.header;
  if (out.compare(start, plain.size(), plain) != 0 || call.argumentsStart > out.size()) return false;
  const size_t limit = db_ ? static_cast<size_t>(sqlite3_limit(db_, SQLITE_LIMIT_FUNCTION_ARG, -1)) : 0;
  std::string own = call.header + ", " + std::to_string(call.arity);
  const ChainedCall& first = call.first;
  if (first.end != std::string::npos && call.arity > 0 && first.end <= out.size()) {
    // The rest of the first argument must be nothing: the call is the whole argument.
    size_t next = out.find_first_not_of(' ', first.end);
    bool whole = next == std::string::npos || out[next] == ',';
    size_t arguments = first.arguments + 3 + call.arity - 1;
    if (whole && arguments <= limit) {
      std::string steps = first.steps + "," + call.header + ", " + std::to_string(call.arity - 1) + out.substr(first.end);
      out.erase(start);
      out += std::string(" ") + kRoutineChainFunction + " (" + steps + " )";
      written = ChainedCall{std::move(steps), arguments, out.size()};
      return true;
    }
  }
  if (3 + call.arity > limit) return false;
  written.steps = own + (call.arity ? "," + out.substr(call.argumentsStart) : "");
  written.arguments = 3 + call.arity;
  out += " )";
  written.end = out.size();
  return true;
}

// A routine's argument written as a column of a model table, Q.COLUMN, where the routine takes a large
// object by value: written as ORX_STORED_LOB(...) instead, SQLite reads only the row's rowid (never the
// value's bytes), and the call reads the value itself, once for as long as the row and the connection's
// data stay as they are. Whatever plan SQLite picks, nothing but the rowid travels with a row: a sorter
// of a GROUP BY or of a DISTINCT made into one, an automatic index, a subquery merged into a grouping
// query around it would each carry every column the statement names, the model too if it were named
// (even as the operand of typeof). The call finds the value's type, a null included, as it reads it. A
// missing column is refused here as SQLite would refuse it. Only where Q names a table of the SELECT's
// own FROM list, once, that has rowids and holds large values or has indexes (a model table, whatever
// its number of rows), a derived table or a view that shows such a table's rows; everything else stays
// as written. A large binary column passed on unchanged to such an argument (COALESCE, NULLIF, a CASE,
// a CAST that keeps it) or measured by LENGTH is read by row id the same way (ORX_STORED_VALUE), as the
// value itself there: the expressions around it need it as a value; one only tested for null there, as
// a value of its length (null exactly when it is).
bool Translator::emitStoredLobArgument(std::string& out, size_t select) {
  if (select == std::string::npos || openCalls_.empty() || pos_ == 0 || !peek(1).isSymbol(".") || !peek(2).isName())
    return false;
  const Token& qualifier = peek();
  const Token& column = peek(2);
  const StoredLobUse use = storedLobUse();
  if (use == StoredLobUse::None) return false;
  const ScopeTable* named = nullptr;
  for (const ScopeTable& table : scopeTables(select)) {
    if (sqlite3_stricmp(table.alias.c_str(), qualifier.text.c_str()) != 0) continue;
    if (named) return false;  // SQLite reports the name
    named = &table;
  }
  if (!named) return false;
  std::string table = named->table, source = column.text;
  const bool derived = table.empty();
  const bool view = !derived && readsModelsThrough(select, *named);
  RowidPath path;
  if (derived && !derivedModelColumn(*named, select, column.text, table, source, path)) return false;
  // Each derived table of the chain hands on the row ids, and the columns a passing expression names.
  // Where the derived table is written already (the reference follows its FROM: a GROUP BY, an ORDER
  // BY, a WHERE), only what it hands on for the statement's earlier references can be read
  // (written): true where that is all this one needs, nothing recorded.
  const auto handOn = [this, &path](bool written) {
    // The columns an expression names: a derived table's expression takes those of its own FROM
    // from it, and the derived tables outside it hand them on; what a view's expression names, every
    // derived table from the innermost one (over the view) hands on.
    std::vector<std::pair<const ColumnReference*, size_t>> references;
    if (path.expression || path.statementExpression) handedOnReferences(path.passed, references);
    for (size_t at = 0; at < path.selects.size(); ++at) {
      const size_t handing = path.selects[at].first;
      if (written) {
        const auto known = derivedRowids_.find(handing);
        if (known == derivedRowids_.end() || known->second.fromDerived != path.selects[at].second) return false;
      }
      HandedOn& handed = derivedRowids_[handing];
      handed.fromDerived = path.selects[at].second;
      for (const auto& [reference, owner] : references) {
        if (!reference->table.empty()) continue;
        if (owner == std::string::npos) {
          if (written && !handed.columns.count(reference->handedOn)) return false;
          handed.columns.insert(reference->handedOn);
          continue;
        }
        size_t taken = 0;
        while (taken < path.selects.size() && path.selects[taken].first != owner) ++taken;
        if (taken == at && reference->condition) {
          // A condition the derived table computes itself: its text copied where it is written.
          if (written) {
            const auto condition = handed.conditions.find(reference->handedOn);
            if (condition == handed.conditions.end() || condition->second != reference->begin) return false;
            continue;
          }
          handed.conditions[reference->handedOn] = reference->begin;
          conditionStarts_[reference->begin] = reference->end;
          conditionEnds_[reference->end] = reference->begin;
        } else if (taken == at) {
          if (written) {
            const auto sourced = handed.sourced.find(reference->handedOn);
            if (sourced == handed.sourced.end() || sourced->second != reference->column) return false;
            continue;
          }
          handed.sourced[reference->handedOn] = reference->column;
        } else if (taken < at) {
          if (written && !handed.columns.count(reference->handedOn)) return false;
          handed.columns.insert(reference->handedOn);
        }
      }
    }
    if (path.view != std::string::npos) {
      if (written) {
        const auto view = modelViews_.find(path.view);
        return view != modelViews_.end() && view->second;
      }
      modelViews_[path.view] = true;
    }
    return true;
  };
  const bool written = derived && pos_ >= named->select;
  if (written && !handOn(true)) return false;
  if (derived && (path.expression || path.statementExpression)) {
    const std::string alias = quoteIdentifier(qualifier.text);
    out += path.expression ? passedModelText(path.passed, alias) : derivedExpressionText(path.passed, alias);
    if (!written) handOn(false);
    pos_ += 3;
    return true;
  }
  if (view && !viewModelColumn(named->table, column.text, 0, table, source)) {
    // A column of the view that passes models on: its expression here, each model read by row id.
    PassedModel passed;
    if (!viewPassesModels(named->table, column.text, passed)) return false;
    out += passedModelText(passed, quoteIdentifier(qualifier.text));
    pos_ += 3;
    return true;
  }
  if (table == writtenTable_ || !storedLobTable(table) ||
      catalog_.rows("SELECT 1 FROM pragma_table_info(?1, 'main') WHERE name = ?2 COLLATE NOCASE AND (?3 OR "
                    "upper(type) = 'BLOB')",
                    {table, source, use == StoredLobUse::Argument ? "1" : "0"})
          .empty()) {
    return false;
  }
  const std::string alias = quoteIdentifier(qualifier.text);
  // Each of SQLite's names of the rowid: the call reads the one no column has taken when it runs. A
  // derived table, and a view written as one, hand them on as columns of their own (kDerivedRowids).
  const bool argument = use == StoredLobUse::Argument;
  out += std::string(" ") + (argument ? kStoredLobFunction : kStoredValueFunction) + " (" + quoteLiteral(table) +
         ", " + quoteLiteral(source);
  for (size_t i = 0; i < 3; ++i) {
    out += ", " + alias + "." + quoteIdentifier(derived || view ? kDerivedRowids[i] : kRowidNames[i]);
  }
  out += ", " + quoteLiteral(argument                                                 ? kStoredLobTypeUnknown
                             : use == StoredLobUse::Length || use == StoredLobUse::NullTest ? kStoredValueLength
                                                                                             : kStoredValueItself) +
         " )";
  if (!written) handOn(false);
  pos_ += 3;
  return true;
}

namespace {

// IFNULL as a statement's text writes it: a name SQLite calls as its own function.
bool isQuotedIfnull(const Token& t) {
  return t.kind == TokenKind::Delimited && sqlite3_stricmp(t.text.c_str(), "IFNULL") == 0;
}

// A word of an expression's conditions and CASE that a '(' may follow without naming a function:
// WHEN (A = 1), NOT (A IS NULL), A IN (1, 2), THEN (A).
bool expressionWord(const Token& t) {
  static const char* const kWords[] = {"CASE", "WHEN", "THEN", "ELSE",    "END",  "AND",    "OR",
                                       "NOT",  "IS",   "IN",   "BETWEEN", "LIKE", "ESCAPE", "GLOB"};
  return t.kind == TokenKind::Word &&
         std::any_of(std::begin(kWords), std::end(kWords), [&t](const char* w) { return t.is(w); });
}

// From a position inside a CASE (past its CASE word), moves last to the END that closes it; false
// when the statement ends first or a bracket closes around it.
template <class TokenAt> bool caseEnd(const TokenAt& token, size_t& last) {
  for (int depth = 0, cases = 0;; ++last) {
    const Token& t = token(last);
    if (t.kind == TokenKind::End) return false;
    if (t.isSymbol("(")) ++depth;
    if (t.isSymbol(")") && --depth < 0) return false;
    if (depth == 0 && t.is("CASE")) ++cases;
    if (depth == 0 && t.is("END") && cases-- == 0) return true;
  }
}

// One step out from the expression at tokens [begin, end) (token(i) reads them, End past the last)
// through what passes its value on unchanged: a result of a CASE, an argument of COALESCE, VALUE or
// IFNULL, an argument of NULLIF (the second one is only compared, but a value read by row id compares
// as the value itself), a CAST to a type whose tokens [first, last) keepsBlob(first, last) finds to keep
// a binary value as it is. [begin, end) becomes the enclosing expression; false where none passes it on.
template <class TokenAt, class KeepsBlob>
bool passedOutward(const TokenAt& token, size_t& begin, size_t& end, const KeepsBlob& keepsBlob) {
  if (begin == 0) return false;
  const Token& before = token(begin - 1);
  const Token& after = token(end);
  if (before.isSymbol("(") && begin >= 2 && token(begin - 2).is("CAST") && after.is("AS")) {
    // CAST(expression AS type) of a type that keeps a binary value as it is: on with the CAST.
    size_t close = end + 1;
    for (int depth = 0;; ++close) {
      const Token& t = token(close);
      if (t.kind == TokenKind::End) return false;
      if (t.isSymbol("(")) ++depth;
      if (t.isSymbol(")") && depth-- == 0) break;
    }
    if (!keepsBlob(end + 1, close)) return false;
    begin -= 2;
    end = close + 1;
    return true;
  }
  if ((before.is("THEN") || before.is("ELSE")) && (after.is("WHEN") || after.is("ELSE") || after.is("END"))) {
    // A result of a CASE: on with the CASE as a whole.
    size_t first = begin - 1;
    for (int depth = 0, cases = 0;;) {
      const Token& t = token(first);
      if (t.isSymbol(")")) ++depth;
      if (t.isSymbol("(") && --depth < 0) return false;
      if (depth == 0 && t.is("END")) ++cases;
      if (depth == 0 && t.is("CASE") && cases-- == 0) break;
      if (first-- == 0) return false;
    }
    size_t last = end;
    if (!caseEnd(token, last)) return false;
    begin = first;
    end = last + 1;
    return true;
  }
  size_t open = 0, ordinal = 0;
  if (!enclosingArgumentList(token, begin, end, open, ordinal) || open == 0 || token(open - 2).isSymbol("."))
    return false;
  const Token& name = token(open - 1);
  if (!name.is("COALESCE") && !name.is("VALUE") && !name.is("IFNULL") && !isQuotedIfnull(name) &&
      !(name.is("NULLIF") && ordinal < 2))
    return false;
  // On with the call as a whole.
  size_t close = end;
  for (int depth = 0;; ++close) {
    const Token& t = token(close);
    if (t.kind == TokenKind::End) return false;
    if (t.isSymbol("(")) ++depth;
    if (t.isSymbol(")") && depth-- == 0) break;
  }
  begin = open - 1;
  end = close + 1;
  return true;
}

}  // namespace

// Whether the expression at tokens [begin, end) is tested for null alone, as the whole operand of
// IS NULL or IS NOT NULL, in a condition of its own (after WHEN, AND, OR, NOT, '(' or ',', not the
// AND of a BETWEEN) ended there (by THEN, AND, OR, ')', ',', WHEN, ELSE or END): a value of the same
// length, which is null exactly when the value is, tests the same.
template <class TokenAt> bool nullTested(const TokenAt& token, size_t begin, size_t end) {
  if (begin == 0 || !token(end).is("IS")) return false;
  const size_t null = token(end + 1).is("NOT") ? end + 2 : end + 1;
  if (!token(null).is("NULL")) return false;
  const Token& next = token(null + 1);
  if (!(next.is("THEN") || next.is("AND") || next.is("OR") || next.isSymbol(")") || next.isSymbol(",") ||
        next.is("WHEN") || next.is("ELSE") || next.is("END")))
    return false;
  const Token& before = token(begin - 1);
  if (before.is("WHEN") || before.is("OR") || before.is("NOT") || before.isSymbol("(") || before.isSymbol(","))
    return true;
  if (!before.is("AND")) return false;
  // The AND of a condition, not of a BETWEEN: each BETWEEN before it in the same condition takes an
  // AND between the two (K BETWEEN 1 AND 10 AND MODEL IS NULL).
  size_t ands = 0;  // after a BETWEEN, before this one
  for (size_t i = begin - 1, depth = 0; i-- > 0;) {
    const Token& t = token(i);
    if (t.isSymbol(")")) ++depth;
    if (t.isSymbol("(") && depth-- == 0) return true;
    if (depth != 0) continue;
    if (t.is("AND")) ++ands;
    if (t.is("BETWEEN") && ands-- == 0) return false;
    if (t.is("WHEN") || t.is("THEN") || t.is("ELSE") || t.is("CASE") || t.isSymbol(",") || t.is("SELECT") ||
        t.is("WHERE") || t.is("ON") || t.is("HAVING"))
      return true;
  }
  return true;
}

// Whether the expression at tokens [begin, end) is the whole operand of a simple CASE (CASE op WHEN
// ...), which it only compares with each WHEN's value: [begin, end) then becomes the CASE as a whole.
template <class TokenAt> bool simpleCaseOperand(const TokenAt& token, size_t& begin, size_t& end) {
  if (begin == 0 || !token(begin - 1).is("CASE") || !token(end).is("WHEN")) return false;
  size_t last = end;
  if (!caseEnd(token, last)) return false;
  begin -= 1;
  end = last + 1;
  return true;
}

// How the value of the column reference at the cursor (Q . C) reaches what reads it: as the whole
// argument of a routine call (Argument); passed on unchanged to such an argument or to LENGTH, at any
// depth, through what passedOutward passes on (PassedOn); as the whole operand of a simple CASE that
// reaches such an argument or LENGTH so (PassedOn: the model read by row id compares with each WHEN's
// value as the column does, its affinity being none either way); as the whole argument of LENGTH
// (Length); tested for null alone (NullTest, see nullTested), where a call is open; None otherwise (a
// parenthesis of its own, an operator, any other function or any other condition).
Translator::StoredLobUse Translator::storedLobUse() {
  const auto token = [this](size_t i) -> const Token& { return i < tokens_.size() ? tokens_[i] : tokens_.back(); };
  size_t begin = pos_, end = pos_ + 3;  // the tokens of the expression that carries the value on
  if (nullTested(token, begin, end)) return StoredLobUse::NullTest;
  const auto keepsBlob = [this](size_t first, size_t last) { return typeKeepsBlob(first, last); };
  bool passed = simpleCaseOperand(token, begin, end);
  for (int step = 0; step < 64 && passedOutward(token, begin, end, keepsBlob); ++step) passed = true;
  size_t open = 0, ordinal = 0;
  if (!enclosingArgumentList(token, begin, end, open, ordinal)) return StoredLobUse::None;
  for (const OpenCall& c : openCalls_) {
    if (c.open != open || !c.routine) continue;
    if (!takesLobByValue(c)) return StoredLobUse::None;
    return passed ? StoredLobUse::PassedOn : StoredLobUse::Argument;
  }
  if (open == 0 || token(open - 2).isSymbol(".") || !token(open - 1).isNamed("LENGTH") || ordinal != 0 ||
      !token(end).isSymbol(")"))
    return StoredLobUse::None;
  // LENGTH of the column reads the length alone; of an expression that passes it on, the value.
  return passed ? StoredLobUse::PassedOn : StoredLobUse::Length;
}

// Whether tokens [first, last) of the statement are a type (of the statement's dialect) that a CAST to
// it keeps a binary value as it is (see emitCast).
bool Translator::typeKeepsBlob(size_t first, size_t last) const {
  const auto token = [this](size_t i) -> const Token& { return i < tokens_.size() ? tokens_[i] : tokens_.back(); };
  std::vector<Token> type;
  for (size_t i = first; i < last; ++i) type.push_back(token(i));
  Token end;
  end.offset = token(last).offset;
  type.push_back(end);
  try {
    Translator target(db_, session_, std::move(type));
    const OrxType taken = target.takeType();
    target.expectEnd();
    return castKeepsBlob(taken);
  } catch (const std::exception&) {
    return false;  // not a type: the CAST reports it where it is translated
  }
}

// Whether tokens [begin, end) of the statement are an expression of a row alone, which leaves the rows
// of a derived table that shows it its table's rows: constants, names, operators, CASE, and calls of
// COALESCE, VALUE, IFNULL, NULLIF, CAST and the connection's scalar deterministic functions (and the
// dialect's own typed operations); no aggregate or window function, no routine, no subquery, no
// parameter marker unless markers (the expression's markers are then constants of the statement).
bool Translator::rowExpression(size_t begin, size_t end, bool markers) const {
  static const char* const kWords[] = {"CASE", "WHEN", "THEN", "ELSE", "END",  "AND",    "OR", "NOT",
                                       "IS",   "NULL", "IN",   "BETWEEN", "LIKE", "ESCAPE"};
  static const char* const kPassing[] = {"COALESCE", "VALUE", "IFNULL", "NULLIF", "CAST"};
  const auto token = [this](size_t i) -> const Token& { return i < tokens_.size() ? tokens_[i] : tokens_.back(); };
  for (size_t i = begin; i < end; ++i) {
    const Token& t = token(i);
    const bool call = token(i + 1).isSymbol("(") && !expressionWord(t);
    switch (t.kind) {
      case TokenKind::String:
      case TokenKind::Number:
      case TokenKind::Hex:
        break;
      case TokenKind::Internal:  // the dialect's typed operations on the row's values
        break;
      case TokenKind::Parameter:
        if (!markers) return false;
        break;
      case TokenKind::Symbol:
        if (t.isSymbol(";") || t.isSymbol("..")) return false;
        break;
      case TokenKind::Delimited:
        if (call) return false;
        break;
      case TokenKind::Word:
        if (t.is("AS")) {
          // A CAST's type, to its ')'.
          for (int depth = 0;; ++i) {
            const Token& next = token(i + 1);
            if (next.kind == TokenKind::End || i + 1 >= end) return false;
            if (next.isSymbol("(")) ++depth;
            if (next.isSymbol(")") && depth-- == 0) break;
          }
          break;
        }
        if (!call) {
          if (isSqlKeyword(t.text) &&
              std::none_of(std::begin(kWords), std::end(kWords), [&t](const char* w) { return t.is(w); }))
            return false;
          break;
        }
        if (i > 0 && token(i - 1).isSymbol(".")) return false;  // a routine of a schema
        if (std::any_of(std::begin(kPassing), std::end(kPassing), [&t](const char* w) { return t.is(w); })) break;
        {
          // The function the dialect calls for the name (CEILING: ORX_CEILING), else the name itself.
          const char* called = sqliteFunctionName(t.text);
          if (!scalarDeterministic(called ? called : t.text, argumentCount(token, i + 1))) return false;
        }
        break;
      default:
        return false;
    }
  }
  return true;
}

// Whether the connection calls name with that many arguments as a scalar deterministic function
// only: the forms SQLite picks for the call (those of that many arguments, else those of any number)
// are all scalar and deterministic. MAX of one argument is an aggregate, of two a scalar function.
bool Translator::scalarDeterministic(const std::string& name, size_t arguments) const {
  auto forms = catalog_.rows(
      "SELECT count(*), coalesce(sum(type = 's' AND (flags & ?2) <> 0), 0) FROM pragma_function_list WHERE "
      "name = lower(?1) AND (narg = CAST(?3 AS INTEGER) OR (narg = -1 AND NOT EXISTS (SELECT 1 FROM "
      "pragma_function_list WHERE name = lower(?1) AND narg = CAST(?3 AS INTEGER))))",
      {name, std::to_string(SQLITE_DETERMINISTIC), std::to_string(arguments)});
  return !forms.empty() && forms[0][0] != "0" && forms[0][0] == forms[0][1];
}

// Whether tokens [begin, end) of the statement, an item of the select list of a derived table over a
// model table (from), are an expression that passes a model of that table on to the item as a whole
// (through what passedOutward passes on), as the statement may write where it names the item, each model
// read by row id: built of that table's columns, strings, binary constants, NULL, CASE, COALESCE, VALUE,
// IFNULL, NULLIF and CASTs to types that keep a binary value. No number, comparison or other operator
// outside the conditions of a CASE: how those compute depends on the types of what they compute with,
// which only the derived table's own text tells. So a condition of a searched CASE (WHEN ... THEN) that
// names no model is computed by the derived table itself, as the translator writes it there, and
// handed on under a name of its own (kDerivedCondition; a condition reference of passed): the
// statement then reads only its outcome. A condition that names a model tests for null alone, and so
// does a column other than a model outside the conditions unless it is a binary value. Over a derived table (inner: the path of the row ids it hands on), a model is
// a column it shows as its table's column stands, or one that is itself an expression passing models
// on; over a view (inner given), a column of the view as it stands or passing models on. Such an
// expression takes the reference's place. Into passed: the expression, its references and the
// expressions nested in it.
bool Translator::derivedPassingExpression(size_t begin, size_t end, const ScopeTable& from, PassedModel& passed,
                                          size_t select, RowidPath* inner) {
  static const char* const kWords[] = {"CASE", "WHEN", "THEN", "ELSE", "END", "IS", "NOT", "NULL", "AND", "OR"};
  static const char* const kPassing[] = {"COALESCE", "VALUE", "IFNULL", "NULLIF", "CAST"};
  const auto token = [this](size_t i) -> const Token& { return i < tokens_.size() ? tokens_[i] : tokens_.back(); };
  const auto keepsBlob = [this](size_t first, size_t last) { return typeKeepsBlob(first, last); };
  // A model column as the operand of a simple CASE, which the derived table writes in its searched form
  // (see searchedDerivedCases): "WHEN op = value", the "=" at the WHEN's place. Read by row id as the
  // value itself, it compares with the value as the column does.
  const auto comparedOnly = [&](size_t at, size_t referenceEnd) {
    return at > begin && token(at - 1).is("WHEN") && token(referenceEnd).isSymbol("=") &&
           token(referenceEnd).offset == token(at - 1).offset;
  };
  // A model column passes on to the whole expression unchanged, or is only tested for null or compared.
  const auto passesWhole = [&](bool nullTest, size_t at, size_t referenceEnd) {
    if (comparedOnly(at, referenceEnd)) return true;
    size_t outer = at, last = referenceEnd;
    for (int step = 0; step < 64 && !nullTest && !(outer == begin && last == end) &&
                       passedOutward(token, outer, last, keepsBlob);
         ++step) {
    }
    return nullTest || (outer == begin && last == end);
  };
  passed.begin = begin;
  passed.end = end;
  passed.select = select;
  passed.references.clear();
  passed.nested.clear();
  // A column the derived table hands on for the expression, by a name of this derived table's own.
  const std::string handedOn = std::string(kDerivedColumn) + std::to_string(select) + ".";
  bool models = false;
  std::vector<bool> searched;  // per CASE open at the token: whether it is a searched CASE
  std::map<size_t, size_t> hoisted;  // the conditions the derived table computes: first token, end
  for (size_t i = begin; i < end; ++i) {
    const Token& t = token(i);
    const bool call = token(i + 1).isSymbol("(") && !expressionWord(t);
    if (t.is("CASE")) {
      searched.push_back(token(i + 1).is("WHEN"));
    } else if (t.is("END") && !searched.empty()) {
      searched.pop_back();
    } else if (t.is("WHEN") && !searched.empty() && searched.back()) {
      // The condition, up to the THEN of this CASE.
      size_t then = i + 1;
      for (int depth = 0, cases = 0; !(depth == 0 && cases == 0 && token(then).is("THEN")); ++then) {
        const Token& c = token(then);
        if (then >= end || (c.isSymbol(")") && --depth < 0) || (c.is("END") && --cases < 0)) return false;
        if (c.isSymbol("(")) ++depth;
        if (c.is("CASE")) ++cases;
      }
      if (then > i + 1) conditionParts(i + 1, then, from, select, inner != nullptr, hoisted);
    }
    const auto part = hoisted.find(i);
    if (part != hoisted.end()) {
      // A condition, or a part of one, that names no model: the derived table computes it.
      ColumnReference condition;
      condition.begin = i;
      condition.end = part->second;
      condition.condition = true;
      condition.handedOn = std::string(kDerivedCondition) + std::to_string(select) + "." + std::to_string(i);
      passed.references.push_back(condition);
      i = part->second - 1;
      continue;
    }
    if (t.kind == TokenKind::String || t.kind == TokenKind::Hex || t.isSymbol("(") || t.isSymbol(")") ||
        t.isSymbol(","))
      continue;
    if (t.isSymbol("=")) {
      // The comparison of a simple CASE written searched (its "=" at the WHEN's place): what it
      // compares is read as the rest of the expression is.
      size_t when = i;
      while (when > begin && !token(when).is("WHEN")) --when;
      if (token(when).is("WHEN") && token(when).offset == t.offset) continue;
    }
    if (t.kind == TokenKind::Word && call && (i == 0 || !token(i - 1).isSymbol(".")) &&
        std::any_of(std::begin(kPassing), std::end(kPassing), [&t](const char* w) { return t.is(w); }))
      continue;
    if (t.is("AS")) {
      // A CAST's type, to its ')': passedOutward tells whether it keeps the model.
      for (int depth = 0;; ++i) {
        const Token& next = token(i + 1);
        if (next.kind == TokenKind::End || i + 1 >= end) return false;
        if (next.isSymbol("(")) ++depth;
        if (next.isSymbol(")") && depth-- == 0) break;
      }
      continue;
    }
    if (t.kind == TokenKind::Word && !call &&
        std::any_of(std::begin(kWords), std::end(kWords), [&t](const char* w) { return t.is(w); }))
      continue;
    if (!t.isName() || call || (t.kind == TokenKind::Word && isSqlKeyword(t.text))) return false;
    // A column, C or Q.C.
    std::string column = t.text;
    size_t referenceEnd = i + 1;
    if (token(i + 1).isSymbol(".")) {
      if (!token(i + 2).isName() || token(i + 3).isSymbol("(") ||
          sqlite3_stricmp(t.text.c_str(), from.alias.c_str()) != 0)
        return false;
      column = token(i + 2).text;
      referenceEnd = i + 3;
    }
    if (inner && !from.table.empty()) {
      // Over a view: a model is a column it shows as its table's column stands, or a column of it that
      // passes models on (its expression in the reference's place, the view's columns it names handed
      // on); any other column is only tested for null.
      ColumnReference reference;
      reference.begin = i;
      reference.end = referenceEnd;
      reference.column = column;
      reference.nullTest = nullTested(token, i, referenceEnd);
      std::string table, source;
      auto nested = std::make_shared<PassedModel>();
      if (viewModelColumn(from.table, column, 0, table, source) && storedModelColumn(table, source)) {
        reference.table = table;
        reference.source = source;
        if (!passesWhole(reference.nullTest, i, referenceEnd)) return false;
        models = models || !(reference.nullTest || comparedOnly(i, referenceEnd));
      } else if (viewPassesModels(from.table, column, *nested)) {
        if (!passesWhole(reference.nullTest, i, referenceEnd)) return false;
        models = models || !(reference.nullTest || comparedOnly(i, referenceEnd));
        passed.nested.resize(passed.references.size());
        passed.nested.push_back(std::move(nested));
      } else {
        if (!reference.nullTest) return false;
        reference.handedOn = handedOn + column;
      }
      passed.references.push_back(reference);
      i = referenceEnd - 1;
      continue;
    }
    if (inner) {
      // Over a derived table: a model is a column it shows as its table's column stands, or one that
      // passes models on itself (the row ids handed on by it, inner); any other column is only tested
      // for null.
      ColumnReference reference;
      reference.begin = i;
      reference.end = referenceEnd;
      reference.column = column;
      reference.nullTest = nullTested(token, i, referenceEnd);
      std::string table, source;
      RowidPath through;
      const bool shown = derivedModelColumn(from, select, column, table, source, through);
      const bool expression = shown && (through.expression || through.statementExpression);
      if (shown && (expression || storedModelColumn(table, source))) {
        if (!inner->selects.empty() && (inner->selects != through.selects || inner->view != through.view))
          return false;
        inner->selects = through.selects;
        inner->view = through.view;
        if (!passesWhole(reference.nullTest, i, referenceEnd)) return false;
        models = models || !(reference.nullTest || comparedOnly(i, referenceEnd));
        if (expression) {
          // An expression of that derived table (or a view's it shows) that passes models on: in the
          // reference's place.
          passed.nested.resize(passed.references.size());
          passed.nested.push_back(std::make_shared<PassedModel>(std::move(through.passed)));
        } else {
          reference.table = table;
          reference.source = source;
        }
      } else {
        if (!reference.nullTest) return false;
        reference.handedOn = handedOn + column;
      }
      passed.references.push_back(reference);
      i = referenceEnd - 1;
      continue;
    }
    auto declared = catalog_.rows("SELECT name, upper(type) = 'BLOB' FROM pragma_table_info(?1, 'main') WHERE name = "
                                  "?2 COLLATE NOCASE",
                                  {from.table, column});
    if (declared.empty()) return false;  // SQLite reports the name
    ColumnReference reference;
    reference.begin = i;
    reference.end = referenceEnd;
    reference.column = declared[0][0];
    reference.nullTest = nullTested(token, i, referenceEnd);
    const bool binary = declared[0][1] == "1";
    if (binary && from.table != writtenTable_ && storedLobTable(from.table)) {
      reference.table = from.table;
      reference.source = declared[0][0];
      if (!passesWhole(reference.nullTest, i, referenceEnd)) return false;
      models = models || !(reference.nullTest || comparedOnly(i, referenceEnd));
    } else {
      if (!binary && !reference.nullTest) return false;
      reference.handedOn = handedOn + reference.column;
    }
    passed.references.push_back(reference);
    i = referenceEnd - 1;
  }
  return models;
}

// The parts of the condition at tokens [begin, end) of a searched CASE of an expression of the select
// list of the derived table of the SELECT at token select (see derivedPassingExpression) that the
// derived table computes itself, into parts (first token, end): the whole condition where it names no
// model; else each operand of its ANDs and ORs (not the AND of a BETWEEN), after any NOT, that names
// none, and the same within an operand in parentheses of its own. What is left of such a condition
// names the model, and is read as the statement writes it: a model there may only be tested for null,
// which reads it by row id, its length alone. The derived table, merged into a grouping query around it,
// would otherwise hand SQLite's sorter the model with every row to compute its null test there.
void Translator::conditionParts(size_t begin, size_t end, const ScopeTable& from, size_t select, bool overInner,
                                std::map<size_t, size_t>& parts) {
  const auto token = [this](size_t i) -> const Token& { return i < tokens_.size() ? tokens_[i] : tokens_.back(); };
  if (!conditionNamesModels(begin, end, from, select, overInner)) {
    parts[begin] = end;
    return;
  }
  // Each operand at the condition's own level: its first token (after any NOT) and end.
  size_t first = begin;
  bool between = false;
  const auto operand = [&](size_t last) {
    while (first < last && token(first).is("NOT")) ++first;
    if (first >= last) return;
    size_t close = first;
    if (token(first).isSymbol("(")) {
      for (int depth = 0; close < last; ++close) {
        if (token(close).isSymbol("(")) ++depth;
        if (token(close).isSymbol(")") && --depth == 0) break;
      }
    }
    if (token(first).isSymbol("(") && close + 1 == last) {
      conditionParts(first + 1, close, from, select, overInner, parts);
    } else if (!conditionNamesModels(first, last, from, select, overInner)) {
      parts[first] = last;
    }
  };
  for (size_t i = begin, depth = 0, cases = 0; i < end; ++i) {
    const Token& t = token(i);
    if (t.isSymbol("(")) ++depth;
    if (t.isSymbol(")") && depth > 0) --depth;
    if (t.is("CASE")) ++cases;
    if (t.is("END") && cases > 0) --cases;
    if (depth != 0 || cases != 0) continue;
    if (t.is("BETWEEN")) between = true;
    if (t.is("AND") && between) {
      between = false;
      continue;
    }
    if (t.is("AND") || t.is("OR")) {
      operand(i);
      first = i + 1;
    }
  }
  operand(end);
}

// Whether the condition at tokens [begin, end) of an expression of the select list of the derived table
// of the SELECT at token select names a model of from, its table (see derivedPassingExpression): a binary
// column of a table; a column of a view or of a derived table (overInner) that shows a model as its
// table's column stands or passes models on. The names of CASTs' types and of functions are no columns.
bool Translator::conditionNamesModels(size_t begin, size_t end, const ScopeTable& from, size_t select,
                                      bool overInner) {
  const auto token = [this](size_t i) -> const Token& { return i < tokens_.size() ? tokens_[i] : tokens_.back(); };
  for (size_t i = begin; i < end; ++i) {
    const Token& t = token(i);
    if (t.is("AS")) {
      for (int depth = 0; i + 1 < end; ++i) {  // a CAST's type, to its ')'
        const Token& next = token(i + 1);
        if (next.isSymbol("(")) ++depth;
        if (next.isSymbol(")") && depth-- == 0) break;
      }
      continue;
    }
    if (!t.isName() || (t.kind == TokenKind::Word && isSqlKeyword(t.text)) || token(i + 1).isSymbol("(") ||
        (i > 0 && token(i - 1).isSymbol(".")))
      continue;
    std::string column = t.text;
    if (token(i + 1).isSymbol(".") && token(i + 2).isName()) {
      if (token(i + 3).isSymbol("(")) continue;  // a routine of a schema
      column = token(i + 2).text;
      i += 2;
    }
    std::string table, source;
    if (overInner && !from.table.empty()) {
      PassedModel nested;
      if ((viewModelColumn(from.table, column, 0, table, source) && storedModelColumn(table, source)) ||
          viewPassesModels(from.table, column, nested))
        return true;
    } else if (overInner) {
      RowidPath through;
      if (derivedModelColumn(from, select, column, table, source, through) &&
          (through.expression || through.statementExpression || storedModelColumn(table, source)))
        return true;
    } else if (!catalog_.rows("SELECT 1 FROM pragma_table_info(?1, 'main') WHERE name = ?2 COLLATE NOCASE AND "
                              "upper(type) = 'BLOB'",
                              {from.table, column})
                    .empty()) {
      return true;
    }
  }
  return false;
}

// The mark written into the output before (end: after) the text of the condition whose first token is
// first, a comment (see HandedOn::conditions).
std::string Translator::conditionMark(size_t first, bool end) {
  return std::string(end ? "/*>" : "/*") + kDerivedCondition + std::to_string(first) + (end ? "*/" : "<*/");
}

// The text the translator wrote for the condition whose first token is first, between its marks in out;
// the statement fails where they are not both there. Marks inside a string or a quoted name are text.
std::string Translator::writtenCondition(const std::string& out, size_t first) const {
  const auto find = [&out](const std::string& mark, size_t from) {
    for (size_t i = from; i < out.size(); ++i) {
      const char c = out[i];
      if (c == '\'' || c == '"') {
        // To the quote that closes it; a doubled quote stands for itself.
        for (++i; i < out.size() && !(out[i] == c && (i + 1 >= out.size() || out[i + 1] != c)); ++i)
          if (out[i] == c) ++i;
        continue;
      }
      if (out.compare(i, mark.size(), mark) == 0) return i;
    }
    return std::string::npos;
  };
  const std::string open = conditionMark(first, false), close = conditionMark(first, true);
  const size_t start = find(open, 0);
  const size_t stop = start == std::string::npos ? start : find(close, start + open.size());
  if (stop == std::string::npos)
    fail("58004", "The condition a derived table computes for the statement was not written where it stands");
  return out.substr(start + open.size(), stop - start - open.size());
}

// The expression of passed, of a derived table's select list (see derivedPassingExpression), written
// where the statement names it as a column of the derived table of alias: each model it names read by
// the row id the derived table hands on, each other column read as the derived table hands it on, a
// view's column that passes models on as its expression (see passedModelText).
std::string Translator::derivedExpressionText(const PassedModel& passed, const std::string& alias) {
  std::vector<Token> parts;
  size_t at = passed.begin;
  for (size_t k = 0; k < passed.references.size(); ++k) {
    const ColumnReference& reference = passed.references[k];
    for (size_t i = at; i < reference.begin; ++i) parts.push_back(tokens_[i]);
    Token read;
    read.kind = TokenKind::Internal;
    read.offset = tokens_[reference.begin].offset;
    read.raw = tokens_[reference.begin].raw;
    if (k < passed.nested.size() && passed.nested[k]) {
      const PassedModel& nested = *passed.nested[k];
      read.text = nested.plain.sql.empty() ? derivedExpressionText(nested, alias) : passedModelText(nested, alias);
    } else if (reference.table.empty()) {
      read.text = " ( " + alias + "." + quoteIdentifier(reference.handedOn) + " )";
    } else {
      read.text = std::string(" ") + kStoredValueFunction + " (" + quoteLiteral(reference.table) + ", " +
                  quoteLiteral(reference.source);
      for (size_t i = 0; i < 3; ++i) read.text += ", " + alias + "." + quoteIdentifier(kDerivedRowids[i]);
      read.text += ", " + quoteLiteral(reference.nullTest ? kStoredValueLength : kStoredValueItself) + " )";
    }
    parts.push_back(read);
    at = reference.end;
  }
  for (size_t i = at; i < passed.end; ++i) parts.push_back(tokens_[i]);
  return " (" + emitTokens(std::move(parts), tokens_[passed.end].offset) + " )";
}

// Whether the select list of the SELECT at token select names its columns without a * (which would
// show the row ids a derived table, or a view written as one, hands on).
bool Translator::namesItsColumns(size_t select) const {
  const auto token = [this](size_t i) -> const Token& { return i < tokens_.size() ? tokens_[i] : tokens_.back(); };
  for (size_t i = select + 1, depth = 0; !(depth == 0 && token(i).is("FROM")); ++i) {
    const Token& t = token(i);
    if (t.kind == TokenKind::End || (depth == 0 && t.isSymbol("*"))) return false;
    if (t.isSymbol("(")) ++depth;
    if (t.isSymbol(")") && depth-- == 0) return false;
  }
  return true;
}

// Whether column name of the derived table of the SELECT at token select is a column of one table taken
// unchanged, in a derived table whose rows are that table's own: a SELECT of plain columns from one
// table, from a derived table of that kind or from a view that shows a table's rows as they stand
// (written as the query it stands for), without DISTINCT, grouping or a compound, not yet written out
// (its select list is to take the rowid columns) or written handing them on, and the SELECT around it
// names its columns without a * (which would show them). The table and its column into table and
// source; into path, the derived tables that are to hand the row ids on and the view to write as its
// query.
bool Translator::derivedModelColumn(const ScopeTable& derived, size_t select, const std::string& name,
                                    std::string& table, std::string& source, RowidPath& path) {
  if (derived.select == std::string::npos || (pos_ >= derived.select && !derivedRowids_.count(derived.select)))
    return false;
  if (!namesItsColumns(select)) return false;
  const auto token = [this](size_t i) -> const Token& { return i < tokens_.size() ? tokens_[i] : tokens_.back(); };
  const std::vector<ScopeTable>& inner = scopeTables(derived.select);
  if (inner.size() != 1) return false;
  // The select list, item by item: [Q.]COLUMN [[AS] NAME], *, or an expression AS NAME that passes a
  // model of its table on (see derivedPassingExpression).
  size_t i = derived.select + 1;
  bool found = false, star = false;
  size_t expressionBegin = 0, expressionEnd = 0;
  while (true) {
    const Token& first = token(i);
    if (first.isSymbol("*")) {
      star = true;
      ++i;
    } else if (!first.isName() || (first.kind == TokenKind::Word && isSqlKeyword(first.text)) ||
               !(token(i + 1).isSymbol(",") || token(i + 1).is("FROM") || token(i + 1).is("AS") ||
                 token(i + 1).isSymbol(".") || token(i + 1).isName())) {
      // An expression: up to the ',' or FROM that ends the item, named by AS NAME.
      const size_t begin = i;
      for (int depth = 0; depth > 0 || !(token(i).isSymbol(",") || token(i).is("FROM")); ++i) {
        const Token& t = token(i);
        if (t.kind == TokenKind::End || (t.isSymbol(")") && --depth < 0)) return false;
        if (t.isSymbol("(")) ++depth;
      }
      // Markers only in the expression the statement names: one whose markers stand in conditions
      // its derived table computes itself (see derivedPassingExpression).
      const bool named = i >= begin + 3 && sqlite3_stricmp(token(i - 1).text.c_str(), name.c_str()) == 0;
      if (i < begin + 3 || !token(i - 2).is("AS") || !token(i - 1).isName() || !rowExpression(begin, i - 2, named))
        return false;
      if (named) {
        if (found) return false;
        found = true;
        expressionBegin = begin;
        expressionEnd = i - 2;
      }
    } else {
    std::string column = first.text;
    ++i;
    if (token(i).isSymbol(".")) {
      if (!token(i + 1).isName()) return false;
      column = token(i + 1).text;
      i += 2;
    }
    std::string shown = column;
    if (token(i).is("AS")) ++i;
    const Token& alias = token(i);
    if (alias.kind == TokenKind::Delimited || (alias.kind == TokenKind::Word && !isSqlKeyword(alias.text))) {
      shown = alias.text;
      ++i;
    } else if (token(i - 1).is("AS")) {
      return false;
    }
    if (sqlite3_stricmp(shown.c_str(), name.c_str()) == 0) {
      if (found) return false;
      found = true;
      source = column;
    }
    }
    if (token(i).is("FROM")) break;
    if (!token(i).isSymbol(",")) return false;
    ++i;
  }
  // The rest of the derived table: its rows must be its table's rows.
  for (size_t depth = 0;; ++i) {
    const Token& t = token(i);
    if (t.kind == TokenKind::End) return false;
    if (t.isSymbol("(")) ++depth;
    if (t.isSymbol(")") && depth-- == 0) break;
    if (depth == 0 && (t.is("GROUP") || t.is("HAVING") || t.is("UNION") || t.is("INTERSECT") || t.is("EXCEPT") ||
                       t.is("WINDOW") || t.is("DISTINCT"))) {
      return false;
    }
  }
  const ScopeTable& from = inner[0];
  const bool ofTable = !from.table.empty() &&
                       catalog_.rows("SELECT 1 FROM main.sqlite_master WHERE type = 'view' AND name = ?1", {from.table})
                           .empty();
  if (star && ofTable) {
    // Every column of its table, and nothing else named so.
    auto column = catalog_.rows("SELECT name FROM pragma_table_info(?1, 'main') WHERE name = ?2 COLLATE NOCASE",
                                {from.table, name});
    if (!column.empty()) {
      if (found) return false;
      found = true;
      source = column[0][0];
    }
  } else if (star) {
    // Every column of a view and nothing else: the view written as its query shows the row ids it
    // hands on too, which the statement around (naming its columns) never sees. Not over another
    // derived table, nor beside other items.
    if (found || from.table.empty() || expressionEnd > expressionBegin || !namesItsColumns(select)) return false;
    for (size_t k = derived.select + 1; !token(k).is("FROM"); ++k)
      if (!token(k).isSymbol("*")) return false;
    found = true;
    source = name;
  }
  if (!found) return false;
  if (expressionEnd > expressionBegin) {
    // An expression of its table's row that passes a model on: written where the statement names it.
    if (!ofTable) {
      // Over a derived table of its table's rows, which hands the row ids on to this one, or over a
      // view written as the query it stands for, which hands on those and what its own columns that
      // pass models on name.
      const bool view = !from.table.empty();
      if (view) {
        if (from.at == std::string::npos || tokens_.front().is("CREATE")) return false;
        for (const Token& t : tokens_)
          if (t.is("NATURAL")) return false;
      }
      if (!derivedPassingExpression(expressionBegin, expressionEnd, from, path.passed, derived.select, &path) ||
          (!view && path.selects.empty()))
        return false;
      if (view) path.view = from.at;
      path.statementExpression = true;
      path.expressionSelect = derived.select;
      path.selects.emplace_back(derived.select, true);
      return true;
    }
    if (!derivedPassingExpression(expressionBegin, expressionEnd, from, path.passed, derived.select)) return false;
    path.statementExpression = true;
    path.expressionSelect = derived.select;
    path.selects.emplace_back(derived.select, false);
    return true;
  }
  if (from.table.empty()) {
    // A derived table of its own: it hands the row ids on to this one.
    const std::string shown = source;
    if (!derivedModelColumn(from, derived.select, shown, table, source, path)) return false;
    path.selects.emplace_back(derived.select, true);
    return true;
  }
  if (!catalog_.rows("SELECT 1 FROM main.sqlite_master WHERE type = 'view' AND name = ?1", {from.table}).empty()) {
    // A view, written as the query it stands for with the row ids of its table as columns.
    if (from.at == std::string::npos || tokens_.front().is("CREATE")) return false;
    for (const Token& t : tokens_)
      if (t.is("NATURAL")) return false;
    const std::string shown = source;
    if (!viewModelColumn(from.table, shown, 0, table, source)) {
      if (!viewPassesModels(from.table, shown, path.passed)) return false;
      path.expression = true;
    }
    path.view = from.at;
    path.selects.emplace_back(derived.select, true);
    return true;
  }
  table = from.table;
  path.selects.emplace_back(derived.select, false);
  return true;
}

namespace {

// The column references of tokens [begin, end) of a view's text, "C" or "Q"."C" with Q the qualifier
// of its source; false where a name is qualified otherwise.
bool columnReferences(const std::vector<Token>& tokens, size_t begin, size_t end, const std::string& qualifier,
                      std::vector<ColumnReference>& references) {
  for (size_t i = begin; i < end; ++i) {
    if (tokens[i].kind != TokenKind::Delimited || (i + 1 < end && tokens[i + 1].isSymbol("("))) continue;
    if (i + 2 < end && tokens[i + 1].isSymbol(".")) {
      if (!tokens[i + 2].isName() || sqlite3_stricmp(tokens[i].text.c_str(), qualifier.c_str()) != 0) return false;
      references.push_back({i, i + 3, tokens[i + 2].text, "", "", ""});
      i += 2;
      continue;
    }
    references.push_back({i, i + 1, tokens[i].text, "", "", ""});
  }
  return true;
}

}  // namespace

// Whether tokens [begin, end) of a view's text are an expression of its source's row alone: names of
// columns (the dialect writes every name quoted), constants, operators, CASE, and calls of COALESCE,
// IFNULL, NULLIF, CAST and the database's own functions the dialect writes integer arithmetic and
// numbers compared with texts as (their DECIMAL results in the text and collation of a DECIMAL
// column). Such an expression that names a column a statement may write in its own text (Passing);
// one that also calls the connection's scalar deterministic functions (UPPER, LENGTH, SUBSTR, ...) is
// computed where the view's rows are read, as it is written there, or where a statement names it when it
// passes models on (Computed). Neither calls an
// aggregate or window function (which would make the view's rows others), a routine or a subquery.
Translator::ViewExpression Translator::viewExpression(const std::vector<Token>& tokens, size_t begin,
                                                      size_t end) const {
  static const char* const kWords[] = {"NULL", "AS",          "BLOB",  "TEXT",   "INTEGER", "REAL",  "NUMERIC",
                                       "COLLATE", "ORX_DECIMAL", "RTRIM", "NOCASE", "BINARY",  "CAST"};
  static const char* const kPassing[] = {"COALESCE", "IFNULL", "NULLIF", "CAST", "ORX_INTEGER_ARITHMETIC",
                                         "ORX_AS_NUMBER", "ORX_INTEGER_KEY"};
  static const char* const kRoutines[] = {kRoutineFunction, kRoutineChainFunction, kStoredLobFunction,
                                          kStoredValueFunction};
  const auto token = [&tokens](size_t i) -> const Token& { return i < tokens.size() ? tokens[i] : tokens.back(); };
  const auto among = [](const Token& t, const auto& words) {
    return std::any_of(std::begin(words), std::end(words), [&t](const char* w) { return t.is(w); });
  };
  bool names = false, computes = false;
  for (size_t i = begin; i < end; ++i) {
    const Token& t = tokens[i];
    const bool call = i + 1 < tokens.size() && tokens[i + 1].isSymbol("(") && !expressionWord(t);
    switch (t.kind) {
      case TokenKind::String:
      case TokenKind::Number:
      case TokenKind::Hex:
        break;
      case TokenKind::Symbol:
        if (t.isSymbol(";")) return ViewExpression::Other;
        break;
      case TokenKind::Delimited:
        // A function the view's text names quoted ("TRIM", "ROUND"): SQLite calls it by that name.
        names = names || !call;
        if (!call || isQuotedIfnull(t)) break;
        if (!scalarDeterministic(t.text, argumentCount(token, i + 1))) return ViewExpression::Other;
        computes = true;
        break;
      case TokenKind::Word:
        if (!call) {
          // A collation's name (the dialect's datetime arithmetic compares in ORX_DATETIME) names no column.
          const bool collation = i > begin && tokens[i - 1].is("COLLATE");
          if (!collation && !expressionWord(t) && !among(t, kWords)) return ViewExpression::Other;
          break;
        }
        if (among(t, kPassing)) break;
        if (among(t, kRoutines) || !scalarDeterministic(t.text, argumentCount(token, i + 1)))
          return ViewExpression::Other;
        computes = true;
        break;
      default:
        return ViewExpression::Other;
    }
  }
  return names && !computes ? ViewExpression::Passing : ViewExpression::Computed;
}

namespace {

// What a view's derived table is named by where a view's name goes (see plainView): this mark, then the
// text of a view that stands for it (no SQLite name starts with the mark).
const char* const kDerivedSource = "\x01";

std::string derivedSource(const std::string& select) {
  return std::string(kDerivedSource) + "CREATE VIEW \"ORX..DERIVED\" AS " + select;
}

}  // namespace

// Whether the view (its SQLite name, or a derived table of a view's text as derivedSource names it)
// shows rows of one table, view or derived table of that kind as they stand: one SELECT of columns (or
// *) of one source, or expressions of each of its rows alone (viewExpression: passing models on, or
// computed beside them), with conditions, an order or a limit of its own at most; no
// grouping, no DISTINCT, no join, no compound. Its source, the source column each of its columns shows
// (or its expression) and the text after the source into plain.
bool Translator::plainView(const std::string& view, PlainView& plain) const {
  // A derived table a view reads from stands for a view of its own (see derivedSource).
  const bool derived = view.compare(0, std::strlen(kDerivedSource), kDerivedSource) == 0;
  auto text = derived ? std::vector<std::vector<std::string>>{{view.substr(std::strlen(kDerivedSource))}}
                      : catalog_.rows("SELECT sql FROM main.sqlite_master WHERE type = 'view' AND name = ?1", {view});
  if (text.empty()) return false;
  const std::string& sql = text[0][0];
  const TokenList list = tokenize(sql.c_str(), sql.size());
  if (!list.ok) return false;
  const std::vector<Token>& tokens = list.tokens;
  const auto token = [&tokens](size_t i) -> const Token& { return i < tokens.size() ? tokens[i] : tokens.back(); };
  const auto clause = [](const Token& t) {
    return t.is("LIMIT") || t.is("OFFSET") || t.is("INDEXED") || t.is("WINDOW") || t.is("NOT");
  };
  const auto name = [&](size_t i) {
    return token(i).isName() && !(token(i).kind == TokenKind::Word && (isSqlKeyword(token(i).text) || clause(token(i))));
  };
  // CREATE VIEW name [(columns)] AS SELECT [ALL]
  size_t i = 3;
  if (token(i).isSymbol("(")) {
    while (token(i).kind != TokenKind::End && !token(i).isSymbol(")")) ++i;
    ++i;
  }
  if (!token(i).is("AS") || !token(i + 1).is("SELECT")) return false;
  i += 2;
  if (token(i).is("ALL")) ++i;
  // The items: *, Q.* or [Q.]C [[AS] N], or an expression of its row alone (viewExpression); an empty
  // name stands for every column of the source, an item's span its expression's tokens.
  std::vector<std::string> items;
  std::vector<std::pair<size_t, size_t>> spans;
  std::vector<std::string> shown;  // per item, the name it shows (empty: * or an expression without one)
  while (true) {
    const size_t item = i;
    shown.emplace_back();
    if (token(i).isSymbol("*")) {
      items.emplace_back();
      ++i;
    } else if (name(i) && token(i + 1).isSymbol(".") && token(i + 2).isSymbol("*")) {
      items.emplace_back();
      i += 3;
    } else {
      // A column, else an expression up to the ',' or FROM that ends the item.
      std::string column = name(i) ? token(i++).text : "";
      if (!column.empty() && token(i).isSymbol(".")) {
        column = name(i + 1) ? token(i + 1).text : "";
        i += 2;
      }
      shown.back() = column;
      if (token(i).is("AS")) {
        if (!name(i + 1)) column.clear();
        shown.back() = token(i + 1).text;
        i += 2;
      } else if (name(i)) {
        shown.back() = token(i).text;
        ++i;
      }
      if (column.empty() || !(token(i).is("FROM") || token(i).isSymbol(","))) {
        size_t end = item;
        for (int depth = 0; depth > 0 || !(token(end).is("FROM") || token(end).isSymbol(",")); ++end) {
          const Token& t = token(end);
          if (t.kind == TokenKind::End || (t.isSymbol(")") && --depth < 0)) return false;
          if (t.isSymbol("(")) ++depth;
        }
        i = end;
        // Its name, written after it: [AS] N after something that ends an operand.
        shown.back().clear();
        if (end >= item + 3 && token(end - 2).is("AS") && name(end - 1)) {
          shown.back() = token(end - 1).text;
          end -= 2;
        } else if (end >= item + 2 && name(end - 1) &&
                   (token(end - 2).isSymbol(")") || token(end - 2).is("END") || token(end - 2).isName() ||
                    token(end - 2).kind == TokenKind::String || token(end - 2).kind == TokenKind::Number)) {
          shown.back() = token(end - 1).text;
          end -= 1;
        }
        const ViewExpression expression = viewExpression(tokens, item, end);
        if (expression == ViewExpression::Other) return false;
        const bool passing = expression == ViewExpression::Passing;
        items.emplace_back(passing ? "?" : "=");
        spans.emplace_back(item, end);
        if (token(i).is("FROM")) break;
        ++i;
        continue;
      }
      items.push_back(column);
    }
    spans.emplace_back(0, 0);
    if (token(i).is("FROM")) break;
    if (!token(i).isSymbol(",")) return false;
    ++i;
  }
  // FROM source [[AS] alias] and the rest: no other table, grouping, window or compound. The source is
  // a table or view, or a derived table (a SELECT in parentheses), which stands for a view of its own.
  size_t at = i + 1;
  std::string source = token(at).text;
  if (token(at).isSymbol("(") && token(at + 1).is("SELECT")) {
    size_t close = at + 1;
    for (int depth = 0; !(depth == 0 && token(close).isSymbol(")")); ++close) {
      const Token& t = token(close);
      if (t.kind == TokenKind::End) return false;
      if (t.isSymbol("(")) ++depth;
      if (t.isSymbol(")")) --depth;
    }
    source = derivedSource(sql.substr(token(at + 1).offset, token(close).offset - token(at + 1).offset));
    at = close;
  } else if (!name(at) || token(at + 1).isSymbol(".") || token(at + 1).isSymbol("(")) {
    return false;
  }
  const bool fromDerived = at != i + 1;
  for (size_t j = at + 1, depth = 0; token(j).kind != TokenKind::End; ++j) {
    const Token& t = token(j);
    if (t.isSymbol("(")) ++depth;
    if (t.isSymbol(")") && depth-- == 0) return false;
    if (depth == 0 && (t.isSymbol(",") || t.isSymbol(";") || t.is("JOIN") || t.is("GROUP") || t.is("HAVING") ||
                       t.is("WINDOW") || t.is("UNION") || t.is("INTERSECT") || t.is("EXCEPT"))) {
      return false;
    }
  }
  plain.source = source;
  plain.aliased = fromDerived || token(at + 1).is("AS") || name(at + 1);
  plain.qualifier = token(at + 1).is("AS") ? token(at + 2).text : name(at + 1) ? token(at + 1).text : plain.source;
  plain.rest = at + 1 < tokens.size() ? sql.substr(token(at + 1).offset) : "";
  if (fromDerived) {
    plain.sourceIsView = true;
  } else {
    auto kind = catalog_.rows("SELECT type FROM main.sqlite_master WHERE name = ?1 AND type IN ('table', 'view')",
                              {plain.source});
    if (kind.empty()) return false;
    plain.sourceIsView = kind[0][0] == "view";
  }
  // The columns of a table or view, or those a derived table shows.
  const auto columnsOf = [this](const std::string& table) {
    std::vector<std::string> names;
    if (table.compare(0, std::strlen(kDerivedSource), kDerivedSource) == 0) {
      PlainView inner;
      if (plainView(table, inner)) names = inner.names;
      return names;
    }
    for (auto& row : catalog_.rows("SELECT name FROM pragma_table_info(?1, 'main')", {table}))
      names.push_back(std::move(row[0]));
    return names;
  };
  const std::vector<std::string> sourceColumns = columnsOf(plain.source);
  if (derived) {
    // A derived table's columns are the names its items show; SQLite names an expression without one
    // by its text, which is not followed here.
    plain.names.clear();
    for (size_t k = 0; k < items.size(); ++k) {
      if (items[k].empty()) {
        plain.names.insert(plain.names.end(), sourceColumns.begin(), sourceColumns.end());
      } else if (shown[k].empty()) {
        return false;
      } else {
        plain.names.push_back(shown[k]);
      }
    }
  } else {
    plain.names = columnsOf(view);
  }
  const auto sourceColumn = [&sourceColumns](const std::string& item) {
    return std::find_if(sourceColumns.begin(), sourceColumns.end(),
                        [&item](const std::string& c) { return sqlite3_stricmp(c.c_str(), item.c_str()) == 0; });
  };
  plain.columns.clear();
  plain.expressions.clear();
  plain.computed.clear();
  plain.namesSource.clear();
  for (size_t k = 0; k < items.size(); ++k) {
    const std::string& item = items[k];
    if (item.empty()) {
      plain.columns.insert(plain.columns.end(), sourceColumns.begin(), sourceColumns.end());
      plain.expressions.resize(plain.columns.size());
      plain.computed.resize(plain.columns.size());
      plain.namesSource.resize(plain.columns.size());
      continue;
    }
    plain.computed.push_back(item == "=");
    plain.namesSource.push_back(false);
    if (item == "=") {
      // Computed where the view's rows are read; written into a statement only where it passes a
      // model on, the source's columns it names then handed on.
      std::vector<ColumnReference> references;
      plain.namesSource.back() =
          columnReferences(tokens, spans[k].first, spans[k].second, plain.qualifier, references) &&
          std::all_of(references.begin(), references.end(), [&sourceColumn, &sourceColumns](const ColumnReference& r) {
            return sourceColumn(r.column) != sourceColumns.end();
          });
      plain.columns.emplace_back();
      plain.expressions.push_back(spans[k]);
      continue;
    }
    if (spans[k].second > spans[k].first) {
      // Every column the expression names is one of the source's.
      std::vector<ColumnReference> references;
      if (!columnReferences(tokens, spans[k].first, spans[k].second, plain.qualifier, references)) return false;
      for (const ColumnReference& reference : references)
        if (sourceColumn(reference.column) == sourceColumns.end()) return false;
      plain.columns.emplace_back();
      plain.expressions.push_back(spans[k]);
      continue;
    }
    auto found = sourceColumn(item);
    if (found == sourceColumns.end()) return false;
    plain.columns.push_back(*found);
    plain.expressions.emplace_back(0, 0);
  }
  plain.sql = sql;
  plain.tokens = tokens;
  return !plain.names.empty() && plain.columns.size() == plain.names.size();
}

// Views of views as deep as a statement follows them.
constexpr int kDeepestView = 8;

// The table and its column (into table and source) that column of the view shows as it stands, through
// views of views; false where the view shows anything else.
bool Translator::viewModelColumn(const std::string& view, const std::string& column, int depth, std::string& table,
                                 std::string& source) const {
  PlainView plain;
  if (depth > kDeepestView || !plainView(view, plain)) return false;
  const std::string* shown = nullptr;
  for (size_t k = 0; k < plain.names.size(); ++k) {
    if (sqlite3_stricmp(plain.names[k].c_str(), column.c_str()) != 0) continue;
    if (shown) return false;
    shown = &plain.columns[k];
  }
  if (!shown || shown->empty()) return false;
  if (plain.sourceIsView) return viewModelColumn(plain.source, *shown, depth + 1, table, source);
  table = plain.source;
  source = *shown;
  return true;
}

// The query a view stands for as a derived table that also hands on the row ids of its table's rows
// (kDerivedRowids), views in it written the same way; empty where a view is not of that form.
std::string Translator::inlinedView(const std::string& view, int depth, std::vector<std::string>* handedOn) const {
  PlainView plain;
  if (depth > kDeepestView || !plainView(view, plain)) return "";
  std::string from = quoteIdentifier(plain.source);
  std::vector<std::string> inner;  // the columns the source written as its query hands on for expressions
  if (plain.sourceIsView) {
    const std::string text = inlinedView(plain.source, depth + 1, &inner);
    if (text.empty()) return "";
    from = text + (plain.aliased ? "" : " AS " + quoteIdentifier(plain.source));
  }
  std::string text = "(SELECT";
  for (size_t i = 0; i < 3; ++i) {
    text += std::string(i ? ", " : " ") + (plain.sourceIsView ? quoteIdentifier(kDerivedRowids[i]) : kRowidNames[i]) +
            " AS " + quoteIdentifier(kDerivedRowids[i]);
  }
  // A column that is an expression as written; the source's columns it names also under names of their
  // own (by the depth of the view, so that views of views never hand on two columns of one name), for a
  // statement that reads the models it passes on by row id (see passedModelText); those its source
  // hands on, on as they are.
  std::set<std::string> named;
  std::string hidden;
  std::vector<std::string> own;
  for (size_t k = 0; k < plain.columns.size(); ++k) {
    const auto [begin, end] = plain.expressions[k];
    if (end == begin) {
      text += ", " + quoteIdentifier(plain.columns[k]) + " AS " + quoteIdentifier(plain.names[k]);
      continue;
    }
    text += ", " + plain.sql.substr(plain.tokens[begin].offset, plain.tokens[end].offset - plain.tokens[begin].offset) +
            " AS " + quoteIdentifier(plain.names[k]);
    if (plain.computed[k] && !plain.namesSource[k]) continue;
    std::vector<ColumnReference> references;
    columnReferences(plain.tokens, begin, end, plain.qualifier, references);
    for (const ColumnReference& reference : references) {
      const std::string name = handedOnName(depth, reference.column);
      if (!named.insert(name).second) continue;
      hidden += ", " + quoteIdentifier(reference.column) + " AS " + quoteIdentifier(name);
      own.push_back(name);
    }
  }
  for (const std::string& name : inner) {
    hidden += ", " + quoteIdentifier(name) + " AS " + quoteIdentifier(name);
    own.push_back(name);
  }
  if (handedOn) *handedOn = std::move(own);
  return text + hidden + " FROM " + from + " " + plain.rest + ")";
}

// The name under which a view written as its query at depth (0: the one a statement names) hands on
// column of its source for the expression of one of its columns (no ORX name holds two dots in a row).
std::string Translator::handedOnName(int depth, const std::string& column) {
  return "ORX..C" + std::to_string(depth) + "." + column;
}

// Whether column of the view (its SQLite name, at depth below the view a statement names) is, or
// shows as it stands through views of views, an expression that passes models of its source's rows on
// unchanged, each read by row id where it is read: every column of a model table (large binary values,
// see storedLobTable) it names, through views that show that table's rows as they stand, is passed on
// through what passedOutward passes on up to the expression as a whole, or is the operand of a simple
// CASE passed on so (compared only); other columns it may name anywhere. Into passed: the view of the
// expression, the expression and its references.
bool Translator::viewPassesModels(const std::string& view, const std::string& column, PassedModel& passed,
                                  int depth) {
  if (depth > kDeepestView || !plainView(view, passed.plain)) return false;
  const PlainView& plain = passed.plain;
  size_t shown = plain.names.size();
  for (size_t k = 0; k < plain.names.size(); ++k) {
    if (sqlite3_stricmp(plain.names[k].c_str(), column.c_str()) != 0) continue;
    if (shown != plain.names.size()) return false;
    shown = k;
  }
  if (shown == plain.names.size()) return false;
  if (plain.expressions[shown].second == plain.expressions[shown].first) {
    // A column as it stands: the view's source may pass the model on.
    if (!plain.sourceIsView) return false;
    const std::string source = plain.source, inner = plain.columns[shown];
    return viewPassesModels(source, inner, passed, depth + 1);
  }
  // A column that calls functions passes models on where they stand outside every call (a model
  // passed through one is computed with, and refused below): the calls are of the conditions and
  // other operands, computed where the statement names the column as in the view.
  if (plain.computed[shown] && !plain.namesSource[shown]) return false;
  const auto [begin, end] = plain.expressions[shown];
  passed.begin = begin;
  passed.end = end;
  passed.references.clear();
  if (!columnReferences(plain.tokens, begin, end, plain.qualifier, passed.references)) return false;
  const auto token = [&plain](size_t i) -> const Token& {
    return i < plain.tokens.size() ? plain.tokens[i] : plain.tokens.back();
  };
  // A view's text names the storage class a CAST makes (see emitCast): BLOB keeps a binary value.
  const auto keepsBlob = [&token](size_t first, size_t last) { return last == first + 1 && token(first).is("BLOB"); };
  bool models = false;
  passed.nested.assign(passed.references.size(), nullptr);
  for (size_t k = 0; k < passed.references.size(); ++k) {
    ColumnReference& reference = passed.references[k];
    reference.handedOn = handedOnName(depth, reference.column);
    std::string table = plain.source, source = reference.column;
    if (plain.sourceIsView && !viewModelColumn(plain.source, reference.column, 1, table, source)) {
      // A column of the source view that passes models on itself: its expression in the reference's
      // place, where the reference passes it on or only tests it for null (the expression then
      // computed as it is); else the column as the source view hands it on.
      auto inner = std::make_shared<PassedModel>();
      if (!viewPassesModels(plain.source, reference.column, *inner, depth + 1)) continue;
      if (!nullTested(token, reference.begin, reference.end)) {
        size_t from = reference.begin, to = reference.end;
        const bool compared = simpleCaseOperand(token, from, to);
        for (int step = 0; step < 64 && !(from == begin && to == end) && passedOutward(token, from, to, keepsBlob);
             ++step) {
        }
        if (from != begin || to != end) continue;
        models = models || !compared;
      }
      passed.nested[k] = std::move(inner);
      continue;
    }
    if (!storedModelColumn(table, source)) continue;
    reference.table = table;
    reference.source = source;
    reference.nullTest = nullTested(token, reference.begin, reference.end);
    if (reference.nullTest) continue;
    // The operand of a simple CASE is compared only: read by row id, the model compares as the column.
    size_t from = reference.begin, to = reference.end;
    const bool compared = simpleCaseOperand(token, from, to);
    for (int step = 0; step < 64 && !(from == begin && to == end) && passedOutward(token, from, to, keepsBlob);
         ++step) {
    }
    if (from != begin || to != end) return false;
    models = models || !compared;
  }
  return models;
}

// The expression of passed written into the statement where its view, of alias, is named: each model
// it names read by the row id the view hands on (ORX_STORED_VALUE), each other column read from the
// view under the name it hands it on as.
std::string Translator::passedModelText(const PassedModel& passed, const std::string& alias) const {
  const PlainView& plain = passed.plain;
  const auto between = [&plain](size_t from, size_t to) {
    return plain.sql.substr(plain.tokens[from].offset, plain.tokens[to].offset - plain.tokens[from].offset);
  };
  std::string text = " (";
  size_t at = passed.begin;
  for (size_t k = 0; k < passed.references.size(); ++k) {
    const ColumnReference& reference = passed.references[k];
    text += between(at, reference.begin);
    if (k < passed.nested.size() && passed.nested[k]) {
      text += passedModelText(*passed.nested[k], alias);
    } else if (reference.table.empty()) {
      text += " " + alias + "." + quoteIdentifier(reference.handedOn) + " ";
    } else {
      text += std::string(" ") + kStoredValueFunction + " (" + quoteLiteral(reference.table) + ", " +
              quoteLiteral(reference.source);
      for (size_t i = 0; i < 3; ++i) text += ", " + alias + "." + quoteIdentifier(kDerivedRowids[i]);
      text += ", " + quoteLiteral(reference.nullTest ? kStoredValueLength : kStoredValueItself) + " ) ";
    }
    at = reference.end;
  }
  return text + between(at, passed.end) + " )";
}

// The references of passed's expression and of the expressions nested in it (see viewPassesModels and
// derivedPassingExpression) that are written into a statement, each read from what the view written as
// its query or the derived table hands on; with each, the SELECT of the derived table whose expression
// names it (npos: a view's).
void Translator::handedOnReferences(const PassedModel& passed,
                                    std::vector<std::pair<const ColumnReference*, size_t>>& references) {
  for (size_t k = 0; k < passed.references.size(); ++k) {
    if (k < passed.nested.size() && passed.nested[k])
      handedOnReferences(*passed.nested[k], references);
    else
      references.emplace_back(&passed.references[k], passed.select);
  }
}

// Whether column source of table holds models a statement reads by row id: a binary column of a
// table of stored large objects, other than the table the statement writes.
bool Translator::storedModelColumn(const std::string& table, const std::string& source) {
  return table != writtenTable_ && storedLobTable(table) &&
         !catalog_.rows("SELECT 1 FROM pragma_table_info(?1, 'main') WHERE name = ?2 COLLATE NOCASE AND "
                        "upper(type) = 'BLOB'",
                        {table, source})
              .empty();
}

// Whether the view of the FROM list of the SELECT at token select is written as the query it stands for
// (inlinedView), so that the models it shows are read by row id: where the statement names a large
// binary column of a model table through it, the view shows that table's rows as they stand and
// nothing would show the row ids it then hands on (a * in the SELECT's list, a NATURAL join). A view
// defined on the view stays a view: it reads whatever the view stands for when it runs.
bool Translator::readsModelsThrough(size_t select, const ScopeTable& view) {
  if (view.table.empty() || view.at == std::string::npos || tokens_.front().is("CREATE")) return false;
  auto known = modelViews_.find(view.at);
  if (known != modelViews_.end()) return known->second;
  bool& reads = modelViews_[view.at];
  PlainView plain;
  if (!plainView(view.table, plain) || !namesItsColumns(select)) return reads;
  for (const Token& t : tokens_)
    if (t.is("NATURAL")) return reads;
  for (size_t i = 0; i + 2 < tokens_.size() && !reads; ++i) {
    if (!tokens_[i].isName() || !tokens_[i + 1].isSymbol(".") || !tokens_[i + 2].isName() ||
        sqlite3_stricmp(tokens_[i].text.c_str(), view.alias.c_str()) != 0) {
      continue;
    }
    std::string table, source;
    PassedModel passed;
    reads = (viewModelColumn(view.table, tokens_[i + 2].text, 0, table, source) && storedModelColumn(table, source)) ||
            viewPassesModels(view.table, tokens_[i + 2].text, passed);
  }
  return reads;
}

// Writes the view whose name starts at token at (its reference written from start on) as the query it
// stands for, when calls read the models it shows (readsModelsThrough); false when it stays as written.
bool Translator::emitModelView(std::string& out, size_t start, size_t at) {
  const size_t select = enclosingSelect();
  if (select == std::string::npos) return false;
  for (const ScopeTable& table : scopeTables(select)) {
    if (table.at != at) continue;
    if (!readsModelsThrough(select, table)) return false;
    const std::string text = inlinedView(table.table, 0);
    if (text.empty()) return false;
    out.erase(start);
    out += " " + text + " AS " + quoteIdentifier(table.alias);
    result_.inlinesViews = true;
    return true;
  }
  return false;
}

// Whether the argument of call being read is a large object passed by value (a BLOB, CLOB or DBCLOB, or
// a distinct type over one, not as a locator).
bool Translator::takesLobByValue(const OpenCall& call) const {
  auto parameter = catalog_.rows(
      "SELECT p.AS_LOCATOR, CASE WHEN p.TYPESCHEMA = ?4 THEN p.TYPENAME ELSE (SELECT t.SOURCENAME FROM "
      "main.\"SYSORX.DATATYPES\" t WHERE t.TYPESCHEMA = p.TYPESCHEMA AND t.TYPENAME = p.TYPENAME AND t.METATYPE = 'T') "
      "END FROM main.\"SYSORX.ROUTINEPARMS\" p WHERE p.ROUTINESCHEMA = ?1 AND p.SPECIFICNAME = ?2 AND p.ROWTYPE = 'P' "
      "AND p.ORDINAL = CAST(?3 AS INTEGER)",
      {call.schema, call.specific, std::to_string(call.commas + 1), kBuiltinSchema});
  if (parameter.empty() || parameter[0][0] == "Y") return false;
  const std::string& type = parameter[0][1];
  return type == "BLOB" || type == "CLOB" || type == "DBCLOB";
}

// Whether routine calls may read the large objects of table themselves: a table with rowids that holds
// large values or has indexes, one of whose names of the rowid no column has taken.
bool Translator::storedLobTable(const std::string& table) {
  auto known = storedLobTables_.find(table);
  if (known != storedLobTables_.end()) return known->second;
  bool& eligible = storedLobTables_[table];
  auto kind = catalog_.rows("SELECT wr FROM pragma_table_list WHERE schema = 'main' AND type = 'table' AND name = ?1",
                            {table});
  if (kind.empty() || kind[0][0] != "0") return eligible;
  if (tableShape(table, kStoredLobBytes) != TableShape::Indexed && !holdsLargeValues(table)) return eligible;
  auto taken = catalog_.rows("SELECT count(*) FROM pragma_table_info(?1, 'main') WHERE name COLLATE NOCASE IN "
                             "('rowid', '_rowid_', 'oid')", {table});
  eligible = !taken.empty() && taken[0][0] != "3";
  return eligible;
}

// Whether a binary value of kStoredLobBytes or more lies in one of the first rows of table, however many
// rows it has: a model table without a key holds such values in every row that has a model. Lengths are
// read from the row headers, so deciding reads no large value and only a bounded number of rows.
bool Translator::holdsLargeValues(const std::string& table) const {
  auto columns = catalog_.rows("SELECT name FROM pragma_table_info(?1, 'main') WHERE upper(type) = 'BLOB'", {table});
  if (columns.empty()) return false;
  std::string lengths = "0";
  for (const auto& column : columns) lengths += ", length(" + quoteIdentifier(column[0]) + ")";
  auto found = catalog_.rows(("SELECT max(n) FROM (SELECT max(" + lengths + ") AS n FROM main." + quoteIdentifier(table) +
                              " LIMIT " + std::to_string(kLargeValueRowsRead) + ")")
                                 .c_str(),
                             {});
  return !found.empty() && !found[0][0].empty() && std::stol(found[0][0]) >= kStoredLobBytes;
}

// The tables of the FROM list of the SELECT at token select, read ahead of their translation: a table
// named there (by its alias, else its own name) or a derived table (by its alias). Empty when the list
// holds anything else. A SELECT that groups or orders its rows reads the same tables: its values come
// from their rows, whether SQLite computes them while it reads a row or once it has sorted them.
const std::vector<Translator::ScopeTable>& Translator::scopeTables(size_t select) {
  auto known = scopes_.find(select);
  if (known != scopes_.end()) return known->second;
  std::vector<ScopeTable>& tables = scopes_[select];
  const auto token = [this](size_t i) -> const Token& { return i < tokens_.size() ? tokens_[i] : tokens_.back(); };
  const auto ends = [](const Token& t) {
    return t.kind == TokenKind::End || t.isSymbol(";") || t.isSymbol(")") || t.is("UNION") || t.is("INTERSECT") ||
           t.is("EXCEPT");
  };
  // The index after the ')' that closes the '(' at i.
  const auto skipParentheses = [&](size_t i) {
    for (int depth = 0;; ++i) {
      const Token& t = token(i);
      if (t.kind == TokenKind::End) return i;
      if (t.isSymbol("(")) ++depth;
      if (t.isSymbol(")") && --depth == 0) return i + 1;
    }
  };
  size_t from = 0;
  for (size_t i = select + 1; !ends(token(i));) {
    const Token& t = token(i);
    if (t.is("FROM") && from == 0) from = i;
    i = t.isSymbol("(") ? skipParentheses(i) : i + 1;
  }
  if (from == 0) return tables;
  std::vector<ScopeTable> found;
  for (size_t i = from + 1;;) {
    ScopeTable item;
    const Token& t = token(i);
    if (t.isSymbol("(")) {
      if (token(i + 1).is("SELECT")) item.select = i + 1;
      i = skipParentheses(i);
    } else if (t.isName() && !(t.kind == TokenKind::Word && isSqlKeyword(t.text))) {
      item.at = i;
      QualifiedName name{session_.currentSchema, t.text, false};
      if (token(i + 1).isSymbol(".") && token(i + 2).isName()) {
        name.schema = name.name;
        name.name = token(i + 2).text;
        i += 2;
      }
      ++i;
      item.table = sqliteName(name.schema, name.name);
      item.alias = name.name;
      item.name = name;
    } else {
      return tables;
    }
    const Token& alias = token(i);  // as emitTarget reads it
    if (alias.is("AS")) {
      if (!token(i + 1).isName()) return tables;
      item.alias = token(i + 1).text;
      i += 2;
    } else if (alias.kind == TokenKind::Delimited ||
               (alias.kind == TokenKind::Word && !isSqlKeyword(alias.text) && !endsTableReference(alias))) {
      item.alias = alias.text;
      ++i;
    }
    found.push_back(item);
    // On to the next item, after a ',' or a JOIN; join conditions are passed over. The clauses after
    // the list end it: a ',' of a GROUP BY separates no tables.
    for (;; ++i) {
      const Token& next = token(i);
      if (ends(next) || next.is("WHERE") || next.is("GROUP") || next.is("HAVING") || next.is("WINDOW") ||
          next.is("ORDER") || next.is("LIMIT") || next.is("OFFSET") || endsTableReference(next)) {
        tables = std::move(found);
        return tables;
      }
      if (next.isSymbol(",") || next.is("JOIN")) break;
      if (next.isSymbol("(")) i = skipParentheses(i) - 1;
    }
    ++i;
  }
}

void Translator::emitMethodCall(std::string& out, size_t subjectStart) {
  take();  // ..
  const Token& at = peek();
  std::string method = takeName("method");
  std::string subjectType = typeAtEndPos_ == out.size() ? typeAtEnd_ : "";
  std::string subject = out.substr(subjectStart);
  out.erase(subjectStart);
  bool call = peek().isSymbol("(");
  std::vector<std::string> hints = call ? argumentHints() : std::vector<std::string>();
  size_t arity = hints.size();
  RoutineMatch match;
  if (call && findRoutine(session_.currentSchema, false, method, 'M', hints, match, subjectType)) {
    out += std::string(" ") + kRoutineFunction;
    ++routineCalls_;
    pendingCallType_ = match.resultType;
    nameStart_ = subjectStart;
    nameEnd_ = out.size();
    callPrefix_ = " " + quoteLiteral(match.schema) + ", " + quoteLiteral(match.specific) + "," + subject +
                  (arity ? "," : "");
    return;
  }
  // Attribute observers: the value is its one attribute's document.
  bool attribute = method == "XMLDATA" ||
                   !catalog_.rows("SELECT 1 FROM main.\"SYSORX.ATTRIBUTES\" WHERE ATTR_NAME = ?", {method}).empty();
  if (!attribute || arity != 0) fail("42884", "No method \"" + at.raw + "\" with " + std::to_string(arity) + " arguments exists");
  if (call) {
    expectSymbol("(");
    expectSymbol(")");
  }
  out += subject;
  primaryStart_ = subjectStart;
  primaryEnd_ = out.size();
  knownTypeAtEnd(subjectType, out);  // the observer gives the value itself
}

void Translator::translateCall() {
  take();
  QualifiedName name = takeQualifiedName();
  auto call = std::make_shared<CallStatement>();
  if (acceptSymbol("(") && !acceptSymbol(")")) {
    do {
      CallArgument argument;
      const Token& t = peek();
      if (t.kind == TokenKind::Parameter) {
        take();
        argument.kind = CallArgument::Marker;
        argument.marker = result_.parameterCount++;
      } else if (t.is("NULL")) {
        take();
        argument.kind = CallArgument::Null;
      } else if (t.kind == TokenKind::String) {
        argument.kind = CallArgument::Text;
        argument.text = take().text;
      } else if (t.kind == TokenKind::Hex) {  // bytes: a call id, for example
        argument.kind = CallArgument::Bytes;
        const std::string digits = take().text;
        for (size_t i = 0; i + 1 < digits.size(); i += 2)
          argument.text += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
      } else if (t.kind == TokenKind::Number || ((t.isSymbol("-") || t.isSymbol("+")) && peek(1).kind == TokenKind::Number)) {
        argument.kind = CallArgument::Number;
        if (t.kind != TokenKind::Number) argument.text = take().text == "-" ? "-" : "";
        if (peek().text.find_first_of("KkMmGg") != std::string::npos) unexpected(peek());
        argument.text += take().text;
      } else {
        unexpected(t);
      }
      call->arguments.push_back(argument);
    } while (acceptSymbol(","));
    expectSymbol(")");
  }
  expectEnd();
  RoutineMatch match;
  std::vector<std::string> hints;
  for (const CallArgument& a : call->arguments)
    hints.push_back(a.kind == CallArgument::Number ? kNumberClass
                    : a.kind == CallArgument::Text ? kTextClass
                    : a.kind == CallArgument::Bytes ? kBinaryClass
                                                    : "");
  if (!findRoutine(name.schema, name.qualified, name.name, 'P', hints, match)) {
    fail("42884", "No procedure \"" + name.schema + "." + name.name + "\" with " +
                      std::to_string(call->arguments.size()) + " arguments exists");
  }
  call->schema = match.schema;
  call->specific = match.specific;
  result_.call = call;
  noOperation();
}

}  // namespace orx
