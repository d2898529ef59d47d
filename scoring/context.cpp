// The scoring context, its model cache and the opened model.
#include "scoring/context.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "common/call_id.h"
#include "common/call_type.h"
#include "common/string.h"
#include "common/trace.h"
#include "results/model/text_checksums.h"
#include "scoring/sql_error.h"

namespace {

// The models offered by contexts that still hold them. Taking one is the first call of a context,
// once per statement and call site; the list is short.
std::mutex offeredLock;
// The list holds plain pointers and owns no model. It is read and changed only under offeredLock,
// and release() takes a model out before deleting it, so no entry outlives its model.
std::vector<VEKOpenedModel*>& offeredModels() {
  static std::vector<VEKOpenedModel*> models;
  return models;
}

} // namespace

// Copies the header bytes, so the caller's buffer may go afterwards, and takes over the converter
// in the context, which the destructor closes. A negative length counts as 0; the array then still
// gets one byte.
VEKOpenedModel::VEKOpenedModel(VEK_ResultType type, const unsigned char* headerBytes, int length,
                               const VEKLangContext& context, void* locator)
    : resultType(type), headerLength(length > 0 ? length : 0), header(new unsigned char[headerLength > 0 ? headerLength : 1]),
      modelLocator(locator), langContext(context) {
  if (headerLength > 0)
    std::memcpy(header, headerBytes, static_cast<size_t>(headerLength));
}

VEKOpenedModel::~VEKOpenedModel() {
  // The kernel goes first, while the converter it was opened with is still open.
  if (handle != nullptr && kernel.free != nullptr)
    kernel.free(handle);
  handle = nullptr;
  delete[] header;
  if (langContext.converter != nullptr)
    VEKString::deleteConverter(langContext.converter);
  deleteModelLocator();
}

// Compares only the first headerLength bytes, so a whole stored model matches as well as its bare
// header. With a header of 40 bytes, 39 available bytes fail on the length before memcmp could
// read past them.
bool VEKOpenedModel::compareHeader(const unsigned char* bytes, long available) const {
  return bytes != nullptr && available >= headerLength && std::memcmp(bytes, header, static_cast<size_t>(headerLength)) == 0;
}

// The first locator stays: a later one is ignored while one is set.
void VEKOpenedModel::setModelLocator(void* locator) {
  if (modelLocator == nullptr)
    modelLocator = locator;
}

// Takes the same lock as fetchText, so a reset cannot come between scoring a row and writing out
// its record.
void VEKOpenedModel::reset() {
  std::lock_guard<std::mutex> use(inUse);
  if (handle != nullptr && kernel.reset != nullptr)
    kernel.reset(handle);
}

// For null or empty input the key is returned as constructed. takeShared and offer both refuse a
// key whose length is not positive.
VEKOpenedModel::StoredKey VEKOpenedModel::storedKey(const unsigned char* stored, long length,
                                                    const std::string& converter) {
  StoredKey key;
  if (stored == nullptr || length <= 0)
    return key;
  const size_t n = static_cast<size_t>(length);
  key.length = length;
  key.crc = vekCrc32(0, stored, n);
  key.adler = vekAdler32(1, stored, n);
  key.converter = converter;
  return key;
}

// Finds a model offered by this same thread whose stored bytes agree in length, both checksums,
// converter name and header. The caller becomes a further holder and must give the model back
// through release().
VEKOpenedModel* VEKOpenedModel::takeShared(const unsigned char* stored, const StoredKey& key) {
  if (stored == nullptr || key.length <= 0)
    return nullptr;
  const std::thread::id self = std::this_thread::get_id();
  VEKOpenedModel* found = nullptr;
  {
    std::lock_guard<std::mutex> lock(offeredLock);
    for (VEKOpenedModel* model : offeredModels()) {
      const StoredKey& k = model->key;
      if (model->thread == self && k.length == key.length && k.crc == key.crc && k.adler == key.adler &&
          k.converter == key.converter && model->compareHeader(stored, key.length)) {
        // Counted while the list is locked, so another holder's release cannot bring the count to
        // 0 and delete the model first.
        ++model->holders;
        found = model;
        break;
      }
    }
  }
  // Done after the list lock is dropped: reset may wait for the model's own lock and must not hold
  // up the list meanwhile.
  if (found != nullptr)
    found->reset();
  return found;
}

// Lists the model once for later call sites of the current thread. The thread and key are set
// under the lock because takeShared reads them under it.
void VEKOpenedModel::offer(const StoredKey& storedKey) {
  if (storedKey.length <= 0)
    return;
  std::lock_guard<std::mutex> lock(offeredLock);
  if (offered)
    return;
  offered = true;
  thread = std::this_thread::get_id();
  key = storedKey;
  offeredModels().push_back(this);
}

void VEKOpenedModel::release(VEKOpenedModel* model) {
  if (model == nullptr)
    return;
  {
    std::lock_guard<std::mutex> lock(offeredLock);
    // With two holders, the first release leaves 1 and returns; the second reaches 0, unlists the
    // model and deletes it.
    if (--model->holders > 0)
      return;
    if (model->offered) {
      std::vector<VEKOpenedModel*>& models = offeredModels();
      models.erase(std::remove(models.begin(), models.end(), model), models.end());
    }
  }
  delete model;  // outside the lock: freeing a large model takes its time
}

VEKModelCache::~VEKModelCache() {
  // Released, not deleted: another context's cache may still hold the same model.
  for (VEKOpenedModel*& model : slots) {
    VEKOpenedModel::release(model);
    model = nullptr;
  }
}

