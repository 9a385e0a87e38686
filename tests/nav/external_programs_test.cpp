// External programs: viewer and network entries run through the host shell
// with a recording script; whatever a link holds arrives as one literal
// argument.
#include <sys/stat.h>

#include <filesystem>

#include "nav/nav_fixture.h"

namespace {

using navtest::NavFixture;
using navtest::NavLines;

struct NavExternalCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> entries;  // extension, command
  std::string path;       // handed to RunExternal (relative to the DOS dir when it starts with '\')
  bool result;
  std::string pathAfter;  // "" = unchanged; "%" stands for the fetch directory
  std::string log;        // "@" stands for the fixture's host directory
};

std::string Expand(const std::string& text, const std::string& with, char mark = '@') {
  std::string out;
  for (char c : text) out += c == mark ? with : std::string(1, c);
  return out;
}

TEST(NavRunExternal, EntriesAndArguments) {
  // Network entries run in the fetch directory: their recorder is named
  // by its full path.
  const NavExternalCase cases[] = {
      {"network address and local name", {{"HTTP", "@/r !.!"}}, "//host/dir/page.htm.HTTP",
       false, "%\\page.htm", "page.htm\nHTTP://host/dir/page.htm\n--\n"},
      {"trailing slash gives INDEX.HTM", {{"HTTP", "@/r !.!"}}, "//host/.HTTP", false,
       "%\\INDEX.HTM", "INDEX.HTM\nHTTP://host/\n--\n"},
      {"mailto keeps its whole text", {{"MAILTO", "@/r !.!"}}, "name.MAILTO", false,
       "%\\name", "name\nMAILTO:name\n--\n"},
      {"network entry without placeholder", {{"FTP", "@/r get"}}, "//h/x.zip.FTP", false,
       "%\\x.zip", "get\nFTP://h/x.zip\n--\n"},
      {"metacharacters in an address", {{"HTTP", "@/r !.!"}},
       "//h/a;b $(touch pwned) `touch pwned` 'q'\"d\".HTTP", false,
       "%\\a;b $(touch pwned) `touch pwned` 'q'\"d\"",
       "a;b $(touch pwned) `touch pwned` 'q'\"d\"\nHTTP://h/a;b $(touch pwned) `touch pwned` "
       "'q'\"d\"\n--\n"},
      {"a placeholder inside the address stays text", {{"HTTP", "@/r !.!"}}, "//h/x!.!y.HTTP",
       false, "%\\x!.!y", "x!.!y\nHTTP://h/x!.!y\n--\n"},
      {"a local name is no option", {{"HTTP", "@/r !.!"}}, "//h/-rf.HTTP", false, "%\\-rf",
       "./-rf\nHTTP://h/-rf\n--\n"},
      {"two network entries get the same", {{"HTTP", "@/r A !.!"}, {"HTTP", "@/r B !.!"}},
       "//h/p.htm.HTTP", false, "%\\p.htm",
       "A\np.htm\nHTTP://h/p.htm\n--\nB\np.htm\nHTTP://h/p.htm\n--\n"},
      // A hidden local name is never fetched: the page is not found.
      {"a local name beginning with a dot", {{"HTTP", "@/r !.!"}}, "//h/.bashrc.HTTP", false, "",
       ""},
      {"a dot name of a mail address", {{"MAILTO", "@/r !.!"}}, ".profile.MAILTO", false, "", ""},
      {"viewer entry gets the host path", {{"GIF", "./r !.!"}}, "\\PIC.GIF", true, "",
       "@/pic.gif\n--\n"},
      {"two viewer entries in table order", {{"GIF", "./r A !.!"}, {"JPG", "./r J"}, {"GIF", "./r B"}},
       "\\PIC.GIF", true, "", "A\n@/pic.gif\n--\nB\n--\n"},
      {"placeholder twice", {{"GIF", "./r !.! !.!"}}, "\\PIC.GIF", true, "",
       "@/pic.gif\n@/pic.gif\n--\n"},
      {"extension cut at six", {{"HTMLXY", "./r !.!"}}, "\\A.HTMLXYZ", true, "",
       "@/a.htmlxyz\n--\n"},
      {"a slash after the last dot", {{"HTTP", "./r !.!"}, {"PAGE", "./r !.!"}},
       "//host/dir.d/page", false, "", ""},
      {"no entry", {{"GIF", "./r !.!"}}, "\\A.HTMLXYZ", false, "", ""},
      {"scheme without entry", {{"GIF", "./r !.!"}}, "//h/x.HTTP", false, "", ""},
  };
  for (const NavExternalCase& c : cases) {
    NavFixture f;
    f.Recorder();
    f.Write("pic.gif", "GIF89a");
    f.Write("a.htmlxyz", "x");
    qv::Viewer& v = f.v;
    f.SetUpLikeStart();
    v.ext.ExtCount = 0;
    for (const auto& [ext, command] : c.entries)
      v.ext.entries[size_t(v.ext.ExtCount++)] = qv::ExtEntry{ext, Expand(command, f.dir)};
    v.doc.CurrentPath = "C:\\KEEP.HTM";
    std::string path = c.path.rfind("\\", 0) == 0 ? f.dosDir + c.path : c.path;
    const std::string before = path;
    EXPECT_EQ(qv::RunExternal(v, path), c.result) << c.name;
    EXPECT_EQ(path, c.pathAfter.empty() ? before : Expand(c.pathAfter, f.Private() + "\\fetched", '%'))
        << c.name;
    EXPECT_EQ(f.Log(), Expand(c.log, f.dir)) << c.name;
    // A viewer entry on the empty start entry steps back to the empty path.
    EXPECT_EQ(v.doc.CurrentPath, c.result ? "" : "C:\\KEEP.HTM") << c.name;
    EXPECT_FALSE(std::filesystem::exists(f.dir + "/pwned")) << c.name;
    EXPECT_NE(v.lines.entries, nullptr) << c.name;
    EXPECT_EQ(v.cache.BlockCount, 4) << c.name;
  }
}

