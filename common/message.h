// The message facility: one VEKMsg instance per thread, kept in a process-wide table keyed by
// VEKMutex::getCurrentThreadID() and guarded by the process mutex. It turns message numbers into
// catalog texts (vekcatalog), writes raised messages to the error log and the trace, keeps the
// thread's most serious last message, and carries a running kernel's status record, which it writes
// to the progress file. Static operations find the calling thread's instance and forward to the
// instance operation of the same name with the prefix i; each has a fixed answer without instance.
// With a connection descriptor (a VEKORXDatabaseDescr handed over as void*) and table names, raised
// messages and the status record also become rows of the call's error and progress tables.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <memory>
#include <new>
#include <fstream>

#include <unicode/locid.h>
#include <unicode/ucnv.h>
#include <unicode/ures.h>

#include "common/call_id.h"
#include "common/call_type.h"
#include "common/component.h"
#include "common/locale.h"
#include "common/new_handler.h"
#include "common/string.h"
#include "common/timer.h"

class VEKORXDatabaseDescr;
class VEKORXTableDescr;

//! text cut to at most maxBytes bytes in converter's code page, never inside a character.
VEKString vekCutToBytes(const VEKString& text, unsigned maxBytes, UConverter& converter);

//! The answer of every status update of a running kernel.
enum VEKCancelState {
  VEK_CANCEL_NONE = 0,     //!< go on
  VEK_CANCEL_REQUESTED = 1 //!< a cancel request was found (or the thread has no messaging): stop
};

//! A kernel's phases, sub-phase kind and time limit, written once as the KERNELINFO document.
struct VEKKernelInfo {
  //! Message numbers of the phases in the order they run (phaseCount entries).
  const long* phaseIds;
  //! Number of entries of phaseIds.
  long phaseCount;
  //! Message number naming the kind of sub-phase.
  long subPhaseType;
  //! Time limit: positive a limit, 0 supported but not set, negative not supported.
  long maxExecTime;
};

//! Counts a kernel's units of work (records, transactions) between two status updates and says
//! when to make the cheap status check (VEKMsg::pollStatus): an inner loop pays a decrement per
//! unit and reads the clock only once per stride units.
class VEKStatusPoll {
public:
  //! Units of work per check; about a millisecond of the cheapest inner loop.
  static constexpr uint32_t kDefaultStride = 4096;
  //! A poll that is due every stride units (at least 1).
  explicit VEKStatusPoll(uint32_t stride = kDefaultStride) : stride(stride > 0 ? stride : 1), left(this->stride) {}
  //! Counts one unit: true once every stride units.
  bool due() {
    if (--left != 0)
      return false;
    left = stride;
    return true;
  }
  //! Counts units at once (a step whose work grows with its size): true once stride units are reached.
  bool due(uint32_t units) {
    if (units < left) {
      left -= units;
      return false;
    }
    left = stride;
    return true;
  }

private:
  uint32_t stride;
  uint32_t left;
};

class VEKMsg {
public:
  //! The 10000-byte reserve that is given back when memory runs out, so reporting has room.
  class NewHandlerBuffer {
  public:
    //! Allocates the reserve block.
    NewHandlerBuffer();
    //! Frees the reserve block.
    ~NewHandlerBuffer();
    NewHandlerBuffer(const NewHandlerBuffer&) = delete;
    NewHandlerBuffer& operator=(const NewHandlerBuffer&) = delete;
    //! Allocates the block again when it is absent.
    void allocate();
    //! Frees the block and clears the pointer.
    void deallocate();
    //! Size of the reserve block in bytes.
    static constexpr unsigned SIZE = 10000;

  private:
    char* block;
  };

  //! Destroys every instance and the table when the library is unloaded.
  class MsgMapSingletonCleanup {
  public:
    //! Runs cleanUpMap().
    ~MsgMapSingletonCleanup();
  };

  //! The kinds of progress rows.
  enum VEKStatusType {
    VEK_STATUS_PROGRESS = 0,   //!< every status update
    VEK_STATUS_START = 1,      //!< start of a call that owns its progress rows
    VEK_STATUS_END = 2,        //!< end of such a call
    VEK_STATUS_KERNELINFO = 3, //!< the kernel's list of phases
    VEK_STATUS_CANCEL = 4      //!< a cancel request from another connection
  };

