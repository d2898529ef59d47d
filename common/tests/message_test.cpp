// Tests of the message facility: the fixed answers without an instance, catalog texts and their
// fallbacks, the stored last message, nesting of init/exit, the error log and per-thread instances.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <unicode/locid.h>
#include <unicode/ucnv.h>

#include "common/message.h"
#include "common/mutex.h"
#include "common/trace.h"

#include "test_support.h"

// One message instance for the test's thread: English locale, no error log unless one is named.
class MessageTest : public ::testing::Test {
protected:
  // A fatal failure here skips the test body, so no test runs nested inside an instance that an
  // earlier one left on this thread.
  void SetUp() override { ASSERT_EQ(0, VEKMsg::instanceExists()); }
  void TearDown() override {
    // Each init needs its own exit, so one call would not undo a nested start. The loop also
    // cleans up when a failed assertion ended the test between the two.
    while (VEKMsg::instanceExists())
      VEKMsg::exit();
  }
  // Returns what init returns: 0, or -2 when the catalog or the error log cannot be used. The
  // instance exists in the -2 case too and holds the message that says why. The tests pass the
  // address of a local int as the database, which serves only to tell one database from another.
  short start(const char* errorFile = "NONE", const char* catalogName = nullptr, void* database = nullptr) {
    VEKLocale english(new icu::Locale("en", "US"));
    return VEKMsg::init(VEK_CALLTYPE_ROUTINE, "proc", VEKCallId(), catalogName, errorFile, nullptr,
                        database, nullptr, &english);
  }
};

TEST(MessageWithoutInstance, GivesTheFixedAnswersAndWritesNothing) {
  ASSERT_EQ(0, VEKMsg::instanceExists());
  EXPECT_STREQ("Messaging not initialized !", VEKMsg::getLastMessage().c_str());
  EXPECT_EQ(9999, VEKMsg::getLastMessageNumber());
  EXPECT_EQ(-2, VEKMsg::getLastErrorType());
  EXPECT_EQ(-2, VEKMsg::worstExceptionCode());
  EXPECT_EQ(VEK_COMP_UTIL, VEKMsg::getLastComponent());
  // Both arguments are dropped: severity 1 would give the letter W and the number 17, but the
  // answer is always the severe 9999 text.
  EXPECT_STREQ("S 9999: Messaging not initialized !", VEKMsg::getFullMessage(17, 1).c_str());
  EXPECT_STREQ("Messaging not initialized !", VEKMsg::getMessage(17, "x").c_str());
  EXPECT_STREQ("", VEKMsg::getLastMessageArg1().c_str());
  EXPECT_EQ(9999, VEKMsg::resetMessage());
  // The severity comes back unchanged even when nothing can be recorded, so a caller may use the
  // call as its own return code.
  EXPECT_EQ(-2, VEKMsg::exception(-2, VEK_COMP_KERNEL, 3000));
  EXPECT_EQ(1, VEKMsg::exception(1, VEK_COMP_KERNEL, 3000, "a"));
  // These two have no result to look at. The test only asks that they return and, by the check
  // after them, that they do not create an instance.
  VEKMsg::ignorePreviousError();
  VEKMsg::setMessageHeader("h");
  EXPECT_EQ(0, VEKMsg::instanceExists());
}

// Information (0) and a warning (1) count as success and give 0. The errors -2 and -3, and also a
// positive 2, give 2.
TEST(MessageStatic, RcToExitCode) {
  const struct {
    short rc;
    int exitCode;
  } cases[] = {{0, 0}, {1, 0}, {-2, 2}, {-3, 2}, {2, 2}};
  for (const auto& c : cases)
    EXPECT_EQ(c.exitCode, VEKMsg::rcToExitCode(c.rc)) << c.rc;
}

