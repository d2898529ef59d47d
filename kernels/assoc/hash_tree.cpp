// The candidate hash tree: insertion with leaf splits, the finds, removal with collapsing, the
// counting walk, snapshots and the iterator over them.
#include "kernels/assoc/hash_tree.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "common/message.h"

namespace {

constexpr long kTreeBytes = 32;
constexpr long kNodeBytes = 44;
constexpr long kSlotBytes = 4;
constexpr long kMinInteriorWidth = 64;

// End-here lists hold one itemset without an array and otherwise an even number of slots, on the heap.
long endHereBytes(long count) {
  return count < 2 ? 0 : VEKAHashTree::heapBytes(sizeof(void*) * static_cast<size_t>(VEKAEndHereList::slotsFor(count)));
}

// Pieces larger than this come from the heap, one allocation each.
constexpr size_t kPooledPieceBytes = size_t{1} << 16;
constexpr size_t pieceSize(size_t bytes) { return (bytes + 7) & ~size_t{7}; }
size_t leafSlotBytes(long slots) { return static_cast<size_t>(slots) * (sizeof(VEKAItemset*) + sizeof(uint64_t)); }
size_t childArrayBytes(long width) { return static_cast<size_t>(width) * sizeof(VEKAHashTreeNode*); }

// The bits (item mod 64) of the items.
uint64_t signatureOf(const long* items, long n) {
  uint64_t bits = 0;
  for (long i = 0; i < n; ++i)
    bits |= uint64_t{1} << (static_cast<unsigned long>(items[i]) & 63u);
  return bits;
}
uint64_t signatureOf(const VEKAItemset& s) { return signatureOf(s.itemData(), s.length()); }

// Whether the n items of a and b agree, last first: itemsets met on one path of the tree share
// their leading items' hashes, so they mostly differ at the end.
bool sameItems(const long* a, const long* b, long n) {
  for (long i = n - 1; i >= 0; --i)
    if (a[i] != b[i])
      return false;
  return true;
}

// Deletes the itemsets taken out of a splitting leaf that are not yet back in the tree.
struct PendingEntries {
  std::vector<VEKAItemset*> items;
  ~PendingEntries() {
    for (VEKAItemset* s : items)
      delete s;
  }
};

} // namespace

static_assert(sizeof(VEKAHashTreeNode) <= VEKAHashTree::kCountedNodeBytes,
              "the footprint must not fall short of the nodes");

// ---- end-here lists -----------------------------------------------------------------------------

void VEKAEndHereList::append(VEKAItemset* itemset, long& memory) {
  if (count == 0) {
    single = itemset;
  } else if (count == 1 || count % 2 == 0) {
    VEKAItemset** grown = new VEKAItemset*[count + 2];
    if (count == 1)
      grown[0] = single;
    else
      std::memcpy(grown, array, sizeof(VEKAItemset*) * count);
    grown[count] = itemset;
    if (count > 1)
      delete[] array;
    array = grown;
    memory += kSlotBytes * (slotsFor(count + 1) - slotsFor(count));
  } else {
    array[count] = itemset;
  }
  ++count;
}

void VEKAEndHereList::removeAt(long i, long& memory) {
  if (count == 1) {
    single = nullptr;
    count = 0;
    return;
  }
  std::memmove(array + i, array + i + 1, sizeof(VEKAItemset*) * (count - i - 1));
  const long freed = kSlotBytes * (slotsFor(count) - slotsFor(count - 1));
  --count;
  if (count == 1) {
    VEKAItemset* remaining = array[0];
    delete[] array;
    single = remaining;
  } else if (count % 2 == 0) {
    VEKAItemset** shrunk = new VEKAItemset*[count];
    std::memcpy(shrunk, array, sizeof(VEKAItemset*) * count);
    delete[] array;
    array = shrunk;
  }
  memory -= freed;
}

void VEKAEndHereList::clear(long& memory) {
  if (count >= 2) {
    delete[] array;
    memory -= kSlotBytes * slotsFor(count);
  }
  single = nullptr;
  count = 0;
}

// ---- storage ------------------------------------------------------------------------------------

