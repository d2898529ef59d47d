// The stored-procedure manager: the first object a stored procedure makes and the last it destroys.
// It is the call's base part (status object), keeps the caller's SQLSTATE and message buffers and
// fills them, owns the descriptor of the server's own connection, and runs a task and writes its model
// into the target row. It never commits on its own: the model write belongs to the caller's unit of
// work (a failed write is undone with the CALL that reported it).
#pragma once

#include "common/dm_base.h"

class VEKDMTask;
class VEKORXDatabaseDescrCS;

class VEKStpManager : public VEKDMBase {
public:
  //! The base part, the two buffers (either may be null) and, with connect not 0, the server's own
  //! connection; rc reports every failure (the caller then calls reportSQLError).
  VEKStpManager(short& rc, VEKCallType callType, const VEKString& callName, const VEKLocale& locale,
                const VEKString& codePage, const VEKCallId& callId, char* sqlState, char* msgText, int connect);
  //! Deletes the status object, then ends the connection (term).
  ~VEKStpManager();
  VEKStpManager(const VEKStpManager&) = delete;
  VEKStpManager& operator=(const VEKStpManager&) = delete;

  //! Creates and connects the descriptor of the server's own connection: 0 (also when connected
  //! already), the descriptor's status with 1051, or -2 with 1052.
  short stpInit();
  //! Ends the connection and deletes the descriptor: 0, or -2 when disconnecting failed.
  short term();
  //! Commits at once, also on the server's own connection: 0, or -2 (failure or no descriptor).
  short commit();
  //! The descriptor (null without one); rc 0, or -2 without one.
  VEKORXDatabaseDescrCS* getDatabaseDescr(short& rc);
  //! Copies the status object's SQLSTATE and message (cut to 70 characters) into the buffers.
  void reportSQLError();
  //! Raises the message on the base part, then reportSQLError.
  void raiseSQLError(short severity, VEK_Component component, long messageNumber, const char* text1 = nullptr,
                     const char* text2 = nullptr, const char* text3 = nullptr, const char* text4 = nullptr,
                     const char* text5 = nullptr, const char* text6 = nullptr);
  //! Runs the task (named after id) and writes its model into modelColumn of the row of table whose
  //! idColumn equals id: the write's status, else the run's; failures fill the buffers.
  short run(VEKDMTask& task, const VEKString& table, const VEKString& modelColumn, const VEKString& idColumn,
            const VEKString& id);
  //! Stored models of bytes or more are written right after a row that shows where the call stands
  //! (a negative value: the default, a megabyte).
  static void setLargeModelBytes(long bytes);
  //! A function run once a task's model is made, before anything of its write (step 0), and once it
  //! is stored, before the call ends (step 1); null: none.
  static void setModelWriteHook(void (*hook)(int step));

private:
  //! The source's SQLSTATE and message into the caller's buffers, named after the lock the call met
  //! (when namingLock and one was met).
  void copyIntoBuffers(const VEKDMBase& source, bool namingLock = true);
  //! After a successful run: the call's last warning, when it raised one, into the buffers.
  void reportCallWarning();
  //! True, with the lost row's message raised and in the buffers, when the call lost a row of its error
  //! or progress table.
  bool lostDiagnosticRow();

  int connected = 0;
  char* sqlStateBuffer;
  char* messageBuffer;
  VEKORXDatabaseDescrCS* descriptor = nullptr;  // owned
};

//! Writes SQLSTATE (at most five characters) and message (at most 70) with their terminating zero
//! bytes into the caller's 6-byte and 71-byte buffers; the remaining bytes become zero.
void vekStpFillBuffers(char* sqlState, char* msgText, const VEKString& state, const VEKString& message);
//! Reports an out-of-memory failure into the caller's buffers: SQLSTATE "38M01" and message 1003.
void vekStpReportOutOfMemory(char* sqlState, char* msgText) noexcept;
