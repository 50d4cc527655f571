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
