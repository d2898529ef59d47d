// The item hash: probing, growth, the name table and the value array of the result.
#include "kernels/assoc/item_hash.h"

#include <cstring>
#include <memory>

#include "common/number_text.h"
#include "kernels/assoc/kernel_utils.h"

namespace {

// Byte-for-byte equality of two terminated texts. Item keys are a few bytes long: the loop in line
// is cheaper than calling the library's comparison for them.
bool sameText(const char* a, const char* b) {
  for (; *a == *b; ++a, ++b)
    if (*a == '\0')
      return true;
  return false;
}

} // namespace

VEKAItemHash::VEKAItemHash(int32_t slotCount, double loadFactor)
    : slotCount(slotCount), loadFactor(loadFactor), slots(new Slot[slotCount]()) {}

VEKAItemHash::~VEKAItemHash() {
  for (int32_t i = 0; i < slotCount; ++i)
    delete[] slots[i].key;
  delete[] slots;
}

int32_t VEKAItemHash::probe(const char* key, uint32_t hash) const {
  const uint32_t mask = static_cast<uint32_t>(slotCount) - 1;
  uint32_t slot = hash & mask;
  while (slots[slot].key != nullptr && (slots[slot].hash != hash || !sameText(slots[slot].key, key)))
    slot = (slot + 1) & mask;
  return static_cast<int32_t>(slot);
}

int32_t VEKAItemHash::getItemNumber(const char* key, uint32_t hash) {
  if (static_cast<double>(itemCount) / static_cast<double>(slotCount) > loadFactor)
    grow();
  Slot& slot = slots[probe(key, hash)];
  if (slot.key != nullptr)
    return slot.number;
  slot.key = vekNewStr(key);
  slot.number = ++itemCount;
  slot.hash = hash;
  return itemCount;
}

int32_t VEKAItemHash::findItemNumber(const char* key) const {
  const Slot& slot = slots[probe(key, hashKey(key))];
  return slot.key != nullptr ? slot.number : -1;
}

void VEKAItemHash::grow() {
  const int32_t newCount = slotCount * 2;
  Slot* grown = new Slot[newCount]();
  std::unique_ptr<Slot[]> old(slots);
  slots = grown;
  const int32_t oldCount = slotCount;
  slotCount = newCount;
  // Old slot order, each key at the first empty slot from its new home; the strings move over.
  for (int32_t i = 0; i < oldCount; ++i)
    if (old[i].key != nullptr)
      slots[probe(old[i].key, old[i].hash)] = old[i];
}

char** VEKAItemHash::newNameTable() const {
  const long n = static_cast<long>(itemCount) + 1;
  VEKAStringArrayOwner owner;
  char** table = new char*[n]();
  owner.set(table, n);
  for (int32_t i = 0; i < slotCount; ++i)
    if (slots[i].key != nullptr && slots[i].number >= 0 && slots[i].number < n)
      table[slots[i].number] = vekNewStr(slots[i].key);
  return owner.release();
}

VEKArray<VEKString>* VEKAItemHash::newValueArray(const VEKArray<long>& map, long n) const {
  auto values = std::make_unique<VEKArray<VEKString>>(VEKString(""), n);
  values->count = static_cast<int32_t>(n < 0 ? 0 : n);
  for (int32_t i = 0; i < slotCount; ++i) {
    if (slots[i].key == nullptr)
      continue;
    const long p = map.get(slots[i].number);
    if (p >= 0)
      values->setAt(p, VEKString(vekAValueTextOfKey(slots[i].key)));
  }
  return values.release();
}

int32_t VEKAItemHash::memorySize() const {
  long size = 40 + 8L * slotCount;
  for (int32_t i = 0; i < slotCount; ++i)
    if (slots[i].key != nullptr)
      size += static_cast<long>(std::strlen(slots[i].key)) + 1;
  return static_cast<int32_t>(size);
}

const char* vekAValueTextOfKey(const char* key) {
  const char* at = std::strchr(key, '@');
  return at != nullptr ? at + 1 : "";
}
