// The line window: a piece of more lines than the table's slots hold is seen
// through them as a window. The full pass records checkpoints on its way to
// the end of the piece; a line outside the window is reached by laying the
// window out again from the nearest checkpoint before it, which gives the
// entries the pass gave, since the layout from a checkpoint on is the pass's
// own layout from there.
#include "render/render.h"

#include <algorithm>

namespace qv {

namespace {

// The last slot laid out in a window: its next entry goes into the slot
// after it, and slot 9999 is never laid out (its layout slides the table,
// which is the full pass's way and no window's).
constexpr int LastWindowSlot = MaxLines - 2;
// Past the lines asked for, the window is laid out on until its slots are
// full or this many bytes further, so that the next steps find their lines.
constexpr int64_t WindowExtraBytes = 1 << 20;

// Everything of the viewer that laying a window out touches and that the
// window must leave as it was: the page shown, the selection, the title,
// the search's MatchEnd (the NOFRAMES skip searches), and what is drawn with.
struct ViewerKept {
  std::string DocTitle;
  int32_t MatchEnd;
  uint8_t Style;
  bool PreMode, CenterMode, FrameMode;
  int16_t ScriptDepth, LinkCount, SelectedLink;
  std::array<uint8_t, 256> DisplayMap;
  int16_t EncodingIndex;
  bool QuotedMode;
  CellWriterProc CellWriter;
  bool ScreenOutput;
  bool pinned;
};

ViewerKept KeepViewer(const Viewer& v) {
  const LayoutState& l = v.layout;
  return ViewerKept{v.doc.DocTitle,     v.search.MatchEnd,      l.Style,
                    l.PreMode,          l.CenterMode,           l.FrameMode,
                    l.ScriptDepth,      l.LinkCount,            l.SelectedLink,
                    v.encoding.DisplayMap, v.encoding.EncodingIndex, v.settings.QuotedMode,
                    v.screen.CellWriter, v.screen.ScreenOutput, v.encoding.scan.pinned};
}

void RestoreViewer(Viewer& v, ViewerKept& k) {
  LayoutState& l = v.layout;
  v.doc.DocTitle = std::move(k.DocTitle);
  v.search.MatchEnd = k.MatchEnd;
  l.Style = k.Style;
  l.PreMode = k.PreMode;
  l.CenterMode = k.CenterMode;
  l.FrameMode = k.FrameMode;
  l.ScriptDepth = k.ScriptDepth;
  l.LinkCount = k.LinkCount;
  l.SelectedLink = k.SelectedLink;
  v.encoding.DisplayMap = k.DisplayMap;
  v.encoding.EncodingIndex = k.EncodingIndex;
  v.settings.QuotedMode = k.QuotedMode;
  v.screen.CellWriter = k.CellWriter;
  v.screen.ScreenOutput = k.ScreenOutput;
  UnpinScanTables(v);
  if (k.pinned) PinScanTables(v);
}

// The checkpoint to lay the window out from for line: the last one at or
// before it.
size_t CheckpointBefore(const LineTable& t, int64_t line) {
  auto it = std::upper_bound(t.checkpoints.begin(), t.checkpoints.end(), line,
                             [](int64_t l, const LineCheckpoint& c) { return l < c.line; });
  return it == t.checkpoints.begin() ? 0 : size_t(it - t.checkpoints.begin()) - 1;
}

// Lays the window out from checkpoint c on, at least up to line last: the
// layout of the full pass from there, under the settings of the opening,
// the state the pass had taken up again at every checkpoint passed.
void LayOutWindow(Viewer& v, size_t c, int64_t last) {
  LineTable& t = v.lines;
  LayoutState& l = v.layout;
  ViewerKept kept = KeepViewer(v);
  v.encoding.DisplayMap = t.opening.DisplayMap;
  v.encoding.EncodingIndex = t.opening.EncodingIndex;
  v.settings.QuotedMode = t.opening.QuotedMode;
  v.screen.CellWriter = DroppedCells;
  v.screen.ScreenOutput = false;
  PinScanTables(v);

  for (int n = -1; n <= MaxLines; ++n) ClearLineEntry(v, n);
  const LineCheckpoint& from = t.checkpoints[c];
  SetLineStart(v, 0, from.start);
  SetLineFlags(v, 0, from.flags);
  SetLineStyle(v, 0, from.style);
  t.WindowBase = from.line;
  l.SelectedLink = 0;  // as in the pass
  size_t next = c;
  int64_t extraFrom = -1;  // where the lines asked for end
  bool ended = false;
  int k = 0;
  for (;;) {
    const int64_t line = int64_t(t.WindowBase) + k;
    if (next < t.checkpoints.size() && t.checkpoints[next].line == line) {
      l.LinkCount = t.checkpoints[next].LinkCount;
      l.FrameMode = t.checkpoints[next].FrameMode;
      ++next;
    }
    LayoutLine(v, 1, int16_t(k));
    ++k;
    if (!HasLine(v, k)) {
      // The end of the piece: as after the pass, no line there.
      SetLineStart(v, k, NoLine);
      ended = true;
      break;
    }
    if (k > LastWindowSlot) break;
    if (line + 1 >= last) {
      const int64_t start = LineStart(v, k);
      if (extraFrom < 0) extraFrom = start;
      if (start - extraFrom >= WindowExtraBytes) break;
    }
  }
  // Once the end is in the window, every slot after it holds what the
  // table holds there after the pass: no line.
  t.WindowEnd = ended ? t.WindowBase + MaxLines : t.WindowBase + k;
  RestoreViewer(v, kept);
}

// The first line from 1 on whose start lies after x; a line that is none
// counts as after every position, and with zeroEnds a line that starts at 0
// counts too.
int64_t FirstLineAfter(Viewer& v, int64_t x, bool zeroEnds) {
  const LineTable& t = v.lines;
  if (t.entries == nullptr) return 1;
  if (!t.Windowed) {
    int n = 1;
    for (; n <= MaxLines; ++n) {
      const int32_t s = LineStart(v, n);
      if (s >= NoLine || s > x || (zeroEnds && s == 0)) break;
    }
    return n;
  }
  int64_t found = t.LineCount;
  auto it = std::upper_bound(t.checkpoints.begin(), t.checkpoints.end(), x,
                             [](int64_t p, const LineCheckpoint& c) { return p < c.start; });
  if (it == t.checkpoints.begin()) {
    found = 1;
  } else {
    const size_t c = size_t(it - t.checkpoints.begin()) - 1;
    // Starts never fall from line to line: the line lies after checkpoint
    // c and at the latest on the next one.
    const int64_t from = t.checkpoints[c].line;
    const int64_t to = c + 1 < t.checkpoints.size() ? t.checkpoints[c + 1].line : t.LineCount;
    found = to;
    if (BringIntoWindow(v, from, to)) {
      for (int64_t n = std::max<int64_t>(from + 1, 1); n < to; ++n) {
        const int32_t s = LineStart(v, int(n - t.WindowBase));
        if (s >= NoLine || s > x) {
          found = n;
          break;
        }
      }
    }
  }
  // Only a piece that begins before the file (a negative -B) can hold a
  // line that starts at 0 after line 0: the first that starts at 0 or later.
  if (zeroEnds && v.settings.BeginPos < 0 && x >= 0) {
    const int64_t zero = FirstLineAfter(v, -1, false);
    if (zero < found && DocLineStart(v, zero) == 0) found = zero;
  }
  return found;
}

}  // namespace

void BeginCheckpoints(Viewer& v) {
  LineTable& t = v.lines;
  t.opening.DisplayMap = v.encoding.DisplayMap;
  t.opening.EncodingIndex = v.encoding.EncodingIndex;
  t.opening.QuotedMode = v.settings.QuotedMode;
  t.checkpoints.clear();
  t.checkpoints.push_back(LineCheckpoint{0, v.settings.BeginPos, 0x40, 0x80, false, 0});
  t.PassLine = t.TopLine;
  // The pass lays out the first page's last line again, with its next
  // entry kept from the first page: its first checkpoint is on the line
  // after, the first whose layout is the pass's alone.
  t.NextCheckpointLine = t.TopLine + 1;
  t.NextCheckpointPos = INT64_MAX;
}

void RecordCheckpoint(Viewer& v, int n) {
  LineTable& t = v.lines;
  const int32_t start = LineStart(v, n);
  if (start >= NoLine || t.PassLine >= INT32_MAX) return;
  t.checkpoints.push_back(LineCheckpoint{int32_t(t.PassLine), start, LineFlags(v, n),
                                         LineStyle(v, n), v.layout.FrameMode, v.layout.LinkCount});
  t.NextCheckpointLine = t.PassLine + CheckpointLines;
  t.NextCheckpointPos = int64_t(start) + CheckpointBytes;
}

void EndFullPass(Viewer& v, int n) {
  LineTable& t = v.lines;
  if (t.PassLine > MaxLines && t.entries != nullptr) {
    // Slots 0 to 9998 hold lines 0 to 9998; slot 9999 the last line.
    t.Windowed = true;
    t.LineCount = int32_t(std::min<int64_t>(t.PassLine, INT32_MAX - 1));
    t.WindowBase = 0;
    t.WindowEnd = MaxLines - 2;
    ClearLineEntry(v, MaxLines - 1);
    ClearLineEntry(v, MaxLines);
    return;
  }
  t.LineCount = n >= MaxLines ? MaxLines - 1 : n;
  SetLineStart(v, std::min<int>(n, MaxLines), NoLine);
}

bool WindowHolds(const Viewer& v, int64_t first, int64_t last) {
  const LineTable& t = v.lines;
  return first >= t.WindowBase && last <= t.WindowEnd && last - t.WindowBase <= MaxLines - 1 &&
         first <= last;
}

bool BringIntoWindow(Viewer& v, int64_t first, int64_t last) {
  LineTable& t = v.lines;
  if (!t.Windowed) return first >= -1 && last <= MaxLines;
  if (t.entries == nullptr || t.checkpoints.empty()) return false;
  first = std::max<int64_t>(first, 0);
  if (WindowHolds(v, first, last)) return true;
  last = std::min<int64_t>(last, t.LineCount);
  if (first > last) return false;
  const size_t c = CheckpointBefore(t, first);
  if (last - t.checkpoints[c].line > LastWindowSlot + 1) return false;
  LayOutWindow(v, c, last);
  return WindowHolds(v, first, last);
}

int32_t DocLineStart(Viewer& v, int64_t line) {
  const LineTable& t = v.lines;
  if (t.entries == nullptr) return NoLine;
  if (!t.Windowed) return line < -1 || line > MaxLines ? NoLine : LineStart(v, int(line));
  if (line < 0) return NoLine;
  if (!WindowHolds(v, line, line) && (line >= t.LineCount || !BringIntoWindow(v, line, line)))
    return NoLine;
  return LineStart(v, int(line - t.WindowBase));
}

int32_t LineHoldingPosition(Viewer& v, int32_t pos) {
  return int32_t(FirstLineAfter(v, pos, false) - 1);
}

int32_t MatchLine(Viewer& v, int32_t pos) { return int32_t(FirstLineAfter(v, pos, true) - 1); }

void ForgetWindow(Viewer& v) {
  if (v.lines.Windowed) v.lines.WindowEnd = -1;
}

bool ShowsAsOpened(const Viewer& v) {
  const OpeningLayout& o = v.lines.opening;
  return v.encoding.DisplayMap == o.DisplayMap && v.encoding.EncodingIndex == o.EncodingIndex &&
         v.settings.QuotedMode == o.QuotedMode;
}

}  // namespace qv
