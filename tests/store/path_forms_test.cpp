// The 8.3 rewriting of paths and the directory cut.
#include <gtest/gtest.h>

#include "rig.h"

namespace {

// One table row, shared by three tests: the path given and the form expected. In the alias test
// both are relative to the rig's directory.
struct StorePathCase {
  const char* in;
  const char* out;
};

TEST(StorePathForms, ShortPathFormTable) {
  // A component that breaks 8.3 keeps the first six characters of its name, without dots, then ~1
  // and three characters of extension: FILE.TAR.GZ becomes FILETA~1.GZ. An extension that is too
  // long is enough to shorten a name that fits, as in ABCDEFG.HTML. Letter case and spaces stay.
  const StorePathCase cases[] = {
      {"README.TXT", "README.TXT"},
      {"ABCDEFGH.TXT", "ABCDEFGH.TXT"},
      {"ABCDEFGHI.TXT", "ABCDEF~1.TXT"},
      {"ABCDEFG.HTML", "ABCDEF~1.HTM"},
      {"ab.cdefg", "ab~1.cde"},
      {"A.B.C", "AB~1.C"},
      {".htaccess", "htacce~1"},
      {"FILE.", "FILE."},
      {"...", "~1."},
      {"C:\\PROGRAM FILES\\MY DOCUMENTS\\LETTER.HTML", "C:\\PROGRA~1\\MY DOC~1\\LETTER~1.HTM"},
      {"C:\\TEMP\\FILE.TAR.GZ", "C:\\TEMP\\FILETA~1.GZ"},
      {"C:\\LONGDIRECTORYNAME\\SUB.DIR.X\\PAGE.HTM", "C:\\LONGDI~1\\SUBDIR~1.X\\PAGE.HTM"},
      {"..\\DOCS\\index.html", "..\\DOCS\\index~1.htm"},
      {"/usr/doc/x.htm", "\\usr\\doc\\x.htm"},
      {"C:\\DIR\\", "C:\\DIR\\"},
      {"C:FILE.TXT", "C:FILE.TXT"},
      {"C:\\A\\.\\B.TXT", "C:\\A\\.\\B.TXT"},
      {"C:", "C:"},
      {"\\", "\\"},
      {"", ""},
      // beyond the table: a forward-slash drive prefix is kept as written,
      // and doubled separators neither vanish nor loop
      {"C:/docs/a.htm", "C:/docs\\a.htm"},
      {"a//b", "a\\\\b"},
  };
  for (const auto& c : cases) EXPECT_EQ(qv::ShortPathForm(c.in), c.out) << "path: " << c.in;
}

TEST(StorePathForms, ShortPathFormCutsTo255) {
  std::string path;
  // Each component already fits 8.3, so only the length limit can change the path. 255 characters
  // are exactly 51 of these five-character pieces.
  for (int i = 0; i < 60; i++) path += "\\abcd";
  EXPECT_EQ(path.size(), 300u);
  std::string out = qv::ShortPathForm(path);
  EXPECT_EQ(out.size(), 255u);
  EXPECT_EQ(out, path.substr(0, 255));
}

TEST(StorePathForms, SplitLastComponentTable) {
  struct Case {
    const char* in;
    const char* dir;
    const char* name;
    const char* ext;
  };
  // The last dot of the last component starts the extension, unless it is the component's first
  // character, as in .profile. A dot in a directory name does not count. The three parts joined
  // give back the input, since dir keeps its separator or drive colon and ext its dot.
  const Case cases[] = {
      {"C:\\TEMP\\FILE.TAR.GZ", "C:\\TEMP\\", "FILE.TAR", ".GZ"},
      {"..", "", ".", "."},
      {"C:\\DIR\\", "C:\\DIR\\", "", ""},
      {"README", "", "README", ""},
      {".profile", "", ".profile", ""},
      {"C:X.HTM", "C:", "X", ".HTM"},
      {"a/b.c/d", "a/b.c/", "d", ""},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    qv::PathParts p = qv::SplitLastComponent(c.in);
    EXPECT_EQ(p.dir, c.dir) << "path: " << c.in;
    EXPECT_EQ(p.name, c.name) << "path: " << c.in;
    EXPECT_EQ(p.ext, c.ext) << "path: " << c.in;
  }
}

TEST(StorePathForms, ShortComponentFormMatchesPathRule) {
  EXPECT_EQ(qv::ShortComponentForm("index", ".html"), "index~1.htm");
  // The two dots arrive split as name and extension, and must come back as the parent directory,
  // not as a shortened name.
  EXPECT_EQ(qv::ShortComponentForm(".", "."), "..");
  EXPECT_EQ(qv::ShortComponentForm(".", ""), ".");
  EXPECT_EQ(qv::ShortComponentForm(".htaccess", ""), "htacce~1");
  EXPECT_EQ(qv::ShortComponentForm("My Documents", ""), "My Doc~1");
  EXPECT_EQ(qv::ShortComponentForm("a", ".b"), "a.b");
}

TEST(StorePathForms, DirectoryPartTable) {
  // The separator before the name is dropped too. Where nothing is left, or no separator exists,
  // the result is a single dot, and a bare drive prefix goes with the name.
  const StorePathCase cases[] = {
      {"C:\\DOCS\\X.HTM", "C:\\DOCS"},
      {"C:\\X.HTM", "C:"},
      {"/usr/doc/x.htm", "/usr/doc"},
      {"\\X.HTM", "."},
      {"X.HTM", "."},
      {"C:X.HTM", "."},
      {"", "."},
  };
  for (const auto& c : cases) {
    // DirectoryPart changes its argument in place, so it gets a copy of the table's text.
    std::string p = c.in;
    qv::DirectoryPart(p);
    EXPECT_EQ(p, c.out) << "path: " << c.in;
  }
}

// The form that opens a file: where the rule shortened a component that
// names an entry, the platform's alias of that entry, so that names whose
// rule forms collide open their own files; elsewhere the rule's form.
TEST(StorePathForms, ShortFormOfExistingEntriesTakesTheirAliases) {
  qvtest::Rig rig;
  // Alias numbers do not follow the order of writing: index.html is written first, yet holds
  // INDEX~2.HTM.
  for (const char* name : {"index.html", "Index.html", "project-notes/page.htm",
                           "project-plans/page.htm", "c++.html", "report_one.html"})
    rig.Write(name, name);
  qv::Machine& pc = rig.pc;
  qv::Viewer& v = rig.v;
  const std::string d = rig.dir;
  // Where the rule's form already names the right entry it keeps its own letter case, as in
  // Index~1.htm; an alias in capitals shows that the rule's form was replaced.
  const StorePathCase cases[] = {
      // Index.html is INDEX~1.HTM, index.html INDEX~2.HTM
      {"index.html", "INDEX~2.HTM"},
      {"Index.html", "Index~1.htm"},
      {"project-plans/page.htm", "PROJEC~2\\page.htm"},
      {"project-notes/page.htm", "projec~1\\page.htm"},
      {"c++.html", "C__~1.HTM"},
      // no collision, or no such entry: the rule's form, byte for byte
      {"report_one.html", "report~1.htm"},
      {"project-plans/missing.html", "PROJEC~2\\missin~1.htm"},
      {"missing-dir/index.html", "missin~1\\index~1.htm"},
      {"PROJEC~2/PAGE.HTM", "PROJEC~2\\PAGE.HTM"},
  };
  for (const StorePathCase& c : cases) {
    const std::string path = "C:" + d + "/" + c.in;
    EXPECT_EQ(qv::ShortPathForm(v, path), qv::ShortPathForm("C:" + d) + "\\" + c.out) << c.in;
    std::string host, viaShort;
    int err = 0;
    // Rows whose path does not resolve are compared as text only. For the others the short form
    // must lead back to the same host file, which the rule alone would miss for index.html, as its
    // ~1 form belongs to Index.html.
    if (pc.ResolvePath(path, host, err)) {
      EXPECT_TRUE(pc.ResolvePath(qv::ShortPathForm(v, path), viaShort, err)) << c.in;
      EXPECT_EQ(viaShort, host) << c.in;
    }
  }
}

}  // namespace
