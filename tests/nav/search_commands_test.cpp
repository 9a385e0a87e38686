// The search commands: F7 hit and miss, Shift-F7 to the next match, and
// the line a match puts at the top.
#include "nav/nav_fixture.h"

namespace {

using navtest::NavFixture;
using navtest::NavLines;

std::string F7(const std::string& typed) { return std::string("\0\x41", 2) + typed + "\r"; }
const std::string kShiftF7("\0\x5A", 2);

TEST(NavSearch, FindMissAndAgain) {
  NavFixture f;
  std::vector<std::string> lines(60, "plain");
  lines[10] = "a Needle here";
  lines[30] = "needle and needle again";
  lines[50] = "NEE DLE";
  f.Write("a.htm", NavLines(lines));
  f.Type(F7("needle"));  // reads: 0, 41h, six letters, Enter
  f.Type(kShiftF7);      // line 30; its second match is skipped next
  f.Type(kShiftF7);      // line 50, blanks between the letters
  f.Type(kShiftF7);      // nothing after line 50: message
  f.Key(' ');
  f.Type(F7("Zz Top"));
  f.Key(' ');
  f.Key(27);
  EXPECT_EQ(f.Run({f.dir + "/a.htm"}), 0);
  const auto& s = f.snapshots;
  ASSERT_EQ(s.size(), 27u);
  // While the prompt reads its line, the status row shows it.
  EXPECT_EQ(s[4].rows[1], "Search string:ne");
  EXPECT_EQ(uint8_t(s[4].statusAttrs[0]), 0x3F);
  EXPECT_EQ(uint8_t(s[4].statusAttrs[14]), 0x0D);
  EXPECT_EQ(s[9].topLine, 10);
  EXPECT_EQ(s[11].topLine, 30);
  EXPECT_EQ(s[13].topLine, 50);
  EXPECT_EQ(s[15].rows[23], "String not found:needle");
  EXPECT_EQ(s[15].topLine, 50);
  EXPECT_EQ(s[25].rows[23], "String not found:Zz Top");
  EXPECT_EQ(s[26].topLine, 50);
}

TEST(NavSearch, EmptyPatternsMatchAtTheirStart) {
  NavFixture f;
  std::vector<std::string> lines(40, "row");
  f.Write("a.htm", NavLines(lines));
  f.Type(std::string("\0\x51", 2));  // PgDn
  f.Type(F7(""));                     // F7 with an empty line keeps the top line
  f.Type(kShiftF7);                   // Shift-F7 with SearchText empty: one line down
  f.Key(27);
  EXPECT_EQ(f.Run({f.dir + "/a.htm"}), 0);
  const auto& s = f.snapshots;
  ASSERT_EQ(s.size(), 8u);
  EXPECT_EQ(s[2].topLine, 21);
  EXPECT_EQ(s[5].topLine, 21);
  EXPECT_EQ(s[7].topLine, 22);
}

// A match at the very start of a line puts that line on top; the walk takes
// the later of two lines that share a start.
TEST(NavSearch, FindAndShowPicksTheLastLineStartingAtOrBeforeTheMatch) {
  NavFixture f;
  qv::Viewer& v = f.v;
  f.SetUpLikeStart();
  std::string doc = "aaaa bbbb cccc dddd";
  f.Write("d.txt", doc);
  v.doc.DocHandle = qv::OpenDocument(v, f.dosDir + "\\D.TXT");
  ASSERT_GE(v.doc.DocHandle, 0);
  v.doc.DocEnd = int32_t(doc.size());
  qv::ResetLineTable(v);
  qv::SetLineStart(v, 1, 5);
  qv::SetLineStart(v, 2, 10);
  qv::SetLineStart(v, 3, 10);  // a separator and its next line
  qv::SetLineStart(v, 4, 15);
  qv::FindAndShow(v, "bbbb", 0);
  EXPECT_EQ(v.lines.TopLine, 1);
  qv::FindAndShow(v, "cccc", 0);
  EXPECT_EQ(v.lines.TopLine, 3);
  qv::FindAndShow(v, "dd", 0);
  EXPECT_EQ(v.lines.TopLine, 4);
  v.search.SearchText = "a";
  v.lines.TopLine = 0;
  f.Key(' ');
  qv::SearchAgain(v);  // from line 1: the a's lie before it
  EXPECT_EQ(v.lines.TopLine, 0);
  qv::CloseDocument(v, v.doc.DocHandle);
}

// A match on the line in the last slot puts that line on top, and a search
// again from there has no next line to start from.
TEST(NavSearch, MatchOnTheLastSlotOfALongTable) {
  NavFixture f;
  qv::Viewer& v = f.v;
  f.SetUpLikeStart();
  std::string doc = std::string(99990, 'x') + "needle";
  f.Write("d.txt", doc);
  v.doc.DocHandle = qv::OpenDocument(v, f.dosDir + "\\D.TXT");
  ASSERT_GE(v.doc.DocHandle, 0);
  v.doc.DocEnd = int32_t(doc.size());
  qv::ResetLineTable(v);
  for (int n = 1; n <= 9999; ++n) qv::SetLineStart(v, n, n * 10);
  qv::FindAndShow(v, "needle", 0);
  EXPECT_EQ(v.lines.TopLine, 9999);
  v.lines.TopLine = 10000;
  v.search.SearchText = "needle";
  f.Key(' ');
  qv::SearchAgain(v);  // from no line at all: not found, the view stays
  EXPECT_EQ(v.lines.TopLine, 10000);
  qv::CloseDocument(v, v.doc.DocHandle);
}

}  // namespace
