// The binary form of the current values of fields, shared by the spools and the paged stores: a
// numeric field (kinds 1, 2, 4) as an 8-byte real, a missing value as 2^-1022 (the smallest normal
// double); a categorical field (kinds 0, 5) as its 4-byte value index; other kinds take no room.
// Values are copied byte-wise, so records need no alignment.
#pragma once

#include <cstdint>

#include "common/array.h"

class VEKField;

//! The real that stands for a missing numeric value.
constexpr double kVEKMissingReal = 0x1p-1022;

//! Bytes a field's value takes in a record.
long vekFieldRecordBytes(const VEKField* field);
//! Bytes a record of these fields takes.
long vekFieldRecordLength(const VEKArray<VEKField*>& fields);
//! Writes the field's current value at p; returns the position behind it.
char* vekPutFieldValue(char* p, VEKField* field);
//! Gives the value at p back to the field; returns the position behind it.
const char* vekGetFieldValue(const char* p, VEKField* field);
//! vekPutFieldValue for every field in order.
char* vekPutRecord(char* p, const VEKArray<VEKField*>& fields);
//! vekGetFieldValue for every field in order.
const char* vekGetRecord(const char* p, const VEKArray<VEKField*>& fields);
