// Tables no one shapes for the clustering: one row, columns that are all missing or constant,
// numbers at the limits of a double, every record its own value, all-numeric and all-categorical
// data. Each run ends in a model or a clear error, and a model never holds a score or quality that
// is not a number.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "kernels/demclus/tests/rows_input.h"
#include "results/similarity_matrix.h"

using namespace demclus_test;

namespace {

// Every quality and segment similarity of a built model is a number between 0 and 1.
void expectQualitiesInRange(const ModelRun& run) {
  EXPECT_TRUE(run.result.quality >= 0.0 && run.result.quality <= 1.0) << run.result.quality;
  long members = 0;
  for (VEKSSegment* s : run.model->getSegments()) {
    members += s->getRecordCount();
    EXPECT_TRUE(s->getQuality() >= 0.0 && s->getQuality() <= 1.0) << s->getQuality();
  }
  EXPECT_GT(members, 0);
  const VEKSPackedSymMatrix* similarities = run.model->getSegmentSimilarities();
  ASSERT_NE(nullptr, similarities);
  for (int32_t i = 0; i < similarities->getSize(); ++i)
    for (int32_t j = 0; j <= i; ++j) {
      const double s = similarities->getValue(i, j);
      EXPECT_TRUE(s >= 0.0 && s <= 1.0 + 1e-12) << i << "," << j << ": " << s;
    }
}

Rows generated(int n, const std::function<std::vector<std::string>(int)>& row) {
  Rows rows;
  for (int i = 0; i < n; ++i)
    rows.push_back(row(i));
  return rows;
}

std::string number(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

TEST(SegmentationModelTables, UnusualTablesEndInAModelOrAClearError) {
  const std::vector<Column> catNum = {{"C", VEK_FT_CATEGORICAL}, {"X", VEK_FT_NUMERIC}};
  const struct {
    const char* what;
    std::vector<Column> columns;
    Rows rows;
    long maxClusters;
    short rc;        // of the build: 0 or a warning, or the error
    long message;    // raised at least once (0: nothing asked)
    size_t segments; // when built (0: not asked)
  } cases[] = {
      // A field with one record has no second value: none is left to compare.
      {"one row", catNum, {{"a", "1"}}, 0, -2, 3183, 0},
      {"every value missing", catNum, generated(40, [](int) { return std::vector<std::string>{"", ""}; }), 0, -2, 3183,
       0},
      {"a column all missing beside one that varies", catNum,
       generated(40, [](int i) { return std::vector<std::string>{"c" + std::to_string(i % 2), ""}; }), 0, 0, 3182, 2},
      {"a constant column beside one that varies", catNum,
       generated(40, [](int i) { return std::vector<std::string>{"c" + std::to_string(i % 2), "7"}; }), 0, 0, 3182, 2},
      // A key (every value once) varies: all rows but one hold another value than any one value.
      {"a key column", {{"C", VEK_FT_CATEGORICAL}},
       generated(60, [](int i) { return std::vector<std::string>{"c" + std::to_string(i)}; }), 0, 0, 0, 0},
      {"every value twice, at most 3 clusters", {{"C", VEK_FT_CATEGORICAL}},
       generated(60, [](int i) { return std::vector<std::string>{"c" + std::to_string(i / 2)}; }), 3, 0, 0, 3},
      {"every value twice, clusters unbounded", {{"C", VEK_FT_CATEGORICAL}},
       generated(60, [](int i) { return std::vector<std::string>{"c" + std::to_string(i / 2)}; }), 2147483647, 0, 0,
       30},
      {"numbers at the limits of a double", {{"X", VEK_FT_NUMERIC}, {"C", VEK_FT_CATEGORICAL}},
       generated(120,
                 [](int i) {
                   const double v[] = {DBL_MAX, -DBL_MAX, DBL_MIN, -DBL_MIN, 0.0, 1e300, -1e300, 4.9e-324};
                   return std::vector<std::string>{number(v[i % 8] * (1.0 - 1e-3 * (i / 8))),
                                                   "c" + std::to_string(i % 2)};
                 }),
       0, 0, 0, 0},
      {"two far groups of a continuous field", {{"X", VEK_FT_NUMERIC}},
       generated(300, [](int i) { return std::vector<std::string>{number((i % 2 ? 1e12 : -1e12) + i)}; }), 0, 0, 0, 2},
      {"numeric fields only", {{"X", VEK_FT_NUMERIC}, {"D", VEK_FT_NUMERIC}},
       generated(200, [](int i) { return std::vector<std::string>{number(0.37 * i * (i % 3)), std::to_string(i % 4)}; }),
       0, 0, 0, 0},
      {"missing values everywhere but the first row", {{"C", VEK_FT_CATEGORICAL}, {"D", VEK_FT_NUMERIC}},
       generated(50,
                 [](int i) {
                   return std::vector<std::string>{i % 3 == 0 ? "" : "c" + std::to_string(i % 2),
                                                   i % 3 == 1 ? "" : std::to_string(i % 5)};
                 }),
       0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Messaging messaging;
    ModelRun run(c.columns, c.rows);
    run.settings.maxClusters = c.maxClusters;
    const short rc = run.build();
    if (c.rc < 0) {
      EXPECT_EQ(c.rc, rc);
    } else {
      ASSERT_LE(0, rc);
      expectQualitiesInRange(run);
    }
    if (c.message != 0) {
      EXPECT_LE(1, messaging.raised(c.message));
    }
    if (c.segments != 0) {
      EXPECT_EQ(c.segments, run.model->getSegments().size());
    }
  }
}

// A distance unit given as an infinite or no number is no positive unit: the default replaces it
// with warning 3107, and the run keeps numbers in its qualities.
TEST(SegmentationModelTables, UnitsThatAreNoFiniteNumbersAreReplaced) {
  for (double unit : {HUGE_VAL, std::nan(""), -HUGE_VAL}) {
    SCOPED_TRACE(unit);
    Messaging messaging;
    ModelRun run(threeGroupColumns(), threeGroups(40, true));
    VEKArray<double> units(-1.0, 2);
    for (int i = 0; i < 4; ++i)
      units.add(i >= 2 ? unit : -1.0); // X (continuous) and D (discrete)
    run.settings.distanceUnits = &units;
    ASSERT_LE(0, run.build());
    EXPECT_EQ(2, messaging.raised(3107));
    ASSERT_EQ(1, run.model->getContinuousUnits().count);
    ASSERT_EQ(1, run.model->getDiscreteUnits().count);
    EXPECT_TRUE(std::isfinite(run.model->getContinuousUnits().get(0)));
    EXPECT_TRUE(std::isfinite(run.model->getDiscreteUnits().get(0)));
    expectQualitiesInRange(run);
  }
}

// A categorical field of more than 1000 values is only worth a warning naming it and its count.
TEST(SegmentationModelTables, AFieldOfMoreThanAThousandValuesIsUsedWithAWarning) {
  for (int values : {1000, 1001}) {
    Messaging messaging;
    ModelRun run({{"C", VEK_FT_CATEGORICAL}},
                 generated(2 * values, [](int i) { return std::vector<std::string>{"c" + std::to_string(i / 2)}; }));
    VEKArray<int> byUser(0, 2);
    byUser.add(1); // each value twice hardly varies by the 2% rule
    run.settings.activeFieldsSetByUser = &byUser;
    // As the power option that raises the number of values a field keeps would.
    std::unique_ptr<VEKArray<VEKField*>> fields(run.input.getAllFields());
    fields->get(0)->setMaxNbOfDiscreteValues(5000);
    ASSERT_LE(0, run.build()) << values;
    const std::vector<std::string> warnings = messaging.lines(3146);
    ASSERT_EQ(values > 1000 ? 1u : 0u, warnings.size()) << values;
    if (!warnings.empty()) {
      EXPECT_NE(std::string::npos, warnings[0].find("The field C has 1001 values")) << warnings[0];
    }
    EXPECT_EQ(10u, run.model->getSegments().size());
    expectQualitiesInRange(run);
  }
}

} // namespace
