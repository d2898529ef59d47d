// Handing the segmentation model's findings to the clustering result: the fields and their roles,
// the centre fields (each field mapped onto 0..1, one indicator per categorical value), one cluster
// per non-empty segment with its statistics, qualities and centre, and the model-wide values.
#include "kernels/demclus/segmentation_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "fields/categorical_field.h"
#include "common/hash_table.h"
#include "fields/numeric_field.h"
#include "results/clustering_result.h"
#include "kernels/demclus/statistics_set.h"
#include "results/similarity_matrix.h"

namespace {

//! The number of values of a categorical field's table (its centre fields and centre entries).
long valueCount(const VEKCategoricalField* field) {
  // A field without a table counts as having no values. createFieldScales and segmentFieldMeans
  // both loop up to this count, which keeps centre fields and centre entries in step.
  const VEKHashTable* table = field->getHashTable();
  return table != nullptr ? table->size() : 0;
}

//! The smallest and largest value of a discrete field's list: 0 when the list is empty.
int valueRange(const VEKNumericField* field, double& lo, double& hi) {
  // The array returned by getValueReals is freed here. On an empty list lo and hi are left
  // untouched, so the caller has to initialise them.
  std::unique_ptr<VEKArray<double>> values(field->getValueReals());
  if (!values || values->count == 0)
    return 0;
  lo = hi = values->items[0];
  for (long k = 1; k < values->count; ++k) {
    lo = std::min(lo, values->items[k]);
    hi = std::max(hi, values->items[k]);
  }
  return 1;
}

//! A new array of the discrete-numeric entries followed by the categorical ones; null when both are.
template <class T, class U>
std::unique_ptr<VEKArray<T>> joined(const VEKArray<U>* first, const VEKArray<U>* second) {
  // One missing part is enough to get an array, holding just the other part's entries; a part that
  // is present but empty also gives a non-null array.
  if (first == nullptr && second == nullptr)
    return nullptr;
  auto out = std::make_unique<VEKArray<T>>(T(), 2);
  // The order of the parts is the order in which initResultFields lists the active discrete
  // fields: {0.2, 0.4} and {0.7} become {0.2, 0.4, 0.7}, the categorical field coming third.
  for (const VEKArray<U>* part : {first, second})
    for (long i = 0; part != nullptr && i < part->count; ++i)
      out->add(static_cast<T>(part->items[i]));
  return out;
}

// Changes only the item type: null stays null, and T has to be named by the caller while U follows
// from the argument.
template <class T, class U>
std::unique_ptr<VEKArray<T>> converted(const VEKArray<U>* from) {
  return joined<T, U>(from, nullptr);
}

//! The result's form of a centre field; an indicator names its value by the field's own text.
VEKDNormalizedField* normalizedField(const VEKPiecewiseLinear& scale) {
  auto* out = new VEKDNormalizedField;
  out->field = scale.getField();
  // Only the indicators of categorical values carry a name. The pointer kept is the one from the
  // field's table, not the scale's, because both callers delete the scale right after this call.
  if (scale.getName() != nullptr) {
    const VEKHashTable* table = out->field->getHashTable();
    for (long j = 0; table != nullptr && j < table->size(); ++j)
      if (std::strcmp(table->original(j), scale.getName()) == 0)
        out->categoryValue = table->original(j);
  }
  out->pointCount = scale.getNumberOfPoints();
  out->inputValues = scale.getXValues();
  out->normalizedValues = scale.getYValues();
  return out;
}

// Frees the arrays together with their items, since deleting an array of pointers leaves the items
// alive. Either argument may be null. The cluster built from these statistics must not hold on to
// them, as they are released straight after its constructor.
void releaseStatistics(VEKSSegment::ContinuousStats* cont, VEKSSegment::DiscreteStats* disc) {
  for (long i = 0; cont != nullptr && i < cont->count; ++i)
    delete cont->items[i];
  for (long i = 0; disc != nullptr && i < disc->count; ++i)
    delete disc->items[i];
  delete cont;
  delete disc;
}

} // namespace

