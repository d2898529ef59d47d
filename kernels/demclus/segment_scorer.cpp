// VEKSSegmentScorer: the layout of a fixed model's comparisons and the per-record sums over it (see
// segment_scorer.h). Each answer comes from the parts' own routines — a categorical or discrete
// value's kept from its first record on, a continuous field's laid out from what the parts compare
// with — so the two ways of scoring cannot drift apart.
#include "kernels/demclus/segment_scorer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "fields/categorical_field.h"
#include "fields/numeric_field.h"

namespace {

// What is known of the answers of a categorical or discrete field's value.
constexpr char kScorerNotAsked = 0;
constexpr char kScorerKept = 1;
constexpr char kScorerAskEachTime = 2;

// Two doubles added or multiplied lane by lane.
typedef double ScorerPair __attribute__((vector_size(16)));

// The answers of one field for all segments and values stay below this many doubles (2 MiB); the
// values of a field with more are asked of the parts per record.
constexpr size_t kScorerAnswerLimit = size_t{1} << 18;

// The position of limit among the distinct limits, appended when new. Equal limits (0.0 and -0.0
// included) give the same integral for every record; a limit that is not a number equals none.
uint32_t scorerLimitIndex(double limit, std::vector<double>& limits,
                          std::unordered_map<double, uint32_t>& seen) {
  if (!std::isnan(limit)) {
    const auto found = seen.find(limit);
    if (found != seen.end())
      return found->second;
    seen.emplace(limit, static_cast<uint32_t>(limits.size()));
  }
  limits.push_back(limit);
  return static_cast<uint32_t>(limits.size() - 1);
}

// Whether every integral a record can get from table is finite: then a term of density 0.0 is
// exactly 0.0 (of either sign), which leaves a sum as it is.
bool scorerIntegralsFinite(const VEKSGaussTable* table) {
  if (table == nullptr)
    return true;
  if (!std::isfinite(table->total))
    return false;
  for (double c : table->cumulative)
    if (!std::isfinite(c))
      return false;
  return true;
}

// Whether the segments' bucket ranges have as many buckets.
bool scorerBucketsAligned(const std::vector<VEKSSegmentContinuousField::Comparison>& comparisons) {
  for (const VEKSSegmentContinuousField::Comparison& c : comparisons)
    if (c.density.size() != comparisons.front().density.size())
      return false;
  return true;
}

} // namespace

VEKSSegmentScorer::VEKSSegmentScorer(VEKSModelContext& model, const Segments& segments,
                                     const VEKSSegment::NumericFields& continuous,
                                     const VEKSSegment::NumericFields& discrete,
                                     const VEKSSegment::CategoricalFields& categorical)
    : model(model), segments(segments), current(model.usesCurrentVariant() != 0),
      alpha(model.getSimilarityThreshold()), stride(segments.size() + segments.size() % 2) {
  const VEKArray<double>*wCont = nullptr, *wDisc = nullptr, *wCat = nullptr;
  const size_t n = segments.size();
  sums.assign(stride, 0.0);
  agreements.assign(stride, 0.0);
  scores.assign(n, 0.0);
  similarities.assign(n, 0.0);
  fieldSimilarities.assign(stride, 0.0);
  if (model.appliesFieldWeights())
    model.getFieldWeights(wCont, wDisc, wCat);
  auto add = [&](Kind kind, VEKField* field, long f, const VEKArray<double>* weights) {
    FieldPlan plan;
    plan.kind = kind;
    plan.field = field;
    plan.position = f;
    plan.weight = weights ? weights->get(f) : 1.0;
    for (VEKSSegment* s : segments) {
      VEKSSegment::ContinuousParts *cont = nullptr, *suppCont = nullptr;
      VEKSSegment::DiscreteParts *disc = nullptr, *suppDisc = nullptr;
      VEKSSegment::CategoricalParts *cat = nullptr, *suppCat = nullptr;
      s->getFieldParts(cont, disc, cat, suppCont, suppDisc, suppCat);
      const void* part = nullptr;
      if (kind == Kind::categorical)
        part = plan.categoricalParts.emplace_back(cat ? cat->get(f) : nullptr);
      else if (kind == Kind::discrete)
        part = plan.discreteParts.emplace_back(disc ? disc->get(f) : nullptr);
      else
        part = plan.continuousParts.emplace_back(cont ? cont->get(f) : nullptr);
      complete = complete && part != nullptr;
    }
    if (!complete)
      return;
    if (kind == Kind::continuous)
      planContinuousField(plan);
    else
      planIndexField(plan);
    fields.push_back(std::move(plan));
  };
  // The order of VEKSSegment's comparison: categorical, discrete, continuous fields.
  for (long f = 0; f < categorical.count; ++f)
    add(Kind::categorical, categorical.items[f], f, wCat);
  for (long f = 0; f < discrete.count; ++f)
    add(Kind::discrete, discrete.items[f], f, wDisc);
  for (long f = 0; f < continuous.count; ++f)
    add(Kind::continuous, continuous.items[f], f, wCont);
}

