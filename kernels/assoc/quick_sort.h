// The one in-place sort of the association kernel: quicksort with a median-of-three pivot that
// leaves ranges of at most 10 entries to an insertion sort. Item lists and itemset lists are both
// sorted by it; the comparator returns a negative, zero or positive number as a < b, a == b, a > b.
// The smaller part of a partition is sorted recursively and the larger one in the loop, so the
// recursion depth stays below log2 of the range even for inputs that defeat the pivot choice.
#pragma once

#include <utility>

namespace vekA {

//! Insertion sort of a[lo..hi]: greater entries move up, equal entries keep their order.
template <class T, class Compare>
void insertionSortRange(T* a, long lo, long hi, Compare cmp) {
  for (long k = lo + 1; k <= hi; ++k) {
    T moving = a[k];
    long j = k;
    while (j > lo && cmp(a[j - 1], moving) > 0) {
      a[j] = a[j - 1];
      --j;
    }
    a[j] = moving;
  }
}

//! Sorts a[lo..hi] (both inclusive) ascending under cmp.
template <class T, class Compare>
void quickSortRange(T* a, long lo, long hi, Compare cmp) {
  while (hi - lo >= 10) {
    const long mid = (lo + hi) / 2;
    if (cmp(a[lo], a[mid]) > 0)
      std::swap(a[lo], a[mid]);
    if (cmp(a[lo], a[hi]) > 0)
      std::swap(a[lo], a[hi]);
    if (cmp(a[mid], a[hi]) > 0)
      std::swap(a[mid], a[hi]);
    // a[lo] <= pivot <= a[hi]: both ends stop the scans below without bounds checks.
    T pivot = a[mid];
    std::swap(a[mid], a[hi - 1]);
    long i = lo;
    long j = hi - 1;
    for (;;) {
      while (cmp(a[++i], pivot) < 0) {
      }
      while (cmp(a[--j], pivot) > 0) {
      }
      if (i >= j)
        break;
      std::swap(a[i], a[j]);
    }
    std::swap(a[i], a[hi - 1]);
    if (i - lo < hi - i) {
      quickSortRange(a, lo, i - 1, cmp);
      lo = i + 1;
    } else {
      quickSortRange(a, i + 1, hi, cmp);
      hi = i - 1;
    }
  }
  if (lo < hi)
    insertionSortRange(a, lo, hi, cmp);
}

} // namespace vekA
