// Sets of category indexes: membership, comparison, copying, text form.
#include "kernels/tree/category_set.h"

#include <iostream>

// Keeps category indexes in a flat array in the order they were appended, and answers membership
// by scanning the first count items. Appending does not look for duplicates, so a set holds
// distinct values only if its callers add distinct values. Equality is built on the membership
// scan and therefore ignores order, while copying and printing keep it.
VEKDTreeSet::VEKDTreeSet() : VEKDTreeArray<int>(freeSlot, 20) {}

VEKDTreeSet::VEKDTreeSet(int32_t capacity) : VEKDTreeArray<int>(freeSlot, capacity) {}

VEKDTreeSet::VEKDTreeSet(int32_t n, const int32_t* values) : VEKDTreeArray<int>(freeSlot, n) {
  for (int32_t i = 0; i < n; ++i)
    append(values[i]);
}

int32_t VEKDTreeSet::removeLast() {
  if (count == 0)
    return defaultValue;
  int32_t last = items[--count];
  items[count] = defaultValue;
  return last;
}

bool VEKDTreeSet::present(int32_t value) const {
  for (int32_t i = 0; i < count; ++i)
    if (items[i] == value)
      return true;
  return false;
}

bool VEKDTreeSet::operator==(const VEKDTreeSet* other) const {
  if (!other || other->count != count)
    return false;
  for (int32_t i = 0; i < count; ++i)
    if (!other->present(items[i]))
      return false;
  return true;
}

VEKDTreeSet* VEKDTreeSet::copy() const {
  return new VEKDTreeSet(count, items);
}

void VEKDTreeSet::print(std::ostream& out) const {
  out << " [";
  for (int32_t i = 0; i < count; ++i)
    out << " " << items[i];
  out << " ]";
}

short VEKDTreeSet::read(std::istream& in) {
  // The capacity chosen at construction says how many integers are expected; a set of capacity 3
  // reads exactly three, replacing what it held.
  for (int32_t i = 0; i < capacity; ++i) {
    int value = 0;
    if (!(in >> value)) {
      in.setstate(std::ios::badbit);
      std::cerr << "VEKDTreeSet::read -  read error\n";
      return -2;
    }
    items[i] = value;
    count = i + 1;
  }
  return 0;
}
