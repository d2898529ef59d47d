// Call ids are plain values: copying copies the bytes, nothing is shared or released.
#include "common/call_id.h"

#include <cstring>

VEKCallId::VEKCallId() : nullFlag(1) { std::memset(id, 0, SIZE); }

VEKCallId::VEKCallId(unsigned char* const bytes) : nullFlag(bytes ? 0 : 1) {
  if (bytes)
    std::memcpy(id, bytes, SIZE);
  else
    std::memset(id, 0, SIZE);
}

const unsigned char* VEKCallId::getCallId() const { return nullFlag ? nullptr : id; }
