// One prepared invocation of an external routine: the buffers of every argument, the result, the null
// indicators, SQLSTATE and message, scratchpad, call type and database information, laid out once per
// call site and reused for every call. Scalar functions and methods use the PARAMETER STYLE SQL order;
// procedures pass one array of null indicators after their parameters. Both conventions pass pointers
// only, so the call goes through a table of direct calls, one per pointer count, chosen when the call is
// prepared; a signature longer than the table goes through libffi.
#pragma once

#include "platform/orx/lob_locators.h"
#include "platform/orx/routine_registry.h"
#include "platform/orx/shortest_real.h"
#include "platform/orx/small_move.h"
#include "platform/orx/sqludf.h"

#include <ffi.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

namespace orx {

//! A failure or warning raised by or about a routine call.
struct RoutineStatus {
  std::string sqlstate;  //!< five characters; empty: none
  std::string message;   //!< text for the diagnostic
};

//! A value handed in or out: null, an integer, a real or bytes (text or binary).
struct RoutineValue {
  enum Type { Null, Integer, Real, Text, Bytes } type = Null;
  int64_t integer = 0;
  double real = 0;
  const char* data = nullptr;  //!< Text and Bytes: valid until the next call
  size_t size = 0;
};

//! Buffers of text and large object results handed to SQLite without a copy: SQLite owns a buffer until it calls
//! release, which puts it back for a later call. The pool lives while its invocation or any buffer does.
class ResultBuffers {
public:
  //! A pool of buffers of bytes each, owned by the caller until drop().
  explicit ResultBuffers(size_t bytes) : bytes_(bytes) { free_.reserve(kKeep); }
  ResultBuffers(const ResultBuffers&) = delete;
  ResultBuffers& operator=(const ResultBuffers&) = delete;
  //! A buffer for the owner (null when memory is short).
  char* take();
  //! The owner hands a buffer on: it comes back through release.
  void lend() { refs_.fetch_add(1, std::memory_order_relaxed); }
  //! Returns a buffer lent (the destructor SQLite calls).
  static void release(void* buffer);
  //! Returns a buffer lent as the bytes of a large object by value, after its length word.
  static void releaseLob(void* bytes) { release(static_cast<char*>(bytes) - sizeof(uint32_t)); }
  //! The owner gives up the pool and its buffer (may be null).
  void drop(char* buffer);

private:
  struct alignas(16) Header {
    ResultBuffers* pool;
  };
  static constexpr size_t kKeep = 4;  // free buffers kept for later calls
  static Header* header(void* buffer) { return reinterpret_cast<Header*>(static_cast<char*>(buffer) - sizeof(Header)); }
  void put(Header* h);
  ~ResultBuffers() { std::free(spare_.load(std::memory_order_acquire)); }

  const size_t bytes_;
  std::atomic<long> refs_{1};  // the owner's and one per buffer lent
  std::mutex mutex_;
  std::atomic<bool> owned_{true};
  std::vector<Header*> free_;
  // One free buffer passed between a release and the next take without the mutex: the common round
  // trip of a result that SQLite drops before the next row's result comes.
  std::atomic<Header*> spare_{nullptr};
};

class RoutineInvocation {
public:
  //! The most pointers a call through the call table passes; a longer signature goes through libffi.
  static constexpr size_t kCallTablePointers = 128;

  //! Lays out the call of definition for a caller on db as authid, resolving its entry; false with status.
  bool prepare(const RoutineDefinition& definition, sqlite3* db, const std::string& authid, RoutineStatus& status);
  RoutineInvocation() = default;
  ~RoutineInvocation();
  RoutineInvocation(const RoutineInvocation&) = delete;
  RoutineInvocation& operator=(const RoutineInvocation&) = delete;

