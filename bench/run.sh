#!/usr/bin/env bash
# Throughput benchmark: times `dendsum TABLE.txt Ca` against a copy floor
# (copy_floor.cpp: the table read() 64 KiB at a time, one byte of each 4 KiB
# touched) and `wc -l TABLE.txt` on generated tables held in the page cache,
# in every number format the table generator writes (see make_table.cpp),
# each as a wide table (many columns, few records) and as a narrow one (few
# columns, many records), and prints a row of medians per table: the ratios
# to the floor and to wc -l, dendsum's nanoseconds per number read beyond the
# floor, and fast_float's on the same words (fast_float_anchor.cpp), then the
# worst ratios of each shape; then the compressed tables against each tool's
# `-dc | wc -l`.
#
# Every table is laid out the same way in the page cache right before its
# runs: copied with writes of 8 MiB (dd bs=8M), which the page cache takes in
# 2 MiB pages, and the first copy removed; page_layout.cpp then tells how
# much of it is held in 2 MiB pages, before the runs and again after them, and
# a table that was not wholly so, or lost it, is flagged.
#
# Environment (all optional):
#   RUNS=5                   timed runs of each command per table, alternating
#   TABLES="wide narrow"     which shapes to run
#   FORMATS="fixed signed g e8 stripped int e18 g17"   which number formats
#   TABLE_MB=300             about how large each table is, in 10^6 bytes
#   WIDE_COMPARTMENTS=1000   NARROW_COMPARTMENTS=20
#   WIDE_RECORDS, NARROW_RECORDS   a fixed record count instead of TABLE_MB
#   DENDSUM_THREADS=N        the threads dendsum reads a plain table with (its
#                            own setting; 1 times the one-thread pass)
#   DENDSUM_OPTIONS="..."    options given to every dendsum run, before the
#                            table (such as --precision=full)
#   DENDSUM=path             the binary to time; without it the Release build
#                            in build/bench is configured, built and used
#   BASELINE=path            another binary (an earlier build) timed on the same
#                            tables, alternating with DENDSUM, its summary
#                            compared byte for byte with DENDSUM's; each row
#                            gains base_s and dendsum/base
#   BENCH_CPU=list           the processors (taskset's list, such as "2" or
#                            "0-7") every timed command runs on: dendsum, the
#                            floor, wc -l and the fast_float anchor on the same
#                            ones; on a shared machine one processor may run
#                            the same binary half as fast again as another.
#                            dendsum's default threads are as many as the
#                            list's processors; in the compressed rows the
#                            pipeline's two tools, and dendsum's decoding
#                            thread, share them too
#   FF_PASSES=5              passes of the fast_float anchor over a table's
#                            words; its figure is the median pass's
#   BENCH_TMP=dir            where the temporary directory for the tables is
#                            made; by default the repository's build/ directory,
#                            so the tables are on the repository's disk
#   COMPRESSIONS="gzip zstd zstd6 xz xz1"   compressed tables timed after the
#                            matrix: each shape in the fixed format, compressed
#                            at the tool's default level, against
#                            `TOOL -dc | wc -l`; zstd6 is six zstd frames (the
#                            table cut in six at line ends), xz is compressed
#                            with XZ_THREADS threads, so in blocks, and
#                            decompressed by `xz -TXZ_THREADS -dc`, xz1 with
#                            one, a single block; empty for none
#   XZ_THREADS=3             threads xz compresses the xz table with, and
#                            decompresses it with in its pipeline
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-5}
tables=${TABLES:-wide narrow}
formats=${FORMATS:-fixed signed g e8 stripped int e18 g17}
compressions=${COMPRESSIONS-gzip zstd zstd6 xz xz1}
xz_threads=${XZ_THREADS:-3}
ff_passes=${FF_PASSES:-5}
table_mb=${TABLE_MB:-300}
quantity=Ca
cxx=${CXX:-c++}
read -r -a dendsum_options <<<"${DENDSUM_OPTIONS:-}"

fail() {
    echo "bench: $*" >&2
    exit 1
}

