// FindText throughput: one scan over a large document for a pattern that
// does not occur, so every byte is a candidate. Reported in bytes per
// second of document scanned.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "nav/nav.h"

namespace {

namespace fs = qvbench::fs;

constexpr int32_t kFindBytes = 32 * 1024 * 1024;

// 32 MB of word-like text with line breaks, made once in a temporary file.
struct FindDocument {
  qvbench::BenchDir dir{"qvbench_find"};
  fs::path file = dir.Write("words.txt", Words());
  static std::string Words() {
    const char* words[] = {"the ", "viewer ", "shows ", "each ", "page ", "of ", "text ",
                           "and ", "every ", "line ", "is ", "laid ", "out ", "once ", "\r\n"};
    std::string text;
    text.reserve(size_t(kFindBytes) + 16);
    uint32_t x = 2463534242u;
    while (text.size() < size_t(kFindBytes)) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      text += words[x % 15];
    }
    text.resize(size_t(kFindBytes));
    return text;
  }
};

FindDocument& Document() {
  static FindDocument doc;
  return doc;
}

void RunFind(benchmark::State& state, const std::string& pattern) {
  FindDocument& doc = Document();
  auto tb = std::make_unique<qv::TestBackend>();
  qv::Machine pc(std::move(tb));
  qv::Viewer v(pc);
  qv::SetUpCache(v, 4);
  v.doc.DocHandle = qv::OpenDocument(v, pc.DosFormOf(doc.file.string()));
  if (v.doc.DocHandle < 0) {
    state.SkipWithError("cannot open the document");
    return;
  }
  v.doc.DocEnd = qv::DocumentSize(v, v.doc.DocHandle);
  qv::SelectEncoding(v);
  for (auto _ : state) {
    int32_t at = qv::FindText(v, pattern, 0);
    benchmark::DoNotOptimize(at);
    if (at != qv::NotFound) state.SkipWithError("the pattern was found");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * v.doc.DocEnd);
  qv::CloseDocument(v, v.doc.DocHandle);
  qv::TearDownCache(v);
}

// A first character that never occurs: one compare per byte.
void BM_FindTextRareFirst(benchmark::State& state) { RunFind(state, "Quenlow"); }
// A common first character with long partial matches ("the viewer shows"
// followed by something else), blanks and line breaks skipped inside them.
void BM_FindTextPartialMatches(benchmark::State& state) {
  RunFind(state, "the viewer shows each page of nothing");
}

}  // namespace

BENCHMARK(BM_FindTextRareFirst)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindTextPartialMatches)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
