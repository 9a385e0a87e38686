// The built program as a process of its own, for what only a real process
// shows: signals from outside, a file size limit, another user. As a viewer
// it runs on a pseudo-terminal of its own (its keys are written to it, what
// it shows is read off and kept); in convert mode on no terminal at all.
// Standard error goes to a file. Waits poll against a deadline.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "built_program.h"
#include "deadline.h"
#include "temp_dir.h"

namespace qvtest {

// The user tests plant other users' files as, and run the program as.
constexpr uid_t OtherUser = 65534;

inline bool CanChangeUser() { return ::geteuid() == 0; }

// Two files' bytes compared without printing them (a diff of megabytes
// would take gigabytes): the sizes and the first difference.
inline ::testing::AssertionResult SameBytes(const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  return ::testing::AssertionFailure() << got.size() << " bytes where " << want.size()
                                       << " were expected, first difference at " << at;
}

// Runs fn in a child process as OtherUser (and its group); true when the
// child ended with exit code 0.
inline bool AsOtherUser(const std::function<bool()>& fn) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(OtherUser) != 0 || ::setuid(OtherUser) != 0)
      ::_exit(2);
    ::_exit(fn() ? 0 : 1);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct ProcessRun {
  std::string program = BuiltProgram();
  std::vector<std::string> args;
  std::vector<std::string> env;  // "NAME=value", put over the environment
  std::string cwd;
  bool asOtherUser = false;
  rlim_t fileSizeLimit = RLIM_INFINITY;  // bytes
  bool terminal = true;  // on a pseudo-terminal of 80 x 25; else keys from a pipe
};

class Process {
 public:
  explicit Process(const std::filesystem::path& errorFile) : errorFile_(errorFile) {}
  ~Process() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status_, 0);
    }
    stopReading_ = true;
    if (reader_.joinable()) reader_.join();
    if (input_ >= 0) ::close(input_);
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool Start(const ProcessRun& run) {
    // Everything the child needs is made here: between the fork and the
    // exec it calls nothing that could wait on a lock another thread of
    // the test held at the fork.
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      bool replaced = run.terminal && name == "TERM";
      for (const std::string& mine : run.env) replaced = replaced || mine.rfind(name + "=", 0) == 0;
      if (!replaced) env.push_back(entry);
    }
    for (const std::string& mine : run.env) env.push_back(mine);
    if (run.terminal) env.push_back("TERM=xterm");
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args{run.program};
    args.insert(args.end(), run.args.begin(), run.args.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string errorFile = errorFile_.string();

    int fds[2] = {-1, -1};
    char slave[128] = {};
    if (run.terminal) {
      fds[1] = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (fds[1] < 0 || ::grantpt(fds[1]) != 0 || ::unlockpt(fds[1]) != 0 ||
          ::ptsname_r(fds[1], slave, sizeof slave) != 0)
        return false;
      struct winsize size {};
      size.ws_row = 25;
      size.ws_col = 80;
      ::ioctl(fds[1], TIOCSWINSZ, &size);
    } else if (::pipe2(fds, O_CLOEXEC) != 0) {
      return false;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      if (run.terminal) {
        // A session of its own with the terminal as its controlling one.
        ::setsid();
        const int tty = ::open(slave, O_RDWR);
        if (tty < 0) ::_exit(124);
        ::dup2(tty, 0);
        ::dup2(tty, 1);
      } else {
        ::dup2(fds[0], 0);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
      }
      const int err = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      ::dup2(err, 2);
      struct rlimit none {0, 0};
      ::setrlimit(RLIMIT_CORE, &none);  // SIGQUIT leaves no core behind
      if (run.fileSizeLimit != RLIM_INFINITY) {
        struct rlimit size {run.fileSizeLimit, run.fileSizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &size);
      }
      // What the test process itself may ignore is the program's to set.
      for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) ::signal(sig, SIG_DFL);
      if (!run.cwd.empty() && ::chdir(run.cwd.c_str()) != 0) ::_exit(126);
      if (run.asOtherUser &&
          (::setgroups(0, nullptr) != 0 || ::setgid(OtherUser) != 0 || ::setuid(OtherUser) != 0))
        ::_exit(125);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    if (fds[0] >= 0) ::close(fds[0]);
    input_ = fds[1];
    // What the program shows is read off as it comes, so that it never
    // waits for room to write.
    if (run.terminal) reader_ = std::thread([this, fd = fds[1]] {
      char buf[4096];
      // Until the terminal has no other side any more, or the process is
      // gone and nothing is left to read (a program killed before it
      // opened its terminal never gives the other side's end).
      for (;;) {
        struct pollfd in {fd, POLLIN, 0};
        const int ready = ::poll(&in, 1, 50);
        if (ready == 0) {
          if (stopReading_) break;
          continue;
        }
        const ssize_t n = ready < 0 ? -1 : ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        std::lock_guard<std::mutex> lock(shownLock_);
        if (shown_.size() < (1u << 20)) shown_.append(buf, size_t(n));
      }
    });
    return pid_ > 0;
  }
  // What the program wrote to its terminal so far.
  std::string Shown() {
    std::lock_guard<std::mutex> lock(shownLock_);
    return shown_;
  }

  void Keys(const std::string& bytes) {
    if (input_ >= 0) {
      ssize_t n = ::write(input_, bytes.data(), bytes.size());
      (void)n;
    }
  }
  // The end of the keys (convert mode: no keys at all).
  void CloseInput() {
    if (reader_.joinable()) return;  // a terminal stays until the end
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }
  void Signal(int sig) const { ::kill(pid_, sig); }

  bool Ended() {
    if (!ended_ && ::waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
    return ended_;
  }
  bool WaitForEnd(std::chrono::milliseconds deadline = std::chrono::seconds(60)) {
    return Eventually([&] { return Ended(); }, deadline);
  }
  // The exit code, or -1 when a signal ended it.
  int ExitCode() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }
  // The signal that ended it, or 0.
  int EndingSignal() const { return WIFSIGNALED(status_) ? WTERMSIG(status_) : 0; }
  std::string ErrorOutput() const { return ReadFile(errorFile_.string()); }
  pid_t pid() const { return pid_; }

 private:
  std::filesystem::path errorFile_;
  pid_t pid_ = -1;
  int input_ = -1;  // the pipe's writing end, or the terminal's master
  std::thread reader_;
  std::atomic<bool> stopReading_{false};
  std::mutex shownLock_;
  std::string shown_;
  int status_ = 0;
  bool ended_ = false;
};

// Keys as the terminal sends them.
constexpr const char* KeyF2 = "\x1bOQ";
constexpr const char* KeyF5 = "\x1b[15~";
// Two Esc keys: the first goes as soon as the second starts, the second
// once no more bytes follow it.
constexpr const char* KeyEscEsc = "\x1b\x1b";

}  // namespace qvtest
