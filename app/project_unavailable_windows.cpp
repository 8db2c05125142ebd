// The project window on Windows: it cleans whole folder trees, which the
// Windows build does not do yet, so --project says so instead of opening.
#include <QMessageBox>
#include <QString>
#include <QTranslator>

#include "program.h"
#include "project_program.h"

namespace mcuclean::project {

bool loadProjectTranslations(QTranslator&, QTranslator& qtTexts) {
  return loadQtTranslation(qtTexts);
}

int runProjectProgram() {
  QMessageBox::critical(nullptr, QStringLiteral("mcuclean"),
                        QStringLiteral("项目窗口处理整个文件夹树，Windows 版暂不支持；"
                                       "请在主窗口中逐个文件清除注解。"));
  return 1;
}

}  // namespace mcuclean::project
