/*
 * Chooses the translations by the system language, then builds the window over its prompts and
 * settings and runs the event loop.
 */
#include "project_program.h"

#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <QSettings>
#include <QTranslator>
#include <memory>

#include "program.h"
#include "project_prompts.h"
#include "project_window.h"

namespace mcuclean::project {

bool loadProjectTranslations(QTranslator& ownTexts, QTranslator& qtTexts) {
  if (QLocale::system().language() == QLocale::Chinese) return loadQtTranslation(qtTexts);
  return ownTexts.load(QStringLiteral(":/i18n/mcuclean_project_en.qm"));
}

int runProjectProgram() {
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/mcuclean.png")));
  QSettings settings(QStringLiteral("mcuclean"), QStringLiteral("project"));
  // Declared before the window, like the settings, because the window holds references to both and
  // must be destroyed first.
  DialogProjectPrompts prompts;
  auto window = std::make_unique<ProjectWindow>(prompts, settings);
  window->show();
  window->activateWindow();
  return QApplication::exec();
}

}  // namespace mcuclean::project
