// orxsql: the SQL shell of the embedded ORX. "orxsql create NAME" creates a database; "orxsql NAME"
// runs the statements given as arguments, in a file (-f) or on standard input (each ended by ';',
// comments skipped), and prints result sets and the output parameters of CALL statements (each '?' of
// a CALL is bound for output). Three statements are the shell's own: COMMIT and ROLLBACK end the unit
// of work (each statement commits itself unless --no-autocommit is given), and LOAD reads a delimited
// file into a table. It uses only the call-level interface. Exit code 0 when every statement
// succeeded, 1 otherwise; usage errors give 2. "orxsql --help" (or -h) prints the usage on standard
// output and exits with 0.
#include "platform/orx/orx_admin.h"
#include "platform/orx/program_end.h"
#include "platform/orx/shell/table_load.h"
#include "platform/orx/sqlcli.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

SQLCHAR* sqlText(const std::string& text) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())); }

void printDiagnostic(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt) {
  SQLCHAR state[6] = {0}, text[1024] = {0};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  if (SQLError(env, dbc, stmt, state, &native, text, sizeof text, &length) == SQL_SUCCESS)
    std::cerr << "SQLSTATE " << state << ": " << text << "\n";
  else
    std::cerr << "SQLSTATE HY000: the statement failed\n";
}

// Columns a UTF-8 text takes on a terminal: one per character, not per byte.
size_t displayWidth(const std::string& text) {
  size_t width = 0;
  for (unsigned char byte : text)
    width += (byte & 0xC0) != 0x80;
  return width;
}

// Fetches every row as text and prints an aligned table with a header line.
bool printResult(SQLHSTMT stmt, SQLSMALLINT columns) {
  std::vector<std::string> header;
  for (SQLUSMALLINT c = 1; c <= columns; ++c) {
    SQLCHAR name[129] = {0};
    SQLDescribeCol(stmt, c, name, sizeof name, nullptr, nullptr, nullptr, nullptr, nullptr);
    header.push_back(reinterpret_cast<char*>(name));
  }
  std::vector<std::vector<std::string>> rows;
  SQLRETURN rc;
  while ((rc = SQLFetch(stmt)) == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
    std::vector<std::string> row;
    for (SQLUSMALLINT c = 1; c <= columns; ++c) {
      std::string value;
      char piece[4096];
      SQLINTEGER length = 0;
      SQLRETURN got;
      while ((got = SQLGetData(stmt, c, SQL_C_CHAR, piece, sizeof piece, &length)) == SQL_SUCCESS ||
             got == SQL_SUCCESS_WITH_INFO) {
        if (length == SQL_NULL_DATA) {
          value = "-";
          break;
        }
        value += piece;
      }
      row.push_back(value);
    }
    rows.push_back(row);
  }
  if (rc != SQL_NO_DATA_FOUND)
    return false;
  std::vector<size_t> width(columns);
  for (size_t c = 0; c < width.size(); ++c) {
    width[c] = displayWidth(header[c]);
    for (const auto& row : rows)
      width[c] = std::max(width[c], displayWidth(row[c]));
  }
  auto line = [&](const std::vector<std::string>& cells) {
    std::string out;
    for (size_t c = 0; c < cells.size(); ++c)
      out += (c ? " " : "") + cells[c] + std::string(width[c] - displayWidth(cells[c]), ' ');
    std::cout << out.substr(0, out.find_last_not_of(' ') + 1) << "\n";
  };
  line(header);
  std::vector<std::string> rule;
  for (size_t w : width)
    rule.push_back(std::string(w, '-'));
  line(rule);
  for (const auto& row : rows)
    line(row);
  std::cout << rows.size() << " row(s) selected\n";
  return true;
}

// True when text is a CALL statement.
bool isCall(const std::string& text) {
  size_t start = text.find_first_not_of(" \t\r\n");
  return start != std::string::npos && text.size() >= start + 5 && strncasecmp(text.c_str() + start, "CALL", 4) == 0 &&
         std::isspace(static_cast<unsigned char>(text[start + 4]));
}

