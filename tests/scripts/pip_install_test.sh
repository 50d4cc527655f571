#!/usr/bin/env bash
# Installs the Python package with pip into a virtual environment, as a user
# without the Debian package does, offline: copies the tracked source to a
# scratch folder, runs `pip install --no-build-isolation --no-index` on it,
# checks that the build wrote nothing in the source outside build/pip/, that
# the environment has the package's files and metadata, that the installed
# module, imported from elsewhere, summarises the example table as the
# command line does, and that `pip uninstall` removes every file of it.
# Usage: pip_install_test.sh SOURCE_DIR DENDSUM PYTHON VERSION
# PYTHON makes the environment (with its own packages, numpy among them);
# VERSION is the project's.
set -euo pipefail
source_dir=$(cd "$1" && pwd)
dendsum=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
python=$3
version=$4
# The folder of this script, whose summary_text.py formats the module's summary.
scripts=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/support/shell_test.sh
source "$(dirname "$0")/../support/shell_test.sh"

# The files of a clean clone: tracked, and still there in a working tree.
git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1 ||
    skip "$source_dir is not a git working tree, whose tracked files make the copy"
copy=$work/source
mkdir "$copy"
(cd "$source_dir" && git ls-files -z | while IFS= read -r -d '' file; do
    if [ -e "$file" ] || [ -L "$file" ]; then
        printf '%s\0' "$file"
    fi
done | tar --null -T - -cf - | tar -xf - -C "$copy")
# Every file of the copy but those in the pip build's folder.
source_files() { (cd "$copy" && find . -path ./build/pip -prune -o \( -type f -o -type l \) -print | sort); }
source_files >"$work/before"

# Neither a user's site folder nor PYTHONPATH may put another dendsum first.
unset PYTHONPATH
export PYTHONNOUSERSITE=1 PIP_CONFIG_FILE=/dev/null PIP_DISABLE_PIP_VERSION_CHECK=1
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs

venv=$work/venv
"$python" -m venv --system-site-packages "$venv"
venv=$(cd "$venv" && pwd -P)
if ! "$venv/bin/pip" install --no-build-isolation --no-index --no-cache-dir "$copy" >"$work/pip.log" 2>&1; then
    cat "$work/pip.log"
    echo "FAIL: pip install of the source failed"
    exit 1
fi

source_files >"$work/after"
changed=$(diff "$work/before" "$work/after" || true)
[ -n "$changed" ] && fail "pip install changed the source outside build/pip: $changed"

# The package's files in the environment: python/dendsum/'s tracked files and
# the extension, nothing else (bytecode aside).
site=$("$venv/bin/python" -c 'import sysconfig; print(sysconfig.get_path("platlib"))')
suffix=$("$venv/bin/python" -c 'import sysconfig; print(sysconfig.get_config_var("EXT_SUFFIX"))')
expected=$( (git -C "$source_dir" ls-files python/dendsum | sed 's|^python/dendsum/||'; echo "_core$suffix") | sort)
installed=$(cd "$site/dendsum" 2>/dev/null && find . -path ./__pycache__ -prune -o -type f -printf '%P\n' | sort)
[ "$installed" = "$expected" ] ||
    fail "the environment's dendsum/ has: $(tr '\n' ' ' <<<"$installed"); expected: $(tr '\n' ' ' <<<"$expected")"

# From a folder outside both the source and the environment.
elsewhere=$work/elsewhere
mkdir "$elsewhere"
cp "$source_dir/examples/run3.txt" "$elsewhere/"
cd "$elsewhere"
cat >"$work/checks.py" <<'EOF'
import importlib.metadata, os, sys
import dendsum
from dendsum import _core

venv, version = sys.argv[1:]
for module in (dendsum, _core):
    where = os.path.realpath(module.__file__)
    if not where.startswith(venv + os.sep):
        print(f"FAIL: {module.__name__} is imported from {where}, not from the environment {venv}")
meta = importlib.metadata.metadata("dendsum")
for what, found in [("__version__", dendsum.__version__), ("the wheel's version", meta["Version"])]:
    if found != version:
        print(f"FAIL: {what} is {found}, expected the project's {version}")
