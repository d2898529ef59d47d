// What the readers and writers of the result text files share: the start of the current forms (the
// result-file header, the type keyword and the version token after it), and the precision of a text.
#pragma once

#include <ios>
#include <string>

#include "common/buffer.h"
#include "results/result.h"

//! The result-file header, then the keyword and the version token after it (leading blanks
//! removed): 0, or the header's status, or -2 with 2001 when the keyword is missing.
inline short vekReadResultTypeLine(VEKDResult& result, std::istream& in, const char* keyword, std::string& version) {
  short rc = result.readResultHeader(in);
  if (rc < 0)
    return rc;
  VEKBuffer::clearAuxBuffer();
  if (!VEKBuffer::checkToken(in, keyword, -2))
    return -2;
  char* token = nullptr;
  VEKBuffer::readToken(in, token);
  version = token ? token : "";
  delete[] token;
  version.erase(0, version.find_first_not_of(' ') == std::string::npos ? version.size() : version.find_first_not_of(' '));
  return 0;
}

//! Keeps the stream's precision for the text and gives the previous one back.
class PrecisionScope {
public:
  PrecisionScope(std::ios_base& s, std::streamsize p) : stream(s), previous(s.precision(p)) {}
  ~PrecisionScope() { stream.precision(previous); }
  PrecisionScope(const PrecisionScope&) = delete;
  PrecisionScope& operator=(const PrecisionScope&) = delete;

private:
  std::ios_base& stream;
  std::streamsize previous;
};
