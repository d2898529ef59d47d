// ExternalListSorter, the merge sort of one disk attribute list: runs as long as the free memory
// allows are sorted in memory and written to run files, then all runs are merged into a new file of
// the list through one memory buffer per run. With no memory free below the limit it still sorts,
// in runs of a small fixed size. It lives only while the list is sorted.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kernels/tree/attribute_list.h"

class ExternalListSorter {
public:
  //! A sorter of list, a disk list.
  explicit ExternalListSorter(AttributeList& list);
  ~ExternalListSorter();
  ExternalListSorter(const ExternalListSorter&) = delete;
  ExternalListSorter& operator=(const ExternalListSorter&) = delete;

  //! Sorts the list by value into a new file: 0, or -2 after a message; the list's count is kept.
  //! A failure while making runs keeps the list's old file; once merging has begun the old file is
  //! gone. Every run and buffer made is deleted in either case, and the pooled record blocks are
  //! freed after a merge.
  short sort();

  //! Records per run.
  int32_t runLength = 0;
  //! Runs made.
  int32_t runCount = 0;

private:
  short makeRuns();
  short merge();
  short mergeRuns();

  AttributeList* list;
  TreeKernelState* global;
  std::vector<std::unique_ptr<AttributeList>> runs;
};
