// Diagnostics of the process's environment for administrators: a report of the settings, a write
// test in the temporary directory and the environment listing, written to a stream. No command
// interpreter is ever run, and values of variables whose names suggest a secret are masked.
// Also the process-wide assertion hook.
#pragma once

#include <ostream>

//! The function that reports a failed internal assertion: expression text, file name, line number.
using VEKAssertionCallback = void (*)(const char* expression, const char* file, int line);

//! Writes the environment report: errno, the system's variables, a temporary-file write test, the
//! permissions of VEK_BIN_DIR and all environment variables (secrets masked).
void vekEnvCheck(std::ostream& out);
//! Writes every environment variable as "name=value" (secret values masked), then "EOF".
void vekEnvListEnvironment(std::ostream& out);
//! Writes count "X" characters to the file at path and removes it: 0, or -1 with a line on the error.
int vekEnvTryWrite(const char* path, long count, std::ostream& out);
//! Writes "name = 'value'" (a secret value masked) or "name = NULL" for an unset variable.
void vekEnvPrint(const char* name, std::ostream& out);
//! Writes "label errno=n text" when errno is set, then clears errno.
void vekEnvReportErrno(const char* label, std::ostream& out);

//! Installs the process-wide assertion callback (null for none) and returns the previous one.
VEKAssertionCallback vekSetAssertionCallback(VEKAssertionCallback callback);
//! Flushes the C library's and the stream library's standard output and error.
void vekFlushStandardStreams();
