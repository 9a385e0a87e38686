// The screen takes the terminal's size, at start and whenever it changes:
// the width every row follows, the page shown again after a resize from the
// text that was at its top, and converted files that never depend on it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nav/nav_fixture.h"
#include "rig.h"

namespace {

using navtest::NavFixture;
using navtest::NavSnapshot;
using qvtest::Trim;

const std::string kKeyBar =
    "F1Help F2Colors F3Addr F4HTM>TXT F5Dir F7Find F8Encodng EnterGoTo BsBack ESCExit";

// A paragraph of numbered words ("w001 w002 ..."), each word once.
std::string SizeWords(int count) {
  std::string s;
  for (int i = 1; i <= count; ++i) {
    char w[8];
    std::snprintf(w, sizeof w, "w%03d", i);
    s += std::string(i > 1 ? " " : "") + w;
  }
  return s;
}

// Short numbered lines ("Line 000" ...), one per screen line at any width.
std::string SizeLines(int count, const std::string& title = "Lines") {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    char l[16];
    std::snprintf(l, sizeof l, "Line %03d", i);
    lines.push_back(l);
  }
  return navtest::NavLines(lines, title);
}

// The first snapshot taken when the key after the given count of key bytes
// was read.
const NavSnapshot& SizeSnapshot(const NavFixture& f, size_t byteIndex) {
  return f.snapshots.at(byteIndex);
}

TEST(ShellScreenSize, FirstScreenFollowsTheWidth) {
  struct Case {
    int termRows, termCols, width;
  };
  const Case cases[] = {{40, 120, 120}, {25, 80, 80}, {20, 64, 64},
                        {12, 40, 40},   {12, 36, 40}, {50, 250, 240}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.termCols) + "x" + std::to_string(c.termRows));
    qvtest::Rig f({.rows = c.termRows, .cols = c.termCols, .program = true});
    std::string doc = f.Write(
        "w.htm", "<HTML><TITLE>Width page</TITLE><BODY><P>" + SizeWords(400) + "</BODY></HTML>");
    f.backend.Press(27);
    ASSERT_EQ(f.Run({"-R", doc}), 0);
    const qv::Viewer& v = f.v;
    const int w = c.width, rows = c.termRows;
    ASSERT_EQ(qv::ScreenWidth(v), w);
    ASSERT_EQ(f.pc.ScreenRows(), rows);
    EXPECT_EQ(v.geometry.RowBytes, 2 * w);
    // The title centred in W.
    EXPECT_EQ(Trim(f.Row(0)), std::string(size_t((w - 10) / 2 - 1), ' ') + "Width page");
    // The path cut at W - 22 characters.
    const std::string path = f.pc.ExpandPath(doc);
    EXPECT_EQ(Trim(f.Row(1)).substr(12), path.substr(0, size_t(w - 22)));
    // The paragraph wraps at W: every text row but the last ends within
    // one word of it.
    std::vector<std::string> text;
    for (int r = 2; r < rows - 1; ++r)
      if (!Trim(f.Row(r)).empty()) text.push_back(Trim(f.Row(r)));
    ASSERT_GE(text.size(), 2u);
    for (size_t i = 0; i + 1 < text.size(); ++i) {
      EXPECT_GE(int(text[i].size()), w - 5) << i << ": " << text[i] << "\n" << text[i + 1];
      EXPECT_EQ(text[i].substr(0, 1), "w") << text[i];
    }
    // The key bar: its 80 cells, cut at W, and past them blanks in the
    // colour it ends in.
    const int bar = rows - 1;
    EXPECT_EQ(Trim(f.Row(bar)), kKeyBar.substr(0, size_t(std::min(w, 80))));
    for (int col = 80; col < w; ++col) {
      EXPECT_EQ(f.Char(col, bar), ' ') << col;
      EXPECT_EQ(f.Attr(col, bar), 0x70) << col;
    }
  }
}

