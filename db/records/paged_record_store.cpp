// The paged record store: one page of slots in memory, the others in one spill file, page k at k
// page sizes. Occupancy lives in a bit per slot, so free slots are known without reading records.
// A page buffer that cannot be had is asked for again at half the size, never for more than 1000
// pages in all.
#include "db/records/paged_record_store.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <unistd.h>

#include "common/component.h"
#include "common/file.h"
#include "common/message.h"
#include "db/records/field_record.h"

namespace {

constexpr long kMsgNoPageBuffer = 2201;
// The bound on how far allocate may shrink the page: many small pages would mean a seek and a
// transfer for nearly every change of slot.
constexpr long kMaxPages = 1000;

}  // namespace

// Nothing is allocated until init. A negative capacity becomes 0. The page range starts empty,
// first at capacity + 1 and last at -1, so makeCurrent can find no slot inside it.
VEKDPagedRecordStore::VEKDPagedRecordStore(VEKArray<VEKField*>* fields, long capacity)
    : ivCapacity(capacity > 0 ? capacity : 0), ivFields(fields), ivPageFirst(ivCapacity + 1) {}

VEKDPagedRecordStore::~VEKDPagedRecordStore() { closePageFile(); }

// Only the occupancy bits are reset. The records stay in the buffer and the spill file, but
// isOccupied no longer admits to them, and later puts overwrite them.
short VEKDPagedRecordStore::clear() {
  std::fill(ivOccupied.begin(), ivOccupied.end(), 0u);
  return 0;
}

int VEKDPagedRecordStore::isReady() const {
  return ivCapacity == 0 || (ivPageBuffer && !ivOccupied.empty()) ? 1 : 0;
}

int VEKDPagedRecordStore::isOccupied(long slot) const {
  if (slot < 0 || slot >= ivCapacity || ivOccupied.empty())
    return 0;
  // One bit per slot in 32-bit words: slot 37 is bit 5 of word 1.
  return (ivOccupied[slot / 32] >> (slot % 32)) & 1u;
}

VEKDPagedRecordIterator* VEKDPagedRecordStore::newIterator() {
  return new VEKDPagedRecordIterator(this, 0, ivCapacity);
}

long VEKDPagedRecordStore::getSpilledPageCount() const {
  long n = 0;
  for (const PageEntry& e : ivPageTable)
    n += e.spilled ? 1 : 0;
  return n;
}

// The non-throwing new returns null on failure, which lets allocate try again with a smaller page.
// A size of 0 still asks for one byte, so null means failure only.
char* VEKDPagedRecordStore::newPageBuffer(long bytes) {
  return new (std::nothrow) char[bytes > 0 ? bytes : 1];
}

short VEKDPagedRecordStore::init() {
  // The layout must come first, because allocate computes page sizes from the record length it
  // sets.
  layout();
  return allocate();
}

void VEKDPagedRecordStore::layout() {
  ivFieldCount = ivFields != nullptr ? ivFields->getCount() : 0;
  ivRecordLength = ivFields != nullptr ? vekFieldRecordLength(*ivFields) : 0;
}

short VEKDPagedRecordStore::allocate() {
  // Rounded up to whole words: 33 slots need (33 + 31) / 32 = 2 words.
  ivOccupied.assign(static_cast<size_t>((ivCapacity + 31) / 32), 0u);
  if (ivCapacity == 0)
    return 0;
  if (!ivPageBuffer) {
    ivRecordsPerPage = ivCapacity;
    ivPageBytes = ivCapacity * ivRecordLength;
    // With 1000 slots of 100 bytes and a limit of 25600 bytes, a page takes 256 records. A limit
    // below one record gives 0 records per page, so the loop below does not run and init fails
    // with 2201.
    if (ivMemoryLimit > 0 && ivMemoryLimit < ivPageBytes) {
      ivRecordsPerPage = ivRecordLength > 0 ? ivMemoryLimit / ivRecordLength : INT_MAX;
      ivPageBytes = ivRecordsPerPage * ivRecordLength;
    }
    while (ivRecordsPerPage > 0 && ivCapacity / ivRecordsPerPage <= kMaxPages) {
      ivPageBuffer.reset(newPageBuffer(ivPageBytes));
      if (ivPageBuffer || ivPageBytes <= 0)
        break;
      // Halving the record count, not the bytes, keeps a page a whole number of records.
      ivRecordsPerPage /= 2;
      ivPageBytes = ivRecordsPerPage * ivRecordLength;
    }
  }
  if (!ivPageBuffer) {
    // Without the bits, isOccupied answers 0 for each slot, in step with isReady.
    ivOccupied.clear();
    return VEKMsg::exception(-2, VEK_COMP_DACC, kMsgNoPageBuffer,
                             std::to_string(ivPageBytes / 1024).c_str());
  }
  // Page 0 becomes current without a read, since nothing has been put yet. The last slot is capped
  // by the capacity when the page is larger than the store.
  ivPageFirst = 0;
  ivPageLast = std::min(ivRecordsPerPage, ivCapacity) - 1;
  ivDirty = 0;
  return 0;
}