//! Output values of a CALL: one buffer per parameter marker.
struct CallOutputs {
  std::vector<std::vector<char>> buffers;
  std::vector<SQLINTEGER> indicators;
};

// Prepares text and binds every marker of a CALL for output: OUT and INOUT values come back into the
// buffers (an IN parameter written as a marker receives null). Returns the execution's result code.
SQLRETURN executeCall(SQLHSTMT stmt, const std::string& text, CallOutputs& outputs) {
  constexpr SQLINTEGER kOutputBytes = 1 << 20;
  SQLRETURN rc = SQLPrepare(stmt, sqlText(text), SQL_NTS);
  SQLSMALLINT markers = 0;
  if (rc != SQL_SUCCESS || SQLNumParams(stmt, &markers) != SQL_SUCCESS)
    return SQL_ERROR;
  outputs.buffers.assign(markers, std::vector<char>(kOutputBytes));
  outputs.indicators.assign(markers, SQL_NULL_DATA);
  for (SQLSMALLINT i = 0; i < markers; ++i)
    SQLBindParameter(stmt, i + 1, SQL_PARAM_INPUT_OUTPUT, SQL_C_CHAR, SQL_VARCHAR, kOutputBytes, 0,
                     outputs.buffers[i].data(), kOutputBytes, &outputs.indicators[i]);
  return SQLExecute(stmt);
}

void printOutputs(const CallOutputs& outputs) {
  if (outputs.buffers.empty())
    return;
  std::cout << "Value of output parameters\n";
  for (size_t i = 0; i < outputs.buffers.size(); ++i)
    std::cout << "Parameter " << i + 1 << ": "
              << (outputs.indicators[i] == SQL_NULL_DATA ? std::string("-") : std::string(outputs.buffers[i].data()))
              << "\n";
}

// The unit-of-work word a statement consists of: COMMIT or ROLLBACK, with or without WORK; 0 for any
// other statement.
int transactionEnd(const std::string& text) {
  std::istringstream words(text);
  std::string first, second, third;
  words >> first >> second >> third;
  if (!third.empty() || (!second.empty() && strcasecmp(second.c_str(), "WORK") != 0))
    return 0;
  if (strcasecmp(first.c_str(), "COMMIT") == 0)
    return 1;
  return strcasecmp(first.c_str(), "ROLLBACK") == 0 ? 2 : 0;
}

//! The connection of the run and its unit of work.
struct Session {
  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;
  bool autocommit = true;
  bool pending = false; //!< with autocommit off: a statement has run since the unit of work began
};

bool runLoad(Session& session, const std::string& text) {
  orxshell::LoadCommand command;
  std::string error;
  if (!orxshell::parseLoad(text, command, error)) {
    std::cerr << "SQLSTATE 42601: " << error << "\n";
    return false;
  }
  orxshell::LoadResult result = orxshell::loadTable(session.env, session.dbc, command, session.autocommit);
  if (!result.ok) {
    std::cerr << "SQLSTATE " << result.sqlstate << ": " << result.message
              << (session.autocommit ? "" : " (the unit of work is rolled back)") << "\n";
    session.pending = false;
    return false;
  }
  std::cout << result.rows << " row(s) loaded\n";
  session.pending = !session.autocommit;
  return true;
}

