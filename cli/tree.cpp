#include "tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <tbb/global_control.h>
#include <tbb/parallel_pipeline.h>
#include <tbb/task_arena.h>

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
#include "tree_host.h"
#include "tree_walk.h"

namespace mcuclean::tree {

namespace {

// oneTBB's scheduler and its workers stay for the whole process once a run
// has started them. Otherwise the thread of the last run to end tears the
// scheduler down from its thread-local destructors, and the workers it stops
// end at the same time. With MinGW's threads that deadlocks: the ending run
// thread runs those destructors holding the threads library's global lock
// and then needs the system's loader lock, which each ending worker holds
// while it waits for that same global lock. The command line's run ends its
// process instead; the project window's runs each end their thread.
void keepTheSchedulerForTheProcess() {
  static const tbb::task_scheduler_handle* const kept =
      new tbb::task_scheduler_handle(tbb::attach{});
  (void)kept;
}

std::string specialKindText(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "not a regular file";
}

class TreeRun {
 public:
  TreeRun(const Request& request, std::FILE* stream, Claim& claim, Listing& listing)
      : request_(request),
        fs_(request.fileSystem ? *request.fileSystem : hostFileSystem()),
        messages_(stream, request.progress, Messages::kHeldBytes, fs_),
        entries_(listing.entries),
        sources_(fs_, claim.source.get(), withoutTrailingSeparators(request.source), entries_,
                 FolderTree::Side::Listed),
        targets_(fs_, claim.target.get(), withoutTrailingSeparators(request.target), entries_,
                 FolderTree::Side::Made),
        writer_(writerSettingsOf(request)) {
    if (request.observer) observers_.push_back(request.observer);
    if (request.conversion.keep.any()) summary_.keptComments = 0;
    summary_.vcsFoldersLeftOut = listing.vcsFoldersLeftOut;
    for (const ListingFailure& failure : listing.failures) {
      fail(sources_.displayPath(failure.folder, failure.name), failure.failure,
           countOfFailed(failure.kind));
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
      const std::string target = targets_.displayPath(0);
      const std::string text = "the disk is full; stopped early, " +
                               std::to_string(summary_.notWritten) + " files not written";
      messages_.line(target + ": " + text);
      // A window that shows no messages learns of the files left out here.
      for (RunObserver* observer : observers_) observer->entryFailed(target, text);
    }
    setFolderBits();
    return summary_;
  }

 private:
  // Only before and after the files are written: `count` is not guarded.
  void fail(const std::string& path, const FileFailure& failure, size_t& count) {
    messages_.line(path + ": " + failure.text);
    for (RunObserver* observer : observers_) observer->entryFailed(path, failure.text);
    ++count;
  }

  size_t& countOfFailed(Kind kind) {
    if (kind == Kind::Folder) return summary_.foldersFailed;
    if (kind == Kind::Link) return summary_.linksFailed;
    return summary_.failed;
  }

  // A folder of the run that could not be opened says so once; what was to
  // go in it is not made.
  void reportLostFolder(const FolderTree& side, const FolderFailure& failure) {
    if (!failure.toReport) return;
    fail(side.displayPath(failure.folder), *failure.toReport, summary_.foldersFailed);
  }

