// The external merge sort of disk attribute lists: sorted runs from the memory still free, then one
// merge of all runs, each read through a memory buffer, into the list's new file.
#include "kernels/tree/external_sort.h"

#include <algorithm>

#include "common/message.h"
#include "kernels/tree/tree_progress.h"

namespace {

short raise8508() {
  VEKMsg::exception(-2, VEK_COMP_KERNEL, 8508);
  return -2;
}

// Records that fit into the memory still free below the limit.
int64_t freeRecords(const TreeKernelState& global) {
  return (int64_t(global.memoryLimit) - global.memoryInUse) / TreeKernelState::recordBytes;
}

// Records the sort works with when nothing is free below the limit (a limit of 0 puts every list
// on disk): runs of nothing would lose records, runs of one record would open a file per record.
constexpr int64_t recordsWithoutMemory = 16384;

} // namespace

ExternalListSorter::ExternalListSorter(AttributeList& list) : list(&list), global(&list.kernel()) {}

ExternalListSorter::~ExternalListSorter() = default;

short ExternalListSorter::sort() {
  short status = makeRuns();
  if (status == 0)
    status = merge();
  runs.clear();
  return status;
}

short ExternalListSorter::makeRuns() {
  const int64_t room = freeRecords(*global);
  runLength = static_cast<int32_t>(std::min<int64_t>(list->count, room > 0 ? room : recordsWithoutMemory));
  short status = 0;
  std::unique_ptr<AttributeList> buffer(new AttributeList(status, *global, runLength, list->getAttributeIndex()));
  if (status < 0)
    return status;
  AttributeListIterator walk(*list);
  bool exhausted = false;
  while (!exhausted) {
    exhausted = fillList(status, walk, *buffer);
    if (status < 0)
      return status;
    if ((status = buffer->sort()) < 0)
      return status;
    if (exhausted && runs.empty()) {
      runs.push_back(std::move(buffer));
    } else {
      std::unique_ptr<AttributeList> run(buffer->copyToDiskList(status));
      if (run)
        runs.push_back(std::move(run));
      if (status < 0)
        return status;
      buffer->count = 0;
    }
    ++runCount;
    if (runCount >= global->mergeFanIn)
      global->mergeFanIn *= 2;
  }
  return 0;
}

short ExternalListSorter::merge() {
  list->removeFile();
  short status = list->openNewFile(true);
  if (status < 0)
    return status;
  if (runs.size() == 1 && !runs[0]->isOnDisk()) {
    // A write stopped by a cancel ends the sort with the cancel alone.
    if (runs[0]->writeAllRecords(list->file) < 0)
      return vekTreeStepFailed(8508);
    runs.clear();
  } else {
    status = mergeRuns();
    if (status < 0)
      return status;
  }
  if (std::fflush(list->file) != 0 || std::ferror(list->file))
    return raise8508();
  global->freeRecordBlocks();
  return 0;
}

short ExternalListSorter::mergeRuns() {
  const int32_t k = static_cast<int32_t>(runs.size());
  // The run buffer went back to the pool and is carved into the merge buffers, so its records count
  // as free beside the memory below the limit; every buffer holds at least one record.
  int64_t pooled = 0;
  for (int32_t i = 0; i < global->freeBlockCount(); ++i)
    pooled += global->freeBlockRecords(i);
  const int64_t room = freeRecords(*global);
  const int64_t available = room > 0 ? room + pooled : std::max(pooled, recordsWithoutMemory);
  const int32_t bufferLength = static_cast<int32_t>(std::max<int64_t>(1, std::min<int64_t>(INT32_MAX, available / k)));

  struct Source {
    std::unique_ptr<AttributeList> run;
    std::unique_ptr<AttributeListIterator> runWalk;
    std::unique_ptr<AttributeList> buffer;
    std::unique_ptr<AttributeListIterator> bufferWalk;
    bool exhausted = false;
  };
  std::vector<Source> sources(static_cast<size_t>(k));
  short status = 0;
  for (int32_t i = 0; i < k; ++i) {
    Source& s = sources[size_t(i)];
    s.run = std::move(runs[size_t(i)]);
    s.runWalk.reset(new AttributeListIterator(*s.run));
    s.buffer.reset(new AttributeList(status, *global, bufferLength, i));
    if (status < 0)
      return status;
    s.exhausted = fillList(status, *s.runWalk, *s.buffer);
    if (status < 0)
      return status;
    s.bufferWalk.reset(new AttributeListIterator(*s.buffer));
  }
  runs.clear();

  VEKTreeWorkPoll poll;
  while (!sources.empty()) {
    if (!poll.add(1))
      return poll.result();
    size_t best = sources.size();
    for (size_t i = 0; i < sources.size(); ++i) {
      const ListRecord* candidate = sources[i].bufferWalk->current();
      if (candidate && (best == sources.size() || candidate->value < sources[best].bufferWalk->current()->value))
        best = i;
    }
    if (best == sources.size())
      break;
    Source& s = sources[best];
    const ListRecord* record = s.bufferWalk->next(status);
    if (fwrite_unlocked(record, sizeof *record, 1, list->file) != 1)
      return raise8508();
    if (s.bufferWalk->position < s.bufferWalk->end)
      continue;
    if (!s.exhausted) {
      s.exhausted = fillList(status, *s.runWalk, *s.buffer);
      if (status < 0)
        return status;
      s.bufferWalk.reset(new AttributeListIterator(*s.buffer));
      if (s.buffer->count > 0)
        continue;
    }
    // The run is used up: the last run takes its slot.
    if (best + 1 != sources.size())
      s = std::move(sources.back());
    sources.pop_back();
  }
  return 0;
}
