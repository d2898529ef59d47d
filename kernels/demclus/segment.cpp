// VEKSSegment: construction of the parts, adding and removing records, scoring a record and the
// segment quality in both variants (see segment.h).
#include "kernels/demclus/segment.h"

#include <memory>

#include "fields/categorical_field.h"
#include "common/new_handler.h"
#include "fields/numeric_field.h"
#include "kernels/demclus/value_weights.h"

namespace {

// Keeps one cluster as a set of per-field parts and computes its scores from them. Both
// constructors hand maker functions to buildParts, which fills the arrays so that one position
// means the same field in the part, weight and quality arrays. Adding or removing a record passes
// the fields' current values on to the parts. Record score, quality and reference score are
// templates on the variant flag: they ask each active part for an agreement and a disagreement,
// apply the model's field weights and sum up. For continuous fields the bucket range is state on
// the model and must be set before it is read.
template <class T>
long countOf(const VEKArray<T>* a) {
  return a ? a->count : 0;
}

// A null list reads as a list of null items, so callers need just one test to skip a field.
template <class T>
T* itemOf(const VEKArray<T*>* a, long i) {
  return a ? a->get(i) : nullptr;
}

// The array holds plain pointers, so the parts are deleted one by one before it. A null array is
// accepted because release may run after createArrays stopped half way.
template <class T>
void deleteParts(VEKArray<T*>* parts) {
  if (!parts)
    return;
  for (long i = 0; i < parts->count; ++i)
    delete parts->items[i];
  delete parts;
}

// A null result makes the constructors build an unweighted part. That is the case for every field
// when the model applies no value weighting.
const VEKSValueWeights* weightsOf(const VEKArray<VEKSValueWeights*>* weights, long i) {
  return weights ? weights->get(i) : nullptr;
}

// An empty continuous part shaped like the field's global histogram.
VEKSSegmentContinuousField* newContinuousPart(VEKSModelContext* model, const VEKNumericField* field,
                                              const VEKSValueWeights* weights, double unit) {
  // A field that is null or has no global statistics takes its shape from this empty object. It is
  // static so that the reference g can bind to it without a copy.
  static const VEKContinuousStatistics none;
  const VEKContinuousStatistics& g =
      (field && field->getContStatistics()) ? *field->getContStatistics() : none;
  short rc = 0;
  const int weighted = weights != nullptr;
  // A list of limits takes precedence, since buckets of uneven width can be reproduced only from
  // the limits themselves.
  if (g.getLimits() && g.getLimits()->count >= 1)
    return new VEKSSegmentContinuousField(rc, model, g.getLimits(), g.getWidthUnit(),
                                          g.getMinimum(), g.getMaximum(), weights, unit, weighted);
  // Without a limit list one width serves all buckets, and it is read off bucket 1: limits of 10
  // and 15 give a width of 5.
  double lower = 0.0, upper = 0.0;
  g.getBucketLimits(1, lower, upper);
  return new VEKSSegmentContinuousField(rc, model, g.getNumberOfBuckets(), upper - lower,
                                        g.getLowerLimit(), g.getUpperLimit(), g.getMinimum(),
                                        g.getMaximum(), weights, unit, weighted);
}

} // namespace

// The three weight pointers are written only when the model applies value weighting. The caller
// must therefore pass them in as null, or weightsOf would read an unset pointer.
void VEKSSegment::createArrays(long nCont, long nDisc, long nCat, long nSuppCont, long nSuppDisc,
                               long nSuppCat, const VEKArray<VEKSValueWeights*>*& wCont,
                               const VEKArray<VEKSValueWeights*>*& wDisc,
                               const VEKArray<VEKSValueWeights*>*& wCat) {
  if (model->appliesValueWeighting())
    model->getValueWeights(wCont, wDisc, wCat);
  // The part arrays are filled later through add. Their count tells deleteParts how far the
  // filling got, so a partly built segment can be freed as well.
  discreteParts = new DiscreteParts(nullptr, nDisc);
  categoricalParts = new CategoricalParts(nullptr, nCat);
  continuousParts = new ContinuousParts(nullptr, nCont);
  suppDiscreteParts = new DiscreteParts(nullptr, nSuppDisc);
  suppCategoricalParts = new CategoricalParts(nullptr, nSuppCat);
  suppContinuousParts = new ContinuousParts(nullptr, nSuppCont);
  categoricalQualities = new VEKArray<double>(0.0, nCat);
  discreteQualities = new VEKArray<double>(0.0, nDisc);
  continuousQualities = new VEKArray<double>(0.0, nCont);
}

