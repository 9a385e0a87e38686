// The document loop: opens one document, lays it out once, and runs the
// key loop until Esc or a navigation command makes another place current.
#include "nav/nav.h"
#include "render/render.h"
#include "settings/settings.h"
#include "shell/shell.h"
#include "store/store.h"

#include <algorithm>

namespace qv {

namespace {

// The piece end: BeginPos + PieceLen, held inside the signed 32-bit range.
int32_t PieceEnd(const Settings& s) {
  int64_t end = int64_t(s.BeginPos) + int64_t(s.PieceLen);
  if (end > INT32_MAX) end = INT32_MAX;
  if (end < INT32_MIN) end = INT32_MIN;
  return int32_t(end);
}

// Why a document did not open, for a line on standard error.
std::string OpenFailure(int16_t handle) {
  switch (-handle) {
    case DosErrFileNotFound: return ": no such file";
    case DosErrPathNotFound: return ": no such directory";
    case DosErrTooManyFiles: return ": too many open files";
    default: return ": not a file that can be read";
  }
}

void OpenAndLayOut(Viewer& v, const std::string& path, const std::string& fragment) {
  LayoutState& l = v.layout;
  l.PreMode = true;
  l.FrameMode = false;
  l.ScriptDepth = 0;
  const int32_t keptTop = v.lines.TopLine;

  // The 8.3 form is what is opened: for a long name, the alias of the
  // entry that name names, so that colliding names open their own files.
  std::string shortPath = ShortPathForm(v, path);
  v.doc.DocHandle = OpenDocument(v, shortPath);
  if (v.doc.DocHandle >= 0 && !ListingMayBeShown(v, path, v.doc.DocHandle)) {
    CloseDocument(v, v.doc.DocHandle);
    v.doc.DocHandle = -DosErrFileNotFound;
  }
  if (v.doc.DocHandle < 0) {
    v.doc.DocTitle = " File \"" + shortPath + "\" not found. Press Bs to return.";
    CutString(v.doc.DocTitle);
    v.doc.DocEnd = 0;
  } else {
    v.doc.DocTitle = " No Title" + std::string(11, ' ');
    v.doc.DocEnd = DocumentSize(v, v.doc.DocHandle);
  }
  int32_t end = PieceEnd(v.settings);
  if (end < v.doc.DocEnd) v.doc.DocEnd = end;

  ResetLineTable(v);
  v.search.SearchText.clear();
  v.lines.TopLine = 0;
  v.encoding.EncodingIndex = 0;
  v.search.MatchEnd = 0;
  SelectEncoding(v);
  l.SelectedLink = 0;
  l.LinkCount = 0;
  v.screen.ScreenOutput = true;

  if (ExportsAndEnds(v.settings)) {
    v.run.Ended = true;  // the exit code is the export's
    // Nothing to lay out: the not-found title is no document for a pipe,
    // and a conversion would write it over the text file of that name. A
    // path cut to fit a string names some other place.
    if (v.doc.DocHandle < 0 || v.settings.FileArgumentCut) {
      const std::string why =
          v.settings.FileArgumentCut ? "...: the path is too long" : OpenFailure(v.doc.DocHandle);
      CloseDocument(v, v.doc.DocHandle);
      v.doc.DocHandle = -1;
      if (v.settings.PipeMode) {
        v.pc.WriteStandardError("quenlow: Cannot access file " + path +
                                (v.settings.FileArgumentCut ? why : "") + "\n");
        v.run.ExitCode = 1;
      } else {
        FailStart(v, "cannot open " + v.settings.FileArgument + why);
      }
      return;
    }
    v.screen.ScreenOutput = false;
    DrawPage(v, 0);
    if (v.settings.PipeMode)
      PipeText(v);
    else
      ExportText(v);
    return;
  }

  v.lines.LineCount = 0;
  DrawPage(v, 0);
  v.pc.Refresh();  // the first page is on the screen before the full pass
  v.screen.ScreenOutput = false;
  LayOutWholePiece(v);

  v.lines.TopLine = keptTop;
  v.screen.ScreenOutput = true;
  l.SelectedLink = 0;
  if (!fragment.empty()) SeekAnchor(v, fragment);
  v.doc.PendingFragment.clear();
}

}  // namespace

void LayOutWholePiece(Viewer& v) { RunFullPass(v, int32_t(v.geometry.ViewRows) - 2); }

namespace {

// F8. Between the four Russian code pages a byte stays one character and
// the line table keeps the breaks found at opening. Into or out of a
// Unicode encoding the characters of a line change in number (a UTF-8
// letter is two bytes, a sharp s two letters), so the recorded breaks would
// show text twice or leave it out: the piece is laid out again, and the
// view stays on the text it showed.
void NextEncoding(Viewer& v) {
  const bool wasUnicode = UnicodeEncoding(v.encoding.EncodingIndex);
  CycleEncoding(v);
  if (!wasUnicode && !UnicodeEncoding(v.encoding.EncodingIndex)) return;
  if (v.doc.DocHandle < 0) return;
  const int32_t shownFrom = DocLineStart(v, v.lines.TopLine);
  LayOutAgain(v);
  v.layout.SelectedLink = 0;
  if (shownFrom < NoLine) v.lines.TopLine = LineHoldingPosition(v, shownFrom);
}

void DispatchKey(Viewer& v, uint8_t key, uint8_t scan, int16_t& newSelection) {
  LayoutState& l = v.layout;
  int32_t& top = v.lines.TopLine;
  // A window's lines go on to LineCount, a table's to its last slot.
  const int64_t lastTop = v.lines.Windowed ? int64_t(v.lines.LineCount) : int64_t(MaxLines);
  const int step = int(v.geometry.ViewRows) - 3;
  if (key != 0) {
    switch (key) {
      case 27: v.doc.CurrentPath.clear(); break;
      case 17: v.settings.QuotedMode = !v.settings.QuotedMode; break;
      case 13: FollowSelected(v, 1); break;
      case 10: FollowSelected(v, 2); break;
      case 9: newSelection = l.SelectedLink < l.LinkCount ? int16_t(l.SelectedLink + 1) : 0; break;
      case 8: GoBack(v); break;
      case 127: GoForward(v); break;
      default: break;
    }
    return;
  }
  switch (scan) {
    case 15: newSelection = l.SelectedLink > 0 ? int16_t(l.SelectedLink - 1) : l.LinkCount; break;
    case 59: {
      FollowLink(v, ProgramFilePath(v, "quenlow.htm"));
      v.doc.LastKey = 27;
      break;
    }
    case 60: ColourEditor(v); break;
    case 61: FollowSelected(v, 3); break;
    case 62: ExportText(v); break;
    case 63: FollowLink(v, "DIR://."); break;
    case 65: SearchPrompt(v); break;
    case 66: NextEncoding(v); break;
    case 71: top = 0; break;
    case 72: if (top > 0) --top; break;
    case 73: top = int32_t(std::max<int64_t>(0, int64_t(top) - step)); break;
    case 79: top = std::max(0, v.lines.LineCount - 23); break;
    case 80:
      if (top < lastTop && DocLineStart(v, top) < v.doc.DocEnd) ++top;
      break;
    case 81: {
      int64_t t = std::min(int64_t(top) + step, lastTop);
      while (DocLineStart(v, t) >= v.doc.DocEnd && t > 0) --t;
      top = int32_t(t);
      break;
    }
    case 90: SearchAgain(v); break;
    default: break;
  }
}

}  // namespace

void DocumentLoop(Viewer& v, std::string path, std::string fragment) {
  CutString(path);
  CutString(fragment);
  if (RunExternal(v, path)) return;
  if (v.run.Ended) return;

  // A resize while an external program ran (or any time before) is taken
  // up before the document is laid out for the old screen.
  if (ScreenSizeChanged(v)) SetUpScreenAgain(v);
  v.geometry.KeptTopByte = -1;
  OpenAndLayOut(v, path, fragment);
  if (v.run.Ended) {
    CloseDocument(v, v.doc.DocHandle);
    return;
  }

  for (;;) {
    int16_t newSelection = 0;
    DrawPage(v, v.lines.TopLine);
    if (!WaitForKey(v)) {
      // The terminal changed its size: the page is shown again for it
      // before any key is read; a storm of resizes ends in the last size.
      FollowScreenSize(v);
      continue;
    }
    v.doc.LastKey = ReadRawKey(v);
    uint8_t scan = 0;
    if (v.doc.LastKey == 0) scan = ReadRawKey(v);
    v.geometry.KeptTopByte = -1;  // a key may move the view
    DispatchKey(v, v.doc.LastKey, scan, newSelection);
    v.layout.SelectedLink = newSelection;
    if (v.doc.LastKey == 27 || v.run.Ended) break;
  }

  CloseDocument(v, v.doc.DocHandle);
}

}  // namespace qv
