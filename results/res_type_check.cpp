// Result-type sniffing and the X-VEKCheckSection reader. The keyword comparisons are bounded by the
// length of the text as well as by its NUL, so a buffer that is not terminated is never over-read.
#include "results/res_type_check.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <istream>

#include "results/model/dom_document.h"
#include "common/result_type.h"

const char* const VEKDResTypeCheck::STATISTICS_HEADER =
    "STAT Statistic result,string,STAT Linear regression result";

namespace {

// 1 when text (remaining characters) begins with the whole keyword.
bool startsWith(const char* text, long remaining, const char* keyword) {
  long n = static_cast<long>(std::strlen(keyword));
  return remaining >= n && std::strncmp(text, keyword, static_cast<size_t>(n)) == 0;
}

// Skips white space within the remaining characters.
void skipSpace(const char*& text, long& remaining) {
  while (remaining > 0 && *text != '\0' && std::isspace(static_cast<unsigned char>(*text))) {
    ++text;
    --remaining;
  }
}

// An optional sign and decimal digits within the remaining characters; 0 when there are none.
// Values beyond the range of a long are clamped (they are no result type either way).
long wholeNumber(const char* text, long remaining) {
  int sign = 1;
  if (remaining > 0 && (*text == '+' || *text == '-')) {
    sign = *text == '-' ? -1 : 1;
    ++text;
    --remaining;
  }
  long value = 0;
  for (; remaining > 0 && *text >= '0' && *text <= '9'; ++text, --remaining) {
    int digit = *text - '0';
    value = value > (LONG_MAX - digit) / 10 ? LONG_MAX : value * 10 + digit;
  }
  return sign * value;
}

} // namespace

VEKDResTypeCheck::VEKDResTypeCheck(const char* text, long length) { analyse(text, length); }

VEKDResTypeCheck::VEKDResTypeCheck(std::istream& in) {
  char buffer[STREAM_PEEK_LENGTH + 1];
  long n = 0;
  while (n < STREAM_PEEK_LENGTH) {
    int c = in.get();
    if (c == std::char_traits<char>::eof() || c == '\0')
      break;
    buffer[n++] = static_cast<char>(c);
  }
  buffer[n] = '\0';
  analyse(buffer, n);
}

void VEKDResTypeCheck::analyse(const char* text, long length) {
  kind = 0;
  if (!text)
    return;
  long remaining = length < 0 ? static_cast<long>(std::strlen(text)) : length;
  skipSpace(text, remaining);
  if (startsWith(text, remaining, STATISTICS_HEADER)) {
    kind = kindOfResultType(VEK_RT_STATISTICS_TEXT);
  } else if (startsWith(text, remaining, "VEK-RESULT-TYPE")) {
    long keyword = static_cast<long>(std::strlen("VEK-RESULT-TYPE"));
    text += keyword;
    remaining -= keyword;
    skipSpace(text, remaining);
    kind = kindOfResultType(wholeNumber(text, remaining));
  } else if (startsWith(text, remaining, "<?xml")) {
    kind = 10;
  }
}

long VEKDResTypeCheck::kindOfResultType(long type) {
  switch (type) {
  case 1:
    return 9;
  case 2: case 3: case 20: case 21: case 22: case 23: case 25: case 26: case 27: case 28: case 29:
    return 1;
  case 4: case 5: case 6:
    return 4;
  case 7: case 8: case 9:
    return 5;
  case 10: case 11: case 12:
    return 2;
  case 13: case 14: case 15:
    return 3;
  case 16: case 17:
    return 6;
  case 18: case 19:
    return 7;
  case 24:
    return 8;
  default:
    return 0;
  }
}

char* vekGetCheckSectionText(const VEKDOMDocument& document) {
  DOM_Element root = document.getDocumentElement();
  if (!root)
    return nullptr;
  DOM_NodeList sections = nullptr;
  if (document.getElementsByTagName(root, VEKString("X-VEKCheckSection"), sections) < 0)
    return nullptr;
  DOM_Node section = nullptr;
  if (document.elementHasTagName(root, VEKString("X-VEKCheckSection")))
    section = root;
  else if (sections && sections->getLength() > 0)
    section = sections->item(0);
  if (!section || !section->getFirstChild())
    return nullptr;
  DOM_Node text = section->getFirstChild();
  if (text->getNodeType() != xercesc::DOMNode::CDATA_SECTION_NODE)
    text = text->getNextSibling();
  if (!text)
    return nullptr;
  VEKString value = document.DOMStringToVEKString(text->getNodeValue());
  size_t n = std::strlen(value.c_str());
  char* copy = new char[n + 1];
  std::memcpy(copy, value.c_str(), n + 1);
  return copy;
}
