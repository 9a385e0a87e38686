// Text export: the same layout that draws pages writes a CP866 text file,
// with CellWriter pointed at the text file's writer for the time of the
// export. With Utf8Mode the characters are written as the terminal draws
// them and the lines end in LF.
#include "render/render.h"

#include <algorithm>
#include <cstring>

#include "core/screen.h"
#include "platform/glyphs.h"

namespace qv {

namespace {

constexpr size_t ExportFlushBytes = 32768;

inline void PutExportByte(Viewer& v, uint8_t b) {
  ExportState& e = v.exporting;
  e.pending[e.pendingBytes++] = b;
  if (e.pendingBytes >= ExportFlushBytes) FlushExport(v);
}

// The terminal's glyph of every screen character, laid out for the export:
// its length, then its bytes.
using GlyphBytes = std::array<std::array<uint8_t, 4>, 256>;
const GlyphBytes& ExportGlyphs() {
  static const GlyphBytes glyphs = [] {
    GlyphBytes table{};
    for (int c = 0; c < 256; ++c) {
      const uint8_t n = Cp866GlyphLength(uint8_t(c));
      table[size_t(c)][0] = n;
      std::memcpy(table[size_t(c)].data() + 1, Cp866Glyph(uint8_t(c)), n);
    }
    return table;
  }();
  return glyphs;
}

// A glyph takes at most 3 bytes, and the buffer always has that much room
// behind the flush mark.
inline void PutGlyph(Viewer& v, const GlyphBytes& glyphs, uint8_t ch) {
  ExportState& e = v.exporting;
  const std::array<uint8_t, 4>& g = glyphs[ch];
  std::memcpy(e.pending.data() + e.pendingBytes, g.data() + 1, 3);
  e.pendingBytes += g[0];
  if (e.pendingBytes >= ExportFlushBytes) FlushExport(v);
}

inline void PutExportChar(Viewer& v, uint8_t ch) {
  if (v.settings.Utf8Mode)
    PutGlyph(v, ExportGlyphs(), ch);
  else
    PutExportByte(v, ch);
}



// True when the export name stands for the document being exported: a
// ".txt" document, or one reached through a link or another name of the
// same file (notes.htm a link to notes.txt, s.htm a hard link of s.txt).
// The file itself is compared, not its name: the one the export would
// replace.
bool ExportsOntoItself(Viewer& v, const std::string& name) {
  uint64_t docDevice = 0, docInode = 0, outDevice = 0, outInode = 0;
  const int16_t doc = v.doc.DocHandle;
  if (doc < 0 || doc >= DocSlotLimit) return false;
  if (!v.pc.FileIdentity(v.cache.slots[size_t(doc)].file, docDevice, docInode)) return false;
  if (!v.pc.ReplacedIdentity(name, outDevice, outInode)) return false;
  return docDevice == outDevice && docInode == outInode;
}

// Every line of a window's piece, shown otherwise than it was opened: the
// line starts of the opening, laid out with what the viewer shows now, each
// as line 0 of a sliding export (its line ends come out the same).
void ExportThroughWindow(Viewer& v) {
  ExportState& e = v.exporting;
  for (int64_t line = 0; !e.failed; ++line) {
    if (!BringIntoWindow(v, line, line + 1)) break;
    const int64_t slot = line - v.lines.WindowBase;
    if (slot > MaxLines - 2) break;  // lines this far past the end stay out
    LayoutLine(v, 0, int16_t(slot));
    --e.OutRow;
    if (DocLineStart(v, line + 1) >= NoLine) break;
  }
}

}  // namespace

void PutExportLineEnd(Viewer& v) {
  if (!v.settings.Utf8Mode) PutExportByte(v, 0x0D);
  PutExportByte(v, 0x0A);
}

void WriteExportBytes(Viewer& v, const uint8_t* from, size_t count) {
  ExportState& e = v.exporting;
  while (count > 0 && !e.failed) {
    const int32_t n = int32_t(std::min<size_t>(count, 1u << 20));
    const int32_t r = v.pc.WriteFile(e.file, from, n);
    // A short write is followed by one that names the error.
    if (r <= 0) {
      e.failed = true;
      e.error = r < 0 ? -r : DosErrWriteFault;
      return;
    }
    from += r;
    count -= size_t(r);
  }
}

void FlushExport(Viewer& v) {
  ExportState& e = v.exporting;
  if (e.sink != nullptr) {
    e.sink->insert(e.sink->end(), e.pending.begin(), e.pending.begin() + ptrdiff_t(e.pendingBytes));
  } else if (e.pendingBytes != 0) {
    WriteExportBytes(v, e.pending.data(), e.pendingBytes);
  }
  e.pendingBytes = 0;
}

// Slots 0 to 2 serve as a window that slides after every line, so a
// document of any length is written whole: slot n := slot n + 1, the whole
// 6-byte entry, and slot 2 empty.
void SlideExportWindow(Viewer& v) {
  for (int n = 0; n < 2; ++n) {
    SetLineStart(v, n, LineStart(v, n + 1));
    SetLineFlags(v, n, LineFlags(v, n + 1));
    SetLineStyle(v, n, LineStyle(v, n + 1));
  }
  ClearLineEntry(v, 2);
}

std::string ExportName(const std::string& path) {
  const size_t dot = path.rfind('.');
  return (dot == std::string::npos ? path : path.substr(0, dot)) + ".txt";
}

void PutTextCell(Viewer& v, uint16_t col, uint16_t row, uint8_t ch, uint8_t style) {
  (void)col;
  (void)style;
  // Lines that drew nothing get their line ends here, with the next line
  // that has characters.
  while (v.exporting.OutRow < int32_t(row)) {
    PutExportLineEnd(v);
    ++v.exporting.OutRow;
  }
  PutExportChar(v, ch);
}

void PutTextRow(Viewer& v, uint16_t row, const uint8_t* chars, const uint8_t* styles,
                int count) {
  (void)styles;
  if (count <= 0) return;
  ExportState& e = v.exporting;
  while (e.OutRow < int32_t(row)) {
    PutExportLineEnd(v);
    ++e.OutRow;
  }
  if (v.settings.Utf8Mode) {
    const GlyphBytes& glyphs = ExportGlyphs();
    for (int i = 0; i < count; ++i) PutGlyph(v, glyphs, chars[i]);
    return;
  }
  // A row longer than the room behind the mark (wider than any screen)
  // goes in pieces.
  while (count > 0) {
    const int piece = std::min(count, int(ExportBufferBytes - e.pendingBytes));
    std::memcpy(e.pending.data() + e.pendingBytes, chars, size_t(piece));
    e.pendingBytes += size_t(piece);
    chars += piece;
    count -= piece;
    if (e.pendingBytes >= ExportFlushBytes) FlushExport(v);
  }
}

void WriteExportBody(Viewer& v) {
  ExportState& e = v.exporting;
  e.HelpersStarted = 0;
  e.LinesFromHelpers = 0;
  e.HelperFailures = 0;
  v.screen.ScreenOutput = false;
  v.screen.CellWriter = TextCells;
  e.pending.assign(ExportBufferBytes, 0);
  for (char c : v.doc.DocTitle) PutExportChar(v, uint8_t(c));
  PutExportLineEnd(v);
  e.OutRow = 1;
  int i = 0;
  PinScanTables(v);
  // A window's piece shown as it was opened is laid out afresh, as convert
  // mode does: the same lines, the same characters. It is laid out line by
  // line, not by helpers, since the viewer goes on with what laying out
  // every line leaves (the title of the last TITLE tag).
  const bool windowed = v.lines.Windowed;
  const bool sliding = ExportsAndEnds(v.settings) || (windowed && ShowsAsOpened(v));
  if (windowed && sliding) {
    ClearLineEntry(v, 0);
    SetLineStart(v, 0, v.settings.BeginPos);
    ClearLineEntry(v, 1);
    ClearLineEntry(v, 2);
  }
  if (windowed && !sliding) {
    ExportThroughWindow(v);
  } else if (!ExportInPieces(v)) {
    // A large piece in convert mode is laid out on every core.
    do {
      LayoutLine(v, int16_t(i), int16_t(i));
      ++i;
      if (sliding) {
        SlideExportWindow(v);
        i = 0;
        --e.OutRow;
      }
      // A disk that is full stops the export; the rest would be lost anyway.
      // So does a signal that asks the program to end.
    } while (!e.failed && !v.pc.EndRequested() && i <= MaxLines && HasLine(v, i));
  }
  if (windowed && sliding) ForgetWindow(v);
  UnpinScanTables(v);
  FlushExport(v);
  v.screen.CellWriter = BufferCells;
  v.screen.ScreenOutput = true;
}

void ExportText(Viewer& v) {
  const std::string name = ExportName(v.doc.CurrentPath);
  ExportState& e = v.exporting;
  e.pendingBytes = 0;
  e.failed = false;
  const bool ontoItself = ExportsOntoItself(v, name);
  // Written beside the old file and renamed over it when complete: an
  // export cut short leaves the old file as it was.
  e.file = ontoItself ? -1 : v.pc.CreateReplacement(name);
  if (e.file < 0) {
    e.failed = true;
  } else {
    WriteExportBody(v);
    if (e.failed || v.pc.EndRequested()) {
      v.pc.AbandonReplacement(e.file);
      e.failed = true;
    } else if (v.pc.CommitReplacement(e.file) < 0) {
      e.failed = true;
    }
    e.file = -1;
  }
  v.screen.CellWriter = BufferCells;
  v.screen.ScreenOutput = true;

  // Ended by a signal: the shutdown follows, and there is nothing to tell.
  if (e.failed && !v.pc.EndRequested()) {
    std::string message = "Cannot write file " + name;
    if (ontoItself) message += ": it is the document itself";
    if (v.settings.ConvertMode) {
      v.pc.WriteStandardError("quenlow: " + message + "\n");
      v.run.ExitCode = 1;
    } else {
      ShowMessage(v, message);
    }
  }
  e.pendingBytes = 0;
  e.pending.clear();
  e.pending.shrink_to_fit();
}

}  // namespace qv
