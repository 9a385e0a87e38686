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
  LineTable& t = v.lines;
  t.Windowed = false;
  t.WindowBase = 0;
  t.WindowEnd = -1;
  t.checkpoints.clear();
  if (t.entries == nullptr) return;
  for (int n = -1; n <= MaxLines; ++n) ClearLineEntry(v, n);
  SetLineStart(v, 0, v.settings.BeginPos);
}

}  // namespace qv
