// The task interface through which the stored-procedure manager drives every task: it names the model
// (set), runs the task (run) and takes the finished model (getModel), which stays the task's. Through
// the base part the manager reads the task's SQLSTATE and message when the run fails.
#pragma once

#include "common/dm_base.h"

class VEKHeadedModel;

class VEKDMTask : public VEKDMBase {
public:
  //! The base part from the call identity (rc: its status).
  VEKDMTask(short& rc, VEKCallType callType, const VEKString& callName, const VEKLocale& locale,
            const VEKString& codePage, const VEKCallId& callId)
      : VEKDMBase(rc, callType, callName, locale, codePage, callId) {}
  //! Destroys the base part.
  virtual ~VEKDMTask() = default;

  //! Runs the task: 0 success, positive warning, negative error (the message is on the base part).
  virtual short run() = 0;
  //! The model the last run stored, or null; the task keeps it.
  virtual VEKHeadedModel* getModel() = 0;
  //! The name the next run gives its model.
  virtual void set(const VEKString& modelName) = 0;
  //! Runs once the model of a successful run is stored, before the call ends.
  virtual void modelStored() {}
};
