#include "shown_preview.h"

#include "preview_text.h"

namespace mcuclean::project {

ShownPreview shownPreviewOf(const tree::FilePreview& preview, size_t first) {
  ShownPreview shown;
  shown.utf8 = encodingFor(preview.source, TextEncoding::Automatic) == TextEncoding::Utf8;
  shown.paired =
      pairLines(preview.source, preview.output, preview.warnings, first, kMostShownLines);
  // Past the end: the last stretch there is instead.
  if (shown.paired.lines.empty() && shown.paired.total > 0) {
    const size_t last =
        shown.paired.total > kMostShownLines ? shown.paired.total - kMostShownLines : 0;
    shown.paired =
        pairLines(preview.source, preview.output, preview.warnings, last, kMostShownLines);
  }
  for (PreviewLine& line : shown.paired.lines) cutLine(line, kMostShownLineBytes);
  return shown;
}

size_t firstShownLineFor(size_t line) {
  const size_t before = kMostShownLines / 2;
  return line > before ? line - 1 - before : 0;
}

}  // namespace mcuclean::project
