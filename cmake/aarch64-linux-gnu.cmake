# Cross-building for 64-bit ARM Linux (Raspberry Pi OS 64-bit, Debian arm64) on a Debian x86-64
# machine, with Debian's cross compiler and the arm64 libraries installed through multiarch
# (scripts/bootstrap.sh --arm64):
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(triplet aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${triplet}-gcc)
set(CMAKE_CXX_COMPILER ${triplet}-g++)
set(CMAKE_STRIP ${triplet}-strip CACHE FILEPATH "")

# Multiarch, not a sysroot: the arm64 libraries live beside the machine's own, in
# /usr/lib/aarch64-linux-gnu, which the cross compiler already searches. Debian's triplet-named
# pkg-config (package pkgconf:arm64) reads only the arm64 .pc files. It is named as a cache entry
# because the framework clears PKG_CONFIG_LIBDIR in the environment while it builds its host tool.
set(PKG_CONFIG_EXECUTABLE ${triplet}-pkg-config CACHE FILEPATH "pkg-config for the arm64 libraries")

# Programs of the build itself (the framework's compiled helpers, the tests) run under user-mode
# emulation. binfmt_misc may not be set up, so qemu is named; -L / lets the arm64 loader in /lib
# find the multiarch libraries.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64;-L;/)