short VEKSSegmentScorer::askPart(const FieldPlan& plan, size_t i, long v, double& sim,
                                 double& dis) const {
  if (plan.kind == Kind::categorical)
    return plan.categoricalParts[i]->indexSimilarity(v, current, plan.matrix, plan.position, sim, dis);
  return plan.discreteParts[i]->indexSimilarity(v, current, plan.matrix, sim, dis);
}

void VEKSSegmentScorer::planIndexField(FieldPlan& plan) {
  const bool categorical = plan.kind == Kind::categorical;
  plan.matrix = categorical ? model.getCategoricalMatrix(plan.position) : model.getDiscreteMatrix(plan.position);
  // The values the field and the segments know: any other index is asked of the parts.
  long values = plan.field ? plan.field->getNbValues() : 0;
  for (size_t i = 0; i < segments.size(); ++i)
    values = std::max(values, categorical ? plan.categoricalParts[i]->getEntries()
                                          : plan.discreteParts[i]->getEntries());
  const size_t width = 2 * stride;
  if (values <= 0 || segments.empty() || static_cast<size_t>(values) > kScorerAnswerLimit / width)
    return;
  // Kept as records bring the values: a value's answers cost what one record's do, and values no
  // record holds cost nothing.
  plan.answers.assign(static_cast<size_t>(values) * width, 0.0);
  plan.answerState.assign(static_cast<size_t>(values), kScorerNotAsked);
  plan.answerable = values;
}

void VEKSSegmentScorer::planContinuousField(FieldPlan& plan) {
  plan.table = model.getGaussTable(plan.position);
  const size_t n = segments.size();
  std::vector<VEKSSegmentContinuousField::Comparison> comparisons(n);
  for (size_t i = 0; i < n; ++i)
    if (!plan.continuousParts[i]->comparisonOf(plan.position, current, comparisons[i]))
      return;
  std::unordered_map<double, uint32_t> seen;
  plan.aligned = scorerIntegralsFinite(plan.table) && scorerBucketsAligned(comparisons);
  // Row r holds each segment's r-th bucket: of its range when aligned, else of its non-empty ones.
  std::vector<std::vector<size_t>> bucketOfRow(n);
  for (size_t i = 0; i < n; ++i) {
    const VEKSSegmentContinuousField::Comparison& c = comparisons[i];
    for (size_t b = 0; b < c.density.size(); ++b)
      if (plan.aligned || c.counted[b])
        bucketOfRow[i].push_back(b);
    plan.rows = std::max(plan.rows, bucketOfRow[i].size());
  }
  const size_t m = stride;
  const auto zero = std::numeric_limits<uint32_t>::max();
  plan.lowerAt.assign(plan.rows * m, zero);
  plan.upperAt.assign(plan.rows * m, zero);
  plan.densityAt.assign(plan.rows * m, 0.0);
  for (size_t r = 0; r < plan.rows; ++r)
    for (size_t i = 0; i < n; ++i) {
      if (r >= bucketOfRow[i].size())
        continue;
      const VEKSSegmentContinuousField::Comparison& c = comparisons[i];
      const size_t b = bucketOfRow[i][r];
      plan.lowerAt[r * m + i] = scorerLimitIndex(c.lower[b], plan.limits, seen);
      plan.upperAt[r * m + i] = scorerLimitIndex(c.upper[b], plan.limits, seen);
      // Aligned, an empty bucket counts with density 0.0, which adds 0.0.
      plan.densityAt[r * m + i] = c.counted[b] ? c.density[b] : 0.0;
    }
  const auto zeroIntegral = static_cast<uint32_t>(plan.limits.size());
  for (uint32_t& at : plan.lowerAt)
    at = at == zero ? zeroIntegral : at;
  for (uint32_t& at : plan.upperAt)
    at = at == zero ? zeroIntegral : at;
  if (plan.aligned) {
    // A row whose every density is 0.0 adds nothing to any sum; a row whose limits all segments
    // share takes its integral once.
    size_t kept = 0;
    for (size_t r = 0; r < plan.rows; ++r) {
      bool adds = false, shared = true;
      for (size_t i = 0; i < n; ++i) {
        adds = adds || plan.densityAt[r * m + i] != 0.0;
        shared = shared && plan.lowerAt[r * m + i] == plan.lowerAt[r * m] && plan.upperAt[r * m + i] == plan.upperAt[r * m];
      }
      if (!adds)
        continue;
      std::copy_n(&plan.lowerAt[r * m], m, &plan.lowerAt[kept * m]);
      std::copy_n(&plan.upperAt[r * m], m, &plan.upperAt[kept * m]);
      std::copy_n(&plan.densityAt[r * m], m, &plan.densityAt[kept * m]);
      plan.rowShared.push_back(shared ? 1 : 0);
      ++kept;
    }
    plan.rows = kept;
    plan.lowerAt.resize(kept * m);
    plan.upperAt.resize(kept * m);
    plan.densityAt.resize(kept * m);
  }
  for (const VEKSSegmentContinuousField::Comparison& c : comparisons) {
    plan.bound.push_back(c.bound);
    plan.leftOut.push_back(c.leftOut);
  }
  plan.bound.resize(m, 0.0);
  plan.leftOut.resize(m, 0.0);
  plan.integrals.assign(plan.limits.size() + 1, 0.0);
  plan.laidOut = true;
}

