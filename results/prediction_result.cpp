// The prediction result and its regions: construction, the predicted field and quantile setters,
// and the prediction result text: written in version 6.1, read in versions 6.1 and 2.0 (statistics
// body, model numbers, auxiliary arrays, quantiles, one block per region) and in the oldest,
// headerless form 1.0 that shares its opening and body with the older clustering text. Numbers are
// read and written in the C form whatever locale the stream has.
#include "results/prediction_result.h"

#include <cstring>
#include <fstream>
#include <iomanip>
#include <istream>
#include <ostream>
#include <string>

#include "common/buffer.h"
#include "common/matrix.h"
#include "common/message.h"
#include "results/array_line.h"
#include "results/result_text.h"

namespace {

const char kPredictionTypeKeyword[] = "VEK-PREDICTION-RESULTS";
const char kOlderKeyword[] = "VEK-CLUSTERING-RESULTS";

// Carriage returns count as blanks, so a line ending in CR LF gives the same text as one ending in
// LF. For " ab\r" the first kept character is at 1 and the last at 2, so 2 + 1 - 1 = 2 characters,
// "ab", remain. A text of blanks alone gives an empty string.
std::string trimmedBlanks(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos)
    return std::string();
  return text.substr(first, text.find_last_not_of(" \t\r") + 1 - first);
}

//! Reads one character: true when it ends the line (a line feed, a carriage return with the line
//! feed after it, or the end of the input).
bool readLineEnd(std::istream& in) {
  // The character is consumed even when it does not end the line. Callers therefore ask only right
  // after a number, where the character lost is the blank before the next item.
  const int c = in.get();
  if (c == '\r' && in.peek() == '\n')
    in.get();
  return c == '\n' || c == '\r' || c == std::char_traits<char>::eof();
}

//! The rest of the current line without blanks at either end.
std::string restOfLine(std::istream& in) {
  // When nothing can be read, the line stays empty and so does the result; callers take that as
  // "no name".
  std::string line;
  std::getline(in, line);
  return trimmedBlanks(line);
}

//! An array of the oldest form: default, count and count entries; no absent marker.
void readOlderArray(std::istream& in, std::unique_ptr<VEKArray<double>>& a) {
  double defaultValue = 0.0;
  long count = 0;
  // If the default or the count cannot be read, the array is left as it was and the stream stays
  // failed, which readClusteringForm tests once at its end.
  if (!(in >> defaultValue >> count))
    return;
  a = std::make_unique<VEKArray<double>>(defaultValue, 2);
  double value = 0.0;
  // The count is tested before the extraction, so no number beyond the array is consumed. "0 3 1.5
  // 2 2.5" gives default 0 and the entries 1.5, 2 and 2.5; a count of 0 gives an empty array, not
  // a missing one.
  for (long i = 0; i < count && (in >> value); ++i)
    a->add(value);
}

} // namespace

// ---- VEKDRegion -----------------------------------------------------------------------------------

VEKDRegion::VEKDRegion() = default;

VEKDRegion::VEKDRegion(short& rc, const char* name, VEKDPredictionResult* result, long kind)
    : VEKDBasicPartition(rc, name, result), weight(1.0), kind(kind) {}

VEKDRegion::VEKDRegion(short& rc, const char* name, VEKDPredictionResult* result,
                       const VEKArray<VEKContinuousStatistics*>* continuous,
                       const VEKArray<VEKDiscreteStatistics*>* discrete, const VEKArray<double>* centers,
                       const VEKArray<double>* coVariances, const VEKArray<double>* variances,
                       const char* parentName, double weight, long kind)
    : VEKDBasicPartition(rc, name, result, continuous, discrete), weight(weight),
      parentName(parentName ? parentName : ""), kind(kind) {
  // Null stays null, so a region without an array remains distinct from one with an empty array.
  auto copy = [](const VEKArray<double>* a) { return a ? std::make_unique<VEKArray<double>>(*a) : nullptr; };
  // The parameters hide the members of the same names; without this-> the assignments would
  // address the parameters.
  this->centers = copy(centers);
  this->coVariances = copy(coVariances);
  this->variances = copy(variances);
}

