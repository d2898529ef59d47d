// The kernel's view of the training data: the reader (one per run: the item hash, the taxonomy and
// the item level of the data), the scanner (consecutive records with the same transaction-id text
// make one transaction) and the cache (one pass: each call delivers the next transaction sorted,
// limited, expanded by the taxonomy and filtered). Every pass reopens the record source and reads
// it from the start; the data must be grouped by transaction but need not be sorted.
#pragma once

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

  //! Starts the cache afresh for the next pass: a new cache file name (the step is not used).
  void restartCache(long step, const char* workDirectory);
  //! The source taxonomy, or null.
  VEKATaxonomy* getTaxonomy() const { return taxonomy.get(); }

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
  //! The time value of a transaction-id text under a date format; 0 for a text that is too short
  //! (or has no month) for the format; running numbers are kept by the scanner itself.
  static long timeOf(const char* id, long dateFormat);

private:
  bool validId() const;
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
  std::string key;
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
  void expandItems();
  void makeRoom(long more);

  VEKATransactionReader& reader;
  const VEKAFlatTaxonomy* replacement;
  const VEKAItemBitmap* filter;
  std::unique_ptr<VEKATransaction> transaction;
  bool marksActive = false;
  std::unique_ptr<VEKATransactionScanner> scanner;
  // Per item number: 1 while the item is in the transaction being expanded.
  std::vector<unsigned char> present;
};
