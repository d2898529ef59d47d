// Categorical and discrete field parts: counts by value index with the weighted counts C and B,
// and their old and current similarity answers (see segment_fields.h).
#include <cmath>

#include "fields/field.h"
#include "fields/numeric_field.h"
#include "kernels/demclus/segment_fields.h"
#include "kernels/demclus/value_weights.h"
#include "results/similarity_matrix.h"

// Keeps per-value counts for a segment and turns them into agreement and disagreement figures for
// a compared value. Adding and removing both go through countIndex, which moves the base counts,
// frequencySum, C and B together; the copying constructors rebuild the same sums from existing
// counts. A field comparison first reduces the field to a value index, then indexSimilarity picks
// the old or current formula. Both formulas sum the agreeing counts and subtract them from a
// running total, so any drift between counts and totals goes straight into the dissimilarity.
double vekMatrixCell(const VEKSimilarityMatrix& m, long r, long c) {
  // Outside the matrix, the diagonal default needs equal indexes and a square matrix. With 3 x 3,
  // cell (5, 5) takes the diagonal default and (5, 6) the off-diagonal one; with 3 x 4, (5, 5)
  // takes the off-diagonal one too.
  if (r < 0 || c < 0 || r >= m.getRows() || c >= m.getCols())
    return (r == c && m.getRows() == m.getCols()) ? m.getDiagDefault() : m.getOffDiagDefault();
  return m.cell(static_cast<int32_t>(r), static_cast<int32_t>(c));
}

// Any result other than VEK_WT_NONE implies non-null weights. Code that branches on the type
// relies on this when it dereferences weights without a check of its own.
long vekWeightingTypeOf(const VEKSValueWeights* weights, int weighted) {
  return (weighted == 1 && weights != nullptr) ? weights->getWeightingType()
                                               : static_cast<long>(VEK_WT_NONE);
}

namespace {

// A matrix whose off-diagonal cells are all 0.0: only the value itself can agree with it.
bool diagonalOnly(const VEKSimilarityMatrix& m) {
  // Answering 0 for a matrix that happens to be diagonal costs only time: callers then walk the
  // whole row and reach the same sum. A wrong 1 would drop agreeing counts.
  const int32_t kind = m.getStorageKind();
  return kind == 1 || (kind == 0 && m.getOffDiagDefault() == 0.0);
}

} // namespace

// ---- shared part ------------------------------------------------------------------------------

VEKSSegmentIndexField::VEKSSegmentIndexField(VEKSModelContext* model,
                                             const VEKSValueWeights* weights, int weighted)
    : weights(weights), weighted(weights != nullptr && weighted == 1 ? 1 : 0), weightedCount(0.0),
      complementWeightedCount(0.0), model(model) {}

// Fills only frequencySum. C and B stay 0 here because their terms differ between categorical and
// discrete parts, so the derived constructor has to set them.
VEKSSegmentIndexField::VEKSSegmentIndexField(VEKSModelContext* model,
                                             const VEKSValueWeights* weights,
                                             const VEKDiscreteStatistics& statistics, int weighted)
    : VEKDiscreteStatistics(statistics), weights(weights),
      weighted(weights != nullptr && weighted == 1 ? 1 : 0), weightedCount(0.0),
      complementWeightedCount(0.0), model(model) {
  const VEKArray<long>* f = getFrequencies();
  for (long j = 0; f && j < f->count; ++j)
    frequencySum += f->items[j];
}

long VEKSSegmentIndexField::getEntries() const {
  const VEKArray<long>* f = getFrequencies();
  return f ? f->count : 0;
}

// A compared index may lie beyond the array; it then counts as a value the segment does not hold.
long VEKSSegmentIndexField::countOf(long j) const {
  const VEKArray<long>* f = getFrequencies();
  return (f && j >= 0 && j < f->count) ? f->items[j] : 0;
}

// The base statistics change first: if update fails, the early return leaves frequencySum, C and B
// as they were, still in step with the counts.
short VEKSSegmentIndexField::countIndex(long v, int sign, double unweightedStep) {
  short rc = update(v, 1, sign);
  if (rc < 0)
    return rc;
  if (v < 0)
    return 1;
  frequencySum += sign;
  const long type = vekWeightingTypeOf(weights, weighted);
  // A probability type adds the value's probability weight to C and leaves B alone. Adding a value
  // with weight 0.25 moves C by +0.25, and removing it by -0.25.
  if (vekIsProbWeighting(type)) {
    weightedCount += sign * weights->getProbWeight(v);
  } else if (vekIsInfoWeighting(type)) {
    complementWeightedCount += sign * weights->getComplementInfoWeight(v);
    // In the information types C sums logarithms: p = 0.25 contributes about -1.386. A weight of 0
    // is skipped because its logarithm is minus infinity, which no later removal could take out of
    // C again.
    const double p = weights->getProbWeight(v);
    if (p > 0)
      weightedCount += sign * std::log(p);
  } else {
    // The step is 1.0 for categorical values and for discrete values that are kept, but 0.0 for a
    // discrete value the outlier treatment drops. Such a value still raises frequencySum, so the
    // two totals can differ.
    weightedCount += sign * unweightedStep;
  }
  return 0;
}

