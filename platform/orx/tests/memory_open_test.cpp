// A database that cannot be opened for want of memory says so (HY001), also where SQLite calls the
// failure something else: the file layer reports a failed mapping or buffer as a file it cannot open or
// an I/O error, and only the system error it kept (ENOMEM) tells it apart from a real fault of the file.
// The failures are made by a file layer over SQLite's own that refuses to open one kind of file.
#include "platform/orx/connection.h"
#include "platform/orx/tests/cli_fixture.h"

#include <sqlite3.h>

#include <cerrno>

using namespace orx_test;

namespace {

// The file layer that fails: SQLite's default one, except that opening a file whose open flags hold
// all of failingFlags fails with failingErrno as the system error.
sqlite3_vfs* defaultFileLayer = nullptr;
sqlite3_vfs failingFileLayer;
int failingFlags = 0;
int failingErrno = 0;
int keptErrno = 0;

int openOrFail(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  if (failingFlags != 0 && (flags & failingFlags) == failingFlags) {
    file->pMethods = nullptr;
    keptErrno = errno = failingErrno;
    return SQLITE_CANTOPEN;
  }
  return defaultFileLayer->xOpen(defaultFileLayer, name, file, flags, outFlags);
}

int lastSystemError(sqlite3_vfs*, int size, char* text) {
  return keptErrno != 0 ? keptErrno : defaultFileLayer->xGetLastError(defaultFileLayer, size, text);
}

// Puts the failing layer in place as the default while it lives.
struct FailingOpens {
  FailingOpens(int flags, int error) {
    defaultFileLayer = sqlite3_vfs_find(nullptr);
    failingFileLayer = *defaultFileLayer;
    failingFileLayer.zName = "orx-test-failing-opens";
    failingFileLayer.xOpen = openOrFail;
    failingFileLayer.xGetLastError = lastSystemError;
    failingFlags = flags;
    failingErrno = error;
    keptErrno = 0;
    sqlite3_vfs_register(&failingFileLayer, 1);
  }
  ~FailingOpens() {
    sqlite3_vfs_register(defaultFileLayer, 1);
    sqlite3_vfs_unregister(&failingFileLayer);
    failingFlags = 0;
  }
  FailingOpens(const FailingOpens&) = delete;
  FailingOpens& operator=(const FailingOpens&) = delete;
};

} // namespace

TEST_F(CliTest, ADatabaseThatCannotBeOpenedForWantOfMemoryIsToldAsMemory) {
  const struct {
    const char* file;
    int flags;
  } files[] = {
      {"the database read for its header", SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_READONLY},
      {"the database", SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_READWRITE},
      {"the write-ahead log", SQLITE_OPEN_WAL},
  };
  const struct {
    int error;
    const char* state;
    bool memory; // the text says "out of memory"
  } errors[] = {{ENOMEM, "HY001", true}, {EACCES, "08001", false}};
  for (const auto& f : files) {
    for (const auto& e : errors) {
      const std::string what = std::string(f.file) + ", errno " + std::to_string(e.error);
      orx::SessionError error;
      std::shared_ptr<orx::Session> session;
      Diag diag;
      {
        FailingOpens failing(f.flags, e.error);
        session = orx::Session::open(dir + "/TESTDB.db", "ME", error);
        SQLHDBC c = nullptr;
        ASSERT_EQ(SQLAllocConnect(env, &c), SQL_SUCCESS);
        EXPECT_EQ(SQLConnect(c, sql("TESTDB"), SQL_NTS, nullptr, 0, nullptr, 0), SQL_ERROR) << what;
        diag = firstDiag(nullptr, c, nullptr);
        SQLFreeConnect(c);
      }
      EXPECT_FALSE(session) << what;
      EXPECT_EQ(error.sqlstate, e.state) << what << ": " << error.message;
      EXPECT_EQ(error.message.find("out of memory") != std::string::npos, e.memory) << what << ": " << error.message;
      EXPECT_EQ(diag.state, e.state) << what << ": " << diag.text;
    }
  }
  // Once memory is there again the database opens as ever.
  orx::SessionError error;
  EXPECT_TRUE(orx::Session::open(dir + "/TESTDB.db", "ME", error)) << error.message;
  run("CREATE TABLE AFTERWARDS (X INTEGER)", connect());
}
