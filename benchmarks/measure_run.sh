#!/usr/bin/env bash
# Cost of a complete run of the shipped example against the floor program (run_floor.c),
# which reads evap_input.dat and writes the same bytes while computing nothing.
#
#   cmake -S . -B build-bench -DDRAVENKOLTAR_BENCHMARKS=ON && cmake --build build-bench -j8
#   benchmarks/measure_run.sh build-bench [pairs]
#
# 1. Instructions of one run of each under valgrind --tool=callgrind (repeatable).
#    Target: program <= 1.5 x floor.
# 2. Wall time over paired runs, program and floor alternating, each in its own fresh
#    directory holding only evap_input.dat; medians of the pairs (default 300 pairs).
#    Target: program <= 1.2 x floor.
# KEEP=1 keeps the working directory (profiles for callgrind_annotate).
# Both programs' outputs are compared byte for byte before anything is measured.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
pairs=${2:-300}
program=$build/dravenkoltar
floor=$build/benchmarks/dravenkoltar_floor
input=$here/../examples/evap_input.dat
for f in "$program" "$floor"; do
  [[ -x $f ]] || { echo "missing $f (configure with -DDRAVENKOLTAR_BENCHMARKS=ON and build)" >&2; exit 2; }
done

work=$(mktemp -d)
# KEEP=1 keeps the run directories and the callgrind profiles for callgrind_annotate.
if [[ -z ${KEEP:-} ]]; then trap 'rm -rf "$work"' EXIT; fi
fresh() {  # fresh NAME: an empty run directory with the input only
  rm -rf "${work:?}/$1"
  mkdir "$work/$1"
  cp "$input" "$work/$1/evap_input.dat"
}

# The same bytes, or the comparison means nothing.
fresh check-program
fresh check-floor
(cd "$work/check-program" && "$program" > stdout.txt)
(cd "$work/check-floor" && "$floor" > stdout.txt)
for f in "$work"/check-program/*; do
  cmp -s "$f" "$work/check-floor/$(basename "$f")" || { echo "outputs differ: $(basename "$f")" >&2; exit 1; }
done
count=$(ls "$work/check-floor" | wc -l)
[[ $count -eq 14 ]] || { echo "expected input, stdout and 12 files, found $count" >&2; exit 1; }

# 1. Instructions.
instructions() {  # instructions PROGRAM DIR
  (cd "$work/$2" && valgrind --tool=callgrind --callgrind-out-file="$work/$2.callgrind" \
       "$1" > stdout.txt 2> "$work/$2.log")
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/$2.log"
}
if command -v valgrind > /dev/null; then
  fresh cg-program
  fresh cg-floor
  ip=$(instructions "$program" cg-program)
  if_=$(instructions "$floor" cg-floor)
  awk -v p="$ip" -v f="$if_" 'BEGIN {
    printf "instructions: program %d, floor %d, ratio %.3f (target <= 1.5)\n", p, f, p / f }'
  if [[ -n ${KEEP:-} ]]; then echo "  profiles: $work/cg-program.callgrind $work/cg-floor.callgrind"; fi
else
  echo "instructions: valgrind not installed, skipped"
fi

# 2. Wall time, alternating so that both see the same machine load.
fresh wall-program
fresh wall-floor
times=$work/times
: > "$times"
for ((i = 0; i < pairs; i++)); do
  cd "$work/wall-program"
  t0=${EPOCHREALTIME/[.,]/}
  "$program" > stdout.txt
  t1=${EPOCHREALTIME/[.,]/}
  cd "$work/wall-floor"
  t2=${EPOCHREALTIME/[.,]/}
  "$floor" > stdout.txt
  t3=${EPOCHREALTIME/[.,]/}
  echo "$((t1 - t0)) $((t3 - t2))" >> "$times"
done
cd "$here"
sort -n -k1,1 "$times" | awk '{ print $1 }' > "$work/p"
sort -n -k2,2 "$times" | awk '{ print $2 }' > "$work/f"
awk '{ print $1 / $2 }' "$times" | sort -g > "$work/r"
median() { awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }' "$1"; }
mp=$(median "$work/p")
mf=$(median "$work/f")
mr=$(median "$work/r")
awk -v p="$mp" -v f="$mf" -v r="$mr" -v n="$pairs" 'BEGIN {
  printf "wall time over %d pairs: program median %.0f us, floor median %.0f us, ratio of medians %.3f, median of pair ratios %.3f (target <= 1.2)\n", n, p, f, p / f, r }'
