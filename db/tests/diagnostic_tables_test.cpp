// Tests of the error and progress tables against a real database file: the table checks and their
// message arguments, the optional argument columns, the exact values of error rows and of the five
// kinds of progress rows, deleting a call's old rows, the cancel protocol between two connections
// in two threads, and a failing row write.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unicode/locid.h>
#include <unicode/ucnv.h>

#include "common/message.h"
#include "db/database_descr_cs.h"
#include "platform/orx/orx_admin.h"
#include "platform/orx/sqlcli.h"

namespace {

using Cell = std::optional<std::string>; // nullopt for NULL
using Row = std::vector<Cell>;

SQLCHAR* sqlText(const std::string& s) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s.c_str())); }

const char* const cvErrorColumns =
    "CALLID CHAR(19) FOR BIT DATA, RC CHAR(1) NOT NULL, SQLSTATE CHAR(5) NOT NULL, EXCID INTEGER NOT NULL, "
    "PROCNAME VARCHAR(100) NOT NULL, COMPNAME VARCHAR(100) NOT NULL, TIMESTMP TIMESTAMP NOT NULL, "
    "MESSAGE VARCHAR(1000) NOT NULL";
const char* const cvErrorArgs = ", PARG1 VARCHAR(100), PARG2 VARCHAR(100), PARG3 VARCHAR(100), "
                                "PARG4 VARCHAR(100), PARG5 VARCHAR(100), PARG6 VARCHAR(100)";
const char* const cvProgressColumns =
    "CALLID CHAR(19) FOR BIT DATA, PROCNAME VARCHAR(100) NOT NULL, KERNELPHASEID INTEGER, "
    "KERNELPHASE VARCHAR(500), KERNELINFO CLOB(32768), ITERATIONNO INTEGER, PROGRESS REAL, QUALITYID INTEGER, "
    "QUALITYMEASURE VARCHAR(500), QUALITYVALUE REAL, TIMESTMP TIMESTAMP NOT NULL, MESSAGEID INTEGER, "
    "MESSAGE VARCHAR(1000), CANCELREQUEST INTEGER";
const char* const cvProgressArgs =
    ", PARG1 VARCHAR(100), PARG2 VARCHAR(100), PARG3 VARCHAR(100), PARG4 VARCHAR(100), PARG5 VARCHAR(100), "
    "PARG6 VARCHAR(100), PARG7 VARCHAR(100), PARG8 VARCHAR(100), PARG9 VARCHAR(100)";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  if (at != std::string::npos)
    text.replace(at, from.size(), to);
  return text;
}

VEKCallId callIdOf(char fill) {
  unsigned char bytes[19];
  for (int i = 0; i < 19; ++i)
    bytes[i] = static_cast<unsigned char>(fill + i);
  return VEKCallId(bytes);
}

// The 38 hexadecimal digits of a call id, as a literal x'...' takes them.
std::string hex(const VEKCallId& id) {
  char text[39];
  for (int i = 0; i < 19; ++i)
    std::snprintf(text + 2 * i, 3, "%02X", id.getCallId()[i]);
  return std::string(text);
}

std::string bytesOf(const VEKCallId& id) { return std::string(reinterpret_cast<const char*>(id.getCallId()), 19); }

// A database file in a private temporary directory with an administration connection (autocommit)
// that creates the tables and reads the rows the message facility wrote.
class DiagnosticTablesTest : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/vekdiagXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    path = dir + "/diag.db";
    char message[256];
    ASSERT_EQ(0, orxCreateDatabase(path.c_str(), message, sizeof message)) << message;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocEnv(&env));
    ASSERT_EQ(SQL_SUCCESS, SQLAllocConnect(env, &admin));
    ASSERT_EQ(SQL_SUCCESS, SQLConnect(admin, sqlText(path), SQL_NTS, sqlText("U"), SQL_NTS, sqlText("pw"), SQL_NTS));
  }
  void TearDown() override {
    while (VEKMsg::instanceExists())
      VEKMsg::exit(); // before the descriptors the instances point to
    descriptors.clear();
    SQLDisconnect(admin);
    SQLFreeConnect(admin);
    SQLFreeEnv(env);
    (void)std::system(("rm -rf '" + dir + "'").c_str());
  }

  SQLRETURN exec(const std::string& text, SQLHDBC c = nullptr) {
    SQLHSTMT stmt = nullptr;
    EXPECT_EQ(SQL_SUCCESS, SQLAllocStmt(c != nullptr ? c : admin, &stmt));
    SQLRETURN rc = SQLExecDirect(stmt, sqlText(text), SQL_NTS);
    if (rc != SQL_SUCCESS) {
      SQLCHAR state[6] = {0}, message[1024] = {0};
      SQLINTEGER native = 0;
      SQLSMALLINT length = 0;
      SQLError(nullptr, nullptr, stmt, state, &native, message, sizeof message, &length);
      lastError = std::string(reinterpret_cast<char*>(state)) + " " + reinterpret_cast<char*>(message);
    }
    SQLFreeStmt(stmt, SQL_DROP);
    return rc;
  }
  void run(const std::string& text) { ASSERT_EQ(SQL_SUCCESS, exec(text)) << text << ": " << lastError; }

  // Every row of text, every column as text; column 1 as raw bytes when binaryFirst.
  std::vector<Row> query(const std::string& text, bool binaryFirst = false) {
    std::vector<Row> rows;
    SQLHSTMT stmt = nullptr;
    EXPECT_EQ(SQL_SUCCESS, SQLAllocStmt(admin, &stmt));
    EXPECT_EQ(SQL_SUCCESS, SQLExecDirect(stmt, sqlText(text), SQL_NTS)) << text;
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt, &columns);
    std::vector<char> buffer(65536);
    while (SQLFetch(stmt) == SQL_SUCCESS) {
      Row row;
      for (SQLUSMALLINT c = 1; c <= columns; ++c) {
        SQLINTEGER indicator = 0;
        SQLSMALLINT type = c == 1 && binaryFirst ? SQL_C_BINARY : SQL_C_CHAR;
        SQLGetData(stmt, c, type, buffer.data(), static_cast<SQLINTEGER>(buffer.size()), &indicator);
        row.push_back(indicator == SQL_NULL_DATA ? Cell() : Cell(std::string(buffer.data(), indicator)));
      }
      rows.push_back(row);
    }
    SQLFreeStmt(stmt, SQL_DROP);
    return rows;
  }

  void createErrorTable(const std::string& columns = std::string(cvErrorColumns) + cvErrorArgs) {
    run("CREATE TABLE U.ERRTAB (" + columns + ")");
  }
  void createProgressTable(const std::string& columns = std::string(cvProgressColumns) + cvProgressArgs) {
    run("CREATE TABLE U.PROGTAB (" + columns + ")");
  }

  // A connection descriptor of its own on the test database, kept until the end of the test.
  VEKORXDatabaseDescrCS* connectDescr() {
    short rc = 0;
    auto d = std::make_unique<VEKORXDatabaseDescrCS>(rc, 0, VEKString(path.c_str()));
    EXPECT_EQ(0, rc);
    EXPECT_EQ(1, d->DbConnect());
    std::lock_guard<std::mutex> lock(descriptorsMutex);
    descriptors.push_back(std::move(d));
    return descriptors.back().get();
  }

  // Starts the thread's message facility for a call ("proc") on descr.
  static short startMessaging(VEKORXDatabaseDescrCS* descr, const VEKCallId& id, const char* errorTable,
                              const char* errorFile = "NONE", const char* callName = "proc") {
    VEKLocale english(new icu::Locale("en", "US"));
    UErrorCode status = U_ZERO_ERROR;
    UConverter* utf8 = ucnv_open("UTF-8", &status);
    short rc = VEKMsg::init(VEK_CALLTYPE_ROUTINE, callName, id, nullptr, errorFile, errorTable,
                            static_cast<VEKORXDatabaseDescr*>(descr), utf8, &english);
    ucnv_close(utf8);
    return rc;
  }

  std::string dir;
  std::string path;
  SQLHENV env = nullptr;
  SQLHDBC admin = nullptr;
  std::string lastError; // of the last failed exec
  std::mutex descriptorsMutex;
  std::vector<std::unique_ptr<VEKORXDatabaseDescrCS>> descriptors;
};

