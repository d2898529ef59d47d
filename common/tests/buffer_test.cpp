// Tests of the token and line reader: the pending-token rules, keyword checks and their messages,
// over-long tokens and lines, line ends, the end of input, the counted text and per-thread state.
#include "common/buffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

#include <unicode/locid.h>

#include "common/message.h"
#include "common/trace.h"

#include "test_support.h"

namespace {

// Owns a C text handed out by the reader.
struct Text {
  // Starts as null so that the destructor has nothing to free if a read hands out no text, as with
  // a negative count in the counted-text test.
  char* p = nullptr;
  ~Text() { delete[] p; }
  // A std::string must not be built from a null pointer, so null gets its own marker. A comparison
  // with "" therefore also proves that a text was handed out.
  std::string str() const { return p != nullptr ? p : "<null>"; }
};

} // namespace

// The shared reader fixture, with a check of the last message raised.
class BufferTest : public TokenReaderTest {
protected:
  // Looks at the last recorded message, whichever call raised it. A test with several cases has to
  // reset the message between them, or an earlier one could satisfy the check.
  static void expectMessage(long number, const char* arg1, const char* arg2) {
    EXPECT_EQ(number, VEKMsg::getLastMessageNumber());
    EXPECT_STREQ(arg1, VEKMsg::getLastMessageArg1().c_str());
    EXPECT_STREQ(arg2, VEKMsg::getLastMessageArg2().c_str());
  }
};

namespace {

// The text is copied into the returned string before t goes out of scope and frees the array.
std::string readToken(std::istream& in) {
  Text t;
  VEKBuffer::readToken(in, t.p);
  return t.str();
}

} // namespace

TEST_F(BufferTest, OptionalTokenThatDoesNotMatchIsTakenByTheNextRead) {
  std::istringstream in("alpha beta gamma\n");
  // "alpha" has to be taken off the stream to be compared. As it is not "other", it becomes the
  // pending token instead of being lost.
  EXPECT_EQ(0, VEKBuffer::checkOptionalToken(in, "other"));
  EXPECT_EQ(1, VEKBuffer::cvTokenInAuxBuffer);
  EXPECT_EQ("alpha", readToken(in)); // the pending token, the stream is not read
  EXPECT_EQ(0, VEKBuffer::cvTokenInAuxBuffer);
  EXPECT_EQ("beta", readToken(in));
  // A match consumes the token, so the result is 1 and nothing is pending afterwards.
  EXPECT_EQ(1, VEKBuffer::checkOptionalToken(in, "gamma"));
  EXPECT_EQ(0, VEKBuffer::cvTokenInAuxBuffer);
}