[[ $runs =~ ^[1-9][0-9]*$ ]] || fail "RUNS must be a positive whole number, not '$runs'"
[[ $table_mb =~ ^[1-9][0-9]*$ ]] || fail "TABLE_MB must be a positive whole number, not '$table_mb'"
[[ $xz_threads =~ ^[1-9][0-9]*$ ]] || fail "XZ_THREADS must be a positive whole number, not '$xz_threads'"
[[ $ff_passes =~ ^[1-9][0-9]*$ ]] || fail "FF_PASSES must be a positive whole number, not '$ff_passes'"
for table in $tables; do
    [[ $table == wide || $table == narrow ]] || fail "unknown table '$table' in TABLES (wide, narrow)"
done
for format in $formats; do
    [[ $format =~ ^(fixed|signed|g|e8|stripped|int|e18|g17)$ ]] ||
        fail "unknown format '$format' in FORMATS (fixed, signed, g, e8, stripped, int, e18, g17)"
done
pin=()
if [[ -n ${BENCH_CPU:-} ]]; then
    command -v taskset >/dev/null || fail "BENCH_CPU needs taskset, which is not installed"
    taskset -c "$BENCH_CPU" true 2>/dev/null || fail "BENCH_CPU '$BENCH_CPU' is not a list of processors this machine has"
    pin=(taskset -c "$BENCH_CPU")
fi
# The tool that makes and reads each compression's tables.
tool_of() {
    case $1 in zstd6) echo zstd ;; xz1) echo xz ;; *) echo "$1" ;; esac
}
for compression in $compressions; do
    [[ $compression =~ ^(gzip|zstd|zstd6|xz|xz1)$ ]] ||
        fail "unknown compression '$compression' in COMPRESSIONS (gzip, zstd, zstd6, xz, xz1)"
    command -v "$(tool_of "$compression")" >/dev/null ||
        fail "COMPRESSIONS names $compression, but $(tool_of "$compression") is not installed"
done
command -v dd >/dev/null || fail "laying the tables out needs dd, which is not installed"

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
# About how many bytes a value takes in each format, its separator included.
value_bytes_of() {
    case $1 in
        fixed | signed) echo 9 ;;
        g) echo 11 ;;
        e8) echo 15 ;;
        stripped | int) echo 6 ;;
        e18) echo 25 ;;
        g17) echo 20 ;;
    esac
}
records_of() {
    local fixed
    if [[ $1 == wide ]]; then fixed=${WIDE_RECORDS:-}; else fixed=${NARROW_RECORDS:-}; fi
    if [[ -n $fixed ]]; then
        echo "$fixed"
        return
    fi
    local values=$(( 2 * (1 + 2 * $(compartments_of "$1")) ))
    echo $(( table_mb * 1000000 / (13 + values * $(value_bytes_of "$2")) ))
}

# Tables are made and removed one at a time, so the largest must fit twice
# (while it is copied to lay it out) with its summary (68 bytes a line).
needed=0
for table in $tables; do
    for format in $formats; do
        records=$(records_of "$table" "$format")
        values=$(( 2 * (1 + 2 * $(compartments_of "$table")) ))
        bytes=$(( records * (2 * (13 + values * $(value_bytes_of "$format")) + 68) + 128 * values ))
        if (( bytes > needed )); then needed=$bytes; fi
    done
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
baseline=
if [[ -n ${BASELINE:-} ]]; then
    baseline=$(resolve_binary "$BASELINE")
fi
quietly "$cxx" -O2 -std=c++17 -Wall -Wextra -Wpedantic -o "$tmp/make_table" "$repo/bench/make_table.cpp"
quietly "$cxx" -O2 -std=c++17 -Wall -Wextra -Wpedantic -o "$tmp/timed" "$repo/bench/timed.cpp"
quietly "$cxx" -O2 -std=c++17 -Wall -Wextra -Wpedantic -o "$tmp/copy_floor" "$repo/bench/copy_floor.cpp"
quietly "$cxx" -O2 -std=c++17 -Wall -Wextra -Wpedantic -o "$tmp/page_layout" "$repo/bench/page_layout.cpp"
# The fast_float anchor needs Debian's libfast-float-dev; without it ff_ns is n/a.
fast_float=
if [[ -f /usr/include/fast_float/fast_float.h ]]; then
    quietly "$cxx" -O2 -std=c++17 -Wall -Wextra -Wpedantic -o "$tmp/fast_float_anchor" \
        "$repo/bench/fast_float_anchor.cpp"
    fast_float=$tmp/fast_float_anchor