short VEKSSegmentationModel::initResultFields() {
  VEKDClusteringResult* result = settings.result;
  if (result == nullptr)
    return -2;
  VEKArray<VEKNumericField*> numeric(nullptr, 2);
  VEKArray<long> numericUsage(0L, 2);
  VEKArray<VEKField*> discrete(nullptr, 2);
  VEKArray<long> discreteUsage(0L, 2);
  // Fields and usage indicators are added in pairs, so entry i of the usage list describes entry i
  // of the field list. Two active fields and one supplementary one give active, active,
  // supplementary.
  auto put = [](auto& into, VEKArray<long>& usage, const auto& fields, long indicator) {
    for (long i = 0; i < fields.count; ++i) {
      into.add(fields.items[i]);
      usage.add(indicator);
    }
  };
  put(numeric, numericUsage, contFields, VEK_USAGE_ACTIVE);
  put(numeric, numericUsage, suppContFields, VEK_USAGE_SUPPLEMENTARY);
  // Discrete numeric fields go before categorical ones, and active before supplementary. The
  // joined qualities, weights and weighting types follow the same order, so changing it here would
  // attach them to the wrong fields.
  put(discrete, discreteUsage, discFields, VEK_USAGE_ACTIVE);
  put(discrete, discreteUsage, catFields, VEK_USAGE_ACTIVE);
  put(discrete, discreteUsage, suppDiscFields, VEK_USAGE_SUPPLEMENTARY);
  put(discrete, discreteUsage, suppCatFields, VEK_USAGE_SUPPLEMENTARY);
  result->initialize(&numeric, &discrete, &numericUsage, &discreteUsage);
  // The smart pointer frees only the array; each scale is deleted in the loop once its result form
  // has been made.
  std::unique_ptr<VEKArray<VEKPiecewiseLinear*>> scales(createFieldScales());
  auto* centre = new VEKArray<VEKDNormalizedField*>(nullptr, scales->count);
  for (long i = 0; i < scales->count; ++i) {
    centre->add(normalizedField(*scales->items[i]));
    delete scales->items[i];
  }
  return result->setAndManageCenterFields(centre);
}

short VEKSSegmentationModel::giveResultCentres(VEKDClusteringResult* result) {
  if (result == nullptr)
    return -2;
  std::unique_ptr<VEKArray<VEKPiecewiseLinear*>> scales(createFieldScales());
  auto* centre = new VEKArray<VEKDNormalizedField*>(nullptr, scales->count);
  for (long i = 0; i < scales->count; ++i) {
    centre->add(normalizedField(*scales->items[i]));
    delete scales->items[i];
  }
  const short rc = result->setAndManageCenterFields(centre);
  const VEKArray<VEKDCluster*>* clusters = result->getClusters();
  // Clusters and segments are paired by position, so the segments must stand in the clusters'
  // order. createResultClusters skips empty segments, so a result written by it matches by
  // position only if no segment before the last cluster's was empty.
  for (long c = 0; clusters != nullptr && c < clusters->count && c < static_cast<long>(segments.size()); ++c) {
    std::unique_ptr<VEKArray<double>> vector(segmentFieldMeans(*segments[c]));
    // The vector is freed at the end of each turn, so the cluster may not keep the pointer.
    clusters->items[c]->setCenterVector(vector.get());
  }
  return rc;
}

