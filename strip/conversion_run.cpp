#include "conversion_run.h"

#include <cstring>
#include <cwchar>

#include "io_error.h"
#include "line_reader.h"
#include "line_writer.h"

namespace mcuclean {

namespace {

constexpr std::string_view kAlwaysAccepted = "txt";

// Byte offsets where the last (up to) three characters of `path` start.
size_t startOfLastThreeCharacters(std::string_view path) {
  size_t starts[3] = {0, 0, 0};
  size_t count = 0;
  std::mbstate_t state{};
  size_t at = 0;
  while (at < path.size()) {
    starts[count % 3] = at;
    ++count;
    const size_t length = std::mbrtowc(nullptr, path.data() + at, path.size() - at, &state);
    if (length == static_cast<size_t>(-1) || length == static_cast<size_t>(-2)) {
      // An invalid byte is a character of its own, and so is each byte of a
      // sequence cut off by the end of the path.
      state = std::mbstate_t{};
      at += 1;
    } else {
      at += length == 0 ? 1 : length;
    }
  }
  return count < 3 ? 0 : starts[count % 3];
}

bool equalsFoldingAsciiCapitals(std::string_view text, std::string_view lowerSuffix) {
  if (text.size() != lowerSuffix.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lowerSuffix[i]) return false;
  }
  return true;
}

// Where the last line of a run of whole lines starts.
size_t startOfLastLine(std::string_view lines) {
  size_t searchEnd = lines.size();
  if (searchEnd > 0 && lines.back() == '\n') --searchEnd;
  const void* lf = memrchr(lines.data(), '\n', searchEnd);
  return lf ? static_cast<const char*>(lf) - lines.data() + 1 : 0;
}

void assignWithoutCrOrLf(std::string& line, std::string_view raw) {
  line.clear();
  for (char c : raw)
    if (c != '\r' && c != '\n') line.push_back(c);
}

// Converts every line of the source into the target. Most lines go through the
// filter's bulk path; the last line of each run of lines goes through the
// per-line path, which leaves it in CurrentLine and its output in lineBuffer. A
// character device gets every line through the per-line path, so that it
// receives each line as soon as it is converted.
void convertLines(LineReader& reader, LineWriter& writer, LineFilter& filter,
                  std::string& CurrentLine, std::string& lineBuffer) {
  for (;;) {
    const bool done = reader.atEnd();
    ioCheck();
    if (done) return;
    std::string_view lines = reader.readLines();
    ioCheck();
    if (!writer.flushesEveryLine()) {
      const std::string_view bulk = lines.substr(0, startOfLastLine(lines));
      if (!bulk.empty()) {
        char* out = writer.reserve(maxBulkOutput(bulk.size()));
        writer.commit(filter.filterLines(bulk, out) - out);
        ioCheck();
        lines.remove_prefix(bulk.size());
      }
    }
    while (!lines.empty()) {
      const void* lf = std::memchr(lines.data(), '\n', lines.size());
      const size_t size = lf ? static_cast<const char*>(lf) - lines.data() + 1 : lines.size();
      assignWithoutCrOrLf(CurrentLine, lines.substr(0, size));
      lines.remove_prefix(size);
      filter.filterLine(CurrentLine, lineBuffer);
      writer.writeLine(lineBuffer);
      ioCheck();
    }
  }
}

// After a failure has been raised: close both files, the target's buffered
// lines first, without letting a second failure hide the first.
void closeAfterFailure(LineReader& reader, LineWriter& writer) {
  reader.close();
  writer.close();
  clearPendingIoCode();
}

}  // namespace

bool fileKindAccepted(std::string_view path, std::string_view ownSuffix) {
  const std::string_view lastThree = path.substr(startOfLastThreeCharacters(path));
  return equalsFoldingAsciiCapitals(lastThree, ownSuffix) ||
         equalsFoldingAsciiCapitals(lastThree, kAlwaysAccepted);
}

ConversionRun::ConversionRun(Remover remover, RunHost& host, FileSystem& fs)
    : remover_(remover), host_(host), fs_(fs) {}

void ConversionRun::perform(const std::string& SourcePath, const std::string& TargetPath,
                            std::string& CurrentLine) {
  const std::unique_ptr<LineFilter> filter = makeLineFilter(remover_);
  filter->reset();
  if (checkFileKind_ && !fileKindAccepted(SourcePath, removerInfo(remover_).ownSuffix)) {
    host_.showMessage(kFormatMessage);
    return;
  }
  if (TargetPath.empty()) {
    host_.showMessage(kPathMessage);
    return;
  }
  LineReader reader(fs_);
  LineWriter writer(fs_);
  std::string lineBuffer;
  try {
    reader.open(SourcePath);
    ioCheck();
    writer.open(TargetPath, &reader);
    ioCheck();
    convertLines(reader, writer, *filter, CurrentLine, lineBuffer);
    reader.close();
    ioCheck();
    writer.close();
    ioCheck();
  } catch (const EInOutError&) {
    closeAfterFailure(reader, writer);
    throw;
  }
  host_.setLineBuffer(lineBuffer);
  host_.setTargetBox(TargetPath);
  host_.setSourceBox(SourcePath);
  host_.showMessage(kCompletionMessage);
}

}  // namespace mcuclean
