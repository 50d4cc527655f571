#!/usr/bin/env bash
# The user guide's Slurm recipe against a real one-node Slurm that the test starts
# in its scratch folder: munged with a key of its own on a socket of its own,
# slurmctld and slurmd on free ports with a generated slurm.conf (this host,
# its processors, no cgroups), all stopped by their pids at the end. The
# guide's commands are run as they stand over five tables: two good ones, a
# damaged one, one that never arrives (a FIFO no one writes, whose task is
# cancelled with scancel) and a third good one. The collect step must name
# the damaged table and the cancelled one, and no other, and exit with 1;
# every good table's summary must be the one dendsum writes directly.
# Skipped, with the reason, where it cannot run: not root, or a daemon
# missing or not starting.
# Usage: slurm_test.sh USER_GUIDE.md EXAMPLES_DIR DENDSUM_BINARY SLURM_SCRIPT
set -euo pipefail
guide=$1
examples=$(cd "$2" && pwd)
dendsum=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
slurm_script=$(cd "$(dirname "$4")" && pwd)/$(basename "$4")
# shellcheck source=tests/support/shell_test.sh
source "$(dirname "$0")/../support/shell_test.sh"
# shellcheck source=tests/support/daemons.sh
source "$(dirname "$0")/../support/daemons.sh"
need_root_and mungekey munged slurmctld slurmd sbatch squeue scancel sinfo python3

# dendsum on PATH, as on every node; the jobs inherit the environment.
mkdir "$work/bin"
ln -s "$dendsum" "$work/bin/dendsum"
export PATH=$work/bin:$PATH

# munge, with a key and a socket of the test's own.
mkdir -m 700 "$work/munge"
mungekey --create --keyfile="$work/munge/munge.key" || skip "mungekey could not make a key"
socket=$work/munge/munge.socket
start_daemon "$work/munge/out" munged --foreground --force --socket="$socket" --key-file="$work/munge/munge.key" \
  --pid-file="$work/munge/munged.pid" --seed-file="$work/munge/munged.seed" --log-file="$work/munge/munged.log"
started munged 10 test -S "$socket" || skip "munged did not start: $(tail -n 1 "$work/munge/out")"

node=$(hostname -s)
mkdir "$work/state" "$work/spool"
export SLURM_CONF=$work/slurm.conf
cat >"$SLURM_CONF" <<CONF
ClusterName=dendsumtest
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$(free_port)
SlurmdPort=$(free_port)
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$socket
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
MpiDefault=none
ReturnToService=2
NodeName=$node NodeAddr=127.0.0.1 CPUs=$(nproc) RealMemory=1024 State=UNKNOWN
PartitionName=campaign Nodes=$node Default=YES MaxTime=INFINITE State=UP
CONF
start_daemon "$work/slurmctld.out" slurmctld -D -f "$SLURM_CONF"
started slurmctld 30 sinfo || skip "slurmctld did not start: $(tail -n 1 "$work/slurmctld.log" 2>/dev/null)"
start_daemon "$work/slurmd.out" slurmd -D -f "$SLURM_CONF"
node_idle() { [ "$(sinfo -h -n "$node" -o %t)" = idle ]; }
started slurmd 30 node_idle || skip "slurmd did not start: $(tail -n 1 "$work/slurmd.log" 2>/dev/null)"

# The tables, and the script where the guide's commands find it.
dir=$work/campaign
mkdir -p "$dir/tables" "$dir/examples" "$work/direct"
cp "$slurm_script" "$dir/examples/slurm_array.sh"
for table in first second third; do
    cp "$examples/run3.txt" "$dir/tables/$table.txt"
done
gzip -c "$examples/run3.txt" | head -c 100 >"$dir/tables/damaged.txt"
mkfifo "$dir/tables/stuck.txt"
cp "$examples/run3.txt" "$work/direct/run3.txt"
(cd "$work/direct" && dendsum run3.txt Ca >/dev/null)

# The guide's block: the commands up to sbatch submit the array, the rest
# collects once it has ended.
block=$(doc_block "$guide" "sbatch --array")
submit=$(awk '{ print } /sbatch/ { exit }' <<<"$block")
collect=$(awk 'done { print } /sbatch/ { done = 1 }' <<<"$block")
[[ -n $submit && -n $collect ]] || fail "$guide has no sh block that submits with sbatch --array and collects"
submitted=$(cd "$dir" && bash -c "$submit") || fail "the guide's submission failed: $submitted"
job=$(sed -n 's/^Submitted batch job \([0-9]*\)$/\1/p' <<<"$submitted")
[ -n "$job" ] || fail "sbatch gave no job number: $submitted"

# The task of the table that never arrives waits in its open: cancel it.
stuck_task=$(grep -nx 'tables/stuck.txt' "$dir/tables.list" | cut -d: -f1)
task_running() { [ "$(squeue -h -j "${job}_$stuck_task" -o %T)" = RUNNING ]; }
if wait_for 60 task_running; then
    scancel "${job}_$stuck_task"
else
    fail "the task of tables/stuck.txt never ran: $(squeue -j "$job" 2>&1)"
    scancel "$job"
fi
array_ended() { [ -z "$(squeue -h -j "$job")" ]; }
wait_for 60 array_ended || fail "the array did not end within a minute: $(squeue -j "$job" 2>&1)"

status=0
output=$(cd "$dir" && bash -c "$collect") || status=$?
echo "collect step:"
echo "$output"
[ "$status" -eq 1 ] || fail "collect step: exit status $status, expected 1"
damaged_task=$(grep -nx 'tables/damaged.txt' "$dir/tables.list" | cut -d: -f1)
# The two reports come in the list's order, then the count.
expected=$({
    echo "$damaged_task failed (1): tables/damaged.txt"
    echo "$stuck_task no status (task $stuck_task): tables/stuck.txt"
} | sort -n | cut -d' ' -f2- && echo "5 tables, 2 not summarised")
[ "$output" = "$expected" ] || fail "collect step: expected
$expected"
for table in first second third; do
    cmp -s "$dir/tables/${table}Ca.txt" "$work/direct/run3Ca.txt" ||
        fail "the summary of tables/$table.txt is not the one dendsum writes directly"
    grep -q '^argcROOT' "$dir/tables/$table.log" || fail "no console report in tables/$table.log"
done
for task in 1 2 3 4 5; do
    [ -f "$dir/dendsum-${job}_$task.out" ] || fail "task $task left no output file dendsum-${job}_$task.out"
done

finish "Slurm test"
