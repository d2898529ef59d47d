// The PMML Array element as every PMML writer of the system writes it: n (the larger of the entry
// count and the caller's minimum length), type ("int", "real" or "string") and one blank before
// each entry; entries beyond the array's count are its default value. Reals carry the precision of
// the writer's stream; string entries are quoted, and their double quotes are not escaped.
#pragma once

#include "common/array.h"

class VEKUXMLostream;

//! An Array of type "int": -2 for a null array (nothing written), else 0.
short vekWriteIntArrayXML(VEKUXMLostream& out, const VEKArray<long>* values, long minLength);
//! An Array of type "real": -2 for a null array (nothing written), else 0.
short vekWriteRealArrayXML(VEKUXMLostream& out, const VEKArray<double>* values, long minLength);
//! An Array of type "string": -2 for a null array (nothing written), else 0.
short vekWriteStringArrayXML(VEKUXMLostream& out, const VEKArray<char*>* values, long minLength);
