// Tests of the out-of-memory guard: the exception, message 1003 through the message facility, and
// the previous new-handler coming back after nested and overlapping guards.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <thread>

#include <unicode/locid.h>

#include "common/message.h"
#include "common/new_handler.h"

namespace {

void outsideHandler() { throw std::bad_alloc(); }

// An allocation that must fail without exhausting memory.
void allocateHuge() {
  volatile size_t huge = SIZE_MAX / 2;
  void* p = ::operator new(huge);
  ::operator delete(p);
}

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

} // namespace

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
  {
    VEKNewHandler guard;
    EXPECT_NE(&outsideHandler, std::get_new_handler());
    EXPECT_THROW(allocateHuge(), VEKMemoryException);
  }
  EXPECT_EQ(&outsideHandler, std::get_new_handler());
}

TEST_F(NewHandlerTest, FailureWithMessagingRaises1003Once) {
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

TEST_F(NewHandlerTest, NestedGuardsRestoreTheOutsideHandlerWhenTheLastEnds) {
  auto* outer = new VEKNewHandler();
  auto* inner = new VEKNewHandler();
  delete outer; // ends before the inner one: the system's handler must stay
  EXPECT_NE(&outsideHandler, std::get_new_handler());
  EXPECT_THROW(allocateHuge(), VEKMemoryException);
  delete inner;
  EXPECT_EQ(&outsideHandler, std::get_new_handler());
}

TEST_F(NewHandlerTest, GuardsOverlappingInThreadsRestoreTheOutsideHandler) {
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
