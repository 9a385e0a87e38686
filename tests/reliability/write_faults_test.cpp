// The three files the viewer writes (the export, the listing page and the
// colour write-back) where they cannot be written: the program goes on,
// nothing half-written is left, and no planted link makes it write
// somewhere else.
#include <gtest/gtest.h>

#include "reliability/reliability_fixture.h"

namespace {

using namespace reltest;

TEST(ReliabilityWrite, ConvertIntoAnUnwritablePlaceFails) {
  // /proc refuses new files even to root.
  Program prog;
  int code = 0;
  EXPECT_TRUE(prog.RunToEnd({"-C", "/proc/self/status"}, &code));
  EXPECT_NE(code, 0) << "a failed export must not end with success";
  EXPECT_FALSE(fs::exists("/proc/self/status.txt"));
}

TEST(ReliabilityWrite, ExportAfterTheDirectoryWentAwayGoesOn) {
  Program prog;
  fs::create_directories(prog.dir + "/gone");
  std::string doc = prog.Write("gone/page.htm", "<html><body>Some text</body></html>");
  prog.backend.beforeKey = [&](int n) { if (n == 0) fs::remove_all(prog.dir + "/gone"); };
  prog.Keys({kF4, kEsc, kDown, kEsc});
  int code = -1;
  EXPECT_TRUE(prog.RunToEnd({doc}, &code));
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(fs::exists(prog.dir + "/gone"));
}

TEST(ReliabilityWrite, ExportIntoReadOnlyDirectory) {
  if (RunningAsRoot()) GTEST_SKIP() << "root writes into a directory of mode 555";
  Program prog;
  fs::create_directories(prog.dir + "/ro");
  std::string doc = prog.Write("ro/page.htm", "<html><body>Some text</body></html>");
  fs::permissions(prog.dir + "/ro", fs::perms::owner_read | fs::perms::owner_exec);
  prog.Keys({kF4, kEsc, kEsc});
  EXPECT_TRUE(prog.RunToEnd({doc}));
  EXPECT_FALSE(fs::exists(prog.dir + "/ro/page.txt"));
}

TEST(ReliabilityWrite, ListingPageWhereTempCannotTakeIt) {
  const std::vector<std::pair<const char*, std::string>> temps = {
      {"a missing directory", "/missing/deeper"},
      {"a regular file", "/plain.htm"},
      {"/proc", ""},
  };
  for (const auto& [what, sub] : temps) {
    SCOPED_TRACE(what);
    Program prog;
    std::string doc = prog.Write("plain.htm", "<html><body>x</body></html>");
    std::string temp = sub.empty() ? "/proc" : prog.dir + sub;
    prog.backend.env["TEMP"] = prog.pc.DosFormOf(temp);
    prog.Keys({kF5, kDown, kEsc, kEsc, kEsc});
    int code = -1;
    EXPECT_TRUE(prog.RunToEnd({doc}, &code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(qvtest::ReadFile(doc), "<html><body>x</body></html>");
  }
}

TEST(ReliabilityWrite, LinkPlantedAtTheListingNameIsNotFollowed) {
  Program prog;
  std::string doc = prog.Write("plain.htm", "<html><body>x</body></html>");
  std::string target = prog.Write("victim.txt", "KEEP ME");
  fs::create_symlink(target, prog.dir + "/temp/qnl_tmp.htm");
  prog.Keys({kF5, kEsc, kEsc});
  EXPECT_TRUE(prog.RunToEnd({doc}));
  EXPECT_EQ(qvtest::ReadFile(target), "KEEP ME");
}

// The colour write-back: the editor is left with a changed table, so the
// table is written back at exit; where the copy cannot be made the old
// program file stays exactly as it was, and it is never half-written.
TEST(ReliabilityWrite, ColourWriteBackNeverLeavesAHalfProgram) {
  struct Case {
    const char* what;
    std::function<void(Program&)> plant;
  };
  const std::vector<Case> cases = {
      {"a directory at the copy's name",
       [](Program& p) { fs::create_directories(p.dir + "/prog/qnlcolor.tmp/sub"); }},
      {"a link at the copy's name",
       [](Program& p) {
         fs::create_symlink(p.Write("victim.bin", "KEEP ME"), p.dir + "/prog/qnlcolor.tmp");
       }},
      {"the program file removed while running",
       [](Program& p) {
         p.backend.beforeKey = [&p](int n) { if (n == 4) fs::remove(p.programPath); };
       }},
      {"the program directory removed while running",
       [](Program& p) {
         p.backend.beforeKey = [&p](int n) { if (n == 4) fs::remove_all(p.dir + "/prog"); };
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Program prog;
    std::string before = qvtest::ReadFile(prog.programPath);
    std::string doc = prog.Write("plain.htm", "<html><body>x</body></html>");
    c.plant(prog);
    // F2, the Mono preset (F2 inside the editor), Esc out of it, Esc.
    prog.Keys({kF2, kF2, kEsc, kEsc});
    int code = -1;
    EXPECT_TRUE(prog.RunToEnd({doc}, &code));
    EXPECT_EQ(code, 0);
    if (fs::exists(prog.programPath)) {
      std::string after = qvtest::ReadFile(prog.programPath);
      ASSERT_EQ(after.size(), before.size()) << "the program file changed its size";
      EXPECT_EQ(after.substr(0, qvtest::ProgramCodeBytes), before.substr(0, qvtest::ProgramCodeBytes));
    }
    if (fs::exists(prog.dir + "/victim.bin")) {
      EXPECT_EQ(qvtest::ReadFile(prog.dir + "/victim.bin"), "KEEP ME");
    }
  }
}

TEST(ReliabilityWrite, ColourWriteBackIntoReadOnlyDirectory) {
  if (RunningAsRoot()) GTEST_SKIP() << "root writes into a directory of mode 555";
  Program prog;
  std::string before = qvtest::ReadFile(prog.programPath);
  std::string doc = prog.Write("plain.htm", "<html><body>x</body></html>");
  fs::permissions(prog.dir + "/prog", fs::perms::owner_read | fs::perms::owner_exec);
  prog.Keys({kF2, kF2, kEsc, kEsc});
  EXPECT_TRUE(prog.RunToEnd({doc}));
  EXPECT_EQ(qvtest::ReadFile(prog.programPath), before);
}

}  // namespace
