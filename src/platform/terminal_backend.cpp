// The terminal backend: video memory shown on a terminal through terminfo,
// terminal input decoded into PC key codes, raw mode while the program owns
// the screen, and the signals that must give the terminal back.
#include "platform/terminal_backend.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/ending_signals.h"

namespace qv {

// ---- keys -------------------------------------------------------------------------

namespace {

struct KeyForm {
  const char* bytes;  // after ESC
  uint8_t scan;       // extended key: 0, scan
};

// The forms xterm, tmux, screen, rxvt and the Linux console send, in normal
// and application cursor mode.
constexpr KeyForm kKeyForms[] = {
    {"[A", 72}, {"OA", 72}, {"[B", 80}, {"OB", 80}, {"[C", 77}, {"OC", 77},
    {"[D", 75}, {"OD", 75}, {"[H", 71}, {"OH", 71}, {"[1~", 71}, {"[7~", 71},
    {"[F", 79}, {"OF", 79}, {"[4~", 79}, {"[8~", 79}, {"[2~", 82}, {"[3~", 83},
    {"[5~", 73}, {"[6~", 81}, {"[Z", 15},
    {"OP", 59}, {"OQ", 60}, {"OR", 61}, {"OS", 62},
    {"[11~", 59}, {"[12~", 60}, {"[13~", 61}, {"[14~", 62},
    {"[[A", 59}, {"[[B", 60}, {"[[C", 61}, {"[[D", 62}, {"[[E", 63},
    {"[15~", 63}, {"[17~", 64}, {"[18~", 65}, {"[19~", 66}, {"[20~", 67},
    {"[21~", 68}, {"[23~", 133}, {"[24~", 134},
    // Shift-F1..F10: xterm's modifier form, and rxvt / Linux console codes.
    {"[1;2P", 84}, {"[1;2Q", 85}, {"[1;2R", 86}, {"[1;2S", 87},
    {"O2P", 84}, {"O2Q", 85}, {"O2R", 86}, {"O2S", 87},
    {"[15;2~", 88}, {"[17;2~", 89}, {"[18;2~", 90}, {"[19;2~", 91},
    {"[20;2~", 92}, {"[21;2~", 93},
    {"[25~", 86}, {"[26~", 87}, {"[28~", 88}, {"[29~", 89}, {"[31~", 90},
    {"[32~", 91}, {"[33~", 92}, {"[34~", 93},
    {"[15$", 88}, {"[17$", 89}, {"[18$", 90}, {"[19$", 91}, {"[20$", 92}, {"[21$", 93},
    // Ctrl with the cursor keys.
    {"[1;5D", 115}, {"[1;5C", 116}, {"[1;5H", 119}, {"[1;5F", 117},
    {"[5;5~", 132}, {"[6;5~", 118}, {"[1;5A", 141}, {"[1;5B", 145},
    {"Od", 115}, {"Oc", 116},
};

// Scan codes of Alt with a letter or digit (what a PC gives for Alt-key).
uint8_t AltScan(uint8_t c) {
  static const char kRows[] = "qwertyuiop\0\0\0\0asdfghjkl\0\0\0\0\0zxcvbnm";
  if (c >= 'A' && c <= 'Z') c = uint8_t(c + 32);
  if (c >= 'a' && c <= 'z') {
    for (size_t i = 0; i < sizeof kRows - 1; ++i)
      if (uint8_t(kRows[i]) == c) return uint8_t(16 + i);
  }
  if (c >= '1' && c <= '9') return uint8_t(120 + (c - '1'));
  if (c == '0') return 129;
  return 0;
}

}  // namespace

KeyDecoder::KeyDecoder(uint8_t backspaceByte) : backspace_(backspaceByte) {
  for (const KeyForm& f : kKeyForms)
    table_.push_back({std::string("\x1b") + f.bytes, {0, f.scan}});
  table_.push_back({"\x1bOM", {13}});  // keypad Enter
}

void KeyDecoder::AddSequence(const std::string& bytes, std::vector<uint8_t> codes) {
  if (bytes.empty()) return;
  // The terminal's own description wins over the common forms.
  table_.insert(table_.begin(), {bytes, std::move(codes)});
}

bool KeyDecoder::PrefixOfKnown(const std::string& s) const {
  for (const auto& [bytes, codes] : table_)
    if (bytes.size() > s.size() && bytes.compare(0, s.size(), s) == 0) return true;
  return false;
}

void KeyDecoder::Feed(const std::string& bytes, std::deque<uint8_t>& out) {
  for (unsigned char b : bytes) FeedByte(b, out);
}

void KeyDecoder::Ordinary(uint8_t b, std::deque<uint8_t>& out) {
  if (utf8Left_ > 0) {
    if ((b & 0xC0) == 0x80) {
      utf8Code_ = (utf8Code_ << 6) | (b & 0x3F);
      if (--utf8Left_ == 0) {
        int c = Cp866OfUnicode(utf8Code_);
        if (c >= 0x80) out.push_back(uint8_t(c));
      }
      return;
    }
    utf8Left_ = 0;  // broken sequence: dropped, the byte starts afresh
  }
  if (b == 0x00) {
    // Ctrl-@ / Ctrl-Space: the PC gives it as an extended key (0, 3), so a
    // bare 0 never takes the next key for its scan code.
    out.push_back(0);
    out.push_back(3);
    return;
  }
  if (b == backspace_) {
    out.push_back(8);
  } else if (b == 0x08 || b == 0x7F) {
    out.push_back(127);
  } else if (b < 0x80) {
    out.push_back(b);
  } else if (b >= 0xC2 && b <= 0xDF) {
    utf8Code_ = b & 0x1F;
    utf8Left_ = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    utf8Code_ = b & 0x0F;
    utf8Left_ = 2;
  } else if (b >= 0xF0 && b <= 0xF4) {
    utf8Code_ = b & 0x07;
    utf8Left_ = 3;
  }
  // other bytes are no UTF-8 and are dropped
}

void KeyDecoder::FeedByte(uint8_t b, std::deque<uint8_t>& out) {
  if (pending_.empty()) {
    if (b == 0x1B && utf8Left_ == 0) {
      pending_ = "\x1b";
      return;
    }
    Ordinary(b, out);
    return;
  }
  pending_ += char(b);
  const std::string& p = pending_;
  // A sequence of the terminal's own that is complete and no prefix of a
  // longer one.
  for (const auto& [bytes, codes] : table_) {
    if (bytes == p && !PrefixOfKnown(p)) {
      out.insert(out.end(), codes.begin(), codes.end());
      pending_.clear();
      return;
    }
  }
  if (p.size() == 2) {
    if (b == '[' || b == 'O') return;
    pending_.clear();
    if (b == 0x1B) {  // Esc, then a new sequence may start
      out.push_back(27);
      pending_ = "\x1b";
      return;
    }
    if (uint8_t scan = AltScan(b)) {
      out.push_back(0);
      out.push_back(scan);
      return;
    }
    out.push_back(27);
    Ordinary(b, out);
    return;
  }
  bool complete = false;
  if (p[1] == '[') {
    if (p.size() == 3 && b == '[') return;  // Linux console F1..F5: ESC [ [ A
    if (p.size() == 4 && p[2] == '[') complete = true;
    else if (b >= 0x40 && b <= 0x7E) complete = true;
    else if (b == '$' && p.size() > 3) complete = true;
    else if (b < 0x20 || b > 0x7E) {
      // Not a sequence after all: drop what came, keep the byte.
      pending_.clear();
      FeedByte(b, out);
      return;
    }
  } else {  // SS3
    if (b >= 0x40 && b <= 0x7E) complete = true;
    else if (!((b >= '0' && b <= '9') || b == ';')) {
      pending_.clear();
      FeedByte(b, out);
      return;
    }
  }
  if (!complete) {
    if (p.size() > 32) pending_.clear();  // runaway: drop it
    return;
  }
  std::string seq = p;
  pending_.clear();
  auto emit = [&](const std::string& s) {
    for (const auto& [bytes, codes] : table_) {
      if (bytes == s) {
        out.insert(out.end(), codes.begin(), codes.end());
        return true;
      }
    }
    return false;
  };
  if (emit(seq)) return;
  // A modified key nobody listed counts as the key itself: ESC [ 1 ; 3 A is
  // Up, ESC [ 5 ; 2 ~ is PgUp.
  size_t semi = seq.find(';');
  if (semi != std::string::npos) {
    std::string base = seq.substr(0, semi) + seq.back();
    if (base == "\x1b[1A" || base == "\x1b[1B" || base == "\x1b[1C" || base == "\x1b[1D" ||
        base == "\x1b[1H" || base == "\x1b[1F")
      base = std::string("\x1b[") + seq.back();
    if (emit(base)) return;
  }
  // Unknown: dropped whole, so no stray characters reach the program.
}

void KeyDecoder::Flush(std::deque<uint8_t>& out) {
  utf8Left_ = 0;
  while (!pending_.empty()) {
    std::string rest = pending_.substr(1);
    pending_.clear();
    out.push_back(27);
    for (unsigned char b : rest) {
      if (pending_.empty() && b != 0x1B) Ordinary(b, out);
      else FeedByte(b, out);
    }
  }
}

// ---- attributes and painting ---------------------------------------------------

TerminalCaps AnsiCaps(int colours) {
  TerminalCaps c;
  c.cup = "\x1b[%i%p1%d;%p2%dH";
  c.sgr0 = "\x1b[0m";
  c.setaf = colours >= 16 ? "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m"
                          : "\x1b[3%p1%dm";
  c.setab = colours >= 16 ? "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m"
                          : "\x1b[4%p1%dm";
  c.bold = "\x1b[1m";
  c.smul = "\x1b[4m";
  c.rev = "\x1b[7m";
  c.civis = "\x1b[?25l";
  c.cnorm = "\x1b[?25h";
  c.ed = "\x1b[J";
  c.el = "\x1b[K";
  c.bel = "\x07";
  c.colours = colours;
  c.autoMarginGlitch = false;
  return c;
}

namespace {

// PC colour order (blue 1, green 2, cyan 3, red 4, ...) to ANSI order.
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A monochrome adapter shows nothing for these.
bool MonoInvisible(uint8_t attr) { return (attr & 0x77) == 0; }

}  // namespace

std::string AttributeSequence(const TerminalCaps& caps, uint8_t attr, bool blink) {
  std::string s = caps.sgr0;
  bool bright = (attr & 0x08) != 0;
  if (caps.monochrome) {
    int f = attr & 7, b = (attr >> 4) & 7;
    if (b == 7 && f == 0) {
      s += caps.rev;
    } else if (f == 0 && b == 0) {
      // shown as a blank
    } else {
      if (f == 1 && b == 0) s += caps.smul;
      if (bright) s += caps.bold;
    }
    return s;
  }
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x0F;
  if (blink) bg &= 7;  // bit 7 blinks; the terminal shows the plain background
  if (caps.colours >= 16) {
    s += ParamString(caps.setaf, kAnsiOfPc[fg & 7] + (fg & 8));
    s += ParamString(caps.setab, kAnsiOfPc[bg & 7] + (bg & 8));
  } else {
    if (bright) s += caps.bold;
    s += ParamString(caps.setaf, kAnsiOfPc[fg & 7]);
    s += ParamString(caps.setab, kAnsiOfPc[bg & 7]);
  }
  return s;
}

namespace {

uint32_t CellKey(const Machine& pc, int row, int col) {
  int cols = pc.ScreenColumns();
  uint32_t at = (uint32_t(pc.VideoSegment()) << 4) + uint32_t(row * cols + col) * 2;
  uint8_t ch = *pc.Linear(at), attr = *pc.Linear(at + 1);
  uint32_t key = ch | (uint32_t(attr) << 8);
  if (pc.BlinkEnabled() && (attr & 0x80)) key |= 0x10000;
  return key;
}

}  // namespace

void ScreenPainter::Reset(const Machine& pc, bool drawn) {
  rows_ = pc.ScreenRows();
  cols_ = pc.ScreenColumns();
  const size_t n = size_t(rows_) * size_t(cols_);
  snapshot_.assign(n, kUnknown);
  if (!drawn)
    for (int r = 0; r < rows_; ++r)
      for (int c = 0; c < cols_; ++c) snapshot_[size_t(r) * cols_ + c] = CellKey(pc, r, c);
  shadow_.assign(n, kUnknown);
  rowDrawn_.assign(size_t(rows_), drawn);
  rightCleared_.assign(size_t(rows_), false);
  Invalidate();
}

void ScreenPainter::TakeOver(const Machine& pc) {
  Reset(pc, false);
  modeSet_ = false;
  clearOutside_ = false;
}

void ScreenPainter::AdapterResized(const Machine& pc) {
  Reset(pc, false);
  clearOutside_ = true;
}

void ScreenPainter::Invalidate() {
  std::fill(shadow_.begin(), shadow_.end(), kUnknown);
  std::fill(rightCleared_.begin(), rightCleared_.end(), false);
  curRow_ = curCol_ = -1;
  curAttr_ = -1;
  cursorShown_ = -1;
}

std::string ScreenPainter::MoveTo(int row, int col) {
  if (row == curRow_ && col == curCol_) return "";
  curRow_ = row;
  curCol_ = col;
  return ParamString(caps_.cup, row, col);
}

const std::string& ScreenPainter::Attribute(uint8_t attr, bool blink) {
  // Made once per attribute: each holds terminfo strings with their padding.
  if (attrSequences_.empty()) attrSequences_.resize(512);
  std::string& s = attrSequences_[size_t(attr) | (blink ? 0x100u : 0u)];
  if (s.empty()) s = AttributeSequence(caps_, attr, blink);
  return s;
}

namespace {

// A blank of the PC's plain attribute: what the shutdown and a mode set
// leave.
bool PlainBlank(uint32_t key) {
  const uint8_t ch = uint8_t(key);
  return (key >> 8) == 0x07 && (ch == 0x00 || ch == 0x20);
}

}  // namespace

bool ScreenPainter::AllDrawnRowsBlank(const Machine& pc) const {
  bool any = false;
  for (int r = 0; r < rows_; ++r) {
    if (!rowDrawn_[size_t(r)]) continue;
    any = true;
    for (int c = 0; c < cols_; ++c)
      if (!PlainBlank(CellKey(pc, r, c))) return false;
  }
  return any;
}

std::string ScreenPainter::Paint(const Machine& pc, int termRows, int termCols) {
  std::string out;
  if (pc.ScreenRows() != rows_ || pc.ScreenColumns() != cols_) {
    // A new geometry (the large font): nothing of the old view holds.
    Reset(pc, true);
  }
  if (modeSet_) {
    // The adapter cleared its whole screen; so does the terminal below and
    // beside the emulated rows.
    modeSet_ = false;
    clearOutside_ = true;
    std::fill(rowDrawn_.begin(), rowDrawn_.end(), true);
  }
  if (clearOutside_) {
    clearOutside_ = false;
    if (termRows > rows_) {
      out += MoveTo(rows_, 0);
      out += caps_.sgr0 + caps_.ed;
      curAttr_ = -1;
    }
  }
  const int rows = std::min(rows_, termRows);
  const int cols = std::min(cols_, termCols);
  // Rows that are found drawn now.
  for (int r = 0; r < rows; ++r) {
    if (rowDrawn_[size_t(r)]) continue;
    const size_t base = size_t(r) * size_t(cols_);
    for (int c = 0; c < cols_; ++c) {
      if (CellKey(pc, r, c) != snapshot_[base + c]) {
        rowDrawn_[size_t(r)] = true;
        break;
      }
    }
  }
  // A view the program has cleared all over is left in the terminal's own
  // colours, as a shell expects to find it, not in an explicit white on
  // black.
  const bool cleared = AllDrawnRowsBlank(pc);
  for (int r = 0; r < rows; ++r) {
    if (!rowDrawn_[size_t(r)]) continue;
    const size_t base = size_t(r) * size_t(cols_);
    if (cleared) {
      if (shadow_[base] != kDefaultBlank || !rightCleared_[size_t(r)]) {
        out += MoveTo(r, 0);
        out += caps_.sgr0 + caps_.el;
        curAttr_ = -1;
        std::fill(shadow_.begin() + std::ptrdiff_t(base),
                  shadow_.begin() + std::ptrdiff_t(base + size_t(cols_)), kDefaultBlank);
        rightCleared_[size_t(r)] = true;
      }
      continue;
    }
    for (int c = 0; c < cols; ++c) {
      uint32_t key = CellKey(pc, r, c);
      if (key == shadow_[base + c]) continue;
      // Writing the bottom-right cell would scroll such a terminal.
      if (caps_.autoMarginGlitch && r == termRows - 1 && c == termCols - 1) continue;
      out += MoveTo(r, c);
      uint8_t ch = uint8_t(key);
      uint8_t attr = uint8_t(key >> 8);
      bool blink = (key & 0x10000) != 0;
      int attrKey = attr | (blink ? 0x100 : 0);
      if (attrKey != curAttr_) {
        out += Attribute(attr, blink);
        curAttr_ = attrKey;
      }
      out += (caps_.monochrome && MonoInvisible(attr)) ? " " : Cp866Glyph(ch);
      shadow_[base + c] = key;
      if (++curCol_ >= termCols) curRow_ = curCol_ = -1;
    }
    // What the terminal shows right of the adapter's columns is not the
    // program's: cleared once the row is the program's.
    if (termCols > cols_ && !rightCleared_[size_t(r)]) {
      out += MoveTo(r, cols_);
      out += caps_.sgr0 + caps_.el;
      curAttr_ = -1;
      rightCleared_[size_t(r)] = true;
    }
  }
  int crow = pc.CursorRow(), ccol = pc.CursorColumn();
  bool show = pc.CursorVisible() && crow < termRows && ccol < termCols;
  if (show) {
    out += MoveTo(crow, ccol);
    if (cursorShown_ != 1) out += caps_.cnorm;
    cursorShown_ = 1;
  } else if (cursorShown_ != 0) {
    out += caps_.civis;
    cursorShown_ = 0;
  }
  return out;
}

std::string ScreenPainter::Release(const Machine& pc, int termRows, int termCols) {
  std::string out = caps_.sgr0;
  curAttr_ = -1;
  const int row = pc.CursorRow();
  if (row >= termRows) {
    // Below the last row: the shell goes on at the start of a new line
    // under what the terminal shows.
    out += MoveTo(std::max(termRows - 1, 0), 0);
    out += "\r\n";
  } else {
    int col = std::min<int>(pc.CursorColumn(), std::max(termCols - 1, 0));
    if (!pc.CursorVisible()) col = 0;
    out += MoveTo(row, col);
  }
  out += caps_.cnorm;
  cursorShown_ = -1;
  curRow_ = curCol_ = -1;
  return out;
}

// ---- the backend ----------------------------------------------------------------------

namespace {

// What the signal handlers need. Signals are process-wide, so this one
// record is too; it is touched only with async-signal-safe operations.
struct SignalRecord {
  volatile sig_atomic_t resized = 0;
  volatile sig_atomic_t continued = 0;
  volatile sig_atomic_t raw = 0;
  int wakeFd = -1;
  int inFd = 0;
  int outFd = 1;
  struct termios saved {};
  struct termios rawModes {};
  char release[256] = {};
  size_t releaseLength = 0;
};
SignalRecord gSignals;

void Wake() {
  if (gSignals.wakeFd >= 0) {
    char b = 1;
    ssize_t n = write(gSignals.wakeFd, &b, 1);
    (void)n;
  }
}

void RestoreTerminalFromSignal() {
  if (gSignals.raw) tcsetattr(gSignals.inFd, TCSANOW, &gSignals.saved);
  if (gSignals.releaseLength) {
    ssize_t n = write(gSignals.outFd, gSignals.release, gSignals.releaseLength);
    (void)n;
  }
}

void OnResize(int) {
  gSignals.resized = 1;
  Wake();
}

void OnStop(int) {
  int saved = errno;
  bool wasRaw = gSignals.raw;
  RestoreTerminalFromSignal();
  signal(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);
  // Running again.
  signal(SIGTSTP, OnStop);
  if (wasRaw) tcsetattr(gSignals.inFd, TCSANOW, &gSignals.rawModes);
  gSignals.continued = 1;
  Wake();
  errno = saved;
}

void OnContinue(int) {
  gSignals.continued = 1;
  Wake();
}

void WriteAll(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    ssize_t n = write(fd, s.data() + done, s.size() - done);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return;  // the terminal is gone; nothing can be shown any more
    }
    done += size_t(n);
  }
}

