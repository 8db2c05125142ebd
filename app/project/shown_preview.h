// What the preview shows of one file: a stretch of its paired lines, each
// line cut to a bounded length, so that the window holds a bounded amount of
// it however large the file is.
#pragma once

#include <cstddef>

#include "preview_lines.h"
#include "tree_survey.h"

namespace mcuclean::project {

inline constexpr size_t kMostShownLines = 20000;
inline constexpr size_t kMostShownLineBytes = 2000;

struct ShownPreview {
  PairedLines paired;  // at most kMostShownLines lines of kMostShownLineBytes a side
  bool utf8 = true;    // all of the source is valid UTF-8
};

// The stretch of `preview` that begins with line first + 1; the file's last
// stretch when `first` lies past its end.
ShownPreview shownPreviewOf(const tree::FilePreview& preview, size_t first);

// The first line (from 0) of the stretch that shows line `line` (from 1)
// with as many lines before it as after it.
size_t firstShownLineFor(size_t line);

}  // namespace mcuclean::project