bool runStatement(Session& session, const std::string& text) {
  SQLHENV env = session.env;
  SQLHDBC dbc = session.dbc;
  if (int end = transactionEnd(text)) {
    bool ended = SQLEndTran(SQL_HANDLE_DBC, dbc, end == 1 ? SQL_COMMIT : SQL_ROLLBACK) == SQL_SUCCESS;
    if (!ended)
      printDiagnostic(env, dbc, nullptr);
    session.pending = false;
    return ended;
  }
  if (orxshell::isLoad(text))
    return runLoad(session, text);
  SQLHSTMT stmt = nullptr;
  if (SQLAllocStmt(dbc, &stmt) != SQL_SUCCESS) {
    printDiagnostic(env, dbc, nullptr);
    return false;
  }
  CallOutputs outputs;
  bool call = isCall(text);
  SQLRETURN rc = call ? executeCall(stmt, text, outputs) : SQLExecDirect(stmt, sqlText(text), SQL_NTS);
  bool ok = rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO || rc == SQL_NO_DATA_FOUND;
  if (call && rc == SQL_SUCCESS_WITH_INFO)
    printDiagnostic(env, dbc, stmt); // the procedure's warning
  SQLSMALLINT columns = 0;
  if (ok && call) {
    printOutputs(outputs);
  } else if (ok && SQLNumResultCols(stmt, &columns) == SQL_SUCCESS && columns > 0) {
    ok = printResult(stmt, columns);
  }
  // A query leaves nothing to commit; any other statement may have written.
  if (!session.autocommit && ok && columns == 0)
    session.pending = true;
  if (ok && !call && columns == 0) {
    SQLINTEGER rows = -1;
    SQLRowCount(stmt, &rows);
    if (rows >= 0)
      std::cout << rows << " row(s) affected\n";
  }
  if (!ok)
    printDiagnostic(env, dbc, stmt);
  SQLFreeStmt(stmt, SQL_DROP);
  return ok;
}

// The longest statement text the store takes: a longer one would only be refused once the whole of
// it were held. The connections of this process are opened with the library's configured limits.
size_t longestStatement() {
  sqlite3* db = nullptr;
  long long longest = 1000000000; // the library's own default, should no connection open
  if (sqlite3_open(":memory:", &db) == SQLITE_OK)
    longest = sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, -1);
  sqlite3_close(db);
  return static_cast<size_t>(std::max(longest, 1LL));
}

// Splits a script into statements at each ';' outside string literals, delimited names and comments.
// Comments ("--" to the line end, "/* ... */") become blanks; a last statement needs no ';'. The script
// is read as it is split, and no statement is held beyond the longest the store takes: a NUL byte (no
// script holds one; /dev/zero is nothing but) or a statement longer than that ends the reading at
// once, problem then naming the line. False then, with no statement.
bool splitScript(std::istream& in, size_t longest, std::vector<std::string>& statements, std::string& problem) {
  std::streambuf* buffer = in.rdbuf();
  long line = 1, startLine = 1;
  std::string current;
  bool started = false; // the current statement has more than blanks
  auto finish = [&]() {
    size_t first = current.find_first_not_of(" \t\r\n");
    if (first != std::string::npos)
      statements.push_back(current.substr(first, current.find_last_not_of(" \t\r\n") - first + 1));
    current.clear();
    started = false;
  };
  auto fail = [&](const std::string& why) {
    statements.clear();
    problem = why;
    return false;
  };
  const std::string tooLong = "longer than the longest statement the database takes (" + std::to_string(longest) +
                              " bytes)";
  // The next byte (EOF at the end), counting lines; peek looks at it without taking it.
  auto next = [&]() {
    const int c = buffer->sbumpc();
    if (c == '\n')
      ++line;
    return c;
  };
  auto peek = [&]() { return buffer->sgetc(); };
  auto keep = [&](int c) {
    if (!started && c != ' ' && c != '\t' && c != '\r' && c != '\n') {
      started = true;
      startLine = line;
    }
    current += static_cast<char>(c);
    return current.size() <= longest;
  };
  const std::string nulByte = "a NUL byte on line ";
  char quote = 0; // ' or " while inside a literal or a delimited name
  for (int c = next(); c != std::char_traits<char>::eof(); c = next()) {
    if (c == 0)
      return fail(nulByte + std::to_string(line));
    if (quote) {
      if (c == quote)
        quote = 0; // a doubled quote closes and reopens: the text is kept as written either way
      if (!keep(c))
        return fail("the statement from line " + std::to_string(startLine) + " is " + tooLong);
    } else if (c == '\'' || c == '"') {
      quote = static_cast<char>(c);
      if (!keep(c))
        return fail("the statement from line " + std::to_string(startLine) + " is " + tooLong);
    } else if (c == '-' && peek() == '-') {
      for (int d = peek(); d != std::char_traits<char>::eof() && d != '\n'; d = peek()) {
        if (d == 0)
          return fail(nulByte + std::to_string(line));
        next();
      }
      keep(' ');
    } else if (c == '/' && peek() == '*') {
      next();
      // Held until it closes: an unterminated comment stays in the statement, which fails with 42601.
      const long opened = line;
      std::string comment = "/*";
      bool closed = false;
      for (int d = next(); d != std::char_traits<char>::eof(); d = next()) {
        if (d == 0)
          return fail(nulByte + std::to_string(line));
        if (d == '/' && comment.size() > 2 && comment.back() == '*') {
          closed = true;
          break;
        }
        comment += static_cast<char>(d);
        if (current.size() + comment.size() > longest)
          return fail("the comment from line " + std::to_string(opened) + " is " + tooLong);
      }
      if (closed) {
        keep(' ');
      } else {
        for (char k : comment)
          keep(static_cast<unsigned char>(k));
        break;
      }
    } else if (c == ';') {
      finish();
    } else if (!keep(c)) {
      return fail("the statement from line " + std::to_string(startLine) + " is " + tooLong);
    }
  }
  finish();
  return true;
}

