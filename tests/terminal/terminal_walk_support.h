// Helpers of the real-terminal walk: a terminal emulator that runs the built
// program headless (tmux through tests/support/tmux_session.h, or GNU
// screen as a second emulator), the screen it shows read back cell by cell
// (glyph, colours, bold/underline/reverse), and polling against a deadline.
// Everything a test needs lives in one WalkTerminal object and the test's
// temporary directory; nothing is shared between tests, so they run in
// parallel (each tmux server has its own socket, each screen session its
// own name and socket directory).
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <memory>
#include <vector>

#include "built_program.h"
#include "temp_dir.h"
#include "tmux_session.h"

namespace qvwalk {

namespace fs = std::filesystem;

// ---- shell plumbing -------------------------------------------------------

inline std::string ShellQuote(const std::string& s) { return qvtest::Quote(s); }

// Runs a command through /bin/sh; its standard output, and the exit status.
inline std::string RunCommand(const std::string& cmd, int* status = nullptr) {
  return qvtest::Shell(cmd + " 2>/dev/null", status);
}

inline bool ProgramOnPath(const std::string& name) {
  int st = 0;
  RunCommand("command -v " + name + " >/dev/null", &st);
  return st == 0;
}

// ---- the screen as the emulator holds it -----------------------------------

struct WalkCell {
  std::string glyph = " ";  // UTF-8
  int fg = -1;              // -1 default, else 0..255 (ANSI order)
  int bg = -1;
  bool bold = false, underline = false, reverse = false, blink = false;
};

// ANSI colour numbers (red 1, blue 4) against PC ones (blue 1, red 4).
inline int PcColourOfAnsi(int ansi) {
  static const int map[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return (ansi & 8) | map[ansi & 7];
}

struct WalkScreen {
  int rows = 0, cols = 0;
  std::vector<std::vector<WalkCell>> cells;

  // The row's glyphs, trailing blanks removed.
  std::string Text(int row) const {
    if (row < 0 || row >= int(cells.size())) return "";
    std::string s;
    for (const auto& c : cells[row]) s += c.glyph;
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  std::string All() const {
    std::string s;
    for (int r = 0; r < int(cells.size()); ++r) s += Text(r) + "\n";
    return s;
  }
  // First row holding the text, or -1.
  int RowOf(const std::string& text) const {
    for (int r = 0; r < int(cells.size()); ++r)
      if (Text(r).find(text) != std::string::npos) return r;
    return -1;
  }
  bool Has(const std::string& text) const { return RowOf(text) >= 0; }
  // Column (in cells) where the text starts on the row, or -1.
  int ColumnOf(int row, const std::string& text) const {
    if (row < 0 || row >= int(cells.size())) return -1;
    const auto& line = cells[row];
    for (int c = 0; c < int(line.size()); ++c) {
      std::string s;
      for (int k = c; k < int(line.size()) && s.size() < text.size(); ++k)
        s += line[k].glyph;
      if (s.compare(0, text.size(), text) == 0) return c;
    }
    return -1;
  }
  const WalkCell& At(int row, int col) const {
    static const WalkCell blank;
    if (row < 0 || row >= int(cells.size()) || col < 0 ||
        col >= int(cells[row].size()))
      return blank;
    return cells[row][col];
  }
  // The PC attribute a colour cell stands for (foreground low nibble,
  // background high nibble). eightColours: a bold foreground is the bright
  // one, and backgrounds have no bright half.
  int PcAttr(int row, int col, bool eightColours) const {
    const WalkCell& c = At(row, col);
    int fg = c.fg, bg = c.bg;
    if (c.reverse) std::swap(fg, bg);
    int f = fg < 0 ? 7 : fg < 16 ? PcColourOfAnsi(fg) : fg;
    int b = bg < 0 ? 0 : bg < 16 ? PcColourOfAnsi(bg) : bg;
    if (eightColours) {
      if (c.bold && f < 8) f |= 8;
      b &= 7;
    }
    return (f & 15) | ((b & 15) << 4);
  }
};

// Parses what `tmux capture-pane -p -e -N` prints: text with SGR sequences,
// the attributes carried on from one cell (and line) to the next.
inline WalkScreen ParseSgrScreen(const std::string& data, int rows, int cols) {
  WalkScreen s;
  s.rows = rows;
  s.cols = cols;
  WalkCell cur;
  std::vector<WalkCell> line;
  auto endLine = [&] {
    while (int(line.size()) < cols) line.push_back(WalkCell{" ", -1, -1});
    line.resize(cols);
    s.cells.push_back(line);
    line.clear();
  };
  size_t i = 0;
  while (i < data.size()) {
    unsigned char ch = data[i];
    if (ch == '\n') {
      endLine();
      ++i;
      continue;
    }
    if (ch == 0x1B && i + 1 < data.size() && data[i + 1] == '[') {
      size_t j = i + 2;
      while (j < data.size() && !(data[j] >= 0x40 && data[j] <= 0x7E)) ++j;
      if (j < data.size() && data[j] == 'm') {
        std::vector<int> ps;
        std::string num;
        for (size_t k = i + 2; k < j; ++k) {
          if (data[k] == ';' || data[k] == ':') {
            ps.push_back(num.empty() ? 0 : std::stoi(num));
            num.clear();
          } else {
            num += data[k];
          }
        }
        ps.push_back(num.empty() ? 0 : std::stoi(num));
        for (size_t k = 0; k < ps.size(); ++k) {
          int p = ps[k];
          if (p == 0) cur = WalkCell{};
          else if (p == 1) cur.bold = true;
          else if (p == 4) cur.underline = true;
          else if (p == 5) cur.blink = true;
          else if (p == 7) cur.reverse = true;
          else if (p == 22) cur.bold = false;
          else if (p == 24) cur.underline = false;
          else if (p == 25) cur.blink = false;
          else if (p == 27) cur.reverse = false;
          else if (p >= 30 && p <= 37) cur.fg = p - 30;
          else if (p == 39) cur.fg = -1;
          else if (p >= 40 && p <= 47) cur.bg = p - 40;
          else if (p == 49) cur.bg = -1;
          else if (p >= 90 && p <= 97) cur.fg = p - 90 + 8;
          else if (p >= 100 && p <= 107) cur.bg = p - 100 + 8;
          else if ((p == 38 || p == 48) && k + 2 < ps.size() && ps[k + 1] == 5) {
            (p == 38 ? cur.fg : cur.bg) = ps[k + 2];
            k += 2;
          } else if ((p == 38 || p == 48) && k + 4 < ps.size() && ps[k + 1] == 2) {
            (p == 38 ? cur.fg : cur.bg) = 256;  // a true colour: no PC colour
            k += 4;
          }
        }
      }
      i = j + 1;
      continue;
    }
    size_t len = 1;
    if (ch >= 0xF0) len = 4;
    else if (ch >= 0xE0) len = 3;
    else if (ch >= 0xC0) len = 2;
    WalkCell c = cur;
    c.glyph = data.substr(i, len);
    line.push_back(c);
    i += len;
  }
  if (!line.empty()) endLine();
  while (int(s.cells.size()) < rows)
    s.cells.push_back(std::vector<WalkCell>(cols, WalkCell{}));
  if (int(s.cells.size()) > rows) s.cells.resize(rows);
  return s;
}

// ---- the emulators -----------------------------------------------------------

// How a walk is run: which emulator the program talks to, and its TERM.
// "tmux": the program runs in a tmux pane. "screen": the program runs in a
// GNU screen window, and the screen client is shown in a tmux pane, so the
// program meets screen's own terminal emulation and key handling while the
// test still reads characters and colours through capture-pane.
struct WalkSetting {
  std::string name;      // test name suffix
  std::string emulator;  // "tmux" or "screen"
  std::string term;      // TERM the program sees
  bool eightColours;     // the terminfo entry has 8 colours only
  bool coloursVisible;   // the capture shows the program's colours
};

inline void PrintTo(const WalkSetting& s, std::ostream* os) { *os << s.name; }

inline std::string PrintSettingName(const ::testing::TestParamInfo<WalkSetting>& i) {
  return i.param.name;
}

// Optional extras for one run of the program.
struct WalkRun {
  std::vector<std::string> args;             // program arguments
  std::vector<std::pair<std::string, std::string>> env;  // extra variables
  std::string program;                       // empty: the built program
  std::string before;                        // printed before the program starts
  int rows = 25, cols = 80;
};

// One emulator with one shell script in it that records the terminal's modes
// (stty -a) before and after the program, starts the program, keeps its exit
// status, and then waits without touching the screen.
class WalkTerminal {
 public:
  WalkTerminal(const WalkSetting& setting, const fs::path& dir)
      : setting_(setting), dir_(dir) {
    static int serial = 0;
    id_ = "qvw" + std::to_string(getpid()) + "_" + std::to_string(++serial);
  }
  ~WalkTerminal() { Stop(); }

  const WalkSetting& setting() const { return setting_; }
  int rows() const { return rows_; }
  int cols() const { return cols_; }

  void Start(const WalkRun& run) {
    rows_ = run.rows;
    cols_ = run.cols;
    std::string prog = run.program.empty() ? qvtest::BuiltProgram() : run.program;
    std::string script = "#!/bin/sh\n";
    script += "cd " + ShellQuote(dir_.string()) + "\n";
    script += "export TERM=" + ShellQuote(setting_.term) + "\n";
    script += "export TEMP=" + ShellQuote(dir_.string()) + "\n";
    script += "unset NO_COLOR TMPDIR\n";
    for (const auto& [k, v] : run.env) script += "export " + k + "=" + ShellQuote(v) + "\n";
    script += "echo $$ > walk.pid\n";
    script += "stty -a > stty.before\n";
    script += "printf '\\033[H\\033[2J'\n";
    if (!run.before.empty()) script += "printf '%s' " + ShellQuote(run.before) + "\n";
    script += ShellQuote(prog);
    for (const auto& a : run.args) script += " " + ShellQuote(a);
    script += "\necho $? > prog.rc.tmp\nstty -a > stty.after\nmv prog.rc.tmp prog.rc\n";
    script += "exec sleep 100000\n";
    fs::remove(dir_ / "prog.rc");
    fs::remove(dir_ / "walk.pid");
    qvtest::WriteFile(dir_ / "walk.sh", script);
    fs::permissions(dir_ / "walk.sh", fs::perms::owner_all, fs::perm_options::add);
    std::string sh = ShellQuote((dir_ / "walk.sh").string());
    std::string command = "exec " + sh;
    if (setting_.emulator == "screen") {
      fs::create_directories(ScreenDir());
      fs::permissions(ScreenDir(), fs::perms::owner_all);
      qvtest::WriteFile(dir_ / "screenrc",
                     "startup_message off\nterm " + setting_.term +
                         "\ndefutf8 on\nvbell off\nbell_msg \"\"\nescape ^]]\n");
      command = "exec env SCREENDIR=" + ShellQuote(ScreenDir()) + " screen -U -c " +
                ShellQuote((dir_ / "screenrc").string()) + " -S " + id_ + " " + sh;
    }
    tmux_ = std::make_unique<qvtest::TmuxSession>(command, cols_, rows_);
    EXPECT_TRUE(tmux_->Started()) << "tmux did not start";
    started_ = true;
  }

  void Stop() {
    if (!started_) return;
    started_ = false;
    if (setting_.emulator == "screen") {
      RunCommand("SCREENDIR=" + ShellQuote(ScreenDir()) + " screen -S " + id_ + " -X quit");
    }
    tmux_.reset();
    if (setting_.emulator == "screen") {
      std::error_code ec;
      fs::remove_all(ScreenDir(), ec);
    }
  }

  // tmux key names (F1, BTab, BSpace, Enter, Escape, NPage, C-q, ...).
  void Keys(const std::string& names) { Tmux("send-keys -t main " + names); }
  // Literal text (UTF-8).
  void Type(const std::string& text) { tmux_->SendText(text); }
  // Raw bytes, as hex pairs ("08").
  void Hex(const std::string& hex) { Tmux("send-keys -t main -H " + hex); }

  WalkScreen Capture() { return ParseSgrScreen(tmux_->Capture(true), rows_, cols_); }

  // Polls the screen until the predicate holds or the deadline passes; the
  // last screen seen is kept for the failure message.
  bool WaitFor(const std::function<bool(const WalkScreen&)>& pred, double seconds = 10) {
    return WaitUntil([&] {
      last_ = Capture();
      return pred(last_);
    }, seconds);
  }
  bool WaitForText(const std::string& text, double seconds = 10) {
    return WaitFor([&](const WalkScreen& s) { return s.Has(text); }, seconds);
  }
  bool WaitForRow(int row, const std::string& text, double seconds = 10) {
    return WaitFor(
        [&](const WalkScreen& s) { return s.Text(row).find(text) != std::string::npos; },
        seconds);
  }
  static bool WaitUntil(const std::function<bool()>& pred, double seconds = 10) {
    return qvtest::TmuxSession::Poll(pred, int(seconds * 1000));
  }
  const WalkScreen& last() const { return last_; }
  std::string Dump() const { return "screen was:\n" + last_.All(); }

  // The program has ended and the script recorded its exit status.
  bool WaitForExit(double seconds = 10) {
    return WaitUntil([&] { return fs::exists(dir_ / "prog.rc"); }, seconds);
  }
  int ExitCode() const { return std::atoi(qvtest::ReadFile(dir_ / "prog.rc").c_str()); }
  std::string SttyBefore() const { return qvtest::ReadFile(dir_ / "stty.before"); }
  std::string SttyAfter() const { return qvtest::ReadFile(dir_ / "stty.after"); }

  // The program's process id: the script's only child while it runs.
  pid_t ProgramPid() {
    pid_t found = 0;
    WaitUntil([&] {
      pid_t shell = std::atoi(qvtest::ReadFile(dir_ / "walk.pid").c_str());
      if (shell <= 0) return false;
      std::string kids = qvtest::ReadFile("/proc/" + std::to_string(shell) + "/task/" +
                                       std::to_string(shell) + "/children");
      found = std::atoi(kids.c_str());
      return found > 0;
    }, 5);
    return found;
  }

  // The emulator shows its cursor (tmux only; true elsewhere).
  bool CursorShown() {
    return setting_.emulator != "tmux" || tmux_->Format("#{cursor_flag}") == "1";
  }

  void Resize(int rows, int cols) {
    rows_ = rows;
    cols_ = cols;
    Tmux("resize-window -t main -x " + std::to_string(cols) + " -y " + std::to_string(rows));
  }

 private:
  std::string Tmux(const std::string& args) { return tmux_ ? tmux_->Tmux(args) : ""; }
  std::string ScreenDir() const { return (dir_ / ".screens").string(); }

  WalkSetting setting_;
  fs::path dir_;
  std::string id_;
  int rows_ = 25, cols_ = 80;
  bool started_ = false;
  WalkScreen last_;
  std::unique_ptr<qvtest::TmuxSession> tmux_;
};

}  // namespace qvwalk
