// mcuclean: the window program. It reads no command line of its own.
#include <QApplication>
#include <csignal>

#include "program.h"
#include "prompts.h"

int main(int argc, char** argv) {
  // A write to a closed pipe must fail with an error code like any other
  // write, not end the program.
  std::signal(SIGPIPE, SIG_IGN);
  // Likewise a file-size limit: the write fails with EFBIG, shown as an error.
  std::signal(SIGXFSZ, SIG_IGN);
  QApplication app(argc, argv);
  QGuiApplication::setDesktopFileName(QStringLiteral("mcuclean"));
  mcuclean::DialogPrompts prompts;
  return mcuclean::runWindowProgram(prompts);
}
