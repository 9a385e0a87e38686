// Line layout: blanks, word wrap, tags and the line table they leave, as
// tables of document -> lines drawn.
#include "render/layout_harness.h"

namespace {

// Feeds short documents to the line layout and compares what it draws and what it leaves behind.
// Two tables cover the bulk: one gives the text of each line, the other the style byte of each
// character, and each case runs in a fresh LayoutHarness. Laying out a line also stores the start
// and flags of the next one in the line table, so the lines must be laid out in order from 0. The
// single tests after the tables look at those entries, the link count, the title and positions at
// the edges of the file and of the number range.
struct LayoutTextCase {
  const char* what;
  std::string doc;
  std::vector<std::string> lines;
};

// Longer than the 80 columns and without a blank to break at, so the layout has to cut it hard: 80
// letters, then 20.
const std::string X100 = Repeat('x', 100);

// A document starts out preformatted, and the HTML tag switches it to flowing text; that is why
// most cases begin with it. The expected blanks follow from the columns. In the TD case "a" is in
// column 1, eight blanks bring "b" to column 10 and seven more bring "c" to 18, stops eight apart.
// Centred text gets (80 - length) div 2 blanks: 39 for one letter, 38 for "text". In the last case
// 79 letters and "(c)" would need 82 columns, so "(" takes column 80, "c)" is dropped and "yy"
// opens the next line.
std::vector<LayoutTextCase> LayoutTextCases() {
  return {
      {"empty piece", "", {""}},
      {"one byte", "a", {"a"}},
      {"no line break", "abc def", {"abc def"}},
      {"plain text keeps breaks and blanks", "a  b\n\n  c\n", {"a  b", "", "  c", ""}},
      {"tab is one blank, CR adds nothing", "a\tb\r\nc", {"a b", "c"}},
      {"flowing text folds blanks", "<html>  a \n\t b  ", {"a b "}},
      {"a < b", "<html>a < b", {"a < b"}},
      {"a<b>c", "<html>a<b>c", {"ac"}},
      {"BR/ is no tag", "<html>a<BR/>b", {"ab"}},
      {"P with attributes", "<html>a<P class=x/>b", {"a", "", "b"}},
      {"P mid text gives a separator", "<html>one two<p>three", {"one two", "", "three"}},
      {"BR ends the line", "<html>a<br>b", {"a", "b"}},
      {"UL ends the line, /UL separates", "<html>a<ul>b</ul>c", {"a", "b", "", "c"}},
      {"DT TR /TABLE end lines", "<html>a<dt>b<tr>c</table>d", {"a", "b", "c", "d"}},
      {"BLOCKQUOTE separates", "<html>a<blockquote>b</blockquote>c",
       {"a", "", "b", "", "c"}},
      {"heading in a paragraph", "<html>text <H2>Title</H2>after",
       {"text ", "", "Title", "after"}},
      {"100-letter word flowing", "<html>" + X100, {Repeat('x', 80), Repeat('x', 20)}},
      {"100-letter word after a word", "<html>aa " + X100,
       {"aa ", Repeat('x', 80), Repeat('x', 20)}},
      {"100 characters preformatted", X100, {Repeat('x', 80), Repeat('x', 20)}},
      {"preformatted wraps at its last blank",
       Repeat('a', 70) + " " + Repeat('b', 20) + "\nc",
       {Repeat('a', 70) + " ", Repeat('b', 20), "c"}},
      {"script after HTML hides all of it", "<html>a<script>x\ny\nz</script>b", {"ab"}},
      {"script before HTML hides its first line", "<script>x\ny</script>z", {"", "yz"}},
      {"style hides like script", "<html>a<style>p{}</style>b", {"ab"}},
      {"comment hides tags", "<html>a<!-- a <B> b -->c", {"ac"}},
      {"comment without blank", "<html>a<!--x-->c", {"ac"}},
      {"HR on a text line", "<html>a<hr>b", {"a", "", Repeat('\xDF', 80), "b"}},
      {"HR on an empty line", "<html><hr>b", {Repeat('\xDF', 80), "b"}},
      {"LI on an empty line", "<html><li>a", {"        \x04 a"}},
      {"LI after text", "<html>a<li>b", {"a", "        \x04 b"}},
      {"DD on an empty line", "<html><dd>a", {"        = a"}},
      {"DD after text", "<html>a<dd>b", {"a", "        = b"}},
      {"TD pads to the next tab stop", "<html>a<td>b<td>c",
       {"a" + Repeat(' ', 8) + "b" + Repeat(' ', 7) + "c"}},
      {"TD on an empty line adds nothing", "<html><td>a", {"a"}},
      {"PRE and /PRE", "<html>a<pre>x  y\nz</pre>w", {"a", "", "x  y", "z", "w"}},
      {"CENTER continues on the fresh line", "<html>a<center>b</center>c",
       {"a", Repeat(' ', 39) + "b", "c"}},
      {"TD switches centring off", "<html><center><td>a", {"a"}},
      {"IMG label", "<html>a<img src=x>b", {"a\x10IMG\x11" "b"}},
      {"unknown tags vanish", "<html>a<!DOCTYPE html><span>b</span>", {"ab"}},
      {"lone '<' at the end", "<html>a<", {"a< "}},
      {"'<>' is text", "<html>a<>b", {"a< b"}},
      {"NOFRAMES skipped", "<html>a<noframes>hidden</noframes>b", {"ab"}},
      {"NOFRAMES closed with a blank leaves '>'", "<html>a<noframes>x</NOFRAMES >b",
       {"a>b"}},
      {"missing /NOFRAMES hides the rest", "<html>a<noframes>hidden\nmore", {"a"}},
      {"unclosed SCRIPT hides the rest", "<html>a<script>x\ny\nz", {"a"}},
      {"unterminated tag at the end", "<html>a<b", {"a"}},
      {"unterminated tag with attributes", "<html>a<img src=x", {"a\x10IMG\x11"}},
      {"unterminated comment", "<html>a<!-- b\nc", {"a"}},
      {"C5h shows three dots", "a\xC5" "b", {"a...b"}},
      {"equals sign without quoted mode", "a=41", {"a=41"}},
      // Decided cases that hold over the description.
      {"'<BR' at the end is BR", "<html>a<BR", {"a"}},
      {"'x &' at the end", "<html>x &", {"x &"}},
      {"no line starts inside a tag", "<html>xxx <b> " + X100,
       {"xxx ", Repeat('x', 80), Repeat('x', 20)}},
      {"a no-break space is not lost", "<html>a&nbsp; " + X100,
       {"a " + Repeat('x', 78), Repeat('x', 22)}},
      {"LI before a long word", "<html><li>" + X100,
       {"        \x04 ", Repeat('x', 80), Repeat('x', 20)}},
      {"comment before a long word", "<html><!--c-->" + X100,
       {"", Repeat('x', 80), Repeat('x', 20)}},
      {"centring leaves empty lines empty", "<html><center><p>text",
       {"", "", Repeat(' ', 38) + "text"}},
      {"stray /SCRIPT keeps tags working", "<html></script>a<br>b", {"a", "b"}},
      {"a long word after /TITLE is shown once", "<html><title>T</title>" + X100,
       {"", Repeat('x', 80), Repeat('x', 20)}},
      {"hard cut drops what an addition put beyond W",
       "<html>" + Repeat('x', 79) + "&copy;yy", {Repeat('x', 79) + "(", "yy"}},
  };
}

TEST(LayoutText, DocumentsGiveTheirLines) {
  for (const LayoutTextCase& c : LayoutTextCases()) {
    // A new harness for each case keeps modes, links and line entries of one document out of the
    // next.
    LayoutHarness h;
    EXPECT_EQ(h.Texts(c.doc), c.lines) << c.what;
  }
}

// Lines with the styles they are drawn in.
struct LayoutStyleCase {
  const char* what;
  std::string doc;
  std::vector<std::string> styles;  // one style byte per drawn character
};

// Spells out runs of (count, style) as one byte per character, the form in which LaidLine keeps
// its styles: {{2, 0x90}, {1, 0x80}} gives three bytes.
std::string Styles(std::initializer_list<std::pair<int, uint8_t>> runs) {
  std::string s;
  for (auto [n, style] : runs) s.append(size_t(n), char(style));
  return s;
}

// The cases show how the bytes combine: 0x80 is normal, 0x88 bold, 0x82 italic and 0x8A both, the
// same byte an H2 gets. A link has 0x90, the selected one 0xB0. A line without characters has an
// empty string, so the separators around headings still count as entries. In the last case "aaa "
// and 78 letters need 82 columns, so the word moves down whole and the bold style goes with it.
std::vector<LayoutStyleCase> LayoutStyleCases() {
  return {
      {"bold", "<html>a<b>c</b>d", {Styles({{1, 0x80}, {1, 0x88}, {1, 0x80}})}},
      {"EM is bold, I italic", "<html><em>a</em><i>b</i>", {Styles({{1, 0x88}, {1, 0x82}})}},
      {"bold italic", "<html><b><i>a", {Styles({{1, 0x8A}})}},
      {"heading styles and reset", "<html><h1>a</h1>b<h9>c</h9>",
       {"", "", Styles({{1, 0x89}}), Styles({{1, 0x80}}), "", Styles({{1, 0x91}}), ""}},
      {"heading in a paragraph", "<html>t <H2>T</H2>x",
       {Styles({{2, 0x80}}), "", Styles({{1, 0x8A}}), Styles({{1, 0x80}})}},
      {"HR resets the style", "<html><b><hr>a", {Styles({{80, 0x80}}), Styles({{1, 0x80}})}},
      {"image label letters", "<html><img>", {Styles({{1, 0x80}, {3, 0xE7}, {1, 0x80}})}},
      {"two links, the second selected",
       "<html><a href=x>on</a> <a href=y>tw</a>",
       {Styles({{2, 0x90}, {1, 0x80}, {2, 0xB0}})}},
      {"A NAME is no link", "<html><a name=x>n</a>", {Styles({{1, 0x80}})}},
      {"centring blanks are normal", "<html><center><b>a",
       {Styles({{39, 0x80}, {1, 0x88}})}},
      // The style recorded for the next line is the one where its start was set.
      {"bold and italic before a word that does not fit",
       "<html>aaaa <b><i>" + X100,
       {Styles({{5, 0x80}}), Styles({{80, 0x8A}}), Styles({{20, 0x8A}})}},
      {"an over-long word after <b> is bold", "<html><b>" + X100,
       {"", Styles({{80, 0x88}}), Styles({{20, 0x88}})}},
      {"bold carries over a wrapped line", "<html><b>aaa " + Repeat('b', 78) + " c",
       {Styles({{4, 0x88}}), Styles({{79, 0x88}}), Styles({{1, 0x88}})}},
  };
}

TEST(LayoutText, StylesFollowTheTags) {
  for (const LayoutStyleCase& c : LayoutStyleCases()) {
    LayoutHarness h;
    // Links count from 0, so this selects the second one of the two-link case; no other case here
    // has a link.
    h.v.layout.SelectedLink = 1;
    h.Open(c.doc);
    std::vector<std::string> got;
    for (const LaidLine& l : h.All()) got.push_back(l.styles);
    EXPECT_EQ(got, c.styles) << c.what;
  }
}

TEST(LayoutText, ParagraphLeavesASeparatorEntry) {
  LayoutHarness h;
  h.Open("<html>one<p>two");
  // The entries checked below exist only once the lines before them have been laid out.
  h.All();
  // The separator line and the line after it share their start.
  EXPECT_EQ(qv::LineFlags(h.v, 1) & 0x3F, 1);
  EXPECT_EQ(qv::LineStart(h.v, 1), qv::LineStart(h.v, 2));
  // Offset 12 is the "t" of "two": 6 bytes of the HTML tag, 3 of "one" and 3 of the P tag.
  EXPECT_EQ(qv::LineStart(h.v, 2), 12);
  EXPECT_EQ(qv::LineFlags(h.v, 2), 0x00);
  EXPECT_EQ(qv::LineStart(h.v, 3), qv::EndLine);
}

TEST(LayoutText, EmptyPieceEndsAtOnce) {
  LayoutHarness h;
  h.Open("");
  EXPECT_EQ(h.Line(0).text, "");
  EXPECT_EQ(qv::LineStart(h.v, 1), qv::EndLine);
}

TEST(LayoutText, LineEntriesCarryModes) {
  LayoutHarness h;
  h.Open("<html><center>a<br>b<pre>c\nd");
  h.All();
  EXPECT_EQ(qv::LineFlags(h.v, 1), 0x80);  // centred, flowing
  EXPECT_EQ(qv::LineFlags(h.v, 2), 0xC0);  // PRE switched preformatted on
  EXPECT_EQ(qv::LineFlags(h.v, 0), 0x40);  // reset value
}

TEST(LayoutText, LinksAreCounted) {
  LayoutHarness h;
  // The NAME anchor is not counted, while a line break between the tag name and HREF does no harm:
  // two links. The text flows, so one call to Line covers all three tags.
  h.Open("<html><a href=x>a</a><a name=y>b</a><a\nhref=z>c</a>");
  h.Line(0);
  EXPECT_EQ(h.v.layout.LinkCount, 2);
}

TEST(LayoutText, TitleGoesIntoDocTitle) {
  LayoutHarness h;
  h.Open("<html><title>Hello</title>text");
  EXPECT_EQ(h.Line(0).text, "text");
  const std::string& t = h.v.doc.DocTitle;
  // The searches below need the full width: on a shorter string the last one would find nothing
  // and pass without proving the padding.
  ASSERT_EQ(t.size(), 80u);
  EXPECT_EQ(t.find("Hello"), 36u);  // k = (80 - 5) div 2 = 37: after 36 blanks
  EXPECT_EQ(t.find_first_not_of(' ', 41), std::string::npos);

  // As wide as the screen allows: from the first column.
  h.Open("<html><title>" + Repeat('t', 79) + "</title>");
  // The title is collected while the line is laid out, not on opening, so the line has to be drawn
  // before DocTitle is read.
  h.Line(0);
  EXPECT_EQ(h.v.doc.DocTitle, Repeat('t', 79) + " ");
}

TEST(LayoutText, LongWordAfterTitleIsDrawnOnce) {
  LayoutHarness h;
  h.Open("<html><title>T</title>" + X100);
  const std::vector<LaidLine> lines = h.All();
  ASSERT_EQ(lines.size(), 3u);
  // (80 - 1) div 2 = 39, so one letter stands in column 39, which is index 38.
  EXPECT_EQ(h.v.doc.DocTitle.find('T'), 38u);
}

TEST(LayoutText, FrameLinksAndFrameMode) {
  LayoutHarness h;
  h.Open("<frameset><frame src=a.htm><frame name=x><frame\n src=b.htm></frameset>"
         "<a href=c>c</a>");
  const std::vector<LaidLine> lines = h.All();
  ASSERT_EQ(lines.size(), 3u);
  // The literal is split because "F" is a hex digit and would otherwise be read as part of the
  // \x10 escape.
  EXPECT_EQ(lines[0].text, "\x10" "FRAME\x11");
  EXPECT_EQ(lines[0].styles, Styles({{7, 0xB0}}));  // link 0 is selected
  // The frame with a NAME first only sets FrameMode; the next one is link 1.
  EXPECT_EQ(lines[1].text, "\x10" "FRAME\x11");
  EXPECT_EQ(lines[1].styles, Styles({{7, 0x90}}));
  EXPECT_EQ(lines[2].text, "c");                   // A is ignored after a FRAME
  EXPECT_EQ(lines[2].styles, Styles({{1, 0x80}}));
  EXPECT_TRUE(h.v.layout.FrameMode);
}

TEST(LayoutText, CutOffLinkTagIsNoLink) {
  LayoutHarness h;
  // Set before Open, which cuts DocEnd by the piece. HREF then lies beyond the end, so the tag is
  // not counted as a link.
  h.v.settings.PieceLen = 9;  // "<html>x<a" of the file below
  h.Open("<html>x<a href=y>link</a>");
  EXPECT_EQ(h.Line(0).text, "x");
  EXPECT_EQ(h.v.layout.LinkCount, 0);
  EXPECT_EQ(qv::LineStart(h.v, 1), qv::EndLine);
}

TEST(LayoutText, OpenEndedTagDrawsOnlyWhatWasCollected) {
  // The BR runs to the end of the piece and sets Col to LineEnd: only the
  // one character collected is drawn.
  LayoutHarness h;
  h.Open("<html>a<BR");
  const LaidLine l = h.Line(0);
  EXPECT_EQ(l.text, "a");
  EXPECT_EQ(qv::LineStart(h.v, 1), qv::EndLine);
}

TEST(LayoutText, ReadsBeforeTheFileShowAsFFh) {
  LayoutHarness h;
  h.v.settings.BeginPos = -2;
  h.Open("ab", LayoutMap::Opened);
  // Comes after Open, since opening with LayoutMap::Opened sets up the display map. The two
  // positions before the file read as FFh and now show as "Z", apart from the real bytes "ab".
  h.v.encoding.DisplayMap[0xFF] = 'Z';
  EXPECT_EQ(h.Line(0).text, "ZZab");
}

TEST(LayoutText, PieceEndingAtTheTopOfTheRangeStillEnds) {
  LayoutHarness h;
  h.Open("abc");
  // Open sets DocEnd and resets the line table, so both are changed after it. The start leaves
  // five positions before the end; they lie far behind the three bytes of the file, read as FFh
  // and show as five "q". The scan must stop at INT32_MAX, as one step further no longer fits an
  // int32_t.
  h.v.doc.DocEnd = INT32_MAX;
  qv::SetLineStart(h.v, 0, INT32_MAX - 5);
  h.v.encoding.DisplayMap[0xFF] = 'q';
  EXPECT_EQ(h.Line(0).text, "qqqqq");
  EXPECT_EQ(qv::LineStart(h.v, 1), qv::EndLine);
}

TEST(LayoutText, LineAboveTheLastSlotIsClamped) {
  LayoutHarness h;
  h.Open("abc");
  qv::SetLineStart(h.v, 9999, 1);
  EXPECT_EQ(h.Line(12000).text, "bc");
  EXPECT_EQ(qv::LineStart(h.v, 10000), qv::EndLine);
}

TEST(LayoutText, NarrowScreen) {
  LayoutHarness h;
  // The word at 40:4A in the BIOS data area holds the number of text columns, and the layout takes
  // its width from it. At 40 columns the 30 letters and blank leave no room for 30 more, so the
  // second word wraps, and the rule is 40 characters long.
  h.pc.PokeWord(0x40, 0x4A, 40);
  EXPECT_EQ(h.Texts("<html>" + Repeat('a', 30) + " " + Repeat('b', 30) + "<hr>"),
            (std::vector<std::string>{Repeat('a', 30) + " ", Repeat('b', 30), "",
                                      Repeat('\xDF', 40), ""}));
}

}  // namespace
