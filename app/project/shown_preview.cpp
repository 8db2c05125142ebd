#include "shown_preview.h"

namespace mcuclean::project {

namespace {

size_t lastStretchOf(size_t total) { return total > kMostShownLines ? total - kMostShownLines : 0; }

}  // namespace

ShownPreview shownPreviewOf(const tree::FilePreview& preview, size_t first) {
  ShownPreview shown;
  shown.utf8 = encodingFor(preview.source, TextEncoding::Automatic) == TextEncoding::Utf8;
  shown.paired =
      pairLines(preview.source, preview.output, preview.warnings, first, kMostShownLines);
  // Past the end: the last stretch there is instead.
  if (shown.paired.lines.empty() && shown.paired.total > 0) {
    shown.paired = pairLines(preview.source, preview.output, preview.warnings,
                             lastStretchOf(shown.paired.total), kMostShownLines);
  }
  for (PreviewLine& line : shown.paired.lines) cutLine(line, kMostShownLineBytes);
  return shown;
}

ShownStretch::ShownStretch(size_t first)
    : first_(first),
      sources_(LineStretch::Side::Source, first, kMostShownLines, kMostPairedLineBytes),
      outputs_(LineStretch::Side::Target, first, kMostShownLines, kMostPairedLineBytes) {}

void ShownStretch::sourceBytes(std::string_view bytes) {
  sources_.add(bytes);
  utf8_.add(bytes);
}

void ShownStretch::outputBytes(std::string_view bytes) { outputs_.add(bytes); }

void ShownStretch::warning(const Warning& warning) {
  if (warning.line > first_ && warning.line - first_ <= kMostShownLines) {
    warnings_.push_back(warning);
  }
}

ShownPreview ShownStretch::take() {
  sources_.finish();
  outputs_.finish();
  ShownPreview shown;
  shown.utf8 = utf8_.valid();
  shown.paired = pairStretches(sources_, outputs_, warnings_, first_);
  for (PreviewLine& line : shown.paired.lines) cutLine(line, kMostShownLineBytes);
  return shown;
}

std::variant<ShownPreview, tree::FileFailure> loadShownPreview(const tree::Request& request,
                                                               const tree::SurveyedFile& file,
                                                               size_t first) {
  tree::FolderCursor cursor;
  ShownStretch stretch(first);
  if (std::optional<tree::FileFailure> failure =
          tree::streamPreview(request, file, cursor, stretch)) {
    return std::move(*failure);
  }
  ShownPreview shown = stretch.take();
  if (!shown.paired.lines.empty() || shown.paired.total == 0) return shown;
  ShownStretch last(lastStretchOf(shown.paired.total));
  if (std::optional<tree::FileFailure> failure = tree::streamPreview(request, file, cursor, last)) {
    return std::move(*failure);
  }
  return last.take();
}

size_t firstShownLineFor(size_t line) {
  const size_t before = kMostShownLines / 2;
  return line > before ? line - 1 - before : 0;
}

}  // namespace mcuclean::project