// The footprint counts every piece at its counted size, in a figure of the blocks that pieces of
// those sizes would have filled and lists of counted pieces kept for reuse: the node blocks are
// counted as nodes of kCountedNodeBytes made them (see footprint).
void VEKAHashTree::countTaken(size_t counted) {
  if (counted > kPooledPieceBytes) {
    footprint += heapBytes(counted);
    return;
  }
  const size_t size = counted / 8;
  if (size < countedFree.size() && countedFree[size] > 0) {
    --countedFree[size];
    return;
  }
  const long before = figure.bytesHeld();
  figure.allocate(counted);
  footprint += figure.bytesHeld() - before;
}

void VEKAHashTree::countGiven(size_t counted) {
  if (counted > kPooledPieceBytes) {
    footprint -= heapBytes(counted);
    return;
  }
  const size_t size = counted / 8;
  if (size >= countedFree.size())
    countedFree.resize(size + 1, 0);
  ++countedFree[size];
}

void* VEKAHashTree::take(size_t bytes, size_t counted) {
  bytes = pieceSize(bytes);
  void* piece = nullptr;
  const size_t size = bytes / 8;
  if (bytes > kPooledPieceBytes) {
    piece = ::operator new(bytes);
  } else if (size < freePieces.size() && freePieces[size] != nullptr) {
    piece = freePieces[size];
    freePieces[size] = *static_cast<void**>(piece);
  } else {
    piece = storage.allocateBytes(bytes);
  }
  countTaken(pieceSize(counted));
  return piece;
}

void VEKAHashTree::give(void* piece, size_t bytes, size_t counted) {
  bytes = pieceSize(bytes);
  if (dropping) {
    // The blocks go next with every pooled piece in them: only a piece of the heap's is freed.
    if (bytes > kPooledPieceBytes)
      ::operator delete(piece);
    return;
  }
  countGiven(pieceSize(counted));
  if (bytes > kPooledPieceBytes) {
    ::operator delete(piece);
    return;
  }
  const size_t size = bytes / 8;
  if (size >= freePieces.size())
    freePieces.resize(size + 1, nullptr);
  *static_cast<void**>(piece) = freePieces[size];
  freePieces[size] = piece;
}

void VEKAHashTree::dropStorage() {
  footprint -= figure.bytesHeld();
  figure.release();
  countedFree.clear();
  storage.release();
  freePieces.clear();
}

// A leaf's entry slots and their signatures share one piece. Nothing reads a slot beyond the
// leaf's count, and each is written as its entry arrives: the piece is not cleared first.
void VEKAHashTree::allocateLeafSlots(VEKAHashTreeNode* node, long slots) {
  const size_t bytes = leafSlotBytes(slots);
  unsigned char* block = static_cast<unsigned char*>(take(bytes));
  node->entries = reinterpret_cast<VEKAItemset**>(block);
}

void VEKAHashTree::freeLeafSlots(VEKAHashTreeNode* node) {
  give(node->entries, leafSlotBytes(node->width));
  node->entries = nullptr;
}

// ---- construction and destruction ---------------------------------------------------------------

VEKAHashTree::VEKAHashTree(long leafSize, long fanoutHint) : leafCapacity(leafSize < 1 ? 1 : leafSize) {
  fanoutValue = 1;
  while (fanoutValue < fanoutHint)
    fanoutValue *= 2;
  memory = kTreeBytes + kSlotBytes * auxiliaryCapacity;
  root = newLeaf();
}

VEKAHashTree::~VEKAHashTree() { dropAll(root); }

void VEKAHashTree::reset() {
  VEKAHashTreeNode* old = root;
  root = nullptr;
  dropAll(old);
  restart();
}

void VEKAHashTree::dropAll(VEKAHashTreeNode* from) {
  dropping = true;
  freeNode(from, true);
  dropping = false;
  dropStorage();
}

// What a drained node holds outside the tree's blocks goes at once: its end-here array and pieces
// too large for the blocks. Its pooled pieces and the node itself go with the blocks.
void VEKAHashTree::releasePieces(VEKAHashTreeNode* node) {
  node->endHere.clear(memory);
  if (node->leaf) {
    if (node->entries != nullptr && pieceSize(leafSlotBytes(node->width)) > kPooledPieceBytes)
      freeLeafSlots(node);
  } else if (pieceSize(childArrayBytes(node->width)) > kPooledPieceBytes) {
    give(node->children, childArrayBytes(node->width));
    node->children = nullptr;
  }
  node->count = 0;
}

