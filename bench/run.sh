#!/usr/bin/env bash
# Throughput benchmark: times `dendsum TABLE.txt Ca` against `wc -l TABLE.txt`
# on generated tables held in the page cache, a wide one (many columns, few
# records) and a narrow one (few columns, many records), and prints a table
# of the medians.
#
# Environment (all optional):
#   RUNS=5                   timed runs of each command per table, alternating
#   TABLES="wide narrow"     which tables to run
#   WIDE_COMPARTMENTS=1000   WIDE_RECORDS=20000
#   NARROW_COMPARTMENTS=20   NARROW_RECORDS=2000000
#   DENDSUM=path             the binary to time; without it the Release build
#                            in build/bench is configured, built and used
#   BENCH_TMP=dir            where the temporary directory for the tables is
#                            made; by default the repository's build/ directory,
#                            so the tables are on the repository's disk
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-5}
tables=${TABLES:-wide narrow}
quantity=Ca
cxx=${CXX:-c++}

fail() {
    echo "bench: $*" >&2
    exit 1
}

[[ $runs =~ ^[1-9][0-9]*$ ]] || fail "RUNS must be a positive whole number, not '$runs'"
for table in $tables; do
    [[ $table == wide || $table == narrow ]] || fail "unknown table '$table' in TABLES (wide, narrow)"
done

tmp_parent=${BENCH_TMP:-$repo/build}
mkdir -p "$tmp_parent"
tmp=$(mktemp -d "$tmp_parent/dendsum-bench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Runs a build step quietly, showing its output only when it fails.
quietly() {
    if ! "$@" >"$tmp/build.log" 2>&1; then
        cat "$tmp/build.log" >&2
        fail "failed: $*"
    fi
}

resolve_binary() {
    local path=$1
    if [[ $path != */* ]]; then
        path=$(command -v "$path") || fail "DENDSUM '$1' is not on the PATH"
    fi
    [[ -f $path && -x $path ]] || fail "DENDSUM '$path' is not an executable file"
    echo "$(cd "$(dirname "$path")" && pwd)/$(basename "$path")"
}

compartments_of() {
    if [[ $1 == wide ]]; then echo "${WIDE_COMPARTMENTS:-1000}"; else echo "${NARROW_COMPARTMENTS:-20}"; fi
}
records_of() {
    if [[ $1 == wide ]]; then echo "${WIDE_RECORDS:-20000}"; else echo "${NARROW_RECORDS:-2000000}"; fi
}

# Bytes a table and its summary take, from the generator's format: per record
# a time of up to 12 bytes, 9 bytes per value and the newline; a summary line
# is 68 bytes.
estimated_bytes() {
    local compartments=$1 records=$2
    echo $(( records * (12 + 9 * 2 * (1 + 2 * compartments) + 1 + 68) + 64 * 2 * (1 + 2 * compartments) ))
}

# Tables are made and removed one at a time, so the largest must fit.
needed=0
for table in $tables; do
    bytes=$(estimated_bytes "$(compartments_of "$table")" "$(records_of "$table")")
    if (( bytes > needed )); then needed=$bytes; fi
done
available=$(( $(df -Pk "$tmp_parent" | awk 'NR == 2 { print $4 }') * 1024 ))
(( needed < available )) ||
    fail "needs about $(( needed / 1000000 )) MB in $tmp_parent, only $(( available / 1000000 )) MB free"

if [[ -n ${DENDSUM:-} ]]; then
    dendsum=$(resolve_binary "$DENDSUM")
else
    echo "building the Release binary in build/bench ..." >&2
    quietly cmake -S "$repo" --preset release -B "$repo/build/bench" -DDENDSUM_TESTS=OFF
    quietly cmake --build "$repo/build/bench" --target dendsum -j 8
    dendsum=$repo/build/bench/dendsum
fi
quietly "$cxx" -O2 -std=c++17 -Wall -Wextra -Wpedantic -o "$tmp/make_table" "$repo/bench/make_table.cpp"
quietly "$cxx" -O2 -std=c++17 -Wall -Wextra -Wpedantic -o "$tmp/timed" "$repo/bench/timed.cpp"

median() {
    printf '%s\n' "$@" | sort -g |
        awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Runs a command under the timer; sets seconds and peak_kb, fails on a
# non-zero exit status.
timed_run() {
    local status
    "$tmp/timed" "$tmp/result" "$@" >/dev/null || true
    [[ -s $tmp/result ]] || fail "no timing for: $*"
    read -r seconds peak_kb status <"$tmp/result"
    rm -f "$tmp/result"
    [[ $status == 0 ]] || fail "exit status $status from: $*"
}

rows=()
cd "$tmp"
for table in $tables; do
    compartments=$(compartments_of "$table")
    records=$(records_of "$table")
    file=$table.txt
    summary=$table$quantity.txt
    echo "$table: generating $compartments compartments x $records records ..." >&2
    "$tmp/make_table" "$compartments" "$records" "$file"
    size=$(stat -c %s "$file")
    columns=$(head -n 1 "$file" | wc -w)
    # The warm-up read brings the whole table into the page cache.
    wc -l <"$file" >/dev/null
    dendsum_seconds=()
    wc_seconds=()
    peak=0
    for (( run = 1; run <= runs; run++ )); do
        echo "$table: run $run of $runs ..." >&2
        timed_run "$dendsum" "$file" "$quantity"
        dendsum_seconds+=("$seconds")
        if (( peak_kb > peak )); then peak=$peak_kb; fi
        timed_run wc -l "$file"
        wc_seconds+=("$seconds")
    done
    summary_lines=$(wc -l <"$summary")
    (( summary_lines == records + 1 )) ||
        fail "$table: the summary has $summary_lines lines, expected $(( records + 1 )) (header and one per record)"
    dendsum_median=$(median "${dendsum_seconds[@]}")
    wc_median=$(median "${wc_seconds[@]}")
    rows+=("$(awk -v t="$table" -v b="$size" -v r="$records" -v c="$columns" -v d="$dendsum_median" \
        -v w="$wc_median" -v p="$peak" 'BEGIN {
            printf "%-7s %9.1f %9d %8d %10.3f %8.3f %13.1f %11.1f %10.1f\n",
                t, b / 1e6, r, c, d, w, b / 1e6 / d, d / w, p / 1024
        }')")
    rm -f "$file" "$summary"
done

cores=$(grep -c '^processor' /proc/cpuinfo)
model=$(awk -F ': *' '/^model name/ { print $2; exit }' /proc/cpuinfo)
echo "dendsum throughput: dendsum TABLE.txt $quantity against wc -l TABLE.txt"
echo "binary:  ${dendsum#"$repo"/}"
echo "machine: $cores cores, ${model:-unknown model}"
echo "runs:    $runs of each command per table, alternating, table in the page cache; times are medians"
echo "MB = 10^6 bytes; peak RSS is the largest over the dendsum runs"
echo
printf "%-7s %9s %9s %8s %10s %8s %13s %11s %10s\n" \
    table MB records columns dendsum_s wc_l_s dendsum_MB/s dendsum/wc RSS_MB
printf '%s\n' "${rows[@]}"
