// The trace writer: settings from the environment, the banner of a new trace file, the line format
// "(NAME    , date time) text" and the process-wide instance. The instance slot and every instance's
// fields and stream are guarded by the one process mutex, which the message facility also holds while
// it traces, so no second lock can be taken in the opposite order. The trace file is opened without
// following a symbolic link and only when it is ours (VEKUFile::openAppendLog).
#include "common/trace.h"
#include "common/timer.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <set>
#include <string>
#include <unistd.h>

#include <unicode/unistr.h>

#include "common/code_page.h"
#include "common/file.h"
#include "common/mutex.h"

namespace {

constexpr size_t kMaxTextBytes = 1024;
const char* const kLevelNames[] = {"VEKTRC_NONE", "VEKTRC_MINIMUM", "VEKTRC_BASIC", "VEKTRC_MOST",
                                   "VEKTRC_ALL"};

// Trace files this process created itself: only those are ever truncated (append option 0).
std::set<std::string>& createdTraceFiles() {
  // Never freed, so a trace during static destruction can still look names up. openStream() is its
  // one user and runs under the process mutex.
  static std::set<std::string>* files = new std::set<std::string>;
  return *files;
}

std::string padLabel(const char* label) {
  std::string s = label;
  s.resize(37, ' '); // every value starts in column 38
  return s;
}

const char* onOff(int flag) { return flag ? "ENABLED" : "DISABLED"; }

// The trace name without its padding blanks ("KERNEL").
std::string bareName(int component) {
  std::string s = componentTraceName(component);
  // For a name of blanks only, find_last_not_of gives npos; npos + 1 wraps to 0 and the whole text
  // is erased.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// Upper-cased and stripped with the thread's default locale.
std::string normalised(const char* text) {
  VEKString s(text);
  s.stripBlanks();
  s.toUpper(VEKString::getDefaultLocale());
  return s.c_str();
}

// The cast is needed because isalnum is undefined for negative values, which a plain char above
// 127 can have.
bool isKeywordChar(char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Matches a password keyword at i (case-insensitively, not inside a longer word), then optional
// blanks and '='; returns the index after '=' or npos.
size_t passwordValueStart(const std::string& t, size_t i) {
  static const char* const kKeywords[] = {"PASSWORD", "PASSWD", "PWD"};
  // The P of PWD in "MYPWD=x" follows a keyword character, so nothing matches there.
  if (i > 0 && isKeywordChar(t[i - 1]))
    return std::string::npos;
  for (const char* k : kKeywords) {
    size_t n = strlen(k);
    // The caller keeps i below t.size(), so this subtraction cannot wrap.
    if (t.size() - i < n || strncasecmp(t.c_str() + i, k, n) != 0)
      continue;
    size_t j = i + n;
    // With "PWD =x" and i = 0, j moves from 3 over the blank to the '=' at 4, and 5 is returned.
    while (j < t.size() && t[j] == ' ')
      ++j;
    if (j < t.size() && t[j] == '=')
      return j + 1;
  }
  return std::string::npos;
}

} // namespace

std::shared_ptr<VEKTrace>* VEKTrace::pcvVEKTraceInstance = new std::shared_ptr<VEKTrace>;

namespace {
// The highest level at which the installed writer writes a line of some component (0 when its level
// is 0 or no component is active). While no writer is installed it is unknown (the largest int): the
// writer created on first use takes its settings from the environment. Written under the process
// mutex whenever the installed writer or its level or components change.
std::atomic<int> cvTraceReach{std::numeric_limits<int>::max()};
} // namespace

namespace {
// Ends the process-wide writer when the library is unloaded or the process ends.
struct TraceCleanup {
  // The slot itself outlives this object; exit() only empties it, and a later getInstance() would
  // fill it again.
  ~TraceCleanup() { VEKTrace::exit(); }
} cvTraceCleanup;
} // namespace

// ---- the process-wide instance -----------------------------------------------------------------

std::shared_ptr<VEKTrace> VEKTrace::getInstance() {
  // publishReach() locks the process mutex again while this guard holds it, so the mutex has to
  // allow repeated locking by one thread. Many methods here rely on that.
  VEKMutex guard;
  if (!*pcvVEKTraceInstance) {
    try {
      // Three null names select the default environment variables. Only a failed allocation
      // becomes a null result; other exceptions pass through.
      pcvVEKTraceInstance->reset(new VEKTrace(nullptr, nullptr, nullptr));
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    (*pcvVEKTraceInstance)->publishReach();
  }
  return *pcvVEKTraceInstance;
}

std::shared_ptr<VEKTrace> VEKTrace::activeFor(int level, int component) {
  // Relaxed order is enough because the number publishes no other data: the settings themselves
  // are read under the mutex below. With no writer installed the reach is the largest int, so the
  // call goes on to getInstance(), which creates one.
  if (level > cvTraceReach.load(std::memory_order_relaxed))
    return nullptr;
  std::shared_ptr<VEKTrace> t = getInstance();
  // The reach covers all components together, so the writer is asked again: at level 3 with one
  // component active, the reach is 3 for the inactive ones too. trace() does not test the
  // component flags; that filter is here.
  if (t != nullptr && t->getTraceLevel() >= level && t->isComponentActive(component))
    return t;
  return nullptr;
}

void VEKTrace::publishReach() {
  VEKMutex guard;
  // init() calls setters on a writer that is not installed yet; its level must not replace the
  // reach of the one in use.
  if (pcvVEKTraceInstance->get() != this)
    return;
  bool any = false;
  for (int flag : componentActive)
    any = any || flag != 0;
  // With level 3 but every component off this stores 0, and activeFor() then returns null for
  // levels 1 to 4 without locking.
  cvTraceReach.store(any ? traceLevel : 0, std::memory_order_relaxed);
}

short VEKTrace::init(const char* fileVariable, const char* defaultFileName, const char* levelVariable,
                     VEKTRCLVL level, const char* componentVariable, int component, UConverter* converter,
                     VEKLocale* locale) {
  // Without memory this throws like any allocation of the call: read as a trace that could not be
  // set up, the failure would end the call with the message of the object being made (a task
  // document that does not parse, a model that cannot be read).
  std::shared_ptr<VEKTrace> fresh(new VEKTrace(fileVariable, levelVariable, componentVariable));
  // Becomes 1 as soon as one setter refuses. Settings locked by the environment are not attempted,
  // so they do not count as refusals.
  short rc = 0;
  if (!fresh->fileNameLocked && defaultFileName)
    rc |= fresh->setTracefileName((VEKUFile::getTempDirectory() + defaultFileName).c_str()) < 0;
  if (!fresh->levelLocked)
    rc |= fresh->setTraceLevel(level) < 0;
  if (!fresh->componentsLocked) {
    // Everything is switched off first so that only the requested component remains; -2 then
    // switches all on again, and -1 leaves all off.
    rc |= fresh->disableComponent(VEK_COMP_ALL) < 0;
    rc |= fresh->enableComponent(component) < 0;
  }
  // Other threads cannot reach fresh before it is put in the slot, so preparing it above needs no
  // lock around the whole sequence.
  VEKMutex guard;
  std::shared_ptr<VEKTrace> old = *pcvVEKTraceInstance;
  // The same settings keep the open writer: a status object per row must not reopen the file.
  std::shared_ptr<VEKTrace> writer = old && old->sameSettings(*fresh) ? old : fresh;
  if (writer == fresh) {
    if (old)
      old->stopTracing(); // threads still holding it write nothing more
    *pcvVEKTraceInstance = fresh;
    // Must follow the installation, because publishReach() ignores a writer that is not in the
    // slot.
    fresh->publishReach();
  }
  // Done for a kept writer as well: sameSettings() does not compare converter or locale, so these
  // may differ from the previous call.
  writer->setConverter(converter);
  writer->setLocale(locale);
  return rc ? -2 : 0;
}

void VEKTrace::exit() {
  // Declared before the guard and therefore destroyed after it: if this is the last reference, the
  // file is closed with this guard already released.
  std::shared_ptr<VEKTrace> old;
  VEKMutex guard;
  old.swap(*pcvVEKTraceInstance); // closed when the last thread using it lets it go
  // The next activeFor() must get past its first test to reach getInstance(), where a new writer
  // is built.
  cvTraceReach.store(std::numeric_limits<int>::max(), std::memory_order_relaxed);
}

bool VEKTrace::sameSettings(VEKTrace& o) {
  VEKMutex guard;
  if (started && !stream && traceLevel > 0) // a stopped writer is never reused
    return false;
  // The variable names count as well as the values: equal settings read through other variables
  // still make a different writer.
  if (traceFileName.compare(o.traceFileName) != 0 || fileVariable.compare(o.fileVariable) != 0 ||
      levelVariable.compare(o.levelVariable) != 0 || componentVariable.compare(o.componentVariable) != 0)
    return false;
  for (int c = 0; c < VEK_COMPONENT_COUNT; ++c)
    if (componentActive[c] != o.componentActive[c])
      return false;
  // The other writer must not have started: a refused setter may already have made it open its
  // file for a WARNING line, and then it is the one to install. Whether this writer has started
  // does not matter here.
  return fileNameLocked == o.fileNameLocked && traceLevel == o.traceLevel && levelLocked == o.levelLocked &&
         componentsLocked == o.componentsLocked && flush == o.flush && append == o.append &&
         timestamps == o.timestamps && sourceLines == o.sourceLines && !o.started;
}

// ---- construction ------------------------------------------------------------------------------

VEKString VEKTrace::defaultName(const char* name, const char* fallback) {
  return VEKString(name && *name ? name : fallback);
}

VEKTrace::VEKTrace(const char* fileVar, const char* levelVar, const char* componentVar)
    : traceFileName(VEKUFile::getTempDirectory() + "vekTrace.log"),
      fileVariable(defaultName(fileVar, "VEK_TRACEFILE")),
      levelVariable(defaultName(levelVar, "VEK_TRACELEVEL")),
      componentVariable(defaultName(componentVar, "VEK_TRACECOMP")) {
  // All components are on unless readComponentVariable() or a later call narrows them.
  for (int& active : componentActive)
    active = 1;
  // This one decodes incoming text and can be replaced by setConverter(); outConverter stays the
  // same for the life of the writer.
  converter = VEKString::createConverter(0);
  outConverter = VEKString::createConverter(0);
  readLevelVariable();
  readComponentVariable();
  // A variable that is set but empty counts too and locks the name, unlike in readLevelVariable(),
  // where an empty value is ignored.
  if (const char* file = getenv(fileVariable.c_str())) {
    traceFileName = VEKString(file);
    fileNameLocked = 1;
  }
}

VEKTrace::~VEKTrace() {
  // stopTracing() sets the stream to null after closing it, so it is not closed twice.
  if (stream)
    fclose(stream);
  VEKString::deleteConverter(converter);
  VEKString::deleteConverter(outConverter);
  delete locale;
}

void VEKTrace::readLevelVariable() {
  const char* value = getenv(levelVariable.c_str());
  if (!value || !*value)
    return;
  std::string v = normalised(value);
  int level = -1;
  // Digits are one lower than the enum values: "0" is level 1, "1" is 2, "2" is 3, and "3" to "9"
  // are all 4. Only the word NONE switches tracing off.
  if (v == "NONE")
    level = VEKTRC_NONE;
  else if (v == "MINIMUM" || v == "0")
    level = VEKTRC_MINIMUM;
  else if (v == "BASIC" || v == "1")
    level = VEKTRC_BASIC;
  else if (v == "MOST" || v == "2")
    level = VEKTRC_MOST;
  else if (v == "ALL" || (v.size() == 1 && v[0] >= '3' && v[0] <= '9'))
    level = VEKTRC_ALL;
  // An unknown value such as "HIGH" or "10" leaves -1: the default level stays and the setting
  // remains unlocked.
  if (level >= 0) {
    traceLevel = level;
    levelLocked = 1;
  }
}

void VEKTrace::readComponentVariable() {
  const char* value = getenv(componentVariable.c_str());
  if (!value)
    return;
  std::string list = value;
  size_t start = 0;
  bool named = false;
  // The test includes start == size, which reads a last empty item: for "KERNEL," start is 7, the
  // item is empty and matches nothing, and start becomes 8, which ends the loop.
  while (start <= list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string::npos)
      end = list.size();
    std::string item = normalised(list.substr(start, end - start).c_str());
    start = end + 1;
    // Names before it lose their effect: "KERNEL,ALL" activates every component.
    if (item == "NONE" || item == "ALL") { // the first of them settles the whole list
      for (int& active : componentActive)
        active = item == "ALL";
      componentsLocked = 1;
      return;
    }
    for (int c = 0; c < VEK_COMPONENT_COUNT && !item.empty(); ++c) {
      if (item != bareName(c))
        continue;
      // The first known name clears the flags the constructor set; later names only add to it. A
      // list without any known name changes nothing and locks nothing.
      if (!named)
        for (int& active : componentActive)
          active = 0;
      named = true;
      componentActive[c] = 1;
      componentsLocked = 1;
    }
  }
}

// ---- starting, stopping, writing ---------------------------------------------------------------

FILE* VEKTrace::openStream(const VEKString& name, int appendMode, int& created) {
  FILE* f = VEKUFile::openAppendLog(name.c_str(), created);
  if (!f)
    return nullptr;
  // A file that already existed when this process first opened it is never entered in the set, so
  // its content is kept even with append 0.
  if (created)
    createdTraceFiles().insert(name.c_str());
  else if (!appendMode && createdTraceFiles().count(name.c_str()))
    (void)ftruncate(fileno(f), 0);
  return f;
}

short VEKTrace::startTracing() {
  // Set before the open, so a writer tries this only once: after a failure the level is 0 and
  // trace() and warningLine() return before they get here.
  started = 1;
  int created = 0;
  stream = openStream(traceFileName, append, created);
  if (!stream) { // tracing goes off silently for the life of this writer
    stopTracing();
    return -2;
  }
  // The banner goes only into a new file; an existing one gets just the line below.
  if (created)
    writeSettings();
  writeRaw("Tracing component initialized\n");
  return 0;
}

void VEKTrace::stopTracing() {
  // Level 0 makes trace() return early, and the lock keeps a thread that still holds this writer
  // from raising the level again.
  traceLevel = VEKTRC_NONE;
  levelLocked = 1;
  if (stream)
    fclose(stream);
  stream = nullptr;
}

void VEKTrace::writeRaw(const std::string& text) {
  if (!stream)
    return;
  fwrite(text.data(), 1, text.size(), stream);
  // Without the option, lines wait in the C library's buffer until it fills or the file is closed.
  if (flush)
    fflush(stream);
}

void VEKTrace::noteLine(const std::string& text) {
  // A note never opens the trace file: before the first line it is simply dropped. warningLine()
  // does open it.
  if (traceLevel > 0 && started)
    writeRaw(text + "\n");
}

void VEKTrace::warningLine(const std::string& text) {
  if (traceLevel <= 0)
    return;
  if (!started && startTracing() < 0)
    return;
  writeRaw(text + "\n");
}

std::string VEKTrace::cut(std::string text, size_t limit) {
  if (text.size() <= limit)
    return text;
  // In UTF-8 one character can take several bytes, so vekCutEnd is told whether the text is in
  // that encoding; the result may be shorter than limit.
  text.resize(vekCutEnd(text.data(), text.size(), limit, outConverter && ucnv_getType(outConverter) == UCNV_UTF8));
  return text;
}

std::string VEKTrace::toOutputCodePage(const char* text, size_t limit, UConverter* from) {
  std::string out;
  if (from && outConverter) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString units(text, -1, from, status);
    if (U_SUCCESS(status)) {
      status = U_ZERO_ERROR;
      // This call has no buffer and only measures, which ICU reports as an overflow error. The
      // status must be reset, or the second extract would do nothing.
      int32_t n = units.extract(nullptr, 0, outConverter, status);
      status = U_ZERO_ERROR;
      // One byte more for the terminating zero: 5 bytes of text need 6, and the resize after the
      // call takes the zero off again.
      out.resize(static_cast<size_t>(n) + 1);
      n = units.extract(&out[0], n + 1, outConverter, status);
      out.resize(U_SUCCESS(status) ? static_cast<size_t>(n) : 0);
    }
  }
  // Without both converters, or after a failed conversion, the text is written in the bytes it
  // came in.
  if (out.empty())
    out = text;
  // Masking comes before the cut because it can lengthen the text: a password of one character
  // grows by 7 bytes, which could exceed the limit.
  return cut(maskSecrets(out), limit);
}

std::string VEKTrace::dateTimeText() {
  char text[64];
  vekLocalTimeText(time(nullptr), text, sizeof text);
  return text;
}

void VEKTrace::writeLine(const std::string& text, int component) {
  std::string line = "(";
  line += componentTraceName(component);
  if (timestamps)
    line += ", " + dateTimeText();
  line += ") ";
  // The limit applies to the text alone; the prefix and the newline come on top of it.
  line += toOutputCodePage(text.c_str(), kMaxTextBytes, converter);
  line += '\n';
  writeRaw(line);
}

void VEKTrace::writePlainLine(const char* text, int component) noexcept {
  if (!stream || !started)
    return;
  char date[64] = "";
  if (timestamps)
    vekLocalTimeText(time(nullptr), date, sizeof date);
  // The extra 128 bytes are for the prefix, with up to 63 bytes of date, and the newline.
  char line[kMaxTextBytes + 128];
  int n = snprintf(line, sizeof line, "(%s%s%s) %.*s\n", componentTraceName(component), timestamps ? ", " : "", date,
                   static_cast<int>(kMaxTextBytes), text ? text : "");
  if (n <= 0)
    return;
  // snprintf returns the length it wanted. The buffer has 1152 bytes, so a wanted length of 1200
  // becomes 1151, and the newline is put at index 1150.
  size_t length = std::min(static_cast<size_t>(n), sizeof line - 1);
  line[length - 1] = '\n'; // a line cut to the buffer still ends as one
  fwrite(line, 1, length, stream);
  if (flush)
    fflush(stream);
}

void VEKTrace::tracePlain(const char* text, int component, int level) noexcept {
  // componentTraceName() gives null for a number that is no component, and writePlainLine() prints
  // that name unchecked.
  if (level < VEKTRC_MINIMUM || level > VEKTRC_ALL || !componentTraceName(component))
    return;
  VEKMutex guard;
  if (traceLevel >= level)
    writePlainLine(text, component);
}

namespace {

// A count and not a flag, so that objects may nest: when the inner of two ends, the count falls
// from 2 to 1 and the thread stays in plain mode.
thread_local int tvPlainTraces = 0;

} // namespace

VEKPlainTrace::VEKPlainTrace() noexcept { ++tvPlainTraces; }

VEKPlainTrace::~VEKPlainTrace() { --tvPlainTraces; }

bool VEKPlainTrace::active() noexcept { return tvPlainTraces > 0; }

void VEKTrace::writeSettings() {
  if (traceLevel <= 0)
    return;
  // The banner is built as one string, so writeRaw() flushes at most once for it.
  std::string s = "\n/" + std::string(27, '-') + " NEW RUN " + std::string(27, '-') + "\\\n\n";
  s += "Tracing started on " + dateTimeText() + "\n\n";
  s += "Current Settings\n----------------\n";
  s += padLabel("Trace level:") + levelName(traceLevel);
  if (levelLocked)
    s += std::string(" (from environment variable ") + levelVariable.c_str() + ")";
  s += "\n" + padLabel("Status of tracing for components:");
  if (componentsLocked)
    s += std::string(" (from environment variable ") + componentVariable.c_str() + ")";
  s += "\n";
  for (int c = 0; c < VEK_COMPONENT_COUNT; ++c)
    s += std::string(33 - 8, ' ') + componentTraceName(c) + " is " + onOff(componentActive[c]) + "\n";
  s += padLabel("Append to file if exists:") + onOff(append) + "\n";
  s += padLabel("Flush after each call to VEKTRACE():") + onOff(flush) + "\n";
  s += padLabel("Print sourceline references:") + onOff(sourceLines) + "\n";
  s += padLabel("Print timestamps:") + onOff(timestamps) + "\n\n";
  writeRaw(s);
}

void VEKTrace::trace(const char* text, int component, int level) {
  if (level < VEKTRC_MINIMUM || level > VEKTRC_ALL || !componentTraceName(component))
    return;
  VEKMutex guard;
  if (traceLevel < level)
    return;
  // Tested before the start below, because startTracing() allocates memory; a plain line must not
  // open the file.
  if (VEKPlainTrace::active()) {
    writePlainLine(text, component);
    return;
  }
  // The file is opened only when a line is really due, so a level that lets nothing through
  // creates no file here.
  if (!started && startTracing() < 0)
    return;
  if (stream)
    writeLine(text ? text : "", component);
}

void VEKTrace::trace(std::ostringstream& text, int component, int level) {
  trace(text.str().c_str(), component, level);
}

// ---- settings ----------------------------------------------------------------------------------

short VEKTrace::setConverter(UConverter* c) {
  VEKMutex guard;
  // An ICU converter keeps state between calls and belongs to its creator, so the writer makes its
  // own from the name and does not keep c.
  UConverter* own = nullptr;
  if (c) {
    VEKString name = VEKString::getConverterName(*c);
    if (!name.empty())
      own = VEKString::createConverter(name);
  }
  if (!own)
    own = VEKString::createConverter(0);
  // The old converter goes only after the new one exists, so an exception above leaves the writer
  // as it was.
  VEKString::deleteConverter(converter);
  converter = own;
  return 0;
}

short VEKTrace::setLocale(VEKLocale* l) {
  VEKMutex guard;
  // A locale with an empty name is treated like none and gives way to the ICU default.
  const icu::Locale& wanted =
      l && *l->getLocale().getName() ? l->getLocale() : icu::Locale::getDefault();
  // init() also comes here for a kept writer; an equal locale then costs no new allocation.
  if (locale && *locale == wanted)
    return 0;
  delete locale;
  locale = new icu::Locale(wanted);
  return 0;
}

short VEKTrace::setTraceLevel(int level) {
  VEKMutex guard;
  if (level < VEKTRC_NONE || level > VEKTRC_ALL) {
    warningLine("WARNING: Attempted to set invalid tracelevel " + std::to_string(level) + ", ignored.");
    return -2;
  }
  if (levelLocked) {
    warningLine("WARNING: Attempted to change tracelevel, environment variable overrides");
    return -2;
  }
  // The level changes before the note is written, so the note follows the new level: a change to 0
  // leaves no line, a change from 0 to 2 does once tracing has started.
  traceLevel = level;
  publishReach();
  noteLine("NOTE: Changed tracelevel to " + std::to_string(level));
  return 0;
}

VEKTRCLVL VEKTrace::getTraceLevel() {
  VEKMutex guard;
  return static_cast<VEKTRCLVL>(traceLevel);
}

// Called from changeComponent(), which already holds the mutex.
short VEKTrace::setAllComponents(int active, const char* note) {
  for (int& flag : componentActive)
    flag = active;
  publishReach();
  noteLine(note);
  return 0;
}

short VEKTrace::changeComponent(int component, int enable) {
  VEKMutex guard;
  if (component < VEK_COMP_ALL || component >= VEK_COMPONENT_COUNT) {
    warningLine(std::string("WARNING: Attempted to ") + (enable ? "enable" : "disable") +
                " invalid component " + std::to_string(component));
    return -2;
  }
  if (componentsLocked) {
    warningLine("WARNING: Attempted to change enabled components, environment variable overrides");
    return -2;
  }
  if (component < 0) { // -2 all, -1 none; disabling mirrors enabling
    // Enabling -2 gives 1 == 1, all on; disabling -2 gives 1 == 0, all off; enabling -1 gives 0 ==
    // 1, all off; disabling -1 gives 0 == 0, all on.
    int active = (component == VEK_COMP_ALL) == (enable != 0);
    return setAllComponents(active, active ? "NOTE: All Components are now ENABLED"
                                           : "NOTE: All Components are now DISABLED");
  }
  componentActive[component] = enable ? 1 : 0;
  publishReach();
  noteLine(std::string("NOTE: Component ") + componentTraceName(component) + " is now " + onOff(enable));
  return 0;
}

short VEKTrace::enableComponent(int component) { return changeComponent(component, 1); }

short VEKTrace::disableComponent(int component) { return changeComponent(component, 0); }

int VEKTrace::isComponentActive(int component) {
  VEKMutex guard;
  // The name is null for a number out of range, so this test also protects the array index.
  if (componentTraceName(component))
    return componentActive[component];
  warningLine("WARNING: Attempted to get status of invalid component " + std::to_string(component));
  return 0;
}

short VEKTrace::setTracefileName(const char* name) {
  VEKMutex guard;
  VEKString wanted(name ? name : "");
  // Asking for the current name succeeds even when it is locked, since nothing would change.
  if (wanted.compare(traceFileName) == 0)
    return 0;
  bool talk = traceLevel > 0 && started;
  if (fileNameLocked) {
    if (talk)
      writeRaw(std::string("WARNING: Attempted to change name of tracefile to ") + wanted.c_str() +
               ", environment variable overrides\n");
    return -2;
  }
  if (talk)
    writeRaw(std::string("NOTE: Attempting to change name of tracefile to ") + wanted.c_str() + "\n");
  // Before the start only the name is stored, and startTracing() opens that file later. After it,
  // the new file is opened before the old one is closed, so a failure loses neither the stream nor
  // the old name.
  if (started) {
    int created = 0;
    FILE* next = openStream(wanted, append, created);
    if (!next) { // the current file stays open: tracing goes on there
      noteLine("WARNING: Failed to open new tracefile, continue trace here");
      return 1;
    }
    if (stream)
      fclose(stream);
    stream = next;
    noteLine(std::string("NOTE: Previous tracefile was") + traceFileName.c_str());
  }
  traceFileName = wanted;
  return 0;
}

VEKString VEKTrace::getTracefileName() {
  VEKMutex guard;
  return VEKString(traceFileName.c_str());
}

// The caller passes the member itself, so one body serves all four options; it is written only
// after the mutex is taken.
short VEKTrace::setOption(int& option, int locked, int flag, const char* note, const char* what) {
  VEKMutex guard;
  if (locked) {
    warningLine(std::string("WARNING: Attempted to change ") + what + ", environment variable overrides");
    return -2;
  }
  option = flag;
  noteLine(std::string(note) + (flag == 1 ? "ENABLED" : "DISABLED"));
  return 0;
}

short VEKTrace::setFlush(int flag) {
  return setOption(flush, flushLocked, flag, "NOTE: Status of flushing changed to ", "flushing mode");
}

int VEKTrace::getFlush() {
  VEKMutex guard;
  return flush;
}

short VEKTrace::setAppendMode(int flag) {
  return setOption(append, appendLocked, flag, "NOTE: Append mode was set to ", "append mode");
}

int VEKTrace::getAppendMode() {
  VEKMutex guard;
  return append;
}

short VEKTrace::setPrintTimestamp(int flag) {
  return setOption(timestamps, timestampsLocked, flag, "NOTE: Timestamp printing mode was ",
                   "mode of timestamp printing");
}

int VEKTrace::getPrintTimestamp() {
  VEKMutex guard;
  return timestamps;
}

short VEKTrace::setPrintSourceLine(int flag) {
  return setOption(sourceLines, sourceLinesLocked, flag, "NOTE: Source line printing mode was ",
                   "mode of sourceline printing");
}

int VEKTrace::getPrintSourceLine() {
  VEKMutex guard;
  return sourceLines;
}

// ---- helpers -----------------------------------------------------------------------------------

const char* VEKTrace::levelName(int level) {
  // The level is used as the index, so kLevelNames must keep the order of VEKTRCLVL.
  return level >= VEKTRC_NONE && level <= VEKTRC_ALL ? kLevelNames[level] : "VEKTRC_UNKNOWN";
}

std::string VEKTrace::maskSecrets(const std::string& text) {
  std::string out = text;
  for (size_t i = 0; i < out.size(); ++i) {
    size_t value = passwordValueStart(out, i);
    if (value == std::string::npos)
      continue;
    // Blanks after '=' are kept in the output and are not taken for the end of the value.
    while (value < out.size() && out[value] == ' ')
      ++value;
    size_t end = value;
    if (end < out.size() && out[end] == '{') { // a braced value may hold ';' and blanks
      end = out.find('}', end);
      // Without a closing brace, everything to the end of the text is masked.
      end = end == std::string::npos ? out.size() : end + 1;
    } else {
      while (end < out.size() && out[end] != ';' && out[end] != ' ' && out[end] != '\n')
        ++end;
    }
    // The mask has eight stars whatever the length of the value, and an empty value gets them too.
    out.replace(value, end - value, "********");
    // The scan resumes behind the stars. In "PWD=ab;UID=x" the value starts at 4, the stars fill 4
    // to 11, i becomes 12, the ';', and the loop goes on at 13.
    i = value + 8;
  }
  return out;
}
