// Building the taxonomy graph from child/parent tables, its cycle check, depths and statistics
// report, and the flat ancestor lists built from it.
#include "kernels/assoc/taxonomy.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/component.h"
#include "common/message.h"
#include "common/trace.h"
#include "common/xml_ostream.h"
#include "db/records/taxonomy.h"
#include "kernels/assoc/item_hash.h"
#include "kernels/assoc/kernel_utils.h"
#include "params/assoc_parameters.h"

namespace {

constexpr long kInitialTableSize = 16384;
constexpr long kInitialStackCapacity = 256;

std::string itemKey(long level, const char* value) { return std::to_string(level) + "@" + value; }

// The text of a field on the current record when it is present and not empty, else null. A text
// with a control no XML document may hold is read as the model's document writes it, each such
// control as '?' (in written), as the data's items are.
const char* presentText(const VEKField* field, std::string& written) {
  const char* text = nullptr;
  if (field == nullptr || !field->getValueText(text) || text == nullptr || *text == '\0')
    return nullptr;
  for (const char* c = text; *c != '\0'; ++c)
    if (vekXMLForbiddenControl(*c)) {
      written.assign(text);
      vekXMLReplaceControls(written);
      return written.c_str();
    }
  return text;
}

} // namespace

VEKATaxonomy::~VEKATaxonomy() {
  for (long i = 0; i < tableSize; ++i)
    if (entries[i] != nullptr) {
      delete[] entries[i]->parentArray;
      delete entries[i];
    }
  delete[] entries;
}

void VEKATaxonomy::growTable(long size) {
  auto** grown = new VEKATaxonomyEntry*[size]();
  if (entries != nullptr)
    std::memcpy(grown, entries, tableSize * sizeof(VEKATaxonomyEntry*));
  delete[] entries;
  entries = grown;
  tableSize = size;
}

void VEKATaxonomy::addParent(long parent, long child) {
  if (parent < 0 || child < 0)
    return;
  if (parent >= tableSize || child >= tableSize)
    growTable(2 * std::max(parent, child));
  if (parent == child)
    return;
  for (long item : {child, parent})
    if (entries[item] == nullptr) {
      entries[item] = new VEKATaxonomyEntry;
      highestCreatedEntry = std::max(highestCreatedEntry, item);
    }
  VEKATaxonomyEntry& c = *entries[child];
  const long* known = c.parents();
  for (long i = 0; i < c.parentCount; ++i)
    if (known[i] == parent)
      return;
  if (c.parentCount == 0) {
    c.singleParent = parent;
  } else {
    if (c.capacity == 0) { // the second parent turns the inline one into an array
      c.parentArray = new long[2];
      c.parentArray[0] = c.singleParent;
      c.capacity = 2;
    } else if (c.parentCount == c.capacity) {
      long* larger = new long[2 * c.capacity];
      std::memcpy(larger, c.parentArray, c.capacity * sizeof(long));
      delete[] c.parentArray;
      c.parentArray = larger;
      c.capacity *= 2;
    }
    c.parentArray[c.parentCount] = parent;
  }
  ++c.parentCount;
  ++entries[parent]->childCount;
}

void VEKATaxonomy::build(VEKAItemHash& hash, long itemLevel, short& status,
                         const VEKAssocSeqPatParameters& parameters) {
  build(hash, itemLevel, status, parameters.getTaxonomyPaths());
}

void VEKATaxonomy::build(VEKAItemHash& hash, long itemLevel, short& status,
                         const VEKArray<VEKDTaxonomyPath*>* paths) {
  status = 0;
  growTable(kInitialTableSize);
  categoryOfValue.clear();
  const long pathCount = paths != nullptr ? paths->getCount() : 0;
  // Each path is read once: reading it again adds nothing, and levels that lead back to an
  // earlier level cannot make the walk go round for ever.
  std::vector<unsigned char> read(pathCount, 0);
  std::vector<VEKDTaxonomyPath*> order;
  std::vector<long> current{itemLevel};
  while (!current.empty()) {
    std::vector<long> next;
    for (long level : current)
      for (long j = 0; j < pathCount; ++j) {
        VEKDTaxonomyPath* path = paths->get(j);
        if (path == nullptr || read[j] || path->getLevels().get(0) != level)
          continue;
        const long parentLevel = path->getLevels().get(1);
        if (std::find(next.begin(), next.end(), parentLevel) == next.end())
          next.push_back(parentLevel);
        read[j] = 1;
        order.push_back(path);
      }
    current.swap(next);
  }
  // Every path's parents are known before any row is read: whether a child of the data level
  // that no basket holds is a category may rest on a path read after its own.
  parentNamings.clear();
  const long readCount = static_cast<long>(order.size());
  for (long i = 0; i < readCount; ++i)
    if (!noteParents(status, *order[i], i)) {
      parentNamings = {};
      return;
    }
  bool recursiveRead = false;
  for (long i = 0; i < readCount; ++i) {
    if (!readPath(hash, itemLevel, status, *order[i], i)) {
      parentNamings = {};
      return;
    }
    recursiveRead = recursiveRead || order[i]->isRecursive() == 1;
  }
  parentNamings = {};
  // Links of non-recursive maps cannot close a cycle when the levels rise; when they do anyway,
  // the depth sweep notices it and the same check names the cycle.
  if ((recursiveRead && findCycles()) || !computeDepths()) {
    if (!cycleFound)
      findCycles();
    raiseCycle(hash);
    status = -2;
    return;
  }
  pathStack.clear();
  stackCapacity = 0;
  categoryOfValue = {};
  computeStatistics();
}

