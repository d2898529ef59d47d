// Two doubles added, subtracted or multiplied lane by lane, for the scoring passes that run several
// neurons or clusters side by side. Each lane is computed by the same IEEE operation as a scalar, so a
// sum kept in one lane is bit for bit the sum of the scalar loop that adds the same terms in the same
// order.
#pragma once

#include <cstddef>
#include <cstring>

//! Two doubles side by side.
typedef double VEKNeuralPair __attribute__((vector_size(16)));

//! The pair at values (no alignment needed).
inline VEKNeuralPair vekNeuralLoadPair(const double* values) {
  VEKNeuralPair pair;
  std::memcpy(&pair, values, sizeof pair);
  return pair;
}

//! The lane pairs that hold count values (the last lane of an odd count runs on zeros).
inline constexpr size_t vekNeuralPairsFor(size_t count) { return (count + 1) / 2; }
