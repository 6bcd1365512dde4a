#!/bin/bash
# Joins the N parts that sweep.sbatch wrote into one table, in shard order:
#
#   sweep-concat.sh N [PARTS [TABLE]]      # defaults: parts, table.csv
#
# If any part is missing (its task failed, was cancelled or has not finished), it writes no
# table, names the missing shards on standard error and exits with status 1.
set -euo pipefail

n="${1:?usage: sweep-concat.sh N [PARTS [TABLE]]}"
parts="${2:-parts}"
table="${3:-table.csv}"

files=()
missing=()
for k in $(seq 1 "$n"); do
  part="$parts/part-$(printf %04d "$k").csv"
  if [ -f "$part" ]; then files+=("$part"); else missing+=("$k"); fi
done
if [ ${#missing[@]} -gt 0 ]; then
  ids="$(IFS=,; echo "${missing[*]}")"
  echo "sweep-concat: ${#missing[@]} of $n parts missing in $parts/ (shards $ids); no table written" >&2
  echo "sweep-concat: resubmit them with: SWEEP_SHARDS=$n sbatch --array=$ids ... sweep.sbatch" >&2
  exit 1
fi
trap 'rm -f "$table.tmp"' EXIT
cat "${files[@]}" > "$table.tmp"
mv "$table.tmp" "$table"
