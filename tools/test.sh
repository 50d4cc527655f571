#!/usr/bin/env bash
# The README's test command: install what the tests need (tools/setup.sh),
# then configure, build and run every test in build/test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake --workflow --preset test
