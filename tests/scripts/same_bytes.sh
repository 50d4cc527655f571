#!/usr/bin/env bash
# Runs two builds of dendsum, such as the x86-64 one and the aarch64 one, on
# the example table and on random tables of the random tests' generator, and
# fails unless their console reports and summaries are the same bytes.
# Usage: same_bytes.sh DENDSUM OTHER_DENDSUM RANDOM_TABLE EXAMPLES_DIR [TABLES]
set -euo pipefail
first=$(realpath "$1")
second=$(realpath "$2")
random_table=$(realpath "$3")
examples=$(realpath "$4")
tables=${5:-200}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/first" "$work/second"
failures=0

# compare TABLE QUANTITY: both builds summarise the table in a folder of their own.
compare() {
    local table=$1 quantity=$2 name build
    name=$(basename "$table" .txt)
    for build in first second; do
        cp "$table" "$work/$build/"
        (cd "$work/$build" && "${!build}" "$name.txt" "$quantity" >"$name.out" 2>&1) || true
    done
    for file in "$name.out" "$name$quantity.txt"; do
        if ! cmp -s "$work/first/$file" "$work/second/$file"; then
            echo "FAIL: $file differs between $first and $second"
            diff "$work/first/$file" "$work/second/$file" | head -5 || true
            failures=$((failures + 1))
        fi
    done
    rm -f "$work"/first/"$name"* "$work"/second/"$name"*
}

compare "$examples/run3.txt" Ca
compare "$examples/run3.txt" CaB
for seed in $(seq "$tables"); do
    quantity=$("$random_table" "$seed" 100 "$work/random$seed.txt")
    compare "$work/random$seed.txt" "$quantity"
done

if [ "$failures" -gt 0 ]; then
    exit 1
fi
echo "same bytes: the example table and $tables random tables"
