// The one-line array form of the result text files: the count, the default value and the entries,
// separated by single blanks; an absent array is "-1". Reading appends the entries as they are
// read, so a damaged or huge count never allocates more than the input holds.
#pragma once

#include <istream>
#include <memory>
#include <ostream>

#include "common/array.h"

//! Writes an array line; "-1" for an absent array.
template <class T>
void vekWriteArrayLine(std::ostream& out, const VEKArray<T>* a) {
  if (!a) {
    out << "-1\n";
    return;
  }
  out << a->count << ' ' << a->defaultValue;
  for (int32_t i = 0; i < a->count; ++i)
    out << ' ' << a->items[i];
  out << '\n';
}

//! Reads an array line: absent for a negative count, else a present array (possibly empty) whose
//! default is the value read. Read is the type the numbers are read as.
template <class T, class Read = T>
void vekReadArrayLine(std::istream& in, std::unique_ptr<VEKArray<T>>& a) {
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
