// The segmentation model rebuilt from a stored clustering result, to apply it to single rows or to
// convert an old result file: no training record is read. The fields, their distance units, field
// weights and value weighting, the value-similarity tables and one segment per stored cluster come
// from the result; applying never opens a segment, so every row goes to an existing cluster.
#include "kernels/demclus/segmentation_model.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <istream>
#include <string>

#include "fields/categorical_field.h"
#include "common/component.h"
#include "common/message.h"
#include "fields/numeric_field.h"
#include "db/records/lookaside_buffer.h"
#include "db/records/sample_filter.h"
#include "db/records/statistics_filter.h"
#include "kernels/demclus/model_trace.h"
#include "results/clustering_result.h"
#include "results/similarity_matrix.h"

namespace {

// Messages of loading a stored model.
constexpr long kMsgResultUnreadable = 3112;
constexpr long kMsgFieldNotInResult = 3136;
constexpr long kMsgUnitsFromFile = 3147;
constexpr long kMsgUnitsFromPmml = 3148;
constexpr long kMsgOldVersion = 3149;
constexpr long kMsgZeroUnit = 3106;

// Models up to this version treat an outlier of a numeric field as a missing value, and take no
// field weights or value weighting from the result.
constexpr double kOutliersMissingVersion = 6.1;
// Old result files of this version and later carry value-similarity tables after the result text.
constexpr double kMatricesInFileVersion = 6.2;
// The unit of a field whose derived unit is 0.
constexpr double kSmallestUnit = 0.001;

//! The number of active fields before position index of a result's field array (its position in the
//! arrays a result keeps of its active fields only).
long activeBefore(const VEKArray<long>* indicators, long index) {
  long n = 0;
  for (long i = 0; i < index; ++i)
    if (indicators == nullptr || indicators->get(i) >= 0)
      ++n;
  return n;
}

bool isSupplementary(const VEKArray<long>* indicators, long i) {
  return indicators != nullptr && indicators->get(i) < 0;
}

//! Reads one line of at most limit characters (the line end not counted) into line: false at the end
//! of the stream or when the line is longer.
bool boundedLine(std::istream& in, std::string& line, size_t limit) {
  line.clear();
  std::streambuf* buffer = in.rdbuf();
  if (buffer == nullptr)
    return false;
  for (;;) {
    const int c = buffer->sbumpc();
    if (c == std::char_traits<char>::eof())
      return !line.empty();
    if (c == '\n')
      break;
    if (line.size() >= limit)
      return false;
    line.push_back(static_cast<char>(c));
  }
  if (!line.empty() && line.back() == '\r')
    line.pop_back();
  return true;
}

//! A whole non-negative number of at most limit; false for anything else.
bool parseCount(const std::string& text, long limit, long& n) {
  const char* p = text.c_str();
  while (*p == ' ' || *p == '\t')
    ++p;
  char* end = nullptr;
  const long v = std::strtol(p, &end, 10);
  if (end == p)
    return false;
  while (*end == ' ' || *end == '\t')
    ++end;
  if (*end != 0 || v < 0 || v > limit)
    return false;
  n = v;
  return true;
}

//! A derived distance unit: half the standard deviation, 0.001 (with a warning) when that is 0.
double derivedUnit(double deviation, const char* name, short& status) {
  const double u = deviation > 0.0 ? deviation * 0.5 : 0.0;
  if (u > 0.0)
    return u;
  status = vekMergeStatus(status, VEKMsg::exception(1, VEK_COMP_KERNEL, kMsgZeroUnit, name));
  return kSmallestUnit;
}

} // namespace

VEKSSegmentationModel::VEKSSegmentationModel(short& status, int applyMode)
    : activeNames(std::make_unique<VEKArray<char*>>(nullptr, 2)),
      suppNames(std::make_unique<VEKArray<char*>>(nullptr, 2)),
      statNames(std::make_unique<VEKArray<char*>>(nullptr, 2)) {
  status = 0;
  useMode = applyMode;
  // Working on an existing model: one pass, no training-only step, and the threshold of applying.
  modeWord = 1;
  numberOfPasses = 1;
  threshold = 0.5;
  try {
    segments.reserve(100);
  } catch (...) {
    status = -2;
    throw;
  }
}

