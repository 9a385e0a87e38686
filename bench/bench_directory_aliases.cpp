// The aliases of one directory's entries, made every time the resolver
// lists a directory it does not keep: names of their own 8.3 form, long
// names whose rule aliases do not collide, and long names that all collide
// (numbered ~1 .. ~5000), beside the component rule alone for each name.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/short_names.h"

namespace {

constexpr int kEntries = 5000;

std::vector<std::string> Names(const char* format, int count) {
  std::vector<std::string> names;
  char buf[64];
  for (int i = 0; i < count; ++i) {
    // A spread of first letters, so that long names of the second kind
    // differ in their first six characters.
    const unsigned x = unsigned(i) * 2654435761u;
    std::snprintf(buf, sizeof buf, format, char('a' + x % 26), char('a' + (x >> 8) % 26),
                  char('a' + (x >> 16) % 26), i);
    names.push_back(buf);
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

const std::vector<std::string>& Kind(int kind) {
  static const std::vector<std::string> shortNames = Names("%c%c%c%05d.htm", kEntries);
  static const std::vector<std::string> longNames = Names("%c%c%c%05d_long_name.html", kEntries);
  static const std::vector<std::string> colliding = Names("some_long_%c%c%c_%05d.html", kEntries);
  return kind == 0 ? shortNames : kind == 1 ? longNames : colliding;
}

void BM_DirectoryAliases(benchmark::State& state) {
  const std::vector<std::string>& names = Kind(int(state.range(0)));
  for (auto _ : state) {
    std::vector<std::string> aliases = qv::DirectoryAliases(names);
    benchmark::DoNotOptimize(aliases.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(names.size()));
}
BENCHMARK(BM_DirectoryAliases)->Arg(0)->Arg(1)->Arg(2)->ArgNames({"kind"});

// The rule alone for every name: what a listing cost before aliases were
// told apart.
void BM_RuleAliasOnly(benchmark::State& state) {
  const std::vector<std::string>& names = Kind(int(state.range(0)));
  for (auto _ : state) {
    std::vector<std::string> aliases;
    aliases.reserve(names.size());
    for (const std::string& n : names) aliases.push_back(qv::DosAliasOf(n));
    benchmark::DoNotOptimize(aliases.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(names.size()));
}
BENCHMARK(BM_RuleAliasOnly)->Arg(0)->Arg(1)->Arg(2)->ArgNames({"kind"});

}  // namespace

BENCHMARK_MAIN();