// ---------------------------------------------------------------------------------------------------
// Table checks

struct CheckCase {
  const char* what;
  int errorTable; // 1 the error table, 0 the progress table
  std::string columns; // empty: no table
  long number;        // 0: the table is accepted
  const char* first;
  const char* second;
};

TEST_F(DiagnosticTablesTest, TableChecksNameTheirFailureWithTheExactArguments) {
  std::string error = std::string(cvErrorColumns) + cvErrorArgs;
  std::string progress = std::string(cvProgressColumns) + cvProgressArgs;
  const CheckCase cases[] = {
      {"no error table", 1, "", 2750, "U", "ERRTAB"},
      {"missing columns", 1, "CALLID CHAR(19), EXCID INTEGER", 2753,
       " RC SQLSTATE PROCNAME COMPNAME TIMESTMP MESSAGE", "ERRTAB"},
      {"short message", 1, replaced(error, "MESSAGE VARCHAR(1000)", "MESSAGE VARCHAR(500)"), 2754,
       " MESSAGE (VARCHAR 500)", "ERRTAB"},
      {"wrong types", 1,
       replaced(replaced(error, "PROCNAME VARCHAR(100)", "PROCNAME CHAR(100)"), "EXCID INTEGER", "EXCID REAL"), 2754,
       " EXCID (REAL 4) PROCNAME (CHAR 100)", "ERRTAB"},
      {"longer message", 1, replaced(error, "MESSAGE VARCHAR(1000)", "MESSAGE VARCHAR(2000)"), 0, "", ""},
      {"no progress table", 0, "", 2760, "U", "PROGTAB"},
      {"missing cancel column", 0, replaced(progress, ", CANCELREQUEST INTEGER", ""), 2763, " CANCELREQUEST",
       "PROGTAB"},
      {"short document", 0, replaced(progress, "CLOB(32768)", "CLOB(1000)"), 2764, " KERNELINFO (CLOB 1000)",
       "PROGTAB"},
      {"document of 1M", 0, replaced(progress, "CLOB(32768)", "CLOB(1M)"), 0, "", ""},
      {"document of 64K", 0, replaced(progress, "CLOB(32768)", "CLOB(65536)"), 0, "", ""},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.what);
    exec("DROP TABLE U.ERRTAB");
    exec("DROP TABLE U.PROGTAB");
    if (!c.columns.empty())
      run(std::string("CREATE TABLE U.") + (c.errorTable ? "ERRTAB" : "PROGTAB") + " (" + c.columns + ")");
    auto descr = connectDescr();
    short rc = startMessaging(descr, callIdOf('a'), c.errorTable ? "U.ERRTAB" : nullptr);
    if (!c.errorTable) {
      ASSERT_EQ(0, rc);
      rc = VEKMsg::initStatus("U.PROGTAB", VEKCallId(), 0);
    }
    EXPECT_EQ(c.number == 0 ? 0 : -2, rc);
    if (c.number != 0) {
      EXPECT_EQ(c.number, VEKMsg::getLastMessageNumber());
      EXPECT_STREQ(c.first, VEKMsg::getLastMessageArg1().c_str());
      EXPECT_STREQ(c.second, VEKMsg::getLastMessageArg2().c_str());
    }
    VEKMsg::exit();
    descr->DbTerminate();
  }
}

