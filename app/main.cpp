// mcuclean: the window program. Of its command line it reads --help,
// --version and --project (the project window); Qt's own options (-platform, -style, ...) are left
// to QApplication, any other option is refused.
#include <QApplication>
#include <QTranslator>
#include <cstdio>
#include <memory>

#include "command_line.h"
#include "mcuclean_version.h"
#include "program.h"
#include "project_program.h"
#include "prompts.h"
#include "window_host.h"

int main(int argc, char** argv) {
  const mcuclean::WindowCommand command = mcuclean::windowCommandOf(argc, argv);
  switch (command.kind) {
    case mcuclean::WindowCommand::Kind::Help:
      std::fwrite(mcuclean::kWindowUsage.data(), 1, mcuclean::kWindowUsage.size(), stdout);
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    case mcuclean::WindowCommand::Kind::Version:
      std::puts("mcuclean " MCUCLEAN_VERSION);
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    case mcuclean::WindowCommand::Kind::UnknownOption:
      std::fprintf(stderr, "mcuclean: unknown option '%s'; mcuclean --help shows the usage\n",
                   command.unknownOption.c_str());
      return 64;
    case mcuclean::WindowCommand::Kind::OpenWindow:
    case mcuclean::WindowCommand::Kind::OpenProjectWindow:
      break;
  }
  // Without a display Qt would abort with its own message and exit 134.
  if (!mcuclean::displayAvailable(argc, argv)) {
    std::fputs(
        "mcuclean: needs a graphical display (DISPLAY and WAYLAND_DISPLAY are unset); "
        "mcuclean-cli removes comments without one.\n",
        stderr);
    return 1;
  }
  mcuclean::keepWriteFailuresFromEndingTheProgram();
  const std::unique_ptr<QApplication> app = mcuclean::openApplication(argc, argv);
  QTranslator qtTexts;
  if (command.kind == mcuclean::WindowCommand::Kind::OpenProjectWindow) {
    QGuiApplication::setDesktopFileName(QStringLiteral("mcuclean-project"));
    QTranslator ownTexts;
    mcuclean::project::loadProjectTranslations(ownTexts, qtTexts);
    QCoreApplication::installTranslator(&ownTexts);
    QCoreApplication::installTranslator(&qtTexts);
    return mcuclean::project::runProjectProgram();
  }
  QGuiApplication::setDesktopFileName(QStringLiteral("mcuclean"));
  if (mcuclean::loadQtTranslation(qtTexts)) QCoreApplication::installTranslator(&qtTexts);
  mcuclean::DialogPrompts prompts;
  return mcuclean::runWindowProgram(prompts);
}
