#!/usr/bin/env bash
# Checks that every C++ source of the repository is laid out as .clang-format
# says, with Debian's clang-format 14, and names each file that is not.
#   tools/check_format.sh          check; exit status 1 when a file differs
#   tools/check_format.sh --fix    rewrite the files that differ
set -euo pipefail
cd "$(dirname "$0")/.."
clang_format=${CLANG_FORMAT:-clang-format-14}
mapfile -t sources < <(git ls-files '*.cpp' '*.h' '*.inc')
if [ "${1:-}" = --fix ]; then
    "$clang_format" -i "${sources[@]}"
    exit 0
fi
"$clang_format" --dry-run --Werror "${sources[@]}"
