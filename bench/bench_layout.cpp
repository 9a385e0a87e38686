// The line layout on its own: the full pass at opening (first page off the
// screen, then every further line until the end of the piece) over a large
// generated HTML page and a large plain text, in MB/s, beside
// `cat FILE > /dev/null` on the same file in the same run. The HTML mixes
// every kind of markup the layout handles (paragraphs, headings, lists,
// tables, links, bold and italic, comments, scripts, references).
//
// QV_LAYOUT_MB sets the size of each generated file (default 100).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "platform/test_backend.h"
#include "render/render.h"
#include "shell/shell.h"
#include "store/store.h"

namespace {

namespace fs = std::filesystem;

size_t LayoutBenchBytes() {
  const char* mb = std::getenv("QV_LAYOUT_MB");
  const long n = (mb != nullptr) ? std::atol(mb) : 100;
  return size_t(n > 0 ? n : 100) * 1024u * 1024u;
}

struct Words {
  uint32_t x = 7u;
  uint32_t Roll(uint32_t n) {
    x = x * 1664525u + 1013904223u;
    return (x >> 8) % n;
  }
  const std::string& Next() {
    static const std::string kWords[] = {
        "layout", "line",  "of",    "a",      "document", "is",    "laid",   "out",
        "once",   "when",  "the",   "viewer", "opens",    "it",    "every",  "byte",
        "goes",   "through", "cache", "and",  "display",  "map",   "to",     "screen",
        "text",   "with",  "tags",  "words",  "wrap",     "at",    "column", "eighty"};
    return kWords[Roll(sizeof kWords / sizeof kWords[0])];
  }
};

void AddProse(std::string& out, Words& w, int words) {
  for (int i = 0; i < words; ++i) {
    out += w.Next();
    out += (i % 11 == 10) ? '\n' : ' ';
  }
}

std::string MakeHtml(size_t size) {
  Words w;
  std::string out = "<html><head><title>Layout bench</title>\n"
                    "<style>body { margin: 0 }</style></head><body>\n";
  while (out.size() < size) {
    switch (w.Roll(8)) {
      case 0:
        out += "<h2>Section heading</h2>\n";
        break;
      case 1:
        out += "<ul>\n";
        for (int i = 0; i < 4; ++i) {
          out += "<li><a href=\"page" + std::to_string(i) + ".htm#part\">";
          AddProse(out, w, 3);
          out += "</a>\n";
        }
        out += "</ul>\n";
        break;
      case 2:
        out += "<table><tr><td>cell</td><td>&copy; 2024</td><td><b>bold</b></td></tr>"
               "<tr><td>&eacute;t&eacute;</td><td>&#65;&#66;</td><td><i>x</i></td></tr>"
               "</table>\n";
        break;
      case 3:
        out += "<!-- a comment with <b>markup</b> inside -->\n"
               "<script>var x = 1;\nif (x < 2) { x = 3; }\n</script>\n";
        break;
      default:
        out += "<p>";
        AddProse(out, w, 40 + int(w.Roll(60)));
        out += " <b>strong</b> &amp; <em>em</em> &lt;tag&gt;\n";
        break;
    }
  }
  out.resize(size);
  return out;
}

std::string MakeText(size_t size) {
  Words w;
  std::string out;
  out.reserve(size + 256);
  while (out.size() < size) {
    const size_t lineStart = out.size();
    while (out.size() - lineStart < 60 + w.Roll(15)) {
      out += w.Next();
      out += ' ';
    }
    out.back() = '\n';
    if (w.Roll(6) == 0) out += '\n';
  }
  out.resize(size);
  return out;
}

struct LayoutBenchFiles {
  fs::path dir, html, text;
  LayoutBenchFiles() {
    dir = fs::temp_directory_path() / ("qvlayoutbench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    html = dir / "big.htm";
    text = dir / "big.txt";
    const size_t size = LayoutBenchBytes();
    for (auto [path, isHtml] : {std::pair{html, true}, std::pair{text, false}}) {
      const std::string bytes = isHtml ? MakeHtml(size) : MakeText(size);
      std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
  }
  ~LayoutBenchFiles() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

LayoutBenchFiles& Files() {
  static LayoutBenchFiles files;
  return files;
}

// The viewer as the main sequence leaves it before the document loop.
struct LayoutBenchViewer {
  qv::Machine pc;
  qv::Viewer v;
  bool ready = false;
  LayoutBenchViewer() : pc(std::make_unique<qv::TestBackend>()), v(pc) {
    qv::SetUpScreen(v);
    qv::SetUpCache(v, 4);
    if (!qv::AllocDosBlock(pc, v.lines.block, qv::LineTableBytes)) return;
    qv::AttachLineTable(v);
    ready = true;
  }
  ~LayoutBenchViewer() {
    if (ready) qv::FreeDosBlock(pc, v.lines.block);
    qv::TearDownCache(v);
  }
};

// One opening as the document loop does it; gives the bytes laid out.
int64_t LayOutDocument(qv::Viewer& v, const std::string& dosPath) {
  v.layout.PreMode = true;
  v.layout.FrameMode = false;
  v.doc.DocHandle = qv::OpenDocument(v, dosPath);
  if (v.doc.DocHandle < 0) return -1;
  v.doc.DocEnd = qv::DocumentSize(v, v.doc.DocHandle);
  qv::ResetLineTable(v);
  v.lines.TopLine = 0;
  qv::SelectEncoding(v);
  v.layout.SelectedLink = 0;
  v.layout.LinkCount = 0;
  v.screen.ScreenOutput = false;
  qv::DrawPage(v, 0);
  int32_t& n = v.lines.TopLine;
  n = int32_t(v.geometry.ViewRows) - 2;
  do {
    qv::LayoutLine(v, 1, int16_t(n));
    ++n;
  } while (qv::HasLine(v, n) && n < qv::MaxLines);
  v.lines.LineCount = n >= qv::MaxLines ? int32_t(qv::MaxLines - 1) : n;
  qv::SetLineStart(v, n < qv::MaxLines ? n : qv::MaxLines, qv::NoLine);
  const int64_t laid = v.doc.DocEnd;
  qv::CloseDocument(v, v.doc.DocHandle);
  v.doc.DocHandle = -1;
  return laid;
}

double CatSeconds(const fs::path& file) {
  const std::string command = "cat '" + file.string() + "' > /dev/null";
  const auto t0 = std::chrono::steady_clock::now();
  const int rc = std::system(command.c_str());
  const auto t1 = std::chrono::steady_clock::now();
  return rc == 0 ? std::chrono::duration<double>(t1 - t0).count() : -1.0;
}

void BM_LayoutFullPass(benchmark::State& state, bool html) {
  const fs::path file = html ? Files().html : Files().text;
  LayoutBenchViewer b;
  if (!b.ready) {
    state.SkipWithError("no memory for the line table");
    return;
  }
  const std::string dosPath = b.pc.DosFormOf(file.string());
  int64_t bytes = 0;
  for (auto _ : state) {
    const int64_t laid = LayOutDocument(b.v, dosPath);
    if (laid < 0) {
      state.SkipWithError("cannot open the document");
      return;
    }
    bytes += laid;
  }
  state.SetBytesProcessed(bytes);
  state.counters["LineCount"] = b.v.lines.LineCount;
  const double cat = CatSeconds(file);
  state.counters["cat_MB_per_s"] =
      cat > 0 ? double(fs::file_size(file)) / (1024.0 * 1024.0) / cat : 0.0;
}

BENCHMARK_CAPTURE(BM_LayoutFullPass, html, true)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_LayoutFullPass, text, false)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
