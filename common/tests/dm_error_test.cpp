// Tests of the call status object: SQLSTATE and message text of the kept error, the error log and the
// trace of a call, the error file fallback, converters, copies and the kept error's severity order.
#include "common/dm_error.h"

#include <gtest/gtest.h>

#include <ftw.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/message.h"
#include "common/trace.h"

#include "test_support.h"

namespace {

// Builds call status objects against a private temporary directory and checks what each leaves
// behind: the external code, the kept message, the error log and the trace. The fixture clears the
// variables listed here and points them into that directory before a status object exists. Tests
// read the files back through lines(), which ends the trace first so that its text is on disk.
// Where a deletion or a log entry is to be checked, the status object lives in an inner block that
// closes before the file is read.
const char* const kErrorVariables[] = {"VEK_MX_TRACEFILE", "VEK_MX_TRACELEVEL", "VEK_MX_TRACECOMP",
                                  "VEK_MX_ERRORFILE", "TMPDIR"};

// A private directory as TMPDIR, the call's variables pointing into it, all restored afterwards.
class DMErrorTest : public ::testing::Test {
protected:
  // An empty path would turn the names below into /t.log and /e.log in the root directory. A fatal
  // failure here also keeps the test body from running.
  void SetUp() override {
    ASSERT_FALSE(dir.empty());
    setenv("TMPDIR", dir.c_str(), 1);
    setenv("VEK_MX_TRACEFILE", (dir + "/t.log").c_str(), 1);
    setenv("VEK_MX_TRACELEVEL", "ALL", 1);
    setenv("VEK_MX_ERRORFILE", (dir + "/e.log").c_str(), 1);
  }
  // Ends the trace before the members, the temporary directory among them, are destroyed; that
  // happens only after TearDown.
  void TearDown() override { VEKTrace::exit(); }
  // The name is relative to the test's directory and may contain a subdirectory, as kDefaultLog
  // does. Because the trace is ended here, lines the test wants to see must have been caused
  // before the call.
  std::vector<std::string> lines(const char* name) const {
    VEKTrace::exit(); // flushes the trace file
    return readLines(temp.file(name));
  }
  // The size check comes first: with a longer end, the subtraction would wrap around and compare
  // would throw.
  static bool endsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
  }
  // Lines are matched by their end, since the text before it varies from line to line. Each match
  // adds 1 because the bool converts to int.
  static int count(const std::vector<std::string>& all, const std::string& end) {
    int n = 0;
    for (const std::string& l : all)
      n += endsWith(l, end);
    return n;
  }
  bool exists(const char* name) const { return access((dir + "/" + name).c_str(), F_OK) == 0; }

  VEKLocale english{new icu::Locale("en", "US")};
  // Members are initialized in the order written and destroyed in reverse. So dir must stay below
  // temp, whose path it copies, and saved outlives the directory.
  ClearedEnvironment saved{kErrorVariables};
  TempDir temp{"vekdmerrortest"};
  std::string dir = temp.path;
};

// The single argument "a" fills the first place of the message; the second place has no argument
// and shows as a question mark.
const char* const kText5000 = "E 5000: A document of a bytes does not fit a result of ? bytes.";

// The default error log: in the user's own directory of the temporary directory.
const std::string kPrivateDir = "vek-" + std::to_string(geteuid());
// For effective user id 1000 this is vek-1000/vekMxError.log, relative to TMPDIR.
const std::string kDefaultLog = kPrivateDir + "/vekMxError.log";

TEST_F(DMErrorTest, ErrorOfARoutineReachesCodeTextLogAndTrace) {
  {
    // Starting at 1 shows that the constructor really stores its 0.
    short rc = 1;
    VEKDMError status(rc, VEK_CALLTYPE_ROUTINE, "proc", english, "", VEKCallId());
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(status.exception(-2, VEK_COMP_MODELING, 5000, "a"), -2);
    EXPECT_STREQ(status.getExternalMsgId().c_str(), "38M01");
    EXPECT_STREQ(status.getErrorMsg().c_str(), kText5000);
    EXPECT_EQ(status.getErrorMsgId(), 5000);
  }
  std::vector<std::string> log = lines("e.log");
  // One message makes two log lines: a header with the thread id, then the text itself.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_NE(log[0].find(" TID: "), std::string::npos) << log[0];
  EXPECT_EQ(log[1], kText5000);

  std::vector<std::string> trace = lines("t.log");
  // Fatal, because the fixed positions 1 and 7 are read next.
  ASSERT_GT(trace.size(), 30u);
  EXPECT_EQ(trace[1], "/--------------------------- NEW RUN ---------------------------\\");
  EXPECT_EQ(trace[7], "Trace level:                         VEKTRC_ALL (from environment variable VEK_MX_TRACELEVEL)");
  EXPECT_EQ(count(trace, "Tracing component initialized"), 1);
  EXPECT_EQ(count(trace, ") VEKDMError object created."), 1);
  EXPECT_EQ(count(trace, kText5000), 1);
  EXPECT_EQ(count(trace, ") VEKDMError object deleted."), 1);
  struct stat s;
  ASSERT_EQ(stat((dir + "/t.log").c_str(), &s), 0);
  EXPECT_EQ(s.st_mode & 0777, 0600u);
}

