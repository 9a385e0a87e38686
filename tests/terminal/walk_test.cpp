// The user's journey in a real terminal: the built program in an emulator,
// keys as the emulator sends them, the screen read back with its colours.
// Every step runs in each setting (emulator and TERM), so that neither the
// key table nor the glyphs are tuned to one emulator's habits.
#include <gtest/gtest.h>
#include <signal.h>

#include "terminal/terminal_walk_support.h"

namespace {

using qvwalk::WalkRun;
using qvwalk::WalkScreen;
using qvwalk::WalkSetting;
using qvwalk::WalkTerminal;
namespace fs = std::filesystem;

// The colours of a page with the delivered table ("Color" preset).
constexpr int kTitleAttr = 0x1F;      // style 98h
constexpr int kIndicatorAttr = 0x70;  // style F7h
constexpr int kPathAttr = 0x78;       // style FFh
constexpr int kTextAttr = 0x07;       // style 80h
constexpr int kLinkAttr = 0x17;       // style 90h
constexpr int kSelectedAttr = 0x3F;   // style B0h (entry 37h of the table)
constexpr int kKeyNameAttr = 0x0E;
constexpr int kKeyLabelAttr = 0x70;

// The fixture site: three linked pages, a Russian text, a quoted-printable
// text, a file for an external viewer.
void WalkWriteSite(const fs::path& dir) {
  qvtest::WriteFile(dir / "a.htm",
                 "<HTML><TITLE>Walk page A</TITLE><BODY>\n"
                 "<H1>Alpha heading</H1>\n"
                 "<P>Alpha text with the word zebrafish in it.\n"
                 "<P><A HREF=\"b.htm\">Link to B</A>\n"
                 "<P><A HREF=\"c.htm#deep\">Deep in C</A>\n"
                 "<P><A HREF=\"koi.txt\">Russian KOI8</A>\n"
                 "<P><A HREF=\"qp.txt\">Quoted text</A>\n"
                 "<P><A HREF=\"pic.xyz\">Picture</A>\n"
                 "<P>Second zebrafish sighting.\n"
                 "</BODY></HTML>\n");
  std::string b = "<HTML><TITLE>Walk page B</TITLE><BODY>\n"
                  "<A HREF=\"c.htm\">To C</A>\n<PRE>";
  for (int i = 1; i <= 80; ++i) b += "B line " + std::to_string(i) + "\n";
  b += "B-END-MARK\n</PRE></BODY></HTML>\n";
  qvtest::WriteFile(dir / "b.htm", b);
  std::string c = "<HTML><TITLE>Walk page C</TITLE><BODY>\n";
  for (int i = 1; i <= 40; ++i) c += "<P>C filler " + std::to_string(i) + "\n";
  c += "<P><A NAME=\"deep\"></A>DEEP-ANCHOR-HERE\n";
  for (int i = 41; i <= 60; ++i) c += "<P>C filler " + std::to_string(i) + "\n";
  c += "</BODY></HTML>\n";
  qvtest::WriteFile(dir / "c.htm", c);
  fs::copy_file(fs::path(QV_SOURCE_DIR) / "data/demo/koi8.txt", dir / "koi.txt");
  qvtest::WriteFile(dir / "qp.txt", "Quoted: =41=42=43=44 done\n");
  qvtest::WriteFile(dir / "pic.xyz", "not really a picture\n");
}

// A copy of the built program with its two files, so that a test may change
// its colour table or its extension file without touching the build.
fs::path WalkCopyProgram(const fs::path& dir) {
  fs::path prog(qvtest::BuiltProgram());
  fs::create_directories(dir);
  fs::copy_file(prog, dir / "quenlow", fs::copy_options::overwrite_existing);
  for (const char* f : {"quenlow.htm", "quenlow.ext"})
    if (fs::exists(prog.parent_path() / f))
      fs::copy_file(prog.parent_path() / f, dir / f, fs::copy_options::overwrite_existing);
  return dir / "quenlow";
}

class TerminalWalk : public ::testing::TestWithParam<WalkSetting> {
 protected:
  void SetUp() override {
    const WalkSetting& s = GetParam();
    if (!qvwalk::ProgramOnPath(s.emulator))
      GTEST_SKIP() << s.emulator << " is not installed";
    WalkWriteSite(dir_.path());
    term_ = std::make_unique<WalkTerminal>(s, dir_.path());
  }