// Setting the pointers to null afterwards makes a second call harmless. Deleting a null quality
// array has no effect, so this also works when not all arrays were created.
void VEKSSegment::release() {
  deleteParts(discreteParts);
  deleteParts(categoricalParts);
  deleteParts(continuousParts);
  deleteParts(suppDiscreteParts);
  deleteParts(suppCategoricalParts);
  deleteParts(suppContinuousParts);
  delete categoricalQualities;
  delete discreteQualities;
  delete continuousQualities;
  discreteParts = suppDiscreteParts = nullptr;
  categoricalParts = suppCategoricalParts = nullptr;
  continuousParts = suppContinuousParts = nullptr;
  categoricalQualities = discreteQualities = continuousQualities = nullptr;
}

VEKSSegment::~VEKSSegment() { release(); }

// Both constructors: the arrays, then the parts of each kind from its maker (given the position
// and the field's value weights), active kinds categorical, discrete, continuous, then the
// supplementary ones; out of memory frees what was built and passes the exception on.
template <class Cat, class Disc, class Cont, class SuppCat, class SuppDisc, class SuppCont>
void VEKSSegment::buildParts(short& rc, const long (&n)[6], Cat cat, Disc disc, Cont cont,
                             SuppCat suppCat, SuppDisc suppDisc, SuppCont suppCont) {
  rc = 0;
  try {
    const VEKArray<VEKSValueWeights*>*wCont = nullptr, *wDisc = nullptr, *wCat = nullptr;
    // The counts in n run continuous, discrete, categorical, then the same kinds for the
    // supplementary fields. The building order below is different, which is why the first loop
    // runs to n[2] and not to n[0].
    createArrays(n[0], n[1], n[2], n[3], n[4], n[5], wCont, wDisc, wCat);
    for (long i = 0; i < n[2]; ++i)
      categoricalParts->add(cat(i, weightsOf(wCat, i)));
    for (long i = 0; i < n[1]; ++i)
      discreteParts->add(disc(i, weightsOf(wDisc, i)));
    for (long i = 0; i < n[0]; ++i)
      continuousParts->add(cont(i, weightsOf(wCont, i)));
    for (long i = 0; i < n[5]; ++i)
      suppCategoricalParts->add(suppCat(i));
    for (long i = 0; i < n[4]; ++i)
      suppDiscreteParts->add(suppDisc(i));
    for (long i = 0; i < n[3]; ++i)
      suppContinuousParts->add(suppCont(i));
  } catch (const VEKMemoryException&) {
    // The destructor does not run for an object whose constructor throws, so the parts must be
    // freed here. rc refers to the caller's variable, which still holds -2 when the exception
    // arrives there.
    rc = -2;
    release();
    throw;
  }
}

