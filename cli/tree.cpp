#include "tree.h"

#include <sys/stat.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

#include "file_writer.h"
#include "folder_tree.h"
#include "messages.h"
#include "progress_bar.h"
#include "quoted_name.h"
#include "strip/io_error.h"
#include "tree_claim.h"
#include "tree_walk.h"

namespace mcuclean::tree {

namespace {

// "src/" and "src" name the same folder; messages should show "src/a.c" either way.
std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string specialKindText(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "not a regular file";
}

mode_t currentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

class TreeRun {
 public:
  TreeRun(const Request& request, std::FILE* stream, Claim& claim, Listing& listing)
      : request_(request),
        fs_(request.fileSystem ? *request.fileSystem : hostFileSystem()),
        messages_(stream, request.progress),
        entries_(listing.entries),
        sources_(fs_, claim.source.get(), withoutTrailingSlashes(request.source), entries_),
        targets_(fs_, claim.target.get(), withoutTrailingSlashes(request.target), entries_),
        writer_(writerSettingsOf(request)) {
    if (request.observer) observers_.push_back(request.observer);
    if (request.conversion.keep.any()) summary_.keptComments = 0;
    summary_.vcsFoldersLeftOut = listing.vcsFoldersLeftOut;
    for (const ListingFailure& failure : listing.failures) {
      fail(sources_.displayPath(failure.relative), failure.failure);
    }
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].kind == Kind::Folder) sources_.expect(i, entries_[i].identity);
    }
    targets_.expect(0, claim.targetIdentity);
  }

  Summary run() {
    makeFoldersAndLinks();
    writeFiles();
    if (summary_.diskFull) {
      messages_.line(targets_.displayPath("") + ": the disk is full; stopped early, " +
                     std::to_string(summary_.notWritten) + " files not written");
    }
    setFolderBits();
    return summary_;
  }

 private:
  void fail(const std::string& path, const FileFailure& failure) {
    messages_.line(path + ": " + failure.text);
    for (RunObserver* observer : observers_) observer->entryFailed(path, failure.text);
    ++summary_.failed;
  }

  static FileOutcome outcomeOf(size_t n, const Entry& entry, std::string_view path) {
    FileOutcome outcome;
    outcome.file = n;
    outcome.path = path;
    outcome.remover = entry.remover;
    outcome.bytesIn = entry.size;
    return outcome;
  }

  void tellDone(FileOutcome outcome, const std::variant<uint64_t, FileFailure>& result) {
    if (const uint64_t* written = std::get_if<uint64_t>(&result)) {
      outcome.bytesOut = *written;
    } else {
      outcome.status = FileOutcome::Status::Failed;
      outcome.failure = std::get<FileFailure>(result).text;
    }
    for (RunObserver* observer : observers_) observer->fileDone(outcome);
  }

  void tellLeftOut(size_t n, const Entry& entry) {
    if (observers_.empty()) return;
    const std::string sourcePath = sources_.displayPath(entry.relative);
    FileOutcome outcome = outcomeOf(n, entry, sourcePath);
    outcome.status = FileOutcome::Status::NotWritten;
    for (RunObserver* observer : observers_) observer->fileDone(outcome);
  }

  // Folders, links and skipped files, in walk order, before any file is
  // written. Folders are made for this run's user alone for now; their own
  // bits come last.
  void makeFoldersAndLinks() {
    FolderCursor cursor;
    for (size_t i = 1; i < entries_.size(); ++i) {
      const Entry& entry = entries_[i];
      if (entry.kind == Kind::Special) {
        messages_.line(sources_.displayPath(entry.relative) +
                       ": warning: " + specialKindText(entry.mode) + ", skipped");
        ++summary_.skipped;
        continue;
      }
      if (entry.kind == Kind::File) continue;
      if (!targets_.known(entry.parent)) {
        ++summary_.failed;  // below a folder that failed, which said so
        continue;
      }
      std::variant<int, FileFailure> parent = targets_.open(entry.parent, cursor);
      if (const FileFailure* failure = std::get_if<FileFailure>(&parent)) {
        fail(sources_.displayPath(entry.relative), *failure);
        continue;
      }
      const int folder = std::get<int>(parent);
      if (entry.kind == Kind::Folder) {
        makeFolder(folder, i);
      } else if (fs_.symlinkat(entry.linkText.c_str(), folder, entry.name.c_str()) == 0) {
        ++summary_.links;
      } else {
        fail(sources_.displayPath(entry.relative), failureMaking(errno));
      }
    }
  }

  // Nobody else writes into the claimed target: a name found taken there was
  // put there while the run went on.
  static FileFailure failureMaking(int err) {
    if (err == EEXIST) return failureSaying(kReplacedText);
    return failureAt(err);
  }

  // The folder must be the one made here: someone who can write into the
  // parent could otherwise have put a link or a folder of theirs there.
  void makeFolder(int parent, size_t index) {
    const Entry& entry = entries_[index];
    const std::string shown = sources_.displayPath(entry.relative);
    if (fs_.mkdirat(parent, entry.name.c_str(), 0700) != 0) {
      fail(shown, failureMaking(errno));
      return;
    }
    UniqueFd made(fs_, openFolderAt(fs_, parent, entry.name.c_str()));
    struct stat st {};
    if (!made || fs_.fstat(made.get(), &st) != 0 || st.st_uid != ::geteuid() ||
        (st.st_mode & 07077) != 0) {
      fail(shown, failureSaying(kReplacedText));
      return;
    }
    targets_.expect(index, identityOf(st));
    ++summary_.folders;
  }

  void writeFiles() {
    std::vector<size_t> files;
    uint64_t totalBytes = 0;
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].kind != Kind::File) continue;
      files.push_back(i);
      totalBytes += entries_[i].size;
    }
    messages_.expectFiles(files.size());
    if (request_.progress) observers_.push_back(&progress_.emplace(messages_));
    for (RunObserver* observer : observers_) observer->filesListed(files.size(), totalBytes);
    const int jobs = static_cast<int>(std::max(1u, request_.jobs));
    if (jobs == 1) {
      Cursors cursors;
      for (size_t n = 0; n < files.size(); ++n) writeOne(n, files[n], cursors);
    } else {
      // Without this, oneTBB caps its workers at the processor count and says so.
      tbb::global_control workers(tbb::global_control::max_allowed_parallelism,
                                  static_cast<size_t>(jobs));
      tbb::task_arena arena(jobs);
      arena.execute([&] {
        tbb::parallel_for(tbb::blocked_range<size_t>(0, files.size(), 1),
                          [&](const tbb::blocked_range<size_t>& range) {
                            Cursors cursors;
                            for (size_t n = range.begin(); n != range.end(); ++n) {
                              writeOne(n, files[n], cursors);
                            }
                          });
      });
    }
    if (progress_) observers_.pop_back();
    progress_.reset();
    summary_.diskFull = diskFull_;
    if (request_.stop) summary_.interruptedBy = *request_.stop;
    if (summary_.interruptedBy == 0 && stoppedByObserver_) summary_.interruptedBy = SIGINT;
  }

  bool stopped() {
    if (diskFull_.load(std::memory_order_relaxed) || (request_.stop && *request_.stop != 0)) {
      return true;
    }
    if (request_.observer && request_.observer->stopRequested()) stoppedByObserver_ = true;
    return stoppedByObserver_.load(std::memory_order_relaxed);
  }

  // Where one worker is in the source and in the target.
  struct Cursors {
    FolderCursor source;
    FolderCursor target;
  };

  // File `n` of the walk's files, entry `index`.
  void writeOne(size_t n, size_t index, Cursors& cursors) {
    const Entry& entry = entries_[index];
    size_t warnings = 0;
    size_t keptComments = 0;
    std::variant<uint64_t, FileFailure> result = failureSaying("");
    if (stopped()) {
      {
        std::lock_guard lock(summaryMutex_);
        ++summary_.notWritten;
      }
      messages_.fileDone(n);
      tellLeftOut(n, entry);
      return;
    }
    const std::string sourcePath = sources_.displayPath(entry.relative);
    if (targets_.known(entry.parent)) {  // else below a folder that failed, which said so
      std::function<void(const Warning&)> onWarning;
      if (request_.warn) {
        onWarning = [&](const Warning& warning) {
          ++warnings;
          messages_.fileLine(n, sourcePath + ":" + std::to_string(warning.line) + ":" +
                                    std::to_string(warning.column) + ": warning: " + warning.text);
          for (RunObserver* observer : observers_) observer->warningFound(n, sourcePath, warning);
        };
      }
      result = writeIn(entry, sourcePath, onWarning, keptComments, cursors);
      if (const FileFailure* failure = std::get_if<FileFailure>(&result)) {
        messages_.fileLine(n, sourcePath + ": " + failure->text);
        if (failure->code == io_code::kDiskFull) diskFull_ = true;
      }
    }
    messages_.fileDone(n);
    {
      std::lock_guard lock(summaryMutex_);
      summary_.warnings += warnings;
      if (summary_.keptComments) *summary_.keptComments += keptComments;
      if (const uint64_t* written = std::get_if<uint64_t>(&result)) {
        ++(entry.remover ? summary_.cleaned : summary_.copied);
        summary_.bytesIn += entry.size;
        summary_.bytesOut += *written;
      } else {
        ++summary_.failed;
      }
    }
    FileOutcome outcome = outcomeOf(n, entry, sourcePath);
    outcome.warnings = warnings;
    outcome.keptComments = keptComments;
    tellDone(outcome, result);
  }

  std::variant<uint64_t, FileFailure> writeIn(const Entry& entry, const std::string& sourcePath,
                                              const std::function<void(const Warning&)>& onWarning,
                                              size_t& keptComments, Cursors& cursors) {
    std::variant<int, FileFailure> sourceFolder = sources_.open(entry.parent, cursors.source);
    if (FileFailure* failure = std::get_if<FileFailure>(&sourceFolder)) return *failure;
    std::variant<int, FileFailure> targetFolder = targets_.open(entry.parent, cursors.target);
    if (FileFailure* failure = std::get_if<FileFailure>(&targetFolder)) return *failure;
    const FileJob job{entry,      std::get<int>(sourceFolder),          std::get<int>(targetFolder),
                      sourcePath, targets_.displayPath(entry.relative), &keptComments};
    return writeFile(job, writer_, onWarning);
  }

  // Deepest first, so that a read-only folder is closed after what it holds.
  void setFolderBits() {
    FolderCursor cursor;
    for (size_t i = entries_.size(); i-- > 0;) {
      const Entry& entry = entries_[i];
      if (entry.kind != Kind::Folder || !targets_.known(i)) continue;
      std::variant<int, FileFailure> folder = targets_.open(i, cursor);
      if (const FileFailure* failure = std::get_if<FileFailure>(&folder)) {
        fail(targets_.displayPath(entry.relative), *failure);
      } else if (fs_.fchmod(std::get<int>(folder), entry.mode & 0777 & ~writer_.umask) != 0) {
        fail(targets_.displayPath(entry.relative), failureAt(errno));
      }
    }
  }

  const Request& request_;
  FileSystem& fs_;
  Messages messages_;
  const std::vector<Entry>& entries_;
  FolderTree sources_;
  FolderTree targets_;
  const WriterSettings writer_;
  Summary summary_;
  std::mutex summaryMutex_;
  std::atomic<bool> diskFull_{false};
  std::atomic<bool> stoppedByObserver_{false};
  std::optional<ProgressBar> progress_;
  std::vector<RunObserver*> observers_;  // the request's, and the progress bar while it lives
};

}  // namespace

