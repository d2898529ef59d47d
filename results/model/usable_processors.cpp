// The processors the process may use: the affinity mask, then the CPU quota of each control group
// from the process's own up to the root (a quota set on a parent holds for its children too).
#include "results/model/usable_processors.h"

#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

std::string readSystemFile(const std::string& path) {
  std::ifstream in(path);
  if (!in)
    return std::string();
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// Processors a quota of `quota` microseconds per `period` grants, rounded up; 0 for no limit.
unsigned processorsOfQuota(long long quota, long long period) {
  if (quota <= 0 || period <= 0)
    return 0;
  return static_cast<unsigned>(std::min<long long>((quota + period - 1) / period, 1 << 20));
}

// Reads a whole number at the start of text; false when there is none.
bool readNumber(const std::string& text, long long& value) {
  const char* begin = text.c_str();
  char* end = nullptr;
  value = std::strtoll(begin, &end, 10);
  return end != begin;
}

// The cgroup path of the line of /proc/self/cgroup whose controller list satisfies `wanted`.
template <class Wanted> bool cgroupPath(const std::string& cgroups, Wanted wanted, std::string& path) {
  std::istringstream lines(cgroups);
  for (std::string line; std::getline(lines, line);) {
    const size_t first = line.find(':');
    const size_t second = first == std::string::npos ? std::string::npos : line.find(':', first + 1);
    if (second == std::string::npos)
      continue;
    if (wanted(line.substr(0, first), line.substr(first + 1, second - first - 1))) {
      path = line.substr(second + 1);
      return true;
    }
  }
  return false;
}

// The directories of path and of each of its parents, the deepest first: "/a/b" gives "/a/b", "/a", "".
std::vector<std::string> pathAndParents(std::string path) {
  std::vector<std::string> out;
  while (!path.empty() && path.back() == '/')
    path.pop_back();
  for (;;) {
    out.push_back(path);
    if (path.empty())
      return out;
    const size_t slash = path.rfind('/');
    path = slash == std::string::npos ? std::string() : path.substr(0, slash);
  }
}

// The least quota of the v2 hierarchy above the process ("max" or no file: none); 0 for no limit.
unsigned quotaV2(const std::string& cgroups, const VEKSystemFileReader& read) {
  std::string path;
  if (!cgroupPath(cgroups, [](const std::string& id, const std::string&) { return id == "0"; }, path))
    return 0;
  unsigned least = 0;
  for (const std::string& dir : pathAndParents(path)) {
    const std::string text = read("/sys/fs/cgroup" + dir + "/cpu.max");
    long long quota = 0;
    long long period = 0;
    std::istringstream fields(text);
    std::string first;
    if (!(fields >> first >> period) || !readNumber(first, quota))
      continue;
    if (const unsigned n = processorsOfQuota(quota, period); n > 0)
      least = least == 0 ? n : std::min(least, n);
  }
  return least;
}

// The same for the v1 CPU controller (cpu.cfs_quota_us -1: none).
unsigned quotaV1(const std::string& cgroups, const VEKSystemFileReader& read) {
  std::string path;
  const auto hasCpu = [](const std::string&, const std::string& controllers) {
    std::istringstream names(controllers);
    for (std::string name; std::getline(names, name, ',');)
      if (name == "cpu")
        return true;
    return false;
  };
  if (!cgroupPath(cgroups, hasCpu, path))
    return 0;
  unsigned least = 0;
  for (const char* mount : {"/sys/fs/cgroup/cpu,cpuacct", "/sys/fs/cgroup/cpu"}) {
    for (const std::string& dir : pathAndParents(path)) {
      long long quota = 0;
      long long period = 0;
      if (!readNumber(read(mount + dir + "/cpu.cfs_quota_us"), quota) ||
          !readNumber(read(mount + dir + "/cpu.cfs_period_us"), period))
        continue;
      if (const unsigned n = processorsOfQuota(quota, period); n > 0)
        least = least == 0 ? n : std::min(least, n);
    }
    if (least > 0)
      return least;
  }
  return least;
}

} // namespace

unsigned vekUsableProcessorsFrom(unsigned affinity, const VEKSystemFileReader& read) {
  unsigned usable = std::max(affinity, 1u);
  const std::string cgroups = read("/proc/self/cgroup");
  for (const unsigned quota : {quotaV2(cgroups, read), quotaV1(cgroups, read)})
    if (quota > 0)
      usable = std::min(usable, quota);
  return usable;
}

unsigned vekUsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  unsigned affinity = 0;
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    affinity = static_cast<unsigned>(CPU_COUNT(&set));
  return vekUsableProcessorsFrom(affinity, readSystemFile);
}
