// The kernel's view of the training data: the reader (one per run: the item hash, the taxonomy and
// the item level of the data), the scanner (consecutive records with the same transaction-id text
// make one transaction) and the cache (one pass: each call delivers the next transaction sorted,
// limited, expanded by the taxonomy and filtered). A pass reads the record source from the start;
// the data must be grouped by transaction but need not be sorted. When the reader is given room for
// them, the transactions of the first complete pass are held in memory in a compact form and serve
// every later pass, so that the table is read once instead of once per pass.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/array.h"
#include "kernels/assoc/item_hash.h"
#include "kernels/assoc/itemset.h"
#include "kernels/assoc/taxonomy.h"

class VEKCategoricalField;
class VEKDataSourceInput;
class VEKDTaxonomyPath;
class VEKAItemBitmap;
class VEKAssocSeqPatParameters;

//! What the reader takes from the association parameters: the training data's record source with
//! the names of its transaction-id and item fields, and the taxonomy paths.
struct VEKATrainingData {
  //! The training data (not owned); the same source serves every pass.
  VEKDataSourceInput* cursor = nullptr;
  //! Name of the transaction-id field.
  const char* transactionIdField = nullptr;
  //! Name of the item field.
  const char* itemIdField = nullptr;
  //! The taxonomy paths of the settings, or null.
  const VEKArray<VEKDTaxonomyPath*>* taxonomyPaths = nullptr;
  //! Non-zero when the settings give a taxonomy.
  int taxonomyPresent = 0;
};

//! The training data of association parameters: their ordered cursor, the transaction-id and item
//! fields and the taxonomy paths.
VEKATrainingData vekATrainingData(const VEKAssocSeqPatParameters& parameters);

//! A table of 16- or 32-bit values that grows at its end, in one block of malloc'd memory: growth and
//! trimming go through realloc, which moves a large block by remapping its pages instead of copying
//! them, so holding a large pass costs no copies of what was held before.
template <class T> class VEKAGrowingTable {
public:
  VEKAGrowingTable() = default;
  ~VEKAGrowingTable();
  VEKAGrowingTable(const VEKAGrowingTable&) = delete;
  VEKAGrowingTable& operator=(const VEKAGrowingTable&) = delete;

  //! Room for n more values at the end; false (nothing changed) when the memory cannot be had.
  bool reserveMore(size_t n);
  //! Appends a value; room must have been reserved.
  void append(T value) { values[count++] = value; }
  //! Appends n values converted from from; room must have been reserved.
  template <class From> void append(const From* from, size_t n) {
    T* to = values + count;
    for (size_t k = 0; k < n; ++k)
      to[k] = static_cast<T>(from[k]);
    count += n;
  }
  size_t size() const { return count; }
  T operator[](size_t i) const { return values[i]; }
  //! Gives back the spare room.
  void trim();
  //! Gives back every value and the room.
  void release();

private:
  T* values = nullptr;
  size_t count = 0;
  size_t capacity = 0;
  size_t mappedBytes = 0; // the values lie in a mapping of their own of that size (0: from the heap)
};

//! The transactions of one complete pass as the scanner made them (items sorted and free of
//! duplicates, before expansion and filtering, at most the demo limit of them), with their customer
//! numbers and time values. They are counted at 4 bytes per item and 12 per transaction, the figure
//! a hold limit is held against, but they are kept smaller where they allow it: item numbers in 16
//! bits while they fit, and the customer numbers and time values not at all while they are the
//! running numbers 1, 2, ... that a scan without a date format gives; fewer fresh pages are touched.
class VEKAHeldTransactions {
public:
  //! Appends a sorted transaction; false (nothing added) when the items would pass 2^32 - 1.
  bool add(const VEKATransaction& transaction);
  //! Number of transactions held.
  long count() const { return static_cast<long>(ends.size()); }
  //! Bytes held as counted (4 per item, 12 per transaction), however they are kept.
  long bytes() const;
  //! Fills transaction with transaction i (0-based): items, customer number and time.
  void load(long i, VEKATransaction& transaction) const;
  //! Gives back the spare room of the growing tables.
  void trim();
  //! True while the item numbers are kept in 16 bits.
  bool narrowItems() const { return !wide; }
  //! True while the customer numbers and time values are the running numbers and kept implicitly.
  bool runningNumbers() const { return !numbered; }

private:
  size_t itemCount() const { return wide ? items.size() : narrow.size(); }
  // Moves the narrow items into the wide table; false when the room cannot be had.
  bool widen(size_t more);
  // Writes out the running numbers of the transactions held so far; false without room.
  bool writeNumbers(size_t more);

