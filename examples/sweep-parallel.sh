#!/bin/bash
# A sweep in shards on machines reachable by ssh, with GNU parallel: one shard at a time per
# machine, each using all of that machine's cores (the sweep's default --jobs). The table is
# written to TABLE only when every shard has succeeded.
#
# The settings come from the environment, with these defaults:
#   SWEEP_HOSTS    parallel's --sshlogin list, "slots/host,...": 4/: is 4 slots on this machine
#   SWEEP_SHARDS   the number of shards
#   SWEEP_OPTIONS  the options of dravenkoltar-sweep, split at blanks
#   SWEEP_TABLE    the table's file name
#   SWEEP_PROGRAM  the sweep program, by path or as found on the PATH of each machine
set -euo pipefail
set -f  # the options are split into words, never expanded as file names

hosts="${SWEEP_HOSTS:-1/node1,1/node2,1/node3,1/node4}"
shards="${SWEEP_SHARDS:-32}"
options="${SWEEP_OPTIONS:---base evap_input.dat --set TEMP=lin:1400:2600:1201 --set PH2=log:1e-9:1e-1:801}"
table="${SWEEP_TABLE:-table.csv}"
program="${SWEEP_PROGRAM:-dravenkoltar-sweep}"

trap 'rm -f "$table.part"' EXIT
# --keep-order prints the outputs in shard order, whichever shard finishes first; --halt
# stops at the first failed shard, and parallel then exits with a nonzero status.
seq 1 "$shards" |
  parallel --keep-order --halt now,fail=1 -S "$hosts" --workdir "$PWD" \
    "$program" $options --shard "{}/$shards" > "$table.part"
mv "$table.part" "$table"