// The makers read the field lists without a null check. That holds because buildParts calls a
// maker only for positions below the count of its list, and a null list counts as 0. The list of
// active discrete fields is kept as a bare pointer for the later quality calls, so it must outlive
// the segment.
VEKSSegment::VEKSSegment(short& rc, const NumericFields* continuous, const NumericFields* discrete,
                         const CategoricalFields* categorical, const NumericFields* suppContinuous,
                         const NumericFields* suppDiscrete, const CategoricalFields* suppCategorical,
                         const VEKArray<double>* continuousUnits,
                         const VEKArray<double>* discreteUnits, VEKSModelContext* model)
    : model(model), activeDiscreteFields(discrete) {
  short st = 0;
  const long n[6] = {countOf(continuous),     countOf(discrete),     countOf(categorical),
                     countOf(suppContinuous), countOf(suppDiscrete), countOf(suppCategorical)};
  buildParts(
      rc, n,
      [&](long, const VEKSValueWeights* w) {
        return new VEKSSegmentCategoricalField(st, model, w, w != nullptr);
      },
      [&](long i, const VEKSValueWeights* w) {
        // The unit is -1.0 when the caller gave no unit list; supplementary parts are given that
        // value in all cases.
        return new VEKSSegmentDiscreteField(st, model, w, discrete->get(i),
                                            discreteUnits ? discreteUnits->get(i) : -1.0,
                                            w != nullptr);
      },
      [&](long i, const VEKSValueWeights* w) {
        return newContinuousPart(model, continuous->get(i), w,
                                 continuousUnits ? continuousUnits->get(i) : -1.0);
      },
      [&](long) { return new VEKSSegmentCategoricalField(st, model, nullptr, 0); },
      [&](long i) {
        return new VEKSSegmentDiscreteField(st, model, nullptr, suppDiscrete->get(i), -1.0, 0);
      },
      [&](long i) { return newContinuousPart(model, suppContinuous->get(i), nullptr, -1.0); });
}

VEKSSegment::VEKSSegment(short& rc, const ContinuousStats* continuous, const DiscreteStats* discrete,
                         const DiscreteStats* categorical, const ContinuousStats* suppContinuous,
                         const DiscreteStats* suppDiscrete, const DiscreteStats* suppCategorical,
                         const NumericFields* discreteFields,
                         const NumericFields* suppDiscreteFields,
                         const VEKArray<double>* continuousUnits,
                         const VEKArray<double>* discreteUnits, VEKSModelContext* model)
    : model(model), activeDiscreteFields(discreteFields) {
  static const VEKDiscreteStatistics noDiscrete;
  static const VEKContinuousStatistics noContinuous;
  // A null list or item is replaced by a static empty statistics object. The reference returned
  // stays valid after the lambda ends, and the part then starts without any values.
  auto discreteOf = [](const DiscreteStats* a, long i) -> const VEKDiscreteStatistics& {
    const VEKDiscreteStatistics* s = itemOf(a, i);
    return s ? *s : noDiscrete;
  };
  auto continuousOf = [](const ContinuousStats* a, long i) -> const VEKContinuousStatistics& {
    const VEKContinuousStatistics* s = itemOf(a, i);
    return s ? *s : noContinuous;
  };
  short st = 0;
  const long n[6] = {countOf(continuous),     countOf(discrete),     countOf(categorical),
                     countOf(suppContinuous), countOf(suppDiscrete), countOf(suppCategorical)};
  buildParts(
      rc, n,
      [&](long i, const VEKSValueWeights* w) {
        return new VEKSSegmentCategoricalField(st, model, w, discreteOf(categorical, i),
                                               w != nullptr);
      },
      [&](long i, const VEKSValueWeights* w) {
        return new VEKSSegmentDiscreteField(st, model, w, discreteOf(discrete, i),
                                            itemOf(discreteFields, i),
                                            discreteUnits ? discreteUnits->get(i) : -1.0,
                                            w != nullptr);
      },
      [&](long i, const VEKSValueWeights* w) {
        // The last argument is the position among the active continuous fields, under which the
        // part asks the model for its bucket range. A supplementary field has no such position and
        // passes -1.
        return new VEKSSegmentContinuousField(st, model, w, continuousOf(continuous, i),
                                              continuousUnits ? continuousUnits->get(i) : -1.0,
                                              w != nullptr, i);
      },
      [&](long i) {
        return new VEKSSegmentCategoricalField(st, model, nullptr, discreteOf(suppCategorical, i),
                                               0);
      },
      [&](long i) {
        return new VEKSSegmentDiscreteField(st, model, nullptr, discreteOf(suppDiscrete, i),
                                            itemOf(suppDiscreteFields, i), -1.0, 0);
      },
      [&](long i) {
        return new VEKSSegmentContinuousField(st, model, nullptr, continuousOf(suppContinuous, i),
                                              -1.0, 0, -1);
      });
}