  VEKAGrowingTable<uint16_t> narrow;
  VEKAGrowingTable<int32_t> items;
  bool wide = false;
  // One past the last item of each transaction in the items.
  VEKAGrowingTable<uint32_t> ends;
  bool numbered = false;
  VEKAGrowingTable<int32_t> numbers;
  VEKAGrowingTable<int32_t> times;
};

class VEKATransactionReader {
public:
  //! The reader of a run. With taxonomy: one pass enters the items of the data into the hash, then
  //! the taxonomy adds its categories. cacheRequest non-zero reserves a cache file name, a work
  //! directory a work file name. status 0, or -2 (8110 when the data holds no item).
  VEKATransactionReader(short& status, const VEKATrainingData& data, int taxonomyRequested, long demoLimit,
                        long dateFormat, const char* workDirectory, long cacheRequest,
                        const char* externalDataPath);
  //! The reader over the training data of association parameters.
  VEKATransactionReader(short& status, const VEKAssocSeqPatParameters& parameters, int taxonomyRequested,
                        long demoLimit, long dateFormat, const char* workDirectory, long cacheRequest,
                        const char* externalDataPath)
      : VEKATransactionReader(status, vekATrainingData(parameters), taxonomyRequested, demoLimit, dateFormat,
                              workDirectory, cacheRequest, externalDataPath) {}
  //! Deletes hash and taxonomy and the files whose names it reserved.
  ~VEKATransactionReader();
  VEKATransactionReader(const VEKATransactionReader&) = delete;
  VEKATransactionReader& operator=(const VEKATransactionReader&) = delete;

  //! Starts the cache afresh for the next pass: a new cache file name (the step is not used). Held
  //! transactions stay: they are the data as read.
  void restartCache(long step, const char* workDirectory);
  //! The source taxonomy, or null.
  VEKATaxonomy* getTaxonomy() const { return taxonomy.get(); }
  //! Bytes of the transactions held in memory; 0 while every pass reads the record source.
  long heldBytes() const { return held ? held->bytes() : 0; }

  //! The training data the passes read.
  VEKATrainingData data;
  //! The item hash of the run.
  std::unique_ptr<VEKAItemHash> itemHash;
  //! The source taxonomy, or null.
  std::unique_ptr<VEKATaxonomy> taxonomy;
  //! Hierarchy level written into the item keys of data items; -1 without taxonomy.
  int32_t itemLevel = -1;
  //! Highest number of transactions a pass delivers; 0 for no limit.
  int32_t demoLimit = 0;
  //! A VEKADateFormat.
  int32_t dateFormat = 0;
  //! Reserved work file, or empty.
  std::string workFileName;
  //! Reserved cache file, or empty.
  std::string cacheFileName;
  //! The cache request of the constructor.
  long cacheRequest = 0;
  //! 1 once a pass with a cache file name has ended.
  int cacheComplete = 0;
  //! 1 once the source taxonomy was built.
  int taxonomyBuilt = 0;
  //! Bytes the transactions of a pass may take in memory; 0 (the default) keeps none, so every
  //! pass reads the record source. A pass whose transactions outgrow it keeps none either.
  long holdLimit = 0;
  //! The transactions of the first complete pass, once the limit allowed holding them; the later
  //! passes read them instead of the record source.
  std::unique_ptr<VEKAHeldTransactions> held;

private:
  // Frees the reserved file names, removing the files that reserving them created.
  void releaseFileNames();
};

class VEKATransactionScanner {
public:
  //! Opens the training data and stands on its first record with a transaction id and an item;
  //! status 0, or -2 (fields not found, source not opened or failing).
  VEKATransactionScanner(short& status, const VEKATrainingData& data, VEKAItemHash& hash, long dateFormat,
                         long itemLevel);
  VEKATransactionScanner(const VEKATransactionScanner&) = delete;
  VEKATransactionScanner& operator=(const VEKATransactionScanner&) = delete;

