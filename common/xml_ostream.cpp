// The XML writer. State between calls: whether a start tag is still open for attributes, which
// closing characters are held back (">" or "/>"), and whether the next output starts a new line
// that still needs its indentation. Every tag goes through flushPendingStuff first, so held-back
// characters always come out before anything else.
#include "common/xml_ostream.h"

#include <cstring>
#include <iostream>
#include <locale>
#include <sstream>

#include "common/string.h"

namespace {

const char* orEmpty(const char* text) { return text != nullptr ? text : ""; }

bool isNonEmpty(const char* text) { return text != nullptr && *text != '\0'; }

} // namespace

// ---- CDATA guard ------------------------------------------------------------------------------

VEKUXMLostream::CDATAGuard::CDATAGuard(std::ostream& target) : target(target) {}

void VEKUXMLostream::CDATAGuard::reset() { closingBrackets = 0; }

VEKUXMLostream::CDATAGuard::int_type VEKUXMLostream::CDATAGuard::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof()))
    return traits_type::not_eof(c);
  char ch = traits_type::to_char_type(c);
  if (ch == '>' && closingBrackets >= 2)
    target << "]]><![CDATA["; // the section ends after "]]" and a new one starts with ">"
  closingBrackets = ch == ']' ? closingBrackets + 1 : 0;
  target.put(ch);
  return target ? c : traits_type::eof();
}

// ---- writer -----------------------------------------------------------------------------------

VEKUXMLostream::VEKUXMLostream(std::ostream& stream)
    : stream(stream), cdataGuard(stream), cdataOut(&cdataGuard) {
  cdataOut.imbue(std::locale::classic());
}

VEKUXMLostream::~VEKUXMLostream() { flushPendingStuff(0); }

int VEKUXMLostream::getStatus() const { return status; }

void VEKUXMLostream::writeXMLdecl() {
  VEKString encoding = VEKString::getConverterName(VEKString::getDefaultConverter());
  stream << "<?xml version=\"1.0\" encoding=\"" << encoding.c_str() << "\" ?>" << std::endl;
  indentPending = 1;
}

void VEKUXMLostream::endOpenStartTag() {
  if (!openStartTag)
    return;
  openStartTag = 0;
  closePending = 1;
  emptyElement = 0;
}

void VEKUXMLostream::startElem(const char* name) {
  endOpenStartTag();
  flushPendingStuff(0);
  stream << '<' << orEmpty(name);
  push(name);
  openStartTag = 1;
}

void VEKUXMLostream::startElemCompact(const char* name) { startElem(name); }

void VEKUXMLostream::startElemPrettyCompact(const char* name) { startElem(name); }

void VEKUXMLostream::writeAttr(const char* name, const char* text) {
  stream << ' ' << orEmpty(name) << "=\"";
  writeEscaped(text, true);
  stream << '"';
}

void VEKUXMLostream::writeAttr(const char* name, long value) {
  stream << ' ' << orEmpty(name) << "=\"" << std::to_string(value) << '"';
}

void VEKUXMLostream::writeAttr(const char* name, double value) {
  stream << ' ' << orEmpty(name) << "=\"" << formatNumber(value) << '"';
}

void VEKUXMLostream::writePCDATA(const char* text) {
  endOpenStartTag();
  // Also after a child's end tag: its held-back ">" must come before the text.
  closeTag();
  writeEscaped(text, false);
}

void VEKUXMLostream::writePCDATA(long value) {
  endOpenStartTag();
  closeTag();
  stream << formatNumber(value);
}

void VEKUXMLostream::writePCDATA(double value) {
  endOpenStartTag();
  closeTag();
  stream << formatNumber(value);
}

void VEKUXMLostream::closeTag() {
  if (closePending)
    stream << (emptyElement ? "/>" : ">");
  closePending = 0;
  emptyElement = 0;
}

int VEKUXMLostream::closeElemEmpty(const char* name) {
  pop(name);
  openStartTag = 0;
  closePending = 1;
  emptyElement = 1;
  return 1;
}

