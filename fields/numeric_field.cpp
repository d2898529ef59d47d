// The numeric mining field. Every number that goes into a text (value texts, message arguments,
// the parameter and result formats) is written in the C form through a per-thread locale switch, so
// neither the process-wide locale nor an imbued stream locale changes what other programs read.
#include "fields/numeric_field.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "common/buffer.h"
#include "common/hash_table.h"
#include "common/message.h"
#include "common/number_text.h"
#include "fields/running_moments.h"
#include "common/string.h"

namespace {

const char* const kNumericTableTag = "use hashtable of VEKREAL";
constexpr long kTableSlots = 100;
constexpr double kTableLoadLimit = 0.6;
// Share of the counted values that the two outer buckets may hold before another pass is needed.
constexpr double kOutsideShareLimit = 0.02;
// Passes that narrow the buckets to the bulk of the values after the histogram pass. The histogram
// pass itself lays its buckets over the bulk that the magnitudes of the counting pass show, however
// many decades far values span. Far values that share the bulk's sign and binary exponent (1e9 + 1e7
// and 1e9 + 1e5 beside values within 1e9 + 0..100) are not told apart by magnitude: each narrowing
// at least halves the range, and a far value that shared the bulk's bucket leaves the next layout too
// wide again until the last of them is out. The bound keeps the number of passes known.
constexpr int kMaxNarrowings = 64;
// Significant digits of the reals in the parameter and result formats, unless the stream asks for
// more: enough that a written limit reads back as the limit the user gave.
constexpr std::streamsize kTextDigits = 15;
// Precision and width bounds of formatValue (more digits than a double has only add zeros).
constexpr double kMaxFormatPrecision = 100;

constexpr long kMsgNegativeCycle = 1290;
constexpr long kMsgNegativeBucketWidth = 1291;
constexpr long kMsgNegativeBucketCount = 1292;
constexpr long kMsgLimitsReversed = 1293;
constexpr long kMsgInvalidValue = 1294;
constexpr long kMsgNamesDiffer = 2060;
constexpr long kMsgOutOfRangeLost = 2091;

// v written with a "%...g" format in the C form.
std::string cText(const char* format, int precision, double v) {
  VEKCNumericScope cForm;
  char text[64];
  std::snprintf(text, sizeof text, format, precision, v);
  return text;
}

std::string gText(double v) { return cText("%.*g", 6, v); }

// A real of the text formats: C form, the stream's precision but never fewer than kTextDigits.
std::string formatExactReal(const std::ostream& out, double v) {
  std::streamsize digits = std::max(out.precision(), kTextDigits);
  return cText("%.*g", static_cast<int>(std::min<std::streamsize>(digits, 30)), v);
}

// Parses a C-form real with nothing but blanks after it. Unlike the checked number parser this
// accepts values that underflow to a subnormal or overflow to infinity, so every real that
// formatExactReal writes ("4.94065645841247e-324", "inf") reads back.
bool parseRealC(const char* s, double& out) {
  if (s == nullptr || *s == '\0')
    return false;
  VEKCNumericScope cForm;
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(s, &end);
  errno = 0;
  if (end == s)
    return false;
  while (*end == ' ' || *end == '\t')
    ++end;
  if (*end != '\0')
    return false;
  out = v;
  return true;
}

VEK_FieldType numericKind(VEK_FieldType t) {
  return t == VEK_FT_CONTINUOUS || t == VEK_FT_DISCRETE_NUMERIC ? t : VEK_FT_NUMERIC;
}

// The keywords of the width units, in code order, for VEKBuffer::checkTokens.
struct WidthUnitNames {
  char* names[6];
  long codes[6];
  WidthUnitNames() {
    for (int i = 0; i < 6; ++i) {
      names[i] = const_cast<char*>(vekWidthUnitKeyword(static_cast<VEK_WidthUnit>(i)));
      codes[i] = i;
    }
  }
};

// The owned C text that VEKBuffer::readToken hands out.
struct Token {
  char* text = nullptr;
  ~Token() { delete[] text; }
};

} // namespace

VEKNumericField* VEKGeneralField::castNumeric() { return static_cast<VEKNumericField*>(this); }

// ---- construction ---------------------------------------------------------------------------------

VEKNumericField::VEKNumericField() { ivFieldType = VEK_FT_NUMERIC; }

VEKNumericField::VEKNumericField(double v) {
  ivFieldType = VEK_FT_NUMERIC;
  takeValue(v, 1);
  ivDescr = std::make_unique<VEKFieldDescr>(static_cast<long>(gText(v).size()));
}

VEKNumericField::VEKNumericField(const char* name, long width, VEK_FieldType t)
    : VEKField(name, numericKind(t), nullptr) {
  createValueTable(kTableSlots);
  if (width <= 0)
    width = static_cast<long>(DEFAULT_PRECISION);
  else
    ivPrecision = static_cast<double>(width);
  ivDescr = std::make_unique<VEKFieldDescr>(width);
}

