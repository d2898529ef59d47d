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

//! The text a DOUBLE is shown as in SQL (a cast to a character type, a concatenation, a character
//! column, a fetch as characters): the form shortestRealText chooses, with the shortest digits that read
//! back as the same double also from 2^53 up, where its plain form writes every binary digit of the whole
//! number: 129156382702605020 for 1.2915638270260502e17 (129156382702605024 in shortestRealText), as
//! a DECIMAL takes the double. Its length.
size_t shownRealText(double real, char (&text)[kShortestRealSize]);
//! The same for a single (a REAL): the shortest digits that read back as the same single, from 2^24
//! up too (123456790 for the single 123456792).
size_t shownSingleText(float single, char (&text)[kShortestRealSize]);

} // namespace orx
