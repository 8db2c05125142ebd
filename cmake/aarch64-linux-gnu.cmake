# Cross build for 64-bit ARM with Debian's cross compiler
# (crossbuild-essential-arm64). Libraries come from Debian's arm64 packages,
# installed beside the native ones (libhwy-dev:arm64, libgtest-dev:arm64), and
# ctest runs the tests under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# Multiarch: packages live under /usr/lib/aarch64-linux-gnu, headers under /usr/include.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# The arm64 packages bring libc6:arm64, whose loader the programs name
# (/lib/ld-linux-aarch64.so.1); "-L /usr/aarch64-linux-gnu" would pair the cross
# package's older loader with that libc, and a program hangs starting a thread.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
