// The numeric mining field: its current value is a real, optionally cyclic (angles, times of day);
// discrete and not-yet-decided fields (kinds 2 and 4) number their values in a real table, while
// continuous ones (kind 1) keep continuous statistics with a histogram. The kind is always 1, 2 or 4.
// Outlier treatment codes: 2 a value outside the limits is missing, 3 it is set to the nearer
// limit, every other code keeps it (settings codes asIs 0 / asMissing 1 / asExtreme 2 map to 0/2/3).
#pragma once

#include <iosfwd>
#include <memory>

#include "fields/field.h"
#include "fields/field_statistics.h"

class VEKNumericField : public VEKField {
public:
  //! Default precision of number texts; also the width of a field created without one.
  static constexpr double DEFAULT_PRECISION = 12;
  //! Outlier treatment: a value outside the limits counts as missing.
  static constexpr long OUTLIER_AS_MISSING = 2;
  //! Outlier treatment: a value outside the limits is set to the nearer limit.
  static constexpr long OUTLIER_AS_EXTREME = 3;

  //! An unnamed field of kind 4.
  VEKNumericField();
  //! An unnamed field of kind 4 holding the constant v; its width is the length of v in "%g".
  explicit VEKNumericField(double v);
  //! A field with a real value table; width <= 0 takes the precision (12) as width, a positive
  //! width also becomes the precision.
  VEKNumericField(const char* name, long width, VEK_FieldType t);
  //! A field over a record column described by d (owned), with a real value table.
  VEKNumericField(const char* name, VEK_FieldType t, VEKFieldDescr* d);
  //! A field read from the text parameter format; rc is 0 or the status of the first error, and
  //! the field keeps the settings read until then.
  VEKNumericField(short& rc, std::istream& in, const char* name, VEK_FieldType t, VEKFieldDescr* d);
  //! Frees the continuous statistics and the bucket limits, then the field part.
  ~VEKNumericField() override;

  //! The overloads of the field base that this class does not replace stay callable.
  using VEKField::getValueIndex;
  using VEKField::getValueReal;
  using VEKField::getValueText;
  using VEKField::setStatistics;
  using VEKField::updateStatistics;

  // ---- current value -------------------------------------------------------------------------
  //! Makes v the current value (as read, before cycle normalisation), present.
  void setValue(double v);
  //! Makes the real of value index i current (1), or value 0, missing, index -1 (result -1).
  int setValueByIndex(long i);
  //! out = the current value (cycle-normalised); returns the validity.
  int getCurrentValue(double& out) const { return getValueReal(out); }
  //! The value as read, without cycle normalisation.
  virtual double getRawValue() const;
  //! out = getRawValue(); returns the validity.
  virtual int getRawValue(double& out) const;

  // ---- settings ------------------------------------------------------------------------------
  //! Sets the limits; low > high raises error 1293 and sets both limits to 0.
  void setLimits(double low, double high);
  //! Lower limit of the values (counts only when below the upper one).
  double getLowestLimit() const { return shown().lowestLimit; }
  //! Upper limit of the values.
  double getHighestLimit() const { return shown().highestLimit; }
  //! Sets the outlier treatment code (see the top of this file).
  void setOutlierTreatment(long code);
  //! The outlier treatment code.
  long getOutlierTreatment() const { return shown().outlierTreatment; }
  //! Precision of number texts.
  double getPrecision() const { return ivPrecision; }
  //! Width unit of the histogram settings.
  VEK_WidthUnit getWidthUnit() const { return shown().widthUnit; }
  //! Bucket width of the histogram settings (0: not given).
  double getBucketWidth() const { return shown().bucketWidth; }
  //! Number of buckets of the histogram settings (0: not given).
  long getNbBuckets() const { return shown().nbBuckets; }
  //! Explicit bucket limits of the histogram settings, null when none.
  const VEKArray<double>* getBucketLimits() const { return shown().bucketLimits.get(); }
  //! Makes the given reals the value table in their order, moving held frequencies to their new
  //! indexes; closes the value range.
  void setValueRange(const VEKArray<double>* values);

  // ---- continuous statistics -----------------------------------------------------------------
  //! Turns the field continuous, rebuilding continuous statistics from the discrete ones.
  void forceContinuous() override;
  //! The continuous statistics; may be null.
  VEKContinuousStatistics* getContStatistics() const {
    return ivSettings ? ivSettings->contStatistics.get() : nullptr;
  }
  //! Replaces the continuous statistics by new ones from the field's bucket settings.
  void initContStatistics();
  //! Counts the current value once in the continuous statistics, as valid or missing.
  void updateContStatistics();
  //! Histogram pass: puts the current value into the histogram of the continuous statistics (first
  //! laying out anew buckets that were laid out from the values read before the field turned
  //! continuous).
  //! (Through a VEKField the same name counts the value in the discrete statistics instead.)
  void updateStatistics();
  //! Records the outer buckets' share (nice-stand-dev) and completes the continuous statistics.
  void completeContStatistics();
  //! Ends the histogram pass: 1 complete (or no statistics), 0 another pass needed (also when
  //! nice-stand-dev buckets were narrowed to the bulk of values that far values had squeezed into
  //! one or two buckets).
  int getContStatisticsState();
  //! 1 when a further histogram pass is needed because the outer buckets hold over 2%.
  int outsideShareTooHigh() const;
  //! Merges other's continuous statistics; -2 with error 2060 when the names differ.
  short mergeStatistics(const VEKNumericField& other);
  //! The same, with mode 1 merging only the histograms.
  short mergeStatistics(const VEKNumericField& other, int mode);
  //! Replaces the continuous statistics by a copy of s (nothing for its own).
  void setStatistics(const VEKContinuousStatistics& s);
  //! New continuous statistics from stored values; the field takes their bucket width and count.
  //! On an error the statistics held are kept and the status is returned.
  short setStatistics(double minimum, double maximum, double valuesSum,
                      const VEKArray<double>* bucketValuesSums, double squaresSum,
                      const VEKArray<double>* bucketSquaresSums, double lowerLimit,
                      double upperLimit, const VEKArray<double>* limits,
                      const VEKArray<long>* frequencies, long totalFrequency, long validCount,
                      int complete);

