// The import of statistics from PMML: ModelStats (discrete fields as frequencies by value, continuous
// ones with a histogram over their Interval margins) and the PartitionFieldStats of a Partition.
// Counts are read as the common sections write them: invalidFreq counts the valid values outside the
// value table, missingFreq the missing ones. Margins that do not make increasing bucket limits are
// reported and leave the field without a histogram; reading goes on.
#include <cfloat>
#include <cmath>
#include <memory>
#include <utility>

#include "common/message.h"
#include "fields/categorical_field.h"
#include "common/number_text.h"
#include "fields/numeric_field.h"
#include "common/string.h"
#include "results/descr_stats_result.h"
#include "results/pmml_import.h"

using namespace xercesc;

namespace {

// An absent Interval margin: it stands for minus or plus infinity.
constexpr double kNoMargin = DBL_MIN;

// The Counts element of a UnivariateStats or PartitionFieldStats.
struct Counts {
  bool present = false;
  long total = 0;
  long invalid = 0;
  long missing = 0;

  // 0, or the status of a count that is no whole number.
  short read(const VEKDOMDocument& doc, DOM_Node parent, const char* fieldName, bool strict) {
    DOM_Node counts = vekPMMLChild(doc, parent, "Counts");
    if (!counts)
      return 0;
    present = true;
    bool hasTotal = false;
    if (short rc = vekPMMLWholeNumberIf(strict, doc, counts, "totalFreq", total, &hasTotal); rc < 0)
      return rc;
    if (!hasTotal)
      vekPMMLRaise(1, 2531, "totalFreq", "Counts", fieldName);
    if (short rc = vekPMMLWholeNumberIf(strict, doc, counts, "invalidFreq", invalid); rc < 0)
      return rc;
    return vekPMMLWholeNumberIf(strict, doc, counts, "missingFreq", missing);
  }
  // The total of the document, or what the counts add up to.
  long totalWith(const VEKArray<long>* frequencies) const {
    if (present)
      return total;
    long sum = invalid + missing;
    for (int32_t i = 0; frequencies && i < frequencies->count; ++i)
      sum += frequencies->items[i];
    return sum;
  }
  long validCount() const { return std::max(0L, total - invalid - missing); }
};

// An Array of frequencies: whole numbers, or reals that are whole numbers (some tools write "5.0").
// An entry that is no whole number gives none, with the status of its message in status.
std::unique_ptr<VEKArray<long>> readFrequencies(const VEKDOMDocument& doc, DOM_Node array, bool strict,
                                                short& status) {
  if (strict)
    if (const short rc = vekPMMLArrayCount(doc, array); rc < 0) {
      status = rc;
      return nullptr;
    }
  VEKArray<long>* whole = nullptr;
  if (doc.getContentArray(array, whole, 0L) >= 0 && whole)
    return std::unique_ptr<VEKArray<long>>(whole);
  delete whole;
  VEKArray<double>* reals = nullptr;
  if (short rc = vekPMMLNumberArrayIf(strict, doc, array, reals); rc != 0 || !reals) {
    if (rc < 0)
      status = rc;
    delete reals;
    return nullptr;
  }
  std::unique_ptr<VEKArray<double>> owned(reals);
  auto frequencies = std::make_unique<VEKArray<long>>(0L, reals->count);
  for (int32_t i = 0; i < reals->count; ++i) {
    double r = reals->items[i];
    if (!(std::fabs(r) < 1e15) || r != std::floor(r)) {
      if (strict)
        status = vekPMMLRaise(-2, 2537, vekPMMLNumberText(r).c_str(), vekPMMLArrayName(doc, array).c_str());
      return nullptr;
    }
    frequencies->add(static_cast<long>(r));
  }
  return frequencies;
}

// An Array of reals; an entry that is no number gives none, with the status of its message in status.
std::unique_ptr<VEKArray<double>> readReals(const VEKDOMDocument& doc, DOM_Node array, bool strict,
                                            short& status) {
  VEKArray<double>* reals = nullptr;
  if (const short rc = vekPMMLNumberArrayIf(strict, doc, array, reals); rc < 0)
    status = rc;
  return std::unique_ptr<VEKArray<double>>(reals);
}

double sumOf(const VEKArray<double>* values) {
  double sum = 0;
  for (int32_t i = 0; values && i < values->count; ++i)
    sum += values->items[i];
  return sum;
}

// Frequencies, per-bucket sums and per-bucket sums of squares from up to three Arrays.
struct BucketArrays {
  std::unique_ptr<VEKArray<long>> frequencies;
  std::unique_ptr<VEKArray<double>> sums;
  std::unique_ptr<VEKArray<double>> squares;

