// Text content of elements: taking over the received text and writing it back. Content is held as
// the plain text (entities resolved) and escaped only when written; the blank written before it is
// taken off when it is read, so a parse-write round trip gives the same bytes again.
#include "xmldoc/element_template.h"

#include <string>

#include "common/xml_ostream.h"
#include "xmldoc/number_attribute.h"

namespace {

// Escapes what character data cannot hold as it is; quotes stay, as the category lists use them. A
// CR is written as a reference, since a reader turns a raw one into a line feed.
std::string escapeCharacterData(const VEKString& text) {
  std::string out;
  const char* p = text.c_str();
  for (unsigned i = 0; i < text.length(); ++i) {
    switch (p[i]) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\r': out += "&#13;"; break;
      default: out += p[i];
    }
  }
  return out;
}

}  // namespace

bool vekXMLTakeContent(VEKXMLTextContent& c, const VEKString& text) {
  bool separator = text.length() > 0 && text.c_str()[0] == ' ';
  c.value = separator ? VEKString(text.c_str() + 1, text.length() - 1) : text;
  c.has = 1;
  return true;
}

bool vekXMLTakeContent(VEKXMLRealContent& c, const VEKString& text) {
  double value = 0;
  if (!vekXMLReadNumber(text, value))
    return false;
  c.value = value;
  c.has = 1;
  return true;
}

VEKString vekXMLRealText(double value) {
  if (const char* special = vekXMLSpecialReal(value))
    return VEKString(special);
  int valid = 0;
  return VEKString::fromRealC(value, valid, 15, 100);
}

void vekXMLWriteContent(std::string& out, const VEKXMLTextContent& c, const char* owner) {
  std::string text = escapeCharacterData(c.value);
  if (vekXMLReplaceControls(text))
    vekXMLReportControls(owner, text.c_str());
  out.append(" ").append(text);
}

void vekXMLWriteContent(std::string& out, const VEKXMLRealContent& c, const char*) {
  VEKString text = vekXMLRealText(c.value);
  out.append(" ").append(text.c_str(), text.length());
}

void vekXMLWriteAttributeValue(std::string& out, const VEKString& stored, const std::string& owner) {
  const size_t start = out.size();
  const char* p = stored.c_str();
  const unsigned n = stored.length();
  unsigned run = 0;
  for (unsigned i = 0; i < n; ++i) {
    const char* reference = p[i] == '\t' ? "&#9;" : p[i] == '\n' ? "&#10;" : p[i] == '\r' ? "&#13;" : nullptr;
    if (!reference)
      continue;
    out.append(p + run, i - run).append(reference);
    run = i + 1;
  }
  out.append(p + run, n - run);
  std::string written = out.substr(start);
  if (vekXMLReplaceControls(written)) {
    out.replace(start, std::string::npos, written);
    vekXMLReportControls(owner.c_str(), written.c_str());
  }
}