  //! The definition being called.
  const RoutineDefinition& definition() const { return definition_; }
  //! Sets argument index (0-based) for the next call; false with status (22001 when longer than declared).
  [[gnu::always_inline]] bool setArgument(size_t index, const RoutineValue& value, RoutineStatus& status) {
    // The common cases without a call: numbers that fit their parameter, text that fits its buffer.
    Slot& slot = slots_[index];
    if (value.type == RoutineValue::Integer) {
      if (setInteger(index, value.integer))
        return true;
      return convertArgument(slot, index, value, status);
    }
    switch (slot.quick) {
    case Quick::Double:
      if (value.type == RoutineValue::Real) {
        storeReal(slot, value.real);
        return true;
      }
      break;
    case Quick::Integer:
      if (value.type == RoutineValue::Real && realFits(value.real)) {
        storeInteger(slot, static_cast<int32_t>(static_cast<int64_t>(value.real)));
        return true;
      }
      break;
    case Quick::Text:
      if (value.type == RoutineValue::Text && value.size <= static_cast<size_t>(slot.argument.length)) {
        storeText(slot, value.data, value.size);
        return true;
      }
      break;
    case Quick::None:
      if ((value.type == RoutineValue::Text || value.type == RoutineValue::Bytes) && setBytes(index, value.data, value.size))
        return true;
      break;
    }
    return convertArgument(slot, index, value, status);
  }
  //! Sets argument index from a real when it is a DOUBLE, an INTEGER the real fits, or a VARCHAR or CHAR
  //! its text fits (as setArgument would); false otherwise, the argument not set (setArgument then
  //! converts the real, or refuses it as too long).
  [[gnu::always_inline]] bool setReal(size_t index, double real) {
    Slot& slot = slots_[index];
    if (slot.quick == Quick::Double) {
      storeReal(slot, real);
      return true;
    }
    if (slot.quick == Quick::Integer && realFits(real)) {
      storeInteger(slot, static_cast<int32_t>(static_cast<int64_t>(real)));
      return true;
    }
    if (slot.quick == Quick::Text) {
      if (slot.storage.size() * sizeof(uint64_t) >= kRealTextSize) {
        // Room for any number's text: written where the routine reads it, not copied there. A text
        // too long for the parameter leaves the buffer changed, but then the call does not happen.
        char* out = buffer(slot);
        size_t size = realText(real, *reinterpret_cast<char(*)[kRealTextSize]>(out));
        if (size > static_cast<size_t>(slot.argument.length))
          return false;
        indicators_[slot.firstIndicator] = 0;
        out[size] = 0;
        return true;
      }
      char text[kRealTextSize];
      return storeFittingText(slot, text, realText(real, text));
    }
    return false;
  }
  //! Sets argument index from an integer when it is a DOUBLE, an INTEGER the integer fits, or a VARCHAR
  //! or CHAR its decimal text fits (as setArgument would); false, and nothing set, otherwise.
  [[gnu::always_inline]] bool setInteger(size_t index, int64_t integer) {
    Slot& slot = slots_[index];
    switch (slot.quick) {
    case Quick::Double: storeReal(slot, static_cast<double>(integer)); return true;
    case Quick::Integer:
      if (integer < INT32_MIN || integer > INT32_MAX)
        return false;
      storeInteger(slot, static_cast<int32_t>(integer));
      return true;
    case Quick::Text: {
      char text[kIntegerTextSize];
      return storeFittingText(slot, text, integerText(integer, text));
    }
    case Quick::None: break;
    }
    return false;
  }
  //! Room for the text of any 64-bit integer.
  static constexpr size_t kIntegerTextSize = 24;
  //! The text an integer passes as to a text parameter: its decimal digits, with a '-' when negative.
  static size_t integerText(int64_t integer, char (&text)[kIntegerTextSize]) {
    return static_cast<size_t>(std::to_chars(text, text + kIntegerTextSize, integer).ptr - text);
  }
  //! Room for the text of any double.
  static constexpr size_t kRealTextSize = kShortestRealSize;
  //! The text a real passes as to a text parameter: the shortest that reads back as the same double.
  static size_t realText(double real, char (&text)[kRealTextSize]) { return shortestRealText(real, text); }
  //! Sets argument index from text when it is a VARCHAR or CHAR the text fits (as setArgument would);
  //! false, and nothing set, otherwise.
  [[gnu::always_inline]] bool setText(size_t index, const char* data, size_t size) {
    Slot& slot = slots_[index];
    if (slot.quick != Quick::Text || size > static_cast<size_t>(slot.argument.length))
      return false;
    storeText(slot, data, size);
    return true;
  }
  //! Sets argument index from text or bytes when it is an input large object by value the value fits
  //! (as setArgument would); false, and nothing set, otherwise.
  [[gnu::always_inline]] bool setBytes(size_t index, const char* data, size_t size) {
    Slot& slot = slots_[index];
    if (!slot.byValueLob || slot.argument.mode != 'I' ||
        (slot.argument.length > 0 && size > static_cast<size_t>(slot.argument.length)))
      return false;
    if (slot.storage.size() * sizeof(uint64_t) < sizeof(uint32_t) + size + 1)
      reserve(slot, sizeof(uint32_t) + size + 1);
    char* out = buffer(slot);
    pointers_[index] = out;  // the argument's own buffer again after a result passed without a copy
    indicators_[slot.firstIndicator] = 0;
    storeLob(out, data, size);
    return true;
  }
  //! Whether setBytes would take size bytes for argument index.
  bool takesBytes(size_t index, size_t size) const {
    const Slot& slot = slots_[index];
    return slot.byValueLob && slot.argument.mode == 'I' &&
           (slot.argument.length <= 0 || size <= static_cast<size_t>(slot.argument.length));
  }
  //! Passes the result of previous's last call, of size bytes, as argument index of the next call
  //! without a copy: the routine reads it where previous wrote it. Only when both are large objects by
  //! value and the value fits the parameter; false, and nothing set, otherwise (setArgument then copies).
  bool passResult(size_t index, RoutineInvocation& previous, size_t size) {
    Slot& result = previous.slots_.back();
    if (!previous.hasResult_ || !result.byValueLob || previous.indicators_[result.firstIndicator] < 0)
      return false;
    return passLob(index, previous.buffer(result), size);
  }
  //! Passes lob, a large object of size bytes laid out as one by value (length word, bytes, NUL) that
  //! stays where it is until after the next call, as argument index of the next call without a copy.
  //! Only when the argument is an input large object by value the value fits; false, and nothing set,
  //! otherwise (setArgument then copies).
  bool passLob(size_t index, const char* lob, size_t size) {
    Slot& slot = slots_[index];
    if (!slot.byValueLob || slot.argument.mode != 'I' ||
        (slot.argument.length > 0 && size > static_cast<size_t>(slot.argument.length)))
      return false;
    pointers_[index] = const_cast<char*>(lob);
    indicators_[slot.firstIndicator] = 0;
    return true;
  }
  //! Calls the routine. call type is passed when registered with FINAL CALL. False with status for an
  //! error SQLSTATE or an escaping exception; warning receives a class-01 SQLSTATE.
  [[gnu::always_inline]] bool call(sqludf_call_type callType, RoutineStatus& status, RoutineStatus& warning) {
    beginCall(callType);
    LocatorScope scope(&locators_);
    try {
      if (threadsafe_)
        invoke();
      else
        invokeInTurn();
    } catch (const std::bad_alloc&) {
      return thrown(nullptr, status, true);
    } catch (const std::exception& e) {
      return thrown(e.what(), status);
    } catch (...) {
      return thrown(nullptr, status);
    }
    if (std::memcmp(sqlstate_, "00000", 5) == 0)
      return true;
    return routineState(status, warning);
  }
  //! The result (index -1) or an OUT/INOUT argument after a call; false with status when the routine
  //! wrote more than the registered length or an unknown locator.
  [[gnu::always_inline]] bool output(long index, RoutineValue& value, RoutineStatus& status) {
    Slot& slot = index < 0 ? slots_.back() : slots_[static_cast<size_t>(index)];
    if (slot.fixed) {  // a number: read without a call
      value = RoutineValue();
      if (indicators_[slot.firstIndicator] >= 0)
        readNumber(slot.argument.kind, slot.storage.data(), value);
      return true;
    }
    if (slot.byValueLob && indicators_[slot.firstIndicator] >= 0 && readLob(slot, buffer(slot), value))
      return true;  // a large object by value that fits its registered length: read without a call
    return readSlot(slot, value, status);
  }
  //! The result after a call when it is a DOUBLE or an INTEGER (as output reads it): the SQLite type it
  //! becomes (SQLITE_NULL for a null result) with real or integer set; 0 for a result of another type.
  [[gnu::always_inline]] int numberResult(double& real, int64_t& integer) {
    Slot& slot = slots_.back();
    if (!hasResult_ || (slot.quick != Quick::Double && slot.quick != Quick::Integer))
      return 0;
    if (indicators_[slot.firstIndicator] < 0)
      return SQLITE_NULL;
    if (slot.quick == Quick::Integer) {
      int32_t number;
      std::memcpy(&number, slot.storage.data(), sizeof number);
      integer = number;
      return SQLITE_INTEGER;
    }
    std::memcpy(&real, slot.storage.data(), sizeof real);
    return SQLITE_FLOAT;
  }
  //! Hands the text or large object result value (as output read it) to SQLite as ctx's result without
  //! a copy when it lies in a buffer of its own, and takes a fresh buffer for the next call; false, and
  //! nothing done, otherwise.
  bool lendResult(const RoutineValue& value, sqlite3_context* ctx) {
    Slot& slot = slots_.back();
    if (!slot.pooled || value.data != slot.pooled + (slot.byValueLob ? sizeof(uint32_t) : 0))
      return false;
    char* next = results_->take();
    if (!next)
      return false;
    results_->lend();
    if (!slot.byValueLob)  // a text result ends at its first NUL (as output read it): SQLite measures it
      sqlite3_result_text(ctx, slot.pooled, -1, &ResultBuffers::release);
    else if (value.type == RoutineValue::Bytes)
      sqlite3_result_blob(ctx, value.data, static_cast<int>(value.size), &ResultBuffers::releaseLob);
    else
      sqlite3_result_text(ctx, value.data, static_cast<int>(value.size), &ResultBuffers::releaseLob);
    slot.pooled = next;
    pointers_[resultPointer_] = next;
    return true;
  }
  // For a caller that enters the routine's code itself, as one of a run of calls taken in one call of
  // another entry of its library: where this call's arguments and result lie, and the call's start and
  // outcome as call() makes and reads them.