// A routine answers with an SQLSTATE, while console and conversion calls answer with the message
// number padded to five digits, so 2097 becomes 02097. A warning of a routine has a code of its
// own, and the numbers 0 and -5 still give a failure code rather than success.
TEST_F(DMErrorTest, ExternalCodes) {
  struct Case {
    VEKCallType type;
    short severity;
    long number;
    const char* code;
  } cases[] = {{VEK_CALLTYPE_ROUTINE, -2, 3180, "38M00"},  {VEK_CALLTYPE_ROUTINE, 1, 17, "01HM0"},
               {VEK_CALLTYPE_CONSOLE, -2, 5000, "05000"},  {VEK_CALLTYPE_CONVERSION, -2, 2097, "02097"},
               {VEK_CALLTYPE_ROUTINE, -2, -5, "38M01"},    {VEK_CALLTYPE_ROUTINE, -2, 0, "38M01"}};
  for (const Case& c : cases) {
    short rc = 1;
    // Each case gets a new status object; a kept error from the case before could otherwise
    // outrank the new one.
    VEKDMError status(rc, c.type, "proc", english, "", VEKCallId());
    status.exception(c.severity, VEK_COMP_MODELING, c.number, "a");
    EXPECT_STREQ(status.getExternalMsgId().c_str(), c.code) << c.type << " " << c.number;
  }
}

TEST_F(DMErrorTest, NoErrorIsSuccess) {
  short rc = 1;
  VEKDMError status(rc, VEK_CALLTYPE_ROUTINE, "proc", english, "", VEKCallId());
  EXPECT_EQ(rc, 0);
  EXPECT_STREQ(status.getExternalMsgId().c_str(), "00000");
  EXPECT_STREQ(status.getErrorMsg().c_str(), "");
  EXPECT_EQ(status.synchronizeWithKernelError(), 0) << "messaging was never started";
  EXPECT_EQ(status.getErrorMsgId(), 0);
  // Neither the constructor nor the queries may start messaging. The 0 also relies on the status
  // objects of earlier tests having ended what they started.
  EXPECT_EQ(VEKMsg::instanceExists(), 0);
}

// The first error has severity -2, so neither the warning (1) nor the message of severity 0
// replaces it. Only resetErrorState brings the call back to 00000.
TEST_F(DMErrorTest, WarningAfterAnErrorKeepsTheCallFailed) {
  short rc = 1;
  VEKDMError status(rc, VEK_CALLTYPE_ROUTINE, "proc", english, "", VEKCallId());
  status.exception(-2, VEK_COMP_KERNEL, 3180);
  status.exception(1, VEK_COMP_MODELING, 17);
  status.exception(0, VEK_COMP_MODELING, 18);
  EXPECT_EQ(status.getErrorMsgId(), 3180);
  EXPECT_STREQ(status.getExternalMsgId().c_str(), "38M00");
  status.resetErrorState();
  EXPECT_STREQ(status.getExternalMsgId().c_str(), "00000");
  EXPECT_STREQ(status.getErrorMsg().c_str(), "");
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 0) << "the thread's last message is cleared too";
}

TEST_F(DMErrorTest, SynchronizeTakesTheFacilitysLastMessage) {
  short rc = 1;
  VEKDMError status(rc, VEK_CALLTYPE_ROUTINE, "proc", english, "", VEKCallId());
  EXPECT_EQ(status.init(), 0);
  // Raised at the facility directly, past the status object, so only synchronizeWithKernelError
  // can bring it in.
  VEKMsg::exception(-2, VEK_COMP_KERNEL, 3180);
  EXPECT_EQ(status.synchronizeWithKernelError(), -2);
  EXPECT_EQ(status.getErrorMsgId(), 3180);
  EXPECT_STREQ(status.getExternalMsgId().c_str(), "38M00");
  EXPECT_EQ(status.getErrorMsg().compare(VEKMsg::getLastMessage()), 0);
  EXPECT_EQ(status.init(), 0) << "a second init starts the facility again";
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 0);
}

