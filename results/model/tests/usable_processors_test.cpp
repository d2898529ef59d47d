// The processors a process may use, from its affinity and the CPU quota of its control groups as the
// kernel shows them (cgroup v2's cpu.max "quota period" or "max period"; v1's cpu.cfs_quota_us, -1
// for none, and cpu.cfs_period_us), at the process's own group and at any group above it.
#include "results/model/usable_processors.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include <sched.h>

namespace {

using Files = std::map<std::string, std::string>;

// A process of the v2 group /user.slice/build.scope whose group and parent group have the cpu.max
// given (null: no such file).
Files v2(const char* own, const char* parent = nullptr) {
  Files files{{"/proc/self/cgroup", "0::/user.slice/build.scope\n"}};
  if (own != nullptr)
    files["/sys/fs/cgroup/user.slice/build.scope/cpu.max"] = own;
  if (parent != nullptr)
    files["/sys/fs/cgroup/user.slice/cpu.max"] = parent;
  return files;
}

// A process of the v1 group /docker/abc whose CPU controller is mounted at mount, with the quota and
// period given at dir below the mount.
Files v1(const std::string& mount, const std::string& dir, const char* quota, const char* period) {
  return {{"/proc/self/cgroup", "12:cpu,cpuacct:/docker/abc\n11:memory:/docker/abc\n"},
          {mount + dir + "/cpu.cfs_quota_us", quota},
          {mount + dir + "/cpu.cfs_period_us", period}};
}

TEST(UsableProcessors, AffinityAndQuotaAtAnyLevel) {
  const struct {
    const char* what;
    unsigned affinity;
    Files files;
    unsigned expected;
  } cases[] = {
      {"no control groups", 8, {}, 8},
      {"unknown affinity", 0, {}, 1},
      {"v2 without a quota", 8, v2("max 100000\n"), 8},
      {"v2 quota of two processors", 8, v2("200000 100000\n"), 2},
      {"v2 quota of one and a half, rounded up", 8, v2("150000 100000\n"), 2},
      {"v2 quota below one processor", 8, v2("50000 100000\n"), 1},
      {"v2 quota set on the parent", 8, v2("max 100000\n", "300000 100000\n"), 3},
      {"v2 the least quota of both levels", 8, v2("400000 100000\n", "600000 100000\n"), 4},
      {"v2 quota above the affinity", 2, v2("400000 100000\n"), 2},
      {"v2 unreadable numbers", 8, v2("lots\n"), 8},
      {"v2 in a container: its group is the root", 8,
       {{"/proc/self/cgroup", "0::/\n"}, {"/sys/fs/cgroup/cpu.max", "300000 100000\n"}}, 3},
      {"v1 without a quota", 8, v1("/sys/fs/cgroup/cpu,cpuacct", "/docker/abc", "-1\n", "100000\n"), 8},
      {"v1 quota of two processors", 8, v1("/sys/fs/cgroup/cpu,cpuacct", "/docker/abc", "200000\n", "100000\n"), 2},
      {"v1 mounted as cpu, quota at the root", 8, v1("/sys/fs/cgroup/cpu", "", "250000\n", "100000\n"), 3},
  };
  for (const auto& c : cases) {
    const auto read = [&c](const std::string& path) {
      const auto found = c.files.find(path);
      return found != c.files.end() ? found->second : std::string();
    };
    EXPECT_EQ(vekUsableProcessorsFrom(c.affinity, read), c.expected) << c.what;
  }
}

// This process: never more than its affinity mask holds, and at least one.
TEST(UsableProcessors, ThisProcessStaysWithinItsAffinity) {
  cpu_set_t set;
  CPU_ZERO(&set);
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  const unsigned usable = vekUsableProcessors();
  EXPECT_GE(usable, 1u);
  EXPECT_LE(usable, static_cast<unsigned>(CPU_COUNT(&set)));
}

} // namespace
