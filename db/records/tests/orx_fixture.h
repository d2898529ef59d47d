// Fixture of the tests that read and write tables through the engine: the database fixture of the
// db/ tests plus the engine's own connection descriptor on TESTDB (use count 1, not connected).
#pragma once

#include <memory>
#include <string>

#include "db/database_descr_cs.h"
#include "db/tests/db_fixture.h"

namespace records_test {

class OrxTest : public db_test::DbTest {
protected:
  void SetUp() override {
    DbTest::SetUp();
    short rc = 0;
    db = std::make_unique<VEKORXDatabaseDescrCS>(rc, 0, VEKString("TESTDB"));
    ASSERT_EQ(rc, 0);
  }
  void TearDown() override {
    db.reset();
    DbTest::TearDown();
  }

  //! Runs a statement on the raw connection and expects it to succeed.
  void run(const std::string& text) { ASSERT_EQ(exec(text.c_str()), SQL_SUCCESS) << text; }

  std::unique_ptr<VEKORXDatabaseDescrCS> db;
};

} // namespace records_test
