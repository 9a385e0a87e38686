// The colour write-back in a real terminal, on a copy of the built program:
// under a file size limit the program still ends normally with the
// terminal given back, and where the program file is write-protected the
// colours come back at the next start from the user's own file.
#include <gtest/gtest.h>

#include <array>

#include "settings/settings.h"
#include "built_program.h"
#include "terminal/terminal_walk_support.h"

namespace {

using qvwalk::WalkRun;
using qvwalk::WalkSetting;
using qvwalk::WalkTerminal;
namespace fs = std::filesystem;

const WalkSetting kColourSetting{"TmuxXterm256", "tmux", "xterm-256color", false, true};

class ColourWriteBack : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qvwalk::ProgramOnPath("tmux")) GTEST_SKIP() << "tmux is not installed";
    qvtest::WriteFile(dir_ / "c.htm", "<HTML><TITLE>Colour page</TITLE><BODY>Some text</BODY></HTML>");
    program_ = qvtest::CopyBuiltProgram(dir_.Host("prog"));
    image_ = qvtest::ReadFile(program_);
    term_ = std::make_unique<WalkTerminal>(kColourSetting, dir_.path());
  }

  // One run: the page, then keys, and the end with the terminal as found.
  void RunWith(const WalkRun& base, const std::vector<std::string>& keys) {
    WalkRun run = base;
    run.args.push_back((dir_ / "c.htm").string());
    term_->Start(run);
    ASSERT_TRUE(term_->WaitForText("Colour page")) << term_->Dump();
    for (const std::string& k : keys) term_->Keys(k);
    ASSERT_TRUE(term_->WaitForExit()) << term_->Dump();
    EXPECT_EQ(term_->ExitCode(), 0);
    EXPECT_EQ(term_->SttyBefore(), term_->SttyAfter());
    EXPECT_TRUE(term_->CursorShown());
  }

  std::string MonoTable() const {
    std::array<uint8_t, 256> mono{};
    qv::MonoPreset(mono);
    return std::string(mono.begin(), mono.end());
  }

  qvtest::TempDir dir_;
  fs::path program_;
  std::string image_;
  std::unique_ptr<WalkTerminal> term_;
};

// F2, the Mono preset, Esc, Esc under `ulimit -f`: the copy of the program
// file cannot be written; the program is not killed for it, gives the
// terminal back, and keeps the colours in the user's file.
TEST_F(ColourWriteBack, FileSizeLimitLeavesTheTerminalAsFound) {
  const fs::path wrapper = dir_ / "limited.sh";
  qvtest::WriteFile(wrapper, "#!/bin/sh\nulimit -f 2048\nexec " + qvwalk::ShellQuote(program_.string()) +
                              " \"$@\"\n");
  fs::permissions(wrapper, fs::perms::owner_all, fs::perm_options::add);
  WalkRun run;
  run.program = wrapper.string();
  run.env = {{"HOME", dir_.path()}, {"XDG_CONFIG_HOME", ""}};
  RunWith(run, {"F2", "F2", "Escape", "Escape"});
  EXPECT_TRUE(qvtest::ReadFile(program_) == image_) << "the program file changed";
  EXPECT_TRUE(qvtest::ReadFile(dir_ / ".config" / "quenlow" / "colours") == MonoTable());
  for (const auto& e : fs::directory_iterator(dir_ / "prog"))
    EXPECT_EQ(e.path().filename().string().rfind(".quenlow.", 0), std::string::npos) << e.path();
}

// A write-protected program file: the Mono preset chosen with F2 is on the
// screen again at the next start, read from the user's file.
TEST_F(ColourWriteBack, WriteProtectedProgramColoursComeBackAtTheNextStart) {
  fs::permissions(program_, fs::perms(0555));
  WalkRun run;
  run.program = program_.string();
  run.env = {{"XDG_CONFIG_HOME", (dir_ / "config").string()}};
  RunWith(run, {"F2", "F2", "Escape", "Escape"});
  EXPECT_TRUE(qvtest::ReadFile(program_) == image_) << "the program file changed";
  term_->Stop();

  WalkRun again = run;
  again.args.push_back((dir_ / "c.htm").string());
  term_->Start(again);
  ASSERT_TRUE(term_->WaitForText("Colour page")) << term_->Dump();
  const qvwalk::WalkScreen s = term_->last();
  std::array<uint8_t, 256> mono{};
  qv::MonoPreset(mono);
  // The title row: entry 1Fh of the table (bright white on blue as
  // delivered, 7Fh in the Mono preset).
  EXPECT_EQ(s.PcAttr(0, s.ColumnOf(0, "Colour"), false), mono[0x1F]) << term_->Dump();
  term_->Keys("Escape");
  ASSERT_TRUE(term_->WaitForExit()) << term_->Dump();
}

}  // namespace