// Every node's heap pieces are gone: the blocks take the rest.
void VEKAHashTree::restart() {
  root = nullptr;
  dropStorage();
  memory = kTreeBytes + kSlotBytes * auxiliaryCapacity;
  footprint = 0;
  root = newLeaf();
}

VEKAHashTreeNode* VEKAHashTree::newLeaf() {
  VEKAHashTreeNode* node = ::new (take(sizeof(VEKAHashTreeNode), kCountedNodeBytes)) VEKAHashTreeNode;
  node->width = leafCapacity;
  memory += kNodeBytes;
  return node;
}

void VEKAHashTree::freeNode(VEKAHashTreeNode* node, bool deleteItemsets) {
  if (node == nullptr)
    return;
  if (node->leaf) {
    if (node->entries != nullptr) {
      if (deleteItemsets && node->owns == 1)
        for (long i = 0; i < node->count; ++i) {
          if (node->entries[i] != nullptr)
            memory -= node->entries[i]->memorySize();
          delete node->entries[i];
        }
      freeLeafSlots(node);
      memory -= kSlotBytes * node->width;
    }
  } else {
    for (long i = 0; i < node->width; ++i)
      freeNode(node->children[i], deleteItemsets);
    give(node->children, childArrayBytes(node->width));
    memory -= kSlotBytes * node->width;
  }
  VEKAEndHereList& list = node->endHere;
  if (deleteItemsets && list.owns == 1)
    for (long i = 0; i < list.count; ++i) {
      memory -= list.at(i)->memorySize();
      delete list.at(i);
    }
  footprint -= endHereBytes(list.count);
  list.clear(memory);
  memory -= kNodeBytes;
  node->~VEKAHashTreeNode();
  give(node, sizeof(VEKAHashTreeNode), kCountedNodeBytes);
}

// ---- insertion ----------------------------------------------------------------------------------

VEKAHashTreeNode* VEKAHashTree::childFor(VEKAHashTreeNode* node, long item) {
  VEKAHashTreeNode*& slot = node->children[item & (node->width - 1)];
  if (slot == nullptr)
    slot = newLeaf();
  return slot;
}

void VEKAHashTree::insert(VEKAItemset* itemset) { insertAt(root, itemset, 0); }

void VEKAHashTree::insertAt(VEKAHashTreeNode* node, VEKAItemset* itemset, long depth) {
  const long length = itemset->length();
  for (;;) {
    if (depth == length) {
      footprint += endHereBytes(node->endHere.count + 1) - endHereBytes(node->endHere.count);
      node->endHere.append(itemset, memory);
      memory += itemset->memorySize();
      return;
    }
    if (node->leaf && node->count < leafCapacity) {
      if (node->entries == nullptr) {
        allocateLeafSlots(node, leafCapacity);
        memory += kSlotBytes * leafCapacity;
      }
      node->signatures()[node->count] = signatureOf(*itemset);
      node->entries[node->count++] = itemset;
      memory += itemset->memorySize();
      return;
    }
    if (node->leaf)
      split(node, depth);
    ++node->count;
    node = childFor(node, itemset->item(depth));
    ++depth;
  }
}

// The leaf becomes an interior node of width max(64, F / 4^depth) and its entries move one level
// down; its count (the itemsets now below it) stays the leaf size. The entries are at most a leaf
// size, so no child they reach can overflow: each goes straight to its child's end-here list or
// entries, with the signature it had, and its memory size, which leaves and comes back to the
// figure, is never asked for. Storage is taken and given in the order one insertion after the
// other would (the free pieces it reuses decide the footprint).
void VEKAHashTree::split(VEKAHashTreeNode* node, long depth) {
  const long moving = node->count;
  PendingEntries pending;
  pending.items.assign(node->entries, node->entries + moving);
  std::vector<uint64_t> signatures(node->signatures(), node->signatures() + moving);
  freeLeafSlots(node);
  memory -= kSlotBytes * node->width;
  // Should storage run out half-way, the entries not yet placed are deleted and leave the figure.
  struct Unplaced {
    PendingEntries& pending;
    long& memory;
    ~Unplaced() {
      for (VEKAItemset* s : pending.items)
        if (s != nullptr)
          memory -= s->memorySize();
    }
  } unplaced{pending, memory};

  const long shift = 2 * depth;
  const long quarter = shift < 62 ? fanoutValue >> shift : 0;
  const long width = quarter > kMinInteriorWidth ? quarter : kMinInteriorWidth;
  node->children = static_cast<VEKAHashTreeNode**>(take(childArrayBytes(width)));
  std::memset(static_cast<void*>(node->children), 0, childArrayBytes(width));
  node->leaf = 0;
  node->width = width;
  memory += kSlotBytes * width;

  for (long i = 0; i < moving; ++i) {
    VEKAItemset* s = pending.items[static_cast<size_t>(i)];
    VEKAHashTreeNode* child = childFor(node, s->item(depth));
    if (depth + 1 == s->length()) {
      footprint += endHereBytes(child->endHere.count + 1) - endHereBytes(child->endHere.count);
      child->endHere.append(s, memory);
    } else {
      if (child->entries == nullptr) {
        allocateLeafSlots(child, leafCapacity);
        memory += kSlotBytes * leafCapacity;
      }
      child->signatures()[child->count] = signatures[static_cast<size_t>(i)];
      child->entries[child->count++] = s;
    }
    pending.items[static_cast<size_t>(i)] = nullptr; // stored: no longer pending
  }
}

