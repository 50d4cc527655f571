# The compressed rows of bench/run.sh, which sources this file after the
# matrix, with its settings, its tables' folder and its helpers (timed_run,
# time_baseline, same_as_baseline, lay_out, check_layout, median and the rest).
# shellcheck shell=bash
# shellcheck disable=SC2154,SC2034  # the settings and the helpers' results are run.sh's

# Compressed tables: dendsum reads the table and writes a summary compressed
# the same way (TABLE.txt.gz gives TABLE<QUANTITY>.txt.gz), against the tool's
# own decompression into `wc -l`. dendsum decompresses on a thread of its own
# and reads the lines on one other: its processor time beyond that of a
# one-thread run on the plain table with the same compressed summary
# (plain_cpu_s) is the decompression's, and the
# decompression share is that part of its processor time; decoder_busy is the
# same time over dendsum's wall time.
suffix_of() {
    case $(tool_of "$1") in gzip) echo .gz ;; zstd) echo .zst ;; xz) echo .xz ;; esac
}
# Compresses a plain table into a file, as the compression's name says.
compress_to() {
    local compression=$1 plain=$2 out=$3 piece
    case $compression in
        gzip) gzip -c "$plain" >"$out" ;;
        zstd) zstd -q -c "$plain" >"$out" ;;
        zstd6)
            split -n l/6 "$plain" "$out.piece."
            : >"$out"
            for piece in "$out".piece.*; do
                zstd -q -c "$piece" >>"$out"
                rm -f "$piece"
            done
            ;;
        xz) xz -c -T"$xz_threads" "$plain" >"$out" ;;
        xz1) xz -c -T1 "$plain" >"$out" ;;
    esac
}
decompress_command() {
    case $1 in
        gzip) echo "gzip -dc" ;;
        zstd | zstd6) echo "zstd -dc" ;;
        xz) echo "xz -T$xz_threads -dc" ;;
        xz1) echo "xz -dc" ;;
    esac
}
# How many parts a compressed file has: gzip members are not counted (one is
# written), zstd frames and xz blocks are.
parts_of() {
    case $(tool_of "$1") in
        gzip) echo 1 ;;
        zstd) zstd -l "$2" | awk 'NR == 2 { print $1 }' ;;
        xz) xz --robot -l "$2" | awk -F '\t' '$1 == "totals" { print $3 }' ;;
    esac
}
# The most dendsum may take, in times the tool's `-dc | wc -l`.
limit_of() {
    case $(tool_of "$1") in gzip) echo 1.3 ;; zstd) echo 1.5 ;; xz) echo 1.2 ;; esac
}
compressed_rows=()
for table in $tables; do
    compartments=$(compartments_of "$table")
    records=$(records_of "$table" fixed)
    plain=$table-fixed.txt
    echo "$table compressed: generating $compartments compartments x $records records ..." >&2
    "$tmp/make_table" fixed "$compartments" "$records" "$plain"
    plain_size=$(stat -c %s "$plain")
    for compression in $compressions; do
        suffix=$(suffix_of "$compression")
        file=$plain$suffix
        summary=$table-fixed$quantity.txt$suffix
        echo "$table compressed: $compression ..." >&2
        compress_to "$compression" "$plain" "$file"
        size=$(stat -c %s "$file")
        parts=$(parts_of "$compression" "$file")
        # The plain table, laid out too for its runs, under a name that makes
        # the summary compressed the same way.
        lay_out "$plain"
        ln -f "$plain" "$table-plain.txt$suffix"
        lay_out "$file"
        check_layout "$file"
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
            timed_run sh -c "$(decompress_command "$compression") \"\$1\" | wc -l" sh "$file"
            pipe_seconds+=("$seconds")
        done
        layout_after "$file"
        summary_lines=$($(tool_of "$compression") -dc "$summary" | wc -l)
        (( summary_lines == records + 1 )) ||
            fail "$table $compression: the summary has $summary_lines lines, expected $(( records + 1 ))"
        same_as_baseline "$summary" "$file" "$quantity"
        dendsum_median=$(median "${dendsum_seconds[@]}")
        cpu_median=$(median "${dendsum_cpu[@]}")
        plain_cpu_median=$(median "${plain_cpu[@]}")
        pipe_median=$(median "${pipe_seconds[@]}")
        compressed_rows+=("$(awk -v t="$table" -v c="$compression" -v k="$parts" -v b="$size" -v p="$plain_size" \
            -v g="$row_layout" -v d="$dendsum_median" -v w="$pipe_median" -v u="$cpu_median" \
            -v q="$plain_cpu_median" -v r="$peak" -v l="$(limit_of "$compression")" 'BEGIN {
                printf "%-7s %-5s %5s %7.1f %8.1f %-11s %9.3f %9.3f %10.2f %5s %7.3f %11.3f %8.0f%% %11.0f%% %6.1f",
                    t, c, k, b / 1e6, p / 1e6, g, d, w, d / w, l, u, q, 100 * (u - q) / u, 100 * (u - q) / d,
                    r / 1024
            }')$(baseline_columns "$dendsum_median")")
        rm -f "$file" "$summary" "$table-plain.txt$suffix" "$table-plain$quantity.txt$suffix"
    done
    rm -f "$plain"
done
echo
echo "compressed tables (fixed format, each tool's default level): dendsum TABLE.txt.EXT $quantity against"
echo "TOOL -dc TABLE | wc -l (xz: xz -T$xz_threads -dc, XZ_THREADS; xz1: xz -dc); parts are zstd's frames and"
echo "xz's blocks; the compressed file is laid out as the plain tables are, its layout before>after its runs;"
echo "cpu_s is dendsum's processor time, plain_cpu_s that of a run on the plain table with the same"
echo "compressed summary; their difference is the decompression's: dc_share of cpu_s, decoder_busy of dendsum_s"
echo
printf "%-7s %-5s %5s %7s %8s %-11s %9s %9s %10s %5s %7s %11s %9s %12s %6s%s\n" \
    table tool parts MB plain_MB layout dendsum_s dc_wc_l_s dendsum/dc limit cpu_s plain_cpu_s dc_share \
    decoder_busy RSS_MB "$baseline_headings"
printf '%s\n' "${compressed_rows[@]}"
