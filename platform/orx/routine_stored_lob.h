// Large objects that reach a routine call straight from the row of a table that holds them (a model
// table). The dialect writes such an argument as ORX_STORED_LOB('table', 'column', rowid, _rowid_, oid,
// 'unknown'): SQLite reads only the row's rowid, so that no plan carries the value with its rows, and
// the function reads the value and its type through a statement of its own into a small cache of rows,
// where the routine call reads it in place. (A statement written with typeof(column) as the last
// argument, as the dialect once wrote it, skips the read of a null.) Each row's value is read at most once while nothing on the connection changes: a cached row
// serves only while the connection's change count is the one it was read at.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>

namespace orx {

//! Name of the SQLite function that hands a stored large object to a routine call.
extern const char* const kStoredLobFunction;

//! A large object read from a table row, laid out as a routine receives a large object by value: a
//! 32-bit length word, the bytes and a NUL after them. Valid until the function that made it runs again.
struct StoredLob {
  const char* lob = nullptr;  //!< the length word, then the bytes
  size_t size = 0;            //!< bytes after the length word
  bool text = false;          //!< a TEXT value (else a BLOB)
  //! The bytes themselves.
  const char* data() const { return lob + sizeof(uint32_t); }
};

//! The type argument that leaves the type of the value to the function, which reads it anyway (a
//! value's typeof names null, integer, real, text or blob).
extern const char* const kStoredLobTypeUnknown;

//! Name of the SQLite function that gives the expression around it a stored large object read the same
//! way: ORX_STORED_VALUE('table', 'column', rowid, _rowid_, oid, what), what kStoredValueItself for the
//! value itself, kStoredValueLength for a value of the same LENGTH (a binary value's length read from its
//! row's header, as zeros that take no memory; any other value itself).
extern const char* const kStoredValueFunction;
extern const char* const kStoredValueItself;
extern const char* const kStoredValueLength;

//! The pointer type under which the function hands a StoredLob to SQLite.
extern const char* const kStoredLobPointer;

//! The stored large object value carries (null when it carries none: an ordinary value).
inline const StoredLob* storedLob(sqlite3_value* value) {
  return static_cast<const StoredLob*>(sqlite3_value_pointer(value, kStoredLobPointer));
}

//! Registers both functions on db.
int registerStoredLobFunction(sqlite3* db);

} // namespace orx
