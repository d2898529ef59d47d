// Reading transactions: the reader of a run, the scanner that groups records by transaction id and
// the cache of one pass with its demo limit, taxonomy expansion and item filter.
#include "kernels/assoc/transaction_reader.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

#include "fields/categorical_field.h"
#include "common/component.h"
#include "common/large_blocks.h"
#include "common/message.h"
#include "common/record_state.h"
#include "common/xml_ostream.h"
#include "db/records/data_source_input.h"
#include "db/records/taxonomy.h"
#include "kernels/assoc/kernel_settings.h"
#include "kernels/assoc/kernel_utils.h"
#include "params/assoc_parameters.h"

namespace {

constexpr int32_t kItemHashSlots = 16384;
constexpr double kItemHashLoad = 0.6;
constexpr long kTransactionCapacity = 64;

// Sorts a transaction's items ascending and drops repeats, as VEKAItemset::sortItems does. A
// transaction holds a handful of items: they are sorted here by insertion with the comparison in
// line, and only a long one goes to the general sort; equal numbers are alike, so every order the
// sorts could leave among them is the same.
void sortTransactionItems(VEKATransaction& transaction) {
  const long n = transaction.length();
  long* a = transaction.items->items;
  if (n > 32) {
    std::sort(a, a + n);
  } else {
    for (long i = 1; i < n; ++i) {
      const long x = a[i];
      long j = i;
      for (; j > 0 && a[j - 1] > x; --j)
        a[j] = a[j - 1];
      a[j] = x;
    }
  }
  transaction.removeDuplicates();
}

// A reserved temporary file name ("" when none could be made).
std::string reserveName(const char* directory) {
  std::unique_ptr<char[]> name(vekATempFileName(directory));
  return name ? std::string(name.get()) : std::string();
}

// The hierarchy level of the data items: the child level of the first path, then of each later path
// that stands directly below the level found so far.
int32_t dataItemLevel(const VEKArray<VEKDTaxonomyPath*>* paths) {
  int32_t level = -1;
  for (long j = 0; paths != nullptr && j < paths->getCount(); ++j) {
    const VEKDTaxonomyPath* path = paths->get(j);
    if (path == nullptr)
      continue;
    if (j == 0 || path->getLevels().get(1) == level)
      level = static_cast<int32_t>(path->getLevels().get(0));
  }
  return level;
}

} // namespace

VEKATrainingData vekATrainingData(const VEKAssocSeqPatParameters& parameters) {
  VEKATrainingData data;
  data.cursor = parameters.getDataCursor();
  data.transactionIdField = parameters.getTransactionIdField();
  data.itemIdField = parameters.getItemIdField();
  data.taxonomyPaths = parameters.getTaxonomyPaths();
  data.taxonomyPresent = parameters.taxonomyPresent();
  return data;
}

// ---- reader --------------------------------------------------------------------------------------

VEKATransactionReader::VEKATransactionReader(short& status, const VEKATrainingData& trainingData,
                                             int taxonomyRequested, long demo, long format,
                                             const char* workDirectory, long cache, const char*)
    : data(trainingData), itemHash(std::make_unique<VEKAItemHash>(kItemHashSlots, kItemHashLoad)),
      demoLimit(static_cast<int32_t>(demo)), dateFormat(static_cast<int32_t>(format)), cacheRequest(cache) {
  status = 0;
  if (cacheRequest != 0)
    cacheFileName = reserveName(workDirectory);
  if (workDirectory != nullptr)
    workFileName = reserveName(workDirectory);
  if (!taxonomyRequested)
    return;

  itemLevel = dataItemLevel(data.taxonomyPaths);
  {
    // One pass only to give every item of the data its number before the categories get theirs.
    VEKATransactionCache pass(status, data, *this, nullptr, 0, nullptr, 0, 0);
    while (status >= 0 && pass.next(status) != nullptr) {
    }
    if (status < 0)
      return;
  }
  if (itemHash->itemCount < 1) {
    VEKMsg::exception(-2, VEK_COMP_KERNEL, 8110);
    status = -2;
    return;
  }
  itemHash->dataItemCount = itemHash->itemCount;
  taxonomyBuilt = 1;
  taxonomy = std::make_unique<VEKATaxonomy>();
  taxonomy->build(*itemHash, itemLevel, status, data.taxonomyPaths);
  if (status < 0)
    return;
  // A taxonomy whose categories are all values of the data adds no item but still links them.
  if (itemHash->itemCount - itemHash->dataItemCount < 1 && taxonomy->highestEntry == 0)
    VEKMsg::exception(1, VEK_COMP_KERNEL, 8111);
}