bool VEKSSegmentScorer::scoreIndexField(FieldPlan& plan) {
  const long v = plan.kind == Kind::categorical ? VEKSSegmentCategoricalField::comparedIndex(plan.field, current)
                                                : VEKSSegmentDiscreteField::comparedIndex(plan.field, current);
  if (v < 0)
    return false;
  if (v < plan.answerable) {
    char& state = plan.answerState[static_cast<size_t>(v)];
    double* similarity = &plan.answers[static_cast<size_t>(v) * 2 * stride];
    double* term = similarity + stride;
    if (state == kScorerNotAsked) {
      state = kScorerKept;
      for (size_t i = 0; i < segments.size(); ++i) {
        double sim = 0.0, dis = 0.0;
        if (askPart(plan, i, v, sim, dis) != 0)
          state = kScorerAskEachTime; // every segment answers a held value; should one not, ask
        similarity[i] = sim;
        term[i] = sim - alpha * (sim + dis);
      }
    }
    if (state == kScorerKept) {
      // take of every segment, two a step.
      const ScorerPair weight = {plan.weight, plan.weight};
      double* agreementAt = agreements.data();
      double* sumAt = sums.data();
      for (size_t i = 0; i < stride; i += 2) {
        ScorerPair sim, t, agreement, sum;
        std::memcpy(&sim, similarity + i, sizeof sim);
        std::memcpy(&t, term + i, sizeof t);
        std::memcpy(&agreement, agreementAt + i, sizeof agreement);
        std::memcpy(&sum, sumAt + i, sizeof sum);
        agreement += weight * sim;
        sum += weight * t;
        std::memcpy(agreementAt + i, &agreement, sizeof agreement);
        std::memcpy(sumAt + i, &sum, sizeof sum);
      }
      return true;
    }
  }
  bool any = false;
  for (size_t i = 0; i < segments.size(); ++i) {
    double sim = 0.0, dis = 0.0;
    if (askPart(plan, i, v, sim, dis) == 0) {
      take(i, sim, dis, plan.weight);
      any = true;
    }
  }
  return any;
}

bool VEKSSegmentScorer::scoreContinuousField(FieldPlan& plan) {
  if (!plan.laidOut) {
    bool any = false;
    for (size_t i = 0; i < segments.size(); ++i) {
      double sim = 0.0, dis = 0.0;
      const VEKSSegmentContinuousField* part = plan.continuousParts[i];
      const short rc = current ? part->fieldSimilarity81(plan.field, sim, dis, plan.position)
                               : part->fieldSimilarity(plan.field, sim, dis, plan.position);
      if (rc == 0) {
        take(i, sim, dis, plan.weight);
        any = true;
      }
    }
    return any;
  }
  double x = 0.0;
  if (plan.field->castNumeric()->getOutlierValue(x) == 0 || !std::isfinite(x))
    return false;
  const size_t limits = plan.limits.size();
  if (plan.table != nullptr) {
    for (size_t k = 0; k < limits; ++k)
      plan.integrals[k] = vekGaussIntegralUpTo(plan.limits[k], x, *plan.table);
  }
  const double* integral = plan.integrals.data();
  double* sims = fieldSimilarities.data();
  switch (stride / 2) {
  case 1: sumRows<1>(plan, integral, sims); break;
  case 2: sumRows<2>(plan, integral, sims); break;
  case 3: sumRows<3>(plan, integral, sims); break;
  case 4: sumRows<4>(plan, integral, sims); break;
  case 5: sumRows<5>(plan, integral, sims); break;
  case 6: sumRows<6>(plan, integral, sims); break;
  case 7: sumRows<7>(plan, integral, sims); break;
  case 8: sumRows<8>(plan, integral, sims); break;
  default: sumRows<0>(plan, integral, sims); break;
  }
  takeSimilarities(plan, sims);
  return true;
}

