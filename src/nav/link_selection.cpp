// Link selection and address entry: a key press becomes a navigation
// request. The selected link is found in the raw bytes of the document, its
// target taken out of the tag, and a "#" fragment either jumps inside the
// page or is kept to be sought in the next document.
#include "nav/nav.h"
#include "render/render.h"
#include "core/screen.h"
#include "store/store.h"

namespace qv {

namespace {

constexpr size_t FragmentLimit = 100;

// The line starts of a table that is no window run up to line MaxLines,
// which stands for the lines after it.
int32_t LineStartWithin(Viewer& v, int64_t line) {
  if (v.lines.Windowed) return DocLineStart(v, line);
  return DocLineStart(v, line > MaxLines ? MaxLines : line);
}

// Finds the selected link from the top line. Gives the position of the first
// non-blank byte after the pattern's '=', or NotFound when the link is not
// there or lies below the text rows shown.
int32_t LocateSelectedLink(Viewer& v) {
  const std::string pattern = v.layout.FrameMode ? "<framesrc=" : "<ahref=";
  int32_t pos = DocLineStart(v, v.lines.TopLine);
  int32_t r = NotFound;
  int count = 0;
  do {
    r = FindText(v, pattern, pos);
    // The next search starts inside this tag.
    if (r != NotFound) pos = v.search.MatchEnd - 1;
    ++count;
  } while (count <= v.layout.SelectedLink && r != NotFound);
  if (r == NotFound) return NotFound;
  // The first line that is not visible lies under the key bar.
  if (LineStartWithin(v, int64_t(v.lines.TopLine) + v.geometry.ViewRows - 2) < pos) return NotFound;
  return pos;
}

// The target as it stands in the tag: no reference decoded, no case change.
// A tag left open at the end of the document gives the bytes up to there.
std::string ReadTarget(Viewer& v, int32_t pos) {
  int16_t b = ReadDocByte(v, v.doc.DocHandle, pos);
  while (b >= 0 && (b <= 0x20 || b == '"' || b == '=')) b = ReadDocByte(v, v.doc.DocHandle, ++pos);
  std::string target;
  while (b >= 0 && b != '"' && b != '>') {
    if (target.size() < MaxString) target += char(b);
    b = ReadDocByte(v, v.doc.DocHandle, ++pos);
  }
  return target;
}

// Offers the target at "Anchor text:" on the status row; false on Esc.
bool AskForAddress(Viewer& v, std::string& target) {
  Machine& pc = v.pc;
  PlaceCursor(v, 0, uint8_t(v.settings.ScreenSkip + 1));
  pc.textAttr = v.colours.AttrMap[0x3F];
  pc.ConsoleWrite("Anchor text:");
  v.editor.EditAttr = v.colours.AttrMap[0x0D];
  pc.textAttr = v.colours.AttrMap[0x0D];
  pc.ConsoleClearToEndOfRow();
  EditLine(v, target);
  return v.editor.EditCancelled == 0;
}

}  // namespace

std::string FoldAnchor(Viewer& v, const std::string& text, size_t max) {
  // The name is compared with the characters the page shows (decoded in
  // a Unicode encoding), so it is turned into them first.
  std::string folded;
  for (char c : ShownText(v, text.substr(0, max))) folded += char(UpperTable[uint8_t(c)]);
  CutString(folded, max);
  return folded;
}

void FollowSelected(Viewer& v, int mode) {
  std::string target;
  if (mode == 3) {
    target = v.doc.CurrentPath;
  } else {
    int32_t pos = LocateSelectedLink(v);
    if (pos == NotFound) {
      Beep(v);
      return;
    }
    target = ReadTarget(v, pos);
  }
  if ((mode == 2 || mode == 3) && !AskForAddress(v, target)) return;

  if (!target.empty() && target[0] == '#') {
    // A jump inside the page; Backspace returns even when it misses.
    PushPosition(v);
    SeekAnchor(v, FoldAnchor(v, target.substr(1), MaxString));
    return;
  }
  size_t hash = target.find('#');
  if (hash == std::string::npos) {
    v.doc.PendingFragment.clear();
  } else {
    v.doc.PendingFragment = FoldAnchor(v, target.substr(hash + 1), FragmentLimit);
    target.resize(hash);
  }
  FollowLink(v, target);
  // A link that was not followed leaves no anchor to seek in whatever
  // document is opened next.
  if (v.doc.LastKey != 27) v.doc.PendingFragment.clear();
}

}  // namespace qv
