// Helpers shared by the two halves of the message facility (messages and the status record): the
// guarded trace calls of component lines and the character-boundary cut of UTF-16 texts.
#pragma once

#include <string>

#include <unicode/ucnv.h>

#include "common/component.h"
#include "common/string.h"
#include "common/trace.h"

//! True when the trace writes lines of component at level.
bool vekMsgTraceActive(VEK_Component component, int level);
//! Writes text as one trace line of component at level.
void vekMsgTrace(const VEKString& text, VEK_Component component, int level);
//! The first units of n UTF-16 units whose conversion with c fits maxBytes bytes, converted (never
//! ending inside a character); empty when c is null or the conversion fails.
std::string vekFromUnicodeCut(UConverter* c, const UChar* units, int32_t n, unsigned maxBytes);

//! Notes that a row the thread's current call was to write into its error or progress table (table)
//! through its own connection is lost; the first such table is kept until the next call begins, unless
//! first says that this row's loss came before the one noted (whose report it caused).
void vekNoteLostRow(const char* table, bool first = false);

//! Runs the hook a test set for a cancel request that found its call running: before its row is written
//! (step 0) and once it is written, not yet committed (step 1).
void vekMsgAtCancelWrite(int step);
