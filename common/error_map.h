// The rule that turns a message number and its severity into the external code a routine hands
// back: an SQLSTATE for stored procedures and SQL functions, the number in five digits for the
// console programs and model conversion. Numbers of the mining kernels map to their own SQLSTATE.
#pragma once

#include "common/call_type.h"

class VEKString;

class VEKErrorMap {
public:
  //! Stores the five-character external code of a message in code: 0, or -2 for a negative
  //! number (code is then left unchanged).
  static short getExternalError(VEKCallType callType, long number, short severity, VEKString& code);

  //! Inclusive message-number bounds of each mining kernel; numbers inside count as kernel errors.
  static const long error_code_cluster[2];
  static const long error_code_rbf[2];
  static const long error_code_neural[2];
  static const long error_code_assoc[2];
  static const long error_code_treeclass[2];

  //! True when number lies within the bounds of one of the mining kernels.
  static bool isKernelError(long number);
};
