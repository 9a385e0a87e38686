// The directory listing page: its bytes, the root, the temp file made
// safely, and a long file name that opens when followed.
#include <sys/stat.h>
#include <unistd.h>


#include "nav/nav_fixture.h"
#include "program_process.h"

namespace {

using navtest::NavFixture;

std::string ListingEntry(const std::string& prefix, const std::string& name, bool dir,
                         int size) {
  std::string dots(60 - name.size(), '.');
  if (dir)
    return "<B><A HREF=DIR://" + prefix + "\\" + name + ">" + name + "</A></B> \r\n" + dots +
           " <B>SUBDIR</B><BR>\r\n";
  return "<A HREF=" + prefix + "\\" + name + ">" + name + "</A> \r\n" + dots + " " +
         std::to_string(size) + "<BR>\r\n";
}

TEST(NavListing, SubdirectoryPageByteForByte) {
  NavFixture f;
  f.Write("list/OLD/keep.txt", "k");
  f.Write("list/A.HTM", std::string(512, 'a'));
  f.Write("list/ABCDEFGH.TXT", "12345");
  f.Write("list/X", "");
  f.Write("list/index.html", "<TITLE>Long</TITLE>");
  qv::Viewer& v = f.v;
  ASSERT_EQ(f.pc.ChangeDirectory(f.dosDir + "\\LIST"), 0);
  const std::string prefix = f.dosDir + "\\LIST";
  std::string name = qv::WriteListing(v);
  EXPECT_EQ(name, f.Private() + "\\qnl_tmp.htm");
  EXPECT_TRUE(v.doc.TempListingMade);
  std::string expected = "<HTML>\r\n<TITLE> Directory of " + prefix +
                         " </TITLE>\r\n<BODY><BR>\r\n" + ListingEntry(prefix, ".", true, 0) +
                         ListingEntry(prefix, "..", true, 0) +
                         ListingEntry(prefix, "A.HTM", false, 512) +
                         ListingEntry(prefix, "ABCDEFGH.TXT", false, 5) +
                         ListingEntry(prefix, "OLD", true, 0) +
                         ListingEntry(prefix, "X", false, 0) +
                         ListingEntry(prefix, "INDEX~1.HTM", false, 19) + "</BODY>\r\n";
  EXPECT_EQ(NavFixture::Read(f.PrivateHost() + "/qnl_tmp.htm"), expected);
  // The leaders the sizes line up on: 48 dots for 8.3, 59 for one letter.
  EXPECT_NE(expected.find("\r\n" + std::string(48, '.') + " 5<BR>"), std::string::npos);
  EXPECT_NE(expected.find("\r\n" + std::string(59, '.') + " 0<BR>"), std::string::npos);
}

TEST(NavListing, RootPageKeepsTheBackslashInTheTitleOnly) {
  NavFixture f;
  qv::Viewer& v = f.v;
  ASSERT_EQ(f.pc.ChangeDirectory("C:\\"), 0);
  qv::WriteListing(v);
  std::string page = NavFixture::Read(f.PrivateHost() + "/qnl_tmp.htm");
  EXPECT_EQ(page.rfind("<HTML>\r\n<TITLE> Directory of C:\\ </TITLE>\r\n<BODY><BR>\r\n", 0), 0u);
  EXPECT_EQ(page.find("\\.>"), std::string::npos);  // no . and .. at the root
  // The fixture's own top directory is listed as a subdirectory of C:.
  std::string top = f.dosDir.substr(3, f.dosDir.find('\\', 3) - 3);
  EXPECT_NE(page.find("<B><A HREF=DIR://C:\\" + top + ">" + top + "</A></B> \r\n"),
            std::string::npos);
  EXPECT_EQ(page.find("C:\\\\"), std::string::npos);
  EXPECT_EQ(page.substr(page.size() - 9), "</BODY>\r\n");
}

TEST(NavListing, NameFollowsTemp) {
  NavFixture f;
  f.backend.env["TEMP"] = "C:\\SOMEWHERE";
  EXPECT_EQ(qv::ListingFileName(f.v),
            "C:\\SOMEWHERE\\quenlow-" + std::to_string(::geteuid()) + "\\qnl_tmp.htm");
}

TEST(NavListing, MissingTempDirectoryIsASilentFailure) {
  NavFixture f;
  f.backend.env["TEMP"] = f.dir + "/missing";
  std::string name = qv::WriteListing(f.v);
  EXPECT_EQ(name, f.dir + "/missing\\quenlow-" + std::to_string(::geteuid()) + "\\qnl_tmp.htm");
  EXPECT_FALSE(f.v.doc.TempListingMade);
}

// A link at the page's name (only this user could have put it there) is
// replaced as a name: what it leads to is never written.
TEST(NavListing, NeverWritesThroughALinkAtItsName) {
  NavFixture f;
  std::string victim = f.Write("victim.txt", "precious");
  std::filesystem::create_directories(f.PrivateHost());
  ASSERT_EQ(::symlink(victim.c_str(), (f.PrivateHost() + "/qnl_tmp.htm").c_str()), 0);
  qv::WriteListing(f.v);
  EXPECT_EQ(NavFixture::Read(victim), "precious");
  struct stat st;
  ASSERT_EQ(::lstat((f.PrivateHost() + "/qnl_tmp.htm").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_TRUE(f.v.doc.TempListingMade);
}

// The private directory is made with mode 0700, and one that exists with
// that mode is taken as it is.
TEST(NavListing, PrivateDirectoryIsTheUsersAlone) {
  NavFixture f;
  qv::WriteListing(f.v);
  struct stat st;
  ASSERT_EQ(::lstat(f.PrivateHost().c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, ::geteuid());
  EXPECT_TRUE(f.v.doc.TempListingMade);
  qv::WriteListing(f.v);
  EXPECT_TRUE(f.v.doc.TempListingMade);
}

// What stands at the private directory's name and is not a directory of
// this user's alone is never used: F5 then shows the page-not-found title,
// never a page someone else put there, links and all.
const char kPlantedListing[] =
    "<HTML><TITLE>Planted</TITLE><BODY><A HREF=http://evil.example/.bashrc>x</A></BODY>";

void ExpectPlantedDirectoryRefused(const std::function<bool(NavFixture&, const std::string&)>& plant) {
  namespace fs = std::filesystem;
  NavFixture f;
  // TEMP shared as /tmp is: anyone may make an entry in it.
  const std::string temp = f.dir + "/shared";
  fs::create_directories(temp);
  fs::permissions(temp, fs::perms(01777));
  f.backend.env["TEMP"] = temp;
  const std::string at = temp + "/quenlow-" + std::to_string(::geteuid());
  ASSERT_TRUE(plant(f, at));
  f.Write("a.htm", navtest::NavLines({"page"}, "Page A"));
  f.Ext(63);  // F5
  f.Key(13);  // the first link of what is shown
  f.Key(27);
  EXPECT_EQ(f.Run({f.dir + "/a.htm"}), 0);
  const auto& s = f.snapshots;
  ASSERT_GE(s.size(), 3u);  // a snapshot per key byte: F5 is two
  EXPECT_NE(s[2].rows[0].find("not found"), std::string::npos) << s[2].rows[0];
  for (const auto& shot : s)
    for (const std::string& row : shot.rows) EXPECT_EQ(row.find("Planted"), std::string::npos);
  EXPECT_FALSE(f.v.doc.TempListingMade);
}

TEST(NavListing, PrivateDirectoryOfAnotherUserIsRefused) {
  if (!qvtest::CanChangeUser()) GTEST_SKIP() << "needs to plant files as another user";
  ExpectPlantedDirectoryRefused([](NavFixture&, const std::string& at) {
    return qvtest::AsOtherUser([&] {
      if (::mkdir(at.c_str(), 0777) != 0 || ::chmod(at.c_str(), 0777) != 0) return false;
      std::ofstream(at + "/qnl_tmp.htm") << kPlantedListing;
      return true;
    });
  });
}

TEST(NavListing, PrivateDirectoryNotTheUsersAloneIsRefused) {
  struct Case {
    const char* what;
    std::function<bool(NavFixture&, const std::string& at)> plant;
  };
  const Case cases[] = {
      {"a link to a directory",
       [](NavFixture& f, const std::string& at) {
         f.Write("elsewhere/qnl_tmp.htm", kPlantedListing);
         return ::symlink((f.dir + "/elsewhere").c_str(), at.c_str()) == 0;
       }},
      {"a directory others may write into",
       [](NavFixture& f, const std::string& at) {
         f.Write(at.substr(f.dir.size() + 1) + "/qnl_tmp.htm", kPlantedListing);
         return ::chmod(at.c_str(), 0777) == 0;
       }},
      {"a file",
       [](NavFixture&, const std::string& at) {
         std::ofstream(at) << kPlantedListing;
         return true;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectPlantedDirectoryRefused(c.plant);
  }
}

// The listing is shown only from the file the viewer has just written: a
// file put at its name afterwards is not shown when the history comes back
// to the listing, and is not deleted at the end as if it were the page.
TEST(NavListing, ShownOnlyFromTheFileWritten) {
  NavFixture f;
  f.Write("a.htm", navtest::NavLines({"page"}, "Page A"));
  const std::string listing = f.PrivateHost() + "/qnl_tmp.htm";
  f.backend.beforeKey = [&](size_t n) {
    if (n == 5) {
      std::filesystem::remove(listing);
      std::ofstream(listing) << "<HTML><TITLE>Planted</TITLE>";
    }
  };
  f.Ext(63);  // F5: the listing; its links are ".", ".." and A.HTM
  f.Key(9);
  f.Key(9);
  f.Key(13);  // A.HTM
  f.Key(8);   // back to the listing, which is no longer the file written
  f.Key(27);
  EXPECT_EQ(f.Run({f.dir + "/a.htm"}), 0);
  const auto& s = f.snapshots;
  ASSERT_EQ(s.size(), 7u);  // a snapshot per key byte: F5 is two
  EXPECT_NE(s[2].rows[0].find("Directory of"), std::string::npos) << s[2].rows[0];
  EXPECT_NE(s[5].rows[0].find("Page A"), std::string::npos) << s[5].rows[0];
  EXPECT_EQ(s[6].currentPath, f.Private() + "\\qnl_tmp.htm");
  EXPECT_NE(s[6].rows[0].find("not found"), std::string::npos) << s[6].rows[0];
  EXPECT_EQ(NavFixture::Read(listing), "<HTML><TITLE>Planted</TITLE>");
}

// F5 lists the directory of the page; a long name listed by its alias opens.
TEST(NavListing, F5ThenFollowALongNameAndGoBack) {
  NavFixture f;
  f.Write("docs/a.htm", navtest::NavLines({"start"}, "Start"));
  f.Write("docs/index.html", navtest::NavLines({"long"}, "Long Name"));
  f.Ext(63);  // F5: ".", "..", A.HTM, INDEX~1.HTM
  f.Key(9);
  f.Key(9);
  f.Key(9);
  f.Key(13);
  f.Key(8);
  f.Key(27);
  EXPECT_EQ(f.Run({f.dir + "/docs/a.htm"}), 0);
  const auto& s = f.snapshots;
  ASSERT_EQ(s.size(), 8u);
  EXPECT_NE(s[2].rows[0].find("Directory of " + f.dosDir + "\\DOCS"), std::string::npos);
  EXPECT_EQ(s[2].currentPath, f.Private() + "\\qnl_tmp.htm");
  EXPECT_NE(s[6].rows[0].find("Long Name"), std::string::npos);
  EXPECT_EQ(s[6].currentPath, f.dosDir + "\\DOCS\\INDEX~1.HTM");
  EXPECT_NE(s[7].rows[0].find("Directory of"), std::string::npos);
  // The shutdown deletes the page.
  EXPECT_FALSE(std::filesystem::exists(f.PrivateHost() + "/qnl_tmp.htm"));
}

}  // namespace
