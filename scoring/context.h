// The state of one apply function during one statement: the scoring context that the function keeps in
// its scratchpad from the first to the final call, with the statement's status object and the cache of
// the model opened on the first call. The cache holds one opened model, keyed by the bytes of its
// stored-model header (type, creation time and name), so a row that carries another model never meets
// the kernel handle of the first.
#pragma once

#include <cstdint>
#include <string>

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
};

//! The opened models of a statement (one slot).
class VEKModelCache {
public:
  VEKModelCache() = default;
  //! Deletes the model in the slot.
  ~VEKModelCache();
  VEKModelCache(const VEKModelCache&) = delete;
  VEKModelCache& operator=(const VEKModelCache&) = delete;

  //! The cached model whose header the bytes begin with (available bytes readable), or null.
  VEKOpenedModel* getOpenedModel(const unsigned char* bytes, long available);
  //! Takes the model into the first empty slot, else in place of the last found one (deleted).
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
  //! Deletes the cache (and the opened model with its kernel handle) and the status object.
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
