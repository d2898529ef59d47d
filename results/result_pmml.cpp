// The common PMML sections of every result document (declaration, Header, MiningBuildTask,
// DataDictionary, MiningSchema, ModelStats) and the document frame that puts them around a model
// element. Elements follow the order PMML 2.0 prescribes; attributes come in the order the reader of
// these sections expects. Every text that may hold a line feed is checked before the first character
// of a document is written, so a refused result leaves no half-written document behind.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>

#include "common/message.h"
#include "common/number_text.h"
#include "common/xml_ostream.h"
#include "results/c_number.h"
#include "results/pmml_array.h"
#include "results/result.h"

namespace {

// A value of a field's value list: the row's value is looked up there by equality, so the text
// reads back as the same double (15 digits where they do, as ever).
std::string exactRealText(double value) {
  // A value for which vekXMLSpecialReal has a text is returned as that text and never reaches the
  // digit conversion below.
  if (const char* special = vekXMLSpecialReal(value))
    return special;
  // The conversion returns the length of the text, and the string is built from exactly that many
  // characters.
  char text[kVekRoundTripTextRoom];
  return std::string(text, static_cast<size_t>(vekRoundTripRealText(value, 15, text)));
}


// A null text counts as having no line feed, so a field without an alias or a description passes
// the checks.
bool hasLineFeed(const char* text) { return text && std::strchr(text, '\n'); }

// Field types 1, 2 and 4 hold reals.
bool isNumericField(const VEKField& field) {
  VEK_FieldType t = field.getFieldType();
  return t == VEK_FT_CONTINUOUS || t == VEK_FT_DISCRETE_NUMERIC || t == VEK_FT_NUMERIC;
}

// The numeric field behind a categorical-array field of a numeric kind; null for other fields.
const VEKNumericField* numericPart(const VEKField& field) {
  // Both the field type and the field's own isNumericField must agree before the cast. The
  // const_cast only serves the call of castNumeric; the result is handed out as const again.
  return isNumericField(field) && field.isNumericField() ? const_cast<VEKField&>(field).castNumeric()
                                                        : nullptr;
}

// An empty element with the attributes set by fill.
template <class Fill>
void emptyElement(VEKUXMLostream& out, const char* name, Fill fill) {
  // The attributes have to be written between startElem and endElem, so fill runs here and must
  // not open elements of its own if the element is to stay empty.
  out.startElem(name);
  fill();
  out.endElem(name);
}

// A statistic that left the double range (a sum or the squares of values near its ends) is written
// as the nearest finite number, so that every model written reads back and scores; a sum of
// infinities of both signs, which is no number at all, as nanValue.
double finiteStatistic(double value, double nanValue = 0.0) {
  // NaN is tested first because it is neither infinite nor finite and would otherwise be returned
  // unchanged by the last line. Plus infinity becomes DBL_MAX and minus infinity -DBL_MAX.
  if (std::isnan(value))
    return nanValue;
  if (std::isinf(value))
    return value > 0 ? DBL_MAX : -DBL_MAX;
  return value;
}

// Whether an explicit-limits histogram is set up.
bool hasLimits(const VEKContinuousStatistics& s) { return s.getLimits() && s.getLimits()->count > 0; }

// The margins of an Interval: a missing one stands for minus or plus infinity.
void writeInterval(VEKUXMLostream& out, const char* closure, const double* left, const double* right) {
  // The margins come as pointers so that a missing margin can be told from a margin of 0.0.
  emptyElement(out, "Interval", [&] {
    out.writeAttr("closure", closure);
    if (left)
      out.writeAttr("leftMargin", finiteStatistic(*left));
    if (right)
      out.writeAttr("rightMargin", finiteStatistic(*right));
  });
}

} // namespace

// ---- text checks ----------------------------------------------------------------------------------