VEKATransactionReader::~VEKATransactionReader() { releaseFileNames(); }

void VEKATransactionReader::releaseFileNames() {
  // Reserving a name created the file (so that no one else can take the name): it is ours to
  // remove whether or not a pass completed it.
  if (!workFileName.empty())
    std::remove(workFileName.c_str());
  if (!cacheFileName.empty())
    std::remove(cacheFileName.c_str());
  workFileName.clear();
  cacheFileName.clear();
}

void VEKATransactionReader::restartCache(long, const char* workDirectory) {
  if (!cacheFileName.empty())
    std::remove(cacheFileName.c_str());
  cacheComplete = 0;
  cacheFileName = reserveName(workDirectory);
}

// ---- scanner -------------------------------------------------------------------------------------

VEKATransactionScanner::VEKATransactionScanner(short& status, const VEKATrainingData& data, VEKAItemHash& itemHash,
                                               long format, long level)
    : cursor(data.cursor), hash(itemHash), dateFormat(format), itemLevel(level),
      key(std::to_string(level) + '@'), keyPrefix(key.size()) {
  prefixHash = VEKAItemHash::hashKeyPart(key.c_str(), 0, 1, &prefixPower);
  // Room for the prefix, a value of the usual length and its terminator: the buffer doubles when a
  // longer value comes.
  key.resize(keyPrefix + 64, '\0');
  status = 0;
  if (cursor != nullptr) {
    idField = data.transactionIdField != nullptr ? cursor->findCategoricalField(data.transactionIdField) : nullptr;
    itemField = data.itemIdField != nullptr ? cursor->findCategoricalField(data.itemIdField) : nullptr;
  }
  // A pass that ended early (demo limit, failure) may have left the source open.
  if (cursor != nullptr && (cursor->getState() == VEK_OK || cursor->getState() == VEK_END_OF_TABLE))
    cursor->close();
  if (idField == nullptr || itemField == nullptr || vekInputOpen(cursor) < 0) {
    status = -2;
    return;
  }
  // Missing values must be seen: they end or leave out records.
  cursor->allValuesAreValid(0);
  while (vekInputGetNextRecord(cursor) && cursor->getState() == VEK_OK)
    if (validId() && validItem() != nullptr) {
      savedId = idField->getValueText();
      transactionNumber = 1;
      timeValue = static_cast<int32_t>(dateFormat >= VEKA_DATE_SIMPLE_INTEGER && dateFormat <= VEKA_DATE_YYDDD
                                           ? timeOf(savedId.c_str(), dateFormat)
                                           : 1);
      return;
    }
  if (cursor->getState() != VEK_END_OF_TABLE)
    status = -2;
}

bool VEKATransactionScanner::validId() const {
  const char* text = nullptr;
  return idField->getValueText(text) && text != nullptr;
}

const char* VEKATransactionScanner::validItem() const {
  const char* text = nullptr;
  if (!itemField->getValueText(text) || text == nullptr || *text == '\0')
    return nullptr;
  return text;
}

bool VEKATransactionScanner::sameId() const {
  const char* text = nullptr;
  if (!idField->getValueText(text) || text == nullptr)
    return false;
  // Ids are short texts compared for every record: the loop in line is cheaper than a library call.
  for (const char* saved = savedId.c_str(); *text == *saved; ++text, ++saved)
    if (*text == '\0')
      return true;
  return false;
}

