// ReadDocByte over a large document, beside a plain scan of the same bytes
// held in host memory: how much the cache costs per byte.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

namespace fs = qvbench::fs;

constexpr int32_t kBenchBytes = 64 * 1024 * 1024;

// The document: 64 MB of text-like bytes in a temporary file, made once.
struct BenchDocument {
  // Declaration order matters here: members are initialised from top to bottom, and the
  // initialiser of file reads both bytes and dir.
  std::vector<uint8_t> bytes = Bytes();
  qvbench::BenchDir dir{"qvbench"};
  fs::path file = dir.Write("big.txt", std::string(bytes.begin(), bytes.end()));
  static std::vector<uint8_t> Bytes() {
    auto bytes = std::vector<uint8_t>(size_t(kBenchBytes));
    uint32_t x = 12345;
    for (auto& b : bytes) {
      x = x * 1103515245u + 12345u;
      // Bits 16 and up are used because the low bits of such a generator repeat quickly. The
      // remainder 0..94 gives 32..126, printable ASCII without line breaks.
      b = uint8_t(32 + (x >> 16) % 95);
    }
    return bytes;
  }
};

BenchDocument& Document() {
  // Built on the first call and shared by both benchmarks, so generation stays outside the timed
  // loops and both read identical bytes.
  static BenchDocument doc;
  return doc;
}

void BM_ReadDocByte(benchmark::State& state) {
  BenchDocument& doc = Document();
  auto tb = std::make_unique<qv::TestBackend>();
  qv::Machine pc(std::move(tb));
  qv::Viewer v(pc);
  qv::SetUpCache(v, 4);
  int16_t h = qv::OpenDocument(v, pc.DosFormOf(doc.file.string()));
  if (h < 0) {
    state.SkipWithError("cannot open the document");
    return;
  }
  for (auto _ : state) {
    uint32_t sum = 0;
    // Positions rise one by one from 0, so this measures sequential access; the unsigned sum may
    // wrap harmlessly.
    for (int32_t i = 0; i < kBenchBytes; i++) sum += uint32_t(qv::ReadDocByte(v, h, i));
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kBenchBytes);
  qv::CloseDocument(v, h);
  qv::TearDownCache(v);
}

void BM_MemoryScan(benchmark::State& state) {
  BenchDocument& doc = Document();
  const uint8_t* p = doc.bytes.data();
  for (auto _ : state) {
    uint32_t sum = 0;
    for (int32_t i = 0; i < kBenchBytes; i++) {
      // Makes the compiler assume p may have changed, so it must load each byte singly instead of
      // vectorising the loop.
      benchmark::DoNotOptimize(p);
      sum += p[i];
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kBenchBytes);
}

}  // namespace

BENCHMARK(BM_ReadDocByte)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryScan)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
