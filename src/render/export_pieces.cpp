// Convert mode over a large piece: the layout spread over the processor's
// cores. A line's characters depend on nothing but where it starts and its
// flags (PreMode, CenterMode, the separator mark): the style, FrameMode and
// the link count only colour it, and the recorded start of the next line is
// always empty in the export's sliding window. So helpers, each on a machine
// of its own, lay out stretches of the document from a guessed line start
// onwards, and the export takes a helper's lines from the first one that
// starts where, and with the flags that, its own next line has: from there
// on they are the export's lines, byte for byte. Until then, and wherever no
// helper's line meets its own, the export lays out line by line as always;
// it never waits for a helper, so a slow helper costs nothing but its core.
#include "render/piece_helpers.h"

namespace qv {

namespace {

constexpr unsigned MostHelpers = 6;
// A lone helper does not gain: the export reaches the piece after the one
// it hands back before the helper is through with it, and lays it out
// itself (html100 on two cores: 249 ms with one helper, 241 ms alone; on
// three, 213 ms with two).
constexpr unsigned LeastHelpers = 2;
// What a piece holds is memory: a fixed set of buffers goes round, and a
// piece whose lines grow beyond ExportState::MostPieceBytes or
// MostPieceLines (rules and list marks make more characters than bytes)
// ends early; the export lays out the rest itself.
constexpr size_t SpareBuffers = 2;

struct LineMark {
  int32_t start;
  uint8_t flags;
  uint32_t out;  // where the line's own line end begins in the piece's bytes
};

// Every line of a piece as "\r\n" and its characters, but for the empty
// lines at the end: their line ends wait for a line with characters
// (trailingEmpty).
struct PieceBuffer {
  std::vector<LineMark> marks;
  std::vector<uint8_t> bytes;
};

struct ExportPiece : PieceRecord<PieceBuffer> {
  uint32_t trailingEmpty = 0;
  uint8_t nextStyle = 0x80;
};

// A helper of the export: its lines go into the piece's buffer as the
// export would write them.
struct ExportHelper : HelperViewer {
  explicit ExportHelper(const PieceSetup& setup) : HelperViewer(setup, TextCells) {
    v.exporting.pending.assign(ExportBufferBytes, 0);
  }

  void LayOut(ExportPiece& piece, const PieceSetup& setup) {
    ExportState& e = v.exporting;
    std::vector<uint8_t>& bytes = piece.out->bytes;
    std::vector<LineMark>& marks = piece.out->marks;
    bytes.clear();
    marks.clear();
    e.sink = &bytes;
    e.pendingBytes = 0;
    e.failed = false;
    // Never inside a character: a line of the program's never starts there.
    const int64_t from = CharacterStartFrom(v, piece.from);
    SetLineStart(v, 0, int32_t(from));
    SetLineFlags(v, 0, GuessFlags(v, from, piece.guessFlags));
    SetLineStyle(v, 0, 0x80);
    ClearLineEntry(v, 1);
    ClearLineEntry(v, 2);
    size_t lastWithCharacters = 0;  // 0: no line had any
    for (;;) {
      const uint32_t at = uint32_t(bytes.size() + e.pendingBytes);
      marks.push_back({LineStart(v, 0), LineFlags(v, 0), at});
      PutExportLineEnd(v);
      e.OutRow = 2;  // the row the line is drawn on: no line ends of its own
      const size_t before = bytes.size() + e.pendingBytes;
      LayoutLine(v, 0, 0);
      if (bytes.size() + e.pendingBytes != before) {
        lastWithCharacters = bytes.size() + e.pendingBytes;
        piece.trailingEmpty = 0;
      } else {
        ++piece.trailingEmpty;
      }
      SlideExportWindow(v);
      if (!HasLine(v, 0) || LineStart(v, 0) >= piece.until) break;
      if (bytes.size() >= setup.mostBytes || marks.size() >= setup.mostLines) break;
      if (marks.size() % 64 == 0 && piece.released.load(std::memory_order_relaxed)) break;
    }
    FlushExport(v);
    e.sink = nullptr;
    bytes.resize(lastWithCharacters);
    piece.nextStart = LineStart(v, 0);
    piece.nextFlags = LineFlags(v, 0);
    piece.nextStyle = LineStyle(v, 0);
  }
};

// One line of the export the ordinary way: slot 0 laid out, the window slid.
void ExportOneLine(Viewer& v) {
  LayoutLine(v, 0, 0);
  SlideExportWindow(v);
  --v.exporting.OutRow;
}

// Writes a piece's lines from mark on; the export goes on with the line
// after the piece. Gives the number of lines taken.
size_t TakePiece(Viewer& v, const ExportPiece& piece, const LineMark& mark) {
  ExportState& e = v.exporting;
  const std::vector<uint8_t>& bytes = piece.out->bytes;
  const size_t index = size_t(&mark - piece.out->marks.data());
  if (mark.out < bytes.size()) {
    // Line ends held back for empty lines come first.
    for (; e.OutRow < 1; ++e.OutRow) PutExportLineEnd(v);
    FlushExport(v);
    WriteExportBytes(v, bytes.data() + mark.out, bytes.size() - mark.out);
    e.OutRow = 1 - int32_t(piece.trailingEmpty);
  } else {
    // Only empty lines: their line ends wait like those before them.
    e.OutRow -= int32_t(piece.out->marks.size() - index);
  }
  SetLineStart(v, 0, piece.nextStart);
  SetLineFlags(v, 0, piece.nextFlags);
  SetLineStyle(v, 0, piece.nextStyle);
  ClearLineEntry(v, 1);
  ClearLineEntry(v, 2);
  return piece.out->marks.size() - index;
}

}  // namespace

bool ExportInPieces(Viewer& v) {
  const int64_t begin = LineStart(v, 0);
  const int64_t end = v.doc.DocEnd;
  const ExportState& limits = v.exporting;
  if (!ExportsAndEnds(v.settings) || begin < 0 || end - begin < limits.LeastForPieces)
    return false;
  const unsigned helpers = HelpersFor(v, LeastHelpers, MostHelpers, end - begin, limits.PieceBytes);
  if (helpers == 0) return false;
  PieceSetup setup;
  if (!TakePieceSetup(v, setup)) return false;
  PieceWork<ExportPiece, PieceBuffer> work(begin, end, std::max<int64_t>(limits.PieceBytes, 1),
                                           helpers + SpareBuffers, setup.guessFlags);
  // A helper lays a piece out about as fast as the export: the next piece
  // is left to the export.
  work.lead = limits.WaitForPieces ? 1 : 2;
  work.waitForPieces = limits.WaitForPieces;
  HelperThreads<ExportPiece, PieceBuffer> running{work, {}};
  running.Start<ExportHelper>(setup, helpers);
  if (running.threads.empty()) {
    v.exporting.HelperFailures = work.failures.load();
    return false;
  }

  ExportState& e = v.exporting;
  int steps = 0;
  uint64_t taken = 0;
  while (!e.failed && !v.pc.EndRequested() && HasLine(v, 0)) {
    // The first lines of the export still see the first page's entries in
    // slots 1 and 2; a piece is taken only after them.
    if (steps >= 3) {
      bool movedOn = false;
      if (const LineMark* mark = work.Meeting(LineStart(v, 0), LineFlags(v, 0), movedOn)) {
        taken += TakePiece(v, work.pieces[work.inUse], *mark);
        work.Release(LineFlags(v, 0));
        continue;
      }
      if (movedOn) continue;
    }
    ExportOneLine(v);
    ++steps;
  }
  running.Report(e, taken);
  return true;
}

}  // namespace qv
