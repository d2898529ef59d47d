// Number texts of the result writers in the C form ('.' as decimal point, no digit grouping) whatever
// locale the target stream, the thread or the process has: a stream's own formatting (its flags and
// precision) applied in the classic locale.
#pragma once

#include <ios>
#include <locale>
#include <sstream>
#include <string>

//! The text that a stream with like's flags and precision writes for value, in the C form.
template <class T>
std::string vekCFormText(const std::ios_base& like, T value) {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text.flags(like.flags());
  text.precision(like.precision());
  text << value;
  return text.str();
}
