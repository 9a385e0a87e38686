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
#include <string>

#include "bench_support.h"

namespace {

namespace fs = qvbench::fs;

size_t LayoutBenchBytes() { return qvbench::MegabytesFrom("QV_LAYOUT_MB", 100); }

struct Words : qvbench::Lcg {
  Words() : Lcg(7u) {}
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
  qvbench::BenchDir dir{"qvlayoutbench"};
  fs::path html = dir.Write("big.htm", MakeHtml(LayoutBenchBytes()));
  fs::path text = dir.Write("big.txt", MakeText(LayoutBenchBytes()));
};

LayoutBenchFiles& Files() {
  static LayoutBenchFiles files;
  return files;
}

// One opening as the document loop does it, then every line laid out one
// after the other on one core; gives the bytes laid out.
int64_t LayOutDocument(qv::Viewer& v, const std::string& dosPath) {
  if (!qvbench::OpenForPass(v, dosPath)) return -1;
  int32_t& n = v.lines.TopLine;
  n = qvbench::FirstPassLine(v);
  do {
    qv::LayoutLine(v, 1, int16_t(n));
    ++n;
  } while (qv::HasLine(v, n) && n < qv::MaxLines);
  v.lines.LineCount = n >= qv::MaxLines ? int32_t(qv::MaxLines - 1) : n;
  qv::SetLineStart(v, n < qv::MaxLines ? n : qv::MaxLines, qv::NoLine);
  const int64_t laid = v.doc.DocEnd;
  qvbench::CloseAfterPass(v);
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
  qvbench::BenchViewer b;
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
