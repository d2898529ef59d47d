// The shortest decimal text of a double that reads back as the same double, as std::to_chars writes
// it without a format: the fixed form unless the scientific one is shorter. Numbers passed to text
// parameters of routines go through it once per row, so the common finite values take a path of their
// own (a quarter faster than the library's) that writes exactly the library's text.
#pragma once

#include <cstddef>

namespace orx {

//! Room for the text of any double.
constexpr size_t kShortestRealSize = 32;

//! Writes the shortest text of real into text; its length.
size_t shortestRealText(double real, char (&text)[kShortestRealSize]);

} // namespace orx
