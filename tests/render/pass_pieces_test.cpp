// The full pass at opening over a large piece runs on several cores:
// helpers lay out stretches and the pass steps over their lines. What it
// leaves must be what the line-by-line pass leaves: every entry of the line
// table, the counter, the link count, the title, FrameMode, MatchEnd and
// the layout's own state. The pieces are made small here, so that one pass
// meets hundreds of them.
#include <random>

#include "render/page_drawing_support.h"
#include "render/piece_helpers.h"
#include "render/piece_vocabulary.h"

namespace {

// Everything a full pass leaves, as bytes to compare.
struct PassResult {
  std::string table, title, text, styles;
  int topLine = 0, linkCount = 0, matchEnd = 0, style = 0, scriptDepth = 0;
  bool frameMode = false, preMode = false, centerMode = false;
  bool operator==(const PassResult&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PassResult& r) {
  return out << "top " << r.topLine << " links " << r.linkCount << " match " << r.matchEnd
             << " style " << r.style << " frame " << r.frameMode << " title \"" << r.title
             << "\"";
}

// What the helpers did in a pass.
struct PassHelpers {
  bool expected = false;  // the process has cores for helpers
  uint32_t started = 0, failures = 0;
  uint64_t lines = 0;
};

// A document to pass over: its name and its bytes.
struct PassDocument {
  std::string name, bytes;
};

// The opening steps of the document loop up to the end of the full pass.
PassResult PassWith(const PassDocument& doc, bool quoted, int64_t least, int64_t pieceBytes,
                    bool wait = false, PassHelpers* helpers = nullptr) {
  RenderRig rig;
  // Helpers whatever the machine has free while the tests run.
  rig.backend.coresFree = 16;
  qv::Viewer& v = rig.v;
  v.exporting.LeastForPieces = least;
  v.exporting.PassPieceBytes = pieceBytes;
  v.exporting.WaitForPieces = wait;
  v.settings.QuotedMode = quoted;
  rig.Open(rig.Write(doc.name, doc.bytes));
  qv::LayoutState& l = v.layout;
  l.PreMode = true;
  l.FrameMode = false;
  l.SelectedLink = 0;
  l.LinkCount = 0;
  v.search.MatchEnd = 0;
  v.lines.TopLine = 0;
  v.lines.LineCount = 0;
  qv::DrawPage(v, 0);
  v.screen.ScreenOutput = false;
  const int32_t first = int32_t(v.geometry.ViewRows) - 2;
  const int64_t piece = v.doc.DocEnd - qv::LineStart(v, first);
  qv::RunFullPass(v, first);
  const qv::ExportState& e = v.exporting;
  if (helpers != nullptr) {
    helpers->expected = least < INT64_MAX && piece >= least && piece < qv::NoLine &&
                        qv::HelpersFor(v, 1, 8, piece, pieceBytes) > 0;
    helpers->started = e.HelpersStarted;
    helpers->failures = e.HelperFailures;
    helpers->lines = e.LinesFromHelpers;
  }
  EXPECT_EQ(e.HelperFailures, 0u);

  PassResult r;
  r.table.assign(reinterpret_cast<const char*>(qv::LineEntryAt(v, -1)),
                 6 * size_t(qv::MaxLines + 2));
  r.title = v.doc.DocTitle;
  r.text = l.LineText.str();
  r.styles = l.LineStyles.str();
  r.topLine = v.lines.TopLine;
  r.linkCount = l.LinkCount;
  r.matchEnd = v.search.MatchEnd;
  r.style = l.Style;
  r.scriptDepth = l.ScriptDepth;
  r.frameMode = l.FrameMode;
  r.preMode = l.PreMode;
  r.centerMode = l.CenterMode;
  return r;
}

TEST(RenderPassPieces, PiecesLeaveTheLineByLineState) {
  std::mt19937 rng(2212);
  uint64_t linesTaken = 0;
  int rounds = 0;  // rounds with helpers that waited for their pieces
  for (int round = 0; round < 36; ++round) {
    const bool html = round % 3 != 2;
    // Some documents stay within the table, the others slide in slot 9999.
    const bool sliding = round % 2 == 1;
    const std::string doc = PieceRandomDocument(rng, html, sliding ? 150000 : 20000,
                                                sliding ? 400000 : 90000);
    const PassDocument page{html ? "pass.htm" : "pass.asc", doc};
    const bool quoted = round % 4 == 1;
    const int64_t pieceBytes = 500 + int64_t(rng() % (sliding ? 9000 : 3000));
    const PassResult want = PassWith(page, quoted, INT64_MAX, pieceBytes);
    // Every other round waits for each piece: which lines come from helpers
    // is then the same on a loaded machine; the others take what is ready.
    const bool wait = round % 2 == 0;
    PassHelpers helpers;
    EXPECT_EQ(PassWith(page, quoted, 0, pieceBytes, wait, &helpers), want) << "round " << round;
    EXPECT_EQ(helpers.started > 0, helpers.expected) << "round " << round;
    if (wait && helpers.started > 0) {
      linesTaken += helpers.lines;
      ++rounds;
    }
  }
  // Pieces whose helpers never hand a line on would pass the comparison.
  // (After a FRAME a helper's lines meet none of the pass's: its FrameMode
  // differs, so documents that hold one give few.)
  if (rounds > 0) {
    EXPECT_GT(linesTaken, 0u);
  }
}

// After 65536 link starts (the first page's last line counts its links twice)
// the link count comes round to the selection again: the
// link that starts then takes the selected style, which the last lines
// here carry on, wherever the pieces fall.
TEST(RenderPassPieces, TheLinkCountComesRoundToTheSelection) {
  std::string doc = "<html><body>";
  for (int i = 0; i < 65528; ++i)
    doc += i % 7 == 0 ? "<p><b><a href=x>link</a></b>\n" : "<a href=y>l</a> ";
  doc += "<a href=z>" + std::string(300, 'w');
  const PassDocument page{"links.htm", doc};
  const PassResult want = PassWith(page, false, INT64_MAX, 4096);
  EXPECT_EQ(want.style & 0x30, 0x30) << "the selected style " << want.linkCount;
  EXPECT_EQ(PassWith(page, false, 0, 4096), want);
  PassHelpers helpers;
  EXPECT_EQ(PassWith(page, false, 0, 777, true, &helpers), want);
  // Most of the lines are a helper's, but not those where the count meets
  // the selection.
  if (helpers.started > 0) {
    EXPECT_GT(helpers.lines, 10000u);
  }
}

}  // namespace
