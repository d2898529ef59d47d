// The similarity tables of the segmentation model and what it measures with them: value-similarity
// matrices of the categorical and discrete fields, the user's matrices from the settings, the
// global segment, the share of records that moved in a pass, the similarity of two segments and
// the quality of the model.
#include "kernels/demclus/segmentation_model.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "fields/categorical_field.h"
#include "common/message.h"
#include "fields/numeric_field.h"
#include "db/records/value_mapping.h"
#include "kernels/demclus/model_trace.h"
#include "kernels/demclus/set_up_rules.h"
#include "kernels/demclus/statistics_set.h"
#include "results/similarity_matrix.h"

// Builds one value-similarity matrix per categorical and discrete field, lets the matrices named
// in the settings overwrite cells of them, and computes segment and model figures. The field
// arrays and the matrix vectors share positions, so matrix d belongs to field d, and
// applyUserSimilarityMatrices needs the matrices that createSimilarityMatrices appends. The
// segment similarity sums, over one segment's value counts, the answers of the other segment's
// field parts. The model quality is summed from the segments' own figures and kept in lastQuality,
// which the warning about many values also reports.
void VEKSSegmentationModel::warnManyValues(const VEKField* field, long values) {
  const std::string count = std::to_string(values);
  VEKMsg::exception(1, VEK_COMP_KERNEL, 3146, field->getName(), count.c_str());
  statusMessage = 3146;
  if (VEKMsg::instanceExists())
    VEKMsg::getInstance().iwriteStatus(phase, iteration, progress, VEK_QUALITY_MEASURE, lastQuality, 3146,
                                       field->getName(), count.c_str());
}

// Fills the tables in one go; each matrix step appends to its vector, so a second call on filled
// vectors would break the match between field and matrix positions.
void VEKSSegmentationModel::createSimilarityMatrices() {
  createCategoricalMatrices();
  createDiscreteMatrices();
  vekBuildGaussTables(*contUnits, gaussTables);
  if (modeWord == 2) {
    // One entry per possible segment; the record that opens segment 0 has joined it already.
    const long n = maxClusters < 2 ? 2 : maxClusters;
    // The loop adds maxClusters zeros to each counter array. With maxClusters at 0 nothing is
    // added, which is why the count is tested before entry 0 is set to 1.
    joinedCounts = std::make_unique<VEKArray<long>>(0L, n);
    leftCounts = std::make_unique<VEKArray<long>>(0L, n);
    for (long i = 0; i < maxClusters; ++i) {
      joinedCounts->add(0L);
      leftCounts->add(0L);
    }
    if (joinedCounts->count > 0)
      joinedCounts->items[0] = 1;
  }
}

void VEKSSegmentationModel::createCategoricalMatrices() {
  for (long f = 0; f < catFields.count; ++f) {
    VEKCategoricalField* field = catFields.items[f];
    const long K = field->getNbValues();
    // The warning does not stop the work: a field with 1001 values is reported and still gets its
    // matrix, and one with exactly 1000 is not reported.
    if (K > 1000)
      warnManyValues(field, K);
    catMatrices.push_back(std::make_unique<VEKSFieldSimilarityMatrix>(field));
    // A flag of 1 says the matrix at this position exists; applyUserSimilarityMatrices builds the
    // matrix anew where it finds 0.
    catMatrixFlags.push_back(1);
  }
}

