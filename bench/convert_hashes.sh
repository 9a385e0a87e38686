#!/usr/bin/env bash
# SHA-256 of what `quenlow -C` (and `quenlow -C -Q`) writes for every file of
# the bench corpus and of the generated hostile documents, one line each:
#
#   bench/convert_hashes.sh PROGRAM [OUTFILE]
#
# Run it with the program before and after a change that should not change
# what the viewer shows, and compare the two files (diff). The corpus is
# taken from QV_BENCH_DIR/corpus (default /tmp/qvbench/corpus) when it is
# there; the hostile documents are written fresh by make_hostile.py.
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
PROG=$(readlink -f "$1")
OUT=${2:-/dev/stdout}
WORK=${QV_BENCH_DIR:-/tmp/qvbench}
SCRATCH=$(mktemp -d)
trap 'rm -rf "$SCRATCH"' EXIT
python3 "$HERE/make_hostile.py" "$SCRATCH/src" || exit 1
if [ -d "$WORK/corpus" ]; then
  for f in "$WORK/corpus"/*; do
    case $f in */MANIFEST|*.txt) continue ;; esac
    ln -s "$f" "$SCRATCH/src/corpus-$(basename "$f")" 2>/dev/null
  done
fi
{
  for f in "$SCRATCH/src"/*; do
    name=$(basename "$f")
    for opts in "" "-Q"; do
      rm -rf "$SCRATCH/run"; mkdir "$SCRATCH/run"
      cp -L "$f" "$SCRATCH/run/$name"
      (cd "$SCRATCH/run" && "$PROG" -C $opts "$name" >/dev/null 2>&1)
      rc=$?
      txt="$SCRATCH/run/${name%.*}.txt"
      if [ -f "$txt" ]; then sum=$(sha256sum < "$txt" | cut -c1-64); else sum=none; fi
      printf '%s\t%s\trc=%s\t%s\n' "$name" "${opts:--}" "$rc" "$sum"
    done
  done
} > "$OUT"
