// The call-level interface of the embedded ORX: handle, length, type and option codes with the
// published numeric values, and the functions every database Part of the system calls. Lengths and
// indicators are 32-bit (SQLINTEGER), so row buffers hold 4-byte indicator words; handles are
// pointer-sized. Every function checks its handle first and answers -2 for an unknown one.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned char SQLCHAR;     //!< byte of a text or binary value
typedef signed char SQLSCHAR;      //!< 8-bit signed integer
typedef int16_t SQLSMALLINT;       //!< 16-bit signed integer
typedef uint16_t SQLUSMALLINT;     //!< 16-bit unsigned integer
typedef int32_t SQLINTEGER;        //!< 32-bit signed integer: lengths, indicators, SQL INTEGER
typedef uint32_t SQLUINTEGER;      //!< 32-bit unsigned integer
typedef double SQLDOUBLE;          //!< SQL DOUBLE
typedef float SQLREAL;             //!< SQL REAL
typedef void* SQLPOINTER;          //!< untyped buffer address
typedef SQLSMALLINT SQLRETURN;     //!< result code of every function
typedef void* SQLHANDLE;           //!< any handle
typedef SQLHANDLE SQLHENV;         //!< environment handle
typedef SQLHANDLE SQLHDBC;         //!< connection handle
typedef SQLHANDLE SQLHSTMT;        //!< statement handle

//! The C date structure (C type 9).
typedef struct {
  SQLSMALLINT year;
  SQLUSMALLINT month;
  SQLUSMALLINT day;
} DATE_STRUCT;

//! The C time structure (C type 10).
typedef struct {
  SQLUSMALLINT hour;
  SQLUSMALLINT minute;
  SQLUSMALLINT second;
} TIME_STRUCT;

//! The C timestamp structure (C type 11); fraction in nanoseconds.
typedef struct {
  SQLSMALLINT year;
  SQLUSMALLINT month;
  SQLUSMALLINT day;
  SQLUSMALLINT hour;
  SQLUSMALLINT minute;
  SQLUSMALLINT second;
  SQLUINTEGER fraction;
} TIMESTAMP_STRUCT;

#define SQL_MAX_NUMERIC_LEN 16

//! The C numeric structure (C type 2): the value is val (an unsigned integer of 16 bytes, least
//! significant byte first) times ten to the power -scale, negative when sign is 0, positive when 1.
typedef struct {
  SQLCHAR precision;
  SQLSCHAR scale;
  SQLCHAR sign;
  SQLCHAR val[SQL_MAX_NUMERIC_LEN];
} SQL_NUMERIC_STRUCT;

/* Result codes. */
#define SQL_SUCCESS 0
#define SQL_SUCCESS_WITH_INFO 1
#define SQL_NO_DATA_FOUND 100
#define SQL_NO_DATA 100
#define SQL_NEED_DATA 99
#define SQL_ERROR (-1)
#define SQL_INVALID_HANDLE (-2)

/* Null handles. */
#define SQL_NULL_HENV 0
#define SQL_NULL_HDBC 0
#define SQL_NULL_HSTMT 0
#define SQL_NULL_HANDLE 0

/* Lengths and indicators. */
#define SQL_NTS (-3)
#define SQL_NULL_DATA (-1)
#define SQL_DATA_AT_EXEC (-2)
#define SQL_DEFAULT_PARAM (-5)
#define SQL_LEN_DATA_AT_EXEC_OFFSET (-100)
#define SQL_LEN_DATA_AT_EXEC(length) (-(length) + SQL_LEN_DATA_AT_EXEC_OFFSET)
#define SQL_SQLSTATE_SIZE 5
#define SQL_MAX_MESSAGE_LENGTH 1024

/* Handle types. */
#define SQL_HANDLE_ENV 1
#define SQL_HANDLE_DBC 2
#define SQL_HANDLE_STMT 3

