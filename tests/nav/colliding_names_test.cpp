// Names that would share an 8.3 alias, walked through the whole program:
// each name opens its own file, on the command line, through a link, from
// a listing page and back through the history.
#include <algorithm>

#include "nav/nav_fixture.h"

namespace {

using navtest::NavFixture;
using navtest::NavLines;
using navtest::NavSnapshot;

bool Shows(const NavSnapshot& s, const std::string& text) {
  return std::any_of(s.rows.begin(), s.rows.end(),
                     [&](const std::string& row) { return row.find(text) != std::string::npos; });
}

// The titles shown, one for each document the walk came to, in order.
std::vector<std::string> TitlesShown(const std::vector<NavSnapshot>& snapshots,
                                     const std::vector<std::string>& titles) {
  std::vector<std::string> seen;
  for (const NavSnapshot& s : snapshots)
    for (const std::string& t : titles)
      if (s.rows[0].find(t) != std::string::npos && (seen.empty() || seen.back() != t))
        seen.push_back(t);
  return seen;
}

void WriteCaseTwins(NavFixture& f) {
  f.Write("index.html", NavLines({"the lower-case page"}, "Lower Twin"));
  f.Write("Index.html", NavLines({"the capital page"}, "Capital Twin"));
}

TEST(NavNames, EachOfTwoNamesEqualButForCaseOpensItself) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"index.html", "Lower Twin"}, {"Index.html", "Capital Twin"}};
  for (const auto& [arg, title] : cases) {
    SCOPED_TRACE(arg);
    NavFixture f;
    WriteCaseTwins(f);
    f.Key(27);
    EXPECT_EQ(f.Run({arg}), 0);
    ASSERT_FALSE(f.snapshots.empty());
    EXPECT_TRUE(Shows(f.snapshots[0], title)) << f.snapshots[0].rows[0];
  }

  // A link to either name opens that one.
  NavFixture f;
  WriteCaseTwins(f);
  f.Write("links.htm", "<HTML><TITLE>Links</TITLE><BODY><A HREF=index.html>lower</A><BR>"
                       "<A HREF=\"Index.html\">capital</A><BR></BODY></HTML>");
  f.Key(13);  // the first link
  f.Key(8);
  f.Key(9);
  f.Key(13);  // the second
  f.Key(27);
  EXPECT_EQ(f.Run({"links.htm"}), 0);
  EXPECT_EQ(TitlesShown(f.snapshots, {"Links", "Lower Twin", "Capital Twin"}),
            (std::vector<std::string>{"Links", "Lower Twin", "Links", "Capital Twin"}));
}

TEST(NavNames, EveryListedEntryOpensItsOwnFile) {
  NavFixture f;
  f.Write("docs/start.htm", NavLines({"start"}, "Start Page"));
  f.Write("docs/report_one.html", NavLines({"one"}, "Report One"));
  f.Write("docs/report_two.html", NavLines({"two"}, "Report Two"));
  f.Write("docs/report_three.html", NavLines({"three"}, "Report Three"));
  f.Write("docs/<b>.htm", NavLines({"bold"}, "Angle Name"));
  // The listing: ".", "..", then the entries in sorted order of their
  // names: <b>.htm, report_one, report_three, report_two, start.htm.
  f.Ext(63);
  for (int link : {3, 4, 5, 2}) {
    for (int i = 0; i < link; ++i) f.Key(9);
    f.Key(13);
    f.Key(8);
  }
  f.Key(27);
  EXPECT_EQ(f.Run({f.dir + "/docs/start.htm"}), 0);
  const auto& s = f.snapshots;
  ASSERT_GE(s.size(), 3u);
  // Each alias once on the listing page (an extended key is two reads).
  const NavSnapshot& listing = s[2];
  ASSERT_TRUE(Shows(listing, "Directory of"));
  for (const char* alias : {"_B_.HTM", "REPORT~1.HTM", "REPORT~2.HTM", "REPORT~3.HTM"}) {
    const auto rows = std::count_if(listing.rows.begin(), listing.rows.end(), [&](const std::string& r) {
      return r.find(alias) != std::string::npos;
    });
    EXPECT_EQ(rows, 1) << alias;
  }
  EXPECT_EQ(TitlesShown(s, {"Report One", "Report Two", "Report Three", "Angle Name"}),
            (std::vector<std::string>{"Report One", "Report Three", "Report Two", "Angle Name"}));
  const std::vector<std::pair<std::string, std::string>> opened = {
      {"Report One", "REPORT~1.HTM"}, {"Report Three", "REPORT~2.HTM"}, {"Report Two", "REPORT~3.HTM"}};
  for (const NavSnapshot& shot : s)
    for (const auto& [title, alias] : opened)
      if (Shows(shot, title)) {
        EXPECT_EQ(shot.currentPath, f.dosDir + "\\DOCS\\" + alias);
      }
}

// project-notes and project-plans would both be PROJEC~1. Listing their
// parent must not make the history entry of a page in one of them show the
// page of the other.
TEST(NavNames, HistoryEntryKeepsItsOwnDirectory) {
  NavFixture f;
  f.Write("project-notes/page.htm", NavLines({"notes"}, "Notes Page"));
  f.Write("project-plans/page.htm", NavLines({"plans"}, "Plans Page"));
  f.Ext(63);  // the listing of project-notes
  f.Key(9);   // its ".."
  f.Key(13);  // the listing of the parent
  f.Key(8);
  f.Key(8);   // back to project-notes/page.htm
  f.Key(27);
  EXPECT_EQ(f.Run({"project-notes/page.htm"}), 0);
  const auto& s = f.snapshots;
  // Two reads for F5, then Tab, Enter, Backspace, Backspace, Esc.
  ASSERT_EQ(s.size(), 7u);
  EXPECT_TRUE(Shows(s[0], "Notes Page"));
  EXPECT_TRUE(Shows(s[4], "PROJEC~1")) << "the parent's listing";
  EXPECT_TRUE(Shows(s[4], "PROJEC~2"));
  EXPECT_TRUE(Shows(s[6], "Notes Page")) << s[6].rows[0];
  EXPECT_FALSE(Shows(s[6], "Plans Page"));
  EXPECT_EQ(s[6].currentPath, s[0].currentPath);
}

}  // namespace
