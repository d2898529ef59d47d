// Large objects through the locator functions of the database: reading a whole object or its first
// bytes, creating, appending to and freeing one; each failure becomes the function's SQLSTATE.
#include "scoring/lob_locator.h"

#include <cstdint>

#include "scoring/sql_error.h"

namespace {

// Message numbers of a failed locator function: the one for code -3 differs per function.
short locatorFailure(int code, long badArgumentMessage, char* sqlstate, char* message, const sqludf_dbinfo* dbinfo,
                     const char* routineName) {
  long number = code == SQLUDF_BAD_LOCATOR ? 8800 : code == SQLUDF_BAD_ARGUMENT ? badArgumentMessage : 8806;
  // 8806 also stands for every code the locator functions are not documented to return: such a code
  // is a failure all the same and must not leave the call without an SQLSTATE.
  return vekGenerateSQLError(-2, number, sqlstate, message, vekCCSIDFromDBINFO(dbinfo), routineName, nullptr);
}

} // namespace

short VEKGetLobFromLocator(const sqludf_locator* locator, char* sqlstate, char* message, const sqludf_dbinfo* dbinfo,
                           const char* routineName, char*& buffer, long& length) {
  buffer = nullptr;
  length = 0;
  sqludf_locator l = locator != nullptr ? *locator : 0;
  int32_t total = 0;
  int rc = sqludf_length(&l, &total);
  if (rc != 0)
    return locatorFailure(rc, 8801, sqlstate, message, dbinfo, routineName);
  return VEKGetSubstrFromLocator(&l, sqlstate, message, dbinfo, routineName, total, buffer, length);
}

short VEKGetSubstrFromLocator(const sqludf_locator* locator, char* sqlstate, char* message,
                              const sqludf_dbinfo* dbinfo, const char* routineName, long n, char*& buffer,
                              long& length) {
  buffer = new char[static_cast<size_t>(n) + 1]();
  length = 0;
  sqludf_locator l = locator != nullptr ? *locator : 0;
  int32_t got = 0;
  int rc = sqludf_substr(&l, 1, static_cast<int32_t>(n), reinterpret_cast<unsigned char*>(buffer), &got);
  if (rc != 0) {
    delete[] buffer;
    buffer = nullptr;
    return locatorFailure(rc, 8802, sqlstate, message, dbinfo, routineName);
  }
  length = got;
  return 0;
}

short VEKCreateLocator(int type, char* sqlstate, char* message, const sqludf_dbinfo* dbinfo, const char* routineName,
                       sqludf_locator& locator) {
  int rc = sqludf_create_locator(type, &locator);
  return rc == 0 ? 0 : locatorFailure(rc, 8804, sqlstate, message, dbinfo, routineName);
}

short VEKAppendLocator(sqludf_locator* locator, const char* bytes, long length, char* sqlstate, char* message,
                       const sqludf_dbinfo* dbinfo, const char* routineName, long& newLength) {
  int32_t total = 0;
  int rc = sqludf_append(locator, reinterpret_cast<const unsigned char*>(bytes), static_cast<int32_t>(length), &total);
  if (rc == SQLUDF_NO_STORAGE)
    return vekGenerateSQLError(-2, 2304, sqlstate, message, vekCCSIDFromDBINFO(dbinfo), routineName, nullptr,
                               "sqludf_append", "-973");
  if (rc != 0)
    return locatorFailure(rc, 8803, sqlstate, message, dbinfo, routineName);
  newLength = total;
  return 0;
}

short VEKFreeLocator(sqludf_locator* locator, char* sqlstate, char* message, const sqludf_dbinfo* dbinfo,
                     const char* routineName) {
  int rc = sqludf_free_locator(locator);
  return rc == 0 ? 0 : locatorFailure(rc, 8805, sqlstate, message, dbinfo, routineName);
}
