// The segmentation model over categorical and discrete numeric fields against a plain
// recomputation of the same rules: the Condorcet score of a record against every segment (agreement
// minus threshold times all comparisons), the first pass that opens segments, the final pass at
// threshold 0.5, value and field weighting, segment and field qualities, the model quality, the
// segment-by-segment similarities and the clusters' centres. The recomputation counts values in
// maps and shares no code with the model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "kernels/demclus/tests/rows_input.h"
#include "results/similarity_matrix.h"

using namespace demclus_test;

namespace {

using Record = std::vector<std::optional<std::string>>;

struct RefField {
  double weight = 1.0;                 // field weight as the model applies it
  double unit = 0.0;                   // distance unit of a numeric field; 0: categorical
  std::map<std::string, double> diag;  // the weight of each value: the diagonal cell after weighting
  std::map<std::string, double> scale; // each value's factor on its row and column of the matrix

  // Agreement of two values before value weighting: equality, or 2^-((a-b)/unit)^2 for numbers,
  // with the square root of ln 2 to the ten digits the system uses.
  double agreement(const std::string& a, const std::string& b) const {
    if (unit == 0.0)
      return a == b ? 1.0 : 0.0;
    const double t = (std::stod(a) - std::stod(b)) * 0.8325546112 / unit;
    return std::exp(-t * t);
  }
  double cell(const std::string& a, const std::string& b) const {
    if (a == b)
      return find(diag, a);
    return agreement(a, b) * find(scale, a) * find(scale, b);
  }
  static double find(const std::map<std::string, double>& m, const std::string& v) {
    auto it = m.find(v);
    return it == m.end() ? 0.0 : it->second;
  }
};

struct RefSegment {
  std::vector<std::map<std::string, long>> counts;
  long records = 0;
  explicit RefSegment(size_t fields) : counts(fields) {}
  void add(const Record& r) {
    ++records;
    for (size_t f = 0; f < r.size(); ++f)
      if (r[f])
        ++counts[f][*r[f]];
  }
};

struct Reference {
  std::vector<RefField> fields;
  std::vector<RefSegment> segments;
  std::vector<double> segmentQuality;
  std::vector<std::vector<double>> fieldQuality; // per segment, per field
  double quality = 0.0;

  double diag(size_t f, const std::string& v) const { return RefField::find(fields[f].diag, v); }
  // C of a segment's field: the sum of its counts, each value weighted by its diagonal cell.
  double total(const RefSegment& s, size_t f) const {
    double c = 0.0;
    for (const auto& [v, n] : s.counts[f])
      c += n * diag(f, v);
    return c;
  }
  // The agreement of a segment's members with value v: its counts times the row of v.
  double agreement(const RefSegment& s, size_t f, const std::string& v) const {
    double sum = 0.0;
    for (const auto& [w, n] : s.counts[f])
      sum += n * fields[f].cell(v, w);
    return sum;
  }
  // The score of a record against a segment; nullopt when no field of the record has a value.
  std::optional<double> score(const RefSegment& s, const Record& r, double alpha) const {
    double sum = 0.0;
    bool any = false;
    for (size_t f = 0; f < r.size(); ++f) {
      if (!r[f])
        continue;
      any = true;
      sum += fields[f].weight * (agreement(s, f, *r[f]) - alpha * total(s, f));
    }
    return any ? std::optional<double>(2.0 * sum) : std::nullopt;
  }
  // The best segment (the last of equal scores); -1 when the record has no value.
  std::pair<long, double> best(const std::vector<RefSegment>& against, const Record& r, double alpha) const {
    long at = -1;
    double top = 0.0;
    for (size_t i = 0; i < against.size(); ++i) {
      std::optional<double> s = score(against[i], r, alpha);
      if (!s)
        return {-1, 0.0};
      if (at < 0 || *s >= top) {
        at = long(i);
        top = *s;
      }
    }
    return {at, top};
  }

