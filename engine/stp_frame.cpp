// The common frame of the engine's stored procedures: code page, out-of-memory guard and report.
#include "engine/stp_frame.h"

#include <cstring>

#include "common/trace.h"
#include "engine/stp_manager.h"
#include "engine/stp_trace.h"

namespace {

// Byte offsets of the database information that the calling convention fixes.
constexpr size_t kCodePageBlock = 260;
constexpr size_t kCodePageBlockSize = 48;
constexpr size_t kCompositeWord = 8;

} // namespace

uint32_t vekStpCcsid(const void* dbinfo) {
  if (dbinfo == nullptr)
    return 0;
  unsigned char block[kCodePageBlockSize];
  std::memcpy(block, static_cast<const unsigned char*>(dbinfo) + kCodePageBlock, sizeof block);
  uint32_t composite = 0;
  uint32_t first = 0;
  std::memcpy(&composite, block + kCompositeWord, sizeof composite);
  std::memcpy(&first, block, sizeof first);
  return composite != 0 ? composite : first;
}

VEKStpFrame::VEKStpFrame(const char* exportName, const void* dbinfo, char* sqlState, char* msgText,
                         const char* memoryName)
    : name(exportName), memoryLineName(memoryName != nullptr ? memoryName : exportName), sqlStateBuffer(sqlState),
      messageBuffer(msgText), ccsidValue(vekStpCcsid(dbinfo)) {}

// Nothing the frame does after its guard is installed may let a failed allocation leave the entry
// point: the server would see an exception instead of the call's SQLSTATE.
void VEKStpFrame::leave(int level) const {
  try {
    if (vekStpTraceActive(level))
      vekStpTrace(level, VEKString("Leaving ") + name);
  } catch (const std::bad_alloc&) {
  }
}

void VEKStpFrame::outOfMemory() {
  try {
    // As it stands: memory ran out, and converting the line would take the Unicode library.
    VEKPlainTrace plain;
    vekStpTrace(2, VEKString("Memory exception in ") + memoryLineName);
  } catch (const std::bad_alloc&) {
  }
  vekStpReportOutOfMemory(sqlStateBuffer, messageBuffer);
}
