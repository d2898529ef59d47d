// Itemsets, transactions and frequent itemsets: construction, containment, sorting, comparison.
#include "kernels/assoc/itemset.h"

#include <cstring>
#include <memory>
#include <new>

#include "kernels/assoc/candidate_arena.h"
#include "kernels/assoc/quick_sort.h"

namespace {

long compareItems(long a, long b) { return a < b ? -1 : (a > b ? 1 : 0); }

// The ordered merge test over two ascending lists.
bool mergeContains(const long* have, long haveCount, const long* want, long wantCount) {
  long p = 0;
  for (long k = 0; k < wantCount; ++k) {
    while (p < haveCount && have[p] != want[k])
      ++p;
    if (p == haveCount)
      return false;
    ++p;
  }
  return true;
}

} // namespace

VEKArray<long>* VEKAItemset::newItemArray(long capacity) { return new VEKArray<long>(0, capacity); }

VEKAItemset::VEKAItemset(long capacity, long support) {
  items = newItemArray(capacity);
  supportCount = support;
}

VEKAItemset::VEKAItemset(long count, const long* itemValues, long support) {
  items = newItemArray(count);
  for (long i = 0; i < count; ++i)
    items->items[i] = itemValues[i];
  items->count = static_cast<int32_t>(count < 0 ? 0 : count);
  supportCount = support;
}

VEKAItemset::VEKAItemset(const VEKAItemset& other) : VEKDAssocItemset() {
  items = new VEKArray<long>(*other.items);
  supportCount = other.supportCount;
  lastCountedId = other.lastCountedId;
}

VEKAItemset::VEKAItemset(const VEKAItemset& prefix, long item) {
  const long n = prefix.length();
  items = newItemArray(n + 1);
  std::memcpy(items->items, prefix.itemData(), sizeof(long) * n);
  items->items[n] = item;
  items->count = static_cast<int32_t>(n + 1);
}

VEKAItemset::VEKAItemset(VEKAItemset& from, VEKATakeItems) {
  const long n = from.length();
  // A copy would have room for max(n, 2) items: only items in that room move, so memory sizes stay.
  if (from.ownsItemArray() && from.items->capacity == (n < 2 ? 2 : n) && from.items->defaultValue == 0) {
    items = from.items;
    from.items = nullptr;
  } else {
    items = newItemArray(n);
    std::memcpy(items->items, from.itemData(), sizeof(long) * n);
    items->count = static_cast<int32_t>(n);
  }
  supportCount = from.supportCount;
}

void VEKAItemset::renumber(const VEKArray<long>& oldToNew) {
  const long n = length();
  if (!rewritesItemsInPlace()) {
    auto renumbered = std::make_unique<VEKArray<long>>(-1, n);
    for (long k = 0; k < n; ++k)
      renumbered->setAt(k, oldToNew.get(items->items[k]));
    setItems(renumbered.release());
    return;
  }
  // Hundreds of thousands of itemsets are renumbered at the end of a run: no array is made for each.
  for (long k = 0; k < n; ++k)
    items->items[k] = oldToNew.get(items->items[k]);
  items->defaultValue = -1;
  for (long k = n; k < items->capacity; ++k)
    items->items[k] = -1;
}

void VEKAItemset::reserve(long n) {
  if (n <= length())
    return;
  VEKArray<long>* grown = newItemArray(n);
  std::memcpy(grown->items, items->items, sizeof(long) * length());
  grown->count = items->count;
  if (ownsItemArray())
    delete items; // an array kept elsewhere stays its keeper's
  items = grown;
}

bool VEKAItemset::equals(const VEKAItemset& other) const {
  const long n = length();
  return n == other.length() && std::memcmp(itemData(), other.itemData(), sizeof(long) * n) == 0;
}

bool VEKAItemset::contains(const VEKAItemset& candidate) const {
  return mergeContains(itemData(), length(), candidate.itemData(), candidate.length());
}

void VEKAItemset::sortItems() {
  sortRange(0, length() - 1);
  removeDuplicates();
}

long VEKAItemset::memorySize() const { return 32 + 4L * items->capacity; }

void VEKAItemset::sortRange(long lo, long hi) {
  if (lo >= 0 && hi < length())
    vekA::quickSortRange(items->items, lo, hi, compareItems);
}

