#include "tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_set>
#include <variant>
#include <vector>

#include "strip/convert.h"
#include "strip/io_error.h"

namespace mcuclean::tree {

namespace {

std::string foldAscii(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

std::string joinPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

// "src/" and "src" name the same folder; messages should show "src/a.c" either way.
std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The text a failed file operation shows, as the single-file form shows it.
std::string failureText(int err, std::string_view path) {
  return errorBoxText(ioErrorText(hostErrorCode(err, path)));
}

bool isVcsFolder(std::string_view name) {
  return name == ".git" || name == ".svn" || name == ".hg";
}

enum class Kind { Folder, File, Link, Special };

struct Entry {
  Kind kind;
  std::string relative;  // "" for the root folder
  mode_t mode = 0;
  uint64_t size = 0;
  struct timespec atime {};
  struct timespec mtime {};
  std::optional<Remover> remover;
  std::string temporaryName;  // files only: unique among the names of its folder
};

std::string specialKindText(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "not a regular file";
}

// Writes whole lines to the message stream, one caller at a time, and keeps
// a progress bar (when there is one) below them.
class Messages {
 public:
  Messages(std::FILE* stream, bool progress) : stream_(stream), progress_(progress) {}

  void line(std::string_view text) {
    std::lock_guard lock(mutex_);
    clearBarLocked();
    writeLocked(text);
    writeLocked("\n");
  }
  void lines(const std::vector<std::string>& texts) {
    std::lock_guard lock(mutex_);
    clearBarLocked();
    for (const std::string& text : texts) {
      writeLocked(text);
      writeLocked("\n");
    }
  }
  void drawBar(std::string_view bar) {
    std::lock_guard lock(mutex_);
    if (!progress_) return;
    writeLocked("\r\033[K");
    writeLocked(bar);
    barShown_ = true;
    std::fflush(stream_);
  }
  void clearBar() {
    std::lock_guard lock(mutex_);
    clearBarLocked();
  }

 private:
  void writeLocked(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stream_); }
  void clearBarLocked() {
    if (!barShown_) return;
    writeLocked("\r\033[K");
    barShown_ = false;
  }

  std::FILE* stream_;
  bool progress_;
  bool barShown_ = false;
  std::mutex mutex_;
};

// The source tree as lists of what to create, read in full before anything is
// written so that the progress bar knows the totals.
class Walk {
 public:
  Walk(const Request& request, Messages& messages, Summary& summary)
      : request_(request), messages_(messages), summary_(summary) {}

  std::vector<Entry> entries(const std::string& sourceRoot) {
    struct stat st;
    if (::stat(sourceRoot.c_str(), &st) != 0) {
      fail(sourceRoot, errno);
      return {};
    }
    entries_.push_back(Entry{Kind::Folder, "", st.st_mode, 0, st.st_atim, st.st_mtim, {}, {}});
    walkFolder(sourceRoot, "");
    return std::move(entries_);
  }

 private:
  void fail(const std::string& path, int err) {
    messages_.line(path + ": " + failureText(err, path));
    ++summary_.failed;
  }

  void walkFolder(const std::string& sourceRoot, const std::string& relative) {
    const std::string folderPath = joinPath(sourceRoot, relative);
    DIR* dir = ::opendir(folderPath.c_str());
    if (dir == nullptr) {
      fail(folderPath, errno);
      return;
    }
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* item = ::readdir(dir)) {
      std::string_view name = item->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
    const int readError = errno;
    const int dirFd = ::dirfd(dir);
    // Sorted, so that messages come in the same order on every run.
    std::sort(names.begin(), names.end());
    const std::unordered_set<std::string> taken(names.begin(), names.end());
    std::vector<std::string> subfolders;
    for (const std::string& name : names) {
      const std::string childRelative = relative.empty() ? name : relative + "/" + name;
      struct stat st;
      if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        fail(joinPath(sourceRoot, childRelative), errno);
        continue;
      }
      Entry entry{Kind::Special, childRelative, st.st_mode, 0, st.st_atim, st.st_mtim, {}, {}};
      if (S_ISDIR(st.st_mode)) {
        if (!request_.includeVcs && isVcsFolder(name)) {
          ++summary_.skipped;
          continue;
        }
        entry.kind = Kind::Folder;
        entries_.push_back(std::move(entry));
        subfolders.push_back(childRelative);
      } else if (S_ISREG(st.st_mode)) {
        entry.kind = Kind::File;
        entry.size = static_cast<uint64_t>(st.st_size);
        entry.remover = request_.map.removerFor(name);
        entry.temporaryName = temporaryNameFor(relative, taken);
        entries_.push_back(std::move(entry));
      } else if (S_ISLNK(st.st_mode)) {
        entry.kind = Kind::Link;
        entries_.push_back(std::move(entry));
      } else {
        entries_.push_back(std::move(entry));
      }
    }
    ::closedir(dir);
    if (readError != 0) fail(folderPath, readError);
    for (const std::string& subfolder : subfolders) walkFolder(sourceRoot, subfolder);
  }

