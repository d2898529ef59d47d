// A test-only routine library, loaded by the embedded ORX as a module from ORX_ROUTINE_PATH: one entry
// per calling convention the tests exercise (scalar functions with and without scratchpad and final
// call, large objects by value and by locator, a procedure with an array of null indicators, methods
// of a structured type, a distinct type), plus counters the tests read back through dlsym.
#include "platform/orx/sqlcli.h"
#include "platform/orx/sqludf.h"

#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#define ROUTINE extern "C" __attribute__((visibility("default")))

namespace {

std::atomic<long> firstCalls{0}, normalCalls{0}, finalCalls{0};

void setError(char* sqlstate, char* message, const char* state, const std::string& text) {
  std::memcpy(sqlstate, state, 5);
  sqlstate[5] = 0;
  std::snprintf(message, SQLUDF_MESSAGE_SIZE, "%s", text.c_str());
}

// The scratchpad's data: the calls this call site has seen.
struct Pad {
  int32_t calls;
  int32_t firstSeen;
};

// Runs statement on the open connection dbc: its result code.
int executeOn(SQLHDBC dbc, std::string statement) {
  SQLHSTMT stmt = nullptr;
  SQLAllocStmt(dbc, &stmt);
  int rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(&statement[0]), SQL_NTS);
  SQLFreeStmt(stmt, SQL_DROP);
  return rc;
}

// Runs statement through the server's own connection: its result code, or -2 when there is no server
// connection.
int executeStatement(std::string statement) {
  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;
  SQLAllocEnv(&env);
  SQLAllocConnect(env, &dbc);
  int rc = -2;
  if (SQLConnect(dbc, nullptr, 0, nullptr, 0, nullptr, 0) == SQL_SUCCESS) {
    rc = executeOn(dbc, std::move(statement));
    SQLDisconnect(dbc);
  }
  SQLFreeConnect(dbc);
  SQLFreeEnv(env);
  return rc;
}

// Inserts value into table CALLLOG through the server's own connection: the insert's result code, or
// -2 when there is no server connection.
int logValue(int32_t value) { return executeStatement("INSERT INTO CALLLOG VALUES (" + std::to_string(value) + ")"); }

// "length:hash" of a large object (FNV-1a over every byte), "-" for a null one.
std::string digestOf(const sqludf_lob* lob, int16_t indicator) {
  if (indicator < 0)
    return "-";
  uint64_t hash = 14695981039346656037ull;
  for (uint32_t i = 0; i < lob->length; ++i)
    hash = (hash ^ static_cast<unsigned char>(lob->data[i])) * 1099511628211ull;
  char text[48];
  std::snprintf(text, sizeof text, "%u:%016llx", lob->length, static_cast<unsigned long long>(hash));
  return text;
}

} // namespace

//! INTEGER -> INTEGER: logs the value in table CALLLOG through the server's own connection and returns
//! the insert's result code.
ROUTINE void orxtest_log(int32_t* value, int32_t* result, int16_t*, int16_t* resultInd, char*, char*, char*, char*) {
  *result = logValue(*value);
  *resultInd = 0;
}

//! VARCHAR -> INTEGER: runs the statement through the server's own connection (none for an empty text)
//! and returns its result code.
ROUTINE void orxtest_execute(char* statement, int32_t* result, int16_t*, int16_t* resultInd, char*, char*, char*,
                             char*) {
  *result = *statement ? executeStatement(statement) : 0;
  *resultInd = 0;
}

//! Two large objects by value -> VARCHAR: "length:hash length:hash", a null one as "-", so that a test
//! sees every byte each call receives.
ROUTINE void orxtest_digest(sqludf_lob* a, sqludf_lob* b, char* result, int16_t* aInd, int16_t* bInd,
                            int16_t* resultInd, char*, char*, char*, char*) {
  std::string digest = digestOf(a, *aInd) + " " + digestOf(b, *bInd);
  std::snprintf(result, 64, "%s", digest.c_str());
  *resultInd = 0;
}

//! INTEGER -> INTEGER: x, or -1 once two calls of it have overlapped (it is registered NOT THREADSAFE).
ROUTINE void orxtest_exclusive(int32_t* x, int32_t* result, int16_t*, int16_t* resultInd, char*, char*, char*, char*) {
  static std::atomic<int> inside{0};
  static std::atomic<bool> overlapped{false};
  if (++inside > 1)
    overlapped = true;
  for (volatile int spin = 0; spin < 20000; ++spin) {
  }
  --inside;
  *result = overlapped ? -1 : *x;
  *resultInd = 0;
}