namespace {

//! Cell (i, j) of a discrete field's matrix from its list of values for rows first..rows-1; with
//! outliers set, a value the outlier treatment drops has only 0.0 cells.
void fillDiscreteRows(VEKSimilarityMatrix& matrix, const VEKNumericField& field, const VEKArray<double>& values,
                      double unit, long first, long rows, bool outliers) {
  // A cycle length that is not positive is handed on as 0.0 further down.
  const double cycle = field.getCycleLength();
  // Writes the diagonal and the cells left of it only, so row 3 gets (3,0) to (3,3). The loop ends
  // at the shorter of the row limit and the value list, and rows beyond the list are left alone.
  for (long i = first; i < rows && i < values.count; ++i) {
    double xi = values.items[i];
    // The similarity uses what the outlier treatment leaves in xi, which starts as the raw value.
    // For a dropped value only the diagonal is written here; later rows write their own 0.0
    // against it.
    if (outliers && !field.getOutlierValueOfValue(values.items[i], xi)) {
      matrix.setValue(static_cast<int32_t>(i), static_cast<int32_t>(i), 0.0);
      continue;
    }
    matrix.setValue(static_cast<int32_t>(i), static_cast<int32_t>(i), 1.0);
    for (long j = 0; j < i; ++j) {
      double xj = values.items[j];
      double cell = 0.0;
      // Without outlier treatment the call is skipped and the raw values are compared.
      if (!outliers || field.getOutlierValueOfValue(values.items[j], xj))
        cell = vekDiscreteValueSimilarity(xi, xj, unit, cycle > 0 ? cycle : 0.0);
      matrix.setValue(static_cast<int32_t>(i), static_cast<int32_t>(j), cell);
    }
  }
}

} // namespace

void VEKSSegmentationModel::createDiscreteMatrices() {
  for (long k = 0; k < discFields.count; ++k) {
    VEKNumericField* field = discFields.items[k];
    // The list returned by getValueReals is owned here and freed after each field. When it is null
    // the field still gets a matrix, without cells filled, so that position k stays in step with
    // discFields.
    std::unique_ptr<VEKArray<double>> values(field->getValueReals());
    const long K = values ? values->count : 0;
    if (K > 1000)
      warnManyValues(field, K);
    auto matrix = std::make_unique<VEKSFieldSimilarityMatrix>(field);
    if (values)
      fillDiscreteRows(*matrix, *field, *values, discUnits->get(k), 0, matrix->getRows(), true);
    discMatrices.push_back(std::move(matrix));
  }
}

// Names and mappings are paired by position, and the longer list's surplus is ignored. For each
// pair the records of the mapping's source overwrite single cells of the field's matrix, and the
// result is also stored as the user's matrix. An unknown field name or an incomplete mapping is
// passed over without a message.
void VEKSSegmentationModel::applyUserSimilarityMatrices() {
  const VEKArray<char*>* names = settings.statisticsFields;
  const VEKArray<VEKDValueMapping*>* mappings = settings.simMatrixVmps;
  if (names == nullptr || mappings == nullptr)
    return;
  for (long i = 0; i < names->count && i < mappings->count; ++i) {
    VEKDValueMapping* mapping = mappings->items[i];
    if (mapping == nullptr)
      continue;
    int32_t d = -1;
    VEKField* field = nullptr;
    VEKSFieldSimilarityMatrix* matrix = nullptr;
    bool categorical = false;
    // The comma runs the look-up first and then tests d, which it sets to -1 when nothing matches.
    // Categorical fields are searched first, so a name found there never reaches the discrete
    // ones.
    if (vekFindFieldIndex(names->items[i], catFields, d), d >= 0) {
      categorical = true;
      field = catFields.items[d];
      if (!catMatrixFlags[d]) {
        catMatrixFlags[d] = 1;
        catMatrices[d] = std::make_unique<VEKSFieldSimilarityMatrix>(field);
      }
      matrix = catMatrices[d].get();
    } else if (vekFindFieldIndex(names->items[i], discFields, d), d >= 0) {
      field = discFields.items[d];
      matrix = discMatrices[d].get();
    } else {
      continue;
    }
    VEKDataInput* source = nullptr;
    const VEKArray<VEKField*>* arguments = nullptr;
    const VEKField* value = nullptr;
    mapping->get(source, arguments, value);
    if (source == nullptr || arguments == nullptr || arguments->count < 2 || value == nullptr)
      continue;
    std::unique_ptr<VEKArray<double>> values(categorical ? nullptr : field->getValueReals());
    // If the source does not open, no cell changes, but the user's matrix is still stored from the
    // matrix as it stands.
    if (source->open() >= 0) {
      while (source->getNextRecord()) {
        double s = 0.0;
        if (!const_cast<VEKField*>(value)->getFieldValue(s))
          continue;
        // The value indexes of the two arguments in the field's own value table.
        const long p = field->indexOfValueOf(arguments->items[0]);
        const long q = field->indexOfValueOf(arguments->items[1]);
        // A record whose arguments are not both in the field's value table is skipped, as is one
        // without a readable similarity.
        if (p < 0 || q < 0)
          continue;
        const long m = matrix->getRows();
        if (p >= m || q >= m) {
          // Grows the matrix just enough for the larger index. With 3 rows and the pair (5, 1) the
          // size becomes 6, and rows 3 to 5 get 1.0 on the diagonal. For a discrete field those
          // rows are then computed from the raw values, before the user's cell is written, so that
          // the user's value wins.
          const long size = std::max(p, q) + 1;
          matrix->resize(static_cast<int32_t>(size), static_cast<int32_t>(size));
          for (long j = m; j < size; ++j)
            matrix->setValue(static_cast<int32_t>(j), static_cast<int32_t>(j), 1.0);
          if (!categorical && values)
            fillDiscreteRows(*matrix, *static_cast<VEKNumericField*>(field), *values, discUnits->get(d), m,
                             size, false);
        }
        matrix->setValue(static_cast<int32_t>(p), static_cast<int32_t>(q), s);
      }
      source->close();
    }
    auto& users = categorical ? userCatMatrices : userDiscMatrices;
    // The vector grows only as far as needed, so positions of fields without a user's matrix can
    // hold null pointers.
    if (users.size() <= static_cast<size_t>(d))
      users.resize(static_cast<size_t>(d) + 1);
    users[d] = std::make_unique<VEKSFieldSimilarityMatrix>(field, *matrix);
  }
}