  // Opens a page of the site and waits for its title.
  void Open(const std::string& file, const std::string& title, WalkRun run = {}) {
    run.args.push_back((dir_ / file).string());
    term_->Start(run);
    ASSERT_TRUE(term_->WaitForRow(0, title)) << term_->Dump();
  }
  void Press(const std::string& keys) { term_->Keys(keys); }
  bool Shows(const std::string& text) { return term_->WaitForText(text); }
  bool TitleIs(const std::string& title) { return term_->WaitForRow(0, title); }

  // The PC attribute of the first cell of a text on the screen.
  int AttrOf(const WalkScreen& s, const std::string& text) {
    int row = s.RowOf(text);
    if (row < 0) return -1;
    return s.PcAttr(row, s.ColumnOf(row, text), GetParam().eightColours);
  }
  bool ColoursVisible() const { return GetParam().coloursVisible; }
  // Waits until the text is shown in the attribute.
  bool ShowsIn(const std::string& text, int attr) {
    if (!ColoursVisible()) return Shows(text);
    return term_->WaitFor([&](const WalkScreen& s) { return AttrOf(s, text) == attr; });
  }

  // Esc leaves; the terminal is as it was found.
  void LeaveAndCheckTerminal() {
    Press("Escape");
    ASSERT_TRUE(term_->WaitForExit()) << term_->Dump();
    EXPECT_EQ(term_->ExitCode(), 0);
    EXPECT_EQ(term_->SttyBefore(), term_->SttyAfter());
  }

