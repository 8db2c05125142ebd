#!/usr/bin/env bash
# The Windows window, as a user drives it, under Wine on a virtual X display:
# the open dialog chooses the source, the save dialog the target, the A51
# button runs, the message box tells the outcome and Enter closes it, and
# 退出 ends the program with exit code 0. The target must hold the cleaned
# lines; the window is photographed with both paths in it.
# Usage: drive-window.sh FOLDER_WITH_mcuclean.exe OUT_PNG  (MCUCLEAN_WINEPREFIX set)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
if [ "${1:-}" != --inside ]; then
  folder=$(cd "${1:?usage: drive-window.sh FOLDER OUT_PNG}" && pwd)
  out=${2:?usage: drive-window.sh FOLDER OUT_PNG}
  mkdir -p "$(dirname "$out")"
  out=$(cd "$(dirname "$out")" && pwd)/${out##*/}
  exec xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" "$0" --inside "$folder" "$out"
fi
folder=$2 out=$3

fail() { echo "drive-window: FAIL: $*" >&2; exit 1; }
waitFor() {  # waitFor DESCRIPTION COMMAND...: retries COMMAND for up to 30 s
  local what=$1; shift
  for _ in $(seq 300); do "$@" && return 0; sleep 0.1; done
  fail "$what"
}
windowNamed() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }
hasWindow() { [ -n "$(windowNamed "$1")" ]; }
hasNoWindow() { [ -z "$(windowNamed "$1")" ]; }
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }

# The sample lies in the prefix's drive C:, where a Windows user's files would.
drive_c=$MCUCLEAN_WINEPREFIX/drive_c
work=$drive_c/mcuclean-drive
rm -rf "$work"
mkdir -p "$work"
printf 'MOV A,#01H ; load\r\nNOP\r\n; whole line\r\nEND\r\n' >"$work/main.asm"

"$here/wine-run.sh" "$folder/mcuclean.exe" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
title='^清除单片机程序注解$'
waitFor "the window did not open" hasWindow "$title"
window=$(windowNamed "$title")
sleep 1

# Each dialog opens with its file name box focused: a typed path and Enter
# choose it.
choose() {  # choose BUTTON_X BUTTON_Y DIALOG_TITLE PATH
  click "$1" "$2"
  waitFor "no dialog $3" hasWindow "$3"
  local dialog
  dialog=$(windowNamed "$3")
  sleep 0.5
  xdotool windowfocus --sync "$dialog" type --delay 20 "$4"
  xdotool key --window "$dialog" Return
  waitFor "dialog $3 did not close" hasNoWindow "$3"
}
choose 559 60 '^打开文件$' 'C:\mcuclean-drive\main.asm'
choose 559 146 '^保存文件$' 'C:\mcuclean-drive\clean.txt'

click 75 232
waitFor "no message box after the run" hasWindow '^mcuclean$'
sleep 0.5
xdotool windowfocus --sync "$(windowNamed '^mcuclean$')" key Return
waitFor "Enter did not close the message box" hasNoWindow '^mcuclean$'

printf 'MOV A,#01H \r\nNOP \r\n\r\nEND \r\n' >"$work/expected.txt"
cmp -s "$work/expected.txt" "$work/clean.txt" || fail "the target holds $(od -c "$work/clean.txt")"

sleep 0.5
geometry=$(xdotool getwindowgeometry --shell "$window")
eval "$geometry"
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out"

click 559 232
for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "退出 did not end the program"
trap - EXIT
wait "$pid" || fail "the program ended with exit code $?"
rm -rf "$work"
echo "drive-window: the window chose both files, ran, showed its message and ended; saved $out"
