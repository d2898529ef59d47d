// VEKSSegment: one cluster while the model is built — its record count and, for every active and
// supplementary field, a field part with the segment's statistics of that field. Records are
// scored against it (recordSimilarity, the old variant, and recordSimilarity81), added and
// removed, and its quality is the share of agreement among its members (intraSimilarity).
// Supplementary parts follow every add and remove but never enter a similarity or a quality.
#pragma once

#include "common/array.h"
#include "kernels/demclus/segment_fields.h"

class VEKCategoricalField;
class VEKNumericField;

class VEKSSegment {
public:
  using NumericFields = VEKArray<VEKNumericField*>;
  using CategoricalFields = VEKArray<VEKCategoricalField*>;
  using ContinuousParts = VEKArray<VEKSSegmentContinuousField*>;
  using DiscreteParts = VEKArray<VEKSSegmentDiscreteField*>;
  using CategoricalParts = VEKArray<VEKSSegmentCategoricalField*>;
  using ContinuousStats = VEKArray<VEKContinuousStatistics*>;
  using DiscreteStats = VEKArray<VEKDiscreteStatistics*>;

  //! An empty segment for the model's field lists; rc = 0, or -2 when memory ran out (the
  //! out-of-memory exception is then thrown on after the partial segment is freed).
  VEKSSegment(short& rc, const NumericFields* continuous, const NumericFields* discrete,
              const CategoricalFields* categorical, const NumericFields* suppContinuous,
              const NumericFields* suppDiscrete, const CategoricalFields* suppCategorical,
              const VEKArray<double>* continuousUnits, const VEKArray<double>* discreteUnits,
              VEKSModelContext* model);
  //! A segment whose parts hold copies of the given statistics (one per field of each kind).
  VEKSSegment(short& rc, const ContinuousStats* continuous, const DiscreteStats* discrete,
              const DiscreteStats* categorical, const ContinuousStats* suppContinuous,
              const DiscreteStats* suppDiscrete, const DiscreteStats* suppCategorical,
              const NumericFields* discreteFields, const NumericFields* suppDiscreteFields,
              const VEKArray<double>* continuousUnits, const VEKArray<double>* discreteUnits,
              VEKSModelContext* model);
  ~VEKSSegment();
  VEKSSegment(const VEKSSegment&) = delete;
  VEKSSegment& operator=(const VEKSSegment&) = delete;

  //! Adds the record whose values the fields hold.
  void addRecord(const NumericFields* continuous, const NumericFields* discrete,
                 const CategoricalFields* categorical, const NumericFields* suppContinuous,
                 const NumericFields* suppDiscrete, const CategoricalFields* suppCategorical);
  //! Removes it: 0, or the first negative status of a part (later parts untouched).
  short removeRecord(const NumericFields* continuous, const NumericFields* discrete,
                     const CategoricalFields* categorical, const NumericFields* suppContinuous,
                     const NumericFields* suppDiscrete, const CategoricalFields* suppCategorical);
  //! Old variant: 1 when no active field had a usable value (anyValue 0), else 0.
  short recordSimilarity(const NumericFields* continuous, const NumericFields* discrete,
                         const CategoricalFields* categorical, double& score, double& similarity,
                         int& anyValue);
  //! Current variant, same results.
  short recordSimilarity81(const NumericFields* continuous, const NumericFields* discrete,
                           const CategoricalFields* categorical, double& score,
                           double& similarity, int& anyValue);
  //! Old variant of the quality: the summed similarity and total through sim and total.
  double intraSimilarity(double& sim, double& total);
  //! Current variant of the quality.
  double intraSimilarity81(double& sim, double& total);
  //! The score a typical member reaches in the segment (old variant): per active field the value
  //! that agrees best with the segment, weighted by its count; sim and total receive the summed
  //! agreement and agreement plus disagreement, the score is their ratio (0 when total is 0).
  double referenceScore(double& sim, double& total);
  //! Current variant of the reference score.
  double referenceScore81(double& sim, double& total);
  //! Remembers the record count at the start of a pass and clears the score fields; 0.
  short startPass();
  //! The six part arrays (not copies); 0.
  short getFieldParts(ContinuousParts*& continuous, DiscreteParts*& discrete,
                      CategoricalParts*& categorical, ContinuousParts*& suppContinuous,
                      DiscreteParts*& suppDiscrete, CategoricalParts*& suppCategorical) const;
  //! New arrays of new copies (the caller owns all): continuous statistics of the active, then the
  //! supplementary parts; discrete statistics of active discrete, active categorical,
  //! supplementary discrete and supplementary categorical parts.
  void copyStatistics(ContinuousStats*& continuous, DiscreteStats*& discrete) const;

  long getRecordCount() const { return recordCount; }
  //! Sets the record count (the model's global segment takes the number of records).
  void setRecordCount(long count) { recordCount = count; }
  long getPassStartCount() const { return passStartCount; }
  double getScore() const { return score; }
  double getSimilarity() const { return similarity; }
  //! Keeps the score and similarity of a comparison made for the segment elsewhere (a scorer that
  //! compares a record with every segment at once).
  void keepComparison(double scoreIn, double similarityIn) {
    score = scoreIn;
    similarity = similarityIn;
  }
  double getIntraSimilaritySum() const { return intraSimilaritySum; }
  double getIntraTotal() const { return intraTotal; }
  double getQuality() const { return quality; }
  //! Field qualities of the last quality computation, by kind and position.
  const VEKArray<double>* getCategoricalQualities() const { return categoricalQualities; }
  const VEKArray<double>* getDiscreteQualities() const { return discreteQualities; }
  const VEKArray<double>* getContinuousQualities() const { return continuousQualities; }

private:
  //! Creates the part and quality arrays and fetches the value weights (null when not weighted).
  void createArrays(long nCont, long nDisc, long nCat, long nSuppCont, long nSuppDisc,
                    long nSuppCat, const VEKArray<VEKSValueWeights*>*& wCont,
                    const VEKArray<VEKSValueWeights*>*& wDisc,
                    const VEKArray<VEKSValueWeights*>*& wCat);
  void release();
  template <class Cat, class Disc, class Cont, class SuppCat, class SuppDisc, class SuppCont>
  void buildParts(short& rc, const long (&n)[6], Cat cat, Disc disc, Cont cont, SuppCat suppCat,
                  SuppDisc suppDisc, SuppCont suppCont);
  template <bool Current>
  short scoreRecord(const NumericFields* continuous, const NumericFields* discrete,
                    const CategoricalFields* categorical, double& score, double& similarity,
                    int& anyValue);
  template <bool Current>
  double qualityOf(double& sim, double& total);
  template <bool Current>
  double referenceOf(double& sim, double& total);

  long recordCount = 0;
  long passStartCount = 0;
  double score = 0.0;
  double similarity = 0.0;
  double intraSimilaritySum = 0.0;
  double intraTotal = 0.0;
  double quality = 0.0;
  VEKSModelContext* model;
  DiscreteParts* discreteParts = nullptr;
  CategoricalParts* categoricalParts = nullptr;
  ContinuousParts* continuousParts = nullptr;
  DiscreteParts* suppDiscreteParts = nullptr;
  CategoricalParts* suppCategoricalParts = nullptr;
  ContinuousParts* suppContinuousParts = nullptr;
  VEKArray<double>* categoricalQualities = nullptr;
  VEKArray<double>* discreteQualities = nullptr;
  VEKArray<double>* continuousQualities = nullptr;
  // The active discrete fields (not owned): the current quality skips values their outlier
  // treatment drops.
  const NumericFields* activeDiscreteFields = nullptr;
};
