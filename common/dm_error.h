// The status object of one call (a stored-procedure or SQL-function call, a console program run or a
// model conversion): who is calling, which error and progress tables the call writes to, and the most
// serious error raised in the call, turned into the external code (SQLSTATE) and message text that
// the routine hands back. Building one sets the thread's default code page and re-creates the trace
// writer from VEK_MX_TRACE*; raising through it starts the thread's message facility on first use.
#pragma once

#include <unicode/ucnv.h>

#include "common/call_id.h"
#include "common/call_type.h"
#include "common/component.h"
#include "common/locale.h"
#include "common/string.h"

class VEKORXDatabaseDescr;

class VEKDMError {
public:
  //! Keeps the call data and rc = initInstance(): 0, or negative when the code page or the trace failed.
  VEKDMError(short& rc, VEKCallType callType, const VEKString& callName, const VEKLocale& locale,
             const VEKString& codePage, const VEKCallId& callId);
  //! The same with the call's error table, progress table and connection (not owned).
  VEKDMError(short& rc, VEKCallType callType, const VEKString& callName, const VEKLocale& locale,
             const VEKString& codePage, const VEKCallId& callId, const VEKString& errorTable,
             const VEKString& progressTable, VEKORXDatabaseDescr* database);
  //! A copy with its own converter; the copy has not initialised messaging.
  VEKDMError(const VEKDMError& other);
  VEKDMError& operator=(const VEKDMError&) = delete;
  //! Ends the message facility when this object started it; closes the converter.
  ~VEKDMError();

  //! A status object for model conversion (call type 3, "PMML Conversion", default locale).
  static VEKDMError initForPMMLConverter(short& rc);
  //! Re-creates the trace writer from VEK_MX_TRACEFILE, VEK_MX_TRACELEVEL and VEK_MX_TRACECOMP.
  static short initTrace(UConverter* converter, VEKLocale* locale);

  //! Starts the thread's message facility for this call (error log, error table): its status.
  short init();
  //! Hands the progress table, call id and owner flag to the message facility: its status.
  short initStatus(int owner);
  //! Raises a message and keeps it as the call's error unless a more serious one is kept; severity.
  short exception(short severity, VEK_Component component, long number, const char* a1 = nullptr,
                  const char* a2 = nullptr, const char* a3 = nullptr, const char* a4 = nullptr,
                  const char* a5 = nullptr, const char* a6 = nullptr);
  //! The full text of the kept error ("E 5000: ..."); empty when none.
  VEKString getErrorMsg() const;
  //! The number of the kept error; 0 when none.
  long getErrorMsgId() const;
  //! The external code of the kept error: an SQLSTATE for routines, five digits for programs.
  VEKString getExternalMsgId() const;
  //! Clears the kept error (and the thread's last message when this object started messaging).
  void resetErrorState();
  //! Takes over the message facility's last message (when this object started it): its severity.
  short synchronizeWithKernelError();
  //! The object's converter for the call's code page (null when it could not be opened).
  UConverter* getConverter() const { return converter; }
  //! Opens a converter for a code page (empty: default; digits: a number; else a name), making it
  //! the thread's default when setDefault is set; null on failure.
  UConverter* createConverter(const VEKString& codePage, int setDefault);
  //! Closes c: 0, or -2 for the object's own converter, which stays open.
  short deleteConverter(UConverter* c);
  //! Sets the error table name.
  void setExceptionTable(const VEKString& name) { errorTable = name; }
  //! Sets the progress table name.
  void setProgressTable(const VEKString& name) { progressTable = name; }
  //! Keeps a pointer to the call's connection (not owned).
  void setDatabaseDescriptor(VEKORXDatabaseDescr* db) { database = db; }
  //! Sets both table names and the connection.
  void setDatabaseInfo(const VEKString& errorTableName, const VEKString& progressTableName,
                       VEKORXDatabaseDescr* db);

private:
  short initInstance();

  VEKCallType callType;
  VEKString callName;
  VEKLocale locale;
  VEKString codePage;
  VEKCallId callId;
  VEKString lastMessage;
  long lastNumber = 0;
  short lastSeverity = 0;
  int messagingInitialized = 0;
  UConverter* converter = nullptr;
  VEKString errorTable;
  VEKString progressTable;
  VEKORXDatabaseDescr* database = nullptr; // used by the error and progress tables once they exist
};