short VEKDResult::checkSectionTexts(int withValues) const {
  // A text without a line feed gives 0, any other the status of 2213. The loops below return at
  // the first negative status, so only one text is reported.
  auto check = [](const char* text) -> short { return hasLineFeed(text) ? reportLineBreak(text) : 0; };
  for (int32_t i = 0; ivCategoricalFields && i < ivCategoricalFields->count; ++i) {
    VEKField& field = *ivCategoricalFields->items[i];
    if (short rc = check(field.getName()); rc < 0)
      return rc;
    if (short rc = check(field.getAlias()); rc < 0)
      return rc;
    // Names and aliases are checked in every case, values and descriptions only when the caller is
    // going to write Value elements.
    if (!withValues)
      continue;
    // The values of a numeric-kind field are not checked, because writeDataDictionary writes them
    // from the reals as number texts. Its descriptions are still free text and are checked like
    // those of other fields.
    VEKFieldTexts values(isNumericField(field) ? nullptr : field.getAllValues());
    VEKFieldTexts descriptions(field.getAllDescriptionsOnly());
    for (const VEKArray<char*>* texts : {values.get(), descriptions.get()}) {
      for (int32_t k = 0; texts && k < texts->count; ++k) {
        if (short rc = check(texts->items[k]); rc < 0)
          return rc;
      }
    }
  }
  // Fields of the numeric array get no Value elements in the DataDictionary, so their names and
  // aliases are all there is to check.
  for (int32_t i = 0; ivNumericFields && i < ivNumericFields->count; ++i) {
    if (short rc = check(ivNumericFields->items[i]->getName()); rc < 0)
      return rc;
    if (short rc = check(ivNumericFields->items[i]->getAlias()); rc < 0)
      return rc;
  }
  return 0;
}

// ---- frame, Header, MiningBuildTask -------------------------------------------------------------

short VEKDResult::writePMMLDocument(VEKUXMLostream& out, const PMMLFrame& frame,
                                    const std::function<short(VEKUXMLostream&)>& writeModel) {
  // This must stay ahead of the XML declaration: it is what lets a refused result return with
  // nothing written.
  if (short rc = checkSectionTexts(frame.withValues); rc < 0)
    return rc;
  writeCommonXMLHeader(out, ivResultType);
  out.startElem("PMML");
  out.writeAttr("version", "2.0");
  writePMMLHeader(out, frame.applicationVersion);
  // The status is ignored on purpose: 1 only means that there are no settings to write, and the
  // document then goes without the element.
  if (frame.withBuildTask)
    writeMiningBuildTask(out);
  if (short rc = writeDataDictionary(out, frame.withValues); rc < 0)
    return rc;
  // The callback has to write MiningSchema and ModelStats inside its model element. A negative
  // status, such as that of writeModelStats for missing statistics, ends the function at once,
  // without the extensions and the end of PMML.
  short rc = writeModel(out);
  if (rc < 0)
    return rc;
  if (frame.withExtensions) {
    rc = writeExtensions(out);
    if (rc < 0)
      return rc;
  }
  out.endElem("PMML");
  // The stream status is read after the flush, so that a failure while the last output is written
  // also reaches the caller.
  out.flushPendingStuff(0);
  return out.getStatus();
}

void VEKDResult::writeCommonXMLHeader(VEKUXMLostream& out, VEK_ResultType) const { out.writeXMLdecl(); }

void VEKDResult::writePMMLHeader(VEKUXMLostream& out, const char* version) const {
  out.startElem("Header");
  out.writeAttr("copyright", COPYRIGHT_NOTICE);
  emptyElement(out, "Application", [&] {
    out.writeAttr("name", APPLICATION_NAME);
    out.writeAttr("version", version);
  });
  out.endElem("Header");
}

short VEKDResult::writeMiningBuildTask(VEKUXMLostream& out) const {
  // Only a text whose very first character is '<' is taken as a settings document; a leading blank
  // is enough to leave it out. The 1 returned is positive, so callers testing for negative
  // statuses do not see it as an error.
  if (!ivMiningSettings || ivMiningSettings->empty() || (*ivMiningSettings)[0] != '<')
    return 1;
  out.startElem("MiningBuildTask");
  out.startElem("Extension");
  out.writePCDATA(ivMiningSettings->c_str());
  out.endElem("Extension");
  out.endElem("MiningBuildTask");
  return 0;
}

// ---- DataDictionary -----------------------------------------------------------------------------