short VEKSSegmentationModel::loadForApply(VEKDMemData pmml, const VEKLangContext* context,
                                         VEKDClusteringResult*& result) {
  applyPmml = pmml;
  applyContext = context;
  oldResultFile.clear();
  const short status = loadAndPrepare(result);
  // The text may be gone once it was parsed.
  applyPmml = VEKDMemData{};
  if (status < 0)
    return status;
  referenceScores.count = 0;
  const bool current = usesCurrentVariant();
  for (VEKSSegment* segment : segments) {
    double sim = 0.0, total = 0.0;
    referenceScores.add(current ? segment->referenceScore81(sim, total) : segment->referenceScore(sim, total));
  }
  applyScorer = std::make_unique<VEKSSegmentScorer>(*this, segments, contFields, discFields, catFields);
  return status;
}

short VEKSSegmentationModel::loadFromOldFile(const char* fileName, VEKDClusteringResult*& result) {
  oldResultFile = fileName != nullptr ? fileName : "";
  const short status = loadAndPrepare(result);
  if (status < 0)
    return status;
  passCounter = result->getNbOfPasses() + 1;
  calcMinPercOfMovedRecords();
  computeSegmentSimilarities();
  double sim = 0.0, total = 0.0, quality = 0.0;
  computeQuality(sim, total, quality);
  settings.result = result;
  return status;
}

short VEKSSegmentationModel::loadAndPrepare(VEKDClusteringResult*& result) {
  const short status = loadClusteringResult(result);
  return status < 0 ? status : vekMergeStatus(status, prepareFromResult(result));
}

short VEKSSegmentationModel::loadClusteringResult(VEKDClusteringResult*& out) {
  short status = 0;
  std::ifstream file;
  // 1. The result: from the old file's text, or from the kept PMML.
  if (!oldResultFile.empty()) {
    file.open(oldResultFile, std::ios::binary);
    if (!file) {
      out = nullptr;
      return VEKMsg::exception(-2, VEK_COMP_KERNEL, kMsgResultUnreadable);
    }
    out = new VEKDClusteringResult(status, file, oldResultFile.c_str());
    std::string rest;
    if (status >= 0)
      boundedLine(file, rest, 1 << 20);
  } else {
    const bool messages = VEKMsg::instanceExists() != 0;
    const VEKString before = messages ? VEKMsg::getLastMessage() : VEKString();
    out = new VEKDClusteringResult();
    status = out->loadResults(applyPmml, applyContext);
    // The document's reader names the cause in an error of its own (a number that is none, an
    // unknown field): an SQL message shows only its first characters, so that error stays the
    // last one rather than being hidden behind this one.
    if (status < 0 && messages && VEKMsg::getLastErrorType() < 0 && VEKMsg::getLastMessage() != before.c_str())
      return status;
  }
  if (status < 0) {
    VEKMsg::exception(-2, VEK_COMP_KERNEL, kMsgResultUnreadable);
    return status;
  }
  VEKDClusteringResult& result = *out;
  // 2. The version, and the outlier treatment of old models.
  modelVersion = result.getApplicationVersion();
  const VEKArray<VEKNumericField*>* numeric = result.getNumericFields();
  const VEKArray<VEKField*>* categorical = result.getCategoricalFields();
  if (modelVersion <= kOutliersMissingVersion) {
    for (long i = 0; numeric != nullptr && i < numeric->count; ++i)
      numeric->items[i]->setOutlierTreatment(VEKNumericField::OUTLIER_AS_MISSING);
    for (long i = 0; categorical != nullptr && i < categorical->count; ++i)
      if (categorical->items[i]->getFieldType() == VEK_FT_DISCRETE_NUMERIC)
        categorical->items[i]->castNumeric()->setOutlierTreatment(VEKNumericField::OUTLIER_AS_MISSING);
    status = vekMergeStatus(status, VEKMsg::exception(1, VEK_COMP_KERNEL, kMsgOldVersion));
  }
  // 3. The fields by kind and usage.
  const VEKArray<long>* catUsage = result.getCategoricalIndicators();
  const VEKArray<long>* numUsage = result.getNumericIndicators();
  for (long i = 0; categorical != nullptr && i < categorical->count; ++i) {
    VEKField* field = categorical->items[i];
    const bool supp = isSupplementary(catUsage, i);
    if (field->getFieldType() == VEK_FT_DISCRETE_NUMERIC)
      (supp ? suppDiscFields : discFields).add(field->castNumeric());
    else
      (supp ? suppCatFields : catFields).add(field->castCategorical());
    (supp ? suppNames : activeNames)->add(const_cast<char*>(field->getName()));
  }
  for (long i = 0; numeric != nullptr && i < numeric->count; ++i) {
    const bool supp = isSupplementary(numUsage, i);
    (supp ? suppContFields : contFields).add(numeric->items[i]);
    (supp ? suppNames : activeNames)->add(const_cast<char*>(numeric->items[i]->getName()));
  }
  statNames->count = 0;
  statNames->append(activeNames.get());
  statNames->append(suppNames.get());
  // 4. The value-similarity tables after an old file's result text.
  if (!oldResultFile.empty() && modelVersion >= kMatricesInFileVersion) {
    const short rc = readMatrixBlock(file);
    if (rc < 0)
      return rc;
  }
  // 5. Distance units; 6. field weights and value weighting.
  short rc = takeDistanceUnits(result);
  if (rc < 0)
    return rc;
  status = vekMergeStatus(status, rc);
  if ((rc = takeWeights(result)) < 0)
    return rc;
  return vekMergeStatus(status, rc);
}