  // 0, or the status of an entry that is no number.
  short read(const VEKDOMDocument& doc, const std::vector<DOM_Node>& arrays, bool strict) {
    short status = 0;
    if (arrays.size() > 0)
      frequencies = readFrequencies(doc, arrays[0], strict, status);
    if (arrays.size() > 1 && status >= 0)
      sums = readReals(doc, arrays[1], strict, status);
    if (arrays.size() > 2 && status >= 0)
      squares = readReals(doc, arrays[2], strict, status);
    return status;
  }
};

// The minimum and maximum of a NumericInfo child (found set when there is one): 0, or the status of
// a number of it that is none. The other figures are not used, but they are numbers of the model
// and are held to the same rule.
short readExtremes(const VEKDOMDocument& doc, DOM_Node parent, double& minimum, double& maximum, bool& found,
                   bool strict) {
  DOM_Node info = vekPMMLChild(doc, parent, "NumericInfo");
  found = info != nullptr;
  if (!info)
    return 0;
  if (!strict) {
    vekPMMLReal(doc, info, "minimum", minimum);
    vekPMMLReal(doc, info, "maximum", maximum);
    return 0;
  }
  double unused = 0;
  for (auto [name, value] : {std::pair<const char*, double*>{"minimum", &minimum},
                             {"maximum", &maximum},
                             {"mean", &unused},
                             {"standardDeviation", &unused},
                             {"median", &unused},
                             {"interQuartileRange", &unused}})
    if (short rc = vekPMMLNumber(doc, info, name, *value); rc < 0)
      return rc;
  return 0;
}

std::string marginText(double margin, const char* infinity) {
  return margin == kNoMargin ? std::string(infinity) : vekPMMLNumberText(margin);
}

// The bucket limits of the Interval margins; an inconsistent sequence is reported (2539, 2540) and
// gives no limits. A margin that is no number gives none either, with its status in marginStatus.
std::unique_ptr<VEKArray<double>> bucketLimits(VEKDOMDocument& doc, const std::vector<DOM_Node>& intervals,
                                               double minimum, const char* fieldName, bool strict,
                                               short& marginStatus) {
  auto limits = std::make_unique<VEKArray<double>>(0.0, static_cast<long>(intervals.size()) + 1);
  double previousRight = kNoMargin;
  for (size_t i = 0; i < intervals.size(); ++i) {
    double left = kNoMargin, right = kNoMargin;
    if (short rc = VEKDBasicDescrStatsResult::readIntervalXML(doc, intervals[i], left, right, strict);
        rc < 0) {
      marginStatus = rc;
      return nullptr;
    }
    const bool noLeft = left == kNoMargin, noRight = right == kNoMargin;
    short rc = 0;
    if (!noLeft && !noRight && left > right) {
      rc = vekPMMLRaise(-2, 2539, marginText(left, "-Inf").c_str(), marginText(right, "+Inf").c_str(), fieldName);
    } else if (i == 0) {
      if (noLeft && noRight)
        rc = vekPMMLRaise(-2, 2539, "-Inf", "+Inf", fieldName);
      else if (noLeft)
        limits->add(right);
      else if (noRight)
        limits->add(left);
      else {
        if (right > minimum && left != minimum)
          limits->add(left);
        limits->add(right);
      }
    } else if (noLeft) {
      rc = vekPMMLRaise(-2, 2540, marginText(previousRight, "+Inf").c_str(), "-Inf", fieldName);
    } else if (noRight) {
      const bool last = i + 1 == intervals.size();
      const bool joins = previousRight != kNoMargin && std::fabs(left - previousRight) <= 1e-6 * std::fabs(previousRight);
      if (!last || !joins)
        rc = vekPMMLRaise(-2, 2540, marginText(previousRight, "+Inf").c_str(), marginText(left, "-Inf").c_str(), fieldName);
    } else if (previousRight == kNoMargin || left - previousRight > 1e-6 * (right - left) ||
               (limits->count > 0 && !(right > limits->items[limits->count - 1]))) {
      // A gap, or margins that would not make the limits increase.
      rc = vekPMMLRaise(-2, 2540, marginText(previousRight, "+Inf").c_str(), marginText(left, "-Inf").c_str(), fieldName);
    } else {
      limits->add(right);
    }
    if (rc < 0)
      return nullptr;
    previousRight = right;
  }
  for (int32_t i = 1; i < limits->count; ++i)
    if (!(limits->items[i] > limits->items[i - 1])) {
      vekPMMLRaise(-2, 2540, vekPMMLNumberText(limits->items[i - 1]).c_str(), vekPMMLNumberText(limits->items[i]).c_str(),
            fieldName);
      return nullptr;
    }
  return limits;
}

// Continuous statistics over the layout (limits) with the values read; the histogram only where
// there are limits for it.
VEKContinuousStatistics* continuousStatistics(std::unique_ptr<VEKContinuousStatistics> s, const char* name, const Counts& counts,
                                              bool withExtremes, double minimum, double maximum, double sum,
                                              double squares, BucketArrays& buckets) {
  const VEKArray<long>* frequencies = buckets.frequencies.get();
  long total = counts.totalWith(frequencies);
  long valid = counts.present ? counts.validCount() : std::max(0L, total - counts.invalid - counts.missing);
  if (frequencies) {
    const VEKArray<double>* limits = s->getLimits();
    if (!withExtremes) {
      minimum = limits && limits->count > 0 ? limits->items[0] : 0;
      maximum = limits && limits->count > 0 ? limits->items[limits->count - 1] : 0;
    }
    sum = std::max(sum, sumOf(buckets.sums.get()));
    squares = std::max(squares, sumOf(buckets.squares.get()));
  } else {
    vekPMMLRaise(1, 2109, name);
  }
  const bool histogram = frequencies && s->getLimits() && s->getLimits()->count > 0;
  s->setValues(name, total, valid, minimum, maximum, sum, squares, histogram ? frequencies : nullptr,
               histogram ? buckets.sums.get() : nullptr, histogram ? buckets.squares.get() : nullptr);
  return s.release();
}

} // namespace

