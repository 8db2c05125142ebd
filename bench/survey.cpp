// What the project window's scan does with a tree, without the window: the
// survey, then every file read and converted in memory, in the walk's order,
// with one folder cursor (a scan with one worker).
//   bench_survey SOURCE
// Prints "N files, M bytes read" and exits 0 when every file was read.
#include <cinttypes>
#include <cstdio>
#include <variant>

#include "tree_survey.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: bench_survey SOURCE\n", stderr);
    return 64;
  }
  mcuclean::tree::Request request;
  request.source = argv[1];
  const mcuclean::tree::Survey survey = mcuclean::tree::surveyTree(request);
  if (!survey.refusal.empty()) {
    std::fprintf(stderr, "%s\n", survey.refusal.c_str());
    return 1;
  }
  mcuclean::tree::FolderCursor cursor;
  uint64_t bytes = 0;
  size_t failed = 0;
  for (const mcuclean::tree::SurveyedFile& file : survey.files) {
    auto preview = mcuclean::tree::previewFile(request, file, cursor);
    if (const auto* shown = std::get_if<mcuclean::tree::FilePreview>(&preview)) {
      bytes += shown->source.size();
    } else {
      ++failed;
    }
  }
  std::printf("%zu files, %" PRIu64 " bytes read\n", survey.files.size(), bytes);
  return failed == 0 && survey.problems.empty() ? 0 : 1;
}
