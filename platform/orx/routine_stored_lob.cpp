// ORX_STORED_LOB('table', 'column', rowid, _rowid_, oid, type): the value of column in the
// row of table that the three names of its rowid name, read through the call site's own statement on the
// calling statement's connection (so in its transaction and snapshot) and kept for the next rows. A BLOB
// or TEXT value goes on as a pointer value (StoredLob) to the routine call whose argument it is, any
// other value as itself; type is 'unknown' (the read finds it) or the value's typeof, and a null named
// so goes on as null without a read. A cached row serves only while the
// connection's change count and the database's data version are the ones it was read at: any INSERT,
// UPDATE or DELETE on the connection, a routine's included, or a commit of another connection ends it.
//
// ORX_STORED_VALUE(..., what), written where the value is passed on to a routine through an expression
// (COALESCE, NULLIF, a CASE) or measured by LENGTH, reads the row the same way and gives SQLite the value
// itself (a copy of the cached one, which SQLite may keep) or, for 'length', a value of the same length
// read from the row's header. Nothing but the row id travels with the rows either way.
//
// A column may take a name of the rowid, also after the statement was prepared (SQLite prepares it again
// after a change of the table, with the same text): the first name no column of the table has when an
// execution starts is the one read, by the statement as by the lookup.
#include "platform/orx/routine_stored_lob.h"

#include "platform/orx/c_boundary.h"
#include "platform/orx/catalog.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace orx {

const char* const kStoredLobFunction = "ORX_STORED_LOB";
const char* const kStoredLobPointer = "orx-stored-lob";
const char* const kStoredLobTypeUnknown = "unknown";
const char* const kStoredValueFunction = "ORX_STORED_VALUE";
const char* const kStoredValueItself = "value";
const char* const kStoredValueLength = "length";

namespace {

// Rows kept per call site: a model table joined to every row has a few rows, read in turn.
constexpr size_t kCachedRows = 4;

// The arguments: the rowid as each of SQLite's three names for it reads it.
enum StoredLobArgument { kTable, kColumn, kFirstRowid, kType = kFirstRowid + 3, kStoredLobArguments };
const char* const kRowidWords[] = {"rowid", "_rowid_", "oid"};

// What a call site hands on: the pointer to the cached value (a routine's argument), a copy of the
// value, or a value of its length.
enum class Handed { Pointer, Value, Length };

class StoredLobRows {
public:
  explicit StoredLobRows(Handed handed) : handed_(handed) {}
  StoredLobRows(const StoredLobRows&) = delete;
  StoredLobRows& operator=(const StoredLobRows&) = delete;
  ~StoredLobRows() { sqlite3_finalize(lookup_); }

  void call(sqlite3_context* ctx, sqlite3_value** argv) {
    const unsigned char* type = sqlite3_value_text(argv[kType]);
    if (handed_ == Handed::Pointer && (!type || std::strcmp(reinterpret_cast<const char*>(type), "null") == 0))
      return sqlite3_result_null(ctx);
    sqlite3* db = sqlite3_context_db_handle(ctx);
    if (!lookup_ && !prepare(ctx, db, argv))
      return;
    sqlite3_value* row = argv[rowid_];
    if (sqlite3_value_type(row) != SQLITE_INTEGER)
      return sqlite3_result_null(ctx);
    sqlite3_int64 rowid = sqlite3_value_int64(row);
    if (handed_ == Handed::Length)
      return length(ctx, db, rowid);
    const Stamp changes = stamp(db);
    for (Entry& entry : entries_) {
      if (entry.changes == changes && entry.rowid == rowid) {
        entry.used = ++clock_;
        return hand(ctx, entry.lob);
      }
    }
    read(ctx, db, rowid, changes);
  }

private:
  // The state of the data a row was read at: the connection's change count and the database's data
  // version (which another connection's commit changes); a change count of -1 marks an empty entry.
  struct Stamp {
    sqlite3_int64 changes = -1;
    unsigned version = 0;
    bool operator==(const Stamp& o) const { return changes == o.changes && version == o.version; }
  };

  static Stamp stamp(sqlite3* db) {
    Stamp now{sqlite3_total_changes64(db), 0};
    sqlite3_file_control(db, "main", SQLITE_FCNTL_DATA_VERSION, &now.version);
    return now;
  }

  struct Entry {
    sqlite3_int64 rowid = 0;
    Stamp changes;  // when read; empty: changes -1
    uint64_t used = 0;
    std::vector<uint64_t> storage;  // 8-byte aligned, as a routine's own buffers
    StoredLob lob;
  };

