// Conversions between the values SQLite holds and the C types of bound buffers, in both directions.
// Writers never touch more than the buffer length the caller gave; character results are always
// terminated; numbers are read and written in the C convention whatever the process locale.
#pragma once

#include "platform/orx/cli_handles.h"

#include <string>

namespace orx {

//! How a value went into a C buffer.
enum class Outcome {
  Ok,           //!< complete
  Truncated,    //!< character or binary data cut to the buffer (01004)
  FractionCut,  //!< a number's fraction or a timestamp's time cut off, the rest written (01S07)
  OutOfRange,   //!< number does not fit the C type (22003)
  Refused,      //!< refused before any conversion, its diagnostic already given (no null indicator, 07006)
  NotANumber,   //!< text or binary data is not a number, whatever the numeric C type (22018)
  BadDatetime,  //!< text is not a timestamp (22007)
  Unsupported   //!< C type not handled (HYC00)
};

//! SQLSTATE of a failed outcome.
const char* outcomeSqlstate(Outcome outcome);
//! Bytes one element of a fixed-size C type takes; 0 for character and binary types.
size_t fixedSize(SQLSMALLINT cType);
//! True for C types this interface converts in both directions (result columns and markers): character
//! and binary data, integers of every width and sign, the bit, float and double, the numeric structure
//! and the date, time and timestamp structures under both their codes.
bool knownCType(SQLSMALLINT cType);
//! True for C types a marker takes: the same as knownCType.
bool knownParameterCType(SQLSMALLINT cType);
//! The C type SQL_C_DEFAULT stands for beside a value of sqlType: an integer's, float's or double's of
//! its width, a date's, time's or timestamp's structure, binary data for a binary string, character data
//! for every other type (a DECIMAL, character and graphic strings).
SQLSMALLINT defaultCType(SQLSMALLINT sqlType);
//! Precision and scale a numeric structure is written with: a DECIMAL column's or marker's. With no
//! precision the structure takes the value's own digits and scale.
struct NumericShape {
  int precision = 0;
  int scale = 0;
};
//! The value as character data (numbers in the C convention, binary as upper-case hex).
std::string valueText(const Value& value);
//! Writes value into buffer as cType from byte offset on (character and binary data in pieces);
//! *indicator receives -1 for null, else the bytes from offset on (fixed size for fixed types).
//! offset advances by the bytes written. A numeric structure takes the precision and scale of shape.
//! A time as a timestamp structure has the date the CURRENT DATE register's clock reads at the call.
Outcome writeValue(const Value& value, SQLSMALLINT cType, void* buffer, SQLINTEGER bufferLength,
                   SQLINTEGER* indicator, size_t& offset, NumericShape shape = {});
//! Parses an ORX timestamp text ("YYYY-MM-DD-HH.MM.SS.FFFFFF", also with ' ' and ':' or a date alone).
bool parseTimestamp(const std::string& text, TIMESTAMP_STRUCT& out);
//! Parses a number text in the C convention (leading and trailing blanks allowed).
bool parseReal(const std::string& text, double& out);
//! Parses an integer text; false when it is not an integer.
bool parseInteger(const std::string& text, int64_t& out);

} // namespace orx
