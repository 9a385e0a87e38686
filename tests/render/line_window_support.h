// Test support for the line window: a reference that lays the whole piece
// out as the document loop's opening does but with a table that has no
// limit (every line's entry in a vector, line by line, no window, no
// checkpoint), and a whole-program rig that compares every page the viewer
// shows with the reference's page at the same top line. The reference and
// the runs share one directory, where the document is written once.
#pragma once

#include <functional>
#include <map>
#include <random>
#include <vector>

#include "render/page_drawing_support.h"

namespace {

using namespace qvtest::keys;

struct RefEntry {
  int32_t start = qv::NoLine;
  uint8_t flags = 0x40;
  uint8_t style = 0x80;
  bool operator==(const RefEntry&) const = default;
};

// The whole piece laid out line by line into a table without a limit.
class WholeTable {
 public:
  WholeTable(const qvtest::TempDir& tree, const std::string& hostPath,
             const qv::Settings& settings, int rows = 25, int cols = 80)
      : rig(tree, rows, cols) {
    qv::Viewer& v = rig.v;
    v.settings = settings;
    rig.Open(hostPath);
    qv::LayoutState& l = v.layout;
    l.PreMode = true;
    l.FrameMode = false;
    l.ScriptDepth = 0;
    l.SelectedLink = 0;
    l.LinkCount = 0;
    v.search.MatchEnd = 0;
    v.screen.CellWriter = qv::DroppedCells;

    // The first page, as DrawPage(0) lays it out...
    l.CenterMode = false;
    entries.push_back(RefEntry{settings.BeginPos, 0x40, 0x80});
    const int64_t last = int64_t(v.geometry.ViewRows) - 2;
    for (int64_t i = 0; i <= last; ++i)
      if (i == 0 || (i < int64_t(entries.size()) && entries[size_t(i)].start < qv::NoLine))
        LayOut(i);
    // ...and the full pass from its last line on, with nothing to stop it.
    int64_t n = last;
    do {
      linkCountAt.resize(size_t(n) + 1, 0);
      frameModeAt.resize(size_t(n) + 1, false);
      linkCountAt[size_t(n)] = l.LinkCount;
      frameModeAt[size_t(n)] = l.FrameMode;
      LayOut(n);
      ++n;
    } while (n < int64_t(entries.size()) && entries[size_t(n)].start < qv::NoLine);
    lineCount = int32_t(n);
    Entry(n).start = qv::NoLine;
    titleAfterPass = v.doc.DocTitle;
    frameModeAfterPass = l.FrameMode;
    v.screen.CellWriter = qv::BufferCells;
    v.screen.ScreenOutput = true;
    l.SelectedLink = 0;
  }
  ~WholeTable() = default;

  // The document opened again (after a step back in the history): the
  // title and FrameMode are what the pass leaves.
  void Reopened() {
    rig.v.doc.DocTitle = titleAfterPass;
    rig.v.layout.FrameMode = frameModeAfterPass;
  }

  // The line search and the anchors put at the top for a match at pos.
  int64_t LineHolding(int64_t pos) const {
    size_t n = 1;
    while (n < entries.size() && entries[n].start != 0 && entries[n].start <= pos) ++n;
    return int64_t(n) - 1;
  }

  // Draws the page at top as DrawPage does from a table holding every
  // entry, with what the viewer shown draws with (encoding, quoted-printable
  // setting, selection, colours); the reference's own layout state (title,
  // FrameMode) carries on from page to page as the viewer's does.
  void Draw(int64_t top, const qv::Viewer& shown) {
    qv::Viewer& v = rig.v;
    v.encoding.DisplayMap = shown.encoding.DisplayMap;
    v.encoding.EncodingIndex = shown.encoding.EncodingIndex;
    v.settings.QuotedMode = shown.settings.QuotedMode;
    v.layout.SelectedLink = shown.layout.SelectedLink;
    v.colours.AttrMap = shown.colours.AttrMap;
    v.doc.CurrentPath = shown.doc.CurrentPath;
    v.lines.LineCount = lineCount;
    // Line top + k in slot k + 1, and the page drawn from slot 1 (slot 0
    // would be drawn as line 0 even without a line).
    const int rows = v.geometry.ViewRows;
    for (int k = -1; k <= rows + 2; ++k) qv::ClearLineEntry(v, k + 1);
    for (int k = 0; k <= rows; ++k) Put(k + 1, top + k < 0 ? RefEntry{} : Entry(top + k));
    qv::DrawPage(v, 1);
    // A table without a limit keeps what a page's layout wrote into it.
    for (int k = 0; k <= rows; ++k)
      if (top + k >= 0 && Entry(top + k).start >= qv::NoLine) Entry(top + k) = Get(k + 1);
  }

