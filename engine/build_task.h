// The run of every build task: parse, start the call's messaging and progress, make the parameter
// object from the task text on the call's connection, check it, name its result after the model and
// run the kernel, which stores a new headed model into the task. The tasks differ only in the
// parameter class, the kernel and the words of their trace lines; VEKBuildRunOf binds the first two.
#pragma once

#include <memory>

#include "common/call_type.h"
#include "common/string.h"

class VEKDResult;
class VEKHeadedModel;
class VEKORXDatabaseDescrCS;

//! The trace texts T1 to T8 of one build task's run.
struct VEKBuildTaskTexts {
  const char* entering;   //!< T1
  const char* creating;   //!< T2
  const char* created;    //!< T3
  const char* checking;   //!< T4
  const char* calling;    //!< T5
  const char* cleanUp;    //!< T6
  const char* leaving;    //!< T7
  const char* noParse;    //!< T8
};

//! One run's parameter object and kernel, as the run pattern drives them.
class VEKBuildRun {
public:
  virtual ~VEKBuildRun() = default;
  //! Makes the parameter object from the task text: the constructor's status.
  virtual short create(const char* taskText, const VEKORXDatabaseDescrCS* db) = 0;
  //! The parameter object's checks.
  virtual short check() = 0;
  //! The result that gets the model's name.
  virtual VEKDResult* result() = 0;
  //! Runs the kernel, which stores its model through model.
  virtual short kernel(VEKHeadedModel** model, VEKCallType callType) = 0;
  //! Destroys the parameter object.
  virtual void release() = 0;
};

//! The run of a parameter class P whose constructor takes (rc, text, connection) and its kernel.
template <class P, short (*Kernel)(P*, VEKHeadedModel**, VEKCallType)>
class VEKBuildRunOf : public VEKBuildRun {
public:
  short create(const char* taskText, const VEKORXDatabaseDescrCS* db) override {
    short rc = 0;
    parameters = std::make_unique<P>(rc, taskText, db);
    return rc;
  }
  short check() override { return parameters->checkParameters(); }
  VEKDResult* result() override { return parameters->getResult(); }
  short kernel(VEKHeadedModel** model, VEKCallType callType) override {
    return Kernel(parameters.get(), model, callType);
  }
  void release() override { parameters.reset(); }

protected:
  std::unique_ptr<P> parameters;
};

class VEKDMBase;

//! Starts the call's messaging and its progress row (steps shared by the build and test runs): 0, or
//! the failing status after its trace lines.
short vekStartTaskMessaging(VEKDMBase& task);

//! Makes the parameter object, checks it, names its result modelName and runs the kernel into
//! *model; the parameter code's and the kernel's messages are taken over by task. The parameter
//! object is released before returning. The status of the last step reached.
short vekRunParametersAndKernel(VEKDMBase& task, const VEKBuildTaskTexts& texts, VEKBuildRun& run,
                                const VEKString& taskText, const VEKORXDatabaseDescrCS* db,
                                const VEKString& modelName, VEKHeadedModel** model);
