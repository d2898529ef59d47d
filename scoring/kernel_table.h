// The scoring kernels of one scoring library as a table: each row binds a model's result type to the
// four operations every kernel offers (open, fetch, free, reset) and to the kind of result record its
// fetch fills. The library's own rows are fixed when it is built; a test may put a kernel of its own in
// place of a row (or add one) through vekRegisterScoringKernel, which the libraries export.
#pragma once

#include <cstdint>

#include "common/mem_data.h"
#include "common/result_type.h"
#include "results/model/lang_context.h"

//! The mining function an apply entry asks for.
enum VEK_MiningFunction : int32_t {
  VEK_MF_ANY = 0,
  VEK_MF_CLUSTERING = 1,
  VEK_MF_CLASSIFICATION = 2,
  VEK_MF_REGRESSION = 3,
  VEK_MF_ASSOCIATION = 4
};

//! The result record a kernel's fetch fills, which decides how it is serialised.
enum VEKRecordKind : int32_t {
  VEK_RECORD_PREDICTED_CLASS = 0,  //!< VEKModelPredictedClass
  VEK_RECORD_ASSIGNED_CLUSTER = 1  //!< VEKModelAssignedCluster
};

//! Opens a model: PMML as UTF-16BE, the first row's document, the opened model's language context and
//! the handle to fill. 0, 1 warning, negative error (raised on the message facility).
typedef short (*VEKKernelOpen)(VEKDMemData pmml, const char* row, VEKLangContext* context, void** handle);
//! Scores one row document; record receives the handle's result record (null: an empty result).
typedef short (*VEKKernelFetch)(void* handle, const char* row, const void** record);
//! Frees the handle and all it owns; it must not convert text (the converter is closed by then).
typedef short (*VEKKernelFree)(void* handle);
//! Prepares the handle for a new pass over records.
typedef short (*VEKKernelReset)(void* handle);

//! One row of the kernel table.
struct VEKScoringKernel {
  VEK_ResultType resultType;  //!< the model kind the kernel opens
  VEKKernelOpen open;
  VEKKernelFetch fetch;
  VEKKernelFree free;
  VEKKernelReset reset;
  VEKRecordKind recordKind;
};

//! What one scoring library opens and how it refuses the rest.
struct VEKScoringLibrary {
  const char* name;                       //!< library name, for messages
  const VEKScoringKernel* kernels;        //!< the library's own kernel rows
  int kernelCount;
  const VEK_MiningFunction* served;       //!< mining functions its open serves
  int servedCount;
  long refusal;                           //!< message of a model of another kind (0: none)
  VEK_ResultType specialType;             //!< a kind refused with its own message (VEK_RT_NONE: none)
  long specialRefusal;                    //!< that message
  bool scoresNothing;                     //!< open and fetch succeed without opening or scoring
};

//! Makes library the one this copy of the framework serves (each shared library sets its own at load).
void vekSetScoringLibrary(const VEKScoringLibrary* library);
//! The library this copy of the framework serves; never null after vekSetScoringLibrary.
const VEKScoringLibrary* vekScoringLibrary();
//! True when the library's open serves the mining function.
bool vekServesMiningFunction(VEK_MiningFunction function);
//! The kernel of a result type (a registered one before the library's own) into kernel; false when none.
bool vekFindScoringKernel(VEK_ResultType type, VEKScoringKernel& kernel);

//! Raises a message on the library's message facility (component given): the severity. A kernel built
//! outside the library (a test's) raises its messages through it, as the library's own kernels raise
//! theirs directly.
typedef short (*VEKKernelRaise)(short severity, int component, long number, const char* text1, const char* text2);

//! Puts kernel in the table in place of the row of its result type (or adds it); previous receives the
//! row it replaced (open null when there was none) and raise the library's raise function (both may be
//! null). A null kernel drops every registered row, so the library's own rows serve again. 0.
int vekPutScoringKernel(const VEKScoringKernel* kernel, VEKScoringKernel* previous, VEKKernelRaise* raise);