namespace {

// Calls row(child, parent) with the present texts of each row of path (null where absent), read as
// the model's document writes them; false (status set) when the path cannot be read to its end.
template <typename Row>
bool forEachRow(short& status, VEKDTaxonomyPath& path, Row&& row) {
  VEKDataSourceInput* source = path.getSource();
  const VEKCategoricalField* child = path.getPathFields().get(0);
  const VEKCategoricalField* parent = path.getPathFields().get(1);
  if (source == nullptr || child == nullptr || parent == nullptr) {
    status = -2;
    return false;
  }
  source->allValuesAreValid(0);
  if (vekInputOpen(source) < 0) {
    status = -2;
    return false;
  }
  std::string childWritten, parentWritten;
  while (vekInputGetNextRecord(source)) {
    const char* childText = presentText(child, childWritten);
    row(childText, presentText(parent, parentWritten));
  }
  if (source->getState() != VEK_END_OF_TABLE) {
    VEKMsg::exception(-2, VEK_COMP_KERNEL, 8075);
    status = -2;
    return false;
  }
  source->close();
  return true;
}

} // namespace

bool VEKATaxonomy::noteParents(short& status, VEKDTaxonomyPath& path, long index) {
  const long parentLevel = path.getLevels().get(1);
  // A row naming a value as its own parent makes it no parent: the row is no link (see readPath),
  // and taking the value to the parent level would part it from the value the data holds, and
  // from the value's real parents with it.
  return forEachRow(status, path, [&](const char* own, const char* value) {
    if (value == nullptr || (own != nullptr && std::strcmp(own, value) == 0))
      return;
    auto& namings = parentNamings[value];
    if (namings.empty() || namings.back().first != index)
      namings.emplace_back(index, parentLevel);
  });
}

bool VEKATaxonomy::readPath(VEKAItemHash& hash, long itemLevel, short& status,
                            VEKDTaxonomyPath& path, long index) {
  const long childLevel = path.getLevels().get(0);
  const long parentLevel = path.getLevels().get(1);
  const bool recursive = path.isRecursive() == 1;
  return forEachRow(status, path, [&](const char* childText, const char* parentText) {
    if (childText == nullptr || parentText == nullptr)
      return;
    // A value named as its own parent is no link: in a recursive map it would be a one-item cycle,
    // in a map whose parents lie a level up a second item of the same name, and rules that read
    // alike.
    if (std::strcmp(childText, parentText) == 0)
      return;
    // In a recursive map a value that stands somewhere in it as a parent is a category of the
    // parent level in every role, so that it has one item number. A child of the data level that
    // another path names as a parent is that category too, though no basket holds it. In a map
    // whose parents lie a level up, its own parents are of the level above and make no child a
    // category: such a child is a value of the data.
    long level = childLevel;
    bool category = false;
    const auto named = parentNamings.find(childText);
    if (named != parentNamings.end()) {
      for (const auto& naming : named->second)
        if (naming.first == index && recursive) {
          level = parentLevel;
          category = true;
          break;
        }
      if (!category && childLevel == itemLevel)
        for (const auto& naming : named->second)
          if (naming.first != index) {
            level = naming.second;
            category = true;
            break;
          }
    }
    // A child at the data level that the data does not hold, and no category, is no item.
    const long childNumber = !category && level == itemLevel
                                 ? hash.findItemNumber(itemKey(level, childText).c_str())
                                 : itemOfValue(hash, itemLevel, level, childText);
    if (childNumber > 0)
      addParent(itemOfValue(hash, itemLevel, parentLevel, parentText), childNumber);
  });
}

