// The terminal backend's pure parts: key decoding, glyphs, attributes and
// the painter that writes only changed cells.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/terminal_backend.h"
#include "rig.h"

namespace {

std::vector<uint8_t> DecodeKeys(const std::string& bytes, uint8_t kbs = 0x7F, bool flush = true) {
  qv::KeyDecoder d(kbs);
  std::deque<uint8_t> out;
  d.Feed(bytes, out);
  if (flush) d.Flush(out);
  return {out.begin(), out.end()};
}

using Codes = std::vector<uint8_t>;

TEST(PlatformKeyDecoder, TerminalInputBecomesPcKeyCodes) {
  struct Case {
    std::string bytes;
    Codes codes;
  };
  const std::vector<Case> cases = {
      {"\r", {13}},
      {"\n", {10}},
      {"\x7f", {8}},
      {"\x08", {127}},
      {"\t", {9}},
      {"\x1b[Z", {0, 15}},
      {"\x11\x03\x1a", {17, 3, 26}},
      {"\x1b", {27}},
      {"\x1b\x1b", {27, 27}},
      {"\x1bOP\x1bOQ\x1bOR\x1bOS", {0, 59, 0, 60, 0, 61, 0, 62}},
      {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~", {0, 59, 0, 60, 0, 61, 0, 62}},
      {"\x1b[[A\x1b[[E", {0, 59, 0, 63}},
      {"\x1b[15~\x1b[17~\x1b[18~\x1b[19~", {0, 63, 0, 64, 0, 65, 0, 66}},
      {"\x1b[18;2~", {0, 90}},
      {"\x1b[31~", {0, 90}},
      {"\x1b[H\x1bOH\x1b[1~\x1b[7~", {0, 71, 0, 71, 0, 71, 0, 71}},
      {"\x1b[F\x1bOF\x1b[4~\x1b[8~", {0, 79, 0, 79, 0, 79, 0, 79}},
      {"\x1b[5~\x1b[6~", {0, 73, 0, 81}},
      {"\x1b[A\x1b[B\x1b[D\x1b[C", {0, 72, 0, 80, 0, 75, 0, 77}},
      {"\x1bOA\x1bOB\x1bOD\x1bOC", {0, 72, 0, 80, 0, 75, 0, 77}},
      {"\x1b[3~", {0, 83}},
      {"\x1b[1;3A\x1b[5;2~", {0, 72, 0, 73}},  // unlisted modifiers: the key itself
      {"\x1b[1;5C", {0, 116}},
      {"\x1b[99~x", {'x'}},                  // unknown sequences vanish whole
      {"\x1b[200~", {}},
      {"\xd0\x9f\xd1\x80\xd0\xb8", {0x8F, 0xE0, 0xA8}},  // "При"
      {"\xd1\x91\xe2\x94\x80", {0xF1, 0xC4}},             // ё and a box line
      {"\xe2\x82\xac!", {'!'}},                           // the euro sign has no CP866 code
      {"\xff\x80z", {'z'}},                               // no UTF-8 at all
      {"\x1bx", {0, 45}},                                 // Alt-x, not Esc and x
      {"\x1b[", {27, '['}},                               // Esc typed before [
  };
  for (const Case& c : cases) {
    std::string shown;
    for (unsigned char ch : c.bytes) shown += "\\x" + std::to_string(ch);
    EXPECT_EQ(DecodeKeys(c.bytes), c.codes) << shown;
  }
  // a terminal whose Backspace sends 08h
  EXPECT_EQ(DecodeKeys("\x08\x7f", 0x08), (Codes{8, 127}));
}

TEST(PlatformKeyDecoder, WaitsForTheRestOfASequence) {
  qv::KeyDecoder d;
  std::deque<uint8_t> out;
  d.Feed("\x1b[1", out);
  EXPECT_TRUE(d.Pending());
  EXPECT_TRUE(out.empty());
  d.Feed("8;2~", out);
  EXPECT_EQ(Codes(out.begin(), out.end()), (Codes{0, 90}));
  out.clear();
  d.Feed("\xd0", out);  // half a Cyrillic letter
  d.Feed("\x96", out);
  EXPECT_EQ(Codes(out.begin(), out.end()), (Codes{0x86}));  // Ж
  // the terminal's own strings count, even in forms nobody else uses
  qv::KeyDecoder own;
  own.AddSequence("\x1b[[Z", {0, 67});
  out.clear();
  own.Feed("\x1b[[Z", out);
  EXPECT_EQ(Codes(out.begin(), out.end()), (Codes{0, 67}));
}

TEST(PlatformGlyphs, RomFontAsUtf8) {
  struct Case {
    uint8_t code;
    const char* utf8;
  };
  const std::vector<Case> cases = {
      {0x00, " "},  {0x01, "☺"}, {0x04, "♦"}, {0x10, "►"}, {0x11, "◄"}, {0x18, "↑"},
      {0x1F, "▼"},  {0x20, " "}, {0x41, "A"}, {0x5C, "\\"}, {0x7F, "⌂"}, {0x80, "А"},
      {0x9F, "Я"},  {0xA0, "а"}, {0xB0, "░"}, {0xB3, "│"}, {0xC4, "─"}, {0xC9, "╔"},
      {0xDB, "█"},  {0xE0, "р"}, {0xEF, "я"}, {0xF0, "Ё"}, {0xF1, "ё"}, {0xFC, "№"},
      {0xFE, "■"},  {0xFF, " "},
  };
  for (const Case& c : cases) EXPECT_STREQ(qv::Cp866Glyph(c.code), c.utf8) << int(c.code);
  // typed text maps back to the same codes
  EXPECT_EQ(qv::Cp866OfUnicode(0x0416), 0x86);
  EXPECT_EQ(qv::Cp866OfUnicode(0x2550), 0xCD);
  EXPECT_EQ(qv::Cp866OfUnicode('a'), 'a');
  EXPECT_EQ(qv::Cp866OfUnicode(0x20AC), -1);
}

TEST(PlatformAttributes, PcAttributesOntoTerminalColours) {
  qv::TerminalCaps c16 = qv::AnsiCaps(16), c8 = qv::AnsiCaps(8), mono = qv::AnsiCaps(2);
  mono.monochrome = true;
  struct Case {
    const qv::TerminalCaps* caps;
    uint8_t attr;
    bool blink;
    std::string sgr;
  };
  const std::string r = "\x1b[0m";
  const std::vector<Case> cases = {
      {&c16, 0x07, false, r + "\x1b[37m\x1b[40m"},
      {&c16, 0x1F, false, r + "\x1b[97m\x1b[44m"},   // white on blue
      {&c16, 0x4E, false, r + "\x1b[93m\x1b[41m"},   // yellow on red
      {&c16, 0x3A, false, r + "\x1b[92m\x1b[46m"},   // light green on cyan
      {&c16, 0x9F, false, r + "\x1b[97m\x1b[104m"},  // bright background
      {&c16, 0x9F, true, r + "\x1b[97m\x1b[44m"},    // blinking: plain background
      {&c16, 0x60, false, r + "\x1b[30m\x1b[43m"},   // brown background
      {&c8, 0x1F, false, r + "\x1b[1m\x1b[37m\x1b[44m"},
      {&c8, 0xC0, false, r + "\x1b[30m\x1b[41m"},
      {&mono, 0x07, false, r},
      {&mono, 0x0F, false, r + "\x1b[1m"},
      {&mono, 0x01, false, r + "\x1b[4m"},
      {&mono, 0x09, false, r + "\x1b[4m\x1b[1m"},
      {&mono, 0x70, false, r + "\x1b[7m"},
      {&mono, 0x00, false, r},
  };
  for (const Case& c : cases)
    EXPECT_EQ(qv::AttributeSequence(*c.caps, c.attr, c.blink), c.sgr) << std::hex << int(c.attr);
}

// The rig's machine with a painter for it.
struct PainterRig {
  qvtest::Rig rig;
  qv::Machine& pc = rig.pc;
  qv::ScreenPainter painter{qv::AnsiCaps(16)};
  void Cell(int col, int row, uint8_t ch, uint8_t attr) {
    pc.PokeWord(0xB800, uint16_t((row * 80 + col) * 2), uint16_t(ch | (attr << 8)));
  }
  static int Count(const std::string& s, const std::string& what) {
    int n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
  }
};

TEST(PlatformPainter, WritesOnlyChangedCellsAndKeepsUntouchedRows) {
  PainterRig rig;
  rig.pc.ConsoleWrite("banner\r\n");
  rig.pc.SetCursorPosition(0, 25);  // hidden
  rig.painter.TakeOver(rig.pc);
  // nothing changed since the take-over: no cell is written
  std::string out = rig.painter.Paint(rig.pc, 25, 80);
  EXPECT_EQ(out, "\x1b[?25l");
  rig.Cell(3, 5, 'A', 0x1F);
  out = rig.painter.Paint(rig.pc, 25, 80);
  // the row became the program's: all its 80 cells are written once
  EXPECT_EQ(PainterRig::Count(out, "\x1b[6;1H"), 1);
  EXPECT_NE(out.find("\x1b[97m\x1b[44mA"), std::string::npos);
  EXPECT_EQ(PainterRig::Count(out, "\x1b[1;1H"), 0);  // the banner row is left alone
  out = rig.painter.Paint(rig.pc, 25, 80);
  EXPECT_EQ(out, "");
  rig.Cell(10, 5, 0xC4, 0x1F);
  rig.Cell(11, 5, 0x01, 0x1F);
  out = rig.painter.Paint(rig.pc, 25, 80);
  EXPECT_EQ(out, "\x1b[6;11H\x1b[0m\x1b[97m\x1b[44m─☺");
  // after a child program everything drawn is written again, untouched rows not
  rig.painter.Invalidate();
  out = rig.painter.Paint(rig.pc, 25, 80);
  EXPECT_EQ(PainterRig::Count(out, "\x1b[6;1H"), 1);
  EXPECT_EQ(PainterRig::Count(out, "\x1b[1;1H"), 0);
  EXPECT_EQ(PainterRig::Count(out, "─☺"), 1);
  // switching blinking off shows bright backgrounds: those cells change
  rig.Cell(0, 7, 'B', 0x9F);
  rig.painter.Paint(rig.pc, 25, 80);
  rig.pc.SelectBlink(false);
  out = rig.painter.Paint(rig.pc, 25, 80);
  EXPECT_EQ(out, "\x1b[8;1H\x1b[0m\x1b[97m\x1b[104mB");
}

TEST(PlatformPainter, ClipsToASmallerTerminalAndShowsTheCursor) {
  PainterRig rig;
  rig.painter.TakeOver(rig.pc);
  for (int c = 0; c < 80; ++c) rig.Cell(c, 0, 'x', 0x07);
  for (int c = 0; c < 80; ++c) rig.Cell(c, 24, 'y', 0x07);
  rig.pc.SetCursorPosition(5, 0);
  std::string out = rig.painter.Paint(rig.pc, 20, 40);
  EXPECT_EQ(PainterRig::Count(out, "x"), 40);
  EXPECT_EQ(PainterRig::Count(out, "y"), 0);
  EXPECT_EQ(out.substr(out.size() - 12), "\x1b[1;6H\x1b[?25h");
  // the mode set clears the whole screen, the terminal's extra rows too
  rig.pc.SetVideoMode(3);
  rig.painter.ModeSet();
  out = rig.painter.Paint(rig.pc, 30, 80);
  EXPECT_NE(out.find("\x1b[26;1H\x1b[0m\x1b[J"), std::string::npos);
  EXPECT_EQ(PainterRig::Count(out, "x"), 0);
  // a resize writes every drawn cell again and clears what lies outside
  for (int c = 0; c < 80; ++c) rig.Cell(c, 3, 'z', 0x07);
  rig.painter.Paint(rig.pc, 30, 80);
  rig.painter.Resized();
  out = rig.painter.Paint(rig.pc, 30, 100);
  EXPECT_EQ(PainterRig::Count(out, "z"), 80);
  EXPECT_NE(out.find("z\x1b[0m\x1b[K"), std::string::npos);
  EXPECT_NE(out.find("\x1b[26;1H\x1b[0m\x1b[J"), std::string::npos);
}

TEST(PlatformPainter, ColumnsRightOfTheAdapterAreClearedOncePerDrawnRow) {
  PainterRig rig;
  rig.pc.ConsoleWrite("banner\r\n");
  rig.painter.TakeOver(rig.pc);
  rig.Cell(0, 4, 'A', 0x1F);
  // 84 columns of terminal for 80 of adapter: the drawn row is cleared
  // from column 81 on, in the terminal's own colours; the banner row not.
  std::string out = rig.painter.Paint(rig.pc, 25, 84);
  EXPECT_EQ(PainterRig::Count(out, "\x1b[0m\x1b[K"), 1);
  EXPECT_EQ(PainterRig::Count(out, "\x1b[1;81H"), 0);
  rig.Cell(1, 4, 'B', 0x1F);
  out = rig.painter.Paint(rig.pc, 25, 84);
  EXPECT_EQ(PainterRig::Count(out, "\x1b[K"), 0);
}

TEST(PlatformPainter, AResizedAdapterKeepsTheRowsItHasNotDrawn) {
  qvtest::Rig rig({.rows = 25, .cols = 80});
  qv::TestBackend& tb = rig.backend;
  qv::Machine& pc = rig.pc;
  qv::ScreenPainter painter{qv::AnsiCaps(16)};
  pc.ConsoleWrite("kept row\r\n");
  painter.TakeOver(pc);
  tb.rows = 30;
  tb.cols = 120;
  pc.FollowTerminalSize();
  painter.AdapterResized(pc);
  for (int c = 0; c < 120; ++c)
    pc.PokeWord(0xB800, uint16_t((2 * 120 + c) * 2), uint16_t('v' | (0x07 << 8)));
  pc.SetCursorPosition(0, 30);  // hidden
  std::string out = painter.Paint(pc, 30, 120);
  // Only the row the program drew is written: 120 cells of it.
  EXPECT_EQ(PainterRig::Count(out, "v"), 120);
  EXPECT_EQ(PainterRig::Count(out, "\x1b[1;1H"), 0);
  EXPECT_EQ(PainterRig::Count(out, "\x1b[2;1H"), 0);
  EXPECT_EQ(PainterRig::Count(out, "\x1b[3;1H"), 1);
}

TEST(PlatformPainter, AViewClearedAllOverIsLeftInTheTerminalsColours) {
  PainterRig rig;
  rig.painter.TakeOver(rig.pc);
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) rig.Cell(c, r, 'p', 0x1F);
  rig.painter.Paint(rig.pc, 25, 80);
  // The shutdown's clear: NUL in 07h everywhere.
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) rig.Cell(c, r, 0x00, 0x07);
  std::string out = rig.painter.Paint(rig.pc, 25, 80);
  EXPECT_EQ(PainterRig::Count(out, "\x1b[0m\x1b[K"), 25);
  EXPECT_EQ(out.find("\x1b[37m"), std::string::npos);
  EXPECT_EQ(out.find("\x1b[40m"), std::string::npos);
  EXPECT_EQ(rig.painter.Paint(rig.pc, 25, 80), "");
  // A page with one cell of text keeps its blanks in the PC's colours.
  rig.Cell(0, 3, 'x', 0x07);
  out = rig.painter.Paint(rig.pc, 25, 80);
  EXPECT_NE(out.find("\x1b[37m\x1b[40m"), std::string::npos);
  EXPECT_EQ(PainterRig::Count(out, "\x1b[K"), 0);
}