TEST_F(DiagnosticTablesTest, ATableNameWithoutSchemaIsTheConnectionUsersTable) {
  createErrorTable();
  auto descr = connectDescr();
  // The descriptor connects without a user id: its user is the operating system's, upper-cased.
  char user[64] = {0};
  SQLSMALLINT length = 0;
  ASSERT_EQ(SQL_SUCCESS, SQLGetInfo(descr->getHdbc(), SQL_USER_NAME, user, sizeof user, &length));
  EXPECT_EQ(-2, startMessaging(descr, callIdOf('a'), "ERRTAB"));
  EXPECT_EQ(2750, VEKMsg::getLastMessageNumber());
  EXPECT_STREQ(user, VEKMsg::getLastMessageArg1().c_str());
  VEKMsg::exit();
  run(std::string("CREATE TABLE \"") + user + "\".ERRTAB (" + cvErrorColumns + ")");
  descr = connectDescr(); // a new call: the first one's unit of work still reads the old catalog
  EXPECT_EQ(0, startMessaging(descr, callIdOf('a'), "ERRTAB")) << VEKMsg::getLastMessage().c_str();
  VEKMsg::exception(-2, VEK_COMP_KERNEL, 4711);
  EXPECT_EQ(1u, query(std::string("SELECT EXCID FROM \"") + user + "\".ERRTAB").size());
}

// ---------------------------------------------------------------------------------------------------
// Error rows

struct OptionalCase {
  const char* what;
  std::string argumentColumns;
  bool argumentsWritten;
};

TEST_F(DiagnosticTablesTest, ErrorRowsCarryTheMessageAndTheArgumentsOnlyWithAllSixColumns) {
  const OptionalCase cases[] = {
      {"all six", cvErrorArgs, true},
      {"PARG6 missing", replaced(cvErrorArgs, ", PARG6 VARCHAR(100)", ""), false},
      {"PARG3 as CHAR", replaced(cvErrorArgs, "PARG3 VARCHAR(100)", "PARG3 CHAR(100)"), false},
      {"none", "", false},
  };
  VEKCallId id = callIdOf('a');
  for (const OptionalCase& c : cases) {
    SCOPED_TRACE(c.what);
    exec("DROP TABLE U.ERRTAB");
    createErrorTable(std::string(cvErrorColumns) + c.argumentColumns);
    auto descr = connectDescr();
    ASSERT_EQ(0, startMessaging(descr, id, "U.ERRTAB"));
    EXPECT_EQ(-2, VEKMsg::exception(-2, VEK_COMP_KERNEL, 4711, "x", "y"));
    VEKMsg::exit();
    descr->DbTerminate();
    std::vector<Row> rows =
        query("SELECT CALLID, RC, SQLSTATE, EXCID, PROCNAME, COMPNAME, MESSAGE, TIMESTMP FROM U.ERRTAB", true);
    ASSERT_EQ(1u, rows.size());
    const Row& r = rows[0];
    EXPECT_EQ(bytesOf(id), r[0].value_or(""));
    EXPECT_EQ("E", r[1].value_or(""));
    EXPECT_EQ("38M01", r[2].value_or(""));
    EXPECT_EQ("4711", r[3].value_or(""));
    EXPECT_EQ("proc", r[4].value_or(""));
    EXPECT_EQ("Kernel", r[5].value_or(""));
    EXPECT_EQ("E 4711: An exception occurred. (x, y)", r[6].value_or(""));
    EXPECT_TRUE(r[7].has_value());
    if (c.argumentColumns.find("PARG1") != std::string::npos) {
      Row args = query("SELECT PARG1, PARG2, PARG3 FROM U.ERRTAB")[0];
      EXPECT_EQ(c.argumentsWritten ? Cell("x") : Cell(), args[0]);
      EXPECT_EQ(c.argumentsWritten ? Cell("y") : Cell(), args[1]);
      EXPECT_EQ(Cell(), args[2]);
    }
  }
}

TEST_F(DiagnosticTablesTest, LongTextsAreCutOnCharacterBoundaries) {
  createErrorTable();
  auto descr = connectDescr();
  // 99 bytes and a two-byte character: the name is cut before that character, not inside it.
  std::string name = std::string(99, 'n') + "\xC3\xA9" + "tail";
  std::string longArgument = std::string(150, 'a');
  ASSERT_EQ(0, startMessaging(descr, VEKCallId(), "U.ERRTAB", "NONE", name.c_str()));
  VEKMsg::exception(1, VEK_COMP_MODELING, 4711, longArgument.c_str(), std::string(1200, 'm').c_str());
  std::vector<Row> rows = query("SELECT PROCNAME, MESSAGE, PARG1, RC, SQLSTATE, COMPNAME, CALLID FROM U.ERRTAB");
  ASSERT_EQ(1u, rows.size());
  EXPECT_EQ(std::string(99, 'n'), rows[0][0].value_or(""));
  EXPECT_EQ(1000u, rows[0][1].value_or("").size());
  EXPECT_EQ(std::string(100, 'a'), rows[0][2].value_or(""));
  EXPECT_EQ("W", rows[0][3].value_or(""));
  EXPECT_EQ("01HM0", rows[0][4].value_or(""));
  EXPECT_EQ("Modeling SQL API", rows[0][5].value_or(""));
  EXPECT_EQ(Cell(), rows[0][6]);
}

TEST_F(DiagnosticTablesTest, InitDeletesOnlyTheOldRowsOfItsOwnCallId) {
  createErrorTable();
  createProgressTable();
  const char* const inserts[] = {
      "INSERT INTO U.ERRTAB (CALLID, RC, SQLSTATE, EXCID, PROCNAME, COMPNAME, TIMESTMP, MESSAGE) VALUES "
      "(x'%s', 'E', '38M01', 1, 'p', 'c', CURRENT TIMESTAMP, 'm')",
      "INSERT INTO U.PROGTAB (CALLID, PROCNAME, TIMESTMP) VALUES (x'%s', 'p', CURRENT TIMESTAMP)"};
  VEKCallId mine = callIdOf('a'), other = callIdOf('b');
  for (const char* insert : inserts) {
    for (const VEKCallId* id : {&mine, &other})
      run(replaced(insert, "%s", hex(*id)));
    run(replaced(replaced(insert, "x'%s'", "NULL"), "%s", ""));
  }
  auto count = [&](const char* table, const std::string& condition) {
    return query(std::string("SELECT COUNT(*) FROM U.") + table + " WHERE " + condition)[0][0].value_or("");
  };
  {
    // A call without call id deletes nothing: the rows without id belong to other such calls too.
    auto descr = connectDescr();
    ASSERT_EQ(0, startMessaging(descr, VEKCallId(), "U.ERRTAB"));
    ASSERT_EQ(0, VEKMsg::initStatus("U.PROGTAB", VEKCallId(), 1));
    VEKMsg::exit();
    EXPECT_EQ("1", count("ERRTAB", "CALLID IS NULL"));
    EXPECT_EQ("3", count("PROGTAB", "CALLID IS NULL")); // the old row and this call's start and end rows
    exec("DELETE FROM U.PROGTAB WHERE CALLID IS NULL AND KERNELINFO IS NULL AND CANCELREQUEST IS NULL");
  }
  auto descr = connectDescr();
  ASSERT_EQ(0, startMessaging(descr, mine, "U.ERRTAB"));
  ASSERT_EQ(0, VEKMsg::initStatus("U.PROGTAB", mine, 1));
  EXPECT_EQ("0", count("ERRTAB", "CALLID = x'" + hex(mine) + "'"));
  EXPECT_EQ("1", count("ERRTAB", "CALLID = x'" + hex(other) + "'"));
  EXPECT_EQ("1", count("ERRTAB", "CALLID IS NULL"));
  EXPECT_EQ("1", count("PROGTAB", "CALLID = x'" + hex(mine) + "'")); // the start row only
  EXPECT_EQ("1", count("PROGTAB", "CALLID = x'" + hex(other) + "'"));
}