  // Short, so that a long file name cannot make it too long, and numbered, so
  // that no two files share one; "~" is added while a source name has it.
  std::string temporaryNameFor(const std::string& folder,
                               const std::unordered_set<std::string>& taken) {
    std::string name = ".mcuclean-tmp-" + std::to_string(++temporaryCount_);
    while (taken.count(name) != 0) name += '~';
    return folder.empty() ? name : folder + "/" + name;
  }

  const Request& request_;
  Messages& messages_;
  Summary& summary_;
  std::vector<Entry> entries_;
  size_t temporaryCount_ = 0;
};

// A failed file: the system's code (for "disk full") and the text to show.
struct FileFailure {
  int code;
  std::string text;
};

FileFailure failureOf(int err, const std::string& path) {
  const int code = hostErrorCode(err, path);
  return {code, errorBoxText(ioErrorText(code))};
}

// Copies with copy_file_range, inside the kernel, falling back to read and
// write where the file systems do not support it.
std::optional<FileFailure> copyBytes(int in, int out, const std::string& source,
                                     const std::string& target) {
  bool kernelCopy = true;
  std::vector<char> buffer;
  while (true) {
    if (kernelCopy) {
      const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t{1} << 30, 0);
      if (n > 0) continue;
      if (n == 0) return std::nullopt;
      if (errno == EINTR) continue;
      if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        return failureOf(errno, target);
      }
      kernelCopy = false;
      buffer.resize(size_t{1} << 17);
    }
    const ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got == 0) return std::nullopt;
    if (got < 0) {
      if (errno == EINTR) continue;
      return failureOf(errno, source);
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(out, buffer.data() + done, static_cast<size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        return failureOf(errno, target);
      }
      done += put;
    }
  }
}

class FileWriter {
 public:
  FileWriter(const Request& request, std::string sourceRoot, std::string targetRoot)
      : request_(request), sourceRoot_(std::move(sourceRoot)), targetRoot_(std::move(targetRoot)) {}

  // Writes one file; on success returns the target's size, else the failure.
  // Nothing is left under the temporary name when it fails.
  std::variant<uint64_t, FileFailure> write(const Entry& entry,
                                            std::vector<std::string>& warnings) const {
    const std::string source = joinPath(sourceRoot_, entry.relative);
    const std::string temporary = joinPath(targetRoot_, entry.temporaryName);
    std::variant<uint64_t, FileFailure> result =
        entry.remover ? convertFile(entry, source, temporary, warnings)
                      : copyFile(entry, source, temporary);
    if (std::holds_alternative<FileFailure>(result)) {
      ::unlink(temporary.c_str());
      return result;
    }
    const std::string target = joinPath(targetRoot_, entry.relative);
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
      const int err = errno;
      ::unlink(temporary.c_str());
      return failureOf(err, target);
    }
    return result;
  }

 private:
  std::variant<uint64_t, FileFailure> convertFile(const Entry& entry, const std::string& source,
                                                  const std::string& temporary,
                                                  std::vector<std::string>& warnings) const {
    Options options;
    options.checkFileKind = false;
    options.literals = request_.literals;
    options.fileSystem = request_.fileSystem;
    if (request_.warn) {
      options.onWarning = [&](const Warning& warning) {
        warnings.push_back(source + ":" + std::to_string(warning.line) + ":" +
                           std::to_string(warning.column) + ": warning: " + warning.text);
      };
    }
    try {
      convert(*entry.remover, source, temporary, options);
    } catch (const EInOutError& error) {
      return FileFailure{error.code(), errorBoxText(error.what())};
    } catch (const std::bad_alloc&) {
      return FileFailure{io_code::kGenericFailure, "Out of memory."};
    }
    // The conversion created the file with the usual 0666 less the umask.
    struct stat st;
    if (::chmod(temporary.c_str(), entry.mode & 07777) != 0 ||
        ::stat(temporary.c_str(), &st) != 0) {
      return failureOf(errno, temporary);
    }
    return static_cast<uint64_t>(st.st_size);
  }

  std::variant<uint64_t, FileFailure> copyFile(const Entry& entry, const std::string& source,
                                               const std::string& temporary) const {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (in < 0) return failureOf(errno, source);
    const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
      const int err = errno;
      ::close(in);
      return failureOf(err, temporary);
    }
    std::optional<FileFailure> failure = copyBytes(in, out, source, temporary);
    ::close(in);
    const struct timespec times[2] = {entry.atime, entry.mtime};
    struct stat st {};
    if (!failure && (::fchmod(out, entry.mode & 07777) != 0 || ::futimens(out, times) != 0 ||
                     ::fstat(out, &st) != 0)) {
      failure = failureOf(errno, temporary);
    }
    if (::close(out) != 0 && !failure) failure = failureOf(errno, temporary);
    if (failure) return *failure;
    return static_cast<uint64_t>(st.st_size);
  }

  const Request& request_;
  std::string sourceRoot_;
  std::string targetRoot_;
};