# Requires-Dist lines: "numpy (>=1.21)", "pandas ; extra == 'pandas'".
requires = [line.replace('"', "'") for line in meta.get_all("Requires-Dist") or []]
if not any(line.startswith("numpy") and "extra" not in line for line in requires):
    print(f"FAIL: the wheel does not require numpy: {requires}")
extras = meta.get_all("Provides-Extra") or []
for extra in ("pandas", "xarray"):
    if extra not in extras or not any(line.startswith(extra) and f"extra == '{extra}'" in line for line in requires):
        print(f"FAIL: the wheel has no extra {extra} that requires {extra}: {extras}, {requires}")
EOF
"$venv/bin/python" "$work/checks.py" "$venv" "$version" >"$work/checks" 2>&1 ||
    fail "the installed module failed to import: $(cat "$work/checks")"
grep '^FAIL' "$work/checks" && failures=$((failures + 1))

# The installed module's summary of the example table against the command
# line's: the bytes of the fixed-precision summary file, which is also the
# example's, every value, bit for bit, of the full-precision one, and both
# files as the module writes them.
"$dendsum" run3.txt Ca >/dev/null || fail "dendsum exited with $?"
mv run3Ca.txt fixed.txt
cmp -s fixed.txt "$source_dir/examples/run3Ca.txt" || fail "dendsum wrote another summary than examples/run3Ca.txt"
"$dendsum" --precision=full run3.txt Ca >/dev/null || fail "dendsum --precision=full exited with $?"
mv run3Ca.txt full.txt
cat >"$work/compare.py" <<'EOF'
import sys
import numpy as np
import dendsum

scripts, table, fixed, full = sys.argv[1:]
# After the environment's folders, so that it cannot put another dendsum first.
sys.path.append(scripts)
import summary_text  # noqa: E402

summary = dendsum.summarise(table, "Ca")
with open(fixed, "rb") as file:
    if summary_text.summary_bytes(summary) != file.read():
        print(f"FAIL: the installed module's summary is not the bytes of the command line's {fixed}")
# Read with numpy, not with the module under test: each field is the
# shortest text that gives back the float32 (the time's, the double).
written = np.loadtxt(full, dtype=np.float64, ndmin=2)
for index, name in enumerate(["time", *summary_text.STATISTICS]):
    ours = getattr(summary, name)
    theirs = written[:, index].astype(ours.dtype)
    if ours.dtype != (np.float64 if name == "time" else np.float32) or not np.array_equal(ours, theirs, equal_nan=True):
        print(f"FAIL: the installed module's {name} is {ours!r}, the command line's {full} has {theirs!r}")
# And written by the installed module, the command line's bytes.
for precision, expected in (("fixed", fixed), ("full", full)):
    summary.write("written.txt", precision=precision)
    with open("written.txt", "rb") as mine, open(expected, "rb") as theirs:
        if mine.read() != theirs.read():
            print(f"FAIL: the installed module's write(precision={precision!r}) is not the bytes of {expected}")
EOF
"$venv/bin/python" "$work/compare.py" "$scripts" run3.txt fixed.txt full.txt >"$work/compared" 2>&1 ||
    fail "the installed module failed to summarise run3.txt: $(cat "$work/compared")"
grep '^FAIL' "$work/compared" && failures=$((failures + 1))

"$venv/bin/pip" uninstall -y dendsum >"$work/uninstall.log" 2>&1 ||
    fail "pip uninstall -y dendsum exited with $?: $(cat "$work/uninstall.log")"
left=$(find "$site" -maxdepth 1 -iname 'dendsum*')
[ -n "$left" ] && fail "pip uninstall left in the environment: $left"
# The system's own copy, where there is one, may import: not the environment's.
where=$("$venv/bin/python" -c 'import importlib.util; found = importlib.util.find_spec("dendsum"); print(found.origin if found else "")')
[[ -n $where && $(realpath "$where") == "$venv"/* ]] && fail "dendsum still imports from the environment after pip uninstall: $where"

finish "pip install test"
