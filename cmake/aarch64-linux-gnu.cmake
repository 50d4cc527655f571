# Cross-compiles for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu.
# The programs are linked statically, so that qemu-user runs them without a
# loader prefix, both as CTest's emulator and when a test starts the built
# binary through the kernel's binfmt_misc registration of qemu-aarch64.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# The cross compiler's own libraries, and Debian's arm64 packages under
# lib/aarch64-linux-gnu of the usual prefixes (dpkg --add-architecture arm64,
# then for example zlib1g-dev:arm64); programs are the host's.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(DENDSUM_LINK_STATIC ON)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
# Debian's libisal-dev has no static library: gzip tables are inflated by
# zlib in this build.
set(DENDSUM_ISAL OFF CACHE BOOL "Inflate gzip tables with ISA-L's igzip where it is found")
