// The state of one apply function during one statement: the scoring context that the function keeps in
// its scratchpad from the first to the final call, with the statement's status object and the cache of
// the model opened on the first call. The cache holds one opened model, keyed by the bytes of its
// stored-model header (type, creation time and name), so a row that carries another model never meets
// the kernel handle of the first. A model opened without a word is offered to the other call sites that
// run on the same thread meanwhile: a query that groups or orders by a scoring expression holds the
// same call twice, and the second one takes the open model instead of parsing it again.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "common/dm_error.h"
#include "common/locale.h"
#include "common/result_type.h"
#include "results/model/lang_context.h"
#include "scoring/kernel_table.h"
#include "scoring/result_string.h"

//! A model opened by its kernel: the kernel row, its handle and the header that identifies the model.
class VEKOpenedModel {
public:
  //! Copies headerLength bytes of header and the converter and flag of context (the string is shared).
  VEKOpenedModel(VEK_ResultType type, const unsigned char* header, int headerLength, const VEKLangContext& context,
                 void* modelLocator);
  //! Frees the kernel handle, then the converter and the header copy.
  ~VEKOpenedModel();
  VEKOpenedModel(const VEKOpenedModel&) = delete;
  VEKOpenedModel& operator=(const VEKOpenedModel&) = delete;

  //! What tells one stored model from another: its length, two checksums of its bytes and the name of
  //! the converter it is read with; its header is compared beside them.
  struct StoredKey {
    long length = 0;
    uint32_t crc = 0;
    uint32_t adler = 0;
    std::string converter;
  };
  //! The key of the stored model of length bytes read with the converter of that name.
  static StoredKey storedKey(const unsigned char* stored, long length, const std::string& converter);
  //! The model opened from the stored model of key (whose header stored begins with) and offered by a
  //! context of this thread that still holds it, with one more holder; null when there is none. Its
  //! kernel is rewound for the taker, whose first row is checked and reported as a first row is.
  static VEKOpenedModel* takeShared(const unsigned char* stored, const StoredKey& key);
  //! Offers the model, opened without a word from the stored model of key, to the other contexts of
  //! this thread until its last holder releases it.
  void offer(const StoredKey& key);
  //! Drops one holder of the model: deletes it with the last one.
  static void release(VEKOpenedModel* model);
  //! Held while the kernel scores a row and its record is read, or the kernel is rewound: a model
  //! taken by another context is never in two calls at once, whichever threads run them.
  std::mutex inUse;

  //! True when the first headerLength bytes of bytes (of which available are readable) equal the header.
  bool compareHeader(const unsigned char* bytes, long available) const;
  //! Stores the locator when none is stored yet.
  void setModelLocator(void* locator);
  //! Does nothing: the locator is not owned.
  void deleteModelLocator() {}
  //! Resets the kernel handle for a new pass.
  void reset();

  //! The model's kind.
  VEK_ResultType getResultType() const { return resultType; }
  //! Bytes of the stored-model header.
  int getHeaderLength() const { return headerLength; }
  //! The language context handed to the kernel open (lives as long as the model).
  VEKLangContext& getLangContext() { return langContext; }
  //! The kernel row the model is opened with (open null until set).
  VEKScoringKernel kernel{};
  //! The kernel's handle (null until the open stores one).
  void* handle = nullptr;

private:
  VEK_ResultType resultType;
  int headerLength;
  unsigned char* header;
  void* modelLocator;
  VEKLangContext langContext;
  // What the model is offered under, and how many contexts hold it (kept under the lock of the
  // offered models).
  bool offered = false;
  int holders = 1;
  std::thread::id thread;
  StoredKey key;
};

//! The opened models of a statement (one slot).
class VEKModelCache {
public:
  VEKModelCache() = default;
  //! Releases the model in the slot.
  ~VEKModelCache();
  VEKModelCache(const VEKModelCache&) = delete;
  VEKModelCache& operator=(const VEKModelCache&) = delete;

  //! The cached model whose header the bytes begin with (available bytes readable), or null.
  VEKOpenedModel* getOpenedModel(const unsigned char* bytes, long available);
  //! Takes the model into the first empty slot, else in place of the last found one (released).
  void addOpenedModel(VEKOpenedModel* model);
  //! The model last filled in, or null.
  VEKOpenedModel* lastFilled() const { return slots[lastFilledIndex]; }
  //! The header length of the model in the first slot when positive, else 0.
  long getMaxHeaderSize() const;
  //! Resets the model in the first slot, if any.
  void resetModels();

private:
  static constexpr int kSlots = 1;
  VEKOpenedModel* slots[kSlots] = {nullptr};
  long lastFoundIndex = 0;
  long lastFilledIndex = 0;
};

//! Size of the SQLSTATE target (five characters and NUL).
constexpr int kVEKSqlStateSize = 6;
//! Size of the message target the framework writes: at most 69 characters and a NUL.
constexpr int kVEKMessageSize = 70;

//! The scoring context of one statement and apply function.
class VEKContextObject {
public:
  //! An empty cache; with a null SQLSTATE target both targets are the context's own (emptied) buffers.
  VEKContextObject(char* sqlstate, char* message);
  //! Deletes the cache (releasing the opened model, with its kernel handle when no other context
  //! holds it) and the status object.
  ~VEKContextObject();
  VEKContextObject(const VEKContextObject&) = delete;
  VEKContextObject& operator=(const VEKContextObject&) = delete;

  //! The current cache; a new empty one takes its place.
  VEKModelCache* unlinkModelCache();
  //! Deletes the current cache and installs cache (a new empty one for null).
  void relinkModelCache(VEKModelCache* cache);
  //! Copies the status object's SQLSTATE and message to the targets.
  void setError();
  //! Points the targets at this call's arguments.
  void setTargets(char* sqlstate, char* message);

  VEKModelCache* modelCache;
  long openedModelCount = 0;
  int warningReported = 0;
  int errorAndTraceInitialized = 0;
  VEKDMError* error = nullptr;
  VEKLocale locale;
  char ownSqlstate[kVEKSqlStateSize] = {0};
  char ownMessage[kVEKMessageSize] = {0};
  char* sqlstateTarget;
  char* messageTarget;
  //! The trace level of component SCORING for the statement (0 when it does not trace), read when the
  //! status object is set up: a row then needs no look at the trace writer to know it traces nothing.
  int scoringTraceLevel = 0;
  //! The row document and the result string of the current call, kept so that their room is reused
  //! from row to row.
  std::string rowText;
  std::string resultText;
  //! The digits of the numbers the statement's result strings carried lately.
  VEKResultNumberTexts numberTexts;
};

//! Sets up the context's status object and trace once: 0, or the negative status (reported).
short initializeErrorAndTrace(const char* routineName, VEKContextObject* context, int codePage, VEKLocale* locale);

//! A message number, severity and text as a value; no function throws it.
class VEKVEKException {
public:
  VEKVEKException(long number, short severity, const char* text);
  VEKVEKException(const VEKVEKException& other);
  VEKVEKException& operator=(const VEKVEKException& other);
  ~VEKVEKException();
  long number;
  short severity;
  char* text;
};
