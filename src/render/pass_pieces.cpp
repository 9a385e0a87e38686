// The full pass at opening over a large piece, spread over the processor's
// cores. What a laid-out line leaves behind is the entry of the next line
// (its start and flags, which depend on nothing but the line's own start
// and flags, and its style) and the link count; the rest (title, FrameMode,
// the search past NOFRAMES) comes from rare tags, whose steps TagStep
// counts (LastingSteps). Every step on the style is kept, flipped, set or
// cleared bit by bit, and TagStep counts those that set or clear
// (StyleSets), so the style the next line gets is (style & keep) ^ flip
// for each line, and
// two layouts of the line, from style 00h and from FFh, tell keep and flip
// (one, from 00h, when no step of the line sets or clears a bit).
//
// So helpers, each on a machine of its own, lay out stretches of the
// document from a guessed line start on and keep, for every line, its start,
// flags, keep, flip and the links it starts. The pass takes a helper's lines
// from the first one that starts where, with the flags that, its own next
// line has, and steps through them without reading the document: the next
// entry from the helper's next line, the style through keep and flip, the
// link count by the links. A line it cannot step over so (a lasting step in
// it, a FrameMode other than the helper's, a link start that the selection
// may meet) it lays out itself, as it does until its line meets a helper's.
// RunFullPass (full_pass.cpp) asks PassLine for every line of the pass.
#include "render/pass_pieces.h"

namespace qv {

namespace {

// Each helper is a machine of about half a megabyte; beyond this many the
// pass's own steps over their lines are what it waits for.
constexpr unsigned MostHelpers = 8;
constexpr size_t SpareBuffers = 2;
// A helper's piece ends before its link count could come round to the
// selection (the count of a 16-bit link number).
constexpr uint16_t MostLinks = 30000;

struct PassMark {
  int32_t start;
  uint8_t flags;
  uint8_t keep;     // style bits the line hands on unchanged
  uint8_t flip;     // and the bits it then flips
  bool frameMode;   // the helper's FrameMode when the line started
  bool lasting;     // a step of the line outlasts it: laid out by the pass
  uint16_t links;   // links the line starts
};

struct PassBuffer {
  std::vector<PassMark> marks;
};

using PassPiece = PieceRecord<PassBuffer>;

// A helper of the pass: slot 0 is the line, slot 1 receives its next line.
struct PassHelper : HelperViewer {
  explicit PassHelper(const PieceSetup& setup) : HelperViewer(setup, DroppedCells) {}

  // The entry the line in slot 0 hands on when it starts in style.
  uint8_t StyleAfter(uint8_t style) {
    SetLineStyle(v, 0, style);
    ClearLineEntry(v, 1);
    LayoutLine(v, 1, 0);
    return LineStyle(v, 1);
  }

  void LayOut(PassPiece& piece, const PieceSetup& setup) {
    LayoutState& l = v.layout;
    std::vector<PassMark>& marks = piece.out->marks;
    marks.clear();
    // The selection is never among the helper's links: they are counted
    // from 1, and a piece ends long before 65535 of them.
    l.SelectedLink = 0;
    l.LinkCount = 1;
    // Never inside a character: a line of the program's never starts there.
    const int64_t from = CharacterStartFrom(v, piece.from);
    SetLineStart(v, 0, int32_t(from));
    SetLineFlags(v, 0, GuessFlags(v, from, piece.guessFlags));
    for (;;) {
      const int16_t links = l.LinkCount;
      const bool frameMode = l.FrameMode;
      const uint32_t lasting = l.LastingSteps;
      const uint32_t sets = l.StyleSets;
      const uint8_t low = StyleAfter(0x00);
      // Only flips: the bits of style 00h flipped are what the line flips.
      uint8_t keep = 0xFF;
      if (l.StyleSets != sets) {
        l.LinkCount = links;
        l.FrameMode = frameMode;
        keep = uint8_t(low ^ StyleAfter(0xFF));
      }
      marks.push_back({LineStart(v, 0), LineFlags(v, 0), keep, low, frameMode,
                       l.LastingSteps != lasting, uint16_t(l.LinkCount - links)});
      SetLineStart(v, 0, LineStart(v, 1));
      SetLineFlags(v, 0, LineFlags(v, 1));
      if (!HasLine(v, 0) || LineStart(v, 0) >= piece.until) break;
      if (marks.size() >= setup.mostLines || uint16_t(l.LinkCount - 1) >= MostLinks) break;
      // The pass went on alone past this piece: nobody takes the rest.
      if (marks.size() % 64 == 0 && piece.released.load(std::memory_order_relaxed)) break;
    }
    piece.nextStart = LineStart(v, 0);
    piece.nextFlags = LineFlags(v, 0);
  }
};

// Whether one of count link starts from the pass's link count on meets the
// selection (which takes the selected style).
bool MeetsSelection(const LayoutState& l, uint16_t count) {
  return uint16_t(uint16_t(l.SelectedLink) - uint16_t(l.LinkCount)) < count;
}

}  // namespace

// The helpers of one pass, and the helper's line the pass stands on.
struct PassPieces {
  PieceSetup setup;
  PieceWork<PassPiece, PassBuffer> work;
  HelperThreads<PassPiece, PassBuffer> running;
  const PassMark* at = nullptr;    // the helper's line the pass stands on
  const PassMark* last = nullptr;  // the end of that piece's marks
  uint64_t linesTaken = 0;

