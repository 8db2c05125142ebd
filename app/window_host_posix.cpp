#include <QFile>
#include <QStringDecoder>
#include <csignal>

#include "window_host.h"

namespace mcuclean {

std::string pathBytesOf(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString pathTextOf(std::string_view bytes) {
  return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

QString gbkTextOf(std::string_view bytes) {
  const QByteArray raw(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QStringDecoder gbk("GBK");
  return gbk.isValid() ? QString(gbk.decode(raw)) : QString::fromLatin1(raw);
}

bool hostHasDisplayServer() { return true; }

void keepWriteFailuresFromEndingTheProgram() {
  std::signal(SIGPIPE, SIG_IGN);
  // The write fails with EFBIG instead, shown as an error.
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace mcuclean
