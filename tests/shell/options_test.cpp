// Command line, banner and screen geometry.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/glyphs.h"
#include "rig.h"

namespace {


// Checks how arguments become settings, where the usage and the banner are printed, and which
// geometry and masks a run sets up. Some tests call ParseOptionNumber, ParseArguments or UsageText
// directly; the others go through Rig::Run and then look at the viewer's fields and the backend's
// logs. A run that opens the viewer needs its Esc (27) queued with Press beforehand, or it runs
// out of keys. In the table here a character that is no digit still counts: -L12a is 12 * 10 +
// (61h - 30h) = 169, and the 119 of -B0x1g is 16 + 103, the character code of g.
TEST(ShellOptions, NumericForms) {
  struct Case {
    const char* arg;
    int32_t value;
  } cases[] = {
      {"-B0x100", 256}, {"-b0X100", 256}, {"-B0x1g", 119}, {"-L12a", 169},
      {"-S", 0},        {"-B", 0},        {"-B123", 123},  {"-BxX10", 16},
      {"-B0x", 0},      {"-B0xFFFFFFFF", -1},
      {"-B4294967296", 0},  // wraps at 32 bits
      {"-Bab", int32_t(('a' - 0x30) * 10 + ('b' - 0x30))},
  };
  for (const Case& c : cases) EXPECT_EQ(qv::ParseOptionNumber(c.arg), c.value) << c.arg;
}

TEST(ShellOptions, LettersSwitchesAndFileArgument) {
  qvtest::Rig f(qvtest::WholeProgram);
  qv::Viewer& v = f.v;
  // Option letters work in either case, and the later of two file names wins. Neither the unknown
  // -x9 nor the lone dash stops the parsing, as what follows them still takes effect.
  qv::ParseArguments(v, {"-s5", "-q", "first.htm", "-r", "-x9", "-", "second.htm", "-c", "-f", "-u"});
  EXPECT_EQ(v.settings.ScreenSkip, 5);
  EXPECT_TRUE(v.settings.Utf8Mode);
  EXPECT_TRUE(v.settings.QuotedMode);
  EXPECT_TRUE(v.settings.RestrictedMode);
  EXPECT_TRUE(v.settings.ConvertMode);
  // Parsing alone leaves LargeFont set beside -r and -c; it is a whole run that switches it off,
  // as the last test here shows.
  EXPECT_TRUE(v.settings.LargeFont);
  EXPECT_EQ(v.settings.FileArgument, "second.htm");
  qv::ParseArguments(v, {"-S70000"});
  // The setting keeps the low 16 bits, 70000 - 65536 = 4464. The limit to what the screen can
  // spare isn't applied by the parsing but shows up after a run, see -S99 below.
  EXPECT_EQ(v.settings.ScreenSkip, uint16_t(70000 & 0xFFFF));
}

TEST(ShellOptions, HelpPrintsTheUsageAfterTheBannerAndEnds) {
  const std::vector<std::vector<std::string>> cases = {
      {"-h"}, {"--help"}, {"-H", "page.htm"}, {"page.htm", "--help"}, {"-C", "--help", "page.htm"},
  };
  for (const auto& args : cases) {
    qvtest::Rig f(qvtest::WholeProgram);
    f.Write("page.htm", "<HTML><TITLE>T</TITLE><BODY>x</BODY></HTML>");
    // No key is queued, so a run that went on into the viewer would throw instead of returning 0.
    ASSERT_EQ(f.Run(args), 0) << args[0];
    const std::string& log = f.backend.consoleLog;
    const std::string banner = qv::BannerText(f.v);
    EXPECT_EQ(log.substr(0, banner.size()), banner) << args[0];
    // Compared up to the end of the log, so anything printed after the usage fails as well.
    EXPECT_EQ(log.substr(banner.size()), qv::UsageText()) << args[0];
    // Nothing else: no screen taken, nothing converted.
    EXPECT_EQ(f.backend.takeOvers, 0) << args[0];
    EXPECT_FALSE(std::filesystem::exists(f.dir + "/page.txt")) << args[0];
  }
  // Standard output a pipe: the banner on standard error, the usage on
  // standard output as UTF-8 lines.
  qvtest::Rig p(qvtest::WholeProgram);
  p.backend.outputIsTerminal = false;
  ASSERT_EQ(p.Run({"--help"}), 0);
  EXPECT_EQ(p.backend.errorLog.substr(0, 20), "Quenlow Viewer v0.46");
  const std::string& out = p.backend.outputLog;
  EXPECT_EQ(out.substr(0, 30), "Usage: quenlow [options] FILE\n");
  EXPECT_EQ(out.find('\r'), std::string::npos);
  EXPECT_NE(out.find("the bullet \u2666, the rule \u2580, the marks \u25BA\u25C4"), std::string::npos);
  EXPECT_EQ(p.backend.consoleLog, "");
  // Other words that start with two dashes are no option, as before.
  qvtest::Rig g(qvtest::WholeProgram);
  qv::ParseArguments(g.v, {"--hel", "--helpful", "-"});
  EXPECT_FALSE(g.v.settings.HelpAsked);
}

// The usage carries the README's tables of keys and options, row by row.
TEST(ShellOptions, UsageHoldsTheTablesOfTheReadme) {
  const std::string readme = qvtest::ReadFile(std::string(QV_SOURCE_DIR) + "/README.md");
  // The usage as the terminal shows it.
  std::string usage;
  // CR and LF stay as they are because the lookup below cuts usage lines at them. Every other byte
  // becomes its glyph, to match the README's text.
  for (char c : qv::UsageText()) {
    if (c == '\r' || c == '\n') usage += c;
    else usage += qv::Cp866Glyph(uint8_t(c));
  }
  auto unquoted = [](std::string s) {
    std::string out;
    for (char c : s)
      if (c != '`') out += c;
    while (!out.empty() && out.back() == ' ') out.pop_back();
    while (!out.empty() && out.front() == ' ') out.erase(0, 1);
    return out;
  };
  int rows = 0;
  size_t at = readme.find("## Using it");
  ASSERT_NE(at, std::string::npos);
  // Without a later heading this is npos, and the loop then runs to the end of the README.
  const size_t end = readme.find("\n## ", at + 1);
  for (size_t line = readme.find("\n| ", at); line != std::string::npos && line < end;
       line = readme.find("\n| ", line + 1)) {
    const size_t stop = readme.find('\n', line + 1);
    // The match starts at the line feed, so three characters are skipped: the line feed, the bar
    // and the blank. A separator row written as |---| is not matched at all.
    const std::string row = readme.substr(line + 3, stop - line - 3);
    const size_t bar = row.find(" | ");
    if (bar == std::string::npos) continue;
    const std::string key = unquoted(row.substr(0, bar));
    std::string meaning = unquoted(row.substr(bar + 3));
    // A row such as "| `X` | Does this |" leaves "Does this |" here, so the closing bar goes first
    // and then the blank before it.
    if (!meaning.empty() && meaning.back() == '|') meaning = unquoted(meaning.substr(0, meaning.size() - 1));
    if (key == "Key" || key == "Option") continue;  // the headers
    ++rows;
    // The two blanks before and the one behind keep a short key from being found inside a longer
    // word.
    const size_t found = usage.find("  " + key + " ");
    ASSERT_NE(found, std::string::npos) << key;
    const std::string usageLine = usage.substr(found, usage.find("\r\n", found) - found);
    // The meaning must stand on the same usage line as its key, word for word.
    EXPECT_NE(usageLine.find("  " + meaning), std::string::npos) << usageLine << "\n" << meaning;
  }
  // Keeps the test from passing on nothing, should the README's tables change their form and the
  // loop find no rows.
  EXPECT_GE(rows, 20);
}

TEST(ShellBanner, UsageAndConversionLines) {
  {
    qvtest::Rig f(qvtest::WholeProgram);
    EXPECT_EQ(f.Run({}), 0);
    const std::string& log = f.backend.consoleLog;
    EXPECT_NE(log.find("Quenlow Viewer v0.46"), std::string::npos);
    EXPECT_NE(log.find("10.07.2003"), std::string::npos);
    EXPECT_NE(log.find("\r\n Params: -B<begin pos.> -L<piece len.> -C (convert) -Q (quoted) "
                       "-F (largefont)\r\n Bonus: auto view Russian texts on 866 codepage, "
                       ".EXT file, ability for network\r\n"),
              std::string::npos);
    EXPECT_EQ(f.backend.takeOvers, 0);  // no file: the screen is left alone
  }
  {
    qvtest::Rig f(qvtest::WholeProgram);
    EXPECT_EQ(f.Run({"-C"}), 0);
    // The two blanks stand around the empty file name; a missing name is no error in convert mode.
    EXPECT_EQ(f.backend.consoleLog, "KVT QUENLOW v0.46. Converting  into *.TXT\r\n");
  }
}

// The arguments, rows and mono set up the run; the remaining fields are what it must leave in the
// viewer.
struct GeometryCase {
  std::vector<std::string> args;
  int rows;
  bool mono;
  uint16_t skip, viewRows, videoSeg;
  uint8_t orMask, selXor, endAnd, endOr;
};

TEST(ShellGeometry, SkipViewRowsSegmentAndMasks) {
  // ViewRows is the screen rows less the skipped ones less one: 25 - 2 - 1 = 22. VideoSeg moves on
  // by 160 bytes a skipped row in units of 16, so 2 rows add 20 (14h) to B800h. -S99 is cut to 20,
  // leaving 4 view rows. The masks differ only for the mono screen.
  const GeometryCase cases[] = {
      {{}, 25, false, 0, 24, 0xB800, 0x10, 0x20, 0xCF, 0x00},
      {{"-S99"}, 25, false, 20, 4, 0xB800 + 20 * 160 / 16, 0x10, 0x20, 0xCF, 0x00},
      {{"-S2"}, 25, false, 2, 22, 0xB814, 0x10, 0x20, 0xCF, 0x00},
      {{}, 25, true, 0, 24, 0xB000, 0x38, 0xB6, 0x08, 0x80},
      {{}, 50, false, 0, 49, 0xB800, 0x10, 0x20, 0xCF, 0x00},
  };
  for (const GeometryCase& c : cases) {
    qvtest::Rig f({.rows = c.rows, .mono = c.mono, .program = true});
    std::string doc = f.Write("a.txt", "text\n");
    std::vector<std::string> args = c.args;
    args.push_back(doc);
    f.backend.Press(27);
    EXPECT_EQ(f.Run(args), 0);
    const qv::Viewer& v = f.v;
    EXPECT_EQ(v.settings.ScreenSkip, c.skip);
    EXPECT_EQ(v.geometry.ViewRows, c.viewRows);
    EXPECT_EQ(v.geometry.VideoSeg, c.videoSeg);
    EXPECT_EQ(v.geometry.RowBytes, 160);
    EXPECT_EQ(v.masks.LinkOrMask, c.orMask);
    EXPECT_EQ(v.masks.LinkSelectXor, c.selXor);
    EXPECT_EQ(v.masks.LinkEndAnd, c.endAnd);
    EXPECT_EQ(v.masks.LinkEndOr, c.endOr);
  }
}

TEST(ShellGeometry, LargeFontOnlyWhenNotConvertingOrRestricted) {
  struct Case {
    std::vector<std::string> args;
    bool large;
  } cases[] = {{{"-F"}, true}, {{"-R", "-F"}, false}, {{"-C", "-F"}, false}};
  for (const Case& c : cases) {
    qvtest::Rig f(qvtest::WholeProgram);
    std::vector<std::string> args = c.args;
    args.push_back(f.Write("a.htm", "x"));
    f.backend.Press(27);
    EXPECT_EQ(f.Run(args), 0);
    // The setting itself is cleared by the run, not just ignored, when -R or -C is given with -F.
    EXPECT_EQ(f.v.settings.LargeFont, c.large);
    if (c.large) {
      // The same 25-row screen has 24 view rows without -F.
      EXPECT_EQ(f.v.geometry.ViewRows, 13);
    }
  }
}

}  // namespace
