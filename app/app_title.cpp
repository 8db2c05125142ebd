#include "app_title.h"

#include <QCoreApplication>

namespace mcuclean {

QString applicationTitle(const QString& executablePath) {
  QString name = executablePath.mid(executablePath.lastIndexOf(u'/') + 1);
  const qsizetype dot = name.indexOf(u'.');
  if (dot >= 0) name.truncate(dot);
  if (name.isEmpty()) return name;
  // The first character may be a surrogate pair; it stays whole and unchanged.
  const qsizetype first = name.size() > 1 && name[0].isHighSurrogate() ? 2 : 1;
  return name.left(first) + name.mid(first).toLower();
}

QString applicationTitle() { return applicationTitle(QCoreApplication::applicationFilePath()); }

}  // namespace mcuclean
