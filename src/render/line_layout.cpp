// Line layout and HTML tags: one screen line at a time, from its line table
// entry alone, in a single pass over the document bytes. LayoutLine is the
// driver: the start of the line from its entry, the scan (line_scan.h,
// with the tags of tag_rules.cpp), the end of the line and the next
// line's entry, centring, drawing.
#include "render/line_scan.h"

namespace qv {

namespace {

// End of the line: where the next one starts, and its entry.
void FinishLine(Viewer& v, LineScan& s, int32_t start, int W) {
  LayoutState& l = v.layout;
  const int n = s.line;
  const int64_t docEnd = v.doc.DocEnd;
  if (s.BreakPos == start) {
    // No break opportunity: a word longer than the screen is cut hard.
    SetBreak(s, s.p, l.Style);
    s.BreakCol = std::min(int(l.LineText.size()), W);
  }
  if (s.p > docEnd) {
    // The scan ran past the end of the piece.
    s.BreakPos = s.p;
    s.BreakCol = s.Col;
    SetLineStart(v, n + 1, EndLine);
  } else if (LineStart(v, n + 1) == NoLine) {
    RecordNextLine(v, n, int32_t(std::min<int64_t>(s.BreakPos, INT32_MAX)),
                   uint8_t((l.CenterMode ? 0x80 : 0) | (l.PreMode ? 0x40 : 0) | s.SeparatorMark),
                   s.BreakStyle);
  }
}

// Centring: only a line that keeps a character is centred.
void CentreLine(Viewer& v, LineScan& s, int W) {
  LayoutState& l = v.layout;
  const int len = int(l.LineText.size());
  const int kept = std::min({s.BreakCol, len, W});
  if (!l.CenterMode || l.PreMode || s.BreakCol >= W || kept < 1) return;
  const int k = (W - s.BreakCol) / 2;
  if (k < 1) return;
  const int moved = std::min(len, int(MaxString) - k);
  if (moved > 0) {
    std::copy_backward(l.LineText.bytes.begin(), l.LineText.bytes.begin() + moved,
                       l.LineText.bytes.begin() + k + moved);
    std::copy_backward(l.LineStyles.bytes.begin(), l.LineStyles.bytes.begin() + moved,
                       l.LineStyles.bytes.begin() + k + moved);
  }
  const int blanks = std::min(k, int(MaxString));
  std::fill_n(l.LineText.bytes.begin(), blanks, uint8_t(' '));
  std::fill_n(l.LineStyles.bytes.begin(), blanks, uint8_t(0x80));
  l.LineText.length = l.LineStyles.length = uint16_t(blanks + std::max(moved, 0));
  s.BreakCol += k;
}

// Drawing: never more than was collected, never more than the screen.
void DrawLine(Viewer& v, const LineScan& s, int16_t row, int W) {
  LayoutState& l = v.layout;
  const int kept = std::min({s.BreakCol, int(l.LineText.size()), W});
  WriteRow(v, uint16_t(row + 2), l.LineText.bytes.data(), l.LineStyles.bytes.data(), kept);
}

}  // namespace

void LayoutLine(Viewer& v, int16_t row, int16_t line) {
  const int n = line > MaxLines - 1 ? MaxLines - 1 : line;
  if (n < 0 || v.lines.entries == nullptr) return;  // no slot below line 0 is laid out
  // Start of the line: the state in force there, from its entry.
  LayoutState& l = v.layout;
  l.ScriptDepth = 0;
  l.Style = LineStyle(v, n);
  const uint8_t flags = LineFlags(v, n);
  if ((flags & 0x3F) == 1) {
    // A separator line draws nothing and hands its entry on.
    RecordNextLine(v, n, LineStart(v, n), uint8_t(flags & ~1), l.Style);
    return;
  }
  l.PreMode = (flags & 0x40) != 0;
  l.CenterMode = (flags & 0x80) != 0;
  l.LineText.clear();
  l.LineStyles.clear();
  const int32_t start = LineStart(v, n);
  LineScan s;
  s.line = int16_t(n);
  s.p = start;
  s.BreakPos = start;
  s.BreakStyle = l.Style;

  const int W = ScreenWidth(v);
  const ScanTables& tables = CurrentScanTables(v);
  // The byte path's scan is inlined here and laid out as the likely one.
  if (tables.wide) [[unlikely]] ScanWideLine(v, s, W, tables);
  else ScanLine<false>(v, s, W, tables);
  FinishLine(v, s, start, W);
  CentreLine(v, s, W);
  DrawLine(v, s, row, W);
}

}  // namespace qv