// Leaves frequencySum, C and B alone, so records without a value add nothing to a dissimilarity.
void VEKSSegmentIndexField::countMissing(int sign) { update(-1, 0, sign); }

// Needs non-null weights, since the loop reads them before it looks at the type. The terms must
// match those of countIndex, or later removals would not cancel them. For a probability type,
// counts 3 and 2 with weights 0.5 and 0.25 give C = 1.5 + 0.5 = 2.0.
void VEKSSegmentIndexField::weightedSumsFromCounts() {
  const long type = vekWeightingTypeOf(weights, weighted);
  weightedCount = complementWeightedCount = 0.0;
  for (long j = 0; j < getEntries(); ++j) {
    const double n = static_cast<double>(countOf(j));
    const double p = weights->getProbWeight(j);
    if (vekIsProbWeighting(type)) {
      weightedCount += n * p;
    } else if (vekIsInfoWeighting(type)) {
      if (p > 0)
        weightedCount += n * std::log(p);
      complementWeightedCount += n * weights->getComplementInfoWeight(j);
    }
  }
}

// Similarity is the sum of count times cell times weight over row v; dissimilarity is the matching
// total minus that sum. Unweighted, with counts 4 and 6 and cells 1.0 and 0.5, sim = 4 + 3 = 7 and
// dis = 10 - 7 = 3.
short VEKSSegmentIndexField::oldSimilarity(long v, long J, const VEKSimilarityMatrix* M,
                                           double frequencySumIn, double& sim,
                                           double& dis) const {
  sim = dis = 0.0;
  if (v < 0)
    return 1;
  const long type = vekWeightingTypeOf(weights, weighted);
  // Off-diagonal cells of 0.0 add nothing to any of the sums below.
  long from = 0, to = J < getEntries() ? J : getEntries();
  // Narrows the loop to column v. With to = 5, v = 2 gives the range 2 to 3, one pass; v = 7 gives
  // 7 to 7, no pass, so an index beyond the counts agrees with nothing.
  if (M && diagonalOnly(*M)) {
    from = v;
    to = v < to ? v + 1 : v;
  }
  // Two sums are needed because agreement uses the information weight while the total B is built
  // from complement weights. C cannot serve as the total here, as it holds logarithms.
  if (vekIsInfoWeighting(type)) {
    double agree = 0.0, complement = 0.0;
    if (M) {
      for (long j = from; j < to; ++j) {
        const long n = countOf(j);
        if (n <= 0)
          continue;
        const double s = n * vekMatrixCell(*M, v, j);
        agree += s * weights->getInfoWeight(j);
        complement += s * weights->getComplementInfoWeight(j);
      }
    } else {
      agree = countOf(v) * weights->getInfoWeight(v);
      complement = countOf(v) * weights->getComplementInfoWeight(v);
    }
    sim = agree;
    dis = complementWeightedCount - complement;
    return 0;
  }
  const bool prob = vekIsProbWeighting(type);
  if (M) {
    for (long j = from; j < to; ++j) {
      const long n = countOf(j);
      if (n != 0)
        sim += n * vekMatrixCell(*M, v, j) * (prob ? weights->getProbWeight(j) : 1.0);
    }
  } else {
    sim = countOf(v) * (prob ? weights->getProbWeight(v) : 1.0);
  }
  // An unweighted part subtracts from the full count, not from C. With 10 counted values, one of
  // them a dropped outlier, and sim = 7, this gives 3, where currentSimilarity would give 9 - 7 =
  // 2.
  dis = (prob ? weightedCount : frequencySumIn) - sim;
  return 0;
}

