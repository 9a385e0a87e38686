// The line editor: keys, the first-key state, the limits at 54, and the
// field drawn into the video memory the screen shows.
#include "nav/nav_fixture.h"

namespace {

using navtest::NavFixture;

// Key scripts: ordinary bytes, and "\x00" followed by a scan code for
// an extended key.
const std::string kHome("\0\x47", 2), kEnd("\0\x4F", 2), kRight("\0\x4D", 2),
    kLeft("\0\x4B", 2), kDel("\0\x53", 2), kF1("\0\x3B", 2);

std::string Times(const std::string& key, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += key;
  return s;
}

struct NavEditCase {
  const char* name;
  std::string text;
  std::string keys;
  std::string result;
  int cancelled;
};

TEST(NavLineEditor, KeyCases) {
  const std::string longText = std::string(100, 'L');
  const NavEditCase cases[] = {
      {"esc at once", "abc", "\x1b", "abc", 1},
      {"esc after edits", "abc", "xyz\x1b", "abc", 1},
      {"enter at once trims", "abc   ", "\r", "abc", 0},
      {"first character replaces", "abc", "x\r", "x", 0},
      {"right then type inserts", "abc", kRight + "x\r", "axbc", 0},
      {"ctrl-enter keeps the text", "abc", "\nx\r", "xabc", 0},
      {"extended key keeps the text", "abc", kF1 + "x\r", "xabc", 0},
      {"tab is a character", "abc", "\t\r", "\t", 0},
      {"backspace at 1 deletes the first", "abc", "\b\r", "bc", 0},
      {"backspace behind the cursor", "abc", kEnd + "\b\r", "ab", 0},
      {"left and home at 1 do nothing", "abc", kLeft + kHome + "\r", "abc", 0},
      {"del at the cursor", "abc", kRight + kDel + "\r", "ac", 0},
      {"typed after the end keeps the blanks", "ab", kEnd + kRight + kRight + "x\r", "ab  x", 0},
      {"end then type appends", "ab", kEnd + "c\r", "abc", 0},
      {"typing at 53 goes in", "", kRight + Times(kRight, 51) + "z\r", std::string(52, ' ') + "z", 0},
      {"right stops at 54", "", Times(kRight, 60) + "z\r", "", 0},
      {"typing stops at 54", "", Times("q", 60) + "\r", std::string(53, 'q'), 0},
      {"home back to 1", "abc", kEnd + kHome + "-\r", "-abc", 0},
      {"long text returned whole", longText, "\r", longText, 0},
      {"end beyond 54 only lets editing keys act", longText,
       kEnd + "q" + kRight + kLeft + "\b\r", std::string(99, 'L'), 0},
      {"inner blanks stay", "a  b", "\r", "a  b", 0},
  };
  for (const NavEditCase& c : cases) {
    NavFixture f;
    qv::Viewer& v = f.v;
    f.pc.SetCursorPosition(12, 1);
    f.Type(c.keys);
    std::string text = c.text;
    qv::EditLine(v, text);
    EXPECT_EQ(text, c.cancelled ? c.text : c.result) << c.name;
    EXPECT_EQ(v.editor.EditCancelled, c.cancelled) << c.name;
    EXPECT_TRUE(f.backend.keys.empty()) << c.name;
  }
}

TEST(NavLineEditor, FieldIsDrawnWhereTheScreenShowsIt) {
  for (bool mono : {false, true}) {
    NavFixture f(25, mono);
    qv::Viewer& v = f.v;
    v.editor.EditAttr = 0x1E;
    f.pc.SetCursorPosition(12, 1);
    f.Type(kRight + "\x1b");
    std::string text = std::string(90, 'w');
    qv::EditLine(v, text);
    qv::ScreenReader screen{f.pc};
    // Row 1 from column 12 (0-based) to the end holds the text's first 68.
    EXPECT_EQ(screen.Row(1).substr(12), std::string(68, 'w')) << mono;
    EXPECT_EQ(screen.Attr(12, 1), 0x1E) << mono;
    EXPECT_EQ(screen.Attr(79, 1), 0x1E) << mono;
    EXPECT_NE(screen.Attr(11, 1), 0x1E) << mono;
    // The cursor sat on position 2 of the field while the last key was read.
    EXPECT_EQ(f.pc.PeekByte(0x40, 0x50), 13) << mono;
    EXPECT_EQ(f.pc.PeekByte(0x40, 0x51), 1) << mono;
  }
}

TEST(NavLineEditor, FieldRunsToTheEndOfARowOfAnyWidth) {
  struct Case {
    int cols;
    int shown;  // field cells from column 13 (1-based) to the row's end
    int typed;  // the most characters typing puts in: the field's end or 53
  };
  for (Case c : {Case{40, 28, 27}, Case{64, 52, 51}, Case{120, 108, 53}, Case{240, 228, 53}}) {
    NavFixture f(25, false, c.cols);
    qv::Viewer& v = f.v;
    v.editor.EditAttr = 0x1E;
    f.pc.SetCursorPosition(12, 1);
    f.Type(Times("q", 300) + "\r");
    std::string text = std::string(300, 'w');
    qv::EditLine(v, text);
    EXPECT_EQ(text, std::string(size_t(c.typed), 'q')) << c.cols;
    qv::ScreenReader screen{f.pc};
    ASSERT_EQ(int(screen.Row(1).size()), c.cols);
    EXPECT_EQ(screen.Row(1).substr(12), std::string(size_t(c.typed), 'q') +
                                            std::string(size_t(c.shown - c.typed), ' '))
        << c.cols;
    EXPECT_EQ(screen.Attr(c.cols - 1, 1), 0x1E) << c.cols;
    // Nothing ran over into the next row.
    EXPECT_NE(screen.Attr(0, 2), 0x1E) << c.cols;
    // The cursor stayed inside the field.
    EXPECT_LT(f.pc.PeekByte(0x40, 0x50), c.cols) << c.cols;
  }
}

TEST(NavLineEditor, PutFieldFillsToColumn80AndTrimmedLength) {
  NavFixture f;
  qv::Viewer& v = f.v;
  v.editor.EditAttr = 0x0142;  // only the low byte is the attribute
  qv::PutField(v, 75, 3, "abcdefghij");
  qv::ScreenReader screen{f.pc};
  EXPECT_EQ(screen.Row(2).substr(74), "abcdef");
  EXPECT_EQ(screen.Attr(74, 2), 0x42);
  qv::PutField(v, 78, 4, "x");
  EXPECT_EQ(screen.Row(3).substr(77), "x  ");
  EXPECT_EQ(screen.Attr(79, 3), 0x42);
  std::string before = screen.Row(4);
  qv::PutField(v, 81, 5, "zzz");
  EXPECT_EQ(screen.Row(4), before);

  EXPECT_EQ(qv::TrimmedLength(""), 0);
  EXPECT_EQ(qv::TrimmedLength("    "), 0);
  EXPECT_EQ(qv::TrimmedLength(" a b  "), 4);
  EXPECT_EQ(qv::TrimmedLength("a\t"), 2);
}

}  // namespace