void VEKAItemset::insertionSortRange(long lo, long hi) {
  if (lo >= 0 && hi < length())
    vekA::insertionSortRange(items->items, lo, hi, compareItems);
}

void VEKAItemset::swapItems(long i, long j) {
  long t = items->items[i];
  items->items[i] = items->items[j];
  items->items[j] = t;
}

void VEKAItemset::removeDuplicates() {
  const long n = length();
  if (n < 2)
    return;
  long* a = items->items;
  long first = 1;
  while (first < n && a[first] != a[first - 1])
    ++first;
  if (first == n)
    return;
  long w = first; // a[first] repeats a[first - 1], the last retained item
  for (long r = first + 1; r < n; ++r)
    if (a[r] != a[w - 1])
      a[w++] = a[r];
  for (long r = w; r < n; ++r)
    a[r] = items->defaultValue; // slots beyond the count hold the default
  items->count = static_cast<int32_t>(w);
}

bool VEKAItemset::equalsPrepended(long item, const VEKAItemset& other) const {
  const long n = other.length();
  return length() == n + 1 && itemData()[0] == item &&
         std::memcmp(itemData() + 1, other.itemData(), sizeof(long) * n) == 0;
}

bool VEKAItemset::equalsAppended(const VEKAItemset& other, long item) const {
  const long n = other.length();
  return length() == n + 1 && itemData()[n] == item &&
         std::memcmp(itemData(), other.itemData(), sizeof(long) * n) == 0;
}

bool VEKAItemset::anyItemInMask(const VEKAItemBitmap& mask) const {
  for (long i = 0; i < length(); ++i)
    if (mask.test(itemData()[i]))
      return true;
  return false;
}

// ---- transactions -------------------------------------------------------------------------------

VEKATransaction::VEKATransaction(long capacity) : VEKAItemset(capacity, 0) {}

VEKATransaction::~VEKATransaction() { delete[] marks; }

long VEKATransaction::memorySize() const { return VEKAItemset::memorySize() + marksLength + 16; }

void VEKATransaction::reserveMarks(long n) {
  if (n <= marksLength)
    return;
  unsigned char* grown = new unsigned char[n];
  if (marksLength > 0)
    std::memcpy(grown, marks, marksLength);
  std::memset(grown + marksLength, 0, n - marksLength);
  delete[] marks;
  marks = grown;
  marksLength = n;
}

void VEKATransaction::setMarks() {
  const long* a = itemData();
  const long n = length();
  for (long i = 0; i < n; ++i)
    if (a[i] < 0 || a[i] >= marksLength)
      return; // an item the buffer was not sized for: the merge test answers instead
  for (long i = 0; i < n; ++i)
    marks[a[i]] = 1;
  marksValid = 1;
}

void VEKATransaction::clearMarks() {
  const long* a = itemData();
  for (long i = 0; i < length(); ++i)
    if (a[i] >= 0 && a[i] < marksLength)
      marks[a[i]] = 0;
  marksValid = 0;
}

// ---- frequent itemsets --------------------------------------------------------------------------

VEKALargeItemset::VEKALargeItemset(const VEKAItemset& itemset, double supportDifference, double supportRatio,
                                   double supportLowerBound, double supportUpperBound)
    : VEKAItemset(itemset), supportDifference(supportDifference), supportRatio(supportRatio),
      supportLowerBound(supportLowerBound), supportUpperBound(supportUpperBound) {}

VEKALargeItemset::VEKALargeItemset(long count, const long* itemValues, long support)
    : VEKAItemset(count, itemValues, support) {}

VEKALargeItemset::VEKALargeItemset(VEKAItemset& from, VEKATakeItems take) : VEKAItemset(from, take) {}

VEKALargeItemset::VEKALargeItemset(VEKArray<long>* array, long support)
    : VEKAItemset(array, VEKATakeItems()), packedItems(true) {
  supportCount = support;
}