class TerminalBackend : public Backend {
 public:
  TerminalBackend();
  ~TerminalBackend() override;

  int Rows() const override { return termRows_; }
  int Columns() const override { return termCols_; }
  bool Monochrome() const override { return monochrome_; }
  void TakeUpEvents() override { HandleSignals(false); }
  bool WaitForKey(int rows, int cols) override;
  uint8_t ReadKeyByte() override;
  int64_t MillisecondsSinceMidnight() override;
  void EchoConsole(const std::string& cp866) override;
  void ErrorOutput(const std::string& text) override;
  bool OutputIsTerminal() const override { return outTty_; }
  int32_t WriteStandardOutput(const uint8_t* bytes, int32_t count) override;
  void Refresh(const Machine& pc) override;
  void Invalidate() override { painter_.Invalidate(); }
  void TakeOver() override;
  void AdoptScreen(const Machine& pc) override;
  void GiveBack() override;
  void Bell() override;
  void ModeSet() override { painter_.ModeSet(); }
  void ScreenResized(const Machine& pc) override { painter_.AdapterResized(pc); }

 private:
  void ReadTerminalSize();
  // Takes up the signals that came; repaint: bring the terminal up to date
  // at once (a wait that will not return for a resize).
  void HandleSignals(bool repaint);
  // One round of waiting for terminal input; what came is decoded into keys.
  void AwaitInput(bool repaint);
  void SetReleaseString();
  void InstallSignals();