TEST(MessageStatic, SeverityLettersAndComponentNames) {
  EXPECT_STREQ("I", VEKMsg::severity(0));
  EXPECT_STREQ("W", VEKMsg::severity(1));
  EXPECT_STREQ("E", VEKMsg::severity(-2));
  EXPECT_STREQ("S", VEKMsg::severity(-3));
  // A number that is none of the four severities is shown as an error, not as information.
  EXPECT_STREQ("E", VEKMsg::severity(7));
  EXPECT_STREQ("Data Access API", componentName(VEK_COMP_DACC));
  EXPECT_STREQ("Modeling SQL API", componentName(VEK_COMP_MODELING));
  // A number without a component still gets a printable name here, whereas the trace name of -1 is
  // a null pointer that a caller has to check. Trace names are padded to eight characters, as
  // "KERNEL  " shows.
  EXPECT_STREQ("Unknown Component", componentName(static_cast<VEK_Component>(13)));
  EXPECT_STREQ("KERNEL  ", componentTraceName(VEK_COMP_KERNEL));
  EXPECT_STREQ("MODELING", componentTraceName(VEK_COMP_MODELING));
  EXPECT_EQ(nullptr, componentTraceName(-1));
}

// The argument list ends at the first null. For "x", null, "z" only (x) is printed, and with a
// null in first place the brackets go as well, even though "y" follows.
TEST_F(MessageTest, UnknownNumberGivesFallbackWithLeadingPresentArguments) {
  ASSERT_EQ(0, start());
  const struct {
    const char* a1;
    const char* a2;
    const char* a3;
    const char* expected;
  } cases[] = {
      {"x", "y", nullptr, "E 4711: An exception occurred. (x, y)"},
      {"x", nullptr, "z", "E 4711: An exception occurred. (x)"},
      {nullptr, "y", nullptr, "E 4711: An exception occurred."},
      {nullptr, nullptr, nullptr, "E 4711: An exception occurred."},
  };
  for (const auto& c : cases)
    EXPECT_STREQ(c.expected, VEKMsg::getFullMessage(4711, -2, c.a1, c.a2, c.a3).c_str());
  // getMessage puts neither severity nor number in front and uses the caller's own text when the
  // number is not in the catalog. All six arguments are appended to it.
  EXPECT_STREQ("Fallback (a, b, c, d, e, f)",
               VEKMsg::getMessage(4711, "Fallback", "a", "b", "c", "d", "e", "f").c_str());
}

TEST_F(MessageTest, CatalogResolvesNumbersWithArguments) {
  ASSERT_EQ(0, start());
  // The text of 5000 names two arguments. "a" fills the first, and the second was not given, so it
  // prints as "?".
  EXPECT_STREQ("E 5000: A document of a bytes does not fit a result of ? bytes.", VEKMsg::getFullMessage(5000, -2, "a").c_str());
  // The fallback text is passed as "unused" so that it would show in the result if the catalog
  // lookup failed.
  EXPECT_STREQ("The fields A and B cannot be merged because their names differ.",
               VEKMsg::getMessage(2060, "unused", "A", "B").c_str());
  // An argument named in the text but not given shows as "?".
  EXPECT_STREQ("The fields A and ? cannot be merged because their names differ.",
               VEKMsg::getMessage(2060, "unused", "A").c_str());
  EXPECT_STREQ("S 1003: Memory allocation error occurred.", VEKMsg::getFullMessage(1003, -3).c_str());
  // The model's memory message reads as a sentence whether the size asked for is known or not.
  EXPECT_STREQ("E 1802: Not enough memory for the model (bytes asked for: 4096).",
               VEKMsg::getFullMessage(1802, -2, "4096").c_str());
  // The word "unknown" is passed as an ordinary argument. Leaving the argument out would print "?"
  // instead.
  EXPECT_STREQ("E 1802: Not enough memory for the model (bytes asked for: unknown).",
               VEKMsg::getFullMessage(1802, -2, "unknown").c_str());
}

TEST_F(MessageTest, LongResultsGrowTheFormatBuffer) {
  ASSERT_EQ(0, start());
  // The argument alone has 3000 characters, and the comparison below covers the whole text, so a
  // cut at any point would show.
  std::string big(3000, 'q');
  VEKString text = VEKMsg::getMessage(5000, "unused", big.c_str());
  EXPECT_EQ("A document of " + big + " bytes does not fit a result of ? bytes.", text.c_str());
}

