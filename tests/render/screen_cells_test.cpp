// The screen buffer and the cell writers.
#include "render/page_drawing_support.h"

namespace {

// Checks the size of the screen buffer and where the two cell writers put a character and its
// attribute byte. Columns count from 1 and rows from 0, so a cell starts at row * 160 + 2 *
// (column - 1); the buffer writer looks its attribute up in AttrMap, the video writer does not.
TEST(RenderScreenCells, BufferHoldsAtLeast4001CellsAndEveryScreenCell) {
  {
    RenderRig rig(25);
    EXPECT_EQ(rig.v.screen.cells.size(), 8002u);
  }
  {
    RenderRig rig(50);
    // 50 rows need only 8000 bytes, so the minimum of 4001 cells still decides.
    EXPECT_EQ(rig.v.screen.cells.size(), 8002u);
  }
  {
    RenderRig rig(60);
    EXPECT_EQ(rig.v.screen.cells.size(), 2u * 80 * 60);
  }
}

struct ScreenCellsStyle {
  uint8_t style;
  uint8_t index;
};

TEST(RenderScreenCells, StyleShowsAsAttrMapOfStyleXor87) {
  const ScreenCellsStyle table[] = {
      {0x80, 0x07}, {0x88, 0x0F}, {0x82, 0x05}, {0x8A, 0x0D}, {0x90, 0x17}, {0xB0, 0x37},
      {0x89, 0x0E}, {0x8B, 0x0C}, {0x8C, 0x0B}, {0x8D, 0x0A}, {0x8E, 0x09}, {0x8F, 0x08},
      {0x91, 0x16}, {0xE7, 0x60}, {0xB8, 0x3F}, {0x0E, 0x89}, {0x98, 0x1F}, {0xF7, 0x70},
      {0xFF, 0x78},
  };
  RenderRig rig;
  // A falling map gives each index its own value: style 80h selects index 07h and must store F8h.
  for (int i = 0; i < 256; ++i) rig.v.colours.AttrMap[size_t(i)] = uint8_t(255 - i);
  for (const ScreenCellsStyle& c : table) {
    qv::PutBufferCell(rig.v, 3, 2, 'x', c.style);
    EXPECT_EQ(rig.v.screen.cells[2 * 160 + 4], 'x');
    EXPECT_EQ(rig.v.screen.cells[2 * 160 + 5], 255 - c.index) << int(c.style);
  }
}

TEST(RenderScreenCells, CellPlaces) {
  RenderRig rig;
  qv::PutBufferCell(rig.v, 1, 0, 'A', 0x80);
  qv::PutBufferCell(rig.v, 80, 1, 'B', 0x80);
  EXPECT_EQ(rig.v.screen.cells[0], 'A');
  EXPECT_EQ(rig.v.screen.cells[318], 'B');
  EXPECT_EQ(rig.v.screen.cells[319], 0x07);
  // Cells outside the buffer are dropped, never written past it.
  const std::vector<uint8_t> before = rig.v.screen.cells;
  qv::PutBufferCell(rig.v, 0, 0, 'C', 0x80);
  qv::PutBufferCell(rig.v, 1, 60000, 'C', 0x80);
  // Column 65535 of row 49 would land at byte 138908.
  qv::PutBufferCell(rig.v, 65535, 49, 'C', 0x80);
  EXPECT_EQ(rig.v.screen.cells, before);
}

TEST(RenderScreenCells, VideoCellTakesTheRawAttribute) {
  RenderRig rig;
  // A constant map would show as 11h if the writer used it; F7h xor 87h is 70h.
  rig.v.colours.AttrMap.fill(0x11);
  qv::PutVideoCell(rig.v, 80, 1, 'Z', 0xF7);
  EXPECT_EQ(rig.pc.PeekByte(0xB800, 318), 'Z');
  EXPECT_EQ(rig.pc.PeekByte(0xB800, 319), 0x70);
  // Through VideoSeg, so rows kept free at the top stay free.
  rig.v.geometry.VideoSeg = 0xB800 + (2 * 160 >> 4);
  qv::PutVideoCell(rig.v, 1, 0, 'Q', 0x87);
  EXPECT_EQ(rig.pc.PeekByte(0xB800, 320), 'Q');
  EXPECT_EQ(rig.pc.PeekByte(0xB800, 321), 0x00);
}

}  // namespace
