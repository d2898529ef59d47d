// Tests of the timer, the single-process task services, the environment report (expected lines,
// secrets masked, no command run, no file left behind) and the assertion hook.
#include "common/timer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include <unicode/locid.h>

#include "common/env_check.h"
#include "common/message.h"

#include "test_support.h"

namespace {

// Pins the clock, the time zone or the environment to known values, calls the code under test,
// compares results or printed text, and then puts the former state back. Timers read a clock
// function that can be exchanged, so one test installs a clock that moves only when the test
// assigns a new time. The environment checks print to a string stream and write their probe file
// to a private temporary directory, where the test can see whether it was removed.
int cvCallbackCalls = 0;
void countingCallback(const char*, const char*, int) { ++cvCallbackCalls; }

} // namespace

double cvClockSeconds = 0.0;
double testClock() { return cvClockSeconds; }

// The local time as the error log and the trace show it, in UTC here. The expected texts are Python's
// datetime of each instant in UTC ("%b", day, year, 12-hour clock without a leading zero, "%M:%S %p").
TEST(LocalTimeText, IsTheMediumDateAndTimeOfTheInstant) {
  const char* savedZone = std::getenv("TZ");
  // The value is copied because setenv may invalidate the pointer from getenv; afterwards
  // savedZone is only tested for null.
  const std::string saved = savedZone != nullptr ? savedZone : "";
  setenv("TZ", "UTC", 1);
  tzset();
  const struct {
    std::time_t t;
    const char* text;
  } cases[] = {
      {0, "Jan 1, 1970, 12:00:00 AM"},             // midnight is 12 AM
      {1797466614, "Dec 17, 2026, 12:16:54 AM"},
      {1709208000, "Feb 29, 2024, 12:00:00 PM"},   // noon is 12 PM
      {1709251199, "Feb 29, 2024, 11:59:59 PM"},
      {1798804859, "Jan 1, 2027, 12:00:59 PM"},
      {951829509, "Feb 29, 2000, 1:05:09 PM"},
  };
  for (const auto& c : cases) {
    char buffer[64];
    const size_t n = vekLocalTimeText(c.t, buffer, sizeof buffer);
    EXPECT_EQ(std::string(c.text), buffer) << c.t;
    EXPECT_EQ(std::strlen(c.text), n) << c.t;
  }
  // A buffer too small keeps a terminated prefix; none at all is left alone.
  char small[8];
  // Of 8 bytes one goes to the NUL, so 7 characters remain: "Jan 1, " with its trailing space. The
  // return value counts what was written, not the full length.
  EXPECT_EQ(7u, vekLocalTimeText(0, small, sizeof small));
  EXPECT_STREQ("Jan 1, ", small);
  EXPECT_EQ(0u, vekLocalTimeText(0, nullptr, 0));
  if (savedZone != nullptr)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  // The library keeps the zone it last read, so it has to read TZ again after the restore.
  tzset();
}

TEST(Timer, ElapsedTimeNeverGoesBack) {
  VEKTimer timer;
  double previous = timer.getElapsedTime();
  EXPECT_GE(previous, 0.0);
  for (int i = 0; i < 1000; ++i) {
    double now = timer.getElapsedTime();
    EXPECT_GE(now, previous);
    previous = now;
  }
}

TEST(Timer, ElapsedTimeIsTheClocksAdvanceSinceTheStart) {
  cvClockSeconds = 100.0;
  // The clock must be in place before the timer is built, since the start time is taken then.
  VEKTimer::setClock(testClock);
  VEKTimer timer;
  cvClockSeconds = 102.5;
  EXPECT_DOUBLE_EQ(2.5, timer.getElapsedTime());
  // The copy is made at 102.5 but counts from 100, so at 103 it shows 3.0, not 0.5.
  VEKTimer copy(timer);
  cvClockSeconds = 103.0;
  EXPECT_DOUBLE_EQ(3.0, copy.getElapsedTime()); // a copy keeps the start time
  timer.reset();
  EXPECT_DOUBLE_EQ(0.0, timer.getElapsedTime());
  cvClockSeconds = 104.25;
  EXPECT_DOUBLE_EQ(1.25, timer.getElapsedTime());
  VEKTimer::setClock(nullptr); // the machine's clock again
}

