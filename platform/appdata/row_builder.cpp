// Row documents: writing, appending and the check of documents from outside. The check follows the
// grammar the single-record feeder reads and refuses everything else, so that no declaration, entity
// or other markup ever reaches a reader of the document.
#include "platform/appdata/row_builder.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

namespace appdata {
namespace {

const char kRowStart[] = "<row>";
const char kRowEnd[] = "</row>";

void escapeInto(const std::string& text, std::string& out) {
  for (char c : text) {
    switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    case '\'': out += "&apos;"; break;
    default: out += c;
    }
  }
}

bool fail(RowStatus& status, const std::string& message) {
  status.sqlstate = "22018";
  status.message = message;
  return false;
}

// A reader of the row grammar over one text.
class Checker {
public:
  explicit Checker(const std::string& text) : p_(text.c_str()), end_(text.c_str() + text.size()) {}

  bool document(RowStatus& status) {
    blanks();
    if (take("<row/>")) {
      blanks();
      return p_ == end_ || fail(status, "The row document has text after its end.");
    }
    bool wrapped = take(kRowStart);
    for (;;) {
      blanks();
      if (wrapped && take(kRowEnd)) {
        blanks();
        return p_ == end_ || fail(status, "The row document has text after its end.");
      }
      if (!wrapped && p_ == end_)
        return true;
      if (!column(status))
        return false;
    }
  }

private:
  bool column(RowStatus& status) {
    if (!take("<column"))
      return fail(status, "The row document holds something that is not a column element.");
    bool named = false;
    for (;;) {
      blanks();
      if (take("/>"))
        return named || fail(status, "A column element of the row document has no name.");
      if (take(">"))
        break;
      std::string attribute;
      while (p_ < end_ && (std::isalpha(static_cast<unsigned char>(*p_))))
        attribute += *p_++;
      blanks();
      if ((attribute != "name" && attribute != "null") || !take("="))
        return fail(status, "A column element of the row document has an attribute other than name and null.");
      blanks();
      if (!take("\""))
        return fail(status, "An attribute value of the row document is not in double quotes.");
      if (!text('"', status))
        return false;
      ++p_;
      named = named || attribute == "name";
    }
    if (!named)
      return fail(status, "A column element of the row document has no name.");
    if (!text('<', status))
      return false;
    if (!take("</column"))
      return fail(status, "A column element of the row document holds markup.");
    blanks();
    return take(">") || fail(status, "A column end tag of the row document is not closed.");
  }

  // Character data up to (not including) stop: only the five entity references, no markup.
  bool text(char stop, RowStatus& status) {
    static const char* const entities[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"};
    while (p_ < end_ && *p_ != stop) {
      if (*p_ == '<' || *p_ == 0)
        return fail(status, "A value of the row document holds markup.");
      if (*p_ == '&') {
        bool known = false;
        for (const char* e : entities)
          known = known || take(e);
        if (!known)
          return fail(status, "A value of the row document holds an entity reference other than the five "
                              "predefined ones.");
        continue;
      }
      ++p_;
    }
    return p_ < end_ || fail(status, "The row document ends inside an element.");
  }

  void blanks() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\r' || *p_ == '\n'))
      ++p_;
  }

  bool take(const char* s) {
    size_t n = std::strlen(s);
    if (static_cast<size_t>(end_ - p_) < n || std::memcmp(p_, s, n) != 0)
      return false;
    p_ += n;
    return true;
  }

  const char* p_;
  const char* end_;
};

} // namespace

std::string columnElement(const std::string& name, const std::string* value) {
  std::string out = "<column name=\"";
  escapeInto(name, out);
  if (value == nullptr)
    return out + "\" null=\"true\"/>";
  out += "\">";
  escapeInto(*value, out);
  return out + "</column>";
}

bool numberText(double value, std::string& text) {
  if (!std::isfinite(value))
    return false;
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  text.assign(buffer, result.ptr);
  return true;
}

bool appendColumn(const std::string& document, const std::string& column, std::string& out, RowStatus& status) {
  if (document.empty()) {
    out = kRowStart + column + kRowEnd;
    return true;
  }
  if (!checkRowDocument(document, status))
    return false;
  size_t end = document.find_last_not_of(" \t\r\n");
  std::string body = document.substr(0, end + 1);
  size_t start = body.find_first_not_of(" \t\r\n");
  body = body.substr(start);
  if (body == "<row/>")
    out = kRowStart + column + kRowEnd;
  else if (body.compare(0, 4, "<row") == 0)
    out = body.substr(0, body.size() - (sizeof kRowEnd - 1)) + column + kRowEnd;
  else
    out = kRowStart + body + column + kRowEnd;
  return true;
}

bool checkRowDocument(const std::string& text, RowStatus& status) {
  if (text.find('\0') != std::string::npos)
    return fail(status, "The row document holds a zero byte.");
  return Checker(text).document(status);
}

} // namespace appdata