VEKNumericField::VEKNumericField(const char* name, VEK_FieldType t, VEKFieldDescr* d)
    : VEKField(name, numericKind(t), d) {
  createValueTable(kTableSlots);
}

VEKNumericField::VEKNumericField(short& rc, std::istream& in, const char* name, VEK_FieldType t,
                                 VEKFieldDescr* d)
    : VEKField(name, numericKind(t), d) {
  if (ivFieldType != VEK_FT_CONTINUOUS)
    createValueTable(kTableSlots);
  rc = readParameters(in);
}

VEKNumericField::~VEKNumericField() = default;

VEKNumericField::Settings& VEKNumericField::settings() {
  if (!ivSettings)
    ivSettings = std::make_unique<Settings>();
  return *ivSettings;
}

const VEKNumericField::Settings& VEKNumericField::shown() const {
  static const Settings defaults;
  return ivSettings ? *ivSettings : defaults;
}

void VEKNumericField::createValueTable(long slots) {
  ivHashTable = std::make_unique<VEKHashTable>(kNumericTableTag, slots, kTableLoadLimit);
}

// ---- the parameter format: reading ------------------------------------------------------------------

short VEKNumericField::readReal(std::istream& in, const char* keyword, double& out) {
  Token token;
  VEKBuffer::readToken(in, token.text);
  if (parseRealC(token.text, out))
    return 0;
  return VEKMsg::exception(-2, VEK_COMP_DACC, kMsgInvalidValue, getName(), token.text, keyword);
}

short VEKNumericField::readCount(std::istream& in, const char* keyword, long& out) {
  Token token;
  VEKBuffer::readToken(in, token.text);
  int ok = 0;
  long n = vekStringToInteger(token.text, ok);
  if (ok) {
    out = n;
    return 0;
  }
  return VEKMsg::exception(-2, VEK_COMP_DACC, kMsgInvalidValue, getName(), token.text, keyword);
}

short VEKNumericField::readParameters(std::istream& in) {
  short rc = 0;
  if (VEKBuffer::checkOptionalToken(in, "precision")) {
    double precision = 0;
    if ((rc = readReal(in, "precision", precision)) < 0)
      return rc;
    ivPrecision = precision;
  }
  if ((rc = readCycle(in)) < 0)
    return rc;
  if (ivFieldType != VEK_FT_DISCRETE_NUMERIC && (rc = readHistogramSettings(in)) < 0)
    return rc;
  if (ivFieldType != VEK_FT_CONTINUOUS)
    rc = readValueRange(in);
  return rc;
}

short VEKNumericField::readCycle(std::istream& in) {
  if (!VEKBuffer::checkOptionalToken(in, "cycle-length"))
    return 0;
  double length = 0;
  short rc = readReal(in, "cycle-length", length);
  if (rc < 0)
    return rc;
  Settings& set = settings();
  if (length < 0) {
    set.cycleLength = 0;
    set.cycleBegin = 0;
    return VEKMsg::exception(-2, VEK_COMP_DACC, kMsgNegativeCycle, getName(),
                             gText(length).c_str());
  }
  set.cycleLength = length;
  if (!VEKBuffer::checkOptionalToken(in, "cycle-begin"))
    return 0;
  double begin = 0;
  if ((rc = readReal(in, "cycle-begin", begin)) < 0)
    return rc;
  set.cycleBegin = begin;
  return 0;
}

// One of: explicit bucket limits, a bucket width, or a bucket count and/or the two limits; then
// the width unit.
short VEKNumericField::readHistogramSettings(std::istream& in) {
  short rc = 0;
  if (VEKBuffer::checkOptionalToken(in, "bucket-limits")) {
    long n = 0;
    if ((rc = readCount(in, "bucket-limits", n)) < 0)
      return rc;
    if (n < 0)
      return VEKMsg::exception(-2, VEK_COMP_DACC, kMsgInvalidValue, getName(),
                               std::to_string(n).c_str(), "bucket-limits");
    // The array grows with the limits actually read: a count alone allocates nothing.
    auto limits = std::make_unique<VEKArray<double>>(0.0, 2);
    for (long i = 0; i < n; ++i) {
      double limit = 0;
      if ((rc = readReal(in, "bucket-limits", limit)) < 0)
        return rc;
      limits->add(limit);
    }
    settings().bucketLimits = std::move(limits);
  } else if (VEKBuffer::checkOptionalToken(in, "bucket-width")) {
    double width = 0;
    if ((rc = readReal(in, "bucket-width", width)) < 0)
      return rc;
    Settings& set = settings();
    if (width < 0) {
      set.bucketWidth = 0;
      set.nbBuckets = 0;
      return VEKMsg::exception(-2, VEK_COMP_DACC, kMsgNegativeBucketWidth, getName(),
                               gText(width).c_str());
    }
    set.bucketWidth = width;
  } else {
    if ((rc = readBucketCount(in)) < 0 || (rc = readLimitsSetting(in)) < 0)
      return rc;
  }
  if (!VEKBuffer::checkOptionalToken(in, "width-unit"))
    return 0;
  WidthUnitNames units;
  long code = 0;
  if (!VEKBuffer::checkTokens(in, 6, units.names, units.codes, code, -2))
    return -2;
  settings().widthUnit = static_cast<VEK_WidthUnit>(code);
  return 0;
}