  bool inTty_ = false, outTty_ = false;
  bool monochrome_ = false;
  bool takenOver_ = false, adopted_ = false, eof_ = false;
  int termRows_ = 25, termCols_ = 80;
  int wake_[2] = {-1, -1};
  struct termios saved_ {};
  ScreenPainter painter_{TerminalCaps{}};
  KeyDecoder decoder_;
  std::deque<uint8_t> keys_;
  const Machine* pc_ = nullptr;
};

TerminalBackend::TerminalBackend() {
  inTty_ = isatty(0) == 1;
  outTty_ = isatty(1) == 1;
  TerminalCaps caps;
  std::vector<std::pair<std::string, std::string>> keyCaps;
  if (outTty_) {
    if (!LoadTerminfo(1, caps, keyCaps)) caps = AnsiCaps(8);
    const char* noColour = std::getenv("NO_COLOR");
    monochrome_ = caps.colours < 8 || (noColour && *noColour);
    caps.monochrome = monochrome_;
    ReadTerminalSize();
  }
  painter_ = ScreenPainter(caps);
  uint8_t bs = 0x7F;
  for (auto& [name, bytes] : keyCaps)
    if (name == "kbs" && bytes.size() == 1 && (bytes[0] == 0x08 || bytes[0] == 0x7F))
      bs = uint8_t(bytes[0]);
  decoder_ = KeyDecoder(bs);
  static const std::pair<const char*, uint8_t> kNamed[] = {
      {"kcuu1", 72}, {"kcud1", 80}, {"kcub1", 75}, {"kcuf1", 77}, {"khome", 71},
      {"kend", 79},  {"kpp", 73},   {"knp", 81},   {"kdch1", 83}, {"kich1", 82},
      {"kcbt", 15},  {"kf1", 59},   {"kf2", 60},   {"kf3", 61},   {"kf4", 62},
      {"kf5", 63},   {"kf6", 64},   {"kf7", 65},   {"kf8", 66},   {"kf9", 67},
      {"kf10", 68},  {"kf11", 133}, {"kf12", 134}};
  for (auto& [name, bytes] : keyCaps) {
    if (bytes.size() < 2 || bytes[0] != 0x1B) continue;
    for (auto& [n, scan] : kNamed)
      if (name == n) decoder_.AddSequence(bytes, {0, scan});
  }
  if (pipe(wake_) == 0) {
    fcntl(wake_[0], F_SETFL, O_NONBLOCK);
    fcntl(wake_[1], F_SETFL, O_NONBLOCK);
    fcntl(wake_[0], F_SETFD, FD_CLOEXEC);
    fcntl(wake_[1], F_SETFD, FD_CLOEXEC);
    gSignals.wakeFd = wake_[1];
    SetSignalWakeFd(wake_[1]);
  }
  InstallSignals();
}

