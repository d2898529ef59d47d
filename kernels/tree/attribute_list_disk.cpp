// Disk attribute lists: the temporary "SLIQ" file of a list (made in the kernel's working directory with
// no name that leads to it, so that it ends with the process however the process ends), the
// record writes and reads (the three fields in file order, as one item), and copying or writing out
// whole lists.
#include <cstddef>
#include <cstring>
#include <string>

#include "common/file.h"
#include "common/message.h"
#include "kernels/tree/attribute_list.h"
#include "kernels/tree/tree_kernel_global.h"
#include "kernels/tree/tree_progress.h"

namespace {

short raise(long number, const char* a1 = nullptr, const char* a2 = nullptr, const char* a3 = nullptr,
            const char* a4 = nullptr) {
  VEKMsg::exception(-2, VEK_COMP_KERNEL, number, a1, a2, a3, a4);
  return -2;
}

} // namespace

short AttributeList::openNewFile(bool merging) {
  if (!fileName) {
    fileName.reset(new char[nameBytes]);
    spareName.reset(new char[nameBytes]);
    global->chargeMemory(2 * int64_t(nameBytes));
    fileName[0] = '\0';
  }
  // The working directory ("-space") belongs to the global of a run; a bare kernel state (and an
  // empty directory) means the temporary directory. The file has no name in it: a build killed at
  // any point leaves none of its lists behind. The name it would have had stays for the messages.
  const auto* run = dynamic_cast<const VEKDTreeGlobal*>(global);
  const char* space = run && run->spaceDirectory.length() ? run->spaceDirectory.c_str() : nullptr;
  std::string name;
  file = VEKUFile::newUnnamedTempFile(space, "SLIQ", name);
  if (!file) {
    fileName[0] = '\0';
    // The directory tried (the temporary one unless "-space" named one) and the system's reason: a
    // missing, read-only or full directory and a process out of file descriptors read alike otherwise.
    const char* reason = VEKUError::errorId() == 2202 && VEKUError::errorArg2() ? VEKUError::errorArg2() : "";
    return raise(8511, merging ? "4" : "1", name.c_str(), reason);
  }
  std::snprintf(fileName.get(), size_t(nameBytes), "%s", name.c_str());
  readRecord = ListRecord();
  return 0;
}

void AttributeList::removeFile() {
  if (file) {
    std::fclose(file);
    file = nullptr;
  }
  if (fileName)
    fileName[0] = '\0';
}

short AttributeList::writeField(FILE* target, const void* data, size_t length) {
  // A list file belongs to one build on one thread: the stream needs no lock.
  if (target && fwrite_unlocked(data, length, 1, target) == 1)
    return 0;
  return raise(8503, getFileName());
}

short AttributeList::writeRecord(FILE* target, const ListRecord& record) {
  // The record's three fields lie in file order without padding: one write puts down all three.
  static_assert(offsetof(ListRecord, recordId) == 4 && offsetof(ListRecord, classValue) == 8,
                "list records are written as they lie in memory");
  return writeField(target, &record, sizeof record);
}

short AttributeList::positionForReading(int32_t at) {
  // Writes still buffered must reach the file before it is read: a full disk shows here at the
  // latest, and a list cut short must never be read as complete.
  if (std::fflush(file) != 0 || std::ferror(file))
    return raise(8503, getFileName());
  std::fseek(file, long(at) * TreeKernelState::recordBytes, SEEK_SET);
  std::clearerr(file);
  reading = true;
  return 0;
}

short AttributeListIterator::moveTo(int32_t at) {
  if (list->onDisk && list->file) {
    const short status = list->positionForReading(at);
    if (status < 0)
      return status;
  }
  position = at;
  return 0;
}

ListRecord* AttributeList::nextFromDisk(AttributeListIterator& walk, short& status) {
  if (!file)
    return nullptr;
  if (walk.position == 0 && (status = positionForReading(0)) < 0)
    return nullptr;
  // Records beyond count are left over from before a truncation; like a memory list, the walk
  // stops at count.
  if (walk.position >= walk.end || std::feof(file))
    return nullptr;
  // One read of the whole record; where a short read stops tells which field was cut: nothing of
  // the value ends the walk, a missing record id or class value is an error.
  ListRecord record;
  const size_t got = fread_unlocked(&record, 1, sizeof record, file);
  if (got < sizeof record.value || std::ferror(file))
    return nullptr;
  if (got < offsetof(ListRecord, classValue)) {
    status = raise(8509, getFileName(), "1");
    return nullptr;
  }
  if (got < sizeof record) {
    status = raise(8509, getFileName(), "3");
    return nullptr;
  }
  readRecord = record;
  ++walk.position;
  return &readRecord;
}

AttributeList* AttributeList::copyToDiskList(short& status) {
  status = 0;
  std::unique_ptr<AttributeList> copy(new AttributeList(status, *global, count, attributeIndex, true));
  if (status < 0)
    return nullptr;
  AttributeListIterator walk(*this);
  VEKTreeWorkPoll poll;
  while (const ListRecord* record = walk.next(status)) {
    status = copy->append(*record);
    if (status < 0)
      break;
    if (!poll.add(1)) {
      status = poll.result();
      break;
    }
  }
  return copy.release();
}

short AttributeList::writeAllRecords(FILE* target) {
  VEKTreeWorkPoll poll;
  for (int32_t i = 0; i < count; ++i) {
    const short status = writeRecord(target, items[i]);
    if (status < 0)
      return status;
    if (!poll.add(1))
      return poll.result();
  }
  count = 0;
  return 0;
}