// A call whose old rows cannot be deleted because another connection holds the database's write lock
// (until the busy wait gives up) says that the database was locked, not only that the rows stayed.
TEST_F(DiagnosticTablesTest, OldRowsThatCannotBeDeletedForALockSayWhy) {
  createErrorTable();
  ASSERT_EQ(SQL_SUCCESS, SQLSetConnectOption(admin, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF));
  run("INSERT INTO U.ERRTAB (CALLID, RC, SQLSTATE, EXCID, PROCNAME, COMPNAME, TIMESTMP, MESSAGE) VALUES "
      "(NULL, 'E', '38M01', 1, 'p', 'c', CURRENT TIMESTAMP, 'm')"); // the write lock, held until the end
  auto descr = connectDescr();
  EXPECT_EQ(-2, startMessaging(descr, callIdOf('a'), "U.ERRTAB"));
  EXPECT_EQ(2755, VEKMsg::getLastMessageNumber());
  EXPECT_STREQ("ERRTAB", VEKMsg::getLastMessageArg1().c_str());
  const std::string message = VEKMsg::getLastMessage().c_str();
  EXPECT_NE(std::string::npos, message.find("error table ERRTAB. The database reported an error (SQLSTATE 57033): [ORX] "
                                            "database is locked"))
      << message;
  VEKMsg::exit();
  SQLTransact(env, admin, SQL_ROLLBACK);
  SQLSetConnectOption(admin, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_ON);
}

// ---------------------------------------------------------------------------------------------------
// Progress rows

// The time of the clock that the tests below move themselves.
double cvPollNow = 0;

TEST_F(DiagnosticTablesTest, TheFiveKindsOfProgressRowsSetExactlyTheirColumns) {
  // A clock that moves a second at every reading leaves every status update room for its row.
  VEKTimer::setClock([] { return cvPollNow += 1.0; });
  struct ClockBack {
    ~ClockBack() { VEKTimer::setClock(nullptr); }
  } clockBack;
  createProgressTable();
  auto descr = connectDescr();
  VEKCallId id = callIdOf('a');
  ASSERT_EQ(0, startMessaging(descr, id, nullptr));
  ASSERT_EQ(0, VEKMsg::initStatus("U.PROGTAB", VEKCallId(), 1));
  const long phases[] = {9050, 9051};
  EXPECT_EQ(0, VEKMsg::writeKernelInfo(VEKKernelInfo{phases, 2, 0, 0}));
  EXPECT_EQ(VEK_CANCEL_NONE, VEKMsg::updateStatusPhase(0, 2, 0.25));
  EXPECT_EQ(VEK_CANCEL_NONE, VEKMsg::writeStatus(9050, 3, 0.5, 4711, 0.75, 4712, "t1", nullptr, "t3"));
  EXPECT_EQ(1, VEKMsg::taskIsRunning());
  EXPECT_EQ(0, VEKMsg::writeCancelRequest());
  VEKMsg::exit();
  EXPECT_EQ(0, startMessaging(descr, id, nullptr));
  EXPECT_EQ(0, VEKMsg::initStatus("U.PROGTAB", VEKCallId(), 0));
  EXPECT_EQ(0, VEKMsg::taskIsRunning()); // start and end row
  VEKMsg::exit();

  std::vector<Row> rows = query("SELECT CALLID, PROCNAME, TIMESTMP, KERNELPHASEID, KERNELPHASE, KERNELINFO, "
                                "ITERATIONNO, PROGRESS, QUALITYID, QUALITYMEASURE, QUALITYVALUE, MESSAGEID, "
                                "MESSAGE, CANCELREQUEST, PARG1, PARG2, PARG3, PARG9 FROM U.PROGTAB",
                                true);
  ASSERT_EQ(6u, rows.size()); // start, kernel info, two progress rows, cancel, end
  for (const Row& r : rows) {
    EXPECT_EQ(bytesOf(id), r[0].value_or(""));
    EXPECT_EQ("proc", r[1].value_or(""));
    EXPECT_TRUE(r[2].has_value());
  }
  auto nullsFrom = [](const Row& r, size_t from, size_t skip = 99) {
    for (size_t i = from; i < r.size(); ++i) {
      if (i != skip) {
        EXPECT_FALSE(r[i].has_value()) << "column " << i;
      }
    }
  };
  // The start row names the process that runs the call; the end row nothing.
  EXPECT_EQ(0u, rows[0][12].value_or("").rfind("Running in process " + std::to_string(getpid()) + " started ", 0))
      << rows[0][12].value_or("");
  nullsFrom(rows[0], 3, 12);
  nullsFrom(rows[5], 3);
  EXPECT_EQ("<KernelInfo><KernelPhaseList size=\"2\"><KernelPhase id=\"9050\" sequence=\"1\">Phase 1</KernelPhase>"
            "<KernelPhase id=\"9051\" sequence=\"2\">Phase 2</KernelPhase></KernelPhaseList>"
            "<SubPhaseType id=\"0\">Subphase</SubPhaseType><MaxExecTime supported=\"yes\"/></KernelInfo>",
            rows[1][5].value_or(""));
  nullsFrom(rows[1], 3, 5);
  const Row& phaseZero = rows[2];
  EXPECT_EQ(Cell(), phaseZero[3]);
  EXPECT_EQ("---", phaseZero[4].value_or(""));
  EXPECT_EQ(Cell(), phaseZero[5]);
  EXPECT_EQ("2", phaseZero[6].value_or(""));
  EXPECT_EQ(0.25, std::stod(phaseZero[7].value_or("-1")));
  EXPECT_EQ(Cell(), phaseZero[13]);
  const Row& full = rows[3];
  EXPECT_EQ("9050", full[3].value_or(""));
  EXPECT_EQ("Unknown Kernel Phase", full[4].value_or(""));
  EXPECT_EQ("3", full[6].value_or(""));
  EXPECT_EQ(0.5, std::stod(full[7].value_or("-1")));
  EXPECT_EQ("4711", full[8].value_or(""));
  EXPECT_EQ("Unknown Quality Measure", full[9].value_or(""));
  EXPECT_EQ(0.75, std::stod(full[10].value_or("-1")));
  EXPECT_EQ("4712", full[11].value_or(""));
  EXPECT_EQ("Unknown Progress Message (t1)", full[12].value_or("")); // leading arguments only
  EXPECT_EQ(Cell(), full[13]);
  EXPECT_EQ(Cell("t1"), full[14]);
  EXPECT_EQ(Cell(), full[15]);
  EXPECT_EQ(Cell("t3"), full[16]);
  EXPECT_EQ(Cell(), full[17]);
  EXPECT_EQ("0", rows[4][13].value_or("")); // the cancel row, consumed by the check after the end row
  nullsFrom(rows[4], 3, 13);
}

