// Page drawing: the view is composed in ScreenBuffer and reaches video
// memory in one block copy, so the screen never shows a half-drawn page.
#include "render/render.h"

#include <algorithm>
#include <cstring>

#include "core/screen.h"

namespace qv {

// The bottom row: 80 cells of character and fixed attribute (key names
// yellow on black, labels black on grey, a black blank between groups),
// copied as they stand, never through AttrMap.
const std::array<uint8_t, 161> KeyBar{
    160,
    'F', 0x0E, '1', 0x0E, 'H', 0x70, 'e', 0x70, 'l', 0x70, 'p', 0x70, ' ', 0x00,  // F1 Help
    'F', 0x0E, '2', 0x0E, 'C', 0x70, 'o', 0x70, 'l', 0x70, 'o', 0x70, 'r', 0x70, 's', 0x70, ' ', 0x00,  // F2 Colors
    'F', 0x0E, '3', 0x0E, 'A', 0x70, 'd', 0x70, 'd', 0x70, 'r', 0x70, ' ', 0x00,  // F3 Addr
    'F', 0x0E, '4', 0x0E, 'H', 0x70, 'T', 0x70, 'M', 0x70, '>', 0x70, 'T', 0x70, 'X', 0x70, 'T', 0x70, ' ', 0x00,  // F4 HTM>TXT
    'F', 0x0E, '5', 0x0E, 'D', 0x70, 'i', 0x70, 'r', 0x70, ' ', 0x00,  // F5 Dir
    'F', 0x0E, '7', 0x0E, 'F', 0x70, 'i', 0x70, 'n', 0x70, 'd', 0x70, ' ', 0x00,  // F7 Find
    'F', 0x0E, '8', 0x0E, 'E', 0x70, 'n', 0x70, 'c', 0x70, 'o', 0x70, 'd', 0x70, 'n', 0x70, 'g', 0x70, ' ', 0x00,  // F8 Encodng
    'E', 0x0E, 'n', 0x0E, 't', 0x0E, 'e', 0x0E, 'r', 0x0E, 'G', 0x70, 'o', 0x70, 'T', 0x70, 'o', 0x70, ' ', 0x00,  // Enter GoTo
    'B', 0x0E, 's', 0x0E, 'B', 0x70, 'a', 0x70, 'c', 0x70, 'k', 0x70, ' ', 0x00,  // Bs Back
    'E', 0x0E, 'S', 0x0E, 'C', 0x0E, 'E', 0x70, 'x', 0x70, 'i', 0x70, 't', 0x70,  // ESC Exit
};

std::string PosIndicator(int32_t top, int32_t lineCount) {
  // Four places, as long as the count fits them; a longer count widens
  // both numbers alike, so the indicator keeps its width while scrolling.
  const size_t places = std::max<size_t>(4, std::to_string(lineCount).size());
  auto right = [places](int32_t n) {
    std::string s = std::to_string(n);
    if (s.size() < places) s.insert(0, places - s.size(), ' ');
    return s;
  };
  return "[" + right(top) + "/" + right(lineCount) + "]" + char(0xDB);
}

namespace {

// Lines outside the table's slots count as absent; in a window, so do the
// lines it does not hold, and its last slot is never laid out (that would
// slide the table).
bool DrawableLine(Viewer& v, int64_t line) {
  if (v.lines.entries == nullptr) return false;
  if (v.lines.Windowed) {
    const int64_t slot = line - v.lines.WindowBase;
    return slot >= 0 && slot < MaxLines - 1 && WindowHolds(v, line, line) &&
           (line == 0 || HasLine(v, int(slot)));
  }
  if (line < 0 || line > MaxLines) return false;
  return line == 0 || HasLine(v, int(line));
}

}  // namespace

void DrawPage(Viewer& v, int32_t top) {
  const int W = ScreenWidth(v);
  const ScreenGeometry& g = v.geometry;
  std::vector<uint8_t>& cells = v.screen.cells;
  const size_t pageBytes = size_t(g.ViewRows + 1) * g.RowBytes;
  if (cells.size() < pageBytes) cells.resize(pageBytes, 0);

  const uint8_t fill = v.colours.AttrMap[0x80 ^ StyleXor];
  const size_t fillCells = std::min(size_t(W) * (g.ViewRows + 1), cells.size() / 2);
  for (size_t c = 0; c < fillCells; ++c) {
    cells[2 * c] = 0x00;
    cells[2 * c + 1] = fill;
  }

  v.layout.PreMode = true;
  v.layout.CenterMode = false;
  v.layout.LinkCount = 0;

  // A window holds the page's lines and the entry after them (the layout
  // of the last one then writes nothing the pass did not).
  if (v.lines.Windowed && top <= v.lines.LineCount)
    BringIntoWindow(v, top, int64_t(top) + g.ViewRows - 1);
  for (int i = 0; i <= int(g.ViewRows) - 2; ++i) {
    const int64_t line = int64_t(top) + i;
    if (DrawableLine(v, line)) LayoutLine(v, int16_t(i), int16_t(SlotOfLine(v, line)));
  }

  // The title row holds W cells; a longer title (a long path in the "not
  // found" text) would otherwise run on into the status row.
  const std::string& title = v.doc.DocTitle;
  const size_t titleCells = std::min(title.size(), size_t(std::max(W, 0)));
  for (size_t j = 1; j <= titleCells; ++j)
    v.screen.CellWriter.cell(v, uint16_t(j), 0, uint8_t(title[j - 1]), 0x98);

  if (!v.screen.ScreenOutput) return;

  const size_t barAt = size_t(g.ViewRows) * g.RowBytes;
  const size_t rowRoom = std::min<size_t>(g.RowBytes, cells.size() - barAt);
  const size_t barBytes = std::min<size_t>(KeyBar[0], rowRoom);
  std::memcpy(cells.data() + barAt, KeyBar.data() + 1, barBytes);
  // A wider screen has the bar go on in the colour it ends in, so that no
  // text of the line beneath it shows through.
  for (size_t at = barBytes; at + 1 < rowRoom; at += 2) {
    cells[barAt + at] = ' ';
    cells[barAt + at + 1] = KeyBar[KeyBar[0]];
  }

  PlaceCursor(v, 0, uint8_t(v.pc.PeekByte(0x40, 0x84) + 1));

  // Columns 1 to 12, and two more for every place the count has beyond
  // four; the path follows and keeps its last column.
  const std::string pos = PosIndicator(top, v.lines.LineCount);
  const int wider = 2 * (std::max<int>(4, int(std::to_string(v.lines.LineCount).size())) - 4);
  for (size_t j = 1; j <= size_t(12 + wider) && j <= pos.size(); ++j)
    PutBufferCell(v, uint16_t(j), 1, uint8_t(pos[j - 1]), 0xF7);

  const std::string& path = v.doc.CurrentPath;
  const int shown = std::min<int>(W - 22 - wider, int(path.size()));
  for (int j = 0; j < shown; ++j)
    PutBufferCell(v, uint16_t(13 + wider + j), 1, uint8_t(path[size_t(j)]), 0xFF);

  // A Unicode encoding names itself at the end of the row, in the colour of
  // the position: the path stops ten columns before the end, so the two
  // never meet.
  if (const char* name = EncodingShortName(v.encoding.EncodingIndex)) {
    const int len = int(std::strlen(name));
    for (int j = 0; j < len; ++j)
      PutBufferCell(v, uint16_t(W - len + 1 + j), 1, uint8_t(name[j]), 0xF7);
  }

  // One block move to video memory at VideoSeg:0000 (which already lies
  // below the rows kept free at the top).
  const uint32_t linear = uint32_t(g.VideoSeg) << 4;
  const size_t room = Machine::kMemSize - std::min<uint32_t>(linear, Machine::kMemSize);
  std::memcpy(v.pc.Linear(linear), cells.data(), std::min(pageBytes, room));
}

}  // namespace qv