short VEKNumericField::readBucketCount(std::istream& in) {
  if (!VEKBuffer::checkOptionalToken(in, "nb-buckets"))
    return 0;
  long n = 0;
  short rc = readCount(in, "nb-buckets", n);
  if (rc < 0)
    return rc;
  if (n < 0)
    return VEKMsg::exception(-2, VEK_COMP_DACC, kMsgNegativeBucketCount, getName(),
                             std::to_string(n).c_str());
  settings().nbBuckets = n;
  return 0;
}

short VEKNumericField::readLimitsSetting(std::istream& in) {
  if (!VEKBuffer::checkOptionalToken(in, "lowest-highest-limits"))
    return 0;
  double low = 0;
  double high = 0;
  short rc = readReal(in, "lowest-highest-limits", low);
  if (rc < 0 || (rc = readReal(in, "lowest-highest-limits", high)) < 0)
    return rc;
  setLimits(low, high);
  return low > high ? -2 : 0;
}

// "value-range", a count and a line end, then one real per line.
short VEKNumericField::readValueRange(std::istream& in) {
  if (!VEKBuffer::checkOptionalToken(in, "value-range"))
    return 0;
  long n = 0;
  short rc = readCount(in, "value-range", n);
  if (rc < 0)
    return rc;
  if (n < 0)
    return VEKMsg::exception(-2, VEK_COMP_DACC, kMsgInvalidValue, getName(),
                             std::to_string(n).c_str(), "value-range");
  Token rest; // the remainder of the count's line; at the very end of the input there is none
  if (in.good() && VEKBuffer::getWholeLine(in, rest.text, 1) != 0)
    return -2;
  VEKArray<double> values(0.0, 2);
  for (long i = 0; i < n; ++i) {
    Token line;
    if (VEKBuffer::getWholeLine(in, line.text, 1) != 0)
      return -2;
    double v = 0;
    if (!parseRealC(line.text, v))
      return VEKMsg::exception(-2, VEK_COMP_DACC, kMsgInvalidValue, getName(), line.text,
                               "value-range");
    values.add(v);
  }
  setValueRange(&values);
  return 0;
}

// ---- the text formats: writing ----------------------------------------------------------------------

void VEKNumericField::writeParFormat(std::ostream& out, int omitNameMapping) const {
  const Settings& set = shown();
  if (ivPrecision != DEFAULT_PRECISION)
    out << " precision " << formatExactReal(out, ivPrecision);
  if (set.cycleLength > 0)
    out << " cycle-length " << formatExactReal(out, set.cycleLength) << " cycle-begin "
        << formatExactReal(out, set.cycleBegin);
  if (ivFieldType == VEK_FT_CONTINUOUS || ivFieldType == VEK_FT_NUMERIC) {
    if (set.bucketLimits) {
      out << " bucket-limits  " << std::to_string(set.bucketLimits->count);
      for (long i = 0; i < set.bucketLimits->count; ++i)
        out << ' ' << formatExactReal(out, set.bucketLimits->get(i));
    } else if (set.bucketWidth > 0) {
      out << " bucket-width " << formatExactReal(out, set.bucketWidth);
    } else {
      if (set.nbBuckets > 0)
        out << " nb-buckets " << std::to_string(set.nbBuckets);
      if (set.lowestLimit < set.highestLimit)
        out << " lowest-highest-limits " << formatExactReal(out, set.lowestLimit) << ' '
            << formatExactReal(out, set.highestLimit);
    }
    const char* unit = vekWidthUnitKeyword(set.widthUnit);
    if (set.widthUnit != VEK_WIDTH_ABSOLUTE && unit != nullptr)
      out << " width-unit " << unit;
  }
  out << '\n';
  writeCommonParFormat(out, omitNameMapping);
}

void VEKNumericField::writeMnbFormat(std::ostream& out) const {
  const Settings& set = shown();
  out << formatExactReal(out, set.cycleLength) << ' ' << formatExactReal(out, set.cycleBegin) << ' '
      << std::to_string(set.nbBuckets) << ' ' << formatExactReal(out, set.bucketWidth) << ' '
      << std::to_string(static_cast<long>(set.widthUnit)) << ' ' << formatExactReal(out, ivPrecision)
      << ' ' << formatExactReal(out, set.lowestLimit) << ' ' << formatExactReal(out, set.highestLimit) << ' '
      << std::to_string(ivCardinality) << '\n';
  long n = set.bucketLimits ? set.bucketLimits->count : 0;
  out << std::to_string(n);
  for (long i = 0; i < n; ++i)
    out << ' ' << formatExactReal(out, set.bucketLimits->get(i));
  out << '\n';
}