  //! The values of a progress row made from the status record (texts already cut to their columns).
  struct ProgressRowValues {
    //! PROCNAME: the call name, at most 100 bytes.
    VEKString procName;
    //! 1 when KERNELPHASEID is NULL (phase id 0).
    int phaseIdIsNull;
    //! KERNELPHASEID.
    long phaseId;
    //! KERNELPHASE: catalog text of the phase, "---" for phase 0, at most 500 bytes.
    VEKString phaseText;
    //! ITERATIONNO.
    long iteration;
    //! PROGRESS (0 to 1).
    double progress;
    //! QUALITYID.
    long qualityId;
    //! QUALITYMEASURE: catalog text of the quality id, at most 500 bytes.
    VEKString qualityText;
    //! QUALITYVALUE.
    double qualityValue;
    //! MESSAGEID.
    long messageId;
    //! MESSAGE: catalog text of the message id with the status texts, at most 1000 bytes.
    VEKString messageText;
  };

  //! One column of the error or progress table: what the check requires and how it is bound.
  struct VEKColumnDefinition {
    const char* name;     //!< column name
    const char* typeName; //!< type name as the catalog reports it
    long length;          //!< minimum length; 0 when the type has none
    short cType;          //!< C type of the bound value
    short sqlType;        //!< SQL type of the parameter
  };

  // ---- life cycle (static) -------------------------------------------------------------------
  //! Creates (or, nested, replaces) the thread's instance and initialises it: 0, or -2 on a failure.
  //! database is null or points to a VEKORXDatabaseDescr (not owned, must outlive the instance).
  static short init(VEKCallType callType, const char* callName, const VEKCallId& callId,
                    const char* catalogName, const char* errorFile, const char* errorTable,
                    void* database, UConverter* converter, VEKLocale* locale);
  //! The first form with call type 0, no call name, a null call id, no error table, no database.
  static short init(const char* catalogName, const char* errorFile, const char* unused1, long unused2,
                    const char* unused3, UConverter* converter, VEKLocale* locale);
  //! The first form for model conversion: call type 3, call name "PMML Conversion".
  static short initForScoringConverter();
  //! Counts one init off; the last one destroys the thread's instance.
  static void exit();
  //! The calling thread's instance. Callers test instanceExists() first; on a thread without one a
  //! default instance is created so that a misuse never dereferences nothing.
  static VEKMsg& getInstance();
  //! 1 when the calling thread has an instance, else 0.
  static int instanceExists();
  //! Destroys every instance and the table.
  static void cleanUpMap();

  // ---- messages (static) ---------------------------------------------------------------------
  //! Raises a message; returns severity (nothing is written without an instance).
  static short exception(short severity, VEK_Component component, long number,
                         const char* a1 = nullptr, const char* a2 = nullptr, const char* a3 = nullptr,
                         const char* a4 = nullptr, const char* a5 = nullptr, const char* a6 = nullptr);
  //! exception() under a second name.
  static short errorOnlyException(short severity, VEK_Component component, long number,
                                  const char* a1 = nullptr, const char* a2 = nullptr,
                                  const char* a3 = nullptr, const char* a4 = nullptr,
                                  const char* a5 = nullptr, const char* a6 = nullptr);
  //! The catalog text of number with the arguments put in ("Messaging not initialized !" without
  //! an instance).
  static VEKString getMessage(long number, VEKString defaultText, const char* a1 = nullptr,
                              const char* a2 = nullptr, const char* a3 = nullptr,
                              const char* a4 = nullptr, const char* a5 = nullptr,
                              const char* a6 = nullptr);
  //! Letter, number and text ("S 9999: Messaging not initialized !" without an instance).
  static VEKString getFullMessage(long number, short severity, const char* a1 = nullptr,
                                  const char* a2 = nullptr, const char* a3 = nullptr,
                                  const char* a4 = nullptr, const char* a5 = nullptr,
                                  const char* a6 = nullptr);
  //! The stored last message.
  static VEKString getLastMessage();
  //! Copies "E 1003: " and the text of a failed allocation (the catalog's, taken when the thread's
  //! messaging was initialised; the built-in one without it) into buffer, cut to size - 1 bytes. It
  //! neither allocates nor formats: a caller reports a failed allocation with it.
  static void copyOutOfMemoryMessage(char* buffer, size_t size) noexcept;
  //! The number of the stored last message (9999 without an instance).
  static long getLastMessageNumber();
  //! The component of the stored last message (0 without an instance).
  static VEK_Component getLastComponent();
  //! Argument 1 of the stored last message (empty when absent).
  static VEKString getLastMessageArg1();
  //! Argument 2 of the stored last message.
  static VEKString getLastMessageArg2();
  //! Argument 3 of the stored last message.
  static VEKString getLastMessageArg3();
  //! Argument 4 of the stored last message.
  static VEKString getLastMessageArg4();
  //! Argument 5 of the stored last message.
  static VEKString getLastMessageArg5();
  //! Argument 6 of the stored last message.
  static VEKString getLastMessageArg6();
  //! The severity of the stored last message (-2 without an instance).
  static short getLastErrorType();
  //! getLastErrorType() under a second name.
  static short worstExceptionCode();
  //! Clears the stored last message; returns the number it had (9999 without an instance).
  static long resetMessage();
  //! Sets the stored severity to 0, so that any later message replaces the stored one.
  static void ignorePreviousError();
  //! Sets the text written after the thread id in the error log.
  static void setMessageHeader(const VEKString& header);
  //! The last warning (severity 1) of the thread's call, whatever was raised after it: its number and
  //! full text; false when the call raised none (or there is no instance).
  static bool getCallWarning(long& number, VEKString& text);
  //! Traces the catalog text of number at the line level of level (0/1 -> 2, 2 -> 3, 3+ -> 4).
  static void trace(VEK_Component component, long level, long number, const char* a1 = nullptr,
                    const char* a2 = nullptr, const char* a3 = nullptr, const char* a4 = nullptr,
                    const char* a5 = nullptr, const char* a6 = nullptr);
  //! trace() with level 1.
  static void trace(VEK_Component component, long number, const char* a1 = nullptr,
                    const char* a2 = nullptr,
                    const char* a3 = nullptr, const char* a4 = nullptr, const char* a5 = nullptr,
                    const char* a6 = nullptr);
  //! 0 for rc 0 or 1, 2 for every other value.
  static int rcToExitCode(short rc);
  //! The new-handler installed by setNewHandler(); calls newHandlerExtended().
  static void newHandler();
  //! Releases the reserve, records message 1003 (once per instance) and throws VEKMemoryException.
  [[noreturn]] static void newHandlerExtended();

