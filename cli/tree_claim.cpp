#include "tree_claim.h"

#include <fcntl.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "file_failure.h"
#include "folder_tree.h"
#include "quoted_name.h"
#include "tree_host.h"

namespace mcuclean::tree {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

std::optional<FileIdentity> identityOfOpen(FileSystem& fs, int fd) {
  FileStatus st{};
  if (fs.fstat(fd, &st) != 0) return std::nullopt;
  return identityOf(st);
}

// True when the open folder `inner` is `outer` or lies below it, going up by
// ".." as the kernel does: a bind mount or a link shows no other way.
bool folderWithin(FileSystem& fs, int inner, FileIdentity outer) {
  UniqueFd at(fs, fs.openat(inner, ".", kFolderFlags, 0));
  std::optional<FileIdentity> here = at ? identityOfOpen(fs, at.get()) : std::nullopt;
  while (here) {
    if (*here == outer) return true;
    UniqueFd up(fs, fs.openat(at.get(), "..", kFolderFlags, 0));
    if (!up) return false;
    const std::optional<FileIdentity> above = identityOfOpen(fs, up.get());
    if (!above || *above == *here) return false;  // the root is its own parent
    at = std::move(up);
    here = above;
  }
  return false;
}

bool isEmptyFolder(FileSystem& fs, int fd) {
  std::vector<std::string> names;
  return fs.readFolder(fd, names) == 0 && names.empty();
}

// The target as the kernel finds it: the deepest folder that exists, and the
// names still to be made below it.
struct ResolvedTarget {
  UniqueFd existing;
  std::vector<std::string> toMake;
};

class TargetClaimer {
 public:
  TargetClaimer(FileSystem& fs, const std::string& target)
      : fs_(fs), target_(target), shown_(quotedName(target)) {}

  std::variant<ResolvedTarget, std::string> resolve() {
    ResolvedTarget resolved;
    const PathNames path = pathNamesOf(target_);
    resolved.existing = UniqueFd(fs_, fs_.openat(AT_FDCWD, path.start.c_str(), kFolderFlags, 0));
    if (!resolved.existing) return shown_ + ": " + failureOf(errno, target_).text;
    for (const std::string& part : path.names) {
      if (part == ".") continue;
      if (!resolved.toMake.empty()) {
        if (part == "..") {
          resolved.toMake.pop_back();
        } else {
          resolved.toMake.push_back(part);
        }
        continue;
      }
      const int fd = fs_.openat(resolved.existing.get(), part.c_str(), kFolderFlags, 0);
      if (fd >= 0) {
        resolved.existing = UniqueFd(fs_, fd);
        continue;
      }
      const int err = errno;
      FileStatus st{};
      if (err == ENOENT &&
          fs_.fstatat(resolved.existing.get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        return shown_ + ": the target is a link to nothing (" + quotedName(part) + " -> " +
               quotedName(linkTextOf(resolved.existing.get(), part)) + ")";
      }
      if (err == ENOENT && part != "..") {
        resolved.toMake.push_back(part);
        continue;
      }
      if (err == ENOTDIR) return shown_ + ": the target exists and is not a folder";
      return shown_ + ": " + failureOf(err, target_).text;
    }
    return resolved;
  }

  // Makes the folders still to be made; the last is made for this run alone.
  std::variant<UniqueFd, std::string> make(ResolvedTarget resolved) {
    UniqueFd at = std::move(resolved.existing);
    for (size_t i = 0; i < resolved.toMake.size(); ++i) {
      const bool last = i + 1 == resolved.toMake.size();
      const char* name = resolved.toMake[i].c_str();
      if (fs_.mkdirat(at.get(), name, last ? 0700 : 0777) != 0 && errno != EEXIST) {
        return shown_ + ": " + failureOf(errno, target_).text;
      }
      const int fd =
          last ? openFolderAt(fs_, at.get(), name) : fs_.openat(at.get(), name, kFolderFlags, 0);
      if (fd < 0) {
        if (isReplacedError(errno)) return shown_ + ": the target exists and is not a folder";
        return shown_ + ": " + failureOf(errno, target_).text;
      }
      at = UniqueFd(fs_, fd);
    }
    return at;
  }

  // Locks the target for this run and finds it empty under the lock.
  std::optional<std::string> lock(int target) {
    if (fs_.flock(target, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) {
        return shown_ + ": another run is writing into the target folder";
      }
      return shown_ + ": " + failureOf(errno, target_).text;
    }
    if (!isEmptyFolder(fs_, target)) return shown_ + ": the target folder is not empty";
    return std::nullopt;
  }

 private:
  std::string linkTextOf(int folder, const std::string& name) {
    char text[4096];
    const ssize_t got = fs_.readlinkat(folder, name.c_str(), text, sizeof text);
    return got > 0 ? std::string(text, static_cast<size_t>(got)) : std::string();
  }

  FileSystem& fs_;
  const std::string& target_;
  std::string shown_;
};

}  // namespace

std::variant<Claim, std::string> claimFolders(FileSystem& fs, const std::string& source,
                                              const std::string& target) {
  Claim claim;
  const std::string shownSource = quotedName(source);
  claim.source = UniqueFd(fs, fs.openat(AT_FDCWD, source.c_str(), kFolderFlags, 0));
  if (!claim.source || fs.fstat(claim.source.get(), &claim.sourceStat) != 0) {
    return shownSource + ": the source is not a folder";
  }
  const FileIdentity sourceIdentity = identityOf(claim.sourceStat);
  const std::string shownTarget = quotedName(target);
  TargetClaimer claimer(fs, target);
  std::variant<ResolvedTarget, std::string> resolved = claimer.resolve();
  if (std::string* refusal = std::get_if<std::string>(&resolved)) return std::move(*refusal);
  ResolvedTarget& found = std::get<ResolvedTarget>(resolved);
  if (folderWithin(fs, found.existing.get(), sourceIdentity)) {
    return shownTarget + ": the target folder is the source folder or lies inside it";
  }
  if (found.toMake.empty()) {
    const std::optional<FileIdentity> targetIdentity = identityOfOpen(fs, found.existing.get());
    if (targetIdentity && folderWithin(fs, claim.source.get(), *targetIdentity)) {
      return shownSource + ": the source folder lies inside the target folder";
    }
    if (!isEmptyFolder(fs, found.existing.get())) {
      return shownTarget + ": the target folder is not empty";
    }
  }
  std::variant<UniqueFd, std::string> made = claimer.make(std::move(found));
  if (std::string* refusal = std::get_if<std::string>(&made)) return std::move(*refusal);
  claim.target = std::move(std::get<UniqueFd>(made));
  if (std::optional<std::string> refusal = claimer.lock(claim.target.get())) return *refusal;
  const std::optional<FileIdentity> targetIdentity = identityOfOpen(fs, claim.target.get());
  if (!targetIdentity) return shownTarget + ": " + failureOf(errno, target).text;
  claim.targetIdentity = *targetIdentity;
  return claim;
}

}  // namespace mcuclean::tree