fi

median() {
    printf '%s\n' "$@" | sort -g |
        awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Runs a command under the timer, its standard output in $tmp/stdout; sets
# seconds, peak_kb and cpu_seconds, fails on a non-zero exit status.
timed_run() {
    local status
    "${pin[@]}" "$tmp/timed" "$tmp/result" "$@" >"$tmp/stdout" || true
    [[ -s $tmp/result ]] || fail "no timing for: $*"
    read -r seconds peak_kb status cpu_seconds <"$tmp/result"
    rm -f "$tmp/result"
    [[ $status == 0 ]] || fail "exit status $status from: $*"
}

# Times the baseline binary, if there is one, on the same arguments as
# dendsum, adding its time to baseline_seconds.
time_baseline() {
    [[ -n $baseline ]] || return 0
    timed_run "$baseline" "${dendsum_options[@]}" "$@"
    baseline_seconds+=("$seconds")
}

# The baseline's columns of a row: its median time and dendsum's time over it.
baseline_columns() {
    [[ -n $baseline ]] || return 0
    awk -v d="$1" -v b="$(median "${baseline_seconds[@]}")" 'BEGIN { printf " %8.4f %12.3f", b, d / b }'
}

# Fails unless the baseline writes the same summary bytes as dendsum, which
# wrote the summary file last.
same_as_baseline() {
    local summary=$1
    shift
    [[ -n $baseline ]] || return 0
    mv "$summary" "$summary.dendsum"
    "${pin[@]}" "$baseline" "${dendsum_options[@]}" "$@" >/dev/null
    cmp -s "$summary" "$summary.dendsum" || fail "$summary: the baseline writes other bytes than dendsum"
    rm -f "$summary.dendsum"
}

# Lays a file out in the page cache in 2 MiB pages: copies it with writes of
# 8 MiB into a new file, which replaces it, so that its old pages go.
lay_out() {
    dd if="$1" of="$1.laid" bs=8M status=none
    mv -f "$1.laid" "$1"
}

# How the page cache holds a file now: the share of its whole 2 MiB pieces
# held in 2 MiB pages, in percent ("-" for a file of none), with "cold"
# added when some of it was not in the page cache at all. Sets layout and
# layout_whole (0 unless all of it is resident and in 2 MiB pages).
check_layout() {
    local size resident pmd pieces
    read -r size resident pmd < <("$tmp/page_layout" "$1") || fail "$1: page_layout failed"
    [[ -n $pmd ]] || fail "$1: no layout from page_layout"
    pieces=$(( size / (2 << 20) * (2 << 20) ))
    layout_whole=1
    if (( pieces == 0 )); then
        layout=-
    else
        layout="$(( 100 * pmd / pieces ))%"
        if (( pmd < pieces )); then layout_whole=0; fi
    fi
    if (( resident < size )); then
        layout+=cold
        layout_whole=0
    fi
}

# Checks a file's layout after its runs, against the one it had before them:
# sets the row's layout column, "BEFORE>AFTER" with a trailing "!" when the
# file was not wholly in 2 MiB pages before or after, and notes the file.
layout_after() {
    local before=$layout before_whole=$layout_whole
    check_layout "$1"
    row_layout="$before>$layout"
    echo "$1: page-cache layout $row_layout (share of its 2 MiB pieces in 2 MiB pages, before>after its runs)" >&2
    if (( !before_whole || !layout_whole )); then
        row_layout+="!"
        flagged+=("$1: $before in 2 MiB pages before its runs, $layout after")
    fi
}

# The numbers dendsum converts per record, from its report in $tmp/stdout:
# the time and the selected submembrane and cytosol columns.
numbers_per_record() {
    awk '$1 == "ncompsSUBM:" { s = $2 } $1 == "ncompsCYTO:" { c = $2 }
        END { if (s == "" || c == "") exit 1; print 1 + s + c }' "$tmp/stdout" ||
        fail "$1: no ncompsSUBM and ncompsCYTO in dendsum's report"
}

# fast_float's nanoseconds per word on the words dendsum converts in a table,
# checked to be as many as dendsum's count; n/a without fast_float.
fast_float_ns() {
    local file=$1 numbers=$2 words ns sum
    if [[ -z $fast_float ]]; then
        echo n/a
        return
    fi
    read -r words ns sum < <("${pin[@]}" "$fast_float" "$file" "$quantity" "$ff_passes") ||
        fail "$file: the fast_float anchor failed"
    [[ -n $sum ]] || fail "$file: no figure from the fast_float anchor"
    (( words == numbers )) || fail "$file: fast_float converted $words words, dendsum $numbers"
    echo "$ns"
}

rows=()
worst=()
flagged=()
cd "$tmp"
for table in $tables; do
    compartments=$(compartments_of "$table")
    worst_floor=0
    worst_floor_format=
    worst_wc=0
    worst_wc_format=
    for format in $formats; do
        records=$(records_of "$table" "$format")
        name=$table-$format
        file=$name.txt
        summary=$name$quantity.txt
        echo "$name: generating $compartments compartments x $records records ..." >&2
        "$tmp/make_table" "$format" "$compartments" "$records" "$file"
        size=$(stat -c %s "$file")
        columns=$(head -n 1 "$file" | wc -w)
        lay_out "$file"
        check_layout "$file"
        dendsum_seconds=()
        dendsum_cpu=()
        floor_seconds=()
        wc_seconds=()
        baseline_seconds=()
        peak=0
        for (( run = 1; run <= runs; run++ )); do
            echo "$name: run $run of $runs ..." >&2
            time_baseline "$file" "$quantity"
            timed_run "$dendsum" "${dendsum_options[@]}" "$file" "$quantity"
            dendsum_seconds+=("$seconds")
            dendsum_cpu+=("$cpu_seconds")
            if (( peak_kb > peak )); then peak=$peak_kb; fi
            per_record=$(numbers_per_record "$name")
            timed_run "$tmp/copy_floor" "$file"
            floor_seconds+=("$seconds")
            timed_run wc -l "$file"
            wc_seconds+=("$seconds")
        done
        layout_after "$file"
        numbers=$(( records * per_record ))
        echo "$name: fast_float on the same $numbers words ..." >&2
        ff_ns=$(fast_float_ns "$file" "$numbers")
        summary_lines=$(wc -l <"$summary")
        (( summary_lines == records + 1 )) ||
            fail "$name: the summary has $summary_lines lines, expected $(( records + 1 )) (header and one per record)"
        same_as_baseline "$summary" "$file" "$quantity"
        dendsum_median=$(median "${dendsum_seconds[@]}")
        cpu_median=$(median "${dendsum_cpu[@]}")
        floor_median=$(median "${floor_seconds[@]}")
        wc_median=$(median "${wc_seconds[@]}")
        floor_ratio=$(awk -v d="$dendsum_median" -v f="$floor_median" 'BEGIN { printf "%.2f", d / f }')
        wc_ratio=$(awk -v d="$dendsum_median" -v w="$wc_median" 'BEGIN { printf "%.2f", d / w }')
        if awk -v r="$floor_ratio" -v m="$worst_floor" 'BEGIN { exit !(r > m) }'; then
            worst_floor=$floor_ratio
            worst_floor_format=$format
        fi
        if awk -v r="$wc_ratio" -v m="$worst_wc" 'BEGIN { exit !(r > m) }'; then
            worst_wc=$wc_ratio
            worst_wc_format=$format
        fi
        rows+=("$(awk -v t="$table" -v f="$format" -v b="$size" -v r="$records" -v c="$columns" -v n="$numbers" \
            -v l="$row_layout" -v d="$dendsum_median" -v u="$cpu_median" -v o="$floor_median" -v w="$wc_median" \
            -v x="$floor_ratio" -v q="$wc_ratio" -v a="$ff_ns" -v p="$peak" 'BEGIN {
                ns = (d - o) * 1e9 / n
                printf "%-7s %-9s %7.1f %8d %7d %9d %-11s %9.4f %6.3f %7.4f %7.4f %13s %10s %10.2f %6s %10s %12.1f %6.1f",
                    t, f, b / 1e6, r, c, n, l, d, u, o, w, x, q, ns, a,
                    a == "n/a" ? "n/a" : sprintf("%.2f", ns / a), b / 1e6 / d, p / 1024
            }')$(baseline_columns "$dendsum_median")")
        rm -f "$file" "$summary"
    done
    worst+=("worst $table: $worst_floor times the floor ($worst_floor_format), $worst_wc times wc -l ($worst_wc_format)")
done

# The files whose layout was not whole before or after their runs.
report_layouts() {
    echo
    if (( ${#flagged[@]} == 0 )); then
        echo "layout: every file wholly in 2 MiB pages in the page cache before and after its runs"
        return
    fi
    echo "layout: ${#flagged[@]} file(s) not wholly in 2 MiB pages before or after their runs, so their"
    echo "times are not comparable with the others' (marked ! in the layout column):"
    printf '  %s\n' "${flagged[@]}"
}

cores=$(grep -c '^processor' /proc/cpuinfo)
model=$(awk -F ': *' '/^model name/ { print $2; exit }' /proc/cpuinfo)
echo "dendsum throughput: dendsum TABLE.txt $quantity against a copy floor and wc -l TABLE.txt"
echo "binary:  ${dendsum#"$repo"/}"
if [[ -n $baseline ]]; then
    echo "baseline: ${baseline#"$repo"/} (BASELINE), alternating with the binary, the same summary bytes"
fi
echo "machine: $cores cores, ${model:-unknown model}"
echo "runs:    $runs of each command per table, alternating, table in the page cache; times are medians"
echo "threads: ${DENDSUM_THREADS:-as many as the processors dendsum may use, at most 8} (DENDSUM_THREADS)"
if [[ -n ${BENCH_CPU:-} ]]; then
    echo "pinned:  every timed command, and the fast_float anchor, runs on processors $BENCH_CPU (BENCH_CPU)"
fi
echo "layout:  each table copied with dd bs=8M right before its runs; the layout column is the share of its"
echo "         whole 2 MiB pieces that the page cache held in 2 MiB pages (FilePmdMapped of a read-only"
echo "         mapping), before>after its runs, ! where not all (cold: not all of it in the page cache)"
echo "floor:   floor_s is copy_floor's read() of the table, 64 KiB at a time, one byte touched per 4 KiB"
echo "numbers: records x (1 + ncompsSUBM + ncompsCYTO of dendsum's report): the time and the selected columns;"
echo "         dendsum_ns = (dendsum_s - floor_s) / numbers, in ns; ff_ns is fast_float::from_chars on the"
echo "         same words, split beforehand, the median of $ff_passes passes (FF_PASSES); dendsum/ff their ratio"
echo "MB = 10^6 bytes; peak RSS is the largest over the dendsum runs; cpu_s is dendsum's processor time,"
echo "that of all its threads"
echo
baseline_headings=
if [[ -n $baseline ]]; then baseline_headings=$(printf " %8s %12s" base_s dendsum/base); fi
printf "%-7s %-9s %7s %8s %7s %9s %-11s %9s %6s %7s %7s %13s %10s %10s %6s %10s %12s %6s%s\n" \
    table format MB records columns numbers layout dendsum_s cpu_s floor_s wc_l_s dendsum/floor dendsum/wc \
    dendsum_ns ff_ns dendsum/ff dendsum_MB/s RSS_MB "$baseline_headings"
printf '%s\n' "${rows[@]}"
echo
printf '%s\n' "${worst[@]}"

if [[ -n $compressions ]]; then
    # shellcheck source=bench/compressed_rows.sh
    source "$repo/bench/compressed_rows.sh"
fi
report_layouts