TEST(ShellScreenSize, ExportWritesTheLinesAsTheViewerShowsThem) {
  qvtest::Rig f({.rows = 40, .cols = 120, .program = true});
  std::string doc = f.Write("e.htm", "<HTML><TITLE>Export</TITLE><BODY><P>" + SizeWords(300) +
                                            "<HR><CENTER>middle</CENTER></BODY></HTML>");
  f.backend.PressExtended(62);  // F4
  f.backend.Press(27);
  ASSERT_EQ(f.Run({"-R", doc}), 0);
  std::string text = qvtest::ReadFile(f.dir + "/e.txt");
  std::vector<std::string> lines;
  for (size_t from = 0;;) {
    size_t end = text.find("\r\n", from);
    lines.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
    if (end == std::string::npos) break;
    from = end + 2;
  }
  ASSERT_GE(lines.size(), 12u);
  EXPECT_EQ(Trim(lines[0]), Trim(f.Row(0)));
  int shown = 0;
  for (int r = 2; r < 39 && size_t(r) < lines.size(); ++r, ++shown)
    EXPECT_EQ(Trim(lines[size_t(r)]), Trim(f.Row(r))) << r;
  EXPECT_GE(shown, 10);
  // The rule is as wide as the screen.
  EXPECT_NE(text.find(std::string(120, char(0xDF))), std::string::npos);
}

TEST(ShellScreenSize, ConvertedFilesDoNotDependOnTheTerminal) {
  // A title on the 30th line: a first page of more rows would meet it.
  std::string page = "<HTML><BODY>";
  for (int i = 0; i < 30; ++i) page += "row " + std::to_string(i) + "<BR>";
  page += "<TITLE>Late title</TITLE><P>" + SizeWords(200) + "</BODY></HTML>";
  std::string first;
  for (auto [rows, cols] : {std::pair{25, 80}, {50, 132}, {12, 40}, {60, 240}}) {
    qvtest::Rig f({.rows = rows, .cols = cols, .program = true});
    std::string doc = f.Write("c.htm", page);
    ASSERT_EQ(f.Run({"-C", doc}), 0);
    std::string out = qvtest::ReadFile(f.dir + "/c.txt");
    ASSERT_FALSE(out.empty());
    if (first.empty()) first = out;
    EXPECT_EQ(out, first) << rows << "x" << cols;
  }
  EXPECT_EQ(first.find("Late title"), std::string::npos);  // 80x25's first page
}

TEST(ShellScreenSize, ResizeAndBackKeepsTheTopLineAtTheTop) {
  NavFixture f(25, false, 80);
  std::string doc = f.Write("l.htm", SizeLines(200));
  f.Ext(81);  // PgDn
  f.Ext(81);
  f.Ext(64);  // F6: nothing, but a snapshot
  f.backend.ResizeAfterKeys(40, 120);
  f.Ext(64);
  f.backend.ResizeAfterKeys(25, 80);
  f.Ext(64);
  f.Key(27);
  ASSERT_EQ(f.Run({doc}), 0);
  const NavSnapshot& before = SizeSnapshot(f, 4);
  const NavSnapshot& wide = SizeSnapshot(f, 6);
  const NavSnapshot& back = SizeSnapshot(f, 8);
  EXPECT_EQ(before.topLine, 42);
  EXPECT_EQ(before.rows[2], "Line 042");
  ASSERT_EQ(wide.rows.size(), 40u);
  EXPECT_EQ(wide.topLine, 42);
  EXPECT_EQ(wide.rows[2], "Line 042");
  EXPECT_EQ(wide.rows[39], kKeyBar);
  EXPECT_EQ(wide.rows[38], "Line 078");
  // Back at 80 x 25 the screen is the one left.
  EXPECT_EQ(back.rows, before.rows);
  EXPECT_EQ(back.topLine, before.topLine);
}

