// The interleaved distance pass over a network's clusters (see kohonen_distance_pass.h).
#include "scoring/neuralclus/kohonen_distance_pass.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "scoring/neural/neural_lanes.h"
#include "scoring/neuralclus/kohonen_network.h"

namespace {

bool byDifference(const VEKKohonenCluster& cluster) {
  return std::all_of(cluster.compareFunctions.begin(), cluster.compareFunctions.end(),
                     [](int code) { return code == VEK_KOHONEN_ABS_DIFF; });
}

} // namespace

VEKKohonenDistancePass::VEKKohonenDistancePass(std::vector<VEKKohonenCluster>& clusters) {
  for (VEKKohonenCluster& cluster : clusters) {
    if (!byDifference(cluster) || cluster.sources.size() != cluster.center.size()) {
      others.push_back(&cluster);
      continue;
    }
    // A cluster joins the last group when that one compares the same activations and has room.
    const bool joins = !groups.empty() && groups.back().clusters.size() < kWidth &&
                       groups.back().sources == cluster.sources.all();
    if (!joins) {
      groups.emplace_back();
      groups.back().sources = cluster.sources.all();
    }
    groups.back().clusters.push_back(&cluster);
  }
  for (Group& group : groups) {
    group.pairs = vekNeuralPairsFor(group.clusters.size());
    const size_t lanes = 2 * group.pairs;
    group.centers.assign(group.sources.size() * lanes, 0.0);
    for (size_t j = 0; j < group.clusters.size(); ++j)
      for (size_t k = 0; k < group.sources.size(); ++k)
        group.centers[k * lanes + j] = group.clusters[j]->center[k];
  }
}

void VEKKohonenDistancePass::run() const {
  static_assert(kWidth == 2 * kVEKNeuralMaxPairs, "a group fills the pairs");
  for (const Group& group : groups)
    vekNeuralWithPairs(group.pairs, [&group](auto pairs) { runGroup<decltype(pairs)::value>(group); });
  for (VEKKohonenCluster* cluster : others)
    cluster->computeDistance();
}

namespace {

// Adds (c - a)^2 to every lane pair of sum, the pairs written out so that the sums stay in registers.
template <size_t... P>
inline void addSquares(VEKNeuralPair* sum, const double* c, VEKNeuralPair a, std::index_sequence<P...>) {
  const auto square = [](VEKNeuralPair x) { return x * x; };
  ((sum[P] = sum[P] + square(vekNeuralLoadPair(c + 2 * P) - a)), ...);
}

} // namespace

template <size_t Pairs>
void VEKKohonenDistancePass::runGroup(const Group& group) {
  // Every lane runs; a lane past the clusters sums zeros and is dropped. Each term is (c - a)^2, the
  // same double as (a - c)^2: a difference changes only its sign when its operands swap.
  VEKNeuralPair sum[Pairs] = {};
  const double* c = group.centers.data() + group.sources.size() * 2 * Pairs;
  for (size_t k = group.sources.size(); k-- > 0;) {
    c -= 2 * Pairs;
    const double a = *group.sources[k];
    addSquares(sum, c, VEKNeuralPair{a, a}, std::make_index_sequence<Pairs>());
  }
  for (size_t j = 0; j < group.clusters.size(); ++j) {
    VEKKohonenCluster& cluster = *group.clusters[j];
    const double d = sum[j / 2][j % 2];
    cluster.distance = cluster.squaredDistance == 1 ? d : std::sqrt(d);
  }
}