VEKDRegion::~VEKDRegion() = default;

// ---- VEKDPredictionResult --------------------------------------------------------------------------

namespace {

// The load of a result text file builds prediction results for the prediction result types.
const bool predictionRegisteredForLoad = VEKDBasicDescrStatsResult::registerResultFileClass<VEKDPredictionResult>(
    VEK_RT_RBF_PREDICTION, VEK_RT_RBF_PREDICTION + 1);

} // namespace

// A prediction result carries its kind from the start, so that the result file it writes names it
// and loads back as one; reading a result file takes the kind the file names.
VEKDPredictionResult::VEKDPredictionResult() { ivResultType = VEK_RT_RBF_PREDICTION; }

VEKDPredictionResult::VEKDPredictionResult(short& rc, const char* name, const char* resultFile, long modelCode)
    : VEKDBasicDescrStatsResult(rc, name, resultFile), modelCode(modelCode) {
  // The kind is a member of the base class, so it can only be set here in the body, once the base
  // constructor has run.
  ivResultType = VEK_RT_RBF_PREDICTION;
  setApplicationVersion(6.1);
}

VEKDPredictionResult::VEKDPredictionResult(short& rc, const char* resultFile)
    : VEKDBasicDescrStatsResult(rc, resultFile) {
  ivResultType = VEK_RT_RBF_PREDICTION;
  // This is only the starting value: the reading below replaces it with 1.0, 2.0 or 6.1, according
  // to the text found.
  setApplicationVersion(6.1);
  if (rc < 0)
    return;
  rc = readResultFile(resultFile, [this](std::istream& in) { return readResultsText(in); });
}

VEKDPredictionResult::VEKDPredictionResult(short& rc, const char* resultFile, std::ifstream& stream)
    : VEKDBasicDescrStatsResult(rc, resultFile, stream) {
  ivResultType = VEK_RT_RBF_PREDICTION;
  setApplicationVersion(6.1);
  // The text is read straight from the caller's stream, without readResultFile, and a negative
  // status from the base constructor leaves the stream unread here.
  if (rc >= 0)
    rc = readResultsText(stream);
}

VEKDPredictionResult::VEKDPredictionResult(short& rc, std::istream& in, const char* resultFile)
    : VEKDBasicDescrStatsResult(rc, in, resultFile) {
  ivResultType = VEK_RT_RBF_PREDICTION;
  setApplicationVersion(6.1);
  if (rc >= 0)
    rc = readResultsText(in);
}

VEKDPredictionResult::~VEKDPredictionResult() = default;

short VEKDPredictionResult::setPredictedFieldName(const char* name) {
  // Clearing the name does not take back the mark set on a field earlier, so getPredictedFieldName
  // can still find that field by its indicator.
  if (!name) {
    predictedFieldName.reset();
    return 0;
  }
  // The name is stored before the field is marked, so it is kept even when setFieldIndicator
  // returns an error.
  predictedFieldName = std::string(name);
  return setFieldIndicator(name, VEK_USAGE_PREDICTED);
}

const char* VEKDPredictionResult::getPredictedFieldName() const {
  // The pointer returned here refers to the stored string and is valid only until the name is set
  // again or cleared, or the result is destroyed.
  if (predictedFieldName)
    return predictedFieldName->c_str();
  const VEKField* field = findFieldByIndicator(VEK_USAGE_PREDICTED);
  return field ? field->getName() : nullptr;
}

VEKArray<VEKDRegion*>* VEKDPredictionResult::getQuantileRegions() const {
  const VEKArray<VEKDBasicPartition*>* partitions = getPartitions();
  if (!partitions)
    return nullptr;
  // A partition list without quantile regions gives an empty array, not null. The cast skips
  // partitions that are not regions, and null entries too.
  auto* regions = new VEKArray<VEKDRegion*>(nullptr, 2);
  for (int32_t i = 0; i < partitions->count; ++i)
    if (auto* region = dynamic_cast<VEKDRegion*>(partitions->items[i]); region && region->kind == VEK_RK_QUANTILE)
      regions->add(region);
  return regions;
}