  PassPieces(const PieceSetup& s, int64_t begin, int64_t end, int64_t pieceBytes, size_t buffers)
      : setup(s), work(begin, end, pieceBytes, buffers, s.guessFlags), running{work, {}} {}

  void Drop(Viewer& v, int n) {
    at = last = nullptr;
    work.Release(LineFlags(v, n));
  }
};

void PassPiecesDone::operator()(PassPieces* pieces) const { delete pieces; }

PassPiecesPtr StartPassPieces(Viewer& v, int first) {
  if (first < 0 || first >= MaxLines) return nullptr;
  const int64_t begin = LineStart(v, first);
  const int64_t end = v.doc.DocEnd;
  const ExportState& limits = v.exporting;
  if (begin < 0 || begin >= NoLine || end - begin < limits.LeastForPieces) return nullptr;
  const unsigned helpers = HelpersFor(v, 1, MostHelpers, end - begin, limits.PassPieceBytes);
  if (helpers == 0) return nullptr;
  PieceSetup setup;
  if (!TakePieceSetup(v, setup)) return nullptr;
  PassPiecesPtr pieces(new PassPieces(setup, begin, end, std::max<int64_t>(limits.PassPieceBytes, 1),
                                      2 * helpers + SpareBuffers));
  // The pass steps over a helper's piece faster than it lays one out, and
  // a helper lays one out about twice as slowly (two layouts of some lines,
  // its own reads): pieces close ahead are left to the pass.
  pieces->work.lead = limits.WaitForPieces ? 1 : 3;
  pieces->work.waitForPieces = limits.WaitForPieces;
  pieces->running.Start<PassHelper>(pieces->setup, helpers);
  if (pieces->running.threads.empty()) {
    v.exporting.HelperFailures = pieces->work.failures.load();
    return nullptr;
  }
  return pieces;
}

void TakePassLine(Viewer& v, PassPieces& pieces, int n) {
  LayoutState& l = v.layout;
  PieceWork<PassPiece, PassBuffer>& work = pieces.work;
  const int32_t start = LineStart(v, n);
  const uint8_t flags = LineFlags(v, n);
  if (pieces.at != nullptr && (pieces.at->start != start || pieces.at->flags != flags))
    pieces.Drop(v, n);
  // The pass never waits for a helper: it lays out line by line until the
  // piece it stands in is done, and goes on alone past a piece that is not.
  while (pieces.at == nullptr) {
    bool movedOn = false;
    if (const PassMark* mark = work.Meeting(start, flags, movedOn)) {
      const std::vector<PassMark>& marks = work.pieces[work.inUse].out->marks;
      pieces.at = mark;
      pieces.last = marks.data() + marks.size();
    } else if (!movedOn) {
      LayoutLine(v, 1, int16_t(n));
      return;
    }
    // Moved on: the same line, against the next piece.
  }
  const PassMark& mark = *pieces.at;
  const PassPiece& piece = work.pieces[work.inUse];
  const bool inPiece = pieces.at + 1 < pieces.last;
  const int32_t nextStart = inPiece ? pieces.at[1].start : piece.nextStart;
  const uint8_t nextFlags = inPiece ? pieces.at[1].flags : piece.nextFlags;
  // The first line of the pass still has the next entry the first page
  // gave it, which its layout keeps.
  const bool stepOver = nextStart < NoLine && LineStart(v, n + 1) == NoLine && !mark.lasting &&
                        mark.frameMode == l.FrameMode && !MeetsSelection(l, mark.links);
  if (stepOver) {
    l.LinkCount = int16_t(l.LinkCount + mark.links);
    RecordNextLine(v, n, nextStart, nextFlags, uint8_t((LineStyle(v, n) & mark.keep) ^ mark.flip));
    ++pieces.linesTaken;
  } else {
    LayoutLine(v, 1, int16_t(n));
  }
  if (++pieces.at == pieces.last) pieces.Drop(v, n);
}

void StopPassPieces(Viewer& v, PassPieces& pieces) {
  pieces.running.Report(v.exporting, pieces.linesTaken);
}

}  // namespace qv
