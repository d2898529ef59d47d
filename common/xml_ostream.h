// The XML writer of the PMML and result writers: tags, attributes, character data and CDATA sections
// written straight to a caller's stream, one tag per line, nested elements indented by one blank per
// level. The closing ">" or "/>" of the last tag is held back until the writer knows what follows, so
// an element without content comes out in the empty-element form. Numbers are written with the
// stream's flags and precision but always in the C form (infinities and NaN as "INF", "-INF" and
// "NaN"). Control characters that no XML document may hold (0x01 to 0x1F except tab, line feed and
// carriage return) are written as '?', and warning 2226 names the field of the value once per
// field: the field is the one the element or its nearest ancestor names by a "name" or "field"
// attribute. The writer keeps the element names and those field names.
#pragma once

#include <ostream>
#include <set>
#include <streambuf>
#include <string>
#include <vector>

//! "INF", "-INF" or "NaN", XML Schema's forms of a real that is no finite number; null for a finite one.
const char* vekXMLSpecialReal(double value);
//! Reads those forms (in any case, with an optional sign before "INF"; the lower-case forms are what
//! earlier writers of the system put out) into value: true, else false and value unchanged.
bool vekXMLReadSpecialReal(const char* text, double& value);
//! True for a character that XML 1.0 allows nowhere in a document, not even as a character
//! reference: the controls 0x01 to 0x1F other than tab, line feed and carriage return.
bool vekXMLForbiddenControl(char c);
//! Writes every such control of text as '?' in place; true when there was one.
bool vekXMLReplaceControls(std::string& text);
//! True for a character that a field's value text does not keep in a model document: a control
//! vekXMLForbiddenControl names, and a line feed, which the value lists hold no more than names.
bool vekXMLValueControl(char c);
//! Writes every such character of a value text as '?' in place; true when there was one.
bool vekXMLReplaceValueControls(std::string& text);
//! Warning 2226 (severity 1): a value of owner was written with its controls as '?' (written: the
//! value as written).
void vekXMLReportControls(const char* owner, const char* written);

class VEKUXMLostream {
public:
  //! The most element names the writer keeps; deeper elements are not pushed.
  static constexpr int MaxDepth = 1000;

  //! A writer over stream (not owned; it must outlive the writer).
  explicit VEKUXMLostream(std::ostream& stream);
  //! Writes whatever is still pending (flushPendingStuff(0)), so no closing characters are lost.
  ~VEKUXMLostream();
  VEKUXMLostream(const VEKUXMLostream&) = delete;
  VEKUXMLostream& operator=(const VEKUXMLostream&) = delete;