// ---- finding ------------------------------------------------------------------------------------

// A leaf's entries are compared only where their signature equals the probe's: equal itemsets
// have equal bits, and the signatures lie side by side while every entry compared is an object and an
// item array elsewhere on the heap. A level's leaves hold dozens of itemsets, and the subset checks
// of candidate generation and the antecedent lookups of rules find one of them or none.
template <class ItemAt, class Matches>
VEKAItemset* VEKAHashTree::findPath(long length, ItemAt itemAt, uint64_t signature, Matches matches) const {
  const VEKAHashTreeNode* node = root;
  long depth = 0;
  while (depth < length && !node->leaf) {
    node = node->children[itemAt(depth) & (node->width - 1)];
    if (node == nullptr)
      return nullptr;
    ++depth;
  }
  if (depth == length) {
    for (long i = 0; i < node->endHere.count; ++i)
      if (matches(*node->endHere.at(i)))
        return node->endHere.at(i);
  } else if (node->entries != nullptr) {
    const uint64_t* signatures = node->signatures();
    for (long i = 0; i < node->count; ++i)
      if (signatures[i] == signature && matches(*node->entries[i]))
        return node->entries[i];
  }
  return nullptr;
}

VEKAItemset* VEKAHashTree::find(const VEKAItemset& probe) const {
  const long n = probe.length();
  const long* want = probe.itemData();
  return findPath(
      n, [&](long d) { return want[d]; }, signatureOf(want, n),
      [&](const VEKAItemset& stored) { return stored.length() == n && sameItems(stored.itemData(), want, n); });
}

VEKAItemset* VEKAHashTree::findWithFirst(long item, const VEKAItemset& probe) const {
  return findPath(
      probe.length() + 1, [&](long d) { return d == 0 ? item : probe.item(d - 1); },
      signatureOf(probe) | signatureOf(&item, 1),
      [&](const VEKAItemset& stored) { return stored.equalsPrepended(item, probe); });
}

VEKAItemset* VEKAHashTree::findWithLast(const VEKAItemset& probe, long item) const {
  const long n = probe.length();
  return findPath(
      n + 1, [&](long d) { return d == n ? item : probe.item(d); }, signatureOf(probe) | signatureOf(&item, 1),
      [&](const VEKAItemset& stored) { return stored.equalsAppended(probe, item); });
}

VEKAItemset* VEKAHashTree::findWithout(const long* items, long n, long skip) const {
  const long length = n - 1;
  return findPath(
      length, [&](long d) { return items[d < skip ? d : d + 1]; },
      signatureOf(items, skip) | signatureOf(items + skip + 1, n - skip - 1),
      [&](const VEKAItemset& stored) {
        if (stored.length() != length)
          return false;
        const long* have = stored.itemData();
        return sameItems(have + skip, items + skip + 1, length - skip) && sameItems(have, items, skip);
      });
}

VEKAItemset* VEKAHashTree::findSingle(long item) const {
  if (root->leaf) {
    for (long i = 0; root->entries != nullptr && i < root->count; ++i)
      if (root->entries[i]->length() == 1 && root->entries[i]->item(0) == item)
        return root->entries[i];
    return nullptr;
  }
  const VEKAHashTreeNode* child = root->children[item & (root->width - 1)];
  if (child == nullptr)
    return nullptr;
  for (long i = 0; i < child->endHere.count; ++i)
    if (child->endHere.at(i)->length() >= 1 && child->endHere.at(i)->item(0) == item)
      return child->endHere.at(i);
  return nullptr;
}

