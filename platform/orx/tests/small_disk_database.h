// A database of the embedded ORX on a small, real file system, for the tests of what a full disk does
// to statements and calls: the tmpfs, the database file on it, and the connections a test opens to it,
// all closed and unmounted by close().
#pragma once

#include "platform/orx/orx_admin.h"
#include "platform/orx/sqlcli.h"
#include "platform/orx/tests/small_file_system.h"

#include <sys/stat.h>

#include <string>
#include <vector>

namespace orx_test {

class SmallDiskDatabase {
public:
  SmallDiskDatabase() = default;
  SmallDiskDatabase(const SmallDiskDatabase&) = delete;
  SmallDiskDatabase& operator=(const SmallDiskDatabase&) = delete;
  ~SmallDiskDatabase() { close(); }

  //! What start() came to.
  enum Start { Ready, CannotMount, Failed };

  //! Mounts a tmpfs of `bytes` on the new directory dir/small, creates the database FULL on it and
  //! opens `count` connections to it in env. CannotMount (the test is skipped) when no tmpfs may be
  //! mounted here, Failed when anything else goes wrong; why says what.
  Start start(const std::string& dir, size_t bytes, SQLHENV env, int count, std::string& why) {
    const std::string mountPoint = dir + "/small";
    if (mkdir(mountPoint.c_str(), 0700) != 0) {
      why = "cannot make " + mountPoint;
      return Failed;
    }
    if (!disk.mount(mountPoint, bytes, why))
      return CannotMount;
    path = disk.path() + "/FULL";
    char message[256];
    if (orxCreateDatabase(path.c_str(), message, sizeof message) != 0) {
      why = message;
      return Failed;
    }
    for (int i = 0; i < count; ++i)
      if (!connect(env, why))
        return Failed;
    return Ready;
  }

  //! Connection i of those start() opened.
  SQLHDBC connection(size_t i) const { return connections.at(i); }

  //! Ends every connection and unmounts the file system (the database goes with it).
  void close() {
    for (SQLHDBC c : connections) {
      SQLDisconnect(c);
      SQLFreeConnect(c);
    }
    connections.clear();
    disk.unmount();
  }

  SmallFileSystem disk; //!< the file system, to fill and drain
  std::string path;     //!< the database file

private:
  bool connect(SQLHENV env, std::string& why) {
    SQLHDBC c = nullptr;
    if (SQLAllocConnect(env, &c) != SQL_SUCCESS) {
      why = "no connection handle";
      return false;
    }
    connections.push_back(c);
    if (SQLConnect(c, reinterpret_cast<SQLCHAR*>(&path[0]), SQL_NTS, nullptr, 0, nullptr, 0) == SQL_SUCCESS)
      return true;
    SQLCHAR state[6] = {0}, text[512] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLError(nullptr, c, nullptr, state, &native, text, sizeof text, &length);
    why = reinterpret_cast<char*>(text);
    return false;
  }

  std::vector<SQLHDBC> connections;
};

} // namespace orx_test
