// Scoring one record against 10 segments of 20 mixed fields (7 categorical with 10 values, 6
// discrete with 8 values and a Gaussian value-similarity matrix, 7 continuous with 10 buckets),
// each segment holding 200 records. Reports field comparisons per second (items).
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kernels/demclus/segment.h"
#include "kernels/demclus/set_up_rules.h"
#include "kernels/demclus/tests/test_model.h"

namespace {

// Builds a small clustering model in memory and times how one record is scored against all its
// segments. The constructor creates the fields and their similarity data, then fills each segment
// by writing a record into the shared fields with setRecord and calling addRecord, which is given
// the lists of those fields. The last record set stays in the fields, and scoreRecord compares it
// with every segment in each iteration, by one of two similarity methods.
struct Fixture {
  static constexpr int kCat = 7, kDisc = 6, kCont = 7, kSegments = 10, kMembers = 200;
  TestModel model;
  std::vector<std::unique_ptr<VEKCategoricalField>> cats;
  std::vector<std::unique_ptr<VEKNumericField>> discs, conts;
  std::vector<std::unique_ptr<VEKSFieldSimilarityMatrix>> matrices;
  VEKSSegment::CategoricalFields cat{nullptr, 2};
  VEKSSegment::NumericFields disc{nullptr, 2}, cont{nullptr, 2}, none{nullptr, 2};
  // Declared after the model, fields, matrices and lists, so the segments are destroyed before the
  // things they were built with.
  std::vector<std::unique_ptr<VEKSSegment>> segments;
  // The fixed seed gives both benchmarks the same segments and the same scored record.
  std::mt19937 random{42};

  Fixture() {
    for (int f = 0; f < kCat; ++f) {
      cats.push_back(categoricalField(("c" + std::to_string(f)).c_str(),
                                      {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}));
      cat.add(cats.back().get());
      matrices.push_back(std::make_unique<VEKSFieldSimilarityMatrix>(cats.back().get()));
      model.catMatrices.push_back(matrices.back().get());
    }
    for (int f = 0; f < kDisc; ++f) {
      discs.push_back(discreteField(("d" + std::to_string(f)).c_str(), {1, 2, 3, 4, 5, 6, 7, 8}));
      disc.add(discs.back().get());
      auto m = std::make_unique<VEKSFieldSimilarityMatrix>(discs.back().get());
      // Sets the 28 pairs below the diagonal. Index i stands for the value i + 1, so i = 3, j = 1
      // stores the similarity of 4 and 2.
      for (int i = 0; i < 8; ++i)
        for (int j = 0; j < i; ++j)
          m->setValue(i, j, vekDiscreteValueSimilarity(i + 1, j + 1, 1.5, 0));
      // The raw pointer is taken before the move, which leaves m empty.
      model.discMatrices.push_back(m.get());
      matrices.push_back(std::move(m));
    }
    std::normal_distribution<double> normal(50.0, 15.0);
    for (int f = 0; f < kCont; ++f) {
      std::vector<double> sample;
      auto field = continuousField(("x" + std::to_string(f)).c_str(), 10, 0.0, 100.0, {});
      VEKContinuousStatistics global(10, 10.0, 0.0, 100.0, VEK_WIDTH_ABSOLUTE);
      for (int i = 0; i < 1000; ++i)
        global.update(normal(random), 1, 1);
      // Statistics, model entry and Gauss table are added once per field, so the tables stay in
      // the same order as contFields.
      field->setStatistics(global);
      model.contFields.push_back(field.get());
      model.addGaussTable(15.0);
      cont.add(field.get());
      conts.push_back(std::move(field));
    }
    for (int s = 0; s < kSegments; ++s) {
      short rc = 0;
      segments.push_back(std::make_unique<VEKSSegment>(rc, &cont, &disc, &cat, &none, &none,
                                                       nullptr, nullptr, nullptr, &model));
      for (int r = 0; r < kMembers; ++r) {
        setRecord(s);
        segments.back()->addRecord(&cont, &disc, &cat, &none, &none, nullptr);
      }
    }
    // Leaves a record leaning towards segment 3 as the one to be scored.
    setRecord(3);
  }

  // A record leaning towards segment s's values.
  void setRecord(int s) {
    static const char* texts[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
    std::uniform_int_distribution<int> pick(0, 9);
    std::normal_distribution<double> spread(0.0, 8.0);
    // A text is the segment's own in 64 % of the draws: 60 % directly and a tenth of the remaining
    // 40 % by chance. s indexes texts, so it must lie in 0..9.
    for (auto& c : cats)
      c->setValue(texts[pick(random) < 6 ? s : pick(random)]);
    // Gives one of three neighbouring values, wrapped into 1..8: segment 3 draws 4, 5 or 6,
    // segment 7 draws 8, 1 or 2.
    for (auto& d : discs)
      d->setValue(1 + (s + pick(random) % 3) % 8);
    for (auto& x : conts)
      x->setValue(10.0 * s + spread(random));
  }
};

template <bool Current>
void scoreRecord(benchmark::State& state) {
  Fixture fx;
  // The version has to match the method called below. It is set once the segments are filled, so
  // filling is the same for both variants.
  fx.model.version = Current ? 8.1 : 8.0;
  for (auto _ : state) {
    for (auto& segment : fx.segments) {
      double score = 0, sim = 0;
      int any = 0;
      if (Current)
        segment->recordSimilarity81(&fx.cont, &fx.disc, &fx.cat, score, sim, any);
      else
        segment->recordSimilarity(&fx.cont, &fx.disc, &fx.cat, score, sim, any);
      benchmark::DoNotOptimize(score);
    }
  }
  // One iteration counts 10 segments times 20 fields, that is 200 comparisons.
  state.SetItemsProcessed(state.iterations() * Fixture::kSegments *
                          (Fixture::kCat + Fixture::kDisc + Fixture::kCont));
}

void BM_ScoreRecordCurrent(benchmark::State& state) { scoreRecord<true>(state); }
void BM_ScoreRecordOld(benchmark::State& state) { scoreRecord<false>(state); }

} // namespace

BENCHMARK(BM_ScoreRecordCurrent);
BENCHMARK(BM_ScoreRecordOld);