TEST_F(BufferTest, PendingTokenAndLines) {
  const struct {
    const char* what;
    // Passed as the last argument of getLine: 1 joins the pending token to the line, 0 leaves it
    // where it is.
    int withToken;
    int clearFirst;
    const char* expectedLine;
    // Read after the line, this shows what became of the pending token: "key" if it is still
    // waiting, "next" if it was joined to the line or dropped.
    const char* expectedNextToken;
  } cases[] = {
      {"getLine with the token puts it in front of the rest", 1, 0, "key value rest", "next"},
      {"getLine without the token leaves it pending", 0, 0, "value rest", "key"},
      {"clearAuxBuffer drops the token", 1, 1, "value rest", "next"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::istringstream in("key value rest  \nnext\n");
    // Moves "key" into the pending slot, so the stream now stands in front of " value rest".
    EXPECT_EQ(0, VEKBuffer::checkOptionalToken(in, "nothing"));
    if (c.clearFirst)
      VEKBuffer::clearAuxBuffer();
    Text line;
    EXPECT_EQ(0, VEKBuffer::getLine(in, line.p, 0, c.withToken));
    EXPECT_EQ(c.expectedLine, line.str());
    EXPECT_EQ(c.expectedNextToken, readToken(in));
    // The pending token belongs to the thread and not to the stream, so one left over from a
    // failing case would turn up in the next case.
    VEKBuffer::clearAuxBuffer();
  }
}

TEST_F(BufferTest, TokenAtTheEndOfTheInputStaysPending) {
  // No blank or line end follows the word, so the read that completes it also meets the end of the
  // input.
  std::istringstream in("last");
  EXPECT_EQ(0, VEKBuffer::checkOptionalToken(in, "other"));
  EXPECT_EQ(1, VEKBuffer::cvTokenInAuxBuffer); // read whole, although the stream reached its end
  EXPECT_EQ("last", readToken(in));
  char* names[] = {const_cast<char*>("a")};
  std::istringstream in2("b c");
  // The list form reports "no match" as -1, where the single-keyword form reports 0.
  EXPECT_EQ(-1, VEKBuffer::checkOptionalTokens(in2, 1, names));
  EXPECT_EQ(1, VEKBuffer::cvTokenInAuxBuffer);
  EXPECT_EQ("b", readToken(in2));
}

TEST_F(BufferTest, FinalTokenPassesOptionalChecksToTheMandatoryOne) {
  // One token passes through four checks. The three optional ones find it pending, fail to match
  // and leave it there; the mandatory one matches and consumes it.
  std::istringstream in("end-of-database-setting");
  char* names[] = {const_cast<char*>("a")};
  EXPECT_EQ(0, VEKBuffer::checkOptionalToken(in, "userid"));
  EXPECT_EQ(0, VEKBuffer::checkOptionalToken(in, "password"));
  EXPECT_EQ(-1, VEKBuffer::checkOptionalTokens(in, 1, names));
  EXPECT_EQ(1, VEKBuffer::checkToken(in, "end-of-database-setting", -2));
  // A mismatch in an optional check records no message, so a reader can try several keywords in a
  // row.
  EXPECT_EQ(0, VEKMsg::getLastMessageNumber());
  EXPECT_EQ(0, VEKBuffer::cvTokenInAuxBuffer);
}

TEST_F(BufferTest, KeywordChecksRaiseTheirMessages) {
  char* names[] = {const_cast<char*>("ASC"), const_cast<char*>("DESC")};
  // Runs parallel to names: "DESC" matches at index 1, so out receives values[1], which is 20.
  long values[] = {10, 20};
  const struct {
    const char* input;
    int useList;
    int expectedResult;
    // Stays at the starting value -1 when the list has no match, and also for checkToken, which is
    // not given out.
    long expectedOut;
    long expectedMessage;
    // The first argument is the token as read, empty at the end of the input. The second is the
    // expected keyword, or the whole list joined with ", ".
    const char* arg1;
    const char* arg2;
  } cases[] = {
      {"table", 0, 1, -1, 0, "", ""},
      {"Table", 0, 0, -1, 2001, "Table", "table"},
      {"", 0, 0, -1, 2001, "", "table"},
      {"DESC", 1, 1, 20, 0, "", ""},
      {"desc", 1, 0, -1, 2002, "desc", "ASC, DESC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    // Cases that expect number 0 would otherwise see the message of the case before.
    VEKMsg::resetMessage();
    std::istringstream in(c.input);
    long out = -1;
    int result = c.useList ? VEKBuffer::checkTokens(in, 2, names, values, out, -2)
                           : VEKBuffer::checkToken(in, "table", -2);
    EXPECT_EQ(c.expectedResult, result);
    EXPECT_EQ(c.expectedOut, out);
    expectMessage(c.expectedMessage, c.arg1, c.arg2);
    // The -2 passed to the check comes back as the error type of its message. A match raises none,
    // so there is nothing to compare.
    if (c.expectedMessage != 0) {
      EXPECT_EQ(-2, VEKMsg::getLastErrorType());
    }
    EXPECT_EQ(0, VEKBuffer::cvTokenInAuxBuffer); // a mandatory check consumes the token
  }
}

TEST_F(BufferTest, OverLongTokensAreRejectedNotCut) {
  // The two lengths sit on both sides of the limit: MaxTokenLength characters are accepted, one
  // more is rejected.
  const std::string longest(VEKBuffer::MaxTokenLength, 'a');
  const std::string tooLong(VEKBuffer::MaxTokenLength + 1, 'b');
  // The message quotes the first MaxTokenLength characters and marks the cut with "...".
  const std::string shown = std::string(VEKBuffer::MaxTokenLength, 'b') + "...";

  std::istringstream ok(longest + " next");
  EXPECT_EQ(longest, readToken(ok));
  EXPECT_EQ(0, VEKMsg::getLastMessageNumber());
  EXPECT_EQ("next", readToken(ok));

  std::istringstream checked(tooLong + " table");
  EXPECT_EQ(0, VEKBuffer::checkToken(checked, "table", 1));
  expectMessage(2001, shown.c_str(), "table");
  EXPECT_EQ(1, VEKMsg::getLastErrorType());
  EXPECT_TRUE(checked.fail()); // nothing after the rejected token is taken as data

  VEKMsg::resetMessage();
  std::istringstream optional(tooLong + "\n");
  // Unlike an ordinary mismatch, an over-long token raises a message even in an optional check,
  // and it is not kept as pending.
  EXPECT_EQ(0, VEKBuffer::checkOptionalToken(optional, "kw"));
  expectMessage(2001, shown.c_str(), "kw");
  EXPECT_EQ(0, VEKBuffer::cvTokenInAuxBuffer);

  VEKMsg::resetMessage();
  std::istringstream huge(std::string(100000, 'c') + " x");
  // The caller gets an empty text, not a null one, which would read as "<null>" here.
  EXPECT_EQ("", readToken(huge));
  EXPECT_EQ(2001, VEKMsg::getLastMessageNumber());
  EXPECT_TRUE(huge.fail());
}

TEST_F(BufferTest, LineEndsAndBlanks) {
  const struct {
    const char* input;
    int whole; // 1: getWholeLine without stripping, 0: getLine
    const char* first;
    const char* second;
  } cases[] = {
      {"  a b  \nc\n", 0, "a b", "c"},
      {"  a b  \r\nc\r\n", 0, "a b", "c"},
      {"  a b  \nc", 1, "  a b  ", "c"},
      {"  a b  \r\nc\r\n", 1, "  a b  ", "c"},
      {"\r\n\r\nx\r\n", 1, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    std::istringstream in(c.input);
    Text first, second;
    // The 0 for getWholeLine keeps trailing blanks. For getLine, 0 means that empty lines are not
    // skipped and 1 that a pending token would be joined.
    short rc1 = c.whole ? VEKBuffer::getWholeLine(in, first.p, 0) : VEKBuffer::getLine(in, first.p, 0, 1);
    short rc2 = c.whole ? VEKBuffer::getWholeLine(in, second.p, 0) : VEKBuffer::getLine(in, second.p, 0, 1);
    EXPECT_EQ(0, rc1);
    // In the third case "c" has no line end. Text that is closed by the end of the input still
    // counts as a line.
    EXPECT_EQ(0, rc2);
    EXPECT_EQ(c.first, first.str());
    EXPECT_EQ(c.second, second.str());
  }
  std::istringstream trailing("ab   \n");
  Text stripped;
  EXPECT_EQ(0, VEKBuffer::getWholeLine(trailing, stripped.p, 1));
  EXPECT_EQ("ab", stripped.str());
}

TEST_F(BufferTest, SkipEmptyAndEndOfInput) {
  std::istringstream in("   \n\n  x  \n   \n");
  Text line, after;
  // The two blank lines are skipped and "  x  " is stripped to "x". Only a blank line is left for
  // the next call, which therefore runs into the end of the input.
  EXPECT_EQ(0, VEKBuffer::getLine(in, line.p, 1, 1));
  EXPECT_EQ("x", line.str());
  EXPECT_EQ(1, VEKBuffer::getLine(in, after.p, 1, 1));
  EXPECT_EQ("", after.str());
  EXPECT_EQ(2006, VEKMsg::getLastMessageNumber());
  EXPECT_EQ(1, VEKMsg::getLastErrorType());

  VEKMsg::resetMessage();
  std::istringstream failed("");
  // A stream that has already failed before the call is reported just like the end of the input.
  failed.setstate(std::ios_base::failbit);
  Text whole;
  EXPECT_EQ(1, VEKBuffer::getWholeLine(failed, whole.p, 0));
  EXPECT_EQ("", whole.str());
  EXPECT_EQ(2006, VEKMsg::getLastMessageNumber());
}

TEST_F(BufferTest, WholeLineTail) {
  const struct {
    // Offset into the stripped line, which has 7 characters: 4 gives "def", 7 and 500 give an
    // empty text, and -3 counts as 0.
    long pos;
    const char* expected;
  } cases[] = {{0, "abc def"}, {4, "def"}, {7, ""}, {500, ""}, {-3, "abc def"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pos);
    std::istringstream in("abc def   \n");
    Text out;
    EXPECT_EQ(0, VEKBuffer::getWholeLineTail(in, out.p, c.pos, 1));
    EXPECT_EQ(c.expected, out.str());
  }
}

TEST_F(BufferTest, CountedText) {
  const struct {
    // The first non-empty line gives the number of line breaks inside the text, so n asks for n +
    // 1 lines: 2 takes a, b and c and leaves d, 0 takes one line, and -1 takes none.
    const char* input;
    // Becomes 1 when the input ends before the count is reached; the lines read up to then are
    // kept.
    short rc;
    const char* expected; // null: no text
  } cases[] = {
      {"2\na\nb\nc\nd\n", 0, "a\nb\nc"},
      {"\n  0 \r\nonly\n", 0, "only"},
      {"-1\na\n", 0, nullptr},
      {"x\na\n", 0, "a"},                    // no number reads as 0
      {"2000000000\na\nb\n", 1, "a\nb\n"},   // the input ends: stop at the first failed read
      {"", 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    std::istringstream in(c.input);
    Text out;
    EXPECT_EQ(c.rc, VEKBuffer::getText(in, out.p));
    if (c.expected == nullptr)
      EXPECT_EQ(nullptr, out.p);
    else
      EXPECT_EQ(c.expected, out.str());
  }
}

TEST_F(BufferTest, ExtendOnlyGrows) {
  // The buffer size is kept per thread, so a new thread sees the initial size whatever earlier
  // tests did.
  std::thread([] {
    EXPECT_EQ(VEKBuffer::InitSize, VEKBuffer::size());
    VEKBuffer::extend(500);
    EXPECT_EQ(VEKBuffer::InitSize, VEKBuffer::size());
    VEKBuffer::extend(3000);
    EXPECT_EQ(3000, VEKBuffer::size());
    // The 5000 characters do not fit into 3000, so reading doubles the buffer once, to 6000.
    std::istringstream in(std::string(5000, 'z') + "\n");
    Text line;
    EXPECT_EQ(0, VEKBuffer::getWholeLine(in, line.p, 0));
    EXPECT_EQ(5000u, line.str().size());
    EXPECT_EQ(6000, VEKBuffer::size());
  }).join();
}

TEST(BufferLongLine, IsReadWholeAndTheGrowthIsTracedTwice) {
  char pattern[] = "/tmp/vekbuftestXXXXXX";
  // mkdtemp writes the final name over the X characters, so pattern has to be a writable array.
  ASSERT_NE(nullptr, mkdtemp(pattern));
  const std::string dir = pattern;
  const std::string file = dir + "/trace.log";
  ASSERT_EQ(0, setenv("VEKBUFTEST_TRACEFILE", file.c_str(), 1));
  VEKTrace::init("VEKBUFTEST_TRACEFILE", nullptr, "VEKBUFTEST_TRACELEVEL", VEKTRC_BASIC,
                 "VEKBUFTEST_TRACECOMP", VEK_COMP_ALL, nullptr, nullptr);
  VEKTrace::getInstance()->setPrintTimestamp(0);

  // Two different halves reveal a piece lost or repeated while the buffer grows, which a single
  // letter would show only by the length.
  const std::string longLine = std::string(1250, 'a') + std::string(1250, 'b');
  std::thread([&] { // a fresh thread starts with the initial line buffer
    std::istringstream in(longLine + "\r\nnext\n");
    Text line, next;
    EXPECT_EQ(0, VEKBuffer::getLine(in, line.p, 0, 1));
    EXPECT_EQ(longLine, line.str());
    // 2500 characters take two steps of growth, to 2000 and then to 4000. These are the two sizes
    // looked for in the trace below.
    EXPECT_EQ(4000, VEKBuffer::size());
    EXPECT_EQ(0, VEKBuffer::getLine(in, next.p, 0, 1));
    EXPECT_EQ("next", next.str());
  }).join();

  // Tracing ends before the file is read back, so nothing can be added while its lines are
  // counted.
  VEKTrace::exit();
  unsetenv("VEKBUFTEST_TRACEFILE");
  std::ifstream traced(file);
  std::stringstream content;
  content << traced.rdbuf();
  const std::string text = content.str();
  EXPECT_NE(std::string::npos, text.find("(DACC    ) Trace information. 2000")) << text;
  EXPECT_NE(std::string::npos, text.find("(DACC    ) Trace information. 4000")) << text;
  size_t lines = 0;
  for (size_t at = text.find("Trace information."); at != std::string::npos;
       at = text.find("Trace information.", at + 1))
    ++lines;
  EXPECT_EQ(2u, lines) << text;
  // The file goes first because rmdir removes only an empty directory.
  std::remove(file.c_str());
  rmdir(dir.c_str());
}

TEST(BufferThreads, EachThreadHasItsOwnPendingToken) {
  // This test does not use the fixture, so it clears the pending token itself.
  VEKBuffer::clearAuxBuffer();
  std::istringstream mine("mine rest");
  EXPECT_EQ(0, VEKBuffer::checkOptionalToken(mine, "x"));
  std::thread([] {
    EXPECT_EQ(0, VEKBuffer::cvTokenInAuxBuffer);
    std::istringstream theirs("theirs");
    Text t;
    VEKBuffer::readToken(theirs, t.p);
    EXPECT_EQ("theirs", t.str());
  }).join();
  Text t;
  // "mine" is still pending here although the other thread has read a token of its own in the
  // meantime.
  VEKBuffer::readToken(mine, t.p);
  EXPECT_EQ("mine", t.str());
}
