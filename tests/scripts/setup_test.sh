#!/usr/bin/env bash
# Runs the setup script with stand-ins for id and apt-get first on PATH, so
# that it sees a user who is not root, or a machine that lacks packages,
# without either being true here.
# Usage: setup_test.sh SETUP_SCRIPT
set -euo pipefail
setup=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
bash=$(command -v bash)
# shellcheck source=tests/support/shell_test.sh
source "$(dirname "$0")/../support/shell_test.sh"

# make_stubs DIR UID INSTALL_BRINGS: id reports UID; apt-get logs its
# arguments and, for install, links the real /usr/bin and /bin into DIR when
# INSTALL_BRINGS is "everything".
make_stubs() {
    local dir=$1 uid=$2 brings=$3
    mkdir -p "$dir"
    printf '#!%s\necho %s\n' "$bash" "$uid" >"$dir/id"
    cat >"$dir/apt-get" <<EOF
#!$bash
echo "\$*" >>"$dir/apt-get.log"
if [[ " \$* " = *" install "* ]] && [ "$brings" = everything ]; then
    /bin/ln -s /usr/bin/* /bin/* "$dir/" 2>/dev/null || true
fi
exit 0
EOF
    chmod +x "$dir/id" "$dir/apt-get"
    : >"$dir/apt-get.log"
}

# With only the stand-ins on PATH, no command is found: cmake, make and the
# rest are missing.
run_setup() {
    local dir=$1
    PATH=$dir "$bash" "$setup" >"$dir/out" 2>&1
}

# Not root: one apt-get line to run, a clear message, status 1, and apt-get is
# not called.
dir=$work/user
make_stubs "$dir" 1000 nothing
status=0
run_setup "$dir" || status=$?
[ "$status" -eq 1 ] || fail "not root: exit status $status, expected 1"
[ -s "$dir/apt-get.log" ] && fail "not root: apt-get was called: $(cat "$dir/apt-get.log")"
grep -q 'run this as root' "$dir/out" || fail "not root: no message that says to run as root: $(cat "$dir/out")"
lines=$(grep -c '^apt-get install' "$dir/out" || true)
[ "$lines" -eq 1 ] || fail "not root: $lines apt-get install lines, expected 1: $(cat "$dir/out")"
user_line=$(grep '^apt-get install' "$dir/out" || true)
for package in cmake make parallel; do
    grep -qw -- "$package" <<<"$user_line" || fail "not root: $package is not in the line: $user_line"
done
grep -q -- '--no-install-recommends' <<<"$user_line" || fail "not root: the line installs recommendations: $user_line"

# Root, and apt-get installs nothing: one update, one install of the same
# packages, then a failure that says what is still missing.
dir=$work/root-broken
make_stubs "$dir" 0 nothing
status=0
run_setup "$dir" || status=$?
[ "$status" -eq 1 ] || fail "root, nothing installed: exit status $status, expected 1"
sed -n 1p "$dir/apt-get.log" | grep -qw update || fail "root: apt-get update is not called first"
[ "$(grep -cw update "$dir/apt-get.log")" -eq 1 ] || fail "root: apt-get update is not called once"
[ "$(grep -cw install "$dir/apt-get.log")" -eq 1 ] || fail "root: apt-get install is not called once"
installed=$(grep -w install "$dir/apt-get.log" | sed 's/.*--no-install-recommends //')
[ "$installed" = "${user_line#*--no-install-recommends }" ] ||
    fail "root installs '$installed', but the line for a user is '$user_line'"
grep -q 'still missing after apt-get install: .*cmake' "$dir/out" ||
    fail "root, nothing installed: no message naming what is still missing: $(cat "$dir/out")"

# Root, and apt-get brings every command of this machine: success.
dir=$work/root
make_stubs "$dir" 0 everything
status=0
run_setup "$dir" || status=$?
[ "$status" -eq 0 ] || fail "root, install works: exit status $status, expected 0: $(cat "$dir/out")"
[ "$(grep -cw install "$dir/apt-get.log")" -eq 1 ] || fail "root, install works: apt-get install is not called once"

# Nothing missing: apt-get is not called, whoever runs it.
for uid in 0 1000; do
    dir=$work/complete-$uid
    make_stubs "$dir" "$uid" nothing
    /bin/ln -s /usr/bin/* /bin/* "$dir/" 2>/dev/null || true
    status=0
    run_setup "$dir" || status=$?
    [ "$status" -eq 0 ] || fail "uid $uid, nothing missing: exit status $status, expected 0: $(cat "$dir/out")"
    [ -s "$dir/apt-get.log" ] && fail "uid $uid, nothing missing: apt-get was called: $(cat "$dir/apt-get.log")"
done

finish "setup test"
