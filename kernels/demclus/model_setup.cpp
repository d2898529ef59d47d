// Setting the segmentation model up: the settings of the run, duplicate and nearly constant fields,
// the statistics pre-passes, the per-field distance units, field weights and value weights, and the
// similarity tables and global segment they rest on.
#include "kernels/demclus/segmentation_model.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <sstream>

#include "fields/categorical_field.h"
#include "common/component.h"
#include "common/message.h"
#include "fields/numeric_field.h"
#include "common/trace.h"
#include "db/records/lookaside_buffer.h"
#include "db/records/sample_filter.h"
#include "db/records/statistics_filter.h"
#include "db/records/written_values.h"
#include "kernels/demclus/model_trace.h"
#include "kernels/demclus/set_up_rules.h"
#include "kernels/demclus/value_weights.h"
#include "results/clustering_result.h"
#include "results/similarity_matrix.h"

namespace {

const long kPhases[] = {VEK_PHASE_SETUP, VEK_PHASE_STATISTICS, VEK_PHASE_SEGMENTATION,
                        VEK_PHASE_FINAL_PASS, VEK_PHASE_END};
// The counting pre-pass and the histogram pass, which lays the buckets of a numeric field over the
// bulk of its values however far others of other magnitudes lie, and one pass per narrowing to the
// bulk where far values share its magnitudes (the numeric fields narrow at most 64 times).
const int kMaxPrePasses = 2 + 64;

//! A copy of a name list (the names stay the owner's): same count, capacity at least 2.
std::unique_ptr<VEKArray<char*>> copyNames(const VEKArray<char*>* names) {
  auto copy = std::make_unique<VEKArray<char*>>(nullptr, 2);
  if (names != nullptr)
    for (long i = 0; i < names->count; ++i)
      copy->add(names->items[i]);
  return copy;
}

bool sameName(const char* a, const char* b) { return a != nullptr && b != nullptr && std::strcmp(a, b) == 0; }

template <class F>
void copyFields(VEKArray<F*>& into, VEKArray<F*>* made) {
  into.count = 0;
  if (made != nullptr)
    for (long i = 0; i < made->count; ++i)
      into.add(made->items[i]);
  delete made;
}

} // namespace

VEKSSegmentationModel::VEKSSegmentationModel(short& status, const VEKSModelSettings& s)
    : settings(s), activeNames(copyNames(nullptr)), suppNames(copyNames(nullptr)),
      statNames(copyNames(nullptr)) {
  mdlTrace(3, "MDL::ctor - begin VEKSSegmentationModel(parameters*)");
  try {
    status = setUp(s);
  } catch (...) {
    status = -2;
    throw;
  }
}