short VEKSSegmentationModel::readMatrixBlock(std::istream& in) {
  // Every count is checked against the model before anything is allocated: a table has exactly
  // as many rows as its field has values, and no line is longer than such a row can be. The cells
  // are stored sparsely until a third of them are read, so memory grows with what the file holds.
  const long activeCount = catFields.count + discFields.count;
  std::string line;
  long N = 0;
  if (!boundedLine(in, line, 64) || !parseCount(line, activeCount, N))
    N = 0;
  for (long k = 0; k < N; ++k) {
    if (!boundedLine(in, line, 4096))
      return VEKMsg::exception(-2, VEK_COMP_KERNEL, kMsgResultUnreadable);
    VEKField* field = nullptr;
    int32_t index = -1;
    if (vekFindFieldIndex(line.c_str(), catFields, index), index >= 0)
      field = catFields.items[index];
    else if (vekFindFieldIndex(line.c_str(), discFields, index), index >= 0)
      field = discFields.items[index];
    if (field == nullptr)
      return VEKMsg::exception(-2, VEK_COMP_KERNEL, kMsgFieldNotInResult, line.c_str());
    const long values = field->getNbValues();
    long n = 0;
    if (!boundedLine(in, line, 64) || !parseCount(line, values, n) || n != values || n > VEK_MATRIX_MAX_SIZE)
      return VEKMsg::exception(-2, VEK_COMP_KERNEL, kMsgResultUnreadable);
    auto matrix = std::make_shared<VEKSFieldSimilarityMatrix>(field);
    const size_t rowLimit = 64 * static_cast<size_t>(n) + 64;
    for (long m = 0; m < n; ++m) {
      if (!boundedLine(in, line, rowLimit))
        return VEKMsg::exception(-2, VEK_COMP_KERNEL, kMsgResultUnreadable);
      const char* p = line.c_str();
      for (long j = 0; j <= m; ++j) {
        char* end = nullptr;
        const double v = std::strtod(p, &end);
        if (end == p)
          return VEKMsg::exception(-2, VEK_COMP_KERNEL, kMsgResultUnreadable);
        matrix->setValue(static_cast<int32_t>(m), static_cast<int32_t>(j), v);
        p = end;
      }
    }
    // Kept with the result, at the field's place in its categorical fields, as a PMML read keeps it.
    pendingMatrices.emplace_back(field, matrix);
  }
  oldMatricesRead = N > 0 ? 1 : 0;
  return 0;
}

short VEKSSegmentationModel::takeDistanceUnits(const VEKDClusteringResult& result) {
  short status = 0;
  const VEKArray<double>* storedCont = result.getContFieldDistanceUnits();
  const VEKArray<double>* storedDisc = result.getDiscrFieldDistanceUnits();
  const bool none = (storedCont == nullptr || storedCont->count == 0) && (storedDisc == nullptr || storedDisc->count == 0);
  if (none && contFields.count + discFields.count > 0)
    status = VEKMsg::exception(1, VEK_COMP_KERNEL, oldResultFile.empty() ? kMsgUnitsFromPmml : kMsgUnitsFromFile);
  discUnits = std::make_unique<VEKArray<double>>(-1.0, discFields.count < 2 ? 2 : discFields.count);
  contUnits = std::make_unique<VEKArray<double>>(-1.0, contFields.count < 2 ? 2 : contFields.count);
  // A kind whose units are not stored derives them, as when none are stored at all.
  for (long f = 0; f < discFields.count; ++f) {
    VEKNumericField* field = discFields.items[f];
    double u = storedDisc != nullptr ? storedDisc->get(f) : -1.0;
    if (u == -1.0) {
      u = derivedUnit(field->numericDeviation(), field->getName(), status);
    }
    discUnits->add(u);
  }
  const VEKArray<VEKNumericField*>* numeric = result.getNumericFields();
  for (long f = 0; f < contFields.count; ++f) {
    VEKNumericField* field = contFields.items[f];
    const long at = VEKDResult::indexOfField(numeric, field->getName());
    if (at < 0)
      return VEKMsg::exception(-2, VEK_COMP_KERNEL, kMsgFieldNotInResult, field->getName());
    double u = storedCont != nullptr ? storedCont->get(activeBefore(result.getNumericIndicators(), at)) : -1.0;
    if (u == -1.0) {
      const VEKContinuousStatistics* stats = field->getContStatistics();
      u = derivedUnit(stats != nullptr ? stats->getStandardDeviation() : 0.0, field->getName(), status);
    }
    contUnits->add(u);
  }
  return status;
}

