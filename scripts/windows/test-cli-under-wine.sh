#!/usr/bin/env bash
# The command line's suites, built for this host, run against the Windows
# mcuclean-cli.exe under Wine (the suites start the program the POSIX way).
# Tests of what only POSIX has are left out, each group named with its reason.
# Usage: test-cli-under-wine.sh HOST_BUILD_DIR
set -euo pipefail

build=${1:?usage: test-cli-under-wine.sh HOST_BUILD_DIR}
left_out=()
skip() {  # skip REGEX REASON
  left_out+=("$1")
  echo "skipped on Windows: tests matching '$1': $2"
}
skip 'StandardOutputAsTarget|CliStandardOutputTarget' '/dev/stdout, /dev/fd/1 and /proc/self/fd/1 are POSIX names; Windows has none for standard output'
skip '(Help|Version)ToFullOutput' "the reason they expect is glibc's strerror; msvcrt leaves no errno after a failed flush (the exit status is checked by the other rows)"
skip 'CliClosedOutput' "a descriptor 1 closed by the caller (>&-) is POSIX's; Windows hands a program no such hole, and its host keeps the standard handles as it finds them"
skip 'CliClosedError' "Wine puts a file of its own on a descriptor 2 the caller closed and hands that to the program as its standard error; cli_windows_tests starts it with no standard error handle instead"
skip 'CliLimit\.EndsAsAFileError' 'ulimit -f and ulimit -v are POSIX resource limits, which Wine does not turn into Windows errors'
skip 'RefusedNameWithATerminalControlIsQuoted' "one of its names holds a byte that is no UTF-8, which a Windows command line (UTF-16) cannot carry; cli_windows_tests checks the quoting of a control character"
exclude=$(IFS='|'; echo "${left_out[*]}")
cd "$build"
ctest --output-on-failure --timeout 120 -j "${CTEST_JOBS:-$(nproc)}" -L cli -E "$exclude"
