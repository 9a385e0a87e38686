// The cores this process may run on and how many of them are free at this
// moment, as the host tells it: the CPU affinity, the cgroup's CPU quota
// (cgroup v2 cpu.max, v1 cpu.cfs_quota_us over cpu.cfs_period_us) and
// cpuset, and the tasks runnable on the machine now (/proc/loadavg). Work
// spread over more threads than there are cores for them is slower than the
// same work on one.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// Number of CPUs in a cpuset list such as "0-3,8,10-11"; -1 when it is not
// one.
int CountCpuList(std::string_view list);

// The whole cores a quota of this many microseconds per period grants (at
// least 1); 0 when the text says there is no quota. cgroup v2 writes both
// in cpu.max ("max 100000", "150000 100000"); v1 keeps them in two files.
unsigned CoresOfQuota(std::string_view quota, std::string_view period);

// The cores the affinity leaves, cut by every cgroup limit of the process
// (the cpu and cpuset controllers of v1, cpu.max and cpuset.cpus.effective
// of v2, each up the tree to the root of its mount). The host's files are
// read under root: "" on the host, a directory that stands for / in tests.
// At least 1.
unsigned CoresUsableUnder(const std::string& root, unsigned affinity);

// Tasks runnable on the machine now, the caller included (the fourth field
// of root/proc/loadavg); false when it cannot be read.
bool RunnableTasksUnder(const std::string& root, unsigned& runnable);

// The cores free for this process: usable ones that the other runnable
// tasks of a machine of online CPUs leave, at least 1 (its own).
unsigned CoresFreeOf(unsigned usable, unsigned online, unsigned runnable);

// CoresFreeOf for this process on this host, asked now.
unsigned HostCoresFree();

}  // namespace qv