//! Counters of the calls by call type: first, normal, final.
ROUTINE void orxtest_counters(long* first, long* normal, long* final) {
  *first = firstCalls;
  *normal = normalCalls;
  *final = finalCalls;
}

//! Resets the counters.
ROUTINE void orxtest_reset(void) { firstCalls = normalCalls = finalCalls = 0; }

//! DOUBLE -> DOUBLE: 2x. PARAMETER STYLE SQL without scratchpad.
ROUTINE void orxtest_twice(double* x, double* result, int16_t* xInd, int16_t* resultInd, char*, char*, char*, char*) {
  *result = *x * 2;
  *resultInd = *xInd;
}

//! (VARCHAR model, INTEGER x) -> INTEGER: the number of calls of this call site so far; SCRATCHPAD and
//! FINAL CALL. x < 0 fails with 38T01, x = 0 warns with 01T01.
ROUTINE void orxtest_count(const char* model, int32_t* x, int32_t* result, int16_t* modelInd, int16_t* xInd,
                           int16_t* resultInd, char* sqlstate, char*, char*, char* message, sqludf_scratchpad* pad,
                           sqludf_call_type* callType) {
  (void)model;
  (void)modelInd;
  Pad state;
  std::memcpy(&state, pad->data, sizeof state);
  if (*callType == SQLUDF_FINAL_CALL) {
    ++finalCalls;
    return;
  }
  if (*callType == SQLUDF_FIRST_CALL) {
    ++firstCalls;
    if (state.calls != 0 || pad->length != 64)
      setError(sqlstate, message, "38T09", "scratchpad not zeroed or of the wrong length");
    state.firstSeen = 1;
  } else {
    ++normalCalls;
  }
  ++state.calls;
  std::memcpy(pad->data, &state, sizeof state);
  if (*xInd == 0 && *x < 0) {
    setError(sqlstate, message, "38T01", "negative input " + std::to_string(*x));
    return;
  }
  if (*xInd == 0 && *x == 0)
    setError(sqlstate, message, "01T01", "zero input");
  *result = state.calls;
  *resultInd = 0;
}

//! INTEGER -> INTEGER: throws for every input.
ROUTINE void orxtest_throw(int32_t*, int32_t*, int16_t*, int16_t*, char*, char*, char*, char*) {
  throw std::runtime_error("the routine gave up");
}

//! INTEGER -> VARCHAR(5) that writes six characters and no terminator: longer than its registration.
ROUTINE void orxtest_too_long(int32_t*, char* result, int16_t*, int16_t* resultInd, char*, char*, char*, char*) {
  std::memset(result, 'x', 6);
  *resultInd = 0;
}

//! CLOB by value -> CLOB by value: the text in brackets; the result's length holds its capacity on entry.
ROUTINE void orxtest_bracket(sqludf_lob* in, sqludf_lob* out, int16_t* inInd, int16_t* outInd, char* sqlstate, char*,
                             char*, char* message) {
  uint32_t capacity = out->length;
  if (in->length + 2 > capacity) {
    out->length = in->length + 2; // claims more than it was given: the host must refuse it
    *outInd = 0;
    return;
  }
  out->data[0] = '[';
  std::memcpy(out->data + 1, in->data, in->length);
  out->data[in->length + 1] = ']';
  out->length = in->length + 2;
  *outInd = *inInd;
  (void)sqlstate;
  (void)message;
}

//! (CLOB by value, VARCHAR name, DOUBLE value) -> CLOB by value, called on null input: the document
//! with "<name>value</name>" added ("<name/>" for a null value); a null document starts an empty one.
ROUTINE void orxtest_tag(sqludf_lob* doc, const char* name, double* value, sqludf_lob* out, int16_t* docInd,
                         int16_t* nameInd, int16_t* valueInd, int16_t* outInd, char* sqlstate, char*, char*,
                         char* message) {
  std::string text = *docInd == 0 ? std::string(doc->data, doc->length) : std::string();
  std::string tag = *nameInd == 0 ? name : "";
  char number[32];
  std::string digits(number, static_cast<size_t>(std::to_chars(number, number + sizeof number, *value).ptr - number));
  text += *valueInd == 0 ? "<" + tag + ">" + digits + "</" + tag + ">" : "<" + tag + "/>";
  if (text.size() > out->length)
    return setError(sqlstate, message, "38T06", "document too long");
  std::memcpy(out->data, text.data(), text.size());
  out->length = static_cast<uint32_t>(text.size());
  *outInd = 0;
}

