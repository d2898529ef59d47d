// The look for a user-function program: when "UserFunc.exe" exists in the VEK_BIN_DIR directory the
// first lookup in either function library raises message 2207 once (with its trace line at trace
// level 2 and above), nothing is executed and the built-ins stay usable. The look happens once per
// process, so the test runs in a child process of its own.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "common/file.h"
#include "common/trace.h"
#include "common/tests/test_support.h"
#include "db/records/computed_function.h"

namespace {

// Exits with 0 when every check holds, else with the number of the first check that failed.
[[noreturn]] void lookForTheProgram(const std::string& dir) {
  const std::string program = dir + "/UserFunc.exe";
  const std::string marker = dir + "/ran";
  {
    std::ofstream out(program);
    out << "#!/bin/sh\ntouch '" << marker << "'\n";
  }
  chmod(program.c_str(), 0700);
  setenv("VEK_BIN_DIR", dir.c_str(), 1);
  const std::string traceFile = dir + "/trace.log";
  setenv("VEK_TRACEFILE", traceFile.c_str(), 1);
  setenv("VEK_TRACELEVEL", "BASIC", 1);
  setenv("VEK_TRACECOMP", "ALL", 1);
  VEKLocale english(new icu::Locale("en", "US"));
  VEKMsg::init(VEK_CALLTYPE_ROUTINE, "proc", VEKCallId(), nullptr, "NONE", nullptr, nullptr, nullptr, &english);
  VEKMsg::resetMessage();
  if (VEKComputedFunction::get(VEK_FR_REAL, "round") == nullptr)
    std::exit(1);
  if (VEKMsg::getLastMessageNumber() != 2207 || VEKMsg::getLastMessageArg1() != VEKString(program.c_str()) ||
      VEKMsg::getLastMessageArg3() != VEKString("-1"))
    std::exit(2);
  VEKMsg::resetMessage();
  // The other library and later lookups do not look again.
  if (VEKComputedFunction::get(VEK_FR_TEXT, "concat") == nullptr || VEKMsg::getLastMessageNumber() == 2207)
    std::exit(3);
  if (vekLoadUserFunctions() != -2 || VEKMsg::getLastMessageNumber() == 2207)
    std::exit(4);
  if (VEKUFile::exists(marker.c_str()))
    std::exit(5);
  if (vekLoadUserFunctionProgram(nullptr, nullptr) != -2 || VEKMsg::getLastMessageNumber() != 2206)
    std::exit(6);
  VEKTrace::exit();
  std::ifstream trace(traceFile);
  const std::string lines((std::istreambuf_iterator<char>(trace)), std::istreambuf_iterator<char>());
  if (lines.find("dataIO/vekdfdcl: load user-exe '" + program + "' ''") == std::string::npos)
    std::exit(7);
  std::exit(0);
}

TEST(UserFunctionProgram, ReportedOnceAndNeverRun) {
  // A fresh process: earlier tests of this binary may have made the first lookup already. The
  // child runs this test again from the start: it takes the parent's directory from the
  // environment, so that the parent looks for the marker where the child put the program.
  const char* inherited = std::getenv("VEK_USERFUNC_TEST_DIR");
  char pattern[] = "/tmp/vek_userfunc_XXXXXX";
  const std::string dir = inherited != nullptr ? inherited : mkdtemp(pattern) != nullptr ? pattern : "";
  ASSERT_FALSE(dir.empty());
  setenv("VEK_USERFUNC_TEST_DIR", dir.c_str(), 1);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(lookForTheProgram(dir), ::testing::ExitedWithCode(0), "");
  unsetenv("VEK_USERFUNC_TEST_DIR");
  EXPECT_TRUE(VEKUFile::exists((dir + "/UserFunc.exe").c_str())) << "the child looked elsewhere";
  EXPECT_FALSE(VEKUFile::exists((dir + "/ran").c_str())) << "the program was run";
  (void)std::system(("rm -rf '" + dir + "'").c_str());
}

// Writes the exchange file's name to record and exits normally: the file must be gone afterwards.
[[noreturn]] void makeExchangeFile(const std::string& dir, const std::string& record) {
  setenv("TMPDIR", dir.c_str(), 1);
  char* name = nullptr;
  if (vekUserFunctionExchangeFile(1, &name) != 0 || name == nullptr)
    std::_Exit(1);
  const std::string path = name;
  delete[] name;
  if (!VEKUFile::exists(path.c_str()) || path.compare(0, dir.size() + 4, dir + "/vek") != 0)
    std::_Exit(2);
  std::ofstream(record) << path;
  std::exit(0); // a normal exit runs the removal
}

TEST(UserFunctionProgram, ExchangeFileIsTemporaryAndRemovedAtExit) {
  // The child process runs this test again from the start: it finds the directory in the
  // environment it inherits instead of making one of its own.
  const char* inherited = std::getenv("VEK_EXCHANGE_TEST_DIR");
  char pattern[] = "/tmp/vek_exchange_XXXXXX";
  const std::string dir = inherited != nullptr ? inherited : mkdtemp(pattern) != nullptr ? pattern : "";
  ASSERT_FALSE(dir.empty());
  setenv("VEK_EXCHANGE_TEST_DIR", dir.c_str(), 1);
  const std::string record = dir + "/name.txt";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(makeExchangeFile(dir, record), ::testing::ExitedWithCode(0), "");
  std::ifstream in(record);
  const std::string made((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_FALSE(made.empty());
  EXPECT_FALSE(VEKUFile::exists(made.c_str())) << made << " outlived the process";
  unsetenv("VEK_EXCHANGE_TEST_DIR");
  (void)std::system(("rm -rf '" + dir + "'").c_str());
}

using UserFunctionExchangeFile = MessageInstanceTest;

TEST_F(UserFunctionExchangeFile, Refusals) {
  // A zero flag asks for no file.
  char* name = reinterpret_cast<char*>(1);
  EXPECT_EQ(-2, vekUserFunctionExchangeFile(0, &name));
  EXPECT_EQ(nullptr, name);
  EXPECT_EQ(2205, VEKMsg::getLastMessageNumber());
  // A temporary directory that does not exist: the file facility's error is raised.
  EnvGuard tmp("TMPDIR", "/nonexistent/vek_exchange_dir");
  VEKMsg::resetMessage();
  EXPECT_EQ(-2, vekUserFunctionExchangeFile(1, &name));
  EXPECT_EQ(nullptr, name);
  EXPECT_EQ(2202, VEKMsg::getLastMessageNumber());
}

} // namespace