// A failed catalog does not stop the messaging. Init returns -2 but leaves an instance behind, and
// 2499 has to be printed through the fallback because the catalog that would hold its text is the
// one that could not be opened.
TEST_F(MessageTest, MissingCatalogRaisesItsMessageAndTextsStillComeOut) {
  EXPECT_EQ(-2, start("NONE", "nosuchcatalog"));
  ASSERT_EQ(1, VEKMsg::instanceExists());
  EXPECT_EQ(2499, VEKMsg::getLastMessageNumber());
  EXPECT_STREQ("nosuchcatalog", VEKMsg::getLastMessageArg1().c_str());
  // The second argument is the locale the catalog was wanted for, here the one start() passes.
  EXPECT_STREQ("en_US", VEKMsg::getLastMessageArg2().c_str());
  EXPECT_STREQ("E 2499: An exception occurred. (nosuchcatalog, en_US)", VEKMsg::getLastMessage().c_str());
  // The same call gives the full sentence when the catalog is there, so this is the fallback at
  // work and not an unknown number.
  EXPECT_STREQ("E 5000: An exception occurred. (a)", VEKMsg::getFullMessage(5000, -2, "a").c_str());
}

// A new message is stored when it is at least as serious as the stored one, so equal severities
// replace each other. After error 30, warning 22 leaves 30 in place, while error 31 takes over.
TEST_F(MessageTest, LastMessageMovesOnlyTowardsMoreSeriousSeverities) {
  ASSERT_EQ(0, start());
  // Each step: severity raised, number raised, number stored afterwards.
  const struct {
    short severity;
    long number;
    long stored;
  } steps[] = {
      {0, 10, 10},   // information on nothing
      {0, 11, 11},   // information replaces information
      {1, 20, 20},   // warning replaces information
      {0, 12, 20},   // information does not replace a warning
      {1, 21, 21},   // warning replaces a warning
      {-2, 30, 30},  // error replaces a warning
      {1, 22, 30},   // warning does not replace an error
      {0, 13, 30},   // information does not replace an error
      {-2, 31, 31},  // error replaces an error
      {-3, 40, 40},  // severe error replaces anything
  };
  for (const auto& s : steps) {
    // The return value is the severity just raised, also in the steps where the message is not
    // stored.
    EXPECT_EQ(s.severity, VEKMsg::exception(s.severity, VEK_COMP_KERNEL, s.number, "arg"));
    EXPECT_EQ(s.stored, VEKMsg::getLastMessageNumber()) << "after " << s.number;
  }
  EXPECT_EQ(-3, VEKMsg::getLastErrorType());
  EXPECT_EQ(VEK_COMP_KERNEL, VEKMsg::getLastComponent());
  // Severe error 40 is still stored and would keep out the information raised next. This call
  // lifts that barrier.
  VEKMsg::ignorePreviousError();
  // The null in the middle shows two rules. The stored arguments keep their places, so the third
  // is still "r", but the printed text stops at the gap and shows only (p).
  VEKMsg::exception(0, VEK_COMP_MODELING, 14, "p", nullptr, "r");
  EXPECT_EQ(14, VEKMsg::getLastMessageNumber());
  EXPECT_EQ(0, VEKMsg::getLastErrorType());
  EXPECT_EQ(VEK_COMP_MODELING, VEKMsg::getLastComponent());
  EXPECT_STREQ("p", VEKMsg::getLastMessageArg1().c_str());
  EXPECT_STREQ("", VEKMsg::getLastMessageArg2().c_str());
  EXPECT_STREQ("r", VEKMsg::getLastMessageArg3().c_str());
  EXPECT_STREQ("I 14: An exception occurred. (p)", VEKMsg::getLastMessage().c_str());
  // Returns the number it clears. Afterwards the number is 0, the component is back to the kernel
  // and the text is empty, not a line with number 0.
  EXPECT_EQ(14, VEKMsg::resetMessage());
  EXPECT_EQ(0, VEKMsg::getLastMessageNumber());
  EXPECT_EQ(VEK_COMP_KERNEL, VEKMsg::getLastComponent());
  EXPECT_STREQ("", VEKMsg::getLastMessage().c_str());
}