// ---- writing --------------------------------------------------------------------------------------

short VEKDPredictionResult::writeResults() {
  const char* file = getResultFile();
  if (!file || !*file)
    return VEKMsg::exception(-2, VEK_COMP_DACC, 2024);
  std::fstream io(file, std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
  if (!io.is_open())
    io.setstate(std::ios::failbit);
  // A file that could not be opened needs no branch of its own: the stream is already failed, and
  // the first check in writeResultsText turns that into a negative status.
  short rc = writeResultsText(io);
  if (rc >= 0) {
    writeTrailingText(io);
    writeDataSample(io);
  }
  // Closing writes out what is still buffered, so an error such as a full disk may show only now.
  // The stream must be tested after this call, not before it.
  io.close();
  if (io.fail())
    return VEKMsg::exception(-2, VEK_COMP_DACC, 2023, file);
  return rc;
}

short VEKDPredictionResult::writeResultsText(std::ostream& out) {
  const char* file = getResultFile() ? getResultFile() : "";
  if (out.fail())
    return VEKMsg::exception(-2, VEK_COMP_DACC, 2023, file);
  // Texts that end a line would shift every line after them.
  if (predictedFieldName && predictedFieldName->find('\n') != std::string::npos)
    return reportLineBreak(predictedFieldName->c_str());
  // Both name checks come before the first output, so a rejected name leaves nothing written to
  // the stream.
  const VEKArray<VEKDBasicPartition*>* partitions = getPartitions();
  for (int32_t i = 0; partitions && i < partitions->count; ++i)
    if (const auto* region = dynamic_cast<const VEKDRegion*>(partitions->items[i]);
        region && region->parentName.find('\n') != std::string::npos)
      return reportLineBreak(region->parentName.c_str());

  // With a decimal comma, 0.5 would be written as "0,5", and reading it back in the C form would
  // stop at the comma.
  vek_matrix::ClassicLocaleScope classic(out);
  PrecisionScope precision(out, 16);
  writeResultHeader(out);
  out << kPredictionTypeKeyword << " 6.1\n";
  if (out.fail())
    return VEKMsg::exception(-2, VEK_COMP_DACC, 2023, file);
  // The keyword names version 6.1, so the body takes the layout of 6.1 also for a result read from
  // an older text.
  const double version = getApplicationVersion();
  if (version < 6.1)
    ivResultType = VEK_RT_RBF_PREDICTION;
  setApplicationVersion(6.1);
  short rc = writeFieldStatistics(out, bodyValue);
  // The version is put back before the status is looked at, so a failed write also leaves the
  // result with its own version, for example 2.0.
  setApplicationVersion(version);
  if (rc < 0)
    return rc;
  // One line holds the code, four figures and two counts. "2 -1 -1 -1 -1 3 1" is code 2, four
  // figures of -1, model count 3 and one predicted value. readModelPart relies on this order.
  out << modelCode;
  for (double figure : modelFigures)
    out << ' ' << figure;
  out << ' ' << modelCount << ' ' << predictedValueCount << '\n';
  // The name comes last on its line because the reader takes the whole rest of the line, which
  // lets a name contain blanks. Without a name the line ends right after the second count, and the
  // reader detects that.
  out << auxCount1 << ' ' << auxCount2;
  if (predictedFieldName)
    out << ' ' << *predictedFieldName;
  out << '\n' << meanPredictedValue << '\n';
  vekWriteArrayLine(out, auxIndexes1.get());
  vekWriteArrayLine(out, auxIndexes2.get());
  vekWriteArrayLine(out, auxReals.get());
  out << "quantiles\n";
  vekWriteArrayLine(out, quantileLabels.get());
  vekWriteArrayLine(out, quantileValues.get());
  vekWriteArrayLine(out, quantileAux.get());
  for (int32_t i = 0; partitions && i < partitions->count; ++i) {
    const auto* region = dynamic_cast<const VEKDRegion*>(partitions->items[i]);
    // A partition that is not a region is written with the zeros and missing arrays of a default
    // region. It must not be skipped: the reader expects one block for each partition named in the
    // statistics body.
    const VEKDRegion none;
    const VEKDRegion& r = region ? *region : none;
    out << r.kind << ' ' << r.weight << ' ' << r.regionValue << ' ' << r.rootMeanSquaredError << ' '
        << r.averageError << ' ' << r.maxError << ' ' << r.normalizedError;
    if (!r.parentName.empty())
      out << ' ' << r.parentName;
    out << '\n';
    vekWriteArrayLine(out, r.centers.get());
    vekWriteArrayLine(out, r.coVariances.get());
    vekWriteArrayLine(out, r.variances.get());
  }
  // Stream failures persist, so this one test covers the writes since the last check.
  if (out.fail())
    return VEKMsg::exception(-2, VEK_COMP_DACC, 2023, file);
  return 0;
}

// ---- reading --------------------------------------------------------------------------------------

short VEKDPredictionResult::readResultsText(std::istream& in) {
  const char* file = getResultFile() ? getResultFile() : "";
  if (!in.good())
    return VEKMsg::exception(-2, VEK_COMP_DACC, 2038, file);
  vek_matrix::ClassicLocaleScope classic(in);
  VEKBuffer::clearAuxBuffer();
  // The keyword at the very start marks the headerless form 1.0; the newer forms have the result
  // file header before it.
  if (VEKBuffer::checkOptionalToken(in, kPredictionTypeKeyword)) {
    if (!VEKBuffer::checkToken(in, "1.0", -2))
      return -2;
    setApplicationVersion(1.0);
    return readClusteringForm(in);
  }
  short rc = readCurrentForm(in);
  if (rc < 0)
    return rc;
  // good() is also false once the end of the input has been met, so this form is stricter than
  // readClusteringForm, which accepts that state.
  if (!in.good())
    return VEKMsg::exception(-2, VEK_COMP_DACC, 2038, file);
  return rc;
}

short VEKDPredictionResult::readCurrentForm(std::istream& in) {
  std::string version;
  short rc = vekReadResultTypeLine(*this, in, kPredictionTypeKeyword, version);
  if (rc < 0)
    return rc;
  setApplicationVersion(version == "2.0" ? 2.0 : 6.1);
  return readModelPart(in, version);
}

short VEKDPredictionResult::readModelPart(std::istream& in, const std::string& version) {
  double value = 0.0;
  VEKArray<char*>* names = nullptr;
  ContinuousArrays* continuous = nullptr;
  DiscreteArrays* discrete = nullptr;
  long fieldCount = 0;
  short rc = readFieldStatistics(in, 2, value, names, continuous, discrete, fieldCount);
  if (rc < 0) {
    // The arrays belong to this method after the call, so the failing exit has to free them as the
    // normal one does.
    freeReadArrays(fieldCount, names, continuous, discrete);
    return rc;
  }
  bodyValue = value;
  // Versions compare as texts, as they always have: "10.0" counts as older than "2.0".
  const bool later = std::strcmp(version.c_str(), "2.0") > 0;
  in >> modelCode;
  for (double& figure : modelFigures)
    in >> figure;
  // A line that ends after the fifth number is the short form: the counts, the predicted field,
  // the mean and the three auxiliary arrays are then all absent and keep their values.
  if (!readLineEnd(in)) {
    in >> modelCount;
    if (!readLineEnd(in))
      in >> predictedValueCount;
    in >> auxCount1 >> auxCount2;
    if (!readLineEnd(in))
      if (std::string name = restOfLine(in); !name.empty())
        predictedFieldName = name;
    if (later)
      in >> meanPredictedValue;
    vekReadArrayLine(in, auxIndexes1);
    vekReadArrayLine(in, auxIndexes2);
    vekReadArrayLine(in, auxReals);
  }
  if (later) {
    // The width limits the extraction to ten characters; "quantiles" has nine and is taken whole.
    std::string keyword;
    in >> std::setw(10) >> keyword; // "quantiles", not compared
    vekReadArrayLine(in, quantileLabels);
    vekReadArrayLine(in, quantileValues);
    vekReadArrayLine(in, quantileAux);
  }
  for (int32_t p = 0; names && p < names->count && in; ++p) {
    // Names and both kinds of statistics are parallel arrays, so index p must address the same
    // partition in all three. The region gets copies, which is why the arrays can be freed after
    // the loop.
    VEKDRegion* region = bodyRegion(rc, names->items[p], continuous->items[p], discrete->items[p]);
    if (!region)
      break;
    in >> region->kind >> region->weight >> region->regionValue >> region->rootMeanSquaredError >>
        region->averageError >> region->maxError >> region->normalizedError;
    // "3 0.5 0 0.1 0.08 0.4 0.2 R1" gives kind 3, weight 0.5, region value 0, the errors 0.1,
    // 0.08, 0.4 and 0.2, and the parent R1. A line ending after the seventh number leaves the
    // parent empty.
    region->parentName = restOfLine(in);
    vekReadArrayLine(in, region->centers);
    vekReadArrayLine(in, region->coVariances);
    vekReadArrayLine(in, region->variances);
  }
  freeReadArrays(fieldCount, names, continuous, discrete);
  return rc;
}

VEKDRegion* VEKDPredictionResult::bodyRegion(short& rc, const char* name,
                                             const VEKArray<VEKContinuousStatistics*>* continuous,
                                             const VEKArray<VEKDiscreteStatistics*>* discrete) {
  rc = 0;
  // The weight 0.0 and kind 0 are placeholders that both readers overwrite from the text. A
  // positive status still counts as success.
  auto* region = new VEKDRegion(rc, name, this, continuous, discrete, nullptr, nullptr, nullptr, nullptr, 0.0, 0);
  if (rc >= 0)
    return region;
  delete region; // not registered: nothing refers to it
  return nullptr;
}

short VEKDPredictionResult::readClusteringForm(std::istream& in) {
  VEKBuffer::clearAuxBuffer();
  if (!VEKBuffer::checkToken(in, kOlderKeyword, -2))
    return -2;
  char* versions[] = {const_cast<char*>("1.0"), const_cast<char*>("1.1")};
  // The version found selects the variant with the same index, 0 for "1.0" and 1 for "1.1", which
  // readOldFieldStatistics needs to know the layout.
  long variants[] = {0, 1};
  long variant = 0;
  if (!VEKBuffer::checkTokens(in, 2, versions, variants, variant, -2))
    return -2;
  double value = 0.0;
  VEKArray<char*>* names = nullptr;
  ContinuousArrays* continuous = nullptr;
  DiscreteArrays* discrete = nullptr;
  long fieldCount = 0;
  short rc = readOldFieldStatistics(in, variant, value, names, continuous, discrete, fieldCount);
  // These pointers do not own the regions; they only keep the order for the second pass. Two
  // passes are needed because the text gives the region values of all partitions first and the
  // remaining figures afterwards.
  std::vector<VEKDRegion*> regions;
  if (rc >= 0) {
    bodyValue = value;
    for (int32_t p = 0; names && p < names->count; ++p) {
      VEKDRegion* region = bodyRegion(rc, names->items[p], continuous->items[p], discrete->items[p]);
      if (!region)
        break;
      regions.push_back(region);
      in >> region->regionValue;
      if (rc != 0)
        break;
    }
  }
  freeReadArrays(fieldCount, names, continuous, discrete);
  if (rc < 0)
    return rc;
  // The second pass covers the regions the first one made: a name without a region has no lines.
  for (VEKDRegion* region : regions) {
    in >> region->kind >> region->weight;
    region->parentName = restOfLine(in);
    readOlderArray(in, region->centers);
    readOlderArray(in, region->coVariances);
    readOlderArray(in, region->variances);
  }
  if (in.bad() || (in.fail() && !in.eof()))
    return VEKMsg::exception(-2, VEK_COMP_DACC, 2038, getResultFile() ? getResultFile() : "");
  return rc;
}
