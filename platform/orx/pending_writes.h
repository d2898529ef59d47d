// Writes a routine could not make because another unit of work held the database, kept by the process
// until they can be made (orxKeepPendingWrite).
#pragma once

#include <string>

namespace orx {

//! Runs the writes kept for the database at path, each key's statements in a unit of work of their own
//! on a connection of its own that never waits for a lock. Writes met by a lock stay kept; writes that
//! fail otherwise are given up. Call it only where the calling thread's session holds no unit of work
//! open: a write committed beside a unit that has read would make that unit stale.
void runPendingWrites(const std::string& path);

} // namespace orx