  [[gnu::noinline]] void read(sqlite3_context* ctx, sqlite3* db, sqlite3_int64 rowid, const Stamp& changes) {
    sqlite3_bind_int64(lookup_, 1, rowid);
    struct Reset {
      sqlite3_stmt* stmt;
      ~Reset() { sqlite3_reset(stmt); }  // also when the value finds no memory
    } reset{lookup_};
    int rc = sqlite3_step(lookup_);
    if (rc == SQLITE_ROW) {
      int type = sqlite3_column_type(lookup_, 0);
      if (type == SQLITE_BLOB || type == SQLITE_TEXT)
        keep(ctx, rowid, changes, type);
      else
        sqlite3_result_value(ctx, sqlite3_column_value(lookup_, 0));
    } else if (rc == SQLITE_DONE) {
      sqlite3_result_null(ctx);
    } else {
      failed(ctx, db, rc);
    }
  }

  // The cached value to the call site: in place to a routine, else a copy SQLite owns (a value may be
  // kept with the rows, long after the entry holds another row's).
  void hand(sqlite3_context* ctx, const StoredLob& lob) const {
    if (handed_ == Handed::Pointer)
      return sqlite3_result_pointer(ctx, const_cast<StoredLob*>(&lob), kStoredLobPointer, nullptr);
    if (lob.text)
      return sqlite3_result_text64(ctx, lob.data(), lob.size, SQLITE_TRANSIENT, SQLITE_UTF8);
    sqlite3_result_blob64(ctx, lob.data(), lob.size, SQLITE_TRANSIENT);
  }

  // A value of the length of the row's value: a binary value's length from its row's header, as
  // zeros SQLite keeps as a count; a value of another type (read only then) as itself.
  [[gnu::noinline]] void length(sqlite3_context* ctx, sqlite3* db, sqlite3_int64 rowid) {
    sqlite3_bind_int64(lookup_, 1, rowid);
    struct Reset {
      sqlite3_stmt* stmt;
      ~Reset() { sqlite3_reset(stmt); }
    } reset{lookup_};
    int rc = sqlite3_step(lookup_);
    if (rc == SQLITE_DONE)
      return sqlite3_result_null(ctx);
    if (rc != SQLITE_ROW)
      return failed(ctx, db, rc);
    const unsigned char* type = sqlite3_column_text(lookup_, 0);
    if (type && std::strcmp(reinterpret_cast<const char*>(type), "blob") == 0) {
      if (sqlite3_result_zeroblob64(ctx, static_cast<sqlite3_uint64>(sqlite3_column_int64(lookup_, 1))) != SQLITE_OK)
        sqlite3_result_error_toobig(ctx);
      return;
    }
    sqlite3_result_value(ctx, sqlite3_column_value(lookup_, 2));
  }

  // The looked-up value of type into the least recently used entry, handed on from there.
  void keep(sqlite3_context* ctx, sqlite3_int64 rowid, const Stamp& changes, int type) {
    const void* data = type == SQLITE_BLOB ? sqlite3_column_blob(lookup_, 0) : sqlite3_column_text(lookup_, 0);
    size_t size = static_cast<size_t>(sqlite3_column_bytes(lookup_, 0));
    if (!data && size == 0)
      data = "";
    if (!data)
      return sqlite3_result_error_nomem(ctx);
    Entry* victim = &entries_[0];
    for (Entry& entry : entries_) {
      uint64_t age = entry.changes == changes ? entry.used : 0;  // rows read before a change go first
      if (age < (victim->changes == changes ? victim->used : 0))
        victim = &entry;
    }
    size_t bytes = sizeof(uint32_t) + size + 1;
    victim->changes = Stamp{};  // empty until it holds the value
    if (victim->storage.size() * sizeof(uint64_t) < bytes)
      victim->storage.assign((bytes + sizeof(uint64_t) - 1) / sizeof(uint64_t), 0);
    char* out = reinterpret_cast<char*>(victim->storage.data());
    uint32_t length = static_cast<uint32_t>(size);
    std::memcpy(out, &length, sizeof length);
    std::memcpy(out + sizeof length, data, size);
    out[sizeof length + size] = 0;
    victim->lob = StoredLob{out, size, type == SQLITE_TEXT};
    victim->rowid = rowid;
    victim->changes = changes;
    victim->used = ++clock_;
    hand(ctx, victim->lob);
  }

