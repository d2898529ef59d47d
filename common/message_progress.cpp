// The status record of a running kernel on the thread's message instance: the update calls and
// their cancel answers, the progress file (fifteen lines per report) and the kernel-information
// document. Progress rows in a table are written only while the progress table's description is
// held (after a successful check in iinitStatus); without it every report answers VEK_CANCEL_NONE.
#include "common/message.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <locale>
#include <string>
#include <unistd.h>

#include "common/database_lock.h"
#include "common/message_internal.h"
#include "common/new_handler.h"
#include "common/number_text.h"

namespace {

double clampProgress(double p) {
  if (!(p > 0))
    return 0; // negative values and NaN
  return p > 1 ? 1 : p;
}

// '&', '<', '>' and '"' as entities, so that catalog texts keep the document well formed.
std::string xmlEscaped(const char* text) {
  std::string out;
  for (const char* p = text; *p != 0; ++p) {
    switch (*p) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += "&quot;";
      break;
    default:
      out += *p;
    }
  }
  return out;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Start of progress reporting

short VEKMsg::iinitStatus(const char* progressTable, const VEKCallId&, int ownerFlag) {
  if (vekMsgTraceActive(VEK_COMP_DACC, 2))
    vekMsgTrace("Initializing Progress Table (iinitStatus)", VEK_COMP_DACC, 2);
  progressTableName = progressTable != nullptr ? VEKString(progressTable) : VEKString();
  owner = ownerFlag;
  dropProgressTable(); // a new name is examined afresh
  if (database == nullptr || progressTableName.empty())
    return 0;
  VEKString first, second;
  long failure = checkTable(0, first, second);
  if (failure != 0) {
    dropProgressTable();
    iexception(-2, VEK_COMP_DACC, failure, first.c_str(), second.c_str());
    return -2;
  }
  setReadWatch(true);
  if (!owner)
    return 0;
  cancelSeen = stopShown = false; // a new call
  requestFound = lostRowStop = false;
  lostProgressTable = VEKString();
  failure = deleteOldRecords(0, first, second);
  if (failure != 0) {
    iexception(-2, VEK_COMP_DACC, failure, first.c_str(), second.c_str());
    return -2;
  }
  // An end row the process still keeps for an earlier call of this id would end this one: the old
  // call's rows are gone, and its end row with them.
  forgetPendingEndRow();
  VEKCancelState ignored = VEK_CANCEL_NONE;
  startRowWritten = false;
  if (writeProgressTable(VEK_STATUS_START, ignored) != 0) {
    iexception(-2, VEK_COMP_DACC, 2756, progressTableName.c_str());
    return -2;
  }
  startRowWritten = true;
  return 0;
}

short VEKMsg::iinitStatus(const char* fileName) {
  if (vekMsgTraceActive(VEK_COMP_DACC, 2))
    vekMsgTrace("Initializing Progress File (iinitStatus)", VEK_COMP_DACC, 2);
  if (fileName == nullptr || *fileName == 0) {
    iexception(1, VEK_COMP_DACC, 2187);
    return 1;
  }
  closeProgressFile();
  delete[] progressFileName;
  progressFileName = vekNewStr(fileName);
  int fd = ::open(fileName, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  bool opened = fd >= 0;
  if (opened) {
    ::close(fd);
    auto file = std::make_unique<std::ofstream>(fileName, std::ios::out | std::ios::trunc);
    opened = file->is_open();
    if (opened) {
      file->imbue(std::locale::classic()); // numbers in the C form whatever the global locale
      progressFile = std::move(file);
    }
  }
  if (!opened) {
    int osError = errno;
    iexception(-2, VEK_COMP_DACC, 2186, fileName, VEKString::fromInt(osError).c_str(),
               std::strerror(osError));
    return -2;
  }
  return 0;
}

short VEKMsg::iwriteKernelInfo(const VEKKernelInfo& info) {
  if (progressTableDescr == nullptr)
    return 0;
  kernelInfo = &info;
  VEKCancelState seen = VEK_CANCEL_NONE;
  short rc = writeProgressTable(VEK_STATUS_KERNELINFO, seen);
  kernelInfo = nullptr; // the caller's object is read only while its row is written
  // Reading the cancel state resets the request in the table: keep it for the kernel's next report
  // instead of losing a cancel that arrived before the kernel started.
  if (seen == VEK_CANCEL_REQUESTED)
    pendingCancel = true;
  if (rc != 0) {
    iexception(-2, VEK_COMP_DACC, 2756, progressTableName.c_str());
    return -2;
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------------
// Updates

VEKCancelState VEKMsg::iwriteStatus(long phase, long iter, double prog, long quality, double value,
                                    long message, const char* t1, const char* t2, const char* t3,
                                    const char* t4, const char* t5, const char* t6, const char* t7,
                                    const char* t8, const char* t9) {
  phaseId = phase;
  iteration = iter;
  qualityId = quality;
  qualityValue = value;
  progress = clampProgress(prog);
  return iupdateStatusMessage(message, t1, t2, t3, t4, t5, t6, t7, t8, t9);
}

VEKCancelState VEKMsg::iupdateStatusPhase(long phase, long iter, double prog) {
  // A message belongs to the phase that set it: the rows of a new phase must not repeat it.
  if (phase != phaseId) {
    messageId = 0;
    freeStatusTexts();
  }
  phaseId = phase;
  return iupdateStatusIteration(iter, prog);
}

VEKCancelState VEKMsg::iupdateStatusIteration(long iter, double prog) {
  iteration = iter;
  return iupdateStatusProgress(prog);
}

VEKCancelState VEKMsg::iupdateStatusProgress(double prog) {
  progress = clampProgress(prog);
  return writeCurrentStatus();
}

VEKCancelState VEKMsg::iincrementStatusIteration(long step) {
  return iupdateStatusIteration(iteration + step, 0);
}

VEKCancelState VEKMsg::iincrementStatusProgress(double step) {
  return iupdateStatusProgress(progress + step);
}

VEKCancelState VEKMsg::iupdateStatusQuality(long quality, double value) {
  qualityId = quality;
  qualityValue = value;
  return writeCurrentStatus();
}

VEKCancelState VEKMsg::iupdateStatusMessage(long message, const char* t1, const char* t2,
                                            const char* t3, const char* t4, const char* t5,
                                            const char* t6, const char* t7, const char* t8,
                                            const char* t9) {
  messageId = message;
  const char* const texts[9] = {t1, t2, t3, t4, t5, t6, t7, t8, t9};
  setStatusTexts(texts);
  return writeCurrentStatus();
}

void VEKMsg::igetStatus(long& phase, long& iter, double& prog, long& quality, double& value,
                        long& message) const {
  phase = phaseId;
  iter = iteration;
  prog = progress;
  quality = qualityId;
  value = qualityValue;
  message = messageId;
}

void VEKMsg::setStatusTexts(const char* const texts[9]) {
  // Copies first: a new text may be one of the old ones.
  char* copies[9];
  for (int i = 0; i < 9; ++i)
    copies[i] = texts[i] != nullptr ? vekNewStr(texts[i]) : nullptr;
  freeStatusTexts();
  for (int i = 0; i < 9; ++i)
    statusTexts[i] = copies[i];
}

void VEKMsg::freeStatusTexts() {
  for (char*& t : statusTexts) {
    delete[] t;
    t = nullptr;
  }
}

namespace {
std::atomic<VEKMsg::StatusHook> cvStatusHook{nullptr};
std::atomic<VEKMsg::StatusHook> cvRowHook{nullptr};
std::atomic<VEKMsg::StatusHook> cvEndRowRetryHook{nullptr};
std::atomic<void (*)(int)> cvCancelWriteHook{nullptr};
} // namespace

void VEKMsg::setCancelWriteHook(void (*hook)(int step)) { cvCancelWriteHook = hook; }

void vekMsgAtCancelWrite(int step) {
  if (void (*const hook)(int) = cvCancelWriteHook)
    hook(step);
}

void VEKMsg::setStatusHook(StatusHook hook) { cvStatusHook = hook; }

void VEKMsg::setRowHook(StatusHook hook) { cvRowHook = hook; }

void VEKMsg::setEndRowRetryHook(StatusHook hook) { cvEndRowRetryHook = hook; }

VEKMsg::StatusHook VEKMsg::endRowRetryHook() { return cvEndRowRetryHook; }

int VEKMsg::rowsInLastSecond() {
  const double now = rowClock.getElapsedTime();
  int rows = 0;
  for (int i = 0; i < recentRowCount; ++i)
    rows += now - recentRows[i] < 1.0 ? 1 : 0;
  return rows;
}

bool VEKMsg::roomForRow() { return rowsInLastSecond() < kRowsPerSecond - 2; }

bool VEKMsg::roomForLastStatus() {
  return (cancelSeen && !stopShown) || rowsInLastSecond() < kRowsPerSecond - 1;
}

void VEKMsg::noteRow() {
  const double now = rowClock.getElapsedTime();
  if (recentRowCount == kRowsPerSecond) {
    for (int i = 1; i < kRowsPerSecond; ++i)
      recentRows[i - 1] = recentRows[i];
    --recentRowCount;
  }
  recentRows[recentRowCount++] = now;
  if (const StatusHook hook = cvRowHook)
    hook();
}

VEKCancelState VEKMsg::writeStatusRow() {
  VEKCancelState state = VEK_CANCEL_NONE;
  if (writeProgressTable(VEK_STATUS_PROGRESS, state) != 0) {
    iexception(-2, VEK_COMP_DACC, 2756, progressTableName.c_str());
    // No further progress rows for this instance; a cancel request written there is still read when
    // the call ends. A request read with the row (whose commit then failed) is answered.
    lostProgressTable = qualifiedProgressTable();
    keepProgressTableForEnd();
    return state;
  }
  statusPending = false;
  if (cancelSeen || state == VEK_CANCEL_REQUESTED) {
    cancelSeen = true;
    stopShown = true;
  }
  return state;
}

void VEKMsg::writeStopRow() {
  cancelSeen = true;
  if (!stopShown)
    writeStatusRow();
}

void VEKMsg::raiseLookOutOfMemory() {
  if (!lookOutOfMemory)
    return;
  lookOutOfMemory = false;
  throw VEKMemoryException();
}

VEKCancelState VEKMsg::writeCurrentStatus() {
  raiseLookOutOfMemory();
  const bool lostBefore = vekRunMustStopForLostRow();
  if (const StatusHook hook = cvStatusHook)
    hook();
  VEKCancelState state = VEK_CANCEL_NONE;
  if (progressTableDescr != nullptr) {
    if (roomForRow()) {
      state = writeStatusRow();
    } else {
      // Rows enough this second, a new phase's first among them: the update waits for the next row
      // there is room for, but the request is looked for as a row would, and a stop shows where it
      // stopped (the room kept for it).
      statusPending = true;
      state = lookForCancelRequest();
      if (state == VEK_CANCEL_REQUESTED)
        writeStopRow();
    }
  }
  if (pendingCancel) {
    pendingCancel = false;
    state = VEK_CANCEL_REQUESTED;
  }
  if (state == VEK_CANCEL_REQUESTED && !cancelSeen) {
    // The run stops here: a row written now shows it, else the pending status does before the end.
    cancelSeen = true;
    stopShown = !statusPending;
  }
  if (progressFile != nullptr)
    writeProgressFile();
  // A row looked for a cancel request too.
  sinceStatusRow.reset();
  sinceCancelCheck.reset();
  return lostBefore ? stopAfterLostRow() : state;
}

VEKCancelState VEKMsg::stopAfterLostRow() {
  // A call that lost a row of its tables fails whatever its kernel computes: it stops at its next
  // status update, where a cancel would stop it, instead of running on for a result that is thrown
  // away. The update is made in full (a progress row that is still written shows where it stopped).
  // A cancel request of the call still decides how the call ends.
  if (!lostRowStop && vekMsgTraceActive(VEK_COMP_DACC, 3))
    vekMsgTrace("A row of the call's tables was lost: the run stops", VEK_COMP_DACC, 3);
  lostRowStop = true;
  return VEK_CANCEL_REQUESTED;
}

VEKCancelState VEKMsg::ipollStatus(double prog) {
  raiseLookOutOfMemory();
  if (prog >= 0)
    progress = clampProgress(prog);
  if (sinceStatusRow.getElapsedTime() >= kProgressRowSeconds || (statusPending && roomForRow()) ||
      vekRunMustStopForLostRow())
    return writeCurrentStatus();
  VEKCancelState state = VEK_CANCEL_NONE;
  if (pendingCancel) {
    pendingCancel = false;
    state = VEK_CANCEL_REQUESTED;
  } else if (progressTableDescr != nullptr && sinceCancelCheck.getElapsedTime() >= kCancelCheckSeconds) {
    sinceCancelCheck.reset();
    state = lookForCancelRequest();
  }
  // The run stops here: where, shows before the end row, whatever the room (no row is due now, and
  // one written at once would cost the stop a commit).
  if (state == VEK_CANCEL_REQUESTED && !cancelSeen) {
    cancelSeen = true;
    statusPending = true;
  }
  return state;
}

void VEKMsg::writeProgressFile() {
  std::ofstream& out = *progressFile;
  if (!out.good()) {
    iexception(-2, VEK_COMP_DACC, 2188);
    closeProgressFile();
    return;
  }
  out << phaseId << '\n'
      << iteration << '\n'
      << progress << '\n'
      << qualityId << '\n'
      << qualityValue << '\n'
      << messageId << '\n';
  for (const char* t : statusTexts)
    out << (t != nullptr ? t : "") << '\n';
  out.flush();
  if (!out.good()) {
    int osError = errno;
    iexception(-2, VEK_COMP_DACC, 2190, VEKString::fromInt(osError).c_str(), std::strerror(osError));
  }
}

void VEKMsg::closeProgressFile() { progressFile.reset(); }

// ---------------------------------------------------------------------------------------------------
// Documents and row values

int VEKMsg::kernelInfoAsXML(char** text) {
  *text = nullptr;
  if (kernelInfo == nullptr)
    return -2;
  const VEKKernelInfo& info = *kernelInfo;
  long count = info.phaseIds != nullptr && info.phaseCount > 0 ? info.phaseCount : 0;
  std::string doc = "<KernelInfo>";
  doc += "<KernelPhaseList size=\"" + std::to_string(count) + "\">";
  for (long i = 1; i <= count; ++i) {
    long id = info.phaseIds[i - 1];
    VEKString fallback = VEKString("Phase ") + VEKString::fromInt(i);
    doc += "<KernelPhase id=\"" + std::to_string(id) + "\" sequence=\"" + std::to_string(i) + "\">";
    doc += xmlEscaped(igetMessage(id, fallback).c_str());
    doc += "</KernelPhase>";
  }
  doc += "</KernelPhaseList>";
  doc += "<SubPhaseType id=\"" + std::to_string(info.subPhaseType) + "\">";
  doc += xmlEscaped(igetMessage(info.subPhaseType, "Subphase").c_str());
  doc += "</SubPhaseType>";
  if (info.maxExecTime > 0)
    doc += "<MaxExecTime supported=\"yes\" value=\"" + std::to_string(info.maxExecTime) + "\"/>";
  else
    doc += std::string("<MaxExecTime supported=\"") + (info.maxExecTime == 0 ? "yes" : "no") + "\"/>";
  doc += "</KernelInfo>";
  *text = vekNewStr(doc.c_str());
  return 0;
}

VEKMsg::ProgressRowValues VEKMsg::iprogressRowValues() {
  ProgressRowValues v;
  UConverter* c = converter != nullptr ? converter : &VEKString::getDefaultConverter();
  v.procName = vekCutToBytes(callName, 100, *c);
  v.phaseIdIsNull = phaseId == 0;
  v.phaseId = phaseId;
  v.phaseText = vekCutToBytes(igetMessage(phaseId, phaseId == 0 ? "---" : "Unknown Kernel Phase"), 500, *c);
  v.iteration = iteration;
  v.progress = progress;
  v.qualityId = qualityId;
  v.qualityText = vekCutToBytes(igetMessage(qualityId, "Unknown Quality Measure"), 500, *c);
  v.qualityValue = qualityValue;
  v.messageId = messageId;
  char* const* t = statusTexts;
  // Message id 0 is no message: its row says so as a row of phase 0 does.
  v.messageText = vekCutToBytes(
      messageId == 0 ? VEKString("---")
                     : igetMessage(messageId, "Unknown Progress Message", t[0], t[1], t[2], t[3], t[4], t[5], t[6],
                                   t[7], t[8]),
      1000, *c);
  return v;
}

// ---------------------------------------------------------------------------------------------------
// Static forms

short VEKMsg::initStatus(const char* progressTable, const VEKCallId& id, int ownerFlag) {
  VEKMsg* m = findInstance();
  return m != nullptr ? m->iinitStatus(progressTable, id, ownerFlag) : -2;
}

short VEKMsg::initStatus(const char* fileName, long, const char* const*, int) {
  VEKMsg* m = findInstance();
  return m != nullptr ? m->iinitStatus(fileName) : -2;
}

short VEKMsg::writeKernelInfo(const VEKKernelInfo& info) {
  VEKMsg* m = findInstance();
  return m != nullptr ? m->iwriteKernelInfo(info) : -2;
}

short VEKMsg::writeCancelRequest() {
  VEKMsg* m = findInstance();
  return m != nullptr ? m->iwriteCancelRequest() : -2;
}

int VEKMsg::taskIsRunning() {
  VEKMsg* m = findInstance();
  return m != nullptr ? m->itaskIsRunning() : 0;
}

VEKCancelState VEKMsg::writeStatus(long phase, long iter, double prog, long quality, double value,
                                   long message, const char* t1, const char* t2, const char* t3,
                                   const char* t4, const char* t5, const char* t6, const char* t7,
                                   const char* t8, const char* t9) {
  VEKMsg* m = findInstance();
  return m != nullptr ? m->iwriteStatus(phase, iter, prog, quality, value, message, t1, t2, t3, t4,
                                        t5, t6, t7, t8, t9)
                      : VEK_CANCEL_REQUESTED;
}

VEKCancelState VEKMsg::updateStatusPhase(long phase, long iter, double prog) {
  VEKMsg* m = findInstance();
  return m != nullptr ? m->iupdateStatusPhase(phase, iter, prog) : VEK_CANCEL_REQUESTED;
}

VEKCancelState VEKMsg::updateStatusIteration(long iter, double prog) {
  VEKMsg* m = findInstance();
  return m != nullptr ? m->iupdateStatusIteration(iter, prog) : VEK_CANCEL_REQUESTED;
}

VEKCancelState VEKMsg::updateStatusProgress(double prog) {
  VEKMsg* m = findInstance();
  return m != nullptr ? m->iupdateStatusProgress(prog) : VEK_CANCEL_REQUESTED;
}

VEKCancelState VEKMsg::incrementStatusIteration(long step) {
  VEKMsg* m = findInstance();
  return m != nullptr ? m->iincrementStatusIteration(step) : VEK_CANCEL_REQUESTED;
}

VEKCancelState VEKMsg::incrementStatusProgress(double step) {
  VEKMsg* m = findInstance();
  return m != nullptr ? m->iincrementStatusProgress(step) : VEK_CANCEL_REQUESTED;
}

VEKCancelState VEKMsg::updateStatusQuality(long quality, double value) {
  VEKMsg* m = findInstance();
  return m != nullptr ? m->iupdateStatusQuality(quality, value) : VEK_CANCEL_REQUESTED;
}

VEKCancelState VEKMsg::updateStatusMessage(long message, const char* t1, const char* t2,
                                           const char* t3, const char* t4, const char* t5,
                                           const char* t6, const char* t7, const char* t8,
                                           const char* t9) {
  VEKMsg* m = findInstance();
  return m != nullptr ? m->iupdateStatusMessage(message, t1, t2, t3, t4, t5, t6, t7, t8, t9)
                      : VEK_CANCEL_REQUESTED;
}

VEKCancelState VEKMsg::takeCancelRequest() {
  VEKMsg* m = findInstance();
  if (m == nullptr || m->progressTableDescr == nullptr || m->database == nullptr)
    return VEK_CANCEL_NONE;
  if (m->pendingCancel) {
    m->pendingCancel = false;
    return VEK_CANCEL_REQUESTED;
  }
  return m->checkAndResetCancelRequest();
}

VEKCancelState VEKMsg::pollStatusStep(long iter, double prog, long message, const char* t1) {
  VEKMsg* m = findInstance();
  if (m == nullptr)
    return VEK_CANCEL_REQUESTED;
  m->iteration = iter;
  m->messageId = message;
  const char* texts[9] = {t1};
  m->setStatusTexts(texts);
  return m->ipollStatus(clampProgress(prog));
}

void VEKMsg::flushStatus() {
  VEKMsg* m = findInstance();
  if (m != nullptr && m->statusPending)
    m->writeStatusKeepingCancel();
}

void VEKMsg::showStatusBeforeSilentStep() {
  if (VEKMsg* m = findInstance())
    m->writeStatusKeepingCancel();
}

void VEKMsg::writeStatusKeepingCancel() {
  if (progressTableDescr == nullptr || !roomForRow())
    return;
  // A request read with the row stays for the next look, which decides what it means after the run.
  if (writeStatusRow() == VEK_CANCEL_REQUESTED)
    pendingCancel = true;
}

VEKCancelState VEKMsg::pollStatus(double prog) {
  VEKMsg* m = findInstance();
  return m != nullptr ? m->ipollStatus(prog) : VEK_CANCEL_REQUESTED;
}

bool VEKMsg::pollStatusKeepingCancel() {
  VEKMsg* m = findInstance();
  if (m == nullptr)
    return true;
  // The request is reset in the table once read: the next look of the kernel must still see it. A
  // stop for a lost row is no request (the call fails for the row, it is not cancelled), and the next
  // look stops for it again.
  if (m->ipollStatus(-1.0) == VEK_CANCEL_REQUESTED && !m->lostRowStop)
    m->pendingCancel = true;
  return m->pendingCancel || m->lostRowStop;
}

void VEKMsg::getStatus(long& phase, long& iter, double& prog, long& quality, double& value,
                       long& message) {
  VEKMsg* m = findInstance();
  if (m != nullptr)
    m->igetStatus(phase, iter, prog, quality, value, message);
}
