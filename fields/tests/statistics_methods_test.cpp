// The statistics part of a record-source filter, driven as a filter drives it (startPass at open,
// updatePass per record, endPass at rewind and close) over small record tables: the two passes, a
// kind-4 field turning continuous mid-pass, kept statistics, disabled gathering, the availability
// and finality answers, moving fields between the arrays, ownership and the transport hand-over.
#include "fields/statistics_methods.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unicode/locid.h>

#include "common/buffer.h"
#include "fields/categorical_field.h"
#include "common/message.h"
#include "fields/numeric_field.h"
#include "common/statistics_exchange.h"

namespace {

// The protected state made readable, as the filter that embeds the statistics part sees it.
class TestStatistics : public VEKStatisticsMethods {
public:
  // The copy operations are defaulted so that copying a TestStatistics runs the copying of
  // VEKStatisticsMethods itself, which the ownership tests below rely on.
  TestStatistics() = default;
  TestStatistics(const TestStatistics&) = default;
  TestStatistics& operator=(const TestStatistics&) = default;
  ~TestStatistics() = default;

  int enabled() const { return ivEnabled; }
  int isFinal() const { return ivFinal; }
  // Lets a test begin in the final state, so that a move or an addition which must clear it shows
  // up as a change from 1 to 0.
  void setFinal(int f) { ivFinal = f; }
  long passes() const { return ivPasses; }
  int fieldsSet() const { return ivFieldsSet; }
  long continuousCount() const { return ivContinuousCount; }
  long discreteCount() const { return ivDiscreteCount; }
  // Reads the item pointer directly with no range check here, so i must lie below
  // continuousCount(); discreteAt() has the same precondition with discreteCount().
  VEKNumericField* continuousAt(long i) const { return ivContinuousItems[i]; }
  VEKField* discreteAt(long i) const { return ivDiscreteItems[i]; }
  const VEKArray<VEKNumericField*>* continuousArray() const { return ivContinuousFields; }
  const VEKArray<VEKField*>* discreteArray() const { return ivDiscreteFields; }
};

using Continuous = VEKArray<VEKNumericField*>;
using Discrete = VEKArray<VEKField*>;

// Makes a heap array that setFields() takes over; the fields in it stay with the test. An empty
// list gives an array without items, which is a different input from a null array, and both are
// tested.
Continuous* continuousOf(std::initializer_list<VEKNumericField*> fields) {
  auto* a = new Continuous(nullptr, 2);
  for (VEKNumericField* f : fields)
    a->add(f);
  return a;
}

Discrete* discreteOf(std::initializer_list<VEKField*> fields) {
  auto* a = new Discrete(nullptr, 2);
  for (VEKField* f : fields)
    a->add(f);
  return a;
}

// A numeric field named name of kind t with the histogram settings of the parameter text.
std::unique_ptr<VEKNumericField> numeric(const char* name, const std::string& settings,
                                         VEK_FieldType t = VEK_FT_CONTINUOUS) {
  // The auxiliary buffer is static state, so it is emptied before each parse and once more in
  // TearDown(), and nothing is carried from one field or test to the next.
  VEKBuffer::clearAuxBuffer();
  std::istringstream in(settings + "\n");
  short rc = 0;
  // The constructor reports a bad setting through rc. The check is an EXPECT because an ASSERT
  // cannot be used in a function that returns a value, so the field is handed back even after a
  // failure.
  auto field = std::make_unique<VEKNumericField>(rc, in, name, t, new VEKFieldDescr(10));
  EXPECT_EQ(0, rc) << settings;
  return field;
}

// A missing value marks the field invalid instead of setting a number. Such a record still counts
// in the total frequency but not in the valid count: the four rows of TwoPassTest give 4 and 3.
void put(VEKNumericField& f, std::optional<double> v) {
  if (v)
    f.setValue(*v);
  else
    f.setValidity(0);
}

// One pass of a filter over rows: each row is loaded into the fields and counted, then the pass ends.
template <class Row>
void runPass(VEKStatisticsMethods& s, const std::vector<Row>& rows,
             const std::function<void(const Row&)>& load) {
  // There is no startPass() here because it sets the pass count back to 0; callers start once and
  // then call this once per pass. The row type has to be named at the call when load is a lambda,
  // since it cannot be deduced through std::function.
  for (const Row& row : rows) {
    load(row);
    s.updatePass();
  }
  s.endPass();
}

class StatisticsMethodsTest : public ::testing::Test {
protected:
  void SetUp() override {
    VEKLocale english(new icu::Locale("en", "US"));
    // The message instance is created before a derived fixture builds its fields, which is why
    // each derived SetUp() calls this one first.
    VEKMsg::init(VEK_CALLTYPE_ROUTINE, "proc", VEKCallId(), nullptr, "NONE", nullptr, nullptr,
                 nullptr, &english);
    VEKMsg::resetMessage();
  }
  void TearDown() override {
    VEKBuffer::clearAuxBuffer();
    // Leaves instances until none exists, so one that a test opened on top of the instance from
    // SetUp() does not reach the next test.
    while (VEKMsg::instanceExists())
      VEKMsg::exit();
  }
};

// ---- the two passes -----------------------------------------------------------------------------

// X: 4 buckets between mean -1 and +1 standard deviations, unknown until the first pass is done;
// A: 2 absolute buckets on [0, 10), known from the start; C: categorical.
class TwoPassTest : public StatisticsMethodsTest {
protected:
  struct Row {
    std::optional<double> x;
    std::optional<double> a;
    const char* c;
  };

  void SetUp() override {
    StatisticsMethodsTest::SetUp();
    x = numeric("X", " nb-buckets 4 lowest-highest-limits -1 1 width-unit stand-dev");
    a = numeric("A", " nb-buckets 2 lowest-highest-limits 0 10");
    c = std::make_unique<VEKCategoricalField>("C", 5, VEK_FT_CATEGORICAL);
    // X and A go into the continuous array and C into the discrete one. The arrays now belong to
    // s, while the fields remain owned by the fixture.
    s.setFields(continuousOf({x.get(), a.get()}), discreteOf({c.get()}));
  }

  void pass() {
    runPass<Row>(s, rows, [this](const Row& r) {
      put(*x, r.x);
      put(*a, r.a);
      c->setValue(r.c);
    });
  }

