#!/bin/sh
# Runs a Windows program under Wine, for ctest (CMAKE_CROSSCOMPILING_EMULATOR)
# and the scripts of make test-windows: in the Wine prefix MCUCLEAN_WINEPREFIX
# (made on first use), without Wine's own messages, with the DLLs of the
# compiler and of the Windows Qt (MCUCLEAN_WINDOWS_DLLS, ':'-separated) found
# as Windows finds DLLs on its PATH.
: "${MCUCLEAN_WINEPREFIX:?the Wine prefix to run in}"
export WINEPREFIX="$MCUCLEAN_WINEPREFIX"
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installer dialogs when a new prefix is made.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
path=""
old_ifs=$IFS
IFS=':'
for folder in $MCUCLEAN_WINDOWS_DLLS; do
  # A new prefix maps drive Z: to the root folder.
  path="$path${path:+;}Z:$(printf '%s' "$folder" | tr / '\\')"
done
IFS=$old_ifs
export WINEPATH="$path"
# Wine hands no variable named QT_* to a Windows program; cmd sets them for
# it (unquoted, the only form Wine's cmd takes: values hold no '&', and the
# program's path and arguments no blank).
qt_settings=$(env | sed -n 's/^\(QT_[A-Za-z0-9_]*=.*\)$/set \1\&\& /p' | tr -d '\n')
if [ -n "$qt_settings" ]; then
  program="Z:$(printf '%s' "$1" | tr / '\\')"
  shift
  line="$qt_settings$program"
  for argument in "$@"; do line="$line $argument"; done
  exec wine cmd /c "$line"
fi
exec wine "$@"