TEST_F(DiagnosticTablesTest, ProgressRowsWithoutArgumentColumnsLeaveThemOut) {
  createProgressTable(std::string(cvProgressColumns) + replaced(cvProgressArgs, "PARG3 VARCHAR(100)", "PARG3 CHAR(100)"));
  auto descr = connectDescr();
  ASSERT_EQ(0, startMessaging(descr, callIdOf('a'), nullptr));
  ASSERT_EQ(0, VEKMsg::initStatus("U.PROGTAB", VEKCallId(), 1));
  EXPECT_EQ(VEK_CANCEL_NONE, VEKMsg::updateStatusMessage(4712, "t1"));
  std::vector<Row> rows = query("SELECT MESSAGE, PARG1 FROM U.PROGTAB WHERE MESSAGEID IS NOT NULL");
  ASSERT_EQ(1u, rows.size());
  EXPECT_EQ("Unknown Progress Message (t1)", rows[0][0].value_or(""));
  EXPECT_EQ(Cell(), rows[0][1]);
}

// ---------------------------------------------------------------------------------------------------
// Cancel protocol

// A process killed during a call leaves its start row without an end row. The call is not running:
// no cancel row is written for it, and the start row says which process it was.
TEST_F(DiagnosticTablesTest, TheRowsOfAKilledProcessDoNotCountAsARunningCall) {
  createProgressTable();
  VEKCallId id = callIdOf('a');
  const pid_t child = fork();
  ASSERT_NE(-1, child);
  if (child == 0) {
    // Another process starts the call and dies before it ends it.
    short rc = 0;
    VEKORXDatabaseDescrCS descr(rc, 0, VEKString(path.c_str()));
    if (rc != 0 || descr.DbConnect() != 1 || startMessaging(&descr, id, nullptr) != 0 ||
        VEKMsg::initStatus("U.PROGTAB", VEKCallId(), 1) != 0)
      _exit(1);
    raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFSIGNALED(status)) << "the call did not start in the other process";
  const std::vector<Row> start = query("SELECT MESSAGE FROM U.PROGTAB");
  ASSERT_EQ(1u, start.size());
  EXPECT_EQ(0u, start[0][0].value_or("").rfind("Running in process " + std::to_string(child) + " started ", 0))
      << start[0][0].value_or("");

  auto descr = connectDescr();
  ASSERT_EQ(0, startMessaging(descr, id, nullptr));
  ASSERT_EQ(0, VEKMsg::initStatus("U.PROGTAB", VEKCallId(), 0));
  EXPECT_EQ(0, VEKMsg::taskIsRunning());
  EXPECT_EQ(-2, VEKMsg::writeCancelRequest());
  VEKMsg::exit();
  EXPECT_EQ(1u, query("SELECT MESSAGE FROM U.PROGTAB").size());
  // A process id in use again, by a process that started at another time (this one), is not the owner.
  run("UPDATE U.PROGTAB SET MESSAGE = REPLACE(MESSAGE, 'process " + std::to_string(child) + " started', 'process " +
      std::to_string(getpid()) + " started')");
  ASSERT_EQ(0, startMessaging(descr, id, nullptr));
  ASSERT_EQ(0, VEKMsg::initStatus("U.PROGTAB", VEKCallId(), 0));
  EXPECT_EQ(0, VEKMsg::taskIsRunning());
  VEKMsg::exit();
}

