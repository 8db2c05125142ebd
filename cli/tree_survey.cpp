#include "tree_survey.h"

#include <fcntl.h>

#include <cerrno>
#include <functional>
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

// Hands the file's bytes to `sink` from where its descriptor stands.
std::optional<FileFailure> readInPieces(FileSystem& fs, int fd, PreviewSink& sink) {
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = fs.read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return failureAt(errno);
    if (got == 0) return std::nullopt;
    sink.sourceBytes(std::string_view(buffer, static_cast<size_t>(got)));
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

// A file system in which one name is a target whose bytes go to a sink as
// they are written: a conversion writes its target there, and every other
// call goes to the one below.
class SinkTarget final : public FileSystem {
 public:
  using Take = std::function<void(std::string_view)>;
  SinkTarget(FileSystem& inner, std::string name, Take take)
      : inner_(inner), name_(std::move(name)), take_(std::move(take)) {}

  int open(const char* path, int flags, mode_t mode) override {
    if (name_ != path) return inner_.open(path, flags, mode);
    written_ = 0;
    return kFd;
  }
  ssize_t read(int fd, void* buf, size_t count) override {
    if (fd != kFd) return inner_.read(fd, buf, count);
    errno = EBADF;
    return -1;
  }
  ssize_t write(int fd, const void* buf, size_t count) override {
    if (fd != kFd) return inner_.write(fd, buf, count);
    take_(std::string_view(static_cast<const char*>(buf), count));
    written_ += count;
    return static_cast<ssize_t>(count);
  }
  int close(int fd) override { return fd == kFd ? 0 : inner_.close(fd); }
  int fstat(int fd, FileStatus* st) override {
    if (fd != kFd) return inner_.fstat(fd, st);
    *st = {};
    st->st_mode = S_IFREG | 0600;
    st->st_size = static_cast<off_t>(written_);
    return 0;
  }
  int stat(const char* path, FileStatus* st) override { return inner_.stat(path, st); }
  // Bytes handed over cannot be taken back: only the length written stands.
  int ftruncate(int fd, off_t length) override {
    if (fd != kFd) return inner_.ftruncate(fd, length);
    if (length < 0 || static_cast<uint64_t>(length) != written_) {
      errno = EINVAL;
      return -1;
    }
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
  const Take take_;
  uint64_t written_ = 0;
};

// Converts the source from its start, handing the output to `take`;
// returns the comments kept, or throws EInOutError as convert() does.
size_t convertInto(FileSystem& fs, int source, Remover remover, Options options,
                   SinkTarget::Take take) {
  static constexpr const char* kSourceName = "source";
  static constexpr const char* kOutputName = "output";
  if (fs.lseek(source, 0, SEEK_SET) != 0) throw EInOutError(failureAt(errno).code);
  OpenedFiles opened(fs);
  opened.add(kSourceName, source);
  SinkTarget target(opened, kOutputName, std::move(take));
  options.fileSystem = &target;
  return convert(remover, kSourceName, kOutputName, options).keptComments;
}

// The file's bytes, then its output and findings, each handed to `sink` as
// it comes; a copied file's output is its bytes, read once.
std::optional<FileFailure> streamOpened(FileSystem& fs, const Request& request,
                                        const UniqueFd& source, std::optional<Remover> remover,
                                        PreviewSink& sink, size_t* kept) {
  if (!remover) {
    struct Both final : PreviewSink {
      explicit Both(PreviewSink& to) : to(to) {}
      void sourceBytes(std::string_view bytes) override {
        to.sourceBytes(bytes);
        to.outputBytes(bytes);
      }
      void outputBytes(std::string_view) override {}
      void warning(const Warning&) override {}
      PreviewSink& to;
    } both(sink);
    return readInPieces(fs, source.get(), both);
  }
  if (std::optional<FileFailure> failure = readInPieces(fs, source.get(), sink)) return failure;
  Options options = conversionOptionsOf(writerSettingsOf(request));
  options.onWarning = [&](const Warning& warning) { sink.warning(warning); };
  const size_t keptHere = convertInto(fs, source.get(), *remover, options,
                                      [&](std::string_view bytes) { sink.outputBytes(bytes); });
  if (kept) *kept = keptHere;
  return std::nullopt;
}

// Keeps all of it, for the callers that want the file in memory.
class HeldPreview final : public PreviewSink {
 public:
  explicit HeldPreview(FilePreview& preview) : preview_(preview) {}
  void sourceBytes(std::string_view bytes) override { preview_.source.append(bytes); }
  void outputBytes(std::string_view bytes) override { preview_.output.append(bytes); }
  void warning(const Warning& warning) override { preview_.warnings.push_back(warning); }

 private:
  FilePreview& preview_;
};

// streamOpened, then the comments counted by a second conversion that keeps
// every comment: what it keeps is what the reading finds.
std::optional<FileFailure> streamCounted(FileSystem& fs, const Request& request,
                                         const UniqueFd& source, std::optional<Remover> remover,
                                         PreviewSink& sink, CommentCounts& counts) {
  if (std::optional<FileFailure> failure =
          streamOpened(fs, request, source, remover, sink, &counts.keptComments)) {
    return failure;
  }
  if (!remover) return std::nullopt;
  Options counting = conversionOptionsOf(writerSettingsOf(request));
  counting.keep = KeepRules{.patterns = everyComment()};
  counts.comments = convertInto(fs, source.get(), *remover, counting, [](std::string_view) {});
  return std::nullopt;
}

// A thrown failure becomes the file's failure.
template <typename Result, typename Run>
Result failureCaught(Run run) {
  try {
    return run();
  } catch (const EInOutError& error) {
    return failureOfCode(error.code());
  } catch (const std::bad_alloc&) {
    return failureOfCode(io_code::kOutOfMemory);
  }
}

std::variant<FilePreview, FileFailure> previewOpened(FileSystem& fs, const Request& request,
                                                     const UniqueFd& source,
                                                     std::optional<Remover> remover) {
  return failureCaught<std::variant<FilePreview, FileFailure>>(
      [&]() -> std::variant<FilePreview, FileFailure> {
        FilePreview preview;
        HeldPreview held(preview);
        CommentCounts counts;
        if (std::optional<FileFailure> failure =
                streamCounted(fs, request, source, remover, held, counts)) {
          return std::move(*failure);
        }
        preview.comments = counts.comments;
        preview.keptComments = counts.keptComments;
        return preview;
      });
}

// The folder of a surveyed file, opened as the survey listed it, and the file in it.
std::variant<UniqueFd, FileFailure> openSurveyed(FileSystem& fs, const SurveyedFile& file,
                                                 FolderCursor& cursor) {
  std::variant<int, FolderFailure> folder = file.tree->folders->open(file.folder(), cursor);
  if (const FolderFailure* lost = std::get_if<FolderFailure>(&folder)) {
    return failureBelow(*file.tree, *lost);
  }
  return openFileAt(fs, std::get<int>(folder), file.name().c_str());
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
  std::variant<UniqueFd, FileFailure> opened = openSurveyed(fs, file, cursor);
  if (FileFailure* failure = std::get_if<FileFailure>(&opened)) return std::move(*failure);
  return previewOpened(fs, request, std::get<UniqueFd>(opened), file.remover);
}

std::optional<FileFailure> streamPreview(const Request& request, const SurveyedFile& file,
                                         FolderCursor& cursor, PreviewSink& sink) {
  FileSystem& fs = fileSystemOf(request);
  std::variant<UniqueFd, FileFailure> opened = openSurveyed(fs, file, cursor);
  if (FileFailure* failure = std::get_if<FileFailure>(&opened)) return std::move(*failure);
  return failureCaught<std::optional<FileFailure>>([&] {
    return streamOpened(fs, request, std::get<UniqueFd>(opened), file.remover, sink, nullptr);
  });
}

std::optional<FileFailure> streamCountedPreview(const Request& request, const SurveyedFile& file,
                                                FolderCursor& cursor, PreviewSink& sink,
                                                CommentCounts& counts) {
  FileSystem& fs = fileSystemOf(request);
  std::variant<UniqueFd, FileFailure> opened = openSurveyed(fs, file, cursor);
  if (FileFailure* failure = std::get_if<FileFailure>(&opened)) return std::move(*failure);
  CommentCounts found;
  std::optional<FileFailure> failure = failureCaught<std::optional<FileFailure>>([&] {
    return streamCounted(fs, request, std::get<UniqueFd>(opened), file.remover, sink, found);
  });
  if (!failure) counts = found;
  return failure;
}

}  // namespace mcuclean::tree
