// The XML writer. State between calls: whether a start tag is still open for attributes, which
// closing characters are held back (">" or "/>"), and whether the next output starts a new line
// that still needs its indentation. Every tag goes through flushPendingStuff first, so held-back
// characters always come out before anything else.
#include "common/xml_ostream.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iostream>
#include <strings.h>
#include <locale>
#include <sstream>

#include "common/message.h"
#include "common/number_text.h"
#include "common/string.h"

namespace {

const char* orEmpty(const char* text) { return text != nullptr ? text : ""; }

bool isNonEmpty(const char* text) { return text != nullptr && *text != '\0'; }

// The writer puts this in place of a control no XML document may hold.
constexpr char kControlReplacement = '?';
constexpr long kMsgControlReplaced = 2226;

// The attributes that name the field whose values an element and its children hold.
bool namesAField(const char* attribute) {
  return attribute != nullptr && (std::strcmp(attribute, "name") == 0 || std::strcmp(attribute, "field") == 0);
}

} // namespace

// Null is the answer for a finite value, telling the caller to format it itself; zero and the
// largest double therefore both give null.
const char* vekXMLSpecialReal(double value) {
  if (std::isnan(value))
    return "NaN";
  if (std::isinf(value))
    return value > 0 ? "INF" : "-INF";
  return nullptr;
}

// One leading sign is skipped and the whole rest must match, so "-inf" gives minus infinity, while
// "INF " with a trailing blank, an empty text or a null pointer gives false.
bool vekXMLReadSpecialReal(const char* text, double& value) {
  if (text == nullptr)
    return false;
  const bool negative = *text == '-';
  const bool sign = *text == '-' || *text == '+';
  if (sign)
    ++text;
  if (strcasecmp(text, "INF") == 0) {
    value = negative ? -HUGE_VAL : HUGE_VAL;
    return true;
  }
  // NaN is taken only without a sign: "nan" is read, "+NaN" and "-NaN" are refused and leave value
  // alone.
  if (strcasecmp(text, "NaN") == 0 && !sign) {
    value = std::nan("");
    return true;
  }
  return false;
}

bool vekXMLForbiddenControl(char c) {
  // As an unsigned number a byte from 0x80 up lies above the tested range whether or not char is
  // signed, so the bytes of multibyte characters pass. NUL is not counted as a control here
  // either.
  const unsigned char u = static_cast<unsigned char>(c);
  return u >= 0x01 && u < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

bool vekXMLReplaceControls(std::string& text) {
  bool replaced = false;
  for (char& c : text) {
    if (vekXMLForbiddenControl(c)) {
      c = kControlReplacement;
      replaced = true;
    }
  }
  return replaced;
}

bool vekXMLValueControl(char c) { return c == '\n' || vekXMLForbiddenControl(c); }

// Differs from vekXMLReplaceControls in the line feed alone: "a\nb" becomes "a?b", while a tab or
// a carriage return stays. The length does not change.
bool vekXMLReplaceValueControls(std::string& text) {
  bool replaced = false;
  for (char& c : text) {
    if (vekXMLValueControl(c)) {
      c = kControlReplacement;
      replaced = true;
    }
  }
  return replaced;
}

void vekXMLReportControls(const char* owner, const char* written) {
  VEKMsg::exception(1, VEK_COMP_DACC, kMsgControlReplaced, orEmpty(owner), orEmpty(written));
}

// ---- CDATA guard ------------------------------------------------------------------------------

VEKUXMLostream::CDATAGuard::CDATAGuard(std::ostream& target) : target(target) {}

void VEKUXMLostream::CDATAGuard::reset() {
  closingBrackets = 0;
  replaced = 0;
}

// The guard sets up no buffer, so the characters put into cdataStream() arrive here one by one.
// That lets the bracket count carry over from one insertion to the next within a section.
VEKUXMLostream::CDATAGuard::int_type VEKUXMLostream::CDATAGuard::overflow(int_type c) {
  // An end-of-file argument carries no character; the answer must be something other than eof,
  // which would mean failure.
  if (traits_type::eq_int_type(c, traits_type::eof()))
    return traits_type::not_eof(c);
  char ch = traits_type::to_char_type(c);
  if (vekXMLForbiddenControl(ch)) {
    ch = kControlReplacement;
    ++replaced;
  }
  // For "]]>" the two brackets are already out when ">" comes, so the stream gets "]]", then
  // "]]><![CDATA[", then ">". A reader joins both sections back to "]]>". A longer run of brackets
  // is split the same way, just before the ">".
  if (ch == '>' && closingBrackets >= 2)
    target << "]]><![CDATA["; // the section ends after "]]" and a new one starts with ">"
  closingBrackets = ch == ']' ? closingBrackets + 1 : 0;
  target.put(ch);
  // Success is reported with the character passed in, even when '?' was written for it.
  return target ? c : traits_type::eof();
}

// ---- writer -----------------------------------------------------------------------------------

VEKUXMLostream::VEKUXMLostream(std::ostream& stream)
    : stream(stream), cdataGuard(stream), cdataOut(&cdataGuard) {
  // Numbers inserted into a CDATA section thus keep a decimal point and get no digit grouping,
  // whatever the global locale is.
  cdataOut.imbue(std::locale::classic());
}

VEKUXMLostream::~VEKUXMLostream() { flushPendingStuff(0); }

int VEKUXMLostream::getStatus() const { return status; }

// Only the status changes: the writing methods do not look at it and go on writing if called.
void VEKUXMLostream::stop() { status = -2; }

// Code that writes to stream directly relies on out having been emitted before; otherwise its text
// would come ahead of what was gathered earlier.
void VEKUXMLostream::emit() {
  if (out.empty())
    return;
  stream.write(out.data(), static_cast<std::streamsize>(out.size()));
  out.clear();
}

void VEKUXMLostream::putDecimal(long value) {
  // A 64-bit long needs at most 20 characters with its sign, so the conversion cannot run out of
  // room and its error code is not looked at.
  char digits[24];
  const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value);
  put(digits, static_cast<size_t>(written.ptr - digits));
}

