// The full pass at opening: every line after the first page is laid out
// once, so that LineCount and every line start are known, and checkpoints
// are left on the way from which any line of a long piece can be laid out
// again (line_window.cpp). One procedure for the document loop, the tests
// and the bench.
#include "render/pass_pieces.h"

namespace qv {

int32_t RunFullPass(Viewer& v, int32_t first) {
  // TopLine is the pass's counter: the layout of slot 9999 steps it back by
  // one, so a long piece is read to its end.
  int32_t& n = v.lines.TopLine;
  n = first;
  BeginCheckpoints(v);
  // The cells would land in a row that the next DrawPage fills again
  // before anything shows it, so they are not written at all.
  const CellWriterProc writer = v.screen.CellWriter;
  v.screen.CellWriter = DroppedCells;
  ExportState& counts = v.exporting;
  counts.HelpersStarted = 0;
  counts.LinesFromHelpers = 0;
  counts.HelperFailures = 0;
  PinScanTables(v);
  // A large piece is laid out on the other cores too; the pass steps over
  // the lines its helpers laid out where they meet its own.
  PassPiecesPtr pieces = StartPassPieces(v, first);
  do {
    // Every line of the pass, whether laid out or stepped over: a
    // checkpoint when one is due.
    NotePassLine(v, n);
    if (pieces != nullptr) TakePassLine(v, *pieces, n);
    else LayoutLine(v, 1, int16_t(n));
    ++n;
    // A signal that asks the program to end stops the pass; the key read
    // then ends the run through the shutdown.
  } while (n < MaxLines && HasLine(v, n) && !v.pc.EndRequested());
  if (pieces != nullptr) StopPassPieces(v, *pieces);
  UnpinScanTables(v);
  v.screen.CellWriter = writer;
  const int32_t reached = LineStart(v, std::min<int>(n, MaxLines));
  EndFullPass(v, n);
  return reached;
}

}  // namespace qv