  // Folders, links and skipped files, in walk order, before any file is
  // written. Folders are made for this run's user alone for now; their own
  // bits come last.
  void makeFoldersAndLinks() {
    FolderCursor cursor;
    for (size_t i = 1; i < entries_.size(); ++i) {
      const Entry& entry = entries_[i];
      if (entry.kind == Kind::Special) {
        messages_.line(sources_.displayPath(i) + ": warning: " + specialKindText(entry.mode) +
                       ", skipped");
        ++summary_.skipped;
        continue;
      }
      // Below a folder that failed, which said so, nothing is made.
      if (entry.kind == Kind::File || !targets_.known(entry.parent)) continue;
      std::variant<int, FolderFailure> parent = targets_.open(entry.parent, cursor);
      if (const FolderFailure* failure = std::get_if<FolderFailure>(&parent)) {
        reportLostFolder(targets_, *failure);
        continue;
      }
      const int folder = std::get<int>(parent);
      if (entry.kind == Kind::Folder) {
        makeFolder(folder, i);
      } else if (fs_.symlinkat(entry.linkText.c_str(), folder, entry.name.c_str()) == 0) {
        ++summary_.links;
      } else if (errno == EOPNOTSUPP) {
        // Windows lets only some users make symbolic links; a volume may
        // hold none.
        messages_.line(sources_.displayPath(i) +
                       ": warning: a link, which cannot be made here; skipped");
        ++summary_.linksSkipped;
      } else {
        fail(sources_.displayPath(i), failureMaking(errno), summary_.linksFailed);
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
  // parent could otherwise have put a link or a folder of theirs there. What
  // the name holds right after mkdirat is taken as the made folder and must
  // be what is opened, by device and inode. Its owner and bits are the file
  // system's to give (an inherited setgid bit, a mount's fixed owner and
  // modes), so only an owner that is neither this run's nor the parent's
  // shows a folder of someone else's.
  void makeFolder(int parent, size_t index) {
    const Entry& entry = entries_[index];
    const char* name = entry.name.c_str();
    if (fs_.mkdirat(parent, name, 0700) != 0) {
      fail(sources_.displayPath(index), failureMaking(errno), summary_.foldersFailed);
      return;
    }
    FileStatus named{};
    FileStatus opened{};
    FileStatus above{};
    UniqueFd made;
    const bool ours =
        fs_.fstatat(parent, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(named.st_mode) &&
        (made = UniqueFd(fs_, openFolderAt(fs_, parent, name))) &&
        fs_.fstat(made.get(), &opened) == 0 && identityOf(opened) == identityOf(named) &&
        fs_.fstat(parent, &above) == 0 && ownedByRunOrParentOwner(opened, above);
    if (!ours) {
      fail(sources_.displayPath(index), failureSaying(kReplacedText), summary_.foldersFailed);
      return;
    }
    targets_.expect(index, identityOf(opened));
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
    const int jobs = jobsTheOpenFileLimitHolds(request_.jobs);
    // One opener goes through the files in the walk's order and opens the
    // folders each is read from and written into; the writers get them ready.
    // Its cursors move as the walk did, so that the lookups cost the tree's
    // size whatever its depth and however many writers there are.
    Cursors cursors;
    if (jobs == 1) {
      for (size_t n = 0; n < files.size(); ++n) finish(open(n, files[n], cursors, false));
    } else {
      keepTheSchedulerForTheProcess();
      // Without this, oneTBB caps its workers at the processor count and says so.
      tbb::global_control workers(tbb::global_control::max_allowed_parallelism,
                                  static_cast<size_t>(jobs));
      tbb::task_arena arena(jobs);
      size_t next = 0;
      arena.execute([&] {
        tbb::parallel_pipeline(
            static_cast<size_t>(jobs) * 2,
            tbb::make_filter<void, Task>(tbb::filter_mode::serial_in_order,
                                         [&](tbb::flow_control& control) {
                                           if (next == files.size()) {
                                             control.stop();
                                             return Task{};
                                           }
                                           const size_t n = next++;
                                           return open(n, files[n], cursors, true);
                                         }) &
                tbb::make_filter<Task, void>(tbb::filter_mode::parallel,
                                             [&](Task task) { finish(std::move(task)); }));
      });
    }
    if (progress_) observers_.pop_back();
    progress_.reset();
    summary_.diskFull = diskFull_;
    if (request_.stop) summary_.interruptedBy = *request_.stop;
    if (summary_.interruptedBy == 0 && stoppedByObserver_) summary_.interruptedBy = SIGINT;
  }

  // Each file in the pipeline holds its source and target folders, and each
  // one being written its source and its temporary target: about four
  // descriptors a job, six with room to spare. More jobs than the limit
  // holds would fail files with "Too many open files." that fewer jobs write,
  // so fewer run at once; the tree and the messages are the same for any
  // number of jobs.
  static int jobsTheOpenFileLimitHolds(unsigned requested) {
    constexpr size_t kPerJob = 6;
    constexpr size_t kSpare = 32;  // messages, the temporary file, the cursors
    const size_t left = descriptorsLeft();
    const size_t held = left > kSpare ? (left - kSpare) / kPerJob : 1;
    return static_cast<int>(std::clamp<size_t>(held, 1, std::max(1u, requested)));
  }

  bool stopped() {
    if (diskFull_.load(std::memory_order_relaxed) || (request_.stop && *request_.stop != 0)) {
      return true;
    }
    if (request_.observer && request_.observer->stopRequested()) stoppedByObserver_ = true;
    return stoppedByObserver_.load(std::memory_order_relaxed);
  }

  // Where the opener is in the source and in the target.
  struct Cursors {
    FolderCursor source;
    FolderCursor target;
  };

  // A folder on a file's way that could not be opened, and the line that
  // says so when this file is the first to find it.
  struct LostFolder {
    std::optional<std::string> line;
  };
  struct NotStarted {};  // after a stop signal or a full disk
  using Written = std::variant<uint64_t, FileFailure, LostFolder, NotStarted>;

  // File `n` of the walk's files, entry `index`, with its two folders open,
  // or what became of it when they are not.
  struct Task {
    size_t n = 0;
    size_t index = 0;
    int sourceFolder = -1;
    int targetFolder = -1;
    bool ownsFolders = false;  // the two are copies for this file alone
    std::optional<Written> outcome;
  };

  static LostFolder lostFolder(const FolderTree& side, const FolderFailure& failure) {
    if (!failure.toReport) return LostFolder{};
    return LostFolder{side.displayPath(failure.folder) + ": " + failure.toReport->text};
  }

  // Opens the folders of file `n`; with `copies`, the task gets descriptors
  // of its own, since the cursors move on before it is written.
  Task open(size_t n, size_t index, Cursors& cursors, bool copies) {
    Task task{n, index, -1, -1, copies, std::nullopt};
    const Entry& entry = entries_[index];
    // A file below a folder that failed was said with its folder.
    if (!targets_.known(entry.parent)) {
      task.outcome = LostFolder{};
      return task;
    }
    if (stopped()) {
      task.outcome = NotStarted{};
      return task;
    }
    std::variant<int, FolderFailure> source = sources_.open(entry.parent, cursors.source);
    if (const FolderFailure* failure = std::get_if<FolderFailure>(&source)) {
      task.outcome = lostFolder(sources_, *failure);
      return task;
    }
    std::variant<int, FolderFailure> target = targets_.open(entry.parent, cursors.target);
    if (const FolderFailure* failure = std::get_if<FolderFailure>(&target)) {
      task.outcome = lostFolder(targets_, *failure);
      return task;
    }
    task.sourceFolder = std::get<int>(source);
    task.targetFolder = std::get<int>(target);
    if (copies) {
      task.sourceFolder = duplicateDescriptor(task.sourceFolder);
      task.targetFolder = task.sourceFolder < 0 ? -1 : duplicateDescriptor(task.targetFolder);
      if (task.targetFolder < 0) {
        task.outcome = failureAt(errno);
        if (task.sourceFolder >= 0) closeDuplicate(task.sourceFolder);
        task.sourceFolder = -1;
      }
    }
    return task;
  }

  // Writes the file of `task` unless its outcome is known, and reports it.
  void finish(Task task) {
    const Entry& entry = entries_[task.index];
    const size_t n = task.n;
    size_t warnings = 0;
    size_t keptComments = 0;
    // Built only when a message needs it: a deep tree's paths are long.
    std::string sourcePath;
    const auto shownSource = [&]() -> const std::string& {
      if (sourcePath.empty()) sourcePath = sources_.displayPath(task.index);
      return sourcePath;
    };
    if (!task.outcome && stopped()) task.outcome = NotStarted{};
    if (!task.outcome) {
      std::function<void(const Warning&)> onWarning;
      if (request_.warn) {
        onWarning = [&](const Warning& warning) {
          ++warnings;
          messages_.fileLine(n, shownSource() + ":" + std::to_string(warning.line) + ":" +
                                    std::to_string(warning.column) + ": warning: " + warning.text);
          for (RunObserver* observer : observers_) {
            observer->warningFound(n, shownSource(), warning);
          }
        };
      }
      const FileJob job{entry, task.sourceFolder, task.targetFolder, &keptComments};
      std::variant<uint64_t, FileFailure> written = writeFile(job, writer_, onWarning);
      if (const uint64_t* size = std::get_if<uint64_t>(&written)) {
        task.outcome = *size;
      } else {
        task.outcome = std::get<FileFailure>(std::move(written));
      }
    }
    if (task.ownsFolders) {
      if (task.sourceFolder >= 0) closeDuplicate(task.sourceFolder);
      if (task.targetFolder >= 0) closeDuplicate(task.targetFolder);
    }
    const Written& result = *task.outcome;
    if (const FileFailure* failure = std::get_if<FileFailure>(&result)) {
      messages_.fileLine(n, shownSource() + ": " + failure->text);
      if (failure->code == io_code::kDiskFull) diskFull_ = true;
    }
    const LostFolder* lost = std::get_if<LostFolder>(&result);
    if (lost && lost->line) messages_.fileLine(n, *lost->line);
    messages_.fileDone(n);
    {
      std::lock_guard lock(summaryMutex_);
      summary_.warnings += warnings;
      if (summary_.keptComments) *summary_.keptComments += keptComments;
      if (const uint64_t* size = std::get_if<uint64_t>(&result)) {
        ++(entry.remover ? summary_.cleaned : summary_.copied);
        summary_.bytesIn += entry.size;
        summary_.bytesOut += *size;
      } else if (lost) {
        ++summary_.belowFailedFolders;
        if (lost->line) ++summary_.foldersFailed;
      } else if (std::holds_alternative<NotStarted>(result)) {
        ++summary_.notWritten;
      } else {
        ++summary_.failed;
      }
    }
    tellDone(n, entry, result, warnings, keptComments, shownSource);
  }

  // The observers' account of file `n`. Its path is built only for the
  // request's own observer; the progress bar has no use for it.
  template <typename ShownSource>
  void tellDone(size_t n, const Entry& entry, const Written& result, size_t warnings,
                size_t keptComments, const ShownSource& shownSource) {
    if (observers_.empty()) return;
    FileOutcome outcome;
    outcome.file = n;
    if (request_.observer) outcome.path = shownSource();
    outcome.remover = entry.remover;
    outcome.bytesIn = entry.size;
    outcome.warnings = warnings;
    outcome.keptComments = keptComments;
    if (const uint64_t* size = std::get_if<uint64_t>(&result)) {
      outcome.bytesOut = *size;
    } else if (const FileFailure* failure = std::get_if<FileFailure>(&result)) {
      outcome.status = FileOutcome::Status::Failed;
      outcome.failure = failure->text;
    } else {
      outcome.status = FileOutcome::Status::NotWritten;
    }
    for (RunObserver* observer : observers_) observer->fileDone(outcome);
  }

  // Deepest first, so that a read-only folder is closed after what it holds.
  void setFolderBits() {
    FolderCursor cursor;
    for (size_t i = entries_.size(); i-- > 0;) {
      const Entry& entry = entries_[i];
      if (entry.kind != Kind::Folder || !targets_.known(i)) continue;
      std::variant<int, FolderFailure> folder = targets_.open(i, cursor);
      if (const FolderFailure* failure = std::get_if<FolderFailure>(&folder)) {
        reportLostFolder(targets_, *failure);
      } else if (fs_.fchmod(std::get<int>(folder), entry.mode & 0777 & ~writer_.umask) != 0) {
        fail(targets_.displayPath(i), failureAt(errno), summary_.foldersFailed);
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
  if (summary.failed > 0 || summary.foldersFailed > 0 || summary.linksFailed > 0 ||
      summary.belowFailedFolders > 0 || summary.diskFull) {
    return 2;
  }
  return warningsFail && summary.warnings > 0 ? 3 : 0;
}

std::string summaryLine(const Summary& summary) {
  const size_t files = summary.cleaned + summary.copied + summary.skipped + summary.failed +
                       summary.notWritten + summary.belowFailedFolders;
  std::string line = std::to_string(files) + " files: " + std::to_string(summary.cleaned) +
                     " cleaned, " + std::to_string(summary.copied) + " copied, " +
                     std::to_string(summary.skipped) + " skipped, " +
                     std::to_string(summary.failed) + " failed";
  if (summary.belowFailedFolders > 0) {
    line += ", " + std::to_string(summary.belowFailedFolders) + " not written";
  }
  line += "; " + std::to_string(summary.folders) + " folders (" +
          std::to_string(summary.vcsFoldersLeftOut) + " left out";
  if (summary.foldersFailed > 0) line += ", " + std::to_string(summary.foldersFailed) + " failed";
  line += "), " + std::to_string(summary.links) + " links";
  if (summary.linksFailed > 0 || summary.linksSkipped > 0) {
    std::string counts;
    if (summary.linksFailed > 0) counts = std::to_string(summary.linksFailed) + " failed";
    if (summary.linksSkipped > 0) {
      counts += (counts.empty() ? "" : ", ") + std::to_string(summary.linksSkipped) + " skipped";
    }
    line += " (" + counts + ")";
  }
  line += "; " + std::to_string(summary.bytesIn) + " bytes in, " +
          std::to_string(summary.bytesOut) + " bytes out";
  if (summary.keptComments) line += "; " + std::to_string(*summary.keptComments) + " comments kept";
  if (summary.interruptedBy != 0) {
    line += std::string("; interrupted by ") +
            (summary.interruptedBy == SIGINT ? "SIGINT" : "SIGTERM") + ", " +
            std::to_string(summary.notWritten) + " files not written";
  }
  return line;
}

}  // namespace mcuclean::tree
