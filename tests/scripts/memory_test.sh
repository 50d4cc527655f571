#!/usr/bin/env bash
# Runs that find no memory, under an address-space limit (ulimit -v): they
# end with "*****  Can't read (out of memory): TABLE", status 1, and a
# summary of whole lines that begins the full run's, or they write the full
# run's summary; none ends by a signal. An endless record (/dev/zero), one
# record of a gzip table too long for the memory, and a narrow table at many
# limits with eight threads and with one: a pass that cannot have all its
# threads, or memory for them, goes on with those it has.
# Usage: memory_test.sh DENDSUM
set -euo pipefail
dendsum=$(realpath "$1")
# shellcheck source=tests/support/shell_test.sh
source "$(dirname "$0")/../support/shell_test.sh"
cd "$work"

# ended_well NAME TABLE SUMMARY FULL STATUS: the run's end is one of the two.
ended_well() {
  local name=$1 table=$2 summary=$3 full=$4 status=$5
  if [ "$status" -ge 128 ]; then
    fail "$name: ended by signal $((status - 128))"
  elif [ "$status" -eq 0 ]; then
    cmp -s "$summary" "$full" || fail "$name: status 0, but the summary is not the full run's"
  elif [ "$status" -eq 1 ]; then
    [ "$(tail -n 1 "$name.out")" = "*****  Can't read (out of memory): $table" ] ||
      fail "$name: the last console line is not the memory error: $(tail -n 1 "$name.out")"
    # Memory may run out before the summary is made.
    [ -e "$summary" ] || return 0
    local size
    size=$(stat -c %s "$summary")
    cmp -s "$summary" <(head -c "$size" "$full") || fail "$name: the summary does not begin the full run's"
    [ "$(tail -c 1 "$summary" | od -An -c | tr -d ' ')" = '\n' ] || fail "$name: the summary ends in a cut line"
  else
    fail "$name: exit status $status"
  fi
}

# A header without end: the line grows until memory runs out, and no
# summary is made.
ln -s /dev/zero zero.txt
for threads in 1 8; do
  status=0
  (ulimit -v 1048576 && DENDSUM_THREADS=$threads exec "$dendsum" zero.txt Ca) >"zero$threads.out" 2>&1 || status=$?
  [ "$status" -eq 1 ] || fail "zero, $threads threads: exit status $status, expected 1"
  [ "$(tail -n 1 "zero$threads.out")" = "*****  Can't read (out of memory): zero.txt" ] ||
    fail "zero, $threads threads: the last console line is not the memory error: $(tail -n 1 "zero$threads.out")"
  [ ! -e zeroCa.txt ] || fail "zero, $threads threads: a summary was made"
done

# A gzip table whose second record is 512 MiB of NUL bytes; the summary
# keeps the first.
printf 'time a_dendrite_submembrane_Ca a_dendrite_cytosol_Ca\n0.5 1 2\n' >first.txt
"$dendsum" first.txt Ca >/dev/null
mv firstCa.txt nul.full
{
  cat first.txt
  head -c 536870912 /dev/zero
  echo
} | gzip -1 >nul.txt
status=0
(ulimit -v 262144 && exec "$dendsum" nul.txt Ca) >nul.out 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "nul: exit status $status, expected 1"
ended_well nul nul.txt nulCa.txt nul.full "$status"

# A narrow table at limits from where the program barely starts to where
# every thread has room: no run ends by a signal, and some of each end.
awk 'BEGIN { h = "time"; for (c = 0; c < 4; c++) h = h " cell_dendrite_" c "_submembrane_Ca cell_dendrite_" c "_cytosol_Ca"
             print h
             for (i = 0; i < 100000; i++) { l = sprintf("%.4f", i * 0.025)
                                            for (c = 0; c < 8; c++) l = l sprintf(" %.6f", 1 + ((i * 7 + c) % 13) / 7)
                                            print l } }' >n.txt
DENDSUM_THREADS=1 "$dendsum" n.txt Ca >/dev/null
mv nCa.txt n.full
whole=0
short=0
# The smallest limit (in KiB) under which the program starts at all, for
# this build and this machine's libraries, and a mebibyte more: the C++
# runtime takes its room for throwing an exception when it starts, and a
# program that barely started without it ends by abort at its first failed
# allocation, whatever it is written to do.
base=2048
until (ulimit -v "$base" && exec "$dendsum" --version) >/dev/null 2>&1; do
  base=$((base + 256))
  [ "$base" -le 262144 ] || { fail "the program does not start under any limit tried"; finish memory_test; }
done
base=$((base + 1024))
for extra in 0 256 512 1024 1536 2048 3072 4096 6144 8192 16384 24576; do
  limit=$((base + extra))
  for threads in 8 1; do
    for run in 1 2 3 4 5; do
      name="n-$limit-$threads-$run"
      rm -f nCa.txt
      status=0
      (ulimit -v "$limit" && DENDSUM_THREADS=$threads exec "$dendsum" n.txt Ca) >"$name.out" 2>&1 || status=$?
      ended_well "$name" n.txt nCa.txt n.full "$status"
      if [ "$status" -eq 0 ]; then whole=$((whole + 1)); else short=$((short + 1)); fi
      rm -f "$name.out"
    done
  done
done
# Every 64 KiB over the first limits, once: where memory runs out differs by
# a few pages from one build to the next (in the summary's making, the
# pass's start, its first record), and each of them must say so.
for extra in $(seq 0 64 4096); do
  limit=$((base + extra))
  for threads in 8 1; do
    name="sweep-$limit-$threads"
    rm -f nCa.txt
    status=0
    (ulimit -v "$limit" && DENDSUM_THREADS=$threads exec "$dendsum" n.txt Ca) >"$name.out" 2>&1 || status=$?
    ended_well "$name" n.txt nCa.txt n.full "$status"
    rm -f "$name.out"
  done
done
echo "narrow table: $whole runs wrote the whole summary, $short ran out of memory"
[ "$whole" -gt 0 ] && [ "$short" -gt 0 ] || fail "the limits did not give both ends"
finish memory_test