short VEKDBasicDescrStatsResult::readIntervalXML(VEKDOMDocument& doc, PMMLNode interval, double& left,
                                                 double& right, bool strict) {
  left = right = kNoMargin;
  if (short rc = vekPMMLNumberIf(strict, doc, interval, "leftMargin", left); rc < 0)
    return rc;
  if (short rc = vekPMMLNumberIf(strict, doc, interval, "rightMargin", right); rc < 0)
    return rc;
  if (!vekPMMLText(doc, interval, "closure"))
    return vekPMMLRaise(1, 2531, "closure", "Interval");
  return 0;
}

VEKDiscreteStatistics* VEKDBasicDescrStatsResult::readDiscreteStatisticsXML(VEKDOMDocument& doc,
                                                                           PMMLNode univariateStats,
                                                                           const VEKField* field) {
  const char* name = field->getName();
  Counts counts;
  if (counts.read(doc, univariateStats, name, ivStrictNumbers) < 0)
    return nullptr;
  std::vector<DOM_Node> arrays = vekPMMLDescendants(doc, vekPMMLChild(doc, univariateStats, "DiscrStats"), "Array");
  std::unique_ptr<VEKArray<long>> frequencies;
  short status = 0;
  if (arrays.size() == 1) {
    frequencies = readFrequencies(doc, arrays[0], ivStrictNumbers, status);
  } else if (arrays.size() == 2) {
    VEKArray<VEKString>* values = nullptr;
    doc.getContentArray(arrays[0], values, VEKString());
    std::unique_ptr<VEKArray<VEKString>> ownedValues(values);
    std::unique_ptr<VEKArray<long>> counted = readFrequencies(doc, arrays[1], ivStrictNumbers, status);
    if (values && counted && values->count == counted->count) {
      // Each value's frequency goes to the value's index in the field's table.
      VEKField* target = const_cast<VEKField*>(field);
      std::unique_ptr<VEKArray<double>> reals(target->isNumericField() ? target->getAllRealValues() : nullptr);
      frequencies = std::make_unique<VEKArray<long>>(0L, 2);
      for (int32_t i = 0; i < values->count; ++i) {
        const char* text = values->items[i].c_str();
        long index = -1;
        if (target->isNumericField()) {
          int ok = 0;
          double real = values->items[i].asRealC(ok);
          for (long k = reals ? reals->count - 1 : -1; ok && k >= 0 && index < 0; --k)
            if (reals->items[k] == real)
              index = k;
        } else {
          // Looked up only: a value the table does not hold must not become one of its values.
          const int closed = target->valueRangeIsClosed();
          target->closeValueRange();
          long k = target->castCategorical()->indexOfText(text);
          if (!closed)
            target->openValueRange();
          index = k >= 0 ? k : -1;
        }
        if (index < 0) {
          vekPMMLRaise(1, 2537, text, name);
          continue;
        }
        frequencies->setAt(index, counted->items[i]);
      }
    } else if (values && counted) {
      vekPMMLRaise(1, 2538, name);
      frequencies = std::move(counted);
    }
  }
  if (status < 0)
    return nullptr; // a frequency that is no whole number: its message says which
  if (!frequencies) {
    vekPMMLRaise(1, 2110, name);
    frequencies = std::make_unique<VEKArray<long>>(0L, 2);
  }
  short rc = 0;
  return new VEKDiscreteStatistics(rc, frequencies.get(), counts.invalid, counts.totalWith(frequencies.get()), name);
}

