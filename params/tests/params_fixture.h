// Fixture of the parameter tests: a fresh ORX database with the tables the task documents name
// (CUSTOMERS, BANK.CUSTOMERS, a table with a double quote in its name, DOCUMENTS whose SEX column is
// a BLOB that no field can read, the name table SEXNAMES and the cost table COSTS), the engine's
// connection descriptor on it, and helpers that read a fixture document and build a tree
// parameter object.
#pragma once

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/message.h"
#include "db/records/value_mapping.h"
#include "db/records/tests/orx_fixture.h"
#include "params/tree_classif_parameters.h"

namespace params_test {

//! The text of a fixture file; empty when it cannot be read.
inline std::string fixture(const std::string& name) {
  std::ifstream in(std::string(VEK_PARAMS_FIXTURES) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

//! The last message of the thread: number and its non-empty arguments.
struct Raised {
  long number = 0;
  std::vector<std::string> args;
  bool operator==(const Raised& o) const { return number == o.number && args == o.args; }
};

inline Raised lastRaised() {
  Raised r;
  r.number = VEKMsg::getLastMessageNumber();
  for (const VEKString& a : {VEKMsg::getLastMessageArg1(), VEKMsg::getLastMessageArg2(), VEKMsg::getLastMessageArg3(),
                             VEKMsg::getLastMessageArg4(), VEKMsg::getLastMessageArg5(), VEKMsg::getLastMessageArg6()})
    if (!a.empty())
      r.args.push_back(a.c_str());
  return r;
}

inline std::ostream& operator<<(std::ostream& out, const Raised& r) {
  out << r.number;
  for (const std::string& a : r.args)
    out << " [" << a << "]";
  return out;
}

class ParamsTest : public records_test::OrxTest {
protected:
  void SetUp() override {
    OrxTest::SetUp();
    if (HasFatalFailure())
      return;
    const char* columns = " (AGE INTEGER, INCOME DOUBLE, SEX CHAR(1), RISK VARCHAR(10))";
    run(std::string("CREATE TABLE CUSTOMERS") + columns);
    run("INSERT INTO CUSTOMERS VALUES (25, 1200.5, 'F', 'low'), (35, 2100, 'M', 'low'), (45, 800, 'M', 'high'),"
        " (55, 3000, 'F', 'low'), (28, 950, 'M', 'high'), (62, 4000, 'F', 'low')");
    run(std::string("CREATE TABLE BANK.CUSTOMERS") + columns);
    run("INSERT INTO BANK.CUSTOMERS VALUES (30, 100, 'F', 'low'), (40, 200, 'M', 'high'), (50, 300, 'F', 'low')");
    run(std::string("CREATE TABLE \"CUST\"\"Q\"") + columns);
    run("INSERT INTO \"CUST\"\"Q\" VALUES (70, 10, 'M', 'high'), (71, 20, 'F', 'low')");
    run("CREATE TABLE DOCUMENTS (AGE INTEGER, INCOME DOUBLE, SEX BLOB(100), RISK VARCHAR(10))");
    run("CREATE TABLE SEXNAMES (CODE CHAR(1), LABEL VARCHAR(20))");
    run("INSERT INTO SEXNAMES VALUES ('F', 'female'), ('M', 'male')");
    run("CREATE TABLE COSTS (ACTUAL VARCHAR(10), PREDICTED VARCHAR(10), WEIGHT DOUBLE)");
    run("INSERT INTO COSTS VALUES ('high', 'low', 5), ('low', 'high', 1)");
    VEKMsg::resetMessage();
  }

  //! A tree parameter object over settings; model: PMML text of a model to test (none when empty).
  std::unique_ptr<VEKTreeClassifParameters> make(const std::string& settings, short& rc,
                                                 const std::string& model = std::string()) {
    VEKDMemData block;
    std::string modelText = model;
    block.data = modelText.empty() ? nullptr : &modelText[0];
    block.length = static_cast<long>(modelText.size());
    VEKLangContext context;
    return std::make_unique<VEKTreeClassifParameters>(rc, settings.c_str(), db.get(),
                                                      modelText.empty() ? nullptr : &block,
                                                      modelText.empty() ? nullptr : &context);
  }

  //! The number of records a source delivers from open to end (-1 when it does not open). The
  //! cursor's end-of-table message is taken back: counting is the test's, not the run's.
  static long recordCount(VEKDataInput* source) {
    if (!source || source->open() < 0)
      return -1;
    long n = 0;
    while (source->getNextRecord())
      ++n;
    source->close();
    VEKMsg::resetMessage();
    return n;
  }
};

//! The texts of a name array (empty for null).
inline std::vector<std::string> textsOf(const VEKArray<char*>* names) {
  std::vector<std::string> out;
  for (long i = 0; names && i < names->getCount(); ++i)
    out.push_back(names->get(i));
  return out;
}

//! Name and display name of every field of a source, as "name/alias".
inline std::vector<std::string> fieldsOf(VEKDataInput* source) {
  std::vector<std::string> out;
  if (!source)
    return out;
  std::unique_ptr<VEKArray<VEKField*>> fields(source->getAllFields());
  for (long i = 0; i < fields->getCount(); ++i)
    out.push_back(std::string(fields->get(i)->getName()) + "/" + fields->get(i)->getAlias());
  return out;
}

//! "argument|argument|value" of every row the value mapping's source delivers.
inline std::vector<std::string> cellsOf(const VEKDValueMapping& mapping) {
  VEKDataInput* source = nullptr;
  const VEKArray<VEKField*>* arguments = nullptr;
  const VEKField* value = nullptr;
  mapping.get(source, arguments, value);
  std::vector<std::string> out;
  if (!source || !arguments || arguments->getCount() != 2 || !value || source->open() < 0)
    return out;
  while (source->getNextRecord()) {
    double number = 0;
    value->getValueReal(number);
    char text[32];
    std::snprintf(text, sizeof text, "%g", number);
    out.push_back(std::string(arguments->get(0)->getValueText()) + "|" + arguments->get(1)->getValueText() + "|" +
                  text);
  }
  source->close();
  VEKMsg::resetMessage();
  return out;
}

} // namespace params_test
