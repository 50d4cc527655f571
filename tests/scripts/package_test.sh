#!/usr/bin/env bash
# Builds the Debian package of a built tree with cpack, checks its name, its
# control fields and its files with dpkg-deb, and runs the programs unpacked
# from it.
# Usage: package_test.sh BUILD_DIR VERSION EXAMPLES_DIR [ARCHITECTURE [PYTHON]]
# ARCHITECTURE is the package's, when it is not this machine's (a cross build);
# PYTHON, the interpreter of a build with the Python module, whose package
# python3-dendsum is checked too.
set -euo pipefail
build=$(cd "$1" && pwd)
version=$2
examples=$(cd "$3" && pwd)
# The folder of this script, whose summary_text.py formats the module's summary.
scripts=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/support/shell_test.sh
source "$(dirname "$0")/../support/shell_test.sh"

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || {
    cat "$work/cpack.log"
    echo "FAIL: cpack -G DEB failed"
    exit 1
}
arch=${4:-$(dpkg --print-architecture)}
deb=$work/out/dendsum_${version}_${arch}.deb
if [ ! -f "$deb" ]; then
    echo "FAIL: no dendsum_${version}_${arch}.deb; cpack wrote: $(cd "$work/out" && echo *.deb)"
    exit 1
fi

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = dendsum ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', expected $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)', expected $arch"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
# Depends is a comma-separated list of packages, each maybe with a version.
depends=$(field Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//')
needed=(python3-matplotlib)
# The package of each shared library the binary needs, and no package of a
# library it has taken from an archive (libstdc++, libgcc and the compression
# libraries, where their archives were found; every one of them in the
# statically linked cross build).
declare -A package_of=([libc.so.6]=libc6 [libm.so.6]=libc6 [ld-linux-x86-64.so.2]=libc6 [ld-linux-aarch64.so.1]=libc6
    [libstdc++.so.6]=libstdc++6 [libgcc_s.so.1]=libgcc-s1
    [libz.so.1]=zlib1g [liblzma.so.5]=liblzma5 [libzstd.so.1]=libzstd1 [libisal.so.2]=libisal2)
libraries=$(readelf --dynamic "$build/dendsum" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
# A sanitized build's runtime (libasan, libtsan) is left to dpkg-shlibdeps.
for library in $libraries; do
    if [ -n "${package_of[$library]:-}" ]; then
        needed+=("${package_of[$library]}")
    fi
done
for package in "${needed[@]}"; do
    grep -qx -- "$package" <<<"$depends" || fail "Depends has no $package: $(field Depends)"
done
needed_list=$(printf '%s\n' "${needed[@]}")
for package in libstdc++6 libgcc-s1 zlib1g liblzma5 libzstd1 libisal2; do
    if grep -qx -- "$package" <<<"$depends" && ! grep -qx -- "$package" <<<"$needed_list"; then
        fail "Depends has $package, which dendsum does not need: $(field Depends)"
    fi
done

# Each file with its mode, as dpkg-deb lists them.
dpkg-deb --contents "$deb" | awk '{ print $1, $NF }' >"$work/contents"
for entry in "-rwxr-xr-x ./usr/bin/dendsum" "-rwxr-xr-x ./usr/bin/dendsum-plot" \
    "-rw-r--r-- ./usr/share/man/man1/dendsum.1" "-rw-r--r-- ./usr/share/man/man1/dendsum-plot.1"; do
    grep -qxF -- "$entry" "$work/contents" || fail "the package has no '$entry': $(cat "$work/contents")"
done

# The unpacked programs run, and the pages carry the package's version.
root=$work/root
dpkg-deb --extract "$deb" "$root"
[ "$("$root/usr/bin/dendsum" --version)" = "dendsum $version" ] || fail "the packaged dendsum is not version $version"
for page in dendsum dendsum-plot; do
    grep -q "^\.TH .*\"dendsum $version\"" "$root/usr/share/man/man1/$page.1" ||
        fail "$page.1 does not name version $version: $(grep '^\.TH' "$root/usr/share/man/man1/$page.1")"
done
mkdir "$work/run"
cp "$examples/run3.txt" "$work/run/"
(cd "$work/run" && "$root/usr/bin/dendsum" run3.txt Ca >/dev/null) || fail "the packaged dendsum exited with $?"
cmp -s "$work/run/run3Ca.txt" "$examples/run3Ca.txt" || fail "the packaged dendsum wrote a different summary"
(cd "$work/run" && "$root/usr/bin/dendsum-plot" run3Ca.txt) || fail "the packaged dendsum-plot exited with $?"

# The Python module's package: its fields, the module and its stubs in
# Debian's folder for public modules, and the unpacked module's summary.
python=${5:-}
if [ -n "$python" ]; then
    pydeb=$work/out/python3-dendsum_${version}_${arch}.deb
    if [ ! -f "$pydeb" ]; then
        fail "no python3-dendsum_${version}_${arch}.deb; cpack wrote: $(cd "$work/out" && echo *.deb)"
    else
        [ "$(dpkg-deb --field "$pydeb" Package)" = python3-dendsum ] || fail "the module's Package is wrong"
        [ "$(dpkg-deb --field "$pydeb" Section)" = python ] || fail "the module's Section is not python"
        pydepends=$(dpkg-deb --field "$pydeb" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//')
        for package in python3 python3-numpy libc6 libstdc++6; do
            grep -qx -- "$package" <<<"$pydepends" || fail "python3-dendsum does not depend on $package"
        done
        dpkg-deb --contents "$pydeb" | awk '{ print $1, $NF }' >"$work/pycontents"
        suffix=$("$python" -c 'import sysconfig; print(sysconfig.get_config_var("EXT_SUFFIX"))')
        for file in "_core$suffix" __init__.py _summary.py _columns.py py.typed _core.pyi; do
            entry="-rw-r--r-- ./usr/lib/python3/dist-packages/dendsum/$file"
            grep -qxF -- "$entry" "$work/pycontents" || fail "python3-dendsum has no '$entry': $(cat "$work/pycontents")"
        done
        dpkg-deb --extract "$pydeb" "$work/pyroot"
        (cd "$work/run" && PYTHONPATH=$work/pyroot/usr/lib/python3/dist-packages:$scripts "$python" -c '
import sys, dendsum, summary_text
sys.stdout.buffer.write(summary_text.summary_bytes(dendsum.summarise("run3.txt", "Ca")))' >"$work/run/module.txt") ||
            fail "the packaged module failed"
        cmp -s "$work/run/module.txt" "$examples/run3Ca.txt" || fail "the packaged module gave a different summary"
    fi
fi

finish "package test"
