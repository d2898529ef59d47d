// The item hash: probing, growth, the name table and the value array of the result.
#include "kernels/assoc/item_hash.h"

#include <cstring>
#include <memory>

#include "common/number_text.h"
#include "kernels/assoc/kernel_utils.h"

VEKAItemHash::VEKAItemHash(int32_t slotCount, double loadFactor)
    : slotCount(slotCount), loadFactor(loadFactor), keys(nullptr), numbers(nullptr), hashes(nullptr) {
  std::unique_ptr<char*[]> newKeys(new char*[slotCount]());
  std::unique_ptr<int32_t[]> newNumbers(new int32_t[slotCount]());
  hashes = new uint32_t[slotCount]();
  keys = newKeys.release();
  numbers = newNumbers.release();
}

VEKAItemHash::~VEKAItemHash() {
  for (int32_t i = 0; i < slotCount; ++i)
    delete[] keys[i];
  delete[] keys;
  delete[] numbers;
  delete[] hashes;
}

int32_t VEKAItemHash::probe(const char* key, uint32_t hash) const {
  const uint32_t mask = static_cast<uint32_t>(slotCount) - 1;
  uint32_t slot = hash & mask;
  while (keys[slot] != nullptr && (hashes[slot] != hash || std::strcmp(keys[slot], key) != 0))
    slot = (slot + 1) & mask;
  return static_cast<int32_t>(slot);
}

int32_t VEKAItemHash::getItemNumber(const char* key, uint32_t hash) {
  if (static_cast<double>(itemCount) / static_cast<double>(slotCount) > loadFactor)
    grow();
  const int32_t slot = probe(key, hash);
  if (keys[slot] != nullptr)
    return numbers[slot];
  keys[slot] = vekNewStr(key);
  numbers[slot] = ++itemCount;
  hashes[slot] = hash;
  return itemCount;
}

int32_t VEKAItemHash::findItemNumber(const char* key) const {
  const int32_t slot = probe(key, hashKey(key));
  return keys[slot] != nullptr ? numbers[slot] : -1;
}

void VEKAItemHash::grow() {
  const int32_t newCount = slotCount * 2;
  std::unique_ptr<char*[]> newKeys(new char*[newCount]());
  std::unique_ptr<int32_t[]> newNumbers(new int32_t[newCount]());
  std::unique_ptr<uint32_t[]> newHashes(new uint32_t[newCount]());
  char** oldKeys = keys;
  int32_t* oldNumbers = numbers;
  uint32_t* oldHashes = hashes;
  const int32_t oldCount = slotCount;
  keys = newKeys.release();
  numbers = newNumbers.release();
  hashes = newHashes.release();
  slotCount = newCount;
  // Old slot order, each key at the first empty slot from its new home; the strings move over.
  for (int32_t i = 0; i < oldCount; ++i) {
    if (oldKeys[i] == nullptr)
      continue;
    const int32_t slot = probe(oldKeys[i], oldHashes[i]);
    keys[slot] = oldKeys[i];
    numbers[slot] = oldNumbers[i];
    hashes[slot] = oldHashes[i];
  }
  delete[] oldKeys;
  delete[] oldNumbers;
  delete[] oldHashes;
}

char** VEKAItemHash::newNameTable() const {
  const long n = static_cast<long>(itemCount) + 1;
  VEKAStringArrayOwner owner;
  char** table = new char*[n]();
  owner.set(table, n);
  for (int32_t i = 0; i < slotCount; ++i)
    if (keys[i] != nullptr && numbers[i] >= 0 && numbers[i] < n)
      table[numbers[i]] = vekNewStr(keys[i]);
  return owner.release();
}

VEKArray<VEKString>* VEKAItemHash::newValueArray(const VEKArray<long>& map, long n) const {
  auto values = std::make_unique<VEKArray<VEKString>>(VEKString(""), n);
  values->count = static_cast<int32_t>(n < 0 ? 0 : n);
  for (int32_t i = 0; i < slotCount; ++i) {
    if (keys[i] == nullptr)
      continue;
    const long p = map.get(numbers[i]);
    if (p >= 0)
      values->setAt(p, VEKString(vekAValueTextOfKey(keys[i])));
  }
  return values.release();
}

int32_t VEKAItemHash::memorySize() const {
  long size = 40 + 8L * slotCount;
  for (int32_t i = 0; i < slotCount; ++i)
    if (keys[i] != nullptr)
      size += static_cast<long>(std::strlen(keys[i])) + 1;
  return static_cast<int32_t>(size);
}

const char* vekAValueTextOfKey(const char* key) {
  const char* at = std::strchr(key, '@');
  return at != nullptr ? at + 1 : "";
}
