// The skeleton of the settings functions: arguments, results and their checks, reports, trace lines.
#include "settings/call.h"

#include <cstring>
#include <sstream>

#include "common/call_id.h"
#include "common/call_type.h"
#include "common/code_page.h"
#include "common/component.h"
#include "common/dm_error.h"
#include "common/trace.h"
#include "scoring/sql_error.h"

namespace {

// The longest message text in bytes; the terminating zero comes on top of it.
constexpr size_t kMessageChars = 69;
constexpr int kUtf8CodePage = 1208;

// The message text as the report copied it, cut once more so that a UTF-8 character is never split.
void keepWholeCharacters(const VEKString& text, const VEKString& codePage, char* message) {
  int ok = 0;
  // A text of 69 bytes or fewer was never cut, so there is nothing to repair. In other code pages
  // the report's own cut stands.
  if (message == nullptr || codePage.asInteger(ok) != kUtf8CodePage || text.length() <= kMessageChars)
    return;
  // The end is worked out on the full text, because the copy in message has already lost the bytes
  // behind the cut. If bytes 68 and 69 form one character, a cut at 69 would keep half of it, so
  // the text ends at 68.
  message[vekCutEnd(text.c_str(), text.length(), kMessageChars, true)] = 0;
}

// Raises number (severity -2, component MODELING) on a status object of its own and reports it.
void raiseOwn(const VEKString& callName, const VEKLocale& locale, const VEKString& codePage, char* sqlstate,
              char* message, long number, const char* text1, const char* text2) {
  short rc = 0;
  VEKDMError status(rc, VEK_CALLTYPE_ROUTINE, callName, locale, codePage, VEKCallId());
  status.exception(-2, VEK_COMP_MODELING, number, text1, text2);
  vekReportSQLError(status, sqlstate, message);
  // Must follow the report, which writes the message that this call shortens.
  keepWholeCharacters(status.getErrorMsg(), codePage, message);
}

void sizeError(long number, const VEKString& callName, const VEKString& codePage, char* sqlstate, char* message,
               int32_t length, int32_t limit) {
  // The numbers become the two inserts of the message. The strings are locals here so that the
  // pointers handed to raiseOwn stay valid until it returns.
  VEKString n = VEKString::fromInt(length), c = VEKString::fromInt(limit);
  raiseOwn(callName, VEKString::getDefaultLocale(), codePage, sqlstate, message, number, n.c_str(), c.c_str());
}

} // namespace

VEKString getCCSID(const sqludf_dbinfo* dbinfo) { return VEKString::fromInt(vekCCSIDFromDBINFO(dbinfo)); }

void setClobSizeError(const VEKString& callName, const VEKString& codePage, char* sqlstate, char* message,
                      int32_t length, int32_t capacity) {
  sizeError(5000, callName, codePage, sqlstate, message, length, capacity);
}

void setVarcharError(const VEKString& callName, const VEKString& codePage, char* sqlstate, char* message,
                     int32_t length, int32_t limit) {
  sizeError(5003, callName, codePage, sqlstate, message, length, limit);
}

// Runs when memory is exhausted, so it builds no string and no status object and just copies
// constant bytes. Both copies include the terminator: 6 bytes for the SQLSTATE and 42 for the
// text.
void setOutOfMemoryError(char* sqlstate, char* message) {
  static const char kText[] = "The system has an memory allocation error";
  if (sqlstate != nullptr)
    std::memcpy(sqlstate, "38000", 6);
  if (message != nullptr)
    std::memcpy(message, kText, sizeof kText);
}

void vekReportWarning(short status, char* sqlstate, char* message, const VEKDMBase& value) {
  if (status != 0)
    vekReportSQLError(value, sqlstate, message);
}

VEKSettingsCall::VEKSettingsCall(const char* routineName, int16_t* resultInd, int16_t* resultInd2, char* sqlstate,
                                 char* message, const sqludf_dbinfo* dbinfo)
    : resultInd_(resultInd), resultInd2_(resultInd2), sqlstate_(sqlstate), message_(message), dbinfo_(dbinfo) {
  // The result starts as null and turns non-null in the put functions after the value is written,
  // so a path that returns early leaves a null result.
  setResultIndicators(-1);
  // The whole call runs under the guard: an entry point must never let an exception reach the database.
  guarded([&] {
    name_.emplace(routineName != nullptr ? routineName : "");
    locale_.emplace();
    codePage_.emplace();
  });
}

// Assigns through the optionals the constructor filled, and allocates while doing so. Call it
// inside guarded(), which skips its body when the constructor already ran out of memory.
void VEKSettingsCall::prepare() {
  *locale_ = VEKString::getDefaultLocale();
  *codePage_ = getCCSID(dbinfo_);
}

