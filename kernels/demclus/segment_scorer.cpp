// VEKSSegmentScorer: the layout of a fixed model's comparisons and the per-record sums over it (see
// segment_scorer.h). Each answer comes from the parts' own routines — laid out at construction or
// asked per record — so the two ways of scoring cannot drift apart.
#include "kernels/demclus/segment_scorer.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "common/categorical_field.h"
#include "common/numeric_field.h"

namespace {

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

} // namespace

VEKSSegmentScorer::VEKSSegmentScorer(VEKSModelContext& model, const Segments& segments,
                                     const VEKSSegment::NumericFields& continuous,
                                     const VEKSSegment::NumericFields& discrete,
                                     const VEKSSegment::CategoricalFields& categorical)
    : model(model), segments(segments), current(model.usesCurrentVariant() != 0),
      alpha(model.getSimilarityThreshold()) {
  const VEKArray<double>*wCont = nullptr, *wDisc = nullptr, *wCat = nullptr;
  const size_t n = segments.size();
  sums.assign(n, 0.0);
  agreements.assign(n, 0.0);
  scores.assign(n, 0.0);
  similarities.assign(n, 0.0);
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
  const size_t stride = 2 * segments.size();
  if (values <= 0 || stride == 0 || static_cast<size_t>(values) > kScorerAnswerLimit / stride)
    return;
  plan.answers.assign(static_cast<size_t>(values) * stride, 0.0);
  for (long v = 0; v < values; ++v) {
    double* row = &plan.answers[static_cast<size_t>(v) * stride];
    for (size_t i = 0; i < segments.size(); ++i)
      if (askPart(plan, i, v, row[2 * i], row[2 * i + 1]) != 0) {
        // Every segment answers a held value; should one not, the parts are asked per record.
        plan.answers.clear();
        return;
      }
  }
  plan.answeredValues = values;
}

void VEKSSegmentScorer::planContinuousField(FieldPlan& plan) {
  plan.table = model.getGaussTable(plan.position);
  std::unordered_map<double, uint32_t> seen;
  VEKSSegmentContinuousField::Comparison comparison;
  plan.bucketsFrom.push_back(0);
  for (const VEKSSegmentContinuousField* part : plan.continuousParts) {
    if (!part->comparisonOf(plan.position, current, comparison)) {
      plan.limits.clear();
      plan.buckets.clear();
      plan.bucketsFrom.clear();
      plan.bound.clear();
      plan.leftOut.clear();
      return;
    }
    for (size_t b = 0; b < comparison.density.size(); ++b)
      plan.buckets.push_back({scorerLimitIndex(comparison.lower[b], plan.limits, seen),
                              scorerLimitIndex(comparison.upper[b], plan.limits, seen),
                              comparison.density[b]});
    plan.bucketsFrom.push_back(plan.buckets.size());
    plan.bound.push_back(comparison.bound);
    plan.leftOut.push_back(comparison.leftOut);
  }
  plan.integrals.assign(plan.limits.size(), 0.0);
  plan.laidOut = true;
}

bool VEKSSegmentScorer::scoreIndexField(const FieldPlan& plan) {
  const long v = plan.kind == Kind::categorical ? VEKSSegmentCategoricalField::comparedIndex(plan.field, current)
                                                : VEKSSegmentDiscreteField::comparedIndex(plan.field, current);
  if (v < 0)
    return false;
  if (v < plan.answeredValues) {
    const double* row = &plan.answers[static_cast<size_t>(v) * 2 * segments.size()];
    for (size_t i = 0; i < segments.size(); ++i)
      take(i, row[2 * i], row[2 * i + 1], plan.weight);
    return true;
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
  const Bucket* bucket = plan.buckets.data();
  for (size_t i = 0; i < segments.size(); ++i) {
    double sim = 0.0;
    for (size_t b = plan.bucketsFrom[i]; b < plan.bucketsFrom[i + 1]; ++b)
      sim += bucket[b].density * (integral[bucket[b].upper] - integral[bucket[b].lower]);
    const double bound = plan.bound[i];
    double dis = bound - sim - plan.leftOut[i];
    if (dis < 0) {
      sim = bound;
      dis = 0.0;
    }
    take(i, sim, dis, plan.weight);
  }
  return true;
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
