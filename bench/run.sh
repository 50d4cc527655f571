#!/usr/bin/env bash
# Throughput benchmark: times `dendsum TABLE.txt Ca` against `wc -l TABLE.txt`
# on generated tables held in the page cache, in every number format the
# table generator writes (see make_table.cpp), each as a wide table (many
# columns, few records) and as a narrow one (few columns, many records), and
# prints a row of medians per table, then the worst ratio of each shape.
#
# Environment (all optional):
#   RUNS=5                   timed runs of each command per table, alternating
#   TABLES="wide narrow"     which shapes to run
#   FORMATS="fixed signed g e8 stripped int"   which number formats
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
#                            "0-7") every timed command runs on: dendsum and
#                            wc -l timed on the same one; on a shared machine
#                            one processor may run the same binary half as
#                            fast again as another. dendsum's default threads
#                            are as many as the list's processors; in the
#                            compressed rows the pipeline's two tools, and
#                            dendsum's decoding thread, share them too
#   BENCH_TMP=dir            where the temporary directory for the tables is
#                            made; by default the repository's build/ directory,
#                            so the tables are on the repository's disk
#   COMPRESSIONS="gzip zstd xz"   compressed tables timed after the matrix:
#                            each shape in the fixed format, compressed at the
#                            tool's default level, against `TOOL -dc | wc -l`;
#                            empty for none
#   XZ_THREADS=4             threads xz compresses with (its stream is still
#                            read by one thread, as `xz -dc` reads it)
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-5}
tables=${TABLES:-wide narrow}
formats=${FORMATS:-fixed signed g e8 stripped int}
compressions=${COMPRESSIONS-gzip zstd xz}
xz_threads=${XZ_THREADS:-4}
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
for table in $tables; do
    [[ $table == wide || $table == narrow ]] || fail "unknown table '$table' in TABLES (wide, narrow)"
done
for format in $formats; do
    [[ $format =~ ^(fixed|signed|g|e8|stripped|int)$ ]] ||
        fail "unknown format '$format' in FORMATS (fixed, signed, g, e8, stripped, int)"
done
pin=()
if [[ -n ${BENCH_CPU:-} ]]; then
    command -v taskset >/dev/null || fail "BENCH_CPU needs taskset, which is not installed"
    taskset -c "$BENCH_CPU" true 2>/dev/null || fail "BENCH_CPU '$BENCH_CPU' is not a list of processors this machine has"
    pin=(taskset -c "$BENCH_CPU")
fi
for compression in $compressions; do
    [[ $compression =~ ^(gzip|zstd|xz)$ ]] || fail "unknown compression '$compression' in COMPRESSIONS (gzip, zstd, xz)"
    command -v "$compression" >/dev/null || fail "COMPRESSIONS names $compression, which is not installed"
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
# About how many bytes a value takes in each format, its separator included.
value_bytes_of() {
    case $1 in
        fixed | signed) echo 9 ;;
        g) echo 11 ;;
        e8) echo 15 ;;
        stripped | int) echo 6 ;;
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

# Tables are made and removed one at a time, so the largest must fit with its
# summary (68 bytes a line).
needed=0
for table in $tables; do
    for format in $formats; do
        records=$(records_of "$table" "$format")
        values=$(( 2 * (1 + 2 * $(compartments_of "$table")) ))
        bytes=$(( records * (13 + values * $(value_bytes_of "$format") + 68) + 64 * values ))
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

