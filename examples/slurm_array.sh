#!/usr/bin/env bash
# Summarises the tables named in LIST, one per line, as a Slurm job array
# with one table per task, and collects each table's exit status:
#
#   find tables -name '*.txt' ! -name '*Ca.txt' > tables.list
#   sbatch --array=1-"$(wc -l < tables.list)" examples/slurm_array.sh Ca tables.list
#   bash examples/slurm_array.sh Ca tables.list    # once the array has ended
#
# Task N summarises line N of LIST, writes the console report to the table's
# .log file beside it and its exit status to LIST.status/N. Run outside a job,
# the script names every table that failed or whose task left no status, and
# exits with 1 when there is one. dendsum must be on the PATH of every node.
#SBATCH --job-name=dendsum
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
#SBATCH --mem=256M
#SBATCH --time=01:00:00
#SBATCH --output=dendsum-%A_%a.out
set -uo pipefail
usage="usage: slurm_array.sh QUANTITY LIST"
quantity=${1:?$usage}
list=${2:?$usage}
statuses=$list.status

if [ -n "${SLURM_ARRAY_TASK_ID:-}" ]; then
    table=$(sed -n "${SLURM_ARRAY_TASK_ID}p" "$list")
    mkdir -p "$statuses"
    dendsum "$table" "$quantity" >"${table%.txt}.log"
    status=$?
    echo "$status" >"$statuses/$SLURM_ARRAY_TASK_ID"
    exit "$status"
fi

task=0
problems=0
while IFS= read -r table; do
    task=$((task + 1))
    if [ ! -f "$statuses/$task" ]; then
        echo "no status (task $task): $table"
        problems=$((problems + 1))
    elif [ "$(cat "$statuses/$task")" != 0 ]; then
        echo "failed ($(cat "$statuses/$task")): $table"
        problems=$((problems + 1))
    fi
done <"$list"
echo "$task tables, $problems not summarised"
[ "$problems" -eq 0 ]