TEST_F(DMErrorTest, ErrorFileFallsBackToTheTemporaryDirectory) {
  // The file's directory does not exist, so the named log cannot be created.
  setenv("VEK_MX_ERRORFILE", (dir + "/missing/e.log").c_str(), 1);
  {
    short rc = 1;
    VEKDMError conversion(rc, VEK_CALLTYPE_CONVERSION, "PMML Conversion", english, "", VEKCallId());
    conversion.exception(-2, VEK_COMP_DACC, 2097, "x");
  }
  // Must be checked before the routine runs, because the routine creates this same file.
  EXPECT_FALSE(exists(kDefaultLog.c_str())) << "model conversion keeps no error file";
  {
    short rc = 1;
    VEKDMError routine(rc, VEK_CALLTYPE_ROUTINE, "proc", english, "", VEKCallId());
    routine.exception(-2, VEK_COMP_MODELING, 5000, "a");
  }
  EXPECT_EQ(lines(kDefaultLog.c_str()).back(), kText5000);
  EXPECT_FALSE(exists("missing"));
}

TEST_F(DMErrorTest, ErrorFileThatIsALinkIsNotUsed) {
  std::string target = dir + "/target";
  std::ofstream(target) << "precious\n";
  ASSERT_EQ(symlink(target.c_str(), (dir + "/e.log").c_str()), 0);
  {
    short rc = 1;
    VEKDMError routine(rc, VEK_CALLTYPE_ROUTINE, "proc", english, "", VEKCallId());
    routine.exception(-2, VEK_COMP_MODELING, 5000, "a");
  }
  // The link's target still holds only its first line, so the message was not appended through the
  // link.
  EXPECT_EQ(lines("target"), std::vector<std::string>{"precious"});
  EXPECT_EQ(lines(kDefaultLog.c_str()).back(), kText5000);
}

TEST_F(DMErrorTest, TheDefaultLogsDirectoryIsTheUsersAlone) {
  unsetenv("VEK_MX_ERRORFILE");
  {
    short rc = 1;
    VEKDMError routine(rc, VEK_CALLTYPE_ROUTINE, "proc", english, "", VEKCallId());
    routine.exception(-2, VEK_COMP_MODELING, 5000, "a");
  }
  struct stat s;
  // lstat looks at the entry itself, so a link to some directory would not pass as one.
  ASSERT_EQ(lstat((dir + "/" + kPrivateDir).c_str(), &s), 0);
  EXPECT_TRUE(S_ISDIR(s.st_mode));
  EXPECT_EQ(s.st_mode & 0777, 0700u);
  ASSERT_EQ(lstat((dir + "/" + kDefaultLog).c_str(), &s), 0);
  EXPECT_EQ(s.st_mode & 0777, 0600u);
}

// A default log that cannot be had (its directory's name taken by a link, a directory open to others or a
// file): every call goes on without a log and says which variable names another one; nothing is written
// where the taken name leads.
TEST_F(DMErrorTest, ACallGoesOnWithoutADefaultLogItCannotHave) {
  unsetenv("VEK_MX_ERRORFILE");
  const std::string privateDir = dir + "/" + kPrivateDir;
  const std::string elsewhere = dir + "/elsewhere";
  struct Case {
    const char* name;
    // The lambdas capture local paths, which a plain function pointer could not hold.
    std::function<void()> take;
  } cases[] = {
      {"a link to another directory", [&] { ASSERT_EQ(symlink(elsewhere.c_str(), privateDir.c_str()), 0); }},
      {"a directory others may write",
       [&] {
         ASSERT_EQ(mkdir(privateDir.c_str(), 0700), 0);
         // mkdir's mode is cut down by the umask, so the open permissions are set separately.
         ASSERT_EQ(chmod(privateDir.c_str(), 0777), 0);
       }},
      {"a plain file", [&] { std::ofstream(privateDir) << "x\n"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew in each round, since the round ends by removing it.
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0777), 0);
    c.take();
    for (VEKCallType type : {VEK_CALLTYPE_ROUTINE, VEK_CALLTYPE_CONSOLE}) {
      // Capturing spans the whole life of the status object, so the warning counts whether the
      // constructor or init() writes it.
      testing::internal::CaptureStderr();
      {
        short rc = 1;
        VEKDMError status(rc, type, "proc", english, "", VEKCallId());
        EXPECT_EQ(status.init(), 0) << type;
        EXPECT_EQ(status.getErrorMsgId(), 0) << type;
      }
      const std::string warning = testing::internal::GetCapturedStderr();
      EXPECT_NE(warning.find("Warning: The error log file " + dir + "/" + kDefaultLog +
                             " cannot be opened for appending. Set VEK_MX_ERRORFILE"),
                std::string::npos)
          << warning;
    }
    EXPECT_FALSE(exists("elsewhere/vekMxError.log"));
    // FTW_DEPTH visits a directory's content before the directory, so each remove finds it empty.
    // FTW_PHYS does not follow links, so in the first case the link goes and not what it leads to.
    nftw(privateDir.c_str(), [](const char* name, const struct stat*, int, struct FTW*) { return ::remove(name); },
         16, FTW_DEPTH | FTW_PHYS);
    rmdir(elsewhere.c_str());
  }
}

