// The program under the terminal types people use: what each terminfo
// entry asks for reaches the screen as it should (its padding applied, no
// "$<5>" as text), and the keys as that terminal sends them arrive.
#include <gtest/gtest.h>

#include "terminal/terminal_walk_support.h"

namespace {

using qvwalk::WalkRun;
using qvwalk::WalkScreen;
using qvwalk::WalkSetting;
using qvwalk::WalkTerminal;

// The bytes of a terminfo string capability of the terminal type, as hex
// pairs for tmux's send-keys -H; empty when the entry has none.
std::string TermKeyHex(const std::string& term, const std::string& cap) {
  int status = -1;
  std::string bytes = qvwalk::RunCommand("tput -T" + term + " " + cap, &status);
  if (status != 0) return "";
  std::string hex;
  for (unsigned char c : bytes) {
    char pair[4];
    std::snprintf(pair, sizeof pair, "%02x ", c);
    hex += pair;
  }
  return hex;
}

class TerminalEntries : public ::testing::TestWithParam<WalkSetting> {
 protected:
  void SetUp() override {
    if (!qvwalk::ProgramOnPath("tmux")) GTEST_SKIP() << "tmux is not installed";
    if (!qvwalk::ProgramOnPath("tput")) GTEST_SKIP() << "tput is not installed";
    int status = -1;
    qvwalk::RunCommand("infocmp " + GetParam().term + " >/dev/null", &status);
    if (status != 0) GTEST_SKIP() << "no terminfo entry for " << GetParam().term;
    std::string page = "<HTML><TITLE>Entry page</TITLE><BODY><H1>Heading</H1>\n"
                       "<P><B>bold</B> <I>italic</I> <A HREF=\"#x\">a link</A>\n";
    for (int i = 1; i <= 60; ++i) page += "Entry line " + std::to_string(i) + "<BR>\n";
    page += "</BODY></HTML>\n";
    qvtest::WriteFile(dir_ / "e.htm", page);
    term_ = std::make_unique<WalkTerminal>(GetParam(), dir_.path());
  }

  // No delay of the terminfo entry shows as text anywhere.
  void ExpectNoPaddingShown() {
    const std::string all = term_->last().All();
    EXPECT_EQ(all.find("$<"), std::string::npos) << all;
  }

  qvtest::TempDir dir_;
  std::unique_ptr<WalkTerminal> term_;
};

TEST_P(TerminalEntries, ScreenShowsAndKeysArrive) {
  const std::string term = GetParam().term;
  WalkRun run;
  run.args = {(dir_ / "e.htm").string()};
  term_->Start(run);
  ASSERT_TRUE(term_->WaitForRow(24, "ESCExit")) << term_->Dump();
  ASSERT_TRUE(term_->WaitForRow(0, "Entry page")) << term_->Dump();
  ASSERT_TRUE(term_->WaitForText("Entry line 1")) << term_->Dump();
  ExpectNoPaddingShown();
  EXPECT_EQ(term_->last().Text(1).substr(0, 6), "[   0/") << term_->Dump();
  // Down, F1 and Backspace as this terminal sends them.
  const std::string down = TermKeyHex(term, "kcud1"), f1 = TermKeyHex(term, "kf1"),
                    bs = TermKeyHex(term, "kbs");
  ASSERT_FALSE(down.empty() || f1.empty() || bs.empty()) << term;
  term_->Hex(down);
  ASSERT_TRUE(term_->WaitForRow(1, "[   1/")) << term_->Dump();
  term_->Hex(f1);
  ASSERT_TRUE(term_->WaitForRow(1, "QUENLOW.HTM")) << term_->Dump();
  ExpectNoPaddingShown();
  term_->Hex(bs);
  ASSERT_TRUE(term_->WaitForRow(0, "Entry page")) << term_->Dump();
  ASSERT_TRUE(term_->WaitForRow(1, "[   1/")) << term_->Dump();
  term_->Hex("1b");
  ASSERT_TRUE(term_->WaitForExit()) << term_->Dump();
  EXPECT_EQ(term_->ExitCode(), 0);
  EXPECT_EQ(term_->SttyBefore(), term_->SttyAfter());
  ExpectNoPaddingShown();
}

const WalkSetting kEntrySettings[] = {
    {"Vt100", "tmux", "vt100", true, false},
    {"Vt220", "tmux", "vt220", true, false},
    {"Linux", "tmux", "linux", true, true},
    {"Screen", "tmux", "screen", true, true},
    {"Tmux256", "tmux", "tmux-256color", false, true},
    {"Xterm256", "tmux", "xterm-256color", false, true},
    {"XtermMono", "tmux", "xterm-mono", true, false},
    {"Rxvt", "tmux", "rxvt", true, true},
};

INSTANTIATE_TEST_SUITE_P(Terms, TerminalEntries, ::testing::ValuesIn(kEntrySettings),
                         qvwalk::PrintSettingName);

}  // namespace
