// The locator store and the exported locator functions. Each function checks its arguments and the
// store in force on the calling thread; none of them can write outside the buffers it is given.
#include "platform/orx/lob_locators.h"

#include <cstring>
#include <limits>
#include <new>

namespace orx {

// Implements create, append, length, substr and free on byte strings kept in a map from locator
// number to object. Each exported function first returns any code injected for it on this thread,
// then works on the store that currentLocatorStore points to. A routine creates an empty object,
// grows it by appending, reads it by position and frees it. Results go through out parameters,
// while the return value carries only the status.
__thread LocatorStore* currentLocatorStore = nullptr;

namespace {

// Indexed by the enumerator's value, so the size must grow with LocatorFunction. Zero means no
// injected failure.
thread_local int injected[5] = {0, 0, 0, 0, 0};

int injectedCode(LocatorFunction function) { return injected[static_cast<int>(function)]; }

// The object behind a locator pointer of the current store; code receives the failure, if any.
LocatorStore::Object* objectOf(sqludf_locator* locator, int& code) {
  if (!currentLocatorStore) {
    code = SQLUDF_NO_ROUTINE_CALL;
    return nullptr;
  }
  if (!locator) {
    code = SQLUDF_BAD_ARGUMENT;
    return nullptr;
  }
  // The pointer goes straight into the map's node, so it stays valid while other locators are
  // added or released, but not once this one is released or the store cleared.
  LocatorStore::Object* object = currentLocatorStore->find(*locator);
  code = object ? SQLUDF_LOCATOR_OK : SQLUDF_BAD_LOCATOR;
  return object;
}

} // namespace

sqludf_locator LocatorStore::add(std::string bytes, int type) {
  // Skips 0 and numbers still in use, which matters once the counter has wrapped: with next_ at 0
  // and locator 1 live, the new locator is 2.
  while (next_ == 0 || objects_.count(next_))
    ++next_;
  sqludf_locator id = next_++;
  objects_[id] = Object{std::move(bytes), type};
  return id;
}

LocatorStore::Object* LocatorStore::find(sqludf_locator locator) {
  auto it = objects_.find(locator);
  return it == objects_.end() ? nullptr : &it->second;
}

bool LocatorStore::release(sqludf_locator locator) { return objects_.erase(locator) != 0; }

void injectLocatorFailure(LocatorFunction function, int code) { injected[static_cast<int>(function)] = code; }

} // namespace orx

using orx::LocatorFunction;
using orx::LocatorStore;

extern "C" int sqludf_length(sqludf_locator* locator, int32_t* length) {
  if (int code = orx::injectedCode(LocatorFunction::Length))
    return code;
  int code;
  LocatorStore::Object* object = orx::objectOf(locator, code);
  if (!object)
    return code;
  if (!length)
    return SQLUDF_BAD_ARGUMENT;
  *length = static_cast<int32_t>(object->bytes.size());
  return SQLUDF_LOCATOR_OK;
}

extern "C" int sqludf_substr(sqludf_locator* locator, int32_t start, int32_t count, unsigned char* buffer,
                             int32_t* returned) {
  if (int code = orx::injectedCode(LocatorFunction::Substr))
    return code;
  int code;
  LocatorStore::Object* object = orx::objectOf(locator, code);
  if (!object)
    return code;
  if (!buffer || !returned || start < 1 || count < 0)
    return SQLUDF_BAD_ARGUMENT;
  size_t size = object->bytes.size();
  size_t from = static_cast<size_t>(start) - 1;
  // The test on from keeps the unsigned subtraction from wrapping. With 10 bytes, start 8 and
  // count 5 give from 7 and n 3; start 11 gives n 0, which is still a success.
  size_t n = from >= size ? 0 : std::min(size - from, static_cast<size_t>(count));
  if (n)
    std::memcpy(buffer, object->bytes.data() + from, n);
  *returned = static_cast<int32_t>(n);
  return SQLUDF_LOCATOR_OK;
}

extern "C" int sqludf_create_locator(int type, sqludf_locator* locator) {
  if (int code = orx::injectedCode(LocatorFunction::CreateLocator))
    return code;
  if (!orx::currentLocatorStore)
    return SQLUDF_NO_ROUTINE_CALL;
  if (!locator || (type != SQLUDF_LOCATOR_BLOB && type != SQLUDF_LOCATOR_CLOB))
    return SQLUDF_BAD_ARGUMENT;
  // Running out of memory becomes a return code, so that std::bad_alloc does not leave through the
  // C interface.
  try {
    *locator = orx::currentLocatorStore->add(std::string(), type);
  } catch (const std::bad_alloc&) {
    return SQLUDF_NO_STORAGE;
  }
  return SQLUDF_LOCATOR_OK;
}

extern "C" int sqludf_append(sqludf_locator* locator, const unsigned char* buffer, int32_t count, int32_t* newLength) {
  if (int code = orx::injectedCode(LocatorFunction::Append))
    return code;
  int code;
  LocatorStore::Object* object = orx::objectOf(locator, code);
  if (!object)
    return code;
  if (count < 0 || (count > 0 && !buffer))
    return SQLUDF_BAD_ARGUMENT;
  // Added as size_t, since an int32_t sum could overflow. A refused append leaves the object
  // unchanged, and lengths reached by appending fit the int32_t results.
  if (object->bytes.size() + static_cast<size_t>(count) > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    return SQLUDF_TOO_LARGE;
  try {
    object->bytes.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(count));
  } catch (const std::bad_alloc&) {
    return SQLUDF_NO_STORAGE;
  }
  if (newLength)
    *newLength = static_cast<int32_t>(object->bytes.size());
  return SQLUDF_LOCATOR_OK;
}

extern "C" int sqludf_free_locator(sqludf_locator* locator) {
  if (int code = orx::injectedCode(LocatorFunction::FreeLocator))
    return code;
  int code;
  if (!orx::objectOf(locator, code))
    return code;
  // The caller's variable keeps its number, so freeing it again at once gives SQLUDF_BAD_LOCATOR.
  orx::currentLocatorStore->release(*locator);
  return SQLUDF_LOCATOR_OK;
}