template <size_t pairs>
void VEKSSegmentScorer::sumRows(const FieldPlan& plan, const double* integral, double* sims) const {
  const size_t m = stride;
  // Held in registers for up to eight pairs, in sims beyond; either way each lane adds its terms in
  // row order, the same operations as alone.
  ScorerPair held[pairs > 0 ? pairs : 1] = {};
  const size_t steps = pairs > 0 ? pairs : m / 2;
  if constexpr (pairs == 0)
    std::fill(sims, sims + m, 0.0);
  const auto add = [&held, sims](size_t p, ScorerPair term) {
    if constexpr (pairs > 0) {
      held[p] += term;
    } else {
      ScorerPair sum;
      std::memcpy(&sum, sims + 2 * p, sizeof sum);
      sum += term;
      std::memcpy(sims + 2 * p, &sum, sizeof sum);
    }
  };
  for (size_t b = 0; b < plan.rows; ++b) {
    const uint32_t* lower = &plan.lowerAt[b * m];
    const uint32_t* upper = &plan.upperAt[b * m];
    const double* density = &plan.densityAt[b * m];
    if (plan.aligned && plan.rowShared[b]) {
      // One bucket between the same limits for all segments: one integral over it.
      const double over = integral[upper[0]] - integral[lower[0]];
      const ScorerPair across = {over, over};
#pragma GCC unroll 8
      for (size_t p = 0; p < steps; ++p) {
        ScorerPair d;
        std::memcpy(&d, density + 2 * p, sizeof d);
        add(p, d * across);
      }
    } else {
      // An entry without bucket (and the lane past the segments) adds 0.0 * (0.0 - 0.0).
#pragma GCC unroll 8
      for (size_t p = 0; p < steps; ++p) {
        const size_t i = 2 * p;
        const ScorerPair term = {density[i] * (integral[upper[i]] - integral[lower[i]]),
                                 density[i + 1] * (integral[upper[i + 1]] - integral[lower[i + 1]])};
        add(p, term);
      }
    }
  }
  if constexpr (pairs > 0)
    std::memcpy(sims, held, sizeof held);
}

void VEKSSegmentScorer::takeSimilarities(const FieldPlan& plan, const double* sims) {
  // Per segment: the similarity clamped to its bound, then take, two segments a step.
  const ScorerPair weight = {plan.weight, plan.weight}, a = {alpha, alpha}, zero = {0.0, 0.0};
  const double* boundAt = plan.bound.data();
  const double* leftOutAt = plan.leftOut.data();
  double* agreementAt = agreements.data();
  double* sumAt = sums.data();
  for (size_t i = 0; i < stride; i += 2) {
    ScorerPair sim, bound, leftOut, agreement, sum;
    std::memcpy(&sim, sims + i, sizeof sim);
    std::memcpy(&bound, boundAt + i, sizeof bound);
    std::memcpy(&leftOut, leftOutAt + i, sizeof leftOut);
    ScorerPair dis = bound - sim - leftOut;
    const auto below = dis < zero;
    sim = below ? bound : sim;
    dis = below ? zero : dis;
    std::memcpy(&agreement, agreementAt + i, sizeof agreement);
    std::memcpy(&sum, sumAt + i, sizeof sum);
    agreement += weight * sim;
    sum += weight * (sim - a * (sim + dis));
    std::memcpy(agreementAt + i, &agreement, sizeof agreement);
    std::memcpy(sumAt + i, &sum, sizeof sum);
  }
}

bool VEKSSegmentScorer::scoreRecord() {
  std::fill(sums.begin(), sums.end(), 0.0);
  std::fill(agreements.begin(), agreements.end(), 0.0);
  bool any = false;
  for (FieldPlan& plan : fields) {
    if (plan.field == nullptr)
      continue;
    if (plan.kind == Kind::continuous ? scoreContinuousField(plan) : scoreIndexField(plan))
      any = true;
  }
  if (!any) {
    // As a comparison of the first segment that found nothing to compare leaves it.
    if (!segments.empty())
      segments.front()->keepComparison(0.0, 0.0);
    return false;
  }
  for (size_t i = 0; i < segments.size(); ++i) {
    scores[i] = 2.0 * sums[i];
    similarities[i] = agreements[i];
    segments[i]->keepComparison(scores[i], similarities[i]);
  }
  return true;
}
