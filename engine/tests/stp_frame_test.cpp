// The frame of the stored procedures in process: the CCSID read from the database information, and an
// allocation that fails inside a procedure's body, which must reach the caller as a failure.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/new_handler.h"
#include "engine/stp_frame.h"
#include "engine/tests/procedure_fixture.h"

namespace engine_test {
namespace {

TEST(StpFrameTest, TheCCSIDIsTheCompositeWordElseTheFirst) {
  struct Case {
    uint32_t first;
    uint32_t composite;
    uint32_t ccsid;
  } cases[] = {{1208, 1208, 1208}, {819, 1208, 1208}, {1252, 0, 1252}, {0, 0, 0}};
  for (const Case& c : cases) {
    unsigned char dbinfo[600] = {};
    std::memcpy(dbinfo + 260, &c.first, 4);
    std::memcpy(dbinfo + 268, &c.composite, 4);
    EXPECT_EQ(vekStpCcsid(dbinfo), c.ccsid) << c.first << "/" << c.composite;
    char state[6] = "xxxxx", message[71] = "";
    VEKStpFrame frame("vek_test", dbinfo, state, message);
    frame.run([&] { EXPECT_STREQ(frame.codePage().c_str(), std::to_string(c.ccsid).c_str()); });
  }
  EXPECT_EQ(vekStpCcsid(nullptr), 0u);
}

TEST(StpFrameTest, AnAllocationFailureIsReportedNotSwallowed) {
  unsigned char dbinfo[600] = {};
  char state[6] = "00000", message[71] = "passed in";
  VEKStpFrame frame("vek_test", dbinfo, state, message);
  bool after = false;
  EXPECT_FALSE(frame.run([&] {
    std::string made(100, 'm');
    throw VEKMemoryException();
    after = true;
  }));
  EXPECT_FALSE(after);
  EXPECT_STREQ(state, "38M01");
  EXPECT_EQ(std::string(message), fullMessage(1003).substr(0, 70));
  // A body that returns leaves the buffers as they were.
  char untouched[6] = "00000";
  VEKStpFrame quiet("vek_test", dbinfo, untouched, message);
  EXPECT_TRUE(quiet.run([] {}));
  EXPECT_STREQ(untouched, "00000");
}

} // namespace
} // namespace engine_test
