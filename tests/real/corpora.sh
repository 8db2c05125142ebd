# The corpora of check_real.sh: where each tree comes from, which of its files
# are built, how, and which checks run on it. Sourced by check_real.sh.

corpus_names() { echo mcu8051ide sdas8051 sdcc sdccasm sdasports fpc newlib lazarus castle cxxheaders boost $DEBIAN_C_CORPORA; }

# The checks of a corpus, one a line: MODE FLAGS FLAVOUR SUFFIXES. MODE names
# the cleaned tree (one per distinct MODE), FLAGS its comma-separated options
# ("-" for the default mode, which runs with --warn), FLAVOUR the build
# (build_FLAVOUR), SUFFIXES the artefacts compared. The first row's flavour is
# the corpus's plain build.
corpus_rows() {
  case "$1" in
    mcu8051ide | sdas8051 | sdcc | sdccasm | sdasports)
      local flavour
      flavour=$(corpus_flavour "$1")
      local suffixes=rel
      [ "$1" = mcu8051ide ] && suffixes=hex,bin
      echo "literals --literals $flavour $suffixes"
      echo "all --all-comments $flavour $suffixes"
      # sdcc's own assembler records its .optsdcc line to the end, so the
      # space the default mode appends there goes into every object: only
      # the quote-aware modes are compared.
      [ "$1" = sdccasm ] || echo "default - $flavour $suffixes"
      ;;
    fpc)
      echo "literals --literals fpc o"
      echo "columns --all-comments,--keep-columns fpc o,ppu"
      echo "default - fpc o"
      ;;
    newlib)
      echo "literals --literals gcc_g0 o"
      echo "columns --literals,--keep-columns gcc_g o"
      echo "default - gcc_g0 o"
      ;;
    lazarus | castle)
      echo "literals --literals $1 o"
      echo "columns --all-comments,--keep-columns $1 o,ppu"
      echo "default - $1 o"
      ;;
    cxxheaders | boost)
      echo "literals --literals gxx_g0 o"
      echo "columns --literals,--keep-columns gxx_g o"
      echo "default - gxx_g0 o"
      ;;
    zlib | lua | bzip2 | lz4 | zstd | brotli | lmdb | xxhash | libuv | mujs | tinyxml2 | jsoncpp | yamlcpp | re2)
      echo "literals --literals cc_g0 o"
      echo "columns --literals,--keep-columns cc_g o"
      echo "all --all-comments cc_g0 o"
      echo "default - cc_g0 o"
      ;;
  esac
}
# Options every cleaning run of the corpus in MODE ($2) gets besides the
# mode's own. fpc builds without -M, so its sources start in the fpc mode,
# where comments nest; Lazarus's packages and Castle build with -MObjFPC, or
# (the LCL) without -M. Their default runs name no mode, so that --warn
# reports what the cut breaks in a nesting mode as well as in a non-nesting
# one.
corpus_tree_options() {
  case "$1" in
    fpc) echo --map inc=delphi --pascal-mode fpc ;;
    lazarus | castle)
      echo --map inc=delphi --map lpr=delphi
      [ "$2" = default ] || echo --pascal-mode objfpc
      ;;
  esac
}
# Free Pascal units left out, one a line: fpwritetiff.pas holds a string
# left open on its line inside a false {$IFDEF}, where fpc reads no strings
# (see "Known limits" in the README).
fpc_left_out() { echo packages/fcl-image/src/fpwritetiff.pas; }
corpus_flavour() {
  case "$1" in
    mcu8051ide) echo mcu ;;
    sdas8051) echo sdas ;;
    sdcc) echo sdcc ;;
    sdccasm | sdasports) echo sdas ;;
  esac
}
corpus_tools() {
  case "$1" in
    mcu8051ide) echo mcu8051ide ;;
    sdas8051) echo sdas8051 ;;
    sdcc) echo sdcc ;;
    sdccasm) echo sdcc sdas8051 ;;
    sdasports) echo sdasz80 sdasrab sdasgb sdasstm8 sdastlcs90 sdaspdk14 ;;
    fpc) echo fpc ;;
    newlib) echo gcc tar xz ;;
    lazarus | castle) echo fpc realpath ;;
    cxxheaders | boost) echo g++ ;;
    *) echo gcc ;;
  esac
}
corpus_package() {
  case "$1" in
    mcu8051ide) echo mcu8051ide ;;
    sdas8051 | sdcc | sdccasm | sdasports) echo sdcc-libraries ;;
    fpc) echo fpc-source-3.2.2 ;;
    newlib) echo newlib-source ;;
    lazarus) echo lazarus-src ;;
    castle) echo castle-game-engine-src fp-units-gfx-3.2.2 ;;
    cxxheaders) echo nlohmann-json3-dev libfmt-dev libspdlog-dev catch2 ;;
    boost) echo libboost-dev ;;
    *) echo "source package $(debian_source_package "$1") (tests/real/fetch_sources.sh)" ;;
  esac
}

