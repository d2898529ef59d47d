// Writing and reading the binary form of field values (see field_record.h).
#include "db/records/field_record.h"

#include <cstring>

#include "fields/categorical_field.h"
#include "fields/numeric_field.h"

// Turns field values into untagged bytes and back, with the caller moving a pointer through one
// buffer. The put and get functions must step by the sizes vekFieldRecordBytes reports, since
// those size the buffer: a numeric and a categorical field take 8 + 4 = 12 bytes.
long vekFieldRecordBytes(const VEKField* field) {
  if (field == nullptr)
    return 0;
  if (field->isNumeric())
    return static_cast<long>(sizeof(double));
  return field->isCategorical() ? static_cast<long>(sizeof(int32_t)) : 0;
}

long vekFieldRecordLength(const VEKArray<VEKField*>& fields) {
  long length = 0;
  for (long i = 0; i < fields.getCount(); ++i)
    length += vekFieldRecordBytes(fields.get(i));
  return length;
}

char* vekPutFieldValue(char* p, VEKField* field) {
  if (field == nullptr)
    return p;
  if (field->isNumeric()) {
    double v = 0;
    // A failed read leaves no usable number, so the marker for a missing value is stored and the
    // record keeps its length.
    if (!field->castNumeric()->getRawValue(v))
      v = kVEKMissingReal;
    std::memcpy(p, &v, sizeof v);
    return p + sizeof v;
  }
  if (field->isCategorical()) {
    const int32_t index = static_cast<int32_t>(field->getValueIndex());
    std::memcpy(p, &index, sizeof index);
    return p + sizeof index;
  }
  return p;
}

const char* vekGetFieldValue(const char* p, VEKField* field) {
  if (field == nullptr)
    return p;
  if (field->isNumeric()) {
    double v = 0;
    std::memcpy(&v, p, sizeof v);
    VEKNumericField* n = field->castNumeric();
    // Exact comparison works because memcpy brings back the same bits that were written.
    if (v == kVEKMissingReal) {
      n->setValidity(0);
    } else {
      n->setValue(v);
      n->setValidity(1);
    }
    return p + sizeof v;
  }
  if (field->isCategorical()) {
    int32_t index = 0;
    std::memcpy(&index, p, sizeof index);
    field->castCategorical()->setIndex(index);
    return p + sizeof index;
  }
  return p;
}

char* vekPutRecord(char* p, const VEKArray<VEKField*>& fields) {
  for (long i = 0; i < fields.getCount(); ++i)
    p = vekPutFieldValue(p, fields.get(i));
  return p;
}

const char* vekGetRecord(const char* p, const VEKArray<VEKField*>& fields) {
  // Nothing in the bytes names a field, so the list must have the kinds and order used for
  // writing.
  for (long i = 0; i < fields.getCount(); ++i)
    p = vekGetFieldValue(p, fields.get(i));
  return p;
}
