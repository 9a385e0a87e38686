// The built program as a process of its own, for what only a real process
// shows: signals from outside, a file size limit, another user. Its keys
// come through a pipe on standard input (with no terminal on standard
// output it shows nothing and reads its keys from there); standard error
// goes to a file. Waits poll against a deadline.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace proctest {

namespace fs = std::filesystem;

// The user tests plant other users' files as, and run the program as.
constexpr uid_t OtherUser = 65534;

inline bool CanChangeUser() { return ::geteuid() == 0; }

// Polls until done() holds or the deadline passes.
inline bool Eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

inline std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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
  std::string program = QV_PROGRAM;
  std::vector<std::string> args;
  std::vector<std::string> env;  // "NAME=value", put over the environment
  std::string cwd;
  bool asOtherUser = false;
  rlim_t fileSizeLimit = RLIM_INFINITY;  // bytes
};

class Process {
 public:
  explicit Process(const fs::path& errorFile) : errorFile_(errorFile) {}
  ~Process() {
    if (input_ >= 0) ::close(input_);
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status_, 0);
    }
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool Start(const ProcessRun& run) {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fds[0], 0);
      ::close(fds[0]);
      ::close(fds[1]);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      const int err = ::open(errorFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      ::dup2(err, 2);
      struct rlimit none {0, 0};
      ::setrlimit(RLIMIT_CORE, &none);  // SIGQUIT leaves no core behind
      if (run.fileSizeLimit != RLIM_INFINITY) {
        struct rlimit size {run.fileSizeLimit, run.fileSizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &size);
      }
      // What the test process itself may ignore is the program's to set.
      for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) ::signal(sig, SIG_DFL);
      for (const std::string& e : run.env) ::putenv(const_cast<char*>(e.c_str()));
      if (!run.cwd.empty() && ::chdir(run.cwd.c_str()) != 0) ::_exit(126);
      if (run.asOtherUser &&
          (::setgroups(0, nullptr) != 0 || ::setgid(OtherUser) != 0 || ::setuid(OtherUser) != 0))
        ::_exit(125);
      std::vector<char*> argv{const_cast<char*>(run.program.c_str())};
      for (const std::string& a : run.args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(run.program.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(fds[0]);
    input_ = fds[1];
    return pid_ > 0;
  }

  void Keys(const std::string& bytes) {
    if (input_ >= 0) {
      ssize_t n = ::write(input_, bytes.data(), bytes.size());
      (void)n;
    }
  }
  // The end of the keys: the program ends once it has read them.
  void CloseInput() {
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
  std::string ErrorOutput() const { return ReadAll(errorFile_); }
  pid_t pid() const { return pid_; }

 private:
  fs::path errorFile_;
  pid_t pid_ = -1;
  int input_ = -1;
  int status_ = 0;
  bool ended_ = false;
};

// Keys as the terminal sends them.
constexpr const char* KeyF2 = "\x1bOQ";
constexpr const char* KeyF5 = "\x1b[15~";
// Two Esc keys: the first goes as soon as the second starts, the second
// when the input ends.
constexpr const char* KeyEscEsc = "\x1b\x1b";

}  // namespace proctest