std::string megabytes(uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1e6);
  return text;
}

std::string minutesAndSeconds(double seconds) {
  const long whole = static_cast<long>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  return text;
}

// Redraws the bar a few times a second from a thread of its own until stopped.
class ProgressBar {
 public:
  ProgressBar(Messages& messages, size_t totalFiles, uint64_t totalBytes)
      : messages_(messages), totalFiles_(totalFiles), totalBytes_(totalBytes) {
    thread_ = std::thread([this] { loop(); });
  }
  ~ProgressBar() {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    wake_.notify_one();
    thread_.join();
    messages_.clearBar();
  }
  void fileDone(uint64_t bytes) {
    files_.fetch_add(1, std::memory_order_relaxed);
    bytes_.fetch_add(bytes, std::memory_order_relaxed);
  }

 private:
  void loop() {
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, std::chrono::milliseconds(250), [this] { return stopped_; })) {
      const double elapsed =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      messages_.drawBar(barText(elapsed));
    }
  }

  std::string barText(double elapsed) const {
    const size_t files = files_.load(std::memory_order_relaxed);
    const uint64_t bytes = bytes_.load(std::memory_order_relaxed);
    const double rate = elapsed > 0 ? static_cast<double>(bytes) / elapsed : 0;
    constexpr int kWidth = 24;
    const int filled = totalBytes_ == 0 ? kWidth
                                        : static_cast<int>(kWidth * static_cast<double>(bytes) /
                                                           static_cast<double>(totalBytes_));
    // Appended piece by piece: gcc 12 warns falsely (-Wrestrict) about
    // "[" + std::string(...).
    std::string bar = "[";
    bar.append(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(kWidth - filled), '.');
    bar += "] ";
    bar += std::to_string(files) + "/" + std::to_string(totalFiles_) + " files, ";
    bar += megabytes(bytes) + "/" + megabytes(totalBytes_) + " MB, ";
    bar += megabytes(static_cast<uint64_t>(rate)) + " MB/s";
    if (rate > 0) {
      bar += ", " + minutesAndSeconds(static_cast<double>(totalBytes_ - bytes) / rate) + " left";
    }
    return bar;
  }

  Messages& messages_;
  const size_t totalFiles_;
  const uint64_t totalBytes_;
  std::atomic<size_t> files_{0};
  std::atomic<uint64_t> bytes_{0};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopped_ = false;
  std::thread thread_;
};

