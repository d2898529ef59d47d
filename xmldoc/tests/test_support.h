// Shared fixture of the document tests: every test runs with a UTF-8 default converter, whatever the
// machine's locale. Also the helpers the test files have in common: the written form of an element,
// golden round trips, registry counts and a trace file to look into.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/component.h"
#include "common/string.h"
#include "common/trace.h"
#include "xmldoc/element.h"

//! Sets the calling thread's default converter to UTF-8 for each test.
class XmlDocTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(0, VEKString::setDefaultConverter(VEKString("UTF-8"))); }
};

//! A UTF-8 thread with the error log and the trace switched off while a test runs, so that no test
//! writes either file; both variables are restored after it.
class QuietXmlDocTest : public XmlDocTest {
protected:
  void SetUp() override {
    XmlDocTest::SetUp();
    for (auto& v : vars) {
      const char* old = std::getenv(v.name);
      v.had = old != nullptr;
      v.old = old ? old : "";
      setenv(v.name, v.value, 1);
    }
  }
  void TearDown() override {
    for (auto& v : vars)
      v.had ? setenv(v.name, v.old.c_str(), 1) : unsetenv(v.name);
  }

private:
  struct Var {
    const char* name;
    const char* value;
    bool had = false;
    std::string old;
  };
  Var vars[2] = {{"VEK_MX_ERRORFILE", "NONE", false, ""}, {"VEK_MX_TRACELEVEL", "NONE", false, ""}};
};

//! The text of a VEKString as a std::string, for readable comparisons.
inline std::string str(const VEKString& s) { return std::string(s.c_str(), s.length()); }

//! A std::string as a VEKString of the same bytes.
inline VEKString text(const std::string& s) { return VEKString(s.data(), static_cast<unsigned>(s.size())); }

//! The element as it writes itself.
template <class E>
std::string written(const E& e) {
  VEKString out;
  e.toXML(out);
  return str(out);
}

//! How many reference entries of that kind and name the element's document holds.
inline size_t references(const VEKXMLElement& e, int kind, const char* name) {
  return e.getContext()->references.count(VEKXMLKey{kind, name});
}

//! Parses in into e and expects it written as out. Call it under ASSERT_NO_FATAL_FAILURE so that a
//! failed parse ends the test.
template <class E>
void expectParsedAs(E& e, const std::string& in, const std::string& out) {
  ASSERT_EQ(0, e.parse(text(in))) << in;
  EXPECT_EQ(out, written(e)) << in;
}

//! Expects out, parsed into a fresh element, to be written unchanged: the second round of a golden
//! round trip. Call it under ASSERT_NO_FATAL_FAILURE.
template <class E>
void expectSecondRound(const std::string& out) {
  E again;
  ASSERT_EQ(0, again.parse(text(out)));
  EXPECT_EQ(out, written(again)) << "second round: " << out;
}

//! A golden round trip: in is written as out, and out stays as it is. Call it under
//! ASSERT_NO_FATAL_FAILURE.
template <class E>
void expectRoundTrip(const std::string& in, const std::string& out) {
  E e;
  ASSERT_NO_FATAL_FAILURE(expectParsedAs(e, in, out));
  ASSERT_NO_FATAL_FAILURE(expectSecondRound<E>(out));
}

//! The trace of one test at level "most" for all components, written to a file in a folder of its
//! own. The environment variables are named after the prefix (PREFIX_TRACEFILE and so on).
class TraceFile {
public:
  //! Makes the folder and starts the trace. Call it under ASSERT_NO_FATAL_FAILURE.
  void start(const std::string& prefix) {
    prefix_ = prefix;
    std::string pattern = "/tmp/" + lowered(prefix) + "XXXXXX";
    dir_.assign(pattern.begin(), pattern.end());
    dir_.push_back('\0');
    ASSERT_NE(nullptr, mkdtemp(dir_.data()));
    file_ = std::string(dir_.data()) + "/trace.log";
    ASSERT_EQ(0, setenv(variable("TRACEFILE").c_str(), file_.c_str(), 1));
    VEKTrace::init(variable("TRACEFILE").c_str(), nullptr, variable("TRACELEVEL").c_str(), VEKTRC_MOST,
                   variable("TRACECOMP").c_str(), VEK_COMP_ALL, nullptr, nullptr);
    VEKTrace::getInstance()->setPrintTimestamp(0);
  }

  //! Ends the trace, removes the file and its folder, and returns what was traced.
  std::string finish() {
    VEKTrace::exit();
    unsetenv(variable("TRACEFILE").c_str());
    std::ifstream traced(file_);
    std::stringstream content;
    content << traced.rdbuf();
    std::remove(file_.c_str());
    rmdir(dir_.data());
    return content.str();
  }

private:
  static std::string lowered(std::string s) {
    for (char& c : s)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }
  std::string variable(const char* suffix) const { return prefix_ + "_" + suffix; }

  std::string prefix_;
  std::vector<char> dir_;
  std::string file_;
};