  // ---- status and cancel (static) ------------------------------------------------------------
  //! Checks the progress table; an owner also deletes the call's old rows and writes the start
  //! row: 0, or -2 (also without an instance).
  static short initStatus(const char* progressTable, const VEKCallId& callId, int owner);
  //! Opens the progress file: 0, 1 (no name) or -2; the other arguments are not used.
  static short initStatus(const char* fileName, long unused1, const char* const* unused2,
                          int miningClass);
  //! Writes the KERNELINFO row when there is a progress table: 0 or -2.
  static short writeKernelInfo(const VEKKernelInfo& info);
  //! Writes a cancel row for the call id when that call is running: 0, or -2 (nothing written).
  static short writeCancelRequest();
  //! 1 when the call with this instance's call id is running (0 while no progress table is held).
  static int taskIsRunning();
  //! Sets the whole status record and writes it.
  static VEKCancelState writeStatus(long phase, long iteration, double progress, long qualityId,
                                    double qualityValue, long messageId, const char* t1 = nullptr,
                                    const char* t2 = nullptr, const char* t3 = nullptr,
                                    const char* t4 = nullptr, const char* t5 = nullptr,
                                    const char* t6 = nullptr, const char* t7 = nullptr,
                                    const char* t8 = nullptr, const char* t9 = nullptr);
  //! Sets phase, iteration and progress and writes the record.
  static VEKCancelState updateStatusPhase(long phase, long iteration, double progress);
  //! Sets iteration and progress and writes the record.
  static VEKCancelState updateStatusIteration(long iteration, double progress);
  //! Sets the progress (clamped to 0..1) and writes the record.
  static VEKCancelState updateStatusProgress(double progress);
  //! Next iteration (iteration + step) with progress 0.
  static VEKCancelState incrementStatusIteration(long step);
  //! Progress + step (clamped to 0..1).
  static VEKCancelState incrementStatusProgress(double step);
  //! Sets the quality measure and its value and writes the record.
  static VEKCancelState updateStatusQuality(long qualityId, double qualityValue);
  //! Sets the progress message and its texts and writes the record.
  static VEKCancelState updateStatusMessage(long messageId, const char* t1 = nullptr,
                                            const char* t2 = nullptr, const char* t3 = nullptr,
                                            const char* t4 = nullptr, const char* t5 = nullptr,
                                            const char* t6 = nullptr, const char* t7 = nullptr,
                                            const char* t8 = nullptr, const char* t9 = nullptr);
  //! The cheap status check of a kernel's inner loop, for work between two status updates: keeps
  //! progress (clamped to 0..1; a negative value keeps the stored one) in the status record without
  //! writing it, looks for a cancel request at most every kCancelCheckSeconds and writes the record
  //! as a progress row at most every kProgressRowSeconds (times from VEKTimer's clock). A kernel
  //! calls it every so many units of work (VEKStatusPoll), so that a cancel is seen within a fraction
  //! of a second in any phase and a long phase still shows rows. VEK_CANCEL_REQUESTED without an
  //! instance, like every status update.
  static VEKCancelState pollStatus(double progress);
  //! pollStatus(-1) amid work whose caller has no stopping point of its own (a walk over a level's
  //! candidates): a row due is written, and a cancel request found stays for the kernel's next status
  //! update or poll, which stops the run there. True when the run is to stop (a request is kept, the
  //! call lost a row of its tables, or there is no instance): the walk may then skip the rest of its
  //! work, whose result the stop throws away.
  static bool pollStatusKeepingCancel();
  //! Sets iteration, progress (clamped) and the message with one text in the status record, then as
  //! pollStatus: a row only when one is due. For the many short steps of a phase (the levels of a
  //! deep tree), each of which would otherwise write a committed row of its own.
  static VEKCancelState pollStatusStep(long iteration, double progress, long messageId, const char* t1);
  //! Looks for a cancel request of the call and consumes it within the caller's unit of work: no row
  //! and no commit, so that work the unit holds (a model just written) is not committed early; the
  //! request's reset commits with the unit. VEK_CANCEL_NONE without an instance or progress table.
  static VEKCancelState takeCancelRequest();
  //! Writes the status record as a row when a burst of updates left it without one and the last
  //! second has room for it (the end of a kernel's run: its last status shows before what the call
  //! does next); without room it stays pending for the next row there is room for.
  static void flushStatus();
  //! Writes the status record as a row, pending or not, where the last second has room for it: before
  //! a step that can show no row while it runs (the INSERT of a large model holds the database for
  //! writing until the call ends), so that the stretch without a row is that step alone. A request
  //! read with the row stays for the next look, as with flushStatus.
  static void showStatusBeforeSilentStep();
  //! Seconds between two looks for a cancel request by pollStatus: a query without a row, far cheaper
  //! than a progress row, and short enough that a cancel stops a build well within half a second.
  static constexpr double kCancelCheckSeconds = 0.1;
  //! Seconds between two progress rows written by pollStatus: a long phase shows a row at least every
  //! two seconds, however its loops look, and never more than a few a second.
  static constexpr double kProgressRowSeconds = 1.0;
  //! Progress rows of a call within any one second at most, its start, kernel-information and end rows
  //! included (a cancel row written by another call is not the call's own). Status rows take two of
  //! them at most: a status update, a poll and a look amid a running read write a row only while the
  //! last second holds fewer than two rows of the call, which keeps room for the row that shows where
  //! a cancel stopped the build and for the end row, both written at once. An update without room
  //! stays pending (a later one replaces it) and is written at the next row there is room for, or
  //! before the end row where the last second has room for it beside the end row or it shows where a
  //! cancel stopped the build; otherwise the end row, the call's last word, comes without it. Levels,
  //! passes or phases that end and begin within a second thus show as the latest of them.
  static constexpr int kRowsPerSecond = 4;
  //! A function run at the start of every status update, before its row is written and the cancel
  //! request is read.
  using StatusHook = void (*)();
  //! Makes every status update of the process run hook first (null: none). A test holds a run at a
  //! known point with it, so that what the run sees (a cancel request written meanwhile) does not
  //! depend on the machine's speed or load.
  static void setStatusHook(StatusHook hook);
  //! Makes every progress row the process's calls commit (not a cancel row) run hook just after it
  //! (null: none): a test notes on its own clock when each row came.
  static void setRowHook(StatusHook hook);
  //! Makes the end row of a call whose first try was refused (a stale unit of work, a locked
  //! database) run hook just before it is tried again in a unit of its own (null: none): a test lets
  //! the lock go there.
  static void setEndRowRetryHook(StatusHook hook);
  //! Makes every cancel request that finds its call running run hook before it is written (step 0)
  //! and once it is written but not yet committed (step 1); null: none. A test ends the call between
  //! the look and the write, or looks from another connection at what the request shows meanwhile.
  static void setCancelWriteHook(void (*hook)(int step));
  //! While one lives on a thread, the statement with which a kernel reads its data (a cursor's open
  //! and fetches) is watched while it runs: a cancel request of the call, looked for as often as
  //! pollStatus looks, ends it at once (a sorted read's first fetch takes seconds over millions of
  //! rows). The request stays for the kernel's next status update, which stops the run with the
  //! kernel's own cancel message.
  class CancellableRead {
  public:
    CancellableRead();
    ~CancellableRead();
    CancellableRead(const CancellableRead&) = delete;
    CancellableRead& operator=(const CancellableRead&) = delete;
  };
  //! True when the thread's current call met a cancel request: a look found one (also where the row
  //! that would reset it failed), a read was ended for one, or one is in its progress table now (a
  //! read, which another connection's write lock does not block). The call then ends as cancelled.
  static bool callCancelRequested();
  //! True once a status update of the thread's current call answered stop because the call lost a row
  //! of its error or progress table: the call fails then, and the run's result would be thrown away.
  static bool stoppedForLostRow();
  //! True when a stop that a status update answered is the call's lost row alone: it lost a row of its
  //! tables (whose message is raised already and fails the call) and met no cancel request. The kernel
  //! then stops without a word of its own; above all it must not say it was cancelled.
  static bool stoppedForLostRowAlone();
  //! The kernel's word where a status update answered stop: raises number (error, component), its
  //! cancel message, unless the stop is the call's lost row alone (stoppedForLostRowAlone). -2.
  static short raiseStop(VEK_Component component, long number);
  //! True once a read of the thread's call was ended for a cancel request: what the database says of
  //! that statement is no failure of its own, and the run's last word is its cancel message.
  static bool readCancelled();
  //! The end of a run whose read was ended for a cancel request: unless number (the kernel's cancel
  //! message) is the last message already, writes the status record as a row (which takes the
  //! request) and raises number (error, component). -2 then; 0 when no read was ended.
  static short stopForCancelledRead(VEK_Component component, long number);
  //! Makes every look for a cancel request amid a watched read run hook first (null: none): a test
  //! holds a run inside its read with it.
  static void setReadWatchHook(StatusHook hook);
  //! Copies six values of the status record (unchanged without an instance).
  static void getStatus(long& phase, long& iteration, double& progress, long& qualityId,
                        double& qualityValue, long& messageId);

