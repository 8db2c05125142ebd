#include "strip/io_error.h"

namespace mcuclean {

EInOutError::EInOutError(int code) : std::runtime_error(ioErrorText(code)), code_(code) {}

std::string ioErrorText(int code) {
  switch (code) {
    case 2:
      return "File not found";
    case 3:
      return "Invalid filename";
    case 4:
      return "Too many open files";
    case 5:
      return "File access denied";
    case 8:
      return "Out of memory";
    case 100:
      return "Read beyond end of file";
    case 101:
      return "Disk full";
    case 106:
      return "Invalid numeric input";
    default:
      return "I/O error " + std::to_string(code);
  }
}

std::string errorBoxText(std::string_view message) {
  std::string text(message);
  // Every byte of a multibyte character (GBK or UTF-8) lies above '.', so
  // looking at the last byte alone decides for characters of any width.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}

void throwHostError(int err, std::string_view path) { throw EInOutError(hostErrorCode(err, path)); }

}  // namespace mcuclean