TEST_F(MessageTest, NestedInitWithTheSameDatabaseKeepsTheStatusRecord) {
  int db = 0;
  ASSERT_EQ(0, start("NONE", nullptr, &db));
  VEKMsg::updateStatusPhase(9050, 4, 0.5);
  // The second init has the same database address, so the phase and iteration set before it must
  // still be readable through the nested instance.
  ASSERT_EQ(0, start("NONE", nullptr, &db));
  long phase = 0, iteration = 0, quality = 0, message = 0;
  double progress = 0, value = 0;
  VEKMsg::getStatus(phase, iteration, progress, quality, value, message);
  EXPECT_EQ(9050, phase);
  EXPECT_EQ(4, iteration);
  VEKMsg::exit();
  EXPECT_EQ(1, VEKMsg::instanceExists()); // use count back to 1
  VEKMsg::exit();
  EXPECT_EQ(0, VEKMsg::instanceExists());
  VEKMsg::exit(); // no instance: nothing
}

TEST_F(MessageTest, NestedInitWithAnotherDatabaseTakesNothingOver) {
  int db1 = 0, db2 = 0;
  ASSERT_EQ(0, start("NONE", nullptr, &db1));
  VEKMsg::updateStatusPhase(9050, 4, 0.5);
  VEKMsg::exception(-2, VEK_COMP_KERNEL, 3000);
  ASSERT_EQ(0, start("NONE", nullptr, &db2));
  // The values start at -1 so that the zeros below prove getStatus wrote them.
  long phase = -1, iteration = -1, quality = -1, message = -1;
  double progress = -1, value = -1;
  VEKMsg::getStatus(phase, iteration, progress, quality, value, message);
  EXPECT_EQ(0, phase);
  EXPECT_EQ(0, iteration);
  EXPECT_EQ(0, VEKMsg::getLastMessageNumber()); // a new instance starts without a last message
  // Ends the nested instance only. The first one must still be there, and TearDown ends it.
  VEKMsg::exit();
  EXPECT_EQ(1, VEKMsg::instanceExists());
}

TEST_F(MessageTest, ErrorLogGetsTwoLinesPerMessage) {
  TempDir dir("vekmsg");
  std::string log = dir.file("e.log");
  ASSERT_EQ(0, start(log.c_str()));
  VEKMsg::setMessageHeader("HEADER");
  VEKMsg::exception(-2, VEK_COMP_MODELING, 5000, "a");
  VEKMsg::exception(1, VEK_COMP_MODELING, 4711, "x", "y");
  // The instance is ended before the file is read, so the result does not depend on when the log
  // is written out.
  VEKMsg::exit();
  std::istringstream lines(readFile(log));
  std::string line;
  // Only the part after the date can be predicted: the thread's id followed by the header text set
  // above.
  std::string tid = " TID: " + std::to_string(VEKMutex::getCurrentThreadID()) + " HEADER";
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_NE(std::string::npos, line.find(tid)) << line;
  EXPECT_GT(line.find(tid), 0u); // a date comes first
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ("E 5000: A document of a bytes does not fit a result of ? bytes.", line);
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_NE(std::string::npos, line.find(tid));
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ("W 4711: An exception occurred. (x, y)", line);
  // Two messages of two lines each make four lines, so a fifth would be an extra record.
  EXPECT_FALSE(std::getline(lines, line));
  struct stat st;
  ASSERT_EQ(0, stat(log.c_str(), &st));
  // The mask drops the file type bits. The log must be readable and writable by its owner alone.
  EXPECT_EQ(0600u, st.st_mode & 0777u);
}

TEST_F(MessageTest, ErrorLogIsAppendedToNeverTruncated) {
  TempDir dir("vekmsg");
  std::string log = dir.file("e.log");
  { std::ofstream(log) << "earlier\n"; }
  ASSERT_EQ(0, start(log.c_str()));
  VEKMsg::exception(-2, VEK_COMP_MODELING, 5000, "a");
  VEKMsg::exit();
  std::string content = readFile(log);
  // Position 0 means the old line is still at the start, with the new record behind it.
  EXPECT_EQ(0u, content.find("earlier\n"));
  EXPECT_NE(std::string::npos, content.find("E 5000: "));
}

