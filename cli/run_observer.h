// What a tree run tells whoever watches it while it goes on: the command
// line's progress bar, a window's models. No call may throw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "strip/filters.h"
#include "strip/options.h"

namespace mcuclean::tree {

// One file of the run, once it is written, failed or left out.
struct FileOutcome {
  enum class Status { Written, Failed, NotWritten };
  size_t file = 0;                 // the file's number in the walk's order, from 0
  std::string_view path;           // the source's path as the messages show it
  std::optional<Remover> remover;  // nullopt: copied
  Status status = Status::Written;
  uint64_t bytesIn = 0;      // the source's size as listed
  uint64_t bytesOut = 0;     // Written: the target's size
  std::string_view failure;  // Failed: the text the messages show after "PATH: "
  size_t warnings = 0;       // the conversion warnings reported for it
  size_t keptComments = 0;   // the comments its conversion kept
};

// The calls about files come from the run's worker threads, several at once
// and in any order; the others from the thread that called run().
class RunObserver {
 public:
  virtual ~RunObserver() = default;

  // Once, after the walk and before any file is written.
  virtual void filesListed(size_t /*files*/, uint64_t /*bytes*/) {}
  // A conversion warning (only when the request asks for them), before its
  // file's outcome.
  virtual void warningFound(size_t /*file*/, std::string_view /*path*/,
                            const Warning& /*warning*/) {}
  virtual void fileDone(const FileOutcome& /*outcome*/) {}
  // A folder, link or listing that failed, with the messages' text; and the
  // target, when a full disk stopped the run before every file was written.
  virtual void entryFailed(std::string_view /*path*/, std::string_view /*text*/) {}
  // Asked before each file is started: true stops the run as SIGINT does.
  virtual bool stopRequested() const { return false; }
};

}  // namespace mcuclean::tree