TEST_F(DiagnosticTablesTest, ACancelFromAnotherConnectionIsSeenOnceByTheRunningCall) {
  createProgressTable();
  VEKCallId id = callIdOf('a');
  std::promise<void> started, cancelled, ended;
  std::promise<std::vector<int>> answers;
  std::thread running([&] {
    auto descr = connectDescr();
    std::vector<int> seen;
    startMessaging(descr, id, nullptr);
    seen.push_back(VEKMsg::initStatus("U.PROGTAB", VEKCallId(), 1));
    seen.push_back(VEKMsg::updateStatusProgress(0.1));
    started.set_value();
    cancelled.get_future().wait();
    seen.push_back(VEKMsg::updateStatusProgress(0.2)); // finds the request
    seen.push_back(VEKMsg::updateStatusProgress(0.3)); // the request was consumed
    VEKMsg::exit(); // end row
    descr->DbTerminate();
    answers.set_value(seen);
    ended.set_value();
  });
  started.get_future().wait();
  std::vector<int> seen;
  {
    auto descr = connectDescr();
    startMessaging(descr, id, nullptr);
    seen.push_back(VEKMsg::initStatus("U.PROGTAB", VEKCallId(), 0));
    seen.push_back(VEKMsg::taskIsRunning());
    seen.push_back(VEKMsg::writeCancelRequest());
    VEKMsg::exit();
    descr->DbTerminate();
  }
  cancelled.set_value();
  ended.get_future().wait();
  running.join();
  EXPECT_EQ((std::vector<int>{0, VEK_CANCEL_NONE, VEK_CANCEL_REQUESTED, VEK_CANCEL_NONE}), answers.get_future().get());
  EXPECT_EQ((std::vector<int>{0, 1, 0}), seen);
  std::vector<Row> cancels = query("SELECT CANCELREQUEST FROM U.PROGTAB WHERE CANCELREQUEST IS NOT NULL");
  ASSERT_EQ(1u, cancels.size());
  EXPECT_EQ("0", cancels[0][0].value_or(""));

  // After the end row the call is not running: a cancel writes nothing.
  auto descr = connectDescr();
  startMessaging(descr, id, nullptr);
  ASSERT_EQ(0, VEKMsg::initStatus("U.PROGTAB", VEKCallId(), 0));
  EXPECT_EQ(0, VEKMsg::taskIsRunning());
  EXPECT_EQ(-2, VEKMsg::writeCancelRequest());
  VEKMsg::exit();
  // Nor for a call that never started.
  startMessaging(descr, callIdOf('z'), nullptr);
  ASSERT_EQ(0, VEKMsg::initStatus("U.PROGTAB", VEKCallId(), 0));
  EXPECT_EQ(0, VEKMsg::taskIsRunning());
  EXPECT_EQ(-2, VEKMsg::writeCancelRequest());
  EXPECT_EQ(1u, query("SELECT COUNT(*) FROM U.PROGTAB WHERE CANCELREQUEST IS NOT NULL").size());
  EXPECT_EQ("1", query("SELECT COUNT(*) FROM U.PROGTAB WHERE CANCELREQUEST IS NOT NULL")[0][0].value_or(""));
}

TEST_F(DiagnosticTablesTest, ACancelBeforeTheKernelInformationReachesTheFirstStatusReport) {
  createProgressTable();
  VEKCallId id = callIdOf('k');
  std::promise<void> started, cancelled;
  std::promise<std::vector<int>> answers;
  std::thread running([&] {
    auto descr = connectDescr();
    std::vector<int> seen;
    startMessaging(descr, id, nullptr);
    seen.push_back(VEKMsg::initStatus("U.PROGTAB", VEKCallId(), 1));
    started.set_value();
    cancelled.get_future().wait();
    const long phases[] = {9050};
    seen.push_back(VEKMsg::writeKernelInfo(VEKKernelInfo{phases, 1, 0, 0})); // consumes the request
    seen.push_back(VEKMsg::updateStatusProgress(0.1));                         // ... and answers it here
    seen.push_back(VEKMsg::updateStatusProgress(0.2));
    VEKMsg::exit();
    descr->DbTerminate();
    answers.set_value(seen);
  });
  started.get_future().wait();
  {
    auto descr = connectDescr();
    startMessaging(descr, id, nullptr);
    ASSERT_EQ(0, VEKMsg::initStatus("U.PROGTAB", VEKCallId(), 0));
    EXPECT_EQ(0, VEKMsg::writeCancelRequest());
    VEKMsg::exit();
    descr->DbTerminate();
  }
  cancelled.set_value();
  running.join();
  EXPECT_EQ((std::vector<int>{0, 0, VEK_CANCEL_REQUESTED, VEK_CANCEL_NONE}), answers.get_future().get());
}

// The cheap status check of a kernel's inner loop, on a clock the test moves: a cancel request is
// looked for only once its interval has passed, without a row; a row comes only after its longer
// interval, with the progress the loop gave.

