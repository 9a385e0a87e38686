// The line window over a piece of more lines than the table's slots hold:
// every page shown through it is the page of the whole document's layout,
// every key reaches every line, and F4 writes every line.
#include "render/line_window_support.h"

#include <map>

#include "shell/shell.h"

namespace {

// About 50,000 lines, with what the key tests look for placed far down.
const std::map<int, std::string> kMarks = {
    {-1, "<a href=\"#deep\">to the deep anchor</a> "},
    {700, "twinmark "},
    {1900, "<p>farlinkmark <a href=\"far.htm\">to the far page</a> "},
    {2500, "twinmark "},
    {2100, "<a name=\"deep\"></a>deepmark "},
    {1500, "<title>A title far down</title>"},
};
constexpr int kBlocks = 3100;

std::string TheDocument() {
  static const std::string doc = WindowDocument(kBlocks, 1801, kMarks) + "finalmark<br>";
  return doc;
}

// The last line that starts before end: where PgDn and Down stop.
int64_t LastLineBefore(const WholeTable& whole, int32_t end) {
  int64_t n = whole.lineCount - 1;
  while (n > 0 && whole.entries[size_t(n)].start >= end) --n;
  return n;
}

// Where a text first stands in the document, from a position on.
int32_t PositionOf(const std::string& doc, const std::string& text, size_t from = 0) {
  return int32_t(doc.find(text, from));
}

struct Opened {
  qvtest::TempDir dir;
  std::string path;
  qv::Settings settings;
  std::unique_ptr<WholeTable> whole;
  Opened(const std::string& doc, const std::string& name = "big.htm",
         const std::vector<std::string>& options = {}) {
    path = dir.Write(name, doc);
    dir.Write("far.htm", "<html><title>Far</title><body>the far page</body></html>");
    for (const std::string& o : options) {
      if (o.rfind("-B", 0) == 0) settings.BeginPos = qv::ParseOptionNumber(o);
      if (o.rfind("-L", 0) == 0) settings.PieceLen = qv::ParseOptionNumber(o);
      if (o == "-Q") settings.QuotedMode = true;
    }
    whole = std::make_unique<WholeTable>(dir, path, settings);
  }
  std::vector<std::string> Args(const std::vector<std::string>& options) const {
    std::vector<std::string> a = options;
    a.push_back(path);
    return a;
  }
};

TEST(RenderLineWindow, EveryPageIsThePageOfTheWholeLayout) {
  Opened o(TheDocument());
  WholeTable& whole = *o.whole;
  ASSERT_GE(whole.lineCount, 50000);
  // The layout state crosses the checkpoints: some lie in links, in bold,
  // in preformatted and in centred stretches; the link count came round to
  // the selection in the pass, which leaves the selected style in entries.
  WindowProgram program(o.dir);
  PageChecks checks;
  checks.Watch(program, whole);
  const int pages = whole.lineCount / 21 + 2;
  for (int i = 0; i < pages; ++i) {
    program.Keys({kPgDn});
    // Now and then the selection moves on, which the page shows.
    if (i % 37 == 0) program.Keys({kTab, kTab});
  }
  program.Keys({kEsc});
  ASSERT_EQ(program.Run({o.path}), 0);
  EXPECT_EQ(checks.failures, 0);
  EXPECT_GE(checks.pages, pages);
  // PgDn went down to the last line that starts before the end.
  EXPECT_EQ(checks.tops.back(), LastLineBefore(whole, int32_t(TheDocument().size())));

  const qv::LineTable& t = program.v.lines;
  EXPECT_TRUE(t.Windowed);
  EXPECT_EQ(t.LineCount, whole.lineCount);
  bool link = false, bold = false, pre = false, centred = false;
  for (const qv::LineCheckpoint& c : t.checkpoints) {
    ASSERT_LT(size_t(c.line), whole.entries.size());
    EXPECT_EQ((RefEntry{c.start, c.flags, c.style}), whole.entries[size_t(c.line)]) << c.line;
    if (c.line > 0) {
      EXPECT_EQ(c.LinkCount, whole.linkCountAt[size_t(c.line)]) << c.line;
      EXPECT_EQ(c.FrameMode, whole.frameModeAt[size_t(c.line)]) << c.line;
    }
    link |= (c.style & 0x10) != 0;
    bold |= (c.style & 0x08) != 0;
    pre |= c.line > 0 && (c.flags & 0x40) != 0;
    centred |= (c.flags & 0x80) != 0;
  }
  EXPECT_TRUE(link && bold && pre && centred) << link << bold << pre << centred << " of " << t.checkpoints.size();
  bool selected = false;
  for (size_t n = 30; n < whole.entries.size(); ++n) selected |= (whole.entries[n].style & 0x30) == 0x30;
  EXPECT_TRUE(selected);
}

}  // namespace