TEST(DMPI, AnswersForOneProcess) {
  EXPECT_EQ(0, VEKDMPI::myTaskId());
  EXPECT_EQ(1, VEKDMPI::cvIsInitialized.load());
  EXPECT_EQ(0, VEKDMPI::myRank());
  EXPECT_EQ(1, VEKDMPI::isMaster());
  EXPECT_EQ(0, VEKDMPI::numberOfTasks());
  EXPECT_STREQ("localhost", VEKDMPI::myHostName());
  EXPECT_STREQ("", VEKDMPI::myProcessorName());
  EXPECT_EQ(0, VEKDMPI::initialize(0, nullptr));
  EXPECT_EQ(0, VEKDMPI::finalize());
  EXPECT_EQ(0, VEKDMPI::copyFile("x"));
  EXPECT_EQ(2, VEKDMPI::abort()); // and the test process goes on
  EXPECT_EQ(0, VEKDMPI::closeMasterStream(nullptr));
}

TEST(DMPI, MasterStream) {
  VEKLocale english(new icu::Locale("en", "US"));
  ASSERT_EQ(0, VEKMsg::init(VEK_CALLTYPE_ROUTINE, "proc", VEKCallId(), nullptr, "NONE", nullptr,
                            nullptr, nullptr, &english));
  TempDir dir("vektimertest");
  const std::string present = dir.path + "/params.txt";
  // The unnamed stream closes at the end of the statement, so the text is in the file before it is
  // opened for reading.
  std::ofstream(present) << "datatype flat\n";
  std::ifstream* in = VEKDMPI::openMasterStream(present.c_str());
  ASSERT_NE(nullptr, in);
  std::string word;
  *in >> word;
  EXPECT_EQ("datatype", word);
  EXPECT_EQ(0, VEKDMPI::closeMasterStream(in));

  const std::string missing = dir.path + "/missing.txt";
  // A failed open gives a null pointer and raises message 2217, whose arguments are the path and
  // the host name.
  EXPECT_EQ(nullptr, VEKDMPI::openMasterStream(missing.c_str()));
  EXPECT_EQ(2217, VEKMsg::getLastMessageNumber());
  EXPECT_EQ(-2, VEKMsg::getLastErrorType());
  EXPECT_STREQ(missing.c_str(), VEKMsg::getLastMessageArg1().c_str());
  EXPECT_STREQ("localhost", VEKMsg::getLastMessageArg2().c_str());
  while (VEKMsg::instanceExists())
    VEKMsg::exit();
}

TEST(EnvCheck, PrintAndErrno) {
  EnvGuard unset("VEKTIMERTEST_UNSET", nullptr);
  EnvGuard plain("VEKTIMERTEST_PLAIN", "a b");
  // The name decides the masking here, and the eight stars do not show that the value has six
  // characters.
  EnvGuard secret("VEKTIMERTEST_API_KEY", "s3cr3t");
  std::ostringstream out;
  vekEnvPrint("VEKTIMERTEST_UNSET", out);
  vekEnvPrint("VEKTIMERTEST_PLAIN", out);
  vekEnvPrint("VEKTIMERTEST_API_KEY", out);
  // Set directly before the call, as library calls in between could change errno. Reporting clears
  // it, which is why the second report adds nothing.
  errno = ENOENT;
  vekEnvReportErrno("label", out);
  EXPECT_EQ(0, errno);
  vekEnvReportErrno("again", out); // errno is clear: nothing
  EXPECT_EQ("VEKTIMERTEST_UNSET = NULL\n"
            "VEKTIMERTEST_PLAIN = 'a b'\n"
            "VEKTIMERTEST_API_KEY = '********'\n"
            "label errno=2 No such file or directory\n",
            out.str());
}

