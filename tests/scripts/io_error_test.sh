#!/usr/bin/env bash
# Failures of the file system, injected with strace. A read of the table
# that fails part-way: the run reports it ("*****  Can't read: ", status 1)
# after writing the summary lines of the records read before it, which are
# the full run's first lines, each whole; both passes, several threads
# reading chunks with pread and one thread reading the table as a stream. A
# close of the summary that fails, which is how some file systems (NFS, a
# full disk's delayed allocation) refuse a write: "*****  Can't write: ",
# status 1.
# Usage: io_error_test.sh DENDSUM EXAMPLES_DIR
set -euo pipefail
dendsum=$(realpath "$1")
examples=$(realpath "$2")
# shellcheck source=tests/support/shell_test.sh
source "$(dirname "$0")/../support/shell_test.sh"
cd "$work"

example_records "$examples" 48000 >big.txt
"$dendsum" big.txt Ca >full.out || fail "the run without a fault exited with $?"
mv bigCa.txt full.summary

# check NAME THREADS SYSCALL: the SYSCALL of the table that is the sixth of
# its thread fails with EIO.
check() {
  local name=$1 threads=$2 syscall=$3 status=0
  env "$no_leak_check" DENDSUM_THREADS="$threads" \
    strace -f -o /dev/null -P "$work/big.txt" -e trace="$syscall" -e inject="$syscall":error=EIO:when=6 \
    "$dendsum" big.txt Ca >"$name.out" || status=$?
  [ "$status" -eq 1 ] || fail "$name: exit status $status, expected 1"
  [ "$(tail -n 1 "$name.out")" = "*****  Can't read: big.txt" ] ||
    fail "$name: the last console line is not the read error: $(tail -n 1 "$name.out")"
  local size
  size=$(stat -c %s bigCa.txt)
  [ "$size" -lt "$(stat -c %s full.summary)" ] || fail "$name: the summary is not cut short"
  cmp -s bigCa.txt <(head -c "$size" full.summary) || fail "$name: the summary is not the full run's beginning"
  [ "$(tail -c 1 bigCa.txt | od -An -c | tr -d ' ')" = '\n' ] || fail "$name: the summary does not end in a whole line"
  [ "$(wc -l <bigCa.txt)" -gt 1 ] || fail "$name: no record line was written before the error"
}
check chunks 4 pread64
check stream 1 read

# check_close NAME WHEN: the WHEN-th close of the summary fails with EIO:
# the first after its header line is written, the second at the end.
check_close() {
  local name=$1 when=$2 status=0
  rm -f bigCa.txt
  env "$no_leak_check" \
    strace -f -o /dev/null -P "$work/bigCa.txt" -e trace=close -e inject=close:error=EIO:when="$when" \
    "$dendsum" big.txt Ca >"$name.out" || status=$?
  [ "$status" -eq 1 ] || fail "$name: exit status $status, expected 1"
  [ "$(tail -n 1 "$name.out")" = "*****  Can't write: bigCa.txt" ] ||
    fail "$name: the last console line is not the write error: $(tail -n 1 "$name.out")"
}
check_close header-close 1
check_close last-close 2

finish "read error test"