  //! The XML declaration with the thread's default code page as encoding, on a line of its own.
  void writeXMLdecl();
  //! Opens an element: "<" and the name; attributes may follow.
  void startElem(const char* name);
  //! startElem(name); compact sections are not offered.
  void startElemCompact(const char* name);
  //! startElem(name); compact sections are not offered.
  void startElemPrettyCompact(const char* name);
  //! An attribute with a text value; '"', '&', '<', tab, LF and CR are written as entities.
  void writeAttr(const char* name, const char* text);
  //! An attribute with an integer value in decimal.
  void writeAttr(const char* name, long value);
  //! An attribute with a real value, formatted by the stream's flags and precision in the C form.
  void writeAttr(const char* name, double value);
  //! Character data; '&', '<' and CR are written as entities, and the '>' of "]]>" as "&gt;".
  void writePCDATA(const char* text);
  //! Character data: an integer in decimal.
  void writePCDATA(long value);
  //! Character data: a real formatted as for writeAttr.
  void writePCDATA(double value);
  //! Writes the pending closing characters of the last tag, when there are any.
  void closeTag();
  //! Ends the element just opened as an empty element ("/>" pending) and pops its name; 1.
  int closeElemEmpty(const char* name);
  //! Ends the current element: "/>" when it has no content, else its end tag on a line of its own.
  void endElem(const char* name);
  //! Starts a CDATA section: "<![CDATA[".
  void startCDATAsect();
  //! The stream for the content of a CDATA section: a "]]>" written through it splits the section.
  std::ostream& cdataStream();
  //! Ends a CDATA section: "]]>".
  void endCDATAsect();
  //! Writes the pending closing characters, a pending line end and the indentation of depth + extra
  //! levels. Result writers call it with 0 after their last end tag.
  void flushPendingStuff(int extra);
  //! The elements open now: what the indentation of a tag written next is counted from.
  int depth() const { return static_cast<int>(elementStack.size()); }
  //! Writes lines of markup as they stand where a start tag would go: after the closing characters
  //! held back and the indentation of the current depth. The markup holds whole elements as this
  //! writer writes them (none is left open) and ends with a line end; what is written next is
  //! indented as after any line end. A writer of millions of like elements builds their lines
  //! itself instead of a call per tag and attribute. Nothing is written for an empty markup.
  void writeLines(const char* text, size_t n);
  //! Appends the text writeAttr writes for a real.
  void appendReal(std::string& to, double value) const;
  //! With exact reals on, a real in the stream's default notation is written with the stream's
  //! precision where that text reads back as the same double, else with the fewest more digits
  //! that do: a model whose numbers must be found again (values compared for equality, limits at
  //! the ends of the double range) writes them so. Off by default. Returns the previous setting.
  bool setExactReals(bool on) {
    const bool was = exactReals;
    exactReals = on;
    return was;
  }
  //! A processing instruction "<?vek name="value" ?>" on a line of its own.
  void writePI(const char* name, int value);
  //! "<prefix.name>" on a line of its own (nothing for a null or empty name).
  void startElemQualified(const char* prefix, const char* name);
  //! "</prefix.name>" on a line of its own (nothing for a null or empty name).
  void endElemQualified(const char* prefix, const char* name);
  //! 0, or -2 once an element was opened deeper than MaxDepth (its name was not kept) or stop() was called.
  int getStatus() const;
  //! Gives the text up: getStatus() is -2 from now on, so that a writer that looks at it between parts
  //! stops there instead of walking on over what is no longer wanted.
  void stop();

private:
  // Passes characters to the writer's stream, splitting a CDATA section wherever "]]>" would end it.
  class CDATAGuard : public std::streambuf {
  public:
    explicit CDATAGuard(std::ostream& target);
    void reset();
    long replacedCount() const { return replaced; }

  protected:
    int_type overflow(int_type c) override;

  private:
    std::ostream& target;
    int closingBrackets = 0; // ']' characters just written
    long replaced = 0;       // control characters written as '?' since the last reset
  };

  void endOpenStartTag();
  // What a call writes is gathered in out and passed to the stream in one write when the call
  // ends: a large model has millions of tags, and a stream operation per piece of a tag cost more
  // than the text itself.
  void put(const char* text) { out.append(text); }
  void put(const char* text, size_t n) { out.append(text, n); }
  void put(char c) { out.push_back(c); }
  void putDecimal(long value);
  void emit();
  // flushPendingStuff without the write.
  void pendingStuff(int extra);
  // The rest of a qualified tag after "<" or "</": "prefix.name>" and the line end, written out.
  void writeQualifiedLine(const char* prefix, const char* name);
  void push(const char* name);
  void pop(const char* name);
  void writeEscaped(const char* text, bool attribute);
  void reportReplaced(const char* text);
  void putNumber(double value);
  std::string formatNumber(long value) const;

  std::ostream& stream;
  std::string out;
  int openStartTag = 0;
  int closePending = 0;
  int emptyElement = 0;
  int indentStep = 1;
  int indentPending = 0;
  std::vector<std::string> elementStack;
  std::vector<std::string> owners;        // per open element: the field its values belong to
  std::set<std::string> reportedOwners;   // fields whose values were reported changed
  int status = 0;
  bool exactReals = false;
  CDATAGuard cdataGuard;
  std::ostream cdataOut;
};
