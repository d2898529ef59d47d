// Quicksort with a median-of-three pivot and an insertion-sort finish, carrying an index array.
#include "kernels/tree/sort_with_indexes.h"

#include <utility>

namespace {

void exchange(double* values, int32_t* indexes, int32_t a, int32_t b) {
  std::swap(values[a], values[b]);
  std::swap(indexes[a], indexes[b]);
}

void insertionSortIndexed(double* values, int32_t* indexes, int32_t lo, int32_t hi) {
  for (int32_t i = lo + 1; i <= hi; ++i) {
    const double v = values[i];
    const int32_t index = indexes[i];
    int32_t j = i;
    for (; j > lo && values[j - 1] > v; --j) {
      values[j] = values[j - 1];
      indexes[j] = indexes[j - 1];
    }
    values[j] = v;
    indexes[j] = index;
  }
}

// Partitions values[lo..hi] (more than ten elements) around the median of three; returns the
// pivot's final place.
int32_t partition(double* values, int32_t* indexes, int32_t lo, int32_t hi) {
  const int32_t mid = lo + (hi - lo) / 2;
  if (values[mid] < values[lo])
    exchange(values, indexes, lo, mid);
  if (values[hi] < values[lo])
    exchange(values, indexes, lo, hi);
  if (values[hi] < values[mid])
    exchange(values, indexes, mid, hi);
  const double pivot = values[mid];
  exchange(values, indexes, mid, hi - 1);
  // values[lo] <= pivot and values[hi - 1] == pivot stop both scans inside the range.
  int32_t i = lo, j = hi - 1;
  for (;;) {
    while (values[++i] < pivot) {
    }
    while (values[--j] > pivot) {
    }
    if (j <= i)
      break;
    exchange(values, indexes, i, j);
  }
  exchange(values, indexes, i, hi - 1);
  return i;
}

} // namespace

void vekSortWithIndexes(double* values, int32_t* indexes, int32_t lo, int32_t hi) {
  while (hi - lo > 9) {
    const int32_t p = partition(values, indexes, lo, hi);
    // The two sides are sorted independently, so the order in which they are done does not change
    // the result; recursing into the smaller one bounds the stack depth by log2 of the length.
    if (p - lo < hi - p) {
      vekSortWithIndexes(values, indexes, lo, p - 1);
      lo = p + 1;
    } else {
      vekSortWithIndexes(values, indexes, p + 1, hi);
      hi = p - 1;
    }
  }
  insertionSortIndexed(values, indexes, lo, hi);
}