namespace {

// End, PgDn, F7 and Shift-F7, a link followed far down and Backspace back
// to it, an anchor far down: each shows the line the whole document's
// layout has there, with the page of that layout.
TEST(RenderLineWindow, KeysReachEveryLine) {
  const std::string doc = TheDocument();
  Opened o(doc);
  WholeTable& whole = *o.whole;
  const int64_t N = whole.lineCount;
  const int64_t twin1 = whole.LineHolding(PositionOf(doc, "twinmark"));
  const int64_t twin2 = whole.LineHolding(PositionOf(doc, "twinmark", size_t(PositionOf(doc, "twinmark")) + 1));
  const int64_t far = whole.LineHolding(PositionOf(doc, "farlinkmark"));
  const int64_t deep = whole.LineHolding(PositionOf(doc, "<a name=\"deep\">"));
  const int64_t final = whole.LineHolding(PositionOf(doc, "finalmark"));
  // Far apart and far down: every one of them needs the window moved.
  EXPECT_GT(twin2 - twin1, 20000);
  EXPECT_NEAR(double(far), 30000, 2500);
  EXPECT_NEAR(double(deep), 40000, 2500);

  WindowProgram program(o.dir);
  PageChecks checks;
  checks.Watch(program, whole);
  // The key, and the top line of the page it leads to.
  std::vector<int64_t> want = {0};
  auto key = [&](int k, int64_t top) {
    program.Keys({k});
    want.push_back(top);
  };
  auto find = [&](const std::string& text, int64_t top) {
    program.backend.PressExtended(65);
    program.backend.Type(text + "\r");
    want.push_back(top);
  };
  const int64_t last = LastLineBefore(whole, int32_t(doc.size()));
  key(kEnd, N - 23);
  key(kPgDn, last);
  key(kPgDn, last);
  key(kHome, 0);
  key(kUp, 0);
  key(kDown, 1);
  key(kPgUp, 0);
  find("finalmark", final);
  key(kDown, final + 1);
  key(kDown, final + 1);  // the line after the last word starts at the end
  key(kUp, final);
  key(kHome, 0);
  find("twinmark", twin1);
  key(kShiftF7, twin2);
  key(kUp, twin2 - 1);
  key(kPgUp, twin2 - 22);
  key(kHome, 0);
  find("farlinkmark", far);
  key(kEnter, 0);  // the far page, a document of its own
  key(kBackspace, far);
  key(kHome, 0);
  key(kEnter, deep);  // #deep, the first link of the first page
  key(kBackspace, 0);
  program.Keys({kEsc});
  // The far page is not the big one: its page is left out of the checks,
  // and the big one is opened again after it.
  program.onPage = [&, watch = program.onPage](qv::Viewer& v) {
    if (v.doc.CurrentPath.find("FAR.HTM") != std::string::npos) {
      checks.tops.push_back(v.lines.TopLine);
      EXPECT_NE(qv::ScreenReader{v.pc}.Row(2).find("the far page"), std::string::npos);
      whole.Reopened();
      return;
    }
    watch(v);
  };
  ASSERT_EQ(program.Run({o.path}), 0);
  EXPECT_EQ(checks.failures, 0);
  EXPECT_EQ(checks.tops, want);
  EXPECT_EQ(final, N - 2);
}

}  // namespace

