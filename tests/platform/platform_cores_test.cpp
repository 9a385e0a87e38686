// The cores the process may run on and those free now: cgroup limits of
// both versions read from a tree that stands for the host's /, the runnable
// tasks, and what the machine reports.
#include <sched.h>

#include <string>
#include <vector>

#include "platform/host_cores.h"
#include "platform_fixture.h"

namespace qv_platform_test {
namespace {

using PlatformCores = PlatformTest;

// Tests the count of usable and free cores from the parts up. The parsers and the free-core
// arithmetic are called with literal values, then the functions that take a root directory read
// small trees of /proc and /sys files written below the fixture's directory. Those tests delete
// and rebuild the root for each case, so a file of one case cannot act as a limit in the next. The
// last test asks the machine itself, first with a number set in the backend and then with the
// host's own answer.
TEST(PlatformCoresText, CpuLists) {
  struct Case {
    std::string list;
    int count;
  };
  // Ranges include both ends: 0-3 is 4 cores, 8 is 1 and 10-11 is 2, which makes 7. An empty list
  // counts 0, while malformed text gives -1, so the two can be told apart.
  for (const Case& c : std::vector<Case>{{"0-3,8,10-11\n", 7},
                                         {"5", 1},
                                         {"0-14", 15},
                                         {"", 0},
                                         {"\n", 0},
                                         {"3-1", -1},
                                         {"a", -1},
                                         {"0-", -1},
                                         {"1,,2", -1},
                                         {"-1", -1}})
    EXPECT_EQ(qv::CountCpuList(c.list), c.count) << c.list;
}

TEST(PlatformCoresText, Quotas) {
  struct Case {
    std::string quota, period;
    // 0 stands for no limit, not for no cores.
    unsigned cores;
  };
  // The quota is divided by the period and rounded down, but a real limit never falls below 1:
  // 250000 / 100000 gives 2, and 50000 / 100000 gives 1 because 0 would read as unlimited. A
  // period of 0 must not reach the division.
  for (const Case& c : std::vector<Case>{{"max", "100000", 0},
                                         {"-1\n", "100000\n", 0},
                                         {"50000", "100000", 1},
                                         {"150000", "100000", 1},
                                         {"250000\n", "100000\n", 2},
                                         {"800000", "100000", 8},
                                         {"100000", "0", 0},
                                         {"x", "100000", 0},
                                         {"", "", 0}})
    EXPECT_EQ(qv::CoresOfQuota(c.quota, c.period), c.cores) << c.quota << " / " << c.period;
}

TEST_F(PlatformCores, RunnableTasks) {
  struct Case {
    std::string loadavg;
    bool read;
    unsigned runnable;
  };
  // The count is the number before the slash in the fourth field, so 3/412 gives 3.
  for (const Case& c : std::vector<Case>{{"0.52 0.58 0.59 3/412 12345\n", true, 3},
                                         {"22.01 18.40 9.12 23/1030 777", true, 23},
                                         {"0.52 0.58 0.59\n", false, 0},
                                         {"0.52 0.58 0.59 x/412 1", false, 0},
                                         {"", false, 0}}) {
    const std::string root = (dir / "root").string();
    // Without this the last case, which writes no file, would still find the loadavg of an earlier
    // one.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    // An empty text means a missing file here, not an empty one.
    if (!c.loadavg.empty()) Put("root/proc/loadavg", c.loadavg);
    unsigned runnable = 0;
    EXPECT_EQ(qv::RunnableTasksUnder(root, runnable), c.read) << c.loadavg;
    // After a failed read the output value is left unchecked.
    if (c.read) {
      EXPECT_EQ(runnable, c.runnable) << c.loadavg;
    }
  }
}

TEST(PlatformCoresText, FreeCores) {
  struct Case {
    unsigned usable, online, runnable, free;
  };
  // The expected values follow online - (runnable - 1), capped at usable and never below 1. The
  // program asking is itself one of the runnable tasks: with 15 online and 14 runnable, 13 others
  // are busy and 2 cores remain.
  for (const Case& c : std::vector<Case>{
           {15, 15, 1, 15},   // a quiet machine
           {15, 15, 16, 1},   // one busy task per core: none left
           {15, 15, 40, 1},   // overloaded: still the program's own
           {15, 15, 14, 2},
           {2, 15, 14, 2},    // pinned, the others find cores elsewhere
           {2, 15, 15, 1},
           {4, 15, 0, 4},
           {1, 15, 1, 1}})
    EXPECT_EQ(qv::CoresFreeOf(c.usable, c.online, c.runnable), c.free)
        << c.usable << " " << c.online << " " << c.runnable;
}

// A process in nested cgroups: every level's limit holds, the least wins.
TEST_F(PlatformCores, CgroupLimitsUpTheTree) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    // The affinity is passed in as a number, so the cases do not depend on the machine that runs
    // the tests.
    unsigned affinity, usable;
  };
  const std::string v2mount =
      "30 25 0:26 / /sys/fs/cgroup rw,nosuid shared:4 - cgroup2 cgroup2 rw\n";
  // In v1 the quota and the cpuset lie under separate mounts, and the process may have a different
  // path in each of them.
  const std::string v1mounts =
      "36 27 0:32 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
      "37 36 0:33 / /sys/fs/cgroup/cpu,cpuacct rw,relatime - cgroup cgroup rw,cpu,cpuacct\n"
      "39 36 0:35 / /sys/fs/cgroup/cpuset rw,relatime - cgroup cgroup rw,cpuset\n"
      "46 36 0:42 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";
  // A container that sees only its own cgroup at the mount point.
  const std::string containerMounts =
      "50 40 0:33 /docker/abc /sys/fs/cgroup/cpu\\040x rw - cgroup cgroup rw,cpu,cpuacct\n";
  // The result is the least of the affinity, the cpuset's size and every quota up the tree. In the
  // first case the own level says max, the cpuset has 8 cores and the parent allows 200000 /
  // 100000, so 2 wins over 15. In the hybrid case 350000 / 100000 rounds down to 3. In the
  // container case the mount's root equals the process's cgroup, so the limit lies directly at the
  // mount point, whose \040 has to be decoded to a blank.
  const std::vector<Case> cases = {
      {"v2, the parent's quota",
       {{"proc/self/mountinfo", v2mount},
        {"proc/self/cgroup", "0::/user.slice/app.scope\n"},
        {"sys/fs/cgroup/user.slice/cpu.max", "200000 100000\n"},
        {"sys/fs/cgroup/user.slice/app.scope/cpu.max", "max 100000\n"},
        {"sys/fs/cgroup/user.slice/app.scope/cpuset.cpus.effective", "0-7\n"}},
       15, 2},
      {"v2, a cpuset and no quota",
       {{"proc/self/mountinfo", v2mount},
        {"proc/self/cgroup", "0::/app\n"},
        {"sys/fs/cgroup/app/cpu.max", "max 100000\n"},
        {"sys/fs/cgroup/app/cpuset.cpus.effective", "0-2\n"}},
       15, 3},
      {"v2, the affinity is less",
       {{"proc/self/mountinfo", v2mount},
        {"proc/self/cgroup", "0::/app\n"},
        {"sys/fs/cgroup/app/cpu.max", "400000 100000\n"}},
       1, 1},
      {"v1 and the empty v2 of a hybrid host",
       {{"proc/self/mountinfo", v1mounts},
        {"proc/self/cgroup", "4:cpuset:/\n3:cpu,cpuacct:/job\n0::/\n"},
        {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "-1\n"},
        {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"},
        {"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_quota_us", "350000\n"},
        {"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"},
        {"sys/fs/cgroup/cpuset/cpuset.cpus", "0-14\n"}},
       15, 3},
      {"v1 cpuset below the quota",
       {{"proc/self/mountinfo", v1mounts},
        {"proc/self/cgroup", "4:cpuset:/pin\n3:cpu,cpuacct:/\n"},
        {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "-1\n"},
        {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"},
        {"sys/fs/cgroup/cpuset/pin/cpuset.effective_cpus", "3\n"}},
       15, 1},
      {"a container's mount of its own cgroup, a blank in its path",
       {{"proc/self/mountinfo", containerMounts},
        {"proc/self/cgroup", "3:cpu,cpuacct:/docker/abc\n"},
        {"sys/fs/cgroup/cpu x/cpu.cfs_quota_us", "300000\n"},
        {"sys/fs/cgroup/cpu x/cpu.cfs_period_us", "100000\n"}},
       15, 3},
      {"a cgroup outside the mount: the limit at the mount point",
       {{"proc/self/mountinfo", v2mount},
        {"proc/self/cgroup", "0::/../../elsewhere\n"},
        {"sys/fs/cgroup/cpu.max", "100000 100000\n"}},
       15, 1},
      {"unreadable or odd limits are no limits",
       {{"proc/self/mountinfo", v2mount + "garbage line\n- cgroup2\n"},
        {"proc/self/cgroup", "0::/app\nnonsense\n"},
        {"sys/fs/cgroup/app/cpu.max", "lots\n"},
        {"sys/fs/cgroup/app/cpuset.cpus.effective", "all\n"}},
       6, 6},
      {"no /proc at all", {}, 5, 5},
  };
  for (const Case& c : cases) {
    const std::string root = (dir / "root").string();
    std::filesystem::remove_all(root);
    // The case without files still needs an existing, empty root.
    std::filesystem::create_directories(root);
    for (const auto& [path, text] : c.files) Put("root/" + path, text);
    EXPECT_EQ(qv::CoresUsableUnder(root, c.affinity), c.usable) << c.what;
  }
}

// The machine asks its backend; the host's answer lies within the
// process's affinity.
TEST_F(PlatformCores, MachineReportsFreeCores) {
  b.coresFree = 3;
  EXPECT_EQ(pc.CoresFree(), 3u);
  // From here the answer comes from the host and changes with its load, so only bounds can be
  // checked.
  b.coresFree = 0;
  cpu_set_t set;
  CPU_ZERO(&set);
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  const unsigned host = pc.CoresFree();
  EXPECT_GE(host, 1u);
  // Quotas and other tasks can lower the number, but nothing may raise it above the cores of the
  // affinity mask.
  EXPECT_LE(host, unsigned(CPU_COUNT(&set)));
}

}  // namespace
}  // namespace qv_platform_test
