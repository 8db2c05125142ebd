#!/usr/bin/env bash
# Builds the libraries that the Windows build links from Debian's own source
# packages with the MinGW-w64 cross compiler, each into a folder of the cache
# named after the library, its Debian version and the compiler's version. A
# folder that holds its ".complete" mark is reused as it is; one without it
# (an interrupted build) is built again from scratch.
#
# Usage: build-libraries.sh CACHE [LIBRARY...]   (default: all of them)
# Prints nothing else on standard output than, at the end, the install
# folders, separated by ';', for CMAKE_PREFIX_PATH.
set -euo pipefail

cache=${1:?usage: build-libraries.sh CACHE [LIBRARY...]}
shift
libraries=("$@")
[ ${#libraries[@]} -gt 0 ] || libraries=(highway re2 onetbb cli11 googletest qt6-base)

repo=$(cd "$(dirname "$0")/../.." && pwd)
toolchain=$repo/cmake/x86_64-w64-mingw32.cmake
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
compiler=$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)
# Raised whenever a recipe below changes, so that older builds are not reused.
recipe=1

mkdir -p "$cache"
cache=$(cd "$cache" && pwd)
log() { echo "build-libraries: $*" >&2; }

# shellcheck source=../private_apt.sh
. "$repo/scripts/private_apt.sh"
use_private_apt_folder "$cache/apt"

# Unpacks source package $1 at version $2 under $3 and prints its folder.
fetch_source() {
  local name=$1 version=$2 into=$3
  mkdir -p "$into"
  (cd "$into" && private_apt apt-get source "$name=$version" >&2)
  find "$into" -mindepth 1 -maxdepth 1 -type d | head -n 1
}

cmake_build() {
  local source=$1 build=$2 prefix=$3
  shift 3
  cmake -S "$source" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" "$@" >&2
  cmake --build "$build" --parallel "$jobs" >&2
  cmake --install "$build" >&2
}

build_highway() {
  cmake_build "$1" "$2" "$3" -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF \
    -DHWY_ENABLE_TESTS=OFF -DHWY_ENABLE_EXAMPLES=OFF -DHWY_ENABLE_CONTRIB=OFF
}

# Debian's source leaves out RE2's generated tables; they are made again from
# the machine's Unicode data (unicode-data) as Debian's own build makes them.
build_re2() {
  perl "$1/re2/make_perl_groups.pl" >"$1/re2/perl_groups.cc"
  (cd "$1/re2" && /usr/bin/python3 make_unicode_casefold.py >unicode_casefold.cc &&
    /usr/bin/python3 make_unicode_groups.py >unicode_groups.cc)
  cmake_build "$1" "$2" "$3" -DBUILD_SHARED_LIBS=OFF -DRE2_BUILD_TESTING=OFF
}

build_onetbb() {
  cmake_build "$1" "$2" "$3" -DBUILD_SHARED_LIBS=OFF -DTBB_TEST=OFF -DTBB_EXAMPLES=OFF \
    -DTBB_STRICT=OFF -DTBBMALLOC_BUILD=OFF
}

build_cli11() {
  cmake_build "$1" "$2" "$3" -DCLI11_BUILD_TESTS=OFF -DCLI11_BUILD_EXAMPLES=OFF \
    -DCLI11_BUILD_DOCS=OFF -DCLI11_PRECOMPILED=OFF
}

build_googletest() {
  cmake_build "$1" "$2" "$3" -DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}

# The host's Qt tools (moc, rcc, uic) build the Windows Qt. Debian removed the
# bundled tablet header, hence no tablet events; the Windows platform plugin
# needs OpenGL.
build_qt6-base() {
  cmake_build "$1" "$2" "$3" -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_tabletevent=OFF -DFEATURE_opengl=ON -DFEATURE_sql=OFF -DFEATURE_network=OFF \
    -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF
}

# GoogleTest comes as Debian ships its source, in /usr/src/googletest.
version_of() {
  case $1 in
    googletest) dpkg-query -W -f='${Version}' googletest ;;
    *) source_version "$1" ;;
  esac
}

prefixes=()
for name in "${libraries[@]}"; do
  version=$(version_of "$name")
  [ -n "$version" ] || { log "no source package $name"; exit 1; }
  folder=$cache/$name-${version//[:~]/_}-mingw${compiler//[:~]/_}-r$recipe
  prefix=$folder/install
  if [ ! -f "$folder/.complete" ]; then
    log "building $name $version into $folder"
    start=$(date +%s)
    rm -rf "$folder"
    mkdir -p "$folder"
    if [ "$name" = googletest ]; then
      source=/usr/src/googletest
    else
      source=$(fetch_source "$name" "$version" "$folder/source")
    fi
    "build_$name" "$source" "$folder/build" "$prefix"
    rm -rf "$folder/build" "$folder/source"
    touch "$folder/.complete"
    log "$name built in $(($(date +%s) - start)) s"
  fi
  prefixes+=("$prefix")
done
(IFS=';'; echo "${prefixes[*]}")
