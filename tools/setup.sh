#!/usr/bin/env bash
# Installs the Debian packages that the tests, the sanitizer builds and the
# fuzz targets need and that this machine lacks. As root it runs apt-get;
# otherwise it prints the apt-get line to run (after one that adds the arm64
# architecture to dpkg, where the aarch64 build needs it) and exits with
# status 1.
# Building and running dendsum itself needs none of this: only g++ and CMake.
set -euo pipefail

missing=()

# need PACKAGE CHECK...: PACKAGE is missing unless CHECK succeeds.
need() {
    local package=$1
    shift
    if ! "$@" >/dev/null 2>&1; then
        local known
        for known in "${missing[@]}"; do
            [ "$known" = "$package" ] && return 0
        done
        missing+=("$package")
    fi
}
has_command() { command -v "$1"; }
has_file() { [ -e "$1" ]; }
has_package() { dpkg-query -W -f='${Status}\n' "$1" | grep -qx 'install ok installed'; }
# The plot tool and the loading examples run with the system's Python, not
# whichever python3 comes first on PATH.
has_python_module() { /usr/bin/python3 -c "import $1"; }

check_everything() {
    missing=()
    # The build and GoogleTest.
    need cmake                 has_command cmake
    need g++                   has_command g++
    need make                  has_command make
    need libgtest-dev          has_file /usr/include/gtest/gtest.h
    # The number reader.
    need libfast-float-dev     has_file /usr/include/fast_float/fast_float.h
    # Compressed tables and summaries; the tests make and check them with
    # the command-line tools.
    need zlib1g-dev            has_file /usr/include/zlib.h
    need liblzma-dev           has_file /usr/include/lzma.h
    need libzstd-dev           has_file /usr/include/zstd.h
    # ISA-L's igzip inflater for gzip tables (the test build requires it).
    need libisal-dev           has_file /usr/include/isa-l/igzip_lib.h
    need gzip                  has_command gzip
    need zstd                  has_command zstd
    need xz-utils              has_command xz
    # The install test renders the manual pages.
    need man-db                has_command man
    # The plot tool.
    need python3-matplotlib    has_python_module matplotlib
    # The progress test runs dendsum on a pseudo-terminal and slows its reads down.
    need bsdutils              has_command script
    need strace                has_command strace
    # The fuzz targets: clang++ with its libFuzzer and sanitizer runtimes.
    need clang-14              has_command clang++-14
    need libclang-rt-14-dev    has_package libclang-rt-14-dev
    # The layout and static-analysis checks.
    need clang-format-14       has_command clang-format-14
    need clang-tidy-14         has_command run-clang-tidy-14
    # The Debian package and its dependencies on shared libraries.
    need dpkg-dev              has_command dpkg-shlibdeps
    # The aarch64 build and its tests: the cross compiler, and qemu-user with
    # the registration that lets the kernel start aarch64 programs through it
    # (tools/aarch64_emulation.sh turns it on).
    need g++-aarch64-linux-gnu has_command aarch64-linux-gnu-g++
    need qemu-user             has_command qemu-aarch64
    need qemu-user-binfmt      has_file /usr/lib/binfmt.d/qemu-aarch64.conf
    # The libraries of the compressed tables for arm64, linked statically.
    need zlib1g-dev:arm64      has_file /usr/lib/aarch64-linux-gnu/libz.a
    need liblzma-dev:arm64     has_file /usr/lib/aarch64-linux-gnu/liblzma.a
    need libzstd-dev:arm64     has_file /usr/lib/aarch64-linux-gnu/libzstd.a
    # Not libisal-dev:arm64: it has no static library (and cannot be installed
    # beside the amd64 one), so the aarch64 build inflates gzip with zlib.
    # The Python module: pybind11 and the headers of the system's Python,
    # and pytest for its tests.
    need pybind11-dev          has_file /usr/include/pybind11/pybind11.h
    need python3-dev           has_file /usr/bin/python3-config
    need python3-pytest        has_python_module pytest
    # pip install of the module into a virtual environment, offline, with
    # the system's setuptools and wheel.
    need python3-venv          has_python_module ensurepip
    need python3-pip           has_python_module pip
    need python3-setuptools    has_python_module setuptools
    need python3-wheel         has_python_module wheel
    # The user guide's examples of loading a summary.
    need python3-numpy         has_python_module numpy
    need python3-pandas        has_python_module pandas
    need gnuplot-nox           has_command gnuplot
    # A notebook user's day: process pools and joblib, xarray written to
    # netCDF with both engines, the example notebook in a real Jupyter kernel,
    # a real Dask cluster, and the type checker over the package.
    need python3-joblib        has_python_module joblib
    need python3-xarray        has_python_module xarray
    need python3-h5netcdf      has_python_module h5netcdf
    need python3-netcdf4       has_python_module netCDF4
    need python3-nbformat      has_python_module nbformat
    need python3-nbclient      has_python_module nbclient
    need python3-ipykernel     has_python_module ipykernel
    need python3-distributed   has_python_module distributed
    need mypy                  has_command mypy
    # The user guide's recipes for many tables and many machines.
    need parallel              has_command parallel
    need shellcheck            has_command shellcheck
    # The same recipes against real daemons that the tests start: a one-node
    # Slurm with munge, and an sshd with rsync for parallel's file transfers.
    need slurmctld             has_file /usr/sbin/slurmctld
    need slurmd                has_file /usr/sbin/slurmd
    need slurm-client          has_command sbatch
    need munge                 has_file /usr/sbin/munged
    need openssh-server        has_file /usr/sbin/sshd
    need openssh-client        has_command ssh
    need rsync                 has_command rsync
}

check_everything
if [ ${#missing[@]} -eq 0 ]; then
    echo "setup: every package the tests need is installed"
    exit 0
fi

# Only what is named: pandas, for one, would bring matplotlib in as a
# recommendation and hide a missing line above.
install_line="apt-get install -y --no-install-recommends ${missing[*]}"
# Packages of another architecture (name:arm64) need dpkg to know it first.
foreign_architecture=false
for package in "${missing[@]}"; do
    [[ $package == *:arm64 ]] && foreign_architecture=true
done
if [ "$(id -u)" -ne 0 ]; then
    echo "setup: the tests need Debian packages that are not installed: ${missing[*]}" >&2
    echo "setup: run this as root, then run the tests again:" >&2
    if $foreign_architecture; then
        echo "dpkg --add-architecture arm64 && apt-get update" >&2
    fi
    echo "$install_line" >&2
    exit 1
fi

echo "setup: installing ${missing[*]}"
# Wait for another apt-get on this machine to finish rather than fail.
wait_for_lock=(-o DPkg::Lock::Timeout=600)
if $foreign_architecture && command -v dpkg >/dev/null; then
    dpkg --add-architecture arm64
fi
apt-get "${wait_for_lock[@]}" update -qq
DEBIAN_FRONTEND=noninteractive apt-get "${wait_for_lock[@]}" install -y -qq --no-install-recommends "${missing[@]}"

check_everything
if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: still missing after apt-get install: ${missing[*]}" >&2
    exit 1
fi
echo "setup: done"
