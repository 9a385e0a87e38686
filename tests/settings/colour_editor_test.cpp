// The colour editor: keys, presets, the grid on the screen, and leaving.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "rig.h"

namespace {

class SettingsColourEditorTest : public ::testing::Test {
 protected:
  void SetUp() override { qv::ColorPreset(v.colours.AttrMap); }
  // Runs the editor on the keys given (Esc is added at the end).
  void Edit(const std::vector<uint8_t>& keys) {
    for (uint8_t k : keys) b.keys.push_back(k);
    b.keys.push_back(27);
    qv::ColourEditor(v);
    EXPECT_TRUE(b.keys.empty());
  }
  qvtest::Rig rig;
  qvtest::RigBackend& b = rig.backend;
  qv::Machine& pc = rig.pc;
  qv::Viewer& v = rig.v;
};

TEST_F(SettingsColourEditorTest, DigitKeysStepTheHalvesModulo16) {
  struct Case {
    uint8_t before, key, after;
  };
  const Case cases[] = {
      {0x1F, '1', 0x10}, {0x10, '2', 0x1F}, {0xF0, '3', 0x00}, {0x05, '4', 0xF5},
      {0x37, '1', 0x38}, {0x37, '3', 0x47}, {0x37, 'x', 0x37}, {0x37, 0x7F, 0x37},
  };
  for (const auto& c : cases) {
    v.colours.ColourCursor = 0x42;
    v.colours.AttrMap[0x42] = c.before;
    Edit({c.key});
    EXPECT_EQ(v.colours.AttrMap[0x42], c.after) << "key " << int(c.key) << " on " << int(c.before);
    EXPECT_EQ(v.colours.ColourCursor, 0x42);
  }
}

TEST_F(SettingsColourEditorTest, CursorMovesModulo256) {
  struct Case {
    uint8_t from, scan, to;
  };
  const Case cases[] = {
      {0x00, 0x4B, 0xFF}, {0x05, 0x48, 0xF5}, {0x0F, 0x4D, 0x10},
      {0xFF, 0x4D, 0x00}, {0xF5, 0x50, 0x05}, {0x21, 0x47, 0x21},  // Home: nothing
  };
  for (const auto& c : cases) {
    v.colours.ColourCursor = c.from;
    auto before = v.colours.AttrMap;
    Edit({0, c.scan});
    EXPECT_EQ(v.colours.ColourCursor, c.to) << "scan " << int(c.scan) << " from " << int(c.from);
    EXPECT_EQ(v.colours.AttrMap, before);
  }
}

TEST_F(SettingsColourEditorTest, PresetsAndTheirFixedEntries) {
  struct Entry {
    uint8_t index, value;
  };
  struct Case {
    uint8_t scan;
    std::vector<Entry> entries;
  };
  const Case cases[] = {
      {0x3B, {{0x00, 0xFF}, {0x12, 0x12}, {0x33, 0x32}, {0xFF, 0xFE}, {0x11, 0x10}, {0x17, 0x17}, {0x37, 0x37}}},
      {0x3C, {{0x1A, 0x7A}, {0x2A, 0x0A}, {0x17, 0x70}, {0x37, 0x7F}, {0x50, 0x11}, {0xFF, 0x7F}}},
      {0x3D, {{0x08, 0x0F}, {0xF7, 0x07}, {0x37, 0x0F}, {0x17, 0x07}, {0x50, 0x0F}, {0x00, 0x07}}},
  };
  for (const auto& c : cases) {
    v.colours.AttrMap.fill(0xAA);
    Edit({0, c.scan});
    for (const Entry& e : c.entries)
      EXPECT_EQ(v.colours.AttrMap[e.index], e.value) << "F" << int(c.scan - 0x3A) << " entry " << int(e.index);
  }
}

TEST_F(SettingsColourEditorTest, LeavingAtOnceStillMarksTheTableChanged) {
  for (uint8_t leave : {uint8_t(27), uint8_t(13)}) {
    v.colours.ColoursChanged = false;
    auto before = v.colours.AttrMap;
    b.keys.push_back(leave);
    qv::ColourEditor(v);
    EXPECT_TRUE(v.colours.ColoursChanged);
    EXPECT_EQ(v.colours.AttrMap, before);
    EXPECT_EQ(pc.CursorShape(), 0x0010);
  }
}

TEST_F(SettingsColourEditorTest, KeyBarDataMatchesItsLayout) {
  const auto& bar = qv::EditorKeyBar;
  ASSERT_EQ(bar[0], 145);
  std::string text;
  for (int cell = 0; cell < 47; cell++) text += char(bar[size_t(1 + 2 * cell)]);
  EXPECT_EQ(text, "1/2 Fore 3/4 Back F1 Color F2 Mono F3 Hercules ");
  const std::pair<int, uint8_t> attrs[] = {{1, 0x0E}, {4, 0x70}, {9, 0x00}, {19, 0x0E}, {21, 0x70},
                                           {36, 0x0E}, {46, 0x70}, {47, 0x00}};
  for (auto [cell, attr] : attrs) EXPECT_EQ(bar[size_t(2 * cell)], attr) << "cell " << cell;
  for (size_t i = 1 + 2 * 47; i < bar.size(); i++) EXPECT_EQ(bar[i], 0) << i;
}

TEST_F(SettingsColourEditorTest, GridSampleCursorAndKeyBarOnTheScreen) {
  // A view that starts two rows down (-S2): rows count from the view's top.
  v.settings.ScreenSkip = 2;
  v.geometry.VideoSeg = 0xB814;
  v.geometry.ViewRows = 22;
  qv::ScreenReader scr{pc};
  const int w = qv::ScreenWidth(v);
  ASSERT_EQ(w, 80);
  // the viewer's own key bar at the bottom row, as the editor finds it
  for (int col = 0; col < 80; col++) {
    pc.PokeByte(0xB800, uint16_t((24 * 80 + col) * 2), 'K');
    pc.PokeByte(0xB800, uint16_t((24 * 80 + col) * 2 + 1), 0x4E);
  }
  for (int i = 0; i < 256; i++) v.colours.AttrMap[size_t(i)] = uint8_t(i * 3 + 1);
  v.colours.ColourCursor = 0x35;
  b.keys.push_back(27);
  qv::ColourEditor(v);

  for (int i = 0; i < 256; i++) {
    int col = w - 21 + i % 16, row = 2 + 1 + i / 16;
    EXPECT_EQ(scr.Char(col, row), i == 0x35 ? '$' : '#') << i;
    EXPECT_EQ(scr.Attr(col, row), uint8_t(i * 3 + 1)) << i;
  }
  EXPECT_EQ(scr.Char(w - 22, 2 + 2), '#');
  EXPECT_EQ(scr.Attr(w - 22, 2 + 2), 0x35);
  // the frame around the grid: blanks in 07h, rows 0..17 and columns W-23..W-4
  for (auto [col, row] : {std::pair{w - 23, 0}, {w - 4, 17}, {w - 22, 3}, {w - 5, 10}, {w - 12, 17}}) {
    EXPECT_EQ(scr.Char(col, 2 + row), ' ') << col << "," << row;
    EXPECT_EQ(scr.Attr(col, 2 + row), 0x07) << col << "," << row;
  }
  EXPECT_EQ(scr.Char(w - 24, 2), 0);  // outside the frame: untouched
  EXPECT_EQ(scr.Char(w - 3, 2), 0);
  // hardware cursor on the cursor cell, counted from the top of the screen
  EXPECT_EQ(pc.CursorColumn(), w - 21 + 5);
  EXPECT_EQ(pc.CursorRow(), 2 + 1 + 3);
  // key bar: 72 cells, a NUL into cell 73 with its attribute kept, the rest kept
  EXPECT_EQ(scr.Row(24).substr(0, 47), "1/2 Fore 3/4 Back F1 Color F2 Mono F3 Hercules ");
  EXPECT_EQ(scr.Attr(0, 24), 0x0E);
  EXPECT_EQ(scr.Attr(3, 24), 0x70);
  EXPECT_EQ(scr.Char(71, 24), 0);
  EXPECT_EQ(scr.Attr(71, 24), 0x00);
  EXPECT_EQ(scr.Char(72, 24), 0);
  EXPECT_EQ(scr.Attr(72, 24), 0x4E);
  EXPECT_EQ(scr.Char(73, 24), 'K');
  EXPECT_EQ(scr.Attr(79, 24), 0x4E);
}

TEST(SettingsColourEditorWidth, TheGridStandsAtTheRightOfAnyWidth) {
  for (int cols : {40, 64, 120, 240}) {
    qvtest::Rig rig({.rows = 40, .cols = cols});
    qvtest::RigBackend& b = rig.backend;
    qv::Machine& pc = rig.pc;
    qv::Viewer& v = rig.v;
    qv::ColorPreset(v.colours.AttrMap);
    v.geometry.RowBytes = uint16_t(2 * cols);
    v.geometry.ViewRows = 39;
    v.colours.ColourCursor = 0x12;
    b.keys.push_back(27);
    qv::ColourEditor(v);
    qv::ScreenReader scr{pc};
    const int w = qv::ScreenWidth(v);
    ASSERT_EQ(w, cols);
    // The frame's corners, the grid's first and last cells, the sample.
    EXPECT_EQ(scr.Attr(w - 23, 0), 0x07) << cols;
    EXPECT_EQ(scr.Attr(w - 4, 17), 0x07) << cols;
    EXPECT_EQ(scr.Char(w - 21, 1), '#') << cols;
    EXPECT_EQ(scr.Attr(w - 21, 1), v.colours.AttrMap[0]) << cols;
    EXPECT_EQ(scr.Char(w - 6, 16), '#') << cols;
    EXPECT_EQ(scr.Char(w - 22, 2), '#') << cols;
    EXPECT_EQ(scr.Char(w - 21 + 2, 2), '$') << cols;
    EXPECT_EQ(scr.Char(w - 3, 5), 0) << cols;  // right of the frame: untouched
    EXPECT_EQ(pc.CursorColumn(), w - 21 + 2) << cols;
    // Its key bar on the bottom row, from the left.
    EXPECT_EQ(scr.Row(39).substr(0, 17), "1/2 Fore 3/4 Back") << cols;
  }
}

TEST_F(SettingsColourEditorTest, GridShowsEachChangeBeforeTheNextKey) {
  v.colours.ColourCursor = 0x00;
  v.colours.AttrMap[0x01] = 0x20;
  // Right, then 1: the redraw after Right puts the cursor cell on entry 01h.
  Edit({0, 0x4D, '1'});
  qv::ScreenReader scr{pc};
  const int w = qv::ScreenWidth(v);
  EXPECT_EQ(v.colours.AttrMap[0x01], 0x21);
  EXPECT_EQ(scr.Char(w - 20, 1), '$');
  EXPECT_EQ(scr.Attr(w - 20, 1), 0x21);
  EXPECT_EQ(scr.Char(w - 21, 1), '#');
  EXPECT_EQ(scr.Attr(w - 22, 2), 0x01);  // the sample shows the index itself
}

}  // namespace