namespace {

// Every part of one array takes (or gives back) the value of the field at its position; the first
// negative status stops a removal.
template <class Parts, class Fields>
short changeParts(Parts* parts, const Fields* fields, bool add) {
  // The loop runs over the parts, not the fields, so a field list that is null changes nothing and
  // the result is 0.
  for (long i = 0; i < countOf(parts); ++i) {
    VEKField* field = itemOf(fields, i);
    if (!field)
      continue;
    const short rc = add ? parts->items[i]->addValue(field) : parts->items[i]->removeValue(field);
    // Only a negative status ends a removal. A positive one, such as the 1 a continuous part
    // returns for a missing value, lets the loop go on. While adding, the status is ignored and
    // the remaining parts still take their values.
    if (rc < 0 && !add)
      return rc;
  }
  return 0;
}

} // namespace

// The record is not passed as such: each part reads the value its field holds at this moment, so
// the fields must be set to the record before the call. The record counts once even when some of
// its values are missing.
void VEKSSegment::addRecord(const NumericFields* continuous, const NumericFields* discrete,
                            const CategoricalFields* categorical,
                            const NumericFields* suppContinuous, const NumericFields* suppDiscrete,
                            const CategoricalFields* suppCategorical) {
  recordCount += 1;
  changeParts(categoricalParts, categorical, true);
  changeParts(discreteParts, discrete, true);
  changeParts(continuousParts, continuous, true);
  changeParts(suppCategoricalParts, suppCategorical, true);
  changeParts(suppDiscreteParts, suppDiscrete, true);
  changeParts(suppContinuousParts, suppContinuous, true);
}

// The fields must hold the same values as when the record was added, because nothing here checks
// that the record belongs to the segment. The kinds are visited in the same order as in addRecord.
short VEKSSegment::removeRecord(const NumericFields* continuous, const NumericFields* discrete,
                                const CategoricalFields* categorical,
                                const NumericFields* suppContinuous,
                                const NumericFields* suppDiscrete,
                                const CategoricalFields* suppCategorical) {
  recordCount -= 1;
  short rc = changeParts(categoricalParts, categorical, false);
  if (rc >= 0)
    rc = changeParts(discreteParts, discrete, false);
  if (rc >= 0)
    rc = changeParts(continuousParts, continuous, false);
  if (rc >= 0)
    rc = changeParts(suppCategoricalParts, suppCategorical, false);
  if (rc >= 0)
    rc = changeParts(suppDiscreteParts, suppDiscrete, false);
  if (rc >= 0)
    rc = changeParts(suppContinuousParts, suppContinuous, false);
  return rc < 0 ? rc : 0;
}

