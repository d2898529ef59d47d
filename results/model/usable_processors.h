// The processors a process may keep busy: those of its affinity mask, fewer when its control group
// (cgroup v2, or v1's CPU controller) grants less CPU time than that, at any level up to the root.
// A machine's processor count says nothing of this: under `taskset -c 0-1` or a quota of two CPUs it
// still names every processor, and threads sized by it only wait for each other.
#pragma once

#include <functional>
#include <string>

//! Reads a whole file of the system (empty when it cannot be read).
using VEKSystemFileReader = std::function<std::string(const std::string& path)>;

//! The processors the calling process may keep busy, at least 1: the processors of its affinity mask,
//! at most the CPU time its control groups grant (a quota of q per period p gives ceil(q / p)).
unsigned vekUsableProcessors();

//! The same from given facts: affinity, the processors of the affinity mask (0: unknown, then one);
//! read, the files of /proc and /sys as this process sees them.
unsigned vekUsableProcessorsFrom(unsigned affinity, const VEKSystemFileReader& read);
