// The C-form number readers of the document layer over the parser's UTF-16 text: a fast exact read
// of the common forms, the checked conversions of the system strings for everything else (signs,
// blanks, hexadecimal, "12.0" as a whole number), so that both give the same answers.
#include "results/model/dom_number_text.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <limits>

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

bool vekCRealText(const char* begin, const char* end, double& value) {
  auto result = std::from_chars(begin, end, value);
  if (result.ec == std::errc() && result.ptr == end)
    return true;
  if (result.ec != std::errc::result_out_of_range)
    return false;
  // Rounding to 16 digits moves a real by less than 1e-15 of itself.
  long double wide = 0;
  auto again = std::from_chars(begin, end, wide);
  const long double largest = std::numeric_limits<double>::max();
  if (again.ec != std::errc() || again.ptr != end || std::fabs(wide) <= largest ||
      std::fabs(wide) > largest * (1 + 1e-15L))
    return false;
  value = wide < 0 ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
  return true;
}

namespace {

bool fastRead(const char* begin, const char* end, double& value) { return vekCRealText(begin, end, value); }

bool fastRead(const char* begin, const char* end, long& value) {
  long number = 0;
  auto result = std::from_chars(begin, end, number);
  if (result.ec != std::errc() || result.ptr != end || number < INT_MIN || number > INT_MAX)
    return false;
  value = number;
  return true;
}

bool checkedRead(char* text, double& value) {
  int ok = 0;
  value = vekStringToRealC(text, ok);
  return ok != 0;
}

bool checkedRead(char* text, long& value) {
  int ok = 0;
  value = vekStringToInteger(text, ok);
  return ok != 0;
}

// Short texts (every usual number) go through a buffer on the stack.
template <class T>
int read(const XMLCh* begin, const XMLCh* end, T& value) {
  char small[64];
  std::string large;
  size_t n = static_cast<size_t>(end - begin);
  char* text = small;
  if (n >= sizeof small) {
    large.resize(n);
    text = &large[0];
  }
  for (size_t i = 0; i < n; ++i) {
    if (begin[i] >= 0x80 || begin[i] == 0)
      return -1;
    text[i] = static_cast<char>(begin[i]);
  }
  if (fastRead(text, text + n, value))
    return 1;
  std::string terminated(text, n);
  return checkedRead(&terminated[0], value) ? 1 : 0;
}

} // namespace

int vekDOMTextToNumber(const XMLCh* begin, const XMLCh* end, long& value) {
  return read(begin, end, value);
}

int vekDOMTextToNumber(const XMLCh* begin, const XMLCh* end, double& value) {
  return read(begin, end, value);
}
