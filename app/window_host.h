// What the window program does in its host's own way, one file per platform
// (window_host_posix.cpp, window_host_windows.cpp): paths between the bytes
// the core opens and the text the window shows, the display, and the signals
// a failed write may raise.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace mcuclean {

// The bytes the core opens for a path a dialog chose: QFile::encodeName on
// POSIX; on Windows UTF-8 (the Win32 file layer's encoding), with the
// backslashes Windows shows.
std::string pathBytesOf(const QString& path);

// The text the window shows for those bytes.
QString pathTextOf(std::string_view bytes);

// `bytes` read as GBK (code page 936): through Qt's codec where Qt has one
// (ICU), through Windows' own code page on Windows, whose Qt has none; as
// Latin-1 where neither is there.
QString gbkTextOf(std::string_view bytes);

// False where the desktop is always there to draw on (Windows); true where a
// display server named in the environment must be checked first.
bool hostHasDisplayServer();

// Makes a failed write to a closed pipe or past a file-size limit an error
// code like any other, not the end of the program (POSIX signals).
void keepWriteFailuresFromEndingTheProgram();

}  // namespace mcuclean
