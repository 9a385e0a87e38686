// The program in a real terminal under the options and conditions that shape
// the screen: kept top rows, the last page left after exit, the large font,
// the monochrome adapter, small, tall and narrow terminals, a resize, and
// signals from outside.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <fstream>

#include "terminal/terminal_walk_support.h"

namespace {

using qvwalk::WalkRun;
using qvwalk::WalkScreen;
using qvwalk::WalkSetting;
using qvwalk::WalkTerminal;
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
    qvtest::WriteFile(dir_ / "m.htm", page);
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

  qvtest::TempDir dir_;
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
  // The page stays; the cursor went to a new line below it, so the page
  // moved up one row.
  WalkScreen after = term_->Capture();
  for (int r = 0; r < 24; ++r) EXPECT_EQ(after.Text(r), page.Text(r + 1)) << "row " << r;
  EXPECT_EQ(after.Text(24), "");
}

// In an interactive shell: the command typed after the viewer ended
// appears on the line below the kept page, not over it.
TEST_F(TerminalModes, AfterRestrictedTheShellsPromptFollowsThePage) {
  qvtest::TmuxSession t("env PS1='PROMPT$ ' TERM=xterm-256color sh -i", 80, 25);
  ASSERT_TRUE(t.Started());
  ASSERT_TRUE(t.WaitForText("PROMPT$"));
  t.SendText("cd " + qvwalk::ShellQuote(dir_.path()) + " && clear && " +
             qvwalk::ShellQuote(qvtest::BuiltProgram()) + " -R m.htm");
  t.SendKeys({"Enter"});
  ASSERT_TRUE(t.WaitForText("ESCExit")) << t.Capture();
  ASSERT_TRUE(t.WaitForText("Modes line 22")) << t.Capture();
  t.SendKeys({"Escape"});
  ASSERT_TRUE(t.WaitFor([](const std::string& s) {
    return s.find("PROMPT$") != std::string::npos;
  })) << t.Capture();
  t.SendText("echo typed-after");
  t.SendKeys({"Enter"});
  ASSERT_TRUE(t.WaitFor([](const std::string& s) {
    return s.find("\ntyped-after") != std::string::npos;
  })) << t.Capture();
  std::vector<std::string> rows = t.Rows();
  int bar = -1, typed = -1;
  for (int r = 0; r < int(rows.size()); ++r) {
    if (rows[r].find("ESCExit") != std::string::npos) bar = r;
    if (rows[r].find("PROMPT$ echo typed-after") != std::string::npos) typed = r;
  }
  ASSERT_GE(bar, 0) << t.Capture();
  EXPECT_EQ(typed, bar + 1) << t.Capture();
  EXPECT_NE(rows[bar - 1].find("Modes line 22"), std::string::npos) << t.Capture();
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

// The screen takes the terminal's width, rounded down to a multiple of 8
// from 40 to 240: the title row, the status row and the key bar follow it.
TEST_F(TerminalModes, FirstScreenAtEachSize) {
  struct Case {
    int cols, rows, width;
  };
  for (Case c : {Case{120, 40, 120}, Case{80, 25, 80}, Case{64, 20, 64}, Case{40, 12, 40},
                 Case{70, 20, 64}}) {
    SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
    WalkRun run;
    run.cols = c.cols;
    run.rows = c.rows;
    Start(run);
    const int bottom = c.rows - 1;
    const std::string bar = std::string(kModesKeyBar).substr(0, size_t(std::min(c.width, 80)));
    ASSERT_TRUE(term_->WaitForRow(bottom, bar)) << term_->Dump();
    WalkScreen s = term_->last();
    EXPECT_EQ(s.Text(0), std::string(size_t((c.width - 10) / 2 - 1), ' ') + "Modes page") << s.All();
    EXPECT_EQ(s.Text(1).substr(0, 11), "[   0/  71]") << s.All();
    EXPECT_LE(s.Text(1).size(), size_t(c.width)) << s.All();
    EXPECT_EQ(s.Text(2), "Modes line 1") << s.All();
    EXPECT_EQ(s.Text(bottom - 1), "Modes line " + std::to_string(c.rows - 3)) << s.All();
    EXPECT_EQ(s.Text(bottom), bar) << s.All();
    // The title row in its colour across the screen, the key bar padded in
    // the label colour past its 80 cells, nothing beyond the width.
    EXPECT_EQ(s.PcAttr(0, c.width - 1, false), 0x1F) << s.All();
    if (c.width > 80) {
      EXPECT_EQ(s.PcAttr(bottom, c.width - 1, false), 0x70) << s.All();
    }
    for (int r = 0; r < c.rows; ++r) {
      for (int col = c.width; col < c.cols; ++col) {
        EXPECT_EQ(s.At(r, col).glyph, " ") << r << "," << col;
        EXPECT_EQ(s.At(r, col).bg, -1) << r << "," << col;
      }
    }
    Leave();
    term_->Stop();
  }
}

// A terminal narrower than 40 columns shows the left part of the 40-column
// screen.
TEST_F(TerminalModes, NarrowerThanFortyShowsTheLeftPart) {
  WalkRun forty;
  forty.cols = 40;
  forty.rows = 12;
  Start(forty);
  ASSERT_TRUE(term_->WaitForRow(11, "F1Help")) << term_->Dump();
  WalkScreen full = term_->last();
  Leave();
  term_->Stop();
  WalkRun narrow;
  narrow.cols = 33;
  narrow.rows = 12;
  Start(narrow);
  ASSERT_TRUE(term_->WaitForRow(11, "F1Help")) << term_->Dump();
  WalkScreen s = term_->last();
  for (int r = 0; r < 12; ++r) {
    std::string expect;
    for (int c = 0; c < 33; ++c) expect += full.At(r, c).glyph;
    while (!expect.empty() && expect.back() == ' ') expect.pop_back();
    EXPECT_EQ(s.Text(r), expect) << "row " << r << "\n" << s.All();
  }
  Leave();
}

TEST_F(TerminalModes, ColourEditorAtAHundredAndTwentyColumns) {
  WalkRun run;
  run.cols = 120;
  run.rows = 40;
  Start(run);
  ASSERT_TRUE(term_->WaitForRow(39, kModesKeyBar)) << term_->Dump();
  term_->Keys("F2");
  ASSERT_TRUE(term_->WaitForRow(39, "1/2 Fore 3/4 Back F1 Color F2 Mono F3 Hercules")) << term_->Dump();
  WalkScreen s = term_->last();
  // The grid of 16 x 16 cells at columns W-21 to W-6, below the frame's top.
  for (int r = 1; r <= 16; ++r) {
    std::string grid;
    for (int c = 99; c <= 114; ++c) grid += s.At(r, c).glyph;
    EXPECT_EQ(grid.find_first_not_of("#$"), std::string::npos) << "row " << r << ": " << grid;
  }
  EXPECT_EQ(s.At(2, 98).glyph, "#");  // the sample
  EXPECT_EQ(s.At(1, 97).glyph, " ");  // the frame
  EXPECT_EQ(s.At(1, 120 - 3).glyph, " ");
  term_->Keys("Escape");
  ASSERT_TRUE(term_->WaitForRow(39, kModesKeyBar)) << term_->Dump();
  Leave();
}

// The rows of the page as they stand, for comparing a screen before and
// after.
std::vector<std::string> ModesRows(const WalkScreen& s) {
  std::vector<std::string> rows;
  for (int r = 0; r < s.rows; ++r) rows.push_back(s.Text(r));
  return rows;
}

// tmux reflows the old rows when the window shrinks and grows again: the
// page shown after a resize is the one a start at that size shows, from the
// same text at the top.
TEST_F(TerminalModes, ResizeKeepsTheTopLinesTextAtTheTop) {
  Start(WalkRun{});
  term_->Keys("NPage");
  ASSERT_TRUE(term_->WaitForRow(2, "Modes line 22")) << term_->Dump();
  ASSERT_TRUE(term_->WaitForRow(24, kModesKeyBar)) << term_->Dump();
  const std::vector<std::string> before = ModesRows(term_->last());
  term_->Resize(40, 120);
  ASSERT_TRUE(term_->WaitFor([&](const WalkScreen& s) {
    return s.Text(39) == kModesKeyBar && s.Text(2) == "Modes line 22" &&
           s.Text(38) == "Modes line 58";
  })) << term_->Dump();
  EXPECT_EQ(term_->last().Text(0), std::string(54, ' ') + "Modes page");
  term_->Resize(25, 80);
  ASSERT_TRUE(term_->WaitFor([&](const WalkScreen& s) { return ModesRows(s) == before; }))
      << term_->Dump();
  // Keys still work after the resizes.
  term_->Keys("Down");
  ASSERT_TRUE(term_->WaitForRow(1, "[  22/")) << term_->Dump();
  Leave();
}

TEST_F(TerminalModes, AStormOfFiftyResizesEndsInOneCorrectScreen) {
  Start(WalkRun{});
  term_->Keys("NPage");
  ASSERT_TRUE(term_->WaitForRow(2, "Modes line 22")) << term_->Dump();
  const std::pair<int, int> sizes[] = {{30, 100}, {20, 64}, {12, 40}, {45, 200}, {25, 80}};
  for (int i = 0; i < 50; ++i) term_->Resize(sizes[i % 5].first, sizes[i % 5].second);
  term_->Resize(40, 120);
  ASSERT_TRUE(term_->WaitFor([&](const WalkScreen& s) {
    return s.Text(39) == kModesKeyBar && s.Text(2) == "Modes line 22" &&
           s.Text(38) == "Modes line 58" && s.Text(1).substr(0, 11) == "[  21/  71]";
  })) << term_->Dump();
  WalkScreen s = term_->last();
  EXPECT_EQ(s.Text(0), std::string(54, ' ') + "Modes page") << s.All();
  for (int r = 3; r < 38; ++r) EXPECT_EQ(s.Text(r), "Modes line " + std::to_string(r + 20)) << r;
  // Back to the size it started at, so that the terminal's modes compare.
  term_->Resize(25, 80);
  ASSERT_TRUE(term_->WaitForRow(24, kModesKeyBar)) << term_->Dump();
  Leave();
}

// The terminal changes its size while an external program has it: the
// page that comes back is laid out for the new size.
TEST_F(TerminalModes, AResizeDuringAnExternalProgramIsTakenUpWhenItReturns) {
  fs::path bin = dir_ / "bin";
  fs::create_directories(bin);
  fs::copy_file(qvtest::BuiltProgram(), bin / "quenlow");
  fs::path viewer = dir_ / "v.sh";
  fs::path done = dir_ / "viewer.done";
  // tmux finds its server through $TMUX inside the pane.
  qvtest::WriteFile(viewer, "#!/bin/sh\ntmux resize-window -x 120 -y 40\ntouch " + done.string() + "\n");
  fs::permissions(viewer, fs::perms::owner_all, fs::perm_options::add);
  qvtest::WriteFile(bin / "quenlow.ext", "XYZ:" + viewer.string() + " !.!\r\n");
  qvtest::WriteFile(dir_ / "pic.xyz", "x");
  qvtest::WriteFile(dir_ / "m.htm", "<HTML><TITLE>Modes page</TITLE><BODY>"
                                 "<A HREF=\"pic.xyz\">Picture</A></BODY></HTML>\n");
  WalkRun run;
  run.program = (bin / "quenlow").string();
  Start(run);
  term_->Keys("Enter");
  ASSERT_TRUE(WalkTerminal::WaitUntil([&] { return fs::exists(done); })) << term_->Dump();
  term_->Resize(40, 120);  // what the capture is read as; the window already is
  ASSERT_TRUE(term_->WaitFor([&](const WalkScreen& s) {
    return s.Text(39) == kModesKeyBar && s.Text(0) == std::string(54, ' ') + "Modes page";
  })) << term_->Dump();
  term_->Resize(25, 80);
  ASSERT_TRUE(term_->WaitForRow(24, kModesKeyBar)) << term_->Dump();
  Leave();
}

// After Esc the cleared view is in the terminal's own colours: a light
// theme shows no black block where the page was.
TEST_F(TerminalModes, EscLeavesTheViewInTheTerminalsOwnColours) {
  Start(WalkRun{});
  ASSERT_TRUE(term_->WaitForRow(24, kModesKeyBar)) << term_->Dump();
  Leave();
  WalkScreen s = term_->Capture();
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) {
      const auto& cell = s.At(r, c);
      ASSERT_TRUE(cell.fg == -1 && cell.bg == -1 && !cell.bold && !cell.reverse)
          << "row " << r << " col " << c << " fg " << cell.fg << " bg " << cell.bg;
    }
  }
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