long VEKATaxonomy::itemOfValue(VEKAItemHash& hash, long itemLevel, long level, const char* value) {
  // A category whose value the data holds is that item of the data, and a value named at two
  // levels is one category: a basket that holds the value or anything under it counts it once, and
  // the model lists it once. Other categories keep their own level in their keys.
  const long held = hash.findItemNumber(itemKey(itemLevel, value).c_str());
  if (held > 0)
    return held;
  const auto known = categoryOfValue.find(value);
  if (known != categoryOfValue.end())
    return known->second;
  const long number = hash.getItemNumber(itemKey(level, value).c_str());
  categoryOfValue.emplace(value, number);
  return number;
}

bool VEKATaxonomy::findCycles() {
  stackCapacity = kInitialStackCapacity;
  pathStack.clear();
  pathStack.reserve(stackCapacity);
  // An item whose walk ended without a cycle leads to none: later walks need not repeat it.
  std::vector<unsigned char> done(tableSize, 0), onPath(tableSize, 0);
  for (long item = 0; item < tableSize; ++item) {
    if (entries[item] == nullptr || done[item])
      continue;
    pathStack.assign(1, item);
    if (findCycle(done, onPath)) {
      cycleFound = 1;
      return true;
    }
  }
  pathStack.clear();
  return false;
}

bool VEKATaxonomy::findCycle(std::vector<unsigned char>& done, std::vector<unsigned char>& onPath) {
  // Depth first over the parents in parent order, with the position of the next parent of each
  // item on the path kept beside it (no recursion: a long chain must not exhaust the stack).
  std::vector<long> nextParent(1, 0);
  onPath[pathStack[0]] = 1;
  while (!pathStack.empty()) {
    const long x = pathStack.back();
    const VEKATaxonomyEntry* e = entry(x);
    const long i = nextParent.back()++;
    if (e == nullptr || i >= e->parentCount) {
      done[x] = 1;
      onPath[x] = 0;
      pathStack.pop_back();
      nextParent.pop_back();
      continue;
    }
    const long q = e->parents()[i];
    if (q < 0 || q >= tableSize || done[q])
      continue;
    if (static_cast<long>(pathStack.size()) + 1 > stackCapacity)
      stackCapacity *= 2;
    pathStack.push_back(q);
    if (onPath[q])
      return true;
    onPath[q] = 1;
    nextParent.push_back(0);
  }
  return false;
}

void VEKATaxonomy::raiseCycle(const VEKAItemHash& hash) const {
  VEKAStringArrayOwner keys;
  char** names = hash.newNameTable();
  keys.set(names, hash.itemCount + 1);
  std::string text;
  for (size_t k = 0; k < pathStack.size(); ++k) {
    const long item = pathStack[k];
    const char* key = item >= 0 && item <= hash.itemCount ? names[item] : nullptr;
    if (k > 0)
      text += " => ";
    text += "\"";
    text += key != nullptr ? vekAValueTextOfKey(key) : "";
    text += "\"";
  }
  VEKMsg::exception(-2, VEK_COMP_KERNEL, 8109, text.c_str());
}

bool VEKATaxonomy::computeDepths() {
  long unresolved = 0;
  for (long i = 0; i < tableSize; ++i)
    if (entries[i] != nullptr) {
      entries[i]->depth = entries[i]->parentCount == 0 ? 1 : 0;
      unresolved += entries[i]->depth == 0;
    }
  while (unresolved > 0) {
    long resolved = 0;
    for (long i = 0; i < tableSize; ++i) {
      VEKATaxonomyEntry* e = entries[i];
      if (e == nullptr || e->depth != 0)
        continue;
      long deepest = 0;
      for (long k = 0; k < e->parentCount && deepest >= 0; ++k) {
        const long d = entries[e->parents()[k]]->depth;
        deepest = d == 0 ? -1 : std::max(deepest, d);
      }
      if (deepest > 0) {
        e->depth = deepest + 1;
        ++resolved;
      }
    }
    if (resolved == 0)
      return false;
    unresolved -= resolved;
  }
  return true;
}

void VEKATaxonomy::computeStatistics() {
  highestEntry = 0;
  for (long i = tableSize - 1; i > 0; --i)
    if (entries[i] != nullptr) {
      highestEntry = i;
      break;
    }
  leafCount = interiorCount = rootCount = totalChildren = mostChildren = mostParents = maxDepth = 0;
  for (long i = 0; i < tableSize; ++i) {
    const VEKATaxonomyEntry* e = entries[i];
    if (e == nullptr)
      continue;
    if (e->childCount == 0) {
      ++leafCount;
    } else {
      ++interiorCount;
      totalChildren += e->childCount;
      mostChildren = std::max(mostChildren, e->childCount);
    }
    if (e->parentCount == 0)
      ++rootCount;
    else
      mostParents = std::max(mostParents, e->parentCount);
    maxDepth = std::max(maxDepth, e->depth);
  }
  depthHistogram.assign(maxDepth + 1, 0);
  for (long i = 0; i < tableSize; ++i)
    if (entries[i] != nullptr)
      ++depthHistogram[entries[i]->depth];
}

