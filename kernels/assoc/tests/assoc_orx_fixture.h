// Fixture of the association tests that read real tables: a fresh ORX database with helpers that
// create a two-column table from rows, open a record source over its columns, and turn a child and
// parent table into a taxonomy path the way the settings do.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <unicode/locid.h>

#include "common/message.h"
#include "db/records/orx_cursor.h"
#include "db/records/taxonomy.h"
#include "db/records/tests/orx_fixture.h"

namespace assoc_test {

//! A row of two texts; null stands for a NULL value.
using Row = std::pair<const char*, const char*>;

class AssocOrxTest : public records_test::OrxTest {
protected:
  //! Creates table (first, second VARCHAR(20)) holding rows in order.
  void createTable(const std::string& table, const char* first, const char* second,
                   const std::vector<Row>& rows) {
    run("CREATE TABLE " + table + " (" + first + " VARCHAR(20), " + second + " VARCHAR(20))");
    auto literal = [](const char* v) { return v == nullptr ? std::string("NULL") : "'" + std::string(v) + "'"; };
    for (const Row& r : rows)
      run("INSERT INTO " + table + " VALUES (" + literal(r.first) + ", " + literal(r.second) + ")");
  }

  //! A record source over the columns of table, all categorical.
  std::unique_ptr<VEKORXDataCursorCS> cursor(const std::string& table, const std::vector<std::string>& names) {
    VEKArray<VEKString> columns(VEKString(), 2);
    VEKArray<VEK_FieldType> kinds(VEK_FT_CATEGORICAL, 2);
    for (const std::string& n : names) {
      columns.add(VEKString(n.c_str()));
      kinds.add(VEK_FT_CATEGORICAL);
    }
    VEKString name(table.c_str()), schema, tableName(table.c_str());
    short rc = 0;
    auto source = std::make_unique<VEKORXDataCursorCS>(rc, name, db.get(), schema, tableName, &columns, &kinds,
                                                       VEK_CT_1);
    EXPECT_EQ(0, rc) << table;
    return source;
  }

  //! A taxonomy path over table (columns CHILD, PARENT) from childLevel to parentLevel.
  VEKDTaxonomyPath* path(const std::string& table, long childLevel, long parentLevel, long recursive) {
    std::unique_ptr<VEKORXDataCursorCS> source = cursor(table, {"CHILD", "PARENT"});
    VEKArray<VEKCategoricalField*> fields(nullptr, 2);
    fields.add(source->findCategoricalField("CHILD"));
    fields.add(source->findCategoricalField("PARENT"));
    VEKArray<long> levels(0, 2);
    levels.add(childLevel);
    levels.add(parentLevel);
    return new VEKDTaxonomyPath(source.release(), &fields, &levels, recursive);
  }

  //! Restarts the thread's messages on db (connected) with the progress table U.PROGTAB, as a call's
  //! are: a cancel request can be written to it and is read by the status updates.
  void withProgressTable() {
    run("CREATE TABLE U.PROGTAB (CALLID CHAR(19) FOR BIT DATA, PROCNAME VARCHAR(100) NOT NULL, "
        "KERNELPHASEID INTEGER, KERNELPHASE VARCHAR(500), KERNELINFO CLOB(32768), ITERATIONNO INTEGER, "
        "PROGRESS REAL, QUALITYID INTEGER, QUALITYMEASURE VARCHAR(500), QUALITYVALUE REAL, "
        "TIMESTMP TIMESTAMP NOT NULL, MESSAGEID INTEGER, MESSAGE VARCHAR(1000), CANCELREQUEST INTEGER)");
    while (VEKMsg::instanceExists())
      VEKMsg::exit();
    VEKLocale english(new icu::Locale("en", "US"));
    ASSERT_EQ(0, VEKMsg::init(VEK_CALLTYPE_ROUTINE, "proc", VEKCallId(), nullptr, "NONE", nullptr,
                              static_cast<VEKORXDatabaseDescr*>(db.get()), nullptr, &english));
    ASSERT_EQ(0, VEKMsg::initStatus("U.PROGTAB", VEKCallId(), 1));
  }

  //! A taxonomy path from a new table of child/parent rows, from childLevel to childLevel + 1.
  VEKDTaxonomyPath* pathOf(const std::string& table, long childLevel, long recursive, const std::vector<Row>& rows) {
    createTable(table, "CHILD", "PARENT", rows);
    return path(table, childLevel, childLevel + 1, recursive);
  }
};

//! Owns a list of taxonomy paths.
struct PathList {
  VEKArray<VEKDTaxonomyPath*> paths{nullptr, 2};
  PathList(std::initializer_list<VEKDTaxonomyPath*> list) {
    for (VEKDTaxonomyPath* p : list)
      paths.add(p);
  }
  ~PathList() {
    for (long i = 0; i < paths.getCount(); ++i)
      delete paths.get(i);
  }
};

} // namespace assoc_test