// Builds one scale per continuous field, then one per discrete numeric field, then one per value
// of each categorical field; supplementary fields get none. Two continuous fields, one discrete
// and one categorical with three values make 2 + 1 + 3 = 6 scales. segmentFieldMeans must add its
// entries in exactly this order. The caller owns the array and the scales.
VEKArray<VEKPiecewiseLinear*>* VEKSSegmentationModel::createFieldScales() {
  auto* scales = new VEKArray<VEKPiecewiseLinear*>(nullptr, 2);
  VEKSSegment::ContinuousParts* cont = nullptr;
  VEKSSegment::DiscreteParts *disc = nullptr, *d2 = nullptr;
  VEKSSegment::CategoricalParts *cat = nullptr, *c2 = nullptr;
  VEKSSegment::ContinuousParts* x1 = nullptr;
  // Without a global segment the parts stay null, and the continuous scales below get 0 as both
  // ends of their range.
  if (globalSegment != nullptr)
    globalSegment->getFieldParts(cont, disc, cat, x1, d2, c2);
  for (long f = 0; f < contFields.count; ++f) {
    auto* scale = new VEKPiecewiseLinear;
    scale->setField(contFields.items[f]);
    double lo = 0.0, hi = 0.0;
    if (cont != nullptr && f < cont->count) {
      lo = cont->items[f]->getStatistics().getMinimum();
      hi = cont->items[f]->getStatistics().getMaximum();
    }
    // The smallest value of the whole data maps to 0 and the largest to 1: with a range of 20 to
    // 60, the value 30 lies at 0.25.
    scale->addPoint(lo, 0.0);
    scale->addPoint(hi, 1.0);
    scales->add(scale);
  }
  for (long f = 0; f < discFields.count; ++f) {
    auto* scale = new VEKPiecewiseLinear;
    scale->setField(discFields.items[f]);
    double lo = 0.0, hi = 0.0;
    // The return value can be ignored because lo and hi start at 0, which is what an empty value
    // list should give. The range comes from the field's own list, not from the global segment.
    valueRange(discFields.items[f], lo, hi);
    scale->addPoint(lo, 0.0);
    scale->addPoint(hi, 1.0);
    scales->add(scale);
  }
  for (long f = 0; f < catFields.count; ++f) {
    const VEKHashTable* table = catFields.items[f]->getHashTable();
    // A null table makes the count 0, so the table is never dereferenced in that case.
    for (long j = 0; j < valueCount(catFields.items[f]); ++j) {
      auto* scale = new VEKPiecewiseLinear;
      scale->setField(catFields.items[f]);
      scale->setName(table->original(j));
      scales->add(scale);
    }
  }
  return scales;
}

// Returns a new array that the caller frees. The numeric entries are means in the field's own
// units, not mapped onto 0..1; the categorical ones are shares of the segment's frequencies.
VEKArray<double>* VEKSSegmentationModel::segmentFieldMeans(const VEKSSegment& segment) const {
  const VEKArray<VEKDNormalizedField*>* centre = settings.result ? settings.result->getCenterFields() : nullptr;
  auto* means = new VEKArray<double>(0.0, centre != nullptr ? centre->count : 2);
  VEKSSegment::ContinuousParts *cont = nullptr, *x1 = nullptr;
  VEKSSegment::DiscreteParts *disc = nullptr, *x2 = nullptr;
  VEKSSegment::CategoricalParts *cat = nullptr, *x3 = nullptr;
  segment.getFieldParts(cont, disc, cat, x1, x2, x3);
  for (long f = 0; f < contFields.count; ++f)
    means->add(cont != nullptr && f < cont->count ? cont->items[f]->getStatistics().getMean() : 0.0);
  for (long f = 0; f < discFields.count; ++f) {
    // Frequency j belongs to value j of the field's list. Values {1, 2, 5} with frequencies {2, 1,
    // 1} give (2 + 2 + 5) / 4 = 2.25; a segment without counted values gives 0.
    std::unique_ptr<VEKArray<double>> values(discFields.items[f]->getValueReals());
    const long known = values && disc != nullptr && f < disc->count ? values->count : 0;
    double sum = 0.0, count = 0.0;
    for (long j = 0; j < known; ++j) {
      const double c = static_cast<double>(disc->items[f]->getFrequency(j));
      sum += values->items[j] * c;
      count += c;
    }
    double mean = count < 1.0 ? 0.0 : sum / count;
    if (!std::isfinite(mean) && count >= 1.0) {
      // Values near the ends of the double range pass it in their sum: the mean is then taken as
      // the values' shares of half their size, each share, and so their sum, within their range.
      double half = 0.0, smallest = HUGE_VAL, largest = -HUGE_VAL;
      for (long j = 0; j < known; ++j) {
        const double c = static_cast<double>(disc->items[f]->getFrequency(j));
        // Values that do not occur in the segment must not widen the range used for the limits
        // below.
        if (c <= 0)
          continue;
        half += (c / count) * (values->items[j] / 2);
        smallest = std::min(smallest, values->items[j]);
        largest = std::max(largest, values->items[j]);
      }
      // Doubling can round slightly past the true range, so the mean is held between the smallest
      // and largest value that occurs. Two records of 1.6e308 overflow as a sum, but give a half
      // of 0.8e308 and a mean of 1.6e308.
      mean = std::min(std::max(2 * half, smallest), largest);
    }
    means->add(mean);
  }
  for (long f = 0; f < catFields.count; ++f) {
    const VEKSSegmentCategoricalField* part = cat != nullptr && f < cat->count ? cat->items[f] : nullptr;
    // A missing part gives a total of 0, and the test below then adds zeros without touching the
    // part. Frequencies 3 and 1 become 0.75 and 0.25.
    const double total = part != nullptr ? static_cast<double>(part->getSumOfFrequencies()) : 0.0;
    for (long j = 0; j < valueCount(catFields.items[f]); ++j)
      means->add(total < 1.0 ? 0.0 : static_cast<double>(part->getFrequency(j)) / total);
  }
  return means;
}

