#!/usr/bin/env bash
# The benchmark suite: corpus, whole-process times and peak memory of the
# viewer's convert mode beside the text browsers' dumps and cat, the opening
# and the search in tmux, the Google Benchmarks, and the table at the end.
#
#   bench/run.sh [--quick] [--no-install] [--readme] [--profile] [--cores]
#
#   --quick       2 runs per measurement and only the 1 MB and 20 MB files
#   --no-install  do not install missing programs from Debian's packages
#   --readme      write the tables and the machine into bench/README.md
#   --profile     also profile quenlow -C under callgrind (or perf)
#   --cores       only the helpers-and-cores rounds (the convert and the full
#                 pass with helpers beside one core: on the machine as it
#                 is, pinned to one core, to two, and beside a load of busy
#                 processes)
#
# Environment: QV_BUILD (build directory, default ./build), QV_BENCH_DIR
# (work directory, default /tmp/qvbench), QV_BENCH_RUNS (runs per
# measurement, default 5), QV_BENCH_LIMIT (seconds before a program counts
# as too slow on a file, default 120), QV_COMPARE (another build's quenlow,
# run side by side with this one in the helpers-and-cores rounds; its full
# pass too when a bench_full_pass lies beside it), QV_BENCH_CORES_RUNS
# (helpers-and-cores rounds, default 11).
set -u

HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(dirname "$HERE")
BUILD=$(cd "${QV_BUILD:-$ROOT/build}" 2>/dev/null && pwd) || { echo "bench: no build directory ${QV_BUILD:-$ROOT/build}; run 'make bench'" >&2; exit 1; }
WORK=${QV_BENCH_DIR:-/tmp/qvbench}
RUNS=${QV_BENCH_RUNS:-5}
export QV_BENCH_LIMIT=${QV_BENCH_LIMIT:-120}
LIMIT=$QV_BENCH_LIMIT
CORE_RUNS=${QV_BENCH_CORES_RUNS:-11}
QUICK=0 INSTALL=1 README=0 PROFILE=0 CORES_ONLY=0
for arg in "$@"; do
  case $arg in
    --quick) QUICK=1; RUNS=2; CORE_RUNS=${QV_BENCH_CORES_RUNS:-3} ;;
    --no-install) INSTALL=0 ;;
    --readme) README=1 ;;
    --profile) PROFILE=1 ;;
    --cores) CORES_ONLY=1 ;;
    *) echo "usage: bench/run.sh [--quick] [--no-install] [--readme] [--profile] [--cores]" >&2; exit 2 ;;
  esac
done

QV=$BUILD/quenlow
[ -x "$QV" ] || { echo "bench: $QV is missing; run 'make bench'" >&2; exit 1; }
COMPARE=
if [ -n "${QV_COMPARE:-}" ]; then
  COMPARE=$(cd "$(dirname "$QV_COMPARE")" 2>/dev/null && pwd)/$(basename "$QV_COMPARE")
  [ -x "$COMPARE" ] || { echo "bench: QV_COMPARE=$QV_COMPARE is not a program" >&2; exit 1; }
fi
CORPUS=$WORK/corpus
SCRATCH=$WORK/scratch
mkdir -p "$WORK" "$SCRATCH"
log() { printf '%s\n' "bench: $*" >&2; }

# ---- programs ----------------------------------------------------------------
# command -> Debian package; the helpers-and-cores rounds alone need taskset.
declare -A PKG=([hyperfine]=hyperfine [tmux]=tmux [w3m]=w3m [lynx]=lynx [links]=links
                [elinks]=elinks [html2text]=html2text [iconv]=libc-bin [taskset]=util-linux)
[ "$CORES_ONLY" = 1 ] && PKG=([taskset]=util-linux)
missing=()
for c in "${!PKG[@]}"; do command -v "$c" >/dev/null || missing+=("${PKG[$c]}"); done
[ -x /usr/bin/time ] || [ "$CORES_ONLY" = 1 ] || missing+=(time)
if [ "$PROFILE" = 1 ] && ! command -v valgrind >/dev/null; then missing+=(valgrind); fi
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$INSTALL" = 1 ]; then
    SUDO=; [ "$(id -u)" = 0 ] || SUDO="sudo -n"
    log "installing ${missing[*]}"
    $SUDO apt-get update -qq >/dev/null 2>&1
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null 2>&1 ||
      log "could not install every package; the missing programs are reported as such"
  else
    log "not installed: ${missing[*]}"
  fi