TEST(ShellScreenSize, TheLineThatHoldsTheOldTopLinesFirstCharacterComesToTheTop) {
  for (auto [rows, cols] : {std::pair{40, 120}, {12, 40}, {25, 240}}) {
    SCOPED_TRACE(cols);
    NavFixture f(25, false, 80);
    std::string doc = f.Write("p.htm", "<HTML><BODY><P>" + SizeWords(900) + "</BODY></HTML>");
    for (int i = 0; i < 7; ++i) f.Ext(80);  // Down
    f.Ext(64);
    f.backend.ResizeAfterKeys(rows, cols);
    f.Ext(64);
    f.Key(27);
    ASSERT_EQ(f.Run({doc}), 0);
    const NavSnapshot& before = SizeSnapshot(f, 14);
    const NavSnapshot& after = SizeSnapshot(f, 16);
    EXPECT_EQ(before.topLine, 7);
    ASSERT_EQ(int(after.rows.size()), rows);
    const std::string first = before.rows[2].substr(0, 4);
    // The word that began the old top line is on the new top line, and
    // the line before it does not hold it.
    EXPECT_NE(after.rows[2].find(first), std::string::npos) << after.rows[2];
    EXPECT_EQ(after.rows[1].find(first), std::string::npos);
    EXPECT_GT(after.topLine, 0);
  }
}

// What a start at the size shows, and what a resize to it shows: the same.
TEST(ShellScreenSize, AResizeShowsWhatAStartAtTheNewSizeShows) {
  const std::vector<std::pair<std::string, std::string>> docs = {
      {"short", "<HTML><TITLE>Three</TITLE><BODY>one<BR>two<BR>three</BODY></HTML>"},
      {"lines", SizeLines(150, "Many lines")},
      {"wrapped", "<HTML><TITLE>Words</TITLE><BODY><CENTER><H1>Head</H1></CENTER><P>" +
                      SizeWords(500) + "<HR><PRE>" + std::string(300, 'p') + "</PRE></BODY></HTML>"},
  };
  const std::pair<int, int> sizes[] = {{40, 120}, {12, 40}, {20, 64}, {40, 80}, {25, 120}, {25, 80}};
  for (const auto& [name, text] : docs) {
    for (auto [rows, cols] : sizes) {
      SCOPED_TRACE(name + " " + std::to_string(cols) + "x" + std::to_string(rows));
      NavFixture resized(25, false, 80);
      std::string doc = resized.Write("d.htm", text);
      resized.backend.ResizeAfterKeys(rows, cols);
      resized.Ext(64);
      resized.Key(27);
      ASSERT_EQ(resized.Run({doc}), 0);
      NavFixture fresh(rows, false, cols);
      std::string doc2 = fresh.Write("d.htm", text);
      fresh.Ext(64);
      fresh.Key(27);
      ASSERT_EQ(fresh.Run({doc2}), 0);
      const NavSnapshot& a = resized.snapshots.back();
      const NavSnapshot& b = fresh.snapshots.back();
      ASSERT_EQ(a.rows.size(), b.rows.size());
      // The status row names the document's path, which differs by fixture.
      for (size_t r = 0; r < a.rows.size(); ++r)
        if (r != 1) {
          EXPECT_EQ(a.rows[r], b.rows[r]) << r;
        }
      EXPECT_EQ(a.rows[1].substr(0, 12), b.rows[1].substr(0, 12));
      EXPECT_EQ(resized.v.lines.LineCount, fresh.v.lines.LineCount);
    }
  }
}