short VEKDPagedRecordStore::fileError() {
  return VEKMsg::exception(-2, VEK_COMP_DACC, VEKUError::errorId(), VEKUError::errorArg1(),
                           VEKUError::errorArg2(), VEKUError::errorArg3());
}

short VEKDPagedRecordStore::closePageFile() {
  if (ivPageFile == nullptr)
    return 0;
  const int rc = VEKUFile::fcloseFixRec(ivPageFile);
  // Cleared even when the close failed, so that the stream is not closed a second time.
  ivPageFile = nullptr;
  return rc < 0 ? fileError() : 0;
}

short VEKDPagedRecordStore::writeOutCurrent() {
  if (ivPageLast < 0 || !ivDirty)
    return 0; // no page is current, or it is as it was read
  if (ivPageTable.empty()) {
    // The table is built at the first write-out, when the page size is settled. With 10 slots and
    // 4 per page there are 9 / 4 + 1 = 3 pages: 0-3, 4-7 and 8-9.
    const long pages = (ivCapacity - 1) / ivRecordsPerPage + 1;
    for (long i = 0; i < pages; ++i)
      ivPageTable.push_back({i * ivRecordsPerPage, std::min((i + 1) * ivRecordsPerPage, ivCapacity) - 1, false});
  }
  const long page = ivPageFirst / ivRecordsPerPage;
  PageEntry& entry = ivPageTable[page];
  // The file is made only when a changed page has to leave memory; a store that fits in one page
  // never needs it.
  if (ivPageFile == nullptr) {
    std::string name;
    ivPageFile = VEKUFile::newUnnamedTempFile(nullptr, "vekdr", name);
    if (ivPageFile == nullptr)
      return fileError();
  }
  // A full disk may show only when the written page is flushed.
  const bool written =
      seekPage(page) == 0 &&
      VEKUFile::fwriteFixRecN(ivPageBuffer.get(), static_cast<size_t>(ivRecordLength),
                              static_cast<size_t>(ivRecordsPerPage),
                              ivPageFile) == static_cast<size_t>(ivRecordsPerPage) &&
      VEKUFile::fflushFixRec(ivPageFile) == 0;
  // A full page is written even when the last one covers fewer slots, which keeps page k at k page
  // sizes and lets loadPage expect a full count.
  if (!written) {
    // The page stays in memory and dirty; what the file may hold of it half written is never read.
    entry.spilled = false;
    return fileError();
  }
  entry.spilled = true;
  ivDirty = 0;
  return 0;
}

short VEKDPagedRecordStore::seekPage(long page) {
  // Reset first, so that the number reported after a failed seek is not left over from an earlier
  // call.
  errno = 0;
  if (VEKUFile::fseekFixRec(ivPageFile, ivRecordLength * ivRecordsPerPage, page, SEEK_SET) == 0)
    return 0;
  const int error = errno;
  VEKUError::error(-2, 2195, std::to_string(error).c_str(), std::strerror(error));
  return -2;
}

short VEKDPagedRecordStore::loadPage(long page) {
  const long first = page * ivRecordsPerPage;
  const long last = std::min(first + ivRecordsPerPage, ivCapacity) - 1;
  // A page without the spilled mark has not been written out, so no record was put in it. It
  // becomes current without a read, and the buffer keeps the bytes of the previous page; the
  // occupancy bits tell that they mean nothing.
  const bool spilled = page < static_cast<long>(ivPageTable.size()) && ivPageTable[page].spilled;
  if (spilled) {
    // The buffer is overwritten from here on: no page is current until the read succeeded.
    ivPageFirst = ivCapacity + 1;
    ivPageLast = -1;
    if (ivPageFile == nullptr || seekPage(page) < 0 ||
        VEKUFile::freadFixRecN(ivPageBuffer.get(), static_cast<size_t>(ivRecordLength),
                               static_cast<size_t>(ivRecordsPerPage),
                               ivPageFile) != static_cast<size_t>(ivRecordsPerPage))
      return fileError();
  }
  ivPageFirst = first;
  ivPageLast = last;
  ivDirty = 0;
  return 0;
}

