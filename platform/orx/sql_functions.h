// The ORX scalar functions on an SQLite connection (DAYS, MIDNIGHT_SECONDS, HOUR, ...), registered under
// "ORX_"-prefixed names so SQLite's own functions of the same name (e.g. char) stay untouched; the
// dialect maps the ORX names onto them. Datetime values are ORX texts "YYYY-MM-DD-HH.MM.SS.FFFFFF".
#pragma once

#include "platform/orx/decimal_arithmetic.h"

#include <sqlite3.h>

#include <memory>
#include <ctime>
#include <string>

namespace orx {

//! A date, a time of day, or both, as parsed from an ORX or ISO datetime text.
struct DateTimeValue {
  int year = 0, month = 0, day = 0;        //!< the date part (valid when hasDate)
  int hour = 0, minute = 0, second = 0;    //!< the time part (valid when hasTime)
  long nanos = 0;                          //!< fraction of the second
  bool hasDate = false;                    //!< a date was given
  bool hasTime = false;                    //!< a time of day was given
};

//! Parses "YYYY-MM-DD[-| |T]HH.MM.SS[.ffffff]", a date alone or a time alone ('.' or ':' separators).
bool parseDateTime(const std::string& text, DateTimeValue& value);
//! ORX DAYS: 1 for 0001-01-01, counted in the proleptic Gregorian calendar.
long long daysSinceEpoch(int year, int month, int day);
//! The name under which the connection knows the ORX function orxName, or null when there is none.
const char* sqliteFunctionName(const std::string& orxName);
//! A program of ORX_INTEGER_ARITHMETIC (see there), read once for the rows of a statement.
struct ArithmeticProgram;
struct ProgramDeleter {
  void operator()(ArithmeticProgram* program) const noexcept;
};
using ArithmeticProgramPtr = std::unique_ptr<ArithmeticProgram, ProgramDeleter>;
//! The program text (length bytes) over values values; null when it is malformed.
ArithmeticProgramPtr readArithmeticProgram(const char* program, int length, int values);
//! The exact value program gives for its values (program's own count of them): out, or null for NULL.
//! Null on success, else the message of the failure ("22003: ..." beyond a result's precision). A
//! program runs on one thread at a time.
const char* exactProgramValue(ArithmeticProgram& program, sqlite3_value** values, ScaledDecimal& out, bool& null);
//! True when the bytes are UTF-8: no stray continuation byte, no overlong form, no surrogate, nothing
//! beyond U+10FFFF.
bool isUtf8(const char* text, size_t bytes);
//! A text assigned to a character or graphic column of at most limit bytes (characters when graphic;
//! 0: no limit): null with the bytes the column keeps of it in kept, or "22021" when it is no UTF-8. A
//! text longer than the column only by trailing blanks keeps the column's length (the blanks beyond it
//! are cut); any other text keeps all its bytes, and the column refuses one too long.
const char* assignedText(const char* text, size_t bytes, long long limit, bool graphic, size_t& kept);
//! Registers every ORX scalar function on db.
int registerFunctions(sqlite3* db);
//! The clock CURRENT DATE, TIME and TIMESTAMP read: the system's real-time clock unless one is set (a
//! test's); null sets the system's back. Each statement execution reads it once.
using RealtimeClock = timespec (*)();
void setRealtimeClock(RealtimeClock clock);
//! Today's local date by that clock, read at the call.
void currentLocalDate(int& year, int& month, int& day);

}  // namespace orx
