// Base of the fixtures that need files of their own: a private, empty directory under /tmp, made before
// each test and removed with all it holds after it. A fixture that opens databases by name lets
// ORX_DB_DIR point there for the test, so that no test sees another's database files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace orx_test {

//! A test with a scratch directory of its own.
class ScratchDirTest : public ::testing::Test {
protected:
  //! The directory is /tmp/<prefix>XXXXXX; with databaseDir it is the test's ORX_DB_DIR.
  ScratchDirTest(const char* prefix, bool databaseDir) : prefix_(prefix), databaseDir_(databaseDir) {}

  void SetUp() override {
    std::string pattern = "/tmp/" + prefix_ + "XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    if (databaseDir_)
      setenv("ORX_DB_DIR", dir.c_str(), 1);
  }

  void TearDown() override {
    if (databaseDir_)
      unsetenv("ORX_DB_DIR");
    std::string command = "rm -rf '" + dir + "'";
    (void)std::system(command.c_str());
  }

  std::string dir; //!< the scratch directory

private:
  std::string prefix_;
  bool databaseDir_;
};

} // namespace orx_test