// Brings the slot's page into the single buffer; put, load and saveToScratch go through here
// before they use slotAddress. A slot out of range gives -2 without a message.
short VEKDPagedRecordStore::makeCurrent(long slot) {
  if (slot < 0 || slot >= ivCapacity || !ivPageBuffer)
    return -2;
  if (slot >= ivPageFirst && slot <= ivPageLast)
    return 0;
  // The old page must be saved before loadPage reuses its buffer. If that fails, it stays current
  // and dirty, and no record is lost.
  const short rc = writeOutCurrent();
  if (rc < 0)
    return rc;
  return loadPage(slot / ivRecordsPerPage);
}

short VEKDPagedRecordStore::put(long slot, VEKArray<VEKField*>* fields) {
  const short rc = makeCurrent(slot);
  if (rc < 0)
    return rc;
  vekPutRecord(slotAddress(slot), *fields);
  ivOccupied[slot / 32] |= 1u << (slot % 32);
  ivDirty = 1;
  return 0;
}

// Occupancy is not checked here: a free slot yields whatever bytes lie there, so callers ask
// isOccupied first, as the iterator does.
short VEKDPagedRecordStore::load(long slot, VEKArray<VEKField*>* fields) {
  const short rc = makeCurrent(slot);
  if (rc < 0)
    return rc;
  vekGetRecord(slotAddress(slot), *fields);
  return 0;
}

short VEKDPagedRecordStore::saveToScratch(long slot) {
  const short rc = makeCurrent(slot);
  if (rc < 0)
    return rc;
  if (!ivScratchRecord)
    ivScratchRecord.reset(new char[ivRecordLength > 0 ? ivRecordLength : 1]);
  // The raw bytes are copied, so the record set aside survives a later page change or a put into
  // its slot.
  std::memcpy(ivScratchRecord.get(), slotAddress(slot), static_cast<size_t>(ivRecordLength));
  return 0;
}

void VEKDPagedRecordStore::restoreScratch(VEKArray<VEKField*>* fields) {
  if (ivScratchRecord)
    vekGetRecord(ivScratchRecord.get(), *fields);
}

short VEKDPagedRecordRing::clear() {
  ivNext = 0;
  ivFilled = 0;
  return VEKDPagedRecordStore::clear();
}

VEKDPagedRecordIterator* VEKDPagedRecordRing::newIterator() {
  // Until the ring is full, ivNext is 0 and the oldest record is in slot 0. Afterwards ivNext is
  // the oldest: with capacity 3 and four adds it is 1, and the walk goes 1, 2, 0.
  return new VEKDPagedRecordIterator(this, ivNext, ivFilled);
}

long VEKDPagedRecordRing::nextPosition() const {
  if (ivCapacity == 0)
    return -1;
  return isFull() ? ivNext : ivFilled;
}

long VEKDPagedRecordRing::add(VEKArray<VEKField*>* fields) {
  const long slot = nextPosition();
  if (slot < 0)
    return -1;
  // The positions move only after a successful put, so a failed add leaves the ring's order as it
  // was.
  const short rc = put(slot, fields);
  if (rc < 0)
    return rc;
  // Tested before the count grows: the add that fills the last slot leaves ivNext at 0, where the
  // oldest record lies.
  if (isFull())
    ivNext = (ivNext + 1) % ivCapacity;
  else
    ++ivFilled;
  return slot;
}

int VEKDPagedRecordIterator::next(VEKArray<VEKField*>* fields) {
  const long capacity = ivStore->getCapacity();
  while (ivLeft > 0 && capacity > 0) {
    const long slot = ivCurrent;
    // The position advances before the slot is looked at, so free slots use up the count too and
    // the walk ends after at most ivCount slots.
    ivCurrent = (ivCurrent + 1) % capacity;
    --ivLeft;
    if (ivStore->isOccupied(slot))
      return ivStore->load(slot, fields) < 0 ? 0 : 1;
  }
  return 0;
}
