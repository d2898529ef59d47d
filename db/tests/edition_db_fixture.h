// Fixture of the tests that run the edition managers against a real ORX file: the server reports
// one edition at a time (ORX_DBMS_NAME, ORX_DBMS_RELEASE), a table description on a fresh
// connection gets the manager the factory picks for it, and a check can run once per edition.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "db/database_descr_cs.h"
#include "db/pdb_manager.h"
#include "db/table_descr.h"
#include "db/tests/db_fixture.h"
#include "db/tests/edition_table.h"

namespace db_test {

class EditionDbTest : public DbTest {
protected:
  void TearDown() override {
    close();
    unsetenv("ORX_DBMS_NAME");
    unsetenv("ORX_DBMS_RELEASE");
    DbTest::TearDown();
  }

  //! Connects as the given edition and returns the manager the factory made for it.
  VEKPDbManager& open(const Edition& e) {
    close();
    setenv("ORX_DBMS_NAME", e.dbmsName, 1);
    setenv("ORX_DBMS_RELEASE", e.release, 1);
    short rc = 0;
    connection = std::make_unique<VEKORXDatabaseDescrCS>(rc, 0, "TESTDB");
    EXPECT_EQ(1, connection->DbConnect());
    description = std::make_unique<VEKORXTableDescrCS>(connection.get());
    EXPECT_EQ(1, description->initPDbManager(connection.get()));
    VEKPDbManager* m = description->getPDbManager();
    std::string info = m->getDebugInfo().c_str();
    EXPECT_EQ(info.substr(0, info.find(' ')), e.className);
    return *m;
  }
  void close() {
    description.reset();
    if (connection) {
      connection->DbTerminate();
      connection.reset();
    }
  }
  //! Runs check once per edition, each on a connection of its own.
  void forEachEdition(const std::function<void(const Edition&, VEKPDbManager&)>& check) {
    for (const Edition& e : kEditions) {
      SCOPED_TRACE(e.className);
      check(e, open(e));
      close();
    }
  }
  static bool isServer(const Edition& e) { return std::string(e.className).find("Server") != std::string::npos; }
  static bool isPartitioned(const Edition& e) {
    return std::string(e.className).find("Partitioned") != std::string::npos;
  }

  std::unique_ptr<VEKORXDatabaseDescrCS> connection;
  std::unique_ptr<VEKORXTableDescrCS> description;
};

} // namespace db_test
