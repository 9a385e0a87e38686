// Link resolution: schemes, local files by the DOS rules, the access test,
// directory listings, and the restricted mode.
#include "nav/nav_fixture.h"

namespace {

using navtest::NavFixture;

// One followed link and the state expected after it. An empty path selects the failure checks and
// makes message count; an empty cwd means the fixture's DOS directory itself, as for "..\top.htm".
struct NavSchemeCase {
  std::string target;
  std::string path;     // the new CurrentPath, relative to the fixture's DOS dir
                        // when it starts with '\'; empty when the follow fails
  std::string message;  // the message shown on failure (dir as above)
  std::string cwd;      // the current directory afterwards (same form)
};

TEST(NavFollowLink, SchemesAndLocalTargets) {
  const NavSchemeCase cases[] = {
      {"Http://Host/A.htm", "//Host/A.htm.HTTP", "", "\\DOC"},
      {"http://host/", "//host/.HTTP", "", "\\DOC"},
      {"http://host:81/a.htm", "81/a.htm.HTTP://HOST", "", "\\DOC"},
      {"mailto:name", "name.MAILTO", "", "\\DOC"},
      {"ftp://h/x.zip", "//h/x.zip.FTP", "", "\\DOC"},
      {"snews:comp.x", "comp.x.SNEWS", "", "\\DOC"},
      {"gopher://h/x", "", "Cannot access file \\DOC\\GOPHER:\\H\\X", "\\DOC"},
      {"news:alt.x", "", "Cannot access file \\DOC\\NEWS:ALT.X", "\\DOC"},
      {"a.htm", "\\DOC\\A.HTM", "", "\\DOC"},
      {"sub/page.htm", "\\DOC\\SUB\\PAGE.HTM", "", "\\DOC\\SUB"},
      {"..\\top.htm", "\\TOP.HTM", "", ""},
      {"sub/index.html", "\\DOC\\SUB\\INDEX.HTML", "", "\\DOC\\SUB"},
      {"missing.htm", "", "Cannot access file \\DOC\\MISSING.HTM", "\\DOC"},
      {"sub", "", "Cannot access file \\DOC\\SUB", "\\DOC"},
      {"", "", "Cannot access file \\DOC", "\\DOC"},
  };
  for (const NavSchemeCase& c : cases) {
    NavFixture f;
    f.Write("doc/a.htm", "a");
    f.Write("doc/sub/page.htm", "p");
    f.Write("doc/sub/index.html", "i");
    f.Write("top.htm", "t");
    qv::Viewer& v = f.v;
    f.SetUpLikeStart();
    // Relative targets resolve from here, so a row that leaves cwd at \DOC shows that the follow
    // did not change directory.
    ASSERT_EQ(f.pc.ChangeDirectory(f.dosDir + "\\DOC"), 0);
    // These values differ from what a successful follow leaves behind, so the checks below can
    // tell an untouched viewer from a reset one.
    v.doc.CurrentPath = "C:\\FROM.HTM";
    v.lines.TopLine = 12;
    v.settings.BeginPos = 100;
    v.settings.PieceLen = 5;
    v.doc.LastKey = 13;
    f.Key(' ');  // for a message's key wait
    qv::FollowLink(v, c.target);
    // Only a leading backslash gets the DOS directory put before it; "//host/.HTTP" passes through
    // as it is.
    auto full = [&](const std::string& p) { return p.rfind("\\", 0) == 0 ? f.dosDir + p : p; };
    if (c.path.empty()) {
      EXPECT_EQ(v.doc.CurrentPath, "C:\\FROM.HTM") << c.target;
      EXPECT_EQ(v.lines.TopLine, 12) << c.target;
      EXPECT_EQ(v.doc.LastKey, 13) << c.target;
      EXPECT_EQ(v.history.HistoryPos, 0) << c.target;
      EXPECT_EQ(v.settings.PieceLen, 5) << c.target;
      // "Cannot access file " is 19 characters long, so the cut leaves the bare path for full() to
      // complete. The screen row holds 80 columns, hence the same limit on the expected text.
      std::string shown = "Cannot access file " + full(c.message.substr(19));
      EXPECT_EQ(qvtest::Trim(qv::ScreenReader{f.pc}.Row(23)), shown.substr(0, 80))
          << c.target;
      // The queued blank is gone only if the message waited for a key.
      EXPECT_TRUE(f.backend.keys.empty()) << c.target;
    } else {
      EXPECT_EQ(v.doc.CurrentPath, full(c.path)) << c.target;
      EXPECT_EQ(v.lines.TopLine, 0) << c.target;
      // 27 is the Esc code, put in place of the 13 set above; going back to a document leaves the
      // same value.
      EXPECT_EQ(v.doc.LastKey, 27) << c.target;
      // The first push on a fresh ring goes into slot 1, not slot 0. Kind 16 carries the path and
      // line of the page left, where a position entry has kind 1 and no path.
      EXPECT_EQ(v.history.HistoryPos, 1) << c.target;
      EXPECT_EQ(v.history.slots[1].kind, 16) << c.target;
      EXPECT_EQ(v.history.slots[1].path, "C:\\FROM.HTM") << c.target;
      EXPECT_EQ(v.history.slots[1].line, 12) << c.target;
      EXPECT_EQ(v.settings.BeginPos, 0) << c.target;
      EXPECT_EQ(v.settings.PieceLen, qv::DefaultPieceLen) << c.target;
    }
    EXPECT_EQ(f.pc.CurrentDirectory(), c.cwd.empty() ? f.dosDir : full(c.cwd)) << c.target;
  }
}

TEST(NavFollowLink, FileSchemeForms) {
  NavFixture f;
  f.Write("doc/a.htm", "a");
  qv::Viewer& v = f.v;
  f.SetUpLikeStart();
  std::string fwd = f.dosDir + "\\DOC\\A.HTM";
  // The target gets forward slashes throughout, so the backslashes expected in CurrentPath must
  // come from the follow itself.
  for (char& c : fwd)
    if (c == '\\') c = '/';
  qv::FollowLink(v, "FILE://" + fwd);
  EXPECT_EQ(v.doc.CurrentPath, f.dosDir + "\\DOC\\A.HTM");
  EXPECT_EQ(f.pc.CurrentDirectory(), f.dosDir + "\\DOC");

  // Three slashes keep one leading backslash before the drive: no such file.
  f.Key(27);
  v.doc.CurrentPath = "C:\\FROM.HTM";
  qv::FollowLink(v, "file:///" + fwd);
  EXPECT_EQ(v.doc.CurrentPath, "C:\\FROM.HTM");
  // Searching backwards from position 0 tests the start of the row only; the rest depends on the
  // fixture's directory.
  EXPECT_EQ(qvtest::Trim(qv::ScreenReader{f.pc}.Row(23)).rfind("Cannot access file C:\\C:", 0), 0u);
}

TEST(NavFollowLink, DirTargetsWriteAListing) {
  NavFixture f;
  f.Write("doc/sub/x.htm", "x");
  qv::Viewer& v = f.v;
  f.SetUpLikeStart();
  qv::FollowLink(v, "DIR://" + f.dosDir + "\\DOC\\SUB");
  // The listing goes into the private directory, while the current directory becomes the one
  // listed.
  EXPECT_EQ(v.doc.CurrentPath, f.Private() + "\\qnl_tmp.htm");
  EXPECT_EQ(f.pc.CurrentDirectory(), f.dosDir + "\\DOC\\SUB");
  EXPECT_TRUE(v.doc.TempListingMade);
  EXPECT_NE(NavFixture::Read(f.PrivateHost() + "/qnl_tmp.htm").find(">X.HTM</A>"), std::string::npos);
  // A directory that cannot be made current lists the one that stayed.
  qv::FollowLink(v, "dir://C:\\NO_SUCH_DIR_QV");
  EXPECT_EQ(f.pc.CurrentDirectory(), f.dosDir + "\\DOC\\SUB");
  // Both follows count as page changes, even the one whose directory does not exist.
  EXPECT_EQ(v.history.HistoryPos, 2);
}

TEST(NavFollowLink, RestrictedModeDoesNothing) {
  NavFixture f;
  f.Write("a.htm", "a");
  qv::Viewer& v = f.v;
  f.SetUpLikeStart();
  v.settings.RestrictedMode = true;
  v.doc.CurrentPath = "C:\\FROM.HTM";
  // One viewer serves all four targets, covering a good file, a missing one, a listing and a
  // network address, so a change made by one would also show in the next.
  for (const char* t : {"a.htm", "missing.htm", "DIR://.", "http://h/"}) {
    qv::FollowLink(v, t);
    EXPECT_EQ(v.doc.CurrentPath, "C:\\FROM.HTM") << t;
    EXPECT_EQ(v.history.HistoryPos, 0) << t;
    EXPECT_FALSE(v.doc.TempListingMade) << t;
  }
  EXPECT_EQ(f.backend.bells, 0);
}

// A network page's history entry names the page left, as it was.
TEST(NavFollowLink, NetworkBaseDoesNotBendTheHistory) {
  NavFixture f;
  qv::Viewer& v = f.v;
  f.SetUpLikeStart();
  v.doc.CurrentPath = "C:\\LOCAL.HTM";
  qv::FollowLink(v, "http://host/dir/page.htm");
  // The base is the address without its page name, with a slash where the colon stood. Slot 2
  // below must hold the page's own path, not one built from this base.
  EXPECT_EQ(v.doc.NetBase, "HTTP///host/dir");
  qv::FollowLink(v, "http://host/dir/next.htm");
  EXPECT_EQ(v.history.slots[1].path, "C:\\LOCAL.HTM");
  EXPECT_EQ(v.history.slots[2].path, "//host/dir/page.htm.HTTP");
}

}  // namespace
