// Terminal capabilities as the terminal gets them: the padding that some
// terminfo entries carry ("$<5>") never reaches the screen as text.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/terminal_backend.h"

// Last: its capability macros must not meet the headers above.
#include <term.h>

namespace {

TEST(PlatformTerminfo, PaddingIsDroppedWithoutATerminal) {
  struct Case {
    std::string cap, sent;
  };
  const Case cases[] = {
      {"\x1b[1m$<2>", "\x1b[1m"},
      {"\x1b[H\x1b[J$<50>", "\x1b[H\x1b[J"},
      {"\x1b[?5h$<200/>\x1b[?5l", "\x1b[?5h\x1b[?5l"},
      {"\x1b[L$<3.5*>", "\x1b[L"},
      {"cost $5", "cost $5"},      // no delay
      {"$<x>", "$<x>"},            // not a delay either
      {"\x1b[0m$<2", "\x1b[0m$<2"},  // unfinished
      {"", ""},
  };
  ASSERT_EQ(cur_term, nullptr);
  for (const Case& c : cases) EXPECT_EQ(qv::PaddedString(c.cap), c.sent) << c.cap;
}

TEST(PlatformTerminfo, EveryEntryComesWithoutDelaysAsText) {
  int null = open("/dev/null", O_WRONLY);
  ASSERT_GE(null, 0);
  const char* was = getenv("TERM");
  const std::string keptTerm = was ? was : "";
  for (const char* term : {"vt100", "vt220", "linux", "screen", "tmux-256color",
                           "xterm-256color", "xterm-mono", "rxvt"}) {
    setenv("TERM", term, 1);
    qv::TerminalCaps caps;
    std::vector<std::pair<std::string, std::string>> keys;
    if (!qv::LoadTerminfo(null, caps, keys)) {
      std::printf("no terminfo entry for %s here\n", term);
      continue;
    }
    const std::string sent[] = {caps.sgr0,  caps.bold,  caps.smul, caps.rev,
                                caps.civis, caps.cnorm, caps.ed,   caps.el,
                                caps.bel,   qv::ParamString(caps.cup, 3, 4),
                                qv::AttributeSequence(caps, 0x1F, false)};
    for (const std::string& s : sent) EXPECT_EQ(s.find("$<"), std::string::npos) << term << ": " << s;
    // The cursor address really names row 4, column 5.
    EXPECT_NE(qv::ParamString(caps.cup, 3, 4).find("4;5"), std::string::npos) << term;
    // Backspace and the function keys the viewer needs are known.
    bool kbs = false, kf1 = false;
    for (const auto& [name, bytes] : keys) {
      kbs = kbs || name == "kbs";
      kf1 = kf1 || name == "kf1";
    }
    EXPECT_TRUE(kbs && kf1) << term;
    del_curterm(cur_term);
  }
  close(null);
  if (was) setenv("TERM", keptTerm.c_str(), 1);
  else unsetenv("TERM");
}

}  // namespace