// ---- current value ----------------------------------------------------------------------------------

// Every value a numeric field takes passes here: a NaN or an infinity is kept as read but counts as
// missing, so it reaches neither the value table nor the statistics.
void VEKNumericField::takeValue(double v, int valid) {
  ivValue = v;
  ivValid = valid;
  ivValueNotFinite = std::isfinite(v) ? 0 : 1;
}

void VEKNumericField::readValue(long event) {
  double v = ivValue;
  int valid = ivDescr ? ivDescr->computeValue(&v, event) : 0;
  takeValue(v, valid);
  clearCachedIndexes();
}

void VEKNumericField::setValue(double v) {
  takeValue(v, 1);
  clearCachedIndexes();
}

int VEKNumericField::setValueByIndex(long i) {
  const double* real = i >= 0 && ivHashTable ? ivHashTable->originalReal(i) : nullptr;
  clearCachedIndexes();
  ivIndexCached = 1;
  if (real == nullptr) {
    takeValue(0, 0);
    ivCachedIndex = -1;
    return -1;
  }
  takeValue(*real, 1);
  ivCachedIndex = i;
  return 1;
}

double VEKNumericField::getRawValue() const { return ivValue; }

int VEKNumericField::getRawValue(double& out) const {
  out = ivValue;
  return isValidValue();
}

// With a cycle the value is brought into [begin, begin + length); an infinite length is no cycle.
double VEKNumericField::getValueReal() const {
  const double length = ivSettings ? ivSettings->cycleLength : 0;
  if (!(length > 0) || !std::isfinite(length))
    return ivValue;
  const double begin = ivSettings->cycleBegin;
  double r = std::fmod(ivValue - begin, length);
  if (r < 0)
    r += length;
  if (r >= length)
    r = 0; // a tiny negative remainder plus the length rounds to the length itself
  return r + begin;
}

const char* VEKNumericField::getValueText() const {
  std::string text = gText(getValueReal());
  if (!ivValueText)
    ivValueText = std::make_unique<char[]>(ValueTextSize);
  std::snprintf(ivValueText.get(), ValueTextSize, "%s", text.c_str());
  return ivValueText.get();
}

long VEKNumericField::getValueIndex() {
  if (ivIndexCached)
    return ivCachedIndex;
  if (!isValidValue() || !ivHashTable)
    return -2;
  double v = getValueReal();
  ivCachedIndex = ivValueRangeClosed ? ivHashTable->lookup(v) : ivHashTable->convert(v);
  ivIndexCached = 1;
  return ivCachedIndex;
}

long VEKNumericField::indexOfValueOf(const VEKField* other) const {
  if (other == nullptr || !other->isValidValue() || !ivHashTable)
    return -2;
  return ivHashTable->lookup(other->getValueReal());
}

VEKArray<char*>* VEKNumericField::getValueTexts() const {
  if (!ivHashTable)
    return nullptr;
  long n = ivHashTable->size();
  VEKFieldTexts texts(new VEKArray<char*>(nullptr, n));
  for (long i = 0; i < n; ++i)
    texts->add(vekNewStr(cText("%.*g", 15, *ivHashTable->originalReal(i)).c_str()));
  return texts.release();
}

VEKArray<double>* VEKNumericField::getValueReals() const {
  if (!ivHashTable)
    return nullptr;
  long n = ivHashTable->size();
  auto* reals = new VEKArray<double>(0.0, n);
  for (long i = 0; i < n; ++i)
    reals->add(*ivHashTable->originalReal(i));
  return reals;
}

int VEKNumericField::formatValue(char* buffer, long size, int cForm) {
  if (buffer == nullptr || size <= 0)
    return -1;
  long width = std::min(getFieldWidth(), size - 1);
  if (width < 0)
    width = 0;
  if (!isValidValue()) {
    fillBlanks(buffer, width);
    return static_cast<int>(width);
  }
  double precision = ivPrecision >= 0 ? std::min(ivPrecision, kMaxFormatPrecision) : 0;
  int fits = 0;
  VEKString text =
      cForm ? VEKString::fromRealC(getValueReal(), fits, static_cast<unsigned>(precision),
                                   static_cast<unsigned>(width))
            : VEKString::fromRealNLS(getValueReal(), fits, VEKString::getDefaultLocale(),
                                     static_cast<unsigned>(precision),
                                     static_cast<unsigned>(width));
  fillBlanks(buffer, width);
  if (!fits) {
    warnWidthOnce();
    return -1;
  }
  std::memcpy(buffer, text.c_str(), text.length());
  return static_cast<int>(text.length());
}