void VEKATransactionScanner::appendItem(VEKATransaction& transaction, const char* value) {
  // The value is copied behind the level prefix, and its bytes continue the prefix's hash, in one
  // walk (the prefix is hashed once per scanner).
  uint32_t itemHash = prefixHash;
  uint32_t power = prefixPower;
  size_t at = keyPrefix;
  bool control = false;
  for (const char* c = value; *c != '\0'; ++c, ++at) {
    if (at + 1 >= key.size())
      key.resize(2 * key.size());
    key[at] = *c;
    control = control || vekXMLForbiddenControl(*c);
    itemHash += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*c))) * power;
    power *= 13u;
  }
  key[at] = '\0';
  // The model's document holds an item with a control no XML document may hold with each such
  // control as '?': the item is read as that text, so a value and a real text that read alike are
  // one item. The first such value of a build is reported with the field's name.
  if (control) {
    written.assign(value);
    vekXMLReplaceControls(written);
    if (!hash.controlsReported) {
      hash.controlsReported = true;
      vekXMLReportControls(itemField->getName(), written.c_str());
    }
    appendItem(transaction, written.c_str()); // holds no control now: no deeper call

    return;
  }
  const long number = hash.getItemNumber(key.data(), itemHash);
  // Room left: the number goes straight behind the items, as adding it would put it.
  VEKArray<long>& items = *transaction.items;
  if (items.count < items.capacity)
    items.items[items.count++] = number;
  else
    items.add(number);
}

long VEKATransactionScanner::timeOf(const char* id, long format) {
  static const int monthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const size_t n = std::strlen(id);
  auto digit = [id](int i) { return static_cast<long>(id[i] - '0'); };
  switch (format) {
  case VEKA_DATE_SIMPLE_INTEGER: {
    const long value = std::strtol(id, nullptr, 10);
    return std::max<long>(INT32_MIN, std::min<long>(INT32_MAX, value));
  }
  case VEKA_DATE_YYMMDD: {
    if (n < 6)
      return 0;
    const long y = 10 * digit(0) + digit(1), m = 10 * digit(2) + digit(3), d = 10 * digit(4) + digit(5);
    if (m < 1 || m > 12)
      return 0;
    long value = 365 * y + (y - 1) / 4 + d;
    for (long k = 0; k < m - 1; ++k)
      value += monthDays[k];
    if (y % 4 == 0 && m >= 3)
      ++value;
    return value;
  }
  case VEKA_DATE_YYDDD: {
    // The third character separates year and day ("98-123", "98.123") and is not read.
    if (n < 6)
      return 0;
    const long y = 10 * digit(0) + digit(1);
    return 1461 * (y / 4) + 365 * (y % 4) + 100 * digit(3) + 10 * digit(4) + digit(5);
  }
  default:
    return 0;
  }
}

void VEKATransactionScanner::release() {
  if (cursor != nullptr && (cursor->getState() == VEK_OK || cursor->getState() == VEK_END_OF_TABLE))
    cursor->close();
}

void VEKATransactionScanner::startTransaction() {
  savedId = idField->getValueText();
  ++transactionNumber;
  if (dateFormat >= VEKA_DATE_SIMPLE_INTEGER && dateFormat <= VEKA_DATE_YYDDD)
    timeValue = static_cast<int32_t>(timeOf(savedId.c_str(), dateFormat));
  else
    ++timeValue;
}

long VEKATransactionScanner::readTransaction(VEKATransaction& transaction, short& status) {
  status = 0;
  transaction.clearItems();
  switch (cursor->getState()) {
  case VEK_OK:
    break;
  case VEK_END_OF_TABLE:
    cursor->close();
    return -1;
  case VEK_CLOSED:
    return -1;
  default:
    status = -2;
    return -1;
  }
  if (const char* value = validItem())
    appendItem(transaction, value);
  bool haveRecord = vekInputGetNextRecord(cursor) != 0;
  while (haveRecord && sameId()) {
    if (const char* value = validItem())
      appendItem(transaction, value);
    haveRecord = vekInputGetNextRecord(cursor) != 0;
  }
  transaction.lastCountedId = transactionNumber;
  transaction.time = timeValue;

  // The next transaction starts at the next record with an id and an item.
  while (haveRecord && cursor->getState() == VEK_OK) {
    if (validId() && validItem() != nullptr) {
      startTransaction();
      return 0;
    }
    haveRecord = vekInputGetNextRecord(cursor) != 0;
  }
  if (cursor->getState() == VEK_END_OF_TABLE) {
    if (transaction.length() == 0)
      cursor->close();
    return 0;
  }
  cursor->close();
  status = -2;
  return -1;
}

