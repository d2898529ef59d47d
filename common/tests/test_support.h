// Shared fixtures of the common tests: environment variables set or cleared for a scope, a private
// temporary directory, reading a file back, and a message instance for the test's thread (with or
// without a pending token of the reader). Everything a fixture changes is given back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <list>
#include <sstream>
#include <string>
#include <vector>
#include <dirent.h>

#include <unicode/locid.h>

#include "common/buffer.h"
#include "common/message.h"

//! Sets (or unsets, for null) an environment variable and restores the old value.
class EnvGuard {
public:
  //! Remembers the present value of name, then sets value (null: unsets the variable).
  EnvGuard(const char* name, const char* value) : name(name) {
    const char* old = getenv(name);
    hadValue = old != nullptr;
    if (old)
      oldValue = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  //! Gives the variable its old value back (or unsets it again).
  ~EnvGuard() {
    if (hadValue)
      setenv(name.c_str(), oldValue.c_str(), 1);
    else
      unsetenv(name.c_str());
  }
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

private:
  std::string name, oldValue;
  bool hadValue;
};

//! Unsets a set of environment variables while alive, then restores each of them.
class ClearedEnvironment {
public:
  //! Unsets every variable of names.
  template <size_t N>
  explicit ClearedEnvironment(const char* const (&names)[N]) {
    for (const char* name : names)
      guards.emplace_back(name, nullptr);
  }

private:
  std::list<EnvGuard> guards; // a list: the guards never move
};

//! A private directory under /tmp, removed with its content when the object goes.
class TempDir {
public:
  //! Creates /tmp/<prefix>XXXXXX; path stays empty when that fails.
  explicit TempDir(const char* prefix) {
    std::string pattern = std::string("/tmp/") + prefix + "XXXXXX";
    if (mkdtemp(&pattern[0]) != nullptr)
      path = pattern;
  }
  //! Removes the directory and everything in it.
  ~TempDir() {
    if (!path.empty())
      std::system(("rm -rf '" + path + "'").c_str());
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  //! The path of name in the directory.
  std::string file(const char* name) const { return path + "/" + name; }
  //! The names of the entries in the directory (without "." and "..").
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    if (DIR* d = opendir(path.c_str())) {
      while (dirent* e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
          names.push_back(e->d_name);
      closedir(d);
    }
    return names;
  }

  //! The directory; empty when it could not be made.
  std::string path;
};

//! The whole content of a file (empty when it cannot be read).
inline std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

//! The lines of a file, without their line ends.
inline std::vector<std::string> readLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> all;
  for (std::string l; std::getline(in, l);)
    all.push_back(l);
  return all;
}

//! A message instance without error log for the test's thread, so raised messages can be inspected.
class MessageInstanceTest : public ::testing::Test {
protected:
  void SetUp() override {
    VEKLocale english(new icu::Locale("en", "US"));
    VEKMsg::init(VEK_CALLTYPE_ROUTINE, "proc", VEKCallId(), nullptr, "NONE", nullptr, nullptr,
                 nullptr, &english);
    VEKMsg::resetMessage();
  }
  void TearDown() override {
    while (VEKMsg::instanceExists())
      VEKMsg::exit();
  }
};

//! MessageInstanceTest, and every test starts and ends without a pending token.
class TokenReaderTest : public MessageInstanceTest {
protected:
  void SetUp() override {
    MessageInstanceTest::SetUp();
    VEKBuffer::clearAuxBuffer();
  }
  void TearDown() override {
    VEKBuffer::clearAuxBuffer();
    MessageInstanceTest::TearDown();
  }
};
