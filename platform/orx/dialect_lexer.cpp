// Hand-written tokenizer of the ORX dialect: one pass over the text, no allocation beyond the tokens.
#include "platform/orx/dialect_lexer.h"

#include "platform/orx/stack_budget.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <initializer_list>

namespace orx {
namespace {

bool isIdentStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool isIdentPart(unsigned char c) {
  return std::isalnum(c) || c == '_' || c == '$' || c == '#' || c == '@' || c >= 0x80;
}

class Lexer {
 public:
  Lexer(const char* sql, size_t length) : s_(sql), n_(length) {}

  TokenList run() {
    TokenList out;
    while (out.ok) {
      size_t comment = 0;
      if (!skipBlanksAndComments(comment)) {
        out.ok = false;  // an unterminated comment would silently swallow the rest of the statement
        out.error = std::string(s_ + comment, std::min<size_t>(n_ - comment, 20));
        break;
      }
      if (i_ >= n_) break;
      Token t;
      t.offset = i_;
      if (!next(t)) {
        out.ok = false;
        out.error = std::string(s_ + t.offset, std::min<size_t>(n_ - t.offset, 20));
        break;
      }
      t.raw.assign(s_ + t.offset, i_ - t.offset);
      out.tokens.push_back(std::move(t));
    }
    Token end;
    end.offset = n_;
    out.tokens.push_back(end);
    return out;
  }

 private:
  // Skips blanks and comments; false at a comment without its closing "*/" (comment = its offset).
  bool skipBlanksAndComments(size_t& comment) {
    while (i_ < n_) {
      unsigned char c = s_[i_];
      if (std::isspace(c)) {
        ++i_;
      } else if (c == '-' && i_ + 1 < n_ && s_[i_ + 1] == '-') {
        while (i_ < n_ && s_[i_] != '\n') ++i_;
      } else if (c == '/' && i_ + 1 < n_ && s_[i_ + 1] == '*') {
        size_t close = i_ + 2;
        while (close + 1 < n_ && !(s_[close] == '*' && s_[close + 1] == '/')) ++close;
        if (close + 1 >= n_) {
          comment = i_;
          return false;
        }
        i_ = close + 2;
      } else {
        return true;
      }
    }
    return true;
  }

  // Reads a literal closed by quote, where a doubled quote stands for one.
  bool quoted(char quote, std::string& text) {
    ++i_;
    while (i_ < n_) {
      if (s_[i_] == quote) {
        if (i_ + 1 < n_ && s_[i_ + 1] == quote) {
          text += quote;
          i_ += 2;
          continue;
        }
        ++i_;
        return true;
      }
      text += s_[i_++];
    }
    return false;
  }

  bool next(Token& t) {
    unsigned char c = s_[i_];
    if ((c == 'x' || c == 'X') && i_ + 1 < n_ && s_[i_ + 1] == '\'') {
      t.kind = TokenKind::Hex;
      ++i_;
      if (!quoted('\'', t.text) || t.text.size() % 2 != 0) return false;
      for (char& h : t.text) {
        if (!std::isxdigit(static_cast<unsigned char>(h))) return false;
        h = static_cast<char>(std::toupper(static_cast<unsigned char>(h)));
      }
      return true;
    }
    if (isIdentStart(c)) {
      t.kind = TokenKind::Word;
      while (i_ < n_ && isIdentPart(s_[i_])) {
        t.text += static_cast<char>(std::toupper(static_cast<unsigned char>(s_[i_])));
        ++i_;
      }
      return true;
    }
    if (c == '"') {
      t.kind = TokenKind::Delimited;
      return quoted('"', t.text) && !t.text.empty();
    }
    if (c == '\'') {
      t.kind = TokenKind::String;
      return quoted('\'', t.text);
    }
    if (std::isdigit(c) || (c == '.' && i_ + 1 < n_ && std::isdigit(static_cast<unsigned char>(s_[i_ + 1])))) {
      return number(t);
    }
    if (c == '?') {
      t.kind = TokenKind::Parameter;
      t.text = "?";
      ++i_;
      return true;
    }
    return symbol(t);
  }