TEST(PlatformPainter, ReleaseLeavesTheCursorForTheShell) {
  struct Case {
    int row, col, termRows;
    std::string tail;
  };
  const Case cases[] = {
      {0, 0, 25, "\x1b[1;1H\x1b[?25h"},
      {10, 7, 25, "\x1b[11;8H\x1b[?25h"},
      // below the last row: a new line under what the terminal shows
      {25, 0, 25, "\x1b[25;1H\r\n\x1b[?25h"},
      // below the adapter's rows on a taller terminal: the row under them
      {25, 0, 30, "\x1b[26;1H\x1b[?25h"},
  };
  for (const Case& c : cases) {
    PainterRig rig;
    rig.painter.TakeOver(rig.pc);
    rig.pc.SetCursorPosition(uint8_t(c.col), uint8_t(c.row));
    EXPECT_EQ(rig.painter.Release(rig.pc, c.termRows, 80), "\x1b[0m" + c.tail) << c.row;
  }
}

TEST(PlatformPainter, MonochromeShowsInvisibleCellsBlank) {
  qvtest::Rig rig({.mono = true});
  qv::Machine& pc = rig.pc;
  qv::TerminalCaps caps = qv::AnsiCaps(2);
  caps.monochrome = true;
  qv::ScreenPainter painter(caps);
  painter.TakeOver(pc);
  pc.PokeWord(0xB000, 0, 0x0041);  // attribute 00h: nothing shows
  pc.PokeWord(0xB000, 2, 0x7042);  // reverse
  std::string out = painter.Paint(pc, 25, 80);
  EXPECT_EQ(out.find('A'), std::string::npos);
  EXPECT_NE(out.find("\x1b[7mB"), std::string::npos);
}

}  // namespace