// Gathers the statistics that each field holds over the data into one set and makes the global
// segment from it, replacing the earlier one. The return code is the one newSegment sets.
short VEKSSegmentationModel::constructGlobalSegment() {
  VEKSStatisticsSet set;
  auto contOf = [&set](const VEKArray<VEKNumericField*>& fields, VEKSSegment::ContinuousStats& into) {
    for (long i = 0; i < fields.count; ++i)
      set.add(into, fields.items[i]->getContStatistics());
  };
  auto discOf = [&set](const auto& fields, VEKSSegment::DiscreteStats& into) {
    for (long i = 0; i < fields.count; ++i)
      set.add(into, fields.items[i]->getDiscrStatistics());
  };
  contOf(contFields, set.cont);
  contOf(suppContFields, set.suppCont);
  discOf(discFields, set.disc);
  discOf(catFields, set.cat);
  discOf(suppDiscFields, set.suppDisc);
  discOf(suppCatFields, set.suppCat);
  short rc = 0;
  delete globalSegment;
  globalSegment = set.newSegment(rc, &discFields, &suppDiscFields, contUnits.get(), discUnits.get(), this);
  // The record count comes from the first categorical field, else the first discrete, else the
  // first continuous one. The supp fields are not consulted; if the three main lists are empty,
  // numberOfRecords becomes -1 and the segment's count is not set.
  long N = -1;
  if (set.cat.count > 0)
    N = set.cat.items[0]->getTotalFrequency();
  else if (set.disc.count > 0)
    N = set.disc.items[0]->getTotalFrequency();
  else if (set.cont.count > 0)
    N = set.cont.items[0]->getTotalFrequency();
  if (N >= 0)
    globalSegment->setRecordCount(N);
  numberOfRecords = N;
  return rc;
}

