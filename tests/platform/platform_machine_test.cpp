// The machine's memory, arena, console, keyboard, clock and environment.
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform_fixture.h"

namespace qv_platform_test {
namespace {

using PlatformMachine = PlatformTest;

TEST_F(PlatformMachine, BiosDataAreaAtPowerOn) {
  EXPECT_EQ(pc.PeekByte(0x40, 0x49), 3);
  EXPECT_EQ(pc.PeekWord(0x40, 0x4A), 80);
  EXPECT_EQ(pc.PeekByte(0x40, 0x84), 24);
  EXPECT_EQ(pc.PeekByte(0x40, 0x62), 0);
  EXPECT_EQ(pc.PeekWord(0x40, 0x50), 0);
  EXPECT_EQ(pc.VideoSegment(), 0xB800);
  // 12:00 at 1573040 ticks a day
  EXPECT_EQ(pc.PeekDword(0x40, 0x6C), 786520u);
  // segment:offset really address the linear memory
  pc.PokeWord(0xB814, 0, 0x1F41);
  EXPECT_EQ(*pc.Linear(0xB8000 + 160 * 2), 0x41);
  EXPECT_EQ(pc.PeekByte(0xB800, 321), 0x1F);

  struct Case {
    int rows;
    bool mono;
    int biosRows;
    uint8_t mode;
  };
  for (Case c : std::vector<Case>{{25, true, 24, 7}, {50, false, 49, 3}, {300, false, 199, 3},
                                  {2, false, 4, 3}}) {
    qvtest::Rig shaped({.rows = c.rows, .mono = c.mono});
    qv::Machine& m = shaped.pc;
    EXPECT_EQ(m.PeekByte(0x40, 0x84), c.biosRows) << c.rows;
    EXPECT_EQ(m.PeekByte(0x40, 0x49), c.mode) << c.rows;
    EXPECT_EQ(m.VideoSegment(), c.mono ? 0xB000 : 0xB800);
  }
}

TEST(PlatformAdapter, TextModeTakesTheTerminalsSize) {
  struct Case {
    int termRows, termCols;
    int rows, cols;
  };
  const Case cases[] = {
      {25, 80, 25, 80},    {40, 120, 40, 120}, {20, 64, 20, 64},  {12, 40, 12, 40},
      {24, 70, 24, 64},    {24, 87, 24, 80},   {10, 39, 10, 40},  {10, 1, 10, 40},
      {50, 241, 50, 240},  {50, 999, 50, 240}, {2, 80, 5, 80},    {300, 80, 200, 80},
      // 64 KB of video memory: 136 rows of 240 columns.
      {200, 240, 136, 240},
  };
  for (const Case& c : cases) {
    qvtest::Rig shaped({.rows = c.termRows, .cols = c.termCols});
    qv::Machine& m = shaped.pc;
    EXPECT_EQ(m.ScreenColumns(), c.cols) << c.termRows << "x" << c.termCols;
    EXPECT_EQ(m.ScreenRows(), c.rows) << c.termRows << "x" << c.termCols;
    EXPECT_LE(c.rows * c.cols * 2, 0x10000);
    // Every cell of the screen is in reach of the segment's offsets, and
    // the mode set clears all of them.
    m.PokeWord(0xB800, uint16_t(c.rows * c.cols * 2 - 2), 0x1F41);
    m.SetVideoMode(3);
    EXPECT_EQ(m.PeekWord(0xB800, uint16_t(c.rows * c.cols * 2 - 2)), 0x0720);
    EXPECT_EQ(m.ScreenColumns(), c.cols);
  }
}

TEST(PlatformAdapter, ResizeSetsTheModeAgainAndConvertKeepsTheStandardScreen) {
  qvtest::Rig rig({.rows = 25, .cols = 80});
  qv::TestBackend& tb = rig.backend;
  qv::Machine& m = rig.pc;
  EXPECT_FALSE(m.ScreenSizeChanged());
  // A few columns more than a multiple of 8: the same mode fits.
  tb.cols = 85;
  EXPECT_FALSE(m.ScreenSizeChanged());
  tb.rows = 40;
  tb.cols = 123;
  EXPECT_TRUE(m.ScreenSizeChanged());
  EXPECT_EQ(m.ScreenColumns(), 80);  // nothing changes until the program follows
  m.PokeWord(0xB800, 0, 0x1F41);
  m.FollowTerminalSize();
  EXPECT_FALSE(m.ScreenSizeChanged());
  EXPECT_EQ(m.ScreenColumns(), 120);
  EXPECT_EQ(m.PeekByte(0x40, 0x84), 39);
  EXPECT_EQ(m.PeekWord(0xB800, 0), 0x0720);  // as a mode set: cleared
  // The wait for a key stops for a resize queued among the keys.
  tb.Press('a');
  tb.ResizeAfterKeys(20, 64);
  tb.Press('b');
  EXPECT_TRUE(m.WaitForKey());
  EXPECT_EQ(m.ReadRawKey(), 'a');
  EXPECT_FALSE(m.WaitForKey());
  m.FollowTerminalSize();
  EXPECT_EQ(m.ScreenColumns(), 64);
  EXPECT_EQ(m.ScreenRows(), 20);
  EXPECT_TRUE(m.WaitForKey());
  EXPECT_EQ(m.ReadRawKey(), 'b');

  // Convert mode: 80 x 25 in colour on any terminal, and no resize counts.
  qvtest::Rig converting({.rows = 50, .cols = 132, .mono = true});
  qv::Machine& c = converting.pc;
  EXPECT_EQ(c.ScreenColumns(), 128);
  c.KeepStandardScreen();
  EXPECT_EQ(c.ScreenColumns(), 80);
  EXPECT_EQ(c.ScreenRows(), 25);
  EXPECT_EQ(c.PeekByte(0x40, 0x49), 3);
  EXPECT_FALSE(c.ScreenSizeChanged());
  c.FollowTerminalSize();
  EXPECT_EQ(c.ScreenColumns(), 80);
}

TEST_F(PlatformMachine, VideoModeAndLargeFont) {
  pc.PokeWord(0xB800, 0, 0x1F41);
  pc.SetCursorPosition(5, 6);
  pc.SelectScanLines(0);
  pc.SetVideoMode(pc.PeekByte(0x40, 0x49));
  pc.LoadRomFont8x14();
  EXPECT_EQ(pc.PeekByte(0x40, 0x84), 13);
  EXPECT_EQ(pc.PeekWord(0xB800, 0), 0x0720);  // the mode set cleared it
  EXPECT_EQ(pc.PeekWord(0x40, 0x50), 0);
  pc.SelectScanLines(2);
  pc.SetVideoMode(pc.PeekByte(0x40, 0x49));
  EXPECT_EQ(pc.PeekByte(0x40, 0x84), 24);

  pc.SetCursorPosition(0, 25);
  EXPECT_FALSE(pc.CursorVisible());  // a row equal to the row count hides it
  pc.SetCursorPosition(0, 24);
  EXPECT_TRUE(pc.CursorVisible());
  pc.SetCursorShape(0x2000);
  EXPECT_FALSE(pc.CursorVisible());
  pc.SelectBlink(false);
  EXPECT_FALSE(pc.BlinkEnabled());
}

TEST_F(PlatformMachine, ArenaAllocatesParagraphsUntilExhausted) {
  pc.SetArenaBytes(3 * 16384 + 100);
  std::vector<uint16_t> segs;
  uint16_t seg = 0;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(pc.AllocateParagraphs(1024, seg), qv::DosErrNone);
    EXPECT_NE(seg, 0);
    EXPECT_LT(seg, 0xA000);
    segs.push_back(seg);
  }
  EXPECT_EQ(segs[1] - segs[0], 1024);
  EXPECT_EQ(pc.FreeArenaBytes(), 96u);  // 100 rounded down to paragraphs
  EXPECT_EQ(pc.AllocateParagraphs(1024, seg), qv::DosErrNoMemory);
  EXPECT_EQ(pc.AllocateParagraphs(6, seg), qv::DosErrNone);
  EXPECT_EQ(pc.AllocateParagraphs(1, seg), qv::DosErrNoMemory);
  // a freed block's room is found again
  EXPECT_EQ(pc.FreeParagraphs(segs[1]), qv::DosErrNone);
  EXPECT_EQ(pc.FreeParagraphs(segs[1]), 9);
  EXPECT_EQ(pc.FreeParagraphs(0x1234), 9);
  ASSERT_EQ(pc.AllocateParagraphs(1000, seg), qv::DosErrNone);
  EXPECT_EQ(seg, segs[1]);
  ASSERT_EQ(pc.AllocateParagraphs(24, seg), qv::DosErrNone);
  EXPECT_EQ(seg, segs[1] + 1000);
  // the default arena holds what the viewer asks for at once
  qvtest::Rig fresh;
  qv::Machine& m = fresh.pc;
  ASSERT_EQ(m.AllocateParagraphs(3757, seg), qv::DosErrNone);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(m.AllocateParagraphs(1024, seg), qv::DosErrNone);
}

TEST_F(PlatformMachine, ConsoleWritesWrapsAndScrolls) {
  qv::ScreenReader screen{pc};
  pc.textAttr = 0x1E;
  pc.ConsoleWrite("Hi\r\nthere\b!");
  EXPECT_EQ(b.consoleLog, "Hi\r\nthere\b!");  // echoed before the take-over
  EXPECT_EQ(screen.Row(0).substr(0, 3), "Hi ");
  EXPECT_EQ(screen.Row(1).substr(0, 5), "ther!");
  EXPECT_EQ(screen.Attr(0, 0), 0x1E);
  EXPECT_EQ(pc.CursorColumn(), 5);
  EXPECT_EQ(pc.CursorRow(), 1);

  pc.TakeOverTerminal();
  b.consoleLog.clear();
  pc.SetCursorPosition(78, 24);
  pc.textAttr = 0x4F;
  pc.ConsoleWrite("abc");
  EXPECT_EQ(b.consoleLog, "");  // the screen shows it now
  EXPECT_EQ(screen.Char(78, 23), 'a');
  EXPECT_EQ(screen.Char(79, 23), 'b');
  EXPECT_EQ(screen.Char(0, 24), 'c');
  EXPECT_EQ(screen.Attr(1, 24), 0x4F);  // the new row takes the text attribute
  EXPECT_EQ(screen.Row(0).substr(0, 5), "ther!");  // scrolled up by one
  EXPECT_EQ(pc.CursorColumn(), 1);
  EXPECT_EQ(pc.CursorRow(), 24);

  pc.ConsoleWrite("\a");
  EXPECT_EQ(b.bells, 1);
  pc.SetCursorPosition(10, 3);
  pc.textAttr = 0x70;
  pc.ConsoleClearToEndOfRow();
  EXPECT_EQ(screen.Attr(9, 3), 0x00);  // untouched since power-on
  EXPECT_EQ(screen.Attr(10, 3), 0x70);
  EXPECT_EQ(screen.Attr(79, 3), 0x70);
  EXPECT_EQ(screen.Char(79, 3), ' ');
  EXPECT_EQ(screen.Attr(0, 4), 0x00);
}

TEST_F(PlatformMachine, ConsoleReadLineEditsAsTheSearchPromptSays) {
  struct Case {
    std::vector<uint8_t> keys;
    int maxLen;
    std::string line;
    std::string shown;  // the row from column 0 afterwards
  };
  const std::vector<Case> cases = {
      {{'a', 'b', 8, 'c', 13}, 126, "ac", "ac  "},
      {{'a', 'b', 19, 19, 19, 'x', 13}, 126, "x", "x   "},
      {{'a', 'b', 27, 'c', 'd', 13}, 126, "cd", "cd  "},
      {{'a', 'b', 1, 'z', 13}, 126, "z", "z   "},
      {{'a', 3, 9, 10, 127, 26, 'b', 13}, 126, "ab", "ab  "},
      {{'a', 0, 72, 'b', 0, 83, 13}, 126, "ab", "ab  "},
      {{'a', 'b', 'c', 'd', 'e', 13}, 3, "abc", "abc "},
      {{0xA0, 0xE0, 13}, 126, "\xA0\xE0", "\xA0\xE0  "},
      {{13}, 126, "", "    "},
  };
  for (const Case& c : cases) {
    qvtest::Rig reading;
    qv::Machine& m = reading.pc;
    qv::TestBackend& tb = reading.backend;
    tb.keys.assign(c.keys.begin(), c.keys.end());
    m.SetCursorPosition(0, 2);
    EXPECT_EQ(m.ConsoleReadLine(c.maxLen), c.line);
    EXPECT_EQ(qv::ScreenReader{m}.Row(2).substr(0, 4), c.shown);
    EXPECT_TRUE(tb.keys.empty());
    EXPECT_EQ(m.CursorRow(), 2);
  }
  // deleting back over a wrapped line reaches the row above
  b.keys = {};
  pc.SetCursorPosition(79, 5);
  b.Type("xy\b\b\r");
  EXPECT_EQ(pc.ConsoleReadLine(126), "");
  EXPECT_EQ(qv::ScreenReader{pc}.Char(79, 5), ' ');
}

TEST_F(PlatformMachine, KeysRunningOutThrowInsteadOfHanging) {
  b.PressExtended(59);
  b.Press(27);
  EXPECT_EQ(pc.ReadRawKey(), 0);
  EXPECT_EQ(pc.ReadRawKey(), 59);
  EXPECT_EQ(pc.ReadRawKey(), 27);
  EXPECT_THROW(pc.ReadRawKey(), qv::KeyboardGone);
  EXPECT_THROW(pc.ConsoleReadLine(10), qv::KeyboardGone);
  EXPECT_GE(b.refreshes, 3);  // the view is brought up to date before each read
}

TEST_F(PlatformMachine, TickCountFromTheClock) {
  struct Case {
    int64_t ms;
    uint32_t ticks;
  };
  for (Case c : std::vector<Case>{{0, 0},
                                  {55, 1},
                                  {3600000, 65543},
                                  {43200000, 786520},
                                  {86399999, 1573039},
                                  {86400000, 0}}) {
    b.clockMs = c.ms;
    EXPECT_EQ(pc.ReadTickCount(), c.ticks) << c.ms;
    EXPECT_EQ(pc.PeekDword(0x40, 0x6C), c.ticks);
  }
  // a step per read lets busy waits end
  b.clockMs = 1000;
  b.clockStepMs = 55;
  uint32_t first = pc.ReadTickCount();
  EXPECT_GT(pc.ReadTickCount(), first);
  // speaker on is one bell
  pc.Speaker(true);
  pc.Speaker(true);
  pc.Speaker(false);
  EXPECT_EQ(b.bells, 1);
}

TEST_F(PlatformMachine, EnvironmentAndTemp) {
  std::string v;
  EXPECT_FALSE(pc.GetEnvironment("HOME", v));  // the map replaces the host's
  EXPECT_TRUE(pc.GetEnvironment("TEMP", v));
  EXPECT_EQ(v, "/tmp");
  b.env["TMPDIR"] = "/var/tmp";
  EXPECT_TRUE(pc.GetEnvironment("TEMP", v));
  EXPECT_EQ(v, "/var/tmp");
  b.env["TEMP"] = "C:\\TEMP";
  EXPECT_TRUE(pc.GetEnvironment("TEMP", v));
  EXPECT_EQ(v, "C:\\TEMP");
  b.env["COMSPEC"] = "/bin/sh";
  EXPECT_TRUE(pc.GetEnvironment("COMSPEC", v));
  EXPECT_EQ(v, "/bin/sh");
  b.useHostEnvironment = true;
  setenv("QV_PLATFORM_PROBE", "yes", 1);
  EXPECT_TRUE(pc.GetEnvironment("QV_PLATFORM_PROBE", v));
  EXPECT_EQ(v, "yes");
  unsetenv("QV_PLATFORM_PROBE");
}

TEST_F(PlatformMachine, ProgramPathInDosForm) {
  Put("binaries dir/quenlow");
  b.programHostPath = Host("binaries dir/quenlow");
  EXPECT_EQ(pc.ProgramPath(), pc.DosFormOf(Host("binaries dir")) + "\\QUENLOW");
  EXPECT_EQ(pc.ProgramPath().substr(pc.ProgramPath().size() - 17), "\\BINARI~1\\QUENLOW");
  // on the real backend it is the running executable
  EXPECT_EQ(b.Backend::ProgramHostPath(), std::filesystem::read_symlink("/proc/self/exe").string());
}

TEST_F(PlatformMachine, HostCommandRunsInTheMachinesDirectory) {
  ASSERT_EQ(pc.ChangeDirectory(Dos()), 0);
  pc.TakeOverTerminal();
  int before = b.giveBacks;
  EXPECT_EQ(pc.RunHostCommand("pwd > out.txt; exit 3"), 3);
  EXPECT_EQ(b.giveBacks, before + 1);
  EXPECT_TRUE(b.takenOver);  // taken over again afterwards
  std::ifstream in(dir / "out.txt");
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(std::filesystem::canonical(line), std::filesystem::canonical(dir));
}

}  // namespace
}  // namespace qv_platform_test