void VEKUXMLostream::endElem(const char* name) {
  if (openStartTag) {
    flushPendingStuff(0);
    closeElemEmpty(name);
    return;
  }
  flushPendingStuff(-1);
  stream << "</" << orEmpty(name);
  closePending = 1;
  emptyElement = 0;
  pop(name);
}

void VEKUXMLostream::startCDATAsect() {
  endOpenStartTag();
  flushPendingStuff(0);
  stream << "<![CDATA[";
  cdataGuard.reset();
}

std::ostream& VEKUXMLostream::cdataStream() { return cdataOut; }

void VEKUXMLostream::endCDATAsect() {
  stream << "]]>";
  cdataGuard.reset();
}

void VEKUXMLostream::flushPendingStuff(int extra) {
  if (closePending) {
    closeTag();
    stream << '\n';
    indentPending = 1;
  }
  if (indentPending) {
    long blanks = (static_cast<long>(elementStack.size()) + extra) * indentStep;
    if (blanks > 0)
      stream << std::string(static_cast<size_t>(blanks), ' ');
    indentPending = 0;
  }
}

void VEKUXMLostream::writePI(const char* name, int value) {
  flushPendingStuff(0);
  stream << "<?vek " << orEmpty(name) << "=\"" << std::to_string(value) << "\" ?>"
         << '\n';
}

void VEKUXMLostream::startElemQualified(const char* prefix, const char* name) {
  if (!isNonEmpty(name))
    return;
  endOpenStartTag();
  flushPendingStuff(0);
  stream << '<' << orEmpty(prefix) << '.' << name << '>' << std::endl;
  indentPending = 1;
  push(name);
}

void VEKUXMLostream::endElemQualified(const char* prefix, const char* name) {
  if (!isNonEmpty(name))
    return;
  flushPendingStuff(-1);
  stream << "</" << orEmpty(prefix) << '.' << name << '>' << std::endl;
  indentPending = 1;
  pop(name);
}

void VEKUXMLostream::push(const char* name) {
  if (static_cast<int>(elementStack.size()) >= MaxDepth) {
    status = -2;
    return;
  }
  elementStack.emplace_back(orEmpty(name));
}

void VEKUXMLostream::pop(const char* name) {
  if (elementStack.empty())
    return;
  std::string top = std::move(elementStack.back());
  elementStack.pop_back();
  if (top != orEmpty(name))
    std::cerr << "NestTable[" << elementStack.size() << "]=" << top << "!=" << orEmpty(name)
              << std::endl;
}

void VEKUXMLostream::writeEscaped(const char* text, bool attribute) {
  const char* run = orEmpty(text);
  int closingBrackets = 0;
  for (const char* p = run; *p != '\0'; ++p) {
    const char* entity = nullptr;
    if (*p == '&')
      entity = "&amp;";
    else if (*p == '<')
      entity = "&lt;";
    else if (*p == '"' && attribute)
      entity = "&quot;";
    else if (*p == '>' && !attribute && closingBrackets >= 2)
      entity = "&gt;"; // "]]>" may not appear in character data
    else if (*p == '\r')
      entity = "&#13;"; // a reader turns a raw CR (and CR LF) into LF
    else if (*p == '\n' && attribute)
      entity = "&#10;"; // a reader turns raw line ends and tabs in a value into blanks
    else if (*p == '\t' && attribute)
      entity = "&#9;";
    closingBrackets = *p == ']' ? closingBrackets + 1 : 0;
    if (entity == nullptr)
      continue;
    stream.write(run, p - run);
    stream << entity;
    run = p + 1;
  }
  stream << run;
}

std::string VEKUXMLostream::formatNumber(double value) const {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text.flags(stream.flags());
  text.precision(stream.precision());
  text << value;
  return text.str();
}

std::string VEKUXMLostream::formatNumber(long value) const {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text.flags(stream.flags());
  text << value;
  return text.str();
}
