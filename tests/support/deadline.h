// Waits that poll against a deadline instead of sleeping a fixed time, so
// that a loaded machine makes a test slower, never flaky; and a piece of a
// test run in a child process with a deadline, for what may hang or spin
// (opening a FIFO, reading a device): a hang fails the test instead of
// blocking the suite.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace qvtest {

// Polls until done() holds (true) or the deadline passes (false), looking
// again every `every`.
inline bool Eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds deadline = std::chrono::seconds(20),
                       std::chrono::milliseconds every = std::chrono::milliseconds(2)) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(every);
  }
}

// "" when body ran to its end in time and returned true; else what went
// wrong. The child reports by its exit status; what it finds wrong it says
// on standard error.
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
  int status = 0;
  bool lost = false;
  const bool ended = Eventually(
      [&] {
        const pid_t done = waitpid(child, &status, WNOHANG);
        lost = done < 0;
        return done == child || lost;
      },
      deadline, std::chrono::milliseconds(5));
  if (lost) return "lost the child";
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return "still running at the deadline (hangs or spins)";
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
  return "ended, but what it found was wrong (see its standard error)";
}

}  // namespace qvtest
