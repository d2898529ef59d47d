// Calling external routines, directly through the call table or through libffi. Every buffer a routine
// receives is owned here and sized from the registration: a routine that writes past the registered
// length of a text or large-object result is caught after the call (22001) instead of being copied; an
// escaping C++ exception becomes 38503.
#include "platform/orx/routine_call.h"

#include "platform/orx/decimal.h"
#include "platform/orx/routine_library.h"

#include <algorithm>
#include <charconv>
#include <array>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <utility>

namespace orx {
namespace {

// Routines read the code pages at these byte offsets, whatever the structure is called on their side.
static_assert(offsetof(sqludf_dbinfo, db_cdpg) == 260, "single-byte code page at byte 260");
static_assert(offsetof(sqludf_dbinfo, db_cdpg.composite) == 268, "composite code page at byte 268");

constexpr uint32_t kUtf8CodePage = 1208;
constexpr uint32_t kUcs2CodePage = 1200;
constexpr size_t kMessageChars = SQLUDF_MESSAGE_SIZE - 1;

std::recursive_mutex& exclusiveRoutines() {
  static std::recursive_mutex mutex;
  return mutex;
}

size_t words(size_t bytes) { return (bytes + sizeof(uint64_t) - 1) / sizeof(uint64_t); }

bool fixedKind(ArgumentKind kind) { return kind != ArgumentKind::Text && kind != ArgumentKind::Lob; }

bool validSqlstate(const char* state) {
  return std::all_of(state, state + 5, [](char c) { return std::isdigit((unsigned char)c) || std::isupper((unsigned char)c); });
}

std::string numberText(const RoutineValue& v) {
  if (v.type == RoutineValue::Integer) {
    char text[RoutineInvocation::kIntegerTextSize];
    return std::string(text, RoutineInvocation::integerText(v.integer, text));
  }
  char text[RoutineInvocation::kRealTextSize];
  return std::string(text, RoutineInvocation::realText(v.real, text));
}

// The value as a number: null, or the SQLSTATE of text that is none (22018) or lies beyond a double
// (22003). Text reads by the rule of a cast, so hexadecimal, "inf" and "nan" are no numbers.
const char* numberOf(const RoutineValue& v, bool& integral, int64_t& integer, double& real) {
  if (v.type == RoutineValue::Integer) {
    integral = true;
    integer = v.integer;
    real = static_cast<double>(v.integer);
    return nullptr;
  }
  integral = false;
  if (v.type == RoutineValue::Real) {
    real = v.real;
    return nullptr;
  }
  const char* failure = readRealText(v.data, v.size, real);
  // A text such as "1e-400" reads as 0 though it names no zero: too small for a double, it is out of
  // range for the parameter rather than passed as 0, which to a routine often means "none" or
  // "automatic". Its digits before the exponent tell.
  if (!failure && real == 0)
    for (size_t i = 0; i < v.size && v.data[i] != 'e' && v.data[i] != 'E'; ++i)
      if (v.data[i] >= '1' && v.data[i] <= '9')
        return "22003";
  return failure;
}

template <class T> bool storeIntegral(char* buffer, bool integral, int64_t integer, double real) {
  if (!integral) {
    // A real other than zero that would be cut to 0 is refused: to a routine 0 often means "none" or
    // "automatic", which nobody asked for with 0.5 or 4.9e-324.
    if (!std::isfinite(real) || real < static_cast<double>(std::numeric_limits<T>::min()) ||
        real > static_cast<double>(std::numeric_limits<T>::max()) || (real != 0 && std::fabs(real) < 1))
      return false;
    integer = static_cast<int64_t>(real);
  }
  if (integer < std::numeric_limits<T>::min() || integer > std::numeric_limits<T>::max())
    return false;
  T value = static_cast<T>(integer);
  std::memcpy(buffer, &value, sizeof value);
  return true;
}

// The call table: entry N calls a routine with the first N pointers of the call. Every parameter of
// both conventions is a pointer and pointers of every type travel alike, so one template over the count
// makes every entry. Functions and methods return nothing; procedures return an int nobody reads.
using DirectCall = void (*)(void* entry, void* const* pointers);

template <size_t> using Pointer = void*;

template <class R, size_t... I> void callWith(void* entry, void* const* pointers, std::index_sequence<I...>) {
  (void)pointers;
  reinterpret_cast<R (*)(Pointer<I>...)>(entry)(pointers[I]...);
}

template <class R, size_t N> void directCall(void* entry, void* const* pointers) {
  callWith<R>(entry, pointers, std::make_index_sequence<N>());
}

template <class R, size_t... N> constexpr std::array<DirectCall, sizeof...(N)> callTable(std::index_sequence<N...>) {
  return {{&directCall<R, N>...}};
}

constexpr size_t kTableSize = RoutineInvocation::kCallTablePointers + 1;
constexpr std::array<DirectCall, kTableSize> kFunctionCalls = callTable<void>(std::make_index_sequence<kTableSize>());
constexpr std::array<DirectCall, kTableSize> kProcedureCalls = callTable<int>(std::make_index_sequence<kTableSize>());

} // namespace

bool RoutineInvocation::prepare(const RoutineDefinition& definition, sqlite3* db, const std::string& authid,
                                RoutineStatus& status) {
  if (results_) {
    results_->drop(slots_.back().pooled);
    results_ = nullptr;
  }
  definition_ = definition;
  procedure_ = definition.routineType == 'P';
  threadsafe_ = definition.threadsafe;
  hasResult_ = definition.hasResult;
  // The database name is the file's name without its ".db".
  const char* file = sqlite3_db_filename(db, "main");
  std::string databaseName = file ? file : "";
  databaseName = databaseName.substr(databaseName.rfind('/') + 1);
  if (databaseName.size() > 3 && databaseName.compare(databaseName.size() - 3, 3, ".db") == 0)
    databaseName.resize(databaseName.size() - 3);
  RoutineLoadError error;
  entry_ = resolveRoutineEntry(definition.externalName, error);
  if (!entry_) {
    status = {error.sqlstate, error.message};
    return false;
  }
  routineName_ = definition.qualifiedName();
  specificName_ = definition.specific;
  std::vector<RoutineArgument> all = definition.arguments;
  if (definition.hasResult)
    all.push_back(definition.result);
  slots_.assign(all.size(), Slot());
  size_t indicatorCount = 0;
  size_t resultBytes = 0;  // of a function's text or large object result, written into a pooled buffer
  for (size_t i = 0; i < all.size(); ++i) {
    Slot& slot = slots_[i];
    slot.argument = all[i];
    slot.firstIndicator = indicatorCount;
    indicatorCount += slot.argument.structured ? 2 : 1;
    const RoutineArgument& a = slot.argument;
    size_t bytes = fixedKind(a.kind) || a.locator ? sizeof(uint64_t)
                   : a.kind == ArgumentKind::Text ? static_cast<size_t>(a.length) + 1
                   : a.mode == 'I'                ? sizeof(uint32_t) + 64
                                                  : sizeof(uint32_t) + static_cast<size_t>(a.length) + 1;
    // Such a result is written into a buffer of the pool below, as large as its declared length (often
    // megabytes): its own storage is made only when the pool cannot be had, so that every call site
    // (a statement may hold several of the same routine) does not clear megabytes it never uses.
    const bool pooledResult = !procedure_ && definition.hasResult && i + 1 == all.size() && !a.locator &&
                              !a.structured && (a.kind == ArgumentKind::Lob || (a.kind == ArgumentKind::Text && a.length > 0));
    if (pooledResult)
      resultBytes = words(bytes) * sizeof(uint64_t);
    slot.storage.assign(pooledResult ? 1 : words(bytes), 0);
    slot.fixed = fixedKind(a.kind) && !a.locator && !a.structured;
    if (slot.fixed && a.kind == ArgumentKind::Double)
      slot.quick = Quick::Double;
    else if (slot.fixed && a.kind == ArgumentKind::Integer)
      slot.quick = Quick::Integer;
    else if (a.kind == ArgumentKind::Text && !a.locator && !a.structured && a.length > 0)
      slot.quick = Quick::Text;
    slot.byValueLob = a.kind == ArgumentKind::Lob && !a.locator && !a.structured;
  }
  indicators_.assign(indicatorCount, 0);
  outputSlots_.clear();
  usesLocators_ = false;
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].argument.mode != 'I')
      outputSlots_.push_back(i);
    usesLocators_ = usesLocators_ || slots_[i].argument.locator;
  }
  resultOnly_ = definition.hasResult && outputSlots_.size() == 1 && outputSlots_[0] == slots_.size() - 1;
  if (definition.scratchpad > 0) {
    size_t data = std::max<size_t>(static_cast<size_t>(definition.scratchpad), SQLUDF_SCRATCHPAD_DEFAULT);
    scratchpad_.assign(words(sizeof(uint32_t) + data), 0);
    uint32_t length = static_cast<uint32_t>(definition.scratchpad);
    std::memcpy(scratchpad_.data(), &length, sizeof length);
  }
  dbinfo_ = sqludf_dbinfo{};
  dbinfo_.dbnamelen = static_cast<uint16_t>(std::min<size_t>(databaseName.size(), sizeof dbinfo_.dbname));
  std::memcpy(dbinfo_.dbname, databaseName.data(), dbinfo_.dbnamelen);
  dbinfo_.authidlen = static_cast<uint16_t>(std::min<size_t>(authid.size(), sizeof dbinfo_.authid));
  std::memcpy(dbinfo_.authid, authid.data(), dbinfo_.authidlen);
  dbinfo_.db_cdpg.sbcs = kUtf8CodePage;
  dbinfo_.db_cdpg.dbcs = kUcs2CodePage;
  dbinfo_.db_cdpg.composite = kUtf8CodePage;

  pointers_.clear();
  bool procedure = definition.routineType == 'P';
  size_t argumentCount = definition.arguments.size();
  for (size_t i = 0; i < argumentCount; ++i)
    pointers_.push_back(buffer(slots_[i]));
  if (procedure) {
    pointers_.push_back(indicators_.data());
  } else {
    if (definition.hasResult) {
      // A text or large object result is written into a buffer that SQLite can take over as it stands.
      Slot& result = slots_.back();
      if ((result.quick == Quick::Text || result.byValueLob) && !results_) {
        results_ = new ResultBuffers(resultBytes);
        result.pooled = results_->take();
        if (!result.pooled) {
          results_->drop(nullptr);
          results_ = nullptr;
          result.storage.assign(words(resultBytes), 0);
        }
      }
      resultPointer_ = pointers_.size();
      pointers_.push_back(buffer(result));
    }
    for (int16_t& indicator : indicators_)
      pointers_.push_back(&indicator);
  }
  pointers_.push_back(sqlstate_);
  pointers_.push_back(const_cast<char*>(routineName_.c_str()));
  pointers_.push_back(const_cast<char*>(specificName_.c_str()));
  pointers_.push_back(message_);
  if (!procedure && !scratchpad_.empty())
    pointers_.push_back(scratchpad_.data());
  if (!procedure && definition.finalCall)
    pointers_.push_back(&callType_);
  if (definition.dbinfo)
    pointers_.push_back(&dbinfo_);
  direct_ = nullptr;
  if (pointers_.size() <= kCallTablePointers) {
    direct_ = (procedure ? kProcedureCalls : kFunctionCalls)[pointers_.size()];
    return true;
  }
  values_.resize(pointers_.size());
  for (size_t i = 0; i < pointers_.size(); ++i)
    values_[i] = &pointers_[i];
  types_.assign(pointers_.size(), &ffi_type_pointer);
  if (ffi_prep_cif(&cif_, FFI_DEFAULT_ABI, static_cast<unsigned>(types_.size()),
                   procedure ? &ffi_type_sint : &ffi_type_void, types_.data()) != FFI_OK) {
    status = {"58004", "The call of routine \"" + routineName_ + "\" cannot be prepared"};
    return false;
  }
  return true;
}