  // ---- instance operations -------------------------------------------------------------------
  //! Initialises a new instance: 0, or -2 when a step failed (the instance is usable anyway).
  short iinit(VEKCallType callType, const char* callName, const VEKCallId& callId,
              const char* catalogName, const char* errorFile, const char* errorTable, void* database,
              UConverter* converter, VEKLocale* locale);
  //! Raises a message: error log, trace, last message; returns severity.
  short iexception(short severity, VEK_Component component, long number, const char* a1 = nullptr,
                   const char* a2 = nullptr, const char* a3 = nullptr, const char* a4 = nullptr,
                   const char* a5 = nullptr, const char* a6 = nullptr);
  //! The catalog text of number with up to nine arguments; defaultText plus an argument list when
  //! the catalog has no entry; absent arguments show as "?".
  VEKString igetMessage(long number, VEKString defaultText, const char* a1 = nullptr,
                        const char* a2 = nullptr, const char* a3 = nullptr, const char* a4 = nullptr,
                        const char* a5 = nullptr, const char* a6 = nullptr, const char* a7 = nullptr,
                        const char* a8 = nullptr, const char* a9 = nullptr);
  //! Severity letter, " ", number, ": " and the text (fallback "An exception occurred.").
  VEKString igetFullMessage(long number, short severity, const char* a1 = nullptr,
                            const char* a2 = nullptr, const char* a3 = nullptr,
                            const char* a4 = nullptr, const char* a5 = nullptr,
                            const char* a6 = nullptr);
  //! Clears the stored last message; returns the number it had.
  long iresetMessage();
  //! Installs newHandler() for the lifetime of this instance (counted with the VEKNewHandler guards).
  void setNewHandler();

