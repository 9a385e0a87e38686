// A headless terminal for real-terminal tests: one tmux server on its own
// socket per session (so tests can run side by side), keys sent with
// send-keys, the screen read with capture-pane, and waits that poll against
// a deadline instead of sleeping a fixed time.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "deadline.h"

namespace qvtest {

inline std::string Quote(const std::string& s) {
  std::string r = "'";
  for (char c : s) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return r + "'";
}

// Runs a shell command; its standard output (and exit status).
inline std::string Shell(const std::string& cmd, int* status = nullptr) {
  std::string out;
  FILE* f = popen(cmd.c_str(), "r");
  if (!f) {
    if (status) *status = -1;
    return out;
  }
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  int st = pclose(f);
  if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

inline bool HaveTmux() {
  int st = 0;
  Shell("command -v tmux >/dev/null 2>&1", &st);
  return st == 0;
}

class TmuxSession {
 public:
  // Starts `command` (through the shell) in a detached cols x rows pane.
  // env: assignments put in front of the command, e.g. "TERM=xterm-256color".
  explicit TmuxSession(const std::string& command, int cols = 80, int rows = 25,
                       const std::string& env = "") {
    static std::atomic<int> counter{0};
    socket_ = "qvterm_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    std::string run = env.empty() ? command : "env " + env + " " + command;
    int st = 0;
    Tmux("-f /dev/null new-session -d -x " + std::to_string(cols) + " -y " + std::to_string(rows) +
             " -s main " + Quote(run),
         &st);
    started_ = st == 0;
    if (started_) Tmux("set-option -g remain-on-exit on");
  }
  ~TmuxSession() { Tmux("kill-server"); }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  bool Started() const { return started_; }

  // tmux with this session's socket; its output.
  std::string Tmux(const std::string& args, int* status = nullptr) const {
    return Shell("tmux -L " + socket_ + " " + args + " 2>/dev/null", status);
  }

  // Key names as tmux knows them: "Escape", "Enter", "F7", "S-F7", "C-q", "Up".
  void SendKeys(const std::vector<std::string>& keys) const {
    std::string args;
    for (const auto& k : keys) args += " " + Quote(k);
    Tmux("send-keys -t main" + args);
  }
  // Text sent as it stands (UTF-8 included).
  void SendText(const std::string& text) const { Tmux("send-keys -t main -l " + Quote(text)); }

  // The screen as text rows; with escapes, the colours as SGR sequences.
  std::string Capture(bool escapes = false) const {
    return Tmux(std::string("capture-pane -p -N -t main") + (escapes ? " -e" : ""));
  }
  std::vector<std::string> Rows(bool escapes = false) const {
    std::vector<std::string> rows;
    std::string s = Capture(escapes), cur;
    for (char c : s) {
      if (c == '\n') {
        rows.push_back(cur);
        cur.clear();
      } else {
        cur += c;
      }
    }
    if (!cur.empty()) rows.push_back(cur);
    return rows;
  }
  // A tmux format of the pane, e.g. "#{pane_dead}", "#{cursor_flag}",
  // "#{cursor_x}", "#{pane_tty}".
  std::string Format(const std::string& format) const {
    std::string s = Tmux("display-message -p -t main " + Quote(format));
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
  }
  bool Dead() const { return Format("#{pane_dead}") == "1"; }

  // Polls until the screen satisfies test or the deadline passes.
  bool WaitFor(const std::function<bool(const std::string&)>& test, int timeoutMs = 10000,
               bool escapes = false) const {
    return Poll([&] { return test(Capture(escapes)); }, timeoutMs);
  }
  bool WaitForText(const std::string& text, int timeoutMs = 10000) const {
    return WaitFor([&](const std::string& s) { return s.find(text) != std::string::npos; },
                   timeoutMs);
  }
  // Polls any condition against a deadline, as often as a look at the pane
  // (two processes) is worth.
  static bool Poll(const std::function<bool()>& test, int timeoutMs = 10000) {
    return Eventually(test, std::chrono::milliseconds(timeoutMs), std::chrono::milliseconds(20));
  }

 private:
  std::string socket_;
  bool started_ = false;
};

}  // namespace qvtest