TEST(NavRunExternal, QuoteForShell) {
  EXPECT_EQ(qv::QuoteForShell(""), "''");
  EXPECT_EQ(qv::QuoteForShell("a b"), "'a b'");
  EXPECT_EQ(qv::QuoteForShell("it's"), "'it'\\''s'");
}

// Whole program: a viewer entry for a link with shell metacharacters, then
// the page that held the link again at its top line.
TEST(NavRunExternal, ViewerLinkReturnsToThePage) {
  NavFixture f;
  f.Recorder();
  const std::string odd = "we;ird $(touch pwned) 'q' `touch pwned`.gif";
  f.Write(odd, "GIF89a");
  f.Extensions({" switched off:./r off", "gif:./r !.!"});
  std::vector<std::string> lines(25, "filler");
  lines.push_back("<a href=\"" + odd + "\">picture</a>");
  f.Write("a.htm", NavLines(lines, "Page A"));
  f.Ext(81);  // PgDn: top line 21
  f.Key(13);
  f.Key(27);
  EXPECT_EQ(f.Run({f.dir + "/a.htm"}), 0);
  EXPECT_EQ(f.Log(), f.dir + "/" + odd + "\n--\n");
  EXPECT_FALSE(std::filesystem::exists(f.dir + "/pwned"));
  const auto& s = f.snapshots;
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[3].currentPath, s[2].currentPath);
  EXPECT_EQ(s[3].topLine, 21);
  EXPECT_NE(s[3].rows[0].find("Page A"), std::string::npos);
  EXPECT_EQ(s[3].historyPos, 0);
  // The terminal was handed to the child and taken back for the page.
  EXPECT_EQ(f.backend.takeOvers, 2);
}

