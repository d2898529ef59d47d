// Sorting of a value array that carries a parallel index array along: every exchange of two values
// exchanges the same two positions of the indexes, so that index i tells where value i came from.
#pragma once

#include <cstdint>

//! Sorts values[lo..hi] (both inclusive) ascending in place, applying every exchange to indexes too:
//! median-of-three quicksort down to ranges of ten or fewer, which insertion sort finishes, keeping
//! equal values of such a range in their order.
void vekSortWithIndexes(double* values, int32_t* indexes, int32_t lo, int32_t hi);
