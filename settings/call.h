// The calling convention shared by every settings function: one call builds a value object on the
// document it receives, makes one change or reads one property, and writes the result, its null
// indicators, the SQLSTATE and the message text through the caller's pointers. Nothing survives a call;
// the system's new-handler is installed for the call's lifetime and the one found is put back after it.
#pragma once

#include <cstdint>
#include <optional>

#include "common/dm_base.h"
#include "common/locale.h"
#include "common/new_handler.h"
#include "common/string.h"
#include "platform/orx/sqludf.h"

// The five support functions the library exports beside its entries.
#define VEK_SETTINGS_EXPORT __attribute__((visibility("default")))

//! The database's composite code page as decimal text, its single-byte code page when that is 0.
VEK_SETTINGS_EXPORT VEKString getCCSID(const sqludf_dbinfo* dbinfo);
//! Reports message 5000: a document of length bytes does not fit the result's capacity.
VEK_SETTINGS_EXPORT void setClobSizeError(const VEKString& callName, const VEKString& codePage, char* sqlstate, char* message,
                      int32_t length, int32_t capacity);
//! Reports message 5003: a text of length bytes reaches the routine's text limit.
VEK_SETTINGS_EXPORT void setVarcharError(const VEKString& callName, const VEKString& codePage, char* sqlstate, char* message,
                     int32_t length, int32_t limit);
//! Writes "38000" and the fixed out-of-memory text.
VEK_SETTINGS_EXPORT void setOutOfMemoryError(char* sqlstate, char* message);
//! Copies the value object's SQLSTATE and message text when status is not 0.
VEK_SETTINGS_EXPORT void vekReportWarning(short status, char* sqlstate, char* message, const VEKDMBase& value);

//! Text limits of the text results (bytes with the terminator).
constexpr unsigned kVEKNameLimit = 128;
constexpr unsigned kVEKTableLimit = 300;
constexpr unsigned kVEKLongTextLimit = 32672;

//! One call of a settings function. Construct it first: it installs the new-handler, sets the result
//! indicators to null and keeps the targets of the SQLSTATE and message text.
class VEKSettingsCall {
  VEKNewHandler guard_;  // first: every later member's allocation already runs under the handler

public:
  VEKSettingsCall(const char* routineName, int16_t* resultInd, int16_t* resultInd2, char* sqlstate, char* message,
                  const sqludf_dbinfo* dbinfo);
  VEKSettingsCall(const VEKSettingsCall&) = delete;
  VEKSettingsCall& operator=(const VEKSettingsCall&) = delete;

  //! Takes the thread's default locale and the database's code page (after the null checks).
  void prepare();

  //! prepare(), then the subject's document (as document() takes it).
  VEKString subject(const sqludf_lob* lob, const int16_t* ind, const int16_t* attributeInd) {
    prepare();
    return document(lob, ind, attributeInd);
  }
  //! A document argument: exactly its bytes when both indicators are non-negative and it has any,
  //! otherwise the empty text (the type's empty default document).
  static VEKString document(const sqludf_lob* lob, const int16_t* ind, const int16_t* attributeInd);
  //! A text argument: the caller's text (empty for a null pointer, or when the indicator is given and
  //! negative).
  static VEKString text(const char* value, const int16_t* ind = nullptr);
  //! The sign-extended null flag of an indicator.
  static long flag(const int16_t* ind) { return ind != nullptr ? static_cast<long>(*ind) : 0; }

  //! Reports the value object's SQLSTATE and message when status is not 0; returns status.
  short report(short status, const VEKDMBase& value);

  //! Raises a message of the routine's own (severity -2, component MODELING) on a status object made
  //! with the call's locale and code page as they stand (before prepare(): the initial locale and an
  //! empty code page) and reports it. The result stays null.
  void reportOwn(long number, const char* text1 = nullptr, const char* text2 = nullptr);

  //! Writes a document result with the capacity check (5000 when it does not fit).
  void putDocument(const VEKString& doc, sqludf_lob* result);
  //! Writes the subject unchanged (byte count and bytes) as the result: the "returns the subject" path.
  void putSubject(const sqludf_lob* subject, const int16_t* ind, const int16_t* attributeInd, sqludf_lob* result);
  //! Writes a text result with the limit check (5003 at limit bytes or more).
  void putText(const VEKString& value, char* result, unsigned limit);
  //! Writes a number result.
  template <class T> void putNumber(T value, T* result) {
    *result = value;
    setResultIndicators(0);
  }

  //! Runs body unless memory ran out before; running out of memory in it reports "38000" and leaves
  //! the result null.
  template <class F> void guarded(F&& body) {
    if (failed_)
      return;
    try {
      body();
    } catch (const VEKMemoryException&) {
      outOfMemory();
    } catch (const std::bad_alloc&) {
      outOfMemory();
    }
  }

  //! True when the trace wants this library's lines (level above 3, component active).
  static bool tracing();
  //! Writes one trace line: text followed by value.
  static void trace(const char* text, const VEKString& value);
  //! Writes one trace line: text followed by a number (and, when given, a second text and number).
  static void trace(const char* text, long number, const char* text2 = nullptr, long number2 = 0);

  //! The routine name: the call name of every status object of the call.
  const VEKString& name() const { return *name_; }
  //! The thread's default locale.
  const VEKLocale& locale() const { return *locale_; }
  //! The database's code page as decimal text.
  const VEKString& codePage() const { return *codePage_; }

private:
  void setResultIndicators(int16_t value);
  void outOfMemory();

  // Made inside the guard (even an empty string allocates), so that no allocation escapes it.
  std::optional<VEKString> name_;
  std::optional<VEKLocale> locale_;
  std::optional<VEKString> codePage_;
  bool failed_ = false;  // memory ran out: the call reported it and does nothing more
  int16_t* resultInd_;
  int16_t* resultInd2_;
  char* sqlstate_;
  char* message_;
  const sqludf_dbinfo* dbinfo_;
};