  //! Checks the progress table; an owner deletes the call's old rows and writes the start row.
  short iinitStatus(const char* progressTable, const VEKCallId& callId, int owner);
  //! Opens the progress file (created 0600 when missing, truncated): 0, 1 or -2.
  short iinitStatus(const char* fileName);
  //! Writes the KERNELINFO row when there is a progress table: 0 or -2.
  short iwriteKernelInfo(const VEKKernelInfo& info);
  //! 1 when the call is running: exactly one start or end row of its call id (0 on any failure).
  int itaskIsRunning();
  //! Writes a cancel row when the call is running: 0, or -2 (nothing written).
  short iwriteCancelRequest();
  //! Sets the whole status record and writes it.
  VEKCancelState iwriteStatus(long phase, long iteration, double progress, long qualityId,
                              double qualityValue, long messageId, const char* t1 = nullptr,
                              const char* t2 = nullptr, const char* t3 = nullptr,
                              const char* t4 = nullptr, const char* t5 = nullptr,
                              const char* t6 = nullptr, const char* t7 = nullptr,
                              const char* t8 = nullptr, const char* t9 = nullptr);
  //! Sets the phase, then as iupdateStatusIteration.
  VEKCancelState iupdateStatusPhase(long phase, long iteration, double progress);
  //! Sets the iteration, then as iupdateStatusProgress.
  VEKCancelState iupdateStatusIteration(long iteration, double progress);
  //! Stores the progress clamped to 0..1 and writes the record.
  VEKCancelState iupdateStatusProgress(double progress);
  //! iupdateStatusIteration(iteration + step, 0).
  VEKCancelState iincrementStatusIteration(long step);
  //! iupdateStatusProgress(progress + step).
  VEKCancelState iincrementStatusProgress(double step);
  //! Sets the quality id and value and writes the record.
  VEKCancelState iupdateStatusQuality(long qualityId, double qualityValue);
  //! Sets the message id, replaces the nine status texts by copies of the present ones, writes.
  VEKCancelState iupdateStatusMessage(long messageId, const char* t1 = nullptr,
                                      const char* t2 = nullptr, const char* t3 = nullptr,
                                      const char* t4 = nullptr, const char* t5 = nullptr,
                                      const char* t6 = nullptr, const char* t7 = nullptr,
                                      const char* t8 = nullptr, const char* t9 = nullptr);
  //! The instance form of pollStatus.
  VEKCancelState ipollStatus(double progress);
  //! Copies six values of the status record.
  void igetStatus(long& phase, long& iteration, double& progress, long& qualityId,
                  double& qualityValue, long& messageId) const;
  //! The values a progress row of the current status record carries.
  ProgressRowValues iprogressRowValues();

