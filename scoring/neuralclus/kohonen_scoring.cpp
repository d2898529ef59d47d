// The best and second cluster of a row, its scores (distances in the model's measure) and its
// qualities and confidence (always from the plain Euclidean distance, relative to the normaliser).
#include "scoring/neuralclus/kohonen_scoring.h"

#include <cmath>
#include <map>

double vekKohonenNormalizerTerm(const VEKNeuralNormalization& normalization, int compatibilityMode) {
  if (normalization.isContinuous())
    return 1.0;
  const int categories = normalization.getCategoryCount();
  if (categories > 2)
    return 2.0;
  if (categories == 2)
    return compatibilityMode == 1 ? 1.0 : 2.0;
  return 1.0;
}

namespace {

// The qualities of one row, reusing the map entries of the previous row: once a record holds two
// entries, scoring a row allocates nothing.
class Qualities {
public:
  explicit Qualities(std::map<long, double>& map) : qualities(map) {
    for (int i = 0; i < 2 && !qualities.empty(); ++i)
      spare[i] = qualities.extract(qualities.begin());
    qualities.clear();
  }
  void put(long id, double quality) {
    for (auto& node : spare)
      if (!node.empty()) {
        node.key() = id;
        node.mapped() = quality;
        qualities.insert(std::move(node));
        return;
      }
    qualities.emplace(id, quality);
  }

private:
  std::map<long, double>& qualities;
  std::map<long, double>::node_type spare[2];
};

} // namespace

void vekKohonenAssign(const std::vector<VEKKohonenCluster>& clusters, int squaredDistance, double N,
                      VEKModelAssignedCluster& result) {
  const size_t n = clusters.size();
  Qualities qualities(result.qualities);
  result.clusterId1Set = result.score1Set = result.clusterId2Set = result.score2Set = 0;
  result.confidenceSet = result.quality1Set = 0;
  if (n == 0)
    return;
  // The distances of the best and second cluster so far are kept beside their positions.
  size_t best = 0;
  double bestDistance = clusters[0].distance;
  long second = -1;
  double secondDistance = 0.0;
  for (size_t i = 1; i < n; ++i) {
    const double d = clusters[i].distance;
    if (d < bestDistance) {
      second = static_cast<long>(best);
      secondDistance = bestDistance;
      best = i;
      bestDistance = d;
    }
    if ((second < 0 || d < secondDistance) && d > bestDistance) {
      second = static_cast<long>(i);
      secondDistance = d;
    }
  }
  // Every cluster at the best distance: the row is as near to the next tied cluster as to the best.
  if (n >= 2 && second < 0)
    second = best == 0 ? 1 : 0;
  const auto euclidean = [squaredDistance](double d) { return squaredDistance == 1 ? std::sqrt(d) : d; };

  result.clusterId1 = static_cast<long>(best) + 1;
  result.score1 = clusters[best].distance;
  result.clusterId1Set = result.score1Set = 1;
  const double e1 = euclidean(result.score1);
  double e2 = 0.0;
  if (n >= 2) {
    result.clusterId2 = second + 1;
    result.score2 = clusters[static_cast<size_t>(second)].distance;
    result.clusterId2Set = result.score2Set = 1;
    e2 = euclidean(result.score2);
  }
  if (!(N > 0.0))
    return;
  result.quality1 = 1.0 - e1 / N;
  result.quality1Set = 1;
  result.confidence = n >= 2 ? (e2 - e1) / N : result.quality1;
  result.confidenceSet = 1;
  qualities.put(result.clusterId1, result.quality1);
  if (n >= 2)
    qualities.put(result.clusterId2, 1.0 - e2 / N);
}
