// The two process-wide libraries of functions that computed fields of kind "function" call: one of
// functions with a real result (numeric fields) and one with a text result (categorical fields).
// Each is filled with its built-ins on its first lookup; the first filling also looks once for a
// user-function program, which is reported (message 2207) and never run.
#pragma once

#include <string>

#include "db/records/argument_types.h"

class VEKField;

//! The implementation of a computed function. Events: 0 open (set *width; allocate state), 1 record
//! read (write the value: a double for reals, a const char* to the function's own text buffer for
//! texts), 2 record rejected, 3 rewind, 4 close (free state; args are not read). 1 when the value
//! is present, 0 when missing.
using VEKComputedFunctionPtr = int (*)(VEKField** args, long count, long event, void* value,
                                       long* width, void** state);

//! Which library a declaration belongs to: the result type of its functions.
enum VEK_FunctionResult : int32_t { VEK_FR_TEXT = 0, VEK_FR_REAL = 1 };

class VEKComputedFunction {
public:
  //! Declares the function in the library of result. rc 0, or the code of message 2167 (no name),
  //! 2164 (negative count), 2165 (no type list) or 2166 (name already declared); a refused
  //! declaration is not in the library. types becomes owned (null entries are dropped).
  VEKComputedFunction(short& rc, VEK_FunctionResult result, const char* name,
                      VEKComputedFunctionPtr function, VEKExtendedFieldTypes* types, long count,
                      long local, long reserved);
  VEKComputedFunction(const VEKComputedFunction&) = delete;
  VEKComputedFunction& operator=(const VEKComputedFunction&) = delete;
  //! Frees name and types; a declared function leaves its library (its name stays taken).
  ~VEKComputedFunction();

  //! The declaration of name in the library of result (its built-ins declared first), or null.
  static const VEKComputedFunction* get(VEK_FunctionResult result, const char* name);

  const char* getName() const { return ivName.c_str(); }
  VEKComputedFunctionPtr getFunction() const { return ivFunction; }
  const VEKExtendedFieldTypes* getArgumentTypes() const { return ivTypes; }
  //! Required number of arguments; 0 accepts any number.
  long getArgumentCount() const { return ivCount; }
  //! 1 when the value depends only on the current record.
  long isLocal() const { return ivLocal; }
  long getReserved() const { return ivReserved; }

private:
  std::string ivName;
  VEKExtendedFieldTypes* ivTypes = nullptr;
  long ivCount = 0;
  long ivLocal = 1;
  long ivReserved = 0;
  VEKComputedFunctionPtr ivFunction = nullptr;
  VEK_FunctionResult ivResult;
  bool ivDeclared = false;
};

//! Declares the real built-ins once, then looks for the user-function program.
void vekDeclareRealFunctions();
//! Declares the text built-ins once, then looks for the user-function program.
void vekDeclareTextFunctions();
//! Once per process: looks for "UserFunc.exe" in the directory VEK_BIN_DIR names (the working
//! directory when unset); 1 when there is none, else the code of vekLoadUserFunctionProgram. Later
//! calls return the first result.
short vekLoadUserFunctions();
//! Never runs the program (a program chosen through an environment variable that SQL callers can
//! set must not be executed): 2206 and -2 for a null path; else a trace line and message 2207
//! (path, arguments, "-1", "") and -2. No function is added.
short vekLoadUserFunctionProgram(const char* path, const char* arguments);
//! An exchange file for the user-function program: with a nonzero flag, a new empty temporary file
//! ("vek" prefix) registered for removal at normal process exit; *name (when name is not null)
//! receives its name (delete[]). Returns the registration's status (0), or -2 with the file
//! facility's error raised when no file could be made. A zero flag raises 2205 and returns -2.
short vekUserFunctionExchangeFile(int flag, char** name);

//! The built-in declarations of one library, in their order (defined with the built-ins).
void vekDeclareBuiltInRealFunctions();
void vekDeclareBuiltInTextFunctions();