const char* const usageLine = "usage: orxsql create NAME | orxsql [--no-autocommit] NAME [\"statement\"...] | "
                              "orxsql [--no-autocommit] NAME -f file.sql | orxsql --help\n";

int usage() {
  std::cerr << usageLine;
  return 2;
}

// The help a user asks for: the usage and what the words mean, on standard output.
int help() {
  std::cout << usageLine
            << "\n"
               "  orxsql create NAME           creates the empty database NAME\n"
               "  orxsql NAME \"statement\"...   runs each statement on NAME\n"
               "  orxsql NAME -f file.sql      runs the statements of the file, each ended by ';'\n"
               "  orxsql NAME                  runs the statements read from standard input\n"
               "  orxsql --help, -h            prints this text\n"
               "  --no-autocommit              (before NAME) statements do not commit themselves: COMMIT\n"
               "                               does, and work not committed at the end is rolled back\n"
               "\n"
               "Statements of the shell itself:\n"
               "  COMMIT, ROLLBACK             end the unit of work\n"
               "  LOAD 'file' INTO table [HEADER] [DELIMITER 'c']\n"
               "                               stores each line of a delimited UTF-8 file (comma unless\n"
               "                               DELIMITER names another character; '\\t' names a tab) as a\n"
               "                               row of the table, each field as an INSERT of its text. A field may\n"
               "                               be quoted with \" to hold delimiters, line breaks and doubled\n"
               "                               quotes; an empty unquoted field is null, \"\" an empty text.\n"
               "                               With HEADER the first line names the columns to fill, else\n"
               "                               each line holds every column in order. The file is one unit\n"
               "                               of work, all or nothing: the first line that cannot be stored\n"
               "                               (or read) is named and nothing of the file stays.\n"
               "\n"
               "A NAME without '/' is the file $ORX_DB_DIR/NAME.db (the current directory when ORX_DB_DIR is\n"
               "unset); a NAME with '/' is a path. Result sets print as aligned tables, each '?' of a CALL is\n"
               "bound for output and printed after the call, and a failing statement prints\n"
               "\"SQLSTATE xxxxx: text\" on standard error. Exit code: 0 when every statement succeeded,\n"
               "1 otherwise, 2 for a wrong command line.\n"
               "External routines are loaded from the absolute directories of ORX_ROUTINE_PATH.\n";
  return 0;
}

// True when a command-line word is written as an option: a '-' first and no blank. A statement that
// opens with a comment ("-- why\nSELECT ...") holds blanks and stays a statement.
bool looksLikeOption(const char* word) {
  return word[0] == '-' && std::strpbrk(word, " \t\r\n") == nullptr;
}

// One statement, and the memory it may run out of: the statement fails, the run goes on.
bool runGuarded(Session& session, const std::string& statement) {
  try {
    return runStatement(session, statement);
  } catch (const std::bad_alloc&) {
    std::cerr << "SQLSTATE HY001: there is not enough memory for the statement\n";
    return false;
  }
}

