// The program in a real terminal under the options and conditions that shape
// the screen: kept top rows, the last page left after exit, the large font,
// the monochrome adapter, small, tall and narrow terminals, a resize, and
// signals from outside.
#include <gtest/gtest.h>
#include <signal.h>

#include "terminal/terminal_walk_support.h"

namespace {

using qvwalk::WalkDir;
using qvwalk::WalkRun;
using qvwalk::WalkScreen;
using qvwalk::WalkSetting;
using qvwalk::WalkTerminal;
using qvwalk::WriteWholeFile;
namespace fs = std::filesystem;

const WalkSetting kModesSetting{"TmuxXterm256", "tmux", "xterm-256color", false, true};
const char kModesKeyBar[] =
    "F1Help F2Colors F3Addr F4HTM>TXT F5Dir F7Find F8Encodng EnterGoTo BsBack ESCExit";

class TerminalModes : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qvwalk::ProgramOnPath("tmux")) GTEST_SKIP() << "tmux is not installed";
    std::string page = "<HTML><TITLE>Modes page</TITLE><BODY>\n";
    for (int i = 1; i <= 70; ++i) page += "Modes line " + std::to_string(i) + "<BR>\n";
    page += "MODES-LAST</BODY></HTML>\n";
    WriteWholeFile(dir_ / "m.htm", page);
    term_ = std::make_unique<WalkTerminal>(kModesSetting, dir_.path());
  }

  void Start(WalkRun run) {
    run.args.push_back((dir_ / "m.htm").string());
    term_->Start(run);
    ASSERT_TRUE(term_->WaitForText("Modes page")) << term_->Dump();
  }
  void Leave() {
    term_->Keys("Escape");
    ASSERT_TRUE(term_->WaitForExit()) << term_->Dump();
    EXPECT_EQ(term_->ExitCode(), 0);
    EXPECT_EQ(term_->SttyBefore(), term_->SttyAfter());
  }

  WalkDir dir_;
  std::unique_ptr<WalkTerminal> term_;
};

TEST_F(TerminalModes, SkipTwoKeepsTheTopRowsOfTheTerminal) {
  WalkRun run;
  run.args = {"-S2"};
  run.before = "KEPT-ROW-ONE\r\nKEPT-ROW-TWO\r\n";
  Start(run);
  ASSERT_TRUE(term_->WaitForRow(2, "Modes page")) << term_->Dump();
  WalkScreen s = term_->last();
  EXPECT_EQ(s.Text(0), "KEPT-ROW-ONE") << s.All();
  EXPECT_EQ(s.Text(1), "KEPT-ROW-TWO") << s.All();
  EXPECT_EQ(s.Text(3).substr(0, 1), "[") << s.All();
  EXPECT_EQ(s.Text(24), kModesKeyBar) << s.All();
  Leave();
  s = term_->Capture();
  EXPECT_EQ(s.Text(0), "KEPT-ROW-ONE") << s.All();
  EXPECT_EQ(s.Text(1), "KEPT-ROW-TWO") << s.All();
  EXPECT_FALSE(s.Has("Modes page")) << s.All();
}

TEST_F(TerminalModes, RestrictedLeavesTheLastPageOnTheScreen) {
  WalkRun run;
  run.args = {"-R"};
  Start(run);
  term_->Keys("NPage");
  ASSERT_TRUE(term_->WaitForText("Modes line 30")) << term_->Dump();
  WalkScreen page = term_->last();
  Leave();
  WalkScreen after = term_->Capture();
  for (int r = 0; r < 25; ++r) EXPECT_EQ(after.Text(r), page.Text(r)) << "row " << r;
}

TEST_F(TerminalModes, LargeFontUsesFourteenRows) {
  WalkRun run;
  run.args = {"-F"};
  Start(run);
  ASSERT_TRUE(term_->WaitForRow(13, kModesKeyBar)) << term_->Dump();
  WalkScreen s = term_->last();
  EXPECT_EQ(s.Text(12), "Modes line 11") << s.All();
  for (int r = 14; r < 25; ++r) EXPECT_EQ(s.Text(r), "") << "row " << r << "\n" << s.All();
  Leave();
}

TEST_F(TerminalModes, NoColorGivesTheMonochromeAdapter) {
  WalkRun run;
  run.env = {{"NO_COLOR", "1"}};
  Start(run);
  ASSERT_TRUE(term_->WaitForRow(24, kModesKeyBar)) << term_->Dump();
  WalkScreen s = term_->last();
  // Normal, bright, underline and reverse only: no colour but black, grey
  // and white anywhere; the key labels (70h) in reverse.
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) {
      const auto& cell = s.At(r, c);
      for (int colour : {cell.fg, cell.bg}) {
        EXPECT_TRUE(colour == -1 || colour == 0 || colour == 7 || colour == 8 ||
                    colour == 15)
            << "row " << r << " col " << c << " colour " << colour;
      }
    }
  }
  const auto& label = s.At(24, 2);
  EXPECT_TRUE(label.reverse || label.bg == 7 || label.bg == 15) << "key label not reverse";
  Leave();
}

