# shellcheck shell=bash
# Sourced by the shell tests: a scratch folder, work, removed at exit, and
# fail, which reports a failed check and counts it so that every check runs;
# finish ends the test with status 1 after any failure.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
finish() {
    if [ "$failures" -gt 0 ]; then
        exit 1
    fi
    echo "$1 passed"
}
