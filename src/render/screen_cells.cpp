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

void PutBufferRow(Viewer& v, uint16_t row, const uint8_t* chars, const uint8_t* styles,
                  int count) {
  std::vector<uint8_t>& cells = v.screen.cells;
  const int64_t at = int64_t(row) * v.geometry.RowBytes;
  // Cells past the end of the buffer are dropped, as PutBufferCell drops them.
  const int64_t room = (int64_t(cells.size()) - at) / 2;
  const int n = int(std::clamp<int64_t>(room, 0, std::max(count, 0)));
  if (n == 0) return;
  uint8_t* out = cells.data() + at;
  const std::array<uint8_t, 256>& attr = v.colours.AttrMap;
  for (int k = 0; k < n; ++k) {
    out[2 * k] = chars[k];
    out[2 * k + 1] = attr[uint8_t(styles[k] ^ StyleXor)];
  }
}

void DropCell(Viewer&, uint16_t, uint16_t, uint8_t, uint8_t) {}
void DropRow(Viewer&, uint16_t, const uint8_t*, const uint8_t*, int) {}

void PutVideoCell(Viewer& v, uint16_t col, uint16_t row, uint8_t ch, uint8_t style) {
  const int64_t at = CellOffset(v, col, row);
  if (at < 0 || at + 1 > 0xFFFF) return;
  v.pc.PokeByte(v.geometry.VideoSeg, uint16_t(at), ch);
  v.pc.PokeByte(v.geometry.VideoSeg, uint16_t(at + 1), uint8_t(style ^ StyleXor));
}

}  // namespace qv
