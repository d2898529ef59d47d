// Tests of the out-of-memory guard: the exception, message 1003 through the message facility, and
// the previous new-handler coming back after nested and overlapping guards.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <new>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unicode/locid.h>

#include "common/message.h"
#include "common/mutex.h"
#include "common/new_handler.h"

#include "test_support.h"

namespace {

// AddressSanitizer replaces operator new with one that aborts on a failed allocation instead of
// calling the new-handler, so the failure paths can only be tested in the normal build.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizerOwnsNew = true;
#else
constexpr bool kSanitizerOwnsNew = false;
#endif
#define SKIP_WHEN_SANITIZER_OWNS_NEW()                                                             \
  if (kSanitizerOwnsNew)                                                                           \
  GTEST_SKIP() << "operator new is the sanitizer's"

void outsideHandler() { throw std::bad_alloc(); }

// An allocation that must fail without exhausting memory.
void allocateHuge() {
  volatile size_t huge = SIZE_MAX / 2;
  void* p = ::operator new(huge);
  ::operator delete(p);
}

} // namespace

// Installs a recognisable handler for the test and puts the runtime's back afterwards.
class NewHandlerTest : public ::testing::Test {
protected:
  void SetUp() override { saved = std::set_new_handler(&outsideHandler); }
  void TearDown() override {
    std::set_new_handler(saved);
    while (VEKMsg::instanceExists())
      VEKMsg::exit();
  }
  std::new_handler saved = nullptr;
};

TEST(MemoryException, IsABadAllocWithItsText) {
  try {
    throw VEKMemoryException();
  } catch (const std::bad_alloc& e) {
    EXPECT_STREQ("bad allocation", e.what());
  }
  VEKMemoryException a, b(a);
  a = b;
  EXPECT_STREQ("bad allocation", a.what());
}

TEST_F(NewHandlerTest, FailureWithoutMessagingThrowsAndTheHandlerComesBack) {
  SKIP_WHEN_SANITIZER_OWNS_NEW();
  {
    VEKNewHandler guard;
    EXPECT_NE(&outsideHandler, std::get_new_handler());
    EXPECT_THROW(allocateHuge(), VEKMemoryException);
  }
  EXPECT_EQ(&outsideHandler, std::get_new_handler());
}

TEST_F(NewHandlerTest, FailureWithMessagingRaises1003Once) {
  SKIP_WHEN_SANITIZER_OWNS_NEW();
  VEKLocale english(new icu::Locale("en", "US"));
  ASSERT_EQ(0, VEKMsg::init(VEK_CALLTYPE_ROUTINE, "proc", VEKCallId(), nullptr, "NONE", nullptr, nullptr,
                            nullptr, &english));
  VEKNewHandler guard;
  testing::internal::CaptureStderr();
  EXPECT_THROW(allocateHuge(), VEKMemoryException);
  EXPECT_EQ("S 1003: Memory allocation error occurred.\n", testing::internal::GetCapturedStderr());
  EXPECT_EQ(1003, VEKMsg::getLastMessageNumber());
  EXPECT_EQ(-3, VEKMsg::getLastErrorType());
  EXPECT_STREQ("S 1003: Memory allocation error occurred.", VEKMsg::getLastMessage().c_str());
  // The reserve is given back once: a second failure throws without a second report.
  VEKMsg::resetMessage();
  testing::internal::CaptureStderr();
  EXPECT_THROW(allocateHuge(), VEKMemoryException);
  EXPECT_EQ("", testing::internal::GetCapturedStderr());
  EXPECT_EQ(0, VEKMsg::getLastMessageNumber());
}