short VEKSSegmentationModel::setUp(const VEKSModelSettings& s) {
  // 1. The kernel information: phases in their order and the time limit.
  if (!VEKMsg::instanceExists())
    return -2;
  short status = VEKMsg::getInstance().iwriteKernelInfo(VEKKernelInfo{kPhases, 5, 0, s.maxExecTime});
  if (status < 0)
    return status;
  // 2. Phase 3050.
  if ((status = cancelCheck(VEKMsg::getInstance().iupdateStatusPhase(phase, iteration, 0.0))) < 0)
    return status;
  // 3. The settings.
  input = s.input;
  allowedTime = static_cast<double>(s.maxExecTime) * 60.0;
  useMode = s.useMode;
  activeNames = copyNames(s.activeFields);
  suppNames = copyNames(s.supplementaryFields);
  if (s.result != nullptr)
    modelVersion = s.result->getApplicationVersion();
  maxClusters = s.maxClusters;
  threshold = s.similarityThreshold;
  // 4. The threshold.
  if (!(threshold >= 0.0 && threshold <= 1.0)) { // a threshold that is no number too
    status = VEKMsg::exception(1, VEK_COMP_KERNEL, 3142);
    threshold = 0.5;
  }
  mdlTrace(4, "MDL::ctor - read parameters from parameter class done");
  // 6. Duplicates, then the statistics fields: the active names, then the supplementary ones.
  elimFields();
  statNames = std::make_unique<VEKArray<char*>>(nullptr, activeNames->count + suppNames->count);
  statNames->append(activeNames.get());
  statNames->append(suppNames.get());
  mdlTrace(4, "MDL::ctor - after elimFields  statFlds=", statNames->count);
  for (long i = 0; i < statNames->count; ++i)
    mdlTrace(4, "MDL:: ctor - StatFldName=", statNames->items[i]);
  // 7.-9. Mode word, passes, moved fraction, segments.
  modeWord = useMode != 0 ? 1 : s.reassignRecords != 0 ? 2 : 3;
  if (useMode != 0)
    numberOfPasses = 1;
  minMovedFraction *= 0.01;
  segments.reserve(static_cast<size_t>(maxClusters < 2 ? 2 : maxClusters > 100 ? 100 : maxClusters));
  if (input == nullptr)
    return VEKMsg::exception(-2, VEK_COMP_KERNEL, 3101);
  // 10. The first time estimate (may sample the input).
  short rc = controlTime(nullptr);
  if (rc < 0)
    return rc;
  // 11. The statistics filter on top of the input, which reads a build's categorical values as
  // the model's document will hold them: values that become one text there are one category here.
  if (useMode == 0) {
    writtenValues = std::make_unique<VEKWrittenValues>(input);
    input = writtenValues.get();
  }
  statisticsFilter = std::make_unique<VEKInStatisticsFilter>(input, 0);
  statisticsFilter->initStatistics(*statNames);
  input = statisticsFilter.get();
  status = input->open();
  mdlTrace(4, "MDL::ctor - open data cursor returned rc=", status);
  if (status < 0)
    return status;
  // 12.-14. Pre-passes.
  if ((rc = cancelCheck(VEKMsg::getInstance().iupdateStatusProgress(1.0))) < 0)
    return rc;
  if ((rc = doPrePass(1)) < 0)
    return rc;
  splitFieldsByKind();
  if ((rc = controlTime(nullptr)) < 0)
    return rc;
  // A histogram pass may narrow buckets that far values squeezed the others into; the narrowed
  // histogram takes one more pass.
  for (int n = 2; n <= kMaxPrePasses && (n == 2 ? !statisticsComplete : !histogramsComplete()); ++n) {
    if ((rc = doPrePass(n)) < 0)
      return rc;
    if ((rc = controlTime(nullptr)) < 0)
      return rc;
  }
  // 15.-18. Fields that do not vary, per-field settings, distance units.
  if ((status = dropLowVariabilityFields()) < 0)
    return status;
  createPerFieldArrays();
  if (maxClusters == 0)
    maxClusters = 10;
  status = computeDistanceUnits();
  // 19.-22. Weighting, the global segment and its qualities.
  if (useMode == 0)
    prepareWeighting();
  mdlTrace(4, "MDL::ctor - after calculateValueWeights rc=", status);
  const short globalStatus = constructGlobalSegment();
  mdlTrace(4, "MDL::ctor - after constructGlobalSegment rc=", globalStatus);
  if (globalSegment != nullptr) {
    double sim = 0.0, total = 0.0;
    globalSegment->intraSimilarity81(sim, total);
  }
  mdlTrace(3, "MDL::ctor - end VEKSSegmentationModel(parameters*)");
  return status;
}

VEKSSegmentationModel::~VEKSSegmentationModel() {
  releaseSegments();
  delete globalSegment;
  for (auto* weights : {&catValueWeights, &discValueWeights, &contValueWeights})
    for (long i = 0; i < weights->count; ++i)
      delete weights->items[i];
  for (long i = 0; i < gaussTables.count; ++i)
    delete gaussTables.items[i];
  // The filters go before the input they read; the input is the settings' owner's.
  lookaside.reset();
  statisticsFilter.reset();
  sampleFilter.reset();
}

