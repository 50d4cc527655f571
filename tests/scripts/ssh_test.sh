#!/usr/bin/env bash
# The user guide's GNU parallel recipes for many machines through a real sshd
# that the test starts on 127.0.0.1 on a free port, with a host key and a
# user key made in its scratch folder (never the machine's own keys or
# ~/.ssh), stopped by its pid at the end. The remote login starts in a folder
# of its own, as on another machine. Both recipes run as the guide shows
# them over two good tables and a damaged one: with a shared folder
# (--workdir .) and without one (--transferfile ... --cleanup). The job log
# must name the damaged table and no other, the summaries must be the ones
# dendsum writes directly, and nothing may be left on the remote side.
# Skipped, with the reason, where it cannot run: not root, a command missing,
# or sshd not starting.
# Usage: ssh_test.sh USER_GUIDE.md EXAMPLES_DIR DENDSUM_BINARY
set -euo pipefail
guide=$1
examples=$(cd "$2" && pwd)
dendsum=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
# shellcheck source=tests/support/shell_test.sh
source "$(dirname "$0")/../support/shell_test.sh"
# shellcheck source=tests/support/daemons.sh
source "$(dirname "$0")/../support/daemons.sh"
sshd=/usr/sbin/sshd
need_root_and "$sshd" ssh ssh-keygen parallel rsync python3

# dendsum on the PATH of both sides; parallel keeps its files in a home
# folder of the test's own.
mkdir "$work/bin" "$work/home" "$work/remote"
ln -s "$dendsum" "$work/bin/dendsum"
export PATH=$work/bin:$PATH HOME=$work/home

keys=$work/ssh
mkdir -m 700 "$keys"
ssh-keygen -q -t ed25519 -N '' -f "$keys/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$keys/user_key"
cp "$keys/user_key.pub" "$keys/authorized_keys"
port=$(free_port)
# The remote session starts in work/remote, its home, whatever the command.
cat >"$keys/sshd_config" <<CONF
Port $port
ListenAddress 127.0.0.1
HostKey $keys/host_key
PidFile $keys/sshd.pid
AuthorizedKeysFile $keys/authorized_keys
AuthenticationMethods publickey
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
StrictModes no
UsePAM no
SetEnv PATH=$work/bin:/usr/bin:/bin HOME=$work/remote
ForceCommand cd "\$HOME" && exec "\$SHELL" -c "\$SSH_ORIGINAL_COMMAND"
CONF
echo "[127.0.0.1]:$port $(cat "$keys/host_key.pub")" >"$keys/known_hosts"
cat >"$keys/ssh_config" <<CONF
Host campaign-node
  HostName 127.0.0.1
  Port $port
  User root
  IdentityFile $keys/user_key
  IdentitiesOnly yes
  UserKnownHostsFile $keys/known_hosts
  GlobalKnownHostsFile /dev/null
  StrictHostKeyChecking yes
  BatchMode yes
CONF
# sshd needs its privilege separation folder, which a machine that has never
# started sshd lacks; it is made empty and taken away again.
if [ ! -d /run/sshd ]; then
    mkdir -m 755 /run/sshd
    trap 'stop_daemons; rmdir /run/sshd 2>/dev/null || true; rm -rf "$work"' EXIT
fi
start_daemon "$keys/sshd.log" "$sshd" -D -e -f "$keys/sshd_config"
login=(ssh -F "$keys/ssh_config" campaign-node)
started sshd 10 "${login[@]}" true || skip "sshd did not start: $(tail -n 1 "$keys/sshd.log")"
echo "2/${login[*]}" >"$work/hosts.txt"

mkdir "$work/direct"
cp "$examples/run3.txt" "$work/direct/run3.txt"
(cd "$work/direct" && dendsum run3.txt Ca >/dev/null)

# run_recipe NAME RECIPE: runs RECIPE over two good tables and a damaged one
# in a folder of their own, prints the job log and checks the outcome.
run_recipe() {
    local name=$1 recipe=$2 dir=$work/$1 status=0 output table
    mkdir -p "$dir/tables"
    cp "$work/hosts.txt" "$dir/hosts.txt"
    cp "$examples/run3.txt" "$dir/tables/first.txt"
    cp "$examples/run3.txt" "$dir/tables/second.txt"
    gzip -c "$examples/run3.txt" | head -c 100 >"$dir/tables/damaged.txt"
    output=$(cd "$dir" && bash -c "$recipe" 2>"$dir/stderr") || status=$?
    echo "$name: job log"
    cat "$dir/campaign.log"
    echo "$name: output"
    echo "$output"
    [ "$status" -eq 0 ] || fail "$name: the recipe's last command exited with $status: $(cat "$dir/stderr")"
    grep -q "^failed (1) on .*: dendsum tables/damaged.txt Ca" <<<"$output" ||
        fail "$name: the damaged table is not reported failed: $output"
    [ "$(wc -l <<<"$output")" -eq 1 ] || fail "$name: more than the damaged table is reported: $output"
    [ "$(awk -F'\t' 'NR > 1' "$dir/campaign.log" | wc -l)" -eq 3 ] || fail "$name: the job log has not 3 runs"
    for table in first second; do
        cmp -s "$dir/tables/${table}Ca.txt" "$work/direct/run3Ca.txt" ||
            fail "$name: the summary of tables/$table.txt is not the one dendsum writes directly"
        grep -q '^argcROOT' "$dir/tables/$table.log" || fail "$name: no console report in tables/$table.log"
    done
}

recipe=$(doc_block "$guide" --sshloginfile)
[ -n "$recipe" ] || fail "$guide has no sh block with --sshloginfile"
run_recipe shared "$recipe"
[ -z "$(ls -A "$work/remote")" ] || fail "shared: the remote side's home is not empty: $(ls -A "$work/remote")"

# The guide's options for hosts without a shared file system, in place of
# --workdir .
# shellcheck disable=SC2016 # the backquotes are the guide's, not the shell's
options=$(grep -o '`--transferfile [^`]*`' "$guide" | head -n 1 | tr -d '`')
if [[ -z $options || $recipe != *"--workdir ."* ]]; then
    fail "$guide names no --transferfile options to put in place of --workdir ."
else
    run_recipe transferred "${recipe/--workdir ./$options}"
    leftover=$(find "$work/remote" -mindepth 1)
    [ -z "$leftover" ] || fail "transferred: copies are left on the remote side: $leftover"
fi

finish "ssh test"