TerminalBackend::~TerminalBackend() {
  if (takenOver_) GiveBack();
  gSignals.wakeFd = -1;
  SetSignalWakeFd(-1);
  if (wake_[0] >= 0) close(wake_[0]);
  if (wake_[1] >= 0) close(wake_[1]);
}

void TerminalBackend::InstallSignals() {
  // SIGTERM, SIGHUP, SIGINT and SIGQUIT are the platform's ending signals;
  // this backend gives them the way to give the terminal back.
  SetSignalRelease(RestoreTerminalFromSignal);
  InstallEndingSignals();
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = OnResize;
  sa.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &sa, nullptr);
  sa.sa_handler = OnContinue;
  sigaction(SIGCONT, &sa, nullptr);
  sa.sa_handler = OnStop;
  sigaction(SIGTSTP, &sa, nullptr);
}

void TerminalBackend::ReadTerminalSize() {
  struct winsize ws {};
  if (ioctl(1, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    termRows_ = ws.ws_row;
    termCols_ = ws.ws_col;
  }
}

void TerminalBackend::HandleSignals(bool repaint) {
  bool changed = false;
  if (gSignals.resized) {
    gSignals.resized = 0;
    ReadTerminalSize();
    painter_.Resized();
    if (takenOver_) SetReleaseString();
    changed = true;
  }
  if (gSignals.continued) {
    gSignals.continued = 0;
    if (takenOver_ && inTty_) tcsetattr(0, TCSANOW, &gSignals.rawModes);
    painter_.Invalidate();
    changed = true;
  }
  if (changed && repaint && pc_) Refresh(*pc_);
}

void TerminalBackend::AwaitInput(bool repaint) {
  if (EndRequested()) throw KeyboardGone{"ended by a signal"};
  if (eof_) throw KeyboardGone{"end of input"};
  struct pollfd fds[2] = {{0, POLLIN, 0}, {wake_[0], POLLIN, 0}};
  int r = poll(fds, wake_[0] >= 0 ? 2 : 1, decoder_.Pending() ? 50 : -1);
  if (r < 0) {
    if (errno == EINTR) {
      HandleSignals(repaint);
      return;
    }
    throw KeyboardGone{"the keyboard cannot be read"};
  }
  if (r == 0) {
    decoder_.Flush(keys_);
    return;
  }
  if (wake_[0] >= 0 && (fds[1].revents & POLLIN)) {
    char buf[64];
    while (read(wake_[0], buf, sizeof buf) > 0) {
    }
    HandleSignals(repaint);
  }
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
    char buf[256];
    ssize_t n = read(0, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
      decoder_.Flush(keys_);
      eof_ = true;
      return;
    }
    decoder_.Feed(std::string(buf, size_t(n)), keys_);
  }
}