void VEKUXMLostream::writeXMLdecl() {
  VEKString encoding = VEKString::getConverterName(VEKString::getDefaultConverter());
  put("<?xml version=\"1.0\" encoding=\"");
  put(encoding.c_str());
  put("\" ?>\n");
  emit();
  stream.flush();
  indentPending = 1;
}

// Nothing is written here. The open tag becomes one with a held-back ">", and the caller decides
// what follows: pendingStuff adds a line end and indentation, closeTag adds neither.
void VEKUXMLostream::endOpenStartTag() {
  if (!openStartTag)
    return;
  openStartTag = 0;
  closePending = 1;
  emptyElement = 0;
}

void VEKUXMLostream::startElem(const char* name) {
  endOpenStartTag();
  // Must come before push, so that the indentation counts the ancestors only: a child of the root
  // gets one blank.
  pendingStuff(0);
  put('<');
  put(orEmpty(name));
  push(name);
  openStartTag = 1;
  emit();
}

void VEKUXMLostream::startElemCompact(const char* name) { startElem(name); }

void VEKUXMLostream::startElemPrettyCompact(const char* name) { startElem(name); }

void VEKUXMLostream::writeAttr(const char* name, const char* text) {
  // The owner is set before the value is escaped, so a control in the field's own name is already
  // reported under that name. Its controls are replaced first because the warning prints it.
  if (namesAField(name) && !owners.empty()) {
    std::string owner = orEmpty(text);
    vekXMLReplaceControls(owner);
    owners.back() = owner;
  }
  put(' ');
  put(orEmpty(name));
  put("=\"");
  writeEscaped(text, true);
  put('"');
  emit();
}

void VEKUXMLostream::writeAttr(const char* name, long value) {
  put(' ');
  put(orEmpty(name));
  put("=\"");
  putDecimal(value);
  put('"');
  emit();
}

void VEKUXMLostream::writeAttr(const char* name, double value) {
  put(' ');
  put(orEmpty(name));
  put("=\"");
  putNumber(value);
  put('"');
  emit();
}

// The tag is closed by closeTag and not by pendingStuff, whose line end and blanks would become
// part of the text. A null or empty text still closes the start tag, so the element then ends with
// an end tag and not with "/>".
void VEKUXMLostream::writePCDATA(const char* text) {
  endOpenStartTag();
  // Also after a child's end tag: its held-back ">" must come before the text.
  closeTag();
  writeEscaped(text, false);
  emit();
}

void VEKUXMLostream::writePCDATA(long value) {
  endOpenStartTag();
  closeTag();
  put(formatNumber(value).c_str());
  emit();
}

void VEKUXMLostream::writePCDATA(double value) {
  endOpenStartTag();
  closeTag();
  putNumber(value);
  emit();
}

void VEKUXMLostream::closeTag() {
  if (closePending)
    put(emptyElement ? "/>" : ">");
  closePending = 0;
  emptyElement = 0;
  emit();
}