  bool number(Token& t) {
    t.kind = TokenKind::Number;
    size_t start = i_;
    while (i_ < n_ && std::isdigit(static_cast<unsigned char>(s_[i_]))) ++i_;
    if (i_ < n_ && s_[i_] == '.' && !(i_ + 1 < n_ && s_[i_ + 1] == '.')) {
      ++i_;
      while (i_ < n_ && std::isdigit(static_cast<unsigned char>(s_[i_]))) ++i_;
    }
    if (i_ < n_ && (s_[i_] == 'e' || s_[i_] == 'E')) {
      size_t e = i_ + 1;
      if (e < n_ && (s_[e] == '+' || s_[e] == '-')) ++e;
      if (e >= n_ || !std::isdigit(static_cast<unsigned char>(s_[e]))) return false;
      i_ = e;
      while (i_ < n_ && std::isdigit(static_cast<unsigned char>(s_[i_]))) ++i_;
    }
    // Large-object lengths carry a unit letter: 1M, 32K, 2G.
    if (i_ < n_ && s_[i_] != 0 && std::strchr("KkMmGg", s_[i_]) && !(i_ + 1 < n_ && isIdentPart(s_[i_ + 1]))) ++i_;
    if (i_ < n_ && isIdentStart(s_[i_])) return false;  // "12abc"
    t.text.assign(s_ + start, i_ - start);
    return true;
  }

  bool symbol(Token& t) {
    static const char* const twoChar[] = {"<>", "<=", ">=", "!=", "||", ".."};
    t.kind = TokenKind::Symbol;
    if (i_ + 1 < n_) {
      for (const char* two : twoChar) {
        if (s_[i_] == two[0] && s_[i_ + 1] == two[1]) {
          t.text = two;
          i_ += 2;
          return true;
        }
      }
    }
    static const std::string single = "(),.;*+-/=<>:";
    if (single.find(s_[i_]) == std::string::npos) return false;
    t.text = std::string(1, s_[i_++]);
    return true;
  }

  const char* s_;
  size_t n_;
  size_t i_ = 0;
};

}  // namespace

TokenList tokenize(const char* sql, size_t length) { return Lexer(sql, length).run(); }

namespace {

bool isWordAmong(const Token& t, std::initializer_list<const char*> words) {
  return t.kind == TokenKind::Word && std::any_of(words.begin(), words.end(), [&](const char* w) { return t.text == w; });
}

bool isSymbolAmong(const Token& t, std::initializer_list<const char*> symbols) {
  return t.kind == TokenKind::Symbol &&
         std::any_of(symbols.begin(), symbols.end(), [&](const char* s) { return t.text == s; });
}

// A function form's name: the word, or the same name delimited ("DECIMAL" is DECIMAL, "decimal" another).
bool isFormName(const Token& t, std::initializer_list<const char*> names) {
  return t.isRegularName() && std::any_of(names.begin(), names.end(), [&](const char* n) { return t.text == n; });
}

// Words after which an expression begins.
bool beginsExpression(const Token& t) {
  return isWordAmong(t, {"SELECT", "VALUES", "WHERE", "AND", "OR", "NOT", "THEN", "ELSE", "WHEN", "CASE", "HAVING",
                         "ON", "BY", "RETURN", "DISTINCT", "ALL", "BETWEEN", "LIKE", "ESCAPE", "CONCAT", "IF", "ELSEIF",
                         "WHILE", "UNTIL"}) ||
         isSymbolAmong(t, {"(", ",", "+", "-", "*", "/", "||", "=", "<>", "<", ">", "<=", ">=", "!="});
}

// Whether a function form may stand after before: where an expression begins, never after a name's
// qualifier ("S.DECIMAL(...)" is the user's own function) nor where a type is declared.
bool takesFunctionForm(const Token* before) { return before && beginsExpression(*before); }

// A constant, a marker or a delimited name: an operand on its own, whatever stands beside it.
bool isValueToken(const Token& t) {
  return t.kind == TokenKind::String || t.kind == TokenKind::Hex || t.kind == TokenKind::Number ||
         t.kind == TokenKind::Parameter || t.kind == TokenKind::Delimited;
}

// Whether t may end an operand, so that a CONCAT after it is the operator: a constant, a marker, a
// name or a closing parenthesis; no keyword after which a name is declared or an expression begins.
bool endsOperand(const Token& t) {
  if (isValueToken(t)) return true;
  switch (t.kind) {
    case TokenKind::Symbol: return t.text == ")";
    case TokenKind::Word:
      return !beginsExpression(t) &&
             !isWordAmong(t, {"TABLE",  "VIEW",  "INDEX",  "FUNCTION", "PROCEDURE", "METHOD", "TYPE",   "SCHEMA",
                              "TRIGGER", "ALIAS", "SEQUENCE", "COLUMN", "SPECIFIC",  "CALL",   "CREATE", "ALTER",
                              "DROP",   "ADD",   "COMMENT", "GRANT",   "REVOKE",    "DECLARE", "RENAME", "INTO",
                              "FROM",   "JOIN",  "UPDATE", "DELETE",   "INSERT",    "AS",     "ON",     "IS",
                              "OF",     "TO",    "SET",    "AT",       "WITH",      "IN",     "EXISTS"});
    default: return false;
  }
}

// Whether t may begin the operand after an infix CONCAT: no keyword of a clause that may follow a name.
bool beginsOperand(const Token& t) {
  if (isValueToken(t)) return true;
  switch (t.kind) {
    case TokenKind::Symbol: return t.text == "(" || t.text == "+" || t.text == "-";
    case TokenKind::Word:
      return !isWordAmong(t, {"FROM",  "WHERE",  "GROUP", "ORDER",    "HAVING", "UNION",  "EXCEPT", "INTERSECT",
                              "JOIN",  "INNER",  "LEFT",  "RIGHT",    "FULL",   "CROSS",  "ON",     "AS",
                              "FETCH", "FOR",    "WITH",  "AND",      "OR",     "INTO",   "SET",    "THEN",
                              "ELSE",  "END",    "WHEN",  "IS",       "IN",     "NOT",    "LIKE",   "BETWEEN",
                              "ASC",   "DESC",   "OPTIMIZE", "LIMIT", "OFFSET", "USING",  "ESCAPE",
                              "AT",    "DO"});
    default: return false;
  }
}

Token made(TokenKind kind, const std::string& text, const Token& at) {
  Token t;
  t.kind = kind;
  t.text = text;
  t.raw = at.raw;
  t.offset = at.offset;
  return t;
}

class FormExpander {
 public:
  explicit FormExpander(const std::vector<Token>& in) : in_(in), match_(in.size(), in.size()) {
    std::vector<size_t> open;
    for (size_t i = 0; i < in_.size(); ++i) {
      if (in_[i].isSymbol("(")) open.push_back(i);
      if (in_[i].isSymbol(")") && !open.empty()) {
        match_[open.back()] = i;
        open.pop_back();
      }
    }
  }