  qvtest::TempDir dir_;
  std::unique_ptr<WalkTerminal> term_;
};

// "[  21/ 380]" as the status row shows it.
std::string WalkIndicator(int top, int count) {
  char buf[32];
  snprintf(buf, sizeof buf, "[%4d/%4d]", top, count);
  return buf;
}

// The line count of the status row's indicator, or -1.
int WalkLineCount(const WalkScreen& s) {
  std::string row = s.Text(1);
  if (row.size() < 11 || row[0] != '[' || row[5] != '/') return -1;
  return std::atoi(row.substr(6, 4).c_str());
}

TEST_P(TerminalWalk, OpeningShowsTitleStatusRowAndKeyBar) {
  Open("b.htm", "Walk page B");
  ASSERT_TRUE(Shows("B line 19")) << term_->Dump();
  WalkScreen s = term_->last();
  int bottom = term_->rows() - 1;
  int count = WalkLineCount(s);
  EXPECT_GT(count, 80) << s.All();
  EXPECT_EQ(s.Text(1).substr(0, 11), WalkIndicator(0, count)) << s.All();
  EXPECT_EQ(s.Text(1).substr(s.Text(1).size() - 6), "\\B.HTM") << s.All();
  EXPECT_EQ(s.Text(bottom),
            "F1Help F2Colors F3Addr F4HTM>TXT F5Dir F7Find F8Encodng EnterGoTo BsBack ESCExit");
  // The full block after the indicator: CP866 DBh as the PC draws it.
  EXPECT_EQ(s.At(1, 11).glyph, "\u2588");
  if (ColoursVisible()) {
    const bool eight = GetParam().eightColours;
    int text = s.RowOf("B line 1");
    EXPECT_EQ(s.PcAttr(0, s.ColumnOf(0, "Walk"), eight), kTitleAttr);
    EXPECT_EQ(s.PcAttr(1, 0, eight), kIndicatorAttr);
    EXPECT_EQ(s.PcAttr(1, 12, eight), kPathAttr);
    EXPECT_EQ(s.PcAttr(text, 0, eight), kTextAttr);
    EXPECT_EQ(s.PcAttr(bottom, 0, eight), kKeyNameAttr);
    EXPECT_EQ(s.PcAttr(bottom, 2, eight), kKeyLabelAttr);
  }
  LeaveAndCheckTerminal();
}

TEST_P(TerminalWalk, ScrollingToTheEndAndBack) {
  Open("b.htm", "Walk page B");
  ASSERT_TRUE(Shows("B line 19")) << term_->Dump();
  int count = WalkLineCount(term_->last());
  int firstRow = term_->last().RowOf("B line 1");
  Press("End");
  ASSERT_TRUE(Shows("B-END-MARK")) << term_->Dump();
  EXPECT_EQ(term_->last().Text(1).substr(0, 11), WalkIndicator(count - 23, count));
  Press("Home");
  ASSERT_TRUE(term_->WaitForRow(firstRow, "B line 1")) << term_->Dump();
  Press("Down");
  ASSERT_TRUE(term_->WaitForRow(1, WalkIndicator(1, count))) << term_->Dump();
  Press("NPage");
  ASSERT_TRUE(term_->WaitForRow(1, WalkIndicator(22, count))) << term_->Dump();
  Press("PPage");
  ASSERT_TRUE(term_->WaitForRow(1, WalkIndicator(1, count))) << term_->Dump();
  Press("Up");
  ASSERT_TRUE(term_->WaitForRow(1, WalkIndicator(0, count))) << term_->Dump();
  LeaveAndCheckTerminal();
}

TEST_P(TerminalWalk, TabEnterBackspaceAndForward) {
  Open("a.htm", "Walk page A");
  // The first link of the page is selected at the start.
  ASSERT_TRUE(ShowsIn("Link to B", kSelectedAttr)) << term_->Dump();
  Press("Tab");
  ASSERT_TRUE(ShowsIn("Deep in C", kSelectedAttr)) << term_->Dump();
  if (ColoursVisible()) {
    EXPECT_EQ(AttrOf(term_->last(), "Link to B"), kLinkAttr);
  }
  Press("BTab");
  ASSERT_TRUE(ShowsIn("Link to B", kSelectedAttr)) << term_->Dump();
  // A -> B -> C, back to B and A (at the line it was left on), forward to B.
  Press("Down");
  ASSERT_TRUE(term_->WaitForRow(1, "[   1/")) << term_->Dump();
  Press("Enter");
  ASSERT_TRUE(TitleIs("Walk page B")) << term_->Dump();
  Press("Enter");
  ASSERT_TRUE(TitleIs("Walk page C")) << term_->Dump();
  Press("BSpace");
  ASSERT_TRUE(TitleIs("Walk page B")) << term_->Dump();
  Press("BSpace");
  ASSERT_TRUE(TitleIs("Walk page A")) << term_->Dump();
  EXPECT_EQ(term_->last().Text(1).substr(0, 6), "[   1/") << term_->Dump();
  // Ctrl-Backspace: the other byte of 08h and 7Fh than Backspace sends.
  term_->Hex("08");
  ASSERT_TRUE(TitleIs("Walk page B")) << term_->Dump();
  LeaveAndCheckTerminal();
}

TEST_P(TerminalWalk, AnchorInAnotherPage) {
  Open("a.htm", "Walk page A");
  Press("Tab");
  ASSERT_TRUE(ShowsIn("Deep in C", kSelectedAttr)) << term_->Dump();
  Press("Enter");
  ASSERT_TRUE(TitleIs("Walk page C")) << term_->Dump();
  // The anchor's line at the top: the separator line of its paragraph or
  // the text itself.
  ASSERT_TRUE(Shows("DEEP-ANCHOR-HERE")) << term_->Dump();
  EXPECT_LE(term_->last().RowOf("DEEP-ANCHOR-HERE"), 3) << term_->Dump();
  LeaveAndCheckTerminal();
}

TEST_P(TerminalWalk, SearchAndSearchAgain) {
  Open("a.htm", "Walk page A");
  Press("F7");
  ASSERT_TRUE(Shows("Search string:")) << term_->Dump();
  term_->Type("ZEBRAfish");
  Press("Enter");
  ASSERT_TRUE(term_->WaitForRow(2, "word zebrafish")) << term_->Dump();
  Press("S-F7");
  ASSERT_TRUE(term_->WaitForRow(2, "Second zebrafish")) << term_->Dump();
  LeaveAndCheckTerminal();
}

TEST_P(TerminalWalk, EditedAddress) {
  Open("a.htm", "Walk page A");
  Press("F3");
  ASSERT_TRUE(term_->WaitForRow(1, "Anchor text:")) << term_->Dump();
  EXPECT_NE(term_->last().Text(1).find("\\A.HTM"), std::string::npos) << term_->Dump();
  // An editing key first keeps the offered text; then replace its name.
  Press("End");
  Press("BSpace BSpace BSpace BSpace BSpace");
  term_->Type("c.htm");
  ASSERT_TRUE(term_->WaitForRow(1, "\\c.htm")) << term_->Dump();
  Press("Enter");
  ASSERT_TRUE(TitleIs("Walk page C")) << term_->Dump();
  LeaveAndCheckTerminal();
}

TEST_P(TerminalWalk, DirectoryPageAndAFileFromIt) {
  Open("a.htm", "Walk page A");
  Press("F5");
  ASSERT_TRUE(TitleIs("Directory of")) << term_->Dump();
  ASSERT_TRUE(Shows("B.HTM")) << term_->Dump();
  // One link per entry: count the entries above B.HTM.
  WalkScreen s = term_->last();
  int target = s.RowOf("B.HTM");
  int links = 0;
  for (int r = 2; r < target; ++r)
    if (s.Text(r).find("....") != std::string::npos) ++links;
  for (int i = 0; i < links; ++i) Press("Tab");
  ASSERT_TRUE(ShowsIn("B.HTM", kSelectedAttr)) << term_->Dump();
  Press("Enter");
  ASSERT_TRUE(TitleIs("Walk page B")) << term_->Dump();
  LeaveAndCheckTerminal();
}

TEST_P(TerminalWalk, ExportWritesTheLaidOutText) {
  Open("a.htm", "Walk page A");
  Press("F4");
  fs::path out = dir_ / "a.txt";
  ASSERT_TRUE(WalkTerminal::WaitUntil([&] {
    return qvtest::ReadFile(out).find("Second zebrafish") != std::string::npos;
  })) << term_->Dump();
  std::string text = qvtest::ReadFile(out);
  EXPECT_NE(text.find("Alpha heading"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\nLink to B"), std::string::npos) << text;
  LeaveAndCheckTerminal();
}

TEST_P(TerminalWalk, EncodingCycleOfAKoi8Text) {
  Open("koi.txt", "No Title");
  const std::string first = "Зимняя дорога";
  ASSERT_TRUE(term_->WaitForRow(2, first)) << term_->Dump();
  EXPECT_NE(term_->last().Text(4).find("вся деревня стала белой"), std::string::npos)
      << term_->Dump();
  // KOI8-R, then Windows-1251, ISO-8859-5, UTF-8, Windows-1252 and CP866:
  // each shows the bytes differently, UTF-8 and Windows-1252 name
  // themselves at the end of the status row; the sixth F8 is back at KOI8-R.
  std::string previous = term_->last().Text(2);
  const char* const names[] = {"", "", "UTF-8", "CP1252", ""};
  for (int i = 0; i < 5; ++i) {
    Press("F8");
    ASSERT_TRUE(term_->WaitFor([&](const WalkScreen& s) { return s.Text(2) != previous; }))
        << "F8 number " << i + 1 << "\n" << term_->Dump();
    previous = term_->last().Text(2);
    EXPECT_EQ(previous.find(first), std::string::npos) << previous;
    const std::string status = term_->last().Text(1);
    EXPECT_EQ(status.find("UTF-8") != std::string::npos || status.find("CP1252") != std::string::npos,
              *names[i] != '\0')
        << status;
    if (*names[i] != '\0') {
      EXPECT_NE(status.find(names[i]), std::string::npos) << status;
    }
  }
  Press("F8");
  ASSERT_TRUE(term_->WaitForRow(2, first)) << term_->Dump();
  LeaveAndCheckTerminal();
}

// A UTF-8 page: found by its declaration, its characters shown as the
// screen has them, the status row naming the encoding, and a Cyrillic word
// typed in UTF-8 found in it.
TEST_P(TerminalWalk, Utf8PageAndCyrillicSearch) {
  std::string page = "<html><head><meta charset=\"utf-8\"><title>Häufig ¶</title></head><body>\n"
                     "<h1>Übersicht¶</h1>\n<p>Iñaki &mdash; “Jérémy” &#x3C;b> Ёлка\n";
  for (int i = 0; i < 40; ++i) page += "<p>строка " + std::to_string(i) + "\n";
  page += "<p>Здесь зимняя дорога.\n";
  qvtest::WriteFile(dir_ / "utf8.htm", page);
  Open("utf8.htm", "Haufig ¶");
  ASSERT_TRUE(Shows("Ubersicht¶")) << term_->Dump();
  EXPECT_TRUE(Shows("Inaki -- \"Jeremy\" <b> Ёлка")) << term_->Dump();
  EXPECT_NE(term_->last().Text(1).find("UTF-8"), std::string::npos) << term_->Dump();
  Press("F7");
  ASSERT_TRUE(Shows("Search string:")) << term_->Dump();
  term_->Type("ЗИМНЯЯ");
  Press("Enter");
  ASSERT_TRUE(term_->WaitForRow(2, "Здесь зимняя дорога.")) << term_->Dump();
  LeaveAndCheckTerminal();
}

TEST_P(TerminalWalk, CtrlQDecodesQuotedPrintable) {
  Open("qp.txt", "No Title");
  ASSERT_TRUE(term_->WaitForRow(2, "Quoted: =41=42=43=44 done")) << term_->Dump();
  Press("C-q");
  ASSERT_TRUE(term_->WaitForRow(2, "Quoted: ABCD done")) << term_->Dump();
  Press("C-q");
  ASSERT_TRUE(term_->WaitForRow(2, "Quoted: =41")) << term_->Dump();
  LeaveAndCheckTerminal();
}

TEST_P(TerminalWalk, ColourPresetSurvivesARestart) {
  fs::path prog = WalkCopyProgram(dir_ / "bin");
  const std::string built = qvtest::ReadFile(qvtest::BuiltProgram());
  WalkRun run;
  run.program = prog.string();
  Open("a.htm", "Walk page A", run);
  Press("F2");
  ASSERT_TRUE(Shows("1/2 Fore 3/4 Back F1 Color F2 Mono F3 Hercules")) << term_->Dump();
  // The "Mono" preset: the title's entry 1Fh becomes 7Fh.
  Press("F2");
  Press("Escape");
  ASSERT_TRUE(term_->WaitForRow(term_->rows() - 1, "F1Help")) << term_->Dump();
  ASSERT_TRUE(ShowsIn("Walk page A", 0x7F)) << term_->Dump();
  LeaveAndCheckTerminal();
  term_->Stop();
  // The copy carries the new table; the build is untouched.
  EXPECT_EQ(qvtest::ReadFile(qvtest::BuiltProgram()), built);
  std::string copy = qvtest::ReadFile(prog);
  ASSERT_EQ(copy.size(), built.size());
  EXPECT_EQ(uint8_t(copy[copy.size() - 256 + 0x1F]), 0x7F);
  WalkTerminal again(GetParam(), dir_.path());
  run.args = {(dir_ / "a.htm").string()};
  again.Start(run);
  ASSERT_TRUE(again.WaitForRow(0, "Walk page A")) << again.Dump();
  if (ColoursVisible()) {
    ASSERT_TRUE(again.WaitFor([&](const WalkScreen& s) {
      return AttrOf(s, "Walk page A") == 0x7F;
    })) << again.Dump();
  }
}

TEST_P(TerminalWalk, HelpPageOnF1) {
  Open("a.htm", "Walk page A");
  Press("F1");
  ASSERT_TRUE(term_->WaitForRow(1, "QUENLOW.HTM")) << term_->Dump();
  EXPECT_EQ(term_->last().Text(0).find("not found"), std::string::npos) << term_->Dump();
  Press("BSpace");
  ASSERT_TRUE(TitleIs("Walk page A")) << term_->Dump();
  LeaveAndCheckTerminal();
}

TEST_P(TerminalWalk, ExternalViewerThroughTheExtensionFile) {
  fs::path prog = WalkCopyProgram(dir_ / "bin");
  fs::path rec = dir_ / "r.sh";
  fs::path log = dir_ / "viewer.log";
  qvtest::WriteFile(rec, "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + log.string() + "\n");
  fs::permissions(rec, fs::perms::owner_all, fs::perm_options::add);
  qvtest::WriteFile(dir_ / "bin/quenlow.ext",
                 " switched off: an entry that would run first\r\n"
                 "XYZ:" + rec.string() + " !.!\r\n");
  WalkRun run;
  run.program = prog.string();
  Open("a.htm", "Walk page A", run);
  for (int i = 0; i < 4; ++i) Press("Tab");
  ASSERT_TRUE(ShowsIn("Picture", kSelectedAttr)) << term_->Dump();
  Press("Enter");
  ASSERT_TRUE(WalkTerminal::WaitUntil([&] { return fs::exists(log); })) << term_->Dump();
  ASSERT_TRUE(WalkTerminal::WaitUntil([&] {
    return qvtest::ReadFile(log) == (dir_ / "pic.xyz").string() + "\n";
  })) << qvtest::ReadFile(log);
  // The page that held the link is back, and keys still work.
  ASSERT_TRUE(TitleIs("Walk page A")) << term_->Dump();
  ASSERT_TRUE(Shows("Alpha heading")) << term_->Dump();
  Press("Tab");
  ASSERT_TRUE(ShowsIn("Deep in C", kSelectedAttr)) << term_->Dump();
  LeaveAndCheckTerminal();
}

TEST_P(TerminalWalk, EscClearsTheViewAndGivesTheTerminalBack) {
  Open("a.htm", "Walk page A");
  LeaveAndCheckTerminal();
  WalkScreen s = term_->Capture();
  EXPECT_FALSE(s.Has("Walk page A")) << s.All();
  EXPECT_FALSE(s.Has("F1Help")) << s.All();
}

const WalkSetting kWalkSettings[] = {
    {"TmuxXterm256", "tmux", "xterm-256color", false, true},
    {"TmuxTmux256", "tmux", "tmux-256color", false, true},
    {"TmuxScreen8", "tmux", "screen", true, true},
    {"GnuScreen", "screen", "screen", true, true},
};

INSTANTIATE_TEST_SUITE_P(Settings, TerminalWalk, ::testing::ValuesIn(kWalkSettings),
                         qvwalk::PrintSettingName);

}  // namespace