// Folders, links and skipped files, in walk order, before any file is
// written. Folders are made writable for now; their own bits come last.
void createFoldersAndLinks(const std::vector<Entry>& entries, const std::string& sourceRoot,
                           const std::string& targetRoot, Messages& messages, Summary& summary) {
  for (const Entry& entry : entries) {
    const std::string source = joinPath(sourceRoot, entry.relative);
    const std::string target = joinPath(targetRoot, entry.relative);
    if (entry.kind == Kind::Folder) {
      if (entry.relative.empty()) continue;
      if (::mkdir(target.c_str(), 0700) != 0) {
        messages.line(source + ": " + failureText(errno, target));
        ++summary.failed;
      }
    } else if (entry.kind == Kind::Link) {
      std::error_code error;
      const std::filesystem::path link = std::filesystem::read_symlink(source, error);
      if (!error) std::filesystem::create_symlink(link, target, error);
      if (error) {
        messages.line(source + ": " + failureText(error.value(), target));
        ++summary.failed;
      }
    } else if (entry.kind == Kind::Special) {
      messages.line(source + ": warning: " + specialKindText(entry.mode) + ", skipped");
      ++summary.skipped;
    }
  }
}

void setFolderBits(const std::vector<Entry>& entries, const std::string& targetRoot) {
  // Deepest first, so that a read-only folder is closed after what it holds.
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
    if (entry->kind != Kind::Folder) continue;
    ::chmod(joinPath(targetRoot, entry->relative).c_str(), entry->mode & 07777);
  }
}

}  // namespace

SuffixMap::SuffixMap() {
  for (const char* suffix : {"asm", "a51"}) bySuffix_[suffix] = Remover::A51;
  for (const char* suffix : {"pas", "dpr", "dpk", "lpr", "pp"}) bySuffix_[suffix] = Remover::Delphi;
  for (const char* suffix : {"c", "h", "cpp", "cc", "cxx", "hpp", "hh", "hxx", "inl", "ino"}) {
    bySuffix_[suffix] = Remover::Cpp;
  }
}

bool SuffixMap::add(std::string_view mapping) {
  const size_t equals = mapping.find('=');
  if (equals == std::string_view::npos) return false;
  std::string_view suffix = mapping.substr(0, equals);
  if (!suffix.empty() && suffix[0] == '.') suffix.remove_prefix(1);
  if (suffix.empty() || suffix.find_first_of("./") != std::string_view::npos) return false;
  const std::string_view remover = mapping.substr(equals + 1);
  std::optional<Remover> chosen;
  if (remover == "a51") {
    chosen = Remover::A51;
  } else if (remover == "delphi") {
    chosen = Remover::Delphi;
  } else if (remover == "cpp") {
    chosen = Remover::Cpp;
  } else if (remover != "copy") {
    return false;
  }
  bySuffix_[foldAscii(suffix)] = chosen;
  return true;
}

std::optional<Remover> SuffixMap::removerFor(std::string_view fileName) const {
  const size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const auto found = bySuffix_.find(foldAscii(fileName.substr(dot + 1)));
  return found == bySuffix_.end() ? std::nullopt : found->second;
}

namespace {

struct Identity {
  dev_t device;
  ino_t inode;
  bool operator==(const Identity&) const = default;
};

std::optional<Identity> identityOf(const std::filesystem::path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return Identity{st.st_dev, st.st_ino};
}

// True when `inner` is `outer` or lies below it: by the canonical paths, or
// when `outer`'s device and inode turn up among the folders holding `inner`
// (a bind mount shows the same folder under two paths).
bool within(const std::filesystem::path& inner, const std::filesystem::path& outer) {
  std::error_code error;
  const std::filesystem::path innerPath = std::filesystem::weakly_canonical(inner, error);
  const std::filesystem::path outerPath = std::filesystem::weakly_canonical(outer, error);
  if (!error) {
    auto [outerEnd, innerAt] =
        std::mismatch(outerPath.begin(), outerPath.end(), innerPath.begin(), innerPath.end());
    if (outerEnd == outerPath.end() ||
        (std::next(outerEnd) == outerPath.end() && outerEnd->empty())) {
      return true;
    }
  }
  const std::optional<Identity> outerIdentity = identityOf(outer);
  if (!outerIdentity) return false;
  for (std::filesystem::path folder = innerPath;; folder = folder.parent_path()) {
    if (identityOf(folder) == outerIdentity) return true;
    if (folder == folder.parent_path() || folder.empty()) return false;
  }
}

}  // namespace

