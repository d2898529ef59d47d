// A process-wide table of named entries (predicates, computed functions): each new name gets the
// next index, entries are never renamed or moved. Lookups take a shared lock and declarations an
// exclusive one, so two threads may read descriptions while a third declares; the built-ins are
// filled once under std::call_once by the users of this table.
#pragma once

#include <mutex>
#include <shared_mutex>

#include "common/array.h"
#include "common/hash_table.h"

template <class T>
class VEKNamedRegistry {
public:
  //! An empty table of the given name-table size and load factor.
  VEKNamedRegistry(long size, double factor) : ivNames(size, factor) {}
  VEKNamedRegistry(const VEKNamedRegistry&) = delete;
  VEKNamedRegistry& operator=(const VEKNamedRegistry&) = delete;

  //! Registers entry under name: its index, or -1 when the name is already taken.
  long add(const char* name, T* entry) {
    std::unique_lock<std::shared_mutex> lock(ivMutex);
    if (ivNames.lookup(name) >= 0)
      return -1;
    const long index = ivNames.convert(name);
    ivEntries.setAt(index, entry);
    return index;
  }
  //! The entry of name, or null.
  T* get(const char* name) const {
    std::shared_lock<std::shared_mutex> lock(ivMutex);
    const long index = ivNames.lookup(name);
    return index >= 0 ? ivEntries.get(index) : nullptr;
  }
  //! Forgets an entry that is being destroyed; its name stays taken.
  void forget(const T* entry) {
    std::unique_lock<std::shared_mutex> lock(ivMutex);
    for (long i = 0; i < ivEntries.getCount(); ++i)
      if (ivEntries.get(i) == entry)
        ivEntries.items[i] = nullptr;
  }
  //! Calls visit(entry) for every live entry in index order.
  template <class Visit>
  void forEach(Visit visit) const {
    std::shared_lock<std::shared_mutex> lock(ivMutex);
    for (long i = 0; i < ivEntries.getCount(); ++i)
      if (T* entry = ivEntries.get(i))
        visit(entry);
  }

private:
  mutable std::shared_mutex ivMutex;
  VEKHashTable ivNames;
  VEKArray<T*> ivEntries{nullptr, 2};
};
