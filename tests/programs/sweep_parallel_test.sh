#!/usr/bin/env bash
# The GNU parallel example of docs/sweep.md (examples/sweep-parallel.sh) on this machine,
# 4 job slots (-S 4/:):
#   1. 4 shards of a 21-case sweep give, byte for byte, the table of the one-process sweep;
#   2. when one shard fails, the script fails and leaves no table, not a short one.
# Skipped (status 77), saying why, where GNU parallel is not installed.
#
#   sweep_parallel_test.sh SWEEP_PROGRAM SOURCE_DIR
set -euo pipefail
exec 2>&1  # one stream, in order, for the test log
program="$(realpath "$1")"
src="$(realpath "$2")"

command -v parallel >/dev/null 2>&1 || { echo "SKIPPED: GNU parallel is not installed (Debian package parallel)"; exit 77; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
# parallel keeps its own files under $HOME/.parallel: here, not in the user's home.
export HOME="$work"
fail() {
  echo "FAILED: $*"
  exit 1
}

cp "$src/examples/evap_input.dat" .
options="--base evap_input.dat --set TEMP=lin:1500:2500:7 --set PH2=log:1e-6:1e-2:3 --jobs 1"
"$program" $options > expected.csv
[ "$(wc -l < expected.csv)" = 22 ] || fail "the one-process sweep has not 1 + 21 lines"
export SWEEP_HOSTS=4/: SWEEP_SHARDS=4 SWEEP_OPTIONS="$options"

echo "== 4 shards on 4 local slots equal the one-process sweep"
start=$(date +%s%N)
SWEEP_PROGRAM="$program" timeout 300 "$src/examples/sweep-parallel.sh" || fail "sweep-parallel.sh failed"
echo "4 shards in $(( ($(date +%s%N) - start) / 1000000 )) ms"
cmp table.csv expected.csv || fail "the table differs from the one-process sweep"

echo "== a failed shard leaves no table"
# The sweep program, except that shard 3 fails as it would on a bad option.
cat > failing-shard3 <<SCRIPT
#!/bin/sh
case " \$* " in *" --shard 3/4 "*) echo "dravenkoltar-sweep: shard 3 made to fail" >&2; exit 2 ;; esac
exec "$program" "\$@"
SCRIPT
chmod +x failing-shard3
if SWEEP_PROGRAM="$work/failing-shard3" SWEEP_TABLE=bad.csv timeout 300 "$src/examples/sweep-parallel.sh"; then
  fail "sweep-parallel.sh succeeded although shard 3 failed"
fi
[ ! -e bad.csv ] && [ ! -e bad.csv.part ] || fail "sweep-parallel.sh left a short table"
echo "passed"