// Installed as Linux programs are, and run from another directory: the
// help page and the extension file come from share/quenlow, the manual page
// reads, the program carries no debug information but its colours, and no
// build helper is installed.
TEST_F(TerminalModes, InstalledProgramRunsFromAnotherDirectory) {
  fs::path build = fs::path(qvtest::BuiltProgram()).parent_path();
  fs::path prefix = dir_ / "inst";
  fs::path stage = dir_ / "stage";
  int status = -1;
  std::string log = qvwalk::RunCommand(
      "DESTDIR=" + qvwalk::ShellQuote(stage.string()) + " cmake --install " +
          qvwalk::ShellQuote(build.string()) + " --prefix " + qvwalk::ShellQuote(prefix.string()),
      &status);
  ASSERT_EQ(status, 0) << log;
  // DESTDIR stages the tree under it.
  fs::path root = stage / prefix.relative_path();
  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) files.push_back(fs::relative(e.path(), root).string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"bin/quenlow", "share/man/man1/quenlow.1",
                                             "share/quenlow/quenlow.ext",
                                             "share/quenlow/quenlow.htm"}));
  fs::rename(root, prefix);
  fs::path prog = prefix / "bin/quenlow";
  EXPECT_NE(qvwalk::RunCommand("file " + qvwalk::ShellQuote(prog.string())).find(", stripped"),
            std::string::npos);
  std::string man = qvwalk::RunCommand("MANWIDTH=80 man -l " +
                                       qvwalk::ShellQuote((prefix / "share/man/man1/quenlow.1").string()));
  EXPECT_NE(man.find("QUENLOW(1)"), std::string::npos) << man;
  EXPECT_NE(man.find("--help"), std::string::npos) << man;
  // An entry switched on in the installed extension file.
  fs::path rec = dir_ / "r.sh";
  fs::path got = dir_ / "viewer.log";
  qvtest::WriteFile(rec, "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + got.string() + "\n");
  fs::permissions(rec, fs::perms::owner_all, fs::perm_options::add);
  {
    std::ofstream ext(prefix / "share/quenlow/quenlow.ext", std::ios::app | std::ios::binary);
    ext << "XYZ:" << rec.string() << " !.!\r\n";
  }
  qvtest::WriteFile(dir_ / "pic.xyz", "x");
  qvtest::WriteFile(dir_ / "m.htm", "<HTML><TITLE>Modes page</TITLE><BODY>"
                                 "<A HREF=\"pic.xyz\">Picture</A></BODY></HTML>\n");
  WalkRun run;
  run.program = prog.string();
  fs::create_directories(dir_ / "elsewhere");
  run.env = {{"HOME", (dir_ / "elsewhere").string()}};
  Start(run);
  WalkScreen s = term_->last();
  EXPECT_EQ(s.PcAttr(0, s.ColumnOf(0, "Modes"), false), 0x1F) << "title colour";
  term_->Keys("Enter");
  ASSERT_TRUE(WalkTerminal::WaitUntil([&] {
    return qvtest::ReadFile(got) == (dir_ / "pic.xyz").string() + "\n";
  })) << term_->Dump();
  ASSERT_TRUE(term_->WaitForRow(0, "Modes page")) << term_->Dump();
  term_->Keys("F1");
  ASSERT_TRUE(term_->WaitForRow(1, "\\SHARE\\QUENLOW\\QUENLOW.HTM")) << term_->Dump();
  EXPECT_EQ(term_->last().Text(0).find("not found"), std::string::npos) << term_->Dump();
  EXPECT_NE(term_->last().Text(0).find("Help"), std::string::npos) << term_->Dump();
  Leave();
}

}  // namespace