  //! Fills transaction with the items of the next run of equal ids: 0 (the transaction may be
  //! empty), or -1 when no more (status -2 on failure).
  long readTransaction(VEKATransaction& transaction, short& status);
  //! Closes the record source when the pass left it open (the demo limit ends a pass early).
  void release();
  //! The time value of a transaction-id text under a date format; 0 for a text that is too short
  //! (or has no month) for the format; running numbers are kept by the scanner itself.
  static long timeOf(const char* id, long dateFormat);

private:
  bool validId() const;
  // The record has an id and it is the saved one.
  bool sameId() const;
  const char* validItem() const;
  void appendItem(VEKATransaction& transaction, const char* value);
  void startTransaction();

  VEKDataSourceInput* cursor = nullptr;
  const VEKCategoricalField* idField = nullptr;
  const VEKCategoricalField* itemField = nullptr;
  std::string savedId;
  int32_t transactionNumber = 0;
  int32_t timeValue = 0;
  VEKAItemHash& hash;
  long dateFormat;
  long itemLevel;
  // The room of the item key being built (terminated within it); its first keyPrefix characters
  // are the level and "@".
  std::string key;
  std::string written; // an item value read as the model's document writes it
  size_t keyPrefix;
  // The item hash of the prefix and the power of 13 its next byte takes.
  uint32_t prefixHash = 0;
  uint32_t prefixPower = 1;
};

class VEKATransactionCache {
public:
  //! A pass over the data. replacement: flat lists that replace each item (or null); marksLength:
  //! mark buffer bytes (0 for no marks); filter: items that pass (or null). status as the
  //! scanner's.
  VEKATransactionCache(short& status, const VEKATrainingData& data, VEKATransactionReader& reader,
                       const VEKAFlatTaxonomy* replacement, long marksLength, const VEKAItemBitmap* filter,
                       long unused, unsigned char customerMode);
  //! A pass over the training data of association parameters.
  VEKATransactionCache(short& status, const VEKAssocSeqPatParameters& parameters, VEKATransactionReader& reader,
                       const VEKAFlatTaxonomy* replacement, long marksLength, const VEKAItemBitmap* filter,
                       long unused, unsigned char customerMode)
      : VEKATransactionCache(status, vekATrainingData(parameters), reader, replacement, marksLength, filter,
                             unused, customerMode) {}
  virtual ~VEKATransactionCache() = default;
  VEKATransactionCache(const VEKATransactionCache&) = delete;
  VEKATransactionCache& operator=(const VEKATransactionCache&) = delete;

  //! The next transaction of the pass (owned by the cache), or null at the end of the pass or on
  //! failure (status -2).
  virtual VEKATransaction* next(short& status);

  //! Items of the last transaction before expansion and filtering.
  int32_t rawLength = 0;
  //! Sum of rawLength over the expanded or filtered transactions.
  int32_t rawItemTotal = 0;
  //! Sum of the items kept after expansion and filtering.
  int32_t keptItemTotal = 0;
  //! Transactions that were expanded or filtered.
  int32_t expandedTransactions = 0;
  //! Transactions delivered under the demo limit.
  int32_t demoCount = 0;
  //! The customer-mode flag (stored, not consulted).
  unsigned char customerMode = 0;

private:
  // The next transaction as read, before expansion and filtering: false at the end of the pass or
  // on failure (status -2).
  bool readRaw(short& status);
  void expandItems();
  void makeRoom(long more);

  VEKATransactionReader& reader;
  const VEKAFlatTaxonomy* replacement;
  const VEKAItemBitmap* filter;
  std::unique_ptr<VEKATransaction> transaction;
  bool marksActive = false;
  // Null while the pass is served from the reader's held transactions.
  std::unique_ptr<VEKATransactionScanner> scanner;
  // The held transactions this pass reads (not owned), or null, and the next one to deliver.
  const VEKAHeldTransactions* source = nullptr;
  long position = 0;
  // The transactions read so far when this pass may leave them to the reader; dropped when they
  // outgrow the reader's limit.
  std::unique_ptr<VEKAHeldTransactions> filling;
  // Per item number: 1 while the item is in the transaction being expanded.
  std::vector<unsigned char> present;
};
