// The call status object. The kept error only moves towards more serious severities (as the message
// facility's last message does), so a warning raised after an error cannot turn a failed call into a
// success; the external code comes from VEKErrorMap.
#include "common/dm_error.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>

#include "common/error_map.h"
#include "common/file.h"
#include "common/message.h"
#include "common/trace.h"

namespace {

void traceDACC(const VEKString& text, int level) {
  if (std::shared_ptr<VEKTrace> t = VEKTrace::activeFor(level, VEK_COMP_DACC))
    t->trace(text.c_str(), VEK_COMP_DACC, level);
}

// The message facility's rule: information replaces only information, a warning replaces anything
// but an error, an error always replaces.
bool replaces(short severity, short kept) {
  if (severity == 0)
    return kept == 0;
  if (severity == 1)
    return kept >= 0;
  return true;
}

// Whether the error log can be appended to; the test opening refuses links and other users' files, as
// the error log itself does.
bool canAppend(const VEKString& file) {
  int created = 0;
  FILE* test = VEKUFile::openAppendLog(file.c_str(), created);
  if (test)
    fclose(test);
  return test != nullptr;
}

// The default error log: vekMxError.log in the user's private directory of the temporary directory. A
// name in the shared directory itself could be taken first by any other user, after which every call
// would fail or write into that user's file. usable = 0 when the private directory cannot be had.
VEKString defaultErrorLog(int& usable) {
  return VEKUFile::getPrivateTempDirectory(usable) + "/vekMxError.log";
}

} // namespace

VEKDMError::VEKDMError(short& rc, VEKCallType callType, const VEKString& callName, const VEKLocale& locale,
                       const VEKString& codePage, const VEKCallId& callId)
    : callType(callType), callName(callName), locale(locale), codePage(codePage), callId(callId) {
  rc = initInstance();
}

VEKDMError::VEKDMError(short& rc, VEKCallType callType, const VEKString& callName, const VEKLocale& locale,
                       const VEKString& codePage, const VEKCallId& callId, const VEKString& errorTable,
                       const VEKString& progressTable, VEKORXDatabaseDescr* database)
    : callType(callType), callName(callName), locale(locale), codePage(codePage), callId(callId),
      errorTable(errorTable), progressTable(progressTable), database(database) {
  rc = initInstance();
}

VEKDMError::VEKDMError(const VEKDMError& o)
    : callType(o.callType), callName(o.callName), locale(o.locale), codePage(o.codePage), callId(o.callId),
      lastMessage(o.lastMessage), lastNumber(o.lastNumber), lastSeverity(o.lastSeverity),
      errorTable(o.errorTable), progressTable(o.progressTable), database(o.database) {
  if (o.converter) {
    VEKString name = VEKString::getConverterName(*o.converter);
    converter = name.empty() ? nullptr : VEKString::createConverter(name);
  }
}

VEKDMError::~VEKDMError() {
  if (messagingInitialized)
    VEKMsg::exit();
  VEKString::deleteConverter(converter);
  // The trace line needs memory, and the out-of-memory guard of a call throws where there is none:
  // a destructor cannot pass that on (it would end the process), and the call's own message has
  // been raised already, so the line is left out.
  try {
    traceDACC("VEKDMError object deleted.", VEKTRC_ALL);
  } catch (...) {
  }
}

short VEKDMError::initInstance() {
  short rc = 0;
  converter = createConverter(codePage, 1);
  if (converter) {
    short traceRc = initTrace(converter, &locale);
    if (traceRc < 0) {
      exception(-2, VEK_COMP_DACC, 1602);
      rc = traceRc;
    }
  } else {
    exception(-2, VEK_COMP_DACC, 1601, codePage.c_str());
    rc = -2;
  }
  traceDACC("VEKDMError object created.", VEKTRC_ALL);
  return rc;
}

VEKDMError VEKDMError::initForPMMLConverter(short& rc) {
  return VEKDMError(rc, VEK_CALLTYPE_CONVERSION, "PMML Conversion", VEKString::getDefaultLocale(), "",
                    VEKCallId());
}

short VEKDMError::initTrace(UConverter* converter, VEKLocale* locale) {
  return VEKTrace::init("VEK_MX_TRACEFILE", "vekMxTrace.log", "VEK_MX_TRACELEVEL", VEKTRC_MINIMUM,
                        "VEK_MX_TRACECOMP", VEK_COMP_ALL, converter, locale);
}