  // The F4 file of a table holding every entry, under the encoding and the
  // quoted-printable setting of shown: the title, then every line laid out
  // from its entry as line 0 of the export.
  std::string Export(const qv::Viewer& shown) {
    qv::Viewer& v = rig.v;
    v.encoding.DisplayMap = shown.encoding.DisplayMap;
    v.encoding.EncodingIndex = shown.encoding.EncodingIndex;
    v.settings.QuotedMode = shown.settings.QuotedMode;
    std::vector<uint8_t> out(v.doc.DocTitle.begin(), v.doc.DocTitle.end());
    qv::ExportState& e = v.exporting;
    e.sink = &out;
    e.pending.assign(qv::ExportBufferBytes, 0);
    e.pendingBytes = 0;
    qv::PutExportLineEnd(v);
    e.OutRow = 1;
    v.screen.CellWriter = qv::TextCells;
    for (int64_t n = 0;; ++n) {
      Put(0, Entry(n));
      Put(1, Entry(n + 1));
      qv::LayoutLine(v, 0, 0);
      --e.OutRow;
      if (Get(1).start >= qv::NoLine) break;
      Entry(n + 1) = Get(1);
    }
    qv::FlushExport(v);
    e.sink = nullptr;
    v.screen.CellWriter = qv::BufferCells;
    return std::string(out.begin(), out.end());
  }

  RenderRig rig;
  std::vector<RefEntry> entries;  // entries[n]: line n; entries[lineCount] holds no line
  std::vector<int16_t> linkCountAt;  // what the pass had at each of its lines
  std::vector<bool> frameModeAt;
  int32_t lineCount = 0;
  std::string titleAfterPass;
  bool frameModeAfterPass = false;

 private:
  RefEntry& Entry(int64_t n) {
    if (n >= int64_t(entries.size())) entries.resize(size_t(n) + 1);
    return entries[size_t(n)];
  }
  void Put(int slot, const RefEntry& e) {
    qv::SetLineStart(rig.v, slot, e.start);
    qv::SetLineFlags(rig.v, slot, e.flags);
    qv::SetLineStyle(rig.v, slot, e.style);
  }
  RefEntry Get(int slot) {
    return RefEntry{qv::LineStart(rig.v, slot), qv::LineFlags(rig.v, slot),
                    qv::LineStyle(rig.v, slot)};
  }
  // Line n laid out from its entry, the next line's entry as the table holds it.
  void LayOut(int64_t n) {
    Put(0, Entry(n));
    Put(1, Entry(n + 1));
    qv::LayoutLine(rig.v, 1, 0);
    Entry(n + 1) = Get(1);
  }
};

// A whole-program rig in the directory of the document that looks at
// every page the key loop shows before it hands out the next key.
class WindowProgram : public qvtest::Rig {
 public:
  explicit WindowProgram(const qvtest::TempDir& tree, int rows = 25)
      : Rig(tree, {.rows = rows, .program = true}) {
    // The second byte of an extended key is read with the page unchanged,
    // and a prompt has the status row: only the key loop's pages count.
    backend.watchKey = [this](int) {
      if (onPage && !backend.ScanCodeNext() && Char(0, 1) == '[') onPage(v);
    };
  }
  ~WindowProgram() { backend.watchKey = nullptr; }

