// The built program with its standard output in a pipe or a file: the
// laid-out text in UTF-8 there, the banner on standard error, exit code 0;
// on a terminal's shell it neither reads a key nor touches the terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "built_program.h"
#include "temp_dir.h"
#include "tmux_session.h"

namespace {

namespace fs = std::filesystem;
using qvtest::Quote;
using qvtest::Shell;

// A CP866 page: a title, Cyrillic, a list bullet, a rule.
const std::string kPipePage =
    "<html><title>Pipe</title><body>\x8F\xE0\xA8\xA2\xA5\xE2 &amp; more"
    "<ul><li>one</ul><hr>end</body></html>";
std::string PipeRule() {
  std::string r;
  for (int i = 0; i < 80; ++i) r += "▀";
  return r;
}
const std::string kPipeText = std::string(37, ' ') + "Pipe" + std::string(39, ' ') +
                              "\n\nПривет & more\n        ♦ one\n\n" + PipeRule() + "\nend";
const char kPipeBanner[] = "Quenlow Viewer v0.46  10.07.2003\n";

class PipeProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qvtest::HaveBuiltProgram()) GTEST_SKIP() << "the program is not built";
    std::ofstream(dir / "page.htm", std::ios::binary) << kPipePage;
  }
  std::string Read(const std::string& name) const { return qvtest::ReadFile(tree.Host(name)); }
  // A command run in the test's directory.
  std::string In(const std::string& command) const {
    return "cd " + Quote(dir.string()) + " && " + command;
  }
  std::string Program() const { return Quote(qvtest::BuiltProgram()); }
  qvtest::TempDir tree;
  const fs::path dir{tree.path()};
};

TEST_F(PipeProgram, PipeAndFileWithoutATerminal) {
  int status = -1;
  const std::string out =
      Shell(In("{ " + Program() + " page.htm 2>err.txt </dev/null; echo $? >rc.txt; } | cat"),
            &status);
  EXPECT_EQ(out, kPipeText);
  EXPECT_EQ(Read("rc.txt"), "0\n");
  EXPECT_EQ(Read("err.txt").rfind(kPipeBanner, 0), 0u) << Read("err.txt");
  EXPECT_EQ(Read("err.txt").find('\r'), std::string::npos);

  Shell(In(Program() + " page.htm >page-out.txt 2>err2.txt </dev/null; echo $? >rc2.txt"));
  EXPECT_EQ(Read("page-out.txt"), kPipeText);
  EXPECT_EQ(Read("rc2.txt"), "0\n");
  EXPECT_EQ(Read("err2.txt"), Read("err.txt"));

  // The same bytes as the UTF-8 export writes into its file.
  Shell(In(Program() + " -U -C page.htm >/dev/null 2>&1"));
  EXPECT_EQ(Read("page.txt"), kPipeText);
  if (Shell("command -v iconv >/dev/null 2>&1 && echo yes") == "yes\n") {
    Shell(In("iconv -f utf-8 -t utf-16 page-out.txt >/dev/null 2>&1; echo $? >iconv.txt"));
    EXPECT_EQ(Read("iconv.txt"), "0\n");
  }
}

TEST_F(PipeProgram, FailuresOnStandardError) {
  // A document that is not there.
  const std::string none =
      Shell(In("{ " + Program() + " nosuch.htm 2>err.txt; echo $? >rc.txt; } | cat"));
  EXPECT_EQ(none, "");
  EXPECT_EQ(Read("rc.txt"), "1\n");
  EXPECT_NE(Read("err.txt").find("quenlow: Cannot access file "), std::string::npos);
  // A full disk.
  if (fs::exists("/dev/full")) {
    Shell(In(Program() + " page.htm >/dev/full 2>err2.txt; echo $? >rc2.txt"));
    EXPECT_EQ(Read("rc2.txt"), "1\n");
    EXPECT_NE(Read("err2.txt").find("quenlow: Cannot write standard output"), std::string::npos)
        << Read("err2.txt");
  }
  // A reader that has what it wants long before the end: no complaint.
  {
    std::ofstream big(dir / "big.htm", std::ios::binary);
    for (int i = 0; i < 100000; ++i) big << "<p>Paragraph " << i << " with some words in it.\n";
  }
  const std::string head = Shell(
      In("{ " + Program() + " big.htm 2>err3.txt; echo $? >rc3.txt; } | head -c 100"));
  EXPECT_EQ(head.size(), 100u);
  EXPECT_EQ(Read("rc3.txt"), "0\n");
  EXPECT_EQ(Read("err3.txt").find("quenlow:"), std::string::npos) << Read("err3.txt");
}

// Typed on a terminal's shell: `quenlow page.htm | cat` and `> file` end
// by themselves (a program waiting for keys would not), and the terminal's
// modes are as they were.
TEST_F(PipeProgram, FromATerminalsShell) {
  if (!qvtest::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  std::ofstream(dir / "run.sh") << "cd " << Quote(dir.string()) << "\n"
                                << "stty -a > before.txt\n"
                                << "{ " << Program() << " page.htm; echo $? > rc1.txt; }"
                                << " | cat > piped.txt\n"
                                << Program() << " page.htm > file.txt; echo $? > rc2.txt\n"
                                << "stty -a > after.txt\n"
                                << "echo PIPE-DONE\n"
                                << "sleep 60\n";
  qvtest::TmuxSession t("sh " + Quote((dir / "run.sh").string()), 80, 25, "TERM=xterm-256color");
  ASSERT_TRUE(t.Started());
  ASSERT_TRUE(t.WaitForText("PIPE-DONE")) << t.Capture();
  EXPECT_EQ(Read("piped.txt"), kPipeText);
  EXPECT_EQ(Read("file.txt"), kPipeText);
  EXPECT_EQ(Read("rc1.txt"), "0\n");
  EXPECT_EQ(Read("rc2.txt"), "0\n");
  EXPECT_FALSE(Read("before.txt").empty());
  EXPECT_EQ(Read("before.txt"), Read("after.txt"));
  // The banner went to the terminal, through standard error, twice.
  const std::string screen = t.Capture();
  const size_t first = screen.find("Quenlow Viewer v0.46");
  ASSERT_NE(first, std::string::npos) << screen;
  EXPECT_NE(screen.find("Quenlow Viewer v0.46", first + 1), std::string::npos) << screen;
}

}  // namespace
