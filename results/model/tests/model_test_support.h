// Shared helpers of the stored-model tests: texts as UTF-16BE bytes, the bytes of a stored model,
// fixture files, and running a standard gzip tool over a member.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unicode/unistr.h>

#include "common/dm_error.h"
#include "common/tests/test_support.h"
#include "results/model/model_container.h"

namespace modeltest {

//! A UTF-8 text as UTF-16BE bytes without byte-order mark.
inline std::vector<uint8_t> utf16be(const std::string& utf8) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(utf8);
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(u.length()) * 2);
  for (int32_t i = 0; i < u.length(); ++i) {
    out.push_back(static_cast<uint8_t>(u.charAt(i) >> 8));
    out.push_back(static_cast<uint8_t>(u.charAt(i)));
  }
  return out;
}

//! A document file as UTF-16BE bytes: decoded as ISO-8859-1 when its declaration says so, else as UTF-8.
inline std::vector<uint8_t> utf16beOfDocument(const std::string& bytes) {
  if (bytes.substr(0, 100).find("ISO-8859-1") != std::string::npos) {
    icu::UnicodeString u(bytes.data(), static_cast<int32_t>(bytes.size()), "ISO-8859-1");
    std::string utf8;
    u.toUTF8String(utf8);
    return utf16be(utf8);
  }
  return utf16be(bytes);
}

//! Header, stored PMML and trailing bytes of a container, as a writer puts them out.
inline std::vector<uint8_t> storedModel(const VEKModelContainer& c) {
  std::vector<uint8_t> out(c.getHeader(), c.getHeader() + c.getHeaderLength());
  out.insert(out.end(), c.getStoredPMML(), c.getStoredPMML() + c.getStoredLength());
  out.insert(out.end(), c.getTrailingBytes().begin(), c.getTrailingBytes().end());
  return out;
}

//! The text held by a container.
inline std::vector<uint8_t> textOf(const VEKModelContainer& c) {
  if (c.getPMMLText() == nullptr)
    return {};
  return std::vector<uint8_t>(c.getPMMLText(), c.getPMMLText() + c.getPMMLLength());
}

//! The whole content of a file, bytes as they stand.
inline std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

//! The path of a fixture document.
inline std::string fixture(const std::string& name) { return std::string(VEK_MODEL_FIXTURES) + "/" + name; }

//! Writes every trace line of the call (all levels, all components) into a private file while alive;
//! the scanner re-reads the same settings when it is built.
class TraceCapture {
public:
  TraceCapture()
      : dir("vekmodeltrace"), file("VEK_MX_TRACEFILE", dir.file("trace.log").c_str()),
        level("VEK_MX_TRACELEVEL", "ALL"), components("VEK_MX_TRACECOMP", "ALL") {
    VEKDMError::initTrace(nullptr, nullptr);
  }
  ~TraceCapture() {
    unsetenv("VEK_MX_TRACEFILE");
    unsetenv("VEK_MX_TRACELEVEL");
    unsetenv("VEK_MX_TRACECOMP");
    VEKDMError::initTrace(nullptr, nullptr);
  }
  //! Everything traced so far.
  std::string text() const {
    std::fflush(nullptr); // the trace writer does not flush each line
    return readBytes(dir.file("trace.log"));
  }
  //! 1 when some line holds part.
  bool has(const std::string& part) const { return text().find(part) != std::string::npos; }

private:
  TempDir dir;
  EnvGuard file, level, components;
};

} // namespace modeltest
