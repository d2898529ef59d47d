/* The routine side of the external-routine interface: the types a routine library receives from the
 * embedded ORX (large objects by value, scratchpad, call type, database information) and the locator
 * functions it calls back. The functions are exported by the executable that links the orx library,
 * so a routine library built as a module resolves them at load time. Plain C, usable from C and C++. */
#ifndef ORX_SQLUDF_H
#define ORX_SQLUDF_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A large-object locator: a 32-bit id, valid while the statement that handed it out runs. */
typedef uint32_t sqludf_locator;

/* Locator type codes of sqludf_create_locator. */
#define SQLUDF_LOCATOR_BLOB 404
#define SQLUDF_LOCATOR_CLOB 408

/* Return codes of the locator functions. */
#define SQLUDF_LOCATOR_OK 0
#define SQLUDF_NO_ROUTINE_CALL (-1)  /* no routine call is running on this thread */
#define SQLUDF_BAD_LOCATOR (-2)      /* the locator is unknown or already freed */
#define SQLUDF_BAD_ARGUMENT (-3)     /* a null pointer, a negative length, a bad position or type */
#define SQLUDF_TOO_LARGE (-4)        /* the object would exceed the largest length (2 GB - 1) */
#define SQLUDF_NO_STORAGE (-973)     /* not enough memory to append */

/* Call type of a routine registered with FINAL CALL. */
typedef int32_t sqludf_call_type;
#define SQLUDF_FIRST_CALL (-1)
#define SQLUDF_NORMAL_CALL 0
#define SQLUDF_FINAL_CALL 1

/* Sizes of the output buffers: SQLSTATE (five characters and NUL) and message (70 characters and NUL). */
#define SQLUDF_SQLSTATE_SIZE 6
#define SQLUDF_MESSAGE_SIZE 71

/* A large object passed by value: the byte count, then the bytes (no terminator). As a result the
 * length holds the capacity on entry and the routine replaces it with the count it wrote. */
struct sqludf_lob {
  uint32_t length;
  char data[1];
};

/* Scratchpad length when the registration gives none. */
#define SQLUDF_SCRATCHPAD_DEFAULT 100

/* Memory the host keeps for one call site across the calls of one statement, zeroed before the first
 * call. The data area holds at least the registered length (data may be longer than declared here). */
struct sqludf_scratchpad {
  uint32_t length;
  char data[SQLUDF_SCRATCHPAD_DEFAULT];
};

/* Database information: names and the code pages of the database. The code-page words sit at byte
 * offsets 260 (single-byte), 264 (double-byte) and 268 (composite); a UTF-8 database reports 1208. */
struct sqludf_dbinfo {
  uint16_t dbnamelen;
  char dbname[128];
  uint16_t authidlen;
  char authid[128];
  struct {
    uint32_t sbcs;
    uint32_t dbcs;
    uint32_t composite;
    uint32_t reserved[9];
  } db_cdpg;
  char reserved[256];
};

/* Byte length of the object behind *locator into *length. */
int sqludf_length(sqludf_locator* locator, int32_t* length);
/* Copies up to count bytes from 1-based position start into buffer; *returned gets the count copied
 * (fewer when the object is shorter). */
int sqludf_substr(sqludf_locator* locator, int32_t start, int32_t count, unsigned char* buffer, int32_t* returned);
/* A new, empty object of type SQLUDF_LOCATOR_BLOB or SQLUDF_LOCATOR_CLOB into *locator. */
int sqludf_create_locator(int type, sqludf_locator* locator);
/* Appends count bytes to the object; *newLength gets its new byte length. */
int sqludf_append(sqludf_locator* locator, const unsigned char* buffer, int32_t count, int32_t* newLength);
/* Releases the object behind *locator. */
int sqludf_free_locator(sqludf_locator* locator);

#ifdef __cplusplus
}
#endif

#endif
