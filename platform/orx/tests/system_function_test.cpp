// The system function's machine factor: the default, a factor from the environment, refused
// requests and the status in the communication area.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/orx/system_function.h"

namespace {

// Reads the 32-bit code at byte 12 of the area; memcpy is used because a char array need not be
// aligned for an int32_t.
int32_t sqlcodeOf(const char (&ca)[SQLFX_CA_SIZE]) {
  int32_t code = 0;
  std::memcpy(&code, ca + 12, sizeof code);
  return code;
}

TEST(SystemFunction, MachineFactorFromTheDefaultOrTheEnvironment) {
  // A setting counts only when its whole text is a positive number: "1e-5x" gives the default
  // 2e-7, not 1e-5.
  const struct {
    const char* env; // null: unset
    float factor;
  } cases[] = {{nullptr, 2e-7f}, {"1e-5", 1e-5f}, {"0", 2e-7f}, {"-3", 2e-7f}, {"abc", 2e-7f}, {"1e-5x", 2e-7f}};
  for (const auto& c : cases) {
    if (c.env != nullptr)
      setenv("ORX_MACHINE_FACTOR", c.env, 1);
    else
      unsetenv("ORX_MACHINE_FACTOR");
    // No case expects -1, so a call that leaves the target unwritten fails the comparison below.
    float factor = -1.0f;
    sqlfx_factor_request request{SQLFX_MACHINE_FACTOR, &factor};
    char ca[SQLFX_CA_SIZE];
    EXPECT_EQ(0, sqlfxsys(SQLFX_REQUEST_TYPE_SYSTEM, &request, ca));
    EXPECT_FLOAT_EQ(c.factor, factor) << (c.env ? c.env : "unset");
    EXPECT_EQ(0, sqlcodeOf(ca));
  }
  // The environment belongs to the whole process, so the last case's "1e-5x" would otherwise reach
  // later tests.
  unsetenv("ORX_MACHINE_FACTOR");
}

TEST(SystemFunction, OtherRequestsAreRefusedAndLeaveTheFactorAlone) {
  float factor = -1.0f;
  sqlfx_factor_request wrongCode{41, &factor};
  sqlfx_factor_request right{SQLFX_MACHINE_FACTOR, &factor};
  sqlfx_factor_request noTarget{SQLFX_MACHINE_FACTOR, nullptr};
  char ca[SQLFX_CA_SIZE];
  EXPECT_EQ(-1, sqlfxsys(SQLFX_REQUEST_TYPE_SYSTEM, &wrongCode, ca));
  EXPECT_EQ(-1, sqlcodeOf(ca));
  // The request itself is valid here, so only the request type 2 can cause the refusal.
  EXPECT_EQ(-1, sqlfxsys(2, &right, ca));
  EXPECT_EQ(-1, sqlfxsys(SQLFX_REQUEST_TYPE_SYSTEM, nullptr, ca));
  EXPECT_EQ(-1, sqlfxsys(SQLFX_REQUEST_TYPE_SYSTEM, &noTarget, nullptr));
  EXPECT_EQ(-1.0f, factor);
  EXPECT_EQ(0, sqlfxsys(SQLFX_REQUEST_TYPE_SYSTEM, &right, nullptr)); // no communication area
  // Only the sign is checked, since the environment may set another factor.
  EXPECT_GT(factor, 0.0f);
}

} // namespace