// The name is popped at once although "/>" comes out only with the next output. A caller that uses
// this directly must not call endElem for the same element, which would write an end tag and pop
// again.
int VEKUXMLostream::closeElemEmpty(const char* name) {
  pop(name);
  openStartTag = 0;
  closePending = 1;
  emptyElement = 1;
  return 1;
}

void VEKUXMLostream::endElem(const char* name) {
  // A start tag still open here means that no content was written, since the methods that write
  // content close it first.
  if (openStartTag) {
    pendingStuff(0);
    closeElemEmpty(name);
    emit();
    return;
  }
  // The element is still on the stack, so one level is taken off to line its end tag up with its
  // start tag: at depth 2 one blank is written. Directly after character data nothing is pending,
  // and the end tag follows the text on the same line.
  pendingStuff(-1);
  put("</");
  put(orEmpty(name));
  closePending = 1;
  emptyElement = 0;
  pop(name);
  emit();
}

void VEKUXMLostream::startCDATAsect() {
  endOpenStartTag();
  pendingStuff(0);
  put("<![CDATA[");
  // The opening marker has to reach the stream now, because the guard writes the content there
  // directly, past out.
  emit();
  cdataGuard.reset();
}

std::ostream& VEKUXMLostream::cdataStream() { return cdataOut; }

void VEKUXMLostream::endCDATAsect() {
  stream << "]]>";
  // The guard counts replacements but keeps no text, so a section gives at most one warning, with
  // an empty value.
  if (cdataGuard.replacedCount() > 0)
    reportReplaced("");
  cdataGuard.reset();
}

void VEKUXMLostream::flushPendingStuff(int extra) {
  pendingStuff(extra);
  emit();
}

void VEKUXMLostream::pendingStuff(int extra) {
  // Closing a tag also sets indentPending, so the next block indents the new line in the same
  // call. At depth 2 with extra 0 the result is ">", a line end and two blanks; with neither flag
  // set nothing is written.
  if (closePending) {
    put(emptyElement ? "/>" : ">");
    closePending = 0;
    emptyElement = 0;
    put('\n');
    indentPending = 1;
  }
  if (indentPending) {
    long blanks = (static_cast<long>(elementStack.size()) + extra) * indentStep;
    // At depth 0 an extra of -1 gives -1, which would turn into a huge count when cast to size_t.
    if (blanks > 0)
      out.append(static_cast<size_t>(blanks), ' ');
    indentPending = 0;
  }
}

void VEKUXMLostream::writePI(const char* name, int value) {
  pendingStuff(0);
  put("<?vek ");
  put(orEmpty(name));
  put("=\"");
  putDecimal(value);
  put("\" ?>\n");
  emit();
}

// The tag is complete at once, ">" included, so it takes no attributes and never becomes an empty
// element. Only the name without its prefix goes on the stack, and endElemQualified pops by that
// same name.
void VEKUXMLostream::startElemQualified(const char* prefix, const char* name) {
  if (!isNonEmpty(name))
    return;
  endOpenStartTag();
  pendingStuff(0);
  put('<');
  writeQualifiedLine(prefix, name);
  push(name);
}

void VEKUXMLostream::endElemQualified(const char* prefix, const char* name) {
  if (!isNonEmpty(name))
    return;
  pendingStuff(-1);
  put("</");
  writeQualifiedLine(prefix, name);
  pop(name);
}

void VEKUXMLostream::writeQualifiedLine(const char* prefix, const char* name) {
  put(orEmpty(prefix));
  put('.');
  put(name);
  put(">\n");
  emit();
  stream.flush();
  indentPending = 1;
}

void VEKUXMLostream::push(const char* name) {
  // With MaxDepth names kept, the next one only sets the status, which nothing sets back to 0.
  // elementStack and owners are left alone together, since they must stay equally long.
  if (static_cast<int>(elementStack.size()) >= MaxDepth) {
    status = -2;
    return;
  }
  elementStack.emplace_back(orEmpty(name));
  // A child holds values of the field its parent names until it names one of its own.
  owners.push_back(owners.empty() ? std::string() : owners.back());
}

void VEKUXMLostream::pop(const char* name) {
  if (elementStack.empty())
    return;
  std::string top = std::move(elementStack.back());
  elementStack.pop_back();
  owners.pop_back();
  // A wrong name is reported but the top entry is gone all the same. With A and B open, pop("C")
  // prints "NestTable[1]=B!=C" and leaves A.
  if (top != orEmpty(name))
    std::cerr << "NestTable[" << elementStack.size() << "]=" << top << "!=" << orEmpty(name)
              << std::endl;
}