TEST(ShellScreenSize, AStormOfResizesEndsInTheScreenOfTheLastSize) {
  auto run = [](bool storm) {
    auto f = std::make_unique<NavFixture>(25, false, 80);
    std::string doc = f->Write("s.htm", "<HTML><TITLE>Storm</TITLE><BODY><P>" + SizeWords(2000) +
                                            "</BODY></HTML>");
    for (int i = 0; i < 30; ++i) f->Ext(80);  // Down
    if (storm) {
      const std::pair<int, int> sizes[] = {{40, 120}, {12, 40}, {20, 64}, {60, 240}, {5, 41}};
      for (int i = 0; i < 50; ++i) f->backend.ResizeAfterKeys(sizes[i % 5].first, sizes[i % 5].second);
    }
    f->backend.ResizeAfterKeys(40, 120);
    f->Ext(64);
    f->Key(27);
    EXPECT_EQ(f->Run({doc}), 0);
    return f;
  };
  auto calm = run(false), stormy = run(true);
  const NavSnapshot& a = calm->snapshots.back();
  const NavSnapshot& b = stormy->snapshots.back();
  ASSERT_EQ(b.rows.size(), 40u);
  EXPECT_EQ(b.rows[39], kKeyBar);
  // The same page, whichever sizes came between: the storm does not walk
  // the view up the document.
  EXPECT_EQ(b.topLine, a.topLine);
  ASSERT_EQ(b.rows.size(), a.rows.size());
  for (size_t r = 0; r < a.rows.size(); ++r) {
    if (r != 1) {
      EXPECT_EQ(b.rows[r], a.rows[r]) << r;
    }
  }
  EXPECT_EQ(stormy->v.lines.LineCount, calm->v.lines.LineCount);
}

TEST(ShellScreenSize, HistoryKeepsItsPositionsAcrossAResize) {
  NavFixture f(25, false, 80);
  std::vector<std::string> lines;
  for (int i = 0; i < 60; ++i) lines.push_back("a" + std::to_string(i));
  lines[30] = "<A HREF=\"b.htm\">to b</A>";
  std::string a = f.Write("a.htm", navtest::NavLines(lines, "A"));
  f.Write("b.htm", navtest::NavLines({"b page"}, "B"));
  f.Ext(81);  // PgDn: line 21 at the top, the link on the page
  f.Key(13);  // follow it
  f.backend.ResizeAfterKeys(40, 120);
  f.Ext(64);
  f.Key(8);   // back to A
  f.Key(27);
  ASSERT_EQ(f.Run({a}), 0);
  const auto& s = f.snapshots;
  EXPECT_NE(s[4].rows[0].find("B"), std::string::npos);
  EXPECT_EQ(s[4].rows.size(), 40u);
  EXPECT_EQ(s.back().topLine, 21);
  EXPECT_EQ(s.back().rows[2], "a21");
}

TEST(ShellScreenSize, AResizeDuringAnExternalProgramIsTakenUpWhenItReturns) {
  NavFixture f(25, false, 80);
  std::string rec = f.Recorder();
  f.Extensions({"XYZ:" + rec + " !.!"});
  f.Write("pic.xyz", "x");
  std::string doc = f.Write("a.htm", navtest::NavLines({"<A HREF=\"pic.xyz\">picture</A>"}, "Start"));
  f.Key(13);  // the picture, to the external program
  f.backend.ResizeAfterKeys(40, 120);
  f.Ext(64);
  f.Key(27);
  ASSERT_EQ(f.Run({doc}), 0);
  EXPECT_EQ(f.Log(), f.dir + "/pic.xyz\n--\n");
  const NavSnapshot& s = f.snapshots.back();
  ASSERT_EQ(s.rows.size(), 40u);
  EXPECT_EQ(s.rows[0], std::string((120 - 5) / 2 - 1, ' ') + "Start");
  EXPECT_EQ(s.rows[39], kKeyBar);
}

TEST(ShellScreenSize, AResizeDuringAPromptIsTakenUpAfterIt) {
  NavFixture f(25, false, 80);
  std::string doc = f.Write("l.htm", SizeLines(200));
  f.Ext(65);  // F7
  f.backend.ResizeAfterKeys(40, 120);
  f.Type("Line 150\r");
  f.Ext(64);
  f.Key(27);
  ASSERT_EQ(f.Run({doc}), 0);
  const NavSnapshot& s = f.snapshots.back();
  ASSERT_EQ(s.rows.size(), 40u);
  EXPECT_EQ(s.rows[2], "Line 150");
  EXPECT_EQ(s.rows[39], kKeyBar);
}

}  // namespace
