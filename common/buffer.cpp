// The token and line reader. Each thread owns its line buffer (a fixed first block, then a heap
// block of twice the size whenever a line does not fit) and its token buffers; nothing is shared.
#include "common/buffer.h"

#include <cstring>
#include <iomanip>
#include <locale>
#include <memory>
#include <string>

#include "common/message.h"
#include "common/number_text.h"

namespace {

// The line buffer of one thread: text points to initial until a line or extend() needs more.
struct LineBuffer {
  char initial[VEKBuffer::InitSize] = {};
  std::unique_ptr<char[]> grown;
  char* text = initial;
  long size = VEKBuffer::InitSize;

  // Replaces the buffer by one of newSize bytes holding the first keepBytes bytes of the old one.
  void replace(long newSize, long keepBytes) {
    std::unique_ptr<char[]> next(new char[newSize]());
    if (keepBytes > 0)
      std::memcpy(next.get(), text, static_cast<size_t>(keepBytes));
    next[keepBytes] = '\0';
    grown = std::move(next);
    text = grown.get();
    size = newSize;
  }
};

thread_local LineBuffer tlLine;

void traceGrowth(long newSize) {
  std::string number = std::to_string(newSize);
  VEKMsg::trace(VEK_COMP_DACC, 1L, 2100, number.c_str());
}

// Byte 0x20 only, as the text formats define a blank.
void trimBlanks(char*& begin) {
  while (*begin == ' ')
    ++begin;
  vekRemoveTrailingBlanks(begin);
}

std::string joinNames(long n, char** names) {
  std::string joined;
  for (long i = 0; names != nullptr && i < n; ++i) {
    if (i > 0)
      joined += ", ";
    joined += names[i] != nullptr ? names[i] : "";
  }
  return joined;
}

long findName(long n, char** names, const char* token) {
  for (long i = 0; names != nullptr && i < n; ++i)
    if (names[i] != nullptr && std::strcmp(names[i], token) == 0)
      return i;
  return -1;
}

} // namespace

long VEKBuffer::size() { return tlLine.size; }

void VEKBuffer::extend(long n) {
  if (tlLine.size >= n)
    return;
  traceGrowth(n);
  tlLine.replace(n, 0); // the content is not kept
}

void VEKBuffer::clearAuxBuffer() { cvTokenInAuxBuffer = 0; }

void VEKBuffer::grow(long keepBytes) {
  long newSize = tlLine.size * 2;
  tlLine.replace(newSize, keepBytes);
  traceGrowth(newSize);
}

void VEKBuffer::appendPendingToken(long& pos) {
  long length = static_cast<long>(std::strlen(pcvAuxBuffer));
  while (pos + length >= tlLine.size)
    grow(pos);
  std::memcpy(tlLine.text + pos, pcvAuxBuffer, static_cast<size_t>(length));
  pos += length;
  tlLine.text[pos] = '\0';
  cvTokenInAuxBuffer = 0;
}

void VEKBuffer::readLine(std::istream& in, int withToken, long pos) {
  if (pos < 0)
    pos = 0;
  while (pos >= tlLine.size - 1)
    grow(pos < tlLine.size ? pos : tlLine.size);
  const long start = pos;
  if (withToken && cvTokenInAuxBuffer)
    appendPendingToken(pos);
  for (;;) {
    int c = in.get();
    if (!in || c == '\n')
      break;
    in.unget();
    if (pos >= tlLine.size - 1)
      grow(pos);
    in.get(tlLine.text + pos, tlLine.size - pos, '\n');
    pos += static_cast<long>(in.gcount());
    c = in.get();
    if (!in || c == '\n')
      break;
    // The line is longer than the buffer: double it, keeping what was read, and go on.
    grow(pos);
    in.unget();
  }
  // A CR LF line end leaves its CR as the last character read.
  if (pos > start && tlLine.text[pos - 1] == '\r')
    --pos;
  tlLine.text[pos] = '\0';
}

VEKBuffer::TokenState VEKBuffer::extractToken(std::istream& in) {
  pcvAuxBuffer[0] = '\0';
  in >> std::setw(AuxSize) >> pcvAuxBuffer;
  if (!in)
    return TOKEN_NONE;
  if (static_cast<long>(std::strlen(pcvAuxBuffer)) < MaxTokenLength)
    return TOKEN_READ;
  // The extraction stopped at the buffer's limit: a further non-blank character means the token is
  // too long. Its rest is skipped, and the stream is failed so that no reader takes it as data.
  std::streambuf* source = in.rdbuf();
  const std::ctype<char>& classes = std::use_facet<std::ctype<char>>(in.getloc());
  int next = source->sgetc();
  if (next == std::char_traits<char>::eof() ||
      classes.is(std::ctype_base::space, std::char_traits<char>::to_char_type(next)))
    return TOKEN_READ;
  while (next != std::char_traits<char>::eof() &&
         !classes.is(std::ctype_base::space, std::char_traits<char>::to_char_type(next)))
    next = source->snextc();
  in.setstate(std::ios_base::failbit);
  return TOKEN_TOO_LONG;
}

VEKBuffer::TokenState VEKBuffer::nextToken(std::istream& in) {
  if (cvTokenInAuxBuffer) {
    cvTokenInAuxBuffer = 0;
    return TOKEN_READ;
  }
  return extractToken(in);
}

