// One conversion run: a whole source file through one remover into the target.
#pragma once

#include <string>
#include <string_view>

#include "file_system.h"
#include "filters.h"

namespace mcuclean {

// The run's three outcome messages, in UTF-8.
inline constexpr std::string_view kFormatMessage =
    "请打开文件，并设置好，保存文件路径或文件格式不支持。";
inline constexpr std::string_view kPathMessage = "请打开文件，并设置好，保存文件路径。";
inline constexpr std::string_view kCompletionMessage = "文件的注解已清除干净，并已保存好";

// What a run needs of the program hosting it: the window or the command line.
class RunHost {
 public:
  virtual ~RunHost() = default;
  // Shows an outcome message (UTF-8) and returns when the user has seen it.
  virtual void showMessage(std::string_view text) = 0;
  // The boxes that show the two paths (bytes as chosen, not decoded).
  virtual void setSourceBox(std::string_view path) = 0;
  virtual void setTargetBox(std::string_view path) = 0;
  // The output text of the last line converted, once the lines are done.
  virtual void setLineBuffer(std::string_view /*text*/) {}
};

// True when the last three characters of `path`, decoded with the C library's
// multibyte rules of the current LC_CTYPE locale, equal `ownSuffix` or "txt"
// with ASCII capitals folded. An invalid byte, and each byte of an incomplete
// sequence at the end, counts as one character.
bool fileKindAccepted(std::string_view path, std::string_view ownSuffix);

class ConversionRun {
 public:
  ConversionRun(Remover remover, RunHost& host, FileSystem& fs = hostFileSystem());

  // Accept a source of any name (the command line's --any-suffix).
  void skipFileKindCheck() { checkFileKind_ = false; }

  // Runs the remover over SourcePath into TargetPath. Shows exactly one of the
  // format message, the path message or the completion message, or throws
  // EInOutError for a failed file operation. A run that fails closes what it
  // opened, passing the target's buffered bytes on first, so the target holds
  // every line converted before the failure. The source is never changed, and
  // the target is not touched unless the source could be opened.
  // CurrentLine is left holding the last extended line.
  void perform(const std::string& SourcePath, const std::string& TargetPath,
               std::string& CurrentLine);

 private:
  Remover remover_;
  RunHost& host_;
  FileSystem& fs_;
  bool checkFileKind_ = true;
};

}  // namespace mcuclean