fi
if [ "$CORES_ONLY" = 0 ]; then
  for c in hyperfine tmux; do command -v $c >/dev/null || { log "$c is needed"; exit 1; }; done
  [ -x /usr/bin/time ] || { log "/usr/bin/time is needed"; exit 1; }
fi

# ---- corpus -------------------------------------------------------------------
if ! head -1 "$CORPUS/MANIFEST" 2>/dev/null | grep -qx 'generator 1'; then
  log "writing the corpus into $CORPUS"
  python3 "$HERE/make_corpus.py" "$CORPUS" || exit 1
fi
SEARCH_WORD=$(sed -n 's/^search-word //p' "$CORPUS/MANIFEST")
if [ "$QUICK" = 1 ]; then
  FILES=(html1.htm html20.htm nobrk20.asc tags20.htm ru-koi8.asc ru-1251.asc ru-88595.asc ru-cp866.asc)
else
  FILES=(html1.htm html20.htm html100.htm text50.asc nobrk20.asc tags20.htm
         ru-koi8.asc ru-1251.asc ru-88595.asc ru-cp866.asc)
fi

# ---- helpers and cores -------------------------------------------------------------
# A layout with helpers must never be slower than the same layout on one
# core: the convert (whole process) and the full pass (bench_full_pass) with
# helpers, beside the same with helpers off (QUENLOW_HELPERS=0; the pass's
# one-core benchmark), on the machine as it is, pinned to one core, pinned
# to two, and beside as many busy processes as there are cores; QV_COMPARE's
# program in the same rounds. Every round runs every command once, in turn,
# so that a machine that changes speed meanwhile changes every row alike.
CORES=$WORK/cores.tsv
: >"$CORES"
read -r PIN_A PIN_B SPIN_COUNT < <(python3 -c 'import os; c = sorted(os.sched_getaffinity(0)); print(c[-1], c[-2] if len(c) > 1 else c[-1], len(c))')
COMPARE_PASS=
if [ -n "$COMPARE" ] && [ -x "$(dirname "$COMPARE")/bench_full_pass" ]; then
  COMPARE_PASS=$(dirname "$COMPARE")/bench_full_pass
fi
SPINNERS=()
stop_load() {
  if [ ${#SPINNERS[@]} -gt 0 ]; then
    kill "${SPINNERS[@]}" 2>/dev/null
    wait "${SPINNERS[@]}" 2>/dev/null
  fi
  SPINNERS=()
}
trap stop_load EXIT
if [ "$QUICK" = 1 ]; then
  CORE_FILES=(html1.htm html20.htm nobrk20.asc)
  CORE_HTML=$CORPUS/html20.htm CORE_TEXT=$CORPUS/nobrk20.asc
else
  CORE_FILES=(html1.htm html100.htm text100.asc)
  CORE_HTML=$CORPUS/html100.htm CORE_TEXT=$CORPUS/text100.asc
fi
for f in "${CORE_FILES[@]}"; do cp "$CORPUS/$f" "$SCRATCH/$f"; done
LOAD_BEFORE=$(cut -d' ' -f1-4 /proc/loadavg 2>/dev/null)
command -v taskset >/dev/null || log "taskset is not installed: no pinned rounds"
for situation in free one two loaded; do
  case $situation in
    free) pin= desc="as it is" ;;
    one) pin="taskset -c $PIN_A " desc="taskset -c $PIN_A" ;;
    two) pin="taskset -c $PIN_B,$PIN_A " desc="taskset -c $PIN_B,$PIN_A" ;;
    loaded) pin= desc="beside $SPIN_COUNT busy processes" ;;
  esac
  if [ -n "$pin" ] && ! command -v taskset >/dev/null; then continue; fi
  config=$WORK/cores-config.tsv
  : >"$config"
  for f in "${CORE_FILES[@]}"; do
    printf 'convert\t%s\t%s\thelpers\tproc\t%s%s -C %s\n' "$desc" "$f" "$pin" "$QV" "$SCRATCH/$f"
    printf 'convert\t%s\t%s\tone core\tproc\t%senv QUENLOW_HELPERS=0 %s -C %s\n' "$desc" "$f" "$pin" "$QV" "$SCRATCH/$f"
    if [ -n "$COMPARE" ]; then
      printf 'convert\t%s\t%s\tcompare\tproc\t%s%s -C %s\n' "$desc" "$f" "$pin" "$COMPARE" "$SCRATCH/$f"
    fi
  done >>"$config"
  for kind in html text; do
    if [ $kind = html ]; then file=$CORE_HTML; else file=$CORE_TEXT; fi
    for p in "helpers:$BUILD/bench_full_pass:$kind" "one core:$BUILD/bench_full_pass:${kind}_one_core" \
             "compare:$COMPARE_PASS:$kind" "compare, one core:$COMPARE_PASS:${kind}_one_core"; do
      IFS=: read -r label exe bench <<<"$p"
      if [ -z "$exe" ] || [ ! -x "$exe" ]; then continue; fi
      printf 'pass\t%s\t%s\t%s\tgbench\t%senv QV_BENCH_HTML=%s QV_BENCH_TEXT=%s %s --benchmark_filter=^BM_FullPass/%s/real_time$ --benchmark_min_time=0.2 --benchmark_format=json\n' \
        "$desc" "$(basename "$file")" "$label" "$pin" "$CORE_HTML" "$CORE_TEXT" "$exe" "$bench"
    done
  done >>"$config"
  if [ $situation = loaded ]; then
    for _ in $(seq "$SPIN_COUNT"); do sh -c 'while :; do :; done' & SPINNERS+=($!); done
  fi
  log "helpers and cores, $desc: $CORE_RUNS rounds (load $(cut -d' ' -f1-4 /proc/loadavg 2>/dev/null))"
  python3 "$HERE/measure.py" alternate "$CORE_RUNS" "$config" "$CORES"
  stop_load
