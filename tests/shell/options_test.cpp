// Command line, banner and screen geometry.
#include <gtest/gtest.h>

#include "shell/program_fixture.h"

namespace {

using qvtest::ProgramFixture;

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
  ProgramFixture f("opts_letters");
  qv::Viewer& v = *f.viewer;
  qv::ParseArguments(v, {"-s5", "-q", "first.htm", "-r", "-x9", "-", "second.htm", "-c", "-f", "-u"});
  EXPECT_EQ(v.settings.ScreenSkip, 5);
  EXPECT_TRUE(v.settings.Utf8Mode);
  EXPECT_TRUE(v.settings.QuotedMode);
  EXPECT_TRUE(v.settings.RestrictedMode);
  EXPECT_TRUE(v.settings.ConvertMode);
  EXPECT_TRUE(v.settings.LargeFont);
  EXPECT_EQ(v.settings.FileArgument, "second.htm");
  qv::ParseArguments(v, {"-S70000"});
  EXPECT_EQ(v.settings.ScreenSkip, uint16_t(70000 & 0xFFFF));
}

TEST(ShellBanner, UsageAndConversionLines) {
  {
    ProgramFixture f("banner_usage");
    EXPECT_EQ(f.Run({}), 0);
    const std::string& log = f.backend->consoleLog;
    EXPECT_NE(log.find("Quenlow Viewer v0.46"), std::string::npos);
    EXPECT_NE(log.find("10.07.2003"), std::string::npos);
    EXPECT_NE(log.find("\r\n Params: -B<begin pos.> -L<piece len.> -C (convert) -Q (quoted) "
                       "-F (largefont)\r\n Bonus: auto view Russian texts on 866 codepage, "
                       ".EXT file, ability for network\r\n"),
              std::string::npos);
    EXPECT_EQ(f.backend->takeOvers, 0);  // no file: the screen is left alone
  }
  {
    ProgramFixture f("banner_convert");
    EXPECT_EQ(f.Run({"-C"}), 0);
    EXPECT_EQ(f.backend->consoleLog, "KVT QUENLOW v0.46. Converting  into *.TXT\r\n");
  }
}

struct GeometryCase {
  std::vector<std::string> args;
  int rows;
  bool mono;
  uint16_t skip, viewRows, videoSeg;
  uint8_t orMask, selXor, endAnd, endOr;
};

TEST(ShellGeometry, SkipViewRowsSegmentAndMasks) {
  const GeometryCase cases[] = {
      {{}, 25, false, 0, 24, 0xB800, 0x10, 0x20, 0xCF, 0x00},
      {{"-S99"}, 25, false, 20, 4, 0xB800 + 20 * 160 / 16, 0x10, 0x20, 0xCF, 0x00},
      {{"-S2"}, 25, false, 2, 22, 0xB814, 0x10, 0x20, 0xCF, 0x00},
      {{}, 25, true, 0, 24, 0xB000, 0x38, 0xB6, 0x08, 0x80},
      {{}, 50, false, 0, 49, 0xB800, 0x10, 0x20, 0xCF, 0x00},
  };
  int i = 0;
  for (const GeometryCase& c : cases) {
    ProgramFixture f("geometry" + std::to_string(i++), c.rows, c.mono);
    std::string doc = f.Document("a.txt", "text\n");
    std::vector<std::string> args = c.args;
    args.push_back(doc);
    f.backend->Press(27);
    EXPECT_EQ(f.Run(args), 0);
    const qv::Viewer& v = *f.viewer;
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
  int i = 0;
  for (const Case& c : cases) {
    ProgramFixture f("largefont" + std::to_string(i++));
    std::vector<std::string> args = c.args;
    args.push_back(f.Document("a.htm", "x"));
    f.backend->Press(27);
    EXPECT_EQ(f.Run(args), 0);
    EXPECT_EQ(f.viewer->settings.LargeFont, c.large);
    if (c.large) {
      EXPECT_EQ(f.viewer->geometry.ViewRows, 13);
    }
  }
}

}  // namespace
