// The apply functions: the SQL scalar functions that score one row with a stored model. The model is
// read, checked and opened by its kernel on the first call of a statement and stays open in the
// context's cache; each call scores its own row and hands back a result string; the final call frees
// everything. vekModelOpen and vekModelFetch dispatch through the library's kernel table.
#pragma once

#include "platform/orx/sqludf.h"
#include "results/model/headed_model.h"
#include "scoring/context.h"
#include "scoring/kernel_table.h"

//! The result lengths the installed registrations give the apply and result functions (VARCHAR); the
//! functions never write more (a registration test holds the script to these numbers).
constexpr long kVEKApplyResultLength = 32672;
//! Result length of the string result functions (the class id, the XML functions).
constexpr long kVEKResultTextLength = 32672;

//! The model and row arguments of an apply call: large objects by locator or by value.
struct VEKApplyInput {
  bool byLocator;           //!< the locator form
  const void* model;        //!< sqludf_locator* or sqludf_lob*
  const void* row;          //!< sqludf_locator* or sqludf_lob*
};

//! The body shared by every apply entry (both forms): the 13 entry arguments, the routine name for
//! messages and the mining function.
void vekModelGenericApply(const VEKApplyInput& input, char* result, const short* modelIndicator,
                          const short* rowIndicator, short* resultIndicator, char* sqlstate, char* message,
                          sqludf_scratchpad* scratchpad, const sqludf_call_type* callType,
                          const sqludf_dbinfo* dbinfo, const char* routineName, VEK_MiningFunction function);

//! Opens the headed model with the library's kernel and caches it: 0, 1 warning, negative error.
short vekModelOpen(VEKContextObject* context, VEKHeadedModel& model, VEK_MiningFunction function, const char* row,
                   void* modelLocator);
//! Scores one row; resultString receives a new[] string (null when none) that the caller deletes.
short vekModelFetch(VEKContextObject* context, VEKOpenedModel* model, const char* row, char*& resultString);
