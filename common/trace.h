// The one trace writer of a process. Lines are tagged with a component (VEK_Component) and a level;
// a line is written when its level is 1 to 4 and at most the current level. Settings come from three
// environment variables (file, level, components); a value taken from the environment locks the
// setting. The process-wide instance is held by a shared pointer: init() may replace it while other
// threads still trace through the old one, which stays alive until their last reference goes. All
// state and output is serialised by the process mutex (VEKMutex).
#pragma once

#include <cstdio>
#include <memory>
#include <sstream>

#include <unicode/locid.h>
#include <unicode/ucnv.h>

#include "common/component.h"
#include "common/locale.h"
#include "common/string.h"

//! Trace levels; a line of level L is written when 1 <= L <= 4 and the current level is at least L.
enum VEKTRCLVL {
  VEKTRC_NONE = 0,    //!< writes nothing
  VEKTRC_MINIMUM = 1, //!< the default
  VEKTRC_BASIC = 2,   //!< facility start and end, raised messages
  VEKTRC_MOST = 3,    //!< settings and details
  VEKTRC_ALL = 4      //!< everything
};

class VEKTrace {
public:
  //! The process-wide trace writer, created on first use from VEK_TRACEFILE, VEK_TRACELEVEL and
  //! VEK_TRACECOMP; null only when it cannot be allocated. Keep the pointer only as long as needed.
  static std::shared_ptr<VEKTrace> getInstance();
  //! Replaces the process-wide writer by one built from the three variables (null or empty names take
  //! the defaults) and the given defaults for settings not locked by the environment; 0, or -2 when a
  //! setter refused (the new writer is installed in any case). component: 0 to 12, -2 all, -1 none.
  static short init(const char* fileVariable, const char* defaultFileName, const char* levelVariable,
                    VEKTRCLVL level, const char* componentVariable, int component, UConverter* converter,
                    VEKLocale* locale);
  //! Drops the process-wide writer (it is closed when its last user lets it go).
  static void exit();
  //! The process-wide writer when it writes lines of component (0 to 12) at level, else null. Code
  //! that asks once per row calls this: while nothing could be written at level, it answers without
  //! the process mutex.
  static std::shared_ptr<VEKTrace> activeFor(int level, int component);

  //! Closes the stream and the converters.
  virtual ~VEKTrace();
  VEKTrace(const VEKTrace&) = delete;
  VEKTrace& operator=(const VEKTrace&) = delete;

  //! Takes its own converter of the same name as c (the default code page's when none or it fails); 0.
  virtual short setConverter(UConverter* c);
  //! Takes a copy of l's ICU locale (the ICU default for null); 0.
  virtual short setLocale(VEKLocale* l);
  //! Sets the level (0 to 4): 0, or -2 with a WARNING line for an invalid or locked level.
  virtual short setTraceLevel(int level);
  //! The current level.
  virtual VEKTRCLVL getTraceLevel();
  //! Activates a component (0 to 12), all (-2) or none (-1): 0, or -2 for an invalid or locked change.
  virtual short enableComponent(int component);
  //! Deactivates a component (0 to 12), all (-2) or, mirrored, activates all (-1): 0 or -2.
  virtual short disableComponent(int component);
  //! 1 when component (0 to 12) is active; 0 otherwise (with a WARNING line for a bad number).
  virtual int isComponentActive(int component);
  //! Changes the trace file: 0, 1 when the new file cannot be opened (tracing goes on in the old one),
  //! -2 when the name is locked.
  virtual short setTracefileName(const char* name);
  //! The trace file name (a copy, since another thread may change it).
  virtual VEKString getTracefileName();
  //! Flush after each line (1) or not: 0.
  virtual short setFlush(int flag);
  //! The flush option.
  virtual int getFlush();
  //! Append to an existing file (1) or truncate a file this writer itself created: 0.
  virtual short setAppendMode(int flag);
  //! The append option.
  virtual int getAppendMode();
  //! Date and time in each line prefix (1) or not: 0.
  virtual short setPrintTimestamp(int flag);
  //! The time-stamp option.
  virtual int getPrintTimestamp();
  //! Source-line references wanted (shown in the banner only): 0.
  virtual short setPrintSourceLine(int flag);
  //! The source-line option.
  virtual int getPrintSourceLine();
  //! Writes one line of component at level (nothing for a level outside 1 to 4 or above the current
  //! one, or a component outside 0 to 12). The text is cut to 1024 bytes.
  virtual void trace(const char* text, int component, int level);
  //! Writes the text built in the stream as one line.
  virtual void trace(std::ostringstream& text, int component, int level);
  //! Writes text as trace() does but as it stands (no code-page conversion, no masking) with the C
  //! library's time, in a fixed buffer and only into a trace already started: it neither allocates nor
  //! calls the Unicode library, so it serves while a failed allocation is reported.
  void tracePlain(const char* text, int component, int level) noexcept;

