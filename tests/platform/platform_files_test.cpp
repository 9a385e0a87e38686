// Paths between DOS and the host, directories, find first/next and files.
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <vector>

#include "platform_fixture.h"

namespace qv_platform_test {
namespace {

using PlatformPaths = PlatformTest;

// Runs the machine's path, search and file calls on real files below the fixture's directory, and
// checks the outcome both through the machine and on the host. The path tests go from DOS
// spellings to host entries and back through aliases, expansion and the current directory; the
// file tests then use such paths to open, create and delete. Each test has its own rig, so the
// current directory, the aliases handed out and the open handles start afresh. Within a test the
// order of calls matters, because an alias once reported stays with its entry. ResolvePath returns
// false and sets a positive error, while the other calls return the error negated.
TEST_F(PlatformPaths, ResolverMatchesCaseAliasesAndExactFirst) {
  Put("index.html", "i");
  Put("README.TXT", "upper");
  Put("ReadMe.txt", "mixed");
  Put("Docs/Subdirectory/Page.HTM", "p");
  Put("page.htm.bak", "b");
  // A short name takes up to six characters, a tilde and a number, with the extension cut to
  // three: index.html becomes INDEX~1.HTM. Only the last dot starts the extension, so page.htm.bak
  // becomes PAGEHT~1.BAK. Upper case sorts before lower, which is why readme.txt finds README.TXT
  // and not ReadMe.txt. A missing last name is "file not found"; a missing directory, or a file
  // used as one, is "path not found".
  const std::vector<ResolveCase> cases = {
      {Dos("index.html"), Host("index.html"), 0},
      {Dos("INDEX.HTML"), Host("index.html"), 0},
      {Dos("INDEX~1.HTM"), Host("index.html"), 0},
      {Dos("index~1.htm"), Host("index.html"), 0},
      // an exact match wins; otherwise the first in sorted order
      {Dos("ReadMe.txt"), Host("ReadMe.txt"), 0},
      {Dos("README.TXT"), Host("README.TXT"), 0},
      {Dos("readme.txt"), Host("README.TXT"), 0},
      {Dos("DOCS\\SUBDIR~1\\PAGE.HTM"), Host("Docs/Subdirectory/Page.HTM"), 0},
      {Dos("docs/subdirectory/page.htm"), Host("Docs/Subdirectory/Page.HTM"), 0},
      {Dos("Docs/./Subdirectory/../SUBDIR~1/Page.HTM"), Host("Docs/Subdirectory/Page.HTM"), 0},
      {Dos("PAGEHT~1.BAK"), Host("page.htm.bak"), 0},
      {"c:" + dir.string() + "\\index.html", Host("index.html"), 0},
      {Dos("missing.htm"), "", qv::DosErrFileNotFound},
      {Dos("nodir/index.html"), "", qv::DosErrPathNotFound},
      {Dos("index.html/x"), "", qv::DosErrPathNotFound},
      {"D:" + dir.string() + "/index.html", "", qv::DosErrPathNotFound},
      {"", "", qv::DosErrPathNotFound},
  };
  ExpectResolutions(pc, cases);
}

TEST_F(PlatformPaths, CreateLowerCasesOnlyANewName) {
  Put("Existing.TXT", "old");
  std::string host;
  int err = 0;
  // The last argument lets a missing final name resolve to the path a create would use, where a
  // plain lookup fails.
  ASSERT_TRUE(pc.ResolvePath(Dos("PAGE.TXT"), host, err, true));
  EXPECT_EQ(host, Host("page.txt"));
  ASSERT_TRUE(pc.ResolvePath(Dos("EXISTING.TXT"), host, err, true));
  EXPECT_EQ(host, Host("Existing.TXT"));

  int h = pc.CreateFile(Dos("NEW.TXT"));
  ASSERT_GE(h, 5);
  EXPECT_EQ(pc.CloseFile(h), 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "new.txt"));
  // replacing a file matched ignoring case truncates that file
  h = pc.CreateFile(Dos("existing.txt"));
  ASSERT_GE(h, 5);
  pc.CloseFile(h);
  // The host size is read only after the close, because a create may put off cutting the old bytes
  // until then.
  EXPECT_EQ(std::filesystem::file_size(dir / "Existing.TXT"), 0u);
  // A second file that differs only in case would mean the match had been missed.
  EXPECT_FALSE(std::filesystem::exists(dir / "existing.txt"));
}

TEST_F(PlatformPaths, CurrentDirectoryIsTheMachinesOwnInDosForm) {
  Put("Long Directory Name/Inner/a.htm", "x");
  std::string processCwd = std::filesystem::current_path().string();
  ASSERT_EQ(pc.ChangeDirectory(Dos("Long Directory Name")), 0);
  EXPECT_EQ(std::filesystem::current_path().string(), processCwd);  // never chdir
  EXPECT_EQ(pc.HostCurrentDirectory(), Host("Long Directory Name"));
  std::string cwd = pc.CurrentDirectory();
  EXPECT_EQ(cwd, pc.DosFormOf(Host("Long Directory Name")));
  // Nine characters are the backslash and the eight of the alias. The blank is kept and counts
  // among the six leading characters.
  EXPECT_EQ(cwd.substr(cwd.size() - 9), "\\LONG D~1");
  // relative paths now resolve from it, by alias too
  ASSERT_EQ(pc.ChangeDirectory("inner"), 0);
  int h = pc.OpenFile("A.HTM", 0);
  EXPECT_GE(h, 5);
  pc.CloseFile(h);
  ASSERT_EQ(pc.ChangeDirectory(".."), 0);
  EXPECT_EQ(pc.CurrentDirectory(), cwd);
  // A file is no directory to change to, and only drive C: exists.
  EXPECT_EQ(pc.ChangeDirectory("a.htm"), -qv::DosErrPathNotFound);
  EXPECT_EQ(pc.ChangeDirectory("D:\\"), -qv::DosErrPathNotFound);
  ASSERT_EQ(pc.ChangeDirectory("C:\\"), 0);
  EXPECT_EQ(pc.CurrentDirectory(), "C:\\");
  EXPECT_EQ(pc.DosFormOf("/"), "C:\\");
}

TEST_F(PlatformPaths, CollidingAliasesAreNumberedAndStayWithTheirEntries) {
  // project-notes and project-plans would both be PROJEC~1: numbered in
  // sorted order, each names its own directory.
  Put("project-notes/n.txt", "notes");
  Put("project-plans/p.txt", "plans");
  ASSERT_EQ(pc.ChangeDirectory(Dos("project-plans")), 0);
  // This call hands out PROJEC~2 for project-plans. It has to come before project-alpha is
  // written, or there would be no reported alias to preserve.
  std::string cwd = pc.CurrentDirectory();
  EXPECT_EQ(cwd.substr(cwd.size() - 9), "\\PROJEC~2");
  // The reported directory must lead back to the same entry when it is given as input.
  ASSERT_EQ(pc.ChangeDirectory(cwd), 0);
  EXPECT_EQ(pc.HostCurrentDirectory(), Host("project-plans"));
  int h = pc.OpenFile(pc.ExpandPath("P.TXT"), 0);
  EXPECT_GE(h, 0);
  pc.CloseFile(h);
  // A new name that sorts first is numbered around the alias handed out.
  Put("project-alpha/only-here/x.txt", "x");
  EXPECT_EQ(pc.CurrentDirectory(), cwd);
  const std::string parent = pc.DosFormOf(dir.string());
  // In sorted order the names are now alpha, notes, plans. Plans keeps the 2 already reported, so
  // alpha takes 1 and notes, whose alias was never reported, moves to 3.
  const std::vector<ResolveCase> cases = {
      {parent + "\\PROJEC~1\\ONLY-H~1\\X.TXT", Host("project-alpha/only-here/x.txt"), 0},
      {parent + "\\PROJEC~2\\P.TXT", Host("project-plans/p.txt"), 0},
      {parent + "\\PROJEC~3\\N.TXT", Host("project-notes/n.txt"), 0},
      // an alias names one entry: no other is tried behind it
      {parent + "\\PROJEC~1\\P.TXT", "", qv::DosErrFileNotFound},
  };
  ExpectResolutions(pc, cases);
  // A name a search reported opens the entry it was reported for.
  Put("project-plans/index.html", "a");
  // Both extensions are cut to HTM, so these two names collide as well.
  Put("project-plans/index.htmx", "b");
  qv::FindRecord rec;
  std::map<std::string, std::string> found;
  // The attribute mask lets every kind of entry through, and the record carries the host name
  // beside the DOS name, which ties each alias to its file.
  for (int r = pc.FindFirst("*.*", 0xFFFF, rec); r == 0; r = pc.FindNext(rec))
    found[rec.hostName] = rec.name;
  EXPECT_EQ(found["index.html"], "INDEX~1.HTM");
  EXPECT_EQ(found["index.htmx"], "INDEX~2.HTM");
  // These names are relative and rely on project-plans still being the current directory.
  ExpectResolutions(pc, {{"INDEX~1.HTM", Host("project-plans/index.html"), 0},
                          {"INDEX~2.HTM", Host("project-plans/index.htmx"), 0}});
}

TEST_F(PlatformPaths, NamesEqualButForCaseEachNameTheirOwnEntry) {
  // The test needs a host file system that tells case apart; elsewhere the second write would
  // replace the first file.
  Put("index.html", "lower");
  Put("Index.html", "upper");
  Put("docs/a.htm", "lower docs");
  Put("Docs/a.htm", "upper docs");
  const std::vector<ResolveCase> cases = {
      // an exact name wins at every component
      {Dos("index.html"), Host("index.html"), 0},
      {Dos("Index.html"), Host("Index.html"), 0},
      {Dos("docs/a.htm"), Host("docs/a.htm"), 0},
      {Dos("Docs/a.htm"), Host("Docs/a.htm"), 0},
      // else the first in sorted order ignoring case, else the alias
      {Dos("INDEX.HTML"), Host("Index.html"), 0},
      {Dos("DOCS/A.HTM"), Host("Docs/a.htm"), 0},
      {Dos("INDEX~1.HTM"), Host("Index.html"), 0},
      {Dos("index~2.htm"), Host("index.html"), 0},
  };
  ExpectResolutions(pc, cases);

  // Full-path expansion upper-cases a name only where the upper-case
  // spelling names the same entry.
  ASSERT_EQ(pc.ChangeDirectory(Dos()), 0);
  const std::string cwd = pc.CurrentDirectory();
  struct Case {
    std::string in, out;
  };
  // INDEX.HTML resolves to Index.html, so index.html must keep its lower case while Index.html may
  // be raised. This is decided for each component: docs stays as it is, but a.htm inside it has no
  // rival and becomes A.HTM. Names that do not exist are simply raised.
  const std::vector<Case> expansions = {
      {"index.html", cwd + "\\index.html"},
      {"Index.html", cwd + "\\INDEX.HTML"},
      {"docs\\a.htm", cwd + "\\docs\\A.HTM"},
      {"Docs/a.htm", cwd + "\\DOCS\\A.HTM"},
      {"docs/../index.html", cwd + "\\index.html"},
      {"missing/index.html", cwd + "\\MISSING\\INDEX.HTML"},
  };
  for (const Case& c : expansions) {
    EXPECT_EQ(pc.ExpandPath(c.in), c.out) << c.in;
    std::string host, expected;
    int err = 0;
    // Where the input resolves at all, its expansion must resolve to the same entry; the missing
    // path is passed over.
    if (pc.ResolvePath(c.in, expected, err)) {
      EXPECT_TRUE(pc.ResolvePath(pc.ExpandPath(c.in), host, err) && host == expected) << c.in;
    }
  }
}

TEST_F(PlatformPaths, ExpandPathByTheDosRules) {
  // The file is there only to make the directory sub.
  Put("sub/x.htm");
  ASSERT_EQ(pc.ChangeDirectory(Dos("sub")), 0);
  std::string cwd = pc.CurrentDirectory();
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"page.htm", cwd + "\\PAGE.HTM"},
      {".", cwd},
      {"..\\sub\\Index.Html", cwd + "\\INDEX.HTML"},
      {"C:page.htm", cwd + "\\PAGE.HTM"},
      {"\\usr\\doc\\x.htm", "C:\\USR\\DOC\\X.HTM"},
      {"/usr/./doc/../x.htm", "C:\\USR\\X.HTM"},
      {"c:/", "C:\\"},
      {"\\..\\..", "C:\\"},
      {"C:\\DIR\\", "C:\\DIR"},
      {"d:\\foo\\bar", "D:\\FOO\\BAR"},
  };
  for (const Case& c : cases) EXPECT_EQ(pc.ExpandPath(c.in), c.out) << c.in;
}

