// The item graph of a taxonomy (for every item its parents, read from the child/parent tables of the
// settings, with categories entered into the run's item hash under their hierarchy level) and its
// flattened form (for every item all its ancestors in one list). Invariant after a successful build:
// the parent links form no cycle, so every entry has a depth of 1 or more.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/array.h"

class VEKAItemHash;
class VEKAItemBitmap;
class VEKDTaxonomyPath;
class VEKAssocSeqPatParameters;

//! The links of one item that takes part in the taxonomy.
struct VEKATaxonomyEntry {
  //! Number of distinct children.
  long childCount = 0;
  //! Number of distinct parents.
  long parentCount = 0;
  //! 1 without parents, else 1 + the largest parent depth; 0 while not computed.
  long depth = 0;
  //! Capacity of the parent array; 0 while the single parent is held inline.
  long capacity = 0;
  //! The only parent (capacity 0), else unused.
  long singleParent = 0;
  //! The parents in the order their links were found (capacity > 0), else null.
  long* parentArray = nullptr;

  //! The parents (parentCount entries).
  const long* parents() const { return capacity == 0 ? &singleParent : parentArray; }
  //! Bytes counted for the entry: 16 + 4 per parent-array slot.
  long memorySize() const { return 16 + 4 * capacity; }
};

class VEKATaxonomy {
public:
  //! An empty taxonomy without an entry table.
  VEKATaxonomy() = default;
  //! Frees every entry, the table, the histogram and the stack.
  ~VEKATaxonomy();
  VEKATaxonomy(const VEKATaxonomy&) = delete;
  VEKATaxonomy& operator=(const VEKATaxonomy&) = delete;

  //! Reads the taxonomy paths level by level from the data's item level up, entering the
  //! categories into hash. status 0, or -2 (a table that cannot be opened; message 8075 for one
  //! not read to its end, 8109 for a cycle).
  void build(VEKAItemHash& hash, long itemLevel, short& status,
             const VEKArray<VEKDTaxonomyPath*>* paths);
  //! build over the taxonomy paths of association parameters.
  void build(VEKAItemHash& hash, long itemLevel, short& status, const VEKAssocSeqPatParameters& parameters);
  //! Records parent as a parent of child (once; a self link is ignored).
  void addParent(long parent, long child);
  //! True when y is reachable from x by parent links.
  bool isAncestor(long x, long y) const;
  //! The statistics lines to the kernel trace.
  void writeReport() const;
  //! Bytes held.
  long memorySize() const;
  //! The entry of item, or null (also outside the table).
  const VEKATaxonomyEntry* entry(long item) const {
    return item >= 0 && item < tableSize ? entries[item] : nullptr;
  }

  //! Entry per item number (tableSize slots, null for items without links).
  VEKATaxonomyEntry** entries = nullptr;
  //! Slots of entries.
  long tableSize = 0;
  //! Highest item number with an entry after the build; 0 when none.
  long highestEntry = 0;
  //! Entries without children.
  long leafCount = 0;
  //! Entries with at least one child.
  long interiorCount = 0;
  //! Entries without parents.
  long rootCount = 0;
  //! Sum of the child counts of interior entries.
  long totalChildren = 0;
  //! Largest child count.
  long mostChildren = 0;
  //! Largest parent count.
  long mostParents = 0;
  //! Largest depth.
  long maxDepth = 0;
  //! Number of entries per depth 0 to maxDepth.
  std::vector<long> depthHistogram;
  //! Highest item number for which an entry was created.
  long highestCreatedEntry = 0;
  //! Capacity of the cycle check's path stack; 0 outside the check.
  long stackCapacity = 0;
  //! 1 when the cycle check found a cycle.
  long cycleFound = 0;

private:
  // Notes the values path (the index-th read) names as parents; false (status set) on a read error.
  bool noteParents(short& status, VEKDTaxonomyPath& path, long index);
  // Reads one path, the index-th read; false (status set) when the build must end.
  bool readPath(VEKAItemHash& hash, long itemLevel, short& status, VEKDTaxonomyPath& path,
                long index);
  // The item of a category value named at level: the data's item of the same value, else the
  // category first made for the value, else a new item keyed at level.
  long itemOfValue(VEKAItemHash& hash, long itemLevel, long level, const char* value);
  // Looks for a cycle from every entry in ascending order; true with the path in pathStack.
  bool findCycles();
  // Walks up from the item at the bottom of pathStack; true when a cycle closes on the path.
  // done: items known to lead to no cycle; onPath: items on pathStack (cleared as they leave).
  bool findCycle(std::vector<unsigned char>& done, std::vector<unsigned char>& onPath);
  // Raises 8109 with the value texts of pathStack.
  void raiseCycle(const VEKAItemHash& hash) const;
  // Depths by repeated sweeps; false when a sweep resolves nothing (a cycle).
  bool computeDepths();
  void computeStatistics();
  void growTable(long size);

  //! The cycle check's path of items, bottom first.
  std::vector<long> pathStack;
  //! The item of every category value made by the build.
  std::unordered_map<std::string, long> categoryOfValue;
  //! For every value a path read names as a parent, the paths naming it (by read index, in read
  //! order) with their parent levels.
  std::unordered_map<std::string, std::vector<std::pair<long, long>>> parentNamings;
};

//! For every item number its ancestors (each parent's list in parent order) followed by the item
//! itself when included. An ancestor reached through two parents appears twice.
class VEKAFlatTaxonomy {
public:
  VEKAFlatTaxonomy() = default;
  ~VEKAFlatTaxonomy() { clear(); }
  VEKAFlatTaxonomy(const VEKAFlatTaxonomy&) = delete;
  VEKAFlatTaxonomy& operator=(const VEKAFlatTaxonomy&) = delete;

  //! Fills the lists from taxonomy; included: the included items, or null for all.
  void build(const VEKATaxonomy& taxonomy, const VEKAItemBitmap* included);
  //! Bytes held: 12 without lists, else 12 + 6 per item + 4 per list entry.
  long memorySize() const;
  //! The list of item (length(item) entries); null when empty or outside the items.
  const long* list(long item) const { return item >= 0 && item < count ? lists[item] : nullptr; }
  //! Length of the list of item; 0 outside the items.
  long length(long item) const { return item >= 0 && item < count ? counts[item] : 0; }

  //! Number of items covered (item numbers 0 to count - 1).
  long count = 0;
  //! Owned list per item number, or null.
  long** lists = nullptr;
  //! Length of each list.
  long* counts = nullptr;

private:
  void clear();
  void flatten(const VEKATaxonomy& taxonomy, long item);
};