// Unchanged stretches are copied as a whole: run marks where the current one starts. For "a<b" the
// loop puts "a" and "&lt;" and moves run to "b", which the final put writes.
void VEKUXMLostream::writeEscaped(const char* text, bool attribute) {
  const char* run = orEmpty(text);
  int closingBrackets = 0;
  bool replaced = false;
  for (const char* p = run; *p != '\0'; ++p) {
    const char* entity = nullptr;
    static const char replacement[] = {kControlReplacement, '\0'};
    if (vekXMLForbiddenControl(*p)) {
      entity = replacement;
      replaced = true;
    } else if (*p == '&')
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
    // Counted after the tests above, so that at a '>' the count covers just the brackets right
    // before it.
    closingBrackets = *p == ']' ? closingBrackets + 1 : 0;
    if (entity == nullptr)
      continue;
    put(run, static_cast<size_t>(p - run));
    put(entity);
    run = p + 1;
  }
  put(run);
  if (replaced)
    reportReplaced(text);
}

void VEKUXMLostream::reportReplaced(const char* text) {
  // The field the value belongs to, else the element that holds it.
  std::string owner = owners.empty() ? std::string() : owners.back();
  if (owner.empty() && !elementStack.empty())
    owner = elementStack.back();
  // The set lasts as long as the writer, so a later value of the same owner is still changed but
  // no longer reported.
  if (!reportedOwners.insert(owner).second)
    return;
  std::string written = orEmpty(text);
  vekXMLReplaceControls(written);
  vekXMLReportControls(owner.c_str(), written.c_str());
}

void VEKUXMLostream::writeLines(const char* text, size_t n) {
  // Returns before the open start tag is touched, so a parent without any lines can still end as
  // "/>".
  if (n == 0)
    return;
  endOpenStartTag();
  pendingStuff(0);
  // What was held back must be in the stream before the markup, which bypasses out. The
  // indentation covers the first line only; further lines bring their own.
  emit();
  stream.write(text, static_cast<std::streamsize>(n));
  indentPending = 1;
}

void VEKUXMLostream::putNumber(double value) { appendReal(out, value); }

void VEKUXMLostream::appendReal(std::string& to, double value) const {
  // The forms of XML Schema's double, which every PMML reader takes.
  if (const char* special = vekXMLSpecialReal(value)) {
    to.append(special);
    return;
  }
  // A stream in its default notation writes printf's %g at its precision, which to_chars writes
  // too, without building a stream for every number of a large model.
  constexpr std::ios_base::fmtflags kNotDefault =
      std::ios_base::floatfield | std::ios_base::showpoint | std::ios_base::showpos | std::ios_base::uppercase;
  const std::streamsize precision = stream.precision();
  if ((stream.flags() & kNotDefault) == 0 && exactReals) {
    char digits[kVekRoundTripTextRoom];
    // Seventeen significant digits are enough for any double to read back unchanged, so a larger
    // precision is cut to 17; 0 counts as 1, as it does for %g.
    const int n = vekRoundTripRealText(value, static_cast<int>(std::clamp<std::streamsize>(precision, 1, 17)), digits);
    to.append(digits, static_cast<size_t>(n));
    return;
  }
  // With at most 64 significant digits the sign, point, leading zeros and exponent still fit
  // easily in 128 characters. At precision 6, 0.1 gives "0.1" and 1234567 gives "1.23457e+06".
  if ((stream.flags() & kNotDefault) == 0 && precision >= 0 && precision <= 64) {
    char digits[128];
    const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value,
                                                       std::chars_format::general, static_cast<int>(precision));
    if (written.ec == std::errc()) {
      to.append(digits, static_cast<size_t>(written.ptr - digits));
      return;
    }
  }
  // Reached for fixed or scientific notation, the other flags tested above, or a precision out of
  // range. Flags and precision are copied but not the locale: fixed with precision 2 writes
  // 3.14159 as "3.14", never with a comma.
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text.flags(stream.flags());
  text.precision(stream.precision());
  text << value;
  to.append(text.str());
}

std::string VEKUXMLostream::formatNumber(long value) const {
  std::ostringstream text;
  // Keeps digit grouping out: a locale with separators could otherwise write 1000000 as
  // "1,000,000".
  text.imbue(std::locale::classic());
  text.flags(stream.flags());
  text << value;
  return text.str();
}