TEST_F(MessageTest, ErrorLogThroughALinkIsRefused) {
  TempDir dir("vekmsg");
  std::string target = dir.file("target");
  std::string link = dir.file("link.log");
  { std::ofstream(target) << "keep\n"; }
  ASSERT_EQ(0, symlink(target.c_str(), link.c_str()));
  // Capturing has to begin before start(), because the refusal is reported from inside init.
  testing::internal::CaptureStderr();
  EXPECT_EQ(-2, start(link.c_str()));
  std::string err = testing::internal::GetCapturedStderr();
  // The instance exists although init returned -2, so the reason can be asked for in the usual
  // way.
  EXPECT_EQ(2097, VEKMsg::getLastMessageNumber());
  EXPECT_STREQ(link.c_str(), VEKMsg::getLastMessageArg1().c_str());
  EXPECT_NE(std::string::npos, err.find("E 2097: The error log file")); // stderr is the fallback
  // The unchanged target shows that nothing was written through the link, not even the message
  // about the refusal.
  EXPECT_EQ("keep\n", readFile(target));
}

// Unlike a log that cannot be opened, "NONE" does not send messages to stderr. The message is
// still stored and can be fetched.
TEST_F(MessageTest, ErrorFileNONEWritesNoLog) {
  testing::internal::CaptureStderr();
  ASSERT_EQ(0, start("NONE"));
  VEKMsg::exception(-2, VEK_COMP_MODELING, 5000, "a");
  EXPECT_EQ("", testing::internal::GetCapturedStderr());
  EXPECT_EQ(5000, VEKMsg::getLastMessageNumber());
}

TEST_F(MessageTest, EveryThreadHasItsOwnInstance) {
  ASSERT_EQ(0, start());
  VEKMsg::exception(-2, VEK_COMP_KERNEL, 3001);
  // Starts at -1, a value not expected from instanceExists, so the 0 checked below must come from
  // the thread.
  std::atomic<int> seenBefore{-1};
  std::atomic<long> otherNumber{0};
  std::thread other([&] {
    seenBefore = VEKMsg::instanceExists();
    VEKLocale english(new icu::Locale("en", "US"));
    VEKMsg::init(VEK_CALLTYPE_CONSOLE, "other", VEKCallId(), nullptr, "NONE", nullptr, nullptr, nullptr,
                 &english);
    VEKMsg::exception(-2, VEK_COMP_KERNEL, 3002);
    otherNumber = VEKMsg::getLastMessageNumber();
    // The thread has to end its own instance, since TearDown runs on the test's thread and reaches
    // only the instance there.
    VEKMsg::exit();
  });
  other.join();
  EXPECT_EQ(0, seenBefore.load());
  EXPECT_EQ(3002, otherNumber.load());
  // 3002 was raised while this instance was alive and is just as serious, so it would have
  // replaced 3001 if the threads shared one.
  EXPECT_EQ(3001, VEKMsg::getLastMessageNumber());
}