// Cells equal to 0.0 add nothing, so summing over the members' values with a non-zero cell is the
// sum over the non-zero columns of row v; a diagonal matrix needs the one cell (v, v).
short VEKSSegmentIndexField::currentSimilarity(long v, long J, const VEKSimilarityMatrix* M,
                                               double& sim, double& dis) const {
  sim = dis = 0.0;
  if (v < 0)
    return 1;
  // Without a matrix only the value itself agrees, with a full 1.0 per member.
  if (!M) {
    sim = static_cast<double>(countOf(v));
  } else if (diagonalOnly(*M)) {
    // J limits the row here just as it limits the loop below.
    sim = v < J ? countOf(v) * vekMatrixCell(*M, v, v) : 0.0;
  } else {
    const long entries = J < getEntries() ? J : getEntries();
    for (long j = 0; j < entries; ++j) {
      const long n = countOf(j);
      if (n == 0)
        continue;
      const double s = vekMatrixCell(*M, v, j);
      if (s != 0.0)
        sim += n * s;
    }
  }
  dis = weightedCount - sim;
  return 0;
}

// ---- categorical ------------------------------------------------------------------------------

VEKSSegmentCategoricalField::VEKSSegmentCategoricalField(short& rc, VEKSModelContext* model,
                                                         const VEKSValueWeights* weights,
                                                         int weighted)
    : VEKSSegmentIndexField(model, weights, weighted) {
  rc = 0;
}

VEKSSegmentCategoricalField::VEKSSegmentCategoricalField(short& rc, VEKSModelContext* model,
                                                         const VEKSValueWeights* weights,
                                                         const VEKDiscreteStatistics& statistics,
                                                         int weighted)
    : VEKSSegmentIndexField(model, weights, statistics, weighted) {
  rc = 0;
  // Tests the member, not the parameter of the same name: the base constructor clears the member
  // when weights is null, and weightedSumsFromCounts would dereference that null pointer.
  if (this->weighted)
    weightedSumsFromCounts();
  else
    weightedCount = static_cast<double>(frequencySum);
}

namespace {

// The value index of a field that holds a value, or -1.
long heldIndex(VEKField* field) {
  // Folds both cases, no value and a negative index, into -1, so comparisons need a single test.
  long v = -1;
  if (!field->getValueIndex(v) || v < 0)
    return -1;
  return v;
}

} // namespace

short VEKSSegmentCategoricalField::addValue(VEKField* field) {
  long v = -1;
  if (!field->getValueIndex(v)) {
    countMissing(1);
    return 1;
  }
  return countIndex(v, 1, 1.0);
}

// Mirrors addValue with the opposite sign, so the totals come back only if the field holds the
// same value as when it was added.
short VEKSSegmentCategoricalField::removeValue(VEKField* field) {
  long v = -1;
  if (!field->getValueIndex(v)) {
    countMissing(-1);
    return 1;
  }
  return countIndex(v, -1, 1.0);
}

short VEKSSegmentCategoricalField::valueSimilarity(long v, long J, double& sim, double& dis,
                                                   long f) const {
  return oldSimilarity(v, J, model->getCategoricalMatrix(f), static_cast<double>(frequencySum),
                       sim, dis);
}

short VEKSSegmentCategoricalField::valueSimilarity81(long v, long J, const VEKSimilarityMatrix* M,
                                                     double& sim, double& dis) const {
  return currentSimilarity(v, J, M, sim, dis);
}

// The missing value is tested before the empty part, so an empty part still answers 1 for a field
// without a value.
short VEKSSegmentIndexField::startComparison(long v, double& sim, double& dis) const {
  sim = dis = 0.0;
  if (v < 0)
    return 1;
  return getEntries() == 0 ? 0 : 2;
}

// The variant makes no difference here, because no outlier treatment is applied to categorical
// values.
long VEKSSegmentCategoricalField::comparedIndex(VEKField* field, bool) { return heldIndex(field); }

// The old variant ignores M and looks its matrix up in the model through f; the current one
// ignores f. That is why the callers below pass nullptr or -1 for the unused one.
short VEKSSegmentCategoricalField::indexSimilarity(long v, bool current, const VEKSimilarityMatrix* M,
                                                   long f, double& sim, double& dis) const {
  const short st = startComparison(v, sim, dis);
  if (st != 2)
    return st;
  return current ? valueSimilarity81(v, getEntries(), M, sim, dis)
                 : valueSimilarity(v, getEntries(), sim, dis, f);
}

short VEKSSegmentCategoricalField::fieldSimilarity(VEKField* field, double& sim, double& dis,
                                                   long f) const {
  return indexSimilarity(comparedIndex(field, false), false, nullptr, f, sim, dis);
}

short VEKSSegmentCategoricalField::fieldSimilarity81(VEKField* field, double& sim, double& dis,
                                                     const VEKSimilarityMatrix* M) const {
  return indexSimilarity(comparedIndex(field, true), true, M, -1, sim, dis);
}