short VEKDResult::writeDataDictionary(VEKUXMLostream& out, int withValues) const {
  // writePMMLDocument has made the same check already; here it protects callers that write the
  // section alone, and again comes before the first output.
  if (short rc = checkSectionTexts(withValues); rc < 0)
    return rc;
  // A missing array counts as 0 fields. With 3 categorical and 2 numeric fields numberOfFields is
  // 5, which has to match the DataField elements of the two loops below.
  long categoricalCount = ivCategoricalFields ? ivCategoricalFields->count : 0;
  long numericCount = ivNumericFields ? ivNumericFields->count : 0;
  out.startElem("DataDictionary");
  out.writeAttr("numberOfFields", categoricalCount + numericCount);
  // The stream is tested only here within the section; a later failure shows in the stream status
  // that writePMMLDocument returns at its end.
  if (out.getStatus() < 0)
    return -2;
  for (long i = 0; i < categoricalCount; ++i) {
    VEKField& field = *ivCategoricalFields->items[i];
    out.startElem("DataField");
    out.writeAttr("name", field.getName());
    out.writeAttr("displayName", field.getAlias());
    // The array a field is kept in does not decide its optype: a field of a numeric type in the
    // categorical array is continuous too.
    out.writeAttr("optype", isNumericField(field) ? "continuous" : "categorical");
    // For the categorical array only the flag is written; the cycle's Interval is written for
    // fields of the numeric array alone.
    if (field.getCycleLength() != 0)
      out.writeAttr("isCyclic", 1L);
    // The "0" refers to the name of the Taxonomy element written at the end of this section, so
    // the two must be changed together. Supplementary, predicted and group fields get no
    // reference.
    if (ivTaxonomy && ivCategoricalIndicators && ivCategoricalIndicators->get(i) == VEK_USAGE_ACTIVE)
      out.writeAttr("taxonomy", "0");
    if (withValues) {
      VEKFieldTexts descriptions(field.getAllDescriptionsOnly());
      // Both branches below use this with the index of the value, because description k belongs to
      // value k. Without descriptions the displayValue attribute is left out.
      auto writeValue = [&](long k, const std::string& value) {
        emptyElement(out, "Value", [&] {
          out.writeAttr("value", value.c_str());
          if (descriptions)
            out.writeAttr("displayValue", descriptions->get(k));
        });
      };
      if (isNumericField(field)) {
        // The array of reals belongs to this block and is deleted when the unique_ptr goes out of
        // scope.
        std::unique_ptr<VEKArray<double>> reals(field.getAllRealValues());
        for (int32_t k = 0; reals && k < reals->count; ++k)
          writeValue(k, exactRealText(reals->items[k]));
      } else {
        VEKFieldTexts values(field.getAllValues());
        // A null entry is written as an empty value, since a std::string must not be built from a
        // null pointer.
        for (int32_t k = 0; values && k < values->count; ++k)
          writeValue(k, values->items[k] ? values->items[k] : "");
      }
    }
    out.endElem("DataField");
  }
  for (long i = 0; i < numericCount; ++i) {
    const VEKNumericField& field = *ivNumericFields->items[i];
    out.startElem("DataField");
    out.writeAttr("name", field.getName());
    out.writeAttr("displayName", field.getAlias());
    out.writeAttr("optype", "continuous");
    if (field.getCycleLength() != 0) {
      out.writeAttr("isCyclic", 1L);
      // The cycle is half open because its end is the same point as its beginning: begin 0 and
      // length 7 give the interval from 0 up to but not including 7.
      double left = field.getCycleBegin();
      double right = left + field.getCycleLength();
      writeInterval(out, "closedOpen", &left, &right);
    }
    out.endElem("DataField");
  }
  // One Taxonomy element follows all the DataField elements and holds the relations in their
  // stored order. It is written even when the list of relations is empty.
  if (ivTaxonomy) {
    out.startElem("Taxonomy");
    out.writeAttr("name", "0");
    for (const VEKDTaxonomyRelation& relation : ivTaxonomy->relations) {
      out.startElem("ChildParent");
      out.writeAttr("childField", relation.childField.c_str());
      out.writeAttr("parentField", relation.parentField.c_str());
      if (relation.recursive)
        out.writeAttr("isRecursive", "yes");
      out.startElem("TableLocator");
      out.startElem("Extension");
      out.writePCDATA(relation.locator.c_str());
      out.endElem("Extension");
      out.endElem("TableLocator");
      out.endElem("ChildParent");
    }
    out.endElem("Taxonomy");
  }
  out.endElem("DataDictionary");
  return 0;
}