TEST_F(PlatformPaths, FindFirstNextReportsAliasesAttributesAndSizes) {
  Put("b.txt", "12345");
  Put("a.html", "");
  Put("sub/inner.txt", "");
  struct Found {
    std::string name;
    uint8_t attr;
    int32_t size;
  };
  // FindNext takes no pattern: it goes on with the search that the last FindFirst began, so two
  // searches cannot be interleaved here. Any error ends the loop, and a failed search looks like
  // an empty one.
  auto all = [&](const std::string& pattern, uint16_t attr) {
    std::vector<Found> got;
    qv::FindRecord rec;
    for (int r = pc.FindFirst(pattern, attr, rec); r == 0; r = pc.FindNext(rec))
      got.push_back({rec.name, rec.attr, rec.size});
    return got;
  };
  auto names = [](const std::vector<Found>& f) {
    std::string s;
    for (auto& e : f) s += e.name + " ";
    return s;
  };
  std::vector<Found> f = all(Dos("*.*"), 0xFFFF);
  EXPECT_EQ(names(f), ". .. A~1.HTM B.TXT SUB ");
  // The checks below index up to f[4], so a shorter result has to stop the test here.
  ASSERT_EQ(f.size(), 5u);
  EXPECT_EQ(f[0].attr & qv::AttrDirectory, qv::AttrDirectory);
  EXPECT_EQ(f[3].size, 5);
  EXPECT_EQ(f[3].attr & qv::AttrDirectory, 0);
  EXPECT_EQ(f[4].attr & qv::AttrDirectory, qv::AttrDirectory);
  // With no attribute bits asked for, directories are left out, "." and ".." among them.
  EXPECT_EQ(names(all(Dos("*.*"), 0)), "A~1.HTM B.TXT ");
  EXPECT_EQ(names(all(Dos("*.TXT"), 0xFFFF)), "B.TXT ");
  // The pattern is matched against the DOS name: the single ? fits B but not A~1.
  EXPECT_EQ(names(all(Dos("?.*"), 0)), "B.TXT ");
  ASSERT_EQ(pc.ChangeDirectory(Dos("sub")), 0);
  EXPECT_EQ(names(all("*.*", 0xFFFF)), ". .. INNER.TXT ");

  qv::FindRecord rec;
  // A missing directory and a pattern without a match are different errors.
  EXPECT_EQ(pc.FindFirst(Dos("nodir/*.*"), 0xFFFF, rec), -qv::DosErrPathNotFound);
  EXPECT_EQ(pc.FindFirst(Dos("*.XYZ"), 0xFFFF, rec), -qv::DosErrNoMoreFiles);
  // the root has no "." and ".."
  ASSERT_EQ(pc.FindFirst("C:\\*.*", 0xFFFF, rec), 0);
  EXPECT_NE(rec.name, ".");
  EXPECT_NE(rec.name, "..");
}

