// The classic synthetic classification data: people described by nine attributes (salary,
// commission, age, education level, car, zip code, house value, years owned, loan) and ten
// functions F1 to F10 that put each person into group A or B. Rows come from a seeded generator, so
// a benchmark, its test set and a comparison script all see the same rows; writeTable stores them in
// a table of an embedded-ORX database file (counts and codes as INTEGER, amounts as DOUBLE, the group as
// VARCHAR).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <random>
#include <string>

#include "platform/orx/sqlcli.h"

namespace synthetic {

struct Person {
  double salary, commission, age;
  int elevel, car, zipcode;
  double hvalue;
  int hyears;
  double loan;
};

//! The next person of the generator.
inline Person draw(std::mt19937_64& random) {
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
  auto integer = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  Person p;
  p.salary = uniform(20000, 150000);
  p.commission = p.salary >= 75000 ? 0 : uniform(10000, 75000);
  p.age = uniform(20, 80);
  p.elevel = integer(0, 4);
  p.car = integer(1, 20);
  p.zipcode = integer(0, 8);
  const double k = 9 - p.zipcode; // house values follow the zip code
  p.hvalue = uniform(0.5 * k * 100000, 1.5 * k * 100000);
  p.hyears = integer(1, 30);
  p.loan = uniform(0, 500000);
  return p;
}

inline bool within(double v, double lo, double hi) { return v >= lo && v <= hi; }

//! Whether function f (1 to 10) puts the person into group A.
inline bool groupA(const Person& p, int f) {
  const bool young = p.age < 40, middle = p.age >= 40 && p.age < 60;
  const double total = p.salary + p.commission;
  switch (f) {
  case 1:
    return young || p.age >= 60;
  case 2:
    return young ? within(p.salary, 50000, 100000)
                 : middle ? within(p.salary, 75000, 125000) : within(p.salary, 25000, 75000);
  case 3:
    return young ? p.elevel <= 1 : middle ? within(p.elevel, 1, 3) : p.elevel >= 2;
  case 4:
    if (young)
      return p.elevel <= 1 ? within(p.salary, 25000, 75000) : within(p.salary, 50000, 100000);
    if (middle)
      return within(p.elevel, 1, 3) ? within(p.salary, 50000, 100000) : within(p.salary, 75000, 125000);
    return p.elevel >= 2 ? within(p.salary, 50000, 100000) : within(p.salary, 25000, 75000);
  case 5:
    if (young)
      return within(p.salary, 50000, 100000) ? within(p.loan, 100000, 300000) : within(p.loan, 200000, 400000);
    if (middle)
      return within(p.salary, 75000, 125000) ? within(p.loan, 200000, 400000) : within(p.loan, 300000, 500000);
    return within(p.salary, 25000, 75000) ? within(p.loan, 300000, 500000) : within(p.loan, 100000, 300000);
  case 6:
    return young ? within(total, 50000, 100000) : middle ? within(total, 75000, 125000) : within(total, 25000, 75000);
  case 7:
    return 0.67 * total - 0.2 * p.loan - 20000 > 0;
  case 8:
    return 0.67 * total - 5000 * p.elevel - 20000 > 0;
  case 9:
    return 0.67 * total - 5000 * p.elevel - 0.2 * p.loan - 10000 > 0;
  default: {
    const double equity = p.hyears >= 20 ? 0.1 * p.hvalue * (p.hyears - 20) : 0;
    return 0.67 * total - 5000 * p.elevel + 0.2 * equity - 10000 > 0;
  }
  }
}

//! The columns of a table of people, in the generator's order, the group last.
constexpr const char* columns = "(SALARY DOUBLE, COMMISSION DOUBLE, AGE DOUBLE, ELEVEL INTEGER, CAR INTEGER, "
                                "ZIPCODE INTEGER, HVALUE DOUBLE, HYEARS INTEGER, LOAN DOUBLE, CLASS VARCHAR(1))";

//! Creates schema.table through the connection and fills it with rows people of function f from
//! seed, writing through the file in one transaction. false when a step fails.
inline bool writeTable(SQLHDBC connection, const std::string& path, const std::string& schema,
                       const std::string& table, long rows, int f, uint64_t seed) {
  SQLHSTMT stmt = nullptr;
  SQLAllocStmt(connection, &stmt);
  const std::string create = "CREATE TABLE " + schema + "." + table + " " + columns;
  const SQLRETURN created =
      SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(create.c_str())), SQL_NTS);
  SQLFreeStmt(stmt, SQL_DROP);
  if (created != SQL_SUCCESS)
    return false;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
    return false;
  sqlite3_busy_timeout(db, 10000);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  const std::string text = "INSERT INTO \"" + schema + "." + table + "\" VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
  bool ok = sqlite3_prepare_v2(db, text.c_str(), -1, &insert, nullptr) == SQLITE_OK;
  std::mt19937_64 random(seed);
  for (long r = 0; ok && r < rows; ++r) {
    const Person p = draw(random);
    const double reals[9] = {p.salary, p.commission, p.age, 0, 0, 0, p.hvalue, 0, p.loan};
    const int integers[9] = {0, 0, 0, p.elevel, p.car, p.zipcode, 0, p.hyears, 0};
    for (int c = 0; c < 9; ++c) {
      if (c == 3 || c == 4 || c == 5 || c == 7)
        sqlite3_bind_int(insert, c + 1, integers[c]);
      else
        sqlite3_bind_double(insert, c + 1, reals[c]);
    }
    sqlite3_bind_text(insert, 10, groupA(p, f) ? "A" : "B", 1, SQLITE_STATIC);
    ok = sqlite3_step(insert) == SQLITE_DONE;
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  ok = sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
  sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  sqlite3_close(db);
  return ok;
}

// The settings of a build on a table of people (car and zip code categorical, the rest numbers), or
// with test those of a test task on the table, which names its data right under the task.
inline std::string taskText(const std::string& table, bool test = false) {
  std::string columns, fields;
  const char* names[] = {"SALARY", "COMMISSION", "AGE", "ELEVEL", "CAR", "ZIPCODE", "HVALUE", "HYEARS", "LOAN", "CLASS"};
  for (int c = 0; c < 10; ++c) {
    const bool categorical = c == 4 || c == 5 || c == 9;
    columns += std::string("<Column name=\"") + names[c] + "\" alias=\"" + names[c] + "\" sqlType=\"" +
               (c == 9 ? "VARCHAR" : c == 3 || c == 4 || c == 5 || c == 7 ? "INTEGER" : "DOUBLE") + "\"/>";
    fields += std::string("<MiningField name=\"") + names[c] + "\" type=\"" +
              (categorical ? "categorical" : "numerical") + "\"/>";
  }
  const std::string data = "<MiningData name=\"train\" tableName=\"" + table + "\">" + columns + "</MiningData>";
  const std::string spec = "<LogicalDataSpec>" + fields + "</LogicalDataSpec>";
  if (test)
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DataMining type=\"DM_TestTask\" version=\"8.1\">"
           "<ClasTestTask name=\"test\">" + data + spec + "</ClasTestTask></DataMining>";
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DataMining type=\"DM_Task\" version=\"8.1\">"
         "<MiningTask name=\"build\" trainData=\"train\">" + data + "<MiningSettings>" + spec +
         "<FieldUsageEntry field=\"CLASS\" usageType=\"target\"/>"
         "<ClasSettings><TreeClasSettings/></ClasSettings></MiningSettings></MiningTask></DataMining>";
}

} // namespace synthetic