// One loop for both variants: they differ only in the call each part answers and in the matrix a
// categorical part is given.
template <bool Current>
short VEKSSegment::scoreRecord(const NumericFields* continuous, const NumericFields* discrete,
                               const CategoricalFields* categorical, double& scoreOut,
                               double& similarityOut, int& anyValue) {
  // alpha is the share of agreement at which a field neither helps nor harms the score: s - alpha
  // * (s + d) is 0 exactly when s / (s + d) equals alpha.
  const double alpha = model->getSimilarityThreshold();
  const VEKArray<double>*wCont = nullptr, *wDisc = nullptr, *wCat = nullptr;
  if (model->appliesFieldWeights())
    model->getFieldWeights(wCont, wDisc, wCat);
  double sum = 0.0, agreement = 0.0;
  anyValue = 0;
  // A status other than 0 means the field has nothing to compare, so it leaves both sums alone and
  // does not set anyValue. Without that test the field would still add to the sums.
  auto take = [&](short rc, double s, double d, const VEKArray<double>* weights, long f) {
    if (rc != 0)
      return;
    const double w = weights ? weights->get(f) : 1.0;
    agreement += w * s;
    // With alpha 0.5, weight 1, s = 6 and d = 4 the field adds 6 - 0.5 * 10 = 1, which becomes 2
    // in the final score. With s = 3 and d = 7 it adds -2, so a poor match lowers the score.
    sum += w * (s - alpha * (s + d));
    anyValue = 1;
  };
  // Both are overwritten by each part's call and are meaningful only until the next one, so take
  // must follow directly.
  double s = 0.0, d = 0.0;
  for (long f = 0; f < categoricalParts->count; ++f) {
    VEKField* field = itemOf(categorical, f);
    if (!field)
      continue;
    const VEKSSegmentCategoricalField* part = categoricalParts->items[f];
    // The old variant passes the position f to the part, while the current one is handed the
    // similarity matrix that the model keeps for the field.
    const short rc = Current ? part->fieldSimilarity81(field, s, d, model->getCategoricalMatrix(f))
                             : part->fieldSimilarity(field, s, d, f);
    take(rc, s, d, wCat, f);
  }
  for (long f = 0; f < discreteParts->count; ++f) {
    VEKField* field = itemOf(discrete, f);
    if (!field)
      continue;
    const VEKSSegmentDiscreteField* part = discreteParts->items[f];
    const VEKSimilarityMatrix* M = model->getDiscreteMatrix(f);
    const short rc = Current ? part->fieldSimilarity81(field, s, d, M)
                             : part->fieldSimilarity(field, s, d, M);
    take(rc, s, d, wDisc, f);
  }
  for (long f = 0; f < continuousParts->count; ++f) {
    VEKField* field = itemOf(continuous, f);
    if (!field)
      continue;
    const VEKSSegmentContinuousField* part = continuousParts->items[f];
    const short rc = Current ? part->fieldSimilarity81(field, s, d, f)
                             : part->fieldSimilarity(field, s, d, f);
    take(rc, s, d, wCont, f);
  }
  // The results go to the caller and into the segment, where getScore and getSimilarity read them
  // until the next comparison, keepComparison or startPass. If no field could be compared, both
  // are 0 and the return value is 1.
  score = scoreOut = 2.0 * sum;
  similarity = similarityOut = agreement;
  return anyValue ? 0 : 1;
}

short VEKSSegment::recordSimilarity(const NumericFields* continuous, const NumericFields* discrete,
                                    const CategoricalFields* categorical, double& scoreOut,
                                    double& similarityOut, int& anyValue) {
  return scoreRecord<false>(continuous, discrete, categorical, scoreOut, similarityOut, anyValue);
}

short VEKSSegment::recordSimilarity81(const NumericFields* continuous,
                                      const NumericFields* discrete,
                                      const CategoricalFields* categorical, double& scoreOut,
                                      double& similarityOut, int& anyValue) {
  return scoreRecord<true>(continuous, discrete, categorical, scoreOut, similarityOut, anyValue);
}

