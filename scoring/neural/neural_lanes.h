// Two doubles added, subtracted or multiplied lane by lane, for the scoring passes that run several
// neurons or clusters side by side. Each lane is computed by the same IEEE operation as a scalar, so a
// sum kept in one lane is bit for bit the sum of the scalar loop that adds the same terms in the same
// order.
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>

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

//! The most lane pairs one group of a pass runs.
inline constexpr size_t kVEKNeuralMaxPairs = 4;

//! Calls run with std::integral_constant<size_t, pairs> (1 to kVEKNeuralMaxPairs), so that a group's
//! routine is the one written out for its number of pairs.
template <class Run>
void vekNeuralWithPairs(size_t pairs, Run&& run) {
  static_assert(kVEKNeuralMaxPairs == 4, "one case per pair count");
  switch (pairs) {
  case 1:
    run(std::integral_constant<size_t, 1>());
    break;
  case 2:
    run(std::integral_constant<size_t, 2>());
    break;
  case 3:
    run(std::integral_constant<size_t, 3>());
    break;
  default:
    run(std::integral_constant<size_t, 4>());
    break;
  }
}