  // Mean 5 and variance 4 over the valid values of X, so its buckets become [3, 4) ... [6, 7).
  const std::vector<Row> rows = {
      {3, 1, "u"}, {5, 6, "v"}, {7, 9, "u"}, {std::nullopt, std::nullopt, "w"}};
  // The fields are declared before s, so s is destroyed first and its arrays do not outlive the
  // fields they point to.
  std::unique_ptr<VEKNumericField> x, a;
  std::unique_ptr<VEKCategoricalField> c;
  TestStatistics s;
};

TEST_F(TwoPassTest, FirstPassCountsSecondFillsTheHistogramWhoseGeometryWasUnknown) {
  // startPass() gives the fields their statistics objects. X has one from here on, but its bucket
  // limits depend on a mean and a deviation that do not exist yet, so availability is still 0.
  s.startPass();
  ASSERT_NE(nullptr, x->getContStatistics());
  EXPECT_EQ(0, s.statisticsAvailable()) << "X has no histogram before its first pass";

  pass();
  // This reference is used again after the second pass, so it depends on that pass continuing with
  // the same statistics object instead of making a new one.
  const VEKContinuousStatistics& xs = *x->getContStatistics();
  EXPECT_EQ(1, s.passes());
  EXPECT_EQ(0, s.isFinal());
  EXPECT_EQ(4, xs.getTotalFrequency());
  EXPECT_EQ(3, xs.getValidCount());
  EXPECT_DOUBLE_EQ(3, xs.getMinimum());
  EXPECT_DOUBLE_EQ(7, xs.getMaximum());
  EXPECT_DOUBLE_EQ(5, xs.getMean());
  // The valid values 3, 5 and 7 have squared deviations 4, 0 and 4 from the mean 5; divided by 3 -
  // 1 that gives the variance 4 and the deviation 2.
  EXPECT_DOUBLE_EQ(4, xs.getVariance());
  EXPECT_EQ(1, xs.isBasicComplete());
  EXPECT_EQ(0, xs.isHistogramComplete());
  const VEKContinuousStatistics& as = *a->getContStatistics();
  EXPECT_EQ(1, as.isHistogramComplete()) << "known geometry: filled during the first pass";
  // A has buckets of width 5, so 1 falls in [0, 5), and 6 and 9 fall in [5, 10). Inner buckets are
  // numbered from 1; index 0 is the outer bucket below them.
  EXPECT_EQ(1, as.getFrequency(1));
  EXPECT_EQ(2, as.getFrequency(2));
  const VEKDiscreteStatistics& cs = *c->getDiscrStatistics();
  EXPECT_EQ(1, cs.isComplete());
  EXPECT_EQ(4, cs.getTotalFrequency());
  // Discrete values are numbered from 0 in the order they were met, so index 0 is "u", seen in the
  // first and third rows.
  EXPECT_EQ(2, cs.getFrequency(0));
  EXPECT_EQ(1, s.statisticsAvailable());
  // statisticsFinal() and ivFinal answer different questions: after one pass the former is already
  // 1 while the latter stays 0, because X still needs its histogram pass.
  EXPECT_EQ(1, s.statisticsFinal());

  pass();
  EXPECT_EQ(2, s.passes());
  EXPECT_EQ(1, s.isFinal());
  EXPECT_EQ(1, xs.isHistogramComplete());
  EXPECT_EQ(4, xs.getNumberOfBuckets());
  EXPECT_DOUBLE_EQ(3, xs.getLowerLimit());
  EXPECT_DOUBLE_EQ(7, xs.getUpperLimit());
  // With limits 3 and 7 and width 1, the value 3 goes to bucket 1 and 5 to bucket 3. The value 7
  // equals the upper limit, which is exclusive, so it goes to the outer bucket at index 5.
  const std::vector<long> expected = {0, 1, 0, 1, 0, 1};
  for (long i = 0; i < 6; ++i)
    EXPECT_EQ(expected[i], xs.getFrequency(i)) << "bucket index " << i;
  // The second pass fills the buckets without counting the records again; otherwise the total
  // would be 8.
  EXPECT_EQ(4, xs.getTotalFrequency());
  EXPECT_EQ(2, as.getFrequency(2)) << "a complete histogram takes no second pass";
}

TEST_F(TwoPassTest, PassesAfterTheFinalOneChangeNothing) {
  s.startPass();
  pass();
  pass();
  ASSERT_EQ(1, s.isFinal());
  // A third pass over the same rows must be ignored by both updatePass() and endPass(): the pass
  // count stays 2, bucket 1 still holds one value and the categorical total stays 4.
  pass();
  EXPECT_EQ(2, s.passes());
  EXPECT_EQ(1, x->getContStatistics()->getFrequency(1));
  EXPECT_EQ(4, c->getDiscrStatistics()->getTotalFrequency());
}

TEST_F(TwoPassTest, OpeningAgainStartsOverUnlessStatisticsAreKept) {
  struct Case {
    int keep;
    long total;
  };
  // One pass counts 4 records. Opening again without keeping drops them, so the next pass ends at
  // 4; with keeping it adds to them and ends at 8.
  for (const Case& k : {Case{0, 4}, Case{1, 8}}) {
    // Keeping is switched off before the first startPass() so that each case begins from nothing,
    // whatever the case before it left in the shared fields.
    s.setKeepStatistics(0);
    s.startPass();
    pass();
    s.setKeepStatistics(k.keep);
    s.startPass();
    // The pass count and the final flag start over in both cases; keeping concerns the gathered
    // statistics and not the progress through the passes.
    EXPECT_EQ(0, s.passes()) << "keep " << k.keep;
    EXPECT_EQ(0, s.isFinal()) << "keep " << k.keep;
    pass();
    EXPECT_EQ(k.total, x->getContStatistics()->getTotalFrequency()) << "keep " << k.keep;
    EXPECT_EQ(k.total, c->getDiscrStatistics()->getTotalFrequency()) << "keep " << k.keep;
  }
}

// A geometry change on the last record of the second pass discards that histogram: a third pass
// is needed, and the other field is still completed in the second.
TEST_F(TwoPassTest, DiscardedHistogramAsksForAThirdPass) {
  auto y = numeric("Y", " nb-buckets 4 lowest-highest-limits -1 1 width-unit stand-dev");
  // This replaces the arrays from SetUp(). C is no longer driven, and the new pair gets the same
  // values from load, so the two fields differ only in the bucket change made below.
  s.setFields(continuousOf({x.get(), y.get()}), nullptr);
  auto load = [&](const Row& r) {
    put(*x, r.x);
    put(*y, r.x);
  };
  s.startPass();
  runPass<Row>(s, rows, load);
  // The second pass is written out instead of using runPass() because the bucket change has to
  // fall between the last updatePass() and endPass().
  for (const Row& r : rows) {
    load(r);
    s.updatePass();
  }
  x->getContStatistics()->updateNumberOfHistoBuckets(2);
  s.endPass();
  EXPECT_EQ(0, s.isFinal());
  EXPECT_EQ(1, y->getContStatistics()->isHistogramComplete());

  runPass<Row>(s, rows, load);
  EXPECT_EQ(3, s.passes());
  EXPECT_EQ(1, s.isFinal());
  // The rebuilt histogram holds the three valid values once: nothing from the discarded second
  // pass is left in it, and the invalid row is not in a bucket.
  EXPECT_EQ(3, x->getContStatistics()->getSumOfFrequencies(1));
}

// ---- a discrete field turning continuous --------------------------------------------------------

class KindFourTest : public StatisticsMethodsTest {
protected:
  struct Row {
    double n;
    const char* c;
  };

