#include <QDir>

#include "window_host.h"

namespace mcuclean {

std::string pathBytesOf(const QString& path) {
  return QDir::toNativeSeparators(path).toUtf8().toStdString();
}

QString pathTextOf(std::string_view bytes) {
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

bool hostHasDisplayServer() { return false; }

// A failed write is only ever a failed call on Windows.
void keepWriteFailuresFromEndingTheProgram() {}

}  // namespace mcuclean
