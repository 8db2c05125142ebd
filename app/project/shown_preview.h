// What the preview shows of one file: a stretch of its paired lines, each
// line cut to a bounded length, so that the window holds a bounded amount of
// it however large the file is.
#pragma once

#include <cstddef>
#include <variant>

#include "preview_lines.h"
#include "preview_text.h"
#include "tree_survey.h"

namespace mcuclean::project {

inline constexpr size_t kMostShownLines = 20000;
inline constexpr size_t kMostShownLineBytes = 2000;
// What is read of a longer line on each side: its marks are found on these
// bytes alone, so that a line costs no more than this however long it is.
inline constexpr size_t kMostPairedLineBytes = 2 * kMostShownLineBytes;

struct ShownPreview {
  PairedLines paired;  // at most kMostShownLines lines of kMostShownLineBytes a side
  bool utf8 = true;    // all of the source is valid UTF-8
};

// The stretch of `preview` that begins with line first + 1; the file's last
// stretch when `first` lies past its end.
ShownPreview shownPreviewOf(const tree::FilePreview& preview, size_t first);

// Keeps of a preview, as it comes, what the stretch from line first + 1
// shows: its lines up to kMostPairedLineBytes a side and their findings.
class ShownStretch final : public tree::PreviewSink {
 public:
  explicit ShownStretch(size_t first);

  void sourceBytes(std::string_view bytes) override;
  void outputBytes(std::string_view bytes) override;
  void warning(const Warning& warning) override;

  // After the last bytes. Its lines are empty when `first` lies past the end.
  ShownPreview take();

 private:
  size_t first_;
  LineStretch sources_;
  LineStretch outputs_;
  std::vector<Warning> warnings_;
  Utf8Check utf8_;
};

// The same as shownPreviewOf for a file of a survey, read a piece at a time:
// it holds what it shows and a read buffer, whatever the file's size. A
// stretch past the end reads the file again for the last one.
std::variant<ShownPreview, tree::FileFailure> loadShownPreview(const tree::Request& request,
                                                               const tree::SurveyedFile& file,
                                                               size_t first);

// The first line (from 0) of the stretch that shows line `line` (from 1)
// with as many lines before it as after it.
size_t firstShownLineFor(size_t line);

}  // namespace mcuclean::project
