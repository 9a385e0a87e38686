#!/usr/bin/env bash
# Builds every fuzz harness with clang (libFuzzer, AddressSanitizer, UBSan)
# into build-fuzz and runs them all at once for a bounded time each.
#   tests/fuzz/run_short.sh            60 seconds per harness (make test)
#   tests/fuzz/run_short.sh 1800       a longer run (make fuzz)
#   tests/fuzz/run_short.sh 60 fuzz_paths fuzz_options   only these
# The seeds of tests/fuzz/corpus/<harness>/ (regression inputs of earlier
# findings among them) are run first; the corpus grown in build-fuzz/corpus
# is kept for the next run. Exits non-zero when any harness finds a crash,
# a leak, a hang or a broken check; the input is left in build-fuzz/findings.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-${QV_FUZZ_SECONDS:-60}}
shift || true
build=${QV_FUZZ_BUILD:-$root/build-fuzz}
cxx=${QV_FUZZ_CXX:-clang++}

# A machine with only gcc gets clang and libFuzzer's runtime from Debian.
probe() {
  local dir
  dir=$(mktemp -d) || return 1
  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long){return 0;}\n' \
    >"$dir/p.cpp"
  "$cxx" -fsanitize=fuzzer,address,undefined "$dir/p.cpp" -o "$dir/p" >/dev/null 2>&1
  local rc=$?
  rm -rf "$dir"
  return $rc
}
if ! command -v "$cxx" >/dev/null 2>&1 || ! probe; then
  echo "fuzz: installing clang and libFuzzer (clang, libclang-rt-dev)"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update -qq && \
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq clang libclang-rt-dev >/dev/null
  if ! probe; then
    echo "fuzz: clang with -fsanitize=fuzzer is not usable here" >&2
    exit 1
  fi
fi

cmake -S "$root/tests/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" >/dev/null || exit 1
cmake --build "$build" -j "$(nproc)" >"$build/build.log" 2>&1 || {
  tail -40 "$build/build.log" >&2
  echo "fuzz: build failed (log: $build/build.log)" >&2
  exit 1
}

if [ $# -gt 0 ]; then
  harnesses=("$@")
else
  harnesses=()
  for exe in "$build"/fuzz_*; do
    [ -x "$exe" ] && [ -f "$exe" ] && harnesses+=("$(basename "$exe")")
  done
fi

# Detached from any terminal, with no input: nothing a fuzzed document
# links to (/dev/tty, standard input) can block a run.
detach=""
command -v setsid >/dev/null 2>&1 && detach=setsid

mkdir -p "$build/logs" "$build/findings"
pids=()
for h in "${harnesses[@]}"; do
  corpus="$build/corpus/$h"
  mkdir -p "$corpus" "$build/findings/$h"
  seeds="$root/tests/fuzz/corpus/$h"
  [ -d "$seeds" ] || seeds=""
  dict=()
  [ -f "$root/tests/fuzz/$h.dict" ] && dict=("-dict=$root/tests/fuzz/$h.dict")
  $detach "$build/$h" "$corpus" $seeds "${dict[@]}" \
    -max_total_time="$seconds" -timeout=30 -rss_limit_mb=3072 -max_len=16384 \
    -print_final_stats=1 -artifact_prefix="$build/findings/$h/" \
    </dev/null >"$build/logs/$h.log" 2>&1 &
  pids+=($!)
done

failed=0
printf '%-24s %10s %12s %s\n' harness exec/s executions result
for i in "${!harnesses[@]}"; do
  h=${harnesses[$i]}
  wait "${pids[$i]}"
  rc=$?
  log="$build/logs/$h.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  if [ $rc -eq 0 ]; then
    result=ok
  else
    result="FINDING (rc $rc; log $log; inputs in $build/findings/$h/)"
    failed=1
  fi
  printf '%-24s %10s %12s %s\n' "$h" "${rate:-?}" "${runs:-?}" "$result"
done
if [ $failed -ne 0 ]; then
  for h in "${harnesses[@]}"; do
    log="$build/logs/$h.log"
    if grep -qE '^(==[0-9]+==ERROR|SUMMARY:)|deadly signal|Timeout|out-of-memory' "$log"; then
      echo "---- $h" >&2
      grep -E -B2 -A30 '^==[0-9]+==( )?ERROR' "$log" | head -60 >&2
    fi
  done
  exit 1
fi
echo "fuzz: ${#harnesses[@]} harnesses ran ${seconds}s each without a finding"