short VEKSSegmentationModel::createResultClusters(int32_t type) {
  VEKDClusteringResult* result = settings.result;
  if (result == nullptr)
    return -2;
  short status = 0;
  // Clusters are all built before any quality or centre is set, so a failing cluster returns
  // before that second stage starts. The pairs remember which segment each cluster came from,
  // since skipped segments shift the positions.
  std::vector<std::pair<VEKDCluster*, VEKSSegment*>> made;
  for (size_t i = 0; i < segments.size(); ++i) {
    VEKSSegment* segment = segments[i];
    // In mode 1, which setUp chooses for a non-zero useMode, a segment counts as empty when its
    // record count has not changed since the pass started, even if it holds records from before.
    const bool empty = modeWord == 1 ? segment->getRecordCount() == segment->getPassStartCount()
                                     : segment->getRecordCount() == 0;
    if (empty)
      continue;
    VEKSSegment::ContinuousStats* cont = nullptr;
    VEKSSegment::DiscreteStats* disc = nullptr;
    segment->copyStatistics(cont, disc);
    // The name comes from the segment's position, so skipped segments leave gaps: if the second of
    // three is empty, the names are 1 and 3, or 0 and 2 for older model versions.
    const std::string name = std::to_string(modelVersion >= VEK_CURRENT_SIMILARITY_VERSION ? i + 1 : i);
    short rc = 0;
    auto* cluster = new VEKDCluster(rc, name.c_str(), result, cont, disc, static_cast<VEK_ClusterUseMode>(type));
    releaseStatistics(cont, disc);
    if (rc < 0) {
      delete cluster;
      return rc;
    }
    status = rc;
    made.emplace_back(cluster, segment);
  }
  // Condorcet values: the field qualities, discrete-numeric fields before categorical ones.
  auto discreteQualities = [](const VEKSSegment& s) {
    return joined<double, double>(s.getDiscreteQualities(), s.getCategoricalQualities());
  };
  if (globalSegment != nullptr) {
    result->setContFieldCondorcetValues(globalSegment->getContinuousQualities());
    result->setDiscrFieldCondorcetValues(discreteQualities(*globalSegment).get());
  }
  for (auto& [cluster, segment] : made) {
    cluster->quality = segment->getQuality();
    // The joined array lives only until the end of this statement, so the setter must not keep the
    // pointer.
    cluster->setDiscrFieldCondorcetValues(discreteQualities(*segment).get());
    cluster->setContFieldCondorcetValues(segment->getContinuousQualities());
    std::unique_ptr<VEKArray<double>> centre(segmentFieldMeans(*segment));
    cluster->setCenterVector(centre.get());
  }
  return status;
}