  std::vector<Token> run() {
    std::vector<Token> out;
    expand(0, in_.size(), nullptr, out);
    return out;
  }

 private:
  // The index of the ")" closing the "(" at open, or end when it is not closed before end.
  size_t closing(size_t open, size_t end) const { return std::min(match_[open], end); }

  // The arguments (begin, end) between the "(" at open and the ")" at close.
  std::vector<std::pair<size_t, size_t>> arguments(size_t open, size_t close) const {
    std::vector<std::pair<size_t, size_t>> args;
    size_t begin = open + 1;
    for (size_t i = open + 1; i < close; ++i) {
      if (in_[i].isSymbol("(")) {
        i = closing(i, close);  // an argument's own brackets, stepped over whole
      } else if (in_[i].isSymbol(",")) {
        args.emplace_back(begin, i);
        begin = i + 1;
      }
    }
    if (begin < close || !args.empty()) args.emplace_back(begin, close);
    return args;
  }

  // The tokens [begin, end) expanded, in parentheses unless they are one token.
  void operand(size_t begin, size_t end, std::vector<Token>& out) {
    const bool wrap = end - begin != 1;
    if (wrap) {
      out.push_back(made(TokenKind::Symbol, "(", in_[begin]));
      out.back().unseen = true;
    }
    expand(begin, end, &in_[begin - 1], out);
    if (wrap) {
      out.push_back(made(TokenKind::Symbol, ")", in_[end]));
      out.back().unseen = true;
    }
  }

  void expand(size_t begin, size_t end, const Token* before, std::vector<Token>& out) {
    bool afterOperator = false;  // the token before was a CONCAT written as "||"
    for (size_t i = begin; i < end; ++i) {
      const Token& t = in_[i];
      const Token* prior = i > begin ? &in_[i - 1] : before;
      const bool call = i + 1 < end && in_[i + 1].isSymbol("(");
      // A CONCAT that is no operator is a name (T.CONCAT, a column CONCAT), after which an operator comes.
      const bool priorName = prior && prior->is("CONCAT") && !afterOperator;
      afterOperator = false;
      // A routine's signature is a list of types, as written.
      if (isWordAmong(t, {"FUNCTION", "PROCEDURE", "METHOD", "SOURCE"})) {
        size_t j = i + 1;
        while (j + 2 < end && in_[j].isName() && in_[j + 1].isSymbol(".")) j += 2;
        if (j + 1 < end && in_[j].isName() && in_[j + 1].isSymbol("(")) {
          const size_t close = closing(j + 1, end);
          const size_t last = close < end ? close : end - 1;
          out.insert(out.end(), in_.begin() + static_cast<long>(i), in_.begin() + static_cast<long>(last) + 1);
          i = last;
          continue;
        }
      }
      if (t.is("CONCAT") && prior && (priorName || endsOperand(*prior)) && i + 1 < end && beginsOperand(in_[i + 1])) {
        out.push_back(made(TokenKind::Symbol, "||", t));
        afterOperator = true;
        continue;
      }
      if (call && !priorName && takesFunctionForm(prior) && expandCall(i, end, out)) {
        i = closing(i + 1, end);
        continue;
      }
      out.push_back(t);
    }
  }

