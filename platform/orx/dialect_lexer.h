// Tokens of an ORX statement. Regular identifiers are folded to upper case, delimited identifiers and
// string literals carry their unescaped contents, hex literals their digits; the lexer never fails
// silently: an unknown character or an unterminated literal is reported with its offset.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace orx {

//! Kinds of tokens of the dialect.
//! Internal tokens are never lexed: the translator inserts them, and writes their text as it stands.
enum class TokenKind { Word, Delimited, String, Hex, Number, Parameter, Symbol, End, Internal };

//! One token with its folded or unescaped text.
struct Token {
  TokenKind kind = TokenKind::End;  //!< what the token is
  std::string text;                 //!< upper-cased word, unescaped name/literal, hex digits, symbol
  size_t offset = 0;                //!< byte offset in the statement text
  std::string raw;                  //!< the token as written (for messages)
  //! A parameter marker beside a character string (compared or concatenated with one): a double
  //! bound to it is the text it is shown as, not SQLite's 15 digits.
  bool besideText = false;
  //! A parameter marker typed as a string of the longest its type allows: 'C' a VARCHAR(32672), 'G' a
  //! VARGRAPHIC(16336); 0 for any other.
  char longestString = 0;
  //! A parameter marker read as a date, a time or a timestamp: a value bound to it as binary is refused
  //! (07006), as binary data for a numeric marker is.
  bool datetimeMarker = false;
  //! Added where a function form is written as the form it stands for (the brackets around an
  //! operand): left out of the text a message shows.
  bool unseen = false;
  //! The precision a DECIMAL(x) or DEC(x) written without one is given: that of its argument's type,
  //! which the typing of the statement writes here once it is told (15 until then).
  bool argumentPrecision = false;
  //! An Internal text that opens (1) or closes (-1) a query as a bracket does: the query written around
  //! VALUES rows or for a derived table's column names.
  int bracket = 0;
  //! True for a regular word equal to keyword (which is upper case).
  bool is(const char* keyword) const { return kind == TokenKind::Word && text == keyword; }
  //! True for the symbol s.
  bool isSymbol(const char* s) const { return kind == TokenKind::Symbol && text == s; }
  //! True for a regular or delimited identifier.
  bool isName() const { return kind == TokenKind::Word || kind == TokenKind::Delimited; }
  //! True for a regular word, or a delimited identifier that is the same name ("ABS" is ABS): upper
  //! case letters, digits and underscores, a letter first.
  bool isRegularName() const {
    if (kind == TokenKind::Word) return true;
    if (kind != TokenKind::Delimited || text.empty() || text[0] < 'A' || text[0] > 'Z') return false;
    for (char c : text) {
      if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    return true;
  }
  //! True for the name of the dialect's function name (upper case) written as a regular word or quoted:
  //! "TRIM" is the same identifier as TRIM, "trim" another.
  bool isNamed(const char* name) const { return isRegularName() && text == name; }
};

//! Result of splitting a statement into tokens; the last token is always End.
struct TokenList {
  std::vector<Token> tokens;  //!< the tokens, End last
  bool ok = true;             //!< false: error holds the offending text
  std::string error;          //!< the offending token when !ok
};

//! Splits sql (length bytes) into tokens, skipping blanks and comments.
TokenList tokenize(const char* sql, size_t length);

//! The tokens with the dialect's spelled-out forms written as the forms the translator types: the infix
//! operator CONCAT as "||", the function CONCAT(a, b) as "(a || b)", and the cast functions BIGINT,
//! SMALLINT, REAL, BLOB, CLOB, DBCLOB, DECIMAL and DEC as CASTs to their types (DECIMAL(x) to DECIMAL(15,0), its precision
//! marked as an integer argument's digits (Token::argumentPrecision), DECIMAL(x, p) to DECIMAL(p,0)). Only where an expression stands: a type in a definition, a routine's signature and
//! a name the user gave (qualified, a column or correlation name) stay as written. A name delimited in
//! upper case is the same name ("BIGINT"(x) is BIGINT(x)). The tokens added are unseen in messages. A form of
//! another number of arguments stays as written too, and is no function the statement can call.
std::vector<Token> expandFunctionForms(std::vector<Token> tokens);

}  // namespace orx
