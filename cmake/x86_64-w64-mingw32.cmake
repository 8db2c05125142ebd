# Cross build for 64-bit Windows with Debian's MinGW-w64 compiler, the
# "posix" thread model (g++-mingw-w64-x86-64-posix), which has std::thread.
# The libraries are Debian's sources built for Windows into a cache folder
# (scripts/windows/build-libraries.sh); MCUCLEAN_WINDOWS_PREFIXES lists their
# install folders, and ctest runs the tests under Wine through
# CMAKE_CROSSCOMPILING_EMULATOR, given on the command line.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${MCUCLEAN_WINDOWS_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Every value above reaches try_compile's inner projects as well.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MCUCLEAN_WINDOWS_PREFIXES)