namespace {

// F4 writes every line of the piece: as opened, the file -C writes; after
// F8 and Ctrl-Q, the lines of the opening laid out as the viewer shows them.
TEST(RenderLineWindow, ExportWritesEveryLine) {
  Opened o(TheDocument());
  const std::string txt = o.dir.Host("big.txt");
  {
    WindowProgram convert(o.dir);
    ASSERT_EQ(convert.Run({"-C", o.path}), 0);
  }
  const std::string converted = qvtest::ReadFile(txt);
  ASSERT_GT(converted.size(), 2000000u);
  std::filesystem::remove(txt);
  {
    // The reference draws the pages the viewer draws: the title in force
    // is the one they leave.
    WindowProgram program(o.dir);
    PageChecks checks;
    checks.exportAt = 3;
    checks.Watch(program, *o.whole);
    program.Keys({kEnd, kPgUp, kF4, kEsc});
    ASSERT_EQ(program.Run({o.path}), 0);
    EXPECT_EQ(checks.failures, 0);
    EXPECT_TRUE(qvtest::ReadFile(txt) == converted);
    EXPECT_TRUE(checks.exported == converted);
    // The export used the slots: the window comes back for the next page.
    EXPECT_EQ(program.v.lines.TopLine, o.whole->lineCount - 23 - 21);
  }
  std::filesystem::remove(txt);
  {
    WindowProgram program(o.dir);
    PageChecks checks;
    checks.exportAt = 4;
    checks.Watch(program, *o.whole);
    program.Keys({kEnd, kF8, kCtrlQ, kF4, kPgUp, kEsc});
    ASSERT_EQ(program.Run({o.path}), 0);
    EXPECT_EQ(checks.failures, 0);
    const std::string written = qvtest::ReadFile(txt);
    EXPECT_TRUE(written == checks.exported);
    EXPECT_FALSE(written == converted);  // "=41" shows as "A" now
  }
}

// The line starts stay those of the opening whatever F8 and Ctrl-Q did
// since: a window laid out again after them gives the pages of the whole
// document's opening layout, drawn as the viewer now draws.
TEST(RenderLineWindow, WindowsKeepTheOpeningsLineStarts) {
  Opened o(TheDocument(), "big.htm", {"-Q"});
  WindowProgram program(o.dir);
  PageChecks checks;
  checks.Watch(program, *o.whole);
  program.Keys({kF8, kCtrlQ, kEnd, kPgUp, kPgUp, kHome, kPgDn});
  program.backend.PressExtended(65);
  program.backend.Type("twinmark\r");
  program.Keys({kShiftF7, kCtrlQ, kF8, kF8, kPgUp, kHome, kEnd, kEsc});
  ASSERT_EQ(program.Run({"-Q", o.path}), 0);
  EXPECT_EQ(checks.failures, 0);
  EXPECT_EQ(checks.pages, 16);
}

// A FRAME far down: after the pass FrameMode is on for every page, while
// the entries before it carry the link styles the pass gave them.
TEST(RenderLineWindow, FrameModeFromFarDown) {
  Opened o(WindowDocument(1400, 77, {{1000, "<frame src=\"f.htm\">"}}));
  WholeTable& whole = *o.whole;
  // The FRAME lies beyond the first window: the pages before it are laid
  // out again from checkpoints the pass left before FrameMode went on.
  ASSERT_GT(whole.lineCount, 20000);
  ASSERT_GT(std::find(whole.frameModeAt.begin(), whole.frameModeAt.end(), true) -
                whole.frameModeAt.begin(),
            qv::MaxLines + qv::CheckpointLines);
  WindowProgram program(o.dir);
  PageChecks checks;
  checks.Watch(program, whole);
  for (int i = 0; i < whole.lineCount / 21 + 1; ++i) program.Keys({i % 50 == 0 ? kTab : kPgDn});
  program.Keys({kEsc});
  ASSERT_EQ(program.Run({o.path}), 0);
  EXPECT_EQ(checks.failures, 0);
  bool before = false, after = false;
  for (const qv::LineCheckpoint& c : program.v.lines.checkpoints) {
    before |= c.line > 0 && !c.FrameMode;
    after |= c.FrameMode;
  }
  EXPECT_TRUE(before && after);
  EXPECT_TRUE(program.v.layout.FrameMode);
  // Lines before the FRAME start inside links.
  int linked = 0;
  for (size_t n = 1; n < whole.entries.size() && !whole.frameModeAt[std::min(n, whole.frameModeAt.size() - 1)]; ++n)
    linked += (whole.entries[n].style & 0x10) != 0;
  EXPECT_GT(linked, 100);
}

// The helpers of the full pass step over lines instead of laying them
// out: the checkpoints come out as line by line.
TEST(RenderLineWindow, CheckpointsOnEveryCoreAsOnOne) {
  Opened o(TheDocument());
  std::vector<std::vector<int64_t>> runs;
  for (int64_t least : {INT64_MAX, int64_t(0)}) {
    WindowProgram program(o.dir);
    program.v.exporting.LeastForPieces = least;
    program.v.exporting.PassPieceBytes = 20000;
    program.Keys({kEsc});
    ASSERT_EQ(program.Run({o.path}), 0);
    std::vector<int64_t> run = {program.v.lines.LineCount};
    for (const qv::LineCheckpoint& c : program.v.lines.checkpoints)
      run.insert(run.end(), {c.line, c.start, c.flags, c.style, c.FrameMode, c.LinkCount});
    runs.push_back(run);
  }
  EXPECT_GT(runs[0].size(), 80u);
  EXPECT_TRUE(runs[0] == runs[1]);
}

// Numbered text lines, the last without a line end.
std::string Rows(int from, int count) {
  std::string s;
  for (int i = from; i < from + count; ++i) s += "row " + std::to_string(i) + (i + 1 < from + count ? "\n" : "");
  return s;
}

// A piece of exactly 10000 lines is shown as it always was (9999 counted);
// one more line and it is seen through the window, every line counted.
TEST(RenderLineWindow, TenThousandLinesAndOneMore) {
  struct Case {
    int lines;
    int32_t count;
    const char* endStatus;
  };
  for (const Case& c : {Case{10000, 9999, "[9976/9999]\xDB"}, Case{10001, 10001, "[ 9978/10001]\xDB"}}) {
    SCOPED_TRACE(c.lines);
    const std::string doc = Rows(0, c.lines);
    Opened o(doc, "rows.asc");
    WindowProgram program(o.dir);
    PageChecks checks;
    checks.Watch(program, *o.whole);
    std::string status;
    program.Keys({kEnd, kDown, kDown, kDown, kPgDn, kUp, kF4, kHome, kEsc});
    ASSERT_EQ(program.Run({o.path}), 0);
    EXPECT_EQ(checks.failures, 0);
    EXPECT_EQ(program.v.lines.Windowed, c.lines > qv::MaxLines);
    EXPECT_EQ(program.v.lines.LineCount, c.count);
    const std::vector<int64_t> want = {0, c.count - 23, c.count - 22, c.count - 21, c.count - 20,
                                       c.lines - 1, c.lines - 2, c.lines - 2, 0};
    EXPECT_EQ(checks.tops, want);
    std::string text = " No Title" + std::string(11, ' ') + "\r\n";
    for (int i = 0; i < c.lines; ++i) text += "\r\nrow " + std::to_string(i);
    EXPECT_TRUE(qvtest::ReadFile(o.dir.Host("rows.txt")) == text);
  }
}

}  // namespace

