// The factorial analysis of variance of the statistics engine: the sums of squares of every main
// effect and interaction of a complete, balanced layout with one value per cell, each with its
// degrees of freedom and a label of its factors' letters.
#pragma once

//! The most factors a layout may have.
constexpr int kVekStatMaxFactors = 7;
//! The width of one effect label, its terminating zero included.
constexpr int kVekStatLabelWidth = 12;

//! Decomposes data[1 .. t] (t = levels[1] x ... x levels[factors], factor 1 varying fastest). Effects
//! are numbered by bit mask (bit i - 1: factor i takes part), entry 2^factors is the total: labels,
//! degreesOfFreedom and sumsOfSquares receive entries 1 .. 2^factors (room for 2^factors + 1). mean is
//! the grand mean, correction the mean times the grand total. 0; 7219 when the work table cannot be
//! allocated; -1 for a factor count outside 1 .. 7 or a factor with fewer than one level (nothing is
//! written on failure).
int vekStatFactorialAnova(const double* data, int factors, const int* levels, char (*labels)[kVekStatLabelWidth],
                          int* degreesOfFreedom, double* sumsOfSquares, double* mean, double* correction);
