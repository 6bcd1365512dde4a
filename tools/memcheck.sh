#!/usr/bin/env bash
# Runs the program under valgrind memcheck in a scratch directory:
#   1. the full run of the shipped example: it must complete, with no memory error and
#      every heap block freed at exit (a "still reachable" block counts as a leak too);
#   2. the same input cut to 36 values: the run ends through the failure report (status
#      255), and that path must be as clean.
#
#   tools/memcheck.sh [PROGRAM]
#
# Without PROGRAM it builds build-memcheck/dravenkoltar first (cmake --workflow --preset
# memcheck). The program must be linked dynamically against the C library: the default
# build links it statically, and valgrind cannot see the allocator of a static program,
# so its leak check would find nothing whatever the program did.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
command -v valgrind >/dev/null 2>&1 || { echo "memcheck: valgrind is not installed" >&2; exit 1; }
if [ $# -eq 0 ]; then
  (cd "$root" && cmake --workflow --preset memcheck > /dev/null)
  set -- "$root/build-memcheck/dravenkoltar"
fi
program="$(realpath "$1")"
[ -x "$program" ] || { echo "memcheck: $program is not built" >&2; exit 1; }
if ! LC_ALL=C readelf -l "$program" 2>/dev/null | grep -q "program interpreter"; then
  echo "memcheck: $program is linked statically; build it with -DDRAVENKOLTAR_STATIC=OFF" >&2
  exit 1
fi

dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
# Any block left at exit counts, still-reachable ones too, except the C++ runtime's own
# exception pool (tools/memcheck.supp says why).
vg=(valgrind --tool=memcheck --leak-check=full --show-leak-kinds=all --errors-for-leak-kinds=all
    --track-origins=yes --suppressions="$root/tools/memcheck.supp")

# 1. Complete run: valgrind's own status is 1 on any error or leak, else the program's.
cp "$root/examples/evap_input.dat" "$dir/evap_input.dat"
status=0
(cd "$dir" && "${vg[@]}" --error-exitcode=1 "$program" > stdout.txt) || status=$?
if [ "$status" -ne 0 ]; then
  echo "memcheck: the example run failed under valgrind (status $status)"
  exit 1
fi
if ! tail -n 2 "$dir/stdout.txt" | grep -q "Flux calculations complete."; then
  echo "memcheck: the example run did not complete"
  exit 1
fi
echo "memcheck: example run complete, no error, no leak"

# 2. Failure path: 99 from valgrind on an error or leak, 255 from the program itself.
head -n 36 "$root/examples/evap_input.dat" > "$dir/evap_input.dat"
rm -f "$dir"/evap_output.dat "$dir"/ablateinput*.dat
status=0
(cd "$dir" && "${vg[@]}" --error-exitcode=99 "$program" > stdout.txt 2> stderr.txt) || status=$?
if [ "$status" -ne 255 ]; then
  echo "memcheck: the short-input run ended with status $status, not 255"
  cat "$dir/stderr.txt"
  exit 1
fi
echo "memcheck: short-input run ended through the failure report, no error, no leak"
