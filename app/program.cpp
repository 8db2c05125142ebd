#include "program.h"

#include <QApplication>
#include <QIcon>
#include <memory>

#include "app_title.h"
#include "unit1.h"

namespace mcuclean {

int runWindowProgram(Prompts& prompts) {
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/mcuclean.png")));
  int exitCode = 0;
  {
    auto form = std::make_unique<TForm1>(prompts, applicationTitle());
    form->show();
    exitCode = QApplication::exec();
  }
  releaseModuleState();
  return exitCode;
}

}  // namespace mcuclean