void VEKSSegmentationModel::calcMinPercOfMovedRecords() {
  // Up to the first pass the fraction is fixed at 1.0, and passSegments is not touched.
  if (passCounter <= 1) {
    movedFraction = 1.0;
  } else {
    const Segments& before = segments;
    const Segments& after = *passSegments;
    double A = 0.0;
    const size_t common = std::min(before.size(), after.size());
    for (size_t i = 0; i < common; ++i)
      A += std::abs(2.0 * after[i]->getRecordCount() - static_cast<double>(before[i]->getRecordCount()));
    for (size_t i = common; i < after.size(); ++i)
      A += static_cast<double>(after[i]->getRecordCount());
    for (size_t i = common; i < before.size(); ++i)
      A += static_cast<double>(before[i]->getRecordCount());
    // With no records nothing moved.
    const double x = numberOfRecords > 0 ? 0.5 * A / static_cast<double>(numberOfRecords) : 0.0;
    movedFraction = x < movedFraction ? x : 0.0;
  }
  mdlTrace(4, "Mdl::calcMinPercOfMovedRecords => ", movedFraction);
}

// Adds up each segment's similarity and total and divides only at the end, so large segments weigh
// more than in a mean of ratios: 30 of 40 and 5 of 10 give 35 / 50 = 0.7. A total of 0, as with no
// segments or a modeWord outside 1 to 3, gives quality 0.0.
double VEKSSegmentationModel::computeQuality(double& sim, double& total, double& quality) {
  sim = total = 0.0;
  for (VEKSSegment* s : segments) {
    if (modeWord < 1 || modeWord > 3)
      continue;
    double a = 0.0, t = 0.0;
    if (usesCurrentVariant())
      s->intraSimilarity81(a, t);
    else
      s->intraSimilarity(a, t);
    sim += a;
    total += t;
  }
  quality = total != 0.0 ? sim / total : 0.0;
  qualitySim = sim;
  qualityTotal = total;
  lastQuality = quality;
  return quality;
}

