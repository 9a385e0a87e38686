// The resolver lists a directory only when the exact name does not settle
// a component, and keeps a listing while the
// directory is seen unchanged; the result must be the same entry as with a
// fresh full listing every time.
#include <sys/stat.h>
#include <time.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform_fixture.h"

namespace qv_platform_test {
namespace {

using PlatformResolve = PlatformTest;

TEST_F(PlatformResolve, NamesDifferingOnlyInCaseFallThroughInOrder) {
  Put("docs/b.txt", "b");
  Put("Docs/a.txt", "a");
  Put("DOCS/c/x.txt", "x");
  Put("dir-alpha-x/one.txt", "1");
  Put("dir-alpha-y/two.txt", "2");
  const std::vector<ResolveCase> cases = {
      {Dos("docs/b.txt"), Host("docs/b.txt"), 0},
      {Dos("docs/A.TXT"), Host("Docs/a.txt"), 0},  // exact "docs" has no A.TXT
      {Dos("docs/c/x.txt"), Host("DOCS/c/x.txt"), 0},
      {Dos("Docs/B.TXT"), Host("docs/b.txt"), 0},
      {Dos("docs"), Host("docs"), 0},
      {Dos("dOCS"), Host("DOCS"), 0},  // sorted: "DOCS" < "Docs" < "docs"
      {Dos("docs/none.txt"), "", qv::DosErrFileNotFound},
      {Dos("docs/none/x.txt"), "", qv::DosErrPathNotFound},
      // colliding aliases are numbered: each names one directory
      {Dos("DIR-AL~1/ONE.TXT"), Host("dir-alpha-x/one.txt"), 0},
      {Dos("DIR-AL~2/TWO.TXT"), Host("dir-alpha-y/two.txt"), 0},
      {Dos("DIR-AL~1/TWO.TXT"), "", qv::DosErrFileNotFound},
  };
  ExpectResolutions(pc, cases);
}

// Waits until the directory has been still long enough for a listing of it
// to be kept (its last change two seconds and a little in the past).
void WaitUntilStill(const std::filesystem::path& dir) {
  struct stat st {};
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  auto ns = [](const timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; };
  const int64_t last = std::max(ns(st.st_mtim), ns(st.st_ctim));
  for (;;) {
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    const int64_t left = last + 2100000000 - ns(now);
    if (left <= 0) return;
    std::this_thread::sleep_for(std::chrono::nanoseconds(left));
  }
}

TEST_F(PlatformResolve, KeptListingsNeverHideAChange) {
  auto resolves = [&](const std::string& dos, const std::string& rel) {
    std::string host;
    int err = 0;
    bool ok = pc.ResolvePath(dos, host, err);
    EXPECT_TRUE(ok) << dos;
    EXPECT_EQ(host, Host(rel)) << dos;
  };
  auto missing = [&](const std::string& dos) {
    std::string host;
    int err = 0;
    EXPECT_FALSE(pc.ResolvePath(dos, host, err)) << dos;
  };
  // A directory changing right now: a file made by the host between two
  // resolutions is found by the second.
  Put("now/a.txt", "a");
  resolves(Dos("now/A.TXT"), "now/a.txt");
  missing(Dos("now/B.TXT"));
  Put("now/b.txt", "b");
  resolves(Dos("now/B.TXT"), "now/b.txt");

  // Directories that have been still: their listings may be kept, and the
  // first change after one is seen all the same. One directory per change.
  Put("new/a.txt", "a");
  Put("alias/project-notes/n.txt", "n");
  Put("alias/project-plans/p.txt", "p");
  Put("rename/b.txt", "b");
  Put("own/x.txt", "x");
  WaitUntilStill(dir);

  resolves(Dos("new/A.TXT"), "new/a.txt");
  missing(Dos("new/C.TXT"));
  Put("new/c.txt", "c");  // right after the listing, by the host
  resolves(Dos("new/C.TXT"), "new/c.txt");

  for (int round = 0; round < 2; ++round) {
    resolves(Dos("alias/PROJEC~1/N.TXT"), "alias/project-notes/n.txt");
    resolves(Dos("alias/PROJEC~2/P.TXT"), "alias/project-plans/p.txt");
    missing(Dos("alias/PROJEC~1/P.TXT"));
  }
  // Sorts first among the PROJEC~ entries: the aliases the machine used
  // keep their entries, and the new name is numbered after them.
  Put("alias/Project-Alpha/n.txt", "q");
  resolves(Dos("alias/PROJEC~3/N.TXT"), "alias/Project-Alpha/n.txt");
  resolves(Dos("alias/PROJEC~1/N.TXT"), "alias/project-notes/n.txt");
  resolves(Dos("alias/PROJEC~2/P.TXT"), "alias/project-plans/p.txt");

  resolves(Dos("rename/B.TXT"), "rename/b.txt");
  std::filesystem::rename(dir / "rename/b.txt", dir / "rename/B.Txt");
  resolves(Dos("rename/b.txt"), "rename/B.Txt");

  missing(Dos("own/D.TXT"));
  int h = pc.CreateFile(Dos("own/D.TXT"));
  ASSERT_GE(h, 5);
  pc.CloseFile(h);
  resolves(Dos("own/D.TXT"), "own/d.txt");
  ASSERT_EQ(pc.RunHostCommand("mv '" + Host("own/d.txt") + "' '" + Host("own/e.txt") + "'"), 0);
  missing(Dos("own/D.TXT"));
  resolves(Dos("own/E.TXT"), "own/e.txt");
  qv::FindRecord rec;
  std::string found;
  for (int r = pc.FindFirst(Dos("own/*.TXT"), 0, rec); r == 0; r = pc.FindNext(rec))
    found += rec.name + " ";
  EXPECT_EQ(found, "E.TXT X.TXT ");
}

}  // namespace
}  // namespace qv_platform_test
