// Page drawing: title row, status row, lines, key bar, one copy to video
// memory.
#include "render/page_drawing_support.h"

namespace {

std::string PageKeyBarText() {
  std::string s;
  for (int i = 0; i < 80; ++i) s += char(qv::KeyBar[size_t(1 + 2 * i)]);
  return s;
}

TEST(RenderPageDrawing, KeyBarIsStoredCellsWithFixedAttributes) {
  EXPECT_EQ(qv::KeyBar[0], 160);
  const std::string text = PageKeyBarText();
  EXPECT_EQ(text, "F1Help F2Colors F3Addr F4HTM>TXT F5Dir F7Find F8Encodng EnterGoTo BsBack ESCExit");
  const char* keys[] = {"F1", "F2", "F3", "F4", "F5", "F7", "F8", "Enter", "Bs", "ESC"};
  size_t at = 0;
  for (const char* key : keys) {
    at = text.find(key, at);
    ASSERT_NE(at, std::string::npos) << key;
    const size_t keyEnd = at + std::string(key).size();
    const size_t groupEnd = std::min(text.find(' ', keyEnd), size_t(80));
    for (size_t c = at; c < groupEnd; ++c)
      EXPECT_EQ(qv::KeyBar[2 + 2 * c], c < keyEnd ? 0x0E : 0x70) << "cell " << c;
    if (groupEnd < 80) {
      EXPECT_EQ(qv::KeyBar[2 + 2 * groupEnd], 0x00);
    }
    at = groupEnd;
  }
}

TEST(RenderPageDrawing, PositionIndicator) {
  struct Case {
    int32_t top, count;
    const char* shown;
  };
  const Case cases[] = {
      {21, 380, "[  21/ 380]\xDB"},
      {0, 0, "[   0/   0]\xDB"},
      {9999, 9999, "[9999/9999]\xDB"},
      // Four places while the count fits them, as the table always had;
      // a top line past them runs over.
      {10000, 9999, "[10000/9999]\xDB"},
      // A longer count widens both numbers alike.
      {0, 10001, "[    0/10001]\xDB"},
      {9978, 10001, "[ 9978/10001]\xDB"},
      {1234567, 2345678, "[1234567/2345678]\xDB"},
      {7, 2147483646, "[         7/2147483646]\xDB"},
  };
  for (const Case& c : cases) EXPECT_EQ(qv::PosIndicator(c.top, c.count), std::string(c.shown));
}

// A wider indicator moves the path to the right by as many columns, which
// keeps its last column where it was.
TEST(RenderPageDrawing, WiderIndicatorShiftsThePath) {
  RenderRig rig;
  rig.Open(rig.Write("lines.txt", "a\n"));
  rig.v.doc.CurrentPath = "C:\\" + std::string(70, 'P');
  rig.v.lines.LineCount = 123456;
  qv::DrawPage(rig.v, 99999);
  const std::string status = rig.Row(1);
  EXPECT_EQ(status.substr(0, 16), std::string("[ 99999/123456]\xDB"));
  EXPECT_EQ(status.substr(16, 54), rig.v.doc.CurrentPath.substr(0, 54));
  EXPECT_EQ(status.substr(70), std::string(10, ' '));
}

std::string PageNumberedLines(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "line " + std::to_string(i) + "\n";
  return s;
}

TEST(RenderPageDrawing, RowsOfAPage) {
  RenderRig rig;
  rig.Open(rig.Write("lines.txt", PageNumberedLines(30)));
  rig.v.colours.AttrMap.fill(0);
  rig.v.colours.AttrMap[0x07] = 0x17;  // fill
  rig.v.colours.AttrMap[0x1F] = 0x1F;  // title
  rig.v.colours.AttrMap[0x70] = 0x70;  // indicator
  rig.v.colours.AttrMap[0x78] = 0x78;  // path
  rig.v.doc.CurrentPath = "C:\\" + std::string(70, 'P');
  rig.v.doc.DocTitle = " Short";
  rig.v.lines.LineCount = 380;
  qv::DrawPage(rig.v, 0);

  // Row 0: the title in style 98h, the rest of the row keeps the fill.
  EXPECT_EQ(rig.Row(0).substr(0, 8), " Short  ");
  EXPECT_EQ(rig.Attr(1, 0), 0x1F);
  EXPECT_EQ(rig.Attr(6, 0), 0x17);
  EXPECT_EQ(rig.Attr(79, 0), 0x17);
  EXPECT_EQ(qv::ScreenReader{rig.pc}.Char(6, 0), 0x00);

  // Row 1: indicator in columns 1-12, the path cut to W - 22 = 58.
  const std::string status = rig.Row(1);
  EXPECT_EQ(status.substr(0, 12), std::string("[   0/ 380]\xDB"));
  EXPECT_EQ(status.substr(12, 58), rig.v.doc.CurrentPath.substr(0, 58));
  EXPECT_EQ(status.substr(70), std::string(10, ' '));
  EXPECT_EQ(rig.Attr(0, 1), 0x70);
  EXPECT_EQ(rig.Attr(12, 1), 0x78);
  EXPECT_EQ(rig.Attr(69, 1), 0x78);
  EXPECT_EQ(rig.Attr(70, 1), 0x17);

  // Lines 0 to 21 on rows 2 to 23; line 22 was laid out under the key bar.
  for (int i = 0; i <= 21; ++i)
    EXPECT_EQ(rig.Row(2 + i).substr(0, 8), ("line " + std::to_string(i) + "   ").substr(0, 8));
  EXPECT_TRUE(qv::HasLine(rig.v, 23));
  EXPECT_FALSE(qv::HasLine(rig.v, 24));

  // Row 24: the key bar with its own attributes, whatever AttrMap holds.
  EXPECT_EQ(rig.Row(24), PageKeyBarText());
  for (int c = 0; c < 80; ++c) EXPECT_EQ(rig.Attr(c, 24), qv::KeyBar[size_t(2 + 2 * c)]);

  // The cursor is parked below the last row.
  EXPECT_EQ(rig.pc.PeekByte(0x40, 0x51), 25);
  EXPECT_EQ(rig.pc.PeekByte(0x40, 0x50), 0);
}

TEST(RenderPageDrawing, ShortDocumentAndPathOfLessThan58) {
  RenderRig rig;
  rig.Open(rig.Write("two.txt", "first\nsecond\n"));
  rig.v.lines.LineCount = 2;
  rig.v.doc.CurrentPath = "C:\\A.TXT";
  qv::DrawPage(rig.v, 0);
  EXPECT_EQ(rig.Row(2).substr(0, 6), "first ");
  EXPECT_EQ(rig.Row(3).substr(0, 7), "second ");
  EXPECT_EQ(rig.Row(1).substr(0, 20), std::string("[   0/   2]\xDB") + "C:\\A.TXT");
  for (int row = 5; row < 24; ++row) {
    EXPECT_EQ(rig.Row(row), std::string(80, ' ')) << row;
    EXPECT_EQ(rig.Attr(40, row), 0x07);
  }
}

TEST(RenderPageDrawing, TitleLongerThanTheRowStaysOnIt) {
  RenderRig rig;
  rig.Open(rig.Write("t.txt", "x\n"));
  rig.v.doc.DocTitle = std::string(120, 'T');
  rig.v.doc.CurrentPath = "C:\\A";
  qv::DrawPage(rig.v, 0);
  EXPECT_EQ(rig.Row(0), std::string(80, 'T'));
  EXPECT_EQ(rig.Row(1).find('T'), std::string::npos);
}

TEST(RenderPageDrawing, ScreenOutputOffStillLaysOut) {
  RenderRig rig;
  rig.Open(rig.Write("lines.txt", PageNumberedLines(30)));
  for (uint16_t off = 0; off < 4000; ++off) rig.pc.PokeByte(0xB800, off, 0x5A);
  rig.pc.SetCursorPosition(7, 3);
  rig.v.screen.ScreenOutput = false;
  qv::DrawPage(rig.v, 0);
  for (uint16_t off = 0; off < 4000; ++off) ASSERT_EQ(rig.pc.PeekByte(0xB800, off), 0x5A) << off;
  EXPECT_EQ(rig.pc.PeekByte(0x40, 0x50), 7);
  EXPECT_TRUE(qv::HasLine(rig.v, 23));
  // The buffer holds the lines, the status row and key bar do not.
  EXPECT_EQ(rig.v.screen.cells[2 * 160], 'l');
  EXPECT_EQ(rig.v.screen.cells[160], 0x00);
  EXPECT_EQ(rig.v.screen.cells[24 * 160], 'l');
}

TEST(RenderPageDrawing, PageGoesBelowTheSkippedRows) {
  RenderRig rig;
  rig.v.settings.ScreenSkip = 3;
  qv::SetUpScreen(rig.v);
  rig.Open(rig.Write("lines.txt", PageNumberedLines(30)));
  for (uint16_t off = 0; off < 3 * 160; ++off) rig.pc.PokeByte(0xB800, off, 0x5A);
  qv::DrawPage(rig.v, 0);
  for (uint16_t off = 0; off < 3 * 160; ++off) ASSERT_EQ(rig.pc.PeekByte(0xB800, off), 0x5A);
  EXPECT_EQ(rig.Row(3 + 2).substr(0, 6), "line 0");
  // ViewRows is 21: the key bar lies on the screen's last row.
  EXPECT_EQ(rig.Row(24), PageKeyBarText());
  EXPECT_EQ(rig.Row(23).substr(0, 7), "line 18");
}

TEST(RenderPageDrawing, RussianTextShowsInCp866) {
  const std::string fixtures = std::string(QV_FIXTURES) + "/russian/";
  const std::string cp866 = qvtest::ReadFile(fixtures + "prose.cp866.txt");
  const std::string firstLine = cp866.substr(0, cp866.find('\n'));
  for (const char* name : {"prose.koi8-r.txt", "prose.windows-1251.txt", "prose.iso-8859-5.txt",
                           "prose.cp866.txt"}) {
    RenderRig rig;
    std::string text = qvtest::ReadFile(fixtures + name);
    if (std::string(name) == "prose.windows-1251.txt") text = "x\x85y\xA0z\x93q\x94w\n" + text;
    rig.Open(rig.Write(name, text));
    qv::DrawPage(rig.v, 0);
    const int row = std::string(name) == "prose.windows-1251.txt" ? 3 : 2;
    EXPECT_EQ(rig.Row(row).substr(0, firstLine.size()), firstLine) << name;
    if (row == 3) {
      // Ellipsis, no-break space and the two quotation marks.
      EXPECT_EQ(rig.Row(2).substr(0, 12), "x...y z\"q\"w ");
    }
  }
}

}  // namespace
