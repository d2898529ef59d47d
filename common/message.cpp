// The message facility: the per-thread instance table, initialisation and nesting, catalog texts,
// raising messages to the error log and the trace, the stored last message and the out-of-memory
// path. The instance table changes only under the process mutex; an instance is used only by its
// own thread, which finds it through its own copy of the entry while the table has not changed. Error rows are written only while the error table's description is held, which iinit
// sets after a successful check (diagnostic_tables.cpp).
#include "common/message.h"
#include "common/database_lock.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <map>
#include <fcntl.h>
#include <langinfo.h>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <unistd.h>

#include <unicode/udata.h>
#include <unicode/umsg.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include "common/code_page.h"
#include "common/database_descr.h"
#include "common/file.h"
#include "common/message_internal.h"
#include "common/mutex.h"
#include "common/timer.h"
#include "common/trace.h"

// The catalog data linked in from the vekcatalog library.
extern "C" const char vekcatalog_dat[];

std::map<long, VEKMsg*>* VEKMsg::cvInstances = nullptr;
VEKMemoryException VEKMsg::cvMemoryException;
VEKMsg::MsgMapSingletonCleanup VEKMsg::cvCleanup;

namespace {

const char* const cvNotInitialized = "Messaging not initialized !";
const long cvNotInitializedNumber = 9999;
// The database's diagnostic (message 2303, SQLSTATE and text) that says another connection kept the
// database locked until the wait for it ended.
const struct {
  long number;
  const char* sqlstate;
} kDatabaseLocked = {2303, "57033"};
// The SQLSTATE of the same diagnostic when the unit of work read a state another connection changed.
const char* const kSerializationFailure = "40001";
// The database's text when one of the thread's statements met a database that stayed locked, since
// the call began or its messages were last reset.
thread_local VEKString tlLockReason;
// The setting to raise that the thread's current call's last warning of a cut result names (the
// memory budget of a rule build, 8012), so that the call's message shows it first.
thread_local VEKString tlOptionHint;
// The table of the first row of the thread's current call that could not be written (empty: none).
// A fixed buffer: it is noted amid failures, failed allocations among them, and must neither allocate
// then nor keep memory from one call to the next.
thread_local char tlLostRowTable[300];
// The thread's current call fails when it loses a row (a build): its run stops then.
thread_local bool tlFailsOnLostRow = false;
// A lost row is reported where it is lost and again where the call fails for it: for each table of the
// call so reported (its progress and error tables), whether the report's log record and its error row
// were written, so that each is written once (the error row of the first report is often lost to the
// same lock, and comes with the second). Fixed buffers: reports come amid failures.
struct LostRowReport {
  char table[300];
  bool logged;
  bool tabled;
};
thread_local LostRowReport tlLostRowReports[2];
const long kLostRowNumber = 2756;

LostRowReport* lostRowReport(const char* table) {
  for (LostRowReport& r : tlLostRowReports)
    if (r.table[0] != '\0' && std::strncmp(r.table, table, sizeof r.table - 1) == 0)
      return &r;
  for (LostRowReport& r : tlLostRowReports)
    if (r.table[0] == '\0') {
      std::snprintf(r.table, sizeof r.table, "%s", table);
      return &r;
    }
  return nullptr; // a third table: reported each time, as before
}
const long kBudgetExhausted = 8012;

// The database's own words for the lock, without the "[vendor] " tag it puts before them.
const char* lockText(const char* text) {
  if (text == nullptr || *text == '\0')
    return "database is locked";
  const char* tag = *text == '[' ? std::strstr(text, "] ") : nullptr;
  return tag != nullptr ? tag + 2 : text;
}

// Writes all n bytes, retrying short writes and interruptions.
void writeAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR)
        continue;
      return;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
}

// The thread's copy of its entry of the instance table, so that a lookup takes no mutex. Every change
// to the table moves the table version on (under the mutex); a copy is used only while it was taken
// at the current version by a thread of the same id (ids are fixed for all threads in some set-ups).
std::atomic<uint64_t> cvTableVersion{1};

struct CachedInstance {
  uint64_t version = 0; // 0: nothing copied yet
  long threadId = 0;
  VEKMsg* instance = nullptr;
};

CachedInstance& cachedInstance() {
  thread_local CachedInstance cached;
  return cached;
}

