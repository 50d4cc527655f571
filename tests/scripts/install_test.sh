#!/usr/bin/env bash
# Installs a built tree into a temporary prefix, checks that the program, the
# plot tool and the manual pages are where they belong, that the pages render
# without warnings, and that the installed programs run.
# With PYTHON, the interpreter of a build with the Python module, the module
# is installed where that interpreter looks under the prefix, with its stubs.
# Usage: install_test.sh BUILD_DIR EXAMPLES_DIR [PYTHON]
set -euo pipefail
build=$1
examples=$(cd "$2" && pwd)
# The folder of this script, whose summary_text.py formats the module's summary.
scripts=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/support/shell_test.sh
source "$(dirname "$0")/../support/shell_test.sh"
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null

for program in bin/dendsum bin/dendsum-plot; do
  [ -x "$prefix/$program" ] || fail "$program is not installed as an executable"
done

for page in dendsum dendsum-plot; do
  file=$prefix/share/man/man1/$page.1
  if [ ! -f "$file" ]; then
    fail "$page.1 is not installed in share/man/man1"
    continue
  fi
  rendered=$(MANWIDTH=80 man --warnings -l "$file" 2>"$prefix/warnings")
  [ -s "$prefix/warnings" ] && fail "$page.1 renders with warnings: $(cat "$prefix/warnings")"
  too_wide=$(awk 'length > 80' <<<"$rendered")
  [ -n "$too_wide" ] && fail "$page.1 has lines wider than 80 columns: $too_wide"
  sections=(NAME SYNOPSIS DESCRIPTION "EXIT STATUS" EXAMPLES)
  [ "$page" = dendsum ] && sections+=(OUTPUT)
  for section in "${sections[@]}"; do
    grep -qx "$section" <<<"$rendered" || fail "$page.1 has no $section section"
  done
done

# The installed programs summarise and draw the example table.
run=$work/run
mkdir "$run"
cp "$examples/run3.txt" "$run/"
(cd "$run" && "$prefix/bin/dendsum" run3.txt Ca >/dev/null) || fail "installed dendsum exited with $?"
cmp -s "$run/run3Ca.txt" "$examples/run3Ca.txt" || fail "installed dendsum wrote a different summary"
(cd "$run" && "$prefix/bin/dendsum-plot" run3Ca.txt) || fail "installed dendsum-plot exited with $?"
[ -s "$run/run3Ca.png" ] || fail "installed dendsum-plot wrote no run3Ca.png"

python=${3:-}
if [ -n "$python" ]; then
    site=$("$python" "$(dirname "$0")/../../python/install_dir.py" "$prefix")
    suffix=$("$python" -c 'import sysconfig; print(sysconfig.get_config_var("EXT_SUFFIX"))')
    for file in "_core$suffix" __init__.py _summary.py _columns.py py.typed _core.pyi; do
        [ -f "$site/dendsum/$file" ] || fail "the package's $file is not installed in $site/dendsum"
    done
    (cd "$run" && PYTHONPATH=$site:$scripts "$python" -c '
import sys, dendsum, summary_text
sys.stdout.buffer.write(summary_text.summary_bytes(dendsum.summarise("run3.txt", "Ca")))' >"$run/module.txt") ||
        fail "the installed module failed"
    cmp -s "$run/module.txt" "$examples/run3Ca.txt" || fail "the installed module gave a different summary"
fi

finish "install test"