  // The function form at at (its name, then "("), when it is one: false leaves it as written.
  bool expandCall(size_t at, size_t end, std::vector<Token>& out) {
    if (depth_ >= kDeepest) return false;
    StackBudget::check();
    ++depth_;
    const bool expanded = expandForm(at, end, out);
    --depth_;
    return expanded;
  }

  bool expandForm(size_t at, size_t end, std::vector<Token>& out) {
    const Token& name = in_[at];
    const bool concat = isFormName(name, {"CONCAT"});
    const bool decimal = isFormName(name, {"DECIMAL", "DEC"});
    if (!concat && !decimal && !isFormName(name, {"BIGINT", "SMALLINT", "REAL", "BLOB", "CLOB", "DBCLOB"})) return false;
    const size_t close = closing(at + 1, end);
    if (close == end) return false;
    const auto args = arguments(at + 1, close);
    if (args.empty() || std::any_of(args.begin(), args.end(), [](const auto& a) { return a.first == a.second; })) {
      return false;
    }
    if (concat) {
      if (args.size() != 2) return false;
      // A message shows the call as written: "CONCAT (" for its "(", its comma for the "||".
      out.push_back(made(TokenKind::Symbol, "(", name));
      out.back().raw = name.raw + " " + in_[at + 1].raw;
      operand(args[0].first, args[0].second, out);
      out.push_back(made(TokenKind::Symbol, "||", in_[args[1].first - 1]));
      operand(args[1].first, args[1].second, out);
      out.push_back(made(TokenKind::Symbol, ")", in_[close]));
      return true;
    }
    if (args.size() != 1 && !(decimal && args.size() <= 3)) return false;
    // A message shows the call as written: the CAST as its name, the words and brackets added unseen,
    // the precision and scale after the commas they follow.
    out.push_back(made(TokenKind::Word, "CAST", name));
    out.push_back(in_[at + 1]);
    expand(args[0].first, args[0].second, &in_[at + 1], out);
    out.push_back(added(TokenKind::Word, "AS", in_[args[0].second]));
    if (args.size() > 1) out.back().unseen = false;  // where the first comma stands
    out.push_back(added(TokenKind::Word, decimal ? "DECIMAL" : name.text, name));
    if (decimal) {
      // DECIMAL(x) has the precision of an integer x's type, 15 for any other x, and the scale 0;
      // DECIMAL(x, p) is DECIMAL(p,0).
      const Token& at0 = in_[args[0].second];
      out.push_back(added(TokenKind::Symbol, "(", at0));
      if (args.size() == 1) {
        out.push_back(added(TokenKind::Number, "15", at0));
        out.back().argumentPrecision = true;
      } else {
        out.insert(out.end(), in_.begin() + static_cast<long>(args[1].first), in_.begin() + static_cast<long>(args[1].second));
      }
      if (args.size() == 3) {
        out.push_back(in_[args[2].first - 1]);
        out.insert(out.end(), in_.begin() + static_cast<long>(args[2].first), in_.begin() + static_cast<long>(args[2].second));
      } else {
        out.push_back(added(TokenKind::Symbol, ",", at0));
        out.push_back(added(TokenKind::Number, "0", at0));
      }
      out.push_back(added(TokenKind::Symbol, ")", in_[close]));
    }
    out.push_back(in_[close]);
    return true;
  }

  // A token the form adds that a message leaves out.
  static Token added(TokenKind kind, const std::string& text, const Token& at) {
    Token t = made(kind, text, at);
    t.unseen = true;
    return t;
  }

  // Forms nested deeper stay as written, and the statement is refused: the stack stays bounded.
  static constexpr int kDeepest = 500;
  const std::vector<Token>& in_;
  std::vector<size_t> match_;  // for each "(", the index of its ")" (the number of tokens when none)
  int depth_ = 0;
};

}  // namespace

std::vector<Token> expandFunctionForms(std::vector<Token> tokens) {
  const bool spelled = std::any_of(tokens.begin(), tokens.end(), [](const Token& t) {
    return isFormName(t, {"CONCAT", "DECIMAL", "DEC", "BIGINT", "SMALLINT", "REAL", "BLOB", "CLOB", "DBCLOB"});
  });
  if (!spelled) return tokens;
  return FormExpander(tokens).run();
}

}  // namespace orx
