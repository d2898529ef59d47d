// The token and line reader of the keyword-and-value text formats (parameter files, result files,
// field descriptions, database-setting blocks). All members are static, but every thread has its own
// buffers and pending token, so concurrent readers in a server never see each other's text.
// A token is at most MaxTokenLength bytes: a longer one is rejected (message 2001, stream failed),
// never cut silently. The line buffer grows so that a line of any length is read whole.
#pragma once

#include <istream>

class VEKBuffer {
public:
  //! Size in bytes of the initial line buffer.
  static constexpr long InitSize = 1000;
  //! Size in bytes of the token buffer and of the two scratch buffers.
  static constexpr long AuxSize = 100;
  //! The longest token accepted, in bytes (the token buffer keeps its terminating NUL).
  static constexpr long MaxTokenLength = AuxSize - 1;

  //! The token buffer: holds the last token read (NUL-terminated), this thread's own.
  inline static thread_local char pcvAuxBuffer[AuxSize] = {};
  //! Scratch buffer for number texts of message arguments, this thread's own.
  inline static thread_local char pcvAuxBuffer2[AuxSize] = {};
  //! A second scratch buffer for number texts of message arguments, this thread's own.
  inline static thread_local char pcvAuxBuffer3[AuxSize] = {};
  //! 1 while the token in pcvAuxBuffer was looked at but not consumed, else 0.
  inline static thread_local int cvTokenInAuxBuffer = 0;

  //! The size of this thread's line buffer in bytes.
  static long size();
  //! When size() < n: traces message 2100 and replaces the line buffer by an empty one of n bytes.
  static void extend(long n);
  //! Drops the pending token.
  static void clearAuxBuffer();
  //! Reads the rest of the current line into the line buffer from byte pos on (the pending token
  //! first when withToken is set); the line end is consumed, a trailing CR is dropped.
  static void readLine(std::istream& in, int withToken, long pos);
  //! The token (pending or read) as a new C text (delete[]); an empty text when none could be read.
  static void readToken(std::istream& in, char*& out);
  //! 1 when the token equals expected; otherwise raises 2001 with the given severity and returns 0.
  static int checkToken(std::istream& in, const char* expected, short severity);
  //! 1 when the token equals keyword; otherwise 0, a token that was read staying pending.
  static int checkOptionalToken(std::istream& in, const char* keyword);
  //! 1 and out = values[i] for the first names[i] equal to the token; otherwise raises 2002 and 0.
  static int checkTokens(std::istream& in, long n, char** names, long* values, long& out,
                         short severity);
  //! checkTokens storing into *out (nothing is stored for a null out).
  static int checkTokens(std::istream& in, long n, char** names, long* values, long* out,
                         short severity);
  //! Index of the first name equal to the token; otherwise -1, a token that was read staying
  //! pending.
  static long checkOptionalTokens(std::istream& in, long n, char** names);
  //! The next line (empty ones skipped when skipEmpty) without leading and trailing blanks, as a new
  //! C text: 0; at the end of the input an empty text and the result of raising warning 2006.
  static short getLine(std::istream& in, char*& out, int skipEmpty, int withToken);
  //! The next line as a new C text, trailing blanks removed when stripTrailing: 0, or as getLine at
  //! the end of the input.
  static short getWholeLine(std::istream& in, char*& out, int stripTrailing);
  //! getWholeLine, keeping the text from byte pos on (pos is clamped to the line).
  static short getWholeLineTail(std::istream& in, char*& out, long pos, int stripTrailing);
  //! A line count n followed by n + 1 lines, joined with line feeds into a new C text; null for
  //! n < 0. Stops early, with the status of the failed read, when the input ends.
  static short getText(std::istream& in, char*& out);

private:
  enum TokenState { TOKEN_READ, TOKEN_NONE, TOKEN_TOO_LONG };

  static TokenState nextToken(std::istream& in);
  static TokenState extractToken(std::istream& in);
  static const char* tokenForMessage(TokenState state);
  static void rejectTooLong(short severity, const char* expected);
  static void keepPending(TokenState state);
  static void grow(long keepBytes);
  static void appendPendingToken(long& pos);
  static short endOfInput(char*& out);
};
