// The one-line editor: edits a text in place on the screen, straight in
// video memory, and tells its caller whether Enter or Esc ended the edit.
#include <algorithm>

#include "nav/nav.h"
#include "core/screen.h"

namespace qv {

namespace {

constexpr int FieldLimit = 54;  // the cursor and typing stop here
const std::string FieldBlanks(78, ' ');

// Pascal's Delete of one character at a 1-based index.
void DeleteAt(std::string& text, int index) {
  if (index >= 1 && size_t(index) <= text.size()) text.erase(size_t(index) - 1, 1);
}

// Pascal's Insert at a 1-based index, cut at the string limit.
void InsertAt(std::string& text, int index, char ch) {
  size_t at = index < 1 ? 0 : std::min(size_t(index) - 1, text.size());
  text.insert(at, 1, ch);
  CutString(text);
}

}  // namespace

int TrimmedLength(const std::string& text) {
  size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  return int(n);
}

void PutField(Viewer& v, int column, int row, const std::string& text) {
  // The field goes into the video memory that the screen shows: in mode 7
  // that is B000h, not B800h. It runs to the end of the row, whatever the
  // screen's width.
  const uint16_t seg = v.pc.VideoSegment();
  const uint8_t attr = uint8_t(v.editor.EditAttr & 0xFF);
  const int width = ScreenWidth(v);
  for (int x = column; x <= width; ++x) {
    size_t i = size_t(x - column);
    uint8_t ch = i < text.size() ? uint8_t(text[i]) : uint8_t(' ');
    uint16_t off = uint16_t(((row - 1) * width + (x - 1)) * 2);
    v.pc.PokeByte(seg, off, ch);
    v.pc.PokeByte(seg, uint16_t(off + 1), attr);
  }
}

void EditLine(Viewer& v, std::string& text) {
  Machine& pc = v.pc;
  const int originCol = pc.PeekByte(0x40, 0x50) + 1;
  const int originRow = pc.PeekByte(0x40, 0x51) + 1;
  std::string work = text;
  CutString(work);
  // On a narrow screen the field ends before position 54: the cursor and
  // typing stop at its last cell.
  const int limit = std::max(1, std::min(FieldLimit, ScreenWidth(v) - originCol + 1));
  uint8_t cursor = 1;
  bool firstKey = true;
  for (;;) {
    // Blanks behind the text let the cursor move past its end.
    work += FieldBlanks;
    CutString(work);
    if (cursor == 0) cursor = 1;
    PutField(v, originCol, originRow, FieldBlanks);
    PutField(v, originCol, originRow, work);
    PlaceCursor(v, uint8_t(originCol + cursor - 2), uint8_t(originRow - 1));
    uint8_t key = ReadRawKey(v);
    if (key == 13) {
      v.editor.EditCancelled = 0;
      break;
    }
    if (key == 27) {
      v.editor.EditCancelled = 1;
      return;
    }
    if (key == 8) {
      if (cursor > 0) {
        --cursor;
        DeleteAt(work, cursor == 0 ? 1 : cursor);
      }
    } else if (key == 10) {
      // Ctrl-Enter does nothing here.
    } else if (key == 0) {
      switch (ReadRawKey(v)) {
        case 0x47: cursor = 0; break;  // Home
        case 0x4F: cursor = uint8_t(TrimmedLength(work) + 1); break;  // End
        case 0x4D: if (cursor < limit) ++cursor; break;  // Right
        case 0x4B: if (cursor > 0) --cursor; break;  // Left
        case 0x53: DeleteAt(work, cursor); break;  // Del
        default: break;
      }
    } else {
      // The offered text acts as a selected default: a character typed
      // first replaces it.
      if (firstKey) work = FieldBlanks;
      if (cursor < limit) {
        InsertAt(work, cursor, char(key));
        ++cursor;
      }
    }
    firstKey = false;
  }
  work.resize(size_t(TrimmedLength(work)));
  text = work;
}

}  // namespace qv
