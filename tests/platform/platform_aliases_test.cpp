// The aliases of a directory's entries: each entry one of its own. Where no
// names collide they are the component rule's ("~1"), byte for byte; names
// that would share one are numbered in sorted order of the names.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform_fixture.h"

namespace qv_platform_test {
namespace {

std::map<std::string, std::string> AliasesOf(std::vector<std::string> names,
                                             const std::map<std::string, std::string>* given = nullptr) {
  std::sort(names.begin(), names.end());
  const std::vector<std::string> aliases = qv::DirectoryAliases(names, given);
  std::map<std::string, std::string> byName;
  for (size_t i = 0; i < names.size(); ++i) byName[names[i]] = aliases[i];
  return byName;
}

TEST(PlatformAliases, DirectoriesOfNamesAndTheirAliases) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    std::map<std::string, std::string> want;
  };
  const std::vector<Case> cases = {
      {"no collision: the rule's aliases",
       {"index.html", "README.TXT", "Long Directory Name", "a.html", ".htaccess", "x.y.z"},
       {{"index.html", "INDEX~1.HTM"}, {"README.TXT", "README.TXT"},
        {"Long Directory Name", "LONG D~1"}, {"a.html", "A~1.HTM"}, {".htaccess", "HTACCE~1"},
        {"x.y.z", "XY~1.Z"}}},
      {"three long names sharing six characters",
       {"report_one.html", "report_two.html", "report_three.html"},
       {{"report_one.html", "REPORT~1.HTM"}, {"report_three.html", "REPORT~2.HTM"},
        {"report_two.html", "REPORT~3.HTM"}}},
      {"names equal but for case", {"index.html", "Index.html"},
       {{"Index.html", "INDEX~1.HTM"}, {"index.html", "INDEX~2.HTM"}}},
      {"8.3 names equal but for case: the first keeps its name",
       {"index.htm", "INDEX.HTM", "Index.htm"},
       {{"INDEX.HTM", "INDEX.HTM"}, {"Index.htm", "INDEX~1.HTM"}, {"index.htm", "INDEX~2.HTM"}}},
      {"a name that is an alias itself keeps it",
       {"abcdef~1.txt", "abcdefghij.txt", "abcdefghik.txt"},
       {{"abcdef~1.txt", "ABCDEF~1.TXT"}, {"abcdefghij.txt", "ABCDEF~2.TXT"},
        {"abcdefghik.txt", "ABCDEF~3.TXT"}}},
      {"a second spelling of an 8.3 name is numbered around the alias nobody shares",
       {"ABCDEFGH.TXT", "abcdefgh.txt", "abcdefghi.txt"},
       {{"ABCDEFGH.TXT", "ABCDEFGH.TXT"}, {"abcdefghi.txt", "ABCDEF~1.TXT"},
        {"abcdefgh.txt", "ABCDEF~2.TXT"}}},
      {"characters DOS forbids become '_'",
       {"<b>.htm", "a:b.txt", "c++.html", "semi;colon", "tab\there", "q\"x\".txt"},
       {{"<b>.htm", "_B_.HTM"}, {"a:b.txt", "A_B.TXT"}, {"c++.html", "C__~1.HTM"},
        {"semi;colon", "SEMI_C~1"}, {"tab\there", "TAB_HERE"}, {"q\"x\".txt", "Q_X_.TXT"}}},
      {"a forbidden character beside the name it becomes", {"a*b.txt", "a_b.txt"},
       {{"a_b.txt", "A_B.TXT"}, {"a*b.txt", "A_B~1.TXT"}}},
      {"past nine the name part gives way",
       {"longname01.txt", "longname02.txt", "longname03.txt", "longname04.txt", "longname05.txt",
        "longname06.txt", "longname07.txt", "longname08.txt", "longname09.txt", "longname10.txt",
        "longname11.txt"},
       {{"longname01.txt", "LONGNA~1.TXT"}, {"longname09.txt", "LONGNA~9.TXT"},
        {"longname10.txt", "LONGN~10.TXT"}, {"longname11.txt", "LONGN~11.TXT"}}},
      // A name starting with two dots takes an alias with two dots, which
      // another entry may have as its name (names win: it would be that one).
      {"an alias that another entry has as its name gives way", {"..x22yy,", "~1..x22"},
       {{"..x22yy,", "~2..X22"}, {"~1..x22", "~1~1.X22"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto got = AliasesOf(c.names);
    for (const auto& [name, alias] : c.want) EXPECT_EQ(got.at(name), alias) << name;
  }
}

TEST(PlatformAliases, AliasesGivenBeforeStayWithTheirEntries) {
  // report_two.html was REPORT~1.HTM while it was alone; the names that
  // came since are numbered around it, and a name no longer there gives
  // its alias up.
  const std::map<std::string, std::string> given = {{"report_two.html", "REPORT~1.HTM"},
                                                    {"gone_long_name.txt", "GONE_L~1.TXT"}};
  const auto got = AliasesOf({"report_one.html", "report_two.html", "report_three.html",
                              "gone_long_other.txt"},
                             &given);
  EXPECT_EQ(got.at("report_two.html"), "REPORT~1.HTM");
  EXPECT_EQ(got.at("report_one.html"), "REPORT~2.HTM");
  EXPECT_EQ(got.at("report_three.html"), "REPORT~3.HTM");
  EXPECT_EQ(got.at("gone_long_other.txt"), "GONE_L~1.TXT");
  // A given alias never displaces an 8.3 name of its own.
  const std::map<std::string, std::string> clash = {{"readme-long.txt", "README.TXT"}};
  const auto kept = AliasesOf({"README.TXT", "readme-long.txt"}, &clash);
  EXPECT_EQ(kept.at("README.TXT"), "README.TXT");
  EXPECT_EQ(kept.at("readme-long.txt"), "README~1.TXT");
}

TEST(PlatformAliases, EveryAliasIsItsOwnAndNoOtherEntrysName) {
  // Many names crowding few aliases: all different, none equal ignoring
  // case to the name of another entry (names are matched before aliases).
  std::vector<std::string> names;
  for (int i = 0; i < 400; ++i) {
    names.push_back("Same Start " + std::to_string(i) + ".html");
    names.push_back("same start " + std::to_string(i) + ".html");
    names.push_back("SAMEST~" + std::to_string(i % 30) + ".HTM");
    names.push_back("samest~" + std::to_string(i % 7) + ".htm");
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  const std::vector<std::string> aliases = qv::DirectoryAliases(names);
  ASSERT_EQ(aliases.size(), names.size());
  std::set<std::string> seen;
  std::map<std::string, size_t> upperNames;
  for (size_t i = 0; i < names.size(); ++i) {
    std::string upper = names[i];
    for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    upperNames.emplace(upper, i);
  }
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_TRUE(seen.insert(aliases[i]).second) << aliases[i] << " twice";
    EXPECT_LE(aliases[i].size(), 12u) << aliases[i];
    auto named = upperNames.find(aliases[i]);
    if (named != upperNames.end()) {
      std::string upper = names[i];
      for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
      EXPECT_EQ(upper, aliases[i]) << names[i] << " has another entry's name " << aliases[i];
    }
  }
}

}  // namespace
}  // namespace qv_platform_test