//! INTEGER -> VARCHAR(12): "row" and the number.
ROUTINE void orxtest_label(int32_t* x, char* result, int16_t* xInd, int16_t* resultInd, char*, char*, char*, char*) {
  std::snprintf(result, 13, "row%d", *x);
  *resultInd = *xInd;
}

//! VARCHAR(40) -> VARCHAR(40) (or a DATE, TIME or TIMESTAMP, as registered): the text as it is.
ROUTINE void orxtest_echo(const char* x, char* result, int16_t* xInd, int16_t* resultInd, char*, char*, char*, char*) {
  std::snprintf(result, 41, "%s", x);
  *resultInd = *xInd;
}

//! BLOB AS LOCATOR -> CLOB AS LOCATOR: the bytes reversed, read and written through the locator
//! functions; every failing locator function gives 38L0n with its return code in the message.
ROUTINE void orxtest_reverse(sqludf_locator* in, sqludf_locator* out, int16_t*, int16_t* outInd, char* sqlstate,
                             char*, char*, char* message) {
  int32_t length = 0;
  int rc = sqludf_length(in, &length);
  if (rc != 0)
    return setError(sqlstate, message, "38L01", "sqludf_length " + std::to_string(rc));
  std::string bytes(static_cast<size_t>(length), '\0');
  int32_t got = 0;
  rc = sqludf_substr(in, 1, length, reinterpret_cast<unsigned char*>(&bytes[0]), &got);
  if (rc != 0)
    return setError(sqlstate, message, "38L02", "sqludf_substr " + std::to_string(rc));
  bytes.resize(static_cast<size_t>(got));
  std::string reversed(bytes.rbegin(), bytes.rend());
  sqludf_locator result = 0;
  rc = sqludf_create_locator(SQLUDF_LOCATOR_CLOB, &result);
  if (rc != 0)
    return setError(sqlstate, message, "38L03", "sqludf_create_locator " + std::to_string(rc));
  int32_t newLength = 0;
  rc = sqludf_append(&result, reinterpret_cast<const unsigned char*>(reversed.data()),
                     static_cast<int32_t>(reversed.size()), &newLength);
  if (rc != 0) {
    int freed = sqludf_free_locator(&result);
    return setError(sqlstate, message, "38L04",
                    "sqludf_append " + std::to_string(rc) + " sqludf_free_locator " + std::to_string(freed));
  }
  *out = result;
  *outInd = 0;
}

//! () -> INTEGER: the code page the database information gives, read at byte offsets 260 and 268.
ROUTINE void orxtest_codepage(int32_t* result, int16_t* resultInd, char*, char*, char*, char*, sqludf_dbinfo* info) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(info);
  uint32_t single, composite;
  std::memcpy(&single, bytes + 260, sizeof single);
  std::memcpy(&composite, bytes + 268, sizeof composite);
  *result = static_cast<int32_t>(composite ? composite : single);
  *resultInd = 0;
}

//! Procedure (IN a INTEGER, IN b VARCHAR(20), OUT total INTEGER, INOUT text VARCHAR(40), OUT doc CLOB(1K))
//! with an array of null indicators: total = a + length(b), text = text || b, doc = a document with a NUL
//! after it. Through the server's own connection it logs the call in table CALLLOG, when that exists;
//! a = 99 fails after that, a = 98 warns.
ROUTINE int orxtest_procedure(int32_t* a, const char* b, int32_t* total, char* text, sqludf_lob* doc,
                              int16_t* indicators, char* sqlstate, char*, char*, char* message, sqludf_dbinfo*) {
  if (indicators[0] < 0 || indicators[1] < 0) {
    setError(sqlstate, message, "38T02", "null input");
    return 0;
  }
  *total = *a + static_cast<int32_t>(std::strlen(b));
  indicators[2] = 0;
  std::string joined = (indicators[3] < 0 ? std::string() : std::string(text)) + b;
  if (joined.size() > 40) {
    setError(sqlstate, message, "38T03", "text too long");
    return 0;
  }
  std::memcpy(text, joined.c_str(), joined.size() + 1);
  indicators[3] = 0;
  std::string document = "<doc a=\"" + std::to_string(*a) + "\">" + b + "</doc>";
  std::memcpy(doc->data, document.c_str(), document.size() + 1);
  doc->length = static_cast<uint32_t>(document.size());
  indicators[4] = 0;

  if (logValue(*total) < -1)
    setError(sqlstate, message, "01T02", "no server connection");
  if (*a == 99)
    setError(sqlstate, message, "38T06", "refused after logging");
  if (*a == 98)
    setError(sqlstate, message, "01T03", "logged with a warning");
  return 0;
}