RoutineInvocation::~RoutineInvocation() {
  if (results_)
    results_->drop(slots_.back().pooled);
}

char* ResultBuffers::take() {
  Header* h = spare_.exchange(nullptr, std::memory_order_acquire);
  if (!h) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!free_.empty()) {
      h = free_.back();
      free_.pop_back();
    }
  }
  if (!h) {
    h = static_cast<Header*>(std::malloc(sizeof(Header) + bytes_));
    if (!h)
      return nullptr;
    h->pool = this;
  }
  char* buffer = reinterpret_cast<char*>(h + 1);
  buffer[0] = 0;
  return buffer;
}

void ResultBuffers::put(Header* h) {
  Header* none = nullptr;
  // After drop the buffer is freed below; one that slips in as drop runs is freed with the pool.
  if (owned_.load(std::memory_order_acquire) &&
      spare_.compare_exchange_strong(none, h, std::memory_order_release, std::memory_order_relaxed))
    return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (owned_ && free_.size() < kKeep) {
      free_.push_back(h);
      h = nullptr;
    }
  }
  std::free(h);
}

void ResultBuffers::release(void* buffer) {
  ResultBuffers* pool = header(buffer)->pool;
  pool->put(header(buffer));
  if (pool->refs_.fetch_sub(1, std::memory_order_acq_rel) == 1)
    delete pool;
}