// Under the mutex, after a change to the table: a new version, taken at once by the changing thread.
void tableChanged(long threadId, VEKMsg* instance) {
  const uint64_t version = cvTableVersion.load(std::memory_order_relaxed) + 1;
  cvTableVersion.store(version, std::memory_order_release);
  cachedInstance() = CachedInstance{version, threadId, instance};
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Helpers shared with the status record

bool vekMsgTraceActive(VEK_Component component, int level) {
  return VEKTrace::activeFor(level, component) != nullptr;
}

void vekMsgTrace(const VEKString& text, VEK_Component component, int level) {
  std::shared_ptr<VEKTrace> t = VEKTrace::getInstance();
  if (t != nullptr)
    t->trace(text.c_str(), component, level);
}

std::string vekFromUnicodeCut(UConverter* c, const UChar* units, int32_t n, unsigned maxBytes) {
  std::string out;
  if (c == nullptr || units == nullptr || n <= 0)
    return out;
  unsigned maxCharSize = ucnv_getMaxCharSize(c);
  if (maxCharSize == 0)
    maxCharSize = 1;
  int32_t cut = n;
  for (;;) {
    if (cut > 0 && cut < n && U16_IS_LEAD(units[cut - 1]) && U16_IS_TRAIL(units[cut]))
      --cut; // never split a surrogate pair
    UErrorCode status = U_ZERO_ERROR;
    ucnv_resetFromUnicode(c);
    int32_t need = ucnv_fromUChars(c, nullptr, 0, units, cut, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING)
      return std::string();
    if (static_cast<unsigned>(need) <= maxBytes || cut == 0) {
      out.resize(static_cast<size_t>(need) + 1);
      status = U_ZERO_ERROR;
      ucnv_resetFromUnicode(c);
      int32_t got = ucnv_fromUChars(c, &out[0], need + 1, units, cut, &status);
      if (U_FAILURE(status))
        return std::string();
      out.resize(static_cast<size_t>(got));
      return out;
    }
    // Dropping k units drops at most k * maxCharSize bytes, so no longer fitting cut is skipped.
    unsigned step = (static_cast<unsigned>(need) - maxBytes + maxCharSize - 1) / maxCharSize;
    cut = cut > static_cast<int32_t>(step) ? cut - static_cast<int32_t>(step) : 0;
  }
}

VEKString vekCutToBytes(const VEKString& text, unsigned maxBytes, UConverter& converter) {
  if (text.length() <= maxBytes)
    return text;
  const UChar* units = text.asUTF16(converter);
  std::string cut = vekFromUnicodeCut(&converter, units, static_cast<int32_t>(VEKString::wcslen(units)),
                                      maxBytes);
  if (cut.empty() && text.length() > 0) {
    // No conversion possible: a byte cut is all that is left, which keeps the length bound.
    return VEKString(text.c_str(), maxBytes);
  }
  return VEKString(cut.data(), static_cast<unsigned>(cut.size()));
}

// ---------------------------------------------------------------------------------------------------
// Reserve block and unload clean-up

VEKMsg::NewHandlerBuffer::NewHandlerBuffer() : block(new char[SIZE]) {}

VEKMsg::NewHandlerBuffer::~NewHandlerBuffer() { deallocate(); }

void VEKMsg::NewHandlerBuffer::allocate() {
  if (block == nullptr)
    block = new char[SIZE];
}

void VEKMsg::NewHandlerBuffer::deallocate() {
  delete[] block;
  block = nullptr;
}

VEKMsg::MsgMapSingletonCleanup::~MsgMapSingletonCleanup() { VEKMsg::cleanUpMap(); }

// ---------------------------------------------------------------------------------------------------
// Construction, table of instances

VEKMsg::VEKMsg(int count)
    : useCount(count), locale(icu::Locale::getDefault()), formatBuffer(new UChar[1024]),
      threadId(VEKMutex::getCurrentThreadID()) {}

VEKMsg::~VEKMsg() {
  writeEndRows();
  delete errorTableDescr;
  errorTableDescr = nullptr;
  // The connection that the end row was written through is still there; without that row the
  // connection may be gone, and ending it clears its watch by itself.
  if (owner && progressTableDescr != nullptr)
    setReadWatch(false);
  closeWatchWriter();
  delete progressTableDescr;
  progressTableDescr = nullptr;
  if (newHandlerSet)
    VEKNewHandler::releaseSystemHandler();
  delete[] formatBuffer;
  if (converter != nullptr)
    ucnv_close(converter);
  if (errorLog != nullptr && errorLog != stderr)
    std::fclose(errorLog);
  if (catalog != nullptr)
    ures_close(catalog);
  closeProgressFile();
  delete[] progressFileName;
  freeStatusTexts();
}

VEKMsg* VEKMsg::findInstance() {
  const long tid = VEKMutex::getCurrentThreadID();
  CachedInstance& cached = cachedInstance();
  if (cached.version == cvTableVersion.load(std::memory_order_acquire) && cached.threadId == tid)
    return cached.instance;
  VEKMutex lock;
  VEKMsg* found = nullptr;
  if (cvInstances != nullptr) {
    auto it = cvInstances->find(tid);
    found = it == cvInstances->end() ? nullptr : it->second;
  }
  cached = CachedInstance{cvTableVersion.load(std::memory_order_relaxed), tid, found};
  return found;
}

int VEKMsg::instanceExists() { return findInstance() != nullptr ? 1 : 0; }

VEKMsg& VEKMsg::getInstance() {
  VEKMsg* m = findInstance();
  if (m == nullptr) {
    init(nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    m = findInstance();
  }
  return *m;
}

void VEKMsg::takeOverProgressSide(VEKMsg& from, VEKMsg& to) {
  to.progressTableName = from.progressTableName;
  to.progressTableDescr = from.progressTableDescr;
  from.progressTableDescr = nullptr;
  to.optionalProgressColumns = from.optionalProgressColumns;
  to.progressFile = std::move(from.progressFile);
  to.progressFileName = from.progressFileName;
  from.progressFileName = nullptr;
  to.phaseId = from.phaseId;
  to.iteration = from.iteration;
  to.progress = from.progress;
  to.qualityId = from.qualityId;
  to.qualityValue = from.qualityValue;
  to.messageId = from.messageId;
  for (int i = 0; i < 9; ++i) {
    to.statusTexts[i] = from.statusTexts[i];
    from.statusTexts[i] = nullptr;
  }
  to.kernelInfo = from.kernelInfo;
  to.owner = from.owner;
  from.owner = 0;
  to.readWatchSet = from.readWatchSet;
  from.readWatchSet = false;
  to.readInterrupted = from.readInterrupted;
  to.statusPending = from.statusPending;
  to.rowPhase = from.rowPhase;
  to.rowProgress = from.rowProgress;
  from.statusPending = false;
  // The pacing of the rows goes on as one: the rows of the last second keep their room.
  to.sinceStatusRow = from.sinceStatusRow;
  to.sinceCancelCheck = from.sinceCancelCheck;
  to.sinceRowBeside = from.sinceRowBeside;
  to.rowClock = from.rowClock;
  for (int i = 0; i < kRowsPerSecond; ++i)
    to.recentRows[i] = from.recentRows[i];
  to.recentRowCount = from.recentRowCount;
  to.cancelSeen = from.cancelSeen;
  to.stopShown = from.stopShown;
  to.requestFound = from.requestFound;
  to.lostRowStop = from.lostRowStop;
  to.lostProgressTable = from.lostProgressTable;
  std::swap(to.endRowTableDescr, from.endRowTableDescr);
  to.startRowWritten = from.startRowWritten;
  from.startRowWritten = false;
  // A request already taken from the table is the call's: it must not go with the old instance.
  to.pendingCancel = from.pendingCancel;
  from.pendingCancel = false;
  to.closeWatchWriter();
  to.watchWriter = from.watchWriter;
  from.watchWriter = nullptr;
  to.watchWriterFailed = from.watchWriterFailed;
}

namespace {

bool sameCallId(const VEKCallId& a, const VEKCallId& b) {
  if (a.isNull() || b.isNull())
    return a.isNull() == b.isNull();
  return std::memcmp(a.getCallId(), b.getCallId(), VEKCallId::SIZE) == 0;
}

} // namespace

short VEKMsg::init(VEKCallType callType, const char* callName, const VEKCallId& callId,
                   const char* catalogName, const char* errorFile, const char* errorTable,
                   void* database, UConverter* converter, VEKLocale* locale) {
  VEKMsg* created = nullptr;
  bool continuing = false; // the same call initialises again: its rows in the error table stay
  VEKString name = callName != nullptr ? VEKString(callName) : VEKString();
  VEKCallId id = callId;
  VEKString table = errorTable != nullptr ? VEKString(errorTable) : VEKString();
  bool tableGiven = errorTable != nullptr;
  void* db = database;
  {
    VEKMutex lock;
    if (cvInstances == nullptr)
      cvInstances = new std::map<long, VEKMsg*>();
    long tid = VEKMutex::getCurrentThreadID();
    auto it = cvInstances->find(tid);
    if (it == cvInstances->end()) {
      tlLockReason = VEKString(); // a new call on the thread has met no lock yet
      tlOptionHint = VEKString();
      tlLostRowTable[0] = '\0';
      tlFailsOnLostRow = false;
      for (LostRowReport& r : tlLostRowReports)
        r = LostRowReport{};
      // Made before it is entered, and not lost when the entry cannot be allocated.
      created = new VEKMsg(1);
      try {
        cvInstances->emplace(tid, created);
      } catch (...) {
        delete created;
        throw;
      }
      tableChanged(tid, created);
    } else {
      VEKMsg* old = it->second;
      created = new VEKMsg(old->useCount + 1);
      if (database == nullptr || database == old->database) {
        db = old->database;
        if (!old->callId.isNull())
          id = old->callId;
        if (!tableGiven) {
          table = old->errorTableName;
          tableGiven = !table.empty();
        }
        continuing = old->database != nullptr && table == old->errorTableName && sameCallId(id, old->callId);
        // The rows of the whole call carry the call's name, also those written while a part of it (the
        // model, named after its row) has the messaging started under its own name.
        if (continuing && !old->callName.empty())
          name = old->callName;
        created->callWarningNumber = old->callWarningNumber;
        created->callWarningText = old->callWarningText;
        takeOverProgressSide(*old, *created);
        // The progress side goes with the connection it writes through: should the set-up below
        // throw before it sets the connection, the end row must not be written through none.
        created->database = db;
      }
      delete old;
      it->second = created;
      tableChanged(tid, created);
    }
  }
  // The instance is counted before it is set up: when the set-up throws (a full heap), the count must
  // be given back here, since the caller never learns that it has an instance to end. A stale count
  // would keep this call's connection in the table, and a later call on the thread would end it
  // through that connection after it was closed.
  try {
    if (vekMsgTraceActive(VEK_COMP_DACC, 4))
      vekMsgTrace(VEKString("VEKMsg::init() called, RefCount set to ") + VEKString::fromInt(created->useCount),
                  VEK_COMP_DACC, 4);
    created->continuesCall = continuing;
    return created->iinit(callType, callName != nullptr || !name.empty() ? name.c_str() : nullptr, id, catalogName,
                          errorFile,
                          tableGiven ? table.c_str() : nullptr, db, converter, locale);
  } catch (...) {
    exit();
    throw;
  }
}

short VEKMsg::init(const char* catalogName, const char* errorFile, const char*, long, const char*,
                   UConverter* converter, VEKLocale* locale) {
  return init(VEK_CALLTYPE_ROUTINE, nullptr, VEKCallId(), catalogName, errorFile, nullptr, nullptr,
              converter, locale);
}

short VEKMsg::initForScoringConverter() {
  return init(VEK_CALLTYPE_CONVERSION, "PMML Conversion", VEKCallId(), nullptr, nullptr, nullptr,
              nullptr, nullptr, nullptr);
}

void VEKMsg::exit() {
  VEKMsg* doomed = nullptr;
  {
    VEKMutex lock;
    if (cvInstances == nullptr)
      return;
    const long tid = VEKMutex::getCurrentThreadID();
    auto it = cvInstances->find(tid);
    if (it == cvInstances->end())
      return;
    VEKMsg* m = it->second;
    const long left = m->useCount - 1;
    if (m->useCount-- <= 1) {
      cvInstances->erase(it);
      doomed = m;
      tableChanged(tid, nullptr);
    }
    // Status objects call this from their destructors, where memory may have run out: the count is
    // kept before the trace line, which is left out when it cannot be made.
    if (vekMsgTraceActive(VEK_COMP_DACC, 4)) {
      try {
        vekMsgTrace(VEKString("VEKMsg::exit() called, RefCount set to ") + VEKString::fromInt(left), VEK_COMP_DACC, 4);
      } catch (...) {
      }
    }
  }
  delete doomed;
}

void VEKMsg::cleanUpMap() {
  VEKMutex lock;
  if (cvInstances == nullptr)
    return;
  for (auto& entry : *cvInstances)
    delete entry.second;
  delete cvInstances;
  cvInstances = nullptr;
  tableChanged(VEKMutex::getCurrentThreadID(), nullptr);
}

// ---------------------------------------------------------------------------------------------------
// iinit and its steps

VEKString VEKMsg::getLocaleName() const {
  VEKString name(locale.getLanguage());
  name += "_";
  name += locale.getCountry();
  return name;
}

void VEKMsg::openErrorLog(const char* errorFile, int& failed) {
  failed = 0;
  errorLog = stderr;
  if (errorFile == nullptr)
    return;
  if (std::strcmp(errorFile, "NONE") == 0) {
    errorLog = nullptr;
    return;
  }
  // The name may come from a variable that SQL users can set: never follow a link, never write
  // another user's file, never truncate.
  int created = 0;
  std::FILE* file = VEKUFile::openAppendLog(errorFile, created);
  if (file == nullptr) {
    failed = 1;
    return;
  }
  errorLog = file;
}

int VEKMsg::openCatalog(const char* package) {
  UErrorCode status = U_ZERO_ERROR;
  udata_setAppData(package, vekcatalog_dat, &status);
  if (U_FAILURE(status))
    return -2;
  status = U_ZERO_ERROR;
  UResourceBundle* bundle = ures_open(package, getLocaleName().c_str(), &status);
  if (U_FAILURE(status) || bundle == nullptr) {
    if (bundle != nullptr)
      ures_close(bundle);
    return -2;
  }
  catalog = bundle;
  return 0;
}

short VEKMsg::iinit(VEKCallType type, const char* name, const VEKCallId& id, const char* catalogName,
                    const char* errorFile, const char* errorTable, void* db, UConverter* conv,
                    VEKLocale* loc) {
  if (vekMsgTraceActive(VEK_COMP_DACC, 2))
    vekMsgTrace("[Start] Initializing Messaging (iinit)", VEK_COMP_DACC, 2);
  callType = type;
  callName = name != nullptr ? VEKString(name) : VEKString();
  callId = id;
  database = db;

  if (conv != nullptr) {
    VEKString convName = VEKString::getConverterName(*conv);
    if (!convName.empty())
      converter = VEKString::createConverter(convName);
  }
  if (converter == nullptr)
    converter = VEKString::createConverter(0);
  locale = loc != nullptr ? loc->getLocale() : icu::Locale::getDefault();

  if (vekMsgTraceActive(VEK_COMP_DACC, 3)) {
    VEKString convName = converter != nullptr ? VEKString::getConverterName(*converter) : VEKString();
    vekMsgTrace(VEKString("Call Name: [") + (name != nullptr ? name : "Null") + "] Converter Name: [" +
                    (convName.empty() ? VEKString("Null") : convName) + "] Error File: [" +
                    (errorFile != nullptr ? errorFile : "Null") + "] Error Table: [" +
                    (errorTable != nullptr ? errorTable : "Null") + "] DB Descriptor: [" +
                    (db != nullptr ? "NOT " : "") + "NULL]",
                VEK_COMP_DACC, 3);
  }

  int errorFileFailed = 0;
  openErrorLog(errorFile, errorFileFailed);

  const char* package = catalogName != nullptr ? catalogName : "vekcatalog";
  int catalogFailed = openCatalog(package) != 0;

  errorTableName = errorTable != nullptr ? VEKString(errorTable) : VEKString();
  long tableMessage = 0;
  VEKString tableFirst, tableSecond;
  if (db != nullptr && !errorTableName.empty()) {
    // No error row while the table is examined: it is not known to be usable yet.
    errorRowInProgress = 1;
    tableMessage = checkTable(1, tableFirst, tableSecond);
    // A call clears its old rows once, when it starts: a later initialisation of the same call (the
    // model write does one) must keep the warnings the call has raised so far.
    if (tableMessage == 0 && !continuesCall)
      tableMessage = deleteOldRecords(1, tableFirst, tableSecond);
    errorRowInProgress = 0;
    if (tableMessage != 0) {
      delete errorTableDescr;
      errorTableDescr = nullptr;
    }
  }

  int codePageFailed = 0;
  UConverter* system = VEKString::createConverter(0);
  if (system == nullptr) {
    codePageFailed = 1;
  } else {
    if (vekMsgTraceActive(VEK_COMP_DACC, 3))
      vekMsgTrace(VEKString("System Codepage: [") + VEKString::getConverterName(*system) + "]",
                  VEK_COMP_DACC, 3);
    VEKString::deleteConverter(system);
  }

  outOfMemoryText = igetMessage(1003, "Memory allocation error occurred.");
  outOfMemorySevere = VEKString("S 1003: ") + outOfMemoryText;
  outOfMemoryError = VEKString("E 1003: ") + outOfMemoryText;
  if (errorLog != nullptr) {
    UConverter* out = openLogConverter(VEK_COMP_DACC);
    outOfMemoryLogText = logMessageText(outOfMemorySevere, out);
    if (out != nullptr)
      ucnv_close(out);
  }

  if (errorFileFailed)
    iexception(-2, VEK_COMP_DACC, 2097, errorFile);
  if (catalogFailed)
    iexception(-2, VEK_COMP_DACC, 2499, package, getLocaleName().c_str());
  if (tableMessage != 0)
    iexception(-2, VEK_COMP_DACC, tableMessage, tableFirst.c_str(), tableSecond.c_str());
  if (codePageFailed)
    iexception(-2, VEK_COMP_DACC, 2770, ucnv_getDefaultName());

  if (vekMsgTraceActive(VEK_COMP_DACC, 2))
    vekMsgTrace("[End  ] Initializing Messaging (iinit)", VEK_COMP_DACC, 2);
  return errorFileFailed || catalogFailed || tableMessage != 0 || codePageFailed ? -2 : 0;
}

// ---------------------------------------------------------------------------------------------------
// Texts

const char* VEKMsg::severity(short s) {
  switch (s) {
  case 0:
    return "I";
  case 1:
    return "W";
  case -3:
    return "S";
  default:
    return "E";
  }
}

VEKString VEKMsg::formatPattern(const VEKString& pattern, const char* const args[9]) {
  VEKString argTexts[9];
  const UChar* argUnits[9];
  for (int i = 0; i < 9; ++i) {
    argTexts[i] = args[i] != nullptr ? VEKString(args[i]) : VEKString("?");
    argUnits[i] = argTexts[i].asUTF16(*converter);
  }
  const UChar* patternUnits = pattern.asUTF16(*converter);
  int32_t patternLength = static_cast<int32_t>(VEKString::wcslen(patternUnits));
  VEKString localeName = getLocaleName();
  for (;;) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = u_formatMessage(localeName.c_str(), patternUnits, patternLength, formatBuffer,
                                formatBufferSize, &status, argUnits[0], argUnits[1], argUnits[2],
                                argUnits[3], argUnits[4], argUnits[5], argUnits[6], argUnits[7],
                                argUnits[8]);
    if (status == U_BUFFER_OVERFLOW_ERROR || (U_SUCCESS(status) && n >= formatBufferSize)) {
      int size = formatBufferSize;
      while (size <= n)
        size *= 2;
      delete[] formatBuffer;
      formatBuffer = nullptr;
      formatBuffer = new UChar[size];
      formatBufferSize = size;
      continue;
    }
    if (U_FAILURE(status))
      return pattern;
    return VEKString(VEKUTF16ptr(formatBuffer), static_cast<unsigned>(n), *converter);
  }
}

VEKString VEKMsg::igetMessage(long number, VEKString defaultText, const char* a1, const char* a2,
                              const char* a3, const char* a4, const char* a5, const char* a6,
                              const char* a7, const char* a8, const char* a9) {
  if (converter == nullptr)
    return defaultText;
  const char* const args[9] = {a1, a2, a3, a4, a5, a6, a7, a8, a9};
  VEKString pattern;
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  const UChar* text = catalog != nullptr
                          ? ures_getStringByKey(catalog, VEKString::fromInt(number).c_str(), &length, &status)
                          : nullptr;
  if (text != nullptr && U_SUCCESS(status)) {
    pattern = VEKString(VEKUTF16ptr(text), static_cast<unsigned>(length), *converter);
  } else {
    pattern = defaultText;
    int present = 0;
    while (present < 9 && args[present] != nullptr)
      ++present;
    if (present > 0) {
      pattern += " (";
      for (int i = 0; i < present; ++i) {
        if (i > 0)
          pattern += ", ";
        pattern += VEKString("{") + VEKString::fromInt(i) + "}";
      }
      pattern += ")";
    }
  }
  return formatPattern(pattern, args);
}

VEKString VEKMsg::igetFullMessage(long number, short sev, const char* a1, const char* a2,
                                  const char* a3, const char* a4, const char* a5, const char* a6) {
  return VEKString(severity(sev)) + " " + VEKString::fromInt(number) + ": " +
         igetMessage(number, "An exception occurred.", a1, a2, a3, a4, a5, a6);
}

// ---------------------------------------------------------------------------------------------------
// Raising

void VEKMsg::setCurrentTime() noexcept { stampTime = std::time(nullptr); }

UConverter* VEKMsg::openLogConverter(VEK_Component component) {
  UConverter* out = nullptr;
  if (errorLog == stderr) {
    // The standard error stream shows the terminal's character set.
    const char* codeset = nl_langinfo(CODESET);
    UErrorCode status = U_ZERO_ERROR;
    out = ucnv_open(codeset, &status);
    if (U_FAILURE(status)) {
      out = nullptr;
    } else if (vekMsgTraceActive(component, 4)) {
      vekMsgTrace(VEKString("Using Windows OEM-Codepage: ") + codeset, component, 4);
    }
  }
  if (out == nullptr) {
    UErrorCode status = U_ZERO_ERROR;
    out = ucnv_open(nullptr, &status);
    if (U_FAILURE(status))
      out = nullptr;
  }
  return out;
}

std::string VEKMsg::logMessageText(const VEKString& fullMessage, UConverter* out) {
  std::string message;
  if (converter != nullptr && out != nullptr) {
    const UChar* units = fullMessage.asUTF16(*converter);
    message = vekFromUnicodeCut(out, units, static_cast<int32_t>(VEKString::wcslen(units)), 1024);
  }
  if (message.empty())
    message = "No Message here: System codepage not recognized";
  return message;
}

void VEKMsg::writeLogRecord(const char* text, size_t length) noexcept {
  if (errorLog == nullptr)
    return;
  // The head is made in a fixed buffer with the C library: this also writes the record of a failed
  // allocation, when neither the heap nor the Unicode library's caches can be had.
  char date[64];
  vekLocalTimeText(stampTime != 0 ? stampTime : std::time(nullptr), date, sizeof date);
  char head[128];
  const int n = std::snprintf(head, sizeof head, "%s TID: %ld ", date, threadId);
  // One record at a time, also when threads of the process share the log.
  flockfile(errorLog);
  if (n > 0)
    std::fwrite(head, 1, std::min(static_cast<size_t>(n), sizeof head - 1), errorLog);
  std::fwrite(messageHeader.c_str(), 1, messageHeader.length(), errorLog);
  std::fputc('\n', errorLog);
  std::fwrite(text, 1, length, errorLog);
  std::fputc('\n', errorLog);
  std::fflush(errorLog);
  funlockfile(errorLog);
}

void VEKMsg::writeErrorLog(const VEKString& fullMessage, VEK_Component component) {
  if (errorLog == nullptr)
    return;
  UConverter* out = openLogConverter(component);
  std::string message;
  try {
    message = logMessageText(fullMessage, out);
  } catch (...) {
    if (out != nullptr)
      ucnv_close(out);
    throw;
  }
  if (out != nullptr)
    ucnv_close(out);
  writeLogRecord(message.data(), message.size());
}

void VEKMsg::reportOutOfMemory(VEK_Component component) noexcept {
  static const char kBuiltIn[] = "S 1003: Memory allocation error occurred.";
  setCurrentTime();
  // The log's record of 1003 was converted to its code page when the messaging started (the built-in
  // text serves where its set-up did not get that far).
  if (errorLog != nullptr && errorLog != stderr) {
    if (outOfMemoryLogText.empty())
      writeLogRecord(kBuiltIn, sizeof kBuiltIn - 1);
    else
      writeLogRecord(outOfMemoryLogText.data(), outOfMemoryLogText.size());
  }
  if (vekMsgTraceActive(component, 2)) {
    char line[512];
    std::snprintf(line, sizeof line, "TID: %ld %s\n%s\n", threadId, messageHeader.c_str(),
                  outOfMemorySevere.empty() ? kBuiltIn : outOfMemorySevere.c_str());
    std::shared_ptr<VEKTrace> t = VEKTrace::getInstance();
    if (t != nullptr)
      t->tracePlain(line, component, 2);
  }
  if (errorTableDescr != nullptr && !errorRowInProgress) {
    // The row needs memory: where none is left it is missing, as after any failed write. Its trace
    // lines are written as they stand, without the Unicode library.
    errorRowInProgress = 1;
    short rc = -2;
    {
      VEKPlainTrace plain;
      try {
        rc = writeErrorTable(-3, component, 1003, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             &outOfMemorySevere);
      } catch (...) {
        rc = -2;
      }
    }
    if (rc != 0)
      vekNoteLostRow(errorTableName.c_str());
    errorRowInProgress = 0;
  }
  // The stored last message: copies of texts made before (a count each), no formatting.
  lastSeverity = -3;
  lastNumber = 1003;
  lastComponent = component;
  lastMessage = outOfMemorySevere;
  for (VEKString& a : lastArgs)
    a = VEKString();
}

void VEKMsg::copyOutOfMemoryMessage(char* buffer, size_t size) noexcept {
  static const char kBuiltIn[] = "E 1003: Memory allocation error occurred.";
  if (buffer == nullptr || size == 0)
    return;
  VEKMsg* m = findInstance();
  const bool made = m != nullptr && !m->outOfMemoryError.empty();
  const char* text = made ? m->outOfMemoryError.c_str() : kBuiltIn;
  const size_t length = made ? m->outOfMemoryError.length() : sizeof kBuiltIn - 1;
  // A cut text never ends inside a UTF-8 sequence.
  const size_t kept = vekCutEnd(text, length, size - 1, true);
  std::memcpy(buffer, text, kept);
  buffer[kept] = '\0';
}

void VEKMsg::storeLastMessage(short sev, VEK_Component component, long number,
                              const VEKString& fullMessage, const char* const args[6]) {
  bool replace = sev == 0 ? lastSeverity == 0 : sev == 1 ? lastSeverity >= 0 : true;
  if (!replace)
    return;
  lastSeverity = sev;
  lastNumber = number;
  lastComponent = component;
  lastMessage = fullMessage;
  for (int i = 0; i < 6; ++i)
    lastArgs[i] = args[i] != nullptr ? VEKString(args[i]) : VEKString();
}

short VEKMsg::iexception(short sev, VEK_Component component, long number, const char* a1,
                         const char* a2, const char* a3, const char* a4, const char* a5,
                         const char* a6) {
  if (errno != 0) {
    int osError = errno;
    if (vekMsgTraceActive(component, 2))
      vekMsgTrace(VEKString("OS Error ") + VEKString::fromInt(osError) + " " + std::strerror(osError) + "\n",
                  component, 2);
    errno = 0;
  }
  VEKString full = igetFullMessage(number, sev, a1, a2, a3, a4, a5, a6);
  setCurrentTime();
  LostRowReport* lostRow = number == kLostRowNumber && a1 != nullptr ? lostRowReport(a1) : nullptr;
  if (lostRow == nullptr || !lostRow->logged)
    writeErrorLog(full, component);
  if (lostRow != nullptr)
    lostRow->logged = true;
  if (vekMsgTraceActive(component, 2))
    vekMsgTrace(VEKString("TID: ") + VEKString::fromInt(threadId) + " " + messageHeader + "\n" + full + "\n",
                component, 2);
  if (errorTableDescr != nullptr && !errorRowInProgress && (lostRow == nullptr || !lostRow->tabled)) {
    // The mark stays set while a failed write is reported, so that its messages write no row.
    errorRowInProgress = 1;
    short rc = writeErrorTable(sev, component, number, a1, a2, a3, a4, a5, a6);
    if (rc != 0)
      iexception(rc, VEK_COMP_DACC, kLostRowNumber, errorTableName.c_str());
    else if (lostRow != nullptr)
      lostRow->tabled = true;
    errorRowInProgress = 0;
  }
  const char* const args[6] = {a1, a2, a3, a4, a5, a6};
  // A lock is often met by a step whose own message names only the step: the cause is kept apart. So is
  // a serialization failure (another connection committed after the unit of work read), which the
  // caller mends by rolling back and running the unit again.
  if (sev < 0 && number == kDatabaseLocked.number && a1 != nullptr && std::strcmp(a1, kDatabaseLocked.sqlstate) == 0)
    tlLockReason = VEKString(kDatabaseLocked.sqlstate) + " " + lockText(a2);
  else if (sev < 0 && number == kDatabaseLocked.number && a1 != nullptr && std::strcmp(a1, kSerializationFailure) == 0)
    tlLockReason = VEKString(kSerializationFailure) + " roll back and run again";
  if (sev == 1 && number == kBudgetExhausted)
    tlOptionHint = "-buf too small";
  storeLastMessage(sev, component, number, full, args);
  if (sev == 1) {
    callWarningNumber = number;
    callWarningText = full;
  }
  return sev;
}

long VEKMsg::iresetMessage() {
  long number = lastNumber;
  lastSeverity = 0;
  lastNumber = 0;
  lastComponent = VEK_COMP_KERNEL;
  lastMessage = VEKString();
  for (VEKString& a : lastArgs)
    a = VEKString();
  tlLockReason = VEKString();
  tlOptionHint = VEKString();
  return number;
}

// ---------------------------------------------------------------------------------------------------
// Static forms

VEKString VEKMsg::notInitialized() { return VEKString(cvNotInitialized); }

short VEKMsg::exception(short sev, VEK_Component component, long number, const char* a1,
                        const char* a2, const char* a3, const char* a4, const char* a5,
                        const char* a6) {
  VEKMsg* m = findInstance();
  return m != nullptr ? m->iexception(sev, component, number, a1, a2, a3, a4, a5, a6) : sev;
}

short VEKMsg::errorOnlyException(short sev, VEK_Component component, long number, const char* a1,
                                 const char* a2, const char* a3, const char* a4, const char* a5,
                                 const char* a6) {
  return exception(sev, component, number, a1, a2, a3, a4, a5, a6);
}

VEKString VEKMsg::getMessage(long number, VEKString defaultText, const char* a1, const char* a2,
                             const char* a3, const char* a4, const char* a5, const char* a6) {
  VEKMsg* m = findInstance();
  return m != nullptr ? m->igetMessage(number, defaultText, a1, a2, a3, a4, a5, a6) : notInitialized();
}

VEKString VEKMsg::getFullMessage(long number, short sev, const char* a1, const char* a2,
                                 const char* a3, const char* a4, const char* a5, const char* a6) {
  VEKMsg* m = findInstance();
  if (m == nullptr)
    return VEKString("S ") + VEKString::fromInt(cvNotInitializedNumber) + ": " + cvNotInitialized;
  return m->igetFullMessage(number, sev, a1, a2, a3, a4, a5, a6);
}

VEKString VEKMsg::getLastMessage() {
  VEKMsg* m = findInstance();
  return m != nullptr ? m->lastMessage : notInitialized();
}

long VEKMsg::getLastMessageNumber() {
  VEKMsg* m = findInstance();
  return m != nullptr ? m->lastNumber : cvNotInitializedNumber;
}

VEK_Component VEKMsg::getLastComponent() {
  VEKMsg* m = findInstance();
  return m != nullptr ? m->lastComponent : VEK_COMP_UTIL;
}

VEKString vekDatabaseLockReason() { return tlLockReason; }

bool vekCallLostARow() { return tlLostRowTable[0] != '\0'; }

VEKString vekCallLostRowTable() { return VEKString(tlLostRowTable); }

void vekCallFailsOnLostRow() { tlFailsOnLostRow = true; }

bool vekRunMustStopForLostRow() { return tlFailsOnLostRow && tlLostRowTable[0] != '\0'; }

void vekNoteLostRow(const char* table, bool first) {
  if (tlLostRowTable[0] != '\0' && !first)
    return;
  // A name longer than the buffer is cut: the message that names it is cut far shorter.
  std::snprintf(tlLostRowTable, sizeof tlLostRowTable, "%s", table != nullptr && *table != '\0' ? table : "?");
}

VEKString vekCallOptionHint(const VEKString& message) {
  // Only while the message is that warning: a later message of the call names its own cause.
  const std::string own = "W " + std::to_string(kBudgetExhausted) + ":";
  return std::strncmp(message.c_str(), own.c_str(), own.size()) == 0 ? tlOptionHint : VEKString();
}

VEKString VEKMsg::getLastMessageArg1() {
  VEKMsg* m = findInstance();
  return m != nullptr ? m->lastArgs[0] : VEKString();
}

VEKString VEKMsg::getLastMessageArg2() {
  VEKMsg* m = findInstance();
  return m != nullptr ? m->lastArgs[1] : VEKString();
}

VEKString VEKMsg::getLastMessageArg3() {
  VEKMsg* m = findInstance();
  return m != nullptr ? m->lastArgs[2] : VEKString();
}

VEKString VEKMsg::getLastMessageArg4() {
  VEKMsg* m = findInstance();
  return m != nullptr ? m->lastArgs[3] : VEKString();
}

VEKString VEKMsg::getLastMessageArg5() {
  VEKMsg* m = findInstance();
  return m != nullptr ? m->lastArgs[4] : VEKString();
}

VEKString VEKMsg::getLastMessageArg6() {
  VEKMsg* m = findInstance();
  return m != nullptr ? m->lastArgs[5] : VEKString();
}

short VEKMsg::getLastErrorType() {
  VEKMsg* m = findInstance();
  return m != nullptr ? m->lastSeverity : -2;
}

short VEKMsg::worstExceptionCode() { return getLastErrorType(); }

long VEKMsg::resetMessage() {
  VEKMsg* m = findInstance();
  return m != nullptr ? m->iresetMessage() : cvNotInitializedNumber;
}

bool VEKMsg::getCallWarning(long& number, VEKString& text) {
  VEKMsg* m = findInstance();
  if (m == nullptr || m->callWarningNumber == 0)
    return false;
  number = m->callWarningNumber;
  text = m->callWarningText;
  return true;
}

void VEKMsg::ignorePreviousError() {
  VEKMsg* m = findInstance();
  if (m != nullptr)
    m->lastSeverity = 0;
}

void VEKMsg::setMessageHeader(const VEKString& header) {
  VEKMsg* m = findInstance();
  if (m != nullptr)
    m->messageHeader = header;
}

namespace {

thread_local int tvBestEffortTraces = 0;

} // namespace

VEKBestEffortTrace::VEKBestEffortTrace() noexcept { ++tvBestEffortTraces; }

VEKBestEffortTrace::~VEKBestEffortTrace() { --tvBestEffortTraces; }

bool VEKBestEffortTrace::active() noexcept { return tvBestEffortTraces > 0; }

void VEKMsg::trace(VEK_Component component, long level, long number, const char* a1, const char* a2,
                   const char* a3, const char* a4, const char* a5, const char* a6) {
  if (level < 0)
    return;
  int lineLevel = level <= 1 ? 2 : level == 2 ? 3 : 4;
  if (!vekMsgTraceActive(component, lineLevel))
    return;
  if (VEKBestEffortTrace::active()) {
    // Outside a teardown a failed allocation ends the call as everywhere else; in one it would end
    // the process from a destructor.
    try {
      traceMessage(component, lineLevel, number, a1, a2, a3, a4, a5, a6);
    } catch (...) {
    }
    return;
  }
  traceMessage(component, lineLevel, number, a1, a2, a3, a4, a5, a6);
}

void VEKMsg::traceMessage(VEK_Component component, int lineLevel, long number, const char* a1, const char* a2,
                          const char* a3, const char* a4, const char* a5, const char* a6) {
  VEKMsg* m = findInstance();
  VEKString text;
  if (m != nullptr) {
    text = m->igetMessage(number, "Trace information.", a1, a2, a3, a4, a5, a6);
  } else {
    text = "Trace information.";
    for (const char* a : {a1, a2, a3, a4, a5, a6}) {
      text += " ";
      if (a != nullptr)
        text += a;
    }
  }
  vekMsgTrace(text, component, lineLevel);
}

void VEKMsg::trace(VEK_Component component, long number, const char* a1, const char* a2,
                   const char* a3, const char* a4, const char* a5, const char* a6) {
  trace(component, 1, number, a1, a2, a3, a4, a5, a6);
}

int VEKMsg::rcToExitCode(short rc) { return rc == 0 || rc == 1 ? 0 : 2; }

// ---------------------------------------------------------------------------------------------------
// Out of memory

void VEKMsg::setNewHandler() {
  if (newHandlerSet)
    return;
  previousNewHandler = std::get_new_handler();
  VEKNewHandler::acquireSystemHandler();
  newHandlerSet = 1;
}

void VEKMsg::newHandler() { newHandlerExtended(); }

void VEKMsg::newHandlerExtended() {
  VEKMsg* m = findInstance();
  if (m != nullptr && !m->reserveReleased) {
    m->reserveReleased = 1;
    m->reserve.deallocate();
    static const char cvStderrText[] = "S 1003: Memory allocation error occurred.\n";
    writeAll(2, cvStderrText, sizeof(cvStderrText) - 1);
    m->reportOutOfMemory(VEK_COMP_DACC);
  }
  throw VEKMemoryException(cvMemoryException);
}