const char* VEKBuffer::tokenForMessage(TokenState state) {
  if (state != TOKEN_TOO_LONG)
    return pcvAuxBuffer;
  thread_local std::string shown;
  shown = std::string(pcvAuxBuffer) + "...";
  return shown.c_str();
}

void VEKBuffer::rejectTooLong(short severity, const char* expected) {
  VEKMsg::exception(severity, VEK_COMP_DACC, 2001, tokenForMessage(TOKEN_TOO_LONG), expected);
}

// A token read whole stays pending even when its extraction reached the end of the input: the
// end sets the end-of-file state without failing the read, and the token is still the next one.
void VEKBuffer::keepPending(TokenState state) {
  if (state == TOKEN_READ)
    cvTokenInAuxBuffer = 1;
}

void VEKBuffer::readToken(std::istream& in, char*& out) {
  TokenState state = nextToken(in);
  if (state == TOKEN_TOO_LONG)
    rejectTooLong(-2, nullptr);
  out = vekNewStr(state == TOKEN_READ ? pcvAuxBuffer : "");
}

int VEKBuffer::checkToken(std::istream& in, const char* expected, short severity) {
  TokenState state = nextToken(in);
  if (state == TOKEN_READ && expected != nullptr && std::strcmp(pcvAuxBuffer, expected) == 0)
    return 1;
  VEKMsg::exception(severity, VEK_COMP_DACC, 2001, tokenForMessage(state), expected);
  return 0;
}

int VEKBuffer::checkOptionalToken(std::istream& in, const char* keyword) {
  TokenState state = nextToken(in);
  if (state == TOKEN_READ && keyword != nullptr && std::strcmp(pcvAuxBuffer, keyword) == 0)
    return 1;
  if (state == TOKEN_TOO_LONG)
    rejectTooLong(-2, keyword);
  keepPending(state);
  return 0;
}

int VEKBuffer::checkTokens(std::istream& in, long n, char** names, long* values, long& out,
                           short severity) {
  return checkTokens(in, n, names, values, &out, severity);
}

int VEKBuffer::checkTokens(std::istream& in, long n, char** names, long* values, long* out,
                           short severity) {
  TokenState state = nextToken(in);
  long i = state == TOKEN_READ ? findName(n, names, pcvAuxBuffer) : -1;
  if (i >= 0) {
    if (out != nullptr && values != nullptr)
      *out = values[i];
    return 1;
  }
  std::string joined = joinNames(n, names);
  VEKMsg::exception(severity, VEK_COMP_DACC, 2002, tokenForMessage(state), joined.c_str());
  return 0;
}

long VEKBuffer::checkOptionalTokens(std::istream& in, long n, char** names) {
  TokenState state = nextToken(in);
  long i = state == TOKEN_READ ? findName(n, names, pcvAuxBuffer) : -1;
  if (i >= 0)
    return i;
  if (state == TOKEN_TOO_LONG) {
    std::string joined = joinNames(n, names);
    VEKMsg::exception(-2, VEK_COMP_DACC, 2002, tokenForMessage(state), joined.c_str());
  }
  keepPending(state);
  return -1;
}

short VEKBuffer::endOfInput(char*& out) {
  out = vekNewStr("");
  // Without a message instance exception() answers the severity, 1, as the status.
  return VEKMsg::exception(1, VEK_COMP_DACC, 2006);
}

short VEKBuffer::getLine(std::istream& in, char*& out, int skipEmpty, int withToken) {
  while (in.good()) {
    readLine(in, withToken, 0);
    char* line = tlLine.text;
    trimBlanks(line);
    if (!skipEmpty || *line != '\0') {
      out = vekNewStr(line);
      return 0;
    }
  }
  return endOfInput(out);
}

short VEKBuffer::getWholeLine(std::istream& in, char*& out, int stripTrailing) {
  if (!in.good())
    return endOfInput(out);
  readLine(in, 0, 0);
  if (stripTrailing)
    vekRemoveTrailingBlanks(tlLine.text);
  out = vekNewStr(tlLine.text);
  return 0;
}

short VEKBuffer::getWholeLineTail(std::istream& in, char*& out, long pos, int stripTrailing) {
  char* line = nullptr;
  short rc = getWholeLine(in, line, stripTrailing);
  long length = static_cast<long>(std::strlen(line));
  if (pos < 0)
    pos = 0;
  out = vekNewStr(line + (pos < length ? pos : length));
  delete[] line;
  return rc;
}

short VEKBuffer::getText(std::istream& in, char*& out) {
  out = nullptr;
  char* countLine = nullptr;
  short rc = getLine(in, countLine, 1, 1);
  int ok = 0;
  long n = rc < 0 ? -1 : vekStringToInteger(countLine, ok); // atoi semantics: no number reads 0
  delete[] countLine;
  if (n < 0)
    return rc;
  std::string text;
  for (long i = 0; i <= n; ++i) {
    char* line = nullptr;
    rc = getLine(in, line, 0, 1);
    if (rc < 0) {
      delete[] line;
      return rc;
    }
    // The input ended: a count larger than the lines that follow must not repeat the warning for
    // every missing line.
    if (rc != 0) {
      delete[] line;
      break;
    }
    if (i > 0)
      text += '\n';
    text += line;
    delete[] line;
  }
  out = vekNewStr(text.c_str());
  return rc;
}
