// The conversion primitives under VEKString: one ICU call per text between code-page bytes and
// UTF-16 units, with optional byte swapping for big-endian UTF-16, plus opening and closing of
// converters. No conversion callbacks are installed: unmappable or invalid input is substituted.
#pragma once

#include <cstddef>

#include <unicode/ucnv.h>

//! Converts sourceLength bytes to UTF-16 at target (room in bytes) as the end of the input; advances
//! source and target, updates the counts; swap = 1 writes big-endian units. 0, or -1 on an ICU error.
int vekConvertToUCS2(UConverter* converter, const char*& source, unsigned& sourceLength, char*& target,
                     unsigned& targetRoom, int swap);
//! Converts sourceLength bytes of UTF-16 units to code-page bytes; swap = 1 first turns big-endian
//! source units into the machine's order in place. 0, or -1 on an ICU error.
int vekConvertFromUCS2(UConverter* converter, char*& source, unsigned& sourceLength, char*& target,
                       unsigned& targetRoom, int swap);
//! Swaps the two bytes of every 2-byte unit among the first n bytes, in place.
void vekSwapBytes(char* buffer, unsigned n);
//! ICU's default converter (opened without a name); null when ICU cannot open it.
UConverter* vekOpenDefaultConverter();
//! c itself when not null, else a newly opened UTF-8 (then US-ASCII) converter; null only when ICU
//! can open none of them. Keeps a failed default converter out of the per-thread registry.
UConverter* vekUsableConverter(UConverter* c);
//! Closes c (null is allowed) and returns 0.
int vekCloseConverter(UConverter* c);
//! Where a text of size bytes is cut to at most limit bytes. For UTF-8 text (utf8) the cut never ends
//! inside a character: the bytes of a character that would not all fit go with it.
size_t vekCutEnd(const char* text, size_t size, size_t limit, bool utf8);