  //! The severity letter: "I" 0, "W" 1, "E" -2, "S" -3, "E" for any other value.
  static const char* severity(short s);

  VEKMsg(const VEKMsg&) = delete;
  VEKMsg& operator=(const VEKMsg&) = delete;

private:
  friend class VEKMsgTestPeer;

  explicit VEKMsg(int useCount);
  ~VEKMsg();

  static VEKMsg* findInstance();
  //! Makes and writes the trace line of trace() at the trace's line level.
  static void traceMessage(VEK_Component component, int lineLevel, long number, const char* a1, const char* a2,
                           const char* a3, const char* a4, const char* a5, const char* a6);
  static void takeOverProgressSide(VEKMsg& from, VEKMsg& to);
  static VEKString notInitialized();

  //! Notes the time of the message or row being written (the C library's clock: no allocation).
  void setCurrentTime() noexcept;
  VEKString getLocaleName() const;
  void openErrorLog(const char* errorFile, int& failed);
  int openCatalog(const char* package);
  VEKString formatPattern(const VEKString& pattern, const char* const args[9]);
  //! The converter of the error log's code page (the terminal's for stderr), or null; the caller closes it.
  UConverter* openLogConverter(VEK_Component component);
  //! fullMessage in the error log's code page, cut to 1024 bytes (a fixed text when it cannot be converted).
  std::string logMessageText(const VEKString& fullMessage, UConverter* out);
  //! Writes the record head (time, thread, header) and text as one record to the error log.
  void writeLogRecord(const char* text, size_t length) noexcept;
  void writeErrorLog(const VEKString& fullMessage, VEK_Component component);
  //! Reports message 1003 as the new-handler meets it: the error log, the trace, the error table and the
  //! stored last message, from texts made at initialisation, without the Unicode library, and what
  //! needs memory only where its failure leaves a part out.
  void reportOutOfMemory(VEK_Component component) noexcept;
  void storeLastMessage(short severity, VEK_Component component, long number,
                        const VEKString& fullMessage, const char* const args[6]);
  void setStatusTexts(const char* const texts[9]);
  void freeStatusTexts();
  VEKCancelState writeCurrentStatus();
  void writeProgressFile();
  void closeProgressFile();
  int kernelInfoAsXML(char** text);

