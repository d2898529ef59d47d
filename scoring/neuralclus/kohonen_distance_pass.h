// The distances of a row to every centre in the form scoring runs them: clusters that compare the
// same activations in the same order, every coordinate by difference, are measured side by side, up
// to eight at a time in lane pairs, from one block of interleaved centre coordinates. Each cluster's
// sum keeps its own order (from the last coordinate back), so every distance is bit for bit the one
// VEKKohonenCluster::computeDistance gives; a cluster with another compare function is measured on
// its own by that function.
//
// Invariant: the pass holds pointers to the network's clusters and activations, which never change
// once the network is loaded; it is rebuilt whenever the network is read again.
#pragma once

#include <cstddef>
#include <vector>

class VEKKohonenCluster;

//! The precomputed distance pass over the clusters of one network.
class VEKKohonenDistancePass {
public:
  //! Plans the pass over clusters; nothing is computed yet.
  explicit VEKKohonenDistancePass(std::vector<VEKKohonenCluster>& clusters);
  //! Sets every cluster's distance for the current activations.
  void run() const;

private:
  static constexpr size_t kWidth = 8;
  //! Up to kWidth clusters over the same activations, compared by difference.
  struct Group {
    //! The activations, in coordinate order.
    std::vector<const double*> sources;
    //! centers[k * 2 * pairs + j]: coordinate k of cluster j (0.0 past the clusters).
    std::vector<double> centers;
    //! The clusters, in model order.
    std::vector<VEKKohonenCluster*> clusters;
    //! The lane pairs the clusters take.
    size_t pairs = 0;
  };

  template <size_t Pairs>
  static void runGroup(const Group& group);

  std::vector<Group> groups;
  //! The clusters measured on their own.
  std::vector<VEKKohonenCluster*> others;
};