// ---- MiningSchema -------------------------------------------------------------------------------

void VEKDResult::writeUsageType(VEKUXMLostream& out, long indicator) const {
  // Active fields also end in the default branch: PMML takes a MiningField without usageType as
  // active.
  switch (indicator) {
  case VEK_USAGE_PREDICTED:
  case VEK_USAGE_PREDICTED_2:
    out.writeAttr("usageType", "predicted");
    break;
  case VEK_USAGE_GROUP:
    out.writeAttr("usageType", ivResultType == VEK_RT_RBF_PREDICTION ? "supplementary" : "group");
    break;
  case VEK_USAGE_SUPPLEMENTARY:
    out.writeAttr("usageType", "supplementary");
    break;
  default:
    break; // no PMML usage
  }
}

// warned: 1 once the first active numeric-kind field of the array was seen, so that only its
// treatment 1 (which PMML cannot express) is reported.
void VEKDResult::writeOutliers(VEKUXMLostream& out, long treatment, int& warned) const {
  // A treatment that matches none of these branches writes no attribute and raises nothing.
  if (treatment == VEKNumericField::OUTLIER_AS_MISSING)
    out.writeAttr("outliers", "asMissingValues");
  else if (treatment == VEKNumericField::OUTLIER_AS_EXTREME)
    out.writeAttr("outliers", "asExtremeValues");
  else if (treatment == 1 && !warned)
    VEKMsg::exception(1, VEK_COMP_DACC, 2536, "increasingBucket");
  warned = 1;
}

short VEKDResult::writeMiningSchema(VEKUXMLostream& out) const {
  // The 0 leaves values and descriptions out of the check, as this section writes only names.
  if (short rc = checkSectionTexts(0); rc < 0)
    return rc;
  out.startElem("MiningSchema");
  // Serves both arrays. A null numeric marks a purely categorical field, which gets no outlier
  // treatment and no limits; numericArray takes part in choosing where the limits come from.
  auto writeField = [&](const VEKField& field, const VEKArray<long>* indicators, long i,
                        const VEKNumericField* numeric, bool numericArray, int& warned) {
    out.startElem("MiningField");
    out.writeAttr("name", field.getName());
    if (indicators)
      writeUsageType(out, indicators->get(i));
    if (numeric && indicators && indicators->get(i) == VEK_USAGE_ACTIVE)
      writeOutliers(out, numeric->getOutlierTreatment(), warned);
    if (numeric) {
      VEK_ResultType t = ivResultType;
      // The field's own limits are used for numeric-kind fields of the categorical array and, for
      // the listed result types, for the numeric array as well. In other results a numeric-array
      // field takes its range from its histogram, or gets none when it has no statistics.
      bool fieldLimits = !numericArray || t == 7 || t == 8 || t == 9 || t == 18 || t == 19;
      const VEKContinuousStatistics* s = numeric->getContStatistics();
      if (fieldLimits) {
        // Equal or reversed limits mean that no range is set: 0 and 0 write neither attribute.
        if (numeric->getLowestLimit() < numeric->getHighestLimit()) {
          out.writeAttr("lowValue", numeric->getLowestLimit());
          out.writeAttr("highValue", numeric->getHighestLimit());
        }
      } else if (s && hasLimits(*s)) {
        // The first and last explicit limits are the range: limits 10, 20 and 30 give lowValue 10
        // and highValue 30.
        out.writeAttr("lowValue", s->getLimits()->get(0));
        out.writeAttr("highValue", s->getLimits()->get(s->getLimits()->count - 1));
      } else if (s) {
        // Buckets 1 to k are the inner ones, while 0 and k + 1 lie outside the range. So the range
        // runs from the lower limit of bucket 1 to the upper limit of bucket k: four buckets of
        // width 5 starting at 0 give 0 and 20.
        double low = 0, high = 0, ignored = 0;
        s->getBucketLimits(1, low, ignored);
        s->getBucketLimits(s->getNumberOfBuckets(), ignored, high);
        out.writeAttr("lowValue", finiteStatistic(low));
        out.writeAttr("highValue", finiteStatistic(high));
      }
    }
    const char* replacement = nullptr;
    // The call fills replacement and tells by its result whether there is one; the two attributes
    // are written together or not at all.
    if (field.getReplacementOfMissingValues(replacement)) {
      out.writeAttr("missingValueTreatment", "asValue");
      out.writeAttr("missingValueReplacement", replacement);
    }
    out.endElem("MiningField");
  };
  int warned = 0;
  for (int32_t i = 0; ivCategoricalFields && i < ivCategoricalFields->count; ++i) {
    const VEKField& field = *ivCategoricalFields->items[i];
    writeField(field, ivCategoricalIndicators.get(), i, numericPart(field), false, warned);
  }
  // Starting afresh lets the numeric array raise its own message even if the categorical array has
  // used up its one.
  warned = 0;
  for (int32_t i = 0; ivNumericFields && i < ivNumericFields->count; ++i) {
    const VEKNumericField& field = *ivNumericFields->items[i];
    writeField(field, ivNumericIndicators.get(), i, &field, true, warned);
  }
  out.endElem("MiningSchema");
  return 0;
}

