// SQL errors and the out-of-memory guard of the scoring functions: every failure leaves an SQLSTATE
// and a message text (at most 69 characters and a NUL) in the call's output arguments.
#pragma once

#include <cstdint>

#include "common/dm_base.h"
#include "common/dm_error.h"
#include "common/locale.h"
#include "platform/orx/sqludf.h"

class VEKContextObject;

//! The database's composite code page, else its single-byte one; 0 for null.
int vekCCSIDFromDBINFO(const sqludf_dbinfo* dbinfo);

//! Copies the object's SQLSTATE and the first 69 characters of its message to the targets.
void vekReportSQLError(const VEKDMBase& status, char* sqlstate, char* message);
void vekReportSQLError(const VEKDMError& status, char* sqlstate, char* message);
//! Raises number through a temporary status object and reports it to the targets: severity.
short vekGenerateSQLError(short severity, long number, char* sqlstate, char* message, int codePage,
                          const char* routineName, VEKLocale* locale, const char* text1 = nullptr,
                          const char* text2 = nullptr);
//! Reports a call that ran out of memory to the targets: SQLSTATE 38M01 and message 8920, copied as
//! they stand. Nothing is allocated or formatted: memory has run out, and the Unicode library's formats
//! and caches that making a message takes cannot be relied on then.
void vekReportOutOfMemory(char* sqlstate, char* message) noexcept;
//! Raises number on status and reports it to the targets: severity.
short vekGenerateSQLError(VEKDMBase& status, short severity, long number, char* sqlstate, char* message,
                          const char* text1 = nullptr, const char* text2 = nullptr);
//! Raises number on the context's status object and reports it to the context's targets.
void vekGenerateSqlVekException(VEKContextObject* context, long number, short severity, const char* text1 = nullptr,
                                const char* text2 = nullptr, const char* text3 = nullptr);
//! Merges a kernel's status with what it raised on the message facility and reports it (a warning
//! only once per statement when once is 1): the merged status.
short vekGenerateKernelMessage(VEKContextObject* context, short kernelStatus, int once);

//! Clears the context's status object and the thread's last message when they hold one, so that a call
//! reports what it raised itself and never a message of an earlier row or of another statement.
void vekResetCallErrors(VEKContextObject* context);

//! Replaces text and length by the row document without its row tags, when it has content.
void vekRemoveRowTag(char*& text, long& length);