// The fetcher runs in a directory of its own: a fetched index.htm never
// lands on the user's index.htm beside the page that held the link, and
// a hidden name is not fetched at all.
TEST(NavRunExternal, FetchedPageIsShownAndBackspaceReturns) {
  NavFixture f;
  std::string fetch = f.Write("f", "#!/bin/sh\nprintf '%s\\n' \"$@\" \"$(pwd)\" >> \"" + f.dir +
                                       "/log\"\necho '<TITLE>Fetched</TITLE>' > \"$1\"\n");
  std::filesystem::permissions(fetch, std::filesystem::perms::owner_all);
  f.Extensions({"http:" + f.dir + "/f !.!"});
  const std::string own = f.Write("index.htm", "<TITLE>My own index</TITLE>");
  f.Write("a.htm", NavLines({"<a href=\"http://host/dir/index.htm\">net</a>",
                             "<a href=\"http://host/.bashrc\">dot</a>"},
                            "Page A"));
  f.Key(13);
  f.Key(8);
  f.Key(9);
  f.Key(13);
  f.Key(8);
  f.Key(27);
  EXPECT_EQ(f.Run({f.dir + "/a.htm"}), 0);
  EXPECT_EQ(f.Log(), "index.htm\nHTTP://host/dir/index.htm\n" + f.PrivateHost() + "/fetched\n");
  EXPECT_EQ(NavFixture::Read(own), "<TITLE>My own index</TITLE>");
  EXPECT_EQ(NavFixture::Read(f.PrivateHost() + "/fetched/index.htm"), "<TITLE>Fetched</TITLE>\n");
  const auto& s = f.snapshots;
  ASSERT_EQ(s.size(), 6u);
  EXPECT_EQ(s[1].currentPath, "//host/dir/index.htm.HTTP");
  EXPECT_NE(s[1].rows[0].find("Fetched"), std::string::npos);
  EXPECT_NE(s[2].rows[0].find("Page A"), std::string::npos);
  EXPECT_EQ(s[4].currentPath, "//host/.bashrc.HTTP");
  EXPECT_NE(s[4].rows[0].find("not found"), std::string::npos) << s[4].rows[0];
  EXPECT_FALSE(std::filesystem::exists(f.dir + "/.bashrc"));
  EXPECT_FALSE(std::filesystem::exists(f.PrivateHost() + "/fetched/.bashrc"));
  struct stat st;
  ASSERT_EQ(::stat((f.PrivateHost() + "/fetched").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// The file named on the command line goes to a viewer: the program ends.
TEST(NavRunExternal, StartFileToAViewerEndsTheRun) {
  NavFixture f;
  f.Recorder();
  f.Write("x.gif", "GIF89a");
  f.Extensions({"GIF:./r !.!"});
  EXPECT_EQ(f.Run({f.dir + "/x.gif"}), 0);
  EXPECT_EQ(f.Log(), f.dir + "/x.gif\n--\n");
  EXPECT_TRUE(f.snapshots.empty());
}

TEST(NavRunExternal, LineTableThatCannotBeHadAgainEndsTheRun) {
  NavFixture f;
  f.Recorder();
  qv::Viewer& v = f.v;
  f.SetUpLikeStart();
  // The child "takes" the memory: a command that grabs the arena is not
  // possible from a script, so the arena is shrunk under the viewer instead.
  v.ext.entries[0] = qv::ExtEntry{"GIF", "./r !.!"};
  v.ext.ExtCount = 1;
  qv::TearDownCache(v);
  qv::FreeDosBlock(f.pc, v.lines.block);
  f.pc.SetArenaBytes(1024);
  ASSERT_TRUE(qv::AllocDosBlock(f.pc, v.lines.block, 16));
  std::string path = f.dosDir + "\\X.GIF";
  EXPECT_TRUE(qv::RunExternal(v, path));
  EXPECT_TRUE(v.run.Ended);
  EXPECT_NE(v.run.ExitCode, 0);
  EXPECT_NE(f.backend.errorLog.find("line table"), std::string::npos);
}

}  // namespace
