// The locator store of a statement: large objects a routine reaches through 32-bit locators. The store
// in force is per thread (a routine runs on its caller's thread); LocatorScope installs one for the
// duration of a call. Test hooks make each locator function fail with a chosen code.
#pragma once

#include "platform/orx/sqludf.h"

#include <cstdint>
#include <map>
#include <string>

namespace orx {

//! Large objects behind locators, owned by one statement (or one call site of it).
class LocatorStore {
public:
  //! One object: its bytes and its type code (404 BLOB, 408 CLOB).
  struct Object {
    std::string bytes;
    int type = SQLUDF_LOCATOR_BLOB;
  };
  //! A new locator on bytes.
  sqludf_locator add(std::string bytes, int type);
  //! The object behind locator, or null.
  Object* find(sqludf_locator locator);
  //! Releases locator; false when unknown.
  bool release(sqludf_locator locator);
  //! Releases every object.
  void clear() { objects_.clear(); }
  //! Number of live objects.
  size_t size() const { return objects_.size(); }

private:
  std::map<sqludf_locator, Object> objects_;
  sqludf_locator next_ = 1;
};

//! The store the locator functions of this thread use (null outside a routine call). A plain pointer
//! with no initialiser to run: every routine call reads and writes it without a check for one.
extern __thread LocatorStore* currentLocatorStore;

//! Makes store the one the locator functions of this thread use until the scope ends. Inline: every
//! routine call opens one.
class LocatorScope {
public:
  explicit LocatorScope(LocatorStore* store) : previous_(currentLocatorStore) { currentLocatorStore = store; }
  ~LocatorScope() { currentLocatorStore = previous_; }
  LocatorScope(const LocatorScope&) = delete;
  LocatorScope& operator=(const LocatorScope&) = delete;

private:
  LocatorStore* previous_;
};

//! The locator functions, for test hooks.
enum class LocatorFunction { Length, Substr, CreateLocator, Append, FreeLocator };

//! Test hook: from now on function returns code on this thread (0: behaves normally again).
void injectLocatorFailure(LocatorFunction function, int code);

} // namespace orx
