// Line layout over whole documents: the 10000-line table with its sliding
// last slot, and hostile bytes that must never hang or read outside.
#include <random>

#include "render/layout_harness.h"

namespace {

std::string NumberedLines(int count, bool finalBreak) {
  std::string doc;
  for (int i = 0; i < count; ++i) {
    doc += "L" + std::to_string(i);
    if (i + 1 < count || finalBreak) doc += '\n';
  }
  return doc;
}

int32_t StartOfNumberedLine(int i) {
  int32_t at = 0;
  for (int k = 0; k < i; ++k) at += int32_t(std::to_string(k).size()) + 2;
  return at;
}

TEST(LayoutBulk, MoreThanTenThousandLinesSlideIntoTheLastSlot) {
  LayoutHarness h;
  h.Open(NumberedLines(10500, false));
  h.FullPass();
  EXPECT_EQ(h.v.lines.LineCount, 9999);
  for (int i : {0, 1, 5000, 9998}) EXPECT_EQ(qv::LineStart(h.v, i), StartOfNumberedLine(i)) << i;
  // The last line of the piece sits in slot 9999.
  EXPECT_EQ(qv::LineStart(h.v, 9999), StartOfNumberedLine(10499));
  EXPECT_EQ(qv::LineStart(h.v, 10000), qv::NoLine);
  EXPECT_EQ(h.Line(9999).text, "L10499");
  EXPECT_EQ(h.Line(9998).text, "L9998");
}

TEST(LayoutBulk, ExactlyTenThousandLinesKeepThemAll) {
  LayoutHarness h;
  h.Open(NumberedLines(10000, false));
  h.FullPass();
  EXPECT_EQ(h.v.lines.LineCount, 9999);
  EXPECT_EQ(qv::LineStart(h.v, 9999), StartOfNumberedLine(9999));
  EXPECT_EQ(h.Line(9999).text, "L9999");
  EXPECT_EQ(h.Line(9998).text, "L9998");
}

TEST(LayoutBulk, SeparatorInTheLastSlotSlidesToo) {
  // Paragraphs put a separator line into slot 9999 again and again; the
  // pass must still read on to the end of the piece.
  LayoutHarness h;
  std::string doc = "<html>";
  for (int i = 0; i < 6000; ++i) doc += "w<p>";
  const int32_t lastStart = int32_t(doc.size());
  doc += "end";
  h.Open(doc);
  h.FullPass();
  EXPECT_EQ(h.v.lines.LineCount, 9999);
  EXPECT_EQ(qv::LineStart(h.v, 9999), lastStart);
  EXPECT_EQ(qv::LineFlags(h.v, 9999) & 0x3F, 0);
  EXPECT_EQ(h.Line(9999).text, "end");
  EXPECT_EQ(h.Line(9998).text, "w");
}

TEST(LayoutBulk, ShortDocumentCountsItsLines) {
  LayoutHarness h;
  h.Open(NumberedLines(30, false));
  h.FullPass();
  EXPECT_EQ(h.v.lines.LineCount, 30);
  EXPECT_EQ(qv::LineStart(h.v, 30), qv::NoLine);
}

// Every byte value, in every mode and encoding: the scan ends, each line
// draws at most W characters in order, and the table moves forward.
void CheckHostileDocument(const std::string& doc, const char* what) {
  for (int enc = 0; enc < 4; ++enc) {
    for (bool quoted : {false, true}) {
      LayoutHarness h;
      h.v.settings.QuotedMode = quoted;
      h.Open(doc, LayoutMap::Opened);
      h.v.encoding.EncodingIndex = int16_t(enc);
      qv::BuildDisplayMap(h.v);
      const std::vector<LaidLine> lines = h.All(2 * int(doc.size()) + 10);
      for (size_t n = 0; n < lines.size(); ++n) {
        EXPECT_LE(lines[n].text.size(), 80u) << what << " line " << n;
        if (n + 1 < lines.size()) {
          EXPECT_GE(qv::LineStart(h.v, int(n) + 1), qv::LineStart(h.v, int(n)))
              << what << " line " << n;
        }
      }
      EXPECT_FALSE(qv::HasLine(h.v, int(lines.size()))) << what;
    }
  }
}

TEST(LayoutBulk, AllByteValues) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(char(b));
  CheckHostileDocument(all, "all bytes");
  CheckHostileDocument("<html>" + all, "all bytes, flowing");
  std::string reversed(all.rbegin(), all.rend());
  CheckHostileDocument(reversed + reversed, "all bytes, reversed");
}

TEST(LayoutBulk, RandomMarkupEnds) {
  std::mt19937 rng(4711);
  const std::string pieces[] = {"<", ">", "&", "#", "=", ";", " ", "\n", "-", "--", "<!--",
                                "-->", "<a href=", "<frame src=", "<script>", "</script>",
                                "<p>", "<pre>", "</pre>", "<html>", "<li>", "<title>",
                                "</title>", "<noframes>", "</noframes>", "&#", "=4", "x",
                                "\xC5", "\xFF", "\r", "<td>", "<hr>", "<center>", "<img"};
  for (int round = 0; round < 60; ++round) {
    std::string doc;
    const int parts = int(rng() % 120);
    for (int i = 0; i < parts; ++i) doc += pieces[rng() % std::size(pieces)];
    LayoutHarness h;
    h.v.settings.QuotedMode = (round % 2) == 1;
    h.Open(doc);
    const std::vector<LaidLine> lines = h.All(2 * int(doc.size()) + 10);
    for (const LaidLine& l : lines) EXPECT_LE(l.text.size(), 80u) << doc;
  }
}

TEST(LayoutBulk, PieceCutInsideTheFile) {
  // Nothing of the bytes after the piece is shown.
  LayoutHarness h;
  h.v.settings.BeginPos = 2;
  h.v.settings.PieceLen = 3;
  EXPECT_EQ(h.Texts("abcdefgh"), (std::vector<std::string>{"cde"}));
}

}  // namespace
