#!/usr/bin/env bash
# A console report that cannot be written: standard output on a full device,
# closed, or a pipe whose reader has gone. The run still writes its summary
# whole, the same bytes as a run whose report is read, says
# "*****  Can't write: standard output" on standard error and exits 1, or
# with the status of the run's own failure. With standard output closed, the
# files the run opens must not take its place: the report is never written
# into the summary.
# Usage: console_error_test.sh DENDSUM EXAMPLES_DIR
set -euo pipefail
dendsum=$(realpath "$1")
examples=$(realpath "$2")
# shellcheck source=tests/support/shell_test.sh
source "$(dirname "$0")/../support/shell_test.sh"
cd "$work"

cp "$examples/run3.txt" sound.txt
# A record of three words stops the pass, with "*****  Incomplete line ".
{ head -n 5 sound.txt; echo "0.1 1 2"; sed -n 6,8p sound.txt; } >incomplete.txt
for table in sound incomplete; do
  "$dendsum" "$table.txt" Ca >"$table.report" || fail "$table: the run with its report read exited with $?"
  mv "${table}Ca.txt" "$table.summary"
done
[ "$(tail -n 1 incomplete.report)" = "*****  Incomplete line " ] || fail "the incomplete table is not reported so"

# A pipe whose reader has exited, on descriptor closed_pipe.
exec {closed_pipe}> >(exit 0)
wait $!

unwritten="*****  Can't write: standard output"
# check WHAT TABLE ERRORS STATUS REDIRECTIONS: a run on TABLE.txt with the
# redirections exits with STATUS, writes ERRORS on standard error (when that
# is open) and the summary of a run whose report is read.
check() {
  local what=$1 table=$2 errors=$3 expected=$4 redirections=$5 status=0
  rm -f "${table}Ca.txt"
  eval "\"\$dendsum\" \"\$table.txt\" Ca 2>errors.out $redirections" || status=$?
  [ "$status" -eq "$expected" ] || fail "$what, $table: exit status $status, expected $expected"
  [ "$(cat errors.out)" = "$errors" ] || fail "$what, $table: standard error holds: $(cat errors.out)"
  cmp -s "${table}Ca.txt" "$table.summary" || fail "$what, $table: the summary is not the usual one"
}
for table in sound incomplete; do
  check "a full device" "$table" "$unwritten" 1 '>/dev/full'
  check "closed standard output" "$table" "$unwritten" 1 '>&-'
  check "closed standard input and output" "$table" "$unwritten" 1 '<&- >&-'
  check "a pipe without a reader" "$table" "$unwritten" 1 ">&$closed_pipe"
  # Standard error closed as well: nothing is said, and the status tells.
  check "closed standard output and error" "$table" "" 1 '>&- 2>&-'
  check "closed standard input, output and error" "$table" "" 1 '<&- >&- 2>&-'
  check "closed standard error alone" "$table" "" 0 '>/dev/null 2>&-'
done

# A run that failed keeps its own status; the report's failure is still said.
# check_failed WHAT TABLE STATUS
check_failed() {
  local what=$1 table=$2 expected=$3 status=0
  "$dendsum" "$table" Ca >/dev/full 2>errors.out || status=$?
  [ "$status" -eq "$expected" ] || fail "$what: exit status $status, expected $expected"
  [ "$(cat errors.out)" = "$unwritten" ] || fail "$what: standard error holds: $(cat errors.out)"
}
check_failed "a table that cannot be opened" missing.txt 1
check_failed "a name without .txt" sound 2

status=0
"$dendsum" --help >/dev/full 2>errors.out || status=$?
[ "$status" -eq 1 ] || fail "--help on a full device: exit status $status, expected 1"
[ "$(cat errors.out)" = "$unwritten" ] || fail "--help on a full device: standard error holds: $(cat errors.out)"

finish "console error test"