readonly MCU_DEMOS=/usr/share/mcu8051ide/demo
readonly SDCC_SOURCES=/usr/share/sdcc/lib/src
# The ports whose library sources sdcc's other assemblers build.
readonly SDAS_PORTS="z80 z180 r2k r3ka sm83 stm8 tlcs90 pdk14"
readonly FPC_SOURCES=/usr/share/fpcsrc/3.2.2
readonly FPC_PACKAGES="fcl-base numlib hash fcl-json fcl-xml fcl-passrc fcl-image fcl-process fcl-js
  fcl-net regexpr paszlib pasjpeg fcl-fpcunit fcl-pdf"
readonly NEWLIB_DIRS="libm/math libm/common libc/string libc/stdlib libc/include libc/ctype"
newlib_tarball() { ls /usr/src/newlib/newlib-*.tar.* 2>/dev/null | head -n 1; }
lazarus_sources() { ls -d /usr/lib/lazarus/*/lcl 2>/dev/null | head -n 1 | xargs -r dirname; }
readonly LAZARUS_DIRS="lcl packager/registration components/lazutils components/freetype
  components/lazcontrols components/synedit components/codetools"
readonly CASTLE_SOURCES=/usr/src/castle-game-engine-7.0
readonly CXX_HEADER_DIRS="nlohmann fmt spdlog catch2"
# Debian source packages, unpacked by fetch_sources.sh (make check-real runs
# it) into one cache folder.
readonly DEBIAN_C_CORPORA="zlib lua bzip2 lz4 zstd brotli lmdb xxhash libuv mujs tinyxml2 jsoncpp yamlcpp re2"
REAL_CACHE=${MCUCLEAN_REAL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/mcuclean-real}
debian_source_package() {
  case "$1" in
    lua) echo lua5.4 ;;
    zstd) echo libzstd ;;
    libuv) echo libuv1 ;;
    jsoncpp) echo libjsoncpp ;;
    yamlcpp) echo yaml-cpp ;;
    *) echo "$1" ;;
  esac
}
debian_source() { echo "$REAL_CACHE/$(debian_source_package "$1")"; }
debian_source_packages() {
  local corpus
  for corpus in $DEBIAN_C_CORPORA; do debian_source_package "$corpus"; done
}

corpus_available() {
  case "$1" in
    mcu8051ide) [ -d "$MCU_DEMOS" ] ;;
    sdas8051) [ -d "$SDCC_SOURCES/mcs51" ] ;;
    sdcc | sdccasm | sdasports) [ -d "$SDCC_SOURCES" ] ;;
    fpc) [ -d "$FPC_SOURCES/packages" ] ;;
    newlib) [ -n "$(newlib_tarball)" ] ;;
    lazarus) [ -n "$(lazarus_sources)" ] ;;
    castle) [ -d "$CASTLE_SOURCES/scene" ] && [ -d /usr/lib/x86_64-linux-gnu/fpc/3.2.2/units/x86_64-linux/opengl ] ;;
    cxxheaders)
      local dir
      for dir in $CXX_HEADER_DIRS; do [ -d "/usr/include/$dir" ] || return; done
      ;;
    boost) [ -f /usr/include/boost/version.hpp ] ;;
    *) [ -d "$(debian_source "$1")/" ] ;;
  esac
}

# Writes the corpus's source tree to DEST.
corpus_prepare() {
  local corpus="$1" dest="$2"
  case "$corpus" in
    mcu8051ide) cp -r "$MCU_DEMOS" "$dest" ;;
    sdas8051) cp -r "$SDCC_SOURCES/mcs51" "$dest" ;;
    sdcc) cp -r "$SDCC_SOURCES" "$dest" ;;
    sdccasm)
      # What sdcc makes of the library's C: assembler whose comments hold the
      # C source lines, quotes and all.
      local c
      mkdir -p "$dest"
      for c in "$SDCC_SOURCES"/*.c; do
        (cd "$SDCC_SOURCES" && sdcc -mmcs51 -S "$(basename "$c")" -o "$dest/") >/dev/null 2>&1
      done
      ;;
    sdasports)
      local port
      for port in $SDAS_PORTS; do
        mkdir -p "$dest/$port"
        cp "$SDCC_SOURCES/$port"/*.s "$dest/$port/"
      done
      ;;
    fpc)
      local package
      mkdir -p "$dest/packages"
      for package in $FPC_PACKAGES; do
        cp -r "$FPC_SOURCES/packages/$package" "$dest/packages/"
      done
      ;;
    newlib)
      local tarball top dir members=()
      tarball=$(newlib_tarball)
      top=$(tar -tf "$tarball" | head -n 1)
      top=${top%%/*}
      for dir in $NEWLIB_DIRS; do members+=("$top/newlib/$dir"); done
      mkdir -p "$W/untar"
      tar -xf "$tarball" -C "$W/untar" "${members[@]}"
      mv "$W/untar/$top/newlib" "$dest"
      rm -rf "$W/untar"
      ;;
    lazarus)
      local dir from
      from=$(lazarus_sources)
      for dir in $LAZARUS_DIRS; do
        mkdir -p "$dest/$(dirname "$dir")"
        cp -r "$from/$dir" "$dest/$dir"
      done
      ;;
    castle)
      cp -r "$CASTLE_SOURCES" "$dest"
      # Demos, documents and other platforms' sources that no build here reads.
      rm -rf "$dest/vampyre_imaginglib/src/Extras" "$dest/vampyre_imaginglib/src/Demos" \
        "$dest/vampyre_imaginglib/src/Doc"
      ;;
    cxxheaders)
      local dir
      mkdir -p "$dest/include"
      for dir in $CXX_HEADER_DIRS; do cp -r "/usr/include/$dir" "$dest/include/"; done
      ;;
    boost)
      mkdir -p "$dest/include"
      cp -r /usr/include/boost "$dest/include/"
      ;;
    *)
      cp -r "$(debian_source "$corpus")/." "$dest"
      rm -rf "$dest/debian" "$dest/.pc"
      # Debian's build writes this header; its one line names the host.
      [ "$corpus" = lua ] && echo '#define DEB_HOST_MULTIARCH "x86_64-linux-gnu"' >"$dest/src/lua5.4-deb-multiarch.h"
      ;;
  esac
}

# Lists, from the tree's root, the files the corpus builds.
corpus_files() {
  case "$1" in
    mcu8051ide | sdas8051 | sdccasm) ls -- *.asm ;;
    sdasports) find . -name '*.s' | sed 's|^\./||' | sort ;;
    sdcc) ls -- *.c ;;
    fpc)
      local package
      for package in $FPC_PACKAGES; do
        find "packages/$package/src" -maxdepth 1 -type f \( -name '*.pp' -o -name '*.pas' \)
      done | sort | grep -vxF -f <(fpc_left_out)
      ;;
    newlib) find libm/math libm/common libc/string libc/stdlib -maxdepth 1 -name '*.c' | sort ;;
    lazarus)
      printf '%s\n' components/lazutils/lazutils.pas components/freetype/freetypelaz.pas \
        lcl/alllclunits.pp components/lazcontrols/lazcontrols.pas \
        components/synedit/allsynedit.pas components/codetools/codetools.pas
      ;;
    castle) printf '%s\n' scene/castlescene.pas ui/castlecontrols.pas ;;
    cxxheaders) find include -type f \( -name '*.h' -o -name '*.hpp' \) | sort ;;
    # Every third of Boost's top-level headers, each of which pulls in its
    # library's own.
    boost) find include/boost -maxdepth 1 -name '*.hpp' | sort | awk 'NR % 3 == 1' ;;
    *) debian_corpus_files "$1" | sed 's|^\./||' | sort ;;
  esac
}

# build_FLAVOUR TREE PATH OUT builds TREE/PATH with the working folder and the
# command line the same for every variant of the tree, and leaves the
# artefacts in OUT; "deps" there lists the tree's files the build read, where
# the compiler tells. Exits non-zero when the file does not build.

# mcu8051ide writes its objects beside the source, under the name an
# $OBJECT(...) control gives, so it runs one file at a time and collects every
# .hex and .bin that appears.
build_mcu() {
  local dir
  dir=$(dirname "$1/$2")
  rm -f "$dir"/*.hex "$dir"/*.bin
  (cd "$dir" && HOME="$W/home" mcu8051ide --nocolor --no-sim --compile "$(basename "$2")") || return
  mv "$dir"/*.hex "$dir"/*.bin "$3/" 2>/dev/null
  return 0
}
build_sdas() {
  local name assembler
  name=$(basename "$2")
  name=${name%.*}
  assembler=$(sdas_of "$(dirname "$2")")
  (cd "$(dirname "$1/$2")" && "$assembler" -plosgffwy "$3/$name.rel" "$(basename "$2")")
}
# The assembler of a port's folder; the mcs51 one where no port is named.
sdas_of() {
  case "$1" in
    z80 | z180) echo sdasz80 ;;
    r2k | r3ka) echo sdasrab ;;
    sm83) echo sdasgb ;;
    stm8) echo sdasstm8 ;;
    tlcs90) echo sdastlcs90 ;;
    pdk14) echo sdaspdk14 ;;
    *) echo sdas8051 ;;
  esac
}
build_sdcc() {
  (cd "$(dirname "$1/$2")" && sdcc -mmcs51 -c "$(basename "$2")" -o "$3/")
}
build_fpc() {
  local dir include=()
  dir=$(dirname "$1/$2")
  [ -d "$dir/unix" ] && include=(-Fiunix -Fuunix)
  # -vt names each source file the compiler opens: those in the tree are the
  # build's dependencies.
  (cd "$dir" && fpc -gl -vt "${include[@]}" -FU"$3" -FE"$3" "$(basename "$2")") >"$3/fpc.out"
  local status=$?
  grep -v '^Searching\|^Path\|^Using' "$3/fpc.out"
  sed -n 's|^Searching file \([^/].*\)\.\.\. found$|\1|p' "$3/fpc.out" |
    sed "s|^\(\./\)*|$(dirname "$2")/|" | sort -u >"$3/deps"
  [ $status = 0 ] || return $status
  # Keep only the unit's own objects; units it pulled in from source stay.
  local unit
  unit=$(basename "$2")
  unit=${unit%.*}
  unit=${unit,,}
  for f in "$3"/*.o "$3"/*.ppu; do
    case "$(basename "$f")" in "$unit.o" | "$unit.ppu") ;; *) mv "$f" "$f.dependency" 2>/dev/null ;; esac
  done
}
gcc_in_newlib() {
  local tree="$1" rel="$2" out="$3"
  shift 3
  (cd "$tree" && gcc -c -O2 "$@" -nostdinc -isystem libc/include -isystem "$(gcc -print-file-name=include)" \
    -I libm/common -MD -MF "$out/make.deps" "$rel" -o "$out/$(basename "$rel" .c).o") || return
  sed -e 's/^[^:]*://' -e 's/\\$//' "$out/make.deps" | tr ' ' '\n' | grep -v '^/' | grep . | sort -u >"$out/deps"
}
build_gcc_g0() { gcc_in_newlib "$1" "$2" "$3" -g0; }
build_gcc_g() { gcc_in_newlib "$1" "$2" "$3" -g -fdebug-prefix-map="$1=/newlib"; }

# The Lazarus packages: the options of each package's main unit, as its
# Makefile.fpc gives them (without -O1 and the verbosity), and the packages
# it needs, compiled first with their own options outside the artefacts.
lazarus_options() {
  case "$1" in
    components/lazutils/lazutils.pas) echo "-MObjFPC -Scghi -Fupackager/registration" ;;
    components/freetype/freetypelaz.pas) echo "-MObjFPC -Scghi" ;;
    lcl/alllclunits.pp) echo "-Sic -Fulcl/nonwin32 -Fulcl/forms -Fulcl/widgetset -Filcl/include" ;;
    components/lazcontrols/lazcontrols.pas) echo "-MObjFPC -Scghi -dLCL -dLCLgtk2" ;;
    components/synedit/allsynedit.pas) echo "-MObjFPC -Scghi -CR -dLCL -dLCLgtk2 -dgc" ;;
    components/codetools/codetools.pas) echo "-MObjFPC -Sci" ;;
  esac
}
lazarus_needs() {
  case "$1" in
    components/freetype/freetypelaz.pas | components/codetools/codetools.pas)
      echo components/lazutils/lazutils.pas
      ;;
    lcl/alllclunits.pp) echo components/lazutils/lazutils.pas components/freetype/freetypelaz.pas ;;
    components/lazcontrols/lazcontrols.pas | components/synedit/allsynedit.pas)
      echo components/lazutils/lazutils.pas components/freetype/freetypelaz.pas lcl/alllclunits.pp
      ;;
  esac
}
# fpc_in_tree TREE PATH UNITS OUT OPTIONS... compiles TREE/PATH from the tree's
# root with -gl, its units into UNITS, and adds the tree's files it read to
# OUT/deps.
fpc_in_tree() {
  local tree="$1" rel="$2" units="$3" out="$4"
  shift 4
  mkdir -p "$units"
  (cd "$tree" && fpc -gl -vt "$@" -FU"$units" -FE"$units" "$rel") >"$units/fpc.out"
  local status=$?
  grep -v '^Searching\|^Path\|^Using' "$units/fpc.out"
  sed -n 's|^Searching file \([^/].*\)\.\.\. found$|\1|p' "$units/fpc.out" | sort -u |
    (cd "$tree" && xargs -r -d '\n' realpath -m --relative-to=.) >>"$out/deps"
  return $status
}
build_lazarus() {
  local need options
  for need in $(lazarus_needs "$2"); do
    # shellcheck disable=SC2046
    fpc_in_tree "$1" "$need" "$3/needs" "$3" -Fu"$3/needs" $(lazarus_options "$need") || return
  done
  # shellcheck disable=SC2046
  fpc_in_tree "$1" "$2" "$3" "$3" -Fu"$3/needs" $(lazarus_options "$2")
}
# Castle builds with -Mobjfpc and every source folder of the engine that a
# Linux build reads on its search paths.
castle_paths() {
  (cd "$1" && find . -type d -not -path '*/lcl*' -not -path '*/window*' -not -path '*delphi*' \
    -not -path '*/android*' -not -path '*/windows*' -not -path './vampyre_imaginglib*' \
    -not -path '*/.*' -not -path . | sed 's|^\./||' | sort)
  printf '%s\n' vampyre_imaginglib/src/Source vampyre_imaginglib/src/Source/ZLib \
    vampyre_imaginglib/src/Source/JpegLib vampyre_imaginglib/src/Extensions
}
build_castle() {
  local dir paths=()
  while read -r dir; do paths+=(-Fu"$dir" -Fi"$dir"); done < <(castle_paths "$1")
  fpc_in_tree "$1" "$2" "$3" "$3" -Mobjfpc -Sh -Sc "${paths[@]}"
}
# A header compiled on its own as C++20 from the tree's include folder, which
# stands before the system's.
gxx_in_tree() {
  local tree="$1" rel="$2" out="$3"
  shift 3
  (cd "$tree" && g++ -std=c++20 -O2 -c -x c++ "$@" -I include -MD -MF "$out/make.deps" "$rel" \
    -o "$out/$(basename "$rel").o") || return
  sed -e 's/^[^:]*://' -e 's/\\$//' "$out/make.deps" | tr ' ' '\n' | grep -v '^/' | grep . | sort -u >"$out/deps"
}
build_gxx_g0() { gxx_in_tree "$1" "$2" "$3" -g0; }
build_gxx_g() {
  gxx_in_tree "$1" "$2" "$3" -g -fno-eliminate-unused-debug-types -fdebug-prefix-map="$1=/src"
}
# The C and C++ sources a Debian source package's corpus builds, from its
# root, each compiled alone.
debian_corpus_files() {
  case "$1" in
    zlib) find . contrib/minizip -maxdepth 1 -name '*.c' ;;
    lua) find src -maxdepth 1 -name '*.c' ;;
    bzip2) find . -maxdepth 1 -name '*.c' ;;
    # one.c includes every other source.
    mujs) find . -maxdepth 1 -name '*.c' -not -name one.c ;;
    lz4) find lib programs -maxdepth 1 -name '*.c' ;;
    zstd) find lib/common lib/compress lib/decompress lib/dictBuilder programs -maxdepth 1 -name '*.c' ;;
    brotli) find c/common c/enc c/dec c/tools -maxdepth 1 -name '*.c' ;;
    lmdb) find libraries/liblmdb -maxdepth 1 -name '*.c' ;;
    xxhash) find . cli -maxdepth 1 -name '*.c' ;;
    libuv) find src src/unix -maxdepth 1 -name '*.c' ;;
    tinyxml2) find . -maxdepth 1 -name '*.cpp' ;;
    jsoncpp) find src/lib_json -maxdepth 1 -name '*.cpp' ;;
    yamlcpp) find src -maxdepth 1 -name '*.cpp' ;;
    re2) find re2 util -maxdepth 1 -name '*.cc' ;;
  esac
}
# The options its own build gives.
c_corpus_options() {
  case "$1" in
    zlib) echo -I. -D_LARGEFILE64_SOURCE=1 -DHAVE_HIDDEN ;;
    lua) echo -std=gnu99 -Wall -Wextra -DLUA_COMPAT_5_3 -DLUA_USE_LINUX ;;
    bzip2) echo -D_FILE_OFFSET_BITS=64 -Wall ;;
    lz4) echo -Ilib -std=c99 -Wall ;;
    zstd) echo -Ilib -Ilib/common -DXXH_NAMESPACE=ZSTD_ -DZSTD_MULTITHREAD -pthread ;;
    brotli) echo -Ic/include ;;
    lmdb) echo -pthread -W -Wall ;;
    xxhash) echo -I. -Wall ;;
    libuv) echo -Iinclude -Isrc -D_GNU_SOURCE -D_FILE_OFFSET_BITS=64 -pthread ;;
    jsoncpp | yamlcpp) echo -Iinclude ;;
    re2) echo -I. -pthread ;;
  esac
}
cc_in_tree() {
  local tree="$1" rel="$2" out="$3"
  shift 3
  # shellcheck disable=SC2046
  (cd "$tree" && gcc -c -O2 "$@" $(c_corpus_options "$(basename "$tree")") -MD -MF "$out/make.deps" "$rel" \
    -o "$out/$(basename "$rel").o") || return
  sed -e 's/^[^:]*://' -e 's/\\$//' "$out/make.deps" | tr ' ' '\n' | grep -v '^/' | grep . | sort -u >"$out/deps"
}
build_cc_g0() { cc_in_tree "$1" "$2" "$3" -g0; }
build_cc_g() { cc_in_tree "$1" "$2" "$3" -g -fdebug-prefix-map="$1=/src"; }
flavour_serial() { [ "$1" = mcu ] && echo yes || echo no; }
export -f build_mcu build_sdas sdas_of build_sdcc build_fpc gcc_in_newlib build_gcc_g0 build_gcc_g \
  lazarus_options lazarus_needs fpc_in_tree build_lazarus castle_paths build_castle gxx_in_tree \
  build_gxx_g0 build_gxx_g debian_corpus_files c_corpus_options cc_in_tree build_cc_g0 build_cc_g