VEKString VEKSettingsCall::document(const sqludf_lob* lob, const int16_t* ind, const int16_t* attributeInd) {
  if (lob == nullptr || (ind != nullptr && *ind < 0) || (attributeInd != nullptr && *attributeInd < 0) ||
      lob->length == 0)
    return VEKString();
  // The bytes of a LOB carry no terminator, so the length has to be passed along.
  return VEKString(lob->data, lob->length);
}

VEKString VEKSettingsCall::text(const char* value, const int16_t* ind) {
  if (value == nullptr || (ind != nullptr && *ind < 0))
    return VEKString();
  return VEKString(value);
}

short VEKSettingsCall::report(short status, const VEKDMBase& value) {
  // A value object without its status object could not allocate it: the call ran out of memory.
  if (status < 0 && value.getExternalMsgId().empty()) {
    // Returns before vekReportSQLError, which would find no SQLSTATE or message in such an object.
    outOfMemory();
    return status;
  }
  if (status != 0) {
    vekReportSQLError(value, sqlstate_, message_);
    keepWholeCharacters(value.getErrorMsg(), codePage(), message_);
  }
  return status;
}

void VEKSettingsCall::reportOwn(long number, const char* text1, const char* text2) {
  raiseOwn(name(), locale(), codePage(), sqlstate_, message_, number, text1, text2);
}

void VEKSettingsCall::putDocument(const VEKString& doc, sqludf_lob* result) {
  // On entry the result's length field holds its capacity; on success it is overwritten with the
  // document's length. With a capacity of 1000, a document of 1000 bytes fits and one of 1001
  // reports 5000 with the inserts 1001 and 1000.
  const uint32_t capacity = result->length;
  if (doc.length() > capacity) {
    setClobSizeError(name(), codePage(), sqlstate_, message_, static_cast<int32_t>(doc.length()),
                     static_cast<int32_t>(capacity));
    return;
  }
  std::memcpy(result->data, doc.c_str(), doc.length());
  result->length = doc.length();
  setResultIndicators(0);
}

void VEKSettingsCall::putSubject(const sqludf_lob* subject, const int16_t* ind, const int16_t* attributeInd,
                                 sqludf_lob* result) {
  // A null subject has no bytes to give back: the result stays null rather than holding whatever the
  // database left in the argument's buffer. A subject longer than the result cannot be returned whole.
  if (subject == nullptr || *ind < 0 || *attributeInd < 0)
    return;
  if (subject->length > result->length) {
    setClobSizeError(name(), codePage(), sqlstate_, message_, static_cast<int32_t>(subject->length),
                     static_cast<int32_t>(result->length));
    return;
  }
  // memmove, unlike memcpy, allows the subject and result buffers to overlap.
  std::memmove(result->data, subject->data, subject->length);
  result->length = subject->length;
  setResultIndicators(0);
}

void VEKSettingsCall::putText(const VEKString& value, char* result, unsigned limit) {
  // The limit counts the terminator, so equality is already too long: with a limit of 128 the
  // longest text is 127 bytes.
  if (value.length() >= limit) {
    setVarcharError(name(), codePage(), sqlstate_, message_, static_cast<int32_t>(value.length()),
                    static_cast<int32_t>(limit));
    return;
  }
  std::memcpy(result, value.c_str(), value.length());
  result[value.length()] = 0;
  setResultIndicators(0);
}

bool VEKSettingsCall::tracing() {
  std::shared_ptr<VEKTrace> t = VEKTrace::getInstance();
  return t && t->getTraceLevel() > 3 && t->isComponentActive(VEK_COMP_MODELING);
}

void VEKSettingsCall::trace(const char* text, const VEKString& value) {
  if (!tracing())
    return;
  std::ostringstream line;
  line << text;
  // Written by length, so a zero byte inside the value does not end the line early.
  line.write(value.c_str(), value.length());
  VEKTrace::getInstance()->trace(line, VEK_COMP_MODELING, 4);
}

void VEKSettingsCall::trace(const char* text, long number, const char* text2, long number2) {
  if (!tracing())
    return;
  std::ostringstream line;
  line << text << number;
  if (text2 != nullptr)
    line << text2 << number2;
  VEKTrace::getInstance()->trace(line, VEK_COMP_MODELING, 4);
}

// Either pointer may be null: a getter with a single result indicator passes null for the second.
void VEKSettingsCall::setResultIndicators(int16_t value) {
  if (resultInd_ != nullptr)
    *resultInd_ = value;
  if (resultInd2_ != nullptr)
    *resultInd2_ = value;
}

void VEKSettingsCall::outOfMemory() {
  failed_ = true;
  // Takes back a 0 that the interrupted body may already have set.
  setResultIndicators(-1);
  setOutOfMemoryError(sqlstate_, message_);
}
