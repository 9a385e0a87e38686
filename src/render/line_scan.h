// The scan of one line: runs (run_scan.h) where the bytes lie in the
// current cache block and characters are shown, one byte at a time
// elsewhere; special bytes go to their takers (line_scan.cpp).
#pragma once

#include "render/run_scan.h"

namespace qv {

// From s.p on, until the line is full, a byte ends it, or the piece ends,
// with the tables in force (Wide: tables.wide, a Unicode encoding's).
// Leaves s.p one past the last byte looked at, s.Col, and the line in
// LayoutState. Inlined into LayoutLine: a call per line costs as much as
// a run of many characters.
template <bool Wide>
[[gnu::always_inline]] inline void ScanLine(Viewer& v, LineScan& s, int W,
                                            const ScanTables& tables) {
  const int64_t docEnd = v.doc.DocEnd;
  const std::array<uint8_t, 256>& map = v.encoding.DisplayMap;
  const uint8_t* const cls = tables.classes.data();
  LineRun r = LoadLineRun(v, s);
  int64_t p = s.p;
  // The stretch of the current cache block around p, read in place: the
  // same bytes ReadDocByte gives from that block, without its checks on
  // every byte. Anything that may load another block closes it.
  // Opened from the block that is current now, so a line that starts where
  // the last one stopped takes its first byte in the run too, without a
  // read.
  ByteWindow window;
  OpenWindow(v, p, docEnd, window);
  do {
    if (r.shown && window.Holds(p)) {
      const RunEnd end = ScanRun<Wide>(v, s, r, window, tables, p, W);
      p = end.p;
      if (r.col >= W) break;
      if (end.afterTag) continue;
    }
    if (p < docEnd) {
      int c;
      if (window.Holds(p)) {
        c = window.bytes[p - window.base];
      } else {
        c = ScanByte(v, p);
        OpenWindow(v, p, docEnd, window);
      }
      // A read outside the document (-1) is looked up as FFh.
      const uint8_t kind = cls[uint8_t(c)];
      if (kind == PlainByte) {
        PutChar(r, map[uint8_t(c)]);
      } else if (kind == BlankByte) {
        TakeBlank(s, r, uint8_t(c), p + 1);
      } else {
        SaveLineRun(v, s, p, r);
        TakeSpecial(v, s, kind, W, window);
        p = s.p;
        ReloadLineRun(v, s, r);
        // When the special loaded other blocks, the window is taken again
        // from the block that is current now, without a read.
        if (BlocksLoadedSince(v, window.loads)) OpenWindow(v, p + 1, docEnd, window);
      }
    }
    ++p;
  } while (r.col < W && p <= docEnd);
  SaveLineRun(v, s, p, r);
}

// The scan of a line of a Unicode page (line_scan.cpp): ScanLine with the
// steps of its characters, kept out of LayoutLine, whose inlined scan is
// the four Russian code pages'.
void ScanWideLine(Viewer& v, LineScan& s, int W, const ScanTables& tables);

}  // namespace qv