short VEKSSegmentationModel::takeWeights(const VEKDClusteringResult& result) {
  // Older models decide from their own (in apply mode empty) weight arrays: both stay off.
  if (modelVersion < kOutliersMissingVersion)
    return 0;
  const VEKArray<VEKField*>* categorical = result.getCategoricalFields();
  const VEKArray<VEKNumericField*>* numeric = result.getNumericFields();
  const VEKArray<long>* catUsage = result.getCategoricalIndicators();
  const VEKArray<long>* numUsage = result.getNumericIndicators();
  // The stored entry of a field, found by name among the result's fields of its kind.
  auto stored = [&](const char* name, bool discrete, long& at) {
    const long i = discrete ? VEKDResult::indexOfField(categorical, name) : VEKDResult::indexOfField(numeric, name);
    at = i < 0 ? -1 : activeBefore(discrete ? catUsage : numUsage, i);
    return at >= 0;
  };
  const VEKArray<double>* dw = result.getDiscrFieldWeights();
  const VEKArray<double>* cw = result.getContFieldWeights();
  if ((dw != nullptr && dw->count > 0) || (cw != nullptr && cw->count > 0)) {
    fieldWeightsGiven = 1;
    catFieldWeights = std::make_unique<VEKArray<double>>(1.0, catFields.count < 2 ? 2 : catFields.count);
    discFieldWeights = std::make_unique<VEKArray<double>>(1.0, discFields.count < 2 ? 2 : discFields.count);
    contFieldWeights = std::make_unique<VEKArray<double>>(1.0, contFields.count < 2 ? 2 : contFields.count);
    long at = -1;
    for (long f = 0; f < catFields.count; ++f) {
      if (!stored(catFields.items[f]->getName(), true, at))
        return VEKMsg::exception(-2, VEK_COMP_KERNEL, kMsgFieldNotInResult, catFields.items[f]->getName());
      catFieldWeights->add(dw != nullptr ? dw->get(at) : 1.0);
    }
    for (long f = 0; f < discFields.count; ++f) {
      if (!stored(discFields.items[f]->getName(), true, at))
        return VEKMsg::exception(-2, VEK_COMP_KERNEL, kMsgFieldNotInResult, discFields.items[f]->getName());
      discFieldWeights->add(dw != nullptr ? dw->get(at) : 1.0);
    }
    for (long f = 0; f < contFields.count; ++f) {
      if (!stored(contFields.items[f]->getName(), false, at))
        return VEKMsg::exception(-2, VEK_COMP_KERNEL, kMsgFieldNotInResult, contFields.items[f]->getName());
      contFieldWeights->add(cw != nullptr ? cw->get(at) : 1.0);
    }
  }
  const VEKArray<VEK_WeightingType>* dt = result.getDiscrValueWeightingTypes();
  const VEKArray<VEK_WeightingType>* ct = result.getContValueWeightingTypes();
  if ((dt != nullptr && dt->count > 0) || (ct != nullptr && ct->count > 0)) {
    valueWeightingGiven = 1;
    catWeightingKinds = std::make_unique<VEKArray<long>>(0L, catFields.count < 2 ? 2 : catFields.count);
    discWeightingKinds = std::make_unique<VEKArray<long>>(0L, discFields.count < 2 ? 2 : discFields.count);
    contWeightingKinds = std::make_unique<VEKArray<long>>(0L, contFields.count < 2 ? 2 : contFields.count);
    long at = -1;
    for (long f = 0; f < catFields.count; ++f) {
      if (!stored(catFields.items[f]->getName(), true, at))
        return VEKMsg::exception(-2, VEK_COMP_KERNEL, kMsgFieldNotInResult, catFields.items[f]->getName());
      catWeightingKinds->add(dt != nullptr ? static_cast<long>(dt->get(at)) : 0L);
    }
    for (long f = 0; f < discFields.count; ++f) {
      if (!stored(discFields.items[f]->getName(), true, at))
        return VEKMsg::exception(-2, VEK_COMP_KERNEL, kMsgFieldNotInResult, discFields.items[f]->getName());
      discWeightingKinds->add(dt != nullptr ? static_cast<long>(dt->get(at)) : 0L);
    }
    for (long f = 0; f < contFields.count; ++f) {
      if (!stored(contFields.items[f]->getName(), false, at))
        return VEKMsg::exception(-2, VEK_COMP_KERNEL, kMsgFieldNotInResult, contFields.items[f]->getName());
      contWeightingKinds->add(ct != nullptr ? static_cast<long>(ct->get(at)) : 0L);
    }
  }
  return 0;
}