TEST_F(DiagnosticTablesTest, ThePollLooksForACancelAndWritesARowOnlyWhenEachIsDue) {
  // At least every two seconds, no more than a few a second.
  const double kRow = VEKMsg::kProgressRowSeconds;
  ASSERT_LE(kRow, 2.0);
  ASSERT_GE(kRow, 0.25);
  createProgressTable();
  cvPollNow = 100;
  VEKTimer::setClock([] { return cvPollNow; });
  struct ClockBack {
    ~ClockBack() { VEKTimer::setClock(nullptr); }
  } clockBack;
  const VEKCallId id = callIdOf('p');
  auto descr = connectDescr();
  ASSERT_EQ(0, startMessaging(descr, id, nullptr));
  ASSERT_EQ(0, VEKMsg::initStatus("U.PROGTAB", VEKCallId(), 1));
  ASSERT_EQ(VEK_CANCEL_NONE, VEKMsg::updateStatusPhase(9050, 0, 0.0)); // a row: both intervals start
  const auto requests = [&] {
    return query("SELECT CANCELREQUEST FROM U.PROGTAB WHERE CANCELREQUEST IS NOT NULL");
  };
  const auto progressRows = [&] {
    std::vector<std::string> values;
    for (const Row& r : query("SELECT PROGRESS FROM U.PROGTAB WHERE KERNELPHASEID = 9050"))
      values.push_back(r[0].value_or("NULL"));
    return values;
  };
  run("INSERT INTO U.PROGTAB (CALLID, PROCNAME, TIMESTMP, CANCELREQUEST) VALUES (x'" + hex(id) +
      "', 'DM_cancelTask', CURRENT TIMESTAMP, 1)");
  struct Step {
    double now;
    double progress;
    VEKCancelState answer;
    const char* request; // CANCELREQUEST of the request row afterwards
  };
  const Step steps[] = {
      {100.05, 0.25, VEK_CANCEL_NONE, "1"},      // too soon to look
      {100.09, 0.25, VEK_CANCEL_NONE, "1"},      //
      {100.15, 0.25, VEK_CANCEL_REQUESTED, "0"}, // looked, found and consumed it
      {100.30, 0.5, VEK_CANCEL_NONE, "0"},       // seen once only
      {100 + kRow - 0.1, 0.5, VEK_CANCEL_NONE, "0"},
  };
  for (const Step& step : steps) {
    cvPollNow = step.now;
    EXPECT_EQ(step.answer, VEKMsg::pollStatus(step.progress)) << step.now;
    EXPECT_EQ(std::string(step.request), requests().at(0)[0].value_or("")) << step.now;
  }
  EXPECT_EQ(std::vector<std::string>{"0"}, progressRows()); // no row from a poll yet
  cvPollNow = 100 + kRow + 0.05;
  EXPECT_EQ(VEK_CANCEL_NONE, VEKMsg::pollStatus(0.75)); // a row's interval after the phase's row
  EXPECT_EQ((std::vector<std::string>{"0", "0.75"}), progressRows());
  cvPollNow = 100 + kRow + 0.95;
  EXPECT_EQ(VEK_CANCEL_NONE, VEKMsg::pollStatus(-1.0)); // keeps the progress; no row yet
  EXPECT_EQ(2u, progressRows().size());
  long phase = 0, iteration = 0, quality = 0, message = 0;
  double progress = 0, value = 0;
  VEKMsg::getStatus(phase, iteration, progress, quality, value, message);
  EXPECT_EQ(0.75, progress);
  // A row counts as a look too: the next poll waits its full interval again.
  run("INSERT INTO U.PROGTAB (CALLID, PROCNAME, TIMESTMP, CANCELREQUEST) VALUES (x'" + hex(id) +
      "', 'DM_cancelTask', CURRENT TIMESTAMP, 1)");
  cvPollNow = 100 + kRow + 1.45;
  EXPECT_EQ(VEK_CANCEL_REQUESTED, VEKMsg::updateStatusProgress(0.8));
  cvPollNow = 100 + kRow + 1.5;
  EXPECT_EQ(VEK_CANCEL_NONE, VEKMsg::pollStatus(0.9));
  VEKMsg::exit();
}

// A look for a cancel request is a read: it finds a request committed by another connection while
// the call's own cursor (its training data) stays open, consumes it once, and while another connection
// holds the write lock a look that finds nothing neither waits for it nor fails.
TEST_F(DiagnosticTablesTest, TheLookForACancelReadsTheLatestRowsWithoutTheWriteLock) {
  createProgressTable();
  run("CREATE TABLE U.TRAIN (X INTEGER)");
  run("INSERT INTO U.TRAIN VALUES (1), (2), (3)");
  run("CREATE TABLE U.OTHER (X INTEGER)");
  cvPollNow = 200;
  VEKTimer::setClock([] { return cvPollNow; });
  struct ClockBack {
    ~ClockBack() { VEKTimer::setClock(nullptr); }
  } clockBack;
  const VEKCallId id = callIdOf('q');
  auto descr = connectDescr();
  ASSERT_EQ(0, startMessaging(descr, id, nullptr));
  ASSERT_EQ(0, VEKMsg::initStatus("U.PROGTAB", VEKCallId(), 1));
  ASSERT_EQ(VEK_CANCEL_NONE, VEKMsg::updateStatusPhase(9050, 0, 0.0));
  SQLHSTMT training = nullptr;
  ASSERT_EQ(SQL_SUCCESS, SQLAllocStmt(descr->getHdbc(), &training));
  ASSERT_EQ(SQL_SUCCESS, SQLExecDirect(training, sqlText("SELECT X FROM U.TRAIN"), SQL_NTS));
  ASSERT_EQ(SQL_SUCCESS, SQLFetch(training));
  cvPollNow += 0.15;
  EXPECT_EQ(VEK_CANCEL_NONE, VEKMsg::pollStatus(0.1));
  // Another connection holds the write lock: the look finds nothing and the call goes on.
  ASSERT_EQ(SQL_SUCCESS, SQLSetConnectOption(admin, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF));
  run("INSERT INTO U.OTHER VALUES (1)");
  cvPollNow += 0.15;
  EXPECT_EQ(VEK_CANCEL_NONE, VEKMsg::pollStatus(0.2));
  EXPECT_EQ(SQL_SUCCESS, SQLTransact(env, admin, SQL_COMMIT));
  ASSERT_EQ(SQL_SUCCESS, SQLSetConnectOption(admin, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_ON));
  // A request committed while the cursor is open is seen by the next look, once.
  run("INSERT INTO U.PROGTAB (CALLID, PROCNAME, TIMESTMP, CANCELREQUEST) VALUES (x'" + hex(id) +
      "', 'DM_cancelTask', CURRENT TIMESTAMP, 1)");
  cvPollNow += 0.15;
  EXPECT_EQ(VEK_CANCEL_REQUESTED, VEKMsg::pollStatus(0.3));
  cvPollNow += 0.15;
  EXPECT_EQ(VEK_CANCEL_NONE, VEKMsg::pollStatus(0.4));
  EXPECT_EQ(SQL_SUCCESS, SQLFetch(training)); // the cursor read on
  SQLFreeStmt(training, SQL_DROP);
  EXPECT_EQ("0", query("SELECT CANCELREQUEST FROM U.PROGTAB WHERE CANCELREQUEST IS NOT NULL").at(0)[0].value_or(""));
  VEKMsg::exit();
}

