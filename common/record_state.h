// The state of a record source or sink. The connection descriptor shares it: VEK_OK and VEK_FAIL
// also say whether its unit of work is sound.
#pragma once

#include <cstdint>

//! The state of a record source or sink.
enum VEK_State : int32_t {
  VEK_OK = 0,           //!< open; records can be read
  VEK_END_OF_TABLE = 1, //!< open; the last record was delivered or the record limit is reached
  VEK_FAIL = 2,         //!< an operation failed; the source can only be destroyed
  VEK_CLOSED = 3        //!< not open (after construction and after close)
};
