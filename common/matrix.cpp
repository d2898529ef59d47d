// The matrix instances of the system, compiled once here: real, long and text cells (C texts and
// strings), numbered from 1 and from 0.
#include "common/matrix.h"

template class VEKBaseMatrix<double>;
template class VEKBaseMatrix<long>;
template class VEKBaseMatrix<char*>;
template class VEKBaseMatrix<VEKString>;
template class VEKNumberedMatrix<double, 1>;
template class VEKNumberedMatrix<long, 1>;
template class VEKNumberedMatrix<char*, 1>;
template class VEKNumberedMatrix<VEKString, 1>;
template class VEKNumberedMatrix<double, 0>;
template class VEKNumberedMatrix<long, 0>;
template class VEKNumberedMatrix<char*, 0>;
template class VEKNumberedMatrix<VEKString, 0>;
template class VEKMatrix<double>;
template class VEKMatrix<long>;
template class VEKMatrix<char*>;
template class VEKMatrix<VEKString>;
template class VEKMatrix0<double>;
template class VEKMatrix0<long>;
template class VEKMatrix0<char*>;
template class VEKMatrix0<VEKString>;
