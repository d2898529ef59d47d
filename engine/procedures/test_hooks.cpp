// Hooks a test program sets in the loaded engine library. The library holds its own copy of the
// message facility, so a hook set in the program itself would not reach a stored procedure's run.
#include "common/message.h"
#include "engine/stp_frame.h"

//! Makes every status update of the library's runs call hook first (null: none).
VEK_STP_EXPORT void vek_setStatusHook(VEKMsg::StatusHook hook) { VEKMsg::setStatusHook(hook); }
