// The anchor seek: a fragment without an A NAME anchor of its name is
// sought as an id attribute of any tag, in the page and after a link to
// another page, before "String not found:" is shown.
#include "nav/nav_fixture.h"

namespace {

using navtest::NavFixture;
using navtest::NavLines;

const std::string kNotFound = "String not found:<aname=\"SEC\"";

// Whether the view starts at the tag whose text is text: the line the seek
// puts on top is the last one starting at or before the attribute, which
// before a P or a heading is one of the empty lines the tag makes.
bool ShowsAtTop(const navtest::NavSnapshot& s, const std::string& text) {
  for (int r = 2; r <= 4; ++r) {
    if (s.rows[size_t(r)] == text) return true;
    if (!s.rows[size_t(r)].empty()) return false;
  }
  return false;
}

// A jump to "#sec" from the top of a page whose line 41 holds the tag.
struct IdCase {
  const char* tag;
  const char* text;
  bool found;
};

TEST(NavAnchorSeek, IdAttributeForms) {
  const IdCase cases[] = {
      {"<p id=\"sec\">", "double", true},
      {"<div class=\"c\" id='sec'>", "single", true},
      {"<h2 id=sec>", "unquoted", true},
      {"<h2 id=sec class=x>", "unquoted, more after it", true},
      {"<span ID = \"Sec\" >", "case and blanks as in a NAME", true},
      {"<dt\tid=\"sec\">", "a tab before it", true},
      {"<p data-id=\"sec\">", "another attribute", false},
      {"<p valid=\"sec\">", "a name ending in id", false},
      {"", "text that reads id=\"sec\" outside a tag", false},
      {"<p id=section>", "a longer unquoted value", false},
      {"<p id=\"section\">", "a longer quoted value", false},
      {"<p id=sec/>", "a slash is part of an unquoted value", false},
  };
  for (const IdCase& c : cases) {
    NavFixture f;
    std::vector<std::string> lines = {"<a href=\"#sec\">jump</a>"};
    for (int i = 0; i < 40; ++i) lines.push_back("filler");
    lines.push_back(std::string(c.tag) + c.text);  // line 41
    f.Write("a.htm", NavLines(lines));
    f.Key(13);
    if (!c.found) f.Key(' ');  // the message's key
    f.Key(27);
    EXPECT_EQ(f.Run({f.dir + "/a.htm"}), 0);
    const auto& s = f.snapshots;
    ASSERT_GE(s.size(), 2u) << c.tag;
    if (c.found) {
      EXPECT_TRUE(ShowsAtTop(s[1], c.text)) << c.tag << " top " << s[1].topLine;
      EXPECT_EQ(s[1].rows[23], "") << c.tag;
    } else {
      EXPECT_EQ(s[1].topLine, 0) << c.tag;
      EXPECT_EQ(s[1].rows[23], kNotFound) << c.tag;
    }
  }
}

// An A NAME anchor anywhere in the page comes before an id; of the ids,
// the first in the page, whatever its quotes.
TEST(NavAnchorSeek, NameFirstThenTheFirstId) {
  NavFixture f;
  std::vector<std::string> a = {"<a href=\"#sec\">jump</a>"};
  for (int i = 1; i < 60; ++i) a.push_back("filler");
  a[5] = "<span id=\"sec\">an id</span>";
  a[50] = "<a name=\"sec\">the name</a>";
  f.Write("a.htm", NavLines(a));
  std::vector<std::string> b = {"<a href=\"#sec\">jump</a>"};
  for (int i = 1; i < 60; ++i) b.push_back("filler");
  b[20] = "<span id=sec>unquoted first</span>";
  b[45] = "<span id=\"sec\">double later</span>";
  f.Key(13);
  f.Key(27);
  EXPECT_EQ(f.Run({f.dir + "/a.htm"}), 0);
  ASSERT_EQ(f.snapshots.size(), 2u);
  EXPECT_TRUE(ShowsAtTop(f.snapshots[1], "the name"));

  NavFixture g;
  g.Write("b.htm", NavLines(b));
  g.Key(13);
  g.Key(27);
  EXPECT_EQ(g.Run({g.dir + "/b.htm"}), 0);
  ASSERT_EQ(g.snapshots.size(), 2u);
  EXPECT_TRUE(ShowsAtTop(g.snapshots[1], "unquoted first"));
}

// "page.htm#x" opens the page at an id on a line far below the first page,
// as the tables of contents of generated manuals link their sections.
TEST(NavAnchorSeek, FragmentOfAnotherPageFindsAFarId) {
  NavFixture f;
  std::vector<std::string> b(300, "filler");
  b.push_back("<h2 class=\"section\" id=\"part-2\">Part 2</h2>");  // line 300
  f.Write("b.htm", NavLines(b, "Page B"));
  f.Write("a.htm", NavLines({"<a href=\"b.htm#Part-2\">part 2</a>"}));
  f.Key(13);
  f.Key(27);
  EXPECT_EQ(f.Run({f.dir + "/a.htm"}), 0);
  const auto& s = f.snapshots;
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[1].currentPath, f.dosDir + "\\B.HTM");
  EXPECT_GE(s[1].topLine, 300);
  EXPECT_TRUE(ShowsAtTop(s[1], "Part 2"));
  EXPECT_TRUE(f.v.doc.PendingFragment.empty());
}

// In a KOI8-R page the fragment and the id are folded through the page's
// encoding, as NAME anchors are: a Cyrillic id in either case is found.
TEST(NavAnchorSeek, CyrillicIdInAKoi8Page) {
  NavFixture f;
  const std::string prose = NavFixture::Read(std::string(QV_FIXTURES) + "/russian/prose.koi8-r.txt");
  ASSERT_FALSE(prose.empty());
  const std::string lower = "\xC7\xCC\xC1\xD7\xC1";  // "глава" in KOI8-R
  const std::string upper = "\xE7\xEC\xE1\xF7\xE1";  // "ГЛАВА"
  std::vector<std::string> lines = {"<a href=\"#" + lower + "\">jump</a>", prose};
  for (int i = 0; i < 80; ++i) lines.push_back("filler");
  lines.push_back("<h2 id=\"" + upper + "\">here</h2>");
  f.Write("k.htm", NavLines(lines));
  f.Key(13);
  f.Key(27);
  EXPECT_EQ(f.Run({f.dir + "/k.htm"}), 0);
  const auto& s = f.snapshots;
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(f.v.encoding.EncodingIndex, 1);
  EXPECT_GT(s[1].topLine, 80);
  EXPECT_TRUE(ShowsAtTop(s[1], "here"));
}

}  // namespace
