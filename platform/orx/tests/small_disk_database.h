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

  //! Mounts a tmpfs of `bytes` on the new directory dir/small; false with why filled when no tmpfs may
  //! be mounted here (the test is skipped then).
  bool mount(const std::string& dir, size_t bytes, std::string& why) {
    const std::string mountPoint = dir + "/small";
    if (mkdir(mountPoint.c_str(), 0700) != 0) {
      why = "cannot make " + mountPoint;
      return false;
    }
    return disk.mount(mountPoint, bytes, why);
  }

  //! Creates the database FULL on the mounted file system; false with why filled when it fails.
  bool createDatabase(std::string& why) {
    path = disk.path() + "/FULL";
    char message[256];
    if (orxCreateDatabase(path.c_str(), message, sizeof message) == 0)
      return true;
    why = message;
    return false;
  }

  //! A new connection to the database in env; null (why filled) when it cannot be opened.
  SQLHDBC connect(SQLHENV env, std::string& why) {
    SQLHDBC c = nullptr;
    if (SQLAllocConnect(env, &c) != SQL_SUCCESS)
      return nullptr;
    connections.push_back(c);
    if (SQLConnect(c, reinterpret_cast<SQLCHAR*>(&path[0]), SQL_NTS, nullptr, 0, nullptr, 0) == SQL_SUCCESS)
      return c;
    SQLCHAR state[6] = {0}, text[512] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLError(nullptr, c, nullptr, state, &native, text, sizeof text, &length);
    why = reinterpret_cast<char*>(text);
    return nullptr;
  }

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
  std::vector<SQLHDBC> connections;
};

} // namespace orx_test
