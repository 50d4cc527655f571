#!/usr/bin/env bash
# Runs the user guide's recipes for many machines on local tables, one of
# which fails: the GNU parallel recipe as it stands in the guide, with this
# machine (":") as the only ssh login, and the Slurm array script with its
# tasks run one after the other by hand. Both must name the failed table and
# no other.
# Usage: campaign_test.sh USER_GUIDE.md EXAMPLES_DIR DENDSUM_BINARY SLURM_SCRIPT
set -euo pipefail
guide=$1
examples=$(cd "$2" && pwd)
dendsum=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
slurm=$(cd "$(dirname "$4")" && pwd)/$(basename "$4")
# shellcheck source=tests/support/shell_test.sh
source "$(dirname "$0")/../support/shell_test.sh"

# dendsum on PATH, as on every host of a campaign; parallel keeps its files in
# a home folder of the test's own.
mkdir "$work/bin" "$work/home"
ln -s "$dendsum" "$work/bin/dendsum"
export PATH=$work/bin:$PATH HOME=$work/home

# Two good tables and a link to a table that is gone.
make_tables() {
    mkdir -p "$1/tables"
    cp "$examples/run3.txt" "$1/tables/first.txt"
    cp "$examples/run3.txt" "$1/tables/second.txt"
    ln -s "$1/missing.txt" "$1/tables/gone.txt"
}

# check_outcome NAME DIR OUTPUT: the good tables were summarised, the report
# names the table that is gone, and no other.
check_outcome() {
    local name=$1 dir=$2 output=$3 table
    for table in first second; do
        cmp -s "$dir/tables/${table}Ca.txt" "$examples/run3Ca.txt" || fail "$name: no right summary of $table.txt"
        grep -q "$table" <<<"$output" && fail "$name: $table.txt is reported: $output"
    done
    grep -q "failed (1).*tables/gone\.txt" <<<"$output" || fail "$name: tables/gone.txt is not reported failed: $output"
}

# The block of the user guide that runs parallel over ssh logins.
recipe=$(doc_block "$guide" --sshloginfile)
if [ -z "$recipe" ]; then
    fail "$guide has no sh block with --sshloginfile"
else
    dir=$work/parallel
    make_tables "$dir"
    echo ":" >"$dir/hosts.txt"
    status=0
    output=$(cd "$dir" && bash -c "$recipe" 2>"$work/parallel.err") || status=$?
    [ "$status" -eq 0 ] || fail "parallel recipe: exit status $status: $(cat "$work/parallel.err")"
    check_outcome "parallel recipe" "$dir" "$output"
    [ "$(awk -F'\t' 'NR > 1' "$dir/campaign.log" | wc -l)" -eq 3 ] || fail "parallel recipe: the job log has not 3 runs"
fi

# The Slurm script: well-formed, shellcheck-clean, and it collects the
# statuses its tasks leave, here with a fourth task that never ran.
bash -n "$slurm" || fail "bash -n finds errors in $slurm"
shellcheck "$slurm" || fail "shellcheck finds problems in $slurm"
dir=$work/slurm
make_tables "$dir"
cp "$examples/run3.txt" "$dir/tables/cancelled.txt"
printf '%s\n' tables/first.txt tables/gone.txt tables/second.txt tables/cancelled.txt >"$dir/tables.list"
for task in 1 2 3; do
    expected=0
    [ "$task" -eq 2 ] && expected=1
    status=0
    (cd "$dir" && SLURM_ARRAY_TASK_ID=$task bash "$slurm" Ca tables.list) || status=$?
    [ "$status" -eq "$expected" ] || fail "Slurm task $task: exit status $status, expected $expected"
done
grep -q '^argcROOT' "$dir/tables/first.log" || fail "Slurm task 1 kept no console report in tables/first.log"
status=0
output=$(cd "$dir" && bash "$slurm" Ca tables.list) || status=$?
[ "$status" -eq 1 ] || fail "Slurm collection: exit status $status, expected 1"
check_outcome "Slurm collection" "$dir" "$output"
grep -qx "no status (task 4): tables/cancelled.txt" <<<"$output" ||
    fail "Slurm collection: the task that never ran is not reported: $output"
grep -qx "4 tables, 2 not summarised" <<<"$output" || fail "Slurm collection: wrong count: $output"

# Once every task has run and the link points at a table, nothing is reported.
ln -sf "$examples/run3.txt" "$dir/tables/gone.txt"
for task in 2 4; do
    (cd "$dir" && SLURM_ARRAY_TASK_ID=$task bash "$slurm" Ca tables.list) || fail "Slurm task $task failed again"
done
status=0
output=$(cd "$dir" && bash "$slurm" Ca tables.list) || status=$?
[ "$status" -eq 0 ] || fail "Slurm collection after the reruns: exit status $status: $output"

finish "campaign test"
