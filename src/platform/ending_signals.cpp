// The ending signals: a flag for the polite ones, and for the rest the few
// async-signal-safe steps that leave nothing half-written behind.
#include "platform/ending_signals.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

namespace qv {

namespace {

// The table has a fixed size and static storage, so the handler can walk it without allocating or
// locking. With 16 slots taken, a further GuardFile returns -1 and that file stays unguarded.
constexpr int GuardSlots = 16;

struct GuardSlot {
  // 0 free, 1 being filled in, 2 armed: the handler looks at armed slots only.
  std::atomic<int> state{0};
  // Both zero means the identity is unknown, and removal then goes by the path alone.
  uint64_t device = 0, inode = 0;
  char path[PATH_MAX] = {};
};

struct EndingRecord {
  std::atomic<int> requested{0};
  std::atomic<int> wakeFd{-1};
  std::atomic<SignalRelease> release{nullptr};
  GuardSlot guards[GuardSlots];
};

EndingRecord gEnding;

void RemoveGuardedFiles() {
  for (GuardSlot& g : gEnding.guards) {
    if (g.state.load(std::memory_order_acquire) != 2) continue;
    if (g.device != 0 || g.inode != 0) {
      struct stat st;
      if (lstat(g.path, &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_dev) != g.device ||
          uint64_t(st.st_ino) != g.inode)
        continue;
    }
    unlink(g.path);
  }
}

void ReleaseTerminal() {
  if (SignalRelease release = gEnding.release.load()) release();
}

void EndAtOnce(int sig) {
  RemoveGuardedFiles();
  ReleaseTerminal();
  // The default action must be back before the raise, or the signal would enter this handler
  // again.
  signal(sig, SIG_DFL);
  // Blocked while this handler runs: it takes the process on the return.
  raise(sig);
}

void OnEndingSignal(int sig) {
  const int saved = errno;
  int none = 0;
  // The exchange succeeds only from 0: a SIGTERM stores 15 and returns, and a SIGHUP after it
  // finds 15 and falls through to EndAtOnce.
  if ((sig == SIGTERM || sig == SIGHUP) &&
      gEnding.requested.compare_exchange_strong(none, sig)) {
    const int fd = gEnding.wakeFd.load();
    if (fd >= 0) {
      const char b = 1;
      ssize_t n = write(fd, &b, 1);
      (void)n;
    }
    errno = saved;
    return;
  }
  EndAtOnce(sig);
  errno = saved;
}

}  // namespace

void InstallEndingSignals() {
  // Without SA_RESTART in the flags, a blocked terminal read interrupted by a handler fails with
  // EINTR instead of resuming.
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    // A signal ignored by whoever started the program (nohup, a background
    // job of a shell) stays ignored.
    if (old.sa_handler == SIG_IGN) continue;
    sa.sa_handler = OnEndingSignal;
    sigaction(sig, &sa, nullptr);
  }
  sa.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &sa, nullptr);
  sigaction(SIGPIPE, &sa, nullptr);
}

int EndRequested() { return gEnding.requested.load(std::memory_order_relaxed); }

void RequestEnd(int sig) {
  int none = 0;
  // A repeated call keeps the first signal but still writes the wake byte.
  gEnding.requested.compare_exchange_strong(none, sig);
  const int fd = gEnding.wakeFd.load();
  if (fd >= 0) {
    const char b = 1;
    ssize_t n = write(fd, &b, 1);
    (void)n;
  }
}

void ForgetEndRequest() { gEnding.requested.store(0); }

void EndBySignalAsked() {
  const int sig = gEnding.requested.load();
  if (sig == 0) return;
  RemoveGuardedFiles();
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  // A blocked signal would stay pending after the raise. If the process survives it even so, _exit
  // reports the shell's usual code, 143 for SIGTERM.
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);
}

int GuardFile(const std::string& hostPath, uint64_t device, uint64_t inode) {
  if (hostPath.empty() || hostPath.size() >= PATH_MAX) return -1;
  for (int i = 0; i < GuardSlots; ++i) {
    GuardSlot& g = gEnding.guards[i];
    int free = 0;
    // Moving 0 to 1 claims the slot, so two threads cannot fill the same one.
    if (!g.state.compare_exchange_strong(free, 1)) continue;
    std::memcpy(g.path, hostPath.c_str(), hostPath.size() + 1);
    g.device = device;
    g.inode = inode;
    // Pairs with the acquire load in RemoveGuardedFiles: whoever sees 2 also sees the whole path
    // and identity.
    g.state.store(2, std::memory_order_release);
    return i;
  }
  return -1;
}

void UnguardFile(int slot) {
  // Lets a caller pass on GuardFile's -1 unchecked.
  if (slot < 0 || slot >= GuardSlots) return;
  gEnding.guards[slot].state.store(0, std::memory_order_release);
}

void SetSignalRelease(SignalRelease release) { gEnding.release.store(release); }

void SetSignalWakeFd(int fd) { gEnding.wakeFd.store(fd); }

}  // namespace qv
