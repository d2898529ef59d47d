// orxsamples: a small routine library that shows how external routines are written for the embedded ORX
// (the demonstration registers it and calls it in a SELECT). A scalar function with PARAMETER STYLE SQL,
// a scratchpad and a final call: arguments by address, then the result, the null indicators, SQLSTATE,
// routine name, specific name, message, scratchpad and call type.
#include "platform/orx/sqludf.h"

#include <cstring>

//! RUNNING_SUM(DOUBLE) RETURNS DOUBLE, SCRATCHPAD, FINAL CALL: the sum of the values of the rows so far.
extern "C" __attribute__((visibility("default"))) void orxsample_running_sum(
    double* value, double* result, int16_t* valueInd, int16_t* resultInd, char* sqlstate, char* routineName,
    char* specificName, char* message, sqludf_scratchpad* scratchpad, sqludf_call_type* callType) {
  (void)routineName;
  (void)specificName;
  if (*callType == SQLUDF_FINAL_CALL)
    return; // nothing to release: the sum lives in the scratchpad
  if (scratchpad->length < sizeof(double)) {
    std::memcpy(sqlstate, "38S01", 6);
    std::strncpy(message, "the scratchpad is too small", SQLUDF_MESSAGE_SIZE - 1);
    return;
  }
  double sum;
  std::memcpy(&sum, scratchpad->data, sizeof sum); // zero at the first call
  if (*valueInd == 0)
    sum += *value;
  std::memcpy(scratchpad->data, &sum, sizeof sum);
  *result = sum;
  *resultInd = 0;
}