  std::function<void(qv::Viewer&)> onPage;
};

// Compares the page the viewer shows with the reference's page at the same
// top line: the title row, the position indicator and every text row, with
// their attributes, and the links counted. Gives the first difference.
std::string PageDifference(WholeTable& whole, qv::Viewer& shown, int32_t shownCount) {
  const int64_t top = shown.lines.TopLine;
  whole.Draw(top, shown);
  const qv::ScreenReader got{shown.pc};
  const qv::ScreenReader want{whole.rig.pc};
  const int rows = shown.geometry.ViewRows;
  const std::string at = "page at line " + std::to_string(top) + ": ";
  if (shown.layout.LinkCount != whole.rig.v.layout.LinkCount)
    return at + "links " + std::to_string(shown.layout.LinkCount) + " against " +
           std::to_string(whole.rig.v.layout.LinkCount);
  const std::string indicator = qv::PosIndicator(int32_t(top), shownCount);
  if (got.Row(1).substr(0, indicator.size()) != indicator)
    return at + "status row \"" + got.Row(1) + "\" against \"" + indicator + "\"";
  for (int r = 0; r < rows; ++r) {
    if (r == 1) continue;
    if (got.Row(r) != want.Row(r))
      return at + "row " + std::to_string(r) + " \"" + got.Row(r) + "\" against \"" +
             want.Row(r) + "\"";
    for (int c = 0; c < qv::ScreenWidth(shown); ++c)
      if (got.Attr(c, r) != want.Attr(c, r))
        return at + "attribute of row " + std::to_string(r) + " column " + std::to_string(c);
  }
  return "";
}

// Installs the page comparison on a program; counts the pages compared and
// reports the first few differences.
// The count shown is the whole layout's, but for a piece of exactly 10000
// lines, whose table counts 9999 as it always did.
// A page shown right after F4 (exportAt, counted from 0) follows the
// reference's export too, which lays out every line as F4 does.
struct PageChecks {
  int pages = 0;
  int failures = 0;
  std::vector<int64_t> tops;
  int exportAt = -1;
  std::string exported;
  void Watch(WindowProgram& program, WholeTable& whole) {
    program.onPage = [this, &whole](qv::Viewer& v) {
      if (pages == exportAt) exported = whole.Export(v);
      ++pages;
      tops.push_back(v.lines.TopLine);
      const int32_t count = whole.lineCount == qv::MaxLines ? qv::MaxLines - 1 : whole.lineCount;
      const std::string diff = PageDifference(whole, v, count);
      if (!diff.empty() && ++failures <= 3) ADD_FAILURE() << diff;
    };
  }
};

// A long page of what the layout carries from one line to the next:
// styles, links (long ones across line ends, and so many that the link
// count comes round to the selection), centring, preformatted stretches
// with scripts in them, scripts and comments in flowing text, headings,
// lists, rules, references and quoted-printable sequences. extras[b] is
// put in after block b (extras[-1] before the first).
std::string WindowDocument(int blocks, uint32_t seed,
                           const std::map<int, std::string>& extras = {}) {
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
  auto word = [&] {
    std::string w;
    const int n = 2 + pick(9);
    for (int i = 0; i < n; ++i) w += char('a' + pick(26));
    return w;
  };
  auto words = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += word() + (pick(9) == 0 ? "\n" : " ");
    return s;
  };
  // The links from the 56,000th to the 64,000th run over line ends: the
  // one the pass's link count comes round to the selection with is among
  // them, and hands its selected style on to the next line.
  int links = 0;
  auto link = [&](const std::string& href, int n) {
    if (++links >= 56000 && links <= 64000) n = 12;
    return "<a href=" + href + ">" + words(n) + "</a> ";
  };
  std::string d = "<html><head><title>The window</title></head><body>\n";
  if (extras.count(-1) != 0) d += extras.at(-1);
  for (int b = 0; b < blocks; ++b) {
    switch (pick(11)) {
      case 0:
      case 1: {
        d += "<p>";
        for (int k = 0, n = 2 + pick(6); k < n; ++k) {
          switch (pick(6)) {
            case 0: d += "<b>" + words(1 + pick(100)) + "</b> "; break;
            case 1: d += "<i>" + words(1 + pick(5)) + "</i> "; break;
            case 2: d += link("\"p" + word() + ".htm\"", 1 + pick(30)); break;
            case 3: d += "&amp; &lt;" + word() + "&gt; &#65;=41 "; break;
            default: d += words(3 + pick(20)); break;
          }
        }
        break;
      }
      case 2:
        d += "<center>" + words(5 + pick(200)) + "<b>" + words(3 + pick(60)) + "</b></center>\n";
        break;
      case 3: {
        d += "<pre>";
        for (int k = 0, n = 3 + pick(30); k < n; ++k) {
          if (pick(8) == 0) d += "<script>hidden " + word() + "\nshown " + word() + "</script>";
          d += words(1 + pick(14));
          if (pick(5) == 0) d += "<b>" + word() + "</b>";
          d += "\n";
        }
        d += "</pre>\n";
        break;
      }
      case 4:
        d += "<ul>";
        for (int k = 0, n = 1 + pick(6); k < n; ++k) d += "<li>" + words(2 + pick(15));
        d += "</ul>\n";
        break;
      case 5:
        d += "<h" + std::to_string(1 + pick(4)) + ">" + words(1 + pick(6)) + "</h1>\n";
        d += "<h2>" + words(2) + "</h2>";
        break;
      case 6:
        d += words(4) + "<script type=x>if (a < b) { c(); }\n</script>" + words(5) +
             "<!-- a comment <b> with a tag -->" + words(3) + "<style>p {}</style>\n";
        break;
      case 7:
      case 10:
        for (int k = 0, n = 80 + pick(160); k < n; ++k) d += link("s.htm", 1 + pick(4));
        d += "<br>\n";
        break;
      case 8:
        d += "<hr>" + words(6) + "<br><dl><dt>" + word() + "<dd>" + words(8) + "</dl>\n";
        break;
      default:
        d += "<b>" + words(6) + link("\"long.htm\"", 10 + pick(60)) + "</b>" + words(4) + "<i>" +
             words(3) + "<p>" + words(9) + "</i>\n";
        break;
    }
    const auto e = extras.find(b);
    if (e != extras.end()) d += e->second;
  }
  return d;
}

}  // namespace