TEST(EnvCheck, TryWriteReportsBothOutcomes) {
  TempDir dir("vektimertest");
  const std::string file = dir.path + "/probe";
  std::ostringstream out;
  // A leftover errno could add a line to the output, which is compared as a whole.
  errno = 0;
  EXPECT_EQ(0, vekEnvTryWrite(file.c_str(), 123, out));
  EXPECT_EQ("successfully wrote 123 bytes to temporary file '" + file + "'\n", out.str());
  EXPECT_TRUE(dir.files().empty());

  std::ostringstream failed;
  const std::string unreachable = dir.path + "/no/such/dir/probe";
  EXPECT_EQ(-1, vekEnvTryWrite(unreachable.c_str(), 10, failed));
  EXPECT_NE(std::string::npos, failed.str().find("tryWrite:open errno=2 "));
  EXPECT_NE(std::string::npos,
            failed.str().find("could not open temporary file '" + unreachable + "'\n"));
}

TEST(EnvCheck, ReportHasTheExpectedLinesAndNoSecrets) {
  TempDir dir("vektimertest");
  // The probe file goes to TMPDIR. dir is declared before the guards, so the directory is removed
  // after TMPDIR has its old value back.
  EnvGuard tmp("TMPDIR", dir.path.c_str());
  EnvGuard base("VEK_BASE_DIR", "/opt/vek");
  EnvGuard bin("VEK_BIN_DIR", nullptr);
  EnvGuard classpath("CLASSPATH", nullptr);
  EnvGuard password("VEKTIMERTEST_DB_PASSWORD", "hunter2");
  EnvGuard token("vektimertest_token", "tok-value-9");
  // Here the secret sits inside the value, behind PWD=, while the name contains none of password,
  // token or key.
  EnvGuard dsn("VEKTIMERTEST_DSN", "DSN=sample;UID=u;PWD=hunter3;");
  EnvGuard plain("VEKTIMERTEST_PLAIN", "visible-value");
  std::ostringstream out;
  errno = 0;
  vekEnvCheck(out);
  const std::string report = out.str();
  // A leading line break ties a name to the start of a line. The probe's name is given only up to
  // "/vek", which leaves the rest of it open.
  for (const std::string& line :
       {std::string("VEK_BASE_DIR = '/opt/vek'\n"), std::string("CLASSPATH = NULL\n"),
        std::string("VEK_BIN_DIR = NULL\n"),
        "successfully wrote 10000 bytes to temporary file '" + dir.path + "/vek",
        std::string("environment:\n"), std::string("\nVEKTIMERTEST_PLAIN=visible-value\n"),
        std::string("\nVEKTIMERTEST_DB_PASSWORD=********\n"),
        std::string("\nvektimertest_token=********\n"), std::string("\nEOF\n")})
    EXPECT_NE(std::string::npos, report.find(line)) << line << "\n" << report;
  for (const char* secret : {"hunter2", "hunter3", "tok-value-9"})
    EXPECT_EQ(std::string::npos, report.find(secret)) << secret;
  EXPECT_EQ(std::string::npos, report.find("shellCmd")); // no command interpreter is run
  EXPECT_TRUE(dir.files().empty());                      // the probe file is gone
  // The report starts with the system's variables in their order.
  EXPECT_LT(report.find("HOSTNAME = "), report.find("USERNAME = "));
  EXPECT_LT(report.find("ORXINSTANCE = "), report.find("TEMP = "));
}

TEST(EnvCheck, AssertionCallbackIsReplacedAndReturned) {
  VEKAssertionCallback first = vekSetAssertionCallback(countingCallback);
  // The setter returns the hook it replaces. This call brings the first one back, and the next,
  // which sets the same hook again, shows that it is in place.
  EXPECT_EQ(countingCallback, vekSetAssertionCallback(first));
  EXPECT_EQ(first, vekSetAssertionCallback(first));
  vekFlushStandardStreams();
}
