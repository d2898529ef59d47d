// What the readers of lookup tables (name and value mappings, discretizations, taxonomy paths)
// share: the input description that opens their table, and keyword lines naming a field of it.
#pragma once

#include <iosfwd>
#include <memory>

#include "db/records/data_source_input.h"

//! Reads an input description (cursor type 1) into source. 0, or its negative code.
short vekReadMappingSource(std::istream& in, std::unique_ptr<VEKDataSourceInput>& source);
//! Expects keyword (message 2001 otherwise) and reads the next non-empty line into name.
//! 0, or -2.
short vekReadKeywordLine(std::istream& in, const char* keyword, std::unique_ptr<char[]>& name);
//! Reads the next non-empty line (the pending token first) into line: 0, or negative at the end.
short vekReadNameLine(std::istream& in, std::unique_ptr<char[]>& line);