VEKContinuousStatistics* VEKDBasicDescrStatsResult::readContinuousStatisticsXML(VEKDOMDocument& doc,
                                                                               PMMLNode univariateStats,
                                                                               const VEKField* field) {
  const char* name = field->getName();
  Counts counts;
  if (counts.read(doc, univariateStats, name, ivStrictNumbers) < 0)
    return nullptr;
  double minimum = 0, maximum = 0;
  bool withExtremes = false;
  if (readExtremes(doc, univariateStats, minimum, maximum, withExtremes, ivStrictNumbers) < 0)
    return nullptr;
  DOM_Node contStats = vekPMMLChild(doc, univariateStats, "ContStats");
  double sum = 0, squares = 0;
  if (vekPMMLNumberIf(ivStrictNumbers, doc, contStats, "totalValuesSum", sum) < 0 ||
      vekPMMLNumberIf(ivStrictNumbers, doc, contStats, "totalSquaresSum", squares) < 0)
    return nullptr;
  short marginStatus = 0;
  std::unique_ptr<VEKArray<double>> limits = bucketLimits(doc, vekPMMLDescendants(doc, contStats, "Interval"),
                                                          minimum, name, ivStrictNumbers, marginStatus);
  if (marginStatus < 0)
    return nullptr;
  BucketArrays buckets;
  if (buckets.read(doc, vekPMMLDescendants(doc, contStats, "Array"), ivStrictNumbers) < 0)
    return nullptr;
  auto s = std::make_unique<VEKContinuousStatistics>(limits && limits->count > 0 ? limits.get() : nullptr,
                                                     VEK_WIDTH_ABSOLUTE);
  return continuousStatistics(std::move(s), name, counts, withExtremes, minimum, maximum, sum, squares, buckets);
}

short VEKDBasicDescrStatsResult::readModelStatsXML(VEKDOMDocument& doc, PMMLNode stats) {
  if (short rc = vekPMMLExpect(doc, stats, "ModelStats"); rc < 0)
    return rc;
  long position = 0;
  for (DOM_Node child : vekPMMLChildrenWarned(doc, stats, "UnivariateStats")) {
    VEKField* field = nullptr;
    if (std::optional<std::string> name = vekPMMLText(doc, child, "field")) {
      field = const_cast<VEKField*>(findFieldByName(name->c_str()));
      if (!field)
        return vekPMMLRaise(-2, 2534, name->c_str());
    } else if (ivOwnedFields && position < ivOwnedFields->count) {
      field = ivOwnedFields->items[position];
    } else {
      return vekPMMLRaise(-2, 2541, std::to_string(position).c_str());
    }
    ++position;
    // No statistics: a number of them was none, and its message says which.
    if (vekPMMLIsDiscreteKind(field->getFieldType())) {
      std::unique_ptr<VEKDiscreteStatistics> s(readDiscreteStatisticsXML(doc, child, field));
      if (!s)
        return -2;
      field->setStatistics(*s);
    } else {
      std::unique_ptr<VEKContinuousStatistics> s(readContinuousStatisticsXML(doc, child, field));
      if (!s)
        return -2;
      field->castNumeric()->setStatistics(*s);
    }
  }
  return 0;
}

