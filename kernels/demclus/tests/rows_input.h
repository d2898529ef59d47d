// Test support for the segmentation model (used by the benchmarks too): rows of texts (one column
// per field, an empty text is a missing value) as a table source, the message facility of a test
// with its error file (every raised message lands there), and the settings of a run over a source.
#pragma once

#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unicode/locid.h>
#include <unicode/ucnv.h>

#include "fields/categorical_field.h"
#include "common/message.h"
#include "fields/numeric_field.h"
#include "db/records/tests/table_input.h"
#include "kernels/demclus/segmentation_model.h"
#include "results/clustering_result.h"

namespace demclus_test {

struct Column {
  std::string name;
  VEK_FieldType kind;
};
using Rows = std::vector<std::vector<std::string>>;

//! The cells of rows as a table source: an empty text is a missing value.
inline std::vector<records_test::Cells> cellsOf(const Rows& rows) {
  std::vector<records_test::Cells> cells;
  for (const std::vector<std::string>& row : rows) {
    cells.emplace_back();
    for (const std::string& text : row)
      cells.back().push_back(text.empty() ? std::nullopt : std::optional<std::string>(text));
  }
  return cells;
}

//! The thread's message facility for one test, raising into an error file of its own.
class Messaging {
public:
  Messaging() {
    char pattern[] = "/tmp/vekdemclusXXXXXX";
    dir = mkdtemp(pattern);
    errorFile = dir + "/errors.txt";
    VEKLocale english(new icu::Locale("en", "US"));
    UErrorCode icuStatus = U_ZERO_ERROR;
    UConverter* utf8 = ucnv_open("UTF-8", &icuStatus);
    status = VEKMsg::init(VEK_CALLTYPE_ROUTINE, "proc", VEKCallId(), nullptr, errorFile.c_str(), nullptr, nullptr,
                          utf8, &english);
    ucnv_close(utf8);
  }
  ~Messaging() {
    while (VEKMsg::instanceExists())
      VEKMsg::exit();
    (void)std::system(("rm -rf '" + dir + "'").c_str());
  }
  //! The lines of the messages number raised so far ("E 3181: ..."), in order. Only the start of a
  //! line counts: the header line's thread id and a message's own numbers may hold the same digits.
  std::vector<std::string> lines(long number) const {
    std::ifstream in(errorFile);
    const std::string tag = " " + std::to_string(number) + ":";
    std::vector<std::string> found;
    for (std::string line; std::getline(in, line);)
      if (line.size() > tag.size() && std::isupper(static_cast<unsigned char>(line[0])) &&
          line.compare(1, tag.size(), tag) == 0)
        found.push_back(line);
    return found;
  }
  //! How often message number was raised so far.
  int raised(long number) const { return static_cast<int>(lines(number).size()); }
  std::string dir;
  std::string errorFile;
  short status = 0; //!< of starting the facility
};

//! The names and settings of a run over a source: every column active unless named supplementary.
struct ModelRun {
  ModelRun(const std::vector<Column>& columns, const Rows& rows, std::vector<std::string> supplementary = {})
      : names(namesOf(columns)), input(tableColumns(columns), cellsOf(rows)) {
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

  std::vector<std::string> names;
  records_test::TableInput input;
  VEKArray<char*> activeNames{nullptr, 2};
  VEKArray<char*> suppNames{nullptr, 2};
  VEKArray<char*> statNames{nullptr, 2};
  VEKDClusteringResult result;
  VEKSModelSettings settings;
  std::unique_ptr<VEKSSegmentationModel> model;

private:
  static std::vector<std::string> namesOf(const std::vector<Column>& columns) {
    std::vector<std::string> out;
    for (const Column& c : columns)
      out.push_back(c.name);
    return out;
  }
  std::vector<records_test::Column> tableColumns(const std::vector<Column>& columns) const {
    std::vector<records_test::Column> out;
    for (size_t i = 0; i < columns.size(); ++i)
      out.push_back({names[i].c_str(), columns[i].kind, 20});
    return out;
  }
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
