// mcuclean: the window program. Of its command line it reads only --version;
// Qt's own options (-platform, -style, ...) are left to QApplication.
#include <QApplication>
#include <QTranslator>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "mcuclean_version.h"
#include "program.h"
#include "prompts.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::puts("mcuclean " MCUCLEAN_VERSION);
    return 0;
  }
  // Without a display Qt would abort with its own message and exit 134.
  if (!mcuclean::displayAvailable(argc, argv)) {
    std::fputs(
        "mcuclean: needs a graphical display (DISPLAY and WAYLAND_DISPLAY are unset); "
        "mcuclean-cli removes comments without one.\n",
        stderr);
    return 1;
  }
  // A write to a closed pipe must fail with an error code like any other
  // write, not end the program.
  std::signal(SIGPIPE, SIG_IGN);
  // Likewise a file-size limit: the write fails with EFBIG, shown as an error.
  std::signal(SIGXFSZ, SIG_IGN);
  QApplication app(argc, argv);
  QGuiApplication::setDesktopFileName(QStringLiteral("mcuclean"));
  QTranslator qtTexts;
  if (mcuclean::loadQtTranslation(qtTexts)) QCoreApplication::installTranslator(&qtTexts);
  mcuclean::DialogPrompts prompts;
  return mcuclean::runWindowProgram(prompts);
}
