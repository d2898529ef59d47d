// Shared fixture of the document tests: every test runs with a UTF-8 default converter, whatever the
// machine's locale.
#pragma once

#include <gtest/gtest.h>

#include "common/string.h"

//! Sets the calling thread's default converter to UTF-8 for each test.
class XmlDocTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(0, VEKString::setDefaultConverter(VEKString("UTF-8"))); }
};

//! The text of a VEKString as a std::string, for readable comparisons.
inline std::string str(const VEKString& s) { return std::string(s.c_str(), s.length()); }