UConverter* VEKDMError::createConverter(const VEKString& codePage, int setDefault) {
  short rc = 0;
  UConverter* c = nullptr;
  int isNumber = 0;
  long number = codePage.empty() ? 0 : codePage.asInteger(isNumber);
  if (codePage.empty() || isNumber) {
    if (setDefault)
      rc = VEKString::setDefaultConverter(static_cast<int>(number));
    c = VEKString::createConverter(static_cast<int>(number));
  } else {
    if (setDefault)
      rc = VEKString::setDefaultConverter(codePage);
    c = VEKString::createConverter(codePage);
  }
  if (rc < 0) {
    VEKString::deleteConverter(c);
    return nullptr;
  }
  return c;
}

short VEKDMError::deleteConverter(UConverter* c) {
  if (c == converter)
    return -2;
  if (c)
    VEKString::deleteConverter(c);
  return 0;
}

void VEKDMError::setDatabaseInfo(const VEKString& errorTableName, const VEKString& progressTableName,
                                 VEKORXDatabaseDescr* db) {
  errorTable = errorTableName;
  progressTable = progressTableName;
  database = db;
}

short VEKDMError::init() {
  if (messagingInitialized) {
    traceDACC("VEKDMError::init() was called more than once", VEKTRC_ALL);
    VEKMsg::exit();
  }
  const char* value = std::getenv("VEK_MX_ERRORFILE");
  VEKString errorFile(value ? value : "");
  if (!errorFile.empty() && errorFile != "NONE" && !canAppend(errorFile))
    errorFile = VEKString();
  VEKString unopenedLog;
  if (errorFile.empty() && callType != VEK_CALLTYPE_CONVERSION) {
    // A directory that is not the user's own is never written into: the call goes on without a log (the
    // messages go to the standard error stream), with a warning that says which variable names another
    // log. A console program's job does not need the log: it goes on so too when its own log cannot be
    // opened, where a stored procedure or function fails with 2097.
    int usable = 0;
    errorFile = defaultErrorLog(usable);
    if (!usable || (callType == VEK_CALLTYPE_CONSOLE && !canAppend(errorFile))) {
      unopenedLog = errorFile;
      errorFile = VEKString();
    }
  }
  short rc = VEKMsg::init(callType, callName.c_str(), callId, nullptr,
                          errorFile.empty() ? nullptr : errorFile.c_str(),
                          errorTable.empty() ? nullptr : errorTable.c_str(), database, converter, &locale);
  messagingInitialized = 1;
  if (!unopenedLog.empty())
    std::cerr << "Warning: "
              << VEKMsg::getMessage(2097, "The error log file {0} cannot be opened for appending.", unopenedLog.c_str())
                     .c_str()
              << " Set VEK_MX_ERRORFILE to a file you can write, or to NONE." << std::endl;
  if (rc != 0)
    synchronizeWithKernelError();
  return rc;
}

short VEKDMError::initStatus(int owner) {
  if (!VEKMsg::instanceExists()) {
    synchronizeWithKernelError();
    return -2;
  }
  short rc = VEKMsg::initStatus(progressTable.c_str(), callId, owner);
  if (rc != 0)
    synchronizeWithKernelError();
  return rc;
}

short VEKDMError::exception(short severity, VEK_Component component, long number, const char* a1,
                            const char* a2, const char* a3, const char* a4, const char* a5, const char* a6) {
  if (!messagingInitialized)
    init();
  if (VEKMsg::instanceExists())
    VEKMsg::getInstance().iexception(severity, component, number, a1, a2, a3, a4, a5, a6);
  if (lastNumber == 0 || replaces(severity, lastSeverity)) {
    lastSeverity = severity;
    lastNumber = number;
    lastMessage = VEKMsg::getFullMessage(number, severity, a1, a2, a3, a4, a5, a6);
  }
  return severity;
}

VEKString VEKDMError::getErrorMsg() const { return lastMessage; }

long VEKDMError::getErrorMsgId() const { return lastNumber; }

VEKString VEKDMError::getExternalMsgId() const {
  VEKString code("00000");
  if (VEKErrorMap::getExternalError(callType, lastNumber, lastSeverity, code) < 0) {
    traceDACC(VEKString("VEKDMError::getExternalMsgId() failed (") + VEKString::fromInt(lastNumber) + ")",
              VEKTRC_MINIMUM);
    // A negative number must not turn a failure into "00000": the code of an error without number.
    VEKErrorMap::getExternalError(callType, 0, lastSeverity, code);
  }
  return code;
}

void VEKDMError::resetErrorState() {
  lastNumber = 0;
  lastMessage = VEKString();
  lastSeverity = 0;
  if (messagingInitialized && VEKMsg::instanceExists())
    VEKMsg::getInstance().iresetMessage();
}

short VEKDMError::synchronizeWithKernelError() {
  if (!messagingInitialized)
    return 0;
  lastMessage = VEKMsg::getLastMessage();
  lastNumber = VEKMsg::getLastMessageNumber();
  lastSeverity = VEKMsg::getLastErrorType();
  return lastSeverity;
}
