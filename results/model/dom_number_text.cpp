// The C-form number readers of the document layer over the parser's UTF-16 text.
#include "results/model/dom_number_text.h"

#include <charconv>
#include <climits>

#include "common/number_text.h"

bool vekDOMAsciiText(const XMLCh* begin, const XMLCh* end, std::string& buffer) {
  buffer.clear();
  for (; begin < end; ++begin) {
    if (*begin >= 0x80 || *begin == 0)
      return false;
    buffer.push_back(static_cast<char>(*begin));
  }
  return true;
}

// A fast exact read of the common forms; the checked conversions of the system strings for
// everything else (signs, blanks, hexadecimal, "12.0" as a whole number).
bool vekDOMTextToNumber(const std::string& word, double& value) {
  const char* end = word.data() + word.size();
  auto result = std::from_chars(word.data(), end, value);
  if (result.ec == std::errc() && result.ptr == end)
    return true;
  int ok = 0;
  std::string copy(word);
  value = vekStringToRealC(&copy[0], ok);
  return ok != 0;
}

bool vekDOMTextToNumber(const std::string& word, long& value) {
  const char* end = word.data() + word.size();
  auto result = std::from_chars(word.data(), end, value);
  if (result.ec == std::errc() && result.ptr == end && value >= INT_MIN && value <= INT_MAX)
    return true;
  int ok = 0;
  value = vekStringToInteger(word.c_str(), ok);
  return ok != 0;
}

