// Shared set-up of the tests of the regression input and result side: the thread's messages with a
// log in a temporary directory that the test may also use for files, and the process trace written
// there for the statistics component; everything is restored afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/array.h"
#include "fields/categorical_field.h"
#include "fields/field.h"
#include "fields/numeric_field.h"
#include "common/component.h"
#include "common/locale.h"
#include "common/message.h"
#include "common/trace.h"
#include "stats/stat_variables.h"
#include "stats/stepwise_regression.h"
#include "stats/training_result.h"

class StatFixture : public ::testing::Test {
protected:
  void SetUp() override {
    char dir[] = "/tmp/vekstatioXXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    directory = dir;
    std::string log = directory + "/e.log";
    VEKLocale english(new icu::Locale("en", "US"));
    ASSERT_EQ(0, VEKMsg::init(VEK_CALLTYPE_ROUTINE, "proc", VEKCallId(), nullptr, log.c_str(), nullptr, nullptr,
                              nullptr, &english));
    trace = VEKTrace::getInstance();
    previousLevel = trace->getTraceLevel();
    previousFile = trace->getTracefileName().c_str();
    componentWasActive = trace->isComponentActive(VEK_COMP_STAT);
    traceFile = directory + "/trace.txt";
    trace->setFlush(1);
    trace->setTracefileName(traceFile.c_str());
    trace->setTraceLevel(VEKTRC_ALL);
    trace->enableComponent(VEK_COMP_STAT);
  }
  void TearDown() override {
    trace->setTraceLevel(previousLevel);
    if (!componentWasActive)
      trace->disableComponent(VEK_COMP_STAT);
    trace->setTracefileName(previousFile.c_str());
    while (VEKMsg::instanceExists())
      VEKMsg::exit();
    std::string command = "rm -rf " + directory;
    ASSERT_EQ(0, std::system(command.c_str()));
  }
  std::string traced() const {
    std::ifstream in(traceFile);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  //! Number of times text occurs in the trace.
  int tracedCount(const std::string& text) const {
    std::string all = traced();
    int count = 0;
    for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
      ++count;
    return count;
  }
  std::string path(const char* name) const { return directory + "/" + name; }

  std::string directory;
  std::string traceFile;
  std::shared_ptr<VEKTrace> trace;
  int previousLevel = 0;
  std::string previousFile;
  int componentWasActive = 0;
};

//! A name list of C strings that owns its texts.
class NameList {
public:
  NameList(std::initializer_list<const char*> names) {
    for (const char* name : names)
      add(name);
  }
  void add(const char* name) {
    texts.push_back(std::make_unique<std::string>(name));
    list.add(texts.back()->data());
  }
  VEKArray<char*>& get() { return list; }
  std::vector<std::string> strings() const {
    std::vector<std::string> out;
    for (long i = 0; i < list.getCount(); ++i)
      out.emplace_back(list.get(i));
    return out;
  }

private:
  std::vector<std::unique_ptr<std::string>> texts;
  VEKArray<char*> list{nullptr, 4};
};

// A record source over rows of cells; a cell is a number for a numeric column, a text for a
// categorical one, or nothing (a missing value).
class TableRows : public VEKDataInput {
public:
  struct Column {
    const char* name;
    bool numeric;
  };
  using Cell = std::optional<std::string>;

  TableRows(std::vector<Column> columns, std::vector<std::vector<Cell>> rows)
      : columns(std::move(columns)), rows(std::move(rows)) {
    for (const Column& c : this->columns) {
      if (c.numeric)
        numeric.push_back(std::make_unique<VEKNumericField>(c.name, 12, VEK_FT_CONTINUOUS));
      else
        categorical.push_back(std::make_unique<VEKCategoricalField>(c.name, 20, VEK_FT_CATEGORICAL));
      appendField(c.numeric ? static_cast<VEKField*>(numeric.back().get()) : categorical.back().get());
    }
  }
  short open() override {
    next = 0;
    ++opens;
    return openStatus;
  }
  int getNextRecord() override {
    if (next >= rows.size())
      return 0;
    size_t n = 0, c = 0;
    for (size_t k = 0; k < columns.size(); ++k) {
      const Cell& cell = rows[next][k];
      if (columns[k].numeric) {
        VEKNumericField& f = *numeric[n++];
        if (cell)
          f.setValue(std::stod(*cell));
        f.setValidity(cell ? 1 : 0);
      } else {
        VEKCategoricalField& f = *categorical[c++];
        f.setValue(cell ? cell->c_str() : "");
        f.setValidity(cell ? 1 : 0);
      }
    }
    ++next;
    return 1;
  }
  void close() override { ++closes; }

  std::vector<Column> columns;
  std::vector<std::vector<Cell>> rows;
  std::vector<std::unique_ptr<VEKNumericField>> numeric;
  std::vector<std::unique_ptr<VEKCategoricalField>> categorical;
  short openStatus = 0; //!< what open gives
  size_t next = 0;
  int opens = 0;
  int closes = 0;
};


//! What the reader gives, freed at the end.
struct ReadBack {
  VEKArray<char*>* names = nullptr;
  int highest = 0;
  double* means = nullptr;
  VEKStatCoefficients* coefficients = nullptr;
  VEKStatVariables variables;
  VEKStatRegressionLayout layout;
  ~ReadBack() {
    vekFreeNameList(names);
    std::free(means);
    delete coefficients;
  }
  short read(const std::string& file) {
    return vekReadRegressionTrainingResult(file.c_str(), &names, highest, &means, &coefficients, variables, layout);
  }
  std::vector<std::string> nameList() const {
    std::vector<std::string> out;
    for (long i = 0; names && i < names->getCount(); ++i)
      out.emplace_back(names->get(i));
    return out;
  }
};

//! The layout the fill functions read: names counts the dependent name too.
inline VEKStatRegressionLayout fillLayout(int names, int numericColumns, int indicatorColumns) {
  VEKStatRegressionLayout layout;
  layout.numericFieldCount = names;
  layout.numericColumnCount = numericColumns;
  layout.indicatorColumnCount = indicatorColumns;
  layout.columnCount = numericColumns + indicatorColumns;
  return layout;
}