// ---- removal ------------------------------------------------------------------------------------

// The path is found before anything changes, so that an itemset that is not stored leaves every
// count as it was.
void VEKAHashTree::remove(short& status, const VEKAItemset* itemset) {
  status = 0;
  const long length = itemset != nullptr ? itemset->length() : 0;
  std::vector<VEKAHashTreeNode*>& path = removalPath; // reused: removals come by the thousand
  path.clear();
  VEKAHashTreeNode* node = itemset != nullptr ? root : nullptr;
  long depth = 0;
  while (node != nullptr && depth < length && !node->leaf) {
    path.push_back(node);
    node = node->children[itemset->item(depth) & (node->width - 1)];
    ++depth;
  }
  long position = -1;
  if (node != nullptr && depth < length) {
    for (long i = 0; node->entries != nullptr && i < node->count && position < 0; ++i)
      if (node->entries[i]->equals(*itemset))
        position = i;
  } else if (node != nullptr) {
    for (long i = 0; i < node->endHere.count && position < 0; ++i)
      if (node->endHere.at(i)->equals(*itemset))
        position = i;
  }
  if (position < 0) {
    if (VEKMsg::instanceExists())
      VEKMsg::exception(-2, VEK_COMP_KERNEL, 8093);
    status = -2;
    return;
  }

  for (VEKAHashTreeNode* n : path)
    --n->count;
  if (depth < length) {
    memory -= node->entries[position]->memorySize();
    std::memmove(node->entries + position, node->entries + position + 1,
                 sizeof(VEKAItemset*) * (node->count - position - 1));
    std::memmove(node->signatures() + position, node->signatures() + position + 1,
                 sizeof(uint64_t) * (node->count - position - 1));
    node->entries[--node->count] = nullptr;
  } else {
    memory -= node->endHere.at(position)->memorySize();
    footprint -= endHereBytes(node->endHere.count) - endHereBytes(node->endHere.count - 1);
    node->endHere.removeAt(position, memory);
  }

  if (path.empty() || !node->leaf || node->count != 0 || node->endHere.count != 0)
    return;
  VEKAHashTreeNode* parent = path.back();
  parent->children[itemset->item(depth - 1) & (parent->width - 1)] = nullptr;
  freeNode(node, false);
  if (parent->count < leafCapacity)
    collapse(parent);
}

// The node's children (collapsed first when interior) give their end-here itemsets and then their
// entries, in slot order, to one entry array of leaf size; the node becomes a leaf with the same
// count and its own end-here list.
void VEKAHashTree::collapse(VEKAHashTreeNode* node) {
  std::unique_ptr<VEKAItemset*[]> entries(new VEKAItemset*[leafCapacity]());
  long moved = 0;
  for (long c = 0; c < node->width; ++c) {
    VEKAHashTreeNode* child = node->children[c];
    if (child == nullptr)
      continue;
    if (!child->leaf)
      collapse(child);
    for (long i = 0; i < child->endHere.count && moved < leafCapacity; ++i)
      entries[moved++] = child->endHere.at(i);
    for (long i = 0; child->entries != nullptr && i < child->count && moved < leafCapacity; ++i)
      entries[moved++] = child->entries[i];
  }
  memory += kSlotBytes * leafCapacity;
  // The itemsets now belong to the new entry array; only the children's own storage goes.
  for (long c = 0; c < node->width; ++c)
    freeNode(node->children[c], false);
  give(node->children, childArrayBytes(node->width));
  node->children = nullptr;
  memory -= kSlotBytes * node->width;
  node->leaf = 1;
  node->width = leafCapacity;
  node->count = moved;
  allocateLeafSlots(node, leafCapacity);
  for (long i = 0; i < moved; ++i) {
    node->entries[i] = entries[i];
    node->signatures()[i] = signatureOf(*entries[i]);
  }
}

// ---- counting -----------------------------------------------------------------------------------