uint8_t TerminalBackend::ReadKeyByte() {
  for (;;) {
    if (!keys_.empty()) {
      uint8_t k = keys_.front();
      keys_.pop_front();
      return k;
    }
    AwaitInput(true);
  }
}

bool TerminalBackend::WaitForKey(int rows, int cols) {
  for (;;) {
    if (!keys_.empty()) return true;
    HandleSignals(false);
    // A resize is the caller's to take up: it draws the screen anew, so
    // the old one is not painted into the new size first.
    if (termRows_ != rows || termCols_ != cols) return false;
    if (pc_) Refresh(*pc_);
    AwaitInput(false);
  }
}

int64_t TerminalBackend::MillisecondsSinceMidnight() {
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  time_t secs = ts.tv_sec;
  struct tm local {};
  localtime_r(&secs, &local);
  return ((int64_t(local.tm_hour) * 60 + local.tm_min) * 60 + local.tm_sec) * 1000 +
         ts.tv_nsec / 1000000;
}

void TerminalBackend::EchoConsole(const std::string& cp866) {
  std::string out;
  for (unsigned char c : cp866) {
    if (c == '\r' || c == '\n' || c == '\b' || c == '\t' || c == 7) out += char(c);
    else out += Cp866Glyph(c);
  }
  WriteAll(1, out);
}