  //! The word shown in the banner for a level ("VEKTRC_MINIMUM"); "VEKTRC_UNKNOWN" for others.
  static const char* levelName(int level);
  //! Masks the values of password keywords ("PWD=secret;" gives "PWD=********;") in text.
  static std::string maskSecrets(const std::string& text);

private:
  VEKTrace(const char* fileVariable, const char* levelVariable, const char* componentVariable);
  bool sameSettings(VEKTrace& other);
  void readLevelVariable();
  void readComponentVariable();
  short startTracing();
  void stopTracing();
  FILE* openStream(const VEKString& name, int append, int& created);
  void writeSettings();
  void writeLine(const std::string& text, int component);
  void writePlainLine(const char* text, int component) noexcept;
  void writeRaw(const std::string& text);
  void noteLine(const std::string& text);
  void warningLine(const std::string& text);
  std::string dateTimeText();
  std::string toOutputCodePage(const char* text, size_t limit, UConverter* from);
  std::string cut(std::string text, size_t limit);
  short refuseLocked(const char* what);
  short setOption(int& option, int locked, int flag, const char* note, const char* what);
  short setAllComponents(int active, const char* note);
  short changeComponent(int component, int enable);
  void publishReach();

  static VEKString defaultName(const char* name, const char* fallback);
  // The process-wide instance; read and replaced only under the process mutex. It is a never-freed
  // holder, so that a late trace during static destruction still finds a valid (possibly empty) slot.
  static std::shared_ptr<VEKTrace>* pcvVEKTraceInstance;

  VEKString traceFileName;
  int fileNameLocked = 0;
  VEKString fileVariable;
  int traceLevel = VEKTRC_MINIMUM;
  int levelLocked = 0;
  VEKString levelVariable;
  int componentActive[VEK_COMPONENT_COUNT];
  int componentsLocked = 0;
  VEKString componentVariable;
  FILE* stream = nullptr; // the open trace file; null while none is open
  int flush = 0;
  int flushLocked = 0;
  int append = 1;
  int appendLocked = 0;
  int timestamps = 1;
  int timestampsLocked = 0;
  int sourceLines = 0;
  int sourceLinesLocked = 0;
  int started = 0;
  UConverter* converter = nullptr;
  icu::Locale* locale = nullptr;
  UConverter* outConverter = nullptr;    // the process's default code page, in which lines are written
};

//! While one lives on a thread, that thread's trace lines are written as tracePlain writes them: a
//! failed allocation is being reported, and its steps must not call the Unicode library.
class VEKPlainTrace {
public:
  VEKPlainTrace() noexcept;
  ~VEKPlainTrace();
  VEKPlainTrace(const VEKPlainTrace&) = delete;
  VEKPlainTrace& operator=(const VEKPlainTrace&) = delete;
  //! True while one lives on the calling thread.
  static bool active() noexcept;
};
