// The cores of the process and of the machine, from the kernel's files.
#include "platform/host_cores.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <vector>

namespace qv {

namespace {

// The kernel's files are small; mountinfo of a host with many containers
// is the largest, and a limit keeps a strange one from costing much.
constexpr size_t MostFileBytes = 4u << 20;

bool ReadHostFile(const std::string& path, std::string& text) {
  text.clear();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[4096];
  bool ok = true;
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    text.append(buf, size_t(n));
    if (text.size() > MostFileBytes) {
      ok = false;
      break;
    }
  }
  close(fd);
  return ok;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// A whole decimal number, sign allowed; false for anything else.
bool ParseNumber(std::string_view s, int64_t& value) {
  s = Trimmed(s);
  if (s.empty()) return false;
  const char* end = s.data() + s.size();
  const auto [at, ec] = std::from_chars(s.data(), end, value);
  return ec == std::errc() && at == end;
}

std::vector<std::string_view> Split(std::string_view s, char by) {
  std::vector<std::string_view> parts;
  for (;;) {
    const size_t at = s.find(by);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

// mountinfo writes a blank, a tab, a line end and a backslash in a path as
// \040, \011, \012 and \134.
std::string Unescaped(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size()) {
      const char a = s[i + 1], b = s[i + 2], c = s[i + 3];
      if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
        out += char((a - '0') * 64 + (b - '0') * 8 + (c - '0'));
        i += 3;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

struct CgroupMount {
  std::string root;   // the cgroup the mount shows at its mount point
  std::string point;  // where it is mounted
  bool unified = false;
  std::vector<std::string> controllers;  // of a v1 mount
};

std::vector<CgroupMount> CgroupMounts(const std::string& root) {
  std::vector<CgroupMount> mounts;
  std::string text;
  if (!ReadHostFile(root + "/proc/self/mountinfo", text)) return mounts;
  for (std::string_view line : Split(text, '\n')) {
    std::vector<std::string_view> fields = Split(line, ' ');
    // id parent dev root point options [optional...] - type source superoptions
    const auto dash = std::find(fields.begin(), fields.end(), std::string_view("-"));
    if (fields.size() < 6 || dash == fields.end() || fields.end() - dash < 4) continue;
    const std::string_view type = dash[1];
    if (type != "cgroup" && type != "cgroup2") continue;
    CgroupMount m;
    m.root = Unescaped(fields[3]);
    m.point = Unescaped(fields[4]);
    m.unified = type == "cgroup2";
    if (!m.unified)
      for (std::string_view option : Split(dash[3], ',')) m.controllers.emplace_back(option);
    mounts.push_back(std::move(m));
  }
  return mounts;
}

bool Holds(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The directory of the process's cgroup under a mount, else its mount
// point (a cgroup outside what the mount shows: its limits are above).
std::string CgroupDirectory(const std::string& root, const CgroupMount& m, std::string_view path) {
  const std::string point = root + m.point;
  if (path.empty() || path.front() != '/' || path.find("/..") != std::string_view::npos)
    return point;
  std::string_view below = path;
  if (m.root != "/") {
    if (path.substr(0, m.root.size()) != m.root ||
        (path.size() > m.root.size() && path[m.root.size()] != '/'))
      return point;
    below.remove_prefix(m.root.size());
  }
  while (!below.empty() && below.back() == '/') below.remove_suffix(1);
  const std::string dir = point + std::string(below);
  return access(dir.c_str(), F_OK) == 0 ? dir : point;
}

// The least of the limits written in dir and in every directory above it
// up to the mount point; limit as it was when none is written.
void CutByLimits(const std::string& dir, const std::string& point, bool unified, bool cpu,
                 bool cpuset, unsigned& limit) {
  std::string at = dir;
  for (int depth = 0; depth < 256; ++depth) {
    std::string a, b;
    if (cpu) {
      unsigned cores = 0;
      if (unified) {
        if (ReadHostFile(at + "/cpu.max", a)) {
          const std::vector<std::string_view> parts = Split(Trimmed(a), ' ');
          if (parts.size() == 2) cores = CoresOfQuota(parts[0], parts[1]);
        }
      } else if (ReadHostFile(at + "/cpu.cfs_quota_us", a) &&
                 ReadHostFile(at + "/cpu.cfs_period_us", b)) {
        cores = CoresOfQuota(a, b);
      }
      if (cores > 0) limit = std::min(limit, cores);
    }
    if (cpuset) {
      const bool read = unified ? ReadHostFile(at + "/cpuset.cpus.effective", a)
                                : ReadHostFile(at + "/cpuset.effective_cpus", a) ||
                                      ReadHostFile(at + "/cpuset.cpus", a);
      const int cpus = read ? CountCpuList(a) : -1;
      if (cpus > 0) limit = std::min(limit, unsigned(cpus));
    }
    if (at.size() <= point.size()) return;
    const size_t slash = at.rfind('/');
    if (slash == std::string::npos || slash < point.size()) return;
    at.resize(std::max(slash, point.size()));
  }
}

unsigned AffinityCount() {
  for (int cpus = 1024; cpus <= (1 << 16); cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(size_t(cpus));
    if (set == nullptr) break;
    const size_t size = CPU_ALLOC_SIZE(size_t(cpus));
    CPU_ZERO_S(size, set);
    if (sched_getaffinity(0, size, set) == 0) {
      const int count = CPU_COUNT_S(size, set);
      CPU_FREE(set);
      return unsigned(std::max(count, 1));
    }
    CPU_FREE(set);
    if (errno != EINVAL) break;
  }
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return unsigned(std::max(online, 1L));
}

}  // namespace

int CountCpuList(std::string_view list) {
  list = Trimmed(list);
  if (list.empty()) return 0;
  int64_t count = 0;
  for (std::string_view item : Split(list, ',')) {
    const size_t dash = item.find('-');
    int64_t from = 0, to = 0;
    if (!ParseNumber(item.substr(0, dash), from) || from < 0) return -1;
    to = from;
    if (dash != std::string_view::npos && (!ParseNumber(item.substr(dash + 1), to) || to < from))
      return -1;
    count += to - from + 1;
    if (count > INT32_MAX) return -1;
  }
  return int(count);
}

unsigned CoresOfQuota(std::string_view quota, std::string_view period) {
  int64_t q = 0, p = 0;
  // "max" (v2) and -1 (v1) are no quota.
  if (!ParseNumber(quota, q) || !ParseNumber(period, p) || q <= 0 || p <= 0) return 0;
  // A share of a core is still the one core; cores beyond whole ones would
  // be taken from the quota's next period.
  return unsigned(std::clamp<int64_t>(q / p, 1, INT32_MAX));
}

unsigned CoresUsableUnder(const std::string& root, unsigned affinity) {
  unsigned limit = std::max(affinity, 1u);
  std::string text;
  if (!ReadHostFile(root + "/proc/self/cgroup", text)) return limit;
  const std::vector<CgroupMount> mounts = CgroupMounts(root);
  for (std::string_view line : Split(text, '\n')) {
    // hierarchy-id:controllers:path
    const size_t first = line.find(':');
    const size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view id = line.substr(0, first);
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const std::string_view path = line.substr(second + 1);
    if (id == "0" && controllers.empty()) {
      for (const CgroupMount& m : mounts)
        if (m.unified)
          CutByLimits(CgroupDirectory(root, m, path), root + m.point, true, true, true, limit);
      continue;
    }
    std::vector<std::string> names;
    for (std::string_view name : Split(controllers, ',')) names.emplace_back(name);
    for (std::string_view controller : {std::string_view("cpu"), std::string_view("cpuset")}) {
      if (!Holds(names, controller)) continue;
      for (const CgroupMount& m : mounts) {
        if (m.unified || !Holds(m.controllers, controller)) continue;
        const bool cpu = controller == "cpu";
        CutByLimits(CgroupDirectory(root, m, path), root + m.point, false, cpu, !cpu, limit);
        break;
      }
    }
  }
  return std::max(limit, 1u);
}

bool RunnableTasksUnder(const std::string& root, unsigned& runnable) {
  std::string text;
  if (!ReadHostFile(root + "/proc/loadavg", text)) return false;
  // "0.52 0.58 0.59 3/412 12345": runnable/all tasks is the fourth field.
  const std::vector<std::string_view> fields = Split(Trimmed(text), ' ');
  if (fields.size() < 4) return false;
  const std::string_view tasks = fields[3];
  int64_t n = 0;
  if (!ParseNumber(tasks.substr(0, tasks.find('/')), n) || n < 0) return false;
  runnable = unsigned(std::min<int64_t>(n, INT32_MAX));
  return true;
}

unsigned CoresFreeOf(unsigned usable, unsigned online, unsigned runnable) {
  // The tasks runnable now, not the load average: that lags a minute behind
  // a load that has ended, and counts tasks waiting for the disk. With it a
  // machine whose load had just fallen from 22 to 13 kept the helpers off
  // while it had cores for six (html100 convert 280 ms alone, 96 with six).
  const unsigned others = runnable > 0 ? runnable - 1 : 0;
  // The scheduler moves the others off the process's cores while the
  // machine has cores enough for them elsewhere.
  const unsigned left = online > others ? online - others : 0;
  return std::max(std::min(usable, left), 1u);
}

unsigned HostCoresFree() {
  const unsigned usable = CoresUsableUnder("", AffinityCount());
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  unsigned runnable = 1;
  if (!RunnableTasksUnder("", runnable)) return usable;
  return CoresFreeOf(usable, unsigned(std::max(online, 1L)), runnable);
}

}  // namespace qv
