#include "tree_survey.h"

#include <fcntl.h>

#include <cerrno>
#include <limits>
#include <new>

#include "folder_tree.h"
#include "opened_files.h"
#include "quoted_name.h"
#include "strip/convert.h"
#include "strip/io_error.h"
#include "tree_host.h"
#include "tree_walk.h"
#include "unique_fd.h"

namespace mcuclean::tree {

namespace {

FileSystem& fileSystemOf(const Request& request) {
  return request.fileSystem ? *request.fileSystem : hostFileSystem();
}

std::string shownPath(const std::string& root, const std::string& relative) {
  return quotedName(root + "/" + relative);
}

std::variant<std::string, FileFailure> readAll(FileSystem& fs, int fd) {
  std::string bytes;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = fs.read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return failureAt(errno);
    if (got == 0) return bytes;
    bytes.append(buffer, static_cast<size_t>(got));
  }
}

// The regular file `name` in the open folder `folder`, never through a link.
std::variant<UniqueFd, FileFailure> openFileAt(FileSystem& fs, int folder, const char* name) {
  int fd;
  do {
    fd = fs.openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno == ELOOP ? failureSaying(kReplacedText) : failureAt(errno);
  UniqueFd file(fs, fd);
  FileStatus st{};
  if (fs.fstat(fd, &st) != 0) return failureAt(errno);
  if (!S_ISREG(st.st_mode)) return failureSaying(kReplacedText);
  return file;
}

// The file `relative`, opened one name at a time below the source folder.
std::variant<UniqueFd, FileFailure> openBelow(FileSystem& fs, const std::string& root,
                                              const std::string& relative) {
  UniqueFd folder(fs, fs.openat(AT_FDCWD, root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
  if (!folder) return failureOf(errno, root);
  size_t start = 0;
  for (size_t slash; (slash = relative.find('/', start)) != std::string::npos; start = slash + 1) {
    const std::string name = relative.substr(start, slash - start);
    UniqueFd next(fs, openFolderAt(fs, folder.get(), name.c_str()));
    if (!next) return isReplacedError(errno) ? failureSaying(kReplacedText) : failureAt(errno);
    folder = std::move(next);
  }
  return openFileAt(fs, folder.get(), relative.substr(start).c_str());
}

// Every file below a folder that could not be opened fails with that
// folder's failure; the folder tree hands it to the first caller only.
FileFailure failureBelow(const SurveyedTree& tree, const FolderFailure& lost) {
  std::lock_guard<std::mutex> lock(tree.lostMutex);
  if (lost.toReport) return tree.lost.emplace(lost.folder, *lost.toReport).first->second;
  const auto said = tree.lost.find(lost.folder);
  // Only while the first caller has still to note it.
  return said != tree.lost.end() ? said->second : failureSaying(kReplacedText);
}

// Every comment has at least its marker, so this keeps every comment there is.
const std::shared_ptr<const KeepPatterns>& everyComment() {
  static const std::shared_ptr<const KeepPatterns> patterns = [] {
    std::string error;
    return KeepPatterns::compile({"(?s)."}, error);
  }();
  return patterns;
}

// A file system in which one name is a file held in memory: a conversion
// writes its target there, and every other call goes to the one below.
class MemoryTarget final : public FileSystem {
 public:
  MemoryTarget(FileSystem& inner, std::string name) : inner_(inner), name_(std::move(name)) {}

  std::string take() { return std::move(bytes_); }

  int open(const char* path, int flags, mode_t mode) override {
    if (name_ != path) return inner_.open(path, flags, mode);
    bytes_.clear();
    return kFd;
  }
  ssize_t read(int fd, void* buf, size_t count) override {
    if (fd != kFd) return inner_.read(fd, buf, count);
    errno = EBADF;
    return -1;
  }
  ssize_t write(int fd, const void* buf, size_t count) override {
    if (fd != kFd) return inner_.write(fd, buf, count);
    bytes_.append(static_cast<const char*>(buf), count);
    return static_cast<ssize_t>(count);
  }
  int close(int fd) override { return fd == kFd ? 0 : inner_.close(fd); }
  int fstat(int fd, FileStatus* st) override {
    if (fd != kFd) return inner_.fstat(fd, st);
    *st = {};
    st->st_mode = S_IFREG | 0600;
    st->st_size = static_cast<off_t>(bytes_.size());
    return 0;
  }
  int stat(const char* path, FileStatus* st) override { return inner_.stat(path, st); }
  int ftruncate(int fd, off_t length) override {
    if (fd != kFd) return inner_.ftruncate(fd, length);
    bytes_.resize(static_cast<size_t>(length));
    return 0;
  }
  int lockWholeFile(int fd, short type) override {
    return fd == kFd ? 0 : inner_.lockWholeFile(fd, type);
  }

 private:
  // No descriptor the system hands out comes near it.
  static constexpr int kFd = std::numeric_limits<int>::max() - 1;
  FileSystem& inner_;
  const std::string name_;
  std::string bytes_;
};

// Converts the source from its start into memory; returns the output, or
// throws EInOutError as convert() does.
std::string convertInMemory(FileSystem& fs, int source, Remover remover, Options options,
                            size_t& kept) {
  static constexpr const char* kSourceName = "source";
  static constexpr const char* kOutputName = "output";
  if (fs.lseek(source, 0, SEEK_SET) != 0) throw EInOutError(failureAt(errno).code);
  OpenedFiles opened(fs);
  opened.add(kSourceName, source);
  MemoryTarget target(opened, kOutputName);
  options.fileSystem = &target;
  kept = convert(remover, kSourceName, kOutputName, options).keptComments;
  return target.take();
}

std::variant<FilePreview, FileFailure> previewOpened(FileSystem& fs, const Request& request,
                                                     const UniqueFd& source,
                                                     std::optional<Remover> remover) {
  try {
    std::variant<std::string, FileFailure> bytes = readAll(fs, source.get());
    if (FileFailure* failure = std::get_if<FileFailure>(&bytes)) return std::move(*failure);
    FilePreview preview;
    preview.source = std::move(std::get<std::string>(bytes));
    if (!remover) {
      preview.output = preview.source;
      return preview;
    }
    Options options = conversionOptionsOf(writerSettingsOf(request));
    options.onWarning = [&](const Warning& warning) { preview.warnings.push_back(warning); };
    preview.output = convertInMemory(fs, source.get(), *remover, options, preview.keptComments);
    Options counting = conversionOptionsOf(writerSettingsOf(request));
    counting.keep = KeepRules{.patterns = everyComment()};
    convertInMemory(fs, source.get(), *remover, counting, preview.comments);
    return preview;
  } catch (const EInOutError& error) {
    return failureOfCode(error.code());
  } catch (const std::bad_alloc&) {
    return failureOfCode(io_code::kOutOfMemory);
  }
}

}  // namespace

Survey surveyTree(const Request& request) {
  FileSystem& fs = fileSystemOf(request);
  Survey survey;
  UniqueFd root(fs,
                fs.openat(AT_FDCWD, request.source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
  FileStatus rootStat{};
  if (!root || fs.fstat(root.get(), &rootStat) != 0) {
    survey.refusal = quotedName(request.source) + ": the source is not a folder";
    return survey;
  }
  const WalkOptions options{&request.map, request.includeVcs};
  Listing listing = walkTree(fs, root.get(), rootStat, options);
  auto tree = std::make_shared<SurveyedTree>();
  tree->root = withoutTrailingSeparators(request.source);
  tree->entries = std::move(listing.entries);
  tree->folders = std::make_unique<FolderTree>(fs, root.get(), tree->root, tree->entries,
                                               FolderTree::Side::Listed);
  for (size_t i = 0; i < tree->entries.size(); ++i) {
    if (tree->entries[i].kind == Kind::Folder) tree->folders->expect(i, tree->entries[i].identity);
  }
  tree->rootFolder = std::move(root);
  for (const ListingFailure& failure : listing.failures) {
    std::string relative = relativePathOf(tree->entries, failure.folder);
    if (!failure.name.empty()) relative += (relative.empty() ? "" : "/") + failure.name;
    survey.problems.push_back(shownPath(tree->root, relative) + ": " + failure.failure.text);
  }
  for (size_t i = 0; i < tree->entries.size(); ++i) {
    const Entry& entry = tree->entries[i];
    if (entry.kind == Kind::File) survey.files.push_back({tree, i, entry.remover, entry.size});
  }
  return survey;
}

std::string SurveyedFile::shown() const { return shownPath(tree->root, relative()); }

std::variant<FilePreview, FileFailure> previewFile(const Request& request,
                                                   const std::string& relative,
                                                   std::optional<Remover> remover) {
  FileSystem& fs = fileSystemOf(request);
  std::variant<UniqueFd, FileFailure> opened = openBelow(fs, request.source, relative);
  if (FileFailure* failure = std::get_if<FileFailure>(&opened)) return std::move(*failure);
  return previewOpened(fs, request, std::get<UniqueFd>(opened), remover);
}

std::variant<FilePreview, FileFailure> previewFile(const Request& request, const SurveyedFile& file,
                                                   FolderCursor& cursor) {
  FileSystem& fs = fileSystemOf(request);
  std::variant<int, FolderFailure> folder = file.tree->folders->open(file.folder(), cursor);
  if (const FolderFailure* lost = std::get_if<FolderFailure>(&folder)) {
    return failureBelow(*file.tree, *lost);
  }
  std::variant<UniqueFd, FileFailure> opened =
      openFileAt(fs, std::get<int>(folder), file.name().c_str());
  if (FileFailure* failure = std::get_if<FileFailure>(&opened)) return std::move(*failure);
  return previewOpened(fs, request, std::get<UniqueFd>(opened), file.remover);
}

}  // namespace mcuclean::tree
