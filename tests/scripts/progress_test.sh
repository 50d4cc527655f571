#!/usr/bin/env bash
# The progress line: shown on standard error when it is a terminal (a
# pseudo-terminal from script(1)) and the run lasts more than a second, never
# otherwise, and never changing standard output or the summary file.
# Runs are made long by a slowly fed FIFO (no known size) and by delaying one
# read of a regular file with strace, so they last long enough however fast
# the record path is.
# Usage: progress_test.sh DENDSUM EXAMPLES_DIR
set -euo pipefail
dendsum=$(realpath "$1")
examples=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

header=$(head -n 1 "$examples/run3.txt")
record=$(sed -n 2p "$examples/run3.txt")

# Writes the table into the FIFO slow.txt in six parts a quarter second apart.
feed_slowly() {
  {
    echo "$header"
    for _ in 1 2 3 4 5 6; do
      for _ in $(seq 50); do echo "$record"; done
      sleep 0.25
    done
  } >slow.txt
}

# Runs dendsum ARGS... with standard error on a pseudo-terminal; its standard
# output goes to $1.out, what the terminal showed to $1.tty.
run_on_terminal() {
  local name=$1
  shift
  local command
  command=$(printf '%q ' "$@")
  timeout 60 script -qec "$command >$name.out" /dev/null </dev/null >"$name.tty"
}

# Every frame of the terminal output starts with a carriage return and ends
# by erasing the rest of the line, the last one erases the line: no newline.
check_frames() {
  local name=$1 shown
  shown=$(cat "$name.tty")
  [[ $shown == $'\r'*$'\e[K' ]] || fail "$name: the progress output does not consist of redrawn lines"
  [[ $shown == *$'\r\e[K' ]] || fail "$name: the progress line is not erased at the end"
  [[ $shown != *$'\n'* ]] || fail "$name: the progress output holds a newline"
}

# A FIFO has no size: bytes and rate, no percent.
rm -f slow.txt && mkfifo slow.txt
feed_slowly &
run_on_terminal fifo "$dendsum" slow.txt Ca || fail "fifo: dendsum exited with $?"
wait
mv slowCa.txt fifo.summary
check_frames fifo
grep -q ' MB/s' fifo.tty || fail "fifo: no rate shown: $(cat -v fifo.tty)"
grep -q '%' fifo.tty && fail "fifo: a percent is shown for an input of unknown size"

# The same without a terminal: nothing on standard error, the same output.
rm -f slow.txt && mkfifo slow.txt
feed_slowly &
"$dendsum" slow.txt Ca >plain.out 2>plain.err || fail "plain: dendsum exited with $?"
wait
[ -s plain.err ] && fail "plain: standard error is not empty: $(cat -v plain.err)"
cmp -s plain.out fifo.out || fail "the console report differs with a terminal on standard error"
cmp -s slowCa.txt fifo.summary || fail "the summary differs with a terminal on standard error"

# A regular file of about 8 MB whose third read (read or pread, on any of its
# threads) is delayed past a second: percent and time left.
awk -v header="$header" -v record="$record" 'BEGIN { print header; for (i = 0; i < 48000; i++) print record }' \
  >big.txt
delay_third_read=(strace -f -o /dev/null -P "$work/big.txt" -e 'trace=read,pread64'
  -e 'inject=read,pread64:delay_enter=1200000:when=3')
# A sanitizer build's leak check cannot run under strace.
no_leak_check="ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
run_on_terminal file env "$no_leak_check" "${delay_third_read[@]}" "$dendsum" big.txt Ca ||
  fail "file: dendsum exited with $?"
check_frames file
grep -Eq '^big\.txt: +[0-9]+% of [0-9.]+ MB, [0-9.]+ MB/s, [0-9]+:[0-9]{2} left' <(tr '\r' '\n' <file.tty) ||
  fail "file: no line with percent, rate and time left: $(cat -v file.tty)"
"$dendsum" big.txt Ca >file.plain || fail "file: dendsum exited with $?"
cmp -s file.plain file.out || fail "file: the console report differs with a terminal on standard error"

# A short run shows nothing, even on a terminal.
cp "$examples/run3.txt" .
run_on_terminal short "$dendsum" run3.txt Ca || fail "short: dendsum exited with $?"
[ -s short.tty ] && fail "short: a run shorter than a second shows progress: $(cat -v short.tty)"
cmp -s run3Ca.txt "$examples/run3Ca.txt" || fail "short: the summary differs from the example"

if [ "$failures" -gt 0 ]; then
  exit 1
fi
echo "progress test passed"
