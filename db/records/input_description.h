// The input factory: reads one input description of the parameter file (the source name, the
// data-source block in place or behind an output parameter file, the computed fields and the
// record filter) and hands back a ready record source.
#pragma once

#include <iosfwd>

#include "db/records/data_source_input.h"

//! Reads one input description. 0 (or a positive warning) with source set; negative after a
//! message with source null: a source built before the error is deleted with its computed fields,
//! so nothing half-built stays behind.
short vekReadInputDescription(std::istream& in, VEKDataSourceInput*& source, VEK_CursorType cursorType);

//! Reads "datatype", its token and the block of that kind, and creates the source named name. The
//! source is handed back also when its constructor reported an error (negative result); the caller
//! then deletes it. A kind whose source is not part of this build is refused with message 2002.
short vekNewDataSourceInput(std::istream& in, char* name, VEKDataSourceInput*& source,
                            VEK_CursorType cursorType);
