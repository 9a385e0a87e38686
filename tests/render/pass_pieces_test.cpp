// The full pass at opening over a large piece runs on several cores:
// helpers lay out stretches and the pass steps over their lines. What it
// leaves must be what the line-by-line pass leaves: every entry of the line
// table, the counter, the link count, the title, FrameMode, MatchEnd and
// the layout's own state. The pieces are made small here, so that one pass
// meets hundreds of them.
#include <random>
#include <thread>

#include "render/page_drawing_support.h"

namespace {

std::string PassRandomDocument(std::mt19937& rng, bool html, int least, int most) {
  static const std::vector<std::string> pieces = {
      "word", "ab", "x", "longerwordhere", " ", " ", "  ", "\t", "\n", "\n", "\r\n", "\n\n",
      "<b>", "</b>", "<i>", "</i>", "<a href=\"x.htm\">", "</a>", "<a name=n>", "<span>",
      "</span>", "<pre>", "</pre>", "<p>", "<br>", "<center>", "</center>", "<td>", "<li>",
      "<dd>", "<hr>", "<h2>", "</h2>", "<h3>", "</h3>", "<!-- c <b> -->",
      "<script>s</script>", "&amp;", "&#65;", "=41", "\xC5", "<title>T</title>",
      "<title>Another title</title>", "<frame src=f>", "<noframes>n</noframes>", "<img src=i>",
      std::string(100, 'w'), "<body>", "<u>", "</u>"};
  std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(least, most);
  std::string doc = html ? "<html><title>Pass</title><body>" : "";
  const int want = length(rng);
  while (int(doc.size()) < want) {
    // FRAME sets FrameMode for good: only a few documents hold one.
    const std::string& p = pieces[pick(rng)];
    if (p.rfind("<frame", 0) == 0 && rng() % 8 != 0) continue;
    doc += p;
  }
  return doc;
}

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

// The opening steps of the document loop up to the end of the full pass.
PassResult PassWith(const std::string& hostPath, bool quoted, int64_t least, int64_t pieceBytes) {
  RenderRig rig;
  qv::Viewer& v = rig.v;
  v.exporting.LeastForPieces = least;
  v.exporting.PassPieceBytes = pieceBytes;
  v.settings.QuotedMode = quoted;
  rig.Open(hostPath);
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
  int32_t& n = v.lines.TopLine;
  n = int32_t(v.geometry.ViewRows) - 2;
  v.screen.CellWriter = qv::DroppedCells;
  qv::PinScanTables(v);
  const bool inPieces = qv::FullPassInPieces(v);
  // A machine of one core has no helpers.
  if (std::thread::hardware_concurrency() >= 2) {
    EXPECT_EQ(inPieces, least < INT64_MAX);
  }
  if (!inPieces) {
    do {
      qv::LayoutLine(v, 1, int16_t(n));
      ++n;
    } while (n < qv::MaxLines && qv::LineStart(v, n) < qv::NoLine);
  }
  qv::UnpinScanTables(v);

  PassResult r;
  r.table.assign(reinterpret_cast<const char*>(qv::LineEntryAt(v, -1)),
                 6 * size_t(qv::MaxLines + 2));
  r.title = v.doc.DocTitle;
  r.text = l.LineText.str();
  r.styles = l.LineStyles.str();
  r.topLine = n;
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
  RenderTempDir dir;
  std::mt19937 rng(2212);
  for (int round = 0; round < 36; ++round) {
    const bool html = round % 3 != 2;
    // Some documents stay within the table, the others slide in slot 9999.
    const bool sliding = round % 2 == 1;
    const std::string doc = PassRandomDocument(rng, html, sliding ? 150000 : 20000,
                                               sliding ? 400000 : 90000);
    const std::string path = dir.Write(html ? "pass.htm" : "pass.asc", doc);
    const bool quoted = round % 4 == 1;
    const int64_t pieceBytes = 500 + int64_t(rng() % (sliding ? 9000 : 3000));
    const PassResult want = PassWith(path, quoted, INT64_MAX, pieceBytes);
    EXPECT_EQ(PassWith(path, quoted, 0, pieceBytes), want) << "round " << round;
  }
}

// After 65536 link starts (the first page's last line counts its links twice)
// the link count comes round to the selection again: the
// link that starts then takes the selected style, which the last lines
// here carry on, wherever the pieces fall.
TEST(RenderPassPieces, TheLinkCountComesRoundToTheSelection) {
  RenderTempDir dir;
  std::string doc = "<html><body>";
  for (int i = 0; i < 65528; ++i)
    doc += i % 7 == 0 ? "<p><b><a href=x>link</a></b>\n" : "<a href=y>l</a> ";
  doc += "<a href=z>" + std::string(300, 'w');
  const std::string path = dir.Write("links.htm", doc);
  const PassResult want = PassWith(path, false, INT64_MAX, 4096);
  EXPECT_EQ(want.style & 0x30, 0x30) << "the selected style " << want.linkCount;
  EXPECT_EQ(PassWith(path, false, 0, 4096), want);
  EXPECT_EQ(PassWith(path, false, 0, 777), want);
}

}  // namespace
