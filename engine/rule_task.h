// VEKDMRuleTask: the build task of an association-rules model. Its run reads the task into the
// association parameters and runs the association kernel; defRuleTask defines a rule task from a
// training-data and a settings document.
#pragma once

#include "engine/mining_task.h"

class VEKDMRuleTask : public VEKDMMiningTask {
public:
  using VEKDMMiningTask::VEKDMMiningTask;
  ~VEKDMRuleTask() override = default;

  //! Builds the rules model: 0 or a warning with the model stored, negative after a message.
  short run() override;
  //! Notes a cancel request that came while the model was written (8115): the model is stored, and
  //! the request is consumed rather than left for nobody.
  void modelStored() override;
  //! Defines the first task from data and settings: 0, or -2 with 1255 (no item field) or 1256 (no
  //! group field).
  short defRuleTask(const VEKString& trainXml, const VEKString& settingsXml, long trainNull, long settingsNull);
};