void ResultBuffers::drop(char* buffer) {
  std::vector<Header*> kept;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    owned_ = false;
    kept.swap(free_);
  }
  if (Header* spare = spare_.exchange(nullptr, std::memory_order_acquire))
    kept.push_back(spare);
  if (buffer)
    kept.push_back(header(buffer));
  for (Header* h : kept)
    std::free(h);
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1)
    delete this;
}

void RoutineInvocation::reserve(Slot& slot, size_t bytes) {
  if (slot.storage.size() * sizeof(uint64_t) < bytes)
    slot.storage.resize(words(bytes));
  size_t index = static_cast<size_t>(&slot - slots_.data());
  if (index < definition_.arguments.size())
    pointers_[index] = buffer(slot);
}

bool RoutineInvocation::convertArgument(Slot& slot, size_t index, const RoutineValue& value, RoutineStatus& status) {
  const RoutineArgument& a = slot.argument;
  char* out = buffer(slot);
  if (slot.byValueLob)
    pointers_[index] = out;  // the argument's own buffer again after a result passed without a copy
  if (value.type == RoutineValue::Null) {
    setIndicators(slot, -1);
    std::memset(out, 0, std::min<size_t>(slot.storage.size() * sizeof(uint64_t), 8));
    return true;
  }
  setIndicators(slot, 0);
  auto tooLong = [&](size_t size) {
    status = {"22001", "A value of " + std::to_string(size) + " bytes is longer than the " +
                           std::to_string(a.length) + " bytes of parameter " + std::to_string(index + 1) + " (" +
                           a.typeName + (a.typeRemark.empty() ? "" : "; " + a.typeRemark) + ") of routine \"" +
                           routineName_ + "\""};
    return false;
  };
  bool bytes = value.type == RoutineValue::Text || value.type == RoutineValue::Bytes;
  if (fixedKind(a.kind)) {
    bool integral = false;
    int64_t integer = 0;
    double real = 0;
    if (const char* failure = numberOf(value, integral, integer, real)) {
      status = {failure, "Parameter " + std::to_string(index + 1) + " of routine \"" + routineName_ + "\" is " +
                             (std::strcmp(failure, "22003") == 0 ? "out of range" : "not a number")};
      return false;
    }
    bool ok = true;
    switch (a.kind) {
    case ArgumentKind::SmallInt: ok = storeIntegral<int16_t>(out, integral, integer, real); break;
    case ArgumentKind::Integer: ok = storeIntegral<int32_t>(out, integral, integer, real); break;
    case ArgumentKind::BigInt: ok = storeIntegral<int64_t>(out, integral, integer, real); break;
    case ArgumentKind::Real: { float f = static_cast<float>(real); std::memcpy(out, &f, sizeof f); break; }
    default: std::memcpy(out, &real, sizeof real); break;
    }
    if (!ok)
      status = {"22003", "Parameter " + std::to_string(index + 1) + " of routine \"" + routineName_ +
                             "\" is out of range"};
    return ok;
  }
  std::string converted;
  const char* data = value.data;
  size_t size = value.size;
  if (!bytes) {
    converted = numberText(value);
    data = converted.data();
    size = converted.size();
  }
  if (a.length > 0 && size > static_cast<size_t>(a.length))
    return tooLong(size);
  if (a.kind == ArgumentKind::Text) {
    if (size)
      std::memcpy(out, data, size);
    out[size] = 0;
    return true;
  }
  if (a.locator) {
    if (slot.locator)
      locators_.release(slot.locator);
    slot.locator = locators_.add(std::string(data, size), a.binary ? SQLUDF_LOCATOR_BLOB : SQLUDF_LOCATOR_CLOB);
    std::memcpy(out, &slot.locator, sizeof slot.locator);
    return true;
  }
  // An INOUT value may come back longer than it went in: its buffer holds the registered length.
  reserve(slot, sizeof(uint32_t) + (a.mode == 'B' ? static_cast<size_t>(a.length) : size) + 1);
  storeLob(buffer(slot), data, size);
  return true;
}

