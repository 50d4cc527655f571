# shellcheck shell=bash
# Sourced by the shell tests: a scratch folder, work, removed at exit, and
# fail, which reports a failed check and counts it so that every check runs;
# finish ends the test with status 1 after any failure; skip ends it as
# skipped, with the reason.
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
# 77 is the status the tests' SKIP_RETURN_CODE names.
skip() {
    echo "SKIP: $*"
    exit 77
}
# doc_block DOCUMENT TEXT: the first sh block of the Markdown document that
# holds TEXT, so that a test runs the commands as the document shows them.
doc_block() {
    awk -v text="$2" '/^```sh$/ { block = ""; inside = 1; next }
                      /^```$/ { if (inside && !found && index(block, text)) { printf "%s", block; found = 1 } inside = 0; next }
                      inside { block = block $0 "\n" }' "$1"
}
# example_records EXAMPLES_DIR COUNT: the example table's header line, then
# its first record COUNT times.
example_records() {
    awk -v header="$(head -n 1 "$1/run3.txt")" -v record="$(sed -n 2p "$1/run3.txt")" -v count="$2" \
        'BEGIN { print header; for (i = 0; i < count; i++) print record }'
}
# A sanitizer build's leak check cannot run under strace.
# shellcheck disable=SC2034  # for the tests that source this
no_leak_check="ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