  //! The resolved entry.
  const void* entry() const { return entry_; }
  //! Whether the call is that of a scalar function with nothing kept or passed beside its arguments and
  //! result (no scratchpad, call type, dbinfo or locators) that may run on any thread.
  bool plainFunction() const {
    return !procedure_ && threadsafe_ && resultOnly_ && !usesLocators_ && !definition_.finalCall &&
           scratchpad_.empty() && !definition_.dbinfo;
  }
  //! Whether argument index is a DOUBLE, a VARCHAR or CHAR (passed NUL-terminated), an input large
  //! object by value.
  bool doubleArgument(size_t index) const { return slots_[index].quick == Quick::Double; }
  bool textArgument(size_t index) const { return slots_[index].quick == Quick::Text; }
  bool lobArgument(size_t index) const { return slots_[index].byValueLob && slots_[index].argument.mode == 'I'; }
  //! Whether the result is a large object by value.
  bool lobResult() const { return hasResult_ && slots_.back().byValueLob; }
  //! The registered length of argument index (-1: the result).
  long long registeredLength(long index) const {
    return (index < 0 ? slots_.back() : slots_[static_cast<size_t>(index)]).argument.length;
  }
  //! The buffer and null indicator the next call passes for argument index.
  const void* argumentBuffer(size_t index) const { return pointers_[index]; }
  const int16_t* argumentIndicator(size_t index) const { return &indicators_[slots_[index].firstIndicator]; }
  //! The result's buffer and null indicator for the next call.
  char* resultBuffer() { return buffer(slots_.back()); }
  int16_t* resultIndicator() { return &indicators_[slots_.back().firstIndicator]; }
  //! The SQLSTATE and message buffers the call passes.
  char* sqlstateBuffer() { return sqlstate_; }
  char* messageBuffer() { return message_; }
  //! Prepares the next call as call() does before entering the routine (outputs, SQLSTATE, message).
  [[gnu::always_inline]] void beginCall(sqludf_call_type callType) {
    std::memcpy(sqlstate_, "00000", SQLUDF_SQLSTATE_SIZE);
    message_[0] = 0;  // what a routine writes is read up to 70 characters, terminated or not
    callType_ = callType;
    if (resultOnly_)
      resetOutputSlot(slots_.back());
    else
      for (size_t i : outputSlots_)
        resetOutputSlot(slots_[i]);
  }
  //! The outcome of a call of this routine whose code wrote sqlstate and message (not "00000"), as
  //! call() reads it: false with status, or true with a warning.
  [[gnu::cold, gnu::noinline]] bool endCall(const char* sqlstate, const char* message, RoutineStatus& status,
                                            RoutineStatus& warning) {
    std::memcpy(sqlstate_, sqlstate, SQLUDF_SQLSTATE_SIZE);
    std::memcpy(message_, message, SQLUDF_MESSAGE_SIZE);
    return routineState(status, warning);
  }
  //! The outcome of a call of this routine that ended with an exception (what: its text, if any;
  //! memory: a failed allocation).
  [[gnu::cold, gnu::noinline]] bool endCallThrown(const char* what, RoutineStatus& status, bool memory = false) {
    return thrown(what, status, memory);
  }
  //! Frees the locators made for arguments and results of the last call.
  void releaseCallLocators() {
    if (usesLocators_)
      releaseLocators();
  }
  //! The statement's locators (for objects a routine creates and keeps).
  LocatorStore& locators() { return locators_; }
  //! The scratchpad data area (null when none), for tests of persistence.
  const char* scratchpad() const;
  //! Whether the prepared call goes through the call table (false: through libffi).
  bool throughCallTable() const { return direct_ != nullptr; }

private:
  enum class Quick : uint8_t { None, Double, Integer, Text };
  // What a call reads of a slot comes first, the argument's numbers and flags right after it: a chain
  // of calls per row finds each slot in a cache line or two.
  struct Slot {
    std::vector<uint64_t> storage;  // the buffer passed by address (8-byte aligned)
    char* pooled = nullptr;         // a text result's buffer from results_ (instead of storage)
    size_t firstIndicator = 0;      // into indicators_
    sqludf_locator locator = 0;     // locator made for this call
    bool fixed = false;             // a number passed by address, with one null indicator
    Quick quick = Quick::None;      // how setArgument copies a value without a call
    bool byValueLob = false;        // a large object by value: length word, then the bytes
    RoutineArgument argument;
  };
  char* buffer(Slot& slot) { return slot.pooled ? slot.pooled : reinterpret_cast<char*>(slot.storage.data()); }
  // An output slot before a call.
  [[gnu::always_inline]] void resetOutputSlot(Slot& slot) {
    if (slot.argument.mode == 'B')
      return;  // an INOUT value keeps its input
    if (slot.fixed)  // a number: only its indicator is reset
      indicators_[slot.firstIndicator] = procedure_ ? -1 : 0;
    else if (slot.byValueLob)  // the common result of a chained step
      resetLob(slot, buffer(slot));
    else if (slot.quick == Quick::Text)  // the common result of an apply: empty text
      resetText(slot, buffer(slot));
    else
      resetOutput(slot);
  }
  static void readNumber(ArgumentKind kind, const void* in, RoutineValue& value) {
    auto read = [in](auto v) {
      std::memcpy(&v, in, sizeof v);
      return v;
    };
    switch (kind) {
    case ArgumentKind::SmallInt: value.type = RoutineValue::Integer; value.integer = read(int16_t()); break;
    case ArgumentKind::Integer: value.type = RoutineValue::Integer; value.integer = read(int32_t()); break;
    case ArgumentKind::BigInt: value.type = RoutineValue::Integer; value.integer = read(int64_t()); break;
    case ArgumentKind::Real: value.type = RoutineValue::Real; value.real = read(float()); break;
    default: value.type = RoutineValue::Real; value.real = read(double()); break;
    }
  }
  void storeReal(Slot& slot, double real) {
    indicators_[slot.firstIndicator] = 0;
    std::memcpy(buffer(slot), &real, sizeof real);
  }
  void storeText(Slot& slot, const char* data, size_t size) {
    char* out = buffer(slot);
    indicators_[slot.firstIndicator] = 0;
    moveBytes(out, data, size);
    out[size] = 0;
  }
  // Text into a text parameter when it fits the parameter's length; false, and nothing set, otherwise.
  bool storeFittingText(Slot& slot, const char* data, size_t size) {
    if (size > static_cast<size_t>(slot.argument.length))
      return false;
    storeText(slot, data, size);
    return true;
  }
  // An output text before a call: empty, not null (unless it is a procedure's).
  void resetText(const Slot& slot, char* out) {
    setIndicators(slot, procedure_ ? -1 : 0);
    out[0] = 0;
  }
  // An output large object by value before a call: not null, its capacity in the length word.
  void resetLob(const Slot& slot, char* out) {
    setIndicators(slot, procedure_ ? -1 : 0);
    uint32_t capacity = static_cast<uint32_t>(slot.argument.length);
    std::memcpy(out, &capacity, sizeof capacity);
    out[sizeof capacity] = 0;
  }
  // The large object by value written at in (as the routine left it); false, and value untouched, when
  // its length word exceeds the registered length.
  static bool readLob(const Slot& slot, const char* in, RoutineValue& value) {
    uint32_t length;
    std::memcpy(&length, in, sizeof length);
    if (length > static_cast<uint64_t>(slot.argument.length))
      return false;
    value = RoutineValue();
    value.type = slot.argument.binary ? RoutineValue::Bytes : RoutineValue::Text;
    value.data = in + sizeof length;
    value.size = length;
    return true;
  }
  // A large object by value: its length word, its bytes and a NUL after them.
  static void storeLob(char* out, const char* data, size_t size) {
    uint32_t length = static_cast<uint32_t>(size);
    std::memcpy(out, &length, sizeof length);
    if (size)
      std::memcpy(out + sizeof length, data, size);
    out[sizeof length + size] = 0;
  }
  void storeInteger(Slot& slot, int32_t number) {
    indicators_[slot.firstIndicator] = 0;
    std::memcpy(buffer(slot), &number, sizeof number);
  }
  // Whether a real passes to an INTEGER parameter (truncated); never for NaN.
  //! Whether a real goes to an INTEGER parameter as is, cut toward zero. A real other than zero that
  //! would become 0 does not (the conversion refuses it): to a routine 0 often means "none" or
  //! "automatic", which nobody asked for with 0.5 or 4.9e-324.
  static bool realFits(double real) { return real >= INT32_MIN && real <= INT32_MAX && (real == 0 || std::fabs(real) >= 1); }
  void reserve(Slot& slot, size_t bytes);
  void setIndicators(const Slot& slot, int16_t value) {
    indicators_[slot.firstIndicator] = value;
    if (slot.argument.structured)
      indicators_[slot.firstIndicator + 1] = value;
  }
  bool convertArgument(Slot& slot, size_t index, const RoutineValue& value, RoutineStatus& status);
  void invoke() {
    if (direct_)
      direct_(entry_, pointers_.data());
    else
      invokeThroughLibffi();
  }
  void invokeThroughLibffi();
  void releaseLocators();
  void invokeInTurn();
  // The outcomes other than success, kept out of the path of a call that succeeds.
  // False with the status of a call that ended with an exception: HY001 for a failed allocation.
  // Making the status may itself run out of memory: the SQLSTATE is set all the same.
  [[gnu::cold, gnu::noinline]] bool thrown(const char* what, RoutineStatus& status, bool memory = false) noexcept;
  [[gnu::cold, gnu::noinline]] bool routineState(RoutineStatus& status, RoutineStatus& warning);
  bool readSlot(Slot& slot, RoutineValue& value, RoutineStatus& status);
  void resetOutput(Slot& slot);