namespace {

// A piece set with -B and -L holds more lines than the table: it is seen
// whole through the window, and F4 writes the file -C writes for it.
TEST(RenderLineWindow, PieceOfALongerFile) {
  const std::string doc = Rows(0, 40000);
  const size_t from = doc.find("row 5000\n");
  const size_t to = doc.find("row 31000\n");
  const std::vector<std::string> piece = {"-B" + std::to_string(from),
                                          "-L0x" + [&] {
                                            char hex[16];
                                            std::snprintf(hex, sizeof hex, "%zx", to - from);
                                            return std::string(hex);
                                          }()};
  Opened o(doc, "piece.asc", piece);
  WholeTable& whole = *o.whole;
  EXPECT_EQ(whole.lineCount, 26001);  // rows 5000 to 30999 and the empty line after
  const std::string txt = o.dir.Host("piece.txt");
  {
    WindowProgram convert(o.dir);
    ASSERT_EQ(convert.Run(o.Args({"-C", piece[0], piece[1]})), 0);
  }
  const std::string converted = qvtest::ReadFile(txt);
  std::filesystem::remove(txt);
  WindowProgram program(o.dir);
  PageChecks checks;
  checks.Watch(program, whole);
  program.Keys({kEnd, kPgUp, kF4, kHome});
  program.backend.PressExtended(65);
  program.backend.Type("row 2900\r");  // row 29000 first, in the piece
  program.Keys({kShiftF7, kPgDn, kPgDn, kEsc});
  ASSERT_EQ(program.Run(o.Args(piece)), 0);
  EXPECT_EQ(checks.failures, 0);
  const int64_t row29000 = 29000 - 5000;
  const std::vector<int64_t> want = {0, 26001 - 23, 26001 - 44, 26001 - 44, 0, row29000,
                                     row29000 + 1, row29000 + 22, row29000 + 43};
  EXPECT_EQ(checks.tops, want);
  EXPECT_TRUE(qvtest::ReadFile(txt) == converted);
  EXPECT_NE(converted.find("\r\nrow 30999"), std::string::npos);
}

// A piece that begins before the file (a negative -B) can have a line that
// starts at 0 after line 0, which ends the search's walk as the design's
// walk does: the match is shown from line 0, in a window as in a table.
TEST(RenderLineWindow, PieceBeginningBeforeTheFile) {
  for (int rows : {3000, 15000}) {
    SCOPED_TRACE(rows);
    const std::string doc = Rows(0, rows);
    Opened o(doc, "early.asc", {"-B0xFFFFFFB0"});  // -80: line 0 is 80 bytes before the file
    WholeTable& whole = *o.whole;
    ASSERT_EQ(whole.entries[1].start, 0);
    WindowProgram program(o.dir);
    PageChecks checks;
    checks.Watch(program, whole);
    program.Keys({kEnd});
    program.backend.PressExtended(65);
    program.backend.Type("row " + std::to_string(rows - 5) + "\r");
    program.Keys({kEnd, kShiftF7, kEsc});
    ASSERT_EQ(program.Run(o.Args({"-B0xFFFFFFB0"})), 0);
    EXPECT_EQ(checks.failures, 0);
    const std::vector<int64_t> want = {0, whole.lineCount - 23, 0, whole.lineCount - 23, 0};
    EXPECT_EQ(checks.tops, want);
    EXPECT_EQ(whole.LineHolding(PositionOf(doc, "row " + std::to_string(rows - 5))), 0);
  }
}

}  // namespace