namespace {

// The store of an itemset made in one: the word before the itemset in its piece.
VEKAItemsetStore*& storeOf(void* object) { return static_cast<VEKAItemsetStore**>(object)[-1]; }

// The store whose itemset is being deleted, from the itemset's destructor to the operator delete
// that follows it in the same delete expression (null otherwise). Itemsets made by new or packed on
// the heap carry nothing before them: their memory is what it always was.
thread_local VEKAItemsetStore* releasing = nullptr;

} // namespace

void* VEKALargeItemset::operator new(size_t bytes) { return ::operator new(bytes); }

void VEKALargeItemset::operator delete(void* object) noexcept {
  VEKAItemsetStore* store = releasing;
  releasing = nullptr;
  if (store != nullptr)
    store->release();
  else
    ::operator delete(object);
}

size_t VEKALargeItemset::packedStoreBytes(long count) {
  const size_t room = static_cast<size_t>(count < 2 ? 2 : count);
  return VEKACandidateArena::pieceBytes(sizeof(void*) + sizeof(VEKALargeItemset) + sizeof(VEKArray<long>) +
                                        sizeof(long) * room);
}

VEKALargeItemset* VEKALargeItemset::packed(long count, const long* itemValues, long support, VEKAItemsetStore* store) {
  static_assert(sizeof(VEKALargeItemset) % alignof(VEKArray<long>) == 0 && sizeof(VEKArray<long>) % alignof(long) == 0 &&
                    alignof(VEKALargeItemset) <= sizeof(void*),
                "the pieces of a packed itemset follow one another aligned");
  const long n = count < 0 ? 0 : count;
  const long room = n < 2 ? 2 : n;
  const size_t bytes = sizeof(VEKALargeItemset) + sizeof(VEKArray<long>) + sizeof(long) * static_cast<size_t>(room);
  unsigned char* object;
  if (store != nullptr) {
    object = static_cast<unsigned char*>(store->allocate(sizeof(void*) + bytes)) + sizeof(void*);
    storeOf(object) = store;
  } else {
    object = static_cast<unsigned char*>(::operator new(bytes));
  }
  long* slots = reinterpret_cast<long*>(object + sizeof(VEKALargeItemset) + sizeof(VEKArray<long>));
  // Neither constructor allocates or throws: nothing else is to be given back on failure.
  auto* array = ::new (object + sizeof(VEKALargeItemset)) VEKArray<long>(0, slots, static_cast<int32_t>(room));
  if (n > 0)
    std::memcpy(slots, itemValues, sizeof(long) * static_cast<size_t>(n));
  array->count = static_cast<int32_t>(n);
  VEKALargeItemset* made = ::new (object) VEKALargeItemset(array, support);
  made->inStore = store != nullptr;
  return made;
}

// A packed item array is part of the itemset's block: the base must not free it (its slots are not a
// heap block of their own either), and the block goes with the itemset. An itemset of a store names
// the store to the operator delete that follows.
VEKALargeItemset::~VEKALargeItemset() {
  if (holdsPackedItems())
    items = nullptr;
  releasing = inStore ? storeOf(this) : nullptr;
}

// ---- free functions -----------------------------------------------------------------------------

namespace {

// The difference of the first items that differ at positions from to n - 1; 0 when none do.
long firstDifference(const long* x, const long* y, long from, long n) {
  for (long i = from; i < n; ++i)
    if (x[i] != y[i])
      return x[i] - y[i];
  return 0;
}

} // namespace

long vekACompareItemsets(const VEKAItemset* a, const VEKAItemset* b) {
  const long n = a->length();
  if (n != b->length())
    return n - b->length();
  return firstDifference(a->itemData(), b->itemData(), 0, n);
}

long vekACompareItemsetsFromSecond(const VEKAItemset* a, const VEKAItemset* b) {
  const long n = a->length();
  if (n != b->length())
    return n - b->length();
  const long rest = firstDifference(a->itemData(), b->itemData(), 1, n);
  return rest != 0 ? rest : firstDifference(a->itemData(), b->itemData(), 0, n > 0 ? 1 : 0);
}

VEKAItemset* vekAItemsetWithout(const VEKAItemset& itemset, long position) {
  const long n = itemset.length();
  auto result = std::make_unique<VEKAItemset>(n - 1, 0);
  for (long i = 0; i < n; ++i)
    if (i != position)
      result->addItem(itemset.item(i));
  result->sortItems();
  return result.release();
}
