// Hand-written tokenizer of the ORX dialect: one pass over the text, no allocation beyond the tokens.
#include "platform/orx/dialect_lexer.h"

#include <algorithm>
#include <cctype>
#include <cstring>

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

}  // namespace orx
