// The two forms of the export, text attribute and data specification entries the libraries export: each entry in the locator
// form (the model as a locator) and the value form (its name with F), over the generic bodies.
#pragma once

#include <cstdint>

#include "platform/orx/sqludf.h"
#include "scoring/model_io.h"

// Provides macros that each expand into a pair of exported C functions, one taking the model as a
// locator and one, with F added to the name, taking it by value. Including the header defines no
// function; a source file gets them by using a macro at namespace scope. Every pair forwards to
// one generic body and differs in the flag given with each pointer, which must match the pointer's
// type. VEK_ENTRY gives unmangled, visible names, and a second definition of it elsewhere must
// have the same text.
#define VEK_ENTRY extern "C" __attribute__((visibility("default")))

// Model and result switch form together. The name the database passes is deliberately unused, and
// the cast to void keeps the compiler quiet about it; messages get the fixed routine name from the
// macro argument.
#define VEK_EXPORT_ENTRY(entry, routine)                                                                         \
  VEK_ENTRY void entry(sqludf_locator* model, sqludf_locator* result, short* modelInd, short* resultInd,         \
                       char* sqlstate, char* passed, char*, char* message, sqludf_dbinfo* dbinfo) {               \
    (void)passed;                                                                                                \
    vekModelGenericExport(VEKLobArg{true, model}, VEKLobArg{true, result}, modelInd, resultInd, sqlstate, message, \
                          dbinfo, routine);                                                                      \
  }                                                                                                              \
  VEK_ENTRY void entry##F(sqludf_lob* model, sqludf_lob* result, short* modelInd, short* resultInd,              \
                          char* sqlstate, char* passed, char*, char* message, sqludf_dbinfo* dbinfo) {            \
    (void)passed;                                                                                                \
    vekModelGenericExport(VEKLobArg{false, model}, VEKLobArg{false, result}, modelInd, resultInd, sqlstate,       \
                          message, dbinfo, routine);                                                             \
  }

// Only the model has two forms, as the result is a character buffer in both. The attribute
// argument selects which text is read, so a new text attribute entry needs one line and no new
// body.
#define VEK_STRING_ENTRY(entry, attribute, routine)                                                              \
  VEK_ENTRY void entry(sqludf_locator* model, char* result, short* modelInd, short* resultInd, char* sqlstate,    \
                       char*, char*, char* message, sqludf_dbinfo* dbinfo) {                                      \
    vekModelGetString(VEKLobArg{true, model}, result, modelInd, resultInd, attribute, sqlstate, message, dbinfo,   \
                      routine, 0);                                                                               \
  }                                                                                                              \
  VEK_ENTRY void entry##F(sqludf_lob* model, char* result, short* modelInd, short* resultInd, char* sqlstate,     \
                          char*, char*, char* message, sqludf_dbinfo* dbinfo) {                                   \
    vekModelGetString(VEKLobArg{false, model}, result, modelInd, resultInd, attribute, sqlstate, message, dbinfo,  \
                      routine, 0);                                                                               \
  }


// Same body as the task entries, with false in place of true to ask for the other document. The
// result is a LOB value even in the locator form. The local indicator, set to -1 for null, fills a
// parameter of the body that this SQL layout does not supply.
#define VEK_DATA_SPEC_ENTRY(entry, routine)                                                                      \
  VEK_ENTRY void entry(sqludf_locator* model, sqludf_lob* result, short* modelInd, short* resultInd,             \
                       char* sqlstate, char*, char*, char* message, sqludf_dbinfo* dbinfo) {                      \
    short second = -1;                                                                                           \
    vekModelGetDocument(VEKLobArg{true, model}, result, modelInd, resultInd, &second, false, sqlstate, message,   \
                        dbinfo, routine);                                                                        \
  }                                                                                                              \
  VEK_ENTRY void entry##F(sqludf_lob* model, sqludf_lob* result, short* modelInd, short* resultInd,              \
                          char* sqlstate, char*, char*, char* message, sqludf_dbinfo* dbinfo) {                   \
    short second = -1;                                                                                           \
    vekModelGetDocument(VEKLobArg{false, model}, result, modelInd, resultInd, &second, false, sqlstate, message,  \
                        dbinfo, routine);                                                                        \
  }
