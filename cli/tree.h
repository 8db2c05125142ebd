// A cleaned copy of a whole folder tree: every regular file goes through the
// remover its suffix maps to, or is copied byte for byte; folders, permission
// bits and symbolic links are recreated.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "strip/file_system.h"
#include "strip/filters.h"

namespace mcuclean::tree {

// Which remover a file's suffix (the text after its last ".", ASCII capitals
// folded) maps to; a file whose suffix maps to none is copied.
class SuffixMap {
 public:
  // The default map: A51 for asm a51; Delphi for pas dpr dpk lpr pp; C/C++ for
  // c h cpp cc cxx hpp hh hxx inl ino.
  SuffixMap();
  // Adds or overrides one entry from "EXT=a51|delphi|cpp|copy" (a leading "."
  // in EXT is allowed). Returns false, changing nothing, when malformed.
  bool add(std::string_view mapping);
  // The remover for a file name, or nullopt when the file is to be copied. A
  // name whose only "." is its first character has no suffix.
  std::optional<Remover> removerFor(std::string_view fileName) const;

 private:
  std::unordered_map<std::string, std::optional<Remover>> bySuffix_;
};

struct Request {
  std::string source;  // SOURCE_DIR as given
  std::string target;  // TARGET_DIR as given
  unsigned jobs = 1;   // files converted at once; the output is the same for every value
  SuffixMap map;
  bool includeVcs = false;           // also copy .git, .svn and .hg folders
  bool literals = false;             // Options::literals for every conversion
  bool warn = false;                 // report the conversions' warnings as SOURCE:LINE:COLUMN lines
  bool progress = false;             // draw a progress bar on the message stream
  FileSystem* fileSystem = nullptr;  // passed to every conversion; the host's when null
};

struct Summary {
  size_t cleaned = 0;
  size_t copied = 0;
  size_t skipped = 0;  // FIFOs, sockets, devices, and version-control folders
  size_t failed = 0;
  size_t notWritten = 0;  // files left out after the disk filled up
  size_t warnings = 0;    // conversion warnings reported (only with Request::warn)
  uint64_t bytesIn = 0;   // source bytes of the cleaned and copied files
  uint64_t bytesOut = 0;  // bytes of their targets
  bool diskFull = false;  // the run stopped early because the disk filled up
};

// One line saying why the request must be refused before anything is written:
// SOURCE_DIR not a folder; TARGET_DIR the same as SOURCE_DIR, inside it, or
// holding it (by path or by device and inode); TARGET_DIR not an empty folder.
// nullopt when the run may go ahead.
std::optional<std::string> refusalOf(const Request& request);

// Writes the cleaned tree of an accepted request (see refusalOf). Each target
// file is written under a temporary name in its folder and renamed into place
// when complete. A file that fails is reported on `messages` as "PATH: TEXT"
// (PATH the source file's) with the single-file texts and the run goes on,
// except that a full disk stops it. Warnings for skipped special files, and
// with Request::warn the conversions' warnings, go to `messages` too.
Summary run(const Request& request, std::FILE* messages);

// The exit status of a run: 2 when any file failed or the disk filled up,
// else 3 when `warningsFail` and a warning was reported, else 0.
int exitStatusOf(const Summary& summary, bool warningsFail);

// The last line of a run, e.g. "12 files: 8 cleaned, 3 copied, 1 skipped,
// 0 failed; 40960 bytes in, 38012 bytes out".
std::string summaryLine(const Summary& summary);

}  // namespace mcuclean::tree
