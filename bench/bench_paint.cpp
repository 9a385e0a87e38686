// Bringing the terminal up to date: the painter's output for a screen whose
// every cell changed (a page turned), at 80x25 and at 240x60, with the
// capabilities of a real terminfo entry (xterm-256color, and vt100 with its
// padding), in screens per second and bytes written per screen.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/terminal_backend.h"
#include "platform/test_backend.h"

namespace {

qv::TerminalCaps CapsOf(const char* term) {
  setenv("TERM", term, 1);
  qv::TerminalCaps caps;
  std::vector<std::pair<std::string, std::string>> keys;
  const int null = open("/dev/null", O_WRONLY);
  if (!qv::LoadTerminfo(null, caps, keys)) caps = qv::AnsiCaps(16);
  close(null);
  caps.monochrome = caps.colours < 8;
  return caps;
}

// Fills the screen with text in a few attributes; odd rounds shift it by
// one character, so that every cell changes from one round to the next.
void FillScreen(qv::Machine& pc, int round) {
  const int rows = pc.ScreenRows(), cols = pc.ScreenColumns();
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const uint8_t ch = uint8_t('a' + (r + c + round) % 26);
      const uint8_t attr = r == 0 ? 0x1F : (c / 9 + round) % 3 == 0 ? 0x17 : 0x07;
      pc.PokeWord(0xB800, uint16_t((r * cols + c) * 2), uint16_t(ch | (attr << 8)));
    }
  }
}

void PaintScreens(benchmark::State& state, const char* term) {
  const int cols = int(state.range(0)), rows = int(state.range(1));
  qv::Machine pc(std::make_unique<qv::TestBackend>(rows, false, cols));
  qv::ScreenPainter painter(CapsOf(term));
  painter.TakeOver(pc);
  int round = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FillScreen(pc, round++);
    state.ResumeTiming();
    const std::string out = painter.Paint(pc, rows, cols);
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_per_screen"] =
      benchmark::Counter(double(bytes) / double(std::max<int64_t>(state.iterations(), 1)));
}

void BM_PaintXterm(benchmark::State& state) { PaintScreens(state, "xterm-256color"); }
void BM_PaintVt100(benchmark::State& state) { PaintScreens(state, "vt100"); }

BENCHMARK(BM_PaintXterm)->Args({80, 25})->Args({240, 60});
BENCHMARK(BM_PaintVt100)->Args({80, 25})->Args({240, 60});

}  // namespace

BENCHMARK_MAIN();
