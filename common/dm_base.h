// The base part of every object that acts for one call (procedure, SQL function, console program):
// the call's identity and the call's status object, which it owns. Invariant: every operation that
// needs the status object checks for it first, so an object whose status object could not be made
// (out of memory) stays usable and harmless: it answers -2, null or empty texts and raises nothing.
#pragma once

#include <unicode/ucnv.h>

#include "common/call_id.h"
#include "common/call_type.h"
#include "common/component.h"
#include "common/dm_error.h"
#include "common/locale.h"
#include "common/string.h"

class VEKORXDatabaseDescr;

class VEKDMBase {
public:
  //! Copies the call identity, then creates the status object, which sets rc; rc -2 and no status
  //! object when that runs out of memory (nothing propagates).
  VEKDMBase(short& rc, VEKCallType callType, const VEKString& callName, const VEKLocale& locale,
            const VEKString& codePage, const VEKCallId& callId);
  //! Deletes the status object (when still there), then releases the identity.
  ~VEKDMBase();
  VEKDMBase(const VEKDMBase&) = delete;
  VEKDMBase& operator=(const VEKDMBase&) = delete;

  //! The name under which the call writes its messages and rows.
  const VEKString& getCallName() const { return callName; }
  //! The kind of caller.
  const VEKCallType& getCallType() const { return callType; }
  //! The call's locale.
  const VEKLocale& getLocale() const { return locale; }
  //! The call's code page as decimal text (empty: the default code page).
  const VEKString& getCodepage() const { return codePage; }
  //! A copy of the call id (a null call id when the caller has none).
  VEKCallId getCallId() const { return callId; }

  //! The number of the kept message; 0 without a status object.
  long getErrorMsgId() const;
  //! The external code of the kept message ("00000" when none); empty without a status object.
  VEKString getExternalMsgId() const;
  //! The full text of the kept message; empty without a status object.
  VEKString getErrorMsg() const;

  //! The status object's converter; null (and a trace entry) without a status object.
  UConverter* getConverter() const;
  //! Opens a converter through the status object; null without one.
  UConverter* createConverter(const VEKString& codePage, int setDefault);
  //! Closes a converter through the status object: its status; -2 without one.
  short deleteConverter(UConverter* converter);

  //! Starts the call's messaging: its status; -2 without a status object.
  short init() const;
  //! Prepares the call's progress reporting (1: fresh start row, 0: check only); -2 without one.
  short initStatus(int flag);
  //! Hands both table names and the connection to the status object: 0, -2 without one.
  short setTables(const VEKString& errorTable, const VEKString& progressTable,
                  const VEKORXDatabaseDescr* descriptor);
  //! Replaces the error-table name: 0, -2 without a status object.
  short setExceptionTable(const VEKString& errorTable);
  //! Replaces the progress-table name: 0, -2 without a status object.
  short setProgressTable(const VEKString& progressTable);

  //! Raises a message on the status object (texts not needed are null); without one only traces.
  void exception(short severity, VEK_Component component, long messageNumber, const char* text1 = nullptr,
                 const char* text2 = nullptr, const char* text3 = nullptr, const char* text4 = nullptr,
                 const char* text5 = nullptr, const char* text6 = nullptr) const;
  //! Takes the message facility's last message over as the kept message; nothing without one.
  void synchronizeWithKernelError();
  //! Deletes the status object now; the pointer is left null.
  void deleteErrorObject();

protected:
  //! Clears the kept message (the derived objects do this before each change); nothing without one.
  void resetErrorState();

private:
  VEKDMError* status = nullptr;  // owned; null when its creation ran out of memory
  VEKCallType callType;
  VEKString callName;
  VEKLocale locale;
  VEKString codePage;
  VEKCallId callId;
};

//! Throws std::bad_alloc when rc is negative because object could not make its status object: an
//! object made within a call whose construction ran out of memory fails the call as out of memory,
//! not with the message of what the object was made for (a document that does not parse, a model
//! that cannot be read).
void failWithoutStatus(short rc, const VEKDMBase& object);
