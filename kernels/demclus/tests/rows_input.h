// Test support for the segmentation model: a record source over rows of texts (one column per
// field, numeric columns parsed, an empty text is a missing value), the message facility of a test
// with its error file (every raised message lands there), and the settings of a run over a source.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unicode/locid.h>
#include <unicode/ucnv.h>

#include "common/categorical_field.h"
#include "common/message.h"
#include "common/numeric_field.h"
#include "db/records/data_source_input.h"
#include "kernels/demclus/segmentation_model.h"
#include "results/clustering_result.h"

namespace demclus_test {

struct Column {
  std::string name;
  VEK_FieldType kind;
};
using Rows = std::vector<std::vector<std::string>>;

//! The rows as records; the fields belong to the source.
class RowsInput : public VEKDataSourceInput {
public:
  RowsInput(const std::vector<Column>& columns, Rows rows) : rows(std::move(rows)) {
    setName("ROWS");
    for (const Column& c : columns) {
      if (c.kind == VEK_FT_CATEGORICAL) {
        auto field = std::make_unique<VEKCategoricalField>(c.name.c_str(), 20, VEK_FT_CATEGORICAL);
        appendField(field.get());
        fields.push_back(std::move(field));
      } else {
        auto field = std::make_unique<VEKNumericField>(c.name.c_str(), 12, c.kind);
        appendField(field.get());
        fields.push_back(std::move(field));
      }
    }
  }
  long getInputSize() override { return static_cast<long>(rows.size()); }

  Rows rows;
  size_t next = 0;
  //! Record number after which the source fails (-1: never).
  long failAfter = -1;

protected:
  short open2() override {
    next = 0;
    ivState = VEK_OK;
    return 0;
  }
  int skipRecord2(long n) override {
    for (long i = 0; i < n; ++i)
      if (!getNextRecord2())
        return 0;
    return 1;
  }
  int getNextRecord2() override {
    if (failAfter >= 0 && next >= static_cast<size_t>(failAfter)) {
      ivState = VEK_FAIL;
      return 0;
    }
    if (next >= rows.size()) {
      ivState = VEK_END_OF_TABLE;
      return 0;
    }
    const std::vector<std::string>& row = rows[next++];
    for (size_t i = 0; i < fields.size(); ++i) {
      const std::string& text = i < row.size() ? row[i] : std::string();
      if (auto* cat = dynamic_cast<VEKCategoricalField*>(fields[i].get())) {
        cat->setValue(text.c_str());
        cat->setValidity(text.empty() ? 0 : 1);
      } else {
        auto* num = static_cast<VEKNumericField*>(fields[i].get());
        num->setValue(text.empty() ? 0.0 : std::stod(text));
        num->setValidity(text.empty() ? 0 : 1);
      }
    }
    return 1;
  }
  short rewind2() override {
    next = 0;
    ivState = VEK_OK;
    return 0;
  }
  void close2() override {}

private:
  std::vector<std::unique_ptr<VEKField>> fields;
};

//! The thread's message facility for one test, raising into an error file of its own.
class Messaging {
public:
  Messaging() {
    char pattern[] = "/tmp/vekdemclusXXXXXX";
    dir = mkdtemp(pattern);
    errorFile = dir + "/errors.txt";
    VEKLocale english(new icu::Locale("en", "US"));
    UErrorCode status = U_ZERO_ERROR;
    UConverter* utf8 = ucnv_open("UTF-8", &status);
    EXPECT_EQ(0, VEKMsg::init(VEK_CALLTYPE_ROUTINE, "proc", VEKCallId(), nullptr, errorFile.c_str(), nullptr,
                              nullptr, utf8, &english));
    ucnv_close(utf8);
  }
  ~Messaging() {
    while (VEKMsg::instanceExists())
      VEKMsg::exit();
    (void)std::system(("rm -rf '" + dir + "'").c_str());
  }
  //! How often message number was raised so far.
  int raised(long number) const {
    std::ifstream in(errorFile);
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    const std::string tag = std::to_string(number);
    int n = 0;
    for (size_t at = all.find(tag); at != std::string::npos; at = all.find(tag, at + 1))
      ++n;
    return n;
  }
  std::string dir;
  std::string errorFile;
};

//! The names and settings of a run over a source: every column active unless named supplementary.
struct ModelRun {
  ModelRun(const std::vector<Column>& columns, Rows rows, std::vector<std::string> supplementary = {})
      : input(columns, std::move(rows)) {
    for (const Column& c : columns) {
      names.push_back(c.name);
    }
    for (const std::string& n : names) {
      bool supp = false;
      for (const std::string& s : supplementary)
        supp = supp || s == n;
      (supp ? suppNames : activeNames).add(const_cast<char*>(n.c_str()));
      statNames.add(const_cast<char*>(n.c_str()));
    }
    settings.input = &input;
    settings.activeFields = &activeNames;
    settings.supplementaryFields = &suppNames;
    settings.statisticsFields = &statNames;
    settings.result = &result;
    settings.miningSettings = "<settings/>";
  }
  //! Sets the model up; the status of the set-up.
  short setUp() {
    short status = 1;
    model = std::make_unique<VEKSSegmentationModel>(status, settings);
    return status;
  }
  //! Set-up, first segment, passes and result: the first negative status, else the last.
  short build() {
    short status = setUp();
    if (status >= 0)
      status = model->createFirstSegment();
    if (status >= 0)
      status = model->doSegmentation();
    if (status >= 0)
      status = model->writeResult();
    return status;
  }

  RowsInput input;
  std::vector<std::string> names;
  VEKArray<char*> activeNames{nullptr, 2};
  VEKArray<char*> suppNames{nullptr, 2};
  VEKArray<char*> statNames{nullptr, 2};
  VEKDClusteringResult result;
  VEKSModelSettings settings;
  std::unique_ptr<VEKSSegmentationModel> model;
};

//! count records of each of three groups (0, 1, 2): two categorical fields with the group's own
//! values, a numeric field near 100 times the group (continuous once it has more than 100 values) and a discrete field 1, 5 or 9; groups take
//! turns when interleaved.
inline Rows threeGroups(int count, bool interleaved) {
  Rows rows;
  for (int i = 0; i < 3 * count; ++i) {
    const int g = interleaved ? i % 3 : i / count;
    const double x = 100.0 * g + 0.1 * (i % 37) - 1.8; // 111 values in all: a continuous field
    rows.push_back({"a" + std::to_string(g), "b" + std::to_string(g), std::to_string(x),
                    std::to_string(1 + 4 * g)});
  }
  return rows;
}

inline std::vector<Column> threeGroupColumns() {
  return {{"A", VEK_FT_CATEGORICAL}, {"B", VEK_FT_CATEGORICAL}, {"X", VEK_FT_NUMERIC}, {"D", VEK_FT_NUMERIC}};
}

} // namespace demclus_test