// Prepares an output slot (result, OUT or INOUT) before a call.
void RoutineInvocation::resetOutput(Slot& slot) {
  const RoutineArgument& a = slot.argument;
  char* out = buffer(slot);
  if (a.mode == 'B')
    return;  // an INOUT value keeps its input (its buffer was sized for the registered length)
  // A procedure's OUT value is null until the procedure sets its indicator; a function's result is not.
  if (a.locator) {
    setIndicators(slot, procedure_ ? -1 : 0);
    std::memset(out, 0, sizeof(uint64_t));
  } else if (a.kind == ArgumentKind::Lob) {
    resetLob(slot, out);  // the length word holds the capacity on entry
  } else if (a.kind == ArgumentKind::Text) {
    resetText(slot, out);
  } else {
    setIndicators(slot, procedure_ ? -1 : 0);
  }
}

void RoutineInvocation::invokeThroughLibffi() {
  ffi_arg returned = 0;
  ffi_call(&cif_, reinterpret_cast<void (*)()>(entry_), &returned, values_.data());
}

void RoutineInvocation::invokeInTurn() {
  // Every routine runs inside this process, also a fenced one: those not registered THREADSAFE take
  // turns. The lock is recursive, as such a routine may run SQL that calls another.
  std::lock_guard<std::recursive_mutex> turn(exclusiveRoutines());
  invoke();
}