//! Procedure (IN a INTEGER, IN drain VARCHAR(200)) that works the way a build with diagnostic tables
//! does: through one connection to the server's own it logs a in CALLLOG, commits (ignoring the result, as the
//! rows of a progress table are), removes the file drain names when it is not empty (space on a full
//! disk comes back), then logs a + 1 and leaves that open. a = 99 fails at the end.
ROUTINE int orxtest_commit_midway(int32_t* a, const char* drain, int16_t* indicators, char* sqlstate, char*, char*,
                                  char* message, sqludf_dbinfo*) {
  if (indicators[0] < 0) {
    setError(sqlstate, message, "38T02", "null input");
    return 0;
  }
  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;
  SQLAllocEnv(&env);
  SQLAllocConnect(env, &dbc);
  if (SQLConnect(dbc, nullptr, 0, nullptr, 0, nullptr, 0) == SQL_SUCCESS) {
    executeOn(dbc, "INSERT INTO CALLLOG VALUES (" + std::to_string(*a) + ")");
    SQLTransact(env, dbc, SQL_COMMIT);
    if (indicators[1] >= 0 && *drain)
      std::remove(drain);
    executeOn(dbc, "INSERT INTO CALLLOG VALUES (" + std::to_string(*a + 1) + ")");
    SQLDisconnect(dbc);
  } else {
    setError(sqlstate, message, "38T07", "no server connection");
  }
  SQLFreeConnect(dbc);
  SQLFreeEnv(env);
  if (*a == 99)
    setError(sqlstate, message, "38T06", "refused after logging");
  return 0;
}

//! Procedure (IN a INTEGER, IN statement VARCHAR(200)) that commits midway and then calls on, as a
//! routine that keeps its progress rows does: through one connection to the server's own it logs a in
//! CALLLOG and commits; it opens a second connection (nothing is open now: statements on it commit
//! themselves), logs a + 1 through the first (open again) and runs statement through the second. It
//! succeeds whatever the statement gives; a null a fails at once (38T02).
ROUTINE int orxtest_commit_then_run(int32_t* a, const char* statement, int16_t* indicators, char* sqlstate, char*,
                                    char*, char* message, sqludf_dbinfo*) {
  if (indicators[0] < 0 || indicators[1] < 0) {
    setError(sqlstate, message, "38T02", "null input");
    return 0;
  }
  SQLHENV env = nullptr;
  SQLHDBC first = nullptr, second = nullptr;
  SQLAllocEnv(&env);
  SQLAllocConnect(env, &first);
  SQLAllocConnect(env, &second);
  if (SQLConnect(first, nullptr, 0, nullptr, 0, nullptr, 0) == SQL_SUCCESS) {
    executeOn(first, "INSERT INTO CALLLOG VALUES (" + std::to_string(*a) + ")");
    SQLTransact(env, first, SQL_COMMIT);
    if (SQLConnect(second, nullptr, 0, nullptr, 0, nullptr, 0) == SQL_SUCCESS) {
      executeOn(first, "INSERT INTO CALLLOG VALUES (" + std::to_string(*a + 1) + ")");
      executeOn(second, statement);
      SQLDisconnect(second);
    }
    SQLDisconnect(first);
  }
  SQLFreeConnect(second);
  SQLFreeConnect(first);
  SQLFreeEnv(env);
  return 0;
}

//! Method fieldCount() of a structured type (one CLOB document): the number of Field elements. The
//! subject comes with two null indicators.
ROUTINE void orxtest_field_count(sqludf_lob* self, int32_t* result, int16_t* selfInd, int16_t* attributeInd,
                                 int16_t* resultInd, char* sqlstate, char*, char*, char* message) {
  if (*selfInd != *attributeInd) {
    setError(sqlstate, message, "38T04", "the two indicators differ");
    return;
  }
  std::string doc(self->data, self->length);
  int32_t count = 0;
  for (size_t at = doc.find("<Field"); at != std::string::npos; at = doc.find("<Field", at + 1))
    count += doc.compare(at, 7, "<Fields") != 0;
  *result = count;
  *resultInd = 0;
}

//! Method fieldCount() of another structured type: the byte length of its document.
ROUTINE void orxtest_doc_length(sqludf_lob* self, int32_t* result, int16_t*, int16_t*, int16_t* resultInd, char*, char*,
                                char*, char*) {
  *result = static_cast<int32_t>(self->length);
  *resultInd = 0;
}

