// Fixture of the tool tests: a fresh ORX database TESTDB in a private temporary directory (ORX_DB_DIR
// points there and is restored afterwards), no error log file, the statement count started afresh, and
// a tool whose progress and error streams the test reads.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/message.h"
#include "common/tests/test_support.h"
#include "platform/orx/orx_admin.h"
#include "platform/orx/sqlcli.h"
#include "tools/database_tool.h"

namespace tools_test {

class DatabaseToolTest : public ::testing::Test {
protected:
  void SetUp() override {
    temp = std::make_unique<TempDir>("vek_tools_");
    ASSERT_FALSE(temp->path.empty());
    dir = temp->path;
    dbDir = std::make_unique<EnvGuard>("ORX_DB_DIR", dir.c_str());
    errorFile = std::make_unique<EnvGuard>("VEK_MX_ERRORFILE", "NONE");
    char message[256];
    ASSERT_EQ(orxCreateDatabase("TESTDB", message, sizeof message), 0) << message;
    VEKDatabaseTool::resetStatementCounter();
  }

  void TearDown() override {
    tool.reset();
    while (VEKMsg::instanceExists())
      VEKMsg::exit();
    errorFile.reset();
    dbDir.reset();
    temp.reset();
  }

  //! A new tool named "vekdbsetup" on the given call-level functions, with the test's streams.
  VEKDatabaseTool& makeTool(const VEKCliPort& cli = vekOrxCliPort()) {
    tool.reset();
    out.str("");
    err.str("");
    short rc = 0;
    tool = std::make_unique<VEKDatabaseTool>(rc, "vekdbsetup", cli);
    EXPECT_EQ(rc, 0);
    tool->setConsoleStreams(out, err);
    return *tool;
  }

  //! A tool connected to TESTDB.
  VEKDatabaseTool& connectedTool(const VEKCliPort& cli = vekOrxCliPort()) {
    VEKDatabaseTool& t = makeTool(cli);
    t.ivDatabaseName = "TESTDB";
    EXPECT_EQ(t.connect(), 0) << t.getErrorMsg().c_str();
    return t;
  }

  std::string dir;
  std::unique_ptr<VEKDatabaseTool> tool;
  std::ostringstream out;
  std::ostringstream err;

private:
  std::unique_ptr<TempDir> temp;
  std::unique_ptr<EnvGuard> dbDir;
  std::unique_ptr<EnvGuard> errorFile;
};

//! A command line: the program name, then the arguments.
using CommandLine = std::vector<const char*>;

} // namespace tools_test
