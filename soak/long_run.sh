#!/usr/bin/env bash
# Long-run check, outside CI: summarises a generated table larger than 4 GiB
# and checks that the run's memory stays constant, that the summary has one
# line per record, and that sampled lines are those of the reference record
# path. The table lives in a temporary directory that is removed at the end.
#   soak/long_run.sh [GIB]        table size in GiB, default 4.5
# Environment: SOAK_TMP=dir (default $TMPDIR or /tmp) holds the table;
# SAMPLES=n (default 20000) lines are compared with the reference path.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
gib="${1:-4.5}"
samples="${SAMPLES:-20000}"
tmp_parent="${SOAK_TMP:-${TMPDIR:-/tmp}}"
table_bytes="$(awk -v g="$gib" 'BEGIN { printf "%.0f", g * 1024 * 1024 * 1024 }')"
# The peak memory allowed, whatever the table's size: the records are short.
memory_limit_kb=$((64 * 1024))

# The table, its summary (about a tenth of it) and some room to spare.
need_kb=$((table_bytes / 1024 * 12 / 10 + 1024 * 1024))
free_kb="$(df -Pk "$tmp_parent" | awk 'NR == 2 { print $4 }')"
if [ "$free_kb" -lt "$need_kb" ]; then
  echo "long_run: $tmp_parent has $((free_kb / 1024)) MiB free, $((need_kb / 1024)) MiB needed" >&2
  exit 1
fi

build="$repo/build/soak"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DDENDSUM_TESTS=OFF >/dev/null
cmake --build "$build" --target dendsum soak_tool -j "$(nproc)" >/dev/null
tmp="$(mktemp -d "$tmp_parent/dendsum_soak.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT
cp "$build/soak_tool" "$tmp/soak_tool"

echo "generating a table of $gib GiB in $tmp"
records="$("$tmp/soak_tool" make "$tmp/soak.txt" "$table_bytes")"
echo "records: $records, bytes: $(stat -c %s "$tmp/soak.txt")"

read -r _ status _ seconds _ peak_kb < <("$tmp/soak_tool" run "$tmp/console.txt" "$build/dendsum" "$tmp/soak.txt" Ca)
echo "dendsum: status $status, $seconds s, peak RSS $peak_kb kB"
failed=0
if [ "$status" != 0 ] || grep -q '^\*\*\*\*\*' "$tmp/console.txt"; then
  echo "long_run: the run failed:" >&2
  cat "$tmp/console.txt" >&2
  failed=1
fi
if [ "$peak_kb" -gt "$memory_limit_kb" ]; then
  echo "long_run: peak RSS $peak_kb kB is above $memory_limit_kb kB" >&2
  failed=1
fi
stride=$(((records + samples - 1) / samples))
"$tmp/soak_tool" check "$tmp/soak.txt" "$tmp/soakCa.txt" Ca "$stride" || failed=1
[ "$failed" -eq 0 ] && echo "long_run: passed"
exit "$failed"