  // ---- outliers and summary ------------------------------------------------------------------
  //! out = the current value; when it is valid, getOutlierValueOfValue(out, out), else 0.
  int getOutlierValue(double& out) const;
  //! Applies the outlier treatment to v: 0 when v counts as missing, else 1 with out set.
  int getOutlierValueOfValue(double v, double& out) const;
  //! out = the value index; when valid, 1 if the value passes the outlier treatment, 0 if it
  //! becomes missing; else 0.
  int getOutlierIndexValue(long& out);
  //! Count, mean, variance, minimum and maximum of the values seen: 1, or 0 (all 0) when they are
  //! not known (a cyclic field with continuous statistics, or no table or frequencies).
  int numericStats(long& n, double& mean, double& variance, double& min, double& max) const;
  //! The standard deviation of the values numericStats() describes, worked out in the values' own
  //! units: a number also where their variance lies beyond the double range (values near 1e-250
  //! or 1e200); 0 where numericStats() knows none.
  double numericDeviation() const;
  //! The deviation of the bulk of a discrete field's values: where a few far values (at most the
  //! outer share of the rows, of other signs or binary exponents than the bulk) make numericDeviation()
  //! larger than the whole spread of the others, that of the others; numericDeviation() otherwise.
  double bulkDeviation() const;

  // ---- the field operations ------------------------------------------------------------------
  //! Reads the value of a record event through the description.
  void readValue(long event) override;
  //! Index of the current value: looked up (closed range) or inserted; -2 missing or no table.
  long getValueIndex() override;
  //! Index of other's current real in this field's table; -2 for null/invalid other or no table.
  long indexOfValueOf(const VEKField* other) const override;
  //! The current real in "%g" (C form), in a buffer of this field valid until its next call.
  const char* getValueText() const override;
  //! The current value, brought into [begin, begin + cycle length) for a cyclic field.
  double getValueReal() const override;
  //! The table's reals in index order as "%.15g" C texts; null without table.
  VEKArray<char*>* getValueTexts() const override;
  //! The table's reals in index order; null without table.
  VEKArray<double>* getValueReals() const override;
  //! 1.
  int isNumericField() const override { return 1; }
  //! The cycle length (0: no cycle).
  double getCycleLength() const override { return ivSettings ? ivSettings->cycleLength : 0; }
  //! The value at which a cycle starts.
  double getCycleBegin() const override { return ivSettings ? ivSettings->cycleBegin : 0; }
  //! The value in the field width with the field's precision (C form or the thread's locale).
  int formatValue(char* buffer, long size, int cForm) override;
  //! Precision, cycle and histogram settings on one line, then the common tail.
  void writeParFormat(std::ostream& out, int omitNameMapping) const override;
  //! Cycle, bucket settings, precision, limits and cardinality; then the bucket limits.
  void writeMnbFormat(std::ostream& out) const override;

private:
  // Room for any "%g" text of a double ("-1.79769e+308") with its NUL.
  static constexpr int ValueTextSize = 32;

  //! What most numeric fields never set: the cycle, the histogram settings, the limits with the
  //! outlier treatment, and the continuous statistics of a build. A field gets it on the first
  //! write of one of them (settings()); without it the field answers the defaults (shown()).
  struct Settings {
    double cycleLength = 0;
    double cycleBegin = 0;
    double bucketWidth = 0;
    long nbBuckets = 0;
    std::unique_ptr<VEKArray<double>> bucketLimits;
    VEK_WidthUnit widthUnit = VEK_WIDTH_ABSOLUTE;
    double lowestLimit = 0;
    double highestLimit = 0;
    long outlierTreatment = 0;
    std::unique_ptr<VEKContinuousStatistics> contStatistics;
    // 1 while the histogram's buckets are laid out from the values read before the field turned
    // continuous: a histogram pass lays them out anew from all values.
    int laidFromFirstValues = 0;
    // Times the buckets were narrowed to the bulk of the values since the statistics were made.
    int narrowings = 0;
  };

  //! The settings, made on the first call.
  Settings& settings();
  //! The settings when the field has them, else the defaults.
  const Settings& shown() const;

  void initNumeric(VEK_FieldType t);
  void takeValue(double v, int valid);
  void createValueTable(long slots);
  short readParameters(std::istream& in);
  short readCycle(std::istream& in);
  short readHistogramSettings(std::istream& in);
  short readBucketCount(std::istream& in);
  short readLimitsSetting(std::istream& in);
  short readValueRange(std::istream& in);
  short readReal(std::istream& in, const char* keyword, double& out);
  short readCount(std::istream& in, const char* keyword, long& out);
  void moveSettingsIntoStatistics();
  void passTreatmentToStatistics();
  void continuousFromDiscrete();
  void fillFromDiscreteStatistics(const VEKArray<double>& reals, const VEKArray<long>& counts);
  int momentsFromTable(long& n, VEKRunningMoments& moments, double& min, double& max) const;
  int fillMomentsFromTable(long& n, double& mean, double& variance, double& min,
                           double& max) const;

  double ivValue = 0;
  double ivPrecision = DEFAULT_PRECISION;
  std::unique_ptr<Settings> ivSettings;
  // getValueText writes here (made on its first call), so texts of different fields (and threads)
  // never share a buffer.
  mutable std::unique_ptr<char[]> ivValueText;
};
