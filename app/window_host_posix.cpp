#include <QFile>
#include <csignal>

#include "window_host.h"

namespace mcuclean {

std::string pathBytesOf(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString pathTextOf(std::string_view bytes) {
  return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

bool hostHasDisplayServer() { return true; }

void keepWriteFailuresFromEndingTheProgram() {
  std::signal(SIGPIPE, SIG_IGN);
  // The write fails with EFBIG instead, shown as an error.
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace mcuclean