done
for f in "${CORE_FILES[@]}"; do rm -f "$SCRATCH/$f" "$SCRATCH/${f%.*}.txt"; done
CORES_MD=$WORK/cores.md
{
  echo "Machine: $(nproc) CPUs, load before the rounds $LOAD_BEFORE (/proc/loadavg: 1, 5, 15 minutes, runnable/all tasks); $(date -u +%Y-%m-%d); quenlow $(git -C "$ROOT" log -1 --format=%h 2>/dev/null) built in $(basename "$BUILD")${COMPARE:+; compare: $COMPARE}${COMPARE_PASS:+ and its bench_full_pass}. Medians of $CORE_RUNS alternated rounds, in ms: the convert is the whole process, the pass the real time per pass of \`BM_FullPass\`. \"one core\" is the same build with helpers off (\`QUENLOW_HELPERS=0\`; the pass's \`_one_core\` benchmark)."
  echo
  python3 "$HERE/measure.py" cores "$WORK"
} >"$CORES_MD"
# Puts a table between the README's <!-- name:begin --> and <!-- name:end -->.
write_block() {  # name file
  python3 - "$HERE/README.md" "$1" "$2" <<'PY'
import sys
readme, name, table = sys.argv[1], sys.argv[2], open(sys.argv[3]).read().strip()
text = open(readme).read()
begin, end = "<!-- %s:begin -->" % name, "<!-- %s:end -->" % name
a, b = text.index(begin) + len(begin), text.index(end)
open(readme, "w").write(text[:a] + "\n" + table + "\n" + text[b:])
PY
}
if [ "$CORES_ONLY" = 1 ]; then
  cat "$CORES_MD"
  if [ "$README" = 1 ]; then
    write_block cores "$CORES_MD"
    log "cores table written into bench/README.md"
  fi
  exit 0
fi

# ---- whole-process times ---------------------------------------------------------
# tool name -> command line; FILE stands for the corpus file.
TOOLS=("quenlow -C" "quenlow -U -C" "quenlow (pipe)" "cat" "w3m" "lynx" "links" "elinks" "html2text")
tool_cmd() {  # tool file
  case $1 in
    "quenlow -C") echo "$QV -C $SCRATCH/$2" ;;
    "quenlow -U -C") echo "$QV -U -C $SCRATCH/$2" ;;
    # Standard output is no terminal in these runs: the document goes there.
    "quenlow (pipe)") echo "$QV $CORPUS/$2" ;;
    cat) echo "cat $CORPUS/$2" ;;
    w3m) echo "w3m -dump -T text/html $CORPUS/$2" ;;
    lynx) echo "lynx -dump -force_html -width=80 $CORPUS/$2" ;;
    links) echo "links -dump $CORPUS/$2" ;;
    elinks) echo "elinks -dump $CORPUS/$2" ;;
    html2text) echo "html2text $CORPUS/$2" ;;
  esac
}

