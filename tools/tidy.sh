#!/usr/bin/env bash
# Runs clang-tidy 14 with the checks of .clang-tidy and fails on any finding:
# over every source that build/test/compile_commands.json names (configured
# first if it is missing); over the fuzz targets, which only the fuzz preset
# builds, when build/fuzz has been configured; and over the code that only
# 64-bit ARM compiles (text/, numbers/, stats/, processor/), when build/aarch64 has been.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/test/compile_commands.json ] || cmake --preset test >/dev/null
status=0
# tidy BUILD_DIR [FILE_REGEX]: the sources of the folder's database that match.
tidy() {
    local log="$1/clang-tidy.log"
    echo "clang-tidy over $1/compile_commands.json${2:+, files matching $2}"
    run-clang-tidy-14 -clang-tidy-binary clang-tidy-14 -p "$1" -j 8 -quiet ${2:+"$2"} >"$log" 2>&1 || status=1
    # The findings, once each, without the terminal's colours.
    sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E '^[^ ].*: (warning|error):' | sort -u || true
}
tidy build/test
if [ -f build/fuzz/compile_commands.json ]; then
    tidy build/fuzz "$PWD/fuzz/"
fi
if [ -f build/aarch64/compile_commands.json ]; then
    tidy build/aarch64 "$PWD/(text|numbers|stats|processor)/"
fi
if [ "$status" -ne 0 ]; then
    echo "clang-tidy found the above (the whole output is in build/*/clang-tidy.log)" >&2
fi
exit "$status"