  void SetUp() override {
    StatisticsMethodsTest::SetUp();
    // N has the undecided numeric kind. Its values settle it: it ends as discrete numeric when
    // they stay within its limit, or as continuous when there are too many different ones.
    n = std::make_unique<VEKNumericField>("N", 10, VEK_FT_NUMERIC);
    c = std::make_unique<VEKCategoricalField>("C", 5, VEK_FT_CATEGORICAL);
    a = numeric("A", " nb-buckets 2 lowest-highest-limits 0 10");
  }

  void pass(const std::vector<Row>& rows) {
    runPass<Row>(s, rows, [this](const Row& r) {
      n->setValue(r.n);
      a->setValue(r.n);
      c->setValue(r.c);
    });
  }

  std::unique_ptr<VEKNumericField> n, a;
  std::unique_ptr<VEKCategoricalField> c;
  TestStatistics s;
};

TEST_F(KindFourTest, TooManyValuesMoveTheFieldToTheContinuousArray) {
  // With a limit of 3, the five different values read below push N over it in the middle of the
  // pass, while records are still to come.
  n->setMaxNbOfDiscreteValues(3);
  s.setFields(continuousOf({a.get()}), discreteOf({n.get(), c.get()}));
  s.startPass();
  EXPECT_EQ(0, s.statisticsAvailable()) << "N is not settled yet";
  pass({{1, "u"}, {2, "v"}, {3, "u"}, {4, "v"}, {5, "u"}});

  ASSERT_EQ(2, s.continuousCount());
  // N is appended behind A, which keeps index 0, and C moves up into the place that N left in the
  // discrete array.
  EXPECT_EQ(n.get(), s.continuousAt(1));
  ASSERT_EQ(1, s.discreteCount());
  EXPECT_EQ(c.get(), s.discreteAt(0));
  EXPECT_EQ(VEK_FT_CONTINUOUS, n->getFieldType());
  const VEKContinuousStatistics& ns = *n->getContStatistics();
  // The values collected while N was discrete have to be carried over to its continuous
  // statistics: 1 + 2 + 3 + 4 + 5 gives the sum 15 over 5 records. Counting the turning record in
  // both forms would give 6.
  EXPECT_EQ(5, ns.getTotalFrequency()) << "the record that turned it is counted once";
  EXPECT_DOUBLE_EQ(1, ns.getMinimum());
  EXPECT_DOUBLE_EQ(5, ns.getMaximum());
  EXPECT_DOUBLE_EQ(15, ns.getSumOfValues());
  EXPECT_EQ(1, ns.isBasicComplete());
  // C slides into N's place while updatePass() is walking the discrete array. A walk that simply
  // stepped on would miss C for that record and end with 4 instead of 5.
  EXPECT_EQ(5, c->getDiscrStatistics()->getTotalFrequency()) << "the field after N is not skipped";
  EXPECT_EQ(0, s.isFinal());
  EXPECT_EQ(1, s.statisticsAvailable());

  // The field that turned needs a second pass for its histogram, just like one that was continuous
  // from the start.
  pass({{1, "u"}, {2, "v"}, {3, "u"}, {4, "v"}, {5, "u"}});
  EXPECT_EQ(1, s.isFinal());
  EXPECT_EQ(1, ns.isHistogramComplete());
}

TEST_F(KindFourTest, FieldThatStaysDiscreteEndsAfterOnePass) {
  s.setFields(nullptr, discreteOf({n.get(), c.get()}));
  s.startPass();
  pass({{1, "u"}, {2, "v"}, {1, "u"}});
  // Two different values stay within the limit, so the end of the pass settles N as discrete
  // numeric. No histogram is pending, which makes the first pass the final one.
  EXPECT_EQ(1, s.isFinal());
  EXPECT_EQ(VEK_FT_DISCRETE_NUMERIC, n->getFieldType());
  EXPECT_EQ(2, n->getDiscrStatistics()->getFrequency(0));
  // A null continuous array stays null when no field has to move into it.
  EXPECT_EQ(nullptr, s.continuousArray());
}

// The same values in every row order give one histogram. A kind-4 field lays its buckets out from
// the values read before it turns continuous; sorted rows would leave every later value to an outer
// bucket. The histogram pass lays them out from all values, and values far beyond the bulk end in
// the outer buckets instead of squeezing the bulk into one bucket (a pass more).
TEST_F(StatisticsMethodsTest, KindFourHistogramDoesNotDependOnTheRowOrder) {
  struct Histogram {
    double lower, upper;
    long buckets;
    std::vector<long> frequencies;
    // The limits are compared exactly and not within a tolerance: the layout must come out as the
    // same numbers in each row order, so a result that depends on the order of summation fails
    // here.
    bool operator==(const Histogram& o) const {
      return lower == o.lower && upper == o.upper && buckets == o.buckets && frequencies == o.frequencies;
    }
  };
  auto histogramOf = [](const std::vector<double>& values) {
    VEKNumericField field("N", 10, VEK_FT_NUMERIC);
    // The 200 different bulk values exceed this limit of 10, so the field turns continuous during
    // the first pass in each of the orders tried.
    field.setMaxNbOfDiscreteValues(10);
    TestStatistics s;
    s.setFields(nullptr, discreteOf({&field}));
    s.startPass();
    // The cap of 6 keeps a layout that never settles from looping for ever; the check of isFinal()
    // after the loop then reports it.
    for (int pass = 0; pass < 6 && !s.isFinal(); ++pass)
      runPass<double>(s, values, [&field](const double& v) { field.setValue(v); });
    EXPECT_EQ(1, s.isFinal());
    const VEKContinuousStatistics* c = field.getContStatistics();
    EXPECT_NE(nullptr, c);
    Histogram h{c->getLowerLimit(), c->getUpperLimit(), c->getNumberOfBuckets(), {}};
    // Runs from 0 to buckets + 1 so that both outer buckets are recorded. The numbers are copied
    // out because the statistics belong to the field, which is gone when the lambda returns.
    for (long i = 0; i <= h.buckets + 1; ++i)
      h.frequencies.push_back(c->getFrequency(i));
    return h;
  };
  std::vector<double> bulk;
  for (int i = 0; i < 200; ++i)
    bulk.push_back(i);
  const struct {
    const char* what;
    std::vector<double> far; // below the bulk first, then above it
    long farBelow;
  } cases[] = {
      {"no far values", {}, 0},
      {"two far values on each side", {-1e200, -1e200, 1e200, 1e200}, 2},
      {"values at the ends of the double range", {-DBL_MAX, -DBL_MAX, DBL_MAX, DBL_MAX}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<double> ascending = bulk;
    // farBelow splits the far values: those before it go in front of the bulk and the rest behind
    // it, which keeps the rows sorted. With -1e200 twice and 1e200 twice, the split is after the
    // second.
    ascending.insert(ascending.begin(), c.far.begin(), c.far.begin() + c.farBelow);
    ascending.insert(ascending.end(), c.far.begin() + c.farBelow, c.far.end());
    std::vector<double> descending(ascending.rbegin(), ascending.rend());
    std::vector<double> shuffled = ascending;
    // The generator has a fixed seed, so repeated runs with the same library shuffle the rows in
    // the same way and a failure can be reproduced.
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    std::vector<double> farFirst = c.far;
    farFirst.insert(farFirst.end(), bulk.begin(), bulk.end());
    std::vector<double> farLast = bulk;
    farLast.insert(farLast.end(), c.far.begin(), c.far.end());

    const Histogram h = histogramOf(ascending);
    // The bulk is 0 to 199, so the limits must enclose it without being wider than 400. Stretching
    // them to ±1e200 would enclose it as well but put the bulk into one or two buckets.
    EXPECT_LE(h.lower, 0.0);
    EXPECT_GT(h.upper, 199.0);
    EXPECT_LE(h.upper - h.lower, 400.0) << "the bulk spreads over the buckets";
    // The first and last recorded frequencies are the outer buckets, which must hold exactly the
    // far values of their side and none of the bulk.
    EXPECT_EQ(c.farBelow, h.frequencies.front());
    EXPECT_EQ(static_cast<long>(c.far.size()) - c.farBelow, h.frequencies.back());
    for (const auto* order : {&descending, &shuffled, &farFirst, &farLast})
      EXPECT_TRUE(histogramOf(*order) == h);
  }
}

// Nice-stand-dev buckets over values with a few far ones are laid over the bulk by the histogram pass
// itself when the bulk spreads (its variance then sets the field's spread), and left alone when the
// bulk is one value, which no layout spreads: two passes either way.
TEST_F(StatisticsMethodsTest, NarrowsOnlyABulkThatSpreads) {
  std::vector<double> spread, single;
  for (int i = 0; i < 200; ++i) {
    spread.push_back(i);
    single.push_back(5.0);
  }
  const struct {
    const char* what;
    std::vector<double> bulk;
    bool narrowed;
    // For the values 0 to 199 the squared distances from 99.5 add up to 666650, and divided by 199
    // that is 3350.
    double bulkVariance; // of the bulk alone: sum of (i - 99.5)^2 / 199
  } cases[] = {{"a spread bulk", spread, true, 3350.0}, {"a bulk of one value", single, false, 0.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto field = numeric("N", " nb-buckets 10 lowest-highest-limits -3 3 width-unit nice-stand-dev");
    // Far values stand at both ends of the rows, so they are met before the bulk as well as after
    // it.
    std::vector<double> values = {-1e200, 1e200};
    values.insert(values.end(), c.bulk.begin(), c.bulk.end());
    values.insert(values.end(), {-1e200, 1e200});
    TestStatistics s;
    s.setFields(continuousOf({field.get()}), nullptr);
    s.startPass();
    int passes = 0;
    for (; passes < 6 && !s.isFinal(); ++passes)
      runPass<double>(s, values, [&field](const double& v) { field->setValue(v); });
    const VEKContinuousStatistics& h = *field->getContStatistics();
    EXPECT_EQ(2, passes);
    // The largest frequency is taken over the outer buckets too, so a bulk that was pushed out of
    // the layout as a whole also shows up as one full bucket.
    long largest = 0;
    for (long i = 0; i <= h.getNumberOfBuckets() + 1; ++i)
      largest = std::max(largest, h.getFrequency(i));
    if (c.narrowed) {
      EXPECT_EQ(2, h.getFrequency(0));
      EXPECT_EQ(2, h.getFrequency(h.getNumberOfBuckets() + 1));
      EXPECT_LT(largest, 100) << "the bulk spreads over the buckets";
      EXPECT_NEAR(c.bulkVariance, h.getBulkVariance(), 1e-9 * c.bulkVariance);
    } else {
      // The 200 equal values share one bucket whatever the layout. No bulk was set apart, so the
      // bulk variance falls back to the variance of all values, and the two are compared exactly
      // as the same number.
      EXPECT_EQ(200, largest);
      EXPECT_EQ(h.getVariance(), h.getBulkVariance());
    }
  }
}

// Far values in a chain, each far beyond the next, however many decades it spans: the histogram pass
// lays the buckets over the bulk at once, the far values go to the outer buckets, and the bulk's
// own deviation is the field's spread. A bulk that shares its binary magnitudes with a value far
// from it (a spread of 100 near 1e9 beside 6e8) takes one pass more, never more than that.
TEST_F(StatisticsMethodsTest, LaysTheBucketsOverTheBulkWhateverTheChainOfFarValues) {
  // Makes three bands of values: i % 3 picks the start 0, 400 or 800, and the integer quotient i /
  // 3 spreads the values over a width of 200. With n = 3000 the quotient runs to 999 and is
  // divided by 999, so the last value is 1000. n / 3 must be above 1, or the division is by zero.
  auto groups = [](int n) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i)
      v.push_back(400.0 * (i % 3) + 200.0 * (i / 3) / (n / 3 - 1));
    return v;
  };
  // Makes a geometric row starting at first: chain(3, 8000, 8) gives 8000, 64000 and 512000, which
  // is 1000 * 8^k for k from 1 to 3.
  auto chain = [](int count, double first, double factor) {
    std::vector<double> v;
    for (int k = 1; k <= count; ++k)
      v.push_back(first * std::pow(factor, k - 1));
    return v;
  };
  std::vector<double> nearOffset;
  // These values run from 1e9 to 1e9 + 99.9, so their spread is tiny beside their size and beside
  // the distance to 6e8.
  for (int i = 0; i < 1000; ++i)
    nearOffset.push_back(1e9 + 0.1 * i);
  const struct {
    const char* what;
    std::vector<double> bulk, far;
    int passes;
  } cases[] = {
      {"66 values 10^(4.5 j) up to 1e297", groups(5000), chain(66, std::pow(10.0, 4.5), std::pow(10.0, 4.5)), 2},
      {"300 values 1000 * 8^n", groups(30000), chain(300, 8000.0, 8.0), 2},
      {"1 % of the rows 1000 * 8^n", groups(5000), chain(50, 8000.0, 8.0), 2},
      {"12 values over 60 decades beside 20000", groups(20000), chain(12, 1e8, 1e5), 2},
      {"far values below and above", groups(3000), {-1e300, -1e100, -1e10, 1e10, 1e100, 1e300}, 2},
      {"a bulk near 1e9, 6e8 and +-1e200", nearOffset, {6e8, 6e8, -1e200, 1e200}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto field = numeric("N", " nb-buckets 10 lowest-highest-limits -3 3 width-unit nice-stand-dev");
    // The far values come first, so the statistics are dominated by them before any value of the
    // bulk is read.
    std::vector<double> values = c.far;
    values.insert(values.end(), c.bulk.begin(), c.bulk.end());
    TestStatistics s;
    s.setFields(continuousOf({field.get()}), nullptr);
    s.startPass();
    int passes = 0;
    // The cap of 8 lies above the largest expected count of 3, so a layout that keeps being redone
    // ends as a wrong pass count and not as an endless loop.
    for (; passes < 8 && !s.isFinal(); ++passes)
      runPass<double>(s, values, [&field](const double& v) { field->setValue(v); });
    EXPECT_EQ(c.passes, passes);
    const VEKContinuousStatistics& h = *field->getContStatistics();
    const double low = *std::min_element(c.bulk.begin(), c.bulk.end());
    const double high = *std::max_element(c.bulk.begin(), c.bulk.end());
    // Indexes 0 and buckets + 1 are the outer buckets and 1 to buckets the inner ones; they are
    // summed apart so that the bulk and the far values can be checked separately.
    long inner = 0, largest = 0, outer = h.getFrequency(0) + h.getFrequency(h.getNumberOfBuckets() + 1);
    for (long i = 1; i <= h.getNumberOfBuckets(); ++i) {
      inner += h.getFrequency(i);
      largest = std::max(largest, h.getFrequency(i));
    }
    // Every bulk value lies within the buckets but the largest, which may be their upper limit.
    EXPECT_GE(inner, static_cast<long>(c.bulk.size()) - 1);
    // Inner and outer counts together must give the number of rows, so no value is lost or counted
    // twice when the buckets are laid out again.
    EXPECT_EQ(static_cast<long>(c.bulk.size() + c.far.size()) - inner, outer);
    EXPECT_LE(h.getLowerLimit(), low);
    EXPECT_GE(h.getUpperLimit(), high);
    // The limits may reach beyond the bulk, but to no more than four times its range: a bulk from
    // 0 to 1000 allows a width of 4000. Limits pulled out by the far values would fail here.
    EXPECT_LE(h.getUpperLimit() - h.getLowerLimit(), 4 * (high - low));
    EXPECT_LT(largest, static_cast<long>(c.bulk.size()) / 2) << "the bulk spreads over the buckets";
    // The bulk's own deviation (the mean square around its mean, computed here directly).
    double mean = 0, squares = 0;
    for (double v : c.bulk)
      mean += v / static_cast<double>(c.bulk.size());
    for (double v : c.bulk)
      squares += (v - mean) * (v - mean);
    // Divides by the count less one, the same definition that makes the variance of 3, 5 and 7
    // equal to 4 in the two-pass test.
    const double sd = std::sqrt(squares / static_cast<double>(c.bulk.size() - 1));
    EXPECT_NEAR(sd, h.getBulkStandardDeviation(), 1e-6 * sd);
  }
}

// ---- disabled gathering -------------------------------------------------------------------------

TEST_F(StatisticsMethodsTest, NoFieldsDisableGathering) {
  struct Case {
    const char* name;
    bool emptyArrays;
  };
  // Null arrays and arrays without items must behave alike, although they take different paths
  // through setFields() and the counts.
  for (const Case& k : {Case{"no arrays", false}, Case{"empty arrays", true}}) {
    TestStatistics s;
    if (k.emptyArrays)
      s.setFields(continuousOf({}), discreteOf({}));
    s.startPass();
    // With nothing to gather, startPass() switches gathering off, and the update and end calls
    // that follow must then do nothing, so neither the pass count nor the final flag moves.
    EXPECT_EQ(0, s.enabled()) << k.name;
    s.updatePass();
    s.endPass();
    EXPECT_EQ(0, s.passes()) << k.name;
    EXPECT_EQ(0, s.isFinal()) << k.name;
    // The answers to the outside are still 1: with no field to wait for, nothing is missing, even
    // though ivFinal itself stays 0.
    EXPECT_EQ(1, s.statisticsAvailable()) << k.name;
    EXPECT_EQ(1, s.statisticsFinal()) << k.name;
  }
}

// ---- availability and finality before a pass ----------------------------------------------------

TEST_F(StatisticsMethodsTest, StatisticsAvailableBeforeAnyPass) {
  auto absolute = numeric("A", " nb-buckets 2 lowest-highest-limits 0 10");
  auto relative = numeric("R", " nb-buckets 4 lowest-highest-limits -1 1 width-unit stand-dev");
  auto undecided = std::make_unique<VEKNumericField>("N", 10, VEK_FT_NUMERIC);
  auto settled = std::make_unique<VEKNumericField>("D", 10, VEK_FT_DISCRETE_NUMERIC);
  // Initializing the statistics makes the histogram of A usable at once because its limits are
  // absolute; that of R still waits for a mean and a deviation.
  auto categorical = std::make_unique<VEKCategoricalField>("C", 5, VEK_FT_CATEGORICAL);
  absolute->initContStatistics();
  relative->initContStatistics();
  // B has the same settings as A but gets no statistics, so its case differs from the
  // active-histogram case in that one point.
  auto bare = numeric("B", " nb-buckets 2 lowest-highest-limits 0 10");
  struct Case {
    const char* name;
    std::vector<VEKNumericField*> continuous; // empty: no continuous array
    std::vector<VEKField*> discrete;
    int expected;
  };
  const std::vector<Case> cases = {
      {"discrete only", {}, {categorical.get(), settled.get()}, 1},
      {"undecided discrete field", {absolute.get()}, {undecided.get()}, 0},
      {"active histogram", {absolute.get()}, {categorical.get()}, 1},
      {"histogram waiting for the data", {absolute.get(), relative.get()}, {}, 0},
      {"continuous field without statistics", {bare.get()}, {}, 0},
  };
  for (const Case& k : cases) {
    TestStatistics s;
    Continuous* continuous = nullptr;
    // An empty list in the table stands for a null continuous array, whereas the discrete array is
    // passed even when it has no items, so both forms of "no fields" are asked about.
    if (!k.continuous.empty()) {
      continuous = continuousOf({});
      for (VEKNumericField* f : k.continuous)
        continuous->add(f);
    }
    Discrete* discrete = discreteOf({});
    for (VEKField* f : k.discrete)
      discrete->add(f);
    s.setFields(continuous, discrete);
    // The question is put without startPass(), which would create the missing statistics of B and
    // change the answer.
    EXPECT_EQ(k.expected, s.statisticsAvailable()) << k.name;
  }
}

TEST_F(StatisticsMethodsTest, StatisticsFinalDependsOnTheOuterBucketsShare) {
  // Stored statistics with 4 buckets; the outer two indexes hold `outside` of 50 values.
  auto stored = [](VEKNumericField& f, long outside) {
    // Six entries are the 4 inner buckets and the two outer ones. For outside = 10 they are 5, 10,
    // 10, 10, 10, 5, so 10 of 50 values, or 20 %, lie outside.
    VEKArray<long> freqs(0L, 6);
    const long inner = (50 - outside) / 4;
    for (long v : {outside / 2, inner, inner, inner, inner, outside - outside / 2})
      freqs.add(v);
    ASSERT_EQ(0, f.setStatistics(0, 10, 250, nullptr, 1500, nullptr, 0, 8, nullptr, &freqs, 50,
                                 50, 1));
  };
  struct Case {
    const char* name;
    const char* settings;
    long outside; // -1: no statistics
    bool afterPass;
    int expected;
  };
  const std::vector<Case> cases = {
      {"absolute unit", " nb-buckets 4 lowest-highest-limits 0 8", 10, false, 1},
      {"relative unit without statistics",
       " nb-buckets 4 lowest-highest-limits -1 1 width-unit stand-dev", -1, false, 0},
      {"relative unit, 20% outside", " nb-buckets 4 lowest-highest-limits -1 1 width-unit stand-dev",
       10, false, 0},
      {"relative unit, nothing outside",
       " nb-buckets 4 lowest-highest-limits -1 1 width-unit stand-dev", 0, false, 1},
      {"after a pass", " nb-buckets 4 lowest-highest-limits -1 1 width-unit stand-dev", 10, true, 1},
  };
  for (const Case& k : cases) {
    auto f = numeric("F", k.settings);
    if (k.outside >= 0)
      stored(*f, k.outside);
    TestStatistics s;
    s.setFields(continuousOf({f.get()}), nullptr);
    if (k.afterPass) {
      // Keeping has to be set before startPass(), which would otherwise start the stored
      // statistics over. One pass without records is enough to turn the answer: the same 10
      // outside values gave 0 without it.
      s.setKeepStatistics(1);
      s.startPass();
      s.endPass();
    }
    EXPECT_EQ(k.expected, s.statisticsFinal()) << k.name;
  }
  TestStatistics none;
  EXPECT_EQ(1, none.statisticsFinal()) << "no continuous array";
}

// ---- moving fields between the arrays -----------------------------------------------------------

TEST_F(StatisticsMethodsTest, MoveContinuousFieldsTakesTheKindOneFields) {
  struct Case {
    const char* name;
    int withStatistics;
    int histogramComplete;
    int finalAfter;
  };
  const std::vector<Case> cases = {
      {"histogram pending", 1, 0, 0},
      {"histogram complete", 1, 1, 1},
      {"no statistics", 0, 0, 1},
  };
  for (const Case& k : cases) {
    auto c = std::make_unique<VEKCategoricalField>("C", 5, VEK_FT_CATEGORICAL);
    auto d = std::make_unique<VEKNumericField>("D", 10, VEK_FT_DISCRETE_NUMERIC);
    auto k1 = numeric("K", " nb-buckets 2 lowest-highest-limits 0 10");
    // Three states of the continuous field are made here: no statistics, statistics with an open
    // histogram, and statistics with a completed one. Only the open histogram may take the final
    // flag away.
    if (k.withStatistics) {
      k1->initContStatistics();
      k1->setValue(1);
      k1->updateContStatistics();
      if (k.histogramComplete)
        k1->completeContStatistics();
    }
    TestStatistics s;
    // K stands between C and D, so the move has to close a gap in the middle of the discrete array
    // and keep the order of the other two.
    s.setFields(nullptr, discreteOf({c.get(), k1.get(), d.get()}));
    // The flag starts at 1 so that the move has something to clear when K brings in an unfinished
    // histogram.
    s.setFinal(1);
    EXPECT_EQ(3, s.moveContinuousFields()) << k.name;
    ASSERT_EQ(1, s.continuousCount()) << k.name;
    EXPECT_EQ(k1.get(), s.continuousAt(0)) << k.name;
    ASSERT_EQ(2, s.discreteCount()) << k.name;
    EXPECT_EQ(c.get(), s.discreteAt(0)) << k.name;
    EXPECT_EQ(d.get(), s.discreteAt(1)) << k.name;
    EXPECT_EQ(k.finalAfter, s.isFinal()) << k.name;
  }
}

TEST_F(StatisticsMethodsTest, AddContinuousField) {
  auto c = std::make_unique<VEKCategoricalField>("C", 5, VEK_FT_CATEGORICAL);
  auto n = std::make_unique<VEKNumericField>("N", 10, VEK_FT_NUMERIC);
  auto other = numeric("O", " nb-buckets 2 lowest-highest-limits 0 10");
  other->initContStatistics();
  TestStatistics s;
  s.setFields(nullptr, discreteOf({n.get(), c.get()}));
  s.setFinal(1);

  // The continuous array is null at this point, so the first addition has to create it. N also
  // leaves the discrete array, because a field held in both would be counted twice per record.
  EXPECT_EQ(0, s.addContinuousField(n.get()));
  EXPECT_EQ(1, s.isFinal()) << "N has no continuous statistics";
  ASSERT_EQ(1, s.discreteCount());
  EXPECT_EQ(c.get(), s.discreteAt(0));
  // A field that is in neither array is accepted as well and just appended; its open histogram is
  // what takes the final flag away.
  EXPECT_EQ(0, s.addContinuousField(other.get())) << "not in the discrete array";
  EXPECT_EQ(0, s.isFinal()) << "O's histogram is not complete";
  ASSERT_EQ(2, s.continuousCount());
  EXPECT_EQ(n.get(), s.continuousAt(0));
  EXPECT_EQ(other.get(), s.continuousAt(1));

  // Both refused inputs must be turned down before an array is touched: the counts checked
  // afterwards are the same as before, and C is still in the discrete array.
  EXPECT_EQ(-2, s.addContinuousField(nullptr));
  EXPECT_EQ(-2, s.addContinuousField(c.get())) << "a categorical field holds no continuous statistics";
  EXPECT_EQ(2, s.continuousCount());
  EXPECT_EQ(1, s.discreteCount());
}

// ---- ownership and copies -----------------------------------------------------------------------

// The arrays belong to the statistics part, the fields do not: the sanitizer build reports a leak
// of a replaced array, a double free of an array handed in again, or a field freed with the arrays.
TEST_F(StatisticsMethodsTest, ArraysAreOwnedFieldsAreNot) {
  auto x = numeric("X", " nb-buckets 2 lowest-highest-limits 0 10");
  auto c = std::make_unique<VEKCategoricalField>("C", 5, VEK_FT_CATEGORICAL);
  {
    // The inner block ends the life of s while x and c live on, so the lines after it would touch
    // freed memory if the destructor deleted the fields.
    TestStatistics s;
    s.setFields(continuousOf({x.get()}), discreteOf({c.get()}));
    Continuous* continuous = continuousOf({x.get()});
    Discrete* discrete = discreteOf({c.get()});
    s.setFields(continuous, discrete);
    // Handing in the arrays already held must keep them. Deleting the old ones first, as for a
    // real replacement, would leave s with freed pointers.
    s.setFields(continuous, discrete);
    EXPECT_EQ(1, s.fieldsSet());
    EXPECT_EQ(continuous, s.continuousArray());
    s.startPass();
  }
  // The statistics that startPass() created belong to the field, so it can go on counting after s
  // is gone.
  x->setValue(2);
  x->updateContStatistics();
  EXPECT_EQ(1, x->getContStatistics()->getTotalFrequency());
  EXPECT_STREQ("C", c->getName());
}

TEST_F(StatisticsMethodsTest, CopiesHoldTheirOwnArraysOfTheSameFields) {
  auto x = numeric("X", " nb-buckets 2 lowest-highest-limits 0 10");
  auto c = std::make_unique<VEKCategoricalField>("C", 5, VEK_FT_CATEGORICAL);
  // The original is held by pointer so that it can be destroyed before the copies are used; arrays
  // shared with it would then be dangling.
  auto original = std::make_unique<TestStatistics>();
  original->setFields(continuousOf({x.get()}), discreteOf({c.get()}));

  TestStatistics constructed(*original);
  TestStatistics assigned;
  // The target already owns an array and has no discrete one, so the assignment has to release the
  // first and create the second.
  assigned.setFields(continuousOf({x.get()}), nullptr);
  assigned = *original;
  TestStatistics& same = assigned;
  // Assigning the object to itself must leave its arrays intact; freeing them before copying would
  // read freed memory.
  assigned = same;
  const VEKArray<VEKNumericField*>* originalArray = original->continuousArray();
  for (TestStatistics* copy : {&constructed, &assigned}) {
    EXPECT_NE(originalArray, copy->continuousArray());
    ASSERT_EQ(1, copy->continuousCount());
    EXPECT_EQ(x.get(), copy->continuousAt(0));
    EXPECT_EQ(c.get(), copy->discreteAt(0));
  }
  original.reset();

  // The copies run on their own arrays after the original is gone.
  constructed.startPass();
  x->setValue(4);
  c->setValue("u");
  // Both copies point to the same X, so one record passed to each of them counts twice in the
  // field's single statistics object.
  constructed.updatePass();
  assigned.updatePass();
  EXPECT_EQ(2, x->getContStatistics()->getTotalFrequency());

  // The returned arrays are new and belong to the caller, while the fields in them are the
  // originals. A null array is copied as null, as the empty object shows below.
  std::unique_ptr<Continuous> continuous(constructed.copyContinuousFields());
  std::unique_ptr<Discrete> discrete(constructed.copyDiscreteFields());
  ASSERT_NE(nullptr, continuous);
  EXPECT_EQ(x.get(), continuous->get(0));
  EXPECT_EQ(c.get(), discrete->get(0));
  TestStatistics empty;
  EXPECT_EQ(nullptr, empty.copyContinuousFields());
  EXPECT_EQ(nullptr, empty.copyDiscreteFields());
}

// ---- statistics of other tasks ------------------------------------------------------------------

// A transport that answers from a script and counts the sets alive. Its sets are its own objects,
// passed as the opaque set type and turned back on the way in.
class ScriptedTransport : public VEKStatisticsTransport {
public:
  // Remembers which arrays a set was built over, so that a test can compare them with those of the
  // statistics part.
  struct Set {
    const Continuous* continuous;
    const Discrete* discrete;
  };
  // Each code is what the matching call will answer, so a test can make a single step of a
  // hand-over fail while the others succeed.
  short createRc = 0;
  short mergeRc = 0;
  short sendRc = 0;
  short exchangeRc = 0;
  short copyRc = 0;
  long alive = 0;
  // A copy of the newest set's contents, kept apart from the set itself so that it can still be
  // read after the set has been deleted.
  Set last{};
  VEKField* toTurnContinuous = nullptr;

  // A set is really a Set behind a pointer of another type, so it may be used only through this
  // function and must not be read as a VEKStatisticsExchange.
  static Set& of(VEKStatisticsExchange& set) { return *reinterpret_cast<Set*>(&set); }

  VEKStatisticsExchange* createSet(short& rc, const Continuous* continuous,
                                   const Discrete* discrete) override {
    rc = createRc;
    // The arrays are recorded before the result code is looked at, so they can be checked even for
    // a set that was refused. A refused set is not counted as alive.
    last = {continuous, discrete};
    if (createRc < 0)
      return nullptr;
    ++alive;
    return reinterpret_cast<VEKStatisticsExchange*>(new Set{continuous, discrete});
  }
  void deleteSet(VEKStatisticsExchange* set) override {
    if (set == nullptr)
      return;
    --alive;
    delete &of(*set);
  }
  short mergeFromTask(VEKStatisticsExchange&, long, long, long) override { return mergeRc; }
  short sendToTask(VEKStatisticsExchange&, long) override { return sendRc; }
  short exchange(VEKStatisticsExchange&, long, long, long) override { return exchangeRc; }
  // A set whose field is continuous makes the target field continuous too.
  short copyToFields(VEKStatisticsExchange&, const Continuous*, const Discrete*) override {
    // The field turns only when the copy succeeds, so a scripted failure leaves it discrete and
    // there is nothing for the caller to move.
    if (copyRc >= 0 && toTurnContinuous != nullptr)
      toTurnContinuous->forceContinuous();
    return copyRc;
  }
  // The answers 7 and 8 differ from the -2 and 0 given without a transport, so a test can tell
  // that the call was really passed on.
  short raiseTransportMessage(long, long) override { return 7; }
  short transportStatus(long) override { return 8; }
};

class TransportTest : public StatisticsMethodsTest {
protected:
  void SetUp() override {
    StatisticsMethodsTest::SetUp();
    x = numeric("X", " nb-buckets 2 lowest-highest-limits 0 10");
    n = std::make_unique<VEKNumericField>("N", 10, VEK_FT_NUMERIC);
    s.setFields(continuousOf({x.get()}), discreteOf({n.get()}));
  }
  void TearDown() override {
    // The transport is registered in static state but is a member of this fixture, so it has to be
    // taken out before the fixture is destroyed, or the next test would find a dangling pointer.
    VEKStatisticsTransport::setTransport(nullptr);
    StatisticsMethodsTest::TearDown();
  }

  std::unique_ptr<VEKNumericField> x, n;
  TestStatistics s;
  ScriptedTransport transport;
};

TEST_F(TransportTest, WithoutTransportTheProcessIsTheOnlyTask) {
  VEKStatisticsTransport::setTransport(nullptr);
  // A lone process has nobody to receive from or send to, so those calls fail with null and -2,
  // whereas an exchange with nobody else is complete at once and gives 0.
  EXPECT_EQ(nullptr, s.receiveStatistics(1, 2, 3));
  EXPECT_EQ(-2, s.sendStatistics(1));
  EXPECT_EQ(0, s.exchangeStatistics(1, 2, 3));
  EXPECT_EQ(-2, VEKStatisticsMethods::raiseTransportMessage(1, 2));
  EXPECT_EQ(0, VEKStatisticsMethods::transportStatus(1));
  EXPECT_EQ(-2, s.applyStatistics(nullptr));
}

TEST_F(TransportTest, SetsAreBuiltOverTheFieldsAndFreedUnlessReturned) {
  VEKStatisticsTransport::setTransport(&transport);
  transport.sendRc = -3;
  transport.exchangeRc = 4;
  EXPECT_EQ(-3, s.sendStatistics(1));
  // The sets are built over the very arrays that s holds, not over copies of them, and this is
  // still readable although the set has already been freed.
  EXPECT_EQ(s.continuousArray(), transport.last.continuous);
  EXPECT_EQ(s.discreteArray(), transport.last.discrete);
  EXPECT_EQ(4, s.exchangeStatistics(1, 2, 3));
  // Both sets are gone, including the one whose sending failed, so the set is released on the
  // error path as well.
  EXPECT_EQ(0, transport.alive);

  VEKStatisticsExchange* received = s.receiveStatistics(1, 2, 3);
  ASSERT_NE(nullptr, received);
  EXPECT_EQ(1, transport.alive);
  // A received set belongs to the caller and is given back through the transport, which made it
  // and knows its real type.
  transport.deleteSet(received);

  // When the merge fails after the set was built, the caller gets null and has nothing to free, so
  // receiveStatistics() has to delete the set itself.
  transport.mergeRc = -2;
  EXPECT_EQ(nullptr, s.receiveStatistics(1, 2, 3));
  EXPECT_EQ(0, transport.alive);
  EXPECT_EQ(7, VEKStatisticsMethods::raiseTransportMessage(1, 2));
  EXPECT_EQ(8, VEKStatisticsMethods::transportStatus(1));
}

TEST_F(TransportTest, SetThatCannotBeBuiltFailsEveryHandOver) {
  VEKStatisticsTransport::setTransport(&transport);
  // The code of a failed creation is handed on by sending and exchanging; receiving can show it
  // only as null. No later step may run without a set.
  transport.createRc = -5;
  EXPECT_EQ(nullptr, s.receiveStatistics(1, 2, 3));
  EXPECT_EQ(-5, s.sendStatistics(1));
  EXPECT_EQ(-5, s.exchangeStatistics(1, 2, 3));
  EXPECT_EQ(0, transport.alive);
}

TEST_F(TransportTest, AppliedStatisticsMoveFieldsThatBecameContinuous) {
  VEKStatisticsTransport::setTransport(&transport);
  transport.toTurnContinuous = n.get();
  short rcCreate = 0;
  // The set is made over null arrays because the scripted copyToFields() does not look at its
  // contents; what it does is turn N continuous.
  VEKStatisticsExchange* set = transport.createSet(rcCreate, nullptr, nullptr);

  transport.copyRc = -2;
  EXPECT_EQ(-2, s.applyStatistics(set));
  // After the failed copy N is still in the discrete array: the fields are moved only once the
  // copy has succeeded.
  EXPECT_EQ(1, s.discreteCount());

  transport.copyRc = 0;
  EXPECT_EQ(0, s.applyStatistics(set));
  // N was the only discrete field, so that array is now empty, and N stands behind X at index 1 of
  // the continuous one.
  EXPECT_EQ(0, s.discreteCount());
  ASSERT_EQ(2, s.continuousCount());
  EXPECT_EQ(n.get(), s.continuousAt(1));
  EXPECT_EQ(-2, s.applyStatistics(nullptr));
  // applyStatistics() reads the set without taking it over: the same set was applied twice above
  // and is freed here by the test.
  transport.deleteSet(set);
}

} // namespace