RESULTS=$WORK/results.tsv
: >"$RESULTS"
: >"$WORK/convert.sha256"
for f in "${FILES[@]}"; do
  size=$(stat -c %s "$CORPUS/$f")
  cp "$CORPUS/$f" "$SCRATCH/$f"
  for tool in "${TOOLS[@]}"; do
    exe=${tool%% *}
    [ "$exe" = quenlow ] || command -v "$exe" >/dev/null || {
      printf '%s\t%s\t%s\tnot installed\t\t\t\t\n' "$f" "$size" "$tool" >>"$RESULTS"; continue; }
    cmd=$(tool_cmd "$tool" "$f")
    # One probe run: does it finish within the limit, and how much memory.
    # It also warms the page cache for the timed runs.
    # shellcheck disable=SC2086
    /usr/bin/time -v -o "$WORK/time.txt" timeout -k 5 "$LIMIT" $cmd >/dev/null 2>"$WORK/stderr.txt" </dev/null
    rc=$?
    read -r probe rss < <(python3 "$HERE/measure.py" timev "$WORK/time.txt")
    if [ $rc = 124 ] || [ $rc = 137 ]; then
      log "$tool on $f: over ${LIMIT}s"
      printf '%s\t%s\t%s\t>%ss\t\t\t\t%s\n' "$f" "$size" "$tool" "$LIMIT" "$rss" >>"$RESULTS"; continue
    elif [ $rc != 0 ]; then
      log "$tool on $f: failed with status $rc: $(head -c 200 "$WORK/stderr.txt")"
      printf '%s\t%s\t%s\tfailed (%s)\t\t\t\t%s\n' "$f" "$size" "$tool" "$rc" "$rss" >>"$RESULTS"; continue
    fi
    if [ "$tool" = "quenlow -C" ]; then
      out=$(find "$SCRATCH" -maxdepth 1 -iname "${f%.*}.txt" | head -1)
      if [ -n "$out" ]; then
        printf '%s  %s\n' "$(sha256sum <"$out" | cut -d' ' -f1)" "$f" >>"$WORK/convert.sha256"
        rm -f "$out"
      else
        log "quenlow -C on $f wrote no .txt"
      fi
    fi
    runs=$RUNS
    awk "BEGIN{exit !($probe > 20)}" && runs=2
    # Every convert writes a new text file, as the first convert of a
    # document does (one found there would be freed by the file system when
    # the new one is renamed over it, tens of milliseconds on 100 MB).
    prep=(); case $tool in *-C*) prep=(--prepare "rm -f $SCRATCH/${f%.*}.txt") ;; esac
    hyperfine -N --style none --runs "$runs" "${prep[@]}" --export-json "$WORK/hf.json" -- "$cmd" >/dev/null 2>&1
    if [ $? != 0 ]; then
      printf '%s\t%s\t%s\tfailed in a timed run\t\t\t\t%s\n' "$f" "$size" "$tool" "$rss" >>"$RESULTS"; continue
    fi
    read -r med mn mx < <(python3 "$HERE/measure.py" hyperfine "$WORK/hf.json")
    log "$tool on $f: median ${med}s, peak RSS ${rss} KB"
    printf '%s\t%s\t%s\tok\t%s\t%s\t%s\t%s\n' "$f" "$size" "$tool" "$med" "$mn" "$mx" "$rss" >>"$RESULTS"
  done
  rm -f "$SCRATCH/$f" "$SCRATCH"/*.txt "$SCRATCH"/*.TXT
done

# ---- Google Benchmarks --------------------------------------------------------------
FULLPASS=$WORK/fullpass.tsv
: >"$FULLPASS"
BIG_HTML=$CORPUS/html100.htm BIG_TEXT=$CORPUS/text100.asc
[ "$QUICK" = 1 ] && BIG_HTML=$CORPUS/html20.htm BIG_TEXT=$CORPUS/nobrk20.asc
for b in "$BUILD"/bench_*; do
  [ -x "$b" ] || continue
  name=$(basename "$b")
  log "running $name"
  QV_BENCH_HTML=$BIG_HTML QV_BENCH_TEXT=$BIG_TEXT "$b" --benchmark_out="$WORK/$name.json" \
    --benchmark_out_format=json >"$WORK/$name.txt" 2>&1 || log "$name failed: $(tail -3 "$WORK/$name.txt")"
  python3 - "$WORK/$name.json" >>"$FULLPASS" <<'EOF' 2>/dev/null
import json, sys
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("run_type", "iteration") != "iteration" or b.get("error_occurred"):
        continue
    rate = b.get("bytes_per_second")
    unit = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
    print("%s\t%s\t%.1f" % (b["name"], "%.0f" % (rate / 1048576) if rate else "-", b["real_time"] * unit))
EOF
done

# ---- UTF-8 beside 8-bit pages of the same markup ------------------------------------
# Four generated 100 MB pages (make_corpus.py --unicode): quenlow -C on each,
# whole-process medians, and the speed of each UTF-8 page over its 8-bit
# twin's (the goal: 0.8 or more). bench_unicode_layout above measures the
# same on one core.
UNI=$WORK/unicode
if ! head -1 "$UNI/MANIFEST" 2>/dev/null | grep -qx 'unicode 1'; then
  log "writing the UTF-8 pages into $UNI"
  python3 "$HERE/make_corpus.py" --unicode "$UNI" || exit 1
fi
UNIRES=$WORK/unicode.tsv
: >"$UNIRES"
for f in ru-koi8.htm ru-utf8.htm de-8bit.htm de-utf8.htm; do
  cp "$UNI/$f" "$SCRATCH/$f"
  # A new text file every run, as in the converts above.
  hyperfine -N --style none --runs "$RUNS" --warmup 1 --prepare "rm -f $SCRATCH/${f%.*}.txt" \
    --export-json "$WORK/hf.json" \
    -- "$QV -C $SCRATCH/$f" >/dev/null 2>&1 || { log "quenlow -C $f failed"; continue; }
  read -r med mn mx < <(python3 "$HERE/measure.py" hyperfine "$WORK/hf.json")
  printf '%s\t%s\n' "$f" "$med" >>"$UNIRES"
  rm -f "$SCRATCH/$f" "$SCRATCH"/*.txt
done
awk -F'\t' '{t[$1]=$2} END {
  if (t["ru-utf8.htm"] > 0) printf "bench: UTF-8 beside KOI8-R, quenlow -C: %.2f s and %.2f s, speed %.2f of it\n", t["ru-utf8.htm"], t["ru-koi8.htm"], t["ru-koi8.htm"] / t["ru-utf8.htm"];
  if (t["de-utf8.htm"] > 0) printf "bench: UTF-8 beside ISO-8859-1, quenlow -C: %.2f s and %.2f s, speed %.2f of it\n", t["de-utf8.htm"], t["de-8bit.htm"], t["de-8bit.htm"] / t["de-utf8.htm"];
}' "$UNIRES" >&2
# ---- end of the UTF-8 pages ------------------------------------------------------------

# ---- interactive, in tmux ------------------------------------------------------------
INTER=$WORK/interactive.tsv
: >"$INTER"
BIG=html100.htm
[ "$QUICK" = 1 ] && BIG=html20.htm
log "opening $BIG in tmux"
IFS=$'\t' read -r first full < <(python3 "$HERE/measure.py" open qvbench "$QV" "$CORPUS/$BIG" --viewer)
printf 'quenlow\t%s\t%s\t%s\t-\t-\n' "$BIG" "$first" "$full" >>"$INTER"
# The search word is in the 100 MB file only.
log "searching html100.htm in tmux"
IFS=$'\t' read -r secs note < <(python3 "$HERE/measure.py" search qvbench "$SEARCH_WORD" "$QV" "$CORPUS/html100.htm")
printf 'quenlow\thtml100.htm\t-\t-\t%s\t%s\n' "$secs" "F7 $SEARCH_WORD: $note" >>"$INTER"
for peer in "w3m -T text/html" "lynx -force_html" "links" "elinks"; do
  exe=${peer%% *}
  command -v "$exe" >/dev/null || continue
  log "opening $BIG in $exe"
  # shellcheck disable=SC2086
  IFS=$'\t' read -r first full < <(python3 "$HERE/measure.py" open qvbench $peer "$CORPUS/$BIG")
  printf '%s\t%s\t%s\t%s\t-\ttime to a settled first page (no line count to watch)\n' "$exe" "$BIG" "$first" "$first" >>"$INTER"
done

# ==== a page of 1 GB, beside less ======================================================
# A block of its own (the line window's figures): a page of about 1 GB made
# from ten copies of html100.htm, opened in tmux by the viewer and by less:
# first page, end of the full pass, End to the last page, a search from the
# top for a word near the end, peak RSS. Left out with --quick.
WINDOW_TSV=$WORK/window.tsv
: >"$WINDOW_TSV"
if [ "$QUICK" = 0 ]; then
  if ! command -v less >/dev/null && [ "$INSTALL" = 1 ]; then
    SUDO=; [ "$(id -u)" = 0 ] || SUDO="sudo -n"
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq less >/dev/null 2>&1
  fi
  mkdir -p "$WORK/window"
  BIG1G=$WORK/window/page1g.htm
  log "writing a page of 1 GB into $BIG1G"
  read -r NEAR_WORD LAST_TEXT < <(python3 "$HERE/make_big_page.py" "$CORPUS/html100.htm" "$SEARCH_WORD" "$BIG1G")
  cat "$BIG1G" >/dev/null  # in the page cache for both
  log "the 1 GB page in the viewer"
  printf 'quenlow\t%s\n' "$(python3 "$HERE/measure.py" window qvwindow quenlow "$NEAR_WORD" "$LAST_TEXT" \
    "$WORK/window/time.txt" "$QV" "$BIG1G")" >>"$WINDOW_TSV"
  if command -v less >/dev/null; then
    log "the 1 GB page in less"
    printf 'less\t%s\n' "$(python3 "$HERE/measure.py" window qvwindow less "$NEAR_WORD" "$LAST_TEXT" \
      "$WORK/window/time.txt" env -u LESSOPEN -u LESSCLOSE -u LESS less "$BIG1G")" >>"$WINDOW_TSV"
  else
    printf 'less\t-\t-\t-\t-\t-\tnot installed\n' >>"$WINDOW_TSV"
  fi
  rm -f "$BIG1G"
fi
# ==== end of the 1 GB block ==============================================================

# ---- profile ---------------------------------------------------------------------------
if [ "$PROFILE" = 1 ]; then
  cp "$CORPUS/html1.htm" "$SCRATCH/prof.htm"
  if perf stat -e instructions true 2>&1 | grep -q '[0-9] *instructions'; then
    perf record -g -o "$WORK/perf.data" "$QV" -C "$SCRATCH/prof.htm" >/dev/null 2>&1
    perf report -i "$WORK/perf.data" --no-children --stdio 2>/dev/null | head -60 >"$WORK/profile.txt"
  elif command -v valgrind >/dev/null; then
    valgrind --tool=callgrind --callgrind-out-file="$WORK/callgrind.out" "$QV" -C "$SCRATCH/prof.htm" >/dev/null 2>&1
    callgrind_annotate --inclusive=no "$WORK/callgrind.out" 2>/dev/null | head -40 >"$WORK/profile.txt"
  fi
  rm -f "$SCRATCH"/prof.*
  log "profile in $WORK/profile.txt"
fi

# ---- the table ----------------------------------------------------------------------------
TABLE=$WORK/results.md
{
  echo "Machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(awk '/MemTotal/ {printf "%.0f GB RAM", $2/1048576}' /proc/meminfo); $(date -u +%Y-%m-%d); quenlow $(git -C "$ROOT" log -1 --format=%h 2>/dev/null) built in $(basename "$BUILD") ($(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$BUILD/CMakeCache.txt" 2>/dev/null))."
  echo
  python3 "$HERE/measure.py" table "$WORK"
} >"$TABLE"
cat "$TABLE"
echo
echo "### Helpers and cores"
echo
cat "$CORES_MD"
echo
echo "convert output sums (for a byte comparison before and after a change): $WORK/convert.sha256"
if [ "$README" = 1 ]; then
  write_block results "$TABLE"
  write_block cores "$CORES_MD"
  log "tables written into bench/README.md"
fi