void VEKSSegmentationModel::takeStoredMatrices(const VEKDClusteringResult& result) {
  const VEKArray<VEKField*>* categorical = result.getCategoricalFields();
  const VEKArray<VEKSimilarityMatrix*>* stored = result.comparisonMatrices.get();
  // The tables of the result by its categorical field positions, then those read after an old
  // file's text (which take precedence for their fields).
  auto install = [this](const VEKField* field, const VEKSimilarityMatrix& matrix) {
    int32_t d = -1;
    if (vekFindFieldIndex(field->getName(), catFields, d), d >= 0 && d < static_cast<int32_t>(catMatrices.size())) {
      auto copy = std::make_unique<VEKSFieldSimilarityMatrix>(catFields.items[d]);
      static_cast<VEKSimilarityMatrix&>(*copy) = matrix;
      catMatrices[d] = std::move(copy);
      catMatrixFlags[d] = 1;
      return;
    }
    if (vekFindFieldIndex(field->getName(), discFields, d), d < 0 || d >= static_cast<int32_t>(discMatrices.size()) ||
                                                                 !discMatrices[d])
      return;
    // Only the pairs of values the field's outlier treatment keeps take the stored cells.
    VEKNumericField* numeric = discFields.items[d];
    std::unique_ptr<VEKArray<double>> values(numeric->getValueReals());
    VEKSimilarityMatrix& target = *discMatrices[d];
    const long n = values ? values->count : 0;
    for (long i = 0; i < n && i < matrix.getRows(); ++i) {
      double xi = 0.0;
      if (!numeric->getOutlierValueOfValue(values->items[i], xi))
        continue;
      for (long j = 0; j <= i && j < matrix.getCols(); ++j) {
        double xj = 0.0;
        if (!numeric->getOutlierValueOfValue(values->items[j], xj))
          continue;
        const double v = matrix.cell(static_cast<int32_t>(i), static_cast<int32_t>(j));
        target.setValue(static_cast<int32_t>(i), static_cast<int32_t>(j), v);
        if (!target.isSymmetric())
          target.setValue(static_cast<int32_t>(j), static_cast<int32_t>(i), v);
      }
    }
  };
  for (long d = 0; stored != nullptr && categorical != nullptr && d < stored->count && d < categorical->count; ++d)
    if (stored->items[d] != nullptr)
      install(categorical->items[d], *stored->items[d]);
  for (const auto& [field, matrix] : pendingMatrices)
    install(field, *matrix);
}

short VEKSSegmentationModel::prepareFromResult(VEKDClusteringResult* result) {
  if (result == nullptr)
    return -2;
  createSimilarityMatrices();
  takeStoredMatrices(*result);
  if (valueWeightingGiven) {
    createValueWeights();
    if (usesCurrentVariant())
      applyValueWeights();
  }
  short status = createSegmentsFromResult(result);
  if (status < 0)
    return status;
  // Applying never opens a segment.
  maxClusters = static_cast<long>(segments.size());
  const short rc = constructGlobalSegment();
  return rc < 0 ? rc : vekMergeStatus(status, rc);
}

VEKSFieldSimilarityMatrix* VEKSSegmentationModel::modelDiscreteMatrix(long f) const {
  return f >= 0 && f < static_cast<long>(discMatrices.size()) ? discMatrices[f].get() : nullptr;
}

VEKSFieldSimilarityMatrix* VEKSSegmentationModel::modelCategoricalMatrix(long f) const {
  return f >= 0 && f < static_cast<long>(catMatrices.size()) ? catMatrices[f].get() : nullptr;
}