bool VEKATaxonomy::isAncestor(long x, long y) const {
  if (entry(x) == nullptr || entry(y) == nullptr)
    return false;
  std::vector<long> pending{x};
  while (!pending.empty()) {
    const VEKATaxonomyEntry* e = entry(pending.back());
    pending.pop_back();
    if (e == nullptr)
      continue;
    for (long k = e->parentCount - 1; k >= 0; --k) {
      if (e->parents()[k] == y)
        return true;
      pending.push_back(e->parents()[k]);
    }
  }
  return false;
}

void VEKATaxonomy::writeReport() const {
  char line[128];
  auto write = [&line](const char* format, auto... values) {
    std::snprintf(line, sizeof line, format, values...);
    vekAKernelTrace(line, VEKTRC_BASIC);
  };
  vekAKernelTrace("Taxonomy Information:", VEKTRC_BASIC);
  write("Number of leaves = %ld", leafCount);
  write("Number of interior nodes = %ld", interiorCount);
  // Without interior nodes this is 0 / 0, printed as the C library prints that value.
  write("Avg. #children per interior node = %f",
        static_cast<double>(totalChildren) / static_cast<double>(interiorCount));
  write("Max. number of parents = %ld", mostParents);
  write("Max. number of children = %ld", mostChildren);
  write("Maximum depth = %ld", maxDepth);
  vekAKernelTrace("Number at depth : ", VEKTRC_BASIC);
  for (long d = 1; d <= maxDepth; ++d)
    write("Depth: %ld -> elements: %ld )", d, depthHistogram[d]);
}

long VEKATaxonomy::memorySize() const {
  long size = 64;
  if (entries != nullptr) {
    size += 4 * tableSize;
    for (long i = 0; i <= highestCreatedEntry && i < tableSize; ++i)
      if (entries[i] != nullptr)
        size += entries[i]->memorySize();
  }
  return size + 4 * maxDepth + 4 * stackCapacity;
}

void VEKAFlatTaxonomy::clear() {
  for (long i = 0; lists != nullptr && i < count; ++i)
    delete[] lists[i];
  delete[] lists;
  delete[] counts;
  lists = nullptr;
  counts = nullptr;
  count = 0;
}

void VEKAFlatTaxonomy::build(const VEKATaxonomy& taxonomy, const VEKAItemBitmap* included) {
  clear();
  count = taxonomy.highestEntry + 1;
  if (included != nullptr)
    count = std::max(count, included->bitCount);
  lists = new long*[count]();
  counts = new long[count];
  for (long i = 0; i < count; ++i) {
    counts[i] = included == nullptr || included->test(i) ? 1 : 0;
    const VEKATaxonomyEntry* e = taxonomy.entry(i);
    if ((e == nullptr || e->depth <= 1) && counts[i] == 1) {
      lists[i] = new long[1];
      lists[i][0] = i;
    }
  }
  // By ascending depth: every parent's list is complete before its children are flattened.
  for (long d = 2; d <= taxonomy.maxDepth; ++d)
    for (long i = 0; i < count; ++i) {
      const VEKATaxonomyEntry* e = taxonomy.entry(i);
      if (e != nullptr && e->depth == d)
        flatten(taxonomy, i);
    }
}

void VEKAFlatTaxonomy::flatten(const VEKATaxonomy& taxonomy, long item) {
  const VEKATaxonomyEntry& e = *taxonomy.entry(item);
  const long self = counts[item];
  long total = self;
  for (long k = 0; k < e.parentCount; ++k)
    total += length(e.parents()[k]);
  counts[item] = total;
  if (total == 0)
    return;
  long* flat = new long[total];
  long n = 0;
  for (long k = 0; k < e.parentCount; ++k) {
    const long parent = e.parents()[k];
    const long m = length(parent);
    if (m > 0)
      std::memcpy(flat + n, list(parent), m * sizeof(long));
    n += m;
  }
  if (self == 1)
    flat[n] = item;
  lists[item] = flat;
}

long VEKAFlatTaxonomy::memorySize() const {
  if (counts == nullptr)
    return 12;
  long entriesHeld = 0;
  for (long i = 0; i < count; ++i)
    entriesHeld += counts[i];
  return 12 + 6 * count + 4 * entriesHeld;
}
