# shellcheck shell=bash
# shellcheck disable=SC2154 # work is the scratch folder of shell_test.sh
# Sourced after shell_test.sh by the tests that start real daemons in their
# scratch folder: start_daemon runs one in the foreground and keeps its pid;
# every one is stopped by its pid when the test exits, however it exits,
# before the scratch folder goes.
daemon_pids=()
stop_daemons() {
    local pid
    for pid in "${daemon_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${daemon_pids[@]}"; do
        # A daemon that ignores the request is killed after five seconds.
        wait_for 5 eval "! kill -0 $pid" || kill -9 "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
}
trap 'stop_daemons; rm -rf "$work"' EXIT
trap 'exit 143' TERM INT

# start_daemon LOG COMMAND...: starts COMMAND, its output in LOG.
start_daemon() {
    local log=$1
    shift
    "$@" >"$log" 2>&1 &
    daemon_pids+=($!)
}

# started NAME SECONDS COMMAND...: waits as wait_for does for COMMAND, which
# tells that the daemon NAME is up, and says how long that took.
started() {
    local name=$1 seconds=$2 start
    shift 2
    start=$(date +%s%N)
    wait_for "$seconds" "$@" || return 1
    echo "$name up after $((($(date +%s%N) - start) / 1000000)) ms"
}

# wait_for SECONDS COMMAND...: runs COMMAND every tenth of a second until it
# succeeds; false when it has not within SECONDS.
wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@" >/dev/null 2>&1; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# A TCP port on 127.0.0.1 that nothing listens on.
free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# need_root_and COMMAND...: skips the test unless it runs as root and every
# COMMAND is installed.
need_root_and() {
    [ "$(id -u)" -eq 0 ] || skip "the daemons of this test run as root, and it does not run as root"
    local command
    for command in "$@"; do
        command -v "$command" >/dev/null || skip "$command is not installed (tools/setup.sh installs it)"
    done
}
