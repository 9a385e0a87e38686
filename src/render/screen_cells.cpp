// The screen buffer and the cell writers.
#include "render/render.h"

#include <algorithm>

namespace qv {

void SizeScreenBuffer(Viewer& v) {
  // 4001 cells cover 50 rows of 80 columns; a taller or wider screen gets a
  // buffer that holds every one of its cells.
  const size_t width = size_t(std::max(ScreenWidth(v), 1));
  const size_t rows = std::max<size_t>(size_t(v.geometry.ViewRows) + 1,
                                       size_t(v.pc.ScreenRows()));
  const size_t cells = std::max<size_t>(4001, width * rows);
  v.screen.cells.assign(2 * cells, 0);
}

namespace {
// Byte offset of cell (col, row), col from 1; negative for column 0.
inline int64_t CellOffset(const Viewer& v, uint16_t col, uint16_t row) {
  return int64_t(row) * v.geometry.RowBytes + 2 * (int64_t(col) - 1);
}
}  // namespace

void PutBufferCell(Viewer& v, uint16_t col, uint16_t row, uint8_t ch, uint8_t style) {
  const int64_t at = CellOffset(v, col, row);
  std::vector<uint8_t>& cells = v.screen.cells;
  // A cell outside the buffer is dropped rather than written past its end.
  if (at < 0 || at + 1 >= int64_t(cells.size())) return;
  cells[size_t(at)] = ch;
  cells[size_t(at) + 1] = v.colours.AttrMap[uint8_t(style ^ StyleXor)];
}

void PutVideoCell(Viewer& v, uint16_t col, uint16_t row, uint8_t ch, uint8_t style) {
  const int64_t at = CellOffset(v, col, row);
  if (at < 0 || at + 1 > 0xFFFF) return;
  v.pc.PokeByte(v.geometry.VideoSeg, uint16_t(at), ch);
  v.pc.PokeByte(v.geometry.VideoSeg, uint16_t(at + 1), uint8_t(style ^ StyleXor));
}

}  // namespace qv
