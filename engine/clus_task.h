// VEKDMClusTask: the build task of a demographic clustering model. Its run reads the task into the
// demographic clustering parameters and runs the clustering kernel; defClusTask defines a clustering
// task from a training-data and a settings document.
#pragma once

#include "engine/mining_task.h"

class VEKDMClusTask : public VEKDMMiningTask {
public:
  using VEKDMMiningTask::VEKDMMiningTask;
  ~VEKDMClusTask() override = default;

  //! Builds the clustering model: 0 or a warning with the model stored, negative after a message.
  short run() override;
  //! Defines the first task from data and settings: 0; 1 with warning 1251 (a minimum percentage of
  //! data without a desired execution time); -2 with 1254 when the field usages leave no active field.
  short defClusTask(const VEKString& trainXml, const VEKString& settingsXml, long trainNull, long settingsNull);
};