  // Error and progress tables (diagnostic_tables.cpp).
  VEKORXDatabaseDescr* databaseDescr() const;
  long checkTable(int errorTable, VEKString& first, VEKString& second);
  VEKString checkColumns(const char* names, int count, const VEKColumnDefinition* columns,
                         int columnCount);
  VEKString rejectedColumns(VEKORXTableDescr& table, const VEKColumnDefinition* columns,
                            int columnCount);
  long deleteOldRecords(int errorTable, VEKString& first, VEKString& second);
  VEKString constructInsert(int errorTable);
  //! The row of a message in the error table; fullText is its text when already made (null: made here).
  short writeErrorTable(short severity, VEK_Component component, long number, const char* a1,
                        const char* a2, const char* a3, const char* a4, const char* a5,
                        const char* a6, const VEKString* fullText = nullptr);
  short writeProgressTable(VEKStatusType kind, VEKCancelState& state);
  struct BoundRow;
  //! Inserts row through the connection's kept INSERT; commits it when commitRow is set.
  short writeTableRow(int errorTable, BoundRow& row, bool commitRow);
  //! Binds the slots of row to stmt in order: SQL_SUCCESS, or the failed call's result with column the
  //! number of the parameter it bound.
  static short bindRow(void* stmt, BoundRow& row, long& column);
  //! Call id, procedure name and time stamp of a progress row.
  void fillRowHead(BoundRow& row);
  //! The columns of a status row: the status record's values.
  void fillStatusRow(BoundRow& row);
  //! Writes and commits the status row through a connection beside the call's (the look of a running
  //! read, while the call's connection is inside the statement); a failure leaves the row out.
  void writeStatusRowBeside();
  void closeWatchWriter();
  //! The call's progress rows within the last second (on rowClock).
  int rowsInLastSecond();
  //! True when a status row may be written now: fewer than kRowsPerSecond - 2 rows in the last
  //! second, which leaves room for a cancel's stop row and the end row.
  bool roomForRow();
  //! True when the pending status may go in before the end row: room for both, or the status shows
  //! where a cancel stopped the build and no row has shown that yet.
  bool roomForLastStatus();
  //! Writes the status record as the row that shows where a cancel stopped the build, whatever the
  //! room, once per call (a later request waits for room as any update).
  void writeStopRow();
  //! Notes a progress row just committed.
  void noteRow();
  //! Writes the status record as a row, dropping the table on failure; the cancel state it read.
  VEKCancelState writeStatusRow();
  //! Writes the status record as a row where the last second has room for it; a request read with
  //! the row stays pending for the next look.
  void writeStatusKeepingCancel();
  //! Throws the memory exception a look of a running read met, once.
  void raiseLookOutOfMemory();
  VEKString qualifiedProgressTable() const;
  VEKString callIdCondition() const;
  //! Deletes this call's cancel requests not yet read (uncommitted): true when the statement ran.
  bool dropCancelRequests();
  //! Resets this call's cancel requests (uncommitted: the caller commits with its row).
  VEKCancelState checkAndResetCancelRequest();
  //! True when the progress table (its qualified name) holds an unconsumed cancel request for the
  //! call: a read only.
  bool cancelRequestPending(const VEKString& table);
  //! checkAndResetCancelRequest committed on its own, without a row (a request found stops the run
  //! also when the commit fails; it then stays in the table).
  VEKCancelState lookForCancelRequest();
  //! The answer of a status update that began after the call lost a row: stop.
  VEKCancelState stopAfterLostRow();
  void dropProgressTable();
  //! Gives up the progress table after one of its rows was lost: no status row goes there any more,
  //! but its description stays for the call's end row.
  void keepProgressTableForEnd();
  //! Writes the end row of a call that wrote its start row (after its last status where due), at the
  //! end of the call, however the call ended; frees the description kept for it.
  void writeEndRows();
  //! The key under which the process keeps this call's lost end row for its next chance.
  std::string pendingEndKey() const;
  //! Keeps the end row the call could not write (and the reset of its unread cancel requests) for the
  //! process to write at its next chance (orxKeepPendingWrite).
  void keepEndRowPending();
  //! Drops an end row the process keeps for an earlier call of this call's id and table.
  void forgetPendingEndRow();
  //! Rolls back the unit of work of the call's connection itself (no routine's caller does it first).
  void rollBackCallUnit();
  static StatusHook endRowRetryHook();
  //! Sets (on) or clears the watch over the reads of the progress table's connection.
  void setReadWatch(bool on);
  static int readWatchDue(void* context);
  static int readWatchLook(void* context);
  int checkAllocHandle(short rc, const char* statement);
  int checkPrepare(short rc, void* hstmt, const char* statement);
  int checkExecute(short rc, void* hstmt, const char* statement);
  int checkBindParameter(short rc, void* hstmt, int parameter, const char* statement);
  int checkStatement(short rc, void* hstmt, const VEKString& what);
  //! Keeps the text of the database diagnostic just raised (raised: its severity, 0 for none).
  void keepDatabaseReason(short raised);