std::optional<std::string> refusalOf(const Request& request) {
  struct stat st;
  if (::stat(request.source.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return request.source + ": the source is not a folder";
  }
  if (within(request.target, request.source)) {
    return request.target + ": the target folder is the source folder or lies inside it";
  }
  if (within(request.source, request.target)) {
    return request.source + ": the source folder lies inside the target folder";
  }
  if (::stat(request.target.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) return request.target + ": the target exists and is not a folder";
    std::error_code error;
    if (!std::filesystem::is_empty(request.target, error) || error) {
      return request.target + ": the target folder is not empty";
    }
  }
  return std::nullopt;
}

Summary run(const Request& request, std::FILE* messageStream) {
  Summary summary;
  Messages messages(messageStream, request.progress);
  const std::string sourceRoot = withoutTrailingSlashes(request.source);
  const std::string targetRoot = withoutTrailingSlashes(request.target);
  std::vector<Entry> entries = Walk(request, messages, summary).entries(sourceRoot);
  if (entries.empty()) return summary;

  std::error_code error;
  std::filesystem::create_directories(targetRoot, error);
  if (error) {
    messages.line(targetRoot + ": " + failureText(error.value(), targetRoot));
    ++summary.failed;
    return summary;
  }
  ::chmod(targetRoot.c_str(), 0700);
  createFoldersAndLinks(entries, sourceRoot, targetRoot, messages, summary);

  std::vector<const Entry*> files;
  uint64_t totalBytes = 0;
  for (const Entry& entry : entries) {
    if (entry.kind != Kind::File) continue;
    files.push_back(&entry);
    totalBytes += entry.size;
  }

  std::mutex summaryMutex;
  std::atomic<bool> diskFull{false};
  std::optional<ProgressBar> progress;
  if (request.progress) progress.emplace(messages, files.size(), totalBytes);
  const FileWriter writer(request, sourceRoot, targetRoot);
  auto writeOne = [&](const Entry& entry) {
    if (diskFull.load(std::memory_order_relaxed)) {
      std::lock_guard lock(summaryMutex);
      ++summary.notWritten;
      return;
    }
    std::vector<std::string> warnings;
    const std::variant<uint64_t, FileFailure> result = writer.write(entry, warnings);
    if (!warnings.empty()) messages.lines(warnings);
    if (const FileFailure* failure = std::get_if<FileFailure>(&result)) {
      messages.line(joinPath(sourceRoot, entry.relative) + ": " + failure->text);
      if (failure->code == io_code::kDiskFull) diskFull = true;
    }
    {
      std::lock_guard lock(summaryMutex);
      summary.warnings += warnings.size();
      if (const uint64_t* written = std::get_if<uint64_t>(&result)) {
        ++(entry.remover ? summary.cleaned : summary.copied);
        summary.bytesIn += entry.size;
        summary.bytesOut += *written;
      } else {
        ++summary.failed;
      }
    }
    if (progress) progress->fileDone(entry.size);
  };
  const int jobs = static_cast<int>(std::max(1u, request.jobs));
  if (jobs == 1) {
    for (const Entry* entry : files) writeOne(*entry);
  } else {
    // Without this, oneTBB caps its workers at the processor count and says so.
    tbb::global_control workers(tbb::global_control::max_allowed_parallelism,
                                static_cast<size_t>(jobs));
    tbb::task_arena arena(jobs);
    arena.execute([&] {
      tbb::parallel_for(tbb::blocked_range<size_t>(0, files.size(), 1),
                        [&](const tbb::blocked_range<size_t>& range) {
                          for (size_t i = range.begin(); i != range.end(); ++i) writeOne(*files[i]);
                        });
    });
  }
  progress.reset();
  summary.diskFull = diskFull;
  if (summary.diskFull) {
    messages.line(targetRoot + ": the disk is full; stopped early, " +
                  std::to_string(summary.notWritten) + " files not written");
  }
  setFolderBits(entries, targetRoot);
  return summary;
}

int exitStatusOf(const Summary& summary, bool warningsFail) {
  if (summary.failed > 0 || summary.diskFull) return 2;
  return warningsFail && summary.warnings > 0 ? 3 : 0;
}

std::string summaryLine(const Summary& summary) {
  const size_t files =
      summary.cleaned + summary.copied + summary.skipped + summary.failed + summary.notWritten;
  return std::to_string(files) + " files: " + std::to_string(summary.cleaned) + " cleaned, " +
         std::to_string(summary.copied) + " copied, " + std::to_string(summary.skipped) +
         " skipped, " + std::to_string(summary.failed) + " failed; " +
         std::to_string(summary.bytesIn) + " bytes in, " + std::to_string(summary.bytesOut) +
         " bytes out";
}

}  // namespace mcuclean::tree
