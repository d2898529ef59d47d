// Display names of items, indexed by item number: the full keys of the item hash (VEKANumName), or
// the descriptions that name-mapping tables give the items' values, falling back to the value text
// (VEKAMappedNumName). Entry 0 is always null. The kernel builds one table after the passes and
// hands the names of the items that occur in frequent itemsets to the association result.
#pragma once

#include <cstdint>

#include "common/array.h"
#include "common/string.h"
#include "kernels/assoc/item_hash.h"

class VEKDNameMapping;

class VEKANumName {
public:
  //! Names = the full keys of the hash.
  explicit VEKANumName(const VEKAItemHash& hash);
  //! Frees every name and the table.
  virtual ~VEKANumName();
  VEKANumName(const VEKANumName&) = delete;
  VEKANumName& operator=(const VEKANumName&) = delete;

  //! Bytes held: 12 + each name with its terminator.
  virtual long memorySize() const;
  //! The first item number whose name equals text byte for byte, or -1.
  long findName(const char* text) const;
  //! A new array of n names: the name of item i goes to position map[i] when that is 0 or more.
  VEKArray<VEKString>* newNameArray(const VEKArray<long>& map, long n) const;
  //! The name of item i; null when it has none or i is outside the table.
  const char* nameOf(long i) const { return i >= 0 && i < count ? names[i] : nullptr; }

  //! count entries (delete[] each), indexed by item number.
  char** names = nullptr;
  //! The hash's itemCount + 1.
  int32_t count = 0;

protected:
  //! A table of count null names.
  VEKANumName(const VEKAItemHash& hash, int);
};

class VEKAMappedNumName : public VEKANumName {
public:
  //! With useNameMappings, reads every mapping in list order (mapping i describes values of the
  //! hierarchy level hierarchyLevels[i] when taxonomy paths are given, else of level -1); the first
  //! name an item gets stays. Items without a name show their value text. status: 0, or -2 when a
  //! mapping table cannot be opened or is not read to its end (the table then stays as far as built).
  VEKAMappedNumName(short& status, int useNameMappings, const VEKAItemHash& hash,
                    const VEKArray<const VEKDNameMapping*>* nameMappings,
                    const VEKArray<long>* hierarchyLevels, long taxonomyPathCount, int showItemIds);

private:
  void readNameMapping(short& status, const VEKDNameMapping* mapping, const VEKAItemHash& hash,
                       int showItemIds, long level);
};