// ---- held transactions ---------------------------------------------------------------------------

namespace {

// A table from this size on lives in a mapping of its own, which grows by moving its pages: a heap
// block would be copied into a fresh one at every doubling, and first touches of fresh pages are what
// growing costs most.
constexpr size_t kMappedTableBytes = size_t{256} << 10;

size_t pageRounded(size_t bytes) {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return (bytes + page - 1) / page * page;
}

} // namespace

template <class T> VEKAGrowingTable<T>::~VEKAGrowingTable() {
  if (mappedBytes > 0)
    munmap(values, mappedBytes);
  else
    std::free(values);
}

template <class T> bool VEKAGrowingTable<T>::reserveMore(size_t n) {
  if (capacity - count >= n)
    return true;
  const size_t wanted = std::max(count + n, std::max<size_t>(2 * capacity, 1024));
  if (wanted > SIZE_MAX / 2 / sizeof(T))
    return false;
  if (wanted * sizeof(T) >= kMappedTableBytes) {
    const size_t bytes = pageRounded(wanted * sizeof(T));
    void* grown = mappedBytes > 0 ? mremap(values, mappedBytes, bytes, MREMAP_MAYMOVE)
                                  : mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (grown == MAP_FAILED)
      return false;
    if (mappedBytes == 0) {
      if (count > 0)
        std::memcpy(grown, values, count * sizeof(T));
      std::free(values);
    }
    // Its whole large pages come a fault each rather than one for every small page.
    vekAdviseLargePages(grown, bytes);
    values = static_cast<T*>(grown);
    mappedBytes = bytes;
    capacity = bytes / sizeof(T);
    return true;
  }
  T* grown = static_cast<T*>(std::realloc(values, wanted * sizeof(T)));
  if (grown == nullptr)
    return false;
  values = grown;
  capacity = wanted;
  return true;
}

template <class T> void VEKAGrowingTable<T>::trim() {
  if (count == capacity)
    return;
  if (count == 0) {
    if (mappedBytes > 0)
      munmap(values, mappedBytes);
    else
      std::free(values);
    values = nullptr;
    capacity = 0;
    mappedBytes = 0;
    return;
  }
  if (mappedBytes > 0) {
    // The pages past the last value go back; the mapping stays where it is.
    const size_t bytes = pageRounded(count * sizeof(T));
    if (bytes < mappedBytes && mremap(values, mappedBytes, bytes, 0) != MAP_FAILED) {
      mappedBytes = bytes;
      capacity = bytes / sizeof(T);
    }
    return;
  }
  if (T* trimmed = static_cast<T*>(std::realloc(values, count * sizeof(T)))) {
    values = trimmed;
    capacity = count;
  }
}

template <class T> void VEKAGrowingTable<T>::release() {
  count = 0;
  trim();
}

template class VEKAGrowingTable<int32_t>;
template class VEKAGrowingTable<uint32_t>;
template class VEKAGrowingTable<uint16_t>;

bool VEKAHeldTransactions::widen(size_t more) {
  const size_t n = narrow.size();
  if (!items.reserveMore(n + more))
    return false;
  for (size_t k = 0; k < n; ++k)
    items.append(static_cast<int32_t>(narrow[k]));
  narrow.release();
  wide = true;
  return true;
}

bool VEKAHeldTransactions::writeNumbers(size_t more) {
  const size_t n = ends.size();
  if (!numbers.reserveMore(n + more) || !times.reserveMore(n + more))
    return false;
  for (size_t k = 0; k < n; ++k) {
    numbers.append(static_cast<int32_t>(k + 1));
    times.append(static_cast<int32_t>(k + 1));
  }
  numbered = true;
  return true;
}

