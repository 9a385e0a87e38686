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
  RenderTempDir dir;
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
    whole = std::make_unique<WholeTable>(path, settings);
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

  const qv::LineTable& t = program.viewer->lines;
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
    program.backend->PressExtended(65);
    program.backend->Type(text + "\r");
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
  // The far page is not the big one: its page is left out of the checks.
  program.backend->onPage = [&, watch = program.backend->onPage](qv::Viewer& v) {
    if (v.doc.CurrentPath.find("FAR.HTM") != std::string::npos) {
      checks.tops.push_back(v.lines.TopLine);
      EXPECT_NE(qv::ScreenReader{v.pc}.Row(2).find("the far page"), std::string::npos);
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
