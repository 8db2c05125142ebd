#!/bin/sh
# `make run` and `make test` drive cmake as a fresh machine needs: run
# configures without the tests (a machine without GoogleTest must get to the
# window) and builds only the programs; a configure that failed is run again
# instead of leaving every later build without build files; test asks for
# the tests again. cmake, dpkg-query and the programs are stand-ins that note
# what they were asked.
#   make_run_test.sh SOURCE_DIR
set -eu
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
log=$work/cmake.log

cat >"$work/bin/cmake" <<'STUB'
#!/bin/sh
echo "cmake $*" >>"$STUB_LOG"
[ "$1" = "--build" ] && exit 0
dir=; previous=
for arg; do [ "$previous" = -B ] && dir=$arg; previous=$arg; done
mkdir -p "$dir/cli"
touch "$dir/CMakeCache.txt"
for arg; do
  case $arg in -DMCUCLEAN_*=*)
    setting=${arg#-D}; name=${setting%%=*}
    grep -v "^$name:" "$dir/CMakeCache.txt" >"$dir/cache.new" || true
    echo "$name:BOOL=${setting#*=}" >>"$dir/cache.new"
    mv "$dir/cache.new" "$dir/CMakeCache.txt";;
  esac
done
grep -q '^MCUCLEAN_BUILD_TESTS:' "$dir/CMakeCache.txt" || echo "MCUCLEAN_BUILD_TESTS:BOOL=ON" >>"$dir/CMakeCache.txt"
if [ -n "${STUB_FAIL:-}" ]; then rm -f "$dir/build.ninja"; exit 1; fi
touch "$dir/build.ninja"
printf '#!/bin/sh\n: >"$3"\n' >"$dir/cli/mcuclean-cli"
chmod +x "$dir/cli/mcuclean-cli"
STUB
printf '#!/bin/sh\necho "install ok installed"\n' >"$work/bin/dpkg-query"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/ctest"
chmod +x "$work/bin/"*

failures=0
check() {  # check WHAT GREP-PATTERN: the last make's cmake calls must match
  if ! grep -qe "$2" "$log"; then
    echo "FAIL: $1; cmake was asked:"; sed 's/^/  /' "$log"; failures=$((failures + 1))
  fi
}
check_not() {
  if grep -qe "$2" "$log"; then
    echo "FAIL: $1; cmake was asked:"; sed 's/^/  /' "$log"; failures=$((failures + 1))
  fi
}
make_in_source() {
  : >"$log"
  # The settings of a make that runs this test (CMAKE_ARGS given to it on
  # its command line reach a make below it through MAKEFLAGS) must not reach
  # the make under test.
  env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL -u CMAKE_ARGS \
    PATH="$work/bin:$PATH" STUB_LOG=$log DISPLAY= WAYLAND_DISPLAY= \
    make --no-print-directory -C "$source_dir" "$@" BUILD="$work/build" CMAKE_ARGS= >/dev/null 2>&1
}

# A configure that failed, as on a machine without GoogleTest.
STUB_FAIL=1 make_in_source test || true
[ ! -f "$work/build/build.ninja" ] || { echo "FAIL: the stand-in configure did not fail"; exit 1; }

make_in_source run || { echo "FAIL: make run after a failed configure"; failures=$((failures + 1)); }
check "run configures again after a failed configure" "^cmake -S \. -B $work/build "
check "run configures without the tests" "^cmake -S .*-DMCUCLEAN_BUILD_TESTS=OFF"
check "run builds only the programs" "^cmake --build $work/build --target programs"

make_in_source run
check_not "a configured build is not configured again" "^cmake -S "

make_in_source test
check "test configures with the tests" "^cmake -S .*-DMCUCLEAN_BUILD_TESTS=ON"
check "test builds everything" "^cmake --build $work/build\$"

make_in_source test
check_not "test does not configure again when the tests are on" "^cmake -S "

[ "$failures" -eq 0 ] && echo "make run and make test drive cmake as they should"
exit "$failures"
