#include <windows.h>
// Behind windows.h.
#include <QDir>

#include "window_host.h"

namespace mcuclean {

std::string pathBytesOf(const QString& path) {
  return QDir::toNativeSeparators(path).toUtf8().toStdString();
}

QString pathTextOf(std::string_view bytes) {
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString gbkTextOf(std::string_view bytes) {
  if (bytes.empty()) return QString();
  constexpr UINT kGbk = 936;
  const int size = static_cast<int>(bytes.size());
  const int count = MultiByteToWideChar(kGbk, 0, bytes.data(), size, nullptr, 0);
  if (count <= 0) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
  }
  std::wstring wide(static_cast<size_t>(count), L'\0');
  MultiByteToWideChar(kGbk, 0, bytes.data(), size, wide.data(), count);
  return QString::fromStdWString(wide);
}

bool hostHasDisplayServer() { return false; }

// A failed write is only ever a failed call on Windows.
void keepWriteFailuresFromEndingTheProgram() {}

}  // namespace mcuclean