// A log the user's own directory holds but that cannot be opened (here a directory in its place): a call
// that must log fails with 2097, a console program goes on with the warning.
TEST_F(DMErrorTest, AConsoleProgramGoesOnWithoutALogItCannotOpen) {
  unsetenv("VEK_MX_ERRORFILE");
  ASSERT_EQ(mkdir((dir + "/" + kPrivateDir).c_str(), 0700), 0);
  // A directory under the log's name cannot be opened for appending, not even by root.
  ASSERT_EQ(mkdir((dir + "/" + kDefaultLog).c_str(), 0700), 0);
  {
    short rc = 1;
    VEKDMError routine(rc, VEK_CALLTYPE_ROUTINE, "proc", english, "", VEKCallId());
    EXPECT_EQ(routine.init(), -2);
    EXPECT_EQ(routine.getErrorMsgId(), 2097);
  }
  testing::internal::CaptureStderr();
  short rc = 1;
  VEKDMError console(rc, VEK_CALLTYPE_CONSOLE, "vekdbstatus", english, "", VEKCallId());
  EXPECT_EQ(console.init(), 0);
  const std::string warning = testing::internal::GetCapturedStderr();
  EXPECT_NE(warning.find("Warning: The error log file " + dir + "/" + kDefaultLog +
                         " cannot be opened for appending. Set VEK_MX_ERRORFILE"),
            std::string::npos)
      << warning;
  // The warning goes to the error stream only and is not kept as the call's error.
  EXPECT_EQ(console.getErrorMsgId(), 0);
}

TEST_F(DMErrorTest, Converters) {
  short rc = 1;
  VEKDMError status(rc, VEK_CALLTYPE_ROUTINE, "proc", english, "1208", VEKCallId());
  EXPECT_EQ(rc, 0);
  ASSERT_NE(status.getConverter(), nullptr);
  // The status object refuses to close its own converter; asking for its name afterwards shows
  // that it is still open.
  EXPECT_EQ(status.deleteConverter(status.getConverter()), -2);
  UErrorCode e = U_ZERO_ERROR;
  EXPECT_NE(ucnv_getName(status.getConverter(), &e), nullptr);
  EXPECT_EQ(status.deleteConverter(status.createConverter("UTF-8", 0)), 0);
  EXPECT_EQ(status.deleteConverter(nullptr), 0);
  // Starts messaging from the original, so that the copy below finds it running and must leave it
  // running.
  EXPECT_EQ(status.init(), 0);
  {
    VEKDMError copy(status);
    ASSERT_NE(copy.getConverter(), nullptr);
    // The copy opens a converter of its own: with a shared one, two objects would each hold what
    // only one may close.
    EXPECT_NE(copy.getConverter(), status.getConverter());
    copy.exception(1, VEK_COMP_MODELING, 17);
    EXPECT_EQ(VEKMsg::instanceExists(), 1);
  }
  EXPECT_EQ(VEKMsg::instanceExists(), 1) << "the copy ends only the messaging it started itself";
}

TEST_F(DMErrorTest, UnknownCodePageRaises1601) {
  short rc = 0;
  VEKDMError status(rc, VEK_CALLTYPE_ROUTINE, "proc", english, "no-such-codepage", VEKCallId());
  EXPECT_EQ(rc, -2);
  EXPECT_EQ(status.getConverter(), nullptr);
  EXPECT_EQ(status.getErrorMsgId(), 1601);
  EXPECT_STREQ(status.getErrorMsg().c_str(), "E 1601: The code page no-such-codepage is not supported.");
}

// Closing the trace with each status object would write the initialization line five times instead
// of once.
TEST_F(DMErrorTest, StatusObjectPerRowKeepsTheTraceFileOpen) {
  for (int row = 0; row < 5; ++row) {
    short rc = 1;
    VEKDMError status(rc, VEK_CALLTYPE_ROUTINE, "udf", english, "", VEKCallId());
    EXPECT_EQ(rc, 0);
  }
  std::vector<std::string> trace = lines("t.log");
  EXPECT_EQ(count(trace, "Tracing component initialized"), 1);
  EXPECT_EQ(count(trace, ") VEKDMError object created."), 5);
}

TEST_F(DMErrorTest, PMMLConverterStatus) {
  short rc = 1;
  VEKDMError status = VEKDMError::initForPMMLConverter(rc);
  EXPECT_EQ(rc, 0);
  status.exception(-2, VEK_COMP_DACC, 2097, "x");
  // The five-digit form shows that the object was set up as a conversion call, not as a routine.
  EXPECT_STREQ(status.getExternalMsgId().c_str(), "02097");
}

} // namespace
