#!/usr/bin/env bash
# A collection drawn by a job array of 4 tasks on a one-node Slurm cluster that the test starts
# (munged, slurmctld, slurmd, with a slurm.conf of its own), through the shipped batch script: the
# pictures equal a single-process run's byte for byte and the records too, timings aside. Then one task
# is cancelled mid-run and the array submitted again: only the missing outputs are made. Where slurmd
# can't run here the test says why and fails.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/slurm_cluster.sh"
e2e_init "$@"

tool=${BSPVIEW_BINARY_DIR:-$(dirname "$E2E_PROGRAM")}/bsprender
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
script="$here/../../scripts/cluster/bsprender-array.sbatch"
check() { python3 "$here/batch_check.py" "$@"; }
[[ -x "$tool" ]] || e2e_fail "no bsprender at $tool"
data=$(bash "$here/../../scripts/levels.sh") || e2e_fail "could not unpack the levels"
# The daemons and the shared folder: a folder every task sees (here, the one machine's).
work="$E2E_ARTIFACTS/work"
mkdir -p "$work"
list=$(python3 "$here/batch_fixtures.py" "$data" "$work/collection") || e2e_fail "could not write the fixtures"
# Enough levels that a task is still drawing when it is cancelled.
ls "$data"/maps/*.bsp >> "$list"
options=(--textures "$data" --shaders --patches)

"$tool" --batch "$list" -o "$work/single" -j 1 "${options[@]}" > "$E2E_ARTIFACTS/single.out" 2> "$E2E_ARTIFACTS/single.err"
e2e_log "single process: $(cat "$E2E_ARTIFACTS/single.out")"

stop_all() { slurm_stop; }
trap 'stop_all; e2e_cleanup' EXIT
slurm_start "$work/slurm" 2> "$E2E_ARTIFACTS/slurm-start.err" ||
  e2e_fail "could not start a one-node Slurm cluster: $(cat "$E2E_ARTIFACTS/slurm-start.err")"
e2e_log "cluster: $(sinfo -h -o '%P %D %T %c CPUs' 2>&1)"

export BSPRENDER=$tool
submit=(sbatch --parsable --array=0-3 --cpus-per-task=1 --chdir="$work" --output="$work/task-%A_%a.out")
job=$("${submit[@]}" --wait "$script" "$list" "$work/array" "${options[@]}" 2> "$E2E_ARTIFACTS/sbatch1.err")
e2e_log "array job $job: $(cat "$work"/task-"${job%%;*}"_*.out | grep -h '^levels=' | tr '\n' ' ')"
e2e_expect_eq "4 tasks ran" 4 "$(ls "$work"/task-"${job%%;*}"_*.out 2> /dev/null | wc -l)"
e2e_expect "the array made the single process's outputs, pictures byte for byte, records timings aside" \
  check same "$work/single" "$work/array"

# Cancelled mid-run: task 1 is stopped after its second level.
job=$("${submit[@]}" "$script" "$list" "$work/cancelled" "${options[@]}" 2> "$E2E_ARTIFACTS/sbatch2.err") ||
  e2e_fail "sbatch: $(cat "$E2E_ARTIFACTS/sbatch2.err")"
job=${job%%;*}
e2e_wait_until 120 bash -c "[[ \$(grep -c ': drawn (' '$work/task-${job}_1.out' 2> /dev/null) -ge 2 ]]" ||
  e2e_fail "task 1 drew nothing: $(cat "$work/task-${job}_1.out" 2> /dev/null)"
scancel "${job}_1"
e2e_wait_until 120 bash -c "[[ -z \$(squeue -h -j $job 2> /dev/null) ]]" || e2e_fail "the array did not end"
e2e_log "task 1 after the cancel: $(tail -n 3 "$work/task-${job}_1.out" | tr '\n' ' ')"
e2e_expect "the cancelled task left no temporary file" check names "$work/cancelled"
check mtimes "$work/cancelled" > "$work/before.txt"
made=$(wc -l < "$work/before.txt")
all=$(check mtimes "$work/single" | wc -l)
e2e_log "outputs after the cancel: $made of $all"
e2e_expect "some outputs are missing" test "$made" -lt "$all"
job=$("${submit[@]}" --wait "$script" "$list" "$work/cancelled" "${options[@]}" 2> "$E2E_ARTIFACTS/sbatch3.err")
job=${job%%;*}
drawn=$(cat "$work"/task-"$job"_*.out | sed -n 's/^levels=[0-9]* drawn=\([0-9]*\) .*/\1/p' | awk '{s += $1} END {print s + 0}')
missing_records=$(( $(grep -c '\.json ' <(check mtimes "$work/single")) - $(grep -c '\.json ' "$work/before.txt") ))
e2e_log "submitted again: drew $drawn levels, $missing_records records were missing"
e2e_expect_eq "only the levels without a record were made" "$missing_records" "$drawn"
# A level whose record was written is whole; one stopped before its record (a thumbnail alone) is made again.
changed=$(join -j1 <(sort "$work/before.txt") <(check mtimes "$work/cancelled" | sort) | awk '$2 != $3 {print $1}' |
  while read -r path; do
    stem=${path%.thumb.png}
    stem=${stem%.png}
    stem=${stem%.json}
    grep -q "^$stem\.json " "$work/before.txt" && echo "$path"
  done | wc -l)
e2e_expect_eq "no output of a level already recorded was made again" 0 "$changed"
e2e_expect "the outputs are now the single process's" check same "$work/single" "$work/cancelled"
e2e_finish
