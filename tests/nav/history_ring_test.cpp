// The history ring: 32 slots that wrap, documents and positions, and the
// way back and forward through linked pages.
#include <algorithm>

#include "nav/nav_fixture.h"

namespace {

using navtest::NavFixture;

TEST(NavHistory, ThirtyThreeDocumentsOverwriteTheOldest) {
  NavFixture f;
  qv::Viewer& v = f.v;
  qv::ResetHistory(v);
  for (int i = 0; i <= 32; ++i) {
    v.doc.CurrentPath = "C:\\D" + std::to_string(i) + ".HTM";
    v.lines.TopLine = int16_t(i);
    qv::PushDocument(v);
  }
  EXPECT_EQ(v.history.HistoryPos, 33 % 32);
  std::vector<std::string> reached;
  for (int i = 0; i < 32; ++i) {
    v.doc.LastKey = 0;
    qv::GoBack(v);
    EXPECT_EQ(v.doc.LastKey, 27);
    reached.push_back(v.doc.CurrentPath);
    EXPECT_EQ(v.lines.TopLine, int16_t(32 - i));
  }
  EXPECT_EQ(reached.front(), "C:\\D32.HTM");
  EXPECT_EQ(reached.back(), "C:\\D1.HTM");
  EXPECT_EQ(std::count(reached.begin(), reached.end(), "C:\\D0.HTM"), 0);
  // One more step runs round to the newest entry again.
  qv::GoBack(v);
  EXPECT_EQ(v.doc.CurrentPath, "C:\\D32.HTM");
}

TEST(NavHistory, BackspaceOnAnEmptyRingOnlyMovesTheView) {
  NavFixture f;
  qv::Viewer& v = f.v;
  qv::ResetHistory(v);
  v.doc.CurrentPath = "C:\\X.HTM";
  for (int i = 1; i <= 32; ++i) {
    v.lines.TopLine = 7;
    v.doc.LastKey = 8;
    qv::GoBack(v);
    EXPECT_EQ(v.lines.TopLine, 0);
    EXPECT_EQ(v.doc.LastKey, 8);
    EXPECT_EQ(v.doc.CurrentPath, "C:\\X.HTM");
    EXPECT_EQ(v.history.HistoryPos, (32 - i) % 32);
  }
  EXPECT_EQ(v.history.HistoryPos, 0);
}

TEST(NavHistory, PositionEntriesKeepTheDocumentAndTheWholeLine) {
  NavFixture f;
  qv::Viewer& v = f.v;
  qv::ResetHistory(v);
  v.doc.CurrentPath = "C:\\SAME.HTM";
  v.lines.TopLine = 40;
  qv::PushPosition(v);
  EXPECT_EQ(v.history.slots[1].kind, 1);
  EXPECT_TRUE(v.history.slots[1].path.empty());
  v.lines.TopLine = 90;
  v.doc.LastKey = 8;
  qv::GoBack(v);
  EXPECT_EQ(v.lines.TopLine, 40);
  EXPECT_EQ(v.doc.LastKey, 8);  // the document stays open
  EXPECT_EQ(v.doc.CurrentPath, "C:\\SAME.HTM");

  // A line of a document of more lines than 16 bits count comes back whole.
  v.history.slots[5] = qv::HistoryEntry{1, int32_t(0x0001FFFE), ""};
  v.history.HistoryPos = 5;
  qv::GoBack(v);
  EXPECT_EQ(v.lines.TopLine, 0x0001FFFE);
  v.lines.TopLine = 70000;
  qv::PushPosition(v);
  EXPECT_EQ(v.history.slots[5].line, 70000);
}

TEST(NavHistory, GoingBackChangesIntoTheDocumentsDirectory) {
  NavFixture f;
  f.Write("sub/p.htm", "x");
  qv::Viewer& v = f.v;
  qv::ResetHistory(v);
  v.doc.CurrentPath = f.dosDir + "\\SUB\\P.HTM";
  qv::PushDocument(v);
  v.doc.CurrentPath = "C:\\ELSEWHERE.HTM";
  qv::GoBack(v);
  EXPECT_EQ(f.pc.CurrentDirectory(), f.dosDir + "\\SUB");
  EXPECT_EQ(v.doc.CurrentPath, f.dosDir + "\\SUB\\P.HTM");

  // A directory that is gone leaves the current one and still names the path.
  v.doc.CurrentPath = "C:\\NO_SUCH_DIR_QV\\A.HTM";
  qv::PushDocument(v);
  qv::GoBack(v);
  EXPECT_EQ(f.pc.CurrentDirectory(), f.dosDir + "\\SUB");
  EXPECT_EQ(v.doc.CurrentPath, "C:\\NO_SUCH_DIR_QV\\A.HTM");
}

// Three linked pages: Enter twice, Backspace twice, Ctrl-Backspace twice.
TEST(NavHistory, BackAndForwardThroughThreePages) {
  NavFixture f;
  std::vector<std::string> filler(30, "filler");
  std::vector<std::string> a = filler;
  a.push_back("<A HREF=\"b.htm\">to b</A>");
  f.Write("a.htm", navtest::NavLines(a, "Page A"));
  f.Write("b.htm", navtest::NavLines({"<A HREF=\"sub/c.htm\">to c</A>"}, "Page B"));
  f.Write("sub/c.htm", navtest::NavLines({"end"}, "Page C"));
  // Page down in A so that its top line is kept and restored.
  f.Ext(81);
  f.Key(13);  // A -> B
  f.Key(13);  // B -> C
  f.Key(8);   // back to B
  f.Key(8);   // back to A, at its old top line
  f.Key(127); // forward to B
  f.Key(127); // C was never left through a link: the next slot is empty
  f.Key(27);
  EXPECT_EQ(f.Run({f.dir + "/a.htm"}), 0);
  // An extended key is two reads: snapshots 0 and 1 both show A at its top.
  const auto& s = f.snapshots;
  ASSERT_EQ(s.size(), 9u);
  auto shows = [&](size_t i, const char* title) {
    return s[i].rows[0].find(title) != std::string::npos;
  };
  EXPECT_TRUE(shows(0, "Page A"));
  EXPECT_TRUE(shows(2, "Page A"));
  int16_t aTop = s[2].topLine;
  EXPECT_GT(aTop, 0);
  EXPECT_TRUE(shows(3, "Page B"));
  EXPECT_TRUE(shows(4, "Page C"));
  EXPECT_EQ(s[4].currentPath, f.dosDir + "\\SUB\\C.HTM");
  EXPECT_TRUE(shows(5, "Page B"));
  EXPECT_TRUE(shows(6, "Page A"));
  EXPECT_EQ(s[6].topLine, aTop);
  EXPECT_TRUE(shows(7, "Page B"));
  EXPECT_EQ(s[7].currentPath, f.dosDir + "\\B.HTM");
  EXPECT_TRUE(shows(8, "Page B"));
  EXPECT_EQ(s[8].topLine, 0);
}

}  // namespace