WriterSettings writerSettingsOf(const Request& request) {
  return {request.fileSystem ? request.fileSystem : &hostFileSystem(), currentUmask(),
          request.conversion};
}

Summary run(const Request& request, std::FILE* messages) {
  FileSystem& fs = request.fileSystem ? *request.fileSystem : hostFileSystem();
  std::variant<Claim, std::string> claimed = claimFolders(fs, request.source, request.target);
  if (std::string* refusal = std::get_if<std::string>(&claimed)) {
    Summary summary;
    summary.refusal = std::move(*refusal);
    return summary;
  }
  Claim& claim = std::get<Claim>(claimed);
  const WalkOptions options{&request.map, request.includeVcs};
  Listing listing = walkTree(fs, claim.source.get(), claim.sourceStat, options);
  return TreeRun(request, messages, claim, listing).run();
}

int exitStatusOf(const Summary& summary, bool warningsFail) {
  if (!summary.refusal.empty()) return 1;
  if (summary.interruptedBy != 0) return 128 + summary.interruptedBy;
  if (summary.failed > 0 || summary.diskFull) return 2;
  return warningsFail && summary.warnings > 0 ? 3 : 0;
}

std::string summaryLine(const Summary& summary) {
  const size_t files =
      summary.cleaned + summary.copied + summary.skipped + summary.failed + summary.notWritten;
  std::string line = std::to_string(files) + " files: " + std::to_string(summary.cleaned) +
                     " cleaned, " + std::to_string(summary.copied) + " copied, " +
                     std::to_string(summary.skipped) + " skipped, " +
                     std::to_string(summary.failed) + " failed; " +
                     std::to_string(summary.folders) + " folders (" +
                     std::to_string(summary.vcsFoldersLeftOut) + " left out), " +
                     std::to_string(summary.links) + " links; " + std::to_string(summary.bytesIn) +
                     " bytes in, " + std::to_string(summary.bytesOut) + " bytes out";
  if (summary.keptComments) line += "; " + std::to_string(*summary.keptComments) + " comments kept";
  if (summary.interruptedBy != 0) {
    line += std::string("; interrupted by ") +
            (summary.interruptedBy == SIGINT ? "SIGINT" : "SIGTERM") + ", " +
            std::to_string(summary.notWritten) + " files not written";
  }
  return line;
}

}  // namespace mcuclean::tree
