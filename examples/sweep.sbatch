#!/bin/bash
# One shard of a sweep per task of a Slurm array job. From the directory that holds
# evap_input.dat, with N shards of C CPUs each:
#
#   mkdir -p logs && sbatch --array=1-N --cpus-per-task=C sweep.sbatch
#
# What to sweep and where the parts go come from the environment of sbatch (the job gets a
# copy of it), with these defaults:
#   SWEEP_OPTIONS  the options of dravenkoltar-sweep, split at blanks
#   SWEEP_PARTS    the directory of the part files (created if need be)
#   SWEEP_SHARDS   the number of shards of the whole sweep: that of the array, unless set
#   SWEEP_PROGRAM  the sweep program, by path or as found on the PATH
#SBATCH --job-name=dk-sweep
#SBATCH --ntasks=1
#SBATCH --output=logs/sweep-%A_%a.log
set -euo pipefail
set -f  # the options are split into words, never expanded as file names

options="${SWEEP_OPTIONS:---base evap_input.dat --set TEMP=lin:1400:2600:1201 --set PH2=log:1e-9:1e-1:801 --set RADIUS=0.01,0.05,0.25}"
parts="${SWEEP_PARTS:-parts}"
program="${SWEEP_PROGRAM:-dravenkoltar-sweep}"
k="${SLURM_ARRAY_TASK_ID:?not an array task: submit with sbatch --array=1-N}"
shards="${SWEEP_SHARDS:-$SLURM_ARRAY_TASK_COUNT}"

mkdir -p "$parts"
# --output: the part appears only once it is complete, so a failed task leaves none.
"$program" $options --jobs "${SLURM_CPUS_PER_TASK:-1}" --shard "$k/$shards" \
  --output "$parts/part-$(printf %04d "$k").csv"
