#!/usr/bin/env bash
# The Slurm array job of docs/sweep.md (examples/sweep.sbatch and sweep-concat.sh), run on a
# private single-node cluster that this test starts and stops (tools/slurm-local.sh):
#   1. an array of 4 shards of a 21-case sweep, joined by sweep-concat.sh, is byte for byte
#      the table of the same sweep in one process;
#   2. with one task given a bad option, its task fails, sweep-concat.sh names that shard,
#      writes no table and fails; resubmitting only that shard then completes the table.
# Every Slurm command sees this cluster's SLURM_CONF alone, so nothing is ever submitted to
# another cluster, even on a machine that has one. Where no private cluster can be started
# (not root, or slurm-wlm/munge missing) the test is skipped (status 77) and says why.
#
#   sweep_slurm_test.sh SWEEP_PROGRAM SOURCE_DIR
set -euo pipefail
exec 2>&1  # one stream, in order, for the test log
program="$(realpath "$1")"
src="$(realpath "$2")"

skip() {
  echo "SKIPPED: $*"
  exit 77
}
[ "$(id -u)" = 0 ] || skip "starting a private Slurm cluster needs root (slurmd runs the jobs)"
for tool in munged mungekey slurmctld slurmd sbatch sinfo squeue scontrol scancel ss; do
  command -v "$tool" >/dev/null 2>&1 ||
    skip "$tool is not installed (Debian packages slurm-wlm, munge, iproute2)"
done

for name in $(compgen -e); do
  case "$name" in
    SLURM_* | SBATCH_* | SALLOC_* | SRUN_* | SQUEUE_* | SINFO_* | SCANCEL_* | SCONTROL_*)
      unset "$name" ;;
  esac
done

work="$(mktemp -d)"
cluster=""
cleanup() {
  if [ -n "$cluster" ]; then "$src/tools/slurm-local.sh" stop "$cluster" || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
cluster="$("$src/tools/slurm-local.sh" start)"
export SLURM_CONF="$cluster/slurm.conf"

fail() {
  echo "FAILED: $*"
  for log in "$work"/logs/*.log; do
    [ -f "$log" ] && { echo "----- $log"; cat "$log"; }
  done
  exit 1
}

cd "$work"
cp "$src/examples/evap_input.dat" .
mkdir logs
options="--base evap_input.dat --set TEMP=lin:1500:2500:7 --set PH2=log:1e-6:1e-2:3"
"$program" $options > expected.csv
[ "$(wc -l < expected.csv)" = 22 ] || fail "the one-process sweep has not 1 + 21 lines"
export SWEEP_PROGRAM="$program"

# The start, end and run time of every task of a finished array job.
shard_times() {
  scontrol show job "$1" |
    sed -n 's/.*ArrayTaskId=\([0-9]*\).*/shard \1:/p; s/^ *\(RunTime=[^ ]*\).*/\1/p;
            s/^ *\(StartTime=[^ ]*\) *\(EndTime=[^ ]*\).*/\1 \2/p' | paste -d' ' - - -
}

# submit NAME SBATCH-ARGS...: submits the example under a time limit, waits for the job and
# prints its id; the status is that of sbatch --wait (nonzero when any task failed).
submit() {
  local name="$1" id status=0
  shift
  echo "+ sbatch --wait $* examples/sweep.sbatch" >&2
  id="$(timeout 300 sbatch --parsable --wait "$@" "$src/examples/sweep.sbatch")" || status=$?
  [ "$status" != 124 ] || fail "$name: the array job did not end within 300 s"
  [ -n "$id" ] || fail "$name: sbatch submitted nothing"
  shard_times "$id" >&2
  echo "$id"
  return "$status"
}

echo "== 4 shards, joined as the docs say, equal the one-process sweep"
SWEEP_OPTIONS="$options" SWEEP_PARTS=parts submit "array of 4" --array=1-4 --cpus-per-task=1 > /dev/null ||
  fail "an array task failed"
"$src/examples/sweep-concat.sh" 4 parts table.csv || fail "sweep-concat.sh failed on 4 complete parts"
cmp table.csv expected.csv || fail "the joined table differs from the one-process sweep"

echo "== a failed shard makes the join fail, and resubmitting it alone completes the table"
SWEEP_SHARDS=4 SWEEP_OPTIONS="$options" SWEEP_PARTS=parts2 \
  submit "shards 1,2,4" --array=1,2,4 --cpus-per-task=1 > /dev/null || fail "a good task failed"
if bad="$(SWEEP_SHARDS=4 SWEEP_OPTIONS="$options --set TEMPP=1800" SWEEP_PARTS=parts2 \
  submit "bad shard 3" --array=3 --cpus-per-task=1)"; then
  fail "the task given a bad option did not fail"
fi
grep -q "^dravenkoltar-sweep: unknown input field 'TEMPP'" "logs/sweep-${bad}_3.log" ||
  fail "the failed task's log does not hold the sweep's error"
if "$src/examples/sweep-concat.sh" 4 parts2 table2.csv 2> concat.err; then
  fail "sweep-concat.sh succeeded with shard 3 missing"
fi
cat concat.err
grep -q "(shards 3); no table written" concat.err || fail "sweep-concat.sh did not name shard 3"
grep -q "SWEEP_SHARDS=4 sbatch --array=3 " concat.err || fail "sweep-concat.sh gave no resubmission"
[ ! -e table2.csv ] && [ ! -e table2.csv.tmp ] || fail "sweep-concat.sh left a short table"
SWEEP_SHARDS=4 SWEEP_OPTIONS="$options" SWEEP_PARTS=parts2 \
  submit "resubmitted shard 3" --array=3 --cpus-per-task=1 > /dev/null || fail "the resubmitted task failed"
"$src/examples/sweep-concat.sh" 4 parts2 table2.csv || fail "sweep-concat.sh failed after the resubmission"
cmp table2.csv expected.csv || fail "the completed table differs from the one-process sweep"
echo "passed"
