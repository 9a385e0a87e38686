// Helpers of the real-terminal walk: a terminal emulator that runs the built
// program headless (tmux through tmux_session.h, or GNU screen as a second
// emulator), the screen it shows read back cell by cell (glyph, colours,
// bold/underline/reverse), and polling against a deadline. Everything a test needs lives in one
// WalkTerminal object; nothing is shared between tests, so they run in
// parallel (each tmux server has its own socket, each screen session its own
// name and directory).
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

#include "terminal/tmux_session.h"

namespace qvwalk {

namespace fs = std::filesystem;

// ---- shell plumbing -------------------------------------------------------

inline std::string ShellQuote(const std::string& s) { return qvterm::Quote(s); }

// Runs a command through /bin/sh; its standard output, and the exit status.
inline std::string RunCommand(const std::string& cmd, int* status = nullptr) {
  return qvterm::Shell(cmd + " 2>/dev/null", status);
}

inline bool ProgramOnPath(const std::string& name) {
  int st = 0;
  RunCommand("command -v " + name + " >/dev/null", &st);
  return st == 0;
}

inline std::string ReadWholeFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteWholeFile(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A fresh directory per test, removed afterwards.
class WalkDir {
 public:
  WalkDir() {
    // A name of at most eight characters: a longer one answers to a DOS
    // alias ("QVW123~1") that the directories of other tests share, and the
    // viewer's relative links would then resolve into another test's
    // directory. Short also because an extension file command holds 60
    // characters.
    static int serial = 0;
    std::string name = "w" + Base36(getpid()) + Base36(++serial);
    path_ = fs::temp_directory_path() / "qvwalk" / name;
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~WalkDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  static std::string Base36(long v) {
    std::string r;
    do {
      r.insert(r.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[v % 36]);
      v /= 36;
    } while (v > 0);
    return r;
  }
  fs::path operator/(const std::string& s) const { return path_ / s; }

 private:
  fs::path path_;
};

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

// How a walk is run: which emulator, and what TERM the program sees there.
struct WalkSetting {
  std::string name;      // test name suffix
  std::string emulator;  // "tmux" or "screen"
  std::string term;      // TERM inside the emulator
  bool eightColours;     // the terminfo entry has 8 colours only
  bool coloursVisible;   // capture shows colours (GNU screen's hardcopy: no)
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
    std::string prog = run.program.empty() ? std::string(QV_PROGRAM) : run.program;
    std::string script = "#!/bin/sh\n";
    script += "cd " + ShellQuote(dir_.string()) + "\n";
    script += "export TERM=" + ShellQuote(setting_.term) + "\n";
    script += "export TEMP=" + ShellQuote(dir_.string()) + "\n";
    script += "unset NO_COLOR TMPDIR\n";
    for (const auto& [k, v] : run.env) script += "export " + k + "=" + ShellQuote(v) + "\n";
    script += "stty -a > stty.before\n";
    script += "printf '\\033[H\\033[2J'\n";
    if (!run.before.empty()) script += "printf '%s' " + ShellQuote(run.before) + "\n";
    script += ShellQuote(prog);
    for (const auto& a : run.args) script += " " + ShellQuote(a);
    script += "\necho $? > prog.rc.tmp\nstty -a > stty.after\nmv prog.rc.tmp prog.rc\n";
    script += "exec sleep 100000\n";
    fs::remove(dir_ / "prog.rc");
    WriteWholeFile(dir_ / "walk.sh", script);
    fs::permissions(dir_ / "walk.sh", fs::perms::owner_all, fs::perm_options::add);
    std::string sh = ShellQuote((dir_ / "walk.sh").string());
    if (setting_.emulator == "tmux") {
      tmux_ = std::make_unique<qvterm::TmuxSession>("exec " + sh, cols_, rows_);
      EXPECT_TRUE(tmux_->Started()) << "tmux did not start";
    } else {
      // GNU screen: a detached session of the size asked, its own TERM.
      WriteWholeFile(dir_ / "screenrc",
                     "startup_message off\nterm " + setting_.term +
                         "\nhardstatus off\nvbell off\nbell_msg \"\"\n");
      std::string cmd = "cd " + ShellQuote(dir_.string()) +
                        " && SCREENDIR=" + ShellQuote(ScreenDir()) +
                        " screen -c screenrc -d -m -S " + id_ + " sh -c " +
                        ShellQuote("stty cols " + std::to_string(cols_) + " rows " +
                                   std::to_string(rows_) + "; exec " + sh);
      fs::create_directories(ScreenDir());
      fs::permissions(ScreenDir(), fs::perms::owner_all);
      RunCommand(cmd);
      // screen -d -m sizes its window 80x24 without a display; set it.
      Screen("-X width -w " + std::to_string(cols_));
      Screen("-X height -w " + std::to_string(rows_));
    }
    started_ = true;
  }

  void Stop() {
    if (!started_) return;
    started_ = false;
    if (setting_.emulator == "tmux") {
      tmux_.reset();
    } else {
      Screen("-X quit");
      std::error_code ec;
      fs::remove_all(ScreenDir(), ec);
    }
  }

  // tmux key names (F1, BTab, BSpace, Enter, Escape, NPage, C-q, ...).
  void Keys(const std::string& names) {
    if (setting_.emulator == "tmux") {
      Tmux("send-keys -t main " + names);
    } else {
      std::istringstream in(names);
      std::string k;
      std::string bytes;
      while (in >> k) bytes += KeyBytes(k);
      Stuff(bytes);
    }
  }
  // Literal text (UTF-8).
  void Type(const std::string& text) {
    if (setting_.emulator == "tmux")
      tmux_->SendText(text);
    else
      Stuff(text);
  }
  // Raw bytes, as hex pairs ("08").
  void Hex(const std::string& hex) {
    if (setting_.emulator == "tmux") {
      Tmux("send-keys -t main -H " + hex);
    } else {
      std::string bytes;
      std::istringstream in(hex);
      std::string h;
      while (in >> h) bytes += char(std::stoi(h, nullptr, 16));
      Stuff(bytes);
    }
  }

  WalkScreen Capture() {
    if (setting_.emulator == "tmux") {
      std::string out = tmux_->Capture(true);
      return ParseSgrScreen(out, rows_, cols_);
    }
    fs::path hc = dir_ / "hardcopy.txt";
    fs::remove(hc);
    Screen("-X hardcopy " + ShellQuote(hc.string()));
    for (int i = 0; i < 100 && !fs::exists(hc); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string out = ReadWholeFile(hc);
    return ParseSgrScreen(out, rows_, cols_);
  }

  // Polls the screen until the predicate holds or the deadline passes; the
  // last screen seen is kept for the failure message.
  bool WaitFor(const std::function<bool(const WalkScreen&)>& pred, double seconds = 10) {
    auto end = std::chrono::steady_clock::now() +
               std::chrono::milliseconds(int(seconds * 1000));
    for (;;) {
      last_ = Capture();
      if (pred(last_)) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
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
    auto end = std::chrono::steady_clock::now() +
               std::chrono::milliseconds(int(seconds * 1000));
    for (;;) {
      if (pred()) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
  }
  const WalkScreen& last() const { return last_; }
  std::string Dump() const { return "screen was:\n" + last_.All(); }

  // The program has ended and the script recorded its exit status.
  bool WaitForExit(double seconds = 10) {
    return WaitUntil([&] { return fs::exists(dir_ / "prog.rc"); }, seconds);
  }
  int ExitCode() const { return std::atoi(ReadWholeFile(dir_ / "prog.rc").c_str()); }
  std::string SttyBefore() const { return ReadWholeFile(dir_ / "stty.before"); }
  std::string SttyAfter() const { return ReadWholeFile(dir_ / "stty.after"); }

  // The program's process id: the script's only child while it runs.
  pid_t ProgramPid() {
    pid_t shell = ShellPid();
    pid_t found = 0;
    WaitUntil([&] {
      std::string kids =
          ReadWholeFile("/proc/" + std::to_string(shell) + "/task/" +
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
    if (setting_.emulator == "tmux") {
      Tmux("resize-window -t main -x " + std::to_string(cols) + " -y " +
           std::to_string(rows));
    } else {
      Screen("-X width -w " + std::to_string(cols));
      Screen("-X height -w " + std::to_string(rows));
    }
  }

 private:
  std::string Tmux(const std::string& args) { return tmux_ ? tmux_->Tmux(args) : ""; }
  std::string ScreenDir() const { return (dir_ / ".screens").string(); }
  std::string Screen(const std::string& args) {
    return RunCommand("SCREENDIR=" + ShellQuote(ScreenDir()) + " screen -S " + id_ + " " + args);
  }
  void Stuff(const std::string& bytes) {
    // screen's stuff command takes its argument with screen's own escapes.
    std::string arg;
    for (unsigned char c : bytes) {
      char buf[8];
      if (c < 0x20 || c >= 0x7F || c == '\\' || c == '^' || c == '"' || c == '\'' ||
          c == '$') {
        snprintf(buf, sizeof buf, "\\%03o", c);
        arg += buf;
      } else {
        arg += char(c);
      }
    }
    Screen("-p 0 -X stuff " + ShellQuote(arg));
  }
  // What GNU screen's window sends for a key, from its own terminfo entry
  // where one exists (the window's TERM is screen's own).
  std::string KeyBytes(const std::string& k) {
    static const std::vector<std::pair<std::string, std::string>> table = {
        {"Enter", "\r"},       {"Escape", "\x1b"},     {"Tab", "\t"},
        {"BTab", "\x1b[Z"},    {"BSpace", "\x7f"},     {"C-q", "\x11"},
        {"C-j", "\n"},         {"Up", "\x1bOA"},       {"Down", "\x1bOB"},
        {"Right", "\x1bOC"},   {"Left", "\x1bOD"},     {"Home", "\x1b[1~"},
        {"End", "\x1b[4~"},    {"PPage", "\x1b[5~"},   {"NPage", "\x1b[6~"},
        {"PgUp", "\x1b[5~"},   {"PgDn", "\x1b[6~"},    {"DC", "\x1b[3~"},
        {"F1", "\x1bOP"},      {"F2", "\x1bOQ"},       {"F3", "\x1bOR"},
        {"F4", "\x1bOS"},      {"F5", "\x1b[15~"},     {"F6", "\x1b[17~"},
        {"F7", "\x1b[18~"},    {"F8", "\x1b[19~"},     {"S-F7", "\x1b[31~"},
    };
    for (const auto& [name, bytes] : table)
      if (name == k) return bytes;
    if (k.size() == 1) return k;
    ADD_FAILURE() << "no byte form for key " << k;
    return "";
  }
  pid_t ShellPid() {
    if (setting_.emulator == "tmux")
      return std::atoi(tmux_->Format("#{pane_pid}").c_str());
    // screen: the script's process is the child of the screen session.
    pid_t found = 0;
    WaitUntil([&] {
      std::string out = RunCommand("pgrep -f " + ShellQuote((dir_ / "walk.sh").string()));
      found = std::atoi(out.c_str());
      return found > 0;
    }, 5);
    return found;
  }

  WalkSetting setting_;
  fs::path dir_;
  std::string id_;
  int rows_ = 25, cols_ = 80;
  bool started_ = false;
  WalkScreen last_;
  std::unique_ptr<qvterm::TmuxSession> tmux_;
};

}  // namespace qvwalk
