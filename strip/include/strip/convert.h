// One conversion: a whole source file through one remover into the target.
#pragma once

#include <string>
#include <string_view>

#include "strip/filters.h"
#include "strip/options.h"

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
