// The choice of clusters for one row from the distances of every cluster, kept apart from the network
// so that it can be checked on distances alone.
#pragma once

#include <vector>

#include "scoring/neuralclus/kohonen_network.h"

//! An input's share of the squared normaliser: the largest squared contribution its neurons can make
//! when every activation lies between 0 and 1.
double vekKohonenNormalizerTerm(const VEKNeuralNormalization& normalization, int compatibilityMode);

//! Fills result from the clusters' current distances (in the measure squaredDistance names) and the
//! normaliser N. The best cluster is the first at the smallest distance; the second is the first at the
//! smallest distance strictly greater, or, when every cluster lies at the best distance, the first tied
//! cluster after the best (scores equal, confidence 0). With N 0 (no inputs) there is no quality and no
//! confidence: their flags are 0 and the qualities are empty. Nothing is set without clusters.
void vekKohonenAssign(const std::vector<VEKKohonenCluster>& clusters, int squaredDistance, double N,
                      VEKModelAssignedCluster& result);
