// The mark of an SQL entry point of the settings library: a C symbol that the library exports.
#pragma once

#define VEK_ENTRY extern "C" __attribute__((visibility("default")))

//! The arguments every entry ends with: SQLSTATE, routine name, specific name, message text and the
//! database information.
#define VEK_TAIL char *sqlstate, char *routine, char *, char *message, sqludf_dbinfo *dbinfo