void VEKSSegmentationModel::releaseSegments() {
  if (passSegments != &segments)
    for (VEKSSegment* s : *passSegments)
      delete s;
  for (VEKSSegment* s : segments)
    delete s;
  segments.clear();
  freshSegments.clear();
  passSegments = &segments;
}

// ---- field lists ----------------------------------------------------------------------------------

void VEKSSegmentationModel::elimFields() {
  for (long i = 0; i < activeNames->count; ++i) {
    const char* name = activeNames->items[i];
    for (long j = i + 1; j < activeNames->count;) {
      if (sameName(name, activeNames->items[j])) {
        VEKMsg::exception(1, VEK_COMP_KERNEL, 3111, name);
        activeNames->remove(j);
      } else {
        ++j;
      }
    }
    for (long j = 0; j < suppNames->count;) {
      if (sameName(name, suppNames->items[j])) {
        VEKMsg::exception(1, VEK_COMP_KERNEL, 3111, name);
        suppNames->remove(j);
      } else {
        ++j;
      }
    }
  }
  for (long i = 0; i < suppNames->count; ++i)
    for (long j = i + 1; j < suppNames->count;)
      if (sameName(suppNames->items[i], suppNames->items[j]))
        suppNames->remove(j);
      else
        ++j;
}

void VEKSSegmentationModel::splitFieldsByKind() {
  copyFields(contFields, input->getContinuousFields(*activeNames));
  copyFields(discFields, input->getDiscreteNumericFields(*activeNames));
  copyFields(catFields, input->getDiscreteNonNumericFields(*activeNames));
  copyFields(suppContFields, input->getContinuousFields(*suppNames));
  copyFields(suppDiscFields, input->getDiscreteNumericFields(*suppNames));
  copyFields(suppCatFields, input->getDiscreteNonNumericFields(*suppNames));
}

short VEKSSegmentationModel::dropLowVariabilityFields() {
  const VEKArray<int>* setByUser = settings.activeFieldsSetByUser;
  int moved = 0;
  for (long i = 0, position = 0; i < activeNames->count; ++position) {
    const char* name = activeNames->items[i];
    if (setByUser != nullptr && setByUser->get(position) != 0) {
      ++i;
      continue;
    }
    // A field hardly varies when the rows that hold a value other than its most frequent one (or
    // lie outside its fullest bucket) are fewer than 2 % of the rows. A field whose rows spread
    // evenly over many values varies, however small each value's share is.
    long largest = 0, held = 0, total = -1;
    auto walk = [&](long count) {
      largest = std::max(largest, count);
      held += count;
    };
    int32_t index = -1;
    const VEKDiscreteStatistics* discrete = nullptr;
    if (vekFindFieldIndex(name, catFields, index), index >= 0)
      discrete = catFields.items[index]->getDiscrStatistics();
    else if (vekFindFieldIndex(name, discFields, index), index >= 0)
      discrete = discFields.items[index]->getDiscrStatistics();
    else if (vekFindFieldIndex(name, contFields, index), index >= 0) {
      const VEKContinuousStatistics* c = contFields.items[index]->getContStatistics();
      if (c != nullptr) {
        // Every bucket that holds a value, the outer ones too, walked by the counted buckets and
        // not by the bucket numbers, whose range a few far values can make huge.
        largest = c->getLargestFrequency();
        held = c->getSumOfFrequencies(1);
        total = c->getValidCount();
        // Values that all lie below the normal doubles in magnitude differ by less than the
        // finest bucket or distance unit a model can hold: no model could tell them apart.
        if (std::fabs(c->getMinimum()) < DBL_MIN && std::fabs(c->getMaximum()) < DBL_MIN)
          largest = held;
      }
    }
    if (discrete != nullptr) {
      const VEKArray<long>* f = discrete->getFrequencies();
      for (long j = 0; f != nullptr && j < f->count; ++j)
        walk(f->items[j]);
      // Values beyond the field's value list hold other values too, and perhaps the most frequent
      // one (rows of a value that came after the list was full), whatever the order of the rows.
      held += discrete->getOutOfRangeFrequency();
      largest = std::max(largest, discrete->getLargestOutOfRangeFrequency());
      total = discrete->getTotalFrequency();
    }
    // Missing values are no other value: only rows with a value count as varying.
    const long others = held - largest;
    if (total >= 0 && 0.02 * static_cast<double>(total) > static_cast<double>(others)) {
      VEKMsg::exception(1, VEK_COMP_KERNEL, 3182, name);
      suppNames->add(activeNames->remove(i));
      moved = 1;
    } else {
      ++i;
    }
  }
  if (activeNames->count == 0)
    return VEKMsg::exception(-2, VEK_COMP_KERNEL, 3183);
  if (moved) {
    statNames->count = 0;
    statNames->append(activeNames.get());
    statNames->append(suppNames.get());
    splitFieldsByKind();
  }
  return 0;
}

