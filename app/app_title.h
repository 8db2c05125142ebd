// The application title: the caption of the message box and the error box.
#pragma once

#include <QString>

namespace mcuclean {

// The title for an executable file: its name with the folder dropped, cut
// before its first ".", every character after the first lower-cased (the
// first is kept as it is). "/usr/bin/CLEAN.EXE" gives "Clean", "my.tool.exe"
// gives "my", a name starting with "." gives "".
QString applicationTitle(const QString& executablePath);

// The title of the running program, from QCoreApplication::applicationFilePath().
QString applicationTitle();

}  // namespace mcuclean
