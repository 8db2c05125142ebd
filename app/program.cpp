#include "program.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app_title.h"
#include "unit1.h"

namespace mcuclean {

namespace {

bool isSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

bool displayAvailable(int argc, const char* const* argv) {
  if (isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || isSet("QT_QPA_PLATFORM")) return true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) {
      return true;
    }
  }
  return false;
}

bool loadQtTranslation(QTranslator& translator) {
  return translator.load(QStringLiteral("qtbase_zh_CN"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

int runWindowProgram(Prompts& prompts) {
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/mcuclean.png")));
  int exitCode = 0;
  {
    auto form = std::make_unique<TForm1>(prompts, applicationTitle());
    form->show();
    // A window manager activates a new window by itself; without one, X
    // leaves the keyboard elsewhere and BitBtn1 would show no focus.
    form->activateWindow();
    exitCode = QApplication::exec();
  }
  releaseModuleState();
  return exitCode;
}

}  // namespace mcuclean
