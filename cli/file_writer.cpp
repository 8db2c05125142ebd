#include "file_writer.h"

#include <fcntl.h>

#include <cerrno>
#include <new>

#include "file_copy.h"
#include "folder_tree.h"
#include "opened_files.h"
#include "strip/io_error.h"
#include "tree_host.h"
#include "unique_fd.h"

namespace mcuclean::tree {

namespace {

constexpr int kTemporaryAttempts = 100;

constexpr size_t kNameRandomBytes = 16;

// The kernel's random bytes, fetched for many names at once: a tree of small
// files would otherwise make one more call per file. Each byte is used once.
class RandomBytes {
 public:
  const unsigned char* take(size_t count) {
    if (used_ + count > sizeof bytes_) refill();
    const unsigned char* taken = bytes_ + used_;
    used_ += count;
    return taken;
  }

 private:
  void refill() {
    fillRandom(bytes_, sizeof bytes_);
    used_ = 0;
  }

  unsigned char bytes_[kNameRandomBytes * 32];
  size_t used_ = sizeof bytes_;
};

// Random enough that nobody can plant a link under it beforehand.
std::string randomTemporaryName() {
  static constexpr char kAlphabet[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local RandomBytes random;
  const unsigned char* bytes = random.take(kNameRandomBytes);
  std::string name = ".mcuclean-tmp-";
  for (size_t i = 0; i < kNameRandomBytes; ++i)
    name += kAlphabet[bytes[i] % (sizeof kAlphabet - 1)];
  return name;
}

class OneFile {
 public:
  OneFile(const FileJob& job, const WriterSettings& settings,
          const std::function<void(const Warning&)>& onWarning)
      : job_(job), settings_(settings), fs_(*settings.fs), onWarning_(onWarning) {}

  std::variant<uint64_t, FileFailure> write() {
    std::variant<uint64_t, FileFailure> result = openSource();
    if (std::holds_alternative<FileFailure>(result)) return result;
    result = createTemporary();
    if (std::holds_alternative<FileFailure>(result)) return result;
    result = fillTemporary();
    if (std::holds_alternative<FileFailure>(result)) {
      temporary_.reset();
      fs_.unlinkat(job_.targetFolder, temporaryName_.c_str(), 0);
      return result;
    }
    if (fs_.renameat(job_.targetFolder, temporaryName_.c_str(), job_.targetFolder,
                     job_.entry.name.c_str()) != 0) {
      const int err = errno;
      fs_.unlinkat(job_.targetFolder, temporaryName_.c_str(), 0);
      return failureAt(err);
    }
    return result;
  }

 private:
  std::variant<uint64_t, FileFailure> openSource() {
    // O_NONBLOCK: a FIFO put in the file's place must not hold the run up.
    int fd;
    do {
      fd = fs_.openat(job_.sourceFolder, job_.entry.name.c_str(),
                      O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      if (errno == ELOOP) return failureSaying(kReplacedText);
      return failureAt(errno);
    }
    source_ = UniqueFd(fs_, fd);
    if (fs_.fstat(fd, &sourceStat_) != 0) return failureAt(errno);
    if (!S_ISREG(sourceStat_.st_mode) || identityOf(sourceStat_) != job_.entry.identity) {
      return failureSaying(kReplacedText);
    }
    return uint64_t{0};
  }

  std::variant<uint64_t, FileFailure> createTemporary() {
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
      temporaryName_ = randomTemporaryName();
      const int fd =
          fs_.openat(job_.targetFolder, temporaryName_.c_str(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
      if (fd >= 0) {
        temporary_ = UniqueFd(fs_, fd);
        return uint64_t{0};
      }
      if (errno != EEXIST && errno != EINTR) return failureAt(errno);
    }
    return failureAt(EEXIST);
  }

  std::variant<uint64_t, FileFailure> fillTemporary() {
    std::optional<FileFailure> failure = job_.entry.remover ? convertSource() : copySource();
    if (failure) return *failure;
    const mode_t mode = job_.entry.mode & 0777 & ~settings_.umask;
    FileStatus st{};
    if (fs_.fchmod(temporary_.get(), mode) != 0) return failureAt(errno);
    if (!job_.entry.remover) {
      const struct timespec times[2] = {sourceStat_.st_atim, sourceStat_.st_mtim};
      if (fs_.futimens(temporary_.get(), times) != 0) return failureAt(errno);
    }
    if (fs_.fstat(temporary_.get(), &st) != 0) return failureAt(errno);
    if (temporary_.close() != 0) return failureAt(errno);
    return static_cast<uint64_t>(st.st_size);
  }

  std::optional<FileFailure> convertSource() {
    // The conversion opens both by these names and gets the descriptors
    // opened here; no path is looked up.
    static const std::string kSource = "source";
    static const std::string kTarget = "target";
    OpenedFiles opened(fs_);
    opened.add(kSource, source_.get(), {.known = &sourceStat_});
    // The temporary is new, empty and under a name nobody could guess.
    opened.add(kTarget, temporary_.get(), {.keepContents = true, .unshared = true});
    Options options = conversionOptionsOf(settings_);
    options.fileSystem = &opened;
    options.onWarning = onWarning_;
    try {
      const Outcome outcome = convert(*job_.entry.remover, kSource, kTarget, options);
      if (job_.keptComments) *job_.keptComments = outcome.keptComments;
    } catch (const EInOutError& error) {
      return failureOfCode(error.code());
    } catch (const std::bad_alloc&) {
      return failureOfCode(io_code::kOutOfMemory);
    }
    return std::nullopt;
  }

  std::optional<FileFailure> copySource() {
    try {
      return copyKeepingHoles(fs_, source_.get(), temporary_.get(), sourceStat_.st_size);
    } catch (const std::bad_alloc&) {
      return failureOfCode(io_code::kOutOfMemory);
    }
  }

  const FileJob& job_;
  const WriterSettings& settings_;
  FileSystem& fs_;
  const std::function<void(const Warning&)>& onWarning_;
  UniqueFd source_;
  FileStatus sourceStat_{};
  UniqueFd temporary_;
  std::string temporaryName_;
};

}  // namespace

Options conversionOptionsOf(const WriterSettings& settings) {
  Options options = settings.conversion;
  options.checkFileKind = false;
  options.fileSystem = settings.fs;
  return options;
}

std::variant<uint64_t, FileFailure> writeFile(
    const FileJob& job, const WriterSettings& settings,
    const std::function<void(const Warning&)>& onWarning) {
  return OneFile(job, settings, onWarning).write();
}

}  // namespace mcuclean::tree