short VEKDBasicDescrStatsResult::readPartitionXML(VEKDOMDocument& doc, PMMLNode partition,
                                                  VEKArray<VEKDiscreteStatistics*>& discrete,
                                                  VEKArray<VEKContinuousStatistics*>& continuous, char*& name) {
  name = nullptr;
  if (short rc = vekPMMLExpect(doc, partition, "Partition"); rc < 0)
    return rc;
  // The size is not used (the counts give it), but it is a number of the model all the same.
  long size = 0;
  bool sized = false;
  if (short rc = vekPMMLWholeNumberIf(ivStrictNumbers, doc, partition, "size", size, &sized); rc < 0)
    return rc;
  if (ivStrictNumbers && sized && size < 0)
    return vekPMMLRaise(-2, 2537, vekPMMLText(doc, partition, "size")->c_str(), "size");
  if (std::optional<std::string> text = vekPMMLText(doc, partition, "name"))
    name = vekNewStr(text->c_str());
  for (DOM_Node child : vekPMMLChildrenWarned(doc, partition, "PartitionFieldStats")) {
    std::optional<std::string> fieldName = vekPMMLText(doc, child, "field");
    if (!fieldName)
      return vekPMMLRaise(-2, 2170);
    const VEKField* field = findFieldByName(fieldName->c_str());
    if (!field)
      return vekPMMLRaise(-2, 2534, fieldName->c_str());
    Counts counts;
    if (short rc = counts.read(doc, child, field->getName(), ivStrictNumbers); rc < 0)
      return rc;
    BucketArrays buckets;
    if (short rc = buckets.read(doc, vekPMMLChildren(doc, child, "Array"), ivStrictNumbers); rc < 0)
      return rc;
    // Each statistics goes to its field's place, so that the lists follow the field arrays whatever
    // order the document lists the fields in; a field listed twice keeps its last statistics.
    if (vekPMMLIsDiscreteKind(field->getFieldType())) {
      if (!buckets.frequencies)
        vekPMMLRaise(1, 2110, field->getName());
      // A count for each value of the field: counts of another number would be given to other values.
      const long values = field->getHashTable() ? field->getNbValues() : -1;
      if (ivStrictNumbers && buckets.frequencies && values >= 0 && buckets.frequencies->count != values)
        return vekPMMLRaise(-2, 2542, vekPMMLArrayName(doc, vekPMMLChildren(doc, child, "Array").front()).c_str(),
                            std::to_string(buckets.frequencies->count).c_str(), std::to_string(values).c_str());
      VEKArray<long> none(0L, 2);
      const VEKArray<long>* frequencies = buckets.frequencies ? buckets.frequencies.get() : &none;
      short rc = 0;
      auto s = std::make_unique<VEKDiscreteStatistics>(rc, frequencies, counts.invalid,
                                                       counts.totalWith(frequencies), field->getName());
      long at = indexOfField(ivCategoricalFields.get(), field->getName());
      if (at >= 0)
        delete discrete.setAt(at, s.release());
    } else {
      const VEKContinuousStatistics* own = static_cast<const VEKNumericField*>(field)->getContStatistics();
      auto fresh = own ? std::make_unique<VEKContinuousStatistics>(*own) : std::make_unique<VEKContinuousStatistics>();
      fresh->reset();
      double minimum = 0, maximum = 0;
      bool withExtremes = false;
      if (short rc = readExtremes(doc, child, minimum, maximum, withExtremes, ivStrictNumbers); rc < 0)
        return rc;
      std::unique_ptr<VEKContinuousStatistics> s(continuousStatistics(
          std::move(fresh), field->getName(), counts, withExtremes, minimum, maximum, 0, 0, buckets));
      long at = indexOfField(ivNumericFields.get(), field->getName());
      if (at >= 0)
        delete continuous.setAt(at, s.release());
    }
  }
  return 0;
}
