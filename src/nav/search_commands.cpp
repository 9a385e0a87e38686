// The search commands: F7 asks for a string, Shift-F7 finds it again, and
// anchors are sought the same way.
#include "nav/nav.h"
#include "render/render.h"
#include "core/screen.h"

namespace qv {

void FindAndShow(Viewer& v, const std::string& pattern, int32_t start) {
  int32_t r = FindText(v, pattern, start);
  if (r == NotFound) {
    ShowNotFound(v, pattern);
    return;
  }
  ShowMatchLine(v, r);
}

void ShowNotFound(Viewer& v, const std::string& pattern) {
  std::string message = "String not found:" + pattern;
  CutString(message);
  ShowMessage(v, message);
}

void ShowMatchLine(Viewer& v, int32_t r) {
  // The last line starting at or before the match goes to the top; of a
  // separator line and the line after it, which share their start, the
  // later one is taken. Slots without a line end the walk.
  v.lines.TopLine = MatchLine(v, r);
}

void SearchPrompt(Viewer& v) {
  Machine& pc = v.pc;
  PlaceCursor(v, 0, uint8_t(v.settings.ScreenSkip + 1));
  pc.textAttr = v.colours.AttrMap[0x3F];
  pc.ConsoleWrite("Search string:");
  pc.textAttr = v.colours.AttrMap[0x0D];
  pc.ConsoleClearToEndOfRow();
  v.search.SearchText.clear();
  v.search.SearchText = pc.ConsoleReadLine(126);
  FindAndShow(v, v.search.SearchText, DocLineStart(v, v.lines.TopLine));
}

void SearchAgain(Viewer& v) {
  // The view may rest on the last line; past it there is no line to start from.
  FindAndShow(v, v.search.SearchText, DocLineStart(v, int64_t(v.lines.TopLine) + 1));
}

}  // namespace qv