  // The lookup of this execution, by the first name of the rowid no column has taken; false with the
  // error raised on ctx.
  [[gnu::noinline]] bool prepare(sqlite3_context* ctx, sqlite3* db, sqlite3_value** argv) {
    auto text = [argv](int i) {
      const unsigned char* t = sqlite3_value_text(argv[i]);
      return std::string(t ? reinterpret_cast<const char*>(t) : "");
    };
    const std::string table = quoteIdentifier(text(kTable));
    std::vector<std::string> columns;
    sqlite3_stmt* names = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info(?1, 'main')", -1, &names, nullptr);
    if (rc == SQLITE_OK)
      sqlite3_bind_value(names, 1, argv[kTable]);
    while (rc == SQLITE_OK && sqlite3_step(names) == SQLITE_ROW) {
      if (const unsigned char* column = sqlite3_column_text(names, 0))
        columns.push_back(reinterpret_cast<const char*>(column));
    }
    sqlite3_finalize(names);
    if (rc != SQLITE_OK) {
      failed(ctx, db, rc);
      return false;
    }
    const char* name = nullptr;
    for (int i = 0; i < 3 && !name; ++i) {
      bool taken = false;
      for (const std::string& column : columns)
        taken = taken || sqlite3_stricmp(column.c_str(), kRowidWords[i]) == 0;
      if (!taken) {
        name = kRowidWords[i];
        rowid_ = kFirstRowid + i;
      }
    }
    if (!name) {
      std::string message = "58004: the rows of table " + table + " cannot be read by their row id: columns of it "
                            "have taken every name of the row id";
      sqlite3_result_error(ctx, message.c_str(), -1);
      return false;
    }
    const std::string column = quoteIdentifier(text(kColumn));
    const std::string read = handed_ == Handed::Length ? "typeof(" + column + "), length(" + column + "), CASE WHEN typeof(" +
                                                             column + ") <> 'blob' THEN " + column + " END"
                                                       : column;
    const std::string sql = "SELECT " + read + " FROM main." + table + " WHERE " + name + " = ?1";
    rc = sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &lookup_, nullptr);
    if (rc == SQLITE_OK)
      return true;
    failed(ctx, db, rc);
    sqlite3_finalize(lookup_);
    lookup_ = nullptr;
    return false;
  }

  // The statement fails as it would have failed reading the value itself.
  [[gnu::cold]] static void failed(sqlite3_context* ctx, sqlite3* db, int rc) {
    sqlite3_result_error(ctx, sqlite3_errmsg(db), -1);
    sqlite3_result_error_code(ctx, rc == SQLITE_OK ? SQLITE_ERROR : rc);
  }

  Handed handed_;
  Entry entries_[kCachedRows];
  uint64_t clock_ = 0;
  sqlite3_stmt* lookup_ = nullptr;
  int rowid_ = kFirstRowid;  // the argument that holds the rowid
};

// The function of both names: ORX_STORED_VALUE (user data: not null) tells by its last argument what it
// hands on.
void storedLobFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (argc != kStoredLobArguments)
    return sqlite3_result_error(ctx, "42884: a stored large object takes six arguments", -1);
  auto* rows = static_cast<StoredLobRows*>(sqlite3_get_auxdata(ctx, kTable));
  // No exception may leave for SQLite: a value too large for the memory left fails the statement.
  try {
    if (!rows) {
      Handed handed = Handed::Pointer;
      if (sqlite3_user_data(ctx)) {
        const unsigned char* what = sqlite3_value_text(argv[kType]);
        if (what && std::strcmp(reinterpret_cast<const char*>(what), kStoredValueLength) == 0)
          handed = Handed::Length;
        else if (what && std::strcmp(reinterpret_cast<const char*>(what), kStoredValueItself) == 0)
          handed = Handed::Value;
        else
          return sqlite3_result_error(ctx, "42815: a stored value is handed on as 'value' or 'length'", -1);
      }
      sqlite3_set_auxdata(ctx, kTable, new StoredLobRows(handed),
                          [](void* state) { delete static_cast<StoredLobRows*>(state); });
      rows = static_cast<StoredLobRows*>(sqlite3_get_auxdata(ctx, kTable));
      if (!rows)
        return sqlite3_result_error_nomem(ctx);
    }
    rows->call(ctx, argv);
  } catch (const std::bad_alloc&) {
    sqlite3_result_error_nomem(ctx);
  }
}

} // namespace

int registerStoredLobFunction(sqlite3* db) {
  static char value;  // user data that tells the value function from the other
  int rc = sqlite3_create_function_v2(db, kStoredLobFunction, kStoredLobArguments, SQLITE_UTF8, nullptr,
                                      guardedFunction<storedLobFunction>, nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) {
    rc = sqlite3_create_function_v2(db, kStoredValueFunction, kStoredLobArguments, SQLITE_UTF8, &value,
                                    guardedFunction<storedLobFunction>, nullptr, nullptr, nullptr);
  }
  return rc;
}

} // namespace orx
