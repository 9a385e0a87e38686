// Small real pages: their first screens as worked out from the layout rules.
#include <fstream>
#include <sstream>

#include "render/layout_harness.h"

namespace {

// Checks the layout against three fixture pages, read whole from the QV_FIXTURES directory and
// laid out through LayoutHarness. Three tests compare the recorded lines, two of them also
// DocTitle; the last sends one page through DrawPage and reads the characters back from the screen
// buffer. Files are read as binary, so their line ends reach the layout unchanged, and one that
// cannot be opened yields an empty string, which fails the comparisons.
std::string ReadLayoutFixture(const char* name) {
  std::ifstream in(std::string(QV_FIXTURES) + "/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> LayoutPageTexts(LayoutHarness& h) {
  std::vector<std::string> out;
  for (const LaidLine& l : h.All()) out.push_back(l.text);
  return out;
}

TEST(LayoutPages, PageWithTitleHeadingListAndTable) {
  LayoutHarness h;
  h.Open(ReadLayoutFixture("layout_page.htm"));
  const std::vector<LaidLine> lines = h.All();
  std::vector<std::string> texts;
  for (const LaidLine& l : lines) texts.push_back(l.text);
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "", "", "Welcome", "", "", "This is a small page. ",
                       "        \x04 First ", "        \x04 Second ", "", "",
                       "one      two ", ""}));
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[2].styles, std::string(7, char(0x89)));
  EXPECT_EQ(lines[5].styles, std::string(10, char(0x80)) + std::string(5, char(0x88)) +
                                 std::string(7, char(0x80)));
  // Eight blanks, the bullet and a blank make the first ten; 0xB0 marks the letters of "First" as
  // the selected link.
  EXPECT_EQ(lines[6].styles, std::string(10, char(0x80)) + std::string(5, char(0xB0)) +
                                 std::string(1, char(0x80)));
  // (80 - 9) div 2 = 35: the title begins in column 35, after 34 blanks, and is padded to 80.
  EXPECT_EQ(h.v.doc.DocTitle, Repeat(' ', 34) + "Test Page" + Repeat(' ', 37));
}

TEST(LayoutPages, FrameSet) {
  LayoutHarness h;
  h.Open(ReadLayoutFixture("layout_frames.htm"));
  // The second frame names its SRC second: no link. NOFRAMES hides its text;
  // A tags are ignored once a FRAME was seen.
  EXPECT_EQ(LayoutPageTexts(h), (std::vector<std::string>{"\x10" "FRAME\x11", "after "}));
  EXPECT_EQ(h.v.doc.DocTitle, Repeat(' ', 36) + "Frames" + Repeat(' ', 38));
  EXPECT_TRUE(h.v.layout.FrameMode);
}

TEST(LayoutPages, CentredHeadingRuleReferencesAndPre) {
  LayoutHarness h;
  h.Open(ReadLayoutFixture("layout_centre.htm"), LayoutMap::Opened);
  EXPECT_EQ(LayoutPageTexts(h),
            (std::vector<std::string>{"", "", Repeat(' ', 36) + "Centred", Repeat('\xDF', 80),
                                      "Text & more (c) 2024. ", "", "", "  code  line", "",
                                      "End. "}));
}

// The same first screen through the page drawing into the screen buffer.
TEST(LayoutPages, FirstScreenInTheBuffer) {
  LayoutHarness h;
  h.v.geometry.ViewRows = 24;
  h.v.geometry.RowBytes = 160;
  qv::SizeScreenBuffer(h.v);
  h.Open(ReadLayoutFixture("layout_page.htm"), LayoutMap::Opened);
  // Takes the place of the harness's recorder, so that DrawPage fills screen.cells.
  h.v.screen.CellWriter = qv::BufferCells;
  h.v.screen.ScreenOutput = false;
  qv::DrawPage(h.v, 0);
  auto row = [&](int r, int n) {
    std::string s;
    for (int c = 0; c < n; ++c) s.push_back(char(h.v.screen.cells[size_t(r * 160 + 2 * c)]));
    return s;
  };
  EXPECT_EQ(row(2 + 2, 7), "Welcome");
  EXPECT_EQ(row(2 + 5, 22), "This is a small page. ");
  EXPECT_EQ(row(2 + 10, 13), "one      two ");
}

}  // namespace
