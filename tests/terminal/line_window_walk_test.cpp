// A page of 100 MB in a real terminal: every line of it is reachable, End
// shows its last line and F7 shows the line of its last word, however far
// past the line table's 10000 slots they lie.
#include <gtest/gtest.h>

#include "terminal/terminal_walk_support.h"

namespace {

using qvwalk::WalkRun;
using qvwalk::WalkSetting;
using qvwalk::WalkTerminal;

const WalkSetting kWindowSetting{"TmuxXterm256", "tmux", "xterm-256color", false, true};

// About 100 MB of paragraphs, the last one ending in a line of its own.
std::string HundredMegabytePage() {
  std::string page = "<html><title>Hundred megabytes</title><body>\n";
  page.reserve(105u << 20);
  const std::string words =
      " and some words to fill the line of text with, in <b>bold</b> and "
      "<a href=\"x.htm\">a link</a> as pages have them.";
  for (int i = 0; page.size() < (100u << 20); ++i)
    page += "<p>Paragraph " + std::to_string(i) + words + "\n";
  page += "<p>closing lastwordmark<br></body></html>\n";
  return page;
}

// The count in the status row, "[top/count]".
long CountShown(const std::string& status) {
  const size_t slash = status.find('/');
  return slash == std::string::npos ? -1 : std::atol(status.c_str() + slash + 1);
}

TEST(TerminalLineWindow, EndAndSearchReachTheLastLineOfAHundredMegabytes) {
  if (!qvwalk::ProgramOnPath("tmux")) GTEST_SKIP() << "tmux is not installed";
  qvtest::TempDir dir;
  qvtest::WriteFile(dir / "big.htm", HundredMegabytePage());
  WalkTerminal term(kWindowSetting, dir.path());
  WalkRun run;
  run.args = {(dir / "big.htm").string()};
  term.Start(run);
  // The count shows once the full pass has been to the end.
  ASSERT_TRUE(term.WaitFor([](const qvwalk::WalkScreen& s) { return CountShown(s.Text(1)) > 10000; },
                           60))
      << term.Dump();
  const long count = CountShown(term.last().Text(1));
  EXPECT_GT(count, 1000000);

  term.Keys("End");
  ASSERT_TRUE(term.WaitForRow(23, "closing lastwordmark", 30)) << term.Dump();
  EXPECT_EQ(term.last().Text(1).rfind("[" + std::to_string(count - 23) + "/" +
                                      std::to_string(count) + "]", 0),
            0u)
      << term.Dump();
  term.Keys("Home");
  ASSERT_TRUE(term.WaitForRow(1, "[      0/" + std::to_string(count) + "]", 30)) << term.Dump();
  EXPECT_TRUE(term.last().Has("Paragraph 0 and")) << term.Dump();
  term.Keys("F7");
  ASSERT_TRUE(term.WaitForText("Search string:")) << term.Dump();
  term.Type("lastwordmark");
  term.Keys("Enter");
  ASSERT_TRUE(term.WaitForRow(2, "closing lastwordmark", 60)) << term.Dump();
  EXPECT_EQ(term.last().Text(1).rfind("[" + std::to_string(count - 2) + "/", 0), 0u)
      << term.Dump();
  term.Keys("Escape");
  ASSERT_TRUE(term.WaitForExit()) << term.Dump();
  EXPECT_EQ(term.ExitCode(), 0);
}

}  // namespace
