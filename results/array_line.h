// The array line of the result text files: the count, the array's default value and the items on one
// line, or "-1" for an absent array. An absent array stays apart from an empty one ("0 <default>").
// The reader appends the items as it reads them, so a damaged count never allocates more than the
// line holds.
#pragma once

#include <istream>
#include <memory>
#include <ostream>

#include "common/array.h"

//! Writes the array line of a (count, default, items; "-1" when a is null).
template <class T>
void writeArrayLine(std::ostream& out, const VEKArray<T>* a) {
  if (!a) {
    out << "-1\n";
    return;
  }
  out << a->count << ' ' << a->defaultValue;
  for (int32_t i = 0; i < a->count; ++i)
    out << ' ' << a->items[i];
  out << '\n';
}

//! Reads an array line: absent for a negative count, else a present array (possibly empty) of the
//! items read (Read is the type the items are written as).
template <class T, class Read = T>
void readArrayLine(std::istream& in, std::unique_ptr<VEKArray<T>>& a) {
  long count = -1;
  a.reset();
  if (!(in >> count) || count < 0)
    return;
  Read value{};
  in >> value;
  a = std::make_unique<VEKArray<T>>(static_cast<T>(value), 2);
  for (long i = 0; i < count && (in >> value); ++i)
    a->add(static_cast<T>(value));
}
