// The extension file: lines, folding, limits, and where it is looked for.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "rig.h"
#include "render/render.h"
#include "settings/settings.h"

namespace {

namespace fs = std::filesystem;

// Feeds text to ParseExtensionText and compares the entries and ExtCount it leaves in an ExtTable,
// then lets ReadExtensionFile fill a Viewer's table from a real file beside the program. A row of
// this type holds one input line without its line end and the single entry expected from it.
// ExtCount is asserted before entries are compared, since an entry counts only below it.
struct SettingsExtCase {
  std::string line;
  std::string extension;
  std::string command;
};

TEST(SettingsExtensionText, ExampleLines) {
  // The name drops its blanks, is folded to upper case and stops at six characters, so TOOLONG
  // gives TOOLON. The command is what follows the first colon, kept as it stands with its leading
  // blank and letter case, and stops at 60: of the 70 c's in the last row 60 stay.
  const SettingsExtCase cases[] = {
      {"htm:C:\\TOOLS\\VIEW.EXE", "HTM", "C:\\TOOLS\\VIEW.EXE"},
      {"j p g:C:\\PIC\\SHOW.EXE /f", "JPG", "C:\\PIC\\SHOW.EXE /f"},
      {"Html5x:EDIT.COM", "HTML5X", "EDIT.COM"},
      {"TOOLONG:X.EXE", "TOOLON", "X.EXE"},
      {"gif: pv.exe", "GIF", " pv.exe"},
      {"\tpng:view", "PNG", "view"},                // a tab first is not a blank
      {"noColonHere", "NOCOLO", ""},                 // scanned to its end, no command
      {"mailto:a:b:c", "MAILTO", "a:b:c"},           // only the first colon splits
      {":cmd", "", "cmd"},
      {"x:" + std::string(70, 'c'), "X", std::string(60, 'c')},
  };
  for (const auto& c : cases) {
    qv::ExtTable t;
    qv::ParseExtensionText(t, c.line + "\r\n");
    ASSERT_EQ(t.ExtCount, 1) << c.line;
    EXPECT_EQ(t.entries[0].extension, c.extension) << c.line;
    EXPECT_EQ(t.entries[0].command, c.command) << c.line;
  }
  qv::ExtTable t;
  // A blank in the first column skips the whole line, whereas blanks further on in a name are
  // merely dropped.
  qv::ParseExtensionText(t, " a line beginning with a blank\r\n");
  EXPECT_EQ(t.ExtCount, 0);
}

TEST(SettingsExtensionText, FoldingGoesThroughUpperTable) {
  // 0A0h is a lower-case letter of code page 866; whatever UpperTable makes
  // of it is what the extension holds.
  qv::ExtTable t;
  // The hex escape ends at z, which is no hex digit, so the name is the two bytes A0h and z. A CR
  // alone is enough to end the line.
  qv::ParseExtensionText(t, std::string("\xA0z:c\r"));
  ASSERT_EQ(t.ExtCount, 1);
  const std::string folded{char(qv::UpperTable[0xA0]), char(qv::UpperTable['z'])};
  EXPECT_EQ(t.entries[0].extension, folded);
}

TEST(SettingsExtensionText, FiftyEntriesAtMostAndSkippedLinesDoNotCount) {
  std::string text;
  for (int i = 0; i < 60; i++) {
    text += "e" + std::to_string(i) + ":run" + std::to_string(i) + "\r\n";
    text += "\r\n";                    // empty
    text += " switched:off\r\n";       // blank-first
  }
  qv::ExtTable t;
  qv::ParseExtensionText(t, text);
  ASSERT_EQ(t.ExtCount, 50);
  for (int i = 0; i < 50; i++) {
    EXPECT_EQ(t.entries[size_t(i)].extension, "E" + std::to_string(i));
    EXPECT_EQ(t.entries[size_t(i)].command, "run" + std::to_string(i));
  }
}

TEST(SettingsExtensionText, DuplicatesStayInFileOrder) {
  qv::ExtTable t;
  // Both names fold to GIF; the second line neither replaces the first nor is refused.
  qv::ParseExtensionText(t, "gif:first\r\nGIF:second\r\n");
  ASSERT_EQ(t.ExtCount, 2);
  EXPECT_EQ(t.entries[0].extension, "GIF");
  EXPECT_EQ(t.entries[0].command, "first");
  EXPECT_EQ(t.entries[1].extension, "GIF");
  EXPECT_EQ(t.entries[1].command, "second");
}

TEST(SettingsExtensionText, LineEnds) {
  struct Case {
    std::string text;
    std::vector<std::pair<std::string, std::string>> entries;
  };
  // One LF straight after a CR belongs to that line end. Any other LF is an ordinary character:
  // inside a command it stays, while in a name it is dropped like a blank, which is why the fourth
  // row still yields B.
  const Case cases[] = {
      {"a:1", {{"A", "1"}}},                                   // no line end at all
      {"a:1\rb:2\r\nc:3", {{"A", "1"}, {"B", "2"}, {"C", "3"}}},  // CR alone, CR LF
      {"a:1\nb:2\r", {{"A", "1\nb:2"}}},                       // LF alone ends nothing
      {"a:1\r\n\nb:2\r", {{"A", "1"}, {"B", "2"}}},            // a stray LF opens the next line
      {"a:1\r\r\n\r\nb:2", {{"A", "1"}, {"B", "2"}}},
      {"a:1\r\n\x1A" "b:2\r\n", {{"A", "1"}}},                 // Ctrl-Z ends the file
      {"a:1\x1A", {{"A", "1"}}},
      {"\x1A" "a:1", {}},
      {"", {}},
      {"\r\n\r\n", {}},
  };
  for (const auto& c : cases) {
    qv::ExtTable t;
    qv::ParseExtensionText(t, c.text);
    ASSERT_EQ(size_t(t.ExtCount), c.entries.size()) << testing::PrintToString(c.text);
    for (size_t i = 0; i < c.entries.size(); i++) {
      EXPECT_EQ(t.entries[i].extension, c.entries[i].first) << testing::PrintToString(c.text);
      EXPECT_EQ(t.entries[i].command, c.entries[i].second) << testing::PrintToString(c.text);
    }
  }
}

TEST(SettingsExtensionText, LongLinesAreReadAsTheirFirst255) {
  // A colon past character 255 is cut off with the rest of the line.
  std::string longExt = std::string(300, 'q') + ":lost";
  // A 10000-character command keeps 60; the next line is read normally.
  std::string longCmd = "htm:" + std::string(10000, 'c');
  // The last line is too long and has no line end either, so the end of the text has to close it.
  std::string noEnd(10000, 'z');
  qv::ExtTable t;
  qv::ParseExtensionText(t, longExt + "\r\n" + longCmd + "\r\n" + "gif:pv\r\n" + noEnd);
  // The rest of an overlong line must be thrown away up to its line end. Read as a line of its
  // own, the 45 q's left over and their :lost would add a fifth entry.
  ASSERT_EQ(t.ExtCount, 4);
  EXPECT_EQ(t.entries[0].extension, "QQQQQQ");
  EXPECT_EQ(t.entries[0].command, "");
  EXPECT_EQ(t.entries[1].command, std::string(60, 'c'));
  EXPECT_EQ(t.entries[2].extension, "GIF");
  EXPECT_EQ(t.entries[2].command, "pv");
  EXPECT_EQ(t.entries[3].extension, "ZZZZZZ");
}

TEST(SettingsExtensionText, BinaryGarbageStaysInBounds) {
  // The fixed seed gives the same bytes in every run, so a failing round can be repeated.
  std::mt19937 gen(7);
  for (int round = 0; round < 20; round++) {
    std::string junk(20000, '\0');
    for (char& c : junk) c = char(gen() & 0xFF);
    qv::ExtTable t;
    qv::ParseExtensionText(t, junk);
    ASSERT_GE(t.ExtCount, 0);
    ASSERT_LE(t.ExtCount, 50);
    for (int i = 0; i < t.ExtCount; i++) {
      const auto& e = t.entries[size_t(i)];
      EXPECT_LE(e.extension.size(), 6u);
      EXPECT_LE(e.command.size(), 60u);
      // CR and Ctrl-Z end a line or the text and so can't be part of a command. LF isn't checked,
      // as a lone one may be.
      EXPECT_EQ(e.command.find('\r'), std::string::npos);
      EXPECT_EQ(e.command.find('\x1A'), std::string::npos);
    }
  }
}

TEST(SettingsExtensionText, ReparseReplacesTheOldTable) {
  qv::ExtTable t;
  qv::ParseExtensionText(t, "a:1\rb:2\r");
  qv::ParseExtensionText(t, "c:3\r");
  ASSERT_EQ(t.ExtCount, 1);
  EXPECT_EQ(t.entries[0].extension, "C");
  // Lowering ExtCount is not enough: the entry left over from the longer first text must be
  // emptied too.
  EXPECT_TRUE(t.entries[1].extension.empty());
}

TEST(SettingsExtensionFile, ReadFromTheProgramsDirectory) {
  qvtest::TempDir dir;
  const std::string sub = "long directory name";
  // A semicolon has no special meaning, so the first line becomes an entry named ;COMME with no
  // command. The jpg line starts with a blank and is skipped, which leaves two entries.
  dir.Write(sub + "/quenlow.ext", "; comment-free file\r\n jpg:off\r\ngif:pv !.!\r\n");
  const std::string program = dir.Write(sub + "/quenlow", "x");
  {
    qvtest::Rig rig(dir);
    rig.backend.programHostPath = program;
    qv::Viewer& v = rig.v;
    qv::ReadExtensionFile(v);
    ASSERT_EQ(v.ext.ExtCount, 2);
    EXPECT_EQ(v.ext.entries[0].extension, ";COMME");
    EXPECT_EQ(v.ext.entries[1].extension, "GIF");
    EXPECT_EQ(v.ext.entries[1].command, "pv !.!");
  }
  {
    // No file next to the program: an empty table, nothing reported.
    fs::remove(dir.Host(sub + "/quenlow.ext"));
    qvtest::Rig rig(dir);
    rig.backend.programHostPath = program;
    qv::Viewer& v = rig.v;
    // A stale count, so that the 0 below has to come from ReadExtensionFile itself.
    v.ext.ExtCount = 3;
    qv::ReadExtensionFile(v);
    EXPECT_EQ(v.ext.ExtCount, 0);
    EXPECT_TRUE(rig.backend.errorLog.empty());
  }
}

}  // namespace