  // Reserve and new-handler.
  NewHandlerBuffer reserve;
  std::new_handler previousNewHandler = nullptr;
  int newHandlerSet = 0;
  int reserveReleased = 0;
  VEKString outOfMemoryText;
  // Message 1003 as the stored last message and as the error log shows it, made at initialisation: the
  // report of a failed allocation copies them (a count) instead of formatting anything.
  VEKString outOfMemorySevere; // "S 1003: ..."
  VEKString outOfMemoryError;  // "E 1003: ..." for the caller's message buffers
  std::string outOfMemoryLogText;
  int useCount;
  // Catalog, code page, locale, error log.
  UResourceBundle* catalog = nullptr;
  UConverter* converter = nullptr;
  icu::Locale locale; // a copy, so that the caller's VEKLocale may go before the instance
  std::FILE* errorLog = stderr; // stderr, an owned file, or null for no error log
  VEKString errorTableName;
  VEKString progressTableName;
  VEKString messageHeader;
  // The stored last message.
  short lastSeverity = 0;
  long lastNumber = 0;
  VEK_Component lastComponent = VEK_COMP_KERNEL;
  VEKString lastMessage;
  UChar* formatBuffer;
  int formatBufferSize = 1024;
  VEKString lastArgs[6];
  // What the database said when a statement of the facility last failed (empty: nothing), so that a
  // message about the failed step can say why (a database locked by another process, for example).
  VEKString databaseReason;
  // The call's last warning: kept for its caller while later messages replace the stored last one.
  long callWarningNumber = 0;
  VEKString callWarningText;
  std::time_t stampTime = 0; // the time of the message or row being written
  long threadId;
  // The call.
  VEKCallType callType = VEK_CALLTYPE_ROUTINE;
  VEKString callName;
  VEKCallId callId;
  void* database = nullptr;                       // a VEKORXDatabaseDescr, not owned
  VEKORXTableDescr* errorTableDescr = nullptr;    // owned; error rows are written only while set
  VEKORXTableDescr* progressTableDescr = nullptr; // owned; progress rows are written only while set
  int optionalErrorColumns = 0;
  int optionalProgressColumns = 0;
  int errorRowInProgress = 0;
  bool continuesCall = false; // set by init before iinit: a later initialisation of the same call
  // The status record.
  std::unique_ptr<std::ofstream> progressFile;
  char* progressFileName = nullptr;
  long phaseId = 0;
  long iteration = 0;
  double progress = 0;
  long qualityId = 0;
  double qualityValue = 0;
  long messageId = 0;
  char* statusTexts[9] = {};
  const VEKKernelInfo* kernelInfo = nullptr;
  // A cancel request consumed while the kernel-information row was written: handed to the next
  // status report, which is where a kernel asks whether to stop.
  bool pendingCancel = false;
  // The watch over the call's reads is set on the connection; a read was ended for a cancel request.
  bool readWatchSet = false;
  bool readInterrupted = false;
  int owner = 0;
  // Time since the last progress row and since the last look for a cancel request (pollStatus).
  VEKTimer sinceStatusRow;
  VEKTimer sinceCancelCheck;
  // Time since the last row written beside a running read (or the last try).
  VEKTimer sinceRowBeside;
  // The times (on rowClock) of the latest rows, oldest first, and whether the status record changed
  // since the last status row without a row of its own.
  VEKTimer rowClock;
  double recentRows[kRowsPerSecond] = {};
  int recentRowCount = 0;
  bool statusPending = false;
  long rowPhase = 0;        // the phase and progress of the last status row written
  double rowProgress = 0;
  bool cancelSeen = false;  // a look of the call found a cancel request
  bool stopShown = false;   // a status row was written with or after that request
  bool requestFound = false; // a look found a cancel request, whether or not it could be reset
  bool lostRowStop = false;  // a status update answered stop because the call lost a row
  // The qualified name of the progress table that was given up after one of its rows was lost: a
  // cancel request written there still decides how the call ends.
  VEKString lostProgressTable;
  // That table's description (owned), kept for the call's end row.
  VEKORXTableDescr* endRowTableDescr = nullptr;
  // The call's start row is in its progress table: its end row is owed, however the call ends.
  bool startRowWritten = false;
  // The row last written was refused because the unit of work read a state that another connection
  // changed since (SQLSTATE 40001): the unit can write nothing more.
  bool lastRowStale = false;
  // The row last written was refused because another connection's unit of work held the database
  // (SQLSTATE 57033).
  bool lastRowLocked = false;
  // Memory ran out amid a look of a running read, which cannot throw: raised at the next update.
  bool lookOutOfMemory = false;
  // The connection beside the call's through which a running read's look writes rows (opened at its
  // first such row; a failed opening is not tried again for the table).
  void* watchWriter = nullptr;
  bool watchWriterFailed = false;

  static const VEKColumnDefinition cvEmtColumnDef[];
  static const int cvEmtColumnDefCount;
  static const VEKColumnDefinition cvOptEmtColumnDef[];
  static const int cvOptEmtColumnDefCount;
  static const VEKColumnDefinition cvPitColumnDef[];
  static const int cvPitColumnDefCount;
  static const VEKColumnDefinition cvOptPitColumnDef[];
  static const int cvOptPitColumnDefCount;

  static std::map<long, VEKMsg*>* cvInstances;
  static VEKMemoryException cvMemoryException;
  static MsgMapSingletonCleanup cvCleanup;
};

//! While one lives on a thread, VEKMsg::trace leaves out a line it cannot make (memory ran out)
//! instead of throwing: teardown code that destructors run traces under one.
class VEKBestEffortTrace {
public:
  VEKBestEffortTrace() noexcept;
  ~VEKBestEffortTrace();
  VEKBestEffortTrace(const VEKBestEffortTrace&) = delete;
  VEKBestEffortTrace& operator=(const VEKBestEffortTrace&) = delete;
  //! True while one lives on the calling thread.
  static bool active() noexcept;
};