int run(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h"))
    return help();
  // Options stand where the usage shows them: --no-autocommit before NAME, -f right after it; any
  // other word written as an option is refused, wherever it stands.
  bool autocommit = true;
  size_t at = 0;
  if (at < args.size() && args[at] == "--no-autocommit") {
    autocommit = false;
    ++at;
  }
  if (at >= args.size() || looksLikeOption(args[at].c_str()))
    return usage();
  if (args[at] == "create") {
    if (!autocommit || args.size() != at + 2 || looksLikeOption(args[at + 1].c_str()))
      return usage();
    char message[1024];
    if (orxCreateDatabase(args[at + 1].c_str(), message, sizeof message) != 0) {
      std::cerr << "SQLSTATE 58004: " << message << "\n";
      return 1;
    }
    return 0;
  }
  const std::string name = args[at++];
  std::vector<std::string> statements;
  if (at < args.size() && args[at] == "-f") {
    if (args.size() != at + 2)
      return usage();
    // A directory opens as a stream but cannot be read, and a read that fails midway throws from the
    // stream's buffer: both are a script that cannot be read. A pipe (a FIFO, /dev/stdin) is read as
    // one, to its end.
    const std::string& script = args[at + 1];
    struct stat kind;
    std::ifstream file(script);
    if (!file || (::stat(script.c_str(), &kind) == 0 && S_ISDIR(kind.st_mode))) {
      std::cerr << "cannot read " << script << "\n";
      return 2;
    }
    std::string problem;
    try {
      if (!splitScript(file, longestStatement(), statements, problem)) {
        std::cerr << "cannot read " << script << ": " << problem << "\n";
        return 2;
      }
    } catch (const std::ios_base::failure&) {
      std::cerr << "cannot read " << script << "\n";
      return 2;
    }
  } else if (at < args.size()) {
    for (size_t i = at; i < args.size(); ++i)
      if (looksLikeOption(args[i].c_str()))
        return usage();
    statements.assign(args.begin() + static_cast<std::ptrdiff_t>(at), args.end());
  } else {
    std::string problem;
    const bool whole = splitScript(std::cin, longestStatement(), statements, problem);
    // A read that failed (standard input is a directory, say) ends the script early: what was read is
    // not the script, and none of it is run.
    if (std::ferror(stdin)) {
      std::cerr << "cannot read the standard input\n";
      return 2;
    }
    if (!whole) {
      std::cerr << "cannot read the standard input: " << problem << "\n";
      return 2;
    }
  }
  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;
  SQLAllocEnv(&env);
  SQLAllocConnect(env, &dbc);
  SQLRETURN connected = SQLConnect(dbc, sqlText(name), SQL_NTS, nullptr, 0, nullptr, 0);
  if (connected != SQL_SUCCESS && connected != SQL_SUCCESS_WITH_INFO) {
    printDiagnostic(env, dbc, nullptr);
    SQLFreeConnect(dbc);
    SQLFreeEnv(env);
    return 1;
  }
  Session session{env, dbc, autocommit};
  if (!autocommit && SQLSetConnectOption(dbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF) != SQL_SUCCESS) {
    printDiagnostic(env, dbc, nullptr);
    SQLDisconnect(dbc);
    SQLFreeConnect(dbc);
    SQLFreeEnv(env);
    return 1;
  }
  bool ok = true;
  for (const std::string& statement : statements)
    ok = runGuarded(session, statement) && ok;
  if (session.pending) {
    SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
    std::cerr << "orxsql: the work since the last COMMIT is rolled back\n";
  }
  SQLDisconnect(dbc);
  SQLFreeConnect(dbc);
  SQLFreeEnv(env);
  return ok ? 0 : 1;
}

} // namespace

namespace {

// What is not committed when the program ends early is rolled back by the database when the process
// ends without a commit.
constexpr orx::ProgramEnd kEnd{"SQLSTATE HY001: orxsql cannot go on: there is not enough memory\n",
                               "orxsql: cannot go on: ", 1};

// Runs before the start-up of every other part of the program (their static objects), so that a
// failure there ends as kEnd says.
__attribute__((constructor(101))) void handleTermination() { orx::endProgramOnTerminate(kEnd); }

} // namespace

int main(int argc, char** argv) { return orx::runProgram(kEnd, run, argc, argv); }