// Segment a supplies the counts and segment b the answers, so the roles are not interchangeable in
// the code. Both must have parts for the same fields in the same order, because b's parts are read
// at a's positions without a check.
double VEKSSegmentationModel::segmentSimilarity(VEKSSegment* a, VEKSSegment* b) {
  VEKSSegment::ContinuousParts *ac, *bc, *x1;
  VEKSSegment::DiscreteParts *ad, *bd, *x2;
  VEKSSegment::CategoricalParts *ak, *bk, *x3;
  a->getFieldParts(ac, ad, ak, x1, x2, x3);
  b->getFieldParts(bc, bd, bk, x1, x2, x3);
  const bool current = usesCurrentVariant();
  const VEKArray<double> *wc = nullptr, *wd = nullptr, *wk = nullptr;
  // The weight pointers stay null when no weights were given, and each field then counts with 1.0.
  if (fieldWeightsGiven)
    getFieldWeights(wc, wd, wk);
  auto weight = [](const VEKArray<double>* w, long f) { return w != nullptr ? w->get(f) : 1.0; };
  double S = 0.0, P = 0.0;
  // Sf is the field's similar share and Df its dissimilar share. S collects the weighted Sf, and P
  // the amount by which Sf exceeds the threshold's part of Sf + Df.
  auto accumulate = [&](double Sf, double Df, double w) {
    S += w * Sf;
    P += w * (Sf - threshold * (Sf + Df));
  };
  // Over the values j counted in a's part: c_j times b's answer for j (an answer may skip j).
  auto sumOverCounts = [](const VEKSSegmentIndexField& part, auto answer, double& Sf, double& Df) {
    const VEKArray<long>* counts = part.getFrequencies();
    for (long j = 0; counts != nullptr && j < counts->count; ++j) {
      const long c = counts->items[j];
      double s = 0.0, d = 0.0;
      if (c <= 0 || !answer(j, s, d))
        continue;
      Sf += c * s;
      Df += c * d;
    }
  };
  for (long f = 0; ak != nullptr && f < ak->count; ++f) {
    const VEKSSegmentCategoricalField* pb = bk->items[f];
    double Sf = 0.0, Df = 0.0;
    sumOverCounts(*ak->items[f], [&](long j, double& s, double& d) {
      if (current)
        pb->valueSimilarity81(j, pb->getEntries(), getCategoricalMatrix(f), s, d);
      else
        pb->valueSimilarity(j, pb->getEntries(), s, d, f);
      return true;
    }, Sf, Df);
    accumulate(Sf, Df, weight(wk, f));
  }
  for (long f = 0; ad != nullptr && f < ad->count; ++f) {
    const VEKSSegmentDiscreteField* pb = bd->items[f];
    // The value list is needed only for the outlier test of the current variant, so the other
    // variant does not fetch it.
    std::unique_ptr<VEKArray<double>> values(current ? discFields.items[f]->getValueReals() : nullptr);
    double Sf = 0.0, Df = 0.0;
    sumOverCounts(*ad->items[f], [&](long j, double& s, double& d) {
      if (!current) {
        pb->valueSimilarity(j, s, d, getDiscreteMatrix(f));
        return true;
      }
      // The current variant leaves out values the field's outlier treatment drops.
      if (!VEKSSegmentDiscreteField::keepsValue(discFields.items[f], values.get(), j))
        return false;
      pb->valueSimilarity81(j, pb->getEntries(), getDiscreteMatrix(f), s, d);
      return true;
    }, Sf, Df);
    accumulate(Sf, Df, weight(wd, f));
  }
  for (long f = 0; ac != nullptr && f < ac->count; ++f) {
    const VEKSSegmentContinuousField* pa = ac->items[f];
    const VEKSSegmentContinuousField* pb = bc->items[f];
    // Must come before the bucket getters, which take no field argument and so depend on the range
    // set here for field f.
    setBucketRange(f);
    const long na = pa->getNumberOfBuckets();
    const long nb = pb->getNumberOfBuckets();
    double Sf = 0.0, Df = 0.0;
    for (long i = getFirstBucket(); i <= na + getExtraBuckets(); ++i) {
      const long m = pa->getFrequency(i);
      if (m <= 0)
        continue;
      // Each bucket is represented by the mean of its values: 4 records with sum 50 ask b once for
      // 12.5, and the answer counts 4 times. The test above also keeps this division from a zero
      // count.
      const double mean = pa->getValuesSum(i) / m;
      double s = 0.0, d = 0.0;
      if (current)
        pb->valueSimilarity81(mean, getFirstBucket(), nb + getExtraBuckets(), getGaussTable(f), s, d);
      else
        pb->valueSimilarity(mean, s, d, f);
      Sf += m * s;
      Df += m * d;
    }
    accumulate(Sf, Df, weight(wc, f));
  }
  // S + h works out as 2 * threshold * (S + D), with D the weighted sum of Df. With threshold 0.5,
  // S = 6 and D = 2, P is 2, h is 2 and the result is 6 / 8 = 0.75. A zero denominator gives 0.0.
  const double h = S - 2.0 * P;
  return S + h != 0.0 ? S / (S + h) : 0.0;
}

// Computes each pair once, diagonal included, with the higher-numbered segment supplying the
// counts. The table is made anew at each call, sized to the present number of segments.
void VEKSSegmentationModel::computeSegmentSimilarities() {
  const int32_t n = static_cast<int32_t>(segments.size());
  segmentSimilarities = std::make_unique<VEKSPackedSymMatrix>(n);
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j <= i; ++j)
      segmentSimilarities->setValue(i, j, segmentSimilarity(segments[i], segments[j]));
}

// Writes one line per segment and field; a segment without a quality array for a kind is traced
// with 0.0 for those fields.
void VEKSSegmentationModel::traceFieldQualities() {
  for (size_t s = 0; s < segments.size(); ++s) {
    const std::string number = std::to_string(s);
    auto traceKind = [&](const auto& fields, const VEKArray<double>* qualities) {
      for (long f = 0; f < fields.count; ++f)
        VEKMsg::trace(VEK_COMP_KERNEL, 1, 3022, fields.items[f]->getName(), number.c_str(),
                      std::to_string(qualities != nullptr ? qualities->get(f) : 0.0).c_str());
    };
    traceKind(catFields, segments[s]->getCategoricalQualities());
    traceKind(discFields, segments[s]->getDiscreteQualities());
    traceKind(contFields, segments[s]->getContinuousQualities());
  }
}