// ---- ModelStats ---------------------------------------------------------------------------------

void VEKDResult::writeCounts(VEKUXMLostream& out, long total, long invalid, long missing) const {
  emptyElement(out, "Counts", [&] {
    out.writeAttr("totalFreq", total);
    out.writeAttr("invalidFreq", invalid);
    out.writeAttr("missingFreq", missing);
  });
}

void VEKDResult::writeDiscrStats(VEKUXMLostream& out, const VEKField& field) const {
  const VEKDiscreteStatistics* s = field.getDiscrStatistics();
  // Stands in when the field has no statistics or they have no frequencies, so that the Array
  // element is written all the same.
  VEKArray<long> none(0L, 2);
  const VEKArray<long>* frequencies = s && s->getFrequencies() ? s->getFrequencies() : &none;
  out.startElem("DiscrStats");
  // The length passed is the field's number of values, not the number of stored frequencies, so
  // the Array matches the field's value list.
  vekWriteIntArrayXML(out, frequencies, field.getNbValues());
  out.endElem("DiscrStats");
}

void VEKDResult::writeDiscreteUnivariateStats(VEKUXMLostream& out, const VEKField& field) const {
  // Dereferenced without a test: the field must have discrete statistics, which writeModelStats
  // ensures through hasAllStatistics.
  const VEKDiscreteStatistics& s = *field.getDiscrStatistics();
  out.startElem("UnivariateStats");
  out.writeAttr("field", field.getName());
  long total = s.getTotalFrequency();
  long invalid = s.getOutOfRangeFrequency();
  // The missing count is what remains of the total: 100 records with 3 out of range and 90 counted
  // in the frequencies leave 7 missing.
  writeCounts(out, total, invalid, total - invalid - s.getSumOfFrequencies());
  writeDiscrStats(out, field);
  out.endElem("UnivariateStats");
}

void VEKDResult::writeNumericCounts(VEKUXMLostream& out, const VEKContinuousStatistics& s) const {
  // No invalid values are reported for numeric fields; all records that are not valid count as
  // missing, so a total of 100 with 95 valid gives 5.
  writeCounts(out, s.getTotalFrequency(), 0, s.getTotalFrequency() - s.getValidCount());
}

void VEKDResult::writeNumericInfo(VEKUXMLostream& out, const VEKContinuousStatistics& s) const {
  emptyElement(out, "NumericInfo", [&] {
    out.writeAttr("minimum", finiteStatistic(s.getMinimum()));
    out.writeAttr("maximum", finiteStatistic(s.getMaximum()));
    out.writeAttr("mean", finiteStatistic(s.getMean()));
    // Values near 1e-300 or 1e300 have a variance beyond the double range: their deviation is then
    // taken in their own units, where it is a number.
    const double variance = s.getVariance();
    // A variance of 4 gives 2 directly. A variance that is 0, denormal, infinite or NaN fails the
    // range test and leaves the deviation to getStandardDeviation: the square of 1e-300 underflows
    // to 0 and that of 1e300 overflows.
    const double deviation =
        variance >= DBL_MIN && variance <= DBL_MAX ? std::sqrt(variance) : s.getStandardDeviation();
    out.writeAttr("standardDeviation", finiteStatistic(deviation, DBL_MAX));
  });
}