//! Method addField(VARCHAR(30)) of the structured type: the document with one more field, returned as
//! the type (two result indicators).
ROUTINE void orxtest_add_field(sqludf_lob* self, const char* name, sqludf_lob* result, int16_t*, int16_t*, int16_t*,
                               int16_t* resultInd, int16_t* resultAttributeInd, char* sqlstate, char*, char*,
                               char* message) {
  std::string doc(self->data, self->length);
  std::string field = "<Field name=\"" + std::string(name) + "\"/>";
  size_t end = doc.rfind("</Fields>");
  doc = end == std::string::npos ? "<Fields>" + field + "</Fields>" : doc.insert(end, field);
  if (doc.size() > result->length) {
    setError(sqlstate, message, "38T05", "document too long");
    return;
  }
  std::memcpy(result->data, doc.data(), doc.size());
  result->length = static_cast<uint32_t>(doc.size());
  *resultInd = *resultAttributeInd = 0;
}

//! A distinct type over BLOB, by value -> INTEGER: the byte count, and the first byte in the high bits.
ROUTINE void orxtest_model_size(sqludf_lob* model, int32_t* result, int16_t*, int16_t* resultInd, char*, char*, char*,
                                char*) {
  *result = static_cast<int32_t>(model->length) + (model->length ? (static_cast<unsigned char>(model->data[0]) << 16) : 0);
  *resultInd = 0;
}

// Signatures at the edge of the host's call table (128 pointers): a function of 61 DOUBLE arguments
// passes 2 * 61 + 6 pointers, a procedure of 122 IN DOUBLE and one OUT DOUBLE 123 + 5; DBINFO adds one
// more and takes the call past the table. Each gives sum((i + 1) * x[i]), so a shifted argument shows.
#define ORXTEST_TEN(m, d) m(d##0) m(d##1) m(d##2) m(d##3) m(d##4) m(d##5) m(d##6) m(d##7) m(d##8) m(d##9)
#define ORXTEST_60(m) ORXTEST_TEN(m, ) ORXTEST_TEN(m, 1) ORXTEST_TEN(m, 2) ORXTEST_TEN(m, 3) ORXTEST_TEN(m, 4) \
  ORXTEST_TEN(m, 5)
#define ORXTEST_61(m) ORXTEST_60(m) m(60)
#define ORXTEST_122(m) ORXTEST_60(m) ORXTEST_TEN(m, 6) ORXTEST_TEN(m, 7) ORXTEST_TEN(m, 8) ORXTEST_TEN(m, 9) \
  ORXTEST_TEN(m, 10) ORXTEST_TEN(m, 11) m(120) m(121)
#define ORXTEST_VALUE(i) double *x##i,
#define ORXTEST_INDICATOR(i) int16_t *n##i,
#define ORXTEST_ADD(i) sum += *n##i == 0 ? (i + 1) * *x##i : 0;
#define ORXTEST_ADD_ALL(i) sum += (i + 1) * *x##i;

ROUTINE void orxtest_wide(ORXTEST_61(ORXTEST_VALUE) double* result, ORXTEST_61(ORXTEST_INDICATOR) int16_t* resultInd,
                          char*, char*, char*, char*) {
  double sum = 0;
  ORXTEST_61(ORXTEST_ADD)
  *result = sum;
  *resultInd = 0;
}

//! orxtest_wide with DBINFO, which must arrive last: a wrong code page gives -1.
ROUTINE void orxtest_wide_dbinfo(ORXTEST_61(ORXTEST_VALUE) double* result, ORXTEST_61(ORXTEST_INDICATOR)
                                 int16_t* resultInd, char*, char*, char*, char*, sqludf_dbinfo* info) {
  double sum = 0;
  ORXTEST_61(ORXTEST_ADD)
  *result = info->db_cdpg.composite == 1208 ? sum : -1;
  *resultInd = 0;
}

ROUTINE int orxtest_wide_procedure(ORXTEST_122(ORXTEST_VALUE) double* out, int16_t* indicators, char*, char*, char*,
                                   char*) {
  double sum = 0;
  ORXTEST_122(ORXTEST_ADD_ALL)
  *out = sum;
  indicators[122] = 0;
  return 0;
}

ROUTINE int orxtest_wide_procedure_dbinfo(ORXTEST_122(ORXTEST_VALUE) double* out, int16_t* indicators, char*, char*,
                                          char*, char*, sqludf_dbinfo* info) {
  double sum = 0;
  ORXTEST_122(ORXTEST_ADD_ALL)
  *out = info->db_cdpg.composite == 1208 ? sum : -1;
  indicators[122] = 0;
  return 0;
}