template <bool Current>
double VEKSSegment::qualityOf(double& simOut, double& totalOut) {
  const VEKArray<double>*wCont = nullptr, *wDisc = nullptr, *wCat = nullptr;
  // The flag is kept besides the pointers because a weighted model may still leave one kind
  // without a weight list; fields of that kind then count with weight 1.
  const bool weighted = model->appliesFieldWeights();
  if (weighted)
    model->getFieldWeights(wCont, wDisc, wCat);
  double simSum = 0.0, totalSum = 0.0;
  // Field f's sums, weighted, into its quality slot and the segment's sums.
  auto close = [&](double sim, double tot, const VEKArray<double>* weights, long f,
                   VEKArray<double>* qualities) {
    if (weighted) {
      const double w = weights ? weights->get(f) : 1.0;
      sim *= w;
      tot *= w;
    }
    // The weight cancels out of the field's own ratio but not out of the segment's sums. A field
    // with no total, for instance one without any counted value or with weight 0, gets quality 1
    // and adds nothing to the segment.
    qualities->setAt(f, tot > 0 ? sim / tot : 1.0);
    simSum += sim;
    totalSum += tot;
  };
  double s = 0.0, d = 0.0;
  for (long f = 0; f < categoricalParts->count; ++f) {
    const VEKSSegmentCategoricalField* part = categoricalParts->items[f];
    const long J = part->getEntries();
    double sim = 0.0, tot = 0.0;
    for (long j = 0; j < J; ++j) {
      // Members with the same value are compared once and counted n times. Three members with s =
      // 3, d = 1 and one with s = 1, d = 3 give sim = 10 and tot = 16, so a field quality of
      // 0.625.
      const long n = part->getFrequency(j);
      if (n == 0)
        continue;
      if (Current)
        part->valueSimilarity81(j, J, model->getCategoricalMatrix(f), s, d);
      else
        part->valueSimilarity(j, J, s, d, f);
      sim += n * s;
      tot += n * (s + d);
    }
    close(sim, tot, wCat, f, categoricalQualities);
  }
  for (long f = 0; f < discreteParts->count; ++f) {
    const VEKSSegmentDiscreteField* part = discreteParts->items[f];
    const VEKSimilarityMatrix* M = model->getDiscreteMatrix(f);
    const long J = part->getEntries();
    const VEKNumericField* field = itemOf(activeDiscreteFields, f);
    // The list of values is needed only by the current variant, to ask keepsValue about each one.
    // It belongs to this function and is deleted after the loop; for the old variant it stays
    // null.
    VEKArray<double>* values = (Current && field) ? field->getValueReals() : nullptr;
    double sim = 0.0, tot = 0.0;
    for (long j = 0; j < J; ++j) {
      const long n = part->getFrequency(j);
      if (n == 0)
        continue;
      if (Current) {
        // A value that the field's outlier treatment drops adds neither agreement nor total, even
        // though its frequency is still held in the part.
        if (values && !VEKSSegmentDiscreteField::keepsValue(field, values, j))
          continue;
        part->valueSimilarity81(j, J, M, s, d);
      } else {
        part->valueSimilarity(j, s, d, M);
      }
      sim += n * s;
      tot += n * (s + d);
    }
    delete values;
    close(sim, tot, wDisc, f, discreteQualities);
  }
  for (long f = 0; f < continuousParts->count; ++f) {
    const VEKSSegmentContinuousField* part = continuousParts->items[f];
    // This must come before the next two calls, which read the range the model now holds. The old
    // variant's valueSimilarity sets it again inside the loop, but for the same f, so first and
    // last stay right.
    model->setBucketRange(f);
    const long first = model->getFirstBucket();
    const long last = part->getNumberOfBuckets() + model->getExtraBuckets();
    double sim = 0.0, tot = 0.0;
    for (long i = first; i <= last; ++i) {
      const long m = part->getFrequency(i);
      if (m <= 0)
        continue;
      // The bucket's members are represented by their mean, and the test on m above keeps the
      // division from running into 0. Four values with a sum of 12 are compared once as 3 and
      // counted four times.
      const double mean = part->getValuesSum(i) / m;
      if (Current)
        part->valueSimilarity81(mean, first, last, model->getGaussTable(f), s, d);
      else
        part->valueSimilarity(mean, s, d, f);
      sim += m * s;
      tot += m * (s + d);
    }
    close(sim, tot, wCont, f, continuousQualities);
  }
  intraSimilaritySum = simOut = simSum;
  intraTotal = totalOut = totalSum;
  // The segment's quality is the ratio of the sums, not the mean of the field qualities, so fields
  // with a larger total count for more. With no total at all it is 0, unlike the 1 a single field
  // gets.
  quality = totalSum != 0.0 ? simSum / totalSum : 0.0;
  return quality;
}