  void run(const std::vector<Record>& rows, double alpha, long maxClusters) {
    const size_t nf = rows[0].size();
    if (maxClusters == 0)
      maxClusters = 10;
    segments.assign(1, RefSegment(nf));
    segments[0].add(rows[0]);
    for (size_t i = 1; i < rows.size(); ++i) {
      auto [at, top] = best(segments, rows[i], alpha);
      if (at < 0)
        continue;
      if (!(top > 0.0) && long(segments.size()) != maxClusters) {
        segments.emplace_back(nf);
        at = long(segments.size()) - 1;
      }
      segments[size_t(at)].add(rows[i]);
    }
    // Final pass: every record once more against the segments of the first, into fresh ones.
    std::vector<RefSegment> fresh(segments.size(), RefSegment(nf));
    for (const Record& r : rows) {
      auto [at, top] = best(segments, r, 0.5);
      if (at >= 0)
        fresh[size_t(at)].add(r);
    }
    segments = fresh;
    double sim = 0.0, tot = 0.0;
    segmentQuality.clear();
    fieldQuality.clear();
    for (const RefSegment& s : segments) {
      double ss = 0.0, st = 0.0;
      fieldQuality.emplace_back();
      for (size_t f = 0; f < nf; ++f) {
        const double c = total(s, f);
        double sf = 0.0, tf = 0.0;
        for (const auto& [v, n] : s.counts[f]) {
          sf += fields[f].weight * n * agreement(s, f, v);
          tf += fields[f].weight * n * c;
        }
        fieldQuality.back().push_back(tf > 0.0 ? sf / tf : 1.0);
        ss += sf;
        st += tf;
      }
      segmentQuality.push_back(st != 0.0 ? ss / st : 0.0);
      sim += ss;
      tot += st;
    }
    quality = tot != 0.0 ? sim / tot : 0.0;
  }

  // The similarity of segment a with segment b at threshold 0.5: S / (S + D).
  double similarity(size_t a, size_t b) const {
    double s = 0.0, d = 0.0;
    for (size_t f = 0; f < fields.size(); ++f) {
      const double cb = total(segments[b], f);
      for (const auto& [v, n] : segments[a].counts[f]) {
        const double sv = agreement(segments[b], f, v);
        s += fields[f].weight * n * sv;
        d += fields[f].weight * n * (cb - sv);
      }
    }
    return s + d != 0.0 ? s / (s + d) : 0.0;
  }
};

// Rows drawn by a fixed generator, leaning towards a hidden group so that segments form and some
// records change segment in the final pass; about one value in 25 missing. A categorical field
// takes "v0" to "v3", a numeric one a few whole numbers around three times the group.
std::vector<Record> drawRows(unsigned seed, size_t count, const std::string& kinds) {
  uint32_t x = seed;
  auto next = [&x](uint32_t bound) {
    x = x * 1103515245u + 12345u;
    return (x >> 16) % bound;
  };
  std::vector<Record> rows;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t group = next(3);
    Record r;
    for (char kind : kinds) {
      if (i > 0 && next(25) == 0) {
        r.emplace_back(std::nullopt);
        continue;
      }
      if (kind == 'n') {
        r.emplace_back(std::to_string(3 * group + next(3)));
        continue;
      }
      const uint32_t v = next(10) < 6 ? group : next(4);
      r.emplace_back("v" + std::to_string(v));
    }
    rows.push_back(r);
  }
  return rows;
}

struct Case {
  unsigned seed;
  double alpha;
  long maxClusters;
  std::string kinds;           // per field: 'c' categorical, 'n' numeric with a few values
  std::vector<long> weighting; // value weighting per field
  std::vector<double> weights; // field weight per field
};