// ---- settings ---------------------------------------------------------------------------------------

void VEKNumericField::setLimits(double low, double high) {
  Settings& set = settings();
  if (low > high) {
    set.lowestLimit = 0;
    set.highestLimit = 0;
    VEKMsg::exception(-2, VEK_COMP_DACC, kMsgLimitsReversed, getName(), gText(low).c_str(),
                      gText(high).c_str());
    return;
  }
  set.lowestLimit = low;
  set.highestLimit = high;
}

// The new table numbers the given reals in their order; a frequency counted under a real's old
// index moves to its new one.
void VEKNumericField::setValueRange(const VEKArray<double>* values) {
  long n = values ? values->count : 0;
  auto table = std::make_unique<VEKHashTable>(kNumericTableTag, n + 1, kTableLoadLimit);
  const VEKArray<long>* old = ivDiscrStatistics ? ivDiscrStatistics->getFrequencies() : nullptr;
  std::unique_ptr<VEKArray<long>> moved;
  if (ivDiscrStatistics)
    moved = std::make_unique<VEKArray<long>>(0L, n);
  for (long i = 0; i < n; ++i) {
    double v = values->get(i);
    long newIndex = table->convert(v);
    long oldIndex = ivHashTable ? ivHashTable->lookup(v) : -1;
    if (moved && oldIndex >= 0 && old != nullptr)
      moved->setAt(newIndex, old->get(oldIndex));
  }
  if (ivDiscrStatistics)
    ivDiscrStatistics->setFrequencies(moved.release());
  ivHashTable = std::move(table);
  ivValueRangeClosed = 1;
  synchronizeIndexMap();
  clearCachedIndexes();
}

// ---- continuous statistics --------------------------------------------------------------------------

void VEKNumericField::initContStatistics() {
  Settings& set = settings();
  set.laidFromFirstValues = 0;
  set.narrowings = 0;
  if (set.bucketLimits)
    set.contStatistics =
        std::make_unique<VEKContinuousStatistics>(set.bucketLimits.get(), set.widthUnit);
  else
    set.contStatistics = std::make_unique<VEKContinuousStatistics>(
        set.nbBuckets, set.bucketWidth, set.lowestLimit, set.highestLimit, set.widthUnit);
  // Nice-stand-dev buckets are laid over the bulk of the values when far values would squeeze it.
  if (set.widthUnit == VEK_WIDTH_NICE_STAND_DEV && !set.bucketLimits)
    set.contStatistics->countMagnitudes(kOutsideShareLimit);
  passTreatmentToStatistics();
}

void VEKNumericField::setOutlierTreatment(long code) {
  settings().outlierTreatment = code;
  passTreatmentToStatistics();
}

// Buckets between limits the user gave (not laid out from the values' deviation) are the limits the
// outlier treatment applies: the values it leaves out or sets to a limit must not give the field's
// spread, or one far value outside them would make every value within look alike.
void VEKNumericField::passTreatmentToStatistics() {
  Settings& set = settings();
  if (!set.contStatistics)
    return;
  const bool userLimits =
      set.widthUnit != VEK_WIDTH_NICE_STAND_DEV && (set.bucketLimits || set.lowestLimit < set.highestLimit);
  set.contStatistics->treatValuesOutsideLimits(userLimits ? static_cast<int>(set.outlierTreatment) : 0);
}

void VEKNumericField::updateContStatistics() {
  const Settings& set = shown();
  if (set.contStatistics)
    set.contStatistics->update(getValueReal(), isValidValue(), 1);
}

// Statistics that have seen no value take the pending nice-stand-dev settings first (10 buckets
// between the limits); explicit bucket limits are in the statistics from their creation already.
// The field keeps its width unit, which the end of the pass still needs.
void VEKNumericField::moveSettingsIntoStatistics() {
  Settings& set = settings();
  set.contStatistics->setBucketGeometry(10, 0, set.lowestLimit, set.highestLimit, set.widthUnit);
  set.nbBuckets = 0;
  set.bucketWidth = 0;
  set.lowestLimit = 0;
  set.highestLimit = 0;
}

// Buckets laid out from the values read before the field turned continuous depend on the order of
// the rows (sorted rows put every later value into an outer bucket): a histogram pass lays them out
// anew from all values of the pass before, as it does for a field that was continuous from the start.
void VEKNumericField::updateStatistics() {
  if (!ivSettings || !ivSettings->contStatistics)
    return;
  Settings& set = *ivSettings;
  if (set.laidFromFirstValues) {
    set.laidFromFirstValues = 0;
    set.contStatistics->relayHistogram(set.nbBuckets, set.bucketWidth, set.lowestLimit,
                                       set.highestLimit, set.widthUnit);
  }
  if (set.widthUnit == VEK_WIDTH_NICE_STAND_DEV && !set.bucketLimits &&
      set.contStatistics->getTotalFrequency() == 0 && set.contStatistics->getHistogramCount() == 0)
    moveSettingsIntoStatistics();
  set.contStatistics->updateHistogram(getValueReal(), isValidValue(), 1, 0.0);
}