template <bool Current>
double VEKSSegment::referenceOf(double& simOut, double& totalOut) {
  // Apart from the model's bucket range this changes no state: unlike qualityOf it leaves the
  // stored sums, the quality and the field qualities as they are.
  const VEKArray<double>*wCont = nullptr, *wDisc = nullptr, *wCat = nullptr;
  const bool weighted = model->appliesFieldWeights();
  if (weighted)
    model->getFieldWeights(wCont, wDisc, wCat);
  double simSum = 0.0, totalSum = 0.0;
  // Per field the candidate value with the best agreement ratio (strictly above the best so far,
  // from 0), counted m times.
  struct Best {
    double ratio = 0.0, sim = 0.0, total = 0.0;
    // Candidates without a usable status, count or total are passed over, so the division below
    // has a positive divisor.
    void offer(short rc, long m, double s, double d) {
      if (rc != 0 || m <= 0 || !(s + d > 0.0))
        return;
      const double r = s / (s + d);
      // The count m does not affect which value wins, only how much it adds. A value with s = 6, d
      // = 2 and m = 3 has ratio 0.75 and is kept as 18 of 24; a later one with the same ratio does
      // not replace it, whatever its count.
      if (r > ratio) {
        ratio = r;
        sim = m * s;
        total = m * (s + d);
      }
    }
  };
  auto close = [&](const Best& best, const VEKArray<double>* weights, long f) {
    // A field without a winner still has zeros in best and therefore changes neither sum. That
    // includes a field where no candidate shows any agreement, since a ratio of 0 is not above the
    // start value.
    const double w = weighted ? (weights ? weights->get(f) : 1.0) : 1.0;
    simSum += w * best.sim;
    totalSum += w * best.total;
  };
  double s = 0.0, d = 0.0;
  for (long f = 0; f < categoricalParts->count; ++f) {
    const VEKSSegmentCategoricalField* part = categoricalParts->items[f];
    const long J = part->getEntries();
    Best best;
    for (long j = 0; j < J; ++j) {
      const long n = part->getFrequency(j);
      if (n <= 0)
        continue;
      const short rc = Current ? part->valueSimilarity81(j, J, model->getCategoricalMatrix(f), s, d)
                               : part->valueSimilarity(j, J, s, d, f);
      best.offer(rc, n, s, d);
    }
    close(best, wCat, f);
  }
  for (long f = 0; f < discreteParts->count; ++f) {
    const VEKSSegmentDiscreteField* part = discreteParts->items[f];
    const VEKSimilarityMatrix* M = model->getDiscreteMatrix(f);
    const long J = part->getEntries();
    const VEKNumericField* field = itemOf(activeDiscreteFields, f);
    // The list is owned by this pointer and freed at the end of each field's turn.
    std::unique_ptr<VEKArray<double>> values((Current && field) ? field->getValueReals() : nullptr);
    // The current variant offers the values of the field's list its outlier treatment keeps.
    const long candidates = Current && values ? values->count : J;
    Best best;
    for (long j = 0; j < candidates; ++j) {
      if (Current && values && !VEKSSegmentDiscreteField::keepsValue(field, values.get(), j))
        continue;
      // The field's list may be longer than the part's entries, so a position from J on counts as
      // frequency 0 and is not looked up in the part.
      const long n = j < J ? part->getFrequency(j) : 0;
      if (n <= 0)
        continue;
      const short rc = Current ? part->valueSimilarity81(j, J, M, s, d) : part->valueSimilarity(j, s, d, M);
      best.offer(rc, n, s, d);
    }
    close(best, wDisc, f);
  }
  for (long f = 0; f < continuousParts->count; ++f) {
    const VEKSSegmentContinuousField* part = continuousParts->items[f];
    // As in qualityOf, the range has to be set for this field before first and last are taken from
    // the model.
    model->setBucketRange(f);
    const long first = model->getFirstBucket();
    const long last = part->getNumberOfBuckets() + model->getExtraBuckets();
    Best best;
    for (long i = first; i <= last; ++i) {
      const long m = part->getFrequency(i);
      if (m <= 0)
        continue;
      const double mean = part->getValuesSum(i) / m;
      const short rc = Current ? part->valueSimilarity81(mean, first, last, model->getGaussTable(f), s, d)
                               : part->valueSimilarity(mean, s, d, f);
      best.offer(rc, m, s, d);
    }
    close(best, wCont, f);
  }
  simOut = simSum;
  totalOut = totalSum;
  // The sums hold one winning value per field, so this is a ratio of sums as well: winners with 18
  // of 24 and 2 of 8 give 20 / 32 = 0.625.
  return totalSum != 0.0 ? simSum / totalSum : 0.0;
}

