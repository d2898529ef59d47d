// Tests of the status record: the cancel answers, progress clamping, the progress file, the
// kernel-information document and the values of a progress row.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include <unicode/locid.h>
#include <unicode/ucnv.h>

#include "common/message.h"

#include "test_support.h"

// Reaches the private document builder of an instance.
class VEKMsgTestPeer {
public:
  // Lends the caller's record to the singleton for one call. The returned text is a new[] array
  // that the caller frees, so it is copied into a string before delete[]. An instance must already
  // exist, which the ProgressTest fixture provides.
  static std::string kernelInfo(const VEKKernelInfo& info) {
    VEKMsg& m = VEKMsg::getInstance();
    m.kernelInfo = &info;
    char* text = nullptr;
    EXPECT_EQ(0, m.kernelInfoAsXML(&text));
    std::string result = text != nullptr ? text : "";
    delete[] text;
    // The tests pass a temporary record, so the instance must drop its pointer before that record
    // is destroyed at the end of the caller's expression.
    m.kernelInfo = nullptr;
    return result;
  }
};

// Gives each test a fresh instance, so status values set by one test do not reach the next, and a
// temporary directory for progress files.
class ProgressTest : public ::testing::Test {
protected:
  void SetUp() override {
    VEKLocale english(new icu::Locale("en", "US"));
    UErrorCode status = U_ZERO_ERROR;
    UConverter* utf8 = ucnv_open("UTF-8", &status);
    ASSERT_EQ(0, VEKMsg::init(VEK_CALLTYPE_ROUTINE, "proc", VEKCallId(), nullptr, "NONE", nullptr,
                              nullptr, utf8, &english));
    ucnv_close(utf8);
  }
  void TearDown() override {
    // Exits until no instance is left. A test that has already called exit itself therefore needs
    // no special handling here.
    while (VEKMsg::instanceExists())
      VEKMsg::exit();
  }
  double progress() {
    long phase, iteration, quality, message;
    double p, value;
    VEKMsg::getStatus(phase, iteration, p, quality, value, message);
    return p;
  }
  TempDir temp{"vekprog"};
  std::string dir = temp.path;
};

// Uses plain TEST instead of the fixture because no instance may exist. Updates then answer with a
// cancel request, while both forms of initStatus, for a table and for a file, fail with -2.
TEST(ProgressWithoutInstance, EveryUpdateAnswersStop) {
  ASSERT_EQ(0, VEKMsg::instanceExists());
  EXPECT_EQ(VEK_CANCEL_REQUESTED, VEKMsg::writeStatus(1, 2, 0.5, 3, 4.0, 5));
  EXPECT_EQ(VEK_CANCEL_REQUESTED, VEKMsg::updateStatusPhase(1, 2, 0.5));
  EXPECT_EQ(VEK_CANCEL_REQUESTED, VEKMsg::updateStatusIteration(2, 0.5));
  EXPECT_EQ(VEK_CANCEL_REQUESTED, VEKMsg::updateStatusProgress(0.5));
  EXPECT_EQ(VEK_CANCEL_REQUESTED, VEKMsg::incrementStatusIteration(1));
  EXPECT_EQ(VEK_CANCEL_REQUESTED, VEKMsg::incrementStatusProgress(0.1));
  EXPECT_EQ(VEK_CANCEL_REQUESTED, VEKMsg::updateStatusQuality(1, 0.5));
  EXPECT_EQ(VEK_CANCEL_REQUESTED, VEKMsg::updateStatusMessage(1, "t"));
  EXPECT_EQ(VEK_CANCEL_REQUESTED, VEKMsg::pollStatus(0.5));
  EXPECT_EQ(-2, VEKMsg::initStatus("T", VEKCallId(), 1));
  EXPECT_EQ(-2, VEKMsg::initStatus("f", 0, nullptr, 0));
  EXPECT_EQ(0, VEKMsg::taskIsRunning());
  // The value 7 is a marker: finding it again after getStatus shows that the call leaves its
  // output arguments untouched when there is no instance.
  long phase = 7, iteration = 7, quality = 7, message = 7;
  double p = 7, value = 7;
  VEKMsg::getStatus(phase, iteration, p, quality, value, message);
  EXPECT_EQ(7, phase);
  EXPECT_EQ(7.0, p);
}

