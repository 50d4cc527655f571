#!/usr/bin/env bash
# Lets the kernel start aarch64 programs through qemu-user (binfmt_misc), as
# the aarch64 preset's tests need: they start the built dendsum, a program a
# test starts in turn, and scripts run it. Needs root and the qemu-user-binfmt
# package (tools/setup.sh installs it); lasts until the machine restarts.
set -euo pipefail
binfmt=/proc/sys/fs/binfmt_misc
if [ -e "$binfmt/qemu-aarch64" ]; then
    echo "aarch64 emulation: already on"
    exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
    echo "aarch64 emulation: run this as root to let the kernel start aarch64 programs" >&2
    exit 1
fi
[ -e "$binfmt/register" ] || mount -t binfmt_misc binfmt_misc "$binfmt"
cat /usr/lib/binfmt.d/qemu-aarch64.conf >"$binfmt/register"
echo "aarch64 emulation: on"
