#!/usr/bin/env bash
# Runs every fuzz target for SECONDS each (default 60) on a scratch copy of its
# seed corpus, and fails on the first finding. The inputs it grows and any
# crash input stay in a temporary folder, never in the repository.
#   fuzz/run.sh [SECONDS] [BUILD_DIR]     (BUILD_DIR defaults to build/fuzz)
# Build the targets first: cmake --preset fuzz && cmake --build --preset fuzz
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
build_dir="${2:-$source_dir/build/fuzz}"
work="$(mktemp -d "${TMPDIR:-/tmp}/dendsum_fuzz_run.XXXXXX")"
echo "fuzzing for ${seconds}s per target; grown corpora, logs and findings in $work"

status=0
targets=("$build_dir"/fuzz/*_fuzz)
if [ ! -x "${targets[0]}" ]; then
  echo "no fuzz targets in $build_dir/fuzz: build the fuzz preset first" >&2
  exit 2
fi
for binary in "${targets[@]}"; do
  target="$(basename "$binary")"
  seeds="$source_dir/fuzz/corpus/${target%_fuzz}"
  mkdir -p "$work/$target/corpus"
  echo "== $target"
  if "$binary" -max_total_time="$seconds" -timeout=10 -max_len=8192 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$work/$target/" \
      "$work/$target/corpus" "$seeds" >"$work/$target/log" 2>&1; then
    grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$work/$target/log" || true
  else
    status=1
    echo "$target FOUND A FAULT; its log ends:" >&2
    tail -n 60 "$work/$target/log" >&2
    ls "$work/$target"/crash-* "$work/$target"/leak-* "$work/$target"/timeout-* "$work/$target"/oom-* 2>/dev/null >&2 || true
  fi
done
if [ "$status" -eq 0 ] && [ "${DENDSUM_FUZZ_KEEP:-}" != 1 ]; then
  rm -rf "$work"
fi
exit "$status"