median() {
    printf '%s\n' "$@" | sort -g |
        awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Runs a command under the timer; sets seconds, peak_kb and cpu_seconds,
# fails on a non-zero exit status.
timed_run() {
    local status
    "${pin[@]}" "$tmp/timed" "$tmp/result" "$@" >/dev/null || true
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
    awk -v d="$1" -v b="$(median "${baseline_seconds[@]}")" 'BEGIN { printf " %8.3f %12.3f", b, d / b }'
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

rows=()
worst=()
cd "$tmp"
for table in $tables; do
    compartments=$(compartments_of "$table")
    worst_ratio=0
    worst_format=
    for format in $formats; do
        records=$(records_of "$table" "$format")
        name=$table-$format
        file=$name.txt
        summary=$name$quantity.txt
        echo "$name: generating $compartments compartments x $records records ..." >&2
        "$tmp/make_table" "$format" "$compartments" "$records" "$file"
        size=$(stat -c %s "$file")
        columns=$(head -n 1 "$file" | wc -w)
        # The warm-up read brings the whole table into the page cache.
        wc -l <"$file" >/dev/null
        dendsum_seconds=()
        dendsum_cpu=()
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
            timed_run wc -l "$file"
            wc_seconds+=("$seconds")
        done
        summary_lines=$(wc -l <"$summary")
        (( summary_lines == records + 1 )) ||
            fail "$name: the summary has $summary_lines lines, expected $(( records + 1 )) (header and one per record)"
        same_as_baseline "$summary" "$file" "$quantity"
        dendsum_median=$(median "${dendsum_seconds[@]}")
        cpu_median=$(median "${dendsum_cpu[@]}")
        wc_median=$(median "${wc_seconds[@]}")
        ratio=$(awk -v d="$dendsum_median" -v w="$wc_median" 'BEGIN { printf "%.1f", d / w }')
        if awk -v r="$ratio" -v m="$worst_ratio" 'BEGIN { exit !(r > m) }'; then
            worst_ratio=$ratio
            worst_format=$format
        fi
        rows+=("$(awk -v t="$table" -v f="$format" -v b="$size" -v r="$records" -v c="$columns" \
            -v d="$dendsum_median" -v u="$cpu_median" -v w="$wc_median" -v p="$peak" -v q="$ratio" 'BEGIN {
                printf "%-7s %-9s %8.1f %9d %8d %10.3f %6.3f %8.3f %13.1f %11s %8.1f",
                    t, f, b / 1e6, r, c, d, u, w, b / 1e6 / d, q, p / 1024
            }')$(baseline_columns "$dendsum_median")")
        rm -f "$file" "$summary"
    done
    worst+=("worst $table: $worst_ratio times wc -l ($worst_format)")
done

cores=$(grep -c '^processor' /proc/cpuinfo)
model=$(awk -F ': *' '/^model name/ { print $2; exit }' /proc/cpuinfo)
echo "dendsum throughput: dendsum TABLE.txt $quantity against wc -l TABLE.txt"
echo "binary:  ${dendsum#"$repo"/}"
if [[ -n $baseline ]]; then
    echo "baseline: ${baseline#"$repo"/} (BASELINE), alternating with the binary, the same summary bytes"
fi
echo "machine: $cores cores, ${model:-unknown model}"
echo "runs:    $runs of each command per table, alternating, table in the page cache; times are medians"
echo "threads: ${DENDSUM_THREADS:-as many as the processors dendsum may use, at most 8} (DENDSUM_THREADS)"
if [[ -n ${BENCH_CPU:-} ]]; then
    echo "pinned:  every timed command runs on processors $BENCH_CPU (BENCH_CPU)"
fi
echo "MB = 10^6 bytes; peak RSS is the largest over the dendsum runs; cpu_s is dendsum's processor time,"
echo "that of all its threads"
echo
baseline_headings=
if [[ -n $baseline ]]; then baseline_headings=$(printf " %8s %12s" base_s dendsum/base); fi
printf "%-7s %-9s %8s %9s %8s %10s %6s %8s %13s %11s %8s%s\n" \
    table format MB records columns dendsum_s cpu_s wc_l_s dendsum_MB/s dendsum/wc RSS_MB "$baseline_headings"
printf '%s\n' "${rows[@]}"
echo
printf '%s\n' "${worst[@]}"

# Compressed tables: dendsum reads the table and writes a summary compressed
# the same way (TABLE.txt.gz gives TABLE<QUANTITY>.txt.gz), against the tool's
# own decompression into `wc -l`. dendsum decompresses on a thread of its own
# and reads the lines on one other: its processor time beyond that of a
# one-thread run on the plain table with the same compressed summary
# (plain_cpu_s) is the decompression's, and the
# decompression share is that part of its processor time; decoder_busy is the
# same time over dendsum's wall time.
suffix_of() {
    case $1 in gzip) echo .gz ;; zstd) echo .zst ;; xz) echo .xz ;; esac
}
compress_command() {
    case $1 in
        gzip) echo "gzip -c" ;;
        zstd) echo "zstd -q -c" ;;
        xz) echo "xz -c -T$xz_threads" ;;
    esac
}
# The most dendsum may take, in times the tool's `-dc | wc -l`.
limit_of() {
    case $1 in gzip) echo 1.3 ;; zstd) echo 1.5 ;; xz) echo 1.2 ;; esac
}
[[ -n $compressions ]] || exit 0
compressed_rows=()
for table in $tables; do
    compartments=$(compartments_of "$table")
    records=$(records_of "$table" fixed)
    plain=$table-fixed.txt
    echo "$table compressed: generating $compartments compartments x $records records ..." >&2
    "$tmp/make_table" fixed "$compartments" "$records" "$plain"
    plain_size=$(stat -c %s "$plain")
    wc -l <"$plain" >/dev/null
    for compression in $compressions; do
        suffix=$(suffix_of "$compression")
        file=$plain$suffix
        summary=$table-fixed$quantity.txt$suffix
        echo "$table compressed: $(compress_command "$compression") ..." >&2
        $(compress_command "$compression") "$plain" >"$file"
        size=$(stat -c %s "$file")
        cat "$file" >/dev/null
        # The plain table under a name that makes the summary compressed the same way.
        ln -f "$plain" "$table-plain.txt$suffix"
        dendsum_seconds=()
        dendsum_cpu=()
        plain_cpu=()
        pipe_seconds=()
        baseline_seconds=()
        peak=0
        for (( run = 1; run <= runs; run++ )); do
            echo "$table $compression: run $run of $runs ..." >&2
            DENDSUM_THREADS=1 timed_run "$dendsum" "${dendsum_options[@]}" "$table-plain.txt$suffix" "$quantity"
            plain_cpu+=("$cpu_seconds")
            time_baseline "$file" "$quantity"
            timed_run "$dendsum" "${dendsum_options[@]}" "$file" "$quantity"
            dendsum_seconds+=("$seconds")
            dendsum_cpu+=("$cpu_seconds")
            if (( peak_kb > peak )); then peak=$peak_kb; fi
            timed_run sh -c "$compression -dc \"\$1\" | wc -l" sh "$file"
            pipe_seconds+=("$seconds")
        done
        summary_lines=$($compression -dc "$summary" | wc -l)
        (( summary_lines == records + 1 )) ||
            fail "$table $compression: the summary has $summary_lines lines, expected $(( records + 1 ))"
        same_as_baseline "$summary" "$file" "$quantity"
        dendsum_median=$(median "${dendsum_seconds[@]}")
        cpu_median=$(median "${dendsum_cpu[@]}")
        plain_cpu_median=$(median "${plain_cpu[@]}")
        pipe_median=$(median "${pipe_seconds[@]}")
        compressed_rows+=("$(awk -v t="$table" -v c="$compression" -v b="$size" -v p="$plain_size" \
            -v d="$dendsum_median" -v w="$pipe_median" -v u="$cpu_median" -v q="$plain_cpu_median" \
            -v r="$peak" -v l="$(limit_of "$compression")" 'BEGIN {
                printf "%-7s %-5s %8.1f %8.1f %10.3f %11.3f %11.2f %6s %8.3f %12.3f %9.0f%% %12.0f%% %8.1f",
                    t, c, b / 1e6, p / 1e6, d, w, d / w, l, u, q, 100 * (u - q) / u, 100 * (u - q) / d, r / 1024
            }')$(baseline_columns "$dendsum_median")")
        rm -f "$file" "$summary" "$table-plain.txt$suffix" "$table-plain$quantity.txt$suffix"
    done
    rm -f "$plain"
done
echo
echo "compressed tables (fixed format, each tool's default level): dendsum TABLE.txt.EXT $quantity against"
echo "TOOL -dc TABLE | wc -l; cpu_s is dendsum's processor time, plain_cpu_s that of a run on the plain table"
echo "with the same compressed summary;"
echo "their difference is the decompression's: dc_share of cpu_s, decoder_busy of dendsum_s"
echo
printf "%-7s %-5s %8s %8s %10s %11s %11s %6s %8s %12s %10s %13s %8s%s\n" \
    table tool MB plain_MB dendsum_s dc_wc_l_s dendsum/dc limit cpu_s plain_cpu_s dc_share decoder_busy RSS_MB \
    "$baseline_headings"
printf '%s\n' "${compressed_rows[@]}"
