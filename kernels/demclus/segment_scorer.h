// VEKSSegmentScorer: compares the record in a model's fields with every segment of a model that no
// longer changes (a stored model being applied). What depends on the model alone is laid out once:
// per value of a categorical or discrete field the answer of every segment (kept when a record
// first holds the value), and per continuous field its distinct bucket limits with each segment's
// buckets pointing at them. A record then reads each field's value once, looks the Gaussian
// integral up once per distinct limit for all the segments that share it, and allocates nothing.
// Invariant: every segment's score and similarity are those of VEKSSegment::recordSimilarity81
// (recordSimilarity for older models) to the bit — the same terms, summed in the same order.
#pragma once

#include <cstdint>
#include <vector>

#include "kernels/demclus/segment.h"

class VEKSSegmentScorer {
public:
  using Segments = std::vector<VEKSSegment*>;

  //! A scorer over the segments (kept by the caller, unchanged for the scorer's life) for the
  //! model's active fields by kind, in the variant the model uses now.
  VEKSSegmentScorer(VEKSModelContext& model, const Segments& segments,
                    const VEKSSegment::NumericFields& continuous,
                    const VEKSSegment::NumericFields& discrete,
                    const VEKSSegment::CategoricalFields& categorical);
  VEKSSegmentScorer(const VEKSSegmentScorer&) = delete;
  VEKSSegmentScorer& operator=(const VEKSSegmentScorer&) = delete;

  //! false when some segment lacks the part of an active field: the segments must then be asked.
  bool isComplete() const { return complete; }
  //! 1 when built for the current similarity variant.
  bool forCurrentVariant() const { return current; }
  //! The number of segments scored.
  long segmentCount() const { return static_cast<long>(segments.size()); }
  //! Compares the record the fields hold with every segment, which keeps its score and similarity:
  //! false when no field holds a usable value (the first segment then keeps 0 and 0).
  bool scoreRecord();
  //! Segment i's Condorcet value A and similarity sum B of the last record.
  double score(long i) const { return scores[static_cast<size_t>(i)]; }
  double similarity(long i) const { return similarities[static_cast<size_t>(i)]; }

private:
  enum class Kind { categorical, discrete, continuous };
  //! One active field, with what its comparison with each segment reads.
  struct FieldPlan {
    Kind kind = Kind::categorical;
    VEKField* field = nullptr;
    long position = 0;   // among the fields of its kind
    double weight = 1.0; // the field weight, 1.0 without field weights
    // Each segment's part of the field (the one list of the field's kind).
    std::vector<const VEKSSegmentCategoricalField*> categoricalParts;
    std::vector<const VEKSSegmentDiscreteField*> discreteParts;
    std::vector<const VEKSSegmentContinuousField*> continuousParts;
    // Categorical and discrete: the matrix, and for the first answerable value indexes the
    // answers of every segment by value index, kept once a record held the value (answerState):
    // per value a row of stride similarities, then a row of stride terms sim - alpha (sim + dis)
    // (what take adds to the sums, before the weight; 0.0 past the segments).
    const VEKSimilarityMatrix* matrix = nullptr;
    long answerable = 0;
    std::vector<double> answers;
    std::vector<char> answerState;
    // Continuous: the Gaussian table; laidOut false when the parts are asked (weighted parts).
    const VEKSGaussTable* table = nullptr;
    bool laidOut = false;
    std::vector<double> limits; // distinct limits
    // The integral up to each limit for the record at hand, and a last one that stays 0.0.
    std::vector<double> integrals;
    // The segments' sums run side by side, each in its own bucket order, over rows of buckets;
    // within a row, segment by segment, the limits as positions in integrals and the density
    // (rows are stride long; an entry without bucket lies between the integral that stays 0.0
    // and itself, with density 0.0).
    // Aligned (all segments have as many buckets in the range, and every integral is finite): row
    // b is bucket b of every segment, an empty bucket's density 0.0 (its term, 0.0 of either
    // sign, leaves the sum as it is), and rows with no density but 0.0 are left out; where all
    // segments' bucket b has the same limits (shared), its integral is taken once. Otherwise row
    // b holds the b-th non-empty bucket of every segment.
    bool aligned = false;
    size_t rows = 0;
    std::vector<uint32_t> lowerAt, upperAt;
    std::vector<double> densityAt;
    std::vector<char> rowShared;
    std::vector<double> bound, leftOut; // per segment, stride long (0.0 past the segments)
  };

  void planIndexField(FieldPlan& plan);
  void planContinuousField(FieldPlan& plan);
  bool scoreIndexField(FieldPlan& plan);
  bool scoreContinuousField(FieldPlan& plan);
  //! Sums each segment's similarity of a laid-out continuous field over its rows into sims (stride
  //! long), pairs of segments at a time, the sums held in pairs registers when pairs is not 0.
  template <size_t pairs>
  void sumRows(const FieldPlan& plan, const double* integral, double* sims) const;
  //! Adds a laid-out continuous field's similarities sims (clamped to the bounds) to every sum.
  void takeSimilarities(const FieldPlan& plan, const double* sims);
  short askPart(const FieldPlan& plan, size_t i, long v, double& sim, double& dis) const;
  //! Adds one field's answer to segment i's sums, weighted.
  void take(size_t i, double sim, double dis, double weight) {
    agreements[i] += weight * sim;
    sums[i] += weight * (sim - alpha * (sim + dis));
  }

  VEKSModelContext& model;
  Segments segments;
  bool current;
  double alpha;
  bool complete = true;
  // The segments rounded up to an even number: the length of a row of a continuous field and of
  // the per-segment sums, which run two segments a step (the lanes past the segments are dropped).
  size_t stride;
  std::vector<FieldPlan> fields;
  std::vector<double> sums, agreements, scores, similarities;
  std::vector<double> fieldSimilarities; // per segment, of the continuous field at hand
};
