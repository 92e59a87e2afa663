#!/bin/bash
# A collection drawn by a Slurm job array: each task takes every N-th line of the list (--shard auto
# reads its place from SLURM_ARRAY_TASK_ID, _MIN, _STEP and _COUNT), all tasks write into one shared folder.
#   sbatch --array=0-15 scripts/cluster/bsprender-array.sbatch LIST OUT [BSPRENDER OPTION...]
#   sbatch --dependency=afterany:JOBID --wrap "bsprender --catalog OUT"
# Submitting again makes only what is missing: a task that exits 3 (the device or a write failed) may
# simply be submitted again; 1 means some levels were refused, each in its record.
# BSPRENDER names the program when it is not on PATH.
#SBATCH --job-name=bsprender
#SBATCH --array=0-3
#SBATCH --cpus-per-task=4
#SBATCH --mem-per-cpu=1G
#SBATCH --output=bsprender-%A_%a.out
set -u
if [[ $# -lt 2 ]]; then
  echo "usage: sbatch [--array=0-N] $0 LIST OUT [BSPRENDER OPTION...]" >&2
  exit 2
fi
list=$1
out=$2
shift 2
exec "${BSPRENDER:-bsprender}" --batch "$list" -o "$out" --shard auto -j "${SLURM_CPUS_PER_TASK:-1}" "$@"