using PlatformFiles = PlatformTest;

TEST_F(PlatformFiles, ReadWriteSeekSizeAndErrorCodes) {
  int h = pc.CreateFile(Dos("data.bin"));
  ASSERT_GE(h, 5);
  const uint8_t text[] = {'h', 'e', 'l', 'l', 'o'};
  EXPECT_EQ(pc.WriteFile(h, text, 5), 5);
  EXPECT_EQ(pc.FileSize(h), 5);
  EXPECT_EQ(pc.SeekFile(h, 1), 0);
  uint8_t buf[8] = {};
  // The write left the position at 5; after the seek to 1 only four bytes remain, and a short read
  // is no error.
  EXPECT_EQ(pc.ReadFile(h, buf, 8), 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), "ello");
  // At the end of the file a read returns 0, not an error.
  EXPECT_EQ(pc.ReadFile(h, buf, 8), 0);
  EXPECT_EQ(pc.SeekFile(h, 2), 0);
  EXPECT_EQ(pc.WriteFile(h, text, 0), 0);  // a zero-byte write truncates there
  EXPECT_EQ(pc.FileSize(h), 2);
  EXPECT_EQ(pc.CloseFile(h), 0);
  EXPECT_EQ(pc.CloseFile(h), -qv::DosErrInvalidHandle);
  EXPECT_EQ(pc.ReadFile(h, buf, 1), -qv::DosErrInvalidHandle);
  EXPECT_EQ(pc.FileSize(99), -qv::DosErrInvalidHandle);

  // Mode 0 opens for reading only, so the write below is denied.
  h = pc.OpenFile(Dos("DATA.BIN"), 0);
  ASSERT_GE(h, 5);
  EXPECT_EQ(pc.WriteFile(h, text, 1), -qv::DosErrAccessDenied);
  pc.CloseFile(h);

  EXPECT_EQ(pc.OpenFile(Dos("none.txt"), 0), -qv::DosErrFileNotFound);
  EXPECT_EQ(pc.OpenFile(Dos("nodir/none.txt"), 0), -qv::DosErrPathNotFound);
  EXPECT_EQ(pc.CreateFile(Dos("nodir/new.txt")), -qv::DosErrPathNotFound);
  EXPECT_EQ(pc.OpenFile(Dos(""), 0), -qv::DosErrAccessDenied);  // a directory
  EXPECT_EQ(pc.OpenFile("E:\\X.TXT", 0), -qv::DosErrPathNotFound);
  EXPECT_EQ(pc.DeleteFile(Dos("data.bin")), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "data.bin"));
  EXPECT_EQ(pc.DeleteFile(Dos("data.bin")), -qv::DosErrFileNotFound);
  // Root may read a file whatever its permission bits, so the check would fail there.
  if (geteuid() != 0) {
    Put("locked.txt", "x");
    chmod(Host("locked.txt").c_str(), 0);
    EXPECT_EQ(pc.OpenFile(Dos("locked.txt"), 0), -qv::DosErrAccessDenied);
  }
}

