#!/usr/bin/env bash
# The installer in a fresh Wine prefix: a silent install (/S) puts both
# programs, the Start-menu entries and the uninstall entry in place; both
# programs run from the install folder on a sample; the silent uninstaller
# leaves nothing of them behind.
# Usage: check-installer.sh SETUP_EXE
set -euo pipefail

setup=$(cd "$(dirname "${1:?usage: check-installer.sh SETUP_EXE}")" && pwd)/${1##*/}
here=$(cd "$(dirname "$0")" && pwd)
prefix=$(mktemp -d)
trap 'WINEPREFIX=$prefix/wine wineserver -k 2>/dev/null || true; rm -rf "$prefix"' EXIT
export MCUCLEAN_WINEPREFIX=$prefix/wine MCUCLEAN_WINDOWS_DLLS=
wine() { "$here/wine-run.sh" "$@"; }
settle() { WINEPREFIX=$MCUCLEAN_WINEPREFIX wineserver -w; }
fail() { echo "check-installer: FAIL: $*" >&2; exit 1; }

folder=$MCUCLEAN_WINEPREFIX/drive_c/mcuclean-install
wine "$setup" /S '/D=C:\mcuclean-install' || fail "the silent install ended with $?"
settle
for file in mcuclean.exe mcuclean-cli.exe uninstall.exe Qt6Widgets.dll qt.conf \
            plugins/platforms/qwindows.dll translations/qtbase_zh_CN.qm; do
  [ -f "$folder/$file" ] || fail "$file was not installed"
done
menu=$(find "$MCUCLEAN_WINEPREFIX/drive_c" -path '*Start Menu/Programs/mcuclean' -type d)
[ -f "$menu/mcuclean.lnk" ] && [ -f "$menu/Uninstall mcuclean.lnk" ] || fail "no Start-menu entries"
# The window's entry names its icon: the flag HasIconLocation (0x40 of the
# flags at byte 20) and the path, in UTF-16.
flags=$(od -An -tu1 -j20 -N1 "$menu/mcuclean.lnk" | tr -d ' ')
((flags & 0x40)) && strings -el "$menu/mcuclean.lnk" | grep -ciF 'C:\mcuclean-install\mcuclean.exe' >/dev/null ||
  fail "the window's Start-menu entry shows no icon of mcuclean.exe"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\mcuclean'
wine reg query "$key" /reg:64 >/dev/null 2>&1 || fail "no uninstall entry in the registry"

printf 'MOV A,#01H ; load\nNOP\n' >"$MCUCLEAN_WINEPREFIX/drive_c/sample.asm"
wine 'C:\mcuclean-install\mcuclean-cli.exe' --a51 'C:\sample.asm' 'C:\clean.txt' 2>/dev/null ||
  fail "the installed mcuclean-cli failed with $?"
printf 'MOV A,#01H \r\nNOP \r\n' | cmp -s - "$MCUCLEAN_WINEPREFIX/drive_c/clean.txt" ||
  fail "the installed mcuclean-cli wrote $(od -c "$MCUCLEAN_WINEPREFIX/drive_c/clean.txt")"
version=$(wine 'C:\mcuclean-install\mcuclean.exe' --version) || fail "mcuclean --version failed"
[[ $version == "mcuclean "* ]] || fail "mcuclean --version printed '$version'"

wine 'C:\mcuclean-install\uninstall.exe' /S || fail "the silent uninstall ended with $?"
settle
[ ! -e "$folder" ] || fail "left behind: $(cd "$folder" && find . | tr '\n' ' ')"
[ ! -e "$menu" ] || fail "the Start-menu folder was left behind"
wine reg query "$key" /reg:64 >/dev/null 2>&1 && fail "the uninstall entry was left behind"
echo "check-installer: installed silently, both programs ran from the install folder, uninstalled without a trace"