TEST_F(TerminalModes, TerminalsOfTwentyFourAndSixtyRows) {
  for (int rows : {24, 60}) {
    SCOPED_TRACE(rows);
    WalkRun run;
    run.rows = rows;
    Start(run);
    ASSERT_TRUE(term_->WaitForRow(rows - 1, kModesKeyBar)) << term_->Dump();
    // Rows 2 to rows - 2 hold text: the last of them is line rows - 3.
    WalkScreen s = term_->last();
    EXPECT_EQ(s.Text(rows - 2), "Modes line " + std::to_string(rows - 3)) << s.All();
    // End puts line LineCount - 23 at the top whatever the height.
    int count = std::atoi(s.Text(1).substr(6, 4).c_str());
    char want[32];
    snprintf(want, sizeof want, "[%4d/%4d]", count - 23, count);
    term_->Keys("End");
    ASSERT_TRUE(term_->WaitForRow(1, want)) << term_->Dump();
    Leave();
    term_->Stop();
  }
}

TEST_F(TerminalModes, NarrowTerminalClipsWithoutGarbage) {
  WalkRun wide;
  Start(wide);
  ASSERT_TRUE(term_->WaitForRow(24, kModesKeyBar)) << term_->Dump();
  WalkScreen full = term_->last();
  Leave();
  term_->Stop();
  WalkRun narrow;
  narrow.cols = 60;
  Start(narrow);
  ASSERT_TRUE(term_->WaitForRow(24, "F1Help")) << term_->Dump();
  WalkScreen s = term_->last();
  for (int r = 0; r < 25; ++r) {
    std::string expect;
    for (int c = 0; c < 60; ++c) expect += full.At(r, c).glyph;
    while (!expect.empty() && expect.back() == ' ') expect.pop_back();
    EXPECT_EQ(s.Text(r), expect) << "row " << r << "\n" << s.All();
  }
  Leave();
}

// The first 80 cells of a row, trailing blanks removed.
std::string ModesLeft80(const WalkScreen& s, int row) {
  std::string t;
  for (int c = 0; c < 80; ++c) t += s.At(row, c).glyph;
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

void ModesResizeWalk(WalkTerminal& term) {
  ASSERT_TRUE(term.WaitForRow(24, kModesKeyBar)) << term.Dump();
  WalkScreen before = term.last();
  term.Resize(20, 70);
  ASSERT_TRUE(term.WaitFor([&](const WalkScreen& s) {
    return s.Text(0) == before.Text(0) && s.Text(19) == "Modes line 18";
  })) << term.Dump();
  // Larger than the adapter: the 80 x 25 view is shown whole again.
  term.Resize(30, 100);
  ASSERT_TRUE(term.WaitFor([&](const WalkScreen& s) {
    for (int r = 0; r < 25; ++r)
      if (ModesLeft80(s, r) != before.Text(r)) return false;
    return true;
  })) << term.Dump();
  {
    WalkScreen s = term.last();
    for (int r = 0; r < 30; ++r) {
      std::string right;
      for (int c = 80; c < 100; ++c) right += s.At(r, c).glyph;
      EXPECT_EQ(right, std::string(20, ' ')) << "row " << r << "\n" << s.All();
      if (r >= 25) {
        EXPECT_EQ(s.Text(r), "") << "row " << r << "\n" << s.All();
      }
    }
  }
  term.Resize(25, 80);
  ASSERT_TRUE(term.WaitFor([&](const WalkScreen& s) { return s.All() == before.All(); }))
      << term.Dump();
  // Keys still work after the resizes.
  term.Keys("Down");
  ASSERT_TRUE(term.WaitForRow(1, "[   1/")) << term.Dump();
  term.Keys("Escape");
  ASSERT_TRUE(term.WaitForExit()) << term.Dump();
  EXPECT_EQ(term.ExitCode(), 0);
}

// tmux reflows the old rows when the window shrinks and grows again: the
// repaint after a resize must leave nothing of them outside the view.
TEST_F(TerminalModes, ResizeWhileAPageIsShown) {
  Start(WalkRun{});
  ModesResizeWalk(*term_);
}

TEST_F(TerminalModes, SigtermAndSighupGiveTheTerminalBack) {
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    Start(WalkRun{});
    pid_t pid = term_->ProgramPid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, sig), 0);
    ASSERT_TRUE(term_->WaitForExit()) << term_->Dump();
    EXPECT_EQ(term_->SttyBefore(), term_->SttyAfter());
    // The cursor is shown again (the viewer hides it while it runs).
    EXPECT_TRUE(term_->CursorShown());
    term_->Stop();
  }
}

}  // namespace

namespace {

// The installed program (stripped) finds its help page and extension file
// beside itself and keeps its colours.
TEST_F(TerminalModes, StrippedInstallFindsItsFilesAndKeepsItsColours) {
  fs::path build = fs::path(QV_PROGRAM).parent_path();
  fs::path prefix = dir_ / "inst";
  int status = -1;
  std::string log = qvwalk::RunCommand(
      "cmake --install " + qvwalk::ShellQuote(build.string()) + " --prefix " +
          qvwalk::ShellQuote(prefix.string()) + " --strip",
      &status);
  ASSERT_EQ(status, 0) << log;
  ASSERT_TRUE(fs::exists(prefix / "share/man/man1/quenlow.1"));
  WalkRun run;
  run.program = (prefix / "bin/quenlow").string();
  Start(run);
  WalkScreen s = term_->last();
  EXPECT_EQ(s.PcAttr(0, s.ColumnOf(0, "Modes"), false), 0x1F) << "title colour";
  term_->Keys("F1");
  ASSERT_TRUE(term_->WaitForRow(1, "QUENLOW.HTM")) << term_->Dump();
  EXPECT_EQ(term_->last().Text(0).find("not found"), std::string::npos) << term_->Dump();
  Leave();
}

}  // namespace
