// The real backend: the terminal on standard input and output, through
// terminfo. Its pure parts (the key decoder, the attribute mapping and the
// cell painter; the glyph table is platform/glyphs.h) are declared here so
// that tests can drive them without a terminal.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/glyphs.h"
#include "platform/machine.h"

namespace qv {

// The backend the program runs on: a terminal when standard output is one,
// otherwise an 80x25 adapter that shows nothing and reads keys from stdin.
std::unique_ptr<Backend> MakeTerminalBackend();

// ---- keys -----------------------------------------------------------------
// Terminal input bytes in, PC key codes out (an extended key as 0, scan).
// Knows the common xterm/tmux/rxvt/linux CSI and SS3 forms; terminfo key
// strings are added with AddSequence. Unknown escape sequences are dropped
// whole; UTF-8 text becomes CP866, what CP866 cannot show is dropped.
class KeyDecoder {
 public:
  // backspaceByte: what the terminal sends for Backspace (terminfo kbs),
  // 7Fh or 08h; it gives 8 and the other of the two gives 127.
  explicit KeyDecoder(uint8_t backspaceByte = 0x7F);
  void AddSequence(const std::string& bytes, std::vector<uint8_t> codes);
  // Feeds bytes; finished keys are appended to out.
  void Feed(const std::string& bytes, std::deque<uint8_t>& out);
  // True while a started sequence waits for more bytes.
  bool Pending() const { return !pending_.empty(); }
  // The wait for the rest of a sequence ran out: a lone ESC is the Esc key,
  // an unfinished sequence is Esc followed by its bytes as typed.
  void Flush(std::deque<uint8_t>& out);

 private:
  void FeedByte(uint8_t b, std::deque<uint8_t>& out);
  void Ordinary(uint8_t b, std::deque<uint8_t>& out);
  bool PrefixOfKnown(const std::string& s) const;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> table_;
  std::string pending_;
  uint8_t backspace_;
  uint32_t utf8Code_ = 0;
  int utf8Left_ = 0;
};

// ---- painting -------------------------------------------------------------
// The terminal's capabilities, from terminfo (or set by a test).
struct TerminalCaps {
  std::string cup, sgr0, setaf, setab, bold, smul, rev, civis, cnorm, ed, el, bel;
  int colours = 8;
  bool autoMarginGlitch = true;  // am without xenl: the last cell scrolls
  bool monochrome = false;       // mode 7: normal, bright, underline, reverse
};

// Fills caps and the terminal's key strings (name, bytes) from terminfo for
// the terminal on fd; false when terminfo knows no such terminal. The
// capabilities without parameters come with their padding applied.
bool LoadTerminfo(int fd, TerminalCaps& caps,
                  std::vector<std::pair<std::string, std::string>>& keys);
// A capability as the terminal is to get it: its padding ("$<5>") turned
// into what terminfo's rules (tputs) give for the terminal loaded, or
// dropped when none is loaded.
std::string PaddedString(const std::string& cap);
// A parameterised capability with its parameters filled in, padded.
std::string ParamString(const std::string& cap, int p1, int p2 = 0);
// The capabilities of an ANSI (xterm-like) terminal, for what terminfo lacks.
TerminalCaps AnsiCaps(int colours);

// The SGR string that shows a PC attribute (starting from sgr0).
std::string AttributeSequence(const TerminalCaps& caps, uint8_t attr, bool blink);

// Writes video memory to the terminal, only cells that differ from what it
// last wrote. Rows the program never changed since the take-over keep what
// the terminal showed.
class ScreenPainter {
 public:
  explicit ScreenPainter(TerminalCaps caps) : caps_(std::move(caps)) {}
  // The screen is being taken over: video memory as it is now is what the
  // terminal is taken to show in rows the program has not drawn.
  void TakeOver(const Machine& pc);
  // Everything drawn is repainted at the next Paint (contents unknown).
  void Invalidate();
  // The adapter cleared the screen by a mode set.
  void ModeSet() { modeSet_ = true; }
  // The terminal changed its size: what it shows is reflowed or stale, so
  // all drawn cells are written again and what lies beside and below the
  // emulated screen is cleared.
  void Resized() {
    Invalidate();
    clearOutside_ = true;
  }
  // The adapter took a new size (its memory cleared): as at the take-over,
  // the rows the program has not drawn since keep what the terminal shows.
  void AdapterResized(const Machine& pc);
  // The output bringing a terminal of rows x cols up to date.
  std::string Paint(const Machine& pc, int termRows, int termCols);
  // Output that leaves the terminal as a shell expects it: attributes off,
  // cursor visible at the BIOS cursor; a cursor below the terminal's last
  // row stands at the start of a new line below it.
  std::string Release(const Machine& pc, int termRows, int termCols);
  const TerminalCaps& caps() const { return caps_; }

 private:
  static constexpr uint32_t kUnknown = 0xFFFFFFFFu;
  // A cell cleared in the terminal's own colours.
  static constexpr uint32_t kDefaultBlank = 0xFFFFFFFEu;
  std::string MoveTo(int row, int col);
  const std::string& Attribute(uint8_t attr, bool blink);
  bool AllDrawnRowsBlank(const Machine& pc) const;
  void Reset(const Machine& pc, bool drawn);
  TerminalCaps caps_;
  std::vector<uint32_t> shadow_;    // what the terminal shows, per cell
  std::vector<uint32_t> snapshot_;  // video memory at the take-over
  std::vector<bool> rowDrawn_;      // rows the program has changed
  std::vector<bool> rightCleared_;  // drawn rows cleared beyond the adapter's columns
  std::vector<std::string> attrSequences_;  // per attribute and blink, once made
  int rows_ = 0, cols_ = 0;
  int curRow_ = -1, curCol_ = -1;
  int curAttr_ = -1;
  int cursorShown_ = -1;
  bool modeSet_ = false;
  bool clearOutside_ = false;
};

}  // namespace qv