double VEKSSegment::referenceScore(double& sim, double& total) { return referenceOf<false>(sim, total); }

double VEKSSegment::referenceScore81(double& sim, double& total) { return referenceOf<true>(sim, total); }

double VEKSSegment::intraSimilarity(double& sim, double& total) {
  return qualityOf<false>(sim, total);
}

double VEKSSegment::intraSimilarity81(double& sim, double& total) {
  return qualityOf<true>(sim, total);
}

// The record count itself is kept, so the change during a pass is getRecordCount minus
// getPassStartCount. The quality arrays per field also keep their entries until the next quality
// computation.
short VEKSSegment::startPass() {
  passStartCount = recordCount;
  score = similarity = intraSimilaritySum = intraTotal = quality = 0.0;
  return 0;
}

// The segment still owns the arrays and the parts in them. A caller must not delete them nor use
// them after the segment is gone.
short VEKSSegment::getFieldParts(ContinuousParts*& continuous, DiscreteParts*& discrete,
                                 CategoricalParts*& categorical, ContinuousParts*& suppContinuous,
                                 DiscreteParts*& suppDiscrete,
                                 CategoricalParts*& suppCategorical) const {
  continuous = continuousParts;
  discrete = discreteParts;
  categorical = categoricalParts;
  suppContinuous = suppContinuousParts;
  suppDiscrete = suppDiscreteParts;
  suppCategorical = suppCategoricalParts;
  return 0;
}

void VEKSSegment::copyStatistics(ContinuousStats*& continuous, DiscreteStats*& discrete) const {
  // The arrays are sized for all parts in advance, and the order of the loops below fixes where
  // each copy lands.
  continuous = new ContinuousStats(nullptr, countOf(continuousParts) + countOf(suppContinuousParts));
  discrete = new DiscreteStats(nullptr, countOf(discreteParts) + countOf(categoricalParts) +
                                            countOf(suppDiscreteParts) +
                                            countOf(suppCategoricalParts));
  for (const ContinuousParts* parts : {continuousParts, suppContinuousParts})
    for (long i = 0; i < countOf(parts); ++i)
      continuous->add(new VEKContinuousStatistics(parts->items[i]->getStatistics()));
  // Each copy is a plain VEKDiscreteStatistics, so whatever else the part holds is not carried
  // over. With 2 discrete, 3 categorical and 1 supplementary discrete part, the first
  // supplementary categorical one lands at position 6.
  for (long i = 0; i < countOf(discreteParts); ++i)
    discrete->add(new VEKDiscreteStatistics(*discreteParts->items[i]));
  for (long i = 0; i < countOf(categoricalParts); ++i)
    discrete->add(new VEKDiscreteStatistics(*categoricalParts->items[i]));
  for (long i = 0; i < countOf(suppDiscreteParts); ++i)
    discrete->add(new VEKDiscreteStatistics(*suppDiscreteParts->items[i]));
  for (long i = 0; i < countOf(suppCategoricalParts); ++i)
    discrete->add(new VEKDiscreteStatistics(*suppCategoricalParts->items[i]));
}
