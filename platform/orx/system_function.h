/* The ORX system function sqlfxsys: requests about the database server itself. Request type 1 with
 * request code 42 answers the machine performance factor, a 32-bit float whose five-fold is the cost
 * in seconds of handling one field value of one record. The embedded ORX measures nothing: it answers
 * 2e-7 (1e-6 seconds per field and record), or the positive number in ORX_MACHINE_FACTOR when set. */
#ifndef ORX_SYSTEM_FUNCTION_H
#define ORX_SYSTEM_FUNCTION_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Request type and code of the machine performance factor. */
#define SQLFX_REQUEST_TYPE_SYSTEM 1
#define SQLFX_MACHINE_FACTOR 42
/* Size of the communication area that receives the call's status. */
#define SQLFX_CA_SIZE 136
/* The factor answered when nothing else is set. */
#define SQLFX_DEFAULT_MACHINE_FACTOR 2e-7f

/* The request block of request code 42. */
struct sqlfx_factor_request {
  int16_t code;  /* SQLFX_MACHINE_FACTOR */
  float* factor; /* receives the factor */
};

/* Answers a request; ca (SQLFX_CA_SIZE bytes, may be null) receives the status: its 32-bit sqlcode
 * at byte 12 is 0 on success, -1 for an unknown type or code or a null request. Returns that code. */
int32_t sqlfxsys(int32_t type, void* request, void* ca);

#ifdef __cplusplus
}
#endif

#endif
