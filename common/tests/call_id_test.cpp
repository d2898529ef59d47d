// Call ids and the mapping of message numbers and severities to external codes.
#include "common/call_id.h"
#include "common/error_map.h"
#include "common/string.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(VEKCallIdTest, NullAndCopiedIds) {
  // A default id and one built from a null pointer are the same thing: no bytes, and a null
  // result.
  EXPECT_EQ(VEKCallId().getCallId(), nullptr);
  EXPECT_EQ(VEKCallId(nullptr).getCallId(), nullptr);
  EXPECT_TRUE(VEKCallId(nullptr).isNull());

  unsigned char bytes[VEKCallId::SIZE];
  // Byte i is 0xF0 + i % 16, so neighbours differ and a shifted copy is noticed. The zero at index
  // 3 would end a copy made like a C string, and the memcmp over the full SIZE would find that.
  for (unsigned i = 0; i < VEKCallId::SIZE; ++i)
    bytes[i] = static_cast<unsigned char>(i == 3 ? 0 : 0xF0 + i % 16); // a zero byte inside is data
  VEKCallId id(bytes);
  VEKCallId copy = id;
  // Changes the caller's array after both ids exist, so an id that only pointed to it would now
  // show 0.
  bytes[0] = 0;
  // Must stop the test on failure, since memcmp would otherwise read through a null pointer.
  ASSERT_NE(copy.getCallId(), nullptr);
  // Equal bytes at different addresses: a copy holds its own array and does not depend on the life
  // of the source.
  EXPECT_NE(copy.getCallId(), id.getCallId());
  EXPECT_EQ(std::memcmp(copy.getCallId(), id.getCallId(), VEKCallId::SIZE), 0);
  EXPECT_EQ(id.getCallId()[0], 0xF0); // the id owns its bytes

  VEKCallId assigned;
  assigned = id;
  EXPECT_FALSE(assigned.isNull());
  // Assigning a null id over a filled one has to drop the old bytes as well.
  assigned = VEKCallId();
  EXPECT_EQ(assigned.getCallId(), nullptr);
}

// One row of the mapping table. Severity stands before number here, while getExternalError takes
// the number first, so keep the order in mind when adding rows.
struct ExternalCodeCase {
  VEKCallType callType;
  short severity;
  long number;
  const char* code;
};

// Empty on purpose of the parameter mechanism: GetParam supplies one row per test, so a failing
// row does not stop the others.
class VEKErrorMapTest : public ::testing::TestWithParam<ExternalCodeCase> {};

TEST_P(VEKErrorMapTest, MapsNumberAndSeverityToCode) {
  const ExternalCodeCase& c = GetParam();
  // The start value has nine characters, so a call that leaves the code alone fails both the text
  // and the length check.
  VEKString code("unchanged");
  EXPECT_EQ(VEKErrorMap::getExternalError(c.callType, c.number, c.severity, code), 0);
  EXPECT_STREQ(code.c_str(), c.code) << "call type " << c.callType << ", severity " << c.severity
                                     << ", number " << c.number;
  EXPECT_EQ(code.length(), 5u);
}

