// Whole runs of the program: opening, Esc, the shutdown and its failures.
#include <gtest/gtest.h>

#include "render/render.h"
#include "rig.h"

namespace {


TEST(ShellRun, EscClearsTheViewAndGivesTheTerminalBack) {
  qvtest::Rig f(qvtest::WholeProgram);
  std::string doc = f.Write("page.htm", "<HTML><TITLE>T</TITLE><BODY>Hello</BODY></HTML>");
  f.backend.Press(27);
  EXPECT_EQ(f.Run({doc}), 0);
  EXPECT_TRUE(f.v.doc.CurrentPath.empty());
  for (int row = 0; row < 25; ++row)
    for (int col = 0; col < 80; ++col) {
      ASSERT_EQ(f.Char(col, row), 0) << col << "," << row;
      ASSERT_EQ(f.Attr(col, row), 0x07) << col << "," << row;
    }
  EXPECT_FALSE(f.backend.takenOver);
  EXPECT_EQ(f.pc.CursorShape(), 0x0F10);
  EXPECT_TRUE(f.pc.BlinkEnabled());
  EXPECT_EQ(f.pc.PeekByte(0x40, 0x50), 0);  // cursor home
  EXPECT_EQ(f.pc.PeekByte(0x40, 0x51), 0);
}

TEST(ShellRun, RestrictedModeKeepsTheLastPage) {
  for (int rows : {25, 14, 50}) {
    qvtest::Rig f({.rows = rows, .program = true});
    std::string doc = f.Write("page.txt", "Hello there\n");
    f.backend.Press(27);
    EXPECT_EQ(f.Run({"-R", doc}), 0);
    EXPECT_EQ(qvtest::Trim(f.Row(2)), "Hello there");
    // The cursor on the line below the kept page, where the shell's prompt
    // is to follow it.
    EXPECT_EQ(f.pc.PeekByte(0x40, 0x50), 0);
    EXPECT_EQ(f.pc.PeekByte(0x40, 0x51), rows);
  }
}

TEST(ShellRun, SkippedRowsAreNeverTouched) {
  qvtest::Rig f(qvtest::WholeProgram);
  std::string doc = f.Write("page.txt", "Hello\n");
  // What the console showed before: the banner sits in rows 0 to 2.
  f.backend.Press(27);
  EXPECT_EQ(f.Run({"-S2", doc}), 0);
  EXPECT_EQ(f.Row(0).substr(0, 20), std::string("Quenlow Viewer v0.46"));
}

TEST(ShellRun, StartDirectoryRestoredAndDocumentDirectoryEntered) {
  qvtest::Rig f(qvtest::WholeProgram);
  std::string doc = f.Write("one/two/page.txt", "deep\n");
  std::string start = f.pc.CurrentDirectory();
  f.backend.Press(27);
  EXPECT_EQ(f.Run({"one/two/page.txt"}), 0);
  EXPECT_EQ(f.v.doc.StartDir, start);
  EXPECT_EQ(f.pc.CurrentDirectory(), start);
  EXPECT_EQ(f.v.doc.CurrentPath, "");
  (void)doc;
}

TEST(ShellRun, OpensTheFullPathOfARelativeArgument) {
  qvtest::Rig f(qvtest::WholeProgram);
  f.Write("one/two/page.txt", "deep\n");
  f.backend.Press(27);
  // Look at the status row before the shutdown clears it: -R keeps it.
  EXPECT_EQ(f.Run({"-R", "one/two/page.txt"}), 0);
  std::string status = f.Row(1);
  EXPECT_NE(status.find("\\ONE\\TWO\\PAGE.TXT"), std::string::npos) << status;
  EXPECT_EQ(qvtest::Trim(f.Row(2)), "deep");
}

TEST(ShellRun, NoLineTableMemoryEndsWithAMessage) {
  qvtest::Rig f(qvtest::WholeProgram);
  std::string doc = f.Write("page.txt", "x\n");
  f.pc.SetArenaBytes(4 * 16384 + 1000);  // the cache fits, the line table not
  EXPECT_NE(f.Run({doc}), 0);
  EXPECT_NE(f.backend.errorLog.find("memory"), std::string::npos);
  EXPECT_FALSE(f.backend.takenOver);
}

TEST(ShellRun, MissingDocumentShowsItsTitleAndKeysStillWork) {
  qvtest::Rig f(qvtest::WholeProgram);
  f.backend.PressExtended(81);  // PgDn
  f.backend.PressExtended(79);  // End
  f.backend.Press(27);
  EXPECT_EQ(f.Run({"-R", "nothere.htm"}), 0);
  std::string title = f.Row(0);
  EXPECT_NE(title.find(" File \""), std::string::npos) << title;
  EXPECT_NE(title.find("NOTHERE.HTM\" not found. Press Bs to return."), std::string::npos) << title;
}

TEST(ShellRun, ScriptRunningOutIsLoud) {
  qvtest::Rig f(qvtest::WholeProgram);
  std::string doc = f.Write("page.txt", "x\n");
  EXPECT_THROW(f.Run({doc}), qv::KeyboardGone);
  EXPECT_FALSE(f.backend.takenOver);  // given back on the way out
}

}  // namespace