void VEKNumericField::completeContStatistics() {
  const Settings& set = shown();
  if (!set.contStatistics)
    return;
  if (set.widthUnit == VEK_WIDTH_NICE_STAND_DEV)
    set.contStatistics->setOutsideShareTooHigh(outsideShareTooHigh());
  set.contStatistics->completeStatistics();
}

// Nice-stand-dev buckets span the deviation of all values, which a few values far out can make
// so wide that the others share one or two buckets; those buckets are then narrowed to the others'
// spread and the far values left to the outer buckets, which hold no more than the outer share.
int VEKNumericField::getContStatisticsState() {
  if (!ivSettings || !ivSettings->contStatistics)
    return 1;
  Settings& set = *ivSettings;
  const int state = set.contStatistics->completeHistogram();
  if (state == 1 && set.widthUnit == VEK_WIDTH_NICE_STAND_DEV && set.narrowings < kMaxNarrowings &&
      set.contStatistics->narrowToBulk(kOutsideShareLimit)) {
    ++set.narrowings;
    return 0;
  }
  if (state == 1)
    set.contStatistics->releaseMagnitudes(); // the layout is final
  return state;
}

int VEKNumericField::outsideShareTooHigh() const {
  const Settings& set = shown();
  if (ivFieldType != VEK_FT_CONTINUOUS || set.widthUnit == VEK_WIDTH_ABSOLUTE)
    return 0;
  if (!set.contStatistics)
    return 1;
  long total = set.contStatistics->getTotalFrequency();
  if (total <= 0)
    return 0;
  long outside = set.contStatistics->getFrequency(0) +
                 set.contStatistics->getFrequency(set.contStatistics->getNumberOfBuckets() + 1);
  return static_cast<double>(outside) / static_cast<double>(total) > kOutsideShareLimit ? 1 : 0;
}

short VEKNumericField::mergeStatistics(const VEKNumericField& other) {
  return mergeStatistics(other, 0);
}

// A field without statistics of its own takes a copy of other's, which is what merging into empty
// statistics gives.
short VEKNumericField::mergeStatistics(const VEKNumericField& other, int mode) {
  if (std::strcmp(getName(), other.getName()) != 0) {
    VEKMsg::exception(-2, VEK_COMP_DACC, kMsgNamesDiffer, getName(), other.getName());
    return -2;
  }
  if (!other.shown().contStatistics)
    return 0;
  Settings& set = settings();
  if (!set.contStatistics) {
    set.contStatistics = std::make_unique<VEKContinuousStatistics>(*other.shown().contStatistics);
    return 0;
  }
  if (&other == this) {
    VEKContinuousStatistics copy(*set.contStatistics);
    return set.contStatistics->mergeWith(copy, mode, getName(), other.getName());
  }
  return set.contStatistics->mergeWith(*other.shown().contStatistics, mode, getName(),
                                       other.getName());
}

void VEKNumericField::setStatistics(const VEKContinuousStatistics& s) {
  if (&s != getContStatistics())
    settings().contStatistics = std::make_unique<VEKContinuousStatistics>(s);
}

short VEKNumericField::setStatistics(double minimum, double maximum, double valuesSum,
                                     const VEKArray<double>* bucketValuesSums, double squaresSum,
                                     const VEKArray<double>* bucketSquaresSums, double lowerLimit,
                                     double upperLimit, const VEKArray<double>* limits,
                                     const VEKArray<long>* frequencies, long totalFrequency,
                                     long validCount, int complete) {
  short rc = 0;
  auto stored = std::make_unique<VEKContinuousStatistics>(
      rc, minimum, maximum, valuesSum, bucketValuesSums, squaresSum, bucketSquaresSums,
      lowerLimit, upperLimit, limits, frequencies, totalFrequency, getName(), validCount,
      complete);
  if (rc < 0)
    return rc;
  Settings& set = settings();
  set.bucketWidth = stored->getBucketWidth();
  set.nbBuckets = stored->getNumberOfBuckets();
  set.contStatistics = std::move(stored);
  return rc;
}

// Each distinct real goes in with its frequency. Nice-stand-dev buckets lie around the mean, so
// that histogram is resolved from the counts just made, emptied and filled in a second pass.
void VEKNumericField::fillFromDiscreteStatistics(const VEKArray<double>& reals,
                                                 const VEKArray<long>& counts) {
  const Settings& set = shown();
  for (long i = 0; i < reals.count; ++i)
    if (counts.get(i) > 0)
      set.contStatistics->update(reals.get(i), 1, counts.get(i));
  if (set.widthUnit != VEK_WIDTH_NICE_STAND_DEV)
    return;
  set.contStatistics->completeHistogram();
  set.contStatistics->clearHistogram();
  for (long i = 0; i < reals.count; ++i)
    if (counts.get(i) > 0)
      set.contStatistics->updateHistogram(reals.get(i), 1, counts.get(i), 0.0);
}

