#!/usr/bin/env bash
# Makes the Windows downloads from a built build-windows folder: a folder
# that runs where it lies, packed as mcuclean-VERSION-win64.zip, and the
# installer mcuclean-VERSION-win64-setup.exe (NSIS), both in BUILD_DIR.
# Usage: package.sh BUILD_DIR
set -euo pipefail

build=$(cd "${1:?usage: package.sh BUILD_DIR}" && pwd)
repo=$(cd "$(dirname "$0")/../.." && pwd)
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
version=$(cache_value CMAKE_PROJECT_VERSION)
qt=$(cd "$(cache_value Qt6_DIR)/../../.." && pwd)
name=mcuclean-$version-win64
stage=$build/stage/$name
rm -rf "$build/stage"
mkdir -p "$stage/plugins/platforms" "$stage/plugins/styles" "$stage/translations"

cp "$build/app/mcuclean.exe" "$build/cli/mcuclean-cli.exe" "$stage/"
cp "$qt/plugins/platforms/qwindows.dll" "$stage/plugins/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$stage/plugins/styles/"
# Qt's own texts in Chinese, as on Linux (Debian's qt6-translations-l10n).
cp /usr/share/qt6/translations/qtbase_zh_CN.qm "$stage/translations/"
printf '[Paths]\r\nPrefix=.\r\nPlugins=plugins\r\nTranslations=translations\r\n' >"$stage/qt.conf"
sed 's/$/\r/' "$repo/LICENSE" >"$stage/LICENSE.txt"
sed 's/$/\r/' "$repo/packaging/windows/README.txt" >"$stage/README.txt"

# Every DLL a program or plugin imports that is not Windows' own, found among
# Qt's and the compiler's, and theirs in turn.
dll_folders=("$qt/bin" /usr/lib/gcc/x86_64-w64-mingw32/*-posix /usr/x86_64-w64-mingw32/lib)
imports() { x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p'; }
pending=("$stage"/*.exe "$stage"/plugins/*/*.dll)
while [ ${#pending[@]} -gt 0 ]; do
  file=${pending[0]}
  pending=("${pending[@]:1}")
  for dll in $(imports "$file"); do
    [ -e "$stage/$dll" ] && continue
    for folder in "${dll_folders[@]}"; do
      if [ -e "$folder/$dll" ]; then
        cp "$folder/$dll" "$stage/"
        pending+=("$stage/$dll")
        break
      fi
    done
  done
done
find "$stage" -name '*.exe' -o -name '*.dll' | xargs x86_64-w64-mingw32-strip --strip-unneeded

rm -f "$build/$name.zip"
(cd "$build/stage" && zip -q -r -X "$build/$name.zip" "$name")

# The installer's file list, and the uninstaller's, which removes those
# files and nothing else.
install_list=$build/stage/install_files.nsh
uninstall_list=$build/stage/uninstall_files.nsh
: >"$install_list"
: >"$uninstall_list"
(cd "$stage" && find . -type d | sort) | while read -r dir; do
  rel=${dir#./}
  [ "$dir" = . ] && rel=""
  windows=${rel//\//\\}
  echo "SetOutPath \"\$INSTDIR${windows:+\\$windows}\"" >>"$install_list"
  find "$stage/$rel" -maxdepth 1 -type f | sort | while read -r file; do
    echo "File \"$file\"" >>"$install_list"
    echo "Delete \"\$INSTDIR${windows:+\\$windows}\\${file##*/}\"" >>"$uninstall_list"
  done
done
(cd "$stage" && find . -mindepth 1 -type d | sort -r) | while read -r dir; do
  rel=${dir#./}
  echo "RMDir \"\$INSTDIR\\${rel//\//\\}\"" >>"$uninstall_list"
done
# The installer shows the icon the programs carry.
makensis -V2 -DVERSION="$version" -DOUTFILE="$build/$name-setup.exe" \
  -DINSTALL_FILES="$install_list" -DUNINSTALL_FILES="$uninstall_list" \
  -DICON="$build/generated/mcuclean.ico" "$repo/packaging/windows/mcuclean.nsi"
echo "made $build/$name.zip and $build/$name-setup.exe"
