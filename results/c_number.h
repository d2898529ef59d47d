// Number texts of the result writers in the C form ('.' as decimal point, no digit grouping) whatever
// locale the target stream, the thread or the process has: a stream's own formatting (its flags and
// precision) applied in the classic locale, and the "%.15g" form of PMML values.
#pragma once

#include <charconv>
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

//! value as printf "%.15g" writes it in the C locale.
inline std::string vekReal15Text(double value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  return std::string(buffer, result.ptr);
}
