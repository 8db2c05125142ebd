#include "program.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "app_title.h"
#include "unit1.h"
#include "window_host.h"

namespace mcuclean {

namespace {

bool isSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// A message Qt gave while the application was being created.
struct HeldMessage {
  QtMsgType type;
  QByteArray category;
  QString text;
};

std::vector<HeldMessage>& heldMessages() {
  static std::vector<HeldMessage> messages;
  return messages;
}

// Qt ends a start whose display cannot be opened with a fatal message, after
// which it aborts; the handler ends the process first, with the program's own
// line. Everything else is held for later.
void holdOrEndStart(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    const std::string line = "mcuclean: cannot open the graphical display (" + displaySettings() +
                             "); mcuclean-cli removes comments without one.\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    std::_Exit(1);
  }
  heldMessages().push_back({type, QByteArray(context.category), text});
}

}  // namespace

std::string displaySettings() {
  std::string settings;
  for (const char* name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"}) {
    if (!isSet(name)) continue;
    if (!settings.empty()) settings += ", ";
    settings += std::string(name) + "=" + std::getenv(name);
  }
  return settings;
}

std::unique_ptr<QApplication> openApplication(int& argc, char** argv) {
  const QtMessageHandler previous = qInstallMessageHandler(holdOrEndStart);
  auto app = std::make_unique<QApplication>(argc, argv);
  qInstallMessageHandler(previous);
  for (const HeldMessage& message : heldMessages()) {
    const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
    previous(message.type, context, message.text);
  }
  heldMessages().clear();
  return app;
}

bool displayAvailable(int argc, const char* const* argv) {
  if (!hostHasDisplayServer()) return true;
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