// ---- discrete ---------------------------------------------------------------------------------

VEKSSegmentDiscreteField::VEKSSegmentDiscreteField(short& rc, VEKSModelContext* model,
                                                   const VEKSValueWeights* weights,
                                                   VEKNumericField* /*field*/,
                                                   double /*distanceUnit*/, int weighted)
    : VEKSSegmentIndexField(model, weights, weighted) {
  rc = 0;
}

VEKSSegmentDiscreteField::VEKSSegmentDiscreteField(short& rc, VEKSModelContext* model,
                                                   const VEKSValueWeights* weights,
                                                   const VEKDiscreteStatistics& statistics,
                                                   VEKNumericField* field,
                                                   double /*distanceUnit*/, int weighted)
    : VEKSSegmentIndexField(model, weights, statistics, weighted) {
  rc = 0;
  // The member is tested for the same reason as in the categorical constructor: the parameter may
  // be 1 while weights is null.
  if (this->weighted) {
    weightedSumsFromCounts();
    return;
  }
  // C takes only the counts of kept values, matching the steps of changeValue. Counts 5, 3 and 2
  // with the last value dropped give C = 8 while frequencySum is 10. The array belongs to this
  // constructor, which deletes it; a null field leaves C at 0.
  VEKArray<double>* values = field ? field->getValueReals() : nullptr;
  for (long j = 0; values && j < values->count; ++j)
    if (keepsValue(field, values, j))
      weightedCount += static_cast<double>(countOf(j));
  delete values;
}

int VEKSSegmentDiscreteField::keepsValue(const VEKNumericField* field,
                                         const VEKArray<double>* values, long j) {
  // Only the answer matters; the treated value is discarded.
  double treated = 0.0;
  return field->getOutlierValueOfValue(values->get(j), treated);
}

// Adding and removing share this code so that a removal takes out of C the same step the addition
// put in. That holds as long as the field's outlier treatment stays the same in between.
short VEKSSegmentDiscreteField::changeValue(VEKField* field, int sign) {
  double x = 0.0;
  if (!field->getValueReal(x)) {
    countMissing(sign);
    return 1;
  }
  // The count goes to the index of the untreated value, even when the treatment drops it; only the
  // step for C depends on the treatment.
  const long v = field->getValueIndex();
  double treated = 0.0;
  const int kept = field->castNumeric()->getOutlierValueOfValue(x, treated);
  return countIndex(v, sign, kept ? 1.0 : 0.0);
}

short VEKSSegmentDiscreteField::addValue(VEKField* field) { return changeValue(field, 1); }

short VEKSSegmentDiscreteField::removeValue(VEKField* field) { return changeValue(field, -1); }

short VEKSSegmentDiscreteField::valueSimilarity(long v, double& sim, double& dis,
                                                const VEKSimilarityMatrix* M) const {
  return oldSimilarity(v, getEntries(), M, static_cast<double>(frequencySum), sim, dis);
}

short VEKSSegmentDiscreteField::valueSimilarity81(long v, long J, const VEKSimilarityMatrix* M,
                                                  double& sim, double& dis) const {
  return currentSimilarity(v, J, M, sim, dis);
}

// The old variant compares the untreated index. The current one treats outliers first, and a value
// the treatment gives no index for is compared as missing.
long VEKSSegmentDiscreteField::comparedIndex(VEKField* field, bool current) {
  if (!current)
    return heldIndex(field);
  long v = -1;
  return field->castNumeric()->getOutlierIndexValue(v) ? v : -1;
}

short VEKSSegmentDiscreteField::indexSimilarity(long v, bool current, const VEKSimilarityMatrix* M,
                                                double& sim, double& dis) const {
  // The old variant goes without startComparison: in an unweighted part with no counts the sums
  // are empty, so it answers 0 with both results 0.0 anyway.
  if (!current) {
    sim = dis = 0.0;
    return v < 0 ? 1 : valueSimilarity(v, sim, dis, M);
  }
  const short st = startComparison(v, sim, dis);
  return st != 2 ? st : valueSimilarity81(v, getEntries(), M, sim, dis);
}

short VEKSSegmentDiscreteField::fieldSimilarity(VEKField* field, double& sim, double& dis,
                                                const VEKSimilarityMatrix* M) const {
  return indexSimilarity(comparedIndex(field, false), false, M, sim, dis);
}

short VEKSSegmentDiscreteField::fieldSimilarity81(VEKField* field, double& sim, double& dis,
                                                  const VEKSimilarityMatrix* M) const {
  return indexSimilarity(comparedIndex(field, true), true, M, sim, dis);
}