  // What every call reads and writes comes first, so that a call finds it in a few cache lines even
  // when the routines of the row before have pushed it out of the nearest cache.
  void (*direct_)(void* entry, void* const* pointers) = nullptr;  // the call table's entry, if any
  void* entry_ = nullptr;
  std::vector<void*> pointers_;  // the argument values of the call: one pointer each
  std::vector<Slot> slots_;      // arguments, then the result
  std::vector<int16_t> indicators_;
  std::vector<size_t> outputSlots_;  // slots the routine writes (result, OUT and INOUT)
  ResultBuffers* results_ = nullptr;  // the text result's buffers, when it is lent to SQLite
  size_t resultPointer_ = 0;          // the result's place in pointers_
  sqludf_call_type callType_ = SQLUDF_FIRST_CALL;
  char sqlstate_[SQLUDF_SQLSTATE_SIZE] = {0};
  bool usesLocators_ = false;  // some slot travels as a locator
  // The definition's flags a call reads, next to the buffers.
  bool procedure_ = false;
  bool threadsafe_ = true;
  bool hasResult_ = false;
  bool resultOnly_ = false;  // the result is the only slot the routine writes (every function's case)
  char message_[SQLUDF_MESSAGE_SIZE] = {0};
  LocatorStore locators_;
  RoutineDefinition definition_;
  std::string routineName_;
  std::string specificName_;
  std::vector<uint64_t> scratchpad_;
  sqludf_dbinfo dbinfo_{};
  std::vector<void*> values_;  // libffi's view: the address of each pointer
  std::vector<ffi_type*> types_;
  ffi_cif cif_{};
};

} // namespace orx