TEST(SegmentationModelReference, RunsAgreeWithARecomputation) {
  const Case cases[] = {
      {1, 0.5, 0, "ccc", {0, 0, 0}, {1, 1, 1}},
      {2, 0.5, 0, "ccc", {0, 0, 0}, {1, 1, 1}},
      {3, 0.35, 0, "ccc", {0, 0, 0}, {1, 1, 1}},
      {4, 0.7, 0, "ccc", {0, 0, 0}, {1, 1, 1}},
      {5, 0.6, 3, "ccc", {0, 0, 0}, {1, 1, 1}},
      {6, 0.5, 1, "ccc", {0, 0, 0}, {1, 1, 1}},
      {7, 0.8, 2000000000, "ccc", {0, 0, 0}, {1, 1, 1}},
      {8, 0.5, 0, "ccc", {0, 0, 0}, {2.5, 1, 0.5}},
      {9, 0.5, 0, "ccc", {VEK_WT_PROB, 0, VEK_WT_INFO}, {1, 1, 1}},
      {10, 0.6, 0, "ccc", {VEK_WT_COMP_PROB, VEK_WT_COMP_INFO, 0}, {1, 2, 1}},
      {11, 0.4, 0, "ccc", {VEK_WT_PROB, VEK_WT_PROB, VEK_WT_PROB}, {1, 1, 3}},
      {12, 0.5, 0, "ncc", {0, 0, 0}, {1, 1, 1}},
      {13, 0.6, 0, "nnc", {0, 0, 0}, {1, 2, 1}},
      {14, 0.5, 0, "nn", {0, 0}, {1, 1}},
      {15, 0.55, 0, "ncn", {VEK_WT_PROB, VEK_WT_INFO, VEK_WT_COMP_PROB}, {1, 1, 1}},
      {16, 0.5, 4, "nnc", {VEK_WT_INFO, VEK_WT_COMP_INFO, VEK_WT_PROB}, {0.5, 1, 1}},
      {17, 0.0, 0, "cnc", {0, 0, 0}, {1, 1, 1}}, // any agreement joins
      {18, 1.0, 0, "cnc", {0, 0, 0}, {1, 1, 1}}, // no disagreement allowed
      {19, 1.0, 1000, "cc", {0, 0}, {1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("seed " + std::to_string(c.seed));
    const size_t nf = c.kinds.size();
    const std::vector<Record> records = drawRows(c.seed, 90, c.kinds);
    Rows rows;
    for (const Record& r : records) {
      rows.emplace_back();
      for (const auto& v : r)
        rows.back().push_back(v ? *v : "");
    }

    Messaging messaging;
    std::vector<Column> columns;
    for (size_t f = 0; f < nf; ++f)
      columns.push_back({std::string(1, char('A' + f)), c.kinds[f] == 'n' ? VEK_FT_NUMERIC : VEK_FT_CATEGORICAL});
    ModelRun run(columns, rows);
    VEKArray<double> weights(1.0, 2);
    VEKArray<long> flags(0L, 2);
    for (size_t f = 0; f < nf; ++f) {
      weights.add(c.weights[f]);
      flags.add(c.weighting[f]);
    }
    run.settings.fieldWeights = &weights;
    run.settings.weightingFlags = &flags;
    run.settings.similarityThreshold = c.alpha;
    run.settings.maxClusters = c.maxClusters;
    ASSERT_LE(0, run.build());

    Reference ref;
    ref.fields.resize(nf);
    long numeric = 0;
    for (size_t f = 0; f < nf; ++f) {
      RefField& field = ref.fields[f];
      std::map<std::string, long> global;
      long valid = 0;
      double sum = 0.0, squares = 0.0;
      for (const Record& r : records)
        if (r[f]) {
          ++global[*r[f]];
          ++valid;
          if (c.kinds[f] == 'n') {
            sum += std::stod(*r[f]);
            squares += std::stod(*r[f]) * std::stod(*r[f]);
          }
        }
      if (c.kinds[f] == 'n') {
        // The default unit: half the (sample) standard deviation of the field's values.
        field.unit = 0.5 * std::sqrt((squares - sum * sum / valid) / (valid - 1));
        ASSERT_NEAR(field.unit, run.model->getDiscreteUnits().get(numeric++), 1e-12);
      }
      field.weight = c.weights[f];
      if (c.weighting[f] == VEK_WT_COMP_PROB || c.weighting[f] == VEK_WT_COMP_INFO)
        field.weight /= double(global.size());
      const bool prob = c.weighting[f] == VEK_WT_PROB || c.weighting[f] == VEK_WT_COMP_PROB;
      const bool info = c.weighting[f] == VEK_WT_INFO || c.weighting[f] == VEK_WT_COMP_INFO;
      for (const auto& [v, n] : global) {
        // A value's weight: all valid values over its agreement with the whole population.
        double agreement = 0.0;
        for (const auto& [w, m] : global)
          agreement += m * field.agreement(v, w);
        const double p = valid / agreement;
        field.diag[v] = prob ? p : info ? std::log(p) : 1.0;
        field.scale[v] = std::sqrt(field.diag[v]);
      }
    }
    ref.run(records, c.alpha, c.maxClusters);

    // Sums over cells differ from the model's in their order only: a relative tolerance.
    auto near = [](double expected, double actual) {
      return std::fabs(expected - actual) <= 1e-11 * std::max(1.0, std::fabs(expected));
    };
    const auto& segments = run.model->getSegments();
    ASSERT_EQ(ref.segments.size(), segments.size());
    for (size_t i = 0; i < segments.size(); ++i) {
      EXPECT_EQ(ref.segments[i].records, segments[i]->getRecordCount()) << "segment " << i;
      EXPECT_PRED2(near, ref.segmentQuality[i], segments[i]->getQuality()) << "segment " << i;
    }
    EXPECT_PRED2(near, ref.quality, run.model->getLastQuality());
    EXPECT_PRED2(near, ref.quality, run.result.quality);
    // The clusters of the final pass, one per segment with members: quality, the field qualities
    // (numeric fields before categorical ones) and the centre (the numeric fields' means, then
    // each categorical field's share of every value, values in the order the data first shows them).
    const VEKArray<VEKDCluster*>* clusters = run.result.getFinalPassClusters();
    ASSERT_NE(nullptr, clusters);
    long cluster = 0;
    for (size_t i = 0; i < ref.segments.size(); ++i) {
      const RefSegment& seg = ref.segments[i];
      if (seg.records == 0)
        continue;
      ASSERT_LT(cluster, clusters->count);
      const VEKDCluster* made = clusters->items[cluster++];
      EXPECT_EQ(std::to_string(i + 1), made->getName());
      EXPECT_PRED2(near, ref.segmentQuality[i], made->quality);
      std::vector<double> qualities, centre;
      for (char kind : {'n', 'c'})
        for (size_t f = 0; f < nf; ++f)
          if (c.kinds[f] == kind)
            qualities.push_back(ref.fieldQuality[i][f]);
      for (size_t f = 0; f < nf; ++f) {
        if (c.kinds[f] != 'n')
          continue;
        double sum = 0.0, count = 0.0;
        for (const auto& [v, n] : seg.counts[f]) {
          sum += n * std::stod(v);
          count += n;
        }
        centre.push_back(count < 1 ? 0.0 : sum / count);
      }
      for (size_t f = 0; f < nf; ++f) {
        if (c.kinds[f] != 'c')
          continue;
        std::vector<std::string> order;
        for (const Record& r : records)
          if (r[f] && std::find(order.begin(), order.end(), *r[f]) == order.end())
            order.push_back(*r[f]);
        double all = 0.0;
        for (const auto& [v, n] : seg.counts[f])
          all += n;
        for (const std::string& v : order) {
          auto it = seg.counts[f].find(v);
          centre.push_back(all < 1 || it == seg.counts[f].end() ? 0.0 : it->second / all);
        }
      }
      const VEKArray<double>* discrete = made->getDiscrFieldCondorcetValues();
      ASSERT_NE(nullptr, discrete);
      ASSERT_EQ(long(qualities.size()), discrete->count);
      for (size_t k = 0; k < qualities.size(); ++k)
        EXPECT_PRED2(near, qualities[k], discrete->get(long(k))) << "field quality " << k;
      const VEKArray<double>* vector = made->getCenterVector();
      ASSERT_NE(nullptr, vector);
      ASSERT_EQ(long(centre.size()), vector->count);
      for (size_t k = 0; k < centre.size(); ++k)
        EXPECT_PRED2(near, centre[k], vector->get(long(k))) << "centre " << k;
    }
    EXPECT_EQ(cluster, clusters->count);

    const VEKSPackedSymMatrix* similarities = run.model->getSegmentSimilarities();
    ASSERT_NE(nullptr, similarities);
    ASSERT_EQ(int32_t(segments.size()), similarities->getSize());
    for (size_t i = 0; i < segments.size(); ++i)
      for (size_t j = 0; j <= i; ++j)
        EXPECT_PRED2(near, ref.similarity(i, j), similarities->getValue(int32_t(i), int32_t(j))) << i << "," << j;
  }
}

} // namespace
