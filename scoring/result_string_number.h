// The number texts of result strings: a double as "%.16g" writes it in the C form, the same text to
// the character, made by integer arithmetic for the values scoring gives (normal doubles from 1e-17
// to about 1e34) and by the standard formatter for any other. A result string is written for every
// scored row, and the standard formatter at a fixed precision costs several times as much.
#pragma once

#include <cstddef>

//! Room a number text needs, its NUL included.
inline constexpr size_t kVEKResultRealTextRoom = 40;

//! Writes the "%.16g" text of v and its NUL into text (kVEKResultRealTextRoom bytes); its length.
size_t vekResultRealText(double v, char* text);
