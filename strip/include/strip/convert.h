// One conversion: a whole source file through one remover into the target.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "strip/file_system.h"
#include "strip/filters.h"
#include "strip/keep_rules.h"

namespace mcuclean {

// The three outcome messages a host shows, in UTF-8.
inline constexpr std::string_view kFormatMessage =
    "请打开文件，并设置好，保存文件路径或文件格式不支持。";
inline constexpr std::string_view kPathMessage = "请打开文件，并设置好，保存文件路径。";
inline constexpr std::string_view kCompletionMessage = "文件的注解已清除干净，并已保存好";

enum class RunResult {
  Done,         // every line converted and both files closed
  KindRefused,  // the source's name is not of the remover's kind; nothing opened
  NoTarget,     // the target path is empty; nothing opened
};

// The message a host shows for a result.
std::string_view messageFor(RunResult result);

struct Outcome {
  RunResult result = RunResult::Done;
  // After a completed run: the last line as the filter saw it (extended by
  // one space) and the text written for it; both empty for an empty source.
  std::string lastLine;
  std::string lastOutput;
  // Comments kept by Options::keep.
  size_t keptComments = 0;
};

// A place where the default output of a line differs from what the
// language means (see Options::onWarning).
struct Warning {
  size_t line = 0;    // counted from 1
  size_t column = 0;  // 1-based byte column of the marker that made the difference
  std::string text;   // names the marker, e.g. "';' inside a quoted string cuts the line here"
};

struct Options {
  // Refuse a source whose name does not end in the remover's suffix or "txt".
  bool checkFileKind = true;
  // Read the language's quoting: a marker inside a string or character
  // literal starts no comment. Off, the removers are purely textual.
  bool literals = false;
  // When set, called once for every line whose default output differs from
  // its literal-aware output, in line order, before convert() returns. The
  // target is written as `literals` says.
  std::function<void(const Warning&)> onWarning;
  // Comments written whole instead of removed; with `literals`, the
  // literal-aware reading says where each comment starts and ends.
  KeepRules keep;
  FileSystem* fileSystem = nullptr;  // the host's when null
};

// True when the last three characters of `path`, decoded with the C library's
// multibyte rules of the current LC_CTYPE locale, equal `ownSuffix` or "txt"
// with ASCII capitals folded. An invalid byte, and each byte of an incomplete
// sequence at the end, counts as one character.
bool fileKindAccepted(std::string_view path, std::string_view ownSuffix);

// Runs `remover` over `source` into `target`. Returns KindRefused or NoTarget
// without touching any file, else converts and returns Done; a failed file
// operation throws EInOutError with the first failure's code. A conversion
// that fails closes what it opened, passing the target's buffered bytes on
// first, so the target holds a gapless beginning of the output. The source is
// never changed, and the target is not touched unless the source could be
// opened. Holds no state between calls: conversions may run in parallel.
Outcome convert(Remover remover, const std::string& source, const std::string& target,
                const Options& options = {});

}  // namespace mcuclean
