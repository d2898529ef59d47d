// Dates, times and timestamps of the embedded ORX. A value of a DATE, TIME or TIMESTAMP column is kept
// in one stored form, whatever spelling it was written in: DATE "yyyy-mm-dd", TIME "hh.mm.ss",
// TIMESTAMP "yyyy-mm-dd-hh.mm.ss.ffffff". Texts in these forms of one type have the same length and
// compare, sort and group as the values they stand for. ORX_DATETIME(value, kind) converts on every
// write (INSERT, UPDATE, CAST, parameters); the ORX_DATETIME collation of such columns compares a
// text of any accepted spelling with them as a value of the column's type.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <string>

namespace orx {

//! The letter of a datetime type: 'D' DATE, 'T' TIME, 'S' TIMESTAMP; 0 for any other built-in type name.
char temporalTypeCode(const std::string& builtinName);

//! Reads text (blanks around it allowed) as a value of the datetime type named by kind and gives its
//! stored form. Accepted: a date "yyyy-mm-dd"; a time "hh.mm.ss" or "hh:mm:ss"; a timestamp, which is
//! a date, then '-', a blank or 'T', then a time, then optionally '.' and up to 12 fraction digits
//! (microseconds are kept, further digits cut off). A TIMESTAMP takes a date alone (midnight); a DATE
//! takes a timestamp's date, a TIME a timestamp's time. The hour 24 is taken only as 24.00.00; in a
//! timestamp it is the next day's midnight, whose date and time of day a DATE and a TIME take.
//! Returns null on success, else the SQLSTATE: "22007" for a text that is no such spelling, "22008"
//! for fields out of range (the 30th of February, minute 60).
const char* readTemporalText(char kind, const char* text, size_t length, std::string& stored);

//! The fields of a datetime text of any accepted spelling (a date, a time, or both).
struct TemporalFields {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  long micros = 0;
  bool hasDate = false, hasTime = false;
};
//! Reads text as a date, a time or a timestamp (one at 24.00.00 as the next day's midnight); null on
//! success, else "22007" or "22008".
const char* parseTemporal(const char* text, size_t length, TemporalFields& fields);

//! The text of the error failure ("22007" or "22008" of readTemporalText) for a text shown as shown
//! (quoted, by shownTemporalText) read as the datetime type kind names; without the SQLSTATE.
std::string temporalFailureText(const char* failure, const std::string& shown, char kind);

//! A text as temporalFailureText shows it: quoted, cut after 64 bytes.
std::string shownTemporalText(const char* text, size_t length);

//! Sets the result of ctx to value in the stored form of the datetime type kind names (NULL stays
//! NULL), or to the statement error "22007: ..."/"22008: ..." when it is no such value (a number or
//! binary data is none: "A number (2024) is not a value of type TIMESTAMP").
void temporalResult(sqlite3_context* ctx, sqlite3_value* value, char kind);

//! Registers the ORX_DATETIME function and collation on db (and registerTemporalArithmetic's function).
int registerTemporalFunctions(sqlite3* db);

//! Registers ORX_DATETIME_ARITHMETIC(program, a, b) on db: a labeled or decimal duration added to or
//! subtracted from a DATE, TIME or TIMESTAMP, or the difference of two of one type as a decimal
//! duration. The program names a's kind, the operator and b's kind (see temporal_arithmetic.cpp).
int registerTemporalArithmetic(sqlite3* db);

}  // namespace orx