/* C data types. */
#define SQL_C_CHAR 1
#define SQL_C_NUMERIC 2
#define SQL_C_LONG 4
#define SQL_C_SHORT 5
#define SQL_C_FLOAT 7
#define SQL_C_DOUBLE 8
#define SQL_C_DATE 9
#define SQL_C_TIME 10
#define SQL_C_TIMESTAMP 11
#define SQL_C_BINARY (-2)
#define SQL_C_TINYINT (-6)
#define SQL_C_BIT (-7)
#define SQL_C_SSHORT (-15)
#define SQL_C_SLONG (-16)
#define SQL_C_USHORT (-17)
#define SQL_C_ULONG (-18)
#define SQL_C_SBIGINT (-25)
#define SQL_C_STINYINT (-26)
#define SQL_C_UBIGINT (-27)
#define SQL_C_UTINYINT (-28)
#define SQL_C_TYPE_DATE 91
#define SQL_C_TYPE_TIME 92
#define SQL_C_TYPE_TIMESTAMP 93
#define SQL_C_DEFAULT 99

/* SQL data types. */
#define SQL_CHAR 1
#define SQL_NUMERIC 2
#define SQL_DECIMAL 3
#define SQL_INTEGER 4
#define SQL_SMALLINT 5
#define SQL_FLOAT 6
#define SQL_REAL 7
#define SQL_DOUBLE 8
#define SQL_DATE 9
#define SQL_TIME 10
#define SQL_TIMESTAMP 11
#define SQL_VARCHAR 12
#define SQL_LONGVARCHAR (-1)
#define SQL_BINARY (-2)
#define SQL_VARBINARY (-3)
#define SQL_LONGVARBINARY (-4)
#define SQL_BIGINT (-5)
#define SQL_GRAPHIC (-95)
#define SQL_VARGRAPHIC (-96)
#define SQL_LONGVARGRAPHIC (-97)
#define SQL_BLOB (-98)
#define SQL_CLOB (-99)
#define SQL_DBCLOB (-350)

/* Parameter direction. */
#define SQL_PARAM_INPUT 1
#define SQL_PARAM_INPUT_OUTPUT 2
#define SQL_PARAM_OUTPUT 4

/* Nullability reported by SQLDescribeCol. */
#define SQL_NO_NULLS 0
#define SQL_NULLABLE 1
#define SQL_NULLABLE_UNKNOWN 2

/* Connection options (SQLSetConnectOption, SQLSetConnectAttr). */
#define SQL_AUTOCOMMIT 102
#define SQL_ATTR_AUTOCOMMIT 102
#define SQL_AUTOCOMMIT_OFF 0
#define SQL_AUTOCOMMIT_ON 1
#define SQL_TXN_ISOLATION 108
#define SQL_TXN_READ_UNCOMMITTED 1
#define SQL_TXN_READ_COMMITTED 2
#define SQL_TXN_REPEATABLE_READ 4
#define SQL_TXN_SERIALIZABLE 8
#define SQL_CURSOR_HOLD 1250
#define SQL_CURSOR_HOLD_OFF 0
#define SQL_CURSOR_HOLD_ON 1

/* Statement options (SQLSetStmtOption). */
#define SQL_BIND_TYPE 5
#define SQL_BIND_BY_COLUMN 0
#define SQL_ROWSET_SIZE 9

/* SQLGetInfo information types. */
#define SQL_DBMS_NAME 17
#define SQL_DBMS_VER 18
#define SQL_USER_NAME 47

/* SQLFreeStmt options. */
#define SQL_CLOSE 0
#define SQL_DROP 1
#define SQL_UNBIND 2
#define SQL_RESET_PARAMS 3

/* Transaction end (SQLTransact, SQLEndTran). */
#define SQL_COMMIT 0
#define SQL_ROLLBACK 1

/* SQLExtendedFetch fetch type and row status values. */
#define SQL_FETCH_NEXT 1
#define SQL_ROW_SUCCESS 0
#define SQL_ROW_NOROW 3
#define SQL_ROW_ERROR 5

/* SQLColAttributes descriptor types. */
#define SQL_COLUMN_COUNT 0
#define SQL_COLUMN_NAME 1
#define SQL_COLUMN_TYPE 2
#define SQL_COLUMN_LENGTH 3
#define SQL_COLUMN_PRECISION 4
#define SQL_COLUMN_SCALE 5
#define SQL_COLUMN_DISPLAY_SIZE 6
#define SQL_COLUMN_NULLABLE 7
#define SQL_COLUMN_TYPE_NAME 14
#define SQL_COLUMN_LABEL 18
#define SQL_COLUMN_DISTINCT_TYPE 1250

/* File binding options. */
#define SQL_FILE_READ 2
#define SQL_FILE_CREATE 8
#define SQL_FILE_OVERWRITE 16
#define SQL_FILE_APPEND 32

