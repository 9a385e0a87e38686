// The full pass at opening, as the document loop runs it: open the document,
// reset the line table, detect the encoding, lay out the first page off the
// screen, then every further line until the piece ends. Measured in MB/s over
// a 100 MB HTML file and a 100 MB plain text, beside a plain read of the same
// file in 64 KB pieces (what `cat FILE >/dev/null` does).
//
// The files come from QV_BENCH_HTML and QV_BENCH_TEXT when they are set
// (bench/run.sh passes the corpus files); otherwise both are generated once
// in a temporary directory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

namespace fs = qvbench::fs;

constexpr size_t kGeneratedBytes = 100u * 1024u * 1024u;

// Deterministic filler: words from a small vocabulary, wrapped like prose.
struct WordSource {
  uint32_t x = 20240601u;
  const char* Next() {
    static const char* const kWords[] = {
        "the",    "viewer", "lays",  "out",     "every", "line",    "of",     "a",
        "large",  "file",   "once",  "when",    "it",    "opens",   "so",     "that",
        "paging", "and",    "search", "start",  "from",  "known",   "places", "text",
        "screen", "column", "byte",  "through", "block", "cache",   "mode",   "page"};
    x = x * 1103515245u + 12345u;
    return kWords[(x >> 16) % (sizeof kWords / sizeof kWords[0])];
  }
  uint32_t Roll(uint32_t n) {
    x = x * 1103515245u + 12345u;
    return (x >> 16) % n;
  }
};

std::string GeneratedText(bool html) {
  WordSource w;
  std::string out;
  out.reserve(kGeneratedBytes + 4096);
  if (html) out += "<html><head><title>Generated page</title></head><body>\n";
  while (out.size() < kGeneratedBytes) {
    if (html) {
      switch (w.Roll(4)) {
        case 0: out += "<h2>Section</h2>\n"; break;
        case 1: out += "<p><a href=\"next.htm#s\">a link</a> and <b>bold</b> &amp; more\n"; break;
        default: out += "<p>"; break;
      }
    }
    int lines = 3 + int(w.Roll(6));
    for (int l = 0; l < lines; ++l) {
      size_t lineStart = out.size();
      while (out.size() - lineStart < 66) {
        out += w.Next();
        out += ' ';
      }
      out.back() = '\n';
    }
    if (!html) out += '\n';
  }
  out.resize(kGeneratedBytes);
  return out;
}

fs::path BenchFile(bool html) {
  const char* given = std::getenv(html ? "QV_BENCH_HTML" : "QV_BENCH_TEXT");
  if (given && *given) return fs::absolute(given);
  static const qvbench::BenchDir dir("qvbench_pass");
  static const fs::path htmlFile = dir.Write("pass.htm", GeneratedText(true));
  static const fs::path textFile = dir.Write("pass.asc", GeneratedText(false));
  return html ? htmlFile : textFile;
}

// One opening: the steps of the document loop up to the end of the full pass.
// Returns the bytes the pass covered (the piece, unless the pass stopped
// at slot 10000 before the end of it), or -1 when the file cannot be opened.
int32_t OpenAndPass(qv::Viewer& v, const std::string& dosPath) {
  if (!qvbench::OpenForPass(v, dosPath)) return -1;
  const int32_t reached = qv::RunFullPass(v, qvbench::FirstPassLine(v));
  const int32_t covered = reached < qv::NoLine ? reached : v.doc.DocEnd;
  qvbench::CloseAfterPass(v);
  return covered;
}

// alone: line by line on one core, as on a machine without helpers.
void BM_FullPass(benchmark::State& state, bool html, bool alone) {
  fs::path file = BenchFile(html);
  if (!fs::exists(file)) {
    state.SkipWithError(("no file " + file.string()).c_str());
    return;
  }
  qvbench::BenchViewer f;
  if (!f.ready) {
    state.SkipWithError("no memory for the line table");
    return;
  }
  if (alone) f.v.exporting.LeastForPieces = INT64_MAX;
  std::string dosPath = f.pc.DosFormOf(file.string());
  int64_t bytes = 0;
  int32_t covered = 0;
  for (auto _ : state) {
    covered = OpenAndPass(f.v, dosPath);
    if (covered < 0) {
      state.SkipWithError(("cannot open " + dosPath).c_str());
      return;
    }
    bytes += covered;
  }
  // The rate counts the bytes the pass laid out: a pass that stops at slot
  // 10000 before the end of the piece has read only that far.
  state.SetBytesProcessed(bytes);
  state.counters["lines"] = f.v.lines.LineCount;
  // Lines the pass stepped over with a helper's, and helpers that failed.
  state.counters["helper_lines"] = double(f.v.exporting.LinesFromHelpers);
  state.counters["helper_failures"] = f.v.exporting.HelperFailures;
  state.counters["covered_MB"] = double(covered) / (1024.0 * 1024.0);
  state.counters["file_MB"] = double(fs::file_size(file)) / (1024.0 * 1024.0);
}

// The floor: the same bytes read from the file in 64 KB pieces and touched.
void BM_ReadFile(benchmark::State& state, bool html) {
  fs::path file = BenchFile(html);
  std::vector<char> buf(64 * 1024);
  int64_t bytes = 0;
  for (auto _ : state) {
    std::FILE* fp = std::fopen(file.c_str(), "rb");
    if (!fp) {
      state.SkipWithError(("cannot open " + file.string()).c_str());
      return;
    }
    size_t got;
    uint32_t sum = 0;
    while ((got = std::fread(buf.data(), 1, buf.size(), fp)) > 0) {
      sum += uint8_t(buf[got - 1]);
      bytes += int64_t(got);
    }
    benchmark::DoNotOptimize(sum);
    std::fclose(fp);
  }
  state.SetBytesProcessed(bytes);
}

}  // namespace

BENCHMARK_CAPTURE(BM_FullPass, html, true, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_FullPass, text, false, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_FullPass, html_one_core, true, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_FullPass, text_one_core, false, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ReadFile, html, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ReadFile, text, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
