// External codes of messages. A message without a number (0) is success only when it is not an
// error: an error reported under number 0 still gets the error SQLSTATE, so a failed call can never
// reach its caller as "00000".
#include "common/error_map.h"

#include "common/string.h"

#include <cstdio>

const long VEKErrorMap::error_code_cluster[2] = {3000, 3199};
const long VEKErrorMap::error_code_rbf[2] = {3200, 3299};
const long VEKErrorMap::error_code_neural[2] = {4000, 4499};
const long VEKErrorMap::error_code_assoc[2] = {8000, 8199};
const long VEKErrorMap::error_code_treeclass[2] = {8400, 8699};

bool VEKErrorMap::isKernelError(long number) {
  for (const long* bounds : {error_code_cluster, error_code_rbf, error_code_neural, error_code_assoc,
                             error_code_treeclass}) {
    if (number >= bounds[0] && number <= bounds[1])
      return true;
  }
  return false;
}

namespace {

// The SQLSTATE-style code of a routine caller, or null when the number itself is the code.
const char* routineCode(VEKCallType callType, long number, short severity) {
  const bool warning = severity == 1;
  if (number == 0 && severity >= 0)
    return nullptr; // no message, or no error: success
  switch (callType) {
  case VEK_CALLTYPE_ROUTINE:
    return warning ? "01HM0" : VEKErrorMap::isKernelError(number) ? "38M00" : "38M01";
  case VEK_CALLTYPE_EXTERNAL:
    return warning ? "20102" : VEKErrorMap::isKernelError(number) ? "20100" : "20101";
  default:
    return nullptr;
  }
}

} // namespace

short VEKErrorMap::getExternalError(VEKCallType callType, long number, short severity, VEKString& code) {
  if (number < 0)
    return -2;
  if (const char* text = routineCode(callType, number, severity)) {
    code = VEKString(text);
    return 0;
  }
  char digits[32];
  std::snprintf(digits, sizeof digits, "%05ld", number % 100000);
  code = VEKString(digits);
  return 0;
}