//! Allocates an environment handle into *phenv.
SQLRETURN SQLAllocEnv(SQLHENV* phenv);
//! Allocates a connection handle of henv into *phdbc.
SQLRETURN SQLAllocConnect(SQLHENV henv, SQLHDBC* phdbc);
//! Allocates a handle of type 1 (environment), 2 (connection of input) or 3 (statement of input).
SQLRETURN SQLAllocHandle(SQLSMALLINT handleType, SQLHANDLE input, SQLHANDLE* output);
//! Opens the named database; three null names attach to the calling routine's connection.
SQLRETURN SQLConnect(SQLHDBC hdbc, SQLCHAR* server, SQLSMALLINT serverLength, SQLCHAR* user,
                     SQLSMALLINT userLength, SQLCHAR* authentication, SQLSMALLINT authenticationLength);
//! Sets connection option 102 (autocommit), 108 (isolation) or 1250 (cursor hold).
SQLRETURN SQLSetConnectOption(SQLHDBC hdbc, SQLUSMALLINT option, SQLUINTEGER value);
//! Sets a connection attribute; the integer value is passed in the pointer.
SQLRETURN SQLSetConnectAttr(SQLHDBC hdbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length);
//! Returns information type 17 (DBMS name), 18 (release "VV.RR.MMMM") or 47 (user) as text.
SQLRETURN SQLGetInfo(SQLHDBC hdbc, SQLUSMALLINT infoType, SQLPOINTER value, SQLSMALLINT bufferLength,
                     SQLSMALLINT* length);
//! Commits (0) or rolls back (1) the connection's unit of work, or every connection of henv.
SQLRETURN SQLTransact(SQLHENV henv, SQLHDBC hdbc, SQLUSMALLINT completion);
//! Commits (0) or rolls back (1) on a connection (type 2) or every connection of an environment (1).
SQLRETURN SQLEndTran(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT completion);
//! Closes the connection; open work is rolled back.
SQLRETURN SQLDisconnect(SQLHDBC hdbc);
//! Releases a disconnected connection handle.
SQLRETURN SQLFreeConnect(SQLHDBC hdbc);
//! Releases an environment handle without connections.
SQLRETURN SQLFreeEnv(SQLHENV henv);
//! Releases a handle of the given type.
SQLRETURN SQLFreeHandle(SQLSMALLINT handleType, SQLHANDLE handle);

//! Allocates a statement handle on a connected connection.
SQLRETURN SQLAllocStmt(SQLHDBC hdbc, SQLHSTMT* phstmt);
//! 0 closes the cursor, 1 drops the handle, 2 unbinds the columns, 3 resets the parameters.
SQLRETURN SQLFreeStmt(SQLHSTMT hstmt, SQLUSMALLINT option);
//! Closes the open cursor (an error when none is open).
SQLRETURN SQLCloseCursor(SQLHSTMT hstmt);
//! Sets statement option 5 (bind type), 9 (row-set size) or 1250 (cursor hold).
SQLRETURN SQLSetStmtOption(SQLHSTMT hstmt, SQLUSMALLINT option, SQLUINTEGER value);
//! Translates and runs one statement (length -3: zero-terminated).
SQLRETURN SQLExecDirect(SQLHSTMT hstmt, SQLCHAR* text, SQLINTEGER length);
//! Translates and prepares one statement for repeated SQLExecute calls.
SQLRETURN SQLPrepare(SQLHSTMT hstmt, SQLCHAR* text, SQLINTEGER length);
//! Runs the prepared statement with the bound parameters; 99 when data at execution is needed.
SQLRETURN SQLExecute(SQLHSTMT hstmt);
//! Number of result columns of the prepared or executed statement (0 for no result set).
SQLRETURN SQLNumResultCols(SQLHSTMT hstmt, SQLSMALLINT* count);
SQLRETURN SQLNumParams(SQLHSTMT hstmt, SQLSMALLINT* count);
//! Name, SQL type, precision, scale and nullability of result column icol (from 1).
SQLRETURN SQLDescribeCol(SQLHSTMT hstmt, SQLUSMALLINT icol, SQLCHAR* name, SQLSMALLINT nameMax,
                         SQLSMALLINT* nameLength, SQLSMALLINT* sqlType, SQLUINTEGER* precision,
                         SQLSMALLINT* scale, SQLSMALLINT* nullable);