// A thread finds its instance without the mutex while the table is unchanged; a change made by
// another thread to the entry it shares (all threads have one id in fixed-id mode) must be seen at
// once, or it would go on using a deleted instance. Fixed-id mode cannot be left: a child process.
TEST_F(MessageTest, LookupSeesChangesToASharedEntryAtOnce) {
  // In this style the child runs the test binary anew instead of only forking, which matters
  // because the statement starts threads of its own.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        VEKMutex::setFixedThreadID();
        bool ok = VEKMsg::instanceExists() == 0;
        ok = ok && start() == 0 && VEKMsg::exception(-2, VEK_COMP_KERNEL, 3001) == -2;
        ok = ok && VEKMsg::getLastMessageNumber() == 3001;
        long seenByOther = 0;
        std::thread other([&] {
          seenByOther = VEKMsg::getLastMessageNumber();  // the shared entry
          VEKMsg::exit();                                // ends it for every thread
        });
        other.join();
        ok = ok && seenByOther == 3001 && VEKMsg::instanceExists() == 0;
        ok = ok && VEKMsg::getLastMessageNumber() == 9999;
        std::thread starter([&] {
          VEKLocale english(new icu::Locale("en", "US"));
          VEKMsg::init(VEK_CALLTYPE_CONSOLE, "other", VEKCallId(), nullptr, "NONE", nullptr, nullptr, nullptr,
                       &english);
          // The starter ends without calling exit, so its instance stays in the shared entry. Its
          // number differs from 3001, so the main thread's answer tells the new instance from the
          // deleted one.
          VEKMsg::exception(-2, VEK_COMP_KERNEL, 3002);
        });
        starter.join();
        ok = ok && VEKMsg::instanceExists() == 1 && VEKMsg::getLastMessageNumber() == 3002;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The own thread's init and exit are seen by its next lookup, also when nesting ends.
TEST_F(MessageTest, InitAndExitAreSeenByTheNextLookup) {
  // This lookup finds nothing. If that result were kept beyond the following init, the later
  // lookups would still answer 9999.
  EXPECT_EQ(9999, VEKMsg::getLastMessageNumber());
  ASSERT_EQ(0, start());
  VEKMsg::exception(-2, VEK_COMP_KERNEL, 3001);
  ASSERT_EQ(0, start());  // nested: a new instance takes the entry's place
  EXPECT_EQ(1, VEKMsg::instanceExists());
  VEKMsg::exception(-2, VEK_COMP_KERNEL, 3003);
  EXPECT_EQ(3003, VEKMsg::getLastMessageNumber());
  VEKMsg::exit();
  EXPECT_EQ(1, VEKMsg::instanceExists());
  VEKMsg::exit();
  EXPECT_EQ(0, VEKMsg::instanceExists());
  EXPECT_EQ(9999, VEKMsg::getLastMessageNumber());
}

TEST(MessageCut, CutsOnCharacterBoundaries) {
  // ICU calls return at once when the status passed in already holds an error, so it must be set
  // before ucnv_open.
  UErrorCode status = U_ZERO_ERROR;
  UConverter* utf8 = ucnv_open("UTF-8", &status);
  ASSERT_TRUE(U_SUCCESS(status));
  // "aé€" is 1 + 2 + 3 bytes in UTF-8.
  VEKString text(VEKUTF8ptr("a\xC3\xA9\xE2\x82\xAC"), *utf8);
  const struct {
    unsigned limit;
    const char* expected;
  } cases[] = {{6, "a\xC3\xA9\xE2\x82\xAC"}, {5, "a\xC3\xA9"}, {3, "a\xC3\xA9"}, {2, "a"}, {1, "a"}, {0, ""}};
  // The limit counts bytes, but only whole characters are kept. With limit 5, "a" and "é" take 3
  // bytes and the euro sign would make 6, so the cut falls back to 3. With limit 2, "é" would end
  // at byte 3, so only "a" stays.
  for (const auto& c : cases)
    EXPECT_STREQ(c.expected, vekCutToBytes(text, c.limit, *utf8).c_str()) << c.limit;
  ucnv_close(utf8);
}

TEST(MessageTrace, LevelsMapToLineLevels) {
  TempDir dir("vekmsg");
  std::string file = dir.file("t.log");
  // Init is given the names of environment variables, not their values, so the path must be set
  // before it runs.
  ASSERT_EQ(0, setenv("VEKMSGTEST_TRACEFILE", file.c_str(), 1));
  VEKTrace::init("VEKMSGTEST_TRACEFILE", nullptr, "VEKMSGTEST_TRACELEVEL", VEKTRC_MOST,
                 "VEKMSGTEST_TRACECOMP", VEK_COMP_ALL, nullptr, nullptr);
  // Without the timestamp each line is fixed text and can be compared as a whole.
  VEKTrace::getInstance()->setPrintTimestamp(0);
  // Without an instance: the fixed text and the six arguments, each after a blank.
  for (long level : {-1L, 0L, 1L, 2L, 3L, 4L})
    VEKMsg::trace(VEK_COMP_KERNEL, level, 4711, "a", nullptr, "c");
  // At the minimum level even level 0, written a moment ago, must be left out.
  VEKTrace::getInstance()->setTraceLevel(VEKTRC_MINIMUM);
  VEKMsg::trace(VEK_COMP_KERNEL, 0L, 4711, "never");
  VEKTrace::exit();
  unsetenv("VEKMSGTEST_TRACEFILE");
  std::string content = readFile(file);
  // Every argument adds a blank and then its text, if it has one. That gives " a", a lone blank
  // for the null, " c", and three more blanks for the arguments not passed.
  std::string line = "(KERNEL  ) Trace information. a  c   \n";
  size_t count = 0;
  for (size_t at = content.find(line); at != std::string::npos; at = content.find(line, at + 1))
    ++count;
  EXPECT_EQ(3u, count) << content; // levels 0, 1 and 2
  EXPECT_EQ(std::string::npos, content.find("never"));
}
