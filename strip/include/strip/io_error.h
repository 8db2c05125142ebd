// Failures of file operations: EInOutError, the code it carries and the texts
// shown for each code.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace mcuclean {

// Codes this system reports: Win32's system error codes, onto which a POSIX
// host's errno values are mapped by hostErrorCode().
namespace io_code {
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kOutOfMemory = 8;  // a conversion that could not get the memory it needs
inline constexpr int kGenericFailure = 31;
inline constexpr int kSharingViolation = 32;
inline constexpr int kFileNotOpenForOutput = 105;  // target of a kind that cannot be written
inline constexpr int kDiskFull = 112;
inline constexpr int kFilenameTooLong = 206;
inline constexpr int kDeviceIoError = 1117;
}  // namespace io_code

// Thrown where a file operation fails, carrying this system's code. what() is
// the text for the code ("File not found", "I/O error 32", ...), without the
// "." that the error box may append.
class EInOutError : public std::runtime_error {
 public:
  explicit EInOutError(int code);
  int code() const { return code_; }

 private:
  int code_;
};

// The English text for a code: the fixed texts for 2, 3, 4, 5, 8, 100, 101 and
// 106, "I/O error N" for every other code.
std::string ioErrorText(int code);

// The text the error box shows for a message: "." appended when the message is
// not empty and its last byte sorts after "." (a digit, a letter, or any byte of
// a multibyte character); otherwise the message unchanged.
std::string errorBoxText(std::string_view message);

// Maps the errno value a failed FileSystem call on `path` left to this
// system's code. On POSIX, ENOENT becomes 2 when the folder that would hold
// `path` exists, else 3; on Windows the code is GetLastError()'s, and a C
// library errno (ENOSPC, ENOMEM) is mapped as on POSIX.
int hostErrorCode(int err, std::string_view path);

// Throws EInOutError with the code for `err`, an errno value from an
// operation on `path`.
[[noreturn]] void throwHostError(int err, std::string_view path);

}  // namespace mcuclean