void TerminalBackend::ErrorOutput(const std::string& text) {
  std::string line = text;
  if (line.empty() || line.back() != '\n') line += '\n';
  WriteAll(2, line);
}

int32_t TerminalBackend::WriteStandardOutput(const uint8_t* bytes, int32_t count) {
  int32_t done = 0;
  while (done < count) {
    const ssize_t n = write(1, bytes + done, size_t(count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // A pipe left non-blocking by whoever made it: wait until it drains.
        struct pollfd out = {1, POLLOUT, 0};
        if (poll(&out, 1, -1) >= 0 || errno == EINTR) continue;
      }
      if (done > 0) break;
      if (errno == EPIPE) return -DosErrBrokenPipe;
      if (errno == ENOSPC || errno == EDQUOT) return -DosErrDiskFull;
      return -DosErrWriteFault;
    }
    done += int32_t(n);
  }
  return done;
}

void TerminalBackend::Refresh(const Machine& pc) {
  pc_ = &pc;
  if (!outTty_ || !takenOver_ || !adopted_) return;
  WriteAll(1, painter_.Paint(pc, termRows_, termCols_));
}

void TerminalBackend::TakeOver() {
  if (takenOver_) return;
  if (inTty_ && tcgetattr(0, &saved_) == 0) {
    struct termios raw = saved_;
    raw.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~tcflag_t(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    gSignals.saved = saved_;
    gSignals.rawModes = raw;
    // TCSANOW: keys typed ahead of the take-over are kept, not flushed.
    if (tcsetattr(0, TCSANOW, &raw) == 0) gSignals.raw = 1;
  }
  if (outTty_) {
    // A child program may have run meanwhile, and the terminal changed its
    // size under it.
    ReadTerminalSize();
  }
  takenOver_ = true;
  SetReleaseString();
  painter_.Resized();
}

void TerminalBackend::SetReleaseString() {
  if (!outTty_) return;
  // What a signal writes when it must give the terminal back at once: the
  // handlers read it, so they wait while it changes.
  std::string rel = painter_.caps().sgr0 + painter_.caps().cnorm +
                    ParamString(painter_.caps().cup, std::max(termRows_ - 1, 0), 0) + "\r\n";
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old);
  gSignals.releaseLength = std::min(rel.size(), sizeof gSignals.release);
  std::memcpy(gSignals.release, rel.data(), gSignals.releaseLength);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

void TerminalBackend::AdoptScreen(const Machine& pc) {
  pc_ = &pc;
  if (adopted_) return;
  adopted_ = true;
  painter_.TakeOver(pc);
}

void TerminalBackend::GiveBack() {
  if (!takenOver_) return;
  if (outTty_ && pc_ && adopted_) WriteAll(1, painter_.Release(*pc_, termRows_, termCols_));
  if (gSignals.raw) {
    tcsetattr(0, TCSADRAIN, &saved_);
    gSignals.raw = 0;
  }
  gSignals.releaseLength = 0;
  takenOver_ = false;
}

void TerminalBackend::Bell() {
  if (outTty_) WriteAll(1, painter_.caps().bel.empty() ? "\a" : painter_.caps().bel);
}

}  // namespace

std::unique_ptr<Backend> MakeTerminalBackend() { return std::make_unique<TerminalBackend>(); }

}  // namespace qv