bool VEKAHeldTransactions::add(const VEKATransaction& transaction) {
  const size_t n = static_cast<size_t>(transaction.length());
  const long* data = transaction.itemData();
  if (itemCount() + n > UINT32_MAX)
    return false;
  if (!wide) {
    // A negative number turns into a large one here, so one comparison finds every item that does
    // not fit 16 bits, in whatever order the items come.
    bool fits = true;
    for (size_t k = 0; k < n; ++k)
      fits &= static_cast<unsigned long>(data[k]) <= UINT16_MAX;
    if (!fits && !widen(n))
      throw std::bad_alloc();
  }
  const long position = static_cast<long>(ends.size()) + 1;
  if (!numbered && (transaction.lastCountedId != position || transaction.time != position) && !writeNumbers(1))
    throw std::bad_alloc();
  // Room first in every table, so that a refusal leaves the tables as they were.
  if (!(wide ? items.reserveMore(n) : narrow.reserveMore(n)) || !ends.reserveMore(1) ||
      (numbered && (!numbers.reserveMore(1) || !times.reserveMore(1))))
    throw std::bad_alloc();
  if (wide)
    items.append(data, n);
  else
    narrow.append(data, n);
  ends.append(static_cast<uint32_t>(itemCount()));
  if (numbered) {
    numbers.append(static_cast<int32_t>(transaction.lastCountedId));
    times.append(static_cast<int32_t>(transaction.time));
  }
  return true;
}

long VEKAHeldTransactions::bytes() const {
  return static_cast<long>(itemCount() * sizeof(int32_t) + ends.size() * (sizeof(uint32_t) + 2 * sizeof(int32_t)));
}

void VEKAHeldTransactions::load(long i, VEKATransaction& transaction) const {
  const uint32_t begin = i > 0 ? ends[static_cast<size_t>(i) - 1] : 0;
  const uint32_t end = ends[static_cast<size_t>(i)];
  VEKArray<long>& to = *transaction.items;
  to.count = 0;
  to.extend(end - begin);
  if (wide)
    for (uint32_t k = begin; k < end; ++k)
      to.items[k - begin] = items[k];
  else
    for (uint32_t k = begin; k < end; ++k)
      to.items[k - begin] = narrow[k];
  to.count = static_cast<int32_t>(end - begin);
  transaction.lastCountedId = numbered ? numbers[static_cast<size_t>(i)] : static_cast<int32_t>(i + 1);
  transaction.time = numbered ? times[static_cast<size_t>(i)] : static_cast<int32_t>(i + 1);
}

void VEKAHeldTransactions::trim() {
  narrow.trim();
  items.trim();
  ends.trim();
  numbers.trim();
  times.trim();
}

// ---- cache ---------------------------------------------------------------------------------------

VEKATransactionCache::VEKATransactionCache(short& status, const VEKATrainingData& data,
                                           VEKATransactionReader& transactionReader,
                                           const VEKAFlatTaxonomy* replacementTable, long marksLength,
                                           const VEKAItemBitmap* itemFilter, long, unsigned char customer)
    : customerMode(customer), reader(transactionReader), replacement(replacementTable), filter(itemFilter),
      transaction(std::make_unique<VEKATransaction>(kTransactionCapacity)), marksActive(marksLength > 0) {
  if (marksActive)
    transaction->reserveMarks(marksLength);
  status = 0;
  if (reader.held) {
    source = reader.held.get();
    return;
  }
  scanner = std::make_unique<VEKATransactionScanner>(status, data, *reader.itemHash, reader.dateFormat,
                                                     reader.itemLevel);
  if (status >= 0 && reader.holdLimit > 0)
    filling = std::make_unique<VEKAHeldTransactions>();
}

