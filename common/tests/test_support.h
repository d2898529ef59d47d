// Shared fixtures of the common tests: environment variables set or cleared for a scope, a private
// temporary directory, reading a file back, a decimal-comma locale for the test's thread, and a
// message instance for the test's thread (with or without a pending token of the reader). Everything
// a fixture changes is given back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <list>
#include <random>
#include <sstream>
#include <string>
#include <vector>
#include <dirent.h>
#include <ftw.h>
#include <unistd.h>
#include <locale.h>

#include <unicode/locid.h>

#include "common/buffer.h"
#include "common/message.h"
#include "common/timer.h"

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
  //! Removes the directory and everything in it, without a shell: a test that left PATH or the
  //! working directory changed still leaves nothing behind.
  ~TempDir() {
    if (!path.empty())
      nftw(path.c_str(), [](const char* name, const struct stat*, int, struct FTW*) { return ::remove(name); },
           16, FTW_DEPTH | FTW_PHYS);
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
  //! The files in the directory that process pid (0: this process) holds open, named or not: the
  //! targets of its descriptors ("<path>/#123 (deleted)" for a file without a name).
  std::vector<std::string> openFiles(pid_t pid = 0) const {
    std::vector<std::string> targets;
    const std::string fds = "/proc/" + (pid == 0 ? std::string("self") : std::to_string(pid)) + "/fd";
    if (DIR* d = opendir(fds.c_str())) {
      while (dirent* e = readdir(d)) {
        char target[4096];
        const ssize_t n = readlink((fds + "/" + e->d_name).c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, size_t(n)).rfind(path + "/", 0) == 0)
          targets.emplace_back(target, size_t(n));
      }
      closedir(d);
    }
    return targets;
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

//! How often what stands in text (overlapping places counted).
inline long countOccurrences(const std::string& text, const std::string& what) {
  long n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

//! The lines of a file, without their line ends.
inline std::vector<std::string> readLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> all;
  for (std::string l; std::getline(in, l);)
    all.push_back(l);
  return all;
}

//! Switches the calling thread to an installed locale with a decimal comma while alive (glibc
//! lists the generated German locale as "de_DE.utf8"; both spellings are tried).
class CommaLocaleScope {
public:
  //! Looks for a decimal-comma locale and makes it the thread's locale; active() tells whether one
  //! was found.
  CommaLocaleScope() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8",
                             "nl_NL.UTF-8"}) {
      comma = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0));
      if (comma)
        break;
    }
    if (comma)
      previous = uselocale(comma);
  }
  //! Gives the thread its previous locale back.
  ~CommaLocaleScope() {
    if (previous)
      uselocale(previous);
    if (comma)
      freelocale(comma);
  }
  CommaLocaleScope(const CommaLocaleScope&) = delete;
  CommaLocaleScope& operator=(const CommaLocaleScope&) = delete;

  //! 1 when the thread now runs under a locale whose decimal separator is a comma.
  bool active() const { return comma && std::strcmp(localeconv()->decimal_point, ",") == 0; }
  //! Continuous integration generates the locale in its setup, so a missing one is a fault there.
  static bool required() {
    const char* ci = std::getenv("CI");
    return ci && std::strcmp(ci, "true") == 0;
  }

private:
  locale_t comma = static_cast<locale_t>(0);
  locale_t previous = static_cast<locale_t>(0);
};

//! Ends the test (skipped, or failed where the locale must exist) when no comma locale is active.
#define VEK_REQUIRE_COMMA_LOCALE(scope)                                                            \
  do {                                                                                             \
    if (!(scope).active()) {                                                                       \
      if (CommaLocaleScope::required())                                                            \
        FAIL() << "no locale with a decimal comma is installed (scripts/setup.sh generates one)"; \
      GTEST_SKIP() << "no locale with a decimal comma is installed";                              \
    }                                                                                              \
  } while (0)

//! While it lives, every timer reads a clock that moves StepMs milliseconds at each reading: what a run
//! does once enough time has passed (a status row, a look for a cancel request) comes at every check,
//! whatever the machine's speed.
template <int StepMs>
class SteppingClock {
public:
  SteppingClock() {
    VEKTimer::setClock(+[] {
      static double now = 1000.0;
      return now += StepMs / 1000.0;
    });
  }
  ~SteppingClock() { VEKTimer::setClock(nullptr); }
  SteppingClock(const SteppingClock&) = delete;
  SteppingClock& operator=(const SteppingClock&) = delete;
};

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

//! text after one to three random edits drawn from rng: one of the count pieces inserted, up to four
//! bytes erased, or one byte replaced by a random one. The mutation loops of hostile-input tests.
inline std::string mutatedText(std::mt19937& rng, std::string text, const char* const* pieces, size_t count) {
  for (int edits = 1 + static_cast<int>(rng() % 3); edits > 0; --edits) {
    size_t at = rng() % (text.size() + 1);
    switch (rng() % 3) {
      case 0:
        text.insert(at, pieces[rng() % count]);
        break;
      case 1:
        if (at < text.size())
          text.erase(at, 1 + rng() % 4);
        break;
      default:
        if (at < text.size())
          text[at] = static_cast<char>(rng());
        break;
    }
  }
  return text;
}