// Searches in a circle from the slot that matched last, so rows that repeat a model match on the
// first comparison. With 4 slots and a last match in 2, the order would be 2, 3, 0, 1.
VEKOpenedModel* VEKModelCache::getOpenedModel(const unsigned char* bytes, long available) {
  if (bytes == nullptr || lastFoundIndex < 0)
    return nullptr;
  for (int step = 0; step < kSlots; ++step) {
    long i = (lastFoundIndex + step) % kSlots;
    if (slots[i] != nullptr && slots[i]->compareHeader(bytes, available)) {
      lastFoundIndex = i;
      return slots[i];
    }
  }
  return nullptr;
}

// Takes over the caller's hold on the model. The first empty slot is used; when none is left, slot
// 0 gives up its model. lastFilledIndex is set either way, since firstCall fetches the model
// through lastFilled() right after the open.
void VEKModelCache::addOpenedModel(VEKOpenedModel* model) {
  for (int i = 0; i < kSlots; ++i) {
    if (slots[i] == nullptr) {
      slots[i] = model;
      lastFoundIndex = lastFilledIndex = i;
      return;
    }
  }
  lastFoundIndex = 0;
  VEKOpenedModel::release(slots[0]);
  slots[0] = model;
  lastFilledIndex = 0;
}

long VEKModelCache::getMaxHeaderSize() const {
  return slots[0] != nullptr && slots[0]->getHeaderLength() > 0 ? slots[0]->getHeaderLength() : 0;
}

void VEKModelCache::resetModels() {
  if (slots[0] != nullptr)
    slots[0]->reset();
}

// Both targets switch together: without an sqlstate buffer the message goes to the context's own
// buffer too, even if one was passed.
VEKContextObject::VEKContextObject(char* sqlstate, char* message)
    : modelCache(new VEKModelCache()), sqlstateTarget(sqlstate), messageTarget(message) {
  if (sqlstate == nullptr) {
    sqlstateTarget = ownSqlstate;
    messageTarget = ownMessage;
  }
}

VEKContextObject::~VEKContextObject() {
  delete modelCache;
  delete error;
}

// The caller owns the returned cache. A new empty one takes its place, so modelCache stays usable.
VEKModelCache* VEKContextObject::unlinkModelCache() {
  VEKModelCache* current = modelCache;
  modelCache = new VEKModelCache();
  return current;
}

// Takes ownership of the cache and deletes the current one first, so the argument must not be the
// cache already linked here.
void VEKContextObject::relinkModelCache(VEKModelCache* cache) {
  delete modelCache;
  modelCache = cache != nullptr ? cache : new VEKModelCache();
}

void VEKContextObject::setError() {
  if (error != nullptr)
    vekReportSQLError(*error, sqlstateTarget, messageTarget);
}

void VEKContextObject::setTargets(char* sqlstate, char* message) {
  sqlstateTarget = sqlstate != nullptr ? sqlstate : ownSqlstate;
  messageTarget = sqlstate != nullptr ? message : ownMessage;
}

// Does its work once per context. The flag is set only after init() succeeds, so a call after a
// failure tries everything again.
short initializeErrorAndTrace(const char* routineName, VEKContextObject* context, int codePage, VEKLocale* locale) {
  if (context->errorAndTraceInitialized == 1)
    return 0;
  short rc = VEKString::setDefaultConverter(codePage);
  const VEKLocale& useLocale = locale != nullptr ? *locale : VEKString::getDefaultLocale();
  delete context->error;
  // Cleared before the new, so that the destructor does not delete the old object again if the
  // allocation throws.
  context->error = nullptr;
  short created = 0;
  context->error = new VEKDMError(created, VEK_CALLTYPE_ROUTINE, VEKString(routineName), useLocale,
                                  VEKString::fromInt(codePage), VEKCallId());
  // A converter failure is reported only now because setError needs the error object; its code
  // takes precedence over that of the constructor.
  if (rc >= 0)
    rc = created;
  if (rc < 0) {
    context->setError();
    return rc;
  }
  rc = context->error->init();
  if (rc < 0) {
    context->setError();
    return rc;
  }
  context->errorAndTraceInitialized = 1;
  std::shared_ptr<VEKTrace> trace = VEKTrace::getInstance();
  // Kept in the context so that fetchText need not ask the trace for each row. A level above 1
  // also implies that trace is not null below.
  context->scoringTraceLevel =
      trace != nullptr && trace->isComponentActive(VEK_COMP_SCORING) ? static_cast<int>(trace->getTraceLevel()) : 0;
  if (context->scoringTraceLevel > 1) {
    std::string line = "Codepage number (mbcsCCSID): " + std::to_string(codePage);
    trace->trace(line.c_str(), VEK_COMP_SCORING, 2);
  }
  return rc;
}

// Keeps its own copy of the text; a null text stays null.
VEKVEKException::VEKVEKException(long n, short s, const char* t) : number(n), severity(s), text(nullptr) {
  if (t != nullptr) {
    text = new char[std::strlen(t) + 1];
    std::strcpy(text, t);
  }
}

VEKVEKException::VEKVEKException(const VEKVEKException& other) : VEKVEKException(other.number, other.severity, other.text) {}

// The copy is made before anything changes, so a failed allocation leaves this object as it was.
// After the swaps, the copy's destructor frees the old text.
VEKVEKException& VEKVEKException::operator=(const VEKVEKException& other) {
  if (this != &other) {
    VEKVEKException copy(other);
    std::swap(number, copy.number);
    std::swap(severity, copy.severity);
    std::swap(text, copy.text);
  }
  return *this;
}

VEKVEKException::~VEKVEKException() { delete[] text; }