void VEKDResult::writeIntervals(VEKUXMLostream& out, const VEKContinuousStatistics& s) const {
  if (hasLimits(s)) {
    const VEKArray<double>& limits = *s.getLimits();
    // The m limits give m + 1 intervals: 10, 20 and 30 give below 10, 10 to 20, 20 to 30, and 30
    // upwards. Each limit belongs to the interval on its right, so no value falls into two.
    long m = limits.count;
    writeInterval(out, "openOpen", nullptr, &limits.items[0]);
    for (long i = 1; i < m; ++i)
      writeInterval(out, "closedOpen", &limits.items[i - 1], &limits.items[i]);
    writeInterval(out, "closedOpen", &limits.items[m - 1], nullptr);
    return;
  }
  long k = s.getNumberOfBuckets();
  double lower = 0, upper = 0;
  // Of the two outer buckets only the inner edge is used: the upper limit of bucket 0 here and the
  // lower limit of bucket k + 1 at the end. That makes k + 2 intervals in the index order of
  // writeBucketArrays.
  s.getBucketLimits(0, lower, upper);
  writeInterval(out, "openOpen", nullptr, &upper);
  for (long i = 1; i <= k; ++i) {
    s.getBucketLimits(i, lower, upper);
    writeInterval(out, "closedOpen", &lower, &upper);
  }
  s.getBucketLimits(k + 1, lower, upper);
  writeInterval(out, "closedOpen", &lower, nullptr);
}

void VEKDResult::writeContStats(VEKUXMLostream& out, const VEKContinuousStatistics& s) const {
  out.startElem("ContStats");
  out.writeAttr("totalValuesSum", finiteStatistic(s.getSumOfValues()));
  // An undefined sum of squares becomes DBL_MAX, whereas an undefined sum of values becomes 0.
  out.writeAttr("totalSquaresSum", finiteStatistic(s.getSumOfSquares(), DBL_MAX));
  writeIntervals(out, s);
  writeBucketArrays(out, s, s.getNumberOfBuckets());
  out.endElem("ContStats");
}

void VEKDResult::writeBucketArrays(VEKUXMLostream& out, const VEKContinuousStatistics& s, long k) const {
  // Bucket indexes 0 to k + 1; buckets the statistics do not hold read as 0.
  long n = k + 2;
  VEKArray<long> frequencies(0L, n);
  VEKArray<double> sums(0.0, n);
  VEKArray<double> squares(0.0, n);
  for (long i = 0; i < n; ++i) {
    frequencies.add(s.getFrequency(i));
    sums.add(finiteStatistic(s.getValuesSum(i)));
    squares.add(finiteStatistic(s.getSquaresSum(i), DBL_MAX));
  }
  // The three arrays go out in this fixed order and with the same length, so that entry i of each
  // describes bucket i.
  vekWriteIntArrayXML(out, &frequencies, n);
  vekWriteRealArrayXML(out, &sums, n);
  vekWriteRealArrayXML(out, &squares, n);
}

void VEKDResult::writeNumericUnivariateStats(VEKUXMLostream& out, const VEKNumericField& field) const {
  const VEKContinuousStatistics& s = *field.getContStatistics();
  out.startElem("UnivariateStats");
  out.writeAttr("field", field.getName());
  writeNumericCounts(out, s);
  writeNumericInfo(out, s);
  writeContStats(out, s);
  out.endElem("UnivariateStats");
}

short VEKDResult::writeModelStats(VEKUXMLostream& out) const {
  // This test must come first: the field writers below dereference the statistics without checking
  // them. The argument 1 has 2025 raised, and nothing of the section is written then.
  if (!hasAllStatistics(1))
    return -2;
  out.startElem("ModelStats");
  // Every field of the categorical array is written with discrete statistics, numeric-kind fields
  // included. The order, categorical before numeric, is that of the DataDictionary and the
  // MiningSchema.
  for (int32_t i = 0; ivCategoricalFields && i < ivCategoricalFields->count; ++i)
    writeDiscreteUnivariateStats(out, *ivCategoricalFields->items[i]);
  for (int32_t i = 0; ivNumericFields && i < ivNumericFields->count; ++i)
    writeNumericUnivariateStats(out, *ivNumericFields->items[i]);
  out.endElem("ModelStats");
  return 0;
}