// Each row gives call type, severity, number and expected code. Ranges are checked from both sides
// of a bound: 2999 gives 38M01 and 3000 gives 38M00, 3299 gives 38M00 and 3300 gives 38M01.
INSTANTIATE_TEST_SUITE_P(
    Table, VEKErrorMapTest,
    ::testing::Values(
        // Routines: kernel numbers (both bounds of every range) give 38M00, others 38M01.
        ExternalCodeCase{VEK_CALLTYPE_ROUTINE, -2, 3180, "38M00"},
        ExternalCodeCase{VEK_CALLTYPE_ROUTINE, -2, 2097, "38M01"},
        ExternalCodeCase{VEK_CALLTYPE_ROUTINE, -2, 2999, "38M01"},
        ExternalCodeCase{VEK_CALLTYPE_ROUTINE, -2, 3000, "38M00"},
        ExternalCodeCase{VEK_CALLTYPE_ROUTINE, -2, 3199, "38M00"},
        ExternalCodeCase{VEK_CALLTYPE_ROUTINE, -2, 3200, "38M00"},
        ExternalCodeCase{VEK_CALLTYPE_ROUTINE, -2, 3299, "38M00"},
        ExternalCodeCase{VEK_CALLTYPE_ROUTINE, -2, 3300, "38M01"},
        ExternalCodeCase{VEK_CALLTYPE_ROUTINE, -2, 4000, "38M00"},
        ExternalCodeCase{VEK_CALLTYPE_ROUTINE, -2, 4499, "38M00"},
        ExternalCodeCase{VEK_CALLTYPE_ROUTINE, -2, 4500, "38M01"},
        ExternalCodeCase{VEK_CALLTYPE_ROUTINE, -2, 8000, "38M00"},
        ExternalCodeCase{VEK_CALLTYPE_ROUTINE, -2, 8199, "38M00"},
        ExternalCodeCase{VEK_CALLTYPE_ROUTINE, -2, 8200, "38M01"},
        ExternalCodeCase{VEK_CALLTYPE_ROUTINE, -2, 8399, "38M01"},
        ExternalCodeCase{VEK_CALLTYPE_ROUTINE, -2, 8400, "38M00"},
        ExternalCodeCase{VEK_CALLTYPE_ROUTINE, -2, 8699, "38M00"},
        ExternalCodeCase{VEK_CALLTYPE_ROUTINE, -2, 8700, "38M01"},
        ExternalCodeCase{VEK_CALLTYPE_ROUTINE, 0, 2097, "38M01"}, // information counts like an error
        ExternalCodeCase{VEK_CALLTYPE_ROUTINE, 1, 17, "01HM0"},
        ExternalCodeCase{VEK_CALLTYPE_ROUTINE, 1, 3180, "01HM0"},
        // Number 0 is success unless it reports an error: an error must never read "00000".
        ExternalCodeCase{VEK_CALLTYPE_ROUTINE, 0, 0, "00000"},
        ExternalCodeCase{VEK_CALLTYPE_ROUTINE, 1, 0, "00000"},
        ExternalCodeCase{VEK_CALLTYPE_ROUTINE, -2, 0, "38M01"},
        ExternalCodeCase{VEK_CALLTYPE_EXTERNAL, -2, 0, "20101"},
        // The further caller kind.
        ExternalCodeCase{VEK_CALLTYPE_EXTERNAL, 1, 3180, "20102"},
        ExternalCodeCase{VEK_CALLTYPE_EXTERNAL, 1, 2097, "20102"},
        ExternalCodeCase{VEK_CALLTYPE_EXTERNAL, -2, 3180, "20100"},
        ExternalCodeCase{VEK_CALLTYPE_EXTERNAL, -2, 2097, "20101"},
        // Console programs and model conversion: the number in five digits.
        ExternalCodeCase{VEK_CALLTYPE_CONSOLE, -2, 5000, "05000"},
        ExternalCodeCase{VEK_CALLTYPE_CONSOLE, 1, 5000, "05000"},
        ExternalCodeCase{VEK_CALLTYPE_CONSOLE, -2, 0, "00000"},
        ExternalCodeCase{VEK_CALLTYPE_CONSOLE, -2, 3180, "03180"},
        ExternalCodeCase{VEK_CALLTYPE_CONVERSION, -2, 99999, "99999"}));

TEST(VEKErrorMapNegativeTest, NegativeNumberLeavesCodeUnchanged) {
  for (VEKCallType type : {VEK_CALLTYPE_ROUTINE, VEK_CALLTYPE_EXTERNAL, VEK_CALLTYPE_CONSOLE}) {
    VEKString code("keep!");
    // A negative number is refused with -2 for each of these caller kinds, and the code keeps its
    // old content. A caller has to look at the result before it uses the code.
    EXPECT_EQ(VEKErrorMap::getExternalError(type, -1, -2, code), -2);
    EXPECT_STREQ(code.c_str(), "keep!");
  }
}