bool VEKATransactionCache::readRaw(short& status) {
  if (source != nullptr) {
    // Held transactions are already sorted and within the demo limit; the count is kept all the
    // same so that a pass looks alike whichever way it is served.
    if (position == source->count())
      return false;
    source->load(position++, *transaction);
    if (reader.demoLimit != 0)
      ++demoCount;
    rawLength = static_cast<int32_t>(transaction->length());
    return true;
  }
  long more = scanner->readTransaction(*transaction, status);
  while (status >= 0 && transaction->length() == 0 && more != -1)
    more = scanner->readTransaction(*transaction, status);
  if (status < 0) {
    filling.reset();
    return false;
  }
  if (transaction->length() == 0)
    return false;
  if (reader.demoLimit != 0) {
    if (demoCount == reader.demoLimit)
      return false;
    ++demoCount;
  }
  sortTransactionItems(*transaction);
  rawLength = static_cast<int32_t>(transaction->length());
  if (filling && (!filling->add(*transaction) || filling->bytes() > reader.holdLimit))
    filling.reset();
  return true;
}

VEKATransaction* VEKATransactionCache::next(short& status) {
  status = 0;
  for (;;) {
    if (marksActive)
      transaction->clearMarks();
    if (!readRaw(status)) {
      if (status < 0)
        return nullptr;
      break;
    }
    if (filter == nullptr && reader.taxonomy == nullptr) {
      if (marksActive)
        transaction->setMarks();
      return transaction.get();
    }
    rawItemTotal += rawLength;
    ++expandedTransactions;
    if (reader.taxonomy != nullptr)
      expandItems();
    if (filter != nullptr) {
      long* items = transaction->items->items;
      long kept = 0;
      for (long i = 0; i < transaction->length(); ++i)
        if (filter->test(items[i]))
          items[kept++] = items[i];
      transaction->items->count = static_cast<int32_t>(kept);
    }
    keptItemTotal += static_cast<int32_t>(transaction->length());
    if (marksActive)
      transaction->setMarks();
    if (transaction->length() > 0)
      return transaction.get();
  }
  if (filling && !reader.held) {
    // A complete pass: its transactions serve the later ones, which need the source no more.
    filling->trim();
    reader.held = std::move(filling);
    if (scanner)
      scanner->release();
  }
  if (!reader.cacheFileName.empty() && !reader.cacheComplete)
    reader.cacheComplete = 1;
  return nullptr;
}

void VEKATransactionCache::makeRoom(long more) {
  transaction->items->extend(more);
}

void VEKATransactionCache::expandItems() {
  VEKArray<long>& items = *transaction->items;
  if (replacement != nullptr) {
    // From the last position down, so that the entries appended at the end are not visited again.
    for (long i = items.getCount() - 1; i >= 0; --i) {
      const long x = items.items[i];
      const long n = replacement->length(x);
      if (n == 0) {
        items.items[i] = items.items[items.getCount() - 1];
        --items.count;
        continue;
      }
      makeRoom(n);
      const long* list = replacement->list(x);
      for (long k = 0; k < n - 1; ++k)
        items.add(list[k]);
      items.items[i] = list[n - 1];
    }
  } else {
    // Appended parents are visited in turn, so every ancestor joins. An ancestor reached a second
    // way (a diamond) is not appended again: it would only be removed by the sort, after its own
    // ancestors had been walked once more.
    const VEKATaxonomy& taxonomy = *reader.taxonomy;
    if (static_cast<long>(present.size()) <= taxonomy.highestEntry)
      present.resize(taxonomy.highestEntry + 1, 0);
    for (long i = 0; i < items.getCount(); ++i)
      if (items.items[i] >= 0 && items.items[i] < static_cast<long>(present.size()))
        present[items.items[i]] = 1;
    for (long i = 0; i < items.getCount(); ++i) {
      const VEKATaxonomyEntry* e = taxonomy.entry(items.items[i]);
      if (e == nullptr)
        continue;
      makeRoom(e->parentCount);
      for (long k = 0; k < e->parentCount; ++k) {
        const long parent = e->parents()[k];
        if (present[parent])
          continue;
        present[parent] = 1;
        items.add(parent);
      }
    }
    for (long i = 0; i < items.getCount(); ++i)
      if (items.items[i] >= 0 && items.items[i] < static_cast<long>(present.size()))
        present[items.items[i]] = 0;
  }
  sortTransactionItems(*transaction);
}
