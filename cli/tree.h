// A cleaned copy of a whole folder tree: every regular file goes through the
// remover its suffix maps to, or is copied byte for byte; folders, permission
// bits and symbolic links are recreated.
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "file_writer.h"
#include "run_observer.h"
#include "strip/file_system.h"
#include "strip/keep_rules.h"
#include "strip/pascal_mode.h"
#include "suffix_map.h"

namespace mcuclean::tree {

struct Request {
  std::string source;  // SOURCE_DIR as given
  std::string target;  // TARGET_DIR as given
  unsigned jobs = 1;   // files converted at once; the output is the same for every value
  SuffixMap map;
  bool includeVcs = false;  // also copy .git, .svn and .hg folders
  // What every conversion reads and keeps: literals, allComments,
  // keepColumns, pascalMode, trigraphs and keep; the run sets the rest of its
  // Options.
  Options conversion;
  bool warn = false;                 // report the conversions' warnings as SOURCE:LINE:COLUMN lines
  bool progress = false;             // draw a progress bar on the message stream
  FileSystem* fileSystem = nullptr;  // every file operation of the run; the host's when null
  // When it holds a signal's number, no further file is started (see StopSignals).
  const volatile std::sig_atomic_t* stop = nullptr;
  // Told of every file's outcome as the run goes on; its stopRequested()
  // stops the run as SIGINT does. Not owned; may be null.
  RunObserver* observer = nullptr;
};

// The conversion settings every file of `request` is written with.
WriterSettings writerSettingsOf(const Request& request);

struct Summary {
  std::string refusal;  // when not empty, the run was refused and nothing was written
  size_t cleaned = 0;
  size_t copied = 0;
  size_t skipped = 0;             // FIFOs, sockets and devices
  size_t failed = 0;              // files that could not be written, each named in a message
  size_t notWritten = 0;          // files left out after the disk filled up or a stop signal
  size_t belowFailedFolders = 0;  // files not written because a folder on their way failed
  size_t folders = 0;             // folders made below the target
  size_t foldersFailed = 0;       // folders that could not be listed, made or given their bits
  size_t vcsFoldersLeftOut = 0;
  size_t links = 0;                    // links made
  size_t linksFailed = 0;              // links that could not be read or made
  size_t linksSkipped = 0;             // links the system does not let the run make, each warned of
  size_t warnings = 0;                 // conversion warnings reported (only with Request::warn)
  std::optional<size_t> keptComments;  // comments kept, when Request::keep asks for any
  uint64_t bytesIn = 0;                // source bytes of the cleaned and copied files
  uint64_t bytesOut = 0;               // bytes of their targets
  bool diskFull = false;               // the run stopped early because the disk filled up
  int interruptedBy = 0;               // the signal that stopped the run early, or 0
};

// Checks the request and writes the cleaned tree (see claimFolders for the
// refusals, which leave nothing written). Each target file is written under
// a temporary name in its folder and renamed into place when complete;
// modes lose setuid, setgid and sticky and are taken through the umask. A
// file that fails is reported on `messages` as "PATH: TEXT" (PATH the source
// file's, control bytes quoted) with the single-file texts and the run goes
// on, except that a full disk or a stop signal ends it. Warnings for skipped
// special files, and with Request::warn the conversions' warnings as they are
// found, go to `messages` too; each file's lines come in the walk's order
// whatever Request::jobs is.
Summary run(const Request& request, std::FILE* messages);

// The exit status of a run: 1 when refused; 128 + the signal when stopped by
// one; 2 when any file, folder or link failed or the disk filled up; else 3 when
// `warningsFail` and a warning was reported; else 0.
int exitStatusOf(const Summary& summary, bool warningsFail);

// The last line of a run, e.g. "12 files: 8 cleaned, 3 copied, 1 skipped,
// 0 failed; 4 folders (1 left out), 2 links; 40960 bytes in, 38012 bytes out",
// then "; 5 comments kept" when the request keeps comments,
// followed by "; interrupted by SIGINT, N files not written" when stopped.
// Files below a failed folder add ", N not written" after "failed", failed
// folders ", N failed" after "left out", failed and skipped links
// " (N failed, N skipped)" after "links"; none of these shows when it is 0.
std::string summaryLine(const Summary& summary);

}  // namespace mcuclean::tree
