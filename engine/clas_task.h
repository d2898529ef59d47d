// VEKDMClasTask: the build task of a decision-tree classification model. Its run reads the task into
// the tree parameters and runs the tree build kernel; defClasTask defines a classification task from
// training-data, validation-data and settings documents.
#pragma once

#include "engine/mining_task.h"

class VEKDMClasTask : public VEKDMMiningTask {
public:
  using VEKDMMiningTask::VEKDMMiningTask;
  ~VEKDMClasTask() override = default;

  //! Builds the tree model: 0 or a warning with the model stored, negative after a message.
  short run() override;
  //! Defines the first task from data and settings (validNull below 0: no validation data): 0, or
  //! -2 with 1257 when no field is the target.
  short defClasTask(const VEKString& trainXml, const VEKString& validXml, const VEKString& settingsXml,
                    long trainNull, long validNull, long settingsNull);
};