// Builds the continuous statistics from the discrete ones. Without limits of its own the field gets
// nice-stand-dev buckets over mean +- 3 standard deviations.
void VEKNumericField::continuousFromDiscrete() {
  Settings& set = settings();
  std::unique_ptr<VEKArray<double>> reals(getValueReals());
  const VEKArray<long>* counts = ivDiscrStatistics->getFrequencies();
  if (set.lowestLimit >= set.highestLimit && reals && counts) {
    set.lowestLimit = -3;
    set.highestLimit = 3;
    set.widthUnit = VEK_WIDTH_NICE_STAND_DEV;
  }
  initContStatistics();
  if (reals && counts)
    fillFromDiscreteStatistics(*reals, *counts);
  set.laidFromFirstValues = set.widthUnit == VEK_WIDTH_NICE_STAND_DEV && !ivDiscrStatistics->isComplete();
  long outOfRange = ivDiscrStatistics->getOutOfRangeFrequency();
  if (outOfRange > 0)
    VEKMsg::exception(1, VEK_COMP_DACC, kMsgOutOfRangeLost, getName(),
                      std::to_string(outOfRange).c_str());
  long missing = ivDiscrStatistics->getTotalFrequency() - ivDiscrStatistics->getSumOfFrequencies();
  if (missing > 0)
    set.contStatistics->update(0.0, 0, missing);
  if (ivDiscrStatistics->isComplete())
    set.contStatistics->completeStatistics();
}

void VEKNumericField::forceContinuous() {
  ivFieldType = VEK_FT_CONTINUOUS;
  clearCachedIndexes();
  if (ivDiscrStatistics) {
    continuousFromDiscrete();
    ivDiscrStatistics.reset();
  }
  ivHashTable.reset();
}

// ---- outliers and summary ---------------------------------------------------------------------------

// The statistics' limits when they have some, else the field's own; without limits every value
// passes. A NaN lies outside no limits.
int VEKNumericField::getOutlierValueOfValue(double v, double& out) const {
  const Settings& set = shown();
  out = v;
  double low = set.lowestLimit;
  double high = set.highestLimit;
  if (set.contStatistics &&
      set.contStatistics->getLowerLimit() < set.contStatistics->getUpperLimit()) {
    low = set.contStatistics->getLowerLimit();
    high = set.contStatistics->getUpperLimit();
  }
  if (!(low < high) || (!(v < low) && !(v > high)))
    return 1;
  if (set.outlierTreatment == OUTLIER_AS_MISSING)
    return 0;
  if (set.outlierTreatment == OUTLIER_AS_EXTREME)
    out = v < low ? low : high;
  return 1;
}

int VEKNumericField::getOutlierValue(double& out) const {
  if (!getValueReal(out))
    return 0;
  return getOutlierValueOfValue(out, out);
}

int VEKNumericField::getOutlierIndexValue(long& out) {
  if (!getValueIndex(out))
    return 0;
  double treated = 0;
  return getOutlierValueOfValue(getValueReal(), treated);
}

int VEKNumericField::numericStats(long& n, double& mean, double& variance, double& min,
                                  double& max) const {
  const Settings& set = shown();
  n = 0;
  mean = variance = min = max = 0;
  if (!set.contStatistics)
    return fillMomentsFromTable(n, mean, variance, min, max);
  if (set.cycleLength != 0)
    return 0; // sums over a cycle's raw values mean nothing; only the table form handles cycles
  n = set.contStatistics->getValidCount();
  mean = set.contStatistics->getMean();
  variance = set.contStatistics->getVariance();
  min = set.contStatistics->getMinimum();
  max = set.contStatistics->getMaximum();
  return 1;
}

// Moments over the table's reals weighted by their discrete frequencies. On a cycle every value
// farther than half a cycle from the most frequent one is taken one cycle nearer to it, so that
// values on both sides of the cycle start average to a point near that start.
int VEKNumericField::momentsFromTable(long& n, VEKRunningMoments& moments, double& min,
                                      double& max) const {
  const Settings& set = shown();
  const VEKArray<long>* counts = ivDiscrStatistics ? ivDiscrStatistics->getFrequencies() : nullptr;
  if (!ivHashTable || counts == nullptr)
    return 0;
  const long size = ivHashTable->size();
  const double length = set.cycleLength;
  const bool cyclic = length > 0 && std::isfinite(length);
  double reference = 0;
  long best = 0;
  for (long i = 0; cyclic && i < size; ++i)
    if (counts->get(i) > best) {
      best = counts->get(i);
      reference = *ivHashTable->originalReal(i);
    }
  for (long i = 0; i < size; ++i) {
    const long f = counts->get(i);
    const double v = *ivHashTable->originalReal(i);
    if (f <= 0 || !std::isfinite(v))
      continue; // a non-finite real of a value range given in the settings is no value
    min = n == 0 ? v : std::min(min, v);
    max = n == 0 ? v : std::max(max, v);
    double x = v;
    if (cyclic && x - reference > length / 2)
      x -= length;
    else if (cyclic && reference - x > length / 2)
      x += length;
    n += f;
    moments.add(x, static_cast<double>(f));
  }
  return 1;
}

