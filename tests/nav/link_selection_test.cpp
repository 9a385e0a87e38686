// Link selection and address entry: which tag a selection names, what is
// taken out of it, the address prompt, and "#" fragments.
#include <algorithm>

#include "nav/nav_fixture.h"

namespace {

using navtest::NavFixture;
using navtest::NavLines;

struct NavTargetCase {
  const char* name;
  std::string document;
  std::string target;  // as the address prompt offers it
};

// Ctrl-Enter offers the raw target: the prompt shows what was extracted.
TEST(NavFollowSelected, TargetExtraction) {
  const NavTargetCase cases[] = {
      {"double quotes", NavLines({"<a href=\"Mixed/Case.htm\">x</a>"}), "Mixed/Case.htm"},
      {"single quotes are kept", NavLines({"<a href='single.htm'>x</a>"}), "'single.htm'"},
      {"unquoted with more attributes", NavLines({"<a href=a.htm title=\"x\">t</a>"}),
       "a.htm title="},
      {"spacing and case", NavLines({"<A  HREF = \"sp.htm\" >x</A>"}), "sp.htm"},
      {"no reference decoded", NavLines({"<a href=\"a&amp;b.htm\">x</a>"}), "a&amp;b.htm"},
      {"fragment stays in the offer", NavLines({"<a href=\"p.htm#Sec\">x</a>"}), "p.htm#Sec"},
      {"unterminated tag at the end", "<HTML><BODY>x<a href=\"tail.htm", "tail.htm"},
      {"frame source", "<HTML><FRAMESET><FRAME SRC=\"f1.htm\"><FRAME SRC=\"f2.htm\"></FRAMESET>",
       "f1.htm"},
  };
  for (const NavTargetCase& c : cases) {
    NavFixture f;
    f.Write("a.htm", c.document);
    f.Key(10);
    f.Key(27);  // cancels the prompt
    f.Key(27);
    EXPECT_EQ(f.Run({f.dir + "/a.htm"}), 0) << c.name;
    const auto& s = f.snapshots;
    ASSERT_EQ(s.size(), 3u) << c.name;
    EXPECT_EQ(s[1].rows[1], "Anchor text:" + c.target) << c.name;
    EXPECT_EQ(uint8_t(s[1].statusAttrs[0]), 0x3F) << c.name;
    EXPECT_EQ(uint8_t(s[1].statusAttrs[12]), 0x0D) << c.name;
    EXPECT_EQ(uint8_t(s[1].statusAttrs[79]), 0x0D) << c.name;
    EXPECT_EQ(s[2].currentPath, s[0].currentPath) << c.name;
  }
}

TEST(NavFollowSelected, SelectionCountsTagsFromTheTopLine) {
  NavFixture f;
  for (const char* p : {"first", "second", "third", "fourth"})
    f.Write(std::string(p) + ".htm", NavLines({"x"}, p));
  f.Write("a.htm", NavLines({"<a href=\"first.htm\">1</a>", "<a href=\"second.htm\">2</a>",
                             "<a href=\"third.htm\">3</a> <a href=\"fourth.htm\">4</a>"}));
  f.Key(9);   // select the second link
  f.Key(13);  // -> second
  f.Key(8);   // back; the top line stays 0
  f.Ext(80);  // Down: the first tag now lies above the top line
  f.Key(9);
  f.Key(13);  // the second link from line 1 is the third tag
  f.Key(27);
  EXPECT_EQ(f.Run({f.dir + "/a.htm"}), 0);
  const auto& s = f.snapshots;
  ASSERT_EQ(s.size(), 8u);
  EXPECT_EQ(s[2].currentPath, f.dosDir + "\\SECOND.HTM");
  EXPECT_EQ(s[5].topLine, 1);
  EXPECT_EQ(s[7].currentPath, f.dosDir + "\\THIRD.HTM");
}

TEST(NavFollowSelected, LinksOutOfViewBeep) {
  NavFixture f;
  f.Write("b.htm", "b");
  std::vector<std::string> lines(21, "text");
  lines.push_back("<a href=\"b.htm\">on the last text row</a>");   // line 21
  lines.push_back("<a href=\"b.htm\">under the key bar</a>");      // line 22
  f.Write("a.htm", NavLines(lines));
  f.Key(9);   // the hidden link is counted and selected...
  f.Key(13);  // ...but following it beeps
  f.Key(9);   // selection = LinkCount: no link highlighted
  f.Key(9);
  f.Key(13);  // beeps too
  f.Key(13);  // the first link, on the last text row, is followed
  f.Key(27);
  EXPECT_EQ(f.Run({f.dir + "/a.htm"}), 0);
  const auto& s = f.snapshots;
  ASSERT_EQ(s.size(), 7u);
  EXPECT_EQ(s[5].currentPath, f.pc.ExpandPath(f.dir + "/a.htm"));
  EXPECT_EQ(s[6].currentPath, f.dosDir + "\\B.HTM");
  EXPECT_EQ(f.backend.bells, 2);
  EXPECT_EQ(s[5].historyPos, 0);
}

TEST(NavFollowSelected, AnchorInThePageAndBack) {
  NavFixture f;
  std::vector<std::string> lines = {"<a href=\"#top\">jump</a>", "<a href=\"#nowhere\">miss</a>"};
  for (int i = 0; i < 40; ++i) lines.push_back("filler");
  lines.push_back("<A NAME = \"Top\">here</A>");  // line 42
  f.Write("a.htm", NavLines(lines));
  f.Key(13);  // jump to the anchor: a position entry is pushed
  f.Key(8);   // back to line 0 without reopening
  f.Key(9);
  f.Key(13);  // a missing anchor: message, but the entry stays
  f.Key(' '); // the message's key
  f.Key(8);
  f.Key(27);
  EXPECT_EQ(f.Run({f.dir + "/a.htm"}), 0);
  const auto& s = f.snapshots;
  ASSERT_EQ(s.size(), 7u);
  EXPECT_EQ(s[1].topLine, 42);
  EXPECT_EQ(s[1].historyPos, 1);
  EXPECT_EQ(s[2].topLine, 0);
  EXPECT_EQ(s[2].historyPos, 0);
  EXPECT_EQ(s[4].rows[23], "String not found:<aname=\"NOWHERE\"");
  EXPECT_EQ(s[4].historyPos, 1);
  EXPECT_EQ(s[5].topLine, 0);
  EXPECT_EQ(s[6].historyPos, 0);
}

TEST(NavFollowSelected, FragmentOfAnotherPage) {
  NavFixture f;
  std::vector<std::string> b(30, "filler");
  b.push_back("<a name=\"sec\">Section</a>");  // line 30
  f.Write("b.htm", NavLines(b, "Page B"));
  std::string longFragment(120, 'f');
  f.Write("a.htm", NavLines({"<a href=\"b.htm#Sec\">s</a>",
                             "<a href=\"b.htm#" + longFragment + "\">long</a>"}));
  f.Key(13);  // a.htm -> b.htm at the anchor
  f.Key(8);
  f.Key(9);
  f.Key(13);  // the long fragment is cut to 100 and not found
  f.Key(' ');
  f.Key(27);
  EXPECT_EQ(f.Run({f.dir + "/a.htm"}), 0);
  const auto& s = f.snapshots;
  ASSERT_EQ(s.size(), 6u);
  EXPECT_EQ(s[1].currentPath, f.dosDir + "\\B.HTM");
  EXPECT_EQ(s[1].topLine, 30);
  // The message runs over into the key bar row.
  std::string expected = "String not found:<aname=\"" + std::string(100, 'F') + "\"";
  ASSERT_EQ(s[4].rows[23].size(), 80u);
  EXPECT_EQ((s[4].rows[23] + s[4].rows[24]).substr(0, expected.size()), expected);
  EXPECT_EQ(s[5].topLine, 0);
}

// A link that could not be followed leaves no anchor to seek in the page
// that is opened next.
TEST(NavFollowSelected, FailedFollowKeepsNoFragment) {
  NavFixture f;
  f.Write("z.htm", NavLines({"<a href=\"a.htm\">a</a>"}, "Page Z"));
  f.Write("a.htm", NavLines({"<a href=\"missing.htm#sec\">gone</a>"}, "Page A"));
  f.Key(13);  // z -> a
  f.Key(13);  // "Cannot access file"
  f.Key(' ');
  f.Key(8);   // back to z: no "String not found:" there
  f.Key(27);
  EXPECT_EQ(f.Run({f.dir + "/z.htm"}), 0);
  const auto& s = f.snapshots;
  ASSERT_EQ(s.size(), 5u);
  EXPECT_EQ(s[2].rows[23].rfind("Cannot access file " + f.dosDir + "\\MISSING.HTM", 0), 0u);
  EXPECT_NE(s[4].rows[0].find("Page Z"), std::string::npos);
  EXPECT_EQ(s[4].rows[23], "");
  EXPECT_TRUE(f.v.doc.PendingFragment.empty());
}

TEST(NavFollowSelected, AddressPromptEditedAndCancelled) {
  NavFixture f;
  f.Write("b.htm", NavLines({"b"}, "Page B"));
  f.Write("c.htm", NavLines({"c"}, "Page C"));
  f.Write("a.htm", NavLines({"<a href=\"b.htm\">b</a>"}, "Page A"));
  f.Ext(61);          // F3 offers the current path...
  f.Key(27);          // ...Esc: nothing happens
  f.Key(10);          // Ctrl-Enter offers b.htm...
  f.Type("c.htm\r");  // ...typing replaces it
  f.Key(8);
  f.Key(10);
  f.Ext(79);          // End, then edit the offered target's tail
  f.Type("\b\b\b\b\bc.htm\r");
  f.Key(8);
  f.Ext(61);
  f.Type("b.htm\r");
  f.Key(27);
  EXPECT_EQ(f.Run({f.dir + "/a.htm"}), 0);
  const auto& s = f.snapshots;
  ASSERT_EQ(s.size(), 35u);
  const std::string start = f.pc.ExpandPath(f.dir + "/a.htm");
  EXPECT_EQ(s[2].rows[1], "Anchor text:" + start);
  EXPECT_EQ(s[3].currentPath, start);
  EXPECT_EQ(s[4].rows[1], "Anchor text:b.htm");
  EXPECT_EQ(s[10].currentPath, f.dosDir + "\\C.HTM");
  EXPECT_EQ(s[11].currentPath, start);
  EXPECT_EQ(s[19].rows[1], "Anchor text:");
  EXPECT_EQ(s[24].rows[1], "Anchor text:c.htm");
  EXPECT_EQ(s[25].currentPath, f.dosDir + "\\C.HTM");
  EXPECT_EQ(s.back().currentPath, f.dosDir + "\\B.HTM");
}

TEST(NavFollowSelected, RestrictedModeKeepsInPageAnchors) {
  NavFixture f;
  f.Write("b.htm", "b");
  std::vector<std::string> lines = {"<a href=\"b.htm\">b</a> <a href=\"#end\">end</a>"};
  for (int i = 0; i < 40; ++i) lines.push_back("filler");
  lines.push_back("<a name=\"end\">End</a>");
  f.Write("a.htm", NavLines(lines));
  f.Key(13);  // b.htm: nothing
  f.Key(9);
  f.Key(13);  // #end: works
  f.Ext(61);  // F3: the prompt, then nothing
  f.Type("b.htm\r");
  f.Key(27);
  EXPECT_EQ(f.Run({"-R", f.dir + "/a.htm"}), 0);
  const auto& s = f.snapshots;
  EXPECT_EQ(s[1].currentPath, f.pc.ExpandPath(f.dir + "/a.htm"));
  EXPECT_EQ(s[3].topLine, 41);
  EXPECT_EQ(s.back().currentPath, s[1].currentPath);
  EXPECT_EQ(s.back().topLine, 41);
  EXPECT_EQ(f.backend.bells, 0);
}

}  // namespace