short VEKSSegmentationModel::writeResult() {
  VEKDClusteringResult* result = settings.result;
  if (result == nullptr)
    return -2;
  short status = result->setMiningSettings(settings.miningSettings);
  if (status < 0)
    return status;
  // The member itself is lowered, so a second call would report one pass fewer.
  --passCounter;
  if ((status = result->setNbOfPasses(passCounter)) < 0)
    return status;
  if (segmentSimilarities) {
    std::unique_ptr<VEKMatrix<double>> similarities(segmentSimilarities->toMatrix());
    if (similarities && (status = result->setClusterSimilarities(*similarities)) < 0)
      return status;
  }
  result->setContFieldDistanceUnits(contUnits.get());
  if ((status = result->setDiscrFieldDistanceUnits(discUnits.get())) < 0)
    return status;
  // prepareWeighting sets this flag when a field weight differs from 1 or a field uses one of the
  // two compensated weightings; otherwise the result is given no weights at all.
  if (fieldWeightsGiven) {
    result->setDiscrFieldWeights(joined<double, double>(discFieldWeights.get(), catFieldWeights.get()).get());
    result->setContFieldWeights(contFieldWeights.get());
  } else {
    result->setDiscrFieldWeights(nullptr);
    result->setContFieldWeights(nullptr);
  }
  if (valueWeightingGiven) {
    result->setDiscrValueWeightingTypes(
        joined<VEK_WeightingType, long>(discWeightingKinds.get(), catWeightingKinds.get()).get());
    result->setContValueWeightingTypes(converted<VEK_WeightingType, long>(contWeightingKinds.get()).get());
  }
  result->quality = lastQuality;
  if (!userCatMatrices.empty() || !userDiscMatrices.empty()) {
    // The result gets copies of its own: the model's matrices die with the model.
    auto matrices = std::make_unique<VEKArray<VEKSimilarityMatrix*>>(nullptr, discFields.count + catFields.count);
    auto give = [&](const std::vector<std::unique_ptr<VEKSFieldSimilarityMatrix>>& users, long fields) {
      // Each field gets an entry, null where the user gave no matrix, so that positions match the
      // field order. With two discrete fields, the matrix of the second categorical field is entry
      // 2 + 1 = 3.
      for (long f = 0; f < fields; ++f) {
        VEKSimilarityMatrix* copy = nullptr;
        if (f < static_cast<long>(users.size()) && users[f]) {
          auto shared = std::make_shared<VEKSFieldSimilarityMatrix>(users[f]->getField(), *users[f]);
          copy = shared.get();
          // importedMatrices holds the ownership, while the list built here has plain pointers
          // that stay valid only as long as that entry does.
          result->importedMatrices.push_back(shared);
        }
        matrices->add(copy);
      }
    };
    give(userDiscMatrices, discFields.count);
    give(userCatMatrices, catFields.count);
    result->comparisonMatrices = std::move(matrices);
  }
  return status;
}

short VEKSSegmentationModel::createSegmentsFromResult(VEKDClusteringResult* result) {
  if (result == nullptr)
    return -2;
  // Where each field of the model sits among the result's fields (-1: not there).
  auto positions = [](const auto& fields, const auto* among) {
    // Fields are matched by name, because the model may list them in another order than the
    // result.
    std::vector<long> at;
    for (long i = 0; i < fields.count; ++i)
      at.push_back(VEKDResult::indexOfField(among, fields.items[i]->getName()));
    return at;
  };
  const VEKArray<VEKNumericField*>* numeric = result->getNumericFields();
  const VEKArray<VEKField*>* discrete = result->getCategoricalFields();
  // Discrete numeric and categorical fields are both looked up in the result's categorical list,
  // where initResultFields put them together. The order of the six entries has to match the
  // collect calls below.
  const std::vector<long> at[6] = {positions(contFields, numeric),     positions(discFields, discrete),
                                   positions(catFields, discrete),      positions(suppContFields, numeric),
                                   positions(suppDiscFields, discrete), positions(suppCatFields, discrete)};
  const VEKArray<VEKDCluster*>* clusters = result->getClusters();
  short status = 0;
  for (long c = 0; clusters != nullptr && c < clusters->count; ++c) {
    const VEKDCluster* cluster = clusters->items[c];
    const VEKArray<VEKContinuousStatistics*>* contStats = cluster->getContinuousStatistics();
    const VEKArray<VEKDiscreteStatistics*>* discStats = cluster->getDiscreteStatistics();
    VEKSStatisticsSet set;
    // Walks the model's fields in their own order, so the set is filled in that order whatever the
    // order in the result.
    auto collect = [&](const std::vector<long>& where, auto& into, const auto* stats) {
      for (long p : where)
        set.add(into, stats != nullptr ? stats->get(p) : nullptr);
    };
    collect(at[0], set.cont, contStats);
    collect(at[1], set.disc, discStats);
    collect(at[2], set.cat, discStats);
    collect(at[3], set.suppCont, contStats);
    collect(at[4], set.suppDisc, discStats);
    collect(at[5], set.suppCat, discStats);
    short rc = 0;
    VEKSSegment* segment = set.newSegment(rc, &discFields, &suppDiscFields, contUnits.get(), discUnits.get(), this);
    status = rc;
    // A segment that could not be built is deleted and the loop goes on with the next cluster. The
    // others are appended to those already in the list and belong to the model, which deletes them
    // in releaseSegments.
    if (rc < 0)
      delete segment;
    else
      segments.push_back(segment);
  }
  return status;
}
