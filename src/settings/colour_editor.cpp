// The colour editor: the whole AttrMap as a grid of coloured cells, edited
// entry by entry or replaced by a preset.
#include "render/render.h"
#include "settings/settings.h"
#include "core/screen.h"

namespace qv {

namespace {

// The editor's key bar: its length, then 72 character/attribute cells and
// one more character byte (a NUL), copied into video memory as they stand.
constexpr std::array<uint8_t, 146> BuildEditorKeyBar() {
  struct Piece {
    const char* text;
    uint8_t attr;
  };
  constexpr Piece pieces[] = {
      {"1/2", 0x0E}, {" Fore", 0x70}, {" ", 0x00},     {"3/4", 0x0E}, {" Back", 0x70},
      {" ", 0x00},   {"F1", 0x0E},    {" Color", 0x70}, {" ", 0x00},   {"F2", 0x0E},
      {" Mono", 0x70}, {" ", 0x00},   {"F3", 0x0E},    {" Hercules", 0x70}, {" ", 0x00},
  };
  std::array<uint8_t, 146> bar{};
  bar[0] = 145;
  size_t at = 1;
  for (const Piece& p : pieces) {
    for (const char* c = p.text; *c; ++c) {
      bar[at++] = uint8_t(*c);
      bar[at++] = p.attr;
    }
  }
  // cells 48 to 72 and the lone character byte stay NUL with attribute 00h
  return bar;
}

constexpr uint8_t KeyEsc = 0x1B;
constexpr uint8_t KeyEnter = 0x0D;

// Writes a cell with a raw attribute: PutVideoCell takes a style, which it
// turns into an attribute by XOR 87h.
void PutRawCell(Viewer& v, int col, int row, uint8_t ch, uint8_t attr) {
  if (col < 0) return;
  PutVideoCell(v, uint16_t(col + 1), uint16_t(row), ch, uint8_t(attr ^ StyleXor));
}

void CopyEditorKeyBar(Viewer& v) {
  uint32_t at = uint32_t(v.geometry.ViewRows) * v.geometry.RowBytes;
  for (size_t i = 1; i < EditorKeyBar.size(); i++)
    v.pc.PokeByte(v.geometry.VideoSeg, uint16_t(at + i - 1), EditorKeyBar[i]);
}

void DrawColourGrid(Viewer& v) {
  const int w = ScreenWidth(v);
  const auto& map = v.colours.AttrMap;
  const uint8_t cursor = v.colours.ColourCursor;
  for (int row = 0; row <= 17; row++) {
    for (int col = w - 23; col <= w - 4; col++) {
      bool inGrid = row >= 1 && row <= 16 && col >= w - 21 && col <= w - 6;
      if (!inGrid) PutRawCell(v, col, row, ' ', 0x07);
    }
  }
  for (int i = 0; i < 256; i++) PutRawCell(v, w - 21 + i % 16, 1 + i / 16, '#', map[size_t(i)]);
  PutRawCell(v, w - 22, 2, '#', cursor);
  int col = w - 21 + cursor % 16;
  int row = 1 + cursor / 16;
  PutRawCell(v, col, row, '$', map[cursor]);
  PlaceCursor(v, uint8_t(col), uint8_t(row + v.settings.ScreenSkip));
}

// Steps one half of an attribute byte by +1 or -1, modulo 16.
uint8_t StepHalf(uint8_t attr, int shift, int delta) {
  uint8_t half = uint8_t(((attr >> shift) + delta) & 0x0F);
  return uint8_t((attr & ~(0x0F << shift)) | (half << shift));
}

}  // namespace

const std::array<uint8_t, 146> EditorKeyBar = BuildEditorKeyBar();

void ColorPreset(std::array<uint8_t, 256>& map) {
  for (int j = 0; j < 256; j++) {
    // An entry whose halves are equal would be invisible: one below it.
    map[size_t(j)] = (j >> 4) == (j & 0x0F) ? uint8_t(j - 1) : uint8_t(j);
  }
}

void MonoPreset(std::array<uint8_t, 256>& map) {
  for (int j = 0; j < 256; j++) map[size_t(j)] = uint8_t((j & 0x10) * 7 | (j & 0x0F));
  map[0x17] = 0x70;
  map[0x50] = 0x11;
  map[0x37] = 0x7F;
}

void HerculesPreset(std::array<uint8_t, 256>& map) {
  for (int j = 0; j < 256; j++) map[size_t(j)] = uint8_t((j & 0x08) | 0x07);
  map[0x17] = 0x07;
  map[0x50] = 0x0F;
  map[0x37] = 0x0F;
}

void ColourEditor(Viewer& v) {
  SetCursorShape(v, 0x0010);
  CopyEditorKeyBar(v);
  ColourTable& t = v.colours;
  for (;;) {
    DrawColourGrid(v);
    uint8_t key = ReadRawKey(v);
    if (key == KeyEsc || key == KeyEnter) break;
    uint8_t& entry = t.AttrMap[t.ColourCursor];
    switch (key) {
      case '1': entry = StepHalf(entry, 0, +1); break;
      case '2': entry = StepHalf(entry, 0, -1); break;
      case '3': entry = StepHalf(entry, 4, +1); break;
      case '4': entry = StepHalf(entry, 4, -1); break;
      case 0:
        switch (ReadRawKey(v)) {
          case 0x3B: ColorPreset(t.AttrMap); break;
          case 0x3C: MonoPreset(t.AttrMap); break;
          case 0x3D: HerculesPreset(t.AttrMap); break;
          case 0x4B: t.ColourCursor = uint8_t(t.ColourCursor - 1); break;
          case 0x4D: t.ColourCursor = uint8_t(t.ColourCursor + 1); break;
          case 0x48: t.ColourCursor = uint8_t(t.ColourCursor - 16); break;
          case 0x50: t.ColourCursor = uint8_t(t.ColourCursor + 16); break;
          default: break;
        }
        break;
      default: break;
    }
  }
  // Leaving counts as a change, so the table is written back at exit.
  t.ColoursChanged = true;
}

}  // namespace qv
