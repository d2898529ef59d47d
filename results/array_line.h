// The one-line array form of the result text files: the count, the default value and the entries,
// separated by single blanks; an absent array is "-1". Reading appends the entries as they are
// read, so a damaged or huge count never allocates more than the input holds.
#pragma once

#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <type_traits>

#include "common/array.h"
#include "results/model/dom_number_text.h"

//! Reads one value of an array line. Reals are read as words, so that the "nan" and "inf" that
//! the writer gives non-finite values, and the largest double at 16 digits, read back.
template <class Read>
bool vekReadArrayValue(std::istream& in, Read& value) {
  if constexpr (std::is_floating_point_v<Read>) {
    std::string word;
    if (!(in >> word))
      return false;
    double real = 0;
    if (!vekCRealText(word.data(), word.data() + word.size(), real)) {
      in.setstate(std::ios::failbit);
      return false;
    }
    value = static_cast<Read>(real);
    return true;
  } else {
    return static_cast<bool>(in >> value);
  }
}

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
  vekReadArrayValue(in, value);
  a = std::make_unique<VEKArray<T>>(static_cast<T>(value), 2);
  for (long i = 0; i < count && vekReadArrayValue(in, value); ++i)
    a->add(static_cast<T>(value));
}
