// Tests of the call's base part: the identity it keeps, its forwarding to the status object, and an
// object whose status object ran out of memory, which must answer harmlessly and trace what it skips.
#include "common/dm_base.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/message.h"
#include "common/new_handler.h"
#include "common/trace.h"

// Lets a test make exactly the next allocation of one size fail as the system's new-handler does.
// Only this thread's armed allocation fails; everything else goes to malloc and free.
namespace {
thread_local size_t failingSize = 0;
} // namespace

void* operator new(size_t size) {
  if (failingSize != 0 && size == failingSize) {
    failingSize = 0;
    throw VEKMemoryException();
  }
  // The standard loop: the installed new-handler gets its chance on every failure.
  for (;;) {
    if (void* p = std::malloc(size ? size : 1))
      return p;
    std::new_handler handler = std::get_new_handler();
    if (!handler)
      throw std::bad_alloc();
    handler();
  }
}
// Kept out of line: inlined, the compiler would see free() applied to what operator new returned.
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

const char* const kVariables[] = {"VEK_MX_TRACEFILE", "VEK_MX_TRACELEVEL", "VEK_MX_TRACECOMP",
                                  "VEK_MX_ERRORFILE", "TMPDIR"};

// A private directory for the call's trace and error log; the variables are restored afterwards.
class DMBaseTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* v : kVariables) {
      const char* old = getenv(v);
      saved.emplace_back(v, old ? std::make_pair(true, std::string(old)) : std::make_pair(false, std::string()));
      unsetenv(v);
    }
    char pattern[] = "/tmp/vekdmbasetestXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    setenv("TMPDIR", dir.c_str(), 1);
    setenv("VEK_MX_TRACEFILE", (dir + "/t.log").c_str(), 1);
    setenv("VEK_MX_TRACELEVEL", "ALL", 1);
    setenv("VEK_MX_ERRORFILE", (dir + "/e.log").c_str(), 1);
  }
  void TearDown() override {
    VEKTrace::exit();
    for (auto& [name, value] : saved)
      value.first ? setenv(name.c_str(), value.second.c_str(), 1) : unsetenv(name.c_str());
    std::system(("rm -rf '" + dir + "'").c_str());
  }
  std::string traceText() const {
    VEKTrace::exit(); // flushes the trace file
    std::ifstream in(dir + "/t.log");
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  static int occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
      ++n;
    return n;
  }

  VEKLocale english{new icu::Locale("en", "US")};
  std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved;
  std::string dir;
};

TEST_F(DMBaseTest, KeepsTheCallIdentity) {
  unsigned char bytes[VEKCallId::SIZE];
  for (unsigned i = 0; i < VEKCallId::SIZE; ++i)
    bytes[i] = static_cast<unsigned char>(i + 1);
  short rc = 1;
  VEKDMBase base(rc, VEK_CALLTYPE_CONSOLE, "DM_buildClusModel", english, "UTF-8", VEKCallId(bytes));
  EXPECT_EQ(rc, 0);
  EXPECT_STREQ(base.getCallName().c_str(), "DM_buildClusModel");
  EXPECT_EQ(base.getCallType(), VEK_CALLTYPE_CONSOLE);
  EXPECT_STREQ(base.getCodepage().c_str(), "UTF-8");
  ASSERT_FALSE(base.getCallId().isNull());
  EXPECT_EQ(std::memcmp(base.getCallId().getCallId(), bytes, VEKCallId::SIZE), 0);

  VEKDMBase anonymous(rc, VEK_CALLTYPE_ROUTINE, "f", english, "", VEKCallId());
  EXPECT_TRUE(anonymous.getCallId().isNull());
}