bool RoutineInvocation::thrown(const char* what, RoutineStatus& status, bool memory) noexcept {
  const char* state = memory ? "HY001" : "38503";
  try {
    status = {state, memory ? "Memory is exhausted in the call of routine \"" + routineName_ + "\""
                            : "The routine \"" + routineName_ + "\" ended with an exception" +
                                  (what ? std::string(": ") + what : "")};
  } catch (...) {
    // Five characters fit the string's own room: no allocation.
    status.message.clear();
    status.sqlstate.assign(state, 5);
  }
  return false;
}

bool RoutineInvocation::routineState(RoutineStatus& status, RoutineStatus& warning) {
  std::string state(sqlstate_, 5);
  std::string text(message_, strnlen(message_, kMessageChars));
  if (!validSqlstate(sqlstate_)) {
    status = {"39001", "The routine \"" + routineName_ + "\" returned an invalid SQLSTATE"};
    return false;
  }
  if (text.empty())
    text = "The routine \"" + routineName_ + "\" (specific name \"" + specificName_ + "\") returned SQLSTATE " + state;
  if (state.compare(0, 2, "01") == 0) {
    warning = {state, text};
    return true;
  }
  status = {state, text};
  return false;
}

bool RoutineInvocation::readSlot(Slot& slot, RoutineValue& value, RoutineStatus& status) {
  const RoutineArgument& a = slot.argument;
  value = RoutineValue();
  if (indicators_[slot.firstIndicator] < 0)
    return true;
  const char* in = buffer(slot);
  auto tooLong = [&]() {
    status = {"22001", "The routine \"" + routineName_ + "\" wrote a value longer than the registered " +
                           std::to_string(a.length) + " bytes of its " + a.typeName + (a.name.empty() ? "" : " " + a.name)};
    return false;
  };
  if (fixedKind(a.kind)) {
    readNumber(a.kind, in, value);
    return true;
  }
  value.type = a.binary ? RoutineValue::Bytes : RoutineValue::Text;
  if (a.kind == ArgumentKind::Text) {
    const void* end = std::memchr(in, 0, static_cast<size_t>(a.length) + 1);
    if (!end)
      return tooLong();
    value.data = in;
    value.size = static_cast<size_t>(static_cast<const char*>(end) - in);
    return true;
  }
  if (a.locator) {
    std::memcpy(&slot.locator, in, sizeof slot.locator);
    LocatorStore::Object* object = locators_.find(slot.locator);
    if (!object) {
      status = {"0F001", "The routine \"" + routineName_ + "\" returned an invalid locator"};
      slot.locator = 0;
      return false;
    }
    if (a.length > 0 && object->bytes.size() > static_cast<size_t>(a.length))
      return tooLong();
    value.data = object->bytes.data();
    value.size = object->bytes.size();
    return true;
  }
  return readLob(slot, in, value) || tooLong();
}

void RoutineInvocation::releaseLocators() {
  for (Slot& slot : slots_) {
    if (slot.locator)
      locators_.release(slot.locator);
    slot.locator = 0;
  }
}

const char* RoutineInvocation::scratchpad() const {
  return scratchpad_.empty() ? nullptr : reinterpret_cast<const char*>(scratchpad_.data()) + sizeof(uint32_t);
}

} // namespace orx