int VEKNumericField::fillMomentsFromTable(long& n, double& mean, double& variance, double& min,
                                          double& max) const {
  VEKRunningMoments moments;
  if (!momentsFromTable(n, moments, min, max))
    return 0;
  mean = moments.mean();
  variance = moments.variance();
  return 1;
}

double VEKNumericField::bulkDeviation() const {
  const double all = numericDeviation();
  const Settings& set = shown();
  const VEKArray<long>* counts = ivDiscrStatistics ? ivDiscrStatistics->getFrequencies() : nullptr;
  if (set.contStatistics || set.cycleLength != 0 || !ivHashTable || counts == nullptr || !(all > 0))
    return all;
  // The values by class of sign and binary exponent, in the order of the values.
  struct Magnitude {
    int sign, exponent;
    long count;
    double least, most;
  };
  std::vector<Magnitude> classes;
  long total = 0;
  for (long i = 0; i < ivHashTable->size(); ++i) {
    const long f = counts->get(i);
    const double v = *ivHashTable->originalReal(i);
    if (f <= 0 || !std::isfinite(v))
      continue;
    int e = 0;
    std::frexp(v, &e);
    const int sign = v < 0 ? -1 : v > 0 ? 1 : 0;
    classes.push_back(Magnitude{sign, sign * e, f, v, v});
    total += f;
  }
  auto before = [](const Magnitude& a, const Magnitude& b) {
    return a.sign != b.sign ? a.sign < b.sign : a.exponent < b.exponent;
  };
  std::sort(classes.begin(), classes.end(), [&](const Magnitude& a, const Magnitude& b) {
    return before(a, b) || (!before(b, a) && a.least < b.least);
  });
  std::vector<Magnitude> merged;
  for (const Magnitude& m : classes) {
    if (!merged.empty() && merged.back().sign == m.sign && merged.back().exponent == m.exponent) {
      merged.back().count += m.count;
      merged.back().most = std::max(merged.back().most, m.most);
      merged.back().least = std::min(merged.back().least, m.least);
    } else {
      merged.push_back(m);
    }
  }
  // The narrowest run of neighbouring classes that holds all but the outer share of the rows.
  const double enough = (1.0 - kOutsideShareLimit) * static_cast<double>(total);
  auto span = [&](size_t a, size_t b) { return merged[b].most / 2 - merged[a].least / 2; };
  size_t first = 0, bestFirst = 0, bestLast = merged.empty() ? 0 : merged.size() - 1;
  long inside = 0, bestInside = total;
  for (size_t last = 0; last < merged.size(); ++last) {
    inside += merged[last].count;
    while (first < last && static_cast<double>(inside - merged[first].count) >= enough)
      inside -= merged[first++].count;
    if (static_cast<double>(inside) >= enough && span(first, last) < span(bestFirst, bestLast)) {
      bestFirst = first;
      bestLast = last;
      bestInside = inside;
    }
  }
  if (merged.empty() || bestInside == total)
    return all;
  const double lowest = merged[bestFirst].least, highest = merged[bestLast].most;
  // The deviation of values within a range is at most half the range: a larger one comes from the
  // values beyond it. Ordinary data keeps the deviation of all its values.
  if (!(all > highest / 2 - lowest / 2) || !(lowest < highest))
    return all;
  VEKRunningMoments moments;
  for (long i = 0; i < ivHashTable->size(); ++i) {
    const long f = counts->get(i);
    const double v = *ivHashTable->originalReal(i);
    if (f > 0 && v >= lowest && v <= highest)
      moments.add(v, static_cast<double>(f));
  }
  const double bulk = moments.count() >= 2 ? moments.standardDeviation() : 0.0;
  return bulk > 0 && std::isfinite(bulk) ? bulk : all;
}

double VEKNumericField::numericDeviation() const {
  const Settings& set = shown();
  if (set.contStatistics)
    return set.cycleLength != 0 ? 0.0 : set.contStatistics->getStandardDeviation();
  long n = 0;
  double min = 0, max = 0;
  VEKRunningMoments moments;
  return momentsFromTable(n, moments, min, max) ? moments.standardDeviation() : 0.0;
}