// The report of a failed allocation is made from texts kept when the messaging started and the C
// library's clock: the error log gets the same record as for any message, and the callers' buffers the
// same text as the catalog's, cut where they end.
TEST_F(NewHandlerTest, FailureIsLoggedAndCopiedAsAnyMessageIs) {
  SKIP_WHEN_SANITIZER_OWNS_NEW();
  char buffer[71];
  VEKMsg::copyOutOfMemoryMessage(buffer, sizeof buffer); // no messaging on the thread: the built-in text
  EXPECT_STREQ("E 1003: Memory allocation error occurred.", buffer);
  TempDir dir("vekoom");
  const std::string log = dir.file("e.log");
  VEKLocale english(new icu::Locale("en", "US"));
  ASSERT_EQ(0, VEKMsg::init(VEK_CALLTYPE_ROUTINE, "proc", VEKCallId(), nullptr, log.c_str(), nullptr, nullptr,
                            nullptr, &english));
  VEKMsg::setMessageHeader("HEADER");
  {
    VEKNewHandler guard;
    testing::internal::CaptureStderr();
    EXPECT_THROW(allocateHuge(), VEKMemoryException);
    EXPECT_EQ("S 1003: Memory allocation error occurred.\n", testing::internal::GetCapturedStderr());
  }
  VEKMsg::exception(-2, VEK_COMP_MODELING, 5000, "a");
  VEKMsg::copyOutOfMemoryMessage(buffer, sizeof buffer);
  EXPECT_STREQ("E 1003: Memory allocation error occurred.", buffer);
  char cut[10];
  VEKMsg::copyOutOfMemoryMessage(cut, sizeof cut);
  EXPECT_STREQ("E 1003: M", cut);
  VEKMsg::exit();
  const std::regex head("[A-Z][a-z]{2} [0-9]{1,2}, [0-9]{4}, [0-9]{1,2}:[0-9]{2}:[0-9]{2} [AP]M TID: " +
                        std::to_string(VEKMutex::getCurrentThreadID()) + " HEADER");
  std::istringstream lines(readFile(log));
  std::string line;
  for (const char* text : {"S 1003: Memory allocation error occurred.",
                           "E 5000: A document of a bytes does not fit a result of ? bytes."}) {
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_TRUE(std::regex_match(line, head)) << line;
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(text, line);
  }
  EXPECT_FALSE(std::getline(lines, line));
}

TEST_F(NewHandlerTest, NestedGuardsRestoreTheOutsideHandlerWhenTheLastEnds) {
  SKIP_WHEN_SANITIZER_OWNS_NEW();
  auto* outer = new VEKNewHandler();
  auto* inner = new VEKNewHandler();
  delete outer; // ends before the inner one: the system's handler must stay
  EXPECT_NE(&outsideHandler, std::get_new_handler());
  EXPECT_THROW(allocateHuge(), VEKMemoryException);
  delete inner;
  EXPECT_EQ(&outsideHandler, std::get_new_handler());
}

TEST_F(NewHandlerTest, GuardsOverlappingInThreadsRestoreTheOutsideHandler) {
  SKIP_WHEN_SANITIZER_OWNS_NEW();
  auto* first = new VEKNewHandler();
  std::thread other([] {
    VEKNewHandler second;
    EXPECT_THROW(allocateHuge(), VEKMemoryException);
  });
  other.join();
  EXPECT_NE(&outsideHandler, std::get_new_handler());
  delete first;
  EXPECT_EQ(&outsideHandler, std::get_new_handler());
}

TEST_F(NewHandlerTest, MessageInstanceHandlerIsCountedWithTheGuards) {
  VEKLocale english(new icu::Locale("en", "US"));
  ASSERT_EQ(0, VEKMsg::init(VEK_CALLTYPE_ROUTINE, "proc", VEKCallId(), nullptr, "NONE", nullptr, nullptr,
                            nullptr, &english));
  VEKMsg::getInstance().setNewHandler();
  {
    VEKNewHandler guard;
  }
  EXPECT_NE(&outsideHandler, std::get_new_handler());
  VEKMsg::exit();
  EXPECT_EQ(&outsideHandler, std::get_new_handler());
}

// Guards that start and end in several threads at once, also while no other guard lives: inside every
// guard the system's handler is the installed one, and the outside handler is back after the last.
TEST_F(NewHandlerTest, GuardsStartingAndEndingTogetherKeepTheHandlerWhileAnyLives) {
  std::atomic<int> withoutHandler{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&withoutHandler] {
      for (int i = 0; i < 20000; ++i) {
        VEKNewHandler guard;
        if (std::get_new_handler() == &outsideHandler)
          ++withoutHandler;
      }
    });
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(0, withoutHandler.load());
  EXPECT_EQ(&outsideHandler, std::get_new_handler());
}