void VEKSSegmentationModel::createPerFieldArrays() {
  const long n = activeNames->count;
  auto filled = [n](auto defaultItem) {
    using T = decltype(defaultItem);
    auto a = std::make_unique<VEKArray<T>>(defaultItem, n);
    a->count = static_cast<int32_t>(n);
    return a;
  };
  activeUnits = filled(-1.0);
  activeWidthTypes = filled(0L);
  if (settings.fieldWeights != nullptr)
    activeWeights = filled(1.0);
  if (settings.weightingFlags != nullptr)
    activeFlags = filled(0L);
  const VEKArray<char*>* stat = settings.statisticsFields;
  for (long i = 0; stat != nullptr && i < stat->count; ++i) {
    long slot = -1;
    for (long k = 0; k < n && slot < 0; ++k)
      if (sameName(activeNames->items[k], stat->items[i]))
        slot = k;
    if (slot < 0)
      continue;
    if (settings.distanceUnits != nullptr)
      activeUnits->items[slot] = settings.distanceUnits->get(i);
    if (settings.widthUnits != nullptr)
      activeWidthTypes->items[slot] = settings.widthUnits->get(i);
    if (activeWeights)
      activeWeights->items[slot] = settings.fieldWeights->get(i);
    if (activeFlags)
      activeFlags->items[slot] = settings.weightingFlags->get(i);
  }
}

short VEKSSegmentationModel::computeDistanceUnits() {
  contUnits = std::make_unique<VEKArray<double>>(-1.0, contFields.count);
  discUnits = std::make_unique<VEKArray<double>>(-1.0, discFields.count);
  short status = 0;
  for (long j = 0; j < activeNames->count; ++j) {
    VEKNumericField* cont = nullptr;
    VEKNumericField* disc = nullptr;
    VEKCategoricalField* cat = nullptr;
    if (!input->getField(activeNames->items[j], cont, disc, cat))
      continue;
    double u = activeUnits->get(j);
    long w = activeWidthTypes->get(j);
    double deviation = 0.0, range = 0.0;
    if (disc != nullptr) {
      long n = 0;
      double mean = 0, variance = 0, minimum = 0, maximum = 0;
      disc->numericStats(n, mean, variance, minimum, maximum);
      // A few far values do not set the unit of a field of few values either.
      deviation = disc->bulkDeviation();
      std::unique_ptr<VEKArray<double>> values(disc->getValueReals());
      if (values && values->count > 0) {
        double lo = values->items[0], hi = values->items[0];
        for (long k = 1; k < values->count; ++k) {
          lo = std::min(lo, values->items[k]);
          hi = std::max(hi, values->items[k]);
        }
        range = hi - lo;
      }
    } else if (cont != nullptr && cont->getContStatistics() != nullptr) {
      const VEKContinuousStatistics* c = cont->getContStatistics();
      // Far values that the histogram leaves to its outer buckets do not set the unit: with them
      // every value of the bulk would look alike. The deviation is taken in the values' own units:
      // values near 1e-250 or 1e200 have a variance beyond the double range.
      deviation = c->getBulkStandardDeviation();
      range = c->getMaximum() - c->getMinimum();
    }
    const short rc = vekComputeDistanceUnit(cat != nullptr, u, w, deviation, range);
    if (rc != 0)
      status = rc;
    if (cont != nullptr)
      contUnits->add(u);
    else if (disc != nullptr)
      discUnits->add(u);
  }
  return status;
}