TEST_F(DMBaseTest, ForwardsMessagesToTheStatusObject) {
  short rc = 1;
  VEKDMBase base(rc, VEK_CALLTYPE_ROUTINE, "DM_buildClusModel", english, "", VEKCallId());
  ASSERT_EQ(rc, 0);
  EXPECT_STREQ(base.getExternalMsgId().c_str(), "00000");
  EXPECT_STREQ(base.getErrorMsg().c_str(), "");
  EXPECT_EQ(base.getErrorMsgId(), 0);

  base.exception(-2, VEK_COMP_MODELING, 1201, "AGE");
  VEKDMError same(rc, VEK_CALLTYPE_ROUTINE, "DM_buildClusModel", english, "", VEKCallId());
  same.exception(-2, VEK_COMP_MODELING, 1201, "AGE");
  EXPECT_EQ(base.getErrorMsgId(), 1201);
  EXPECT_STREQ(base.getExternalMsgId().c_str(), same.getExternalMsgId().c_str());
  EXPECT_STREQ(base.getErrorMsg().c_str(), same.getErrorMsg().c_str());
  EXPECT_NE(std::string(base.getErrorMsg().c_str()).find("AGE"), std::string::npos);
}

TEST_F(DMBaseTest, ForwardsTablesAndConverters) {
  short rc = 1;
  VEKDMBase base(rc, VEK_CALLTYPE_ROUTINE, "p", english, "UTF-8", VEKCallId());
  EXPECT_EQ(base.setTables("ERRS", "PROGRESS", nullptr), 0);
  EXPECT_EQ(base.setExceptionTable("E2"), 0);
  EXPECT_EQ(base.setProgressTable("P2"), 0);
  ASSERT_NE(base.getConverter(), nullptr);
  EXPECT_EQ(base.deleteConverter(base.getConverter()), -2); // the own converter stays open
  UConverter* extra = base.createConverter("1208", 0);
  ASSERT_NE(extra, nullptr);
  EXPECT_EQ(base.deleteConverter(extra), 0);
}

TEST_F(DMBaseTest, WithoutStatusObjectEverythingAnswersHarmlessly) {
  short rc = 0;
  VEKDMBase first(rc, VEK_CALLTYPE_ROUTINE, "p", english, "", VEKCallId()); // sets up the trace
  failingSize = sizeof(VEKDMError);
  std::optional<VEKDMBase> base;
  base.emplace(rc, VEK_CALLTYPE_ROUTINE, "DM_buildClusModel", english, "", VEKCallId());
  ASSERT_EQ(failingSize, 0u); // the status object's allocation was the one that failed
  EXPECT_EQ(rc, -2);
  EXPECT_STREQ(base->getCallName().c_str(), "DM_buildClusModel");
  EXPECT_EQ(base->init(), -2);
  EXPECT_EQ(base->initStatus(1), -2);
  EXPECT_EQ(base->setTables("E", "P", nullptr), -2);
  EXPECT_EQ(base->setExceptionTable("E"), -2);
  EXPECT_EQ(base->setProgressTable("P"), -2);
  EXPECT_EQ(base->deleteConverter(nullptr), -2);
  EXPECT_EQ(base->createConverter("UTF-8", 0), nullptr);
  EXPECT_EQ(base->getConverter(), nullptr);
  base->exception(-2, VEK_COMP_MODELING, 1201, "AGE");
  base->synchronizeWithKernelError();
  EXPECT_STREQ(base->getExternalMsgId().c_str(), "");
  EXPECT_STREQ(base->getErrorMsg().c_str(), "");
  EXPECT_EQ(base->getErrorMsgId(), 0);
  base.reset();

  std::string trace = traceText();
  EXPECT_EQ(occurrences(trace, "ERROR: could not initialize the error object..."), 1);
  EXPECT_EQ(occurrences(trace, "VEKDMBase was not initialized successfully"), 1);
  EXPECT_EQ(occurrences(trace, "no VEKDMError instance found"), 1);
  EXPECT_EQ(occurrences(trace, "AGE"), 0); // nothing was raised
}

TEST_F(DMBaseTest, DeletingTheStatusObjectEarlyDeletesItOnce) {
  short rc = 1;
  auto* base = new VEKDMBase(rc, VEK_CALLTYPE_ROUTINE, "p", english, "", VEKCallId());
  base->exception(-2, VEK_COMP_MODELING, 1201, "AGE");
  base->deleteErrorObject();
  EXPECT_EQ(base->getErrorMsgId(), 0);
  EXPECT_EQ(base->init(), -2);
  delete base;
  EXPECT_EQ(occurrences(traceText(), "VEKDMError object deleted."), 1);
}

} // namespace