// After the run, a cancel request is taken within the unit that holds the model just written: it is
// consumed once, and neither the reset nor the model is seen by others before the unit commits.
TEST_F(DiagnosticTablesTest, ACancelTakenAfterTheRunCommitsWithTheCallersUnit) {
  createProgressTable();
  run("CREATE TABLE U.MODELS (ID INTEGER)");
  const VEKCallId id = callIdOf('t');
  auto descr = connectDescr();
  ASSERT_EQ(0, startMessaging(descr, id, nullptr));
  ASSERT_EQ(0, VEKMsg::initStatus("U.PROGTAB", VEKCallId(), 1));
  EXPECT_EQ(VEK_CANCEL_NONE, VEKMsg::takeCancelRequest());
  run("INSERT INTO U.PROGTAB (CALLID, PROCNAME, TIMESTMP, CANCELREQUEST) VALUES (x'" + hex(id) +
      "', 'DM_cancelTask', CURRENT TIMESTAMP, 1)");
  SQLHSTMT model = nullptr;
  ASSERT_EQ(SQL_SUCCESS, SQLAllocStmt(descr->getHdbc(), &model));
  ASSERT_EQ(SQL_SUCCESS, SQLExecDirect(model, sqlText("INSERT INTO U.MODELS VALUES (1)"), SQL_NTS));
  SQLFreeStmt(model, SQL_DROP);
  EXPECT_EQ(VEK_CANCEL_REQUESTED, VEKMsg::takeCancelRequest());
  EXPECT_EQ(VEK_CANCEL_NONE, VEKMsg::takeCancelRequest()); // once
  const auto seen = [&] {
    return query("SELECT CANCELREQUEST FROM U.PROGTAB WHERE CANCELREQUEST IS NOT NULL").at(0)[0].value_or("") + " " +
           query("SELECT COUNT(*) FROM U.MODELS").at(0)[0].value_or("");
  };
  EXPECT_EQ("1 0", seen());
  ASSERT_EQ(1, descr->commit(1));
  EXPECT_EQ("0 1", seen());
  VEKMsg::exit();
}

// ---------------------------------------------------------------------------------------------------
// Failing writes

int occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++n;
  return n;
}

std::string fileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(DiagnosticTablesTest, AFailingRowWriteRaisesOnceAndTheConnectionStaysUsable) {
  createErrorTable();
  createProgressTable();
  auto descr = connectDescr();
  std::string log = dir + "/error.log";
  ASSERT_EQ(0, startMessaging(descr, callIdOf('a'), "U.ERRTAB", log.c_str()));
  run("DROP TABLE U.ERRTAB");

  // The database's own error and the 2756 of the lost row are raised once each, without rows.
  EXPECT_EQ(-2, VEKMsg::exception(-2, VEK_COMP_KERNEL, 4711));
  std::string text = fileText(log);
  EXPECT_EQ(1, occurrences(text, "E 4711:"));
  EXPECT_EQ(1, occurrences(text, "E 2303:"));
  EXPECT_EQ(1, occurrences(text, "E 2756: A row cannot be written into the table U.ERRTAB."));
  EXPECT_EQ(4711, VEKMsg::getLastMessageNumber());
  VEKMsg::exit();

  // A failed progress row gives up the progress table: one 2756, and later reports write nothing.
  ASSERT_EQ(0, startMessaging(descr, callIdOf('a'), nullptr, log.c_str()));
  ASSERT_EQ(0, VEKMsg::initStatus("U.PROGTAB", VEKCallId(), 1));
  descr->commit(1);
  run("DROP TABLE U.PROGTAB");
  EXPECT_EQ(VEK_CANCEL_NONE, VEKMsg::updateStatusProgress(0.5));
  EXPECT_EQ(VEK_CANCEL_NONE, VEKMsg::updateStatusProgress(0.6));
  VEKMsg::exit(); // the end row is tried, and fails without a second 2756 (the table is gone)
  text = fileText(log);
  EXPECT_EQ(1, occurrences(text, "E 2756: A row cannot be written into the table U.PROGTAB."));
  EXPECT_EQ(2, occurrences(text, "E 2303:"));

  // The connection goes on working.
  EXPECT_EQ(SQL_SUCCESS, exec("CREATE TABLE U.OTHER (A INTEGER)", descr->getHdbc()));
  EXPECT_EQ(SQL_SUCCESS, exec("INSERT INTO U.OTHER VALUES (1)", descr->getHdbc()));
  EXPECT_EQ(1, descr->commit(1));
  std::vector<Row> rows = query("SELECT COUNT(*) FROM U.OTHER");
  ASSERT_EQ(1u, rows.size());
  EXPECT_EQ("1", rows[0][0].value_or(""));
}

// The connection keeps the statements of the rows prepared from call to call: a progress table made
// anew between two calls (its columns in another order) gets the second call's rows all the same.
TEST_F(DiagnosticTablesTest, RowsOfALaterCallReachAProgressTableMadeAnewInBetween) {
  createProgressTable();
  auto descr = connectDescr();
  ASSERT_EQ(0, startMessaging(descr, callIdOf('a'), nullptr));
  ASSERT_EQ(0, VEKMsg::initStatus("U.PROGTAB", VEKCallId(), 1));
  EXPECT_EQ(VEK_CANCEL_NONE, VEKMsg::updateStatusProgress(0.25));
  VEKMsg::exit();

  run("DROP TABLE U.PROGTAB");
  createProgressTable("CANCELREQUEST INTEGER, MESSAGE VARCHAR(1000), MESSAGEID INTEGER, TIMESTMP TIMESTAMP NOT NULL, "
                      "QUALITYVALUE REAL, QUALITYMEASURE VARCHAR(500), QUALITYID INTEGER, PROGRESS REAL, "
                      "ITERATIONNO INTEGER, KERNELINFO CLOB(32768), KERNELPHASE VARCHAR(500), "
                      "KERNELPHASEID INTEGER, PROCNAME VARCHAR(100) NOT NULL, CALLID CHAR(19) FOR BIT DATA" +
                      std::string(cvProgressArgs));
  ASSERT_EQ(0, startMessaging(descr, callIdOf('a'), nullptr));
  ASSERT_EQ(0, VEKMsg::initStatus("U.PROGTAB", VEKCallId(), 1));
  EXPECT_EQ(VEK_CANCEL_NONE, VEKMsg::updateStatusProgress(0.75));
  VEKMsg::exit();
  std::vector<Row> rows = query("SELECT PROGRESS FROM U.PROGTAB WHERE PROGRESS IS NOT NULL");
  ASSERT_EQ(1u, rows.size());
  EXPECT_EQ(0.75, std::stod(rows[0][0].value_or("0")));
}

} // namespace
