// Runs a piece of a test in a child process with a deadline, for what may
// hang or spin (opening a FIFO, reading a device): a hang fails the test
// instead of blocking the suite. The child reports by its exit status;
// what it finds wrong it says on standard error.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace qvtest {

// "" when body ran to its end in time and returned true; else what went
// wrong.
inline std::string WithinDeadline(const std::function<bool()>& body,
                                  std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
  const pid_t child = fork();
  if (child < 0) return "cannot fork";
  if (child == 0) {
    bool ok = false;
    try {
      ok = body();
    } catch (...) {
      ok = false;
    }
    _exit(ok ? 0 : 1);
  }
  const auto end = std::chrono::steady_clock::now() + deadline;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0) return "lost the child";
    if (std::chrono::steady_clock::now() >= end) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return "still running at the deadline (hangs or spins)";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
  return "ended, but what it found was wrong (see its standard error)";
}

}  // namespace qvtest
