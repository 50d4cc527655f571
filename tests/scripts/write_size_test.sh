#!/usr/bin/env bash
# The writes of a plain summary, seen with strace: from a table in a
# regular file its lines go out about 1 MiB at a time. The header line is
# written on its own, then every write but the last holds at least 1 MiB and
# not much more (one chunk's lines more, from the threads); the last holds
# the rest. Both passes: one thread reading the table as a stream, and
# several reading it in chunks.
# Usage: write_size_test.sh DENDSUM EXAMPLES_DIR
set -euo pipefail
dendsum=$(realpath "$1")
examples=$(realpath "$2")
# shellcheck source=tests/support/shell_test.sh
source "$(dirname "$0")/../support/shell_test.sh"
cd "$work"

# 100,000 records of the example table make a summary of 6.8 MB.
example_records "$examples" 100000 >big.txt
mib=1048576

# check NAME THREADS: the sizes of the writes of the summary when
# DENDSUM_THREADS is THREADS.
check() {
  local name=$1 threads=$2
  rm -f bigCa.txt
  env "$no_leak_check" DENDSUM_THREADS="$threads" \
    strace -f -o "$name.trace" -e trace=write,writev -e signal=none -P "$work/bigCa.txt" \
    "$dendsum" big.txt Ca >"$name.out" || fail "$name: exit status $?"
  # A call that another thread interrupts ends on its "resumed" line.
  local sizes
  mapfile -t sizes < <(grep -oE '= [0-9]+$' "$name.trace" | cut -c3-)
  local count=${#sizes[@]}
  [ "$count" -ge 6 ] || fail "$name: $count writes of a summary of 6.8 MB: ${sizes[*]}"
  local total=0 size
  for size in "${sizes[@]}"; do
    total=$((total + size))
  done
  [ "$total" -eq "$(stat -c %s bigCa.txt)" ] || fail "$name: the writes hold $total bytes, the summary more or less"
  [ "${sizes[0]}" -eq "$(head -n 1 bigCa.txt | wc -c)" ] ||
    fail "$name: the first write, of ${sizes[0]} bytes, is not the header line"
  local k
  for ((k = 1; k < count - 1; k++)); do
    if [ "${sizes[k]}" -lt "$mib" ] || [ "${sizes[k]}" -ge $((mib + mib / 2)) ]; then
      fail "$name: write $k of $count holds ${sizes[k]} bytes, not about 1 MiB: ${sizes[*]}"
      break
    fi
  done
  [ "${sizes[count - 1]}" -le $((mib + mib / 2)) ] ||
    fail "$name: the last write holds ${sizes[count - 1]} bytes: ${sizes[*]}"
}
check stream 1
check chunks 4
check usual ""

finish "write size test"