// ---- weighting ------------------------------------------------------------------------------------

void VEKSSegmentationModel::prepareWeighting() {
  if (activeWeights && activeWeights->count > 0)
    for (long j = 0; j < activeWeights->count; ++j)
      if (activeWeights->items[j] != 1.0)
        fieldWeightsGiven = 1;
  if (activeFlags && activeFlags->count > 0)
    for (long j = 0; j < activeFlags->count; ++j) {
      if (activeFlags->items[j] != 0)
        valueWeightingGiven = 1;
      if (activeFlags->items[j] == VEK_WT_COMP_INFO || activeFlags->items[j] == VEK_WT_COMP_PROB)
        fieldWeightsGiven = 1;
    }
  createSimilarityMatrices();
  applyUserSimilarityMatrices();
  if (fieldWeightsGiven || valueWeightingGiven)
    distributeFieldWeights();
  if (valueWeightingGiven) {
    createValueWeights();
    applyValueWeights();
  }
}

void VEKSSegmentationModel::distributeFieldWeights() {
  const long n = activeNames->count;
  auto kindOf = [this](const char* name) {
    int32_t i = -1;
    if (vekFindFieldIndex(name, catFields, i), i >= 0)
      return 0;
    if (vekFindFieldIndex(name, discFields, i), i >= 0)
      return 1;
    if (vekFindFieldIndex(name, contFields, i), i >= 0)
      return 2;
    return -1;
  };
  if (fieldWeightsGiven) {
    catFieldWeights = std::make_unique<VEKArray<double>>(1.0, catFields.count);
    discFieldWeights = std::make_unique<VEKArray<double>>(1.0, discFields.count);
    contFieldWeights = std::make_unique<VEKArray<double>>(1.0, contFields.count);
    VEKArray<double>* byKind[] = {catFieldWeights.get(), discFieldWeights.get(), contFieldWeights.get()};
    for (long j = 0; j < n; ++j) {
      const int kind = kindOf(activeNames->items[j]);
      if (kind >= 0)
        byKind[kind]->add(activeWeights ? activeWeights->get(j) : 1.0);
    }
  }
  if (valueWeightingGiven) {
    catWeightingKinds = std::make_unique<VEKArray<long>>(0L, catFields.count);
    discWeightingKinds = std::make_unique<VEKArray<long>>(0L, discFields.count);
    contWeightingKinds = std::make_unique<VEKArray<long>>(0L, contFields.count);
    VEKArray<long>* byKind[] = {catWeightingKinds.get(), discWeightingKinds.get(), contWeightingKinds.get()};
    for (long j = 0; j < n && j < activeFlags->count; ++j) {
      const int kind = kindOf(activeNames->items[j]);
      if (kind >= 0)
        byKind[kind]->add(activeFlags->get(j));
    }
  }
}