namespace {

// A resize far down a long page: the document is laid out again for the
// new width, and the line that holds the old top line's first character,
// found through the new checkpoints, comes to the top; every page before
// and after is the page of the whole document's layout at its size.
TEST(RenderLineWindow, AResizeFarDownKeepsTheTopLinesText) {
  const std::string doc = TheDocument();
  Opened o(doc);
  WholeTable wide(o.dir, o.path, o.settings, 40, 120);
  const int64_t twin2 = o.whole->LineHolding(
      PositionOf(doc, "twinmark", size_t(PositionOf(doc, "twinmark")) + 1));
  const int64_t twin1 = o.whole->LineHolding(PositionOf(doc, "twinmark"));
  const int32_t topByte = o.whole->entries[size_t(twin2 + 1)].start;
  WindowProgram program(o.dir);
  PageChecks checks;
  int failures = 0;
  bool wasWide = false;
  program.onPage = [&](qv::Viewer& v) {
    const bool isWide = qv::ScreenWidth(v) == 120;
    // A new width lays the document out again from its first line.
    if (isWide != wasWide) (isWide ? wide : *o.whole).Reopened();
    wasWide = isWide;
    checks.tops.push_back(v.lines.TopLine);
    const std::string diff =
        PageDifference(isWide ? wide : *o.whole, v, isWide ? wide.lineCount : o.whole->lineCount);
    if (!diff.empty() && ++failures <= 3) ADD_FAILURE() << (isWide ? "wide " : "") << diff;
  };
  program.backend.PressExtended(65);
  program.backend.Type("twinmark\r");
  program.Keys({kShiftF7, kDown});
  program.backend.ResizeAfterKeys(40, 120);
  program.Keys({Extended(64), kPgDn, kEnd, kPgUp});
  program.backend.ResizeAfterKeys(25, 80);
  program.Keys({Extended(64), kEsc});
  ASSERT_EQ(program.Run({o.path}), 0);
  EXPECT_EQ(failures, 0);
  // The page after Down is not looked at: the resize comes before the
  // next key. The line that holds its first byte comes to the top, at each
  // new width.
  const int64_t wideTop = wide.LineHolding(topByte);
  EXPECT_GT(wideTop, qv::MaxLines);
  const int64_t wideEnd = wide.lineCount - 23;
  const int64_t narrowTop = o.whole->LineHolding(wide.entries[size_t(wideEnd - 36)].start);
  const std::vector<int64_t> want = {0,           twin1,   twin2,   wideTop, wideTop,
                                     wideTop + 36, wideEnd, narrowTop, narrowTop};
  EXPECT_EQ(checks.tops, want);
}

}  // namespace