TEST_F(PlatformFiles, TooManyOpenFilesAndHandlesReused) {
  Put("f.txt", "x");
  std::vector<int> handles;
  int h = 0;
  while ((h = pc.OpenFile(Dos("f.txt"), 0)) >= 0) {
    handles.push_back(h);
    // Stops the loop if the machine never reports a full table.
    ASSERT_LT(handles.size(), 1000u);
  }
  EXPECT_EQ(h, -qv::DosErrTooManyFiles);
  EXPECT_GE(handles.size(), 15u);
  EXPECT_EQ(handles.front(), 5);  // 0..4 are the standard devices
  // The table is full, so this is the only free handle and the next open must return it.
  pc.CloseFile(handles[3]);
  EXPECT_EQ(pc.OpenFile(Dos("f.txt"), 0), handles[3]);
}

TEST_F(PlatformFiles, SizeOfAHugeFileIsClamped) {
  Put("huge.bin");
  std::error_code ec;
  // 5 GB does not fit the signed 32-bit size; cut to its low 32 bits it would pass for 1 GB. The
  // error code keeps a refusing file system from throwing, so the test can be skipped.
  std::filesystem::resize_file(dir / "huge.bin", 5ull << 30, ec);  // sparse
  if (ec) GTEST_SKIP() << "no sparse 5 GB file here";
  int h = pc.OpenFile(Dos("huge.bin"), 0);
  ASSERT_GE(h, 5);
  EXPECT_EQ(pc.FileSize(h), 2147483647);
  pc.CloseFile(h);
  qv::FindRecord rec;
  // A search fills in the size separately from FileSize, so its clamp is checked too.
  ASSERT_EQ(pc.FindFirst(Dos("HUGE.BIN"), 0, rec), 0);
  EXPECT_EQ(rec.size, 2147483647);
}

}  // namespace
}  // namespace qv_platform_test
