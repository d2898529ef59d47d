// The type an argument of a predicate or computed function must have (VEKExtendedFieldType), the
// check of argument fields against a declaration, and the readers of the small tokens the
// parameter file shares between its blocks: a field kind with its cardinality, and a count.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "common/array.h"
#include "fields/field.h"

//! Accepted cardinality and data types, packed into one code:
//! 4 x cardinality + 1 when texts are accepted + 2 when reals are accepted.
class VEKExtendedFieldType {
public:
  //! Both data types accepted for the cardinality.
  explicit VEKExtendedFieldType(long cardinality);
  //! Only data type dataType (0 text, 1 real) accepted; 2 stands for both.
  VEKExtendedFieldType(long cardinality, long dataType);

  //! 1 when c is the accepted cardinality.
  int hasCardinality(long c) const { return c == ivCode / 4 ? 1 : 0; }
  //! 1 when d is 0 or 1 and accepted; data type 2 never is.
  int acceptsDataType(long d) const { return (d == 0 || d == 1) && (ivCode >> d & 1) ? 1 : 0; }
  //! "single" for cardinality 0, else "multiple".
  const char* getCardinalityName() const { return ivCode / 4 == 0 ? "single" : "multiple"; }
  //! "VEKCHAR*", "VEKREAL" or both joined by ", ", as a new text (delete[]).
  char* getDataTypeNames() const;
  //! The packed code.
  int32_t getCode() const { return ivCode; }

private:
  int32_t ivCode;
};

//! A list of argument types; a declaration owns its list and the descriptors in it.
using VEKExtendedFieldTypes = VEKArray<VEKExtendedFieldType*>;

//! A new list holding the given descriptor (owned by the list's owner from now on).
VEKExtendedFieldTypes* vekNewExtendedFieldTypeArray(VEKExtendedFieldType* type);
//! A new list holding a new descriptor of the cardinality (both data types).
VEKExtendedFieldTypes* vekNewExtendedFieldTypeArray(long cardinality);
//! A new list holding a new descriptor of the cardinality and data type.
VEKExtendedFieldTypes* vekNewExtendedFieldTypeArray(long cardinality, long dataType);
//! Deletes the descriptors of a list and the list itself; nothing for null.
void vekDeleteExtendedFieldTypes(VEKExtendedFieldTypes* types);

//! Checks the argument fields of `name` against its declaration: 2102 when expectedCount > 0
//! differs from count; 2101 at the first argument whose cardinality or data type the descriptor
//! (types[i], the last one past the end of the list) refuses. 0 when they fit, else -2.
short vekCheckArgumentTypes(const char* name, VEKField** args, long count,
                            const VEKExtendedFieldTypes* types, long expectedCount);

//! Reads a field kind token ("cont", "num", "cat", "discr-num", "bin") and a cardinality token
//! ("single", "multiple"): 0, or -2 after message 2002 naming the allowed tokens.
short vekReadFieldKind(std::istream& in, VEK_FieldType& kind, VEK_Cardinality& cardinality);

//! Reads a decimal number token; what describes it in message 2001 (raised for a token that is no
//! number). 0, or the message's code.
short vekReadNumber(std::istream& in, const char* what, long& number);
//! vekReadNumber for a count: a negative number is refused with message 2001 as well.
short vekReadCount(std::istream& in, const char* what, long& count);