void VEKAHashTree::countContained(const VEKATransaction& transaction, unsigned char perCustomer) {
  if (++visit == 0) {
    clearMarks(root);
    ++visit;
  }
  walkTransaction = &transaction;
  walkItems = transaction.itemData();
  walkLength = transaction.length();
  walkPerCustomer = perCustomer;
  walkSignature = signatureOf(walkItems, walkLength);
  walk(root, 0);
  walkTransaction = nullptr;
}

void VEKAHashTree::clearMarks(VEKAHashTreeNode* node) {
  node->visitMark = 0;
  if (!node->leaf)
    for (long i = 0; i < node->width; ++i)
      if (node->children[i] != nullptr)
        clearMarks(node->children[i]);
}

inline void VEKAHashTree::countOne(VEKAItemset* candidate) {
  if (!walkTransaction->contains(*candidate)) // final: no virtual call in the hot loop
    return;
  if (walkPerCustomer) {
    if (candidate->lastCountedId == walkTransaction->lastCountedId)
      return;
    candidate->lastCountedId = walkTransaction->lastCountedId;
  }
  ++candidate->supportCount;
}

// Positions are tried in ascending order, so the first arrival at a node comes with the smallest
// possible next position; later arrivals could only find a subset of what the first one found.
void VEKAHashTree::walk(VEKAHashTreeNode* node, long position) {
  node->visitMark = visit;
  const long ends = node->endHere.count;
  examined += ends;
  for (long i = 0; i < ends; ++i)
    countOne(node->endHere.at(i));
  if (node->leaf) {
    examined += node->count;
    const uint64_t outside = ~walkSignature;
    for (long i = 0; i < node->count; ++i)
      if ((node->signatures()[i] & outside) == 0)
        countOne(node->entries[i]);
    return;
  }
  const long mask = node->width - 1;
  VEKAHashTreeNode** children = node->children;
  for (long q = position; q < walkLength; ++q) {
    VEKAHashTreeNode* child = children[walkItems[q] & mask];
    if (child != nullptr && child->visitMark != visit)
      walk(child, q + 1);
  }
}

// ---- ownership and snapshots --------------------------------------------------------------------

void VEKAHashTree::disown() { disownNode(root); }

void VEKAHashTree::disownNode(VEKAHashTreeNode* node) {
  node->owns = 0;
  node->endHere.owns = 0;
  if (!node->leaf)
    for (long i = 0; i < node->width; ++i)
      if (node->children[i] != nullptr)
        disownNode(node->children[i]);
}

namespace {

// Appends the itemsets stored at and below node to list in the order of forEachStored, calling
// visit on each node on the way (handing a list over disowns the nodes in the same walk).
template <class Node, class Visit>
void appendStored(VEKAItemsetList& list, Node* node, const Visit& visit) {
  visit(node);
  for (long i = 0; i < node->endHere.count; ++i)
    list.append(node->endHere.at(i));
  if (node->leaf) {
    for (long i = 0; node->entries != nullptr && i < node->count; ++i)
      list.append(node->entries[i]);
    return;
  }
  for (long i = 0; i < node->width; ++i)
    if (node->children[i] != nullptr)
      appendStored(list, static_cast<Node*>(node->children[i]), visit);
}

} // namespace

VEKAItemsetList* VEKAHashTree::toList() const {
  auto list = std::make_unique<VEKAItemsetList>(root->count);
  list->ownsItemsets = 0; // the tree still owns them should the list be dropped half-way
  appendStored(*list, root, [](const VEKAHashTreeNode*) {});
  list->ownsItemsets = 1;
  return list.release();
}

VEKAItemsetList* VEKAHashTree::handOverList() {
  // Made to size, the list takes every itemset without growing: nothing can fail half-way, when
  // some nodes would already have let go of their itemsets.
  auto list = std::make_unique<VEKAItemsetList>(root->count + root->endHere.count);
  list->ownsItemsets = 0;
  appendStored(*list, root, [](VEKAHashTreeNode* node) {
    node->owns = 0;
    node->endHere.owns = 0;
  });
  list->ownsItemsets = 1;
  return list.release();
}

VEKAHashTreeIterator::VEKAHashTreeIterator(const VEKAHashTree& tree) : snapshot(tree.toList()) {
  snapshot->ownsItemsets = 0;
}

VEKAItemset* VEKAHashTreeIterator::next() {
  if (position >= snapshot->entryCount() - snapshot->holeCount)
    return nullptr;
  return snapshot->at(position++);
}
