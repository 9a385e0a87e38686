// The shipped help page and extension file: the help page opens with F1 and
// its in-page links reach their anchors; every example entry of the
// extension file is switched off and is a valid entry once switched on.
#include <filesystem>
#include <set>

#include "nav/nav_fixture.h"

namespace {

using navtest::NavFixture;

std::string NavDataFile(const char* name) {
  return NavFixture::Read(std::string(QV_SOURCE_DIR) + "/data/" + name);
}

TEST(NavHelpFiles, HelpAnchorsExistAndLinesAreShort) {
  const std::string page = NavDataFile("quenlow.htm");
  ASSERT_FALSE(page.empty());
  // The names that follow each occurrence of a marker, up to the quote.
  auto collect = [&](const std::string& marker) {
    std::set<std::string> found;
    for (size_t at = page.find(marker); at != std::string::npos; at = page.find(marker, at + 1)) {
      size_t from = at + marker.size();
      found.insert(page.substr(from, page.find('"', from) - from));
    }
    return found;
  };
  std::set<std::string> names = collect("<A NAME=\""), targets = collect("<A HREF=\"#");
  EXPECT_GE(targets.size(), 10u);
  for (const std::string& t : targets) EXPECT_TRUE(names.count(t)) << t;
  EXPECT_NE(page.find("<A HREF=\"DIR://.\">"), std::string::npos);
  for (const char* word : {"-B", "-L", "-S", "-C", "-F", "-Q", "-R", "-U", "F1", "F2", "F3",
                           "F4", "F5", "F7", "Shift-F7", "F8", "Ctrl-Q", "Ctrl-Enter", "Backspace",
                           "Ctrl-Backspace", "Tab", "Esc", "~1", "KOI8-R", "UTF-8", "Windows-1252",
                           "quenlow.ext"})
    EXPECT_NE(page.find(word), std::string::npos) << word;
  size_t start = 0;
  for (size_t end; (end = page.find('\n', start)) != std::string::npos; start = end + 1)
    EXPECT_LE(end - start, 72u) << page.substr(start, end - start);
}

TEST(NavHelpFiles, F1OpensTheHelpAndItsLinksJump) {
  NavFixture f;
  f.Write("prog/quenlow.htm", NavDataFile("quenlow.htm"));
  f.Write("a.htm", navtest::NavLines({"start"}, "Start"));
  f.Ext(59);  // F1
  f.Key(13);  // the first contents link: the keys section
  f.Key(8);
  f.Key(27);
  EXPECT_EQ(f.Run({f.dir + "/a.htm"}), 0);
  const auto& s = f.snapshots;
  ASSERT_EQ(s.size(), 5u);
  EXPECT_NE(s[2].rows[0].find("Quenlow Viewer v0.46 - Help"), std::string::npos);
  // The heading that holds the anchor is the top text line.
  EXPECT_EQ(s[3].rows[2], "Keys of the viewer");
  EXPECT_GT(s[3].topLine, 10);
  EXPECT_EQ(s[4].topLine, 0);
}

// An installed program keeps its files in share/quenlow beside its bin
// directory; a file beside the program wins over it.
TEST(NavHelpFiles, FilesBesideTheProgramFirstThenInShare) {
  for (bool beside : {false, true}) {
    NavFixture f;
    std::filesystem::remove(f.dir + "/prog/quenlow.htm");
    std::filesystem::remove(f.dir + "/prog/quenlow.ext");
    std::string rec = f.Recorder();
    f.Write("share/quenlow/quenlow.htm", navtest::NavLines({"shared help"}, "Shared help"));
    f.Write("share/quenlow/quenlow.ext", "XYZ:" + rec + " share !.!\r\n");
    if (beside) {
      f.Write("prog/quenlow.htm", navtest::NavLines({"own help"}, "Own help"));
      f.Write("prog/quenlow.ext", "XYZ:" + rec + " own !.!\r\n");
    }
    f.Write("pic.xyz", "x");
    f.Write("a.htm", navtest::NavLines({"<A HREF=\"pic.xyz\">picture</A>"}, "Start"));
    f.Key(13);  // the picture, through the extension file
    f.Ext(59);  // F1
    f.Key(27);
    ASSERT_EQ(f.Run({f.dir + "/a.htm"}), 0);
    const auto& s = f.snapshots;
    ASSERT_GE(s.size(), 3u);
    EXPECT_NE(s.back().rows[0].find(beside ? "Own help" : "Shared help"), std::string::npos)
        << s.back().rows[0];
    EXPECT_EQ(f.Log(), std::string(beside ? "own" : "share") + "\n" + f.dir + "/pic.xyz\n--\n");
  }
}

TEST(NavHelpFiles, ExtensionExamplesAreOffAndValid) {
  const std::string text = NavDataFile("quenlow.ext");
  qv::ExtTable table;
  qv::ParseExtensionText(table, text);
  EXPECT_EQ(table.ExtCount, 0);
  int examples = 0;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = text.substr(start, end - start);
    ASSERT_FALSE(line.empty());
    ASSERT_EQ(line.back(), '\r') << "CR LF line ends";
    line.pop_back();
    if (line.empty()) continue;
    EXPECT_EQ(line[0], ' ') << line;
    size_t colon = line.find(':');
    if (line.find("!.!") == std::string::npos || colon == std::string::npos) continue;
    if (line.find(' ', 1) < colon) continue;  // a comment that mentions !.!
    ++examples;
    qv::ExtTable one;
    qv::ParseExtensionText(one, line.substr(1) + "\r\n");
    ASSERT_EQ(one.ExtCount, 1) << line;
    EXPECT_EQ(one.entries[0].command, line.substr(colon + 1)) << "fits in 60: " << line;
  }
  EXPECT_GE(examples, 6);
  EXPECT_EQ(start, text.size());
}

}  // namespace
