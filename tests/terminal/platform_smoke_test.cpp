// The built program on a real terminal (tmux): the banner, the screen taken
// over in raw mode with the rows above the view left as they were, and the
// terminal given back exactly as found, on Esc and on SIGTERM.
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

class PlatformSmoke : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qvtest::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    if (!qvtest::HaveBuiltProgram()) GTEST_SKIP() << "the program is not built";
    std::ofstream(dir / "page.htm") << "<title>Smoke page</title><p>Hello from the smoke test.</p>\n";
    // -S4 keeps the banner rows: what the program never touches stays.
    std::ofstream(dir / "run.sh") << "cd " << qvtest::Quote(dir.string()) << "\n"
                                  << "stty -a > before.txt\n"
                                  << qvtest::Quote(qvtest::BuiltProgram()) << " -S4 page.htm\n"
                                  << "echo \"exit=$?\"\n"
                                  << "stty -a > after.txt\n"
                                  << "echo SMOKE-DONE\n"
                                  << "sleep 60\n";
  }
  std::string Read(const std::string& name) const { return qvtest::ReadFile(tree.Host(name)); }
  // The pane's terminal modes while the program runs.
  static std::string PaneModes(const qvtest::TmuxSession& t) {
    return qvtest::Shell("stty -a -F " + t.Format("#{pane_tty}") + " 2>/dev/null");
  }
  static bool Raw(const std::string& modes) {
    return modes.find("-icanon") != std::string::npos && modes.find("-echo ") != std::string::npos &&
           modes.find("-isig") != std::string::npos && modes.find("-ixon") != std::string::npos;
  }
  qvtest::TempDir tree;
  const fs::path dir{tree.path()};
};

TEST_F(PlatformSmoke, BannerTakeOverAndGiveBackOnEsc) {
  qvtest::TmuxSession t("sh " + qvtest::Quote((dir / "run.sh").string()), 80, 25,
                        "TERM=xterm-256color");
  ASSERT_TRUE(t.Started());
  ASSERT_TRUE(t.WaitForText("Quenlow Viewer v0.46")) << t.Capture();
  ASSERT_TRUE(qvtest::TmuxSession::Poll([&] { return Raw(PaneModes(t)); }))
      << PaneModes(t);
  EXPECT_EQ(t.Format("#{cursor_flag}"), "0");  // hidden while the page is shown
  // the view starts below the banner, which the program never overwrote
  ASSERT_TRUE(t.WaitFor([](const std::string& s) { return s.find("Smoke page") != std::string::npos; }))
      << t.Capture();
  auto rows = t.Rows();
  ASSERT_GE(rows.size(), 25u);
  EXPECT_NE(rows[0].find("Quenlow Viewer v0.46"), std::string::npos) << t.Capture();
  EXPECT_NE(rows[1].find("Params:"), std::string::npos) << t.Capture();

  t.SendKeys({"Escape"});
  ASSERT_TRUE(t.WaitForText("SMOKE-DONE")) << t.Capture();
  EXPECT_NE(t.Capture().find("exit=0"), std::string::npos) << t.Capture();
  EXPECT_EQ(Read("before.txt"), Read("after.txt"));
  EXPECT_FALSE(Read("before.txt").empty());
  EXPECT_EQ(t.Format("#{cursor_flag}"), "1");
  EXPECT_EQ(t.Format("#{alternate_on}"), "0");  // the main screen all along
}

TEST_F(PlatformSmoke, SigtermGivesTheTerminalBack) {
  qvtest::TmuxSession t("sh " + qvtest::Quote((dir / "run.sh").string()), 80, 25,
                        "TERM=xterm-256color");
  ASSERT_TRUE(t.Started());
  ASSERT_TRUE(qvtest::TmuxSession::Poll([&] { return Raw(PaneModes(t)); }))
      << t.Capture();
  std::string shellPid = t.Format("#{pane_pid}");
  std::string pid = qvtest::Shell("pgrep -P " + shellPid + " 2>/dev/null | head -n 1");
  while (!pid.empty() && pid.back() == '\n') pid.pop_back();
  ASSERT_FALSE(pid.empty());
  ASSERT_EQ(kill(std::stoi(pid), SIGTERM), 0);
  ASSERT_TRUE(t.WaitForText("SMOKE-DONE")) << t.Capture();
  EXPECT_NE(t.Capture().find("exit=143"), std::string::npos) << t.Capture();
  EXPECT_EQ(Read("before.txt"), Read("after.txt"));
  EXPECT_EQ(t.Format("#{cursor_flag}"), "1");
}

}  // namespace
