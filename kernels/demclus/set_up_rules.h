// The per-field rules of the clustering model's set-up that the similarities rest on: a field's
// distance unit from the given unit, its width-unit type and the field's spread; a cell of a
// discrete field's value-similarity matrix (nearest copy on a cycle); and the field weight of a
// field whose complement weighting divides it by its number of values.
#pragma once

//! The distance unit of a field (u = -1.0: not given; widthType 0 absolute, 1 multiple of the
//! standard deviation, 2 multiple of the range). Raises warnings 3107 (unit not usable), 3108
//! (unit given for a categorical field) and 3106 (the unit came out 0; 0.001 is used) with
//! component 3. Returns the status of the last warning, or 0; u and widthType are updated. The
//! deviation is the standard deviation itself: values near 1e-250 have one, but no variance.
short vekComputeDistanceUnit(bool categorical, double& u, long& widthType, double deviation,
                             double range);
//! The similarity of discrete values xi and xj for unit u; on a cycle of length c > 0 xj is taken
//! at its copy nearest to xi.
double vekDiscreteValueSimilarity(double xi, double xj, double u, double c);
//! The field weight after value weighting of the given kind: kinds 3 and 4 divide it by the number
//! of values (1 when there are none) when divide is set.
double vekValueWeightedFieldWeight(double weight, long kind, long numberOfValues, bool divide);
