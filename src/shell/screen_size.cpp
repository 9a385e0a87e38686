// Following the terminal's size: a resize sets the screen up again as the
// start-up would and shows the same text at the top of the view.
#include <algorithm>

#include "render/render.h"
#include "shell/shell.h"

namespace qv {

void SetUpScreenAgain(Viewer& v) {
  v.pc.FollowTerminalSize();
  if (v.settings.LargeFont) LargeFontOn(v);
  SetBlink(v, 0);
  SetScreenGeometry(v);
}

namespace {

// The first byte of the top line, or the end of the piece when the view
// stands past its last line.
int32_t TopLineStart(Viewer& v) {
  const int32_t start = DocLineStart(v, v.lines.TopLine);
  return start < NoLine ? start : v.doc.DocEnd;
}

}  // namespace

void LayOutAgain(Viewer& v) {
  LayoutState& l = v.layout;
  l.PreMode = true;
  l.FrameMode = false;
  l.ScriptDepth = 0;
  if (v.doc.DocHandle >= 0) v.doc.DocTitle = " No Title" + std::string(11, ' ');
  ResetLineTable(v);
  v.lines.LineCount = 0;
  v.screen.ScreenOutput = false;
  DrawPage(v, 0);
  LayOutWholePiece(v);
  v.screen.ScreenOutput = true;
}

void FollowScreenSize(Viewer& v) {
  // The first resize after the view moved keeps the top line's first byte;
  // the ones after it keep the same byte, not the start of the line it
  // brought up (which may lie a whole line before it).
  int32_t& kept = v.geometry.KeptTopByte;
  if (kept < 0) kept = TopLineStart(v);
  const int32_t topStart = kept;
  const int oldWidth = ScreenWidth(v);
  const int oldViewRows = v.geometry.ViewRows;
  SetUpScreenAgain(v);
  if (v.lines.entries == nullptr) return;
  const bool widthChanged = ScreenWidth(v) != oldWidth;
  // A piece shorter than the first page counts its lines from the page's
  // height; a longer one keeps its count while the width stays.
  const bool countFollowsRows =
      v.lines.LineCount <= std::max<int>(oldViewRows, v.geometry.ViewRows);
  if (!widthChanged && !countFollowsRows) return;
  const int32_t keptTop = v.lines.TopLine;
  LayOutAgain(v);
  v.lines.TopLine = widthChanged ? LineHoldingPosition(v, topStart) : keptTop;
}

}  // namespace qv
