// Texts written into the SQL statements of the rule build tests.
#pragma once

#include <string>

namespace assoc_sql_test {

//! text as an SQL literal.
inline std::string literal(const std::string& text) {
  std::string out = "'";
  for (char c : text)
    out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

} // namespace assoc_sql_test