TEST_F(ProgressTest, ProgressIsClampedAndANewIterationStartsAtZero) {
  const struct {
    double set;
    double stored;
  } cases[] = {{1.5, 1}, {-0.2, 0}, {0.25, 0.25}, {1, 1}, {0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(VEK_CANCEL_NONE, VEKMsg::updateStatusProgress(c.set));
    EXPECT_DOUBLE_EQ(c.stored, progress()) << c.set;
  }
  VEKMsg::updateStatusProgress(0.6);
  VEKMsg::incrementStatusProgress(0.3);
  VEKMsg::incrementStatusProgress(0.3);
  // The sum 0.6 + 0.3 + 0.3 would be 1.2, so increments are held to the upper limit as well as
  // direct settings.
  EXPECT_DOUBLE_EQ(1, progress());
  VEKMsg::updateStatusIteration(4, 0.7);
  EXPECT_EQ(VEK_CANCEL_NONE, VEKMsg::incrementStatusIteration(1));
  long phase, iteration, quality, message;
  double p, value;
  VEKMsg::getStatus(phase, iteration, p, quality, value, message);
  // Iteration 4 plus 1 gives 5, and the progress of 0.7 that belonged to iteration 4 falls back to
  // 0.
  EXPECT_EQ(5, iteration);
  EXPECT_DOUBLE_EQ(0, p);
  // Progress 7.0 is stored as 1 through writeStatus too, while the other numbers are stored as
  // given.
  EXPECT_EQ(VEK_CANCEL_NONE, VEKMsg::writeStatus(9051, 2, 7.0, 11, 0.125, 12));
  VEKMsg::getStatus(phase, iteration, p, quality, value, message);
  EXPECT_EQ(9051, phase);
  EXPECT_DOUBLE_EQ(1, p);
  EXPECT_EQ(11, quality);
  EXPECT_DOUBLE_EQ(0.125, value);
  EXPECT_EQ(12, message);
}

TEST_F(ProgressTest, ProgressFileGetsFifteenLinesPerReport) {
  std::string file = dir + "/progress.txt";
  { std::ofstream(file) << "old content\n"; }
  ASSERT_EQ(0, VEKMsg::initStatus(file.c_str(), 0, nullptr, 0));
  // A report is six number lines followed by nine text lines. The null second text still takes an
  // empty line, which keeps "c" in its place as the third text.
  VEKMsg::writeStatus(9050, 1, 0.5, 7, 2.5, 9, "a", nullptr, "c");
  // Changes progress alone, yet appends a complete second report that repeats the other values and
  // texts. One third is written with six digits, as 0.333333.
  VEKMsg::updateStatusProgress(1.0 / 3);
  VEKMsg::exit();
  // The expected text starts with the first report, so the content that was in the file beforehand
  // must be gone.
  EXPECT_EQ("9050\n1\n0.5\n7\n2.5\n9\na\n\nc\n\n\n\n\n\n\n"
            "9050\n1\n0.333333\n7\n2.5\n9\na\n\nc\n\n\n\n\n\n\n",
            readFile(file));
}

// A null or empty file name returns 1, whereas a file that cannot be opened returns -2 and records
// its path and the system error number as message arguments.
TEST_F(ProgressTest, ProgressFileErrors) {
  EXPECT_EQ(1, VEKMsg::initStatus(nullptr, 0, nullptr, 0));
  EXPECT_EQ(2187, VEKMsg::getLastMessageNumber());
  EXPECT_EQ(1, VEKMsg::getLastErrorType());
  EXPECT_EQ(1, VEKMsg::initStatus("", 0, nullptr, 0));
  std::string bad = dir + "/missing/progress.txt";
  EXPECT_EQ(-2, VEKMsg::initStatus(bad.c_str(), 0, nullptr, 0));
  EXPECT_EQ(2186, VEKMsg::getLastMessageNumber());
  EXPECT_STREQ(bad.c_str(), VEKMsg::getLastMessageArg1().c_str());
  EXPECT_STREQ("2", VEKMsg::getLastMessageArg2().c_str()); // ENOENT
  // A failed initStatus does not cancel the run: later updates still answer that it may go on.
  EXPECT_EQ(VEK_CANCEL_NONE, VEKMsg::updateStatusProgress(0.5));
}

TEST_F(ProgressTest, ProgressTableNameWithoutDatabaseWritesNothing) {
  EXPECT_EQ(0, VEKMsg::initStatus("", VEKCallId(), 1));
  EXPECT_EQ(0, VEKMsg::initStatus("U.PROG", VEKCallId(), 1));
  const long phases[] = {9050};
  // Without a database, setting a table name and writing kernel information both succeed with 0,
  // but a cancel request fails with -2.
  EXPECT_EQ(0, VEKMsg::writeKernelInfo(VEKKernelInfo{phases, 1, 0, 0}));
  EXPECT_EQ(0, VEKMsg::taskIsRunning());
  EXPECT_EQ(-2, VEKMsg::writeCancelRequest());
  EXPECT_EQ(VEK_CANCEL_NONE, VEKMsg::updateStatusProgress(0.5));
}

TEST_F(ProgressTest, KernelInfoDocuments) {
  const long phases[] = {9050, 9051};
  // The part shared by all three cases. The id is the phase number from the array, while sequence
  // counts positions from 1.
  const std::string list = "<KernelInfo><KernelPhaseList size=\"2\"><KernelPhase id=\"9050\" sequence=\"1\">Phase 1"
                           "</KernelPhase><KernelPhase id=\"9051\" sequence=\"2\">Phase 2</KernelPhase>"
                           "</KernelPhaseList><SubPhaseType id=\"0\">Subphase</SubPhaseType>";
  // Zero means a time limit is supported but not set, a negative value means it is unsupported,
  // and a positive value is written out as the limit.
  const struct {
    long maxExecTime;
    const char* timeElement;
  } cases[] = {{0, "<MaxExecTime supported=\"yes\"/>"},
               {-1, "<MaxExecTime supported=\"no\"/>"},
               {30, "<MaxExecTime supported=\"yes\" value=\"30\"/>"}};
  for (const auto& c : cases)
    EXPECT_EQ(list + c.timeElement + "</KernelInfo>",
              VEKMsgTestPeer::kernelInfo(VEKKernelInfo{phases, 2, 0, c.maxExecTime}));
  // An empty list still produces its element with size 0, and the phase pointer may then be null.
  // A nonzero subphase id takes its text from the message of that number, and -5 counts as
  // unsupported just like -1.
  EXPECT_EQ("<KernelInfo><KernelPhaseList size=\"0\"></KernelPhaseList><SubPhaseType id=\"1003\">Memory "
            "allocation error occurred.</SubPhaseType><MaxExecTime supported=\"no\"/></KernelInfo>",
            VEKMsgTestPeer::kernelInfo(VEKKernelInfo{nullptr, 0, 1003, -5}));
}

TEST_F(ProgressTest, ProgressRowValues) {
  VEKMsg::writeStatus(0, 3, 0.5, 4711, 1.5, 5000, "t1");
  VEKMsg::ProgressRowValues v = VEKMsg::getInstance().iprogressRowValues();
  // Phase 0 stands for no phase: the row marks the id as null and shows "---".
  EXPECT_EQ(1, v.phaseIdIsNull);
  EXPECT_STREQ("---", v.phaseText.c_str());
  EXPECT_STREQ("proc", v.procName.c_str());
  EXPECT_EQ(3, v.iteration);
  EXPECT_STREQ("Unknown Quality Measure", v.qualityText.c_str());
  // The message has two places for arguments but only "t1" was given, so the second shows "?".
  EXPECT_STREQ("A document of t1 bytes does not fit a result of ? bytes.", v.messageText.c_str());
  // The number 4711 has no text of its own. Unlike 0, it is kept as the phase id and only its text
  // becomes a generic one.
  VEKMsg::writeStatus(4711, 3, 0.5, 0, 0, 4711);
  v = VEKMsg::getInstance().iprogressRowValues();
  EXPECT_EQ(0, v.phaseIdIsNull);
  EXPECT_EQ(4711, v.phaseId);
  EXPECT_STREQ("Unknown Kernel Phase", v.phaseText.c_str());
  EXPECT_STREQ("Unknown Progress Message", v.messageText.c_str());
}

// A row without a message says so, and the message of one phase is not repeated on the rows of the
// next: a new phase starts without message; the same phase keeps its message.
TEST_F(ProgressTest, AMessageStaysWithItsPhase) {
  VEKMsg::writeStatus(4711, 1, 0.1, 0, 0, 0);
  EXPECT_STREQ("---", VEKMsg::getInstance().iprogressRowValues().messageText.c_str());
  VEKMsg::writeStatus(4711, 1, 0.2, 0, 0, 5000, "t1");
  // Repeating phase 4711 keeps message 5000 together with its argument "t1", although iteration
  // and progress change.
  VEKMsg::updateStatusPhase(4711, 2, 0.3);
  VEKMsg::ProgressRowValues v = VEKMsg::getInstance().iprogressRowValues();
  EXPECT_EQ(5000, v.messageId);
  EXPECT_STREQ("A document of t1 bytes does not fit a result of ? bytes.", v.messageText.c_str());
  VEKMsg::updateStatusPhase(4712, 0, 0.4);
  v = VEKMsg::getInstance().iprogressRowValues();
  EXPECT_EQ(0, v.messageId);
  EXPECT_STREQ("---", v.messageText.c_str());
}

TEST_F(ProgressTest, ProgressRowTextsAreCutOnCharacterBoundaries) {
  std::string longText;
  for (int i = 0; i < 400; ++i)
    longText += "\xE2\x82\xAC"; // three bytes each
  // The argument alone is 400 * 3 = 1200 bytes, more than the 1000 bytes the row text may hold.
  VEKMsg::writeStatus(0, 0, 0, 0, 0, 5000, longText.c_str());
  VEKMsg::ProgressRowValues v = VEKMsg::getInstance().iprogressRowValues();
  std::string message = v.messageText.c_str();
  EXPECT_LE(message.size(), 1000u);
  EXPECT_GT(message.size(), 996u);
  // The prefix takes 14 bytes, leaving 986, which hold 328 whole characters or 984 bytes. The size
  // is therefore 998; a remainder here would mean that a character was split.
  EXPECT_EQ(0u, (message.size() - std::string("A document of ").size()) % 3);
}
