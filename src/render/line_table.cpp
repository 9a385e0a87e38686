// The line table: one 6-byte entry per screen line in a DOS block.
#include "render/render.h"

namespace qv {

void AttachLineTable(Viewer& v) {
  const FarPtr b = v.lines.block;
  // A failed request leaves FFFF:0000, which must never be written through.
  const bool valid = !b.IsNull() && !(b.seg == 0xFFFF && b.off == 0);
  v.lines.entries = valid ? v.pc.At(b.seg, b.off) : nullptr;
}

void ClearLineEntry(Viewer& v, int n) {
  SetLineStart(v, n, NoLine);
  SetLineFlags(v, n, 0x40);
  SetLineStyle(v, n, 0x80);
}

void ResetLineTable(Viewer& v) {
  if (v.lines.entries == nullptr) return;
  for (int n = -1; n <= MaxLines; ++n) ClearLineEntry(v, n);
  SetLineStart(v, 0, v.settings.BeginPos);
}

int16_t LineHoldingPosition(Viewer& v, int32_t pos) {
  if (v.lines.entries == nullptr) return 0;
  // Starts grow down the table; a line that starts where the next one does
  // shows none of the bytes there, so the later one holds it.
  int16_t found = 0;
  for (int n = 1; n <= MaxLines && HasLine(v, n); ++n) {
    if (LineStart(v, n) > pos) break;
    found = int16_t(n);
  }
  return found;
}

}  // namespace qv
