// The line window over a long piece: after the full pass, what a key that
// leads far from the lines in the slots costs. End (the last page), a jump
// to a line anywhere (as Backspace to a place in the history makes), and a
// search result anywhere (the line that holds a position, then its page):
// each lays the window out again from the checkpoint before the line and
// draws the page. Goal: within 20 ms on any page.
//
// The document comes from QV_BENCH_HTML (bench/run.sh passes the corpus's
// 100 MB page); otherwise a page of 40 MB is generated once.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "bench_support.h"

namespace {

namespace fs = qvbench::fs;

std::string GeneratedPage() {
  std::string page = "<html><title>Window</title><body>\n";
  for (int i = 0; page.size() < (40u << 20); ++i)
    page += "<p>Paragraph " + std::to_string(i) +
            " of words to fill a line or two, <b>bold</b> and <a href=x.htm>a link</a>.\n";
  return page;
}

fs::path PageFile() {
  const char* given = std::getenv("QV_BENCH_HTML");
  if (given && *given) return fs::absolute(given);
  static const qvbench::BenchDir dir("qvbench_window");
  static const fs::path file = dir.Write("window.htm", GeneratedPage());
  return file;
}

// The viewer after opening the page as the document loop does, up to the
// end of the full pass (line by line: the window is what is measured).
struct WindowFixture {
  qvbench::BenchViewer b;
  qv::Viewer& v = b.v;
  bool ready = false;
  WindowFixture() {
    if (!b.ready || !qvbench::OpenForPass(v, b.pc.DosFormOf(PageFile().string()))) return;
    qv::RunFullPass(v, qvbench::FirstPassLine(v));
    v.lines.TopLine = 0;
    v.screen.ScreenOutput = true;
    ready = v.lines.Windowed;
  }
};

WindowFixture& Fixture() {
  static WindowFixture f;
  return f;
}

void Report(benchmark::State& state, const qv::Viewer& v) {
  state.counters["lines"] = v.lines.LineCount;
  state.counters["checkpoints"] = double(v.lines.checkpoints.size());
}

// End: the last page, the window elsewhere.
void BM_WindowEnd(benchmark::State& state) {
  WindowFixture& f = Fixture();
  if (!f.ready) {
    state.SkipWithError("no document of more lines than the table holds");
    return;
  }
  qv::Viewer& v = f.v;
  for (auto _ : state) {
    qv::ForgetWindow(v);
    v.lines.TopLine = std::max(0, v.lines.LineCount - 23);
    qv::DrawPage(v, v.lines.TopLine);
  }
  Report(state, v);
}
BENCHMARK(BM_WindowEnd)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// A page anywhere, as a step back in the history shows it.
void BM_WindowJump(benchmark::State& state) {
  WindowFixture& f = Fixture();
  if (!f.ready) {
    state.SkipWithError("no document of more lines than the table holds");
    return;
  }
  qv::Viewer& v = f.v;
  std::mt19937 rng(5);
  for (auto _ : state) {
    qv::ForgetWindow(v);
    v.lines.TopLine = int32_t(rng() % uint32_t(v.lines.LineCount));
    qv::DrawPage(v, v.lines.TopLine);
  }
  Report(state, v);
}
BENCHMARK(BM_WindowJump)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// A search result anywhere: the line that holds the match, then its page.
void BM_WindowSearchResult(benchmark::State& state) {
  WindowFixture& f = Fixture();
  if (!f.ready) {
    state.SkipWithError("no document of more lines than the table holds");
    return;
  }
  qv::Viewer& v = f.v;
  std::mt19937 rng(7);
  for (auto _ : state) {
    qv::ForgetWindow(v);
    v.lines.TopLine = qv::LineHoldingPosition(v, int32_t(rng() % uint32_t(v.doc.DocEnd)));
    qv::DrawPage(v, v.lines.TopLine);
  }
  Report(state, v);
}
BENCHMARK(BM_WindowSearchResult)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
