// The call-level statement layer on a real database file of the embedded ORX: connecting, the server
// version, executing with progress dots, ignorable and hard SQLSTATEs, count queries, commit and
// rollback. The recording port forces only what the database does not produce on demand.
#include <string>

#include "tools/tests/recording_cli.h"
#include "tools/tests/tool_fixture.h"

namespace tools_test {
namespace {

// The count is of catalog rows whose name matches exactly. The name goes between the quotes
// unescaped, so pass it as the catalog stores it and without a quote in it. Check status as well,
// because countQuery also returns 0 when it fails.
int32_t tablesNamed(VEKDatabaseTool& t, const char* name, short& status) {
  return t.countQuery(VEKString("select count(*) from syscat.tables where tabname='") + name + "'", status);
}

TEST_F(DatabaseToolTest, ConnectsReadsTheServerReleaseAndDisconnects) {
  VEKDatabaseTool& t = connectedTool();
  EXPECT_EQ(t.ivConnected, 1);
  EXPECT_NE(t.ivConnHandle, nullptr);
  // The embedded server reports release 08.02.0000.
  EXPECT_DOUBLE_EQ(t.ivORXVersion, 8.02);
  EXPECT_EQ(t.disconnect(), 0);
  EXPECT_EQ(t.ivConnected, 0);
  EXPECT_EQ(t.ivConnHandle, nullptr);
  EXPECT_EQ(t.ivEnvHandle, nullptr);
  // The lone newline is what disconnect writes to end the dot line. No dot stands before it, so
  // the queries made while connecting do not count as statements.
  EXPECT_EQ(out.str(), "\n");
  EXPECT_EQ(err.str(), "");
}

TEST_F(DatabaseToolTest, AnOlderServerReleaseIsReadAsItsNumber) {
  // The release must be in the environment before connectedTool() connects. The expected number is
  // the first field plus the second as hundredths: 07.02.0000 gives 7 + 0.02 = 7.02.
  EnvGuard release("ORX_DBMS_RELEASE", "07.02.0000");
  EXPECT_DOUBLE_EQ(connectedTool().ivORXVersion, 7.02);
}

TEST_F(DatabaseToolTest, ConnectingToAMissingDatabaseRecordsTheServerError) {
  VEKDatabaseTool& t = makeTool();
  t.ivDatabaseName = "NOSUCHDB";
  EXPECT_EQ(t.connect(), -2);
  EXPECT_EQ(t.ivConnected, 0);
  // A refused connection leaves message 2303 behind, with the server's own text inside it, which
  // is why the database name can be looked for there.
  EXPECT_EQ(t.getErrorMsgId(), 2303);
  std::string text = t.getErrorMsg().c_str();
  EXPECT_NE(text.find("NOSUCHDB"), std::string::npos) << text;
}

TEST_F(DatabaseToolTest, DotsFollowStatementsOneToTenThenEveryTenth) {
  VEKDatabaseTool& t = connectedTool();
  for (int i = 1; i <= 25; ++i) {
    // Every third statement fails: failed statements count too.
    VEKString text = i % 3 == 0 ? VEKString("SELEC ") + VEKString::fromInt(i)
                                : VEKString("CREATE TABLE T") + VEKString::fromInt(i) + " (A INTEGER)";
    (void)t.executeStatement(text, 0);
  }
  // Statements 1 to 10 give ten dots and statement 20 the eleventh. If the 8 failures were not
  // counted, only 17 statements would remain and there would be 10 dots.
  EXPECT_EQ(out.str(), std::string(11, '.'));
  // The count goes on for the process; a new operation continues it.
  for (int i = 26; i <= 30; ++i)
    (void)t.executeStatement("VALUES 1", 0);
  // Only statement 30 adds a dot. A count that started again at 26 would have added five.
  EXPECT_EQ(out.str(), std::string(12, '.'));
}

TEST_F(DatabaseToolTest, AnExistingObjectIsOnlyAWarningWhenIgnorable) {
  VEKDatabaseTool& t = connectedTool();
  const VEKString create = "CREATE DISTINCT TYPE VEKMX.DM_X AS BLOB(10M) WITH COMPARISONS";
  ASSERT_EQ(t.executeStatement(create, 1), 0);
  EXPECT_EQ(t.ivWarnings, 0);

  // The stream is emptied so that what follows can only come from the second, repeated create.
  err.str("");
  EXPECT_EQ(t.executeStatement(create, 1), 0);
  EXPECT_EQ(t.ivWarnings, 1);
  // An ignorable state reports on the stream and in the counter only; it leaves no error message
  // set, so callers can go on as after a success.
  EXPECT_EQ(t.getErrorMsgId(), 0);
  std::string warning = err.str();
  ASSERT_FALSE(warning.empty());
  EXPECT_EQ(warning[0], '\n');
  EXPECT_NE(warning.find("DM_X"), std::string::npos) << warning;
  EXPECT_EQ(warning.find(create.c_str()), std::string::npos) << "a warning does not print the statement";

  err.str("");
  t.ivWarnings = 0;
  // The statement and the server's answer are the same as before; only the second argument, now 0,
  // turns the warning into the error -2.
  EXPECT_EQ(t.executeStatement(create, 0), -2);
  EXPECT_EQ(t.ivWarnings, 0);
  EXPECT_EQ(t.getErrorMsgId(), 2303);
  std::string error = t.getErrorMsg().c_str();
  EXPECT_NE(error.find("42710"), std::string::npos) << error;
  EXPECT_NE(error.find("DM_X"), std::string::npos) << error;
  // On the hard path the stream gets just the statement between newlines. The server's text stays
  // in the error message for the caller to print.
  EXPECT_EQ(err.str(), std::string("\n") + create.c_str() + "\n");
}

TEST_F(DatabaseToolTest, EveryIgnorableStateIsAWarningAndOthersAreErrors) {
  // Here status is the value expected from executeStatement when ignorable states are allowed: 0
  // for a warning, -2 for an error. The pair 42710 and 42711 shows that the whole state decides,
  // not its leading digits.
  struct Case {
    const char* state;
    short status;
  } const cases[] = {{"42710", 0}, {"42S01", 0}, {"42S11", 0}, {"42704", 0}, {"42S02", 0},  {"42883", 0},
                     {"42628", 0}, {"42723", 0}, {"42601", -2}, {"42711", -2}, {"58004", -2}};
  // The recorder's settings and its list of statements are static and outlive a test, so they are
  // cleared before the tool connects.
  RecordingCli::reset();
  VEKDatabaseTool& t = connectedTool(RecordingCli::port());
  for (const Case& c : cases) {
    RecordingCli::failState() = c.state;
    // failAt counts executed statements from 1, so size + 1 hits the next one. With four already
    // recorded it becomes 5.
    RecordingCli::failAt() = static_cast<int>(RecordingCli::executed().size()) + 1;
    t.ivWarnings = 0;
    EXPECT_EQ(t.executeStatement("VALUES 1", 1), c.status) << c.state;
    EXPECT_EQ(t.ivWarnings, c.status == 0 ? 1 : 0) << c.state;
  }
}

TEST_F(DatabaseToolTest, AFailureMidScriptIsRolledBackWithTheStatementsBeforeIt) {
  RecordingCli::reset();
  VEKDatabaseTool& t = connectedTool(RecordingCli::port());
  RecordingCli::failAt() = 3;
  RecordingCli::failState() = "42601";
  const char* script[] = {"CREATE TABLE S1 (A INTEGER)", "CREATE TABLE S2 (A INTEGER)",
                          "CREATE TABLE S3 (A INTEGER)", "CREATE TABLE S4 (A INTEGER)"};
  short status = 0;
  // Only a negative status ends the loop; an ignorable state would return 0 and let the script go
  // on.
  for (const char* statement : script)
    if ((status = t.executeStatement(statement, 1)) < 0)
      break;
  EXPECT_EQ(status, -2);
  // The failing statement is recorded too, hence 3 and not 2; S4 is never sent.
  EXPECT_EQ(RecordingCli::executed().size(), 3u);
  EXPECT_EQ(err.str(), "\nCREATE TABLE S3 (A INTEGER)\n");
  std::string error = t.getErrorMsg().c_str();
  EXPECT_NE(error.find("42601"), std::string::npos) << error;
  ASSERT_EQ(t.rollback(), 0);
  short countStatus = 0;
  EXPECT_EQ(tablesNamed(t, "S1", countStatus), 0);
  // Without this check the 0 above could also mean that the count query itself had failed.
  EXPECT_EQ(countStatus, 0);
}

TEST_F(DatabaseToolTest, AnUnreadableDiagnosticGivesOnlyTheNoticeLine) {
  RecordingCli::reset();
  VEKDatabaseTool& t = connectedTool(RecordingCli::port());
  RecordingCli::failDiagnostics() = true;
  // Although ignorable states are allowed, the call fails: with no diagnostic there is no SQLSTATE
  // to compare. The statement is not echoed and no message is set either.
  EXPECT_EQ(t.executeStatement("SELEC 1", 1), -2);
  EXPECT_EQ(err.str(), "Can not access ORX diagnostic information for SQLRC -1\n");
  EXPECT_EQ(t.getErrorMsgId(), 0);
  EXPECT_EQ(t.ivWarnings, 0);
}

TEST_F(DatabaseToolTest, DisconnectEndsTheDotLineAlsoWhenItFails) {
  RecordingCli::reset();
  VEKDatabaseTool& t = connectedTool(RecordingCli::port());
  RecordingCli::failDisconnect() = true;
  RecordingCli::failState() = "58004";
  EXPECT_EQ(t.disconnect(), -2);
  EXPECT_EQ(out.str(), "\n");
  EXPECT_EQ(t.getErrorMsgId(), 2303);
  // The flag is cleared even though the server call failed, so the tool does not go on as if it
  // were connected.
  EXPECT_EQ(t.ivConnected, 0);
}

TEST_F(DatabaseToolTest, CountQueries) {
  VEKDatabaseTool& t = connectedTool();
  ASSERT_EQ(t.executeStatement("CREATE TABLE COUNTED (A INTEGER)", 0), 0);
  for (const char* insert : {"INSERT INTO COUNTED VALUES (1)", "INSERT INTO COUNTED VALUES (2)",
                             "INSERT INTO COUNTED VALUES (3)"})
    ASSERT_EQ(t.executeStatement(insert, 0), 0);
  // Starting from 1 proves that countQuery writes the status on success instead of leaving it
  // alone.
  short status = 1;
  EXPECT_EQ(t.countQuery("select count(*) from COUNTED", status), 3);
  EXPECT_EQ(status, 0);

  // A failing statement and a query without a row both give 0 and an error.
  const char* failing[] = {"select count(*) from NOSUCHTABLE", "select A from COUNTED where A > 5"};
  // The second query is valid SQL, but the table holds just 1, 2 and 3, so no row is fetched. The
  // result 0 alone cannot be told from a true count of zero; the status can.
  for (const char* query : failing) {
    status = 0;
    EXPECT_EQ(t.countQuery(query, status), 0) << query;
    EXPECT_EQ(status, -2) << query;
  }
}

TEST_F(DatabaseToolTest, CommitKeepsAndRollbackUndoesTheWork) {
  VEKDatabaseTool& t = connectedTool();
  ASSERT_EQ(t.executeStatement("CREATE TABLE KEPT (A INTEGER)", 0), 0);
  ASSERT_EQ(t.commit(), 0);
  ASSERT_EQ(t.executeStatement("CREATE TABLE UNDONE (A INTEGER)", 0), 0);
  ASSERT_EQ(t.rollback(), 0);
  // The first connection is closed before the next tool is made. connectedTool() replaces the
  // fixture's tool, so t must not be used after that.
  ASSERT_EQ(t.disconnect(), 0);

  // A second run sees only the committed table.
  VEKDatabaseTool& second = connectedTool();
  short status = 0;
  EXPECT_EQ(tablesNamed(second, "KEPT", status), 1);
  EXPECT_EQ(tablesNamed(second, "UNDONE", status), 0);
  // One status serves both queries and holds the later result. The first needs no check of its
  // own, since a failed count returns 0 and could not give 1.
  EXPECT_EQ(status, 0);
}

TEST_F(DatabaseToolTest, DestroyingTheToolClosesItsConnectionSilently) {
  VEKDatabaseTool& t = connectedTool();
  ASSERT_EQ(t.executeStatement("CREATE TABLE NOTKEPT (A INTEGER)", 0), 0);
  // The create has printed its dot; clearing it lets the next check see only what the destructor
  // writes.
  out.str("");
  tool.reset();
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "");

  // The work that was not committed is gone; a tool that never connected closes nothing.
  VEKDatabaseTool& second = connectedTool();
  short status = 0;
  EXPECT_EQ(tablesNamed(second, "NOTKEPT", status), 0);
  // This destroys the connected tool, so second is no longer valid. It also empties both streams
  // before the unconnected tool is destroyed.
  makeTool();
  tool.reset();
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "");
}

} // namespace
} // namespace tools_test