//! One attribute of result column icol: text into value, number into *number.
SQLRETURN SQLColAttributes(SQLHSTMT hstmt, SQLUSMALLINT icol, SQLUSMALLINT descType, SQLPOINTER value,
                           SQLSMALLINT valueMax, SQLSMALLINT* valueLength, SQLINTEGER* number);
//! Binds result column icol to a buffer (null value unbinds it).
SQLRETURN SQLBindCol(SQLHSTMT hstmt, SQLUSMALLINT icol, SQLSMALLINT cType, SQLPOINTER value,
                     SQLINTEGER bufferLength, SQLINTEGER* indicator);
//! Binds result column icol to a file that receives each fetched value.
SQLRETURN SQLBindFileToCol(SQLHSTMT hstmt, SQLUSMALLINT icol, SQLCHAR* fileName,
                           SQLSMALLINT* fileNameLength, SQLUINTEGER* fileOptions,
                           SQLSMALLINT maxFileNameLength, SQLINTEGER* stringLength, SQLINTEGER* indicator);
//! Binds parameter marker ipar (from 1) to a buffer, a length/indicator and an SQL type.
SQLRETURN SQLBindParameter(SQLHSTMT hstmt, SQLUSMALLINT ipar, SQLSMALLINT ioType, SQLSMALLINT cType,
                           SQLSMALLINT sqlType, SQLUINTEGER columnSize, SQLSMALLINT decimalDigits,
                           SQLPOINTER value, SQLINTEGER bufferLength, SQLINTEGER* indicator);
//! Binds parameter marker ipar to a file whose content is the value.
SQLRETURN SQLBindFileToParam(SQLHSTMT hstmt, SQLUSMALLINT ipar, SQLSMALLINT sqlType, SQLCHAR* fileName,
                             SQLSMALLINT* fileNameLength, SQLUINTEGER* fileOptions,
                             SQLSMALLINT maxFileNameLength, SQLINTEGER* indicator);
//! Runs each SQLExecute for rows parameter rows; *currentRow holds the row being processed (from 1).
SQLRETURN SQLParamOptions(SQLHSTMT hstmt, SQLUINTEGER rows, SQLUINTEGER* currentRow);
//! Next data-at-execution parameter (its value pointer in *token, result 99), or runs the statement.
SQLRETURN SQLParamData(SQLHSTMT hstmt, SQLPOINTER* token);
//! Appends a piece to the current data-at-execution parameter (-1: null, -3: zero-terminated).
SQLRETURN SQLPutData(SQLHSTMT hstmt, SQLPOINTER data, SQLINTEGER length);
//! Reads column icol of the current row, in pieces for character and binary data.
SQLRETURN SQLGetData(SQLHSTMT hstmt, SQLUSMALLINT icol, SQLSMALLINT cType, SQLPOINTER value,
                     SQLINTEGER bufferLength, SQLINTEGER* indicator);
//! Fetches the next row into the bound columns (100 at the end).
SQLRETURN SQLFetch(SQLHSTMT hstmt);
//! Fetches the next row set (fetch type 1 only) with the row count and the per-row status.
SQLRETURN SQLExtendedFetch(SQLHSTMT hstmt, SQLUSMALLINT fetchType, SQLINTEGER row, SQLUINTEGER* rowCount,
                           SQLUSMALLINT* rowStatus);
//! Rows changed by the last INSERT, UPDATE or DELETE (-1 for other statements).
SQLRETURN SQLRowCount(SQLHSTMT hstmt, SQLINTEGER* rows);

//! Takes the first pending diagnostic of hstmt, else hdbc, else henv (100 when none is pending).
SQLRETURN SQLError(SQLHENV henv, SQLHDBC hdbc, SQLHSTMT hstmt, SQLCHAR* sqlstate, SQLINTEGER* nativeError,
                   SQLCHAR* text, SQLSMALLINT textMax, SQLSMALLINT* textLength);
//! Reads diagnostic record number record (from 1) of a handle without removing it.
SQLRETURN SQLGetDiagRec(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT record, SQLCHAR* sqlstate,
                        SQLINTEGER* nativeError, SQLCHAR* text, SQLSMALLINT textMax, SQLSMALLINT* textLength);

#ifdef __cplusplus
}
#endif