void VEKSSegmentationModel::createValueWeights() {
  const bool divide = useMode == 0 || modelVersion < 6.1;
  auto kindAt = [](const std::unique_ptr<VEKArray<long>>& kinds, long i) { return kinds ? kinds->get(i) : 0L; };
  auto divideWeight = [divide](VEKArray<double>* weights, long i, long kind, long values) {
    if (weights != nullptr && i < weights->count)
      weights->items[i] = vekValueWeightedFieldWeight(weights->items[i], kind, values, divide);
  };
  for (long i = 0; i < catFields.count; ++i) {
    const long kind = kindAt(catWeightingKinds, i);
    const VEKDiscreteStatistics* stats = catFields.items[i]->getDiscrStatistics();
    if (kind == 0 || stats == nullptr) {
      catValueWeights.add(nullptr);
      continue;
    }
    catValueWeights.add(new VEKSValueWeights(this, *stats, kind, i));
    const long values = stats->getFrequencies() ? stats->getFrequencies()->count : 0;
    divideWeight(catFieldWeights.get(), i, kind, values);
  }
  for (long i = 0; i < discFields.count; ++i) {
    const long kind = kindAt(discWeightingKinds, i);
    const VEKDiscreteStatistics* stats = discFields.items[i]->getDiscrStatistics();
    if (kind == 0 || stats == nullptr) {
      discValueWeights.add(nullptr);
      continue;
    }
    discValueWeights.add(new VEKSValueWeights(this, discUnits->get(i), *stats, discFields.items[i],
                                              kind, getDiscreteMatrix(i)));
    const long values = stats->getFrequencies() ? stats->getFrequencies()->count : 0;
    divideWeight(discFieldWeights.get(), i, kind, values);
  }
  for (long i = 0; i < contFields.count; ++i) {
    setBucketRange(i);
    const long kind = kindAt(contWeightingKinds, i);
    const VEKContinuousStatistics* stats = contFields.items[i]->getContStatistics();
    if (kind == 0 || stats == nullptr) {
      contValueWeights.add(nullptr);
      continue;
    }
    contValueWeights.add(new VEKSValueWeights(this, contUnits->get(i), *stats, kind, i,
                                              getFirstBucket(), getExtraBuckets()));
    divideWeight(contFieldWeights.get(), i, kind, stats->getNumberOfBuckets());
  }
}

void VEKSSegmentationModel::applyValueWeights() {
  auto apply = [](VEKSimilarityMatrix* matrix, const VEKSValueWeights* weights) {
    if (matrix == nullptr || weights == nullptr || weights->getWeightingType() == 0)
      return;
    const long kind = weights->getWeightingType();
    for (int32_t j = 0; j < matrix->getRows(); ++j) {
      const double w = weights->getProbWeight(j);
      if (vekIsProbWeighting(kind))
        matrix->scaleRowAndColumn(j, std::sqrt(w));
      else if (w != 0.0)
        matrix->scaleRowAndColumn(j, std::sqrt(std::log(w)));
    }
  };
  for (long i = 0; i < catValueWeights.count; ++i)
    if (i < static_cast<long>(catMatrices.size()))
      apply(catMatrices[i].get(), catValueWeights.items[i]);
  for (long i = 0; i < discValueWeights.count; ++i)
    if (i < static_cast<long>(discMatrices.size()))
      apply(discMatrices[i].get(), discValueWeights.items[i]);
}

// ---- the model context ----------------------------------------------------------------------------

short VEKSSegmentationModel::getFieldWeights(const VEKArray<double>*& continuous,
                                             const VEKArray<double>*& discrete,
                                             const VEKArray<double>*& categorical) const {
  continuous = contFieldWeights.get();
  discrete = discFieldWeights.get();
  categorical = catFieldWeights.get();
  return 0;
}

short VEKSSegmentationModel::getValueWeights(const VEKArray<VEKSValueWeights*>*& continuous,
                                             const VEKArray<VEKSValueWeights*>*& discrete,
                                             const VEKArray<VEKSValueWeights*>*& categorical) const {
  continuous = &contValueWeights;
  discrete = &discValueWeights;
  categorical = &catValueWeights;
  return 0;
}

const VEKSimilarityMatrix* VEKSSegmentationModel::getCategoricalMatrix(long f) const {
  if (f < 0 || f >= static_cast<long>(catMatrices.size()) || catMatrixFlags[f] == 0)
    return nullptr;
  return catMatrices[f].get();
}

const VEKSimilarityMatrix* VEKSSegmentationModel::getDiscreteMatrix(long f) const {
  return f >= 0 && f < static_cast<long>(discMatrices.size()) ? discMatrices[f].get() : nullptr;
}

const VEKSGaussTable* VEKSSegmentationModel::getGaussTable(long f) const { return gaussTables.get(f); }
