// The interleaved distance pass over a network's clusters (see kohonen_distance_pass.h).
#include "scoring/neuralclus/kohonen_distance_pass.h"

#include <algorithm>
#include <cmath>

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
                       groups.back().sources == cluster.sources;
    if (!joins) {
      groups.emplace_back();
      groups.back().sources = cluster.sources;
      groups.back().centers.assign(cluster.center.size() * kWidth, 0.0);
    }
    Group& group = groups.back();
    const size_t j = group.clusters.size();
    for (size_t k = 0; k < cluster.center.size(); ++k)
      group.centers[k * kWidth + j] = cluster.center[k];
    group.clusters.push_back(&cluster);
  }
}

void VEKKohonenDistancePass::run() const {
  for (const Group& group : groups)
    runGroup(group);
  for (VEKKohonenCluster* cluster : others)
    cluster->computeDistance();
}

void VEKKohonenDistancePass::runGroup(const Group& group) const {
  // Every lane runs; the lanes past the group's width sum zeros and are dropped.
  double sum[kWidth] = {};
  const double* c = group.centers.data() + group.sources.size() * kWidth;
  for (size_t k = group.sources.size(); k-- > 0;) {
    c -= kWidth;
    const double a = *group.sources[k];
    for (size_t j = 0; j < kWidth; ++j) {
      const double x = a - c[j];
      sum[j] = sum[j] + x * x;
    }
  }
  for (size_t j = 0; j < group.clusters.size(); ++j) {
    VEKKohonenCluster& cluster = *group.clusters[j];
    cluster.distance = cluster.squaredDistance == 1 ? sum[j] : std::sqrt(sum[j]);
  }
}
