// The language context that every PMML and result reader receives: the converter through which the
// text of a document becomes system strings, whether the bytes to parse are UTF-16BE, and an encoding
// name that, when not empty, overrides what the parser would detect. It holds no locale.
#pragma once

#include <unicode/ucnv.h>

#include "common/string.h"

//! Converter, UTF-16BE flag and encoding override of one document read; copied by value.
struct VEKLangContext {
  //! Converter between the system strings and UTF-16 (not owned; null: the thread's default).
  UConverter* converter = nullptr;
  //! Nonzero when the buffer to parse is UTF-16BE text, whatever its declaration says.
  int isUTF16BE = 0;
  //! When not empty (and isUTF16BE is 0): the encoding in which the buffer is read.
  VEKString encodingName;
};
